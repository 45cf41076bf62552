/*
 * Draws and runs the pop-up window of an alert. Showing it remembers the active window, lays out
 * the content and starts the style handler's animation. From then on, enter and leave events and a
 * repeating timer both track the pointer: its arrival aborts the animation, its departure starts
 * the closing one. Closing stops the timer and lets OnClose decide whether the window stays, hides
 * or is deleted. The handler belongs to the alert, so it is looked up at each use and may be
 * missing.
 */
#include "ui/SpTBXFormDesktopAlert.h"

#include "platform/lang/TLLanguage.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SpTBXDesktopAlertTimer.h"
#include "ui/uCaptionButtonSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWindow>

#include <algorithm>

// Unscaled sizes, valid until the first pop-up is constructed.
int32_t cDefaultAlertFormWidth = 329;
int32_t cDefaultAlertFormHeight = 90;
int32_t cCaptionHeight = 12;
int32_t cIconWidth = 40;
int32_t cCloseBtnWidth = 15;

// Scales from the literal sizes, not from the variables, and only on the first call. Later pop-ups
// keep whatever the variables hold by then.
void InitDesktopAlertFormSizes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    cDefaultAlertFormWidth = PxlDPI(329);
    cDefaultAlertFormHeight = PxlDPI(90);
    cCaptionHeight = PxlDPI(12);
    cIconWidth = PxlDPI(40);
    cCloseBtnWidth = PxlDPI(15);
}

namespace {
// Stands in for the real pointer position; while it is empty, QCursor::pos is used.
TDesktopAlertCursorPos GCursorPos;

// A theme may leave a colour unset or give one that does not convert; both cases end in the
// fallback.
QColor ToQColor(TColor c, const QColor &fallback)
{
    if (c == clNone)
        return fallback;
    const QColor q = ThemeColorToQColor(c);
    return q.isValid() ? q : fallback;
}
} // namespace

void SetDesktopAlertCursorPos(TDesktopAlertCursorPos provider)
{
    GCursorPos = std::move(provider);
}

QPoint DesktopAlertCursorPos()
{
    return GCursorPos ? GCursorPos() : QCursor::pos();
}

// ---------------------------------------------------------------------------

TMLForm::TMLForm(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TMLForm::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Set before the callback, so that the listener already sees the new state.
    FMouseIsHovering = true;
    if (OnMouseHitStatusChanged)
        OnMouseHitStatusChanged(this);
}

void TMLForm::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    FMouseIsHovering = false;
    if (OnMouseHitStatusChanged)
        OnMouseHitStatusChanged(this);
}

// ---------------------------------------------------------------------------

TSpTBXDesktopAlertButton::TSpTBXDesktopAlertButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // A click must not move the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    resize(PxlDPI(21), PxlDPI(21));
    // Without a configured glyph font the button keeps its inherited font.
    if (!GCaptionButtonFont.isEmpty()) {
        QFont f = font();
        f.setFamily(GCaptionButtonFont);
        setFont(f);
    }
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TSpTBXDesktopAlertButton::SetToolType(TDesktopAlertButtonType value)
{
    if (value == FToolType)
        return;
    FToolType = value;
    QChar glyph;
    switch (value) {
    case abtArrowLeft: glyph = GCaptionButtonArrowLeft; break;
    case abtArrowRight: glyph = GCaptionButtonArrowRight; break;
    case abtClose: glyph = GCaptionButtonClose; break;
    case abtMaximize: glyph = GCaptionButtonMaximize; break;
    case abtMinimize: glyph = GCaptionButtonMinimize; break;
    case abtDropDown:
    case abtDropDownChevron: glyph = GCaptionButtonArrowDown; break;
    case abtRestore: glyph = GCaptionButtonRestore; break;
    // No glyph: the text is cleared below and paintEvent draws the picture instead.
    case abtImage: break;
    }
    // A null QChar is turned into an empty string, since QString(glyph) would hold one NUL
    // character.
    setText(glyph.isNull() ? QString() : QString(glyph));
    update();
}

