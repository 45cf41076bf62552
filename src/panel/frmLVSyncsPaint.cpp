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
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>

namespace {
namespace ts = TrovelanderSetting;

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

QFont FontWithStyle(QFont font, uint8_t bits)
{
    font.setBold(bits & lfsBold);
    font.setItalic(bits & lfsItalic);
    font.setUnderline(bits & lfsUnderline);
    font.setStrikeOut(bits & lfsStrikeOut);
    return font;
}

QColor ToQColor(TColor c, const QColor &fallback)
{
    const QColor q = ThemeColorToQColor(c);
    return q.isValid() ? q : fallback;
}

// The overlay emblems are few and small; they are drawn for many items.
QImage OverlayImage(int32_t overlayIndex, int size)
{
    static QHash<qint64, QImage> cache;
    const qint64 key = (qint64(overlayIndex) << 32) | quint32(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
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
    if (imageIndex >= 0) {
        const QImage img = list.Image(imageIndex);
        if (!img.isNull()) {
            const qreal opacity = painter->opacity();
            if (ghosted)
                painter->setOpacity(opacity * 0.5);
            const QSize s = img.size().boundedTo(box.size());
            const QRect target(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2,
                               s.width(), s.height());
            painter->drawImage(target, img);
            painter->setOpacity(opacity);
        }
    }
    if (overlayIndex >= 0) {
        const QImage ov = OverlayImage(overlayIndex, std::max(8, list.Width() / 2));
        if (!ov.isNull())
            painter->drawImage(QPoint(box.left(), box.bottom() + 1 - ov.height()), ov);
    }
}

// Text broken at words (and at line breaks) inside rect; a last line that
// cannot show the rest ends in an ellipsis.
void DrawWrappedText(QPainter *painter, const QRect &rect, const QString &text, Qt::Alignment hAlign)
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetrics fm(painter->font());
    const int lineHeight = fm.lineSpacing();
    const int maxLines = std::max(1, rect.height() / lineHeight);
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));

    QStringList lines;
    bool more = false;
    for (int p = 0; p < paragraphs.size() && !more; ++p) {
        const QString &para = paragraphs[p];
        if (para.isEmpty()) {
            if (lines.size() == maxLines) {
                more = true;
                break;
            }
            lines << QString();
            continue;
        }
        QTextLayout layout(para, painter->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            if (lines.size() == maxLines) {
                more = true;
                break;
            }
            if (lines.size() == maxLines - 1) {
                // The last line that fits takes the rest of this paragraph.
                QString rest = para.mid(line.textStart());
                const bool followed = p + 1 < paragraphs.size();
                if (fm.horizontalAdvance(rest) > rect.width() || followed)
                    rest =
                        fm.elidedText(followed ? rest + QStringLiteral(" \u2026") : rest, Qt::ElideRight, rect.width());
                lines << rest;
                more = true;
                break;
            }
            lines << para.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    int y = rect.top();
    for (const QString &line : lines) {
        painter->drawText(QRect(rect.left(), y, rect.width(), lineHeight),
                          int(hAlign | Qt::AlignTop) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

void DrawFocusRect(QPainter *painter, const QRect &r, const QColor &color)
{
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, 1, Qt::DotLine));
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
}
} // namespace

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

TLVItemDelegate::TLVItemDelegate(TfrmLVSyncsManager *layer, TLVDelegateKind kind, QAbstractItemView *view)
    : QStyledItemDelegate(view), FLayer(layer), FKind(kind), FView(view)
{
}

void TLVItemDelegate::SetItemSize(QSize size)
{
    if (size == FItemSize)
        return;
    FItemSize = size;
    emit sizeHintChanged(QModelIndex());
}

QSize TLVItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Measuring a row counts as meeting it: the owner prepares it first.
    if (index.isValid())
        FLayer->FModel->PrepareRow(index.row());
    return FItemSize;
}

QImage TLVItemDelegate::CheckBoxImage(int index)
{
    static QHash<int, QImage> cache;
    const int size = PxlDPI(16);
    const int key = (size << 1) | (index ? 1 : 0);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        QStyleOptionButton option;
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
    return QRect(displayRect.left(), displayRect.top() + (displayRect.height() - size) / 2, size, size);
}

