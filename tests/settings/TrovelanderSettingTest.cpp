/*
 * Tests how the settings module chooses its folders and reads, locks and saves the main ini file.
 * A fixture gives each test a temporary home and program folder and has the module compute its
 * global paths again from them. Where a second process matters, the test program starts itself
 * again with a scenario name in TROVE_TEST_CHILD, and the child reports through its exit code,
 * with the ini path handed over in the environment. Fake clocks replace the module's retry clock,
 * so time-outs can be counted in sleeps. The later tests compare bytes, inodes and leftover files
 * instead of parsed values.
 */
#include "settings/TrovelanderSetting.h"

#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
namespace ts = TrovelanderSetting;

namespace {

const QString kIniEnv = QStringLiteral("TROVE_INI_PATH");

// A fake millisecond clock for the retry loops: sleeping advances it, so a
// five-second time-out takes no time and the number of tries is exact.
struct TFakeClock
{
    // 32 bits wide on purpose: the tests around the wrap start just below 2^32 and let the
    // addition overflow to a small number, which is well defined for unsigned values.
    uint32_t Now = 0;
    int Sleeps = 0;
    // Runs after Now and Sleeps have been moved on, so a hook that tests for Sleeps == 7 acts
    // during the seventh sleep, before the next try.
    std::function<void()> OnSleep;

    // Both functions capture this, and the hooks belong to the settings module, not to this
    // object. The clock must therefore stay where it is and outlive every call that may retry.
    explicit TFakeClock(uint32_t start)
    {
        Now = start;
        ts::SetRetryClock([this] { return Now; },
                          [this](uint32_t ms) {
                              Now += ms; // wraps past 2^32 like the real counter
                              ++Sleeps;
                              if (OnSleep)
                                  OnSleep();
                          });
    }
    // Empty functions replace the two lambdas here; otherwise the module would keep calling into a
    // destroyed clock from the next test on.
    ~TFakeClock() { ts::SetRetryClock({}, {}); }
};

// Gives each test its own home and program folder below one temporary folder. Tmp is declared
// first, so it is destroyed last and the paths built from it stay valid until the end. The
// module's state is global, so it is reset both before and after each test.
class Settings : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;

    void SetUp() override
    {
        // The home has to be in place before Reinit, because InitGlobalVariables works out the
        // per-user folder from the environment at that moment.
        Home = std::make_unique<TScopedXdgHome>(Tmp.path());
        ASSERT_TRUE(QDir().mkpath(AppDir()));
        Reinit();
    }
    void TearDown() override
    {
        // Module state goes first, while the temporary home is still set up. IniPath is cleared
        // separately so that no later test saves to a path in a folder that has been deleted.
        ts::ResetForTests();
        ts::IniPath.clear();
        Home.reset();
    }
    QString AppDir() const { return Tmp.path() + QStringLiteral("/app"); }
    QString ConfigHome() const { return Tmp.path() + QStringLiteral("/home/.config"); }
    // InitGlobalVariables keeps its first answer, so a test that changes the environment or the
    // folders must reset before it initialises again. The argument stands in for the folder of the
    // running executable.
    void Reinit()
    {
        ts::ResetForTests(AppDir());
        ts::InitGlobalVariables();
    }
};

TEST_F(Settings, PerUserLocationsByDefault)
{
    EXPECT_EQ(ts::TLExePath, AppDir() + u'/');
    EXPECT_FALSE(ts::TLPortableInstall);
    EXPECT_EQ(ts::TLAppDataPath, ConfigHome() + QStringLiteral("/Trovelander/"));
    EXPECT_EQ(ts::TLIniFolderPath, ConfigHome() + QStringLiteral("/Trovelander/Ini/"));
    EXPECT_EQ(ts::TLIniFilePath, ConfigHome() + QStringLiteral("/Trovelander/Ini/Trovelander.ini"));
    EXPECT_TRUE(QFileInfo(ts::TLIniFolderPath).isDir());
    // A per-user start must not leave an Ini folder beside the program, since that is where a
    // portable installation keeps its settings.
    EXPECT_FALSE(QFileInfo::exists(AppDir() + QStringLiteral("/Ini")));
    EXPECT_TRUE(ts::TLInitialiazed);

    // Computed once: a second call keeps the first answer.
    TScopedEnv other("XDG_CONFIG_HOME", (Tmp.path() + QStringLiteral("/elsewhere")).toUtf8());
    ts::InitGlobalVariables();
    EXPECT_EQ(ts::TLAppDataPath, ConfigHome() + QStringLiteral("/Trovelander/"));
}

// The XDG base directory rules have relative paths ignored, so the value is treated as if it were
// not set and .config below the home folder is used.
TEST_F(Settings, ConfigHomeFallsBackToHome)
{
    TScopedEnv unsetLike("XDG_CONFIG_HOME", "relative/not/allowed");
    Reinit();
    EXPECT_EQ(ts::TLIniFolderPath, Tmp.path() + QStringLiteral("/home/.config/Trovelander/Ini/"));
}

TEST_F(Settings, PortableWhenPortableIniExists)
{
    ASSERT_TRUE(QDir().mkpath(AppDir() + QStringLiteral("/Ini")));
    // An empty file is enough: what counts is that Portable.ini exists, not what it holds.
    ASSERT_TRUE(WriteFile(AppDir() + QStringLiteral("/Ini/Portable.ini"), ""));
    // SetUp has already made the per-user folder. It is removed here so that the last check can
    // tell whether the portable start creates it again.
    ASSERT_TRUE(QDir(ConfigHome() + QStringLiteral("/Trovelander")).removeRecursively());
    Reinit();
    EXPECT_TRUE(ts::TLPortableInstall);
    EXPECT_EQ(ts::TLAppDataPath, ts::TLExePath);
    EXPECT_EQ(ts::TLIniFilePath, AppDir() + QStringLiteral("/Ini/Trovelander.ini"));
    EXPECT_FALSE(QFileInfo::exists(ConfigHome() + QStringLiteral("/Trovelander")));
}

// With no Portable.ini at all, a start still has to end up with a usable settings folder. A plain
// file placed where a directory is needed makes mkpath fail even for root, which removing write
// permission would not.
TEST_F(Settings, PortableWhenTheUserFolderCannotBeMade)
{
    struct
    {
        const char *What;
        QString Blocker;
    } cases[] = {
        {"file where the folder goes", ConfigHome() + QStringLiteral("/Trovelander")},
        {"file where a parent goes", ConfigHome()},
    };
    for (const auto &c : cases) {
        // Clears what SetUp or the case before left, whether it is a folder or a file, then makes
        // the home folder again so that the blocker can be written into it.
        QDir(ConfigHome()).removeRecursively();
        QFile::remove(ConfigHome());
        QDir().mkpath(Tmp.path() + QStringLiteral("/home"));
        // The first case needs .config as a real folder to hold its blocker; in the second the
        // blocker is .config itself, so making the folder would get in its way.
        if (c.Blocker != ConfigHome())
            QDir().mkpath(ConfigHome());
        ASSERT_TRUE(WriteFile(c.Blocker, "not a folder")) << c.What;
        Reinit();
        EXPECT_TRUE(ts::TLPortableInstall) << c.What;
        EXPECT_EQ(ts::TLAppDataPath, AppDir() + u'/') << c.What;
        EXPECT_EQ(ts::TLIniFilePath, AppDir() + QStringLiteral("/Ini/Trovelander.ini")) << c.What;
        EXPECT_TRUE(QFileInfo(AppDir() + QStringLiteral("/Ini")).isDir()) << c.What;
        // Removed so that the folder check of the next case proves a new creation, not a leftover.
        QDir(AppDir() + QStringLiteral("/Ini")).removeRecursively();
    }
}

