// Folder comparison of two 100,000-file trees (1,000 folders of 100 files):
// by size and time beside `rsync -an --delete --itemize-changes`, by content
// beside `diff -rq`. Each pair of runs must find the same differences.
//
// Of the files, 1 % differ: a third by size, a third by time only, a third by
// content only (same size, same time); 200 more exist on one side only. So
// the size-and-time run and rsync's quick check both see sizes, times and
// one-sided files, and the content run and diff see sizes, contents and
// one-sided files.
#include "compare/folder/FolderCompare.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TLFolderDiff;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kOneSided = 100; // per side
// Both sides get this same whole-second time, so a pair's times differ only where the generator
// shifts one on purpose.
constexpr time_t kTime = 1700000000;

// Holds the temporary folder with both trees and the tally of differences put into them. The
// benchmarks build their expected counts from these tallies, not from the nominal 1 %, because the
// random draw decides the real numbers.
struct TTrees
{
    QTemporaryDir Dir;
    QString A, B;
    int SizeDiffs = 0, TimeDiffs = 0, ContentDiffs = 0, LeftOnly = 0, RightOnly = 0;
};

void WriteFile(const QByteArray &path, const QByteArray &data, time_t mtime)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.constData(), size_t(data.size())) != data.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
    // Access and modification time, in that order. They are set after the write and close, since
    // writing moves the modification time to now.
    const struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.constData(), ts, 0);
}

void SetFolderTime(const QByteArray &path)
{
    const struct timespec ts[2] = {{kTime, 0}, {kTime, 0}};
    ::utimensat(AT_FDCWD, path.constData(), ts, 0);
}

// Builds both trees on the first call and hands out the same ones afterwards, so the four
// benchmarks work on identical data and the folder lives until the program exits.
TTrees &Trees()
{
    static TTrees t;
    static bool made = false;
    if (made)
        return t;
    t.A = t.Dir.filePath(QStringLiteral("A"));
    t.B = t.Dir.filePath(QStringLiteral("B"));
    // A fixed seed gives the same sizes, contents and differences in every run.
    QRandomGenerator rng(100000);
    const QByteArray a = t.A.toUtf8(), b = t.B.toUtf8();
    ::mkdir(a.constData(), 0755);
    ::mkdir(b.constData(), 0755);
    for (int d = 0; d < kFolders; ++d) {
        const QByteArray sub = "/dir" + QByteArray::number(d);
        ::mkdir((a + sub).constData(), 0755);
        ::mkdir((b + sub).constData(), 0755);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const QByteArray rel = sub + "/file" + QByteArray::number(f) + ".dat";
            // Sizes run from 256 to 1023 bytes, so no file is empty and the last byte can be
            // changed below.
            QByteArray data(256 + int(rng.bounded(768)), Qt::Uninitialized);
            for (char &c : data)
                c = char('a' + rng.bounded(26));
            WriteFile(a + rel, data, kTime);
            QByteArray other = data;
            time_t otherTime = kTime;
            // Three of 300 equally likely values pick a difference, 1 % in total: about 333 files
            // of each kind among 100,000.
            const quint32 r = rng.bounded(300);
            if (r == 0) {
                other += 'x';
                ++t.SizeDiffs;
            } else if (r == 1) {
                otherTime += 7;
                ++t.TimeDiffs;
            } else if (r == 2) {
                // Changes the last byte to a different letter: 'a' becomes 'b', any other becomes
                // 'a'. Size and time stay equal, so only reading the contents to the end reveals
                // it.
                other[other.size() - 1] = other[other.size() - 1] == 'a' ? 'b' : 'a';
                ++t.ContentDiffs;
            }
            WriteFile(b + rel, other, otherTime);
        }
    }
    for (int i = 0; i < kOneSided; ++i) {
        // Spreads the extra files over 100 different folders: i = 3 goes to dir21, i = 99 to
        // dir693. The suffixes L and R added below keep the two names from pairing up.
        const QByteArray rel = "/dir" + QByteArray::number(i * 7 % kFolders) + "/only" + QByteArray::number(i) + ".dat";
        WriteFile(a + rel + "L", "left", kTime);
        WriteFile(b + rel + "R", "right", kTime);
        t.LeftOnly++;
        t.RightOnly++;
    }
    // Must come after all files are made, because creating an entry updates its folder's time.
    // rsync would itemize a folder whose time differs, adding lines that no tally covers.
    for (int d = 0; d < kFolders; ++d) {
        SetFolderTime(a + "/dir" + QByteArray::number(d));
        SetFolderTime(b + "/dir" + QByteArray::number(d));
    }
    SetFolderTime(a);
    SetFolderTime(b);
    made = true;
    return t;
}

