/*
 * Keeps a child widget stretched over its parent and, on each paint, draws whatever image the
 * subclass's CurrentPicture returns.
 */
#include "media/engines/TLMMVideoView.h"

#include "media/TLMMWrappers.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

TMMVideoView::TMMVideoView(QWidget *Parent, TBaseMMWrapper *Owner, std::function<void()> Click)
    : QWidget(Parent), FOwner(Owner), FClick(std::move(Click))
{
    // Qt no longer clears the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    Parent->installEventFilter(this);
    setGeometry(Parent->rect());
}

bool TMMVideoView::eventFilter(QObject *Watched, QEvent *Event)
{
    // As a window of its own the view has screen coordinates, which the parent's rect would
    // misplace.
    if (Watched == parent() && Event->type() == QEvent::Resize && !isWindow())
        setGeometry(parentWidget()->rect());
    return false;
}

void TMMVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QImage picture = CurrentPicture();
    if (picture.isNull())
        return;
    // Letterbox: the largest rectangle of the picture's proportions.
    const QSize s = picture.size().scaled(size(), Qt::KeepAspectRatio);
    // A 1920x1080 picture in a 640x480 view scales to 640x360 and starts at (0, 60).
    const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

void TMMVideoView::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    FOwner->InternalOnMouseMove(this, Event->modifiers(), pos.x(), pos.y());
}

void TMMVideoView::mouseReleaseEvent(QMouseEvent *Event)
{
    // Dragging off the view before releasing cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && FClick)
        FClick();
}
