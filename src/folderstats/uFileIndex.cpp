/*
 * Converts times to local day counts and answers queries over the list of entries that a folder
 * walk has filled. The Unix-time conversion works from raw seconds and keeps its last zone offset
 * per thread, so it needs no lock. The filters share one linear pass and return copies in the
 * order the entries were added, leaving the index unchanged.
 */
#include "folderstats/uFileIndex.h"

#include "platform/ini/TLIniFile.h"

#include <climits>
#include <ctime>
#include <stdexcept>
#include <string>

double toDays(const QDateTime &dt)
{
    return DateTimeToDayCount(dt.toLocalTime());
}

QDateTime fromDays(double days)
{
    return DayCountToDateTime(days);
}

double UnixTimeToLocalDays(int64_t seconds, int64_t nanoseconds)
{
    // 25569 days lie between 1899-12-30 and 1970-01-01; the local offset of
    // that very moment (daylight saving included) shifts it to the wall clock.
    // Offsets change only at quarter hours, so the offset of the last quarter
    // asked for serves every moment within it: a walk asks once per entry.
    thread_local int64_t cachedQuarter = INT64_MIN;
    thread_local long cachedOffset = 0;
    // Rounds down for negative times too, where plain division would round towards zero: -1 gives
    // quarter -1, not 0, and -901 gives -2.
    const int64_t quarter = seconds >= 0 ? seconds / 900 : (seconds - 899) / 900;
    if (quarter != cachedQuarter) {
        const time_t t = time_t(seconds);
        struct tm local
        {
        };
        // A time that localtime_r cannot convert gets offset 0, so it is counted as UTC.
        cachedOffset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
        cachedQuarter = quarter;
    }
    // With an offset of 3600, second 86400 gives 25569 + 90000 / 86400, about 25570.04.
    return 25569.0 + (double(seconds + cachedOffset) + double(nanoseconds) / 1e9) / 86400.0;
}

double LocalNowDays()
{
    struct timespec ts
    {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixTimeToLocalDays(ts.tv_sec, ts.tv_nsec);
}

TFileEntry TFileIndex::GetItem(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("Argument out of range: index " + std::to_string(Index) + ", count " +
                                std::to_string(Count()));
    return FItems[size_t(Index)];
}

void TFileIndex::ForEach(const std::function<void(TFileEntry)> &proc) const
{
    for (const TFileEntry &e : FItems)
        proc(e);
}

namespace {
template <class Pred> std::vector<TFileEntry> Filter(const std::vector<TFileEntry> &items, Pred pred)
{
    std::vector<TFileEntry> out;
    for (const TFileEntry &e : items)
        if (pred(e))
            out.push_back(e);
    return out;
}
} // namespace

std::vector<TFileEntry> TFileIndex::FilterByFlag(TFileFlag AFlag) const
{
    return Filter(FItems, [AFlag](const TFileEntry &e) { return e.Flags.Contains(AFlag); });
}

std::vector<TFileEntry> TFileIndex::FilterByCategory(const TFileCategory *ACategory) const
{
    // Linked folders carry a null category, so without the null test a null ACategory would match
    // them; instead it yields nothing.
    return Filter(FItems, [ACategory](const TFileEntry &e) { return ACategory && e.Category == ACategory; });
}

std::vector<TFileEntry> TFileIndex::FilterBySizeRange(uint64_t AMin, uint64_t AMax) const
{
    return Filter(FItems, [AMin, AMax](const TFileEntry &e) { return AMin <= e.Size && e.Size <= AMax; });
}

std::vector<TFileEntry> TFileIndex::FilterByDate(double AMinDate) const
{
    return Filter(FItems, [AMinDate](const TFileEntry &e) { return e.Modified >= AMinDate; });
}
