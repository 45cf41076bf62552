/*
 * Routes the raw input of the list layer's three controls and the report header to the layer and
 * its owner's callbacks. An event filter on the controls, their viewports and the header sorts
 * events by source, and its return value decides whether the control still sees them: true
 * swallows the event, false lets the control act as well. Mouse events pass through RubberBand so
 * the selection band can follow the left button, and a press sets a flag that the matching release
 * turns into a click or a context menu. Hot item, long press, band and timers are kept in the
 * layer, so a style switch has to come through ViewModeSwitched to reset them.
 */
#include "panel/frmLVSyncsInput.h"

#include "foundation/TLCommons.h"
#include "panel/TLLongPressTracker.h"
#include "panel/formSelRect.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsEdit.h"
#include "panel/frmLVSyncsPaint.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>
#include <QTreeView>

namespace TS = TrovelanderSetting;

namespace {
// Used both for the search object and for the timer that calls its Timeout, so the two agree on
// when typed text goes stale.
constexpr int kTypeAheadTimeoutMs = 1000;
// Unscaled pixels; KeyDown passes it through PxlDPI before scrolling.
constexpr int kCtrlScrollStep = 32;

// Packs modifiers, held buttons and the double-click mark for the owner's callbacks. On a release
// Qt has already taken the released button out of the buttons, so the callback gets it as a
// separate argument.
TLVShiftState ShiftOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons = Qt::NoButton, bool dbl = false)
{
    TLVShiftState s;
    s.Keys = keys;
    s.Buttons = buttons;
    s.DoubleClick = dbl;
    return s;
}
} // namespace

