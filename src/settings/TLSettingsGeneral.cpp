/*
 * Holds the program-wide settings as namespace variables and moves them between memory and the
 * main ini, with a load and a save for each section. A load replaces missing or unusable values by
 * defaults; a save changes the ini object and leaves writing the file to its owner. Window and
 * thumbnail sizes are kept in screen pixels in memory but at 96 dots per inch in the ini, so both
 * directions need the same screen resolution. The overloads without a geometry, resolution or time
 * look up the current one and pass it on. InitGeneralFontDefaults belongs before the [General]
 * load, which falls back to the font it finds.
 */
#include "settings/TLSettingsGeneral.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingKeys.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace TrovelanderSetting {

namespace {

// Upper limit for keys that merely may not be negative.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
// [General]
constexpr TIntKey kOngletChoisit{"OngletChoisit", 0, 0, kInt32Max};
// A value outside the range gives the default, not the nearest limit: a stored 256 is read as 0,
// not as 255.
constexpr TIntKey kFormatSize{"FormatSize", 0, 0, 255};
// The four window keys have no range of their own, because a monitor to the left of or above the
// first one has negative coordinates. FitMainWindowPlacement corrects the values once they are
// scaled.
constexpr TIntKey kWinTop{"WinTop", 0};
constexpr TIntKey kWinLeft{"WinLeft", 0};
constexpr TIntKey kWinWidth{"WinWidth", 0};
constexpr TIntKey kWinHeight{"WinHeight", 0};
// A share in percent, so it is not scaled with the screen resolution as the window sizes are.
constexpr TIntKey kSplitterPercent{"SplitterPercent", 50, 0, 100};
// [Files]
constexpr TIntKey kHotTrackTimeMS{"HotTrackTimeMS", 400, 0, kInt32Max};
// [Thumbnails]
constexpr TIntKey kThumbSize{"Size", 100, kThumbSizeMin, kThumbSizeMax};
constexpr TIntKey kIExtractPrior{"IExtractPrior", 0, 0, 2};
// [AutoUpdate]
constexpr TIntKey kFrequency{"Frequency", aufDaily, aufDaily, aufNever};
// [QuickView]
constexpr TIntKey kSumatraPDFDefaultDisplayMode{"SumatraPDFDefaultDisplayMode", 0};
constexpr TIntKey kOpenWithMode{"OpenWithMode", 0};

} // namespace

// ---- [General] ----
bool CentralToolBarVisible = true;
bool TjrsmmOnglet = true;
// The variables start with the same values the loads fall back to. Where a default is a TIntKey
// both take it from there; the others are written out twice and have to be changed in both places.
int32_t OngletChoisit = kOngletChoisit.Default;
int32_t FormatSize = kFormatSize.Default;
bool PutInSysTray = false;
bool PutInSysTrayOnClose = false;
bool WinMaximized = true;
// Window rectangle in real screen pixels. The zero size means "not set" and becomes three quarters
// of the first monitor during the load.
int32_t WinTop = 0;
int32_t WinLeft = 0;
int32_t WinWidth = 0;
int32_t WinHeight = 0;
bool GridLine = false;
bool UnderlineFolders = true;
bool ShowColumnLastAccDate = false;
bool ShowColumnCreationDate = false;
bool ShowColumnAttributes = false;
bool RunOnce = false;
bool GUIFontUseSystem = true;
// Stays empty until InitGeneralFontDefaults or a load supplies a family.
QString GUIFont;
int32_t GUIFontSize = 9;
bool BrowseTroughShell = true;
int32_t SplitterPercent = kSplitterPercent.Default;
// Stored under the key "LastTheme", not under the variable's name.
QString SkinManagerSkin = QStringLiteral("Alien");
bool ForceSharedOverlay = true;
bool UseSystemForFileOperationsForVistaUp = false;
bool ShowOldToolbars = false;
bool ShowRibbonExpanded = true;
bool Use64bitsContextMenu = true;
bool DisplayAppBarWithBigIcons = false;
bool DisplayFolderTabAtBottom = true;

// ---- [Files] ----
bool ShowHiddenSystem = false;
bool SortFolders = false;
bool SortWithLogicalOrder = true;
// Kept in one ini value, with the entries joined by '%'.
QStringList ContentStrings;
bool AlternateNames = false;
bool CustomizeColors = true;
// The order counts: a rule's position gives the number of its keys in the ini.
QList<TFileColor> listFileColorValue;
bool HotTrackAndSingleClick = false;
int32_t HotTrackTimeMS = kHotTrackTimeMS.Default;
bool ShowCheckBoxes = true;
bool ShowRectangleMarquee = true;
bool ThumbnailInInfotip = true;
bool AutoShowInfotip = true;
bool ShowListToolbar = true;

// ---- [Colors] ----
namespace {
// A top byte of 0xFF marks a desktop colour given by index rather than by its parts: here index 5,
// the window background, which SystemColorPaletteRole looks up in the palette.
constexpr int32_t kClWindow = -16777211;     // 0xFF000005
constexpr int32_t kClWindowText = -16777208; // 0xFF000008
constexpr int32_t kClHighlight = -16777203;  // 0xFF00000D
} // namespace
bool UserColor = true;
bool ImmersiveSkin = true;
int32_t ColorBackground = kClWindow;
int32_t ColorTexte = kClWindowText;
int32_t ColorSelection = kClHighlight;
int32_t ColorBackgrSelection = kClWindow;
int32_t ColorCurrTexte = 0;
int32_t ColorCurrBckGrTexte = 11382230;
int32_t ColorCompressed = 16711680;
int32_t ColorOdd = 12632256;
bool SelectedBold = false;
bool OddLine = true;

