// The main window's update check: the Help menu's "Check for updates" runs a
// check against a real loopback server whatever the schedule, and the idle
// work starts the automatic one only when the settings allow it.
#include "test_main_view_fixture.h"

#include "../launcher/UpdateServer.h"
#include "MessageApiDouble.h"

#include "launcher/uAutoUpdate.h"
#include "settings/TLSettingsGeneral.h"

#include "app/SplashForm.h"
#include <QAction>
#include <QMenu>

using namespace mainview;
using namespace updatetest;

namespace {

// Runs whole update checks without a dialog, against an information file served on the loopback
// interface, with the program-wide hooks replaced by recorders. SetUp puts the server's file, the
// address variable and the hooks in place before any window exists; OpenWithUpdate then builds the
// window, and the tests trigger the menu item or call AppEventsIdle. Starts, Ends and Confirmed
// hold what the hooks saw, and the tests wait on Ends before reading the outcome. TearDown undoes
// SetUp in reverse, after the window is gone.
class MainUpdateTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        ASSERT_GT(Server.Port(), 0);
        Server.Serve(QStringLiteral("v.htm"), InfoFile(QStringLiteral("Trovelander"), QStringLiteral("999.0")));
        FEnv = std::make_unique<testsupport::TScopedEnv>("TROVELANDER_UPDATE_INFO_URL",
                                                         Server.Url(QStringLiteral("v.htm")).toUtf8());
        // The hooks are reached by reference and outlive the test, and the ones set below capture
        // this fixture, so TearDown must put the saved copy back.
        FSavedHooks = AutoUpdateHooks();
        AutoUpdateHooks().Confirm = [this](const QString &, const QString &newer) {
            Confirmed.append(newer);
            return TAutoUpdateAnswer::Postpone;
        };
        AutoUpdateHooks().OnCheckStarted = [this](TAutoUpdateCheck *) { ++Starts; };
        AutoUpdateHooks().OnCheckFinished = [this] { ++Ends; };
        // Ten days back makes a daily schedule due; a test that needs another age sets its own
        // before opening the window.
        TrovelanderSetting::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-10);
        TrovelanderSetting::AutoUpdateDontAskBefore = TrovelanderSetting::AutoUpdateLastChecked;
    }
    void TearDown() override
    {
        Window.reset();
        AutoUpdateHooks() = FSavedHooks;
        FEnv.reset();
        MainViewTest::TearDown();
    }
    // The window as the program makes it: the update command before the menus.
    TfrmMainGui &OpenWithUpdate()
    {
        // The assignment builds the new window before it destroys an old one, so a caller that
        // loops resets Window first to keep two from existing together.
        Window = std::make_unique<TfrmMainGui>(QStringList{QStringLiteral("trovelander")});
        TfrmMainGui &w = *Window;
        w.CreateViewActions();
        w.CreateUpdateActions();
        w.CreateEventHooks();
        w.BuildMenusAndToolbars();
        w.resize(800, 500);
        return w;
    }

    TUpdateServer Server;
    testsupport::TMessageApiDouble Dlg;
    QStringList Confirmed;
    int Starts = 0, Ends = 0;

private:
    std::unique_ptr<testsupport::TScopedEnv> FEnv;
    TAutoUpdateHooks FSavedHooks;
};

} // namespace

TEST_F(MainUpdateTest, HelpMenuChecksNowEvenWhenCheckedToday)
{
    // Either setting alone would hold back the automatic check, so a check that still runs owes
    // nothing to the schedule.
    TrovelanderSetting::AutoUpdateFrequency = TrovelanderSetting::aufNever;
    TrovelanderSetting::AutoUpdateLastChecked = QDateTime::currentDateTime();
    TfrmMainGui &w = OpenWithUpdate();
    auto *help = w.findChild<QMenu *>(QStringLiteral("TLHelp1"));
    ASSERT_NE(help, nullptr);
    QAction *item = w.Act(QStringLiteral("itCheckForUpdates"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(help->actions().contains(item));
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(help->menuAction()->isVisible());
    item->trigger();
    ASSERT_TRUE(WaitFor([&] { return Ends == 1; }, 20000));
    EXPECT_EQ(Confirmed, QStringList{QStringLiteral("999.0")});
    EXPECT_FALSE(AutoUpdateBusy());
}

TEST_F(MainUpdateTest, IdleStartsTheAutomaticCheckOnlyWhenAllowed)
{
    struct TCase
    {
        const char *What;
        TrovelanderSetting::TAutoUpdateFrequency Freq;
        int Days; // since the last check
        int Starts;
    };
    // Three days is less than a week, so the weekly case is not due, and "never" stays at 0 even
    // after 400 days.
    const TCase cases[] = {
        {"daily, due", TrovelanderSetting::aufDaily, 10, 1},
        {"never", TrovelanderSetting::aufNever, 400, 0},
        {"weekly, checked three days ago", TrovelanderSetting::aufWeekly, 3, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Starts = Ends = 0;
        Confirmed.clear();
        TrovelanderSetting::AutoUpdateFrequency = c.Freq;
        TrovelanderSetting::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-c.Days);
        TfrmMainGui &w = OpenWithUpdate();
        bool done = false;
        if (Splash)
            Splash->hide(); // start-up is over
        w.AppEventsIdle(done);
        // The start is counted inside the idle call itself, so it can be read at once; only the
        // end has to be waited for.
        EXPECT_EQ(Starts, c.Starts);
        if (c.Starts) {
            ASSERT_TRUE(WaitFor([&] { return Ends == 1; }, 20000));
            EXPECT_EQ(Confirmed.size(), 1);
            // Checked now: the next idle moments ask nothing.
            w.AppEventsIdle(done);
            EXPECT_EQ(Starts, 1);
        }
        Window.reset();
    }
}
