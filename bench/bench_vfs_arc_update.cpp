// Adding one small file to a ~1 GB 7z archive the way a user does it (the
// archive pane's PutFiles: a worker rewrites the archive into a file beside
// it and renames that over the old one) beside `7z u` of the same kind of
// file on a copy of the same archive, in the same run. The archive holds
// four 256 MiB files of incompressible data; it is made once under /tmp
// and removed at the end. Each round adds a file of a new name, so no
// question is asked; the result is checked with `7z l`. The user's path
// flushes the new archive before it takes the old one's place, so `7z u`
// is also shown followed by a flush of its archive.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/uTrdNonFS.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool RunTool(const QString &program, const QStringList &args, const QString &workDir = QString(),
             QByteArray *out = nullptr)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

struct TFixture
{
    QTemporaryDir Dir{QStringLiteral("/tmp/trove-bench-arc-update-XXXXXX")};
    QString Ours;
    QString Tool;
    QString Error;
    TFixture()
    {
        if (!Dir.isValid()) {
            Error = QStringLiteral("no temporary folder");
            return;
        }
        const QString data = Dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        for (int i = 0; i < 4; ++i)
            if (!RunTool(QStringLiteral("sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("head -c 268435456 /dev/urandom > '%1/big%2.bin'").arg(data).arg(i)})) {
                Error = QStringLiteral("the data files could not be made");
                return;
            }
        Ours = Dir.path() + QStringLiteral("/ours.7z");
        Tool = Dir.path() + QStringLiteral("/tool.7z");
        if (!RunTool(QStringLiteral("7z"),
                     {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx=1"), Ours, QStringLiteral(".")},
                     data) ||
            !QFile::copy(Ours, Tool)) {
            Error = QStringLiteral("7z a failed");
            return;
        }
        QDir(data).removeRecursively();
        QDir().mkpath(Dir.path() + QStringLiteral("/add"));
        // The gigabytes just written would still be going to the disk
        // during the first rounds measured.
        ::sync();
    }
    // A small file of a new name for each round.
    QString NewSmallFile(const char *side, int round)
    {
        const QString path = Dir.path() + QStringLiteral("/add/%1-%2.txt").arg(QLatin1String(side)).arg(round);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QByteArray(4000, 'x'));
        return path;
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

bool Lists(const QString &archive, const QString &name)
{
    QByteArray out;
    return RunTool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-bd"), archive}, QString(), &out) &&
           out.contains(name.toUtf8());
}

void BM_AddOneFileThroughPutFiles(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    // Measured to the run's end action, which refreshes the panes: the user
    // sees the new archive then. The progress window's pause before its end
    // alert comes after it and keeps the interface running; it is shown as
    // the counter "with_end_pause_ms".
    double withPauseMs = 0;
    int round = 0;
    for (auto _ : state) {
        const QString file = f.NewSmallFile("ours", round++);
        bool ok = false;
        double seconds = 0;
        {
            // The pane's handler is open before the user drops a file.
            TArcSevenZipNonWinFS h;
            h.OpenNonWinFS(f.Ours);
            bool ended = false;
            QEventLoop loop;
            // Bounded: a run that never ends fails the benchmark.
            QTimer::singleShot(600000, &loop, &QEventLoop::quit);
            const QStringList sources{file};
            QElapsedTimer clock;
            clock.start();
            h.PutFiles(
                &sources, f.Ours, f.Ours, QStringLiteral("*.*"),
                [&ended, &loop, &clock, &seconds] {
                    seconds = double(clock.nsecsElapsed()) / 1e9;
                    ended = true;
                    loop.quit();
                },
                true);
            if (!ended)
                loop.exec();
            withPauseMs += double(clock.nsecsElapsed()) / 1e6;
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            ok = ended && !h.LastOperationOnError();
        }
        state.SetIterationTime(seconds);
        ok = ok && Lists(f.Ours, QFileInfo(file).fileName());
        if (!ok) {
            state.SkipWithError("adding through PutFiles failed");
            return;
        }
    }
    if (state.iterations() > 0)
        state.counters["with_end_pause_ms"] = withPauseMs / double(state.iterations());
}
BENCHMARK(BM_AddOneFileThroughPutFiles)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_AddOneFileWith7zUpdate(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = f.NewSmallFile("tool", round++);
        state.ResumeTiming();
        bool ok = RunTool(QStringLiteral("7z"),
                          {QStringLiteral("u"), QStringLiteral("-bd"), f.Tool, QFileInfo(file).fileName()},
                          QFileInfo(file).path());
        state.PauseTiming();
        ok = ok && Lists(f.Tool, QFileInfo(file).fileName());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("7z u failed");
            return;
        }
    }
}
BENCHMARK(BM_AddOneFileWith7zUpdate)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the new archive flushed to the disk, as the user's path
// does before it renames the new archive over the old one.
void BM_AddOneFileWith7zUpdateAndFlush(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = f.NewSmallFile("flushed", round++);
        state.ResumeTiming();
        bool ok = RunTool(QStringLiteral("7z"),
                          {QStringLiteral("u"), QStringLiteral("-bd"), f.Tool, QFileInfo(file).fileName()},
                          QFileInfo(file).path());
        const int fd = ::open(f.Tool.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        ok = ok && fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        state.PauseTiming();
        ok = ok && Lists(f.Tool, QFileInfo(file).fileName());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("7z u failed");
            return;
        }
    }
}
BENCHMARK(BM_AddOneFileWith7zUpdateAndFlush)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
