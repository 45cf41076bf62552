// The main window built for real, offscreen, over real folders in a home of
// its own: start folders, saving, the settings transfer, the tray rules and a
// second start of the real program handing its arguments over.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "app/SplashForm.h"
#include "app/UMySingleInst.h"
#include "app/frmMain.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "panel/frmLVAltCoverFlow.h"
#include "panel/frmLVNavHosts.h"
#include "panel/frmLVSyncs.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <memory>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives a live window through start, commands, save and destruction, then compares three places
// that must agree: the panes, the global setting variables and the ini on disk. The fixture points
// the home and ini paths into a temporary folder before a window is built. A test fills the
// variables, usually stores them, calls Open, and destroys the window to run its exit save.
// Because the variables and paths are process-wide, each test sets what it depends on and TearDown
// puts the shared paths, splash and tray answer back. This struct reaches the window members that
// the tests cannot get at directly.
struct TfrmMainGuiTestAccess
{
    // Names the extra parts written by the latest SaveSettings call. The list starts afresh at
    // each call: after a save of TabFolder2, a save of the root paths leaves just "TLToolBars.ini"
    // in it.
    static QStringList SavedExtras(const TfrmMainGui &w) { return w.FSavedExtrasForTests; }
    // The override is a static member, so it can be set before a window exists and it outlasts the
    // window. An empty function removes it, which TearDown relies on to keep one test's tray
    // answer out of the next.
    static void SetTray(std::function<bool()> f) { TfrmMainGui::FTrayAvailableForTests = std::move(f); }
    // The dock sits in the splitter between the two sides. QSplitter::setSizes takes one number
    // per widget in order, so a test that sets the side widths needs this one's width as well.
    static QWidget *CentreDock(const TfrmMainGui &w) { return w.dckCentrCenter; }
};

namespace {

using namespace TrovelanderSetting;
using testsupport::TScopedEnv;
using testsupport::TScopedXdgHome;

class MainWindow : public ::testing::Test
{
protected:
    // The order matters: the environment is redirected first, then the globals are initialised,
    // then the ini paths are built from the redirected XDG_CONFIG_HOME. Built earlier, they would
    // point outside the temporary home.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FHome = std::make_unique<TScopedXdgHome>(Root);
        FRun = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(Root + QStringLiteral("/run")));
        QDir().mkpath(Root + QStringLiteral("/run"));
        // The XDG rules ask for a runtime folder that its owner alone can enter, so the group and
        // other permissions left by mkpath are taken away.
        QFile::setPermissions(Root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both initialisers are written with their scope because the using-directive above makes
        // the two names visible together, and a bare call would be ambiguous.
        TrovelanderSetting::InitGlobalVariables();
        ::InitGlobalVariables();
        // Taken after the initialisers have run and before the paths are replaced, so TearDown
        // gives back the values the initialisers left.
        FSavedFolder = TLIniFolderPath;
        FSavedFile = TLIniFilePath;
        // The folder the real program finds under this home, so a second start reads the same ini.
        TLIniFolderPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Trovelander/Ini/");
        TLIniFilePath = TLIniFolderPath + QStringLiteral("Trovelander.ini");
        RegisterMySingleInst();
        ASSERT_TRUE(QDir().mkpath(TLIniFolderPath));
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
    }
    // The window goes first because its destruction saves the settings, and that save must still
    // find the ini paths inside the temporary home. The splash is a global raw pointer, so it is
    // cleared after the delete to keep a later test from reading a dead object.
    void TearDown() override
    {
        Window.reset();
        delete Splash;
        Splash = nullptr;
        TfrmMainGuiTestAccess::SetTray({});
        TLIniFolderPath = FSavedFolder;
        TLIniFilePath = FSavedFile;
    }

    // Writes the current setting variables as the main ini, as a previous run would have.
    void StoreSettings()
    {
        QDir().mkpath(TLIniFolderPath);
        ASSERT_TRUE(TrovelanderSetting::SaveSettings(TLIniFilePath, IniSections({isAllSections})));
    }
    // Settings at their defaults, then changed by `change` and stored.
    template <class F> void StoreWith(F change)
    {
        // No file has this name, so the variables fall back to their defaults. Without this load
        // they would keep whatever an earlier test left, and `change` would build on that.
        LoadSettings(Root + QStringLiteral("/no-such.ini"));
        change();
        StoreSettings();
    }
    // make_unique finishes the new window before the assignment destroys the old one. A test that
    // opens twice therefore calls Window.reset() first, otherwise the old window's exit save would
    // come after the new window's start. The returned reference is valid until that reset.
    TfrmMainGui &Open(const QStringList &tokens = {QStringLiteral("trovelander")})
    {
        Window = std::make_unique<TfrmMainGui>(tokens);
        Window->resize(1000, 600);
        return *Window;
    }
    template <class Pred> bool WaitFor(Pred pred, int ms = 5000) { return testsupport::WaitFor(pred, ms); }
    // Gives the pane's item list for comparison, or null without a pane or controller. The tests
    // do not free it. Places such as Desktop and Computer are compared this way instead of by
    // path.
    static PCItemIDList PaneList(TFrame2 *f) { return f && f->Controler() ? f->Controler()->FullPIDL() : nullptr; }
    static QString PanePath(TFrame2 *f) { return f && f->Controler() ? f->Controler()->Path() : QString(); }
    // Encodes a folder the way the settings hold it, by turning the path into an item list and
    // that into text. The text is copied out before the list is freed.
    static QString StoredText(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        const QString text = QString::fromLatin1(PIDLToString(p));
        PIDLFreeAndNil(p);
        return text;
    }
    // Which tab sections the main ini holds; DropTabSections removes them.
    static QStringList TabSections()
    {
        QStringList out;
        for (const QString &s : TMemIniFile(TLIniFilePath).ReadSections())
            if (s.startsWith(QStringLiteral("TabFolder")))
                out << s;
        return out;
    }
    // Removes both panes' tab sections from the ini, so that any found afterwards must come from
    // the save under test.
    static void DropTabSections()
    {
        TMemIniFile ini(TLIniFilePath);
        ini.EraseSection(QStringLiteral("TabFolder1"));
        ini.EraseSection(QStringLiteral("TabFolder2"));
        ini.UpdateFile();
    }

