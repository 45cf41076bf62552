// A pane in search mode: the form over real folders, the search it starts,
// its progress texts and buttons, and its criteria files.

#include "test_frame_fixture.h"

#include "models/FindFileWTL.h"
#include "panel/frmLVSearch.h"
#include "panel/frmLVSyncsModel.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLPathInput.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

using namespace testsupport;

namespace {

// Drives the pane's search form through its real widgets and checks what the user would see:
// result rows, status labels, button captions, message dialogs and criteria files. A test builds a
// small tree under W, opens the form with SearchShow, sets widgets found by object name, then
// presses a button. The end of a search is delivered through the event loop of the test's own
// thread, so a test has to wait for it, usually with RunSearch, before it reads the rows.
// SearchShow resets much of the form, so settings are made after it and before the click.
class SearchModeTest : public FrameTest
{
protected:
    // The pane is put in W, the folder the tests fill, so a search over W starts from a pane that
    // already lists that folder.
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        Frame->ChangePath(W);
    }
    // A failed ASSERT can leave the test body while a search is running. The abort is only a
    // request, so the teardown waits up to five seconds for the end before the base class goes on.
    // The check of Frame covers a set-up that never got as far as making it.
    void TearDown() override
    {
        // The hook set by the criteria file test captures that test's locals by reference, and
        // they are gone by now.
        SetSearchCriteriaFileHookForTests({});
        if (Frame && Frame->GetSearchModeSearching()) {
            Frame->SearchAbort();
            WaitFor([this] { return !Frame->GetSearchModeSearching(); }, 5000);
        }
        FrameTest::TearDown();
    }
    // Matches the object name and the type T together, so a widget of that name but another class
    // gives null as well. T may be a base class, as with the panels looked up as QWidget. The
    // names are plain strings: renaming a widget shows up when the tests run, not when they are
    // built.
    template <class T> T *Find(const char *name) const
    {
        T *w = Frame->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    TSearchForm &Form() const { return *Frame->SearchForm(); }
    // Runs the search and waits for its end; afterStart runs once the engine
    // has started (its end is delivered from the event loop).
    bool RunSearch(const std::function<void()> &afterStart = {})
    {
        // The wait below looks for an end text in this label. In a test that searches twice, the
        // text of the first run would otherwise satisfy it even if the second click started
        // nothing.
        Frame->stbLbl1->setText(QString());
        Find<QPushButton>("btnSearch")->click();
        if (afterStart)
            afterStart();
        // True means ended, not completed: the aborted text counts too, so a test that cares must
        // check the label. A search that is refused sets neither text and gives false after ten
        // seconds.
        return WaitFor(
            [this] {
                return !Frame->GetSearchModeSearching() && (Frame->stbLbl1->text() == TLText("TLListFindResComplete") ||
                                                            Frame->stbLbl1->text() == TLText("TLListFindResAborted"));
            },
            10000);
    }
    // A set ignores row order but also merges equal names from different folders. Where the number
    // of rows matters, use Ctl().Count().
    QSet<QString> ResultNames() const
    {
        QSet<QString> names;
        for (int i = 0; i < Ctl().Count(); ++i)
            names.insert(Ctl().ItemFileName(i, false));
        return names;
    }
};

} // namespace

