// What the archive base shows of its records: columns, cell texts, hints,
// folder sizes, size and attribute texts, its own sort, failure-code texts.
#include "vfs/uBaseNonWinFS.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

// Both globals steer ListCompareArcTL, which takes no parameter for column or direction. SortList
// sets them before it sorts; any other caller of the comparison gets whatever the last sort left
// here.
int32_t gSortColumnIndex = 0;
bool gSortAsc = true;

namespace {

// Tests the attribute bit, not the IsFolder member that CalcDirSize checks on the item it is
// given.
bool IsFolderRecord(const TFSItem &item)
{
    return (item.FileData.dwFileAttributes & kNonFSAttrDirectory) != 0;
}

// Puts the separator wherever a multiple of three digits remains to the right. For 1234567 (n = 7)
// that is before i = 1 and i = 4, giving 1,234,567 with a comma. A null group leaves the digits
// unbroken.
QString GroupDigits(uint64_t whole, QChar group)
{
    QString digits = QString::number(whole);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && !group.isNull())
            out += group;
        out += digits.at(i);
    }
    return out;
}

int CompareText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

template <typename T> int CompareNumbers(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// Scales the size to the unit, rounds it to tenths and builds the text from whole numbers, so the
// separators come from the arguments alone. With sdDynamic, 1536 is divided once to 1.5, makes 15
// tenths and reads 1.5 with the KB unit.
QString ConvertSizeToStringWith(double Size, TSizeDisp SizeDisp, QChar GroupSeparator, QChar DecimalPoint)
{
    double value = Size;
    const char *unit = "TLUnitByte";
    switch (SizeDisp) {
    case sdB:
        break;
    case sdKB:
        value = Size / 1024.0;
        unit = "TLUnitKB";
        break;
    case sdMB:
        value = Size / 1048576.0;
        unit = "TLUnitMB";
        break;
    case sdGB:
        value = Size / 1073741824.0;
        unit = "TLUnitGB";
        break;
    case sdDynamic: {
        static const char *const units[] = {"TLUnitByte", "TLUnitKB", "TLUnitMB", "TLUnitGB"};
        int divisions = 0;
        // The test is strict, so exactly 1024 bytes stays in bytes and 1048576 stops at 1024 KB.
        // Three divisions reach the last entry of the table; larger sizes stay in GB with a
        // growing number.
        while (value > 1024.0 && divisions < 3) {
            value /= 1024.0;
            ++divisions;
        }
        unit = units[divisions];
        break;
    }
    }
    // The sign is set aside because the digits are built from an unsigned number.
    const bool negative = value < 0;
    // The limit test that follows is written negated so that a NaN, which fails every comparison,
    // is replaced too before the cast to an integer.
    double tenthsD = std::round(std::fabs(value) * 10.0);
    // Beyond what 64 bits hold no listing goes; keep the text finite.
    if (!(tenthsD < 1.8e19))
        tenthsD = 1.8e19;
    const auto tenths = uint64_t(tenthsD);
    QString text = GroupDigits(tenths / 10, GroupSeparator);
    // A zero tenth is left out: 20 tenths reads 2, 25 tenths reads 2.5.
    if (tenths % 10 != 0)
        text += DecimalPoint + QString::number(tenths % 10);
    // A small negative value that rounds to zero tenths gets no minus sign.
    if (negative && tenths != 0)
        text.prepend(u'-');
    return text + u' ' + TLText(unit);
}

// Only the first character of each system separator is used. An empty group separator becomes a
// null QChar, which switches grouping off; an empty decimal separator falls back to a full stop.
QString ConvertSizeToString(double Size, TSizeDisp SizeDisp)
{
    const QLocale locale = QLocale::system();
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    return ConvertSizeToStringWith(Size, SizeDisp, group.isEmpty() ? QChar() : group.at(0),
                                   decimal.isEmpty() ? QChar(u'.') : decimal.at(0));
}

// The letters come in the fixed order R, H, S, A, C, so a read-only archive record gives RA. Other
// bits, the folder bit among them, add nothing.
QString ConvertAttributesToString(uint32_t Attributes)
{
    QString s;
    if (Attributes & kNonFSAttrReadOnly)
        s += u'R';
    if (Attributes & kNonFSAttrHidden)
        s += u'H';
    if (Attributes & kNonFSAttrSystem)
        s += u'S';
    if (Attributes & kNonFSAttrArchive)
        s += u'A';
    if (Attributes & kNonFSAttrCompressed)
        s += u'C';
    return s;
}

// Codes 10 to 24 index the fifteen names after subtracting 10, so 10 takes the first and 24 the
// last. The range test must change together with the table; a code outside it gives an empty text.
QString ArcErrorMessage(int CodeError)
{
    static const char *const names[] = {
        "TLArcErrEndArchive", "TLArcErrNoMemory", "TLArcErrBadData", "TLArcErrBadArchive",   "TLArcErrUnknownFormat",
        "TLArcErrEOpen",      "TLArcErrECreate",  "TLArcErrEClose",  "TLArcErrERead",        "TLArcErrEWrite",
        "TLArcErrSmallBuf",   "TLArcErrEAborted", "TLArcErrNoFiles", "TLArcErrTooManyFiles", "TLArcErrNotSupported",
    };
    if (CodeError < 10 || CodeError > 24)
        return {};
    return TLText(names[CodeError - 10]);
}

QString TArcBaseNonWinFS::ErrorMessage(int CodeError)
{
    return ArcErrorMessage(CodeError);
}

// The position of a column here is the ColumnIndex that GetItemText, the two type methods and
// ListCompareArcTL switch on, so a column moved or inserted must be changed in all of them.
// Captions are translated at each call.
void TArcBaseNonWinFS::GetHeaders(nonwinfs::THeaderCol &HeaderCol)
{
    struct Column
    {
        const char *Caption;
        Qt::Alignment Alignment;
        int32_t Width;
    };
    static const Column columns[] = {
        {"TLListColName", Qt::AlignLeft, 120},   {"TLListColSize", Qt::AlignRight, 100},
        {"TLListColType", Qt::AlignLeft, 120},   {"TLListColPackedSize", Qt::AlignRight, 100},
        {"TLListColCRC", Qt::AlignRight, 100},   {"TLListColDate", Qt::AlignRight, 100},
        {"TLListColMethod", Qt::AlignLeft, 120}, {"TLListColAttrs", Qt::AlignLeft, 120},
    };
    HeaderCol.clear();
    for (const Column &c : columns)
        HeaderCol.append({TLText(c.Caption), c.Alignment, c.Width});
}

QString TArcBaseNonWinFS::GetItemText(PFSItem Item, int ColumnIndex)
{
    if (!Item)
        return {};
    const uint32_t attrs = Item->FileData.dwFileAttributes;
    switch (ColumnIndex) {
    case 0:
        return Item->DisplayName;
    case 1:
    case 3:
        // A folder shows no size until CalcDirSize has summed its content and set DirSizeComputed.
        if ((attrs & kNonFSAttrDirectory) && !Item->DirSizeComputed)
            return {};
        return ConvertSizeToString(double(ColumnIndex == 1 ? Item->Details().UnpSize : Item->Details().PackSize),
                                   FSizeDisp);
    case 2:
        return GetFileType(ExtractFileExt(Item->FullPath()), attrs);
    case 4:
        return QString::number(Item->Details().FileCRC);
    case 5: {
        const QDateTime dt = FileTimeToDateTime(Item->Details().FileTime);
        if (!dt.isValid())
            return {};
        const QLocale locale = QLocale::system();
        return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' +
               locale.toString(dt.time(), QLocale::LongFormat);
    }
    case 6:
        return Item->Details().Method;
    case 7:
        // The text is built on first request and kept in the record. Code that changes the
        // attributes later must empty LVAttrs, or the old letters stay on show.
        if (Item->Details().LVAttrs.isEmpty())
            Item->Details().LVAttrs = ConvertAttributesToString(attrs);
        return Item->Details().LVAttrs;
    default:
        return {};
    }
}

// Sizes are given in bytes here, whatever unit the list uses.
QString TArcBaseNonWinFS::GetHintText(PFSItem Item)
{
    if (!Item)
        return {};
    const QString crlf = QStringLiteral("\r\n");
    QString hint = TLFillPercentS(TLText("TLListNonFSHint"),
                                  {Item->DisplayName, ConvertSizeToString(double(Item->Details().PackSize), sdB),
                                   ConvertSizeToString(double(Item->Details().UnpSize), sdB)}) +
                   crlf;
    // The test keeps empty files and unsized folders from dividing by zero. With 50 packed out of
    // 200 the ratio is 100 - 25 = 75; with 300 out of 200 it is 100 - 150 = -50.
    if (Item->Details().UnpSize > 0) {
        // Whole numbers, truncated as the division gives them; a packed size
        // above the unpacked one gives a negative ratio.
        const int64_t ratio = 100 - (Item->Details().PackSize * 100 / Item->Details().UnpSize);
        hint += TLFillPercentS(TLText("TLListNonFSHintRatio"), {QString::number(ratio)})
                    .replace(QLatin1String("%%"), QLatin1String("%")) +
                crlf;
    }
    hint += Item->Details().TypeName;
    return hint;
}

// Sums the files at any depth below the folder by walking the run of sorted keys that start with
// its path. This relies on the map's order keeping such keys together.
void TArcBaseNonWinFS::CalcDirSize(PFSItem Item)
{
    if (!Item || !Item->IsFolder)
        return;
    // The closing delimiter keeps a sibling out: the content of docs2 does not start with docs
    // plus the delimiter.
    const QString prefix = Item->FullPath() + FDelimiter;
    int64_t unp = 0;
    int64_t pack = 0;
    for (auto it = lItemsListSorted.lower_bound(prefix); it != lItemsListSorted.end() && it->first.startsWith(prefix);
         ++it) {
        // Subfolder records may already hold sums of their own, and their files are met in this
        // same walk, so adding them would count those files twice.
        if (IsFolderRecord(*it->second))
            continue;
        unp += it->second->Details().UnpSize;
        pack += it->second->Details().PackSize;
    }
    // The totals replace the old values instead of adding to them, so a repeated call gives the
    // same result.
    Item->Details().UnpSize = unp;
    Item->Details().PackSize = pack;
    Item->DirSizeComputed = true;
}

// The keys follow the header columns: 0 name, 1 size, 2 type (extension),
// 3 packed size, 4 CRC, 5 date, 6 method, 7 attributes.
TSortType TArcBaseNonWinFS::ColumnSortType(int ColumnIndex)
{
    // The numeric columns are those ListCompareArcTL compares as numbers, date and attributes
    // included.
    switch (ColumnIndex) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
        return stNumeric;
    default:
        return stString;
    }
}

