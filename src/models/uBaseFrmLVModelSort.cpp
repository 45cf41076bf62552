// Ordering of a panel's items, the display filter test and the text colours
// shared by every model.
#include "models/uBaseFrmLVModel.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLPathMatch.h"
#include "platform/shellns/TLItemIDList.h"
#include "settings/TLSettingsGeneral.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
template <typename T, typename Compare>
void QuickSort(std::vector<T> &items, qsizetype l, qsizetype r, Compare &compare)
{
    while (l < r) {
        qsizetype i = l;
        qsizetype j = r;
        const T pivot = items[size_t((l + r) / 2)];
        do {
            while (i < r && compare(items[size_t(i)], pivot) < 0)
                ++i;
            while (j > l && compare(items[size_t(j)], pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items[size_t(i)], items[size_t(j)]);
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

// Two runs of rows that touch are one run.
void AddRun(TItemRangeList &ranges, int32_t row)
{
    if (!ranges.empty() && ranges.back().Index + ranges.back().Count == row)
        ++ranges.back().Count;
    else
        ranges.push_back({row, 1});
}

} // namespace

// The keys of one sort, read from each item once: a comparison then reads
// plain fields instead of asking the model (and copying texts) for both
// items every time.
class TSortKeys
{
public:
    // Everything a comparison reads, so sorting never touches the items
    // themselves (scattered through memory) but on a shell column.
    struct TKey
    {
        PFSItem Item = nullptr;
        // ".." first, then (in file-system folders) items without find data,
        // then folders, then the rest.
        uint8_t Rank = 0;
        // A folder kept in name order whatever the column and direction.
        bool ByName = false;
        // Dates and sizes, as unsigned numbers in their order.
        uint64_t Number = 0;
        // The column's text, or the name of a folder kept in name order.
        QString Text;
        // The name key for equal column keys (not needed for column 0).
        QString Name;
    };

    explicit TSortKeys(TCommonFrmLVModel &model) : TSortKeys(model, model.FSortColumnIndex) {}
    TSortKeys(TCommonFrmLVModel &model, int32_t column)
        : FModel(model), FColumn(column), FAsc(model.FSortOrderAsc),
          FLogical(model.FSortWithLogicalOrder), FSortFolders(model.FbSortFolders),
          FThisPC(InThisPC(model.FullPIDL)), FNoDataFirst(!model.PathIsVirtualFolder),
          FShell(model.ColumnsAreShell()), FDate(!FShell && model.ColumnIsDate(FColumn)),
          FSize(!FShell && !FDate && model.ColumnIsSize(FColumn))
    {
    }

    // Both give the same order.
    bool SameOrder(const TSortKeys &o) const
    {
        return &FModel == &o.FModel && FColumn == o.FColumn && FAsc == o.FAsc && FLogical == o.FLogical &&
               FSortFolders == o.FSortFolders && FThisPC == o.FThisPC && FNoDataFirst == o.FNoDataFirst &&
               FShell == o.FShell && FDate == o.FDate && FSize == o.FSize;
    }
    // Merges b (sorted) into a (sorted).
    void Merge(std::vector<TKey> &a, std::vector<TKey> &b) const
    {
        std::vector<TKey> merged(a.size() + b.size());
        std::merge(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()),
                   std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()), merged.begin(),
                   [this](const TKey &x, const TKey &y) { return Compare(x, y) < 0; });
        a.swap(merged);
        b.clear();
    }

    TKey Make(PFSItem item) const
    {
        TKey k;
        k.Item = item;
        if (!item || item->IsUpDir)
            return k;
        const bool noData = FNoDataFirst && item->FileData.dwFileAttributes == 0;
        k.Rank = uint8_t(1 + (noData ? 0 : 2) + (item->IsFolder ? 0 : 1));
        if (item->IsFolder && !FSortFolders && !FThisPC) {
            k.ByName = true;
            k.Text = item->DisplayName;
            return k;
        }
        if (FShell)
            return k;
        if (FDate)
            k.Number = FileTimeToUInt64(FModel.GetItemDateForSort(item, FColumn));
        else if (FSize)
            k.Number = uint64_t(FModel.GetItemIntForSort(item, FColumn)) ^ (uint64_t(1) << 63);
        else
            k.Text = FModel.GetItemStringForSort(item, FColumn);
        if (FColumn != 0)
            k.Name = FModel.GetItemStringForSort(item, 0);
        return k;
    }

    int Compare(const TKey &a, const TKey &b) const
    {
        if (!a.Item || !b.Item || a.Item == b.Item)
            return 0;
        if (a.Rank != b.Rank)
            return a.Rank < b.Rank ? -1 : 1;
        int result;
        if (a.ByName) {
            result = Texts(a.Text, b.Text);
        } else {
            if (FShell)
                result = Sign(FModel.ComparePIDLs(FColumn, a.Item->ID, b.Item->ID));
            else if (FDate || FSize)
                result = a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
            else
                result = Texts(a.Text, b.Text);
            if (!FAsc)
                result = -result;
            // Equal keys fall back on the name, always A to Z.
            if (result == 0 && FColumn != 0)
                result = Texts(a.Name, b.Name);
        }
        // Names equal but for letter case, or equal keys of a shell column:
        // the full path decides, so every order of arrival sorts alike. It is
        // made only here: ties are rare, and a path kept in every key would
        // cost a copy per item.
        if (result == 0)
            result = Sign(QString::compare(a.Item->FullPath(), b.Item->FullPath(), Qt::CaseSensitive));
        return result;
    }

    // The items of list, sorted.
    std::vector<TKey> Sorted(const QList<PFSItem> &list) const
    {
        std::vector<TKey> keys;
        keys.reserve(size_t(list.size()));
        for (PFSItem item : list)
            keys.push_back(Make(item));
        Sort(keys);
        return keys;
    }

    // Large lists are sorted in parts on several cores and merged. Only
    // comparisons that ask nothing of the model (or of the locale's
    // collation) run outside the user-interface thread.
    void Sort(std::vector<TKey> &keys) const
    {
        auto compare = [this](const TKey &a, const TKey &b) { return Compare(a, b); };
        const size_t n = keys.size();
        const size_t parts = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
        if (n < 2)
            return;
        if (n < kParallelSortFrom || parts < 2 || FShell || !FLogical) {
            QuickSort(keys, 0, qsizetype(n) - 1, compare);
            return;
        }
        std::vector<size_t> bounds;
        for (size_t p = 0; p <= parts; ++p)
            bounds.push_back(n * p / parts);
        std::vector<std::thread> helpers;
        for (size_t p = 1; p < parts; ++p) {
            try {
                helpers.emplace_back([&keys, &compare, l = bounds[p], r = bounds[p + 1] - 1] {
                    QuickSort(keys, qsizetype(l), qsizetype(r), compare);
                });
            } catch (const std::system_error &) {
                QuickSort(keys, qsizetype(bounds[p]), qsizetype(bounds[p + 1] - 1), compare);
            }
        }
        QuickSort(keys, 0, qsizetype(bounds[1] - 1), compare);
        for (std::thread &t : helpers)
            t.join();
        // Merging never leaves its ranges, whatever the comparison answers.
        const auto less = [&compare](const TKey &a, const TKey &b) { return compare(a, b) < 0; };
        std::vector<TKey> merged(n);
        for (size_t width = 1; width < parts; width *= 2) {
            for (size_t p = 0; p < parts; p += 2 * width) {
                const size_t l = bounds[p];
                const size_t m = bounds[std::min(p + width, parts)];
                const size_t r = bounds[std::min(p + 2 * width, parts)];
                std::merge(std::make_move_iterator(keys.begin() + qsizetype(l)),
                           std::make_move_iterator(keys.begin() + qsizetype(m)),
                           std::make_move_iterator(keys.begin() + qsizetype(m)),
                           std::make_move_iterator(keys.begin() + qsizetype(r)), merged.begin() + qsizetype(l), less);
            }
            keys.swap(merged);
        }
    }

private:
    int Texts(const QString &a, const QString &b) const
    {
        return FLogical ? StrCmpLogicalW(a, b) : WideCompareStr(a, b);
    }

    static constexpr size_t kParallelSortFrom = 20000;

    TCommonFrmLVModel &FModel;
    const int32_t FColumn;
    const bool FAsc;
    const bool FLogical;
    const bool FSortFolders;
    const bool FThisPC;
    const bool FNoDataFirst;
    const bool FShell;
    const bool FDate;
    const bool FSize;
};

// The steps of a sort made while items arrive: a sorted run and the items
// given since it was last merged.
class TPresort
{
public:
    explicit TPresort(const TSortKeys &keys) : Keys(keys) {}
    TSortKeys Keys;
    std::vector<TSortKeys::TKey> Sorted;
    std::vector<TSortKeys::TKey> Tail;
    qsizetype Given = 0;

    // The tail is sorted and merged once it is as long as the run: the
    // merges cost O(n) in all, and the end sorts at most half the items.
    void MergeTailIfDue(bool always)
    {
        if (Tail.empty() || (!always && Tail.size() < std::max<size_t>(16384, Sorted.size())))
            return;
        Keys.Sort(Tail);
        Keys.Merge(Sorted, Tail);
    }
};

void TCommonFrmLVModel::TPresortFree::operator()(TPresort *presort) const
{
    delete presort;
}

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
    if (SortKeysNeedCompletion(FSortColumnIndex))
        CompleteItemsForSort(*this);
    const TSortKeys keys(*this);
    return keys.Compare(keys.Make(item1), keys.Make(item2));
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
    const PFSItem focused = FocusedIndex < uint32_t(Count()) ? FItems.at(int(FocusedIndex)) : nullptr;
    std::vector<TSortKeys::TKey> sorted;
    const TSortKeys keys(*this);
    if (FPresort && FPresort->Given == Count() && FPresort->Keys.SameOrder(keys)) {
        FPresort->MergeTailIfDue(true);
        sorted.swap(FPresort->Sorted);
    } else {
        sorted = keys.Sorted(FItems);
    }
    FPresort.reset();
    for (size_t i = 0; i < sorted.size(); ++i) {
        FItems[qsizetype(i)] = sorted[i].Item;
        // The item focused last keeps its index with it.
        if (sorted[i].Item == focused)
            FocusedIndex = uint32_t(i);
    }
    RefillAlternativeView();
}

