// A 500 MB download and a 500 MB upload through an FTP session, as a worker
// runs them (streams opened the way the archive handler opens them), against
// pyftpdlib on loopback, beside curl moving the same file to the same server
// in the same run. Every copy is held against the source's SHA-256; only the
// transfer is timed. The session's rows carry "vs_curl": its throughput over
// curl's.
#include "vfs/ftp/uFTPArchive.h"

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

double gCurlDownload = 0, gCurlUpload = 0; // MB/s of the peer, for the ratios

HRESULT Progress(void *, bool, int64_t)
{
    return S_OK;
}
unsigned Confirm(void *, const QList<TBtnType> &, TDlgType, const QString &, const QString &)
{
    return 0;
}
THandleStream *DestStream(void *Sender, const QString &Name, bool)
{
    return THandleStream::Create(*static_cast<QString *>(Sender) + u'/' + Name);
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

void BM_DownloadWithCurl(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    const QString target = f.Local + QStringLiteral("/curl.bin");
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(target);
        QElapsedTimer t;
        t.start();
        const int rc = RunCurl({f.Url(QStringLiteral("/big.bin")), QStringLiteral("-o"), target});
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        if (rc != 0)
            return state.SkipWithError("curl download failed");
        if (Sha256(target) != f.SourceHash)
            return state.SkipWithError("curl's copy differs from the source");
    }
    QFile::remove(target);
    gCurlDownload = Rate(seconds / double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_DownloadWithCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DownloadThroughSession(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    TSession session;
    if (!session.Open(QStringLiteral("/")))
        return state.SkipWithError("the session could not log in");
    uint32_t index = UINT32_MAX;
    for (uint32_t i = 0; i < session.Session->GetNumberOfItems(); ++i)
        if (session.Session->Client()->FtpList.Item(i).FileName == "big.bin")
            index = i;
    if (index == UINT32_MAX)
        return state.SkipWithError("big.bin is not listed");
    const QString target = f.Local + QStringLiteral("/big.bin");
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(target);
        session.Session->SetGetDestStreamCallBack(&f.Local, DestStream);
        QElapsedTimer t;
        t.start();
        session.Session->ExtractItems(&index, 1, false, nullptr, nullptr);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        if (QFileInfo(target).size() != kSize || Sha256(target) != f.SourceHash)
            return state.SkipWithError("the downloaded file differs from the source");
    }
    QFile::remove(target);
    state.SetBytesProcessed(state.iterations() * kSize);
    if (gCurlDownload > 0)
        state.counters["vs_curl"] = Rate(seconds / double(state.iterations())) / gCurlDownload;
}
BENCHMARK(BM_DownloadThroughSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_UploadWithCurl(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    const QString stored = f.Served + QStringLiteral("/up/curl.bin");
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(stored);
        QElapsedTimer t;
        t.start();
        const int rc = RunCurl({QStringLiteral("-T"), f.Source, f.Url(QStringLiteral("/up/curl.bin"))});
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        if (rc != 0)
            return state.SkipWithError("curl upload failed");
        if (Sha256(stored) != f.SourceHash)
            return state.SkipWithError("the file curl stored differs from the source");
    }
    QFile::remove(stored);
    gCurlUpload = Rate(seconds / double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_UploadWithCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_UploadThroughSession(benchmark::State &state)
{
    TServerFixture &f = Fixture();
    if (!f.Error.isEmpty())
        return state.SkipWithError(f.Error.toStdString().c_str());
    TSession session;
    if (!session.Open(QStringLiteral("/up")))
        return state.SkipWithError("the session could not log in");
    const QString stored = f.Served + QStringLiteral("/up/session.bin");
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(stored);
        T7zBatchList batch;
        session.Session->AddFileToCustomBatchList(f.Source, QStringLiteral("session.bin"), batch);
        session.Session->SetGetSrcClassicStreamCallBack(nullptr, SrcStream);
        QElapsedTimer t;
        t.start();
        try {
            session.Session->AddItems(nullptr, uint32_t(batch.size()), batch);
        } catch (const std::exception &e) {
            qDeleteAll(batch);
            return state.SkipWithError(e.what());
        }
        const double s = t.nsecsElapsed() / 1e9;
        qDeleteAll(batch);
        state.SetIterationTime(s);
        seconds += s;
        if (QFileInfo(stored).size() != kSize || Sha256(stored) != f.SourceHash)
            return state.SkipWithError("the stored file differs from the source");
    }
    QFile::remove(stored);
    state.SetBytesProcessed(state.iterations() * kSize);
    if (gCurlUpload > 0)
        state.counters["vs_curl"] = Rate(seconds / double(state.iterations())) / gCurlUpload;
}
BENCHMARK(BM_UploadThroughSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
