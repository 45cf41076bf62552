// The main window's viewer and editor commands on the real window: F4 and
// Shift+F4 with the Editors rules (a real program records what it was given),
// the "File not found" form, the Escape chain, and the viewers (stand-ins,
// and the real one) with the notice of one that crashed.

#include "test_main_view_fixture.h"

#include "app/frmMainSearch.h"
#include "foundation/libFileFolderFcts.h"
#include "panel/frmLVSearch.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uVfsServices.h"
#include "viewer/TLListerManager.h"
#include "viewer/TLViewerIPC.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>

#include <csignal>
#include <cstring>

using namespace mainview;
using namespace TrovelanderSetting;

namespace {

// Runs the main window's edit, view and Escape commands against small shell scripts and checks
// what the scripts wrote down and what the window and viewer manager recorded. The scripts write
// to a ".part" name and then move it into place, so a helper waiting for the file finds it
// complete. SetUp saves the process-wide state that tests alter, and TearDown puts it back or
// drops it. A test typically prepares its files, opens the window, points both panes with ShowOn,
// focuses or selects items, and then triggers a command. Editor rules are assigned after Open,
// because opening the window reads the settings.
class FrmMainViewerTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        FSavedEditors = EditorsParams;
        FRegistryRead = NonWinFSIni != nullptr;
        FSavedRegistry = arrNonWinFSIniRec;
        // Viewers are stand-ins that record their command line and stay
        // until they are ended: the manager's records can be looked at.
        const QString bin = W + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        const QString viewer = bin + QStringLiteral("/stand-in-viewer");
        // The arguments go one to a line. The final exec replaces the shell with sleep, so the
        // process ID the manager started is the sleeping process itself and a signal sent to it
        // ends the viewer directly. Left alone, it exits after 60 seconds.
        ASSERT_TRUE(testsupport::WriteFile(
            viewer,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/viewer-args.part' && mv '%1/viewer-args.part' "
                           "'%1/viewer-args'\nexec sleep 60\n")
                .arg(W)
                .toUtf8()));
        // The execute bit is what lets the script be started as a program by its path.
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        gTLListerManager().SetViewerExecutable(viewer);
    }
    void TearDown() override
    {
        // Some tests reset Window themselves, so it may already be gone here.
        if (Window)
            for (QTabWidget *side : {Window->PCLeft, Window->PcRight})
                for (TFrame2 *p : side->findChildren<TFrame2 *>())
                    if (p->GetSearchModeSearching()) {
                        // Aborting only asks the search to stop. The wait lets the event loop run
                        // until the search reports its end, before the base class tears down.
                        p->SearchAbort();
                        WaitFor([p] { return !p->GetSearchModeSearching(); });
                    }
        EditorsParams = FSavedEditors;
        MainViewTest::TearDown();
        // Looking at a file's type reads the packer registry of this test's
        // settings once for the process: it must not outlive the test's folder.
        if (!FRegistryRead)
            NonWinFSIni.reset();
        // The records are put back in either case, while the ini object is dropped only if it did
        // not exist before this test.
        arrNonWinFSIniRec = FSavedRegistry;
        // Each test has a manager of its own, listening in its own folder.
        FreeTLListerManager();
    }

    // A program that writes its working folder and its arguments, one a
    // line, into Out once it runs.
    QString MakeRecordingEditor()
    {
        const QString bin = W + QStringLiteral("/bin");
        EXPECT_TRUE(QDir().mkpath(bin));
        Out = W + QStringLiteral("/editor.out");
        const QString script = bin + QStringLiteral("/recording-editor");
        // The braces group both outputs under one redirection. arg() fills in every %1 with Out
        // and leaves '%s' alone, since no digit follows that percent sign. "pwd -P" prints the
        // folder with symbolic links resolved, so callers must compare it with a canonical path.
        EXPECT_TRUE(testsupport::WriteFile(
            script, QStringLiteral("#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%1.part'"
                                   " && mv '%1.part' '%1'\n")
                        .arg(Out)
                        .toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    // What the recording editor was started with: working folder first.
    QStringList Recorded()
    {
        // An editor that never starts gives an empty list after the wait, so the caller's
        // comparison fails instead of hanging. The file is not removed after reading: a test that
        // runs the editor twice must delete Out in between, or it reads the first run's output
        // again.
        if (!WaitFor([this] { return QFile::exists(Out); }))
            return {};
        QStringList lines = QString::fromUtf8(testsupport::ReadFile(Out)).split(u'\n');
        // Each line ends in a newline, so split() leaves one empty string at the end:
        // "/w\n--default\n" gives "/w", "--default" and "". Only that last one is dropped, so an
        // empty argument in the middle would still be seen.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // A failed ASSERT here returns from this helper only. The failure is recorded, but the calling
    // test goes on with whatever item had the focus before.
    void FocusItem(TFrame2 *pane, const QString &name)
    {
        const int i = IndexOf(pane, name);
        ASSERT_GE(i, 0) << name.toStdString();
        ASSERT_TRUE(pane->Controler()->SetFocusedItem(i));
    }
    static bool Showing(QTabWidget *side, QWidget *page) { return side->currentWidget() == page; }
    // Shows a preview page without the page change asking for a viewer.
    static void ShowPageQuietly(QTabWidget *side, QWidget *page)
    {
        // Only the tab widget's own signals are blocked, until this function returns. The page
        // still switches, but currentChanged is not emitted, and that signal is what makes the
        // window start a viewer.
        const QSignalBlocker quiet(side);
        side->setCurrentWidget(page);
    }
    void Escape() { Window->Act(QStringLiteral("ActEscape"))->trigger(); }
    static const QList<TIPCProcess *> &Viewers() { return gTLListerManager().ProcessList(); }
    // The command line the last stand-in viewer was started with.
    QStringList ViewerArgs()
    {
        const QString file = W + QStringLiteral("/viewer-args");
        if (!WaitFor([&] { return QFile::exists(file); }))
            return {};
        QStringList lines = QString::fromUtf8(testsupport::ReadFile(file)).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Removing the file makes the next call wait for a newer viewer's arguments.
        QFile::remove(file);
        return lines;
    }
    // For comparisons in which the order of the files does not matter. The list is taken by value,
    // so the caller's own stays as it was.
    static QStringList Sorted(QStringList l)
    {
        l.sort();
        return l;
    }

    QList<TEditFile> FSavedEditors;
    // True when NonWinFSIni already existed before the test. TearDown then leaves it in place, and
    // otherwise resets the one created during the test.
    bool FRegistryRead = false;
    QList<TNonWinFSIniRecord> FSavedRegistry;
    // Set by MakeRecordingEditor, which must therefore run before Recorded.
    QString Out;
};

} // namespace

// ---- F4 ----------------------------------------------------------------------------------------

TEST_F(FrmMainViewerTest, EditRunsTheRuleOfTheFileInThePanesFolderShiftTakesTheDefault)
{
    const QString editor = MakeRecordingEditor();
    const QString docs = W + QStringLiteral("/my docs/");
    ASSERT_TRUE(QDir().mkpath(docs));
    // Blanks and a quote in the name: the path must reach the editor as one argument.
    const QString txt = docs + QStringLiteral("it's a note.txt");
    const QString log = docs + QStringLiteral("run.log");
    ASSERT_TRUE(testsupport::WriteFile(txt, "x"));
    ASSERT_TRUE(testsupport::WriteFile(log, "y"));
    TfrmMainGui &w = Open();
    // After the window has read the settings.
    EditorsParams = {{QStringLiteral("*.*"), editor + QStringLiteral(" --default")},
                     {QStringLiteral("*.md;*.txt"), editor + QStringLiteral(" --rule -f %1 --end")}};
    ShowOn(w, docs, W);
    // canonicalPath() resolves links and drops the trailing slash of docs, which gives the same
    // form as the script's "pwd -P".
    const QString folder = QDir(docs).canonicalPath();
    const struct
    {
        const char *Name;
        bool Shift;
        QStringList Args;
    } cases[] = {
        {"it's a note.txt", false, {QStringLiteral("--rule"), QStringLiteral("-f"), txt, QStringLiteral("--end")}},
        {"it's a note.txt", true, {QStringLiteral("--default"), txt}},
        {"run.log", false, {QStringLiteral("--default"), log}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.Shift ? " with Shift" : ""));
        // Without this, Recorded would find the previous case's file at once and return its lines.
        QFile::remove(Out);
        FocusItem(w.Frame21, QString::fromUtf8(c.Name));
        w.ActEditExecute(c.Shift);
        // For "run.log" the expected lines are the folder, "--default" and the full path of the
        // log. The name with blanks and a quote must come back as a single line.
        EXPECT_EQ(Recorded(), QStringList{folder} + c.Args);
    }
    // Reports the text of each message that turned up, which says more than a failed count would.
    for (const testsupport::TMessageApiCall &call : Dlg.Calls())
        ADD_FAILURE() << "unexpected message: " << call.Text.toStdString();
}

TEST_F(FrmMainViewerTest, ShiftF4KeyTakesTheDefaultEditorAndF4TheRule)
{
    const QString editor = MakeRecordingEditor();
    const QString file = W + QStringLiteral("/a.txt");
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    TfrmMainGui &w = Open();
    EditorsParams = {{QStringLiteral("*.*"), editor + QStringLiteral(" --default")},
                     {QStringLiteral("*.txt"), editor + QStringLiteral(" --rule")}};
    ShowOn(w, W, W);
    w.activateWindow();
    // hasFocus() is true only in the active window, so the wait for the list's focus below depends
    // on this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    FocusItem(w.Frame21, QStringLiteral("a.txt"));
    QWidget *list = ListOf(w.Frame21);
    list->setFocus();
    ASSERT_TRUE(WaitFor([&] { return list->hasFocus(); }));

    QTest::keyClick(list, Qt::Key_F4, Qt::ShiftModifier);
    // mid(1) skips the working folder, which is the first recorded line. An empty recording stays
    // empty and fails the comparison.
    EXPECT_EQ(Recorded().mid(1), (QStringList{QStringLiteral("--default"), file}));
    QFile::remove(Out);
    QTest::keyClick(list, Qt::Key_F4);
    EXPECT_EQ(Recorded().mid(1), (QStringList{QStringLiteral("--rule"), file}));
}

TEST_F(FrmMainViewerTest, EditDoesNothingOnAFolderOrParentEntryAndSaysFileNotFoundForAMissingEditor)
{
    // The subfolder serves twice: as a folder entry to press F4 on, and later as the pane's own
    // folder, where entry 0 is the parent entry and "a.txt" the file to edit.
    ASSERT_TRUE(QDir().mkpath(W + QStringLiteral("/sub")));
    ASSERT_TRUE(testsupport::WriteFile(W + QStringLiteral("/sub/a.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(W + QStringLiteral("/bin")));
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);

    // A missing editor would say so: silence means the command stopped early.
    EditorsParams = {{QStringLiteral("*.*"), W + QStringLiteral("/bin/no-such-editor")}};
    FocusItem(w.Frame21, QStringLiteral("sub"));
    w.ActEditExecute(false);
    w.ActEditExecute(true);
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    w.Frame21->ChangePath(W + QStringLiteral("/sub"));
    TFrmLVControler &c = *w.Frame21->Controler();
    // Checked first, because the silence expected below proves something only if the focused entry
    // really is the parent entry.
    ASSERT_TRUE(c.Count() > 0 && c.ItemIsUpDirDotDot(0));
    ASSERT_TRUE(c.SetFocusedItem(0));
    w.ActEditExecute(false);
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    // The program missing, by path or by a name not in PATH.
    for (const QString &program : {W + QStringLiteral("/bin/no-such-editor"), QStringLiteral("no-such-editor-8c1f")}) {
        SCOPED_TRACE(program.toStdString());
        Dlg.ClearCalls();
        // The command carries arguments, but the expected message names the program alone, so "-x
        // %1" must have been split off before the text was built.
        EditorsParams = {{QStringLiteral("*.*"), program + QStringLiteral(" -x %1")}};
        FocusItem(w.Frame21, QStringLiteral("a.txt"));
        w.ActEditExecute(false);
        // Nothing is waited for: the message must have been recorded by the time ActEditExecute
        // returns.
        ASSERT_EQ(Dlg.Calls().size(), 1);
        const testsupport::TMessageApiCall call = Dlg.Calls().first();
        EXPECT_EQ(call.Routine, QStringLiteral("MessageBoxWithTitle"));
        EXPECT_EQ(call.Title, QStringLiteral("Error"));
        EXPECT_EQ(call.Text, QStringLiteral("File not found\r\n") + program);
        EXPECT_EQ(call.Icon, tiError);
    }
}

// ---- Esc ---------------------------------------------------------------------------------------

TEST_F(FrmMainViewerTest, EscapeClosesTheDrivePaneWhenNothingElseIsOpenAndLeavesItForAPreview)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    w.Frame21->ShowDrivesPane();
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->DrivesPaneOpen(); }));

    // A preview showing on the other side goes first.
    ShowPageQuietly(w.PcRight, w.RVisual);
    Escape();
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    EXPECT_TRUE(w.Frame21->DrivesPaneOpen());

    // With the right side back on its file pane, the same key now reaches the drive pane.
    Escape();
    EXPECT_TRUE(WaitFor([&] { return !w.Frame21->DrivesPaneOpen(); }));

    // Nothing open: nothing happens.
    Escape();
    EXPECT_TRUE(Showing(w.PCLeft, w.LExpl));
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
}

