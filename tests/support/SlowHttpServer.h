// The misbehaving loopback HTTP server of the web-request tests
// (slowhttp.py): silent, trickling, announcing or sending more than a
// client wants.
#pragma once

#include "ScriptServer.h"

#include "foundation/TLBoundedRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

class TSlowHttpServer : public TScriptServer
{
public:
    TSlowHttpServer() : TScriptServer("support/slowhttp.py") {}

    // "http://127.0.0.1:<port>/<path>"; path names the behaviour ("hang",
    // "trickle/200", "huge", "endless", "body/100").
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(Port()).arg(path); }
    // "METHOD path" per request that reached the server.
    QStringList Requests() const { return Lines(QStringLiteral("requests.log")); }

    // The ways a server defeats a request that only has an idle time-out
    // and no cap, each with the reason the request must fail with: a byte
    // every 200 ms, 1.5 GB announced, bytes without end or length.
    struct TMisbehaviour
    {
        QString Path;
        QString Reason;
    };
    static QList<TMisbehaviour> Misbehaviours()
    {
        return {{QStringLiteral("trickle/200"), TBoundedRequest::TooSlowText()},
                {QStringLiteral("huge"), TBoundedRequest::TooLargeText()},
                {QStringLiteral("endless"), TBoundedRequest::TooLargeText()}};
    }
};

} // namespace testsupport
