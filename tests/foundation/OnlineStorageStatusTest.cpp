// Cloud-sync roots from the configuration file, the path rules, the state of
// an item through a provider, and the request that fetches it.
#include "foundation/uOnlineStorageStatus.h"

#include "../support/TestSupport.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "foundation/uRegistryMonitorThread.h"
#include "platform/ini/TLIniFile.h"
#include "platform/xdg/TLXdg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>
#include <stdexcept>
#include <thread>

using testsupport::TOwnedPidl;
using testsupport::TScopedXdgHome;
using testsupport::WriteFile;

namespace {

// Runs the calling thread's event loop until pred holds. pred is tested before the clock, so a
// condition that is already true succeeds without handling an event. After guardMs milliseconds
// the result is false, which lets the test fail rather than hang.
bool ProcessEventsUntil(const std::function<bool()> &pred, int guardMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > guardMs)
            return false;
        // Events queued to this thread are delivered only here, as no other event loop runs in a
        // test; sleeping alone would wait forever for them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the pause keeps the wait from
        // using a whole core.
        QThread::msleep(2);
    }
    return true;
}

// Answers from a table; paths not in it have no state. Value "throw" makes
// the call fail the way a broken provider would.
class TFakeProvider : public IOnlineStatusProvider
{
public:
    // A known path sets displayText and returns the raw number, for example 3 with "state 3". An
    // unknown path or a throw leaves displayText as the caller passed it.
    std::optional<int64_t> StateValue(const QString &path, QString &displayText) override
    {
        // Held for the whole call and released by unwinding if it throws. The tests touch the
        // public members without this lock, so they must do so only while no other thread is
        // asking.
        std::lock_guard<std::mutex> lock(FMutex);
        // Recorded before the throw and the lookup, so failed and unanswered questions show up as
        // well.
        Asked.append(path);
        if (Throwing.contains(path))
            throw std::runtime_error("provider failed");
        const auto it = Values.constFind(path);
        if (it == Values.constEnd())
            return std::nullopt;
        displayText = QStringLiteral("state %1").arg(*it);
        return *it;
    }
    QHash<QString, int64_t> Values;
    QStringList Throwing;
    QStringList Asked;
    std::mutex FMutex;
};

// Gives each test its own configuration folder and takes the global online-storage state down
// again afterwards, so that no roots or provider reach the next test.
class OnlineStorageStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Must come before XdgConfigHome() is read below, because the configuration folder is
        // derived from it.
        FXdg = std::make_unique<TScopedXdgHome>(FDir.path());
        FConfigFolder = XdgConfigHome() + QStringLiteral("/Trovelander");
        ASSERT_TRUE(QDir().mkpath(FConfigFolder));
        // Proves that the code under test reads the same file that WriteRoots writes; without this
        // the tests could pass or fail on some other file.
        ASSERT_EQ(SyncRootManagerFileName(), FConfigFolder + QStringLiteral("/SyncRootManager.ini"));
    }
    void TearDown() override
    {
        // Stopped while the temporary home is still in place, and the provider is cleared because
        // StateValuesAndTheirRange starts by expecting none.
        ShutdownOnlineStorageStatus();
        SetOnlineStatusProvider(nullptr);
        // Objects handed to deleteLater are destroyed here, since no event loop follows that would
        // do it before the home goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FXdg.reset();
    }
    // Writes the file the way every settings write goes (atomically).
    void WriteRoots(const QList<QPair<QString, QPair<QString, QString>>> &entries)
    {
        // Each entry is section, then key (the user's SID) and value (the root path). Old sections
        // are erased first, so a later call with fewer entries really removes a root; nothing
        // reaches the disk before UpdateFile.
        TMemIniFile ini(SyncRootManagerFileName());
        for (const QString &s : ini.ReadSections())
            ini.EraseSection(s);
        for (const auto &e : entries)
            ini.WriteString(e.first, e.second.first, e.second.second);
        ini.UpdateFile();
    }
    QTemporaryDir FDir;
    std::unique_ptr<TScopedXdgHome> FXdg;
    QString FConfigFolder;
    const QString FMe = GetUserSID();
    // One character longer than FMe and starting with it, so comparing keys by prefix instead of
    // as a whole would let the other user's root in.
    const QString FOther = GetUserSID() + QStringLiteral("1");
};

} // namespace

