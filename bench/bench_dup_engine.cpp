// The duplicate engine against jdupes on one tree of 100,000 files (about
// 3.3 GB) of which 10 % are copies of others, kept between runs in
// TROVE_DUP_BENCH_DIR (default "trove-dup-bench-tree" in the temporary folder) and read once so it
// stands in the page cache. Our side: a new engine, scan, content analysis
// and the content listing with the default options, the progress callback
// served in this thread as the window serves it (one call per 100 ms of a stage); once on the in-memory
// database (the window's default) and once on the database file. Alternated
// with `jdupes -r -q` of the same tree; the groups must be equal as sets of
// path sets, else the benchmark fails. Goal: at most 1.0 times jdupes.
// Then the user's road: "trovelander -TLDupFinder <tree>" from the spawn
// until the content groups are painted in the finder's window (its settings
// at their defaults), alternated with jdupes, the groups compared likewise.
#include "BenchProcessStart.h"
#include "dupfinder/uDuplicateFinder.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TGroupSet = std::set<std::set<QString>>;

constexpr int kFiles = 100000;
constexpr int kCopies = kFiles / 10;
const int kRounds = qEnvironmentVariableIntValue("TROVE_DUP_BENCH_ROUNDS") > 0
                        ? qEnvironmentVariableIntValue("TROVE_DUP_BENCH_ROUNDS")
                        : 3;
constexpr double kGoalRatio = 1.0;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

uint64_t Next(uint64_t &x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Content of a file from its seed; a copy has the seed and size of its original.
void WriteContent(const QByteArray &path, uint64_t seed, int64_t size, std::vector<char> &buf)
{
    buf.resize(size_t(size) + 8);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int64_t i = 0; i < size; i += 8) {
        const uint64_t v = Next(x);
        std::memcpy(buf.data() + i, &v, 8);
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t w = ::write(fd, buf.data(), size_t(size));
    (void)w;
    ::close(fd);
}

// Makes the tree once (a marker file says it is whole) and reads it all.
QString Tree()
{
    const QString root = qEnvironmentVariableIsEmpty("TROVE_DUP_BENCH_DIR")
                             ? QDir::tempPath() + QStringLiteral("/trove-dup-bench-tree")
                             : qEnvironmentVariable("TROVE_DUP_BENCH_DIR");
    const QString marker = root + QStringLiteral("/.complete");
    if (!QFileInfo::exists(marker)) {
        std::printf("making the tree in %s (once)\n", qPrintable(root));
        QDir(root).removeRecursively();
        uint64_t x = 20261216;
        std::vector<char> buf;
        struct TOriginal
        {
            uint64_t Seed;
            int64_t Size;
        };
        std::vector<TOriginal> originals;
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = root + QStringLiteral("/d%1/s%2").arg(i % 50).arg(i % 1000 / 50);
            if (i < 1000)
                QDir().mkpath(folder);
            TOriginal o;
            if (i % 10 == 9 && !originals.empty()) {
                o = originals[size_t(Next(x) % originals.size())];
            } else {
                // Sizes spread around 33 KB on average, from empty files up.
                o.Seed = Next(x);
                o.Size = int64_t(Next(x) % 66000);
                originals.push_back(o);
            }
            WriteContent(ToNativePath(folder + QStringLiteral("/f%1.bin").arg(i)), o.Seed, o.Size, buf);
        }
        QFile m(marker);
        m.open(QIODevice::WriteOnly);
    }
    // Into the page cache: every file read through one buffer per thread
    // (cat allocates and unmaps a buffer per file, which costs minutes on a
    // virtual machine where every unmapping flushes all processors' TLBs).
    std::vector<QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(ToNativePath(it.next()));
    std::atomic<size_t> next{0};
    auto warm = [&] {
        std::vector<char> buf(1 << 20);
        for (size_t i = next++; i < files.size(); i = next++) {
            const int fd = ::open(files[i].constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
            ::close(fd);
        }
    };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(warm);
    for (std::thread &t : readers)
        t.join();
    return root;
}

TGroupSet JdupesGroups(const QByteArray &out)
{
    TGroupSet groups;
    std::set<QString> group;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty()) {
            if (group.size() > 1)
                groups.insert(group);
            group.clear();
        } else {
            group.insert(FromNativePath(line));
        }
    }
    if (group.size() > 1)
        groups.insert(group);
    return groups;
}

