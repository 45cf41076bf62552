// Opening a 100,000-file folder in a real list layer wired to the shell
// folder model as a panel wires them: the time from the request to the first
// rows painted, and to the whole folder listed and painted, beside `ls -l`
// on the same folder, the two alternating round by round. The names listed
// are compared with the folder's before anything is timed.
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "settings/TLSettingsGeneral.h"

#include "BenchFolders.h"
#include "BenchPanel.h"
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSet>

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

// `ls -l folder` into /dev/null; negative seconds when it failed.
double TimeLsL(const QString &folder)
{
    QElapsedTimer t;
    t.start();
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
    if (!ls.waitForFinished(-1) || ls.exitStatus() != QProcess::NormalExit || ls.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

// Manual time: request to first rows painted. whole_ms: request to the last
// batch merged and painted; ls_ms: `ls -l` in the same round; ratio =
// whole_ms / ls_ms.
void BM_PanelOpenFirstPaint100k(benchmark::State &state)
{
    InitGlobalVariables();
    const QString folder = BenchFolder(kFiles, true);
    QSet<QString> expected;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        expected.insert(name);
    if (expected.size() != kFiles) {
        state.SkipWithError("the folder was not made whole");
        return;
    }
    TBenchPanel panel;
    std::vector<double> whole;
    std::vector<double> peer;
    bool compared = false;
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
        whole.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(firstMs / 1e3);
        const double ls = TimeLsL(folder);
        if (ls < 0) {
            state.SkipWithError("ls -l failed");
            return;
        }
        peer.push_back(ls * 1e3);
        if (!compared) {
            QSet<QString> listed;
            for (int i = 0; i < panel.Model.Count(); ++i)
                if (!panel.Model.Items(i)->IsUpDir)
                    listed.insert(panel.Model.Items(i)->FileData.cFileName);
            if (listed != expected) {
                state.SkipWithError("the names listed are not the folder's");
                return;
            }
            compared = true;
        }
    }
    QString why;
    if (!panel.Model.IsConsistent(&why))
        state.SkipWithError(qPrintable(QStringLiteral("inconsistent: ") + why));
    state.counters["goal_ms"] = 100;
    state.counters["whole_ms"] = Median(whole);
    state.counters["ls_ms"] = Median(peer);
    state.counters["ratio"] = Median(peer) > 0 ? Median(whole) / Median(peer) : 0;
}
BENCHMARK(BM_PanelOpenFirstPaint100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

} // namespace
