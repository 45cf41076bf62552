// Folder change, refresh and history moves of a panel over real folders.
#include "test_frame_fixture.h"

#include "foundation/libFileFolderFcts.h"
#include "panel/frmLVNavHosts.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Drives a panel through real folders under W and checks the path, the focus, the history, the
// number of listings and the property events it sends. Open creates the frame on its first call
// and only changes the path after that, so a test can prepare files before the panel exists. Tests
// then alter the disk, trigger a refresh or a history move, and compare. Events and listings add
// up over a test, so Props is cleared, and Listings counted or reset, just before the step being
// measured. Archive and FTP folders are served by the models in Fakes.
class FolderChangeTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A clock well past the refresh guard's first 500 ms.
        Tick = 100000;
    }
    TFrame2 &Open(const QString &path)
    {
        if (!Frame) {
            MakeFrame();
            // The lambda reads Tick on every call, so assigning to Tick moves the panel's time at
            // once. It captures the fixture, which therefore has to outlive any use of the clock.
            Frame->SetTickClockForTest([this] { return Tick; });
        }
        Frame->ChangePath(path);
        return *Frame;
    }
    // Milliseconds in 32 bits, so that a test can also let the count wrap.
    uint32_t Tick = 0;
};

TEST_F(FolderChangeTest, PathChangedIsSentFromTheSecondChangeOnAndMovesOnlyOnRealChanges)
{
    MakeDir(QStringLiteral("sub"));
    TFrame2 &f = Open(W);
    // The very first folder: nothing before it, so no pcPathChanged.
    EXPECT_EQ(Props.CountOf(pcPathChanged), 0);
    // The history events come even for the first folder, as its entry is new.
    EXPECT_EQ(Props.CountOf(pcBackWard), 1);
    EXPECT_EQ(f.History()->Count(), 1);

    Props.Clear();
    f.ChangePath(W + QStringLiteral("/sub"));
    EXPECT_EQ(Props.CountOf(pcPathChanged), 1);
    ASSERT_EQ(Props.CountOf(pcBackWard), 1);
    // pcBackWard then pcForward, with the history's answers.
    const auto back =
        std::find_if(Props.Events.begin(), Props.Events.end(), [](const auto &e) { return e.first == pcBackWard; });
    // The next check reads the event after pcBackWard, so there has to be one.
    ASSERT_NE(back + 1, Props.Events.end());
    // The flags say whether a move is possible: W lies behind, nothing lies ahead.
    EXPECT_TRUE(back->second);
    EXPECT_EQ((back + 1)->first, pcForward);
    EXPECT_FALSE((back + 1)->second);

    // The same folder again, and a forced re-read of it: pcPathChanged, but no
    // history move and no new history entry.
    Props.Clear();
    f.ChangePath(W + QStringLiteral("/sub"));
    f.tbToolRefreshClick(nullptr, true);
    // One event for the repeated ChangePath and one for the forced refresh.
    EXPECT_EQ(Props.CountOf(pcPathChanged), 2);
    EXPECT_EQ(Props.CountOf(pcBackWard), 0);
    EXPECT_EQ(Props.CountOf(pcForward), 0);
    EXPECT_EQ(f.History()->Count(), 2);
}

TEST_F(FolderChangeTest, FoldersDifferingOnlyInLetterCaseAreTwoFolders)
{
    const QString upper = MakeDir(QStringLiteral("Docs"));
    const QString lower = MakeDir(QStringLiteral("docs"));
    // Present in only one of the two folders, so finding it proves that the list was really read
    // again and not just the path text changed.
    MakeFile(QStringLiteral("docs/only-lower.txt"));
    TFrame2 &f = Open(upper);
    Props.Clear();
    f.ChangePath(lower);
    EXPECT_EQ(f.Path(), lower);
    EXPECT_EQ(Props.CountOf(pcBackWard), 1);
    EXPECT_EQ(f.History()->Count(), 2);
    EXPECT_GE(IndexOf(QStringLiteral("only-lower.txt")), 0);
    // The watcher follows the folder really shown.
    ASSERT_NE(f.FolderWatcher(), nullptr);
    EXPECT_EQ(f.FolderWatcher()->Directory(), lower);
}

