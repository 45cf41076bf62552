// Listing a server folder of 20,000 files through the FTP session, as a
// user's first visit to the folder does it (the listing cache is cleared
// before every round), beside curl on the same server in the same run: names
// only (--list-only, NLST, curl's fastest form) and the full LIST. Two
// servers serve the same folder: pyftpdlib (Python; producing a long LIST
// costs it more than the client spends) and vsftpd (C; needs root to log in
// its system user, skipped loudly otherwise). curl logs in on every run
// (vsftpd's login alone takes most of a second here), so curl is measured
// twice: whole runs, and the second of two listings in one run, which
// reuses the logged-in connection as the session's visit does. The session
// is also measured with its login.
#include "vfs/ftp/uFTPArchive.h"

#include "VsftpdTestServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <string>

namespace {

constexpr int kFiles = 20000;

enum class TServer
{
    Pyftpdlib,
    Vsftpd
};

// The served folder, made once for both servers.
struct TTree
{
    QTemporaryDir Root;
    QString Error;

    TTree()
    {
        const QString big = Root.path() + QStringLiteral("/big");
        QDir().mkpath(big);
        for (int i = 0; i < kFiles; ++i) {
            QFile f(big + QStringLiteral("/file_%1.dat").arg(i, 5, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) {
                Error = QStringLiteral("cannot create the served files");
                return;
            }
            f.write("x");
        }
    }
};

TTree &Tree()
{
    static TTree t;
    return t;
}

struct TServerFixture
{
    QString Error;
    int Port = 0;
    QString User;
    QString Password;
    QString ListPath = QStringLiteral("/big"); // the folder as the session names it

    // Stops the server while the application object still exists.
    virtual void Stop() = 0;
    virtual ~TServerFixture() = default;
};

struct TPyftpdlib : TServerFixture
{
    QTemporaryDir Work;
    qint64 Pid = 0;

    TPyftpdlib()
    {
        User = QStringLiteral("probe");
        Password = QStringLiteral("secret");
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/support/ftpserver.py");
        const QString ready = Work.path() + QStringLiteral("/ready");
        if (!QProcess::startDetached(
                QStringLiteral("/usr/bin/python3"),
                {script, Tree().Root.path(), QStringLiteral("0"), QStringLiteral("--ready"), ready}, QString(), &Pid)) {
            Error = QStringLiteral("cannot start pyftpdlib");
            return;
        }
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(ready) && t.elapsed() < 15000)
            QThread::msleep(20);
        QFile f(ready);
        if (!f.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("pyftpdlib did not come up");
            return;
        }
        Port = f.readAll().split(' ').value(1).toInt();
        if (Port <= 0)
            Error = QStringLiteral("pyftpdlib named no port");
    }

    void Stop() override
    {
        if (Pid > 0)
            ::kill(pid_t(Pid), SIGTERM);
        Pid = 0;
    }
};

struct TVsftpd : TServerFixture
{
    TestSupport::TVsftpdTestServer Server;

    TVsftpd()
    {
        User = TestSupport::TVsftpdTestServer::User();
        Password = TestSupport::TVsftpdTestServer::Password();
        const QString why = TestSupport::TVsftpdTestServer::Unavailable();
        if (!why.isEmpty()) {
            Error = QStringLiteral("vsftpd skipped: ") + why;
            return;
        }
        TestSupport::TVsftpdTestServer::TOptions o;
        o.Root = Tree().Root.path();
        if (!Server.Start(o)) {
            Error = QStringLiteral("vsftpd: ") + Server.Error();
            return;
        }
        Port = Server.Port();
        // Not chrooted: the user starts in the served folder, whose paths
        // are the system's own.
        ListPath = Tree().Root.path() + QStringLiteral("/big");
    }

    void Stop() override { Server.Stop(); }
};

std::unique_ptr<TServerFixture> gServers[2];

void StopServers()
{
    for (auto &s : gServers)
        if (s)
            s->Stop();
}

// The running server, or nullptr after SkipWithError.
TServerFixture *Server(benchmark::State &state, TServer which)
{
    if (!Tree().Error.isEmpty()) {
        state.SkipWithError(Tree().Error.toUtf8().constData());
        return nullptr;
    }
    std::unique_ptr<TServerFixture> &s = gServers[int(which)];
    if (!s) {
        static bool hooked = false;
        if (!hooked) {
            qAddPostRoutine(StopServers);
            hooked = true;
        }
        if (which == TServer::Pyftpdlib)
            s = std::make_unique<TPyftpdlib>();
        else
            s = std::make_unique<TVsftpd>();
    }
    if (!s->Error.isEmpty()) {
        state.SkipWithError(s->Error.toUtf8().constData());
        return nullptr;
    }
    return s.get();
}

TFTPSettings Settings(const TServerFixture &s)
{
    TFTPSettings r;
    r.TargetHost = QStringLiteral("127.0.0.1");
    r.TargetPort = QString::number(s.Port);
    r.UserName = s.User;
    r.Password = s.Password;
    r.Timeout = 30000;
    r.PassiveMode = true;
    return r;
}

QString Url(const TServerFixture &s)
{
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/big/").arg(s.User, s.Password).arg(s.Port);
}

void SkipCount(benchmark::State &state, const char *what, qint64 count)
{
    const std::string why =
        std::string(what) + ": " + std::to_string(count) + " entries instead of " + std::to_string(kFiles);
    state.SkipWithError(why.c_str());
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

// curl listing the folder twice in one run: the second transfer reuses the
// logged-in connection, like the session's visit. Its own time (as curl
// reports it) in seconds, or -1 when curl failed or a listing was not
// kFiles lines.
double CurlSecondListing(const QStringList &args, int &count)
{
    QProcess p;
    p.start(QStringLiteral("curl"), args + QStringList{QStringLiteral("-w"), QStringLiteral("\n#T%{time_total}\n")});
    count = -1;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    QList<double> times;
    int lines = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("#T")) {
            times.append(line.mid(2).toDouble());
            if (lines != kFiles) {
                count = lines;
                return -1;
            }
            lines = 0;
        } else if (!line.isEmpty()) {
            ++lines;
        }
    }
    count = kFiles;
    return times.size() == 2 ? times[1] : -1;
}

