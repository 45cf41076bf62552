// The main window's launcher bar: the model on tbAppBar with its items from
// "TLFavorites.ini", the big-icons command, the requests the model makes of
// the active pane (browse a folder, hand over the selection), and drops of
// items onto the bar (added as entries, or handed to the entry under them).
#include "app/frmMain.h"

#include "foundation/libTLPIDLFcts.h"
#include "launcher/uAppBar.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "models/uDragDropAdapters.h"
#include "panel/frmLV.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QToolBar>

namespace {

// The launcher bar as a drop target: the window decides what a drag over it
// and a drop on it mean.
class TAppBarDropFilter : public QObject
{
public:
    // The bar becomes the filter's parent, so Qt deletes the filter together with the bar. The
    // window is only pointed to, not owned.
    TAppBarDropFilter(TfrmMainGui *window, QToolBar *bar) : QObject(bar), FWindow(window) {}

protected:
    // Returning true ends the handling here, so the toolbar itself does not see these drag and
    // drop events. Every other event type goes on to the base class untouched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both event
            // types.
            auto *e = static_cast<QDragMoveEvent *>(event);
            const uint32_t effect = FWindow->DropPIDLTargetAppBarDragOver(e->modifiers(), e->position().toPoint());
            if (effect == DROPEFFECT_NONE || !e->mimeData()) {
                e->ignore();
            } else {
                // The drop action tells the drag source and the cursor which operation is on
                // offer, so it has to follow the effect the window just worked out.
                e->setDropAction(effect == DROPEFFECT_MOVE   ? Qt::MoveAction
                                 : effect == DROPEFFECT_LINK ? Qt::LinkAction
                                                             : Qt::CopyAction);
                e->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData())
                FWindow->DropPIDLTargetAppBarDrop(e->modifiers(), e->position().toPoint(), *e->mimeData());
            e->acceptProposedAction();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TfrmMainGui *FWindow;
};

} // namespace

void TfrmMainGui::CreateAppBarActions()
{
    // The action's existence marks the setup as done, so a second call neither adds it nor
    // connects it twice.
    if (Act(QStringLiteral("ActDisplayAppBarWithBigIcons")))
        return;
    QAction *big = NewAction(QStringLiteral("ActDisplayAppBarWithBigIcons"),
                             QStringLiteral("Display big icons in AppBar"), {}, {}, true);
    big->setChecked(TrovelanderSetting::DisplayAppBarWithBigIcons);
    // Qt emits triggered when the user activates the action but not on setChecked, so setting the
    // initial check mark does not write the ini file.
    connect(big, &QAction::triggered, this, [this](bool checked) {
        TrovelanderSetting::DisplayAppBarWithBigIcons = checked;
        // Before AppBarStartUp has run there is no bar to change. The setting alone is stored
        // then, and AppBarStartUp applies it.
        if (AppBarManager) {
            AppBarManager->SetLargeIcons(checked);
            AppBarManager->SaveToIni();
        }
    });
}

