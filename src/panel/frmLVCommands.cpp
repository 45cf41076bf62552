// The commands a user runs on one panel: selection, sorting, clipboard,
// rename, properties, the item menu with the panel's own extra entries, the
// folder menu and the menu of archive and FTP items, the filters, and the
// settings that change how the list is built.
#include "panel/frmLV.h"

#include "foundation/TLCommons.h"
#include "foundation/libShellLink.h"
#include "foundation/libShellNew.h"
#include "foundation/uClipboardFiles.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmFilter.h"
#include "models/frmLVControler.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uShellContextMenu.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

// Result codes of the controller's menu that mean "no shell menu here".
constexpr int32_t NonFSMenuFirst = 65532;
// The controller's answers from 65532 upwards open the panel's own menu instead of a shell menu.
// Of these, 65535 alone leaves rename, delete and cut enabled; 65533, say, shows the same menu
// with those three greyed.
constexpr int32_t NonFSMenuRenamable = 65535;

// The object name, not the translated caption, is what the popup handlers look an entry up by with
// findChild, so renaming an entry here means renaming it there too. The caller connects the entry
// if the panel itself handles it.
QAction *NewEntry(QMenu *menu, const char *name, const QString &caption)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Masks made only of "*" and "." (such as "*.*") filter nothing.
TFilterAttributes WithoutEmptyMasks(const TFilterAttributes &filterRec)
{
    // Works on a copy, so the caller's record keeps its flag. "*.*" loses its stars and becomes
    // ".", which switches the name filter off, as does an empty mask or one of stars and blanks;
    // "*.txt" becomes ".txt" and stays active. The mask text itself and the date and attribute
    // criteria are left as they were.
    TFilterAttributes copy = filterRec;
    QString masks = copy.CurFilterFN;
    masks.remove(QLatin1Char('*'));
    masks = masks.trimmed();
    if (masks.isEmpty() || masks == QLatin1String("."))
        copy.bFilterOnFN = false;
    return copy;
}

} // namespace

// ---- Selection ----------------------------------------------------------------------

