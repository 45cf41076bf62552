// Our own scripted FTP server (ftpscripted.py) on 127.0.0.1 for a test: the
// replies real servers rarely send (hostile names in LIST lines, a refused
// SYST, an odd FEAT, a control connection that drops), driven by a JSON
// scenario whose keys ftpscripted.py describes. A port the system picks,
// stopped by pid when the object goes, every received command in a log
// ("PASS <hidden>" for passwords), as with TFtpTestServer.
#pragma once

#include "FtpServerProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

class TFtpScriptedServer : public TFtpServerProcess
{
public:
    TFtpScriptedServer() : TFtpServerProcess("tlftpscr") {}

    // Starts the server with the scenario (JSON text) and waits until it
    // listens (at most 15 s). False, with the reason in Error(), when it did
    // not come up.
    bool Start(const QByteArray &scenarioJson);
    // "ftp://127.0.0.1:port" (the login is the scenario's).
    QString Url() const;
};

} // namespace TestSupport
