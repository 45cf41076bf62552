/*
 * Runs one HTTP exchange at a time and ends it early when it takes too long or its reply grows too
 * large. Get and Post drop any running exchange and pass the new reply to Watch, which connects
 * its signals and starts the timers. Signals and timers alike end in Finish, which settles the
 * outcome, lets go of the reply through Release and calls OnDone last. FReply marks the running
 * exchange: handlers compare their own reply with it, and once it is null a second Finish does
 * nothing.
 */
#include "foundation/TLBoundedRequest.h"

#include "platform/lang/TLLanguage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// Errors from the content range on stand for an HTTP status the server gave
// (4xx, 5xx) with a body the caller may read; the network and proxy ranges
// mean the answer never came whole.
bool IsHttpAnswer(QNetworkReply::NetworkError e)
{
    // A 404, for example, is reported as a content error and so counts as an answer, while a
    // refused connection falls below that range. Finish also demands a non-zero status.
    return e == QNetworkReply::NoError || e >= QNetworkReply::ContentAccessDenied;
}

} // namespace

TBoundedRequest::TBoundedRequest(const TRequestLimits &limits, QObject *parent) : QObject(parent), Limits(limits)
{
    // Both timers end the exchange the same way, as TooSlow. Being single-shot, each fires at most
    // once per start, and starting a running one begins its interval anew.
    for (QTimer *t : {&FDeadline, &FIdle}) {
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, [this] { Finish(TRequestEnd::TooSlow); });
    }
}

TBoundedRequest::~TBoundedRequest()
{
    Abort();
}

QString TBoundedRequest::TooSlowText()
{
    return TLText("TLNetErrTooSlow");
}

QString TBoundedRequest::TooLargeText()
{
    return TLText("TLNetErrTooLarge");
}

void TBoundedRequest::Get(const QNetworkRequest &request)
{
    Abort();
    // Made on first use and kept for later exchanges, so that connections can be reused.
    if (!FManager)
        FManager = new QNetworkAccessManager(this);
    Watch(FManager->get(request));
}

void TBoundedRequest::Post(const QNetworkRequest &request, const QByteArray &body)
{
    Abort();
    if (!FManager)
        FManager = new QNetworkAccessManager(this);
    Watch(FManager->post(request, body));
}

void TBoundedRequest::Watch(QNetworkReply *reply)
{
    FReply = reply;
    FBody.clear();
    FReceived = 0;
    FEnd = TRequestEnd::None;
    // Qt holds no more than a block of the reply; the rest waits in the
    // network until it is taken, and is refused once past the cap.
    reply->setReadBufferSize(kBlockBytes);
    const auto overCap = [this](qint64 announced) { return announced > Limits.MaxReplyBytes; };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, overCap] {
        if (reply != FReply)
            return;
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Refuses an oversized reply by its announced length, before the body is read. Without a
        // length header the check in TakeData decides.
        if (known && overCap(length))
            Finish(TRequestEnd::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == FReply && !TakeData())
            Finish(TRequestEnd::TooLarge);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, overCap](qint64 received, qint64 total) {
        if (reply != FReply)
            return;
        // An unknown total arrives as -1, which does not pass the cap, and is handed to the
        // callback as 0.
        if (overCap(total)) {
            Finish(TRequestEnd::TooLarge);
            return;
        }
        if (Limits.IdleMs > 0)
            FIdle.start(Limits.IdleMs);
        if (OnDownloadProgress)
            OnDownloadProgress(received, std::max<qint64>(total, 0));
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        if (reply != FReply)
            return;
        if (Limits.IdleMs > 0)
            FIdle.start(Limits.IdleMs);
        if (OnUploadProgress)
            OnUploadProgress(sent, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == FReply)
            Finish(TRequestEnd::Answered);
    });
    if (Limits.DeadlineMs > 0)
        FDeadline.start(Limits.DeadlineMs);
    // Started here as well as on progress, so a server that never responds at all also runs into
    // the idle limit.
    if (Limits.IdleMs > 0)
        FIdle.start(Limits.IdleMs);
}

bool TBoundedRequest::TakeData()
{
    QNetworkReply *reply = FReply;
    // One byte past the cap is enough to know the reply is too large.
    while (reply->bytesAvailable() > 0) {
        // Room is at least 1 here, as a body past the cap has already returned false. With a cap
        // of 1048576 and that many bytes held, room is 1, and one more byte refuses the reply.
        const qint64 room = Limits.MaxReplyBytes + 1 - FBody.size();
        const QByteArray block = reply->read(std::min(room, kBlockBytes));
        FReceived += block.size();
        FBody += block;
        if (FBody.size() > Limits.MaxReplyBytes)
            return false;
    }
    return true;
}

void TBoundedRequest::Finish(TRequestEnd end)
{
    QNetworkReply *reply = FReply;
    if (!reply)
        return;
    int32_t status = 0;
    QByteArray body;
    QString error;
    // The reply can finish with bytes still unread, so the rest is taken first, and that last part
    // can still pass the cap.
    if (end == TRequestEnd::Answered && !TakeData())
        end = TRequestEnd::TooLarge;
    if (end == TRequestEnd::Answered) {
        const QNetworkReply::NetworkError e = reply->error();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && IsHttpAnswer(e)) {
            body = FBody;
        } else {
            // errorString() names the host and port, never the query.
            status = 0;
            error = reply->errorString();
            end = TRequestEnd::Failed;
        }
    } else {
        error = end == TRequestEnd::TooLarge ? TooLargeText() : TooSlowText();
    }
    // The body handed to OnDone is a separate QByteArray, so clearing the member does not affect
    // it.
    FBody.clear();
    Release();
    FEnd = end;
    // Last: the callback may start the next exchange or destroy this object.
    const auto done = OnDone;
    if (done)
        done(status, body, error);
}

void TBoundedRequest::Abort()
{
    // An exchange that has already ended keeps its result in End() when Abort is called
    // afterwards.
    if (FReply)
        FEnd = TRequestEnd::None;
    FBody.clear();
    Release();
}

void TBoundedRequest::Release()
{
    FDeadline.stop();
    FIdle.stop();
    QNetworkReply *reply = FReply;
    // Cleared and disconnected before abort(), which can emit finished at once and would otherwise
    // lead back into Finish.
    FReply = nullptr;
    if (reply) {
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        // Deleted later because this often runs inside one of the reply's own signals.
        reply->deleteLater();
    }
    if (FLoop) {
        FLoop->quit();
        FLoop = nullptr;
    }
}

void TBoundedRequest::Wait(QEventLoop::ProcessEventsFlags flags)
{
    // Returns at once when nothing runs or another Wait is already active, as FLoop can hold only
    // one loop.
    if (!Running() || FLoop)
        return;
    QEventLoop loop;
    // Points to a loop on the stack; Release quits it and clears the pointer, so Wait returns even
    // if OnDone starts another exchange.
    FLoop = &loop;
    loop.exec(flags);
}
