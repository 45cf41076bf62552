// The folder tabs in the running window: the tab commands from the keyboard
// and the menus, on the active pane only, and tabs that outlive the program.
#include "test_main_view_fixture.h"

#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace mainview;

namespace {

// Gives the folder of each tab in strip order, index 0 first, so one list comparison checks the
// number, the order and the paths of a pane's tabs together.
QStringList TabPaths(TFrame2 *f)
{
    QStringList out;
    for (int32_t i = 0; i < f->TabFolder->Count(); ++i)
        out << f->TabFolder->Items(i)->Path;
    return out;
}

// Start makes the two folders, opens the window on them and hands the keyboard to the left pane. A
// test calls it first: until then A and B are empty and there is no list for Key to send to.
class TabCommandsTest : public MainViewTest
{
protected:
    // The window on a and b with the keyboard in the left pane's list.
    TfrmMainGui &Start()
    {
        A = MakeFolder(QStringLiteral("a"), 3);
        B = MakeFolder(QStringLiteral("b"), 2);
        TfrmMainGui &w = Open();
        ShowOn(w, A, B);
        // Qt gives a widget the keyboard focus only inside the active window, so the window is
        // activated before the list asks for focus. Both can arrive late, hence the wait below.
        w.activateWindow();
        ListOf(w.Frame21)->setFocus();
        EXPECT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
        Activate(w, w.Frame21);
        return w;
    }
    // Keys go to the left pane's list whichever pane is active. Pending events are processed
    // before returning, so a check right after the call sees their effect too.
    void Key(TfrmMainGui &w, Qt::Key k, Qt::KeyboardModifiers m)
    {
        QTest::keyClick(ListOf(w.Frame21), k, m);
        QCoreApplication::processEvents();
    }
    QString A, B;
};

// One chain of steps on the left pane, each starting from the tabs the last one left: [A], [A, A],
// [A, B], [A, B, B], then closed down to a single tab.
TEST_F(TabCommandsTest, CtrlTCtrlWAndCtrlTabWorkOnTheActivePane)
{
    TfrmMainGui &w = Start();
    ASSERT_EQ(TabPaths(w.Frame21), QStringList{A});
    ASSERT_EQ(TabPaths(w.Frame22), QStringList{B});

    Key(w, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(TabPaths(w.Frame21), (QStringList{A, A}));
    EXPECT_EQ(w.Frame21->TabFolder->ActiveIndex(), 1);
    // Moves only the shown tab, index 1. The next new tab then has to be a copy of B, which tells
    // the active tab's folder from the first tab's.
    w.Frame21->ChangePath(B);
    Key(w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(TabPaths(w.Frame21), (QStringList{A, B, B}));
    EXPECT_EQ(w.Frame21->TabFolder->ActiveIndex(), 1) << "a background tab is not shown";
    EXPECT_EQ(TabPaths(w.Frame22), QStringList{B}) << "the other pane keeps its tabs";

    // "Previous tab" goes back, "Next tab" forward.
    Key(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.Frame21->TabFolder->ActiveIndex(), 0);
    EXPECT_EQ(w.Frame21->Path(), A);
    // Qt reports Shift+Tab as Key_Backtab, so that key is sent together with both modifiers. From
    // index 0 of three tabs, 1 is the next tab, while wrapping backwards would give 2.
    Key(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.Frame21->TabFolder->ActiveIndex(), 1);
    EXPECT_EQ(w.Frame21->Path(), B);

    Key(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.Frame21->TabFolder->Count(), 2);
    Key(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.Frame21->TabFolder->Count(), 1);
    // Closing from three tabs down to one raises no box, so the single call counted below belongs
    // to the third Ctrl+W.
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    Key(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.Frame21->TabFolder->Count(), 1);
    ASSERT_EQ(Dlg.Calls().size(), 1) << "the last tab stays, and the user is told";
    EXPECT_EQ(Dlg.Calls()[0].Title, TLText("TLListTabFolderEmptyTitle"));

    // With the row of tabs hidden, Ctrl+W does nothing.
    Key(w, Qt::Key_T, Qt::ControlModifier);
    // Two tabs are needed here: with only one, the count would stay the same whether or not the
    // key was ignored.
    ASSERT_EQ(w.Frame21->TabFolder->Count(), 2);
    w.Act(QStringLiteral("actTCFShowHideTabFolders"))->trigger();
    ASSERT_TRUE(w.Frame21->SpTBXPnlTabFolder->isHidden());
    Key(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.Frame21->TabFolder->Count(), 2);
}

TEST_F(TabCommandsTest, TheTabCommandsAreInTheMenusAndThePanesTabMenu)
{
    TfrmMainGui &w = Start();
    for (const char *name : {"actTCFNew", "actTCFNewBack", "actTCFDelete", "actTCFDeleteByMenu", "actTCFScrollLeft",
                             "actTCFScrollRight", "actTCFToggleLock", "actTCFAllUnlocked"}) {
        QAction *a = w.Act(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
        // In a menu itself, or run by an entry of the pane's tab menu (the
        // tab under that menu is the one "Close this tab" closes there).
        bool inMenu = false;
        // An entry without the property yields a null pointer, which cannot match because the
        // command was checked for null above.
        for (QMenu *m : w.findChildren<QMenu *>())
            for (QAction *entry : m->actions())
                inMenu = inMenu || entry == a || entry->property("TLBoundCommand").value<QObject *>() == a;
        EXPECT_TRUE(inMenu) << name;
    }
    EXPECT_EQ(w.Act(QStringLiteral("actTCFScrollLeft"))->text(), QStringLiteral("Previous tab"));
    EXPECT_EQ(w.Act(QStringLiteral("actTCFScrollRight"))->text(), QStringLiteral("Next tab"));

    // The pane's tab menu runs the window's commands on the tab under it.
    auto *menu = w.Frame21->findChild<QMenu *>(QStringLiteral("puTabFolder"));
    ASSERT_NE(menu, nullptr);
    auto *newPage = menu->findChild<QAction *>(QStringLiteral("NewPage"));
    ASSERT_NE(newPage, nullptr);
    newPage->trigger();
    ASSERT_EQ(w.Frame21->TabFolder->Count(), 2);
    TFolderTabSet *strip = w.Frame21->TCFolderTabs;
    // The popup handler has to run before the entry is triggered, since its point picks the tab
    // the entry works on: tab 0 for the lock, then tab 1 for the closing.
    w.Frame21->TabFolder->TCFolderTabsContextPopup(strip->TabRect(0).center());
    menu->findChild<QAction *>(QStringLiteral("ToggleLockPage"))->trigger();
    EXPECT_TRUE(w.Frame21->TabFolder->Items(0)->Lock);
    w.Frame21->TabFolder->TCFolderTabsContextPopup(strip->TabRect(1).center());
    menu->findChild<QAction *>(QStringLiteral("CloseThisPage"))->trigger();
    EXPECT_EQ(w.Frame21->TabFolder->Count(), 1);
    // The tab left over is the locked one, which shows that tab 1 was closed and not tab 0.
    EXPECT_TRUE(w.Frame21->TabFolder->Items(0)->Lock);
}

// The left pane is saved as [A, B] with tab 0 locked and tab 1 shown, the right one as three tabs
// on B with tab 0 shown. The inner block ends the reference to the first window along with that
// window.
TEST_F(TabCommandsTest, TabsSurviveARestart)
{
    {
        TfrmMainGui &w = Start();
        w.Frame21->NewPageClick();
        w.Frame21->ChangePath(B);
        // Aims the lock at tab 0 while tab 1 is the shown one, so the lock and the active index
        // are restored on different tabs.
        w.Frame21->TabFolder->SetTabUnderPopup(0);
        w.Frame21->ToggleLockPageClick();
        w.Frame22->NewPageBackGroundClick();
        w.Frame22->NewPageBackGroundClick();
        ASSERT_EQ(TabPaths(w.Frame22), (QStringList{B, B, B}));
        Window.reset(); // closing saves both panes' tabs
    }
    // The file is read before the second window opens, so a fault in saving shows up apart from
    // one in loading.
    TMemIniFile ini(TrovelanderSetting::TLIniFilePath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TabFolder1"), QStringLiteral("Count"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TabFolder2"), QStringLiteral("Count"), 0), 3);

    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(TabPaths(w.Frame21), (QStringList{A, B}));
    EXPECT_EQ(w.Frame21->TabFolder->ActiveIndex(), 1);
    EXPECT_TRUE(w.Frame21->TabFolder->Items(0)->Lock);
    EXPECT_EQ(w.Frame21->TCFolderTabs->TabImageIndex(0), TFolderTabSet::kLockImage);
    EXPECT_EQ(w.Frame21->Path(), B);
    EXPECT_EQ(TabPaths(w.Frame22), (QStringList{B, B, B}));
    EXPECT_EQ(w.Frame22->TabFolder->ActiveIndex(), 0);
    // Clicking the other tab shows its folder.
    QTest::mouseClick(w.Frame21->TCFolderTabs, Qt::LeftButton, {}, w.Frame21->TCFolderTabs->TabRect(0).center());
    EXPECT_EQ(w.Frame21->Path(), A);
}

// The ini path is shared by the whole program, so it is put back straight after the save and
// before the checks. Otherwise closing the window, which saves the tabs again, would also aim at
// the folder that does not exist.
TEST_F(TabCommandsTest, ASaveThatFailsGoesToTheEventsLog)
{
    TfrmMainGui &w = Start();
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    const QString saved = TrovelanderSetting::TLIniFilePath;
    TrovelanderSetting::TLIniFilePath = Root + QStringLiteral("/no-such-folder/Trovelander.ini");
    w.Frame21->SaveTabFolderToIni();
    TrovelanderSetting::TLIniFilePath = saved;
    // The log has to name the ini section, which tells the reader which pane's tabs were not
    // saved.
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("TabFolder1"))) << memo->toPlainText().toStdString();
    EXPECT_TRUE(Dlg.Calls().isEmpty()) << "no box";
}

} // namespace