// Runs once and needs tbAppBar to exist. CreateAppBarActions should come first, because the
// big-icons action is looked up by name here.
void TfrmMainGui::AppBarStartUp()
{
    if (AppBarManager || !tbAppBar)
        return;
    AppBarManager = new TAppBar(tbAppBar);
    AppBarManager->setObjectName(QStringLiteral("AppBarManager"));
    // The file name is appended without a separator, so TLIniFolderPath must already end with one.
    // Path and section are both set before LoadFromIni.
    AppBarManager->SetIniPath(TrovelanderSetting::TLIniFolderPath + QStringLiteral("TLFavorites.ini"));
    AppBarManager->SetIniSection(QStringLiteral("AppBar"));
    AppBarManager->BigIconsAction = Act(QStringLiteral("ActDisplayAppBarWithBigIcons"));
    AppBarManager->LoadFromIni();
    AppBarManager->OnFolderToBrowse = [this](QObject *sender, PCItemIDList folder, PCItemIDList preselect) {
        AppBarOnFolderToBrowse(sender, folder, preselect);
    };
    AppBarManager->OnAppBarNeedsSelectedFiles = [this](QObject *sender, TAppBarDragSource &source) {
        OnAppBarNeedsSelectedFiles(sender, source);
    };
    AppBarManager->OnBeep = [this] { MainBeep(MB_OK); };
    AppBarManager->SetLargeIcons(TrovelanderSetting::DisplayAppBarWithBigIcons);
    CheckAct("ActDisplayAppBarWithBigIcons", TrovelanderSetting::DisplayAppBarWithBigIcons);
    // An empty bar would show as an empty strip with a grip.
    if (AppBarManager->Count() == 0)
        tbAppBar->setVisible(false);
    // isHidden reports whether the bar itself was hidden, so the check mark is right even while
    // the main window is not yet on screen, when isVisible would be false.
    CheckAct("ActShowHideAppBar", !tbAppBar->isHidden());
    // Qt delivers drag events only to widgets that accept drops; without this the filter would get
    // none.
    tbAppBar->setAcceptDrops(true);
    tbAppBar->installEventFilter(new TAppBarDropFilter(this, tbAppBar));
}

void TfrmMainGui::AppBarOnFolderToBrowse(QObject *, PCItemIDList aFullPIDL, PCItemIDList PreselectPIDL)
{
    if (TFrame2 *pane = ActivePane(true))
        pane->ChangePath(aFullPIDL, PreselectPIDL);
}

void TfrmMainGui::OnAppBarNeedsSelectedFiles(QObject *, TAppBarDragSource &aDragSourceToFill)
{
    TFrame2 *pane = ActivePane(false);
    if (!pane || !pane->Controler())
        return;
    TDropPIDLSource source;
    pane->Controler()->BeginDrag(&source);
    // Each list changes hands: the pointer goes to the launcher's source and is nulled in the
    // local one, so that only one of them still holds it.
    for (PItemIDList &pidl : source.PIDLs) {
        aDragSourceToFill.PIDLs.push_back(pidl);
        pidl = nullptr;
    }
    source.PIDLs.clear();
}

// The effect and the index are read together. LINK with -1 means empty bar space, NONE with -1
// means no bar or a foreign item, and an index of 0 or more names the entry under the point.
uint32_t TfrmMainGui::GetAppBarDropEffect(const QPoint &point, Qt::KeyboardModifiers modifiers, int &hoveredIndex)
{
    hoveredIndex = -1;
    if (!AppBarManager || !tbAppBar)
        return DROPEFFECT_NONE;
    QAction *item = tbAppBar->actionAt(point);
    if (!item)
        return FAppBarDropEffect = DROPEFFECT_LINK;
    hoveredIndex = AppBarManager->IndexOfAction(item);
    if (hoveredIndex < 0)
        return DROPEFFECT_NONE; // none of the launcher's items
    const PRecAppBar rec = AppBarManager->Items(hoveredIndex);
    uint32_t effect = DROPEFFECT_NONE;
    // An entry without a FullPidl takes any drop; the others are asked first whether they are a
    // drop target. Shift then gives MOVE, and no Shift gives COPY.
    if (rec && (!rec->FullPidl || IsDropTarget(rec->ShellFolder, rec->SimplePIDL)))
        effect = modifiers.testFlag(Qt::ShiftModifier) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return FAppBarDropEffect = effect;
}

uint32_t TfrmMainGui::DropPIDLTargetAppBarDragOver(Qt::KeyboardModifiers modifiers, const QPoint &point)
{
    int hovered = -1;
    return GetAppBarDropEffect(point, modifiers, hovered);
}

