/*
 * A child widget that moves to whichever control it has to cover and paints itself through its own
 * translucent background. It reports the pointer in screen coordinates, because its own origin
 * shifts as the band grows.
 */
#include "panel/formSelRect.h"

#include <QMouseEvent>
#include <QPainter>

TSelRectForm::TSelRectForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SelRectForm"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TSelRectForm::ShowOver(QWidget *control, const QRect &bounds)
{
    if (control && parentWidget() != control) {
        // setParent hides a widget, so visibility is tested further down, after the move, and the
        // band is shown again there.
        setParent(control);
        setFocusPolicy(Qt::NoFocus);
    }
    setGeometry(bounds);
    if (!isVisible())
        show();
    raise();
}

void TSelRectForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor c = palette().color(QPalette::Highlight);
    c.setAlpha(128);
    p.fillRect(rect(), c);
}

void TSelRectForm::mouseMoveEvent(QMouseEvent *e)
{
    if (OnMouseMove)
        OnMouseMove(e->globalPosition().toPoint(), e->buttons(), e->modifiers());
    e->accept();
}

void TSelRectForm::mouseReleaseEvent(QMouseEvent *e)
{
    if (OnMouseUp)
        OnMouseUp(e->globalPosition().toPoint(), e->buttons(), e->modifiers());
    e->accept();
}
