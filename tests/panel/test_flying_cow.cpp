// The cover-flow renderer's arithmetic, without OpenGL: targets, the
// animation clock, the texture layout and texels, the budget, the drawing
// order with its band and picture requests, and the hit test.
#include "panel/unitFlyingCow.h"

#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Checks the cover-flow scene purely through numbers, so no window, GL context or real clock is
// needed. SceneOf builds a row at rest, GivePicture gives an item a texture, and BuildFrame turns
// the items into quads and picks the next item to ask a picture for. The tests call BuildFrame
// before they read Quads, Candidate or ItemAt. TakeSettled and TakeReleasedHandles hand over what
// has gathered and forget it, so a test drains them first when set-up may have left something
// behind.
TFlyingCowScene SceneOf(int count, int current, int width = 400, int height = 200)
{
    TFlyingCowScene s;
    s.SetViewport(width, height);
    for (int i = 0; i < count; ++i)
        s.Append();
    s.SetCurrentItem(current);
    // A long quiet spell puts every item at its target.
    s.ResetClock(0);
    // This has to follow SetCurrentItem, which moves the targets; without it the items would still
    // be gliding when a test starts. Tests that need exact times call ResetClock again.
    s.Advance(100000, true);
    return s;
}

// An opaque picture of bw x bh in blue, green, red rows four-byte aligned.
std::vector<uint8_t> Bgr(int bw, int bh, uint8_t b, uint8_t g, uint8_t r)
{
    // Three bytes per pixel, rounded up to a multiple of four: 99 pixels take 297 bytes, so the
    // rows lie 300 bytes apart and the last three bytes are padding.
    const int stride = Align4(bw * 3);
    std::vector<uint8_t> bits(size_t(stride * bh), 0xEE); // padding must not leak
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            uint8_t *p = &bits[size_t(y * stride + x * 3)];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return bits;
}

void GivePicture(TFlyingCowScene &s, int index, int bw = 100, int bh = 100)
{
    const auto bits = Bgr(bw, bh, 10, 20, 30);
    // The stride must be the one Bgr used, and the last argument says the pixels carry no alpha.
    // The buffer is freed when this function returns, so the tests rely on SetPicture being done
    // with it by then.
    s.SetPicture(index, bits.data(), Align4(bw * 3), bw, bh, false);
}

// Averages the four corners after projecting them to window coordinates. Under perspective this is
// not the projection of the quad's own centre, but it lies inside the projected shape, which is
// what a hit test needs.
QPointF Centre(const TFlyingCowScene &s, const TFlyingCowQuad &q)
{
    QPointF sum;
    for (const QVector3D &v : q.V) {
        QPointF w;
        EXPECT_TRUE(s.Project(v, w));
        sum += w;
    }
    return sum / 4.0;
}

// The result points into the scene's own quad list, so it must not be kept across a change of that
// list, such as another BuildFrame. Null means that the last frame drew no picture for the item.
const TFlyingCowQuad *PictureQuadOf(const TFlyingCowScene &s, int item)
{
    for (const TFlyingCowQuad &q : s.Quads())
        if (q.Item == item && !q.Reflection)
            return &q;
    return nullptr;
}

TEST(FlyingCowScene, SmallRoutines)
{
    // Pow2 rounds up to a power of two and gives at least 1, even for zero and negative input.
    // Align4 rounds up to a multiple of four. 129 becomes 256 and 132, while 128 is exact for both
    // and stays.
    struct
    {
        int In, Pow, Align;
    } cases[] = {{-5, 1, -4},   {0, 1, 0},       {1, 1, 4},       {2, 2, 4},      {3, 4, 4},
                 {75, 128, 76}, {100, 128, 100}, {128, 128, 128}, {129, 256, 132}};
    for (const auto &c : cases) {
        EXPECT_EQ(Pow2(c.In), c.Pow) << c.In;
        if (c.In >= 0) {
            EXPECT_EQ(Align4(c.In), c.Align) << c.In;
        }
    }
}

TEST(FlyingCowScene, TargetsAroundTheCurrentItem)
{
    TFlyingCowScene s = SceneOf(10, 5);
    for (int i = 0; i < 10; ++i) {
        const TRenderItem &it = s.Item(i);
        // Neighbours stand two units apart, measured from the current item: item 7 belongs at 2 *
        // (7 - 5) = 4 and item 3 at -4.
        EXPECT_FLOAT_EQ(it.nx, 2.0f * (i - 5)) << i;
        // 65 degrees in radians, negative to the left of the current item and positive to the
        // right; the current item itself faces the viewer unturned.
        const float angle = i < 5 ? -1.1344640f : i > 5 ? 1.1344640f : 0.0f;
        EXPECT_FLOAT_EQ(it.nr, angle) << i;
        EXPECT_FLOAT_EQ(it.nz, i == 5 ? 1.0f : 0.0f) << i;
    }
}

