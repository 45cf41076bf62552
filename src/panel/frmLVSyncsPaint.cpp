/*
 * Draws the list layer's rows, tiles and list items, and measures them for the views. paint()
 * first has the model prepare the row, then hands over to one of three painters by the delegate's
 * kind. Each painter asks LookOf for colours, font and decorations, fills the background, draws
 * pictures and text, and calls the owner's after-paint hook. Nothing about an item is kept between
 * paints; only overlay emblems and check-box images are cached, in function-level statics.
 * Exceptions from the owner's answers are caught and logged in paint() and sizeHint(), so the
 * helpers below may let them through.
 */
#include "panel/frmLVSyncsPaint.h"

#include "imaging/TLIconTheme.h"
#include "imaging/clsTLImageList.h"
#include "panel/TLItemPaintRules.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsModel.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>

#include <algorithm>
#include <exception>

namespace {
namespace ts = TrovelanderSetting;

// Counterpart of FontWithStyle: LookOf hands these bits to the paint rules as the starting style
// and applies the bits that come back.
uint8_t FontStyleBits(const QFont &font)
{
    uint8_t bits = 0;
    if (font.bold())
        bits |= lfsBold;
    if (font.italic())
        bits |= lfsItalic;
    if (font.underline())
        bits |= lfsUnderline;
    if (font.strikeOut())
        bits |= lfsStrikeOut;
    return bits;
}

// Sets all four attributes both ways, so a bit missing from bits switches off a style the given
// font had.
QFont FontWithStyle(QFont font, uint8_t bits)
{
    font.setBold(bits & lfsBold);
    font.setItalic(bits & lfsItalic);
    font.setUnderline(bits & lfsUnderline);
    font.setStrikeOut(bits & lfsStrikeOut);
    return font;
}

// The fallback steps in when the theme colour has no valid QColor; LookOf passes a palette colour
// or the text colour for it.
QColor ToQColor(TColor c, const QColor &fallback)
{
    const QColor q = ThemeColorToQColor(c);
    return q.isValid() ? q : fallback;
}

// The overlay emblems are few and small; they are drawn for many items.
QImage OverlayImage(int32_t overlayIndex, int size)
{
    static QHash<qint64, QImage> cache;
    // Index in the upper 32 bits, size in the lower: index 2 at size 8 gives 2 * 2^32 + 8. The
    // unsigned cast keeps the size from spilling into the index half.
    const qint64 key = (qint64(overlayIndex) << 32) | quint32(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // A null result is cached as well, so an overlay that could not be rendered is not tried again
    // at this size.
    const QImage img = RenderOverlay(overlayIndex, size);
    cache.insert(key, img);
    return img;
}

// An icon of a system list, centred in the list's square at topLeft, faded
// to half when ghosted, with its overlay emblem on top.
void DrawListIcon(QPainter *painter, const TTLImageList &list, QPoint topLeft, int32_t imageIndex, bool ghosted,
                  int32_t overlayIndex)
{
    const QRect box(topLeft, QSize(list.Width(), list.Height()));
    // A negative index means no picture, yet the overlay further down is still drawn in the same
    // box.
    if (imageIndex >= 0) {
        const QImage img = list.Image(imageIndex);
        if (!img.isNull()) {
            // The current opacity is remembered and multiplied, not replaced, so a painter that is
            // already translucent stays so and gets its own value back.
            const qreal opacity = painter->opacity();
            if (ghosted)
                painter->setOpacity(opacity * 0.5);
            // Width and height are capped separately at the box; a smaller image keeps its size. A
            // 12 x 12 image in a 16 x 16 box lands 2 pixels in from the left and top.
            const QSize s = img.size().boundedTo(box.size());
            const QRect target(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2,
                               s.width(), s.height());
            painter->drawImage(target, img);
            painter->setOpacity(opacity);
        }
    }
    if (overlayIndex >= 0) {
        // The emblem is half as wide as the list's icons, but at least 8: 16 gives 8, 48 gives 24.
        const QImage ov = OverlayImage(overlayIndex, std::max(8, list.Width() / 2));
        // bottom() is the last row inside the rectangle, hence the + 1. A box from 0 to 15 with an
        // emblem 8 high puts it at 15 + 1 - 8 = 8, flush with the lower left corner.
        if (!ov.isNull())
            painter->drawImage(QPoint(box.left(), box.bottom() + 1 - ov.height()), ov);
    }
}

// Text broken at words (and at line breaks) inside rect; a word breaks
// inside only when it alone is wider than rect, and a last line that cannot
// show the rest ends in an ellipsis.
void DrawWrappedText(QPainter *painter, const QRect &rect, const QString &text, Qt::Alignment hAlign)
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetrics fm(painter->font());
    const int lineHeight = fm.lineSpacing();
    // At least one line is drawn even when the rectangle is lower than a line. A height of 50 with
    // a line spacing of 15 allows 3 lines.
    const int maxLines = std::max(1, rect.height() / lineHeight);
    int y = rect.top();
    for (const QString &line : WrapCellText(text, fm, rect.width(), maxLines)) {
        painter->drawText(QRect(rect.left(), y, rect.width(), lineHeight),
                          int(hAlign | Qt::AlignTop) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

// The frame of the focused item: two pixels in the active pane, one in the
// other, inside r.
void DrawFocusFrame(QPainter *painter, const QRect &r, const QColor &color, bool strong)
{
    const int width = strong ? std::max(2, PxlDPI(2)) : std::max(1, PxlDPI(1));
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(Qt::NoPen);
    // Subtracting the inner rectangle leaves only the border strips to fill. If r is too small to
    // have an inside, nothing is subtracted and r is filled whole.
    const QRect inner = r.adjusted(width, width, -width, -width);
    QRegion frame(r);
    frame -= QRegion(inner);
    for (const QRect &part : frame)
        painter->fillRect(part, color);
    painter->restore();
}
} // namespace

// A non-empty tip from the owner wins outright; otherwise the text is built from the columns, so a
// handler that leaves text empty gets the built one.
QString ReportLargeText(const TfrmLVSyncsManager &layer, int32_t row)
{
    QString text;
    if (layer.OnLVQueryGetTooltip)
        layer.OnLVQueryGetTooltip(row, text);
    if (!text.isEmpty())
        return text;
    const TLVOwnerDataModel *model = layer.ItemModel();
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString cellText = layer.QueryText(row, c);
        if (cellText.isEmpty())
            continue;
        // The separator goes in front of each line but the first, so skipped empty columns leave
        // neither blank lines nor a trailing break.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += model->ColumnTitle(c) + QStringLiteral(": ") + cellText;
    }
    return text;
}

int32_t ReportCheckBoxRoom()
{
    return ts::ShowCheckBoxes ? PxlDPI(16) : 0;
}

QFont ReportFont(const QFont &viewFont)
{
    QFont font = viewFont;
    if (!ts::GUIFont.isEmpty())
        font.setFamily(ts::GUIFont);
    if (ts::GUIFontSize > 0)
        font.setPointSize(ts::GUIFontSize);
    return font;
}

// The view becomes the QObject parent and so deletes the delegate. The layer is only pointed to
// and must outlive any painting or measuring.
TLVItemDelegate::TLVItemDelegate(TfrmLVSyncsManager *layer, TLVDelegateKind kind, QAbstractItemView *view)
    : QStyledItemDelegate(view), FLayer(layer), FKind(kind), FView(view)
{
}

void TLVItemDelegate::SetItemSize(QSize size)
{
    // An unchanged size must not raise the signal, since that makes the view lay out its items
    // again.
    if (size == FItemSize)
        return;
    FItemSize = size;
    emit sizeHintChanged(QModelIndex());
}

// Only an ordinary report cell is measured by its contents; every other case answers the fixed
// FItemSize. A failed measurement falls back to that size too.
QSize TLVItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Measuring a row counts as meeting it: the owner prepares it first.
    if (index.isValid()) {
        try {
            // Caught apart from the measuring below, so a failed preparation is logged and the row
            // still gets a size.
            FLayer->FModel->PrepareRow(index.row());
        } catch (const std::exception &error) {
            qWarning("Preparing item %d failed: %s", index.row(), error.what());
        } catch (...) {
            qWarning("Preparing item %d failed", index.row());
        }
    }
    if (FKind != dkReport || FMode != vmReport || !index.isValid())
        return FItemSize;
    // A report cell is as wide as its text and the margins around it (what a
    // column fitted to its contents takes); the name cell adds its icon.
    try {
        const QFontMetrics fm(FView->font());
        // With a margin of 4, a text 60 wide needs 68. The name cell with check-box room 16 and a
        // 16-wide icon needs 68 + 16 + 16 + 4 = 104.
        int width = fm.horizontalAdvance(FLayer->QueryText(index.row(), index.column())) + 2 * TextMargin();
        if (index.column() == 0)
            width += ReportCheckBoxRoom() + TLImageListSysSmall().Width() + TextMargin();
        return {width, FItemSize.height()};
    } catch (const std::exception &error) {
        qWarning("Measuring item %d failed: %s", index.row(), error.what());
    } catch (...) {
        qWarning("Measuring item %d failed", index.row());
    }
    return FItemSize;
}

QImage TLVItemDelegate::CheckBoxImage(int index)
{
    static QHash<int, QImage> cache;
    const int size = PxlDPI(16);
    // The lowest bit holds the state and the rest the size: size 16 gives 32 for the empty box and
    // 33 for the ticked one. A changed scale thus gets its own images.
    const int key = (size << 1) | (index ? 1 : 0);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied into the cache.
        QPainter p(&img);
        QStyleOptionButton option;
        // The box is smaller than its image and centred in it: 13 in 16 starts at (16 - 13) / 2 =
        // 1.
        const int box = std::min(size, PxlDPI(13));
        option.rect = QRect((size - box) / 2, (size - box) / 2, box, box);
        option.state = QStyle::State_Enabled | (index ? QStyle::State_On : QStyle::State_Off);
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
    }
    cache.insert(key, img);
    return img;
}

