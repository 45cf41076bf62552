// The arithmetic of the two side widths: maximise, equalise, arrange, the
// share after a drag and the left width after a resize.
#include <gtest/gtest.h>

#include "app/TLPaneWidths.h"

namespace {

TEST(PaneWidths, ArrangeRoundsHalvesToEvenAndSetsTheShare)
{
    struct TCase
    {
        int32_t L, R, Percent, Left;
    };
    const TCase cases[] = {
        {500, 501, 30, 300}, // 300.3
        {500, 500, 30, 300}, // exact
        {10, 0, 50, 5},      // exact
        {0, 5, 50, 2},       // 2.5 -> 2 (even)
        {0, 15, 30, 4},      // 4.5 -> 4 (even)
        {0, 25, 70, 18},     // 17.5 -> 18 (even)
        {0, 1007, 20, 201},  // 201.4
        {0, 1003, 80, 802},  // 802.4
        {0, 1009, 60, 605},  // 605.4
        {600, 401, 40, 400}, // 400.4
        {1, 0, 50, 0},       // 0.5 -> 0 (even)
        {0, 0, 50, 0},       // nothing to share
    };
    for (const TCase &c : cases) {
        const TPaneWidths w = ArrangeWidths(c.L, c.R, c.Percent);
        EXPECT_EQ(w.LeftWidth, c.Left) << c.L << "+" << c.R << " at " << c.Percent;
        EXPECT_EQ(w.SplitterPercent, c.Percent);
    }
}

TEST(PaneWidths, EqualizeRoundsHalvesToEvenAndRecomputesTheShare)
{
    struct TCase
    {
        int32_t L, R, Left, Percent;
    };
    const TCase cases[] = {
        {1001, 0, 500, 49},                // 500.5 -> 500; 500 * 100 / 1001 = 49.95 -> 49
        {0, 1003, 502, 50},                // 501.5 -> 502
        {300, 700, 500, 50}, {1, 0, 0, 0}, // 0.5 -> 0
        {3, 0, 2, 66},                     // 1.5 -> 2
    };
    for (const TCase &c : cases) {
        const TPaneWidths w = EqualizeWidths(c.L, c.R, 77);
        EXPECT_EQ(w.LeftWidth, c.Left) << c.L << "+" << c.R;
        EXPECT_EQ(w.SplitterPercent, c.Percent) << c.L << "+" << c.R;
    }
}

TEST(PaneWidths, MaximizeLeavesTheOtherSideAtItsMinimum)
{
    TPaneWidths w = MaximizeLeftWidths(400, 600, 150, 40);
    EXPECT_EQ(w.LeftWidth, 850);
    EXPECT_EQ(w.SplitterPercent, 85);

    w = MaximizeRightWidths(400, 600, 150, 40);
    EXPECT_EQ(w.LeftWidth, 150);
    EXPECT_EQ(w.SplitterPercent, 15);

    // A minimum wider than the window never gives a negative side or a
    // share beyond 0..100.
    w = MaximizeLeftWidths(100, 100, 500, 50);
    EXPECT_EQ(w.LeftWidth, 0);
    EXPECT_EQ(w.SplitterPercent, 0);
    w = MaximizeRightWidths(100, 100, 500, 50);
    EXPECT_EQ(w.LeftWidth, 200);
    EXPECT_EQ(w.SplitterPercent, 100);

    // Sides not laid out yet: the share stays.
    w = MaximizeRightWidths(0, 0, 0, 42);
    EXPECT_EQ(w.LeftWidth, 0);
    EXPECT_EQ(w.SplitterPercent, 42);
}

TEST(PaneWidths, DragRecomputesTheShareTruncatingAndKeepsItWithoutWidth)
{
    EXPECT_EQ(SplitterPercentFromWidths(333, 667, 50), 33);
    EXPECT_EQ(SplitterPercentFromWidths(999, 1, 50), 99); // 99.9 truncated
    EXPECT_EQ(SplitterPercentFromWidths(1, 999, 50), 0);  // 0.1 truncated
    EXPECT_EQ(SplitterPercentFromWidths(1000, 0, 50), 100);
    EXPECT_EQ(SplitterPercentFromWidths(0, 0, 37), 37); // no division by zero
    // Large widths do not overflow the multiplication.
    EXPECT_EQ(SplitterPercentFromWidths(30000000, 70000000, 50), 30);
}

TEST(PaneWidths, ResizeKeepsTheShare)
{
    // Dragged to 333 of 1000: 33 %; the window then grows to 1500 of sides.
    const int32_t percent = SplitterPercentFromWidths(333, 667, 50);
    EXPECT_EQ(LeftWidthOnResize(1600, 600, 900, 1700, 100, percent), 495); // 1500 * 33 / 100
    // The main panel became narrower than the sides: the window's width
    // without the centre docks is shared instead.
    EXPECT_EQ(LeftWidthOnResize(800, 600, 900, 1000, 99, percent), 297); // 901 * 33 / 100 = 297.33
    // Integer division truncates: 999 * 50 / 100 = 499.5 -> 499.
    EXPECT_EQ(LeftWidthOnResize(2000, 500, 499, 0, 0, 50), 499);
}

TEST(PaneWidths, TheWidthsAShareWasTakenFromBringItBackExactly)
{
    // 746 of 1530 is 48 %; whole percents alone lose a pixel range each time.
    const int32_t percent = SplitterPercentFromWidths(746, 784, 50);
    ASSERT_EQ(percent, 48);
    struct TCase
    {
        int64_t Total;
        TPaneShare Share;
        int32_t Left;
    };
    const TCase cases[] = {
        {1530, {percent, 746, 1530}, 746},  // the same sides: exactly where it was
        {1530, {percent}, 734},             // without the widths: 1530 * 48 / 100
        {3060, {percent, 746, 1530}, 1468}, // other sides: the share in whole percents
        {1530, {30, 746, 1530}, 459},       // the share changed since: the percent rules
        {1530, {percent, 1600, 1530}, 734}, // a left wider than both sides is no record
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LeftWidthOfShare(c.Total, c.Share), c.Left)
            << c.Total << " " << c.Share.Percent << " " << c.Share.Left << "/" << c.Share.Sides;
    // Laid out again at the same sides (a start, a window that only moved).
    EXPECT_EQ(LeftWidthOnResize(1600, 700, 830, 1700, 70, TPaneShare(percent, 746, 1530)), 746);
}

} // namespace