TEST_F(FolderChangeTest, RefreshReReadsOnlyWhenSomethingSaysTheFolderChanged)
{
    MakeFile(QStringLiteral("a.txt"));
    TFrame2 &f = Open(W);
    // Called after Open, so that the panel's first listing is not counted.
    CountListings();

    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(Listings, 0) << "unchanged folder, unchanged stamp, no watcher event";

    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 1) << "a forced refresh always re-reads";
    EXPECT_FALSE(f.ChangeInFolder);
    EXPECT_FALSE(f.IsRefreshing());

    // A new entry changes the folder's stamp.
    MakeFile(QStringLiteral("b.txt"));
    // The access time is left alone and the modification time set to a fixed old value. Creating
    // the file already touches the folder, but perhaps within the clock's resolution; a set value
    // surely differs. It must come after MakeFile, which would overwrite it.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(W).constData(), times, 0), 0);
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(Listings, 2);
    EXPECT_GE(IndexOf(QStringLiteral("b.txt")), 0);

    // A change signalled earlier (the watcher's) still counts.
    const QString other = MakeDir(QStringLiteral("other"));
    f.ChangePath(other);
    // Entering the folder listed it, so the count starts again here.
    Listings = 0;
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(Listings, 0);
    // The folder's stamp is unchanged, as the refresh before showed, so this flag alone causes the
    // re-read, and the re-read clears it.
    f.ChangeInFolder = true;
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(Listings, 1);
    EXPECT_FALSE(f.ChangeInFolder);
}

TEST_F(FolderChangeTest, RefreshGuardUsesTheTickCountAndOnlyThePropertyRecordsIt)
{
    TFrame2 &f = Open(W);
    CountListings();
    // Nothing recorded yet: only a tick count below 500 refuses.
    Tick = 499;
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 0);
    // The guard asks for at least 500 ms since LastRefreshTime, which is still 0: 499 is refused
    // and 500 passes.
    Tick = 500;
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 1);
    EXPECT_EQ(f.LastRefreshTime, 0u) << "the panel's own refresh records no time";

    Tick = 10000;
    f.SetIsRefreshing(true);
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 1) << "ignored while refreshing";
    f.SetIsRefreshing(false);
    // Recorded through SetIsRefreshing while the count stood at 10000. The next refresh is
    // therefore refused at 10499 and accepted at 10500.
    EXPECT_EQ(f.LastRefreshTime, 10000u);
    Tick = 10499;
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 1);
    Tick = 10500;
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 2);

    // Across the wrap of the 32-bit count.
    f.LastRefreshTime = 0xFFFFFF00u;
    Tick = 0x100;
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(Listings, 3);
}

TEST_F(FolderChangeTest, ReReadKeepsTheFocusByNameElseByIndexElseOnTheLastItem)
{
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"})
        MakeFile(QLatin1String(n));
    TFrame2 &f = Open(W);
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("c.txt")));
    const int index = f.ListLayer()->FocusedItemIndex();

    // Still there: found by name even when it moved.
    QFile::remove(W + QStringLiteral("/a.txt"));
    // With a.txt gone, c.txt moves up one place, so keeping the old index would focus d.txt.
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(FocusedName(), QStringLiteral("c.txt"));

    // Renamed by another program: same index.
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("c.txt")));
    const int before = f.ListLayer()->FocusedItemIndex();
    // The new name sorts into the same place, so the index points at the renamed file although the
    // old name can no longer be found.
    ASSERT_TRUE(QFile::rename(W + QStringLiteral("/c.txt"), W + QStringLiteral("/cc.txt")));
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), before);
    (void)index;

    // Gone, and the list became shorter than the focused index: the last item.
    ASSERT_TRUE(Ctl().SetFocusedByFileName(QStringLiteral("d.txt")));
    const int last = f.ListLayer()->FocusedItemIndex();
    // Makes sure the focus is on the very last entry, because only then does the removal leave the
    // index past the end.
    ASSERT_EQ(last, Ctl().Count() - 1);
    QFile::remove(W + QStringLiteral("/d.txt"));
    f.tbToolRefreshClick(nullptr, true);
    // The old index now equals the count, one past the end, and is brought back to the last item.
    EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), Ctl().Count() - 1);
    EXPECT_EQ(IndexOf(QStringLiteral("d.txt")), -1);
}

