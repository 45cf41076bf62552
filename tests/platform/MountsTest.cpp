/*
 * Follows mount data from the kernel's text table to the list of volumes. ParseMountInfo turns
 * lines into entries, SelectVolumes keeps those that count as volumes, further functions classify
 * a volume or find the one holding a path, and TMountTable caches the result for the process. Most
 * of this runs on literal or stored tables with a predicate in place of file system access, so the
 * machine does not matter. The live tests compare with findmnt, the last one on real mounts made
 * by a child process in its own mount namespace.
 */
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using namespace testsupport;

namespace {

// The macro must expand to a string literal, because it is joined with the folder name at compile
// time.
QString DataFile(const char *name)
{
    return QStringLiteral(TROVE_TEST_DATA_DIR "/mountinfo/") + QString::fromLatin1(name);
}

// Keeps the order of the list, so comparisons with the result check the sorting as well.
QStringList MountPoints(const QList<TMountEntry> &list)
{
    QStringList out;
    for (const TMountEntry &e : list)
        out << e.MountPoint;
    return out;
}

// Returns the first match or null. The pointer leads into the given list and is good only as long
// as that list stays unchanged.
const TMountEntry *Find(const QList<TMountEntry> &list, const QString &mountPoint)
{
    for (const TMountEntry &e : list) {
        if (e.MountPoint == mountPoint)
            return &e;
    }
    return nullptr;
}

// Packs a device number the way the entries hold it, major in the upper 32 bits: 98:7 becomes
// 420906795015. The cast must come before the shift, since moving a 32-bit value by 32 bits is
// undefined.
uint64_t Dev(uint32_t major, uint32_t minor)
{
    return (uint64_t(major) << 32) | minor;
}

// Every mount point is a folder unless the test says otherwise.
TIsDirectoryFn FilesAre(const QStringList &files)
{
    // The list is captured by value, because the predicate outlives the argument it was made from.
    return [files](const QString &mp) { return !files.contains(mp); };
}

// ---- parsing ----------------------------------------------------------------

TEST(MountInfoParse, ReadsEveryFieldAndDecodesEscapes)
{
    // Escapes are a backslash and three octal digits: \040 is a blank, \011 a tab, \012 a line
    // feed, \134 a backslash, \054 a comma. The fields before the lone "-" may include optional
    // ones such as master:1. The second line has two blanks after tmpfs, which means an empty
    // source.
    const QByteArray content = "36 35 98:7 /mnt1\\134x /mnt/a\\040b\\011c\\012d ro,noatime master:1 shared:2 - ext3 "
                               "/dev/my\\040disk rw,errors=continue,opt=a\\054b\n"
                               "40 36 0:52 / /mnt/empty-source rw - tmpfs  rw,size=4k\n";
    const QList<TMountEntry> all = ParseMountInfo(content);
    ASSERT_EQ(all.size(), 2);
    const TMountEntry &e = all[0];
    EXPECT_EQ(e.MountId, 36);
    EXPECT_EQ(e.ParentId, 35);
    EXPECT_EQ(e.Device, Dev(98, 7));
    EXPECT_EQ(e.Root, QStringLiteral("/mnt1\\x"));
    EXPECT_EQ(e.MountPoint, QStringLiteral("/mnt/a b\tc\nd"));
    EXPECT_EQ(e.FsType, QStringLiteral("ext3"));
    EXPECT_EQ(e.Source, QStringLiteral("/dev/my disk"));
    EXPECT_EQ(e.Options, (QStringList{QStringLiteral("ro"), QStringLiteral("noatime")}));
    // The escaped comma may be decoded only after the options are split, or "opt=a,b" would fall
    // apart into two options.
    EXPECT_EQ(e.SuperOptions,
              (QStringList{QStringLiteral("rw"), QStringLiteral("errors=continue"), QStringLiteral("opt=a,b")}));
    EXPECT_TRUE(e.ReadOnly) << "a read-only mount of a writable file system is read-only";

    EXPECT_EQ(all[1].Source, QString());
    EXPECT_EQ(all[1].FsType, QStringLiteral("tmpfs"));
    // Both option lists of this entry say rw, unlike the first one, where ro among the mount
    // options alone was enough.
    EXPECT_FALSE(all[1].ReadOnly);
}

TEST(MountInfoParse, NamesThatAreNotUtf8SurviveAsBytes)
{
    const QList<TMountEntry> all = ParseMountInfo(ReadFile(DataFile("mixed.mountinfo")));
    // The byte 0xE9 at the end is not valid UTF-8. The conversion has to mark it in the string so
    // that the way back gives the very same byte, or the folder could not be opened.
    const QString cafe = FromNativePath(QByteArray("/mnt/caf\xe9"));
    const TMountEntry *e = Find(all, cafe);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ToNativePath(e->MountPoint), QByteArray("/mnt/caf\xe9"));
    EXPECT_TRUE(HasEscapedBytes(e->MountPoint));
}

