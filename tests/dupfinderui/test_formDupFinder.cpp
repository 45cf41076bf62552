// The duplicate finder window offscreen on real folders, through its
// controls: the start folder and the settings section, the folder list's
// rules, a scan and its listings into the tree, the scan button's states and
// the questions that guard them, and the progress display.
#include "DupFinderTestSupport.h"

#include "platform/ini/TLIniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QToolButton>

using namespace dupfindertest;

namespace {

class FormDupFinderTest : public DupFinderTest
{
protected:
    // Two files of one content in two folders, two of one size but other
    // content, one alone, an empty file and an empty folder.
    void MakeTree()
    {
        ASSERT_TRUE(Put(W + "/a.txt", "same content"));
        ASSERT_TRUE(Put(W + "/sub/a copy.txt", "same content"));
        ASSERT_TRUE(Put(W + "/b1.bin", "size twelve1"));
        ASSERT_TRUE(Put(W + "/b2.bin", "size twelve2"));
        ASSERT_TRUE(Put(W + "/alone.txt", "nothing like it"));
        ASSERT_TRUE(Put(W + "/empty.txt", ""));
        ASSERT_TRUE(QDir().mkpath(W + "/hollow"));
    }
};

} // namespace

TEST_F(FormDupFinderTest, StartsOnItsArgumentOrOnDocumentsWithEveryOptionOn)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const struct
    {
        QStringList Args;
        QString Shown;
    } cases[] = {
        {{"trovelander", "-TLDupFinder", W}, W},
        {{"trovelander", "-TLDupFinder", W + "/missing"}, documents},
        {{"trovelander"}, documents},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        Open(c.Args);
        EXPECT_EQ(Form->windowTitle(), "Trovelander - Duplicate Finder");
        EXPECT_EQ(Find<QLineEdit>("btnedFolderList")->text(), c.Shown);
        for (const char *box : {"chkOptIgnoreHardLinks", "chkOptIgnoreOnlineOnlyFiles", "chkOptIgnoreReparsePoints",
                                "chkOptInMemDB", "chkOptRecursive"})
            EXPECT_TRUE(Find<QCheckBox>(box)->isChecked()) << box;
        EXPECT_EQ(Form->MaxViewedItems(), 6);
        auto *scan = Find<QPushButton>("btnScan");
        EXPECT_EQ(scan->text(), "Scan");
        EXPECT_TRUE(scan->isDefault());
        EXPECT_FALSE(Find<QPushButton>("btnPauseResume")->isEnabled());
        EXPECT_EQ(Find<QPushButton>("btnPauseResume")->text(), "Pause");
        for (const char *item : {"itShowDupsNameSize", "itShowDupsContent", "itShowEmptyDirs", "itShowEmptyFiles"})
            EXPECT_FALSE(Item(item)->isEnabled()) << item;
        EXPECT_TRUE(Find<QDockWidget>("dockScanOptions")->isVisible());
        EXPECT_FALSE(Find<QDockWidget>("dockAutoSel")->isVisible());
        EXPECT_EQ(Form->VTV->headerItem()->text(0), "Name");
        EXPECT_EQ(Form->VTV->headerItem()->text(5), "Full path");
        // The menu column stands first.
        EXPECT_EQ(Form->VTV->header()->logicalIndex(0), 6);
        Form.reset();
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// The section is read at the start and written back at the end into the file
// as it is then: what another process saved meanwhile stays.
TEST_F(FormDupFinderTest, SettingsSectionIsReadAndWrittenWithoutLosingOtherSections)
{
    const QString ini = TrovelanderSetting::TLIniFilePath;
    ASSERT_TRUE(Put(ini, "[DuplicateFinder]\r\nRecursive=0\r\nIgnoreHardLinks=0\r\nMaxViewedItems=3\r\n"
                         "[Other]\r\nKey=1\r\n"));
    OpenOn(W);
    EXPECT_FALSE(Find<QCheckBox>("chkOptRecursive")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkOptIgnoreHardLinks")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("chkOptInMemDB")->isChecked());
    EXPECT_EQ(Form->MaxViewedItems(), 3);
    Find<QCheckBox>("chkOptIgnoreReparsePoints")->setChecked(false);
    {
        TMemIniFile other(ini);
        other.WriteInteger(QStringLiteral("Other"), QStringLiteral("Key"), 2);
        other.WriteString(QStringLiteral("Added"), QStringLiteral("By"), QStringLiteral("someone else"));
        other.UpdateFile();
    }
    Form.reset();
    const TMemIniFile after(ini);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("Other"), QStringLiteral("Key"), 0), 2);
    EXPECT_EQ(after.ReadString(QStringLiteral("Added"), QStringLiteral("By"), QString()), "someone else");
    const QString s = QStringLiteral("DuplicateFinder");
    EXPECT_FALSE(after.ReadBool(s, QStringLiteral("Recursive"), true));
    EXPECT_FALSE(after.ReadBool(s, QStringLiteral("IgnoreReparsePoints"), true));
    EXPECT_TRUE(after.ReadBool(s, QStringLiteral("InMemDB"), false));
    EXPECT_TRUE(after.ReadBool(s, QStringLiteral("IgnoreOnlineOnlyFiles"), false));
    EXPECT_GT(after.ReadInteger(s, QStringLiteral("WinWidth"), 0), 0);
    // Read only: the limit stays as the user wrote it.
    EXPECT_EQ(after.ReadInteger(s, QStringLiteral("MaxViewedItems"), 0), 3);
}

