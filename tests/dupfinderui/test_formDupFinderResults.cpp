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
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <deque>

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
    // Deleting for good asks once, before anything goes.
    QStringList asked;
    testsupport::TTaskDialogDriver driver([&](QDialog *d) {
        asked << d->findChild<QLabel *>(QStringLiteral("Text"))->text();
        testsupport::ClickDialogButton(d, QStringLiteral("Button6"));
    });
    Dlg.Script(mrYes);
    Find<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(asked, QStringList{"Delete 2 file(s) permanently?\r\nThey will not go to the Trash."});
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

// ---- Deleting never takes a group's last copy unasked ------------------------

namespace {

enum class TManageOp
{
    Trash,
    Permanent,
    Move
};

// One run of "Manage…" over a listing: how the files were marked, which
// groups lose their kept copies from outside first, the operation chosen in
// the dialog, the answers given to its questions, and what must come of it.
struct TLastCopyCase
{
    const char *Name;
    const char *Listing;          // the show item whose listing is managed
    const char *Mode;             // the automatic selection applied
    std::vector<int> RemovedKept; // groups whose unmarked copies vanish from outside
    TManageOp Op;
    std::deque<int32_t> Answers; // Yes or No, one per question, in order
    std::vector<int> BareGroups; // the groups the last-copy question names (none: not asked)
    bool AsksPermanent;          // the one question before a permanent delete
    bool Done;                   // the marked files are gone from their place
};

class DupLastCopyTest : public DupResultsTest
{
protected:
    // Three groups of copies, the first of three files, the others of two;
    // in each the file "-0" is the oldest, so "Keep oldest" keeps it.
    void MakeDatedGroups(const QString &folder)
    {
        const QDateTime base(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
        const char *names[] = {"alpha", "beta", "gamma"};
        const int sizes[] = {3, 2, 2};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < sizes[k]; ++i) {
                const QString path = folder + QStringLiteral("/%1/%1-%2.dat").arg(QLatin1String(names[k])).arg(i);
                ASSERT_TRUE(Put(path, QByteArray("the content of ") + names[k]));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.setFileTime(base.addDays(i), QFileDevice::FileModificationTime));
            }
    }
    void MakeEmptyFiles(const QString &folder)
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Put(folder + QStringLiteral("/empty%1.txt").arg(i), QByteArray()));
    }
    // How the last-copy question names a group of the tree.
    QString GroupLine(int g) const
    {
        QTreeWidgetItem *group = Form->VTV->topLevelItem(g);
        return QStringLiteral("%1 (%2 files)").arg(group->child(0)->text(0)).arg(group->childCount());
    }
};

} // namespace

