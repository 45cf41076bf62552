// The list layer's input: focus tracking, entering and leaving, clicks, keys,
// pointer moves, hints, header clicks and scroll-thumb tracking of its three
// controls, routed to the layer's events; the rubber band, check boxes, hover
// select, long press and type-ahead live here too.
#pragma once

#include "panel/TLIncrementalSearch.h"

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class TfrmLVSyncsManager;

class TLVInputRouter : public QObject
{
    Q_OBJECT
public:
    // Made by the layer once its three controls exist: creates the rename
    // editor, the rubber-band window and timers 1 (hover select) and 2 (end of
    // type-ahead), and installs itself on the controls.
    explicit TLVInputRouter(TfrmLVSyncsManager *layer);
    ~TLVInputRouter() override;

    // The layer switched its style (every switch; the first one creates the
    // long-press tracker).
    void ViewModeSwitched();
    // The item count was set: a type-ahead in progress ends.
    void ItemsCountChanged();

    // ---- Seams (the desktop's answers, replaceable in tests) ----------------
    // Whether the program's main window is the active window (hover select
    // moves the focus only then). Default: the layer's window is active.
    std::function<bool()> IsMainWindowActive;
    // The pointer's screen position. Default: QCursor::pos().
    std::function<QPoint()> CursorPos;
    // Replaces the type-ahead's clock (monotonic ms).
    void SetTypeAheadClock(TIncrementalSearch::TClock clock);
    // The system drag threshold the band and the long press use.
    static int DragThreshold();

    // Check-box hit under a screen point: the item whose check box holds it,
    // -1 elsewhere and while the band is on screen.
    int32_t CheckBoxHit(QPoint globalPos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *ViewOf(QObject *watched, bool &isViewport) const;
    bool IsShown(QAbstractItemView *view) const;

    void FocusChanged(QAbstractItemView *view, const QModelIndex &current, const QModelIndex &previous);
    void Enter(QAbstractItemView *view);
    void Exit(QAbstractItemView *view);

    bool MouseDown(QAbstractItemView *view, QMouseEvent *e);
    bool MouseMove(QAbstractItemView *view, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);
    bool MouseUp(QAbstractItemView *view, QMouseEvent *e);
    bool DoubleClick(QAbstractItemView *view, QMouseEvent *e);
    void Click(QAbstractItemView *view, QPoint pos, Qt::KeyboardModifiers keys);
    void DblClickAt(QAbstractItemView *view, QPoint pos, Qt::KeyboardModifiers keys);
    bool CheckBoxClick(QAbstractItemView *view, QPoint globalPos, Qt::KeyboardModifiers keys);
    bool CheckBoxContextClick(QPoint globalPos, Qt::KeyboardModifiers keys);
    void ContextMenu(QAbstractItemView *view, QPoint clientPos, QPoint globalPos, bool fromKeyboard,
                     Qt::KeyboardModifiers keys);
    bool KeyDown(QAbstractItemView *view, QKeyEvent *e);
    bool RubberBand(QAbstractItemView *view, Qt::MouseButtons buttons, QPoint pos);
    void HideBand();
    void HoverTimerFired();
    bool HeaderMouse(QEvent *event);
    void ColumnResized(int logicalIndex, int oldSize, int newSize);

    TfrmLVSyncsManager *FLayer;
    // A left press seen on the viewport; its release is a click.
    bool FLeftPressed = false;
    // Right press seen; the menu comes with the release, as the user expects
    // on a right-drag.
    bool FRightPressed = false;
    // Header press: column, button, and whether a section was resized since.
    int FHeaderPressColumn = -1;
    bool FHeaderResized = false;
    bool FUndoingTileFocus = false;
};
