/*
 * Drives Qt item views through a common set of calls for item count, focus, scroll offset,
 * repainting, hit testing and rename rectangles, with item indexes used as model rows. The base
 * adapter holds the behaviour that suits a plain view; the list, tree and tile adapters override
 * what their layout changes. A separate column object keeps its own record of the tree's header
 * sections and listens to the header, so widths dragged by the user flow back into the column set.
 * Its update count tells those drags from resizes made by the code, so programmatic width changes
 * belong between raising and lowering it. A mode change sizes the delegate and the view together,
 * because painting and layout must agree.
 */
#include "panel/frmLVSyncsAdapters.h"

#include "imaging/clsTLImageList.h"
#include "panel/frmLVSyncsModel.h"
#include "panel/frmLVSyncsPaint.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {
// Accepts 0 to INT32_MAX and throws ERangeError otherwise. The parameter is 64 bits wide so that a
// value can be tested before it is narrowed.
void CheckCount(int64_t count)
{
    if (count < 0 || count > INT32_MAX)
        throw ERangeError(QStringLiteral("Range check error"));
}

} // namespace

namespace {
// The using-declaration makes a protected member nameable here. Its address still has the type of
// a QAbstractItemView member pointer, so it can be called on any view without casting the view to
// this struct.
struct TViewAccess : QAbstractItemView
{
    using QAbstractItemView::executeDelayedItemsLayout;
};
} // namespace

// Qt views postpone their layout, and until it runs the scroll bars keep their old ranges. Running
// it at once lets offsets be read or set against the current items; otherwise setValue would clamp
// to a stale maximum.
void TLVFlushLayout(const QAbstractItemView *view)
{
    auto *v = const_cast<QAbstractItemView *>(view);
    (v->*(&TViewAccess::executeDelayedItemsLayout))();
}

// ---------------------------------------------------------------------------
// TLVReportColumns

namespace {
// Calls back when the watched widget changes size.
class TResizeWatch : public QObject
{
public:
    TResizeWatch(QObject *watched, std::function<void()> onResize) : FOnResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }
    // The callback runs before the watched widget handles the event, but its size has already
    // changed by then. Returning false lets the event travel on to the widget.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            FOnResize();
        return false;
    }

private:
    std::function<void()> FOnResize;
};
} // namespace

TLVReportColumns::TLVReportColumns(QTreeView *tree, TLVOwnerDataModel *model) : FTree(tree), FModel(model)
{
    // The connection's context is the tree, not this object, while the lambda captures this. Qt
    // therefore won't drop it when this object dies, and the destructor has to disconnect it by
    // hand.
    FResized = QObject::connect(FTree->header(), &QHeaderView::sectionResized, FTree,
                                [this](int column, int, int newSize) { SectionResized(column, newSize); });
    FViewportWatch = new TResizeWatch(FTree->viewport(), [this] { FillWithNameColumn(); });
}

TLVReportColumns::~TLVReportColumns()
{
    // The header outlives this object while the layer's widgets are torn down.
    QObject::disconnect(FResized);
    delete FViewportWatch;
}

int TLVReportColumns::ColumnCount() const
{
    return int(FColumns.size());
}

TReportViewColumn TLVReportColumns::Column(int column) const
{
    // The at() call throws std::out_of_range for a bad index, including a negative one, which
    // turns into a huge size_t. The caller gets a copy, so changing it does not touch the stored
    // column.
    TReportViewColumn c = FColumns.at(size_t(column));
    return c;
}

int TLVReportColumns::ColumnPosition(int column) const
{
    return FTree->header()->visualIndex(column);
}

// Moves a column on screen without renumbering it: column is the logical index used in FColumns
// and the model, position the visual place. An index or place outside the header is ignored.
void TLVReportColumns::SetColumnPosition(int column, int position)
{
    QHeaderView *h = FTree->header();
    if (column < 0 || column >= h->count() || position < 0 || position >= h->count())
        return;
    const int from = h->visualIndex(column);
    if (from != position)
        h->moveSection(from, position);
}

