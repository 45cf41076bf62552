// Creating a 7z and a zip archive of a 20,000-file tree (200 folders of 100
// small files) through the handler's worker, as the create-archive dialog's
// OK starts it with its default settings (level 5; LZMA2 for 7z, Deflate for
// zip; as many threads as processors), until the worker has ended; beside
// `7z a` with the same settings on the same tree in the same run. Every
// archive made is held against the tool with `7z t`.
#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uCompressionInfo.h"
#include "vfs/uTrdNonFS.h"

#include "fileops/frmFileOperationsProgress.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Ok becomes true after the last of the 20,000 files is written; an early return leaves it false
// and both benchmarks are skipped.
struct TFixture
{
    QTemporaryDir Dir;
    QString Source;
    bool Ok = false;
    TFixture()
    {
        Source = Dir.path() + QStringLiteral("/src");
        uint32_t x = 7;
        QByteArray data;
        for (int d = 0; d < 200; ++d) {
            const QString dir = Source + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(dir);
            for (int f = 0; f < 100; ++f) {
                // The size comes from the generator's state before the file is filled, and lies
                // between 1,000 and 3,999 bytes. The first file, with x = 7, gets 1,007 bytes;
                // each later size depends on the bytes before it, yet is the same in every run.
                data.resize(1000 + int(x % 3000));
                for (int i = 0; i < data.size(); ++i) {
                    x = x * 1664525u + 1013904223u;
                    // Noise at odd positions, letters at even ones. As i is even there, the
                    // letters go a, c, e up to y and start again at i = 26.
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

TFixture &Fixture()
{
    // Built on the first call, which both benchmarks make before their timing loop, so writing the
    // tree is not measured.
    static TFixture f;
    return f;
}

bool Tests(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"), archive});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

uint32_t Threads()
{
    // Used for the handler and for the command's -mmt, so both get the same number. The lower
    // bound keeps a zero or negative count from reaching the unsigned conversion.
    return uint32_t(std::max(1, QThread::idealThreadCount()));
}

// The worker's run; false when it failed or did not end.
bool CreateThroughHandler(const TCompressionInfo &info)
{
    auto *t = new TTrdNonFS();
    t->ProgressWindow()->EndPauseMs = 0;
    t->ShowDesktopAlert = false;
    t->Operation = opInsert;
    t->NonWinFSObject = new TArcSevenZipNonWinFS();
    t->FCompressionInfos = info;
    t->ActOnExistingDestination = aqSilent;
    t->DoOverwrite = true;
    bool ended = false;
    // Starts as true, so success needs the signal to arrive and to carry false.
    bool onError = true;
    // Connected before start(), or a run that ended quickly could go unheard and the loop below
    // would wait out its whole limit.
    QObject::connect(t, &TTrdNonFS::OperationEnded, [&](bool e) {
        ended = true;
        onError = e;
    });
    t->start();
    QElapsedTimer clock;
    clock.start();
    // Events of this thread are handled while the worker runs. The call returns once the queue is
    // empty, so the loop polls instead of sleeping. After ten minutes it gives up, with ended
    // still false, and the result is a failure.
    while (!ended && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ended && !onError;
}

// format: 0 7z, 1 zip.
void BM_CreateThroughHandler(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the source tree could not be made");
        return;
    }
    const bool zip = state.range(0) == 1;
    // Must be the name that DestMask gives for the source folder "src": the mask "*.7z" yields
    // src.7z. This path is what gets removed before each round and tested after it, so change the
    // two together.
    const QString dest = f.Dir.path() + (zip ? QStringLiteral("/src.zip") : QStringLiteral("/src.7z"));
    TCompressionInfo info;
    info.OriginalItems = {f.Source};
    info.DestMask = f.Dir.path() + (zip ? QStringLiteral("/*.zip") : QStringLiteral("/*.7z"));
    info.ArcFormat = zip ? atZip : at7z;
    info.optComprLvl = NCompressLevel::kNormal;
    info.optComprMthd = zip ? NCompressMethodID::kDeflate : NCompressMethodID::kLZMA2;
    info.optNbrThread = Threads();
    // The 7z format can encrypt its list of names; zip cannot.
    info.secEncryptHeaderAllowed = !zip;
    for (auto _ : state) {
        QFile::remove(dest);
        if (!CreateThroughHandler(info)) {
            state.SkipWithError("the worker reported an error");
            return;
        }
        // The check reads the whole archive back, so it stays off the clock.
        state.PauseTiming();
        const bool ok = Tests(dest);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("7z t refused the archive");
            return;
        }
    }
    state.counters["files"] = 20000;
}
// Wall time, because the compression runs in other threads than the one being timed.
BENCHMARK(BM_CreateThroughHandler)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateWith7zCommand(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("the source tree could not be made");
        return;
    }
    const bool zip = state.range(0) == 1;
    const QString dest = f.Dir.path() + (zip ? QStringLiteral("/tool.zip") : QStringLiteral("/tool.7z"));
    const QString mt = QStringLiteral("-mmt=%1").arg(Threads());
    for (auto _ : state) {
        // "7z a" adds to an archive that already exists, so without this the second round would
        // measure an update instead of a creation.
        QFile::remove(dest);
        QProcess p;
        // Run from the parent folder with the relative name "src", so entries are stored as
        // src/d0/f0.txt.
        p.setWorkingDirectory(f.Dir.path());
        p.start(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-bd"), zip ? QStringLiteral("-tzip") : QStringLiteral("-t7z"),
                 QStringLiteral("-mx=5"), zip ? QStringLiteral("-mm=Deflate") : QStringLiteral("-m0=LZMA2"), mt, dest,
                 QStringLiteral("src")});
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
    state.counters["files"] = 20000;
}
// The arguments mean the same as for the handler, 0 for 7z and 1 for zip, so results with equal
// arguments belong side by side.
BENCHMARK(BM_CreateWith7zCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
