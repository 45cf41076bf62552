// The alert's animation state machine, stepped by a manual clock.
#include "DesktopAlertFixture.h"

#include <QMouseEvent>

#include <QEnterEvent>
#include <QRegion>

#include <vector>

namespace {

using DesktopAlertAnimation = DesktopAlertFixture;

// Runs alerts through fade-in, display, idle and fade-out, advancing the fixture's clock by hand
// and checking status, alpha or mask after each stretch. An alert must be executed before the
// clock moves it, and FinishFadeIn then covers the 250 ms of ten 25 ms steps. When the display
// time runs out the handler only goes idle; a separate pointer check, which reads the fixture's
// Pointer, decides whether the fade-out begins. Handlers for clicks and pointer entry interrupt
// that path by stopping the fade-out or setting its interval to zero.
TEST_F(DesktopAlertAnimation, FadesInStaysFadesOutAndCloses)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    TSpTBXFadeAlertStyleHandler *fade = Fade(alert);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->StartSteps(), 10u);
    EXPECT_EQ(fade->StartInterval(), 25u);
    EXPECT_EQ(fade->DisplayDuration(), 1400u);
    EXPECT_EQ(fade->EndSteps(), 10u);
    EXPECT_EQ(fade->EndInterval(), 50u);

    std::vector<int> alphas;
    fade->OnAlphaChanged = [&](uint8_t a) { alphas.push_back(a); };
    ASSERT_TRUE(alert->Execute(nullptr));
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(fade->Status(), hsStartAnim);
    EXPECT_EQ(fade->AlphaBlendValue(), 0);
    // Executing has already reported alpha 0, so the list is emptied to hold just what the ticks
    // report.
    alphas.clear();

    for (int tick = 0; tick < 9; ++tick)
        Clock->Advance(25);
    EXPECT_EQ(fade->Status(), hsStartAnim);
    Clock->Advance(25);
    // Step n of 10 gives n * 255 / 10 cut to a whole number: step 1 is 25.5, stored as 25, and
    // step 3 is 76.5, stored as 76.
    EXPECT_EQ(alphas, std::vector<int>({0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255}));
    EXPECT_EQ(fade->Status(), hsDisplay);

    // The two advances pin the limit: 1399 ms still displays, and the 1400th millisecond ends it.
    Clock->Advance(1399);
    EXPECT_EQ(fade->Status(), hsDisplay);
    Clock->Advance(1);
    EXPECT_EQ(fade->Status(), hsIdle);
    EXPECT_TRUE(alert->Showing());

    // The 200 ms pointer check starts the fade-out: the pointer is away.
    alphas.clear();
    Clock->Advance(200);
    EXPECT_EQ(fade->Status(), hsEndAnim);
    const int64_t fadeOutStart = Clock->Now();
    // The 2000 ms limit keeps the loop from running for ever if the alert stays open.
    while (alert->Showing() && Clock->Now() - fadeOutStart < 2000)
        Clock->Advance(50);
    EXPECT_FALSE(alert->Showing());
    // Ten steps of 50 ms make 500 ms. This is an upper limit because the fade-out may have begun
    // at any point in the 200 ms just advanced.
    EXPECT_LE(Clock->Now() - fadeOutStart, 500);
    // Here the cut-off share is taken away from 255, so step 1 is 255 - 25 = 230, not the 229 of
    // the fade-in. Closing reports 0 a second time.
    EXPECT_EQ(alphas, std::vector<int>({255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0, 0}));
}

TEST_F(DesktopAlertAnimation, DisplayTimeZeroStays)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    // A duration of zero means no time limit, so the alert stays up until it is closed by a call.
    alert->StyleHandler()->SetDisplayDuration(0);
    alert->Execute(nullptr);
    FinishFadeIn();
    Clock->Advance(600000);
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(Fade(alert)->AlphaBlendValue(), 255);
    // Passing true closes at once, with no clock step needed; passing false would start the
    // fade-out.
    alert->Close(true);
    EXPECT_FALSE(alert->Showing());
}

TEST_F(DesktopAlertAnimation, EndIntervalZeroHoldsAStartedFadeOut)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    TSpTBXFadeAlertStyleHandler *fade = Fade(alert);
    alert->Execute(nullptr);
    FinishFadeIn();
    alert->Close(false); // starts the fade-out
    EXPECT_EQ(fade->Status(), hsEndAnim);
    Clock->Advance(100);
    // 100 ms is two 50 ms steps: 255 - 51 = 204.
    EXPECT_EQ(fade->AlphaBlendValue(), 204);
    // An interval of zero freezes the running fade-out where it is without ending it or resetting
    // its step.
    fade->SetEndInterval(0);
    Clock->Advance(600000);
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(fade->AlphaBlendValue(), 204);
    fade->SetEndInterval(50);
    // Two of the ten steps were done before the hold, so the remaining eight take 8 * 50 = 400 ms.
    Clock->Advance(400);
    EXPECT_FALSE(alert->Showing());
}

TEST_F(DesktopAlertAnimation, PointerEnteringTheFadeOutRestoresFullAlphaAndHolds)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    TSpTBXFadeAlertStyleHandler *fade = Fade(alert);
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    FinishFadeIn();
    Clock->Advance(1400 + 200);
    ASSERT_EQ(fade->Status(), hsEndAnim);
    Clock->Advance(150);
    EXPECT_LT(fade->AlphaBlendValue(), 255);

    // Pointer has to move along with the event, because the pointer check reads it and would
    // otherwise still find the pointer outside.
    Pointer = form->frameGeometry().center();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(Pointer));
    QCoreApplication::sendEvent(form, &enter);
    EXPECT_EQ(fade->AlphaBlendValue(), 255);
    EXPECT_FALSE(fade->Active());
    Clock->Advance(600000);
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(fade->AlphaBlendValue(), 255);

    // Leaving: the next pointer check fades it out again, from the start.
    Pointer = QPoint(-10000, -10000);
    Clock->Advance(200);
    EXPECT_EQ(fade->Status(), hsEndAnim);
    EXPECT_TRUE(fade->Active());
    Clock->Advance(500);
    EXPECT_FALSE(alert->Showing());
}

