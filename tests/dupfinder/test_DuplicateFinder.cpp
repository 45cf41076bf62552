// The duplicate engine through its tasks, as the window drives it: scans of
// real folders, the content chain with its open counter, the listings, the
// errors, and stops at any moment.
#include "DupTestSupport.h"

#include "dupfinder/uDupDatabase.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <climits>
#include <fcntl.h>
#include <map>
#include <unistd.h>

using namespace duptest;

namespace {

int64_t CountRows(TDuplicateFinder &engine, const QByteArray &sql)
{
    return engine.DB()->GetTable(sql)->FieldAsInteger(0);
}

TEST(DuplicateFinder, TwoFoldersOf10And20FilesReport30Found)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 10; ++i)
        Put(tmp.path() + QStringLiteral("/ten/f%1").arg(i), Bytes(10 + i, uint32_t(i)));
    for (int i = 0; i < 20; ++i)
        Put(tmp.path() + QStringLiteral("/twenty/sub/f%1").arg(i), Bytes(50 + i, uint32_t(i)));
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({tmp.path() + QStringLiteral("/ten"), tmp.path() + QStringLiteral("/twenty")}));
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated);
    EXPECT_EQ(engine.ScanInfo().TotalFilesFound, 30u);
    EXPECT_TRUE(engine.DirAreScanned());
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM files"), 30);
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM folders"), 3);
    // Each file row is reported before and after it is written.
    EXPECT_GE(std::count(driver.Stages.begin(), driver.Stages.end(), fcsScanDirsUpdate), 60);
}

// With an interval, a stage's reports are thinned out, but every stage is
// still seen and the record at each stage's end carries its final counts.
TEST(DuplicateFinder, AProgressIntervalKeepsStagesAndFinalCounts)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 40; ++i)
        Put(tmp.path() + QStringLiteral("/f%1").arg(i), Bytes(3000 + i % 20, uint32_t(i % 20)));
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.SetProgressInterval(60000);
    TEngineDriver driver(engine);
    std::vector<TDupScanInfo> seen;
    driver.OnProgress = [&](PDupScanInfo info) { seen.push_back(*info); };
    ASSERT_TRUE(driver.Scan({tmp.path()}));
    EXPECT_LE(std::count(driver.Stages.begin(), driver.Stages.end(), fcsScanDirsUpdate), 2);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].Stage, fcsTaskFinished);
    EXPECT_EQ(seen[seen.size() - 2].TotalFilesFound, 40u);

    seen.clear();
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    for (TFindDuplicateContentStage stage :
         {fcsFindDupSizes, fcsFindDupCalcHash1K, fcsFindDupCalcHashFull, fcsTaskFinished, fcsThreadTerminated})
        EXPECT_NE(std::find(driver.Stages.begin(), driver.Stages.end(), stage), driver.Stages.end()) << stage;
    // Each pass's last row is reported, so its bar ends full.
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        if (seen[i + 1].Stage != seen[i].Stage && seen[i].Stage != fcsTaskFinished && seen[i].ItemsToProcess > 0) {
            EXPECT_EQ(seen[i].ItemsProcessed, seen[i].ItemsToProcess) << seen[i].Stage;
        }
    }
    EXPECT_EQ(engine.ResultList.Count(), 20);
    EXPECT_LT(driver.Stages.size(), 40u);
}