TEST_F(FrmMainViewerTest, EscapeClosesThePreviewOppositeTheActivePaneWhicheverShows)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    // The left preview shows while the left pane is the active one: Esc
    // closes the right side's page, which is not showing, and changes nothing.
    ShowPageQuietly(w.PCLeft, w.LVisual);
    Activate(w, w.Frame21);
    Escape();
    EXPECT_TRUE(Showing(w.PCLeft, w.LVisual));

    // Once the right pane is active, the left side is the opposite one, so the same key closes the
    // preview that it left alone before.
    Activate(w, w.Frame22);
    Escape();
    EXPECT_TRUE(Showing(w.PCLeft, w.LExpl));
}

TEST_F(FrmMainViewerTest, EscapeWhileTheFolderSizePanelShowsOnlyGivesTheListTheFocus)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // This preview is what Escape would otherwise close. That it still shows at the end proves
    // that the size panel, when it has the focus, is dealt with first.
    ShowPageQuietly(w.PcRight, w.RVisual);
    w.Frame21->PanelInfoSizeDir->show();
    w.Frame21->PanelInfoSizeDir->setFocus();
    Escape();
    EXPECT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    EXPECT_TRUE(Showing(w.PcRight, w.RVisual)) << "nothing else is closed";
}

TEST_F(FrmMainViewerTest, EscapeAbortsARunningSearchKeepingItsPageThenClosesThePage)
{
    // Forty folders of five files give the search 200 files to go through.
    for (int d = 0; d < 40; ++d)
        MakeFolder(QStringLiteral("tree/d%1").arg(d), 5);
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    SearchInFolder(w, w.Frame21, {W + QStringLiteral("/tree")});
    QWidget *page = w.PCLeft->currentWidget();
    TFrame2 *search = page->findChild<TFrame2 *>();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->SearchMode());
    Activate(w, search);
    // The QPointer turns null when the frame is destroyed, which is how the test sees the page go.
    // After that the plain pointer must not be used.
    QPointer<TFrame2> guard(search);

    // The search ends in the user-interface thread: until the loop runs it is running.
    search->SearchStart();
    ASSERT_TRUE(search->GetSearchModeSearching());
    Escape();
    ASSERT_TRUE(WaitFor([&] { return !search->GetSearchModeSearching(); }));
    // Gives queued events their turn before the test checks that the page is still there.
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(w.PCLeft->currentWidget(), page);

    // With a preview showing on the other side, that preview goes first.
    ShowPageQuietly(w.PcRight, w.RVisual);
    Escape();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    EXPECT_FALSE(guard.isNull());

    // The search has ended and no preview shows, so this third Escape closes the results page
    // itself and makes the left pane the active one again.
    Escape();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(w.PCLeft->currentWidget(), w.LExpl);
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);
}

