// The FTP client's TLS: certificate checks and the hook that may accept an
// untrusted certificate, and transfers against vsftpd, which demands that
// data connections resume the control connection's TLS session.
#include "FtpClientFixture.h"
#include "VsftpdTestServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSslError>

namespace {

using namespace ftpclienttest;
using TestSupport::TVsftpdTestServer;

struct TCertCase
{
    const char *Name;
    const char *CertHost;
    bool Expired;
    QSslError::SslError Expected; // among the errors the hook is shown
};

class FtpClientCertTest : public FtpClientTest, public ::testing::WithParamInterface<TCertCase>
{
};

// A certificate that fails verification is refused unless the hook accepts
// it, and the refusal says why.
TEST_P(FtpClientCertTest, UntrustedCertificateNeedsTheHook)
{
    const TCertCase &k = GetParam();
    CertPem = Work.filePath(QStringLiteral("cert.pem"));
    ASSERT_TRUE(TestSupport::MakeTestCertificate(CertPem, QString::fromLatin1(k.CertHost), k.Expired));
    TFtpTestServer::TOptions o;
    o.Root = Root.path();
    o.CertPem = CertPem;
    ASSERT_TRUE(Server.Start(o)) << Server.Error().toStdString();

    // No hook: refused.
    {
        TFTPSend c;
        Setup(c, true);
        c.OnCertificateErrors = nullptr;
        EXPECT_FALSE(c.Login());
        EXPECT_FALSE(c.IsConnected());
        EXPECT_TRUE(c.ResultString().startsWith("TLS: certificate is not trusted: ")) << c.ResultString().toStdString();
    }
    // The hook says no: refused, and it saw the certificate and its errors.
    QList<QSslError> seen;
    QString seenHost;
    QSslCertificate seenCert;
    {
        TFTPSend c;
        Setup(c, true);
        c.OnCertificateErrors = [&](const QString &host, const QList<QSslError> &errors, const QSslCertificate &cert) {
            seenHost = host;
            seen = errors;
            seenCert = cert;
            return false;
        };
        EXPECT_FALSE(c.Login());
        EXPECT_TRUE(c.ResultString().startsWith("TLS: certificate is not trusted: ")) << c.ResultString().toStdString();
    }
    EXPECT_EQ(seenHost, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(seenCert.isNull());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QSslError &e) { return e.error() == k.Expected; }));
    // Nothing past the handshake reached the server.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("USER")), 0);

    // The hook says yes: asked once for the login and all data connections,
    // and again neither when the same client logs in anew.
    TFTPSend c;
    Setup(c, true);
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    ASSERT_TRUE(c.List({}, false));
    ASSERT_TRUE(c.Logout());
    ASSERT_TRUE(c.Login());
    ASSERT_TRUE(c.List({}, false));
    EXPECT_EQ(CertAsked, 1);
}

const TCertCase kCertCases[] = {
    {"SelfSigned", "127.0.0.1", false, QSslError::SelfSignedCertificate},
    {"Expired", "127.0.0.1", true, QSslError::CertificateExpired},
    {"WrongHost", "otherhost.invalid", false, QSslError::HostNameMismatch},
};