QRect TLVItemDelegate::CheckBoxRect(const QRect &displayRect)
{
    const int size = PxlDPI(16);
    // A height of 21 with size 16 gives an offset of 5 / 2 = 2. A height of 15 gives -1 / 2, which
    // truncates to 0, so the box then starts at the top edge.
    return QRect(displayRect.left(), displayRect.top() + (displayRect.height() - size) / 2, size, size);
}

int TLVItemDelegate::TextMargin()
{
    return PxlDPI(4);
}

void TLVItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A view may still hold an index from before the count shrank; asking the owner about such a
    // row would go past its items.
    if (!index.isValid() || index.row() >= FLayer->FModel->ItemsCount())
        return;
    const int32_t row = index.row();
    painter->save();
    // An owner whose answer fails must not take the paint (and with it the
    // event loop) down: the item stays as far as it got, the next items paint.
    try {
        // Must come before the painters, which query the owner for the row's text, state and
        // pictures.
        FLayer->FModel->PrepareRow(row);
        switch (FKind) {
        case dkReport:
            PaintReportCell(painter, option, row, index.column());
            break;
        case dkTile:
            PaintTile(painter, option, row);
            break;
        case dkList:
            PaintListItem(painter, option, row);
            break;
        }
    } catch (const std::exception &error) {
        qWarning("Painting item %d failed: %s", row, error.what());
    } catch (...) {
        qWarning("Painting item %d failed", row);
    }
    painter->restore();
}