// ---- F3 ----------------------------------------------------------------------------------------

TEST_F(FrmMainViewerTest, F3ViewsTheSelectionInAViewerOfItsOwnWithThePanesLastSearch)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 3);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    TFrmLVControler &c = *w.Frame21->Controler();
    // The focus is put on f001.txt, the one file that is not selected, so the file list shows
    // whether the selection or the focused item was taken.
    for (const char *name : {"f000.txt", "f002.txt"})
        c.SetItemSelected(IndexOf(w.Frame21, QLatin1String(name)), true);
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f001.txt"))));
    // Both values are set on the pane directly, without running a search. Starting the viewer must
    // carry them over into what GetCurrentSearchParams returns.
    w.Frame21->FLastValidSearchExpression = QStringLiteral("needle");
    w.Frame21->FLastValidSearchCaseSensitive = true;

    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    // The reference points into the manager's list, so it may be used only as long as this viewer
    // is in it.
    const TIPCProcess &rec = *Viewers().first();
    EXPECT_EQ(Sorted(rec.FileList),
              (QStringList{docs + QStringLiteral("/f000.txt"), docs + QStringLiteral("/f002.txt")}))
        << "the whole selection, not the focused item";
    EXPECT_FALSE(rec.DeleteFileOnExit);
    EXPECT_TRUE(rec.EmbedParent.isNull());
    EXPECT_EQ(GetCurrentSearchParams(), QStringLiteral("100needle"));
    EXPECT_TRUE(bool(gTLListerManager().OnProcessTerminate()));
    const QStringList args = ViewerArgs();
    // The size is asserted first because the entries below are read by index. Entry 1 is the
    // delete flag and entry 4 the embed flag.
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], QStringLiteral("-TLViewerIPC"));
    EXPECT_EQ(args[1], QStringLiteral("0")) << "files of a folder are never deleted";
    EXPECT_EQ(args[4], QStringLiteral("0")) << "not embedded";

    // Another F3 gives another viewer; nothing selected views the focused item.
    c.DeselectAll();
    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_EQ(Viewers().size(), 2);
    EXPECT_EQ(Viewers().last()->FileList, QStringList{docs + QStringLiteral("/f001.txt")});

    // Closing the window ends its viewers.
    QPointer<QProcess> process = Viewers().first()->JvProcess.get();
    // Destroys the window, so w and c must not be used from here on.
    Window.reset();
    EXPECT_TRUE(Viewers().isEmpty());
    EXPECT_TRUE(process.isNull() || process->state() == QProcess::NotRunning);
}

