// The viewer process's end of the viewer link: one connection to the main
// process, over which the viewer asks its questions (one named value per
// request, one answer each) and the main process pushes its events.
#pragma once

#include "viewer/TLViewerIPC.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QLocalSocket;
class QObject;

class TTLViewerIPCClient
{
public:
    // ServerName as the main process gave it; ID goes on every request.
    TTLViewerIPCClient(const QString &ServerName, const QString &ID);
    ~TTLViewerIPCClient();
    TTLViewerIPCClient(const TTLViewerIPCClient &) = delete;
    TTLViewerIPCClient &operator=(const TTLViewerIPCClient &) = delete;

    // Sends one named value and waits for the answer: the connection may
    // take ConnectTimeoutMs, the answer as long again; then the answer gets
    // the grace of ten times 100 ms. False when no valid answer came (the
    // request is never sent twice).
    bool Request(const QString &Name, const QString &Value, TTLIPCMessage &Answer);
    bool IsConnected() const;
    void Disconnect();

    // Called from the event loop for each pushed message, never from inside
    // Request.
    std::function<void(const TTLIPCMessage &)> OnPush;

    int ConnectTimeoutMs = 5000;

private:
    bool EnsureConnected();
    // Takes the frames read so far; false when the peer cannot be trusted any more.
    bool TakeFrames(TTLIPCMessage *Answer, bool &GotAnswer);
    void Readable();
    void SchedulePushes();
    void DeliverPushes();

    QString FServerName;
    QString FID;
    std::unique_ptr<QObject> FContext;
    QLocalSocket *FSocket = nullptr;
    QByteArray FBuffer;
    QList<TTLIPCMessage> FPushes;
    bool FInRequest = false;
    bool FDeliveryScheduled = false;
};
