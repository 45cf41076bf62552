// The main window's viewer and editor commands on the real window: F4 and
// Shift+F4 with the Editors rules (a real program records what it was given),
// the "File not found" form, and the Escape chain.

#include "test_main_view_fixture.h"

#include "app/frmMainSearch.h"
#include "panel/frmLVSearch.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

using namespace mainview;

namespace {

class FrmMainViewerTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        FSavedEditors = EditorsParams;
    }
    void TearDown() override
    {
        if (Window)
            for (QTabWidget *side : {Window->PCLeft, Window->PcRight})
                for (TFrame2 *p : side->findChildren<TFrame2 *>())
                    if (p->GetSearchModeSearching()) {
                        p->SearchAbort();
                        WaitFor([p] { return !p->GetSearchModeSearching(); });
                    }
        EditorsParams = FSavedEditors;
        MainViewTest::TearDown();
    }

    // A program that writes its working folder and its arguments, one a
    // line, into Out once it runs.
    QString MakeRecordingEditor()
    {
        const QString bin = W + QStringLiteral("/bin");
        EXPECT_TRUE(QDir().mkpath(bin));
        Out = W + QStringLiteral("/editor.out");
        const QString script = bin + QStringLiteral("/recording-editor");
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
        if (!WaitFor([this] { return QFile::exists(Out); }))
            return {};
        QStringList lines = QString::fromUtf8(testsupport::ReadFile(Out)).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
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
        const QSignalBlocker quiet(side);
        side->setCurrentWidget(page);
    }
    void Escape() { Window->Act(QStringLiteral("ActEscape"))->trigger(); }

    QList<TEditFile> FSavedEditors;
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
    EditorsParams = {{QStringLiteral("*.*"), editor + QStringLiteral(" --default")},
                     {QStringLiteral("*.md;*.txt"), editor + QStringLiteral(" --rule -f %1 --end")}};

    TfrmMainGui &w = Open();
    ShowOn(w, docs, W);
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
        QFile::remove(Out);
        FocusItem(w.Frame21, QString::fromUtf8(c.Name));
        w.ActEditExecute(c.Shift);
        EXPECT_EQ(Recorded(), QStringList{folder} + c.Args);
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(FrmMainViewerTest, ShiftF4KeyTakesTheDefaultEditorAndF4TheRule)
{
    const QString editor = MakeRecordingEditor();
    const QString file = W + QStringLiteral("/a.txt");
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    EditorsParams = {{QStringLiteral("*.*"), editor + QStringLiteral(" --default")},
                     {QStringLiteral("*.txt"), editor + QStringLiteral(" --rule")}};
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    FocusItem(w.Frame21, QStringLiteral("a.txt"));
    QWidget *list = ListOf(w.Frame21);
    list->setFocus();
    ASSERT_TRUE(WaitFor([&] { return list->hasFocus(); }));

    QTest::keyClick(list, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(Recorded().mid(1), (QStringList{QStringLiteral("--default"), file}));
    QFile::remove(Out);
    QTest::keyClick(list, Qt::Key_F4);
    EXPECT_EQ(Recorded().mid(1), (QStringList{QStringLiteral("--rule"), file}));
}

TEST_F(FrmMainViewerTest, EditDoesNothingOnAFolderOrParentEntryAndSaysFileNotFoundForAMissingEditor)
{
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
    FocusItem(w.Frame21, QStringLiteral(".."));
    w.ActEditExecute(false);
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    // The program missing, by path or by a name not in PATH.
    for (const QString &program : {W + QStringLiteral("/bin/no-such-editor"), QStringLiteral("no-such-editor-8c1f")}) {
        SCOPED_TRACE(program.toStdString());
        Dlg.ClearCalls();
        EditorsParams = {{QStringLiteral("*.*"), program + QStringLiteral(" -x %1")}};
        FocusItem(w.Frame21, QStringLiteral("a.txt"));
        w.ActEditExecute(false);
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
    ShowPageQuietly(w.PcRight, w.RVisual);
    w.Frame21->PanelInfoSizeDir->show();
    w.Frame21->PanelInfoSizeDir->setFocus();
    Escape();
    EXPECT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    EXPECT_TRUE(Showing(w.PcRight, w.RVisual)) << "nothing else is closed";
}

TEST_F(FrmMainViewerTest, EscapeAbortsARunningSearchKeepingItsPageThenClosesThePage)
{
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
    QPointer<TFrame2> guard(search);

    // The search ends in the user-interface thread: until the loop runs it is running.
    search->SearchStart();
    ASSERT_TRUE(search->GetSearchModeSearching());
    Escape();
    ASSERT_TRUE(WaitFor([&] { return !search->GetSearchModeSearching(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(w.PCLeft->currentWidget(), page);

    // With a preview showing on the other side, that preview goes first.
    ShowPageQuietly(w.PcRight, w.RVisual);
    Escape();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Showing(w.PcRight, w.RExpl));
    EXPECT_FALSE(guard.isNull());

    Escape();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(w.PCLeft->currentWidget(), w.LExpl);
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);
}