// The views must exist by now: the filters and signal connections are made once, here, on the
// selection models the views hold at this moment. The helpers are created as children of the
// layer, not of the router, which is why the destructor has to unhook them.
TLVInputRouter::TLVInputRouter(TfrmLVSyncsManager *layer) : QObject(layer), FLayer(layer)
{
    setObjectName(QStringLiteral("LVInputRouter"));
    // A replaceable function, as is CursorPos below. It is false when the application has no
    // active window, and also when a dialog of the same application is the active one.
    IsMainWindowActive = [this] {
        QWidget *active = QApplication::activeWindow();
        return active && active == FLayer->window();
    };
    CursorPos = [] { return QCursor::pos(); };

    if (!FLayer->edLabelEdit)
        FLayer->edLabelEdit = new TLabelEditBox(FLayer);

    FLayer->FSelRectForm = new TSelRectForm(FLayer);
    // While the band window lies over the list it can receive the moves instead of the viewport.
    // They are converted from screen to viewport coordinates and handled as ordinary moves, so the
    // band goes on growing.
    FLayer->FSelRectForm->OnMouseMove = [this](QPoint globalPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
        QAbstractItemView *view = FLayer->FCurrentListView;
        if (view)
            MouseMove(view, view->viewport()->mapFromGlobal(globalPos), buttons, keys);
    };
    // A release that lands on the band window ends the band here and does not go through MouseUp,
    // so it raises no click and no mouse-up callback.
    FLayer->FSelRectForm->OnMouseUp = [this](QPoint, Qt::MouseButtons, Qt::KeyboardModifiers) { HideBand(); };

    // The host functions look up the layer's callbacks when they run, so the owner may assign or
    // replace them after the router has been built.
    TSelRectRules::THost host;
    host.ItemsCount = [this] { return FLayer->GetItemsCount(); };
    host.GetItemAt = [this](QPoint p) { return FLayer->GetItemAt(p.x(), p.y()); };
    host.GetDisplayRect = [this](int32_t i) { return FLayer->GetDisplayRect(i); };
    host.OnQuerySelectionSnapShot = [this](TBooleanArray &a) {
        if (FLayer->OnQuerySelectionSnapShot)
            FLayer->OnQuerySelectionSnapShot(a);
    };
    host.OnLVItemSelChngdByList = [this](int32_t i, bool selected) {
        if (FLayer->OnLVItemSelChngdByList)
            FLayer->OnLVItemSelChngdByList(i, selected);
    };
    FLayer->FSelRect = std::make_unique<TSelRectRules>(std::move(host));

    // A search object that is already there is kept; the empty clock leaves the choice of time
    // source to the search class.
    if (!FLayer->FIncrementalSearch)
        FLayer->FIncrementalSearch =
            std::make_unique<TIncrementalSearch>(TIncrementalSearch::TClock{}, kTypeAheadTimeoutMs);

    FLayer->FHoverTimer = new QTimer(FLayer);
    FLayer->FHoverTimer->setObjectName(QStringLiteral("HoverTimer"));
    FLayer->FHoverTimer->setSingleShot(true);
    // The hover time is read once, here; a later change of FListViewHoverTime does not reach the
    // timer through this code.
    FLayer->FHoverTimer->setInterval(static_cast<int>(FLayer->FListViewHoverTime));
    connect(FLayer->FHoverTimer, &QTimer::timeout, this, &TLVInputRouter::HoverTimerFired);

    FLayer->FIncSearchTimer = new QTimer(FLayer);
    FLayer->FIncSearchTimer->setObjectName(QStringLiteral("IncSearchTimer"));
    FLayer->FIncSearchTimer->setSingleShot(true);
    FLayer->FIncSearchTimer->setInterval(kTypeAheadTimeoutMs);
    // Goes through the layer's pointer at firing time instead of capturing the search object,
    // because SetTypeAheadClock may have replaced that object since.
    connect(FLayer->FIncSearchTimer, &QTimer::timeout, this, [this] { FLayer->FIncrementalSearch->Timeout(); });

    FLayer->installEventFilter(this);
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(FLayer->FVirtualTree), static_cast<QAbstractItemView *>(FLayer->FSmartView),
          static_cast<QAbstractItemView *>(FLayer->FWinListView)}) {
        if (!view)
            continue;
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // Hot item, hover select and the check box under the pointer need the
        // moves without a button held.
        view->viewport()->setMouseTracking(true);
        if (QItemSelectionModel *sm = view->selectionModel()) {
            connect(sm, &QItemSelectionModel::currentChanged, this,
                    [this, view](const QModelIndex &current, const QModelIndex &previous) {
                        FocusChanged(view, current, previous);
                    });
        }
        if (QScrollBar *bar = view->verticalScrollBar()) {
            // Dragging the scroll thumb is reported as a pair of state changes: the press passes
            // tsThumbTracking and then 0, the release passes them the other way round.
            connect(bar, &QAbstractSlider::sliderPressed, this, [this, view] {
                if (FLayer->OnLVQueryStateChange)
                    FLayer->OnLVQueryStateChange(view, tsThumbTracking, 0);
            });
            connect(bar, &QAbstractSlider::sliderReleased, this, [this, view] {
                if (FLayer->OnLVQueryStateChange)
                    FLayer->OnLVQueryStateChange(view, 0, tsThumbTracking);
            });
        }
    }
    if (FLayer->FVirtualTree) {
        QHeaderView *header = FLayer->FVirtualTree->header();
        header->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, &TLVInputRouter::ColumnResized);
        // Moving a column counts like resizing it: the release that ends the drag must not be
        // taken for a header click, which would reach the owner as one.
        connect(header, &QHeaderView::sectionMoved, this, [this] { FHeaderResized = true; });
    }
}

TLVInputRouter::~TLVInputRouter()
{
    // The band window, the long-press tracker and the timers outlive the router
    // (the layer owns them); nothing of theirs may call back into it.
    if (FLayer->FSelRectForm) {
        FLayer->FSelRectForm->OnMouseMove = nullptr;
        FLayer->FSelRectForm->OnMouseUp = nullptr;
    }
    if (FLayer->FLongPressTracker) {
        FLayer->FLongPressTracker->StopTimer();
        FLayer->FLongPressTracker->OnLongPress = nullptr;
    }
    if (FLayer->FHoverTimer)
        FLayer->FHoverTimer->stop();
    if (FLayer->FIncSearchTimer)
        FLayer->FIncSearchTimer->stop();
    // The band rules are destroyed rather than unhooked, since their host functions capture this
    // router. HideBand copes with the missing object; RubberBand and CheckBoxHit do not, so no
    // input may be routed after this.
    FLayer->FSelRect.reset();
}

int TLVInputRouter::DragThreshold()
{
    return QGuiApplication::styleHints()->startDragDistance();
}

// Replacing the search object also drops whatever text had been typed so far.
void TLVInputRouter::SetTypeAheadClock(TIncrementalSearch::TClock clock)
{
    FLayer->FIncrementalSearch = std::make_unique<TIncrementalSearch>(std::move(clock), kTypeAheadTimeoutMs);
}

