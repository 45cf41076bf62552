// Every figure the statistics frame shows about one folder tree: totals,
// depth, dates, categories, activity, attributes, the largest file, empty
// folders, linked entries and the size distribution. The scanner feeds it
// entry by entry; the scan thread finalises it once the walk has ended.
#pragma once

#include "folderstats/uFileIndex.h"
#include "platform/core/TLExceptions.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class TFileCategory;

// A counter passed 2147483647 or the total size left the unsigned 64-bit range.
TL_DECLARE_EXCEPTION(EIntOverflow, Exception)
// A category without a slot (added to the category list after Reset).
TL_DECLARE_EXCEPTION(EStatsRangeError, Exception)

struct TSizeBucket
{
    uint64_t MinSize = 0; // shown in the label only
    uint64_t MaxSize = 0; // inclusive; the largest value marks the open end
    int32_t Count = 0;
    QString LabelText;
};

constexpr uint64_t kOpenEndSize = std::numeric_limits<uint64_t>::max();

enum TFolderActivityStatus : uint8_t
{
    fasDormant = 0,
    fasWarm = 1,
    fasActive = 2,
    fasHot = 3
};

class TFolderStats
{
public:
    TFolderStats();

    void Reset();
    void AddFile(const TFileEntry &AEntry, int32_t ADepth);
    void AddFolder(int32_t ADepth);
    void AddReparsePoint(const TFileEntry &AEntry, int32_t ADepth);
    void AddEmptyFolder(const QString &aEmptyFolderPath);

    int32_t CategoryCount(const TFileCategory *ACategory) const;
    uint64_t CategorySize(const TFileCategory *ACategory) const;
    // 100 * (1 - e^(-x/20)) with x = 24h + 0.5 * 7d + 0.2 * 30d counts.
    double ActivityScore() const;
    TFolderActivityStatus ActivityStatus() const;
    static TFolderActivityStatus StatusOfScore(double score);

    void FinalizeSizeBuckets(const TFileIndex &AIndex);
    void BuildSizeBucketLabels();
    void Finalize(const TFileIndex &AIndex);
    const std::vector<TSizeBucket> &GetSizeBuckets() const { return FSizeBuckets; }

    uint64_t TotalSize() const { return FTotalSize; }
    int32_t FileCount() const { return FFileCount; }
    int32_t FolderCount() const { return FFolderCount; }
    int32_t MaxDepth() const { return FMaxDepth; }
    double OldestDate() const { return FOldestDate; }
    double NewestDate() const { return FNewestDate; }
    int32_t Last24hCount() const { return FLast24h; }
    int32_t Last7dCount() const { return FLast7d; }
    int32_t Last30dCount() const { return FLast30d; }
    int32_t More1YCount() const { return FMore1Y; }
    const TFileEntry &LargestFile() const { return FLargestFile; }
    bool HasLargest() const { return FHasLargest; }
    const QStringList &EmptyFolders() const { return FEmptyFolders; }
    int32_t ZeroByteCount() const { return FZeroByteCount; }
    int32_t NoExtensionCount() const { return FNoExtensionCount; }
    int32_t HiddenCount() const { return FHiddenCount; }
    int32_t ReadOnlyCount() const { return FReadOnlyCount; }
    int32_t SystemCount() const { return FSystemCount; }
    int32_t CompressedCount() const { return FCompressedCount; }
    int32_t EncryptedCount() const { return FEncryptedCount; }
    int32_t ReparsePointFolderCount() const { return FReparsePointFolderCount; }
    int32_t ReparsePointFileCount() const { return FReparsePointFileCount; }

    // The clock the file ages are measured against (a local day count);
    // the current time unless replaced.
    std::function<double()> Now = LocalNowDays;

private:
    uint64_t FTotalSize = 0;
    int32_t FFileCount = 0;
    int32_t FFolderCount = 0;
    int32_t FMaxDepth = 0;
    double FOldestDate = 0;
    double FNewestDate = 0;
    std::vector<int32_t> FCategoryCount;
    std::vector<uint64_t> FCategorySize;
    int32_t FLast24h = 0, FLast7d = 0, FLast30d = 0;
    int32_t FMore1Y = 0;
    TFileEntry FLargestFile;
    bool FHasLargest = false;
    QStringList FEmptyFolders;
    int32_t FZeroByteCount = 0;
    int32_t FNoExtensionCount = 0;
    int32_t FHiddenCount = 0, FReadOnlyCount = 0, FSystemCount = 0, FCompressedCount = 0, FEncryptedCount = 0;
    int32_t FReparsePointFileCount = 0;
    int32_t FReparsePointFolderCount = 0;
    std::vector<TSizeBucket> FSizeBuckets;

    size_t SlotOf(const TFileCategory *ACategory) const;
};
