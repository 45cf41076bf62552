// The text compare frame's display: its controls, the row painting with the
// intra-line marks, the summary bar and the lists scrolled together.
#include "compare/text/FrameDiffTxt.h"

#include "compare/text/FrameDiffTxtParts.h"
#include "compare/text/TLDiffMarkup.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLPathInput.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

#include <cmath>

namespace {

// Where a text list starts its text; the mark ranges are measured from there.
constexpr int TextMargin = 4;

QColor Qc(TColor c)
{
    return ThemeColorToQColor(c);
}

// Makes a gutter list or a text list, with parent as its owner. Both kinds share the scroll modes
// and the single row size, which is what lets VTScroll keep a gutter and its text on the same row
// by copying one number.
QListView *MakeList(QWidget *parent, const QString &name, bool numbers)
{
    // A list, not a tree view: laid out over every row of a file (a million
    // and more), a tree view keeps 40 bytes of its own per row where a list
    // of one item size keeps 4.
    auto *v = new TDiffTxtList(parent);
    v->setObjectName(name);
    // The list asks the delegate for one size and uses it for all rows, so
    // TDiffTxtDelegate::sizeHint must not depend on the row.
    v->setUniformItemSizes(true);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With whole-row scrolling the vertical bar's value is a row number, not a pixel offset.
    // VTScroll copies that value between lists, so the four must stay in this mode.
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setFrameShape(QFrame::NoFrame);
    // Files dropped on a list load on its side; the rows themselves are
    // never dragged.
    v->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Has to follow setDragDropMode: for NoDragDrop that call switches accepting drops off. The
    // drag events are then answered in TFrameDiffTxt::eventFilter, not by the list.
    v->setAcceptDrops(true);
    v->viewport()->setAcceptDrops(true);
    if (numbers) {
        // Takes no focus and no selection; it follows its text list.
        v->setFocusPolicy(Qt::NoFocus);
        v->setSelectionMode(QAbstractItemView::NoSelection);
        // The bars are hidden but still work: VTScroll moves the gutter by setting the value of
        // its vertical bar.
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setBackgroundRole(QPalette::Button);
    } else {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    return v;
}

QLabel *MakeLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Row models

TDiffTxtRowModel::TDiffTxtRowModel(TFrameDiffTxt *frame, bool left, bool numbers)
    : QAbstractListModel(frame), FFrame(frame), FLeft(left), FNumbers(numbers)
{
}

// A valid parent is a row, and rows have no children here; only the invalid root index reports the
// count.
int TDiffTxtRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FCount;
}

Qt::ItemFlags TDiffTxtRowModel::flags(const QModelIndex &index) const
{
    // A flat list: saying so spares the tree views a look for children (and
    // for the row among the expanded ones) on every row of every layout.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// A full model reset, so the attached view forgets its selection and current row; a caller that
// wants them kept has to restore them. A negative count is taken as no rows.
void TDiffTxtRowModel::SetRowCount(int count)
{
    beginResetModel();
    FCount = std::max(0, count);
    endResetModel();
}

// Before a comparison a row is simply a line of this side. Afterwards it is a compare record,
// which names the line on either side, so both sides have equally many rows and a line missing on
// one side is an empty row there.
QString TDiffTxtRowModel::RowText(int row) const
{
    const TTextLines &src = FLeft ? FFrame->source1 : FFrame->source2;
    int line = row;
    if (FFrame->FCompared) {
        // While a comparison runs the records are being rebuilt: rows past
        // them show nothing.
        if (row >= FFrame->Diff->Count())
            return QString();
        const TCompareRec r = FFrame->Diff->Compares(row);
        // An added line exists only on the right and a deleted one only on the left. The other
        // side shows neither text nor number, which leaves the gap that keeps equal lines level.
        if (FLeft ? r.Kind == ckAdd : r.Kind == ckDelete)
            return QString();
        line = FLeft ? r.oldIndex1 : r.oldIndex2;
    }
    // The row count and the loaded lines are set separately, so a row may point past the end of
    // the source for a while; it then shows nothing.
    if (line < 0 || line >= src.size())
        return QString();
    // Lines count from 0 inside and from 1 on screen: line index 4 gets the number 5.
    return FNumbers ? QString::number(line + 1) : src.at(line);
}

QVariant TDiffTxtRowModel::data(const QModelIndex &index, int role) const
{
    // Answers nothing for rows past the announced count, even if the source or the records already
    // hold more.
    if (!index.isValid() || index.row() >= FCount)
        return {};
    if (role == Qt::DisplayRole)
        return RowText(index.row());
    if (role == Qt::TextAlignmentRole && FNumbers)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QModelIndex TDiffTxtList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The rows have no columns to move between: sideways keys scroll the
    // text, as in an editor that does not wrap.
    if (cursorAction == MoveLeft || cursorAction == MoveRight) {
        QScrollBar *sb = horizontalScrollBar();
        // setValue keeps the value within the bar's range, so no check is needed at either end.
        // The change of value then reaches VTScroll, which takes the other side along.
        sb->setValue(sb->value() + (cursorAction == MoveLeft ? -1 : 1) * sb->singleStep());
        // Handing back the current index leaves the current row and the selection as they were.
        return currentIndex();
    }
    return QListView::moveCursor(cursorAction, modifiers);
}

// ---------------------------------------------------------------------------
// Row painting

TDiffTxtDelegate::TDiffTxtDelegate(TFrameDiffTxt *frame, bool left, bool numbers, QObject *parent)
    : QStyledItemDelegate(parent), FFrame(frame), FLeft(left), FNumbers(numbers)
{
}

// Gives the row size for both text lists and both gutters. The height comes from VT1's font in
// each case, so row n lies at the same height in all four lists; a height of its own for one list
// would break the alignment.
QSize TDiffTxtDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // One size serves every row. A row is never narrower than its list's
    // viewport; the longest line of the file makes it wider.
    const QFontMetrics fm(FFrame->VT1->font());
    // The longest length is used directly as a pixel width. A gutter needs no more than 1, as it
    // does not scroll sideways.
    const quint32 longest = FNumbers ? 1 : FLeft ? FFrame->VT1LongestTextLength : FFrame->VT2LongestTextLength;
    return QSize(std::max(1, int(longest)), fm.height() + 2);
}

// Paints in layers, each over the one before: background, colour of the change, intra-line marks,
// selection tint, focus frame, text. The order matters, since a row fill placed later would wipe
// out the marks, and a later tint would dull the text.
void TDiffTxtDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    TFrameDiffTxt *f = FFrame;
    const QRect r = option.rect;
    const int row = index.row();
    painter->save();
    // The same font as in sizeHint and MarkUp; with another one the text would not fit the row
    // height or the marked ranges.
    painter->setFont(f->VT1->font());
    // The numbers stand on the list's own face; only a changed row is
    // coloured there, so that the eye finds the changes in the gutter too.
    painter->fillRect(r, FNumbers ? option.palette.color(QPalette::Button) : Qc(f->FClrThemeBackGround));
    TColor text = f->FClrThemeText;
    // Records may be fewer than the rows while a comparison rebuilds them; such rows keep the
    // plain background.
    if (f->FCompared && row < f->Diff->Count()) {
        const TChangeKind kind = f->Diff->Compares(row).Kind;
        const auto hatch = [&](const QColor &c) { painter->fillRect(r, QBrush(c, Qt::BDiagPattern)); };
        switch (kind) {
        case ckAdd:
            // The side that has the line gets the solid colour with text in its inverted colour.
            // The side that lacks it gets a hatch, which marks the row as a gap and not as an
            // empty line.
            if (!FLeft) {
                painter->fillRect(r, Qc(f->FClrAdd));
                text = TLDiffMarkup::InvertColor(f->FClrAdd);
            } else {
                hatch(FNumbers ? QApplication::palette().color(QPalette::Dark)
                               : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
            }
            break;
        case ckDelete:
            if (FLeft) {
                painter->fillRect(r, Qc(f->FClrDel));
                text = TLDiffMarkup::InvertColor(f->FClrDel);
            } else {
                hatch(FNumbers ? QColor(Qt::red) : Qc(f->FClrThemeText));
            }
            break;
        case ckModify:
            painter->fillRect(r, Qc(f->FClrModif));
            text = TLDiffMarkup::InvertColor(f->FClrModif);
            break;
        default:
            break;
        }
        // The marks use the deletion colour on top of the modified colour, on both sides. MarkUp
        // returns an empty list for rows that are not modified, so the loop does nothing for them.
        if (!FNumbers)
            for (const TLeftRightRec &m : f->MarkUp(row, FLeft))
                painter->fillRect(QRect(r.left() + m.Left, r.top(), m.Right - m.Left, r.height()), Qc(f->FClrDel));
    }
    if (!FNumbers && (option.state & QStyle::State_Selected)) {
        QColor sel = option.palette.color(QPalette::Highlight);
        // An opacity of 90 out of 255 tints the row and lets the change colour below show through.
        sel.setAlpha(90);
        painter->fillRect(r, sel);
    }
    if (!FNumbers && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, hence
        // the shrink by 1; the frame would otherwise spill into the next row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(Qc(text));
    const QString s = index.data(Qt::DisplayRole).toString();
    // Text starts TextMargin + 3 = 7 pixels into the row and has its tabs widened by ExpandTabs.
    // MarkupDiff measures from the same 7 pixels with the same widening; change one and the marks
    // slide off their characters.
    if (FNumbers)
        painter->drawText(r.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, s);
    else
        painter->drawText(QRect(r.left() + TextMargin + 3, r.top(), r.width() - TextMargin - 3, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, TLDiffMarkup::ExpandTabs(s));
    painter->restore();
}

// Works out the marks of a row when they are first asked for and keeps them, so that only rows
// that get painted or queried cost any text measuring. The result refers to stored data or to a
// shared empty list, so the caller must not hold it across a new comparison.
const TLeftRightRecArray &TFrameDiffTxt::MarkUp(int Index, bool Left)
{
    static const TLeftRightRecArray none;
    if (!FCompared || Index < 0 || size_t(Index) >= bTextMarkedUp1.size() || Index >= Diff->Count())
        return none;
    // One flag decides for both sides, because MarkupDiff fills the ranges of left and right in
    // one go. The two flag vectors must therefore have the same length.
    if (!bTextMarkedUp1[size_t(Index)]) {
        const TCompareRec r = Diff->Compares(Index);
        // Only a modified pair has two texts to compare. The line indexes are checked as well,
        // since the sources can change apart from the records.
        if (r.Kind == ckModify && r.oldIndex1 >= 0 && r.oldIndex1 < source1.size() && r.oldIndex2 >= 0 &&
            r.oldIndex2 < source2.size())
            MarkupDiff(Index, QFontMetrics(VT1->font()), source1.at(r.oldIndex1), source2.at(r.oldIndex2));
        // Set even when no marks were made, so that equal, added and deleted rows are not examined
        // again at each repaint.
        bTextMarkedUp1[size_t(Index)] = true;
        bTextMarkedUp2[size_t(Index)] = true;
    }
    const auto &marks = Left ? wsMarkUp1 : wsMarkUp2;
    // Looked up with find and not with [], which would add an empty entry for each unmarked row.
    const auto it = marks.find(Index);
    return it == marks.end() ? none : it->second;
}

// Turns the character differences of a line pair into pixel ranges for both sides and stores them
// under the row. MarkupTexts prepares the two texts to mark and tells how many leading characters
// come before them.
void TFrameDiffTxt::MarkupDiff(int Index, const QFontMetrics &Metrics, const QString &S1, const QString &S2)
{
    QString ws1, ws2;
    int lead1 = 0, lead2 = 0;
    TLDiffMarkup::MarkupTexts(S1, S2, FIgnoreCase, FIgnoreWhiteSpace, ws1, ws2, lead1, lead2);
    // Pieces are measured as shown, tabs widened from the column the piece
    // starts at; MarkupTextOut hands them over in order.
    int column1 = 0, column2 = 0;
    // Builds a measuring function that remembers how far the line has got. The column is held by
    // reference, so copies of the function share it. For the pieces "ab" and "cd" the first is
    // measured from column 0 and the second from column 2; measured out of order, tabs would get
    // the wrong width.
    const auto widthFrom = [&Metrics](int &column) {
        return [&Metrics, &column](const QString &t) {
            const QString shown = TLDiffMarkup::ExpandTabs(t, column);
            column += int(shown.size());
            return Metrics.horizontalAdvance(shown);
        };
    };
    const std::function<int(const QString &)> width1 = widthFrom(column1), width2 = widthFrom(column2);
    const int x = TextMargin + 3;
    // The leading part is measured with the same function, which also moves the column past it, so
    // this has to run before MarkupTextOut. With nothing in front the column stays 0.
    const int off1 = lead1 ? width1(S1.left(lead1)) : 0;
    const int off2 = lead2 ? width2(S2.left(lead2)) : 0;
    wsMarkUp1[Index] = TLDiffMarkup::MarkupTextOut(x + off1, ws1, width1);
    wsMarkUp2[Index] = TLDiffMarkup::MarkupTextOut(x + off2, ws2, width2);
}

// The colour of a change in the summary bar; a record without a change gets the plain background.
TColor TFrameDiffTxt::KindColor(TChangeKind Kind) const
{
    switch (Kind) {
    case ckAdd:
        return FClrAdd;
    case ckDelete:
        return FClrDel;
    case ckModify:
        return FClrModif;
    default:
        return FClrThemeBackGround;
    }
}

// ---------------------------------------------------------------------------
// Summary bar and its frames

TDiffSummaryBar::TDiffSummaryBar(TFrameDiffTxt *frame) : QWidget(frame), FFrame(frame)
{
    setObjectName(QStringLiteral("pbDiffSummary"));
    setFixedWidth(15);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
}

void TDiffSummaryBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The image is as tall as the screen and is stretched to the bar here, so a resize needs no
    // new image. Before the first comparison there is none and the bar stays plain.
    if (FFrame->FDiffSumBMP)
        p.drawImage(rect(), *FFrame->FDiffSumBMP);
    else
        p.fillRect(rect(), Qc(FFrame->FClrThemeBackGround));
    FFrame->Shape2->PenColor = Qc(FFrame->FClrThemeText);
    FFrame->Shape2->setGeometry(rect());
}

void TDiffSummaryBar::resizeEvent(QResizeEvent *)
{
    FFrame->Shape2->setGeometry(rect());
}

// Gets the clicks beside the viewport indicator. Shape1 lies on top and handles presses on itself,
// while Shape2 lets the mouse through.
void TDiffSummaryBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FFrame->SummaryJump(int(event->position().y()));
}

void TDiffSummaryBar::mouseMoveEvent(QMouseEvent *event)
{
    // The hand where the bar shows a change, the arrow elsewhere.
    bool change = false;
    if (const QImage *bmp = FFrame->FDiffSumBMP; bmp && height() > 0) {
        // Converts from bar to image height: in a bar of 500 pixels over an image of 1000, a
        // pointer at 100 looks at image row 200.
        const int y = int(double(event->position().y()) * bmp->height() / height());
        if (y >= 0 && y < bmp->height())
            change = QColor(bmp->pixel(bmp->width() / 2, y)) != Qc(FFrame->FClrThemeBackGround);
    }
    setCursor(change ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

TDiffShape::TDiffShape(TFrameDiffTxt *frame, QWidget *parent) : QWidget(parent), FFrame(frame)
{
    // No background is filled, so the coloured lines of the bar stay visible inside the frame.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TDiffShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPen pen(PenColor, PenWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Pulls the rectangle in so that the whole stroke stays inside the widget. With a width of 3,
    // left and top move by 1 and right and bottom by 2; with a width of 2, all four move by 1.
    const int half = PenWidth / 2;
    p.drawRect(rect().adjusted(half, half, -half - (PenWidth % 2 ? 1 : 0), -half - (PenWidth % 2 ? 1 : 0)));
}

// Only Shape1 is restyled, as Shape2 does not take part in mouse handling. The thicker red frame
// shows that the indicator can be dragged; leaveEvent puts the usual look back.
void TDiffShape::enterEvent(QEnterEvent *)
{
    FFrame->Shape1->PenColor = Qt::red;
    FFrame->Shape1->PenWidth = 3;
    FFrame->Shape1->update();
}

void TDiffShape::leaveEvent(QEvent *)
{
    FFrame->Shape1->PenColor = Qc(FFrame->FFClrThemeHotColor);
    FFrame->Shape1->PenWidth = 2;
    FFrame->Shape1->update();
    // Leaving also ends a drag, so that a pointer coming back does not move the lists without a
    // new press.
    FFrame->FpbDiffPressed = false;
}

void TDiffShape::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept in screen coordinates, because the shape itself moves during the drag and positions
    // relative to it would shift along.
    FFrame->FpbDiffLastYHit = int(event->globalPosition().y());
    FFrame->FpbDiffPressed = true;
    // SummaryJump expects a position in the bar, not in this shape, hence the mapping.
    FFrame->SummaryJump(FFrame->pbDiffSummary->mapFromGlobal(event->globalPosition().toPoint()).y());
}

void TDiffShape::mouseMoveEvent(QMouseEvent *event)
{
    if (!FFrame->FpbDiffPressed)
        return;
    TDiffShape *s1 = FFrame->Shape1;
    const int gy = int(event->globalPosition().y());
    // Where the top edge would go: at 100, with the pointer moved from 400 to 410, it would be
    // 110.
    const int top = s1->y() + gy - FFrame->FpbDiffLastYHit;
    // A step that would push the indicator out of the bar is dropped, and the last position is
    // left alone, so the next move is measured from the last accepted one.
    if (top < 0 || top + s1->height() > FFrame->pbDiffSummary->height())
        return;
    FFrame->FpbDiffLastYHit = gy;
    // The shape is not moved here. The jump scrolls VT1, its scroll bar triggers VTScroll, and
    // UpdateShape then places the indicator.
    FFrame->SummaryJump(FFrame->pbDiffSummary->mapFromGlobal(event->globalPosition().toPoint()).y());
}

void TDiffShape::mouseReleaseEvent(QMouseEvent *)
{
    FFrame->FpbDiffPressed = false;
}

// Redraws the image behind the summary bar, with one coloured line per change. It must run again
// whenever records or colours change, since both are baked into the image.
void TFrameDiffTxt::UpdateDiffMarkerBmp()
{
    const int count = Diff->Count();
    // Without records the previous image is left as it is.
    if (!FCompared || count <= 0)
        return;
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    // Drawn at screen height, the greatest height the bar normally needs, with 1080 as the
    // fallback if no screen is known.
    const int h = scr ? scr->geometry().height() : 1080;
    const int w = std::max(1, pbDiffSummary->width());
    const float ratio = TLDiffMarkup::HeightRatio(h, count);
    // The frame owns the image through a plain pointer, so the old one is released before it is
    // replaced.
    delete FDiffSumBMP;
    FDiffSumBMP = new QImage(w, h, QImage::Format_RGB32);
    FDiffSumBMP->fill(Qc(FClrThemeBackGround));
    const int pen = TLDiffMarkup::SummaryPenWidth(ratio);
    QPainter p(FDiffSumBMP);
    int lastY = -1;
    TChangeKind lastKind = ckNone;
    for (int i = 0; i < count; ++i) {
        const TChangeKind k = Diff->Compares(i).Kind;
        if (k == ckNone)
            continue;
        const int y = TLDiffMarkup::SummaryLineY(i, ratio);
        // Only a repeat of the line drawn last is skipped; a change of another kind on the same
        // pixel row is still painted, over the earlier one.
        if (y == lastY && k == lastKind)
            continue; // many records share a pixel row on big files
        lastY = y;
        lastKind = k;
        // The line is centred on its position: with y = 100 and a width of 4 it covers the rows 98
        // to 101.
        p.fillRect(QRect(0, y - pen / 2, w, pen), Qc(KindColor(k)));
    }
    p.end();
    pbDiffSummary->update();
}

// Brings the row that belongs to a height in the bar to the middle of the view. Only VT1 is
// scrolled here; the other lists and the indicator follow through VTScroll.
void TFrameDiffTxt::SummaryJump(int Y)
{
    const int count = FCompared ? Diff->Count() : 0;
    if (count <= 0)
        return;
    const int idx = FindNodeByIndex(VT1, TLDiffMarkup::SummaryIndexAt(count, pbDiffSummary->height(), Y));
    if (idx >= 0) {
        // Up and down only: the text stays where it was scrolled sideways.
        const int hOffset = VT1->horizontalScrollBar()->value();
        VT1->scrollTo(VT1->model()->index(idx, 0), QAbstractItemView::PositionAtCenter);
        VT1->horizontalScrollBar()->setValue(hOffset);
    }
}

// Places the indicator over the part of the bar that matches the visible rows. The rows are read
// from VT1 whichever side leads, which works because both sides show the same records.
void TFrameDiffTxt::UpdateShape(bool LeftLeads)
{
    const int count = Diff->Count();
    const QModelIndex top = VT1->indexAt(QPoint(1, 1));
    // Probes slightly above the lower edge. If the rows end before that point there is no item to
    // find, and the indicator is hidden: with the whole result in view there is nothing to scroll
    // to.
    const QModelIndex bottom = VT1->indexAt(QPoint(1, VT1->viewport()->height() - 5));
    if (count <= 0 || !top.isValid() || !bottom.isValid()) {
        Shape1->hide();
        return;
    }
    const TLDiffMarkup::TIndicator ind = TLDiffMarkup::ViewportIndicator(
        top.row(), bottom.row(), count, pbDiffSummary->height(), 0, Shape1->PenWidth, LeftLeads);
    // Never thinner than its own pen, so it stays visible and can be grabbed even when a huge file
    // makes the visible part tiny.
    Shape1->setGeometry(0, ind.Top, pbDiffSummary->width(), std::max(ind.Height, Shape1->PenWidth));
    Shape1->show();
    Shape1->raise();
}

void TFrameDiffTxt::RepaintLists()
{
    for (QListView *v : {VT1, VT2, VT1Index, VT2Index})
        v->viewport()->update();
    // Repainting the lists is not enough after a colour change, as the summary image holds the old
    // colours until it is drawn anew.
    UpdateDiffMarkerBmp();
}

void TFrameDiffTxt::SetFClrThemeHotColor(TColor Value)
{
    FFClrThemeHotColor = Value;
    Shape1->PenColor = Qc(Value);
    Shape1->update();
}

// ---------------------------------------------------------------------------
// Scrolling together

void TFrameDiffTxt::VTScroll(bool Left)
{
    // Setting the other bars below raises their valueChanged, which leads back here. The flag
    // stops that echo; it also holds back the selection handlers connected in BuildLayout.
    if (FChanging)
        return;
    FChanging = true;
    FLastLeaderLeft = Left;
    QListView *leader = Left ? VT1 : VT2;
    QListView *leaderIndex = Left ? VT1Index : VT2Index;
    QListView *other = Left ? VT2 : VT1;
    QListView *otherIndex = Left ? VT2Index : VT1Index;
    const int v = leader->verticalScrollBar()->value();
    const int h = leader->horizontalScrollBar()->value();
    int &lastV = Left ? FLastV1 : FLastV2;
    int &lastH = Left ? FLastH1 : FLastH2;
    // The distance since this side last scrolled, in rows vertically and in pixels horizontally:
    // from row 10 to row 13 gives dy = 3.
    const int dx = h - lastH, dy = v - lastV;
    lastV = v;
    lastH = h;
    leaderIndex->verticalScrollBar()->setValue(v);
    // Until a comparison has aligned the rows, line n on the left has nothing to do with line n on
    // the right, so only the side's own gutter follows.
    if (FCompared && Diff->Count() > 0) {
        other->verticalScrollBar()->setValue(v);
        other->horizontalScrollBar()->setValue(h);
        // The positions of the follower are noted as well; its next own scroll would otherwise
        // report a distance that includes this one.
        otherIndex->verticalScrollBar()->setValue(v);
        (Left ? FLastV2 : FLastV1) = v;
        (Left ? FLastH2 : FLastH1) = h;
        UpdateShape(Left);
    }
    // Released before the callback, so that scrolling done by the callback is passed on like any
    // other.
    FChanging = false;
    if (OnScrolledView)
        OnScrolledView(leader, dx, dy);
}

// ---------------------------------------------------------------------------
// Layout

void TFrameDiffTxt::BuildLayout()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    pnlLists = new QFrame(this);
    pnlLists->setObjectName(QStringLiteral("pnlLists"));
    auto *listsLayout = new QHBoxLayout(pnlLists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    SpTBXSplitter1 = new QSplitter(Qt::Horizontal, pnlLists);
    SpTBXSplitter1->setObjectName(QStringLiteral("SpTBXSplitter1"));
    SpTBXSplitter1->setChildrenCollapsible(false);
    listsLayout->addWidget(SpTBXSplitter1);
    main->addWidget(pnlLists, 1);

    // Must exist before the sides are built: the right side moves the bar into its own row, and
    // the shapes are children of the bar.
    pbDiffSummary = new TDiffSummaryBar(this);
    Shape2 = new TDiffShape(this, pbDiffSummary);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    // The outline covers the entire bar; without this it would swallow the clicks meant for the
    // bar.
    Shape2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1 = new TDiffShape(this, pbDiffSummary);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->PenWidth = 2;
    Shape1->PenColor = Qc(FFClrThemeHotColor);
    Shape1->hide();

    // Builds one side and stores its widgets in the members for that side. Code further down uses
    // the members, so both calls have to come before the models and connections.
    const auto side = [this](bool left) {
        auto *pnl = new QFrame(SpTBXSplitter1);
        pnl->setObjectName(left ? QStringLiteral("pnlVT1") : QStringLiteral("pnlVT2"));
        auto *lay = new QVBoxLayout(pnl);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);

        auto *path = new QFrame(pnl);
        path->setObjectName(left ? QStringLiteral("pnlPath1") : QStringLiteral("pnlPath2"));
        path->setAutoFillBackground(true);
        path->setFixedHeight(FPathPanelHeight);
        auto *pathLay = new QHBoxLayout(path);
        pathLay->setContentsMargins(2, 1, 2, 1);
        pathLay->setSpacing(1);
        auto *ed = new QLineEdit(path);
        ed->setObjectName(left ? QStringLiteral("edPathA") : QStringLiteral("edPathB"));
        QFont pf = ed->font();
        pf.setBold(true);
        pf.setPixelSize(FPathFontPx);
        ed->setFont(pf);
        ed->setAcceptDrops(true);
        auto *btn = new QToolButton(path);
        btn->setObjectName(left ? QStringLiteral("btnPathA") : QStringLiteral("btnPathB"));
        btn->setText(QStringLiteral("..."));
        btn->setFixedWidth(FButtonWidth);
        pathLay->addWidget(ed, 1);
        pathLay->addWidget(btn);
        lay->addWidget(path);

        auto *area = new QWidget(pnl);
        auto *grid = new QGridLayout(area);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto *split = new QSplitter(Qt::Horizontal, area);
        split->setObjectName(left ? QStringLiteral("SpTBXSplitter2") : QStringLiteral("SpTBXSplitter3"));
        split->setChildrenCollapsible(false);
        QListView *index = MakeList(split, left ? QStringLiteral("VT1Index") : QStringLiteral("VT2Index"), true);
        QListView *text = MakeList(split, left ? QStringLiteral("VT1") : QStringLiteral("VT2"), false);
        split->addWidget(index);
        split->addWidget(text);
        // Extra width goes to the text list; the gutter has no stretch and keeps its size when the
        // frame grows.
        split->setStretchFactor(1, 1);
        split->setSizes({FIndexWidth, 400});
        if (left) {
            grid->addWidget(split, 0, 0);
        } else {
            auto *row = new QWidget(area);
            auto *rowLay = new QHBoxLayout(row);
            rowLay->setContentsMargins(0, 0, 0, 0);
            rowLay->setSpacing(0);
            // The bar goes to the left edge of the right side, which puts it between the two
            // texts.
            pbDiffSummary->setParent(row);
            rowLay->addWidget(pbDiffSummary);
            rowLay->addWidget(split, 1);
            grid->addWidget(row, 0, 0);
        }
        auto *none = MakeLabel(area, left ? QStringLiteral("lblNoFileA") : QStringLiteral("lblNoFileB"));
        QFont lf = none->font();
        lf.setPixelSize(19);
        lf.setBold(!left);
        none->setFont(lf);
        none->setAlignment(Qt::AlignCenter);
        none->setText(TLText("TLDiffNoFileLoaded"));
        none->setCursor(Qt::PointingHandCursor);
        none->setAutoFillBackground(true);
        none->setAcceptDrops(true);
        // Shares the grid cell with the lists and is raised over them, so it covers them while it
        // is visible.
        grid->addWidget(none, 0, 0);
        none->raise();
        lay->addWidget(area, 1);

        auto *stb = new QFrame(pnl);
        stb->setObjectName(left ? QStringLiteral("stb1") : QStringLiteral("stb2"));
        auto *stbLay = new QHBoxLayout(stb);
        stbLay->setContentsMargins(4, 1, 4, 1);
        QLabel *cp = MakeLabel(stb, left ? QStringLiteral("stb1lblCP") : QStringLiteral("stb2lblCP"));
        QLabel *eol = MakeLabel(stb, left ? QStringLiteral("stb1lbEOL") : QStringLiteral("stb2lblEOL"));
        stbLay->addWidget(cp);
        stbLay->addWidget(eol);
        stbLay->addStretch(1);
        lay->addWidget(stb);

        if (left) {
            pnlVT1 = pnl;
            pnlPath1 = path;
            edPathA = ed;
            btnPathA = btn;
            SpTBXSplitter2 = split;
            VT1Index = index;
            VT1 = text;
            lblNoFileA = none;
            stb1 = stb;
            stb1lblCP = cp;
            stb1lbEOL = eol;
        } else {
            pnlVT2 = pnl;
            pnlPath2 = path;
            edPathB = ed;
            btnPathB = btn;
            SpTBXSplitter3 = split;
            VT2Index = index;
            VT2 = text;
            lblNoFileB = none;
            stb2 = stb;
            stb2lblCP = cp;
            stb2lblEOL = eol;
        }
        SpTBXSplitter1->addWidget(pnl);
    };
    side(true);
    side(false);

    StbMainDiffTxt = new QFrame(this);
    StbMainDiffTxt->setObjectName(QStringLiteral("StbMainDiffTxt"));
    auto *stbLay = new QHBoxLayout(StbMainDiffTxt);
    stbLay->setContentsMargins(4, 1, 4, 1);
    stbLblDel = MakeLabel(StbMainDiffTxt, QStringLiteral("stbLblDel"));
    stbLblMod = MakeLabel(StbMainDiffTxt, QStringLiteral("stbLblMod"));
    stbLblAdd = MakeLabel(StbMainDiffTxt, QStringLiteral("stbLblAdd"));
    stbLay->addWidget(stbLblDel);
    stbLay->addWidget(stbLblMod);
    stbLay->addWidget(stbLblAdd);
    stbLay->addStretch(1);
    // The two ways of reading lines as equal; either change compares again.
    const auto option = [this, stbLay](const QString &name, const char *caption, void (TFrameDiffTxt::*set)(bool)) {
        auto *box = new QCheckBox(TLText(caption), StbMainDiffTxt);
        box->setObjectName(name);
        box->setFocusPolicy(Qt::TabFocus);
        // Goes through the same setter as a call from outside, so box and program take one path.
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) { (this->*set)(on); });
        stbLay->addWidget(box);
        return box;
    };
    chkIgnoreCase = option(QStringLiteral("chkIgnoreCase"), "TLDiffIgnoreCase", &TFrameDiffTxt::SetIgnoreCase);
    chkIgnoreWhiteSpace =
        option(QStringLiteral("chkIgnoreWhiteSpace"), "TLDiffIgnoreWhiteSpace", &TFrameDiffTxt::SetIgnoreWhiteSpace);
    main->addWidget(StbMainDiffTxt);

    FModel1 = new TDiffTxtRowModel(this, true, false);
    FModel1Index = new TDiffTxtRowModel(this, true, true);
    FModel2 = new TDiffTxtRowModel(this, false, false);
    FModel2Index = new TDiffTxtRowModel(this, false, true);
    // setModel gives a view a new selection model, so the selection signals may only be connected
    // after this.
    VT1->setModel(FModel1);
    VT1Index->setModel(FModel1Index);
    VT2->setModel(FModel2);
    VT2Index->setModel(FModel2Index);
    // A view does not take ownership of its delegate; the list given as parent deletes it.
    VT1->setItemDelegate(new TDiffTxtDelegate(this, true, false, VT1));
    VT1Index->setItemDelegate(new TDiffTxtDelegate(this, true, true, VT1Index));
    VT2->setItemDelegate(new TDiffTxtDelegate(this, false, false, VT2));
    VT2Index->setItemDelegate(new TDiffTxtDelegate(this, false, true, VT2Index));

    for (bool left : {true, false}) {
        QListView *v = left ? VT1 : VT2;
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, left] { VTScroll(left); });
        connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, left] { VTScroll(left); });
        // A list laid out after the leader scrolled (its range was still
        // empty then) catches up with the leader.
        for (QListView *w : {v, left ? VT1Index : VT2Index})
            connect(w->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
                if (!FChanging)
                    VTScroll(FLastLeaderLeft);
            });
        connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, v](const QModelIndex &cur) {
            if (!FChanging && cur.isValid())
                SyncSelectionAndFocusedNode(v, cur.row(), false);
        });
        connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, v] {
            if (!FChanging && v->currentIndex().isValid())
                SyncSelectionAndFocusedNode(v, v->currentIndex().row(), false);
        });
        // Focus events go to the list and mouse and drag events to its viewport, so both are
        // watched.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        QListView *idx = left ? VT1Index : VT2Index;
        idx->viewport()->installEventFilter(this);
        QLineEdit *ed = left ? edPathA : edPathB;
        ed->installEventFilter(this);
        connect(ed, &QLineEdit::textChanged, this, [this, left] { PathEdited(left); });
        connect(left ? btnPathA : btnPathB, &QToolButton::clicked, this, [this, left] { PickFile(left); });
        (left ? lblNoFileA : lblNoFileB)->installEventFilter(this);
    }
    connect(SpTBXSplitter1, &QSplitter::splitterMoved, this, [this] {
        // Remembers the user's split as a whole percentage, so that a resize can restore it: 300
        // of 800 pixels gives 37.
        const int total = SpTBXSplitter1->width();
        if (total > 0)
            FSplitterRatioPerc = pnlVT1->width() * 100 / total;
    });

    WritePathEdit(edPathA, QString());
    WritePathEdit(edPathB, QString());
    UpdateVTFont();
}

