#include "panel/TLLongPressTracker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

#include <cmath>
#include <cstdlib>

TLongPressTracker::TLongPressTracker(QWidget *form, QObject *owner) : QObject(owner), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setInterval(DefaultDuration());
    connect(FTimer, &QTimer::timeout, this, &TLongPressTracker::TimerFired);
    SetForm(form);
    qApp->installEventFilter(this);
}

TLongPressTracker::~TLongPressTracker()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

int TLongPressTracker::DefaultDuration()
{
    return static_cast<int>(std::lround(1.5 * QGuiApplication::styleHints()->mouseDoubleClickInterval()));
}

void TLongPressTracker::SetForm(QWidget *form)
{
    StopTimer();
    FForm = form;
}

int TLongPressTracker::Duration() const
{
    return FTimer->interval();
}

void TLongPressTracker::SetDuration(int ms)
{
    FTimer->setInterval(ms);
}

bool TLongPressTracker::Tracking() const
{
    return FTimer->isActive();
}

void TLongPressTracker::StopTimer()
{
    FTimer->stop();
    FChild = nullptr;
}

void TLongPressTracker::Start(QWidget *child, QPoint globalPos)
{
    FChild = child;
    FClickPos = globalPos;
    FLastPos = globalPos;
    FTimer->start();
}

bool TLongPressTracker::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return false;
    if (!FForm || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    auto *me = static_cast<QMouseEvent *>(event);
    switch (t) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton && (w == FForm || FForm->isAncestorOf(w))) {
            // A press the control left unhandled travels on to its parents;
            // the control it first went to is the one pressed.
            const QPoint g = me->globalPosition().toPoint();
            if (Tracking() && FChild && w->isAncestorOf(FChild) && g == FClickPos)
                break;
            Start(w, g);
        }
        break;
    case QEvent::MouseMove:
        if (Tracking() && w == FChild)
            FLastPos = me->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        // The pressed control holds the pointer until the release, so the
        // release reaches it; any left release ends the hold.
        if (Tracking() && me->button() == Qt::LeftButton)
            StopTimer();
        break;
    default:
        break;
    }
    return false;
}

void TLongPressTracker::TimerFired()
{
    QPointer<QWidget> child = FChild;
    FTimer->stop();
    if (!child)
        return;
    // The press is still held (a release would have stopped the timer), so the
    // control still holds the pointer; only the distance decides.
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    const QPoint d = FLastPos - FClickPos;
    if (std::abs(d.x()) < threshold && std::abs(d.y()) < threshold && OnLongPress)
        OnLongPress(child);
}
