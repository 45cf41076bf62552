// The rubber band's start, threshold, clamping and snapshot arithmetic over a
// column of 20-px rows 100 px wide, with empty space to their right.
#include "panel/TLRubberBandRules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRow = 20;
constexpr int kThreshold = 4;
// Rows end at x = 99 and the eight of them at y = 159, so everything to the right or below is
// empty space where a band can start.
const QSize kClient(300, 200);

// The fixture plays the list: Selected is its real state, while Calls records each change the band
// asks for, in order. Selected must have Count entries when a band starts, because the snapshot is
// copied from it.
class RubberBandRulesTest : public ::testing::Test
{
protected:
    int32_t Count = 8;
    TBooleanArray Selected = TBooleanArray(8, false);
    std::vector<std::pair<int32_t, bool>> Calls;
    TSelRectRules Band{Host()};

    TSelRectRules::THost Host()
    {
        TSelRectRules::THost h;
        h.ItemsCount = [this] { return Count; };
        h.GetDisplayRect = [this](int32_t i) { return i >= 0 && i < Count ? QRect(0, i * kRow, 100, kRow) : QRect(); };
        h.GetItemAt = [this](QPoint p) {
            // Integer division rounds towards zero, so a y of -5 would also give row 0; the
            // separate test of p.y() below keeps points above the list from hitting it.
            const int32_t i = p.y() / kRow;
            return p.x() >= 0 && p.x() < 100 && p.y() >= 0 && i < Count ? i : -1;
        };
        h.OnQuerySelectionSnapShot = [this](TBooleanArray &s) { s = Selected; };
        h.OnLVItemSelChngdByList = [this](int32_t i, bool on) {
            // Recorded before the range check, so a call with a bad index is still visible to the
            // tests.
            Calls.emplace_back(i, on);
            if (i >= 0 && static_cast<size_t>(i) < Selected.size())
                Selected[static_cast<size_t>(i)] = on;
        };
        return h;
    }

    // Press and Move make the same call. The band's own state tells them apart: while hidden, a
    // pressed button tries to start it, and while shown it moves the free corner.
    bool Press(QPoint p) { return Band.MouseEvent(true, p, kClient, true, kThreshold); }
    bool Move(QPoint p) { return Band.MouseEvent(true, p, kClient, true, kThreshold); }
    bool Release(QPoint p) { return Band.MouseEvent(false, p, kClient, true, kThreshold); }
    std::vector<int32_t> SelectedIndexes() const
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < Selected.size(); ++i)
            if (Selected[i])
                out.push_back(static_cast<int32_t>(i));
        return out;
    }
};

TEST_F(RubberBandRulesTest, StartsOnlyOverEmptySpaceWithTheSettingAndHandler)
{
    EXPECT_FALSE(Press({50, 30})); // over item 1
    EXPECT_FALSE(Band.Shown());
    EXPECT_FALSE(Band.MouseEvent(true, {200, 30}, kClient, false, kThreshold)); // setting off
    EXPECT_FALSE(Band.Shown());

    TSelRectRules::THost noHandler = Host();
    // Without this handler the band could not report any selection, so it refuses to start even
    // over empty space.
    noHandler.OnLVItemSelChngdByList = nullptr;
    TSelRectRules without(noHandler);
    EXPECT_FALSE(without.MouseEvent(true, {200, 30}, kClient, true, kThreshold));
    EXPECT_FALSE(without.Shown());

    EXPECT_TRUE(Press({200, 30}));
    EXPECT_TRUE(Band.Shown());
    EXPECT_EQ(Band.SelRectOriginPt(), QPoint(200, 30));
    EXPECT_FALSE(Release({200, 30}));
    EXPECT_FALSE(Band.Shown());
    EXPECT_TRUE(Calls.empty());
}

TEST_F(RubberBandRulesTest, MovesWithinTheThresholdOnEitherAxisChangeNothing)
{
    ASSERT_TRUE(Press({200, 45}));
    // Both axes must pass the threshold. The first point is 180 pixels away across but exactly 4
    // down, and a distance equal to the threshold still does not count.
    for (const QPoint p :
         {QPoint(20, 45 + kThreshold), QPoint(20, 45 - 2), QPoint(200 - kThreshold, 150), QPoint(200 + 3, 0)}) {
        EXPECT_FALSE(Move(p)) << p.x() << "," << p.y();
        EXPECT_EQ(Band.Band(), QRect(200, 45, 0, 0));
    }
    EXPECT_TRUE(Calls.empty());
    // Five pixels on each axis is the first distance that counts, and the band then spans the full
    // way from the origin, not just the part beyond the threshold.
    EXPECT_TRUE(Move({200 - kThreshold - 1, 45 + kThreshold + 1}));
    EXPECT_EQ(Band.Band(), QRect(195, 45, 5, 5));
}