namespace {
// The outcome of the paint rules for one item, with its theme colours already resolved to QColor
// and its style bits to a font.
struct TItemLook
{
    TListPaintStyle Style;
    QColor Background;
    QColor Text;
    QColor FocusFrame; // invalid: no frame
    QFont Font;
};

// Gathers the item's state from the layer and the view, lets ListItemPaintStyle decide, and turns
// the answer into things a QPainter can use. The three painters differ only in the base font and
// the flags they pass.
TItemLook LookOf(TfrmLVSyncsManager *layer, const QAbstractItemView *view, const QFont &baseFont, int32_t row,
                 bool reportRow, bool rubberBandShown, bool nameCell = true)
{
    TListPaintItem item;
    item.Index = row;
    item.ReportRow = reportRow;
    item.Selected = layer->QuerySelected(row);
    const QModelIndex current = view->currentIndex();
    // Only the row is compared, so in the report every cell of the row counts as focused,
    // whichever column is current.
    item.Focused = current.isValid() && current.row() == row;
    item.Emphasised = layer->QueryBolded(row);
    item.Folder = layer->QueryFolder(row);
    item.UpDir = layer->QueryUpDir(row);
    item.Compressed = layer->QueryCompressed(row);
    item.HasCustomColorHandler = bool(layer->OnLVQueryCustomColor);
    if (item.HasCustomColorHandler) {
        // Starts as clNone, so a handler that sets nothing passes on "no colour".
        TColor c = clNone;
        layer->OnLVQueryCustomColor(row, c);
        item.CustomColor = c;
    }
    item.Hot = layer->HotItem() == row;
    item.RubberBandShown = rubberBandShown;
    item.PaneActive = layer->ActivePane();
    item.NameCell = nameCell;

    TItemLook look;
    look.Style = ListItemPaintStyle(item, layer->Colors(), TListPaintSettings::FromSettings(), FontStyleBits(baseFont));
    look.Background = ToQColor(look.Style.Background, view->palette().color(QPalette::Base));
    look.Text = ToQColor(look.Style.Text, view->palette().color(QPalette::Text));
    // Without a frame the QColor stays invalid, which is what the drawing code tests for.
    if (look.Style.FocusFrame != clNone)
        look.FocusFrame = ToQColor(look.Style.FocusFrame, look.Text);
    look.Font = FontWithStyle(baseFont, look.Style.FontStyle);
    return look;
}

// The decorations of a whole item (focus frame, check box) drawn into one of
// its cells: each cell draws its own part, so a cell repainted alone still
// shows them.
void DrawItemDecorations(QPainter *painter, const TItemLook &look, const QRect &itemRect, const QRect &cell)
{
    if (!look.FocusFrame.isValid() && look.Style.CheckBox == lcbNone)
        return;
    painter->save();
    // Intersecting keeps any clip the painter already had. The frame is drawn for the whole item
    // and cut to this cell, so a middle cell shows only its top and bottom edges.
    painter->setClipRect(cell, Qt::IntersectClip);
    if (look.FocusFrame.isValid())
        DrawFocusFrame(painter, itemRect, look.FocusFrame, look.Style.StrongFocusFrame);
    if (look.Style.CheckBox != lcbNone) {
        const QRect r = TLVItemDelegate::CheckBoxRect(itemRect);
        if (r.intersects(cell))
            painter->drawImage(r.topLeft(), TLVItemDelegate::CheckBoxImage(look.Style.CheckBox == lcbTicked ? 1 : 0));
    }
    painter->restore();
}

void QueryImages(TfrmLVSyncsManager *layer, int32_t row, int32_t column, int32_t &image, bool &ghosted,
                 int32_t &overlay)
{
    // The outputs are set first, so without a handler the caller gets "no picture, no overlay, not
    // ghosted" rather than uninitialised values.
    image = -1;
    overlay = -1;
    ghosted = false;
    if (!layer->OnLVQueryImageIndex)
        return;
    layer->OnLVQueryImageIndex(uint32_t(row), column, false, ghosted, image);
    bool ghostedOverlay = false;
    // The second call, with true, asks for the overlay. Its ghosted answer is dropped; only the
    // first call decides the fading.
    layer->OnLVQueryImageIndex(uint32_t(row), column, true, ghostedOverlay, overlay);
}

} // namespace

