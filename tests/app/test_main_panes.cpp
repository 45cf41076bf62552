// The main window's answers to its panes: notifications, queries, the active
// pane and the other pane, over real folders.
#include "test_main_panes_fixture.h"

#include "app/frmCreateItem.h"
#include "navigation/frmDiskInfos.h"
#include "panel/frmLVNavHosts.h"
#include "platform/lang/TLLanguage.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>

using namespace testsupport;

namespace {

class MainPanesNotifyTest : public MainPanesTest
{
protected:
    // Renames a file of the left pane through its list layer, as the rename
    // editor's confirmation does.
    void RenameInLeft(const QString &from, const QString &to)
    {
        TFrame2 *left = Win->Frame21;
        const int i = IndexOf(left, from);
        ASSERT_GE(i, 0);
        left->ListLayer()->SetFocusedItemIndex(i);
        QString name = to;
        Tick += 1000;
        left->OnLVQueryEdited(i, name);
        ASSERT_GE(IndexOf(left, to), 0);
    }
};

TEST_F(MainPanesNotifyTest, ARenameRefreshesTheOtherPaneOnlyWhenItShowsTheSameFolder)
{
    const QString same = MakeDir(QStringLiteral("same"));
    const QString other = MakeDir(QStringLiteral("other"));
    // Letter case makes another folder: "Same" is not "same".
    const QString sameUpper = MakeDir(QStringLiteral("Same"));
    MakeFile(QStringLiteral("same/a.txt"));
    MakeWindow();
    ShowWindow();
    TFrame2 *left = Win->Frame21;
    TFrame2 *right = Win->Frame22;
    left->ChangePath(same);

    const struct
    {
        const char *Case;
        QString RightFolder;
        bool Refreshed;
    } cases[] = {
        {"same folder", same, true},
        {"another folder", other, false},
        {"same name in other letter case", sameUpper, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        right->ChangePath(c.RightFolder);
        ListOf(left)->setFocus();
        ASSERT_TRUE(WaitFor([&] { return Win->FrmLVFocused == left; }));
        // A file appears behind the right pane's back; only a re-read shows it.
        const QString behind = QStringLiteral("behind%1.txt").arg(n);
        ASSERT_TRUE(WriteFile(c.RightFolder + u'/' + behind, "x"));
        const QString from = n == 0 ? QStringLiteral("a.txt") : QStringLiteral("b%1.txt").arg(n - 1);
        RenameInLeft(from, QStringLiteral("b%1.txt").arg(n));
        ++n;
        EXPECT_EQ(IndexOf(right, behind) >= 0, c.Refreshed);
        QCoreApplication::processEvents();
        // The keyboard stays in the pane where the rename happened.
        EXPECT_TRUE(ListOf(left)->hasFocus());
        EXPECT_EQ(Win->FrmLVFocused, left);
    }
}

TEST_F(MainPanesNotifyTest, TheDiskInformationComesFromTheMountAndNotFromVirtualFolders)
{
    MakeWindow();
    TFrame2 *right = Win->Frame22;
    const struct
    {
        const char *Case;
        PCItemIDList Folder;
        QString Path;
        bool Asks;
    } cases[] = {
        {"Computer", TLMyComputerPIDL, QString(), false},
        {"Desktop", TLDesktopVirtPIDL, QString(), false},
        {"a real folder", nullptr, W, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        if (c.Path.isEmpty())
            right->ChangePath(c.Folder, nullptr);
        else
            right->ChangePath(c.Path);
        right->OnQueryMoreDiskInfos(right);
        // A folder's mount opens the disk properties; virtual folders have none.
        auto *dialog = Win->findChild<TDiskInfos *>();
        EXPECT_EQ(dialog != nullptr, c.Asks);
        if (dialog) {
            EXPECT_EQ(dialog->DiskToAnalyse, TfrmMainPanesTestAccess::DiskOfPane(*Win, right));
            dialog->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(Win->findChild<TDiskInfos *>(), nullptr) << "it frees itself";
        }
        EXPECT_EQ(TfrmMainPanesTestAccess::DiskOfPane(*Win, right).isEmpty(), !c.Asks);
    }
    // The disk of a folder is the mount that holds it.
    right->ChangePath(W);
    EXPECT_TRUE(W.startsWith(TfrmMainPanesTestAccess::DiskOfPane(*Win, right)));
}

TEST_F(MainPanesNotifyTest, TheOtherPaneFollowsTheOppositeTabControlsActivePage)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    // Nobody active yet: the left pane becomes the active one.
    w.FrmLVFocused = nullptr;
    EXPECT_EQ(w.FrmLVSlave(), w.Frame22);
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);

    // The "Events" and "Preview" pages still give the side's main pane.
    w.PcRight->setCurrentWidget(w.ErrorLog);
    EXPECT_EQ(w.FrmLVSlave(), w.Frame22);
    w.PcRight->setCurrentWidget(w.RVisual);
    EXPECT_EQ(w.FrmLVSlave(), w.Frame22);

    // A search page: its own pane.
    TFrame2 *search = AddSearchPage(w.PcRight);
    EXPECT_EQ(w.FrmLVSlave(), search);

    // From the right side the other pane is on the left.
    w.FrameLVEnter(w.Frame22);
    EXPECT_EQ(w.FrmLVSlave(), w.Frame21);
    w.PCLeft->setCurrentWidget(w.LVisual);
    EXPECT_EQ(w.FrmLVSlave(), w.Frame21);
}

TEST_F(MainPanesNotifyTest, HistoryNotificationsEnableOnlyTheSendersSide)
{
    const QString a = MakeDir(QStringLiteral("a"));
    const QString b = MakeDir(QStringLiteral("b"));
    MakeWindow();
    TfrmMainGui &w = *Win;
    QAction *backL = w.Act(QStringLiteral("ActBackwardL"));
    QAction *backR = w.Act(QStringLiteral("ActBackwardR"));
    QAction *fwdL = w.Act(QStringLiteral("ActForwardL"));
    w.Frame21->ChangePath(a);
    w.Frame21->ChangePath(b);
    w.Frame22->ChangePath(a);
    w.Frame22->ChangePath(b);
    ASSERT_TRUE(backL->isEnabled());
    ASSERT_TRUE(backR->isEnabled());

    Tick += 1000;
    backL->trigger();
    EXPECT_EQ(w.Frame21->Path(), a);
    EXPECT_TRUE(fwdL->isEnabled());
    // Going back to the first folder disables only that side's "Backward".
    for (int guard = 0; backL->isEnabled() && guard < 10; ++guard) {
        Tick += 1000;
        backL->trigger();
    }
    const QString first = w.Frame21->Path();
    EXPECT_FALSE(backL->isEnabled());
    EXPECT_TRUE(backR->isEnabled());
    // A disabled command does nothing even when run.
    backL->trigger();
    EXPECT_EQ(w.Frame21->Path(), first);
    for (int guard = 0; fwdL->isEnabled() && guard < 10; ++guard) {
        Tick += 1000;
        fwdL->trigger();
    }
    EXPECT_EQ(w.Frame21->Path(), b);

    // A search page's pane changes neither side.
    TFrame2 *search = AddSearchPage(w.PcRight);
    w.FramePropertyChanged(search, pcBackWard, false);
    w.FramePropertyChanged(search, pcForward, true);
    EXPECT_TRUE(backL->isEnabled());
    EXPECT_TRUE(backR->isEnabled());
    EXPECT_FALSE(fwdL->isEnabled());
    EXPECT_FALSE(w.Act(QStringLiteral("ActForwardR"))->isEnabled());
}

TEST_F(MainPanesNotifyTest, RootAndUpItemsFollowTheDesktopRootAndDragMarksBothPanes)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    QWidget *rootL = w.findChild<QWidget *>(QStringLiteral("itGotoRootL"));
    QWidget *upL = w.findChild<QWidget *>(QStringLiteral("itGoUpDirL"));
    QWidget *upR = w.findChild<QWidget *>(QStringLiteral("itGoUpDirR"));
    ASSERT_TRUE(rootL && upL && upR);
    w.Frame22->ChangePath(W);
    w.Frame21->ChangePath(W);
    w.Frame21->ChangePath(TLDesktopVirtPIDL, nullptr);
    EXPECT_FALSE(rootL->isEnabled());
    EXPECT_FALSE(upL->isEnabled());
    EXPECT_TRUE(upR->isEnabled());
    w.Frame21->ChangePath(TLMyComputerPIDL, nullptr);
    EXPECT_TRUE(rootL->isEnabled());
    EXPECT_TRUE(upL->isEnabled());

