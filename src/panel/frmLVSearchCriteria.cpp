/*
 * Converts the search form's state to and from the sections of a criteria INI file, and parses
 * hexadecimal search text into bytes. Saving and loading share the section names, the attribute
 * table and the date row table, so a key changed in one of these changes for both directions at
 * once. Saving erases each section before refilling it. Loading treats the file as untrusted
 * input: numbers are clamped, and dates or times that cannot be parsed fall back to defaults.
 * Neither direction touches a widget; both work on a TSearchFormState the caller supplies.
 */
#include "panel/frmLVSearchCriteria.h"

#include "models/FindFileW.h"
#include "platform/ini/TLIniFile.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// These names are part of the file format: renaming one makes values in existing criteria files
// read as missing, so their defaults apply.
const QString kSecFiles = QStringLiteral("Criteria.Files");
const QString kSecContent = QStringLiteral("Criteria.Content");
const QString kSecTimeStamp = QStringLiteral("Criteria.TimeStamp");
const QString kSecSize = QStringLiteral("Criteria.Size");
const QString kSecAttributes = QStringLiteral("Criteria.Attributes");

// Attributes this system never reports, and Windows notions a user here does
// not have ("normal", NTFS compression and encryption, reparse points), keep
// their state in the form and in criteria files but are not shown.
const TSearchAttrBoxInfo kAttrBoxes[sabCount] = {
    {"Archive", "chkArchive", TAttributesCriteria::caArchive, false},
    {"Readonly", "chkReadOnly", TAttributesCriteria::caReadonly, true},
    {"Hidden", "chkHidden", TAttributesCriteria::caHidden, true},
    {"System", "chkSystem", TAttributesCriteria::caSystem, false},
    {"Directory", "chkDirectory", TAttributesCriteria::caDirectory, true},
    {"Compressed", "chkCompressed", TAttributesCriteria::caCompressed, false},
    {"Encrypted", "chkEncrypted", TAttributesCriteria::caEncrypted, false},
    {"Offline", "chkOffline", TAttributesCriteria::caOffline, false},
    {"ReparsePoint", "chkReparsePoint", TAttributesCriteria::caReparsePoint, false},
    {"SparseFile", "chkSparseFile", TAttributesCriteria::caSparseFile, true},
    {"Temporary", "chkTemporary", TAttributesCriteria::caTemporary, false},
    {"Device", "chkDevice", TAttributesCriteria::caDevice, true},
    {"Normal", "chkNormal", TAttributesCriteria::caNormal, false},
    {"Virtual", "chkVirtual", TAttributesCriteria::caVirtual, false},
    {"NotContentIndexed", "chkNotContentIndexed", TAttributesCriteria::caNotContentIndexed, false},
};

// The key parts for one date row. The two strings are independent, since the flag is not always a
// prefix of the name: row 2 has the flag "Creat" but builds "CreatedAfterD".
struct TDateRowKeys
{
    const char *Flag;
    const char *Name; // "Modified" + "AfterD" ...
};
// The order must match TSearchFormState::Dates, because saving and loading use one index for both
// arrays.
const TDateRowKeys kDateRows[3] = {{"Mod", "Modified"}, {"Acc", "Accessed"}, {"Creat", "Created"}};

// Dates and times are written in ISO 8601 so a file reads the same under
// any locale; files in the regional short forms are still read.
const QString kIsoDate = QStringLiteral("yyyy-MM-dd");
const QString kIsoTime = QStringLiteral("HH:mm:ss");

// Tries the ISO form first, then the system's short form. The ISO form has a fixed order of year,
// month and day, so it has to win before a regional reading is attempted.
QDate ReadDate(const TMemIniFile &ini, const QString &key, const QDate &def)
{
    const QString text = ini.ReadString(kSecTimeStamp, key, QString()).trimmed();
    // A missing key and a blank value both give the default. An invalid QDate is also written as
    // an empty string, so it comes back as the default too.
    if (text.isEmpty())
        return def;
    QDate d = QDate::fromString(text, kIsoDate);
    if (!d.isValid())
        d = QLocale::system().toDate(text, QLocale::ShortFormat);
    return d.isValid() ? d : def;
}