// Has to run at least once before long presses work, as the tracker is created on the first call.
// Later calls just clear the state of the old control, so that a button pressed there and released
// over the new one is not taken for a click.
void TLVInputRouter::ViewModeSwitched()
{
    if (!FLayer->FLongPressTracker) {
        FLayer->FLongPressTracker = new TLongPressTracker(FLayer, FLayer);
        FLayer->FLongPressTracker->setObjectName(QStringLiteral("LongPressTacker"));
        FLayer->FLongPressTracker->OnLongPress = [this](QWidget *child) {
            // Only a hold on the items counts; a hold on a scroll-bar arrow
            // must not arm a rename for some later click.
            QAbstractItemView *view = FLayer->FCurrentListView;
            if (view && child == view->viewport())
                FLayer->FLongPressed = true;
        };
    }
    FLayer->FLongPressed = false;
    // The switch hides the old control with the band over it.
    HideBand();
    FLayer->FHoverTimer->stop();
    FLeftPressed = false;
    FRightPressed = false;
}

void TLVInputRouter::ItemsCountChanged()
{
    FLayer->FIncrementalSearch->ItemsCountChanged();
    FLayer->FIncSearchTimer->stop();
}

// Finds which control an object belongs to. isViewport is written only on a match; when the result
// is null the caller's value stays as it was.
QAbstractItemView *TLVInputRouter::ViewOf(QObject *watched, bool &isViewport) const
{
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(FLayer->FVirtualTree), static_cast<QAbstractItemView *>(FLayer->FSmartView),
          static_cast<QAbstractItemView *>(FLayer->FWinListView)}) {
        if (!view)
            continue;
        if (watched == view) {
            isViewport = false;
            return view;
        }
        if (watched == view->viewport()) {
            isViewport = true;
            return view;
        }
    }
    return nullptr;
}

bool TLVInputRouter::IsShown(QAbstractItemView *view) const
{
    return view && view == FLayer->FCurrentListView;
}

// The order of the tests matters: the layer and the header are dealt with first, then focus
// changes of any of the controls, shown or hidden, and after that just the events of the shown
// control.
bool TLVInputRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FLayer) {
        // The frame hands the focus on to the list it shows.
        if (event->type() == QEvent::FocusIn && FLayer->FCurrentListView && TLCanFocus(FLayer->FCurrentListView))
            FLayer->FCurrentListView->setFocus(static_cast<QFocusEvent *>(event)->reason());
        return false;
    }
    if (FLayer->FVirtualTree && watched == FLayer->FVirtualTree->header()->viewport())
        return HeaderMouse(event);

    bool isViewport = false;
    QAbstractItemView *view = ViewOf(watched, isViewport);
    if (!view)
        return false;
    if (!isViewport && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A popup (menu) takes the keyboard only for a moment; the list never
        // lost it. A control hidden by a style switch still reports leaving.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
            return false;
        if (event->type() == QEvent::FocusIn)
            Enter(view);
        else
            Exit(view);
        return false;
    }
    if (!IsShown(view))
        return false;

    // Qt delivers keys to the item view itself but mouse events to its viewport, hence the two
    // separate switches. Context menu events can reach either, so both handle them.
    if (!isViewport) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return KeyDown(view, static_cast<QKeyEvent *>(event));
        case QEvent::ContextMenu: {
            auto *ce = static_cast<QContextMenuEvent *>(event);
            if (ce->reason() == QContextMenuEvent::Keyboard) {
                // The position (-1, -1) tells the owner that the menu came from the keyboard. The
                // real pointer position goes along as well, because the check box test needs a
                // point on the screen.
                ContextMenu(view, QPoint(-1, -1), CursorPos(), true, ce->modifiers());
                return true;
            }
            return true; // pointer menus come with the right-button release
        }
        default:
            return false;
        }
    }

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return MouseDown(view, static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        return MouseMove(view, me->position().toPoint(), me->buttons(), me->modifiers());
    }
    case QEvent::MouseButtonRelease:
        return MouseUp(view, static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return DoubleClick(view, static_cast<QMouseEvent *>(event));
    case QEvent::ContextMenu: {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        if (ce->reason() == QContextMenuEvent::Keyboard)
            ContextMenu(view, QPoint(-1, -1), CursorPos(), true, ce->modifiers());
        // Pointer menus come with the right-button release, after the owner
        // saw the release (a right-drag selects instead of opening a menu).
        return true;
    }
    case QEvent::ToolTip: {
        // The controls' own hints never show; the owner shows its info tip.
        auto *he = static_cast<QHelpEvent *>(event);
        // Over empty space the index is -1. The tile control passes that on to the owner; for the
        // other two controls the owner is not asked at all.
        const int32_t index = FLayer->GetItemAt(he->pos().x(), he->pos().y());
        if (FLayer->OnLVQueryDisplayInfotip && (index >= 0 || view == FLayer->FSmartView))
            FLayer->OnLVQueryDisplayInfotip(index);
        return true;
    }
    default:
        return false;
    }
}

