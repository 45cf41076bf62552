// The update-information server of the update-check tests: a real HTTP
// server on the loopback address (updateserver.py), serving the files of a
// temporary folder, "/status/<code>" and "/hang" (never answers).
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace updatetest {

class TUpdateServer
{
public:
    TUpdateServer()
    {
        FProc.setProgram(QStringLiteral("/usr/bin/python3"));
        FProc.setArguments({QStringLiteral(TROVE_TEST_DATA_DIR "/../launcher/updateserver.py"), FRoot.path()});
        FProc.start();
        if (FProc.waitForStarted(15000) && FProc.waitForReadyRead(15000))
            FPort = FProc.readLine().trimmed().toInt();
    }
    ~TUpdateServer() { Stop(); }
    void Stop()
    {
        if (FProc.state() != QProcess::NotRunning) {
            FProc.kill();
            FProc.waitForFinished(5000);
        }
    }
    int Port() const { return FPort; }
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(path); }
    void Serve(const QString &name, const QByteArray &body)
    {
        QFile f(FRoot.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }

private:
    QTemporaryDir FRoot;
    QProcess FProc;
    int FPort = 0;
};

inline QByteArray InfoFile(const QString &product, const QString &version)
{
    QByteArray out = "<HTML><HEAD>\r\n";
    if (!product.isEmpty())
        out += "<META NAME=\"mxProduct\" CONTENT=\"" + product.toUtf8() + "\">\r\n";
    if (!version.isEmpty())
        out += "<META NAME=\"mxVersion\" CONTENT=\"" + version.toUtf8() + "\">\r\n";
    out += "<META NAME=\"mxDownload\" CONTENT=\"https://example.invalid/setup.exe\">\r\n</HEAD></HTML>\r\n";
    return out;
}

} // namespace updatetest