TEST_F(OnlineStorageStatusTest, RootsOfTheCurrentUserAndThePathRules)
{
    WriteRoots({
        {QStringLiteral("Provider!One"), {FMe, QStringLiteral("/home/u1/CloudDrive")}},
        {QStringLiteral("Provider!Other"), {FOther, QStringLiteral("/home/u2/Other")}},
        {QStringLiteral("Provider!Empty"), {FMe, QString()}},
        {QStringLiteral("Provider!Two"), {FMe, QStringLiteral("/srv/Box/")}},
    });
    // The file is complete before this call, so the roots are expected at once, without running
    // the event loop.
    InitOnlineStorageStatus();
    // File order, trailing "/" once, other users and empty values left out.
    EXPECT_EQ(OnlineFolderList(), QStringList({QStringLiteral("/home/u1/CloudDrive/"), QStringLiteral("/srv/Box/")}));

    // Folder means the path is a root itself, Child means it is a root or lies below one. Each row
    // with Folder set therefore has Child set too.
    struct TCase
    {
        const char *Path;
        bool Folder;
        bool Child;
    };
    const TCase cases[] = {
        {"/home/u1/CloudDrive", true, true},
        {"/home/u1/CloudDrive/", true, true},
        {"/home/u1/clouddrive", false, false}, // file names are case-sensitive
        {"/home/u1/CloudDrive/Docs", false, true},
        {"/home/u1/CloudDrive/Docs/a.txt", false, true},
        {"/home/u1/CloudDriveX", false, false}, // the root ends with its "/"
        {"/home/u1", false, false},
        {"/srv/Box", true, true},
        {"/home/u2/Other", false, false}, // another user's root
        {"/home/u2/Other/a", false, false},
        {"", false, false},
    };
    for (const TCase &tc : cases) {
        const QString path = QString::fromUtf8(tc.Path);
        EXPECT_EQ(IsOnlineFolder(path), tc.Folder) << tc.Path;
        EXPECT_EQ(IsOnlineFolderChild(path), tc.Child) << tc.Path;
    }

    // After shutdown the list is empty, and paths that matched a moment ago are refused.
    ShutdownOnlineStorageStatus();
    EXPECT_TRUE(OnlineFolderList().isEmpty());
    EXPECT_FALSE(IsOnlineFolder(QStringLiteral("/srv/Box")));
    EXPECT_FALSE(IsOnlineFolderChild(QStringLiteral("/srv/Box/a")));
}

TEST_F(OnlineStorageStatusTest, NoFileOrAnUnreadableFileGivesNoRoots)
{
    InitOnlineStorageStatus();
    EXPECT_TRUE(OnlineFolderList().isEmpty());
    // An empty root that had been given its trailing "/" would match here, and with it every
    // absolute path.
    EXPECT_FALSE(IsOnlineFolderChild(QStringLiteral("/")));

    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(SyncRootManagerFileName()));
    // Started a second time without a shutdown in between, which has to work and leave the list
    // empty.
    InitOnlineStorageStatus();
    EXPECT_TRUE(OnlineFolderList().isEmpty());
}

