// The panel's side of the list layer's contract: every answer comes from the
// controller (lookups only, the layer asks while it paints), every click, key
// and focus move is turned into selection, commands and status texts here.
#include "panel/frmLV.h"

#include "models/frmLVControler.h"
#include "models/uDragDropAdapters.h"
#include "ui/TLHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cstdlib>

namespace {

// The hourglass for the duration of a command, restored however it ends.
class TWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so nested waits unwind in order. Each push needs
    // exactly one pop, which is why copying is deleted: a copy would pop a cursor it never pushed.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

// ---- Helpers ---------------------------------------------------------------

Qt::KeyboardModifiers TFrame2::CurrentKeyboardModifiers() const
{
    // An installed callback wins. Otherwise queryKeyboardModifiers() asks for the keys held right
    // now, not those recorded with the last event handled.
    return QueryKeyboardModifiers ? QueryKeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
}

Qt::MouseButtons TFrame2::CurrentMouseButtons() const
{
    return QueryMouseButtons ? QueryMouseButtons() : QGuiApplication::mouseButtons();
}

// Guards the handlers below. It tests the controller's count, not the list layer's, and a true
// answer also proves that MyFrmLVControler is not null, so callers use it without a further check.
bool TFrame2::ValidItem(int32_t itemIndex) const
{
    return MyFrmLVControler && itemIndex >= 0 && itemIndex < MyFrmLVControler->Count();
}

bool TFrame2::ListLayerHasFocus() const
{
    const QWidget *f = QApplication::focusWidget();
    // isAncestorOf() does not count the widget itself, hence the separate comparison; focus in a
    // child, such as the view inside the layer, counts as well.
    return frmLVSyncsManager1 && f && (f == frmLVSyncsManager1 || frmLVSyncsManager1->isAncestorOf(f));
}

void TFrame2::FocusListControl()
{
    // Without a current view, or with one that is hidden, disabled or takes no focus, the focus
    // stays where it is.
    QAbstractItemView *view = frmLVSyncsManager1 ? frmLVSyncsManager1->CurrentListView() : nullptr;
    if (view && view->isEnabled() && view->isVisible() && view->focusPolicy() != Qt::NoFocus)
        view->setFocus(Qt::OtherFocusReason);
}

void TFrame2::NotifyProperty(TPropertyChanged p, bool value)
{
    if (OnPropertyChanged)
        OnPropertyChanged(this, p, value);
}

void TFrame2::Beep()
{
    if (FBeepForTests)
        FBeepForTests();
    else
        QApplication::beep();
}

// ---- Queries ---------------------------------------------------------------

void TFrame2::OnLVQuerySelectedState(int32_t itemIndex, bool &isSelected)
{
    // For a row the controller does not have, the out parameter is left untouched, so the caller's
    // initial value stands. The other single-item queries below keep the same rule.
    if (ValidItem(itemIndex))
        isSelected = MyFrmLVControler->ItemSelected(itemIndex);
}

void TFrame2::OnLVQueryBoldedState(int32_t itemIndex, bool &isBolded)
{
    if (ValidItem(itemIndex))
        isBolded = MyFrmLVControler->ItemBolded(itemIndex);
}

void TFrame2::OnLVQueryFolderState(int32_t itemIndex, bool &isFolder)
{
    if (ValidItem(itemIndex))
        isFolder = MyFrmLVControler->ItemFolder(itemIndex);
}

void TFrame2::OnLVQueryIsUpDirDotDot(int32_t itemIndex, bool &isUpDir)
{
    if (ValidItem(itemIndex))
        isUpDir = MyFrmLVControler->ItemIsUpDirDotDot(itemIndex);
}

void TFrame2::OnLVQueryIsNTFSCompressed(int32_t itemIndex, bool &isCompressed)
{
    if (ValidItem(itemIndex))
        isCompressed = MyFrmLVControler->ItemIsNTFSCompressed(itemIndex);
}

void TFrame2::OnLVQueryCustomColor(int32_t itemIndex, TColor &custColor)
{
    if (ValidItem(itemIndex))
        custColor = MyFrmLVControler->ItemColor(itemIndex);
}

void TFrame2::OnLVQueryGetText(int32_t itemIndex, int32_t column, QString &cellText)
{
    if (ValidItem(itemIndex))
        MyFrmLVControler->GetNodeText(itemIndex, column, cellText, FormatSizeSetting);
}

void TFrame2::OnLVQueryGetTooltip(int32_t itemIndex, QString &hint)
{
    if (ValidItem(itemIndex))
        hint = MyFrmLVControler->GetNodeHintText(itemIndex);
}

void TFrame2::OnLVQueryImageIndex(uint32_t itemIndex, int32_t column, bool overlay, bool &ghosted, int32_t &imageIndex)
{
    // The index is unsigned here, so anything above INT32_MAX is refused before the cast could
    // turn it into a negative row.
    if (itemIndex > uint32_t(INT32_MAX) || !ValidItem(int32_t(itemIndex)))
        return;
    MyFrmLVControler->GetNodeImageIndex(int32_t(itemIndex), column, overlay, ghosted, imageIndex);
}

void TFrame2::OnLVQueryInitItem(int32_t itemIndex)
{
    if (ValidItem(itemIndex))
        MyFrmLVControler->InitNodes(itemIndex, itemIndex);
}

void TFrame2::OnQuerySelectionSnapShot(TBooleanArray &selectionArray)
{
    // Cleared before the controller is checked, so a panel without one hands back an empty
    // snapshot instead of the caller's old contents.
    selectionArray.clear();
    if (!MyFrmLVControler)
        return;
    const int32_t count = MyFrmLVControler->Count();
    // A negative count would become a huge size_t; it is raised to 0, and the loop below then does
    // not run either.
    selectionArray.resize(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        selectionArray[size_t(i)] = MyFrmLVControler->ItemSelected(i);
}

// ---- Focus, keys, mouse ----------------------------------------------------

void TFrame2::OnLVFocusChanged(QObject *, int32_t oldIndex, int32_t newIndex)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    // The controller is told the list layer's own focused index, not newIndex, and this happens
    // even during a refresh. Selection, tip, timer and status text are left alone in that case.
    MyFrmLVControler->SetFocusedItem(frmLVSyncsManager1->GetFocusedItemIndex());
    if (FIsRefreshing)
        return;

    // OnLVContextPopup raises this flag around its own focus call, so that a Shift or Ctrl held
    // while a menu opens is not taken for a wish to extend the selection.
    const Qt::KeyboardModifiers keys =
        IgnoreKeyboardPressWhenFocusChanges ? Qt::KeyboardModifiers() : CurrentKeyboardModifiers();
    const Qt::MouseButtons buttons = CurrentMouseButtons();
    // A right or middle drag moves the focus without extending anything.
    const bool buttonsAllow = (buttons & Qt::LeftButton) || !(buttons & (Qt::RightButton | Qt::MiddleButton));
    const int32_t count = MyFrmLVControler->Count();
    if (buttonsAllow && oldIndex >= 0 && newIndex >= 0) {
        if (keys & Qt::ShiftModifier) {
            // Both ends are included and the direction does not matter: going from row 3 to 7 or
            // from 7 to 3 selects 3, 4, 5, 6 and 7. Rows outside the range keep their state, and
            // the end is cut to the controller's last row.
            const int32_t last = std::min(std::max(oldIndex, newIndex), count - 1);
            for (int32_t i = std::min(oldIndex, newIndex); i <= last; ++i)
                MyFrmLVControler->SetItemSelected(i, true);
            frmLVSyncsManager1->RepaintAll();
        } else if (keys & Qt::ControlModifier) {
            // Ctrl adds just the two ends: a jump from row 2 to 9 selects 2 and 9 and leaves the
            // rows between as they were.
            if (oldIndex < count)
                MyFrmLVControler->SetItemSelected(oldIndex, true);
            if (newIndex < count)
                MyFrmLVControler->SetItemSelected(newIndex, true);
            frmLVSyncsManager1->RepaintAll();
        }
    }

    // A tip the keyboard opened follows the focus from item to item.
    if (GlobalTLHint && GlobalTLHint->isVisible() && !InfoTipFollowsMouse() && newIndex >= 0)
        DisplayItemInfoTip(newIndex, false);

    // Restarting the timer on each move postpones it, so holding down an arrow key does not set it
    // off for every row passed.
    KillPanelTimer(3);
    SetPanelTimer(3, 500);
    SetAppHintToSelectionState();
    if (OnQueryFocusedItemChanged)
        OnQueryFocusedItemChanged(this);
}

void TFrame2::OnLVQueryKeyDown(int &key, TLVShiftState shift)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    // A key closes a tip that follows the mouse. One opened by the keyboard stays, and
    // OnLVFocusChanged moves it along with the focus.
    if (GlobalTLHint && InfoTipFollowsMouse())
        HideInfoTip();

    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    const int32_t count = lv->GetItemsCount();
    // With Shift over a non-empty list only Alt is acted on. Over an empty list Shift makes no
    // difference, so Shift+Backspace still goes up. Ctrl without Shift skips the whole switch.
    if ((shift.Keys & Qt::ShiftModifier) && count > 0) {
        if (key == Qt::Key_Alt) {
            lv->MakeVisible(lv->GetFocusedItemIndex(), false);
            // Remembered until the menu request arrives: OnLVContextPopup then serves the focused
            // item even if the request carries a pointer position. A mouse press in between clears
            // it.
            ContextInvokedThroughKeyboard = true;
        }
    } else if (!(shift.Keys & Qt::ControlModifier)) {
        switch (key) {
        case Qt::Key_Backspace:
            GoUpDir();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ExecuteFocusedItem();
            break;
        case Qt::Key_Alt:
            lv->MakeVisible(lv->GetFocusedItemIndex(), false);
            ContextInvokedThroughKeyboard = true;
            break;
        case Qt::Key_Space:
            lv->MakeVisible(lv->GetFocusedItemIndex(), false);
            CalcDirSize(false);
            break;
        case Qt::Key_Insert: {
            // The old row is kept because both it and the new one must be repainted once the focus
            // has moved.
            const int32_t old = lv->GetFocusedItemIndex();
            if (old < 0 || old >= count)
                break;
            // The ".." row cannot be marked this way, but the focus still steps past it.
            if (!MyFrmLVControler->ItemIsUpDirDotDot(old))
                MyFrmLVControler->SetItemSelected(old, !MyFrmLVControler->ItemSelected(old));
            const int32_t step = (shift.Keys & Qt::AltModifier) ? -1 : 1;
            // Alt reverses the step. The clamp holds the focus at the ends: with 10 rows, Insert
            // on row 9 toggles it and stays on 9.
            const int32_t next = std::clamp(old + step, 0, count - 1);
            MyFrmLVControler->SetFocusedItem(next);
            lv->MakeVisible(next, false);
            lv->RepaintItem(old);
            lv->RepaintItem(next);
            break;
        }
        default:
            break;
        }
    }
    SetAppHintToSelectionState();
}

