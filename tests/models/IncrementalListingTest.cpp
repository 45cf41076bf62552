// The shell folder model reading a real folder on its worker: a listing held
// part-way shows its first batch before the end, batches merge into their
// sorted places while focus and selection stay on their items, a refresh in
// the middle applies the difference, and the end is the order a whole
// listing gives. Also: a listing looks at each entry once on either road.
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/TLListingPace.h"
#include "models/frmLVShellModel.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../support/ShellModelFixture.h"

using namespace testsupport;

namespace {

// Holds the listing worker when it is about to read entry number At, until
// Release; a hold that is never released lets go when the test ends.
class TWorkerHold
{
public:
    explicit TWorkerHold(int64_t at) : FAt(at) {}
    ~TWorkerHold() { Release(); }

    std::function<void(int64_t)> Hook()
    {
        return [this](int64_t read) {
            std::unique_lock<std::mutex> lock(FLock);
            if (read != FAt || FReleased)
                return;
            FReached = true;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FReleased; });
        };
    }
    bool Reached()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FReached;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    const int64_t FAt;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReached = false;
    bool FReleased = false;
};

// A model on a list layer of its own. Held: it shows what it has read at
// once (a held worker is never waited for); whole: it shows folders whole.
struct TOwnModel
{
    enum TMode
    {
        Held,
        Whole
    };
    explicit TOwnModel(TMode mode, bool throughShell = true)
    {
        Model.InitFS(&Lv, nullptr);
        Model.EnumFileSystemTroughShell = throughShell;
        Model.FirstBatchBudgetMs = mode == Held ? 0 : 600000;
        Model.FirstBatchMinItems = mode == Held ? 0 : 1000;
    }
    TFakeLVSyncsManager Lv;
    TTestShellModel Model;
};

class IncrementalListingTest : public ::testing::Test
{
protected:
    static constexpr int kFiles = 1500;

    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // Names in an order readdir does not keep, sizes in no order either.
        for (int i = 0; i < kFiles; ++i) {
            const int n = (i * 7919) % kFiles;
            ASSERT_TRUE(WriteFile(Root + QStringLiteral("/f%1.dat").arg(n), QByteArray((n * 31) % 97, 'x')));
        }
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/dir%1").arg(i)));
        Model.InitFS(&Lv, &Window);
        Model.SetAlternativeView(nullptr);
    }
    void TearDown() override { GlobalThreadManager()->FlushMessageCache(&Window, 0); }

    // The names in list order.
    static QStringList Names(const TIShellFolderList &model)
    {
        QStringList names;
        for (int i = 0; i < model.Count(); ++i)
            names << model.Items(i)->DisplayName;
        return names;
    }
    // The whole folder read before it is shown, as the same sort orders it.
    QStringList WholeListing(int column, bool ascending)
    {
        TOwnModel own(TOwnModel::Whole);
        TTestShellModel &whole = own.Model;
        whole.SetSortOrderAsc(ascending);
        whole.SetSortColumnIndex(column);
        whole.SetPath(Root, true);
        EXPECT_FALSE(whole.IsListing());
        return Names(whole);
    }
    void ExpectConsistent(TIShellFolderList &model)
    {
        QString why;
        EXPECT_TRUE(model.IsConsistent(&why)) << why.toStdString();
    }
    int Listed() const { return Model.Count() - 1; } // without ".."

    QTemporaryDir FTmp;
    QString Root;
    QObject Window;
    TFakeLVSyncsManager Lv;
    TTestShellModel Model;
};

} // namespace

