// The surface a strip draws on during the light start: the painter one while
// OpenGL is held back, OpenGL from a queued call once the hold ends (under a
// real X server with a GL driver), and at once nothing to wait for where no
// OpenGL can be had.
#include "TestSupport.h"

#include "panel/unitFlyingCow.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace testsupport;

namespace {

constexpr int kNoOpenGLHere = 77;

// Three opaque blue pictures in a strip of 400 x 200, the middle one in
// front; the owner answers every picture request at once, except for the
// items it declines.
struct TStrip
{
    QWidget Window;
    QWidget *Panel = nullptr;
    TFlyingCow *Cow = nullptr;
    std::set<int32_t> Declined;
    std::map<int32_t, int> Asked;

    TStrip()
    {
        Window.resize(400, 200);
        Panel = new QWidget(&Window);
        Panel->setGeometry(0, 0, 400, 200);
        Cow = new TFlyingCow(Panel);
        for (int i = 0; i < 3; ++i)
            Cow->Add(FlyingCowItem(QString::number(i), FC_KIND_24BPP, QString()));
        QObject::connect(Cow, &TFlyingCow::NeedPreview, Cow, [this](int32_t index) {
            ++Asked[index];
            if (Declined.count(index))
                return;
            QImage picture(80, 80, QImage::Format_RGB32);
            picture.fill(QColor(0, 0, 255));
            Cow->SetPreview(index, picture.width(), picture.height(), picture);
        });
        Cow->SetCurrentItem(1);
    }

    bool Pictured(int32_t index) const { return Cow->Scene().Item(index).texture.handle != 0; }
    bool Pictured() const
    {
        for (int i = 0; i < Cow->Count(); ++i)
            if (!Cow->Scene().Item(i).texture.handle)
                return false;
        return true;
    }

    // The colour the window shows in the middle of the front picture.
    QColor FrontCentre()
    {
        for (const TFlyingCowQuad &q : Cow->Scene().Quads())
            if (q.Item == 1 && !q.Reflection) {
                QPointF sum;
                for (const QVector3D &v : q.V) {
                    QPointF w;
                    Cow->Scene().Project(v, w);
                    sum += w;
                }
                return Window.grab().toImage().pixelColor((sum / 4.0).toPoint());
            }
        return {};
    }
};

struct THoldGuard
{
    THoldGuard() { TFlyingCow::HoldOpenGL(); }
    ~THoldGuard() { TFlyingCow::ReleaseOpenGL(); }
};

TEST(FlyingCowSurface, HoldsNestAndAnUnmatchedReleaseLeavesNoHoldOwing)
{
    ASSERT_FALSE(TFlyingCow::OpenGLHeld());
    TFlyingCow::HoldOpenGL();
    TFlyingCow::HoldOpenGL();
    TFlyingCow::ReleaseOpenGL();
    EXPECT_TRUE(TFlyingCow::OpenGLHeld());
    TFlyingCow::ReleaseOpenGL();
    EXPECT_FALSE(TFlyingCow::OpenGLHeld());
    TFlyingCow::ReleaseOpenGL();
    TFlyingCow::HoldOpenGL();
    EXPECT_TRUE(TFlyingCow::OpenGLHeld()) << "a release without a hold must not cancel the next hold";
    TFlyingCow::ReleaseOpenGL();
    EXPECT_FALSE(TFlyingCow::OpenGLHeld());
}

TEST(FlyingCowSurface, WithoutOpenGLAHeldStripDrawsWithThePainterAndWaitsForNothing)
{
    ASSERT_FALSE(TFlyingCow::PlatformMayHaveOpenGL()) << "the tests run offscreen";
    TStrip strip;
    {
        THoldGuard hold;
        strip.Window.show();
        ASSERT_TRUE(WaitFor([&] { return strip.Cow->Surface() && strip.Pictured(); }));
        EXPECT_FALSE(strip.Cow->UsesOpenGL());
        EXPECT_FALSE(strip.Cow->AwaitingOpenGL()) << "no OpenGL can come here";
    }
    const QWidget *painter = strip.Cow->Surface();
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.Cow->Surface(), painter) << "the end of the hold changes nothing here";
    EXPECT_FALSE(strip.Cow->UsesOpenGL());
}