// Goes from the strictest format to the loosest and stops at the first valid result. For example,
// "14:30" fails the ISO pattern for lack of seconds, then matches "HH:mm" and gives 14:30:00.
QTime ReadTime(const TMemIniFile &ini, const QString &key, const QTime &def)
{
    const QString text = ini.ReadString(kSecTimeStamp, key, QString()).trimmed();
    if (text.isEmpty())
        return def;
    QTime t = QTime::fromString(text, kIsoTime);
    if (!t.isValid())
        t = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!t.isValid())
        t = QLocale::system().toTime(text, QLocale::ShortFormat);
    if (!t.isValid())
        t = QLocale::system().toTime(text, QLocale::LongFormat);
    return t.isValid() ? t : def;
}

// Reads the flag as an integer, so any nonzero number counts as set.
bool ReadFlag(const TMemIniFile &ini, const QString &section, const QString &key, bool def)
{
    return ini.ReadInt64(section, key, def ? 1 : 0) != 0;
}

int64_t ClampSizeNum(int64_t v)
{
    return v < 0 ? 0 : (v > kSearchSizeNumMax ? kSearchSizeNumMax : v);
}

// Maps any index outside the unit list to -1, which means no unit is selected;
// SearchSizeUnitFactor gives 1 for it.
int ClampUnit(int32_t v)
{
    return v < -1 || v >= kSearchSizeUnitCount ? -1 : v;
}

} // namespace

const TSearchAttrBoxInfo &SearchAttrBoxInfo(int box)
{
    // The table is indexed by the box number, so its rows must stay in the order of the sab
    // constants. An index out of range gets row 0 instead of reading past the array.
    return kAttrBoxes[box < 0 || box >= sabCount ? 0 : box];
}

int64_t SearchSizeUnitFactor(int unitIndex)
{
    // Each step up multiplies by 1024. Index 0, -1 for no selection and any unknown index share
    // the factor 1.
    switch (unitIndex) {
    case 1:
        return 1024;
    case 2:
        return 1048576;
    case 3:
        return 1073741824;
    default:
        return 1;
    }
}

TSearchFormState::TSearchFormState()
{
    ResetAttributes(false);
}

void TSearchFormState::ResetAttributes(bool showHiddenSystem)
{
    // Grayed is the neutral third state of a box. When hidden and system items are not shown,
    // those two boxes start unchecked instead.
    Attributes.fill(sasGrayed);
    if (!showHiddenSystem) {
        Attributes[sabHidden] = sasUnchecked;
        Attributes[sabSystem] = sasUnchecked;
    }
}