    w.FramePropertyChanged(w.Frame21, pcBeginDrag, true);
    EXPECT_TRUE(w.Frame21->DragDropFromThisApp && w.Frame22->DragDropFromThisApp);
    w.FramePropertyChanged(w.Frame22, pcEndDrag, true);
    EXPECT_FALSE(w.Frame21->DragDropFromThisApp || w.Frame22->DragDropFromThisApp);
}

TEST_F(MainPanesNotifyTest, TheStyleCommandsOfTheSendersSideFollowItsListStyle)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame22->ChangePath(W);
    w.Frame22->SetLVViewMode(vmList);
    w.FramePropertyChanged(w.Frame22, pcViewStyleWithThumb, true);
    EXPECT_TRUE(w.Act(QStringLiteral("ActListR"))->isChecked());
    EXPECT_FALSE(w.Act(QStringLiteral("ActReportR"))->isChecked());
    EXPECT_FALSE(w.Act(QStringLiteral("ActListL"))->isChecked());
    w.Frame22->SetLVViewMode(vmThumbs);
    w.FramePropertyChanged(w.Frame22, pcViewStyleWithThumb, true);
    EXPECT_TRUE(w.Act(QStringLiteral("ActThumbsR"))->isChecked());
    EXPECT_FALSE(w.Act(QStringLiteral("ActListR"))->isChecked());
}

