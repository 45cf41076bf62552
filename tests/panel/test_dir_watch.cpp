// The folder watcher: kernel watch and polling fallback report the same
// changes, once per burst, in the user-interface thread; and how a panel
// acts on them.
#include "test_frame_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>

using namespace testsupport;

namespace {

struct TWatchCase
{
    const char *Name;
    std::function<void(const QString &dir)> Act;
};

const TWatchCase kChanges[] = {
    {"create", [](const QString &d) { WriteFile(d + QStringLiteral("/new.txt"), "n"); }},
    {"delete", [](const QString &d) { QFile::remove(d + QStringLiteral("/keep.txt")); }},
    {"rename",
     [](const QString &d) { QFile::rename(d + QStringLiteral("/keep.txt"), d + QStringLiteral("/renamed.txt")); }},
    {"modify",
     [](const QString &d) {
         QFile f(d + QStringLiteral("/keep.txt"));
         f.open(QIODevice::Append);
         f.write("more content");
     }},
    {"mkdir", [](const QString &d) { QDir().mkdir(d + QStringLiteral("/newdir")); }},
};

class DirWatchTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        TDirectoryWatch::SetForcePollingForTest(GetParam());
        ASSERT_TRUE(FTmp.isValid());
    }
    void TearDown() override { TDirectoryWatch::SetForcePollingForTest(false); }

    // A fresh folder with one file and a running watch on it.
    std::unique_ptr<TDirectoryWatch> Watch(const QString &name, int &changes)
    {
        const QString dir = FTmp.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(WriteFile(dir + QStringLiteral("/keep.txt"), "k"));
        auto w = std::make_unique<TDirectoryWatch>();
        w->SetDebounceInterval(30);
        w->SetPollInterval(50);
        w->OnChange = [&changes, ptr = w.get()](QObject *sender) {
            EXPECT_EQ(sender, ptr);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++changes;
        };
        w->SetDirectory(dir);
        w->Activate();
        EXPECT_EQ(w->Polling(), GetParam());
        return w;
    }
    static bool WaitFor(const std::function<bool()> &pred, int ms = 3000) { return testsupport::WaitFor(pred, ms); }
    static void Settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QTemporaryDir FTmp;
};

TEST_P(DirWatchTest, EachKindOfChangeIsReportedOnce)
{
    // One folder per kind, all watched at once.
    constexpr size_t n = std::size(kChanges);
    int changes[n] = {};
    std::vector<std::unique_ptr<TDirectoryWatch>> watches;
    for (size_t i = 0; i < n; ++i)
        watches.push_back(Watch(QLatin1String(kChanges[i].Name), changes[i]));
    Settle(60);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(changes[i], 0) << kChanges[i].Name;
    for (size_t i = 0; i < n; ++i)
        kChanges[i].Act(watches[i]->Directory());
    EXPECT_TRUE(
        WaitFor([&] { return std::all_of(std::begin(changes), std::end(changes), [](int c) { return c > 0; }); }));
    Settle(120);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(changes[i], 1) << kChanges[i].Name << ": one report per burst";
}

TEST_P(DirWatchTest, BurstsFoldIntoFewReportsAndAStoppedWatchIsSilent)
{
    int changes = 0;
    auto w = Watch(QStringLiteral("burst"), changes);
    for (int i = 0; i < 20; ++i)
        WriteFile(w->Directory() + QStringLiteral("/f%1").arg(i), "x");
    EXPECT_TRUE(WaitFor([&] { return changes > 0; }));
    Settle(150);
    EXPECT_LE(changes, 2);

    w->Deactivate();
    changes = 0;
    WriteFile(w->Directory() + QStringLiteral("/after-stop"), "x");
    Settle(200);
    EXPECT_EQ(changes, 0);
}

TEST_P(DirWatchTest, MovingToAnotherFolderForgetsTheFirst)
{
    int changes = 0;
    auto w = Watch(QStringLiteral("one"), changes);
    const QString first = w->Directory();
    const QString second = FTmp.path() + QStringLiteral("/two");
    ASSERT_TRUE(QDir().mkpath(second));
    w->SetDirectory(second);
    Settle(80);
    changes = 0;
    WriteFile(first + QStringLiteral("/old-folder"), "x");
    Settle(200);
    EXPECT_EQ(changes, 0);
    WriteFile(second + QStringLiteral("/new-folder"), "x");
    EXPECT_TRUE(WaitFor([&] { return changes == 1; }));
}