TEST(FlyingCowScene, NewItemsStartAtTheirTargetAndTheRowGlidesToANewCurrentItem)
{
    TFlyingCowScene s = SceneOf(10, 0);
    EXPECT_FLOAT_EQ(s.Item(9).x, 18.0f) << "no fly-in";
    EXPECT_TRUE(s.AtRest());

    s.SetCurrentItem(5);
    EXPECT_FALSE(s.AtRest());
    // Item 5 still stands where it was with item 0 in front, at 2 * 5 = 10, while its target is
    // now 0.
    const float start = s.Item(5).x; // 10 units to go
    ASSERT_FLOAT_EQ(start, 10.0f);
    for (int i = 0; i < 460; ++i)
        s.StepItems();
    // 0.995^460 is about a tenth.
    EXPECT_NEAR(s.Item(5).x, 0.1f * start, 0.01f);
    // Depth closes by the same share per step as position: from 0 towards 1, with a tenth still
    // missing.
    EXPECT_NEAR(s.Item(5).z, 0.9f, 0.01f);
    // From +65 to -65 degrees, a tenth of the way left.
    EXPECT_NEAR(s.Item(4).r, -1.1344640 + 2 * 1.1344640 * std::pow(0.995, 460), 0.005);
    // Each step closes only a fixed share of the gap, so the end of a glide is slow. After these
    // steps about 1e-13 of the ten units would be left, close enough for AtRest.
    for (int i = 0; i < 6000; ++i)
        s.StepItems();
    EXPECT_TRUE(s.AtRest());
}

TEST(FlyingCowScene, TheClockStepsOncePerMillisecondAndKeepsAtMostNineBehind)
{
    TFlyingCowScene s = SceneOf(3, 0);
    s.ResetClock(1000);
    s.SetCurrentItem(2);
    EXPECT_EQ(s.Advance(1005, true), 0) << "less than ten behind: nothing owed yet";
    // Steps run while the clock is ten or more behind: 100 ms behind gives 91 steps and leaves
    // nine, hence 1091.
    EXPECT_EQ(s.Advance(1100, true), 91);
    EXPECT_EQ(s.Timer(), 1091);

    // Paused, time passes without moving anything, and nothing jumps later.
    const float x = s.Item(2).x;
    // A paused call moves the timer on without stepping the items, again up to nine behind, to
    // 2991. That is why 3000 owes nothing afterwards, and 3010, being 19 behind, owes ten steps.
    EXPECT_EQ(s.Advance(3000, false), 0);
    EXPECT_FLOAT_EQ(s.Item(2).x, x);
    EXPECT_EQ(s.Advance(3000, true), 0);
    EXPECT_EQ(s.Advance(3010, true), 10);

    // A long quiet spell puts the row at its targets at once.
    s.SetCurrentItem(0);
    // Zero steps are returned although the row moved: after about 17 seconds the items are put at
    // their targets directly instead of being stepped there.
    EXPECT_EQ(s.Advance(20000, true), 0);
    EXPECT_TRUE(s.AtRest());
    EXPECT_FLOAT_EQ(s.Item(2).x, 4.0f);
}

TEST(FlyingCowScene, SettledIsReportedOnceWhenTheCurrentItemReachesTheFront)
{
    TFlyingCowScene s = SceneOf(10, 0);
    EXPECT_EQ(s.TakeSettled(), 0) << "the first item starts in front";
    EXPECT_EQ(s.TakeSettled(), -1);
    s.SetCurrentItem(5);
    EXPECT_EQ(s.TakeSettled(), -1) << "still 10 units away";
    int steps = 0;
    int settled = -1;
    // The step limit ends the loop should the item never be reported; the check after it then
    // fails instead of the test hanging.
    while (settled < 0 && steps < 5000) {
        s.StepItems();
        ++steps;
        settled = s.TakeSettled();
    }
    EXPECT_EQ(settled, 5);
    EXPECT_LT(std::fabs(s.Item(5).x), 0.1f);
    // 10 units down to a hundredth of them: about 919 steps.
    EXPECT_GE(steps, 910);
    // The range leaves a few steps for float rounding around the computed 919.
    EXPECT_LE(steps, 925);
    // The item keeps moving closer to the front during these steps, which must not count as
    // arriving a second time.
    for (int i = 0; i < 100; ++i)
        s.StepItems();
    EXPECT_EQ(s.TakeSettled(), -1) << "once per current item";

    TFlyingCowScene empty = SceneOf(0, 0);
    EXPECT_EQ(empty.TakeSettled(), -1);
}