TEST_F(MainPanesNotifyTest, TheActivePaneIsTheLastEnteredAndStaysWhenTheFocusLeaves)
{
    MakeWindow();
    ShowWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(W);
    w.Frame22->ChangePath(W);
    auto *outside = new QLineEdit(w.centralWidget());
    outside->setObjectName(QStringLiteral("edOutside"));
    outside->show();

    ListOf(w.Frame22)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.FrmLVFocused == w.Frame22; }));
    outside->setFocus();
    ASSERT_TRUE(WaitFor([&] { return outside->hasFocus(); }));
    EXPECT_EQ(w.FrmLVFocused, w.Frame22);
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.FrmLVFocused == w.Frame21; }));
    EXPECT_EQ(w.FrmLVSlave(), w.Frame22);

    // A focus that only passes through the other pane within one piece of
    // work (a re-read puts it in its list, the command puts it back) does
    // not make that pane the active one.
    ListOf(w.Frame22)->setFocus();
    // The command still runs and still works on the pane it started with.
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);
    ListOf(w.Frame21)->setFocus();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);
    EXPECT_EQ(Win->findChild<QToolButton *>(QStringLiteral("itSimpRibHistory"))->defaultAction(),
              w.Act(QStringLiteral("ActHistoryL")));
}

TEST_F(MainPanesNotifyTest, TheDrivePaneOpensOnOneSideAtATime)
{
    MakeWindow();
    ShowWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(W);
    w.Frame22->ChangePath(W);
    w.FrameLVEnter(w.Frame21);
    for (const char *name : {"ActShowHideDrivePaneL", "ActShowHideDrivePaneR", "ActShowHideTreeL", "ActShowHideTreeR"})
        EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
    // A control inside a pane asks to expand its drive pane (the drive bar's
    // own button, once it is there).
    w.FrameOnQueryExpandDrives(ListOf(w.Frame22));
    EXPECT_TRUE(w.Frame22->svDrives->isVisible());
    // The left pane's drive pane closes the other one.
    w.FrameOnQueryExpandDrives(ListOf(w.Frame21));
    EXPECT_TRUE(w.Frame21->svDrives->isVisible());
    EXPECT_FALSE(w.Frame22->svDrives->isVisible());
    // Asked again, it closes.
    w.FrameOnQueryExpandDrives(ListOf(w.Frame21));
    EXPECT_FALSE(w.Frame21->svDrives->isVisible());
}

