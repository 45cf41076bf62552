// The panel's folder tabs: what a tab keeps and brings back, locked tabs,
// the close rules, the mouse on the row of tabs and the tab commands.
#include "test_frame_fixture.h"

#include "MessageApiDouble.h"

#include "models/frmLVControler.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/lang/TLLanguage.h"

#include <QTest>

using namespace testsupport;

namespace {

// Drives the panel's tabs through the commands and mouse events a user would cause, then compares
// the tab list, the active index and the folder shown. SetUp leaves one shown panel with a single
// tab on folder A, and the tests build on that state. Commands go to the frame, clicks go to the
// strip at positions worked out from its current layout, and results are read back from the tab
// set, the strip and the controller. Dialogs are answered by a scripted double, so the close rules
// can be checked without a user.
class FolderTabsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        A = MakeDir(QStringLiteral("a"));
        B = MakeDir(QStringLiteral("b"));
        // Each file is as long as its relative name, so sorting by size has something to order:
        // "a/three.txt" holds 11 bytes, "a/one.txt" and "a/two.txt" 9 each.
        for (const char *n : {"a/one.txt", "a/two.txt", "a/three.txt", "b/x.txt", "b/y.txt"})
            MakeFile(QLatin1String(n), QByteArray(int(strlen(n)), 'z'));
        TFrame2 &f = MakeFrame();
        f.show();
        // The mouse tests aim at rectangles of the strip, so the window has to be up before a test
        // asks for them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.ChangePath(A);
    }
    TTabFolder &Tabs() const { return *Frame->TabFolder; }
    TFolderTabSet *Strip() const { return Frame->TCFolderTabs; }
    QStringList TabPaths() const
    {
        QStringList out;
        for (int32_t i = 0; i < Tabs().Count(); ++i)
            out << Tabs().Items(i)->Path;
        return out;
    }
    // The rectangle is looked up at each call, because opening or closing a tab moves the others.
    void Click(int32_t tab) { QTest::mouseClick(Strip(), Qt::LeftButton, {}, Strip()->TabRect(tab).center()); }
    // Counts from the creation of the panel on, SetUp included, since the log is not cleared in
    // between.
    int TabChanges() const
    {
        int n = 0;
        for (const auto &e : Props.Events)
            n += e.first == pcTabChanged;
        return n;
    }

    TMessageApiDouble Dlg;
    QString A, B;
};

TEST_F(FolderTabsTest, TheFirstFolderMakesTheFirstTabAndFolderChangesFollowTheActiveTab)
{
    EXPECT_FALSE(Frame->SpTBXPnlTabFolder->isHidden()) << "shown unless the ini says otherwise";
    ASSERT_EQ(TabPaths(), QStringList{A});
    EXPECT_EQ(Strip()->TabCaption(0), QStringLiteral("a"));
    // The only tab is unlocked, so it takes over the new folder and no second tab appears.
    Frame->ChangePath(B);
    EXPECT_EQ(TabPaths(), QStringList{B});
    EXPECT_EQ(Tabs().CurrentUsedByClient(), 0);
}

TEST_F(FolderTabsTest, SwitchingTabsBringsBackFolderFocusSortAndStyle)
{
    // Tab A: focus on "two.txt", sorted by size descending, icons.
    Frame->SortList(1, false, true);
    // The two tabs get different folders, focus, sort column, direction and view mode, so a value
    // carried over from the other tab fails a check below.
    Frame->SetLVViewMode(vmIcon);
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("two.txt")));
    // The new tab becomes the active one. What was set above must be stored with tab 0 at this
    // point, as the panel then moves on.
    Frame->NewPageClick();
    ASSERT_EQ(Tabs().Count(), 2);
    EXPECT_EQ(Tabs().ActiveIndex(), 1);
    // Tab B: another folder and another state.
    Frame->ChangePath(B);
    Frame->SortList(0, true, true);
    Frame->SetLVViewMode(vmReport);
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("y.txt")));
    EXPECT_EQ(TabPaths(), (QStringList{A, B}));

    Click(0);
    EXPECT_EQ(Frame->Path(), A);
    EXPECT_EQ(FocusedName(), QStringLiteral("two.txt"));
    EXPECT_EQ(Ctl().SortColumn(), 1);
    EXPECT_FALSE(Ctl().SortOrderAsc());
    EXPECT_EQ(Frame->ViewMode(), vmIcon);
    // The list must come back without a vertical scroll offset.
    EXPECT_EQ(Frame->ListLayer()->OffsetXY().y(), 0);
    EXPECT_EQ(Tabs().CurrentUsedByClient(), 0);

    Click(1);
    EXPECT_EQ(Frame->Path(), B);
    EXPECT_EQ(FocusedName(), QStringLiteral("y.txt"));
    EXPECT_EQ(Ctl().SortColumn(), 0);
    EXPECT_TRUE(Ctl().SortOrderAsc());
    EXPECT_EQ(Frame->ViewMode(), vmReport);
    EXPECT_EQ(TabPaths(), (QStringList{A, B})) << "switching changes no tab's folder";
}