void TFrameDiffTxt::UpdateVTFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    // A font sized in points reports a pixel size of -1; the point size is taken over in that
    // case.
    if (font().pixelSize() > 0)
        f.setPixelSize(font().pixelSize());
    else
        f.setPointSizeF(font().pointSizeF());
    for (QListView *v : {VT1, VT2, VT1Index, VT2Index}) {
        v->setFont(f);
        // The row height depends on the font, and a list with uniform sizes has to be laid out
        // again to ask for it.
        v->doItemsLayout();
    }
    // The longest lines serve as pixel widths, so they go stale with the font and are determined
    // anew.
    UpdateLongest(true);
    UpdateLongest(false);
}

void TFrameDiffTxt::ApplyTextScale(int OldScalePercent, int NewScalePercent)
{
    // An old scale of 0 would divide by zero in the steps below.
    if (OldScalePercent == NewScalePercent || OldScalePercent == 0)
        return;
    // Scales the current values, so the old percentage must be the one applied last. From 100 to
    // 150 the gutter goes from 60 to 90, the path panel from 24 to 36 and its font from 12 to 18.
    FIndexWidth = MulDiv(FIndexWidth, NewScalePercent, OldScalePercent);
    FPathPanelHeight = MulDiv(FPathPanelHeight, NewScalePercent, OldScalePercent);
    FPathFontPx = MulDiv(FPathFontPx, NewScalePercent, OldScalePercent);
    FButtonWidth = MulDiv(FButtonWidth, NewScalePercent, OldScalePercent);
    for (bool left : {true, false}) {
        QSplitter *s = left ? SpTBXSplitter2 : SpTBXSplitter3;
        const int total = s->width();
        // The gutter is set to the scaled default width, replacing a width the user dragged. The
        // text list gets at least 1 pixel, even if the splitter has no width yet.
        s->setSizes({FIndexWidth, std::max(1, total - FIndexWidth)});
        (left ? pnlPath1 : pnlPath2)->setFixedHeight(FPathPanelHeight);
        QLineEdit *ed = left ? edPathA : edPathB;
        QFont pf = ed->font();
        pf.setPixelSize(std::max(1, FPathFontPx));
        ed->setFont(pf);
        (left ? btnPathA : btnPathB)->setFixedWidth(FButtonWidth);
    }
}

