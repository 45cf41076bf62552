// Where alerts go: the stack of open alerts, the positions and their corners.
#include "DesktopAlertFixture.h"

#include <QMouseEvent>

#include "ui/SynTaskDialogEngine.h"

#include <QApplication>
#include <QWidget>

namespace {

using DesktopAlertStack = DesktopAlertFixture;

// Executes one or more alerts and compares their windows with places worked out from the work area
// or from a form's bounds. An alert without a stack of its own joins the global one, which sets
// the corner and moves the others up when one leaves. That global stack outlives each test, so the
// fixture resets its position before and after. The main form is global as well, and tests that
// set it have to clear it before their widgets go.
TEST_F(DesktopAlertStack, ThreeAlertsStackUpwardsAndCloseDownwards)
{
    std::vector<TSpTBXDesktopAlert *> a;
    for (int i = 0; i < 3; ++i) {
        a.push_back(NewAlert(QStringLiteral("Alert %1").arg(i)));
        // No time limit, so only the explicit close below takes an alert off the stack.
        a.back()->StyleHandler()->SetDisplayDuration(0);
        a.back()->Execute(nullptr);
    }
    const QRect r = WorkArea();
    const int w = cDefaultAlertFormWidth, h = cDefaultAlertFormHeight;
    // Computed from the width and height because QRect's right() and bottom() are one pixel less
    // than the true edge.
    const int right = r.x() + r.width(), bottom = r.y() + r.height();
    ASSERT_EQ(GlobalStacker()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GlobalStacker()->Items(i), a[i]->DesktopForm());
        // The first alert sits in the corner and the next ones go above it: with a height of 90
        // the tops are 90, 180 and 270 above the bottom edge.
        EXPECT_EQ(a[i]->DesktopForm()->pos(), QPoint(right - w, bottom - h * (i + 1))) << i;
    }

    a[0]->Close(true);
    ASSERT_EQ(GlobalStacker()->Count(), 2);
    // The remaining two each drop one place, keeping their order.
    EXPECT_EQ(a[1]->DesktopForm()->pos(), QPoint(right - w, bottom - h));
    EXPECT_EQ(a[2]->DesktopForm()->pos(), QPoint(right - w, bottom - 2 * h));
}

TEST_F(DesktopAlertStack, TheAlertUnderThePointerKeepsItsPlace)
{
    std::vector<TSpTBXDesktopAlert *> a;
    for (int i = 0; i < 3; ++i) {
        a.push_back(NewAlert());
        a.back()->StyleHandler()->SetDisplayDuration(0);
        a.back()->Execute(nullptr);
    }
    // The places are noted before the close, since the windows move during it.
    const QPoint middle = a[1]->DesktopForm()->pos();
    const QPoint bottomSlot = a[0]->DesktopForm()->pos();
    Pointer = a[1]->DesktopForm()->frameGeometry().center();

    a[0]->Close(true);
    // The top one drops into the freed bottom slot, the trailing slot goes.
    ASSERT_EQ(GlobalStacker()->Count(), 2);
    // The order in the stack changes to match: the former third alert is now first, because the
    // hovered one may not be moved from under the pointer.
    EXPECT_EQ(GlobalStacker()->Items(0), a[2]->DesktopForm());
    EXPECT_EQ(GlobalStacker()->Items(1), a[1]->DesktopForm());
    EXPECT_EQ(a[1]->DesktopForm()->pos(), middle);
    EXPECT_EQ(a[2]->DesktopForm()->pos(), bottomSlot);

    // Programmatic moves never move a hovered alert.
    a[1]->DesktopForm()->SetNewOrigin(0, 0);
    EXPECT_EQ(a[1]->DesktopForm()->pos(), middle);
    Pointer = QPoint(-10000, -10000);
    // The same call works once the pointer is away, so the refusal depends on the hover alone.
    a[1]->DesktopForm()->SetNewOrigin(0, 0);
    EXPECT_EQ(a[1]->DesktopForm()->pos(), QPoint(0, 0));
}

TEST_F(DesktopAlertStack, AUserMoveLeavesTheStackAndSwitchesToCustom)
{
    TSpTBXDesktopAlert *first = NewAlert();
    TSpTBXDesktopAlert *moved = NewAlert();
    for (TSpTBXDesktopAlert *alert : {first, moved}) {
        alert->StyleHandler()->SetDisplayDuration(0);
        alert->Execute(nullptr);
    }
    // With the default AlwaysResetPosition a move changes nothing.
    moved->DesktopForm()->move(20, 30);
    EXPECT_EQ(GlobalStacker()->Count(), 2);
    EXPECT_EQ(moved->Location().Position(), dapBottomRight);

    moved->Location().SetAlwaysResetPosition(false);
    // With the reset off, a move counts as the user's choice: the alert leaves the stack, and its
    // position becomes dapCustom so that later placing respects it.
    moved->DesktopForm()->move(40, 50);
    EXPECT_EQ(GlobalStacker()->Count(), 1);
    EXPECT_EQ(moved->Location().Position(), dapCustom);
    // Closing remembers where it was.
    moved->Close(true);
    EXPECT_EQ(moved->Location().Left(), 40);
    EXPECT_EQ(moved->Location().Top(), 50);
    // The moved alert had already left, so closing it must not take another one off the stack.
    EXPECT_EQ(GlobalStacker()->Count(), 1);
}