// The folder rows' counts, which decide the empty-folders listing.
TEST(DuplicateFinder, SkippedEntriesStillCountAsTheFoldersOwn)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    QDir().mkpath(r + QStringLiteral("/top/only-subs/inner"));
    QDir().mkpath(r + QStringLiteral("/top/really-empty"));
    Put(r + QStringLiteral("/top/masked/a.tmp"), "x");
    Put(r + QStringLiteral("/top/linked/original"), "y");
    ASSERT_EQ(::link(ToNativePath(r + QStringLiteral("/top/linked/original")).constData(),
                     ToNativePath(r + QStringLiteral("/top/other/hard")).constData()),
              -1); // the folder does not exist yet
    QDir().mkpath(r + QStringLiteral("/top/other"));
    ASSERT_EQ(::link(ToNativePath(r + QStringLiteral("/top/linked/original")).constData(),
                     ToNativePath(r + QStringLiteral("/top/other/hard")).constData()),
              0);
    ASSERT_EQ(::symlink("/nowhere", ToNativePath(r + QStringLiteral("/top/symlinked/dangling")).constData()), -1);
    QDir().mkpath(r + QStringLiteral("/top/symlinked"));
    ASSERT_EQ(::symlink("/nowhere", ToNativePath(r + QStringLiteral("/top/symlinked/dangling")).constData()), 0);

    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.SetMaskToExclude(QStringLiteral("*.TMP"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({r + QStringLiteral("/top")}));
    ASSERT_TRUE(driver.Run([&] { engine.ListEmptyFolders(); }));
    ASSERT_EQ(engine.ResultList.GetGroupCount(), 1);
    EXPECT_EQ(engine.ResultList.Strings(0), QStringLiteral("Empty folders"));
    EXPECT_EQ(GroupsOf(engine.ResultList),
              (TGroupSet{{r + QStringLiteral("/top/only-subs/inner"), r + QStringLiteral("/top/really-empty")}}));
    EXPECT_EQ(engine.ResultList.GetGroup(0)->Items(0)->FileName, QStringLiteral("inner"));
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM files"), 0); // masked, hard-linked, symlinked: all skipped

    // Without subfolders the top folder holding only folders is not empty,
    // and its subfolders get no rows.
    TDuplicateFinder flat(QStringLiteral(":memory:"));
    flat.SetRecursiveScan(false);
    TEngineDriver flatDriver(flat);
    ASSERT_TRUE(flatDriver.Scan({r + QStringLiteral("/top/only-subs")}));
    ASSERT_TRUE(flatDriver.Run([&] { flat.ListEmptyFolders(); }));
    EXPECT_EQ(flat.ResultList.GetGroupCount(), 0);
    EXPECT_EQ(CountRows(flat, "SELECT COUNT(*) FROM folders"), 1);
    // The empty-folders listing ran the name-and-size pass first.
    EXPECT_NE(std::find(flatDriver.Stages.begin(), flatDriver.Stages.end(), fcsFindDupByNameAndSize),
              flatDriver.Stages.end());
}

// The content chain on small fixtures: what is listed, and how many files
// were opened to key them (a file of a size no other file has never is).
TEST(DuplicateFinder, ContentChainOpensOnlyWhatItMust)
{
    const QByteArray k1 = Bytes(1024, 1);
    const QByteArray head = Bytes(1024, 2);
    struct TFile
    {
        const char *Name;
        QByteArray Content;
    };
    struct TCase
    {
        const char *Title;
        std::vector<TFile> Files;
        std::vector<std::set<QString>> Groups; // names
        uint64_t Opens;
    };
    const TCase cases[] = {
        {"1024 bytes equal: keyed whole once",
         {{"a", k1}, {"b", k1}, {"u1", Bytes(10, 9)}, {"u2", Bytes(2000, 9)}},
         {{"a", "b"}},
         2},
        {"1025 bytes equal: first block, then whole",
         {{"a", k1 + "z"}, {"b", k1 + "z"}, {"u", Bytes(1026, 3)}},
         {{"a", "b"}},
         4},
        {"1025 bytes differing in the first block: no whole key",
         {{"a", Bytes(1025, 4)}, {"b", Bytes(1025, 5)}},
         {},
         2},
        {"equal first KiB, different tails: not listed",
         {{"a", head + Bytes(3000, 6)}, {"b", head + Bytes(3000, 7)}, {"c", head + Bytes(3000, 6)}},
         {{"a", "c"}},
         6},
        {"only unique sizes: nothing opened",
         {{"a", Bytes(1, 1)}, {"b", Bytes(2, 1)}, {"c", Bytes(3000000, 1)}},
         {},
         0},
        {"several blocks, one byte apart in the last",
         {{"a", Bytes(2500000, 8)}, {"b", Bytes(2500000, 8)}, {"c", Bytes(2499999, 8) + "!"}},
         {{"a", "b"}},
         6},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        QTemporaryDir tmp;
        for (const TFile &f : c.Files)
            Put(tmp.path() + u'/' + QLatin1String(f.Name), f.Content);
        TDuplicateFinder engine(QStringLiteral(":memory:"));
        TEngineDriver driver(engine);
        ASSERT_TRUE(driver.Scan({tmp.path()}));
        ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
        EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
        TGroupSet expected;
        for (const auto &g : c.Groups) {
            std::set<QString> paths;
            for (const QString &n : g)
                paths.insert(tmp.path() + u'/' + n);
            expected.insert(paths);
        }
        EXPECT_EQ(GroupsOf(engine.ResultList), expected) << Describe(GroupsOf(engine.ResultList));
        EXPECT_EQ(engine.FilesOpenedForKeys(), c.Opens);
        EXPECT_TRUE(engine.AnalyzedDupFilesByContent());
        // Keys are MD5 in lower-case hexadecimal; the group is named by its key.
        for (int32_t g = 0; g < engine.ResultList.GetGroupCount(); ++g) {
            const TDuplicateItem *item = engine.ResultList.GetGroup(g)->Items(0);
            QFile f(item->FullPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString md5 =
                QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
            EXPECT_EQ(item->Hash, md5);
            EXPECT_EQ(engine.ResultList.Strings(g), md5);
        }
        // A second listing reuses the analysis: nothing is opened again.
        ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
        EXPECT_EQ(engine.FilesOpenedForKeys(), c.Opens);
        EXPECT_EQ(engine.ScanInfo().FoundDupByContent, uint64_t(engine.ResultList.ItemCount()));
    }
}

TEST(DuplicateFinder, SmallFilesCarryTheSameKeyInBothColumns)
{
    QTemporaryDir tmp;
    Put(tmp.path() + QStringLiteral("/a"), Bytes(1024, 1));
    Put(tmp.path() + QStringLiteral("/b"), Bytes(1024, 1));
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({tmp.path()}));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM files WHERE hash1kb = hashFull AND length(hashFull) = 32"), 2);
}