TEST_F(OnlineStorageStatusTest, AProviderAddedWhileRunningIsSeenWithoutRestart)
{
    // No file yet, as on a first start.
    InitOnlineStorageStatus();
    // The monitor has to run even though there is no file to watch yet; otherwise the first write
    // below would go unnoticed.
    ASSERT_NE(RegMon(), nullptr);
    ASSERT_TRUE(RegMon()->Running());
    EXPECT_TRUE(OnlineFolderList().isEmpty());

    WriteRoots({{QStringLiteral("One"), {FMe, QStringLiteral("/home/u1/CloudDrive")}}});
    // The new root is picked up while events are processed, not inside WriteRoots, so the test has
    // to wait for it.
    ASSERT_TRUE(ProcessEventsUntil([] { return OnlineFolderList().size() == 1; }));

    WriteRoots({{QStringLiteral("One"), {FMe, QStringLiteral("/home/u1/CloudDrive")}},
                {QStringLiteral("Two"), {FMe, QStringLiteral("/home/u1/Box")}}});
    ASSERT_TRUE(ProcessEventsUntil([] { return OnlineFolderList().size() == 2; }));
    EXPECT_TRUE(IsOnlineFolder(QStringLiteral("/home/u1/Box")));

    WriteRoots({{QStringLiteral("Two"), {FMe, QStringLiteral("/home/u1/Box")}}});
    // A size of 1 cannot be left over from the first step, because the size of 2 was already seen.
    ASSERT_TRUE(ProcessEventsUntil([] { return OnlineFolderList().size() == 1; }));
    EXPECT_FALSE(IsOnlineFolderChild(QStringLiteral("/home/u1/CloudDrive/Docs")));
}

TEST_F(OnlineStorageStatusTest, StateValuesAndTheirRange)
{
    // No provider: nothing, and nobody is asked.
    EXPECT_EQ(FetchOnlineStatus(QStringLiteral("/c/kept")).NumericValue, ossiNothing);

    auto provider = std::make_shared<TFakeProvider>();
    // 11 lies just above the states 0 to 10 and -1 just below. The huge value is 4294967299, whose
    // low 32 bits are 3, so cutting it to an int would wrongly report the state of "/c/kept".
    provider->Values = {{QStringLiteral("/c/kept"), 3},
                        {QStringLiteral("/c/eleven"), 11},
                        {QStringLiteral("/c/minus"), -1},
                        {QStringLiteral("/c/huge"), int64_t(1) << 32 | 3},
                        {QStringLiteral("/c/online"), 1}};
    provider->Throwing = {QStringLiteral("/c/broken")};
    SetOnlineStatusProvider(provider);

    // A number out of range becomes ossiNothing but keeps the provider's text; no answer, a thrown
    // exception and an empty path give no text either.
    struct TCase
    {
        const char *Path;
        TOnlineStorageStatusIcons Value;
        bool HasText;
    };
    const TCase cases[] = {
        {"/c/kept", ossiAvailOnDeviceAlways, true},
        {"/c/online", ossiAvailOnline, true},
        {"/elsewhere/file", ossiNothing, false}, // the provider has no answer
        {"/c/eleven", ossiNothing, true},
        {"/c/minus", ossiNothing, true},
        {"/c/huge", ossiNothing, true}, // no truncation to the low bits
        {"/c/broken", ossiNothing, false},
        {"", ossiNothing, false},
    };
    for (const TCase &tc : cases) {
        const TOnlineStorageStatus s = FetchOnlineStatus(QString::fromUtf8(tc.Path));
        EXPECT_EQ(s.FilePath, QString::fromUtf8(tc.Path));
        EXPECT_EQ(s.NumericValue, tc.Value) << tc.Path;
        EXPECT_EQ(!s.TextValue.isEmpty(), tc.HasText) << tc.Path;
    }
    EXPECT_EQ(FetchOnlineStatus(QStringLiteral("/c/kept")).TextValue, QStringLiteral("state 3"));
    EXPECT_FALSE(provider->Asked.contains(QString())) << "an empty path is never asked about";
}

TEST_F(OnlineStorageStatusTest, OnlineOnlyStates)
{
    auto provider = std::make_shared<TFakeProvider>();
    SetOnlineStatusProvider(provider);
    // Indexed by state value: 1, 5, 6, 7, 8 and 10 count as online only.
    const bool expected[11] = {false, true, false, false, false, true, true, true, true, false, true};
    for (int v = 0; v <= 10; ++v) {
        const QString path = QStringLiteral("/c/state%1").arg(v);
        provider->Values.insert(path, v);
        EXPECT_EQ(IsItemOnlineOnly(path), expected[v]) << "state " << v;
    }
    EXPECT_FALSE(IsItemOnlineOnly(QStringLiteral("/c/unknown")));
}