// CRC and attributes sort as numbers but get no format, unlike the two sizes and the date.
TFormatType TArcBaseNonWinFS::ColumnFormatType(int ColumnIndex)
{
    switch (ColumnIndex) {
    case 1:
    case 3:
        return ftNumeric;
    case 5:
        return ftFileTime;
    default:
        return ftNone;
    }
}

// Returns a negative, zero or positive number as Item1 goes before, level with or after Item2.
// Both pointers must be valid.
int ListCompareArcTL(PFSItem Item1, PFSItem Item2)
{
    const bool folder1 = IsFolderRecord(*Item1);
    const bool folder2 = IsFolderRecord(*Item2);
    // This returns before the direction is applied, so folders stay ahead of files in a descending
    // sort as well.
    if (folder1 != folder2)
        return folder1 ? -1 : 1;
    int result = 0;
    switch (gSortColumnIndex) {
    // Nothing is compared here: the zero result falls through to the name comparison below, which
    // also settles ties in the other columns.
    case 0:
        break;
    case 1:
        result = CompareNumbers(Item1->Details().UnpSize, Item2->Details().UnpSize);
        break;
    case 2:
        result = CompareText(ExtractFileExt(Item1->DisplayName), ExtractFileExt(Item2->DisplayName));
        break;
    case 3:
        result = CompareNumbers(Item1->Details().PackSize, Item2->Details().PackSize);
        break;
    case 4:
        result = CompareNumbers(Item1->Details().FileCRC, Item2->Details().FileCRC);
        break;
    case 5:
        result =
            CompareNumbers(FileTimeToUInt64(Item1->Details().FileTime), FileTimeToUInt64(Item2->Details().FileTime));
        break;
    case 6:
        result = CompareText(Item1->Details().Method, Item2->Details().Method);
        break;
    case 7:
        result = CompareNumbers(int64_t(Item1->FileData.dwFileAttributes), int64_t(Item2->FileData.dwFileAttributes));
        break;
    default:
        break;
    }
    if (result == 0)
        result = CompareText(Item1->DisplayName, Item2->DisplayName);
    // The name tie-break is reversed too, so two files of equal size swap places when the
    // direction changes.
    return gSortAsc ? result : -result;
}

void TArcBaseNonWinFS::SortList(int ColumnIndex, bool Ascending)
{
    // The globals must be set before the sort starts, as the comparison reads them on each call.
    // std::sort is not stable, so records that compare equal may change places.
    gSortColumnIndex = ColumnIndex;
    gSortAsc = Ascending;
    std::sort(DisplayedArcTLNonWinFSList.begin(), DisplayedArcTLNonWinFSList.end(),
              [](PFSItem a, PFSItem b) { return ListCompareArcTL(a, b) < 0; });
}
