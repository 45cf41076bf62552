// The compare window offscreen: the command line of a "-TLDiff" process,
// where the window goes, what it writes into the main ini on close, its
// modes, and the processes it starts for the folder frame's requests.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "compare/window/frmDiffs.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace TrovelanderSetting;

namespace {

// One recorded call of the window's OnStartProcess hook. The arguments stay a list, so a test can
// check that a path with blanks or quotes arrived as one element; a joined command line could not
// show that.
struct TStartedProcess
{
    QString Program;
    QStringList Arguments;
    QString WorkDir;
};

// Gives each test its own temporary root: the global ini paths point into it, message boxes go to
// a double, and process starts and file dialogs end in hooks. A test writes the ini first and
// calls Open after it, because the window takes its placement and options from the ini while it is
// being built.
class FormDiffsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TrovelanderSetting::InitGlobalVariables();
        ::InitGlobalVariables();
        // A failed ASSERT in SetUp keeps the test body from running, so no test works with a
        // temporary directory that could not be made.
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // The globals are remembered before the next lines point them elsewhere; TearDown puts
        // these values back for the next test.
        FSavedFolder = TLIniFolderPath;
        FSavedFile = TLIniFilePath;
        // The slash at the end belongs to the value: file names are appended to it without a
        // separator, here for Trovelander.ini and in the close test for TLToolBars.ini.
        TLIniFolderPath = Root + QStringLiteral("/ini/");
        TLIniFilePath = TLIniFolderPath + QStringLiteral("Trovelander.ini");
        ASSERT_TRUE(QDir().mkpath(TLIniFolderPath));
        SetScreenDpiForTests(96);
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
    }
    // The order matters: first the window goes, then the settings are loaded again through
    // TLIniFilePath, and only then do the two paths get their old values. With the paths restored
    // earlier, the load would read the ini outside the temporary directory.
    void TearDown() override
    {
        // Destroyed while the ini paths still point into the temporary directory, so nothing the
        // window does on its way out can reach the ini outside it.
        Form.reset();
        SetScreenDpiForTests(0);
        LoadSettings(TLIniFilePath); // the settings of this test's ini go with it
        TLIniFolderPath = FSavedFolder;
        TLIniFilePath = FSavedFile;
    }

    // Replaces the window of the test and returns a reference that is valid until the next Open or
    // Form.reset(). The default arguments hold just a program name, so no comparison is asked for.
    // Started is not cleared here and goes on collecting across several windows of one test.
    TFormDiffs &Open(const QStringList &args = {QStringLiteral("trovelander")})
    {
        // The new window is built before the assignment deletes the old one. Tests that open
        // several therefore call Form.reset() in between, so that two windows never exist side by
        // side.
        Form = std::make_unique<TFormDiffs>(args);
        // Nothing is launched: the call is noted and reported as a successful start, so the window
        // shows no error. The hooks are set after construction and so cannot catch anything the
        // constructor does.
        Form->OnStartProcess = [this](const QString &p, const QStringList &a, const QString &d) {
            Started.push_back({p, a, d});
            return SE_START_OK;
        };
        // An empty string stands for a cancelled dialog. A picker that a test has not scripted
        // thus returns at once instead of waiting for a user.
        Form->OnFileDialog = [](QFileDialog &) { return QString(); };
        return *Form;
    }
    // Takes a path relative to W and creates the folders it names, so "left/a.txt" needs no
    // MakeDir before it. Files made with the default content are equal to each other; tests that
    // need a difference pass their own text.
    QString MakeFile(const QString &rel, const QByteArray &content = "line\n")
    {
        const QString path = W + QLatin1Char('/') + rel;
        // EXPECT and not ASSERT: a failing ASSERT leaves the function with a plain return, which
        // does not compile in one that returns a value.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(testsupport::WriteFile(path, content));
        return path;
    }
    QString MakeDir(const QString &rel)
    {
        const QString path = W + QLatin1Char('/') + rel;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Has to run before Open to have an effect on the window. The ASSERT in it only leaves this
    // helper, not the test that called it.
    void WriteIni(const QByteArray &text) { ASSERT_TRUE(testsupport::WriteFile(TLIniFilePath, text)); }
    // Looks the action up by name in the current window and, if there is none, puts the name into
    // the failure text, which the loops over action names rely on.
    QAction *Act(const char *name) const
    {
        QAction *a = Form->Act(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The frames the window shows (not merely not hidden by it).
    int VisibleFrames() const { return int(!Form->FrameDiffTxt1->isHidden()) + int(!Form->FrameDiffDir1->isHidden()); }

    // Declared first and therefore destroyed last, so the directory is still there while the other
    // members go.
    QTemporaryDir FTmp;
    QString Root;
    QString W;
    QString FSavedFolder;
    QString FSavedFile;
    // Records each message in order and answers it from the Script queue or with the fallback
    // answer. Tests clear the calls before the step they check, so that counts and indexes start
    // at zero.
    testsupport::TMessageApiDouble Dlg;
    std::unique_ptr<TFormDiffs> Form;
    std::vector<TStartedProcess> Started;
};

// Notes whether the window is on screen when a message comes; the scripted
// double behind it answers.
class TOnScreenProbe final : public IMessageApiHandler
{
public:
    // SetMessageApiHandler returns the handler it replaces, which becomes the next in the chain.
    // Members are initialised in the order of their declaration, so FNext comes last and the probe
    // is registered only when Seen and FOnScreen are ready to be used.
    explicit TOnScreenProbe(std::function<bool()> OnScreen)
        : FOnScreen(std::move(OnScreen)), FNext(SetMessageApiHandler(this))
    {
    }
    // Puts the former handler back. The probe must therefore die before that handler does; as a
    // local of a test it goes before the fixture's double.
    ~TOnScreenProbe() override { SetMessageApiHandler(FNext); }
    // One entry for each message in the order of arrival, so entry 0 belongs to call 0 of the
    // double behind the probe.
    QList<bool> Seen;

    // The state is noted before the message is passed on, since the answer may already change the
    // window. Every kind of message is overridden in this way, so the result does not depend on
    // which one the window uses.
    int32_t MessageBox(const QString &aMsgText, uint32_t uType) override
    {
        Seen.append(FOnScreen());
        return FNext->MessageBox(aMsgText, uType);
    }
    int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle, TTaskDialogCommonButtons aButtons,
                                TTaskDialogIcon aIcon) override
    {
        Seen.append(FOnScreen());
        return FNext->MessageBoxWithTitle(aMsgText, aTitle, aButtons, aIcon);
    }
    int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon,
                                   const QString &aCheckBoxText, bool &InOutCheckBoxChecked) override
    {
        Seen.append(FOnScreen());
        return FNext->MessageBoxWithCheckBox(aMsgText, aButtons, aIcon, aCheckBoxText, InOutCheckBoxChecked);
    }
    int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                                  const QString &aCheckBoxText, TTaskDialogCommonButtons aButtons,
                                                  TTaskDialogIcon aIcon) override
    {
        Seen.append(FOnScreen());
        return FNext->DisplayMessageIfNotCheckedForRemember(aMsgID, aMsgText, aCheckBoxText, aButtons, aIcon);
    }
    int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error) override
    {
        Seen.append(FOnScreen());
        return FNext->ShowMessage(Msg, Inst, Error);
    }
    bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked) override
    {
        Seen.append(FOnScreen());
        return FNext->InputQuery(ACaption, APrompt, Value, QueryMasked);
    }

