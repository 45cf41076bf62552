/*
 * Runs a frameless top-most window that watches for mouse rest and for keys. Showing it puts a
 * filter on the application, saves and changes the mouse state of the display and its child
 * widgets, starts the rest timer and asks the session to hold off the screen saver; closing undoes
 * this and then calls OnClosed. Mouse moves from the watched widgets and from the window itself
 * meet in FormMouseMove, which brings hidden controls back and restarts the timer. The list of
 * saved widget states also serves as the sign that the window is set up.
 */
#include "media/frmFullScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {

// The service's bus name is also its interface name, so the calls below pass it twice.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// A hung session service must not freeze the picture for long.
constexpr int kDBusTimeoutMs = 1000;

} // namespace

TFullScreenForm::TFullScreenForm(QWidget *Owner)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFullScreenForm"));
    // The window outlives its closing, so the owner can read its state or show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
    setPalette(pal);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    FRestTimer = new QTimer(this);
    FRestTimer->setSingleShot(true);
    connect(FRestTimer, &QTimer::timeout, this, &TFullScreenForm::RestTimerExpired);
}

TFullScreenForm::~TFullScreenForm()
{
    // For a window destroyed while it is up. After a normal close these steps find an empty list
    // and a zero cookie and do nothing; OnClosed is not called from here.
    qApp->removeEventFilter(this);
    RestoreMouseMoves();
    UnInhibit();
}

void TFullScreenForm::ShowOn(QScreen *Screen)
{
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    if (Screen) {
        // Screen and geometry are set before showing, so that the full-screen state is taken up on
        // the wanted monitor.
        setScreen(Screen);
        setGeometry(Screen->geometry());
    }
    showFullScreen();
    activateWindow();
    setFocus();
}

bool TFullScreenForm::RestTimerActive() const
{
    return FRestTimer->isActive();
}

void TFullScreenForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!FMouseMoveSavesControlEvents.isEmpty())
        return; // shown again after a minimise: already set up
    FClosedOnce = false;
    RedirectMouseMoves();
    // Keys reach the window before the control that has the focus.
    qApp->installEventFilter(this);
    // Started without waiting for a move, so a mouse that rests from the beginning is hidden too.
    if (FHideMouseCursor)
        FRestTimer->start(FRestTimeMSec);
    // One inhibit keeps both the screen saver and monitor power-off away.
    Inhibit();
}

void TFullScreenForm::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    if (FClosedOnce)
        return;
    FClosedOnce = true;
    FRestTimer->stop();
    // Done while the saved list is still filled, since ShowHideControls takes the widgets' cursors
    // from it; RestoreMouseMoves empties it.
    if (FControlsHidden)
        ShowHideControls(true);
    qApp->removeEventFilter(this);
    RestoreMouseMoves();
    UnInhibit();
    // The handler is moved out and the member emptied before the call, so it runs once and may
    // itself set a new OnClosed.
    if (auto fn = std::move(OnClosed)) {
        OnClosed = nullptr;
        fn();
    }
}