    // Members are destroyed in reverse order of declaration. The temporary folder stands first so
    // that it outlives the environment overrides, the dialog double and the window that use it.
    QTemporaryDir FTmp;
    QString Root;
    QString W;
    std::unique_ptr<TScopedXdgHome> FHome;
    std::unique_ptr<TScopedEnv> FRun;
    QString FSavedFolder;
    QString FSavedFile;
    testsupport::TMessageApiDouble Dlg;
    // Declared last, so even without TearDown's reset the window would be destroyed before the
    // dialog double and the home it works with.
    std::unique_ptr<TfrmMainGui> Window;
};

TEST_F(MainWindow, FirstStartShowsDesktopLeftAndComputerRight)
{
    TfrmMainGui &w = Open();
    ASSERT_TRUE(w.Frame21 && w.Frame22);
    EXPECT_EQ(w.Frame21->objectName(), QStringLiteral("Frame21"));
    EXPECT_EQ(w.Frame22->objectName(), QStringLiteral("Frame22"));
    EXPECT_TRUE(ILIsEqual(PaneList(w.Frame21), TLDesktopVirtPIDL));
    EXPECT_TRUE(ILIsEqual(PaneList(w.Frame22), TLMyComputerPIDL));
    EXPECT_TRUE(Dlg.Calls().isEmpty()) << "both panes started";
    // The structure the other parts of the window find by name.
    for (const char *name :
         {"tbMainMenu", "tbMainToolbar", "tbAppBar", "tbFavTabs",       "tcRibbon", "SpTBXMainPanel", "SpTBXSplitter1",
          "PCLeft",     "LExpl",         "LVisual",  "tbLeft",          "PcRight",  "RExpl",          "RVisual",
          "ErrorLog",   "Memo1",         "tbRight",  "tbCenterActions", "stbHint",  "TLLanguages"})
        EXPECT_TRUE(w.findChild<QObject *>(QLatin1String(name))) << name;
    EXPECT_TRUE(w.Memo1->isReadOnly());
    EXPECT_EQ(w.Frame21->parentWidget(), w.LExpl);
    EXPECT_EQ(w.Frame22->parentWidget(), w.RExpl);
    EXPECT_EQ(w.PcRight->count(), 3);
    // The splash went through the steps up to the last one.
    ASSERT_TRUE(Splash);
    // The splash object stays after construction and keeps the text of its last step, which is why
    // the label can still be read here.
    EXPECT_EQ(Splash->Label2->text(), QStringLiteral("Applying settings..."));
    EXPECT_EQ(w.FrmLVFocused, nullptr) << "no pane starts as the active one";
    // Hints come after 200 ms and stay 3 s.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 3000);
}

