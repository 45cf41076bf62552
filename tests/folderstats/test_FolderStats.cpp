// The file index and the statistics accumulator, fed the entries a walk
// would give them.
#include "folderstats/uFileIndex.h"
#include "folderstats/uFolderStats.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TLFileCategories.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double kNow = 46000.5; // a fixed clock: ages below are exact

// The default date is 100 days before the clock, which is outside the three recent windows and
// under a year. An entry made without a date therefore moves none of the age counters.
TFileEntry Entry(const QString &name, uint64_t size, double modified = kNow - 100, TFileFlags flags = {},
                 TFileCategory *cat = nullptr)
{
    TFileEntry e;
    e.Name = name;
    e.FullPath = QStringLiteral("/r/") + name;
    e.Size = size;
    e.Modified = modified;
    e.Flags = flags;
    e.Category = cat;
    return e;
}

// Replaces the clock before a file is added, because AddFile is where an entry's age is sorted
// into the windows.
TFolderStats FixedClockStats()
{
    TFolderStats s;
    s.Now = [] { return kNow; };
    return s;
}

} // namespace

// The bit of a flag is 1 shifted by its position, so ffReparsePoint at 9 is 512. Inserting a flag
// in the middle would shift those after it and fail here.
TEST(FileIndex, FlagBitsFollowTheirOrdinals)
{
    const std::pair<TFileFlag, int> ordinals[] = {
        {ffDirectory, 0}, {ffHidden, 1}, {ffReadOnly, 2},    {ffSystem, 3},   {ffCompressed, 4},
        {ffEncrypted, 5}, {ffLocked, 6}, {ffNoExtension, 7}, {ffZeroByte, 8}, {ffReparsePoint, 9},
    };
    for (auto [flag, ordinal] : ordinals) {
        TFileFlags f{flag};
        EXPECT_EQ(f.Bits(), 1u << ordinal) << ordinal;
    }
}

