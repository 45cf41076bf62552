// The folder pop-up list: a borderless pop-up that lists the sub-folders of
// one location (or a list of texts) and cascades into further pop-ups for the
// sub-folders of its rows, like sub-menus. The breadcrumb bar opens it under
// its arrows.
//
// It is a Qt::Popup window, so the toolkit's pop-up stack routes every click
// to the top pop-up: a click in a parent pop-up or anywhere else reaches the
// open sub-pop-up first, which closes and lets its parent decide (see
// MySubFormNeedToClose).
#pragma once

#include "platform/core/TLExceptions.h"
#include "platform/shellns/TLItemIDList.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class IShellFolder;
class QAbstractScrollArea;
class QFontMetrics;
class QTimer;
class TBaseFrmLVModel;
class TTLImageList;

// A list operation that cannot be carried out (a folder without sub-folders
// to list).
TL_DECLARE_EXCEPTION(EListError, Exception)

class TPopupComboVT : public QWidget
{
    Q_OBJECT
public:
    // One row.
    struct TShellNode
    {
        TShellNode() = default;
        ~TShellNode();
        TShellNode(const TShellNode &) = delete;
        TShellNode &operator=(const TShellNode &) = delete;

        PItemIDList FullPIDL = nullptr;            // owned; nil for text rows
        PCItemIDList SimplePIDL = nullptr;         // last element of FullPIDL (points into it)
        std::shared_ptr<IShellFolder> ShellFolder; // parent folder of the row's folder
        QString DisplayName;
        QString FullPath; // path of a row without an item-ID list
        int32_t ClosedImageIndex = -1;
        int32_t OpenedImageIndex = -1;
        int32_t OverlayIndex = -1;
        bool Expanded = false;         // its sub-pop-up is open
        bool HotTracked = false;       // the mouse is over the row
        bool HotTrackedButton = false; // the mouse is over its arrow (the hover timer runs for it)
        bool Bolded = false;           // on the path of PIDLPathToHighlight
        bool IsShared = false;
        bool HasSubFolder = false; // shows an arrow and can open a sub-pop-up
        bool IsSeparator = false;
        bool IsGhosted = false;
        QString Tag; // key given to AddItem
        // HasSubFolder, IsShared and IsGhosted are asked for when the row is
        // first shown or used: a listing of thousands looks at ten of them.
        bool AttributesPending = false;
    };
    using PShellNode = TShellNode *;

    // SelectedFullPIDL is a copy that belongs to the receiver (nil for a text
    // row or when nothing was chosen); StringPath is the chosen row's
    // FullPath (empty when nothing was chosen).
    using TOnNeedToClose =
        std::function<void(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                           PItemIDList SelectedFullPIDL, const QString &StringPath)>;

    // owner: the widget the pop-up belongs to (freed with it); the pop-up is a
    // window of its own all the same.
    explicit TPopupComboVT(QWidget *owner = nullptr);
    ~TPopupComboVT() override;

    TOnNeedToClose OnNeedToClose;

    // Enumerate hidden folders too.
    bool ShowHidden = true;
    // The panel's location: rows that are it or one of its ancestors are
    // drawn bold. Belongs to the owner; sub-pop-ups share it.
    PCItemIDList PIDLPathToHighlight = nullptr;
    // The model that enumerates folders; not owned.
    TBaseFrmLVModel *ModelInUse = nullptr;

