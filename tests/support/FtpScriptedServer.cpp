/*
 * Writes a test's JSON scenario into the work folder and has the base class launch the script on
 * it; the URL is usable only after Start succeeds.
 */
#include "FtpScriptedServer.h"

#include <QFile>

namespace TestSupport {

bool TFtpScriptedServer::Start(const QByteArray &scenarioJson)
{
    Stop();
    const QString scenario = WorkDir() + QStringLiteral("/scenario.json");
    QFile sf(scenario);
    // A short write counts as a failure, so the server never starts on cut JSON.
    if (!sf.open(QIODevice::WriteOnly | QIODevice::Truncate) || sf.write(scenarioJson) != scenarioJson.size()) {
        SetError(QStringLiteral("cannot write the scenario"));
        return false;
    }
    sf.close();
    return Launch("ftpscripted.py", {scenario, QStringLiteral("0")}, QStringLiteral("the scripted FTP server"));
}

QString TFtpScriptedServer::Url() const
{
    return QStringLiteral("ftp://127.0.0.1:") + QString::number(Port());
}

} // namespace TestSupport