void TCommonFrmLVModel::PresortAdd(const QList<PFSItem> &items, int32_t column)
{
    const TSortKeys keys(*this, column);
    if (!FPresort) {
        // The steps start with the list: items listed before were not given.
        if (Count() != 0)
            return;
        FPresort.reset(new TPresort(keys));
    } else if (!FPresort->Keys.SameOrder(keys)) {
        // The order changed on the way: the sort at the end starts afresh.
        FPresort.reset();
        return;
    }
    for (PFSItem item : items)
        FPresort->Tail.push_back(keys.Make(item));
    FPresort->Given += items.size();
    FPresort->MergeTailIfDue(false);
}

void TCommonFrmLVModel::PresortClear()
{
    FPresort.reset();
}

TItemRangeList TCommonFrmLVModel::MergeSortedItems(QList<PFSItem> batch)
{
    TItemRangeList ranges;
    if (batch.isEmpty())
        return ranges;
    FPresort.reset();
    const PFSItem focused = FocusedIndex < uint32_t(Count()) ? FItems.at(int(FocusedIndex)) : nullptr;
    if (SortKeysNeedCompletion(FSortColumnIndex)) {
        // The new items' keys are filled like the others': at the end of the
        // list, where the model completes them by row.
        const int32_t first = Count();
        FItems.append(batch);
        InitFSItems(first, Count() - 1);
        FItems.resize(first);
    }
    const TSortKeys keys(*this);
    const std::vector<TSortKeys::TKey> added = keys.Sorted(batch);
    QList<PFSItem> merged;
    merged.reserve(FItems.size() + batch.size());
    size_t next = 0;
    for (PFSItem item : std::as_const(FItems)) {
        const TSortKeys::TKey k = keys.Make(item);
        while (next < added.size() && keys.Compare(added[next], k) < 0) {
            AddRun(ranges, int32_t(merged.size()));
            merged.append(added[next++].Item);
        }
        merged.append(item);
    }
    for (; next < added.size(); ++next) {
        AddRun(ranges, int32_t(merged.size()));
        merged.append(added[next].Item);
    }
    FItems.swap(merged);
    for (int i = 0; i < Count(); ++i)
        FItems[i]->IndexInList = i;
    if (focused)
        FocusedIndex = uint32_t(focused->IndexInList);
    RefillAlternativeView();
    return ranges;
}