void TSpTBXDesktopAlertButton::SetDropDownMenu(QMenu *menu)
{
    FDropDownMenu = menu;
}

void TSpTBXDesktopAlertButton::SetImages(const QList<QImage> &images)
{
    FImages = images;
    update();
}

void TSpTBXDesktopAlertButton::SetImageIndex(int32_t value)
{
    FImageIndex = value;
    update();
}

void TSpTBXDesktopAlertButton::paintEvent(QPaintEvent *event)
{
    if (FToolType != abtImage) {
        QToolButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // With text and icon removed the style draws only the button's frame and state; the picture
    // goes on top of that.
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    // An index outside the list or an empty image leaves the bare button.
    if (FImageIndex < 0 || FImageIndex >= FImages.size() || FImages[FImageIndex].isNull())
        return;
    QImage img = FImages[FImageIndex];
    // Pictures are only ever shrunk. A smaller one keeps its size and is centred: 16 by 16 on a 21
    // by 21 button starts at (2, 2).
    if (img.width() > width() || img.height() > height())
        img = img.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!isEnabled())
        p.setOpacity(0.4);
    p.drawImage(QPoint((width() - img.width()) / 2, (height() - img.height()) / 2), img);
}

// ---------------------------------------------------------------------------

TSpTBXCustomFormDesktopAlert::TSpTBXCustomFormDesktopAlert(TSpTBXCustomDesktopAlert *owner)
    : TMLForm(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      FOwner(owner), FMouseTimer(std::make_unique<TSpTBXAlertTimer>())
{
    InitDesktopAlertFormSizes();
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the window; closeEvent decides about deletion.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFont(QApplication::font("QMessageBoxLabel"));

    // A pointer change that brings no event is noticed after about 200 ms at the latest, as long
    // as the event loop runs.
    FMouseTimer->SetInterval(200);
    FMouseTimer->OnTimer = [this] { DoMouseTimer(); };
    FMouseTimer->SetEnabled(true);

    acClose = new QAction(TLText("TLClose"), this);
    acClose->setObjectName(QStringLiteral("acClose"));
    acClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    acClose->setShortcutContext(Qt::WindowShortcut);
    // Goes through acCloseExecute, so the shortcut too respects FCloseable.
    connect(acClose, &QAction::triggered, this, [this] { acCloseExecute(); });
    addAction(acClose);
}

TSpTBXCustomFormDesktopAlert::~TSpTBXCustomFormDesktopAlert() = default;

// Null when the alert has been deleted before its window. Every caller tests for that.
TSpTBXCustomDesktopAlertStyleHandler *TSpTBXCustomFormDesktopAlert::Handler() const
{
    return FOwner ? FOwner->StyleHandler() : nullptr;
}

// Call this before the window is shown: changing a window flag makes Qt hide a visible window.
void TSpTBXCustomFormDesktopAlert::SetAllowFocus(bool v)
{
    if (v == FAllowFocus)
        return;
    FAllowFocus = v;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !v);
    setAttribute(Qt::WA_ShowWithoutActivating, !v);
}

// Both the frame and the pointer position are in screen coordinates, so no mapping is needed.
bool TSpTBXCustomFormDesktopAlert::PointerIsOver() const
{
    return isVisible() && frameGeometry().contains(DesktopAlertCursorPos());
}

bool TSpTBXCustomFormDesktopAlert::GetVisible() const
{
    return isVisible() && !isMinimized();
}

void TSpTBXCustomFormDesktopAlert::ShowNoActivate()
{
    // Read before show(), while the old window is still the active one; event() hands the
    // activation back to it. The pop-up itself is left out, or it would return the activation to
    // itself.
    QWidget *active = QApplication::activeWindow();
    FPreviousActive = active != this ? active : nullptr;
    // Keeps moveEvent from reporting moves made during the show as the user's.
    FShowing = true;
    // Stays-on-top comes from the window flags; raising would ask the
    // window manager for activation on some desktops.
    show();
    if (OnShowing)
        OnShowing(this);
    if (OnShow)
        OnShow(this);
    // Ends what is left of an earlier show, so that the new start animation begins from a clean
    // state.
    if (auto *h = Handler())
        h->AbortAnimation();
    // Runs after OnShowing and OnShow, so that texts, menu and options changed by those handlers
    // are included in the layout.
    InternalDoShow();
    if (auto *h = Handler())
        h->DoStartAnimation();
    // A previous close has switched the timer off, so each show switches it on again.
    FMouseTimer->SetEnabled(true);
    if (OnShown)
        OnShown(this);
    FShowing = false;
}

