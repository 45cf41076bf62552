// The panel frame: its controls, second-stage set-up and tear-down, posted
// pane messages, background results, application commands and timers.
#include "test_frame_fixture.h"

#include "panel/frmLVNavHosts.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTabBar>

using namespace testsupport;

namespace {

TEST_F(FrameTest, ConstructionBuildsTheControlsAndLVInitOpensNoFolder)
{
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
    EXPECT_TRUE(f.Path().isEmpty());

    f.ChangePath(W);
    EXPECT_EQ(f.Path(), W);
    EXPECT_EQ(f.CrumbBar()->Path(), W);
    EXPECT_GE(IndexOf(QStringLiteral("a.txt")), 0);
    EXPECT_GE(IndexOf(QStringLiteral("sub")), 0);
    EXPECT_EQ(f.ListLayer()->ItemsCount(), Ctl().Count());
}

} // namespace