TEST_F(Settings, ProgramFolderOfTheRunningExecutable)
{
    // Without an argument the reset leaves no program folder in place of the real one, so the path
    // comes from the executable that is running.
    ts::ResetForTests();
    ts::InitGlobalVariables();
    EXPECT_EQ(ts::TLExePath, QCoreApplication::applicationDirPath() + u'/');
}

// Each member sets the bit with its own number: isAllSections is bit 0 and gives 1, isGeneral is
// bit 1 and gives 2, isFavorites is bit 25. Favorites and General together give 33554432 + 2 =
// 33554434, whatever their order in the list.
TEST_F(Settings, SectionMaskBits)
{
    EXPECT_EQ(ts::IniSections({ts::isAllSections}), 1u);
    EXPECT_EQ(ts::IniSections({ts::isRootPaths}), 1u << 19);
    EXPECT_EQ(ts::IniSections({ts::isFavorites, ts::isGeneral}), (1u << 25) | 2u);
}

// Plants obsolete keys in several sections beside keys the program does not know. Only the
// obsolete ones may go: of FormTop, FormLeft and Other in FileOp, just Other is left, and the
// unknown section survives whole.
TEST_F(Settings, LoadDropsObsoleteKeysKeepsTheRestAndWritesBack)
{
    const QString path = ts::TLIniFilePath;
    ASSERT_TRUE(WriteFile(path, "[General]\nUseFont=Arial\nALLWAYSMAX=1\nMine=keep\n"
                                "[FileOp]\nFormTop=1\nFormLeft=2\nOther=3\n"
                                "[LeftPane]\nColNameW1=200\n"
                                "[RightPane]\nColAttrW2=5\n"
                                "[QuickView]\nVisID=1\nVisOscillo=0\n"
                                "[Files]\nFilterString=*.txt\n"
                                "[Thumbnails]\nFrameName=x\nHeight=1\nWidth=2\n"
                                "[Unknown]\nx=1\n"));
    ts::LoadSettings(path);
    EXPECT_EQ(ts::IniPath, path);
    // The working copy exists only during the load. Afterwards the global pointer must be null
    // again, so that no later code writes from an old copy.
    EXPECT_EQ(ts::IniFile, nullptr);
    const TMemIniFile after(path);
    EXPECT_EQ(after.ReadSectionValues(QStringLiteral("General")).filter(QStringLiteral("UseFont")), QStringList());
    // Asked for in lower case although the file had ALLWAYSMAX: key lookup ignores case, so this
    // would find the key if it were still there in either spelling.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("General"), QStringLiteral("allwaysmax")));
    EXPECT_EQ(after.ReadString(QStringLiteral("General"), QStringLiteral("Mine"), QString()), QStringLiteral("keep"));
    EXPECT_EQ(after.ReadSection(QStringLiteral("FileOp")), QStringList{QStringLiteral("Other")});
    for (const char *gone : {"LeftPane/ColNameW1", "RightPane/ColAttrW2", "QuickView/VisID", "QuickView/VisOscillo",
                             "Files/FilterString", "Thumbnails/FrameName", "Thumbnails/Height", "Thumbnails/Width"}) {
        const QStringList sk = QString::fromLatin1(gone).split(u'/');
        EXPECT_FALSE(after.ValueExists(sk[0], sk[1])) << gone;
    }
    EXPECT_EQ(after.ReadString(QStringLiteral("Unknown"), QStringLiteral("x"), QString()), QStringLiteral("1"));
}

