#include "media/TLDisplayRender.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Colours as 0x00BBGGRR values and as drawn.
constexpr TColor kBack = 0x101010;
constexpr TColor kRight = 0x0000FF; // red
constexpr TColor kLeft = 0x00FF00;  // green
constexpr TColor kMiddle = 0xFF00FF;
constexpr TColor kPeaks = 0xFF0000; // blue
constexpr TColor kDiff = 0x00FFFF;
const QRgb cBack = qRgb(0x10, 0x10, 0x10);
const QRgb cRight = qRgb(255, 0, 0);
const QRgb cLeft = qRgb(0, 255, 0);
const QRgb cMiddle = qRgb(255, 0, 255);
const QRgb cPeaks = qRgb(0, 0, 255);
const QRgb cDiff = qRgb(255, 255, 0);

void Colour(TDisplayRender &r)
{
    r.SetColorBackground(kBack);
    r.SetColoChannelRight(kRight);
    r.SetColorChannelLeft(kLeft);
    r.SetColorChannelMiddel(kMiddle);
    r.SetColorPeaks2And3(kPeaks);
    r.SetColorChannelDiff(kDiff);
    r.VideoBuffer.fill(cBack);
}

QRgb Px(const TDisplayRender &r, int x, int y)
{
    return r.VideoBuffer.pixel(x, y);
}

// The colour a pixel takes when it fades once towards the background.
QRgb Faded(QRgb c, QRgb to)
{
    auto ch = [](int a, int b) { return (a * 223 + b * 32 + 127) / 255; };
    return qRgb(ch(qRed(c), qRed(to)), ch(qGreen(c), qGreen(to)), ch(qBlue(c), qBlue(to)));
}

TColor AsValue(QRgb c)
{
    return TColor(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

int CountInColumn(const TDisplayRender &r, int x, QRgb c)
{
    int n = 0;
    for (int y = 0; y < r.VideoBuffer.height(); ++y)
        n += Px(r, x, y) == c;
    return n;
}

} // namespace

TEST(DisplayRender, StartsAt110By70WithTheDefaultColours)
{
    TDisplayRender r;
    EXPECT_EQ(r.RendedRect(), QRect(0, 0, 110, 70));
    EXPECT_EQ(r.VideoBuffer.size(), QSize(110, 70));
    EXPECT_EQ(r.PaletteBitmap.size(), QSize(5, 80));
    EXPECT_EQ(r.RenderMode(), 0);
    EXPECT_EQ(r.FFTPeacks().size(), 110u);
    EXPECT_EQ(r.ColorPeaks2And3(), 0xFF0000);
    EXPECT_EQ(Px(r, 50, 30), TDisplayRender::ResolveColor(clBtnFace));
    // The bar column is the right colour from row 10 down; the rows above it
    // are background.
    EXPECT_EQ(r.PaletteBitmap.pixel(2, 10), TDisplayRender::ResolveColor(clWindowText));
    EXPECT_EQ(r.PaletteBitmap.pixel(2, 79), TDisplayRender::ResolveColor(clWindowText));
    EXPECT_EQ(r.PaletteBitmap.pixel(2, 9), TDisplayRender::ResolveColor(clBtnFace));
}

TEST(DisplayRender, NoColourBecomesTheDefaultUnlessAllowed)
{
    TDisplayRender r;
    Colour(r);
    r.SetColorChannelLeft(clNone);
    r.SetColorPeaks2And3(clNone);
    r.SetColorBackground(clNone);
    EXPECT_EQ(r.ColorChannelLeft(), AsValue(TDisplayRender::ResolveColor(clGrayText)));
    EXPECT_EQ(r.ColorPeaks2And3(), 0xFF0000);
    EXPECT_EQ(r.ColorBackground(), AsValue(TDisplayRender::ResolveColor(clBtnFace)));

    r.AllowClNoneColor = true;
    r.SetColorChannelLeft(clNone);
    EXPECT_EQ(r.ColorChannelLeft(), clNone);
    r.SetColorChannelLeft(0x123456);
    EXPECT_EQ(r.ColorChannelLeft(), 0x123456);
}

TEST(DisplayRender, ZeroWaveInStyleZeroTracesRowsTenAndZeroThenDriftsUp)
{
    TDisplayRender r;
    Colour(r);
    const TWaveData zeros(110, QPoint(0, 0));
    r.Render(zeros, {});
    for (int x = 0; x < 110; ++x) {
        ASSERT_EQ(Px(r, x, 10), cRight) << x;
        ASSERT_EQ(Px(r, x, 0), cLeft) << x;
        ASSERT_EQ(Px(r, x, 11), cBack) << x;
        ASSERT_EQ(Px(r, x, 9), cBack) << x;
    }
    // The next frame fades the picture and rolls it up one row before
    // drawing: the old right trace is now row 9, faded once.
    r.Render({}, {});
    EXPECT_EQ(Px(r, 40, 9), Faded(cRight, cBack));
    EXPECT_EQ(Px(r, 40, 10), cBack);
    r.Render({}, {});
    EXPECT_EQ(Px(r, 40, 8), Faded(Faded(cRight, cBack), cBack));
    EXPECT_EQ(Px(r, 40, 0), cBack); // the left trace rolled off the top
}

TEST(DisplayRender, DifferenceBarsJoinTheTwoChannels)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(1);
    r.Render(TWaveData(110, QPoint(20, 50)), {});
    EXPECT_EQ(Px(r, 7, 30), cRight);
    EXPECT_EQ(Px(r, 7, 50), cLeft);
    EXPECT_EQ(Px(r, 7, 40), cDiff);
    EXPECT_EQ(Px(r, 7, 29), cBack);
    EXPECT_EQ(Px(r, 7, 51), cBack);
}

