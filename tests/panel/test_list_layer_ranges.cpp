// Rows inserted and removed among the others in the list layer: the focused
// row and the rows already prepared stay with their items, and a folder the
// shell model reads in batches ends painted in the model's order.
#include "../support/ShellModelFixture.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "models/frmLVShellModel.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsModel.h"

#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Shows one 700 by 400 report-style layer. Its text callback forwards to Texts, so a test can
// install its source of texts after SetUp; while Texts is empty, calling it would throw, so the
// text is left as it came.
class ListLayerRangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Window = std::make_unique<QWidget>();
        Window->resize(700, 400);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setGeometry(0, 0, 700, 400);
        Layer->SetViewMode(vmReport);
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            if (Texts)
                Texts(i, column, text);
        };
        Window->show();
    }

    QString Row(int i) const { return Layer->ItemModel()->data(Layer->ItemModel()->index(i, 0)).toString(); }

    // Declared before Window, so it is destroyed after the window and the layer's callback does
    // not outlive the function it reads.
    std::function<void(int32_t, int32_t, QString &)> Texts;
    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;
};

} // namespace

TEST_F(ListLayerRangesTest, InsertedAndRemovedRunsKeepTheFocusAndPreparationWithTheirRows)
{
    struct TCase
    {
        const char *Title;
        bool Insert;
        TItemRangeList Ranges;
        int32_t FocusBefore;
        int32_t FocusAfter;
        int32_t CountAfter;
    };
    // Insert runs use positions in the finished list and apply in order: focus 5 becomes 7 after
    // {0, 2}, then 10 after {6, 3}, and {15, 1} lies behind it. Removing {1, 2} and {4, 1} takes
    // three rows from before focus 8, leaving 5.
    const TCase cases[] = {
        {"one run before the focus", true, {{2, 3}}, 5, 8, 13},
        {"runs around the focus", true, {{0, 2}, {6, 3}, {15, 1}}, 5, 10, 16},
        {"a run after the focus", true, {{9, 4}}, 5, 5, 14},
        {"removed before the focus", false, {{1, 2}, {4, 1}}, 8, 5, 7},
        {"removed after the focus", false, {{6, 4}}, 2, 2, 6},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        Layer->SetItemsCount(10);
        Layer->SetFocusedItemIndex(c.FocusBefore);
        // Rows are prepared by hand, because nothing is painted in this loop. All ten start
        // prepared, so a false answer later means the state was lost.
        for (int i = 0; i < 10; ++i)
            Layer->ItemModel()->PrepareRow(i);
        if (c.Insert)
            Layer->InsertItems(c.Ranges);
        else
            Layer->RemoveItems(c.Ranges);
        EXPECT_EQ(Layer->ItemsCount(), c.CountAfter);
        EXPECT_EQ(Layer->FocusedItemIndex(), c.FocusAfter);
        for (int32_t row = 0; row < 10; ++row) {
            // A row's new position: {2, 3} sends row 2 to 5 and leaves row 1 alone. A removed row
            // maps to a negative number and is skipped.
            const int32_t now = c.Insert ? RowAfterInsert(row, c.Ranges) : RowAfterRemove(row, c.Ranges);
            if (now >= 0) {
                EXPECT_TRUE(Layer->ItemModel()->RowPrepared(now)) << row << " -> " << now;
            }
        }
        if (c.Insert) {
            for (const TItemRange &r : c.Ranges) {
                for (int32_t row = r.Index; row < r.Index + r.Count; ++row) {
                    EXPECT_FALSE(Layer->ItemModel()->RowPrepared(row)) << row;
                }
            }
        }
    }
}

TEST_F(ListLayerRangesTest, AFolderReadInBatchesEndsPaintedInTheModelsOrder)
{
    InitGlobalVariables();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // 389 and 600 share no factor, so the numbers 0 to 599 each occur once but out of order: 0,
    // 389, 178, 567.
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(testsupport::WriteFile(tmp.path() + QStringLiteral("/n%1.txt").arg((i * 389) % 600), "x"));
    QObject events;
    testsupport::TTestShellModel model;
    model.InitFS(Layer, &events);
    Texts = [&](int32_t i, int32_t column, QString &text) { model.ListviewGetText(uint32_t(i), column, text, sfByte); };
    Layer->OnLVQueryInitItem = [&](int32_t i) { model.InitFSItems(i, i); };

    // The worker stops after 150 entries until the test lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    model.FirstBatchBudgetMs = 0;
    model.FirstBatchMinItems = 0;
    // The predicate keeps the worker from sleeping if the release came first, and from going on
    // after a spurious wake-up.
    model.ListingWorkerHookForTests = [&](int64_t read) {
        std::unique_lock<std::mutex> l(lock);
        if (read == 150)
            changed.wait(l, [&] { return released; });
    };
    model.SetPath(tmp.path(), true);
    // 150 entries read so far plus the entry for the parent folder.
    ASSERT_TRUE(testsupport::WaitFor([&] { return model.Count() == 151; }, 60000));
    Layer->VirtualTree()->viewport()->grab();
    // The item is kept by pointer, since entries arriving later can change its index from 40.
    const PFSItem focused = model.Items(40);
    ASSERT_TRUE(model.SetFocusedItem(40, true));
    {
        // Set under the mutex, so the worker cannot test the flag and fall asleep between the
        // change and the notification.
        std::lock_guard<std::mutex> l(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(model.WaitForListing(60000));
    Layer->VirtualTree()->viewport()->grab();

    QString why;
    EXPECT_TRUE(model.IsConsistent(&why)) << why.toStdString();
    ASSERT_EQ(Layer->ItemsCount(), 601);
    for (int i = 0; i < model.Count(); ++i)
        ASSERT_EQ(Row(i), model.Items(i)->DisplayName) << i;
    EXPECT_EQ(Layer->FocusedItemIndex(), focused->IndexInList);
    EXPECT_EQ(model.GetFSItemFocused(), focused);
    GlobalThreadManager()->FlushMessageCache(&events, 0);
}
