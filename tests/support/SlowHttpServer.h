// The misbehaving loopback HTTP server of the web-request tests
// (slowhttp.py): silent, trickling, announcing or sending more than a
// client wants. Started on a port the system picks, stopped by its process.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class TSlowHttpServer
{
public:
    TSlowHttpServer()
    {
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments({QStringLiteral(TROVE_TEST_DATA_DIR "/../support/slowhttp.py"), FDir.path()});
        FProcess.start();
        if (FProcess.waitForStarted(15000)) {
            while (!FProcess.canReadLine() && FProcess.waitForReadyRead(15000)) {
            }
            FPort = FProcess.readLine().trimmed().toInt();
        }
    }
    ~TSlowHttpServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TSlowHttpServer(const TSlowHttpServer &) = delete;
    TSlowHttpServer &operator=(const TSlowHttpServer &) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>/<path>"; path names the behaviour ("hang",
    // "trickle/200", "huge", "endless", "body/100").
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(path); }
    // "METHOD path" per request that reached the server.
    QStringList Requests() const
    {
        QFile f(FDir.filePath(QStringLiteral("requests.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};

} // namespace testsupport