TEST_F(MainWindow, StartFolderBySelector)
{
    const QString kept = W + QStringLiteral("/kept");
    // Two levels are made and the upper one is removed after the encoding, so the stored text
    // names a folder whose parent is missing too. The search has to climb from "deeper" past
    // "gone" to "kept".
    ASSERT_TRUE(QDir().mkpath(kept + QStringLiteral("/gone/deeper")));
    const QString removed = StoredText(kept + QStringLiteral("/gone/deeper"));
    ASSERT_FALSE(removed.isEmpty());
    ASSERT_TRUE(QDir(kept + QStringLiteral("/gone")).removeRecursively());
    const QString other = W + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));

    TfrmMainGui &w = Open();
    struct
    {
        const char *Case;
        bool Left;
        // Chooses the source of the folder: -1 takes the stored text, 0 and 5 take the fixed path,
        // and 2 goes to Computer. With -1, empty or undecodable text falls back to Desktop on the
        // left and Computer on the right.
        int32_t Selector;
        QString Stored;
        QString Fixed;
        QString ExpectPath; // empty: compare with the special list
        // Points to a shared global list that the table does not own. Null means that ExpectPath
        // is compared instead.
        PCItemIDList ExpectList;
    } cases[] = {
        {"last folder", true, -1, StoredText(other), {}, other, nullptr},
        {"last folder removed: nearest existing parent", true, -1, removed, {}, kept, nullptr},
        {"empty last folder, left", true, -1, {}, {}, {}, TLDesktopVirtPIDL},
        {"empty last folder, right", false, -1, {}, {}, {}, TLMyComputerPIDL},
        {"undecodable last folder counts as empty",
         true,
         -1,
         QStringLiteral("%%not a list%%"),
         {},
         {},
         TLDesktopVirtPIDL},
        {"undecodable last folder, right", false, -1, QStringLiteral("zz"), {}, {}, TLMyComputerPIDL},
        {"selector 0: fixed path", true, 0, {}, other, other, nullptr},
        {"selector 5: fixed path", false, 5, {}, kept, kept, nullptr},
        {"selector 2: Computer", true, 2, {}, other, {}, TLMyComputerPIDL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TFrame2 *f = c.Left ? w.Frame21 : w.Frame22;
        // Start elsewhere so that every case must move the pane.
        f->ChangePath(W);
        ASSERT_EQ(PanePath(f), W);
        w.OpenStartFolder(f, c.Left, c.Selector, c.Stored, c.Fixed);
        if (c.ExpectList)
            EXPECT_TRUE(ILIsEqual(PaneList(f), c.ExpectList)) << PanePath(f).toStdString();
        else
            EXPECT_EQ(PanePath(f), c.ExpectPath);
    }
    // Selector 4 names no special folder: the pane is left where it is.
    w.Frame21->ChangePath(W);
    // Both the stored and the fixed folder exist and differ from W, so a pane still on W shows
    // that neither was used.
    w.OpenStartFolder(w.Frame21, true, 4, StoredText(other), other);
    EXPECT_EQ(PanePath(w.Frame21), W);
}

TEST_F(MainWindow, LastFoldersWrittenAtExitAreOpenedAtTheNextStart)
{
    const QString left = W + QStringLiteral("/left");
    const QString right = W + QStringLiteral("/right folder");
    ASSERT_TRUE(QDir().mkpath(left) && QDir().mkpath(right));
    {
        TfrmMainGui &w = Open();
        w.Frame21->ChangePath(left);
        w.Frame22->ChangePath(right);
        Window.reset(); // destruction saves everything
    }
    EXPECT_TRUE(QFile::exists(TLIniFolderPath + QStringLiteral("TLToolBars.ini")));
    TfrmMainGui &w = Open();
    EXPECT_EQ(PanePath(w.Frame21), left);
    EXPECT_EQ(PanePath(w.Frame22), right);

    // The left folder went away in between (a removed mount): its parent opens.
    Window.reset();
    // The folder is removed after the second window has saved, so the ini still names it. The next
    // start has to find out by itself that it is gone and go up to W.
    ASSERT_TRUE(QDir(left).removeRecursively());
    TfrmMainGui &again = Open();
    EXPECT_EQ(PanePath(again.Frame21), W);
    EXPECT_EQ(PanePath(again.Frame22), right);
}

TEST_F(MainWindow, PaneSwitchesOverrideTheStartFolders)
{
    const QString a = W + QStringLiteral("/a b");
    ASSERT_TRUE(QDir().mkpath(a));
    // The switch and its folder are two separate tokens. The space in the folder name shows that a
    // token is not split again.
    TfrmMainGui &w = Open({QStringLiteral("trovelander"), QStringLiteral("-TLLeft"), a});
    EXPECT_EQ(PanePath(w.Frame21), a);
    EXPECT_TRUE(ILIsEqual(PaneList(w.Frame22), TLMyComputerPIDL)) << "the right pane keeps its start folder";
}

TEST_F(MainWindow, SaveSettingsWritesTheSectionsAsked)
{
    TfrmMainGui &w = Open();
    w.Frame21->ChangePath(W);
    // Start and folder change may already have written tab sections. They are dropped so that the
    // save of one section can be seen to write that one and leave the other out.
    DropTabSections();
    ASSERT_TRUE(TabSections().isEmpty());

    w.SaveSettings(IniSections({isTabFolder2}));
    EXPECT_EQ(TabSections(), QStringList{QStringLiteral("TabFolder2")});
    EXPECT_EQ(TfrmMainGuiTestAccess::SavedExtras(w), (QStringList{"TLToolBars.ini", "TabFolder2"}));

    w.SaveSettings(IniSections({isRootPaths}));
    EXPECT_EQ(TfrmMainGuiTestAccess::SavedExtras(w), (QStringList{"TLToolBars.ini"}));
    EXPECT_EQ(CheminLV1, StoredText(W));
    // Emptied before the reload, because the variable already holds the expected text from the
    // save and would hide a value missing from the ini.
    CheminLV1.clear();
    LoadSettings(TLIniFilePath);
    EXPECT_EQ(CheminLV1, StoredText(W)) << "the left folder reached the main ini";

    DropTabSections();
    w.SaveSettings(IniSections({isAllSections}));
    EXPECT_EQ(TabSections(), (QStringList{QStringLiteral("TabFolder1"), QStringLiteral("TabFolder2")}));
    EXPECT_EQ(TfrmMainGuiTestAccess::SavedExtras(w),
              (QStringList{"TLToolBars.ini", "Favorites", "AppBar", "TabFolder1", "TabFolder2"}));
    // The left pane's tab holds the folder it shows.
    EXPECT_EQ(TMemIniFile(TLIniFilePath).ReadLongString(QStringLiteral("TabFolder1"), QStringLiteral("FullPIDL0")),
              StoredText(W));
}