    bool IsLikeMenu() const { return FIsLikeMenu; }
    void SetIsLikeMenu(bool Value);
    bool IsPIDLEnum() const { return FIsPIDLEnum; }
    // Shows or hides the arrow column.
    void SetIsPIDLEnum(bool Value);
    uint32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(uint32_t Value);
    int GetItemCount() const { return static_cast<int>(FShellList.size()); }
    QStringList Items() const { return FItems; }
    // One plain text row per string, appended.
    void SetItems(const QStringList &Value);
    PCItemIDList RootPIDL() const { return FRootPIDL; }
    QString RootPath() const { return FRootPath; }
    bool IsShowingSubMenu() const { return FIsShowingSubMenu; }
    // The open (or last) sub-pop-up; nil when none.
    TPopupComboVT *SubForm() const { return FSubForm; }
    // Not owned; nil draws no icons. The system small list by default.
    TTLImageList *Images() const { return FImages; }
    void SetImages(TTLImageList *Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    // How deep in a cascade: 0 for the pop-up the owner opened.
    int NestingTag() const { return FNestingTag; }

    // Lists the sub-folders of an absolute list, taking ownership of Value
    // (nil does nothing). Raises EListError "Folder is empty" when there is
    // none (the pop-up is then empty).
    void SetRootPIDL(PItemIDList Value);
    // Lists the sub-folders of a path through ModelInUse (empty does
    // nothing); EListError as above.
    void SetRootPath(const QString &Value);
    // PosInList negative or past the end appends.
    void AddPIDLItem(PItemIDList FullItemToAdd, int PosInList); // takes ownership
    void AddStringItem(const QString &aFullPath, int PosInList);
    // The text "-" makes a separator row; ImageIndex -1 for none.
    void AddItem(const QString &ItemToAdd, const QString &KeyWStr, int32_t ImageIndex, int PosInList);
    // Frees every row, the root and an open sub-pop-up.
    void CleanAllItems();

    // The row with its attributes complete; nil out of range.
    const TShellNode *Node(int Index) const;
    // Row of the tree's focused row; -1 when none.
    int FocusedRow() const { return FFocusedRow; }

    // The wanted outer size (before the size constraints).
    int GetHeight() const;
    int GetWidth() const;
    // Applies GetWidth/GetHeight within the size constraints and lays the
    // columns out.
    void FormResize();
    // Keeps the pop-up on the monitor at its top-left corner; one that does
    // not fit on the right goes to LeftEdgeOfCaller - width.
    void CorrectFormPosition(int LeftEdgeOfCaller);
    // The placement rule on its own: where a pop-up of rectangle form ends up
    // on a monitor of the given available area.
    static QRect PlaceOnMonitor(const QRect &form, int LeftEdgeOfCaller, const QRect &monitor);

    // Opens the sub-pop-up of a row (nothing for -1, a row without
    // sub-folders or while one is open). A row whose folder cannot be listed
    // loses its arrow.
    void Expand(int Row);
    // This pop-up's handler for its sub-pop-up's close requests.
    void MySubFormNeedToClose(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                              PItemIDList SelectedFullPIDL, const QString &StringPath);

    // The list control (objectName "VT").
    QAbstractScrollArea *VT() const { return FVT; }
    // Row under a point of the list's viewport; -1 for none.
    int RowAt(QPoint viewportPos) const;
    // A row's rectangle in the list's viewport.
    QRect RowRect(int Row) const;
    // The arrow box of a row in the list's viewport (empty without arrow column).
    QRect ArrowRect(int Row) const;
    // Hover delay before a row under the mouse opens its sub-pop-up.
    static constexpr int kHoverDelayMs = 500;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class TPopupComboTree;

    void InsertRow(std::unique_ptr<TShellNode> row, int PosInList, bool resize);
    std::unique_ptr<TShellNode> MakePIDLRow(PItemIDList full, const std::shared_ptr<IShellFolder> &parent);
    void CreateIcon(TShellNode &row);
    void CompleteRow(TShellNode &row) const;
    void BeginBulkFill(const QFontMetrics *normal, const QFontMetrics *bold);
    void EndBulkFill();
    void FinishFill(bool sortRows);
    void ClearExpanded();
    void ClearHotButtons();
    void SetFocusedRow(int Row);
    void UpdateRow(int Row);
    void UpdateScrollRange();
    void Choose(int Row);
    void ReportClose(bool lostFocus, bool selected, PItemIDList pidl, const QString &path);
    void CloseQuietly();
    void ReleaseSubForm();
    void IconResult(class TWMThreadRequest &msg);

    // Events of the list control.
    void VTMouseMove(QPoint pos);
    void VTMouseLeave();
    void VTMousePress(QPoint pos);
    void VTMouseUp(QPoint pos, Qt::MouseButton button);
    bool VTKeyDown(int key);
    void HoverTimerFired();

    QAbstractScrollArea *FVT = nullptr;
    QTimer *FHoverTimer = nullptr;
    bool FIsLikeMenu = true;
    uint32_t FItemIndex = 0;
    TTLImageList *FImages = nullptr;
    QStringList FItems;
    PItemIDList FRootPIDL = nullptr;
    bool FIsPIDLEnum = false;
    int32_t FLongestText = 0;
    bool FIsShowingSubMenu = false;
    TPopupComboVT *FSubForm = nullptr;
    std::vector<std::unique_ptr<TShellNode>> FShellList;
    std::unordered_set<const TShellNode *> FLiveRows; // rows icon answers may still name
    QString FRootPath;
    int FBoldedNode = -1;
    int FFocusedRow = -1;
    int FHotRow = -1;
    int FRowHeight = 20;
    int FNestingTag = 0;
    bool FReported = false;                    // a close was reported for this showing
    bool FPressedInList = false;               // the press of the coming release reached this list
    QPoint FLastMouse{-1, -1};                 // viewport position last seen, (-1,-1) when outside
    QPoint FLostFocusAt{-1, -1};               // global point of the press that closed this pop-up
    const QFontMetrics *FBulkNormal = nullptr; // set while a fill adds its rows
    const QFontMetrics *FBulkBold = nullptr;
    bool FBulkRequests = false;
};