void BM_FTPListPath_FirstVisit(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    QStringList log;
    T7zRef<TFTPInArchive> session(new TFTPInArchive());
    TFTPSettings rec = Settings(*s);
    try {
        if (!session->OpenFTP(rec, log)) {
            state.SkipWithError("login declined");
            return;
        }
        for (auto _ : state) {
            session->FTPClearCache();
            QString folder;
            if (!session->FTPListPath(s->ListPath, folder)) {
                state.SkipWithError("the listing failed");
                return;
            }
            if (session->GetNumberOfItems() != kFiles) {
                SkipCount(state, "FTPListPath", session->GetNumberOfItems());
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
// rest is the server producing the listing and the wire), with the masks
// the session reads them with.
void BM_ParseListing(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    QStringList log;
    T7zRef<TFTPInArchive> session(new TFTPInArchive());
    TFTPSettings rec = Settings(*s);
    TFTPList list;
    try {
        QString folder;
        if (!session->OpenFTP(rec, log) || !session->FTPListPath(s->ListPath, folder)) {
            state.SkipWithError("the listing failed");
            return;
        }
        list = session->Client()->FtpList;
    } catch (const Exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    const QList<QByteArray> lines = list.Lines;
    for (auto _ : state) {
        list.Clear();
        list.Lines = lines;
        if (!list.ParseLines() || list.Count() != kFiles) {
            SkipCount(state, "ParseLines", list.Count());
            return;
        }
    }
    // Seconds a line.
    state.counters["per_line"] =
        benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FTPLoginAndList(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    for (auto _ : state) {
        QStringList log;
        T7zRef<TFTPInArchive> session(new TFTPInArchive());
        TFTPSettings rec = Settings(*s);
        try {
            QString folder;
            if (!session->OpenFTP(rec, log) || !session->FTPListPath(s->ListPath, folder)) {
                state.SkipWithError("the listing failed");
                return;
            }
            if (session->GetNumberOfItems() != kFiles) {
                SkipCount(state, "FTPListPath", session->GetNumberOfItems());
                return;
            }
            session->Close();
        } catch (const Exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_CurlListOnly(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    for (auto _ : state) {
        const int n = RunCurl({QStringLiteral("-s"), QStringLiteral("--list-only"), Url(*s)});
        if (n != kFiles) {
            SkipCount(state, "curl --list-only", n);
            return;
        }
    }
}

void BM_CurlList(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    for (auto _ : state) {
        const int n = RunCurl({QStringLiteral("-s"), Url(*s)});
        if (n != kFiles) {
            SkipCount(state, "curl LIST", n);
            return;
        }
    }
}

void BM_CurlListOnly_Reused(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    for (auto _ : state) {
        int n = 0;
        const double t = CurlSecondListing({QStringLiteral("-s"), QStringLiteral("--list-only"), Url(*s), Url(*s)}, n);
        if (t < 0) {
            SkipCount(state, "curl --list-only", n);
            return;
        }
        state.SetIterationTime(t);
    }
}

void BM_CurlList_Reused(benchmark::State &state, TServer which)
{
    TServerFixture *s = Server(state, which);
    if (!s)
        return;
    for (auto _ : state) {
        int n = 0;
        const double t = CurlSecondListing({QStringLiteral("-s"), Url(*s), Url(*s)}, n);
        if (t < 0) {
            SkipCount(state, "curl LIST", n);
            return;
        }
        state.SetIterationTime(t);
    }
}

} // namespace

#define TROVE_FTP_LIST_BENCHES(server, which)                                                                          \
    BENCHMARK_CAPTURE(BM_FTPListPath_FirstVisit, server, which)->Unit(benchmark::kMillisecond)->UseRealTime();         \
    BENCHMARK_CAPTURE(BM_CurlListOnly, server, which)->Unit(benchmark::kMillisecond)->UseRealTime();                   \
    BENCHMARK_CAPTURE(BM_CurlList, server, which)->Unit(benchmark::kMillisecond)->UseRealTime();                       \
    BENCHMARK_CAPTURE(BM_CurlListOnly_Reused, server, which)->Unit(benchmark::kMillisecond)->UseManualTime();          \
    BENCHMARK_CAPTURE(BM_CurlList_Reused, server, which)->Unit(benchmark::kMillisecond)->UseManualTime();              \
    BENCHMARK_CAPTURE(BM_ParseListing, server, which)->Unit(benchmark::kMillisecond)->UseRealTime();                   \
    BENCHMARK_CAPTURE(BM_FTPLoginAndList, server, which)->Unit(benchmark::kMillisecond)->UseRealTime()

TROVE_FTP_LIST_BENCHES(pyftpdlib, TServer::Pyftpdlib);
TROVE_FTP_LIST_BENCHES(vsftpd, TServer::Vsftpd);