TEST_F(SearchModeTest, ShowFillsTheFormFromMasksAndFolders)
{
    const QString a = MakeDir(QStringLiteral("a"));
    const QString f = MakeFile(QStringLiteral("f.txt"));
    const QStringList masks{QStringLiteral("one.txt"), QStringLiteral("two.log")};
    const QStringList dirs{a, QStringLiteral("\"") + f + QStringLiteral("\""), W + QStringLiteral("/gone")};
    Frame->SearchShow(&masks, &dirs, TFrame2::slsForceLite);
    EXPECT_TRUE(Frame->SearchMode());
    EXPECT_TRUE(Frame->pnlSearch->isVisibleTo(Frame.get()));
    // Every mask is followed by a semicolon, the last one included, and both the advanced and the
    // lite box receive the text.
    EXPECT_EQ(Find<QComboBox>("cboFileMasks")->currentText(), QStringLiteral("one.txt;two.log;"));
    EXPECT_EQ(Find<QComboBox>("cboFileMasksLite")->currentText(), QStringLiteral("one.txt;two.log;"));
    // The quoted entry loses its quotes only after the existence test, so it
    // is dropped with the missing one.
    EXPECT_EQ(Find<QLineEdit>("edFolderList")->text(), a);
    EXPECT_TRUE(Find<QWidget>("pnlSearchLite")->isVisibleTo(Frame.get()));
    EXPECT_FALSE(Find<QWidget>("rpSearchNameLocation")->isVisibleTo(Frame.get()));
    // The label is reset to one blank, not to an empty string.
    EXPECT_EQ(Frame->stbLbl0->text(), QStringLiteral(" "));

    // Two folders show in the lite scope with "; ".
    const QStringList two{a, f};
    // f is a plain file and stays in the list: entries are tested for existence, not for being
    // folders.
    Frame->SearchShow(nullptr, &two, TFrame2::slsKeepAsItIs);
    EXPECT_EQ(Find<QLabel>("lblScopeLite")->text(), a + QStringLiteral("; ") + f);
    // Null masks leave a box that has text alone, so the masks of the first call are still there.
    EXPECT_EQ(Find<QComboBox>("cboFileMasks")->currentText(), QStringLiteral("one.txt;two.log;"));

    // A base list whose only entry is gone leaves the folder list empty.
    const QStringList gone{W + QStringLiteral("/gone")};
    Frame->SearchShow(nullptr, &gone, TFrame2::slsKeepAsItIs);
    EXPECT_EQ(Find<QLineEdit>("edFolderList")->text(), QString());
    // Without folders an empty list becomes the home folder; without masks an
    // empty mask box becomes "*.*".
    Find<QComboBox>("cboFileMasks")->setEditText(QString());
    // The home folder appears only because the call before left the folder list empty. A list
    // whose entries are all gone gives an empty box, while a null list fills an empty box.
    Frame->SearchShow(nullptr, nullptr, TFrame2::slsForceAdvanced);
    EXPECT_EQ(Find<QLineEdit>("edFolderList")->text(), QDir::homePath());
    EXPECT_EQ(Find<QComboBox>("cboFileMasks")->currentText(), QStringLiteral("*.*"));
    EXPECT_FALSE(Find<QWidget>("pnlSearchLite")->isVisibleTo(Frame.get()));
    EXPECT_TRUE(Find<QWidget>("rpSearchSizeAttr")->isVisibleTo(Frame.get()));
}