TEST(FlyingCowScene, PictureLayoutInItsTexture)
{
    TFlyingCowScene s;
    // If both sides are below the reference size of 100, each is divided by it: 50 x 40 gives 0.5
    // x 0.4. Once either side reaches it, the height becomes 1 and the width follows the
    // proportions, so 100 x 75 gives 100/75 x 1. The texture sides are the next powers of two.
    struct
    {
        int Bw, Bh;
        float W, H;
        int Pw, Ph;
    } cases[] = {{50, 40, 0.5f, 0.4f, 64, 64},           {200, 100, 2.0f, 1.0f, 256, 128},
                 {100, 75, 100.0f / 75, 1.0f, 128, 128}, {99, 99, 0.99f, 0.99f, 128, 128},
                 {100, 50, 2.0f, 1.0f, 128, 64},         {40, 300, 40.0f / 300, 1.0f, 64, 512}};
    for (const auto &c : cases) {
        const TTextureLayout l = s.PictureLayout(c.Bw, c.Bh);
        EXPECT_FLOAT_EQ(l.w, c.W) << c.Bw << "x" << c.Bh;
        EXPECT_FLOAT_EQ(l.h, c.H) << c.Bw << "x" << c.Bh;
        EXPECT_EQ(l.pw, c.Pw);
        EXPECT_EQ(l.ph, c.Ph);
        // The coordinates stop half a texel inside the picture, so that linear filtering does not
        // mix in the white around it. For 50 x 40 in 64 x 64, s runs from 0.5/64 to 49.5/64 and t
        // from 24.5/64 to 63.5/64; the picture fills the upper end of t because its rows are
        // stored flipped.
        EXPECT_FLOAT_EQ(l.su, 0.5f / c.Pw);
        EXPECT_FLOAT_EQ(l.tu, float(double(c.Bw) / c.Pw - 0.5 / c.Pw));
        EXPECT_FLOAT_EQ(l.sv, float(1.0 - double(c.Bh) / c.Ph + 0.5 / c.Ph));
        EXPECT_FLOAT_EQ(l.tv, float(1.0 - 0.5 / c.Ph));
    }
    EXPECT_EQ(s.PictureLayout(0, 10).pw, 0) << "no picture, no texture";
    s.SetImageSizeRef(200);
    // Both sides are now below the reference, so the width is 150/200; with the reference of 100
    // it would have been 1.5.
    EXPECT_FLOAT_EQ(s.PictureLayout(150, 100).w, 0.75f);
}

TEST(FlyingCowScene, TexelsAreFlippedToRgbaOnWhite)
{
    // 2 x 2 opaque: top row blue, bottom row red; rows 8 bytes apart.
    const uint8_t bgr[] = {255, 0, 0, 255, 0, 0, 0xEE, 0xEE, 0, 0, 255, 0, 0, 255, 0xEE, 0xEE};
    // Source row y lands in texture row 3 - y, which puts the two picture rows in rows 3 and 2 and
    // leaves rows 0 and 1 white.
    const QByteArray t = TFlyingCowScene::TexturePixels(bgr, 8, 2, 2, false, 4, 4);
    ASSERT_EQ(t.size(), 4 * 4 * 4);
    auto px = [&](int x, int y) {
        const auto *p = reinterpret_cast<const uint8_t *>(t.constData()) + (y * 4 + x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 3), (std::array<int, 4>{0, 0, 255, 255})) << "the top row is the texture's last";
    EXPECT_EQ(px(1, 2), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(2, 3), (std::array<int, 4>{255, 255, 255, 255})) << "white around the picture";
    EXPECT_EQ(px(0, 0), (std::array<int, 4>{255, 255, 255, 255}));

    // With alpha: four bytes per pixel, the alpha kept.
    const uint8_t bgra[] = {1, 2, 3, 40, 5, 6, 7, 80};
    // The picture fills this 2 x 1 texture, so only the swap of blue and red shows: 1, 2, 3, 40
    // becomes 3, 2, 1, 40.
    const QByteArray a = TFlyingCowScene::TexturePixels(bgra, 8, 2, 1, true, 2, 1);
    EXPECT_EQ(a, QByteArray("\x03\x02\x01\x28\x07\x06\x05\x50", 8));
}

