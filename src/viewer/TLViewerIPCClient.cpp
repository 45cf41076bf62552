/*
 * Carries requests, answers and pushed messages over one local socket. Request connects when
 * needed, writes a frame and blocks in its own reading loop; outside a request, the readyRead
 * signal drives the same frame reader. Both paths share one byte buffer, from which TakeFrames
 * cuts whole frames, while pushes go to a queue that a zero timer empties from the event loop.
 */
#include "viewer/TLViewerIPCClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QObject>
#include <QThread>
#include <QTimer>

TTLViewerIPCClient::TTLViewerIPCClient(const QString &ServerName, const QString &ID)
    : FServerName(ServerName), FID(ID), FContext(std::make_unique<QObject>())
{
}

TTLViewerIPCClient::~TTLViewerIPCClient()
{
    Disconnect();
}

bool TTLViewerIPCClient::IsConnected() const
{
    return FSocket && FSocket->state() == QLocalSocket::ConnectedState;
}

void TTLViewerIPCClient::Disconnect()
{
    if (FSocket) {
        // The signal is cut before the abort, so Readable cannot run on a socket that is being
        // torn down.
        QObject::disconnect(FSocket, nullptr, FContext.get(), nullptr);
        FSocket->abort();
        delete FSocket;
        FSocket = nullptr;
    }
    // Half a frame left here would be read as the start of the next connection's first frame.
    FBuffer.clear();
}

bool TTLViewerIPCClient::EnsureConnected()
{
    if (IsConnected())
        return true;
    Disconnect();
    const QString path = TLViewerSocketPath(FServerName);
    if (path.isEmpty())
        return false;
    FSocket = new QLocalSocket;
    QObject::connect(FSocket, &QLocalSocket::readyRead, FContext.get(), [this] { Readable(); });
    FSocket->connectToServer(path);
    if (!FSocket->waitForConnected(ConnectTimeoutMs)) {
        Disconnect();
        return false;
    }
    return true;
}

bool TTLViewerIPCClient::TakeFrames(TTLIPCMessage *Answer, bool &GotAnswer)
{
    GotAnswer = false;
    if (FSocket)
        FBuffer.append(FSocket->readAll());
    for (;;) {
        TTLIPCMessage m;
        const TTLIPCTake take = TLTakeIPCFrame(FBuffer, m);
        if (take == TTLIPCTake::ipcNeedMore)
            return true;
        // This end sends requests and takes none, so one arriving counts as malformed. The abort
        // makes IsConnected false, and the next Request then connects afresh.
        if (take == TTLIPCTake::ipcMalformed || m.Kind == TTLIPCKind::ipcRequest) {
            FBuffer.clear();
            if (FSocket)
                FSocket->abort();
            return false;
        }
        if (m.Kind == TTLIPCKind::ipcPush) {
            FPushes.append(std::move(m));
            SchedulePushes();
        } else if (Answer && !GotAnswer) {
            *Answer = std::move(m);
            GotAnswer = true;
        }
        // An answer nobody waits for (a request that timed out) is dropped.
    }
}

bool TTLViewerIPCClient::Request(const QString &Name, const QString &Value, TTLIPCMessage &Answer)
{
    Answer = TTLIPCMessage();
    // A nested call is refused with an empty Answer, as two loops on one buffer could take each
    // other's answers.
    if (FInRequest || !EnsureConnected())
        return false;
    FInRequest = true;
    TTLIPCMessage request;
    request.Kind = TTLIPCKind::ipcRequest;
    request.ID = FID;
    request.SetText(Name, Value);
    FSocket->write(TLEncodeIPCFrame(request));
    bool got = false;
    // The wait also returns false when nothing is left to write, hence the second test.
    bool trusted = FSocket->waitForBytesWritten(ConnectTimeoutMs) || FSocket->bytesToWrite() == 0;
    // The answer's time, then ten short looks for one that came late.
    QDeadlineTimer deadline(ConnectTimeoutMs);
    int graceLooks = 10;
    while (trusted && !got && IsConnected()) {
        trusted = TakeFrames(&Answer, got);
        if (got || !trusted)
            break;
        const int wait = deadline.hasExpired() ? 100 : int(qMin<qint64>(deadline.remainingTime(), 100));
        FSocket->waitForReadyRead(wait);
        if (deadline.hasExpired() && graceLooks-- <= 0)
            break;
    }
    // Picks up bytes that came with the last wait or just before the peer closed.
    if (!got && trusted && FSocket)
        TakeFrames(&Answer, got);
    FInRequest = false;
    return got && Answer.Kind == TTLIPCKind::ipcAnswer;
}

void TTLViewerIPCClient::Readable()
{
    // Inside a request the waiting loop reads for itself.
    if (FInRequest)
        return;
    bool got = false;
    TakeFrames(nullptr, got);
}

void TTLViewerIPCClient::SchedulePushes()
{
    if (FDeliveryScheduled)
        return;
    FDeliveryScheduled = true;
    // The context belongs to this client, so a delivery still pending at destruction is dropped
    // with it.
    QTimer::singleShot(0, FContext.get(), [this] { DeliverPushes(); });
}

void TTLViewerIPCClient::DeliverPushes()
{
    // Cleared first, so a push queued while OnPush runs can schedule a delivery; if this loop has
    // already taken it, that run finds the list empty.
    FDeliveryScheduled = false;
    while (!FPushes.isEmpty()) {
        const TTLIPCMessage m = FPushes.takeFirst();
        if (OnPush)
            OnPush(m);
    }
}
