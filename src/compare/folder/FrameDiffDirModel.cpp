/*
 * Turns the record tree of a folder comparison into model rows and paints each cell according to
 * which side has the item and whether it was modified. SetRecords takes pointers to records the
 * model does not own, and each index carries its record's pointer, so the records and their child
 * lists must stay alive and unchanged until the next SetRecords. The delegate gets text, alignment
 * and mark number through data(), but reads existence, modification and icon straight from the
 * record. Icons and mark glyphs are built on first use and kept in the delegate's caches; the
 * glyphs are drawn in code from fractions of the requested size.
 */
#include "compare/folder/FrameDiffDirModel.h"

#include "compare/folder/FolderSync.h"
#include "foundation/libFileFolderFcts.h"
#include "imaging/clsTLImageList.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLFindData.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace TLFolderDiff {

QColor DiffDirColor(TColor Color)
{
    return ThemeColorToQColor(Color);
}

QColor ContrastColor(TColor Color)
{
    // The frame's default ColorModified, 14540287 (0xDDDDFF), splits into red 255, green 221 and
    // blue 221; the sum 697 gives black text. A sum of exactly 384 still gives white.
    const QColor c = DiffDirColor(Color);
    return c.red() + c.green() + c.blue() > 384 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {

bool IsLeftColumn(int Column)
{
    // The mark column and everything after it count as the right side, so this depends on the
    // order of TDiffDirColumn.
    return Column < dcMark;
}

// The side's item of a record for a column (the mark column belongs to the
// right tree).
const TFolderItem *SideItem(const TFolderDiffItem &Item, int Column)
{
    // The result is null when the record has no item on that side; callers must check it.
    return IsLeftColumn(Column) ? Item.FolderItem1 : Item.FolderItem2;
}

QString SizeText(const TFolderDiffItem &Item, const TFolderItem *Side)
{
    // Folders show no size even when the side exists.
    if (!Side || Item.IsFolder)
        return {};
    return GetFormattedSize(double(Side->Size), sfDynamic);
}

QString DateText(const TFolderItem *Side)
{
    if (!Side)
        return {};
    // ModDate is read as nanoseconds since 1970 in UTC; dividing by 1000000 gives the milliseconds
    // Qt expects, so 1500000000 becomes 1500 ms. The conversion to local time affects only the
    // displayed text.
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(Side->ModDate / 1000000, Qt::UTC).toLocalTime();
    return FormatDateTimeText(dt);
}

} // namespace

// ---- model -----------------------------------------------------------------

TDiffDirModel::TDiffDirModel(QObject *parent) : QAbstractItemModel(parent) {}

void TDiffDirModel::SetRecords(const std::vector<TFolderDiffItem *> &TopLevel)
{
    // The reset brackets the whole change because old indexes hold pointers to the previous
    // records; views drop them, along with their selection and expansion, instead of following
    // them.
    beginResetModel();
    FTop = TopLevel;
    FRows.clear();
    // Rows of every record once, so parent() needs no search.
    std::vector<const std::vector<TFolderDiffItem *> *> lists{&FTop};
    // Walks the tree with an explicit stack instead of recursion. The visiting order does not
    // matter, because each list numbers its own rows, and the stacked list addresses stay valid
    // since no list is changed during the walk.
    while (!lists.empty()) {
        const auto *list = lists.back();
        lists.pop_back();
        for (int i = 0; i < int(list->size()); ++i) {
            // The stored row is the position among siblings, so it starts again at 0 in every
            // child list.
            FRows.insert((*list)[i], i);
            if (!(*list)[i]->ChildrenItems.empty())
                lists.push_back(&(*list)[i]->ChildrenItems);
        }
    }
    endResetModel();
}

TFolderDiffItem *TDiffDirModel::Record(const QModelIndex &Index) const
{
    // An invalid index stands for the invisible root and yields null.
    return Index.isValid() ? static_cast<TFolderDiffItem *>(Index.internalPointer()) : nullptr;
}

int TDiffDirModel::RowOf(const TFolderDiffItem *Item) const
{
    // A record that was not in the tree at the last SetRecords gives -1, which IndexOf turns into
    // an invalid index.
    return FRows.value(Item, -1);
}

QModelIndex TDiffDirModel::IndexOf(const TFolderDiffItem *Item, int Column) const
{
    // The record is only looked up by address here, never read, so null or an unknown pointer
    // simply ends in an invalid index.
    const int row = Item ? RowOf(Item) : -1;
    if (row < 0)
        return {};
    return createIndex(row, Column, const_cast<TFolderDiffItem *>(Item));
}

QModelIndex TDiffDirModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= dcCount)
        return {};
    // Only the parent's record counts, not its column, so a row has the same children whichever of
    // its cells is passed; rowCount works the same way.
    const std::vector<TFolderDiffItem *> &list = parent.isValid() ? Record(parent)->ChildrenItems : FTop;
    if (row >= int(list.size()))
        return {};
    return createIndex(row, column, list[row]);
}