TEST(DisplayRender, SumBarOfFiftyAndFiftyRunsFromHMinus50ToHMinus10)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(2);
    const int H = 70;
    r.Render(TWaveData(110, QPoint(50, 50)), {});
    for (int x : {0, 55, 109}) {
        EXPECT_EQ(Px(r, x, H - 51), cBack) << x;
        EXPECT_EQ(Px(r, x, H - 50), cMiddle) << x;
        for (int y = H - 49; y <= H - 11; ++y)
            ASSERT_EQ(Px(r, x, y), cRight) << x << "," << y;
        EXPECT_EQ(Px(r, x, H - 10), cLeft) << x;
        EXPECT_EQ(Px(r, x, H - 9), cBack) << x;
    }
}

TEST(DisplayRender, RingsTakeTheirSamplesFromTheInjectedSource)
{
    for (uint8_t style : {uint8_t(3), uint8_t(4)}) {
        SCOPED_TRACE(int(style));
        std::vector<int> ranges;
        auto fixed = [&ranges](int Range) {
            ranges.push_back(Range);
            return int(ranges.size() % 7);
        };
        TDisplayRender a, b;
        for (TDisplayRender *r : {&a, &b}) {
            Colour(*r);
            r->SetRandomSource(fixed);
            r->SetRenderMode(style);
        }
        // A flat wave gives round rings; both renderers draw the same
        // picture from the same sample choices.
        const TWaveData wave(110, QPoint(20, 4));
        a.Render(wave, {});
        ranges.clear();
        b.Render(wave, {});
        EXPECT_EQ(a.VideoBuffer, b.VideoBuffer);
        ASSERT_EQ(ranges.size(), 2u * 254u);
        for (int range : ranges)
            ASSERT_EQ(range, 109); // index 0..W-2
        // Ring one's radius is (20 shr 1) + 10 = 20: its start point lies 20
        // rows below its centre, and the centre stays background.
        const int cx = style == 3 ? 110 / 3 : 110 / 2;
        EXPECT_NE(Px(a, cx, 35 + 20), cBack);
        EXPECT_EQ(Px(a, cx, 35), cBack);
        // Ring two: radius 12 (style 3) or (4 shr 1) * 5 + 25 = 35 (style 4,
        // past the bottom: nothing of it at the centre's column below).
        if (style == 3) {
            EXPECT_NE(Px(a, 55, 35 + 12), cBack);
        }
    }
}

