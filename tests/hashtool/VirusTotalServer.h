// The loopback VirusTotal stand-in of the tests (vtserver.py): started on a
// port the system picks, answering /<status>/<name>/... with that status and
// a body file of its folder, and recording every request.
#pragma once

#include "ScriptServer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace hashtooltest {

class TVirusTotalServer : public testsupport::TScriptServer
{
public:
    TVirusTotalServer() : TScriptServer("hashtool/vtserver.py") {}

    // The address under which the server answers with status and the body
    // stored under name.
    QString Base(int status, const QString &name = QStringLiteral("none")) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(Port()).arg(status).arg(name);
    }
    void SetBody(const QString &name, const QByteArray &body) const { ASSERT_TRUE(WriteFile(name, body)); }
    // "METHOD raw-path content-type" per request received.
    QStringList Requests() const { return Lines(QStringLiteral("requests.log")); }
    QByteArray Body(int n) const { return ReadFile(QStringLiteral("body-%1.bin").arg(n)); }
};

} // namespace hashtooltest
