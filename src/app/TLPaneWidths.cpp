#include "app/TLPaneWidths.h"

#include <algorithm>
#include <cmath>

namespace {

// A new left width never leaves the total: a minimum width larger than the
// window would otherwise give a negative right side and a share above 100.
int32_t ClampToTotal(int64_t width, int64_t total)
{
    return int32_t(std::clamp<int64_t>(width, 0, std::max<int64_t>(total, 0)));
}

// Halves go to the even neighbour (banker's rounding), under the default
// rounding mode; qRound would send them away from zero.
int64_t RoundHalfEven(double v)
{
    return int64_t(std::nearbyint(v));
}

TPaneWidths WithLeft(int64_t newLeft, int32_t L, int32_t R, int32_t oldPercent)
{
    const int64_t total = int64_t(L) + R;
    TPaneWidths w;
    w.LeftWidth = ClampToTotal(newLeft, total);
    w.SplitterPercent = SplitterPercentFromWidths(w.LeftWidth, int32_t(total - w.LeftWidth), oldPercent);
    return w;
}

} // namespace

int32_t SplitterPercentFromWidths(int32_t L, int32_t R, int32_t oldPercent)
{
    const int64_t total = int64_t(L) + R;
    if (total <= 0)
        return oldPercent;
    return int32_t(int64_t(L) * 100 / total);
}

TPaneWidths MaximizeLeftWidths(int32_t L, int32_t R, int32_t rightMinWidth, int32_t oldPercent)
{
    return WithLeft(int64_t(L) + R - rightMinWidth, L, R, oldPercent);
}

TPaneWidths MaximizeRightWidths(int32_t L, int32_t R, int32_t leftMinWidth, int32_t oldPercent)
{
    return WithLeft(leftMinWidth, L, R, oldPercent);
}

TPaneWidths EqualizeWidths(int32_t L, int32_t R, int32_t oldPercent)
{
    return WithLeft(RoundHalfEven((double(L) + R) * 0.5), L, R, oldPercent);
}

TPaneWidths ArrangeWidths(int32_t L, int32_t R, int32_t percent)
{
    // (L + R) * p is an exact integer, and a true half divided by 100 stays
    // exact in a double, so the rounding sees the real value.
    const int64_t total = int64_t(L) + R;
    TPaneWidths w;
    w.LeftWidth = ClampToTotal(RoundHalfEven(double(total * percent) / 100.0), total);
    w.SplitterPercent = percent;
    return w;
}

int32_t LeftWidthOfShare(int64_t total, const TPaneShare &share)
{
    const bool sameSides = share.Left >= 0 && share.Left <= share.Sides && total == share.Sides &&
                           SplitterPercentFromWidths(share.Left, share.Sides - share.Left, -1) == share.Percent;
    return sameSides ? share.Left : int32_t(total * share.Percent / 100);
}

int32_t SplitterPercentOfSides(int32_t L, int32_t R, const TPaneShare &share)
{
    const int64_t total = int64_t(L) + R;
    if (total > 0 && LeftWidthOfShare(total, share) == L)
        return share.Percent;
    return SplitterPercentFromWidths(L, R, share.Percent);
}

int32_t LeftWidthOnResize(int32_t mainPanelWidth, int32_t L, int32_t R, int32_t windowWidth, int32_t centreDocksWidth,
                          const TPaneShare &share)
{
    const int64_t sides = int64_t(L) + R;
    const int64_t base = mainPanelWidth < sides ? int64_t(windowWidth) - centreDocksWidth : sides;
    return LeftWidthOfShare(base, share);
}