TEST_F(IncrementalListingTest, FirstBatchShownBeforeTheEndThenMergedInOrder)
{
    for (const bool throughShell : {true, false}) {
        SCOPED_TRACE(throughShell ? "through the namespace" : "direct");
        for (const auto &[column, ascending] : {std::pair{0, true}, std::pair{2, false}}) {
            SCOPED_TRACE(column);
            TWorkerHold first(300);
            TWorkerHold second(900);
            TOwnModel own(TOwnModel::Held, throughShell);
            TTestShellModel &model = own.Model;
            TFakeLVSyncsManager &lv = own.Lv;
            model.SetSortOrderAsc(ascending);
            model.SetSortColumnIndex(column);
            model.ListingWorkerHookForTests = [&](int64_t read) {
                first.Hook()(read);
                second.Hook()(read);
            };
            int progress = 0;
            model.OnListingProgress = [&](TIShellFolderList *, bool) {
                ++progress;
                QString why;
                EXPECT_TRUE(model.IsConsistent(&why)) << why.toStdString();
            };
            model.SetPath(Root, true);
            ASSERT_TRUE(model.IsListing());
            ASSERT_TRUE(WaitFor([&] { return model.Count() - 1 == 300; }, 60000)) << model.Count();
            EXPECT_TRUE(first.Reached());
            EXPECT_TRUE(model.IsListing());
            EXPECT_EQ(lv.Count, model.Count());
            ExpectConsistent(model);
            EXPECT_TRUE(model.Items(0)->IsUpDir);

            first.Release();
            ASSERT_TRUE(WaitFor([&] { return model.Count() - 1 == 900; }, 60000)) << model.Count();
            ExpectConsistent(model);
            second.Release();
            ASSERT_TRUE(model.WaitForListing(60000));
            EXPECT_GT(progress, 1);
            EXPECT_EQ(lv.Count, model.Count());
            EXPECT_EQ(model.NbrOfFiles, kFiles);
            EXPECT_EQ(model.NbrOfFolders, 20);
            ExpectConsistent(model);
            EXPECT_EQ(Names(model), WholeListing(column, ascending));
        }
    }
}

TEST_F(IncrementalListingTest, FocusAndSelectionStayOnTheirItemsWhileBatchesArrive)
{
    TWorkerHold first(200);
    TWorkerHold second(1000);
    Model.FirstBatchBudgetMs = 0;
    Model.FirstBatchMinItems = 0;
    Model.ListingWorkerHookForTests = [&](int64_t read) {
        first.Hook()(read);
        second.Hook()(read);
    };
    Model.SetPath(Root, true);
    ASSERT_TRUE(WaitFor([&] { return Listed() == 200; }, 60000));

    // The user focuses an item and selects a few while the rest arrives.
    const PFSItem focused = Model.Items(Model.Count() / 2);
    ASSERT_TRUE(Model.SetFocusedItem(focused->IndexInList, true));
    QList<PFSItem> selected;
    for (int i = 1; i < Model.Count(); i += 17) {
        Model.Items(i)->Selected = true;
        selected << Model.Items(i);
    }
    first.Release();
    ASSERT_TRUE(WaitFor([&] { return Listed() == 1000; }, 60000));
    second.Release();
    ASSERT_TRUE(Model.WaitForListing(60000));

    ExpectConsistent(Model);
    EXPECT_EQ(Model.GetFSItemFocused(), focused);
    EXPECT_TRUE(focused->Focused);
    EXPECT_EQ(Lv.Focused, focused->IndexInList);
    int stillSelected = 0;
    for (int i = 0; i < Model.Count(); ++i)
        if (Model.Items(i)->Selected) {
            EXPECT_TRUE(selected.contains(Model.Items(i))) << Model.Items(i)->DisplayName.toStdString();
            ++stillSelected;
        }
    EXPECT_EQ(stillSelected, selected.size());
}

TEST_F(IncrementalListingTest, APreselectedItemReadLateTakesTheFocusUnlessTheUserMoved)
{
    // The item to preselect is read after the hold: readdir's order decides
    // which name that is, so it is taken from a whole reading.
    QStringList order;
    {
        TNativeDirReader reader(Root);
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd))
            order << fd.cFileName;
    }
    ASSERT_GT(order.size(), 600);
    const QString late = order.at(500);
    for (const bool userMoves : {false, true}) {
        SCOPED_TRACE(userMoves);
        TWorkerHold hold(100);
        TOwnModel own(TOwnModel::Held);
        TTestShellModel &model = own.Model;
        model.ListingWorkerHookForTests = hold.Hook();
        TPidlGuard folder(GetPIDLFromPath(Root));
        TPidlGuard file(GetPIDLFromPath(Root + QLatin1Char('/') + late));
        model.SetPath(folder.P, file.P, 0);
        ASSERT_TRUE(WaitFor([&] { return model.Count() - 1 == 100; }, 60000));
        if (userMoves)
            model.SetFocusedItem(3, true);
        const PFSItem before = model.GetFSItemFocused();
        hold.Release();
        ASSERT_TRUE(model.WaitForListing(60000));
        ExpectConsistent(model);
        if (userMoves)
            EXPECT_EQ(model.GetFSItemFocused(), before);
        else
            EXPECT_EQ(model.GetFSItemFocused()->DisplayName, late);
    }
}