// ---- [Thumbnails] ----
int32_t ThumbSize = kThumbSize.Default;
int32_t ThIExtractPrior = kIExtractPrior.Default;
bool ThExtractForFolder = true;

// ---- [AutoUpdate] ----
TAutoUpdateFrequency AutoUpdateFrequency = aufDaily;
// Worked out once at program start. The load computes its own fallback from the time it is given,
// using kAutoUpdateFallbackDays, so the two counts of days should stay equal.
QDateTime AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-60);
// Relies on the variable above being initialised first, which holds because variables of one
// source file are initialised in the order they are written.
QDateTime AutoUpdateDontAskBefore = AutoUpdateLastChecked;
bool AutoGetNewsRSS = true;

// ---- [Comparison] ----
int32_t ColorMissing = 12303359;
int32_t ColorModified = 14540287;
bool UseInternalDiffTool = true;
QString PathOfExternalDiffTool;
QString ParamsOfExternalDiffTool = QStringLiteral("%1 %2");

// ---- [QuickView] ----
int32_t SumatraPDFDefaultDisplayModeIdx = 0;
int32_t OpenWithViewMode = 0;

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kFiles = QStringLiteral("Files");
const QString kColors = QStringLiteral("Colors");
const QString kThumbnails = QStringLiteral("Thumbnails");
const QString kAutoUpdate = QStringLiteral("AutoUpdate");
const QString kComparison = QStringLiteral("Comparison");
const QString kQuickView = QStringLiteral("QuickView");

// Applied when the list is loaded; the save writes the list at whatever length it has.
constexpr qsizetype kMaxContentStrings = 40;
constexpr int kAutoUpdateFallbackDays = 60;
constexpr int64_t kMaxStampDistanceDays = 31;
constexpr int64_t kMsPerDay = 86400000;

