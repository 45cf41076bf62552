/*
 * Accumulates the statistics of a folder tree one entry at a time and turns the result into
 * figures for display. The Add methods update running totals, and Reset clears these and sizes the
 * per-category slots, so it has to run after the category list is filled and before entries are
 * added. The size distribution is not kept up to date during the walk: Finalize counts it from the
 * finished index, then labels it. Counters and sums throw on overflow instead of wrapping.
 */
#include "folderstats/uFolderStats.h"

#include "foundation/libFileFolderFcts.h"
#include "settings/TLFileCategories.h"

#include <cmath>

namespace {

void Increment(int32_t &counter)
{
    if (counter == std::numeric_limits<int32_t>::max())
        throw EIntOverflow(QStringLiteral("Arithmetic overflow"));
    ++counter;
}

void AddSize(uint64_t &total, uint64_t size)
{
    // Compares against the room left, because total + size could itself wrap and pass the test.
    // The subtraction cannot go below zero, since kOpenEndSize is the largest 64-bit value.
    if (total > kOpenEndSize - size)
        throw EIntOverflow(QStringLiteral("Arithmetic overflow"));
    total += size;
}

} // namespace

TFolderStats::TFolderStats()
{
    // Needed for the category slots, which the member initialisers leave empty.
    Reset();
}

void TFolderStats::Reset()
{
    FTotalSize = 0;
    FFileCount = FFolderCount = FMaxDepth = 0;
    FOldestDate = FNewestDate = 0;
    FLast24h = FLast7d = FLast30d = FMore1Y = 0;
    FHiddenCount = FReadOnlyCount = FSystemCount = FCompressedCount = FEncryptedCount = 0;
    FReparsePointFileCount = FReparsePointFolderCount = 0;
    // A negative count would become a huge size_t, so it is raised to zero.
    const size_t n = size_t(std::max(0, TFileCategoryManager::Instance()->GetCount()));
    FCategoryCount.assign(n, 0);
    FCategorySize.assign(n, 0);
    FHasLargest = false;
    FLargestFile = TFileEntry();
    FEmptyFolders.clear();
    FZeroByteCount = FNoExtensionCount = 0;
}

void TFolderStats::AddFile(const TFileEntry &AEntry, int32_t ADepth)
{
    Increment(FFileCount);
    AddSize(FTotalSize, AEntry.Size);
    if (ADepth > FMaxDepth)
        FMaxDepth = ADepth;
    // Zero means no date so far; without that test no real date would ever be older.
    if (FOldestDate == 0 || FOldestDate > AEntry.Modified)
        FOldestDate = AEntry.Modified;
    if (AEntry.Modified > FNewestDate)
        FNewestDate = AEntry.Modified;
    // A file without a category still counts in the totals, whereas SlotOf would throw on null.
    if (AEntry.Category) {
        const size_t i = SlotOf(AEntry.Category);
        Increment(FCategoryCount[i]);
        AddSize(FCategorySize[i], AEntry.Size);
    }
    // Age in days, with nested windows: a file 3 days old counts under both 7 and 30 days, one 100
    // days old under none. A date in the future gives a negative age and counts as recent.
    const double age = Now() - AEntry.Modified;
    if (age <= 1)
        Increment(FLast24h);
    if (age <= 7)
        Increment(FLast7d);
    if (age <= 30)
        Increment(FLast30d);
    if (age > 365)
        Increment(FMore1Y);
    const TFileFlags f = AEntry.Flags;
    if (f.Contains(ffHidden))
        Increment(FHiddenCount);
    if (f.Contains(ffReadOnly))
        Increment(FReadOnlyCount);
    if (f.Contains(ffSystem))
        Increment(FSystemCount);
    if (f.Contains(ffCompressed))
        Increment(FCompressedCount);
    if (f.Contains(ffEncrypted))
        Increment(FEncryptedCount);
    if (f.Contains(ffReparsePoint))
        Increment(FReparsePointFileCount);
    // The flag lets a first file of size 0 become the largest; on equal sizes the earlier file
    // stays.
    if (!FHasLargest || AEntry.Size > FLargestFile.Size) {
        FLargestFile = AEntry;
        FHasLargest = true;
    }
    if (AEntry.Size == 0)
        Increment(FZeroByteCount);
    if (f.Contains(ffNoExtension))
        Increment(FNoExtensionCount);
}

