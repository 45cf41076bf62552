/*
 * Lays out, paints and handles the mouse for a strip of tabs that wraps onto rows. Relayout runs
 * Arrange over FTabs at the current width and keeps the result in FLayout, which painting, hit
 * testing, tooltips and caption cutting read. A change that affects a tab's width or the room for
 * tabs therefore has to go through Relayout, while hover, activation and colour changes need just
 * a repaint. Mouse handlers turn positions into tab indexes with TabAt and report through the
 * optional callbacks; a close click is reported and the tab stays until the holder calls
 * RemoveTab.
 */
#include "navigation/TLFolderTabSet.h"

#include "ui/TLSkins.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
// Room around a caption, in 96-dpi pixels.
constexpr int32_t kPadding = 8;
constexpr int32_t kGlyph = 12;
constexpr int32_t kGap = 2;
// Limits the caption's share of a tab's natural width, not the text itself: auto-fit can widen the
// tab past it, and ShownCaption then shows more of the caption.
constexpr int32_t kMaxCaptionWidth = 220;
} // namespace

TFolderTabSet::TFolderTabSet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TCFolderTabs"));
    // Bold is set on the widget, not on the painter, because NaturalWidth and ShownCaption measure
    // with font() and must measure the same face that is painted.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Without tracking, move events come just while a button is held, and mouseMoveEvent could not
    // follow the hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    // Passing this as context ends the connection when the strip is destroyed, so the lambda
    // cannot run on a dead widget.
    connect(&SkinManager(), &TSkinManager::SkinChanged, this, [this] { update(); });
}

TFolderTabSet::~TFolderTabSet() = default;

