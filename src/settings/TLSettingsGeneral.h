// Settings of [General], [Files], [Colors], [Thumbnails], [AutoUpdate],
// [Comparison] and the single values of [QuickView].
#pragma once

#include <QDateTime>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class TMemIniFile;

namespace TrovelanderSetting {

// One file-colour rule: items whose names match the masks get the colour.
struct TFileColor
{
    QString FileExtension; // the masks of the rule
    int32_t FileColor = 0; // colour value, see SettingColorToQColor
};
using PFileColor = TFileColor *;

// Stored as its ordinal in [AutoUpdate] "Frequency".
enum TAutoUpdateFrequency : int
{
    aufDaily,
    aufWeekly,
    aufMonthly,
    aufNever
};

// ---- [General] ----
extern bool CentralToolBarVisible;
extern bool TjrsmmOnglet;
extern int32_t OngletChoisit;
extern int32_t FormatSize; // ordinal of TSizeFormat
extern bool PutInSysTray;
extern bool PutInSysTrayOnClose;
extern bool WinMaximized;
// Restored placement of the main window, in screen pixels (stored at 96 dpi).
extern int32_t WinTop;
extern int32_t WinLeft;
extern int32_t WinWidth;
extern int32_t WinHeight;
extern bool GridLine;
extern bool UnderlineFolders;
extern bool ShowColumnLastAccDate;
extern bool ShowColumnCreationDate;
extern bool ShowColumnAttributes;
extern bool RunOnce;
extern bool GUIFontUseSystem;
extern QString GUIFont;
extern int32_t GUIFontSize;
extern bool BrowseTroughShell;
extern int32_t SplitterPercent;
extern QString SkinManagerSkin; // "LastTheme"
extern bool ForceSharedOverlay;
extern bool UseSystemForFileOperationsForVistaUp;
extern bool ShowOldToolbars;
extern bool ShowRibbonExpanded;
extern bool Use64bitsContextMenu;
extern bool DisplayAppBarWithBigIcons;
extern bool DisplayFolderTabAtBottom;

// ---- [Files] ----
extern bool ShowHiddenSystem;
extern bool SortFolders;
extern bool SortWithLogicalOrder;
// History of content-search texts ([Files] "ContentStrings"), newest first;
// the search helpers of the list stores work on it too.
extern QStringList ContentStrings;
extern bool AlternateNames;
extern bool CustomizeColors;
extern QList<TFileColor> listFileColorValue;
extern bool HotTrackAndSingleClick;
extern int32_t HotTrackTimeMS;
extern bool ShowCheckBoxes;
extern bool ShowRectangleMarquee;
extern bool ThumbnailInInfotip;
extern bool AutoShowInfotip;
extern bool ShowListToolbar;

// ---- [Colors] ----
extern bool UserColor;
extern bool ImmersiveSkin;
extern int32_t ColorBackground;
extern int32_t ColorTexte;
extern int32_t ColorSelection;
extern int32_t ColorBackgrSelection;
extern int32_t ColorCurrTexte;
extern int32_t ColorCurrBckGrTexte;
extern int32_t ColorCompressed;
extern int32_t ColorOdd;
extern bool SelectedBold;
extern bool OddLine;

// ---- [Thumbnails] ----
extern int32_t ThumbSize; // screen pixels (stored at 96 dpi)
extern int32_t ThIExtractPrior;
extern bool ThExtractForFolder;

// ---- [AutoUpdate] ----
extern TAutoUpdateFrequency AutoUpdateFrequency;
extern QDateTime AutoUpdateLastChecked;
extern QDateTime AutoUpdateDontAskBefore;
extern bool AutoGetNewsRSS;

// ---- [Comparison] ----
extern int32_t ColorMissing;
extern int32_t ColorModified;
extern bool UseInternalDiffTool;
extern QString PathOfExternalDiffTool;
extern QString ParamsOfExternalDiffTool;

// ---- [QuickView] (single values) ----
extern int32_t SumatraPDFDefaultDisplayModeIdx;
extern int32_t OpenWithViewMode;

void LoadFilesSection(TMemIniFile &ini);
void SaveFilesSection(TMemIniFile &ini);
void LoadGeneralSection(TMemIniFile &ini);
void SaveGeneralSection(TMemIniFile &ini);
void LoadColorsSection(TMemIniFile &ini);
void SaveColorsSection(TMemIniFile &ini);
void LoadThumbnailsSection(TMemIniFile &ini);
void SaveThumbnailsSection(TMemIniFile &ini);
void LoadAutoUpdateSection(TMemIniFile &ini);
void SaveAutoUpdateSection(TMemIniFile &ini);
void LoadComparisonSection(TMemIniFile &ini);
void SaveComparisonSection(TMemIniFile &ini);
void LoadQuickViewSection(TMemIniFile &ini);
void SaveQuickViewSection(TMemIniFile &ini);
// Frees the lists of this catalogue (file colours, content strings).
void CloseGeneralCatalogue();
// The GUI font defaults from the desktop's font (called by InitGlobalVariables).
void InitGeneralFontDefaults();
// [AutoUpdate] "LastChecked" and "DontAskBefore" from their variables (SaveAutoUpdateToIni).
void WriteAutoUpdateStamps(TMemIniFile &ini);
// [Colors] "ImmersiveSkin" into its variable (ReadImmersiveSkinState).
void ReadImmersiveSkinKey(TMemIniFile &ini);

// The screens the main window's placement is fitted to.
struct TDesktopGeometry
{
    QRect FirstMonitor;   // the system's first monitor
    QRect VirtualDesktop; // the bounding rectangle of all monitors
    int32_t ScreenDpi = 96;
};
// The current screens (a 1024x768 screen at 96 dpi when there is none).
TDesktopGeometry MainWindowDesktopGeometry();
// Gives a zero size three quarters of the first monitor and moves a window
// that does not fit on the desktop to the desktop's top or left edge, each
// axis on its own.
void FitMainWindowPlacement(int32_t &left, int32_t &top, int32_t &width, int32_t &height,
                            const TDesktopGeometry &desktop);
// The hooks above with the screens or the clock given.
void LoadGeneralSection(TMemIniFile &ini, const TDesktopGeometry &desktop);
void SaveGeneralSection(TMemIniFile &ini, const TDesktopGeometry &desktop);
void LoadThumbnailsSection(TMemIniFile &ini, int32_t screenDpi);
void SaveThumbnailsSection(TMemIniFile &ini, int32_t screenDpi);
void LoadAutoUpdateSection(TMemIniFile &ini, const QDateTime &now);

// Colour values are signed 32-bit: 0x00BBGGRR for a plain colour, and
// 0xFF000000 | index (negative) for one of the desktop's named colours.
struct TSystemColorRole
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
// The palette entry that stands for a named desktop colour; none for plain
// colours and unknown indexes.
std::optional<TSystemColorRole> SystemColorPaletteRole(int32_t color);
// The colour a value shows as; named colours come from the palette. Values
// that are neither give an invalid colour.
QColor SettingColorToQColor(int32_t color, const QPalette &palette);

} // namespace TrovelanderSetting