TEST(DuplicateFinder, StartErrorsAndOptionChanges)
{
    QTemporaryDir tmp;
    Put(tmp.path() + QStringLiteral("/a"), "same");
    Put(tmp.path() + QStringLiteral("/b"), "same");
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    auto message = [](auto start) {
        try {
            start();
        } catch (const EDuplicateFinderError &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { engine.ListDuplicatesByContent(); }),
              QStringLiteral("There is no scan that has occurred yet"));
    // A paused worker waits before its run: a second start is refused.
    engine.Pause();
    engine.ScanDirectory({tmp.path()});
    EXPECT_TRUE(engine.IsRunning());
    EXPECT_EQ(message([&] { engine.ScanDirectory({tmp.path()}); }),
              QStringLiteral("A duplicate search task is already running. Only one search can be executed at a time."));
    engine.Resume();
    ASSERT_TRUE(driver.WaitEnd());
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByName(); }));
    EXPECT_TRUE(engine.AnalyzedDupFilesByNameAndSize());
    // The same value changes nothing; another drops the tables.
    engine.SetIgnoreHardLinks(true);
    EXPECT_TRUE(engine.DirAreScanned());
    EXPECT_TRUE(engine.AnalyzedDupFilesByNameAndSize());
    engine.SetIgnoreHardLinks(false);
    EXPECT_FALSE(engine.DirAreScanned());
    EXPECT_FALSE(engine.AnalyzedDupFilesByNameAndSize());
    EXPECT_EQ(message([&] { engine.ListDuplicatesByName(); }),
              QStringLiteral("There is no scan that has occurred yet"));
    ASSERT_TRUE(driver.Scan({tmp.path()}));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(engine.ResultList.GetGroupCount(), 1);
}

TEST(DuplicateFinder, ErrorInsideTheWorkerEndsTheTaskWithItsMessage)
{
    QTemporaryDir tmp;
    Put(tmp.path() + QStringLiteral("/a"), "x");
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({tmp.path()}));
    engine.DB()->ExecSQL("DROP TABLE files");
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(driver.LastEnd.Stage, fcsTaskError);
    EXPECT_TRUE(driver.LastEnd.ErrorMsg.contains(QStringLiteral("no such table")))
        << driver.LastEnd.ErrorMsg.toStdString();
    EXPECT_TRUE(engine.OnError());
}

