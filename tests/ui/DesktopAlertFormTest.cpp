// The alert's pop-up window: layout, buttons, focus and freeing itself.
#include "DesktopAlertFixture.h"

#include "platform/core/TLMessages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>

namespace {

using DesktopAlertForm = DesktopAlertFixture;

// Opens real alert windows and checks their geometry, the buttons, how they treat the focus and
// how they are freed. The window exists as soon as the alert does, and Execute lays it out again
// from the current options, menu and button items, so one form pointer serves several executions
// in a test. Clicks and an open menu hold the fade-out by setting the end interval to zero and
// restoring it later. Freeing runs through a posted message and then deferred deletion, so those
// tests must deliver both kinds of event themselves.
TEST_F(DesktopAlertForm, DesignSizesAndLayout)
{
    // The sizes depend on the screen's resolution, so the plain design numbers are compared only
    // at 96 dpi. The later checks use the constants and hold at other resolutions too.
    if (qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) == 96) {
        EXPECT_EQ(cDefaultAlertFormWidth, 329);
        EXPECT_EQ(cDefaultAlertFormHeight, 90);
        EXPECT_EQ(cCaptionHeight, 12);
        EXPECT_EQ(cIconWidth, 40);
        EXPECT_EQ(cCloseBtnWidth, 15);
    }
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->SetImage(QImage(32, 32, QImage::Format_ARGB32_Premultiplied));
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(cDefaultAlertFormWidth, cDefaultAlertFormHeight));

    // Found by the names the rest of the program uses.
    auto *body = form->findChild<QWidget *>("pnlBody");
    auto *icon = form->findChild<QLabel *>("imIcon");
    auto *header = form->findChild<QLabel *>("lblHeader");
    auto *text = form->findChild<QLabel *>("lblText");
    auto *close = form->findChild<TSpTBXDesktopAlertButton *>("tbClose");
    auto *dropDown = form->findChild<TSpTBXDesktopAlertButton *>("tbDropDown");
    // A missing child stops the test here, before the pointers are used below.
    ASSERT_TRUE(body && icon && header && text && close && dropDown);

    // One pixel is left free on the left and, by the width below, one on the right, which leaves
    // room for the frame.
    EXPECT_EQ(body->pos(), QPoint(1, cCaptionHeight));
    EXPECT_EQ(body->width(), form->width() - 2);
    EXPECT_EQ(icon->geometry(), QRect(0, 0, cIconWidth, body->height()));
    EXPECT_TRUE(header->font().bold());
    // At 96 dpi this is (45, 14).
    EXPECT_EQ(header->pos(), QPoint(cIconWidth + 5, cCaptionHeight + 2));
    EXPECT_EQ(text->x(), header->x());
    EXPECT_EQ(text->y(), header->y() + header->height());
    // At 96 dpi the left edge is 329 - 15 - 2 = 312, two pixels short of the window's right edge.
    EXPECT_EQ(close->geometry(), QRect(form->width() - cCloseBtnWidth - 2, cCaptionHeight + 2, cCloseBtnWidth,
                                       cCloseBtnWidth));
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(close->ToolType(), abtClose);
    // No menu: only the close button.
    EXPECT_FALSE(dropDown->isVisible());
    EXPECT_EQ(dropDown->x(), close->x() - 16);
    // The text stops where the drop-down button would start, even while that button is hidden: 296
    // - 45 = 251 pixels at 96 dpi.
    EXPECT_EQ(text->width(), dropDown->x() - text->x());
    EXPECT_EQ(header->text(), QStringLiteral("Header"));
    EXPECT_EQ(text->text(), QStringLiteral("Message text"));

    // The grip is centred and the frame is grey.
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, form->height() / 2), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(shot.pixelColor(form->width() - 1, 0), QColor(0x80, 0x80, 0x80));
}

TEST_F(DesktopAlertForm, NotCloseableWithAMenuShowsTheDropDownInTheCloseButtonsPlace)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open folder"));
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->SetDropDownMenu(&menu);
    alert->SetOptions(alert->Options() & ~TSpTBXDesktopAlertOptions(daoCanClose));
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    EXPECT_FALSE(form->tbClose->isVisible());
    EXPECT_TRUE(form->tbDropDown->isVisible());
    // This is the x the close button has when it is shown, so a lone drop-down leaves no gap at
    // the edge.
    EXPECT_EQ(form->tbDropDown->x(), form->width() - cCloseBtnWidth - 2);
    EXPECT_EQ(form->lblText->width(), form->tbDropDown->x() - form->lblText->x());

    // The window holds while its menu is open and fades afterwards.
    FinishFadeIn();
    // The fade-out is started first, so that the test shows a running one being held.
    alert->StyleHandler()->DoEndAnimation();
    // The call comes back while the menu is still open, which lets the clock be moved under it.
    form->DoDropDownMenu();
    EXPECT_EQ(alert->StyleHandler()->EndInterval(), 0u);
    Clock->Advance(100000);
    EXPECT_TRUE(alert->Showing());
    // Hiding the menu is what restores the old interval, and the fade-out goes on from there.
    menu.hide();
    EXPECT_EQ(alert->StyleHandler()->EndInterval(), 50u);
    // More than the 500 ms that a full fade-out of ten 50 ms steps can take.
    Clock->Advance(1000);
    EXPECT_FALSE(alert->Showing());

    // acClose does nothing while not closeable.
    alert->Execute(nullptr);
    form->acClose->trigger();
    EXPECT_TRUE(alert->Showing());
}