void TFullScreenForm::RedirectMouseMoves()
{
    QWidget *display = DisplayControl;
    if (!display)
        return;
    QList<QWidget *> controls{display};
    // Direct children are taken, not deeper ones. Children that are windows of their own are left
    // out.
    for (QObject *o : display->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow() == false)
            controls << w;
    for (QWidget *w : controls) {
        TControlAndMouseMoveEvents rec;
        rec.Control = w;
        rec.MouseTrackingOri = w->hasMouseTracking();
        // cursor() also returns an inherited cursor, so this flag tells whether the widget had one
        // of its own. Without it, restoring would pin the inherited cursor to the widget.
        rec.HadCursor = w->testAttribute(Qt::WA_SetCursor);
        rec.CursorOri = w->cursor();
        FMouseMoveSavesControlEvents << rec;
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void TFullScreenForm::RestoreMouseMoves()
{
    for (const TControlAndMouseMoveEvents &rec : std::as_const(FMouseMoveSavesControlEvents))
        if (QWidget *w = rec.Control) {
            w->removeEventFilter(this);
            w->setMouseTracking(rec.MouseTrackingOri);
            if (rec.HadCursor)
                w->setCursor(rec.CursorOri);
            else
                w->unsetCursor();
        }
    FMouseMoveSavesControlEvents.clear();
}

bool TFullScreenForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(Watched);
        // The application filter sees the keys of the whole program. Objects that are not widgets,
        // and widgets of other windows, are let through.
        if (w && isVisible() && (w == this || w->window() == this)) {
            auto *key = static_cast<QKeyEvent *>(Event);
            // Any key that types a character leaves; Escape, Enter and Space
            // included, arrows and function keys not.
            const bool character = !key->text().isEmpty() || key->key() == Qt::Key_Escape ||
                                   key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                   key->key() == Qt::Key_Space;
            if (character) {
                close();
                // The key is swallowed, so Space does not also press a button that has the focus.
                return true;
            }
        }
        return false;
    }
    if (Event->type() == QEvent::MouseMove && Watched != this) {
        for (const TControlAndMouseMoveEvents &rec : std::as_const(FMouseMoveSavesControlEvents))
            if (rec.Control == Watched) {
                auto *me = static_cast<QMouseEvent *>(Event);
                const QPoint p = me->position().toPoint();
                FormMouseMove(Watched, me->modifiers(), p.x(), p.y());
                break;
            }
    }
    return false;
}

void TFullScreenForm::keyPressEvent(QKeyEvent *Event)
{
    // Reached only when the application filter was not installed (not shown).
    QWidget::keyPressEvent(Event);
}

void TFullScreenForm::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    FormMouseMove(this, Event->modifiers(), p.x(), p.y());
    QWidget::mouseMoveEvent(Event);
}

void TFullScreenForm::FormMouseMove(QObject *Sender, Qt::KeyboardModifiers, int X, int Y)
{
    auto *w = qobject_cast<QWidget *>(Sender);
    // Screen coordinates make moves from different widgets comparable: (10, 10) in a child at
    // (100, 50) equals (110, 60) in a window at the screen's origin. A move seen by both the
    // application filter and the widget's own filter thus counts once.
    const QPoint global = w ? w->mapToGlobal(QPoint(X, Y)) : QPoint(X, Y);
    if (global == FSavCursorPos)
        return;
    FSavCursorPos = global;
    if (FHideMouseCursor && FControlsHidden)
        ShowHideControls(true);
    RestartRestTimer();
}

void TFullScreenForm::RestartRestTimer()
{
    // Starting over means the time runs from the last move: with 3000 ms and moves at 0 and 2000,
    // the controls hide at 5000.
    FRestTimer->stop();
    if (FHideMouseCursor)
        FRestTimer->start(FRestTimeMSec);
}

void TFullScreenForm::RestTimerExpired()
{
    FRestTimer->stop();
    ShowHideControls(false);
}

void TFullScreenForm::ShowHideControls(bool Show)
{
    FControlsHidden = !Show;
    if (ControlPanel)
        ControlPanel->setVisible(Show);
    for (const TControlAndMouseMoveEvents &rec : std::as_const(FMouseMoveSavesControlEvents))
        if (QWidget *w = rec.Control) {
            if (!Show)
                w->setCursor(Qt::BlankCursor);
            else if (rec.HadCursor)
                w->setCursor(rec.CursorOri);
            else
                w->unsetCursor();
        }
    if (Show)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

void TFullScreenForm::Inhibit()
{
    // A non-zero cookie means a request is already held. If the bus or the service fails the
    // cookie stays 0 and the window goes on without it.
    if (FInhibitCookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    const QString who = QCoreApplication::applicationName();
    call << (who.isEmpty() ? QStringLiteral("Trovelander") : who) << QStringLiteral("Full-screen playback");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
        FInhibitCookie = reply.arguments().at(0).toUInt();
}

void TFullScreenForm::UnInhibit()
{
    if (!FInhibitCookie)
        return;
    const uint32_t cookie = FInhibitCookie;
    // Zeroed before the call, so the destructor does not release the same cookie again after a
    // close.
    FInhibitCookie = 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    bus.call(call, QDBus::Block, kDBusTimeoutMs);
}