// ---- Focus tracking, entering and leaving ----------------------------------

void TLVInputRouter::FocusChanged(QAbstractItemView *view, const QModelIndex &current, const QModelIndex &previous)
{
    // The two affected rows are repainted first, whichever control is shown; only the rules for
    // telling the owner differ between the three controls below.
    if (!IsShown(view))
        return;
    // A view repaints only the cell that gained or lost its current mark; the
    // focus frame and the look of both items span whole rows.
    if (previous.isValid() && previous.row() < FLayer->GetItemsCount())
        FLayer->RepaintItem(previous.row());
    if (current.isValid() && current.row() < FLayer->GetItemsCount())
        FLayer->RepaintItem(current.row());
    auto raise = [this, view](int32_t oldIndex, int32_t newIndex) {
        if (FLayer->OnLVFocusChanged)
            FLayer->OnLVFocusChanged(view, oldIndex, newIndex);
    };
    if (view == FLayer->FVirtualTree) {
        // A move to another cell of the same row is no focus change.
        if (!current.isValid() || (previous.isValid() && previous.row() == current.row()))
            return;
        FLayer->FPreviousIndexFocused = previous.isValid() ? previous.row() : -1;
        raise(FLayer->FPreviousIndexFocused, current.row());
    } else if (view == FLayer->FSmartView) {
        // Setting the current index back emits this same signal again before the call returns. If
        // row 5 had the focus and empty space was clicked, the nested call would carry current 5
        // and no previous, and the owner would hear of a change from -1 to 5 that never happened.
        if (FUndoingTileFocus)
            return;
        if (!current.isValid()) {
            // Empty space keeps the focus where it was.
            if (previous.isValid() && previous.row() < FLayer->GetItemsCount()) {
                FUndoingTileFocus = true;
                view->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
                FUndoingTileFocus = false;
            }
            return;
        }
        const int32_t oldIndex = previous.isValid() ? previous.row() : -1;
        FLayer->FPreviousIndexFocused = oldIndex;
        raise(oldIndex, current.row());
    } else {
        // The list view reports the item leaving the focus first, then the
        // item taking it; only a move between two items is a focus change.
        if (previous.isValid() && previous.row() != FLayer->FPreviousIndexFocused)
            FLayer->FPreviousIndexFocused = previous.row();
        // Going from row 3 to row 7 stores 3 and reports 3 to 7. If the focus leaves row 7 in one
        // signal and reaches row 9 in the next, the first stores 7 and the second reports 7 to 9.
        // The very first focus, with -1 stored, and a return to the stored row report nothing.
        if (current.isValid() && FLayer->FPreviousIndexFocused >= 0 && FLayer->FPreviousIndexFocused != current.row())
            raise(FLayer->FPreviousIndexFocused, current.row());
    }
}

// The owner hears of an entry only when the list has items, and by then one of them has been asked
// to take the focus: item 0 if there was none. The tile control reports neither entry nor exit.
void TLVInputRouter::Enter(QAbstractItemView *view)
{
    if (view == FLayer->FSmartView)
        return;
    if (FLayer->GetItemsCount() <= 0)
        return;
    if (FLayer->GetFocusedItemIndex() < 0)
        FLayer->SetFocusedItemIndex(0);
    if (view == FLayer->FVirtualTree)
        FLayer->RepaintItem(FLayer->GetFocusedItemIndex());
    if (FLayer->OnLVEnter)
        FLayer->OnLVEnter(FLayer);
}

