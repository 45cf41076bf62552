// Switching a real panel between two folder tabs on folders of 10,000 files
// each, as a click on the other tab does: the tab state is stored, the other
// folder is listed, sorted, focused and painted. Beside it, the same panel
// told to show the other folder straight away (no tabs involved), which is
// the least a switch can cost.
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "panel/frmLV.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <QAbstractItemView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 10000;

QString MakeFolder(const QTemporaryDir &root, const char *name)
{
    const QByteArray dir = ToNativePath(root.path()) + '/' + name;
    ::mkdir(dir.constData(), 0755);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray p = dir + "/item-" + QByteArray::number(i) + ".dat";
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return {};
        ::close(fd);
    }
    return FromNativePath(dir);
}

struct TBenchTabs
{
    QTemporaryDir Root;
    QString A, B;
    std::unique_ptr<TFrame2> Frame;
    bool Ok = false;

    TBenchTabs()
    {
        InitGlobalVariables();
        // The panel reads and writes its tabs in an ini of this run only.
        TrovelanderSetting::TLIniFilePath = Root.filePath(QStringLiteral("Trovelander.ini"));
        A = MakeFolder(Root, "a");
        B = MakeFolder(Root, "b");
        if (A.isEmpty() || B.isEmpty())
            return;
        Frame = std::make_unique<TFrame2>();
        Frame->setObjectName(QStringLiteral("Frame21"));
        Frame->resize(900, 700);
        Frame->LVInit();
        Frame->show();
        Frame->ChangePath(A);
        Settle();
        Frame->NewPageClick();
        Frame->ChangePath(B);
        Settle();
        Ok = Frame->TabFolder && Frame->TabFolder->Count() == 2 && Frame->Path() == B;
    }
    ~TBenchTabs()
    {
        if (Frame)
            Frame->LVClose();
    }
    void Settle()
    {
        if (TIShellFolderList *shell = Frame->Controler()->ModelInUseForThisFS())
            shell->WaitForListing(60000);
        QApplication::processEvents();
    }
    bool Listed(const QString &path) const { return Frame->Path() == path && Frame->Controler()->Count() >= kFiles; }
    void Paint()
    {
        QWidget *view = Frame->ListLayer()->CurrentListView();
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
};

// Click on the other tab; the clock stops when the whole folder is listed,
// its focused item restored and the list painted.
void BM_SwitchTabs10k(benchmark::State &state)
{
    TBenchTabs b;
    if (!b.Ok) {
        state.SkipWithError("the two tabs could not be set up");
        return;
    }
    TFolderTabSet *strip = b.Frame->TCFolderTabs;
    int32_t target = 0;
    for (auto _ : state) {
        const QString expected = target == 0 ? b.A : b.B;
        QElapsedTimer t;
        t.start();
        strip->SetActiveIndex(target);
        b.Settle();
        b.Paint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!b.Listed(expected) || b.Frame->TabFolder->ActiveIndex() != target) {
            state.SkipWithError("the switch did not show the other tab's folder whole");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        target = 1 - target;
    }
    state.counters["goal_ms"] = 100;
    state.counters["items"] = kFiles;
}
BENCHMARK(BM_SwitchTabs10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The floor: the same panel going to the other folder directly.
void BM_ChangePathPeer10k(benchmark::State &state)
{
    TBenchTabs b;
    if (!b.Ok) {
        state.SkipWithError("the panel could not be set up");
        return;
    }
    bool toA = true;
    for (auto _ : state) {
        const QString expected = toA ? b.A : b.B;
        QElapsedTimer t;
        t.start();
        b.Frame->ChangePath(expected);
        b.Settle();
        b.Paint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!b.Listed(expected)) {
            state.SkipWithError("the folder was not listed whole");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        toA = !toA;
    }
}
BENCHMARK(BM_ChangePathPeer10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