TEST_F(Settings, LoadCreatesAMissingFileAndRaisesOnAnUnreadableOne)
{
    ts::LoadSettings(ts::TLIniFilePath);
    EXPECT_TRUE(QFileInfo(ts::TLIniFilePath).isFile());

    // A folder with the name of an ini file exists but cannot be read as one, which separates this
    // error from the missing file above, where a new file is simply made.
    const QString folder = ts::TLIniFolderPath + QStringLiteral("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(ts::LoadSettings(folder), Exception);
    // The pointer has to be cleared on the way out through the exception too, not just after a
    // load that worked.
    EXPECT_EQ(ts::IniFile, nullptr);
}

// A second process of the installation changes one key at once.
int ChangeKeyScenario()
{
    const QString path = qEnvironmentVariable("TROVE_INI_PATH");
    return ts::SaveKeyValInstantlyInt(path, QStringLiteral("LeftPane"), QStringLiteral("StyleLV1"), 3) ? 0 : 1;
}
// The name is the value a parent puts in TROVE_TEST_CHILD. The test program started with it runs
// the function instead of the tests, and the function's result becomes the exit code.
TROVE_CHILD_SCENARIO("settings-change-key", ChangeKeyScenario);

// Starts this same executable again and waits for it. The child learns its scenario and its ini
// file from the environment, so no command line has to be parsed.
TRunResult RunChild(const char *scenario, const QString &iniPath)
{
    TScopedEnv child("TROVE_TEST_CHILD", scenario);
    TScopedEnv ini("TROVE_INI_PATH", iniPath.toUtf8());
    return testsupport::Run(QCoreApplication::applicationFilePath(), {});
}

TEST_F(Settings, SavingOneSectionLeavesTheOthersAsOnDisk)
{
    const QString path = ts::TLIniFilePath;
    ASSERT_TRUE(WriteFile(path, "[RootPaths]\nStale-1=gone after save\n"
                                "[LeftPane]\nStyleLV1=1\n"
                                "[Editors]\nStale=kept, not selected\n"
                                "[Custom]\nMine=1\n"));
    ts::LoadSettings(path);
    // The order matters: this process loaded StyleLV1=1, and only then does the child write 3 to
    // the disk. A save that wrote back everything it had loaded would turn the 3 into 1 again.
    const TRunResult r = RunChild("settings-change-key", path);
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();

    // Only RootPaths is selected. Its stale key goes because the section is written anew, while
    // Editors keeps a key that a full save would have erased.
    ASSERT_TRUE(ts::SaveSettings(path, ts::IniSections({ts::isRootPaths})));
    const TMemIniFile after(path);
    EXPECT_FALSE(after.ValueExists(QStringLiteral("RootPaths"), QStringLiteral("Stale-1")));
    EXPECT_EQ(after.ReadInteger(QStringLiteral("LeftPane"), QStringLiteral("StyleLV1"), -1), 3);
    EXPECT_EQ(after.ReadString(QStringLiteral("Editors"), QStringLiteral("Stale"), QString()),
              QStringLiteral("kept, not selected"));
    EXPECT_EQ(after.ReadString(QStringLiteral("Custom"), QStringLiteral("Mine"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ts::IniFile, nullptr);
}

// List sections hold a varying number of entries, so writing over them would leave the surplus of
// a longer old list behind. Each case starts from the same stale file and checks which old keys
// are still there after a save with its mask.
TEST_F(Settings, ListSectionsAreErasedBeforeTheyAreWritten)
{
    const QString path = ts::TLIniFilePath;
    const QByteArray stale = "[RootPaths]\nOld-9=x\n[Editors]\nOld=x\n[PluginsTLX]\nOld=x\n[Custom]\nMine=1\n";
    struct
    {
        ts::TIniSections Mask;
        // True means that the stale key is expected to survive. For the mask {isEditors},
        // RootPaths and Plugins are true and Editors is false: one section erased, two untouched.
        bool RootPaths, Editors, Plugins;
    } cases[] = {
        {ts::IniSections({ts::isAllSections}), false, false, false},
        {ts::IniSections({ts::isEditors}), true, false, true},
        {ts::IniSections({ts::isPluginTLX, ts::isFileOp}), true, true, false},
        // Members without a section of their own select nothing.
        {ts::IniSections({ts::isFileOp, ts::isMaps, ts::isFavorites, ts::isTabFolder1}), true, true, true},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFile(path, stale));
        ASSERT_TRUE(ts::SaveSettings(path, c.Mask)) << c.Mask;
        const TMemIniFile after(path);
        EXPECT_EQ(after.ValueExists(QStringLiteral("RootPaths"), QStringLiteral("Old-9")), c.RootPaths) << c.Mask;
        EXPECT_EQ(after.ValueExists(QStringLiteral("Editors"), QStringLiteral("Old")), c.Editors) << c.Mask;
        EXPECT_EQ(after.ValueExists(QStringLiteral("PluginsTLX"), QStringLiteral("Old")), c.Plugins) << c.Mask;
        // Custom belongs to no member of the mask, so it has to survive in each case, even with
        // isAllSections.
        EXPECT_TRUE(after.ValueExists(QStringLiteral("Custom"), QStringLiteral("Mine"))) << c.Mask;
    }
}

// Holds the lock of an ini file until its standard input closes.
int HoldLockScenario()
{
    TIniFileLock lock(qEnvironmentVariable("TROVE_INI_PATH"));
    if (!lock.TryLock())
        return 1;
    std::fputs("locked\n", stdout);
    // Standard output is a pipe here and so is fully buffered. Without the flush the line would
    // stay in the buffer and the parent would go on waiting for it.
    std::fflush(stdout);
    char buf[16];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    return 0;
}
TROVE_CHILD_SCENARIO("settings-hold-lock", HoldLockScenario);

// Keeps the lock of an ini file held by another process for the lifetime of the object. The
// constructor only starts the child, so WaitLocked must succeed before a test may rely on the
// lock.
struct TLockHolder
{
    QProcess P;
    explicit TLockHolder(const QString &iniPath)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("settings-hold-lock"));
        env.insert(kIniEnv, iniPath);
        P.setProcessEnvironment(env);
        P.start(QCoreApplication::applicationFilePath(), {});
    }
    // Waits until a whole line has come or the child has ended. A child that could not take the
    // lock exits without printing, so readLine gives an empty line and the result is false.
    bool WaitLocked()
    {
        while (P.state() != QProcess::NotRunning && !P.canReadLine())
            P.waitForReadyRead(30000);
        return P.readLine() == "locked\n";
    }
    ~TLockHolder()
    {
        // Closing the channel is the child's signal to let go and exit. Killing it is the fallback
        // after 30 seconds.
        P.closeWriteChannel();
        if (!P.waitForFinished(30000))
            P.kill();
    }
};

TEST_F(Settings, SaveGivesUpAtItsTimeOutWhileAnotherProcessHoldsTheLock)
{
    const QString path = ts::TLIniFilePath;
    const QByteArray old = "[Editors]\nOld=x\n";
    ASSERT_TRUE(WriteFile(path, old));
    TLockHolder holder(path);
    ASSERT_TRUE(holder.WaitLocked());

    // The wait is in the kernel: no retry sleeps, the whole time-out waited.
    TFakeClock clock(1000);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(ts::SaveSettings(path, ts::IniSections({ts::isAllSections})));
    // Measured with a real timer. The time-out is five seconds, and 100 ms are left as a margin
    // for rounding in the timers.
    EXPECT_GE(waited.elapsed(), 4900);
    EXPECT_EQ(clock.Sleeps, 0);
    EXPECT_EQ(ReadFile(path), old);

    EXPECT_FALSE(
        ts::SaveKeyValInstantlyStr(path, QStringLiteral("General"), QStringLiteral("Skin"), QStringLiteral("x")));
    // The two writers report a lock they cannot get in different ways: saving a key returns false,
    // remembering an answer throws. Callers have to handle each accordingly.
    EXPECT_THROW(ts::SetMessageBoxRememberedChoice(QStringLiteral("Id"), 1), EFOpenError);
    EXPECT_EQ(ReadFile(path), old);
}

TEST_F(Settings, ASaveGetsTheLockTheMomentItsHolderLetsGo)
{
    // The holder lets go only for a moment now and then, as busy writers do.
    // Trying every 100 ms misses those moments; a wait in the kernel does not.
    const QString path = ts::TLIniFilePath;
    ASSERT_TRUE(WriteFile(path, "[A]\nx=1\n"));
    std::atomic<bool> done{false};
    std::promise<void> held;
    // Holds the lock for about 300 ms (30 naps of 10 ms), frees it for 10 ms, then tries to take
    // it back. Failing to get it back means that the save got in during the gap, so the thread
    // ends. The 20 second limit ends it even if the save never succeeds.
    std::thread holder([&] {
        auto lock = std::make_unique<TIniFileLock>(path);
        if (!lock->TryLock())
            return;
        held.set_value();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until) {
            // Short naps instead of one long one, so that done is noticed within about 10 ms.
            for (int i = 0; i < 30 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock = std::make_unique<TIniFileLock>(path);
            if (!lock->TryLock())
                break; // the save has it
        }
    });
    // The save must not start before the lock is really held, or it would succeed without having
    // waited for anything.
    held.get_future().wait();
    {
        TFakeClock clock(0); // retries cost no time: only a real wait can get in
        // Declared after the clock and so destroyed before it: the lock is given up first, and the
        // hooks are removed when nothing can use them any more.
        ts::TLockedIniFile ini = ts::SafeCreateIni(path, 5000);
        done = true;
        EXPECT_TRUE(ini);
        EXPECT_EQ(clock.Sleeps, 0);
    }
    holder.join();
}

