// The list layer of one file panel: three owner-data list controls over one
// item model (report tree-grid, tiles for icons and thumbnails, list), of which
// exactly one is shown. The layer owns no items and no selection: it asks its
// owner (the panel) for every text, picture, state and colour by item index,
// and reports clicks, keys, focus moves and edits back through its events.
// User-interface thread only.
#pragma once

#include "models/uPanelViewServices.h"
#include "panel/TLIncrementalSearch.h"
#include "panel/TLItemPaintRules.h"
#include "panel/TLRenameEditorRules.h"
#include "panel/TLRubberBandRules.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemView;
class QHeaderView;
class QMenu;
class QPainter;
class QTimer;
class QTreeView;
class QListView;
class TTLColumnHeader;
class TfrmLVSyncBase;
class TfrmLVListViewSync;
class TfrmLVVTVSync;
class TfrmSmartViewSync;
class TLVOwnerDataModel;
class TLVItemDelegate;
class TSelRectForm;
class TLongPressTracker;
class TLabelEditBox;
class TLVInputRouter;
class TLVReportColumns;

// Key and button state with the double-click mark the mouse events carry.
struct TLVShiftState
{
    Qt::KeyboardModifiers Keys = Qt::NoModifier;
    Qt::MouseButtons Buttons = Qt::NoButton;
    bool DoubleClick = false;
    bool operator==(const TLVShiftState &) const = default;
};

// States of the report control reported through OnLVQueryStateChange.
enum TLVStateFlag : uint32_t
{
    tsThumbTracking = 0x1 // the vertical scroll-bar thumb is being dragged
};
using TLVStates = uint32_t;

using TOnActionOnItem = std::function<void(int32_t itemIndex)>;
using TOnQueryEdited = std::function<void(int32_t itemIndex, QString &newLabelValue)>;
using TOnQueryItemState = std::function<void(int32_t itemIndex, bool &state)>;
using TOnQuerySelectedState = TOnQueryItemState;
using TOnQueryBoldedState = TOnQueryItemState;
using TOnQueryFolderState = TOnQueryItemState;
using TOnQueryIsUpDirDotDot = TOnQueryItemState;
using TOnQueryIsNTFSCompressed = TOnQueryItemState;
using TOnQueryFocusChanged = std::function<void(QObject *sender, int32_t oldIndex, int32_t newIndex)>;
using TOnContextPopup = std::function<void(int32_t itemIndex, QPoint mousePos)>;
using TOnSelChangedByList = std::function<void(int32_t itemIndex, bool selected)>;
using TOnQueryThumbnail = std::function<void(int32_t itemIndex, QRect rDest, QPainter &canvas)>;
using TOnQueryCustomColor = std::function<void(int32_t itemIndex, TColor &custColor)>;
using TOnQueryText = std::function<void(int32_t itemIndex, int32_t column, QString &cellText)>;
using TOnQueryTooltip = std::function<void(int32_t itemIndex, QString &hint)>;
using TOnQueryImageIndex =
    std::function<void(uint32_t itemIndex, int32_t column, bool overlay, bool &ghosted, int32_t &imageIndex)>;
using TOnQueryHeaderClick =
    std::function<void(int32_t column, Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y)>;
// key: a Qt::Key code; setting it to 0 consumes the key.
using TOnQueryKeyDown = std::function<void(int &key, TLVShiftState shift)>;
using TOnQueryMouseUpDown = std::function<void(Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y)>;
using TOnQueryMouseMove = std::function<void(TLVShiftState shift, int32_t x, int32_t y)>;
using TOnQueryStateChange = std::function<void(QObject *sender, TLVStates enter, TLVStates leave)>;
using TOnQuerySelectionSnapShot = std::function<void(TBooleanArray &selectionArray)>;
using TOnQueryAfterNodePaint =
    std::function<void(int32_t itemIndex, QPainter &canvas, QRect cellRect, int32_t columnIndex)>;
using TLVNotifyEvent = std::function<void(QObject *sender)>;

// The posted search result count (WParam = results so far).
class TLVResultCountEvent;

class TfrmLVSyncsManager : public QWidget, public TfrmLVSyncsServices
{
    Q_OBJECT
public:
    explicit TfrmLVSyncsManager(QWidget *parent = nullptr);
    ~TfrmLVSyncsManager() override;

