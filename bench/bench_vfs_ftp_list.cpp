// Listing a server folder of 20,000 files through the FTP session, as a
// user's first visit to the folder does it (the listing cache is cleared
// before every round), beside curl on the same pyftpdlib server in the same
// run: names only (--list-only, NLST) and the full LIST. curl logs in on
// every run, so the session is also measured with its login.
#include "vfs/ftp/uFTPArchive.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

constexpr int kFiles = 20000;

struct TFixture
{
    QTemporaryDir Dir;
    qint64 Pid = 0;
    int Port = 0;
    QString Error;

    TFixture()
    {
        const QString big = Dir.path() + QStringLiteral("/root/big");
        QDir().mkpath(big);
        for (int i = 0; i < kFiles; ++i) {
            QFile f(big + QStringLiteral("/file_%1.dat").arg(i, 5, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) {
                Error = QStringLiteral("cannot create the served files");
                return;
            }
            f.write("x");
        }
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/support/ftpserver.py");
        const QString ready = Dir.path() + QStringLiteral("/ready");
        if (!QProcess::startDetached(
                QStringLiteral("/usr/bin/python3"),
                {script, Dir.path() + QStringLiteral("/root"), QStringLiteral("0"), QStringLiteral("--ready"), ready},
                QString(), &Pid)) {
            Error = QStringLiteral("cannot start the FTP server");
            return;
        }
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(ready) && t.elapsed() < 15000)
            QThread::msleep(20);
        QFile f(ready);
        if (!f.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("the FTP server did not come up");
            return;
        }
        Port = f.readAll().split(' ').value(1).toInt();
        if (Port <= 0)
            Error = QStringLiteral("the FTP server named no port");
    }

    ~TFixture()
    {
        if (Pid > 0)
            ::kill(pid_t(Pid), SIGTERM);
    }

    TFTPSettings Settings() const
    {
        TFTPSettings s;
        s.TargetHost = QStringLiteral("127.0.0.1");
        s.TargetPort = QString::number(Port);
        s.UserName = QStringLiteral("probe");
        s.Password = QStringLiteral("secret");
        s.Timeout = 30000;
        s.PassiveMode = true;
        return s;
    }

    QString Url() const { return QStringLiteral("ftp://probe:secret@127.0.0.1:%1/big/").arg(Port); }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

// Lines curl printed, or -1 when it failed.
int RunCurl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("curl"), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return int(p.readAllStandardOutput().count('\n'));
}

void BM_FTPListPath_FirstVisit(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    QStringList log;
    T7zRef<TFTPInArchive> session(new TFTPInArchive());
    TFTPSettings rec = f.Settings();
    try {
        if (!session->OpenFTP(rec, log)) {
            state.SkipWithError("login declined");
            return;
        }
        for (auto _ : state) {
            session->FTPClearCache();
            QString folder;
            if (!session->FTPListPath(QStringLiteral("/big"), folder) || session->GetNumberOfItems() != kFiles) {
                state.SkipWithError("the listing failed or is incomplete");
                return;
            }
        }
    } catch (const Exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["entries"] = kFiles;
}

// The share of the first visit spent reading the lines into entries (the
// rest is the server producing the listing and the wire).
void BM_ParseListing(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    QStringList log;
    T7zRef<TFTPInArchive> session(new TFTPInArchive());
    TFTPSettings rec = f.Settings();
    QList<QByteArray> lines;
    try {
        QString folder;
        if (!session->OpenFTP(rec, log) || !session->FTPListPath(QStringLiteral("/big"), folder)) {
            state.SkipWithError("the listing failed");
            return;
        }
        lines = session->Client()->FtpList.Lines;
    } catch (const Exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    TFTPList list;
    list.Masks.prepend(QByteArrayLiteral("pppppppppp $!!!S*$T*$DD$UUUUU$n*"));
    for (auto _ : state) {
        list.Clear();
        list.Lines = lines;
        if (!list.ParseLines() || list.Count() != kFiles) {
            state.SkipWithError("the lines did not parse");
            return;
        }
    }
}

void BM_FTPLoginAndList(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        QStringList log;
        T7zRef<TFTPInArchive> session(new TFTPInArchive());
        TFTPSettings rec = f.Settings();
        try {
            QString folder;
            if (!session->OpenFTP(rec, log) || !session->FTPListPath(QStringLiteral("/big"), folder) ||
                session->GetNumberOfItems() != kFiles) {
                state.SkipWithError("the listing failed or is incomplete");
                return;
            }
            session->Close();
        } catch (const Exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_CurlListOnly(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        if (RunCurl({QStringLiteral("-s"), QStringLiteral("--list-only"), f.Url()}) != kFiles) {
            state.SkipWithError("curl --list-only failed");
            return;
        }
}

void BM_CurlList(benchmark::State &state)
{
    TFixture &f = Fixture();
    if (!f.Error.isEmpty()) {
        state.SkipWithError(f.Error.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        if (RunCurl({QStringLiteral("-s"), f.Url()}) != kFiles) {
            state.SkipWithError("curl LIST failed");
            return;
        }
}

} // namespace

BENCHMARK(BM_FTPListPath_FirstVisit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FTPLoginAndList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Downloads live in the changing session's unit, not linked here; a weak
// stand-in keeps this program linking on a branch without it.
__attribute__((weak)) void TFTPInArchive::ExtractItems(const uint32_t *, uint32_t, bool, void *, T7zGetStreamCallBack)
{
    throw EFTPError(QStringLiteral("downloads are not linked into this program"));
}
