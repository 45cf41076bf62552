// Helpers shared by the FTP client's tests: random payloads, hashes and a
// fixture serving a temporary folder through pyftpdlib.
#pragma once

#include "FtpTestServer.h"
#include "platform/ftp/FtpClient.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslError>
#include <QTemporaryDir>

namespace ftpclienttest {

using TestSupport::TFtpTestServer;

inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

inline QByteArray Sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

inline QByteArray FileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

inline bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A served folder, the server and a client set up for it.
class FtpClientTest : public ::testing::Test
{
protected:
    QTemporaryDir Root;
    QTemporaryDir Work;
    TFtpTestServer Server;
    QString CertPem;
    int CertAsked = 0;

    void StartServer(bool tls, bool noMlsd = false)
    {
        ASSERT_TRUE(Root.isValid());
        TFtpTestServer::TOptions o;
        o.Root = Root.path();
        o.NoMlsd = noMlsd;
        if (tls) {
            CertPem = Work.filePath(QStringLiteral("cert.pem"));
            ASSERT_TRUE(TestSupport::MakeTestCertificate(CertPem));
            o.CertPem = CertPem;
        }
        ASSERT_TRUE(Server.Start(o)) << Server.Error().toStdString();
    }

    // A client for the server; TLS clients accept the test certificate
    // through the hook and count how often they were asked.
    void Setup(TFTPSend &c, bool tls)
    {
        c.TargetHost = QStringLiteral("127.0.0.1");
        c.TargetPort = QString::number(Server.Port());
        c.UserName = QStringLiteral("probe");
        c.Password = QStringLiteral("secret");
        c.Timeout = 10000;
        c.AutoTLS = tls;
        c.OnCertificateErrors = [this](const QString &, const QList<QSslError> &, const QSslCertificate &) {
            ++CertAsked;
            return true;
        };
    }
};

} // namespace ftpclienttest