    // ---- What the models call (TfrmLVSyncsServices) -------------------------
    TLVViewMode ViewMode() const override { return FViewMode; }
    int VisibleWidth() const override;
    void SetItemsCount(int32_t count) override;
    int32_t GetItemsCount() const override;
    int32_t ItemsCount() const { return GetItemsCount(); }
    // Rows among the others; focus, scroll position and a running type-ahead
    // stay with their items.
    void InsertItems(const TItemRangeList &ranges) override;
    void RemoveItems(const TItemRangeList &ranges) override;
    int32_t GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int32_t itemIndex) override;
    int32_t FocusedItemIndex() const { return GetFocusedItemIndex(); }
    void MakeVisible(int32_t itemIndex, bool partial) override;
    void RepaintItem(int32_t itemIndex) override;
    void RepaintAll() override;
    void ItemsReordered() override;
    int32_t GetItemAt(int32_t x, int32_t y) const override;
    void SetSortingHeaderIcon(int32_t columnIndex, int32_t imageIndex) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetViewMode(TLVViewMode mode) override;
    TTLColumnHeader *GetTLColumnHeaders() override;
    TTLColumnHeader *TLColumnHeaders() { return GetTLColumnHeaders(); }

    // ---- What the panel and the main window call ----------------------------
    QPoint OffsetXY() const;
    void SetOffsetXY(QPoint offset);
    void SetVertOffset(int32_t y);
    // Client pixels of the shown control; empty for indexes not below the count.
    QRect GetDisplayRect(int32_t itemIndex) const;
    // Where the rename editor goes; empty outside 0..count-1.
    QRect GetLabelRect(int32_t itemIndex) const;
    QPoint LVClientToScreen(QPoint p) const;
    QPoint LVScreenToClient(QPoint p) const;
    QHeaderView *ReportHeader() const;
    // The report's columns as the column set lays them down.
    TLVReportColumns *ReportColumns() const { return FReportColumns.get(); }
    QAbstractItemView *CurrentListView() const { return FCurrentListView; }
    int32_t HeaderHeight() const;
    bool IsViewModeWithThumbs() const { return FViewMode == vmReportLarge || FViewMode == vmThumbs; }
    void SetShowGridLineInReport(bool value);
    void SetShowGrid(bool value) { SetShowGridLineInReport(value); }
    bool ShowGridLines() const { return FShowGridLines; }
    void SetListCursor(Qt::CursorShape cursor);
    Qt::CursorShape ListCursor() const { return FListCursor; }
    void SetListModeIndentation(int32_t value);
    int32_t ListModeIndentation() const { return FListModeIndentation; }
    QMenu *CheckBoxPopupMenu() const { return FCheckBoxPopupMenu; }
    void SetCheckBoxPopupMenu(QMenu *menu) { FCheckBoxPopupMenu = menu; }

    // In-place rename (editor in frmLVSyncsEdit.cpp).
    bool IsEditing() const { return FIsEditing; }
    void EditBegin(int32_t itemIndex);
    void EditStop();
    int32_t EditLabelOnItemIndex() const { return FEditLabelOnItemIndex; }
    // Opens the editor with the owner's name for renaming (which may differ from
    // the column-0 text); the one-argument form takes the column-0 text.
    void EditBegin(int32_t itemIndex, const QString &labelValue);

    // Colours (fed from the skin's colour roles); the painters read them.
    const TListPaintColors &Colors() const { return FColors; }
    // Whether the list belongs to the pane the user works in: the other pane
    // paints its selection and focus muted. True until told otherwise.
    bool ActivePane() const { return FActivePane; }
    void SetActivePane(bool value);
    void SetColorWindowBackground(TColor c);
    void SetColorTexte(TColor c);
    void SetColorSelection(TColor c) { FColors.ColorSelection = c; }
    void SetColorBackgrSelection(TColor c) { FColors.ColorBackgrSelection = c; }
    void SetColorCurrTexte(TColor c) { FColors.ColorCurrTexte = c; }
    void SetColorCurrBckGrTexte(TColor c) { FColors.ColorCurrBckGrTexte = c; }
    void SetColorOdd(TColor c) { FColors.ColorOdd = c; }
    void SetColorCompressed(TColor c) { FColors.ColorCompressed = c; }

    // The three controls and the editor, for the panel and for tests.
    QTreeView *VirtualTree() const { return FVirtualTree; }
    QListView *SmartView() const { return FSmartView; }
    QListView *WinListView() const { return FWinListView; }
    TLabelEditBox *LabelEdit() const { return edLabelEdit; }
    TLVOwnerDataModel *ItemModel() const { return FModel; }
    TIncrementalSearch &IncrementalSearch() { return *FIncrementalSearch; }
    int32_t PreviousIndexFocused() const { return FPreviousIndexFocused; }
    int32_t HotItem() const { return FHotItem; }
    TSelRectForm *SelRectForm() const { return FSelRectForm; }
    TLongPressTracker *LongPressTacker() const { return FLongPressTracker; }

    // ---- Events (each optional; defaults as documented per event) -----------
    TOnQueryEdited OnQueryEdited;
    TLVNotifyEvent OnEditionAborted;
    TOnQuerySelectedState OnQuerySelectedState;       // default false
    TOnQueryBoldedState OnQueryBoldedState;           // default false
    TOnQueryFolderState OnQueryFolderState;           // default false
    TOnQueryIsUpDirDotDot OnQueryIsUpDirDotDot;       // default false
    TOnQueryIsNTFSCompressed OnQueryIsNTFSCompressed; // default false
    TOnQueryFocusChanged OnLVFocusChanged;
    TOnContextPopup OnLVContextPopup; // item -1 on empty space; (-1,-1) from the keyboard
    TOnActionOnItem OnLVItemDblClick;
    TOnActionOnItem OnLVItemCheckClicked;
    TOnSelChangedByList OnLVItemSelChngdByList;
    TOnQueryThumbnail OnLVQueryThumbnail;
    TOnQueryCustomColor OnLVQueryCustomColor; // default the window-text colour
    TOnQueryText OnLVQueryGetText;
    TOnQueryTooltip OnLVQueryGetTooltip;
    TOnActionOnItem OnLVQueryDisplayInfotip;
    TLVNotifyEvent OnLVEnter;
    TLVNotifyEvent OnLVExit;
    TOnQueryImageIndex OnLVQueryImageIndex; // starts from -1
    TOnActionOnItem OnLVQueryInitItem;
    TOnQueryHeaderClick OnLVQueryHeaderClick;
    TOnQueryKeyDown OnLVQueryKeyDown;
    TOnQueryMouseUpDown OnLVQueryMouseDown;
    TOnQueryMouseUpDown OnLVQueryMouseUp;
    TOnQueryMouseMove OnLVQueryMouseMove;
    TOnQueryStateChange OnLVQueryStateChange;
    TOnActionOnItem OnLVQueryItemLongPress;
    TOnQuerySelectionSnapShot OnQuerySelectionSnapShot;
    TOnQueryAfterNodePaint OnQueryAfterNodePaint;

    // ---- Answers with the documented defaults (painters, editor, input) ------
    bool QuerySelected(int32_t i) const;
    bool QueryBolded(int32_t i) const;
    bool QueryFolder(int32_t i) const;
    bool QueryUpDir(int32_t i) const;
    bool QueryCompressed(int32_t i) const;
    QString QueryText(int32_t i, int32_t column) const;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class TLVInputRouter;
    friend class TLVItemDelegate;
    friend class TLabelEditBox;

    // ---- structure, adapters, painting (frmLVSyncs.cpp, frmLVSyncsAdapters.cpp, frmLVSyncsPaint.cpp)
    TfrmLVSyncBase *SyncFor(TLVViewMode mode) const;
    QAbstractItemView *ControlFor(TLVViewMode mode) const;
    void ApplyResultCount(uint64_t wParam);
    void ForgetRowMarks();

    TLVOwnerDataModel *FModel = nullptr;
    QTreeView *FVirtualTree = nullptr;
    QListView *FSmartView = nullptr;
    QListView *FWinListView = nullptr;
    std::unique_ptr<TfrmLVListViewSync> FListViewSync;
    std::unique_ptr<TfrmLVVTVSync> FVTVSync;
    std::unique_ptr<TfrmSmartViewSync> FSmartViewSync;
    TfrmLVSyncBase *FSyncBase = nullptr;
    std::unique_ptr<TTLColumnHeader> FTLColumnHeaders;
    TLVViewMode FViewMode = vmReport;
    QAbstractItemView *FCurrentListView = nullptr;
    Qt::CursorShape FListCursor = Qt::ArrowCursor;
    bool FShowGridLines = false;
    int32_t FPreviousIndexFocused = -1;
    TListPaintColors FColors;
    bool FActivePane = true;
    int32_t FListModeIndentation = 2;
    int32_t FUpdateCount = 0;
    TfrmLVSyncBase *FUpdatedSync = nullptr;           // the adapter whose updates are suspended
    std::unique_ptr<TLVReportColumns> FReportColumns; // the report header as the column set drives it
    TLVItemDelegate *FReportDelegate = nullptr;
    TLVItemDelegate *FTileDelegate = nullptr;
    TLVItemDelegate *FListDelegate = nullptr;
    bool IsRubberBandShown() const;
    void ApplyViewColors();
    void ApplyHeaderSkin();

    // ---- editor, gestures, input routing (frmLVSyncsEdit.cpp, frmLVSyncsInput.cpp)
    uint32_t FListViewHoverTime = 400;
    bool FLongPressed = false;
    TLongPressTracker *FLongPressTracker = nullptr; // QObject child, made on the first style switch
    TLabelEditBox *edLabelEdit = nullptr;
    int32_t FEditLabelOnItemIndex = -1;
    bool FIsEditing = false;
    int32_t FEditHold = 0; // the owner is answering an accepted name
    TEditSelectPart FEditSelectPart = espAll;
    int32_t FHotTrackToSelect = -1;
    int32_t FHotItem = -1;
    QMenu *FCheckBoxPopupMenu = nullptr;
    TSelRectForm *FSelRectForm = nullptr;
    std::unique_ptr<TSelRectRules> FSelRect;
    std::unique_ptr<TIncrementalSearch> FIncrementalSearch;
    QTimer *FHoverTimer = nullptr;     // timer 1: hover select
    QTimer *FIncSearchTimer = nullptr; // timer 2: end of type-ahead
    TLVInputRouter *FInput = nullptr;  // QObject child
};