TItemRangeList TCommonFrmLVModel::TakeItemsOut(const QList<PFSItem> &items)
{
    TItemRangeList ranges;
    if (items.isEmpty())
        return ranges;
    FPresort.reset();
    const QSet<PFSItem> leaving(items.cbegin(), items.cend());
    const PFSItem focused = FocusedIndex < uint32_t(Count()) ? FItems.at(int(FocusedIndex)) : nullptr;
    QList<PFSItem> kept;
    kept.reserve(FItems.size());
    for (int row = 0; row < Count(); ++row) {
        PFSItem item = FItems.at(row);
        if (leaving.contains(item))
            AddRun(ranges, row);
        else
            kept.append(item);
    }
    FItems.swap(kept);
    for (int i = 0; i < Count(); ++i)
        FItems[i]->IndexInList = i;
    if (BoldedListItem && leaving.contains(BoldedListItem))
        BoldedListItem = nullptr;
    if (focused && !leaving.contains(focused))
        FocusedIndex = uint32_t(focused->IndexInList);
    else if (focused) {
        // The focused row went: the row now in its place, else the last one.
        int32_t before = 0;
        for (const TItemRange &r : ranges)
            if (r.Index < int32_t(FocusedIndex))
                before += std::min(r.Count, int32_t(FocusedIndex) - r.Index);
        FocusedIndex = uint32_t(std::clamp(int32_t(FocusedIndex) - before, 0, std::max(Count() - 1, 0)));
    }
    RefillAlternativeView();
    return ranges;
}