TEST(FlyingCowSurface, AnItemItsOwnerGivesNoPictureIsAskedOnceAndTheOthersStillComeThenTheStripRests)
{
    TStrip strip;
    strip.Declined = {1}; // the front item, which is asked for first
    strip.Window.show();
    EXPECT_TRUE(WaitFor([&] { return strip.Cow->Surface() && strip.Pictured(0) && strip.Pictured(2); }))
        << "the declined item kept the others from being asked";
    EXPECT_TRUE(WaitFor([&] { return !strip.Cow->Ticking(); })) << "the strip keeps drawing for the declined item";
    EXPECT_EQ(strip.Asked[1], 1);
    EXPECT_FALSE(strip.Pictured(1));

    // A move asks again; the owner's picture, when it has one, is taken.
    strip.Declined.clear();
    strip.Cow->SetCurrentItem(2);
    EXPECT_TRUE(WaitFor([&] { return strip.Pictured(1) && !strip.Cow->Ticking(); }));
    EXPECT_EQ(strip.Asked[1], 2);
}

// Runs under Xvfb: the promotion, step by step.
int HeldStripScenario()
{
    auto fail = [](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    if (!TFlyingCow::PlatformMayHaveOpenGL())
        return fail("the platform is not X");

    auto strip = std::make_unique<TStrip>();
    TFlyingCow::HoldOpenGL();
    strip->Window.show();
    if (!WaitFor([&] { return strip->Cow->Surface() && strip->Pictured(); }, 20000))
        return fail("the held strip got no surface or no pictures");
    if (strip->Cow->UsesOpenGL() || !strip->Cow->AwaitingOpenGL())
        return fail("a strip made during the hold must draw with the painter and wait");
    if (WaitFor([&] { return strip->Cow->UsesOpenGL(); }, 300))
        return fail("the strip left the painter while the hold was on");
    const QColor painted = strip->FrontCentre();
    if (painted.blue() < 200 || painted.red() > 60)
        return fail("the painter strip does not show the front picture");

    TFlyingCow::ReleaseOpenGL();
    if (strip->Cow->UsesOpenGL())
        return fail("the promotion ran inside the release instead of after it");
    if (!WaitFor([&] { return !strip->Cow->AwaitingOpenGL(); }, 20000))
        return fail("the strip was never promoted");
    if (!strip->Cow->UsesOpenGL())
        return kNoOpenGLHere; // no compatibility context on this server
    if (!strip->Pictured())
        return fail("the pictures were lost on the way to OpenGL");
    if (!WaitFor(
            [&] {
                const QColor c = strip->FrontCentre();
                return c.blue() >= 200 && c.red() <= 60;
            },
            20000))
        return fail("the OpenGL surface does not show the front picture");

    // Opened after the hold: OpenGL at once.
    auto later = std::make_unique<TStrip>();
    later->Window.show();
    if (!WaitFor([&] { return later->Cow->Surface() != nullptr; }, 20000))
        return fail("the later strip got no surface");
    if (!later->Cow->UsesOpenGL() || later->Cow->AwaitingOpenGL())
        return fail("a strip opened after the hold must start on OpenGL");
    later.reset();

    // Hidden when the hold ends: promoted when it is shown again.
    strip = std::make_unique<TStrip>();
    TFlyingCow::HoldOpenGL();
    strip->Window.show();
    if (!WaitFor([&] { return strip->Cow->Surface() != nullptr; }, 20000) || strip->Cow->UsesOpenGL())
        return fail("the second held strip did not start on the painter");
    strip->Window.hide();
    TFlyingCow::ReleaseOpenGL();
    if (WaitFor([&] { return strip->Cow->UsesOpenGL(); }, 300) || !strip->Cow->AwaitingOpenGL())
        return fail("a hidden strip was promoted");
    strip->Window.show();
    if (!WaitFor([&] { return strip->Cow->UsesOpenGL(); }, 20000))
        return fail("the strip shown again was not promoted");
    return 0;
}
TROVE_CHILD_SCENARIO("flying-cow-held-strip", HeldStripScenario);

TEST(FlyingCowSurface, UnderXAHeldStripMovesToOpenGLOnlyAfterTheHoldEnds)
{
    if (const QString why = testsupport::XvfbChildSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const TRunResult r = testsupport::RunChildScenarioOnXvfb("flying-cow-held-strip", "800x600", 120000);
    if (r.ExitCode == kNoOpenGLHere)
        GTEST_SKIP() << "no OpenGL compatibility context under Xvfb here";
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString() << r.StdOut.toStdString();
}

} // namespace