TEST(MountInfoParse, MalformedLinesAreSkipped)
{
    // An array and not a pointer, so sizeof knows the full length past the NUL in the middle; the
    // 1 taken off below is the closing NUL.
    static constexpr char kWithNul[] = "1 0 8:1 / /\0x rw - ext4 /dev/sda1 rw";
    const QByteArray good = "1 0 8:1 / / rw - ext4 /dev/sda1 rw";
    const QList<QByteArray> bad{
        "",
        " ",
        "garbage",
        "1 0 8:1 / / rw ext4 /dev/sda1 rw",             // no separator
        "1 0 8:1 / / rw - ext4 /dev/sda1",              // super options missing
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw extra",     // a field too many
        "1 0 8:1 / / rw -  /dev/sda1 rw",               // empty type
        "x 0 8:1 / / rw - ext4 /dev/sda1 rw",           // id not a number
        "-1 0 8:1 / / rw - ext4 /dev/sda1 rw",          // negative id
        "99999999999 0 8:1 / / rw - ext4 /dev/sda1 rw", // id out of range
        "1 0 81 / / rw - ext4 /dev/sda1 rw",            // no colon in the device
        "1 0 8: / / rw - ext4 /dev/sda1 rw",            // no minor
        "1 0 4294967296:1 / / rw - ext4 /dev/sda1 rw",  // major beyond 32 bits
        "1 0 8:1 / relative rw - ext4 /dev/sda1 rw",    // mount point not absolute
        "1 0 8:1 / /x\\000y rw - ext4 /dev/sda1 rw",    // a NUL in a path
        "1 0 8:1 /  / rw - ext4 /dev/sda1 rw",          // empty field before the separator
        "1 0 8:1 / / rw  - ext4 /dev/sda1 rw",          // empty optional field
        QByteArray(kWithNul, sizeof(kWithNul) - 1),
        QByteArray(kMaxMountInfoLine + 1, 'a'),
    };
    // Each bad line is parsed alone and also placed between two good ones. Two entries at the end
    // show that a bad line neither stops the parser nor takes a neighbour with it.
    QByteArray content = good + "\n";
    for (const QByteArray &line : bad) {
        SCOPED_TRACE(line.left(60).toStdString());
        EXPECT_TRUE(ParseMountInfo(line).isEmpty());
        content += line + "\n";
    }
    content += good; // a last line without a newline still counts
    EXPECT_EQ(ParseMountInfo(content).size(), 2);
}

TEST(MountInfoParse, StrayBackslashesAreKeptLiterally)
{
    // None of these is a complete escape: \b has no digits, \12 has two instead of three, \400 is
    // 256 and does not fit a byte, and the last backslash has nothing after it.
    const QList<TMountEntry> all = ParseMountInfo("1 0 8:1 / /a\\b\\12\\400\\ rw - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].MountPoint, QStringLiteral("/a\\b\\12\\400\\"));
}

TEST(MountInfoParse, EntryCountIsBounded)
{
    // The lines are identical, and each still counts as an entry: merging duplicates is left to
    // the volume rule, not to the parser.
    QByteArray content;
    const QByteArray line = "1 0 8:1 / /m rw - ext4 /dev/sda1 rw\n";
    content.reserve(line.size() * (kMaxMountEntries + 10));
    for (int i = 0; i < kMaxMountEntries + 10; ++i)
        content += line;
    EXPECT_EQ(ParseMountInfo(content).size(), kMaxMountEntries);
}

TEST(MountInfoParse, HugeFileIsReadOnlyUpToTheLimitAndNeverHalfALine)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Long lines, so the byte limit is reached before the entry limit; each
    // ends with a marker that a cut line would lack.
    const QByteArray pad(300, 'p');
    QByteArray content;
    int lines = 0;
    // Goes well past the byte limit, so the cut falls inside the content and not at its end.
    while (content.size() <= kMaxMountInfoBytes + 4096) {
        content += QByteArray::number(lines + 2) + " 1 8:1 / /m" + QByteArray::number(lines) +
                   " rw - ext4 /dev/sda1 rw," + pad + ",end\n";
        ++lines;
    }
    const QString path = tmp.path() + QStringLiteral("/huge");
    ASSERT_TRUE(WriteFile(path, content));

    const QList<TMountEntry> all = ReadMountInfo(path);
    ASSERT_FALSE(all.isEmpty());
    // Fewer entries than lines proves that something was cut; fewer than the entry limit proves
    // that the byte limit did it.
    EXPECT_LT(all.size(), lines);
    EXPECT_LT(all.size(), kMaxMountEntries);
    for (const TMountEntry &e : all)
        ASSERT_EQ(e.SuperOptions.last(), QStringLiteral("end")) << e.MountPoint.toStdString();
    // The same bound applies to content handed over directly.
    EXPECT_EQ(ParseMountInfo(content).size(), all.size());
}