TEST_F(Settings, SafeCreateIniRetriesAcrossATickCounterWrap)
{
    // An unreadable file (a folder where the file goes) is tried again every
    // 100 ms. Starting 250 ms before the counter wraps, a plain difference
    // would go negative (or huge) after the wrap and end the wait at once.
    const QString path = ts::TLIniFolderPath + QStringLiteral("folder.ini");
    ASSERT_TRUE(QDir().mkpath(path));
    {
        // 0xFFFFFFFF - 249 is 2^32 - 250. Three sleeps of 100 ms bring the counter to 50, and
        // unsigned subtraction still gives 50 - (2^32 - 250) = 300 elapsed.
        TFakeClock clock(0xFFFFFFFFu - 249u);
        EXPECT_FALSE(ts::SafeCreateIni(path, 1000));
        // After ten sleeps exactly 1000 ms have passed, which is not yet more than the time-out,
        // so there is one more try and an eleventh sleep. At 1100 ms the wait is over.
        EXPECT_EQ(clock.Sleeps, 11);
    }
    {
        TFakeClock clock(0xFFFFFFFFu - 249u);
        clock.OnSleep = [&] {
            // At the seventh sleep 700 ms have passed and the counter stands at 450, well past the
            // wrap. The next try finds a file and succeeds, so the count stays at 7.
            if (clock.Sleeps == 7) { // the file becomes readable after the wrap
                QDir().rmdir(path);
                WriteFile(path, "[A]\nx=1\n");
            }
        };
        ts::TLockedIniFile ini = ts::SafeCreateIni(path, 1000);
        ASSERT_TRUE(ini);
        EXPECT_EQ(clock.Sleeps, 7);
        EXPECT_EQ(ini->ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 1);
        // The lock stays with the copy until it is destroyed.
        TIniFileLock other(path);
        // Fails although both objects are in the same process: the lock belongs to the object that
        // took it, not to the process as a whole.
        EXPECT_FALSE(other.TryLock());
        // Assigning an empty value destroys the held copy and its lock, which is why the next
        // TryLock succeeds.
        ini = ts::TLockedIniFile();
        EXPECT_TRUE(other.TryLock());
    }
    {
        // A new name is needed, because the path used above is a readable file by now.
        const QString other = ts::TLIniFolderPath + QStringLiteral("other.ini");
        ASSERT_TRUE(QDir().mkpath(other));
        TFakeClock clock(0xFFFFFF00u);
        EXPECT_FALSE(ts::SafeCreateIni(other, 300));
        // The same rule with other numbers: 300 ms is still within the time-out after three
        // sleeps, and the fourth ends the wait at 400 ms. The counter wraps during the third
        // sleep, from 2^32 - 56 to 44.
        EXPECT_EQ(clock.Sleeps, 4);
    }
}

// One of two processes saving the same file at once: each try takes the
// lock, bumps a shared counter, writes a large section of its own and saves
// every section now and then.
int HammerScenario()
{
    const QString path = qEnvironmentVariable("TROVE_INI_PATH");
    const QString me = qEnvironmentVariable("TROVE_WRITER");
    // No LoadSettings runs in this child, so the module's own idea of the main ini has to be set
    // by hand before the saves.
    ts::IniPath = path;
    for (int i = 0; i < 40; ++i) {
        {
            // The block around this copy matters: its lock must be free again before SaveSettings
            // below takes the lock for itself. Held any longer, the process would wait for its own
            // lock until the time-out.
            ts::TLockedIniFile ini = ts::SafeCreateIni(path, 60000);
            if (!ini)
                return 1;
            const int n = ini->ReadInteger(QStringLiteral("Counter"), QStringLiteral("n"), -1);
            // The parent wrote n=0 before starting the writers, so the default of -1 can only mean
            // that the section was lost or the file was read half written.
            if (n < 0)
                return 2;
            ini->WriteInteger(QStringLiteral("Counter"), QStringLiteral("n"), n + 1);
            // 20000 equal letters and the round number make a value large enough to span many
            // writes. A mixed file would show as a wrong letter, a wrong length or an old number.
            ini->WriteLongString(QStringLiteral("Writer") + me, QStringLiteral("Data"),
                                 QString(20000, me.at(0)) + QString::number(i));
            ini->UpdateFile();
        }
        // True for i = 0, 5, ... 35, so each writer makes 8 full saves between its 40 counter
        // steps.
        if (i % 5 == 0) {
            // A save gives up after its time-out when the other writer holds
            // the lock that long (slow sanitizer builds); that is no mixing,
            // so try again.
            int tries = 0;
            while (!ts::SaveSettings(path, ts::IniSections({ts::isAllSections})))
                if (++tries == 20)
                    return 3;
        }
    }
    return 0;
}
TROVE_CHILD_SCENARIO("settings-hammer", HammerScenario);