void TFolderStats::AddFolder(int32_t ADepth)
{
    Increment(FFolderCount);
    if (ADepth > FMaxDepth)
        FMaxDepth = ADepth;
}

void TFolderStats::AddReparsePoint(const TFileEntry &, int32_t ADepth)
{
    // Linked folders are counted apart from FFolderCount, and their size is not added to the
    // total.
    Increment(FReparsePointFolderCount);
    if (ADepth > FMaxDepth)
        FMaxDepth = ADepth;
}

void TFolderStats::AddEmptyFolder(const QString &aEmptyFolderPath)
{
    FEmptyFolders.append(aEmptyFolderPath);
}

size_t TFolderStats::SlotOf(const TFileCategory *ACategory) const
{
    // Null maps to -1 and so takes the same exception as an index beyond the slots made by Reset.
    const int32_t i = ACategory ? ACategory->IndexInList() : -1;
    if (i < 0 || size_t(i) >= FCategoryCount.size())
        throw EStatsRangeError(QStringLiteral("Range check error: category %1 has no slot").arg(i));
    return size_t(i);
}

int32_t TFolderStats::CategoryCount(const TFileCategory *ACategory) const
{
    return FCategoryCount[SlotOf(ACategory)];
}

uint64_t TFolderStats::CategorySize(const TFileCategory *ACategory) const
{
    return FCategorySize[SlotOf(ACategory)];
}

double TFolderStats::ActivityScore() const
{
    // Ten files, all from the last day, give x = 10 + 5 + 2 = 17 and a score of about 57, which is
    // fasActive.
    const double x = FLast24h + 0.5 * FLast7d + 0.2 * FLast30d;
    return 100.0 * (1.0 - std::exp(-x / 20.0));
}

TFolderActivityStatus TFolderStats::StatusOfScore(double score)
{
    if (score < 5)
        return fasDormant;
    if (score < 20)
        return fasWarm;
    if (score < 60)
        return fasActive;
    return fasHot;
}

TFolderActivityStatus TFolderStats::ActivityStatus() const
{
    return StatusOfScore(ActivityScore());
}

void TFolderStats::FinalizeSizeBuckets(const TFileIndex &AIndex)
{
    static constexpr uint64_t bounds[8][2] = {
        {0, 0},
        {1, 10240},
        {10240, 102400},
        {102400, 1048576},
        {1048576, 10485760},
        {10485760, 104857600},
        {104857600, 1073741824},
        {1073741824, kOpenEndSize},
    };
    // Starting from fresh buckets keeps a repeated call from counting files twice.
    FSizeBuckets.assign(8, TSizeBucket());
    for (size_t i = 0; i < 8; ++i) {
        FSizeBuckets[i].MinSize = bounds[i][0];
        FSizeBuckets[i].MaxSize = bounds[i][1];
    }
    for (const TFileEntry &e : AIndex.Items()) {
        if (e.Flags.Contains(ffDirectory))
            continue;
        // Stays 7 when no upper bound fits. Bounds are inclusive and the first match wins, so
        // 10240 bytes land in bucket 1 and 10241 in bucket 2.
        size_t cls = 7;
        if (e.Size == 0)
            cls = 0;
        else
            for (size_t i = 1; i <= 6; ++i)
                if (FSizeBuckets[i].MaxSize >= e.Size) {
                    cls = i;
                    break;
                }
        Increment(FSizeBuckets[cls].Count);
    }
}

void TFolderStats::BuildSizeBucketLabels()
{
    for (TSizeBucket &b : FSizeBuckets) {
        if (b.MinSize == 0 && b.MaxSize == 0)
            b.LabelText = GetFormattedSize(0, sfDynamic);
        else if (b.MaxSize == kOpenEndSize)
            b.LabelText = QStringLiteral("> %1").arg(GetFormattedSize(double(b.MinSize), sfDynamic));
        else
            b.LabelText = QStringLiteral("%1 \u2192 %2")
                              .arg(GetFormattedSize(double(b.MinSize), sfDynamic),
                                   GetFormattedSize(double(b.MaxSize), sfDynamic));
    }
}

void TFolderStats::Finalize(const TFileIndex &AIndex)
{
    // Must come first, as the labels are built from the bounds set here.
    FinalizeSizeBuckets(AIndex);
    BuildSizeBucketLabels();
}