TEST(FlyingCowScene, OverTheBudgetTheTextureOutOfSightLongestGoesOnePerPass)
{
    // One item more than the 250 textures allowed, so exactly one has to go.
    TFlyingCowScene s = SceneOf(251, 0);
    for (int i = 0; i < 251; ++i)
        GivePicture(s, i, 8, 8);
    s.TakeReleasedHandles();
    s.Item(30).texture.age = 9;
    s.Item(40).texture.age = 12;
    s.Item(50).texture.age = 12;
    // Kept now because the item's handle is 0 once the budget has taken its texture.
    const uint32_t handle40 = s.Item(40).texture.handle;
    EXPECT_EQ(s.ApplyTextureBudget(), handle40) << "the oldest, the first on a tie";
    EXPECT_EQ(s.Item(40).texture.handle, 0u);
    EXPECT_EQ(s.TextureCount(), 250);
    EXPECT_EQ(s.TakeReleasedHandles(), std::vector<uint32_t>{handle40});
    EXPECT_EQ(s.ApplyTextureBudget(), 0u) << "250 are allowed";

    // The item that lost its picture asks for it again once it is in sight.
    s.SetCurrentItem(40);
    for (int i = 0; i < 6000; ++i)
        s.StepItems();
    s.BuildFrame();
    EXPECT_EQ(s.Candidate(), 40);
}

TEST(FlyingCowScene, DrawingOrderBandAndThePictureAskedForNext)
{
    TFlyingCowScene s = SceneOf(10, 5);
    // Each side is drawn from its outer end inwards and the current item last, so that nearer
    // pictures cover farther ones.
    EXPECT_EQ(s.DrawOrder(), (std::vector<int32_t>{0, 1, 2, 3, 4, 9, 8, 7, 6, 5}));
    EXPECT_EQ(SceneOf(1, 0).DrawOrder(), std::vector<int32_t>{0});
    EXPECT_TRUE(SceneOf(0, 0).DrawOrder().empty());

    s.BuildFrame();
    EXPECT_TRUE(s.Quads().empty()) << "nothing has a picture";
    // The front item and its two neighbours all stand at the middle of the
    // window; of equally near ones the first drawn stays. Then outwards.
    std::vector<int32_t> asked;
    // A frame names a single candidate, so each round must supply that picture before the next
    // frame can name another. Items 4, 6 and 5 tie in the middle and come in drawing order; 3 and
    // 7 tie further out, and 3 is drawn first.
    for (int round = 0; round < 5; ++round) {
        s.BuildFrame();
        // Stops the test here, since GivePicture would otherwise be called with index -1.
        ASSERT_GE(s.Candidate(), 0);
        asked.push_back(s.Candidate());
        GivePicture(s, s.Candidate());
    }
    EXPECT_EQ(asked, (std::vector<int32_t>{4, 6, 5, 3, 7}));
    s.BuildFrame();
    const TFlyingCowQuad *front = PictureQuadOf(s, 5);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(&s.Quads().back(), front) << "the front picture is drawn last";
    EXPECT_TRUE(s.Quads()[s.Quads().size() - 2].Reflection);
    EXPECT_FLOAT_EQ(s.Quads()[s.Quads().size() - 2].Grey, 0.5f);
    EXPECT_FLOAT_EQ(front->Grey, 1.0f);
    // Item 3 stands four units from the middle and is dimmed to 1 - 4/7, about 0.43.
    EXPECT_FLOAT_EQ(PictureQuadOf(s, 3)->Grey, float(1.0 - 4.0 / 7.0));

    // Items far out of the band are neither drawn nor asked for; their
    // textures age three passes per frame.
    TFlyingCowScene wide = SceneOf(40, 0);
    for (int i = 0; i < 40; ++i)
        GivePicture(wide, i);
    wide.BuildFrame();
    EXPECT_EQ(wide.Item(39).texture.age, 3);
    EXPECT_EQ(wide.Item(0).texture.age, 0);
    std::set<int> drawn;
    for (const TFlyingCowQuad &q : wide.Quads())
        drawn.insert(q.Item);
    EXPECT_TRUE(drawn.count(0) && drawn.count(1));
    EXPECT_FALSE(drawn.count(39));
    // Item 39 is now the only one without a picture, so any candidate at all would have to be this
    // one, 78 units away.
    wide.DropTexture(39);
    wide.BuildFrame();
    EXPECT_EQ(wide.Candidate(), -1) << "a missing picture out of sight is not asked for";
}

