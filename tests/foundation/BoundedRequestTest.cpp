// The bounded web request against a real HTTP server on 127.0.0.1 that is
// silent, trickles, or announces or sends more than the request takes.
#include "foundation/TLBoundedRequest.h"

#include "SlowHttpServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

using testsupport::TSlowHttpServer;

namespace {

struct TOutcome
{
    int Calls = 0;
    int32_t Status = -1;
    QByteArray Body;
    QString Error;
};

// One GET to its end; a request that never ends is aborted by the guard (and
// then has no outcome), so a fault shows as a failure, not a hang.
TOutcome RunGet(TBoundedRequest &request, const QString &url)
{
    TOutcome out;
    request.OnDone = [&out](int32_t status, const QByteArray &body, const QString &error) {
        ++out.Calls;
        out.Status = status;
        out.Body = body;
        out.Error = error;
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &request, [&request] { request.Abort(); });
    guard.start(30000);
    request.Get(QNetworkRequest(QUrl(url)));
    request.Wait();
    return out;
}

} // namespace

// Whatever the server does, the request ends by its deadline or at its cap,
// with the reason, and never takes more than the cap and one block.
TEST(BoundedRequest, EndsAtItsDeadlineOrItsCapWhateverTheServerDoes)
{
    TSlowHttpServer server;
    ASSERT_GT(server.Port(), 0) << "python3 did not start the server";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();

    constexpr qint64 kCap = 100 * 1000;
    const struct
    {
        const char *What;
        QString Url;
        TRequestLimits Limits;
        TRequestEnd End;
        int32_t Status;
        qint64 BodySize;
    } cases[] = {
        {"silent server", server.Url(QStringLiteral("hang")), {1500, kCap, 0}, TRequestEnd::TooSlow, 0, 0},
        // A byte every 100 ms keeps an idle time-out of a second from firing.
        {"trickling server", server.Url(QStringLiteral("trickle/100")), {1500, kCap, 1000}, TRequestEnd::TooSlow, 0, 0},
        {"idle server", server.Url(QStringLiteral("hang")), {60000, kCap, 500}, TRequestEnd::TooSlow, 0, 0},
        {"announces 1.5 GB", server.Url(QStringLiteral("huge")), {60000, kCap, 0}, TRequestEnd::TooLarge, 0, 0},
        {"sends without end", server.Url(QStringLiteral("endless")), {60000, kCap, 0}, TRequestEnd::TooLarge, 0, 0},
        {"one byte past the cap", server.Url(QStringLiteral("body/100001")), {60000, kCap, 0}, TRequestEnd::TooLarge,
         0, 0},
        {"exactly the cap", server.Url(QStringLiteral("body/100000")), {60000, kCap, 0}, TRequestEnd::Answered, 200,
         kCap},
        {"not found", server.Url(QStringLiteral("nothing")), {60000, kCap, 0}, TRequestEnd::Answered, 404, -1},
        {"refused", refused, {60000, kCap, 0}, TRequestEnd::Failed, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TBoundedRequest request(c.Limits);
        const TOutcome out = RunGet(request, c.Url);
        ASSERT_EQ(out.Calls, 1);
        EXPECT_EQ(request.End(), c.End);
        EXPECT_FALSE(request.Running());
        EXPECT_EQ(out.Status, c.Status);
        if (c.BodySize >= 0)
            EXPECT_EQ(out.Body.size(), c.BodySize);
        EXPECT_LE(request.BytesReceived(), kCap + TBoundedRequest::kBlockBytes);
        if (c.End == TRequestEnd::TooSlow)
            EXPECT_EQ(out.Error, TBoundedRequest::TooSlowText());
        else if (c.End == TRequestEnd::TooLarge)
            EXPECT_EQ(out.Error, TBoundedRequest::TooLargeText());
        else if (c.End == TRequestEnd::Failed)
            EXPECT_FALSE(out.Error.isEmpty());
        else
            EXPECT_TRUE(out.Error.isEmpty());
    }
    EXPECT_EQ(TBoundedRequest::TooSlowText(), QStringLiteral("The server took too long"));
    EXPECT_EQ(TBoundedRequest::TooLargeText(), QStringLiteral("The reply is too large"));
}

// An abort queued from another thread ends a request waiting in its own
// thread at once, without an answer.
TEST(BoundedRequest, AnAbortFromAnotherThreadEndsTheWait)
{
    TSlowHttpServer server;
    ASSERT_GT(server.Port(), 0) << "python3 did not start the server";
    for (const char *path : {"hang", "trickle/200"}) {
        SCOPED_TRACE(path);
        std::atomic<TBoundedRequest *> running{nullptr};
        std::atomic<int> calls{0};
        std::atomic<bool> ended{false};
        QThread *worker = QThread::create([&] {
            TBoundedRequest request(TRequestLimits{120000, 1 << 20, 0});
            request.OnDone = [&](int32_t, const QByteArray &, const QString &) { ++calls; };
            request.Get(QNetworkRequest(QUrl(server.Url(QString::fromLatin1(path)))));
            running = &request;
            request.Wait();
            running = nullptr;
            ended = true;
        });
        worker->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return running.load() && !server.Requests().isEmpty(); }, 20000));
        QMetaObject::invokeMethod(running.load(), &TBoundedRequest::Abort, Qt::QueuedConnection);
        // A generous bound that only a hang exceeds; the server gives up
        // after two minutes, so a failed run still ends.
        if (!worker->wait(QDeadlineTimer(5000))) {
            ADD_FAILURE() << "the abort did not end the wait";
            worker->wait();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(calls, 0);
        delete worker;
    }
}
