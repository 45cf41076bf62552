// The news feed fetcher against a real HTTP server on 127.0.0.1 (Python's
// http.server, started by the test on a free port).

#include "launcher/uRSSFeed.h"

#include "SlowHttpServer.h"
#include "UpdateServer.h"


#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The update tests' loopback server (files of a folder, "/status/NNN",
// "/hang"), with addresses as the fetcher takes them.
class FeedServer : public updatetest::TUpdateServer
{
public:
    QByteArray Url(const char *path) const { return TUpdateServer::Url(QString::fromLatin1(path + 1)).toUtf8(); }
};

// Waits until the fetch has ended, completed or not.
bool WaitForEnd(TRSSFeedFetcher &fetcher, int ms = 20000)
{
    return fetcher.wait(QDeadlineTimer(ms));
}

struct TFeedCase
{
    const char *Name;
    QByteArray Body;
    bool Completed;
    QList<QList<QByteArray>> Items; // title, link, pubDate
};

class RSSFeedTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(Server.Port(), 0) << "python3 http.server did not start"; }
    FeedServer Server;
};

QByteArray Rss(const QByteArray &channelBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>" + channelBody +
           "</channel></rss>";
}

} // namespace

TEST_F(RSSFeedTest, FeedsAnswerTheirItems)
{
    const QByteArray hostile = "&lt;script&gt;alert(1)&lt;/script&gt;<![CDATA[<a href=\"javascript:evil()\">x</a>]]>";
    const std::vector<TFeedCase> cases = {
        {"channel texts before items",
         Rss("<title>News</title><link>https://example.org/</link><description>All</description>"
             "<item><title>One</title><link>https://example.org/1</link><pubDate>Mon, 01 Dec 2026 10:00:00 "
             "GMT</pubDate></item>"
             "<item><title>Two</title><link>https://example.org/2</link><pubDate>Tue, 02 Dec 2026 10:00:00 "
             "GMT</pubDate><description>d</description></item>"),
         true,
         {{"One", "https://example.org/1", "Mon, 01 Dec 2026 10:00:00 GMT"},
          {"Two", "https://example.org/2", "Tue, 02 Dec 2026 10:00:00 GMT"}}},
        {"no items", Rss("<title>News</title>"), true, {}},
        {"item without link after one with",
         Rss("<item><title>A</title><link>https://example.org/a</link></item><item><title>B</title></item>"),
         true,
         {{"A", "https://example.org/a", ""}, {"B", "", ""}}},
        {"first of repeated children; markup inside is text",
         Rss("<item><title>First</title><title>Second</title><link>l1</link><link>l2</link></item>"),
         true,
         {{"First", "l1", ""}}},
        {"non-ASCII titles, UTF-8 whatever the declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>\xc3\xa9t\xc3\xa9 "
         "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb0</title></item></channel></rss>",
         true,
         {{"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb0", "", ""}}},
        {"hostile markup stays text",
         Rss("<item><title>" + hostile + "</title><link>javascript:evil()</link></item>"),
         true,
         {{"<script>alert(1)</script><a href=\"javascript:evil()\">x</a>", "javascript:evil()", ""}}},
        {"malformed XML", Rss("<item><title>Open</item>"), false, {}},
        {"no channel (an Atom feed)",
         "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title></entry></feed>",
         false,
         {}},
        {"external entity is not fetched",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<rss><channel><item><title>&x;</title></item></channel></rss>",
         true,
         {{"", "", ""}}},
        {"trailing garbage after the root", Rss("<item><title>T</title></item>") + "<extra>", false, {}},
    };
    for (const TFeedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = QStringLiteral("feed%1.xml").arg(&c - cases.data());
        Server.Serve(file, c.Body);
        TRSSFeedFetcher fetcher(Server.Url("/") + file.toUtf8());
        fetcher.StartFetch();
        ASSERT_TRUE(WaitForEnd(fetcher));
        EXPECT_FALSE(fetcher.IsThreadRunning());
        ASSERT_EQ(fetcher.IsFetchCompleted(), c.Completed);
        if (!c.Completed) {
            EXPECT_TRUE(fetcher.FeedItems().isEmpty());
            continue;
        }
        ASSERT_EQ(fetcher.FeedItems().size(), c.Items.size());
        for (qsizetype i = 0; i < c.Items.size(); ++i) {
            EXPECT_EQ(fetcher.FeedItems()[i].Title, c.Items[i][0]);
            EXPECT_EQ(fetcher.FeedItems()[i].Link, c.Items[i][1]);
            EXPECT_EQ(fetcher.FeedItems()[i].PubDate, c.Items[i][2]);
        }
    }
}

// A failed request completes the fetch with no items, within the timeout.
TEST_F(RSSFeedTest, FailedRequestsCompleteEmpty)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/feed.xml";
    closed.close();
    Server.Serve(QStringLiteral("empty.xml"), {});
    const struct
    {
        const char *Name;
        QByteArray Url;
    } cases[] = {
        {"connection refused", refused},
        {"server never answers", Server.Url("/hang")},
        {"not found", Server.Url("/status/404")},
        {"server error", Server.Url("/status/500")},
        {"empty body", Server.Url("/empty.xml")},
        {"not a web address", "file:///etc/hostname"},
        {"no address", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRSSFeedFetcher fetcher(c.Url, 800);
        fetcher.StartFetch();
        ASSERT_TRUE(WaitForEnd(fetcher));
        EXPECT_TRUE(fetcher.IsFetchCompleted());
        EXPECT_TRUE(fetcher.FeedItems().isEmpty());
        EXPECT_FALSE(fetcher.IsThreadRunning());
    }
}