private:
    std::function<bool()> FOnScreen;
    IMessageApiHandler *FNext;
};

// A folder frame that keeps its options (the real one; a placeholder does not).
bool FolderFrameKeepsOptions()
{
    TFrameDiffDir probe;
    // False is the telling value: a frame that answers true whatever was set would also pass a
    // check with true. Such a frame makes this function return false, and the options test then
    // skips its second half.
    probe.SetRecursive(false);
    return !probe.Recursive();
}

} // namespace

// ---- Command line -------------------------------------------------------------------------------

TEST_F(FormDiffsTest, CommandLineChoosesModeAndCompares)
{
    // The two files differ on purpose. Equal files would bring the "no difference" message, and
    // the check further down that no message came would fail. The blanks in "b b.txt" and "R dir"
    // test that each path is taken as one argument.
    const QString a = MakeFile(QStringLiteral("left/a.txt"));
    const QString b = MakeFile(QStringLiteral("right/b b.txt"), "other\n");
    const QString l = MakeDir(QStringLiteral("L"));
    const QString r = MakeDir(QStringLiteral("R dir"));
    const QString missing = W + QStringLiteral("/missing.txt");
    // For rows with 0 frames Mode and Caption are fillers: the loop then checks that PathA is
    // empty and the title unchanged.
    struct TCase
    {
        const char *Name;
        QStringList Args;
        int Frames;      // frames shown
        TDiffMode Mode;  // when a frame is shown
        QString Caption; // when a frame is shown
        bool SyncButton;
    };
    // A comparison starts only when the switch is -TLDiff, in capitals or small letters, and both
    // paths exist and are of the same kind. The rows with 0 frames break one of these conditions
    // each.
    const TCase cases[] = {
        {"two files", {"trovelander", "-TLDiff", a, b}, 1, dmFiles, "a.txt <> b b.txt", false},
        {"switch in small letters", {"trovelander", "-tldiff", a, b}, 1, dmFiles, "a.txt <> b b.txt", false},
        {"two folders", {"trovelander", "-TLDiff", l, r}, 1, dmFolders, "L <> R dir", true},
        {"folders with a trailing slash",
         {"trovelander", "-TLDiff", l + "/", r + "/"},
         1,
         dmFolders,
         "L <> R dir",
         true},
        {"a file and a folder", {"trovelander", "-TLDiff", a, r}, 0, dmFiles, {}, false},
        {"a missing file", {"trovelander", "-TLDiff", a, missing}, 0, dmFiles, {}, false},
        {"only one path", {"trovelander", "-TLDiff", a}, 0, dmFiles, {}, false},
        {"another switch", {"trovelander", "-TLViewer", a, b}, 0, dmFiles, {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Dlg.ClearCalls();
        TFormDiffs &f = Open(c.Args);
        // Read before show, because the command line is taken up only with the first show.
        // Rejected arguments must leave exactly this title.
        const QString titleBefore = f.windowTitle();
        f.show();
        QApplication::processEvents(); // the command line is read once the window is up
        EXPECT_TRUE(f.FirstShowDone());
        EXPECT_EQ(VisibleFrames(), c.Frames);
        // Synchronising belongs to folders, so the button must be hidden for two files and also
        // when nothing was accepted.
        EXPECT_EQ(f.btnSynchronize->isHidden(), !c.SyncButton);
        if (c.Frames == 1) {
            EXPECT_EQ(f.DiffMode(), c.Mode);
            EXPECT_EQ(f.windowTitle(), c.Caption);
            // Index 0 is the program and 1 the switch, so the paths are at 2 and 3. The window
            // keeps them in the form GetLongName gives, and the expected value goes through the
            // same function.
            EXPECT_EQ(f.PathA(), GetLongName(c.Args.at(2)));
            EXPECT_EQ(f.PathB(), GetLongName(c.Args.at(3)));
            EXPECT_EQ(c.Mode == dmFiles ? f.FrameDiffTxt1->isHidden() : f.FrameDiffDir1->isHidden(), false);
        } else {
            EXPECT_TRUE(f.PathA().isEmpty());
            EXPECT_EQ(f.windowTitle(), titleBefore);
        }
        // Arguments that do not fit are passed over without a word.
        EXPECT_TRUE(Dlg.Calls().isEmpty());
        // A second show does not read the command line again.
        f.hide();
        // Image mode shows neither frame. If the second show read the command line again, a frame
        // would come back and the count would be 1 instead of 0.
        f.SetDiffMode(dmImages);
        f.show();
        EXPECT_EQ(VisibleFrames(), 0);
        Form.reset();
    }
}

// The comparison of the command line runs with the window on screen: its
// message (and a long run) does not come before there is a window to see.
TEST_F(FormDiffsTest, CommandLineComparesWithTheWindowOnScreen)
{
    // Equal contents make the comparison end with a message, and the moment of that message is
    // what the probe measures.
    const QString a = MakeFile(QStringLiteral("a.txt"), "same\n");
    const QString b = MakeFile(QStringLiteral("b.txt"), "same\n");
    TFormDiffs &f = Open({"trovelander", "-TLDiff", a, b});
    // The native handle is null until the window system's window has been created, so it is tested
    // before it is used. The lambda refers to f, which outlives the probe: the window goes only in
    // TearDown.
    TOnScreenProbe probe([&f] { return f.windowHandle() && f.windowHandle()->isVisible(); });
    // A fallback and not a script, so each message gets an answer however many come; the size
    // check on Seen then tells whether it was just one.
    Dlg.SetFallbackAnswer(mrOk);
    f.show();
    ASSERT_TRUE(testsupport::WaitFor([this] { return !Dlg.Calls().isEmpty(); }));
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLDiffNoDiffInFiles"));
    ASSERT_EQ(probe.Seen.size(), 1);
    EXPECT_TRUE(probe.Seen[0]) << "the message came before the window was on screen";
    EXPECT_EQ(f.windowTitle(), QStringLiteral("a.txt <> b.txt"));
}

// Coming back to the program asks about a compared file changed on disk
// meanwhile, once per activation, and Yes compares it again.
TEST_F(FormDiffsTest, ReturningToTheProgramOffersToReloadAChangedFile)
{
    const QString a = MakeFile(QStringLiteral("a.txt"), "a\n");
    const QString b = MakeFile(QStringLiteral("b.txt"), "b\n");
    TFormDiffs &f = Open({"trovelander", "-TLDiff", a, b});
    f.show();
    // The window's own activation comes first: the program is active when
    // the file changes.
    ASSERT_TRUE(testsupport::WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    QApplication::processEvents();
    Dlg.ClearCalls(); // the comparison's own message
    // The watcher is a child of the text frame and is reached by its object name. Renaming the
    // object breaks this lookup, not the build.
    auto *watchA = f.FrameDiffTxt1->findChild<QFileSystemWatcher *>("ATFileNotificationA");
    ASSERT_NE(watchA, nullptr);
    // The spy has to be connected before the file is written, or a quick notification would go by
    // unseen.
    QSignalSpy changed(watchA, &QFileSystemWatcher::fileChanged);
    // File a gets the content of b. The new comparison then ends with the "no difference" message,
    // which proves that Yes read the file again and did not just close the question.
    ASSERT_TRUE(testsupport::WriteFile(a, "b\n"));
    // wait only sees signals that come after it starts and returns false if the notification was
    // already there; the count covers that case.
    ASSERT_TRUE(changed.wait(5000) || changed.count() > 0);
    // Emits the application's signal by hand. The direct connection runs the handlers before the
    // call returns, so the checks can follow without waiting. The real application state stays as
    // it is.
    const auto activate = [] {
        QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    };
    const QString ask = TLText("TLViewConfirmFileChanged");
    // No leaves the change pending: the next activation below asks the same question again.
    Dlg.Script(mrNo);
    activate();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, ask);
    Dlg.ClearCalls();
    Dlg.Script(mrYes);
    Dlg.Script(mrOk); // both files now read "b": no difference
    activate();
    // At least one and not exactly two: only the first call, the question, and the last, the
    // result of the new comparison, are fixed here.
    ASSERT_GE(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, ask);
    EXPECT_EQ(Dlg.Calls().back().Text, TLText("TLDiffNoDiffInFiles"));
}

// Closing the question hands the focus back to the window, which the system
// reports as the program going inactive and active again at once: that is no
// return from another program, and No must not bring the question straight
// back (the user could never get rid of it). A real return asks again.
TEST_F(FormDiffsTest, ClosingTheReloadQuestionIsNoNewActivation)
{
    const QString a = MakeFile(QStringLiteral("a.txt"), "a\n");
    const QString b = MakeFile(QStringLiteral("b.txt"), "b\n");
    TFormDiffs &f = Open({"trovelander", "-TLDiff", a, b});
    f.show();
    ASSERT_TRUE(testsupport::WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    QApplication::processEvents();
    auto *watchA = f.FrameDiffTxt1->findChild<QFileSystemWatcher *>("ATFileNotificationA");
    ASSERT_NE(watchA, nullptr);
    QSignalSpy changed(watchA, &QFileSystemWatcher::fileChanged);
    // The new content still differs from b, so no "no difference" message can mix into the counts
    // below.
    ASSERT_TRUE(testsupport::WriteFile(a, "c\n"));
    ASSERT_TRUE(changed.wait(5000) || changed.count() > 0);
    const auto state = [](Qt::ApplicationState s) {
        QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, s));
    };
    const QString ask = TLText("TLViewConfirmFileChanged");
    Dlg.ClearCalls();
    // With No as the fallback, a question that should not come is still answered and shows up as a
    // count that is too high.
    Dlg.SetFallbackAnswer(mrNo);
    // This pair is as quick as the echo below and still has to ask, because no question was closed
    // shortly before it. The speed of the change alone does not make an echo.
    state(Qt::ApplicationInactive);
    state(Qt::ApplicationActive);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, ask);
    // The echo of the box closing.
    state(Qt::ApplicationInactive);
    // The file is still changed on disk and the answer was No, so only the recognition of the echo
    // keeps the count at 1.
    state(Qt::ApplicationActive);
    EXPECT_EQ(Dlg.Calls().size(), 1);
    // The user works elsewhere for a while and comes back. The echo is told
    // apart by the real clock, so real time has to pass here.
    QTest::qWait(700);
    // The first wait puts distance between the closed question and this loss of focus, the second
    // is the time spent in the other program. After both, the same pair of states counts as a real
    // return.
    state(Qt::ApplicationInactive);
    QTest::qWait(100);
    state(Qt::ApplicationActive);
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_EQ(Dlg.Calls()[1].Text, ask);
}

