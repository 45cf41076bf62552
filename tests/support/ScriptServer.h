// A loopback test server that a Python script of the tests runs: started
// with a private folder of its own on a port the system picks (the script
// prints it on its first line), killed with this object.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class TScriptServer
{
public:
    // script: the path below the tests folder ("support/slowhttp.py").
    explicit TScriptServer(const char *script)
    {
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments({QStringLiteral(TROVE_TEST_DATA_DIR "/../") + QLatin1String(script), FDir.path()});
        FProcess.start();
        if (FProcess.waitForStarted(15000)) {
            while (!FProcess.canReadLine() && FProcess.waitForReadyRead(15000)) {
            }
            FPort = FProcess.readLine().trimmed().toInt();
        }
    }
    ~TScriptServer() { Stop(); }
    TScriptServer(const TScriptServer &) = delete;
    TScriptServer &operator=(const TScriptServer &) = delete;

    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    int Port() const { return FPort; }
    // A file of the server's folder.
    QString FilePath(const QString &name) const { return FDir.filePath(name); }
    QByteArray ReadFile(const QString &name) const
    {
        QFile f(FilePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool WriteFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(FilePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // The lines of a file of the server's folder (its log of requests).
    QStringList Lines(const QString &name) const
    {
        return QString::fromUtf8(ReadFile(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};

} // namespace testsupport