double RunJdupes(const QString &root, TGroupSet &groups)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("jdupes"), {QStringLiteral("-r"), QStringLiteral("-q"), root});
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    groups = JdupesGroups(out);
    return ms;
}

struct TOurs
{
    double Ms = 0, ScanMs = 0;
    TGroupSet Groups;
    QString Error;
    uint64_t Calls = 0;
    // Milliseconds spent in each reported stage (scan, sizes, first-KiB keys,
    // whole keys, listing), for where the time goes.
    std::map<int, double> StageMs;
};

// From the engine's creation to the groups listed, progress served here.
TOurs RunOurs(const QString &root, const QString &db, bool withCallback = true)
{
    TOurs r;
    QElapsedTimer t;
    t.start();
    {
        TDuplicateFinder engine(db);
        // The window's interval between two progress calls of a stage.
        engine.SetProgressInterval(100);
        QEventLoop loop;
        bool ended = false;
        int stage = -1;
        double since = 0;
        engine.SetOnFindDuplicateProgressRecEvent([&](PDupScanInfo info) {
            ++r.Calls;
            const int key = info->Stage == fcsTaskFinished ? 100 + info->Task : int(info->Stage);
            if (key != stage) {
                const double now = t.nsecsElapsed() / 1e6;
                if (stage >= 0)
                    r.StageMs[stage] += now - since;
                stage = key;
                since = now;
            }
            if (info->Stage == fcsTaskError)
                r.Error = info->ErrorMsg;
            if (info->Stage == fcsThreadTerminated || info->Stage == fcsTaskError) {
                ended = true;
                loop.quit();
            }
        });
        auto run = [&](auto start) {
            ended = false;
            start();
            if (!withCallback) {
                // Without a callback only the end is awaited.
                while (engine.IsRunning())
                    QThread::msleep(1);
                return;
            }
            if (!ended)
                loop.exec();
        };
        if (!withCallback)
            engine.SetOnFindDuplicateProgressRecEvent(nullptr);
        run([&] { engine.ScanDirectory({root}); });
        r.ScanMs = t.nsecsElapsed() / 1e6;
        run([&] { engine.ListDuplicatesByContent(); });
        r.Ms = t.nsecsElapsed() / 1e6;
        for (int32_t g = 0; g < engine.ResultList.GetGroupCount(); ++g) {
            std::set<QString> paths;
            for (int32_t i = 0; i < engine.ResultList.GetGroup(g)->Count(); ++i)
                paths.insert(engine.ResultList.GetGroup(g)->Items(i)->FullPath);
            r.Groups.insert(paths);
        }
    }
    DeleteDupFinderDB(db);
    return r;
}

