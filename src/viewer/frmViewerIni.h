// The viewer's own settings (section [QuickView] of the main ini), the
// process-wide extension lists the viewer's mode choice consults and the
// paths of the outside programs it starts.
//
// The record is loaded when the viewer's main window is created and written
// back when it is destroyed. The main window of another process may hold the
// same ini in memory meanwhile: both sides write under the ini's advisory
// lock, re-read the file first and change only the keys they own, so neither
// loses the other's values.
#pragma once

#include "media/TLMMWrappers.h"
#include "settings/TLSettingsStores.h"
#include "ui/TLSkins.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>

class QFont;
class QColor;
class QPalette;
class QMainWindow;
class TMemIniFile;
class TFrmViewerIni;

// The layout of the viewer's handler bar (the programs able to open the file).
enum TTLOpenWithMode : int
{
    vTLOpenWithAuto = 0,
    vTLOpenWithFull = 1,
    vTLOpenWithCompact = 2
};

// The media back-ends (TMMSelection, in their natural order) are the
// "MMFrameworkOrder" digits.
constexpr int kMMSelectionCount = 3;

// Font style set of the viewer's two fonts.
enum TViewerFontStyle : uint8_t
{
    vfsBold = 0x1,
    vfsItalic = 0x2
};
using TViewerFontStyles = uint8_t;

// What the viewer frame lends to LoadFromIni and SaveToIni. Every member may
// stay empty: the step it serves is then skipped.
struct TViewerIniHost
{
    // Toolbar positions from/to "TLToolBars.ini" (see LoadToolBarLayout).
    std::function<void()> RestoreToolBars;
    std::function<void()> SaveToolBars;
    // The playlist pane's width: read as the default of "PlaylistPanelWidth",
    // then given the value read; asked again when saving.
    std::function<int32_t()> PlaylistPanelWidth;
    std::function<void(int32_t)> SetPlaylistPanelWidth;
    // Applies the record to the frame and its renderers; run at the end of
    // every LoadFromIni.
    std::function<void()> UpdateViewerSettings;
    // Before writing: the frame copies the state it holds live into the record
    // (minimap of the code view, the view control's web and RTF detection
    // lists, the player's audio visual, repeat and preset-name choices, the
    // metadata pane's toggle, the handler-bar layout of the settings).
    std::function<void(TFrmViewerIni &)> TakeCurrentState;
};

class TFrmViewerIni
{
public:
    TFrmViewerIni() = default;
    TFrmViewerIni(const TFrmViewerIni &) = default;
    TFrmViewerIni &operator=(const TFrmViewerIni &) = default;

    int32_t ViGotoMode = 0;
    bool ViDetectMode = true;
    TTLViewerMode ViModeToUse = vTLmodeText;
    bool ViTextWrap = false;
    int32_t ViTextWidth = 80;
    bool ViTextPrintNonVisible = false;
    bool ViShowMinimapOnCodeView = true;
    bool ViShowMinimapOnRight = true;
    bool ViWebOffline = true;
    QString ViANSIFontName = QStringLiteral("COURIER NEW");
    int32_t ViANSIFontSize = 8; // scaled to the interface font size
    TColor ViANSIFontColor = clWindowText;
    TViewerFontStyles ViANSIFontStyle = vfsBold;
    uint8_t ViANSIFontCharSet = 1;
    QString ViOEMFontName = QStringLiteral("COURIER NEW");
    int32_t ViOEMFontSize = 8; // scaled to the interface font size
    TColor ViOEMFontColor = clWindowText;
    TViewerFontStyles ViOEMFontStyle = vfsBold;
    uint8_t ViOEMFontCharSet = 255;
    bool ViTextOemSpecial = false;
    TColor ViTextColor = clWindow;
    TColor ViTextColorHex = 0x800000;
    TColor ViTextColorHex2 = 0xFF0000;
    TColor ViTextColorHexBack = clWindow;
    bool ViTextWidthFit = false;
    bool ViTextWidthFitHex = false;
    int32_t ViTextMaxLineLength = 1000;
    QString ViATViewerOptionsExtText;
    QString ViATViewerOptionsExtImages;
    QString ViATViewerOptionsExtMedia;
    QString ViATViewerOptionsExtWeb;
    QString ViATViewerOptionsExtRTF;
    QString ViPEExtensions = QStringLiteral("exe,dll,ocx,drv,vxd,sys,386");
    bool ViPluginsHighPriority = true;
    bool ViFindWholeWord = false;
    bool ViFindCaseSensitive = false;
    bool ViFindHexa = false;
    bool ViFindHighlightAll = false;
    TColor ViFindFailColor = 0xFF9999;
    QString ViMMFrameworkOrder = QStringLiteral("012");
    bool ViMMRepeat = true;
    bool ViMMShowMetadataPane = true;
    int32_t ViMMAudioVisualizer = 2;
    bool ViMMAudioVisShowPresetName = false;
    TTLOpenWithMode ViOpenWithMode = vTLOpenWithAuto;
    double ViCachedTilesLastCleanUpDate = 0; // day count since 1899-12-30, local time