void TFrame2::SelectAll(QObject *, bool withFolders)
{
    if (!MyFrmLVControler)
        return;
    // The controller changes the selection first; the repaint and the status line after it then
    // show the new state.
    MyFrmLVControler->SelectAll(withFolders);
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::DeselectAll(QObject *)
{
    if (!MyFrmLVControler)
        return;
    // Put aside first, so that "Restore selection" can bring it back.
    SaveCurrentSelection();
    MyFrmLVControler->DeselectAll();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::Inverserlaselection(QObject *)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->InvertSelection();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

// ---- Rename, parent, sort --------------------------------------------------------------

void TFrame2::RenameFocused()
{
    // The tip goes away before the checks, so it is hidden even when nothing can be renamed.
    HideInfoTip();
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    // The folder tree renames its own nodes once it exists; its stand-in has none.
    if (frmShellTree1 && frmShellTree1->Control() && frmShellTree1->Control()->hasFocus())
        return;
    // The index is taken before the list receives the focus, so the item renamed is the one that
    // was focused when the command came.
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    FocusListControl();
    if (!ValidItem(focused))
        return;
    // The ".." row is refused even if the model calls it renamable, because it stands for the
    // parent folder and not for an item of this one.
    if (!MyFrmLVControler->ItemRenamable(focused) || MyFrmLVControler->ItemIsUpDirDotDot(focused)) {
        Beep();
        return;
    }
    frmLVSyncsManager1->EditBegin(focused, MyFrmLVControler->ItemDisplayNameForRenaming(focused));
    // While the edit box is open the panel reports itself as not focused, just as it does when the
    // crumb bar is being edited.
    NotifyProperty(pcFrame2Focused, false);
}

void TFrame2::GoUpDir()
{
    tbToolParentPathClick(this);
}

// Stores the order in the controller and in the panel's own SortOrderAsc and columntosort, which
// later re-sorts (after a size count or a changed sort setting) pass back in. With
// applyImmediately false it stops there, and the rows keep their places until something sorts
// them.
void TFrame2::SortList(int32_t columnIndex, bool ascending, bool applyImmediately)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetSortOrderAsc(ascending);
    MyFrmLVControler->SetSortColumn(columnIndex);
    SortOrderAsc = ascending;
    columntosort = columnIndex;
    if (!applyImmediately)
        return;
    // The sort moves the focus; that must not extend the selection with
    // whatever key happens to be held.
    const bool ignoreKeys = IgnoreKeyboardPressWhenFocusChanges;
    // The old value is put back on both ways out, by the catch block when the sort throws and by
    // the line after it otherwise. It is restored and not simply cleared, since a caller may
    // already have set the flag.
    IgnoreKeyboardPressWhenFocusChanges = true;
    try {
        MyFrmLVControler->SortList(columnIndex);
    } catch (...) {
        IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
        throw;
    }
    IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
}

// Chooses the direction for a newly picked column. Picking the current sort column again reverses
// it, a date column starts descending and another column starts ascending. So a name column picked
// twice runs ascending, then descending, and a date column picked next begins with the newest.
void TFrame2::SortListItems(int32_t column)
{
    if (!MyFrmLVControler)
        return;
    // A sort moves rows, so an open rename box is closed before its item can land on another row.
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->EditStop();
    columntosort = column;
    bool ascending = true;
    if (column == MyFrmLVControler->SortColumn())
        ascending = !MyFrmLVControler->SortOrderAsc();
    else if (MyFrmLVControler->ColumnIsDate(column))
        ascending = false; // newest first
    SortList(column, ascending, true);
}

// Goes through the handler of a header click, as a left click without modifier keys, so the menu
// and the header follow the same rules for direction.
void TFrame2::MenuSort(int32_t columnTag)
{
    OnLVQueryHeaderClick(columnTag, Qt::LeftButton, TLVShiftState{}, 0, 0);
}

// Starts a count of folder sizes, for the focused folder or for all rows. It only prepares the run
// and starts the first folder: DirSizeNextFolder and DirSizeFolderDone then take turns through the
// event loop until DirSizeFinish. A visible PanelInfoSizeDir means a count is under way, and a
// second request is ignored.
void TFrame2::CalcDirSize(bool allFolders)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1 || !PanelInfoSizeDir)
        return;
    if (PanelInfoSizeDir->isVisible())
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    const int32_t focused = lv->GetFocusedItemIndex();

    // Space's ordinary meaning: outside the report view, and for anything
    // but an unselected folder, the focused item's selection flips.
    if (ViewMode() != vmReport ||
        (!allFolders && (!ValidItem(focused) || !c->ItemFolder(focused) || c->ItemSelected(focused)))) {
        if (ValidItem(focused)) {
            c->SetItemSelected(focused, !c->ItemSelected(focused));
            lv->RepaintItem(focused);
            // Space reaches here as a window command too, past the list's
            // own key handling that keeps the count up to date.
            SetAppHintToSelectionState();
        }
        return;
    }
    if (!c->CanCalcDirSize())
        return;
    // For a single folder the branch above has already dealt with an invalid row, a file and a
    // selected folder. What is still turned away here is the ".." row, whose size would be that of
    // the parent folder.
    if (!allFolders &&
        (!ValidItem(focused) || c->ItemIsUpDirDotDot(focused) || c->ItemSelected(focused) || !c->ItemFolder(focused)))
        return;

    // The panel is sized and centred before it is shown, so it does not appear at an old place
    // first.
    frmLVSyncsManager1Resize();
    PanelInfoSizeDir->show();
    PanelInfoSizeDir->raise();
    if (PanelInfoSizeDir->isEnabled() && PanelInfoSizeDir->isVisible())
        PanelInfoSizeDir->setFocus(Qt::OtherFocusReason);

    // FDirSizeNext and FDirSizeEnd bound the rows still to visit, both inclusive: 0 to 9 for all
    // of ten rows, 4 to 4 for focused row 4. An empty list gives 0 to -1, so the loop finds
    // nothing and the run finishes at once.
    FDirSizeAll = allFolders;
    FDirSizeFocused = focused;
    FDirSizeNext = allFolders ? 0 : focused;
    FDirSizeEnd = allFolders ? c->Count() - 1 : focused;
    FDirSizeLast = FDirSizeEnd;
    FDirSizeActive = true;
    // Each run gets a number of its own, which its callbacks carry, so an answer from run 1 that
    // arrives during run 2 is recognised and dropped. Zero means "no run", as DirSizeDrop sets it,
    // and a counter that wraps round steps over it.
    FDirSizeRunId = ++FDirSizeRunCounter;
    if (FDirSizeRunId == 0)
        FDirSizeRunId = ++FDirSizeRunCounter;
    DirSizeNextFolder();
}

// Looks for the next row that can be counted and starts it, then returns to the event loop. Files,
// the ".." row and items that ItemIsWinFS rejects are passed over. When no row is left, or a count
// cannot be started, the whole run ends.
void TFrame2::DirSizeNextFolder()
{
    TFrmLVControler *c = MyFrmLVControler.get();
    while (FDirSizeNext <= FDirSizeEnd) {
        // The position moves on before the count starts, so when DirSizeFolderDone calls back in
        // here the search resumes after this row and does not count it twice.
        const int32_t i = FDirSizeNext++;
        if (!ValidItem(i) || !c->ItemFolder(i) || !c->ItemIsWinFS(i) || c->ItemIsUpDirDotDot(i))
            continue;
        ScrollRowIntoView(i);
        const uint32_t runId = FDirSizeRunId;
        // The answer may come after the panel has been destroyed. The guarded pointer is null by
        // then, and the callback does nothing.
        const QPointer<TFrame2> self(this);
        const bool started = c->DirSize(i, [self, runId, i](bool counted) {
            if (self)
                self->DirSizeFolderDone(runId, i, counted);
        });
        if (!started)
            DirSizeFinish();
        // The answer comes back through the event loop, one folder at a time.
        return;
    }
    DirSizeFinish();
}

