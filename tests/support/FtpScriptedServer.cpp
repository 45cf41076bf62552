#include "FtpScriptedServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace TestSupport {

namespace {

// A server that ended stays a zombie until init reaps it, which can take a
// while; it serves nothing any more, so it counts as gone.
bool Alive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) != "Z";
}

} // namespace

TFtpScriptedServer::~TFtpScriptedServer()
{
    Stop();
    if (!FDir.isEmpty())
        QDir(FDir).removeRecursively();
}

bool TFtpScriptedServer::Start(const QByteArray &scenarioJson)
{
    Stop();
    FError.clear();
    if (FDir.isEmpty()) {
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tlftpscr-XXXXXX"));
        tmp.setAutoRemove(false);
        FDir = tmp.path();
    }
    const QString scenario = FDir + QStringLiteral("/scenario.json");
    QFile sf(scenario);
    if (!sf.open(QIODevice::WriteOnly | QIODevice::Truncate) || sf.write(scenarioJson) != scenarioJson.size()) {
        FError = QStringLiteral("cannot write the scenario");
        return false;
    }
    sf.close();
    const QString ready = FDir + QStringLiteral("/ready");
    QFile::remove(ready);
    FLogFile = FDir + QStringLiteral("/commands.log");
    QFile::remove(FLogFile);

    // Debian's interpreter, as for the other test servers.
    const QString python = QStringLiteral("/usr/bin/python3");
    const QStringList args{QStringLiteral(TROVE_SOURCE_DIR "/tests/support/ftpscripted.py"),
                           scenario,
                           QStringLiteral("0"),
                           QStringLiteral("--log"),
                           FLogFile,
                           QStringLiteral("--ready"),
                           ready};
    qint64 pid = 0;
    if (!QProcess::startDetached(python, args, QString(), &pid) || pid <= 0) {
        FError = QStringLiteral("cannot start ") + python;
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
        // A scenario it cannot read ends the wait early.
        if (!Alive(pid)) {
            FError = QStringLiteral("the scripted FTP server exited at start");
            return false;
        }
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGKILL);
    FError = QStringLiteral("the scripted FTP server did not come up within 15 s");
    return false;
}

void TFtpScriptedServer::Stop()
{
    if (FPid > 0) {
        ::kill(pid_t(FPid), SIGTERM);
        // A grandchild through startDetached: init reaps it, so wait for the
        // pid to end rather than with waitpid.
        QElapsedTimer t;
        t.start();
        while (Alive(FPid) && t.elapsed() < 5000)
            QThread::msleep(10);
        if (Alive(FPid))
            ::kill(pid_t(FPid), SIGKILL);
    }
    FPid = 0;
    FPort = 0;
}

QString TFtpScriptedServer::Url() const
{
    return QStringLiteral("ftp://127.0.0.1:") + QString::number(FPort);
}

QStringList TFtpScriptedServer::ReceivedCommands() const
{
    QFile f(FLogFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

int TFtpScriptedServer::CountCommand(const QString &verb) const
{
    int n = 0;
    for (const QString &line : ReceivedCommands())
        if (line == verb || line.startsWith(verb + u' '))
            ++n;
    return n;
}

void TFtpScriptedServer::ClearLog() const
{
    QFile::remove(FLogFile);
}

} // namespace TestSupport
