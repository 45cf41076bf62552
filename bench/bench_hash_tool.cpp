// The hash tool on the user's road: "trovelander -TLHash <file>" of a 1 GiB
// file in the page cache, SHA-2 (256) alone ticked (through the settings of
// a home of its own), from the spawn until the file's values are painted in
// the results, alternated with sha256sum of the same file (spawn to exit).
// Both digests must be equal. Goal: at most 1.1 times sha256sum.
// Then the worker itself, in this process, on a 64 MiB file: every
// algorithm ticked at once against the sum of each one alone (one read per
// file: the goal is at most the sum).
// Runs on the X server of DISPLAY, or offscreen where there is none.
// TROVE_HASH_BENCH_MB sets the size of the first file (default 1024).
#include "BenchProcessStart.h"

#include "hashtool/HashCatalogue.h"
#include "hashtool/HashThread.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace benchstart;

constexpr int kRounds = 5;
constexpr double kGoalRatio = 1.1;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A file of pseudo-random bytes, read once so it stands in the page cache.
QString MakeBigFile(const QString &path, qint64 mb)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    uint64_t x = 88172645463325252ull;
    for (qint64 i = 0; i < mb; ++i) {
        for (qsizetype j = 0; j < chunk.size(); j += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(chunk.data() + j, &x, 8);
        }
        f.write(chunk);
    }
    f.close();
    QFile r(path);
    if (r.open(QIODevice::ReadOnly))
        while (!r.read(1 << 20).isEmpty()) {
        }
    return path;
}

struct THashHome : TStartHome
{
    QString File;
    THashHome()
    {
        const qint64 mb = qEnvironmentVariableIntValue("TROVE_HASH_BENCH_MB") > 0
                              ? qEnvironmentVariableIntValue("TROVE_HASH_BENCH_MB")
                              : 1024;
        File = MakeBigFile(Root.path() + QStringLiteral("/big.bin"), mb);
        // The settings of the home: SHA-2 (256) alone.
        const QString ini = Root.path() + QStringLiteral("/config/Trovelander/Ini");
        QDir().mkpath(ini);
        QFile f(ini + QStringLiteral("/Trovelander.ini"));
        if (f.open(QIODevice::WriteOnly)) {
            QByteArray text = "[HashTool]\r\n";
            for (const THashCatalogueRow &row : HashCatalogue())
                text += QByteArray(row.Key) + (row.Algo == haSHA256 ? "=1\r\n" : "=0\r\n");
            f.write(text);
        }
    }
};

THashHome &Home()
{
    static THashHome home;
    return home;
}

double CpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// sha256sum of the file: milliseconds from the spawn to the exit (and its
// CPU time), and its digest.
double RunSha256sum(const QString &file, QString &digest, double &cpuMs)
{
    QProcess p;
    const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
    const int64_t start = NowNs();
    p.start(QStringLiteral("sha256sum"), {file});
    p.waitForFinished(600000);
    const double ms = double(NowNs() - start) / 1e6;
    cpuMs = CpuMs(RUSAGE_CHILDREN) - cpuBefore;
    digest = QString::fromLatin1(p.readAllStandardOutput().split(' ').value(0)).toUpper();
    return ms;
}

// The digest our window printed for its first file.
QString OurDigest(const THashHome &home)
{
    QFile log(home.Root.path() + QStringLiteral("/last-start.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : log.readAll().split('\n'))
        if (line.startsWith("hash_value SHA-2 (256)="))
            return QString::fromLatin1(line.mid(qstrlen("hash_value SHA-2 (256)="))).trimmed();
    return {};
}

void BM_HashToolFirstRowVsSha256sum(benchmark::State &state)
{
    THashHome &home = Home();
    if (home.File.isEmpty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const QString program = QStringLiteral(TROVE_EXE_PATH);
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            QString digest;
            double peerCpu = 0;
            const double peerMs = RunSha256sum(home.File, digest, peerCpu);
            const TStartResult t = StartOnce(home, program, {QStringLiteral("-TLHash"), home.File}, 1);
            if (!t.Error.isEmpty()) {
                state.SkipWithError(qPrintable(t.Error));
                return;
            }
            const QString mine = OurDigest(home);
            if (mine.isEmpty() || mine != digest) {
                state.SkipWithError(
                    qPrintable(QStringLiteral("digests differ: ours %1, sha256sum %2").arg(mine, digest)));
                return;
            }
            if (round < 0)
                continue; // the first start of a fresh home
            ours.push_back(t.Ms);
            theirs.push_back(peerMs);
            oursCpu.push_back(t.CpuMs);
            theirsCpu.push_back(peerCpu);
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    const double ratio = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
    state.counters["ours_ms"] = Median(ours);
    state.counters["sha256sum_ms"] = Median(theirs);
    state.counters["ratio"] = ratio;
    state.counters["ours_cpu_ms"] = Median(oursCpu);
    state.counters["sha256sum_cpu_ms"] = Median(theirsCpu);
    const double mb = double(QFileInfo(home.File).size()) / (1 << 20);
    std::printf("-TLHash %.0f MiB to the first result row: %.0f ms (%.0f MB/s), sha256sum %.0f ms (%.0f MB/s), "
                "ratio %.2f (goal <= %.1f), digests equal\n",
                mb, Median(ours), mb / Median(ours) * 1000, Median(theirs), mb / Median(theirs) * 1000, ratio,
                kGoalRatio);
    std::printf("CPU time of the whole run: ours %.0f ms, sha256sum %.0f ms\n", Median(oursCpu), Median(theirsCpu));
}
BENCHMARK(BM_HashToolFirstRowVsSha256sum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The worker over one file with a choice; CPU milliseconds of this process
// (the worker is all that runs), which a busy machine does not inflate.
double WorkerMs(const QString &file, const THashChoice &choice)
{
    THashThread thread;
    thread.Chosen = choice;
    thread.Files = {file};
    THashInput entry;
    entry.FileToHash = file;
    thread.HashList = {&entry};
    const double before = CpuMs(RUSAGE_SELF);
    thread.start();
    thread.wait();
    return CpuMs(RUSAGE_SELF) - before;
}

void BM_HashWorkerAllAtOnceVsSingles(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = MakeBigFile(dir.path() + QStringLiteral("/64.bin"), 64);
    double all = 0, sum = 0;
    for (auto _ : state) {
        THashChoice every{};
        for (const THashCatalogueRow &row : HashCatalogue()) {
            every[row.Algo] = true;
            THashChoice one{};
            one[row.Algo] = true;
            const double ms = WorkerMs(file, one);
            sum += ms;
            std::printf("  %-17s %7.0f ms %8.0f MB/s\n", qPrintable(HashResultName(row.Algo)), ms, 64 / ms * 1000);
        }
        all = WorkerMs(file, every);
        state.SetIterationTime(all / 1000.0);
    }
    state.counters["all_ms"] = all;
    state.counters["sum_of_singles_ms"] = sum;
    std::printf("all %d algorithms at once over 64 MiB: %.0f ms of CPU; the single runs add up to %.0f ms (ratio %.2f, "
                "goal <= 1)\n",
                kHashAlgoCount, all, sum, sum > 0 ? all / sum : 0);
}
BENCHMARK(BM_HashWorkerAllAtOnceVsSingles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