// Linux has no online-only files: that option is not offered, and what the
// settings hold for it is kept.
TEST_F(FormDupFinderTest, TheOnlineOnlyOptionIsNotShownAndItsStoredStateStays)
{
    const QString ini = TrovelanderSetting::TLIniFilePath;
    ASSERT_TRUE(Put(ini, "[DuplicateFinder]\r\nIgnoreOnlineOnlyFiles=0\r\n"));
    OpenOn(W);
    EXPECT_TRUE(Find<QDockWidget>("dockScanOptions")->isVisible());
    auto *online = Find<QCheckBox>("chkOptIgnoreOnlineOnlyFiles");
    EXPECT_FALSE(online->isVisible());
    EXPECT_FALSE(online->isChecked());
    for (const char *box : {"chkOptIgnoreHardLinks", "chkOptIgnoreReparsePoints", "chkOptInMemDB", "chkOptRecursive"})
        EXPECT_TRUE(Find<QCheckBox>(box)->isVisible()) << box;
    Form.reset();
    const TMemIniFile after(ini);
    EXPECT_FALSE(after.ReadBool(QStringLiteral("DuplicateFinder"), QStringLiteral("IgnoreOnlineOnlyFiles"), true));
}

// Blank entries go without a word; a missing folder is asked about once.
TEST_F(FormDupFinderTest, FolderListDropsBlanksAndAsksAboutMissingFolders)
{
    MakeTree();
    const QString missing = Root + QStringLiteral("/gone");
    const struct
    {
        QString List;
        int32_t Answer;
        bool Scans;
        QStringList Messages;
    } cases[] = {
        {W + "; ;  ;" + missing, mrOk, true, {"The folder " + missing + " does not exist.\r\nIgnore and continue?"}},
        {W + ";" + missing, mrCancel, false, {"The folder " + missing + " does not exist.\r\nIgnore and continue?"}},
        {" ;" + missing,
         mrOk,
         false,
         {"The folder " + missing + " does not exist.\r\nIgnore and continue?", "There is no valid folder to scan!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.List.toStdString());
        OpenOn(W);
        Dlg.ClearCalls();
        Dlg.Script(c.Answer);
        Find<QLineEdit>("btnedFolderList")->setText(c.List);
        ASSERT_TRUE(ScanToEnd());
        QStringList texts;
        for (const auto &call : Dlg.Calls())
            texts << call.Text;
        EXPECT_EQ(texts, c.Messages);
        if (c.Scans) {
            EXPECT_NE(Form->DuplicateFinder(), nullptr);
            EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Reset database");
            EXPECT_EQ(Find<QLabel>("lblItFileFound")->text(), "Files scanned: 6");
        } else {
            EXPECT_EQ(Form->DuplicateFinder(), nullptr);
            EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Scan");
            EXPECT_FALSE(Item("itShowDupsContent")->isEnabled());
        }
        Form.reset();
    }
}

TEST_F(FormDupFinderTest, ListingsFillTheTreeWithGroupsAndChecks)
{
    MakeTree();
    OpenOn(W);
    ASSERT_TRUE(ScanToEnd());
    EXPECT_FALSE(Find<QPushButton>("btnPauseResume")->isEnabled());
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    ASSERT_TRUE(ListToEnd("itShowDupsContent"));
    ASSERT_EQ(Form->VTV->topLevelItemCount(), 1);
    QTreeWidgetItem *group = Form->VTV->topLevelItem(0);
    EXPECT_EQ(group->text(0), "Group " + Md5("same content") + " (2 files)");
    ASSERT_EQ(group->childCount(), 2);
    QStringList paths{group->child(0)->text(5), group->child(1)->text(5)};
    paths.sort();
    EXPECT_EQ(paths, (QStringList{W + "/a.txt", W + "/sub/a copy.txt"}));
    QTreeWidgetItem *first = group->child(0);
    EXPECT_EQ(first->text(1), "12 B");
    EXPECT_EQ(first->text(2), QFileInfo(first->text(5)).lastModified().toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(Find<QDockWidget>("dockAutoSel")->isVisible());
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "1 group(s) - 0 file(s) selected");
    EXPECT_FALSE(Find<QGroupBox>("gbManageDups")->isVisible());

    // An item's box marks it; the group's box marks all and shows a mix.
    first->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Form->SelectedItems(), 1);
    EXPECT_TRUE(Form->NodeData(first)->Item->Selected);
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "1 group(s) - 1 file(s) selected");
    EXPECT_TRUE(Find<QGroupBox>("gbManageDups")->isVisible());
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    group->setCheckState(0, Qt::Checked);
    EXPECT_EQ(group->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(Form->SelectedItems(), 2);
    group->child(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Form->SelectedItems(), 1);

    // The other listings of the same scan.
    ASSERT_TRUE(ListToEnd("itShowEmptyFiles"));
    EXPECT_EQ(TreeGroups(), std::vector<QStringList>{{W + "/empty.txt"}});
    EXPECT_EQ(Form->VTV->topLevelItem(0)->text(0), "Group Empty files (1 files)");
    EXPECT_EQ(Form->SelectedItems(), 0);
    ASSERT_TRUE(ListToEnd("itShowEmptyDirs"));
    EXPECT_EQ(TreeGroups(), std::vector<QStringList>{{W + "/hollow"}});
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(FormDupFinderTest, AListingWithoutResultsSaysSoAndLeavesTheTreeEmpty)
{
    ASSERT_TRUE(Put(W + "/one.txt", "one"));
    ASSERT_TRUE(Put(W + "/two.txt", "two!"));
    OpenOn(W);
    ASSERT_TRUE(ScanToEnd());
    ASSERT_TRUE(ListToEnd("itShowDupsNameSize"));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, "No duplicates found in this category");
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiInformation);
    EXPECT_EQ(Form->VTV->topLevelItemCount(), 0);
    EXPECT_FALSE(Find<QDockWidget>("dockAutoSel")->isVisible());
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), "0 group(s) - 0 file(s) selected");
}