// Two writers raise one counter 40 times each while this process keeps reading without a lock. A
// lost update would leave the total below 80, and a torn file would show in the marker or in the
// long values.
TEST_F(Settings, TwoProcessesSavingAtOnceNeverMixTheirWrites)
{
    const QString path = ts::TLIniFilePath;
    ASSERT_TRUE(WriteFile(path, "[Counter]\nn=0\n[Zend]\nMarker=end\n"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char *id : {"A", "B"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("settings-hammer"));
        env.insert(kIniEnv, path);
        env.insert(QStringLiteral("TROVE_WRITER"), QLatin1String(id));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(p->waitForStarted());
        writers.push_back(std::move(p));
    }
    // Every state a reader sees while they run is a whole file.
    int lastCount = 0;
    for (int reads = 0; reads < 100000; ++reads) {
        const TMemIniFile snapshot(path);
        // Zend is the last section of the starting file, so a file that was cut short would lose
        // its marker first.
        ASSERT_EQ(snapshot.ReadString(QStringLiteral("Zend"), QStringLiteral("Marker"), QString()),
                  QStringLiteral("end"));
        const int n = snapshot.ReadInteger(QStringLiteral("Counter"), QStringLiteral("n"), -1);
        // Each writer reads the counter and writes it back under the lock, so a reader may see the
        // same number twice but not a smaller one. A save from an old copy would make it fall.
        ASSERT_GE(n, lastCount);
        lastCount = n;
        bool done = true;
        for (auto &p : writers)
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(1))
                done = false;
        if (done)
            break;
    }
    for (auto &p : writers) {
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(120000);
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const TMemIniFile final(path);
    // 2 writers x 40 rounds = 80. Both long values end in 39, the last round number, so neither
    // writer's last update was overwritten by the other's saves.
    EXPECT_EQ(final.ReadInteger(QStringLiteral("Counter"), QStringLiteral("n"), -1), 80);
    EXPECT_EQ(final.ReadLongString(QStringLiteral("WriterA"), QStringLiteral("Data")),
              QString(20000, u'A') + QStringLiteral("39"));
    EXPECT_EQ(final.ReadLongString(QStringLiteral("WriterB"), QStringLiteral("Data")),
              QString(20000, u'B') + QStringLiteral("39"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(ts::TLIniFolderPath).entryList({QStringLiteral("Trovelander.ini.*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Trovelander.ini.lock")});
}

// Runs child scenario as the unprivileged user "nobody" on a main ini holding
// old, in a folder of root's below tmp that the user may read but not write;
// with lockFile the ini's lock file was made before (and may be written by
// all).
TRunResult RunAsNobodyInAFolderOfRoots(const QString &tmp, const QString &name, const char *scenario,
                                       const QByteArray &old, bool lockFile, QString &path)
{
    const QString folder = tmp + u'/' + name;
    path = folder + QStringLiteral("/Trovelander.ini");
    QStringList files{path};
    if (lockFile)
        files << path + QStringLiteral(".lock");
    if (!QDir().mkpath(folder) || !WriteFile(path, old) || (lockFile && !WriteFile(files.constLast(), "")))
        return {};
    // The temporary folder is open to its owner only, so the other user could not even reach the
    // ini below it. 0755 on both folders lets that user enter and list them but not create files
    // there.
    for (const QString &p : {tmp, folder})
        ::chmod(ToNativePath(p).constData(), 0755);
    // Set explicitly, because the mode of a new file depends on the umask. With 0666 the folder's
    // permissions are the only obstacle left.
    for (const QString &p : files)
        ::chmod(ToNativePath(p).constData(), 0666);
    TScopedEnv child("TROVE_TEST_CHILD", scenario);
    TScopedEnv ini("TROVE_INI_PATH", path.toUtf8());
    return testsupport::Run(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                        QCoreApplication::applicationFilePath()});
}

// Runs as an unprivileged user who may take the lock and read the file but
// not create anything in its folder: the save must fail and say so.
int FailedSaveScenario()
{
    TFakeClock clock(0);
    return ts::SaveSettings(qEnvironmentVariable("TROVE_INI_PATH"), ts::IniSections({ts::isAllSections})) ? 1 : 0;
}
TROVE_CHILD_SCENARIO("settings-failed-save", FailedSaveScenario);

// Runs as an unprivileged user in a settings folder it may read but not
// write, where no lock file was ever made: every writer fails at once (no
// retry: waiting would not help), and the reason names the file.
int ReadOnlyFolderScenario()
{
    const QString path = qEnvironmentVariable("TROVE_INI_PATH");
    TFakeClock clock(0);
    QString why;
    const bool saved = ts::SaveSettings(path, ts::IniSections({ts::isAllSections}), &why);
    const bool keySaved = ts::SaveKeyValInstantlyInt(path, QStringLiteral("General"), QStringLiteral("X"), 1);
    const ts::TLockedIniFile copy = ts::SafeCreateIni(path, 5000);
    std::fprintf(stderr, "saved=%d keySaved=%d copy=%d sleeps=%d\nwhy=%s\ncopy.Error=%s\n", saved, keySaved,
                 bool(copy), clock.Sleeps, qPrintable(why), qPrintable(copy.Error));
    // The reason must name the file and carry the system's text for EACCES, and the copy that
    // could not be opened has to give the very same text as the save.
    const bool named = why.contains(path) && why.contains(SysErrorText(EACCES)) && copy.Error == why;
    // Exit code 0 needs all of it at once: three failed writers, no sleep and a reason that names
    // the file. The line printed above shows which part was wrong.
    return !saved && !keySaved && !copy && clock.Sleeps == 0 && named ? 0 : 1;
}
TROVE_CHILD_SCENARIO("settings-read-only-folder", ReadOnlyFolderScenario);

// A user who may not write the settings folder: the file stays as it was,
// and the log says why in one English line naming the file, however many
// writers fail on it.
TEST_F(Settings, AFailedSaveIsReportedAndLeavesTheFile)
{
    // Only root can switch to another user, and root itself is not stopped by folder permissions,
    // so the failure could not be produced otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the writer as another user";
    const struct
    {
        const char *What;
        const char *Scenario;
        bool LockFile;
        const char *Line; // %1 the file, %2 the system's reason
    } cases[] = {
        {"a lock file made before: no temporary can be made", "settings-failed-save", true,
         "Settings not saved to \"%1\": Cannot write \"%1\": %2"},
        {"no lock file: none can be made", "settings-read-only-folder", false,
         "Settings not saved: Cannot lock \"%1\" for writing: %2"},
    };
    const QByteArray old = "[Editors]\nOld=x\n[Custom]\nMine=1\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        QString path;
        const TRunResult r = RunAsNobodyInAFolderOfRoots(Tmp.path(), QLatin1String(c.Scenario), c.Scenario, old,
                                                         c.LockFile, path);
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
        // %1 occurs twice in the first line, and arg fills both places with the path.
        const QByteArray line = QString::fromLatin1(c.Line).arg(path, SysErrorText(EACCES)).toUtf8();
        EXPECT_EQ(r.StdErr.count(line), 1) << r.StdErr.toStdString();
        // Counts a shorter text than the line before, so a second report with another wording
        // would be caught as well. In the folder without a lock file three writers fail, and still
        // one line is expected.
        EXPECT_EQ(r.StdErr.count("Settings not saved"), 1) << r.StdErr.toStdString();
        EXPECT_EQ(ReadFile(path), old);
    }
}

TEST_F(Settings, SingleKeysAreWrittenAtOnce)
{
    const QString path = ts::TLIniFilePath;
    ASSERT_TRUE(WriteFile(path, "[General]\nOther=1\n"));
    // Written as "general" and found as [General]: the key goes into the existing section, not
    // into a second one with another spelling.
    EXPECT_TRUE(
        ts::SaveKeyValInstantlyStr(path, QStringLiteral("general"), QStringLiteral("Skin"), QStringLiteral("Dark")));
    EXPECT_TRUE(ts::SaveKeyValInstantlyInt(path, QStringLiteral("General"), QStringLiteral("LanguageID"), -12));
    // Compared byte for byte: new keys go to the end of their section in the order they were
    // saved, and the existing line keeps its place.
    EXPECT_EQ(ReadFile(path), QByteArray("[General]\nOther=1\nSkin=Dark\nLanguageID=-12\n"));

    TFakeClock clock(0);
    EXPECT_FALSE(
        ts::SaveKeyValInstantlyInt(QStringLiteral("relative.ini"), QStringLiteral("A"), QStringLiteral("b"), 1));
    // A relative path is refused before any locking, so not even a lock file may turn up in the
    // current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative.ini.lock")));
}

// Placements are stored as they would be at 96 DPI, so that a window keeps its apparent size when
// the screen's DPI changes. At 120 DPI a width of 800 is stored as 800 x 96 / 120 = 640 and read
// back as 640 x 1.25 = 800.
TEST_F(Settings, WindowPlacementRoundTripAndDpiScaling)
{
    QWidget w;
    ts::SaveWindowPlacementToIni(QStringLiteral("Options"), &w, nullptr); // no window yet: nothing happens
    EXPECT_FALSE(QFileInfo::exists(ts::TLIniFilePath));
    ts::SaveWindowPlacementToIni(QStringLiteral("Options"), nullptr, nullptr);

    // All four numbers are multiples of 5, so the factors 0.8 and 1.25 both give whole numbers and
    // the round trip loses nothing to rounding.
    w.setGeometry(100, 60, 800, 600);
    w.show();
    ASSERT_TRUE(w.testAttribute(Qt::WA_WState_Created));
    // Read back instead of taken from setGeometry, because the window system may place or size the
    // window differently when it is shown.
    const QRect normal = w.geometry();
    struct
    {
        int Dpi;
        int Left, Top, Width, Height;
    } cases[] = {
        {96, normal.left(), normal.top(), normal.width(), normal.height()},
        {120, qRound(normal.left() * 0.8), qRound(normal.top() * 0.8), qRound(normal.width() * 0.8),
         qRound(normal.height() * 0.8)},
    };
    for (const auto &c : cases) {
        ts::SetScreenDpiForTests(c.Dpi);
        ts::SaveWindowPlacementToIni(QStringLiteral("Options"), &w, nullptr);
        const TMemIniFile ini(ts::TLIniFilePath);
        const QString s = QStringLiteral("Options");
        EXPECT_EQ(ini.ReadSection(s),
                  QStringList({QStringLiteral("WinMaximized"), QStringLiteral("WinTop"), QStringLiteral("WinLeft"),
                               QStringLiteral("WinWidth"), QStringLiteral("WinHeight")}));
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("WinLeft"), -1), c.Left) << c.Dpi;
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("WinTop"), -1), c.Top) << c.Dpi;
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("WinWidth"), -1), c.Width) << c.Dpi;
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("WinHeight"), -1), c.Height) << c.Dpi;
        // The default is the opposite of what is expected, so a missing key fails the check
        // instead of passing by chance. The flag further down starts as true for the same reason.
        EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("WinMaximized"), true));

        int32_t left, top, width, height;
        bool maximized = true;
        ts::GetWindowPlacementFromIni(s, left, top, width, height, maximized, nullptr);
        EXPECT_EQ(QRect(left, top, width, height), normal) << c.Dpi;
        EXPECT_FALSE(maximized);
    }

    TMemIniFile ini(ts::TLIniFilePath + QStringLiteral(".other"));
    ini.WriteInteger(QStringLiteral("Compare"), QStringLiteral("WinWidth"), 800);
    ini.WriteBool(QStringLiteral("Compare"), QStringLiteral("WinMaximized"), true);
    ts::SetScreenDpiForTests(120);
    int32_t left = -1, top = -1, width = -1, height = -1;
    bool maximized = false;
    ts::GetWindowPlacementFromIni(QStringLiteral("Compare"), left, top, width, height, maximized, &ini);
    // A stored 800 at 120 DPI gives 800 x 120 / 96 = 1000. WinHeight was not written, and a
    // missing number comes back as 0.
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(maximized);
    // The variables still hold values from the call before. A missing section must overwrite them
    // all with 0 and false, so a caller cannot use the result without checking for a zero size.
    ts::GetWindowPlacementFromIni(QStringLiteral("Missing"), left, top, width, height, maximized, &ini);
    EXPECT_EQ(QRect(left, top, width, height), QRect(0, 0, 0, 0));
    EXPECT_FALSE(maximized);

    // Maximized: the flag, and still the restored rectangle.
    ts::SetScreenDpiForTests(96);
    w.setWindowState(Qt::WindowMaximized);
    ts::SaveWindowPlacementToIni(QStringLiteral("Max"), &w, &ini);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Max"), QStringLiteral("WinMaximized"), false));
    // The stored width is the one the window returns to, not the maximized width. Otherwise
    // restoring it in the next session would leave it as large as the screen.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Max"), QStringLiteral("WinWidth"), -1), normal.width());
    ts::SetScreenDpiForTests(0);
}

