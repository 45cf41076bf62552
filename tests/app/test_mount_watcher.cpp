// The mount watcher: changes of the mount table wake it, a burst of them
// gives one reading of the volumes, and only a changed volume list is told.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "platform/shellns/TLMountWatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TMountEntry Volume(int id, const QString &mountPoint)
{
    TMountEntry e;
    e.MountId = id;
    e.MountPoint = mountPoint;
    return e;
}

TEST(MountWatcher, ABurstOfChangesReadsOnceAndTellsOnlyRealChanges)
{
    QList<TMountEntry> volumes{Volume(20, QStringLiteral("/"))};
    int reads = 0;
    // An unusable descriptor: only the explicit trigger wakes this watcher.
    TTLMountWatcher watcher(-1, [&] {
        ++reads;
        return volumes;
    });
    EXPECT_FALSE(watcher.IsActive());
    EXPECT_EQ(reads, 1); // the list later changes are compared with
    watcher.SetDebounceMs(30);
    QSignalSpy spy(&watcher, &TTLMountWatcher::OnChange);

    // A stick with two partitions: three changes in a row, one reading.
    volumes << Volume(31, QStringLiteral("/media/u/A")) << Volume(32, QStringLiteral("/media/u/B"));
    for (int i = 0; i < 3; ++i)
        watcher.MountTableMayHaveChanged();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(reads, 2);

    // A change that leaves the volumes as they were (a tmpfs elsewhere) says nothing.
    watcher.MountTableMayHaveChanged();
    EXPECT_FALSE(spy.wait(200));
    EXPECT_EQ(reads, 3);

    // The same mount point with another medium in it is a change.
    volumes[1] = Volume(40, QStringLiteral("/media/u/A"));
    watcher.MountTableMayHaveChanged();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 2);

    // Removed again.
    volumes.resize(1);
    watcher.MountTableMayHaveChanged();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 3);
}

// A connected loopback TCP pair: urgent data makes the receiving end report
// POLLPRI, the very condition the kernel raises on the mount table.
struct TUrgentPair
{
    int Sender = -1, Receiver = -1;
    bool Open()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bool ok = ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                  ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
        if (ok) {
            Sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ok = Sender >= 0 && ::connect(Sender, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        }
        if (ok) {
            Receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            ok = Receiver >= 0;
        }
        ::close(listener);
        return ok;
    }
    ~TUrgentPair()
    {
        if (Sender >= 0)
            ::close(Sender);
        if (Receiver >= 0)
            ::close(Receiver);
    }
};

TEST(MountWatcher, PriorityEventOnTheDescriptorWakesIt)
{
    TUrgentPair pair;
    if (!pair.Open())
        GTEST_SKIP() << "no loopback network here";

    QList<TMountEntry> volumes{Volume(20, QStringLiteral("/"))};
    TTLMountWatcher watcher(pair.Receiver, [&] {
        // Taking the urgent byte ends the condition, as reading the mount
        // table's state does for the kernel's flag.
        char c;
        (void)::recv(pair.Receiver, &c, 1, MSG_OOB);
        return volumes;
    });
    ASSERT_TRUE(watcher.IsActive());
    watcher.SetDebounceMs(20);
    QSignalSpy spy(&watcher, &TTLMountWatcher::OnChange);

    EXPECT_FALSE(spy.wait(100)); // nothing happens on its own

    volumes << Volume(31, QStringLiteral("/media/u/STICK"));
    ASSERT_EQ(::send(pair.Sender, "!", 1, MSG_OOB), 1);
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);
}

TEST(MountWatcher, SharedTableGivesTheVolumes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("mountinfo"));
    const QByteArray root = "20 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    const QByteArray tmpfs = "31 20 0:50 / /run/user/0 rw - tmpfs tmpfs rw\n";
    const QByteArray stick = "32 20 8:17 / /media/u/STICK rw,nosuid - vfat /dev/sdb1 rw\n";
    auto write = [&](const QByteArray &content) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    write(root);
    TMountTable::Instance().SetSourceForTests(table);

    {
        // The watched file is the fixture; the volumes come from the shared table.
        TTLMountWatcher watcher(table, {});
        EXPECT_TRUE(watcher.IsActive());
        watcher.SetDebounceMs(10);
        QSignalSpy spy(&watcher, &TTLMountWatcher::OnChange);

        write(root + tmpfs); // no volume
        watcher.MountTableMayHaveChanged();
        EXPECT_FALSE(spy.wait(150));

        write(root + tmpfs + stick);
        watcher.MountTableMayHaveChanged();
        ASSERT_TRUE(spy.wait(2000));
        const QList<TMountEntry> vols = TMountTable::Instance().Volumes();
        ASSERT_EQ(vols.size(), 2);
        EXPECT_EQ(vols[1].MountPoint, QStringLiteral("/media/u/STICK"));
    }
    TMountTable::Instance().SetSourceForTests(QString());
}

TEST(MountWatcher, TheProcessMountTableCanBeWatched)
{
    TTLMountWatcher watcher;
    EXPECT_TRUE(watcher.IsActive());
    EXPECT_EQ(watcher.DebounceMs(), TTLMountWatcher::DefaultDebounceMs);

    TTLMountWatcher missing(QStringLiteral("/nonexistent/mountinfo"), [] { return QList<TMountEntry>(); });
    EXPECT_FALSE(missing.IsActive());
}

// The kernel's own signal: a real mount and unmount in this process's mount
// namespace each wake the watcher once. Mounting needs privileges, so the
// test steps aside where it cannot mount; nothing else depends on it.
TEST(MountWatcher, RealMountAndUnmountWakeItOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int reads = 0;
    // Every reading answers a new list, so every wake-up is told.
    TTLMountWatcher watcher(QStringLiteral("/proc/self/mountinfo"),
                            [&] { return QList<TMountEntry>{Volume(++reads, QStringLiteral("/"))}; });
    ASSERT_TRUE(watcher.IsActive());
    watcher.SetDebounceMs(10);
    QSignalSpy spy(&watcher, &TTLMountWatcher::OnChange);

    const testsupport::TRunResult mounted =
        testsupport::Run(QStringLiteral("mount"),
                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"), dir.path()}, 10000);
    if (mounted.ExitCode != 0)
        GTEST_SKIP() << "cannot mount here: " << mounted.StdErr.toStdString();
    struct TUnmount
    {
        QString Path;
        ~TUnmount() { testsupport::Run(QStringLiteral("umount"), {Path}, 10000); }
    } unmount{dir.path()};

    ASSERT_TRUE(spy.wait(3000));
    testsupport::Run(QStringLiteral("umount"), {dir.path()}, 10000);
    ASSERT_TRUE(spy.wait(3000));
    // The kernel's flag clears itself when looked at: no further wake-ups.
    EXPECT_FALSE(spy.wait(100));
    EXPECT_EQ(spy.count(), 2);
}

} // namespace