int TLVItemDelegate::TextMargin()
{
    return PxlDPI(4);
}

void TLVItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= FLayer->FModel->ItemsCount())
        return;
    const int32_t row = index.row();
    FLayer->FModel->PrepareRow(row);
    painter->save();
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
    painter->restore();
}

namespace {
struct TItemLook
{
    TListPaintStyle Style;
    QColor Background;
    QColor Text;
    QFont Font;
    bool Focused = false;
};

TItemLook LookOf(TfrmLVSyncsManager *layer, const QAbstractItemView *view, const QFont &baseFont, int32_t row,
                 bool reportRow, bool rubberBandShown)
{
    TListPaintItem item;
    item.Index = row;
    item.ReportRow = reportRow;
    item.Selected = layer->QuerySelected(row);
    const QModelIndex current = view->currentIndex();
    item.Focused = current.isValid() && current.row() == row;
    item.Emphasised = layer->QueryBolded(row);
    item.Folder = layer->QueryFolder(row);
    item.UpDir = layer->QueryUpDir(row);
    item.Compressed = layer->QueryCompressed(row);
    item.HasCustomColorHandler = bool(layer->OnLVQueryCustomColor);
    if (item.HasCustomColorHandler) {
        TColor c = clNone;
        layer->OnLVQueryCustomColor(row, c);
        item.CustomColor = c;
    }
    item.Hot = layer->HotItem() == row;
    item.RubberBandShown = rubberBandShown;

    TItemLook look;
    look.Focused = item.Focused;
    look.Style = ListItemPaintStyle(item, layer->Colors(), TListPaintSettings::FromSettings(), FontStyleBits(baseFont));
    look.Background = ToQColor(look.Style.Background, view->palette().color(QPalette::Base));
    look.Text = ToQColor(look.Style.Text, view->palette().color(QPalette::Text));
    look.Font = FontWithStyle(baseFont, look.Style.FontStyle);
    return look;
}

void QueryImages(TfrmLVSyncsManager *layer, int32_t row, int32_t column, int32_t &image, bool &ghosted,
                 int32_t &overlay)
{
    image = -1;
    overlay = -1;
    ghosted = false;
    if (!layer->OnLVQueryImageIndex)
        return;
    layer->OnLVQueryImageIndex(uint32_t(row), column, false, ghosted, image);
    bool ghostedOverlay = false;
    layer->OnLVQueryImageIndex(uint32_t(row), column, true, ghostedOverlay, overlay);
}

void DrawCheckBox(QPainter *painter, TListCheckBox box, const QRect &displayRect)
{
    if (box == lcbNone)
        return;
    const QRect r = TLVItemDelegate::CheckBoxRect(displayRect);
    painter->drawImage(r.topLeft(), TLVItemDelegate::CheckBoxImage(box == lcbTicked ? 1 : 0));
}
} // namespace

