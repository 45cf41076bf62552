// The panel's side panes: the folder tree follows the panel without sending
// it anywhere, a choice in it opens the folder; the drive pane opens and
// closes with its toggle and the focus, and a mount's button returns to the
// folder last shown there.
#include "test_frame_fixture.h"

#include "models/frmLVControler.h"
#include "navigation/frmShellTree.h"
#include "navigation/uFramePanelDrives.h"
#include "platform/shellns/TLMounts.h"

#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;

namespace {

class SidePanesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        A = MakeDir(QStringLiteral("a"));
        Sub = MakeDir(QStringLiteral("a/sub"));
        B = MakeDir(QStringLiteral("b"));
        TFrame2 &f = MakeFrame();
        f.resize(900, 600);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.ChangePath(Sub);
    }
    QString SelectedInTree() const
    {
        PCItemIDList pidl = Frame->frmShellTree1->GetFullPIDL();
        return pidl ? GetPathNameFromAbsoluteID(pidl) : QString();
    }
    QString A, Sub, B;
};

TEST_F(SidePanesTest, OpeningTheTreeShowsThePanelsFolderWithoutGoingThere)
{
    int selects = 0;
    TframeShellTree &tree = *Frame->frmShellTree1;
    auto chained = tree.OnNodeSelect;
    tree.OnNodeSelect = [&](PCItemIDList p) {
        ++selects;
        chained(p);
    };
    QTest::mouseClick(Frame->spShellTree, Qt::LeftButton);
    ASSERT_TRUE(Frame->TreePaneOpen());
    EXPECT_EQ(Frame->spShellTree->arrowType(), Qt::LeftArrow);
    EXPECT_EQ(SelectedInTree(), Sub);
    QTest::qWait(700); // past the tree's rest delay
    EXPECT_EQ(selects, 0) << "the tree's own selection of the shown folder is swallowed";
    EXPECT_EQ(Frame->Path(), Sub);

    // The panel moving elsewhere moves the tree along, still without echo.
    Frame->ChangePath(B);
    EXPECT_EQ(SelectedInTree(), B);

    // A choice in the tree opens that folder; the one shown changes nothing.
    TPidlGuard a(GetPIDLFromPath(A));
    Frame->OnTreeSelectFolder(a.P);
    EXPECT_EQ(Frame->Path(), A);
    CountListings();
    Frame->OnTreeSelectFolder(a.P);
    EXPECT_EQ(Listings, 0) << "selecting the folder already shown does not read it again";

    // Closed, the tree sends the panel nowhere.
    QTest::mouseClick(Frame->spShellTree, Qt::LeftButton);
    ASSERT_FALSE(Frame->TreePaneOpen());
    EXPECT_EQ(Frame->spShellTree->arrowType(), Qt::RightArrow);
    TPidlGuard b(GetPIDLFromPath(B));
    Frame->OnTreeSelectFolder(b.P);
    EXPECT_EQ(Frame->Path(), A);
}

TEST_F(SidePanesTest, TheTreeOpensAgainWithTheWidthTheUserGaveIt)
{
    Frame->SetTreePaneOpen(true);
    EXPECT_EQ(Frame->svTree->width(), 200);
    Frame->splTree->setSizes({260, Frame->splTree->width() - 260});
    emit Frame->splTree->splitterMoved(260, 1);
    Frame->SetTreePaneOpen(false);
    Frame->SetTreePaneOpen(true);
    EXPECT_EQ(Frame->svTree->width(), 260);
}

TEST_F(SidePanesTest, TheDrivePaneClosesWhenTheFocusLeavesItAndAfterEveryFolderChange)
{
    QTest::mouseClick(Frame->spShellDrives, Qt::LeftButton);
    ASSERT_TRUE(Frame->DrivesPaneOpen());
    EXPECT_EQ(Frame->svDrives->width(), 180);
    // The user tabs into the bar and out again.
    auto *button = Frame->FrmPanelDrive1->findChild<QToolButton *>();
    ASSERT_NE(button, nullptr);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 2000));
    Frame->ListLayer()->CurrentListView()->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame->DrivesPaneOpen(); }, 2000));

    Frame->ShowDrivesPane();
    ASSERT_TRUE(Frame->DrivesPaneOpen());
    Frame->ChangePath(B);
    EXPECT_FALSE(Frame->DrivesPaneOpen());
}

TEST_F(SidePanesTest, AMountsButtonReturnsToTheFolderLastShownThereOtherPlacesOpenThemselves)
{
    const QString mount = MountPointOfPath(Sub);
    ASSERT_FALSE(mount.isEmpty());
    TPidlGuard root(GetPIDLFromPath(mount));
    ASSERT_NE(root.P, nullptr);
    Frame->ChangePath(Sub);
    Frame->ChangePath(TLRecyclePIDL, nullptr);
    Frame->PanelDriveClick(root.P);
    EXPECT_EQ(Frame->Path(), Sub) << "back where the user was on that mount";

    // A folder that is no mount root opens itself.
    TPidlGuard b(GetPIDLFromPath(B));
    Frame->PanelDriveClick(b.P);
    EXPECT_EQ(Frame->Path(), B);
    Frame->PanelDriveClick(TLRecyclePIDL);
    EXPECT_TRUE(Frame->Path().startsWith(QLatin1String("::")));
}

} // namespace