TEST(MountInfoParse, UnreadableSourcesGiveAnEmptyTable)
{
    QTemporaryDir tmp;
    EXPECT_TRUE(ReadMountInfo(tmp.path() + QStringLiteral("/missing")).isEmpty());
    EXPECT_TRUE(ReadMountInfo(tmp.path()).isEmpty()) << "a folder";
    // Opening a FIFO for reading normally blocks until a writer appears. A reader that opens it
    // that way would hang this test instead of failing it.
    const QByteArray fifo = ToNativePath(tmp.path() + QStringLiteral("/fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_TRUE(ReadMountInfo(tmp.path() + QStringLiteral("/fifo")).isEmpty()) << "a FIFO without writer";
}

// ---- the volume rule --------------------------------------------------------

struct TExpectedVolume
{
    // Rows are listed in the order SelectVolumes must return them, since the test compares by
    // position.
    QString MountPoint;
    QString FsType;
    bool Network;
    bool Removable;
};

TEST(SelectVolumes, MixedMachine)
{
    const QList<TMountEntry> all = ParseMountInfo(ReadFile(DataFile("mixed.mountinfo")));
    // Guards the stored table: if the parser dropped a line, the checks below could pass or fail
    // for the wrong reason.
    ASSERT_EQ(all.size(), 37);
    QStringList asked;
    // Stands in for the file system and records which mount points were asked about. Just
    // /etc/hosts is reported as something other than a folder.
    const QList<TMountEntry> volumes = SelectVolumes(all, [&](const QString &mp) {
        asked << mp;
        return mp != QLatin1String("/etc/hosts");
    });

    const QString cafe = FromNativePath(QByteArray("/mnt/caf\xe9"));
    // clang-format off
    const QList<TExpectedVolume> expected{
        {"/",                   "overlay",       false, false}, // the container's root, whatever its type
        {"/backup",             "xfs",           false, false}, // shorter than /mnt/usb/backup, listed first
        {"/boot",               "ext4",          false, false},
        {"/boot/efi",           "vfat",          false, false},
        {"/data",               "ext4",          false, false}, // a folder of a disk whose root is not mounted
        {"/home",               "ext4",          false, false},
        {"/home/user/Private",  "fuse.gocryptfs", false, false},
        {"/media/user/STICK",   "vfat",          false, true},
        {"/mnt/My Disk\ttwo",   "ext4",          false, false},
        {"/mnt/back\\slash",    "ext4",          false, false},
        {cafe,                  "vfat",          false, false},
        {"/mnt/host",           "9p",            false, false},
        {"/mnt/nfs",            "nfs4",          true,  false},
        {"/mnt/remote",         "fuse.sshfs",    true,  false},
        {"/run/media/user/CARD", "exfat",        false, true},
        {"/tank/data",          "zfs",           false, false},
    };
    // clang-format on
    ASSERT_EQ(volumes.size(), expected.size()) << MountPoints(volumes).join(QLatin1Char('|')).toStdString();
    // Compares position by position, so a wrong order fails here as well as a wrong choice.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].MountPoint.toStdString());
        EXPECT_EQ(volumes[i].MountPoint, expected[i].MountPoint);
        EXPECT_EQ(volumes[i].FsType, expected[i].FsType);
        EXPECT_EQ(IsNetworkVolume(volumes[i]), expected[i].Network);
        // The callback answers 0, not removable, for each device. STICK and CARD are therefore
        // removable by their place below /media and /run/media alone.
        EXPECT_EQ(IsRemovableVolume(volumes[i], [](uint32_t, uint32_t) { return 0; }), expected[i].Removable);
    }

    // Left out, and why.
    const QStringList leftOut{
        "/proc",
        "/sys",
        "/sys/fs/cgroup",
        "/sys/fs/cgroup/memory",
        "/dev",
        "/dev/pts",
        "/run", // system places
        "/tmp", // tmpfs
        "/srv/projects",
        "/mnt/boot-again",
        "/mnt/usb/backup", // bind mount, duplicates
        "/etc/app.conf",
        "/etc/hosts", // single files (the first is also a duplicate)
        "/run/user/1000",
        "/run/user/1000/gvfs", // below /run
        "/home/user/.gvfs",
        "/tmp/.mount_MyAppXyz", // the desktop's FUSE view; an AppImage
        "/snap/core22/1380",
        "/snap/firefox/4173", // snap packages (squashfs)
        "/mnt/hidden",        // the disk is covered by a tmpfs
    };
    for (const QString &mp : leftOut)
        EXPECT_EQ(Find(volumes, mp), nullptr) << mp.toStdString();

    // Network and FUSE mount points are never stat-ed (a dead server would
    // block the caller); only disks are.
    for (const QString &mp : asked) {
        // Looks the path up in the full table, because a mount point that was asked about need not
        // have become a volume.
        const TMountEntry *e = Find(all, mp);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(IsNetworkVolume(*e)) << mp.toStdString();
        EXPECT_FALSE(e->FsType.startsWith(QLatin1String("fuse"))) << mp.toStdString();
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("/etc/hosts")));
    EXPECT_FALSE(asked.contains(QStringLiteral("/"))) << "\"/\" is never in question";
}

TEST(SelectVolumes, BtrfsSubvolumesAreVolumesAndBindsInsideThemAreNot)
{
    const QList<TMountEntry> all = ParseMountInfo(ReadFile(DataFile("btrfs.mountinfo")));
    // Makes sure the parser kept the whole stored table before the selection is judged.
    ASSERT_EQ(all.size(), 8);
    const QList<TMountEntry> volumes = SelectVolumes(all, FilesAre({}));
    // /srv/music: a folder inside the @home subvolume mounted at /home.
    // /mnt/root-again: @ again. /data-x: a folder of the /data file system,
    // which shows no subvolume option (older kernels), so roots decide.
    EXPECT_EQ(MountPoints(volumes), (QStringList{"/", "/boot/efi", "/data", "/home", "/mnt/pool"}));
    // Root is the part of the file system that a mount shows. Both mounts here are subvolumes, and
    // each stays a volume of its own.
    EXPECT_EQ(volumes[0].Root, QStringLiteral("/@"));
    EXPECT_EQ(volumes[3].Root, QStringLiteral("/@home"));
}

