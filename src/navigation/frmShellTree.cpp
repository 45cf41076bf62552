/*
 * Shows the shell's folders as a tree rooted at the Desktop, reading a folder's children only when
 * it is first opened. The model owns the nodes; the view and the delegate pass mouse, edit, drag
 * and paint events to the frame, which binds folders, renames items and reports to the host
 * through its callbacks. InitShellTree has to build the root before selecting or refreshing has
 * any effect. BoldedNode, FDropTargetNode and FNodeUnderContextMenu are bare pointers into the
 * tree, so code that frees nodes must clear them first.
 */
#include "navigation/frmShellTree.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/TLIconTheme.h"
#include "imaging/clsTLImageList.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLIconRegistry.h"
#include "shellui/uShellContextMenu.h"
#include "ui/SynTaskDialogExt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Hidden items the system itself keeps out of sight come with the hidden ones.
constexpr uint32_t SHCONTF_INCLUDESUPERHIDDEN = 0x10000;
// How long a selection must stay unchanged before the host hears of it. Stepping over five rows at
// 100 ms each gives one report, 500 ms after the last step.
constexpr int kSelectionRestMs = 500;
// How long a drag has to stay on one node before Timer1Fired opens it; reaching another node
// starts the count again.
constexpr int kDragRestExpandMs = 2000;
constexpr int kIndent = 19;

// The sizes are compared first, so memcmp never reads past the end of a shorter element.
bool SameElement(PCItemIDList a, PCItemIDList b)
{
    const uint16_t sa = ILElementSize(a);
    return sa == ILElementSize(b) && std::memcmp(a, b, sa) == 0;
}

// The attribute bits asked for one child whose find data came with the
// enumeration (from the data when the folder can tell so).
uint32_t ChildAttributes(const TShellFolderPtr &folder, PCItemIDList rel, const WIN32_FIND_DATAW *fd, uint32_t asked)
{
    uint32_t a = asked;
    // Attributes of 0 mean that the find data was not filled in, so the folder itself is asked
    // instead.
    if (fd && fd->dwFileAttributes != 0 && folder->GetAttributesFromFindData(rel, *fd, &a))
        return a;
    // The failed attempt may have changed the mask, and GetAttributesOf takes it as the question,
    // so it is set again.
    a = asked;
    if (FAILED(folder->GetAttributesOf(1, &rel, &a)))
        return 0;
    return a;
}

// The tree's folder test for a child of folder: what IsRealOrVirtualFolder
// answers for its absolute list, from the folder it was enumerated in and its
// find data (which tells whether the item is a directory as of now).
bool IsTreeFolder(const TShellFolderPtr &folder, PCItemIDList rel, const WIN32_FIND_DATAW *fd)
{
    if (!(ChildAttributes(folder, rel, fd, SFGAO_FOLDER) & SFGAO_FOLDER))
        return false;
    const QString name = GetDisplayName(folder, rel, SHGDN_FORPARSING);
    if (name.isEmpty())
        return false;
    // Such a parsing name belongs to a virtual folder, which has no directory on disk to test.
    if (name.startsWith(QLatin1String("::")))
        return true;
    // Answers from the data at hand; the disk is asked only for an item that came without
    // attributes.
    if (fd && fd->dwFileAttributes != 0)
        return fd->IsDirectory();
    return NativeDirectoryExists(name);
}

// The Desktop is the list without elements. A null list is not the Desktop.
bool IsDesktopList(PCItemIDList pidl)
{
    return pidl && ILIsEmpty(pidl);
}

// Qt takes a single action, so the first match wins in the order move, copy, link: an effect
// holding both the copy and the move bit becomes MoveAction.
Qt::DropAction DropActionOf(uint32_t effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Keeps every offered action as its own bit, unlike DropActionOf, so the result can be masked with
// what a target accepts.
uint32_t EffectsOf(Qt::DropActions actions)
{
    uint32_t e = 0;
    if (actions & Qt::CopyAction)
        e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        e |= DROPEFFECT_LINK;
    return e;
}

// A system error number says more than the HRESULT and goes first. The HRESULT is translated only
// when err is 0, and whatever it does not name becomes a general input/output error.
QString ErrorTextOf(HRESULT hr, int err)
{
    if (err != 0)
        return SystemErrorMessage(err);
    if (hr == E_ACCESSDENIED)
        return SystemErrorMessage(EACCES);
    if (hr == E_FILE_NOT_FOUND)
        return SystemErrorMessage(ENOENT);
    return SystemErrorMessage(EIO);
}

// Follows the Parent links upwards and counts a node as below itself. Callers that mean strictly
// below test for equality separately.
bool IsBelow(PShellNode node, PShellNode ancestor)
{
    for (PShellNode n = node; n; n = n->Parent)
        if (n == ancestor)
            return true;
    return false;
}

// A new name of one component: the tree renames in place, it never moves.
bool IsValidTreeName(const QString &name)
{
    // A slash would turn the rename into a move to another folder, and "." and ".." already stand
    // for the folder and its parent.
    return !name.isEmpty() && !name.contains(QChar(0)) && !name.contains(QLatin1Char('/')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Renames a real item of folder on disk, never over an existing one. On
// success *newRel is the item's new relative list (the caller frees it).
HRESULT SetNameOf(const TShellFolderPtr &folder, PCItemIDList rel, const QString &newName, PItemIDList *newRel,
                  int *err)
{
    *newRel = nullptr;
    *err = 0;
    if (!IsValidTreeName(newName))
        return E_INVALIDARG;
    // Only an item with an absolute path and an element of kind ikName can be renamed on disk;
    // virtual items end here with E_NOTIMPL and err still 0.
    const QString oldPath = GetDisplayName(folder, rel, SHGDN_FORPARSING);
    if (!oldPath.startsWith(QLatin1Char('/')) || ILElementKind(rel) != ikName)
        return E_NOTIMPL;
    // The folder part is kept and only the last component replaced: "/home/u/old" with the new
    // name "new" becomes "/home/u/new".
    const QString newPath = ExtractFilePath(oldPath) + newName;
    if (!NativeRename(oldPath, newPath, true)) {
        *err = errno ? errno : EIO;
        return E_FAIL;
    }
    // The folder's own element is preferred. It must be a single one, because the caller appends
    // it to the parent's list; anything else is freed and replaced below by an element built from
    // the name.
    if (!folder->FileSystemPath().isEmpty() && SUCCEEDED(folder->ParseDisplayName(newName, newRel, nullptr)) &&
        *newRel && ILGetCount(*newRel) == 1)
        return S_OK;
    ILFree(*newRel);
    *newRel = ILCreateElement(ikName, ToNativePath(newName));
    // The disk already has the new name at this point, so E_FAIL here means only that no list
    // could be made for it.
    return *newRel ? S_OK : E_FAIL;
}

// Children in their folder's own order (CompareIDs). Asking the folder for
// every comparison of a large sort would look at each item again and again:
// the names, which most folders order by, are sorted first, and the folder
// confirms the result with one comparison per neighbouring pair. Only when
// it disagrees does it order them itself.
void SortChildren(std::vector<std::unique_ptr<TShellNode>> &nodes)
{
    // Strictly less, as the sort functions require: two items the folder calls equal give false
    // both ways.
    const auto byFolder = [](const std::unique_ptr<TShellNode> &a, const std::unique_ptr<TShellNode> &b) {
        return CustomSortProc(a.get(), b.get()) < 0;
    };
    if (nodes.size() < 2)
        return;
    std::sort(nodes.begin(), nodes.end(),
              [](const std::unique_ptr<TShellNode> &a, const std::unique_ptr<TShellNode> &b) {
                  // Names that differ only in case compare equal here, so the bytes of the
                  // elements decide and, when one is the beginning of the other, the shorter comes
                  // first. That gives unequal elements a fixed order whatever order they were
                  // enumerated in.
                  const int c = QString::compare(a->Text, b->Text, Qt::CaseInsensitive);
                  if (c != 0)
                      return c < 0;
                  const uint16_t sa = ILElementSize(a->SimplePIDL), sb = ILElementSize(b->SimplePIDL);
                  const int bytes = std::memcmp(a->SimplePIDL, b->SimplePIDL, std::min(sa, sb));
                  return bytes != 0 ? bytes < 0 : sa < sb;
              });
    // For 1000 children this costs 999 folder comparisons when the order by name holds.
    for (size_t i = 1; i < nodes.size(); ++i)
        if (byFolder(nodes[i], nodes[i - 1])) {
            // Stable, so items the folder calls equal keep the order by name from the first pass.
            std::stable_sort(nodes.begin(), nodes.end(), byFolder);
            return;
        }
}

} // namespace

// ---------------------------------------------------------------------------
// Free routines

TShellNode::~TShellNode()
{
    // The children go first, then the node's own list. SimplePIDL points into FullPIDL and must
    // not be freed on its own.
    Children.clear();
    ILFree(FullPIDL);
}

// Takes an absolute list and answers whether the tree can show it as a node. The shell must call
// it a folder, and it must then be either virtual or a directory that exists now; a null list or
// one without a name is none.
bool IsRealOrVirtualFolder(PCItemIDList AbsPIDL)
{
    if (!AbsPIDL)
        return false;
    // Needed before TLDesktopFolder is looked at, since this can be called before a tree was
    // built.
    InitGlobalVariables();
    if (ILIsEmpty(AbsPIDL))
        return true; // the Desktop itself
    if (!TLDesktopFolder)
        return false;
    uint32_t a = SFGAO_FOLDER;
    if (FAILED(TLDesktopFolder->GetAttributesOf(1, &AbsPIDL, &a)) || !(a & SFGAO_FOLDER))
        return false;
    const QString name = GetPathNameFromAbsoluteID(AbsPIDL);
    if (name.isEmpty())
        return false;
    if (name.startsWith(QLatin1String("::")))
        return true;
    // A volume's root is its mount point: a folder like any other, and one
    // that cannot be reached is none.
    return NativeDirectoryExists(name);
}

// Returns a pointer into the list passed in, not a copy: it must not be freed and is valid only as
// long as that list. A list of one element gives its empty end, not null.
PCItemIDList ILRemoveFirst(PCItemIDList pidl)
{
    if (ILIsEmpty(pidl))
        return nullptr;
    return ILGetNext(pidl);
}

// Finds the step that leads from the parent towards the full list: for [A, B] and [A, B, C, D] it
// returns a new list [C], which the caller frees. Equal lists, or a parent that is not the
// beginning of the other, give null.
PItemIDList ILFindChild(PCItemIDList ParentPIDL, PCItemIDList FullPIDL)
{
    if (!ParentPIDL || !FullPIDL)
        return nullptr;
    PCItemIDList p = ParentPIDL, f = FullPIDL;
    while (!ILIsEmpty(p) && !ILIsEmpty(f)) {
        if (!SameElement(p, f))
            return nullptr;
        p = ILGetNext(p);
        f = ILGetNext(f);
    }
    // The parent must be used up and something must be left over; otherwise the lists are equal or
    // the parent is the longer one.
    if (ILIsEmpty(p) && !ILIsEmpty(f))
        return ILCloneFirst(f);
    return nullptr;
}

// Asks the folder of Node1 about both relative lists, so the two nodes have to be siblings. A
// missing node or folder counts as equal.
int32_t CustomSortProc(PShellNode Node1, PShellNode Node2)
{
    if (!Node1 || !Node2 || !Node1->ShellFolder)
        return 0;
    return CompareResultOrder(Node1->ShellFolder->CompareIDs(0, Node1->SimplePIDL, Node2->SimplePIDL));
}

// ---------------------------------------------------------------------------
// The model: one root (the Desktop), children once enumerated.

class TShellTreeModel : public QAbstractItemModel
{
public:
    explicit TShellTreeModel(TframeShellTree *frame) : QAbstractItemModel(frame), FFrame(frame) {}

    PShellNode Root() const { return FRoot.get(); }
    static PShellNode NodeOf(const QModelIndex &index) { return static_cast<PShellNode>(index.internalPointer()); }
    QModelIndex IndexOf(PShellNode node) const
    {
        if (!node)
            return {};
        // The index carries the node's address and its stored Row. Row must therefore match the
        // position in the parent's Children whenever the view can ask.
        return createIndex(node->Row, 0, node);
    }

    void SetRoot(std::unique_ptr<TShellNode> root)
    {
        beginResetModel();
        // Frees the whole previous tree, which has to happen between the begin and end of the
        // reset because the view still holds indexes into it.
        FRoot = std::move(root);
        if (FRoot) {
            FRoot->Parent = nullptr;
            FRoot->Row = 0;
        }
        endResetModel();
    }

    // Appends nodes that are already in order, as SortChildren leaves them, and takes ownership.
    // An empty batch returns early, since the row range announced to the view would otherwise end
    // before it starts.
    void InsertChildren(PShellNode parent, std::vector<std::unique_ptr<TShellNode>> nodes)
    {
        if (nodes.empty())
            return;
        const int first = int(parent->Children.size());
        beginInsertRows(IndexOf(parent), first, first + int(nodes.size()) - 1);
        parent->Children.reserve(parent->Children.size() + nodes.size());
        for (auto &n : nodes) {
            n->Parent = parent;
            n->Row = int(parent->Children.size());
            parent->Children.push_back(std::move(n));
        }
        endInsertRows();
    }

    PShellNode InsertChild(PShellNode parent, std::unique_ptr<TShellNode> node)
    {
        // In the folder's own order among the children already there.
        auto &c = parent->Children;
        PShellNode raw = node.get();
        // A binary search, right only while the children are already in the folder's order. The
        // new node goes behind those that compare equal.
        const auto at =
            std::upper_bound(c.begin(), c.end(), raw, [](PShellNode a, const std::unique_ptr<TShellNode> &b) {
                return CustomSortProc(a, b.get()) < 0;
            });
        const int row = int(at - c.begin());
        beginInsertRows(IndexOf(parent), row, row);
        node->Parent = parent;
        c.insert(c.begin() + row, std::move(node));
        // The nodes from the insertion point on moved by one. Inserting at row 2 among four
        // children renumbers rows 2 to 4; a stale Row would make IndexOf point at a neighbour.
        for (int i = row; i < int(c.size()); ++i)
            c[size_t(i)]->Row = i;
        endInsertRows();
        return raw;
    }

    // Frees the nodes with everything below them. Bare pointers into them have to be cleared
    // before, which DropChildren does.
    void RemoveChildren(PShellNode parent)
    {
        if (parent->Children.empty())
            return;
        beginRemoveRows(IndexOf(parent), 0, int(parent->Children.size()) - 1);
        parent->Children.clear();
        endRemoveRows();
    }

    void NodeChanged(PShellNode node)
    {
        const QModelIndex i = IndexOf(node);
        emit dataChanged(i, i);
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (column != 0 || row < 0)
            return {};
        // The invisible top level has one row, the Desktop node.
        if (!parent.isValid())
            return row == 0 && FRoot ? createIndex(0, 0, FRoot.get()) : QModelIndex();
        PShellNode p = NodeOf(parent);
        if (!p || row >= int(p->Children.size()))
            return {};
        return createIndex(row, 0, p->Children[size_t(row)].get());
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        PShellNode n = child.isValid() ? NodeOf(child) : nullptr;
        return n && n->Parent ? IndexOf(n->Parent) : QModelIndex();
    }

    // Counts only the children already read. A folder not opened yet reports 0 here while
    // hasChildren can still be true.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return FRoot ? 1 : 0;
        if (parent.column() != 0)
            return 0;
        return int(NodeOf(parent)->Children.size());
    }

    int columnCount(const QModelIndex & = {}) const override { return 1; }

    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return bool(FRoot);
        PShellNode n = NodeOf(parent);
        // Lets the view draw an expander before anything was read, from the folder's own statement
        // that it has subfolders.
        return n->HasChildren || !n->Children.empty();
    }

    bool canFetchMore(const QModelIndex &parent) const override
    {
        // A node whose read just failed is refused until the view has closed it. Otherwise each
        // layout of the still open node would start the same failing read again.
        if (!parent.isValid() || parent == FFailedIndex)
            return false;
        PShellNode n = NodeOf(parent);
        return !n->Expanded && n->HasChildren;
    }

    // The view calls this while it opens a node, so the children are read here. TreeViewExpanding
    // sets Expanded, which ends the fetching.
    void fetchMore(const QModelIndex &parent) override
    {
        if (canFetchMore(parent))
            FFrame->TreeViewExpanding(NodeOf(parent));
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Whether the item can be renamed is asked when an edit starts.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        PShellNode n = index.isValid() ? NodeOf(index) : nullptr;
        if (!n)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return n->Text;
        case Qt::EditRole: {
            // The name offered for editing can differ from the one shown, so the folder is asked
            // for the editing form; the shown text serves when it has none.
            const QString name = GetDisplayName(n->ShellFolder, n->SimplePIDL, SHGDN_INFOLDER | SHGDN_FOREDITING);
            return name.isEmpty() ? n->Text : name;
        }
        case Qt::DecorationRole:
            return Decoration(n);
        default:
            return {};
        }
    }

    // The frame renames the item on disk and returns the text to show, which after a failure is
    // still the old name. Because of that the edit counts as handled either way.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        PShellNode n = NodeOf(index);
        n->Text = FFrame->TreeViewEdited(n, value.toString());
        NodeChanged(n);
        return true;
    }

    QPersistentModelIndex FFailedIndex; // a failed read, until the view closed the node again

private:
    QPixmap Decoration(PShellNode n) const
    {
        // Must run before the key is built, because the key is made of the image and overlay
        // numbers it finds.
        FFrame->EnsureIcons(n);
        // One number for image, overlay and the faded look. Overlay -1 (none) becomes 0, so image
        // 5 without an overlay gives 5 * 16777216 = 83886080, and 83886081 when faded.
        const qint64 key = (qint64(n->ImageIndex) << 24) ^ (qint64(n->OverlayIndex + 1) << 2) ^ (n->Cut ? 1 : 0);
        auto it = FIconCache.constFind(key);
        if (it != FIconCache.constEnd())
            return *it;
        const TTLImageList &list = TLImageListSysSmall();
        QPixmap pm(list.Width(), list.Height());
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            // A negative image number falls back to the closed folder.
            const QImage img = list.Image(n->ImageIndex >= 0 ? n->ImageIndex : int(siFolderClosed));
            if (n->Cut)
                p.setOpacity(0.5);
            if (!img.isNull())
                p.drawImage(QRect(QPoint(0, 0), img.size().boundedTo(pm.size())), img);
            p.setOpacity(1.0);
            if (n->OverlayIndex >= 0) {
                // The overlay is half the icon's width but at least 8 pixels: 16 for a 32 pixel
                // icon, 8 for a 12 pixel one. It sits in the lower left corner at full opacity,
                // even on a faded icon.
                const QImage ov = RenderOverlay(n->OverlayIndex, std::max(8, list.Width() / 2));
                if (!ov.isNull())
                    p.drawImage(QPoint(0, pm.height() - ov.height()), ov);
            }
        }
        FIconCache.insert(key, pm);
        return pm;
    }

    TframeShellTree *FFrame;
    std::unique_ptr<TShellNode> FRoot;
    mutable QHash<qint64, QPixmap> FIconCache;
};

// ---------------------------------------------------------------------------
// The view: rename start and end, the mouse for drags out, drops in.

class TShellTreeView : public QTreeView
{
public:
    explicit TShellTreeView(TframeShellTree *frame) : QTreeView(frame), FFrame(frame) {}

protected:
    // Decides whether a rename may start. The folder is asked here, not in flags(), which the view
    // calls far more often.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (!index.isValid() || state() == EditingState)
            return QTreeView::edit(index, trigger, event);
        // AllEditTriggers is what a call of edit(index) from code passes, as the context menu's
        // rename does. It goes through whatever triggers are set for the user.
        if (trigger != AllEditTriggers && !(editTriggers() & trigger))
            return false;
        PShellNode n = TShellTreeModel::NodeOf(index);
        if (!n || !n->ShellFolder || IsDesktopList(n->FullPIDL) || !IsRenamable(n->ShellFolder, n->SimplePIDL))
            return false;
        // The host hears of the edit before the editor opens. If the base class then refuses it,
        // EditClosed balances the report.
        FFrame->EditStarted(n);
        if (!QTreeView::edit(index, trigger, event)) {
            FFrame->EditClosed();
            return false;
        }
        return true;
    }

    // Comes after the text was committed. When TreeViewEdited has already reported the end,
    // EditClosed finds FEditing false and stays silent.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTreeView::closeEditor(editor, hint);
        FFrame->EditClosed();
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // The frame notes the pressed node first, before the base class can change the selection
        // or scroll the row away.
        FFrame->TreeViewMouseDown(e->button(), e->position().toPoint());
        QTreeView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QTreeView::mouseMoveEvent(e);
        FFrame->TreeViewMouseMove(e->buttons(), e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        FFrame->TreeViewMouseUp();
        QTreeView::mouseReleaseEvent(e);
    }

    void dragEnterEvent(QDragEnterEvent *e) override
    {
        FFrame->treeDropPIDLTarget1Enter(e->mimeData() ? TDropComboTarget::FromMimeData(*e->mimeData()) : nullptr);
        // Taken even where nothing can be dropped (between the rows): a
        // refused entry would keep the later moves over folders away.
        if (!DragMove(e))
            e->setDropAction(Qt::IgnoreAction);
        e->accept();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { DragMove(e); }
    void dragLeaveEvent(QDragLeaveEvent *e) override
    {
        // The base class handlers are not called for drags, so the scrolling that DragMove started
        // has to be stopped here and in dropEvent.
        stopAutoScroll();
        FFrame->TreeDropPIDLTarget1Leave();
        FFrame->treeDropPIDLTarget1.reset();
        e->accept();
    }
    void dropEvent(QDropEvent *e) override
    {
        stopAutoScroll();
        // Only an action the source really offers reaches the host.
        uint32_t effect = EffectsOf(e->dropAction()) & EffectsOf(e->possibleActions());
        FFrame->TreeDropPIDLTarget1Drop(e->position().toPoint(), effect);
        // Only now, since the drop handler still reads the lists held by this object.
        FFrame->treeDropPIDLTarget1.reset();
        const Qt::DropAction action = DropActionOf(effect);
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return;
        }
        e->setDropAction(action);
        e->accept();
    }

private:
    // False where nothing can be dropped.
    bool DragMove(QDragMoveEvent *e)
    {
        const QPoint pos = e->position().toPoint();
        const QRect r = viewport()->rect();
        const int m = autoScrollMargin();
        // With a margin of 16 and a viewport 400 pixels high, scrolling starts at y below 16 or
        // above 383.
        if (pos.y() < r.top() + m || pos.y() > r.bottom() - m || pos.x() < r.left() + m || pos.x() > r.right() - m)
            startAutoScroll();
        uint32_t effect = EffectsOf(e->possibleActions());
        FFrame->treeDropPIDLTarget1DragOver(KeyStateFromShiftState(e->modifiers(), e->buttons()), pos, effect);
        // Masked once more, because the frame can repeat an effect it worked out on an earlier
        // move.
        const Qt::DropAction action = DropActionOf(effect & EffectsOf(e->possibleActions()));
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return false;
        }
        e->setDropAction(action);
        e->accept();
        return true;
    }

    TframeShellTree *FFrame;
};

// ---------------------------------------------------------------------------
// Drawing: compressed items, the node a drag rests on, the panel's colours.

class TShellTreeDelegate : public QStyledItemDelegate
{
public:
    TShellTreeDelegate(TframeShellTree *frame) : QStyledItemDelegate(frame), FFrame(frame) {}

protected:
    // Runs for each painted row. The later settings win: the focus colours replace the selection
    // colours, and an invalid colour leaves the palette's own in place.
    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        PShellNode n = TShellTreeModel::NodeOf(index);
        if (!n)
            return;
        if ((n->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) && FFrame->ColorCompressed.isValid())
            opt->palette.setColor(QPalette::Text, FFrame->ColorCompressed);
        // Toggled rather than set, so the node under a drag stands out in a bold font too.
        if (n->Bolded)
            opt->font.setBold(!opt->font.bold());
        // Makes the drop target look selected without touching the selection, which would start
        // the report to the host.
        if (n == FFrame->FDropTargetNode)
            opt->state |= QStyle::State_Selected;
        if (opt->state & QStyle::State_Selected) {
            if (FFrame->ColorCurrBckGrTexte.isValid())
                opt->palette.setColor(QPalette::Highlight, FFrame->ColorCurrBckGrTexte);
            if (FFrame->ColorCurrTexte.isValid())
                opt->palette.setColor(QPalette::HighlightedText, FFrame->ColorCurrTexte);
        }
        if ((opt->state & QStyle::State_HasFocus) && FFrame->TreeView->hasFocus()) {
            if (FFrame->ColorCurrFocusedBckGrTexte.isValid())
                opt->palette.setColor(QPalette::Highlight, FFrame->ColorCurrFocusedBckGrTexte);
            if (FFrame->ColorCurrFocusedTexte.isValid())
                opt->palette.setColor(QPalette::HighlightedText, FFrame->ColorCurrFocusedTexte);
        }
    }

private:
    TframeShellTree *FFrame;
};

// ---------------------------------------------------------------------------
// The frame

TframeShellTree::TframeShellTree(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmShellTree1"));
    FModel = new TShellTreeModel(this);
    FView = new TShellTreeView(this);
    TreeView = FView;
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(kIndent);
    TreeView->setUniformRowHeights(true);
    TreeView->setRootIsDecorated(false); // the Desktop stays open
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView->setAcceptDrops(true);
    TreeView->viewport()->setAcceptDrops(true);
    // Drags out are started by TreeViewMouseMove with the shell's own data; the view itself only
    // takes drops.
    TreeView->setDragDropMode(QAbstractItemView::DropOnly);
    TreeView->setAutoExpandDelay(-1); // the drag's own rest timer opens folders
    TreeView->setExpandsOnDoubleClick(true);
    TreeView->setItemDelegate(new TShellTreeDelegate(this));
    // The selection model comes into being with this call, so the connection to it further down
    // has to follow.
    TreeView->setModel(FModel);
    const int icon = TLImageListSysSmall().Width();
    TreeView->setIconSize(QSize(icon, icon));

    // The panel asks the frame whether the tree has the keyboard.
    setFocusProxy(TreeView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView);

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setSingleShot(true);
    FTimer1->setInterval(kDragRestExpandMs);
    connect(FTimer1, &QTimer::timeout, this, [this] { Timer1Fired(); });
    FTimer2 = new QTimer(this);
    FTimer2->setObjectName(QStringLiteral("Timer2"));
    FTimer2->setSingleShot(true);
    FTimer2->setInterval(kSelectionRestMs);
    connect(FTimer2, &QTimer::timeout, this, [this] { Timer2Fired(); });

    // A change of the selected node; the view making a node current without
    // selecting it (on focus) is none.
    connect(TreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &, const QItemSelection &) { TreeViewChange(); });
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](QPoint pos) { TreeViewContextPopup(pos); });
}

TframeShellTree::~TframeShellTree()
{
    // The selection model must not report the nodes going away.
    if (TreeView && TreeView->selectionModel())
        TreeView->selectionModel()->disconnect(this);
    // Done here while the model, view and timers still exist; as children of the frame they are
    // deleted only by the base class destructor.
    DestroyShellTree();
}

// Builds a fresh tree and can be called again, in which case the old one is torn down first. The
// root is put into the model before it is read, because reading inserts rows below an index that
// has to exist.
void TframeShellTree::InitShellTree()
{
    InitGlobalVariables();
    FSkipNextChange = false;
    if (FModel->Root())
        DestroyShellTree();
    auto root = std::make_unique<TShellNode>();
    root->FullPIDL = ILClone(TLDesktopVirtPIDL ? TLDesktopVirtPIDL : ILCreateEmpty());
    if (!root->FullPIDL)
        root->FullPIDL = ILCreateEmpty();
    root->SimplePIDL = ILFindLastID(root->FullPIDL);
    root->ShellFolder = TLDesktopFolder;
    root->Text = GetDisplayName(TLDesktopFolder, root->FullPIDL, SHGDN_NORMAL);
    if (root->Text.isEmpty())
        root->Text = TLText("TLShellDesktop");
    root->HasChildren = true;
    // Kept because ownership moves into the model on the next line; the node itself stays where it
    // is.
    PShellNode r = root.get();
    FModel->SetRoot(std::move(root));
    TreeViewExpanding(r);
    TreeView->expand(FModel->IndexOf(r));
}

// Timers and remembered pointers go first, so nothing can fire on or look at a node that SetRoot
// frees. It does no harm on an empty tree.
void TframeShellTree::DestroyShellTree()
{
    FTimer1->stop();
    FTimer2->stop();
    BoldedNode = nullptr;
    FDropTargetNode = nullptr;
    FNodeUnderContextMenu = nullptr;
    IsDragging = false;
    NodeUnderMDown = false;
    if (FModel->Root()) {
        // Selection signals raised by the reset would otherwise run TreeViewChange and start
        // Timer2 again.
        const QSignalBlocker block(TreeView->selectionModel());
        FModel->SetRoot(nullptr);
    }
}

PShellNode TframeShellTree::GetShellNode(const QModelIndex &node) const
{
    // An index of another model would carry a foreign pointer, so it counts as no node.
    return node.isValid() && node.model() == FModel ? TShellTreeModel::NodeOf(node) : nullptr;
}

QModelIndex TframeShellTree::NodeIndex(PShellNode node) const
{
    return FModel->IndexOf(node);
}

PShellNode TframeShellTree::FirstNode() const
{
    return FModel->Root();
}

void TframeShellTree::SetShowHidden(bool value)
{
    FShowHidden = value;
    // Refreshing the root drops the whole tree, so every level is read again with the new setting;
    // the selected folder is looked up again by RefreshNode.
    if (FModel->Root())
        RefreshNode(FModel->IndexOf(FModel->Root()));
}

// On true the folder is set; on false hr holds a failure code. A bind that reports success without
// giving a folder is turned into E_FAIL, so callers need only test the result.
bool TframeShellTree::BindNodeFolder(PShellNode node, TShellFolderPtr *folder, HRESULT *hr) const
{
    folder->reset();
    *hr = S_OK;
    if (!TLDesktopFolder) {
        *hr = E_FAIL;
        return false;
    }
    // An empty list has no element to bind to, so the Desktop's folder is handed out directly.
    if (IsDesktopList(node->FullPIDL)) {
        *folder = TLDesktopFolder;
        return true;
    }
    *hr = TLDesktopFolder->BindToObject(node->FullPIDL, folder);
    if (FAILED(*hr) || !*folder) {
        if (SUCCEEDED(*hr))
            *hr = E_FAIL;
        return false;
    }
    return true;
}

// Takes over fullPIDL, which the node frees. With fromEnumeration false, the find data is not used
// to tell whether there are subfolders; the folder is asked.
std::unique_ptr<TShellNode> TframeShellTree::MakeNode(PShellNode parent, const TShellFolderPtr &SF,
                                                      PItemIDList fullPIDL, const WIN32_FIND_DATAW &fileData,
                                                      bool fromEnumeration)
{
    auto n = std::make_unique<TShellNode>();
    n->Parent = parent;
    n->ShellFolder = SF;
    n->FullPIDL = fullPIDL;
    n->SimplePIDL = ILFindLastID(fullPIDL);
    n->FileData = fileData;
    n->HasChildren = ChildAttributes(SF, n->SimplePIDL, fromEnumeration ? &fileData : nullptr, SFGAO_HASSUBFOLDER) &
                     SFGAO_HASSUBFOLDER;
    n->Text = GetDisplayName(SF, n->SimplePIDL, SHGDN_NORMAL);
    if (n->Text.isEmpty())
        n->Text = GetDisplayNameFromAbsoluteID(fullPIDL);
    // Hidden items are drawn half transparent, as Decoration does for cut ones.
    n->Cut = fileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
    return n;
}

// Looks the icons up when a row is first painted or dragged over, so reading a large folder does
// not wait for icons nobody sees.
void TframeShellTree::EnsureIcons(PShellNode node)
{
    if (node->IconsKnown)
        return;
    node->IconsKnown = true;
    if (IsDesktopList(node->FullPIDL)) {
        node->ImageIndex = GetShellIconIndex(node->FullPIDL);
        if (node->ImageIndex < 0)
            node->ImageIndex = siDesktop;
        node->OverlayIndex = -1;
    } else {
        node->ImageIndex = GetShellIconIndex(node->ShellFolder, node->SimplePIDL, node->FullPIDL);
        if (node->ImageIndex < 0)
            node->ImageIndex = siFolderClosed;
        node->OverlayIndex = GetShellImageOverlay(node->FullPIDL, false);
        // The share mark replaces any other overlay, since a node holds only one.
        if (IsShare(node->ShellFolder, node->SimplePIDL))
            node->OverlayIndex = oiShare;
    }
    // ResetDropNode returns to this image after a drag has shown the open folder.
    node->ClosedImageIndex = node->ImageIndex;
    node->SelectedIndex = node->ImageIndex;
}

// Reads the children of a node once; a node already read, or null, gives true at once. False means
// that the folder could not be read: the error is reported and the node stays unread, so it can be
// tried again.
bool TframeShellTree::TreeViewExpanding(PShellNode node)
{
    if (!node || node->Expanded)
        return true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });

    TShellFolderPtr folder;
    HRESULT hr = S_OK;
    std::unique_ptr<IEnumIDList> children;
    // Cleared first, since an errno left by some earlier call would be shown as the reason for
    // this failure.
    errno = 0;
    if (BindNodeFolder(node, &folder, &hr)) {
        uint32_t flags = SHCONTF_FOLDERS;
        if (FShowHidden)
            flags |= SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;
        hr = folder->EnumObjects(flags, &children);
        if (SUCCEEDED(hr) && !children)
            hr = E_FAIL;
    }
    if (FAILED(hr)) {
        // Saved before any other call can change errno.
        const int err = errno;
        ReportEnumerationError(node, ErrorTextOf(hr, err));
        return false;
    }

    std::vector<std::unique_ptr<TShellNode>> nodes;
    bool any = false;
    PItemIDList rel = nullptr;
    WIN32_FIND_DATAW fd;
    while (children->Next(&rel, &fd)) {
        any = true; // an item the tree leaves out still tells that the folder has some
        TPidlGuard relGuard(rel);
        if (fd.dwFileAttributes == 0)
            folder->GetFindData(rel, &fd);
        if (!IsTreeFolder(folder, rel, &fd))
            continue;
        // Nodes carry absolute lists, so the enumerated one is joined to the parent's. relGuard
        // frees the relative list on each pass, also when the item is skipped.
        PItemIDList full = ILCombine(node->FullPIDL, rel);
        if (!full)
            continue;
        nodes.push_back(MakeNode(node, folder, full, fd, true));
        fd = WIN32_FIND_DATAW();
    }
    // The folder had announced subfolders but gave no item: the expander is taken away.
    if (!any && node->HasChildren) {
        node->HasChildren = false;
        FModel->NodeChanged(node);
    }
    // Set before the rows go in. The view reacts to inserted rows, and canFetchMore would still
    // offer the node for another read.
    node->Expanded = true;
    SortChildren(nodes);
    FModel->InsertChildren(node, std::move(nodes));
    return true;
}

void TframeShellTree::ReportEnumerationError(PShellNode node, const QString &text)
{
    // The view may be laying itself out: it closes the node again, and the
    // message shows, once that is over. The node may be tried again.
    const QPersistentModelIndex index(FModel->IndexOf(node));
    FModel->FFailedIndex = index;
    // Taken now, not in the queued call, by which time the drag may be over. A folder that fails
    // to open under a drag brings up no message.
    const bool showMessage = !IsDragging;
    QMetaObject::invokeMethod(
        this,
        [this, index, text, showMessage] {
            if (index.isValid())
                TreeView->collapse(index);
            // Another folder may have failed in the meantime; its mark must stay until its own
            // queued call.
            if (FModel->FFailedIndex == index)
                FModel->FFailedIndex = QPersistentModelIndex();
            if (showMessage)
                MessageBox(text, MB_OK | MB_ICONINFORMATION);
        },
        Qt::QueuedConnection);
}

void TframeShellTree::TreeViewChange()
{
    if (FSkipNextChange) {
        FSkipNextChange = false;
        return;
    }
    FTimer2->start(); // restarts a running one: only a selection at rest is reported
}

void TframeShellTree::Timer2Fired()
{
    // The host is told the selection as it is now, not as it was when the timer started. With
    // nothing selected there is no report.
    FTimer2->stop();
    if (!OnNodeSelect)
        return;
    PCItemIDList pidl = GetFullPIDL();
    if (pidl)
        OnNodeSelect(pidl);
}

// The list still belongs to the node: callers must not free it, and must clone it if the tree can
// change while they use it. A current row that is not selected gives null.
PCItemIDList TframeShellTree::GetFullPIDL() const
{
    const QModelIndex current = TreeView->selectionModel()->currentIndex();
    if (!current.isValid() || !TreeView->selectionModel()->isSelected(current))
        return nullptr;
    PShellNode n = GetShellNode(current);
    return n ? n->FullPIDL : nullptr;
}

// Returns a node to the unread state, so its next expansion reads the folder again.
void TframeShellTree::DropChildren(PShellNode node)
{
    // Pointers strictly below the node would dangle once the children are freed. A pointer to the
    // node itself stays, as the node survives.
    for (PShellNode *p : {&BoldedNode, &FDropTargetNode, &FNodeUnderContextMenu})
        if (*p && *p != node && IsBelow(*p, node))
            *p = nullptr;
    if (TreeView->isExpanded(FModel->IndexOf(node)))
        TreeView->collapse(FModel->IndexOf(node));
    FModel->RemoveChildren(node);
    node->Expanded = false;
}

void TframeShellTree::RefreshNode(const QModelIndex &index)
{
    PShellNode node = GetShellNode(index);
    if (!node)
        return;
    PShellNode selected = GetShellNode(TreeView->selectionModel()->currentIndex());
    // A copy, because the selected node and its list may be freed with the children.
    TPidlGuard remembered(selected ? ILClone(selected->FullPIDL) : nullptr);
    const bool selectionBelow = selected && selected != node && IsBelow(selected, node);
    const bool wasExpanded = TreeView->isExpanded(index);
    {
        // The selection leaves with the children only to come back below.
        const QSignalBlocker block(TreeView->selectionModel());
        DropChildren(node);
        if (node->Parent)
            node->HasChildren = HasSubFolder(node->ShellFolder, node->SimplePIDL);
        else
            node->HasChildren = true;
        FModel->NodeChanged(node);
    }
    // Looking the old selection up reads the folders on the way to it again. If its folder is
    // gone, the deepest one still found is selected. In other cases a node that was open stays
    // closed until the user opens it.
    if (selectionBelow) {
        SelectNodeByPIDL(remembered.P);
    } else if (wasExpanded && !node->Parent) {
        // The Desktop is always open.
        TreeViewExpanding(node);
        TreeView->expand(FModel->IndexOf(node));
    }
}

void TframeShellTree::RefreshNode()
{
    PShellNode node = GetShellNode(TreeView->selectionModel()->currentIndex());
    if (!node)
        node = FModel->Root();
    if (node)
        RefreshNode(FModel->IndexOf(node));
}

// Walks down from the root, reading and opening each folder on the way, and selects the deepest
// node reached. For [A, B] it opens the Desktop, finds A, opens it and stops at B. Where a folder
// cannot be read, the last node reached is selected.
void TframeShellTree::SelectNodeByPIDL(PCItemIDList FullPIDL)
{
    if (!FullPIDL || !FModel->Root())
        return;
    // A copy, since the caller may pass the list of a node that the walk or its signals could
    // change.
    TPidlGuard target(ILClone(FullPIDL));
    // An item that is no folder is replaced by the one containing it: for a file in "/home/u" that
    // folder is selected.
    if (!IsRealOrVirtualFolder(target.P) && !ILIsEmpty(target.P))
        target.Reset(GetParentPIDL(target.P));

    PShellNode current = FModel->Root();
    PShellNode nodeInPath = current;
    while (current) {
        // On the path means the target itself or an ancestor at any depth, not only its direct
        // parent.
        const bool onPath = ILIsEqual(current->FullPIDL, target.P) || ILIsParent(current->FullPIDL, target.P, false);
        if (!onPath) {
            PShellNode parent = current->Parent;
            const int next = current->Row + 1;
            current = parent && next < int(parent->Children.size()) ? parent->Children[size_t(next)].get() : nullptr;
            continue;
        }
        nodeInPath = current;
        if (ILIsEqual(current->FullPIDL, target.P))
            break;
        if (!TreeViewExpanding(current))
            break;
        TreeView->expand(FModel->IndexOf(current));
        TPidlGuard child(ILFindChild(current->FullPIDL, target.P));
        if (!child.P)
            break;
        TPidlGuard childFull(ILCombine(current->FullPIDL, child.P));
        PShellNode found = nullptr;
        for (const auto &c : current->Children)
            if (ILIsEqual(c->FullPIDL, childFull.P)) {
                found = c.get();
                break;
            }
        if (!found) {
            // Not listed (a hidden folder while hidden items are not shown):
            // it joins its parent as an expansion would have made it.
            TShellFolderPtr folder;
            HRESULT hr = S_OK;
            if (!BindNodeFolder(current, &folder, &hr))
                break;
            WIN32_FIND_DATAW fd;
            folder->GetFindData(child.P, &fd);
            auto made = MakeNode(current, folder, childFull.Release(), fd, false);
            // Assumed to have subfolders, so that the node can be opened; reading it corrects this
            // if it gives no items.
            made->HasChildren = true;
            // A parent so far shown without an expander needs one now that it has a child.
            if (!current->HasChildren) {
                current->HasChildren = true;
                FModel->NodeChanged(current);
            }
            found = FModel->InsertChild(current, std::move(made));
        }
        current = found;
    }

    const QModelIndex index = FModel->IndexOf(nodeInPath);
    // Changing the selection this way goes through TreeViewChange, so the host is told after the
    // usual rest time.
    TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (nodeInPath == FModel->Root()) {
        TreeViewExpanding(nodeInPath);
        TreeView->expand(index);
    }
    TreeView->scrollTo(index);
}

void TframeShellTree::SelectNodeByPath(const QString &FullPath)
{
    // A path that gives no list leaves the selection as it is.
    TPidlGuard pidl(GetPIDLFromPath(this, FullPath.trimmed()));
    if (pidl.P)
        SelectNodeByPIDL(pidl.P);
}

// ---------------------------------------------------------------------------
// Rename in place

void TframeShellTree::EditStarted(PShellNode)
{
    FEditing = true;
    if (OnNodeEditBegin)
        OnNodeEditBegin(this);
}

void TframeShellTree::EditClosed()
{
    // An edit given up (Esc, focus elsewhere) still ends for the host, which
    // was told that it began.
    if (!FEditing)
        return;
    FEditing = false;
    if (OnNodeEditEnd)
        OnNodeEditEnd(this);
}

// Renames the item and returns the text the node shall show. FEditing is cleared at once, so the
// closing editor does not report a second end; the guard reports the end on each way out, after
// OnNodeSelect.
QString TframeShellTree::TreeViewEdited(PShellNode node, const QString &S)
{
    FEditing = false;
    const auto editEnd = qScopeGuard([this] {
        if (OnNodeEditEnd)
            OnNodeEditEnd(this);
    });
    // An unchanged name is no rename: the disk is left alone and the selection is not reported.
    if (!node || S == node->FileData.cFileName)
        return node ? node->Text : QString();

    PItemIDList newRel = nullptr;
    int err = 0;
    const HRESULT hr = SetNameOf(node->ShellFolder, node->SimplePIDL, S, &newRel, &err);
    QString shown;
    if (FAILED(hr)) {
        shown = GetDisplayName(node->ShellFolder, node->SimplePIDL, SHGDN_NORMAL);
        if (shown.isEmpty())
            shown = node->Text;
        // An error number comes from the system's rename and is shown with its text. Without one
        // the name was refused before the disk was touched, or no list could be made.
        MessageBox(err ? S + QLatin1String("\r\n") + SystemErrorMessage(err)
                       : TLText("TLLinkDlgInvalidName").replace(QLatin1String("%s"), S),
                   MB_OK | MB_ICONERROR);
    } else {
        TPidlGuard rel(newRel);
        PItemIDList newFull = ILCombine(node->Parent ? node->Parent->FullPIDL : nullptr, rel.P);
        if (newFull) {
            // Lists below the old name are gone with it: the children are
            // read again under the new one.
            DropChildren(node);
            // Asked with the last element of the new list, because the node's own SimplePIDL still
            // holds the old name.
            node->HasChildren = HasSubFolder(node->ShellFolder, ILFindLastID(newFull));
            ILFree(node->FullPIDL);
            node->FullPIDL = newFull;
            // SimplePIDL pointed into the list just freed and has to be set again into the new
            // one.
            node->SimplePIDL = ILFindLastID(node->FullPIDL);
            WIN32_FIND_DATAW fd;
            if (node->ShellFolder->GetFindData(node->SimplePIDL, &fd))
                node->FileData = fd;
            else
                node->FileData.cFileName = S;
        }
        shown = GetDisplayName(node->ShellFolder, node->SimplePIDL, SHGDN_NORMAL);
        if (shown.isEmpty())
            shown = S;
    }
    // Told directly, without the rest time, and also after a failure, so the host has the list
    // that is valid now.
    if (OnNodeSelect)
        OnNodeSelect(node->FullPIDL);
    return shown;
}

// ---------------------------------------------------------------------------
// Context menu

void TframeShellTree::TreeViewContextPopup(QPoint mousePos)
{
    const QModelIndex index = TreeView->indexAt(mousePos);
    // Remembered until the menu returns. If a refresh frees the node meanwhile, DropChildren
    // clears this pointer and the choice is ignored.
    FNodeUnderContextMenu = GetShellNode(index);
    if (!FNodeUnderContextMenu)
        return;
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(this, window());
    if (!manager)
        return;
    manager->Clear();
    manager->OnShellCtxtMenuReturned = [this](QObject *sender) { OnShellCtxtMenuReturned(sender); };
    manager->StringToAdd0 = TLText("TLTreeRefresh");
    manager->StringToAdd1 = TLText("TLTreeOpenInList");
    manager->AddFullPidl(FNodeUnderContextMenu->FullPIDL);
    const QPoint global = TreeView->viewport()->mapToGlobal(mousePos);
    manager->ShowMenu(global.x(), global.y());
}

