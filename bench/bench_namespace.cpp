// Listing a 100,000-file folder through the namespace (names and find data,
// as a pane does) next to the system's own `ls -f` (names only) and `ls -l`
// (which also stats every file) on the same folder.
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>



namespace {

constexpr int kFiles = 100000;

const QString &BigFolder()
{
    return BenchFolder(kFiles, false);
}

void BM_NamespaceList100k(benchmark::State &state)
{
    const QString path = BigFolder();
    for (auto _ : state) {
        PItemIDList list = ShellParseAbsoluteName(path);
        TShellFolderPtr folder;
        SHGetDesktopFolder()->BindToObject(list, &folder);
        std::unique_ptr<IEnumIDList> e;
        folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &e);
        PItemIDList child;
        WIN32_FIND_DATAW fd;
        int64_t total = 0;
        while (e->Next(&child, &fd)) {
            total += fd.FileSize() + fd.cFileName.size();
            ILFree(child);
        }
        ILFree(list);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_NamespaceList100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsF100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-f")}, BigFolder(), kFiles);
}
BENCHMARK(BM_LsF100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsL100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-l")}, BigFolder(), kFiles);
}
BENCHMARK(BM_LsL100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
