// Ordering of a panel's items, the display filter test and the text colours
// shared by every model.
#include "models/uBaseFrmLVModel.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLPathMatch.h"
#include "platform/shellns/TLItemIDList.h"
#include "settings/TLSettingsGeneral.h"

#include <utility>

namespace {

inline bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Case folding with an ASCII shortcut: names are mostly ASCII, and this runs
// millions of times while sorting a large folder.
inline char16_t FoldChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

inline int Sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

inline int CompareFileTime(const FILETIME &a, const FILETIME &b)
{
    const uint64_t x = FileTimeToUInt64(a);
    const uint64_t y = FileTimeToUInt64(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool InThisPC(PCItemIDList folder)
{
    return folder && TLMyComputerPIDL && ILIsEqual(folder, TLMyComputerPIDL);
}

// Lazily filled columns (type names, dates) must exist before they are
// compared; models skip items that are already complete, so this is cheap
// when repeated.
void CompleteItemsForSort(TCommonFrmLVModel &model)
{
    const int32_t rows = model.LVSync ? model.LVSync->GetItemsCount() : model.Count();
    if (rows > 0)
        model.InitFSItems(0, rows - 1);
}

// A hostile or inconsistent comparison (a model's ComparePIDLs) must not send
// the scans outside the range, hence the bounds on both scans; with a
// consistent comparison they never take effect. The smaller side is sorted by
// recursion and the larger one by the loop so the stack stays logarithmic;
// the two sides are independent, so the result is the same as always
// recursing on the left side.
template <typename Compare>
void QuickSort(QList<PFSItem> &items, qsizetype l, qsizetype r, Compare &compare)
{
    while (l < r) {
        qsizetype i = l;
        qsizetype j = r;
        const PFSItem pivot = items[(l + r) / 2];
        do {
            while (i < r && compare(items[i], pivot) < 0)
                ++i;
            while (j > l && compare(items[j], pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - l < r - i) {
            if (l < j)
                QuickSort(items, l, j, compare);
            l = i;
        } else {
            if (i < r)
                QuickSort(items, i, r, compare);
            r = j;
        }
    }
}

} // namespace

int StrCmpLogicalW(const QString &a, const QString &b)
{
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    // Equal values written with different numbers of leading zeros ("a01",
    // "a1") are told apart only when nothing else differs: fewer zeros first.
    int zerosTieBreak = 0;
    while (i < na && j < nb) {
        if (pa[i] == pb[j] && !IsAsciiDigit(pa[i])) {
            ++i;
            ++j;
            continue;
        }
        if (IsAsciiDigit(pa[i]) && IsAsciiDigit(pb[j])) {
            qsizetype si = i;
            qsizetype sj = j;
            while (si < na && pa[si] == u'0')
                ++si;
            while (sj < nb && pb[sj] == u'0')
                ++sj;
            qsizetype ei = si;
            qsizetype ej = sj;
            while (ei < na && IsAsciiDigit(pa[ei]))
                ++ei;
            while (ej < nb && IsAsciiDigit(pb[ej]))
                ++ej;
            // Without leading zeros the longer run is the larger number, so
            // runs of any length compare without converting them.
            const qsizetype lenA = ei - si;
            const qsizetype lenB = ej - sj;
            if (lenA != lenB)
                return lenA < lenB ? -1 : 1;
            for (qsizetype k = 0; k < lenA; ++k)
                if (pa[si + k] != pb[sj + k])
                    return pa[si + k] < pb[sj + k] ? -1 : 1;
            if (zerosTieBreak == 0 && (si - i) != (sj - j))
                zerosTieBreak = (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = FoldChar(pa[i]);
        const char16_t cb = FoldChar(pb[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return zerosTieBreak;
}

int WideCompareStr(const QString &a, const QString &b)
{
    return Sign(QString::localeAwareCompare(a, b));
}

TColor GetColorForFileOnMask(const QString &fileName)
{
    for (const TrovelanderSetting::TFileColor &rule : std::as_const(TrovelanderSetting::listFileColorValue)) {
        const QString masks = rule.FileExtension.trimmed();
        if (masks.isEmpty())
            continue;
        if (PathMatchSpec(fileName, masks))
            return rule.FileColor;
    }
    return clNone;
}

int TCommonFrmLVModel::ListViewCompare(PFSItem item1, PFSItem item2)
{
    if (!item1 || !item2 || item1 == item2)
        return 0;
    // During DoSort the items were completed once beforehand.
    if (!FSorting && SortKeysNeedCompletion(FSortColumnIndex))
        CompleteItemsForSort(*this);

    if (item1->IsUpDir)
        return -1;
    if (item2->IsUpDir)
        return 1;

    if (!PathIsVirtualFolder) {
        const bool noAttr1 = item1->FileData.dwFileAttributes == 0;
        const bool noAttr2 = item2->FileData.dwFileAttributes == 0;
        if (noAttr1 != noAttr2)
            return noAttr1 ? -1 : 1;
    }

    if (item1->IsFolder != item2->IsFolder)
        return item1->IsFolder ? -1 : 1;

    const auto compareTexts = [this](const QString &a, const QString &b) {
        return FSortWithLogicalOrder ? StrCmpLogicalW(a, b) : WideCompareStr(a, b);
    };

    if (item1->IsFolder && !FbSortFolders) {
        const bool thisPC = FSorting ? FSortingInThisPC : InThisPC(FullPIDL);
        // Folders stay in name order whatever the direction.
        if (!thisPC)
            return compareTexts(item1->DisplayName, item2->DisplayName);
    }

    int result;
    if (ColumnsAreShell())
        result = Sign(ComparePIDLs(FSortColumnIndex, item1->ID, item2->ID));
    else if (ColumnIsDate(FSortColumnIndex))
        result = CompareFileTime(GetItemDateForSort(item1, FSortColumnIndex),
                                 GetItemDateForSort(item2, FSortColumnIndex));
    else if (ColumnIsSize(FSortColumnIndex)) {
        const int64_t s1 = GetItemIntForSort(item1, FSortColumnIndex);
        const int64_t s2 = GetItemIntForSort(item2, FSortColumnIndex);
        result = s1 < s2 ? -1 : (s1 > s2 ? 1 : 0);
    } else
        result = compareTexts(GetItemStringForSort(item1, FSortColumnIndex),
                              GetItemStringForSort(item2, FSortColumnIndex));

    if (!FSortOrderAsc)
        result = -result;

    // Equal keys fall back on the name, always A to Z.
    if (result == 0 && FSortColumnIndex != 0)
        result = compareTexts(GetItemStringForSort(item1, 0), GetItemStringForSort(item2, 0));
    return result;
}

bool TCommonFrmLVModel::SortKeysNeedCompletion(int32_t columnIndex)
{
    return columnIndex != 0;
}

void TCommonFrmLVModel::DoSort()
{
    if (FItems.isEmpty())
        return;
    if (SortKeysNeedCompletion(FSortColumnIndex))
        CompleteItemsForSort(*this);
    FSortingInThisPC = InThisPC(FullPIDL);
    FSorting = true;
    struct TResetFlag
    {
        bool &Flag;
        ~TResetFlag() { Flag = false; }
    } resetFlag{FSorting};
    auto compare = [this](PFSItem a, PFSItem b) { return ListViewCompare(a, b); };
    QuickSort(FItems, 0, FItems.size() - 1, compare);
    FSorting = false;
    RefillAlternativeView();
}

bool TCommonFrmLVModel::MayBeDisplayed(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec)
{
    return FilterPasses(fileData, filterRec);
}

bool TCommonFrmLVModel::FilterPasses(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec)
{
    const uint32_t attrs = fileData.dwFileAttributes;
    if (!filterRec.bFilterOnFNIncFolder && (attrs == 0 || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0))
        return true;

    if (filterRec.bFilterOnFN) {
        // Sets ("[ab]*") match here as the filter dialog promises.
        bool matched = false;
        for (const QString &mask : SplitMaskSpec(filterRec.CurFilterFN)) {
            if (MatchesMask(fileData.cFileName, mask, true)) {
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }

    const auto within = [](const FILETIME &t, const FILETIME &from, const FILETIME &to) {
        return CompareFileTime(from, t) <= 0 && CompareFileTime(t, to) <= 0;
    };
    if (filterRec.bFilterOnModDate
        && !within(fileData.ftLastWriteTime, filterRec.CurFilterModDateFrom, filterRec.CurFilterModDateTo))
        return false;
    if (filterRec.bFilterOnCreatDate
        && !within(fileData.ftCreationTime, filterRec.CurFilterCreatDateFrom, filterRec.CurFilterCreatDateTo))
        return false;
    if (filterRec.bFilterOnLastAccDate
        && !within(fileData.ftLastAccessTime, filterRec.CurFilterLastAccDateFrom, filterRec.CurFilterLastAccDateTo))
        return false;

    if (filterRec.bFilterOnAttr) {
        constexpr uint32_t tested = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                                    | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED;
        const uint32_t wanted = uint32_t(filterRec.CurFilterAttributes) & tested;
        if ((attrs & wanted) != wanted)
            return false;
    }
    return true;
}

TColor TCommonFrmLVModel::GetItemTextColor(uint32_t itemIndex)
{
    const PFSItem item = Items(int(qMin<uint32_t>(itemIndex, uint32_t(INT32_MAX))));
    if (!item || item->IsUpDir)
        return clNone;
    // A name no rule matches stays clNone and is tried again: the rules may
    // have changed since.
    if (item->TextColor == clNone && TrovelanderSetting::CustomizeColors)
        item->TextColor = GetColorForFileOnMask(item->FileData.cFileName);
    return item->TextColor;
}

void TCommonFrmLVModel::SetHeaderIcon(int32_t columnIndex, bool bSortOrderAsc)
{
    if (LVSync)
        LVSync->SetSortingHeaderIcon(columnIndex, bSortOrderAsc ? FImageSortAscIdx : FImageSortDescIdx);
}