QModelIndex TDiffDirModel::parent(const QModelIndex &child) const
{
    const TFolderDiffItem *rec = Record(child);
    if (!rec || !rec->ParentItem)
        return {};
    // Parents are reported in column 0, as Qt expects, so that all cells of a row agree on one
    // parent index. For a child of the second top-level record this is row 1, column 0.
    return IndexOf(rec->ParentItem, 0);
}

int TDiffDirModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTop.size());
    return int(Record(parent)->ChildrenItems.size());
}

int TDiffDirModel::columnCount(const QModelIndex &) const
{
    return dcCount;
}

QVariant TDiffDirModel::data(const QModelIndex &index, int role) const
{
    const TFolderDiffItem *rec = Record(index);
    if (!rec)
        return {};
    const int col = index.column();
    // May be null for a one-sided record; the cases below must allow for that.
    const TFolderItem *side = SideItem(*rec, col);
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case dcName1:
        case dcName2:
            // The missing side still shows the record's DisplayName, so both trees can be read
            // line by line.
            return side ? side->Name : rec->DisplayName;
        case dcSize1:
        case dcSize2:
            return SizeText(*rec, side);
        case dcDate1:
        case dcDate2:
            return DateText(side);
        default:
            return QString();
        }
    case Qt::TextAlignmentRole:
        if (col == dcMark)
            return int(Qt::AlignCenter);
        if (col == dcName1 || col == dcName2)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case DiffDirGlyphRole:
        // The glyph number is worked out on every request and not stored, so a repaint picks up a
        // changed mark without a new SetRecords.
        return col == dcMark ? QVariant(MarkGlyphIndex(*rec)) : QVariant();
    default:
        return {};
    }
}

QVariant TDiffDirModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Alignment is answered before the check that turns away every role but the display text.
    if (role == Qt::TextAlignmentRole)
        return int((section == dcName1 || section == dcName2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case dcName1:
    case dcName2:
        return TLText("TLDiffColItemName");
    case dcSize1:
    case dcSize2:
        return TLText("TLDiffColSize");
    case dcDate1:
    case dcDate2:
        return TLText("TLDiffColDate");
    default:
        return QString();
    }
}

Qt::ItemFlags TDiffDirModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- delegate --------------------------------------------------------------

TDiffDirDelegate::TDiffDirDelegate(const TDiffDirColors &Colors, QObject *parent)
    : QStyledItemDelegate(parent), FColors(Colors)
{
}

QSize TDiffDirDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The style's own height is replaced so that all rows are equally high, whatever the font or
    // cell content.
    s.setHeight(RowHeight);
    // The name cells carry the icon the model does not report.
    if (index.column() == dcName1 || index.column() == dcName2)
        s.rwidth() += GlyphSize + 4;
    return s;
}

