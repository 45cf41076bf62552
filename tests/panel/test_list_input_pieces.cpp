// The list layer's gesture pieces on their own: the long-press tracker and
// the rubber band's window.
#include "panel/TLLongPressTracker.h"
#include "panel/formSelRect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {

// Tries TLongPressTracker and TSelRectForm on bare widgets, with mouse events sent straight to the
// target. The tracker tests share a fixture in which a left press on Child starts a short hold;
// they then run the event loop until Tracking turns false or Reports fills. The band test needs no
// waiting: it lays the band over a widget and checks which positions its callbacks hand on.
void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct TTrackerFixture : ::testing::Test
{
    QWidget Form;
    QWidget *Child = nullptr;
    // A window of its own, not a child of Form, for presses the tracker must ignore.
    QWidget Outside;
    std::vector<QWidget *> Reports;
    TLongPressTracker *Tracker = nullptr;

    void SetUp() override
    {
        Form.resize(200, 200);
        Child = new QWidget(&Form);
        Child->setGeometry(10, 10, 150, 150);
        Form.show();
        Outside.resize(50, 50);
        Outside.show();
        Tracker = new TLongPressTracker(&Form, &Form);
        // A hold of 40 ms keeps the tests quick; the default is checked on a separate tracker.
        Tracker->SetDuration(40);
        Tracker->OnLongPress = [this](QWidget *w) { Reports.push_back(w); };
    }
};

TEST_F(TTrackerFixture, DefaultHoldIsOneAndAHalfDoubleClickTimes)
{
    const int dbl = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // A double-click time of 400 ms gives 600; an odd 401 gives 601.5, which rounds to 602.
    EXPECT_EQ(TLongPressTracker::DefaultDuration(), static_cast<int>(std::lround(1.5 * dbl)));
    TLongPressTracker fresh(&Form);
    EXPECT_EQ(fresh.Duration(), TLongPressTracker::DefaultDuration());
}

TEST_F(TTrackerFixture, HoldingStillReportsThePressedControl)
{
    SendMouse(Child, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Tracker->Tracking());
    // Small jitter below the drag threshold still counts as holding still.
    const int jitter = std::max(0, QGuiApplication::styleHints()->startDragDistance() - 1);
    // Moves on both axes at once, each one pixel short of the threshold: with a threshold of 10
    // the pointer goes 9 right and 9 up.
    SendMouse(Child, QEvent::MouseMove, {20 + jitter, 20 - jitter}, Qt::NoButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Reports.size(), size_t(1), 2000);
    EXPECT_EQ(Reports[0], Child);
    SendMouse(Child, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    // The release after a reported hold must not add a second report.
    EXPECT_EQ(Reports.size(), 1u);
}

// Reports is checked once at the end, so a report from any of the cases fails the test.
TEST_F(TTrackerFixture, ReleaseMoveOrForeignPressReportNothing)
{
    // Released before the hold time.
    SendMouse(Child, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Child, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Tracker->Tracking());
    // Moved as far as the drag threshold on one axis only.
    SendMouse(Child, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    const int t = QGuiApplication::styleHints()->startDragDistance();
    // The threshold itself already counts as moved: with 10 the pointer goes from y = 20 to y =
    // 30, while x stays.
    SendMouse(Child, QEvent::MouseMove, {20, 20 + t}, Qt::NoButton, Qt::LeftButton);
    // The hold time ends with the timer; its end judged the distance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tracker->Tracking(); }, 5000));
    SendMouse(Child, QEvent::MouseButtonRelease, {20, 20 + t}, Qt::LeftButton, Qt::NoButton);
    // The right button and a widget outside the form are not watched.
    SendMouse(Child, QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    SendMouse(&Outside, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(Tracker->Tracking()); // no timer runs: nothing can report later
    QCoreApplication::processEvents();
    EXPECT_TRUE(Reports.empty());
}

TEST_F(TTrackerFixture, ADestroyedControlIsForgotten)
{
    SendMouse(Child, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    // Deleted in the middle of the hold, so the timer ends with no control left to report. Form
    // drops a deleted child from its list and will not delete it again.
    delete Child;
    Child = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tracker->Tracking(); }, 5000));
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Tracker->Child(), nullptr);
}

TEST(SelRectForm, LiesOverTheControlAndHandsOnMovesAndReleases)
{
    QWidget list;
    list.resize(300, 200);
    list.show();
    TSelRectForm band;
    EXPECT_EQ(band.objectName(), "SelRectForm");
    EXPECT_FALSE(band.isVisible());
    std::vector<QPoint> moves;
    int ups = 0;
    // The callback gets global positions, which is why they are mapped back to the list below.
    band.OnMouseMove = [&](QPoint g, Qt::MouseButtons, Qt::KeyboardModifiers) { moves.push_back(g); };
    band.OnMouseUp = [&](QPoint, Qt::MouseButtons, Qt::KeyboardModifiers) { ++ups; };

    band.ShowOver(&list, QRect(10, 20, 50, 40));
    EXPECT_EQ(band.parentWidget(), &list);
    EXPECT_TRUE(band.isVisible());
    EXPECT_EQ(band.geometry(), QRect(10, 20, 50, 40));
    // The band must take the mouse itself; if it were transparent to it, the moves would go to the
    // list beneath and the callbacks would stay silent.
    EXPECT_FALSE(band.testAttribute(Qt::WA_TransparentForMouseEvents));

    SendMouse(&band, QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(moves.size(), 1u);
    // The band's offset plus the point inside it: 10 + 5 and 20 + 6.
    EXPECT_EQ(list.mapFromGlobal(moves[0]), QPoint(15, 26));
    SendMouse(&band, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ups, 1);

    // The band renders half transparent in the highlight colour.
    const QImage img = band.grab().toImage();
    // Taken from the middle of the image by its own size, so the pixel is also right on a scaled
    // screen. Alpha 128 of 255 is half.
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    EXPECT_NEAR(c.alpha(), 128, 2);
    // ShowOver made this stack object a child of list, and a parent deletes its children. If an
    // assertion returns early, the declaration order still destroys the band before the list.
    band.setParent(nullptr);
}

} // namespace
