// Folder sizes in a panel's list: Space on a folder, all folders at once, the
// panel shown while a count runs, abort on focus loss, re-sort by size, and
// totals held against du.
#include "test_frame_fixture.h"

#include "../support/CountGate.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/frmLVShellModel.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "panel/frmLVSyncs.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class FolderSizesTest : public FrameTest
{
protected:
    void TearDown() override
    {
        if (Frame && Frame->Controler())
            Frame->Controler()->ModelInUseForThisFS()->DirSizeWorkerHookForTests = {};
        WaitForDetachedWorkers(30000);
        FrameTest::TearDown();
    }
    void Open()
    {
        if (!Frame) {
            MakeFrame();
            Frame->show();
        }
        Frame->ChangePath(W);
    }
    TfrmLVSyncsManager &Lv() const { return *Frame->ListLayer(); }
    QWidget *InfoPanel() const { return Frame->findChild<QWidget *>(QStringLiteral("PanelInfoSizeDir")); }
    int64_t SizeOf(const QString &name) const { return Ctl().GetItemFSItem(IndexOf(name))->LVSize; }
    void FocusItem(const QString &name)
    {
        const int i = IndexOf(name);
        ASSERT_GE(i, 0) << name.toStdString();
        Ctl().SetFocusedItem(i);
        ASSERT_EQ(Lv().FocusedItemIndex(), i);
    }
    void Space()
    {
        int key = Qt::Key_Space;
        TLVShiftState s;
        Frame->OnLVQueryKeyDown(key, s);
    }
    bool Idle()
    {
        return WaitFor([&] { return !Frame->CalcDirSizeRunning(); }, 30000);
    }
    void MakeSized(const QString &rel, int bytes)
    {
        QDir().mkpath(QFileInfo(W + QLatin1Char('/') + rel).path());
        MakeFile(rel, QByteArray(bytes, 'z'));
    }
};