TEST_F(IncrementalListingTest, ARefreshDuringAListingAppliesTheDifference)
{
    TWorkerHold hold(400);
    Model.FirstBatchBudgetMs = 0;
    Model.FirstBatchMinItems = 0;
    Model.ListingWorkerHookForTests = hold.Hook();
    Model.SetPath(Root, true);
    ASSERT_TRUE(WaitFor([&] { return Listed() == 400; }, 60000));

    // Marks on items already listed.
    PFSItem kept = nullptr;
    PFSItem removed = nullptr;
    PFSItem grown = nullptr;
    for (int i = 1; i < Model.Count() && !(kept && removed && grown); ++i) {
        PFSItem item = Model.Items(i);
        if (item->IsFolder)
            continue;
        if (!kept)
            kept = item;
        else if (!removed)
            removed = item;
        else
            grown = item;
    }
    ASSERT_TRUE(kept && removed && grown);
    kept->Selected = true;
    grown->Selected = true;
    const QString keptName = kept->DisplayName;
    const QString grownName = grown->DisplayName;
    ASSERT_TRUE(Model.SetFocusedItem(kept->IndexInList, true));

    // The folder changes, and the panel refreshes before the listing ended.
    ASSERT_EQ(::unlink(ToNativePath(Root + QLatin1Char('/') + removed->DisplayName).constData()), 0);
    ASSERT_TRUE(WriteFile(Root + QLatin1Char('/') + grownName, QByteArray(5000, 'g')));
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/new-file.txt"), "n"));
    Model.ListingWorkerHookForTests = nullptr;
    Model.FirstBatchBudgetMs = 600000;
    Model.ReReadSource();
    hold.Release();
    ASSERT_TRUE(Model.WaitForListing(60000));

    ExpectConsistent(Model);
    EXPECT_EQ(Listed(), kFiles + 20); // one gone, one new
    EXPECT_EQ(Model.NbrOfFiles, kFiles);
    EXPECT_EQ(Lv.Count, Model.Count());
    // The unchanged item is the same record, still focused and selected; the
    // changed one is read anew with its mark.
    EXPECT_EQ(Model.GetFSItemFocused(), kept);
    EXPECT_TRUE(kept->Selected);
    const int grownAt = Model.FindLVIndexByCaption(grownName);
    ASSERT_GE(grownAt, 0);
    EXPECT_EQ(Model.Items(grownAt)->DisplayName, grownName);
    EXPECT_EQ(Model.Items(grownAt)->FileData.FileSize(), 5000);
    EXPECT_TRUE(Model.Items(grownAt)->Selected);
    QStringList expected = WholeListing(0, true);
    EXPECT_EQ(Names(Model), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("new-file.txt")));
    EXPECT_EQ(keptName, kept->DisplayName);
}

TEST_F(IncrementalListingTest, AReReadKeepsRecordsAndMovesTheFocusOffAVanishedItem)
{
    Model.FirstBatchBudgetMs = 600000;
    Model.SetPath(Root, true);
    ASSERT_FALSE(Model.IsListing());
    Model.SortList(2); // by size, so a grown file moves
    const int focusAt = Model.Count() / 3;
    PFSItem focused = Model.Items(focusAt);
    ASSERT_FALSE(focused->IsFolder);
    ASSERT_TRUE(Model.SetFocusedItem(focusAt, true));
    PFSItem other = Model.Items(focusAt + 5);
    Model.InitFSItems(0, Model.Count() - 1);
    ASSERT_FALSE(other->Empty);

    // Nothing changed: every record stays, completed as it was.
    Model.ReReadSource();
    ExpectConsistent(Model);
    EXPECT_EQ(Model.Items(focusAt), focused);
    EXPECT_EQ(Model.GetFSItemFocused(), focused);
    EXPECT_FALSE(other->Empty);

    // The focused file goes: the focus stays on its row.
    ASSERT_EQ(::unlink(ToNativePath(focused->FullPath()).constData()), 0);
    Model.ReReadSource();
    ExpectConsistent(Model);
    EXPECT_EQ(Listed(), kFiles + 20 - 1);
    EXPECT_EQ(Lv.Focused, focusAt);
    EXPECT_TRUE(Model.Items(focusAt)->Focused);
}