QPixmap TDiffDirDelegate::IconFor(TFolderDiffItem &Item) const
{
    // A negative IconIndex means not looked up yet. The lookup goes by extension and folder flag,
    // not by the file itself, and the result is kept in the record so that it is done once per
    // record.
    if (Item.IconIndex < 0) {
        const QString ext = Item.IsFolder ? QString() : QFileInfo(Item.DisplayName).suffix();
        Item.IconIndex =
            GetAssociatedIcon(ext, false, Item.IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    }
    auto it = FIcons.constFind(Item.IconIndex);
    if (it != FIcons.cend())
        return *it;
    const QImage img = ImgLstExtractIcoWithAlpha(Item.IconIndex, GlyphSize, GlyphSize, ilsSmall);
    QPixmap pm = img.isNull() ? QPixmap() : QPixmap::fromImage(img);
    // A null pixmap is cached too, so an icon that could not be extracted is not tried again at
    // each paint. Records with the same icon index share one entry.
    FIcons.insert(Item.IconIndex, pm);
    return pm;
}

void TDiffDirDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *model = qobject_cast<const TDiffDirModel *>(index.model());
    TFolderDiffItem *rec = model ? model->Record(index) : nullptr;
    // Without a record, for instance when the index comes from another model, the standard
    // painting takes over.
    if (!rec) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int col = index.column();
    const bool left = IsLeftColumn(col);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    const QRect r = option.rect;

    // Background: the missing side is hatched, the present one coloured.
    QColor text = FColors.Text.isValid() ? FColors.Text : option.palette.color(QPalette::Text);
    const QColor back = FColors.Back.isValid() ? FColors.Back : option.palette.color(QPalette::Base);
    // The plain background must come first, because the hatch pattern below leaves gaps through
    // which it shows.
    painter->fillRect(r, back);
    const bool leftOnly = rec->Existence == esLeft;
    const bool rightOnly = rec->Existence == esRight;
    // For a record that exists only on the left, the left cells get the Deleted colour, while the
    // right cells and the mark column are hatched. For one only on the right, the mark column is
    // coloured along with the right cells.
    if ((leftOnly && left) || (rightOnly && !left)) {
        const TColor c = leftOnly ? FColors.Deleted : FColors.Added;
        painter->fillRect(r, DiffDirColor(c));
        text = ContrastColor(c);
    } else if (leftOnly || rightOnly) {
        painter->fillRect(
            r, QBrush(FColors.Text.isValid() ? FColors.Text : option.palette.color(QPalette::Text), Qt::BDiagPattern));
    } else if (rec->Existence == esBoth && rec->Modified) {
        painter->fillRect(r, DiffDirColor(FColors.Modified));
        text = ContrastColor(FColors.Modified);
    }
    // Painted after the difference colours and covering them, so a selected row shows the
    // selection colour instead of its state; the text colour has to change with it.
    if (selected) {
        // The focused row of the tree that has the keyboard stands out from
        // the other selected rows.
        const bool focused = (option.state & QStyle::State_HasFocus) && FColors.FocusedBack.isValid();
        // Falls back step by step: focused colour, skin selection colour, then the palette's
        // highlight when the skin has set none.
        const QColor sb = focused                          ? FColors.FocusedBack
                          : FColors.SelectedBack.isValid() ? FColors.SelectedBack
                                                           : option.palette.color(QPalette::Highlight);
        painter->fillRect(r, sb);
        text = focused && FColors.FocusedText.isValid() ? FColors.FocusedText
               : FColors.SelectedText.isValid()         ? FColors.SelectedText
                                                        : option.palette.color(QPalette::HighlightedText);
    }

    if (col == dcMark) {
        const int g = index.data(DiffDirGlyphRole).toInt();
        auto it = FGlyphs.constFind(g);
        if (it == FGlyphs.cend())
            it = FGlyphs.insert(g, DiffDirGlyph(g, GlyphSize));
        const QPixmap &pm = *it;
        painter->drawPixmap(r.x() + (r.width() - GlyphSize) / 2, r.y() + (r.height() - GlyphSize) / 2, pm);
        // This early exit needs its own restore to balance the save above.
        painter->restore();
        return;
    }

    QRect tr = r.adjusted(3, 0, -3, 0);
    if (col == dcName1 || col == dcName2) {
        const QPixmap icon = IconFor(*rec);
        if (!icon.isNull()) {
            // Ghosted where the item is missing.
            if (!SideItem(*rec, col))
                painter->setOpacity(0.35);
            // The target size is passed explicitly, so an icon cached at another GlyphSize is
            // scaled to fit.
            painter->drawPixmap(tr.x(), r.y() + (r.height() - GlyphSize) / 2, GlyphSize, GlyphSize, icon);
            // Opacity goes back to full so that the name beside a ghosted icon stays readable.
            painter->setOpacity(1.0);
        }
        // The text moves over even when there is no icon, which keeps the names aligned. The shift
        // equals the extra width added in sizeHint, 20 pixels for a GlyphSize of 16.
        tr.setLeft(tr.left() + GlyphSize + 4);
    }
    const QString s = index.data(Qt::DisplayRole).toString();
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(tr, align | Qt::TextSingleLine, option.fontMetrics.elidedText(s, Qt::ElideRight, tr.width()));
    painter->restore();
}