TEST_F(FolderTabsTest, ALockedTabNavigatingElsewhereOpensANewTab)
{
    // The lock command acts on the tab marked as under the popup menu, so the mark has to be set
    // first.
    Tabs().SetTabUnderPopup(0);
    Frame->ToggleLockPageClick();
    ASSERT_TRUE(Tabs().Items(0)->Lock);
    Frame->ChangePath(B);
    EXPECT_EQ(TabPaths(), (QStringList{A, B}));
    EXPECT_EQ(Tabs().ActiveIndex(), 1);
    EXPECT_EQ(Frame->Path(), B);
    // Back on the locked tab: its own folder, still locked, no new tab.
    Click(0);
    EXPECT_EQ(Frame->Path(), A);
    EXPECT_EQ(TabPaths(), (QStringList{A, B}));
    EXPECT_TRUE(Tabs().Items(0)->Lock);
    EXPECT_EQ(Strip()->TabImageIndex(0), TFolderTabSet::kLockImage);
}

TEST_F(FolderTabsTest, TheLastTabIsNeverClosedAndALockedOneOnlyAfterAYes)
{
    // Tab 0 is the only one, so the request ends in an error box and the count stays at 1.
    Frame->CloseThisPageClick(0);
    EXPECT_EQ(Tabs().Count(), 1);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
    EXPECT_EQ(Dlg.Calls()[0].Title, TLText("TLListTabFolderEmptyTitle"));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);

    Frame->NewPageClick();
    Frame->ChangePath(B);
    Tabs().SetTabUnderPopup(1);
    Frame->ToggleLockPageClick();
    // No has to come first: it leaves both tabs, so the same locked tab can be asked about again.
    // Yes then takes the count from 2 to 1.
    const struct
    {
        int32_t Answer;
        int Left;
    } answers[] = {{mrNo, 2}, {mrYes, 1}};
    for (const auto &a : answers) {
        Dlg.Script(a.Answer);
        QTest::mouseClick(Strip(), Qt::LeftButton, {}, Strip()->CloseButtonRect(1).center());
        EXPECT_EQ(Tabs().Count(), a.Left);
        EXPECT_EQ(Dlg.Calls().back().MsgID, QStringLiteral("List_TabRemoveLocked"));
        EXPECT_EQ(Dlg.Calls().back().Icon, tiWarning);
    }
    // The active tab closed: the panel shows the tab that comes back.
    EXPECT_EQ(Frame->Path(), A);
    EXPECT_EQ(Tabs().CurrentUsedByClient(), 0);
    EXPECT_GE(TabChanges(), 3);
}

TEST_F(FolderTabsTest, ClosingAnotherTabKeepsTheActiveOne)
{
    Frame->NewPageClick();
    Frame->ChangePath(B);
    // A background tab copies the current folder but leaves the active index at 1.
    Frame->NewPageBackGroundClick();
    ASSERT_EQ(TabPaths(), (QStringList{A, B, B}));
    EXPECT_EQ(Tabs().ActiveIndex(), 1);
    // Removing tab 0 shifts the active tab from index 1 to 0. Both remaining tabs show B, so only
    // the index tells whether the right one stayed active.
    Frame->CloseThisPageClick(0);
    EXPECT_EQ(TabPaths(), (QStringList{B, B}));
    EXPECT_EQ(Tabs().ActiveIndex(), 0);
    EXPECT_EQ(Frame->Path(), B);
}