TEST_F(DesktopAlertForm, CloseActionAndCloseButton)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    auto *action = form->findChild<QAction *>("acClose");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Close"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    action->trigger();
    EXPECT_FALSE(alert->Showing());

    // The same window is shown again, so the form pointer from the first execution is still good.
    alert->Execute(nullptr);
    form->tbClose->click();
    EXPECT_FALSE(alert->Showing());

    int own = 0;
    alert->SetOnCloseButtonClick([&](QObject *) { ++own; });
    alert->Execute(nullptr);
    form->tbClose->click();
    EXPECT_EQ(own, 1);
    // A handler for the close button replaces the built-in closing: it runs once and the alert
    // stays open.
    EXPECT_TRUE(alert->Showing());
}

TEST_F(DesktopAlertForm, ExtraButtonsSitAlongTheBottomAndHoldTheFadeOutWhileClicked)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // Two images serve three buttons, so the indexes run 0, 1, 0.
    alert->SetImages({red, red});
    std::vector<int> tags;
    uint32_t intervalSeen = 99;
    for (int i = 0; i < 3; ++i) {
        TSpTBXDesktopAlertButtonItem &item = alert->Buttons().Add();
        item.ImageIndex = i % 2;
        item.Tag = 10 + i;
        // The index is captured by value because the loop variable is gone by the time a button is
        // clicked; the results are captured by reference.
        item.OnClick = [&, i](QObject *) {
            tags.push_back(10 + i);
            intervalSeen = alert->StyleHandler()->EndInterval();
        };
    }
    alert->Execute(nullptr);
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    ASSERT_EQ(alert->FormButtons().size(), 3);
    for (int i = 0; i < 3; ++i) {
        TSpTBXDesktopAlertButton *b = alert->FormButtons()[i];
        // Buttons are 21 pixels wide with one pixel between them, which puts them at x = 2, 24 and
        // 46. In a window 90 high their top is at 67.
        EXPECT_EQ(b->geometry(), QRect(2 + 22 * i, form->height() - 23, 21, 21)) << i;
        EXPECT_EQ(b->ToolType(), abtImage);
        EXPECT_EQ(b->ImageIndex(), i % 2);
        EXPECT_EQ(b->property("Tag").toInt(), 10 + i);
    }
    // The image is drawn centred.
    const QImage shot = alert->FormButtons()[0]->grab().toImage();
    // A 16 pixel image centred in 21 pixels starts at about 2 and ends before 19, so (10, 10) lies
    // well inside it.
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::red));

    FinishFadeIn();
    alert->FormButtons()[1]->click();
    EXPECT_EQ(tags, std::vector<int>({11}));
    EXPECT_EQ(intervalSeen, 0u);
    EXPECT_EQ(alert->StyleHandler()->EndInterval(), 50u);
    // With the pointer away, a click is followed by the fade-out at once, without waiting for the
    // display time.
    EXPECT_EQ(alert->StyleHandler()->Status(), hsEndAnim);

    // Executing again replaces the buttons.
    alert->Buttons().Clear();
    alert->Buttons().Add();
    alert->Execute(nullptr);
    // Matching on the name prefix leaves out tbClose and tbDropDown. The three earlier buttons
    // must no longer be found, or the count would be four.
    EXPECT_EQ(form->findChildren<TSpTBXDesktopAlertButton *>(QRegularExpression("^DesktopAlertButton")).size(), 1);
}

TEST_F(DesktopAlertForm, NeverTakesTheFocus)
{
    QWidget front;
    auto *edit = new QLineEdit(&front);
    front.show();
    front.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    // Some platforms, such as those without a window manager, never activate a window. The focus
    // checks below would mean nothing there, so they depend on this result.
    const bool activationWorks = QApplication::activeWindow() == &front;

    TSpTBXDesktopAlert *alert = NewAlert();
    alert->Execute();
    TSpTBXFormDesktopAlert *form = alert->DesktopForm();
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(form->AllowFocus());

    QApplication::processEvents();
    if (activationWorks) {
        EXPECT_EQ(QApplication::activeWindow(), &front);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        // Even an explicit request for activation must leave the front window active.
        form->activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &front);
        // A click on the window leaves the focus where it is.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 50), form->mapToGlobal(QPointF(60, 50)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &press);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
    alert->Close(true);

    // AutoFocus lets the window be activated.
    alert->SetAutoFocus(true);
    alert->Execute();
    // The setting takes effect on the next execution, which also drops the window flag that
    // refuses the focus.
    EXPECT_TRUE(form->AllowFocus());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    alert->Close(true);
}