TEST_F(OnlineStorageStatusTest, TheRequestFetchesTheStateOfItsItem)
{
    const QString file = FDir.path() + QStringLiteral("/synced.txt");
    ASSERT_TRUE(WriteFile(file, "x"));
    auto provider = std::make_shared<TFakeProvider>();
    provider->Values.insert(file, ossiSyncing);
    SetOnlineStatusProvider(provider);

    // Compared as a difference, so requests alive elsewhere do not matter. The inner block ends
    // before the second reading, which destroys the requests made here.
    const int aliveBefore = ThreadRequestsAlive.load();
    {
        TOnlineStatusThreadRequest request;
        request.ID = kThreadRequestOnlineStatus;
        request.Priority = 25;
        request.PIDL = GetPIDLFromPath(file);
        ASSERT_NE(request.PIDL, nullptr);

        // What the worker does: a blank of the same class, assigned, handled
        // on another thread.
        std::unique_ptr<TCommonThreadRequest> copy(request.Create());
        // Fails if Create returns a plain base object, which could not carry the result.
        auto *typed = dynamic_cast<TOnlineStatusThreadRequest *>(copy.get());
        ASSERT_NE(typed, nullptr);
        typed->Assign(request);
        EXPECT_EQ(typed->ID, kThreadRequestOnlineStatus);
        EXPECT_EQ(typed->Priority, 25);
        bool handled = false;
        std::thread worker([&] { handled = typed->HandleRequest(); });
        // handled and the result are read only after the join, so they need no lock.
        worker.join();
        EXPECT_TRUE(handled);
        EXPECT_EQ(typed->OnlineStorageStatus, ossiSyncing);

        // The result survives a copy back.
        request.Assign(*typed);
        // Assign has to copy the result as well as the inputs.
        EXPECT_EQ(request.OnlineStorageStatus, ossiSyncing);

        // An item without a file-system path has no state and the provider
        // is not asked about it.
        InitGlobalVariables();
        TOnlineStatusThreadRequest virtualItem;
        // A clone, so that the request holds a list of its own and not the global one.
        virtualItem.PIDL = ILClone(TLMyComputerPIDL);
        // The worker's question about the file is still recorded, so it is dropped before
        // counting.
        provider->Asked.clear();
        EXPECT_TRUE(virtualItem.HandleRequest());
        EXPECT_EQ(virtualItem.OnlineStorageStatus, ossiNothing);
        EXPECT_TRUE(provider->Asked.isEmpty());
    }
    EXPECT_EQ(ThreadRequestsAlive.load(), aliveBefore);
}

TEST_F(OnlineStorageStatusTest, SwappingTheProviderWhileTheWorkerAsks)
{
    // A provider replaced during a call stays alive until the call returns
    // (TSan and ASan see this test).
    auto first = std::make_shared<TFakeProvider>();
    first->Values.insert(QStringLiteral("/c/f"), 2);
    SetOnlineStatusProvider(first);
    // From here on only the installed reference keeps this provider alive, so the first swap can
    // release it in the middle of a call.
    first.reset();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load())
            (void)FetchOnlineStatus(QStringLiteral("/c/f"));
    });
    for (int i = 0; i < 200; ++i) {
        auto p = std::make_shared<TFakeProvider>();
        // Filled before it is installed, so the worker never reads a table that is being written.
        p->Values.insert(QStringLiteral("/c/f"), i % 11);
        // Every third round, starting with round 0, installs no provider, so the worker also meets
        // the change to and from null.
        SetOnlineStatusProvider(i % 3 == 0 ? nullptr : p);
    }
    stop = true;
    worker.join();
    // The answers depend on timing, so none is checked; the test passes if nothing crashes or
    // races.
    SUCCEED();
}
