// Drops onto the panel and the file operations the panel starts for the
// main window.
#include "panel/frmLV.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "models/uDragDropAdapters.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/TLHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>
#include <QTreeView>
#include <QtDebug>

#include <vector>

namespace {

// The values equal Qt::CopyAction (1), Qt::MoveAction (2) and Qt::LinkAction (4). The casts
// between an effect and Qt::DropAction further down rely on that, so these numbers cannot be
// changed on their own.
constexpr int32_t kEffectCopy = 1;
constexpr int32_t kEffectMove = 2;
constexpr int32_t kEffectLink = 4;
constexpr int32_t kEffectMask = kEffectCopy | kEffectMove | kEffectLink;
constexpr int32_t kHoverOpensPaneMs = 2000;

// Only a single effect bit gives an operation. A mix such as copy and move (1 | 2 = 3) matches no
// case and becomes opNone, which the callers take as a reason to launch nothing.
TOperationBetweenFrames OperationOfEffect(int32_t effect)
{
    switch (effect & kEffectMask) {
    case kEffectCopy:
        return opCopy;
    case kEffectMove:
        return opMoveRename;
    case kEffectLink:
        return opLink;
    default:
        return opNone;
    }
}

// Copies the pointers, not the lists they point to, so the result may be used only while data
// still holds its lists. Null data gives an empty vector.
std::vector<PCItemIDList> DraggedLists(const TDropComboTarget *data)
{
    std::vector<PCItemIDList> out;
    if (data)
        out.assign(data->PIDLs.begin(), data->PIDLs.end());
    return out;
}

// The effect a folder's own drop target gives the drag.
int32_t FolderEffect(const TDropComboTarget *data, PCItemIDList folder, const TShiftState &shift)
{
    // No folder means effect 0, which refuses the drop. Callers may therefore pass a null list
    // without checking it first.
    if (!folder)
        return 0;
    return int32_t(
        DropPIDLTargetGetEffect(DraggedLists(data), folder, KeyStateFromShiftState(shift.Keys, shift.Buttons)) &
        kEffectMask);
}

// Frees a list when the handler ends, whatever way it ends.
struct TListGuard
{
    // Null when nothing is owned, which is also the state Release leaves behind. Copying is
    // deleted because two guards on one list would free it twice.
    PItemIDList P = nullptr;
    TListGuard() = default;
    explicit TListGuard(PItemIDList p) : P(p) {}
    TListGuard(const TListGuard &) = delete;
    TListGuard &operator=(const TListGuard &) = delete;
    ~TListGuard() { ILFree(P); }
    // Gives the list up to the caller, who must free it. Needed when the list goes on to something
    // that frees it itself, such as DropFromPanels.
    PItemIDList Release()
    {
        PItemIDList p = P;
        P = nullptr;
        return p;
    }
};

// A deep copy: each list is cloned, so the result has to be freed separately from the source.
// DropFromPanels frees the lists it receives, and the clones keep it from freeing those held by
// FDragData.
TIDListArray CloneLists(const TIDListArray &lists)
{
    TIDListArray out;
    out.reserve(lists.size());
    for (PCItemIDList p : lists)
        out.push_back(ILClone(p));
    return out;
}

// The keys that make the namespace's drop rule choose effect (Ctrl copy,
// Shift move, Ctrl+Shift link).
Qt::KeyboardModifiers KeysForEffect(int32_t effect, Qt::KeyboardModifiers others)
{
    // Clears Ctrl, Shift and Alt first, so that the keys really held cannot combine with the ones
    // set below into another effect. Further modifiers pass through unchanged.
    others &= ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    switch (effect) {
    case kEffectCopy:
        return others | Qt::ControlModifier;
    case kEffectMove:
        return others | Qt::ShiftModifier;
    case kEffectLink:
        return others | Qt::ControlModifier | Qt::ShiftModifier;
    default:
        return others;
    }
}

// The one effect of effect the source allows; when it allows none of them,
// copy, move or link in that order, as far as the source allows.
int32_t AllowedEffect(int32_t effect, Qt::DropActions possible)
{
    effect &= kEffectMask;
    // A refusal stays a refusal. Without this return the second loop would turn effect 0 into
    // something the source happens to allow.
    if (effect == 0)
        return 0;
    // Keeps the wanted effect if the source offers it. If the target wants move (2) and the source
    // offers copy and link (1 | 4), this loop finds nothing and the next one returns copy (1).
    for (int32_t e : {kEffectCopy, kEffectMove, kEffectLink})
        if ((effect & e) && (possible & Qt::DropAction(e)))
            return e;
    for (int32_t e : {kEffectCopy, kEffectMove, kEffectLink})
        if (possible & Qt::DropAction(e))
            return e;
    return 0;
}

TShiftState ShiftOf(const QDropEvent *e)
{
    TShiftState s;
    s.Keys = e->modifiers();
    s.Buttons = e->buttons();
    return s;
}

} // namespace

