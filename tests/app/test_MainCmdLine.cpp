// The main window's command prompt on real panes: a stand-in terminal and
// pkexec on PATH record where and how they were started.
#include "test_main_view_fixture.h"

#include "foundation/libShellExecute.h"
#include "ui/SynTaskDialogExt.h"
#include "viewer/TLListerManager.h"
#include "viewer/TLViewerIPC.h"

#include <QAction>
#include <QMenu>
#include <QStandardPaths>

using namespace mainview;

namespace {

class MainCmdLineTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // A failed start shows its message as the program's services show it.
        SetShowErrMessageHook([](QWidget *, const QString &mainInstruction, const QString &text) {
            MessageBoxWithTitle(text, mainInstruction, CommonButtons({tcbOk}), tiError);
        });
        Bin = Root + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(Bin));
        Out = Root + QStringLiteral("/terminal.txt");
        FOut = std::make_unique<testsupport::TScopedEnv>("FAKE_TERMINAL_OUT", QFile::encodeName(Out));
        FShell = std::make_unique<testsupport::TScopedEnv>("SHELL", QByteArray("/bin/sh"));
    }
    void TearDown() override
    {
        MainViewTest::TearDown();
        FPath.reset();
    }
    void Script(const QString &name, const QByteArray &body)
    {
        ASSERT_TRUE(testsupport::WriteFile(Bin + u'/' + name, "#!/bin/sh\n" + body));
        QFile::setPermissions(Bin + u'/' + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The terminal writes its folder and then its arguments, one a line.
    void InstallTerminal()
    {
        Script(QStringLiteral("x-terminal-emulator"),
               "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$FAKE_TERMINAL_OUT.part\"\n"
               "mv \"$FAKE_TERMINAL_OUT.part\" \"$FAKE_TERMINAL_OUT\"\n");
    }
    void InstallPkexec() { Script(QStringLiteral("pkexec"), "exit 0\n"); }
    // The fixture's programs come first.
    void UsePath()
    {
        FPath = std::make_unique<testsupport::TScopedEnv>("PATH", (Bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    }
    QStringList TerminalRun()
    {
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(Out); }, 20000));
        QStringList lines = QString::fromUtf8(testsupport::ReadFile(Out)).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        QFile::remove(Out);
        return lines;
    }
    static bool InAMenu(TfrmMainGui &w, QAction *a)
    {
        for (QMenu *menu : w.findChildren<QMenu *>())
            if (menu->actions().contains(a))
                return true;
        return false;
    }

    QString Bin, Out;
    std::unique_ptr<testsupport::TScopedEnv> FOut, FShell, FPath;
};

} // namespace

// F9 opens a terminal in the active pane's folder; a folder removed under
// the pane gives its nearest existing parent.
TEST_F(MainCmdLineTest, TerminalStartsInTheActivePanesFolderOrItsNearestParent)
{
    InstallTerminal();
    UsePath();
    const QString left = MakeFolder(QStringLiteral("left folder"), 1);
    const QString gone = W + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone + QStringLiteral("/deeper")));
    TfrmMainGui &w = Open();
    ShowOn(w, left, gone + QStringLiteral("/deeper"));
    QAction *cmd = w.findChild<QAction *>(QStringLiteral("ActCmdLineExecute"));
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_TRUE(cmd->isEnabled());
    EXPECT_TRUE(InAMenu(w, cmd));

    cmd->trigger();
    EXPECT_EQ(TerminalRun(), QStringList{left});

    Activate(w, w.Frame22);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    cmd->trigger();
    EXPECT_EQ(TerminalRun(), QStringList{W});
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// Shift+F9 runs the user's shell through pkexec, kept in the pane's folder.
TEST_F(MainCmdLineTest, AdminTerminalRunsTheShellThroughPkexec)
{
    InstallTerminal();
    InstallPkexec();
    UsePath();
    const QString left = MakeFolder(QStringLiteral("left"), 1);
    TfrmMainGui &w = Open();
    ShowOn(w, left, left);
    QAction *admin = w.findChild<QAction *>(QStringLiteral("ActCmdLineAdminExecute"));
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
    EXPECT_TRUE(admin->isVisible());
    EXPECT_TRUE(admin->isEnabled());
    admin->trigger();
    EXPECT_EQ(TerminalRun(), (QStringList{left, "-e", Bin + "/pkexec", "--keep-cwd", "/bin/sh"}));
}

// Without pkexec the administrator's variant is not offered; without a
// terminal the start fails with the message of a missing program, which
// names the program looked for.
TEST_F(MainCmdLineTest, MissingPkexecHidesTheAdminCommandAndAMissingTerminalIsReported)
{
    UsePath();
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty());
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")).isEmpty());
    TfrmMainGui &w = Open();
    const QString here = MakeFolder(QStringLiteral("here"), 1);
    ShowOn(w, here, here);
    QAction *admin = w.findChild<QAction *>(QStringLiteral("ActCmdLineAdminExecute"));
    ASSERT_NE(admin, nullptr);
    EXPECT_FALSE(admin->isVisible());
    EXPECT_FALSE(admin->isEnabled());

    w.findChild<QAction *>(QStringLiteral("ActCmdLineExecute"))->trigger();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(Dlg.Calls()[0].Text, ShellExecuteErrorText(2) + QStringLiteral("\r\nx-terminal-emulator"));
}

// The free viewer windows by caption, letter case ignored, the embedded one
// left out; choosing one asks that viewer to come to the front, "Close all"
// ends the free ones only.
TEST_F(MainCmdLineTest, ViewerListIsSortedRaisesAViewerAndClosesTheFreeOnes)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    TTLListerManager &manager = gTLListerManager();
    manager.Clear();
    std::vector<std::pair<QString, QString>> pushes; // (title, push)
    manager.SetPushSink([&](TIPCProcess &rec, const TTLIPCMessage &m) { pushes.push_back({rec.MainformTitle, m.ID}); });
    manager.SetWindowProbe([](const TIPCProcess &) { return false; });
    const struct
    {
        const char *Title;
        bool Embedded;
    } viewers[] = {{"b", false}, {"A", false}, {"embedded", true}, {"c", false}};
    for (const auto &v : viewers) {
        auto rec = std::make_unique<TIPCProcess>();
        rec->MainformTitle = QLatin1String(v.Title);
        rec->Embedded = v.Embedded;
        rec->FileList = {W + QStringLiteral("/") + QLatin1String(v.Title)};
        manager.AddRecord(std::move(rec));
    }
    QMenu *list = w.TBXSubmenuListerList;
    ASSERT_NE(list, nullptr);
    emit list->aboutToShow();
    QStringList captions;
    for (QAction *a : list->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"Close all", "-", "A", "b", "c"}));
    EXPECT_TRUE(list->menuAction()->isEnabled());
    EXPECT_EQ(list->actions()[2]->toolTip(), W + QStringLiteral("/A"));

    list->actions()[2]->trigger();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0], (std::pair<QString, QString>{"A", kTLPushRaise}));

    w.findChild<QAction *>(QStringLiteral("ActCloseAllListers"))->trigger();
    ASSERT_EQ(manager.ProcessList().size(), 1);
    EXPECT_TRUE(manager.ProcessList()[0]->Embedded);
    EXPECT_EQ(list->actions().size(), 2);
    EXPECT_FALSE(list->menuAction()->isEnabled());
    manager.Clear();
    manager.SetPushSink(nullptr);
    manager.SetWindowProbe(nullptr);
}
