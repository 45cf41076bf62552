// A name search from a pane's search form over a tree of 200,000 files
// (2,000 folders of 100 files under 20 groups), as a user runs it: the mask
// typed in the short form, the Search button pressed, the clock stopped when
// the pane has handled the end (results listed, sorted and painted). Beside
// it, `find <root> -iname <mask>` on the same tree in the same run, its lines
// counted. Both run once untimed first, so both meet warm caches.
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "panel/frmLVSearch.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include "BenchEngineSearch.h"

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

// root/gNN/dNNN/fNN.txt, made once per process; empty when it failed.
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
                for (int f = 0; f < kFilesPerFolder; ++f) {
                    const QByteArray p = folder + "/f" + QByteArray::number(f) + ".txt";
                    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    if (fd < 0)
                        return QString();
                    ::close(fd);
                }
            }
        }
        return FromNativePath(root);
    }();
    return path;
}

// find's matches for the mask, -1 when it failed.
int FindCount(const QString &root)
{
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), kMask});
    if (!find.waitForFinished(-1) || find.exitStatus() != QProcess::NormalExit || find.exitCode() != 0)
        return -1;
    return int(find.readAllStandardOutput().count('\n'));
}

struct TBenchSearchPane
{
    QTemporaryDir Settings;
    std::unique_ptr<TFrame2> Frame;

    TBenchSearchPane(const QString &root)
    {
        InitGlobalVariables();
        // The pane's histories go to an ini of this run only.
        TrovelanderSetting::TLIniFilePath = Settings.filePath(QStringLiteral("Trovelander.ini"));
        Frame = std::make_unique<TFrame2>();
        Frame->setObjectName(QStringLiteral("Frame21"));
        Frame->resize(1000, 700);
        Frame->LVInit();
        Frame->show();
        Frame->ChangePath(root);
        const QStringList folders{root};
        Frame->SearchShow(nullptr, &folders, TFrame2::slsForceLite);
        QApplication::processEvents();
    }
    ~TBenchSearchPane()
    {
        if (Frame)
            Frame->LVClose();
    }
    // Types the mask, presses Search and waits for the end; the results.
    int Search()
    {
        TSearchForm *form = Frame->SearchForm();
        form->cboFileMasksLite->setEditText(kMask);
        form->btnSearch->click();
        while (Frame->GetSearchModeSearching())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QWidget *view = Frame->ListLayer()->CurrentListView();
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
        return Frame->Controler()->Count();
    }
};

// Manual time: the pane's search. find_ms: find on the same tree, timed in
// the same iteration; ratio = pane / find (goal <= 1.0).
void BM_PaneNameSearch200k(benchmark::State &state)
{
    const QString root = SearchTree();
    if (root.isEmpty()) {
        state.SkipWithError("could not make the tree");
        return;
    }
    TBenchSearchPane pane(root);
    const int expected = FindCount(root);
    if (expected <= 0) {
        state.SkipWithError("find failed");
        return;
    }
    if (const int first = pane.Search(); first != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("the pane found %1 files, find %2").arg(first).arg(expected)));
        return;
    }
    double paneMs = 0;
    double findMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int found = pane.Search();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const int printed = FindCount(root);
        const double fms = double(t.nsecsElapsed()) / 1e6;
        if (found != expected || printed != expected) {
            state.SkipWithError(qPrintable(QStringLiteral("the pane found %1 files, find %2").arg(found).arg(printed)));
            return;
        }
        paneMs += ms;
        findMs += fms;
        state.SetIterationTime(ms / 1e3);
    }
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["files"] = kFiles;
    state.counters["matches"] = expected;
    state.counters["find_ms"] = findMs / n;
    state.counters["ratio"] = findMs > 0 ? paneMs / findMs : 0;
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
    const int expected = FindCount(root);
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

// find alone, for the figures above.
void BM_FindIname200k(benchmark::State &state)
{
    const QString root = SearchTree();
    for (auto _ : state)
        if (FindCount(root) <= 0) {
            state.SkipWithError("find failed");
            return;
        }
}
BENCHMARK(BM_FindIname200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace
