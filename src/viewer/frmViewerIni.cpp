/*
 * Carries the viewer's settings between an INI section and one global record, and builds the
 * extension lists that file names are matched against. LoadFromIni drops the old record, fills a
 * new one, remembers the raw texts it came from, and publishes it through ViewerIniKeeper before
 * telling the host. SaveToIni lets the host refresh that record, turns it into key texts and
 * merges into the locked file just those that differ from the remembered ones. A load must
 * therefore come before a save. Toolbar layouts travel separately, through a file of their own.
 */
#include "viewer/frmViewerIni.h"

#include "media/TLPlayListsMngr.h"
#include "media/frmBeatDrop.h"

#include <QFileInfo>

#include "foundation/TLCommons.h"
#include "platform/ini/TLIniFile.h"
#include "platform/xdg/TLXdg.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

// Owns the current record: LoadFromIni sets it and FreeViewerIniKeeper deletes it. It is null
// before the first load and while a new one is running, and SaveToIni then returns false.
TFrmViewerIni *ViewerIniKeeper = nullptr;

// Filled once per process by InitViewerExtensionLists and empty until then. The lists differ in
// form: DSExtensions holds entries with a leading dot (".mp3"), while the image, VLC and Sumatra
// lists hold bare ones ("png"), so a lookup must use the form of its list.
TTLExtensionList ImageFileExtensions;
TTLExtensionList DSExtensions;
TTLExtensionList VLCExtensions;
TTLExtensionList SumatraExtensions;
TTLExtensionList PlayListExtensions;
// Unlike the lists above, this one follows a setting: every LoadFromIni refills it from the ExtPE
// key, and KeyTexts writes it back from here rather than from the record.
TTLExtensionList PEExtensions;
QString GSumatraPath;
QString GBeatDropPath;