TEST_F(MainWindow, ToolbarLayoutComesBack)
{
    {
        TfrmMainGui &w = Open();
        w.tbLeft->setVisible(false);
        w.tbCenterActions->setVisible(false);
        // The bar already belongs to the window, so adding it to another area moves it there and
        // gives the layout file a position to restore.
        w.addToolBar(Qt::LeftToolBarArea, w.tbAppBar);
        Window.reset();
    }
    TfrmMainGui &w = Open();
    // isHidden reads the widget's own flag. The window is not shown in this test, so isVisible
    // would be false for every bar and prove nothing.
    EXPECT_TRUE(w.tbLeft->isHidden());
    EXPECT_FALSE(w.tbRight->isHidden());
    EXPECT_EQ(w.toolBarArea(w.tbAppBar), Qt::LeftToolBarArea);
}

TEST_F(MainWindow, ColumnOrderWidthsAndStyleComeFromTheSettings)
{
    StoreWith([] {
        // Each character gives the column for its position. "2x03" reads as 2, then x keeps index
        // 1, then 0 and 3, and the missing positions 4 to 7 keep their own index: 2,1,0,3,4,5,6,7.
        // The ten characters for the other pane are cut after the eighth.
        ColOrderLV1 = QStringLiteral("2x03");
        ColOrderLV2 = QStringLiteral("7654321076");
        ColumnsWidthLV1 = {111, 22};
        StyleLV1Thumb = 9;
        StyleLV2Thumb = 3;
    });
    TfrmMainGui &w = Open();
    TTLColumnHeader *l = w.Frame21->ListLayer()->TLColumnHeaders();
    TTLColumnHeader *r = w.Frame22->ListLayer()->TLColumnHeaders();
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->ColOrdering, (std::array<int32_t, 8>{2, 1, 0, 3, 4, 5, 6, 7})) << "a non-digit keeps its own index";
    EXPECT_EQ(r->ColOrdering, (std::array<int32_t, 8>{7, 6, 5, 4, 3, 2, 1, 0})) << "each pane reads its own text";
    EXPECT_EQ(l->ColDefaultTitleSizes[0], 111);
    EXPECT_EQ(l->ColDefaultTitleSizes[1], 22);
    EXPECT_EQ(StyleLV1Thumb, 0) << "a style outside 0..4 is written back as report";
    EXPECT_EQ(w.Frame21->ViewMode(), vmReport);
    EXPECT_EQ(w.Frame22->ViewMode(), vmList);

    // Saving gives exactly 8 widths, the order as text and the styles shown.
    w.SetUserSettings();
    // Two widths were stored, yet the save writes one for each of the eight columns, with the
    // stored 111 still in first place.
    EXPECT_EQ(ColumnsWidthLV1.size(), 8);
    EXPECT_EQ(ColumnsWidthLV1.value(0), 111);
    EXPECT_EQ(ColOrderLV2, r->GetColumnsArrayAsString());
    EXPECT_EQ(StyleLV2Thumb, 3);
}

TEST_F(MainWindow, OptionsDialogUpdateRunsTheStyleCommandOrTheCoverFlow)
{
    TfrmMainGui &w = Open();
    // Gives the window's action of that name or makes a plain one when there is none, so the spies
    // have an object to listen to.
    auto act = [&](const char *name) {
        QAction *a = w.Act(QLatin1String(name));
        return a ? a : w.NewAction(QLatin1String(name), QLatin1String(name), {});
    };
    // A spy counts from its construction, so whatever Open triggered is left out. The style
    // numbers set below choose the command: 4 runs the left thumbnails and 3 the right list.
    QSignalSpy thumbs(act("ActThumbsL"), &QAction::triggered);
    QSignalSpy flow(act("ActFlowL"), &QAction::triggered);
    QSignalSpy listR(act("ActListR"), &QAction::triggered);
    StyleLV1Thumb = 4;
    StyleLV2Thumb = 3;
    ThumbFlowLV1Visible = false;
    ThumbFlowLV2Visible = false;
    w.GetUserSettings(true);
    EXPECT_EQ(thumbs.count(), 1);
    EXPECT_EQ(flow.count(), 0);
    EXPECT_EQ(listR.count(), 1);

    // Whether the cover flow can be shown is not asked here: the command is.
    act("ActFlowL")->setEnabled(true);
    // The left style is still 4, so the thumbnails would run a second time if the style were
    // looked at first. Their count stays at 1 while the flow's goes from 0 to 1.
    ThumbFlowLV1Visible = true;
    w.GetUserSettings(true);
    EXPECT_EQ(thumbs.count(), 1) << "the cover flow wins";
    EXPECT_EQ(flow.count(), 1);

    // "Minimize to tray" ends checked as stored, its handler having run once.
    QAction *send = act("ActSendToTray");
    send->setCheckable(true);
    QSignalSpy sendRuns(send, &QAction::triggered);
    for (bool stored : {true, false}) {
        PutInSysTray = stored;
        w.GetUserSettings(true);
        EXPECT_EQ(send->isChecked(), stored);
    }
    // Two stored values, one run each. In Qt trigger() flips a checkable action before it emits
    // triggered, while setChecked emits no triggered at all. The count and the final check state
    // therefore have to be right together.
    EXPECT_EQ(sendRuns.count(), 2);
}

