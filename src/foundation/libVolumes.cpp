#include "foundation/libVolumes.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLTrash.h"

#include <QDir>

#include <QList>
#include <QMap>
#include <QMutex>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool IsAbsolutePath(const QString &path)
{
    return path.startsWith(u'/');
}

// statvfs rather than QStorageInfo: QStorageInfo takes the path as a QString
// and encodes it lossily, so a folder whose name is not UTF-8 could not be
// asked. The numbers are the same ones QStorageInfo and df report.
bool StatVfs(const QString &path, struct statvfs &vfs)
{
    if (!IsAbsolutePath(path))
        return false;
    return ::statvfs(ToNativePath(path).constData(), &vfs) == 0;
}

// The volume of the path in the current mount table. Mounts come and go while
// the program runs, so the table is brought up to date first (it re-parses
// only when the kernel's table changed).
std::optional<TMountEntry> CurrentVolumeOf(const QString &path)
{
    if (!IsAbsolutePath(path))
        return std::nullopt;
    TMountTable &table = TMountTable::Instance();
    table.Reload();
    const QList<TMountEntry> volumes = table.Volumes();
    const TMountEntry *volume = VolumeForPath(volumes, QDir::cleanPath(path));
    if (!volume)
        return std::nullopt;
    return *volume;
}

bool StatPath(const QString &path, struct stat &st)
{
    return ::stat(ToNativePath(path).constData(), &st) == 0;
}

// The device of the path or, when it does not exist yet, of its nearest
// existing parent: where it would be created.
bool DeviceOfNearestExisting(QString path, dev_t *dev)
{
    for (;;) {
        struct stat st;
        if (StatPath(path, st)) {
            *dev = st.st_dev;
            return true;
        }
        if (path == u"/" || path.isEmpty())
            return false;
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    }
}

bool IsUsableFolder(const QString &path)
{
    return NativeDirectoryExists(path) && ::access(ToNativePath(path).constData(), W_OK | X_OK) == 0;
}

// Creates the folder and any missing parents; the ones made here private.
bool MakePrivatePath(const QString &path)
{
    if (NativeDirectoryExists(path))
        return true;
    if (path == u"/" || path.isEmpty())
        return false;
    if (!MakePrivatePath(QDir::cleanPath(path + QStringLiteral("/.."))))
        return false;
    return NativeCreateDir(path, 0700) || NativeDirectoryExists(path);
}

bool HomeTrashUsable(const QString &home)
{
    if (!MakePrivatePath(home))
        return false;
    for (const char *sub : {"files", "info"}) {
        const QString dir = home + u'/' + QLatin1String(sub);
        // Another worker may make it at the same moment: what counts is
        // that it exists afterwards.
        if (!NativeDirectoryExists(dir) && !NativeCreateDir(dir, 0700) && !NativeDirectoryExists(dir))
            return false;
        if (!IsUsableFolder(dir))
            return false;
    }
    return IsUsableFolder(home);
}

// Whether an item of the volume can be moved to the trash, decided the way the
// trash layer picks its folder: the home trash for items on the device that
// holds it, the volume's own trash folder for the others. Empty when the
// volume's root cannot be reached.
std::optional<bool> VolumeHasUsableTrash(const QString &root)
{
    struct stat rootSt;
    if (!StatPath(root, rootSt))
        return std::nullopt;
    const QString home = trashinternal::HomeTrashDir();
    dev_t homeDev = 0;
    if (!home.isEmpty() && DeviceOfNearestExisting(home, &homeDev) && homeDev == rootSt.st_dev)
        return HomeTrashUsable(home);
    return !trashinternal::VolumeTrashDir(root, nullptr).isEmpty();
}

// The cache. Entries are appended and never moved, so an index handed out
// stays valid; the map keeps the roots sorted for the lookup. Several
// file-operation workers ask at once, hence the lock around both.
struct TVolumesInfos
{
    QMutex Lock;
    QList<TVolumeInfo> Entries;
    QMap<QString, int32_t> IndexByRoot; // case-sensitive, as paths are
};

