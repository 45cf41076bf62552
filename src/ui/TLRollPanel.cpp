/*
 * Rolls a panel up to its header bar and back down, and draws that header. A left click released
 * over the header, or a click on its button, ends in ToggleFromClick, which changes the state
 * through SetRollState and then calls OnHeaderClick. SetRollState moves the panel, and its parent
 * if asked, through SetWidgetHeight. The header's current height drives the layout: FontChanged
 * derives it from the nominal height and the font, and PlaceHeader sizes the button and the
 * content margin from it.
 */
#include "ui/TLRollPanel.h"

#include "ui/uCaptionButtonSettings.h"

#include <QEnterEvent>
#include <QFontInfo>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <cmath>
#include <cstdlib>

// A null widget is ignored and a negative height counts as 0. The fixed height pins minimum and
// maximum alike, so a widget that went through the layout branch no longer changes height on a
// plain resize.
void SetWidgetHeight(QWidget *widget, int32_t height)
{
    if (!widget)
        return;
    height = std::max<int32_t>(height, 0);
    QWidget *parent = widget->parentWidget();
    if (!widget->isWindow() && parent && parent->layout() && parent->layout()->indexOf(widget) >= 0)
        widget->setFixedHeight(height); // a layout would undo a plain resize
    else
        widget->resize(widget->width(), height);
}

namespace {

// Point size of a font, also for fonts given in pixels.
qreal FontPointSize(const QFont &font)
{
    // pointSizeF answers -1 for a font set in pixels; QFontInfo then gives the size of the font
    // really used.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

} // namespace

// ---------------------------------------------------------------------------
// Header

TMLPanel::TMLPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TMLPanel::SetCaption(const QString &caption)
{
    if (FCaption == caption)
        return;
    FCaption = caption;
    update();
}

void TMLPanel::SetMouseHovering(bool hovering)
{
    // Stored before the callback, so a listener that reads MouseIsHovering sees the new value.
    MouseIsHovering = hovering;
    update();
    if (OnMouseHitStatusChanged)
        OnMouseHitStatusChanged(this);
}

void TMLPanel::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    SetMouseHovering(true);
}

void TMLPanel::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    SetMouseHovering(false);
}

