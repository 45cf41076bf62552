// vsftpd on 127.0.0.1 for a test: a second, independent FTP server (C,
// OpenSSL) beside pyftpdlib, with explicit TLS and optionally demanding that
// data connections resume the control connection's TLS session. It logs in a
// system user, made once with useradd, so it needs root; its config and log
// live in a temporary folder and the server is stopped by pid.
#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace TestSupport {

class TVsftpdTestServer
{
public:
    struct TOptions
    {
        QString Root;    // the folder served (made writable for the user)
        QString CertPem; // certificate and key in one PEM file: TLS offered when set
        bool RequireSslReuse = true;
        bool ImplicitTls = false; // TLS from the first byte instead of AUTH TLS
    };

    // The system user the server logs in, and its password.
    static QString User();
    static QString Password();

    TVsftpdTestServer();
    ~TVsftpdTestServer();
    TVsftpdTestServer(const TVsftpdTestServer &) = delete;
    TVsftpdTestServer &operator=(const TVsftpdTestServer &) = delete;

    // Empty when vsftpd can run here; otherwise why not (for GTEST_SKIP):
    // vsftpd is not installed, or the process is not root.
    static QString Unavailable();

    // Starts the server and waits until it accepts connections (at most
    // 10 s). False, with the reason in Error(), when it did not come up.
    bool Start(const TOptions &options);
    void Stop();

    int Port() const { return FPort; }
    QString Error() const { return FError; }
    // The protocol log vsftpd wrote so far (one "FTP command" line per
    // command received, passwords hidden by vsftpd).
    QString Log() const;
    // How many commands received begin with verb, e.g. "ABOR".
    int CountCommand(const QString &verb) const;

private:
    std::unique_ptr<QProcess> FProcess;
    QString FDir;
    QString FLogFile;
    int FPort = 0;
    QString FError;
};

} // namespace TestSupport