// A magnitude falling from 60 to 5: the bar drops 3 rows per frame down to 3,
// then stands at 5; the peak mark drops 1 row per frame until it reaches 5.
TEST(DisplayRender, ThinBarsFallThreeAndPeaksOneRowPerFrame)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(6);
    const int H = 70, col = 4;
    TFFTData fd(110, 5);
    fd[col] = 60;
    r.Render({}, fd);
    fd[col] = 5;
    std::vector<int> bars{60}, peaks{60};
    for (int frame = 0; frame < 60; ++frame) {
        r.Render({}, fd);
        bars.push_back(r.FFTFallOff()[col]);
        peaks.push_back(r.FFTPeacks()[col]);
        const int F = bars.back(), P = peaks.back();
        // The bar covers rows H-3-F .. H-4 in the bar colour; the peak mark
        // sits at row H-P-3 (on the bar's top row once they meet).
        ASSERT_EQ(Px(r, col, H - P - 3), cPeaks) << frame;
        ASSERT_EQ(CountInColumn(r, col, cRight), P == F ? F - 1 : F) << frame;
        ASSERT_EQ(Px(r, col, H - 3), cBack) << frame;
    }
    std::vector<int> expectedBars;
    for (int v = 60; v >= 3; v -= 3)
        expectedBars.push_back(v);
    while (expectedBars.size() < bars.size())
        expectedBars.push_back(5);
    EXPECT_EQ(bars, expectedBars);
    for (size_t f = 0; f < peaks.size(); ++f)
        ASSERT_EQ(peaks[f], std::max(5, 60 - int(f))) << f;
}

TEST(DisplayRender, FallOffAndPeaksStopAtZero)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(6);
    r.Render({}, TFFTData(110, 2));
    r.Render({}, TFFTData(110, 0));
    EXPECT_EQ(r.FFTFallOff()[0], 0);
    r.Render({}, TFFTData(110, 0));
    r.Render({}, TFFTData(110, 0));
    EXPECT_EQ(r.FFTPeacks()[0], 0);
    EXPECT_EQ(CountInColumn(r, 0, cRight), 0);
}

TEST(DisplayRender, SpectrumValuesAreCutAtTheLastRow)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(6);
    r.Render({}, TFFTData(110, 500));
    EXPECT_EQ(r.FFTPeacks()[3], 69);
    EXPECT_EQ(r.FFTFallOff()[3], 69);
}

TEST(DisplayRender, WideBarsWithThePeakLineInThePeaksColour)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(5);
    const int H = 70;
    TFFTData fd(110, 0);
    fd[2] = 20;
    r.Render({}, fd);
    fd[2] = 10;
    r.Render({}, fd); // fall-off 17, peak 19
    for (int x = 13; x <= 17; ++x) {
        EXPECT_EQ(Px(r, x, H - 19 - 3), cPeaks) << x;
        EXPECT_EQ(Px(r, x, H - 3 - 17), cRight) << x;
        EXPECT_EQ(Px(r, x, H - 4), cRight) << x;
        EXPECT_EQ(Px(r, x, H - 3), cBack) << x;
    }
    EXPECT_EQ(Px(r, 12, H - 10), cBack);
    EXPECT_EQ(Px(r, 18, H - 10), cBack);
}