void SaveSearchCriteria(TMemIniFile &ini, const TSearchFormState &state)
{
    // Erasing first keeps keys of an earlier save from surviving. This matters most for sections
    // whose keys are written conditionally, such as dates and sizes.
    ini.EraseSection(kSecFiles);
    ini.WriteString(kSecFiles, QStringLiteral("Filename"), state.FileMasks);
    ini.WriteString(kSecFiles, QStringLiteral("Location"), state.FolderList);
    // The depth is packed into one number: 0 for unlimited, 1 for sdoOnlySelected, otherwise the
    // custom depth. A custom depth of 5 is stored as 5.
    int64_t maxLevel = 0;
    if (state.Depth == sdoOnlySelected)
        maxLevel = 1;
    else if (state.Depth == sdoChooseDepth)
        maxLevel = state.DepthCustom;
    ini.WriteInteger(kSecFiles, QStringLiteral("MaxLevel"), maxLevel);

    ini.EraseSection(kSecContent);
    ini.WriteString(kSecContent, QStringLiteral("Phrase"), state.Content);
    ini.WriteBool(kSecContent, QStringLiteral("Options.CaseSensitive"), state.CaseSensitive);
    ini.WriteBool(kSecContent, QStringLiteral("Options.WholeWord"), state.WholeWord);
    ini.WriteBool(kSecContent, QStringLiteral("Options.Negate"), state.Negate);

    ini.EraseSection(kSecTimeStamp);
    switch (state.DateMode) {
    case sdmLastWeek:
        ini.WriteString(kSecTimeStamp, QStringLiteral("Type"), QStringLiteral("week"));
        break;
    case sdmLastMonth:
        ini.WriteString(kSecTimeStamp, QStringLiteral("Type"), QStringLiteral("month"));
        break;
    case sdmLastYear:
        ini.WriteString(kSecTimeStamp, QStringLiteral("Type"), QStringLiteral("year"));
        break;
    case sdmSpecify:
        // No Type key is written here; the row flags carry the choice. An unchecked row writes
        // nothing, so its dates are not kept in the file.
        for (int r = 0; r < 3; ++r) {
            const TSearchDateRow &row = state.Dates[size_t(r)];
            if (!row.Checked)
                continue;
            const QString name = QLatin1String(kDateRows[r].Name);
            ini.WriteBool(kSecTimeStamp, QLatin1String(kDateRows[r].Flag), true);
            ini.WriteString(kSecTimeStamp, name + QStringLiteral("AfterD"), row.DateFrom.toString(kIsoDate));
            ini.WriteString(kSecTimeStamp, name + QStringLiteral("AfterT"), row.TimeFrom.toString(kIsoTime));
            ini.WriteString(kSecTimeStamp, name + QStringLiteral("BeforeD"), row.DateTo.toString(kIsoDate));
            ini.WriteString(kSecTimeStamp, name + QStringLiteral("BeforeT"), row.TimeTo.toString(kIsoTime));
        }
        break;
    case sdmIgnore:
        break;
    }

    // Sizes are written as 64-bit numbers: a size above 2 GiB saves like any other.
    ini.EraseSection(kSecSize);
    ini.WriteBool(kSecSize, QStringLiteral("DontCare"), state.SizeDontCare);
    if (!state.SizeDontCare) {
        ini.WriteInteger(kSecSize, QStringLiteral("Min"), state.SizeNum1);
        ini.WriteInteger(kSecSize, QStringLiteral("MinUnit"), state.SizeUnit1);
        ini.WriteInteger(kSecSize, QStringLiteral("Max"), state.SizeNum2);
        ini.WriteInteger(kSecSize, QStringLiteral("MaxUnit"), state.SizeUnit2);
    }

    ini.EraseSection(kSecAttributes);
    // The tri-state value is stored as its number, so the numeric values of the sas constants are
    // part of the file format.
    for (int b = 0; b < sabCount; ++b)
        ini.WriteInteger(kSecAttributes, QLatin1String(kAttrBoxes[b].Key), int(state.Attributes[size_t(b)]));
}

