/*
 * Drives the volume popup through its child widgets and its two callbacks, and checks that level,
 * label, slider and icon agree. The slider runs against the level: its value is 100 minus the
 * level, so a level of 30 puts it at 70. Muting is a state of its own beside the level, reached by
 * the button or by setting exactly 0, and it leaves the level untouched. The tests of live
 * behaviour build a fresh fixture each, while the press arithmetic is checked on a static function
 * without a popup.
 */
#include "media/frmPopupVol.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct PopupFixture
{
    // Must stay the first member: the initializers below run in declaration order and search this
    // popup for its children.
    TfrmPopupVolume popup;
    QSlider *slider = popup.findChild<QSlider *>(QStringLiteral("trckVolume"));
    QLabel *label = popup.findChild<QLabel *>(QStringLiteral("lblVol"));
    QToolButton *mute = popup.findChild<QToolButton *>(QStringLiteral("btnMuteVol"));
    int changes = 0;
    int toggles = 0;

    // The callbacks capture this fixture's address, so it must not be copied or moved once built.
    PopupFixture()
    {
        popup.OnVolumeChange = [this](TfrmPopupVolume *Sender) {
            EXPECT_EQ(Sender, &popup);
            ++changes;
        };
        popup.OnMuteToggled = [this](TfrmPopupVolume *Sender) {
            EXPECT_EQ(Sender, &popup);
            ++toggles;
        };
    }
};

} // namespace

TEST(PopupVolume, IsASmallPopupWithTheLevelAtFifty)
{
    PopupFixture f;
    // A child that is not found by name comes back null, so stop here before the pointers are
    // used.
    ASSERT_TRUE(f.slider && f.label && f.mute);
    EXPECT_TRUE(f.popup.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(f.popup.size(), QSize(42, 162));
    EXPECT_EQ(f.mute->height(), 33);
    EXPECT_EQ(f.slider->orientation(), Qt::Vertical);
    EXPECT_EQ(f.slider->minimum(), 0);
    EXPECT_EQ(f.slider->maximum(), 100);
    EXPECT_EQ(f.slider->pageStep(), 10);
    EXPECT_EQ(f.slider->tickInterval(), 10);
    EXPECT_EQ(f.slider->focusPolicy(), Qt::NoFocus);
    // At 50 the slider value and the level coincide, so this test alone would not notice a lost
    // inversion.
    EXPECT_EQ(f.slider->value(), 50);
    EXPECT_EQ(f.label->text(), QStringLiteral("50"));
    EXPECT_EQ(f.popup.VolumePercentLevel(), 50);
    EXPECT_FALSE(f.popup.Muted());
}

// The slider jumps to the pressed point: the top is loudest.
TEST(PopupVolume, PressAtTheTopGivesHundredAtTheBottomZero)
{
    PopupFixture f;
    f.popup.PopupAt(QPoint(10, 10));
    const int h = f.slider->height();
    const struct
    {
        // The last row presses 40 pixels below the slider and still gives 0, because the position
        // is clamped.
        int y, level;
    } cases[] = {{0, 100}, {h - 1, 0}, {7 + (h - 15) / 2, 50}, {3, 100}, {h + 40, 0}};
    for (const auto &c : cases) {
        QTest::mousePress(f.slider, Qt::LeftButton, {}, QPoint(f.slider->width() / 2, c.y));
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(f.slider->width() / 2, c.y));
        EXPECT_EQ(f.popup.VolumePercentLevel(), c.level) << c.y;
        EXPECT_EQ(f.label->text(), QString::number(c.level)) << c.y;
    }
    // One event per press and none for the release; each row lands on a level different from the
    // one before.
    EXPECT_EQ(f.changes, 5);
    f.popup.close();
}

TEST(PopupVolume, PressPositionFormula)
{
    const struct
    {
        // Half the thumb is taken off y, and the rest is scaled over height minus thumb: (57 - 7)
        // * 100 / 100 gives 50, and with the range 20 to 30 it gives 25. Without any travel
        // (height 15 or 10, thumb 15) the result is min. For the ties, 1 * 100 / 8 = 12.5 gives 12
        // and 3 * 100 / 8 = 37.5 gives 38.
        int y, height, thumb, min, max, expected;
    } cases[] = {
        {0, 115, 15, 0, 100, 0},
        {7, 115, 15, 0, 100, 0},
        {8, 115, 15, 0, 100, 1},
        {57, 115, 15, 0, 100, 50},
        {107, 115, 15, 0, 100, 100},
        {500, 115, 15, 0, 100, 100},
        {-9, 115, 15, 0, 100, 0},
        {12, 15, 15, 0, 100, 0},
        {10, 10, 15, 0, 100, 0},
        {57, 115, 15, 20, 30, 25},
        {9, 19, 15, 0, 100, 50},
        {8, 19, 15, 0, 100, 25},
        // quotients of .5 round to the even neighbour
        {8, 23, 15, 0, 100, 12},
        {10, 23, 15, 0, 100, 38},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmPopupVolume::PositionFromPress(c.y, c.height, c.thumb, c.min, c.max), c.expected)
            << c.y << " of " << c.height;
}