TEST(DisplayRender, LedBarHeightFollowsTheFallOff)
{
    const struct
    {
        int F, q;
    } cases[] = {{5, 8}, {8, 12}, {12, 16}, {1, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.F);
        TDisplayRender r;
        Colour(r);
        r.SetRenderMode(9);
        const int H = 70;
        r.Render({}, TFFTData(110, c.F));
        // The bar's rectangle covers rows H-q .. H-1; its outline and every
        // fourth row are background, the rest the bar colour.
        for (int x = 20; x < 30; ++x)
            ASSERT_EQ(Px(r, x, H - c.q - 1), cBack) << x;
        int top = -1;
        for (int y = 0; y < H && top < 0; ++y)
            if (Px(r, 25, y) == cRight)
                top = y;
        const int expectedTop = (H - c.q + 1) % 4 == 0 ? H - c.q + 2 : H - c.q + 1;
        EXPECT_EQ(top, expectedTop);
        EXPECT_EQ(Px(r, 20, H - 2), cBack); // outline column
        EXPECT_EQ(Px(r, 29, H - 2), cBack);
        EXPECT_EQ(Px(r, 30, H - 2), cBack); // between bars
    }
}

TEST(DisplayRender, SqueezedBarsShowTheWholePaletteColumn)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(8);
    const int H = 70;
    r.Render({}, TFFTData(110, 40));
    // The palette's top eighth (background rows) lands on the bar's top.
    EXPECT_EQ(Px(r, 3, H - 3 - 40), cPeaks);
    EXPECT_EQ(Px(r, 3, H - 3 - 39), cBack);
    EXPECT_EQ(Px(r, 3, H - 4), cRight);
}

TEST(DisplayRender, HighModesKeepCountingOrDrawNothing)
{
    TDisplayRender r;
    Colour(r);
    r.VideoBuffer.fill(cLeft);
    r.SetRenderMode(100);
    r.Render(TWaveData(110, QPoint(1, 1)), TFFTData(110, 30));
    EXPECT_EQ(Px(r, 5, 5), cLeft);
    EXPECT_EQ(r.FFTPeacks()[5], 0);

    r.SetRenderMode(42);
    r.Render({}, TFFTData(110, 30));
    EXPECT_EQ(r.FFTPeacks()[5], 30);
    EXPECT_EQ(r.FFTFallOff()[5], 30);
    EXPECT_EQ(CountInColumn(r, 5, cBack), 70);
}

TEST(DisplayRender, ResizingKeepsPeaksOfTheColumnsThatStay)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(6);
    TFFTData fd(110, 0);
    fd[3] = 30;
    fd[100] = 20;
    r.Render({}, fd);
    r.SetRendedRect(QRect(0, 0, 200, 40));
    EXPECT_EQ(r.VideoBuffer.size(), QSize(200, 40));
    ASSERT_EQ(r.FFTPeacks().size(), 200u);
    EXPECT_EQ(r.FFTPeacks()[3], 30);
    EXPECT_EQ(r.FFTPeacks()[100], 20);
    EXPECT_EQ(r.FFTPeacks()[150], 0);
    r.SetRendedRect(QRect(10, 10, 50, 40));
    EXPECT_EQ(r.FFTFallOff().size(), 50u);
    EXPECT_EQ(r.FFTFallOff()[3], 30);
    // A short spectrum (a caller error) is read as silence past its end.
    r.Render({}, TFFTData(2, 9));
    EXPECT_EQ(r.FFTPeacks()[1], 9);
    EXPECT_EQ(r.FFTPeacks()[3], 29);
}

// The bars follow a bar colour set after construction (the player colours
// the renderer right after making it).
TEST(DisplayRender, BarsFollowTheRightColourSetLater)
{
    TDisplayRender r;
    Colour(r);
    r.SetRenderMode(6);
    r.Render({}, TFFTData(110, 20));
    EXPECT_EQ(Px(r, 1, 70 - 4), cRight);
    r.SetColoChannelRight(kLeft);
    r.Render({}, TFFTData(110, 20));
    EXPECT_EQ(Px(r, 1, 70 - 4), cLeft);
}
