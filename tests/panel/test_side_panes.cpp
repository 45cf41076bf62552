// The panel's side panes: the folder tree follows the panel without sending
// it anywhere, a choice in it opens the folder; the drive pane opens and
// closes with its toggle and the focus, and a mount's button returns to the
// folder last shown there.
#include "test_frame_fixture.h"

#include "models/frmLVControler.h"
#include "navigation/frmShellTree.h"
#include "navigation/uFramePanelDrives.h"
#include "platform/shellns/TLMounts.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QTimer>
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
    // The tree reports a selection only once it rests; nothing is on its way.
    auto *restTimer = tree.findChild<QTimer *>(QStringLiteral("Timer2"));
    ASSERT_NE(restTimer, nullptr);
    EXPECT_FALSE(restTimer->isActive());
    QCoreApplication::processEvents();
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

TEST_F(SidePanesTest, TheTreeOpensWideEnoughForTheNamesItShows)
{
    // The path to the panel's folder is open in the tree; one name on it
    // is long, one deeper folder's very long.
    const QString longer = MakeDir(QStringLiteral("a/sub/the quarterly figures of the northern branch"));
    const QString longest =
        MakeDir(QStringLiteral("a/sub/the quarterly figures of the northern branch/") + QString(200, u'x'));
    struct TCase
    {
        QString Folder;
        int PanelWidth;
        bool Capped; // the names need more than 40 % of the panel
    };
    // The names the tree has read stay in it: back on a short path, the
    // long ones still ask for the most the pane gives.
    for (const TCase &c : {TCase{longer, 1400, false}, TCase{longest, 1400, true}, TCase{Sub, 900, true}}) {
        SCOPED_TRACE(c.Folder.toStdString());
        Frame->SetTreePaneOpen(false);
        Frame->resize(c.PanelWidth, 600);
        QCoreApplication::processEvents();
        Frame->ChangePath(c.Folder);
        Frame->SetTreePaneOpen(true);
        QCoreApplication::processEvents();
        QTreeView *view = Frame->frmShellTree1->TreeView;
        const int cap = Frame->splTree->width() * 40 / 100;
        EXPECT_LE(Frame->svTree->width(), std::max(cap, PxlDPI(160)));
        EXPECT_GE(Frame->svTree->width(), PxlDPI(160));
        if (c.Capped) {
            EXPECT_EQ(Frame->svTree->width(), cap);
        } else {
            // Every row in sight has room for its whole name, as the view
            // itself measures its rows.
            EXPECT_GE(view->viewport()->width(), static_cast<QAbstractItemView *>(view)->sizeHintForColumn(0));
        }
        EXPECT_EQ(Frame->TreeOpenedWidth(), 0) << "no width chosen: fitted again";
    }
}

TEST_F(SidePanesTest, TheTreeOpensAgainWithTheWidthTheUserGaveIt)
{
    Frame->SetTreePaneOpen(true);
    EXPECT_EQ(Frame->TreeOpenedWidth(), 0) << "no width chosen: fitted again";
    Frame->splTree->setSizes({260, Frame->splTree->width() - 260});
    emit Frame->splTree->splitterMoved(260, 1);
    Frame->SetTreePaneOpen(false);
    // A folder with a long name does not change the width the user chose.
    Frame->ChangePath(MakeDir(QStringLiteral("a/sub/") + QString(120, u'y')));
    Frame->SetTreePaneOpen(true);
    EXPECT_EQ(Frame->svTree->width(), 260);
    EXPECT_EQ(Frame->TreeOpenedWidth(), 260);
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

TEST_F(SidePanesTest, TheOpenDrivePaneLiesBesideTheListNeverOverIt)
{
    Frame->ShowDrivesPane();
    ASSERT_TRUE(Frame->DrivesPaneOpen());
    QCoreApplication::processEvents();
    QAbstractItemView *list = Frame->ListLayer()->CurrentListView();
    ASSERT_NE(list, nullptr);
    const QRect bar(Frame->svDrives->mapToGlobal(QPoint(0, 0)), Frame->svDrives->size());
    const QRect rows(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
    EXPECT_GE(bar.width(), 180);
    EXPECT_GT(rows.width(), 0);
    EXPECT_FALSE(bar.intersects(rows)) << "bar " << bar.x() << "+" << bar.width() << ", rows " << rows.x() << "+"
                                       << rows.width();
    // The bar's volume buttons and their gauges lie inside the bar.
    for (QWidget *b : Frame->FrmPanelDrive1->findChildren<TTLspTBXButton *>()) {
        if (!b->isVisible())
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_FALSE(r.intersects(rows)) << b->objectName().toStdString();
    }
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
