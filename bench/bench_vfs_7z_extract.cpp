// Extracting a whole 7z archive (2,000 files, 40 MB) through the binding to
// 7z.so, as the archive panel does it, beside the 7z command on the same
// archive in the same run. The extraction is held against the source tree.
#include "vfs/sevenzip/u7zInArchive.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The source tree and its archive, shared by both benchmarks below. Ok stays false unless each
// source file was written in full and 7z ended with exit code 0. QTemporaryDir deletes the folder
// when the fixture is destroyed at process exit.
struct TFixture
{
    QTemporaryDir Dir;
    QString Source, Archive;
    bool Ok = false;

    TFixture()
    {
        Source = Dir.path() + QStringLiteral("/src");
        Archive = Dir.path() + QStringLiteral("/bench.7z");
        // A fixed seed gives the same bytes in every run, so times of different runs can be
        // compared. The state carries on from file to file, so the noise differs between them.
        uint32_t x = 1;
        QByteArray data;
        for (int d = 0; d < 20; ++d) {
            const QString dir = Source + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(dir);
            for (int f = 0; f < 100; ++f) {
                // Half noise, half text: the codec does real work both ways.
                data.resize(20000);
                for (int i = 0; i < data.size(); ++i) {
                    x = x * 1664525u + 1013904223u;
                    // The top byte is taken because the low bits of such a generator repeat after
                    // short periods. The text half is the same in every file: at i = 10000 the
                    // remainder is 16, so it starts with 'q'.
                    data[i] = i < 10000 ? char(x >> 24) : char('a' + (i % 26));
                }
                QFile file(dir + QStringLiteral("/f%1.bin").arg(f));
                if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                    return;
            }
        }
        QProcess p;
        p.setWorkingDirectory(Source);
        // Run inside Source on ".", so entries are stored as d0/f0.bin without a leading folder,
        // and an extracted tree can be compared with Source directly.
        p.start(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mmt=1"), Archive, QStringLiteral(".")});
        Ok = p.waitForFinished(-1) && p.exitCode() == 0;
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

bool SameTree(const QString &a, const QString &b)
{
    QProcess p;
    // diff ends with 0 when both trees hold the same names and contents. A difference, a file on
    // one side alone or a diff that cannot start all give false.
    p.start(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_ExtractToThroughBinding(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the 7z command could not make the archive");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // A new folder each round, so the extraction meets no existing files.
        const QString dest = f.Dir.path() + QStringLiteral("/ours%1").arg(round++);
        QDir().mkpath(dest);
        try {
            T7zRef<I7zInArchive> arc = CreateInArchive(Default7zLibraryPath(), Make7zFormatClassID(0x07));
            arc->OpenFile(f.Archive);
            arc->ExtractTo(dest);
        } catch (const E7zError &e) {
            state.SkipWithError(e.what());
            return;
        }
        // Comparing and deleting 2,000 files stays off the clock.
        state.PauseTiming();
        const bool same = SameTree(f.Source, dest);
        QDir(dest).removeRecursively();
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the extracted tree differs from the source");
            return;
        }
    }
}
BENCHMARK(BM_ExtractToThroughBinding)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractWith7zCommand(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the 7z command could not make the archive");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const QString dest = f.Dir.path() + QStringLiteral("/tool%1").arg(round++);
        QProcess p;
        // 7z makes the destination itself; -o takes its folder without a space, and -y keeps it
        // from waiting for an answer.
        p.start(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                       QStringLiteral("-o") + dest, f.Archive});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("7z x failed");
            return;
        }
        state.PauseTiming();
        const bool same = SameTree(f.Source, dest);
        QDir(dest).removeRecursively();
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("7z x gave a different tree");
            return;
        }
    }
}
// Wall time, since the work is done in a child process whose processor time is not counted for
// this one.
BENCHMARK(BM_ExtractWith7zCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