void TframeShellTree::OnShellCtxtMenuReturned(QObject *sender)
{
    // Taken over and cleared first, so the pointer does not outlive this one answer, whatever the
    // chosen action does to the tree.
    PShellNode node = FNodeUnderContextMenu;
    FNodeUnderContextMenu = nullptr;
    auto *manager = qobject_cast<TShellCtxtMenuManager *>(sender);
    if (!node || !manager)
        return;
    const QModelIndex index = FModel->IndexOf(node);
    switch (manager->LastResult) {
    case CtxtMenuOwnEntry0:
        RefreshNode(index);
        break;
    case CtxtMenuOwnEntry1:
        TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        break;
    case CtxtMenuRename:
        // Asked of the Desktop with the absolute list. The node is then made current before the
        // editor opens on it.
        if (IsRenamable(TLDesktopFolder, node->FullPIDL)) {
            TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            TreeView->edit(index);
        }
        break;
    case CtxtMenuFind:
        if (OnsearchInFolder)
            OnsearchInFolder(this, QStringList{GetPathNameFromAbsoluteID(node->FullPIDL)});
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Dragging a folder out

void TframeShellTree::TreeViewMouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    DragSourcePt = pos;
    PShellNode n = GetShellNode(TreeView->indexAt(pos));
    // BoldedNode serves here as the node a drag would take along. Its Bolded flag stays off, so
    // nothing looks different.
    if (n) {
        NodeUnderMDown = true;
        BoldedNode = n;
    }
}

void TframeShellTree::TreeViewMouseUp()
{
    NodeUnderMDown = false;
    BoldedNode = nullptr;
}

void TframeShellTree::TreeViewMouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    if (!NodeUnderMDown || !BoldedNode)
        return;
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
        return;
    const int threshold = QApplication::startDragDistance();
    // The drag starts as soon as one direction reaches the threshold: with 10, a move by (3, 9) is
    // still a click, one by (10, 0) a drag.
    if (std::abs(pos.x() - DragSourcePt.x()) < threshold && std::abs(pos.y() - DragSourcePt.y()) < threshold)
        return;
    PShellNode node = BoldedNode;
    // Cleared before the drag runs: exec returns only when it is over, and moves over this very
    // tree use BoldedNode for the highlight.
    NodeUnderMDown = false;
    BoldedNode = nullptr;
    // The Desktop has no folder to be dragged out of.
    if (!node->Parent || IsDesktopList(node->FullPIDL))
        return;
    TDropPIDLSource source;
    source.PIDLs.push_back(ILClone(node->FullPIDL));
    if (DragRunnerForTests) {
        DragRunnerForTests(&source);
        return;
    }
    // The frame may be destroyed while exec runs. The drag object is its child and is gone with
    // it, so it must not be touched then.
    QPointer<TframeShellTree> alive(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(source.MakeMimeData());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    if (alive)
        drag->deleteLater();
}

// ---------------------------------------------------------------------------
// Drops onto the tree

void TframeShellTree::treeDropPIDLTarget1Enter(std::unique_ptr<TDropComboTarget> data)
{
    treeDropPIDLTarget1 = std::move(data);
}

// Takes the drag's look off a node and forgets its cached effect; -1 stands for none worked out
// yet.
void TframeShellTree::ResetDropNode(PShellNode node)
{
    if (!node)
        return;
    node->TimerOn = false;
    node->Bolded = false;
    node->LastDropEffect = -1;
    if (node->IconsKnown)
        node->ImageIndex = node->ClosedImageIndex;
    FModel->NodeChanged(node);
}

// Effect comes in as what the source offers and leaves as what this node accepts of it. The first
// move onto a node switches the highlight, starts the timer and works the effect out.
void TframeShellTree::treeDropPIDLTarget1DragOver(uint32_t keyState, QPoint point, uint32_t &Effect)
{
    IsDragging = true;
    FLastDragPoint = point;
    PShellNode node = GetShellNode(TreeView->indexAt(point));
    if (!node) {
        // Between the rows nothing can be dropped, and the timer must not open the folder just
        // left.
        ClearDropHighlight();
        Effect = DROPEFFECT_NONE;
        return;
    }
    // While the drag stays on the same node the first answer is repeated, which spares a repaint
    // and keeps the timer running instead of starting it anew with each move.
    if (node == BoldedNode && node->Bolded) {
        Effect = node->LastDropEffect >= 0 ? uint32_t(node->LastDropEffect) : DROPEFFECT_NONE;
        return;
    }
    ResetDropNode(node);
    if (BoldedNode && BoldedNode != node)
        ResetDropNode(BoldedNode);
    BoldedNode = node;
    node->Bolded = true;
    EnsureIcons(node);
    // -1 means not asked yet. A node without an open icon stores its closed one, so the folder is
    // asked only once.
    if (node->OpenedImageIndex == -1 && node->ShellFolder) {
        int open = -1;
        if (!IsDesktopList(node->FullPIDL) && node->ShellFolder->GetIconOf(node->SimplePIDL, GIL_OPENICON, &open) &&
            open >= 0)
            node->OpenedImageIndex = open;
        else
            node->OpenedImageIndex = node->ClosedImageIndex;
    }
    node->ImageIndex = node->OpenedImageIndex;
    PShellNode oldTarget = FDropTargetNode;
    FDropTargetNode = node;
    if (oldTarget && oldTarget != node)
        FModel->NodeChanged(oldTarget);
    FModel->NodeChanged(node);
    if (!node->TimerOn) {
        FTimer1->start();
        node->TimerOn = true;
    }
    std::vector<PCItemIDList> dragged;
    if (treeDropPIDLTarget1)
        for (PItemIDList p : treeDropPIDLTarget1->PIDLs)
            dragged.push_back(p);
    uint32_t effect = DropPIDLTargetGetEffect(dragged, node->FullPIDL, keyState);
    // If the shell suggests a move but the source offers only copy and link, nothing is left and
    // the drop is refused here.
    effect &= Effect;
    node->LastDropEffect = int32_t(effect);
    Effect = effect;
}

void TframeShellTree::Timer1Fired()
{
    FTimer1->stop();
    // Looked up from the last position, since scrolling may have put another row under a resting
    // pointer.
    const QModelIndex index = TreeView->indexAt(FLastDragPoint);
    PShellNode node = GetShellNode(index);
    if (!node || !FModel->hasChildren(index))
        return;
    TreeView->expand(index);
    if (!node->Expanded && TreeViewExpanding(node))
        TreeView->expand(index);
}

void TframeShellTree::ClearDropHighlight()
{
    ResetDropNode(BoldedNode);
    BoldedNode = nullptr;
    if (FDropTargetNode) {
        PShellNode old = FDropTargetNode;
        // Cleared before the change is announced, so the delegate no longer paints the node as the
        // target.
        FDropTargetNode = nullptr;
        FModel->NodeChanged(old);
    }
    FTimer1->stop();
}

void TframeShellTree::TreeDropPIDLTarget1Leave()
{
    IsDragging = false;
    ClearDropHighlight();
}

void TframeShellTree::TreeDropPIDLTarget1Drop(QPoint point, uint32_t &Effect)
{
    // Ends the highlight, the timer and the dragging state before the host acts, which may refresh
    // the tree or show messages.
    TreeDropPIDLTarget1Leave();
    if (!OnDropItems)
        return;
    PShellNode node = GetShellNode(TreeView->indexAt(point));
    if (!node)
        return;
    PItemIDList target = ILClone(node->FullPIDL);
    // Dropped data without item lists goes to its own callback, which may get a null object. The
    // target list passes to that callback and is freed here only when there is none.
    if (!treeDropPIDLTarget1 || treeDropPIDLTarget1->PIDLs.empty()) {
        if (OnDropDataNoPIDL)
            OnDropDataNoPIDL(treeDropPIDLTarget1.get(), target);
        else
            ILFree(target);
        return;
    }
    TIDListArray items;
    items.reserve(treeDropPIDLTarget1->PIDLs.size());
    // The lists are copied because the view destroys the dropped data as soon as this call
    // returns.
    for (PItemIDList p : treeDropPIDLTarget1->PIDLs)
        items.push_back(ILClone(p));
    OnDropItems(target, items, int32_t(Effect));
}