// Takes the answer for one folder. Answers of a dropped, finished or earlier run are ignored. The
// run goes on only if the folder was counted and the panel is still visible, so hiding the panel
// is enough to stop after the current folder.
void TFrame2::DirSizeFolderDone(uint32_t runId, int32_t index, bool counted)
{
    if (!FDirSizeActive || runId != FDirSizeRunId || !MyFrmLVControler)
        return;
    if (counted && PanelInfoSizeDir->isVisible()) {
        frmLVSyncsManager1->RepaintItem(index);
        FDirSizeLast = index;
        DirSizeNextFolder();
        return;
    }
    DirSizeFinish();
}

// Ends a run, whether complete or broken off: updates selection and focus, closes the panel and
// sorts again if needed. The active flag is cleared first, because moving the focus and closing
// the panel can lead back here, and the second call must find nothing to do.
void TFrame2::DirSizeFinish()
{
    if (!FDirSizeActive)
        return;
    FDirSizeActive = false;
    TFrmLVControler *c = MyFrmLVControler.get();
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    // With a single folder the key press also flips the selection, as it does for any other item.
    // It waits until now because a selected folder would not have been accepted for counting.
    if (!FDirSizeAll && ValidItem(FDirSizeFocused)) {
        c->SetItemSelected(FDirSizeFocused, !c->ItemSelected(FDirSizeFocused));
        lv->RepaintItem(FDirSizeFocused);
    }
    // The key that started the count has long been handled: the status line
    // learns of the new selection and the counted sizes only now.
    SetAppHintToSelectionState();
    // The focus goes to the last folder counted. With folders in rows 2 and 5 of ten, that is row
    // 5; if none was counted it is still the end row, 9. The range check covers an empty list (-1)
    // and a list that became shorter during the run.
    if (FDirSizeLast >= 0 && FDirSizeLast < c->Count()) {
        QScopedValueRollback<bool> ignore(IgnoreKeyboardPressWhenFocusChanges, true);
        c->SetFocusedItem(FDirSizeLast);
        lv->MakeVisible(FDirSizeLast, false);
    }
    lv->RepaintAll();
    FocusListControl();
    PanelInfoSizeDirExit();
    // The rows were ordered before these sizes were known, so a list sorted by size has to be
    // sorted again, in the same direction.
    if (c->ColumnIsSize(columntosort))
        SortList(columntosort, SortOrderAsc, true);
}

// Abandons a run without touching selection, focus or order, unlike DirSizeFinish. A late answer
// then fails the active test in DirSizeFolderDone and changes nothing.
void TFrame2::DirSizeDrop()
{
    FDirSizeActive = false;
    FDirSizeRunId = 0;
    if (PanelInfoSizeDir)
        PanelInfoSizeDir->hide();
}

void TFrame2::PanelInfoSizeDirExit(QObject *)
{
    // Hiding the focused panel moves the focus, which would come back here.
    if (FInDirSizeExit)
        return;
    // Set for the whole of the exit, and reset when the scope ends, so a nested call caused by the
    // moving focus returns at once.
    QScopedValueRollback<bool> inExit(FInDirSizeExit, true);
    if (MyFrmLVControler)
        MyFrmLVControler->AbortCalcDirSize();
    if (PanelInfoSizeDir)
        PanelInfoSizeDir->hide();
}

void TFrame2::frmLVSyncsManager1Resize(QObject *)
{
    if (!PanelInfoSizeDir || !frmLVSyncsManager1)
        return;
    const QSize list = frmLVSyncsManager1->size();
    // The panel takes the list's width up to 320 scaled pixels, and never less than 1. At a scale
    // of 1, a list 500 wide gives a panel 320 wide, placed 90 pixels from the list's left edge.
    const int width = std::max(1, std::min(list.width(), PxlDPI(320)));
    // The height is the one the layout needs at this width, since wrapped text grows taller as the
    // panel gets narrower. The minimum hint is the floor, whatever the layout answers.
    const int height = std::max(PanelInfoSizeDir->minimumSizeHint().height(),
                                PanelInfoSizeDir->layout() ? PanelInfoSizeDir->layout()->totalHeightForWidth(width)
                                                           : PanelInfoSizeDir->sizeHint().height());
    PanelInfoSizeDir->resize(width, height);
    const QPoint origin = frmLVSyncsManager1->pos();
    PanelInfoSizeDir->move(origin.x() + (list.width() - width) / 2, origin.y() + (list.height() - height) / 2);
}