TEST_F(MainWindow, StoredCoverFlowsComeBackAtStartAndTheSaveWritesWhatIsShown)
{
    // Looks for the flow among the pane's children. A flow that was taken down can remain a child
    // until its deferred deletion runs, so after ActReportL the test reads the saved settings
    // instead of calling this.
    auto flowOf = [](TFrame2 *f) { return f->findChild<TfrmLVAlterCoverFlow *>() != nullptr; };
    auto checked = [](TfrmMainGui &w, const char *name) {
        QAction *a = w.Act(QLatin1String(name));
        return a && a->isChecked();
    };
    // No ini: the left flow is on, the right one off.
    LoadSettings(Root + QStringLiteral("/no-such.ini"));
    {
        TfrmMainGui &w = Open();
        EXPECT_TRUE(flowOf(w.Frame21));
        EXPECT_FALSE(flowOf(w.Frame22));
        EXPECT_TRUE(checked(w, "ActFlowL"));
        EXPECT_FALSE(checked(w, "ActFlowR"));
        // SetUserSettings copies what the panes show into the global variables, so the flags read
        // next describe the window and not what was loaded.
        w.SetUserSettings();
        EXPECT_TRUE(ThumbFlowLV1Visible);
        EXPECT_FALSE(ThumbFlowLV2Visible);
        // The user takes the left flow down and opens the right one.
        w.Act(QStringLiteral("ActReportL"))->trigger();
        w.Act(QStringLiteral("ActFlowR"))->trigger();
        w.SetUserSettings();
        EXPECT_FALSE(ThumbFlowLV1Visible);
        EXPECT_TRUE(ThumbFlowLV2Visible);
        StoreSettings();
        Window.reset();
    }
    // The next start shows what was stored, the panes' first saves
    // notwithstanding.
    LoadSettings(TLIniFilePath);
    {
        TfrmMainGui &w = Open();
        EXPECT_FALSE(flowOf(w.Frame21)) << "a flow stored off stays off";
        EXPECT_TRUE(flowOf(w.Frame22));
        EXPECT_FALSE(checked(w, "ActFlowL"));
        EXPECT_TRUE(checked(w, "ActFlowR"));
        w.SetUserSettings();
        EXPECT_FALSE(ThumbFlowLV1Visible);
        EXPECT_TRUE(ThumbFlowLV2Visible);
        Window.reset();
    }
    // Both off differs from the defaults, where the left flow is on. A start that fell back to the
    // defaults would bring the left flow back and fail here.
    StoreWith([] {
        ThumbFlowLV1Visible = false;
        ThumbFlowLV2Visible = false;
    });
    TfrmMainGui &w = Open();
    EXPECT_FALSE(flowOf(w.Frame21));
    EXPECT_FALSE(flowOf(w.Frame22));
    w.SetUserSettings();
    EXPECT_FALSE(ThumbFlowLV1Visible);
    EXPECT_FALSE(ThumbFlowLV2Visible);
}

TEST_F(MainWindow, StoredSortColumnOutsideTheHeaderBecomesZero)
{
    // Column 99 lies outside the header, so both the pane and the setting variable itself must end
    // at 0. Column 2 is valid and must keep its descending order.
    StoreWith([] {
        SortOnLV1 = 99;
        SortOrderAscLV1 = false;
        SortOnLV2 = 2;
        SortOrderAscLV2 = false;
    });
    TfrmMainGui &w = Open();
    EXPECT_EQ(SortOnLV1, 0);
    EXPECT_EQ(w.Frame21->columntosort, 0);
    EXPECT_EQ(w.Frame22->columntosort, 2);
    EXPECT_FALSE(w.Frame22->SortOrderAsc);
}

TEST_F(MainWindow, PlacementAndSplitterShareGoBack)
{
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    w.setGeometry(30, 20, 700, 520);
    QCoreApplication::processEvents();
    const QRect normal = w.geometry();
    // QSplitter fits the requested sizes to the room it has, so 300 and 700 are merely a
    // proportion. The widths really given are read back below and used for the expected share.
    w.SpTBXSplitter1->setSizes({300, TfrmMainGuiTestAccess::CentreDock(w)->width(), 700});
    QCoreApplication::processEvents();
    const int L = w.PCLeft->width(), R = w.PcRight->width();
    w.SetUserSettings();
    // Whole-number division drops the fraction: sides of 333 and 667 would give 33300 / 1000 = 33.
    EXPECT_EQ(SplitterPercent, L * 100 / (L + R));
    EXPECT_EQ(QRect(WinLeft, WinTop, WinWidth, WinHeight), normal);
    EXPECT_FALSE(WinMaximized);

    // Maximised: the normal placement is what is stored.
    w.showMaximized();
    QCoreApplication::processEvents();
    w.SetUserSettings();
    EXPECT_TRUE(WinMaximized);
    EXPECT_EQ(QRect(WinLeft, WinTop, WinWidth, WinHeight), normal);

    // Both sides without width: the share stays as it was.
    w.hide();
    w.showNormal();
    w.hide();
    SplitterPercent = 37;
    // The minimum width is lifted first because resize would otherwise stop at it. With L + R = 0
    // there is nothing to divide by, and the 37 set above must survive the save.
    for (QWidget *side : {static_cast<QWidget *>(w.PCLeft), static_cast<QWidget *>(w.PcRight)}) {
        side->setMinimumWidth(0);
        side->resize(0, 10);
    }
    ASSERT_EQ(w.PCLeft->width() + w.PcRight->width(), 0);
    w.SetUserSettings();
    EXPECT_EQ(SplitterPercent, 37);
}