void TFrame2::OnLVQueryMouseDown(Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y)
{
    if (shift.DoubleClick || !frmLVSyncsManager1)
        return;
    // A press means the next menu comes from the pointer, whatever key (Alt)
    // was pressed before: the menu of the place clicked, not of the focused
    // item.
    ContextInvokedThroughKeyboard = false;
    // Reset before the hit test, so a press beside the rows leaves -1, which rules out both range
    // selection and dragging in OnLVQueryMouseMove.
    iIndexOnWichMouseWasPressed = -1;
    if (button == Qt::LeftButton) {
        DragPoint = QPoint(x, y);
        InitializedByLeftButton = true;
    } else {
        InitializedByLeftButton = false;
    }
    if (frmLVSyncsManager1->GetItemsCount() <= 0)
        return;
    const int32_t hit = frmLVSyncsManager1->GetItemAt(x, y);
    if (hit < 0)
        return;
    iIndexOnWichMouseWasPressed = hit;
    bMouseHasMoved = false;
    // The state at the press decides whether a right-button drag selects or deselects the rows it
    // passes.
    if (button == Qt::RightButton && ValidItem(hit))
        SelectionStateOfRClicked = MyFrmLVControler->ItemSelected(hit);
}

void TFrame2::OnLVQueryMouseMove(TLVShiftState shift, int32_t x, int32_t y)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    const int32_t count = lv->GetItemsCount();
    const int32_t li = count > 0 ? lv->GetItemAt(x, y) : -1;

    if (GlobalTLHint) {
        // A tip belongs to the row in its Tag(), so pointing at another row closes it. Over no
        // row, li is -1 and only a tip that follows the mouse is hidden.
        if (li >= 0 && li != GlobalTLHint->Tag()) {
            HideInfoTip();
        } else if (InfoTipFollowsMouse()) {
            if (li >= 0)
                GlobalTLHint->move(CalcInfoTipScreenPos(li, GlobalTLHint->geometry(), true));
            else
                HideInfoTip();
        }
    }
    if (li < 0 || count <= 0)
        return;

    if (shift.Buttons & Qt::RightButton) {
        // Once the pointer has left the pressed row the flag stays set, so coming back still
        // applies the target state to that row, and OnLVContextPopup swallows the menu at the end.
        const int32_t pressed = iIndexOnWichMouseWasPressed;
        if (pressed >= 0 && li != pressed)
            bMouseHasMoved = true;
        // Dragging from a selected item deselects, from an unselected one selects.
        const bool target = !SelectionStateOfRClicked;
        // Pressing on unselected row 4 and moving to 7 selects 4 to 7. Moving back to 5 sets only
        // 4 and 5 again; rows 6 and 7 keep the state they were given.
        if (bMouseHasMoved && pressed >= 0) {
            int32_t lo = li;
            int32_t hi = pressed;
            if (pressed < li) {
                lo = pressed;
                hi = li;
                if (li < count - 2)
                    lv->MakeVisible(li + 1, false);
            } else if (li > 0) {
                // The row beyond the pointer is brought into view, so dragging towards an edge
                // scrolls the list ahead of the selection.
                lv->MakeVisible(li - 1, false);
            }
            // The rows come from the list layer's hit test, so the range is cut to what the
            // controller holds before it is written.
            hi = std::min(hi, MyFrmLVControler->Count() - 1);
            for (int32_t i = lo; i <= hi; ++i)
                MyFrmLVControler->SetItemSelected(i, target);
            MyFrmLVControler->SetFocusedItem(li);
            lv->RepaintAll();
        }
        if (!ListLayerHasFocus()) {
            MyFrmLVControler->SetFocusedItem(li);
            FocusListControl();
        }
        SetAppHintToSelectionState();
    }

    const bool onlyOneButton =
        shift.Buttons == Qt::MouseButtons(Qt::LeftButton) || shift.Buttons == Qt::MouseButtons(Qt::RightButton);
    // A drag needs a left press on a row, no modifier and exactly one button down.
    // OnLVItemDoubleClick disarms it by setting DragPoint to (-1, -1).
    if (InitializedByLeftButton && iIndexOnWichMouseWasPressed >= 0 && DragPoint.x() != -1 &&
        shift.Keys == Qt::NoModifier && onlyOneButton) {
        const int threshold = QGuiApplication::styleHints()->startDragDistance();
        // Either axis is enough. With a threshold of 10, moving from (50, 50) to (60, 50) starts a
        // drag, while (59, 59) does not.
        if (std::abs(DragPoint.x() - x) >= threshold || std::abs(DragPoint.y() - y) >= threshold) {
            HideInfoTip();
            NotifyProperty(pcBeginDrag, true);
            // FDropFileSource owns the object and DropFileSource1 only points at it. The panel
            // still owns it after BeginDrag returns; starting another drag replaces and destroys
            // it.
            FDropFileSource = std::make_unique<TDropPIDLSource>();
            DropFileSource1 = FDropFileSource.get();
            DropFileSource1->SourcePane = this;
            MyFrmLVControler->BeginDrag(DropFileSource1);
            NotifyProperty(pcEndDrag, true);
        }
    }
}

