// Folder listing and content comparison: the two foundation routines whose
// speed users feel (large folders, duplicate checks).
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by both listing benchmarks; whichever runs first pays for the files, before its own loop
// starts.
QTemporaryDir &Tree()
{
    // 10,000 files in one folder, made once per run.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QByteArray root = ToNativePath(dir.path());
        for (int i = 0; i < 10000; ++i) {
            // Multiples of 3 get .dat, the rest .txt: of 0 to 9999 that makes 3,334 .dat and 6,666
            // .txt files.
            const QByteArray p = root + "/file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".dat");
            ::close(::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        made = true;
    }
    return dir;
}

void BM_NativeDirReader10k(benchmark::State &state)
{
    const QString path = Tree().path();
    for (auto _ : state) {
        // Built inside the loop because a reader is used up once Next returns false; its
        // construction therefore counts in the time.
        TNativeDirReader reader(path);
        WIN32_FIND_DATAW fd;
        int n = 0;
        while (reader.Next(fd))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NativeDirReader10k)->Unit(benchmark::kMillisecond);

void BM_ListFolderContentMasked10k(benchmark::State &state)
{
    const QString path = Tree().path();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListFolderContent(path, QStringLiteral("*.txt"), true, true, true, false));
    // The rate counts all 10,000 files made, although the mask fits only the 6,666 .txt names.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolderContentMasked10k)->Unit(benchmark::kMillisecond);

void BM_FilesHashesAreSame64MiB(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
    // Both files receive the same 64 blocks of 1 MiB, so the comparison meets no difference that
    // could end it early.
    const QByteArray block(1 << 20, 'x');
    for (const QString &p : {a, b}) {
        auto f = NativeOpenFile(p, QIODevice::WriteOnly);
        for (int i = 0; i < 64; ++i)
            f->write(block);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesHashesAreSame(a, b));
    // Both files count: 2 * 64 * 1 MiB = 128 MiB per iteration. The product starts from the 64-bit
    // iterations(), which keeps it from overflowing int.
    state.SetBytesProcessed(state.iterations() * 2 * 64 * (1 << 20));
}
BENCHMARK(BM_FilesHashesAreSame64MiB)->Unit(benchmark::kMillisecond);

} // namespace