// Unlike Enter, this tells the owner even when the list is empty. The focused item is read after
// the callback, so the repaint goes by the state the owner left behind.
void TLVInputRouter::Exit(QAbstractItemView *view)
{
    if (view == FLayer->FSmartView)
        return;
    if (FLayer->OnLVExit)
        FLayer->OnLVExit(FLayer);
    if (FLayer->GetItemsCount() > 0)
        FLayer->RepaintItem(FLayer->GetFocusedItemIndex());
}

// ---- Mouse -------------------------------------------------------------------

bool TLVInputRouter::RubberBand(QAbstractItemView *view, Qt::MouseButtons buttons, QPoint pos)
{
    // Without a callback to receive the selection changes a band would have no effect, so it is
    // disabled just as if the setting were off.
    const bool enabled = TS::ShowRectangleMarquee && static_cast<bool>(FLayer->OnLVItemSelChngdByList);
    const bool wasShown = FLayer->FSelRect->Shown();
    // The rules are told whether the left button is down, not which kind of event this was, so
    // presses, moves and releases all have to pass through here for a band to start, grow and end.
    const bool taken = FLayer->FSelRect->MouseEvent(buttons.testFlag(Qt::LeftButton), pos, view->viewport()->size(),
                                                    enabled, DragThreshold());
    if (FLayer->FSelRect->Shown())
        FLayer->FSelRectForm->ShowOver(view->viewport(), FLayer->FSelRect->Band());
    else if (FLayer->FSelRectForm->isVisible())
        FLayer->FSelRectForm->hide();
    // The hot item's empty check box shows only while no band is on screen.
    if (wasShown != FLayer->FSelRect->Shown())
        FLayer->RepaintItem(FLayer->FHotItem);
    return taken;
}

void TLVInputRouter::HideBand()
{
    // Read before Hide, which would otherwise lose the fact that the hot item's check box was held
    // back and needs painting again.
    const bool wasShown = FLayer->FSelRect && FLayer->FSelRect->Shown();
    if (FLayer->FSelRect)
        FLayer->FSelRect->Hide();
    if (FLayer->FSelRectForm)
        FLayer->FSelRectForm->hide();
    if (wasShown)
        FLayer->RepaintItem(FLayer->FHotItem);
}

// The owner is told first, then the press is remembered and offered to the band. The result is
// false even so, since the control still needs the press for its own focus handling.
bool TLVInputRouter::MouseDown(QAbstractItemView *view, QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (FLayer->OnLVQueryMouseDown)
        FLayer->OnLVQueryMouseDown(e->button(), ShiftOf(e->modifiers(), e->buttons()), pos.x(), pos.y());
    if (e->button() == Qt::LeftButton)
        FLeftPressed = true;
    else if (e->button() == Qt::RightButton)
        FRightPressed = true;
    RubberBand(view, e->buttons(), pos);
    return false;
}

bool TLVInputRouter::MouseMove(QAbstractItemView *view, QPoint pos, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers keys)
{
    QWidget *viewport = view->viewport();
    bool hand = false;
    // When the band takes the move, the control must not see it, and hot tracking and the owner's
    // move callback are skipped too.
    if (RubberBand(view, buttons, pos)) {
        viewport->setCursor(FLayer->FListCursor);
        return true;
    }
    if (TS::HotTrackAndSingleClick || TS::ShowCheckBoxes) {
        const int32_t hit = FLayer->GetItemAt(pos.x(), pos.y());
        if (TS::HotTrackAndSingleClick && hit >= 0) {
            hand = true;
            // Restarting on every move over an item means the timer fires only once the pointer
            // has rested for the whole interval. Leaving for empty space does not stop it;
            // HoverTimerFired checks the place again.
            FLayer->FHoverTimer->stop();
            FLayer->FHotTrackToSelect = hit;
            FLayer->FHoverTimer->start();
        }
        if (hit != FLayer->FHotItem) {
            const int32_t old = FLayer->FHotItem;
            FLayer->FHotItem = hit;
            FLayer->RepaintItem(old);
            FLayer->RepaintItem(hit);
        }
    }
    viewport->setCursor(hand ? Qt::PointingHandCursor : FLayer->FListCursor);
    if (FLayer->OnLVQueryMouseMove)
        FLayer->OnLVQueryMouseMove(ShiftOf(keys, buttons), pos.x(), pos.y());
    return false;
}