TEST_F(RubberBandRulesTest, PointIsClampedToTheClientArea)
{
    ASSERT_TRUE(Press({150, 100}));
    // The point becomes (0, 200): the limit is the client's height itself, not height - 1. The
    // rectangle is normalised, so the origin at (150, 100) may end up as any corner.
    EXPECT_TRUE(Move({-50, 500}));
    EXPECT_EQ(Band.Band(), QRect(QPoint(0, 100), QSize(150, 100)));
    EXPECT_TRUE(Move({900, -20}));
    EXPECT_EQ(Band.Band(), QRect(QPoint(150, 0), QSize(150, 100)));
}

TEST_F(RubberBandRulesTest, ShrinkingGivesLeftItemsTheirSnapshotStateBack)
{
    Selected[4] = true; // selected before the band: stays selected
    Selected[7] = true;
    ASSERT_TRUE(Press({200, 65})); // beside item 3
    ASSERT_TRUE(Move({50, 115}));  // covers rows 3..5
    EXPECT_EQ(Band.ItemsUnderSelRect(), (TIntegerArray{3, 4, 5}));
    EXPECT_EQ(Calls, (std::vector<std::pair<int32_t, bool>>{{3, true}, {4, true}, {5, true}}));
    EXPECT_EQ(SelectedIndexes(), (std::vector<int32_t>{3, 4, 5, 7}));

    Calls.clear();
    ASSERT_TRUE(Move({50, 75})); // only row 3
    // Items that left the band come first and get their snapshot state, so 4 stays on and 5 goes
    // off. Those still covered are then selected again, even if nothing changed.
    EXPECT_EQ(Calls, (std::vector<std::pair<int32_t, bool>>{{4, true}, {5, false}, {3, true}}));
    EXPECT_EQ(SelectedIndexes(), (std::vector<int32_t>{3, 4, 7}));

    // Up past the origin: rows 0..3, in index order; nothing left the band.
    Calls.clear();
    // The band now spans y 5 to 65, which still touches row 3 because that row starts at 60.
    ASSERT_TRUE(Move({50, 5}));
    EXPECT_EQ(Band.ItemsUnderSelRect(), (TIntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(Calls, (std::vector<std::pair<int32_t, bool>>{{0, true}, {1, true}, {2, true}, {3, true}}));

    // Back into empty space right of the rows: everything returns.
    Calls.clear();
    ASSERT_TRUE(Move({250, 5}));
    EXPECT_TRUE(Band.ItemsUnderSelRect().empty());
    EXPECT_EQ(SelectedIndexes(), (std::vector<int32_t>{4, 7}));
}

TEST_F(RubberBandRulesTest, ItemsBeyondTheSnapshotAreLeftAsTheyAre)
{
    ASSERT_TRUE(Press({200, 5}));
    // The snapshot was taken at the press and still holds eight states, so items 8 and 9 can be
    // selected by the band but have no earlier state to return to.
    Count = 10; // the list grew while the band was drawn
    Selected.resize(10, false);
    ASSERT_TRUE(Move({50, 195}));
    EXPECT_EQ(Band.ItemsUnderSelRect().size(), 10u);
    Calls.clear();
    // Only rows 0 and 1 remain covered. Rows 2 to 7 are restored to unselected, while 8 and 9 are
    // skipped and keep the selection the band gave them.
    ASSERT_TRUE(Move({50, 25}));
    for (const auto &[index, on] : Calls)
        EXPECT_LT(index, 8) << "index " << index << " has no snapshot state";
    EXPECT_TRUE(Selected[8]);
    EXPECT_TRUE(Selected[9]);
    EXPECT_FALSE(Selected[7]);
}

TEST_F(RubberBandRulesTest, EmptyListMakesTheBandANoOp)
{
    Count = 0;
    Selected.clear();
    // The same point over item 1 refuses a band in a filled list; with Count at 0 the whole client
    // area is empty space.
    ASSERT_TRUE(Press({50, 30}));
    EXPECT_TRUE(Move({250, 150}));
    EXPECT_TRUE(Band.ItemsUnderSelRect().empty());
    EXPECT_TRUE(Calls.empty());
    Band.Hide();
    EXPECT_FALSE(Band.Shown());
}

} // namespace