// A file that cannot be read is marked and left out; the others are listed
// and the run ends normally with the count of such files.
TEST(DuplicateFinder, UnreadableAndVanishedFilesAreMarkedAndTheRunCompletes)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    ::chmod(ToNativePath(r).constData(), 0755);
    const QByteArray big = Bytes(5000, 11);
    Put(r + QStringLiteral("/a"), big);
    Put(r + QStringLiteral("/b"), big);
    Put(r + QStringLiteral("/locked"), big);
    Put(r + QStringLiteral("/vanishing"), big);
    Put(r + QStringLiteral("/small-a"), "tiny");
    Put(r + QStringLiteral("/small-locked"), "tiny");
    ::chmod(ToNativePath(r + QStringLiteral("/locked")).constData(), 0);
    ::chmod(ToNativePath(r + QStringLiteral("/small-locked")).constData(), 0);
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({r}));
    driver.OnProgress = [&](PDupScanInfo info) {
        if (info->Stage == fcsFindDupSizes)
            QFile::remove(r + QStringLiteral("/vanishing"));
    };
    ASSERT_TRUE(RunAsNobody(driver, [&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{r + QStringLiteral("/a"), r + QStringLiteral("/b")}}));
    EXPECT_EQ(driver.LastEnd.UnreadableFiles, 3u);
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM files WHERE hash1kb = 'Unreadable' AND hashFull = 'Unreadable'"),
              3);
}

// Stops at random moments of scans and content analyses: each returns
// quickly with the task's end delivered, and the engine takes the next task.
TEST(DuplicateFinder, StopAtRandomMomentsReturnsWithinTwoSeconds)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    for (int i = 0; i < 300; ++i)
        Put(r + QStringLiteral("/d%1/f%2").arg(i % 7).arg(i), Bytes(3000 + i % 40, uint32_t(i % 90)));
    for (int i = 0; i < 4; ++i)
        Put(r + QStringLiteral("/big%1").arg(i), Bytes(6 << 20, 5));
    QRandomGenerator random(44);
    int64_t slowest = 0;
    int stopped = 0;
    for (int round = 0; round < 50; ++round) {
        TDuplicateFinder engine(QStringLiteral(":memory:"));
        TEngineDriver driver(engine);
        const bool duringContent = round % 2 == 1;
        if (duringContent) {
            ASSERT_TRUE(driver.Scan({r}));
        }
        const int stopAt = int(random.bounded(duringContent ? 900 : 600));
        int calls = 0;
        qint64 took = -1;
        auto stop = [&] {
            QElapsedTimer t;
            t.start();
            engine.Stop();
            took = t.elapsed();
            // The end of the task was delivered before Stop returned.
            EXPECT_TRUE(driver.Ended);
            EXPECT_FALSE(engine.IsRunning());
        };
        // A stop still queued when the round ends goes with the round.
        QObject roundScope;
        driver.OnProgress = [&](PDupScanInfo) {
            if (++calls == stopAt)
                QTimer::singleShot(0, &roundScope, [&] { stop(); }); // never inside the call itself
        };
        driver.Ended = false;
        if (duringContent)
            engine.ListDuplicatesByContent();
        else
            engine.ScanDirectory({r});
        if (stopAt == 0)
            stop();
        ASSERT_TRUE(driver.WaitEnd());
        driver.OnProgress = nullptr;
        // However early a first scan stopped, the next task finds every
        // table and index of the schema.
        EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'folders' OR name LIKE 'files%'"),
                  10)
            << "round " << round;
        if (took < 0)
            continue; // the task ended before the chosen moment
        slowest = std::max<int64_t>(slowest, took);
        ++stopped;
        EXPECT_LT(took, 2000) << "round " << round;
        ASSERT_TRUE(driver.Scan({r})); // the engine takes the next task
    }
    // Most chosen moments fall inside the task.
    EXPECT_GE(stopped, 25);
    RecordProperty("slowest_stop_ms", int(slowest));
    RecordProperty("stops", stopped);
}

