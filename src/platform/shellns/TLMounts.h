// The mount table and the volumes the program shows under Computer.
//
// A volume ("drive") is a mount point. The table comes from
// /proc/self/mountinfo; the parser is pure so fixtures can test it, and it
// treats the file as untrusted text: malformed lines are skipped, and the
// amount read and parsed is bounded.
//
// Which mounts are volumes: SelectVolumes, one written rule.
//
//  1. Only the visible mount at a mount point counts. A mount that another
//     one is stacked on at the same mount point (the upper one's parent id is
//     the lower one's id) is hidden by it and cannot be reached by path, so it
//     is left out, whatever the upper one is.
//  2. "/" is always a volume, whatever its type (an overlay or tmpfs root in a
//     container, a rootfs). When the table has no "/" at all (a process whose
//     root is not itself a mount point), an entry for "/" is made up with
//     MountId -1, so every absolute path has a volume.
//  3. Mount points equal to or below /proc, /sys, /dev and /run are left out:
//     they hold the system's own plumbing. Below /run/media removable media
//     live, and those stay (as do /media and /mnt, which are not excluded).
//  4. File systems kept:
//       - disk file systems: the source is a block device ("/dev/...") or the
//         type is a known disk file system (ext2/3/4, xfs, btrfs, vfat, exfat,
//         ntfs, ntfs3, fuseblk, iso9660, udf, f2fs, zfs, bcachefs, ...; zfs and
//         bcachefs name pools, not devices, as their source);
//       - network file systems (nfs, nfs4, cifs, smb3, smbfs, sshfs,
//         fuse.sshfs, davfs, afs, ceph, glusterfs, ...);
//       - shared folders of a virtual machine's host (9p, virtiofs, vboxsf):
//         to the user they are disks of the machine, not network places;
//       - other FUSE file systems ("fuse", "fuse.<name>").
//     Left out, even when their source names a device: pseudo file systems
//     (proc, sysfs, devtmpfs, devpts, tmpfs, cgroup, cgroup2, securityfs,
//     debugfs, tracefs, pstore, bpf, mqueue, hugetlbfs, configfs, autofs,
//     binfmt_misc, efivarfs, fusectl, nsfs, overlay, aufs, ramfs, rpc_pipefs,
//     nfsd, selinuxfs, rootfs, ...), package images (squashfs, which carries
//     snap packages and live-system images and is mounted loop-backed from
//     /dev/loopN; its FUSE variants; AppImages, whose FUSE type ends in
//     ".AppImage"), and the desktop's FUSE views of other things
//     (fuse.gvfsd-fuse, fuse.portal, fuse.lxcfs, fuse.kio-fuse). A type that
//     is none of these is kept only when its source is a block device.
//  5. Duplicates and bind mounts: mounts of one file system (same device
//     number; for btrfs, same device and same subvolume, from the
//     "subvol=" option) are compared by their root within that file system.
//     A mount whose root lies inside another kept mount's root shows nothing
//     that mount does not show, so it is left out: a bind mount of a folder,
//     or the same file system mounted twice. Of mounts with equal roots the
//     one with "/" wins, then the one with the fewest path components, the
//     shortest mount point, the first in the table. Mounts whose roots lie
//     apart all stay: each shows a part of the file system that no other
//     mount does (btrfs subvolumes mounted at "/" and "/home"; a container's
//     volumes bound in from one host disk whose root is not mounted there).
//  6. Directories only: a bind mount of a single file (a container's
//     /etc/hosts) is left out. Whether the mount point is a folder is asked of
//     the isDirectory predicate (by default a stat; a mount point that cannot
//     be stat-ed counts as a folder). It is asked last and only for disk
//     file systems: a stat of a network or FUSE mount point can block for as
//     long as its server or daemon does not answer.
//  7. Order: "/" first, then the others by mount point, component by
//     component (a folder's mounts follow it directly), bytes compared.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TMountEntry
{
    int MountId = 0;
    int ParentId = 0;
    uint64_t Device = 0; // major << 32 | minor, as in find data
    QString Root;        // the mount's root within its file system
    QString MountPoint;
    QString FsType;
    QString Source;
    QStringList Options;      // per-mount options
    QStringList SuperOptions; // options of the file system
    bool ReadOnly = false;    // the mount or its file system is read-only
};

// Limits for the untrusted table. Larger input is cut at the last whole line
// before the byte limit; entries beyond the entry limit are dropped.
constexpr qsizetype kMaxMountInfoBytes = 16 * 1024 * 1024;
constexpr qsizetype kMaxMountInfoLine = 256 * 1024;
constexpr int kMaxMountEntries = 100000;

QList<TMountEntry> ParseMountInfo(const QByteArray &content);
// Reads and parses the table; empty when it cannot be read.
QList<TMountEntry> ReadMountInfo(const QString &path = QStringLiteral("/proc/self/mountinfo"));

using TIsDirectoryFn = std::function<bool(const QString &mountPoint)>;
// The rule above. Without a predicate, mount points are stat-ed.
QList<TMountEntry> SelectVolumes(const QList<TMountEntry> &all, const TIsDirectoryFn &isDirectory = {});

bool IsNetworkVolume(const TMountEntry &entry);

// A lookup of the kernel's removable flag of a block device: 1, 0, or -1 when
// unknown. The default reads /sys/dev/block/<major>:<minor>/removable, for a
// partition that of its disk.
using TRemovableFlagFn = std::function<int(uint32_t major, uint32_t minor)>;
// Below /media or /run/media (where desktops mount media they find), or on a
// block device the kernel calls removable.
bool IsRemovableVolume(const TMountEntry &entry, const TRemovableFlagFn &removableFlag = {});

// The volume whose mount point is the longest component-wise prefix of the
// path ("/mnt/data2/x" is not below "/mnt/data"); "." and ".." components are
// resolved first. nullptr when none matches or the path is not absolute. The
// pointer is into volumes.
const TMountEntry *VolumeForPath(const QList<TMountEntry> &volumes, const QString &absolutePath);

// The mount point holding an existing absolute path, from the process-wide
// table below (any mount, not only volumes); empty when the path does not
// exist or no mount holds it.
QString MountPointOfPath(const QString &absolutePath);

// The process-wide table, read on first use. Callers that learn of a change
// (a mount, an unmount) call Reload(); it re-parses only when the table's
// content changed.
class TMountTable
{
public:
    static TMountTable &Instance();

    QList<TMountEntry> Volumes();
    QList<TMountEntry> All();
    void Reload();
    // Reads another file in place of /proc/self/mountinfo (empty: back to it)
    // and reloads.
    void SetSourceForTests(const QString &mountinfoPath);

private:
    TMountTable() = default;
    void EnsureLoaded();

    QMutex FLock;       // guards the fields below
    QMutex FReloadLock; // one reload at a time
    bool FLoaded = false;
    QString FSource;
    QByteArray FContent;
    QList<TMountEntry> FAll;
    QList<TMountEntry> FVolumes;
};