// ---- glyphs ----------------------------------------------------------------

namespace {

void DrawPage(QPainter &p, const QRectF &r, const QColor &fill)
{
    // The top right corner is cut off by 30 percent of the width to suggest a folded page.
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void DrawFolder(QPainter &p, const QRectF &r, const QColor &fill)
{
    QPainterPath path;
    const qreal tab = r.height() * 0.2;
    path.moveTo(r.left(), r.top() + tab);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + tab);
    path.lineTo(r.left() + r.width() * 0.5, r.top() + 2 * tab);
    path.lineTo(r.right(), r.top() + 2 * tab);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(fill);
    p.drawPath(path);
}

// A horizontal arrow across the glyph; Dashed draws the tail of a move.
void DrawArrow(QPainter &p, qreal s, bool ToRight, const QColor &c, bool Dashed)
{
    // With s = 16 and an arrow to the right, the shaft starts at 1.6 and the tip lies at 14.4. The
    // head is 5.6 long, so its base is at 8.8, and the shaft ends at 11.6, inside the head, which
    // leaves no gap between them.
    const qreal y = s / 2, head = s * 0.35;
    const qreal x0 = ToRight ? s * 0.1 : s * 0.9, x1 = ToRight ? s * 0.9 : s * 0.1;
    QPen pen(c, s / 8);
    if (Dashed)
        pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawLine(QPointF(x0, y), QPointF(x1 - (ToRight ? head : -head) * 0.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF tri;
    tri << QPointF(x1, y) << QPointF(x1 - (ToRight ? head : -head), y - head * 0.8)
        << QPointF(x1 - (ToRight ? head : -head), y + head * 0.8);
    p.drawPolygon(tri);
}

void DrawCross(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(200, 0, 0), r.width() / 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// A side bar marking which side a command or state concerns.
void DrawSideBar(QPainter &p, qreal s, bool Left, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The bar takes 18 percent of the width at either edge: 0 to 0.18 on the left, 0.82 to 1.0 on
    // the right.
    p.drawRect(QRectF(Left ? 0 : s * 0.82, s * 0.1, s * 0.18, s * 0.8));
}

} // namespace

QPixmap DiffDirGlyph(int Index, int Size)
{
    QPixmap pm(Size, Size);
    // A new pixmap has undefined content, so it is cleared first; an index outside 0 to 21 returns
    // it fully transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = Size;
    const QRectF body(s * 0.15, s * 0.08, s * 0.7, s * 0.84);
    const QColor red(230, 90, 90), blue(80, 130, 220), green(70, 170, 90), grey(200, 200, 200), orange(230, 150, 40);
    switch (Index) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
        // Pages (0 to 3) and folders (4 to 7) share the same four states. Index 5 gives state 1: a
        // blue folder with a bar on the left.
        const int state = Index % 4;
        const QColor fill = state == 0 ? red : state == 1 ? blue : state == 2 ? green : grey;
        if (Index < 4)
            DrawPage(p, body, fill);
        else
            DrawFolder(p, QRectF(s * 0.05, s * 0.1, s * 0.9, s * 0.8), fill);
        if (state == 1 || state == 2)
            DrawSideBar(p, s, state == 1, QColor(40, 40, 40));
        // State 0 gets a white exclamation mark, made of a short line and a point below it.
        if (state == 0) {
            p.setPen(QPen(Qt::white, s / 10));
            p.drawLine(QPointF(s * 0.5, s * 0.35), QPointF(s * 0.5, s * 0.62));
            p.drawPoint(QPointF(s * 0.5, s * 0.76));
        }
        break;
    }
    case 8:
        DrawArrow(p, s, true, green, false);
        break;
    case 9:
        DrawArrow(p, s, false, green, false);
        break;
    case 10:
        DrawArrow(p, s, true, orange, true);
        break;
    case 11:
        DrawArrow(p, s, false, orange, true);
        break;
    case 12:
        DrawPage(p, QRectF(s * 0.05, s * 0.1, s * 0.5, s * 0.7), grey);
        // Drawn second so that the red page overlaps the grey one.
        DrawPage(p, QRectF(s * 0.45, s * 0.25, s * 0.5, s * 0.7), red);
        break;
    case 13:
    case 14: {
        // Quick view: an eye beside the side bar.
        p.setPen(QPen(QColor(40, 40, 40), s / 12));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.2, s * 0.3, s * 0.6, s * 0.4));
        p.setBrush(blue);
        p.drawEllipse(QRectF(s * 0.4, s * 0.38, s * 0.2, s * 0.24));
        DrawSideBar(p, s, Index == 13, blue);
        break;
    }
    case 15:
    case 16: {
        // Edit: a pencil beside the side bar.
        p.setPen(QPen(orange, s / 6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(s * 0.3, s * 0.75), QPointF(s * 0.72, s * 0.25));
        p.setPen(QPen(QColor(40, 40, 40), s / 12));
        p.drawLine(QPointF(s * 0.22, s * 0.85), QPointF(s * 0.3, s * 0.75));
        DrawSideBar(p, s, Index == 15, blue);
        break;
    }
    case 17:
        DrawCross(p, QRectF(s * 0.1, s * 0.25, s * 0.45, s * 0.5));
        DrawSideBar(p, s, true, QColor(200, 0, 0));
        break;
    case 18:
        DrawCross(p, QRectF(s * 0.45, s * 0.25, s * 0.45, s * 0.5));
        DrawSideBar(p, s, false, QColor(200, 0, 0));
        break;
    case 19: {
        p.setPen(QColor(90, 90, 90));
        QFont f;
        // Sizing the font in pixels rather than points ties the question mark to the glyph size,
        // independent of the screen's resolution.
        f.setPixelSize(Size);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case 20:
        DrawCross(p, QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
        DrawSideBar(p, s, true, QColor(200, 0, 0));
        DrawSideBar(p, s, false, QColor(200, 0, 0));
        break;
    case 21: {
        // Synchronise: two arrows turning round each other.
        p.setPen(QPen(green, s / 8));
        p.setBrush(Qt::NoBrush);
        const QRectF arc(s * 0.15, s * 0.15, s * 0.7, s * 0.7);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arcs run from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees.
        p.drawArc(arc, 30 * 16, 150 * 16);
        p.drawArc(arc, 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        QPolygonF a, b;
        // The heads sit where the arcs end: the left one points down at 180 degrees, the right one
        // up at 360, so both follow the same turn.
        a << QPointF(s * 0.05, s * 0.45) << QPointF(s * 0.3, s * 0.45) << QPointF(s * 0.17, s * 0.65);
        b << QPointF(s * 0.95, s * 0.55) << QPointF(s * 0.7, s * 0.55) << QPointF(s * 0.83, s * 0.35);
        p.drawPolygon(a);
        p.drawPolygon(b);
        break;
    }
    default:
        break;
    }
    return pm;
}

} // namespace TLFolderDiff
