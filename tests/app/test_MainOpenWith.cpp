// The main window's item commands that follow a pane's focused item, on real
// panes, and its "Open with" sub-menus.
#include "test_main_view_fixture.h"

#include "foundation/libTLPIDLFcts.h"
#include "shellui/TLChooseApplication.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace mainview;

namespace {

class MainOpenWithTest : public MainViewTest
{
protected:
    static QAction *Item(TfrmMainGui &w, const char *name) { return w.findChild<QAction *>(QLatin1String(name)); }
    // The enabled state of a side's five item commands: cut, copy, paste,
    // recycle, delete.
    static QList<bool> SideItems(TfrmMainGui &w, char side)
    {
        QList<bool> out;
        for (const char *n : {"itCutItems", "itCopyItems", "itPasteItems", "itRecycle", "itKill"}) {
            QAction *a = Item(w, (QByteArray(n) + side).constData());
            EXPECT_NE(a, nullptr) << n << side;
            out << (a && a->isEnabled());
        }
        return out;
    }
    static void Focus(TFrame2 *pane, int index) { pane->ListLayer()->SetFocusedItemIndex(index); }
};

} // namespace

// Each pane toolbar carries the five item commands; the focused item of the
// pane decides which of them work, on that side only.
TEST_F(MainOpenWithTest, PaneToolbarItemsFollowTheFocusedItemsCapabilities)
{
    const QString left = MakeFolder(QStringLiteral("left"), 2);
    const QString right = MakeFolder(QStringLiteral("right"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, left, right);
    for (const char *n : {"itCutItemsL", "itCopyItemsL", "itPasteItemsL", "itRecycleL", "itKillL"})
        EXPECT_TRUE(w.tbLeft->actions().contains(Item(w, n))) << n;
    for (const char *n : {"itCutItemsR", "itCopyItemsR", "itPasteItemsR", "itRecycleR", "itKillR"})
        EXPECT_TRUE(w.tbRight->actions().contains(Item(w, n))) << n;

    // A file of a real folder: everything but paste (nothing on the clipboard).
    Focus(w.Frame21, IndexOf(w.Frame21, QStringLiteral("f001.txt")));
    EXPECT_EQ(SideItems(w, 'L'), (QList<bool>{true, true, false, true, true}));

    // The volumes of "Computer" can be neither moved nor deleted; the right
    // side is untouched by the left pane.
    const QList<bool> rightBefore = SideItems(w, 'R');
    w.Frame21->ChangePath(TLMyComputerPIDL, nullptr);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Controler()->Count() > 0; }));
    Focus(w.Frame21, 0);
    const QList<bool> computer = SideItems(w, 'L');
    EXPECT_FALSE(computer[0]);
    EXPECT_FALSE(computer[3]);
    EXPECT_FALSE(computer[4]);
    EXPECT_EQ(SideItems(w, 'R'), rightBefore);

    // Back on the file: a right-side item acts on the right pane.
    Activate(w, w.Frame22);
    Focus(w.Frame22, IndexOf(w.Frame22, QStringLiteral("f001.txt")));
    EXPECT_EQ(SideItems(w, 'R'), (QList<bool>{true, true, false, true, true}));
}

// The File menu's "Open with" lists the handlers of the focused file and
// starts the chosen one on it; a file gone since the menu opened starts
// nothing; a folder gets no list.
TEST_F(MainOpenWithTest, OpenWithListsTheFocusedFilesHandlersAndAbortsWhenItVanished)
{
    const QString bin = Root + QStringLiteral("/bin");
    const QString out = Root + QStringLiteral("/opened.txt");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(testsupport::WriteFile(bin + "/recorder",
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\nmv \"$0.part\" \"$0.out\"\n"));
    QFile::setPermissions(bin + "/recorder", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    ASSERT_TRUE(testsupport::WriteFile(apps + "/recorder.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\n"
                                                                   "MimeType=text/plain;\nExec=" +
                                                                       bin.toUtf8() + "/recorder %f\n"));
    const QString left = MakeFolder(QStringLiteral("left"), 2);
    ASSERT_TRUE(QDir().mkpath(left + QStringLiteral("/sub")));
    TfrmMainGui &w = Open();
    ShowOn(w, left, left);
    ASSERT_NE(w.ActExecuteShell1, nullptr);
    ASSERT_NE(w.itExecMenu, nullptr);
    auto *execButton = qobject_cast<QToolButton *>(w.tbCenterActions->widgetForAction(Item(w, "itExec")));
    ASSERT_NE(execButton, nullptr);

    const QString file = left + QStringLiteral("/f001.txt");
    Focus(w.Frame21, IndexOf(w.Frame21, QStringLiteral("f001.txt")));
    EXPECT_TRUE(w.ActExecuteShell1->menuAction()->isEnabled());
    EXPECT_EQ(execButton->menu(), w.itExecMenu);
    EXPECT_EQ(execButton->popupMode(), QToolButton::MenuButtonPopup);
    emit w.ActExecuteShell1->aboutToShow();
    auto find = [&](const QString &text) -> QAction * {
        for (QAction *a : w.ActExecuteShell1->actions())
            if (a->text().remove(u'&') == text)
                return a;
        return nullptr;
    };
    QAction *recorder = find(QStringLiteral("Recorder"));
    QAction *more = find(QStringLiteral("More..."));
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(more, nullptr);
    recorder->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(bin + "/recorder.out"); }, 20000));
    EXPECT_EQ(testsupport::ReadFile(bin + "/recorder.out"), file.toUtf8() + "\n");

    int chooserShown = 0;
    TLChooseApplication::ExecHookForTests = [&](TLChooseApplication *) {
        ++chooserShown;
        return int(QDialog::Rejected);
    };
    more->trigger();
    EXPECT_EQ(chooserShown, 1);
    ASSERT_TRUE(QFile::remove(file));
    more->trigger();
    EXPECT_EQ(chooserShown, 1);
    TLChooseApplication::ExecHookForTests = nullptr;

    // A folder: no list, no arrow.
    Focus(w.Frame21, IndexOf(w.Frame21, QStringLiteral("sub")));
    EXPECT_FALSE(w.ActExecuteShell1->menuAction()->isEnabled());
    EXPECT_EQ(execButton->menu(), nullptr);
    EXPECT_NE(execButton->popupMode(), QToolButton::MenuButtonPopup);
    emit w.ActExecuteShell1->aboutToShow();
    EXPECT_TRUE(w.ActExecuteShell1->actions().isEmpty());
}