// Fields are first moved away from their defaults, so that the second SearchShow has something to
// reset; otherwise most checks would pass without any reset.
TEST_F(SearchModeTest, ShowResetsTheCriteria)
{
    Frame->SearchShow(nullptr, nullptr, TFrame2::slsForceAdvanced);
    Find<QComboBox>("cboSearchDepthOptions")->setCurrentIndex(2);
    Find<QCheckBox>("chkCaseSensitive")->setChecked(true);
    Find<QCheckBox>("chkHexadecimal")->setChecked(true);
    Find<QCheckBox>("chkIgnoreReparsePoints")->setChecked(false);
    // The radio button comes before ChkModDate because a date row is usable only while
    // rbSpecifyDate is chosen.
    Find<QRadioButton>("rbSpecifyDate")->setChecked(true);
    Find<QCheckBox>("ChkModDate")->setChecked(true);
    Find<QRadioButton>("rbSizeBetween")->setChecked(true);
    Find<QDoubleSpinBox>("seSizeNum1")->setValue(12);
    Find<QComboBox>("cbSizeUnit2")->setCurrentIndex(3);
    Find<QCheckBox>("chkReadOnly")->setCheckState(Qt::Checked);
    Find<QComboBox>("cboFileContent")->setEditText(QStringLiteral("abc"));
    Find<QDateEdit>("DTPModDateFrom")->setDate(QDate(2001, 1, 1));

    Frame->SearchShow(nullptr, nullptr, TFrame2::slsKeepAsItIs);
    EXPECT_EQ(Find<QComboBox>("cboSearchDepthOptions")->currentIndex(), 0);
    EXPECT_FALSE(Find<QSpinBox>("seSearchDepthCustom")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("chkCaseSensitive")->isChecked());
    // These two keep their state.
    EXPECT_TRUE(Find<QCheckBox>("chkHexadecimal")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkIgnoreReparsePoints")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("rbDontRememberDate")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("ChkModDate")->isChecked());
    // The date goes back to today even though its row is disabled again.
    EXPECT_EQ(Find<QDateEdit>("DTPModDateFrom")->date(), QDate::currentDate());
    EXPECT_TRUE(Find<QRadioButton>("rbSizeDontCare")->isChecked());
    EXPECT_EQ(Find<QDoubleSpinBox>("seSizeNum1")->value(), 0);
    EXPECT_EQ(Find<QComboBox>("cbSizeUnit2")->currentIndex(), 0);
    // Still four after two calls of SearchShow, so showing the form again does not append the
    // units a second time.
    EXPECT_EQ(Find<QComboBox>("cbSizeUnit2")->count(), 4);
    EXPECT_EQ(Find<QComboBox>("cboFileContent")->currentText(), QString());
    // The attribute boxes have three states, and partially checked is the one a reset gives.
    EXPECT_EQ(Find<QCheckBox>("chkReadOnly")->checkState(), Qt::PartiallyChecked);
    // Hidden and system are unchecked while the pane hides such items.
    EXPECT_EQ(Find<QCheckBox>("chkHidden")->checkState(),
              Frame->ShowSystemAndHidden() ? Qt::PartiallyChecked : Qt::Unchecked);
    // Attributes no file here has, and notions a user of this system does
    // not have, are not offered; the others are.
    for (const char *name : {"chkArchive", "chkSystem", "chkOffline", "chkTemporary", "chkVirtual",
                             "chkNotContentIndexed", "chkNormal", "chkCompressed", "chkEncrypted", "chkReparsePoint",
                             "chkIgnoreReparsePoints"})
        EXPECT_TRUE(Find<QCheckBox>(name)->isHidden()) << name;
    for (const char *name : {"chkReadOnly", "chkHidden", "chkDirectory", "chkSparseFile", "chkDevice"}) {
        // isHidden looks at the widget's own state and isVisibleTo also at the parents up to the
        // frame, so a box inside a hidden panel would fail the second check. Neither needs the
        // frame to be on screen.
        EXPECT_FALSE(Find<QCheckBox>(name)->isHidden()) << name;
        EXPECT_TRUE(Find<QCheckBox>(name)->isVisibleTo(Frame.get())) << name;
        EXPECT_TRUE(Find<QCheckBox>(name)->isEnabled()) << name;
    }
}

// Dates are enabled in two stages: the radio button enables the row's check box, and the check box
// enables the row's date and time fields.
TEST_F(SearchModeTest, EnablingRulesOfDatesSizesAndDepth)
{
    Frame->SearchShow(nullptr, nullptr, TFrame2::slsForceAdvanced);
    auto *mod = Find<QCheckBox>("ChkModDate");
    EXPECT_FALSE(mod->isEnabled());
    Find<QRadioButton>("rbSpecifyDate")->setChecked(true);
    EXPECT_TRUE(mod->isEnabled());
    EXPECT_FALSE(Find<QDateEdit>("DTPModDateFrom")->isEnabled());
    mod->setChecked(true);
    EXPECT_TRUE(Find<QDateEdit>("DTPModDateFrom")->isEnabled());
    EXPECT_TRUE(Find<QTimeEdit>("DTPModTimeTo")->isEnabled());
    mod->setChecked(false);
    EXPECT_FALSE(Find<QTimeEdit>("DTPModTimeFrom")->isEnabled());
    EXPECT_TRUE(mod->isEnabled()) << "unchecking leaves the box itself usable";
    // Checked again so that the next step can show the box being cleared as well as disabled.
    mod->setChecked(true);
    Find<QRadioButton>("rbWithinLastWeek")->setChecked(true);
    EXPECT_FALSE(mod->isChecked()) << "a disabled row is unchecked";
    EXPECT_FALSE(mod->isEnabled());

    EXPECT_FALSE(Find<QDoubleSpinBox>("seSizeNum2")->isEnabled());
    Find<QRadioButton>("rbSizeBetween")->setChecked(true);
    EXPECT_TRUE(Find<QDoubleSpinBox>("seSizeNum2")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("cbSizeUnit1")->isEnabled());

    Find<QComboBox>("cboSearchDepthOptions")->setCurrentIndex(2);
    EXPECT_TRUE(Find<QSpinBox>("seSearchDepthCustom")->isEnabled());
}

// Each file tests a different rule: other.log has the text but fails the mask, deeper.txt passes
// the mask but lacks the text, and top.txt and deep.txt pass both. Since deeper.txt fails on
// content anyway, the depth limit is checked in the criteria and not through the results.
TEST_F(SearchModeTest, StartMapsTheFormAndFindsTheFiles)
{
    MakeDir(QStringLiteral("sub/sub2"));
    MakeFile(QStringLiteral("top.txt"), "hello needle");
    MakeFile(QStringLiteral("sub/deep.txt"), "needle");
    MakeFile(QStringLiteral("sub/other.log"), "needle");
    MakeFile(QStringLiteral("sub/sub2/deeper.txt"), "no");
    const QStringList dirs{W};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceAdvanced);
    // The blanks around the mask are there to be trimmed. The box itself shows the trimmed text
    // after the start.
    Find<QComboBox>("cboFileMasks")->setEditText(QStringLiteral("  *.txt  "));
    Find<QComboBox>("cboSearchDepthOptions")->setCurrentIndex(2);
    Find<QSpinBox>("seSearchDepthCustom")->setValue(2);
    Find<QComboBox>("cboFileContent")->setEditText(QStringLiteral("needle"));
    Find<QCheckBox>("chkDirectory")->setCheckState(Qt::Checked);
    ASSERT_TRUE(RunSearch());
    EXPECT_EQ(ResultNames(), (QSet<QString>{QStringLiteral("top.txt"), QStringLiteral("deep.txt")}));
    EXPECT_EQ(Find<QComboBox>("cboFileMasks")->currentText(), QStringLiteral("*.txt"));
    // These are the criteria the engine worked with, not the widgets, so they show how the form
    // was translated.
    const TSearchCriteria &c = Ctl().SearchModel()->SearchFindFile()->Criteria();
    EXPECT_EQ(c.Files.MaxLevel(), 2);
    EXPECT_TRUE(c.Files.Subfolders());
    // The box was set to checked, yet in this search for content the directory attribute arrives
    // as fsUnset.
    EXPECT_EQ(c.Attributes.Status(TAttributesCriteria::caDirectory), fsUnset);
    // The content goes to the history, newest first.
    EXPECT_EQ(TrovelanderSetting::ContentStrings.value(0), QStringLiteral("needle"));
    EXPECT_EQ(Find<QComboBox>("cboFileContent")->itemText(0), QStringLiteral("needle"));
    // Progress and end texts.
    EXPECT_EQ(Frame->stbLbl1->text(), TLText("TLListFindResComplete"));
    EXPECT_EQ(Frame->stbLbl0->text(), QStringLiteral("2 items matching"));
    EXPECT_EQ(Find<QPushButton>("btnSearch")->text(), TLText("TLListFindSearch"));
    EXPECT_TRUE(Find<QPushButton>("btnSaveSearch")->isEnabled());
    EXPECT_EQ(Frame->FLastValidSearchExpression, QStringLiteral("needle"));
}