TEST_F(IncrementalListingTest, EachEntryIsLookedAtOnceOnEitherRoad)
{
    for (const bool throughShell : {true, false}) {
        SCOPED_TRACE(throughShell ? "through the namespace" : "direct");
        TOwnModel own(TOwnModel::Whole, throughShell);
        TTestShellModel &model = own.Model;
        TPidlGuard list(GetPIDLFromPath(Root));
        TShellFolderPtr folder;
        ASSERT_TRUE(SUCCEEDED(TLDesktopFolder->BindToObject(list.P, &folder)));
        const uint64_t before = NativeStatCount();
        ASSERT_TRUE(model.PopulateIDList(list.P, folder, throughShell));
        const uint64_t looks = NativeStatCount() - before;
        EXPECT_EQ(model.Count(), kFiles + 20);
        // One look per entry, and one at the folder itself.
        EXPECT_LE(looks, uint64_t(kFiles + 20 + 1));
    }
}

TEST_F(IncrementalListingTest, BothRoadsGiveTheSameItems)
{
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/.hidden"), "h"));
    ASSERT_EQ(::symlink("f1.dat", ToNativePath(Root + QStringLiteral("/link")).constData()), 0);
    const auto listing = [&](bool throughShell) {
        TOwnModel own(TOwnModel::Whole, throughShell);
        TTestShellModel &model = own.Model;
        model.bShowHiddenSystem = true;
        model.SetPath(Root, true);
        QStringList out;
        for (int i = 0; i < model.Count(); ++i) {
            const PFSItem item = model.Items(i);
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(item->DisplayName, item->FullPath())
                       .arg(item->IsFolder)
                       .arg(item->IsLink)
                       .arg(item->IsFileSystem)
                       .arg(item->FileData.FileSize());
        }
        return out;
    };
    const QStringList shell = listing(true);
    EXPECT_EQ(shell, listing(false));
    EXPECT_TRUE(shell.contains(QStringLiteral(".hidden|%1/.hidden|0|0|1|1").arg(Root)));
    EXPECT_TRUE(shell.contains(QStringLiteral("link|%1/link|0|1|1|%2").arg(Root).arg((1 * 31) % 97)));
}

TEST_F(IncrementalListingTest, ClosingDuringAListingIsSafe)
{
    TWorkerHold hold(100);
    {
        TOwnModel own(TOwnModel::Held);
        TTestShellModel &model = own.Model;
        model.ListingWorkerHookForTests = hold.Hook();
        model.SetPath(Root, true);
        ASSERT_TRUE(WaitFor([&] { return hold.Reached(); }, 60000));
    }
    hold.Release();
    // The worker ends on its own; what it read goes with it.
    EXPECT_TRUE(WaitForDetachedWorkers(60000));
    QCoreApplication::processEvents();
}

TEST(ListingPaceTest, BatchesDoubleAndASlowMergeSpacesThemOut)
{
    using namespace std::chrono_literals;
    using TLListingPace::BatchDue;
    const struct
    {
        int64_t Waiting;
        int64_t HandedOver;
        std::chrono::milliseconds SinceLastPost;
        std::chrono::milliseconds LastMerge;
        bool Now;
        bool Due;
    } cases[] = {
        {0, 5000, 10s, 0ms, true, false},           // nothing to hand over
        {10, 10, 0ms, 0ms, true, true},             // the worker is about to wait
        {4096, 4096, 0ms, 0ms, false, true},        // a first batch of the minimum
        {4095, 4095, 0ms, 0ms, false, false},       // not yet
        {500000, 1000000, 0ms, 5s, false, true},    // as many as listed: doubles
        {100, 100100, 249ms, 0ms, false, false},    // a slow folder, too soon
        {100, 100100, 250ms, 0ms, false, true},     // a slow folder, every 250 ms
        {1000, 901000, 300ms, 100ms, false, false}, // a large list: merging keeps its share
        {1000, 901000, 799ms, 100ms, false, false},
        {1000, 901000, 800ms, 100ms, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Waiting << " waiting of " << c.HandedOver << ", "
                                        << c.SinceLastPost.count() << " ms since, merge " << c.LastMerge.count()
                                        << " ms");
        EXPECT_EQ(BatchDue(c.Waiting, c.HandedOver, c.SinceLastPost, c.LastMerge, c.Now), c.Due);
    }
}