void TLVItemDelegate::PaintReportCell(QPainter *painter, const QStyleOptionViewItem &option, int32_t row,
                                      int column) const
{
    // The cast is unchecked: a delegate of kind dkReport must be created with a QTreeView as its
    // view.
    auto *tree = static_cast<QTreeView *>(FView);
    const QFont base = ReportFont(FView->font());
    const TItemLook look = LookOf(FLayer, FView, base, row, true, FLayer->IsRubberBandShown(), column == 0);
    const QRect cell = option.rect;
    painter->fillRect(cell, look.Background);

    const int margin = TextMargin();
    const bool large = FMode == vmReportLarge;
    QRect content = cell;
    // In large mode only column 0 draws a picture and text; the other cells get just the
    // background, the hook and their part of the decorations.
    if (large && column == 0) {
        const int thumb = ts::ThumbSize;
        const QRect square(cell.topLeft(), QSize(thumb, thumb));
        if (FLayer->OnLVQueryThumbnail)
            FLayer->OnLVQueryThumbnail(row, square, *painter);
        int32_t image, overlay;
        bool ghosted;
        QueryImages(FLayer, row, 0, image, ghosted, overlay);
        const TTLImageList &small = TLImageListSysSmall();
        // The small icon sits in the thumbnail's upper right corner. With a square from 0 to 95,
        // an inset of 3 and a 16-wide icon, it starts at 95 + 1 - 3 - 16 = 77.
        DrawListIcon(painter, small, QPoint(square.right() + 1 - PxlDPI(3) - small.Width(), square.top() + PxlDPI(3)),
                     image, ghosted, overlay);
        painter->setFont(look.Font);
        painter->setPen(look.Text);
        QRect textRect = cell.adjusted(margin + thumb, 0, -margin - 1, -1);
        const QString text = ReportLargeText(*FLayer, row);
        DrawWrappedText(painter, textRect, text, Qt::AlignLeft);
    } else if (!large) {
        int32_t image, overlay;
        bool ghosted;
        QueryImages(FLayer, row, column, image, ghosted, overlay);
        if (column == 0)
            content.setLeft(cell.left() + ReportCheckBoxRoom());
        if (image >= 0 || overlay >= 0) {
            const TTLImageList &small = TLImageListSysSmall();
            DrawListIcon(painter, small,
                         QPoint(content.left() + margin, cell.top() + (cell.height() - small.Height()) / 2), image,
                         ghosted, overlay);
            // content now begins after the icon. Both the text and the rectangle given to the
            // after-paint hook depend on this; without a picture the text moves left into the free
            // space.
            content.setLeft(content.left() + margin + small.Width());
        }
        painter->setFont(look.Font);
        painter->setPen(look.Text);
        QRect textRect = content.adjusted(margin, 0, -margin - 1, -1);
        QString text = FLayer->QueryText(row, column);
        const QFontMetrics fm(look.Font);
        // A column narrower than its margins makes the width negative, so it is held at 0 for the
        // eliding.
        if (fm.horizontalAdvance(text) > textRect.width())
            text = fm.elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
        // Anything but right alignment, centred included, is drawn from the left.
        const Qt::Alignment h =
            (FLayer->FModel->ColumnAlignment(column) & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(textRect, int(h | Qt::AlignBottom) | Qt::TextSingleLine, text);
    }
    // Called before the grid lines and decorations, so these end up on top of whatever the owner
    // draws.
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, content, column);

    if (FLayer->ShowGridLines() && !large) {
        painter->setPen(FView->palette().color(QPalette::Mid));
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    }

    // The row's focus frame and check box span its cells: this cell draws its
    // part of them.
    const QRect rowRect(-tree->horizontalScrollBar()->value(), cell.top(), tree->header()->length(), cell.height());
    // The row's rectangle starts left of the viewport by the scroll distance: scrolled by 30 with
    // columns 400 wide, it begins at -30 and is 400 wide. Each cell clips the same rectangle, so
    // the parts join up.
    DrawItemDecorations(painter, look, rowRect, cell);
}