TEST(SelectVolumes, RootIsAlwaysThere)
{
    struct TCase
    {
        // When the table has no "/", an entry for it is made up with MountId -1 and an empty type.
        // Of two mounts on "/", the one whose parent is the other lies on top and wins, wherever
        // it is listed. In the chroot case "/host" stays because it shows more of the disk than
        // "/" does, while /var2 and /home lie inside what "/host" shows.
        const char *Name;
        QByteArray Content;
        QStringList Expected;
        int RootId; // MountId of the chosen "/"
        QString RootType;
    };
    // clang-format off
    const QList<TCase> cases{
        {"tmpfs root", "1 0 0:1 / / rw - tmpfs tmpfs rw\n2 1 8:1 / /mnt rw - ext4 /dev/sda1 rw\n",
         {"/", "/mnt"}, 1, "tmpfs"},
        {"rootfs covered by the real root",
         "1 1 0:1 / / rw - rootfs rootfs rw\n17 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
         {"/"}, 17, "ext4"},
        {"covered root listed last",
         "17 1 8:1 / / rw - ext4 /dev/sda1 rw\n1 1 0:1 / / rw - rootfs rootfs rw\n",
         {"/"}, 17, "ext4"},
        {"no root in the table", "5 4 8:1 / /data rw - ext4 /dev/sda1 rw\n", {"/", "/data"}, -1, ""},
        {"empty table", "", {"/"}, -1, ""},
        {"root shown by a wider mount of its disk",
         "1 0 8:1 /srv/chroot / rw - ext4 /dev/sda1 rw\n2 1 8:1 / /host rw - ext4 /dev/sda1 rw\n"
         "3 1 8:1 /srv/chroot/var /var2 rw - ext4 /dev/sda1 rw\n4 1 8:1 /home /home rw - ext4 /dev/sda1 rw\n",
         {"/", "/host"}, 1, "ext4"},
        {"root's disk mounted again", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:1 / /a rw - ext4 /dev/sda1 rw\n",
         {"/"}, 1, "ext4"},
    };
    // clang-format on
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The predicate calls everything a folder, so the outcome rests on the table alone.
        const QList<TMountEntry> volumes = SelectVolumes(ParseMountInfo(c.Content), FilesAre({}));
        EXPECT_EQ(MountPoints(volumes), c.Expected);
        ASSERT_FALSE(volumes.isEmpty());
        // The id tells which of two entries for "/" was taken; the mount points alone look the
        // same in both cases.
        EXPECT_EQ(volumes[0].MountId, c.RootId);
        EXPECT_EQ(volumes[0].FsType, c.RootType);
    }
}

TEST(SelectVolumes, TypesAndPlaces)
{
    // Type, source and place decide together: an unknown type passes with a block device as
    // source, yet even ext4 is refused below /dev, /proc or /run, apart from what lies below
    // /run/media.
    struct TCase
    {
        const char *MountPoint;
        const char *FsType;
        const char *Source;
        bool Volume;
    };
    // clang-format off
    const QList<TCase> cases{
        {"/mnt/a",         "ext4",             "/dev/sdb1",        true},
        {"/mnt/b",         "someunknownfs",    "/dev/sdb2",        true},  // unknown type on a block device
        {"/mnt/c",         "someunknownfs",    "somewhere",        false}, // unknown and not a device
        {"/mnt/d",         "squashfs",         "/dev/loop3",       false},
        {"/mnt/e",         "fuse",             "mybackup",         true},
        {"/mnt/f",         "fuse.portal",      "portal",           false},
        {"/mnt/g",         "fuse.lxcfs",       "lxcfs",            false},
        {"/mnt/h",         "fusectl",          "fusectl",          false},
        {"/mnt/i",         "cifs",             "//server/share",   true},
        {"/mnt/j",         "virtiofs",         "myfs",             true},
        {"/mnt/k",         "fuse.Tool.appimage", "Tool.appimage",  false},
        {"/mnt/l",         "overlay",          "overlay",          false},
        {"/dev/disk",      "ext4",             "/dev/sdb3",        false},
        {"/development",   "ext4",             "/dev/sdb4",        true},  // not below /dev
        {"/run",           "ext4",             "/dev/sdb5",        false},
        {"/run/media",     "ext4",             "/dev/sdb6",        false}, // only what is below it
        {"/run/media/u/X", "ext4",             "/dev/sdb7",        true},
        {"/proc/x",        "ext4",             "/dev/sdb8",        false},
        {"/sysroot",       "ext4",             "/dev/sdb9",        true},
    };
    // clang-format on
    QByteArray content = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Row i gets the mount id i + 10 and the device 0:(i + 100), so no two rows share a disk and
    // none can be dropped as a duplicate of another.
    for (int i = 0; i < cases.size(); ++i) {
        content += QByteArray::number(i + 10) + " 1 0:" + QByteArray::number(i + 100) + " / " + cases[i].MountPoint +
                   " rw - " + cases[i].FsType + ' ' + cases[i].Source + " rw\n";
    }
    const QList<TMountEntry> volumes = SelectVolumes(ParseMountInfo(content), FilesAre({}));
    for (const TCase &c : cases)
        EXPECT_EQ(Find(volumes, QString::fromUtf8(c.MountPoint)) != nullptr, c.Volume) << c.MountPoint;
}

TEST(SelectVolumes, DefaultPredicateStatsTheMountPoint)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A folder, a plain file and a path that does not exist are the three answers the built-in
    // check can meet.
    const QString dir = tmp.path() + QStringLiteral("/dir");
    const QString file = tmp.path() + QStringLiteral("/file");
    const QString missing = tmp.path() + QStringLiteral("/missing");
    ASSERT_TRUE(NativeCreateDir(dir));
    ASSERT_TRUE(WriteFile(file, "x"));
    // Three disks whose own roots are not mounted here, so only the type of
    // the mount point can decide.
    QList<TMountEntry> all = ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    int minor = 16;
    for (const QString &mp : {dir, file, missing}) {
        TMountEntry e;
        // The minor number serves as mount id too and is raised after the device is set, which
        // gives the three entries 16, 17 and 18 and keeps them on separate disks.
        e.MountId = minor;
        e.ParentId = 1;
        e.Device = Dev(8, minor++);
        e.Root = QStringLiteral("/x");
        e.MountPoint = mp;
        e.FsType = QStringLiteral("ext4");
        e.Source = QStringLiteral("/dev/sdb");
        all << e;
    }
    // Called without a predicate, so the real file system is asked.
    const QStringList got = MountPoints(SelectVolumes(all));
    EXPECT_TRUE(got.contains(dir));
    EXPECT_FALSE(got.contains(file));
    EXPECT_TRUE(got.contains(missing)) << "what cannot be stat-ed is given the benefit of the doubt";
}

