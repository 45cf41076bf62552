// A real panel as a user meets it: the menu of the folder itself on the
// list's empty space, a refused rename explained while the editor stays for
// the correction, and the trash shown with whole headers and the sizes every
// other view writes.
#include "test_frame_fixture.h"

#include "foundation/libFileFolderFcts.h"
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncsEdit.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "shellui/uShellContextMenu.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QTreeView>

using namespace testsupport;

namespace {

class PanelUserTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeDir(QStringLiteral("sub"));
        MakeFile(QStringLiteral("a.txt"), "a");
        MakeFile(QStringLiteral("b.txt"), "b");
        MakeFrame();
        Frame->resize(800, 500);
        Frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
        Frame->ChangePath(W);
        View()->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetCtxtMenuTrackerForTests({});
        FrameTest::TearDown();
    }
    QAbstractItemView *View() const { return Frame->ListLayer()->CurrentListView(); }
    // Right-clicks the list at p and answers the captions of the menu shown.
    QStringList RightClick(QPoint p)
    {
        QStringList entries;
        SetCtxtMenuTrackerForTests([&](QMenu &m, QPoint) {
            for (QAction *a : m.actions())
                if (!a->isSeparator())
                    entries << a->text();
            return 0;
        });
        QTest::mousePress(View()->viewport(), Qt::RightButton, Qt::NoModifier, p);
        QTest::mouseRelease(View()->viewport(), Qt::RightButton, Qt::NoModifier, p);
        QApplication::processEvents();
        SetCtxtMenuTrackerForTests({});
        return entries;
    }
    QPoint EmptySpace() const
    {
        const QPoint p(View()->viewport()->width() / 2, View()->viewport()->height() - 8);
        EXPECT_EQ(Frame->ListLayer()->GetItemAt(p.x(), p.y()), -1);
        return p;
    }
};

// The empty space of the list stands for the folder: its own menu (with
// "Create item" and Paste), never the focused item's, also when a key such
// as Alt was pressed in the list before.
TEST_F(PanelUserTest, EmptySpaceOpensTheFoldersOwnMenu)
{
    Frame->ListLayer()->SetFocusedItemIndex(IndexOf(QStringLiteral("a.txt")));
    const QStringList itemMenu =
        RightClick(Frame->ListLayer()->GetDisplayRect(IndexOf(QStringLiteral("a.txt"))).center());
    ASSERT_TRUE(itemMenu.contains(TLText("TLCtxtRename"))) << itemMenu.join(QStringLiteral("|")).toStdString();

    for (bool altFirst : {false, true}) {
        SCOPED_TRACE(altFirst);
        if (altFirst)
            QTest::keyClick(View(), Qt::Key_Alt);
        const QStringList folderMenu = RightClick(EmptySpace());
        EXPECT_TRUE(folderMenu.contains(TLText("TLListCreateItem")));
        EXPECT_TRUE(folderMenu.contains(TLText("TLCtxtPaste")));
        EXPECT_TRUE(folderMenu.contains(TLText("TLCtxtProperties")));
        EXPECT_FALSE(folderMenu.contains(TLText("TLCtxtRename")));
    }
}

