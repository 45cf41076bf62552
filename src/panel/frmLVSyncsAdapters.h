// One interface over the list layer's three controls, so the layer drives
// whichever is shown the same way: count, focus, scrolling, hit tests, item
// rectangles, repaints and update brackets, all by item index. The adapters
// hold no item data; the controls ask the layer for everything they paint.
#pragma once

#include "models/uPanelViewServices.h"

#include <QPoint>
#include <QRect>

#include <cstdint>

class QAbstractItemView;
class QListView;
class QTreeView;
class TTLColumnHeader;
class TLVOwnerDataModel;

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

// vmList: the list control.
class TfrmLVListViewSync : public TfrmLVSyncBase
{
public:
    // Fails with "Assertion failure" without a control.
    TfrmLVListViewSync(QListView *lv, TLVOwnerDataModel *model);
    int32_t GetItemsCount() const override;
    void SetItemsCount(uint32_t count) override;
    int32_t GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int32_t index) override;
    QPoint GetOffsetXY() const override;
    void SetOffsetXY(QPoint offset) override;
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    void RepaintAll() override;
    QRect GetDisplayRect(uint32_t index) const override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void MakeVisible(int32_t index, bool partial) override;
    void SetVertOffset(int32_t y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(QPoint p) const override;
    QPoint ScreenToClient(QPoint p) const override;
    QRect GetLabelRect(int32_t index) const override;

private:
    QListView *FLV;
    TLVOwnerDataModel *FModel;
};

// vmReport and vmReportLarge: the tree-grid with header and columns.
class TfrmLVVTVSync : public TfrmLVSyncBase
{
public:
    TfrmLVVTVSync(QTreeView *tree, TLVOwnerDataModel *model);
    int32_t GetItemsCount() const override;
    void SetItemsCount(uint32_t count) override;
    int32_t GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int32_t index) override;
    QPoint GetOffsetXY() const override;
    void SetOffsetXY(QPoint offset) override;
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    void RepaintAll() override;
    QRect GetDisplayRect(uint32_t index) const override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void MakeVisible(int32_t index, bool partial) override;
    void SetVertOffset(int32_t y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(QPoint p) const override;
    QPoint ScreenToClient(QPoint p) const override;
    QRect GetLabelRect(int32_t index) const override;

    TTLColumnHeader *TLColumnHeaders = nullptr; // set by the layer after construction
    // max(small icon height + 2, text height of "É{_j" + 4), scaled.
    int32_t NormalRowHeight() const;

private:
    QTreeView *FTree;
    TLVOwnerDataModel *FModel;
};

// vmIcon and vmThumbs: the tile control.
class TfrmSmartViewSync : public TfrmLVSyncBase
{
public:
    TfrmSmartViewSync(QListView *sv, TLVOwnerDataModel *model);
    int32_t GetItemsCount() const override;
    void SetItemsCount(uint32_t count) override;
    int32_t GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int32_t index) override;
    QPoint GetOffsetXY() const override;
    void SetOffsetXY(QPoint offset) override;
    void SetViewMode(TLVViewMode mode) override;
    void RepaintItem(int32_t index) override;
    void RepaintAll() override;
    QRect GetDisplayRect(uint32_t index) const override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void MakeVisible(int32_t index, bool partial) override;
    void SetVertOffset(int32_t y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(QPoint p) const override;
    QPoint ScreenToClient(QPoint p) const override;
    QRect GetLabelRect(int32_t index) const override;

private:
    QListView *FSV;
    TLVOwnerDataModel *FModel;
};
