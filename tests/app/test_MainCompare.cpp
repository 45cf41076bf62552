// The main window's compare commands on two real panes over temporary
// folders: which two items "Compare items" takes from the selections, its
// messages, "Compare listed paths", and the command line the compare tool
// (our own or the external one) is started with.
#include "test_main_view_fixture.h"

#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QMenu>

using namespace mainview;
using namespace TrovelanderSetting;

namespace {

// One start the window asked for. The program and its arguments stay apart, so a path with blanks
// is checked as a single argument and not as part of a joined command line.
struct TStart
{
    QString Program;
    QStringList Arguments;
};

// Runs the compare commands without starting a process: the window's start hook, set in OpenPanes,
// appends to Starts, and the tests read the result there. The diff tool settings outlive a test,
// so the fixture saves them before and restores them after each one.
class MainCompareTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        FSavedInternal = UseInternalDiffTool;
        FSavedPath = PathOfExternalDiffTool;
        FSavedParams = ParamsOfExternalDiffTool;
    }
    void TearDown() override
    {
        MainViewTest::TearDown();
        // Without this, the external tool path and parameters set by one test would still apply in
        // the next, where the other tests expect our own program to be started.
        UseInternalDiffTool = FSavedInternal;
        PathOfExternalDiffTool = FSavedPath;
        ParamsOfExternalDiffTool = FSavedParams;
    }

    // Both panes listed: L on the left, R on the right.
    TfrmMainGui &OpenPanes()
    {
        L = W + QStringLiteral("/L");
        R = W + QStringLiteral("/R");
        // The rule table depends on these names: a.txt and same.txt are on both sides, b.txt only
        // on the left, x.txt only on the right. Adding an R/b.txt would turn the "no namesake"
        // cases into namesake cases.
        for (const QString &f :
             {L + "/a.txt", L + "/b.txt", L + "/same.txt", R + "/a.txt", R + "/x.txt", R + "/same.txt"}) {
            EXPECT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
            EXPECT_TRUE(testsupport::WriteFile(f, "x\n"));
        }
        // The two folders have different names, so each one also identifies its pane once it is
        // listed.
        EXPECT_TRUE(QDir().mkpath(L + "/sub"));
        EXPECT_TRUE(QDir().mkpath(R + "/rsub"));
        TfrmMainGui &w = Open();
        w.CreateCompareActions();
        // Returning true reports a successful start. The lambda writes into the fixture, so Starts
        // has to be cleared before each command whose starts are counted.
        w.OnStartDetachedForTests = [this](const QString &p, const QStringList &a) {
            Starts.push_back({p, a});
            return true;
        };
        ShowOn(w, L, R);
        // Names are looked up in the listings, so both have to be filled before a test selects
        // anything. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, "sub") >= 0 && IndexOf(w.Frame22, "rsub") >= 0; }));
        return w;
    }
    // Sets up one pane for a command: the old selection is dropped, then the names are turned into
    // indexes of the current listing. An empty focused leaves the focus where it was, possibly
    // from an earlier case. A failed ASSERT leaves only this helper, and the calling test goes on.
    void Prepare(TFrame2 *pane, const QStringList &selected, const QString &focused)
    {
        TFrmLVControler *c = pane->Controler();
        c->DeselectAll();
        for (const QString &name : selected) {
            const int i = IndexOf(pane, name);
            ASSERT_GE(i, 0) << name.toStdString();
            c->SetItemSelected(i, true);
        }
        if (!focused.isEmpty()) {
            const int i = IndexOf(pane, focused);
            ASSERT_GE(i, 0) << focused.toStdString();
            ASSERT_TRUE(c->SetFocusedItem(i));
        }
    }
    // Gives an empty string when no item has the focus, so a comparison with an expected name
    // fails instead of reading index -1.
    static QString FocusedName(TFrame2 *pane)
    {
        TFrmLVControler *c = pane->Controler();
        const int i = c->GetFocusedItemIndex();
        return i >= 0 ? c->ItemFileName(i, false) : QString();
    }

    QString L;
    QString R;
    std::vector<TStart> Starts;
    bool FSavedInternal = true;
    QString FSavedPath;
    QString FSavedParams;
};

} // namespace