// Once a scan exists, the scan button resets and closing asks first; No
// keeps everything, Yes frees the engine and its database file.
TEST_F(FormDupFinderTest, ResetAndCloseAskBeforeTheScanGoes)
{
    MakeTree();
    OpenOn(W);
    Find<QCheckBox>("chkOptInMemDB")->setChecked(false);
    ASSERT_TRUE(ScanToEnd());
    const QString db = Form->DBPath();
    EXPECT_EQ(db, TrovelanderSetting::TLAppDataPath + "DupFinderDB/duplicate_files.db");
    EXPECT_TRUE(QFileInfo::exists(db));

    Dlg.Script(mrNo);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_NE(Form->DuplicateFinder(), nullptr);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, "Are you sure you want to abort the operation?");

    Dlg.Script(mrYes);
    Find<QPushButton>("btnScan")->click();
    EXPECT_EQ(Form->DuplicateFinder(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(db));
    EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Scan");
    EXPECT_FALSE(Item("itShowDupsContent")->isEnabled());
    // Idle: closing asks nothing.
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(Dlg.Calls().size(), 2);
}

// A changed option asks whether to drop the results, but only once a scan
// exists; the auto-select mask never asks and never reaches the scan.
TEST_F(FormDupFinderTest, ChangedOptionsAskForAResetOnlyWhenAScanExists)
{
    MakeTree();
    OpenOn(W);
    Find<QCheckBox>("chkOptRecursive")->click();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    Find<QCheckBox>("chkOptRecursive")->click();
    ASSERT_TRUE(ScanToEnd());

    auto *autoMask = Find<QComboBox>("cbAutoSelFileMask");
    autoMask->setEditText(QStringLiteral("*.txt"));
    QTest::keyClick(autoMask, Qt::Key_Return);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    EXPECT_EQ(Form->DuplicateFinder()->MaskToExclude(), QString());

    Dlg.Script(mrNo);
    Find<QCheckBox>("chkOptRecursive")->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, "This action will reset the current scan. You will have to scan again. Continue?");
    EXPECT_TRUE(Item("itShowDupsContent")->isEnabled());
    Dlg.Script(mrYes);
    auto *exclude = Find<QComboBox>("cbFileMaskExclude");
    exclude->setEditText(QStringLiteral("*.bin"));
    QTest::keyClick(exclude, Qt::Key_Return);
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_FALSE(Item("itShowDupsContent")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Scan");
}