TEST_F(DupLastCopyTest, DeletingOrMovingAsksBeforeAGroupLosesEveryCopy)
{
    const char *const content = "itShowDupsContent";
    const char *const empties = "itShowEmptyFiles";
    const char *const mask = "itAutoSelByMask";
    const char *const oldest = "itAutoSelKeepOldest";
    using enum TManageOp;
    const std::vector<TLastCopyCase> cases = {
        // Every file marked by the mask "*": the question names all three groups.
        {"mask, trash, No", content, mask, {}, Trash, {mrNo}, {0, 1, 2}, false, false},
        {"mask, trash, Yes", content, mask, {}, Trash, {mrYes}, {0, 1, 2}, false, true},
        // Yes to the groups, then No to deleting for good: still nothing.
        {"mask, permanent, Yes then No", content, mask, {}, Permanent, {mrYes, mrNo}, {0, 1, 2}, true, false},
        // The copies kept by "Keep oldest" deleted by another program: only
        // their groups are named.
        {"kept copies gone, No", content, oldest, {0, 2}, Trash, {mrNo}, {0, 2}, false, false},
        {"kept copies gone, Yes", content, oldest, {1}, Trash, {mrYes}, {1}, false, true},
        // Every group keeps a copy: a trash delete asks nothing, a permanent
        // one asks once for all its files.
        {"keep oldest, trash", content, oldest, {}, Trash, {}, {}, false, true},
        {"keep oldest, permanent, Yes", content, oldest, {}, Permanent, {mrYes}, {}, true, true},
        {"keep oldest, permanent, No", content, oldest, {}, Permanent, {mrNo}, {}, true, false},
        // A move takes every copy out of the groups' folders too.
        {"mask, move, No", content, mask, {}, Move, {mrNo}, {0, 1, 2}, false, false},
        {"mask, move, Yes", content, mask, {}, Move, {mrYes}, {0, 1, 2}, false, true},
        {"keep oldest, move", content, oldest, {}, Move, {}, {}, false, true},
        // Empty files are no copies of one another: clearing them all is
        // what their listing is for.
        {"empty files, trash", empties, mask, {}, Trash, {}, {}, false, true},
    };
    int n = 0;
    for (const TLastCopyCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = W + QStringLiteral("/case%1").arg(n);
        const QString moved = Root + QStringLiteral("/moved%1").arg(n++);
        ASSERT_TRUE(QDir().mkpath(moved));
        const bool emptyFiles = qstrcmp(c.Listing, empties) == 0;
        if (emptyFiles)
            MakeEmptyFiles(folder);
        else
            MakeDatedGroups(folder);
        OpenOn(folder);
        ASSERT_TRUE(ScanToEnd());
        ASSERT_TRUE(ListToEnd(c.Listing));
        ASSERT_EQ(Form->VTV->topLevelItemCount(), emptyFiles ? 1 : 3);
        ModeItem(c.Mode)->trigger();
        Find<QComboBox>("cbAutoSelFileMask")->setEditText(QStringLiteral("*"));
        Find<QPushButton>("btnAutoSelApply")->click();
        const QStringList marked = CheckedPaths();
        ASSERT_FALSE(marked.isEmpty());
        QStringList kept;
        for (int g = 0; g < Form->VTV->topLevelItemCount(); ++g)
            for (int i = 0; i < Form->VTV->topLevelItem(g)->childCount(); ++i)
                if (Form->VTV->topLevelItem(g)->child(i)->checkState(0) != Qt::Checked)
                    kept << Form->VTV->topLevelItem(g)->child(i)->text(5);
        for (int g : c.RemovedKept)
            for (int i = 0; i < Form->VTV->topLevelItem(g)->childCount(); ++i)
                if (Form->VTV->topLevelItem(g)->child(i)->checkState(0) != Qt::Checked) {
                    const QString path = Form->VTV->topLevelItem(g)->child(i)->text(5);
                    ASSERT_TRUE(QFile::remove(path));
                    kept.removeAll(path);
                }

        // The questions: what they say, which button Return presses, and
        // the scripted answer.
        std::deque<int32_t> answers = c.Answers;
        QStringList texts;
        QStringList defaults;
        testsupport::TTaskDialogDriver driver([&](QDialog *d) {
            texts << d->findChild<QLabel *>(QStringLiteral("Text"))->text();
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->isDefault())
                    defaults << b->objectName();
            const int32_t answer = answers.empty() ? mrNo : answers.front();
            if (!answers.empty())
                answers.pop_front();
            testsupport::ClickDialogButton(d, QStringLiteral("Button%1").arg(answer));
        });
        bool stayedOpen = false;
        Form->OnManageDialog = [&](TfrmDupOps &dialog) {
            dialog.OnWorkerCreated = [](TtrdFileOperations &worker) {
                worker.ShowDesktopAlert = false;
                worker.ProgressWindow()->EndPauseMs = 0;
            };
            QTimer::singleShot(0, &dialog, [&dialog, &c, &stayedOpen, moved] {
                if (c.Op == Move) {
                    dialog.edDestFolder->setText(moved);
                } else {
                    dialog.chkDel->click();
                    dialog.chkDel2Recycle->setChecked(c.Op == Trash);
                }
                dialog.BtnOK->click();
                // After a No the dialog is still there to choose again.
                stayedOpen = dialog.isVisible();
                if (stayedOpen)
                    dialog.BtnCancel->click();
            });
        };
        Dlg.ClearCalls();
        Find<QPushButton>("btnManageDups")->click();

        QStringList expected;
        if (!c.BareGroups.empty()) {
            QStringList lines;
            for (int g : c.BareGroups)
                lines << GroupLine(g);
            expected << QStringLiteral("No copy of these groups would be left:\r\n%1\r\nDo you want to go on anyway?")
                            .arg(lines.join(QStringLiteral("\r\n")));
        }
        if (c.AsksPermanent)
            expected << QStringLiteral("Delete %1 file(s) permanently?\r\nThey will not go to the Trash.")
                            .arg(marked.size());
        EXPECT_EQ(texts.join(QStringLiteral("\n--\n")), expected.join(QStringLiteral("\n--\n")));
        EXPECT_EQ(driver.Shown, int(expected.size()));
        // No is what Return answers, every time.
        EXPECT_EQ(defaults, QStringList(expected.size(), QStringLiteral("Button7")));
        EXPECT_TRUE(answers.empty()) << "questions expected but not asked: " << answers.size();
        EXPECT_EQ(stayedOpen, !c.Done);
        // Only a finished run asks to scan again.
        EXPECT_EQ(Dlg.Calls().size(), c.Done ? 1 : 0);
        for (const QString &p : marked) {
            EXPECT_EQ(QFileInfo::exists(p), !c.Done) << p.toStdString();
            if (c.Op == Move) {
                EXPECT_EQ(QFileInfo::exists(moved + u'/' + QFileInfo(p).fileName()), c.Done) << p.toStdString();
            }
        }
        for (const QString &p : kept)
            EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
        Form.reset();
    }
}

// Many groups left without a copy: the question names a few and counts the
// rest, so it stays readable and its buttons on the screen.
TEST_F(DupLastCopyTest, TheQuestionNamesAFewGroupsAndCountsTheRest)
{
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(Put(W + QStringLiteral("/g%1/file%1-%2.dat").arg(k).arg(i), QByteArray::number(k)));
    ListContent();
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 12);
    ModeItem("itAutoSelByMask")->trigger();
    Find<QComboBox>("cbAutoSelFileMask")->setEditText(QStringLiteral("*"));
    Find<QPushButton>("btnAutoSelApply")->click();
    ASSERT_EQ(CheckedPaths().size(), 24);

    QString text;
    testsupport::TTaskDialogDriver driver([&](QDialog *d) {
        text = d->findChild<QLabel *>(QStringLiteral("Text"))->text();
        testsupport::ClickDialogButton(d, QStringLiteral("Button7"));
    });
    Form->OnManageDialog = [&](TfrmDupOps &dialog) {
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.chkDel->click();
            dialog.BtnOK->click();
            dialog.BtnCancel->click();
        });
    };
    Find<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(driver.Shown, 1);
    QStringList lines;
    for (int g = 0; g < 9; ++g)
        lines << GroupLine(g);
    lines << QStringLiteral("and 3 more");
    EXPECT_EQ(text, QStringLiteral("No copy of these groups would be left:\r\n%1\r\nDo you want to go on anyway?")
                        .arg(lines.join(QStringLiteral("\r\n"))));
    for (const QString &p : CheckedPaths())
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
}