TVolumesInfos &VolumesInfos()
{
    static TVolumesInfos infos;
    return infos;
}

} // namespace

int64_t GetFreeDiskSpace(const QString &path)
{
    struct statvfs vfs;
    if (!StatVfs(path, vfs))
        return -1;
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

bool GetDriveFreeBusySpace(const QString &drivePath, int64_t &totalSize, int64_t &freeSize)
{
    struct statvfs vfs;
    if (!StatVfs(drivePath, vfs))
        return false;
    totalSize = int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize);
    freeSize = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
    return true;
}

int32_t TVolumeSpace::VolumeUsedPercent(uint64_t total, uint64_t free, uint64_t available)
{
    // Blocks reserved for root are neither in use nor available to the
    // user: they count on neither side, as in df.
    const uint64_t used = total >= free ? total - free : 0;
    const uint64_t seen = used + available;
    if (seen == 0)
        return 0;
    const uint64_t percent = (used * 100 + seen - 1) / seen;
    return int32_t(std::min<uint64_t>(percent, 100));
}

bool GetVolumeSpace(const QString &path, TVolumeSpace &space)
{
    struct statvfs vfs;
    if (!StatVfs(path, vfs))
        return false;
    space.BlockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    space.TotalBlocks = vfs.f_blocks;
    space.FreeBlocks = vfs.f_bfree;
    space.AvailableBlocks = vfs.f_bavail;
    return true;
}

QString GetNetworkDriveMappings(const QString &path)
{
    const std::optional<TMountEntry> volume = CurrentVolumeOf(path);
    if (!volume || !IsNetworkVolume(*volume))
        return QString();
    return volume->Source;
}

bool VolumeSupports8dot3(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

int32_t InitVolumeInfos(const QString &path)
{
    try {
        const std::optional<TMountEntry> volume = CurrentVolumeOf(path);
        if (!volume)
            return -1;
        const QString root = volume->MountPoint;
        TVolumesInfos &infos = VolumesInfos();
        {
            QMutexLocker lock(&infos.Lock);
            const auto it = infos.IndexByRoot.constFind(root);
            if (it != infos.IndexByRoot.constEnd())
                return it.value();
        }
        // Asked outside the lock: the volume may be a network share slow to
        // answer, and the workers on other volumes need not wait for it.
        struct statvfs vfs;
        if (!StatVfs(root, vfs))
            return -1;
        const std::optional<bool> usable = VolumeHasUsableTrash(root);
        if (!usable)
            return -1;
        TVolumeInfo info;
        info.VolumeRoot = root;
        info.FSFlags = uint32_t(vfs.f_flag);
        info.NukeOnDelete = !*usable;

        QMutexLocker lock(&infos.Lock);
        // Another worker may have got there first: its answer stands, so every
        // caller sees one answer per volume.
        const auto it = infos.IndexByRoot.constFind(root);
        if (it != infos.IndexByRoot.constEnd())
            return it.value();
        const int32_t index = int32_t(infos.Entries.size());
        infos.Entries.append(info);
        infos.IndexByRoot.insert(root, index);
        return index;
    } catch (...) {
        return -1;
    }
}

bool VolumeInfoAt(int32_t index, TVolumeInfo *info)
{
    TVolumesInfos &infos = VolumesInfos();
    QMutexLocker lock(&infos.Lock);
    if (index < 0 || index >= infos.Entries.size())
        return false;
    if (info)
        *info = infos.Entries.at(index);
    return true;
}

int32_t VolumesInfosCount()
{
    TVolumesInfos &infos = VolumesInfos();
    QMutexLocker lock(&infos.Lock);
    return int32_t(infos.Entries.size());
}

bool GetVolumeNukeOnDelete(const QString &path)
{
    TVolumeInfo info;
    if (!VolumeInfoAt(InitVolumeInfos(path), &info))
        return true;
    return info.NukeOnDelete;
}