// Qt delivers drag events to the widget under the pointer; the panel's
// targets are widgets of other classes, so one filter hands their events to
// the panel.
class TFrame2DropEventFilter : public QObject
{
public:
    // The frame is also the QObject parent, so the filter is destroyed along with the panel it
    // points to.
    explicit TFrame2DropEventFilter(TFrame2 *frame) : QObject(frame), FFrame(frame) {}

    // Returning true stops Qt from passing the event on to the watched widget, so the item views'
    // own drag handling does not run for these four types. Other events go through untouched.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return watched->isWidgetType() && FFrame->HandleDragEvent(static_cast<QWidget *>(watched), e);
        default:
            return false;
        }
    }

private:
    TFrame2 *FFrame;
};

// ---- Operations started from the panel -------------------------------------------

std::function<void(QObject *)> TFrame2::FileOpEvent(void (TFrame2::*handler)(QObject *))
{
    // The callback holds a QPointer instead of this, because a file operation can call back after
    // the panel has been destroyed. The pointer is null by then and the call does nothing.
    return [self = QPointer<TFrame2>(this), handler](QObject *sender) {
        if (self)
            (self.data()->*handler)(sender);
    };
}

// Hides the hint, then passes the request to the controller together with this panel's three
// operation callbacks. Without a controller it returns false and starts nothing.
bool TFrame2::QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation, bool backGround,
                                        bool partOfSerie, bool srcIsParentFolder)
{
    if (GlobalTLHint)
        GlobalTLHint->hide();
    if (!MyFrmLVControler)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(
        targetPIDL, operation, FileOpEvent(&TFrame2::OnFrmFileOpCreated), FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
        FileOpEvent(&TFrame2::OnFrmFileOpDestroyed), backGround, partOfSerie, srcIsParentFolder);
}

// The same path as the overload above, except that the target is another panel's controller
// instead of an item list.
bool TFrame2::QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation, bool backGround,
                                        bool partOfSerie, bool srcIsParentFolder)
{
    if (GlobalTLHint)
        GlobalTLHint->hide();
    if (!MyFrmLVControler)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(
        target, operation, FileOpEvent(&TFrame2::OnFrmFileOpCreated), FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
        FileOpEvent(&TFrame2::OnFrmFileOpDestroyed), backGround, partOfSerie, srcIsParentFolder);
}

// The caller gives up targetID and every list in arrFullPIDL, even when nothing is launched. The
// array is passed by value, but its elements are still the caller's pointers, so anything needed
// later must be cloned before the call.
void TFrame2::DropFromPanels(PItemIDList targetID, TIDListArray arrFullPIDL, int32_t effect)
{
    // Both are ours from here on, whatever happens.
    TListGuard target(targetID);
    struct TArrayGuard
    {
        TIDListArray &A;
        ~TArrayGuard() { ILFreeArray(A); }
    } items{arrFullPIDL};

    const TOperationBetweenFrames operation = OperationOfEffect(effect);
    // A drop the target refused would otherwise open the dialog as a copy.
    if (operation == opNone || !MyFrmLVControler || !MyFrmLVControler->ModelInUseForThisFS() || arrFullPIDL.empty())
        return;
    MyFrmLVControler->ModelInUseForThisFS()->LaunchFileOperation(
        target.P, FileOpEvent(&TFrame2::OnFrmFileOpCreated), FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
        FileOpEvent(&TFrame2::OnFrmFileOpDestroyed), arrFullPIDL, operation, TShiftState(), DragDropFromThisApp, false);
}

void TFrame2::DropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID)
{
    if (MyFrmLVControler && target && targetID)
        MyFrmLVControler->DoDropDataNoPIDL(target, targetID);
}

// ---- The list ------------------------------------------------------------------------