// Differences as the comparison counts them: modified pairs and one-sided items.
int Differences(TFolderCompare &c)
{
    c.ComputeCounters();
    return int(c.ItemsModified + c.ItemsLeftOnly + c.ItemsRightOnly);
}

// Counts the non-empty output lines of the tool, one per difference. A tool that does not start,
// crashes or ends with another exit code gives -1, which matches no expected count, so the caller
// reports an error.
int RunPeer(const QString &program, const QStringList &args, int okExit)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForFinished(-1) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != okExit)
        return -1;
    int n = 0;
    for (const QByteArray &line : proc.readAllStandardOutput().split('\n'))
        n += !line.isEmpty();
    return n;
}

void FolderCompareRun(benchmark::State &state, bool byContent, int expected)
{
    // Fetched before the loop, so making the trees is not timed.
    TTrees &t = Trees();
    int found = 0;
    for (auto _ : state) {
        // A new object each iteration, so no result carries over. Its construction, the run and
        // the counting are all within the measured time.
        TFolderCompare c;
        c.Options.IgnoreDate = byContent;
        c.Options.IgnoreContent = !byContent;
        TFolderCompareControl control;
        if (!c.Run(t.A, t.B, control)) {
            state.SkipWithError("the comparison did not finish");
            return;
        }
        found = Differences(c);
    }
    if (found != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("differences: comparison %1, expected %2").arg(found).arg(expected)));
        return;
    }
    state.counters["differences"] = found;
}

void BM_FolderCompareSizeTime(benchmark::State &state)
{
    const TTrees &t = Trees();
    // Content-only differences are left out: those pairs agree in size and time.
    FolderCompareRun(state, false, t.SizeDiffs + t.TimeDiffs + t.LeftOnly + t.RightOnly);
}
BENCHMARK(BM_FolderCompareSizeTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RsyncItemize(benchmark::State &state)
{
    TTrees &t = Trees();
    if (QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty()) {
        state.SkipWithError("rsync is not installed");
        return;
    }
    // The slashes after both paths in the call below make rsync compare the contents of A with
    // those of B, not look for a folder A inside B. With -n nothing is copied or deleted, so each
    // iteration finds the same trees.
    int found = 0;
    for (auto _ : state)
        found = RunPeer(QStringLiteral("rsync"),
                        {QStringLiteral("-an"), QStringLiteral("--delete"), QStringLiteral("--itemize-changes"),
                         t.A + QLatin1Char('/'), t.B + QLatin1Char('/')},
                        0);
    const int expected = t.SizeDiffs + t.TimeDiffs + t.LeftOnly + t.RightOnly;
    if (found != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("differences: rsync %1, expected %2").arg(found).arg(expected)));
        return;
    }
    state.counters["differences"] = found;
}
// Wall-clock time is needed here, as the tool's work happens in a child process.
BENCHMARK(BM_RsyncItemize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FolderCompareContent(benchmark::State &state)
{
    const TTrees &t = Trees();
    FolderCompareRun(state, true, t.SizeDiffs + t.ContentDiffs + t.LeftOnly + t.RightOnly);
}
BENCHMARK(BM_FolderCompareContent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DiffRq(benchmark::State &state)
{
    TTrees &t = Trees();
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    // diff exits with 1 when it finds differences, hence the expected code in the call below; 0
    // would mean equal trees and 2 trouble.
    int found = 0;
    for (auto _ : state)
        found = RunPeer(QStringLiteral("diff"), {QStringLiteral("-rq"), t.A, t.B}, 1);
    // Time-only differences are left out, since diff does not look at times.
    const int expected = t.SizeDiffs + t.ContentDiffs + t.LeftOnly + t.RightOnly;
    if (found != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("differences: diff %1, expected %2").arg(found).arg(expected)));
        return;
    }
    state.counters["differences"] = found;
}
BENCHMARK(BM_DiffRq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