TEST(FlyingCowScene, HitTestFindsTheNearestPictureUnderThePoint)
{
    TFlyingCowScene s = SceneOf(10, 5, 400, 200);
    for (int i = 0; i < 10; ++i)
        GivePicture(s, i);
    s.BuildFrame();
    EXPECT_EQ(s.ItemAt(QPointF(-1, -1)), -1);

    const TFlyingCowQuad *front = PictureQuadOf(s, 5);
    const TFlyingCowQuad *left = PictureQuadOf(s, 4);
    ASSERT_TRUE(front && left);
    EXPECT_EQ(s.ItemAt(Centre(s, *front)), 5);
    EXPECT_EQ(s.ItemAt(Centre(s, *left)), 4);

    // Where the front picture overlaps its neighbour, the front one wins.
    QPointF overlap;
    // A scene point a little left of the middle, chosen to fall on both pictures; the assertion
    // below proves that it lies on the left one, so the hit on item 5 really is a choice between
    // two.
    ASSERT_TRUE(s.Project(QVector3D(-0.95f, 0.25f, 0.0f), overlap));
    QPolygonF leftShape;
    for (const QVector3D &v : left->V) {
        QPointF w;
        s.Project(v, w);
        leftShape << w;
    }
    ASSERT_TRUE(leftShape.containsPoint(overlap, Qt::OddEvenFill)) << "the point lies on both";
    EXPECT_EQ(s.ItemAt(overlap), 5);

    // The reflection belongs to its item too.
    for (const TFlyingCowQuad &q : s.Quads()) {
        if (q.Item == 5 && q.Reflection) {
            EXPECT_EQ(s.ItemAt(Centre(s, q)), 5);
        }
    }
}

TEST(FlyingCowScene, RemovingItemsReleasesTheirTexturesAndLeavesNothingToDraw)
{
    TFlyingCowScene s = SceneOf(3, 1);
    GivePicture(s, 0);
    GivePicture(s, 2);
    s.TakeReleasedHandles();
    // Read before Remove, after which index 2 no longer exists.
    const uint32_t h2 = s.Item(2).texture.handle;
    s.Remove(2);
    EXPECT_EQ(s.TakeReleasedHandles(), std::vector<uint32_t>{h2});
    s.Remove(0);
    // The indexes close up after a removal, so this second call takes what began as item 1, the
    // current one.
    s.Remove(0);
    EXPECT_EQ(s.Count(), 0);
    s.BuildFrame();
    EXPECT_TRUE(s.Quads().empty());
    EXPECT_EQ(s.Candidate(), -1);
    // The middle of the 400 x 200 window, where a front picture would be hit if one were left.
    EXPECT_EQ(s.ItemAt(QPointF(200, 100)), -1);
}

TEST(FlyingCowScene, TargetsStayRightAsTheRowGrowsShrinksAndEmpties)
{
    // Each change updates only the items it moves; afterwards every item must
    // still stand where a full recount puts it.
    auto expectTargets = [](const TFlyingCowScene &s, const char *step) {
        // Asked of the scene each time, because a removal before the current item can change its
        // index.
        const int c = s.CurrentItem();
        for (int i = 0; i < s.Count(); ++i) {
            EXPECT_FLOAT_EQ(s.Item(i).nx, 2.0f * (i - c)) << step << " item " << i;
            EXPECT_FLOAT_EQ(s.Item(i).nr, i < c ? -1.1344640f : i > c ? 1.1344640f : 0.0f) << step << " item " << i;
            EXPECT_FLOAT_EQ(s.Item(i).nz, i == c ? 1.0f : 0.0f) << step << " item " << i;
        }
    };
    TFlyingCowScene s = SceneOf(6, 3);
    s.Append();
    s.Append();
    expectTargets(s, "appended after the current one");
    s.Remove(1);
    expectTargets(s, "removed before the current one");
    s.Remove(5);
    expectTargets(s, "removed after the current one");

    GivePicture(s, 0);
    GivePicture(s, 2);
    s.TakeReleasedHandles();
    // Compared as sets, so the order in which RemoveAll releases the textures does not matter.
    const std::set<uint32_t> given{s.Item(0).texture.handle, s.Item(2).texture.handle};
    s.RemoveAll();
    const std::vector<uint32_t> released = s.TakeReleasedHandles();
    EXPECT_EQ(std::set<uint32_t>(released.begin(), released.end()), given);
    EXPECT_EQ(s.Count(), 0);
    s.BuildFrame();
    EXPECT_TRUE(s.Quads().empty());
    // With an empty row the helper's loop checks nothing; a new item is needed to show that the
    // targets still work after emptying.
    s.Append();
    expectTargets(s, "refilled");
}

} // namespace