TEST_F(FolderChangeTest, VanishedFolderFallsBackToTheNearestParentAndPreselectsItWhenBack)
{
    const QString deep = MakeDir(QStringLiteral("a/b/c"));
    TFrame2 &f = Open(deep);
    // Removes c together with its parent b, so the search has to climb two levels before it finds
    // a folder that exists.
    ASSERT_TRUE(QDir(W + QStringLiteral("/a/b")).removeRecursively());
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(f.Path(), W + QStringLiteral("/a"));

    // Gone at the check, back by the time the parent is listed: focused there.
    f.ChangePath(W + QStringLiteral("/a"));
    const QString again = MakeDir(QStringLiteral("a/again"));
    f.ChangePath(again);
    ASSERT_TRUE(QDir(again).removeRecursively());
    // The hook runs when a folder is about to be listed. Here it serves only to create the lost
    // folder again at that moment, after the panel has found it missing; returning false lets the
    // listing go ahead. It refers to locals of this test.
    Ctl().ModelInUseForThisFS()->ListingFailsForTest = [&](PCItemIDList pidl) {
        if (GetPathNameFromAbsoluteID(pidl) == W + QStringLiteral("/a"))
            QDir().mkpath(again);
        return false;
    };
    f.tbToolRefreshClick(nullptr, false);
    EXPECT_EQ(f.Path(), W + QStringLiteral("/a"));
    EXPECT_EQ(FocusedName(), QStringLiteral("again"));
}

TEST_F(FolderChangeTest, HistoryMovesFocusTheFolderWeCameFromAndAreNotRecorded)
{
    MakeDir(QStringLiteral("x"));
    MakeDir(QStringLiteral("sub"));
    MakeDir(QStringLiteral("z"));
    TFrame2 &f = Open(W);
    f.ChangePath(W + QStringLiteral("/sub"));
    ASSERT_EQ(f.History()->Count(), 2);

    f.tbHistPrevClick();
    EXPECT_EQ(f.Path(), W);
    // The siblings x and z stand on either side of it, so focusing the first or last folder would
    // not pass.
    EXPECT_EQ(FocusedName(), QStringLiteral("sub"));
    EXPECT_EQ(f.History()->Count(), 2);
    EXPECT_FALSE(f.PrevClicked);

    f.tbHistNextClick();
    EXPECT_EQ(f.Path(), W + QStringLiteral("/sub"));
    // Going back and forth only moves the position within the two entries.
    EXPECT_EQ(f.History()->Count(), 2);

    // Nothing further forward: nothing happens.
    Props.Clear();
    f.tbHistNextClick();
    EXPECT_EQ(f.Path(), W + QStringLiteral("/sub"));
    EXPECT_TRUE(Props.Events.empty());

    // A drop-down entry ("&&" stands for "&") jumps to its index unrecorded;
    // a recent path is a new visit.
    const QString amp = MakeDir(QStringLiteral("R&D"));
    f.ChangePath(amp);
    ASSERT_EQ(f.History()->Count(), 3);
    // The folder comes from the text and the history position from the number. Entry 0 belongs to
    // W, yet the panel shows the folder named in the text and the position becomes 0, with all
    // three entries kept.
    f.PrevClick(W + QStringLiteral("/R&&D").replace(W, W), 0);
    EXPECT_EQ(f.Path(), amp);
    EXPECT_EQ(f.History()->CurrentIndex(), 0);
    EXPECT_EQ(f.History()->Count(), 3);
    f.PopUpHistoryClick(W);
    EXPECT_EQ(f.Path(), W);
    // The two entries after index 0 go and the new visit is added, which leaves two.
    EXPECT_EQ(f.History()->Count(), 2) << "a new visit after index 0 drops the entries ahead";

    // Parent: the folder above.
    f.ChangePath(W + QStringLiteral("/sub"));
    // The path is sub at this point, so its parent is W.
    f.tbToolParentPathClick();
    EXPECT_EQ(f.Path(), W);
}