// A tree of more entries than the listing may run ahead of the writer: a
// pause holds the listing back until the resume, a stop while the listing
// waits for room ends the scan quickly, and every folder row counts its
// own entries.
TEST(DuplicateFinder, ATreeLargerThanTheListingsRunAheadIsPausedStoppedAndCounted)
{
    QTemporaryDir tmp;
    const QString r = tmp.path() + QStringLiteral("/t");
    const std::pair<const char *, int> folders[] = {{"/a", 6000}, {"/a/deep", 3000}, {"/b", 3000}};
    for (const auto &[folder, files] : folders) {
        QDir().mkpath(r + QLatin1String(folder));
        for (int i = 0; i < files; ++i) {
            const QByteArray path = ToNativePath(r + QLatin1String(folder) + QStringLiteral("/f%1").arg(i));
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    Put(r + QStringLiteral("/top"), "x");

    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    QObject scope;
    bool paused = false;
    driver.OnProgress = [&](PDupScanInfo info) {
        if (paused || info->Stage != fcsScanDirsUpdate)
            return;
        paused = true;
        engine.Pause();
        QTimer::singleShot(300, &scope, [&] { engine.Resume(); });
    };
    ASSERT_TRUE(driver.Run([&] { engine.ScanDirectory({r}); }));
    EXPECT_TRUE(paused);
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
    EXPECT_EQ(driver.LastEnd.TotalFilesFound, 12001u);
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM files"), 12001);
    std::map<QString, std::pair<int64_t, int64_t>> counts;
    std::unique_ptr<TSQLiteTable> rows =
        engine.DB()->GetTable("SELECT fullPath, NumberOfSubFoldersDirect, NumberOfFilesDirect FROM folders");
    for (; !rows->Eof(); rows->Next())
        counts[FromNativePath(rows->FieldAsBytes(0))] = {rows->FieldAsInteger(1), rows->FieldAsInteger(2)};
    const std::map<QString, std::pair<int64_t, int64_t>> expected = {{r, {2, 1}},
                                                                     {r + QStringLiteral("/a"), {1, 6000}},
                                                                     {r + QStringLiteral("/a/deep"), {0, 3000}},
                                                                     {r + QStringLiteral("/b"), {0, 3000}}};
    EXPECT_EQ(counts, expected);

    // Stopped while paused, with the listing waiting for room.
    TDuplicateFinder stopped(QStringLiteral(":memory:"));
    TEngineDriver stoppedDriver(stopped);
    qint64 took = -1;
    bool asked = false;
    stoppedDriver.OnProgress = [&](PDupScanInfo info) {
        if (asked || info->Stage != fcsScanDirsUpdate || info->TotalFilesFound < 100)
            return;
        asked = true;
        stopped.Pause();
        QTimer::singleShot(200, &scope, [&] {
            QElapsedTimer t;
            t.start();
            stopped.Stop();
            took = t.elapsed();
        });
    };
    ASSERT_TRUE(stoppedDriver.Run([&] { stopped.ScanDirectory({r}); }));
    ASSERT_GE(took, 0);
    EXPECT_LT(took, 2000);
    const int64_t written = CountRows(stopped, "SELECT COUNT(*) FROM files");
    EXPECT_LT(written, 12001);
    EXPECT_EQ(uint64_t(written), stoppedDriver.LastEnd.TotalFilesFound);
    // The folders begun before the stop have their rows, with no more files
    // than the files table holds for them.
    rows = stopped.DB()->GetTable("SELECT fullPath, NumberOfFilesDirect FROM folders");
    for (; !rows->Eof(); rows->Next()) {
        const QByteArray folder = rows->FieldAsBytes(0);
        const int64_t inFolder = stopped.DB()
                                     ->GetTable("SELECT COUNT(*) FROM files WHERE substr(fullPath, 1, ?) = ?",
                                                {int64_t(folder.size() + 2), folder + "/f"})
                                     ->FieldAsInteger(0);
        EXPECT_LE(rows->FieldAsInteger(1), inFolder + (folder.endsWith("/t") ? 1 : 0)) << folder.constData();
    }
}

TEST(DuplicateFinder, DestroyingARunningEngineStopsIt)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 50; ++i)
        Put(tmp.path() + QStringLiteral("/f%1").arg(i), Bytes(2000, uint32_t(i % 5)));
    auto engine = std::make_unique<TDuplicateFinder>(QStringLiteral(":memory:"));
    int calls = 0;
    engine->SetOnFindDuplicateProgressRecEvent([&](PDupScanInfo) { ++calls; });
    engine->Pause();
    engine->ScanDirectory({tmp.path()});
    engine.reset(); // wakes the paused worker, serves its calls, waits for it
    SUCCEED();
}

} // namespace