void TFrame2::ScrollRowIntoView(int32_t index)
{
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    QAbstractItemView *view = lv->CurrentListView();
    if (!view)
        return;
    const int clientHeight = view->viewport()->height();
    const QRect r = lv->GetDisplayRect(index);
    if (r.isEmpty())
        return;
    // A row above the view is brought exactly to its top edge: offset 300 and row top -40 give
    // 260. A row below makes the view advance by its full height instead, from 300 to 500 for a
    // view 200 high, so a count running down the list scrolls by pages and not at each folder.
    const int y = lv->OffsetXY().y();
    if (r.top() < 0)
        lv->SetVertOffset(y + r.top());
    else if (r.bottom() > clientHeight)
        lv->SetVertOffset(y + clientHeight);
    // A view that scrolls by rows rather than pixels may still miss it.
    const QRect after = lv->GetDisplayRect(index);
    if (after.top() < 0 || after.bottom() > clientHeight)
        lv->MakeVisible(index, true);
}

bool TFrame2::frmExtractThumb(int32_t idx, bool allowIconOnly)
{
    if (!ValidItem(idx))
        return false;
    return MyFrmLVControler->GenerateThumbnails(idx, allowIconOnly);
}

// ---- Clipboard -----------------------------------------------------------------------

void TFrame2::RunWithCursor(Qt::CursorShape shape, const std::function<void()> &work)
{
    // An override cursor needs a GUI application; under a plain QCoreApplication the work runs
    // without one.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(QCursor(shape));
    // Qt stacks override cursors, so each one set must be removed exactly once. Doing it in a
    // destructor also covers work that throws, which would otherwise leave the wait cursor on the
    // whole application.
    struct TRestore
    {
        bool Gui;
        ~TRestore()
        {
            if (Gui)
                QApplication::restoreOverrideCursor();
        }
    } restore{gui};
    work();
}

void TFrame2::tbClipCutFileClick(QObject *)
{
    if (!MyFrmLVControler)
        return;
    RunWithCursor(Qt::WaitCursor, [this] { MyFrmLVControler->CutItemsToClipboard(DropFileSource1); });
}

void TFrame2::tbClipCopyFileClick(QObject *)
{
    if (!MyFrmLVControler)
        return;
    RunWithCursor(Qt::BusyCursor, [this] { MyFrmLVControler->CopyItemsToClipboard(DropFileSource1); });
}

void TFrame2::tbClipPasteFileClick(QObject *)
{
    if (!MyFrmLVControler)
        return;
    // The watcher may show the pasted items even when the paste fails half way.
    struct TAllowRefresh
    {
        TFrame2 *F;
        ~TAllowRefresh() { F->WatchCanRefresh = true; }
    } allow{this};
    // The guard above acts when the function is left: normally after the refresh below, so the
    // watcher is let back in once the list is up to date. If the paste throws, the refresh is
    // skipped but the watcher is still let back in.
    RunWithCursor(Qt::WaitCursor, [this] { MyFrmLVControler->PasteItemFromClipboard(nullptr); });
    // The paste has ended (it waits for its worker): the folder shows what it
    // holds now, whatever the watcher saw while the copy ran.
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
}

std::unique_ptr<QStringList> TFrame2::ReturnFileSelectedArray(bool bFullPath, bool allowPartial, bool focusedFileOnly)
{
    if (!MyFrmLVControler)
        return nullptr;
    return MyFrmLVControler->ForceSelectionToRealShellAndReturnList(bFullPath, allowPartial, focusedFileOnly);
}

// ---- Properties, crumb edit, refresh ------------------------------------------------------

void TFrame2::ShowDirProperties(QObject *)
{
    if (MyFrmLVControler)
        MyFrmLVControler->ShowProperties(true);
}

void TFrame2::proprietesFocusedClick(QObject *)
{
    if (MyFrmLVControler)
        MyFrmLVControler->ShowProperties(false);
}

void TFrame2::EditCrumb(QObject *)
{
    if (TLCrumbBar1)
        TLCrumbBar1->SetEditing(true);
}

void TFrame2::Rafraichir1Click(QObject *)
{
    tbToolRefreshClick(this, true);
}

// ---- Item menu -------------------------------------------------------------------------

void TFrame2::ContextPopup(bool invokedThroughKeyboard, bool forParentFolder)
{
    HideInfoTip();
    // Must be set before the menu opens: OnShellCtxtMenuReturned reads it to tell whether "add to
    // favourites" means the folder or the focused item.
    FContextMenuReturnsForParentFolder = forParentFolder;
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    QPoint pos = QCursor::pos();
    if (invokedThroughKeyboard && forParentFolder) {
        pos = lv->LVClientToScreen(QPoint(1, 1));
    } else if (invokedThroughKeyboard) {
        // From the keyboard the menu opens at the lower left corner of the focused row, so the
        // item stays readable: a row at top 40 and 20 high puts it at 60.
        const QRect r = lv->GetDisplayRect(lv->GetFocusedItemIndex());
        pos = lv->LVClientToScreen(QPoint(r.left(), r.top() + r.height()));
    }
    const int32_t result =
        MyFrmLVControler->ContextMenuPopUp(pos, forParentFolder, [this](QObject *s) { OnShellCtxtMenuReturned(s); });
    if (result >= NonFSMenuFirst)
        ShowNonFSMenu(pos, result);
}

