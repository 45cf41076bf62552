// Opening a 100,000-file folder in a real list layer wired to the shell
// folder model as a panel wires them: the time from the request to the first
// rows painted, and to the whole folder listed and painted, beside `ls -l`
// on the same folder in the same run.
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "settings/TLSettingsGeneral.h"

#include "BenchFolders.h"
#include "BenchPanel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

namespace {

constexpr int kFiles = 100000;

struct TBenchPanel : TBenchLayerWindow
{
    TIShellFolderList Model;

    TBenchPanel()
    {
        Model.InitFS(Layer, nullptr);
        Model.EnumFileSystemTroughShell = TrovelanderSetting::BrowseTroughShell;
        Model.SetSortOrderAsc(true);
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            Model.ListviewGetText(uint32_t(i), column, text, sfDynamic);
        };
        Layer->OnLVQueryInitItem = [this](int32_t i) { Model.InitFSItems(i, i); };
        Layer->OnQuerySelectedState = [this](int32_t i, bool &s) {
            const PFSItem item = Model.Items(i);
            s = item && item->Selected;
        };
        Layer->OnQueryFolderState = [this](int32_t i, bool &s) {
            const PFSItem item = Model.Items(i);
            s = item && item->IsFolder;
        };
        Show();
    }
};

// Manual time: request to first rows painted. whole_ms: request to the last
// batch merged and painted.
void BM_PanelOpenFirstPaint100k(benchmark::State &state)
{
    InitGlobalVariables();
    const QString folder = BenchFolder(kFiles, true);
    TBenchPanel panel;
    double wholeMs = 0;
    for (auto _ : state) {
        panel.Model.SetPath(QStringLiteral("/"), true);
        panel.Model.WaitForListing(600000);
        panel.Paint();
        QElapsedTimer t;
        t.start();
        panel.Model.SetPath(folder, true);
        panel.Paint();
        const double firstMs = double(t.nsecsElapsed()) / 1e6;
        if (panel.Layer->ItemsCount() < 50) {
            state.SkipWithError("no screenful of rows painted first");
            return;
        }
        if (!panel.Model.WaitForListing(600000) || panel.Layer->ItemsCount() != kFiles + 1) {
            state.SkipWithError("the folder was not listed whole");
            return;
        }
        panel.Paint();
        wholeMs += double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(firstMs / 1e3);
    }
    QString why;
    if (!panel.Model.IsConsistent(&why))
        state.SkipWithError(qPrintable(QStringLiteral("inconsistent: ") + why));
    state.counters["goal_ms"] = 100;
    state.counters["whole_ms"] = wholeMs / double(std::max<int64_t>(1, int64_t(state.iterations())));
}
BENCHMARK(BM_PanelOpenFirstPaint100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_LsL100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-l")}, BenchFolder(kFiles, true), kFiles);
}
BENCHMARK(BM_LsL100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace
