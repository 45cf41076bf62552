// The folder tree of a panel's side pane: the namespace from the Desktop
// down, each folder's children read only when it is first expanded. A
// selection reaches the panel only once it has rested for half a second;
// the tree also renames folders in place, offers the shell context menu with
// its own entries, drags a folder out and takes drops onto its folders,
// opening the one a drag rests on.
#pragma once

#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QColor>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QModelIndex;
class QTimer;
class QTreeView;
class TDropComboTarget;
class TDropPIDLSource;
class TShellTreeModel;
class TShellTreeView;

// One node of the tree, owned by its parent node (the root by the model).
struct TShellNode
{
    TShellNode() = default;
    TShellNode(const TShellNode &) = delete;
    TShellNode &operator=(const TShellNode &) = delete;
    ~TShellNode();

    PItemIDList FullPIDL = nullptr;    // owned: the folder's absolute list
    PCItemIDList SimplePIDL = nullptr; // the last element of FullPIDL
    // Icons: -1 until the node is first drawn (a large folder's children
    // never ask the theme for icons nobody sees).
    int32_t ImageIndex = -1;
    int32_t OverlayIndex = -1;
    int32_t ClosedImageIndex = -1;
    int32_t OpenedImageIndex = -1; // shown while a drag rests on the node
    int32_t SelectedIndex = -1;
    int32_t LastDropEffect = -1; // of the current drag over this node
    WIN32_FIND_DATAW FileData;
    bool Expanded = false;       // children enumerated
    bool Bolded = false;         // a drag rests on the node
    TShellFolderPtr ShellFolder; // the folder holding the item
    bool TimerOn = false;        // the hover-expand timer runs for this node

    QString Text;
    bool HasChildren = false; // the expand mark
    bool Cut = false;         // drawn ghosted (hidden item)
    bool IconsKnown = false;
    TShellNode *Parent = nullptr;
    int32_t Row = 0;
    std::vector<std::unique_ptr<TShellNode>> Children;
};
using PShellNode = TShellNode *;

// Receives the node's own list; the receiver copies it to keep it.
using TNodeSelect = std::function<void(PCItemIDList aPIDL)>;
// The receiver owns aFullPIDLSrc (the target folder) and every list of
// aFullPIDLDest (the dropped items).
using TDropItems = std::function<void(PItemIDList aFullPIDLSrc, const TIDListArray &aFullPIDLDest, int32_t Effect)>;
// Data without item-ID lists (text, contents, links); the receiver owns TargetID.
using TDroppedDataNoPIDL = std::function<void(TDropComboTarget *Target, PItemIDList TargetID)>;
using TOnQuerySearchInFolder = std::function<void(QObject *Sender, const QStringList &FolderPaths)>;
using TTreeNotifyEvent = std::function<void(QObject *Sender)>;

class TframeShellTree : public QWidget
{
public:
    explicit TframeShellTree(QWidget *parent = nullptr);
    ~TframeShellTree() override;

    // The panel's side pane holds the frame itself.
    QWidget *Control() { return this; }

