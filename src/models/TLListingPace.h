// How often the listing worker hands what it read to the user-interface
// thread. Each hand-over merges the records into the sorted list and lays the
// rows out again, work that grows with the list: hand-overs double in size,
// so a large folder costs O(n log n) in merges, and a slow folder still shows
// progress every so often, but never so often that merging into a large list
// takes more than a small share of the user-interface thread's time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace TLListingPace {

// A hand-over is due once this many records wait, or as many as the list
// holds already.
constexpr int64_t kMinBatch = 4096;
// Otherwise once the last one is this old...
constexpr std::chrono::milliseconds kInterval{250};
// ...and at least this many times as old as the last merge took.
constexpr int kMergeShare = 8;

// waiting: records read and not handed over; handedOver: all records given
// to the list so far, the waiting ones included; lastMerge: what the user-
// interface thread spent on the last hand-over; now: hand over what is there
// (the worker is about to wait).
inline bool BatchDue(int64_t waiting, int64_t handedOver, std::chrono::nanoseconds sinceLastPost,
                     std::chrono::nanoseconds lastMerge, bool now)
{
    if (waiting <= 0)
        return false;
    if (now || waiting >= std::max(kMinBatch, handedOver - waiting))
        return true;
    return sinceLastPost >= std::max<std::chrono::nanoseconds>(kInterval, lastMerge * kMergeShare);
}

} // namespace TLListingPace
