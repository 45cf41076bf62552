// The volume behind a path: free and total space, the network share it
// mounts, and whether deleting on it can go to the trash.
//
// A volume is a mount point of the mount table (TLMounts.h); the volume of a
// path is the mount with the longest matching prefix. Paths must be absolute:
// nothing here resolves a relative path against the process's current folder.
//
// Whether a drive answers at all is IsDriveReady (libFileFolderFcts.h).
#pragma once

#include <QString>
#include <cstdint>

// Bytes available to this user on the volume holding path; -1 when the path
// cannot be asked (missing, not absolute, the volume does not answer).
int64_t GetFreeDiskSpace(const QString &path);

// Total bytes of the volume holding drivePath and the bytes available to
// this user. False on failure; the outputs are then left as they were.
bool GetDriveFreeBusySpace(const QString &drivePath, int64_t &totalSize, int64_t &freeSize);

// The block counts of the volume holding path, as statvfs gives them: every
// figure shown of a volume (free clusters, free bytes, the used share) comes
// from one reading, so they agree with each other and with df.
struct TVolumeSpace
{
    uint64_t BlockSize = 0;       // fragment size (f_frsize)
    uint64_t TotalBlocks = 0;     // f_blocks
    uint64_t FreeBlocks = 0;      // f_bfree, the blocks reserved for root included
    uint64_t AvailableBlocks = 0; // f_bavail, what this user can still write
    int64_t TotalBytes() const { return int64_t(TotalBlocks * BlockSize); }
    int64_t AvailableBytes() const { return int64_t(AvailableBlocks * BlockSize); }
    // The share in use as df counts it: used / (used + available), rounded up.
    int32_t UsedPercent() const { return VolumeUsedPercent(TotalBlocks, FreeBlocks, AvailableBlocks); }
    static int32_t VolumeUsedPercent(uint64_t total, uint64_t free, uint64_t available);
};
// False when the volume cannot be asked; space is then left as it was.
bool GetVolumeSpace(const QString &path, TVolumeSpace &space);

// The remote share a network volume mounts ("server:/export",
// "//server/share", "user@host:/dir"): the mount source of the volume holding
// path. Empty for a local volume and for a path that is not absolute.
QString GetNetworkDriveMappings(const QString &path);

// Linux file systems never make 8.3 short names, so no volume has them.
bool VolumeSupports8dot3(const QString &path);

// Cached facts of one volume, read once per volume and process.
struct TVolumeInfo
{
    QString VolumeRoot;        // the mount point
    uint32_t FSFlags = 0;      // statvfs f_flag (ST_RDONLY, ST_NOSUID, ...)
    bool NukeOnDelete = false; // no usable trash: deleting there is for good
};
using PVolumeInfo = TVolumeInfo *;

// The entry of the volume holding path in the process-wide volume cache,
// made on first use; -1 when the path is not absolute or its volume does not
// answer (asked again next time). Indexes stay valid for the whole process:
// entries are only ever added.
//
// NukeOnDelete says what moving an item of the volume to the trash would
// meet: the home trash when the volume is the one holding it, otherwise the
// volume's own trash folder (created when missing, as the first deletion
// would). It is decided once; later changes are not seen.
//
// Safe to call from several threads at once (the file-operation workers do).
int32_t InitVolumeInfos(const QString &path);

// A copy of the cache entry at index; false when there is none.
bool VolumeInfoAt(int32_t index, TVolumeInfo *info);
int32_t VolumesInfosCount();

// True when deleting on the path's volume cannot recycle, and also when that
// cannot be told: a volume whose trash is unknown is treated as not
// recycling, so the user is asked before anything is lost.
bool GetVolumeNukeOnDelete(const QString &path);