TEST_F(DesktopAlertStack, DraggingTheCaptionAbortsTheFadeOutAndMovesTheWindow)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->Location().SetAlwaysResetPosition(false);
    alert->Execute(nullptr);
    FinishFadeIn();
    alert->Close(false);
    // Two steps of the fade-out bring alpha down to 204, so a return to 255 can be told apart from
    // no change.
    Clock->Advance(100);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    ASSERT_LT(Fade(alert)->AlphaBlendValue(), 255);
    const QPoint start = form->pos();
    // A y of 5 lies inside the caption, which is 12 pixels high at 96 dpi.
    const QPointF local(100, 5);
    QMouseEvent press(QEvent::MouseButtonPress, local, form->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(form, &press);
    // The press alone stops the fade-out and restores full alpha, before the window has moved at
    // all.
    EXPECT_EQ(Fade(alert)->AlphaBlendValue(), 255);
    EXPECT_FALSE(Fade(alert)->Active());
    // Offscreen the window system cannot drag: the window follows by hand.
    QMouseEvent drag(QEvent::MouseMove, local, form->mapToGlobal(local) - QPointF(30, 40), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &drag);
    // The window moves by the pointer's distance from the press, 30 left and 40 up, and doesn't
    // jump to the pointer itself.
    EXPECT_EQ(form->pos(), start - QPoint(30, 40));
    EXPECT_EQ(alert->Location().Position(), dapCustom);
    EXPECT_EQ(GlobalStacker()->Count(), 0);
}

TEST_F(DesktopAlertStack, ALocationsPositionBecomesTheGlobalStacksForLaterAlerts)
{
    TSpTBXDesktopAlert *first = NewAlert();
    // Without a stack of its own the alert passes its position on to the global stack.
    first->Location().SetPosition(dapTopLeft);
    EXPECT_EQ(GlobalStacker()->Position(), dapTopLeft);

    TSpTBXDesktopAlert *later = NewAlert();
    // Until it is executed, a new alert still reports its own default; Execute is what takes over
    // the stack's position.
    EXPECT_EQ(later->Location().Position(), dapBottomRight);
    later->Execute(nullptr);
    EXPECT_EQ(later->Location().Position(), dapTopLeft);
    EXPECT_EQ(later->DesktopForm()->pos(), WorkArea().topLeft());

    // An own stack gives its position to the alert instead.
    TSpTBXDesktopAlertStack own;
    own.SetPosition(dapTopRight);
    TSpTBXDesktopAlert *withOwn = NewAlert();
    withOwn->SetAlertStack(&own);
    // Here the direction is reversed: joining an own stack overwrites the alert's position
    // straight away.
    EXPECT_EQ(withOwn->Location().Position(), dapTopRight);
    withOwn->Location().SetPosition(dapBottomLeft);
    // While the alert has its own stack, that stack's position wins and the assignment has no
    // effect.
    EXPECT_EQ(withOwn->Location().Position(), dapTopRight);
    EXPECT_EQ(GlobalStacker()->Position(), dapTopLeft);
    withOwn->Execute(nullptr);
    EXPECT_EQ(own.Count(), 1);
    const QRect r = WorkArea();
    EXPECT_EQ(withOwn->DesktopForm()->pos(), QPoint(r.x() + r.width() - cDefaultAlertFormWidth, r.y()));
    withOwn->Close(true);
    EXPECT_EQ(own.Count(), 0);
}

TEST_F(DesktopAlertStack, AnAlertFallsBackToTheGlobalStackWhenItsOwnGoes)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    {
        TSpTBXDesktopAlertStack own;
        alert->SetAlertStack(&own);
        EXPECT_EQ(alert->AlertStack(), &own);
    }
    // The stack clears the alert's link as it is destroyed. Null means the global stack, so the
    // alert can still be executed.
    EXPECT_EQ(alert->AlertStack(), nullptr);
    alert->Execute(nullptr);
    EXPECT_EQ(GlobalStacker()->Count(), 1);
}