TEST_F(FormDupFinderTest, ProgressShowsOnceASecondWithinAStageAndStopsOnAnError)
{
    OpenOn(W);
    TDupScanInfo info;
    info.Task = ttContent;
    info.Stage = fcsFindDupCalcHashFull;
    info.ItemsToProcess = 3;
    info.ItemsProcessed = 1;
    info.CurrentPathSize = 1000;
    info.CurrentPathAnalyzedSize = 995;
    info.CurrentPathAnalyzed = W + "/x";
    info.TotalFilesFound = 12345;
    info.FoundDupByContent = 4;
    Form->OnFindDuplicateProgressRecEvent(info);
    EXPECT_EQ(Find<QLabel>("lblItStage")->text(), "Calculating full hash...");
    EXPECT_EQ(Find<QProgressBar>("pgbGeneral")->value(), 33);
    EXPECT_EQ(Find<QProgressBar>("pgbIndividual")->value(), 100); // 99.5 rounds up
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), W + "/x");
    EXPECT_EQ(Find<QLabel>("lblItFileFound")->text(), "Files scanned: 12,345");
    EXPECT_EQ(Find<QLabel>("lblItDupFound")->text(), "Duplicates found: 4");
    // The same stage a moment later: nothing changes.
    info.ItemsProcessed = 2;
    info.CurrentPathAnalyzed = W + "/y";
    Form->OnFindDuplicateProgressRecEvent(info);
    EXPECT_EQ(Find<QLabel>("lblItFilepath")->text(), W + "/x");
    // Another stage shows at once; an error names the path and stops later,
    // not inside the call.
    info.Stage = fcsTaskError;
    info.CurrentPathAnalyzed = W + "/z";
    Find<QPushButton>("btnScan")->setText("Reset database");
    Form->OnFindDuplicateProgressRecEvent(info);
    EXPECT_EQ(Find<QLabel>("lblItStage")->text(), "Task error on" + W + "/z");
    EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Reset database");
    EXPECT_TRUE(QTest::qWaitFor([this] { return Find<QPushButton>("btnScan")->text() == "Scan"; }, 5000));
    EXPECT_EQ(Find<QLabel>("lblItStage")->text(), QString());
}