void TLVReportColumns::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= ColumnCount())
        return;
    FColumns[size_t(column)].Visible = visible;
    FTree->header()->setSectionHidden(column, !visible);
    FillWithNameColumn();
}

void TLVReportColumns::BeginUpdate()
{
    ++FUpdateCount;
}

// Surplus calls cannot push the count below zero. The name column is refitted when the outermost
// update ends, since FillWithNameColumn returns at once while an update is still open.
void TLVReportColumns::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    FillWithNameColumn();
}

// Gives the name column the viewport width the other visible columns leave, but no less than its
// default. With a default of 250 and others totalling 300, a viewport of 800 gives 500, while one
// of 500 leaves 200 and so gives 250, and the report scrolls sideways. It does nothing for a
// custom column set or once the user has sized the name column.
void TLVReportColumns::FillWithNameColumn()
{
    if (Updating() || FNameSizedByUser || !FColumnSet || !FColumnSet->IsDefaultColumns || ColumnCount() < 1)
        return;
    QHeaderView *h = FTree->header();
    if (h->count() < 1 || h->isSectionHidden(ctName))
        return;
    int others = 0;
    for (int c = 0; c < h->count(); ++c)
        if (c != ctName && !h->isSectionHidden(c))
            others += h->sectionSize(c);
    const int width = std::max(FColumnSet->ColDefaultTitleSizes[size_t(ctName)], FTree->viewport()->width() - others);
    if (width == h->sectionSize(ctName))
        return;
    // Marks the resize as the code's own. Without it SectionResized would take the fitted width
    // for a user's choice, store it as the default and end the automatic fitting.
    ++FUpdateCount;
    FColumns[size_t(ctName)].Width = width;
    h->resizeSection(ctName, width);
    --FUpdateCount;
}

int TLVReportColumns::TitleWidth(const QString &title) const
{
    const QHeaderView *h = FTree->header();
    const QStyle *style = h->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int glyph = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, h);
    // Text and glyph with a margin around each, as the header lays them out.
    return h->fontMetrics().horizontalAdvance(title) + glyph + 4 * margin;
}

void TLVReportColumns::ClearColumns()
{
    ++FUpdateCount;
    // Without columns a row has no index to be current: the focused row comes
    // back with the first new column.
    const QModelIndex current = FTree->currentIndex();
    // An earlier pending row survives when there is no current index, so clearing twice before a
    // column is added does not lose the focus.
    if (current.isValid())
        FPendingFocus = current.row();
    FColumns.clear();
    FModel->ClearColumns();
    --FUpdateCount;
}