TEST_F(FolderSizesTest, SpaceCountsTheFocusedFolderOnAWorkerThenSelectsIt)
{
    MakeSized(QStringLiteral("alpha/a.bin"), 1200);
    MakeSized(QStringLiteral("alpha/deep/b.bin"), 34);
    MakeSized(QStringLiteral("beta/c.bin"), 5);
    MakeSized(QStringLiteral("file.txt"), 10);
    Open();
    std::mutex lock;
    std::vector<std::thread::id> threads;
    TCountGate gate;
    Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = [&](int64_t entries, int64_t) {
        {
            std::lock_guard<std::mutex> g(lock);
            threads.push_back(std::this_thread::get_id());
        }
        if (entries == 0)
            gate.Hold();
    };
    FocusItem(QStringLiteral("alpha"));
    Space();
    ASSERT_TRUE(gate.WaitReached());
    // While the worker counts, the interface thread is free and the panel says so.
    EXPECT_TRUE(InfoPanel()->isVisible());
    EXPECT_TRUE(Frame->CalcDirSizeRunning());
    // A second request meanwhile does nothing.
    Frame->CalcDirSize(false);
    gate.Release();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(InfoPanel()->isVisible());
    EXPECT_EQ(SizeOf(QStringLiteral("alpha")), 1234);
    EXPECT_LT(SizeOf(QStringLiteral("beta")), 0);
    const int alpha = IndexOf(QStringLiteral("alpha"));
    EXPECT_TRUE(Ctl().ItemSelected(alpha));
    EXPECT_EQ(Lv().FocusedItemIndex(), alpha);
    {
        std::lock_guard<std::mutex> g(lock);
        ASSERT_FALSE(threads.empty());
        for (const std::thread::id &id : threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // Space again on the selected folder only deselects it: nothing is counted.
    threads.clear();
    Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = [&](int64_t, int64_t) {
        std::lock_guard<std::mutex> g(lock);
        threads.push_back(std::this_thread::get_id());
    };
    Space();
    EXPECT_FALSE(InfoPanel()->isVisible());
    EXPECT_FALSE(Ctl().ItemSelected(alpha));
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_TRUE(threads.empty());
}

TEST_F(FolderSizesTest, SpaceThroughTheListShowsTheSelectionOnceTheCountEnds)
{
    MakeSized(QStringLiteral("alpha/a.bin"), 1200);
    MakeSized(QStringLiteral("beta/b.bin"), 34);
    Open();
    auto *label = Frame->findChild<QLabel *>(QStringLiteral("stbLbl2"));
    ASSERT_NE(label, nullptr);
    QAbstractItemView *view = Lv().CurrentListView();
    ASSERT_NE(view, nullptr);
    view->setFocus();

    // Each Space ticks one more folder; the status line tells the new count at
    // once, not the one of the Space before.
    const struct {
        const char *name;
        const char *status;
    } steps[] = {{"alpha", "1 items selected (Files: 0, folders: 1, "},
                 {"beta", "2 items selected (Files: 0, folders: 2, "}};
    for (const auto &step : steps) {
        FocusItem(QString::fromLatin1(step.name));
        QTest::keyClick(view, Qt::Key_Space);
        ASSERT_TRUE(Idle());
        EXPECT_TRUE(Ctl().ItemSelected(IndexOf(QString::fromLatin1(step.name))));
        EXPECT_TRUE(label->text().startsWith(QString::fromLatin1(step.status))) << label->text().toStdString();
    }
    // The counted bytes are in the total too.
    EXPECT_TRUE(label->text().contains(QStringLiteral("1,234")) || label->text().contains(QStringLiteral("1234")))
        << label->text().toStdString();
}

TEST_F(FolderSizesTest, SpaceOnAFileOrOutsideTheReportViewOnlyTogglesTheSelection)
{
    MakeSized(QStringLiteral("alpha/a.bin"), 100);
    MakeSized(QStringLiteral("file.txt"), 10);
    Open();
    const struct
    {
        const char *Item;
        TLVViewMode Mode;
    } cases[] = {{"file.txt", vmReport}, {"alpha", vmIcon}, {"alpha", vmList}, {"file.txt", vmThumbs}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Item) + " in mode " + std::to_string(int(c.Mode)));
        Frame->SetLVViewMode(c.Mode);
        FocusItem(QLatin1String(c.Item));
        const int i = IndexOf(QLatin1String(c.Item));
        const bool before = Ctl().ItemSelected(i);
        Space();
        EXPECT_FALSE(InfoPanel()->isVisible());
        EXPECT_EQ(Ctl().ItemSelected(i), !before);
        Space();
        EXPECT_EQ(Ctl().ItemSelected(i), before);
    }
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    QCoreApplication::processEvents();
    EXPECT_LT(SizeOf(QStringLiteral("alpha")), 0);
    Frame->SetLVViewMode(vmReport);

    // ".." is never counted nor toggled by Space.
    ASSERT_TRUE(Ctl().ItemIsUpDirDotDot(0));
    Ctl().SetFocusedItem(0);
    Space();
    EXPECT_FALSE(InfoPanel()->isVisible());
    EXPECT_FALSE(Ctl().ItemSelected(0));
}