// The steps build on each other: the owner hears of the release, a pending long press is settled,
// the band is updated, and only then may the release become a click or a menu.
bool TLVInputRouter::MouseUp(QAbstractItemView *view, QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const QPoint globalPos = e->globalPosition().toPoint();
    if (FLayer->OnLVQueryMouseUp)
        FLayer->OnLVQueryMouseUp(e->button(), ShiftOf(e->modifiers(), e->buttons()), pos.x(), pos.y());

    bool longPress = false;
    if (FLayer->FLongPressTracker)
        FLayer->FLongPressTracker->StopTimer();
    if (FLayer->FLongPressed) {
        // Cleared by the release of any button, so a hold that ended elsewhere cannot turn a later
        // click into a rename.
        FLayer->FLongPressed = false;
        if (e->button() == Qt::LeftButton && FLayer->GetItemAt(pos.x(), pos.y()) >= 0) {
            longPress = true;
            // Reports the focused item, although the test above was made on the item under the
            // pointer.
            if (FLayer->OnLVQueryItemLongPress)
                FLayer->OnLVQueryItemLongPress(FLayer->GetFocusedItemIndex());
        }
    }

    // Comes before the click because the check box tests refuse any hit while a band is shown.
    RubberBand(view, e->buttons(), pos);

    // Dragging off the control before letting go cancels the click. The pressed flag is cleared
    // all the same, so it cannot pair with a later release.
    const bool inside = view->viewport()->rect().contains(pos);
    if (e->button() == Qt::LeftButton && FLeftPressed) {
        FLeftPressed = false;
        // A hold that started a rename is not also a click (in single-click
        // mode it would open the item under the editor).
        if (inside && !longPress)
            Click(view, globalPos, e->modifiers());
    } else if (e->button() == Qt::RightButton && FRightPressed) {
        FRightPressed = false;
        // Asked again although the filter has already checked it, since the owner's callbacks have
        // run in between and may have switched the view.
        if (inside && IsShown(view))
            ContextMenu(view, pos, globalPos, false, e->modifiers());
    }
    return false;
}

// Qt sends this event in place of the second press, so it has to do the work of MouseDown as well,
// including the right-button flag that lets the following release open a menu.
bool TLVInputRouter::DoubleClick(QAbstractItemView *view, QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (FLayer->OnLVQueryMouseDown)
        FLayer->OnLVQueryMouseDown(e->button(), ShiftOf(e->modifiers(), e->buttons(), true), pos.x(), pos.y());
    RubberBand(view, e->buttons(), pos);
    if (e->button() == Qt::RightButton)
        FRightPressed = true;
    if (e->button() != Qt::LeftButton)
        return false;
    // The sequence is press, release, double click, release. The first release was already a
    // click; clearing the flag keeps the last one from being another.
    FLeftPressed = false;
    // In single-click mode the first click of the pair already opened the
    // item; a second opening would act on whatever the list shows by now.
    if (!TS::HotTrackAndSingleClick)
        DblClickAt(view, e->globalPosition().toPoint(), e->modifiers());
    return false;
}

void TLVInputRouter::Click(QAbstractItemView *view, QPoint globalPos, Qt::KeyboardModifiers keys)
{
    if (TS::HotTrackAndSingleClick)
        DblClickAt(view, globalPos, keys);
    else
        CheckBoxClick(view, globalPos, keys);
}

// Opens the item under the pointer, for real double clicks and for single clicks in single-click
// mode. A check box that took the click comes first, so ticking an item does not open it. Over
// empty space the owner gets -1.
void TLVInputRouter::DblClickAt(QAbstractItemView *view, QPoint globalPos, Qt::KeyboardModifiers keys)
{
    if (CheckBoxClick(view, globalPos, keys))
        return;
    const QPoint p = view->viewport()->mapFromGlobal(globalPos);
    if (FLayer->OnLVItemDblClick)
        FLayer->OnLVItemDblClick(FLayer->GetItemAt(p.x(), p.y()));
}

// ---- Check boxes ---------------------------------------------------------------