INSTANTIATE_TEST_SUITE_P(Certificates, FtpClientCertTest, ::testing::ValuesIn(kCertCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// An accepted certificate is that certificate only: a server that shows
// another one is asked about again.
TEST_F(FtpClientTest, AcceptingOneCertificateDoesNotAcceptAnother)
{
    StartServer(true);
    TFTPSend c;
    Setup(c, true);
    ASSERT_TRUE(c.Login());
    ASSERT_TRUE(c.Logout());
    ASSERT_EQ(CertAsked, 1);

    const QString otherPem = Work.filePath(QStringLiteral("other.pem"));
    ASSERT_TRUE(TestSupport::MakeTestCertificate(otherPem));
    TFtpTestServer other;
    TFtpTestServer::TOptions o;
    o.Root = Root.path();
    o.CertPem = otherPem;
    ASSERT_TRUE(other.Start(o)) << other.Error().toStdString();
    c.TargetPort = QString::number(other.Port());
    ASSERT_TRUE(c.Login());
    EXPECT_EQ(CertAsked, 2);
}

class VsftpdTest : public ::testing::Test
{
protected:
    QTemporaryDir Root;
    QTemporaryDir Work;
    TVsftpdTestServer Server;
    int CertAsked = 0;

    void SetUp() override
    {
        const QString why = TVsftpdTestServer::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    void Start(bool tls, bool implicitTls = false)
    {
        TVsftpdTestServer::TOptions o;
        o.Root = Root.path();
        o.RequireSslReuse = true;
        o.ImplicitTls = implicitTls;
        if (tls) {
            o.CertPem = Work.filePath(QStringLiteral("cert.pem"));
            ASSERT_TRUE(TestSupport::MakeTestCertificate(o.CertPem));
        }
        ASSERT_TRUE(Server.Start(o)) << Server.Error().toStdString();
    }

    void Setup(TFTPSend &c, bool tls)
    {
        c.TargetHost = QStringLiteral("127.0.0.1");
        c.TargetPort = QString::number(Server.Port());
        c.UserName = TVsftpdTestServer::User();
        c.Password = TVsftpdTestServer::Password();
        c.Timeout = 10000;
        c.AutoTLS = tls;
        c.OnCertificateErrors = [this](const QString &, const QList<QSslError> &, const QSslCertificate &) {
            ++CertAsked;
            return true;
        };
    }
};

class VsftpdBothTest : public VsftpdTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(VsftpdBothTest, TenMegabytesGoBothWaysUnchanged)
{
    const bool tls = GetParam();
    Start(tls);
    const QByteArray payload = RandomBytes(10 * 1024 * 1024 + 5, 11);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("down.bin")), payload));
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("other.txt")), "x"));
    TFTPSend c;
    Setup(c, tls);
    if (qEnvironmentVariableIsSet("FTP_TRACE"))
        c.OnStatus = [](bool r, const QByteArray &v) { fprintf(stderr, "%s %s\n", r ? "<" : ">", v.constData()); };
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    ASSERT_EQ(c.FTPCommand("TYPE I"), 200);

    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    EXPECT_EQ(c.FtpList.Lines.size(), 2);

    const QString local = Work.filePath(QStringLiteral("down.bin"));
    {
        QFile out(local);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(c.DataSocket()) << c.ResultString().toStdString();
        ASSERT_EQ(c.FTPCommand("RETR down.bin") / 100, 1) << c.ResultString().toStdString();
        ASSERT_TRUE(c.DataRead(&out)) << c.ResultString().toStdString();
    }
    EXPECT_EQ(FileSha256(local), Sha256(payload));
    {
        QFile in(local);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.DataSocket());
        ASSERT_EQ(c.FTPCommand("STOR up.bin") / 100, 1) << c.ResultString().toStdString();
        ASSERT_TRUE(c.DataWrite(&in)) << c.ResultString().toStdString();
    }
    EXPECT_EQ(FileSha256(Root.filePath(QStringLiteral("up.bin"))), Sha256(payload));
    EXPECT_EQ(c.FileSize("up.bin"), payload.size());
    EXPECT_TRUE(c.Logout());
    EXPECT_EQ(CertAsked, tls ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, VsftpdBothTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "TlsSessionReuse" : "Plain"; });

TEST_F(VsftpdTest, AbortedDownloadLeavesTheSessionUsable)
{
    Start(true);
    const QByteArray payload = RandomBytes(8 * 1024 * 1024, 5);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("big.bin")), payload));
    TFTPSend c;
    Setup(c, true);
    c.SendMaxChunk = 16 * 1024;
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    int blocks = 0;
    c.OnDataStatus = [&](THookSocketReason, int64_t) { return ++blocks == 2; };
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR big.bin") / 100, 1);
    EXPECT_FALSE(c.DataRead(&sink));
    EXPECT_EQ(Server.CountCommand(QStringLiteral("ABOR")), 1) << Server.Log().toStdString();
    c.OnDataStatus = nullptr;
    EXPECT_TRUE(c.NoOp());
    EXPECT_EQ(c.ResultCode(), 200);
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    EXPECT_EQ(c.FtpList.Lines.size(), 1);
}

TEST_F(VsftpdTest, ImplicitTlsFromTheFirstByte)
{
    Start(true, true);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("f.txt")), "implicit"));
    TFTPSend c;
    Setup(c, false);
    c.FullSSL = true;
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    EXPECT_EQ(c.FtpList.Lines.size(), 1);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR f.txt") / 100, 1);
    ASSERT_TRUE(c.DataRead(&out)) << c.ResultString().toStdString();
    EXPECT_EQ(out.data(), "implicit");
    EXPECT_EQ(Server.CountCommand(QStringLiteral("AUTH")), 0);
    EXPECT_EQ(CertAsked, 1);
    EXPECT_TRUE(c.Logout());
}

} // namespace