// The folder button adds the picked folder, or puts it in the list's place,
// or leaves the list, as the question's command link says.
TEST_F(FormDupFinderTest, FolderButtonAddsOrReplacesAsAnswered)
{
    const QString picked = Root + QStringLiteral("/picked");
    const struct
    {
        QString Before;
        const char *Link; // none: no question
        QString After;
    } cases[] = {
        {W + "  ", "CommandLink100", W + ";" + picked},
        {W + ";", "CommandLink100", W + ";" + picked},
        {W, "CommandLink101", picked},
        {W, "CommandLink102", W},
        {QStringLiteral("   "), nullptr, picked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Before.toStdString() + (c.Link ? c.Link : ""));
        OpenOn(W);
        QString startedAt;
        Form->AskFolder = [&](const QString &start) {
            startedAt = start;
            return picked;
        };
        auto *list = Find<QLineEdit>("btnedFolderList");
        list->setText(c.Before);
        QStringList texts;
        testsupport::TTaskDialogDriver driver([&](QDialog *d) {
            texts << d->findChild<QLabel *>(QStringLiteral("Title"))->text();
            testsupport::ClickDialogButton(d, QLatin1String(c.Link));
        });
        Find<QToolButton>("btnFolderListPick")->click();
        EXPECT_EQ(list->text(), c.After);
        EXPECT_EQ(startedAt, c.Before.section(u';', 0, 0).trimmed());
        EXPECT_EQ(driver.Shown, c.Link ? 1 : 0);
        if (c.Link) {
            EXPECT_EQ(texts, QStringList{"How do you want to use the folder you selected?"});
        }
        Form.reset();
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// A database folder that cannot be made leaves the window idle, with the
// reason, and no engine behind.
TEST_F(FormDupFinderTest, ADatabaseFolderThatCannotBeMadeLeavesTheWindowIdle)
{
    MakeTree();
    ASSERT_TRUE(Put(Root + "/blocked", "a file where the data folder should be"));
    TrovelanderSetting::TLAppDataPath = Root + QStringLiteral("/blocked/");
    OpenOn(W);
    Find<QCheckBox>("chkOptInMemDB")->setChecked(false);
    Find<QPushButton>("btnScan")->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
    EXPECT_EQ(Form->DuplicateFinder(), nullptr);
    EXPECT_EQ(Find<QPushButton>("btnScan")->text(), "Scan");
    EXPECT_FALSE(Find<QPushButton>("btnPauseResume")->isEnabled());
    // In memory the scan goes on as usual.
    Find<QCheckBox>("chkOptInMemDB")->setChecked(true);
    ASSERT_TRUE(ScanToEnd());
    EXPECT_NE(Form->DuplicateFinder(), nullptr);
    EXPECT_EQ(Dlg.Calls().size(), 1);
}

// The window may go while its engine still works: the engine ends with it.
TEST_F(FormDupFinderTest, TheWindowCanGoWhileAScanRuns)
{
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(Put(W + QStringLiteral("/d%1/f%2.txt").arg(i % 20).arg(i), QByteArray::number(i % 7)));
    OpenOn(W);
    Find<QPushButton>("btnScan")->click();
    ASSERT_NE(Form->DuplicateFinder(), nullptr);
    Form.reset();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// A file gone between the scan and the content listing is left out of the
// groups, the listing ends normally and says how many could not be read.
TEST_F(FormDupFinderTest, FilesThatCannotBeReadAreCountedAndLeftOut)
{
    for (const char *name : {"/a1", "/a2", "/gone1", "/gone2"})
        ASSERT_TRUE(Put(W + name, "twelve bytes"));
    OpenOn(W);
    ASSERT_TRUE(ScanToEnd());
    ASSERT_TRUE(QFile::remove(W + "/gone1"));
    ASSERT_TRUE(QFile::remove(W + "/gone2"));
    ASSERT_TRUE(ListToEnd("itShowDupsContent"));
    std::vector<QStringList> groups = TreeGroups();
    ASSERT_EQ(groups.size(), 1u);
    groups[0].sort();
    EXPECT_EQ(groups[0], (QStringList{W + "/a1", W + "/a2"}));
    EXPECT_EQ(Find<QLabel>("lblItDupFound")->text(), "Duplicates found: 2 - 2 file(s) could not be read");
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}