void TLVItemDelegate::PaintTile(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const
{
    const TItemLook look = LookOf(FLayer, FView, FView->font(), row, false, FLayer->IsRubberBandShown());
    const QRect cell = option.rect;
    painter->fillRect(cell, look.Background);
    const int nameHeight = PxlDPI(20);
    // Leaves the name strip free at the bottom: a cell 120 high with a strip of 20 gives the
    // picture the upper 100.
    const QRect thumbArea = cell.adjusted(0, 0, 0, -nameHeight);
    if (FMode == vmThumbs && FLayer->OnLVQueryThumbnail)
        FLayer->OnLVQueryThumbnail(row, thumbArea, *painter);

    int32_t image, overlay;
    bool ghosted;
    QueryImages(FLayer, row, 0, image, ghosted, overlay);
    const TTLImageList &xl = TLImageListSysExtraLarge();
    // Icon mode centres the extra-large icon near the top; any other mode puts the small icon in
    // the picture area's upper right corner.
    if (FMode == vmIcon) {
        DrawListIcon(painter, xl, QPoint(cell.left() + (cell.width() - xl.Width()) / 2, cell.top() + PxlDPI(6)), image,
                     ghosted, overlay);
    } else {
        const TTLImageList &small = TLImageListSysSmall();
        DrawListIcon(painter, small,
                     QPoint(thumbArea.right() + 1 - PxlDPI(3) - small.Width(), thumbArea.top() + PxlDPI(3)), image,
                     ghosted, overlay);
    }

    painter->setFont(look.Font);
    painter->setPen(look.Text);
    const QString text = FLayer->QueryText(row, 0);
    if (FMode == vmThumbs) {
        // Exactly the strip thumbArea left out: for a cell from 0 to 119 it starts at 119 + 1 - 20
        // = 100. The name stays on one line here, while the other modes wrap it below the icon.
        const QRect nameRect(cell.left(), cell.bottom() + 1 - nameHeight, cell.width(), nameHeight);
        const QFontMetrics fm(look.Font);
        painter->drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine,
                          fm.elidedText(text, Qt::ElideRight, nameRect.width()));
    } else {
        const QRect nameRect(cell.left(), cell.top() + xl.Height() + PxlDPI(12), cell.width(),
                             cell.bottom() + 1 - (cell.top() + xl.Height() + PxlDPI(12)));
        DrawWrappedText(painter, nameRect, text, Qt::AlignHCenter);
    }

    // The tile is a single cell, so item and clip are the same rectangle. The owner's hook follows
    // and draws over the decorations, unlike in the report.
    DrawItemDecorations(painter, look, cell, cell);
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, cell, 0);
}