    // The file the record was loaded from (and is saved to).
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName) { FFileName = fileName; }

    // Reads the section; a missing file, section or key gives the defaults.
    // Pure: no clean-up, no host. LoadFromIni is the full load.
    void ReadFrom(const TMemIniFile &ini, const QString &section);
    // The keys the record owns with their texts, in the order they are written.
    QList<QPair<QString, QString>> KeyTexts() const;
    // Writes every one of them.
    void WriteTo(TMemIniFile &ini, const QString &section) const;
    // Saving changes a key only when its text differs from the one the file
    // held at the load (or the key is gone): a value another process wrote
    // meanwhile stays unless this one changed it too.
    void RememberLoadedTexts(const TMemIniFile &ini, const QString &section);
    void MergeInto(TMemIniFile &ini, const QString &section, const QList<QPair<QString, QString>> &texts);

    // The two fonts as the views use them (name, size, style); the colour is
    // the frame's.
    QFont ANSIFont() const;
    QFont OEMFont() const;
    // The media back-ends of "MMFrameworkOrder"; false (and order untouched)
    // when the text holds anything but the digits 0..2. Empty text: empty order.
    static bool ParseMMFrameworkOrder(const QString &text, QList<TMMSelection> &order);

private:
    QString FFileName;
    QHash<QString, QString> FLoadedTexts; // lower-case key -> text at the load
};

// The record, from the first LoadFromIni to the end of the process; nullptr
// before.
extern TFrmViewerIni *ViewerIniKeeper;

// Loads the record from the file (normally TLIniFilePath, "QuickView") and
// runs the host's steps (toolbars, playlist width, UpdateViewerSettings). Also
// starts the map tile cache's clean-up when due.
void LoadFromIni(const QString &IniFile, const QString &IniSection, const TViewerIniHost &host = {});
// Writes the record into the file LoadFromIni read, under the file's lock,
// changing only the keys the viewer owns. Errors are swallowed (false).
// Nothing happens before the first LoadFromIni.
bool SaveToIni(const QString &IniSection, const TViewerIniHost &host = {});
// Drops the record (end of the process, tests).
void FreeViewerIniKeeper();

// A colour of the record as it shows: system colours (negative values) come
// from the palette.
QColor ViewerColorToQColor(TColor color, const QPalette &palette);
// Colour text as the settings file holds it: a colour name ("clRed") or
// "$00BBGGRR"; a decimal number is accepted on reading. False for anything else.
bool StringToViewerColor(const QString &text, TColor &color);
QString ViewerColorToString(TColor color);

// Font sizes of the file are at the interface font size 9; when the interface
// font size differs and the screen works at 96 dots per inch, the sizes in
// memory follow it.
int32_t ScaleViewerFontSizeFromIni(int32_t size);
int32_t ScaleViewerFontSizeToIni(int32_t size);

// Toolbar positions of the viewer's window, in "TLToolBars.ini" of the ini
// folder (or the given file).
void LoadToolBarLayout(QMainWindow *window, const QString &fileName = QString());
void SaveToolBarLayout(QMainWindow *window, const QString &fileName = QString());
QString ViewerToolBarsIniPath();

// ---------------------------------------------------------------------------
// Process-wide extension lists: sorted, compared without regard to case,
// searched by halves.

class TTLExtensionList
{
public:
    void Assign(const QStringList &items); // sorts, drops duplicates and empty items
    void Clear() { FItems.clear(); }
    bool Contains(QStringView item) const { return IndexOf(item) >= 0; }
    qsizetype IndexOf(QStringView item) const;
    const QStringList &Items() const { return FItems; }
    qsizetype Count() const { return FItems.size(); }

private:
    QStringList FItems;
};

extern TTLExtensionList ImageFileExtensions; // "png"
extern TTLExtensionList DSExtensions;        // ".mp3"
extern TTLExtensionList VLCExtensions;       // "mkv"
extern TTLExtensionList SumatraExtensions;   // "pdf"
extern TTLExtensionList PlayListExtensions;  // "*.m3u"
extern TTLExtensionList PEExtensions;        // "exe", lower case; refilled from "ExtPE"
extern QString GSumatraPath;
extern QString GBeatDropPath;

// Builds the lists and paths once per process, when the first viewer frame
// or settings load needs them: the main window never does, and its start
// does not pay for the image readers and the MIME database. Later calls
// return at once (a call while another thread builds
// them waits for it). PEExtensions is not part of it: it belongs to the
// user-interface thread and follows the settings.
void InitViewerExtensionLists();
// Refills PEExtensions from an "ExtPE" text: split at commas, trimmed, lower case.
void FillPEExtensions(const QString &extPE);

// Seams for tests (and nothing else).
// Screen dots per inch for the font scaling; 0 restores the screen's own.
void SetViewerIniScreenDpiForTests(int dpi);
// The map tile cache folder to clean up; empty restores the real one.
void SetViewerTilesCacheFolderForTests(const QString &folder);
