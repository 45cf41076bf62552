// What the Python FTP servers of the tests share: started detached from
// /usr/bin/python3 on a port the system picks (the script writes "<pid>
// <port>" to a ready file once it listens), a log of every command received
// ("PASS <hidden>" for passwords), and a stop by pid.
#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

class TFtpServerProcess
{
public:
    TFtpServerProcess(const TFtpServerProcess &) = delete;
    TFtpServerProcess &operator=(const TFtpServerProcess &) = delete;

    void Stop();

    bool Running() const { return FPid > 0; }
    int Port() const { return FPort; }
    QString Error() const { return FError; }

    // The commands received so far, one a line, as the client sent them.
    QStringList ReceivedCommands() const;
    // How many received commands begin with verb (case-sensitive), e.g. "LIST".
    int CountCommand(const QString &verb) const;
    void ClearLog() const;

protected:
    // dirPrefix names the private folder of the ready, log and other files.
    explicit TFtpServerProcess(const char *dirPrefix) : FDirPrefix(dirPrefix) {}
    ~TFtpServerProcess();

    // The private folder, made on first use.
    QString WorkDir();
    // Runs the support script with args, then "--log" and "--ready", and
    // waits until the server listens (at most 15 s). what names the server
    // in Error().
    bool Launch(const char *script, const QStringList &args, const QString &what);
    void SetError(const QString &text) { FError = text; }

private:
    const char *FDirPrefix;
    QString FDir;
    QString FLogFile;
    qint64 FPid = 0;
    int FPort = 0;
    QString FError;
};

// The path of a script in tests/support.
QString SupportScript(const char *name);
// Debian's interpreter: pyftpdlib is a Debian package other Pythons on PATH
// cannot see.
QString TestPython();

} // namespace TestSupport