// value * numerator / denominator, rounded to the nearest integer with
// halves away from zero, in 64 bits so no product overflows.
int32_t MulDivRound(int32_t value, int32_t numerator, int32_t denominator)
{
    // Guards the division; the value comes back unscaled.
    if (denominator <= 0)
        return value;
    const int64_t product = int64_t(value) * numerator;
    // Adding half the denominator to the magnitude before dividing does the rounding. 50 scaled
    // from 96 to 120 dots per inch is 6000 + 48 = 6048, divided by 96 gives 63 (exactly 62.5). The
    // sign is put back afterwards, so -50 gives -63.
    const int64_t magnitude = (std::llabs(product) + denominator / 2) / denominator;
    const int64_t result = product < 0 ? -magnitude : magnitude;
    // Scaling up can leave the 32-bit range: the largest 32-bit value at 192 dots per inch would
    // double, and is held at the limit instead of wrapping to a negative number.
    return int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

// From the ini to the screen: 100 becomes 150 at 144 dots per inch.
int32_t From96Dpi(int32_t value, int32_t screenDpi)
{
    return MulDivRound(value, screenDpi, 96);
}

// From the screen to the ini. Rounding can move a size by one pixel: at 144 dots per inch 100 is
// stored as 67 and loads as 101, which is stored as 67 again and so does not drift further.
int32_t To96Dpi(int32_t value, int32_t screenDpi)
{
    return MulDivRound(value, 96, screenDpi);
}

QString Numbered(const char *prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

// Deletes prefix0, prefix1, ... up to the first one that is missing.
void DeleteNumberedKeys(TMemIniFile &ini, const QString &section, const char *prefix)
{
    // The number follows the prefix directly, so the prefix "FileColor" matches "FileColor0" but
    // leaves "FileColorValue0" alone.
    for (int i = 0;; ++i) {
        const QString key = Numbered(prefix, i);
        if (!ini.ValueExists(section, key))
            return;
        ini.DeleteKey(section, key);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Screens and the main window placement

TDesktopGeometry MainWindowDesktopGeometry()
{
    // Starts with a made-up 1024 x 768 screen, so callers get a usable rectangle even without a
    // GUI application or a screen. ScreenDpi then keeps the value its type gives it.
    TDesktopGeometry d;
    d.FirstMonitor = QRect(0, 0, 1024, 768);
    d.VirtualDesktop = d.FirstMonitor;
    // The cast also yields null when there is no application object at all or just a console one;
    // asking for screens needs the GUI kind.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return d;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty() || !screens.first())
        return d;
    d.FirstMonitor = screens.first()->geometry();
    // The area spanned by the first screen and its virtual siblings. Its top left corner can be
    // negative when a monitor stands to the left or above.
    d.VirtualDesktop = screens.first()->virtualGeometry();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        const int dpi = qRound(primary->logicalDotsPerInch());
        // A resolution of zero would make the later scaling meaningless, so the default stays in
        // that case.
        if (dpi > 0)
            d.ScreenDpi = dpi;
    }
    return d;
}

// Corrects the size first, because the position test depends on it. On a single 1024 x 768 screen
// a size of 0 x 0 becomes 768 x 576; a left of 500 would then end at 1268, beyond 1024, so the
// window moves to 0. A positive size is never reduced: a window larger than the desktop goes to
// the top left corner and keeps its size.
void FitMainWindowPlacement(int32_t &left, int32_t &top, int32_t &width, int32_t &height,
                            const TDesktopGeometry &desktop)
{
    // A negative size (a hand edit) would give a window nobody can see or grab.
    if (width <= 0)
        width = desktop.FirstMonitor.width() * 3 / 4;
    // Width and height are judged separately, so one bad value does not discard the other.
    if (height <= 0)
        height = desktop.FirstMonitor.height() * 3 / 4;
    const QRect &v = desktop.VirtualDesktop;
    // 64-bit sums: hand-edited values near the 32-bit limits must not wrap.
    if (top < v.top() || int64_t(top) + height > int64_t(v.top()) + v.height())
        top = v.top();
    // The edge is computed as left plus width because QRect::right() is one less than the true
    // edge. A window that touches the edge exactly is left where it is.
    if (left < v.left() || int64_t(left) + width > int64_t(v.left()) + v.width())
        left = v.left();
}

// ---------------------------------------------------------------------------
// [General]

void InitGeneralFontDefaults()
{
    // Meant to run before LoadGeneralSection, which keeps these values when the system font is in
    // use or a font key is missing. Run afterwards, it would replace the font the user has chosen.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return; // no desktop font without a GUI application: keep the built-in values
    const QFont font = QGuiApplication::font();
    if (!font.family().isEmpty())
        GUIFont = font.family();
    // Qt answers -1 here for a font whose size was set in pixels.
    int size = font.pointSize();
    if (size <= 0 && font.pixelSize() > 0) {
        // A font given in pixels: its point size at the screen's resolution.
        const int dpi = MainWindowDesktopGeometry().ScreenDpi;
        // There are 72 points to the inch: 16 pixels at 96 dots per inch make 12 points.
        size = qRound(font.pixelSize() * 72.0 / dpi);
    }
    if (size > 0)
        GUIFontSize = size;
}

void LoadGeneralSection(TMemIniFile &ini)
{
    LoadGeneralSection(ini, MainWindowDesktopGeometry());
}

void LoadGeneralSection(TMemIniFile &ini, const TDesktopGeometry &desktop)
{
    const QString &s = kGeneral;
    // The defaults are given as constants, not as the variables' current values, so loading again
    // resets a key that has since disappeared from the ini.
    CentralToolBarVisible = ini.ReadBool(s, QStringLiteral("CentralToolBarVisible"), true);
    TjrsmmOnglet = ini.ReadBool(s, QStringLiteral("TjrsmmOnglet"), true);
    OngletChoisit = ReadIntKey(ini, s, kOngletChoisit);
    FormatSize = ReadIntKey(ini, s, kFormatSize);
    PutInSysTray = ini.ReadBool(s, QStringLiteral("PutInSysTray"), false);
    PutInSysTrayOnClose = ini.ReadBool(s, QStringLiteral("PutInSysTrayOnClose"), false);
    WinMaximized = ini.ReadBool(s, QStringLiteral("WinMaximized"), true);
    // The stored value is at 96 dots per inch: a top of 100 becomes 150 on a screen with 144.
    WinTop = From96Dpi(ReadIntKey(ini, s, kWinTop), desktop.ScreenDpi);
    WinLeft = From96Dpi(ReadIntKey(ini, s, kWinLeft), desktop.ScreenDpi);
    WinWidth = From96Dpi(ReadIntKey(ini, s, kWinWidth), desktop.ScreenDpi);
    WinHeight = From96Dpi(ReadIntKey(ini, s, kWinHeight), desktop.ScreenDpi);
    // Has to follow the four reads above, since the desktop rectangle is in real pixels and can be
    // compared only with scaled values. This is also where missing size keys, read as 0, get a
    // usable size.
    FitMainWindowPlacement(WinLeft, WinTop, WinWidth, WinHeight, desktop);
    GridLine = ini.ReadBool(s, QStringLiteral("GridLine"), false);
    UnderlineFolders = ini.ReadBool(s, QStringLiteral("UnderlineFolders"), true);
    ShowColumnLastAccDate = ini.ReadBool(s, QStringLiteral("ShowColumnLastAccDate"), false);
    ShowColumnCreationDate = ini.ReadBool(s, QStringLiteral("ShowColumnCreationDate"), false);
    ShowColumnAttributes = ini.ReadBool(s, QStringLiteral("ShowColumnAttributes"), false);
    RunOnce = ini.ReadBool(s, QStringLiteral("RunOnce"), false);
    GUIFontUseSystem = ini.ReadBool(s, QStringLiteral("GUIFontUseSystem"), true);
    // With the system font the stored keys are not looked at, and the variables keep what
    // InitGeneralFontDefaults found.
    if (!GUIFontUseSystem) {
        // Here the fallback is the current value, so a missing key keeps the desktop's font rather
        // than a fixed one.
        GUIFont = ini.ReadString(s, QStringLiteral("GUIFont"), GUIFont);
        GUIFontSize = ini.ReadInteger(s, QStringLiteral("GUIFontSize"), GUIFontSize);
    }
    BrowseTroughShell = ini.ReadBool(s, QStringLiteral("BrowseTroughShell"), true);
    SplitterPercent = ReadIntKey(ini, s, kSplitterPercent);
    SkinManagerSkin = ini.ReadString(s, QStringLiteral("LastTheme"), QStringLiteral("Alien"));
    ForceSharedOverlay = ini.ReadBool(s, QStringLiteral("ForceSharedOverlay"), true);
    UseSystemForFileOperationsForVistaUp =
        ini.ReadBool(s, QStringLiteral("UseSystemForFileOperationsForVistaUp"), false);
    ShowOldToolbars = ini.ReadBool(s, QStringLiteral("ShowOldToolbars"), false);
    ShowRibbonExpanded = ini.ReadBool(s, QStringLiteral("ShowRibbonExpanded"), true);
    Use64bitsContextMenu = ini.ReadBool(s, QStringLiteral("Use64bitsContextMenu"), true);
    DisplayAppBarWithBigIcons = ini.ReadBool(s, QStringLiteral("DisplayAppBarWithBigIcons"), false);
    DisplayFolderTabAtBottom = ini.ReadBool(s, QStringLiteral("DisplayFolderTabAtBottom"), true);
}

void SaveGeneralSection(TMemIniFile &ini)
{
    SaveGeneralSection(ini, MainWindowDesktopGeometry());
}

// Changes the ini object in memory; its owner writes the file. The geometry must have the
// resolution the window variables were scaled with, or the window changes size at the next start.
void SaveGeneralSection(TMemIniFile &ini, const TDesktopGeometry &desktop)
{
    const QString &s = kGeneral;
    ini.WriteBool(s, QStringLiteral("TjrsmmOnglet"), TjrsmmOnglet);
    WriteIntKey(ini, s, kOngletChoisit, OngletChoisit);
    ini.WriteBool(s, QStringLiteral("CentralToolBarVisible"), CentralToolBarVisible);
    WriteIntKey(ini, s, kFormatSize, FormatSize);
    ini.WriteBool(s, QStringLiteral("PutInSysTray"), PutInSysTray);
    ini.WriteBool(s, QStringLiteral("PutInSysTrayOnClose"), PutInSysTrayOnClose);
    ini.WriteBool(s, QStringLiteral("WinMaximized"), WinMaximized);
    // Undoes the scaling of the load: 1200 pixels at 144 dots per inch are stored as 800.
    WriteIntKey(ini, s, kWinTop, To96Dpi(WinTop, desktop.ScreenDpi));
    WriteIntKey(ini, s, kWinLeft, To96Dpi(WinLeft, desktop.ScreenDpi));
    WriteIntKey(ini, s, kWinWidth, To96Dpi(WinWidth, desktop.ScreenDpi));
    WriteIntKey(ini, s, kWinHeight, To96Dpi(WinHeight, desktop.ScreenDpi));
    ini.WriteBool(s, QStringLiteral("GridLine"), GridLine);
    ini.WriteBool(s, QStringLiteral("UnderlineFolders"), UnderlineFolders);
    ini.WriteBool(s, QStringLiteral("ShowColumnLastAccDate"), ShowColumnLastAccDate);
    ini.WriteBool(s, QStringLiteral("ShowColumnCreationDate"), ShowColumnCreationDate);
    ini.WriteBool(s, QStringLiteral("ShowColumnAttributes"), ShowColumnAttributes);
    ini.WriteBool(s, QStringLiteral("GUIFontUseSystem"), GUIFontUseSystem);
    if (GUIFontUseSystem) {
        // The desktop's font may change between runs: a stored copy would go stale.
        ini.DeleteKey(s, QStringLiteral("GUIFont"));
        ini.DeleteKey(s, QStringLiteral("GUIFontSize"));
    } else {
        ini.WriteString(s, QStringLiteral("GUIFont"), GUIFont);
        ini.WriteInteger(s, QStringLiteral("GUIFontSize"), GUIFontSize);
    }
    // Read by the main process before the settings are loaded, to pick the language early.
    ini.WriteInteger(s, QStringLiteral("LanguageID"), TLCurrentLanguageID());
    ini.WriteBool(s, QStringLiteral("BrowseTroughShell"), BrowseTroughShell);
    // The literal name has to stay the same as the one in kSplitterPercent, which the load reads.
    ini.WriteInteger(s, QStringLiteral("SplitterPercent"), SplitterPercent);
    ini.WriteString(s, QStringLiteral("LastTheme"), SkinManagerSkin);
    ini.WriteBool(s, QStringLiteral("ForceSharedOverlay"), ForceSharedOverlay);
    ini.WriteBool(s, QStringLiteral("UseSystemForFileOperationsForVistaUp"), UseSystemForFileOperationsForVistaUp);
    ini.WriteBool(s, QStringLiteral("ShowOldToolbars"), ShowOldToolbars);
    ini.WriteBool(s, QStringLiteral("ShowRibbonExpanded"), ShowRibbonExpanded);
    ini.WriteBool(s, QStringLiteral("Use64bitsContextMenu"), Use64bitsContextMenu);
    ini.WriteBool(s, QStringLiteral("DisplayAppBarWithBigIcons"), DisplayAppBarWithBigIcons);
    ini.WriteBool(s, QStringLiteral("DisplayFolderTabAtBottom"), DisplayFolderTabAtBottom);
    ini.WriteBool(s, QStringLiteral("RunOnce"), RunOnce);
}

// ---------------------------------------------------------------------------
// [Files]

void LoadFilesSection(TMemIniFile &ini)
{
    const QString &s = kFiles;
    ShowHiddenSystem = ini.ReadBool(s, QStringLiteral("ShowHiddenSystem"), false);
    SortFolders = ini.ReadBool(s, QStringLiteral("SortFolders"), false);
    SortWithLogicalOrder = ini.ReadBool(s, QStringLiteral("SortWithLogicalOrder"), true);
    ContentStrings = DelimitedTextToList(ini.ReadString(s, QStringLiteral("ContentStrings"), QString()), u'%');
    // Keeps the first entries and drops the tail.
    if (ContentStrings.size() > kMaxContentStrings)
        ContentStrings.resize(kMaxContentStrings);
    AlternateNames = ini.ReadBool(s, QStringLiteral("AlternateNames"), false);
    CustomizeColors = ini.ReadBool(s, QStringLiteral("CustomizeColors"), true);
    // The rules are appended below, so without this a second load would double them.
    listFileColorValue.clear();
    // The list has no stored count; the first missing or empty number ends it. With FileColor0,
    // FileColor1 and FileColor3 in the ini, two rules are loaded.
    for (int i = 0;; ++i) {
        const QString masks = ini.ReadString(s, Numbered("FileColor", i), QString());
        if (masks.isEmpty())
            break;
        // A rule without a colour key gets 0, which SettingColorToQColor turns into black.
        listFileColorValue.append(TFileColor{masks, ini.ReadInteger(s, Numbered("FileColorValue", i), 0)});
    }
    HotTrackAndSingleClick = ini.ReadBool(s, QStringLiteral("HotTrackAndSingleClick"), false);
    // A negative time is refused and gives 400.
    HotTrackTimeMS = ReadIntKey(ini, s, kHotTrackTimeMS);
    ShowCheckBoxes = ini.ReadBool(s, QStringLiteral("ShowCheckBoxes"), true);
    ShowRectangleMarquee = ini.ReadBool(s, QStringLiteral("ShowRectangleMarquee"), true);
    ThumbnailInInfotip = ini.ReadBool(s, QStringLiteral("ThumbnailInInfotip"), true);
    AutoShowInfotip = ini.ReadBool(s, QStringLiteral("AutoShowInfotip"), true);
    ShowListToolbar = ini.ReadBool(s, QStringLiteral("ShowListToolbar"), true);
}

void SaveFilesSection(TMemIniFile &ini)
{
    const QString &s = kFiles;
    ini.WriteBool(s, QStringLiteral("ShowHiddenSystem"), ShowHiddenSystem);
    ini.WriteBool(s, QStringLiteral("SortFolders"), SortFolders);
    ini.WriteBool(s, QStringLiteral("SortWithLogicalOrder"), SortWithLogicalOrder);
    ini.WriteString(s, QStringLiteral("ContentStrings"), ListToDelimitedText(ContentStrings, u'%'));
    ini.WriteBool(s, QStringLiteral("AlternateNames"), AlternateNames);
    ini.WriteBool(s, QStringLiteral("CustomizeColors"), CustomizeColors);

    // Old mask keys have to go first, or a shortened list would be followed by rules from the
    // previous save. The colour keys may stay behind, since the load reads one only after finding
    // a mask text with the same number.
    DeleteNumberedKeys(ini, s, "FileColor");
    // Loading stops at the first empty mask text, so a rule without masks
    // would hide every rule after it: such rules are not written.
    int i = 0;
    // The const view keeps the loop from detaching the list, which Qt shares between copies.
    for (const TFileColor &rule : std::as_const(listFileColorValue)) {
        if (rule.FileExtension.isEmpty())
            continue;
        ini.WriteString(s, Numbered("FileColor", i), rule.FileExtension);
        ini.WriteInteger(s, Numbered("FileColorValue", i), rule.FileColor);
        // Counts written rules, not list positions, so a skipped rule leaves no gap: of three
        // rules with the middle one blank, the third is stored as number 1.
        ++i;
    }
    // Neither the load nor the save of this section uses these keys; they are just removed.
    DeleteNumberedKeys(ini, s, "FoldColor");

    ini.WriteBool(s, QStringLiteral("HotTrackAndSingleClick"), HotTrackAndSingleClick);
    WriteIntKey(ini, s, kHotTrackTimeMS, HotTrackTimeMS);
    ini.WriteBool(s, QStringLiteral("ShowCheckBoxes"), ShowCheckBoxes);
    ini.WriteBool(s, QStringLiteral("ShowRectangleMarquee"), ShowRectangleMarquee);
    ini.WriteBool(s, QStringLiteral("ThumbnailInInfotip"), ThumbnailInInfotip);
    ini.WriteBool(s, QStringLiteral("AutoShowInfotip"), AutoShowInfotip);
    ini.WriteBool(s, QStringLiteral("ShowListToolbar"), ShowListToolbar);
}

// ---------------------------------------------------------------------------
// [Colors]

void ReadImmersiveSkinKey(TMemIniFile &ini)
{
    // Separate from LoadColorsSection so this one key can be read without touching the other
    // colours. The full load calls it too, which keeps the default in a single place.
    ImmersiveSkin = ini.ReadBool(kColors, QStringLiteral("ImmersiveSkin"), true);
}

void LoadColorsSection(TMemIniFile &ini)
{
    const QString &s = kColors;
    UserColor = ini.ReadBool(s, QStringLiteral("UserColor"), true);
    ReadImmersiveSkinKey(ini);
    // The colours go through ReadInteger, not ReadIntKey: a colour written in hexadecimal, such as
    // 0xFF000005, has to wrap to the negative number -16777211, where ReadIntKey would refuse it
    // as too large and give the default.
    ColorBackground = ini.ReadInteger(s, QStringLiteral("ColorBackground"), kClWindow);
    ColorTexte = ini.ReadInteger(s, QStringLiteral("ColorTexte"), kClWindowText);
    ColorSelection = ini.ReadInteger(s, QStringLiteral("ColorSelection"), kClHighlight);
    ColorBackgrSelection = ini.ReadInteger(s, QStringLiteral("ColorBackgrSelection"), kClWindow);
    ColorCurrTexte = ini.ReadInteger(s, QStringLiteral("ColorCurrTexte"), 0);
    ColorCurrBckGrTexte = ini.ReadInteger(s, QStringLiteral("ColorCurrBckGrTexte"), 11382230);
    ColorCompressed = ini.ReadInteger(s, QStringLiteral("ColorCompressed"), 16711680);
    ColorOdd = ini.ReadInteger(s, QStringLiteral("ColorOdd"), 12632256);
    SelectedBold = ini.ReadBool(s, QStringLiteral("SelectedBold"), false);
    OddLine = ini.ReadBool(s, QStringLiteral("OddLine"), true);
}

void SaveColorsSection(TMemIniFile &ini)
{
    const QString &s = kColors;
    ini.WriteBool(s, QStringLiteral("UserColor"), UserColor);
    ini.WriteBool(s, QStringLiteral("ImmersiveSkin"), ImmersiveSkin);
    // A desktop colour is saved as its index code, not as the shade it shows at the moment, so it
    // keeps following the palette after the desktop's colours change.
    ini.WriteInteger(s, QStringLiteral("ColorBackground"), ColorBackground);
    ini.WriteInteger(s, QStringLiteral("ColorTexte"), ColorTexte);
    ini.WriteInteger(s, QStringLiteral("ColorSelection"), ColorSelection);
    ini.WriteInteger(s, QStringLiteral("ColorBackgrSelection"), ColorBackgrSelection);
    ini.WriteInteger(s, QStringLiteral("ColorCurrTexte"), ColorCurrTexte);
    ini.WriteInteger(s, QStringLiteral("ColorCurrBckGrTexte"), ColorCurrBckGrTexte);
    ini.WriteInteger(s, QStringLiteral("ColorCompressed"), ColorCompressed);
    ini.WriteInteger(s, QStringLiteral("ColorOdd"), ColorOdd);
    ini.WriteBool(s, QStringLiteral("SelectedBold"), SelectedBold);
    ini.WriteBool(s, QStringLiteral("OddLine"), OddLine);
}

std::optional<TSystemColorRole> SystemColorPaletteRole(int32_t color)
{
    // Unsigned, so the byte masks work the same for the negative numbers that desktop colours are
    // stored as.
    const uint32_t value = uint32_t(color);
    if ((value & 0xFF000000u) != 0xFF000000u)
        return std::nullopt;
    // The lower three bytes are the index: -16777208 is 0xFF000008, so index 8, which the table
    // maps to the active text colour.
    const uint32_t index = value & 0x00FFFFFFu;
    using P = QPalette;
    constexpr P::ColorGroup A = P::Active;
    constexpr P::ColorGroup I = P::Inactive;
    // The desktop's named colours by their index; the palette has no menu,
    // caption or border entries, so those take the entry that looks alike.
    static const std::array<std::optional<TSystemColorRole>, 31> kTable = {{
        TSystemColorRole{A, P::Button},          // 0 scroll bar
        TSystemColorRole{A, P::Window},          // 1 desktop background
        TSystemColorRole{A, P::Highlight},       // 2 active caption
        TSystemColorRole{I, P::Highlight},       // 3 inactive caption
        TSystemColorRole{A, P::Window},          // 4 menu
        TSystemColorRole{A, P::Base},            // 5 window
        TSystemColorRole{A, P::Shadow},          // 6 window frame
        TSystemColorRole{A, P::WindowText},      // 7 menu text
        TSystemColorRole{A, P::Text},            // 8 window text
        TSystemColorRole{A, P::HighlightedText}, // 9 caption text
        TSystemColorRole{A, P::Window},          // 10 active border
        TSystemColorRole{I, P::Window},          // 11 inactive border
        TSystemColorRole{A, P::Dark},            // 12 application workspace
        TSystemColorRole{A, P::Highlight},       // 13 highlight
        TSystemColorRole{A, P::HighlightedText}, // 14 highlighted text
        TSystemColorRole{A, P::Button},          // 15 button face
        TSystemColorRole{A, P::Dark},            // 16 button shadow
        TSystemColorRole{P::Disabled, P::Text},  // 17 grey text
        TSystemColorRole{A, P::ButtonText},      // 18 button text
        TSystemColorRole{I, P::HighlightedText}, // 19 inactive caption text
        TSystemColorRole{A, P::Light},           // 20 button highlight
        TSystemColorRole{A, P::Shadow},          // 21 dark 3D shadow
        TSystemColorRole{A, P::Midlight},        // 22 3D light
        TSystemColorRole{A, P::ToolTipText},     // 23 tooltip text
        TSystemColorRole{A, P::ToolTipBase},     // 24 tooltip background
        std::nullopt,                            // 25 unused
        TSystemColorRole{A, P::Link},            // 26 hot-tracked item
        TSystemColorRole{A, P::Highlight},       // 27 active caption gradient
        TSystemColorRole{I, P::Highlight},       // 28 inactive caption gradient
        TSystemColorRole{A, P::Highlight},       // 29 menu highlight
        TSystemColorRole{A, P::Window},          // 30 menu bar
    }};
    // Must come before the table access, as a hand-edited number can hold an index of up to
    // 0xFFFFFF.
    if (index >= kTable.size())
        return std::nullopt;
    return kTable[index];
}

QColor SettingColorToQColor(int32_t color, const QPalette &palette)
{
    const uint32_t value = uint32_t(color);
    // A top byte of 0 means a plain colour with red in the lowest byte and blue in the highest of
    // the three. 11382230 is 0xADADD6, giving red 214, green 173 and blue 173; reading it as RGB
    // would swap red and blue.
    if ((value & 0xFF000000u) == 0)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    // The result depends on the palette passed in, so it has to be looked up again when the
    // palette changes.
    if (const std::optional<TSystemColorRole> ref = SystemColorPaletteRole(color))
        return palette.color(ref->Group, ref->Role);
    // An invalid colour stands for a number that is neither kind: a top byte other than 0x00 and
    // 0xFF, or an index without an entry, such as 25 or 31. Callers can tell it by isValid().
    return QColor();
}

// ---------------------------------------------------------------------------
// [Thumbnails]

void LoadThumbnailsSection(TMemIniFile &ini)
{
    LoadThumbnailsSection(ini, MainWindowDesktopGeometry().ScreenDpi);
}

void LoadThumbnailsSection(TMemIniFile &ini, int32_t screenDpi)
{
    const QString &s = kThumbnails;
    // The range is checked before scaling, at 96 dots per inch, so the variable may exceed
    // kThumbSizeMax: a stored 300 becomes 450 pixels at 144 dots per inch.
    ThumbSize = From96Dpi(ReadIntKey(ini, s, kThumbSize), screenDpi);
    ThIExtractPrior = ReadIntKey(ini, s, kIExtractPrior);
    ThExtractForFolder = ini.ReadBool(s, QStringLiteral("ExtractForFolder"), true);
}

void SaveThumbnailsSection(TMemIniFile &ini)
{
    SaveThumbnailsSection(ini, MainWindowDesktopGeometry().ScreenDpi);
}

void SaveThumbnailsSection(TMemIniFile &ini, int32_t screenDpi)
{
    const QString &s = kThumbnails;
    // Scaled back before writing, so 450 pixels at 144 dots per inch return to 300. WriteIntKey
    // does not check the range; a size outside it is stored as it is and read as the default 100
    // next time.
    WriteIntKey(ini, s, kThumbSize, To96Dpi(ThumbSize, screenDpi));
    WriteIntKey(ini, s, kIExtractPrior, ThIExtractPrior);
    ini.WriteBool(s, QStringLiteral("ExtractForFolder"), ThExtractForFolder);
}

// ---------------------------------------------------------------------------
// [AutoUpdate]

void LoadAutoUpdateSection(TMemIniFile &ini)
{
    LoadAutoUpdateSection(ini, QDateTime::currentDateTime());
}

void LoadAutoUpdateSection(TMemIniFile &ini, const QDateTime &now)
{
    const QString &s = kAutoUpdate;
    // One fallback, taken from a single "now", serves both stamps, so after a reset they are
    // equal.
    const QDateTime fallback = now.addDays(-kAutoUpdateFallbackDays);
    // The key's range runs from aufDaily to aufNever, so the cast gets no number beyond these two.
    AutoUpdateFrequency = TAutoUpdateFrequency(ReadIntKey(ini, s, kFrequency));

    // A stamp in the future (clock set back, or a hand edit) would stop the check for good.
    AutoUpdateLastChecked = ini.ReadDateTime(s, QStringLiteral("LastChecked"), fallback);
    if (!AutoUpdateLastChecked.isValid() || AutoUpdateLastChecked > now)
        AutoUpdateLastChecked = fallback;

    AutoUpdateDontAskBefore = ini.ReadDateTime(s, QStringLiteral("DontAskBefore"), fallback);
    // Whole days between the two stamps, in either direction, measured after LastChecked has been
    // corrected above. The division drops the remainder, so 31 days and 23 hours still count as 31
    // and pass. An unreadable stamp is given 32 and so takes the fallback. If LastChecked was
    // reset to 60 days ago and DontAskBefore is tomorrow, the distance is 61 and the stamp is
    // reset as well.
    const int64_t distanceDays = AutoUpdateDontAskBefore.isValid()
                                     ? std::llabs(AutoUpdateLastChecked.msecsTo(AutoUpdateDontAskBefore)) / kMsPerDay
                                     : kMaxStampDistanceDays + 1;
    if (distanceDays > kMaxStampDistanceDays)
        AutoUpdateDontAskBefore = fallback;

    AutoGetNewsRSS = ini.ReadBool(s, QStringLiteral("GetNewsRSS"), true);
}

void SaveAutoUpdateSection(TMemIniFile &ini)
{
    // "DontAskBefore" belongs to the update check alone (WriteAutoUpdateStamps):
    // a settings save of another process, holding an older copy, must not undo
    // the user's "not now".
    const QString &s = kAutoUpdate;
    ini.WriteDateTime(s, QStringLiteral("LastChecked"), AutoUpdateLastChecked);
    WriteIntKey(ini, s, kFrequency, AutoUpdateFrequency);
    ini.WriteBool(s, QStringLiteral("GetNewsRSS"), AutoGetNewsRSS);
}

// Writes the two stamps and leaves the frequency and the news setting as the ini has them, so an
// update check does not overwrite options saved elsewhere in the meantime.
void WriteAutoUpdateStamps(TMemIniFile &ini)
{
    ini.WriteDateTime(kAutoUpdate, QStringLiteral("LastChecked"), AutoUpdateLastChecked);
    ini.WriteDateTime(kAutoUpdate, QStringLiteral("DontAskBefore"), AutoUpdateDontAskBefore);
}

// ---------------------------------------------------------------------------
// [Comparison]

void LoadComparisonSection(TMemIniFile &ini)
{
    const QString &s = kComparison;
    // The defaults repeat the initial values of the variables above; a change has to be made in
    // both places.
    ColorMissing = ini.ReadInteger(s, QStringLiteral("ColorMissing"), 12303359);
    ColorModified = ini.ReadInteger(s, QStringLiteral("ColorModified"), 14540287);
    UseInternalDiffTool = ini.ReadBool(s, QStringLiteral("UseInternalDiffTool"), true);
    PathOfExternalDiffTool = ini.ReadString(s, QStringLiteral("PathOfExternalDiffTool"), QString());
    // The default passes two placeholders separated by a space. A user's own text is taken as it
    // stands, without a check that both are present.
    ParamsOfExternalDiffTool = ini.ReadString(s, QStringLiteral("ParamsOfExternalDiffTool"), QStringLiteral("%1 %2"));
}

void SaveComparisonSection(TMemIniFile &ini)
{
    const QString &s = kComparison;
    ini.WriteInteger(s, QStringLiteral("ColorMissing"), ColorMissing);
    ini.WriteInteger(s, QStringLiteral("ColorModified"), ColorModified);
    ini.WriteBool(s, QStringLiteral("UseInternalDiffTool"), UseInternalDiffTool);
    ini.WriteString(s, QStringLiteral("PathOfExternalDiffTool"), PathOfExternalDiffTool);
    ini.WriteString(s, QStringLiteral("ParamsOfExternalDiffTool"), ParamsOfExternalDiffTool);
}

// ---------------------------------------------------------------------------
// [QuickView]

namespace {

// The values of the last load: the viewer's processes write these keys too,
// so a save changes a key only when this process changed its value (or the
// key is missing), and a viewer's newer value is not undone by a stale one.
std::optional<int32_t> LoadedSumatraPDFDefaultDisplayMode;
// Both stay empty until the first load or save. An empty optional differs from every number, so a
// save without an earlier load writes both keys.
std::optional<int32_t> LoadedOpenWithMode;

void WriteIfChanged(TMemIniFile &ini, const TIntKey &key, int32_t value, std::optional<int32_t> &loaded)
{
    // If 2 was loaded, the viewer has since stored 3 and this process still holds 2, the 3 stays.
    // If the user picked 1 here, the values differ and 1 is written over it.
    if (loaded != value || !ini.ValueExists(kQuickView, QLatin1String(key.Name)))
        WriteIntKey(ini, kQuickView, key, value);
    // The written value becomes the new point of comparison; otherwise the next save would write
    // it again over a later change by the viewer.
    loaded = value;
}

} // namespace

void LoadQuickViewSection(TMemIniFile &ini)
{
    SumatraPDFDefaultDisplayModeIdx = ReadIntKey(ini, kQuickView, kSumatraPDFDefaultDisplayMode);
    OpenWithViewMode = ReadIntKey(ini, kQuickView, kOpenWithMode);
    // Remembers the value after the default was applied. For a missing key that is the default
    // itself, and the key is still written at the next save because WriteIfChanged also tests
    // whether it exists.
    LoadedSumatraPDFDefaultDisplayMode = SumatraPDFDefaultDisplayModeIdx;
    LoadedOpenWithMode = OpenWithViewMode;
}

void SaveQuickViewSection(TMemIniFile &ini)
{
    WriteIfChanged(ini, kSumatraPDFDefaultDisplayMode, SumatraPDFDefaultDisplayModeIdx,
                   LoadedSumatraPDFDefaultDisplayMode);
    WriteIfChanged(ini, kOpenWithMode, OpenWithViewMode, LoadedOpenWithMode);
}

// ---------------------------------------------------------------------------

void CloseGeneralCatalogue()
{
    // Any save of [Files] has to come before this: afterwards it would store an empty content list
    // and remove the colour rules from the ini. clear() may keep the allocated room, so squeeze()
    // follows to give it back. The plain variables keep their values.
    listFileColorValue.clear();
    listFileColorValue.squeeze();
    ContentStrings.clear();
    ContentStrings.squeeze();
}

} // namespace TrovelanderSetting