void TFrame2::OnLVQueryMouseUp(Qt::MouseButton, TLVShiftState, int32_t, int32_t) {}

void TFrame2::OnLVContextPopup(int32_t itemIndex, QPoint mousePos)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    const bool fromKeyboard = mousePos == QPoint(-1, -1);

    // Ctrl+right click toggles the focused item instead of opening a menu.
    if ((CurrentKeyboardModifiers() & Qt::ControlModifier) && !fromKeyboard && !ContextInvokedThroughKeyboard) {
        // The row under the pointer only decides whether anything happens; the row toggled is the
        // focused one. No menu opens in either case, not even beside the rows.
        const int32_t focused = lv->GetFocusedItemIndex();
        if (itemIndex >= 0 && ValidItem(focused)) {
            MyFrmLVControler->SetItemSelected(focused, !MyFrmLVControler->ItemSelected(focused));
            lv->RepaintItem(focused);
            SetAppHintToSelectionState();
        }
        return;
    }
    // The release that ends a right-button range selection opens nothing.
    if (bMouseHasMoved) {
        // Cleared here so that only this one menu is swallowed.
        bMouseHasMoved = false;
        return;
    }

    iIndexOnWichMouseWasPressed = -1;
    if (fromKeyboard)
        ContextInvokedThroughKeyboard = true;
    // A click beside the rows asks for the menu of the folder shown. From the keyboard the menu is
    // for the focused item, whatever itemIndex says.
    const bool forParentFolder = itemIndex < 0 && !ContextInvokedThroughKeyboard;
    if (lv->GetItemsCount() <= 0)
        return;

    const bool keyboard = ContextInvokedThroughKeyboard;
    const bool ignoreKeys = IgnoreKeyboardPressWhenFocusChanges;
    try {
        lv->EditStop();
        IgnoreKeyboardPressWhenFocusChanges = true;
        MyFrmLVControler->SetFocusedItem(lv->GetFocusedItemIndex());
        // Restored before the menu opens, so focus changes made by its commands see the real
        // modifier keys again.
        IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
        ContextPopup(keyboard, forParentFolder);
    } catch (...) {
        // A menu that fails leaves the panel as it was; the shell has nothing
        // useful to tell the user about it.
    }
    // Repeated for the case where EditStop or SetFocusedItem throws before the restore inside the
    // try is reached.
    IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
    ContextInvokedThroughKeyboard = false;
}

void TFrame2::OnLVItemDoubleClick(int32_t itemIndex)
{
    if (itemIndex < 0 || !MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TWaitCursor wait;
    bMouseHasMoved = true;
    // Disarms dragging, so a small movement with the button still down after the double click does
    // not pick up the item.
    DragPoint = QPoint(-1, -1);
    InitializedByLeftButton = false;
    HideInfoTip();
    if (frmLVSyncsManager1->GetFocusedItemIndex() < 0)
        return;
    KillPanelTimer(3);
    EnterOrDblClickOnFocusedNode();
    // The item may have led to another folder or an empty list; the timer stopped above starts
    // again only if a row has the focus.
    if (frmLVSyncsManager1->GetFocusedItemIndex() >= 0)
        SetPanelTimer(3, 500);
    SetAppHintToSelectionState();
    // Opening a file leaves the path as it was; only a real change of folder is passed on.
    if (MyFrmLVControler->Path() != FPath)
        PathHasChanged();
}

void TFrame2::OnLVItemSelChngdByList(int32_t itemIndex, bool isSelected)
{
    if (!ValidItem(itemIndex))
        return;
    // When the controller already agrees, nothing is written or repainted, so the list may report
    // the same state repeatedly at no cost.
    if (MyFrmLVControler->ItemSelected(itemIndex) != isSelected) {
        MyFrmLVControler->SetItemSelected(itemIndex, isSelected);
        frmLVSyncsManager1->RepaintItem(itemIndex);
    }
}

void TFrame2::OnLVItemCheckClicked(int32_t itemIndex)
{
    if (!ValidItem(itemIndex))
        return;
    MyFrmLVControler->SetItemSelected(itemIndex, !MyFrmLVControler->ItemSelected(itemIndex));
    frmLVSyncsManager1->RepaintItem(itemIndex);
    SetAppHintToSelectionState();
}

// ---- Rename, enter, leave, header ------------------------------------------

void TFrame2::OnLVQueryEdited(int32_t itemIndex, QString &newLabelValue)
{
    HideInfoTip();
    if (!ValidItem(itemIndex))
        return;
    // Letter case makes a different name on Linux: "a.txt" -> "A.txt" renames.
    if (MyFrmLVControler->ItemFileName(itemIndex, false) == newLabelValue) {
        // An unchanged name closes the editor like a finished rename, but sends no rename notices
        // and causes no refresh.
        frmLVSyncsManager1->EditStop();
        FocusListControl();
        NotifyProperty(pcFrame2Focused, true);
        return;
    }
    NotifyProperty(pcBeforeRename, true);
    if (!MyFrmLVControler->RenameItem(itemIndex, newLabelValue))
        return; // the model has told the user; the editor stays open
    // Copied before EditStop, because newLabelValue is a reference to a string the caller owns and
    // closing the editor might change it.
    const QString newName = newLabelValue;
    frmLVSyncsManager1->EditStop();
    FocusListControl();
    NotifyProperty(pcFrame2Focused, true);
    // The list is read again first, so that the new name exists in it when the focus is set by
    // name.
    tbToolRefreshClick(this, true);
    MyFrmLVControler->SetFocusedByFileName(newName);
    NotifyProperty(pcRenamedNode, true);
}

void TFrame2::OnLVEditionAborted(QObject *)
{
    FocusListControl();
    NotifyProperty(pcFrame2Focused, true);
}

void TFrame2::OnLVEnter(QObject *)
{
    // A virtual folder need not exist as a directory on disk, so the check below would wrongly
    // take it for removed.
    if (!MyFrmLVControler || MyFrmLVControler->PathIsVirtualFolder())
        return;
    const QString path = MyFrmLVControler->Path();
    // A folder removed behind the panel's back: the refresh falls back to its
    // nearest existing parent.
    if (!path.isEmpty() && !QFileInfo(path).isDir()) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
        return;
    }
    // A change the watcher saw meanwhile is read now that the list is back in
    // use (after the focus has settled).
    if (ChangeInFolder)
        ScheduleSeenRefresh(0);
}