// Walks the caption once, taking "&&" as a pair and dropping a lone "&": "R&&D" gives "R&D",
// "&File" gives "File", and "&&&" gives a single "&", the third one being unpaired. The result is
// what gets measured and drawn, so widths match the visible text.
QString TFolderTabSet::ShownText(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

int32_t TFolderTabSet::RowHeight() const
{
    // With PxlDPI leaving sizes unchanged, a font 17 high gives rows of 25, while one 12 high
    // would give 20 and is raised to 22.
    return std::max(QFontMetrics(font()).height() + PxlDPI(8), PxlDPI(22));
}

int32_t TFolderTabSet::NaturalWidth(const TTab &tab) const
{
    // The text's real width rounded up: a width rounded to the nearest
    // pixel can be a fraction short, and the caption would be cut.
    const QFontMetricsF fm(font());
    const int32_t text =
        std::min(int32_t(std::ceil(fm.horizontalAdvance(ShownText(tab.Caption)))) + 1, PxlDPI(kMaxCaptionWidth));
    // For a caption 50.3 wide and unscaled sizes, text is 51 + 1 = 52 and the tab 68; a lock or a
    // close button adds 16 each, so 100 with both. These sums must leave at least the room
    // CaptionRectIn takes out again, or captions would be cut in tabs of natural width.
    int32_t w = text + 2 * PxlDPI(kPadding);
    if (tab.ImageIndex == kLockImage)
        w += PxlDPI(kGlyph) + PxlDPI(4);
    if (FCloseButtons)
        w += PxlDPI(kGlyph) + PxlDPI(4);
    return w;
}

// Works in two passes: the first decides which tabs share a row, the second places them, since the
// spare room of a row is known only once its last tab is. It changes no member, so heightForWidth
// can try other widths with it.
TFolderTabSet::TLayout TFolderTabSet::Arrange(int32_t width) const
{
    TLayout out;
    out.Rects.reserve(FTabs.size());
    if (FTabs.empty())
        return out;
    const int32_t h = RowHeight();
    const int32_t gap = PxlDPI(kGap);
    width = std::max(width, 1);
    // Rows are filled left to right; a tab wider than the strip gets a row
    // of its own, cut to the strip's width.
    std::vector<std::pair<size_t, size_t>> rows; // first, end
    size_t first = 0;
    int32_t used = 0;
    for (size_t i = 0; i < FTabs.size(); ++i) {
        const int32_t w = std::min(NaturalWidth(FTabs[i]), width);
        // The test i > first keeps a row from being closed while empty, which a tab as wide as the
        // strip would otherwise cause. At width 200 with a gap of 2, tabs of 90, 80 and 60 make
        // used 90, then 172; 172 + 2 + 60 is 234, so the third tab starts a new row.
        if (i > first && used + gap + w > width) {
            rows.emplace_back(first, i);
            first = i;
            used = 0;
        }
        used += (i > first ? gap : 0) + w;
    }
    rows.emplace_back(first, FTabs.size());
    out.Rects.resize(FTabs.size());
    int32_t y = 0;
    for (const auto &[from, to] : rows) {
        int32_t natural = 0;
        for (size_t i = from; i < to; ++i)
            natural += std::min(NaturalWidth(FTabs[i]), width);
        const int32_t gaps = gap * int32_t(to - from - 1);
        // Auto-fit spreads the room left over among the row's tabs.
        const int32_t spare = FAutoFit ? std::max(0, width - natural - gaps) : 0;
        int32_t x = 0;
        for (size_t i = from; i < to; ++i) {
            int32_t w = std::min(NaturalWidth(FTabs[i]), width);
            if (spare > 0) {
                const int32_t n = int32_t(to - from);
                // The remainder goes out one pixel at a time from the left, so the row ends
                // exactly at the strip's edge. A spare of 29 over two tabs adds 15 to the first
                // and 14 to the second.
                w += spare / n + (int32_t(i - from) < spare % n ? 1 : 0);
            }
            out.Rects[i] = QRect(x, y, w, h);
            x += w + gap;
        }
        y += h;
    }
    out.Rows = int32_t(rows.size());
    return out;
}

// Must follow each change of tabs, font, width or layout switches, as FLayout.Rects is indexed in
// step with FTabs.
void TFolderTabSet::Relayout()
{
    const int32_t rowsBefore = FLayout.Rows;
    FLayout = Arrange(width());
    updateGeometry();
    update();
    // Called last, when FLayout already holds the new rows, so the handler reads the right
    // RowCount. If the handler resizes the strip, Relayout runs again from resizeEvent and
    // compares against the updated count.
    if (FLayout.Rows != rowsBefore && OnRowsChanged)
        OnRowsChanged();
}

int TFolderTabSet::heightForWidth(int width) const
{
    // An empty strip has no rows but still asks for the height of one.
    return std::max(1, Arrange(width).Rows) * RowHeight();
}

QSize TFolderTabSet::sizeHint() const
{
    return {PxlDPI(200), heightForWidth(width() > 0 ? width() : PxlDPI(200))};
}

QSize TFolderTabSet::minimumSizeHint() const
{
    return {PxlDPI(40), RowHeight()};
}

int32_t TFolderTabSet::RowCount() const
{
    return FLayout.Rows;
}

int32_t TFolderTabSet::AddTab(const QString &caption)
{
    // The active index is left alone: after the first tab is added it is still -1 until
    // SetActiveIndex is called.
    FTabs.push_back(TTab{caption, QString(), -1, 0});
    Relayout();
    return Count() - 1;
}

void TFolderTabSet::RemoveTab(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    FTabs.erase(FTabs.begin() + index);
    // Removing tab 0 while tab 2 is active makes the index 1, which is the same tab. Removing the
    // active last tab of four steps back from 3 to 2, and removing the sole tab gives -1.
    if (FActive > index)
        --FActive;
    if (FActive >= Count())
        FActive = Count() - 1;
    // These hold positions from before the removal and could now point at another tab or past the
    // end.
    FHot = FHotClose = FPressedClose = -1;
    Relayout();
}

QString TFolderTabSet::TabCaption(int32_t index) const
{
    return index >= 0 && index < Count() ? FTabs[size_t(index)].Caption : QString();
}

void TFolderTabSet::SetTabCaption(int32_t index, const QString &caption)
{
    if (index < 0 || index >= Count() || FTabs[size_t(index)].Caption == caption)
        return;
    FTabs[size_t(index)].Caption = caption;
    Relayout();
}

QString TFolderTabSet::TabHint(int32_t index) const
{
    return index >= 0 && index < Count() ? FTabs[size_t(index)].Hint : QString();
}

void TFolderTabSet::SetTabHint(int32_t index, const QString &hint)
{
    // No new layout is needed, since the hint takes no room and is read when a tooltip is asked
    // for.
    if (index >= 0 && index < Count())
        FTabs[size_t(index)].Hint = hint;
}

int32_t TFolderTabSet::TabImageIndex(int32_t index) const
{
    return index >= 0 && index < Count() ? FTabs[size_t(index)].ImageIndex : -1;
}

void TFolderTabSet::SetTabImageIndex(int32_t index, int32_t imageIndex)
{
    if (index < 0 || index >= Count() || FTabs[size_t(index)].ImageIndex == imageIndex)
        return;
    FTabs[size_t(index)].ImageIndex = imageIndex;
    Relayout();
}

void TFolderTabSet::SetActiveIndex(int32_t index)
{
    // -1 is accepted and leaves no tab active, without a call to OnActiveTabChange. Setting the
    // current index again does nothing, so a handler that sets the same index does not call itself
    // endlessly.
    if (index < -1 || index >= Count() || index == FActive)
        return;
    FActive = index;
    update();
    if (OnActiveTabChange && index >= 0)
        OnActiveTabChange(index);
}

void TFolderTabSet::SetCloseButtons(bool value)
{
    if (FCloseButtons == value)
        return;
    FCloseButtons = value;
    Relayout();
}

void TFolderTabSet::SetAutoFit(bool value)
{
    if (FAutoFit == value)
        return;
    FAutoFit = value;
    Relayout();
}

QRect TFolderTabSet::TabRect(int32_t index) const
{
    return index >= 0 && size_t(index) < FLayout.Rects.size() ? FLayout.Rects[size_t(index)] : QRect();
}

QRect TFolderTabSet::CloseRectIn(QRect tab) const
{
    const int32_t g = PxlDPI(kGlyph);
    // QRect::right() is the last pixel inside, hence the + 1. With unscaled sizes, a tab at 0 and
    // 84 wide has right() 83, so the button covers 66 to 77 and leaves 6 pixels free after it.
    return {tab.right() - PxlDPI(6) - g + 1, tab.center().y() - g / 2, g, g};
}

QRect TFolderTabSet::LockRectIn(QRect tab) const
{
    const int32_t g = PxlDPI(kGlyph);
    return {tab.left() + PxlDPI(6), tab.center().y() - g / 2, g, g};
}

// Gives the room between the lock, or the left padding, and the close button, or the right
// padding. The index is used unchecked, so callers pass one that has a rectangle.
QRect TFolderTabSet::CaptionRectIn(int32_t index, QRect tab) const
{
    QRect textRect = tab.adjusted(PxlDPI(kPadding), 0, -PxlDPI(kPadding), 0);
    if (FTabs[size_t(index)].ImageIndex == kLockImage)
        textRect.setLeft(LockRectIn(tab).right() + PxlDPI(4));
    if (FCloseButtons)
        textRect.setRight(CloseRectIn(tab).left() - PxlDPI(4));
    return textRect;
}

QString TFolderTabSet::ShownCaption(int32_t index) const
{
    const QRect r = TabRect(index);
    // An index out of range has an empty rectangle too, so this also guards the access to FTabs
    // below.
    if (r.isEmpty())
        return {};
    const QString text = ShownText(FTabs[size_t(index)].Caption);
    const qreal room = CaptionRectIn(index, r).width();
    const QFontMetricsF fm(font());
    return fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideMiddle, room);
}