TEST_F(SearchModeTest, EveryResultRowShowsItsDetailsAfterTheSort)
{
    // The walk meets the files in another order than the sort by name puts
    // them in, so the rows shown before the sort hold other items after it.
    for (const char *dir : {"docs/sub", "img/sub", "src/sub"})
        MakeDir(QLatin1String(dir));
    for (const char *dir : {"docs", "img", "src"})
        for (int i = 1; i <= 3; ++i) {
            MakeFile(QStringLiteral("%1/note%2.txt").arg(QLatin1String(dir)).arg(i), "hello");
            MakeFile(QStringLiteral("%1/sub/data%2.txt").arg(QLatin1String(dir)).arg(i), "x");
        }
    const QStringList dirs{W};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceLite);
    Find<QComboBox>("cboFileMasksLite")->setEditText(QStringLiteral("*.txt"));
    ASSERT_TRUE(RunSearch());
    // Three folders with three notes and three data files each give 18 rows. They share only six
    // different names, so ResultNames could not tell whether rows are missing. The folders
    // themselves do not match *.txt.
    ASSERT_EQ(Ctl().Count(), 18);
    // Rendering the view into an image forces a paint, and painting is what prepares the rows.
    QWidget *view = Frame->ListLayer()->CurrentListView();
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&shot);
    // Rows painted are prepared; each of them shows its own item's size.
    const TLVOwnerDataModel *rows = Frame->ListLayer()->ItemModel();
    // Without this the loop could skip every row and pass having checked nothing.
    ASSERT_TRUE(rows->RowPrepared(0));
    // Rows outside the painted area are not prepared and are skipped. No file here is empty, so a
    // blank size means that the row lacks its item's details.
    for (int32_t row = 0; row < Ctl().Count(); ++row) {
        if (!rows->RowPrepared(row))
            continue;
        QString size;
        Frame->OnLVQueryGetText(row, 3, size);
        EXPECT_FALSE(size.isEmpty()) << "row " << row << ": " << Ctl().ItemFileName(row, false).toStdString();
    }
}

