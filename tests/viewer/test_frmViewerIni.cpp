// The viewer's settings: the [QuickView] record, its formats and clean-ups,
// the merge with the settings store's writers, the toolbar layout and the
// process-wide extension lists.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/frmViewerIni.h"
#include "media/frmBeatDrop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>

#include <utime.h>

namespace ts = TrovelanderSetting;

namespace {

// The tests pass this name to LoadFromIni and SaveToIni, while IniWith writes the same name as a
// literal header, so the two must change together.
const QString kSection = QStringLiteral("QuickView");

// TROVE_TEST_DATA_DIR has to be a string literal, because the preprocessor joins it to the
// relative path before QStringLiteral sees it.
QString FixturePath()
{
    return QStringLiteral(TROVE_TEST_DATA_DIR "/../viewer/data-ini/quickview.ini");
}

// The code under test keeps process-wide state: the interface font size, the dpi, the tile cache
// folder and the loaded record in ViewerIniKeeper. The fixture sets all four before each test and
// resets them afterwards, so no test depends on the one run before it, and it gives each test a
// temporary folder of its own.
class ViewerIniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(FDir.isValid());
        FSavedFontSize = ts::GUIFontSize;
        // Size 9 at 96 dpi leaves font sizes unscaled (10 * 9 / 9 = 10), so a test that doesn't
        // set its own size sees the file's numbers unchanged.
        ts::GUIFontSize = 9;
        SetViewerIniScreenDpiForTests(96);
        // A load can start a clean-up that deletes old tiles, so the cache must point into the
        // temporary folder before any test loads an ini. The folder itself isn't created here;
        // TilesCacheCleanUp makes it when it needs one.
        SetViewerTilesCacheFolderForTests(FDir.filePath(QStringLiteral("tiles")) + u'/');
        // Drops any record left by an earlier load. MissingFileGivesDefaults relies on this when
        // it expects the first save to fail.
        FreeViewerIniKeeper();
    }
    void TearDown() override
    {
        FreeViewerIniKeeper();
        ts::GUIFontSize = FSavedFontSize;
        SetViewerIniScreenDpiForTests(0);
        SetViewerTilesCacheFolderForTests(QString());
    }
    QString Path(const QString &name) const { return FDir.filePath(name); }
    // An ini with the given [QuickView] lines (LF line ends).
    QString IniWith(const QByteArray &quickViewLines, const QString &name = QStringLiteral("t.ini"))
    {
        // Calls that leave out the name all use t.ini, so a test that needs several files side by
        // side must name them.
        const QString path = Path(name);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(testsupport::WriteFile(path, "[QuickView]\n" + quickViewLines));
        return path;
    }
    // Opens the file anew on each call, so it shows what is on disk and not what ViewerIniKeeper
    // holds. The marker text tells an absent key from one with an empty value.
    static QString Key(const QString &path, const QString &key)
    {
        const TMemIniFile ini(path);
        return ini.ReadString(kSection, key, QStringLiteral("<missing>"));
    }

    QTemporaryDir FDir;
    // Stays 9 if SetUp stops before reading the real size; TearDown then writes this value back.
    int32_t FSavedFontSize = 9;
};

} // namespace