TEST_P(DirWatchTest, TheWatchedFolderItselfGoingAwayIsAChange)
{
    int changes = 0;
    auto w = Watch(QStringLiteral("gone"), changes);
    Settle(80);
    ASSERT_TRUE(QDir(w->Directory()).removeRecursively());
    EXPECT_TRUE(WaitFor([&] { return changes > 0; }));
}

TEST_P(DirWatchTest, AChangeBeforeTheWatchIsInPlaceIsStillReported)
{
    // The kernel watch is added by a thread of its own: an entry made right
    // after the move, before any event is handled, must not fall between the
    // listing and the watch.
    const QString dir = FTmp.path() + QStringLiteral("/early");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The folder's stamp has the file system's coarse clock: a change in the
    // same tick as the one before cannot show in it. Users' folders were not
    // all changed a few milliseconds ago; this one is dated back instead.
    const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir).constData(), past, 0), 0);
    int changes = 0;
    TDirectoryWatch w;
    w.SetDebounceInterval(30);
    w.SetPollInterval(50);
    w.OnChange = [&changes](QObject *) { ++changes; };
    w.SetDirectory(dir);
    w.Activate();
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/made-at-once"), "x"));
    EXPECT_TRUE(WaitFor([&] { return changes > 0; }));
}

TEST_P(DirWatchTest, QuickMovesThereAndBackWatchOnlyTheLastFolder)
{
    // Moves faster than the watch thread: the adds and removes it runs must
    // end with the last folder watched and no other.
    const QString a = FTmp.path() + QStringLiteral("/a"), b = FTmp.path() + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QDir().mkpath(b));
    int changes = 0;
    TDirectoryWatch w;
    w.SetDebounceInterval(30);
    w.SetPollInterval(50);
    w.OnChange = [&changes](QObject *) { ++changes; };
    w.SetDirectory(a);
    w.Activate();
    w.SetDirectory(b);
    w.SetDirectory(a);
    w.Deactivate();
    w.Activate();
    ASSERT_TRUE(WaitFor([&] { return w.Ready(); }));
    Settle(100);
    changes = 0;
    WriteFile(b + QStringLiteral("/in-b"), "x");
    Settle(200);
    EXPECT_EQ(changes, 0);
    WriteFile(a + QStringLiteral("/in-a"), "x");
    EXPECT_TRUE(WaitFor([&] { return changes == 1; }));
}