TEST_F(FolderChangeTest, HistoryEntriesKeptByPathOnlyAreOpenedByTheirPath)
{
    ASSERT_TRUE(WriteFile(W + QStringLiteral("/a.zip"), "zip"));
    MakeDir(QStringLiteral("sub"));
    TFrame2 &f = Open(W);
    ASSERT_EQ(Fakes.Archives.size(), 1u);
    // Set by hand before the archive is entered, since the panel's path is compared with it
    // further down.
    Fakes.Archives.front()->Path = W + QStringLiteral("/a.zip"); // what a real archive model shows
    f.ChangePath(W + QStringLiteral("/a.zip"));
    ASSERT_EQ(Ctl().ModelInUse(), Fakes.Archives.front());
    f.ChangePath(W + QStringLiteral("/sub"));
    // W, the archive and sub, with the position on the last.
    ASSERT_EQ(f.History()->Count(), 3);

    // The archive's entry has no item-ID list: back still shows it, and the
    // history and the panel stay in step.
    f.tbHistPrevClick();
    EXPECT_EQ(f.History()->CurrentIndex(), 1);
    EXPECT_EQ(Ctl().ModelInUse(), Fakes.Archives.front());
    EXPECT_EQ(f.Path(), W + QStringLiteral("/a.zip"));
    f.tbHistPrevClick();
    EXPECT_EQ(f.Path(), W);
    // Leaving the archive backwards must also bring back the file system model, not just the path.
    EXPECT_EQ(Ctl().ModelInUse(), Ctl().ModelInUseForThisFS());
    f.tbHistNextClick();
    EXPECT_EQ(Ctl().ModelInUse(), Fakes.Archives.front());
    EXPECT_EQ(f.History()->Count(), 3);
}

TEST_F(FolderChangeTest, RootFocusesTheBranchWeCameFrom)
{
    const QString deep = MakeDir(QStringLiteral("data/sub"));
    TFrame2 &f = Open(deep);
    // The root here is the mount point of the volume that holds the folder, which need not be "/".
    const QString root = QStorageInfo(deep).rootPath();
    f.tbToolRootClick();
    EXPECT_EQ(f.Path(), root);
    // The first element below the root on the way to where we were.
    const QString rel = deep.mid(root.endsWith(QLatin1Char('/')) ? root.size() : root.size() + 1);
    EXPECT_EQ(FocusedName(), rel.section(QLatin1Char('/'), 0, 0));
    EXPECT_EQ(f.TmpPIDL, nullptr);
}

TEST_F(FolderChangeTest, ChangePathByListPreselectsAndOpensFilesByTheirPath)
{
    ASSERT_TRUE(WriteFile(W + QStringLiteral("/a.zip"), "zip"));
    MakeFile(QStringLiteral("b.txt"));
    MakeFile(QStringLiteral("c.txt"));
    // Starts outside W, so that the change by item-ID list below really goes to another folder.
    TFrame2 &f = Open(Root);
    TOwnedPidl folder(GetPIDLFromPath(W));
    TOwnedPidl child(GetPIDLFromPath(W + QStringLiteral("/c.txt")));
    // The first list names the folder to open, the second the entry to focus in it.
    f.ChangePath(folder.P, child.P);
    EXPECT_EQ(f.Path(), W);
    EXPECT_EQ(FocusedName(), QStringLiteral("c.txt"));

    // A file that is no folder: the archive model takes it through its path.
    TOwnedPidl zip(GetPIDLFromPath(W + QStringLiteral("/a.zip")));
    f.ChangePath(zip.P, nullptr);
    ASSERT_EQ(Fakes.Archives.size(), 1u);
    EXPECT_EQ(Ctl().ModelInUse(), Fakes.Archives.front());
}

TEST_F(FolderChangeTest, ChangePathWithAnUnknownCodeOnlyRunsPathHasChanged)
{
    TFrame2 &f = Open(W);
    CountListings();
    Props.Clear();
    // The braces make this a byte, which picks the overload that takes a code instead of a path.
    f.ChangePath(uint8_t{7});
    EXPECT_EQ(f.Path(), W);
    EXPECT_EQ(Listings, 0);
    EXPECT_EQ(Props.CountOf(pcPathChanged), 1);
}