// Returns the index at which to insert, or -1 to append.
int TfrmMainGui::AppBarInsertionIndex(const QPoint &point) const
{
    // The nearest item to the left: the new entries go after it (at the end
    // after the last one).
    const int count = AppBarManager->Count();
    for (int x = point.x(); x >= 0; --x)
        if (QAction *a = tbAppBar->actionAt(QPoint(x, point.y()))) {
            const int index = AppBarManager->IndexOfAction(a);
            // With three entries, a point to the right of entry 0 gives 1, while one to the right
            // of entry 2 gives 3, which is not below the count and so becomes -1.
            if (index >= 0)
                return index + 1 >= count ? -1 : index + 1;
        }
    // Nothing to the left: the first item just to the right, then one a
    // little higher, takes them before it.
    QList<QPoint> right;
    for (int dx = 0; dx <= 5; ++dx)
        right << QPoint(point.x() + dx, point.y());
    right << QPoint(point.x() + 6, point.y() - 2);
    for (const QPoint &p : right)
        if (QAction *a = tbAppBar->actionAt(p)) {
            const int index = AppBarManager->IndexOfAction(a);
            if (index >= 0)
                return index;
        }
    return -1;
}

void TfrmMainGui::DropPIDLTargetAppBarDrop(Qt::KeyboardModifiers modifiers, const QPoint &point, const QMimeData &data)
{
    int hovered = -1;
    // Worked out afresh from the drop point and the keys held now, not taken from the last drag
    // move.
    const uint32_t effect = GetAppBarDropEffect(point, modifiers, hovered);
    if (effect == DROPEFFECT_NONE)
        return;
    // This object must live until the end of the method, since lists below is only a reference
    // into it.
    const std::unique_ptr<TDropComboTarget> dropped = TDropComboTarget::FromMimeData(data);
    if (!dropped || dropped->PIDLs.empty())
        return;
    const TIDListArray &lists = dropped->PIDLs;
    if (hovered < 0) {
        // Found once, before the loop starts changing the bar's layout.
        const int at = AppBarInsertionIndex(point);
        for (PCItemIDList pidl : lists) {
            if (at < 0)
                AppBarManager->AppendAppToBar(pidl, true);
            else
                AppBarManager->InsertIntoBar(pidl, at);
        }
        AppBarManager->SaveToIni();
    } else if (!AppBarManager->Items(hovered)->FullPidl) {
        for (PCItemIDList pidl : lists)
            AppBarManager->InsertIntoBar(pidl, hovered);
        AppBarManager->SaveToIni();
    } else {
        QStringList files;
        for (PCItemIDList pidl : lists) {
            // Items without a file system path are left out, so files can be shorter than lists,
            // which still carries everything.
            const QString path = GetPathNameFromAbsoluteID(pidl);
            if (!path.isEmpty())
                files << path;
        }
        // A folder returned here is the destination for the file operation below; null means there
        // is none to start.
        PCItemIDList folder = AppBarManager->ExecuteAppWithParams(hovered, lists, int(effect), files);
        TFrame2 *left = Frame21;
        if (folder && left && left->Controler() && left->Controler()->ModelInUseForThisFS()) {
            // Over an entry the effect is COPY or MOVE, so a plain drop becomes opCopy and one
            // with Shift opMoveRename.
            const TOperationBetweenFrames operation = effect == DROPEFFECT_COPY   ? opCopy
                                                      : effect == DROPEFFECT_MOVE ? opMoveRename
                                                      : effect == DROPEFFECT_LINK ? opLink
                                                                                  : opNone;
            // The callbacks may run after the pane is gone. QPointer turns null when that happens,
            // and the hook then does nothing.
            const QPointer<TFrame2> pane(left);
            auto hook = [pane](void (TFrame2::*handler)(QObject *)) {
                return [pane, handler](QObject *sender) {
                    if (pane)
                        (pane.data()->*handler)(sender);
                };
            };
            if (operation != opNone)
                left->Controler()->ModelInUseForThisFS()->LaunchFileOperation(
                    folder, hook(&TFrame2::OnFrmFileOpCreated), hook(&TFrame2::OnFrmFileOpLaunched),
                    hook(&TFrame2::OnFrmFileOpDestroyed), lists, operation, TShiftState(), true, false);
        }
    }
    // Reached after any of the three branches above, but not after the early returns.
    if (TFrame2 *pane = ActivePane(false))
        pane->OnFrmFileOpLaunched(this);
}