int32_t TLVInputRouter::CheckBoxHit(QPoint globalPos) const
{
    // Returns the item whose check box lies under a screen point, or -1. Being over the item is
    // not enough: the point must also fall inside the box's part of its rectangle.
    if (FLayer->FSelRect->Shown() || !FLayer->FCurrentListView)
        return -1;
    const QPoint p = FLayer->FCurrentListView->viewport()->mapFromGlobal(globalPos);
    const int32_t index = FLayer->GetItemAt(p.x(), p.y());
    if (index < 0)
        return -1;
    return TLVItemDelegate::CheckBoxRect(FLayer->GetDisplayRect(index)).contains(p) ? index : -1;
}

// True means that the owner was told and the click is used up; on false, DblClickAt goes on to
// open the item.
bool TLVInputRouter::CheckBoxClick(QAbstractItemView *view, QPoint globalPos, Qt::KeyboardModifiers keys)
{
    if (FLayer->FSelRect->Shown() || (keys & (Qt::ControlModifier | Qt::ShiftModifier)) || !TS::ShowCheckBoxes)
        return false;
    const int32_t hit = CheckBoxHit(globalPos);
    if (hit >= 0 && view == FLayer->FWinListView) {
        const int32_t old = FLayer->GetFocusedItemIndex();
        // In the list view the focus moves to the clicked item first, so the QueryUpDir test below
        // asks about that item. With the focus on 4 and a click on the box of 9, rows 4 and 9 are
        // repainted and 9 is tested. The other controls are tested on whichever item has the
        // focus.
        FLayer->SetFocusedItemIndex(hit);
        FLayer->RepaintItem(old);
        FLayer->RepaintItem(hit);
    }
    if (hit >= 0 && FLayer->OnLVItemCheckClicked && !FLayer->QueryUpDir(FLayer->GetFocusedItemIndex())) {
        FLayer->OnLVItemCheckClicked(hit);
        return true;
    }
    return false;
}

bool TLVInputRouter::CheckBoxContextClick(QPoint globalPos, Qt::KeyboardModifiers keys)
{
    if ((keys & (Qt::ControlModifier | Qt::ShiftModifier)) || !TS::ShowCheckBoxes)
        return false;
    const int32_t hit = CheckBoxHit(globalPos);
    if (hit < 0 || !FLayer->FCheckBoxPopupMenu || FLayer->QueryUpDir(FLayer->GetFocusedItemIndex()))
        return false;
    // The menu opens only if the hot item is the one that was hit. The result is true either way,
    // so a click on a check box never falls through to the ordinary context menu from here.
    if (hit == FLayer->FHotItem)
        FLayer->FCheckBoxPopupMenu->popup(globalPos);
    return true;
}

void TLVInputRouter::ContextMenu(QAbstractItemView *view, QPoint clientPos, QPoint globalPos, bool fromKeyboard,
                                 Qt::KeyboardModifiers keys)
{
    Q_UNUSED(view);
    if (CheckBoxContextClick(globalPos, keys))
        return;
    // The index is -1 both for the keyboard and for empty space; the owner can tell them apart by
    // the client position, which is (-1, -1) for the keyboard.
    const int32_t index = fromKeyboard ? -1 : FLayer->GetItemAt(clientPos.x(), clientPos.y());
    if (FLayer->OnLVContextPopup)
        FLayer->OnLVContextPopup(index, clientPos);
}

// ---- Hover select ------------------------------------------------------------

void TLVInputRouter::HoverTimerFired()
{
    FLayer->FHoverTimer->stop();
    QAbstractItemView *view = FLayer->FCurrentListView;
    if (!view)
        return;
    // The pointer is read afresh because the list may have scrolled since the timer started. If it
    // was started over item 6 and item 8 now lies there, nothing is selected. An inactive main
    // window also leaves the focus alone.
    const QPoint p = view->viewport()->mapFromGlobal(CursorPos());
    const int32_t hit = FLayer->GetItemAt(p.x(), p.y());
    if (hit < 0 || hit != FLayer->FHotTrackToSelect || !IsMainWindowActive || !IsMainWindowActive())
        return;
    if (TLCanFocus(view))
        view->setFocus(Qt::MouseFocusReason);
    FLayer->SetFocusedItemIndex(hit);
    FLayer->RepaintItem(hit);
}

// ---- Keys ----------------------------------------------------------------------