TEST(PopupVolume, SettingALevelMovesTheSliderAndRaisesTheEvent)
{
    PopupFixture f;
    const struct
    {
        // Row order matters: 150 follows 100, so the slider is already at 0 and the event must
        // still come. A negative value is clamped to a real level 0 with an event and no muting,
        // unlike exactly 0.
        int value, level, position;
    } cases[] = {{30, 30, 70}, {100, 100, 0}, {150, 100, 0}, {1, 1, 99}, {-5, 0, 100}};
    for (const auto &c : cases) {
        const int before = f.changes;
        f.popup.SetVolumePercentLevel(c.value);
        EXPECT_EQ(f.popup.VolumePercentLevel(), c.level) << c.value;
        EXPECT_EQ(f.slider->value(), c.position) << c.value;
        EXPECT_EQ(f.label->text(), QString::number(c.level)) << c.value;
        EXPECT_EQ(f.changes, before + 1) << c.value;
        EXPECT_FALSE(f.popup.Muted());
    }
}

// 0 means muted: slider, label and level stay where they were, no event.
TEST(PopupVolume, SettingZeroOnlyMutes)
{
    PopupFixture f;
    f.popup.SetVolumePercentLevel(70);
    const int before = f.changes;
    f.popup.SetVolumePercentLevel(0);
    EXPECT_TRUE(f.popup.Muted());
    EXPECT_EQ(f.popup.VolumePercentLevel(), 70);
    EXPECT_EQ(f.slider->value(), 30);
    EXPECT_EQ(f.label->text(), QStringLiteral("70"));
    EXPECT_EQ(f.changes, before);
    // Muting through the level does not count as a toggle; the button's clicks do.
    EXPECT_EQ(f.toggles, 0);
}

TEST(PopupVolume, MutingTwiceRestoresTheSameLevel)
{
    PopupFixture f;
    f.popup.SetVolumePercentLevel(64);
    QTest::mouseClick(f.mute, Qt::LeftButton);
    EXPECT_TRUE(f.popup.Muted());
    EXPECT_EQ(f.popup.VolumePercentLevel(), 64);
    QTest::mouseClick(f.mute, Qt::LeftButton);
    EXPECT_FALSE(f.popup.Muted());
    EXPECT_EQ(f.popup.VolumePercentLevel(), 64);
    EXPECT_EQ(f.slider->value(), 36);
    EXPECT_EQ(f.toggles, 2);
}

TEST(PopupVolume, TheProcessVariableForgetsADestroyedPopup)
{
    auto *popup = new TfrmPopupVolume;
    frmPopupVolume = popup;
    // Deleted through the local pointer, so the global can only become null by the popup's own
    // destruction.
    delete popup;
    EXPECT_EQ(frmPopupVolume, nullptr);
}

// The mute button always draws an icon, and a different one once muted,
// whether the click or the player's level 0 muted it; unmuting brings the
// first one back.
TEST(PopupVolume, MuteButtonShowsTheStateByItsIcon)
{
    PopupFixture f;
    // Icons are compared as rendered pixels, since QIcon has no equality operator.
    auto picture = [&] { return f.mute->icon().pixmap(QSize(22, 22)).toImage(); };
    ASSERT_FALSE(f.mute->icon().isNull());
    const QImage unmuted = picture();
    ASSERT_FALSE(unmuted.isNull());
    QTest::mouseClick(f.mute, Qt::LeftButton);
    ASSERT_TRUE(f.popup.Muted());
    EXPECT_FALSE(f.mute->icon().isNull());
    const QImage muted = picture();
    EXPECT_FALSE(muted.isNull());
    EXPECT_NE(muted, unmuted);
    QTest::mouseClick(f.mute, Qt::LeftButton);
    ASSERT_FALSE(f.popup.Muted());
    EXPECT_EQ(picture(), unmuted);
    f.popup.SetVolumePercentLevel(0);
    ASSERT_TRUE(f.popup.Muted());
    EXPECT_EQ(picture(), muted);
}