TEST_F(FrmMainViewerTest, F3WithNothingToViewStartsNoViewer)
{
    const QString empty = W + QStringLiteral("/empty");
    // A folder without files leaves just the parent entry in the list, which cannot be viewed.
    ASSERT_TRUE(QDir().mkpath(empty));
    TfrmMainGui &w = Open();
    ShowOn(w, empty, W);
    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    w.ActQuickViewExecute(&w);
    EXPECT_TRUE(Viewers().isEmpty());
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl)) << "Shift+F3 on \"..\" alone does not even show the preview";
}

TEST_F(FrmMainViewerTest, F3InSearchResultsViewsTheFilesFound)
{
    // Both folders contain an f000.txt, so the expected list tells the two apart only by their
    // full paths.
    const QString a = MakeFolder(QStringLiteral("tree/a"), 2);
    const QString b = MakeFolder(QStringLiteral("tree/b"), 1);
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    SearchInFolder(w, w.Frame21, {W + QStringLiteral("/tree")});
    TFrame2 *search = w.PCLeft->currentWidget()->findChild<TFrame2 *>();
    ASSERT_NE(search, nullptr);
    Activate(w, search);
    search->SearchStart();
    // The selection below covers only what is in the list at that moment, so the search must have
    // finished with all three files.
    ASSERT_TRUE(WaitFor([&] { return !search->GetSearchModeSearching(); }));
    search->Controler()->SelectAll(false);

    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    EXPECT_EQ(Sorted(Viewers().first()->FileList),
              (QStringList{a + QStringLiteral("/f000.txt"), a + QStringLiteral("/f001.txt"),
                           b + QStringLiteral("/f000.txt")}));
    EXPECT_FALSE(Viewers().first()->DeleteFileOnExit);
}

