// What the models need of the panel around them: the list layer that shows a
// model's items (owner-data: it asks the model for everything by row), the
// alternative item view, and the view modes. The panel implements these; the
// models only call them, so models run and are tested without a window.
#pragma once

#include "foundation/clsTLShellItem.h"

#include <QPoint>
#include <functional>

class TTLColumnHeader;
class TCommonFrmLVModel;

// Stored per pane as its ordinal ("StyleLV1", "StyleLV2").
enum TLVViewMode : int
{
    vmReport = 0,
    vmReportLarge = 1,
    vmIcon = 2,
    vmList = 3,
    vmThumbs = 4
};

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
    // -1 when no row is focused.
    virtual int32_t GetFocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int32_t itemIndex) = 0;
    // Indexes outside 0..count-1 are ignored.
    virtual void MakeVisible(int32_t itemIndex, bool partial) = 0;
    virtual void RepaintItem(int32_t itemIndex) = 0;
    virtual void RepaintAll() = 0;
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
    // Raised when the user picks an item in the view.
    std::function<void(TfrmLVAlterBase *sender, int32_t newFocusedIdx)> OnFocusedItemChanged;
};
