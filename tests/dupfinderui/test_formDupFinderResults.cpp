// The result view on real folders: the automatic selection panel over the
// engine's marks, "Manage…" through the real manage dialog (deleting for
// good, then the rescan question), viewing a group in viewer processes, and
// the colour of every other group.
#include "DupFinderTestSupport.h"

#include "dupfinderui/FormFoldersCheck.h"
#include "dupfinderui/frmDupOps.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace dupfindertest;

namespace {

class DupResultsTest : public DupFinderTest
{
protected:
    // Groups of content: n copies of "g<k>" for each n given.
    void MakeGroups(std::initializer_list<int> sizes)
    {
        int k = 0;
        for (int n : sizes) {
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(Put(W + QStringLiteral("/g%1/copy%2.dat").arg(k).arg(i),
                                QByteArray("content of group ") + QByteArray::number(k)));
            ++k;
        }
    }
    void ListContent()
    {
        OpenOn(W);
        ASSERT_TRUE(ScanToEnd());
        ASSERT_TRUE(ListToEnd("itShowDupsContent"));
    }
    QAction *ModeItem(const char *name) { return Form->findChild<QAction *>(QLatin1String(name)); }
    // The full paths of the checked item rows, in tree order.
    QStringList CheckedPaths() const
    {
        QStringList out;
        for (int g = 0; g < Form->VTV->topLevelItemCount(); ++g)
            for (int i = 0; i < Form->VTV->topLevelItem(g)->childCount(); ++i)
                if (Form->VTV->topLevelItem(g)->child(i)->checkState(0) == Qt::Checked)
                    out << Form->VTV->topLevelItem(g)->child(i)->text(5);
        return out;
    }
};

} // namespace

// The panel's mode chooses its parameter page; "Keep first" marks every
// item but the first of each group, through the same check handling.
TEST_F(DupResultsTest, AutoSelectionMarksTheTreeAndTheStatistics)
{
    MakeGroups({3, 2});
    ListContent();
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 2);
    auto *tabs = Find<QTabWidget>("tcAutoSelParams");
    auto *apply = Find<QPushButton>("btnAutoSelApply");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(tabs->isVisible());

    const struct
    {
        const char *Item;
        bool Tabs;
        int Page;
    } modes[] = {{"itAutoSelKeepOldest", true, 0},
                 {"itAutoSelKeepLast", false, -1},
                 {"itAutoSelByMask", true, 1},
                 {"itAutoSelByFolder", true, 2},
                 {"itAutoSelKeepFirst", false, -1}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.Item);
        ModeItem(m.Item)->trigger();
        EXPECT_TRUE(apply->isEnabled());
        EXPECT_EQ(tabs->isVisible(), m.Tabs);
        if (m.Tabs) {
            EXPECT_EQ(tabs->currentIndex(), m.Page);
        }
        EXPECT_EQ(Find<QToolButton>("btnAutoSelMode")->text(), ModeItem(m.Item)->text());
    }
    // The first date rule chose the modification date.
    EXPECT_EQ(Form->AutoSelDateTag(), 1);
    EXPECT_EQ(Find<QToolButton>("btnAutoSelDateMode")->text(), "Modification date");

    apply->click();
    QStringList expected;
    for (int g = 0; g < Form->VTV->topLevelItemCount(); ++g)
        for (int i = 1; i < Form->VTV->topLevelItem(g)->childCount(); ++i)
            expected << Form->VTV->topLevelItem(g)->child(i)->text(5);
    EXPECT_EQ(CheckedPaths(), expected);
    EXPECT_EQ(Form->SelectedItems(), 3);
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "2 group(s) - 3 file(s) selected");
    EXPECT_EQ(Form->VTV->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);

    Find<QPushButton>("btnDeselectAll")->click();
    EXPECT_TRUE(CheckedPaths().isEmpty());
    EXPECT_EQ(Form->SelectedItems(), 0);
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "2 group(s) - 0 file(s) selected");
}

// The marked files go through the manage dialog (deleted for good here);
// Yes to the question rescans the same folders with a new database.
TEST_F(DupResultsTest, ManageDeletesTheMarkedFilesAndRescansOnYes)
{
    MakeGroups({3});
    ListContent();
    Find<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(Beeps, 1); // nothing marked

    QTreeWidgetItem *group = Form->VTV->topLevelItem(0);
    const QString kept = group->child(0)->text(5);
    const QStringList marked{group->child(1)->text(5), group->child(2)->text(5)};
    group->child(1)->setCheckState(0, Qt::Checked);
    group->child(2)->setCheckState(0, Qt::Checked);

    QStringList handed;
    QString destination;
    Form->OnManageDialog = [&](TfrmDupOps &dialog) {
        handed = dialog.lstDups;
        destination = dialog.edDestFolder->text();
        dialog.OnWorkerCreated = [](TtrdFileOperations &worker) {
            worker.ShowDesktopAlert = false;
            worker.ProgressWindow()->EndPauseMs = 0;
        };
        // The dialog is modal: it is driven once it shows.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QRadioButton *>(QStringLiteral("chkDel"))->click();
            dialog.findChild<QCheckBox *>(QStringLiteral("chkDel2Recycle"))->setChecked(false);
            dialog.findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
        });
    };
    Dlg.Script(mrYes);
    Find<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(handed, marked);
    EXPECT_EQ(destination, W);
    for (const QString &p : marked)
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_TRUE(QFileInfo::exists(kept));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, "Do you want to refresh the results by re-scanning?");
    // A new scan runs on a new engine: the results are gone.
    ASSERT_NE(Form->DuplicateFinder(), nullptr);
    EXPECT_EQ(Form->VTV->topLevelItemCount(), 0);
    EXPECT_EQ(Form->DuplicateFinder()->ResultList.Count(), 0);
    EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Reset database");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Item("itShowDupsContent")->isEnabled(); }, 60000));
    EXPECT_EQ(Find<QLabel>("lblItFileFound")->text(), "Files scanned: 1");
}

