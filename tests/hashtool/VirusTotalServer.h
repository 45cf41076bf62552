// The loopback VirusTotal stand-in of the tests (vtserver.py): started on a
// port the system picks, answering /<status>/<name>/... with that status and
// a body file of its folder, and recording every request.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hashtooltest {

class TVirusTotalServer
{
public:
    TVirusTotalServer()
    {
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments({QStringLiteral(TROVE_TEST_DATA_DIR "/../hashtool/vtserver.py"), FDir.path()});
        FProcess.start();
        if (FProcess.waitForStarted(15000)) {
            while (!FProcess.canReadLine() && FProcess.waitForReadyRead(15000)) {
            }
            FPort = FProcess.readLine().trimmed().toInt();
        }
    }
    ~TVirusTotalServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TVirusTotalServer(const TVirusTotalServer &) = delete;
    TVirusTotalServer &operator=(const TVirusTotalServer &) = delete;

    int Port() const { return FPort; }
    // The address under which the server answers with status and the body
    // stored under name.
    QString Base(int status, const QString &name = QStringLiteral("none")) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(FPort).arg(status).arg(name);
    }
    void SetBody(const QString &name, const QByteArray &body) const
    {
        QFile f(FDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // "METHOD raw-path content-type" per request received.
    QStringList Requests() const
    {
        QFile f(FDir.filePath(QStringLiteral("requests.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray Body(int n) const
    {
        QFile f(FDir.filePath(QStringLiteral("body-%1.bin").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};

} // namespace hashtooltest