void TFrame2::OnLVExit(QObject *)
{
    HideInfoTip();
}

void TFrame2::OnLVQueryHeaderClick(int32_t column, Qt::MouseButton button, TLVShiftState, int32_t, int32_t)
{
    if (button == Qt::RightButton)
        return;
    // Sorting is refused with a beep while a search is running.
    if (SearchModeSearching() || (FSearchRunningForTests && FSearchRunningForTests())) {
        Beep();
        return;
    }
    SortListItems(column);
}

void TFrame2::OnLVQueryItemLongPress(int32_t itemIndex)
{
    // The index only tells that a row was pressed; the rename itself goes to the focused item.
    if (itemIndex != -1)
        RenameFocused();
}

void TFrame2::LVStateChange(QObject *, TLVStates enter, TLVStates leave)
{
    // Only thumb tracking entered or left on its own counts; other combinations leave the flag
    // alone. OnIdle also clears it, so a missed end of tracking does not keep it set.
    if (enter == tsThumbTracking && leave == 0)
        ListviewIsScrolling = true;
    else if (enter == 0 && leave == tsThumbTracking)
        ListviewIsScrolling = false;
}

// ---- Properties serving the list -------------------------------------------

TLVViewMode TFrame2::ViewMode() const
{
    return frmLVSyncsManager1 ? frmLVSyncsManager1->ViewMode() : vmReport;
}