void TSpTBXCustomFormDesktopAlert::SetNewOrigin(int32_t Left, int32_t Top)
{
    if (Left == x() && Top == y())
        return;
    // The user is looking at it: it stays where it is.
    if (PointerIsOver())
        return;
    // Marks the move as the program's own; moveEvent would otherwise raise OnUserMove for it.
    FMoveSuspended = true;
    move(Left, Top);
    FMoveSuspended = false;
}

void TSpTBXCustomFormDesktopAlert::SetNewLeft(int32_t Value)
{
    SetNewOrigin(Value, y());
}

void TSpTBXCustomFormDesktopAlert::SetNewTop(int32_t Value)
{
    SetNewOrigin(x(), Value);
}

void TSpTBXCustomFormDesktopAlert::acCloseExecute()
{
    if (FCloseable)
        close();
}

void TSpTBXCustomFormDesktopAlert::DoMouseTimer()
{
    if (!isVisible())
        return;
    // Off while the handlers run: one that opens a dialog with its own event loop would otherwise
    // be entered again by the next tick.
    FMouseTimer->SetEnabled(false);
    const bool inside = PointerIsOver();
    // Frameless tool windows miss enter and leave events under some window
    // managers; the timer catches the change instead.
    if (inside && !FMouseInControl)
        DoMouseEnter();
    else if (!inside && FMouseInControl)
        DoMouseLeave();
    FMouseInControl = inside;
    auto *h = Handler();
    // Tested on every tick, not just when the pointer leaves, so an alert whose handler is no
    // longer active still gets its end animation once the pointer is outside. A display duration
    // of 0 keeps it open.
    if (h && !h->Active() && !inside && h->DisplayDuration() != 0)
        h->DoEndAnimation();
    // A handler may have closed the window in the meantime; the timer then stays off until the
    // next show.
    if (isVisible())
        FMouseTimer->SetEnabled(true);
}

void TSpTBXCustomFormDesktopAlert::DoMouseEnter()
{
    FMouseInControl = true;
    if (auto *h = Handler())
        h->AbortAnimation();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TSpTBXCustomFormDesktopAlert::DoMouseLeave()
{
    // A leave event alone is not enough: if the pointer is still within the frame nothing happens
    // and the flag stays set, so a later tick of the timer can report the real departure.
    if (FMouseInControl && !frameGeometry().contains(DesktopAlertCursorPos())) {
        if (OnMouseLeave)
            OnMouseLeave(this);
        auto *h = Handler();
        if (h && !h->Active() && h->DisplayDuration() != 0)
            h->DoEndAnimation();
        FMouseInControl = false;
    }
}

void TSpTBXCustomFormDesktopAlert::enterEvent(QEnterEvent *event)
{
    TMLForm::enterEvent(event);
    DoMouseEnter();
}

void TSpTBXCustomFormDesktopAlert::leaveEvent(QEvent *event)
{
    TMLForm::leaveEvent(event);
    DoMouseLeave();
}

void TSpTBXCustomFormDesktopAlert::moveEvent(QMoveEvent *event)
{
    TMLForm::moveEvent(event);
    // Only a move of the visible window outside ShowNoActivate and SetNewOrigin counts as made by
    // the user.
    if (!FMoveSuspended && isVisible() && !FShowing && OnUserMove)
        OnUserMove(this);
}

bool TSpTBXCustomFormDesktopAlert::event(QEvent *event)
{
    if (event->type() == TLMessageEventType(JvDeskTopAlertAutoFree - WM_USER)) {
        auto *msg = static_cast<TLMessageEvent *>(event);
        // WParam carries the address of the window that is meant. A message naming another window
        // is consumed without effect.
        if (msg->WParam == reinterpret_cast<qintptr>(this)) {
            // Only our own alert is freed here; a stale or foreign pointer in
            // the message is never followed.
            if (FOwner && reinterpret_cast<qintptr>(FOwner.data()) == msg->LParam)
                FOwner->deleteLater();
            // Deferred, because this object's own event handler is still running.
            deleteLater();
        }
        return true;
    }
    if (event->type() == QEvent::WindowActivate && !FAllowFocus) {
        // Activation is refused: the window that had it gets it back.
        if (FPreviousActive && FPreviousActive->isVisible())
            FPreviousActive->activateWindow();
        return true;
    }
    return TMLForm::event(event);
}

void TSpTBXCustomFormDesktopAlert::closeEvent(QCloseEvent *event)
{
    FMouseTimer->SetEnabled(false);
    // OnClose gets the action by reference and may change it. caNone keeps the window open and the
    // pointer timer running, caFree also deletes the window, and any other value just hides it.
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone) {
        event->ignore();
        FMouseTimer->SetEnabled(true);
        return;
    }
    event->accept();
    if (action == caFree)
        deleteLater();
}