void TFrame2::ShowNonFSMenu(QPoint pos, int32_t result)
{
    InitPanelCommands();
    const bool renamable = result == NonFSMenuRenamable;
    for (const char *name : {"NonFSRename", "NonFSDelete", "NonFSCutToClipBoard"})
        if (auto *a = PopupCtxtNonFS->findChild<QAction *>(QLatin1String(name)))
            a->setEnabled(renamable);
    // exec emits aboutToShow, which brings the paste entry up to date. The test hook shows no menu
    // and gets no such signal, so the handler is called by hand.
    if (FMenuExecForTests) {
        PopupCtxtNonFSPopup(PopupCtxtNonFS);
        FMenuExecForTests(*PopupCtxtNonFS, pos);
    } else {
        PopupCtxtNonFS->exec(pos);
    }
}

void TFrame2::DisplayFocusedItemCtxtPopup(QPoint screenPoint)
{
    if (!frmLVSyncsManager1)
        return;
    // OnLVContextPopup gets the point relative to the viewport, not to the screen. Without a
    // current view there is nothing to map against and the point is passed on unchanged.
    const QPoint client = frmLVSyncsManager1->CurrentListView()
                              ? frmLVSyncsManager1->CurrentListView()->viewport()->mapFromGlobal(screenPoint)
                              : screenPoint;
    OnLVContextPopup(frmLVSyncsManager1->GetFocusedItemIndex(), client);
}

void TFrame2::TLCrumbContextPopup(QObject *, QPoint mousePos, bool &handled)
{
    Q_UNUSED(handled);
    if (!TLCrumbBar1 || TLCrumbBar1->Editing())
        return;
    FContextMenuReturnsForParentFolder = true;
    // The stand-in bar has no crumbs of its own to hit: the whole bar stands
    // for the folder it shows.
    PCItemIDList shown = MyFrmLVControler ? MyFrmLVControler->FullPIDL() : nullptr;
    // The shell menu is used only while the model in use is the one for this file system. In other
    // places ContextPopup decides, and may end in the panel's own menu.
    if (shown && MyFrmLVControler->ModelInUse() == MyFrmLVControler->ModelInUseForThisFS()) {
        // The menu works on its own copy of the id list, because the list behind FullPIDL belongs
        // to the controller and can change with the folder.
        TPidlGuard copy(ILClone(shown));
        TShellCtxtMenuManager *m = GetShellCtxtMenuManager(this, window());
        m->Clear();
        m->OnShellCtxtMenuReturned = [this](QObject *s) { OnShellCtxtMenuReturned(s); };
        m->AddFullPidl(copy.P);
        m->ShowMenu(mousePos.x(), mousePos.y());
    } else {
        ContextPopup(mousePos == QPoint(-1, -1), true);
    }
    WatchCanRefresh = true;
}