namespace {

namespace ts = TrovelanderSetting;

// The wait passed to SafeCreateIni wherever this code writes. When no file object comes back, the
// caller gives up and writes nothing.
constexpr uint32_t kSaveTimeoutMs = 5000;
// The tile cache is cleaned at most once a week, of tiles older than a month.
constexpr double kTilesCleanUpIntervalDays = 7;
constexpr int32_t kTilesMaxAgeDays = 30;

// Zero means no override, so ScreenWorksAt96Dpi asks the real screen.
std::atomic<int> GTestDpi{0};
QString GTestTilesFolder;

// Every key the record owns, for the merge on saving.
const QString kTextWidthFit = QStringLiteral("TextWidthFit");
// The text and the number below name the same colour. The text is also exactly what
// ViewerColorToString gives for that number, so an untouched default keeps its spelling when
// saved.
const QString kFindFailColorDefault = QStringLiteral("$00FF9999");
constexpr TColor kFindFailColorFallback = 0xFF9999;

// Without a GUI application there is no screen to ask, so the answer is true, as it is when no
// primary screen exists. The instance check has to come before the call to primaryScreen.
bool ScreenWorksAt96Dpi()
{
    if (const int dpi = GTestDpi.load())
        return dpi == 96;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    QScreen *screen = QGuiApplication::primaryScreen();
    return !screen || qRound(screen->logicalDotsPerInch()) == 96;
}

// Nine is the size at which stored and shown font sizes agree, so there is nothing to scale then.
// The test for a positive size also keeps ScaleViewerFontSizeToIni from dividing by zero.
bool FontScalingApplies()
{
    return ts::GUIFontSize != 9 && ts::GUIFontSize > 0 && ScreenWorksAt96Dpi();
}

// Gives an empty string when no data folder is known; CleanUpTilesCacheIfDue then starts no
// deletion. The folder is joined without a separator, so TLAppDataPath has to end in a slash.
QString TilesCacheFolder()
{
    if (!GTestTilesFolder.isEmpty())
        return GTestTilesFolder;
    // The maps' tile cache: "MapTilesCache/" in the per-user data folder.
    if (ts::TLAppDataPath.isEmpty())
        return QString();
    return ts::TLAppDataPath + QStringLiteral("MapTilesCache/");
}

// One row serves both directions, name to number on reading and number to name on writing. No
// value occurs twice in the table, so a known name survives a load and a save. Red sits in the low
// byte: clRed is 0x0000FF and clBlue is 0xFF0000.
struct TNamedColor
{
    const char *Name;
    uint32_t Value;
};
// The colour names the settings files know: the sixteen basic colours, a few
// extra ones, and the desktop's colours (0xFF000000 | index).
const TNamedColor kColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
    {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuBar", 0xFF00001E},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
};

QStringList SplitAtBlanks(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

QStringList ImageExtensionsOfLinkedReaders()
{
    QStringList list;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        list.append(QString::fromLatin1(format).toLower());
    // Every other format the viewer knows by name is listed only when a reader
    // can show it: a picture mode that shows nothing would hide the file's
    // bytes. Drawings ("dwg", "dwf", "dxf") have no reader here at all.
    for (const char *extra : {"svg", "qoi", "dwg", "dwf", "dxf"}) {
        const QString ext = QString::fromLatin1(extra);
        if (list.contains(ext))
            continue;
        if (QImageReader::supportedImageFormats().contains(QByteArray(extra)))
            list.append(ext);
    }
    return list;
}

// Collects the suffixes of all audio and video types, each with its leading dot and in lower case.
// The glob files are the quick way; the Qt database is asked when they cannot be read.
QStringList MediaExtensionsOfMimeDatabase()
{
    QStringList list;
    auto media = [](const QString &type) {
        return type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/"));
    };
    // The glob files name every type's suffixes in one read; a type's own
    // suffixes read its XML file, a hundred files for these two groups.
    QStringList globs, types;
    // The two lists run in parallel: types.at(i) is the type of globs.at(i).
    if (XdgReadMimeGlobFiles(globs, &types)) {
        for (qsizetype i = 0; i < globs.size(); ++i) {
            const QString &glob = globs.at(i);
            // What a type calls its suffixes: "*.x" with no other wildcard.
            if (media(types.at(i)) && glob.startsWith(QLatin1String("*.")) && glob.indexOf(u'*', 2) < 0 &&
                glob.indexOf(u'?') < 0)
                list.append(glob.mid(1).toLower());
        }
        // One suffix may be named for several types or in several glob files.
        list.removeDuplicates();
        return list;
    }
    const QMimeDatabase db;
    for (const QMimeType &type : db.allMimeTypes()) {
        const QString name = type.name();
        if (!name.startsWith(QLatin1String("audio/")) && !name.startsWith(QLatin1String("video/")))
            continue;
        for (const QString &suffix : type.suffixes())
            list.append(u'.' + suffix.toLower());
    }
    return list;
}

// The result always ends in a slash, so callers append relative paths directly. Without an
// application object it is just "/".
QString ProgramFolder()
{
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// ---------------------------------------------------------------------------
// Colours and sizes

QColor ViewerColorToQColor(TColor color, const QPalette &palette)
{
    return ts::SettingColorToQColor(color, palette);
}

// Accepts a colour name in any case, "$" or "0x" followed by hex digits, or a plain decimal
// number. On failure it returns false and leaves color untouched, so the caller must supply its
// own fallback.
bool StringToViewerColor(const QString &text, TColor &color)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const TNamedColor &c : kColorNames)
        if (t.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            color = TColor(c.Value);
            return true;
        }
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The range admits both the signed and the unsigned spelling of a 32-bit value: -16777211 and
    // 4278190085 both become 0xFF000005, which is clWindow.
    if (!ok || v < INT32_MIN || v > qint64(UINT32_MAX))
        return false;
    color = TColor(uint32_t(v));
    return true;
}

// Prefers a name and otherwise writes eight hex digits, padded with zeros: 0xFF9999 becomes
// "$00FF9999". StringToViewerColor reads both forms back to the same number.
QString ViewerColorToString(TColor color)
{
    for (const TNamedColor &c : kColorNames)
        if (TColor(c.Value) == color)
            return QString::fromLatin1(c.Name);
    return u'$' + QStringLiteral("%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

// The file keeps sizes as they would be at a GUI font size of 9, and the record holds them scaled.
// With GUIFontSize 12, a stored 9 is loaded as 12 and ScaleViewerFontSizeToIni turns it back into
// 9. The pair undoes itself only while GUIFontSize and the screen's answer are the same at load
// and save.
int32_t ScaleViewerFontSizeFromIni(int32_t size)
{
    return FontScalingApplies() ? MulDiv(size, ts::GUIFontSize, 9) : size;
}

int32_t ScaleViewerFontSizeToIni(int32_t size)
{
    return FontScalingApplies() ? MulDiv(size, 9, ts::GUIFontSize) : size;
}

// ---------------------------------------------------------------------------
// The record

void TFrmViewerIni::ReadFrom(const TMemIniFile &ini, const QString &s)
{
    // Reads one font's six keys, which share a prefix. A missing weight key means bold. The two
    // calls below differ in prefix and default character set; sizes come out unscaled and are
    // converted after both calls.
    const auto font = [&](const QString &prefix, QString &name, int32_t &size, TColor &color, TViewerFontStyles &style,
                          uint8_t &charSet, uint8_t defCharSet) {
        name = ini.ReadString(s, prefix + QStringLiteral("Name"), QStringLiteral("COURIER NEW"));
        size = ini.ReadInteger(s, prefix + QStringLiteral("Size"), 8);
        color = ini.ReadInteger(s, prefix + QStringLiteral("Color"), clWindowText);
        style = 0;
        if (ini.ReadBool(s, prefix + QStringLiteral("StyleBold"), true))
            style |= vfsBold;
        if (ini.ReadBool(s, prefix + QStringLiteral("StyleItalic"), false))
            style |= vfsItalic;
        charSet = uint8_t(ini.ReadInteger(s, prefix + QStringLiteral("Charset"), defCharSet));
    };

    ViGotoMode = ini.ReadInteger(s, QStringLiteral("TextGotoMode"), 0);
    ViDetectMode = ini.ReadBool(s, QStringLiteral("ModeDetect"), true);
    // A mode no view answers to would leave a file without any view.
    const int32_t mode = ini.ReadInteger(s, QStringLiteral("ModeToUse"), vTLmodeText);
    // Any number outside the known range falls back to text, so the cast never makes a mode that
    // the enum lacks. The open-with mode further down is guarded in the same way.
    ViModeToUse = (mode >= vTLmodeText && mode <= vTLmodeWLX) ? TTLViewerMode(mode) : vTLmodeText;
    ViTextWrap = ini.ReadBool(s, QStringLiteral("TextWrap"), false);
    ViTextWidth = ini.ReadInteger(s, QStringLiteral("TextWidth"), 80);
    ViTextPrintNonVisible = ini.ReadBool(s, QStringLiteral("TextPrintNonVisible"), false);
    ViShowMinimapOnCodeView = ini.ReadBool(s, QStringLiteral("ShowMinimapOnCodeView"), true);
    ViShowMinimapOnRight = ini.ReadBool(s, QStringLiteral("ShowMinimapOnRight"), true);
    ViWebOffline = ini.ReadBool(s, QStringLiteral("WebOffline"), true);
    font(QStringLiteral("TextFont"), ViANSIFontName, ViANSIFontSize, ViANSIFontColor, ViANSIFontStyle,
         ViANSIFontCharSet, 1);
    font(QStringLiteral("TextFontOem"), ViOEMFontName, ViOEMFontSize, ViOEMFontColor, ViOEMFontStyle, ViOEMFontCharSet,
         255);
    ViANSIFontSize = ScaleViewerFontSizeFromIni(ViANSIFontSize);
    ViOEMFontSize = ScaleViewerFontSizeFromIni(ViOEMFontSize);
    ViTextOemSpecial = false;
    ViTextColor = ini.ReadInteger(s, QStringLiteral("TextBackColor"), clWindow);
    ViTextColorHex = ini.ReadInteger(s, QStringLiteral("TextHexColor1"), 0x800000);
    ViTextColorHex2 = ini.ReadInteger(s, QStringLiteral("TextHexColor2"), 0xFF0000);
    ViTextColorHexBack = ini.ReadInteger(s, QStringLiteral("TextHexColorBack"), clWindow);
    // One key for both layouts.
    ViTextWidthFit = ini.ReadBool(s, kTextWidthFit, false);
    ViTextWidthFitHex = ini.ReadBool(s, kTextWidthFit, false);
    ViTextMaxLineLength = ini.ReadInteger(s, QStringLiteral("TextMaxLineLength"), 1000);
    ViATViewerOptionsExtText = ini.ReadString(s, QStringLiteral("ExtText"), QString());
    ViATViewerOptionsExtWeb = ini.ReadString(s, QStringLiteral("ExtInternet"), QString());
    ViATViewerOptionsExtRTF = ini.ReadString(s, QStringLiteral("ExtRTF"), QString());
    ViPEExtensions =
        ini.ReadString(s, QStringLiteral("ExtPE"), QStringLiteral("exe,dll,ocx,drv,vxd,sys,386")).toLower();
    ViPluginsHighPriority = ini.ReadBool(s, QStringLiteral("PluginsHighPriority"), true);
    ViFindWholeWord = ini.ReadBool(s, QStringLiteral("FindWholeWord"), false);
    ViFindCaseSensitive = ini.ReadBool(s, QStringLiteral("CaseSensitive"), false);
    ViFindHexa = ini.ReadBool(s, QStringLiteral("FindHexa"), false);
    ViFindHighlightAll = ini.ReadBool(s, QStringLiteral("FindHighlightAll"), false);
    // StringToViewerColor changes nothing when it fails, so a misspelt colour in the file needs
    // this explicit fallback; the default text covers only a missing key.
    if (!StringToViewerColor(ini.ReadString(s, QStringLiteral("FindFailColor"), kFindFailColorDefault),
                             ViFindFailColor))
        ViFindFailColor = kFindFailColorFallback;
    ViMMFrameworkOrder = ini.ReadString(s, QStringLiteral("MMFrameworkOrder"), QStringLiteral("012"));
    ViMMRepeat = ini.ReadBool(s, QStringLiteral("RepeatMultimediaPlaylist"), true);
    ViMMShowMetadataPane = ini.ReadBool(s, QStringLiteral("MMShowMetadataPane"), true);
    ViMMAudioVisualizer = ini.ReadInteger(s, QStringLiteral("MMAudioVisualType"), 2);
    ViMMAudioVisShowPresetName = ini.ReadBool(s, QStringLiteral("MMAudioVisShowPresetName"), false);
    const int32_t openWith = ini.ReadInteger(s, QStringLiteral("OpenWithMode"), vTLOpenWithAuto);
    ViOpenWithMode =
        (openWith >= vTLOpenWithAuto && openWith <= vTLOpenWithCompact) ? TTLOpenWithMode(openWith) : vTLOpenWithAuto;
    // A missing date reads as now, so the record looks freshly cleaned. CleanUpTilesCacheIfDue
    // therefore checks for the key itself and does not rely on this value alone.
    ViCachedTilesLastCleanUpDate = ini.ReadFloat(s, QStringLiteral("CachedTilesLastCleanUpDate"),
                                                 DateTimeToDayCount(QDateTime::currentDateTime()));
}

// Gives each setting as the exact text to be stored, so that WriteTo and MergeInto share one
// spelling. That spelling matters, because MergeInto compares texts and not values. The open-with
// mode is read by ReadFrom but added by SaveToIni, and the clean-up date is written only by
// CleanUpTilesCacheIfDue.
QList<QPair<QString, QString>> TFrmViewerIni::KeyTexts() const
{
    QList<QPair<QString, QString>> out;
    out.reserve(48);
    const auto text = [&](const QString &key, const QString &value) { out.append({key, value}); };
    const auto number = [&](const QString &key, int64_t value) { text(key, QString::number(value)); };
    const auto boolean = [&](const QString &key, bool value) {
        text(key, value ? QStringLiteral("1") : QStringLiteral("0"));
    };

    number(QStringLiteral("TextGotoMode"), ViGotoMode);
    boolean(QStringLiteral("ModeDetect"), ViDetectMode);
    // While detection is on the mode is left out altogether, so a fixed mode chosen earlier stays
    // in the file untouched.
    if (!ViDetectMode)
        number(QStringLiteral("ModeToUse"), ViModeToUse);
    boolean(QStringLiteral("TextWrap"), ViTextWrap);
    number(QStringLiteral("TextWidth"), ViTextWidth);
    boolean(QStringLiteral("TextPrintNonVisible"), ViTextPrintNonVisible);
    boolean(QStringLiteral("ShowMinimapOnRight"), ViShowMinimapOnRight);
    boolean(QStringLiteral("ShowMinimapOnCodeView"), ViShowMinimapOnCodeView);
    boolean(QStringLiteral("WebOffline"), ViWebOffline);

    const auto font = [&](const QString &prefix, const QString &name, int32_t size, TColor color,
                          TViewerFontStyles style, uint8_t charSet) {
        text(prefix + QStringLiteral("Name"), name);
        // The record's size is already scaled for the screen. Writing it as it stands would make
        // the font grow or shrink with each load and save.
        number(prefix + QStringLiteral("Size"), ScaleViewerFontSizeToIni(size));
        number(prefix + QStringLiteral("Color"), color);
        boolean(prefix + QStringLiteral("StyleBold"), (style & vfsBold) != 0);
        boolean(prefix + QStringLiteral("StyleItalic"), (style & vfsItalic) != 0);
        number(prefix + QStringLiteral("Charset"), charSet);
    };
    font(QStringLiteral("TextFont"), ViANSIFontName, ViANSIFontSize, ViANSIFontColor, ViANSIFontStyle,
         ViANSIFontCharSet);
    font(QStringLiteral("TextFontOem"), ViOEMFontName, ViOEMFontSize, ViOEMFontColor, ViOEMFontStyle, ViOEMFontCharSet);
    number(QStringLiteral("TextBackColor"), ViTextColor);
    number(QStringLiteral("TextHexColor1"), ViTextColorHex);
    number(QStringLiteral("TextHexColor2"), ViTextColorHex2);
    number(QStringLiteral("TextHexColorBack"), ViTextColorHexBack);
    boolean(kTextWidthFit, ViTextWidthFit);
    number(QStringLiteral("TextMaxLineLength"), ViTextMaxLineLength);
    text(QStringLiteral("MMFrameworkOrder"), ViMMFrameworkOrder);

    text(QStringLiteral("ExtText"), ViATViewerOptionsExtText);
    text(QStringLiteral("ExtInternet"), ViATViewerOptionsExtWeb);
    text(QStringLiteral("ExtRTF"), ViATViewerOptionsExtRTF);
    // Taken from the parsed list, so FillPEExtensions must have run or an empty value is written.
    // The text comes out sorted and without duplicates: the default "exe,dll,ocx,drv,vxd,sys,386"
    // is saved as "386,dll,drv,exe,ocx,sys,vxd".
    text(QStringLiteral("ExtPE"), PEExtensions.Items().join(u','));

    boolean(QStringLiteral("FindWholeWord"), ViFindWholeWord);
    boolean(QStringLiteral("CaseSensitive"), ViFindCaseSensitive);
    boolean(QStringLiteral("FindHexa"), ViFindHexa);
    boolean(QStringLiteral("FindHighlightAll"), ViFindHighlightAll);
    text(QStringLiteral("FindFailColor"), ViewerColorToString(ViFindFailColor));

    boolean(QStringLiteral("MMShowMetadataPane"), ViMMShowMetadataPane);
    number(QStringLiteral("MMAudioVisualType"), ViMMAudioVisualizer);
    boolean(QStringLiteral("MMAudioVisShowPresetName"), ViMMAudioVisShowPresetName);
    boolean(QStringLiteral("RepeatMultimediaPlaylist"), ViMMRepeat);
    return out;
}

// Writes every text without looking at what was loaded. To keep changes that others made to the
// file, use MergeInto.
void TFrmViewerIni::WriteTo(TMemIniFile &ini, const QString &section) const
{
    for (const auto &[key, value] : KeyTexts())
        ini.WriteString(section, key, value);
}

// Keeps the raw texts of the whole section as the base for MergeInto. It must be given the same
// file object that ReadFrom used, or the record and its base would disagree. Keys are lowered so
// that "textwrap" in the file still matches "TextWrap".
void TFrmViewerIni::RememberLoadedTexts(const TMemIniFile &ini, const QString &section)
{
    FLoadedTexts.clear();
    for (const QString &key : ini.ReadSection(section))
        FLoadedTexts.insert(key.toLower(), ini.ReadString(section, key, QString()));
}

// A three-way merge of the loaded text, the record's text and the file as it is now. If TextWidth
// was loaded as 80 and the file has since been given 100, a record still at 80 leaves the 100
// alone, while one changed to 120 overwrites it. A key absent at load, or gone from the file
// since, is written.
void TFrmViewerIni::MergeInto(TMemIniFile &ini, const QString &section, const QList<QPair<QString, QString>> &texts)
{
    for (const auto &[key, value] : texts) {
        // The comparison is by exact text. A colour loaded as "clred" is produced as "clRed",
        // counts as changed and is written.
        const QString lower = key.toLower();
        const auto loaded = FLoadedTexts.constFind(lower);
        // Unchanged since the load: whatever the file holds now is newer.
        if (loaded != FLoadedTexts.constEnd() && loaded.value() == value && ini.ValueExists(section, key))
            continue;
        ini.WriteString(section, key, value);
        // The text just written becomes the new base, so the next save in this session compares
        // against it and not against the first load.
        FLoadedTexts.insert(lower, value);
    }
}

QFont TFrmViewerIni::ANSIFont() const
{
    QFont f(ViANSIFontName);
    // QFont accepts only point sizes above zero, while the settings file may hold any number.
    f.setPointSize(std::max(1, ViANSIFontSize));
    f.setBold((ViANSIFontStyle & vfsBold) != 0);
    f.setItalic((ViANSIFontStyle & vfsItalic) != 0);
    // If the named font is not installed, the hint steers Qt to a fixed-width substitute, which
    // keeps text columns aligned.
    f.setStyleHint(QFont::Monospace);
    return f;
}

QFont TFrmViewerIni::OEMFont() const
{
    QFont f(ViOEMFontName);
    f.setPointSize(std::max(1, ViOEMFontSize));
    f.setBold((ViOEMFontStyle & vfsBold) != 0);
    f.setItalic((ViOEMFontStyle & vfsItalic) != 0);
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Each character is one digit naming a selection, so "012" gives the selections 0, 1 and 2 in that
// order. Digits are collected in a separate list, so a bad character returns false and leaves
// order as it was. Empty text succeeds with an empty list, and repeated digits are kept.
bool TFrmViewerIni::ParseMMFrameworkOrder(const QString &text, QList<TMMSelection> &order)
{
    QList<TMMSelection> parsed;
    for (const QChar c : text) {
        if (c < u'0' || c > QChar(u'0' + kMMSelectionCount - 1))
            return false;
        parsed.append(TMMSelection(c.unicode() - u'0'));
    }
    order = parsed;
    return true;
}

// ---------------------------------------------------------------------------
// Loading and saving

void FreeViewerIniKeeper()
{
    // Pointers copied from ViewerIniKeeper dangle after this, and LoadFromIni calls it too, so
    // fetch the record anew after each load.
    delete ViewerIniKeeper;
    ViewerIniKeeper = nullptr;
}

namespace {

// The date of the last clean-up, written at once: a missing key is created
// (else the cache would never be cleaned), an old one starts the clean-up.
void CleanUpTilesCacheIfDue(TFrmViewerIni &record, const TMemIniFile &ini, const QString &section)
{
    const QString key = QStringLiteral("CachedTilesLastCleanUpDate");
    const double now = DateTimeToDayCount(QDateTime::currentDateTime());
    const bool existed = ini.ValueExists(section, key);
    // A date ten days old is due, while one of exactly seven days is not. A date in the future
    // gives a negative difference and waits as well.
    if (existed && !(now - record.ViCachedTilesLastCleanUpDate > kTilesCleanUpIntervalDays))
        return;
    // With no earlier date nothing is deleted on this run; the date written below merely starts
    // the week.
    if (existed) {
        const QString folder = TilesCacheFolder();
        // The thread frees itself when done.
        if (!folder.isEmpty())
            new TDeleteOldFilesThread(folder, QStringLiteral(".png"), kTilesMaxAgeDays, true, false);
    }
    record.ViCachedTilesLastCleanUpDate = now;
    // The ini passed in is only read here. The date goes through a second, locked object on the
    // same file name, so that the single key is changed in the file's present content.
    ts::TLockedIniFile safe = ts::SafeCreateIni(ini.FileName(), kSaveTimeoutMs);
    if (!safe)
        return;
    try {
        safe->WriteFloat(section, key, now);
        safe->UpdateFile();
    } catch (...) {
        // Not written: the next start tries again.
    }
}

} // namespace

// Always ends with a valid record, made of defaults when the file cannot be used. The host's
// callbacks are optional. RestoreToolBars runs while ViewerIniKeeper is null, and
// UpdateViewerSettings runs last, when the record and all lists are ready.
void LoadFromIni(const QString &IniFile, const QString &IniSection, const TViewerIniHost &host)
{
    FreeViewerIniKeeper();
    if (host.RestoreToolBars)
        host.RestoreToolBars();
    // Held by a unique_ptr until it is complete, so an exception on the way frees it and
    // ViewerIniKeeper stays null.
    auto record = std::make_unique<TFrmViewerIni>();
    record->SetFileName(IniFile);
    std::unique_ptr<TMemIniFile> ini;
    // Settings files are named by absolute paths; anything else (the frame's
    // stand-in name before a real load) gives the defaults rather than a file
    // of the current folder.
    if (IniFile.startsWith(u'/')) {
        try {
            ini = std::make_unique<TMemIniFile>(IniFile);
        } catch (...) {
            // An unreadable file gives the defaults, as a missing one does.
        }
    }
    if (ini) {
        record->ReadFrom(*ini, IniSection);
        record->RememberLoadedTexts(*ini, IniSection);
        // Both callbacks are needed, as the panel's present width serves as the default when the
        // key is missing.
        if (host.PlaylistPanelWidth && host.SetPlaylistPanelWidth)
            host.SetPlaylistPanelWidth(
                ini->ReadInteger(IniSection, QStringLiteral("PlaylistPanelWidth"), host.PlaylistPanelWidth()));
        // A file that is not there is not made for the date alone.
        if (ini->Existed())
            CleanUpTilesCacheIfDue(*record, *ini, IniSection);
    } else {
        // ReadFrom, which otherwise sets the date, is skipped on this path.
        record->ViCachedTilesLastCleanUpDate = DateTimeToDayCount(QDateTime::currentDateTime());
    }
    // The lists the frame's mode choices go with: built here when the
    // process's start-up did not build them.
    InitViewerExtensionLists();
    ViewerIniKeeper = record.release();
    // The once-only initialisation leaves PEExtensions alone, so it is refilled here on each load,
    // before the host is told to update.
    FillPEExtensions(ViewerIniKeeper->ViPEExtensions);
    if (host.UpdateViewerSettings)
        host.UpdateViewerSettings();
}

// Returns true only after UpdateFile has come back without throwing. A missing record, a file that
// could not be opened under its lock and any exception all give false, and exceptions go no
// further than this method.
bool SaveToIni(const QString &IniSection, const TViewerIniHost &host)
{
    TFrmViewerIni *record = ViewerIniKeeper;
    if (!record)
        return false;
    try {
        if (host.SaveToolBars)
            host.SaveToolBars();
        // Has to run before KeyTexts, or the state the host puts into the record would miss this
        // save.
        if (host.TakeCurrentState)
            host.TakeCurrentState(*record);
        // The file as it is now, under its lock: keys of other writers (the
        // main window's sections, the settings store's keys of this section)
        // stay as they are, only the viewer's own keys change.
        ts::TLockedIniFile safe = ts::SafeCreateIni(record->FileName(), kSaveTimeoutMs);
        if (!safe)
            return false;
        // The panel width lives in the host and not in the record, so it is added here. Both added
        // keys go through the same merge as the others.
        QList<QPair<QString, QString>> texts = record->KeyTexts();
        if (host.PlaylistPanelWidth)
            texts.append({QStringLiteral("PlaylistPanelWidth"), QString::number(host.PlaylistPanelWidth())});
        texts.append({QStringLiteral("OpenWithMode"), QString::number(record->ViOpenWithMode)});
        record->MergeInto(*safe, IniSection, texts);
        safe->UpdateFile();
        return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Viewer settings not saved: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Viewer settings not saved");
    }
    return false;
}

// ---------------------------------------------------------------------------
// Toolbar positions

QString ViewerToolBarsIniPath()
{
    if (ts::TLIniFolderPath.isEmpty())
        return QString();
    return ts::TLIniFolderPath + QStringLiteral("TLToolBars.ini");
}

namespace {

// The viewer's layout has a section of its own in the file the main window
// keeps its toolbars in too.
QString ToolBarSection(const QMainWindow *window)
{
    const QString name = window->objectName();
    return name.isEmpty() ? QStringLiteral("TFrmViewer") : name;
}

} // namespace

// Restores the layout from base64 text. Qt matches toolbars by their object names, so they must
// already exist and be named when this is called. A null window, an unreadable file or a missing
// state leaves the window as it is.
void LoadToolBarLayout(QMainWindow *window, const QString &fileName)
{
    const QString path = fileName.isEmpty() ? ViewerToolBarsIniPath() : fileName;
    if (!window || path.isEmpty())
        return;
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(path);
    if (!ini)
        return;
    const QString state = ini->ReadString(ToolBarSection(window), QStringLiteral("State"), QString());
    if (!state.isEmpty())
        window->restoreState(QByteArray::fromBase64(state.toLatin1()));
}

// Uses the same section and key as LoadToolBarLayout. It reports no failure to the caller: without
// a window, a path or the file's lock it simply returns.
void SaveToolBarLayout(QMainWindow *window, const QString &fileName)
{
    const QString path = fileName.isEmpty() ? ViewerToolBarsIniPath() : fileName;
    if (!window || path.isEmpty())
        return;
    ts::TLockedIniFile safe = ts::SafeCreateIni(path, kSaveTimeoutMs);
    if (!safe)
        return;
    try {
        safe->WriteString(ToolBarSection(window), QStringLiteral("State"),
                          QString::fromLatin1(window->saveState().toBase64()));
        safe->UpdateFile();
    } catch (...) {
        // The old layout comes back next time.
    }
}

// ---------------------------------------------------------------------------
// Extension lists

void TTLExtensionList::Assign(const QStringList &items)
{
    // Replaces the whole content, dropping empty items. The list must end up sorted without regard
    // to case, since IndexOf searches it by halves.
    QStringList list;
    list.reserve(items.size());
    for (const QString &item : items)
        if (!item.isEmpty())
            list.append(item);
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // std::unique removes only neighbours that are equal, so it depends on the sort above using
    // the same case-blind comparison. "ogg", named twice in the VLC list, is kept once.
    list.erase(std::unique(list.begin(), list.end(),
                           [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
               list.end());
    FItems = std::move(list);
}

qsizetype TTLExtensionList::IndexOf(QStringView item) const
{
    // A binary search using the same case-blind order as Assign. In "386, dll, drv, exe, ocx, sys,
    // vxd" a search for "OCX" tries index 3 (exe), then 5 (sys), then finds it at 4.
    qsizetype lo = 0;
    // For an empty list this is -1 and the loop never runs. The index type must stay signed for
    // that, and for a search that runs off the lower end.
    qsizetype hi = FItems.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const int c = QStringView(FItems.at(mid)).compare(item, Qt::CaseInsensitive);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Blanks around entries and empty entries are dropped, so "exe, DLL,,sys" becomes dll, exe and
// sys. A leading dot would be kept as part of the entry.
void FillPEExtensions(const QString &extPE)
{
    QStringList items;
    for (const QString &part : extPE.split(u',', Qt::SkipEmptyParts)) {
        const QString ext = part.trimmed().toLower();
        if (!ext.isEmpty())
            items.append(ext);
    }
    PEExtensions.Assign(items);
}

void InitViewerExtensionLists()
{
    // The first call builds everything, and calls made meanwhile from other threads wait for it.
    // Later calls do nothing, so readers or MIME types added while the program runs are not picked
    // up.
    static std::once_flag once;
    std::call_once(once, [] {
        ImageFileExtensions.Assign(ImageExtensionsOfLinkedReaders());
        DSExtensions.Assign(MediaExtensionsOfMimeDatabase());
        VLCExtensions.Assign(SplitAtBlanks(
            "3ga 669 a52 aac ac3 adt adts aif aifc aiff amr aob ape awb caf dts flac it kar m4a m4b m4p m5p mka "
            "mlp mod mpa mp1 mp2 mp3 mpc mpga mus oga ogg oma opus qcp ra rmi s3m sid spx thd tta voc vqf w64 wav "
            "wma wv xa xm 3g2 3gp 3gp2 3gpp amv asf avi bik divx drc dv f4v flv gvi gxf iso m1v m2v m2t m2ts m4v "
            "mkv mov mp2 mp2v mp4 mp4v mpe mpeg mpeg1 mpeg2 mpeg4 mpg mpv2 mts mtv mxf mxg nsv nuv ogg ogm ogv ogx "
            "ps rec rm rmvb rpl thp tod ts tts txd vob vro webm wm wmv wtv xesc"));
        SumatraExtensions.Assign(
            SplitAtBlanks("pdf xps oxps djvu cbz cbr cb7 cbt chm epub mobi fb2 fb2z zfb2 fb2.zip pdb prc xps"));
        // The playlist reads nested playlists by the same names, so that an
        // entry the frame would open as a playlist has been followed already.
        PlayListExtensions.Assign(PlaylistFileMasks());
        const QString folder = ProgramFolder();
        GSumatraPath = folder + QStringLiteral("Resources/SumatraPDF/SumatraPDF.exe");
        // The visualiser's presets: ours beside the program first, else the
        // ones the desktop installed.
        GBeatDropPath = folder + QStringLiteral("Resources/BeatDrop");
        if (!QFileInfo(GBeatDropPath).isDir())
            GBeatDropPath = DefaultBeatDropPresetFolder();
    });
}

// ---------------------------------------------------------------------------
// Test seams

void SetViewerIniScreenDpiForTests(int dpi)
{
    // Passing 0 removes the override. Any value other than 96 turns font scaling off.
    GTestDpi.store(dpi);
}

void SetViewerTilesCacheFolderForTests(const QString &folder)
{
    // An empty string brings back the folder under the user's data path.
    GTestTilesFolder = folder;
}