TEST(SelectVolumes, SortedComponentWise)
{
    // Blank and "-" come before "/" in plain character order, which would put "/mnt/a b" and
    // "/mnt/a-x" ahead of "/mnt/a/x". Comparing folder by folder keeps "/mnt/a/x" right behind its
    // parent "/mnt/a". Capital letters sort before small ones.
    const QByteArray content = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "2 1 8:2 / /mnt/a-x rw - ext4 /dev/sda2 rw\n"
                               "3 1 8:3 / /mnt/a/x rw - ext4 /dev/sda3 rw\n"
                               "4 1 8:4 / /mnt/a\\040b rw - ext4 /dev/sda4 rw\n"
                               "5 1 8:5 / /mnt/a rw - ext4 /dev/sda5 rw\n"
                               "6 1 8:6 / /B rw - ext4 /dev/sda6 rw\n"
                               "7 1 8:7 / /a rw - ext4 /dev/sda7 rw\n";
    EXPECT_EQ(MountPoints(SelectVolumes(ParseMountInfo(content), FilesAre({}))),
              (QStringList{"/", "/B", "/a", "/mnt/a", "/mnt/a/x", "/mnt/a b", "/mnt/a-x"}));
}

TEST(Volumes, Removable)
{
    // The flag is 1 for removable, 0 for fixed and -1 for no answer, and -1 is treated like 0. The
    // place is enough on its own, so STICK is removable despite a flag of 0, while /srv-like
    // sources without a block device stay fixed even with 1.
    struct TCase
    {
        const char *MountPoint;
        uint32_t Major, Minor;
        const char *Source;
        int Flag; // what /sys would say
        bool Removable;
    };
    // clang-format off
    const QList<TCase> cases{
        {"/media/user/STICK",   8, 33, "/dev/sdc1",  0, true},  // place decides
        {"/run/media/u/CARD",   8, 97, "/dev/sdg1", -1, true},
        {"/media",              8, 1,  "/dev/sda1",  0, false}, // the folder itself is no medium
        {"/mediathek",          8, 1,  "/dev/sda1",  0, false},
        {"/mnt/usb",            8, 49, "/dev/sdd1",  1, true},  // the kernel says so
        {"/mnt/disk",           8, 49, "/dev/sdd1",  0, false},
        {"/mnt/unknown",        8, 49, "/dev/sdd1", -1, false},
        {"/mnt/nfs",            0, 51, "srv:/x",     1, false}, // no block device to ask about
    };
    // clang-format on
    for (const TCase &c : cases) {
        TMountEntry e;
        e.MountPoint = QString::fromUtf8(c.MountPoint);
        e.Device = Dev(c.Major, c.Minor);
        e.Source = QString::fromUtf8(c.Source);
        // Records the device numbers handed to the callback. The list may stay empty, but a
        // question that is asked must concern this very device.
        QList<QPair<uint32_t, uint32_t>> askedFor;
        const bool got = IsRemovableVolume(e, [&](uint32_t major, uint32_t minor) {
            askedFor << qMakePair(major, minor);
            return c.Flag;
        });
        EXPECT_EQ(got, c.Removable) << c.MountPoint;
        for (const auto &a : askedFor)
            EXPECT_EQ(a, qMakePair(c.Major, c.Minor)) << c.MountPoint;
    }
}

TEST(Volumes, VolumeForPath)
{
    // Must stay alive through the loop, since VolumeForPath answers with a pointer into it.
    const QList<TMountEntry> volumes =
        SelectVolumes(ParseMountInfo(ReadFile(DataFile("mixed.mountinfo"))), FilesAre({QStringLiteral("/etc/hosts")}));
    const QString cafe = FromNativePath(QByteArray("/mnt/caf\xe9"));
    // The deepest volume that contains the path wins, by whole folder names: "/boot/efi/EFI/x"
    // belongs to /boot/efi, but "/boot/efix" to /boot. Doubled slashes, "." and ".." are resolved
    // first, and ".." at the top stays at the top. Relative and empty paths have no volume.
    struct TCase
    {
        QString Path;
        QString Expected; // empty: no volume
    };
    // clang-format off
    const QList<TCase> cases{
        {"/",                          "/"},
        {"/etc/passwd",                "/"},
        {"/boot",                      "/boot"},
        {"/boot/",                     "/boot"},
        {"/boot/efi/EFI/x",            "/boot/efi"},
        {"/bootx/y",                   "/"},
        {"/boot/efix",                 "/boot"},
        {"/mnt/My Disk\ttwo/file",     "/mnt/My Disk\ttwo"},
        {"/mnt/My Disk",               "/"},
        {"/mnt/back\\slash/a",         "/mnt/back\\slash"},
        {cafe + "/x",                  cafe},
        {"/mnt/nfs2/x",                "/"},
        {"//mnt//nfs//x",              "/mnt/nfs"},
        {"/mnt/nfs/../remote/x",       "/mnt/remote"},
        {"/mnt/nfs/./x",               "/mnt/nfs"},
        {"/../../boot/x",              "/boot"},
        {"/srv/projects",              "/"},  // a bind mount that is no volume
        {"relative/path",              ""},
        {"",                           ""},
    };
    // clang-format on
    for (const TCase &c : cases) {
        const TMountEntry *v = VolumeForPath(volumes, c.Path);
        if (c.Expected.isEmpty()) {
            EXPECT_EQ(v, nullptr) << c.Path.toStdString();
        } else {
            ASSERT_NE(v, nullptr) << c.Path.toStdString();
            EXPECT_EQ(v->MountPoint, c.Expected) << c.Path.toStdString();
        }
    }
    // With no volumes at hand there is no "/" to fall back on.
    EXPECT_EQ(VolumeForPath({}, QStringLiteral("/x")), nullptr);
}