// A file read and written back unchanged stays the same bytes: comments, CRLF
// line ends, the settings store's keys of the section and unknown keys.
TEST_F(ViewerIniTest, FixtureRoundTripsByteStable)
{
    // Works on a copy, because SaveToIni writes to the path that was loaded and the fixture must
    // stay as it is.
    const QString path = Path(QStringLiteral("quickview.ini"));
    ASSERT_TRUE(QFile::copy(FixturePath(), path));
    const QByteArray before = testsupport::ReadFile(path);
    // Without this check an unreadable copy would compare equal to itself at the end, empty
    // against empty.
    ASSERT_FALSE(before.isEmpty());

    // Differs from the fixture's 240, so the check below passes only if the load really called
    // SetPlaylistPanelWidth.
    int32_t paneWidth = 100;
    TViewerIniHost host;
    host.PlaylistPanelWidth = [&] { return paneWidth; };
    host.SetPlaylistPanelWidth = [&](int32_t w) { paneWidth = w; };
    int updates = 0;
    host.UpdateViewerSettings = [&] { ++updates; };
    LoadFromIni(path, kSection, host);
    ASSERT_NE(ViewerIniKeeper, nullptr);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(paneWidth, 240);

    const TFrmViewerIni &r = *ViewerIniKeeper;
    EXPECT_EQ(r.ViGotoMode, 2);
    EXPECT_FALSE(r.ViDetectMode);
    // ModeToUse counts here only because the fixture turns detection off; with detection on the
    // key is neither used nor written.
    EXPECT_EQ(r.ViModeToUse, vTLmodeBinary);
    EXPECT_TRUE(r.ViTextWrap);
    EXPECT_EQ(r.ViTextWidth, 120);
    EXPECT_FALSE(r.ViShowMinimapOnRight);
    EXPECT_EQ(r.ViANSIFontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(r.ViANSIFontSize, 10);
    EXPECT_EQ(r.ViANSIFontColor, clWindowText);
    EXPECT_EQ(r.ViANSIFontStyle, vfsItalic);
    EXPECT_EQ(r.ViOEMFontStyle, vfsBold);
    // The low byte of a colour is red, so 255 is pure red, and 15790320 below is 0xF0F0F0, a light
    // grey.
    EXPECT_EQ(r.ViOEMFontColor, 255);
    EXPECT_EQ(r.ViTextColor, clWindow);
    EXPECT_EQ(r.ViTextColorHexBack, 15790320);
    EXPECT_TRUE(r.ViTextWidthFit);
    EXPECT_TRUE(r.ViTextWidthFitHex);
    EXPECT_EQ(r.ViTextMaxLineLength, 4000);
    EXPECT_EQ(r.ViMMFrameworkOrder, QStringLiteral("201"));
    EXPECT_EQ(r.ViATViewerOptionsExtWeb, QStringLiteral("htm,html"));
    EXPECT_EQ(r.ViFindFailColor, 0xFF9999);
    EXPECT_EQ(r.ViMMAudioVisualizer, 1);
    EXPECT_EQ(r.ViOpenWithMode, vTLOpenWithCompact);
    // The fixture needs a date that isn't due for a clean-up. A due date is renewed in the file
    // during the load, as TilesCacheCleanUp shows, and the byte comparison at the end would fail.
    EXPECT_DOUBLE_EQ(r.ViCachedTilesLastCleanUpDate, 73051.5);
    // "com" is not among the default extensions, so finding it shows that the list was filled from
    // the file's ExtPE.
    EXPECT_TRUE(PEExtensions.Contains(u"com"));

    // The host is passed again because saving asks it for the pane width; it still answers 240,
    // which is what the file already holds.
    ASSERT_TRUE(SaveToIni(kSection, host));
    EXPECT_EQ(testsupport::ReadFile(path), before);
}

// The frame's steps run in their places: toolbars first, the playlist pane's
// width read with the pane's own as default, the settings applied last; on
// saving, the frame's live state reaches the file.
TEST_F(ViewerIniTest, HostStepsOnLoadAndSave)
{
    const QString path = IniWith("TextWidth=90\n");
    QStringList steps;
    // The ini has no PlaylistPanelWidth, so the load takes this value from the getter as the
    // default and hands it back to the setter, giving the step "width 321".
    int32_t paneWidth = 321;
    TViewerIniHost host;
    host.RestoreToolBars = [&] { steps << QStringLiteral("restore"); };
    host.SaveToolBars = [&] { steps << QStringLiteral("save"); };
    host.PlaylistPanelWidth = [&] { return paneWidth; };
    host.SetPlaylistPanelWidth = [&](int32_t w) {
        steps << QStringLiteral("width %1").arg(w);
        paneWidth = w;
    };
    host.UpdateViewerSettings = [&] {
        // The record and the lists are there when the frame applies them.
        steps << QStringLiteral("update %1").arg(ViewerIniKeeper ? ViewerIniKeeper->ViTextWidth : -1);
        EXPECT_TRUE(PEExtensions.Contains(u"exe"));
    };
    // Gets the record itself and changes it in place just before it is written. The file checks
    // below look for these four values, which the ini never contained.
    host.TakeCurrentState = [&](TFrmViewerIni &r) {
        steps << QStringLiteral("take");
        r.ViMMAudioVisualizer = 0;
        r.ViShowMinimapOnRight = false;
        r.ViATViewerOptionsExtWeb = QStringLiteral("htm,html,mht");
        r.ViOpenWithMode = vTLOpenWithCompact;
    };
    LoadFromIni(path, kSection, host);
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("restore"), QStringLiteral("width 321"), QStringLiteral("update 90")}));
    // Cleared so that the second comparison sees only the steps of the save.
    steps.clear();
    // Changed after the load, so a saved 200 shows that saving asks the host again instead of
    // reusing the loaded width.
    paneWidth = 200;
    ASSERT_TRUE(SaveToIni(kSection, host));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("save"), QStringLiteral("take")}));
    EXPECT_EQ(Key(path, QStringLiteral("MMAudioVisualType")), QStringLiteral("0"));
    EXPECT_EQ(Key(path, QStringLiteral("ShowMinimapOnRight")), QStringLiteral("0"));
    EXPECT_EQ(Key(path, QStringLiteral("ExtInternet")), QStringLiteral("htm,html,mht"));
    EXPECT_EQ(Key(path, QStringLiteral("OpenWithMode")), QStringLiteral("2"));
    EXPECT_EQ(Key(path, QStringLiteral("PlaylistPanelWidth")), QStringLiteral("200"));
    // The keys go in their order; the settings store's come after.
    const TMemIniFile ini(path);
    const QStringList keys = ini.ReadSection(kSection);
    EXPECT_LT(keys.indexOf(QStringLiteral("TextGotoMode")), keys.indexOf(QStringLiteral("TextFontName")));
    EXPECT_LT(keys.indexOf(QStringLiteral("TextFontName")), keys.indexOf(QStringLiteral("TextFontOemName")));
    EXPECT_LT(keys.indexOf(QStringLiteral("ExtPE")), keys.indexOf(QStringLiteral("FindFailColor")));
    EXPECT_LT(keys.indexOf(QStringLiteral("PlaylistPanelWidth")), keys.indexOf(QStringLiteral("OpenWithMode")));
}