void TLVItemDelegate::PaintListItem(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const
{
    const TItemLook look = LookOf(FLayer, FView, FView->font(), row, false, FLayer->IsRubberBandShown());
    const QRect item = option.rect;
    // The whole item is cleared first, because the selection colour below covers only the icon and
    // label.
    painter->fillRect(item, FView->palette().color(QPalette::Base));
    const TTLImageList &small = TLImageListSysSmall();
    const int iconLeft = item.left() + FCheckBoxRoom;
    const QFontMetrics fm(look.Font);
    const int textLeft = iconLeft + small.Width() + PxlDPI(4);
    const QString text = FLayer->QueryText(row, 0);
    // Capped at the item's right edge. With an item 200 wide, room 32, icon 16 and gap 4, the text
    // starts at 52 and may take 148; a text 60 wide takes 64, so the bounds are 84 wide.
    const int textWidth = std::min(fm.horizontalAdvance(text) + PxlDPI(4), item.right() + 1 - textLeft);
    // The selection bounds: icon and label, not the check-box room.
    const QRect bounds(iconLeft, item.top(), textLeft + textWidth - iconLeft, item.height());
    if (look.Style.Background != FLayer->Colors().ColorWindowBackground)
        painter->fillRect(bounds, look.Background);

    int32_t image, overlay;
    bool ghosted;
    QueryImages(FLayer, row, 0, image, ghosted, overlay);
    DrawListIcon(painter, small, QPoint(iconLeft, item.top() + (item.height() - small.Height()) / 2), image, ghosted,
                 overlay);

    painter->setFont(look.Font);
    painter->setPen(look.Text);
    const QRect textRect(textLeft, item.top(), item.right() + 1 - textLeft, item.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fm.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
    // The frame follows the label's bounds while the check box belongs to the item's left edge, so
    // DrawItemDecorations, which takes one rectangle for both, does not fit here.
    if (look.FocusFrame.isValid())
        DrawFocusFrame(painter, bounds, look.FocusFrame, look.Style.StrongFocusFrame);
    if (look.Style.CheckBox != lcbNone)
        painter->drawImage(CheckBoxRect(item).topLeft(), CheckBoxImage(look.Style.CheckBox == lcbTicked ? 1 : 0));
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, item, 0);
}
