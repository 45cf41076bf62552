// The Tools menu's system tools: the desktop's tools show only when one of
// their programs is installed (a folder of stand-in programs on PATH), start
// it with the pane's folder as working folder, and the end of the session is
// only ever the desktop's own dialog; "New shortcut" makes a link in the
// pane's folder and "Find files" opens the search page.
#include "test_main_view_fixture.h"

#include "MessageApiDouble.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QAction>
#include <QMenu>

using namespace mainview;

namespace {

class MainSystemToolsTest : public MainViewTest
{
protected:
    // A PATH of stand-in programs with these names only.
    void UseDesktopPrograms(const QStringList &names)
    {
        const QString bin = Root + QStringLiteral("/bin");
        QDir(bin).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const QString &n : names) {
            ASSERT_TRUE(testsupport::WriteFile(bin + u'/' + n, "#!/bin/sh\nexit 0\n"));
            ASSERT_TRUE(QFile::setPermissions(bin + u'/' + n, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // The old value comes back before the new one is set.
        FPath.reset();
        FPath = std::make_unique<testsupport::TScopedEnv>("PATH", QFile::encodeName(bin));
    }
    QStringList VisibleItems(TfrmMainGui &w)
    {
        auto *menu = w.findChild<QMenu *>(QStringLiteral("TLSystemTools1"));
        if (!menu)
            return {};
        emit menu->aboutToShow();
        QStringList out;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                out << a->objectName();
        return out;
    }
    void TearDown() override
    {
        Window.reset();
        FPath.reset();
        MainViewTest::TearDown();
    }

private:
    std::unique_ptr<testsupport::TScopedEnv> FPath;
};

} // namespace

TEST_F(MainSystemToolsTest, DesktopToolsShowOnlyWhenInstalledAndStartInThePanesFolder)
{
    const QString left = MakeFolder(QStringLiteral("left"), 1);
    UseDesktopPrograms({});
    {
        TfrmMainGui &w = Open();
        w.CreateSystemToolsActions();
        w.BuildMenusAndToolbars();
        ShowOn(w, left, left);
        EXPECT_EQ(VisibleItems(w), (QStringList{QStringLiteral("TLNewShortcut1"), QStringLiteral("TLFindFiles1")}));
        Window.reset();
    }

    UseDesktopPrograms({QStringLiteral("xfce4-display-settings"), QStringLiteral("gnome-control-center"),
                        QStringLiteral("gnome-session-quit"), QStringLiteral("wmctrl"), QStringLiteral("systemctl"),
                        QStringLiteral("poweroff")});
    TfrmMainGui &w = Open();
    w.CreateSystemToolsActions();
    w.BuildMenusAndToolbars();
    ShowOn(w, left, left);
    EXPECT_EQ(VisibleItems(w), (QStringList{QStringLiteral("TLNewShortcut1"), QStringLiteral("TLFindFiles1"),
                                            QStringLiteral("TLDisplayProps1"), QStringLiteral("TLTimeProps1"),
                                            QStringLiteral("MinimizeAll1"), QStringLiteral("TLShutDown1")}));
    struct TStart
    {
        QString Program;
        QStringList Args;
        QString Dir;
    };
    std::vector<TStart> starts;
    w.OnStartSystemToolForTests = [&](const QString &p, const QStringList &a, const QString &d) {
        starts.push_back({QFileInfo(p).fileName(), a, d});
    };
    for (const char *item : {"TLDisplayProps1", "TLTimeProps1", "TLShutDown1", "MinimizeAll1"})
        w.Act(QLatin1String(item))->trigger();
    ASSERT_EQ(starts.size(), 4u);
    // The first installed program of each list, the display tool in the pane's folder.
    EXPECT_EQ(starts[0].Program, QStringLiteral("gnome-control-center"));
    EXPECT_EQ(starts[0].Args, QStringList{QStringLiteral("display")});
    EXPECT_EQ(QDir(starts[0].Dir).canonicalPath(), QDir(left).canonicalPath());
    EXPECT_EQ(starts[1].Args, QStringList{QStringLiteral("datetime")});
    // Shutting down asks the desktop's dialog; a direct power-off is never used.
    EXPECT_EQ(starts[2].Program, QStringLiteral("gnome-session-quit"));
    EXPECT_EQ(starts[2].Args, QStringList{QStringLiteral("--power-off")});
    EXPECT_EQ(starts[3].Program, QStringLiteral("wmctrl"));
}

TEST_F(MainSystemToolsTest, NewShortcutLinksTheNamedItemIntoThePanesFolder)
{
    const QString left = MakeFolder(QStringLiteral("left"), 1);
    const QString target = MakeFolder(QStringLiteral("target dir"), 2);
    TfrmMainGui &w = Open();
    w.CreateSystemToolsActions();
    w.BuildMenusAndToolbars();
    ShowOn(w, left, left);
    testsupport::TMessageApiDouble dlg;

    dlg.Script(mrOk, target);
    dlg.Script(mrOk, target + u'/');
    w.Act(QStringLiteral("TLNewShortcut1"))->trigger();
    w.Act(QStringLiteral("TLNewShortcut1"))->trigger();
    EXPECT_EQ(NativeReadLink(left + QStringLiteral("/target dir (link)")), target);
    EXPECT_EQ(NativeReadLink(left + QStringLiteral("/target dir (link 2)")), target + u'/');

    // A location that does not exist: said so, nothing made; Cancel: nothing.
    dlg.Script(mrOk, Root + QStringLiteral("/nowhere"));
    dlg.Script(mrCancel);
    w.Act(QStringLiteral("TLNewShortcut1"))->trigger();
    w.Act(QStringLiteral("TLNewShortcut1"))->trigger();
    const QList<testsupport::TMessageApiCall> calls = dlg.Calls();
    ASSERT_EQ(calls.size(), 5);
    EXPECT_EQ(calls[3].Routine, QStringLiteral("MessageBox"));
    EXPECT_TRUE(calls[3].Text.contains(Root + QStringLiteral("/nowhere")));
    EXPECT_EQ(QDir(left).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3);
}
