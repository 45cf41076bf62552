// The folder statistics of a 200,000-file tree (2,000 folders of 100 files)
// as the user asks for them: from "Inspect this folder" to the statistics
// page filled, in the real frame, alternated with `du -sb --apparent-size`
// on the same tree. Both run once before the clock, so both read a warm
// cache. The totals are held against du less the folders' own sizes and the
// file count against `find -type f | wc -l`; a difference fails the run.
#include "folderstats/uFolderScanner.h"
#include "folderstats/uFolderStats.h"
#include "viewer/frameFolderStats.h"

#include "BenchTimes.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;

// Made once and reused while whole: TROVE_STATS_BENCH_DIR, or
// "trove-bench-folder-stats" in the temporary folder.
QByteArray Parent()
{
    return qEnvironmentVariableIsEmpty("TROVE_STATS_BENCH_DIR")
               ? QFile::encodeName(QDir::tempPath() + QStringLiteral("/trove-bench-folder-stats"))
               : qgetenv("TROVE_STATS_BENCH_DIR");
}

QString Tree()
{
    return QFile::decodeName(Parent()) + QStringLiteral("/tree");
}

bool MakeTree()
{
    const QByteArray parent = Parent();
    const QByteArray tree = parent + "/tree";
    const QByteArray done = parent + "/.complete";
    if (::access(done.constData(), F_OK) == 0)
        return true;
    ::mkdir(parent.constData(), 0755);
    ::mkdir(tree.constData(), 0755);
    const char *exts[] = {".txt", ".jpg", ".dat", ".mp3", ".cpp", ".zip", ""};
    QByteArray content;
    for (int d = 0; d < kFolders; ++d) {
        const QByteArray dir = tree + "/dir-" + QByteArray::number(d % 40) + "/sub-" + QByteArray::number(d);
        ::mkdir((tree + "/dir-" + QByteArray::number(d % 40)).constData(), 0755);
        if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const int i = d * kFilesPerFolder + f;
            const QByteArray p = dir + "/file-" + QByteArray::number(f) + exts[i % 7];
            if (!WriteFileOfSize(p, (i * 7919) % 1031, content))
                return false;
        }
    }
    const int fd = ::open(done.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Seconds a shell pipeline takes; negative when it failed.
double TimeShell(const QString &command)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

// Inspect to the statistics page; false when it did not get there.
bool Inspect(TframeFolderStats &frame)
{
    frame.SetFolderToScan(Tree());
    frame.btnScanFolder->click();
    QElapsedTimer limit;
    limit.start();
    while (frame.Scanning()) {
        if (limit.elapsed() > 300000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return frame.TCMain->currentIndex() == 1;
}

void BM_FolderStats200k(benchmark::State &state)
{
    if (!MakeTree()) {
        state.SkipWithError("the tree could not be made");
        return;
    }
    const int64_t expected = FilesApparentSize(Tree());
    const QByteArray found = Output(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("find '%1' -type f | wc -l").arg(Tree())});
    const int64_t expectedFiles = found.trimmed().toLongLong();
    if (expected < 0 || expectedFiles != int64_t(kFolders) * kFilesPerFolder) {
        state.SkipWithError("du or find failed on the tree, or the tree is not whole");
        return;
    }
    const QString du = QStringLiteral("du -sb --apparent-size '%1'").arg(Tree());
    const QString find = QStringLiteral("find '%1' | wc -l").arg(Tree());
    TframeFolderStats frame;
    frame.resize(1000, 800);
    frame.show();
    if (!Inspect(frame) || TimeShell(du) < 0) {
        state.SkipWithError("the first run did not finish");
        return;
    }
    std::vector<double> ours, dus, finds;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            t.start();
            const bool done = Inspect(frame);
            ours.push_back(t.nsecsElapsed() / 1e9);
            // The finished run's thread and index go once the page has painted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const double d = TimeShell(du);
            const double f = TimeShell(find);
            if (!done || d < 0 || f < 0) {
                state.SkipWithError("a run, du or find did not finish");
                return;
            }
            dus.push_back(d);
            finds.push_back(f);
            const TFolderStats *s = frame.Statistics();
            if (int64_t(s->TotalSize()) != expected || s->FileCount() != expectedFiles) {
                state.SkipWithError(qPrintable(QStringLiteral("totals %1 bytes in %2 files, expected %3 in %4")
                                                   .arg(s->TotalSize())
                                                   .arg(s->FileCount())
                                                   .arg(expected)
                                                   .arg(expectedFiles)));
                return;
            }
        }
        state.SetIterationTime(Median(ours));
    }
    const double oursMs = Median(ours) * 1e3;
    const double duMs = Median(dus) * 1e3;
    state.counters["ours_ms"] = oursMs;
    state.counters["du_ms"] = duMs;
    state.counters["find_wc_ms"] = Median(finds) * 1e3;
    state.counters["ratio"] = duMs > 0 ? oursMs / duMs : 0;
    state.counters["goal_ratio"] = 1.2;
    state.counters["files"] = double(expectedFiles);
}
BENCHMARK(BM_FolderStats200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The walk and the finalisation alone, on this thread, without the frame:
// what the worker costs of the figure above.
void BM_FolderWalk200k(benchmark::State &state)
{
    if (!MakeTree()) {
        state.SkipWithError("the tree could not be made");
        return;
    }
    const QString du = QStringLiteral("du -sb --apparent-size '%1'").arg(Tree());
    std::vector<double> ours, dus;
    for (auto _ : state) {
        for (int r = 0; r < kRounds + 1; ++r) {
            QElapsedTimer t;
            t.start();
            TFolderScanner scanner;
            TFileIndex index;
            TFolderStats stats;
            scanner.Scan(Tree(), index, stats);
            stats.Finalize(index);
            const double mine = t.nsecsElapsed() / 1e9;
            const double d = TimeShell(du);
            if (d < 0 || stats.FileCount() != kFolders * kFilesPerFolder) {
                state.SkipWithError("du failed or the walk missed files");
                return;
            }
            if (r == 0)
                continue; // warming
            ours.push_back(mine);
            dus.push_back(d);
        }
        state.SetIterationTime(Median(ours));
    }
    state.counters["ours_ms"] = Median(ours) * 1e3;
    state.counters["du_ms"] = Median(dus) * 1e3;
    state.counters["ratio"] = Median(dus) > 0 ? Median(ours) / Median(dus) : 0;
}
BENCHMARK(BM_FolderWalk200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