TEST(FileIndex, EmptyIndexYieldsNothingAndRefusesEveryItem)
{
    TFileIndex idx;
    EXPECT_EQ(idx.Count(), 0);
    int calls = 0;
    idx.ForEach([&](TFileEntry) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(idx.FilterByFlag(ffZeroByte).empty());
    // Even the widest size range must come back empty and not throw; GetItem is the call that
    // refuses, as it has no entry to return.
    EXPECT_TRUE(idx.FilterBySizeRange(0, UINT64_MAX).empty());
    EXPECT_TRUE(idx.FilterByDate(0).empty());
    EXPECT_THROW(idx.GetItem(0), std::out_of_range);
}

TEST(FileIndex, GetItemOutsideTheListThrowsAndInsideCopies)
{
    TFileIndex idx;
    idx.Add(Entry(QStringLiteral("a"), 1));
    idx.Add(Entry(QStringLiteral("b"), 2));
    EXPECT_THROW(idx.GetItem(-1), std::out_of_range);
    EXPECT_THROW(idx.GetItem(2), std::out_of_range);
    TFileEntry copy = idx.GetItem(1);
    EXPECT_EQ(copy.Name, QStringLiteral("b"));
    // Changing the returned entry must not reach the index, which the second GetItem proves.
    copy.Name = QStringLiteral("changed");
    EXPECT_EQ(idx.GetItem(1).Name, QStringLiteral("b"));
    QStringList order;
    idx.ForEach([&](TFileEntry e) { order << e.Name; });
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(FileIndex, FiltersBySizeRangeDateFlagAndCategoryIdentity)
{
    TFileCategory pictures(QStringLiteral("Pictures"), QStringLiteral("pics"));
    // Same texts as pictures but another object. The category filter compares pointers, so this
    // one must find nothing.
    TFileCategory namesake(QStringLiteral("Pictures"), QStringLiteral("pics"));
    TFileIndex idx;
    idx.Add(Entry(QStringLiteral("zero"), 0, kNow - 2, {ffZeroByte}));
    idx.Add(Entry(QStringLiteral("link"), 0, kNow - 1, {ffDirectory, ffReparsePoint, ffZeroByte}));
    idx.Add(Entry(QStringLiteral("ten"), 10, kNow, {}, &pictures));
    idx.Add(Entry(QStringLiteral("ten2"), 10, kNow + 1));
    idx.Add(Entry(QStringLiteral("big"), UINT64_MAX, kNow - 3));
    auto names = [](const std::vector<TFileEntry> &v) {
        QStringList l;
        for (const auto &e : v)
            l << e.Name;
        return l.join(u',');
    };
    const struct
    {
        // Both bounds belong to the range, so 10 to 10 finds the two entries of that size. A range
        // turned round, such as 11 to 10, gives an empty result and no error.
        uint64_t Min, Max;
        const char *Expected;
    } ranges[] = {
        {0, 0, "zero,link"},
        {10, 10, "ten,ten2"},
        {11, 10, ""},
        {11, UINT64_MAX, "big"},
        {0, UINT64_MAX, "zero,link,ten,ten2,big"},
    };
    for (const auto &r : ranges)
        EXPECT_EQ(names(idx.FilterBySizeRange(r.Min, r.Max)), QString::fromLatin1(r.Expected))
            << r.Min << ".." << r.Max;
    EXPECT_EQ(names(idx.FilterByDate(kNow)), QStringLiteral("ten,ten2")); // equal date included
    EXPECT_EQ(names(idx.FilterByFlag(ffReparsePoint)), QStringLiteral("link"));
    EXPECT_EQ(names(idx.FilterByCategory(&pictures)), QStringLiteral("ten"));
    EXPECT_EQ(names(idx.FilterByCategory(&namesake)), QString());
    EXPECT_EQ(idx.Count(), 5); // the filters leave the index as it was
}

// Dates are days since 30 December 1899 in local time, with the time of day as the fraction: noon
// on the date below is 46372.5. The Unix time conversion has to give the same local value.
TEST(FileIndex, DayCountsRoundTripLocalTime)
{
    const QDateTime dt(QDate(2026, 12, 16), QTime(12, 0));
    EXPECT_DOUBLE_EQ(toDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_NEAR(toDays(dt), 46372.5, 1e-9);
    EXPECT_EQ(fromDays(toDays(dt)), dt);
    EXPECT_NEAR(UnixTimeToLocalDays(dt.toSecsSinceEpoch()), toDays(dt), 1e-9);
}

// Finalize has to cope with an index that holds nothing: the dates stay 0, there is no largest
// file, and the eight size classes exist with a count of 0.
TEST(FolderStats, AnEmptyTreeCountsNothing)
{
    TFolderStats s = FixedClockStats();
    TFileIndex idx;
    s.Finalize(idx);
    EXPECT_EQ(s.FileCount(), 0);
    EXPECT_EQ(s.TotalSize(), 0u);
    EXPECT_EQ(s.OldestDate(), 0);
    EXPECT_EQ(s.NewestDate(), 0);
    // The counters cannot be negative, so a sum of 0 shows that each of the four is 0.
    EXPECT_EQ(s.Last24hCount() + s.Last7dCount() + s.Last30dCount() + s.More1YCount(), 0);
    EXPECT_FALSE(s.HasLargest());
    ASSERT_EQ(s.GetSizeBuckets().size(), 8u);
    for (const TSizeBucket &b : s.GetSizeBuckets())
        EXPECT_EQ(b.Count, 0);
    EXPECT_EQ(s.ActivityScore(), 0);
    EXPECT_EQ(s.ActivityStatus(), fasDormant);
}

// The three recent windows are nested: a file half a day old counts in each of them. A limit
// belongs to its window, so exactly 7 days is still within the week, while the year counter needs
// more than 365. Ages above 30 and up to 365 count nowhere.
TEST(FolderStats, AgeWindowsOverlapAndBoundsBelongInside)
{
    const struct
    {
        double Age;
        int In24h, In7d, In30d, Over1y;
    } cases[] = {
        {-2, 1, 1, 1, 0}, // a date in the future counts in every window
        {0.5, 1, 1, 1, 0},  {1.0, 1, 1, 1, 0}, {1.001, 0, 1, 1, 0}, {7.0, 0, 1, 1, 0},    {7.5, 0, 0, 1, 0},
        {30.0, 0, 0, 1, 0}, {31, 0, 0, 0, 0},  {365.0, 0, 0, 0, 0}, {365.01, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        TFolderStats s = FixedClockStats();
        s.AddFile(Entry(QStringLiteral("f"), 1, kNow - c.Age), 0);
        SCOPED_TRACE(c.Age);
        EXPECT_EQ(s.Last24hCount(), c.In24h);
        EXPECT_EQ(s.Last7dCount(), c.In7d);
        EXPECT_EQ(s.Last30dCount(), c.In30d);
        EXPECT_EQ(s.More1YCount(), c.Over1y);
    }
}

// The expected scores fit 100 * (1 - e^(-x/20)) within the tolerance: five files give x = 8.5 and
// about 34.6, fifteen give x = 25.5 and about 72. The score flattens as files are added and stays
// below 100.
TEST(FolderStats, ScoreAndLevelFollowRecentFiles)
{
    const struct
    {
        int RecentFiles; // each changed within the last day: x grows by 1.7
        double Score;
        TFolderActivityStatus Level;
    } cases[] = {
        {0, 0, fasDormant},
        {1, 8.1505, fasWarm},
        {5, 34.6235, fasActive},
        {15, 72.0, fasHot},
    };
    for (const auto &c : cases) {
        TFolderStats s = FixedClockStats();
        for (int i = 0; i < c.RecentFiles; ++i)
            s.AddFile(Entry(QStringLiteral("f"), 1, kNow - 0.1), 0);
        EXPECT_NEAR(s.ActivityScore(), c.Score, 0.5) << c.RecentFiles;
        EXPECT_EQ(s.ActivityStatus(), c.Level) << c.RecentFiles;
    }
    // Each level starts exactly at its lower limit: 5 is already warm, 20 active and 60 hot, and
    // the value just below still belongs to the level before.
    const std::pair<double, TFolderActivityStatus> bounds[] = {
        {4.999, fasDormant}, {5, fasWarm}, {19.999, fasWarm}, {20, fasActive}, {59.999, fasActive}, {60, fasHot},
    };
    for (auto [score, level] : bounds)
        EXPECT_EQ(TFolderStats::StatusOfScore(score), level) << score;
}

// A class includes its upper limit, counted in units of 1024: 10240 bytes is still class 1 and
// 10241 is class 2. Class 0 takes size 0 alone, and the last class has no upper end.
TEST(FolderStats, SizeClassesTakeTheirUpperBoundAndSkipFolders)
{
    const std::pair<uint64_t, int> cases[] = {
        {0, 0},        {1, 1},         {10240, 1},     {10241, 2},      {102400, 2},     {102401, 3},     {1048576, 3},
        {10485760, 4}, {104857600, 5}, {104857601, 6}, {1073741824, 6}, {1073741825, 7}, {UINT64_MAX, 7},
    };
    for (auto [size, cls] : cases) {
        TFolderStats s = FixedClockStats();
        TFileIndex idx;
        idx.Add(Entry(QStringLiteral("f"), size));
        // With its size of 0 this linked folder would land in class 0 if it were not skipped, and
        // the loop below would find one file too many there.
        idx.Add(Entry(QStringLiteral("linked"), 0, kNow, {ffDirectory, ffReparsePoint, ffZeroByte}));
        s.Finalize(idx);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(s.GetSizeBuckets()[size_t(i)].Count, i == cls ? 1 : 0) << size << " class " << i;
    }
}

TEST(FolderStats, SizeClassLabelsUseDynamicSizesAndAnArrow)
{
    TFolderStats s = FixedClockStats();
    EXPECT_TRUE(s.GetSizeBuckets().empty()); // nothing before the finalisation
    TFileIndex idx;
    s.Finalize(idx);
    QStringList labels;
    for (const TSizeBucket &b : s.GetSizeBuckets())
        labels << b.LabelText;
    EXPECT_EQ(labels, QStringList({QStringLiteral("0 B"), QStringLiteral("1 B \u2192 10 KB"),
                                   QStringLiteral("10 KB \u2192 100 KB"), QStringLiteral("100 KB \u2192 1 MB"),
                                   QStringLiteral("1 MB \u2192 10 MB"), QStringLiteral("10 MB \u2192 100 MB"),
                                   QStringLiteral("100 MB \u2192 1 GB"), QStringLiteral("> 1 GB")}));
    // The last class holds a marker in place of a real limit, matching its label, which names a
    // lower bound alone.
    EXPECT_EQ(s.GetSizeBuckets()[7].MaxSize, kOpenEndSize);
}

TEST(FolderStats, FilesCountInTotalsFlagsLargestAndCategories)
{
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    TFileCategory *images = cats->FindCategoryForFile(QStringLiteral("x.png"));
    ASSERT_NE(images, nullptr);
    TFolderStats s = FixedClockStats();
    // The depth is the second argument. The deepest value passed in this test is the 4 of the
    // linked folder, so MaxDepth shows that linked folders count towards the depth as well.
    s.AddFile(Entry(QStringLiteral("a.png"), 50, kNow - 400, {ffHidden, ffReadOnly}, images), 2);
    s.AddFile(Entry(QStringLiteral("b.png"), 50, kNow - 3, {ffReparsePoint}, images), 1);
    s.AddFile(Entry(QStringLiteral("nocat"), 0, kNow - 1000, {ffNoExtension}), 0);
    // Zero bytes are told by the size, not by the flag.
    s.AddFile(Entry(QStringLiteral("flagged"), 7, kNow - 1000, {ffZeroByte, ffSystem, ffCompressed, ffEncrypted}), 0);
    s.AddFolder(3);
    // A linked folder raises its own counter and the depth, but neither FileCount nor FolderCount.
    s.AddReparsePoint(Entry(QStringLiteral("l"), 0), 4);
    s.AddEmptyFolder(QStringLiteral("/r/e"));
    EXPECT_EQ(s.FileCount(), 4);
    EXPECT_EQ(s.TotalSize(), 107u);
    EXPECT_EQ(s.FolderCount(), 1);
    EXPECT_EQ(s.MaxDepth(), 4);
    EXPECT_EQ(s.OldestDate(), kNow - 1000);
    EXPECT_EQ(s.NewestDate(), kNow - 3);
    EXPECT_EQ(s.CategoryCount(images), 2);
    EXPECT_EQ(s.CategorySize(images), 100u);
    EXPECT_EQ(s.LargestFile().Name, QStringLiteral("a.png")); // the first of equal sizes stays
    EXPECT_EQ(s.ZeroByteCount(), 1);
    EXPECT_EQ(s.NoExtensionCount(), 1);
    EXPECT_EQ(s.HiddenCount(), 1);
    EXPECT_EQ(s.ReadOnlyCount(), 1);
    EXPECT_EQ(s.SystemCount(), 1);
    EXPECT_EQ(s.CompressedCount(), 1);
    EXPECT_EQ(s.EncryptedCount(), 1);
    EXPECT_EQ(s.ReparsePointFileCount(), 1);
    EXPECT_EQ(s.ReparsePointFolderCount(), 1);
    EXPECT_EQ(s.EmptyFolders(), QStringList{QStringLiteral("/r/e")});
    EXPECT_EQ(s.Last7dCount(), 1);
    // The ages are 400, 3, 1000 and 1000 days: three files are older than a year and one falls
    // within the week.
    EXPECT_EQ(s.More1YCount(), 3);
    int32_t sum = 0;
    for (int32_t i = 0; i < cats->GetCount(); ++i)
        sum += s.CategoryCount(cats->GetCategory(i));
    EXPECT_EQ(sum, 2); // the file without a category is in no category
}

// A sum that no longer fits 64 bits has to throw; wrapping round would turn this total into 0.
TEST(FolderStats, TotalSizeOverflowIsAnError)
{
    TFolderStats s = FixedClockStats();
    s.AddFile(Entry(QStringLiteral("huge"), UINT64_MAX), 0);
    EXPECT_THROW(s.AddFile(Entry(QStringLiteral("one"), 1), 0), EIntOverflow);
}

// The slots per category are laid out for the categories known at that time. One added later is
// refused both when read and when counted, until Reset lays the slots out again.
TEST(FolderStats, ACategoryAddedAfterResetHasNoSlot)
{
    TFolderStats s = FixedClockStats();
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    // The category manager is shared by the whole program, so this addition would reach later
    // tests if it were not undone at the end.
    TFileCategory *late = cats->AddCategory(QStringLiteral("Late"), QStringLiteral("latemask"));
    late->AddMask(QStringLiteral("*.late"));
    // These checks use EXPECT, so a failure still lets the test go on to restore the category
    // list.
    EXPECT_THROW(s.CategoryCount(late), EStatsRangeError);
    EXPECT_THROW(s.AddFile(Entry(QStringLiteral("x.late"), 1, kNow, {}, late), 0), EStatsRangeError);
    s.Reset();
    EXPECT_EQ(s.CategoryCount(late), 0);
    // Back to the built-in list for the other tests.
    QTemporaryDir dir;
    // No file of this name is created, so the ini is empty and loading from it brings back the
    // built-in categories. A name ending in .late then falls to the catch-all category, which
    // shows that the added one is gone.
    TMemIniFile empty(dir.filePath(QStringLiteral("none.ini")));
    cats->LoadFromIni(&empty);
    EXPECT_EQ(cats->FindCategoryForFile(QStringLiteral("x.late"))->InternalName(), QStringLiteral("allmask"));
}
