// A real FTP server on 127.0.0.1 for a test: pyftpdlib (plain FTP or explicit
// FTPS) serving a folder, on a port the system picks, stopped by pid when the
// object goes. Every command it received is in its log ("PASS <hidden>" for
// passwords), so a test counts what went over the wire.
#pragma once

#include "FtpServerProcess.h"

#include <QString>
#include <QStringList>

namespace TestSupport {

// A self-signed certificate with its key in one PEM file: valid for host, or
// expired. False when it could not be made.
bool MakeTestCertificate(const QString &pemPath, const QString &host = QStringLiteral("127.0.0.1"),
                         bool expired = false);

class TFtpTestServer : public TFtpServerProcess
{
public:
    struct TOptions
    {
        QString Root;          // the folder served; the user's home
        QString CertPem;       // explicit FTPS with this certificate when set
        bool NoMlsd = false;   // the server offers no MLSD/MLST
        bool NoEpsv = false;   // the server does not know EPSV (PASV only)
        QString PasvAddress;   // when set, PASV replies name this address instead
        bool RawNames = false; // names that are not UTF-8 go over the wire as their bytes
        QString User = QStringLiteral("probe");
        QString Password = QStringLiteral("secret");
    };

    TFtpTestServer() : TFtpServerProcess("tlftpsrv") {}

    // Starts the server and waits until it listens (at most 15 s). False,
    // with the reason in Error(), when it did not come up.
    bool Start(const TOptions &options);
    // "ftp://user:password@127.0.0.1:port" (or "ftps://..." with a certificate).
    QString Url(bool withPassword = true) const;

private:
    TOptions FOptions;
};

} // namespace TestSupport