TEST_F(SearchModeTest, AChangeInTheFolderLeftBehindKeepsTheResults)
{
    MakeFile(QStringLiteral("a.txt"), "x");
    MakeFile(QStringLiteral("b.txt"), "y");
    const QStringList dirs{W};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceLite);
    Find<QComboBox>("cboFileMasksLite")->setEditText(QStringLiteral("*.txt"));
    ASSERT_TRUE(RunSearch());
    const QSet<QString> found{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    ASSERT_EQ(ResultNames(), found);
    // The pane's folder before the search changes: past the watcher's delay
    // and the gap between two re-reads, the results are still the list. A
    // re-read that must not happen has no signal to wait on: a fixed wait.
    MakeFile(QStringLiteral("c.log"), "z");
    QTest::qWait(1800);
    // c.log does not match *.txt, so it could turn up here only if the list had been read again as
    // the folder W.
    EXPECT_EQ(ResultNames(), found);
}

TEST_F(SearchModeTest, RefusedRequestsShowAMessageAndStartNothing)
{
    MakeFile(QStringLiteral("x.bin"), "x");
    const QStringList dirs{W};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceAdvanced);
    // G is not a hexadecimal digit, so the text is refused only because the hexadecimal box is
    // checked.
    Find<QComboBox>("cboFileContent")->setEditText(QStringLiteral("4G"));
    Find<QCheckBox>("chkHexadecimal")->setChecked(true);
    Find<QPushButton>("btnSearch")->click();
    // The message comes up during the click itself, so no wait is needed before counting the
    // calls.
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
    EXPECT_TRUE(Dlg.Calls()[0].Text.startsWith(QStringLiteral("4G is not a valid hexadecimal expression.")));
    EXPECT_FALSE(Frame->GetSearchModeSearching());
    EXPECT_EQ(Frame->stbLbl1->text(), QStringLiteral(" "));

    // A size beyond 64 bits once multiplied is refused the same way.
    Find<QCheckBox>("chkHexadecimal")->setChecked(false);
    // The content is emptied and the hexadecimal box cleared so that the first refusal cannot hide
    // the one for the size.
    Find<QComboBox>("cboFileContent")->setEditText(QString());
    Find<QRadioButton>("rbSizeBetween")->setChecked(true);
    // Just under 10^15, the number fits into 64 bits by itself. Multiplying it by any factor above
    // about 18,446 passes 2^64, so the refusal must look at the product and not at the number
    // typed.
    Find<QDoubleSpinBox>("seSizeNum2")->setValue(999'999'999'999'999.0);
    Find<QComboBox>("cbSizeUnit2")->setCurrentIndex(3);
    Find<QPushButton>("btnSearch")->click();
    // The recorded calls add up over the test: the earlier message is entry 0 and this one is
    // entry 1.
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_EQ(Dlg.Calls()[1].Text, TLText("TLListFindErrSizeTooLarge"));
    EXPECT_FALSE(Frame->GetSearchModeSearching());
}

TEST_F(SearchModeTest, AbortWaitAndExit)
{
    // Enough folders that the walk is still running when Abort is pressed.
    for (int i = 0; i < 300; ++i)
        MakeDir(QStringLiteral("d%1/e/f").arg(i)), MakeFile(QStringLiteral("d%1/e/f/file%1.txt").arg(i));
    const QStringList dirs{W};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceLite);
    int quits = 0;
    Frame->OnSearchQuit = [&](QObject *) { ++quits; };
    auto *search = Find<QPushButton>("btnSearch");
    auto *exit = Find<QPushButton>("btnExit");
    search->click();
    // The engine is busy from the start until its end is handled in this
    // thread's event loop, which has not run yet.
    ASSERT_TRUE(Frame->GetSearchModeSearching());
    EXPECT_EQ(search->text(), TLText("TLListFindAbort"));
    EXPECT_EQ(Frame->stbLbl1->text(), TLText("TLListFindSearching"));
    EXPECT_FALSE(Find<QPushButton>("btnLoadSearch")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnSaveSearch")->isEnabled());
    // During a search the exit button asks for an abort and does not leave the form. The search
    // still counts as running afterwards, because its end waits in the event loop.
    exit->click(); // aborts only
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(Frame->GetSearchModeSearching());
    EXPECT_EQ(search->text(), TLText("TLListFindWait"));
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_EQ(Frame->stbLbl1->text(), TLText("TLListFindAborting"));
    ASSERT_TRUE(WaitFor([this] { return !Frame->GetSearchModeSearching(); }, 10000));
    // The caption is waited for separately, so the test does not rely on it changing at the same
    // moment as the searching flag.
    ASSERT_TRUE(WaitFor([&] { return search->text() == TLText("TLListFindSearch"); }, 5000));
    EXPECT_EQ(Frame->stbLbl1->text(), TLText("TLListFindResAborted"));
    EXPECT_TRUE(search->icon().isNull());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnLoadSearch")->isEnabled());
    exit->click(); // idle: leaves
    EXPECT_EQ(quits, 1);
    // A search run to its end reports it as finished.
    search->click();
    // Waiting for the caption works because the click changes it to the abort text at once, so the
    // old caption cannot end the wait early.
    ASSERT_TRUE(WaitFor([&] { return search->text() == TLText("TLListFindSearch"); }, 10000));
    EXPECT_EQ(Frame->stbLbl1->text(), TLText("TLListFindResComplete"));
    // Each of the 300 turns leaves three folders and one file, such as d7, e, f and file7.txt,
    // which makes 1200 rows. Folder names without a dot are matched too.
    EXPECT_EQ(Ctl().Count(), 300 * 4) << "every folder and file under the target";
}