// Acts on the choice made in a shell menu. Results from 0 up to CtxtMenuOwnEntry0 are verbs the
// shell has already carried out, so at most a refresh follows; the named results are the panel's
// own entries. Anything that opens an editor or a dialog, or deletes, is posted as a message and
// runs after the menu's call has returned.
void TFrame2::OnShellCtxtMenuReturned(QObject *sender)
{
    auto *manager = qobject_cast<TShellCtxtMenuManager *>(sender);
    if (!manager || !MyFrmLVControler || !frmLVSyncsManager1)
        return;
    // The keys as they are when the menu closes, not when the action runs.
    const Qt::KeyboardModifiers keys = CurrentKeyboardModifiers();
    TFrmLVControler *c = MyFrmLVControler.get();
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    const bool hasFocused = ValidItem(focused);
    const int32_t result = manager->LastResult;
    if (result == CtxtMenuNothing)
        return;
    if (result >= 0 && result < CtxtMenuOwnEntry0) {
        WatchCanRefresh = true;
        // No watcher follows a virtual folder (the Trash): what the verb
        // changed there (an item restored or deleted) is read again, once
        // the menu's own call has returned (the model is still in it).
        if (c->PathIsVirtualFolder())
            QTimer::singleShot(0, this, [this] {
                // Checked again because the user may have left the virtual folder, or the panel
                // become busy, before the timer fires.
                if (MyFrmLVControler && MyFrmLVControler->PathIsVirtualFolder() && !PanelIsBusy())
                    tbToolRefreshClick(this, false);
            });
        return;
    }
    switch (result) {
    case CtxtMenuOwnEntry0: {
        if (!hasFocused)
            return;
        // The default entry is replayed as a key press, so it takes the same path as the keyboard:
        // Backspace for "..", Return for a folder. A file goes to the quick view, or gets Return
        // as well when nobody listens to OnPropertyChanged.
        int key = 0;
        if (c->ItemIsUpDirDotDot(focused))
            key = Qt::Key_Backspace;
        else if (c->ItemFolder(focused) || !OnPropertyChanged)
            key = Qt::Key_Return;
        if (key) {
            OnLVQueryKeyDown(key, TLVShiftState{});
            return;
        }
        OnPropertyChanged(this, pcQueryQuickView, true);
        return;
    }
    case CtxtMenuOwnEntry1: {
        if (!OnQueryAddToFavorites)
            return;
        if (FContextMenuReturnsForParentFolder) {
            if (PCItemIDList self = c->FullPIDL())
                OnQueryAddToFavorites(this, self, c->DisplayName());
        } else if (hasFocused) {
            if (const TFullIDList item = c->ItemFullPIDL(focused); item.Get())
                OnQueryAddToFavorites(this, item, c->ItemDisplayName(focused));
        }
        return;
    }
    // Two different entries share this slot, and the caption the menu was given tells which one
    // was shown. The comparison therefore depends on both sides using the same translated text.
    case CtxtMenuOwnEntry2:
        if (manager->StringToAdd2 == TLText("TLListCreateItem"))
            QCoreApplication::postEvent(this, new TLMessageEvent(WM_TLSHOWCREATEITEMDIALOG, 0, -2));
        else if (OnQueryHashVT)
            OnQueryHashVT(this);
        return;
    case CtxtMenuRename:
        QCoreApplication::postEvent(this, new TLMessageEvent(WM_TLRENAMEFOCUSED));
        return;
    case CtxtMenuFind: {
        if (!OnQuerySearch || !hasFocused)
            return;
        QStringList paths{c->ItemFileName(focused, true)};
        OnQuerySearch(this, paths);
        return;
    }
    case CtxtMenuDelete:
        // Listeners hear of the deletion before the message is queued. Shift held as the menu
        // closed selects the kill message instead of the recycle one.
        NotifyProperty(pcBeforeDelete, true);
        QCoreApplication::postEvent(
            this, new TLMessageEvent((keys & Qt::ShiftModifier) ? WM_TLKILLFROMCTXMENU : WM_TLRECYCLEFROMCTXMENU));
        return;
    case CtxtMenuOpenContaining: {
        if (!hasFocused)
            return;
        PFSItem item = c->GetItemFSItem(focused);
        if (!item || !item->IsLink)
            return;
        // The target list is owned by this panel once stored. An earlier target still waiting is
        // freed first, and a link that cannot be resolved leaves that one in place.
        PItemIDList target = GetLinkPIDL(c->ItemFullPIDL(focused));
        if (!target)
            return;
        ILFree(FPIDLToBrowseOnIdle);
        FPIDLToBrowseOnIdle = target;
        return;
    }
    default:
        return;
    }
}

// ---- Folder menu and the menu of archive and FTP items -----------------------------