void TMLPanel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the header; mouseReleaseEvent decides whether it becomes a click.
    FPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TMLPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before clicked() is emitted, so a slot finds the header already disarmed.
    const bool wasPressed = FPressed;
    FPressed = false;
    event->accept();
    // A press that starts on the header but is released outside it does not count as a click.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TMLPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TSpTBXSkinOptions &skin = SkinManager().CurrentSkin();
    // The bar is always drawn as enabled; only the text follows the state.
    const TSpTBXSkinOptionCategory &bar = skin.Options(skncDockablePanelTitleBar, sknsNormal);
    const QRect r = rect();
    if (bar.Body.Color1 != clNone) {
        const QColor c1 = ThemeColorToQColor(bar.Body.Color1);
        if (bar.Body.Color2 != clNone) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, c1);
            g.setColorAt(1, ThemeColorToQColor(bar.Body.Color2));
            p.fillRect(r, g);
        } else
            p.fillRect(r, c1);
    } else {
        // No skin colours: a bar shaded from the button colour, so the header
        // stands apart from the window behind it.
        const QColor face = palette().color(QPalette::Active, QPalette::Button);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, face.lighter(104));
        g.setColorAt(1, face.darker(112));
        p.fillRect(r, g);
        p.setPen(palette().color(QPalette::Active, QPalette::Mid));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (bar.Borders.Color1 != clNone) {
        p.setPen(ThemeColorToQColor(bar.Borders.Color1));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
        // shrunk to keep the right and bottom edges inside the widget.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }

    const TSpTBXSkinOptionCategory &text =
        skin.Options(skncDockablePanelTitleBar, isEnabled() ? sknsNormal : sknsDisabled);
    QColor textColor = text.TextColor != clNone
                           ? ThemeColorToQColor(text.TextColor)
                           : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QFont f = font();
    f.setUnderline(MouseIsHovering);
    p.setFont(f);
    p.setPen(textColor);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

// ---------------------------------------------------------------------------
// Roll panel

TRollPanel::TRollPanel(QWidget *parent, const QString &name) : QFrame(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A starting value; SetRollState takes the real height again whenever the panel leaves the
    // expanded state.
    FExpandedHeigth = height();
    FHeaderCaption = QStringLiteral("Header_") + name;
    // The nominal height, meant for a 9-point font; FontChanged scales it.
    FHeaderHeight = PxlDPI(22);

    PanelHeader = new TMLPanel(this);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    PanelHeader->setCursor(Qt::PointingHandCursor);
    PanelHeader->setFocusPolicy(Qt::NoFocus);
    PanelHeader->SetCaption(FHeaderCaption);
    PanelHeader->OnMouseHitStatusChanged = [this](QObject *sender) { HeaderHoverChanged(sender); };
    connect(PanelHeader, &TMLPanel::clicked, this, &TRollPanel::ToggleFromClick);

    PanelButton = new QToolButton(PanelHeader);
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    PanelButton->setAutoRaise(true);
    PanelButton->setCursor(Qt::PointingHandCursor);
    PanelButton->setFocusPolicy(Qt::NoFocus);
    QFont bf = PanelButton->font();
    if (!GCaptionButtonFont.isEmpty())
        bf.setFamily(GCaptionButtonFont);
    bf.setBold(true);
    PanelButton->setFont(bf);
    // The button accepts a left press itself, so the header beneath does not see it and one click
    // toggles once.
    connect(PanelButton, &QToolButton::clicked, this, &TRollPanel::ToggleFromClick);

    // PlaceHeader reads the header's height back, so it has to be set first.
    PanelHeader->resize(width(), FHeaderHeight);
    PlaceHeader();
    // The panel takes its parent's font from the start, and the header
    // follows it as on any later change.
    FontChanged();
    UpdateGlyph();
}

void TRollPanel::SetHeaderCaption(const QString &value)
{
    FHeaderCaption = value;
    PanelHeader->SetCaption(value);
}

int32_t TRollPanel::HeaderHeight() const
{
    return PanelHeader->height();
}

// The value holds as the actual height until the next font change, which scales it: 30 becomes 40
// with a 12-point font.
void TRollPanel::SetHeaderHeight(int32_t value)
{
    FHeaderHeight = value;
    PanelHeader->resize(PanelHeader->width(), value);
    PlaceHeader();
}

void TRollPanel::PlaceHeader()
{
    const int32_t h = PanelHeader->height();
    PanelHeader->setGeometry(0, 0, width(), h);
    // A square at the right edge: a width of 300 and a header of 22 put it at 278. A panel
    // narrower than that square keeps it at 0.
    PanelButton->setGeometry(std::max(0, width() - h), 0, h, h);
    // Content laid out by a caller's layout starts below the header.
    setContentsMargins(0, h, 0, 0);
}

void TRollPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    PlaceHeader();
}

void TRollPanel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FontChanged();
}

void TRollPanel::FontChanged()
{
    QFont hf = font();
    hf.setBold(true);
    PanelHeader->setFont(hf);
    const qreal size = FontPointSize(hf);
    // At 9 points the nominal height is used as it is; 22 at 12 points gives 29.33, rounded to 29.
    const int32_t h = int32_t(std::lround(FHeaderHeight * size / 9.0));
    PanelHeader->resize(PanelHeader->width(), h);
    PlaceHeader();
    // A collapsed panel is exactly as high as its header, so it has to follow; an expanded one
    // keeps its height.
    if (FRollState == rsCollapsed)
        SetWidgetHeight(this, h);
    // Only the size changes, so the family and weight chosen in the constructor stay.
    QFont bf = PanelButton->font();
    bf.setPointSizeF(FontPointSize(font()));
    PanelButton->setFont(bf);
}

void TRollPanel::HeaderHoverChanged(QObject *)
{
    PanelHeader->update();
}