TEST_F(DesktopAlertForm, AutoFreeReleasesWindowAndAlertAfterTheClose)
{
    EXPECT_EQ(JvDeskTopAlertAutoFree, QEvent::User + 1001);
    // Guarded pointers turn null when their object is deleted, which is how the end of the test
    // sees the freeing. The fixture keeps one too, so its clean-up doesn't delete the alert twice.
    QPointer<TSpTBXDesktopAlert> alert = NewAlert();
    QPointer<TSpTBXFormDesktopAlert> form = alert->DesktopForm();
    alert->SetAutoFree(true);
    int closed = 0;
    alert->OnClose = [&](QObject *, TCloseAction &) { ++closed; };
    alert->Execute(nullptr);
    FinishFadeIn();
    // Display time, one pointer check and ten fade-out steps of 50 ms: 2100 ms in all.
    Clock->Advance(1400 + 200 + 500);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(GlobalStacker()->Count(), 0);
    // Closing only hides the window. It must outlive the close, since its own code is still
    // running at that point.
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    // The first call delivers the posted free message; the second carries out the deletions, which
    // Qt holds back until they are asked for by type or an event loop handles them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alert);
    EXPECT_FALSE(form);
}

TEST_F(DesktopAlertForm, AutoFreeMessageNeverFollowsAForeignPointer)
{
    TSpTBXDesktopAlert *alert = NewAlert();
    QPointer<TSpTBXFormDesktopAlert> form = alert->DesktopForm();
    QObject other;
    QPointer<QObject> otherPtr(&other);
    // Addressed to another window: ignored.
    TLMessageEvent foreign(JvDeskTopAlertAutoFree - WM_USER, 1, 2);
    QCoreApplication::sendEvent(form, &foreign);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form);
    // Addressed to us with a stranger's object: only the window goes.
    TLMessageEvent msg(JvDeskTopAlertAutoFree - WM_USER, reinterpret_cast<qintptr>(form.data()),
                       reinterpret_cast<qintptr>(&other));
    QCoreApplication::sendEvent(form, &msg);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_TRUE(otherPtr);
}

TEST(DesktopAlertOptions, DroppingCanMoveDropsCanMoveAnywhereAndColoursDefault)
{
    TSpTBXDesktopAlert alert;
    const TSpTBXDesktopAlertOptions all = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;
    EXPECT_EQ(alert.Options(), all);
    // Moving anywhere makes sense only for a window that can move, so it is dropped along with
    // daoCanMove.
    alert.SetOptions(all & ~TSpTBXDesktopAlertOptions(daoCanMove));
    EXPECT_EQ(alert.Options(), daoCanClick | daoCanClose);
    // The same rule holds when daoCanMoveAnywhere is set alone: nothing remains.
    alert.SetOptions(daoCanMoveAnywhere);
    EXPECT_EQ(alert.Options(), TSpTBXDesktopAlertOptions());
    EXPECT_FALSE(alert.AutoFocus());
    EXPECT_FALSE(alert.AutoFree());
    EXPECT_EQ(alert.AlertStyle(), asFade);

    TSpTBXDesktopAlertColors &c = alert.Colors();
    EXPECT_EQ(c.WindowFrom(), 0xFFE7CE);
    EXPECT_EQ(c.CaptionTo(), 0x944110);
    EXPECT_EQ(c.WindowTo(), 0xE7A67B);
    EXPECT_EQ(c.Frame(), 0x943000);
    EXPECT_EQ(c.CaptionFrom(), 0xD68652);
    int changes = 0;
    c.OnChange = [&](TSpTBXDesktopAlertChangePersistent *) { ++changes; };
    // Setting the value it already has is not a change and must not notify.
    c.SetFrame(0x943000);
    EXPECT_EQ(changes, 0);
    c.SetFrame(0x123456);
    EXPECT_EQ(changes, 1);
    TSpTBXDesktopAlertColors other;
    // Assign copies the defaults back over the changed frame colour and notifies once for the
    // whole copy.
    c.Assign(other);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(c.Frame(), 0x943000);

    TSpTBXDesktopAlertLocation &l = alert.Location();
    EXPECT_EQ(l.Position(), dapBottomRight);
    EXPECT_TRUE(l.AlwaysResetPosition());
    // Zero stands for the default size, as the layout test shows with an alert whose location is
    // left alone.
    EXPECT_EQ(l.Width(), 0);
    EXPECT_EQ(l.Height(), 0);
}

} // namespace
