/*
 * Keeps the settings of two side-by-side panes in global variables and moves them between those
 * variables and an ini file. Each pane has its own section, and its key names end in the pane's
 * number, with one exception. A table of references, picked by pane number, lets a single load
 * routine and a single save routine serve both panes. The two root locations are handled apart
 * from this, in a section of their own. Loading also migrates an older column-width layout and so
 * changes the ini object, while the tree width is converted between 96 dpi and the current screen
 * in both directions.
 */
#include "settings/TLSettingsPanes.h"

#include "platform/ini/TLIniFile.h"
#include "settings/TLSettingKeys.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <cstdlib>
#include <limits>

namespace TrovelanderSetting {

QString CheminLV1;
QString CheminLV2;

// The starting values from here on repeat the defaults that LoadPaneSection passes for absent
// keys, so a changed default has to be changed in both places. The tree width differs in one
// respect: loading scales its default to the screen, while the starting value is the plain 136.
int32_t StyleLV1Thumb = 0;
int32_t StyleLV2Thumb = 0;
bool ThumbFlowLV1Visible = true;
bool ThumbFlowLV2Visible = false;
QList<int32_t> ColumnsWidthLV1 = {270, 26, 90, 120, 120, 120, 120, 50};
QList<int32_t> ColumnsWidthLV2 = {270, 26, 90, 120, 120, 120, 120, 50};
int32_t AllWaysSameDirLV1 = -1;
int32_t AllWaysSameDirLV2 = -1;
QString AllWaysDirLV1;
QString AllWaysDirLV2;
int32_t SortOnLV1 = 0;
int32_t SortOnLV2 = 0;
bool SortOrderAscLV1 = true;
bool SortOrderAscLV2 = true;
bool TreeVisibleLV1 = false;
bool TreeVisibleLV2 = false;
int32_t TreeWidthLV1 = 136;
int32_t TreeWidthLV2 = 136;
QString ColOrderLV1 = QStringLiteral("0123456");
QString ColOrderLV2 = QStringLiteral("0123456");

QString CurrentFilterNameLV1 = QStringLiteral("*");
QString CurrentFilterNameLV2 = QStringLiteral("*");
// Loading sets these to its own moment; until then they hold the start of
// the process, so a save before any load still writes a real date.
QDateTime CurrentFilterModDateFromLV1 = QDateTime::currentDateTime();
// Copies the left pane's date instead of asking the clock again, so all twelve filter dates start
// at the same moment. This relies on the definition order within this file: the source variable
// has to be initialised before the ones that copy it.
QDateTime CurrentFilterModDateFromLV2 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterCreatDateFromLV1 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterCreatDateFromLV2 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterLastAccDateFromLV1 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterLastAccDateFromLV2 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterModDateToLV1 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterModDateToLV2 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterCreatDateToLV1 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterCreatDateToLV2 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterLastAccDateToLV1 = CurrentFilterModDateFromLV1;
QDateTime CurrentFilterLastAccDateToLV2 = CurrentFilterModDateFromLV1;
int32_t CurrentFilterAttributesLV1 = 0;
int32_t CurrentFilterAttributesLV2 = 0;
bool ApplyfilterFNLV1 = true;
bool ApplyfilterFNLV2 = true;
bool ApplyFilterModLV1 = false;
bool ApplyFilterModLV2 = false;
bool ApplyFilterCreatLV1 = false;
bool ApplyFilterCreatLV2 = false;
bool ApplyFilterLastAccLV1 = false;
bool ApplyFilterLastAccLV2 = false;
bool ApplyFilterAttributesLV1 = false;
bool ApplyFilterAttributesLV2 = false;

namespace {

const QString kRootPaths = QStringLiteral("RootPaths");
// These widths also appear as text in the next constant and as the starting values of both width
// variables. The text is what gets parsed when the key is absent; this list replaces stored widths
// that are empty or contain a negative number.
const QList<int32_t> kDefaultColumnWidths = {270, 26, 90, 120, 120, 120, 120, 50};
const QString kDefaultColumnWidthsText = QStringLiteral("270;26;90;120;120;120;120;50");
constexpr int32_t kDesignDpi = 96;

// The integer keys of a pane; the pane's number follows the name.
constexpr TIntKey kStyleLV{"StyleLV", 0, 0, 4}; // a TLVViewMode
constexpr TIntKey kAllWaysSameDirLV{"AllWaysSameDirLV", -1};
constexpr TIntKey kSortOnLV{"SortOnLV", 0, 0, 7}; // one of the eight list columns
// The default of 136 is a width at 96 dpi; LoadPaneSection scales it after reading, just like a
// stored value.
constexpr TIntKey kTreeWidthLV{"TreeWidthLV", 136, 0, std::numeric_limits<int32_t>::max()};
constexpr TIntKey kFilterAttributesLV{"CurrentFilterAttributesLV", 0};

// The variables of one pane, so both panes share one reader and one writer.
struct TPaneVars
{
    // The section and suffix are values owned by the struct, while the reference members below are
    // bound to the global variables, so writing through them changes the settings directly.
    QString Section;
    QString N; // key suffix: "1" or "2"
    // The one default that differs between the panes: true for the left, false for the right. It
    // has to agree with the starting values of the two visibility variables.
    bool DefaultThumbFlowVisible;
    int32_t &StyleThumb;
    bool &ThumbFlowVisible;
    QList<int32_t> &ColumnsWidth;
    int32_t &AllWaysSameDir;
    QString &AllWaysDir;
    int32_t &SortOn;
    bool &SortOrderAsc;
    bool &TreeVisible;
    int32_t &TreeWidth;
    QString &ColOrder;
    QString &FilterName;
    QDateTime &ModDateFrom;
    QDateTime &CreatDateFrom;
    QDateTime &LastAccDateFrom;
    QDateTime &ModDateTo;
    QDateTime &CreatDateTo;
    QDateTime &LastAccDateTo;
    int32_t &FilterAttributes;
    bool &ApplyFilterFN;
    bool &ApplyFilterMod;
    bool &ApplyFilterCreat;
    bool &ApplyFilterLastAcc;
    bool &ApplyFilterAttributes;