// A missing file gives the record's defaults and is not created by a load.
TEST_F(ViewerIniTest, MissingFileGivesDefaults)
{
    EXPECT_FALSE(SaveToIni(kSection)) << "nothing to save before the first load";
    const QString path = Path(QStringLiteral("none.ini"));
    // Taken before the load, so a date stamped during the load can't be earlier. The margin of
    // 1e-6 days is about 0.09 seconds and absorbs rounding.
    const double before = DateTimeToDayCount(QDateTime::currentDateTime());
    LoadFromIni(path, kSection);
    ASSERT_NE(ViewerIniKeeper, nullptr);
    // A missing date key is written at once when the ini exists (see TilesCacheCleanUp), but a
    // missing ini must not be created just to hold it.
    EXPECT_FALSE(QFileInfo::exists(path));

    const TFrmViewerIni defaults;
    const TFrmViewerIni &r = *ViewerIniKeeper;
    EXPECT_EQ(r.ViGotoMode, 0);
    EXPECT_TRUE(r.ViDetectMode);
    EXPECT_EQ(r.ViModeToUse, vTLmodeText);
    EXPECT_EQ(r.ViTextWidth, 80);
    EXPECT_EQ(r.ViANSIFontName, QStringLiteral("COURIER NEW"));
    EXPECT_EQ(r.ViANSIFontSize, 8);
    EXPECT_EQ(r.ViANSIFontStyle, vfsBold);
    EXPECT_EQ(r.ViANSIFontCharSet, 1);
    EXPECT_EQ(r.ViOEMFontCharSet, 255);
    // With blue in the high byte, 0x800000 is dark blue and 0xFF0000 below is full blue.
    EXPECT_EQ(r.ViTextColorHex, 0x800000);
    EXPECT_EQ(r.ViTextColorHex2, 0xFF0000);
    EXPECT_EQ(r.ViTextColorHexBack, clWindow);
    // Compared with a freshly built record, so the default list isn't repeated here. Its contents
    // are checked through PEExtensions below.
    EXPECT_EQ(r.ViPEExtensions, defaults.ViPEExtensions);
    EXPECT_EQ(r.ViFindFailColor, 0xFF9999);
    EXPECT_EQ(r.ViMMFrameworkOrder, QStringLiteral("012"));
    EXPECT_EQ(r.ViMMAudioVisualizer, 2);
    EXPECT_GE(r.ViCachedTilesLastCleanUpDate, before - 1e-6);
    for (const char *ext : {"exe", "dll", "ocx", "drv", "vxd", "sys", "386"})
        EXPECT_TRUE(PEExtensions.Contains(QString::fromLatin1(ext))) << ext;

    // The frame's stand-in load names no real file: defaults, not a file of
    // the current folder.
    const QString old = QDir::currentPath();
    // A relative name would be looked up in the current folder, so the decoy file has to lie
    // there. Had the load opened it, the width would be 5 instead of 80.
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("DummyFile")), "[DummySection]\nTextWidth=5\n"));
    LoadFromIni(QStringLiteral("DummyFile"), QStringLiteral("DummySection"));
    // The old folder is set again before the fixture's temporary one is removed.
    QDir::setCurrent(old);
    EXPECT_EQ(ViewerIniKeeper->ViTextWidth, 80);

    // Saving a record loaded from a missing file makes it, with the keys.
    LoadFromIni(path, kSection);
    ASSERT_TRUE(SaveToIni(kSection));
    EXPECT_EQ(Key(path, QStringLiteral("TextWidth")), QStringLiteral("80"));
    // The extensions are saved in sorted order, and digits sort before letters, so 386 comes
    // first.
    EXPECT_EQ(Key(path, QStringLiteral("ExtPE")), QStringLiteral("386,dll,drv,exe,ocx,sys,vxd"));
    // This colour has no name of its own, so it is saved as $ and eight hex digits.
    EXPECT_EQ(Key(path, QStringLiteral("FindFailColor")), QStringLiteral("$00FF9999"));
    EXPECT_EQ(Key(path, QStringLiteral("ModeToUse")), QStringLiteral("<missing>")) << "detection on";
}

// The interface font size scales both font sizes at 96 dpi only; saving
// undoes it.
TEST_F(ViewerIniTest, FontSizeScaling)
{
    struct Case
    {
        int32_t Gui, Dpi, InFile, InMemory;
    };
    // The file's size is multiplied by Gui / 9 on loading and by 9 / Gui on saving, then rounded.
    // For size 12: 10 * 12 / 9 = 13.33 gives 13, and 13 * 9 / 12 = 9.75 gives 10 again; 8 becomes
    // 10.67, so 11, and 11 * 9 / 12 = 8.25 gives 8. At 120 dpi the 10 stays 10 both ways.
    const Case cases[] = {
        {12, 96, 10, 13},                                                                     // 13.33
        {12, 96, 8, 11},                                                                      // 10.67
        {9, 96, 10, 10},  {12, 120, 10, 10}, {6, 96, 9, 6}, {15, 96, 9, 15}, {10, 96, 9, 10}, // 9 * 10 / 9
        {18, 96, 7, 14},
    };
    for (const Case &c : cases) {
        // Size and dpi must be set before the load and stay the same until the save, since both
        // directions of the scaling use them.
        ts::GUIFontSize = c.Gui;
        SetViewerIniScreenDpiForTests(c.Dpi);
        // arg() replaces both %1 marks at once, so the two keys get the same size.
        const QString path = IniWith(QStringLiteral("TextFontSize=%1\nTextFontOemSize=%1\n").arg(c.InFile).toUtf8());
        LoadFromIni(path, kSection);
        EXPECT_EQ(ViewerIniKeeper->ViANSIFontSize, c.InMemory) << c.Gui << "@" << c.Dpi << " " << c.InFile;
        EXPECT_EQ(ViewerIniKeeper->ViOEMFontSize, c.InMemory);
        ASSERT_TRUE(SaveToIni(kSection));
        EXPECT_EQ(Key(path, QStringLiteral("TextFontSize")).toInt(), c.InFile) << c.Gui << " " << c.InFile;
        EXPECT_EQ(Key(path, QStringLiteral("TextFontOemSize")).toInt(), c.InFile);
    }
    // A size changed while the viewer ran is written back at the file's scale.
    ts::GUIFontSize = 12;
    SetViewerIniScreenDpiForTests(96);
    const QString path = IniWith("TextFontSize=10\n", QStringLiteral("changed.ini"));
    LoadFromIni(path, kSection);
    ASSERT_EQ(ViewerIniKeeper->ViANSIFontSize, 13);
    // In the file's scale this is 16 * 9 / 12 = 12, the value expected after saving.
    ViewerIniKeeper->ViANSIFontSize = 16;
    ASSERT_TRUE(SaveToIni(kSection));
    EXPECT_EQ(Key(path, QStringLiteral("TextFontSize")), QStringLiteral("12"));
    // The ini has no such key, so the default 8 was scaled to 11 in memory and comes back as 8.25,
    // rounded to 8.
    EXPECT_EQ(Key(path, QStringLiteral("TextFontOemSize")), QStringLiteral("8")) << "default 8 (11 in memory)";

    // Halves go away from zero, both ways.
    EXPECT_EQ(ScaleViewerFontSizeFromIni(3), 4); // 3 * 12 / 9 = 4
    // Still at size 12 and 96 dpi, so the factor for saving is 9 / 12.
    EXPECT_EQ(ScaleViewerFontSizeToIni(2), 2);   // 1.5 -> 2
    EXPECT_EQ(ScaleViewerFontSizeToIni(14), 11); // 10.5 -> 11
    // -10.5 goes to -11; rounding halves upwards would give -10.
    EXPECT_EQ(ScaleViewerFontSizeToIni(-14), -11);
}

