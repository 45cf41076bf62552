/*
 * Checks a folder picker and the path completion attached to edit boxes. In the picker tests a
 * hook takes the user's place: it receives the prepared QFileDialog, records or operates it, and
 * supplies the chosen folders and the OK or Cancel answer. The completion tests attach completers
 * to line edits and follow the entries in the shared ListOfAutoComplete. The fixture builds a
 * small folder tree for both, and its teardown ends the completion state and resets the
 * process-wide settings path. Folder listings arrive in the background, so tests that need one
 * keep the event loop running until it is there.
 */
#include "ui/TLPathInput.h"

#include "foundation/libTLPIDLFcts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace testsupport;

namespace {

// Installs a picker hook for one scope.
struct TScopedPickerHook
{
    explicit TScopedPickerHook(TSelectDirectoryHook hook) { SetSelectDirectoryHookForTests(std::move(hook)); }
    // Clears the hook instead of restoring an earlier one, so these scopes must not be nested. A
    // hook left installed could write through pointers to locals that are gone.
    ~TScopedPickerHook() { SetSelectDirectoryHookForTests({}); }
};

// The defaults of Mode, DirsOnly and ListSelection differ from what the tests expect, so a hook
// that was not called shows up as a failure.
struct TSeenDialog
{
    QString Directory;
    QString Title;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    bool DirsOnly = false;
    QAbstractItemView::SelectionMode ListSelection = QAbstractItemView::NoSelection;
};

TSelectDirectoryHook Answer(TSeenDialog *seen, bool ok, const QStringList &chosen)
{
    // Captures by value, but seen is a pointer: the TSeenDialog it points to must outlive the
    // installed hook.
    return [=](QFileDialog &dialog, QStringList &out) {
        seen->Directory = dialog.directory().absolutePath();
        seen->Title = dialog.windowTitle();
        seen->Mode = dialog.fileMode();
        seen->DirsOnly = dialog.testOption(QFileDialog::ShowDirsOnly);
        // "listView" is the object name Qt's own dialog gives its list. If no such child is found,
        // ListSelection keeps its default.
        if (auto *list = dialog.findChild<QListView *>(QStringLiteral("listView")))
            seen->ListSelection = list->selectionMode();
        // Filled in even when the answer is Cancel, which lets the tests show that a cancelled
        // choice is ignored.
        out = chosen;
        return ok;
    };
}

// Asks the completer for prefix until the folder listing (read in the
// background) gives the expected number of completions; the time-out only
// guards against a hang.
QStringList CompletionsFor(QCompleter *completer, const QString &prefix, int expected)
{
    QStringList out;
    const QDeadlineTimer deadline(20000);
    do {
        // The prefix is set again on each pass, so that entries which arrived since the last one
        // are counted.
        completer->setCompletionPrefix(prefix);
        out.clear();
        // setCurrentRow() returns false past the last completion, which ends the loop. With no
        // match the list stays empty.
        for (int i = 0; completer->setCurrentRow(i); ++i)
            out << completer->currentCompletion();
        if (out.size() == expected)
            break;
        // The listing is delivered through the event loop, so waiting without processing events
        // would run into the time-out.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!deadline.hasExpired());
    // Sorted so that callers can compare without depending on the model's order. After a time-out
    // the last incomplete list is returned and the caller's comparison fails.
    out.sort();
    return out;
}

class PathInput : public ::testing::Test
{
protected:
    // In Root and in beta alike, the prefix "al" matches one folder and one file: alpha and
    // alpine.txt, then alder and almond.txt. The completion tests count on exactly these matches,
    // so another name starting with "al" would upset them.
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/alpha")));
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/beta/alder")));
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/alpine.txt"), "x"));
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/beta/almond.txt"), "x"));
        // Qt's file dialog keeps its layout in the user's QtProject.conf when
        // it closes: kept in the fixture, not the machine's or a later test's
        // home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Root + QStringLiteral("/qtsettings"));
    }
    void TearDown() override
    {
        // Runs after the test body's local edits have been destroyed and while the temporary
        // folder still exists.
        FinalizeAutoComplete();
        // The settings path holds for the whole process. Left as it was, later tests would write
        // below a folder that is deleted together with Tmp.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    QTemporaryDir Tmp;
    QString Root;
};

} // namespace

TEST_F(PathInput, PickerStartsInAnExistingFolderElseOnTheDesktop)
{
    TScopedXdgHome home(Root); // HOME is Root/home
    const QString desktop = Root + QStringLiteral("/home/Desktop");
    // Given is what the caller passes in and Start the folder the dialog must open in. The second
    // case has blanks around the path: they are ignored for finding the folder, yet still present
    // in the caller's string after Cancel.
    const struct
    {
        QString Given;
        QString Start;
        bool MakeDesktop;
    } cases[] = {
        {Root + QStringLiteral("/alpha"), Root + QStringLiteral("/alpha"), true},
        {QStringLiteral("  ") + Root + QStringLiteral("/beta  "), Root + QStringLiteral("/beta"), true},
        {Root + QStringLiteral("/missing"), desktop, true},
        {QString(), desktop, true},
        {QStringLiteral("alpha"), desktop, true}, // relative: not looked up in the current folder
        {Root + QStringLiteral("/missing"), Root + QStringLiteral("/home"), false}, // no Desktop folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        // Earlier cases have created the Desktop folder, so the last one has to remove it to reach
        // the fallback to the home folder.
        if (c.MakeDesktop)
            ASSERT_TRUE(QDir().mkpath(desktop));
        else
            ASSERT_TRUE(QDir(desktop).removeRecursively());
        TSeenDialog seen;
        TScopedPickerHook hook(Answer(&seen, false, {}));
        QString dir = c.Given;
        EXPECT_FALSE(WideSelectDirectory2(QStringLiteral("Pick one"), dir, false));
        EXPECT_EQ(dir, c.Given); // cancel leaves it alone
        EXPECT_EQ(seen.Directory, c.Start);
        EXPECT_EQ(seen.Title, QStringLiteral("Pick one"));
        EXPECT_EQ(seen.Mode, QFileDialog::Directory);
        EXPECT_TRUE(seen.DirsOnly);
    }
}

TEST_F(PathInput, PickerAnswers)
{
    const QString a = Root + QStringLiteral("/alpha");
    const QString b = Root + QStringLiteral("/beta");
    // Several folders come back as one string joined with '|', and quotes around a folder are
    // stripped first: "/x/alpha" in quotes plus /x/beta gives /x/alpha|/x/beta. In single mode
    // anything after the first folder is dropped.
    const struct
    {
        const char *Name;
        bool Multi;
        bool Ok;
        QStringList Chosen;
        bool Result;
        QString Directory; // after the call, starting from "start"
    } cases[] = {
        {"one folder", false, true, {a}, true, a},
        {"several joined", true, true, {a, b}, true, a + u'|' + b},
        {"quotes removed", true, true, {QStringLiteral("\"") + a + u'"', b}, true, a + u'|' + b},
        {"single mode keeps the first", false, true, {a, b}, true, a},
        {"cancel", true, false, {a}, false, QStringLiteral("start")},
        {"OK with nothing chosen", false, true, {}, false, QStringLiteral("start")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSeenDialog seen;
        TScopedPickerHook hook(Answer(&seen, c.Ok, c.Chosen));
        // A marker value that shows whether the call wrote to the string.
        QString dir = QStringLiteral("start");
        // OK with an empty choice counts as a cancel: the result is false and the string stays as
        // it was.
        EXPECT_EQ(WideSelectDirectory2(QString(), dir, c.Multi), c.Result);
        EXPECT_EQ(dir, c.Directory);
        if (c.Multi) {
            EXPECT_EQ(seen.ListSelection, QAbstractItemView::ExtendedSelection); // several can be marked
        }
    }
}

// The dialog itself lets several folders be marked and answers all of them.
TEST_F(PathInput, PickerDialogReturnsSeveralMarkedFolders)
{
    TScopedPickerHook hook([](QFileDialog &dialog, QStringList &chosen) {
        auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
        // Returning false acts as a cancel, so a dialog without the expected list fails the assert
        // below instead of crashing here.
        if (!list || !list->model())
            return false;
        QAbstractItemModel *model = list->model();
        const QDeadlineTimer deadline(20000); // the listing is read in the background
        // Two rows are expected, alpha and beta. Selecting before both are listed would mark too
        // few.
        while (model->rowCount(list->rootIndex()) < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Select without Clear adds each row to the marks already set. A clearing flag would leave
        // just the last folder marked.
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
            list->selectionModel()->select(model->index(row, 0, list->rootIndex()),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        chosen = dialog.selectedFiles();
        return true;
    });
    QString dir = Root;
    ASSERT_TRUE(WideSelectDirectory2(QString(), dir, true));
    // Sorted because the order in which the dialog reports the folders does not matter here.
    QStringList got = dir.split(u'|');
    got.sort();
    EXPECT_EQ(got, (QStringList{Root + QStringLiteral("/alpha"), Root + QStringLiteral("/beta")}));
}

TEST_F(PathInput, PickerHandsBackTheItemIdList)
{
    const QString a = Root + QStringLiteral("/alpha");
    TSeenDialog seen;
    {
        TScopedPickerHook hook(Answer(&seen, true, {a}));
        QString dir;
        PItemIDList pidl = reinterpret_cast<PItemIDList>(&seen); // must be overwritten
        ASSERT_TRUE(WideSelectDirectory2(QString(), dir, pidl, false));
        TOwnedPidl owned(pidl);
        TOwnedPidl expected(GetPIDLFromPath(a));
        ASSERT_NE(pidl, nullptr);
        // The two lists are built separately, so they are compared by content and not by address.
        EXPECT_TRUE(ILIsEqual(pidl, expected.P));
    }
    {
        TScopedPickerHook hook(Answer(&seen, false, {a}));
        QString dir = QStringLiteral("keep");
        // Starts as a non-null junk pointer again, so the check for null proves that a cancel
        // resets it and leaves no stale value for the caller to use or free.
        PItemIDList pidl = reinterpret_cast<PItemIDList>(&seen);
        EXPECT_FALSE(WideSelectDirectory2(QString(), dir, pidl, false));
        EXPECT_EQ(pidl, nullptr);
        EXPECT_EQ(dir, QStringLiteral("keep"));
    }
}

TEST_F(PathInput, CompletionOfFilesOrFoldersOnly)
{
    QLineEdit files, folders;
    // The second argument is the folders-only switch: false offers files and folders, true leaves
    // the files out. The third is the folder that relative text is completed in.
    SetEditBoxForAutoComplete(&files, false, Root);
    SetEditBoxForAutoComplete(&folders, true, Root);
    ASSERT_NE(files.completer(), nullptr);
    ASSERT_NE(folders.completer(), nullptr);
    EXPECT_EQ(files.completer()->completionMode(), QCompleter::PopupCompletion);

    EXPECT_EQ(CompletionsFor(files.completer(), Root + QStringLiteral("/al"), 2),
              (QStringList{Root + QStringLiteral("/alpha"), Root + QStringLiteral("/alpine.txt")}));
    EXPECT_EQ(CompletionsFor(folders.completer(), Root + QStringLiteral("/al"), 1),
              QStringList{Root + QStringLiteral("/alpha")});
    // Relative text completes in the working folder and stays relative.
    EXPECT_EQ(CompletionsFor(files.completer(), QStringLiteral("beta/al"), 2),
              (QStringList{QStringLiteral("beta/alder"), QStringLiteral("beta/almond.txt")}));
    EXPECT_EQ(CompletionsFor(folders.completer(), QStringLiteral("beta/al"), 1),
              QStringList{QStringLiteral("beta/alder")});
}

TEST_F(PathInput, SecondAttachOnlyMovesTheWorkingFolder)
{
    QLineEdit edit;
    SetEditBoxForAutoComplete(&edit, true, Root);
    QCompleter *first = edit.completer();
    // Asks for files as well this time, but an edit that is already attached keeps its first mode
    // and its completer. The working folder is the part that changes.
    SetEditBoxForAutoComplete(&edit, false, Root + QStringLiteral("/beta"));
    ASSERT_EQ(ListOfAutoComplete().size(), 1);
    EXPECT_EQ(edit.completer(), first);
    EXPECT_EQ(ListOfAutoComplete().first().WorkingDir, Root + QStringLiteral("/beta"));
    // Still folders only, now below beta.
    EXPECT_EQ(CompletionsFor(first, QStringLiteral("al"), 1), QStringList{QStringLiteral("alder")});
}

TEST_F(PathInput, EntriesLeaveTheListWhenRemovedOrDestroyed)
{
    auto e1 = std::make_unique<QLineEdit>();
    auto e2 = std::make_unique<QLineEdit>();
    auto e3 = std::make_unique<QLineEdit>();
    QComboBox combo;
    // A combo box has a line edit only while it is editable, and that inner edit is what the list
    // stores.
    combo.setEditable(true);
    SetEditBoxForAutoComplete(e1.get(), false, Root);
    SetEditBoxForAutoComplete(e2.get(), false, Root);
    // A repeated attach adds no entry. The list is e1, e2, the combo's edit and e3, which gives
    // the size 4 and puts the combo at index 2.
    SetEditBoxForAutoComplete(e2.get(), false, Root + QStringLiteral("/beta"));
    SetEditBoxForAutoCompleteByHandle(&combo, true, Root);
    SetEditBoxForAutoComplete(e3.get(), false, Root);
    ASSERT_EQ(ListOfAutoComplete().size(), 4);
    EXPECT_EQ(ListOfAutoComplete().at(2).EditBoxHandle, combo.lineEdit());

    RemoveEditboxFromAutoComplete(e2.get());
    EXPECT_EQ(e2->completer(), nullptr);
    RemoveEditboxFromAutoComplete(e2.get()); // no entry: nothing
    RemoveEditboxFromAutoCompleteByHandle(&combo);
    // Removing e2 and the combo and destroying e1 leaves e3 as the single entry. An entry that
    // outlived its edit would hold a dangling pointer.
    e1.reset(); // destroyed without removal
    ASSERT_EQ(ListOfAutoComplete().size(), 1);
    EXPECT_EQ(ListOfAutoComplete().first().EditBoxHandle, e3.get());

    // Attaching again after a removal starts afresh.
    SetEditBoxForAutoComplete(e2.get(), true, Root);
    EXPECT_NE(e2->completer(), nullptr);
    EXPECT_EQ(ListOfAutoComplete().size(), 2);
}

TEST_F(PathInput, DownKeyOpensTheSuggestions)
{
    QLineEdit edit;
    edit.show();
    SetEditBoxForAutoComplete(&edit, false, Root);
    QCompleter *completer = edit.completer();
    // Waits until both matches are listed, so the key press below has something to show at once.
    ASSERT_EQ(CompletionsFor(completer, QStringLiteral("al"), 2).size(), 2); // listing read
    edit.setText(QStringLiteral("al"));
    // Setting text from code must not open the popup, otherwise the check after the key press
    // would prove nothing.
    ASSERT_FALSE(completer->popup()->isVisible());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent() delivers the key directly and returns when it has been handled, so the edit
    // needs no keyboard focus and the popup can be checked straight away.
    QCoreApplication::sendEvent(&edit, &down);
    EXPECT_TRUE(completer->popup()->isVisible());
    completer->popup()->hide();
}

TEST_F(PathInput, RemovingTheCompletionOfAFocusedEditLetsItLoseTheFocusLater)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    edit->setFocus();
    // Activating a window takes effect asynchronously on many platforms. The edit must really hold
    // the focus before the completer is attached, since the test is about removing it from a
    // focused edit.
    ASSERT_TRUE(testsupport::WaitFor([&] { return edit->hasFocus(); }));
    SetEditBoxForAutoComplete(edit, false, Root);
    edit->setText(Root + QStringLiteral("/"));
    QCoreApplication::processEvents();
    RemoveEditboxFromAutoComplete(edit);
    // The edit now gets its focus-out event with the completer already gone, which is the moment
    // this test is about.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    // Deleting the child also takes it off the window's list of children, so the window does not
    // delete it a second time.
    delete edit; // going while it had the focus a moment ago
    // Gives events still queued a chance to run, so that a leftover reference to the deleted edit
    // would show up within this test.
    QCoreApplication::processEvents();
}