TEST_F(FolderTabsTest, DoubleClickAndMiddleClickOpenAndCloseTabs)
{
    // Without auto-fit the single tab leaves free room at the right end of the strip, which the
    // empty point needs; the TabAt check confirms it.
    Strip()->SetAutoFit(false);
    const QPoint empty(Strip()->width() - 5, Strip()->TabRect(0).center().y());
    ASSERT_EQ(Strip()->TabAt(empty), -1);
    QTest::mouseDClick(Strip(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(TabPaths(), (QStringList{A, A}));
    EXPECT_EQ(Tabs().UnderDBlClick(), -2);

    QTest::mouseDClick(Strip(), Qt::LeftButton, {}, Strip()->TabRect(0).center());
    EXPECT_EQ(Tabs().Count(), 1);

    // A second tab is opened again so that the middle click does not meet the rule for the last
    // tab.
    QTest::mouseDClick(Strip(), Qt::LeftButton, {}, empty);
    ASSERT_EQ(Tabs().Count(), 2);
    QTest::mouseClick(Strip(), Qt::MiddleButton, {}, Strip()->TabRect(1).center());
    EXPECT_EQ(Tabs().Count(), 1);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(FolderTabsTest, HiddenRowNewPageOnlyWithoutTabAndNoClose)
{
    Frame->ShowHideTabFoldersClick();
    ASSERT_TRUE(Frame->SpTBXPnlTabFolder->isHidden());
    EXPECT_FALSE(Tabs().Visible());
    Frame->NewPageClick();
    Frame->NewPageBackGroundClick();
    EXPECT_EQ(Tabs().Count(), 1);
    Frame->ShowHideTabFoldersClick();
    // Two tabs are needed here: with one, the rule for the last tab would also explain why nothing
    // closes once the row is hidden.
    Frame->NewPageClick();
    ASSERT_EQ(Tabs().Count(), 2);
    Frame->ShowHideTabFoldersClick();
    Frame->CloseThisPageClick(0);
    Frame->CloseAllUnlockedPageClick();
    EXPECT_EQ(Tabs().Count(), 2);
}

TEST_F(FolderTabsTest, PreviousAndNextWrapAround)
{
    Frame->NewPageClick();
    Frame->ChangePath(B);
    Frame->NewPageClick();
    Frame->ChangePath(W);
    ASSERT_EQ(TabPaths(), (QStringList{A, B, W}));
    const struct
    {
        bool Next;
        int32_t Active;
        // The walk starts on tab 2 of 3. Next wraps to 0 and goes on to 1; previous goes back to
        // 0, wraps to 2 and ends on 1.
        QString Path;
    } steps[] = {{true, 0, A}, {true, 1, B}, {false, 0, A}, {false, 2, W}, {false, 1, B}};
    for (const auto &s : steps) {
        if (s.Next)
            Frame->TCFScrollRightExecute();
        else
            Frame->TCFScrollLeftExecute();
        EXPECT_EQ(Tabs().ActiveIndex(), s.Active);
        EXPECT_EQ(Frame->Path(), s.Path);
    }
}

TEST_F(FolderTabsTest, CloseAllUnlockedKeepsLockedTabsAndShowsTheActiveOne)
{
    Frame->NewPageClick();
    Frame->ChangePath(B);
    Tabs().SetTabUnderPopup(1);
    Frame->ToggleLockPageClick();
    Frame->NewPageClick();
    Frame->ChangePath(W);
    // The active tab W is unlocked and goes along with A, so the panel must move to the surviving
    // locked tab B.
    Frame->CloseAllUnlockedPageClick();
    EXPECT_EQ(TabPaths(), QStringList{B});
    EXPECT_EQ(Frame->Path(), B);
}

TEST_F(FolderTabsTest, ATabWhoseFolderIsGoneOpensItsNearestParent)
{
    const QString deep = MakeDir(QStringLiteral("b/c/d"));
    Frame->NewPageClick();
    Frame->ChangePath(deep);
    Click(0);
    ASSERT_EQ(Frame->Path(), A);
    // The folder goes while the other tab is active. With b/c missing, the nearest existing parent
    // of b/c/d is b, which is B.
    ASSERT_TRUE(QDir(B + QStringLiteral("/c")).removeRecursively());
    Click(1);
    EXPECT_EQ(Frame->Path(), B);
    EXPECT_TRUE(Dlg.Calls().isEmpty()) << "nothing more is said";
}

} // namespace