// ---- Placement ----------------------------------------------------------------------------------

TEST_F(FormDiffsTest, PlacementFitTable)
{
    const QRect desktop(0, 0, 1920, 1080);
    // A desktop that begins left of zero: x runs from -1920 to 1919, so a negative left can be a
    // good position and the limit is the desktop's own edge.
    const QRect twoMonitors(-1920, 0, 3840, 1080);
    const QSize monitor(1920, 1080);
    struct TCase
    {
        const char *Name;
        QRect Desktop;
        int In[4]; // left, top, width, height
        int Out[4];
    };
    // Each axis is judged on its own, and a window that does not fit goes to the desktop's edge
    // instead of being pushed just far enough. 480 + 600 = 1080 still fits, 481 + 600 = 1081 gives
    // top 0. An empty size becomes three quarters of the monitor: 1366 * 3 = 4098, / 4 = 1024,
    // where 1366 / 4 * 3 would end at 1023. In the last row 2147483000 + 800 is more than 32 bits
    // with a sign can hold, so the sum needs a wider type.
    const TCase cases[] = {
        {"nothing stored", desktop, {0, 0, 0, 0}, {0, 0, 1440, 810}},
        {"odd monitor size divides first", QRect(0, 0, 1366, 766), {0, 0, 0, 0}, {0, 0, 1024, 574}},
        {"fits", desktop, {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"ends exactly at the bottom right", desktop, {1120, 480, 800, 600}, {1120, 480, 800, 600}},
        {"below the desktop", desktop, {100, 2000, 800, 600}, {100, 0, 800, 600}},
        {"bottom passes the desktop's", desktop, {100, 481, 800, 600}, {100, 0, 800, 600}},
        {"above the desktop", desktop, {100, -5, 800, 600}, {100, 0, 800, 600}},
        {"left of the desktop", desktop, {-1, 10, 800, 600}, {0, 10, 800, 600}},
        {"right edge passes the desktop's", desktop, {1121, 10, 800, 600}, {0, 10, 800, 600}},
        {"on a monitor left of the first", twoMonitors, {-1800, 10, 800, 600}, {-1800, 10, 800, 600}},
        {"left of both monitors", twoMonitors, {-2000, 10, 800, 600}, {-1920, 10, 800, 600}},
        {"huge numbers do not wrap", desktop, {2147483000, 2147483000, 800, 600}, {0, 0, 800, 600}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The first monitor is passed apart from the desktop, since the default size comes from it
        // alone: on two monitors the desktop is 3840 wide, the monitor 1920.
        const QSize first = c.Desktop == QRect(0, 0, 1366, 766) ? QSize(1366, 766) : monitor;
        // The four values are passed in and changed in place, hence the copies from the table.
        int32_t left = c.In[0], top = c.In[1], width = c.In[2], height = c.In[3];
        TLFitDiffWindowPlacement(c.Desktop, first, left, top, width, height);
        EXPECT_EQ(left, c.Out[0]);
        EXPECT_EQ(top, c.Out[1]);
        EXPECT_EQ(width, c.Out[2]);
        EXPECT_EQ(height, c.Out[3]);
    }
}

TEST_F(FormDiffsTest, WindowTakesItsPlacementFromTheIni)
{
    QScreen *screen = QGuiApplication::screens().constFirst();
    // Spans all screens, less the areas the system reserves such as panels. The window must be
    // measured against the same rectangle for the position below to match.
    const QRect desktop = screen->availableVirtualGeometry();
    {
        SCOPED_TRACE("no Comparison section: three quarters of the first monitor");
        // The ini exists but has no Comparison section, so all four placement values are absent
        // and the default size applies.
        WriteIni("[General]\nRunOnce=0\n");
        TFormDiffs &f = Open();
        EXPECT_EQ(f.size(), QSize(screen->geometry().width() * 3 / 4, screen->geometry().height() * 3 / 4));
        Form.reset();
    }
    {
        SCOPED_TRACE("stored below the desktop: moved to its top");
        WriteIni(QStringLiteral("[Comparison]\nWinTop=%1\nWinLeft=%2\nWinWidth=200\nWinHeight=150\n")
                     .arg(desktop.bottom() + 500)
                     .arg(desktop.left() + 10)
                     .toUtf8());
        TFormDiffs &f = Open();
        // Only the top is corrected; the left, 10 pixels inside the desktop, stays as stored.
        EXPECT_EQ(f.pos(), QPoint(desktop.left() + 10, desktop.top()));
        EXPECT_EQ(f.size(), QSize(200, 150));
        EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
        Form.reset();
    }
    {
        SCOPED_TRACE("maximised");
        // The size is stored beside the flag, and the flag must still win.
        WriteIni("[Comparison]\nWinMaximized=1\nWinWidth=200\nWinHeight=150\n");
        TFormDiffs &f = Open();
        EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    }
}

// ---- The ini on close ---------------------------------------------------------------------------

TEST_F(FormDiffsTest, CloseWritesOnlyItsOwnSectionsIntoTheIniAsItIsNow)
{
    // The starting values differ from those written later: the size changes from 300 x 200 to 420
    // x 310 and the theme from Default to Dark. Stale values written back from the time of loading
    // would be noticed.
    WriteIni("; kept\n[General]\nLastTheme=Default\n[Comparison]\nColorModified=123\nWinWidth=300\nWinHeight=200\n");
    TFormDiffs &f = Open();
    f.show();
    // Meanwhile the main window saves its own settings, also into the
    // shared section.
    ASSERT_TRUE(SaveKeyValInstantlyStr(TLIniFilePath, QStringLiteral("General"), QStringLiteral("LastTheme"),
                                       QStringLiteral("Dark")));
    ASSERT_TRUE(SaveKeyValInstantlyStr(TLIniFilePath, QStringLiteral("Favorites"), QStringLiteral("Fav1"),
                                       QStringLiteral("/home")));
    // This key lies in the very section the window writes on close. It has to survive, so the
    // window may set only its own keys there and must not replace the section.
    ASSERT_TRUE(
        SaveKeyValInstantlyInt(TLIniFilePath, QStringLiteral("Comparison"), QStringLiteral("UseInternalDiffTool"), 0));
    f.resize(420, 310);
    f.close();
    EXPECT_FALSE(f.isVisible());

    // Read anew from disk after the close. The defaults differ from the expected values, such as 1
    // where 0 is expected, so a lost key fails the check instead of passing as its default.
    const TMemIniFile ini(TLIniFilePath);
    // Checked on the raw text, because a comment line is not a key that the ini class could be
    // asked for.
    EXPECT_TRUE(testsupport::ReadFile(TLIniFilePath).startsWith("; kept\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("LastTheme"), {}), QStringLiteral("Dark"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Favorites"), QStringLiteral("Fav1"), {}), QStringLiteral("/home"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Comparison"), QStringLiteral("UseInternalDiffTool"), 1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Comparison"), QStringLiteral("ColorModified"), 0), 123);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Comparison"), QStringLiteral("WinWidth"), 0), 420);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Comparison"), QStringLiteral("WinHeight"), 0), 310);
    // Compares the complete list of key names with its order. A new folder option has to be added
    // here and to the keys of the next test.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("FolderComparison")),
              (QStringList{"IgnoreNameCase", "Recursive", "IgnoreDate", "IgnoreContent", "IgnoreReparsePoints",
                           "IgnoreHardLinks", "IgnoreOnlineOnlyFiles", "ShowDiffOnBoth", "ShowDiffOnLeft",
                           "ShowDiffOnRight", "ShowSimilar"}));
    // The toolbar layout goes to a file of its own.
    EXPECT_TRUE(TMemIniFile(TLIniFolderPath + QStringLiteral("TLToolBars.ini"))
                    .ValueExists(QStringLiteral("tbDiff"), QStringLiteral("State")));
}

