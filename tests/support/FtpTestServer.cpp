#include "FtpTestServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>

namespace TestSupport {

namespace {

// Debian's interpreter: pyftpdlib is a Debian package other Pythons on PATH
// cannot see.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString SupportScript(const char *name)
{
    return QStringLiteral(TROVE_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

} // namespace

bool MakeTestCertificate(const QString &pemPath, const QString &host, bool expired)
{
    QStringList args{SupportScript("makecert.py"), pemPath, QStringLiteral("--host"), host};
    if (expired)
        args << QStringLiteral("--expired");
    QProcess p;
    p.start(kPython, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TFtpTestServer::~TFtpTestServer()
{
    Stop();
    if (!FDir.isEmpty())
        QDir(FDir).removeRecursively();
}

bool TFtpTestServer::Start(const TOptions &options)
{
    Stop();
    FOptions = options;
    FError.clear();
    if (FDir.isEmpty()) {
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tlftpsrv-XXXXXX"));
        tmp.setAutoRemove(false);
        FDir = tmp.path();
    }
    const QString ready = FDir + QStringLiteral("/ready");
    QFile::remove(ready);
    FLogFile = FDir + QStringLiteral("/commands.log");
    QFile::remove(FLogFile);

    QStringList args{SupportScript("ftpserver.py"),
                     options.Root,
                     QStringLiteral("0"),
                     QStringLiteral("--user"),
                     options.User,
                     QStringLiteral("--password"),
                     options.Password,
                     QStringLiteral("--log"),
                     FLogFile,
                     QStringLiteral("--ready"),
                     ready};
    if (!options.CertPem.isEmpty())
        args << QStringLiteral("--tls") << options.CertPem;
    if (options.NoMlsd)
        args << QStringLiteral("--no-mlsd");
    if (options.NoEpsv)
        args << QStringLiteral("--no-epsv");
    if (!options.PasvAddress.isEmpty())
        args << QStringLiteral("--masquerade") << options.PasvAddress;
    if (options.RawNames)
        args << QStringLiteral("--raw-names");

    qint64 pid = 0;
    if (!QProcess::startDetached(kPython, args, QString(), &pid) || pid <= 0) {
        FError = QStringLiteral("cannot start ") + kPython;
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        QFile f(ready);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
            if (parts.size() == 2) {
                FPid = parts[0].toLongLong();
                FPort = parts[1].toInt();
                return FPort > 0;
            }
        }
        // A server that died at once (a missing module) ends the wait early.
        if (::kill(pid_t(pid), 0) != 0) {
            FError = QStringLiteral("the FTP server exited at start");
            return false;
        }
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGKILL);
    FError = QStringLiteral("the FTP server did not come up within 15 s");
    return false;
}

void TFtpTestServer::Stop()
{
    if (FPid > 0) {
        ::kill(pid_t(FPid), SIGTERM);
        // startDetached makes the server a grandchild: init reaps it, so wait
        // until the pid is gone rather than with waitpid.
        QElapsedTimer t;
        t.start();
        while (::kill(pid_t(FPid), 0) == 0 && t.elapsed() < 5000)
            QThread::msleep(10);
        if (::kill(pid_t(FPid), 0) == 0)
            ::kill(pid_t(FPid), SIGKILL);
    }
    FPid = 0;
    FPort = 0;
}

QString TFtpTestServer::Url(bool withPassword) const
{
    QString s = FOptions.CertPem.isEmpty() ? QStringLiteral("ftp://") : QStringLiteral("ftps://");
    s += FOptions.User;
    if (withPassword)
        s += u':' + FOptions.Password;
    return s + QStringLiteral("@127.0.0.1:") + QString::number(FPort);
}

QStringList TFtpTestServer::ReceivedCommands() const
{
    QFile f(FLogFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

int TFtpTestServer::CountCommand(const QString &verb) const
{
    int n = 0;
    for (const QString &line : ReceivedCommands())
        if (line == verb || line.startsWith(verb + u' '))
            ++n;
    return n;
}

void TFtpTestServer::ClearLog() const
{
    QFile::remove(FLogFile);
}

} // namespace TestSupport
