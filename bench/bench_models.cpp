// The shell folder model on a 100,000-file folder: opening it (the listing
// until the list layer knows the count, and the whole open with columns and
// sort), sorting it by size, and the memory a listed item costs; `ls -l` on
// the same folder (it also stats every file) is measured in the same run.
#include "../tests/support/ModelFakes.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "platform/nativefs/TLNativePath.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <QFile>


namespace {

constexpr int kFiles = 100000;

const QString &BigFolder()
{
    return BenchFolder(kFiles, true);
}

// Frees what the listing leaves, whatever the shared clearing of this build does.
class TBenchShellModel : public TIShellFolderList
{
public:
    void ClearIDList() override
    {
        TIShellFolderList::ClearIDList();
        FreeModelItems(FItems);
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
        const int64_t before = ResidentBytes();
        model->SetPath(BigFolder(), true);
        const int64_t after = ResidentBytes();
        perItem = model->Count() ? double(after - before) / model->Count() : 0;
        model.reset();
    }
    state.counters["bytes_per_item"] = perItem;
}
BENCHMARK(BM_ShellModelMemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);

// The listing alone: read the folder, build the records, until the list
// layer's count is set.
void BM_ShellModelList100k(benchmark::State &state)
{
    InitGlobalVariables();
    PItemIDList list = GetPIDLFromPath(BigFolder());
    TShellFolderPtr folder;
    TLDesktopFolder->BindToObject(list, &folder);
    testsupport::TFakeLVSyncsManager lv;
    TBenchShellModel model;
    model.InitFS(&lv, nullptr);
    for (auto _ : state) {
        model.PopulateIDList(list, folder, false);
        lv.SetItemsCount(model.Count());
        benchmark::DoNotOptimize(lv.Count);
    }
    ILFree(list);
    state.counters["items"] = double(model.Count());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelList100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole open by path: listing, names, "..", columns, sort by name, focus.
void BM_ShellModelOpen100k(benchmark::State &state)
{
    InitGlobalVariables();
    testsupport::TFakeLVSyncsManager lv;
    TBenchShellModel model;
    model.InitFS(&lv, nullptr);
    model.SetSortOrderAsc(true);
    for (auto _ : state) {
        model.SetPath(BigFolder(), true);
        benchmark::DoNotOptimize(lv.Count);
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

// Sorting the listed folder by size, alternating the direction so every run
// has to reorder; the items are as a fresh listing left them.
void BM_ShellModelSortBySize100k(benchmark::State &state)
{
    InitGlobalVariables();
    testsupport::TFakeLVSyncsManager lv;
    TBenchShellModel model;
    model.InitFS(&lv, nullptr);
    bool asc = true;
    for (auto _ : state) {
        state.PauseTiming();
        model.SetPath(BigFolder(), true);
        state.ResumeTiming();
        asc = !asc;
        model.SetSortOrderAsc(asc);
        model.SortList(2);
    }
    state.counters["items"] = double(model.Count());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelSortBySize100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sort once the list has shown every item (all completed): the
// order alone.
void BM_ShellModelSortBySizeCompleted100k(benchmark::State &state)
{
    InitGlobalVariables();
    testsupport::TFakeLVSyncsManager lv;
    TBenchShellModel model;
    model.InitFS(&lv, nullptr);
    model.SetPath(BigFolder(), true);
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

// Completing every item once (type, dates, attributes, overlay), as a sort by
// any column but the name does first.
void BM_ShellModelComplete100k(benchmark::State &state)
{
    InitGlobalVariables();
    testsupport::TFakeLVSyncsManager lv;
    TBenchShellModel model;
    model.InitFS(&lv, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        model.SetPath(BigFolder(), true);
        state.ResumeTiming();
        model.InitFSItems(0, model.Count() - 1);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ShellModelComplete100k)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
