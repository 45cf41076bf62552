// The About box through the real main window: Help → About.
#include "test_main_view_fixture.h"

#include "launcher/frmAbout.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QLabel>
#include <QMenu>
#include <QTextBrowser>

namespace {

// Opens the real main window with a test language loaded, triggers the Help menu's About action
// twice and examines the box from inside the window's OnAboutBoxForTests callback, while it is on
// screen. Link clicks are emitted as signals, and the addresses they ask for are caught by
// OnOpenUrlForTests. What both callbacks collect is compared after the second showing.
class MainAboutTest : public mainview::MainViewTest
{
protected:
    void TearDown() override
    {
        // The window goes first, so that the switch back to English does not run through a live
        // window.
        Window.reset();
        TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, QString());
        MainViewTest::TearDown();
    }
    void UseLanguage(const QByteArray &texts)
    {
        const QString folder = Root + QStringLiteral("/Lang");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(testsupport::WriteFile(folder + QStringLiteral("/Test.lng"),
                                           "[Language]\nLanguageID=2057\nLanguageName=Test\n[Texts]\n" + texts));
        // The number must match the LanguageID written to the file. A failed ASSERT here leaves
        // only this helper; the test itself runs on.
        ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(2057, folder));
    }
};

} // namespace

TEST_F(MainAboutTest, HelpAboutShowsTheBoxOverTheWindowAndKeepsIt)
{
    UseLanguage("TLWebSiteDonate=https://example.org/donate\n");
    TfrmMainGui &w = Open();
    auto *help = w.findChild<QMenu *>(QStringLiteral("TLHelp1"));
    ASSERT_NE(help, nullptr);
    QAction *about = w.Act(QStringLiteral("itAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(help->actions().contains(about));
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isEnabled());
    EXPECT_TRUE(help->menuAction()->isVisible());

    std::vector<QUrl> opened;
    w.OnOpenUrlForTests = [&](const QUrl &url) { opened.push_back(url); };
    std::vector<TFrmAbout *> shown;
    w.OnAboutBoxForTests = [&](TFrmAbout &box) {
        shown.push_back(&box);
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(box.parentWidget(), &w);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Trovelander"));
        EXPECT_TRUE(box.lblAboutName->text().startsWith(QStringLiteral("Trovelander")));
        ASSERT_TRUE(box.lblDonate->isVisible());
        EXPECT_EQ(box.lblDonate->toolTip(), QStringLiteral("https://example.org/donate"));
        emit box.lblDonate->linkActivated(QStringLiteral("https://example.org/donate"));
        emit box.WebBrowser->anchorClicked(QUrl(QStringLiteral("https://www.qt.io/")));
    };
    about->trigger();
    about->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]) << "made once and kept";
    // Visible inside the callback, hidden once the trigger has returned.
    EXPECT_FALSE(shown[0]->isVisible());
    // Two links for each of two showings give four entries; handlers connected again on the second
    // showing would add more.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/donate")),
                                         QUrl(QStringLiteral("https://www.qt.io/")),
                                         QUrl(QStringLiteral("https://example.org/donate")),
                                         QUrl(QStringLiteral("https://www.qt.io/"))}));
}
