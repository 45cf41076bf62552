// The main window's duplicate-finder command on a real pane: the command
// line of the finder for the active pane's folder, and the refusal of a
// folder that is not on disk.
#include "test_main_view_fixture.h"

#include "foundation/libTLPIDLFcts.h"

#include <QAction>
#include <QMenu>

using namespace mainview;

namespace {

// Runs one window action over two folders made on disk and observes it from outside. OpenPanes
// makes the folders, shows them in the two panes and installs a hook that records every program
// start in Starts and reports success. The tests then read Starts for what was launched and
// Dlg.Calls() for the messages shown.
struct TStart
{
    QString Program;
    QStringList Arguments;
};

class MainDupFinderTest : public MainViewTest
{
protected:
    TfrmMainGui &OpenPanes()
    {
        // The space in the name tells whether the folder stays whole: split at it, the arguments
        // would be three entries, not the two the test compares with.
        L = W + QStringLiteral("/left dir");
        R = W + QStringLiteral("/right");
        EXPECT_TRUE(QDir().mkpath(L) && QDir().mkpath(R));
        EXPECT_TRUE(testsupport::WriteFile(L + "/a.txt", "x\n"));
        EXPECT_TRUE(testsupport::WriteFile(R + "/b.txt", "y\n"));
        TfrmMainGui &w = Open();
        w.OnStartDetachedForTests = [this](const QString &p, const QStringList &a) {
            Starts.push_back({p, a});
            return true;
        };
        ShowOn(w, L, R);
        return w;
    }

    QString L, R;
    std::vector<TStart> Starts;
};

} // namespace

// Reached from the Manage menu; the active pane's folder goes as one argument.
TEST_F(MainDupFinderTest, CommandStartsTheFinderOnTheActivePanesFolder)
{
    TfrmMainGui &w = OpenPanes();
    QAction *finder = w.findChild<QAction *>(QStringLiteral("actDupFinder"));
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(finder->isEnabled());
    EXPECT_EQ(finder->text(), QStringLiteral("Duplicates Finder"));
    bool inMenu = false;
    for (QMenu *menu : w.findChildren<QMenu *>())
        inMenu = inMenu || menu->actions().contains(finder);
    EXPECT_TRUE(inMenu);

    const struct
    {
        TFrame2 *Pane;
        QString Folder;
    } cases[] = {{w.Frame21, L}, {w.Frame22, R}};
    for (const auto &c : cases) {
        // Cleared for each pane, so that a count of 1 and Starts[0] belong to this trigger and not
        // to the previous pane's.
        Starts.clear();
        Activate(w, c.Pane);
        finder->trigger();
        ASSERT_EQ(Starts.size(), 1u);
        EXPECT_EQ(Starts[0].Program, QCoreApplication::applicationFilePath());
        EXPECT_EQ(Starts[0].Arguments, (QStringList{QStringLiteral("-TLDupFinder"), c.Folder}));
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(MainDupFinderTest, CommandRefusesAVirtualFolder)
{
    TfrmMainGui &w = OpenPanes();
    w.Frame21->ChangePath(TLMyComputerPIDL, nullptr);
    // Without this check a failed change of path would leave "/left dir" in the pane, and the
    // refusal below would be tested on a real folder.
    ASSERT_TRUE(w.Frame21->Controler()->PathIsVirtualFolder());
    Activate(w, w.Frame21);
    w.Act(QStringLiteral("actDupFinder"))->trigger();
    EXPECT_TRUE(Starts.empty());
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Cannot syncrhonize virtual folders"));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
}
