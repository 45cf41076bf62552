// Creating a 7z and a zip archive of a 20,000-file tree (200 folders of 100
// small files) through the writing binding to 7z.so, as archive creation does
// it, beside `7z a` with the same settings on the same tree in the same run.
// Every archive made is held against the source with `7z t`.
#include "vfs/sevenzip/u7zOutArchive.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fills a temporary folder with the source tree as it is constructed. Ok turns true only after the
// last file is written, so a failed open or a short write leaves it false and both benchmarks
// skip. The folder goes when the object is destroyed.
struct TFixture
{
    QTemporaryDir Dir;
    QString Source;
    bool Ok = false;
    TFixture()
    {
        Source = Dir.path() + QStringLiteral("/src");
        // A fixed seed gives the same names, sizes and bytes on every run, which keeps results
        // comparable.
        uint32_t x = 7;
        QByteArray data;
        for (int d = 0; d < 200; ++d) {
            const QString dir = Source + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(dir);
            for (int f = 0; f < 100; ++f) {
                // The generator's state left by the previous file picks the size, from 1000 to
                // 3999 bytes. The first file gets 1000 + 7 % 3000 = 1007.
                data.resize(1000 + int(x % 3000));
                for (int i = 0; i < data.size(); ++i) {
                    x = x * 1664525u + 1013904223u;
                    // Odd positions take the generator's top byte, even ones a letter that follows
                    // the position (a, c, e up to y, then a again), so the data compress in part
                    // only.
                    data[i] = i % 2 ? char(x >> 24) : char('a' + (i % 26));
                }
                QFile file(dir + QStringLiteral("/f%1.txt").arg(f));
                if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                    return;
            }
        }
        Ok = true;
    }
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// making the tree is not timed.
TFixture &Fixture()
{
    static TFixture f;
    return f;
}

bool Tests(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"), archive});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// format: 0 7z, 1 zip. Level 5, one thread on both sides.
void BM_CreateThroughBinding(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the source tree could not be made");
        return;
    }
    const bool zip = state.range(0) == 1;
    const QString dest = f.Dir.path() + (zip ? QStringLiteral("/ours.zip") : QStringLiteral("/ours.7z"));
    for (auto _ : state) {
        QFile::remove(dest);
        try {
            T7zRef<I7zOutArchive> out =
                CreateOutArchive(Default7zLibraryPath(), Make7zFormatClassID(zip ? 0x01 : 0x07));
            SetCompressionLevel(*out.Get(), NCompressLevel::kNormal);
            SetMultiThreading(*out.Get(), 1);
            out->AddFiles(f.Source, {}, QStringLiteral("*.*"), true);
            // The archive object ends with the try block, so its destruction is timed too and
            // comes before the test reads the file.
            out->SaveToFile(dest);
        } catch (const E7zError &e) {
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        const bool ok = Tests(dest);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("7z t refused the archive");
            return;
        }
    }
}
BENCHMARK(BM_CreateThroughBinding)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateWith7zCommand(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the source tree could not be made");
        return;
    }
    const bool zip = state.range(0) == 1;
    const QString dest = f.Dir.path() + (zip ? QStringLiteral("/tool.zip") : QStringLiteral("/tool.7z"));
    for (auto _ : state) {
        // The a command would update an archive left by the previous iteration instead of creating
        // one.
        QFile::remove(dest);
        QProcess p;
        // Makes "." mean the tree itself. The archive lands beside src, not in it, so it cannot
        // pick itself up.
        p.setWorkingDirectory(f.Source);
        p.start(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-bd"), zip ? QStringLiteral("-tzip") : QStringLiteral("-t7z"),
                 QStringLiteral("-mx=5"), QStringLiteral("-mmt=1"), dest, QStringLiteral(".")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("7z a failed");
            return;
        }
        state.PauseTiming();
        const bool ok = Tests(dest);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("7z t refused the archive");
            return;
        }
    }
}
// Wall time is needed here, as the work is done in a child process whose CPU time is not the
// benchmark's own.
BENCHMARK(BM_CreateWith7zCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
