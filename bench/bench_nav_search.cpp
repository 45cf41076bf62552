// A name search from a pane's search form over a tree of 200,000 files
// (2,000 folders of 100 files under 20 groups), as a user runs it: the mask
// typed in the short form, the Search button pressed, the clock stopped when
// the pane has handled the end (results listed, sorted and painted). Beside
// it, in the same iteration, find doing the same work: hidden entries left
// out (a hidden folder is not entered) and folders whose names match listed
// with the files, `find ROOT -name '.*' -prune -o -iname MASK -print`. The
// pane's results and find's lines must be the same set of paths. Both run
// once untimed first, so both meet warm caches.
#include "platform/nativefs/TLNativePath.h"

#include "BenchEngineSearch.h"
#include "BenchSearchPane.h"
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kGroups = 20;
constexpr int kFoldersPerGroup = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kGroups * kFoldersPerGroup * kFilesPerFolder;
const QString kMask = QStringLiteral("*7.txt");

bool MakeFile(const QByteArray &p)
{
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// root/gNN/dNNN/fNN.txt, made once per process; empty when it failed. Beside
// them the cases a name search must get right: a hidden folder full of
// matching files (not entered), a hidden matching file (left out) and a
// folder whose name matches (listed, and its own matches with it).
const QString &SearchTree()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QByteArray root = ToNativePath(dir.path());
        for (int g = 0; g < kGroups; ++g) {
            const QByteArray group = root + "/g" + QByteArray::number(g);
            if (::mkdir(group.constData(), 0755) != 0)
                return QString();
            for (int d = 0; d < kFoldersPerGroup; ++d) {
                const QByteArray folder = group + "/d" + QByteArray::number(d);
                if (::mkdir(folder.constData(), 0755) != 0)
                    return QString();
                for (int f = 0; f < kFilesPerFolder; ++f)
                    if (!MakeFile(folder + "/f" + QByteArray::number(f) + ".txt"))
                        return QString();
            }
        }
        const QByteArray hidden = root + "/g0/.cache";
        const QByteArray matchingFolder = root + "/g1/folder7.TXT";
        if (::mkdir(hidden.constData(), 0755) != 0 || ::mkdir(matchingFolder.constData(), 0755) != 0)
            return QString();
        for (int f = 0; f < 20; ++f)
            if (!MakeFile(hidden + "/h" + QByteArray::number(f) + ".txt") ||
                !MakeFile(matchingFolder + "/m" + QByteArray::number(f) + ".txt"))
                return QString();
        if (!MakeFile(root + "/g2/d3/.f7.txt"))
            return QString();
        return FromNativePath(root);
    }();
    return path;
}

// find's matches for the mask, sorted; empty when it failed. FilesOnly:
// folders left out, as the engine's default criteria do.
QStringList FindPaths(const QString &root, bool filesOnly = false)
{
    QStringList args{root, QStringLiteral("-name"), QStringLiteral(".*"), QStringLiteral("-prune"),
                     QStringLiteral("-o")};
    if (filesOnly)
        args << QStringLiteral("!") << QStringLiteral("-type") << QStringLiteral("d");
    args << QStringLiteral("-iname") << kMask << QStringLiteral("-print");
    QStringList paths;
    ToolPaths(QStringLiteral("find"), args, paths);
    return paths;
}

QString SetDifference(const QStringList &ours, const QStringList &theirs)
{
    return PathSetDifference(QStringLiteral("the pane"), ours, QStringLiteral("find"), theirs);
}

// Manual time: the pane's search. find_ms: find on the same tree, timed in
// the same iteration right after; ratio = pane / find (goal <= 1.0), the
// median of the iterations' ratios.
void BM_PaneNameSearch200k(benchmark::State &state)
{
    const QString root = SearchTree();
    if (root.isEmpty()) {
        state.SkipWithError("could not make the tree");
        return;
    }
    TBenchSearchPane pane(root, false);
    const QStringList expected = FindPaths(root);
    if (expected.isEmpty()) {
        state.SkipWithError("find failed");
        return;
    }
    if (const QStringList first = pane.Search(kMask); first != expected) {
        state.SkipWithError(qPrintable(SetDifference(first, expected)));
        return;
    }
    std::vector<double> paneMs, findMs, ratios;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QStringList found = pane.Search(kMask);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QStringList printed = FindPaths(root);
        const double fms = double(t.nsecsElapsed()) / 1e6;
        if (found != printed || printed != expected) {
            state.SkipWithError(qPrintable(SetDifference(found, printed)));
            return;
        }
        paneMs.push_back(ms);
        findMs.push_back(fms);
        ratios.push_back(ms / fms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["files"] = kFiles;
    state.counters["matches"] = expected.size();
    state.counters["find_ms"] = Median(findMs);
    state.counters["ratio"] = Median(ratios);
    state.counters["goal_ratio"] = 1.0;
}
BENCHMARK(BM_PaneNameSearch200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// The engine alone on the same tree and mask, matches only counted: what
// the pane and the results model add is the difference.
void BM_EngineNameSearch200k(benchmark::State &state)
{
    const QString root = SearchTree();
    if (root.isEmpty()) {
        state.SkipWithError("could not make the tree");
        return;
    }
    InitGlobalVariables();
    TBenchEngineSearch engine(root, kMask);
    const int expected = int(FindPaths(root, true).size());
    engine.Run();
    for (auto _ : state) {
        if (const int found = engine.Run(); found != expected) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the engine found %1 files, find %2").arg(found).arg(expected)));
            return;
        }
    }
}
BENCHMARK(BM_EngineNameSearch200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// find alone (the same command as above), for the figures above.
void BM_FindIname200k(benchmark::State &state)
{
    const QString root = SearchTree();
    for (auto _ : state)
        if (FindPaths(root).isEmpty()) {
            state.SkipWithError("find failed");
            return;
        }
}
BENCHMARK(BM_FindIname200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace
