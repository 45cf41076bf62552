// The extract dialog driven through its controls while it is shown modally;
// every message is answered by the message double, every run is bounded.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "vfs/frmExtractArchive.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanelCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ts = TrovelanderSetting;
using namespace testsupport;

namespace {

// Each test gets its own temporary root holding the ini file, the working folder and the home
// folder, and one dialog object that all showings within the test share. Whatever a showing leaves
// in that object is therefore still there when the next one starts, which several tests rely on.
class ExtractArchiveDialog : public ::testing::Test
{
protected:
    // The order matters: the ini path, working folder and HOME all point into the temporary root
    // before the dialog is built, so nothing it does can reach the user's real settings or
    // folders. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ts::InitGlobalVariables();
        // Saved after InitGlobalVariables, so TearDown puts back the path as it stood once that
        // call had run.
        FSavedIni = ts::TLIniFilePath;
        Ini = Root + QStringLiteral("/Trovelander.ini");
        ts::TLIniFilePath = Ini;
        FSavedCwd = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/cwd")));
        ASSERT_TRUE(QDir::setCurrent(Root + QStringLiteral("/cwd")));
        // Only the variable is set; the home folder itself is not created here. The "~/from home"
        // case thus also needs its missing parent folder to be made.
        FHome = std::make_unique<TScopedEnv>("HOME", (Root + QStringLiteral("/home")).toUtf8());
        Dialog = std::make_unique<TformExtractArchive>();
    }
    // The dialog goes first, while HOME, the working folder and the ini path still point into the
    // temporary root. The working folder is left before FTmp, destroyed after TearDown, removes
    // the tree.
    void TearDown() override
    {
        Dialog.reset();
        FHome.reset();
        QDir::setCurrent(FSavedCwd);
        ts::TLIniFilePath = FSavedIni;
        // The picker test's hook captures that test's locals by reference, so it must not stay
        // installed once the test body has returned.
        SetSelectDirectoryHookForTests({});
    }

    // Shows the dialog modally; act runs once it is up and must close it
    // (a guard cancels it otherwise). Answers the modal result.
    int Run(const std::function<void(TformExtractArchive &)> &act)
    {
        TformExtractArchive &d = *Dialog;
        // Queued before the dialog is shown, so it fires from the event loop that ShowModal runs.
        // With the dialog as context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &d, [&d, act] { act(d); });
        QPointer<TformExtractArchive> guarded(&d);
        QTimer guard;
        guard.setSingleShot(true);
        // If act leaves the dialog open, ten seconds later this records a failure and rejects, so
        // ShowModal returns instead of hanging the test program. When act closes the dialog in
        // time, the timer dies with this function and never fires.
        QObject::connect(&guard, &QTimer::timeout, &d, [guarded] {
            ADD_FAILURE() << "the dialog was still open";
            if (guarded)
                guarded->reject();
        });
        guard.start(10000);
        return d.ShowModal();
    }
    // A run that types a destination and presses OK.
    int RunOK(const QString &typed)
    {
        // Meant for destinations the dialog accepts. When OK is refused the dialog stays open, and
        // only the guard in Run ends the showing, with a failure.
        return Run([typed](TformExtractArchive &d) {
            d.SetDstPath(typed);
            d.btnOK->click();
        });
    }

    // Entry i goes to key Rec(i+1), so the first entry is Rec1. A null entry writes no key and
    // leaves a gap in the numbering, while an empty but non-null one is written as an empty value.
    void StoreHistory(const QStringList &entries)
    {
        TMemIniFile ini(Ini);
        // Without this, keys of a longer list stored earlier would survive behind a shorter new
        // one.
        ini.EraseSection(QStringLiteral("RecentDest"));
        for (int i = 0; i < entries.size(); ++i)
            if (!entries[i].isNull())
                ini.WriteString(QStringLiteral("RecentDest"), QStringLiteral("Rec%1").arg(i + 1), entries[i]);
        ini.UpdateFile();
    }
    // Rec1.. as stored, up to the first missing key.
    QStringList StoredHistory() const
    {
        const TMemIniFile ini(Ini);
        QStringList out;
        // Reads well past the dialog's limit of twenty, so old keys left behind the saved list
        // would show up in a comparison.
        for (int i = 1; i <= 60; ++i) {
            const QString v = ini.ReadString(QStringLiteral("RecentDest"), QStringLiteral("Rec%1").arg(i), QString());
            // A missing key and an empty value both read as an empty string, so either one ends
            // the list.
            if (v.isEmpty())
                break;
            out << v;
        }
        return out;
    }
    // Counts from 1: Numbered("/d", 3) gives /d1, /d2, /d3.
    static QStringList Numbered(const QString &prefix, int count)
    {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << prefix + QString::number(i);
        return out;
    }

    // Declared first and so destroyed last, after the other members have gone.
    QTemporaryDir FTmp;
    QString Root, Ini, FSavedIni, FSavedCwd;
    std::unique_ptr<TScopedEnv> FHome;
    std::unique_ptr<TformExtractArchive> Dialog;
    // Calls add up over all runs of a test until ClearCalls.
    TMessageApiDouble Msg;
};

TEST_F(ExtractArchiveDialog, ControlsCarryTheirNamesAndTexts)
{
    for (const char *name :
         {"cboPathAndHist", "cboPathAndHistButton", "cboPathAndHistSubEditButton0", "cboFilter", "gbSetPassword",
          "TntEdTypePwd", "TntChkShowPwd", "chkCreateFolderForEach", "btnOK", "btnCancel", "btnHelp"})
        EXPECT_NE(Dialog->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(Dialog->objectName(), QStringLiteral("formExtractArchive"));
    EXPECT_EQ(Dialog->TntChkShowPwd->text(), QStringLiteral("&Show password"));
    EXPECT_EQ(Dialog->chkCreateFolderForEach->text(), QStringLiteral("Create folder for &each archive to extract"));
    EXPECT_EQ(Dialog->cboPathAndHistSubEditButton0->text(), QStringLiteral("..."));
    EXPECT_TRUE(Dialog->btnOK->isDefault());

    bool filterHidden = false, helpHidden = false;
    QString hint;
    // Visibility has to be read during the showing: every child of a hidden dialog reports itself
    // invisible, so the same checks outside Run would pass without proving anything.
    EXPECT_EQ(Run([&](TformExtractArchive &d) {
                  filterHidden = !d.cboFilter->isVisible();
                  helpHidden = !d.btnHelp->isVisible();
                  hint = d.cboFilter->toolTip();
                  d.btnCancel->click();
              }),
              int(QDialog::Rejected));
    EXPECT_TRUE(filterHidden);
    EXPECT_TRUE(helpHidden);
    EXPECT_EQ(hint, TLText("TLCommMaskHint"));
}

TEST_F(ExtractArchiveDialog, OKMakesTheDestinationFolderAndKeepsTheTextAsTyped)
{
    struct
    {
        QString Typed;
        // The absolute folder that must exist after OK, worked out from the working folder or HOME
        // set in SetUp.
        QString MadeFolder;
    } const cases[] = {
        {Root + QStringLiteral("/abs/deep/out"), Root + QStringLiteral("/abs/deep/out")},
        {QStringLiteral("bare"), Root + QStringLiteral("/cwd/bare")},
        {QStringLiteral("rel/two levels"), Root + QStringLiteral("/cwd/rel/two levels")},
        {QStringLiteral("~/from home"), Root + QStringLiteral("/home/from home")},
        // A name that looks like a drive is an ordinary relative name here.
        {QStringLiteral("D:data"), Root + QStringLiteral("/cwd/D:data")},
        // Empty: the current folder, which exists.
        {QString(), Root + QStringLiteral("/cwd")},
    };
    for (const auto &c : cases) {
        // Makes the check for no messages below count this case alone.
        Msg.ClearCalls();
        EXPECT_EQ(RunOK(c.Typed), int(QDialog::Accepted)) << qPrintable(c.Typed);
        EXPECT_TRUE(QFileInfo(c.MadeFolder).isDir()) << qPrintable(c.MadeFolder);
        EXPECT_EQ(Dialog->DstPath(), c.Typed);
        EXPECT_TRUE(Msg.Calls().isEmpty());
    }
    // A lone "~" gives the home folder and ignores the base passed as second argument.
    EXPECT_EQ(TformExtractArchive::AbsoluteDestination(QStringLiteral("~"), QStringLiteral("/x")),
              Root + QStringLiteral("/home"));
    // Only "~" alone or before a slash means home. "~user" is a plain name joined to the base, and
    // a base that already ends in a slash gets no second one.
    EXPECT_EQ(TformExtractArchive::AbsoluteDestination(QStringLiteral("~user"), QStringLiteral("/x/")),
              QStringLiteral("/x/~user"));
}

TEST_F(ExtractArchiveDialog, ARelativeDestinationLiesInThePanesFolderNotTheWorkingFolder)
{
    const QString pane = Root + QStringLiteral("/pane folder");
    ASSERT_TRUE(QDir().mkpath(pane));
    // Set once and kept by the dialog through all the runs below.
    Dialog->BaseFolder = pane;
    for (const QString &typed : {QStringLiteral("out"), QStringLiteral("two/levels")}) {
        EXPECT_EQ(RunOK(typed), int(QDialog::Accepted));
        EXPECT_TRUE(QFileInfo(pane + u'/' + typed).isDir()) << qPrintable(typed);
        // Guards against the folder being made in both places, or in the working folder only.
        EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/cwd/") + typed)) << qPrintable(typed);
        EXPECT_EQ(Dialog->DstPath(), typed);
        EXPECT_EQ(Dialog->AbsoluteDstPath(), pane + u'/' + typed);
    }
    // Absolute and home-based texts stand as they are.
    EXPECT_EQ(RunOK(Root + QStringLiteral("/abs")), int(QDialog::Accepted));
    EXPECT_EQ(Dialog->AbsoluteDstPath(), Root + QStringLiteral("/abs"));
    EXPECT_EQ(RunOK(QStringLiteral("~/h")), int(QDialog::Accepted));
    EXPECT_EQ(Dialog->AbsoluteDstPath(), Root + QStringLiteral("/home/h"));
}

TEST_F(ExtractArchiveDialog, ADestinationThatCannotBeMadeKeepsTheDialogOpenAndTheHistory)
{
    StoreHistory({QStringLiteral("/kept")});
    // A regular file in the middle of the path makes creating the folder below it fail.
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/file"), "x"));
    const QString blocked = Root + QStringLiteral("/file/sub");
    bool stillOpen = false;
    QString typedAfter;
    const int result = Run([&](TformExtractArchive &d) {
        d.SetDstPath(blocked);
        d.btnOK->click();
        // Read straight after the click and before Cancel, since afterwards the dialog would be
        // closed either way.
        stillOpen = d.isVisible();
        typedAfter = d.DstPath();
        d.btnCancel->click();
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(typedAfter, blocked);
    // Fatal on purpose, because the next lines index the first call.
    ASSERT_EQ(Msg.Calls().size(), 1);
    EXPECT_EQ(Msg.Calls()[0].Text, QStringLiteral("Failed to create the destination folder."));
    EXPECT_EQ(Msg.Calls()[0].Type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(StoredHistory(), QStringList{"/kept"});
}

TEST_F(ExtractArchiveDialog, TheHistoryIsNewestFirstCaseSensitiveAndHoldsTwenty)
{
    // Empty values are skipped on load; keys past 20 are not read.
    QStringList stored = Numbered(QStringLiteral("/d"), 25);
    stored[2] = QString(); // Rec3 present but empty
    StoreHistory(stored);
    QStringList shown;
    Run([&](TformExtractArchive &d) {
        shown = d.History();
        d.btnCancel->click();
    });
    // The limit counts entries kept, not key numbers: /d1 to /d21 without /d3 makes exactly
    // twenty.
    QStringList expected = Numbered(QStringLiteral("/d"), 21);
    expected.removeAt(2);
    EXPECT_EQ(shown, expected);

    // A case variant is another folder here; the same text moves up.
    StoreHistory({Root + QStringLiteral("/A"), QStringLiteral("/x"), Root + QStringLiteral("/a")});
    RunOK(Root + QStringLiteral("/a"));
    // The stored list was A, x, a. Accepting a moves it to the front and leaves A and x in their
    // order.
    EXPECT_EQ(StoredHistory(), (QStringList{Root + "/a", Root + "/A", "/x"}));
    // Relative entries are stored as typed.
    RunOK(QStringLiteral("out"));
    EXPECT_EQ(StoredHistory().first(), QStringLiteral("out"));
    // Empty: accepted, never stored.
    RunOK(QString());
    EXPECT_EQ(StoredHistory().first(), QStringLiteral("out"));

    // Full: the new one pushes the oldest out; the 50-entry list of the other
    // dialogs is cut to this dialog's 20 on its save.
    StoreHistory(Numbered(QStringLiteral("/h"), 30));
    RunOK(Root + QStringLiteral("/new"));
    // Of the thirty stored, /h1 to /h20 are loaded; the new entry goes in front and /h20 drops
    // out, leaving /h1 to /h19 behind it.
    QStringList full = Numbered(QStringLiteral("/h"), 19);
    full.prepend(Root + QStringLiteral("/new"));
    EXPECT_EQ(StoredHistory(), full);
    EXPECT_EQ(Dialog->History(), full);
}

TEST_F(ExtractArchiveDialog, EveryShowingStartsMaskedEmptyAndInArchiveModeUnlessAskedForADownload)
{
    struct
    {
        bool Ftp;
        QString Caption;
        // Archive showings stand on both sides of the download one, so the third proves that the
        // download layout does not stick.
        bool ArchiveParts;
    } const showings[] = {
        {false, QStringLiteral("Extract from archive"), true},
        {true, QStringLiteral("Download from FTP"), false},
        {false, QStringLiteral("Extract from archive"), true},
    };
    for (const auto &s : showings) {
        Dialog->ConfirmForFTP = s.Ftp;
        QString caption, password;
        // The starting values of the checked flags are mostly the opposite of what is expected, so
        // a showing in which the lambda never ran would fail.
        bool pwdVisible = false, eachVisible = false, checkedAtShow = true, shownPlain = false, maskedAgain = false;
        QLineEdit::EchoMode echoAtShow = QLineEdit::Normal;
        Run([&](TformExtractArchive &d) {
            caption = d.windowTitle();
            pwdVisible = d.gbSetPassword->isVisible();
            eachVisible = d.chkCreateFolderForEach->isVisible();
            password = d.Password();
            echoAtShow = d.TntEdTypePwd->echoMode();
            checkedAtShow = d.CreateOneFolderPerArc() || d.TntChkShowPwd->isChecked();
            // What this showing leaves behind must not reach the next one.
            d.TntEdTypePwd->setText(QStringLiteral("secret"));
            d.TntChkShowPwd->click();
            shownPlain = d.TntEdTypePwd->echoMode() == QLineEdit::Normal;
            d.TntChkShowPwd->click();
            maskedAgain = d.TntEdTypePwd->echoMode() == QLineEdit::Password;
            // The third click leaves the box checked and the password readable, so the next
            // showing has something to reset.
            d.TntChkShowPwd->click();
            d.chkCreateFolderForEach->setChecked(true);
            d.SetDstPath(Root);
            d.btnOK->click();
        });
        EXPECT_EQ(caption, s.Caption);
        EXPECT_EQ(pwdVisible, s.ArchiveParts);
        EXPECT_EQ(eachVisible, s.ArchiveParts);
        EXPECT_TRUE(password.isEmpty());
        EXPECT_EQ(echoAtShow, QLineEdit::Password);
        EXPECT_FALSE(checkedAtShow);
        EXPECT_TRUE(shownPlain);
        EXPECT_TRUE(maskedAgain);
        // The flag holds for one showing only; the caller sets it again before each download.
        EXPECT_FALSE(Dialog->ConfirmForFTP);
        // Read back after OK, as the caller does.
        EXPECT_EQ(Dialog->Password(), QStringLiteral("secret"));
        EXPECT_TRUE(Dialog->CreateOneFolderPerArc());
    }
}

TEST_F(ExtractArchiveDialog, TheCallersValuesGoInAndComeBack)
{
    // Set before the showing, and unlike the password these values must survive the dialog's own
    // preparation.
    Dialog->SetDstPath(Root + QStringLiteral("/other pane"));
    Dialog->SetFilter(QStringLiteral("*.*"));
    QString seenDst, seenFilter;
    EXPECT_EQ(Run([&](TformExtractArchive &d) {
                  seenDst = d.cboPathAndHist->text();
                  seenFilter = d.cboFilter->currentText();
                  d.btnOK->click();
              }),
              int(QDialog::Accepted));
    EXPECT_EQ(seenDst, Root + QStringLiteral("/other pane"));
    EXPECT_EQ(seenFilter, QStringLiteral("*.*"));
    EXPECT_EQ(Dialog->Filter(), QStringLiteral("*.*"));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/other pane")).isDir());
}

TEST_F(ExtractArchiveDialog, HistoryEntriesAndTheFolderPickerFillTheDestination)
{
    StoreHistory({QStringLiteral("/first"), QStringLiteral("/second")});
    QString startedIn;
    // Stands in for the real folder picker: it notes where the picker would start, supplies the
    // chosen folder, and returns true as if the user had confirmed.
    SetSelectDirectoryHookForTests([&](QFileDialog &picker, QStringList &chosen) {
        startedIn = picker.directory().absolutePath();
        chosen = {Root + QStringLiteral("/picked")};
        return true;
    });
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/picked")));
    QString fromHistory, fromPicker;
    int listWidth = 0, editWidth = 0, selectedAtOpen = 0;
    Run([&](TformExtractArchive &d) {
        d.cboPathAndHistButton->click();
        listWidth = d.FormEditPathList->width();
        editWidth = d.cboPathAndHist->width();
        selectedAtOpen = d.FormEditPathList->ItemIndex();
        // The index counts from zero, so 1 is the second history entry.
        d.FormEditPathList->SetItemIndex(1);
        d.FormEditPathList->OnSelectItem(d.FormEditPathList);
        fromHistory = d.DstPath();
        // Replaces the history text with a known existing folder, which is where the picker is
        // then expected to start.
        d.SetDstPath(Root);
        d.cboPathAndHistSubEditButton0->click();
        fromPicker = d.DstPath();
        d.btnCancel->click();
    });
    EXPECT_EQ(listWidth, editWidth);
    EXPECT_EQ(selectedAtOpen, -1);
    EXPECT_EQ(fromHistory, QStringLiteral("/second"));
    EXPECT_EQ(startedIn, Root);
    EXPECT_EQ(fromPicker, Root + QStringLiteral("/picked"));
    EXPECT_FALSE(Dialog->FormEditPathList->isVisible());
}

TEST_F(ExtractArchiveDialog, TheRunHasOneInstanceThatOutlivesItsShowings)
{
    QWidget mainWindow;
    CreateFormExtractArchive(&mainWindow);
    TformExtractArchive *first = formExtractArchive;
    ASSERT_NE(first, nullptr);
    // A second call keeps the existing instance instead of replacing it.
    CreateFormExtractArchive(&mainWindow);
    EXPECT_EQ(formExtractArchive, first);
    EXPECT_EQ(first->parentWidget(), &mainWindow);
    // Called while the parent window is still alive, so the dialog is gone before the parent
    // deletes its children.
    FreeFormExtractArchive();
    EXPECT_EQ(formExtractArchive, nullptr);
    // Freed with the main window, the pointer does not dangle.
    {
        QWidget other;
        CreateFormExtractArchive(&other);
    }
    EXPECT_EQ(formExtractArchive, nullptr);
}

} // namespace
