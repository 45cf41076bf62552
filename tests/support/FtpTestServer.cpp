#include "FtpTestServer.h"

#include "TestSupport.h"

#include <QProcess>

namespace TestSupport {

bool MakeTestCertificate(const QString &pemPath, const QString &host, bool expired)
{
    QStringList args{SupportScript("makecert.py"), pemPath, QStringLiteral("--host"), host};
    if (expired)
        args << QStringLiteral("--expired");
    QProcess p;
    p.start(TestPython(), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TFtpTestServer::Start(const TOptions &options)
{
    FOptions = options;
    QStringList args{options.Root, QStringLiteral("0"),          QStringLiteral("--user"),
                     options.User, QStringLiteral("--password"), options.Password};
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
    return Launch("ftpserver.py", args, QStringLiteral("the FTP server"));
}

QString TFtpTestServer::Url(bool withPassword) const
{
    QString s = FOptions.CertPem.isEmpty() ? QStringLiteral("ftp://") : QStringLiteral("ftps://");
    s += FOptions.User;
    if (withPassword)
        s += u':' + FOptions.Password;
    return s + QStringLiteral("@127.0.0.1:") + QString::number(Port());
}

} // namespace TestSupport