namespace {

// Two different files under one key (what a digest collision gives) are not
// listed as one group: members are compared byte for byte with the first of
// their part before they are listed.
TEST(DuplicateFinder, MembersOfAKeyAreSplitByTheirRealContent)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    Put(r + QStringLiteral("/a"), Bytes(3000, 1));
    Put(r + QStringLiteral("/b"), Bytes(3000, 1));
    Put(r + QStringLiteral("/c"), Bytes(3000, 2));
    Put(r + QStringLiteral("/d"), Bytes(3000, 2));
    Put(r + QStringLiteral("/e"), Bytes(3000, 3));
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({r}));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    ASSERT_EQ(engine.ResultList.GetGroupCount(), 2);
    // Give every file the key of a and b.
    const QString key = engine.ResultList.GetGroup(0)->Items(0)->Hash;
    engine.DB()->ExecSQL("UPDATE files SET hashFull = ?, HashFullIsUnique = 0", {key});
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{r + "/a", r + "/b"}, {r + "/c", r + "/d"}}));
    EXPECT_EQ(engine.ScanInfo().FoundDupByContent, 4u);
    for (int32_t g = 0; g < engine.ResultList.GetGroupCount(); ++g) {
        EXPECT_EQ(engine.ResultList.Strings(g), key);
        for (int32_t i = 0; i < engine.ResultList.GetGroup(g)->Count(); ++i)
            EXPECT_EQ(engine.ResultList.GetGroup(g)->Items(i)->ParentGroup, engine.ResultList.GetGroup(g));
    }
}

// A folder chain deeper than a path the kernel takes at once (PATH_MAX):
// its files are scanned, keyed and compared like any other, so the counts
// are find's and the copies below the chain make one group.
TEST(DuplicateFinder, FilesBelowAFolderChainLongerThanAPathAreScannedAndGrouped)
{
    QTemporaryDir tmp;
    const QString top = tmp.path() + QStringLiteral("/top");
    Put(top + QStringLiteral("/shallow.bin"), Bytes(2000, 5));
    // Made a folder at a time relative to the one above: no path that long
    // could name them.
    int fd = ::open(ToNativePath(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QByteArray name(200, 'd');
    QByteArray chain = ToNativePath(top);
    for (int depth = 0; chain.size() <= PATH_MAX + 400; ++depth) {
        const QByteArray level = name + QByteArray::number(depth);
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0755), 0);
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        chain += '/' + level;
    }
    const QByteArray copy = Bytes(3000, 6);
    for (const char *file : {"x.bin", "y.bin"}) {
        const int out = ::openat(fd, file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::write(out, copy.constData(), size_t(copy.size())), copy.size());
        ::close(out);
    }
    ::close(fd);
    const QString deep = FromNativePath(chain);
    const auto cleanup = qScopeGuard([&] { NativeRemoveTree(top); });

    const auto findCount = [&](const char *type) {
        QProcess find;
        find.start(QStringLiteral("find"), {top, QStringLiteral("-type"), QLatin1String(type)});
        EXPECT_TRUE(find.waitForFinished(60000));
        return int64_t(find.readAllStandardOutput().count('\n'));
    };
    ASSERT_EQ(findCount("f"), 3);

    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({top}));
    EXPECT_EQ(int64_t(engine.ScanInfo().TotalFilesFound), findCount("f"));
    EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM folders"), findCount("d"));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
    EXPECT_EQ(driver.LastEnd.UnreadableFiles, 0u);
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{deep + "/x.bin", deep + "/y.bin"}}))
        << Describe(GroupsOf(engine.ResultList));
}