// -1 means that no answer is remembered, so 0 remains a real answer that can be stored. Names are
// found in either case, and asking for an unknown one must not add a key, hence two entries at the
// end.
TEST_F(Settings, RememberedAnswers)
{
    ts::LoadSettings(ts::TLIniFilePath);
    EXPECT_EQ(ts::GetMessageBoxRememberedChoice(QStringLiteral("List_ConfirmCloseFTP")), -1);
    ts::SetMessageBoxRememberedChoice(QStringLiteral("List_ConfirmCloseFTP"), 6);
    ts::SetMessageBoxRememberedChoice(QStringLiteral("Fav_ConfirmRemoveItem"), 0);
    EXPECT_EQ(ts::GetMessageBoxRememberedChoice(QStringLiteral("list_confirmcloseftp")), 6);
    EXPECT_EQ(ts::GetMessageBoxRememberedChoice(QStringLiteral("Fav_ConfirmRemoveItem")), 0);
    EXPECT_EQ(TMemIniFile(ts::TLIniFilePath).ReadSection(QStringLiteral("MsgBoxRemChoices")).size(), 2);
}

TEST_F(Settings, CustomSkinsOfBothFolders)
{
    QStringList registered;
    ts::SetCustomSkinRegistrar([&](const QString &p) { registered << p; });
    const QString exeSkins = AppDir() + QStringLiteral("/Skins/");
    const QString userSkins = ts::TLAppDataPath + QStringLiteral("Skins/");
    // A folder with a skin's name, which has to be skipped. README, on the other hand, is
    // registered: files are not filtered by their extension.
    ASSERT_TRUE(QDir().mkpath(exeSkins + QStringLiteral("sub.skn")));
    ASSERT_TRUE(QDir().mkpath(userSkins));
    for (const QString &f : {exeSkins + QStringLiteral("Amber.skn"), exeSkins + QStringLiteral("README"),
                             userSkins + QStringLiteral("Mine.skn")})
        ASSERT_TRUE(WriteFile(f, "x"));
    ts::LoadCustomSkins();
    // Amber.skn and README from the program folder, then Mine.skn from the user's folder. The
    // order between the folders is fixed, the order within one is not, so the first two are sorted
    // before they are compared.
    ASSERT_EQ(registered.size(), 3);
    QStringList fromExe = registered.mid(0, 2);
    fromExe.sort();
    EXPECT_EQ(fromExe, QStringList({exeSkins + QStringLiteral("Amber.skn"), exeSkins + QStringLiteral("README")}));
    EXPECT_EQ(registered[2], userSkins + QStringLiteral("Mine.skn"));

    // Portable: both folders are the same one, scanned twice.
    ASSERT_TRUE(QDir().mkpath(AppDir() + QStringLiteral("/Ini")));
    ASSERT_TRUE(WriteFile(AppDir() + QStringLiteral("/Ini/Portable.ini"), ""));
    Reinit();
    registered.clear();
    ts::LoadCustomSkins();
    // Two files found twice make four. Mine.skn is no longer among them, since the per-user folder
    // is not scanned in portable mode.
    EXPECT_EQ(registered.size(), 4);
    // The registrar captures a local list by reference, so it has to be removed before the list
    // goes out of scope.
    ts::SetCustomSkinRegistrar({});
}