TEST_F(FrmMainViewerTest, F3InAnArchiveViewsExtractedCopiesThatTheViewerDeletes)
{
    // Needed for ChangePath to open the zip file as if it were a folder.
    InstallVirtualFileSystems();
    const QString zip = W + QStringLiteral("/a.zip");
    // The archive is made with Python's zipfile module, so the machine running the test needs
    // python3. Without it the test stops here.
    ASSERT_TRUE(
        testsupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                     QStringLiteral("import zipfile,sys\n"
                                                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                                    "    z.writestr('one.txt', 'first')\n"
                                                                    "    z.writestr('two.txt', 'second')\n"),
                                                     zip})
            .ExitCode == 0);
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    w.Frame21->ChangePath(zip);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TNonFSFolderList *>(w.Frame21->Controler()->ModelInUse()); }));
    // The pane switches to the archive's model first and its entries may come later, so the second
    // wait is for an entry. Before that, IndexOf gives a negative index and nothing could be
    // selected.
    ASSERT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, QStringLiteral("two.txt")) >= 0; }));
    TFrmLVControler &c = *w.Frame21->Controler();
    for (const char *name : {"one.txt", "two.txt"})
        c.SetItemSelected(IndexOf(w.Frame21, QLatin1String(name)), true);

    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    const TIPCProcess &rec = *Viewers().first();
    EXPECT_TRUE(rec.DeleteFileOnExit);
    ASSERT_EQ(rec.FileList.size(), 2);
    const QString temp = GetTLTempFolder();
    ASSERT_FALSE(temp.isEmpty());
    QStringList contents;
    for (const QString &f : rec.FileList) {
        // cleanPath() takes off a trailing slash and exactly one is added back. With the slash in
        // the prefix, a sibling such as "/tmp/ab/f" does not pass for a file under "/tmp/a".
        EXPECT_TRUE(f.startsWith(QDir::cleanPath(temp) + QLatin1Char('/')))
            << f.toStdString() << " is no copy in our temp folder " << temp.toStdString();
        contents << QString::fromUtf8(testsupport::ReadFile(f));
    }
    EXPECT_EQ(Sorted(contents), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // value(1) gives an empty string when there are too few arguments, so a viewer that never
    // started fails the comparison instead of causing a read past the end. Files of an ordinary
    // folder get "0" in this place.
    EXPECT_EQ(ViewerArgs().value(1), QStringLiteral("-1")) << "the viewer is told to delete them";
}