// Values read with their clamps and fall-backs, and what saving writes back.
TEST_F(ViewerIniTest, EdgeCaseTable)
{
    // One row: the ini lines to load, a check on the loaded record, and optionally one key with
    // the text it must have after saving. A null SavedKey means that only the load is checked.
    struct Case
    {
        const char *Lines;
        std::function<void(const TFrmViewerIni &)> Check;
        const char *SavedKey; // then the value it must have after saving
        const char *SavedValue;
    };
    // Numbers outside an enum's range fall back to its first value: OpenWithMode 5 and -1 give
    // vTLOpenWithAuto, ModeToUse 12 and -3 give vTLmodeText. ModeToUse 11 is still accepted as
    // vTLmodeWLX. After a fall-back, saving replaces the bad number in the file, as the rows for 5
    // and 12 show.
    const Case cases[] = {
        {"OpenWithMode=5\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViOpenWithMode, vTLOpenWithAuto); },
         "OpenWithMode", "0"},
        {"OpenWithMode=-1\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViOpenWithMode, vTLOpenWithAuto); }, nullptr,
         nullptr},
        {"OpenWithMode=1\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViOpenWithMode, vTLOpenWithFull); },
         "OpenWithMode", "1"},
        {"ModeDetect=0\nModeToUse=1\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViModeToUse, vTLmodeBinary); },
         "ModeToUse", "1"},
        {"ModeDetect=0\nModeToUse=12\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViModeToUse, vTLmodeText); },
         "ModeToUse", "0"},
        {"ModeDetect=0\nModeToUse=-3\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViModeToUse, vTLmodeText); }, nullptr,
         nullptr},
        {"ModeDetect=0\nModeToUse=11\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViModeToUse, vTLmodeWLX); }, nullptr,
         nullptr},
        // Detection on: the key is neither read into use nor written.
        {"ModeDetect=1\nModeToUse=7\n", [](const TFrmViewerIni &r) { EXPECT_TRUE(r.ViDetectMode); }, "ModeToUse", "7"},
        // Any integer but 0 is true; text that is no integer is the default.
        {"ModeDetect=2\nTextWrap=-1\nWebOffline=yes\n",
         [](const TFrmViewerIni &r) {
             EXPECT_TRUE(r.ViDetectMode);
             // The file's -1 isn't kept: saving writes a true flag as 1.
             EXPECT_TRUE(r.ViTextWrap);
             // "yes" is no integer, so this is the default, which is true.
             EXPECT_TRUE(r.ViWebOffline);
         },
         "TextWrap", "1"},
        // A hand-added hex-fit key does nothing: both flags follow TextWidthFit.
        {"TextWidthFit=0\nTextWidthFitHex=1\n",
         [](const TFrmViewerIni &r) {
             // The ignored key also stays in the file as it was: after saving, TextWidthFitHex
             // still reads 1 although the flag is false.
             EXPECT_FALSE(r.ViTextWidthFit);
             EXPECT_FALSE(r.ViTextWidthFitHex);
         },
         "TextWidthFitHex", "1"},
        {"ExtPE= EXE, Com ,,\n",
         [](const TFrmViewerIni &r) {
             // The record keeps the text with its spaces and empty entries and only lowers the
             // case. PEExtensions is built from it with entries trimmed and empty ones dropped,
             // which leaves two, and the saved text is the sorted "com,exe".
             EXPECT_EQ(r.ViPEExtensions, QStringLiteral(" exe, com ,,"));
             EXPECT_TRUE(PEExtensions.Contains(u"exe"));
             EXPECT_TRUE(PEExtensions.Contains(u"COM"));
             EXPECT_FALSE(PEExtensions.Contains(u"dll"));
             EXPECT_FALSE(PEExtensions.Contains(u""));
             EXPECT_EQ(PEExtensions.Count(), 2);
         },
         "ExtPE", "com,exe"},
        {"FindFailColor=nonsense\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViFindFailColor, 0xFF9999); },
         "FindFailColor", "$00FF9999"},
        {"FindFailColor=\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViFindFailColor, 0xFF9999); }, nullptr, nullptr},
        {"FindFailColor=clRed\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViFindFailColor, 0x0000FF); },
         "FindFailColor", "clRed"},
        {"FindFailColor=$000080FF\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViFindFailColor, 0x0080FF); },
         "FindFailColor", "$000080FF"},
        {"FindFailColor=$00GG0000\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViFindFailColor, 0xFF9999); }, nullptr,
         nullptr},
        // A decimal separator of either kind.
        {"CachedTilesLastCleanUpDate=73051,25\n",
         [](const TFrmViewerIni &r) { EXPECT_DOUBLE_EQ(r.ViCachedTilesLastCleanUpDate, 73051.25); }, nullptr, nullptr},
        {"CachedTilesLastCleanUpDate=73051.25\n",
         [](const TFrmViewerIni &r) { EXPECT_DOUBLE_EQ(r.ViCachedTilesLastCleanUpDate, 73051.25); }, nullptr, nullptr},
        // An invalid order is kept as text (the frame ignores it) and written back as read.
        {"MMFrameworkOrder=015\n", [](const TFrmViewerIni &r) { EXPECT_EQ(r.ViMMFrameworkOrder, u"015"); },
         "MMFrameworkOrder", "015"},
        {"TextFontCharset=300\nTextFontColor=$FF000005\n",
         [](const TFrmViewerIni &r) {
             // Only the low eight bits of the charset are kept: 300 - 256 = 44.
             EXPECT_EQ(r.ViANSIFontCharSet, 44);
             // $FF000005 read as a signed 32-bit number is -16777211, the value of clWindow. This
             // key is written back as a decimal number, whereas FindFailColor is written as a name
             // or in hex.
             EXPECT_EQ(r.ViANSIFontColor, clWindow);
         },
         "TextFontColor", "-16777211"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Names the row in a failure message; the line number inside a check alone doesn't say
        // which ini text was loaded.
        SCOPED_TRACE(c.Lines);
        // A file of its own for each row, so no row sees keys saved by another.
        const QString path = IniWith(c.Lines, QStringLiteral("edge%1.ini").arg(n++));
        LoadFromIni(path, kSection);
        ASSERT_NE(ViewerIniKeeper, nullptr);
        // Runs before the save, so it sees the record as the load left it.
        c.Check(*ViewerIniKeeper);
        ASSERT_TRUE(SaveToIni(kSection));
        if (c.SavedKey) {
            EXPECT_EQ(Key(path, QString::fromLatin1(c.SavedKey)), QString::fromLatin1(c.SavedValue));
        }
    }
}

// Each digit picks a framework: 0 is mmselDS, 1 is mmselWMP9, 2 is mmselVLC. One bad character
// rejects the whole text, even when valid digits come before it, as in "015". An empty text is
// valid and gives an empty order, and a repeated digit is kept twice.
TEST_F(ViewerIniTest, FrameworkOrderParse)
{
    struct Case
    {
        const char *Text;
        bool Valid;
        QList<TMMSelection> Order;
    };
    const Case cases[] = {
        {"012", true, {mmselDS, mmselWMP9, mmselVLC}},
        {"201", true, {mmselVLC, mmselDS, mmselWMP9}},
        {"2", true, {mmselVLC}},
        {"", true, {}},
        {"015", false, {}},
        {"01 2", false, {}},
        {"-1", false, {}},
        {"abc", false, {}},
        {"22", true, {mmselVLC, mmselVLC}},
    };
    for (const Case &c : cases) {
        // Filled beforehand to show both outcomes: a valid text replaces the contents, even with
        // nothing, and an invalid one must leave all three entries in place.
        QList<TMMSelection> order{mmselDS, mmselWMP9, mmselVLC};
        EXPECT_EQ(TFrmViewerIni::ParseMMFrameworkOrder(QString::fromLatin1(c.Text), order), c.Valid) << c.Text;
        if (c.Valid)
            EXPECT_EQ(order, c.Order) << c.Text;
        else
            EXPECT_EQ(order, (QList<TMMSelection>{mmselDS, mmselWMP9, mmselVLC})) << "left as it was: " << c.Text;
    }
}

// Reading accepts a colour name in any case, a decimal number, or $ with hex digits. Writing
// settles on one form: the name if the colour has one, otherwise $ and eight upper-case digits. So
// 16777215 comes back as clWhite and $12345 as $00012345, while $1FFFFFFFF doesn't fit into 32
// bits and is refused.
TEST_F(ViewerIniTest, ColorTexts)
{
    struct Case
    {
        const char *Text;
        bool Ok;
        TColor Color;
        const char *Written;
    };
    const Case cases[] = {
        {"$00FF9999", true, 0xFF9999, "$00FF9999"},
        {"$00ff9999", true, 0xFF9999, "$00FF9999"},
        {"clWindowText", true, clWindowText, "clWindowText"},
        {"CLBLACK", true, 0, "clBlack"},
        {"16777215", true, 0xFFFFFF, "clWhite"},
        {"-16777211", true, clWindow, "clWindow"},
        {"$12345", true, 0x12345, "$00012345"},
        {"", false, 0, nullptr},
        {"red", false, 0, nullptr},
        {"$", false, 0, nullptr},
        {"$1FFFFFFFF", false, 0, nullptr},
    };
    for (const Case &c : cases) {
        // No accepted row expects 7, so a success that forgot to set the colour would be noticed.
        TColor color = 7;
        EXPECT_EQ(StringToViewerColor(QString::fromLatin1(c.Text), color), c.Ok) << c.Text;
        // Refused rows have no real colour or written form to compare with.
        if (!c.Ok)
            continue;
        EXPECT_EQ(color, c.Color) << c.Text;
        EXPECT_EQ(ViewerColorToString(color), QString::fromLatin1(c.Written)) << c.Text;
    }
    // System colours show as the palette's.
    QPalette palette;
    // Both colour groups get the same value, so the result doesn't depend on which of the two the
    // lookup uses.
    palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Inactive, QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(4, 5, 6));
    EXPECT_EQ(ViewerColorToQColor(clWindow, palette), QColor(1, 2, 3));
    EXPECT_EQ(ViewerColorToQColor(clWindowText, palette), QColor(4, 5, 6));
    // The bytes are in blue, green, red order from high to low, so 0x0080FF has red FF, green 80
    // and blue 00, which is an orange.
    EXPECT_EQ(ViewerColorToQColor(0x0080FF, palette), QColor(0xFF, 0x80, 0x00));
}

// The tile cache: a missing date is created without a clean-up; an old one
// starts the clean-up of old pictures below the cache and is renewed at once.
TEST_F(ViewerIniTest, TilesCacheCleanUp)
{
    const QString tiles = Path(QStringLiteral("tiles"));
    // Lies below the folder that SetUp registered as the tile cache, several levels down, so the
    // clean-up has to descend into subfolders to find the old tile.
    ASSERT_TRUE(QDir().mkpath(tiles + QStringLiteral("/0/12/34")));
    const QString oldTile = tiles + QStringLiteral("/0/12/34/15.png");
    const QString newTile = tiles + QStringLiteral("/0/12/34/16.png");
    const QString oldOther = tiles + QStringLiteral("/0/12/34/notes.txt");
    for (const QString &f : {oldTile, newTile, oldOther})
        ASSERT_TRUE(testsupport::WriteFile(f, "x"));
    // Sets a file's access and modification times back by whole days of 86400 seconds, so the test
    // needn't wait for files to grow old.
    const auto age = [](const QString &f, int days) {
        const time_t t = time(nullptr) - time_t(days) * 86400;
        const utimbuf times{t, t};
        ASSERT_EQ(utime(QFile::encodeName(f).constData(), &times), 0);
    };
    // Only the picture of 40 days may go. The text file of the same age shows that the kind of
    // file counts, and the tile of 3 days that the age does.
    age(oldTile, 40);
    age(oldOther, 40);
    age(newTile, 3);

    // Missing key: written, nothing cleaned.
    const QString path = IniWith("TextWidth=80\n");
    const double before = DateTimeToDayCount(QDateTime::currentDateTime());
    LoadFromIni(path, kSection);
    const QString written = Key(path, QStringLiteral("CachedTilesLastCleanUpDate"));
    ASSERT_NE(written, QStringLiteral("<missing>"));
    EXPECT_FALSE(written.contains(u',')) << "written with a point: " << written.toStdString();
    EXPECT_GE(written.toDouble(), before - 1e-6);
    QThread::msleep(100); // a clean-up that must not start: a short look is enough
    EXPECT_TRUE(QFileInfo::exists(oldTile));

    // Six days: not due.
    const QString recent = IniWith(QStringLiteral("CachedTilesLastCleanUpDate=%1\n").arg(before - 6).toUtf8(),
                                   QStringLiteral("recent.ini"));
    // Compared byte for byte after the load, because a date that isn't due must not be rewritten.
    const QByteArray recentBytes = testsupport::ReadFile(recent);
    LoadFromIni(recent, kSection);
    EXPECT_EQ(testsupport::ReadFile(recent), recentBytes);
    QThread::msleep(100); // as above: no clean-up may start
    EXPECT_TRUE(QFileInfo::exists(oldTile));

    // Eight days (written the other locale's way): due.
    const QString due = IniWith(
        QStringLiteral("CachedTilesLastCleanUpDate=%1\n").arg(before - 8, 0, 'f', 3).replace(u'.', u',').toUtf8(),
        QStringLiteral("due.ini"));
    // Six days were not enough and eight are, so the limit lies between them. This load also has
    // to read the decimal comma, then renew the date in both the file and the record.
    LoadFromIni(due, kSection);
    EXPECT_GE(Key(due, QStringLiteral("CachedTilesLastCleanUpDate")).toDouble(), before - 1e-6);
    EXPECT_GE(ViewerIniKeeper->ViCachedTilesLastCleanUpDate, before - 1e-6);
    // The clean-up goes on after LoadFromIni has returned, so the test polls for its result. The
    // two checks below come after this wait, since before any deletion they would hold anyway.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !QFileInfo::exists(oldTile); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(newTile));
    EXPECT_TRUE(QFileInfo::exists(oldOther));
}

// The viewer and the settings store share [QuickView]: each writes only its
// own keys into the file as it is at that moment.
TEST_F(ViewerIniTest, StoreAndViewerKeepEachOthersKeys)
{
    // TextWidth belongs to the viewer and the ForcedViewMode keys to the settings store.
    // OpenWithMode, used further down, is written by both.
    const QString path = IniWith("TextWidth=100\nForcedViewModeCnt=1\nForcedViewMode_0=*.log|2\n");
    LoadFromIni(path, kSection);
    ASSERT_NE(ViewerIniKeeper, nullptr);

    // The main window (another process in real life) saves its view of the
    // section meanwhile: the forced rules and its single values.
    ts::LoadSettings(path);
    ASSERT_EQ(ts::GetMatchingValueForForcedViewMode(QStringLiteral("/x/a.log")), 2);
    // Replaces the one rule loaded from the file by two, so the store has a changed count and a
    // new key to write.
    ts::ForcedViewModeExt =
        std::make_unique<QStringList>(QStringList{QStringLiteral("*.bin|1"), QStringLiteral("*.log|2")});
    ts::SumatraPDFDefaultDisplayModeIdx = 3;
    ASSERT_TRUE(ts::SaveSettings(path, ts::IniSections({ts::isQuickView, ts::isGeneral})));
    EXPECT_EQ(Key(path, QStringLiteral("TextWidth")), QStringLiteral("100"));

    // This record was loaded before the store's save, so writing the whole section as first read
    // would bring back the old rule count of 1. The checks below show that the store's newer keys
    // survive.
    ViewerIniKeeper->ViTextWidth = 132;
    ViewerIniKeeper->ViOpenWithMode = vTLOpenWithFull;
    ASSERT_TRUE(SaveToIni(kSection));
    EXPECT_EQ(Key(path, QStringLiteral("TextWidth")), QStringLiteral("132"));
    EXPECT_EQ(Key(path, QStringLiteral("OpenWithMode")), QStringLiteral("1"));
    EXPECT_EQ(Key(path, QStringLiteral("ForcedViewModeCnt")), QStringLiteral("2"));
    // The list above has this rule first, yet it is saved under index 1, so a rule's number in the
    // file isn't its place in the list.
    EXPECT_EQ(Key(path, QStringLiteral("ForcedViewMode_1")), QStringLiteral("*.bin|1"));
    EXPECT_EQ(Key(path, QStringLiteral("SumatraPDFDefaultDisplayMode")), QStringLiteral("3"));

    // The main window saves again without having changed its open-with
    // layout: the viewer's newer value stays.
    ASSERT_TRUE(ts::SaveSettings(path, ts::IniSections({ts::isQuickView})));
    EXPECT_EQ(Key(path, QStringLiteral("OpenWithMode")), QStringLiteral("1"));
    // ... and once it changes it, its value is written.
    ts::OpenWithViewMode = 2;
    ASSERT_TRUE(ts::SaveSettings(path, ts::IniSections({ts::isQuickView})));
    EXPECT_EQ(Key(path, QStringLiteral("OpenWithMode")), QStringLiteral("2"));

    // Someone else sets the viewer's font meanwhile; the viewer, which did not
    // change it, keeps that value, and writes only what it changed.
    ASSERT_TRUE(ts::SaveKeyValInstantlyStr(path, kSection, QStringLiteral("TextFontName"), QStringLiteral("Other")));
    ViewerIniKeeper->ViTextWrap = true;
    ASSERT_TRUE(SaveToIni(kSection));
    EXPECT_EQ(Key(path, QStringLiteral("TextFontName")), QStringLiteral("Other"));
    EXPECT_EQ(Key(path, QStringLiteral("TextWrap")), QStringLiteral("1"));
    // The record still says vTLOpenWithFull, which is 1, but the viewer has already saved that
    // value. It doesn't count as changed, so the store's 2 stays.
    EXPECT_EQ(Key(path, QStringLiteral("OpenWithMode")), QStringLiteral("2")) << "unchanged by the viewer since";
    // A key removed by hand comes back.
    {
        // The inner scope ends this object's hold on the ini before SaveToIni opens the same file.
        ts::TLockedIniFile safe = ts::SafeCreateIni(path, 1000);
        ASSERT_TRUE(safe);
        safe->DeleteKey(kSection, QStringLiteral("TextWidth"));
        safe->UpdateFile();
    }
    // The width hasn't changed since the last save, but a key absent from the file is written
    // regardless. Without that rule a deleted key would stay away until its value changed.
    ASSERT_TRUE(SaveToIni(kSection));
    EXPECT_EQ(Key(path, QStringLiteral("TextWidth")), QStringLiteral("132"));
    // The fixture's TearDown doesn't touch the settings store, so this test clears the rules and
    // closes the store itself.
    ts::ForcedViewModeExt.reset();
    ts::CloseSettings();
}

// ---------------------------------------------------------------------------
// Two processes writing the same ini at once.

namespace {

// Parent and child run the same binary, so the parent checks for exactly as many keys as the child
// writes.
constexpr int kRounds = 60;

// The main window's side: [General] keys, one per round, each a save of its
// own, plus the store's [QuickView] keys.
int WriteGeneralRounds()
{
    // The path comes through the environment because this runs in a separate process. The return
    // value becomes the exit code the parent checks: 3 for no path, 4 for a failed single key, 5
    // for a failed section save.
    const QString path = qEnvironmentVariable("TROVE_VIEWERINI_PATH");
    if (path.isEmpty())
        return 3;
    for (int i = 0; i < kRounds; ++i) {
        if (!ts::SaveKeyValInstantlyInt(path, QStringLiteral("General"), QStringLiteral("Round%1").arg(i), i))
            return 4;
        // A new value from round to round gives the store something to write into [QuickView], the
        // section the viewer is saving at the same time.
        ts::SumatraPDFDefaultDisplayModeIdx = i;
        if (!ts::SaveSettings(path, ts::IniSections({ts::isQuickView})))
            return 5;
    }
    return 0;
}
// The parent selects this scenario by putting the same name into TROVE_TEST_CHILD.
TROVE_CHILD_SCENARIO("viewerini-general-writer", WriteGeneralRounds);

} // namespace

// Both processes keep reading, changing and rewriting one ini. A save based on an outdated copy
// would wipe out something the other has just written, so in the end all the child's round keys
// and the last values of both sides must be there.
TEST_F(ViewerIniTest, TwoProcessesLoseNothing)
{
    const QString path = IniWith("TextWidth=1\n", QStringLiteral("shared.ini"));
    LoadFromIni(path, kSection);
    ASSERT_NE(ViewerIniKeeper, nullptr);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("viewerini-general-writer"));
    env.insert(QStringLiteral("TROVE_VIEWERINI_PATH"), path);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Starts this very test program again; the environment set above makes it run the writer
    // scenario instead of the tests, and the offscreen platform spares it a display.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted(10000));

    // The viewer's side: its own keys, changed every round, saved each time.
    int rounds = 0;
    // Goes on while the child still runs and in any case for kRounds rounds, so the saves overlap
    // for as long as the child is writing. The limit at the end stops the loop after 601 rounds if
    // the child hangs.
    while (child.state() != QProcess::NotRunning || rounds < kRounds) {
        ViewerIniKeeper->ViTextWidth = 1000 + rounds;
        // Only the viewer changes this key, so reading back any other number right after the save
        // means that the child overwrote it with an old copy.
        ViewerIniKeeper->ViGotoMode = rounds;
        ASSERT_TRUE(SaveToIni(kSection));
        // Nobody may have undone the value just written.
        ASSERT_EQ(Key(path, QStringLiteral("TextGotoMode")).toInt(), rounds) << "round " << rounds;
        ++rounds;
        // No event loop runs here, and QProcess notices the child's end only inside such a wait.
        // Without it state() would stay at running.
        child.waitForFinished(1);
        if (rounds > 10 * kRounds)
            break;
    }
    // The state is tested first because waitForFinished returns false for a process that has
    // already ended. The wait matters when the loop stopped at its limit.
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    const TMemIniFile ini(path);
    // The default -1 lets a lost key stand out, even for round 0, whose value is 0.
    for (int i = 0; i < kRounds; ++i)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("Round%1").arg(i), -1), i) << i;
    // rounds was raised once more after the last save, hence the - 1: after 60 rounds the file
    // holds 1059 and the goto mode 59.
    EXPECT_EQ(ini.ReadInteger(kSection, QStringLiteral("TextWidth"), -1), 1000 + rounds - 1);
    EXPECT_EQ(ini.ReadInteger(kSection, QStringLiteral("TextGotoMode"), -1), rounds - 1);
    EXPECT_EQ(ini.ReadInteger(kSection, QStringLiteral("SumatraPDFDefaultDisplayMode"), -1), kRounds - 1);
}