void TFrame2::DropFileTarget1DragOver(QObject *, TShiftState shiftState, QPoint point, int32_t &effect)
{
    // Starts as a refusal, which stands if there is no controller to ask.
    effect = 0;
    if (!MyFrmLVControler)
        return;
    // Stays set until DropFileTarget1Leave clears it. A drop has to go through that method too,
    // since Qt sends no leave event after a drop.
    DragOver = true;
    MyFrmLVControler->DoDragOver(FDragData.get(), shiftState, point, effect);
}

void TFrame2::DropFileTarget1Drop(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect)
{
    // The crumb bar's point is in its own coordinates and could coincide with an unrelated item in
    // the list. (-1, -1) lies on no item, so the drop goes to the shown folder.
    if (sender && sender == TLCrumbBar1)
        point = QPoint(-1, -1);
    if (MyFrmLVControler)
        MyFrmLVControler->DoDrop(FDragData.get(), shiftState, point, effect, DragDropFromThisApp,
                                 FileOpEvent(&TFrame2::OnFrmFileOpCreated), FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
                                 FileOpEvent(&TFrame2::OnFrmFileOpDestroyed));
    // Runs with or without a controller, so that DragOver and the wait cursor do not outlive the
    // drag.
    DropFileTarget1Leave(sender);
    EndDragHoverCursor();
    // Contents and links are written by the drop itself: the list shows them
    // at once (items go through an operation, which re-reads at its end).
    if (FDragData && FDragData->PIDLs.empty() && (!FDragData->Streams.isEmpty() || !FDragData->URL.isEmpty())) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
    }
}

void TFrame2::DropFileTarget1Leave(QObject *)
{
    DragOver = false;
    if (MyFrmLVControler)
        MyFrmLVControler->DoDragLeave();
}

// ---- The crumb bar and the side-pane buttons ---------------------------------------------

void TFrame2::DropEditPathTargetDragOver(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect)
{
    if (sender && (sender == spShellTree || sender == spShellDrives)) {
        auto *button = static_cast<QToolButton *>(sender);
        const bool tree = sender == spShellTree;
        QWidget *pane = tree ? svTree : svDrives;
        // The tag is 1 from the first hover until the leave or drop and shows that the timer has
        // been started. Without it every further move event would set the timer again.
        const bool marked = button->property("tag").toInt() == 1;
        if ((pane && !pane->isHidden()) || marked) {
            // A marked button reports copy so that the drag counts as accepted while it waits;
            // DropEditPathTargetDrop still drops nothing there. An unmarked button whose pane is
            // already open refuses and starts no timer.
            effect = marked ? kEffectCopy : 0;
            return;
        }
        effect = 0;
        // Timer 1 belongs to the tree pane and timer 4 to the drives pane. DropEditPathTargetLeave
        // and DragHoverOpenSidePane use the same numbers, so all three must change together.
        SetPanelTimer(tree ? 1 : 4, kHoverOpensPaneMs);
        button->setProperty("tag", 1);
        // Qt stacks override cursors and each one needs its own restore. The flag keeps this panel
        // to one at a time.
        if (!FDragHoverCursor) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            FDragHoverCursor = true;
        }
        return;
    }

    effect = 0;
    if (!TLCrumbBar1 || !MyFrmLVControler)
        return;
    PItemIDList hit = nullptr;
    QString path;
    TLCrumbBar1->GetHitInfo(point, hit, path);
    // The list returned by the hit test is ours to free, and the guard does so on both branches
    // below.
    TListGuard folder(hit);
    if (folder.P) {
        effect = FolderEffect(FDragData.get(), folder.P, shiftState);
    } else {
        MyFrmLVControler->GetDropEffectOnPath(FDragData.get(), effect, shiftState, point);
        effect &= kEffectMask;
    }
}