// ---- Shift+F3 ----------------------------------------------------------------------------------

TEST_F(FrmMainViewerTest, ShiftF3SwitchesTheOtherSideToPreviewWhosePageChangeStartsTheViewer)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 3);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    TFrmLVControler &c = *w.Frame21->Controler();
    // The focus and the selection are on different files on purpose: the preview must take
    // f001.txt, where F3 would take the selected f002.txt.
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f001.txt"))));
    c.SetItemSelected(IndexOf(w.Frame21, QStringLiteral("f002.txt")), true);

    int pageChanges = 0;
    QObject::connect(w.PcRight, &QTabWidget::currentChanged, [&](int) { ++pageChanges; });
    w.Act(QStringLiteral("ActQuickView"))->trigger();
    // Exactly one change is expected. Since the page change is what starts the viewer, a second
    // one would ask for the preview twice.
    EXPECT_EQ(pageChanges, 1);
    EXPECT_TRUE(Showing(w.PcRight, w.RVisual));
    ASSERT_EQ(Viewers().size(), 1);
    const TIPCProcess &rec = *Viewers().first();
    EXPECT_EQ(rec.EmbedParent, w.RVisual);
    EXPECT_EQ(rec.FileList, QStringList{docs + QStringLiteral("/f001.txt")}) << "the focused item only";
    EXPECT_EQ(w.EmbeddedViewFilePath(true), docs + QStringLiteral("/f001.txt"));
    EXPECT_EQ(ViewerArgs().value(4), QStringLiteral("1")) << "asked to embed";
    EXPECT_TRUE(w.RVisual->testAttribute(Qt::WA_NativeWindow)) << "the page must be a window to embed into";
    EXPECT_TRUE(bool(gTLListerManager().OnEmbeddedProcessTerminate()));
    EXPECT_TRUE(bool(gTLListerManager().OnEmbeddedProcessCloseQuery()));

    // The focus resting on another item renews the preview of the same viewer.
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f000.txt"))));
    // The notice is given by hand, so the test does not have to wait until the focus has rested
    // long enough.
    w.FrameOnFocusLastFor500msOnListView(w.Frame21, uint32_t(c.GetFocusedItemIndex()));
    EXPECT_EQ(w.EmbeddedViewFilePath(true), docs + QStringLiteral("/f000.txt"));
    EXPECT_EQ(Viewers().size(), 1);

    // Esc closes the page; the viewer stays for the next preview.
    w.Act(QStringLiteral("ActEscape"))->trigger();
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    EXPECT_EQ(Viewers().size(), 1);

    // Shown again, the page keeps the viewer it has.
    w.Act(QStringLiteral("ActQuickView"))->trigger();
    EXPECT_TRUE(Showing(w.PcRight, w.RVisual));
    ASSERT_EQ(Viewers().size(), 1);
    // Compares addresses: it must be the very record from the first preview, not a new one that
    // happens to be alone in the list.
    EXPECT_EQ(Viewers().first(), &rec);
}