void TSpTBXCustomFormDesktopAlert::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // The caption strip is the top cCaptionHeight pixels: at 12, the rows 0 to 11.
        const bool onCaption = FMoveable && at.y() < cCaptionHeight;
        // A spot covered by a child widget does not start a drag.
        const bool onForm = FMoveAnywhere && childAt(at) == nullptr;
        if (onCaption || onForm) {
            // Without this a running animation would go on while the user drags the window.
            if (auto *h = Handler())
                h->AbortAnimation();
            QWindow *win = windowHandle();
            // The window manager does the dragging where it can. Without a native window, or if
            // the platform declines, mouseMoveEvent moves the window instead.
            if (!win || !win->startSystemMove()) {
                FManualDrag = true;
                // The distance from the window's corner to the pointer, kept constant during the
                // drag. A window at (100, 100) pressed at (130, 105) gives (30, 5); with the
                // pointer at (150, 125) it moves to (120, 120).
                FDragOffset = event->globalPosition().toPoint() - pos();
            }
            event->accept();
            return;
        }
    }
    TMLForm::mousePressEvent(event);
}

void TSpTBXCustomFormDesktopAlert::mouseMoveEvent(QMouseEvent *event)
{
    if (FManualDrag) {
        move(event->globalPosition().toPoint() - FDragOffset);
        event->accept();
        return;
    }
    TMLForm::mouseMoveEvent(event);
}

void TSpTBXCustomFormDesktopAlert::mouseReleaseEvent(QMouseEvent *event)
{
    FManualDrag = false;
    TMLForm::mouseReleaseEvent(event);
}

void TSpTBXCustomFormDesktopAlert::paintEvent(QPaintEvent *)
{
    FormPaint();
}

