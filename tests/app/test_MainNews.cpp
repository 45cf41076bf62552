// The news drop-downs of the main window against a real feed served on
// 127.0.0.1: nothing is fetched when the feed is off or has no address; with
// it on, the idle work fetches once and builds both drop-downs, whose texts
// stay text and whose links open only when they are web pages.
#include "test_main_view_fixture.h"

#include "../launcher/UpdateServer.h"

#include "app/SplashForm.h"
#include "launcher/uRSSFeed.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLLanguageController.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace mainview;

namespace {

class MainNewsTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        FSavedNews = TrovelanderSetting::AutoGetNewsRSS;
        ASSERT_GT(Server.Port(), 0);
    }
    void TearDown() override
    {
        Window.reset();
        // The fetcher is one per process: the next test starts without it.
        delete TRSSFeedFetcher::RSSFetchInstance(QByteArray());
        TrovelanderSetting::AutoGetNewsRSS = FSavedNews;
        TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, QString());
        MainViewTest::TearDown();
    }
    void UseFeed(const QString &url)
    {
        const QString folder = Root + QStringLiteral("/Lang");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(testsupport::WriteFile(folder + QStringLiteral("/Test.lng"),
                                           "[Language]\nLanguageID=2057\nLanguageName=Test\n[Texts]\n"
                                           "TLWebSite=https://example.org/\nTLWebSiteFeed=" +
                                               url.toUtf8() + "\n"));
        ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(2057, folder));
    }
    // The window reads the settings as it starts: the feed's switch is set
    // after that.
    TfrmMainGui &OpenWithNews(bool newsOn)
    {
        TfrmMainGui &w = Open();
        TrovelanderSetting::AutoGetNewsRSS = newsOn;
        w.CreateNewsControls();
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (Splash)
            Splash->hide(); // start-up is over
        return w;
    }
    static QByteArray Feed(int items)
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                         "<title>Site</title><link>https://example.org/</link><description>D</description>";
        out += "<item><title>Tom &amp; Jerry &lt;b&gt;bold&lt;/b&gt; caf\xc3\xa9</title>"
               "<link>https://example.org/news/1</link><pubDate>Tue, 15 Dec 2026 10:00:00 GMT</pubDate></item>";
        out += "<item><title>Click me</title><link>javascript:alert(1)</link></item>";
        for (int i = 2; i < items; ++i)
            out += "<item><title>News " + QByteArray::number(i) + "</title><link>https://example.org/news/" +
                   QByteArray::number(i) + "</link></item>";
        return out + "</channel></rss>";
    }

    updatetest::TUpdateServer Server;

private:
    bool FSavedNews = true;
};

} // namespace

TEST_F(MainNewsTest, FeedOffOrWithoutAddressAsksNothing)
{
    // Off: the controls stay hidden and no fetcher is made.
    UseFeed(Server.Url(QStringLiteral("feed.xml")));
    Server.Serve(QStringLiteral("feed.xml"), Feed(3));
    TfrmMainGui &w = OpenWithNews(false);
    for (int i = 0; i < 5; ++i) {
        bool done = true;
        w.AppEventsIdle(done);
        QTest::qWait(20);
    }
    EXPECT_TRUE(w.btnRSSDropDown->isHidden());
    EXPECT_TRUE(w.btnRSSDropDown1->isHidden());
    EXPECT_TRUE(w.lblLastPosts->isHidden());
    std::unique_ptr<TRSSFeedFetcher> probe(TRSSFeedFetcher::RSSFetchInstance("probe"));
    EXPECT_EQ(probe->Url(), QByteArray("probe")) << "the window made a fetcher with the feed off";
    probe.reset();
    Window.reset();

    // On, but the build's feed address is empty (the default) or not a web page.
    for (const QString &address : {QString(), QStringLiteral("file:///etc/passwd")}) {
        UseFeed(address);
        TfrmMainGui &w2 = OpenWithNews(true);
        bool done = true;
        w2.AppEventsIdle(done);
        std::unique_ptr<TRSSFeedFetcher> p(TRSSFeedFetcher::RSSFetchInstance("probe"));
        EXPECT_EQ(p->Url(), QByteArray("probe")) << qPrintable(address);
        p.reset();
        Window.reset();
    }
}

TEST_F(MainNewsTest, IdleFetchesOnceAndBuildsBothDropDowns)
{
    UseFeed(Server.Url(QStringLiteral("feed.xml")));
    Server.Serve(QStringLiteral("feed.xml"), Feed(10));
    TfrmMainGui &w = OpenWithNews(true);
    std::vector<QUrl> opened;
    w.OnOpenUrlForTests = [&](const QUrl &url) { opened.push_back(url); };
    // The idle work runs by itself: the end of the fetch wakes the loop.
    bool done = true;
    w.AppEventsIdle(done);
    TRSSFeedFetcher *f = TRSSFeedFetcher::RSSFetchInstance(QByteArray());
    ASSERT_TRUE(WaitFor([&] { return f->IsFetchCompleted(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return !w.btnRSSDropDown1->isHidden(); }, 15000));
    EXPECT_FALSE(w.btnRSSDropDown->isHidden());
    EXPECT_TRUE(w.lblLastPosts->isHidden());

    const QString first = QString::fromUtf8("Tom && Jerry <b>bold</b> caf\xc3\xa9");
    EXPECT_EQ(w.btnRSSDropDown->text(), first);
    EXPECT_EQ(w.btnRSSDropDown1->text(), first);
    // The hint shows the markup-looking title as its characters.
    EXPECT_TRUE(w.btnRSSDropDown->toolTip().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    EXPECT_TRUE(w.btnRSSDropDown->toolTip().contains(QStringLiteral("Tue, 15 Dec 2026")));

    QMenu *menu = w.btnRSSDropDown->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(w.btnRSSDropDown1->menu(), menu);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{first, QStringLiteral("Click me"), QStringLiteral("News 2"),
                                     QStringLiteral("News 3"), QStringLiteral("News 4"), QStringLiteral("News 5"),
                                     QStringLiteral("News 6"), QStringLiteral("-"), QStringLiteral("Visit website")}));

    // The buttons open the first entry, an entry its own link, and a link
    // that is no web page nothing.
    w.btnRSSDropDown1->click();
    menu->actions().at(1)->trigger();
    menu->actions().at(6)->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/news/1")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://example.org/news/6")));

    // Built once: a changed feed is not read again in this process.
    Server.Serve(QStringLiteral("feed.xml"), Feed(3));
    w.AppEventsIdle(done);
    EXPECT_EQ(w.btnRSSDropDown->menu(), menu);
}

TEST_F(MainNewsTest, AnEmptyOrFailedFeedLeavesTheControlsHidden)
{
    UseFeed(Server.Url(QStringLiteral("status/500")));
    TfrmMainGui &w = OpenWithNews(true);
    bool done = true;
    w.AppEventsIdle(done);
    TRSSFeedFetcher *f = TRSSFeedFetcher::RSSFetchInstance(QByteArray());
    ASSERT_TRUE(WaitFor([&] { return f->IsFetchCompleted(); }, 15000));
    w.AppEventsIdle(done);
    EXPECT_TRUE(f->FeedItems().isEmpty());
    EXPECT_TRUE(w.btnRSSDropDown->isHidden());
    EXPECT_TRUE(w.btnRSSDropDown1->isHidden());
}
