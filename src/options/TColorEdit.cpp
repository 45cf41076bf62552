/*
 * Holds one colour and paints it over a plain tool button; a click runs ChooseColor, which passes
 * a valid choice to SetSelectedColor and so emits Changed, while callers can set a colour
 * silently.
 */
#include "options/TColorEdit.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionToolButton>

TColorEdit::TColorEdit(QWidget *parent) : QToolButton(parent)
{
    setMinimumSize(PxlDPI(48), PxlDPI(22));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, [this] { ChooseColor(); });
}

void TColorEdit::SetSelectedColor(TColor color, bool notify)
{
    FColor = color;
    update();
    if (notify)
        emit Changed();
}

QColor TColorEdit::ShownColor() const
{
    return ThemeColorToQColor(FColor);
}

void TColorEdit::ChooseColor()
{
    const QColor chosen = Chooser ? Chooser(ShownColor()) : QColorDialog::getColor(ShownColor(), window());
    // A cancelled colour dialog returns an invalid colour; the old one then stays and nothing is
    // emitted.
    if (chosen.isValid())
        SetSelectedColor(QColorToTColor(chosen), true);
}

void TColorEdit::paintEvent(QPaintEvent *e)
{
    QToolButton::paintEvent(e);
    QPainter p(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    QColor c = ShownColor();
    if (!isEnabled() && c.isValid())
        c.setAlpha(90);
    p.fillRect(swatch, c.isValid() ? c : QColor(Qt::transparent));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // drawRect draws one pixel past the given width and height, so the outline is shrunk to stay
    // on the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}