TEST_F(FolderSizesTest, AllFoldersOfALongListingAreCountedAndTheFocusEndsOnTheLast)
{
    // More than 256 items, folders and files mixed.
    for (int i = 0; i < 270; ++i) {
        const QString name = QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
        MakeSized(name + QStringLiteral("/f.bin"), i + 1);
    }
    for (int i = 0; i < 20; ++i)
        MakeSized(QStringLiteral("z%1.txt").arg(i), 7);
    Open();
    ASSERT_GT(Ctl().Count(), 256);
    Frame->CalcDirSize(true);
    EXPECT_TRUE(InfoPanel()->isVisible());
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(InfoPanel()->isVisible());
    int lastFolder = -1;
    for (int i = 0; i < Ctl().Count(); ++i) {
        if (Ctl().ItemIsUpDirDotDot(i) || !Ctl().ItemFolder(i))
            continue;
        lastFolder = i;
        const QString name = Ctl().ItemFileName(i, false);
        EXPECT_EQ(Ctl().GetItemFSItem(i)->LVSize, name.mid(1).toInt() + 1) << name.toStdString();
    }
    EXPECT_EQ(Lv().FocusedItemIndex(), lastFolder);
    // All folders selects nothing.
    for (int i = 0; i < Ctl().Count(); ++i)
        EXPECT_FALSE(Ctl().ItemSelected(i));
}

TEST_F(FolderSizesTest, SortedBySizeTheCountedFoldersTakeTheirPlaces)
{
    MakeSized(QStringLiteral("aaa/x.bin"), 300);
    MakeSized(QStringLiteral("bbb/x.bin"), 100);
    MakeSized(QStringLiteral("ccc/x.bin"), 200);
    Open();
    // Column 2 holds the sizes; column 1, numeric too, the online status.
    const int sizeColumn = 2;
    ASSERT_TRUE(Ctl().ColumnIsSize(sizeColumn));
    // Folders follow the sort column only when asked; otherwise they keep
    // their name order whatever their sizes.
    Frame->SetbSortFolders(true);
    Frame->SortList(sizeColumn, true, true);
    Frame->CalcDirSize(true);
    ASSERT_TRUE(Idle());
    std::vector<QString> folders;
    for (int i = 0; i < Ctl().Count(); ++i)
        if (!Ctl().ItemIsUpDirDotDot(i) && Ctl().ItemFolder(i))
            folders.push_back(Ctl().ItemFileName(i, false));
    EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("bbb"), QStringLiteral("ccc"), QStringLiteral("aaa")}));

    // Descending: the other way round.
    Frame->SortList(sizeColumn, false, true);
    folders.clear();
    for (int i = 0; i < Ctl().Count(); ++i)
        if (!Ctl().ItemIsUpDirDotDot(i) && Ctl().ItemFolder(i))
            folders.push_back(Ctl().ItemFileName(i, false));
    EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("aaa"), QStringLiteral("ccc"), QStringLiteral("bbb")}));
}

TEST_F(FolderSizesTest, LeavingThePanelAbortsAfterTheCurrentFolder)
{
    for (const char *d : {"d1", "d2", "d3", "d4"})
        MakeSized(QLatin1String(d) + QStringLiteral("/f.bin"), 10);
    for (int i = 0; i < 50; ++i)
        MakeSized(QStringLiteral("d2/many/%1.bin").arg(i), 1);
    Open();
    QApplication::setActiveWindow(Frame.get());
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get(), 5000));

    TCountGate gate;
    Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = [&](int64_t entries, int64_t) {
        if (entries == 3)
            gate.Hold();
    };
    Frame->CalcDirSize(true);
    // d1's answer comes back through the event loop before d2 starts.
    ASSERT_TRUE(WaitFor([&] { return gate.IsReached(); }, 30000)); // d2 is being counted
    ASSERT_TRUE(InfoPanel()->hasFocus());
    // The user clicks into the list: the panel loses the focus.
    Lv().CurrentListView()->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(InfoPanel()->isVisible());
    gate.Release();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(SizeOf(QStringLiteral("d1")), 10);
    EXPECT_LT(SizeOf(QStringLiteral("d3")), 0);
    EXPECT_LT(SizeOf(QStringLiteral("d4")), 0);
    // The focus goes to the last folder fully counted.
    EXPECT_EQ(FocusedName(), QStringLiteral("d1"));
}

