// The in-memory list of what one folder-statistics walk met: one entry per
// file and per linked folder below the walked root. It lives as long as the
// scan thread that fills it; nothing of it reaches the disk.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TFileCategory;

// Bit number = ordinal.
enum TFileFlag : uint8_t
{
    ffDirectory = 0,
    ffHidden = 1,
    ffReadOnly = 2,
    ffSystem = 3,
    ffCompressed = 4,
    ffEncrypted = 5,
    ffLocked = 6, // reserved: nothing sets it
    ffNoExtension = 7,
    ffZeroByte = 8,
    ffReparsePoint = 9,
};

class TFileFlags
{
public:
    constexpr TFileFlags() = default;
    constexpr TFileFlags(std::initializer_list<TFileFlag> flags)
    {
        for (TFileFlag f : flags)
            Include(f);
    }
    constexpr bool Contains(TFileFlag f) const { return (FBits >> f) & 1u; }
    constexpr void Include(TFileFlag f) { FBits = uint16_t(FBits | (1u << f)); }
    constexpr void Exclude(TFileFlag f) { FBits = uint16_t(FBits & ~(1u << f)); }
    constexpr uint16_t Bits() const { return FBits; }
    constexpr bool operator==(const TFileFlags &) const = default;

private:
    uint16_t FBits = 0;
};

struct TFileEntry
{
    QString Name;
    QString FullPath;                  // holding folder, "/" and Name
    uint64_t Size = 0;                 // 0 for a linked folder
    double Modified = 0;               // local time as a day count (see toDays)
    TFileCategory *Category = nullptr; // not owned; none for linked folders
    TFileFlags Flags;
};

// Day counts: whole days since 1899-12-30 with the time of day as fraction,
// in local time; the difference of two is in days.
double toDays(const QDateTime &dt);
QDateTime fromDays(double days);
// Seconds (and nanoseconds) since the epoch as a local day count, without
// building a QDateTime: the walk converts one time per entry.
double UnixTimeToLocalDays(int64_t seconds, int64_t nanoseconds = 0);
// The current local date-time as a day count.
double LocalNowDays();

class TFileIndex
{
public:
    void Clear() { FItems.clear(); }
    void Add(const TFileEntry &entry) { FItems.push_back(entry); }
    void Add(TFileEntry &&entry) { FItems.push_back(std::move(entry)); }
    int32_t Count() const { return int32_t(FItems.size()); }
    // A copy; throws std::out_of_range below 0 or from Count() on.
    TFileEntry GetItem(int32_t Index) const;
    // Read access without a copy, for the finalisation of one walk.
    const std::vector<TFileEntry> &Items() const { return FItems; }

    void ForEach(const std::function<void(TFileEntry)> &proc) const;
    std::vector<TFileEntry> FilterByFlag(TFileFlag AFlag) const;
    // By identity of the category object, not by its name.
    std::vector<TFileEntry> FilterByCategory(const TFileCategory *ACategory) const;
    // Both bounds included; AMin above AMax yields nothing.
    std::vector<TFileEntry> FilterBySizeRange(uint64_t AMin, uint64_t AMax) const;
    std::vector<TFileEntry> FilterByDate(double AMinDate) const;

private:
    std::vector<TFileEntry> FItems;
};
