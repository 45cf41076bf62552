/*
 * Shows either the map picture or a failure text in one label, each replacing the other, and
 * passes a left click on to OnClick.
 */
#include "viewer/maps/TLStaticMapView.h"

#include <QMouseEvent>
#include <QPixmap>

TTLStaticMapView::TTLStaticMapView(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setScaledContents(false);
    setCursor(Qt::PointingHandCursor);
    // The picture is cut to the control, so the control must not grow to it.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TTLStaticMapView::SetPicture(const QImage &picture)
{
    FFailure.clear();
    setWordWrap(false);
    FPicture = picture;
    setPixmap(QPixmap::fromImage(picture));
    ++FShown;
}

void TTLStaticMapView::ClearPicture()
{
    FPicture = QImage();
    FFailure.clear();
    clear();
}

void TTLStaticMapView::ShowFailure(const QString &text)
{
    FPicture = QImage();
    FFailure = text;
    setWordWrap(true);
    setText(text);
}

void TTLStaticMapView::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // The release must still lie inside the control, so pressing and then dragging off it cancels
    // the click; an unset OnClick is skipped.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}
