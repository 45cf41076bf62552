// The find-data record every listing fills: the fields of the Windows record
// the program's routines were designed around, filled from statx. Times are
// 100-ns ticks since 1601-01-01 UTC (the FILETIME scale), so stored values and
// date arithmetic carry over unchanged.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr uint32_t FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr uint32_t FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr uint32_t FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr uint32_t FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr uint32_t FILE_ATTRIBUTE_PINNED = 0x80000;
constexpr uint32_t FILE_ATTRIBUTE_UNPINNED = 0x100000;
constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr uint32_t IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr uint32_t IO_REPARSE_TAG_SYMLINK = 0xA000000C;

struct FILETIME
{
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600LL;

inline uint64_t FileTimeToUInt64(const FILETIME &ft)
{
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME UInt64ToFileTime(uint64_t v)
{
    return FILETIME{uint32_t(v & 0xFFFFFFFFu), uint32_t(v >> 32)};
}

// Unix time (seconds and nanoseconds) to FILETIME; times before 1601 clamp to 0.
FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);
// The instant of a FILETIME, in UTC; invalid for 0.
QDateTime FileTimeToQDateTime(const FILETIME &ft);
FILETIME QDateTimeToFileTime(const QDateTime &dt);

struct WIN32_FIND_DATAW
{
    uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    uint32_t dwReserved0 = 0; // reparse tag when FILE_ATTRIBUTE_REPARSE_POINT is set

    // What Linux adds: the item's own mode, owner and identity (the target's
    // for a symlink that resolves, the link's for a dangling one). The
    // 32-bit fields sit together so the record has no padding: every listed
    // entry holds one.
    uint32_t Mode = 0;
    uint32_t Uid = 0;
    uint32_t Gid = 0;
    uint32_t LinkCount = 0; // statx's count is 32 bits wide

    QString cFileName;

    uint64_t Inode = 0;
    uint64_t Device = 0;

    int64_t FileSize() const { return int64_t((uint64_t(nFileSizeHigh) << 32) | nFileSizeLow); }
    bool IsDirectory() const { return dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
    bool IsSymlink() const { return (dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && dwReserved0 == IO_REPARSE_TAG_SYMLINK; }
};
static_assert(sizeof(WIN32_FIND_DATAW) == 96, "no padding in the find data");
using TWin32FindDataW = WIN32_FIND_DATAW;
using PWin32FindDataW = WIN32_FIND_DATAW *;