void BM_DupEngineVsJdupes(benchmark::State &state)
{
    const QString root = Tree();
    if (qEnvironmentVariableIsSet("TROVE_DUP_BENCH_PROFILE")) {
        // One run of the engine alone, for a profiler.
        const TOurs ours = RunOurs(root, QStringLiteral(":memory:"), false);
        std::printf("engine alone: %.0f ms (scan %.0f), %zu groups\n", ours.Ms, ours.ScanMs, ours.Groups.size());
        for (auto _ : state)
            state.SetIterationTime(ours.Ms / 1000.0);
        return;
    }
    QTemporaryDir dbDir;
    const QString fileDb = dbDir.path() + QStringLiteral("/duplicate_files.db");
    std::vector<double> jd, mem, file, memScan, fileScan, bare, bareScan;
    uint64_t calls = 0;
    size_t groups = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            TGroupSet theirs;
            jd.push_back(RunJdupes(root, theirs));
            for (const QString &db : {QStringLiteral(":memory:"), fileDb}) {
                const TOurs ours = RunOurs(root, db);
                if (!ours.Error.isEmpty()) {
                    state.SkipWithError(qPrintable(ours.Error));
                    return;
                }
                if (ours.Groups != theirs) {
                    state.SkipWithError(qPrintable(QStringLiteral("groups differ: ours %1, jdupes %2")
                                                       .arg(ours.Groups.size())
                                                       .arg(theirs.size())));
                    return;
                }
                (db == fileDb ? file : mem).push_back(ours.Ms);
                (db == fileDb ? fileScan : memScan).push_back(ours.ScanMs);
                calls = ours.Calls;
                if (db != fileDb && round == 0) {
                    std::printf("stages (ms):");
                    for (const auto &[k, ms] : ours.StageMs)
                        std::printf(" %d=%.0f", k, ms);
                    std::printf("\n");
                }
                groups = theirs.size();
            }
        }
        {
            // Where the time goes: the same work without progress calls.
            const TOurs ours = RunOurs(root, QStringLiteral(":memory:"), false);
            bare.push_back(ours.Ms);
            bareScan.push_back(ours.ScanMs);
        }
        state.SetIterationTime(Median(mem) / 1000.0);
    }
    state.counters["jdupes_ms"] = Median(jd);
    state.counters["ours_memory_ms"] = Median(mem);
    state.counters["ours_file_ms"] = Median(file);
    state.counters["ratio"] = Median(mem) / Median(jd);
    state.counters["file_vs_jdupes"] = Median(file) / Median(jd);
    state.counters["ours_without_progress_ms"] = Median(bare);
    std::printf("%d files, %zu groups (equal sets): jdupes %.0f ms; ours in memory %.0f ms (scan %.0f), ratio %.2f; "
                "ours on the database file %.0f ms (scan %.0f), ratio %.2f (goal <= %.1f); %llu progress calls\n",
                kFiles, groups, Median(jd), Median(mem), Median(memScan), Median(mem) / Median(jd), Median(file),
                Median(fileScan), Median(file) / Median(jd), kGoalRatio, (unsigned long long)calls);
    std::printf("the same in memory without a progress callback: %.0f ms (scan %.0f)\n", Median(bare),
                Median(bareScan));
}
BENCHMARK(BM_DupEngineVsJdupes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The groups the finder's window printed ("group", a tab and the paths of
// one group, tab-separated) when it painted them.
TGroupSet WindowGroups(const benchstart::TStartHome &home)
{
    TGroupSet groups;
    QFile log(home.Root.path() + QStringLiteral("/last-start.log"));
    if (!log.open(QIODevice::ReadOnly))
        return groups;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.startsWith("group\t"))
            continue;
        std::set<QString> group;
        for (const QByteArray &path : line.mid(6).split('\t'))
            group.insert(FromNativePath(path));
        groups.insert(group);
    }
    return groups;
}

void BM_DupFinderWindowVsJdupes(benchmark::State &state)
{
    const QString root = Tree();
    benchstart::TStartHome home;
    // Another build's executable may stand in, for a comparison of two builds.
    const QString program = qEnvironmentVariable("TROVE_DUP_BENCH_EXE", QStringLiteral(TROVE_EXE_PATH));
    std::vector<double> ours, jd;
    size_t groups = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            TGroupSet theirs;
            jd.push_back(RunJdupes(root, theirs));
            const benchstart::TStartResult t =
                benchstart::StartOnce(home, program, {QStringLiteral("-TLDupFinder"), root}, 1);
            if (!t.Error.isEmpty()) {
                state.SkipWithError(qPrintable(t.Error));
                return;
            }
            const TGroupSet mine = WindowGroups(home);
            if (mine != theirs) {
                state.SkipWithError(qPrintable(
                    QStringLiteral("groups differ: window %1, jdupes %2").arg(mine.size()).arg(theirs.size())));
                return;
            }
            ours.push_back(t.Ms);
            groups = theirs.size();
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    state.counters["window_ms"] = Median(ours);
    state.counters["jdupes_ms"] = Median(jd);
    state.counters["ratio"] = Median(ours) / Median(jd);
    std::printf(
        "-TLDupFinder, spawn to the content groups painted: %.0f ms; jdupes %.0f ms; ratio %.2f (goal <= %.1f); "
        "%zu groups, equal sets\n",
        Median(ours), Median(jd), Median(ours) / Median(jd), kGoalRatio, groups);
}
BENCHMARK(BM_DupFinderWindowVsJdupes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