// The whole keys and the comparison of a key's files are made while the
// worker still writes the first-block keys. A file written after that (same
// size, other bytes) is compared again when listed, never listed on what its
// bytes were; the files left unchanged keep their group.
TEST(DuplicateFinder, AFileWrittenAfterItWasReadAheadIsComparedAgainWhenListed)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    const QByteArray content = Bytes(300000, 21);
    for (const char *name : {"a", "b", "c"})
        Put(r + u'/' + QLatin1String(name), content);
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({r}));
    bool written = false;
    driver.OnProgress = [&](PDupScanInfo info) {
        if (info->Stage != fcsFindDupCalcHashFull || written)
            return;
        // The worker waits in this call; the reading ahead goes on and is
        // long done with three files.
        QThread::msleep(300);
        QByteArray other = content;
        other[150000] = char(other[150000] ^ 1);
        Put(r + QStringLiteral("/b"), other);
        written = true;
    };
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    ASSERT_TRUE(written);
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{r + "/a", r + "/c"}})) << Describe(GroupsOf(engine.ResultList));
}

// Masks go over the whole path of files only: "*" spans folders, "?" is one
// character, case does not count, several masks separated by ";".
TEST(DuplicateFinder, MasksMatchTheWholePathOfFiles)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    for (const char *f :
         {"/Photos/a.JPG", "/Photos/raw/b.jpg", "/docs/c.txt", "/docs/Photos.txt", "/x1.log", "/x22.log", "/noext"})
        Put(r + QLatin1String(f), "1");
    struct TCase
    {
        const char *Include, *Exclude;
        std::set<QString> Rows; // below the root
    };
    const TCase cases[] = {
        {"*.jpg", "", {"/Photos/a.JPG", "/Photos/raw/b.jpg"}},
        {"*/photos/*", "", {"/Photos/a.JPG", "/Photos/raw/b.jpg"}},
        {"", "*/PHOTOS/*;  *.log", {"/docs/c.txt", "/docs/Photos.txt", "/noext"}},
        {"*x?.log", "", {"/x1.log"}},
        {"*.*",
         "",
         {"/Photos/a.JPG", "/Photos/raw/b.jpg", "/docs/c.txt", "/docs/Photos.txt", "/x1.log", "/x22.log", "/noext"}},
        {"*.txt; *.log", "*/docs/c*", {"/docs/Photos.txt", "/x1.log", "/x22.log"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Include) + " | " + c.Exclude);
        TDuplicateFinder engine(QStringLiteral(":memory:"));
        engine.SetMaskToInclude(QString::fromLatin1(c.Include));
        engine.SetMaskToExclude(QString::fromLatin1(c.Exclude));
        TEngineDriver driver(engine);
        ASSERT_TRUE(driver.Scan({r}));
        std::unique_ptr<TSQLiteTable> t = engine.DB()->GetTable("SELECT fullPath FROM files");
        std::set<QString> rows;
        for (; !t->Eof(); t->Next())
            rows.insert(t->FieldAsString(0).mid(r.size()));
        EXPECT_EQ(rows, c.Rows);
        // Masked files still count as their folder's: no folder is empty.
        EXPECT_EQ(CountRows(engine, "SELECT COUNT(*) FROM folders WHERE NumberOfFilesDirect = 0 AND "
                                    "NumberOfSubFoldersDirect = 0"),
                  0);
    }
}

} // namespace

namespace {

// The end of a task that was not delivered before the next task started is
// dropped: the next task's end is the one the callback hears, once.
TEST(DuplicateFinder, AStaleEndNeverStandsForTheNextTask)
{
    QTemporaryDir tmp;
    Put(tmp.path() + QStringLiteral("/a"), Bytes(5000, 1));
    Put(tmp.path() + QStringLiteral("/b"), Bytes(5000, 1));
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.ScanDirectory({tmp.path()}); // no callback: the worker never calls in
    while (engine.IsRunning())
        QThread::yieldCurrentThread();
    TEngineDriver driver(engine); // its end is still on its way here
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_EQ(driver.LastEnd.Task, ttContent);
    EXPECT_EQ(engine.ResultList.GetGroupCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(driver.Stages.begin(), driver.Stages.end(), fcsThreadTerminated), 1);
}

} // namespace