TEST_F(FolderSizesTest, AFolderChangeDropsARunningCount)
{
    MakeSized(QStringLiteral("d1/f.bin"), 10);
    MakeSized(QStringLiteral("d2/f.bin"), 10);
    MakeDir(QStringLiteral("elsewhere"));
    Open();
    TCountGate gate;
    Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = [&](int64_t, int64_t) { gate.Hold(); };
    Frame->CalcDirSize(true);
    ASSERT_TRUE(gate.WaitReached());
    Frame->ChangePath(W + QStringLiteral("/elsewhere"));
    EXPECT_FALSE(InfoPanel()->isVisible());
    EXPECT_FALSE(Frame->CalcDirSizeRunning());
    gate.Release();
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/elsewhere"));
    EXPECT_FALSE(Frame->CalcDirSizeRunning());
}

// Whatever takes the listing away while a count runs (closing the panel,
// freeing it, switching to another tab), the count stops, nothing measured
// is applied to a record that is gone, and the panel is left idle.
TEST_F(FolderSizesTest, ClosingFreeingOrSwitchingTabsMidCountIsSafe)
{
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 300; ++f)
            MakeSized(QStringLiteral("big%1/f%2.bin").arg(d).arg(f), f % 17);
    MakeDir(QStringLiteral("elsewhere"));
    enum TAction
    {
        Close,
        Free,
        OtherTab
    };
    const struct
    {
        const char *Name;
        TAction Action;
    } cases[] = {{"close", Close}, {"free", Free}, {"other tab", OtherTab}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Frame.reset();
        MakeFrame();
        Frame->show();
        if (c.Action == OtherTab) {
            Frame->ChangePath(W + QStringLiteral("/elsewhere"));
            Frame->NewPageClick();
            ASSERT_EQ(Frame->TabFolder->Count(), 2);
        }
        Frame->ChangePath(W);
        TCountGate gate;
        Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = [&](int64_t entries, int64_t) {
            if (entries == 150)
                gate.Hold();
        };
        Frame->CalcDirSize(true);
        ASSERT_TRUE(gate.WaitReached()); // half-way through the first folder
        switch (c.Action) {
        case Close:
            Frame->LVClose();
            break;
        case Free:
            Frame.reset();
            break;
        case OtherTab:
            Frame->TCFolderTabs->SetActiveIndex(0);
            EXPECT_EQ(Frame->Path(), W + QStringLiteral("/elsewhere"));
            break;
        }
        gate.Release();
        ASSERT_TRUE(WaitForDetachedWorkers(30000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (Frame) {
            EXPECT_FALSE(Frame->CalcDirSizeRunning());
            EXPECT_FALSE(InfoPanel()->isVisible());
        }
        if (c.Action == OtherTab) {
            // Back on the counted folder: nothing of the stopped count was kept
            // past the listing it belonged to, and a new count runs to the end.
            Frame->TCFolderTabs->SetActiveIndex(1);
            ASSERT_EQ(Frame->Path(), W);
            EXPECT_LT(SizeOf(QStringLiteral("big0")), 0);
            Ctl().ModelInUseForThisFS()->DirSizeWorkerHookForTests = {};
            Frame->CalcDirSize(true);
            ASSERT_TRUE(Idle());
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(SizeOf(QStringLiteral("big%1").arg(d)), 2367);
        }
    }
}

// The size shown for a folder is the sum of the apparent sizes (st_size) of
// every entry below it that is not a folder: files, links as their own length
// (never followed), pipes as 0; a file with several names counts once per
// name, as the list shows each name. du counts the folders' own entries too,
// so it is du's apparent total less the folders' sizes.
TEST_F(FolderSizesTest, TheTotalOfAGeneratedTreeMatchesDuLessTheFoldersOwnSizes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("du")).isEmpty())
        GTEST_SKIP() << "du is not installed";
    const QString tree = MakeDir(QStringLiteral("tree"));
    uint32_t seed = 7;
    for (int d = 0; d < 6; ++d) {
        QString folder = QStringLiteral("tree");
        for (int depth = 0; depth <= d % 4; ++depth)
            folder += QStringLiteral("/L%1_%2").arg(depth).arg(d);
        MakeDir(folder);
        for (int f = 0; f < 5; ++f) {
            seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
            MakeSized(folder + QStringLiteral("/f%1.dat").arg(f), int(seed % 70000));
        }
    }
    MakeSized(QStringLiteral("tree/.hidden"), 4321);
    MakeSized(QStringLiteral("tree/empty"), 0);
    // Many entries in one folder make it larger than one block.
    for (int i = 0; i < 300; ++i)
        MakeSized(QStringLiteral("tree/wide/a-rather-long-file-name-number-%1.txt").arg(i), i);
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("../wide/a-rather-long-file-name-number-1.txt"),
                                    tree + QStringLiteral("/L0_0/link-to-file")));
    ASSERT_TRUE(NativeCreateSymlink(tree + QStringLiteral("/wide"), tree + QStringLiteral("/link-to-folder")));
    // A link back up and a link to nothing: never followed, each its own length.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral(".."), tree + QStringLiteral("/L0_2/up")));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("nowhere"), tree + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600), 0);

    auto sumOf = [](const QByteArray &out) {
        int64_t total = 0;
        for (const QByteArray &line : out.split('\n'))
            if (!line.trimmed().isEmpty())
                total += line.trimmed().split('\t').first().toLongLong();
        return total;
    };
    auto countWith = [&](const QString &expectedFrom) -> int64_t {
        Open();
        FocusItem(QStringLiteral("tree"));
        if (Ctl().ItemSelected(IndexOf(QStringLiteral("tree"))))
            Space(); // deselect first
        Space();
        EXPECT_TRUE(Idle());
        Q_UNUSED(expectedFrom);
        return SizeOf(QStringLiteral("tree"));
    };
    const TRunResult dirs =
        testsupport::Run(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("d"),
                                                  QStringLiteral("-printf"), QStringLiteral("%s\\n")});
    ASSERT_EQ(dirs.ExitCode, 0);
    const int64_t foldersOwn = sumOf(dirs.StdOut);
    ASSERT_GT(foldersOwn, 0);

    const TRunResult du =
        testsupport::Run(QStringLiteral("du"), {QStringLiteral("-sb"), QStringLiteral("--apparent-size"), tree});
    ASSERT_EQ(du.ExitCode, 0) << du.StdErr.toStdString();
    EXPECT_EQ(countWith(QStringLiteral("du")), sumOf(du.StdOut) - foldersOwn);

    // A second name of a file: du counts the data once, the list twice
    // (as du does with --count-links).
    ASSERT_EQ(::link(QFile::encodeName(tree + QStringLiteral("/.hidden")).constData(),
                     QFile::encodeName(tree + QStringLiteral("/L0_1/second-name")).constData()),
              0);
    const TRunResult duOnce =
        testsupport::Run(QStringLiteral("du"), {QStringLiteral("-sb"), QStringLiteral("--apparent-size"), tree});
    const TRunResult duLinks =
        testsupport::Run(QStringLiteral("du"), {QStringLiteral("-sbl"), QStringLiteral("--apparent-size"), tree});
    ASSERT_EQ(duLinks.ExitCode, 0);
    const int64_t shown = countWith(QStringLiteral("du -l"));
    EXPECT_EQ(shown, sumOf(duLinks.StdOut) - foldersOwn);
    EXPECT_EQ(shown, sumOf(duOnce.StdOut) - foldersOwn + 4321);

    // Space on a link to a folder counts what it leads to, as opening it shows.
    Frame->ChangePath(tree);
    FocusItem(QStringLiteral("link-to-folder"));
    ASSERT_TRUE(Ctl().ItemFolder(IndexOf(QStringLiteral("link-to-folder"))));
    Space();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(SizeOf(QStringLiteral("link-to-folder")), 299 * 300 / 2);
}

} // namespace