// A name the system refuses ("/" asks for a folder that does not exist) is
// explained through the message API; the editor stays open with the name for
// the correction, also when the message takes the keyboard for a while.
TEST_F(PanelUserTest, ARefusedRenameSaysWhyAndKeepsTheEditor)
{
    TLabelEditBox *edit = Frame->ListLayer()->LabelEdit();
    const int a = IndexOf(QStringLiteral("a.txt"));
    Frame->ListLayer()->SetFocusedItemIndex(a);
    Frame->RenameFocused();
    ASSERT_TRUE(Frame->ListLayer()->IsEditing());
    edit->setText(QStringLiteral("no-such-folder/a.txt"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(QStringLiteral("no-such-folder/a.txt")));
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(SystemErrorMessage(ENOENT)));
    EXPECT_TRUE(Frame->ListLayer()->IsEditing());
    EXPECT_EQ(edit->text(), QStringLiteral("no-such-folder/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(W + QStringLiteral("/a.txt")));

    // The real message window takes the keyboard; the editor gets it back.
    Dlg.Remove();
    TTaskDialogDriver driver([](QDialog *d) { QTest::keyClick(d, Qt::Key_Return); });
    QApplication::setActiveWindow(Frame.get());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(driver.Shown, 1);
    EXPECT_TRUE(Frame->ListLayer()->IsEditing());
    EXPECT_EQ(edit->window()->focusWidget(), edit);

    // Corrected, the rename goes through.
    edit->setText(QStringLiteral("sub/a.txt"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(Frame->ListLayer()->IsEditing());
    EXPECT_TRUE(QFileInfo::exists(W + QStringLiteral("/sub/a.txt")));
    EXPECT_EQ(driver.Shown, 1);
    Dlg.Install();
}

// The trash: every header shows its title whole, and sizes read as in the
// other views ("7 B", not "7 bytes").
TEST_F(PanelUserTest, TheTrashShowsWholeHeadersAndTheUsualSizes)
{
    const QString doomed = MakeFile(QStringLiteral("seven.txt"), "1234567");
    QString error;
    ASSERT_TRUE(MoveToTrash(doomed, nullptr, &error)) << error.toStdString();
    TPidlGuard trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    Frame->ChangePath(trash.P, nullptr);
    ASSERT_TRUE(Frame->ReturnIsPathVirtual());
    int row = -1;
    for (int i = 0; i < Ctl().Count(); ++i) {
        QString name;
        Ctl().GetNodeText(i, 0, name, sfDynamic);
        if (name == QStringLiteral("seven.txt"))
            row = i;
    }
    ASSERT_GE(row, 0);
    Ctl().InitNodes(row, row); // the details of a row are read when it is first shown
    QTreeView *tree = Frame->ListLayer()->VirtualTree();
    QAbstractItemModel *m = tree->model();
    QString size;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        if (title == TLText("TLShellColSize"))
            Ctl().GetNodeText(row, c, size, sfDynamic);
        const int margin = tree->header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree->header());
        EXPECT_LE(tree->header()->fontMetrics().horizontalAdvance(title) + 2 * margin, tree->header()->sectionSize(c))
            << title.toStdString() << " is cut";
    }
    EXPECT_EQ(size, QStringLiteral("7 B"));
}

// Restore from the Trash's own item menu, the road a user takes: a
// right-click on the entry, then the menu's Restore. The file is back where
// it was deleted from and the Trash list no longer shows it, without a
// manual refresh; the item-menu command of the keyboard opens the same menu.
TEST_F(PanelUserTest, RestoreFromTheTrashItemMenuBringsTheFileBackAndRereadsTheList)
{
    const QString doomed = MakeFile(QStringLiteral("comeback.txt"), "back");
    QString error;
    ASSERT_TRUE(MoveToTrash(doomed, nullptr, &error)) << error.toStdString();
    ASSERT_FALSE(QFileInfo::exists(doomed));
    TPidlGuard trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    Frame->ChangePath(trash.P, nullptr);
    ASSERT_TRUE(Frame->ReturnIsPathVirtual());
    const auto rowOf = [this](const QString &wanted) {
        for (int i = 0; i < Ctl().Count(); ++i) {
            QString name;
            Ctl().GetNodeText(i, 0, name, sfDynamic);
            if (name == wanted)
                return i;
        }
        return -1;
    };
    const int row = rowOf(QStringLiteral("comeback.txt"));
    ASSERT_GE(row, 0);
    Frame->ListLayer()->SetFocusedItemIndex(row);
    View()->setFocus();

    // The keyboard's road first: it opens the entry's menu (nothing chosen).
    QStringList keyMenu;
    SetCtxtMenuTrackerForTests([&](QMenu &m, QPoint) {
        for (QAction *a : m.actions())
            if (!a->isSeparator())
                keyMenu << a->text();
        return 0;
    });
    // What the main window's Shift+Ctrl+F10 runs on the active pane.
    Frame->DisplayFocusedItemCtxtPopup(QPoint(-1, -1));
    QApplication::processEvents();
    EXPECT_TRUE(keyMenu.contains(TLText("TLCtxtRestore"))) << keyMenu.join(u'|').toStdString();

    int menus = 0;
    SetCtxtMenuTrackerForTests([&](QMenu &m, QPoint) {
        ++menus;
        for (QAction *a : m.actions())
            if (a->text() == TLText("TLCtxtRestore"))
                return a->data().toInt();
        ADD_FAILURE() << "no Restore in the menu";
        return 0;
    });
    const QPoint p = Frame->ListLayer()->GetDisplayRect(row).center();
    QTest::mousePress(View()->viewport(), Qt::RightButton, Qt::NoModifier, p);
    QTest::mouseRelease(View()->viewport(), Qt::RightButton, Qt::NoModifier, p);
    QApplication::processEvents();
    SetCtxtMenuTrackerForTests({});
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(QFileInfo::exists(doomed));
    EXPECT_EQ(ReadFile(doomed), QByteArray("back"));
    EXPECT_TRUE(WaitFor([&] { return rowOf(QStringLiteral("comeback.txt")) < 0; }))
        << "the Trash list still shows the restored entry";
}

} // namespace