void TRollPanel::ToggleFromClick()
{
    // OnHeaderClick belongs to this path; a direct call to SetRollState does not fire it.
    SetRollState(FRollState == rsExpanded ? rsCollapsed : rsExpanded);
    if (OnHeaderClick)
        OnHeaderClick(this);
}

void TRollPanel::SetRollState(TRollpanelState value)
{
    if (value == FRollState)
        return;
    // Must come before the state changes, because a collapsed panel's height is just the header's.
    if (FRollState == rsExpanded)
        FExpandedHeigth = height();
    FRollState = value;
    UpdateGlyph();

    // At least 1, or the loop below would never end.
    const int32_t step = std::max<int32_t>(PxlDPI(100), 1);
    const int32_t headerHeight = PanelHeader->height();
    const int32_t variation = FExpandedHeigth - headerHeight;
    QWidget *parent = parentWidget();
    const bool resizeParent = FApplyHeightVariationToParent && parent;
    const int32_t parentHeight = parent ? parent->height() : 0;
    const int32_t panelTarget = value == rsCollapsed ? headerHeight : FExpandedHeigth;
    // Worked out from the parent's height before the first step. A panel of 300 with a header of
    // 22 in a parent of 500 has a variation of 278, so collapsing aims at 22 and 222.
    const int32_t parentTarget = value == rsCollapsed ? parentHeight - variation : parentHeight + variation;

    if (RollAnimation) {
        // Counted on the panel's own distance, not on heights read back: a
        // parent left alone, or a height a container refuses, would otherwise
        // never reach its target.
        int32_t panelHeight = height();
        int32_t parentNow = parentHeight;
        const int32_t direction = panelTarget < panelHeight ? -1 : 1;
        // Stops while less than a step is left: from 300 to 22 in steps of 100 it shows 200 and
        // 100, and the lines after the loop set 22.
        while (std::abs(panelTarget - panelHeight) >= step) {
            panelHeight += direction * step;
            if (resizeParent) {
                parentNow += direction * step;
                SetWidgetHeight(parent, parentNow);
            }
            SetWidgetHeight(this, panelHeight);
            QWidget *shown = resizeParent ? parent : this;
            if (shown->isVisible())
                shown->repaint(); // paints this step; processes no events
            if (OnRollStep)
                OnRollStep(height(), parent ? parent->height() : 0);
        }
    }
    // Runs with or without animation, so the exact targets are reached either way.
    if (resizeParent)
        SetWidgetHeight(parent, parentTarget);
    SetWidgetHeight(this, panelTarget);
}

// Without a list any index turns into -1, so the list has to be set before the image indexes. With
// 4 images, 0 to 3 pass.
int32_t TRollPanel::ValidImageIndex(int32_t value) const
{
    if (!FImageList || value < 0 || value > FImageList->Count() - 1)
        return -1;
    return value;
}

void TRollPanel::SetImageList(const TImageList *value)
{
    FImageList = value;
    UpdateGlyph();
}

void TRollPanel::SetExpandedImage(int32_t value)
{
    FExpandedImage = ValidImageIndex(value);
    // Also when the image goes: the button must not keep showing it.
    UpdateGlyph();
}

void TRollPanel::SetCollapsedImage(int32_t value)
{
    FCollapsedImage = ValidImageIndex(value);
    UpdateGlyph();
}

void TRollPanel::UpdateGlyph()
{
    const bool expanded = FRollState == rsExpanded;
    const int32_t index = expanded ? FExpandedImage : FCollapsedImage;
    // A null image, from a missing list or an index of -1, makes the button show a text glyph
    // instead. Each branch clears what the other one sets.
    const QImage image = FImageList && index >= 0 ? FImageList->Image(index) : QImage();
    if (!image.isNull()) {
        PanelButton->setText(QString());
        PanelButton->setIcon(QIcon(QPixmap::fromImage(image)));
        const QSize listSize(FImageList->Width(), FImageList->Height());
        PanelButton->setIconSize(listSize.isValid() ? listSize : image.size());
    } else {
        PanelButton->setIcon(QIcon());
        PanelButton->setText(QString(expanded ? GCaptionButtonMinimize : GCaptionButtonRestore));
    }
}