TEST_F(FolderChangeTest, DriveMemoryKeepsTheLastFolderOfEachVolume)
{
    const QString deep = MakeDir(QStringLiteral("Music/Rock"));
    TFrame2 &f = Open(deep);
    const QString root = QStorageInfo(deep).rootPath();
    // Checked first because operator[] on the next line would add an empty entry for a missing
    // key.
    ASSERT_EQ(f.DriveMemory.count(root), 1u);
    EXPECT_EQ(f.DriveMemory[root], deep);
}

TEST_F(FolderChangeTest, FolderAgeIsTheFolderStampInNanoseconds)
{
    // Created before the stamp is set, because a new entry changes the folder's modification time.
    const QString file = MakeFile(QStringLiteral("f.txt"));
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(W).constData(), times, 0), 0);
    EXPECT_EQ(TFrame2::FolderAge(W), 1700000000LL * 1000000000LL + 123456789LL);
    EXPECT_EQ(TFrame2::FolderAge(W + QLatin1Char('/')), TFrame2::FolderAge(W));
    // Only an existing folder has an age: a file, a missing path and an empty path all give -1,
    // while a trailing slash makes no difference.
    EXPECT_EQ(TFrame2::FolderAge(file), -1);
    EXPECT_EQ(TFrame2::FolderAge(W + QStringLiteral("/missing")), -1);
    EXPECT_EQ(TFrame2::FolderAge(QString()), -1);
    EXPECT_GT(TFrame2::FolderAge(QStringLiteral("/")), 0);
}

// df's figures for the folder: available bytes, total bytes.
bool DfFigures(const QString &folder, int64_t &avail, int64_t &size)
{
    // The block size of one makes df print plain bytes, which can be compared without rounding.
    const TRunResult r =
        Run(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail,size"), folder});
    const QStringList lines = QString::fromLocal8Bit(r.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (r.ExitCode != 0 || lines.size() < 2)
        return false;
    const QStringList cols = lines[1].simplified().split(QLatin1Char(' '));
    if (cols.size() < 2)
        return false;
    avail = cols[0].toLongLong();
    size = cols[1].toLongLong();
    return true;
}

TEST_F(FolderChangeTest, FreeSpaceTextAgreesWithDf)
{
    int64_t avail1 = 0, size1 = 0;
    if (!DfFigures(W, avail1, size1))
        GTEST_SKIP() << "df is not available";
    TFrame2 &f = Open(W);
    auto *label = f.findChild<QLabel *>(QStringLiteral("stbLbl1"));
    auto *gauge = f.findChild<QProgressBar *>(QStringLiteral("pbDiskGauge"));
    // "%s (%s) free on %s (%s)": the bracketed figures are the byte counts.
    const QRegularExpression re(QStringLiteral(R"(^(.+) \((.+)\) free on (.+) \((.+)\)$)"));
    // Drops group separators and the unit, leaving the plain byte count. The parameter is a copy
    // because remove changes the string.
    const auto digits = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("[^0-9]"))).toLongLong(); };

    // Other programs may write meanwhile: our figure must lie between two df
    // readings taken around it, in one of a few tries.
    int64_t ourFree = -1, ourTotal = -1, avail2 = 0, size2 = 0;
    bool between = false;
    for (int attempt = 0; attempt < 5 && !between; ++attempt) {
        ASSERT_TRUE(DfFigures(W, avail1, size1));
        f.CalcDiskSize();
        ASSERT_TRUE(DfFigures(W, avail2, size2));
        const auto m = re.match(label->text());
        ASSERT_TRUE(m.hasMatch()) << label->text().toStdString();
        ourFree = digits(m.captured(2));
        ourTotal = digits(m.captured(4));
        // Formatting the parsed number again must give the same text, which proves that no digit
        // was lost or added in parsing.
        EXPECT_EQ(m.captured(2), GetFormattedSize(static_cast<double>(ourFree), sfByte));
        EXPECT_EQ(m.captured(1), GetFormattedSize(static_cast<double>(ourFree), sfDynamic));
        // Free space may rise or fall between the two readings, so either one can be the lower
        // bound.
        between = ourFree >= std::min(avail1, avail2) && ourFree <= std::max(avail1, avail2);
    }
    EXPECT_TRUE(between) << ourFree << " not within " << avail1 << ".." << avail2;
    EXPECT_EQ(ourTotal, size2);
    EXPECT_FALSE(gauge->isHidden());
    // The gauge shows df's use percentage (the blocks kept for root on neither side).
    QProcess df;
    df.start(QStringLiteral("df"), {QStringLiteral("--output=pcent"), W});
    ASSERT_TRUE(df.waitForFinished(10000));
    // The last line holds a figure such as 42%, whose percent sign is cut off before the
    // conversion.
    const int dfPercent = df.readAllStandardOutput().trimmed().split('\n').last().trimmed().chopped(1).toInt();
    // One point of difference is allowed for rounding and for writes between the two readings.
    EXPECT_LE(std::abs(gauge->value() - dfPercent), 1) << gauge->value() << " against df's " << dfPercent;

    // A virtual folder has no disk: no text, no gauge.
    f.ChangePath(uint8_t{2});
    ASSERT_TRUE(f.ReturnIsPathVirtual());
    EXPECT_TRUE(f.findChild<QLabel *>(QStringLiteral("stbLbl1"))->text().isEmpty());
    EXPECT_TRUE(gauge->isHidden());
}

} // namespace

