// One interface over the list layer's three controls, so the layer drives
// whichever is shown the same way: count, focus, scrolling, hit tests, item
// rectangles, repaints and update brackets, all by item index. The adapters
// hold no item data; the controls ask the layer for everything they paint.
#pragma once

#include "models/clsTLColumnHeader.h"
#include "models/uPanelViewServices.h"
#include "platform/core/TLExceptions.h"

#include <QMetaObject>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QAbstractItemView;
class QListView;
class QTreeView;
class TTLColumnHeader;
class TLVOwnerDataModel;
class TLVItemDelegate;

// A count or index outside the range a list accepts.
TL_DECLARE_EXCEPTION(ERangeError, Exception)

// Views lay their items out lazily; positions, scroll ranges and what a paint
// shows are only right once a pending layout has run. Runs it now, if any.
void TLVFlushLayout(const QAbstractItemView *view);

// The report view's columns as the column set drives them: titles and
// alignments go to the model, widths, order and visibility to the header.
class TLVReportColumns : public IReportColumnsView
{
public:
    TLVReportColumns(QTreeView *tree, TLVOwnerDataModel *model);
    ~TLVReportColumns() override;
    TLVReportColumns(const TLVReportColumns &) = delete;
    TLVReportColumns &operator=(const TLVReportColumns &) = delete;

    int ColumnCount() const override;
    TReportViewColumn Column(int column) const override;
    int ColumnPosition(int column) const override;
    void SetColumnPosition(int column, int position) override;
    void SetColumnVisible(int column, bool visible) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ClearColumns() override;
    void AddColumn(const TReportViewColumn &column) override;
    void SetMainColumn(int column) override;
    int TextWidth(const QString &text) const override;
    int PixelsPerInch() const override;
    int TitleWidth(const QString &title) const override;

    bool Updating() const { return FUpdateCount > 0; }
    // While the default columns are shown, the name column takes the room
    // the others leave in the view (never less than its default width),
    // until the user sizes it by hand.
    void FillWithNameColumn();
    // Total width of the shown columns.
    int TotalWidth() const;
    // A column's width as laid down or last resized (also while hidden).
    int StoredWidth(int column) const;
    void SetWidth(int column, int width);
    // The column set whose default widths follow the user's resizing.
    void SetColumnSet(TTLColumnHeader *columnSet) { FColumnSet = columnSet; }

private:
    void SectionResized(int column, int newSize);

    QTreeView *FTree;
    TLVOwnerDataModel *FModel;
    TTLColumnHeader *FColumnSet = nullptr;
    std::vector<TReportViewColumn> FColumns;
    int FUpdateCount = 0;
    int FMainColumn = 0;
    int32_t FPendingFocus = -1;
    bool FNameSizedByUser = false;
    QMetaObject::Connection FResized;
    QObject *FViewportWatch = nullptr; // follows the view's width
};

class TfrmLVSyncBase
{
public:
    virtual ~TfrmLVSyncBase() = default;

    virtual int32_t GetItemsCount() const = 0;
    virtual void SetItemsCount(uint32_t count) = 0;
    virtual int32_t GetFocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int32_t index) = 0;
    virtual QPoint GetOffsetXY() const = 0;
    virtual void SetOffsetXY(QPoint offset) = 0;
    virtual void SetViewMode(TLVViewMode mode) = 0;
    virtual void RepaintItem(int32_t index) = 0;
    virtual void RepaintAll() = 0;
    virtual QRect GetDisplayRect(uint32_t index) const = 0;
    virtual int32_t GetItemAt(int32_t x, int32_t y) const = 0;
    virtual void MakeVisible(int32_t index, bool partial) = 0;
    virtual void SetVertOffset(int32_t y) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual QPoint ClientToScreen(QPoint p) const = 0;
    virtual QPoint ScreenToClient(QPoint p) const = 0;
    virtual QRect GetLabelRect(int32_t index) const = 0;

    int32_t ItemsCount() const { return GetItemsCount(); }
    int32_t FocusedItemIndex() const { return GetFocusedItemIndex(); }
    QPoint OffsetXY() const { return GetOffsetXY(); }
};

// What the three views share: one Qt item view over the owner-data model,
// its focus, scroll position, repaint, update bracket and coordinates. The
// list and tile views keep the plain forms; the tree-grid changes some.
class TfrmLVItemViewSync : public TfrmLVSyncBase
{
public:
    int32_t GetItemsCount() const override;
    void SetItemsCount(uint32_t count) override;
    int32_t GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int32_t index) override;
    QPoint GetOffsetXY() const override;
    void SetOffsetXY(QPoint offset) override;
    void RepaintAll() override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void MakeVisible(int32_t index, bool partial) override;
    void SetVertOffset(int32_t y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(QPoint p) const override;
    QPoint ScreenToClient(QPoint p) const override;

protected:
    TfrmLVItemViewSync(QAbstractItemView *view, TLVOwnerDataModel *model, TLVItemDelegate *delegate)
        : FView(view), FModel(model), FDelegate(delegate)
    {
    }

    QAbstractItemView *FView;
    TLVOwnerDataModel *FModel;
    TLVItemDelegate *FDelegate;
};

// vmList: the list control.
class TfrmLVListViewSync : public TfrmLVItemViewSync
{
public:
    // Fails with "Assertion failure" without a control.
    TfrmLVListViewSync(QListView *lv, TLVOwnerDataModel *model, TLVItemDelegate *delegate = nullptr);
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    QRect GetDisplayRect(uint32_t index) const override;
    QRect GetLabelRect(int32_t index) const override;

    // Room left of every item for the check box: 16 x factor pixels (scaled).
    void SetIndentation(int32_t factor);

private:
    QListView *FLV;
    int32_t FIndentationFactor = 2;
};

// vmReport and vmReportLarge: the tree-grid with header and columns.
class TfrmLVVTVSync : public TfrmLVItemViewSync
{
public:
    TfrmLVVTVSync(QTreeView *tree, TLVOwnerDataModel *model, TLVItemDelegate *delegate = nullptr);
    int32_t GetItemsCount() const override;
    void SetFocusedItemIndex(int32_t index) override;
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    QRect GetDisplayRect(uint32_t index) const override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void MakeVisible(int32_t index, bool partial) override;
    QRect GetLabelRect(int32_t index) const override;

    TTLColumnHeader *TLColumnHeaders = nullptr; // set by the layer after construction
    TLVReportColumns *Columns = nullptr;        // set by the layer after construction
    // max(small icon height + 2, text height of "É{_j" + 4), scaled.
    int32_t NormalRowHeight() const;
    TLVViewMode Mode() const { return FMode; }

private:
    QModelIndex RowIndex(int32_t index) const;

    QTreeView *FTree;
    TLVViewMode FMode = vmReport;
};

// vmIcon and vmThumbs: the tile control.
class TfrmSmartViewSync : public TfrmLVItemViewSync
{
public:
    TfrmSmartViewSync(QListView *sv, TLVOwnerDataModel *model, TLVItemDelegate *delegate = nullptr);
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    QRect GetDisplayRect(uint32_t index) const override;
    QRect GetLabelRect(int32_t index) const override;

    // Cell size of the style last applied.
    QSize CellSize() const;

private:
    QListView *FSV;
    TLVViewMode FMode = vmIcon;
};