void TFrame2::DropEditPathTargetDrop(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect)
{
    if (sender && (sender == spShellTree || sender == spShellDrives)) {
        // Nothing is dropped on the buttons: the hover opens the pane.
        effect = 0;
        // Also resets the tag and stops the timer, so a drop made before the two seconds are over
        // does not open the pane afterwards.
        DropEditPathTargetLeave(sender);
        return;
    }
    if (TLCrumbBar1 && MyFrmLVControler) {
        PItemIDList hit = nullptr;
        QString path;
        // Being on a crumb and having a folder list are separate results. A crumb without a list
        // drops nothing; it does not fall back to the shown folder as a point off the crumbs does.
        const bool onCrumb = TLCrumbBar1->GetHitInfo(point, hit, path);
        TListGuard folder(hit);
        TDropComboTarget *data = FDragData.get();
        if (onCrumb) {
            qDebug().noquote() << QStringLiteral("frmLV::Info - Drop over ") + path;
            if (folder.P && data && data->PIDLs.empty()) {
                DropDataNoPIDL(data, folder.P);
            } else if (folder.P && data) {
                // Worked out again from shiftState, because HandleDragEvent may have changed the
                // keys to reach an effect the source offers.
                effect = FolderEffect(data, folder.P, shiftState);
                // DropFromPanels frees both arguments. Release keeps the guard from freeing the
                // folder a second time, and the clones leave the lists in FDragData intact.
                DropFromPanels(folder.Release(), CloneLists(data->PIDLs), effect);
            }
        } else {
            // Into the shown folder, never onto the item under the pointer.
            MyFrmLVControler->DoDrop(data, shiftState, QPoint(-1, -1), effect, DragDropFromThisApp,
                                     FileOpEvent(&TFrame2::OnFrmFileOpCreated),
                                     FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
                                     FileOpEvent(&TFrame2::OnFrmFileOpDestroyed));
        }
    }
    DropEditPathTargetLeave(sender);
    if (FDragData && FDragData->PIDLs.empty() && (!FDragData->Streams.isEmpty() || !FDragData->URL.isEmpty()))
        ChangeInFolder = true;
    RefreshListIfChangeInFolder();
}

void TFrame2::DropEditPathTargetLeave(QObject *sender)
{
    EndDragHoverCursor();
    if (sender && (sender == spShellTree || sender == spShellDrives)) {
        static_cast<QWidget *>(sender)->setProperty("tag", 0);
        // Leaving the button before the timer fires cancels the opening of the pane.
        KillPanelTimer(sender == spShellTree ? 1 : 4);
        return;
    }
    if (TLCrumbBar1)
        TLCrumbBar1->DragLeave();
}

void TFrame2::EndDragHoverCursor()
{
    // Without this check, a leave that had set no wait cursor could remove one set by other code.
    if (!FDragHoverCursor)
        return;
    FDragHoverCursor = false;
    // The timer's tick may have put the default cursor back already.
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        QApplication::restoreOverrideCursor();
}

void TFrame2::DragHoverOpenSidePane(int32_t timerId)
{
    // Clears only the flag, so a later EndDragHoverCursor in the same drag leaves the cursor stack
    // alone.
    FDragHoverCursor = false;
    // The pane's state is tested again because it may have been opened while the timer ran; in
    // that case nothing happens.
    if (timerId == 1 && !TreePaneOpen()) {
        FrameEnter(this);
        SetTreePaneOpen(true);
    } else if (timerId == 4 && !DrivesPaneOpen()) {
        FrameEnter(this);
        ShowDrivesPane();
    }
}

// ---- The folder tabs ---------------------------------------------------------------------

void TFrame2::TabFolderDropPIDLTargetDragOver(QObject *, TShiftState shiftState, QPoint point, int32_t &effect)
{
    effect = 0;
    if (!TCFolderTabs || !TabFolder)
        return;
    // A result of 0 or more is a tab, whose folder decides the effect. A negative result is the
    // space outside the tabs.
    const int tab = TCFolderTabs->TabAt(point);
    if (tab >= 0) {
        TListGuard folder(ILClone(TabFolder->Items(tab)->FullPIDL));
        effect = FolderEffect(FDragData.get(), folder.P, shiftState);
        return;
    }
    // Elsewhere a single folder may become a tab of its own.
    if (FDragData && FDragData->PIDLs.size() == 1 && IsFolder(FDragData->PIDLs.front()))
        effect = kEffectLink;
}