    void InitShellTree();
    void DestroyShellTree();
    PShellNode GetShellNode(const QModelIndex &node) const;
    QModelIndex NodeIndex(PShellNode node) const;
    PShellNode FirstNode() const;

    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool value);

    // The selection changed: the report follows after 500 ms of rest.
    void TreeViewChange();
    // Re-reads a node's children on its next expansion, keeping the
    // selection when it lay below. Without a node: the selected one, else the first.
    void RefreshNode(const QModelIndex &node);
    void RefreshNode();
    void SelectNodeByPIDL(PCItemIDList FullPIDL);
    void SelectNodeByPath(const QString &FullPath);
    // The selected node's list (not a copy); nil when nothing is selected.
    PCItemIDList GetFullPIDL() const;

    // Enumerates a node's children (nothing once they are there); false
    // when the folder could not be read.
    bool TreeViewExpanding(PShellNode node);
    // The end of an in-place rename: answers the text the node shows.
    QString TreeViewEdited(PShellNode node, const QString &S);
    void TreeViewContextPopup(QPoint mousePos);
    void OnShellCtxtMenuReturned(QObject *sender);

    // Mouse handling of the tree (viewport coordinates).
    void TreeViewMouseDown(Qt::MouseButton button, QPoint pos);
    void TreeViewMouseMove(Qt::MouseButtons buttons, QPoint pos);
    void TreeViewMouseUp();

    // Drops onto the tree; effects are DROPEFFECT_* bits, keyState MK_* bits.
    void treeDropPIDLTarget1Enter(std::unique_ptr<TDropComboTarget> data);
    void treeDropPIDLTarget1DragOver(uint32_t keyState, QPoint point, uint32_t &Effect);
    // No node is the drop target any more: its marks go, the hover timer stops.
    void ClearDropHighlight();
    void TreeDropPIDLTarget1Leave();
    void TreeDropPIDLTarget1Drop(QPoint point, uint32_t &Effect);
    // What the drag over the tree carries (fetched when it enters); nil
    // while no drag is over the tree.
    std::unique_ptr<TDropComboTarget> treeDropPIDLTarget1;

    QTreeView *TreeView = nullptr;

    // The next selection change is ignored (the tree follows the pane
    // without making it navigate).
    void SkipNextChange() { FSkipNextChange = true; }
    void SetSkipNextChange(bool value) { FSkipNextChange = value; }
    bool SkipsNextChange() const { return FSkipNextChange; }
    QColor ColorCurrTexte;
    QColor ColorCurrBckGrTexte;
    QColor ColorCurrFocusedTexte;
    QColor ColorCurrFocusedBckGrTexte;
    QColor ColorCompressed;

    TNodeSelect OnNodeSelect;
    TTreeNotifyEvent OnNodeEditBegin;
    TTreeNotifyEvent OnNodeEditEnd;
    TDropItems OnDropItems;
    TDroppedDataNoPIDL OnDropDataNoPIDL;
    TOnQuerySearchInFolder OnsearchInFolder;

    // Tests: runs a drag in place of QDrag (which needs a pressed button).
    std::function<void(TDropPIDLSource *source)> DragRunnerForTests;

    // The node a drag rests on or the left button pressed; nil otherwise.
    PShellNode BoldedNode = nullptr;
    bool IsDragging = false;
    // The node shown as drop target while a drag rests on it.
    PShellNode DropTargetNode() const { return FDropTargetNode; }

private:
    friend class TShellTreeModel;
    friend class TShellTreeView;
    friend class TShellTreeDelegate;

    std::unique_ptr<TShellNode> MakeNode(PShellNode parent, const TShellFolderPtr &SF, PItemIDList fullPIDL,
                                         const WIN32_FIND_DATAW &fileData, bool fromEnumeration);
    void EnsureIcons(PShellNode node);
    bool BindNodeFolder(PShellNode node, TShellFolderPtr *folder, HRESULT *hr) const;
    void ResetDropNode(PShellNode node);
    void Timer1Fired();
    void Timer2Fired();
    void EditStarted(PShellNode node);
    void EditClosed();
    void ReportEnumerationError(PShellNode node, const QString &text);
    void DropChildren(PShellNode node);

    TShellTreeModel *FModel = nullptr;
    TShellTreeView *FView = nullptr;
    QTimer *FTimer1 = nullptr; // drag rests on a node: 2000 ms
    QTimer *FTimer2 = nullptr; // selection at rest: 500 ms
    QPoint DragSourcePt;
    QPoint FLastDragPoint;
    bool NodeUnderMDown = false;
    bool FShowHidden = false;
    bool FSkipNextChange = false;
    bool FEditing = false;
    PShellNode FNodeUnderContextMenu = nullptr;
    PShellNode FDropTargetNode = nullptr;
};

// A folder for the tree: virtual folders and existing directories; items
// shown as folders that are files (archives) are not.
bool IsRealOrVirtualFolder(PCItemIDList AbsPIDL);
// The list from the second element on (a pointer into pidl); nil when nil or empty.
PCItemIDList ILRemoveFirst(PCItemIDList pidl);
// The element of FullPIDL just below ParentPIDL, as a new one-element list;
// nil when ParentPIDL is not above FullPIDL.
PItemIDList ILFindChild(PCItemIDList ParentPIDL, PCItemIDList FullPIDL);
// The parent folder's own order of two sibling nodes (negative, 0, positive).
int32_t CustomSortProc(PShellNode Node1, PShellNode Node2);