TEST(DirWatchLife, AWatcherGoneWhileItsWatchIsAddedLeavesNothingBehind)
{
    // Made and dropped at once, many times: the watch thread's late work on
    // a gone watcher must neither crash nor report.
    QTemporaryDir tmp;
    int changes = 0;
    for (int i = 0; i < 50; ++i) {
        auto w = std::make_unique<TDirectoryWatch>();
        w->OnChange = [&changes](QObject *) { ++changes; };
        w->SetDirectory(tmp.path());
        w->Activate();
    }
    WriteFile(tmp.path() + QStringLiteral("/after"), "x");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(KernelAndPolling, DirWatchTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Polling" : "Inotify"; });

// ---- The panel and its watcher ---------------------------------------------------------

class PanelWatchTest : public FrameTest
{
protected:
    TFrame2 &Open()
    {
        MakeFile(QStringLiteral("a.txt"), "a");
        MakeFrame();
        Frame->SetTickClockForTest([] { return 100000u; });
        Frame->ChangePath(W);
        Frame->FolderWatcher()->SetDebounceInterval(30);
        // A change of a file's content leaves the folder's stamp alone, so
        // only a watch in place sees it.
        EXPECT_TRUE(WaitFor([this] { return Frame->FolderWatcher()->Ready(); }));
        return *Frame;
    }
    // Lets the event loop run: for what must not happen meanwhile.
    static void Settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A change that leaves the folder's own stamp alone: only the watcher sees it.
    void TouchContent()
    {
        QFile f(W + QStringLiteral("/a.txt"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    }
};

TEST_F(PanelWatchTest, OwnOperationsRefreshOnceOtherChangesWaitForTheNextRefresh)
{
    TFrame2 &f = Open();
    ASSERT_NE(f.FolderWatcher(), nullptr);
    EXPECT_TRUE(f.FolderWatcher()->Active());
    CountListings();

    // Set at construction (and after the panel's own operations): the first
    // change refreshes the panel by itself.
    ASSERT_TRUE(f.WatchCanRefresh);
    TouchContent();
    ASSERT_TRUE(WaitFor([&] { return Listings == 1; }));
    EXPECT_FALSE(f.WatchCanRefresh);
    EXPECT_FALSE(f.ChangeInFolder);

    // Now an outside change only marks the folder.
    TouchContent();
    ASSERT_TRUE(WaitFor([&] { return f.ChangeInFolder; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Listings, 1);
    // ...and the next plain refresh picks it up though the stamp is the same.
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(Listings, 2);
    EXPECT_FALSE(f.ChangeInFolder);

    // After another own operation: one refresh again.
    f.WatchCanRefresh = true;
    TouchContent();
    ASSERT_TRUE(WaitFor([&] { return Listings == 3; }));
}

// Beyond that one re-read, a panel the user can see shows what another
// program changed without waiting for a refresh command; one that cannot be
// seen (hidden, or busy with a rename) reads the change as soon as it can.
// The re-read leaves the keyboard where it was.
TEST_F(PanelWatchTest, APanelThatIsSeenIsNeverLeftStale)
{
    TFrame2 &f = Open();
    CountListings();
    f.WatchCanRefresh = false;
    QLineEdit elsewhere;
    elsewhere.show();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus();

    MakeFile(QStringLiteral("new.txt"), "n");
    ASSERT_TRUE(WaitFor([&] { return IndexOf(QStringLiteral("new.txt")) >= 0; }));
    EXPECT_EQ(Listings, 1);
    EXPECT_FALSE(f.ChangeInFolder);
    EXPECT_TRUE(f.stbLbl0->text().startsWith(QStringLiteral("2 ")));
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere);

    // Hidden: the change waits, and is read when the panel shows again.
    f.hide();
    MakeFile(QStringLiteral("while-hidden.txt"), "h");
    ASSERT_TRUE(WaitFor([&] { return f.ChangeInFolder; }));
    Settle(300);
    EXPECT_EQ(Listings, 1);
    f.show();
    ASSERT_TRUE(WaitFor([&] { return IndexOf(QStringLiteral("while-hidden.txt")) >= 0; }));
    EXPECT_EQ(Listings, 2);

    // An open rename editor is not closed under the user's hands.
    f.ListLayer()->SetFocusedItemIndex(IndexOf(QStringLiteral("a.txt")));
    f.RenameFocused();
    ASSERT_TRUE(f.ListLayer()->IsEditing());
    MakeFile(QStringLiteral("while-renaming.txt"), "r");
    ASSERT_TRUE(WaitFor([&] { return f.ChangeInFolder; }));
    Settle(600);
    EXPECT_TRUE(f.ListLayer()->IsEditing());
    EXPECT_EQ(Listings, 2);
    f.ListLayer()->EditStop();
    ASSERT_TRUE(WaitFor([&] { return IndexOf(QStringLiteral("while-renaming.txt")) >= 0; }));
}

TEST_F(PanelWatchTest, VirtualFoldersStopTheWatcher)
{
    TFrame2 &f = Open();
    ASSERT_TRUE(f.FolderWatcher()->Active());
    f.ChangePath(uint8_t{2}); // This PC
    ASSERT_TRUE(f.ReturnIsPathVirtual());
    EXPECT_FALSE(f.FolderWatcher()->Active());
    f.ChangePath(W);
    EXPECT_TRUE(f.FolderWatcher()->Active());
    EXPECT_EQ(f.FolderWatcher()->Directory(), W);
}

} // namespace
