#include "foundation/libFileFolderFcts.h"
#include "foundation/libVolumes.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLTrash.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Points the process-wide mount table at another file for one scope.
struct TScopedMountSource
{
    explicit TScopedMountSource(const QString &path) { TMountTable::Instance().SetSourceForTests(path); }
    ~TScopedMountSource() { TMountTable::Instance().SetSourceForTests(QString()); }
};

// findmnt's raw output hex-escapes every unsafe byte as \xHH.
QString DecodeFindmntField(const QByteArray &field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
            bytes.append(char(field.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return FromNativePath(bytes);
}

// The mount table as util-linux reads it (from the file, or the live table).
QList<TMountEntry> FindmntEntries(const QString &file)
{
    QStringList args{QStringLiteral("-rn"), QStringLiteral("-v"), QStringLiteral("-o"),
                     QStringLiteral("ID,PARENT,MAJ:MIN,FSROOT,TARGET,FSTYPE,SOURCE,VFS-OPTIONS,FS-OPTIONS")};
    if (!file.isEmpty())
        args << QStringLiteral("-F") << file;
    const TRunResult r = Run(QStringLiteral("findmnt"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    QList<TMountEntry> out;
    for (const QByteArray &line : r.StdOut.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 9)
            continue;
        TMountEntry e;
        e.MountId = f[0].toInt();
        e.ParentId = f[1].toInt();
        const QList<QByteArray> mm = f[2].split(':');
        e.Device = (uint64_t(mm.value(0).toUInt()) << 32) | mm.value(1).toUInt();
        e.Root = DecodeFindmntField(f[3]);
        e.MountPoint = DecodeFindmntField(f[4]);
        e.FsType = DecodeFindmntField(f[5]);
        e.Source = DecodeFindmntField(f[6]);
        e.Options = DecodeFindmntField(f[7]).split(u',');
        e.SuperOptions = DecodeFindmntField(f[8]).split(u',');
        e.ReadOnly = e.Options.contains(QStringLiteral("ro")) || e.SuperOptions.contains(QStringLiteral("ro"));
        out.append(e);
    }
    return out;
}

QString Describe(const TMountEntry &e)
{
    return e.MountPoint + u' ' + e.FsType + u' ' + e.Source + u' ' + e.Root;
}

QStringList Describe(const QList<TMountEntry> &list)
{
    QStringList out;
    for (const TMountEntry &e : list)
        out << Describe(e);
    return out;
}

bool IsNetworkType(const QString &type)
{
    static const QSet<QString> network{QStringLiteral("cifs"), QStringLiteral("smb3"),       QStringLiteral("nfs"),
                                       QStringLiteral("nfs4"), QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs")};
    return network.contains(type);
}

// A mountinfo line for a made-up volume at mountPoint.
QByteArray MountLine(int id, int minor, const QString &mountPoint)
{
    return QByteArray::number(id) + " 1 8:" + QByteArray::number(minor) + " / " + ToNativePath(mountPoint) +
           " rw,relatime - ext4 /dev/sdz" + QByteArray::number(minor) + " rw\n";
}

// A mount table of "/" and the given folders, each its own ext4 volume.
QString WriteMountTable(const QString &dir, const QStringList &mountPoints)
{
    QByteArray table = "1 0 8:0 / / rw,relatime - ext4 /dev/sdz0 rw\n";
    int id = 2;
    for (const QString &mp : mountPoints) {
        EXPECT_TRUE(QDir().mkpath(mp));
        table += MountLine(id, id, mp);
        ++id;
    }
    const QString path = dir + QStringLiteral("/mountinfo");
    EXPECT_TRUE(WriteFile(path, table));
    return path;
}

dev_t DeviceOf(const QString &path)
{
    struct stat st;
    return ::stat(ToNativePath(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

// The volumes equal what util-linux reads from the same table, put through
// the one volume rule; on the live machine and on fixtures with network
// shares, odd names and btrfs subvolumes.
TEST(Volumes, MountListEqualsFindmntFilteredByTheRule)
{
    const QStringList sources{QString(), QStringLiteral(TROVE_TEST_DATA_DIR "/mountinfo/mixed.mountinfo"),
                              QStringLiteral(TROVE_TEST_DATA_DIR "/mountinfo/btrfs.mountinfo")};
    for (const QString &source : sources) {
        SCOPED_TRACE(source.isEmpty() ? std::string("live table") : source.toStdString());
        TScopedMountSource scoped(source);
        const QList<TMountEntry> ours = TMountTable::Instance().Volumes();
        const QList<TMountEntry> expected = SelectVolumes(FindmntEntries(source));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Describe(ours), Describe(expected));

        // The network share behind each volume: its source for network file
        // systems, nothing for local ones; asked by a path below it.
        for (const TMountEntry &v : expected) {
            const QString below = v.MountPoint == u"/" ? QStringLiteral("/some/file") : v.MountPoint + "/x/y";
            EXPECT_EQ(GetNetworkDriveMappings(below), IsNetworkType(v.FsType) ? v.Source : QString())
                << v.MountPoint.toStdString();
        }
    }
}

TEST(Volumes, NetworkMappingsOnTheFixture)
{
    TScopedMountSource scoped(QStringLiteral(TROVE_TEST_DATA_DIR "/mountinfo/mixed.mountinfo"));
    const struct
    {
        const char *Path;
        const char *Share;
    } cases[] = {
        {"/mnt/remote", "user@host:/home/user"},
        {"/mnt/remote/docs/a.txt", "user@host:/home/user"},
        {"/mnt/nfs/", "server:/export"},
        {"/mnt/nfs/../nfs/x", "server:/export"},
        {"/mnt/nfsother", ""}, // not below /mnt/nfs
        {"/home/user", ""},
        {"/", ""},
        {"mnt/nfs", ""}, // relative: names no volume
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetNetworkDriveMappings(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Share)) << c.Path;
}

// Free and total space agree with df. Another process may write between the
// two readings, so each side is read twice and one agreeing pair suffices.
TEST(Volumes, FreeSpaceEqualsDf)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const QString &path : {QStringLiteral("/"), tmp.path()}) {
        SCOPED_TRACE(path.toStdString());
        auto df = [&](const char *field) {
            const TRunResult r = testsupport::Run(QStringLiteral("df"),
                                                  {QStringLiteral("-B1"), QStringLiteral("--output=") + field, path});
            EXPECT_EQ(r.ExitCode, 0);
            return r.StdOut.split('\n').value(1).trimmed().toLongLong();
        };
        // Our readings bracket df's. The disk is shared with builds that
        // write all the time, so a few more tries than two are allowed.
        bool availMatched = false, sizeMatched = false;
        QStringList seen;
        for (int attempt = 0; attempt < 10 && !(availMatched && sizeMatched); ++attempt) {
            const int64_t before = GetFreeDiskSpace(path);
            const int64_t dfAvail = df("avail");
            const int64_t dfSize = df("size");
            int64_t total = -2, free = -2;
            ASSERT_TRUE(GetDriveFreeBusySpace(path, total, free));
            // df read between our two readings: while other writers change
            // the free space, its figure must lie between them.
            availMatched = availMatched || (dfAvail >= std::min(before, free) && dfAvail <= std::max(before, free));
            sizeMatched = sizeMatched || total == dfSize;
            seen << QStringLiteral("%1 df %2 / %3, total %4 df %5")
                        .arg(before)
                        .arg(dfAvail)
                        .arg(free)
                        .arg(total)
                        .arg(dfSize);
        }
        EXPECT_TRUE(availMatched) << seen.join(u"; ").toStdString();
        EXPECT_TRUE(sizeMatched) << seen.join(u"; ").toStdString();
    }
}

TEST(Volumes, FailuresGiveMinusOneAndLeaveOutputsAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const QString &path : {tmp.path() + QStringLiteral("/missing"), QStringLiteral("relative/dir"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(GetFreeDiskSpace(path), -1);
        int64_t total = 11, free = 22;
        EXPECT_FALSE(GetDriveFreeBusySpace(path, total, free));
        EXPECT_EQ(total, 11);
        EXPECT_EQ(free, 22);
    }
    // A folder whose name is not UTF-8 is asked like any other.
    const QByteArray odd = ToNativePath(tmp.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    EXPECT_GE(GetFreeDiskSpace(FromNativePath(odd)), 0);
    EXPECT_TRUE(IsDriveReady(FromNativePath(odd)));
    ::rmdir(odd.constData()); // QTemporaryDir cannot name it
    EXPECT_FALSE(IsDriveReady(QStringLiteral("relative")));
    EXPECT_FALSE(VolumeSupports8dot3(tmp.path()));
}

// A volume's trash: the volume's own trash folder when the home trash lives on
// another device. Decided once per volume: later changes are not seen.
TEST(Volumes, NukeOnDeleteFollowsTheVolumesOwnTrashAndIsReadOnce)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QTemporaryDir homeElsewhere(QStringLiteral("/dev/shm/trove-vol-XXXXXX"));
    if (!homeElsewhere.isValid() || DeviceOf(homeElsewhere.path()) == DeviceOf(tmp.path()))
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    TScopedXdgHome home(homeElsewhere.path());

    const QString usable = tmp.path() + QStringLiteral("/usable");
    const QString blocked = tmp.path() + QStringLiteral("/blocked");
    const QString gone = tmp.path() + QStringLiteral("/gone");
    TScopedMountSource scoped(WriteMountTable(tmp.path(), {usable, blocked, gone}));
    ASSERT_TRUE(QDir(gone).removeRecursively()); // its mount point vanished
    const QString uid = QString::number(::geteuid());
    // Something that is not a folder where the volume's trash must go.
    ASSERT_TRUE(WriteFile(blocked + QStringLiteral("/.Trash-") + uid, "x"));

    const int32_t before = VolumesInfosCount();
    EXPECT_FALSE(GetVolumeNukeOnDelete(usable + QStringLiteral("/a/b.txt")));
    EXPECT_TRUE(NativeDirectoryExists(usable + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files")));
    EXPECT_TRUE(GetVolumeNukeOnDelete(blocked + QStringLiteral("/c")));
    // Unknown: the volume does not answer, or the path names none.
    EXPECT_TRUE(GetVolumeNukeOnDelete(gone + QStringLiteral("/d")));
    EXPECT_EQ(InitVolumeInfos(gone), -1);
    EXPECT_TRUE(GetVolumeNukeOnDelete(QStringLiteral("usable/relative")));
    EXPECT_EQ(InitVolumeInfos(QString()), -1);
    EXPECT_EQ(VolumesInfosCount(), before + 2);

    const int32_t index = InitVolumeInfos(usable);
    TVolumeInfo info;
    ASSERT_TRUE(VolumeInfoAt(index, &info));
    EXPECT_EQ(info.VolumeRoot, usable);
    EXPECT_FALSE(info.NukeOnDelete);
    EXPECT_EQ(InitVolumeInfos(usable + QStringLiteral("/deeper/still")), index);
    EXPECT_FALSE(VolumeInfoAt(-1, &info));

    // Swap the two volumes' states: the first answers stay.
    ASSERT_TRUE(QDir(usable + QStringLiteral("/.Trash-") + uid).removeRecursively());
    ASSERT_TRUE(WriteFile(usable + QStringLiteral("/.Trash-") + uid, "x"));
    ASSERT_TRUE(NativeDeleteFile(blocked + QStringLiteral("/.Trash-") + uid));
    EXPECT_FALSE(GetVolumeNukeOnDelete(usable));
    EXPECT_TRUE(GetVolumeNukeOnDelete(blocked));
    EXPECT_EQ(VolumesInfosCount(), before + 2);
}

// The volume holding the home trash recycles into it: usable when it can be
// made, and then the trash layer really takes an item from there.
TEST(Volumes, NukeOnDeleteOnTheHomeTrashVolumeAgreesWithTheTrash)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString good = tmp.path() + QStringLiteral("/good");
    const QString bad = tmp.path() + QStringLiteral("/bad");
    TScopedMountSource scoped(WriteMountTable(tmp.path(), {good, bad}));
    TScopedXdgHome home(tmp.path() + QStringLiteral("/home"));
    {
        TScopedEnv data("XDG_DATA_HOME", ToNativePath(tmp.path() + QStringLiteral("/home/.local/share")));
        EXPECT_FALSE(GetVolumeNukeOnDelete(good + QStringLiteral("/f.txt")));
        const QString item = good + QStringLiteral("/f.txt");
        ASSERT_TRUE(WriteFile(item, "data"));
        QString trashed;
        EXPECT_TRUE(MoveToTrash(item, &trashed));
        EXPECT_TRUE(trashed.startsWith(tmp.path() + QStringLiteral("/home/.local/share/Trash/files/")))
            << trashed.toStdString();
    }
    {
        // A home trash below a plain file can never be made.
        ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/plain"), "x"));
        TScopedEnv data("XDG_DATA_HOME", ToNativePath(tmp.path() + QStringLiteral("/plain/share")));
        EXPECT_TRUE(GetVolumeNukeOnDelete(bad + QStringLiteral("/f.txt")));
        const QString item = bad + QStringLiteral("/f.txt");
        ASSERT_TRUE(WriteFile(item, "data"));
        EXPECT_FALSE(MoveToTrash(item));
        EXPECT_TRUE(NativePathExists(item));
    }
}

// File-operation workers ask at once: every caller of a volume gets the one
// entry and the one answer, and each volume is entered once.
TEST(Volumes, LookupsFromManyThreadsAgree)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TScopedXdgHome home(tmp.path() + QStringLiteral("/home"));
    constexpr int kVolumes = 12;
    QStringList roots;
    for (int i = 0; i < kVolumes; ++i)
        roots << tmp.path() + QStringLiteral("/v") + QString::number(i);
    TScopedMountSource scoped(WriteMountTable(tmp.path(), roots));
    const int32_t before = VolumesInfosCount();

    constexpr int kThreads = 16;
    constexpr int kRounds = 60;
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kVolumes, -2));
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const int v = (t + round) % kVolumes;
                const int32_t index = InitVolumeInfos(roots[v] + QStringLiteral("/item"));
                if (seen[t][v] != -2 && seen[t][v] != index)
                    ++mismatches;
                seen[t][v] = index;
                if (GetVolumeNukeOnDelete(roots[v]))
                    ++mismatches; // the home trash is usable for all of them
                TVolumeInfo info;
                if (!VolumeInfoAt(index, &info) || info.VolumeRoot != roots[v])
                    ++mismatches;
            }
        });
    }
    go = true;
    for (std::thread &th : threads)
        th.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(VolumesInfosCount(), before + kVolumes);
    for (int v = 0; v < kVolumes; ++v)
        for (int t = 1; t < kThreads; ++t)
            if (seen[t][v] != -2 && seen[0][v] != -2) {
                EXPECT_EQ(seen[t][v], seen[0][v]);
            }
}