void TFrame2::TabFolderDropPIDLTargetDrop(QObject *, TShiftState shiftState, QPoint point, int32_t &effect)
{
    // Every early return below leaves this 0, which HandleDragEvent reports to the source as a
    // drop not taken.
    effect = 0;
    if (!TCFolderTabs || !TabFolder || !MyFrmLVControler)
        return;
    TDropComboTarget *data = FDragData.get();
    const int tab = TCFolderTabs->TabAt(point);
    if (tab < 0) {
        if (!data || data->PIDLs.size() != 1)
            return;
        PCItemIDList item = data->PIDLs.front();
        const QString path = GetPathNameFromAbsoluteID(item);
        // Only paths that begin with a slash are checked on disk, so a file or a vanished folder
        // makes no tab. Items with any other kind of path pass without this check.
        if (path.startsWith(u'/') && !NativeDirectoryExists(path))
            return;
        effect = kEffectLink;
        // Fills in the tab at the last index, for example 4 when there are five, with the dropped
        // folder and this panel's current sort column, sort direction and view mode.
        TabFolder->SetTabInfos(TabFolder->Count() - 1, item, QString(), QString(), QString(), columntosort, 0,
                               MyFrmLVControler->SortOrderAsc(), static_cast<int32_t>(ViewMode()), FViewStyleWithThumb,
                               true, true, -1);
        return;
    }
    TListGuard folder(ILClone(TabFolder->Items(tab)->FullPIDL));
    if (!folder.P || !data)
        return;
    effect = FolderEffect(data, folder.P, shiftState);
    if (!data->PIDLs.empty()) {
        const TOperationBetweenFrames operation = OperationOfEffect(effect);
        if (operation == opNone || !MyFrmLVControler->ModelInUseForThisFS())
            return;
        // Unlike DropFromPanels, this call is given lists that remain owned here: the guard frees
        // the folder on return, and data lives until HandleDragEvent resets FDragData.
        MyFrmLVControler->ModelInUseForThisFS()->LaunchFileOperation(
            folder.P, FileOpEvent(&TFrame2::OnFrmFileOpCreated), FileOpEvent(&TFrame2::OnFrmFileOpLaunched),
            FileOpEvent(&TFrame2::OnFrmFileOpDestroyed), data->PIDLs, operation, shiftState, DragDropFromThisApp,
            false);
    } else if (!data->Streams.isEmpty() || !data->URL.isEmpty()) {
        MyFrmLVControler->DoDropDataNoPIDL(data, folder.P);
    }
}

// ---- Qt's drag events ----------------------------------------------------------------------

void TFrame2::InstallDropTargets()
{
    // The filter doubles as the mark that the targets are installed, so a second call changes
    // nothing.
    if (FDropEventFilter)
        return;
    FDropEventFilter = new TFrame2DropEventFilter(this);
    QList<QWidget *> targets;
    // Qt delivers an item view's drag events to its viewport, so the filter goes there, and the
    // points the list handlers receive are in viewport coordinates. HandleDragEvent treats any
    // widget it does not recognise as the list, so a new kind of target needs a branch there.
    if (frmLVSyncsManager1)
        for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(frmLVSyncsManager1->VirtualTree()),
                                        static_cast<QAbstractItemView *>(frmLVSyncsManager1->SmartView()),
                                        static_cast<QAbstractItemView *>(frmLVSyncsManager1->WinListView())})
            if (view)
                targets << view->viewport();
    // Some of these may be null; the loop skips them.
    targets << TLCrumbBar1 << spShellTree << spShellDrives << TCFolderTabs;
    for (QWidget *w : std::as_const(targets)) {
        if (!w)
            continue;
        // Without this Qt sends the widget no drag events, and the filter would have nothing to
        // catch.
        w->setAcceptDrops(true);
        w->installEventFilter(FDropEventFilter);
    }
}

// With no controller ContinueDrop keeps the value the caller set. HandleDragEvent sets it to true
// before asking the source.
void TFrame2::DropFileSource1Drop(QObject *Sender, TDragType DragType, bool &ContinueDrop)
{
    if (MyFrmLVControler)
        MyFrmLVControler->DoDragSourceOnDrop(Sender, DragType, ContinueDrop, DragDropFromThisApp);
}

bool TFrame2::ShowsFileSystem() const
{
    return MyFrmLVControler && MyFrmLVControler->ModelInUse() && MyFrmLVControler->ModelInUse()->IsWindowsFS();
}

namespace {
// Move wins over link, and anything else, 0 included, counts as copy. An effect of 3 therefore
// gives dtMove.
TDragType DragTypeOfEffect(int32_t effect)
{
    return (effect & kEffectMove) ? dtMove : (effect & kEffectLink) ? dtLink : dtCopy;
}
} // namespace