// A share read and written back unchanged stays the same: the sides the
// stored share lays out give that share back, at any total width (50 % of
// an odd total is truncated, and the truncated width alone reads as 49 %),
// through the options' Apply and the save at close alike.
TEST_F(MainWindow, AStoredShareComesBackUnchangedAtAnyWidth)
{
    StoreWith([] { SplitterPercent = 50; });
    LoadSettings(TLIniFilePath);
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    bool oddTotal = false;
    // Eight widths in a row change the total pixel by pixel, so even and odd totals should both
    // turn up. With 641 pixels the left side gets 641 * 50 / 100 = 320, and 320 * 100 / 641 reads
    // back as 49, the drift this test guards against.
    for (int width = 700; width < 708; ++width) {
        SCOPED_TRACE(width);
        w.setGeometry(30, 20, width, 520);
        QCoreApplication::processEvents();
        const int L = w.PCLeft->width(), R = w.PcRight->width();
        ASSERT_GT(L + R, 0);
        // Remembers whether an odd total occurred. On even totals 50 % comes back exactly, so
        // without the final check the test could pass without meeting the difficult case.
        oddTotal = oddTotal || (L + R) % 2 == 1;
        w.GetUserSettingsCB(); // the options' Apply
        w.SaveSettings(IniSections({isAllSections}));
        EXPECT_EQ(SplitterPercent, 50) << L << "+" << R;
        // Reads the ini from disk with 0 as the default, so a missing key fails as clearly as a
        // wrong share.
        EXPECT_EQ(
            TMemIniFile(TLIniFilePath).ReadInteger(QStringLiteral("General"), QStringLiteral("SplitterPercent"), 0),
            50);
    }
    EXPECT_TRUE(oddTotal);
}

TEST_F(MainWindow, TrayOnlyWhenThereIsOne)
{
    StoreWith([] {
        PutInSysTray = true;
        PutInSysTrayOnClose = true;
    });
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));

    // No tray: minimising and closing never leave a window nobody can reach.
    TfrmMainGuiTestAccess::SetTray([] { return false; });
    // PutInSysTray is on, but the tray lookup answers no. The minimise command must therefore
    // leave the window unhidden and the tray icon off.
    w.WMSYSCOMMAND(0xF020);
    EXPECT_FALSE(w.isHidden());
    EXPECT_FALSE(w.TrayIcon1->isVisible());
    w.WMSYSCOMMAND(0xF120);
    EXPECT_FALSE(w.SpTBXMainPanel->isHidden()) << "restoring lays the panes out again";

    // With a tray: minimise hides into it, "Open Trovelander" brings it back.
    // The icon is looked up when the tray first shows it.
    EXPECT_TRUE(w.TrayIcon1->icon().isNull());
    TfrmMainGuiTestAccess::SetTray([] { return true; });
    w.WMSYSCOMMAND(0xF020);
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(w.TrayIcon1->isVisible());
    EXPECT_FALSE(w.TrayIcon1->icon().isNull());
    w.OuvrirTrovelander2Click();
    EXPECT_FALSE(w.isHidden());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.TrayIcon1->isVisible());

    // Close to tray: closing hides; the session's end closes for real.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(w.TrayIcon1->isVisible());
    w.OuvrirTrovelander2Click();
    w.WMQueryEndSession();
    EXPECT_TRUE(w.close());
}

TEST_F(MainWindow, TrayChoicesAreOfferedOnlyWithATray)
{
    StoreWith([] {
        PutInSysTray = true;
        PutInSysTrayOnClose = true;
    });
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        // The answer is set before Open, so the window already has it while it builds its actions.
        // Each pass destroys its window at the end, so both answers meet a fresh one.
        TfrmMainGuiTestAccess::SetTray([tray] { return tray; });
        TfrmMainGui &w = Open();
        for (const char *name : {"ActSendToTray", "ActCloseToTray"}) {
            QAction *a = w.AMGeneralActions->findChild<QAction *>(QLatin1String(name));
            ASSERT_NE(a, nullptr) << name;
            // For a QAction this is its own flag and not whether it is on screen, so the window
            // need not be shown.
            EXPECT_EQ(a->isVisible(), tray) << name;
            EXPECT_TRUE(a->isChecked()) << name << ": the stored choice is kept";
        }
        Window.reset();
    }
}