bool TCommonFrmLVModel::IsConsistent(QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    QSet<PFSItem> seen;
    int focusedItems = 0;
    for (int i = 0; i < Count(); ++i) {
        const PFSItem item = FItems.at(i);
        if (!item)
            return fail(QStringLiteral("row %1 holds no record").arg(i));
        if (seen.contains(item))
            return fail(QStringLiteral("row %1 holds a record listed before").arg(i));
        seen.insert(item);
        if (item->IsUpDir && i != 0)
            return fail(QStringLiteral("\"..\" at row %1").arg(i));
        if (item->IndexInList != i)
            return fail(QStringLiteral("row %1 says it is row %2").arg(i).arg(item->IndexInList));
        if (item->Focused) {
            ++focusedItems;
            if (uint32_t(i) != FocusedIndex)
                return fail(QStringLiteral("row %1 is focused, FocusedIndex is %2").arg(i).arg(FocusedIndex));
        }
    }
    if (focusedItems > 1)
        return fail(QStringLiteral("%1 rows are focused").arg(focusedItems));
    if (!FItems.isEmpty() && FocusedIndex >= uint32_t(Count()))
        return fail(QStringLiteral("FocusedIndex %1 beyond %2 rows").arg(FocusedIndex).arg(Count()));
    if (IsSorted() && Count() > 1) {
        const TSortKeys keys(*this);
        TSortKeys::TKey previous = keys.Make(FItems.at(0));
        for (int i = 1; i < Count(); ++i) {
            TSortKeys::TKey current = keys.Make(FItems.at(i));
            if (keys.Compare(previous, current) > 0)
                return fail(QStringLiteral("rows %1 and %2 out of order (%3, %4)")
                                .arg(i - 1)
                                .arg(i)
                                .arg(previous.Item->DisplayName, current.Item->DisplayName));
            previous = std::move(current);
        }
    }
    if (LVSync && LVSync->GetItemsCount() != Count())
        return fail(QStringLiteral("the list layer shows %1 rows of %2").arg(LVSync->GetItemsCount()).arg(Count()));
    return true;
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