// The pointer check alone (no enter or leave events reach frameless windows
// under some window managers) holds the alert and lets it go.
TEST_F(DesktopAlertAnimation, PointerTimerStartsTheFadeOutOnlyWhenThePointerIsOutside)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    TSpTBXFadeAlertStyleHandler *fade = Fade(alert);
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    // Only the position changes here and no enter event is sent, so the hold must come from the
    // timer.
    Pointer = form->frameGeometry().center();
    FinishFadeIn();
    EXPECT_EQ(fade->Status(), hsDisplay); // entering during the fade-in changes nothing
    Clock->Advance(1400);
    EXPECT_EQ(fade->Status(), hsIdle);
    // This spans many 200 ms checks, and with the pointer inside none of them may start the
    // fade-out.
    Clock->Advance(10000);
    EXPECT_EQ(fade->Status(), hsIdle);
    EXPECT_TRUE(form->MouseInControl());
    EXPECT_EQ(fade->AlphaBlendValue(), 255);

    Pointer = QPoint(-10000, -10000);
    Clock->Advance(200);
    EXPECT_EQ(fade->Status(), hsEndAnim);
    EXPECT_FALSE(form->MouseInControl());
}

TEST_F(DesktopAlertAnimation, CenterGrowMasksAGrowingCentredRectangle)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->SetAlertStyle(asCenterGrow);
    // The handler is fetched after the style is set, since the style decides which handler class
    // the alert has.
    auto *grow = dynamic_cast<TSpTBXCenterGrowAlertStyleHandler *>(alert->StyleHandler());
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->StartSteps(), 10u);
    EXPECT_EQ(grow->DisplayDuration(), 1400u);
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    const int w = form->width(), h = form->height();
    // Nothing of the window shows at 0 %.
    EXPECT_TRUE(grow->GrowRegion().isEmpty());
    // In Qt an empty mask means no mask at all, which would show the whole window. Zero growth
    // therefore needs a non-empty region lying outside the window.
    EXPECT_FALSE(form->mask().isEmpty());
    EXPECT_FALSE(form->mask().intersects(form->rect()));

    Clock->Advance(5 * 25); // fifth tick draws step 4 of 10
    // For a 329 by 90 window, 40 % is 132 by 36 after rounding, placed at (98, 27).
    const int rw = qRound(0.4 * w), rh = qRound(0.4 * h);
    EXPECT_EQ(grow->GrowRegion(), QRect((w - rw) / 2, (h - rh) / 2, rw, rh));
    EXPECT_EQ(form->mask(), QRegion(grow->GrowRegion()));
    Clock->Advance(5 * 25);
    EXPECT_EQ(grow->GrowRegion(), form->rect());

    // Percentages outside 0 to 100 are clamped to the nearer end.
    grow->SetMinGrowthPercentage(-5);
    grow->SetMaxGrowthPercentage(250);
    EXPECT_EQ(grow->MinGrowthPercentage(), 0.0);
    EXPECT_EQ(grow->MaxGrowthPercentage(), 100.0);
}

TEST_F(DesktopAlertAnimation, StyleHandlerStoresOneForZeroStepsAndRejectsUnknownStyles)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->StyleHandler()->SetStartSteps(0);
    alert->StyleHandler()->SetEndSteps(0);
    EXPECT_EQ(alert->StyleHandler()->StartSteps(), 1u);
    EXPECT_EQ(alert->StyleHandler()->EndSteps(), 1u);
    EXPECT_THROW(alert->SetAlertStyle(TSpTBXAlertStyle(7)), std::exception);
    // A rejected style must leave the alert with a usable handler.
    EXPECT_NE(alert->StyleHandler(), nullptr);
}

TEST_F(DesktopAlertAnimation, ClickingTheMessageHoldsTheFadeOutDuringTheHandler)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    TSpTBXFadeAlertStyleHandler *fade = Fade(alert);
    int calls = 0;
    // Starts at a value that is neither 0 nor 50, so a handler that never ran can't pass for a
    // hold.
    uint32_t intervalSeen = 99;
    alert->OnMessageClick = [&](QObject *) {
        ++calls;
        intervalSeen = fade->EndInterval();
    };
    alert->SetOptions(alert->Options() & ~TSpTBXDesktopAlertOptions(daoCanClick));
    alert->Execute(nullptr);
    FinishFadeIn();
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    auto click = [&] {
        // Only the release is sent, which is enough for the label to count as clicked.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), form->lblText->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->lblText, &release);
    };
    click();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fade->Status(), hsDisplay);

    alert->SetOptions(alert->Options() | daoCanClick);
    alert->Execute(nullptr);
    FinishFadeIn();
    click();
    EXPECT_EQ(calls, 1);
    // The interval is zero while the handler runs, so a slow handler can't lose its alert, and the
    // old 50 is put back afterwards.
    EXPECT_EQ(intervalSeen, 0u);
    EXPECT_EQ(fade->EndInterval(), 50u);
    EXPECT_EQ(fade->Status(), hsEndAnim); // the pointer is away
}

} // namespace