QRect TFolderTabSet::CloseButtonRect(int32_t index) const
{
    if (!FCloseButtons)
        return {};
    const QRect r = TabRect(index);
    return r.isEmpty() ? QRect() : CloseRectIn(r);
}

// The gaps between tabs and the unfilled end of a row belong to no tab and give -1.
int32_t TFolderTabSet::TabAt(QPoint point) const
{
    for (size_t i = 0; i < FLayout.Rects.size(); ++i)
        if (FLayout.Rects[i].contains(point))
            return int32_t(i);
    return -1;
}

// ---- Painting ---------------------------------------------------------------

namespace {

void DrawLock(QPainter &p, QRect r, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width();
    const QRectF body(r.left() + w * 0.15, r.top() + w * 0.45, w * 0.7, w * 0.5);
    QPen pen(colour, std::max<qreal>(1.2, w / 9));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(r.left() + w * 0.28, r.top() + w * 0.08, w * 0.44, w * 0.6);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse;
    // the two lines below bring its ends down to the body.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.restore();
}

void DrawCross(QPainter &p, QRect r, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 12 pixel glyph gets a pen of 1.5 and a cross 6 pixels wide, a quarter being left free on
    // each side.
    p.setPen(QPen(colour, std::max(1.5, r.width() / 8.0), Qt::SolidLine, Qt::RoundCap));
    const QRectF in = QRectF(r).adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
    p.restore();
}

// The skin's colour of a tab part, or the palette's where the skin has none.
QColor SkinColour(TColor c, const QColor &fallback)
{
    if (c == clNone)
        return fallback;
    const QColor q = ThemeColorToQColor(c);
    return q.isValid() ? q : fallback;
}

} // namespace

