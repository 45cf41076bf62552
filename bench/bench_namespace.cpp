// Listing a 100,000-file folder through the namespace (names and find data,
// as a pane does) next to the system's own `ls -f` (names only) and `ls -l`
// (which also stats every file) on the same folder.
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 100000;

const QString &BigFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QByteArray root = ToNativePath(dir.path());
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray p = root + "/file-" + QByteArray::number(i) + ".dat";
            ::close(::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        made = true;
    }
    static const QString path = dir.path();
    return path;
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

void RunLs(benchmark::State &state, const QStringList &args)
{
    const QString path = BigFolder();
    for (auto _ : state) {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), args + QStringList{path});
        ls.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_LsF100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-f")});
}
BENCHMARK(BM_LsF100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsL100k(benchmark::State &state)
{
    RunLs(state, {QStringLiteral("-l")});
}
BENCHMARK(BM_LsL100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
