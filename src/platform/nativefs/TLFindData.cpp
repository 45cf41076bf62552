/*
 * Converts times between the Unix scale, QDateTime and 100-ns FILETIME ticks, with 0 ticks
 * standing for "no time".
 */
#include "platform/nativefs/TLFindData.h"

FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds)
{
    const int64_t s = seconds + kFileTimeUnixEpochSeconds;
    if (s < 0)
        return FILETIME{};
    // Unix second 0 becomes 116444736000000000 ticks; nanoseconds below 100 are dropped.
    return UInt64ToFileTime(uint64_t(s) * 10000000ULL + nanoseconds / 100);
}

QDateTime FileTimeToQDateTime(const FILETIME &ft)
{
    const uint64_t v = FileTimeToUInt64(ft);
    if (v == 0)
        return {};
    // QDateTime counts milliseconds, so 10000 ticks make one and the rest is lost.
    const int64_t msSince1601 = int64_t(v / 10000ULL);
    return QDateTime::fromMSecsSinceEpoch(msSince1601 - kFileTimeUnixEpochSeconds * 1000LL, Qt::UTC);
}

FILETIME QDateTimeToFileTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return FILETIME{};
    const int64_t ms = dt.toMSecsSinceEpoch() + kFileTimeUnixEpochSeconds * 1000LL;
    return ms < 0 ? FILETIME{} : UInt64ToFileTime(uint64_t(ms) * 10000ULL);
}
