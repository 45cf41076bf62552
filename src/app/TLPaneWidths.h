// The arithmetic of the two side widths of the main window. L is the width of
// the left side, R that of the right; only the left width is ever set, the
// right side takes what is left. SplitterPercent is the left side's share of
// L + R in whole percent.
//
// Everything here is integer arithmetic on plain numbers, so the commands and
// the splitter behave the same whatever widget carries the sides; the widgets
// still clamp what they are given to their size constraints.
#pragma once

#include <cstdint>

struct TPaneWidths
{
    int32_t LeftWidth = 0;
    int32_t SplitterPercent = 0;
};

// L * 100 div (L + R), truncated toward zero. With no width at all (both
// sides collapsed or not laid out yet) there is no share to compute, and the
// old one is kept instead of dividing by zero.
int32_t SplitterPercentFromWidths(int32_t L, int32_t R, int32_t oldPercent);

// "Maximize left pane": the right side shrinks to its minimum width.
TPaneWidths MaximizeLeftWidths(int32_t L, int32_t R, int32_t rightMinWidth, int32_t oldPercent);
// "Maximize right pane": the left side shrinks to its minimum width.
TPaneWidths MaximizeRightWidths(int32_t L, int32_t R, int32_t leftMinWidth, int32_t oldPercent);
// "Equalize both panes": half the total, a half pixel rounded to even.
TPaneWidths EqualizeWidths(int32_t L, int32_t R, int32_t oldPercent);
// "Arrange panes p-(100-p)": p percent of the total, rounded like Equalize;
// the share becomes p itself.
TPaneWidths ArrangeWidths(int32_t L, int32_t R, int32_t percent);

// The left side's share as the window keeps it: SplitterPercent and, when
// known, the two widths it was last taken from. Whole percents cannot bring
// a width back (746 of 1530 pixels is 48 %, and 48 % of 1530 is 734), the
// widths can.
struct TPaneShare
{
    TPaneShare(int32_t percent = 0) : Percent(percent) {}
    TPaneShare(int32_t percent, int32_t left, int32_t sides) : Percent(percent), Left(left), Sides(sides) {}
    int32_t Percent = 0;
    int32_t Left = -1; // -1: only the percent is known
    int32_t Sides = 0;
};

// The left width of a total: the remembered left width when the total is the
// one it was taken of and it still gives the share's percent; otherwise (none
// remembered, another total, or the percent changed since) total * percent
// div 100.
int32_t LeftWidthOfShare(int64_t total, const TPaneShare &share);

// The share to keep for the sides as they are now: the share itself while
// the left side is where the share puts it (50 % of 1531 pixels is 765, and
// 765 of 1531 would read back as 49 %), else the share of the widths.
int32_t SplitterPercentOfSides(int32_t L, int32_t R, const TPaneShare &share);

// The left width after the window was resized or the centre toolbar moved,
// keeping the share. When the main panel is narrower than the sides (the
// window shrank and the sides are not laid out again yet), the share is
// taken of the window's width without the three centre docks.
int32_t LeftWidthOnResize(int32_t mainPanelWidth, int32_t L, int32_t R, int32_t windowWidth, int32_t centreDocksWidth,
                          const TPaneShare &share);