TEST_F(MainWindow, TheEventsTabShowsOnceTheLogHasAnEntry)
{
    TfrmMainGui &w = Open();
    w.show();
    const int page = w.PcRight->indexOf(w.ErrorLog);
    ASSERT_GE(page, 0);
    EXPECT_FALSE(w.PcRight->isTabVisible(page)) << "an empty log is no page to look at";
    EXPECT_TRUE(w.PcRight->isTabVisible(w.PcRight->indexOf(w.RExpl)));
    w.AppEventsException(nullptr, QStringLiteral("TListWorker"), QStringLiteral("disk on fire"));
    EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("disk on fire")));
    EXPECT_TRUE(w.PcRight->isTabVisible(page));
}

TEST_F(MainWindow, ExitFromTheTrayCloses)
{
    StoreWith([] { PutInSysTrayOnClose = true; });
    TfrmMainGuiTestAccess::SetTray([] { return true; });
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isHidden());
    w.ExitApplicationClick();
    // The fixture still owns the window object after it has closed, which is why its state can be
    // read here.
    EXPECT_TRUE(w.isHidden());
    EXPECT_FALSE(w.TrayIcon1->isVisible());
    EXPECT_TRUE(PutInSysTrayOnClose) << "leaving through the tray does not change the setting";
}

TEST_F(MainWindow, TheProcessEndsWithItsWindowNotWithTheLastOneClosed)
{
    StoreWith([] { PutInSysTrayOnClose = true; });
    TfrmMainGuiTestAccess::SetTray([] { return true; });
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    // Application-wide in Qt, and on by default. With the main window hidden in the tray, closing
    // the other window could then end the event loop. The earlier value is put back at the end for
    // the tests that follow.
    QApplication::setQuitOnLastWindowClosed(false);
    TfrmMainGui &w = Open();
    frmMainGui = &w;
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    QWidget other;
    other.show();
    bool safetyFired = false;
    // A way out after ten seconds, so that a loop nobody ends fails the test instead of hanging
    // the run. The flag tells this exit from the regular one.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        safetyFired = true;
        QCoreApplication::quit();
    });
    // Into the tray, then another window closes: the loop goes on; "Exit
    // Trovelander" ends it.
    QTimer::singleShot(0, [&] {
        // Runs from a zero timer, so the event loop is already turning. A quit requested before
        // exec() would have no effect. The captured locals stay alive because exec() blocks until
        // the loop ends.
        w.close();
        other.close();
        QTimer::singleShot(200, [&] {
            EXPECT_TRUE(w.isHidden());
            EXPECT_FALSE(safetyFired);
            w.ExitApplicationClick();
        });
    });
    safety.start(10000);
    QApplication::exec();
    EXPECT_FALSE(safetyFired) << "the event loop did not end with the window";
    frmMainGui = nullptr;
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
}

TEST_F(MainWindow, EndOfAnElevatedOperationReReadsOnlyChangedPanes)
{
    const QString a = W + QStringLiteral("/a");
    const QString b = W + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    TfrmMainGui &w = Open();
    w.Frame21->ChangePath(a);
    w.Frame22->ChangePath(b);
    // Searches the list the pane has read, not the folder on disk. That lets the test tell a pane
    // that was read again from one that still shows its old content.
    auto listed = [](TFrame2 *f, const QString &name) {
        TFrmLVControler *ctl = f->Controler();
        for (int i = 0; i < ctl->Count(); ++i)
            if (ctl->ItemFileName(i, false) == name)
                return true;
        return false;
    };
    // Written after both panes have listed their folders, so a name can appear in a pane only
    // through a new reading.
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/made-left.txt"), "x"));
    ASSERT_TRUE(testsupport::WriteFile(b + QStringLiteral("/made-right.txt"), "x"));
    w.Frame21->ChangeInFolder = true; // as the folder watch reports it
    w.Frame22->ChangeInFolder = false;
    w.WMREFRESHLISTS();
    EXPECT_TRUE(listed(w.Frame21, QStringLiteral("made-left.txt")));
    EXPECT_FALSE(listed(w.Frame22, QStringLiteral("made-right.txt"))) << "an unchanged pane is not read again";
}

TEST_F(MainWindow, RefocusTimerReturnsTheFocus)
{
    TfrmMainGui &w = Open();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    w.StartRefocusTimer(w.Memo1);
    w.PcRight->setCurrentWidget(w.ErrorLog);
    // The timer messages are delivered by hand with their number. Number 2 must be ignored, and
    // number 1 gives the focus to the widget handed to StartRefocusTimer.
    w.WMTimer(2);
    EXPECT_NE(w.focusWidget(), w.Memo1) << "only timer 1 is ours";
    w.WMTimer(1);
    // focusWidget() of a window names the child that holds or last asked for the focus in it, so
    // the check does not depend on the window being the active one.
    EXPECT_EQ(w.focusWidget(), w.Memo1);
}