// A server that trickles its reply, or sends more than a feed can be, ends
// the fetch at its deadline or at the cap, with the reason; the fetch
// completes with no items.
TEST(RSSFeedLimits, AFetchEndsAtItsDeadlineOrAtTheCap)
{
    testsupport::TSlowHttpServer server;
    ASSERT_GT(server.Port(), 0) << "python3 did not start the server";
    for (const auto &c : testsupport::TSlowHttpServer::Misbehaviours()) {
        SCOPED_TRACE(c.Path.toStdString());
        TRSSFeedFetcher fetcher(server.Url(c.Path + QStringLiteral("/feed.xml")).toUtf8(), 1500);
        fetcher.StartFetch();
        ASSERT_TRUE(WaitForEnd(fetcher));
        EXPECT_TRUE(fetcher.IsFetchCompleted());
        EXPECT_TRUE(fetcher.FeedItems().isEmpty());
        EXPECT_EQ(fetcher.FetchError(), c.Reason);
    }
}

// Freeing the fetcher while its request waits on a silent or a trickling
// server (the program's exit) aborts the request in its thread and returns
// at once, with the real deadline far away.
TEST(RSSFeedLimits, FreeingARunningFetchEndsItAtOnce)
{
    testsupport::TSlowHttpServer server;
    ASSERT_GT(server.Port(), 0) << "python3 did not start the server";
    for (const char *path : {"hang/feed.xml", "trickle/1000/feed.xml"}) {
        SCOPED_TRACE(path);
        const qsizetype before = server.Requests().size();
        auto fetcher = std::make_unique<TRSSFeedFetcher>(server.Url(QLatin1String(path)).toUtf8());
        fetcher->StartFetch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() > before; }, 20000));
        QElapsedTimer t;
        t.start();
        fetcher.reset();
        // Only a hang exceeds this bound.
        EXPECT_LT(t.elapsed(), 5000);
    }
}

// One fetcher per process, started once however often it is asked.
TEST_F(RSSFeedTest, SingleFetcherStartsOnce)
{
    Server.Serve(QStringLiteral("a.xml"), Rss("<item><title>A</title></item>"));
    TRSSFeedFetcher *first = TRSSFeedFetcher::RSSFetchInstance(Server.Url("/a.xml"));
    std::unique_ptr<TRSSFeedFetcher> owner(first);
    TRSSFeedFetcher *second = TRSSFeedFetcher::RSSFetchInstance(Server.Url("/b.xml"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->Url(), Server.Url("/a.xml"));
    EXPECT_FALSE(first->IsFetchCompleted());

    for (int i = 0; i < 5; ++i)
        first->StartFetch();
    ASSERT_TRUE(WaitForEnd(*first));
    ASSERT_TRUE(first->IsFetchCompleted());
    ASSERT_EQ(first->FeedItems().size(), 1);
    // An ended fetch is never restarted: a changed feed is not read again.
    Server.Serve(QStringLiteral("a.xml"), Rss("<item><title>A</title></item><item><title>B</title></item>"));
    first->StartFetch();
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(first->FeedItems().size(), 1);

    // Freeing it lets the next request make a new one.
    owner.reset();
    std::unique_ptr<TRSSFeedFetcher> next(TRSSFeedFetcher::RSSFetchInstance(Server.Url("/b.xml")));
    EXPECT_EQ(next->Url(), Server.Url("/b.xml"));
}

// A second reader of the same ordinary feeds, Python's feedparser, finds the
// same items in the same order (hostile markup and declared non-UTF-8
// encodings are left out: there the readers differ on purpose).
TEST_F(RSSFeedTest, ItemsEqualASecondReaders)
{
    const QList<QByteArray> feeds = {
        Rss("<title>News</title><link>https://example.org/</link><description>All</description>"
            "<item><title>One</title><link>https://example.org/1</link><pubDate>Mon, 01 Dec 2026 10:00:00 "
            "GMT</pubDate></item>"
            "<item><title>Two &amp; three</title><link>https://example.org/2?a=1&amp;b=2</link>"
            "<description>d</description></item>"),
        Rss("<title>News</title>"),
        Rss("<item><title>A</title><link>https://example.org/a</link></item><item><title>B</title></item>"
            "<item><title>\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac</title><link>https://example.org/u</link>"
            "<pubDate>Tue, 15 Dec 2026 23:59:59 +0100</pubDate></item>"),
    };
    // One line per item: title, link and date separated by tabs.
    constexpr char kReader[] = "import feedparser, sys\n"
                               "d = feedparser.parse(sys.stdin.buffer.read())\n"
                               "for e in d.entries:\n"
                               "    sys.stdout.write('\\t'.join([e.get('title', ''), e.get('link', ''),\n"
                               "                                 e.get('published', '')]) + '\\n')\n";
    for (const QByteArray &feed : feeds) {
        SCOPED_TRACE(feed.constData());
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kReader)});
        ASSERT_TRUE(py.waitForStarted(10000));
        py.write(feed);
        py.closeWriteChannel();
        ASSERT_TRUE(py.waitForFinished(30000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
        QList<QByteArray> theirs = py.readAllStandardOutput().split('\n');
        theirs.removeAll(QByteArray());

        TRSSFeedRec ours;
        ASSERT_TRUE(TRSSFeedFetcher::ParseFeed(feed, ours));
        QList<QByteArray> mine;
        for (const TRSSFeedEntryRec &e : ours)
            mine << e.Title + '\t' + e.Link + '\t' + e.PubDate;
        EXPECT_EQ(mine, theirs);
    }
}
