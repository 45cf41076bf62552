/*
 * Reads the kernel's mount list, picks the mounts worth showing as volumes and answers questions
 * about them. Bytes from the mountinfo file are cut to a size limit, parsed line by line into
 * entries, then filtered by SelectVolumes by stacking, location, type, shared content and
 * directory check. TMountTable caches the raw bytes, all entries and the volumes for the whole
 * process. Its reload lock is taken before the data lock, and the data lock is not held while
 * files are read or mounts examined.
 */
#include "platform/shellns/TLMounts.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// ---- parsing -------------------------------------------------------------

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blanks, tabs, newlines and backslashes (and commas inside
// some options) as a backslash and three octal digits. Anything else after a
// backslash is taken literally, so a stray backslash cannot eat its neighbours.
QByteArray DecodeEscapes(const QByteArray &field)
{
    // Most fields hold no escape and are returned without building a new array.
    if (!field.contains('\\'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    const qsizetype n = field.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = field[i];
        // The bound i + 3 < n makes sure all three digits exist. "\040" gives 0*64 + 4*8 + 0 = 32,
        // a blank.
        if (c == '\\' && i + 3 < n && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511 ("\777"); what does not fit a byte stays as literal
            // text.
            if (v <= 0xFF) {
                out += char(v);
                // Skips the digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString DecodeText(const QByteArray &field)
{
    // Escapes stand for single bytes, so they are undone before the bytes are turned into text.
    return FromNativePath(DecodeEscapes(field));
}

// A plain decimal number within max; no signs, blanks or empty text.
bool ParseUnsigned(const QByteArray &text, uint64_t max, uint64_t &value)
{
    // The largest 64-bit number, 18446744073709551615, has 20 digits.
    if (text.isEmpty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // Written on success only; a failed parse leaves the caller's variable alone.
    value = v;
    return true;
}

QStringList DecodeOptions(const QByteArray &field)
{
    QStringList out;
    // Split before decoding, so a comma written as "\054" stays inside its option instead of
    // cutting it in two.
    for (const QByteArray &opt : field.split(',')) {
        if (!opt.isEmpty())
            out << DecodeText(opt);
    }
    return out;
}

// One line: id parent major:minor root mount-point options [optional...] - type source super-options
bool ParseLine(const QByteArray &line, TMountEntry &e)
{
    // split keeps empty fields. An empty source shows up as two blanks in a row, and the fields
    // after it must not move up.
    const QList<QByteArray> f = line.split(' ');
    // Six fixed fields, the "-" and three more make 10 when there are no optional fields.
    if (f.size() < 10)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (f[i].isEmpty())
            return false;
    }
    qsizetype sep = -1;
    // The number of optional fields varies, so the "-" is searched for, starting after the six
    // fixed fields; a "-" before that is ordinary content.
    for (qsizetype i = 6; i < f.size(); ++i) {
        if (f[i] == "-") {
            sep = i;
            break;
        }
        if (f[i].isEmpty())
            return false;
    }
    // Exactly type, source and super options follow; the source may be empty.
    if (sep < 0 || f.size() - sep != 4 || f[sep + 1].isEmpty())
        return false;

    uint64_t id = 0, parent = 0, major = 0, minor = 0;
    if (!ParseUnsigned(f[0], INT_MAX, id) || !ParseUnsigned(f[1], INT_MAX, parent))
        return false;
    const qsizetype colon = f[2].indexOf(':');
    if (colon < 0 || !ParseUnsigned(f[2].left(colon), UINT32_MAX, major) ||
        !ParseUnsigned(f[2].mid(colon + 1), UINT32_MAX, minor))
        return false;

    // No path holds a NUL; the kernel never writes one.
    if (line.contains('\0'))
        return false;
    // From here on e may be partly filled when the function returns false; the caller then drops
    // it.
    e.MountPoint = DecodeText(f[4]);
    e.Root = DecodeText(f[3]);
    // The check of the raw line is not enough, as the escape "\000" decodes to a NUL. Root need
    // not start with "/"; RootContains allows for that.
    if (!e.MountPoint.startsWith(QLatin1Char('/')) || e.MountPoint.contains(QChar(0)) || e.Root.contains(QChar(0)))
        return false;
    e.MountId = int(id);
    e.ParentId = int(parent);
    // Major in the high half, minor in the low half: "8:1" becomes (8 << 32) | 1.
    // IsRemovableVolume takes it apart again.
    e.Device = (major << 32) | minor;
    e.Options = DecodeOptions(f[5]);
    e.FsType = DecodeText(f[sep + 1]);
    e.Source = DecodeText(f[sep + 2]);
    e.SuperOptions = DecodeOptions(f[sep + 3]);
    const QString ro = QStringLiteral("ro");
    // A mount can be read-only by its own options or because the whole file system is.
    e.ReadOnly = e.Options.contains(ro) || e.SuperOptions.contains(ro);
    return true;
}

// Cuts oversized input back to its last whole line within the limit.
QByteArray BoundContent(const QByteArray &content)
{
    if (content.size() <= kMaxMountInfoBytes)
        return content;
    // Searches backwards from the last byte inside the limit. With no newline there, not even one
    // line is whole and nothing is kept.
    const qsizetype lastNewline = content.lastIndexOf('\n', kMaxMountInfoBytes - 1);
    return lastNewline < 0 ? QByteArray() : content.left(lastNewline + 1);
}

QByteArray ReadMountInfoBytes(const QString &path)
{
    // Non-blocking, so a FIFO put in place of the file reads as empty.
    const int fd = NativeOpen(path, O_RDONLY | O_NONBLOCK);
    // An unreadable file counts as empty, which later yields a volume list with the made-up "/"
    // alone.
    if (fd < 0)
        return {};
    QByteArray data;
    // One extra byte tells a file of exactly the limit from a longer one.
    const qsizetype limit = kMaxMountInfoBytes + 1;
    const qsizetype chunk = 64 * 1024;
    // Files under /proc report no useful size, so the buffer grows by up to 64 KiB per read until
    // the end or the limit is reached.
    while (data.size() < limit) {
        const qsizetype old = data.size();
        const qsizetype want = std::min(chunk, limit - old);
        data.resize(old + want);
        ssize_t got;
        do {
            // Interrupted by a signal before any data arrived: the same read is tried again.
            got = ::read(fd, data.data() + old, size_t(want));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // Takes back the room reserved for this read; bytes from earlier reads are kept, also
            // after an error.
            data.resize(old);
            break;
        }
        data.resize(old + got);
    }
    ::close(fd);
    // If the extra byte was filled, the data exceeds the limit and its broken last line is cut off
    // here.
    return BoundContent(data);
}

// ---- classification ------------------------------------------------------

enum TFsClass
{
    // Not a volume. SelectVolumes still keeps "/" whatever its class.
    fcExcluded,
    // The one class whose mount points SelectVolumes tests for being directories.
    fcDisk,
    fcNetwork,
    // Folders that a virtual machine or subsystem gets from its host.
    fcHostShare,
    // FUSE types found in none of the tables; kept as volumes without a directory check.
    fcFuse
};

const QSet<QString> &PseudoTypes()
{
    // Built on the first call and then only read; C++ makes the initialisation of a local static
    // thread-safe.
    static const QSet<QString> set{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),      QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("tmpfs"),      QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),    QStringLiteral("cpuset"),     QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),    QStringLiteral("pstore"),
        QStringLiteral("bpf"),        QStringLiteral("mqueue"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("configfs"),   QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"),
        QStringLiteral("efivarfs"),   QStringLiteral("fusectl"),    QStringLiteral("nsfs"),
        QStringLiteral("overlay"),    QStringLiteral("aufs"),       QStringLiteral("squashfs"),
        QStringLiteral("ramfs"),      QStringLiteral("rpc_pipefs"), QStringLiteral("nfsd"),
        QStringLiteral("selinuxfs"),  QStringLiteral("rootfs"),     QStringLiteral("devfs"),
        QStringLiteral("usbfs"),      QStringLiteral("xenfs"),      QStringLiteral("smackfs"),
        QStringLiteral("apparmorfs"), QStringLiteral("shiftfs"),    QStringLiteral("none"),
    };
    return set;
}

// FUSE file systems that are views of something else, or package images.
const QSet<QString> &PseudoFuseSubtypes()
{
    static const QSet<QString> set{
        QStringLiteral("gvfsd-fuse"),    QStringLiteral("portal"),   QStringLiteral("lxcfs"),
        QStringLiteral("kio-fuse"),      QStringLiteral("snapfuse"), QStringLiteral("squashfuse"),
        QStringLiteral("squashfuse_ll"),
    };
    return set;
}

const QSet<QString> &DiskTypes()
{
    // "fuseblk" is listed because it is FUSE on a block device and the "fuse." prefix test in
    // Classify does not match it.
    static const QSet<QString> set{
        QStringLiteral("ext2"),   QStringLiteral("ext3"),    QStringLiteral("ext4"),    QStringLiteral("xfs"),
        QStringLiteral("btrfs"),  QStringLiteral("vfat"),    QStringLiteral("msdos"),   QStringLiteral("exfat"),
        QStringLiteral("ntfs"),   QStringLiteral("ntfs3"),   QStringLiteral("fuseblk"), QStringLiteral("iso9660"),
        QStringLiteral("udf"),    QStringLiteral("f2fs"),    QStringLiteral("jfs"),     QStringLiteral("reiserfs"),
        QStringLiteral("hfs"),    QStringLiteral("hfsplus"), QStringLiteral("zfs"),     QStringLiteral("bcachefs"),
        QStringLiteral("nilfs2"), QStringLiteral("ufs"),     QStringLiteral("minix"),   QStringLiteral("gfs2"),
        QStringLiteral("ocfs2"),
    };
    return set;
}

const QSet<QString> &NetworkTypes()
{
    // FUSE-based network types are listed with their full "fuse." name, since Classify looks up
    // the whole type here.
    static const QSet<QString> set{
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("fuse.ceph"),
        QStringLiteral("fuse.ceph-fuse"),
        QStringLiteral("glusterfs"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("coda"),
        QStringLiteral("lustre"),
        QStringLiteral("orangefs"),
    };
    return set;
}

const QSet<QString> &HostShareTypes()
{
    static const QSet<QString> set{QStringLiteral("9p"), QStringLiteral("virtiofs"), QStringLiteral("vboxsf"),
                                   QStringLiteral("drvfs")};
    return set;
}

TFsClass Classify(const TMountEntry &e)
{
    // The order of the tests matters: exclusions come first, and the named tables come before the
    // general FUSE case, or "fuse.sshfs" would end up as fcFuse instead of fcNetwork.
    const QString &t = e.FsType;
    if (PseudoTypes().contains(t))
        return fcExcluded;
    const bool fuse = t == QLatin1String("fuse") || t.startsWith(QLatin1String("fuse."));
    // "fuse." is five characters long, so only types with a subtype after the dot get here:
    // "fuse.portal" is looked up as "portal".
    if (fuse && t.size() > 5) {
        const QString subtype = t.mid(5);
        if (PseudoFuseSubtypes().contains(subtype) || subtype.endsWith(QLatin1String(".appimage"), Qt::CaseInsensitive))
            return fcExcluded;
    }
    if (NetworkTypes().contains(t))
        return fcNetwork;
    if (HostShareTypes().contains(t))
        return fcHostShare;
    if (DiskTypes().contains(t))
        return fcDisk;
    if (fuse)
        return fcFuse;
    // An unlisted type still counts as a disk when its source is a device node.
    if (e.Source.startsWith(QLatin1String("/dev/")))
        return fcDisk;
    return fcExcluded;
}

// Equal to or below folder, component-wise.
bool IsAtOrBelow(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the prefix must be "/", so "/media2" is not below "/media". path.at is
    // in range because a path that starts with folder and differs from it is longer. folder must
    // not end in "/", except for "/" itself.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

bool IsStrictlyBelow(const QString &path, const QString &folder)
{
    return path != folder && IsAtOrBelow(path, folder);
}

bool IsSystemLocation(const QString &mountPoint)
{
    // Tested before the loop, because "/run" there would catch these mounts too. "/run/media"
    // itself still counts as a system location.
    if (IsStrictlyBelow(mountPoint, QStringLiteral("/run/media")))
        return false;
    for (const char *folder : {"/proc", "/sys", "/dev", "/run"}) {
        if (IsAtOrBelow(mountPoint, QString::fromLatin1(folder)))
            return true;
    }
    return false;
}

// Orders paths so that a folder is directly followed by everything below it:
// '/' sorts before every other character.
int CompareComponentWise(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // In plain character order "/a-b" would fall between "/a" and "/a/b", since "-" is 45 and
        // "/" is 47. With "/" counted as 0 the order is "/a", "/a/b", "/a-b".
        const char16_t ca = a.at(i) == QLatin1Char('/') ? 0 : a.at(i).unicode();
        const char16_t cb = b.at(i) == QLatin1Char('/') ? 0 : b.at(i).unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // One path is a prefix of the other here; the shorter one, the folder, comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareBytesComponentWise(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // uchar makes bytes from 0x80 up sort after ASCII even where char is signed.
        const unsigned ca = a[i] == '/' ? 0 : uchar(a[i]);
        const unsigned cb = b[i] == '/' ? 0 : uchar(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// root is the same as, or a folder above, inner (roots within one file system).
bool RootContains(const QString &root, const QString &inner)
{
    // Covers roots that are no paths, which contain nothing but themselves.
    if (root == inner)
        return true;
    if (!root.startsWith(QLatin1Char('/')))
        return false;
    return IsAtOrBelow(inner, root);
}

QString BtrfsSubvolume(const TMountEntry &e)
{
    // Subvolumes of one btrfs share a device number, so their name is needed to tell their
    // contents apart when SelectVolumes groups mounts. Other types give an empty string and are
    // grouped by device alone.
    if (e.FsType != QLatin1String("btrfs"))
        return {};
    for (const QString &opt : e.SuperOptions) {
        if (opt.startsWith(QLatin1String("subvol=")))
            return opt.mid(7);
    }
    return {};
}

bool DefaultIsDirectory(const QString &mountPoint)
{
    WIN32_FIND_DATAW fd;
    if (!NativeFindFirst(mountPoint, fd))
        return true; // not stat-able: keep it
    return fd.IsDirectory();
}

// Reads a small sysfs attribute as a number; -1 when it cannot be read.
int ReadSysFlag(const QString &path)
{
    const int fd = NativeOpen(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    char buf[16];
    ssize_t got;
    do {
        got = ::read(fd, buf, sizeof(buf) - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return -1;
    // The attribute ends in a newline, which ParseUnsigned would refuse.
    const QByteArray text = QByteArray(buf, got).trimmed();
    uint64_t v = 0;
    return ParseUnsigned(text, 1, v) ? int(v) : -1;
}

int DefaultRemovableFlag(uint32_t major, uint32_t minor)
{
    const QString dir = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    // A whole disk has the attribute in its own folder; -1 means it could not be read there and
    // leads to the second try.
    const int own = ReadSysFlag(dir + QStringLiteral("/removable"));
    if (own >= 0)
        return own;
    // A partition has no flag of its own; its disk is the folder above (the
    // kernel resolves the link before "..").
    return ReadSysFlag(dir + QStringLiteral("/../removable"));
}


} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray &content)
{
    QList<TMountEntry> out;
    const QByteArray data = BoundContent(content);
    qsizetype pos = 0;
    const qsizetype n = data.size();
    // The entry limit counts accepted lines only; empty, overlong and malformed ones are skipped
    // without ending the parse.
    while (pos < n && out.size() < kMaxMountEntries) {
        qsizetype end = data.indexOf('\n', pos);
        // A last line without a newline is parsed as well.
        if (end < 0)
            end = n;
        const qsizetype len = end - pos;
        if (len > 0 && len <= kMaxMountInfoLine) {
            TMountEntry e;
            // fromRawData wraps the bytes without copying them. That holds because data outlives
            // the call and the entry keeps decoded strings, not pointers into the line.
            if (ParseLine(QByteArray::fromRawData(data.constData() + pos, len), e))
                out << std::move(e);
        }
        pos = end + 1;
    }
    return out;
}

QList<TMountEntry> ReadMountInfo(const QString &path)
{
    return ParseMountInfo(ReadMountInfoBytes(path));
}

QList<TMountEntry> SelectVolumes(const QList<TMountEntry> &all, const TIsDirectoryFn &isDirectory)
{
    const qsizetype n = all.size();

    // 1. Mounts stacked on another at the same mount point hide it.
    QHash<QPair<int, QString>, int> stackedOn; // (parent id, mount point) -> count
    // Mount 41 with parent 30, both at "/mnt", raises the count of (30, "/mnt") to 1, so isHidden
    // reports 30 as covered while 41 stays visible.
    for (const TMountEntry &e : all)
        ++stackedOn[qMakePair(e.ParentId, e.MountPoint)];
    auto isHidden = [&](const TMountEntry &e) {
        int count = stackedOn.value(qMakePair(e.MountId, e.MountPoint));
        if (e.ParentId == e.MountId)
            --count; // an entry that names itself as its parent hides nothing
        return count > 0;
    };

    // 2. "/": the last visible one, or a made-up one.
    qsizetype rootIndex = -1;
    // No break: a later visible "/" replaces an earlier one.
    for (qsizetype i = 0; i < n; ++i) {
        if (all[i].MountPoint == QLatin1String("/") && !isHidden(all[i]))
            rootIndex = i;
    }

    // 3, 4. Location and type.
    QList<qsizetype> candidates;
    // "/" joins without the type test, so a container whose root is an overlay keeps it.
    if (rootIndex >= 0)
        candidates << rootIndex;
    for (qsizetype i = 0; i < n; ++i) {
        const TMountEntry &e = all[i];
        if (i == rootIndex || e.MountPoint == QLatin1String("/") || isHidden(e) || IsSystemLocation(e.MountPoint))
            continue;
        if (Classify(e) != fcExcluded)
            candidates << i;
    }

    // 5. Per file system, a mount whose root lies inside a kept one's goes.
    // Sorted by root component-wise, everything inside a root follows it
    // directly, so one sweep that remembers the last kept root suffices.
    QHash<QPair<uint64_t, QString>, QList<qsizetype>> groups;
    // Only mounts with the same device and btrfs subvolume can show the same content, so each
    // group is thinned out on its own.
    for (const qsizetype i : candidates)
        groups[qMakePair(all[i].Device, BtrfsSubvolume(all[i]))] << i;
    // Decides which of several mounts with the same root survives, as the sweep keeps the first:
    // "/" itself, then the mount point with fewer components, then the shorter one. The index as
    // last resort makes the order strict, which std::sort requires.
    auto rank = [&](qsizetype a, qsizetype b) {
        const TMountEntry &x = all[a];
        const TMountEntry &y = all[b];
        const int byRoot = CompareComponentWise(x.Root, y.Root);
        if (byRoot != 0)
            return byRoot < 0;
        if ((a == rootIndex) != (b == rootIndex))
            return a == rootIndex;
        const qsizetype cx = x.MountPoint.count(QLatin1Char('/'));
        const qsizetype cy = y.MountPoint.count(QLatin1Char('/'));
        if (cx != cy)
            return cx < cy;
        if (x.MountPoint.size() != y.MountPoint.size())
            return x.MountPoint.size() < y.MountPoint.size();
        return a < b;
    };
    QList<qsizetype> kept;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QList<qsizetype> &members = it.value();
        std::sort(members.begin(), members.end(), rank);
        qsizetype current = -1;
        for (const qsizetype i : members) {
            // With "/data" kept, a bind mount whose root is "/data/music" is inside and goes;
            // "/database" is not inside and stays.
            const bool inside = current >= 0 && RootContains(all[current].Root, all[i].Root);
            if (i == rootIndex) {
                kept << i; // "/" stays even when another mount shows its content
                // When "/" lies inside the kept root, current stays at that wider root, so the
                // mounts that follow are still measured against it.
                if (!inside)
                    current = i;
            } else if (!inside) {
                kept << i;
                current = i;
            }
        }
    }

    // 6. Directories only; disk file systems are the only ones stat-ed.
    QList<TMountEntry> out;
    TMountEntry root;
    if (rootIndex >= 0) {
        root = all[rootIndex];
    } else {
        // Parsed ids are never negative, so -1 marks the made-up entry. Thanks to it the result is
        // never empty and starts with "/".
        root.MountId = -1;
        root.ParentId = -1;
        root.Root = QStringLiteral("/");
        root.MountPoint = QStringLiteral("/");
    }
    out << root;
    QList<TMountEntry> others;
    for (const qsizetype i : std::as_const(kept)) {
        if (i == rootIndex)
            continue;
        const TMountEntry &e = all[i];
        // Single files can be bind-mounted too, for example "/etc/hosts" in a container; they are
        // no volumes. Other classes are not touched, because a stat on a mount whose server is
        // gone can block.
        if (Classify(e) == fcDisk) {
            const bool dir = isDirectory ? isDirectory(e.MountPoint) : DefaultIsDirectory(e.MountPoint);
            if (!dir)
                continue;
        }
        others << e;
    }

    // 7. "/" first, the rest by mount point.
    QList<QPair<QByteArray, qsizetype>> keys;
    // Sorts byte paths paired with positions, so each path is converted once and the entries
    // themselves are not moved about.
    keys.reserve(others.size());
    for (qsizetype i = 0; i < others.size(); ++i)
        keys << qMakePair(ToNativePath(others[i].MountPoint), i);
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        const int c = CompareBytesComponentWise(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    for (const auto &k : std::as_const(keys))
        out << others[k.second];
    return out;
}

bool IsNetworkVolume(const TMountEntry &entry)
{
    return Classify(entry) == fcNetwork;
}

bool IsRemovableVolume(const TMountEntry &entry, const TRemovableFlagFn &removableFlag)
{
    // Decided by location before the device is looked at, so this also covers mounts without a
    // device node.
    if (IsStrictlyBelow(entry.MountPoint, QStringLiteral("/media")) ||
        IsStrictlyBelow(entry.MountPoint, QStringLiteral("/run/media")))
        return true;
    // Undoes the packing done in ParseLine.
    const uint32_t major = uint32_t(entry.Device >> 32);
    const uint32_t minor = uint32_t(entry.Device & 0xFFFFFFFFu);
    // Major 0 is the kernel's number for file systems without a device.
    if (major == 0 || !entry.Source.startsWith(QLatin1String("/dev/")))
        return false;
    const int flag = removableFlag ? removableFlag(major, minor) : DefaultRemovableFlag(major, minor);
    // An unreadable flag (-1) counts as not removable.
    return flag == 1;
}

const TMountEntry *VolumeForPath(const QList<TMountEntry> &volumes, const QString &absolutePath)
{
    bool ok = false;
    // Compares whole components, so "/home2/x" does not match a volume at "/home".
    const QStringList path = AbsolutePathComponents(absolutePath, &ok);
    if (!ok)
        return nullptr;
    const TMountEntry *best = nullptr;
    qsizetype bestDepth = -1;
    for (const TMountEntry &v : volumes) {
        bool vok = false;
        const QStringList mp = AbsolutePathComponents(v.MountPoint, &vok);
        // Only a deeper mount point can replace the best one; of two equally deep matches the
        // first stays. The length test also keeps std::equal below from running past the end of
        // path.
        if (!vok || mp.size() > path.size() || mp.size() <= bestDepth)
            continue;
        if (std::equal(mp.begin(), mp.end(), path.begin())) {
            best = &v;
            bestDepth = mp.size();
        }
    }
    // Points into volumes, so it is valid only while the caller keeps that list unchanged; nullptr
    // when nothing matches.
    return best;
}

// ---- the process-wide table ----------------------------------------------

TMountTable &TMountTable::Instance()
{
    static TMountTable table;
    return table;
}

void TMountTable::EnsureLoaded()
{
    {
        // The lock is released before Reload, which takes the same non-recursive mutex. Two
        // threads may both get that far; the second then waits for the first and finds the content
        // unchanged.
        QMutexLocker lock(&FLock);
        if (FLoaded)
            return;
    }
    Reload();
}

QList<TMountEntry> TMountTable::Volumes()
{
    EnsureLoaded();
    QMutexLocker lock(&FLock);
    // The caller gets its own list, which a later Reload does not alter.
    return FVolumes;
}

QList<TMountEntry> TMountTable::All()
{
    EnsureLoaded();
    QMutexLocker lock(&FLock);
    return FAll;
}

void TMountTable::Reload()
{
    // One reload at a time, so an older read can never replace a newer one;
    // readers only wait for the short swap below.
    QMutexLocker reloading(&FReloadLock);
    QString source;
    {
        // Copies the path under the lock so the read below can run without it.
        QMutexLocker lock(&FLock);
        source = FSource.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : FSource;
    }
    const QByteArray content = ReadMountInfoBytes(source);
    {
        QMutexLocker lock(&FLock);
        // FLoaded is tested as well: before the first load FContent is empty, and an empty source
        // would otherwise look unchanged and never be marked as loaded.
        if (FLoaded && content == FContent)
            return;
    }
    QList<TMountEntry> all = ParseMountInfo(content);
    // Runs without FLock, since the directory checks may take long and would hold up everyone
    // asking for volumes.
    QList<TMountEntry> volumes = SelectVolumes(all);
    // Held to the end of the function, so readers see the entries and volumes of one and the same
    // read.
    QMutexLocker lock(&FLock);
    FContent = content;
    FAll = std::move(all);
    FVolumes = std::move(volumes);
    FLoaded = true;
}

void TMountTable::SetSourceForTests(const QString &mountinfoPath)
{
    {
        QMutexLocker lock(&FLock);
        FSource = mountinfoPath;
        // Forces the next Reload to parse even if the new source has the same bytes as the old
        // one.
        FLoaded = false;
        FContent.clear();
    }
    Reload();
}

QString MountPointOfPath(const QString &absolutePath)
{
    if (!NativePathExists(absolutePath))
        return {};
    // Asks all mounts, not just the volumes, so a path in "/dev/shm" gets its own mount point
    // although that is no volume. Which of two stacked mounts matches makes no difference, as only
    // their common mount point is returned.
    const QList<TMountEntry> all = TMountTable::Instance().All();
    const TMountEntry *mount = VolumeForPath(all, absolutePath);
    return mount ? mount->MountPoint : QString();
}
