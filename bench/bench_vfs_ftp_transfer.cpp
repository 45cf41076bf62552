// A 500 MB download and a 500 MB upload through an FTP session, as a worker
// runs them (files written the way the worker writes them), against
// pyftpdlib on loopback, alternated round by round with curl moving the same
// file to the same server (each round the other side goes first). Both sides
// are timed from the connection to its end: our session connects, logs in,
// lists the folder, moves the file and closes, as curl does. Every copy is
// held against the source's SHA-256. ratio: our time over curl's, the median
// of the rounds.
#include "vfs/ftp/uFTPArchive.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSize = 500LL * 1024 * 1024;
const QString kUser = QStringLiteral("probe");
const QString kPassword = QStringLiteral("secret");

QByteArray Sha256(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return h.result();
}

struct TServerFixture
{
    QTemporaryDir Dir;
    QString Served, Local, Source;
    QByteArray SourceHash;
    QProcess Server;
    int Port = 0;
    QString Error;

    TServerFixture()
    {
        Served = Dir.path() + QStringLiteral("/served");
        Local = Dir.path() + QStringLiteral("/local");
        QDir().mkpath(Served + QStringLiteral("/up"));
        QDir().mkpath(Local);
        Source = Served + QStringLiteral("/big.bin");
        QFile f(Source);
        if (!f.open(QIODevice::WriteOnly)) {
            Error = QStringLiteral("cannot write the source file");
            return;
        }
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        uint32_t x = 7;
        for (qint64 done = 0; done < kSize; done += block.size()) {
            for (qsizetype i = 0; i < block.size(); i += 4) {
                x = x * 1664525u + 1013904223u;
                memcpy(block.data() + i, &x, 4);
            }
            if (f.write(block) != block.size()) {
                Error = QStringLiteral("cannot write the source file");
                return;
            }
        }
        f.close();
        SourceHash = Sha256(Source);

        // A port the system picks (free a moment ago), then the server on it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        Port = probe.serverPort();
        probe.close();
        Server.setStandardOutputFile(QProcess::nullDevice());
        Server.setStandardErrorFile(QProcess::nullDevice());
        Server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(Port), QStringLiteral("-d"),
                      Served, QStringLiteral("-u"), kUser, QStringLiteral("-P"), kPassword, QStringLiteral("-w")});
        for (int i = 0; i < 150; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(Port));
            if (s.waitForConnected(100))
                return;
            QThread::msleep(100);
        }
        Error = QStringLiteral("pyftpdlib did not come up");
    }
    ~TServerFixture()
    {
        Server.terminate();
        Server.waitForFinished(5000);
    }
    QString Url(const QString &path) const { return QStringLiteral("ftp://127.0.0.1:%1%2").arg(Port).arg(path); }
};

TServerFixture &Fixture()
{
    static TServerFixture f;
    return f;
}

HRESULT Progress(void *, bool, int64_t)
{
    return S_OK;
}
unsigned Confirm(void *, const QList<TBtnType> &, TDlgType, const QString &, const QString &)
{
    return 0;
}
std::unique_ptr<TFTPDownloadTarget> DestStream(void *Sender, const QString &Name)
{
    // Named once whole, as the worker's downloads are.
    auto target = std::make_unique<TFTPDownloadFile>();
    target->Replace = true;
    if (target->Writer.Begin(*static_cast<QString *>(Sender) + u'/' + Name, 0644) != 0)
        return nullptr;
    return target;
}
HRESULT SrcStream(void *, const QString &FileName, THandleStream **Stream)
{
    *Stream = THandleStream::OpenRead(FileName);
    return *Stream ? S_OK : S_FALSE;
}

struct TSession
{
    TFTPOutArchive *Session = CreateFTPOutArchive();
    QStringList Log;
    ~TSession()
    {
        Session->Close();
        Session->Release();
    }
    bool Open(const QString &folder)
    {
        TFTPSettings s;
        s.TargetHost = QStringLiteral("127.0.0.1");
        s.TargetPort = QString::number(Fixture().Port);
        s.UserName = kUser;
        s.Password = kPassword;
        s.Timeout = 30000;
        s.PassiveMode = true;
        Session->SetProgressCallback(nullptr, Progress);
        Session->SetFTPConfirmActionCallback(this, Confirm);
        QString entered;
        return Session->OpenFTP(s, Log) && Session->FTPListPath(folder, entered);
    }
};

double Rate(double seconds)
{
    return seconds > 0 ? kSize / seconds / (1024.0 * 1024.0) : 0;
}

int RunCurl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("curl"),
            QStringList{QStringLiteral("-s"), QStringLiteral("--user"), kUser + u':' + kPassword} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs ours and curl once per round, each round the other first. Each side