// ---------------------------------------------------------------------------

TEST_F(ViewerIniTest, ToolBarLayoutHasItsOwnSection)
{
    const QString path = Path(QStringLiteral("TLToolBars.ini"));
    ASSERT_TRUE(testsupport::WriteFile(path, "[Layout]\nState=AAAA\ntbLeft=1\n"));
    {
        // This window is gone before the second one is built, so the layout can reach it only
        // through the file.
        QMainWindow window;
        // The window's object name becomes the section name, as the read of [TTLQuickViewer] below
        // shows.
        window.setObjectName(QStringLiteral("TTLQuickViewer"));
        auto *bar = new QToolBar(&window);
        bar->setObjectName(QStringLiteral("TBXTbVwMain"));
        window.addToolBar(Qt::BottomToolBarArea, bar);
        SaveToolBarLayout(&window, path);
    }
    EXPECT_EQ(Key(path, QStringLiteral("tbLeft")), QStringLiteral("<missing>")) << "other section untouched";
    const TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Layout"), QStringLiteral("State"), QString()), QStringLiteral("AAAA"));
    EXPECT_FALSE(ini.ReadString(QStringLiteral("TTLQuickViewer"), QStringLiteral("State"), QString()).isEmpty());

    QMainWindow window;
    // Window and toolbar must have the same object names as the first pair so that the saved
    // layout is found and matched to this bar.
    window.setObjectName(QStringLiteral("TTLQuickViewer"));
    auto *bar = new QToolBar(&window);
    bar->setObjectName(QStringLiteral("TBXTbVwMain"));
    // Starts at the top on purpose; ending up at the bottom then shows that the saved layout was
    // applied.
    window.addToolBar(Qt::TopToolBarArea, bar);
    LoadToolBarLayout(&window, path);
    EXPECT_EQ(window.toolBarArea(bar), Qt::BottomToolBarArea);
}

