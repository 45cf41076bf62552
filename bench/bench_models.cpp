// The shell folder model on a 100,000-file folder, as the panel uses it (the
// listing through the namespace, the setting's default): opening it (the
// listing alone on both roads, the whole open with columns and sort), sorting
// it by the columns a user clicks, and the memory a listed item costs; `ls -l` on the same folder (it also
// stats every file) is measured in the same run. The first rows painted are
// measured on the real view, painted: bench_panel_open and
// bench_panel_million.
#include "../tests/support/ModelFakes.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TLSettingsGeneral.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>


namespace {

constexpr int kFiles = 100000;

const QString &BigFolder()
{
    return BenchFolder(kFiles, true);
}

// Frees what the listing leaves, whatever the shared clearing of this build
// does; lists as the panel does by default.
class TBenchShellModel : public TIShellFolderList
{
public:
    TBenchShellModel() { EnumFileSystemTroughShell = TrovelanderSetting::BrowseTroughShell; }
    void ClearIDList() override
    {
        TIShellFolderList::ClearIDList();
        FreeModelItems(FItems);
    }
};

// Opens the folder and waits until every item is listed; false (and the
// benchmark fails) when the listing did not bring the whole folder.
bool OpenWhole(benchmark::State &state, TIShellFolderList &model, const QString &folder)
{
    model.SetPath(folder, true);
    if (!model.WaitForListing(600000) || model.Count() != kFiles + 1) {
        state.SkipWithError("the folder was not listed whole");
        return false;
    }
    return true;
}

// The model on a fake list layer, as a panel holds it, the folder made.
struct TBenchSetup
{
    testsupport::TFakeLVSyncsManager Lv;
    TBenchShellModel Model;
    TBenchSetup()
    {
        InitGlobalVariables();
        BigFolder();
        Model.InitFS(&Lv, nullptr);
        Model.SetSortOrderAsc(true);
    }
};

int64_t ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Resident memory a listed (not yet completed) item costs. Runs first, before
// other runs leave freed memory the allocator would hand out again.
void BM_ShellModelMemoryPerItem(benchmark::State &state)
{
    InitGlobalVariables();
    BigFolder();
    double perItem = 0;
    for (auto _ : state) {
        testsupport::TFakeLVSyncsManager lv;
        auto model = std::make_unique<TBenchShellModel>();
        model->InitFS(&lv, nullptr);
        model->FirstBatchBudgetMs = 600000;
        const int64_t before = ResidentBytes();
        model->SetPath(BigFolder(), true);
        const int64_t after = ResidentBytes();
        if (model->Count() != kFiles + 1) {
            state.SkipWithError("the folder was not listed whole");
            return;
        }
        perItem = model->Count() ? double(after - before) / model->Count() : 0;
        model.reset();
    }
    state.counters["bytes_per_item"] = perItem;
}
BENCHMARK(BM_ShellModelMemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reading alone, unsorted: the records of the last round freed, the
// folder read and its records built while the user-interface thread waits for
// all of them (no "..", no sort, no batches), until the list layer's count is
// set; through the namespace (the default) and directly. Both look at each
// entry once. Not a part of the open below: that one merges batches while the
// worker reads, so the two overlap and the open is not this plus a sort.
void BM_ShellModelList100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    PItemIDList list = GetPIDLFromPath(BigFolder());
    TShellFolderPtr folder;
    TLDesktopFolder->BindToObject(list, &folder);
    // Every item read before the count is set: the whole listing.
    model.FirstBatchBudgetMs = 600000;
    const bool throughShell = state.range(0) == 1;
    const uint64_t statsBefore = NativeStatCount();
    for (auto _ : state) {
        model.PopulateIDList(list, folder, throughShell);
        setup.Lv.SetItemsCount(model.Count());
        benchmark::DoNotOptimize(setup.Lv.Count);
    }
    ILFree(list);
    if (model.Count() != kFiles)
        state.SkipWithError("the folder was not listed whole");
    state.counters["items"] = double(model.Count());
    state.counters["stats_per_item"] =
        double(NativeStatCount() - statsBefore) / double(std::max<int64_t>(1, int64_t(state.iterations()) * kFiles));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelList100k)->Arg(1)->Arg(0)->ArgName("through_shell")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole open by path as a pane makes it: the records of the last round
// freed, the first batch shown sorted after the opening's wait, the rest read
// meanwhile and merged in batches, "..", columns, focus, until the last batch
// is in.
void BM_ShellModelOpen100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    for (auto _ : state) {
        if (!OpenWhole(state, model, BigFolder()))
            return;
        benchmark::DoNotOptimize(setup.Lv.Count);
    }
    state.counters["items"] = double(model.Count());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelOpen100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsL100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-l")}, BigFolder(), kFiles);
}
BENCHMARK(BM_LsL100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on a column header of the listed folder, the items as a fresh
// listing left them (none completed): size (2), type (3) and modification
// date (4), alternating the direction so every run has to reorder.
void BM_ShellModelSortByColumn100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    const int column = int(state.range(0));
    bool asc = true;
    for (auto _ : state) {
        state.PauseTiming();
        model.SetSortOrderAsc(true);
        model.SetSortColumnIndex(0);
        if (!OpenWhole(state, model, BigFolder()))
            return;
        asc = !asc;
        model.SetSortOrderAsc(asc);
        state.ResumeTiming();
        model.SortList(column);
    }
    QString why;
    if (!model.IsConsistent(&why))
        state.SkipWithError(qPrintable(QStringLiteral("not in order: ") + why));
    state.counters["items"] = double(model.Count());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelSortByColumn100k)->Arg(2)->Arg(3)->Arg(4)->ArgName("column")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sort once the list has shown every item (all completed): the
// order alone.
void BM_ShellModelSortBySizeCompleted100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    if (!OpenWhole(state, model, BigFolder()))
        return;
    model.InitFSItems(0, model.Count() - 1);
    bool asc = true;
    for (auto _ : state) {
        asc = !asc;
        model.SetSortOrderAsc(asc);
        model.SortList(2);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelSortBySizeCompleted100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Completing every item once (type, dates, attributes, overlay): what the
// rows shown cost each, and what no sort pays any more.
void BM_ShellModelComplete100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenWhole(state, model, BigFolder()))
            return;
        state.ResumeTiming();
        model.InitFSItems(0, model.Count() - 1);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelComplete100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refresh of the listed folder with nothing changed: read again, compared,
// nothing moves.
void BM_ShellModelReRead100k(benchmark::State &state)
{
    TBenchSetup setup;
    TBenchShellModel &model = setup.Model;
    if (!OpenWhole(state, model, BigFolder()))
        return;
    model.FirstBatchBudgetMs = 600000;
    for (auto _ : state)
        model.ReReadSource();
    if (model.Count() != kFiles + 1)
        state.SkipWithError("the folder lost items");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelReRead100k)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