void TFrameDiffTxt::FitColumns()
{
    // The lists do not exist before BuildLayout has run.
    if (!VT1)
        return;
    // The rows follow the viewport's width on their own; only a new longest
    // line needs the lists laid out again (their row size changed).
    for (bool left : {true, false}) {
        QListView *v = left ? VT1 : VT2;
        const quint32 longest = left ? VT1LongestTextLength : VT2LongestTextLength;
        quint32 &laidOut = left ? FLaidOutLongest1 : FLaidOutLongest2;
        if (longest != laidOut) {
            laidOut = longest;
            // The cast holds because MakeList creates each list as a TDiffTxtList.
            static_cast<TDiffTxtList *>(v)->RelayoutLater();
        }
    }
}

void TFrameDiffTxt::ApplySplitterRatio()
{
    const int total = SpTBXSplitter1->width();
    if (total <= 0)
        return;
    // The handle's width is taken from the right side: a total of 1005 at 50 percent with a handle
    // of 5 gives 502 and 498.
    const int left = total * FSplitterRatioPerc / 100;
    SpTBXSplitter1->setSizes({left, std::max(1, total - left - SpTBXSplitter1->handleWidth())});
}

void TFrameDiffTxt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!FSplitterMoving)
        ApplySplitterRatio();
    FitColumns();
    // A new height shows more or fewer rows without any bar having to move, so the indicator is
    // brought up to date here.
    VTScroll(true);
}