// ---- the process-wide table -------------------------------------------------

TEST(MountTable, ReloadsWhenTheTableChanges)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + QStringLiteral("/mountinfo");
    ASSERT_TRUE(WriteFile(path, "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"));
    // One table serves the whole process, so the source set here has to be put back at the end of
    // the test.
    TMountTable &table = TMountTable::Instance();
    table.SetSourceForTests(path);
    EXPECT_EQ(table.All().size(), 2);
    EXPECT_EQ(MountPoints(table.Volumes()), (QStringList{"/", "/data"}));

    // The new content drops /data and adds a tmpfs, which is no volume, and an nfs mount, which is
    // one. After the reload that makes three entries but two volumes.
    ASSERT_TRUE(WriteFile(path, "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n3 1 0:40 / /tmp rw - tmpfs tmpfs rw\n"
                                "4 1 0:41 / /net rw - nfs srv:/e rw\n"));
    EXPECT_EQ(MountPoints(table.Volumes()), (QStringList{"/", "/data"})) << "cached until reloaded";
    table.Reload();
    EXPECT_EQ(table.All().size(), 3);
    EXPECT_EQ(MountPoints(table.Volumes()), (QStringList{"/", "/net"}));

    // Readers and reloaders at once: every answer is one whole table.
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    // Thread 0 reloads before each of its 200 reads while the other three only read. The file does
    // not change meanwhile, so a differing answer can only be a table caught half built.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0)
                    table.Reload();
                const QStringList v = MountPoints(table.Volumes());
                if (v != QStringList{"/", "/net"})
                    torn = true;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_FALSE(torn);

    // An empty path switches back to the machine's own table for whatever runs later in this
    // process.
    table.SetSourceForTests(QString());
    EXPECT_FALSE(table.All().isEmpty()) << "back on the live table";
    EXPECT_EQ(table.Volumes().value(0).MountPoint, QStringLiteral("/"));
}

// ---- the live machine -------------------------------------------------------

struct TFindmntRow
{
    // One mount as findmnt reports it. Device is packed as Dev does it, so it can be compared with
    // an entry directly.
    int Id = 0, Parent = 0;
    uint64_t Device = 0;
    QString Root, Target, FsType, Source;
};

// findmnt's pairs output hex-escapes what is not printable ("\x20").
QString DecodeFindmnt(const QString &value)
{
    // Works on bytes, because one character may be spread over several escapes; the text is put
    // together once all bytes are known.
    QByteArray bytes = value.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The bound makes sure both hex digits exist. In "a\x20b" the match is at i = 1: byte 0x20
        // is added, i moves on by 3 and the loop adds 1, which lands on "b".
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int v = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        // Reached for ordinary bytes and for a backslash that begins no valid escape, which is
        // kept as it is.
        out += bytes[i];
    }
    return FromNativePath(out);
}

// Returns one row per mount. When findmnt fails the list is empty and the error text is passed
// back through the pointer, which must not be null.
QList<TFindmntRow> RunFindmnt(QString *error)
{
    // -P prints KEY="value" pairs and -n leaves out the heading. --nofsroot keeps the folder
    // inside the file system out of SOURCE, where it would spoil the comparison; FSROOT reports it
    // separately.
    const TRunResult r = testsupport::Run(
        QStringLiteral("findmnt"), {"-P", "-n", "--nofsroot", "-o", "ID,PARENT,MAJ:MIN,FSROOT,TARGET,FSTYPE,SOURCE"});
    if (r.ExitCode != 0) {
        *error = QString::fromUtf8(r.StdErr);
        return {};
    }
    static const QRegularExpression pair(QStringLiteral("([A-Z:]+)=\"([^\"]*)\""));
    QList<TFindmntRow> rows;
    for (const QByteArray &line : r.StdOut.split('\n')) {
        if (line.isEmpty())
            continue;
        QHash<QString, QString> v;
        auto it = pair.globalMatch(QString::fromUtf8(line));
        while (it.hasNext()) {
            const auto m = it.next();
            // Values are decoded after the line has been split, so an escaped character cannot be
            // mistaken for a quote that ends the value.
            v.insert(m.captured(1), DecodeFindmnt(m.captured(2)));
        }
        TFindmntRow row;
        row.Id = v.value(QStringLiteral("ID")).toInt();
        row.Parent = v.value(QStringLiteral("PARENT")).toInt();
        // "8:1" gives the parts 8 and 1. value() returns an empty string for a missing part, which
        // turns into 0 instead of reading past the list.
        const QStringList mm = v.value(QStringLiteral("MAJ:MIN")).split(QLatin1Char(':'));
        row.Device = Dev(mm.value(0).toUInt(), mm.value(1).toUInt());
        row.Root = v.value(QStringLiteral("FSROOT"));
        row.Target = v.value(QStringLiteral("TARGET"));
        row.FsType = v.value(QStringLiteral("FSTYPE"));
        row.Source = v.value(QStringLiteral("SOURCE"));
        rows << row;
    }
    return rows;
}

