// What the models need of the panel around them: the list layer that shows a
// model's items (owner-data: it asks the model for everything by row), the
// alternative item view, and the view modes. The panel implements these; the
// models only call them, so models run and are tested without a window.
#pragma once

#include "foundation/clsTLShellItem.h"

#include <QPoint>
#include <functional>
#include <vector>

class TTLColumnHeader;
class TCommonFrmLVModel;
class TFrmLVControler;

// Stored per pane as its ordinal ("StyleLV1", "StyleLV2").
enum TLVViewMode : int
{
    vmReport = 0,
    vmReportLarge = 1,
    vmIcon = 2,
    vmList = 3,
    vmThumbs = 4
};

// A run of rows: the first row and how many follow it.
struct TItemRange
{
    int32_t Index = 0;
    int32_t Count = 0;
    bool operator==(const TItemRange &) const = default;
};
// Runs in ascending order, apart from each other, none empty.
using TItemRangeList = std::vector<TItemRange>;

// Where a row of the list before an insertion stands after it; ranges name
// rows of the list after the insertion.
inline int32_t RowAfterInsert(int32_t row, const TItemRangeList &inserted)
{
    for (const TItemRange &r : inserted) {
        if (r.Index > row)
            break;
        row += r.Count;
    }
    return row;
}

// Where a row of the list before a removal stands after it, -1 when it went;
// ranges name rows of the list before the removal.
inline int32_t RowAfterRemove(int32_t row, const TItemRangeList &removed)
{
    int32_t gone = 0;
    for (const TItemRange &r : removed) {
        if (row < r.Index)
            break;
        if (row < r.Index + r.Count)
            return -1;
        gone += r.Count;
    }
    return row - gone;
}

// The list layer of one panel.
class TfrmLVSyncsServices
{
public:
    virtual ~TfrmLVSyncsServices() = default;

    virtual TLVViewMode ViewMode() const = 0;
    // Width of the visible list control in pixels.
    virtual int VisibleWidth() const = 0;
    // Sets the row count; forgets the previous focus, ends a type-ahead search.
    virtual void SetItemsCount(int32_t count) = 0;
    virtual int32_t GetItemsCount() const = 0;
    // Rows inserted among the others (a listing arriving in batches): each
    // range names rows of the list after the insertion. Unlike
    // SetItemsCount the focus stays on its item.
    virtual void InsertItems(const TItemRangeList &ranges)
    {
        CountChangedKeepingFocus(RowsIn(ranges), [&ranges](int32_t row) { return RowAfterInsert(row, ranges); });
    }
    // Rows removed (items gone from a folder read again): each range names
    // rows of the list before the removal. The focus stays on its item while
    // the item stays; a removed focused row leaves none focused.
    virtual void RemoveItems(const TItemRangeList &ranges)
    {
        CountChangedKeepingFocus(-RowsIn(ranges), [&ranges](int32_t row) { return RowAfterRemove(row, ranges); });
    }
    // -1 when no row is focused.
    virtual int32_t GetFocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int32_t itemIndex) = 0;
    // Indexes outside 0..count-1 are ignored.
    virtual void MakeVisible(int32_t itemIndex, bool partial) = 0;
    virtual void RepaintItem(int32_t itemIndex) = 0;
    virtual void RepaintAll() = 0;
    // The items changed places (a sort): rows prepared for the items they
    // held before are prepared again for the ones they hold now.
    virtual void ItemsReordered() { RepaintAll(); }
    // The row under a client point; -1 over empty space.
    virtual int32_t GetItemAt(int32_t x, int32_t y) const = 0;
    // Clears every report column's header image and shows imageIndex on one.
    virtual void SetSortingHeaderIcon(int32_t columnIndex, int32_t imageIndex) = 0;
    // Nest; used in pairs around a folder change.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Shows the control of that mode, carrying count and focus over; called
    // with the current mode to rebuild the view after the columns changed.
    virtual void SetViewMode(TLVViewMode mode) = 0;
    // The column object of the report view; lives as long as the layer.
    virtual TTLColumnHeader *GetTLColumnHeaders() = 0;

    static int32_t RowsIn(const TItemRangeList &ranges)
    {
        int32_t rows = 0;
        for (const TItemRange &r : ranges)
            rows += r.Count;
        return rows;
    }

private:
    // What a layer without row ranges does: a new count, then the focus back
    // on the row its item moved to.
    void CountChangedKeepingFocus(int32_t delta, const std::function<int32_t(int32_t)> &rowAfter)
    {
        if (delta == 0)
            return;
        const int32_t focused = GetFocusedItemIndex();
        SetItemsCount(GetItemsCount() + delta);
        const int32_t row = focused >= 0 ? rowAfter(focused) : -1;
        if (row >= 0)
            SetFocusedItemIndex(row);
    }
};

// The alternative item view a panel may show beside its list.
class TfrmLVAlterBase
{
public:
    virtual ~TfrmLVAlterBase() = default;

    virtual TCommonFrmLVModel *CurrentSource() const = 0;
    virtual void SetCurrentSource(TCommonFrmLVModel *model) = 0;
    virtual void Clear() = 0;
    virtual void AddItem(PFSItem item) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetFocusedItem(int32_t index) = 0;
    virtual void SetSelectedItem(int32_t index, bool selected) = 0;
    virtual void ThumbGenerated(PFSItem item) = 0;
    virtual void IconGenerated(PFSItem item) = 0;
    // The controller that feeds the view (set when it attaches the view,
    // cleared when it lets it go).
    TFrmLVControler *ParentLV() const { return FParentLV; }
    virtual void SetParentLV(TFrmLVControler *value) { FParentLV = value; }
    // Raised when the user picks an item in the view.
    std::function<void(TfrmLVAlterBase *sender, int32_t newFocusedIdx)> OnFocusedItemChanged;
    // Raised when the user closes the view; the panel hosting it answers.
    std::function<void(TfrmLVAlterBase *sender)> OnCloseRequest;

protected:
    TFrmLVControler *FParentLV = nullptr;
};