void TLVItemDelegate::PaintReportCell(QPainter *painter, const QStyleOptionViewItem &option, int32_t row,
                                      int column) const
{
    auto *tree = static_cast<QTreeView *>(FView);
    QFont base = FView->font();
    if (!ts::GUIFont.isEmpty())
        base.setFamily(ts::GUIFont);
    if (ts::GUIFontSize > 0)
        base.setPointSize(ts::GUIFontSize);
    const TItemLook look = LookOf(FLayer, FView, base, row, true, FLayer->IsRubberBandShown());
    const QRect cell = option.rect;
    painter->fillRect(cell, look.Background);

    const int margin = TextMargin();
    const bool large = FMode == vmReportLarge;
    QRect content = cell;
    if (large && column == 0) {
        const int thumb = ts::ThumbSize;
        const QRect square(cell.topLeft(), QSize(thumb, thumb));
        if (FLayer->OnLVQueryThumbnail)
            FLayer->OnLVQueryThumbnail(row, square, *painter);
        int32_t image, overlay;
        bool ghosted;
        QueryImages(FLayer, row, 0, image, ghosted, overlay);
        const TTLImageList &small = TLImageListSysSmall();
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
            content.setLeft(content.left() + margin + small.Width());
        }
        painter->setFont(look.Font);
        painter->setPen(look.Text);
        QRect textRect = content.adjusted(margin, 0, -margin - 1, -1);
        QString text = FLayer->QueryText(row, column);
        const QFontMetrics fm(look.Font);
        if (fm.horizontalAdvance(text) > textRect.width())
            text = fm.elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
        const Qt::Alignment h =
            (FLayer->FModel->ColumnAlignment(column) & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(textRect, int(h | Qt::AlignBottom) | Qt::TextSingleLine, text);
    }
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, content, column);

    if (FLayer->ShowGridLines() && !large) {
        painter->setPen(FView->palette().color(QPalette::Mid));
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    }

    // After the row: the cell painted last (the right-most one in view) draws
    // the focus rectangle over the whole row and then the check box.
    const QHeaderView *header = tree->header();
    int lastVisual = header->visualIndexAt(tree->viewport()->width() - 1);
    if (lastVisual < 0) {
        for (int v = header->count() - 1; v >= 0; --v) {
            if (!header->isSectionHidden(header->logicalIndex(v))) {
                lastVisual = v;
                break;
            }
        }
    }
    if (header->visualIndex(column) != lastVisual)
        return;
    const QRect rowRect(-tree->horizontalScrollBar()->value(), cell.top(), header->length(), cell.height());
    if (look.Focused && FView->hasFocus())
        DrawFocusRect(painter, rowRect, look.Text);
    DrawCheckBox(painter, look.Style.CheckBox, rowRect);
}

void TLVItemDelegate::PaintTile(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const
{
    const TItemLook look = LookOf(FLayer, FView, FView->font(), row, false, FLayer->IsRubberBandShown());
    const QRect cell = option.rect;
    painter->fillRect(cell, look.Background);
    const int nameHeight = PxlDPI(20);
    const QRect thumbArea = cell.adjusted(0, 0, 0, -nameHeight);
    if (FMode == vmThumbs && FLayer->OnLVQueryThumbnail)
        FLayer->OnLVQueryThumbnail(row, thumbArea, *painter);

    int32_t image, overlay;
    bool ghosted;
    QueryImages(FLayer, row, 0, image, ghosted, overlay);
    const TTLImageList &xl = TLImageListSysExtraLarge();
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
        const QRect nameRect(cell.left(), cell.bottom() + 1 - nameHeight, cell.width(), nameHeight);
        const QFontMetrics fm(look.Font);
        painter->drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine,
                          fm.elidedText(text, Qt::ElideRight, nameRect.width()));
    } else {
        const QRect nameRect(cell.left(), cell.top() + xl.Height() + PxlDPI(12), cell.width(),
                             cell.bottom() + 1 - (cell.top() + xl.Height() + PxlDPI(12)));
        DrawWrappedText(painter, nameRect, text, Qt::AlignHCenter);
    }

    DrawCheckBox(painter, look.Style.CheckBox, cell);
    if (look.Focused && FView->hasFocus())
        DrawFocusRect(painter, cell, look.Text);
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, cell, 0);
}

void TLVItemDelegate::PaintListItem(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const
{
    const TItemLook look = LookOf(FLayer, FView, FView->font(), row, false, FLayer->IsRubberBandShown());
    const QRect item = option.rect;
    painter->fillRect(item, FView->palette().color(QPalette::Base));
    const TTLImageList &small = TLImageListSysSmall();
    const int iconLeft = item.left() + FCheckBoxRoom;
    const QFontMetrics fm(look.Font);
    const int textLeft = iconLeft + small.Width() + PxlDPI(4);
    const QString text = FLayer->QueryText(row, 0);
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
    if (look.Focused && FView->hasFocus())
        DrawFocusRect(painter, bounds, look.Text);
    DrawCheckBox(painter, look.Style.CheckBox, item);
    if (FLayer->OnQueryAfterNodePaint)
        FLayer->OnQueryAfterNodePaint(row, *painter, item, 0);
}