void TFrame2::SetLVViewMode(TLVViewMode value)
{
    // Recorded and announced even when there is no list layer yet.
    FViewStyleWithThumb = value == vmReportLarge || value == vmThumbs;
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->SetViewMode(value);
    NotifyProperty(pcViewStyleWithThumb, FViewStyleWithThumb);
}

void TFrame2::SetShowGridLines(bool value)
{
    FShowGridLines = value;
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->SetShowGrid(value);
}

QMenu *TFrame2::GetListsCheckBoxPopup() const
{
    return frmLVSyncsManager1 ? frmLVSyncsManager1->CheckBoxPopupMenu() : nullptr;
}

void TFrame2::SetListsCheckBoxPopup(QMenu *menu)
{
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->SetCheckBoxPopupMenu(menu);
}

void TFrame2::EnumTroughShell(bool useShell, bool refresh)
{
    // The switch itself only reaches the controller; the rows on screen are read again here only
    // if refresh is set.
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetUseShellNS(useShell);
    if (refresh) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
    }
}

void TFrame2::EnterOrDblClickOnFocusedNode()
{
    if (MyFrmLVControler && frmLVSyncsManager1)
        MyFrmLVControler->EnterOrDblClickPressed(frmLVSyncsManager1->GetFocusedItemIndex());
}

void TFrame2::ExecuteFocusedItem()
{
    HideInfoTip();
    // Lives to the end of the method, so the hourglass also covers the work in PathHasChanged.
    TWaitCursor wait;
    EnterOrDblClickOnFocusedNode();
    PathHasChanged();
}

void TFrame2::OnIdle(bool &)
{
    ListviewIsScrolling = false;
    if (FPIDLToBrowseOnIdle) {
        // The member is cleared before SetPath, so an idle call arriving during the browse cannot
        // take the same list and free it twice. The panel owns it and frees it even if there is no
        // controller to browse with.
        PItemIDList pidl = FPIDLToBrowseOnIdle;
        FPIDLToBrowseOnIdle = nullptr;
        if (MyFrmLVControler)
            MyFrmLVControler->SetPath(pidl, nullptr, 0);
        ILFree(pidl);
        PathHasChanged();
        return;
    }
    // Drop targets live on the widgets themselves (setAcceptDrops): nothing
    // to register again when a control is re-created.
    if (!frmLVSyncsManager1)
        return;
    // Going from 800 to 640 wide sets the large report once more; the next idle pass finds 640
    // recorded and does nothing. The call goes straight to the list layer, so no property change
    // is announced.
    const int32_t width = frmLVSyncsManager1->width();
    // The large report lays its rows out for the width it had.
    if (frmLVSyncsManager1->ViewMode() == vmReportLarge && width != LastResizeWidth)
        frmLVSyncsManager1->SetViewMode(vmReportLarge);
    LastResizeWidth = width;
}