// answers its seconds, negative when it failed, and leaves why in the text.
void RunRounds(benchmark::State &state, const std::function<double(QString &)> &ours,
               const std::function<double(QString &)> &curl)
{
    std::vector<double> oursS, curlS, ratios;
    int round = 0;
    for (auto _ : state) {
        double a = -1, b = -1;
        QString why;
        const bool oursFirst = round++ % 2 == 0;
        if (oursFirst)
            a = ours(why);
        if (a >= 0 || !oursFirst)
            b = curl(why);
        if (b >= 0 && !oursFirst)
            a = ours(why);
        if (a < 0 || b < 0) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        oursS.push_back(a);
        curlS.push_back(b);
        ratios.push_back(a / b);
        state.SetIterationTime(a);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["ours_MB_s"] = Rate(Median(oursS));
    state.counters["curl_MB_s"] = Rate(Median(curlS));
    state.counters["ratio"] = Median(ratios);
}

void BM_Download_VsCurl(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    const QString target = f.Local + QStringLiteral("/big.bin");
    const QString curlTarget = f.Local + QStringLiteral("/curl.bin");
    RunRounds(
        state,
        [&](QString &why) {
            QFile::remove(target);
            QElapsedTimer t;
            t.start();
            {
                TSession session;
                if (!session.Open(QStringLiteral("/"))) {
                    why = QStringLiteral("the session could not log in");
                    return -1.0;
                }
                uint32_t index = UINT32_MAX;
                for (uint32_t i = 0; i < session.Session->GetNumberOfItems(); ++i)
                    if (session.Session->Client()->FtpList.Item(i).FileName == "big.bin")
                        index = i;
                if (index == UINT32_MAX) {
                    why = QStringLiteral("big.bin is not listed");
                    return -1.0;
                }
                session.Session->SetDownloadTargetCallBack(&f.Local, DestStream);
                session.Session->ExtractItems(&index, 1, false, nullptr, nullptr);
            }
            const double s = t.nsecsElapsed() / 1e9;
            if (QFileInfo(target).size() != kSize || Sha256(target) != f.SourceHash) {
                why = QStringLiteral("the downloaded file differs from the source");
                return -1.0;
            }
            QFile::remove(target);
            return s;
        },
        [&](QString &why) {
            QFile::remove(curlTarget);
            QElapsedTimer t;
            t.start();
            const int rc = RunCurl({f.Url(QStringLiteral("/big.bin")), QStringLiteral("-o"), curlTarget});
            const double s = t.nsecsElapsed() / 1e9;
            if (rc != 0 || Sha256(curlTarget) != f.SourceHash) {
                why = rc != 0 ? QStringLiteral("curl download failed")
                              : QStringLiteral("curl's copy differs from the source");
                return -1.0;
            }
            QFile::remove(curlTarget);
            return s;
        });
}
BENCHMARK(BM_Download_VsCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Upload_VsCurl(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    const QString stored = f.Served + QStringLiteral("/up/session.bin");
    const QString curlStored = f.Served + QStringLiteral("/up/curl.bin");
    RunRounds(
        state,
        [&](QString &why) {
            QFile::remove(stored);
            QElapsedTimer t;
            t.start();
            {
                TSession session;
                if (!session.Open(QStringLiteral("/up"))) {
                    why = QStringLiteral("the session could not log in");
                    return -1.0;
                }
                T7zBatchList batch;
                session.Session->AddFileToCustomBatchList(f.Source, QStringLiteral("session.bin"), batch);
                session.Session->SetGetSrcClassicStreamCallBack(nullptr, SrcStream);
                try {
                    session.Session->AddItems(nullptr, uint32_t(batch.size()), batch);
                } catch (const std::exception &e) {
                    qDeleteAll(batch);
                    why = QString::fromLocal8Bit(e.what());
                    return -1.0;
                }
                qDeleteAll(batch);
            }
            const double s = t.nsecsElapsed() / 1e9;
            if (QFileInfo(stored).size() != kSize || Sha256(stored) != f.SourceHash) {
                why = QStringLiteral("the stored file differs from the source");
                return -1.0;
            }
            QFile::remove(stored);
            return s;
        },
        [&](QString &why) {
            QFile::remove(curlStored);
            QElapsedTimer t;
            t.start();
            const int rc = RunCurl({QStringLiteral("-T"), f.Source, f.Url(QStringLiteral("/up/curl.bin"))});
            const double s = t.nsecsElapsed() / 1e9;
            if (rc != 0 || Sha256(curlStored) != f.SourceHash) {
                why = rc != 0 ? QStringLiteral("curl upload failed")
                              : QStringLiteral("the file curl stored differs from the source");
                return -1.0;
            }
            QFile::remove(curlStored);
            return s;
        });
}
BENCHMARK(BM_Upload_VsCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