TEST_F(Settings, FirstPortableStartOpensTheWelcomePageOnce)
{
    QList<QUrl> opened;
    ts::SetUrlOpener([&](const QUrl &u) { opened << u; });
    ts::ExecuteFirstPortableInstall(); // no Portable.ini: nothing
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_TRUE(QDir().mkpath(AppDir() + QStringLiteral("/Ini")));
    const QString portable = AppDir() + QStringLiteral("/Ini/Portable.ini");
    // The url key is what asks for the page. The first call opens the page and deletes the key, so
    // the second call finds nothing to do; the other key stays, as the byte comparison below
    // shows.
    ASSERT_TRUE(WriteFile(portable, "[General]\nurl=yes\nOther=1\n"));
    Reinit();
    ts::ExecuteFirstPortableInstall();
    ts::ExecuteFirstPortableInstall();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(ts::WelcomePageUrl));
    EXPECT_EQ(ReadFile(portable), QByteArray("[General]\nOther=1\n"));

    // A Portable.ini without [General] gets an empty one and opens nothing, while its other
    // sections are kept.
    ASSERT_TRUE(WriteFile(portable, "[Other]\nx=1\n"));
    ts::ExecuteFirstPortableInstall();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(TMemIniFile(portable).SectionExists(QStringLiteral("General")));
    EXPECT_TRUE(TMemIniFile(portable).ValueExists(QStringLiteral("Other"), QStringLiteral("x")));
    ts::SetUrlOpener({});
}

TEST_F(Settings, SmallReadersAndWritersOfTheMainIni)
{
    ts::LoadSettings(ts::TLIniFilePath);
    // Replaces the file behind the module's back after the load. SaveAutoUpdateToIni must still
    // keep Custom, which it can only do by working on what is on the disk now.
    ASSERT_TRUE(WriteFile(ts::TLIniFilePath, "[Colors]\nImmersiveSkin=0\n[Custom]\nx=1\n"));
    ts::ReadImmersiveSkinState(ts::TLIniFilePath);
    ts::ReadImmersiveSkinState(ts::TLIniFolderPath); // unreadable: no throw
    ts::SaveAutoUpdateToIni();
    EXPECT_TRUE(TMemIniFile(ts::TLIniFilePath).ValueExists(QStringLiteral("Custom"), QStringLiteral("x")));
    ts::CloseSettings();
    // Closing twice must do no harm, as nothing is open any more at the second call.
    ts::CloseSettings();
}


// ---- What a start and a save do to the bytes of the main ini ----

struct TFileStamp
{
    ino_t Ino = 0;
    timespec Mtime = {};
    bool IsLink = false;
    bool operator==(const TFileStamp &o) const
    {
        return Ino == o.Ino && Mtime.tv_sec == o.Mtime.tv_sec && Mtime.tv_nsec == o.Mtime.tv_nsec &&
               IsLink == o.IsLink;
    }
};

// The name itself (a link stays a link) and the file it leads to.
std::pair<TFileStamp, TFileStamp> StampsOf(const QString &path)
{
    struct stat l, t;
    TFileStamp name, file;
    if (::lstat(ToNativePath(path).constData(), &l) == 0)
        name = {l.st_ino, l.st_mtim, S_ISLNK(l.st_mode)};
    if (::stat(ToNativePath(path).constData(), &t) == 0)
        file = {t.st_ino, t.st_mtim, false};
    return {name, file};
}

// Copies the string's code units as they lie in memory, two bytes each, so the result is
// little-endian on a little-endian machine. No mark is added; a caller that wants one puts U+FEFF
// into the text.
QByteArray Utf16LE(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Lists the temporary files of unfinished saves, hidden ones included. The lock file matches the
// pattern too but is meant to stay, so it is taken out.
QStringList IniLeftovers(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("Trovelander.ini.*")}, QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Trovelander.ini.lock"));
    return names;
}

// None of these files has an obsolete key, so a load has no reason to write. Their content is what
// a parse and rewrite would alter: bytes that are not UTF-8, lines without a key, duplicates,
// another encoding, a very long line or a link.
TEST_F(Settings, AStartNeverRewritesTheFileItReads)
{
    const QString path = ts::TLIniFilePath;
    QByteArray huge = "[General]\nRunOnce=1\n[Huge]\nline=";
    huge += QByteArray(64 * 1024 * 1024 + 10, 'x');
    huge += "\n";
    struct
    {
        const char *What;
        QByteArray Content;
        bool ThroughLink;
    } cases[] = {
        {"Latin-1 bytes", "[General]\nRunOnce=1\nGUIFont=Caf\xE9 Sans\n[RootPaths]\nCheminLV1-1=/home/\xE9t\xE9\n", false},
        {"lines without =, duplicates", "[General]\nRunOnce=1\nno equals sign here\n=x\nRunOnce=0\n[general]\nA=1\n",
         false},
        {"UTF-16 with its mark", Utf16LE(QStringLiteral("\uFEFF[General]\r\nRunOnce=1\r\nLastTheme=Dark\r\n")), false},
        {"a line over 64 MB", huge, false},
        {"through a link", "; mine\n[General]\nRunOnce=1\n", true},
    };
    for (const auto &c : cases) {
        // Removes the name itself. A link from an earlier case would go without its target being
        // touched.
        QFile::remove(path);
        QString file = path;
        if (c.ThroughLink) {
            file = Tmp.path() + QStringLiteral("/dotfiles/Trovelander.ini");
            ASSERT_TRUE(QDir().mkpath(Tmp.path() + QStringLiteral("/dotfiles")));
            ASSERT_EQ(::symlink(ToNativePath(file).constData(), ToNativePath(path).constData()), 0);
        }
        ASSERT_TRUE(WriteFile(file, c.Content)) << c.What;
        const auto before = StampsOf(path);
        // Set to false so that true afterwards can only come from the file. In the case with
        // duplicates RunOnce=1 comes before RunOnce=0, so this also shows that the first one
        // counts.
        ts::RunOnce = false;
        ts::LoadSettings(path);
        EXPECT_TRUE(ts::RunOnce) << c.What << ": the file was read";
        // A plain comparison inside EXPECT_TRUE, so that a failure does not print more than 64 MB
        // of content.
        EXPECT_TRUE(ReadFile(file) == c.Content) << c.What;
        EXPECT_TRUE(StampsOf(path) == before) << c.What << ": same inode and modification time";
        EXPECT_TRUE(IniLeftovers(ts::TLIniFolderPath).isEmpty()) << c.What;
    }
}