// The real program as a second start while this window runs with "RunOnce".
TEST_F(MainWindow, AStartOnlyReadsAHandEditedIni)
{
    // A start of the real window only reads the main ini: a file edited by
    // hand (lines it cannot read, bytes that are no UTF-8, a link to the
    // user's own copy) keeps its bytes, its inode and its time.
    const QString left = W + QStringLiteral("/left");
    const QString right = W + QStringLiteral("/right");
    ASSERT_TRUE(QDir().mkpath(left) && QDir().mkpath(right));
    {
        // An earlier run, ended in these folders: its exit saved everything.
        TfrmMainGui &w = Open();
        w.Frame21->ChangePath(left);
        w.Frame22->ChangePath(right);
        Window.reset();
    }
    // The user keeps the file among his own and edits it by hand.
    const QString own = Root + QStringLiteral("/dotfiles/Trovelander.ini");
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/dotfiles")));
    QByteArray text = testsupport::ReadFile(TLIniFilePath);
    ASSERT_TRUE(text.contains("[RootPaths]"));
    // Works on a real saved file, so the folders below remain readable. The section header is put
    // back after the inserted comment so that the keys following it still belong to [General].
    text.replace("[General]", "; mine, in Latin-1: caf\xE9\n[General]\nno equals sign here\nRunOnce=0\n");
    ASSERT_TRUE(testsupport::WriteFile(own, text));
    // symlink() fails when the name already exists, so the regular file has to make way first.
    ASSERT_TRUE(QFile::remove(TLIniFilePath));
    ASSERT_EQ(::symlink(ToNativePath(own).constData(), ToNativePath(TLIniFilePath).constData()), 0);
    struct stat link, file;
    // lstat describes the link and stat the file it leads to. Both are needed, since a save could
    // replace the link and leave the user's copy untouched, or the other way round.
    ASSERT_EQ(::lstat(ToNativePath(TLIniFilePath).constData(), &link), 0);
    ASSERT_EQ(::stat(ToNativePath(own).constData(), &file), 0);

    TfrmMainGui &w = Open();
    EXPECT_EQ(PanePath(w.Frame21), left) << "the file was read";
    EXPECT_EQ(PanePath(w.Frame22), right);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::ReadFile(own) == text);
    struct stat linkAfter, fileAfter;
    ASSERT_EQ(::lstat(ToNativePath(TLIniFilePath).constData(), &linkAfter), 0);
    ASSERT_EQ(::stat(ToNativePath(own).constData(), &fileAfter), 0);
    EXPECT_TRUE(S_ISLNK(linkAfter.st_mode)) << "still a link";
    EXPECT_EQ(linkAfter.st_ino, link.st_ino);
    // A save that writes a new file and renames it into place would change the inode. One that
    // rewrites equal bytes in place would keep it, and the modification time down to the
    // nanosecond is there to show that.
    EXPECT_EQ(fileAfter.st_ino, file.st_ino);
    EXPECT_EQ(fileAfter.st_mtim.tv_sec, file.st_mtim.tv_sec);
    EXPECT_EQ(fileAfter.st_mtim.tv_nsec, file.st_mtim.tv_nsec);
}

// Runs the built program inside the fixture's home: the child inherits the environment set by
// SetUp. StartProgram returns the exit code, or a negative number: -1 when the start failed, -2
// when the program was killed after 20 seconds, -3 when a signal ended it.
class MainWindowSecondStart : public MainWindow
{
protected:
    // Started with posix_spawn (as the test runner does), not a forking
    // QProcess, so sanitizer builds can follow this process; this thread keeps
    // serving its events meanwhile, since the window answers the hand-over.
    int StartProgram(const QStringList &args)
    {
        // The test main has set the offscreen platform in our environment.
        const TNativeArgv argv(QStringLiteral(TROVE_BINARY_DIR "/src/trovelander"), args);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv.Program(), nullptr, nullptr, argv.Argv(), environ) != 0)
            return -1;
        int status = 0;
        bool reaped = false;
        // WNOHANG makes waitpid return 0 while the child runs, so the wait can go on serving
        // events. `reaped` remembers success, because a second waitpid for a collected child
        // fails. After a timeout the killed child is collected too and leaves no zombie.
        if (!WaitFor([&] { return reaped || (reaped = ::waitpid(pid, &status, WNOHANG) == pid); }, 20000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
};

TEST_F(MainWindowSecondStart, HandsItsPaneSwitchesToTheRunningWindow)
{
    if (!QFile::exists(QStringLiteral(TROVE_BINARY_DIR "/src/trovelander")))
        GTEST_SKIP() << "the program is not built";
    StoreWith([] { RunOnce = true; });
    const QString a = W + QStringLiteral("/x y");
    const QString b = W + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    TfrmMainGui &w = Open();
    // The second start needs someone to hand its arguments to, so the running window must be
    // listening before the program is launched.
    ASSERT_TRUE(SingleInst().IsListening());
    w.show();
    const QString right0 = PanePath(w.Frame22);

    // Without arguments: only brought back.
    w.showMinimized();
    EXPECT_EQ(StartProgram({}), 0);
    // The child may have exited before its request has taken effect here, so the window state is
    // waited for and not read at once.
    EXPECT_TRUE(WaitFor([&] { return !w.isMinimized(); }));
    EXPECT_TRUE(ILIsEqual(PaneList(w.Frame21), TLDesktopVirtPIDL));
    EXPECT_EQ(PanePath(w.Frame22), right0);

    EXPECT_EQ(StartProgram({QStringLiteral("-TLLeft"), a, QStringLiteral("-TLRight"), b}), 0);
    // The wait is on the right pane, whose switch comes last on the command line. The left pane
    // must have moved by then, to a folder whose name with a space arrived in one piece.
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame22) == b; }));
    EXPECT_EQ(PanePath(w.Frame21), a);
}

} // namespace
