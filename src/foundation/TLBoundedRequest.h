#pragma once

// One HTTP exchange that cannot run away with the program: a deadline for the
// whole exchange (a server that sends a byte now and then is no better than a
// silent one, and an idle time-out alone never catches it) and a cap on the
// reply's size, refused the moment its announced length or the bytes received
// pass it, so no more than the cap and one block is ever held. The news
// feed, the update check and the VirusTotal look-up each pick the values
// that fit what they read.

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

struct TRequestLimits
{
    int DeadlineMs = 30000;         // the whole exchange, from the request to the reply's last byte
    qint64 MaxReplyBytes = 1 << 20; // the reply's body
    int IdleMs = 0;                 // no byte sent or received for this long; 0: only the deadline
};

// How the last exchange ended.
enum class TRequestEnd
{
    None,     // none ran yet, or it was aborted
    Answered, // the server answered (any HTTP status)
    Failed,   // no answer: refused, unreachable, cut off, idle too long
    TooSlow,  // the deadline passed
    TooLarge, // the reply passed the cap
};

class TBoundedRequest : public QObject
{
public:
    // The reply is taken from the network in blocks of at most this size:
    // the most a reply may overshoot the cap by before it is refused.
    static constexpr qint64 kBlockBytes = 64 * 1024;

    explicit TBoundedRequest(const TRequestLimits &limits, QObject *parent = nullptr);
    ~TBoundedRequest() override; // aborts a running exchange

    // Read when an exchange starts.
    TRequestLimits Limits;

    std::function<void(qint64 sent, qint64 total)> OnUploadProgress;
    std::function<void(qint64 received, qint64 total)> OnDownloadProgress;
    // The end of an exchange, once, in this object's thread. status: the HTTP
    // status with the reply's body; 0 when no usable answer came (error says
    // why, never with the request's address: its query may hold a key). The
    // callback may start the next exchange on this object or destroy it.
    std::function<void(int32_t status, const QByteArray &body, const QString &error)> OnDone;

    // Start an exchange; one still running is aborted first.
    void Get(const QNetworkRequest &request);
    void Post(const QNetworkRequest &request, const QByteArray &body);
    // Ends a running exchange without calling OnDone. Only from this object's
    // thread: another thread queues it (QMetaObject::invokeMethod).
    void Abort();
    bool Running() const { return !FReply.isNull(); }
    // Runs a local event loop until the exchange has ended (answered, failed
    // or aborted).
    void Wait(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    TRequestEnd End() const { return FEnd; }
    // The bytes of the reply's body taken from the network so far.
    qint64 BytesReceived() const { return FReceived; }

    // The reasons given for a deadline or a cap hit, in the user's language.
    static QString TooSlowText();
    static QString TooLargeText();

private:
    void Watch(QNetworkReply *reply);
    // Takes what the reply holds; false once the body has passed the cap.
    bool TakeData();
    void Finish(TRequestEnd end);
    void Release(); // lets go of the reply, the timers and a waiting loop

    QNetworkAccessManager *FManager = nullptr;
    QPointer<QNetworkReply> FReply;
    QTimer FDeadline;
    QTimer FIdle;
    QByteArray FBody;
    qint64 FReceived = 0;
    QEventLoop *FLoop = nullptr;
    TRequestEnd FEnd = TRequestEnd::None;
};
