// The panel frame: its controls, second-stage set-up and tear-down, posted
// pane messages, background results, application commands and timers.
#include "test_frame_fixture.h"

#include "foundation/ImageExtract.h"
#include "foundation/clsTLShellItem.h"
#include "imaging/libDrawing.h"
#include "models/uBaseFrmLVModel.h"
#include "navigation/clsTLTabFolder.h"
#include "panel/frmLVNavHosts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTabBar>

#include <unistd.h>

using namespace testsupport;

namespace {

// Checks the panel from bare construction through LVInit and its first folder to LVClose, and then
// the ways work reaches it from outside. Posted messages, mouse buttons, keys, timer ticks and
// results of background requests are sent in as events or direct calls, and the outcome is read
// from the controller, the list layer or a callback that records its arguments. Construction alone
// gives the controls; the controller and the history exist only between LVInit and LVClose.
// Several tests change global state such as the program path or the hint window, and put it back
// through small guard objects.
TEST_F(FrameTest, ConstructionBuildsTheControlsAndLVInitOpensNoFolder)
{
    // Built directly instead of through MakeFrame, which would also run LVInit and create the
    // controller and history expected to be null below.
    TFrame2 frame;
    // Every child control the panel is known by, found by name.
    for (const char *name : {"Panelexplor",       "pnlCrumbBar",    "TLCrumbBar1",     "svTree",
                             "spShellTree",       "svDrives",       "spShellDrives",   "SpTBXPnlTabFolder",
                             "SpTBXSpeedButton1", "TCFolderTabs",   "pnlListViews",    "frmLVSyncsManager1",
                             "PanelInfoSizeDir",  "lblCalcDirSize", "pnlSearch",       "spTBXlbFTPLog",
                             "SplitterFTP",       "pnlStatusBars",  "SpTBXStatusBar1", "pbDiskGauge",
                             "stbLbl0",           "stbLbl1",        "SpTBXStatusBar2", "stbLbl2",
                             "dckAltView",        "dckpnlAltView",  "SpTBXSplitter1",  "FrmPanelDrive1",
                             "frmShellTree1"})
        EXPECT_NE(frame.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(frame.findChild<QLabel *>(QStringLiteral("lblCalcDirSize"))->text(),
              QStringLiteral("Calculating folder size : to abort, click outside this frame or press the tabulation "
                             "key (TAB) of your  keyboard."));
    EXPECT_EQ(frame.Controler(), nullptr);
    EXPECT_EQ(frame.History(), nullptr);
    EXPECT_TRUE(frame.WatchCanRefresh);
    EXPECT_EQ(frame.LastRefreshTime, 0u);
    EXPECT_TRUE(frame.Path().isEmpty());
    EXPECT_TRUE(frame.bSortWithLogicalOrder());
}

TEST_F(FrameTest, ChangePathShowsTheFolder)
{
    MakeFile(QStringLiteral("a.txt"));
    MakeDir(QStringLiteral("sub"));
    TFrame2 &f = MakeFrame();
    ASSERT_NE(f.Controler(), nullptr);
    ASSERT_NE(f.History(), nullptr);
    // LVInit has run by now, yet the panel shows nothing until ChangePath is called.
    EXPECT_TRUE(f.Path().isEmpty());

    f.ChangePath(W);
    EXPECT_EQ(f.Path(), W);
    EXPECT_EQ(f.CrumbBar()->Path(), W);
    EXPECT_GE(IndexOf(QStringLiteral("a.txt")), 0);
    EXPECT_GE(IndexOf(QStringLiteral("sub")), 0);
    // The layer must hold as many rows as the controller has items, since both are addressed by
    // the same index.
    EXPECT_EQ(f.ListLayer()->ItemsCount(), Ctl().Count());
}

} // namespace

// The panel's private seams, for these tests only.
struct TFrame2TestAccess
{
    // The struct sits at global scope, between two unnamed namespaces. Inside one of them it would
    // be a different type and would not have the access to the panel's private members that it
    // needs.
    static QString UpDir16(const TFrame2 &f) { return f.FUpDir16Path; }
    static QString UpDir256(const TFrame2 &f) { return f.FUpDir256Path; }
    // The hook is static and so shared by every panel. A test that sets it has to set it back to
    // null, or later callbacks in the same process run it too.
    static void SetThreadCallbackHook(std::function<void(TWMThreadRequest &)> hook)
    {
        TFrame2::FThreadCallbackHookForTest = std::move(hook);
    }
    // Sets the flag alone; the list keeps its current view mode.
    static void SetViewStyleWithThumb(TFrame2 &f, bool v) { f.FViewStyleWithThumb = v; }
};

namespace {

TEST_F(FrameTest, LVInitLoadsTheTabsOfTheSectionNamedAfterThePanel)
{
    const struct
    {
        const char *Name;
        const char *Section;
        bool Visible;
    } cases[] = {{"Frame21", "TabFolder1", true}, {"Frame22", "TabFolder2", false}, {"Pane7", "TabFolder7", true}};
    // In these cases the section number is the last digit of the panel's name: "Frame21" reads
    // TabFolder1, "Frame22" TabFolder2 and "Pane7" TabFolder7.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each section names a folder of its own; the others are not read.
        QByteArray ini;
        // Each round writes all three sections, each with its own Path0, so reading a wrong
        // section shows up as a wrong folder and not as an empty one.
        for (const auto &o : cases)
            ini += QByteArray("[") + o.Section + "]\nVisible=" + (o.Visible ? "1" : "0") + "\nCount=1\nPath0=" +
                   MakeDir(QLatin1String(o.Name)).toUtf8() + "\n";
        // The ini must be in place before MakeFrame, because LVInit loads the tabs.
        ASSERT_TRUE(WriteFile(TrovelanderSetting::TLIniFilePath, ini));
        TFrame2 &f = MakeFrame(QLatin1String(c.Name));
        ASSERT_NE(f.TabFolder, nullptr);
        ASSERT_EQ(f.TabFolder->Count(), 1);
        EXPECT_EQ(f.TabFolder->Items(0)->Path, W + QLatin1Char('/') + QLatin1String(c.Name));
        EXPECT_EQ(f.SpTBXPnlTabFolder->isHidden(), !c.Visible);
        // LVInit opens no folder.
        EXPECT_TRUE(f.Path().isEmpty());
        EXPECT_EQ(f.ListLayer()->ItemsCount(), 0);
        // Saved back to the same section, the tab's folder untouched by a
        // panel that shows none yet.
        ASSERT_TRUE(WriteFile(TrovelanderSetting::TLIniFilePath, QByteArray()));
        f.SaveTabFolderToIni();
        TMemIniFile back(TrovelanderSetting::TLIniFilePath);
        EXPECT_EQ(back.ReadSections(), QStringList{QLatin1String(c.Section)});
        EXPECT_EQ(back.ReadString(QLatin1String(c.Section), QStringLiteral("Path0"), QString()),
                  W + QLatin1Char('/') + QLatin1String(c.Name));
        // The default passed is the opposite of the expected value, so a missing key fails the
        // check instead of passing by luck.
        EXPECT_EQ(back.ReadBool(QLatin1String(c.Section), QStringLiteral("Visible"), !c.Visible), c.Visible);
    }
}

TEST_F(FrameTest, LVInitWiresTheListLayerAndTheAids)
{
    TFrame2 &f = MakeFrame();
    TfrmLVSyncsManager *lv = f.ListLayer();
    // A handler left unset would silently switch off one behaviour of the list, so the chain asks
    // for each of them; one empty handler fails it as a whole.
    EXPECT_TRUE(lv->OnQueryEdited && lv->OnEditionAborted && lv->OnQuerySelectedState && lv->OnQueryBoldedState &&
                lv->OnQueryFolderState && lv->OnQueryIsUpDirDotDot && lv->OnQueryIsNTFSCompressed &&
                lv->OnLVFocusChanged && lv->OnLVContextPopup && lv->OnLVItemDblClick && lv->OnLVItemCheckClicked &&
                lv->OnLVItemSelChngdByList && lv->OnLVQueryThumbnail && lv->OnLVQueryCustomColor &&
                lv->OnLVQueryGetText && lv->OnLVQueryGetTooltip && lv->OnLVQueryDisplayInfotip && lv->OnLVEnter &&
                lv->OnLVExit && lv->OnLVQueryImageIndex && lv->OnLVQueryInitItem && lv->OnLVQueryHeaderClick &&
                lv->OnLVQueryKeyDown && lv->OnLVQueryMouseDown && lv->OnLVQueryMouseUp && lv->OnLVQueryMouseMove &&
                lv->OnLVQueryStateChange && lv->OnLVQueryItemLongPress && lv->OnQuerySelectionSnapShot &&
                lv->OnQueryAfterNodePaint);
    EXPECT_EQ(lv->ViewMode(), vmReport);
    EXPECT_EQ(Ctl().ImageSortAscIdx(), 1);
    EXPECT_EQ(Ctl().ImageSortDescIdx(), 2);
    EXPECT_TRUE(Ctl().UseShellNameSpacesIfPossible());
    EXPECT_TRUE(f.AllowInfoTipByParent);
    TTLCrumbBar *crumb = f.CrumbBar();
    ASSERT_NE(crumb, nullptr);
    EXPECT_EQ(crumb->FilteredButtonImage(), 10);
    EXPECT_EQ(crumb->FilterButtonHint(), TLText("frmLVCrumbFilterHint"));
    EXPECT_TRUE(f.frmShellTree1->NodeIndex(f.frmShellTree1->FirstNode()).isValid()) << "the tree holds its root";
    EXPECT_GT(f.FrmPanelDrive1->findChildren<QToolButton *>().size(), 0) << "the drive bar has its buttons";

    // The crumb bar's filter button: the owner's handler.
    int clicks = 0;
    // The handler is set after LVInit has wired the crumb bar, so the panel has to look it up when
    // the button is clicked and not when it is wired.
    f.DirIsFilteredButtonClick = [&](QObject *) { ++clicks; };
    crumb->OnFilterButtonClick(crumb);
    EXPECT_EQ(clicks, 1);

    // Tear-down: the layer is emptied and loses its mouse-move handler.
    f.ChangePath(W);
    // The list layer outlives LVClose, which is why lv can still be asked afterwards. The
    // controller, history, watcher and tab set do not, and their accessors give null from here on.
    f.LVClose();
    EXPECT_EQ(lv->ItemsCount(), 0);
    EXPECT_FALSE(lv->OnLVQueryMouseMove);
    EXPECT_EQ(f.Controler(), nullptr);
    EXPECT_EQ(f.History(), nullptr);
    EXPECT_EQ(f.FolderWatcher(), nullptr);
    EXPECT_EQ(f.TabFolder, nullptr);
    f.LVClose(); // a second close finds nothing left to do
}

TEST_F(FrameTest, UpDirIconsComeFromTheProgramFolderElseFromATemporaryFolder)
{
    const QString saved = TrovelanderSetting::TLExePath;
    // The program path is global. A destructor restores it even when an ASSERT leaves the test
    // early, so later tests do not see the changed path.
    struct TRestore
    {
        QString S;
        ~TRestore() { TrovelanderSetting::TLExePath = S; }
    } restore{saved};

    // Nothing below the program folder: both written into our temporary folder.
    TrovelanderSetting::TLExePath = Root + QStringLiteral("/noprog/");
    TFrame2 &f = MakeFrame();
    // Copies of the paths are kept because the next MakeFrame destroys this panel and leaves f
    // dangling.
    const QString small = TFrame2TestAccess::UpDir16(f);
    const QString large = TFrame2TestAccess::UpDir256(f);
    EXPECT_TRUE(small.endsWith(QStringLiteral("/up16.ico"))) << small.toStdString();
    EXPECT_TRUE(large.endsWith(QStringLiteral("/up256.ico"))) << large.toStdString();
    EXPECT_TRUE(QFileInfo(small).size() > 0);
    EXPECT_TRUE(QFileInfo(large).size() > 0);
    EXPECT_FALSE(QImage(small).isNull());
    // Every further panel (and start) reuses them: no folder per panel.
    TFrame2 &again = MakeFrame();
    EXPECT_EQ(TFrame2TestAccess::UpDir16(again), small);
    EXPECT_EQ(TFrame2TestAccess::UpDir256(again), large);

    // Shipped with the program: those are used.
    const QString prog = Root + QStringLiteral("/prog/");
    ASSERT_TRUE(QDir().mkpath(prog + QStringLiteral("resources/icons")));
    // The generated icons double as the shipped ones, so the program folder holds real pictures.
    // Only the path can then tell which pair was chosen.
    ASSERT_TRUE(QFile::copy(small, prog + QStringLiteral("resources/icons/up16.ico")));
    ASSERT_TRUE(QFile::copy(large, prog + QStringLiteral("resources/icons/up256.ico")));
    TrovelanderSetting::TLExePath = prog;
    TFrame2 &g = MakeFrame();
    EXPECT_EQ(TFrame2TestAccess::UpDir16(g), prog + QStringLiteral("resources/icons/up16.ico"));
    EXPECT_EQ(TFrame2TestAccess::UpDir256(g), prog + QStringLiteral("resources/icons/up256.ico"));
}

// The up-folder picture of the first start is ours: written below $TMPDIR
// and decoded here, never handed to the desktop's thumbnailers (a process
// before the first paint, and a cached thumbnail of a temporary file).
TEST_F(FrameTest, TheFirstStartsUpFolderPictureFollowsTmpdirAndStartsNoThumbnailer)
{
    const QString saved = TrovelanderSetting::TLExePath;
    struct TRestore
    {
        QString S;
        ~TRestore() { TrovelanderSetting::TLExePath = S; }
    } restore{saved};
    TrovelanderSetting::TLExePath = Root + QStringLiteral("/noprog/");
    const QString tmp = Root + QStringLiteral("/own-tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    // Has to be set before MakeFrame, since the panel picks the folder for its icons during its
    // set-up. The guard puts the old value back at the end of the test.
    TScopedEnv tmpDir("TMPDIR", QFile::encodeName(tmp));

    // A thumbnailer for icon files that only notes that it ran.
    const QString ran = Root + QStringLiteral("/thumbnailer-ran");
    const QString script = Root + QStringLiteral("/note.sh");
    // The script appends its arguments to the marker file and then exits with 1, so a single call
    // leaves a trace that the last check finds and prints.
    ASSERT_TRUE(WriteFile(script, "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(ran) + "'\nexit 1\n"));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString thumbnailers = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/thumbnailers");
    ASSERT_TRUE(QDir().mkpath(thumbnailers));
    // The entry claims both MIME types used for icon files, so a lookup under either name would
    // find this thumbnailer.
    ASSERT_TRUE(WriteFile(thumbnailers + QStringLiteral("/note.thumbnailer"),
                          "[Thumbnailer Entry]\nExec=" + QFile::encodeName(script) +
                              " %i %o\nMimeType=image/vnd.microsoft.icon;image/x-icon;\n"));

    TFrame2 &f = MakeFrame();
    // The folder name ends in the user's numeric id, so users sharing a temporary directory get
    // separate folders: id 1000 gives "TLTmp-1000".
    const QString folder = tmp + QStringLiteral("/TLTmp-") + QString::number(::getuid());
    EXPECT_TRUE(TFrame2TestAccess::UpDir256(f).startsWith(folder + u'/')) << TFrame2TestAccess::UpDir256(f).toStdString();
    EXPECT_TRUE(TFrame2TestAccess::UpDir16(f).startsWith(folder + u'/')) << TFrame2TestAccess::UpDir16(f).toStdString();
    // The picture must already be decoded once LVInit returns. Without this check the missing
    // marker file could also mean that no picture was loaded at all.
    ASSERT_TRUE(gIconUpBMP256);
    ASSERT_TRUE(gIconUpBMP256->HasBitmap());
    EXPECT_FALSE(gIconUpBMP256->Bitmap->isNull());
    EXPECT_FALSE(QFile::exists(ran)) << ReadFile(ran).constData();
}

TEST_F(FrameTest, PostedPaneMessagesReachTheirActions)
{
    ASSERT_TRUE(WriteFile(W + QStringLiteral("/a.zip"), "zip"));
    ASSERT_TRUE(WriteFile(W + QStringLiteral("/name.txt"), "n"));
    TFrame2 &f = MakeFrame();
    f.show();

    // Rename: the list's editor opens on the focused item once the loop runs.
    f.ChangePath(W);
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("name.txt")));
    // Qt takes ownership of a posted event and deletes it after delivery, so it has to be created
    // with new. Until processEvents runs, nothing may happen, which the next check confirms.
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLRENAMEFOCUSED));
    EXPECT_FALSE(f.ListLayer()->IsEditing());
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.ListLayer()->IsEditing());
    EXPECT_EQ(f.ListLayer()->EditLabelOnItemIndex(), IndexOf(QStringLiteral("name.txt")));
    // Closes the editor before the later steps change the folder under it.
    f.ListLayer()->EditStop();

    // Create item: the index travels signed.
    std::vector<int32_t> shellNew;
    f.OnQueryShellNew = [&](QObject *, int32_t i) { shellNew.push_back(i); };
    // A negative index is sent on purpose: if it passed through an unsigned type on the way, -2
    // would not come out as -2. The second message also shows that the order of posting is kept.
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLSHOWCREATEITEMDIALOG, 0, -2));
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLSHOWCREATEITEMDIALOG, 0, 5));
    EXPECT_TRUE(shellNew.empty()) << "posted: runs only when the loop comes round";
    QCoreApplication::processEvents();
    EXPECT_EQ(shellNew, (std::vector<int32_t>{-2, 5}));

    // Recycle and delete go to the panel's own controller, here inside an
    // archive, whose model asks first and then gets the operation.
    f.ChangePath(W + QStringLiteral("/a.zip"));
    // Entering the file created one fake archive model. Its three bytes of content are no real
    // archive, which does not matter to the fake.
    ASSERT_EQ(Fakes.Archives.size(), 1u);
    TFakeArchiveModel *arch = Fakes.Archives.front();
    ASSERT_EQ(Ctl().ModelInUse(), arch);
    // The answer has to be scripted before the loop runs, because the question is asked while the
    // message is being handled.
    Dlg.Script(mrYes);
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLRECYCLEFROMCTXMENU));
    QCoreApplication::processEvents();
    EXPECT_EQ(arch->LastOperation, opRecycle);
    Dlg.Script(mrYes);
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLKILLFROMCTXMENU));
    QCoreApplication::processEvents();
    EXPECT_EQ(arch->LastOperation, opKill);
    // Two questions in all: one for the recycle and one for the delete, none for the rename or the
    // create messages.
    EXPECT_EQ(Dlg.Calls().size(), 2);

    // Free alternative view: taken, nothing to free yet.
    QCoreApplication::postEvent(&f, new TLMessageEvent(WM_TLFREEALTVIEW));
    QCoreApplication::processEvents();
}