void TFolderTabSet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    const TSpTBXSkinOptions &skin = SkinManager().CurrentSkin();
    for (int32_t i = 0; i < Count(); ++i) {
        const QRect r = TabRect(i);
        if (r.isEmpty())
            continue;
        const bool active = i == FActive;
        const bool hot = i == FHot;
        const TSpTBXSkinStatesType state =
            active ? (hot ? sknsCheckedAndHotTrack : sknsChecked) : (hot ? sknsHotTrack : sknsNormal);
        const TSpTBXSkinOptionCategory &look = skin.Options(skncTab, state);
        QColor face = SkinColour(look.Body.Color1, active ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
        // The fallback face is the same for a normal and a hot tab, so the hover is shown by
        // lightening it; a colour from the skin is used unchanged.
        if (hot && !active && look.Body.Color1 == clNone)
            face = face.lighter(110);
        p.setPen(SkinColour(look.Borders.Color1, pal.color(QPalette::Mid)));
        p.setBrush(face);
        // A one pixel outline from drawRect reaches one pixel beyond the given width and height,
        // so the rectangle is made smaller to stay within the tab.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QColor text =
            SkinColour(look.TextColor, active ? pal.color(QPalette::Text) : pal.color(QPalette::ButtonText));
        // The active tab carries an outline inside its edge in the text colour.
        if (active) {
            p.setPen(text);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(3, 3, -4, -4));
        }
        const TTab &tab = FTabs[size_t(i)];
        if (tab.ImageIndex == kLockImage)
            DrawLock(p, LockRectIn(r), text);
        if (FCloseButtons) {
            const QRect c = CloseRectIn(r);
            if (i == FHotClose) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.color(QPalette::Midlight));
                p.drawRoundedRect(c, 2, 2);
            }
            DrawCross(p, c, text);
        }
        p.setPen(text);
        // No clipping to the rectangle: the caption was measured to fit it.
        p.drawText(CaptionRectIn(i, r), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, ShownCaption(i));
    }
}

// ---- Input ---------------------------------------------------------------

bool TFolderTabSet::event(QEvent *e)
{
    // Hints belong to tabs rather than to the widget, so the tooltip is looked up by position. The
    // tab's rectangle passed to showText makes the tip go away when the mouse leaves that tab.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const int32_t i = TabAt(help->pos());
        if (i >= 0 && !FTabs[size_t(i)].Hint.isEmpty())
            QToolTip::showText(help->globalPos(), FTabs[size_t(i)].Hint, this, TabRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void TFolderTabSet::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

void TFolderTabSet::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A new font changes the row height and the natural widths, whereas a new palette changes
    // colours alone.
    if (e->type() == QEvent::FontChange) {
        Relayout();
    } else if (e->type() == QEvent::PaletteChange) {
        update();
    }
}

void TFolderTabSet::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    FLastMouse = pos;
    const int32_t i = TabAt(pos);
    FPressedClose = -1;
    if (e->button() != Qt::LeftButton || i < 0)
        return;
    // A press on a close button is just remembered, so closing a tab in the background does not
    // activate it first. Elsewhere on a tab the left press itself activates, without waiting for
    // the release.
    if (CloseButtonRect(i).contains(pos)) {
        FPressedClose = i;
        return;
    }
    SetActiveIndex(i);
}

void TFolderTabSet::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    FLastMouse = pos;
    const int32_t pressed = FPressedClose;
    // Cleared before any callback, with the index kept in a local, so a press counts for one
    // release even if OnTabClosing removes tabs.
    FPressedClose = -1;
    // A close button acts when the press and the release are both on it.
    if (e->button() == Qt::LeftButton && pressed >= 0 && CloseButtonRect(pressed).contains(pos)) {
        if (OnTabClosing)
            OnTabClosing(pressed);
        // A close click does not reach OnMouseUp. A press on a close button that is released
        // elsewhere does.
        return;
    }
    if (OnMouseUp)
        OnMouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so FPressedClose
// stays -1 and a double click on a close button reports OnTabClosing once. A double click beside
// the tabs still counts for OnDblClick.
void TFolderTabSet::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    FLastMouse = pos;
    const int32_t i = TabAt(pos);
    if (e->button() != Qt::LeftButton || (i >= 0 && CloseButtonRect(i).contains(pos)))
        return;
    if (OnDblClick)
        OnDblClick();
}

void TFolderTabSet::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const int32_t hot = TabAt(pos);
    const int32_t hotClose = hot >= 0 && CloseButtonRect(hot).contains(pos) ? hot : -1;
    // Moves within the same tab part repaint nothing.
    if (hot != FHot || hotClose != FHotClose) {
        FHot = hot;
        FHotClose = hotClose;
        update();
    }
}

void TFolderTabSet::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    FHot = FHotClose = -1;
    update();
}

void TFolderTabSet::contextMenuEvent(QContextMenuEvent *e)
{
    // Runs before PopupMenu is read, so the handler can still fill, replace or clear the menu for
    // this click.
    if (OnContextPopup)
        OnContextPopup(e->pos());
    if (PopupMenu)
        PopupMenu->popup(e->globalPos());
}