// Here a load does have to write, because UseFont is obsolete. The expected bytes are the old ones
// minus that one line: the Latin-1 byte, the bare line, the duplicate x and the CRLF ends stay.
// The link and the mode 0640 have to survive as well.
TEST_F(Settings, ObsoleteKeysGoAndNothingElseChanges)
{
    const QString path = ts::TLIniFilePath;
    const QString file = Tmp.path() + QStringLiteral("/dotfiles/Trovelander.ini");
    ASSERT_TRUE(QDir().mkpath(Tmp.path() + QStringLiteral("/dotfiles")));
    ASSERT_EQ(::symlink(ToNativePath(file).constData(), ToNativePath(path).constData()), 0);
    ASSERT_TRUE(WriteFile(file, "[General]\r\nGUIFont=Caf\xE9\r\nUseFont=Arial\r\nbare line\r\nx=1\r\nx=2\r\n"));
    ASSERT_EQ(::chmod(ToNativePath(file).constData(), 0640), 0);
    ts::LoadSettings(path);
    EXPECT_EQ(ReadFile(file), QByteArray("[General]\r\nGUIFont=Caf\xE9\r\nbare line\r\nx=1\r\nx=2\r\n"));
    EXPECT_TRUE(StampsOf(path).first.IsLink);
    struct stat st;
    ASSERT_EQ(::stat(ToNativePath(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Settings, SaveKeepsWhatItCannotRead)
{
    const QString path = ts::TLIniFilePath;
    const QByteArray custom = "[Custom]\nPath=/home/caf\xE9\nno equals sign\nk=1\nK=2\n";
    struct
    {
        const char *What;
        QByteArray Content, Kept;
    } cases[] = {
        {"UTF-8", "; top\n" + custom + "[General]\nRunOnce=1\n", custom},
        {"UTF-16", Utf16LE(QStringLiteral("\uFEFF[Custom]\r\nName=Café\r\nno equals sign\r\n[General]\r\n")),
         Utf16LE(QStringLiteral("[Custom]\r\nName=Café\r\nno equals sign\r\n"))},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFile(path, c.Content)) << c.What;
        ts::LoadSettings(path);
        // Flipped so that the save has a real change to store. Reading it back below uses the
        // opposite as default, so a key that was not written would fail.
        ts::RunOnce = !ts::RunOnce;
        ASSERT_TRUE(ts::SaveSettings(path, ts::IniSections({ts::isAllSections}))) << c.What;
        const QByteArray after = ReadFile(path);
        // The first two bytes are the byte order mark in the UTF-16 case and the start of the
        // comment line in the UTF-8 case.
        EXPECT_TRUE(after.startsWith(c.Content.left(2))) << c.What << ": same mark, same encoding";
        EXPECT_TRUE(after.contains(c.Kept)) << c.What;
        EXPECT_EQ(TMemIniFile(path).ReadBool(QStringLiteral("General"), QStringLiteral("RunOnce"), !ts::RunOnce),
                  ts::RunOnce)
            << c.What;
    }
}

// Saves a large section again and again until it is killed.
int EndlessSaveScenario()
{
    const QString path = qEnvironmentVariable("TROVE_INI_PATH");
    for (int i = 0;; ++i) {
        ts::TLockedIniFile ini = ts::SafeCreateIni(path, 60000);
        if (!ini)
            return 1;
        ini->WriteLongString(QStringLiteral("Big"), QStringLiteral("Data"),
                             QString(4 * 1024 * 1024, QChar(u'a' + i % 26)));
        ini->UpdateFile();
    }
}
TROVE_CHILD_SCENARIO("settings-endless-save", EndlessSaveScenario);

TEST_F(Settings, AKilledSaveLeavesTheFileWholeAndItsTemporaryIsRemovedLater)
{
    const QString path = ts::TLIniFilePath;
    const QByteArray start = "[Zend]\nMarker=end\n";
    ASSERT_TRUE(WriteFile(path, start));
    QStringList stale;
    // A kill may land just after the temporary was renamed into place, which leaves nothing
    // behind. Up to 20 children are tried until one does leave a temporary.
    for (int attempt = 0; attempt < 20 && stale.isEmpty(); ++attempt) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("settings-endless-save"));
        env.insert(kIniEnv, path);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(p.waitForStarted());
        // Killed the moment a temporary shows: in the middle of writing it.
        QElapsedTimer t;
        t.start();
        while (IniLeftovers(ts::TLIniFolderPath).isEmpty() && t.elapsed() < 60000 && p.state() == QProcess::Running)
            QThread::usleep(200);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(30000);
        // SIGKILL is reported as a crash exit. A normal exit would mean that the child gave up by
        // itself and the attempt proved nothing.
        ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << p.readAllStandardError().toStdString();
        stale = IniLeftovers(ts::TLIniFolderPath);
        const TMemIniFile whole(path);
        ASSERT_EQ(whole.ReadString(QStringLiteral("Zend"), QStringLiteral("Marker"), QString()), QStringLiteral("end"))
            << "the file is always whole";
    }
    ASSERT_FALSE(stale.isEmpty()) << "no kill landed while a temporary was being written";

    // The next start takes the temporary away, and leaves the file alone.
    const QByteArray before = ReadFile(path);
    ts::LoadSettings(path);
    EXPECT_TRUE(IniLeftovers(ts::TLIniFolderPath).isEmpty());
    EXPECT_TRUE(ReadFile(path) == before);

    // So does the next save.
    for (const QString &n : stale)
        ASSERT_TRUE(WriteFile(ts::TLIniFolderPath + n, "partial"));
    ASSERT_TRUE(ts::SaveKeyValInstantlyStr(path, QStringLiteral("General"), QStringLiteral("Skin"), QStringLiteral("x")));
    EXPECT_TRUE(IniLeftovers(ts::TLIniFolderPath).isEmpty());
}

// In a private mount namespace: a small tmpfs that the save cannot fit on.
int FullDiskScenario()
{
    const QString dir = qEnvironmentVariable("TROVE_INI_DIR");
    if (testsupport::Run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "trovefull", dir}).ExitCode != 0)
        return 10;
    const QString path = dir + QStringLiteral("/Trovelander.ini");
    // About 150 KiB fit on the 256 KiB disk once but not twice. A save that writes a complete new
    // file beside the old one needs some 300 KiB and runs out of space.
    const QByteArray old = "[Custom]\nBig=" + QByteArray(150 * 1024, 'x') + "\n[General]\nRunOnce=0\n";
    if (!WriteFile(path, old))
        return 11;
    TFakeClock clock(0);
    ts::LoadSettings(path);
    ts::RunOnce = true;
    if (ts::SaveSettings(path, ts::IniSections({ts::isAllSections})))
        return 12; // the save cannot have fitted
    if (ReadFile(path) != old)
        return 13;
    // The half-written temporary has to be removed after the failure, or it would go on taking up
    // the space that was missing.
    if (!IniLeftovers(dir).isEmpty())
        return 14;
    return 0;
}
TROVE_CHILD_SCENARIO("settings-full-disk", FullDiskScenario);

TEST_F(Settings, ASaveOntoAFullDiskFailsAndLeavesTheFile)
{
    // Tries the same unshare call with a command that does nothing, so a system that does not
    // allow it skips the test instead of failing it.
    if (testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"}).ExitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    const QString dir = Tmp.path() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(dir));
    TScopedEnv child("TROVE_TEST_CHILD", "settings-full-disk");
    TScopedEnv iniDir("TROVE_INI_DIR", dir.toUtf8());
    // With private propagation the child's tmpfs is not seen outside its namespace, so the
    // temporary folder can be deleted normally afterwards.
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private",
                                                                      QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    EXPECT_TRUE(r.StdErr.contains("Settings not saved")) << r.StdErr.toStdString();
    // The log has to carry the system's own reason, not just the fact that the save failed.
    EXPECT_TRUE(r.StdErr.contains("No space left")) << r.StdErr.toStdString();
}

} // namespace