// All cases run in one window, one after the other, so each must set whatever it depends on. With
// the right pane active the left item still comes first, except when both items come from the same
// pane.
TEST_F(MainCompareTest, CompareItemsChoosesTheSidesByTheSelectionRules)
{
    TfrmMainGui &w = OpenPanes();
    const QString self = QCoreApplication::applicationFilePath();
    struct TCase
    {
        const char *Name;
        bool RightActive;
        QStringList LeftSel, RightSel;
        QString LeftFocus, RightFocus;
        QString A, B;        // relative to W; empty: a message instead
        const char *Message; // the message's text constant
        // Empty means the focus is not checked. The right pane comes first here, the reverse of
        // LeftFocus and RightFocus above. Cases that stop earlier in the list get empty strings
        // and a null Message.
        QString RightFocusAfter, LeftFocusAfter;
    };
    // In "rule 1" x.txt is named before same.txt, yet R/same.txt is expected: the order of naming
    // does not decide. In the first "rule 7" case a.txt has the focus in the active left pane, so
    // R/a.txt is taken although the right focus is on x.txt. In "rule 8" b.txt has no namesake, so
    // the right focus counts.
    const TCase cases[] = {
        {"rule 0: two of the active pane", false, {"a.txt", "b.txt"}, {"x.txt"}, "", "", "L/a.txt", "L/b.txt"},
        {"rule 0 from the right pane: not exchanged",
         true,
         {"b.txt"},
         {"a.txt", "x.txt"},
         "",
         "",
         "R/a.txt",
         "R/x.txt"},
        {"rule 1", false, {"b.txt"}, {"x.txt", "same.txt"}, "", "", "L/b.txt", "R/same.txt"},
        {"rule 1 from the right pane: exchanged", true, {"b.txt"}, {"x.txt"}, "", "", "L/b.txt", "R/x.txt"},
        {"rule 2: the namesake in the other pane",
         false,
         {"same.txt"},
         {},
         "",
         "x.txt",
         "L/same.txt",
         "R/same.txt",
         nullptr,
         "same.txt"},
        {"rule 3: no namesake, the other pane's focus stays",
         false,
         {"b.txt"},
         {},
         "",
         "x.txt",
         "L/b.txt",
         "R/x.txt",
         nullptr,
         "x.txt"},
        {"rule 4: two of the other pane", false, {}, {"a.txt", "x.txt"}, "b.txt", "", "R/a.txt", "R/x.txt"},
        {"rule 5: the namesake in the active pane",
         false,
         {},
         {"same.txt"},
         "b.txt",
         "",
         "L/same.txt",
         "R/same.txt",
         nullptr,
         "",
         "same.txt"},
        {"rule 6: no namesake in the active pane",
         false,
         {},
         {"x.txt"},
         "b.txt",
         "",
         "L/b.txt",
         "R/x.txt",
         nullptr,
         "",
         "b.txt"},
        {"rule 7: focused items of the same name", false, {}, {}, "a.txt", "x.txt", "L/a.txt", "R/a.txt"},
        {"rule 7 from the right pane: exchanged", true, {}, {}, "b.txt", "same.txt", "L/same.txt", "R/same.txt"},
        {"rule 8: focused items", false, {}, {}, "b.txt", "x.txt", "L/b.txt", "R/x.txt"},
        {"two folders", false, {"sub"}, {"rsub"}, "", "", "L/sub", "R/rsub"},
        {"a file against a folder", false, {"sub"}, {"a.txt"}, "", "", "", "", "TLDiffErrNotSameType"},
        {"a folder against a file from the right pane",
         true,
         {"a.txt"},
         {"rsub"},
         "",
         "",
         "",
         "",
         "TLDiffErrNotSameType"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Starts.clear();
        Dlg.ClearCalls();
        Prepare(w.Frame21, c.LeftSel, c.LeftFocus);
        Prepare(w.Frame22, c.RightSel, c.RightFocus);
        // Done after both panes are prepared, so the pane named by the case is the active one when
        // the command runs.
        Activate(w, c.RightActive ? w.Frame22 : w.Frame21);
        w.Act(QStringLiteral("actDiff"))->trigger();
        if (c.Message) {
            EXPECT_TRUE(Starts.empty());
            ASSERT_EQ(Dlg.Calls().size(), 1);
            EXPECT_EQ(Dlg.Calls()[0].Text, TLText(c.Message));
            EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
            // A refused pair has no recorded start and no A or B, so the checks below do not
            // apply.
            continue;
        }
        EXPECT_TRUE(Dlg.Calls().isEmpty());
        ASSERT_EQ(Starts.size(), 1u);
        EXPECT_EQ(Starts[0].Program, self);
        EXPECT_EQ(Starts[0].Arguments, (QStringList{"-TLDiff", W + "/" + c.A, W + "/" + c.B}));
        if (!c.RightFocusAfter.isEmpty())
            EXPECT_EQ(FocusedName(w.Frame22), c.RightFocusAfter);
        if (!c.LeftFocusAfter.isEmpty())
            EXPECT_EQ(FocusedName(w.Frame21), c.LeftFocusAfter);
    }
}

// The active pane shows an empty folder and nothing is selected. The focused x.txt on the right
// gives only one side, which is not enough for a comparison.
TEST_F(MainCompareTest, CompareItemsWithNothingToTakeSaysSo)
{
    TfrmMainGui &w = OpenPanes();
    const QString empty = W + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    w.Frame21->ChangePath(empty);
    // Until the new folder is shown, the command could still find the items of L.
    ASSERT_TRUE(WaitFor([&] { return PanePath(w.Frame21).contains(QStringLiteral("empty")); }));
    Prepare(w.Frame22, {}, QStringLiteral("x.txt"));
    Activate(w, w.Frame21);
    w.Act(QStringLiteral("actDiff"))->trigger();
    EXPECT_TRUE(Starts.empty());
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Please select two files, or two folders, to compare"));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
}

TEST_F(MainCompareTest, CompareListedPathsTakesTheLeftFolderFirst)
{
    TfrmMainGui &w = OpenPanes();
    // The same two folders are expected in both rounds, so the active pane has no influence on
    // their order.
    for (TFrame2 *active : {w.Frame21, w.Frame22}) {
        Starts.clear();
        Activate(w, active);
        w.Act(QStringLiteral("actDiffPaths"))->trigger();
        ASSERT_EQ(Starts.size(), 1u);
        ASSERT_EQ(Starts[0].Arguments.size(), 3);
        EXPECT_EQ(Starts[0].Arguments[0], QStringLiteral("-TLDiff"));
        // cleanPath removes a trailing slash, so the check holds whether or not the command passes
        // one.
        EXPECT_EQ(QDir::cleanPath(Starts[0].Arguments[1]), L);
        EXPECT_EQ(QDir::cleanPath(Starts[0].Arguments[2]), R);
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(MainCompareTest, TheCommandsAreInTheManageMenuAndEnabled)
{
    TfrmMainGui &w = OpenPanes();
    auto *menu = w.findChild<QMenu *>(QStringLiteral("TLManage1"));
    ASSERT_NE(menu, nullptr);
    for (const char *name : {"actDiff", "actDiffPaths"}) {
        QAction *a = w.Act(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
        EXPECT_TRUE(menu->actions().contains(a)) << name;
    }
}

// A path must reach the tool whole, whatever it contains, and both paths must arrive even if the
// template names one or none: "%2" gives b and then the missing a, "--ignore-case" gets both at
// its end.
TEST(ExternalDiffArguments, TemplateTable)
{
    // Paths a command line would split, unquote or read as options.
    const QString a = QStringLiteral("/t/it's a \"b\" %2.txt");
    const QString b = QStringLiteral("/t/-- b $(rm x).txt");
    struct TCase
    {
        const char *Template;
        QStringList Expected;
    };
    // The path a itself contains "%2". In "--left=%1 --right=%2" that text must stay as it is;
    // replacing %1 and then %2 over the whole result would put b inside a. Quotes in the template
    // group words into one argument and are dropped, as in the "--title" case.
    const TCase cases[] = {
        {"%1 %2", {a, b}},
        {"%2", {b, a}},
        {"%1", {a, b}},
        {"", {a, b}},
        {"--ignore-case", {"--ignore-case", a, b}},
        {"-L left %1 -L right %2", {"-L", "left", a, "-L", "right", b}},
        {"--left=%1 --right=%2", {"--left=" + a, "--right=" + b}},
        {"\"%1\" \"%2\"", {a, b}},
        {"%2 %1 %1", {b, a, a}},
        {"\"--title=%1 vs %2\"", {"--title=" + a + " vs " + b}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TLExternalDiffArguments(QLatin1String(c.Template), a, b), c.Expected) << c.Template;
}

TEST_F(MainCompareTest, TheExternalToolStartsWhenChosenAndPresent)
{
    TfrmMainGui &w = OpenPanes();
    // The blank in the file name shows that the path setting is taken as one program and not split
    // into words.
    const QString tool = W + QStringLiteral("/bin/other diff");
    ASSERT_TRUE(QDir().mkpath(W + QStringLiteral("/bin")));
    ASSERT_TRUE(testsupport::WriteFile(tool, "#!/bin/sh\n"));
    const QString a = L + QStringLiteral("/a.txt");
    const QString b = R + QStringLiteral("/a.txt");
    const QString self = QCoreApplication::applicationFilePath();
    struct TCase
    {
        const char *Name;
        bool Internal;
        QString Path;
        QString Params;
        QString Program;
        QStringList Arguments;
    };
    // The external tool is used only if the internal one is not chosen and the trimmed path names
    // an existing file. A path of blanks counts as not set. In the other cases our own program
    // starts with -TLDiff, and the external parameters are left out.
    const TCase cases[] = {
        {"external, with blanks around its path", false, "  " + tool + " ", "--diff %1 %2", tool, {"--diff", a, b}},
        {"internal chosen", true, tool, "--diff %1 %2", self, {"-TLDiff", a, b}},
        {"external missing", false, tool + "-gone", "%1 %2", self, {"-TLDiff", a, b}},
        {"external not set", false, "  ", "%1 %2", self, {"-TLDiff", a, b}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Starts.clear();
        UseInternalDiffTool = c.Internal;
        PathOfExternalDiffTool = c.Path;
        ParamsOfExternalDiffTool = c.Params;
        // Called directly with two paths, so the selection rules play no part here.
        w.StartDiffTool(a, b);
        ASSERT_EQ(Starts.size(), 1u);
        EXPECT_EQ(Starts[0].Program, c.Program);
        EXPECT_EQ(Starts[0].Arguments, c.Arguments);
    }
}

TEST_F(MainCompareTest, CompareListedPathsRefusesAVirtualFolder)
{
    TfrmMainGui &w = OpenPanes();
    for (TFrame2 *virtualPane : {w.Frame22, w.Frame21}) {
        SCOPED_TRACE(virtualPane == w.Frame21 ? "left" : "right");
        Starts.clear();
        Dlg.ClearCalls();
        // Both panes go back to real folders first. Otherwise the right pane would still be
        // virtual in the second round, and the refusal would prove nothing about the left one.
        w.Frame21->ChangePath(L);
        w.Frame22->ChangePath(R);
        virtualPane->ChangePath(TLMyComputerPIDL, nullptr);
        ASSERT_TRUE(virtualPane->Controler()->PathIsVirtualFolder());
        // The left pane is active in both rounds, so the virtual folder is once in the inactive
        // pane and once in the active one.
        Activate(w, w.Frame21);
        w.Act(QStringLiteral("actDiffPaths"))->trigger();
        EXPECT_TRUE(Starts.empty());
        ASSERT_EQ(Dlg.Calls().size(), 1);
        EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Cannot syncrhonize virtual folders"));
        EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
    }
}