// Appends to the record, the model and the header in that order. The model's column must exist
// before the header is addressed, because the section for it comes from the model.
void TLVReportColumns::AddColumn(const TReportViewColumn &column)
{
    ++FUpdateCount;
    FColumns.push_back(column);
    const int at = int(FColumns.size()) - 1;
    FModel->AddColumn(column.Title, column.Alignment);
    QHeaderView *h = FTree->header();
    h->setSectionResizeMode(at, column.Resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    h->resizeSection(at, column.Width);
    h->setSectionHidden(at, !column.Visible);
    if (at == 0 && FPendingFocus >= 0) {
        // The number of items may have shrunk since the columns were cleared; a row that no longer
        // exists is dropped instead of focused.
        if (FPendingFocus < FModel->ItemsCount())
            FTree->setCurrentIndex(FModel->index(FPendingFocus, 0));
        FPendingFocus = -1;
    }
    --FUpdateCount;
}

void TLVReportColumns::SetMainColumn(int column)
{
    FMainColumn = column;
}

int TLVReportColumns::TextWidth(const QString &text) const
{
    return FTree->fontMetrics().horizontalAdvance(text);
}

int TLVReportColumns::PixelsPerInch() const
{
    return FTree->logicalDpiX();
}

int TLVReportColumns::TotalWidth() const
{
    return FTree->header()->length();
}

// Answers from the record, which keeps a hidden column's width, whereas the header reports 0 for a
// hidden section. An unknown column gives 0.
int TLVReportColumns::StoredWidth(int column) const
{
    return column >= 0 && column < ColumnCount() ? FColumns[size_t(column)].Width : 0;
}

// Sets a width on behalf of the code: the raised count keeps it out of the column set's defaults.
void TLVReportColumns::SetWidth(int column, int width)
{
    if (column < 0 || column >= ColumnCount())
        return;
    ++FUpdateCount;
    FColumns[size_t(column)].Width = width;
    FTree->header()->resizeSection(column, width);
    --FUpdateCount;
}

// Handles resizes from both the user and the code. The record follows every visible, positive
// size, while the defaults are touched just outside an update.
void TLVReportColumns::SectionResized(int column, int newSize)
{
    if (column < 0 || column >= ColumnCount() || newSize <= 0)
        return;
    // Hiding a section reports size 0 (skipped above); a hidden column keeps the
    // width it had.
    if (FTree->header()->isSectionHidden(column))
        return;
    FColumns[size_t(column)].Width = newSize;
    // The user's widths become the defaults of the eight default columns, but
    // not the widths the columns take while they are being laid down.
    if (!Updating() && FColumnSet && FColumnSet->IsDefaultColumns && column < 8) {
        // Dragging the name column stops the automatic fit. Dragging another one makes the name
        // column absorb the difference: widening a neighbour by 20 takes 20 from the name column,
        // down to its default width.
        FColumnSet->ColDefaultTitleSizes[size_t(column)] = newSize;
        if (column == ctName)
            FNameSizedByUser = true;
        else
            FillWithNameColumn();
    }
}

// ---------------------------------------------------------------------------
// TfrmLVItemViewSync

int32_t TfrmLVItemViewSync::GetItemsCount() const
{
    const int n = FModel->ItemsCount();
    CheckCount(n);
    return n;
}

void TfrmLVItemViewSync::SetItemsCount(uint32_t count)
{
    // The cast back to a signed value turns counts from 0x80000000 up into negative numbers, which
    // CheckCount rejects before the model is changed.
    CheckCount(int64_t(int32_t(count)));
    FModel->SetItemsCount(int32_t(count));
}

int32_t TfrmLVItemViewSync::GetFocusedItemIndex() const
{
    const QModelIndex i = FView->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// An index outside the items leaves the focus where it is, so passing -1 does not clear it.
void TfrmLVItemViewSync::SetFocusedItemIndex(int32_t index)
{
    if (index >= 0 && index < FModel->ItemsCount())
        FView->setCurrentIndex(FModel->index(index, 0));
}

QPoint TfrmLVItemViewSync::GetOffsetXY() const
{
    TLVFlushLayout(FView);
    return {FView->horizontalScrollBar()->value(), FView->verticalScrollBar()->value()};
}

void TfrmLVItemViewSync::SetOffsetXY(QPoint offset)
{
    TLVFlushLayout(FView);
    FView->horizontalScrollBar()->setValue(offset.x());
    FView->verticalScrollBar()->setValue(offset.y());
}

void TfrmLVItemViewSync::RepaintAll()
{
    FView->viewport()->update();
}

int32_t TfrmLVItemViewSync::GetItemAt(int32_t x, int32_t y) const
{
    const QModelIndex i = FView->indexAt(QPoint(x, y));
    return i.isValid() ? i.row() : -1;
}

// The flag for partial visibility is not used; the view scrolls as little as it needs to show the
// item.
void TfrmLVItemViewSync::MakeVisible(int32_t index, bool)
{
    if (index >= 0 && index < FModel->ItemsCount())
        FView->scrollTo(FModel->index(index, 0), QAbstractItemView::EnsureVisible);
}

void TfrmLVItemViewSync::SetVertOffset(int32_t y)
{
    TLVFlushLayout(FView);
    FView->verticalScrollBar()->setValue(y);
}

// Qt keeps a flag here, not a counter: one EndUpdate turns painting back on however many
// BeginUpdate calls preceded it, so nesting has to be counted by the caller.
void TfrmLVItemViewSync::BeginUpdate()
{
    FView->setUpdatesEnabled(false);
}

void TfrmLVItemViewSync::EndUpdate()
{
    FView->setUpdatesEnabled(true);
}

// Client coordinates are those of the viewport, the area that shows items, not of the surrounding
// view widget with its frame and header.
QPoint TfrmLVItemViewSync::ClientToScreen(QPoint p) const
{
    return FView->viewport()->mapToGlobal(p);
}

QPoint TfrmLVItemViewSync::ScreenToClient(QPoint p) const
{
    return FView->viewport()->mapFromGlobal(p);
}

// ---------------------------------------------------------------------------
// TfrmLVListViewSync

TfrmLVListViewSync::TfrmLVListViewSync(QListView *lv, TLVOwnerDataModel *model, TLVItemDelegate *delegate)
    : TfrmLVItemViewSync(lv, model, delegate), FLV(lv)
{
    // The other methods use the list without testing it, so a null pointer is refused at
    // construction.
    if (!lv)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
}

void TfrmLVListViewSync::SetViewMode(TLVViewMode mode)
{
    if (mode == vmIcon)
        FLV->setViewMode(QListView::IconMode);
    else if (mode == vmList)
        FLV->setViewMode(QListView::ListMode);
    else
        return;
    // Both styles lay items out as a static grid of uniform items.
    FLV->setMovement(QListView::Static);
    // With wrapping on, the list style fills a column downwards and continues in the next one to
    // the right, while icons fill rows from left to right.
    FLV->setFlow(mode == vmList ? QListView::TopToBottom : QListView::LeftToRight);
    FLV->setWrapping(true);
    FLV->setResizeMode(QListView::Adjust);
    FLV->setUniformItemSizes(true);
    FLV->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FLV->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Measures the items again with the remembered factor.
    SetIndentation(FIndentationFactor);
}

// Recomputes the item size from the check-box room. With PxlDPI leaving values unchanged, factor 2
// and a 16-pixel icon give a room of 32 and a width of 32 + 16 + 4 + 200 = 252. Factors below 1
// count as 1, and the factor is remembered even when there is no delegate to size.
void TfrmLVListViewSync::SetIndentation(int32_t factor)
{
    FIndentationFactor = factor < 1 ? 1 : factor;
    if (!FDelegate)
        return;
    const int room = PxlDPI(16 * FIndentationFactor);
    FDelegate->SetCheckBoxRoom(room);
    const QFontMetrics fm(FLV->font());
    const int icon = TLImageListSysSmall().Height();
    const int height = std::max(icon + PxlDPI(2), fm.height() + PxlDPI(2));
    // Owner-data list items all take one width: room for the check box, the
    // icon and a name of usual length (longer names end in an ellipsis).
    FDelegate->SetItemSize(QSize(room + icon + PxlDPI(4) + PxlDPI(200), height));
}

void TfrmLVListViewSync::RepaintItem(int32_t index)
{
    if (index >= 0 && index < FModel->ItemsCount())
        FLV->viewport()->update(FLV->visualRect(FModel->index(index, 0)));
}

QRect TfrmLVListViewSync::GetDisplayRect(uint32_t index) const
{
    // A negative index passed through the unsigned parameter becomes a huge number, so this one
    // test also turns -1 into an empty rectangle.
    if (index >= uint32_t(FModel->ItemsCount()))
        return {};
    return FLV->visualRect(FModel->index(int(index), 0));
}

QRect TfrmLVListViewSync::GetLabelRect(int32_t index) const
{
    QRect r = GetDisplayRect(uint32_t(index));
    if (r.isEmpty())
        return r;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an item covering rows 0
    // to 99 with a strip of 25 gets a top of 75.
    if (FLV->viewMode() == QListView::IconMode) {
        // The label of an icon: the full width of the item below the icon.
        r.setTop(r.bottom() + 1 - PxlDPI(25));
        return r;
    }
    // Skips the check-box room, the icon and a gap of 4, the same parts SetIndentation adds up for
    // the item width.
    const int room = FDelegate ? FDelegate->CheckBoxRoom() : 0;
    r.setLeft(r.left() + room + TLImageListSysSmall().Width() + PxlDPI(4));
    return r;
}

// ---------------------------------------------------------------------------
// TfrmLVVTVSync

TfrmLVVTVSync::TfrmLVVTVSync(QTreeView *tree, TLVOwnerDataModel *model, TLVItemDelegate *delegate)
    : TfrmLVItemViewSync(tree, model, delegate), FTree(tree)
{
}

// Yields an invalid index for a row outside the items and also while the model has no columns, as
// between ClearColumns and the first AddColumn. Callers test for it and then do nothing.
QModelIndex TfrmLVVTVSync::RowIndex(int32_t index) const
{
    if (index < 0 || index >= FModel->ItemsCount() || FModel->columnCount() == 0)
        return {};
    return FModel->index(index, 0);
}

int32_t TfrmLVVTVSync::GetItemsCount() const
{
    return FModel->ItemsCount();
}

void TfrmLVVTVSync::SetFocusedItemIndex(int32_t index)
{
    const QModelIndex i = RowIndex(index);
    if (i.isValid())
        FTree->setCurrentIndex(i);
}

// Height of an ordinary report row: the larger of icon plus 2 and text plus 4. The sample string
// joins an accented capital with characters that reach below the baseline, so tall and deep glyphs
// both fit. An icon of 16 and a text box of 17 give max(18, 21) = 21.
int32_t TfrmLVVTVSync::NormalRowHeight() const
{
    const QFontMetrics fm(FTree->font());
    const int text = fm.boundingRect(QStringLiteral("\u00C9{_j")).height() + PxlDPI(4);
    const int icon = TLImageListSysSmall().Height() + PxlDPI(2);
    return std::max(icon, text);
}

// Switches the tree between the report with its header and the single-column thumbnail rows; other
// modes are ignored. The column changes run inside one update so that none of these widths is
// learned as a default.
void TfrmLVVTVSync::SetViewMode(TLVViewMode mode)
{
    if (mode != vmReport && mode != vmReportLarge)
        return;
    FMode = mode;
    if (FDelegate)
        FDelegate->SetViewMode(mode);
    const int32_t count = FModel->ItemsCount();
    if (Columns)
        Columns->BeginUpdate();
    QHeaderView *header = FTree->header();
    const int columns = FModel->columnCount();
    if (mode == vmReportLarge) {
        // The client width, whether or not the control is on screen yet: less
        // the vertical bar when the rows will need one.
        const QSize client = FTree->maximumViewportSize();
        int width = client.width();
        // Multiplied in 64 bits because large lists overflow 32: 20 million rows of 128 pixels
        // make 2.56 billion. Ten such rows need 1280 pixels, so a client height of 600 leaves room
        // for the bar.
        if (int64_t(count) * TrovelanderSetting::ThumbSize > client.height())
            width -= FTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FTree);
        if (FDelegate)
            FDelegate->SetItemSize(QSize(width, TrovelanderSetting::ThumbSize));
        FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hides the sections directly on the header, leaving the Visible flags in Columns as they
        // were, so the report mode can restore them.
        for (int c = 1; c < columns; ++c)
            header->setSectionHidden(c, true);
        if (columns > 0)
            header->resizeSection(0, width);
        header->hide();
    } else {
        const int rowHeight = NormalRowHeight();
        if (FDelegate)
            FDelegate->SetItemSize(QSize(100, rowHeight));
        header->setFixedHeight(rowHeight);
        // The thumbnail rows stretch column 0 to the client width, so its report width is fetched
        // again from the column set.
        if (TLColumnHeaders && columns > 0) {
            int width = -1;
            if (TLColumnHeaders->IsDefaultColumns)
                width = TLColumnHeaders->ColDefaultTitleSizes[0];
            else if (TLColumnHeaders->Count() > 0)
                width = TLColumnHeaders->ColumnItem(0)->Width;
            if (width > 0) {
                if (Columns)
                    Columns->SetWidth(0, width);
                else
                    header->resizeSection(0, width);
            }
        }
        FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (TLColumnHeaders && TLColumnHeaders->IsDefaultColumns) {
            TLColumnHeaders->SetDefaultColumnsTitles();
            TLColumnHeaders->IsDefaultColumnChanged = true;
            TLColumnHeaders->InsertDefaultColumnHeaders();
        } else {
            // Brings back a custom column set from its recorded flags; column 0 is not in the loop
            // because thumbnail mode never hides it.
            for (int c = 1; c < FModel->columnCount(); ++c)
                header->setSectionHidden(c, Columns ? !Columns->Column(c).Visible : false);
        }
        header->show();
    }
    // Every row takes the new height.
    FModel->SetItemsCount(0);
    FModel->SetItemsCount(count);
    if (Columns)
        Columns->EndUpdate();
}

void TfrmLVVTVSync::RepaintItem(int32_t index)
{
    const QModelIndex i = RowIndex(index);
    if (!i.isValid())
        return;
    // The visual rectangle covers just the name cell, so it is stretched across the viewport to
    // repaint the other columns too.
    QRect r = FTree->visualRect(i);
    r.setLeft(0);
    r.setRight(FTree->viewport()->width());
    FTree->viewport()->update(r);
}

QRect TfrmLVVTVSync::GetDisplayRect(uint32_t index) const
{
    const QModelIndex i = RowIndex(int32_t(std::min<uint32_t>(index, INT32_MAX)));
    if (!i.isValid() || index > uint32_t(INT32_MAX))
        return {};
    const QRect cell = FTree->visualRect(i);
    if (!cell.isValid())
        return {};
    // The row spans all the visible columns and moves with the horizontal scroll: scrolled by 40
    // with a header length of 600, it starts at -40 and is 600 wide.
    const int left = -FTree->horizontalScrollBar()->value();
    const int total = FTree->header()->length();
    return QRect(left, cell.top(), total, cell.height());
}

int32_t TfrmLVVTVSync::GetItemAt(int32_t x, int32_t y) const
{
    // Space to the right of the last column belongs to no item. With a header length of 600 and a
    // scroll of 40, x = 560 is already outside.
    if (y < 0 || x + FTree->horizontalScrollBar()->value() >= FTree->header()->length())
        return -1;
    // Any column of the row will do: the row is the item.
    const QModelIndex i = FTree->indexAt(QPoint(x, y));
    if (i.isValid())
        return i.row();
    // A point that hits no cell, for instance left of the first section, is tried again just
    // inside column 0 at the same height.
    const QModelIndex first = FTree->indexAt(QPoint(FTree->header()->sectionViewportPosition(0) + 1, y));
    return first.isValid() ? first.row() : -1;
}

void TfrmLVVTVSync::MakeVisible(int32_t index, bool)
{
    const QModelIndex i = RowIndex(index);
    if (!i.isValid())
        return;
    // Vertically only: the horizontal position stays where the user left it.
    QScrollBar *h = FTree->horizontalScrollBar();
    const int x = h->value();
    FTree->scrollTo(i, QAbstractItemView::EnsureVisible);
    h->setValue(x);
}

// The index is ignored and the focused row is used, so the row to be renamed has to be focused
// first.
QRect TfrmLVVTVSync::GetLabelRect(int32_t) const
{
    const QModelIndex focused = FTree->currentIndex();
    if (!focused.isValid())
        return {};
    // The text part of the name cell: after the icon and the text margin.
    QRect r = FTree->visualRect(FModel->index(focused.row(), 0));
    if (!r.isValid())
        return {};
    const int margin = TLVItemDelegate::TextMargin();
    if (FMode == vmReport) {
        r.setLeft(r.left() + ReportCheckBoxRoom() + margin + TLImageListSysSmall().Width() + margin);
        // The cell is measured in the viewport, which begins below the header; adding the header
        // height makes the position relative to the tree itself.
        r.translate(0, FTree->header()->isVisible() ? FTree->header()->height() : 0);
    } else {
        // In a thumbnail row the label is one ordinary row high at the top and is shifted right
        // past the picture.
        r.setLeft(r.left() + margin);
        r.setHeight(NormalRowHeight());
        r.translate(TrovelanderSetting::ThumbSize, 0);
    }
    // Widened first and clipped afterwards, so a narrow column still gives room to type without
    // passing the viewport edge. A 120-pixel cell at x = 700 in an 800-pixel client grows to 300
    // and is cut back to end at 799.
    const int minWidth = PxlDPI(300);
    if (r.width() < minWidth)
        r.setWidth(minWidth);
    const int clientWidth = FTree->viewport()->width();
    if (r.right() >= clientWidth)
        r.setRight(clientWidth - 1);
    return r;
}

// ---------------------------------------------------------------------------
// TfrmSmartViewSync

TfrmSmartViewSync::TfrmSmartViewSync(QListView *sv, TLVOwnerDataModel *model, TLVItemDelegate *delegate)
    : TfrmLVItemViewSync(sv, model, delegate), FSV(sv)
{
}

// Picture plus 4 pixels both ways, and 20 more below for the name. Unscaled, icons get 79 by 99,
// and thumbnails of 128 get 132 by 152.
QSize TfrmSmartViewSync::CellSize() const
{
    if (FMode == vmThumbs)
        return {TrovelanderSetting::ThumbSize + PxlDPI(4), TrovelanderSetting::ThumbSize + PxlDPI(4) + PxlDPI(20)};
    return {PxlDPI(75) + PxlDPI(4), PxlDPI(75) + PxlDPI(4) + PxlDPI(20)};
}

void TfrmSmartViewSync::SetViewMode(TLVViewMode mode)
{
    if (mode != vmIcon && mode != vmThumbs)
        return;
    FMode = mode;
    const QSize cell = CellSize();
    if (FDelegate) {
        FDelegate->SetViewMode(mode);
        FDelegate->SetItemSize(cell);
    }
    // The grid uses the same cell as the delegate; different sizes would make tiles overlap or
    // leave gaps.
    FSV->setGridSize(cell);
}

// Repaints the whole viewport whichever item is named.
void TfrmSmartViewSync::RepaintItem(int32_t)
{
    FSV->viewport()->update();
}

// Unlike the list adapter, which answers a negative index with an empty rectangle, this one throws
// ERangeError. An index at or past the count still gives an empty rectangle.
QRect TfrmSmartViewSync::GetDisplayRect(uint32_t index) const
{
    if (int32_t(index) < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    if (index >= uint32_t(FModel->ItemsCount()))
        return {};
    return FSV->visualRect(FModel->index(int(index), 0));
}

QRect TfrmSmartViewSync::GetLabelRect(int32_t index) const
{
    if (index < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    QRect r = GetDisplayRect(uint32_t(index));
    if (r.isEmpty())
        return r;
    // Keeps the lowest 25 pixels of the tile: one covering rows 0 to 98 gets a label from 74 to
    // 98.
    r.setTop(r.bottom() + 1 - PxlDPI(25));
    return r;
}