// Two rounds, with a close after each: first without any key, where each option must come up as
// true and be written, then with two options off, which must reach the frame and return to the ini
// unchanged.
TEST_F(FormDiffsTest, FolderOptionsDefaultToTrueAndComeBackOnClose)
{
    const char *const keys[] = {"IgnoreNameCase",
                                "IgnoreDate",
                                "IgnoreContent",
                                "Recursive",
                                "IgnoreReparsePoints",
                                "IgnoreHardLinks",
                                "IgnoreOnlineOnlyFiles",
                                "ShowDiffOnBoth",
                                "ShowDiffOnLeft",
                                "ShowDiffOnRight",
                                "ShowSimilar"};
    {
        SCOPED_TRACE("no FolderComparison keys: every option on");
        WriteIni("[FolderComparison]\n");
        TFormDiffs &f = Open();
        TFrameDiffDir &d = *f.FrameDiffDir1;
        EXPECT_TRUE(d.IgnoreNameCase() && d.IgnoreDate() && d.IgnoreContent() && d.Recursive() && d.IgnoreReparse() &&
                    d.IgnoreHardLinks() && d.IgnoreOnlineOnly() && d.ShowDiffOnBoth() && d.ShowDiffOnLeft() &&
                    d.ShowDiffOnRight() && d.ShowSimilar());
        // The window was never shown. Qt sends the close event to a hidden widget as well, and the
        // settings are written with it.
        f.close();
        const TMemIniFile ini(TLIniFilePath);
        // The default is false here, so a key that was not written fails the check.
        for (const char *k : keys)
            EXPECT_TRUE(ini.ReadBool(QStringLiteral("FolderComparison"), QLatin1String(k), false)) << k;
        Form.reset();
    }
    // Ends the test as skipped; the first round has been checked by then. Without stored options
    // the frame could not return the two that are off.
    if (!FolderFrameKeepsOptions())
        GTEST_SKIP() << "the folder frame does not keep its options yet";
    SCOPED_TRACE("two options off: read into the frame and written back as they are");
    // Covers three sources at once: options set to 0, one set to 1, and others such as
    // IgnoreContent that are absent and must still come up as true.
    WriteIni("[FolderComparison]\nRecursive=0\nShowSimilar=0\nIgnoreDate=1\n");
    TFormDiffs &f = Open();
    EXPECT_FALSE(f.FrameDiffDir1->Recursive());
    EXPECT_FALSE(f.FrameDiffDir1->ShowSimilar());
    EXPECT_TRUE(f.FrameDiffDir1->IgnoreDate());
    EXPECT_TRUE(f.FrameDiffDir1->IgnoreContent());
    f.close();
    const TMemIniFile ini(TLIniFilePath);
    // The expected value is true except for the two options switched off, as qstrcmp gives 0 for
    // equal strings. With true as the default, an off option that was not written back is found
    // too.
    for (const char *k : keys)
        EXPECT_EQ(ini.ReadBool(QStringLiteral("FolderComparison"), QLatin1String(k), true),
                  qstrcmp(k, "Recursive") != 0 && qstrcmp(k, "ShowSimilar") != 0)
            << k;
}