TEST_F(SearchModeTest, LinkedFoldersSkippedUnlessAsked)
{
    // The real folder lies beside the searched one, not in it, so inside.txt can be reached only
    // through the link.
    const QString real = MakeDir(QStringLiteral("real"));
    MakeFile(QStringLiteral("real/inside.txt"));
    const QString walk = MakeDir(QStringLiteral("walk"));
    ASSERT_TRUE(QFile::link(real, walk + QStringLiteral("/link")));
    const QStringList dirs{walk};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceAdvanced);
    Find<QComboBox>("cboFileMasks")->setEditText(QStringLiteral("inside.txt"));
    // Asserted first because the empty result below means something only if links are being
    // skipped.
    ASSERT_TRUE(Find<QCheckBox>("chkIgnoreReparsePoints")->isChecked());
    ASSERT_TRUE(RunSearch());
    EXPECT_TRUE(ResultNames().isEmpty());
    Find<QCheckBox>("chkIgnoreReparsePoints")->setChecked(false);
    // What the folder label shows when the pane has handled the end (the
    // selection statistics take the label over afterwards).
    QString folderShown;
    // The handler is wrapped after the click, when the search model is there. The event loop has
    // not run since, so the end cannot have been missed.
    ASSERT_TRUE(RunSearch([&] {
        TFrmSearchFS *model = Ctl().SearchModel();
        ASSERT_NE(model, nullptr);
        // The old handler is copied into inner while the lambda is built, before the assignment
        // replaces it. Calling model->OnSearchFinish from inside would call the lambda itself
        // without end.
        model->OnSearchFinish = [&, inner = model->OnSearchFinish](QObject *sender) {
            // The pane's own handler runs first, so the label is read in the state that handler
            // leaves.
            inner(sender);
            folderShown = Frame->stbLbl2->text();
        };
    }));
    EXPECT_EQ(ResultNames(), QSet<QString>{QStringLiteral("inside.txt")});
    // The folder entered last reaches the status label from the UI thread.
    EXPECT_TRUE(folderShown.startsWith(walk)) << folderShown.toStdString();
}