TEST_F(FrmMainViewerTest, MediaKeysGoToTheViewerOfThePreviewShowing)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    TFrmLVControler &c = *w.Frame21->Controler();
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f001.txt"))));
    w.Act(QStringLiteral("ActQuickView"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    ASSERT_EQ(Viewers().first()->EmbedParent, w.RVisual);

    struct TPushed
    {
        QString Msg, LParam;
    };
    std::vector<TPushed> pushed;
    gTLListerManager().SetPushSink([&](TIPCProcess &, const TTLIPCMessage &m) {
        pushed.push_back({m.Text(QStringLiteral("msg")), m.Text(QStringLiteral("lparam"))});
    });
    // The sink writes to the local vector through a reference. The guard is declared after the
    // vector and so runs before it is destroyed, also when a failed ASSERT leaves the test early.
    const auto sinkGone = qScopeGuard([] { gTLListerManager().SetPushSink({}); });

    // The media commands only, in the high word as the system sends them.
    for (int32_t command : {11, 12, 13, 14, 46, 47, 1, 2, 15}) {
        pushed.clear();
        w.WMAppCommand(command);
        const bool media = (command >= 11 && command <= 14) || command == 46 || command == 47;
        SCOPED_TRACE(command);
        ASSERT_EQ(pushed.size(), media ? 1u : 0u);
        if (media) {
            EXPECT_EQ(pushed[0].Msg, QString::number(kTLWMAppCommand));
            // The command sits above the low 16 bits: 11 becomes 720896 and 14 becomes 917504.
            EXPECT_EQ(pushed[0].LParam, QString::number(int64_t(command) << 16));
        }
    }
    // No preview showing: nothing to send to.
    w.Act(QStringLiteral("ActEscape"))->trigger();
    ASSERT_TRUE(Showing(w.PcRight, w.RExpl));
    pushed.clear();
    // 14 was passed on above while the preview showed, so an empty result here can only come from
    // the preview being closed.
    w.WMAppCommand(14);
    EXPECT_TRUE(pushed.empty());
}

TEST_F(FrmMainViewerTest, AnEmbeddedViewerThatEndsTakesItsPageAwayAndTheFocusGoesBackToThePane)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 1);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    ASSERT_TRUE(w.Frame21->Controler()->SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f000.txt"))));
    w.Act(QStringLiteral("ActQuickView"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    ASSERT_TRUE(Showing(w.PcRight, w.RVisual));

    // On Unix kill() sends SIGKILL. The manager learns of the end through the event loop, so the
    // record disappears only during the wait that follows.
    Viewers().first()->JvProcess->kill();
    ASSERT_TRUE(WaitFor([&] { return Viewers().isEmpty(); }));
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    EXPECT_TRUE(w.EmbeddedViewFilePath(true).isEmpty());
}

// A viewer that crashes or is killed shows nothing any more: the window says
// so once, naming the file, for a viewer of its own as for the preview's. A
// viewer closed normally says nothing.
TEST_F(FrmMainViewerTest, AViewerThatCrashesIsReportedOnceWithItsFileAndOneClosedNormallyIsNot)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 1);
    const QString file = docs + QStringLiteral("/f000.txt");
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    ASSERT_TRUE(w.Frame21->Controler()->SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f000.txt"))));
    // Gives the notice an answer.
    Dlg.SetFallbackAnswer(mrOk);
    const struct
    {
        const char *command;
        // The signal that ends this case's viewer. Its system description must appear in the
        // notice.
        int signal;
    } ends[] = {{"ActQuickViewOut", SIGSEGV}, {"ActQuickView", SIGKILL}};
    for (const auto &e : ends) {
        Dlg.ClearCalls();
        w.Act(QLatin1String(e.command))->trigger();
        ASSERT_EQ(Viewers().size(), 1) << e.command;
        // The script has replaced its shell with sleep, so this process ID is the viewer's own and
        // the signal ends it as a crash would.
        ASSERT_EQ(::kill(pid_t(Viewers().first()->JvProcess->processId()), e.signal), 0);
        ASSERT_TRUE(WaitFor([&] { return !Dlg.Calls().isEmpty(); })) << e.command;
        // The condition never holds, so this simply runs the event loop for 300 ms. A second
        // notice for the same viewer would arrive in that time and break the count below.
        WaitFor([] { return false; }, 300);
        ASSERT_EQ(Dlg.Calls().size(), 1) << e.command;
        const QString said = Dlg.Calls().first().Text;
        EXPECT_TRUE(said.contains(file)) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLocal8Bit(::strsignal(e.signal)))) << said.toStdString();
        EXPECT_TRUE(Viewers().isEmpty());
    }

    Dlg.ClearCalls();
    // /bin/true exits at once with code 0, which counts as a viewer closed normally.
    gTLListerManager().SetViewerExecutable(QStringLiteral("/bin/true"));
    w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return Viewers().isEmpty(); }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(FrmMainViewerTest, PreviewTabOnTheActivePanesOwnSideShowsTheOtherPanesItem)
{
    const QString left = MakeFolder(QStringLiteral("left"), 1);
    // Only the right folder has an f001.txt, so the file the viewer gets shows which pane it came
    // from.
    const QString right = MakeFolder(QStringLiteral("right"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, left, right);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(w.Frame22->Controler()->SetFocusedItem(IndexOf(w.Frame22, QStringLiteral("f001.txt"))));
    ASSERT_TRUE(w.Frame21->Controler()->SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f000.txt"))));

    // The user clicks the left side's "Preview" tab while the left pane is active.
    w.PCLeft->setCurrentWidget(w.LVisual);
    // The left preview now covers the left pane, so the right pane has become the active one and
    // supplies the item.
    EXPECT_EQ(w.FrmLVFocused, w.Frame22);
    ASSERT_EQ(Viewers().size(), 1);
    EXPECT_EQ(Viewers().first()->EmbedParent, w.LVisual);
    EXPECT_EQ(Viewers().first()->FileList, QStringList{right + QStringLiteral("/f001.txt")});
    EXPECT_EQ(w.EmbeddedViewFilePath(false), right + QStringLiteral("/f001.txt"));
}

TEST_F(FrmMainViewerTest, ViewersOfAnItemAreClosedBeforeItIsRenamedOrDeleted)
{
    const QString docs = MakeFolder(QStringLiteral("docs"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    TFrmLVControler &c = *w.Frame21->Controler();
    // Each F3 starts a viewer of its own. After the loop the focus is on f001.txt, and the rename
    // below relies on that.
    for (const char *name : {"f000.txt", "f001.txt"}) {
        ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QLatin1String(name))));
        w.Act(QStringLiteral("ActQuickViewOut"))->trigger();
    }
    ASSERT_EQ(Viewers().size(), 2);

    // A rename concerns the focused item only.
    w.FramePropertyChanged(w.Frame21, pcBeforeRename, true);
    ASSERT_EQ(Viewers().size(), 1);
    EXPECT_EQ(Viewers().first()->FileList, QStringList{docs + QStringLiteral("/f000.txt")});

    // A delete concerns the selection.
    c.SelectAll(false);
    w.FramePropertyChanged(w.Frame21, pcBeforeDelete, true);
    EXPECT_TRUE(Viewers().isEmpty());
}

// ---- With the real viewer ----------------------------------------------------------------------

TEST_F(FrmMainViewerTest, ThePreviewWithTheRealViewerFollowsTheFocusAndGoesWithTheWindow)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    // GTEST_SKIP returns from the test, so nothing below runs without the built program.
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    gTLListerManager().SetViewerExecutable(program);
    // A viewer on a loaded machine may take a while to come up.
    constexpr int kStartMs = 30000;
    // The title belongs to a window in another process and changes some time after the command, so
    // it is polled. Index 0 is the first viewer in the list, which is enough because this test has
    // only one.
    const auto titleIs = [](const QString &title) {
        return WaitFor([&] { return gTLListerManager().GetProcessMainformTitle(0) == title; }, kStartMs);
    };
    const QString docs = MakeFolder(QStringLiteral("docs"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
    TFrmLVControler &c = *w.Frame21->Controler();
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f000.txt"))));

    w.Act(QStringLiteral("ActQuickView"))->trigger();
    ASSERT_EQ(Viewers().size(), 1);
    ASSERT_TRUE(titleIs(QStringLiteral("f000.txt")));

    // The focus resting on another item: the same viewer shows it.
    ASSERT_TRUE(c.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f001.txt"))));
    w.FrameOnFocusLastFor500msOnListView(w.Frame21, uint32_t(c.GetFocusedItemIndex()));
    ASSERT_TRUE(titleIs(QStringLiteral("f001.txt")));
    ASSERT_EQ(Viewers().size(), 1);

    // Esc empties the viewer and shows the pane again; the viewer runs on.
    w.Act(QStringLiteral("ActEscape"))->trigger();
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    ASSERT_EQ(Viewers().size(), 1);
    // The record is kept with no file name while its process goes on running, so a later preview
    // can use the same viewer.
    EXPECT_TRUE(Viewers().first()->EmbedFilename.isEmpty());
    QPointer<QProcess> process = Viewers().first()->JvProcess.get();
    ASSERT_FALSE(process.isNull());
    EXPECT_EQ(process->state(), QProcess::Running);

    Window.reset();
    EXPECT_TRUE(Viewers().isEmpty());
    EXPECT_TRUE(process.isNull() || process->state() == QProcess::NotRunning);
}