// Compares whole folder names, so /development is not below /dev. It does not work with "/" as the
// folder, which would look for a leading "//"; callers test that case themselves.
bool Below(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The volume rule restated plainly over findmnt's rows: what a machine like
// the build hosts can have. Kept independent of the code under test.
QStringList VolumesFromFindmnt(const QList<TFindmntRow> &rows)
{
    // Types that hold no lasting files of the user or are system views. The root is picked out
    // before this set is consulted, so an overlay on "/" still counts.
    static const QSet<QString> pseudo{
        "proc",     "sysfs",     "devtmpfs",   "devpts",          "tmpfs",       "cgroup",  "cgroup2",
        "mqueue",   "overlay",   "squashfs",   "securityfs",      "debugfs",     "tracefs", "pstore",
        "bpf",      "hugetlbfs", "configfs",   "autofs",          "binfmt_misc", "fusectl", "nsfs",
        "efivarfs", "ramfs",     "rpc_pipefs", "fuse.gvfsd-fuse", "fuse.portal"};
    static const QSet<QString> real{"ext2", "ext3", "ext4", "xfs",  "btrfs", "vfat",    "exfat",
                                    "zfs",  "nfs",  "nfs4", "cifs", "9p",    "virtiofs"};
    // A mount is covered when another one has it as parent and sits on the same target. The row
    // itself is skipped, because a mount at the top may name itself as its parent.
    auto hidden = [&](const TFindmntRow &r) {
        for (const TFindmntRow &o : rows) {
            if (&o != &r && o.Parent == r.Id && o.Target == r.Target)
                return true;
        }
        return false;
    };
    // These pointers lead into rows, which the function does not change.
    QList<const TFindmntRow *> cand;
    const TFindmntRow *root = nullptr;
    for (const TFindmntRow &r : rows) {
        if (hidden(r))
            continue;
        // Taken before the filters by place and type: whatever is mounted on "/" is a volume.
        if (r.Target == QLatin1String("/")) {
            root = &r;
            continue;
        }
        const QString &t = r.Target;
        // /run/media is where removable media appear, so what lies below it is exempt from the
        // rule for /run. The trailing slash leaves /run/media itself out.
        const bool system = Below(t, "/proc") || Below(t, "/sys") || Below(t, "/dev") ||
                            (Below(t, "/run") && !t.startsWith(QLatin1String("/run/media/")));
        if (system || pseudo.contains(r.FsType))
            continue;
        if (r.Source.startsWith(QLatin1String("/dev/")) || real.contains(r.FsType) ||
            r.FsType.startsWith(QLatin1String("fuse")))
            cand << &r;
    }
    QStringList out{QStringLiteral("/")};
    for (const TFindmntRow *c : cand) {
        bool dup = false;
        // The root takes part in the comparison although it is not a candidate. It is null when
        // the table has none, which the check below catches.
        for (const TFindmntRow *o : cand + QList<const TFindmntRow *>{root}) {
            if (!o || o == c || o->Device != c->Device)
                continue;
            // True when the other mount shows the same folder of the disk or one that contains it.
            const bool inside = o->Root == QLatin1String("/") || Below(c->Root, o->Root);
            if (!inside)
                continue;
            // A wider view of the disk makes this one a duplicate, and so does the root with the
            // same view. Between two equal views the shorter mount point stays: with one disk at
            // /mnt/a and /mnt/long, the latter goes.
            if (o->Root != c->Root || o == root || o->Target.size() < c->Target.size())
                dup = true;
        }
        // The file system is asked last, and only about mounts that are no duplicates.
        if (!dup && NativeDirectoryExists(c->Target))
            out << c->Target;
    }
    // Leaves "/" in front. This is plain string order, unlike the folder-wise order of
    // SelectVolumes.
    std::sort(out.begin() + 1, out.end());
    return out;
}

// Brings a list into the order VolumesFromFindmnt uses, so that the two can be compared by
// content. The check for an empty list is needed, as begin() + 1 would lie past its end.
QStringList SortedTail(QStringList list)
{
    if (!list.isEmpty())
        std::sort(list.begin() + 1, list.end());
    return list;
}

TEST(MountsLive, TableAndVolumesAgreeWithFindmnt)
{
    QString error;
    const QList<TFindmntRow> rows = RunFindmnt(&error);
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    // This is a second, separate read of the table, so the comparison relies on no mount coming or
    // going between the two.
    const QList<TMountEntry> all = ReadMountInfo();
    ASSERT_EQ(all.size(), rows.size());
    // Rows are matched by mount id, because several mounts can share a target when they are
    // stacked.
    QHash<int, const TMountEntry *> byId;
    for (const TMountEntry &e : all)
        byId.insert(e.MountId, &e);
    for (const TFindmntRow &r : rows) {
        SCOPED_TRACE(r.Target.toStdString());
        // Gives null for an id that is not in the table, which the assertion turns into a readable
        // failure.
        const TMountEntry *e = byId.value(r.Id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ParentId, r.Parent);
        EXPECT_EQ(e->Device, r.Device);
        EXPECT_EQ(e->Root, r.Root);
        EXPECT_EQ(e->MountPoint, r.Target);
        EXPECT_EQ(e->FsType, r.FsType);
        EXPECT_EQ(e->Source, r.Source);
    }

    const QList<TMountEntry> volumes = SelectVolumes(all);
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_EQ(volumes[0].MountPoint, QStringLiteral("/"));
    EXPECT_EQ(SortedTail(MountPoints(volumes)), VolumesFromFindmnt(rows));
    EXPECT_FALSE(IsRemovableVolume(volumes[0])) << "the system disk";
}

// Runs in a private mount namespace (started through unshare): sets up real
// mounts below TL_MOUNTS_DIR, then prints our volumes and findmnt's.
int NamespaceScenario()
{
    // The exit code tells the parent how far this got: 3 when a folder could not be made, 4 when a
    // mount step failed, 5 when findmnt gave nothing, 0 when both lists were printed.
    const QString d = qEnvironmentVariable("TL_MOUNTS_DIR");
    // Reports the failed command with its arguments. The parent looks for "loop" in this output,
    // and a loop mount that fails has the word in its arguments.
    auto run = [](const QStringList &args) {
        const TRunResult r = testsupport::Run(args.first(), args.mid(1));
        if (r.ExitCode != 0)
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(args.join(' ')), r.StdErr.constData());
        return r.ExitCode == 0;
    };
    const QString volAB = d + QStringLiteral("/vol a\tb");
    // A mount needs an existing target, so the folders come first. The name with a blank and a tab
    // exercises the escapes in the real table.
    for (const QString &sub : {volAB, d + "/bindsub", d + "/two", d + "/shared", d + "/shared2", d + "/tmpfs"}) {
        if (!NativeCreateDir(sub))
            return 3;
    }
    // The order matters. Folders and a file of the second disk are bound elsewhere while it is
    // mounted at /two; the umount then leaves those as its remaining views. The tmpfs goes over
    // /shared2 afterwards, to cover it. hosts is created as a file beforehand, since a file can
    // only be bound onto a file. The chain stops at the first step that fails.
    if (!WriteFile(d + "/hosts", "") || !run({"mount", "-o", "loop", d + "/one.img", volAB}) ||
        !NativeCreateDir(volAB + "/sub") || !run({"mount", "--bind", volAB + "/sub", d + "/bindsub"}) ||
        !run({"mount", "-o", "loop", d + "/two.img", d + "/two"}) || !NativeCreateDir(d + "/two/shared") ||
        !NativeCreateDir(d + "/two/shared2") || !WriteFile(d + "/two/hosts", "h") ||
        !run({"mount", "--bind", d + "/two/shared", d + "/shared"}) ||
        !run({"mount", "--bind", d + "/two/shared2", d + "/shared2"}) ||
        !run({"mount", "--bind", d + "/two/hosts", d + "/hosts"}) || !run({"umount", d + "/two"}) ||
        !run({"mount", "-t", "tmpfs", "none", d + "/shared2"}) || !run({"mount", "-t", "tmpfs", "none", d + "/tmpfs"}))
        return 4;

    // Printed as hex, so a blank, tab or line break in a mount point cannot upset the line format
    // the parent splits.
    for (const TMountEntry &v : SelectVolumes(ReadMountInfo()))
        std::printf("VOL %s\n", ToNativePath(v.MountPoint).toHex().constData());
    QString error;
    const QList<TFindmntRow> rows = RunFindmnt(&error);
    if (rows.isEmpty())
        return 5;
    for (const QString &mp : VolumesFromFindmnt(rows))
        std::printf("FMT %s\n", ToNativePath(mp).toHex().constData());
    return 0;
}
// The name has to match the value of TROVE_TEST_CHILD that the test below sets.
TROVE_CHILD_SCENARIO("mounts-namespace", NamespaceScenario);