bool TLVInputRouter::KeyDown(QAbstractItemView *view, QKeyEvent *e)
{
    // A working copy in which 0 means the key has been used up. The owner's callback runs before
    // any handling here, and a key left at 0 at the end is kept from the control.
    int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (FLayer->OnLVQueryKeyDown)
        FLayer->OnLVQueryKeyDown(key, ShiftOf(mods));
    if (key != 0 && mods.testFlag(Qt::ControlModifier)) {
        const int step = PxlDPI(kCtrlScrollStep);
        QPoint delta;
        // Ctrl with an arrow scrolls without moving the focus: in both directions in the list
        // view, up and down in the tile control. The tree-grid has no branch, so its keys stay
        // with the control.
        if (view == FLayer->FWinListView) {
            switch (key) {
            case Qt::Key_Left:
                delta = QPoint(-step, 0);
                break;
            case Qt::Key_Up:
                delta = QPoint(0, -step);
                break;
            case Qt::Key_Right:
                delta = QPoint(step, 0);
                break;
            case Qt::Key_Down:
                delta = QPoint(0, step);
                break;
            default:
                break;
            }
        } else if (view == FLayer->FSmartView) {
            if (key == Qt::Key_Up)
                delta = QPoint(0, -step);
            else if (key == Qt::Key_Down)
                delta = QPoint(0, step);
        }
        if (!delta.isNull()) {
            // The offset grows to the right and downwards: from (0, 100), Ctrl+Down with a step of
            // 32 asks for (0, 132).
            FLayer->SetOffsetXY(FLayer->OffsetXY() + delta);
            if (view == FLayer->FSmartView)
                FLayer->RepaintAll();
            // Without this the control would also move its current item on the same key.
            key = 0;
        }
    }

    // Type-ahead. Keys with Ctrl, Alt or Meta are commands, not text.
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (FLayer->OnLVQueryGetText && !command && TIncrementalSearch::IsSearchChar(e->text())) {
        // Each search character starts the wait again, so the timeout counts from the last key
        // typed, not the first.
        FLayer->FIncSearchTimer->start(kTypeAheadTimeoutMs);
        const int32_t focused = FLayer->GetFocusedItemIndex();
        const int32_t match = FLayer->FIncrementalSearch->KeyPress(
            e->text(), focused, FLayer->GetItemsCount(), [this](int32_t i) { return FLayer->QueryText(i, 0); });
        if (match >= 0) {
            FLayer->SetFocusedItemIndex(match);
            // The old index is checked against the current count before repainting, as it may be
            // -1 when nothing had the focus.
            if (focused >= 0 && focused < FLayer->GetItemsCount())
                FLayer->RepaintItem(focused);
            FLayer->MakeVisible(match, false);
        }
        // Matched or not, the control's own keyboard search must not move
        // the focus by a rule of its own.
        return true;
    }
    return key == 0;
}

// ---- Header --------------------------------------------------------------------

bool TLVInputRouter::HeaderMouse(QEvent *event)
{
    QHeaderView *header = FLayer->FVirtualTree->header();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        FHeaderPressColumn = header->logicalIndexAt(me->position().toPoint());
        FHeaderResized = false;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        const int column = header->logicalIndexAt(pos);
        // A click needs press and release on the same column with no resize or move between them.
        // Dragging the edge of column 2 and letting go over column 2 is therefore not a click.
        const bool click = column >= 0 && column == FHeaderPressColumn && !FHeaderResized;
        // Reset before the owner is called, so that column widths the owner changes in response
        // are not mistaken by ColumnResized for a drag by the user.
        FHeaderPressColumn = -1;
        if (click && FLayer->OnLVQueryHeaderClick)
            FLayer->OnLVQueryHeaderClick(column, me->button(), ShiftOf(me->modifiers(), me->buttons()), pos.x(),
                                         pos.y());
        return false;
    }
    default:
        return false;
    }
}

void TLVInputRouter::ColumnResized(int logicalIndex, int, int newSize)
{
    // Widths set by code, with no button down on a column, do not count as a drag.
    if (FHeaderPressColumn >= 0)
        FHeaderResized = true;
    // The default widths follow the user's resizes in the report columns' own
    // handler; the rename editor follows column 0 here.
    TLabelEditBox *edit = FLayer->edLabelEdit;
    if (logicalIndex == 0 && edit && edit->isVisible()) {
        const int margin = FLayer->FVirtualTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        // Only the width changes; the editor keeps its height and its place.
        edit->resize(EditorWidthForColumn0(newSize, margin), edit->height());
    }
}