// A group larger than the limit asks the limited question and opens the
// first items, each in a viewer process with its position; one item has none.
TEST_F(DupResultsTest, ViewingAGroupStartsOneViewerPerFileUpToTheLimit)
{
    MakeGroups({10});
    ListContent();
    QTreeWidgetItem *group = Form->VTV->topLevelItem(0);
    const QString viewer = QCoreApplication::applicationDirPath() + "/trovelander-viewer";

    // A click in the menu column opens the item menu for that row.
    const QRect cell = Form->VTV->visualRect(Form->VTV->model()->index(0, 6));
    ASSERT_GE(cell.left(), 0) << "the menu column is in view";
    QTest::mouseClick(Form->VTV->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->popDupItem->isVisible(); }, 5000));
    Form->popDupItem->hide();
    Dlg.Script(mrCancel);
    Find<QAction>("itDupItemViewWithTL")->trigger();
    EXPECT_TRUE(Starts.empty());
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, "You are about to open all 10 items in this group.\r\n"
                                   "Only the first 6 items will actually be opened.\r\nDo you want to continue?");
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiWarning);

    Dlg.Script(mrOk);
    Find<QAction>("itDupItemViewWithTL")->trigger();
    ASSERT_EQ(Starts.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const QString path = group->child(i)->text(5);
        EXPECT_EQ(Starts[i].Program, viewer);
        EXPECT_EQ(Starts[i].Arguments, (QStringList{"-TLViewer", path, TrovelanderSetting::SkinManagerSkin,
                                                    QStringLiteral("%1/6").arg(i + 1)}));
        EXPECT_EQ(Starts[i].Folder, QFileInfo(path).absolutePath());
    }
    // Open with is for items only.
    EXPECT_FALSE(Find<QMenu>("itDupItemOpenWith")->isEnabled());

    Starts.clear();
    Form->PopupItemMenu(group->child(3), QPoint(0, 0));
    Form->popDupItem->hide();
    EXPECT_TRUE(Find<QMenu>("itDupItemOpenWith")->isEnabled());
    Find<QAction>("itDupItemViewWithTL")->trigger();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Arguments,
              (QStringList{"-TLViewer", group->child(3)->text(5), TrovelanderSetting::SkinManagerSkin}));
    EXPECT_EQ(Dlg.Calls().size(), 2);
}

// Every other group (and its items) takes the shifted background.
TEST_F(DupResultsTest, OddGroupsTakeTheShiftedBackground)
{
    MakeGroups({2, 2, 2});
    ListContent();
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 3);
    const QColor odd = Form->OddBackgroundColor();
    for (int g = 0; g < 3; ++g) {
        QTreeWidgetItem *group = Form->VTV->topLevelItem(g);
        for (QTreeWidgetItem *row : {group, group->child(0), group->child(1)}) {
            const QBrush b = row->background(0);
            if (g % 2 == 1)
                EXPECT_EQ(b.color(), odd) << g;
            else
                EXPECT_EQ(b.style(), Qt::NoBrush) << g;
        }
    }
}

// The folder drop-down lists the folders of the results; the folders checked
// there (here by a mask) are the ones whose items the folder rule marks.
TEST_F(DupResultsTest, FolderRuleMarksTheItemsOfTheCheckedFolders)
{
    for (const char *folder : {"/A", "/B"})
        for (const char *name : {"/x.txt", "/y.txt"})
            ASSERT_TRUE(Put(W + folder + name, QByteArray("content ") + name));
    ListContent();
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 2);
    ModeItem("itAutoSelByFolder")->trigger();
    auto *button = Find<QToolButton>("btnAutoSelFolders");
    EXPECT_EQ(button->text(), "0 folder(s) selected");
    button->click();
    TFormFoldersCheck *form = Form->FormFoldersCheck;
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->GetItemsList(), (QStringList{W + "/A", W + "/B"}));
    auto *mask = form->findChild<QLineEdit *>(QStringLiteral("btnedMask"));
    mask->setText(QStringLiteral("*/b"));
    QTest::keyClick(mask, Qt::Key_Return);
    form->findChild<QToolButton *>(QStringLiteral("btnQuit"))->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(button->text(), "1 folder(s) selected");

    Find<QPushButton>("btnAutoSelApply")->click();
    QStringList marked = CheckedPaths();
    marked.sort();
    EXPECT_EQ(marked, (QStringList{W + "/B/x.txt", W + "/B/y.txt"}));
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "2 group(s) - 2 file(s) selected");
}