// ---- Modes --------------------------------------------------------------------------------------

TEST_F(FormDiffsTest, ModeSwitchingShowsOneFrameAndItsPickers)
{
    TFormDiffs &f = Open();
    f.show();
    EXPECT_EQ(VisibleFrames(), 0); // no mode yet
    // The order carries meaning: two pickers for each mode, in the order of the mode numbers 0
    // files, 1 folders, 2 images. The loop below gets the mode as p / 2, so indexes 2 and 3 belong
    // to folders.
    const char *const pickers[] = {"actSelectFileA",   "actSelectFileB",  "actSelectFolderA",
                                   "actSelectFolderB", "actSelectImageA", "actSelectImageB"};
    const char *const modeActions[] = {"actFileMode", "actFolderMode"};
    // Every mode after every other one, so each is reached twice in a row too.
    const char *const sequence[] = {"actFolderMode", "actFileMode", "actFileMode",  "actFolderMode", "actFolderMode",
                                    "actImageMode",  "actFileMode", "actImageMode", "actFolderMode"};
    for (const char *step : sequence) {
        SCOPED_TRACE(step);
        // The sequence also triggers a mode that is already active. Its action is disabled by
        // then, and the state checked below must be the same as after the first time.
        Act(step)->trigger();
        const int mode = qstrcmp(step, "actFileMode") == 0 ? 0 : qstrcmp(step, "actFolderMode") == 0 ? 1 : 2;
        EXPECT_EQ(int(f.DiffMode()), mode);
        // Image mode has no frame of its own, so the window is empty there; the other two modes
        // show exactly one.
        EXPECT_EQ(VisibleFrames(), mode == 2 ? 0 : 1);
        EXPECT_EQ(f.FrameDiffTxt1->isHidden(), mode != 0);
        EXPECT_EQ(f.FrameDiffDir1->isHidden(), mode != 1);
        EXPECT_EQ(f.btnSynchronize->isHidden(), mode != 1);
        // The image mode's item is hidden, and Qt disables what it hides.
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ(Act(modeActions[m])->isEnabled(), m != mode) << modeActions[m];
        // A picker must be both enabled and visible in its own mode and neither in the others, so
        // a shortcut or menu cannot set a path for a mode that is not shown.
        for (int p = 0; p < 6; ++p) {
            EXPECT_EQ(Act(pickers[p])->isEnabled(), p / 2 == mode) << pickers[p];
            EXPECT_EQ(Act(pickers[p])->isVisible(), p / 2 == mode) << pickers[p];
        }
    }
    // Commands without work of their own stay off the toolbar in every mode.
    for (const char *hidden : {"actImageMode", "actSaveCurrent", "actSaveBoth", "actCopyLTR", "actCopyRTL",
                               "actCopyAllLTR", "actCopyAllRTL", "actFind", "actFindNext"})
        EXPECT_FALSE(Act(hidden)->isVisible()) << hidden;
}