namespace {

TEST_F(FolderChangeTest, FTPLogShowsOnlyWhileAnFTPFolderIsShownAndKeeps200Lines)
{
    TFrame2 &f = Open(W);
    // A child of a window that is not shown is never visible, so without this the later visibility
    // checks could not succeed.
    f.show();
    auto *log = f.findChild<QListWidget *>(QStringLiteral("spTBXlbFTPLog"));
    QWidget *splitter = f.findChild<QWidget *>(QStringLiteral("SplitterFTP"));
    EXPECT_FALSE(log->isVisible());

    // Set before the path changes, because the model is created and connected during that call.
    Fakes.SetUpFTP = [this](TFakeFTPModel *m) {
        m->DuringConnect = [this](TFakeFTPModel *) {
            for (int i = 0; i < 250; ++i)
                *Ctl().FTPLog << QStringLiteral("line %1").arg(i);
        };
    };
    f.ChangePath(QStringLiteral("ftp://host/"));
    ASSERT_FALSE(Fakes.FTPs.empty());
    ASSERT_EQ(Ctl().ModelInUse(), Fakes.FTPs.front());
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(splitter->isVisible());
    ASSERT_EQ(log->count(), 200);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("line 50"));
    EXPECT_EQ(log->currentRow(), 199);
    EXPECT_EQ(log->currentItem()->text(), QStringLiteral("line 249"));
    EXPECT_FALSE(f.FolderWatcher()->Directory().startsWith(QStringLiteral("ftp")));

    // Going back to a local folder hides the log and its splitter together.
    f.ChangePath(W);
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(splitter->isVisible());
}

TEST_F(FolderChangeTest, ReReadKeepsTheSelection)
{
    for (const char *n : {"a.txt", "b.txt", "c.txt"})
        MakeFile(QLatin1String(n));
    TFrame2 &f = Open(W);
    Ctl().SetItemSelected(IndexOf(QStringLiteral("b.txt")), true);
    Ctl().SetItemSelected(IndexOf(QStringLiteral("c.txt")), true);
    // A selection kept by index would now cover a.txt and b.txt instead of b.txt and c.txt, so the
    // checks below tell names from positions.
    MakeFile(QStringLiteral("0-first.txt")); // moves every index by one
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_FALSE(Ctl().ItemSelected(IndexOf(QStringLiteral("a.txt"))));
    EXPECT_TRUE(Ctl().ItemSelected(IndexOf(QStringLiteral("b.txt"))));
    EXPECT_TRUE(Ctl().ItemSelected(IndexOf(QStringLiteral("c.txt"))));
    EXPECT_FALSE(Ctl().ItemSelected(IndexOf(QStringLiteral("0-first.txt"))));
}

} // namespace