void TFrame2::InitPanelCommands()
{
    // PopupFolder doubles as the "already built" mark, so callers may call this freely and the
    // signals are connected once. The list and the crumb bar should exist by the first call, since
    // their handlers are attached in that same pass and not later.
    if (PopupFolder)
        return;
    PopupFolder = new QMenu(this);
    PopupFolder->setObjectName(QStringLiteral("PopupFolder"));
    auto *display = PopupFolder->addMenu(TLText("frmLVDisplay"));
    display->setObjectName(QStringLiteral("Affichage1SubMenu"));
    // The submenu and the action that opens it carry separate names: the menu is looked up to be
    // filled, the action to be hidden or disabled.
    display->menuAction()->setObjectName(QStringLiteral("Affichage1"));
    // The main window gives these its view-mode commands.
    for (const char *name : {"Details", "DetailLarge", "Icons", "List", "Thumbs", "Flow"})
        NewEntry(display, name, QLatin1String(name));
    auto *sortBy = PopupFolder->addMenu(TLText("frmLVSortBy"));
    sortBy->setObjectName(QStringLiteral("Trier1SubMenu"));
    sortBy->menuAction()->setObjectName(QStringLiteral("Trier1"));
    PopupFolder->addSeparator()->setObjectName(QStringLiteral("Nouveau1"));
    auto *newMenu = PopupFolder->addMenu(TLText("frmLVNew"));
    newMenu->setObjectName(QStringLiteral("Nouveau2SubMenu"));
    newMenu->menuAction()->setObjectName(QStringLiteral("Nouveau2"));
    PopupFolder->addSeparator();
    connect(NewEntry(PopupFolder, "PasteL1", TLText("frmLVPaste")), &QAction::triggered, this,
            [this] { tbClipPasteFileClick(this); });
    connect(NewEntry(PopupFolder, "Rafraichir1", TLText("frmLVRefresh")), &QAction::triggered, this,
            [this] { Rafraichir1Click(this); });
    PopupFolder->addSeparator();
    connect(NewEntry(PopupFolder, "proprits1", TLText("frmLVProperties")), &QAction::triggered, this,
            [this] { ShowDirProperties(this); });
    connect(PopupFolder, &QMenu::aboutToShow, this, [this] { PopupFolderPopup(PopupFolder); });

    PopupCtxtNonFS = new QMenu(this);
    PopupCtxtNonFS->setObjectName(QStringLiteral("PopupCtxtNonFS"));
    auto *parent = NewEntry(PopupCtxtNonFS, "NonFSGoToParent", TLText("TLListParentFolder"));
    connect(parent, &QAction::triggered, this, [this] { NonFSGoToParentClick(this); });
    PopupCtxtNonFS->addSeparator();
    // Entries the main window gives its commands (copy, paste, rename ...);
    // cut is the panel's own.
    NewEntry(PopupCtxtNonFS, "NonFSCopyToClipBoard", TLText("frmLVCopyToClipboard"));
    connect(NewEntry(PopupCtxtNonFS, "NonFSCutToClipBoard", TLText("frmLVCutToClipboard")), &QAction::triggered, this,
            [this] { tbClipCutFileClick(this); });
    NewEntry(PopupCtxtNonFS, "NonFSCopyPathToClipBoard", TLText("frmLVCopyPathToClipboard"));
    NewEntry(PopupCtxtNonFS, "NonFSPasteFromClipBoard", TLText("frmLVPasteFromClipboard"));
    PopupCtxtNonFS->addSeparator();
    NewEntry(PopupCtxtNonFS, "NonFSGet", TLText("frmLVGet"));
    NewEntry(PopupCtxtNonFS, "NonFSRename", TLText("frmLVRename"));
    NewEntry(PopupCtxtNonFS, "NonFSDelete", TLText("frmLVDelete"));
    PopupCtxtNonFS->addSeparator();
    NewEntry(PopupCtxtNonFS, "NonFSQuickView", TLText("frmLVQuickView"));
    NewEntry(PopupCtxtNonFS, "NonFSGetInfos", TLText("frmLVGetInfos"));
    connect(PopupCtxtNonFS, &QMenu::aboutToShow, this, [this] { PopupCtxtNonFSPopup(PopupCtxtNonFS); });

    // The report header offers the folder menu.
    if (frmLVSyncsManager1) {
        if (QHeaderView *header = frmLVSyncsManager1->ReportHeader()) {
            // Qt emits customContextMenuRequested only under this policy.
            header->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(header, &QHeaderView::customContextMenuRequested, this,
                    [this, header](QPoint p) { PopupFolder->popup(header->mapToGlobal(p)); });
        }
    }
    // The crumb bar's events and the disk gauge's painting.
    if (TLCrumbBar1) {
        TLCrumbBar1->OnNewPath = [this](QObject *s, const QString &path, PCItemIDList pidl) {
            TLCrumbBar1NewPath(s, path, pidl);
        };
        TLCrumbBar1->OnBeginEdit = [this](QObject *s) { TLCrumbBar1BeginEdit(s); };
        TLCrumbBar1->OnEndEdit = [this](QObject *s) { TLCrumbBar1EndEdit(s); };
        TLCrumbBar1->OnCrumbContextPopup = [this](QObject *s, QPoint pos) {
            bool handled = false;
            TLCrumbContextPopup(s, pos, handled);
        };
    }
    InstallDiskGaugePainter();
    InstallFTPLogColours();
}

void TFrame2::PopupFolderPopup(QObject *)
{
    InitPanelCommands();
    RunWithCursor(Qt::WaitCursor, [this] {
        // "Sort by": the visible report columns, in column order.
        QMenu *sortBy = PopupFolder->findChild<QMenu *>(QStringLiteral("Trier1SubMenu"));
        // The entries are rebuilt at each opening, because columns can change between folders.
        // Clearing also deletes the old actions with their connections, so they do not pile up.
        sortBy->clear();
        TTLColumnHeader *cols = frmLVSyncsManager1 ? frmLVSyncsManager1->TLColumnHeaders() : nullptr;
        if (cols && cols->myLV) {
            for (int c = 0; c < cols->myLV->ColumnCount(); ++c) {
                const TReportViewColumn col = cols->myLV->Column(c);
                if (!col.Visible)
                    continue;
                QAction *entry = sortBy->addAction(col.Title);
                entry->setData(col.Tag);
                entry->setCheckable(c == columntosort);
                entry->setChecked(c == columntosort);
                // Copied for the lambda, which runs long after this loop's column record is gone.
                const int32_t tag = col.Tag;
                connect(entry, &QAction::triggered, this, [this, tag] { MenuSort(tag); });
            }
        }
        // "New" makes no sense inside a virtual folder that is not a file.
        QAction *newEntry = PopupFolder->findChild<QAction *>(QStringLiteral("Nouveau2"));
        QAction *newSeparator = PopupFolder->findChild<QAction *>(QStringLiteral("Nouveau1"));
        const bool virtualFolder = MyFrmLVControler && MyFrmLVControler->PathIsVirtualFolder() &&
                                   !QFileInfo(MyFrmLVControler->Path()).isFile();
        newEntry->setVisible(!virtualFolder);
        newSeparator->setVisible(!virtualFolder);
        if (!virtualFolder)
            AddNewFiles(PopupFolder->findChild<QMenu *>(QStringLiteral("Nouveau2SubMenu")));

        // Search results are not one folder, so there is no place to paste into. For the same
        // reason the view, "New", refresh and properties entries are disabled below, while "Sort
        // by" stays available.
        PopupFolder->findChild<QAction *>(QStringLiteral("PasteL1"))->setEnabled(ClipboardHasFiles() && !FSearchMode);
        for (const char *name : {"Affichage1", "Nouveau2", "Rafraichir1", "proprits1"})
            PopupFolder->findChild<QAction *>(QLatin1String(name))->setEnabled(!FSearchMode);
    });
}