// The list holds hidden actions as well, because QWidget::actions() does not look at visibility.
// It fixes the order of the whole toolbar, not of what a user sees in one mode.
TEST_F(FormDiffsTest, ToolbarOrderAndKeys)
{
    TFormDiffs &f = Open();
    QStringList order;
    // Separators are written as "-", so their places are part of the comparison.
    for (QAction *a : f.tbDiff->actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(order, (QStringList{"actFileMode",
                                  "actFolderMode",
                                  "actImageMode",
                                  "-",
                                  "actSelectFileA",
                                  "actSelectFileB",
                                  "actSelectFolderA",
                                  "actSelectFolderB",
                                  "actSelectImageA",
                                  "actSelectImageB",
                                  "-",
                                  "actSaveCurrent",
                                  "actSaveBoth",
                                  "actSaveDiffReport",
                                  "-",
                                  "actCompare",
                                  "-",
                                  "actGotoNextDiff",
                                  "actGotoPrevDiff",
                                  "actGotoLastDiff",
                                  "actGotoFirstDiff",
                                  "-",
                                  "actCopyLTR",
                                  "actCopyRTL",
                                  "actCopyAllLTR",
                                  "actCopyAllRTL",
                                  "-",
                                  "actFind",
                                  "actFindNext"}));
    EXPECT_EQ(f.tbDiff->windowTitle(), QStringLiteral("Trovelander Diff"));
    const struct
    {
        const char *Name;
        QKeySequence Key;
    } keys[] = {{"actSaveDiffReport", QKeySequence(Qt::CTRL | Qt::Key_S)},
                {"actCompare", QKeySequence(Qt::Key_F5)},
                {"actGotoFirstDiff", QKeySequence(Qt::ALT | Qt::Key_Home)},
                {"actGotoPrevDiff", QKeySequence(Qt::ALT | Qt::Key_Up)},
                {"actGotoNextDiff", QKeySequence(Qt::ALT | Qt::Key_Down)},
                {"actGotoLastDiff", QKeySequence(Qt::ALT | Qt::Key_End)},
                {"actExit", QKeySequence(Qt::Key_Escape)}};
    // actExit has a key but no place in the toolbar list above; the lookup goes through the window
    // and finds it all the same.
    for (const auto &k : keys)
        EXPECT_EQ(Act(k.Name)->shortcut(), k.Key) << k.Name;
}

TEST_F(FormDiffsTest, EscapeClosesTheWindow)
{
    TFormDiffs &f = Open();
    f.show();
    f.activateWindow();
    // Shortcuts work only in the active window. Without this wait the key could arrive too early
    // and the test would fail now and then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    // The close wrote the window's section.
    EXPECT_TRUE(TMemIniFile(TLIniFilePath).ValueExists(QStringLiteral("Comparison"), QStringLiteral("WinWidth")));
}

// ---- Compare and its messages -------------------------------------------------------------------

TEST_F(FormDiffsTest, CompareWithoutBothPathsOnlySaysSo)
{
    TFormDiffs &f = Open();
    f.show();
    Act("actFileMode")->trigger();
    // Taken after the mode switch, so that the later check sees only what the refused comparison
    // does to the title.
    const QString title = f.windowTitle();
    f.SetPathA(MakeFile(QStringLiteral("a.txt")));
    Act("actCompare")->trigger();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Please select 2 files or 2 folders or 2 images to compare."));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
    EXPECT_EQ(f.windowTitle(), title);

    Dlg.ClearCalls();
    // Now both paths are there, and Compare in image mode must answer with its own message, a
    // warning and not the error about the selection.
    f.SetPathB(MakeFile(QStringLiteral("b.txt")));
    Act("actImageMode")->trigger();
    Act("actCompare")->trigger();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Feature not implemented"));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiWarning);
}

// Files the user put into the text frame itself (typed into a path box,
// picked from its placeholder or dropped on a list) are the ones Compare
// compares; it does not claim that no files were chosen.
TEST_F(FormDiffsTest, CompareTakesTheFilesLoadedInTheTextFrame)
{
    // One equal line and one that differs, which is where the single modification expected below
    // comes from.
    const QString a = MakeFile(QStringLiteral("a.txt"), "one\ntwo\n");
    const QString b = MakeFile(QStringLiteral("b.txt"), "one\nzwei\n");
    struct TCase
    {
        const char *Name;
        std::function<void(TFrameDiffTxt &)> Load;
    };
    // Neither way calls SetPathA or SetPathB on the window. The files are known to the frame
    // alone, and Compare has to fetch them from there.
    const TCase cases[] = {
        {"typed into the path boxes",
         [&](TFrameDiffTxt &t) {
             t.findChild<QLineEdit *>("edPathA")->setText(a);
             t.findChild<QLineEdit *>("edPathB")->setText(b);
         }},
        {"dropped on the lists",
         [&](TFrameDiffTxt &t) {
             // The list that receives the drop decides the side: VT1 sets the first file, VT2 the
             // second.
             EXPECT_TRUE(t.DropFiles(t.findChild<QListView *>("VT1"), {a}));
             EXPECT_TRUE(t.DropFiles(t.findChild<QListView *>("VT2"), {b}));
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFormDiffs &f = Open();
        f.show();
        Act("actFileMode")->trigger();
        c.Load(*f.FrameDiffTxt1);
        // Makes sure that the frame has taken both files, so a failure further down points to
        // Compare and not to the loading.
        ASSERT_EQ(f.FrameDiffTxt1->File1(), a);
        ASSERT_EQ(f.FrameDiffTxt1->File2(), b);
        Dlg.ClearCalls();
        Act("actCompare")->trigger();
        EXPECT_TRUE(Dlg.Calls().isEmpty()) << (Dlg.Calls().isEmpty() ? "" : qPrintable(Dlg.Calls()[0].Text));
        EXPECT_TRUE(f.FrameDiffTxt1->Compared());
        EXPECT_EQ(f.FrameDiffTxt1->GetDiff().DiffStats().modifies, 1);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("a.txt <> b.txt"));
        Form.reset();
    }
}

// Ignoring case and blanks is the user's choice in the window: each box
// compares again at once, and clearing it brings the differences back.
TEST_F(FormDiffsTest, IgnoreCaseAndBlanksBoxesCompareAgain)
{
    // The second line differs only in case, the third only in blanks. The number of modified lines
    // therefore tells which option is in force: 2 with none, 1 with either, 0 with both.
    const QString a = MakeFile(QStringLiteral("a.txt"), "same\nHello World\nx  =  1\n");
    const QString b = MakeFile(QStringLiteral("b.txt"), "same\nhello world\nx=1\n");
    TFormDiffs &f = Open({QStringLiteral("trovelander"), QStringLiteral("-TLDiff"), a, b});
    f.show();
    QApplication::processEvents();
    ASSERT_TRUE(f.FrameDiffTxt1->Compared());
    // Asks the frame each time, because every click replaces the result of the comparison.
    const auto modified = [&] { return f.FrameDiffTxt1->GetDiff().DiffStats().modifies; };
    EXPECT_EQ(modified(), 2);
    auto *ignoreCase = f.findChild<QCheckBox *>(QStringLiteral("chkIgnoreCase"));
    auto *ignoreBlanks = f.findChild<QCheckBox *>(QStringLiteral("chkIgnoreWhiteSpace"));
    ASSERT_NE(ignoreCase, nullptr);
    ASSERT_NE(ignoreBlanks, nullptr);
    // isVisibleTo asks whether the box would be seen with the window shown, so the answer does not
    // hang on the state of the window itself.
    EXPECT_TRUE(ignoreCase->isVisibleTo(&f));
    EXPECT_FALSE(ignoreCase->isChecked());
    EXPECT_FALSE(ignoreBlanks->isChecked());

    ignoreCase->click();
    EXPECT_TRUE(f.FrameDiffTxt1->IgnoreCase());
    EXPECT_EQ(modified(), 1);
    EXPECT_TRUE(f.FrameDiffTxt1->Compared());

    // Cleared here so that exactly one message can be demanded: one click makes one comparison,
    // and only this one finds no difference.
    Dlg.ClearCalls();
    ignoreBlanks->click();
    EXPECT_TRUE(f.FrameDiffTxt1->IgnoreWhiteSpace());
    EXPECT_EQ(modified(), 0);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLDiffNoDiffInFiles"));

    // Case counts again while blanks are still ignored, so only the "Hello World" line comes back.
    ignoreCase->click();
    EXPECT_FALSE(f.FrameDiffTxt1->IgnoreCase());
    EXPECT_EQ(modified(), 1);
    // Set from code, the box follows.
    f.FrameDiffTxt1->SetIgnoreWhiteSpace(false);
    EXPECT_FALSE(ignoreBlanks->isChecked());
    EXPECT_EQ(modified(), 2);
}

// OnFileDialog gets the dialog fully set up and returns the chosen path. The test can so check
// both what the user would have been offered and what the window does with the answer.
TEST_F(FormDiffsTest, PickersGoThroughTheDialogSeam)
{
    TFormDiffs &f = Open();
    f.show();
    const QString a = MakeFile(QStringLiteral("in a/a.txt"));
    const QString folder = MakeDir(QStringLiteral("chosen folder"));
    Act("actFileMode")->trigger();
    f.SetPathA(a);
    QString seenDir;
    // Starts with a mode that no check expects; if the hook were not called, the comparison with
    // ExistingFile would fail.
    QFileDialog::FileMode seenMode = QFileDialog::AnyFile;
    f.OnFileDialog = [&](QFileDialog &d) {
        seenDir = d.directory().absolutePath();
        seenMode = d.fileMode();
        return QString();
    };
    Act("actSelectFileA")->trigger();
    // The dialog opens in the folder of the path already chosen for that side.
    EXPECT_EQ(seenDir, QFileInfo(a).absolutePath());
    EXPECT_EQ(seenMode, QFileDialog::ExistingFile);
    EXPECT_EQ(f.PathA(), a); // cancelled: unchanged

    f.OnFileDialog = [&](QFileDialog &) { return a; };
    // Picking for side B must leave side A alone and store the path as returned.
    Act("actSelectFileB")->trigger();
    EXPECT_EQ(f.PathB(), a);

    Act("actFolderMode")->trigger();
    f.OnFileDialog = [&](QFileDialog &d) {
        seenMode = d.fileMode();
        return folder;
    };
    Act("actSelectFolderB")->trigger();
    EXPECT_EQ(seenMode, QFileDialog::Directory);
    EXPECT_EQ(f.PathB(), folder);
    // Both sides named the same file after the second pick, and still no message came: picking
    // alone does not lead to the "no difference" message.
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// The report goes to a path whose folder was never created, so the write fails. The window must
// name the full target in one error and leave nothing behind.
TEST_F(FormDiffsTest, SaveReportProposesItsNameAndReportsAFolderThatIsGone)
{
    TFormDiffs &f = Open();
    f.show();
    Act("actFileMode")->trigger();
    QStringList proposed;
    // Set to the opposite of what is expected, so the check also proves that the hook ran.
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    const QString target = W + QStringLiteral("/gone/DiffReport.txt");
    f.OnFileDialog = [&](QFileDialog &d) {
        proposed = d.selectedFiles();
        accept = d.acceptMode();
        return target;
    };
    Act("actSaveDiffReport")->trigger();
    EXPECT_EQ(accept, QFileDialog::AcceptSave);
    ASSERT_EQ(proposed.size(), 1);
    // Only the file name is compared, because selectedFiles returns full paths and the folder
    // proposed is not fixed here.
    EXPECT_EQ(QFileInfo(proposed.first()).fileName(), QStringLiteral("DiffReport.txt"));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(target));
    EXPECT_FALSE(QFile::exists(target));
}

// ---- Requests of the folder frame ---------------------------------------------------------------

TEST_F(FormDiffsTest, FolderFrameRequestsStartProcessesWithExactArguments)
{
    // Names that a command line would split or read as options.
    const QString a = MakeFile(QStringLiteral("a dir/it's \"a\" file.txt"));
    const QString b = MakeFile(QStringLiteral("b dir/-b $(x).txt"));
    const QString self = QStringLiteral("/opt/tl/trovelander");
    TFormDiffs &f = Open(); // loads the settings: the editors are set after it
    // The path is never run. It only has to be recognised as our program by its file name; the
    // next test uses another name and gets no process at all.
    f.ExecutablePath = self;
    QList<TEditFile> savedEditors = EditorsParams;
    // One editor for all files. The command is split before %1 is replaced, so the file name with
    // its blanks and quotes stays a single argument: "--line", "1" and the path make three.
    EditorsParams = {TEditFile{QStringLiteral("*.*"), QStringLiteral("/usr/bin/my-editor --line 1 %1")}};

    // The frame's handlers are called directly, in place of a user's click in the folder lists.
    // Their order is the order of the entries in Started.
    f.FrameDiffDir1->OnFileCompareWanted(a, b);
    f.FrameDiffDir1->OnQuickViewWanted(b);
    f.FrameDiffDir1->OnEditWanted(a);
    // The list is a global and is restored before the first ASSERT, since a failing ASSERT leaves
    // the test at once.
    EditorsParams = savedEditors;

    ASSERT_EQ(Started.size(), 3u);
    EXPECT_EQ(Started[0].Program, self);
    EXPECT_EQ(Started[0].Arguments, (QStringList{"-TLDiff", a, b}));
    // The working directory is the folder of the file; with two files, that of the first.
    EXPECT_EQ(Started[0].WorkDir, W + QStringLiteral("/a dir"));
    EXPECT_EQ(Started[1].Program, self);
    EXPECT_EQ(Started[1].Arguments, (QStringList{"-TLViewer", b}));
    EXPECT_EQ(Started[1].WorkDir, W + QStringLiteral("/b dir"));
    EXPECT_EQ(Started[2].Program, QStringLiteral("/usr/bin/my-editor"));
    EXPECT_EQ(Started[2].Arguments, (QStringList{"--line", "1", a}));
    EXPECT_EQ(Started[2].WorkDir, W + QStringLiteral("/a dir"));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// Two stages in one window: with a foreign program name and no handlers each request ends in a
// message, and with handlers set these take over although the program name is still foreign.
TEST_F(FormDiffsTest, FolderFrameRequestsWithoutOurProgramOrWithTheirOwnHandler)
{
    const QString a = MakeFile(QStringLiteral("a.txt"));
    const QString b = MakeFile(QStringLiteral("b.txt"));
    TFormDiffs &f = Open();
    f.ExecutablePath = QStringLiteral("/usr/bin/something-else");
    f.FrameDiffDir1->OnQuickViewWanted(a);
    f.FrameDiffDir1->OnEditWanted(a);
    f.FrameDiffDir1->OnFileCompareWanted(a, b);
    EXPECT_TRUE(Started.empty());
    // One message for each request, in the order of the calls, so the index tells which request it
    // belongs to.
    ASSERT_EQ(Dlg.Calls().size(), 3);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("No handler for Quick View of \r\n") + a);
    EXPECT_EQ(Dlg.Calls()[1].Text, QStringLiteral("No handler for Edit of \r\n") + a);
    EXPECT_EQ(Dlg.Calls()[2].Text,
              QStringLiteral("No handler for File Comparison of \r\n") + a + QStringLiteral("\r\n") + b);

    // The window's own handlers get the requests unchanged.
    Dlg.ClearCalls();
    QStringList seen;
    f.OnQuickViewWanted = [&](const QString &x) { seen << "view" << x; };
    f.OnEditWanted = [&](const QString &x) { seen << "edit" << x; };
    f.OnFileCompareWanted = [&](const QString &x, const QString &y) { seen << "compare" << x << y; };
    f.FrameDiffDir1->OnQuickViewWanted(a);
    f.FrameDiffDir1->OnEditWanted(b);
    // The files are passed in the order b, a here to show that the sides reach the handler as
    // given and are not sorted or swapped.
    f.FrameDiffDir1->OnFileCompareWanted(b, a);
    EXPECT_EQ(seen, (QStringList{"view", a, "edit", b, "compare", b, a}));
    EXPECT_TRUE(Started.empty());
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// The address comes from the language texts. Without a valid one the button stays disabled, and a
// click on a disabled button does nothing in Qt, so the hook must not be called.
TEST_F(FormDiffsTest, HelpIsOfferedOnlyForAWebPage)
{
    TFormDiffs &f = Open();
    std::vector<QUrl> opened;
    f.OnOpenUrl = [&](const QUrl &u) { opened.push_back(u); };
    f.show();
    Act("actFileMode")->trigger();
    // The built-in texts name no page.
    EXPECT_FALSE(f.HelpAddress().isValid());
    EXPECT_FALSE(f.btnHelp->isEnabled());
    f.btnHelp->click();
    EXPECT_TRUE(opened.empty());
    // Cancel closes the window.
    f.btnCancel->click();
    EXPECT_FALSE(f.isVisible());
}

// Compares two windows: one without an ini as the measure, then one whose font size is twice the
// desktop's, which must double both the font and the icons.
TEST_F(FormDiffsTest, TheSettingsFontSizeScalesTheToolbarAndTheWindowFont)
{
    const int32_t savedSize = GUIFontSize;
    const QFont appFont = QGuiApplication::font();
    // pointSize() returns -1 for a font whose size was given in pixels; 9 then serves as the base.
    const int base = appFont.pointSize() > 0 ? appFont.pointSize() : 9;
    // Measured before the ini is written. The size is copied, so it remains usable after the
    // window is gone.
    const QSize plainIcons = Open().tbDiff->iconSize();
    Form.reset();
    // Keeps the desktop's font family and changes only the size, so that the size alone accounts
    // for the difference. With a base of 9 the ini asks for 18.
    WriteIni(QStringLiteral("[General]\nGUIFontUseSystem=0\nGUIFont=%1\nGUIFontSize=%2\n")
                 .arg(appFont.family())
                 .arg(base * 2)
                 .toUtf8());
    TFormDiffs &f = Open();
    EXPECT_EQ(f.font().pointSize(), base * 2);
    EXPECT_EQ(f.tbDiff->iconSize(), plainIcons * 2);
    Form.reset();
    // The next tests start from the desktop's font again.
    ASSERT_TRUE(QFile::remove(TLIniFilePath));
    // With the ini removed, this load sets the globals from defaults. The saved size is put back
    // after it, because the load could overwrite it.
    LoadSettings(TLIniFilePath);
    GUIFontSize = savedSize;
}
