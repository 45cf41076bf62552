/*
 * Runs a Python FTP server script as a detached process and talks to it through files in a
 * temporary folder. Launch waits for the ready file and takes the pid and port from it, Stop ends
 * the process by that pid, and the command readers parse the log the script was told to write. The
 * folder is made on first use and kept across launches until the destructor, having stopped the
 * server, removes it.
 */
#include "FtpServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace TestSupport {

namespace {

// A server that ended stays a zombie until init reaps it (the server is a
// grandchild through startDetached), which can take a while; it serves
// nothing any more, so it counts as gone.
bool Alive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the pid can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The process name may itself hold spaces or ")", so the state is read after the last one: "12
    // (python3) Z 1" gives "Z".
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) != "Z";
}

} // namespace

QString SupportScript(const char *name)
{
    return QStringLiteral(TROVE_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

QString TestPython()
{
    return QStringLiteral("/usr/bin/python3");
}

TFtpServerProcess::~TFtpServerProcess()
{
    Stop();
    // An empty path would make QDir mean the current directory, so the check guards that from
    // removal.
    if (!FDir.isEmpty())
        QDir(FDir).removeRecursively();
}

QString TFtpServerProcess::WorkDir()
{
    if (FDir.isEmpty()) {
        QTemporaryDir tmp(QDir::tempPath() + u'/' + QLatin1String(FDirPrefix) + QStringLiteral("-XXXXXX"));
        tmp.setAutoRemove(false);
        FDir = tmp.path();
    }
    return FDir;
}

bool TFtpServerProcess::Launch(const char *script, const QStringList &args, const QString &what)
{
    Stop();
    FError.clear();
    const QString ready = WorkDir() + QStringLiteral("/ready");
    // A ready file left by an earlier launch would be read at once and give the old pid and port.
    QFile::remove(ready);
    FLogFile = WorkDir() + QStringLiteral("/commands.log");
    QFile::remove(FLogFile);

    const QStringList all = QStringList{SupportScript(script)} + args +
                            QStringList{QStringLiteral("--log"), FLogFile, QStringLiteral("--ready"), ready};
    qint64 pid = 0;
    if (!QProcess::startDetached(TestPython(), all, QString(), &pid) || pid <= 0) {
        FError = QStringLiteral("cannot start ") + TestPython();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        QFile f(ready);
        if (f.open(QIODevice::ReadOnly)) {
            // A file still empty or holding one part is read again on the next round.
            const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
            if (parts.size() == 2) {
                FPid = parts[0].toLongLong();
                FPort = parts[1].toInt();
                return FPort > 0;
            }
        }
        // A server that died at once (a missing module, a scenario it cannot
        // read) ends the wait early.
        if (!Alive(pid)) {
            FError = what + QStringLiteral(" exited at start");
            return false;
        }
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGKILL);
    FError = what + QStringLiteral(" did not come up within 15 s");
    return false;
}

void TFtpServerProcess::Stop()
{
    // With pid 0, kill would signal the test's own process group.
    if (FPid > 0) {
        ::kill(pid_t(FPid), SIGTERM);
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

QStringList TFtpServerProcess::ReceivedCommands() const
{
    QFile f(FLogFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

int TFtpServerProcess::CountCommand(const QString &verb) const
{
    int n = 0;
    // The added space keeps longer verbs out: "LIST" counts "LIST" and "LIST -a" but not "LISTX".
    for (const QString &line : ReceivedCommands())
        if (line == verb || line.startsWith(verb + u' '))
            ++n;
    return n;
}

void TFtpServerProcess::ClearLog() const
{
    QFile::remove(FLogFile);
}

} // namespace TestSupport