// Keys without text (QTest only knows keys with a character).
void PressKey(QWidget *w, Qt::Key key)
{
    // Only the press is sent, with no release. sendEvent delivers before it returns, so the event
    // can live on the stack and the caller can check the result at once.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST_F(FrameTest, ApplicationCommandsFromMouseButtonsAndKeys)
{
    MakeDir(QStringLiteral("sub"));
    TFrame2 &f = MakeFrame();
    f.show();
    f.ChangePath(W);
    // The second change gives the history a step back to W; without it the back button would have
    // nowhere to go.
    f.ChangePath(W + QStringLiteral("/sub"));
    std::vector<int32_t> forwarded;
    f.OnForwardAppCommand = [&](int32_t c) { forwarded.push_back(c); };

    // The back button over the list's viewport, then the forward button.
    QWidget *viewport = f.ListLayer()->CurrentListView()->viewport();
    // A press without a release is enough, so the panel must act on the press. Going back also
    // puts the focus on the folder just left, "sub".
    QTest::mousePress(viewport, Qt::BackButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(f.Path(), W);
    EXPECT_EQ(FocusedName(), QStringLiteral("sub"));
    // ...over the crumb bar.
    QTest::mousePress(f.CrumbBar(), Qt::ForwardButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(f.Path(), W + QStringLiteral("/sub"));
    // A window outside the panel is not the panel's business.
    QWidget outside;
    outside.show();
    // The panel stands in "sub" with W behind it, so a back step would be possible here; the
    // unchanged path shows that the press was ignored.
    QTest::mousePress(&outside, Qt::BackButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(f.Path(), W + QStringLiteral("/sub"));
    PressKey(f.ListLayer()->CurrentListView(), Qt::Key_Back);
    EXPECT_EQ(f.Path(), W);

    // Answers: 1 for back, forward, refresh; media forwarded unchanged.
    CountListings();
    EXPECT_EQ(f.WMAppCommand(3), 1);
    EXPECT_EQ(Listings, 1) << "refresh from the keyboard's key is forced";
    // The path checks show the effect: command 2 goes forward again, from W to "sub".
    EXPECT_EQ(f.WMAppCommand(2), 1);
    EXPECT_EQ(f.Path(), W + QStringLiteral("/sub"));
    // These are passed on to the owner but still answered with 0, so the result alone does not
    // tell whether a command was forwarded.
    for (int32_t c : {11, 12, 13, 14, 46, 47})
        EXPECT_EQ(f.WMAppCommand(c), 0);
    // An unknown command gets the same 0 but is not forwarded: 99 is missing from the list
    // compared below.
    EXPECT_EQ(f.WMAppCommand(99), 0);
    PressKey(&f, Qt::Key_MediaTogglePlayPause);
    // The last 14 comes from the play/pause key, which the panel turns into the same number as the
    // command in the loop.
    EXPECT_EQ(forwarded, (std::vector<int32_t>{11, 12, 13, 14, 46, 47, 14}));
}

TEST_F(FrameTest, EnteringThePanelActivatesTheCrumbBarAndFocusesTheList)
{
    MakeFile(QStringLiteral("a"));
    TFrame2 &f = MakeFrame();
    f.show();
    // A widget reports focus only in the active window, so the focus checks below depend on this
    // call.
    QApplication::setActiveWindow(&f);
    f.ChangePath(W);
    f.FrameEnter(&f);
    EXPECT_TRUE(f.CrumbBar()->Active());
    EXPECT_TRUE(f.ListLayer()->CurrentListView()->hasFocus());
    f.FrameExit(&f);
    EXPECT_FALSE(f.CrumbBar()->Active());

    // While the crumb bar edits its text, the list does not take the focus.
    f.CrumbBar()->setFocus();
    // The crumb bar takes the focus first, so the final check tells whether entering the panel
    // pulled it back to the list.
    f.CrumbBar()->SetEditing(true);
    f.FrameEnter(&f);
    EXPECT_FALSE(f.ListLayer()->CurrentListView()->hasFocus());
}

TEST_F(FrameTest, ProgressColorRunsFromGreenToRed)
{
    const struct
    {
        // Red is twice the percentage and green is 200 minus that: 1 gives (2, 198, 0) and 50
        // gives (100, 100, 0). Blue stays 0.
        uint8_t P;
        QColor C;
    } cases[] = {{0, QColor(0, 200, 0)}, {1, QColor(2, 198, 0)}, {50, QColor(100, 100, 0)}, {100, QColor(200, 0, 0)}};
    for (const auto &c : cases)
        EXPECT_EQ(TFrame2::ProgressColor(c.P), c.C) << int(c.P);
}

TEST_F(FrameTest, FocusRestTimerReportsTheFocusedItemOnly)
{
    TFrame2 &f = MakeFrame();
    std::vector<uint32_t> rests;
    f.OnFocusLastFor500ms = [&](QObject *, uint32_t i) { rests.push_back(i); };
    // No folder yet: nothing focused.
    ASSERT_EQ(f.ListLayer()->FocusedItemIndex(), -1);
    // The timer is started with its long interval and the tick is then called by hand, so the test
    // does not have to wait for it.
    f.SetPanelTimer(3, 500);
    f.WMTIMER(3);
    // The callback takes an unsigned index. With nothing focused the layer gives -1, which would
    // arrive as 4294967295, so the tick must report nothing at all.
    EXPECT_TRUE(rests.empty());
    EXPECT_FALSE(f.PanelTimerActive(3)) << "the tick stops the timer";

    for (const char *n : {"a", "b", "c"})
        MakeFile(QLatin1String(n));
    f.ChangePath(W);
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("b")));
    // This time the real timer fires, with a short interval. Comparing the whole list also proves
    // that there was exactly one report.
    f.SetPanelTimer(3, 10);
    ASSERT_TRUE(WaitFor([&] { return !rests.empty(); }));
    EXPECT_EQ(rests, (std::vector<uint32_t>{static_cast<uint32_t>(f.ListLayer()->FocusedItemIndex())}));
    EXPECT_FALSE(f.PanelTimerActive(3));
}

// A request that counts its own release.
class TCountedRequest : public TCommonThreadRequest
{
public:
    TCommonThreadRequest *Create() const override { return new TCountedRequest; }
    // The requests are handed to the panel as already finished, so there is no work to do here.
    bool HandleRequest() override { return true; }
};

TEST_F(FrameTest, BackgroundResultsAreReleasedExactlyOnceEvenWhenAStepThrows)
{
    TFrame2 &f = MakeFrame();
    f.ChangePath(W);
    // Other requests may be alive already, for instance from listing the folder, so the checks
    // compare with this count and not with zero.
    const int alive = ThreadRequestsAlive.load();

    // Delivered as the engine does, through the event.
    auto *r = new TCountedRequest;
    // The single reference passes to the receiver, which releases it. After the event has been
    // sent, r is gone and must not be touched.
    r->RefCount = 1;
    r->ID = kThreadRequestIcon;
    TWMThreadRequest msg(static_cast<uint32_t>(WM_COMMONTHREADCALLBACK), r->ID, r);
    QCoreApplication::sendEvent(&f, &msg);
    EXPECT_EQ(ThreadRequestsAlive.load(), alive);

    // A step that throws: the request is still released, once.
    TFrame2TestAccess::SetThreadCallbackHook([](TWMThreadRequest &) { throw std::runtime_error("step failed"); });
    // With two references one proper release leaves 1, so the object can still be inspected. A
    // missing release would leave 2, and a double one would destroy it before the check.
    auto *r2 = new TCountedRequest;
    r2->RefCount = 2; // a second receiver holds it too
    TWMThreadRequest msg2(static_cast<uint32_t>(WM_COMMONTHREADCALLBACK), r2->ID, r2);
    // Called directly and not through sendEvent, because Qt does not support exceptions that pass
    // through its event delivery.
    EXPECT_THROW(f.WMCommonThreadCallback(msg2), std::runtime_error);
    TFrame2TestAccess::SetThreadCallbackHook(nullptr);
    EXPECT_EQ(r2->RefCount.load(), 1);
    // Gives back the second receiver's reference, after which the count of live requests must be
    // back at its starting value.
    r2->Release();
    EXPECT_EQ(ThreadRequestsAlive.load(), alive);
}

TEST_F(FrameTest, ThumbnailResultReachesTheHintOnlyForTheItemItShows)
{
    MakeFile(QStringLiteral("a.png"));
    MakeFile(QStringLiteral("b.png"));
    TFrame2 &f = MakeFrame();
    f.ChangePath(W);
    const int ia = IndexOf(QStringLiteral("a.png"));
    const int ib = IndexOf(QStringLiteral("b.png"));
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    std::unique_ptr<TTLHintWindow> hint(new TTLHintWindow);
    TTLHintWindow *savedHint = GlobalTLHint;
    GlobalTLHint = hint.get();
    // Declared after the hint, so it is destroyed first: the global pointer is put back before the
    // window it pointed to is deleted.
    struct TRestoreHint
    {
        TTLHintWindow *S;
        ~TRestoreHint() { GlobalTLHint = S; }
    } restoreHint{savedHint};

    // Plays one finished thumbnail request for the item at index: a red 8 by 8 picture is stored
    // with the item and the request shares it. Each call needs a new request, because the panel
    // releases the one it receives.
    const auto deliver = [&](int index) {
        PFSItem item = Ctl().GetItemFSItem(index);
        item->SetThumbRqstFrmt(std::make_shared<TThumbRequestFormats>());
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::red);
        item->ThumbRqstFrmt()->StoreBitmap(img);
        auto *r = new TThumbnailThreadRequest;
        r->ID = kThreadRequestThumbnail;
        r->RefCount = 1;
        r->Item = item;
        r->PIDL = item->CloneFullID();
        r->ThumbRqstFrmt = item->ThumbRqstFrmt();
        TWMThreadRequest msg(static_cast<uint32_t>(WM_COMMONTHREADCALLBACK), r->ID, r);
        QCoreApplication::sendEvent(&f, &msg);
    };
    const auto hintHasPicture = [&] { return hint->ABitmap && !hint->ABitmap->isHidden(); };

    // The hint's tag holds the index of the item it shows. The cases that must not update it come
    // first, because once a picture has been set the later checks could no longer tell who set it.
    hint->SetTag(-1); // hidden: never updated
    deliver(ia);
    EXPECT_FALSE(hintHasPicture());
    hint->SetTag(ib); // shows another item
    deliver(ia);
    EXPECT_FALSE(hintHasPicture());
    TFrame2TestAccess::SetViewStyleWithThumb(f, true); // the list shows thumbnails itself
    hint->SetTag(ia);
    deliver(ia);
    EXPECT_FALSE(hintHasPicture());
    // Only the flag changes between this delivery and the one before, so the flag alone must have
    // kept the picture out.
    TFrame2TestAccess::SetViewStyleWithThumb(f, false);
    deliver(ia);
    EXPECT_TRUE(hintHasPicture());
}

} // namespace