void TSpTBXCustomFormDesktopAlert::FormPaint()
{
    QPainter p(this);
    const QRect client = rect();
    const QPalette pal = palette();

    // Caption strip, drawn raised.
    const QRect strip(0, 0, client.width(), cCaptionHeight);
    p.fillRect(strip, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(strip.topLeft(), strip.topRight());
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(strip.bottomLeft(), strip.bottomRight());

    // Grip: two rows of dots, 50 pixels wide, centred.
    const TSpTBXSkinOptionCategory &grip = SkinManager().CurrentSkin().Options(skncToolbarGrip, sknsNormal);
    const QColor dark = ToQColor(grip.Body.Color1, pal.color(QPalette::Dark));
    const QColor light = ToQColor(grip.Body.Color2, pal.color(QPalette::Light));
    const int gripWidth = 50;
    // For a window 329 wide and a strip 12 high this is a 50 by 6 area at (139, 3). The loops then
    // place dots at x = 139, 143 and so on to 183, and at y = 3 and 7: twelve columns in two rows.
    const QRect gripRect((client.width() - gripWidth) / 2, strip.top() + 3, gripWidth, strip.height() - 6);
    for (int x = gripRect.left(); x + 2 <= gripRect.right(); x += 4)
        for (int y = gripRect.top(); y + 2 <= gripRect.bottom() + 1; y += 4) {
            // The light square goes first, one pixel down and right; the dark one covers part of
            // it and leaves a light edge.
            p.fillRect(x + 1, y + 1, 2, 2, light);
            p.fillRect(x, y, 2, 2, dark);
        }

    // One-pixel grey frame around the whole window.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size, so
    // it is reduced by one to stay inside the window.
    p.drawRect(client.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------

TSpTBXFormDesktopAlert::TSpTBXFormDesktopAlert(TSpTBXCustomDesktopAlert *owner) : TSpTBXCustomFormDesktopAlert(owner)
{
    setObjectName(QStringLiteral("SpTBXFormDesktopAlert"));
    // Qt holds back the resize event of a hidden window until it is shown, so LayoutAnchored does
    // not run here, before the child widgets exist.
    resize(cDefaultAlertFormWidth, cDefaultAlertFormHeight);

    pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->setAutoFillBackground(true);
    pnlBody->setBackgroundRole(QPalette::Window);

    imIcon = new QLabel(pnlBody);
    imIcon->setObjectName(QStringLiteral("imIcon"));
    imIcon->setAlignment(Qt::AlignCenter);
    imIcon->setAttribute(Qt::WA_TranslucentBackground);

    lblHeader = new QLabel(pnlBody);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setWordWrap(true);
    lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    lblHeader->setGeometry(48, 0, pnlBody->width() - 48, 13);

    lblText = new QLabel(pnlBody);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Message text is shown literally, even if it contains markup.
    lblText->setTextFormat(Qt::PlainText);
    // QLabel has no click signal; eventFilter detects the click on the message.
    lblText->installEventFilter(this);
    lblText->setGeometry(56, 13, pnlBody->width() - 48, 13);

    tbClose = new TSpTBXDesktopAlertButton(this);
    tbClose->setObjectName(QStringLiteral("tbClose"));
    tbClose->SetToolType(abtClose);
    tbDropDown = new TSpTBXDesktopAlertButton(this);
    tbDropDown->setObjectName(QStringLiteral("tbDropDown"));
    tbDropDown->SetToolType(abtDropDown);
    connect(tbDropDown, &QToolButton::clicked, this, [this] { DoDropDownMenu(); });

    LayoutAnchored();
}

void TSpTBXFormDesktopAlert::LayoutAnchored()
{
    // The body leaves the caption strip and the one-pixel frame free.
    pnlBody->setGeometry(1, cCaptionHeight, width() - 2, height() - cCaptionHeight - 1);
    // With a width of 329 and a 15-pixel button this gives x = 312 and y = 14, leaving two pixels
    // free at the right edge.
    tbClose->setGeometry(width() - cCloseBtnWidth - 2, cCaptionHeight + 2, cCloseBtnWidth, cCloseBtnWidth);
    // Without a close button the drop-down button takes its place; otherwise it sits 16 pixels to
    // the left, at 296 in the example above.
    if (FClosedLayout)
        tbDropDown->setGeometry(tbClose->geometry());
    else
        tbDropDown->setGeometry(tbClose->geometry().translated(-16, 0));
    imIcon->setGeometry(0, 0, cIconWidth, pnlBody->height());
    if (lblText->x() + lblText->width() > 0)
        lblText->resize(tbDropDown->x() - lblText->x(), std::max(13, pnlBody->height() - lblText->y()));
}

void TSpTBXFormDesktopAlert::resizeEvent(QResizeEvent *event)
{
    TSpTBXCustomFormDesktopAlert::resizeEvent(event);
    LayoutAnchored();
}

void TSpTBXFormDesktopAlert::InternalDoShow()
{
    lblText->setCursor(FClickableMessage ? Qt::PointingHandCursor : Qt::ArrowCursor);
    tbDropDown->setVisible(tbDropDown->DropDownMenu() != nullptr);
    tbClose->setVisible(Closeable());
    // Must be set before LayoutAnchored, which reads it to place the drop-down button. The text
    // width below depends on that position in turn.
    FClosedLayout = !Closeable();
    LayoutAnchored();
    // The icon fills the body's left edge.
    imIcon->setGeometry(0, 0, cIconWidth, pnlBody->height());
    // A larger header font gets the height it needs; 13 pixels is the minimum.
    const int headerHeight = std::max(13, QFontMetrics(lblHeader->font()).height());
    // With an icon 40 wide in a window 329 wide the header starts at x = 45, y = 14 and is 327 -
    // 45 = 282 wide. If the font is 16 high, the text begins at y = 30 and gets the remaining 77 -
    // 30 = 47 pixels.
    lblHeader->setGeometry(imIcon->x() + imIcon->width() + 5, cCaptionHeight + 2,
                           pnlBody->width() - (imIcon->x() + imIcon->width() + 5), headerHeight);
    const int textTop = lblHeader->y() + lblHeader->height();
    lblText->setGeometry(lblHeader->x(), textTop, tbDropDown->x() - lblHeader->x(),
                         std::max(13, pnlBody->height() - textTop));
}

bool TSpTBXFormDesktopAlert::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblText && event->type() == QEvent::MouseButtonRelease && FClickableMessage) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The release must fall inside the label: pressing there and letting go elsewhere cancels
        // the click.
        if (me->button() == Qt::LeftButton && lblText->rect().contains(me->position().toPoint())) {
            if (OnMessageClick)
                OnMessageClick(lblText);
            return true;
        }
    }
    return TSpTBXCustomFormDesktopAlert::eventFilter(watched, event);
}

