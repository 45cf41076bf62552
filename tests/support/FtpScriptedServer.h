// Our own scripted FTP server (ftpscripted.py) on 127.0.0.1 for a test: the
// replies real servers rarely send (hostile names in LIST lines, a refused
// SYST, an odd FEAT, a control connection that drops), driven by a JSON
// scenario whose keys ftpscripted.py describes. A port the system picks,
// stopped by pid when the object goes, every received command in a log
// ("PASS <hidden>" for passwords), as with TFtpTestServer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

class TFtpScriptedServer
{
public:
    TFtpScriptedServer() = default;
    ~TFtpScriptedServer();
    TFtpScriptedServer(const TFtpScriptedServer &) = delete;
    TFtpScriptedServer &operator=(const TFtpScriptedServer &) = delete;

    // Starts the server with the scenario (JSON text) and waits until it
    // listens (at most 15 s). False, with the reason in Error(), when it did
    // not come up.
    bool Start(const QByteArray &scenarioJson);
    void Stop();

    bool Running() const { return FPid > 0; }
    int Port() const { return FPort; }
    QString Error() const { return FError; }
    // "ftp://127.0.0.1:port" (the login is the scenario's).
    QString Url() const;

    // The commands received so far, one a line, as the client sent them.
    QStringList ReceivedCommands() const;
    // How many received commands begin with verb (case-sensitive), e.g. "LIST".
    int CountCommand(const QString &verb) const;
    void ClearLog() const;

private:
    QString FDir; // scenario, ready and log files
    QString FLogFile;
    qint64 FPid = 0;
    int FPort = 0;
    QString FError;
};

} // namespace TestSupport