// The one entry for the filter's events. Enter and move only ask the target for an effect; a drop
// asks once more, lets the source pane step in, and then carries the drop out. It returns true on
// every path, and leave and drop both end by discarding FDragData.
bool TFrame2::HandleDragEvent(QWidget *control, QEvent *e)
{
    enum TTarget
    {
        tgList,
        tgEditPath,
        tgTabs
    } kind;
    if (control == TLCrumbBar1 || control == spShellTree || control == spShellDrives)
        kind = tgEditPath;
    else if (control == TCFolderTabs)
        kind = tgTabs;
    else
        kind = tgList;

    // Handled before the cast below because Qt's leave event is not a QDropEvent and carries
    // neither position nor data. The tabs keep no hover state, so they have nothing to undo.
    if (e->type() == QEvent::DragLeave) {
        if (kind == tgList)
            DropFileTarget1Leave(control);
        else if (kind == tgEditPath)
            DropEditPathTargetLeave(control);
        FDragData.reset();
        e->accept();
        return true;
    }

    auto *de = static_cast<QDropEvent *>(e);
    // Another program's data is read once per drag (and again at the drop,
    // which carries the final data).
    if (e->type() != QEvent::DragMove || !FDragData)
        FDragData = de->mimeData() ? TDropComboTarget::FromMimeData(*de->mimeData()) : nullptr;
    TShiftState shift = ShiftOf(de);
    const QPoint point = de->position().toPoint();
    int32_t effect = 0;
    // Asks the target without dropping anything, though the handlers may still set hover state
    // such as DragOver or the button's tag. The drop branch below cleans that up.
    auto over = [&](TShiftState s) {
        int32_t ef = 0;
        if (kind == tgList)
            DropFileTarget1DragOver(control, s, point, ef);
        else if (kind == tgEditPath)
            DropEditPathTargetDragOver(control, s, point, ef);
        else
            TabFolderDropPIDLTargetDragOver(control, s, point, ef);
        return ef & kEffectMask;
    };

    if (e->type() != QEvent::Drop) {
        effect = AllowedEffect(over(shift), de->possibleActions());
        de->setDropAction(effect ? Qt::DropAction(effect) : Qt::IgnoreAction);
        // An entered target is the one Qt sends the later moves, the leave and
        // the drop to, even where the place entered takes nothing (the items'
        // own folder, a side-pane button before its hover mark): the moves
        // say where a drop is possible.
        if (effect || e->type() == QEvent::DragEnter)
            de->accept();
        else
            de->ignore();
        return true;
    }

    // The target decides with the keys of the drop; when the source does not
    // offer that effect, the keys of one it offers make the target choose it.
    const int32_t wanted = over(shift);
    effect = AllowedEffect(wanted, de->possibleActions());
    // If the target wants move but the source offers only copy, effect becomes 1 and the keys
    // become Ctrl. The drop handler works the effect out again from these keys and so arrives at
    // copy as well.
    if (effect && effect != wanted)
        shift.Keys = KeysForEffect(effect, shift.Keys);
    // When no data could be read, a default object takes its place, so the calls below are not
    // handed a null pointer.
    if (!FDragData)
        FDragData = std::make_unique<TDropComboTarget>();
    // A drag from a pane of this window: its pane may take the drop another
    // road (an archive extracted in the background) and cancel this one.
    if (auto *source = de->mimeData()
                           ? qobject_cast<TFrame2 *>(de->mimeData()->property("troveDragSourcePane").value<QObject *>())
                           : nullptr;
        source && source->OnDropFileSourceDrop) {
        // DragOver reads true while the source's callback runs, even for a drop on the tabs or the
        // crumb bar, and then gets its earlier value back.
        const bool wasOver = DragOver;
        DragOver = true;
        bool continueDrop = true;
        source->OnDropFileSourceDrop(source, DragTypeOfEffect(effect), continueDrop);
        DragOver = wasOver;
        if (!continueDrop) {
            // The source has taken over, so the target only gets the cleanup of a leave and its
            // drop handler is skipped.
            if (kind == tgList)
                DropFileTarget1Leave(control);
            else if (kind == tgEditPath)
                DropEditPathTargetLeave(control);
            EndDragHoverCursor();
            FDragData.reset();
            // The event counts as handled, but the action tells the source that no copy, move or
            // link was made here.
            de->setDropAction(Qt::IgnoreAction);
            de->accept();
            return true;
        }
    }
    // The handlers take effect by reference: it goes in as the agreed effect and comes back as
    // what the drop reports.
    if (kind == tgList)
        DropFileTarget1Drop(control, shift, point, effect);
    else if (kind == tgEditPath)
        DropEditPathTargetDrop(control, shift, point, effect);
    else
        TabFolderDropPIDLTargetDrop(control, shift, point, effect);
    // Has to wait until the handlers return, since they work on pointers into this data.
    FDragData.reset();
    effect &= kEffectMask;
    if (effect) {
        de->setDropAction(Qt::DropAction(effect));
        de->accept();
    } else {
        de->setDropAction(Qt::IgnoreAction);
        de->ignore();
    }
    return true;
}