void TSpTBXFormDesktopAlert::DoButtonClick(QObject *Sender)
{
    auto *button = qobject_cast<TSpTBXDesktopAlertButton *>(Sender);
    if (!button)
        return;
    auto *h = Handler();
    const uint32_t saved = h ? h->EndInterval() : 0;
    // An interval of 0 holds the end animation while the click code runs, for instance when it
    // opens a dialog.
    if (h)
        h->SetEndInterval(0);
    // Restores the interval in a destructor, so it also happens if the click code throws.
    struct TRestore
    {
        TSpTBXCustomDesktopAlertStyleHandler *H;
        uint32_t V;
        ~TRestore()
        {
            if (H)
                H->SetEndInterval(V);
        }
    };
    {
        // The inner block ends before DoEndAnimation below, so the end animation starts with the
        // real interval and not with 0.
        TRestore restore{h, saved};
        if (button->InternalClick)
            button->InternalClick(button);
    }
    // The pointer is normally still on the button after a click, and the alert stays. It ends here
    // only if the pointer has moved off meanwhile.
    if (h && !PointerIsOver())
        h->DoEndAnimation();
}

void TSpTBXFormDesktopAlert::DoDropDownMenu()
{
    auto *h = Handler();
    if (h) {
        // Kept in a member and not in a local variable, because popup() below returns at once and
        // the value is needed when the menu closes.
        FEndInterval = h->EndInterval();
        // The window stays while its menu is open.
        h->SetEndInterval(0);
    }
    QMenu *menu = tbDropDown->DropDownMenu();
    if (!menu)
        return;
    // Held at interval 0 the fade-out could never finish: the menu closing
    // gives the interval back.
    QPointer<TSpTBXFormDesktopAlert> self(this);
    // The connection removes itself after one signal, so opening the menu again does not pile up
    // restore calls.
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self && self->Handler())
            self->Handler()->SetEndInterval(self->FEndInterval);
    }, Qt::SingleShotConnection);
    // Opens at the button's lower left corner, converted to screen coordinates.
    menu->popup(tbDropDown->mapToGlobal(QPoint(0, tbDropDown->height())));
}