TEST(MountsLive, RealMountsInAPrivateNamespace)
{
    // Tries a new namespace with a command that does nothing, and skips the test when the system
    // refuses.
    if (testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"}).ExitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    // The images are made here and mounted by the child. truncate sets the size, and -F lets
    // mkfs.ext4 work on a plain file instead of a block device.
    for (const char *img : {"/one.img", "/two.img"}) {
        ASSERT_EQ(testsupport::Run(QStringLiteral("truncate"), {"-s", "4M", d + img}).ExitCode, 0);
        const TRunResult mk = testsupport::Run(QStringLiteral("mkfs.ext4"), {"-q", "-F", d + img});
        ASSERT_EQ(mk.ExitCode, 0) << mk.StdErr.toStdString();
    }

    QProcess child;
    // Starts from the full environment, so the child still finds its tools through PATH, and adds
    // the scenario's name and its folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("mounts-namespace"));
    env.insert(QStringLiteral("TL_MOUNTS_DIR"), d);
    child.setProcessEnvironment(env);
    // Runs this same test program again inside the new namespace. Private propagation keeps its
    // mounts from reaching the host, and they vanish with the namespace when the child ends, so
    // the temporary folder can be removed.
    child.start(QStringLiteral("unshare"), {"-m", "--propagation", "private", QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray err = child.readAllStandardError();
    // Must come before the check of the exit code, or a machine without loop devices would report
    // a failure instead of a skip.
    if (child.exitCode() == 4 && err.contains("loop"))
        GTEST_SKIP() << "loop devices are not available: " << err.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << err.toStdString();

    QStringList ours, theirs;
    // Each line has a four-character mark and then the hex of one mount point; lines with another
    // beginning are passed over.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("VOL "))
            ours << FromNativePath(QByteArray::fromHex(line.mid(4)));
        else if (line.startsWith("FMT "))
            theirs << FromNativePath(QByteArray::fromHex(line.mid(4)));
    }
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(ours.first(), QStringLiteral("/"));
    // theirs was sorted by VolumesFromFindmnt already, so only our list needs it. The checks below
    // then name single places, so that a mistake shared by both sides would still show.
    EXPECT_EQ(SortedTail(ours), theirs);
    EXPECT_TRUE(ours.contains(d + QStringLiteral("/vol a\tb"))) << "a disk with a blank and a tab in its name";
    EXPECT_TRUE(ours.contains(d + QStringLiteral("/shared"))) << "the one view of a disk whose root is unmounted";
    EXPECT_FALSE(ours.contains(d + QStringLiteral("/bindsub"))) << "a folder of a mounted disk";
    EXPECT_FALSE(ours.contains(d + QStringLiteral("/hosts"))) << "a single file";
    EXPECT_FALSE(ours.contains(d + QStringLiteral("/shared2"))) << "covered by a tmpfs";
    EXPECT_FALSE(ours.contains(d + QStringLiteral("/tmpfs")));
}

} // namespace