    // Appends the pane's number to the name: "StyleLV" becomes "StyleLV2" for the right pane. Keys
    // with the number in the middle can't be built this way.
    QString Key(const char *name) const { return QLatin1String(name) + N; }
};

// Maps 1 to the left pane and 2 to the right; any other number gives null, which callers must
// check before use. The tables are static, so the returned pointer stays valid between calls and
// is not to be deleted.
TPaneVars *PaneVars(int paneNumber)
{
    // The initialisers are matched to the struct's members by position alone. Neighbours of the
    // same type, such as the six dates or the filter switches, can be swapped without a compile
    // error, so a new member needs its entry at the same place in both tables.
    static TPaneVars left{QStringLiteral("LeftPane"),
                          QStringLiteral("1"),
                          true,
                          StyleLV1Thumb,
                          ThumbFlowLV1Visible,
                          ColumnsWidthLV1,
                          AllWaysSameDirLV1,
                          AllWaysDirLV1,
                          SortOnLV1,
                          SortOrderAscLV1,
                          TreeVisibleLV1,
                          TreeWidthLV1,
                          ColOrderLV1,
                          CurrentFilterNameLV1,
                          CurrentFilterModDateFromLV1,
                          CurrentFilterCreatDateFromLV1,
                          CurrentFilterLastAccDateFromLV1,
                          CurrentFilterModDateToLV1,
                          CurrentFilterCreatDateToLV1,
                          CurrentFilterLastAccDateToLV1,
                          CurrentFilterAttributesLV1,
                          ApplyfilterFNLV1,
                          ApplyFilterModLV1,
                          ApplyFilterCreatLV1,
                          ApplyFilterLastAccLV1,
                          ApplyFilterAttributesLV1};
    static TPaneVars right{QStringLiteral("RightPane"),
                           QStringLiteral("2"),
                           false,
                           StyleLV2Thumb,
                           ThumbFlowLV2Visible,
                           ColumnsWidthLV2,
                           AllWaysSameDirLV2,
                           AllWaysDirLV2,
                           SortOnLV2,
                           SortOrderAscLV2,
                           TreeVisibleLV2,
                           TreeWidthLV2,
                           ColOrderLV2,
                           CurrentFilterNameLV2,
                           CurrentFilterModDateFromLV2,
                           CurrentFilterCreatDateFromLV2,
                           CurrentFilterLastAccDateFromLV2,
                           CurrentFilterModDateToLV2,
                           CurrentFilterCreatDateToLV2,
                           CurrentFilterLastAccDateToLV2,
                           CurrentFilterAttributesLV2,
                           ApplyfilterFNLV2,
                           ApplyFilterModLV2,
                           ApplyFilterCreatLV2,
                           ApplyFilterLastAccLV2,
                           ApplyFilterAttributesLV2};
    switch (paneNumber) {
    case 1:
        return &left;
    case 2:
        return &right;
    default:
        return nullptr;
    }
}

// Falls back to 96 when there is no primary screen or it reports a resolution that rounds to zero
// or less. The result is therefore always positive, which SavePaneSection needs because it divides
// by it.
int32_t ScreenDotsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : kDesignDpi;
    return dpi > 0 ? dpi : kDesignDpi;
}

// a × b ÷ c rounded to the nearest integer (halves away from zero), kept in
// range: a width read from a hand-edited file may be anything.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    // The product of two 32-bit values always fits in 64 bits, so nothing overflows before the
    // division.
    const int64_t p = int64_t(a) * b;
    // Rounds on absolute values by adding half the divisor, and the sign is put back afterwards.
    // For -3 × 1 ÷ 2 this is (3 + 1) / 2 = 2, then -2.
    const int64_t q = (std::llabs(p) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
    const int64_t r = (p < 0) != (c < 0) ? -q : q;
    // Clamps instead of wrapping: a stored tree width near the 32-bit maximum would otherwise turn
    // negative on a screen above 96 dpi.
    if (r > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// The older layout kept one key per column; the second column had no key.
QList<int32_t> ReadOlderColumnWidths(const TMemIniFile &ini, const TPaneVars &p)
{
    // The order is that of the column list, not of the key names, with the fixed 26 filling the
    // second place. A missing key gets its own column's default, so a partly filled older section
    // still yields eight widths.
    return {ini.ReadInteger(p.Section, p.Key("ColNameW"), 270), 26,
            ini.ReadInteger(p.Section, p.Key("ColSizeW"), 90),  ini.ReadInteger(p.Section, p.Key("ColTypeW"), 120),
            ini.ReadInteger(p.Section, p.Key("ColModW"), 120),  ini.ReadInteger(p.Section, p.Key("ColLastW"), 120),
            ini.ReadInteger(p.Section, p.Key("ColCreW"), 120),  ini.ReadInteger(p.Section, p.Key("ColAttrW"), 50)};
}

// Used only for deletion. It has seven names for eight columns because the second column has none,
// and it must cover each key that ReadOlderColumnWidths reads.
constexpr std::array<const char *, 7> kOlderWidthKeys = {"ColNameW", "ColSizeW", "ColTypeW", "ColModW",
                                                         "ColLastW", "ColCreW",  "ColAttrW"};

// Turns "270;26;90" into three widths, and the list gets as many entries as the text has items. An
// item that is empty, not a number or too large for an int becomes 120, so "270;x;90" gives 270,
// 120, 90.
QList<int32_t> ParseColumnWidths(QString text)
{
    // ColumnWidthsToText ends the text with a semicolon; without this step the split would produce
    // an extra empty item, read as a ninth width of 120.
    if (text.endsWith(u';'))
        text.chop(1);
    QList<int32_t> widths;
    // No item at all leaves the panes without a single column width.
    if (text.trimmed().isEmpty())
        return widths;
    const QStringList items = text.split(u';');
    widths.reserve(items.size());
    for (const QString &item : items) {
        bool ok = false;
        const int32_t v = item.trimmed().toInt(&ok, 10);
        widths.append(ok ? v : 120);
    }
    return widths;
}

QList<int32_t> LoadColumnWidths(TMemIniFile &ini, const TPaneVars &p)
{
    QList<int32_t> widths;
    // The presence of the name column's key alone decides for the older layout, and it then wins
    // over the current key. The reading has to come before the deletions below, which run
    // whichever layout was used.
    if (ini.ValueExists(p.Section, p.Key("ColNameW")))
        widths = ReadOlderColumnWidths(ini, p);
    else
        widths = ParseColumnWidths(ini.ReadString(p.Section, p.Key("ColumnsWidthLV"), kDefaultColumnWidthsText));
    // Migrated once: the current key holds the widths from the next save on.
    for (const char *k : kOlderWidthKeys)
        ini.DeleteKey(p.Section, p.Key(k));
    // Widths are accepted or rejected as a whole: an empty list or a single negative entry brings
    // back all eight defaults. Zero is accepted.
    if (widths.isEmpty())
        return kDefaultColumnWidths;
    for (int32_t w : widths)
        if (w < 0)
            return kDefaultColumnWidths;
    return widths;
}

// Writes each width followed by a semicolon, so 270 and 26 become "270;26;". An empty list gives
// an empty text, which loads as the default widths.
QString ColumnWidthsToText(const QList<int32_t> &widths)
{
    QString text;
    for (int32_t w : widths)
        text += QString::number(w) + u';';
    return text;
}

} // namespace

// Returns a reference to this file's constant, not a copy; it stays valid while the program runs.
const QList<int32_t> &DefaultColumnsWidthLV()
{
    return kDefaultColumnWidths;
}

void LoadRootPathsSection(TMemIniFile &ini)
{
    CheminLV1 = ini.ReadLongString(kRootPaths, QStringLiteral("CheminLV1"));
    CheminLV2 = ini.ReadLongString(kRootPaths, QStringLiteral("CheminLV2"));
}

namespace {
void WriteLocation(TMemIniFile &ini, const QString &key, const QString &value)
{
    ini.WriteLongString(kRootPaths, key, value);
    // A shorter location than the stored one must not leave its old tail
    // pieces behind: reading would append them to the new value.
    const int written = value.isEmpty() ? 0 : int((value.size() - 1) / 1024 + 1);
    // Pieces are counted at 1024 characters each: 1024 characters make one, 1025 make two, and an
    // empty value none. With 2500 characters, three are in use and deletion starts at the key
    // ending in "-4". It stops at the first number that doesn't exist, so it relies on the pieces
    // being numbered without gaps.
    for (int i = written + 1; ini.ValueExists(kRootPaths, key + u'-' + QString::number(i)); ++i)
        ini.DeleteKey(kRootPaths, key + u'-' + QString::number(i));
}
} // namespace

void SaveRootPathsSection(TMemIniFile &ini)
{
    WriteLocation(ini, QStringLiteral("CheminLV1"), CheminLV1);
    WriteLocation(ini, QStringLiteral("CheminLV2"), CheminLV2);
}

// Fills one pane's variables from its section, with a default for each absent key. An unknown pane
// number changes nothing.
void LoadPaneSection(TMemIniFile &ini, int paneNumber)
{
    TPaneVars *pv = PaneVars(paneNumber);
    if (!pv)
        return;
    TPaneVars &p = *pv;
    const QString &s = p.Section;
    // Taken once, so filter dates missing from the file all get the same moment instead of
    // slightly different ones.
    const QDateTime now = QDateTime::currentDateTime();

    p.StyleThumb = ReadIntKey(ini, s, p.Key(kStyleLV.Name), kStyleLV);
    // The pane's number stands inside this key, as in "ThumbFlowLV1Visible", so it is put together
    // by hand here and in SavePaneSection.
    p.ThumbFlowVisible =
        ini.ReadBool(s, QStringLiteral("ThumbFlowLV") + p.N + QStringLiteral("Visible"), p.DefaultThumbFlowVisible);
    p.ColumnsWidth = LoadColumnWidths(ini, p);
    p.AllWaysSameDir = ReadIntKey(ini, s, p.Key(kAllWaysSameDirLV.Name), kAllWaysSameDirLV);
    p.AllWaysDir = ini.ReadString(s, p.Key("AllWaysDirLV"), QString());
    p.SortOn = ReadIntKey(ini, s, p.Key(kSortOnLV.Name), kSortOnLV);
    p.SortOrderAsc = ini.ReadBool(s, p.Key("SortOrderLV"), true);
    p.TreeVisible = ini.ReadBool(s, p.Key("TreeVisibleLV"), false);
    // Scales from 96 dpi to the screen: a stored 136 becomes 170 at 120 dpi. The column widths
    // above are taken over unscaled.
    p.TreeWidth = MulDiv(ReadIntKey(ini, s, p.Key(kTreeWidthLV.Name), kTreeWidthLV), ScreenDotsPerInch(), kDesignDpi);
    p.ColOrder = ini.ReadString(s, p.Key("ColOrderLV"), QStringLiteral("0123456"));
    p.FilterName = ini.ReadString(s, p.Key("CurrentFilterNameLV"), QStringLiteral("*"));
    p.ModDateFrom = ini.ReadDateTime(s, p.Key("CurrentFilterModDateFromLV"), now);
    p.CreatDateFrom = ini.ReadDateTime(s, p.Key("CurrentFilterCreatDateFromLV"), now);
    p.LastAccDateFrom = ini.ReadDateTime(s, p.Key("CurrentFilterLastAccDateFromLV"), now);
    p.ModDateTo = ini.ReadDateTime(s, p.Key("CurrentFilterModDateToLV"), now);
    p.CreatDateTo = ini.ReadDateTime(s, p.Key("CurrentFilterCreatDateToLV"), now);
    p.LastAccDateTo = ini.ReadDateTime(s, p.Key("CurrentFilterLastAccDateToLV"), now);
    p.FilterAttributes = ReadIntKey(ini, s, p.Key(kFilterAttributesLV.Name), kFilterAttributesLV);
    p.ApplyFilterFN = ini.ReadBool(s, p.Key("ApplyFilterFNLV"), true);
    p.ApplyFilterMod = ini.ReadBool(s, p.Key("ApplyFilterModLV"), false);
    p.ApplyFilterCreat = ini.ReadBool(s, p.Key("ApplyFilterCreatLV"), false);
    p.ApplyFilterLastAcc = ini.ReadBool(s, p.Key("ApplyFilterLastAccLV"), false);
    p.ApplyFilterAttributes = ini.ReadBool(s, p.Key("ApplyFilterAttributesLV"), false);
}

// Writes the variables as they stand, without checking ranges; an unknown pane number writes
// nothing. The integer keys are spelled out here, while loading takes their names from the
// constants at the top, so a rename has to be made in both places.
void SavePaneSection(TMemIniFile &ini, int paneNumber)
{
    const TPaneVars *pv = PaneVars(paneNumber);
    if (!pv)
        return;
    const TPaneVars &p = *pv;
    const QString &s = p.Section;

    ini.WriteInteger(s, p.Key("StyleLV"), p.StyleThumb);
    ini.WriteBool(s, QStringLiteral("ThumbFlowLV") + p.N + QStringLiteral("Visible"), p.ThumbFlowVisible);
    ini.WriteString(s, p.Key("ColumnsWidthLV"), ColumnWidthsToText(p.ColumnsWidth));
    ini.WriteInteger(s, p.Key("AllWaysSameDirLV"), p.AllWaysSameDir);
    ini.WriteString(s, p.Key("AllWaysDirLV"), p.AllWaysDir);
    ini.WriteInteger(s, p.Key("SortOnLV"), p.SortOn);
    ini.WriteBool(s, p.Key("SortOrderLV"), p.SortOrderAsc);
    ini.WriteBool(s, p.Key("TreeVisibleLV"), p.TreeVisible);
    // The reverse of the scaling done on load, with the two resolutions swapped. Storing the
    // screen value directly would make the tree grow at each load and save on a screen above 96
    // dpi.
    ini.WriteInteger(s, p.Key("TreeWidthLV"), MulDiv(p.TreeWidth, kDesignDpi, ScreenDotsPerInch()));
    ini.WriteString(s, p.Key("ColOrderLV"), p.ColOrder);
    ini.WriteString(s, p.Key("CurrentFilterNameLV"), p.FilterName);
    ini.WriteDateTime(s, p.Key("CurrentFilterModDateFromLV"), p.ModDateFrom);
    ini.WriteDateTime(s, p.Key("CurrentFilterCreatDateFromLV"), p.CreatDateFrom);
    ini.WriteDateTime(s, p.Key("CurrentFilterLastAccDateFromLV"), p.LastAccDateFrom);
    ini.WriteDateTime(s, p.Key("CurrentFilterModDateToLV"), p.ModDateTo);
    ini.WriteDateTime(s, p.Key("CurrentFilterCreatDateToLV"), p.CreatDateTo);
    ini.WriteDateTime(s, p.Key("CurrentFilterLastAccDateToLV"), p.LastAccDateTo);
    ini.WriteInteger(s, p.Key("CurrentFilterAttributesLV"), p.FilterAttributes);
    ini.WriteBool(s, p.Key("ApplyfilterFNLV"), p.ApplyFilterFN);
    ini.WriteBool(s, p.Key("ApplyFilterModLV"), p.ApplyFilterMod);
    ini.WriteBool(s, p.Key("ApplyFilterCreatLV"), p.ApplyFilterCreat);
    ini.WriteBool(s, p.Key("ApplyFilterLastAccLV"), p.ApplyFilterLastAcc);
    ini.WriteBool(s, p.Key("ApplyFilterAttributesLV"), p.ApplyFilterAttributes);
}

} // namespace TrovelanderSetting