TEST(DesktopAlertPositions, CornersReduceAndFormsGiveTheRectangle)
{
    QScreen *s = QGuiApplication::primaryScreen();
    const QRect work = s->availableGeometry().isEmpty() ? s->geometry() : s->availableGeometry();

    // Pairs a requested position with the one that should remain once the reference rectangle has
    // been chosen.
    struct TCase
    {
        TDesktopAlertPosition In;
        TDesktopAlertPosition Corner;
    };
    // Plain corners, dapCustom and the centre positions stay as they are. The twelve corners tied
    // to a form reduce to the plain corner, because the form is already expressed by the
    // rectangle.
    const TCase cases[] = {
        {dapTopLeft, dapTopLeft},
        {dapTopRight, dapTopRight},
        {dapBottomLeft, dapBottomLeft},
        {dapBottomRight, dapBottomRight},
        {dapCustom, dapCustom},
        {dapDesktopCenter, dapDesktopCenter},
        {dapMainFormCenter, dapMainFormCenter},
        {dapOwnerFormCenter, dapOwnerFormCenter},
        {dapActiveFormCenter, dapActiveFormCenter},
        {dapMainFormTopLeft, dapTopLeft},
        {dapMainFormTopRight, dapTopRight},
        {dapMainFormBottomLeft, dapBottomLeft},
        {dapMainFormBottomRight, dapBottomRight},
        {dapOwnerFormTopLeft, dapTopLeft},
        {dapOwnerFormTopRight, dapTopRight},
        {dapOwnerFormBottomLeft, dapBottomLeft},
        {dapOwnerFormBottomRight, dapBottomRight},
        {dapActiveFormTopLeft, dapTopLeft},
        {dapActiveFormTopRight, dapTopRight},
        {dapActiveFormBottomLeft, dapBottomLeft},
        {dapActiveFormBottomRight, dapBottomRight},
    };
    // Four corners, dapCustom, four centres and three families of four corners make 21. A new
    // position needs a row here.
    ASSERT_EQ(std::size(cases), 21u);

    // No main form, no owner form, no active form: the work area throughout.
    SetTaskDialogMainForm(nullptr);
    // The active-form cases fall back to the work area only if no window is active.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QObject notAForm;
    for (const TCase &c : cases) {
        QRect r;
        EXPECT_EQ(TSpTBXCustomDesktopAlert::GetEffectiveRectAndPosition(&notAForm, c.In, r), c.Corner) << c.In;
        EXPECT_EQ(r, work) << c.In;
    }

    // With forms, each family takes its own form's bounds.
    QWidget mainForm, ownerForm;
    mainForm.setGeometry(50, 60, 300, 200);
    ownerForm.setGeometry(120, 130, 250, 150);
    SetTaskDialogMainForm(&mainForm);
    for (const TCase &c : cases) {
        QRect r;
        EXPECT_EQ(TSpTBXCustomDesktopAlert::GetEffectiveRectAndPosition(&ownerForm, c.In, r), c.Corner) << c.In;
        QRect expected = work;
        // The range tests rely on each family's four values standing together in the enum, from
        // top left to bottom right. The centre positions fall outside the ranges and expect the
        // work area.
        if (c.In >= dapMainFormTopLeft && c.In <= dapMainFormBottomRight)
            expected = mainForm.frameGeometry();
        else if (c.In >= dapOwnerFormTopLeft && c.In <= dapOwnerFormBottomRight)
            expected = ownerForm.frameGeometry();
        EXPECT_EQ(r, expected) << c.In;
    }
    // The main form is a local widget, so the global pointer to it has to be cleared before it is
    // destroyed.
    SetTaskDialogMainForm(nullptr);
}

TEST_F(DesktopAlertStack, MainFormBottomRightPlacesAtTheMainFormOrTheWorkArea)
{
    QWidget mainForm;
    mainForm.setGeometry(50, 60, 500, 400);
    for (bool withMain : {true, false}) {
        SetTaskDialogMainForm(withMain ? &mainForm : nullptr);
        TSpTBXDesktopAlert *alert = NewAlert();
        alert->Location().SetPosition(dapMainFormBottomRight);
        alert->StyleHandler()->SetDisplayDuration(0);
        alert->Execute(nullptr);
        const QRect r = withMain ? mainForm.frameGeometry() : WorkArea();
        EXPECT_EQ(alert->DesktopForm()->frameGeometry().bottomRight(), r.bottomRight()) << withMain;
        // Closing inside the loop empties the stack, so the second alert gets the corner itself
        // and not the place above the first.
        alert->Close(true);
    }
    SetTaskDialogMainForm(nullptr);
}

TEST_F(DesktopAlertStack, CentreAndCustomPlacesAndLocationSize)
{
    TSpTBXDesktopAlert *centre = NewAlert();
    centre->Location().SetPosition(dapDesktopCenter);
    // A width or height other than zero replaces the default size, and centring then works with
    // the new size.
    centre->Location().SetWidth(200);
    centre->Location().SetHeight(100);
    centre->Execute(nullptr);
    const QRect r = WorkArea();
    EXPECT_EQ(centre->DesktopForm()->geometry(),
              QRect(r.x() + (r.width() - 200) / 2, r.y() + (r.height() - 100) / 2, 200, 100));
    // Closed first so that the global stack is empty before the next alert is placed.
    centre->Close(true);

    TSpTBXDesktopAlert *custom = NewAlert();
    custom->Location().SetPosition(dapCustom);
    // Left and top are used as they stand for dapCustom, with no work area or corner involved.
    custom->Location().SetLeft(33);
    custom->Location().SetTop(44);
    custom->Execute(nullptr);
    EXPECT_EQ(custom->DesktopForm()->pos(), QPoint(33, 44));
}

} // namespace