void LoadSearchCriteria(const TMemIniFile &ini, TSearchFormState &state)
{
    state.FileMasks = ini.ReadString(kSecFiles, QStringLiteral("Filename"), QString());
    state.FolderList = ini.ReadString(kSecFiles, QStringLiteral("Location"), QString());
    const int64_t maxLevel = ini.ReadInt64(kSecFiles, QStringLiteral("MaxLevel"), 0);
    if (maxLevel == 0) {
        state.Depth = sdoUnlimited;
    } else if (maxLevel == 1) {
        state.Depth = sdoOnlySelected;
    } else {
        // Any other number is a custom depth limited to 1 through 1000: 5000 becomes 1000 and -3
        // becomes 1. Clamping in 64 bits before the cast prevents a huge value from wrapping in
        // int.
        state.Depth = sdoChooseDepth;
        state.DepthCustom = int(std::clamp<int64_t>(maxLevel, 1, 1000));
    }

    state.Content = ini.ReadString(kSecContent, QStringLiteral("Phrase"), QString());
    state.CaseSensitive = ReadFlag(ini, kSecContent, QStringLiteral("Options.CaseSensitive"), false);
    state.WholeWord = ReadFlag(ini, kSecContent, QStringLiteral("Options.WholeWord"), false);
    state.Negate = ReadFlag(ini, kSecContent, QStringLiteral("Options.Negate"), false);

    const QString type = ini.ReadString(kSecTimeStamp, QStringLiteral("Type"), QString()).trimmed();
    if (type == QLatin1String("week")) {
        state.DateMode = sdmLastWeek;
    } else if (type == QLatin1String("month")) {
        state.DateMode = sdmLastMonth;
    } else if (type == QLatin1String("year")) {
        state.DateMode = sdmLastYear;
    } else {
        // Reached for an absent or unknown type, which includes files saved with specified dates,
        // as those carry no Type key.
        state.DateMode = sdmSpecify;
        // Taken once before the loop so that all rows fall back to the same moment.
        const QDate today = QDate::currentDate();
        const QTime now = QTime::currentTime();
        for (int r = 0; r < 3; ++r) {
            if (!ReadFlag(ini, kSecTimeStamp, QLatin1String(kDateRows[r].Flag), false))
                continue;
            TSearchDateRow &row = state.Dates[size_t(r)];
            const QString name = QLatin1String(kDateRows[r].Name);
            row.Checked = true;
            row.DateFrom = ReadDate(ini, name + QStringLiteral("AfterD"), today);
            row.TimeFrom = ReadTime(ini, name + QStringLiteral("AfterT"), now);
            row.DateTo = ReadDate(ini, name + QStringLiteral("BeforeD"), today);
            row.TimeTo = ReadTime(ini, name + QStringLiteral("BeforeT"), now);
        }
    }

    state.SizeDontCare = ReadFlag(ini, kSecSize, QStringLiteral("DontCare"), true);
    // With DontCare set, or missing from the file, the numbers and units in the state stay as they
    // were.
    if (!state.SizeDontCare) {
        state.SizeNum1 = ClampSizeNum(ini.ReadInt64(kSecSize, QStringLiteral("Min"), 0));
        state.SizeUnit1 = ClampUnit(ini.ReadInteger(kSecSize, QStringLiteral("MinUnit"), -1));
        state.SizeNum2 = ClampSizeNum(ini.ReadInt64(kSecSize, QStringLiteral("Max"), 0));
        state.SizeUnit2 = ClampUnit(ini.ReadInteger(kSecSize, QStringLiteral("MaxUnit"), -1));
    }

    for (int b = 0; b < sabCount; ++b) {
        // These defaults equal ResetAttributes(false), so a file without attribute keys gives the
        // same boxes as a new state.
        const int def = (b == sabHidden || b == sabSystem) ? sasUnchecked : sasGrayed;
        const int32_t v = ini.ReadInteger(kSecAttributes, QLatin1String(kAttrBoxes[b].Key), def);
        // The range test relies on sasUnchecked being the lowest state and sasGrayed the highest.
        // It must come before the cast, so that no number outside the enum enters the state.
        state.Attributes[size_t(b)] = v >= sasUnchecked && v <= sasGrayed ? TSearchAttrState(v) : TSearchAttrState(def);
    }
}

// Turns pairs of hex digits into bytes and returns false on malformed text, leaving the output
// argument untouched. "4D 5a" becomes the bytes 77 and 90. Empty or blank text succeeds with an
// empty array.
bool SearchHexToBytes(const QString &text, QByteArray &bytes)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // Whitespace is dropped wherever it stands, even inside a pair, so "4 D" reads as "4D".
        if (c.isSpace())
            continue;
        digits.append(c);
    }
    // An odd count leaves a digit without a partner: "4D 5" has three digits and is rejected.
    if (digits.size() % 2 != 0)
        return false;
    QByteArray out;
    out.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const uint v = QStringView(digits).mid(i, 2).toUInt(&ok, 16);
        const auto isHex = [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        };
        // The conversion alone is too lenient, because toUInt accepts a sign: "+5" would parse as
        // 5. Checking both characters limits each pair to real hex digits.
        if (!ok || !isHex(digits.at(i)) || !isHex(digits.at(i + 1)))
            return false;
        out.append(char(v));
    }
    // Assigned only after every pair has passed, so a failure midway never exposes a partial
    // result.
    bytes = out;
    return true;
}