TEST_F(MainPanesNotifyTest, TheHistoryDropDownListsRecentFoldersSortedAndChecksTheCurrentOne)
{
    const QString b = MakeDir(QStringLiteral("Beta & Co"));
    const QString a = MakeDir(QStringLiteral("alpha"));
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(b);
    w.Frame21->ChangePath(a);
    QMenu *menu = TfrmMainPanesTestAccess::HistoryMenu(w, w.Frame21);
    QStringList captions, paths;
    QString checked;
    for (QAction *item : menu->actions()) {
        captions << item->text();
        paths << item->toolTip();
        if (item->isChecked())
            checked = item->toolTip();
    }
    // Sorted by path, letter case aside; captioned with the folders' names
    // ("&" shown as such), the path as hint.
    const int ia = paths.indexOf(a);
    const int ib = paths.indexOf(b);
    ASSERT_GE(ia, 0);
    ASSERT_EQ(ib, ia + 1);
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(paths, sorted);
    EXPECT_EQ(captions.at(ia), QStringLiteral("alpha"));
    EXPECT_EQ(captions.at(ib), QStringLiteral("Beta && Co"));
    EXPECT_EQ(checked, a);
    // Choosing an entry opens it in that pane.
    Tick += 1000;
    menu->actions().at(ib)->trigger();
    EXPECT_EQ(w.Frame21->Path(), b);
}

TEST_F(MainPanesNotifyTest, QueriesOfDialogsStillToComeSayTheyAreNotAvailable)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(W);
    w.Frame22->ChangePath(TLMyComputerPIDL, nullptr);
    Dlg.ClearCalls();
    // A folder takes new items: the create-item dialog opens on the chosen type.
    int created = 0;
    TformCreateItem::SetShowInterceptorForTests([&](TformCreateItem &d) {
        ++created;
        EXPECT_EQ(d.ItemToCreateTag(), -3);
        return int(QDialog::Rejected);
    });
    w.Frame21->OnQueryShellNew(w.Frame21, -3);
    w.Frame22->OnQueryShellNew(w.Frame22, 0);
    TformCreateItem::SetShowInterceptorForTests(nullptr);
    // The favourites manager exists now: test_favourites.cpp covers it. The
    // hash tool too: the query runs the hash command (test_MainHash.cpp).
    std::vector<QStringList> starts;
    w.OnStartDetachedForTests = [&](const QString &, const QStringList &arguments) {
        starts.push_back(arguments);
        return true;
    };
    w.Frame21->OnQueryHashVT(w.Frame21);
    EXPECT_EQ(created, 1);
    const auto calls = Dlg.Calls();
    ASSERT_GE(calls.size(), 1);
    // Nothing can be created in a virtual folder: an error, not a promise.
    EXPECT_EQ(calls[0].Text, TLText("frmMainShellNewInVirtual"));
    EXPECT_EQ(calls[0].Type, MB_ICONERROR);
    // The hash tool started on the pane's item, or there was nothing to hash.
    EXPECT_LE(calls.size(), 2);
    if (calls.size() == 2) {
        EXPECT_EQ(calls[1].Text, TLText("TLErrNoItemSelected"));
    }
    for (const QStringList &arguments : starts)
        EXPECT_EQ(arguments.value(0), QStringLiteral("-TLHash"));
    for (const auto &call : calls)
        EXPECT_NE(call.Text, TLText("frmMainNotAvailableYet").arg(TLText("frmMainFeatureHash")));
}

} // namespace