void TFrameDiffTxt::PathPanelColour(bool Left, bool Focused)
{
    QFrame *pnl = Left ? pnlPath1 : pnlPath2;
    QPalette pal = pnl->palette();
    // Takes effect because the path panels fill their own background; the tint shows which side
    // has the focus.
    pal.setColor(QPalette::Window, Qc(Focused ? FClrThemeFocusedBackGround : FClrThemeBackGround));
    pnl->setPalette(pal);
}

// Sees the events of the watched widgets before they do; returning true keeps an event from its
// widget, anything else goes on as usual.
bool TFrameDiffTxt::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *w = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == VT1 || watched == VT2) {
            PathPanelColour(watched == VT1, true);
        } else if (watched == edPathA || watched == edPathB) {
            // Completion of file and folder names in both boxes, from the
            // current folder.
            SetEditBoxForAutoComplete(edPathA, false, QDir::currentPath());
            SetEditBoxForAutoComplete(edPathB, false, QDir::currentPath());
        }
        break;
    case QEvent::FocusOut:
        if (watched == VT1 || watched == VT2)
            PathPanelColour(watched == VT1, false);
        break;
    case QEvent::MouseButtonPress:
        if (watched == edPathA || watched == edPathB || watched == lblNoFileA || watched == lblNoFileB) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                PickFile(watched == edPathA || watched == lblNoFileA);
                // A press on the label ends here, while the path box still receives its own and
                // can set the text cursor.
                return watched == lblNoFileA || watched == lblNoFileB;
            }
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Fits both cases, since a drag enter event is a kind of drag move event.
        auto *de = static_cast<QDragMoveEvent *>(event);
        const QList<QUrl> urls = de->mimeData()->urls();
        // Only the first item counts, as DropFiles loads just that one; a folder or a remote
        // address in first place refuses the drag.
        const bool ok =
            !urls.isEmpty() && urls.constFirst().isLocalFile() && QFileInfo(urls.constFirst().toLocalFile()).isFile();
        if (ok) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        // Consumed even when refused, so that the list's or edit box's own drag handling does not
        // answer differently.
        return true;
    }
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        QStringList names;
        // An address that is no local file becomes an empty name and is not left out. The order is
        // kept, so a file in second place does not move up and get loaded.
        for (const QUrl &u : de->mimeData()->urls())
            names.append(u.isLocalFile() ? u.toLocalFile() : QString());
        if (DropFiles(w, names)) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
