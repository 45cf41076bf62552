/*
 * Checks that the settings variables survive the way from an ini file into memory and back.
 * LoadAll and SaveAll call the section functions in turn, with a fixed desktop, DPI and clock by
 * default so that results don't depend on the machine. The variables are shared globals, so tests
 * load or assign what they depend on, and the fixture puts the font and the two lists back. The
 * other tests take one section at a time: key order, accepted value forms, limits and the
 * replacement of unusable values. Window placement and colour conversion are checked without an
 * ini.
 */
#include "settings/TLSettingsGeneral.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

using namespace TrovelanderSetting;

namespace {

// The section names are spelled out here and not taken from the settings code, so renaming a
// section there makes the checks that read by these names fail.
const QString G = QStringLiteral("General");
const QString F = QStringLiteral("Files");
const QString C = QStringLiteral("Colors");
const QString T = QStringLiteral("Thumbnails");
const QString A = QStringLiteral("AutoUpdate");
const QString K = QStringLiteral("Comparison");
const QString Q = QStringLiteral("QuickView");

// The virtual desktop is the rectangle around all monitors. It may start at negative coordinates,
// when a monitor stands to the left of the first one or above it.
TDesktopGeometry Desktop(QRect monitor, QRect virtualDesktop, int dpi = 96)
{
    TDesktopGeometry d;
    d.FirstMonitor = monitor;
    d.VirtualDesktop = virtualDesktop;
    d.ScreenDpi = dpi;
    return d;
}

// At 96 DPI the numbers in the file and the ones in memory are the same, so tests with these
// defaults need no conversion. In its stored form kNow is 46188.5.
const TDesktopGeometry kFullHd = Desktop(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// Only three sections depend on their surroundings: General on the desktop for the window
// placement, Thumbnails on the DPI for the size, and AutoUpdate on the clock for its stamps.
void LoadAll(TMemIniFile &ini, const TDesktopGeometry &desktop = kFullHd, int dpi = 96, const QDateTime &now = kNow)
{
    LoadFilesSection(ini);
    LoadGeneralSection(ini, desktop);
    LoadColorsSection(ini);
    LoadThumbnailsSection(ini, dpi);
    LoadAutoUpdateSection(ini, now);
    LoadComparisonSection(ini);
    LoadQuickViewSection(ini);
}

void SaveAll(TMemIniFile &ini, const TDesktopGeometry &desktop = kFullHd, int dpi = 96)
{
    SaveFilesSection(ini);
    SaveGeneralSection(ini, desktop);
    SaveColorsSection(ini);
    SaveThumbnailsSection(ini, dpi);
    SaveAutoUpdateSection(ini);
    SaveComparisonSection(ini);
    SaveQuickViewSection(ini);
}

// Every variable away from its default, so a load that misses a key shows.
void SetNonDefaults()
{
    // A new setting needs a line here and a check in both the defaults test and the round trip, or
    // a load that forgets its key goes unnoticed.
    CentralToolBarVisible = false;
    TjrsmmOnglet = false;
    OngletChoisit = 3;
    FormatSize = 5;
    PutInSysTray = true;
    PutInSysTrayOnClose = true;
    WinMaximized = false;
    // The window ends at 960 across and 740 down, inside kFullHd, so the placement correction on
    // load leaves these four numbers alone.
    WinTop = 40;
    WinLeft = 60;
    WinWidth = 900;
    WinHeight = 700;
    GridLine = true;
    UnderlineFolders = false;
    ShowColumnLastAccDate = true;
    ShowColumnCreationDate = true;
    ShowColumnAttributes = true;
    RunOnce = true;
    // The font name and size are stored only while this is false, so the round trip of the next
    // two values depends on it.
    GUIFontUseSystem = false;
    GUIFont = QStringLiteral("Liberation Serif");
    GUIFontSize = 17;
    BrowseTroughShell = false;
    SplitterPercent = 30;
    SkinManagerSkin = QStringLiteral("Carbon");
    ForceSharedOverlay = false;
    UseSystemForFileOperationsForVistaUp = true;
    ShowOldToolbars = true;
    ShowRibbonExpanded = false;
    Use64bitsContextMenu = false;
    DisplayAppBarWithBigIcons = true;
    DisplayFolderTabAtBottom = false;

    ShowHiddenSystem = true;
    SortFolders = true;
    SortWithLogicalOrder = false;
    // One item of each kind that delimited text treats differently: plain, with a blank, with the
    // delimiter and with quotes.
    ContentStrings = {QStringLiteral("needle"), QStringLiteral("two words"), QStringLiteral("50%"),
                      QStringLiteral("say \"hi\"")};
    AlternateNames = true;
    CustomizeColors = false;
    // The semicolon belongs to the first mask, which must come back as one text. The second colour
    // is negative, so the sign has to survive too.
    listFileColorValue = {{QStringLiteral("*.txt;*.md"), 255}, {QStringLiteral("*.jpg"), -16777203}};
    HotTrackAndSingleClick = true;
    HotTrackTimeMS = 150;
    ShowCheckBoxes = false;
    ShowRectangleMarquee = false;
    ThumbnailInInfotip = false;
    AutoShowInfotip = false;
    ShowListToolbar = false;

    UserColor = false;
    ImmersiveSkin = false;
    ColorBackground = 1;
    ColorTexte = 2;
    ColorSelection = 3;
    ColorBackgrSelection = -16777201;
    ColorCurrTexte = 5;
    ColorCurrBckGrTexte = 6;
    ColorCompressed = 255;
    ColorOdd = 8;
    SelectedBold = true;
    OddLine = false;

    ThumbSize = 180;
    ThIExtractPrior = 2;
    ThExtractForFolder = false;

    AutoUpdateFrequency = aufMonthly;
    // Three days back is a stamp the load accepts, as it is not later than kNow. The next one is
    // set as well, although a settings save must not write it; the round trip checks that.
    AutoUpdateLastChecked = kNow.addDays(-3);
    AutoUpdateDontAskBefore = kNow.addDays(5);
    AutoGetNewsRSS = false;

    ColorMissing = 11;
    ColorModified = 12;
    UseInternalDiffTool = false;
    PathOfExternalDiffTool = QStringLiteral("/usr/bin/meld");
    ParamsOfExternalDiffTool = QStringLiteral("--diff %1 %2");

    SumatraPDFDefaultDisplayModeIdx = 4;
    OpenWithViewMode = 2;
}

class SettingsGeneral : public ::testing::Test
{
protected:
    // The defaults are set before the copies are taken, so FSystemFont and FSystemFontSize hold
    // the desktop's font. Tests compare with them, and TearDown writes them back.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        InitGeneralFontDefaults();
        FSystemFont = GUIFont;
        FSystemFontSize = GUIFontSize;
    }
    // Closing empties ContentStrings and listFileColorValue, so one test's entries are not saved
    // by the next. A test that depends on another variable has to set or load it itself.
    void TearDown() override
    {
        CloseGeneralCatalogue();
        GUIFont = FSystemFont;
        GUIFontSize = FSystemFontSize;
    }
    QString IniPath(const char *name = "Trovelander.ini") const { return FDir.filePath(QLatin1String(name)); }

    QTemporaryDir FDir;
    QString FSystemFont;
    int32_t FSystemFontSize = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Defaults

TEST_F(SettingsGeneral, EmptyIniGivesEveryDefault)
{
    // Without this the test could pass on values the variables already had. A load that skipped
    // WinTop now leaves 40 there, and the check for 0 fails.
    SetNonDefaults();
    TMemIniFile ini(IniPath());
    LoadAll(ini);

    // [General]
    EXPECT_TRUE(CentralToolBarVisible);
    EXPECT_TRUE(TjrsmmOnglet);
    EXPECT_EQ(OngletChoisit, 0);
    EXPECT_EQ(FormatSize, 0);
    EXPECT_FALSE(PutInSysTray);
    EXPECT_FALSE(PutInSysTrayOnClose);
    EXPECT_TRUE(WinMaximized);
    EXPECT_EQ(WinTop, 0);
    EXPECT_EQ(WinLeft, 0);
    // No size is stored, so three quarters of the first monitor are taken: 1920 * 3 / 4 = 1440 and
    // 1080 * 3 / 4 = 810.
    EXPECT_EQ(WinWidth, 1440);
    EXPECT_EQ(WinHeight, 810);
    EXPECT_FALSE(GridLine);
    EXPECT_TRUE(UnderlineFolders);
    EXPECT_FALSE(ShowColumnLastAccDate);
    EXPECT_FALSE(ShowColumnCreationDate);
    EXPECT_FALSE(ShowColumnAttributes);
    EXPECT_FALSE(RunOnce);
    EXPECT_TRUE(GUIFontUseSystem);
    EXPECT_TRUE(BrowseTroughShell);
    EXPECT_EQ(SplitterPercent, 50);
    EXPECT_EQ(SkinManagerSkin, QStringLiteral("Alien"));
    EXPECT_TRUE(ForceSharedOverlay);
    EXPECT_FALSE(UseSystemForFileOperationsForVistaUp);
    EXPECT_FALSE(ShowOldToolbars);
    EXPECT_TRUE(ShowRibbonExpanded);
    EXPECT_TRUE(Use64bitsContextMenu);
    EXPECT_FALSE(DisplayAppBarWithBigIcons);
    EXPECT_TRUE(DisplayFolderTabAtBottom);

    // [Files]
    EXPECT_FALSE(ShowHiddenSystem);
    EXPECT_FALSE(SortFolders);
    EXPECT_TRUE(SortWithLogicalOrder);
    EXPECT_TRUE(ContentStrings.isEmpty());
    EXPECT_FALSE(AlternateNames);
    EXPECT_TRUE(CustomizeColors);
    EXPECT_TRUE(listFileColorValue.isEmpty());
    EXPECT_FALSE(HotTrackAndSingleClick);
    EXPECT_EQ(HotTrackTimeMS, 400);
    EXPECT_TRUE(ShowCheckBoxes);
    EXPECT_TRUE(ShowRectangleMarquee);
    EXPECT_TRUE(ThumbnailInInfotip);
    EXPECT_TRUE(AutoShowInfotip);
    EXPECT_TRUE(ShowListToolbar);

    // [Colors]
    EXPECT_TRUE(UserColor);
    EXPECT_TRUE(ImmersiveSkin);
    // A negative colour stands for an entry of the system palette, with its index in the low byte:
    // -16777211 + 16777216 = 5. The defaults from 0 up are plain colours, such as 12632256 =
    // 0xC0C0C0, a grey.
    EXPECT_EQ(ColorBackground, -16777211);
    EXPECT_EQ(ColorTexte, -16777208);
    EXPECT_EQ(ColorSelection, -16777203);
    EXPECT_EQ(ColorBackgrSelection, -16777211);
    EXPECT_EQ(ColorCurrTexte, 0);
    EXPECT_EQ(ColorCurrBckGrTexte, 11382230);
    EXPECT_EQ(ColorCompressed, 16711680);
    EXPECT_EQ(ColorOdd, 12632256);
    EXPECT_FALSE(SelectedBold);
    EXPECT_TRUE(OddLine);

    // [Thumbnails]
    EXPECT_EQ(ThumbSize, 100);
    EXPECT_EQ(ThIExtractPrior, 0);
    EXPECT_TRUE(ThExtractForFolder);

    // [AutoUpdate]
    EXPECT_EQ(AutoUpdateFrequency, aufDaily);
    // Both stamps fall back to the same moment, so the rule on the distance between them holds for
    // the defaults too.
    EXPECT_EQ(AutoUpdateLastChecked, kNow.addDays(-60));
    EXPECT_EQ(AutoUpdateDontAskBefore, kNow.addDays(-60));
    EXPECT_TRUE(AutoGetNewsRSS);

    // [Comparison]
    EXPECT_EQ(ColorMissing, 12303359);
    EXPECT_EQ(ColorModified, 14540287);
    EXPECT_TRUE(UseInternalDiffTool);
    EXPECT_EQ(PathOfExternalDiffTool, QString());
    EXPECT_EQ(ParamsOfExternalDiffTool, QStringLiteral("%1 %2"));

    // [QuickView]
    EXPECT_EQ(SumatraPDFDefaultDisplayModeIdx, 0);
    EXPECT_EQ(OpenWithViewMode, 0);

    // Loading writes nothing of its own.
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

// Called without desktop, DPI or clock, the load functions take them from the running system, so
// the expected numbers are computed from the same sources here.
TEST_F(SettingsGeneral, HooksWithoutArgumentsUseTheCurrentScreenAndClock)
{
    const TDesktopGeometry screen = MainWindowDesktopGeometry();
    ASSERT_GT(screen.FirstMonitor.width(), 0);
    ASSERT_GT(screen.ScreenDpi, 0);
    EXPECT_TRUE(screen.VirtualDesktop.contains(screen.FirstMonitor));

    // The exact moment used inside the load is not known, so the clock is read before and after it
    // and the stamp must lie between the two.
    const QDateTime before = QDateTime::currentDateTime().addDays(-60);
    TMemIniFile ini(IniPath());
    LoadGeneralSection(ini);
    LoadThumbnailsSection(ini);
    LoadAutoUpdateSection(ini);
    const QDateTime after = QDateTime::currentDateTime().addDays(-60);

    // The fallback size is taken from the monitor's real pixels and is not scaled, while the
    // thumbnail default of 100 is. At 120 DPI a monitor 1920 wide still gives 1440, but the
    // thumbnail size becomes 125.
    EXPECT_EQ(WinWidth, screen.FirstMonitor.width() * 3 / 4);
    EXPECT_EQ(WinHeight, screen.FirstMonitor.height() * 3 / 4);
    EXPECT_EQ(ThumbSize, qRound(100.0 * screen.ScreenDpi / 96));
    EXPECT_GE(AutoUpdateLastChecked, before);
    EXPECT_LE(AutoUpdateLastChecked, after);
}

// The application font is replaced only around the call and is back before the checks, so a
// failure here can't affect later tests. The size is taken over in points.
TEST_F(SettingsGeneral, FontDefaultsComeFromTheApplicationFont)
{
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("Test Sans"));
    font.setPointSize(13);
    QApplication::setFont(font);
    InitGeneralFontDefaults();
    QApplication::setFont(saved);
    EXPECT_EQ(GUIFont, QStringLiteral("Test Sans"));
    EXPECT_EQ(GUIFontSize, 13);
}

// ---------------------------------------------------------------------------
// Round trip

TEST_F(SettingsGeneral, LoadChangeSaveLoadKeepsEveryValue)
{
    // A file with unknown keys that must survive.
    ASSERT_TRUE(testsupport::WriteFile(IniPath(), "[General]\nSomethingElse=keep\n[Files]\nFilterString=old\n"));
    {
        // This object is gone before the file is opened again, so the later load gets its values
        // from the disk.
        TMemIniFile ini(IniPath());
        LoadAll(ini);
        SetNonDefaults();
        SaveAll(ini);
        ini.UpdateFile();
    }
    {
        // Loading a file that doesn't exist overwrites the variables. Otherwise the values from
        // SetNonDefaults would still be in memory, and the checks below would pass even if the
        // last load read nothing.
        TMemIniFile empty(IniPath("none.ini"));
        LoadAll(empty); // back to the defaults in between
        ASSERT_EQ(SkinManagerSkin, QStringLiteral("Alien"));
    }
    TMemIniFile ini(IniPath());
    LoadAll(ini);

    EXPECT_FALSE(CentralToolBarVisible);
    EXPECT_FALSE(TjrsmmOnglet);
    EXPECT_EQ(OngletChoisit, 3);
    EXPECT_EQ(FormatSize, 5);
    EXPECT_TRUE(PutInSysTray);
    EXPECT_TRUE(PutInSysTrayOnClose);
    EXPECT_FALSE(WinMaximized);
    EXPECT_EQ(WinTop, 40);
    EXPECT_EQ(WinLeft, 60);
    EXPECT_EQ(WinWidth, 900);
    EXPECT_EQ(WinHeight, 700);
    EXPECT_TRUE(GridLine);
    EXPECT_FALSE(UnderlineFolders);
    EXPECT_TRUE(ShowColumnLastAccDate);
    EXPECT_TRUE(ShowColumnCreationDate);
    EXPECT_TRUE(ShowColumnAttributes);
    EXPECT_TRUE(RunOnce);
    EXPECT_FALSE(GUIFontUseSystem);
    EXPECT_EQ(GUIFont, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(GUIFontSize, 17);
    EXPECT_FALSE(BrowseTroughShell);
    EXPECT_EQ(SplitterPercent, 30);
    EXPECT_EQ(SkinManagerSkin, QStringLiteral("Carbon"));
    EXPECT_FALSE(ForceSharedOverlay);
    EXPECT_TRUE(UseSystemForFileOperationsForVistaUp);
    EXPECT_TRUE(ShowOldToolbars);
    EXPECT_FALSE(ShowRibbonExpanded);
    EXPECT_FALSE(Use64bitsContextMenu);
    EXPECT_TRUE(DisplayAppBarWithBigIcons);
    EXPECT_FALSE(DisplayFolderTabAtBottom);

    EXPECT_TRUE(ShowHiddenSystem);
    EXPECT_TRUE(SortFolders);
    EXPECT_FALSE(SortWithLogicalOrder);
    EXPECT_EQ(ContentStrings, (QStringList{QStringLiteral("needle"), QStringLiteral("two words"), QStringLiteral("50%"),
                                           QStringLiteral("say \"hi\"")}));
    EXPECT_TRUE(AlternateNames);
    EXPECT_FALSE(CustomizeColors);
    // This has to stop the test, since the next lines index the list and would run past the end of
    // a shorter one.
    ASSERT_EQ(listFileColorValue.size(), 2);
    EXPECT_EQ(listFileColorValue[0].FileExtension, QStringLiteral("*.txt;*.md"));
    EXPECT_EQ(listFileColorValue[0].FileColor, 255);
    EXPECT_EQ(listFileColorValue[1].FileExtension, QStringLiteral("*.jpg"));
    EXPECT_EQ(listFileColorValue[1].FileColor, -16777203);
    EXPECT_TRUE(HotTrackAndSingleClick);
    EXPECT_EQ(HotTrackTimeMS, 150);
    EXPECT_FALSE(ShowCheckBoxes);
    EXPECT_FALSE(ShowRectangleMarquee);
    EXPECT_FALSE(ThumbnailInInfotip);
    EXPECT_FALSE(AutoShowInfotip);
    EXPECT_FALSE(ShowListToolbar);

    EXPECT_FALSE(UserColor);
    EXPECT_FALSE(ImmersiveSkin);
    EXPECT_EQ(ColorBackground, 1);
    EXPECT_EQ(ColorTexte, 2);
    EXPECT_EQ(ColorSelection, 3);
    EXPECT_EQ(ColorBackgrSelection, -16777201);
    EXPECT_EQ(ColorCurrTexte, 5);
    EXPECT_EQ(ColorCurrBckGrTexte, 6);
    EXPECT_EQ(ColorCompressed, 255);
    EXPECT_EQ(ColorOdd, 8);
    EXPECT_TRUE(SelectedBold);
    EXPECT_FALSE(OddLine);

    EXPECT_EQ(ThumbSize, 180);
    EXPECT_EQ(ThIExtractPrior, 2);
    EXPECT_FALSE(ThExtractForFolder);

    EXPECT_EQ(AutoUpdateFrequency, aufMonthly);
    EXPECT_EQ(AutoUpdateLastChecked, kNow.addDays(-3));
    // Not written by a settings save: still the default.
    EXPECT_EQ(AutoUpdateDontAskBefore, kNow.addDays(-60));
    EXPECT_FALSE(AutoGetNewsRSS);

    EXPECT_EQ(ColorMissing, 11);
    EXPECT_EQ(ColorModified, 12);
    EXPECT_FALSE(UseInternalDiffTool);
    EXPECT_EQ(PathOfExternalDiffTool, QStringLiteral("/usr/bin/meld"));
    EXPECT_EQ(ParamsOfExternalDiffTool, QStringLiteral("--diff %1 %2"));

    EXPECT_EQ(SumatraPDFDefaultDisplayModeIdx, 4);
    EXPECT_EQ(OpenWithViewMode, 2);

    // Plain ini text: signed decimal colours, "1"/"0", unknown keys kept.
    const QByteArray text = testsupport::ReadFile(IniPath());
    // The line breaks on both sides make the whole line match, so the tail of a longer key or a
    // longer number is not accepted.
    EXPECT_TRUE(text.contains("\nColorBackgrSelection=-16777201\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nSelectedBold=1\n"));
    EXPECT_TRUE(text.contains("\nLastTheme=Carbon\n"));
    EXPECT_TRUE(text.contains("SomethingElse=keep"));
    EXPECT_TRUE(text.contains("FilterString=old"));
}

// ---------------------------------------------------------------------------
// [General]

TEST_F(SettingsGeneral, GeneralIsWrittenInItsOrder)
{
    // The two font keys are written only with this off, and the full list of 31 keys includes
    // them.
    GUIFontUseSystem = false;
    TMemIniFile ini(IniPath());
    // A new key goes after the last one of its section, so in an empty ini ReadSection returns the
    // order in which the save wrote them.
    SaveGeneralSection(ini, kFullHd);
    const QStringList expected = {"TjrsmmOnglet",
                                  "OngletChoisit",
                                  "CentralToolBarVisible",
                                  "FormatSize",
                                  "PutInSysTray",
                                  "PutInSysTrayOnClose",
                                  "WinMaximized",
                                  "WinTop",
                                  "WinLeft",
                                  "WinWidth",
                                  "WinHeight",
                                  "GridLine",
                                  "UnderlineFolders",
                                  "ShowColumnLastAccDate",
                                  "ShowColumnCreationDate",
                                  "ShowColumnAttributes",
                                  "GUIFontUseSystem",
                                  "GUIFont",
                                  "GUIFontSize",
                                  "LanguageID",
                                  "BrowseTroughShell",
                                  "SplitterPercent",
                                  "LastTheme",
                                  "ForceSharedOverlay",
                                  "UseSystemForFileOperationsForVistaUp",
                                  "ShowOldToolbars",
                                  "ShowRibbonExpanded",
                                  "Use64bitsContextMenu",
                                  "DisplayAppBarWithBigIcons",
                                  "DisplayFolderTabAtBottom",
                                  "RunOnce"};
    EXPECT_EQ(ini.ReadSection(G), expected);
    EXPECT_EQ(ini.ReadInteger(G, QStringLiteral("LanguageID"), -1), TLCurrentLanguageID());
}

// With the flag set, the stored font must be ignored by the load and removed by the save. A 5
// counts as set, as a boolean is read as a number and need not be 1.
TEST_F(SettingsGeneral, SystemFontFlagIgnoresAndRemovesStoredFont)
{
    struct Case
    {
        const char *UseSystem;
        bool ExpectStoredFont;
    };
    for (const Case &c : {Case{"1", false}, Case{"5", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.UseSystem);
        // The load leaves both variables untouched when the flag is set. Each pass therefore
        // starts from the desktop's font, or it would be compared with whatever an earlier pass
        // left.
        GUIFont = FSystemFont;
        GUIFontSize = FSystemFontSize;
        TMemIniFile ini(IniPath());
        ini.WriteString(G, QStringLiteral("GUIFontUseSystem"), QLatin1String(c.UseSystem));
        ini.WriteString(G, QStringLiteral("GUIFont"), QStringLiteral("Comic Test"));
        ini.WriteInteger(G, QStringLiteral("GUIFontSize"), 30);
        LoadGeneralSection(ini, kFullHd);
        EXPECT_EQ(GUIFont, c.ExpectStoredFont ? QStringLiteral("Comic Test") : FSystemFont);
        EXPECT_EQ(GUIFontSize, c.ExpectStoredFont ? 30 : FSystemFontSize);
        SaveGeneralSection(ini, kFullHd);
        EXPECT_EQ(ini.ValueExists(G, QStringLiteral("GUIFont")), c.ExpectStoredFont);
        EXPECT_EQ(ini.ValueExists(G, QStringLiteral("GUIFontSize")), c.ExpectStoredFont);
    }
    // Without the font keys the stored-font case keeps the desktop's font.
    GUIFont = FSystemFont;
    TMemIniFile ini(IniPath("other.ini"));
    ini.WriteBool(G, QStringLiteral("GUIFontUseSystem"), false);
    LoadGeneralSection(ini, kFullHd);
    EXPECT_EQ(GUIFont, FSystemFont);
}

// Works on plain numbers and a given desktop and needs no fixture. A width or height of zero or
// less is replaced by three quarters of the first monitor. A position that would let the window
// stick out of the virtual desktop goes back to the desktop's left or top edge, on that axis
// alone.
TEST(SettingsGeneralPlacement, FitsTheWindowToTheDesktop)
{
    struct Case
    {
        const char *Name;
        TDesktopGeometry Desktop;
        // As stored (left, top, width, height): plain numbers, since hand-edited
        // values may be beyond what a QRect can hold.
        struct
        {
            int32_t Left, Top, Width, Height;
        } Stored;
        QRect Expected;
    };
    // The desktop runs from -1280 to 1920 across and from -200 to 1080 down. Negative positions
    // are valid here, and a window that doesn't fit goes back to -1280 or -200, not to 0.
    const TDesktopGeometry twoMonitors = Desktop({0, 0, 1920, 1080}, QRect(-1280, -200, 3200, 1280));
    // A window may touch the edge: 1120 + 800 = 1920 still fits, while 1121 is one too many. In
    // the last case left plus width is more than an int32_t holds; added in 32 bits it could wrap
    // to a negative number and seem to fit, so the sum needs a wider type.
    const Case cases[] = {
        {"zero size: three quarters of the first monitor", kFullHd, {0, 0, 0, 0}, QRect(0, 0, 1440, 810)},
        {"quarter rounds down", Desktop({0, 0, 1366, 767}, QRect(0, 0, 1366, 767)), {10, 10, 0, 0},
         QRect(10, 10, 1024, 575)},
        {"only the width missing", kFullHd, {5, 6, 0, 300}, QRect(5, 6, 1440, 300)},
        {"negative size as missing", kFullHd, {5, 6, -20, -1}, QRect(5, 6, 1440, 810)},
        {"fits exactly", kFullHd, {1120, 480, 800, 600}, QRect(1120, 480, 800, 600)},
        {"monitor on the right removed", kFullHd, {2000, 100, 800, 600}, QRect(0, 100, 800, 600)},
        {"one pixel too far right", kFullHd, {1121, 100, 800, 600}, QRect(0, 100, 800, 600)},
        {"above the desktop", kFullHd, {100, -50, 800, 600}, QRect(100, 0, 800, 600)},
        {"below the desktop", kFullHd, {100, 600, 800, 600}, QRect(100, 0, 800, 600)},
        {"left of the desktop", kFullHd, {-10, 100, 800, 600}, QRect(0, 100, 800, 600)},
        {"both axes off", kFullHd, {5000, 5000, 800, 600}, QRect(0, 0, 800, 600)},
        {"negative origin fits", twoMonitors, {-1000, -100, 800, 600}, QRect(-1000, -100, 800, 600)},
        {"negative origin off", twoMonitors, {-2000, 900, 800, 600}, QRect(-1280, -200, 800, 600)},
        {"no overflow near the limits", kFullHd, {INT32_MAX - 10, 0, 800, 600}, QRect(0, 0, 800, 600)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The function corrects its four arguments in place, so each case hands it copies of the
        // stored numbers.
        int32_t left = c.Stored.Left, top = c.Stored.Top, width = c.Stored.Width, height = c.Stored.Height;
        FitMainWindowPlacement(left, top, width, height, c.Desktop);
        EXPECT_EQ(QRect(left, top, width, height), c.Expected);
    }
}

// The file holds sizes as they would be at 96 DPI. A load multiplies them by DPI / 96 and a save
// divides again, so they keep their apparent size when the DPI changes. At 120 DPI the factor is
// 1.25, so 100 becomes 125 and 800 becomes 1000. The thumbnail functions get a DPI of their own,
// here 144 with a factor of 1.5.
TEST_F(SettingsGeneral, PlacementAndThumbnailSizeAreStoredAt96Dpi)
{
    const TDesktopGeometry at120 = Desktop(QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1440), 120);
    TMemIniFile ini(IniPath());
    ini.WriteInteger(G, QStringLiteral("WinLeft"), 100);
    ini.WriteInteger(G, QStringLiteral("WinTop"), 20);
    ini.WriteInteger(G, QStringLiteral("WinWidth"), 800);
    ini.WriteInteger(G, QStringLiteral("WinHeight"), 601);
    ini.WriteInteger(T, QStringLiteral("Size"), 100);
    LoadGeneralSection(ini, at120);
    LoadThumbnailsSection(ini, 144);
    EXPECT_EQ(WinLeft, 125);
    EXPECT_EQ(WinTop, 25);
    EXPECT_EQ(WinWidth, 1000);
    EXPECT_EQ(WinHeight, 751); // 751.25
    EXPECT_EQ(ThumbSize, 150);

    // These sizes don't convert evenly and show that the save rounds to the nearest number:
    // cutting off the fraction would store 800, 600 and 100.
    WinWidth = 1001; // 800.8
    WinHeight = 751; // 600.8
    ThumbSize = 151; // 100.67
    SaveGeneralSection(ini, at120);
    SaveThumbnailsSection(ini, 144);
    EXPECT_EQ(ini.ReadInteger(G, QStringLiteral("WinWidth"), 0), 801);
    EXPECT_EQ(ini.ReadInteger(G, QStringLiteral("WinHeight"), 0), 601);
    EXPECT_EQ(ini.ReadInteger(G, QStringLiteral("WinLeft"), 0), 100);
    EXPECT_EQ(ini.ReadInteger(T, QStringLiteral("Size"), 0), 101);

    // Halves round away from zero, negative values too.
    ini.WriteInteger(G, QStringLiteral("WinLeft"), -1);
    ini.WriteInteger(G, QStringLiteral("WinTop"), 1);
    // With a factor of 1.5 the two values become -1.5 and 1.5. The desktop must reach left of 0
    // here, or the placement correction would move -2 to 0 and hide the rounding.
    LoadGeneralSection(ini, Desktop(QRect(0, 0, 800, 600), QRect(-100, 0, 2000, 2000), 144));
    EXPECT_EQ(WinLeft, -2);
    EXPECT_EQ(WinTop, 2);
}

// ---------------------------------------------------------------------------
// [Files]

TEST_F(SettingsGeneral, ContentStringsUsePercentDelimitedText)
{
    struct Case
    {
        const char *Stored;
        QStringList Expected;
    };
    // An empty text must give an empty list, not a list with one empty item.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one%two%three", {"one", "two", "three"}},
        {"one%two three", {"one", "two", "three"}}, // unquoted blanks separate too
        {"\"two words\"%\"50%\"%\"say \"\"hi\"\"\"", {"two words", "50%", "say \"hi\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored);
        TMemIniFile ini(IniPath());
        ini.WriteString(F, QStringLiteral("ContentStrings"), QString::fromUtf8(c.Stored));
        LoadFilesSection(ini);
        EXPECT_EQ(ContentStrings, c.Expected);
    }

    // Only items that need quotes get them: the blank in "a b" and the delimiter in "x%y" call for
    // them, plain does not.
    ContentStrings = {QStringLiteral("a b"), QStringLiteral("x%y"), QStringLiteral("plain")};
    TMemIniFile ini(IniPath());
    SaveFilesSection(ini);
    EXPECT_EQ(ini.ReadString(F, QStringLiteral("ContentStrings"), QString()), QStringLiteral("\"a b\"%\"x%y\"%plain"));
}

// The limit takes effect on load and cuts from the end, so of the 45 stored items the last five,
// text40 to text44, are dropped.
TEST_F(SettingsGeneral, ContentStringsKeepTheFirst40)
{
    QStringList items;
    for (int i = 0; i < 45; ++i)
        items << QStringLiteral("text%1").arg(i);
    TMemIniFile ini(IniPath());
    ini.WriteString(F, QStringLiteral("ContentStrings"), items.join(u'%'));
    LoadFilesSection(ini);
    ASSERT_EQ(ContentStrings.size(), 40);
    EXPECT_EQ(ContentStrings.first(), QStringLiteral("text0"));
    EXPECT_EQ(ContentStrings.last(), QStringLiteral("text39"));
}

// Rules are numbered from 0 and read until a mask is missing or empty. With FileColor0 and
// FileColor2 alone, the second is never reached. An unusable colour does not end the list: the
// rule stays and its colour becomes 0.
TEST_F(SettingsGeneral, FileColorRulesStopAtTheFirstMissingOrEmptyMask)
{
    struct Case
    {
        const char *Name;
        QByteArray Section;
        QList<QPair<QString, int32_t>> Expected;
    };
    const Case cases[] = {
        {"two rules, value missing reads 0",
         "FileColor0=*.txt\nFileColorValue0=255\nFileColor1=*.jpg\n",
         {{"*.txt", 255}, {"*.jpg", 0}}},
        {"gap ends the list",
         "FileColor0=*.txt\nFileColorValue0=1\nFileColor2=*.png\nFileColorValue2=2\n",
         {{"*.txt", 1}}},
        {"empty mask ends the list", "FileColor0=*.a\nFileColor1=\nFileColor2=*.b\n", {{"*.a", 0}}},
        {"no rule 0", "FileColor1=*.a\n", {}},
        {"negative, hex and junk values",
         "FileColor0=*.a\nFileColorValue0=-16777203\nFileColor1=*.b\n"
         "FileColorValue1=$FF\nFileColor2=*.c\nFileColorValue2=red\n",
         {{"*.a", -16777203}, {"*.b", 255}, {"*.c", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(testsupport::WriteFile(IniPath(), "[Files]\n" + c.Section));
        TMemIniFile ini(IniPath());
        LoadFilesSection(ini);
        QList<QPair<QString, int32_t>> got;
        for (const TFileColor &r : std::as_const(listFileColorValue))
            got.append({r.FileExtension, r.FileColor});
        EXPECT_EQ(got, c.Expected);
    }
}

// Five stored rules are replaced by three. The masks numbered 3 and 4 have to go, since the next
// load would read on past the new rules and bring *.old3 and *.old4 back.
TEST_F(SettingsGeneral, SavingFewerFileColorRulesDeletesTheOldMasksOnly)
{
    QByteArray section = "[Files]\n";
    // arg fills in each %1 of the text, so the pass for 3 gives FileColor3=*.old3 and
    // FileColorValue3=3.
    for (int i = 0; i < 5; ++i)
        section += QStringLiteral("FileColor%1=*.old%1\nFileColorValue%1=%1\n").arg(i).toUtf8();
    // There is no FoldColor2, and this gap is where the removal of these keys ends, so FoldColor3
    // stays.
    section += "FoldColor0=1\nFoldColor1=2\nFoldColor3=4\n";
    ASSERT_TRUE(testsupport::WriteFile(IniPath(), section));

    TMemIniFile ini(IniPath());
    listFileColorValue = {{"*.a", 10}, {"*.b", 20}, {"*.c", 30}};
    SaveFilesSection(ini);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ini.ValueExists(F, QStringLiteral("FileColor%1").arg(i))) << i;
    EXPECT_EQ(ini.ReadString(F, QStringLiteral("FileColor2"), QString()), QStringLiteral("*.c"));
    EXPECT_EQ(ini.ReadInteger(F, QStringLiteral("FileColorValue2"), 0), 30);
    EXPECT_FALSE(ini.ValueExists(F, QStringLiteral("FileColor3")));
    EXPECT_FALSE(ini.ValueExists(F, QStringLiteral("FileColor4")));
    // Stale values stay behind; nothing reads them without their mask.
    EXPECT_EQ(ini.ReadInteger(F, QStringLiteral("FileColorValue3"), -1), 3);
    EXPECT_EQ(ini.ReadInteger(F, QStringLiteral("FileColorValue4"), -1), 4);
    // The older keys go up to the first gap.
    EXPECT_FALSE(ini.ValueExists(F, QStringLiteral("FoldColor0")));
    EXPECT_FALSE(ini.ValueExists(F, QStringLiteral("FoldColor1")));
    EXPECT_TRUE(ini.ValueExists(F, QStringLiteral("FoldColor3")));

    LoadFilesSection(ini);
    ASSERT_EQ(listFileColorValue.size(), 3);
    EXPECT_EQ(listFileColorValue[1].FileExtension, QStringLiteral("*.b"));
    EXPECT_EQ(listFileColorValue[1].FileColor, 20);
}

// An empty mask written as FileColor1 would end the list on the next load and lose *.c. The save
// has to leave that rule out and close up the numbering, so that *.c is stored as number 1.
TEST_F(SettingsGeneral, RuleWithoutMasksDoesNotHideTheRulesAfterIt)
{
    listFileColorValue = {{"*.a", 1}, {"", 2}, {"*.c", 3}};
    TMemIniFile ini(IniPath());
    SaveFilesSection(ini);
    LoadFilesSection(ini);
    ASSERT_EQ(listFileColorValue.size(), 2);
    EXPECT_EQ(listFileColorValue[1].FileExtension, QStringLiteral("*.c"));
    EXPECT_EQ(listFileColorValue[1].FileColor, 3);
}

// A rule's mask and colour are written as a pair in the middle of the section, so with more rules
// the keys from HotTrackAndSingleClick on move further down.
TEST_F(SettingsGeneral, FilesAreWrittenInTheirOrder)
{
    listFileColorValue = {{"*.a", 1}};
    TMemIniFile ini(IniPath());
    SaveFilesSection(ini);
    const QStringList expected = {"ShowHiddenSystem",   "SortFolders",     "SortWithLogicalOrder",
                                  "ContentStrings",     "AlternateNames",  "CustomizeColors",
                                  "FileColor0",         "FileColorValue0", "HotTrackAndSingleClick",
                                  "HotTrackTimeMS",     "ShowCheckBoxes",  "ShowRectangleMarquee",
                                  "ThumbnailInInfotip", "AutoShowInfotip", "ShowListToolbar"};
    EXPECT_EQ(ini.ReadSection(F), expected);
}

// TearDown relies on this to keep the lists of one test out of the next.
TEST_F(SettingsGeneral, CloseFreesTheLists)
{
    ContentStrings = {QStringLiteral("x")};
    listFileColorValue = {{"*.a", 1}};
    CloseGeneralCatalogue();
    EXPECT_TRUE(ContentStrings.isEmpty());
    EXPECT_TRUE(listFileColorValue.isEmpty());
}

// ---------------------------------------------------------------------------
// [Colors], [Thumbnails], [Comparison], [QuickView]

TEST_F(SettingsGeneral, OtherSectionsAreWrittenInTheirOrder)
{
    // Some keys differ from their variables: ThumbSize is stored as Size, and OpenWithViewMode as
    // OpenWithMode. Renaming a key along with its variable would lose the value in files already
    // saved.
    TMemIniFile ini(IniPath());
    SaveColorsSection(ini);
    SaveThumbnailsSection(ini, 96);
    SaveComparisonSection(ini);
    SaveQuickViewSection(ini);
    EXPECT_EQ(ini.ReadSection(C),
              (QStringList{"UserColor", "ImmersiveSkin", "ColorBackground", "ColorTexte", "ColorSelection",
                           "ColorBackgrSelection", "ColorCurrTexte", "ColorCurrBckGrTexte", "ColorCompressed",
                           "ColorOdd", "SelectedBold", "OddLine"}));
    EXPECT_EQ(ini.ReadSection(T), (QStringList{"Size", "IExtractPrior", "ExtractForFolder"}));
    EXPECT_EQ(ini.ReadSection(K), (QStringList{"ColorMissing", "ColorModified", "UseInternalDiffTool",
                                               "PathOfExternalDiffTool", "ParamsOfExternalDiffTool"}));
    EXPECT_EQ(ini.ReadSection(Q), (QStringList{"SumatraPDFDefaultDisplayMode", "OpenWithMode"}));
}

TEST_F(SettingsGeneral, ColoursReadInEveryForm)
{
    struct Case
    {
        const char *Stored;
        int32_t Expected;
    };
    // Decimal and both hex forms are accepted, and 0xFF000005 wraps round to the negative number.
    // The word blue and the empty text are no numbers and give this key's default, 11382230, which
    // none of the readable rows expects.
    const Case cases[] = {
        {"-16777211", -16777211},  {"16711680", 16711680}, {"$FF0000", 16711680},
        {"0xFF000005", -16777211}, {"blue", 11382230},     {"", 11382230},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored);
        TMemIniFile ini(IniPath());
        ini.WriteString(C, QStringLiteral("ColorCurrBckGrTexte"), QLatin1String(c.Stored));
        LoadColorsSection(ini);
        EXPECT_EQ(ColorCurrBckGrTexte, c.Expected);
    }
}

// A missing key and a value that is no number both give true, the same default as in a load of the
// whole section.
TEST_F(SettingsGeneral, ImmersiveSkinKeyAlone)
{
    struct Case
    {
        const char *Stored; // nullptr: no key
        bool Expected;
    };
    for (const Case &c : {Case{nullptr, true}, Case{"0", false}, Case{"1", true}, Case{"x", true}}) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        // Starting from the opposite value shows that the call really assigns the variable, also
        // when the key is missing.
        ImmersiveSkin = !c.Expected;
        TMemIniFile ini(IniPath());
        if (c.Stored)
            ini.WriteString(C, QStringLiteral("ImmersiveSkin"), QLatin1String(c.Stored));
        ReadImmersiveSkinKey(ini);
        EXPECT_EQ(ImmersiveSkin, c.Expected);
    }
}

// A named colour is 0xFF000000 plus an index, seen as a negative int32_t. The last index is 30,
// for -16777186; 25 has no entry and 31 lies past the end. -1 has the same top byte, but its index
// is far too large. Numbers from 0 up are plain colours and have no palette entry.
TEST(SettingsGeneralColors, NamedColoursMapToPaletteEntries)
{
    struct Case
    {
        int32_t Color;
        bool Named;
        QPalette::ColorGroup Group;
        QPalette::ColorRole Role;
    };
    const Case cases[] = {
        {-16777211, true, QPalette::Active, QPalette::Base},            // window
        {-16777208, true, QPalette::Active, QPalette::Text},            // window text
        {-16777203, true, QPalette::Active, QPalette::Highlight},       // highlight
        {-16777202, true, QPalette::Active, QPalette::HighlightedText}, // highlighted text
        {-16777201, true, QPalette::Active, QPalette::Button},          // button face
        {-16777199, true, QPalette::Disabled, QPalette::Text},          // grey text
        {-16777193, true, QPalette::Active, QPalette::ToolTipText},     // tooltip text
        {-16777192, true, QPalette::Active, QPalette::ToolTipBase},     // tooltip background
        {-16777190, true, QPalette::Active, QPalette::Link},            // hot-tracked item
        {-16777186, true, QPalette::Active, QPalette::Window},          // menu bar (last index)
        {-16777191, false, {}, {}},                                     // index 25: unused
        {-16777185, false, {}, {}},                                     // index 31: beyond the table
        {-1, false, {}, {}},
        {0, false, {}, {}},
        {16711680, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Color);
        const std::optional<TSystemColorRole> ref = SystemColorPaletteRole(c.Color);
        ASSERT_EQ(ref.has_value(), c.Named);
        if (ref) {
            EXPECT_EQ(ref->Group, c.Group);
            EXPECT_EQ(ref->Role, c.Role);
        }
    }
}

// A plain colour is stored as 0xBBGGRR, with red in the low byte, the reverse of QColor's argument
// order. So 16711680 = 0xFF0000 is pure blue, and 11382230 = 0xADADD6 has D6 as its red part.
TEST(SettingsGeneralColors, ValuesBecomeColours)
{
    // Both entries get colours of their own, so a match below can come only from the palette
    // passed in, not from the desktop's.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(4, 5, 6));
    EXPECT_EQ(SettingColorToQColor(16711680, palette), QColor(0, 0, 255)); // blue-green-red order
    EXPECT_EQ(SettingColorToQColor(255, palette), QColor(255, 0, 0));
    EXPECT_EQ(SettingColorToQColor(12632256, palette), QColor(192, 192, 192));
    EXPECT_EQ(SettingColorToQColor(11382230, palette), QColor(0xD6, 0xAD, 0xAD));
    EXPECT_EQ(SettingColorToQColor(-16777211, palette), QColor(1, 2, 3));
    EXPECT_EQ(SettingColorToQColor(-16777203, palette), QColor(4, 5, 6));
    // The top byte of this number is 1F, neither 00 for a plain colour nor FF for a named one; the
    // next value is the unused index 25. Both give an invalid QColor, which a caller can tell from
    // black.
    EXPECT_FALSE(SettingColorToQColor(0x1FFFFFFF, palette).isValid());
    EXPECT_FALSE(SettingColorToQColor(-16777191, palette).isValid());
}

// ---------------------------------------------------------------------------
// [AutoUpdate]

TEST_F(SettingsGeneral, UpdateFrequencyOutsideItsRangeIsDaily)
{
    struct Case
    {
        const char *Stored;
        TAutoUpdateFrequency Expected;
    };
    // Only 0 to 3 stand for a frequency. A number outside is not moved to the nearest valid one: 4
    // becomes daily and not aufNever, and text that is no number gives daily as well.
    const Case cases[] = {{"0", aufDaily}, {"1", aufWeekly}, {"2", aufMonthly}, {"3", aufNever},
                          {"7", aufDaily}, {"4", aufDaily},  {"-1", aufDaily},  {"weekly", aufDaily}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored);
        // Starts from a value other than daily, so a load that assigned nothing would fail the
        // rows that expect daily.
        AutoUpdateFrequency = aufNever;
        TMemIniFile ini(IniPath());
        ini.WriteString(A, QStringLiteral("Frequency"), QLatin1String(c.Stored));
        LoadAutoUpdateSection(ini, kNow);
        EXPECT_EQ(AutoUpdateFrequency, c.Expected);
    }
}

// Two rules apply in turn. A LastChecked later than now is replaced by now less 60 days, while now
// itself is kept. DontAskBefore must then lie within 31 days of LastChecked, before or after it.
// It may therefore be in the future: 31 days after checked is 21 days after kNow.
TEST_F(SettingsGeneral, UpdateStampsFollowTheFutureAnd31DayRules)
{
    const QDateTime fallback = kNow.addDays(-60);
    const QDateTime checked = kNow.addDays(-10);
    struct Case
    {
        const char *Name;
        QVariant LastChecked;   // QDateTime, a text, or nothing
        QVariant DontAskBefore; // the same
        QDateTime ExpectedChecked;
        QDateTime ExpectedDontAsk;
    };
    // The distance counts whole days, so 31 days and 23 hours still pass as 31. The row on the
    // corrected stamp shows the order of the rules: LastChecked falls back to 60 days before kNow,
    // and DontAskBefore, at 40 days before, is 20 days from it and kept. Measured from the stored
    // stamp, 5 days after kNow, it would be 45 days off and replaced.
    const Case cases[] = {
        {"both missing", {}, {}, fallback, fallback},
        {"past stamp kept", checked, checked.addDays(2), checked, checked.addDays(2)},
        {"future stamp replaced", kNow.addDays(1), kNow.addDays(1), fallback, fallback},
        {"a second in the future", kNow.addSecs(1), {}, fallback, fallback},
        {"now itself kept", kNow, kNow, kNow, kNow},
        {"unreadable", QStringLiteral("soon"), QStringLiteral("later"), fallback, fallback},
        {"31 days after kept", checked, checked.addDays(31), checked, checked.addDays(31)},
        {"31 days 23 hours after kept", checked, checked.addDays(31).addSecs(23 * 3600), checked,
         checked.addDays(31).addSecs(23 * 3600)},
        {"32 days after replaced", checked, checked.addDays(32), checked, fallback},
        {"31 days before kept", checked, checked.addDays(-31), checked, checked.addDays(-31)},
        {"32 days before replaced", checked, checked.addDays(-32), checked, fallback},
        {"compared with the corrected stamp", kNow.addDays(5), fallback.addDays(20), fallback, fallback.addDays(20)},
        {"comma decimal separator",
         QStringLiteral("46188,5"),
         {},
         QDateTime(QDate(2026, 6, 15), QTime(12, 0)),
         fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TMemIniFile ini(IniPath());
        // An empty QVariant writes nothing, so its key stays missing. Text goes in through
        // WriteString, which allows content that WriteDateTime would not produce, such as a word
        // or a decimal comma.
        auto put = [&](const char *key, const QVariant &v) {
            if (v.typeId() == QMetaType::QDateTime)
                ini.WriteDateTime(A, QLatin1String(key), v.toDateTime());
            else if (v.typeId() == QMetaType::QString)
                ini.WriteString(A, QLatin1String(key), v.toString());
        };
        put("LastChecked", c.LastChecked);
        put("DontAskBefore", c.DontAskBefore);
        LoadAutoUpdateSection(ini, kNow);
        EXPECT_EQ(AutoUpdateLastChecked, c.ExpectedChecked);
        EXPECT_EQ(AutoUpdateDontAskBefore, c.ExpectedDontAsk);
    }
}

// The value in memory differs from the stored one, so a save that wrote DontAskBefore after all
// would show. In a new file the save must not add the key either.
TEST_F(SettingsGeneral, SettingsSaveLeavesDontAskBeforeAlone)
{
    TMemIniFile ini(IniPath());
    const QDateTime stored(QDate(2026, 1, 2), QTime(3, 4, 5));
    ini.WriteDateTime(A, QStringLiteral("DontAskBefore"), stored);
    AutoUpdateLastChecked = QDateTime(QDate(2026, 6, 1), QTime(8, 30));
    AutoUpdateDontAskBefore = QDateTime(QDate(2026, 6, 20), QTime(0, 0));
    AutoUpdateFrequency = aufWeekly;
    AutoGetNewsRSS = false;
    SaveAutoUpdateSection(ini);
    // DontAskBefore stands first because it was already there when the save added the other three
    // after it.
    EXPECT_EQ(ini.ReadSection(A), (QStringList{"DontAskBefore", "LastChecked", "Frequency", "GetNewsRSS"}));
    EXPECT_EQ(ini.ReadDateTime(A, QStringLiteral("DontAskBefore"), QDateTime()), stored);
    EXPECT_EQ(ini.ReadDateTime(A, QStringLiteral("LastChecked"), QDateTime()), AutoUpdateLastChecked);
    EXPECT_EQ(ini.ReadInteger(A, QStringLiteral("Frequency"), -1), 1);
    EXPECT_FALSE(ini.ReadBool(A, QStringLiteral("GetNewsRSS"), true));

    TMemIniFile fresh(IniPath("fresh.ini"));
    SaveAutoUpdateSection(fresh);
    EXPECT_EQ(fresh.ReadSection(A), (QStringList{"LastChecked", "Frequency", "GetNewsRSS"}));
}

// WriteAutoUpdateStamps writes both stamps, unlike the settings save, which leaves DontAskBefore
// out. 1 June 2026 is day 46174 and 18:00 is .75 of a day; under the German locale a dot must
// still appear.
TEST_F(SettingsGeneral, UpdateStampsAreWrittenWithADot)
{
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AutoUpdateLastChecked = QDateTime(QDate(2026, 6, 1), QTime(18, 0));
    AutoUpdateDontAskBefore = QDateTime(QDate(2026, 6, 3), QTime(6, 0));
    TMemIniFile ini(IniPath());
    WriteAutoUpdateStamps(ini);
    QLocale::setDefault(savedLocale);

    EXPECT_EQ(ini.ReadSection(A), (QStringList{"LastChecked", "DontAskBefore"}));
    EXPECT_EQ(ini.ReadString(A, QStringLiteral("LastChecked"), QString()), QStringLiteral("46174.75"));
    EXPECT_EQ(ini.ReadString(A, QStringLiteral("DontAskBefore"), QString()), QStringLiteral("46176.25"));
    // Both stamps pass the rules of the load unchanged, as they lie before kNow and only a day and
    // a half apart.
    LoadAutoUpdateSection(ini, kNow);
    EXPECT_EQ(AutoUpdateLastChecked, QDateTime(QDate(2026, 6, 1), QTime(18, 0)));
    EXPECT_EQ(AutoUpdateDontAskBefore, QDateTime(QDate(2026, 6, 3), QTime(6, 0)));
}