TEST(ViewerExtensionLists, BuiltOnceSortedAndCaseInsensitive)
{
    // Called twice because the lists are shared by the whole process; the second call must not add
    // anything again, or the order and count checks below would fail.
    InitViewerExtensionLists();
    InitViewerExtensionLists();

    for (const TTLExtensionList *list :
         {&ImageFileExtensions, &DSExtensions, &VLCExtensions, &SumatraExtensions, &PlayListExtensions}) {
        const QStringList &items = list->Items();
        // Strictly less, not less or equal, so this also rules out entries that differ only in
        // case.
        for (qsizetype i = 1; i < items.size(); ++i)
            EXPECT_LT(items[i - 1].compare(items[i], Qt::CaseInsensitive), 0) << items[i].toStdString();
        // Looks up each entry in upper case and expects its own index, which tests the
        // case-insensitive search at every position, both ends included.
        for (qsizetype i = 0; i < items.size(); ++i)
            EXPECT_EQ(list->IndexOf(items[i].toUpper()), i);
    }

    EXPECT_TRUE(ImageFileExtensions.Contains(u"PNG"));
    EXPECT_TRUE(ImageFileExtensions.Contains(u"jpg"));
    // Entries have a different form in each list: "png" here, ".mp3" with its dot in DSExtensions,
    // "*.m3u8" as a mask in PlayListExtensions. A caller must build the matching form, since a
    // lookup doesn't convert between them.
    EXPECT_FALSE(ImageFileExtensions.Contains(u".png"));
    // Only what a reader here can show.
    EXPECT_FALSE(ImageFileExtensions.Contains(u"dwg"));
    EXPECT_FALSE(ImageFileExtensions.Contains(u"dxf"));
    // SVG support depends on the image plugins installed with Qt, so the expected answer is asked
    // for at run time.
    EXPECT_EQ(ImageFileExtensions.Contains(u"svg"), QImageReader::supportedImageFormats().contains("svg"));

    // The MIME database knows the common media types, with their dot.
    EXPECT_TRUE(DSExtensions.Contains(u".mp3"));
    EXPECT_TRUE(DSExtensions.Contains(u".MKV"));
    EXPECT_FALSE(DSExtensions.Contains(u"mp3"));
    EXPECT_FALSE(DSExtensions.Contains(u".txt"));
    // Read from the glob files, it holds what the types themselves name.
    QSet<QString> fromTypes;
    // Gathers the suffixes a second way, from the type names, in the list's own form with a dot
    // and in lower case. Sets are compared, since the order has already been checked above.
    const QMimeDatabase db;
    for (const QMimeType &type : db.allMimeTypes())
        if (type.name().startsWith(QLatin1String("audio/")) || type.name().startsWith(QLatin1String("video/")))
            for (const QString &suffix : type.suffixes())
                fromTypes.insert(u'.' + suffix.toLower());
    const QStringList &media = DSExtensions.Items();
    EXPECT_EQ(QSet<QString>(media.begin(), media.end()), fromTypes);

    EXPECT_TRUE(VLCExtensions.Contains(u"mkv"));
    EXPECT_TRUE(VLCExtensions.Contains(u"XESC"));
    EXPECT_TRUE(VLCExtensions.Contains(u"3ga"));
    EXPECT_FALSE(VLCExtensions.Contains(u""));
    EXPECT_EQ(VLCExtensions.Count(), 112) << "duplicates (mp2, ogg) once";

    // A double suffix is stored whole, so looking up only the part after the last dot would not
    // find it.
    EXPECT_TRUE(SumatraExtensions.Contains(u"fb2.zip"));
    EXPECT_EQ(SumatraExtensions.Count(), 17) << "xps once";

    EXPECT_TRUE(PlayListExtensions.Contains(u"*.TXT"));
    EXPECT_TRUE(PlayListExtensions.Contains(u"*.m3u8"));
    EXPECT_FALSE(PlayListExtensions.Contains(u"m3u"));
    EXPECT_EQ(PlayListExtensions.Count(), 15);

    EXPECT_TRUE(GSumatraPath.endsWith(QStringLiteral("/Resources/SumatraPDF/SumatraPDF.exe")));
    // Two results are right: the folder below Resources, or else the default preset folder.
    EXPECT_TRUE(GBeatDropPath.endsWith(QStringLiteral("/Resources/BeatDrop")) ||
                GBeatDropPath == DefaultBeatDropPresetFolder());
    EXPECT_TRUE(GSumatraPath.startsWith(u'/'));
}

TEST(ViewerExtensionLists, PEExtensionsFromText)
{
    // Entries are trimmed, lowered and sorted, the empty one between the commas is dropped, and
    // EXE and exe become one, so five pieces give three entries.
    FillPEExtensions(QStringLiteral(" EXE, Com ,,dll,exe"));
    EXPECT_EQ(PEExtensions.Items(), (QStringList{QStringLiteral("com"), QStringLiteral("dll"), QStringLiteral("exe")}));
    EXPECT_TRUE(PEExtensions.Contains(u"Exe"));
    // Filling replaces the former contents, so an empty text leaves no extensions at all.
    FillPEExtensions(QString());
    EXPECT_EQ(PEExtensions.Count(), 0);
    EXPECT_FALSE(PEExtensions.Contains(u"exe"));
}