TEST_F(SearchModeTest, CriteriaFilesSaveAndLoadThroughTheButtons)
{
    const QString path = Root + QStringLiteral("/crit.ini");
    // The file already holds a section of its own, so that saving can be seen to keep entries it
    // does not own.
    ASSERT_TRUE(WriteFile(path, "[Other]\nk=v\n"));
    Frame->SearchShow(nullptr, nullptr, TFrame2::slsForceAdvanced);
    Find<QComboBox>("cboFileMasks")->setEditText(QStringLiteral("*.iso"));
    Find<QRadioButton>("rbSizeBetween")->setChecked(true);
    // Above the signed 32-bit limit of 2,147,483,647, so the size must pass through the file in a
    // wider type, and as plain digits without an exponent.
    Find<QDoubleSpinBox>("seSizeNum1")->setValue(3'000'000'000.0);
    Find<QComboBox>("cbSizeUnit1")->setCurrentIndex(0);
    Find<QDoubleSpinBox>("seSizeNum2")->setValue(5);
    Find<QComboBox>("cbSizeUnit2")->setCurrentIndex(3);
    Find<QComboBox>("cboSearchDepthOptions")->setCurrentIndex(2);
    Find<QSpinBox>("seSearchDepthCustom")->setValue(1);
    Find<QRadioButton>("rbSpecifyDate")->setChecked(true);
    Find<QCheckBox>("ChkLastAccDate")->setChecked(true);
    Find<QDateEdit>("DTPLastAccDateFrom")->setDate(QDate(2022, 7, 8));
    // This box is hidden from the user, yet its state is still saved and loaded.
    Find<QCheckBox>("chkEncrypted")->setCheckState(Qt::Checked);

    int asked = 0;
    // Stands in for the file dialog and gets true for saving and false for loading. The save is
    // pressed first, so only the first call may be a save.
    SetSearchCriteriaFileHookForTests([&](bool save) {
        ++asked;
        EXPECT_EQ(save, asked == 1);
        return path;
    });
    Find<QPushButton>("btnSaveSearch")->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLListFindSaveSuccess"));
    {
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("k"), QString()), QStringLiteral("v"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Criteria.Size"), QStringLiteral("Min"), QString()),
                  QStringLiteral("3000000000"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Criteria.Files"), QStringLiteral("MaxLevel"), QString()),
                  QStringLiteral("1"));
    }

    // Change everything, then load.
    Frame->SearchShow(nullptr, nullptr, TFrame2::slsKeepAsItIs);
    // SearchShow has just reset sizes, dates and depth but leaves masks alone when given none, so
    // the mask is changed by hand. What the checks below find must then come from the file.
    Find<QComboBox>("cboFileMasks")->setEditText(QStringLiteral("other"));
    Find<QPushButton>("btnLoadSearch")->click();
    EXPECT_EQ(Find<QComboBox>("cboFileMasks")->currentText(), QStringLiteral("*.iso"));
    EXPECT_TRUE(Find<QRadioButton>("rbSizeBetween")->isChecked());
    EXPECT_EQ(Find<QDoubleSpinBox>("seSizeNum1")->value(), 3'000'000'000.0);
    EXPECT_EQ(Find<QComboBox>("cbSizeUnit2")->currentIndex(), 3);
    // The depth was saved from the custom choice at index 2 with the value 1. Loading MaxLevel 1
    // selects the entry at index 1, so the same depth can come back as another choice.
    EXPECT_EQ(Find<QComboBox>("cboSearchDepthOptions")->currentIndex(), 1);
    EXPECT_TRUE(Find<QRadioButton>("rbSpecifyDate")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("ChkLastAccDate")->isChecked());
    EXPECT_TRUE(Find<QDateEdit>("DTPLastAccDateFrom")->isEnabled());
    EXPECT_EQ(Find<QDateEdit>("DTPLastAccDateFrom")->date(), QDate(2022, 7, 8));
    EXPECT_FALSE(Find<QCheckBox>("ChkModDate")->isChecked());
    EXPECT_EQ(Find<QCheckBox>("chkEncrypted")->checkState(), Qt::Checked);

    // A cancelled dialog changes nothing.
    SetSearchCriteriaFileHookForTests([](bool) { return QString(); });
    // The file is read inside a lambda so that it is closed again before the save button is
    // pressed.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Find<QPushButton>("btnSaveSearch")->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Still the one message from the first save: neither the load nor the cancelled save shows
    // any.
    EXPECT_EQ(Dlg.Calls().size(), 1);
}

TEST_F(SearchModeTest, FolderButtonAddsOrReplaces)
{
    const QString a = MakeDir(QStringLiteral("a"));
    const QString b = MakeDir(QStringLiteral("b"));
    const QStringList dirs{a};
    Frame->SearchShow(nullptr, &dirs, TFrame2::slsForceAdvanced);
    auto *list = Find<QLineEdit>("edFolderList");

    SetSelectDirectoryHookForTests([](QFileDialog &, QStringList &) { return false; });
    // No driver is set up here, as a cancelled picker must return before the add or replace
    // question.
    Frame->edFolderListSubEditButton0Click();
    EXPECT_EQ(list->text(), a) << "a cancelled picker keeps the list";

    SetSelectDirectoryHookForTests([&](QFileDialog &, QStringList &chosen) {
        chosen = {b};
        return true;
    });
    // The driver must exist before the click, because the question is answered while the click
    // handler is still running. Shown being 1 proves that the question came up exactly once.
    const auto pressWith = [&](const char *button) {
        TTaskDialogDriver driver([button](QDialog *d) { ClickDialogButton(d, QLatin1String(button)); });
        Frame->edFolderListSubEditButton0Click();
        EXPECT_EQ(driver.Shown, 1) << button;
    };
    pressWith("CommandLink102"); // cancel
    EXPECT_EQ(list->text(), a);
    pressWith("CommandLink100"); // add
    EXPECT_EQ(list->text(), a + QLatin1Char(';') + b);
    // With the list ending in a semicolon, adding b must give "a;b" and not "a;;b".
    list->setText(a + QLatin1Char(';'));
    pressWith("CommandLink100");
    EXPECT_EQ(list->text(), a + QLatin1Char(';') + b) << "no second separator";
    pressWith("CommandLink101"); // keep only
    EXPECT_EQ(list->text(), b);
    // Blanks alone count as an empty list: the chosen folder replaces them, and with nothing to
    // add to or replace, no question is asked.
    list->setText(QStringLiteral("   "));
    Frame->edFolderListSubEditButton0Click(); // empty list: no question
    EXPECT_EQ(list->text(), b);
    // Cleared here because TearDown resets only the criteria file hook, and this one refers to the
    // local b.
    SetSelectDirectoryHookForTests({});
}