void TFrame2::PopupCtxtNonFSPopup(QObject *)
{
    InitPanelCommands();
    QAction *paste = PopupCtxtNonFS->findChild<QAction *>(QStringLiteral("NonFSPasteFromClipBoard"));
    const bool pastable = !FSearchMode && ClipboardHasFiles();
    paste->setVisible(pastable);
    paste->setEnabled(pastable);
}

void TFrame2::AddNewFiles(QMenu *menuItem)
{
    if (!menuItem)
        return;
    menuItem->clear();
    // Each entry carries its tag as its data, and the callback hands that number to
    // OnQueryShellNew through Raccourcis1Click.
    PopulateMenuItem(menuItem, [this](QAction *entry) { Raccourcis1Click(entry->data().toInt()); });
}

void TFrame2::Raccourcis1Click(int32_t tag)
{
    if (OnQueryShellNew)
        OnQueryShellNew(this, tag);
}

void TFrame2::NonFSGoToParentClick(QObject *)
{
    // Only search results have a folder of their own to go to; the search
    // pane that answers it comes with the search page.
    if (!FSearchMode || !MyFrmLVControler || !frmLVSyncsManager1)
        return;
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    if (!ValidItem(focused) || !OnSearchQueryOpenFolder)
        return;
    const TFullIDList item = MyFrmLVControler->ItemFullPIDL(focused);
    if (!item.Get())
        return;
    // The last id is cut from a copy, so the item's own list stays whole: for A/B/C the listener
    // receives the folder A/B together with the item A/B/C.
    TPidlGuard folder(ILClone(item));
    ILRemoveLastID(folder.P);
    OnSearchQueryOpenFolder(this, folder.P, item);
}

// ---- Filters ---------------------------------------------------------------------------

void TFrame2::ResetFilter(const TFilterAttributes &filterRec)
{
    const TFilterAttributes copy = WithoutEmptyMasks(filterRec);
    // Judged after the empty masks are dropped, so "*.*" alone does not mark the folder as
    // filtered. The mark is set even when there is no controller yet.
    DirIsFiltered = copy.bFilterOnFN || copy.bFilterOnModDate || copy.bFilterOnCreatDate || copy.bFilterOnLastAccDate ||
                    copy.bFilterOnAttr;
    if (MyFrmLVControler)
        MyFrmLVControler->SetFilterAttrs(copy);
}

void TFrame2::ResetSelFilter(const TFilterAttributes &filterRec)
{
    if (MyFrmLVControler)
        MyFrmLVControler->SetSelectionAttrs(WithoutEmptyMasks(filterRec));
}

// ---- Settings that change how the list is built -------------------------------------------

void TFrame2::SetShowSystemAndHidden(bool value)
{
    // An unchanged value returns early, which spares reading the folder again.
    if (value == FShowSystemAndHidden)
        return;
    FShowSystemAndHidden = value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetShowHiddenAndSystem(value);
    // The side tree shows hidden folders exactly when the list does.
    if (frmShellTree1)
        frmShellTree1->SetShowHidden(value);
    if (PCItemIDList shown = MyFrmLVControler->FullPIDL()) {
        // ChangePath may replace the very list that FullPIDL points to, so it is given a copy.
        // When the place has no id list, the path text is used to read it again.
        TPidlGuard copy(ILClone(shown));
        ChangePath(copy.P, nullptr);
    } else if (!FPath.isEmpty()) {
        ChangePath(FPath);
    }
}

void TFrame2::SetbSortFolders(bool value)
{
    if (value == FbSortFolders)
        return;
    FbSortFolders = value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetFolderMustBeSorted(value);
    // Sorts again with the stored column and direction. SortListItems would not do here, because
    // naming the current column there reverses the order.
    SortList(columntosort, SortOrderAsc, true);
}

void TFrame2::SetbSortWithLogicalOrder(bool value)
{
    if (value == FbSortWithLogicalOrder)
        return;
    FbSortWithLogicalOrder = value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetSortWithLogicalOrder(value);
    SortList(columntosort, SortOrderAsc, true);
}

// ---- Tear-down helpers ------------------------------------------------------------------

void TFrame2::SaveTabFolderToIni()
{
    const QString name = objectName();
    if (!TabFolder || name.isEmpty())
        return;
    // Comes before the save, so that what it puts into the active tab is written too.
    SetInfosToTab(TabFolder->ActiveIndex(), false, false);
    // The section name ends in the last character of the panel's object name, so a name ending in
    // 1 gives "TabFolder1". Panels whose names end alike would overwrite each other's tabs.
    TabFolder->SaveToIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("TabFolder") + name.right(1));
}

