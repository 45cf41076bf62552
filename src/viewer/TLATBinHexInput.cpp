// The view's keyboard, mouse and focus handling: the caret and the
// selections it makes.
#include "TLATBinHex.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {
// Takes a value from Unit, so it serves both 8-bit and UTF-16 layouts. The -1 that Unit gives
// beyond the file is not a line end here, so the End key tests for it separately.
inline bool IsLineEndChar(int c)
{
    return c == '\n' || c == '\r';
}
} // namespace

// --- keyboard ---------------------------------------------------------------------------------

void TTLATBinHex::keyPressEvent(QKeyEvent *event)
{
    // A key press ends the middle-button auto-scroll, but unlike a mouse click the key then still
    // does its own work.
    StopNiceScroll();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        break;
    default:
        if (event->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            const QString t = SelTextW();
            // An empty selection leaves the clipboard as it was.
            if (!t.isEmpty())
                QApplication::clipboard()->setText(t);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!IsFileOpened())
        return;
    // Must run before X, Y and caret are read below: those locals are a snapshot that the cases
    // compute from, even after a scroll has moved the text.
    ForceCaretInView();
    const int H = GetFontHeight();
    const int W = GetFontWidthDigit();
    const int C = CharSize();
    const int CW = viewport()->width();
    const int CH = viewport()->height();
    const int X = FCaretPosition.x();
    const int Y = FCaretPosition.y();
    const int64_t caret = FCaretTextPosition;
    // A page is one row less than fits, so a row of context stays on screen: 30 visible rows
    // scroll by 29. The lower bound keeps a tiny viewport moving.
    const int page = std::max(1, RowCountOnPage() - 1);
    bool moved = true;
    // The wished X is the column that vertical moves aim for. Left, Right, Home and End store it;
    // Up, Down and the page keys just read it, so passing through a short row does not lose the
    // column.
    auto setWish = [this] { FCaretUpDownWishedX = FCaretPosition.x(); };
    // Uses the Y from before the scroll, so the caret keeps its screen row while the text moves
    // under it.
    auto keepRow = [&] { ChangeCaretPos(FCaretUpDownWishedX, Y); };
    switch (key) {
    case Qt::Key_Left: {
        if (X <= 0)
            ScrollHoriz(-W * 8);
        int64_t p = caret - C;
        if (ctrl) {
            p = PosBefore(caret, vbLineWord, vdirUp);
            // A word search that ends on the caret itself would leave it stuck, so step back one
            // more character.
            if (p > 0 && p == caret)
                p -= C;
        }
        if (p >= 0 && IsPosInView(p)) {
            const QPoint pt = GetCoordinatesFromPos(p);
            // The caret moves just within its own row: from a row's first character, p lies on the
            // row above, y differs and the caret stays put.
            if (pt.y() == FCaretPosition.y()) {
                if (pt.x() < 0)
                    ScrollHoriz(pt.x());
                ChangeCaretTextPos(p);
            }
        }
        setWish();
        break;
    }
    case Qt::Key_Right: {
        if (X >= CW - W)
            ScrollHoriz(W * 8);
        int64_t p = caret + C;
        if (ctrl) {
            p = PosBefore(caret, vbLineWord, vdirDown) + C;
            if (p > 0 && p == caret)
                p += C;
        }
        // Equality is allowed because the caret may stand after the last byte.
        if (p <= FileSize() && IsPosInView(p)) {
            const QPoint pt = GetCoordinatesFromPos(p);
            if (pt.y() == FCaretPosition.y()) {
                if (pt.x() > CW)
                    ScrollHoriz(pt.x() - CW);
                ChangeCaretTextPos(p);
            }
        }
        setWish();
        break;
    }
    case Qt::Key_Up:
        if (Y <= 0 || ctrl) {
            ScrollLines(-1);
            keepRow();
        } else {
            ChangeCaretPos(FCaretUpDownWishedX, Y - H);
        }
        break;
    case Qt::Key_Down:
        // Scroll when one more step could leave the caret on a cut-off row. With 20-pixel rows in
        // a 110-pixel viewport the limit is 70: a caret at 60 moves to 80 and its row ends at 100,
        // while a caret at 80 stays and the text scrolls.
        if (Y >= CH - 2 * H || ctrl) {
            ScrollLines(1);
            keepRow();
        } else {
            ChangeCaretPos(FCaretUpDownWishedX, Y + H);
        }
        break;
    case Qt::Key_PageUp:
        // With Ctrl the caret goes to the top row, and the text scrolls by a page just when it is
        // there already. Without Ctrl the text scrolls and the caret keeps its row. PageDown
        // mirrors this at the bottom.
        if (!ctrl || Y <= 0)
            ScrollLines(-page);
        if (!ctrl)
            keepRow();
        else
            ChangeCaretPos(FCaretUpDownWishedX, 0);
        break;
    case Qt::Key_PageDown:
        if (!ctrl || Y >= CH - 2 * H)
            ScrollLines(page);
        if (!ctrl)
            keepRow();
        else
            ChangeCaretPos(FCaretUpDownWishedX, CH - H);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            FHScroll = 0;
            SetViewPos(0);
            ChangeCaretTextPos(0);
        } else {
            const int64_t ls = PosBefore(std::max<int64_t>(0, caret), vbLineAll, vdirUp);
            // A negative x means the line start is hidden to the left, so the horizontal scroll is
            // reset before the caret is placed there.
            if (GetCoordinatesFromPos(ls).x() < 0) {
                FHScroll = 0;
                UpdateScrollBars();
                viewport()->update();
            }
            ChangeCaretTextPos(ls);
        }
        setWish();
        break;
    case Qt::Key_End:
        if (ctrl) {
            SetPosOffset(FileSize());
            ChangeCaretPos(0, CH);
        } else {
            const int64_t start = std::max<int64_t>(0, caret);
            // Unit gives -1 at the end of the file, where the target is the caret's own position.
            // Otherwise one character is added to the scan result: if it stops on byte 2 of an
            // 8-bit line, the caret goes to 3, after that character.
            const int c = Unit(start);
            // on a line end (an empty line) the caret is already at the end
            const int64_t target = (c < 0 || IsLineEndChar(c)) ? start : PosBefore(start, vbLineAll, vdirDown) + C;
            const int x = GetCoordinatesFromPos(target).x();
            // Leaves four cells of room to the right of the target. With x 900, width 800 and
            // 10-pixel cells the scroll is 140, which brings the target to 760.
            if (x >= CW)
                ScrollHoriz(x - CW + 4 * W);
            ChangeCaretTextPos(target);
        }
        setWish();
        break;
    default:
        moved = false;
        break;
    }
    if (!moved)
        return;
    ForceCaretInView();
    // Shift selects between the fixed end, FTextShiftPosition, and the caret, in either order:
    // fixed end 10 and caret 4 give start 4, length 6. Without Shift the fixed end follows the
    // caret, so a later Shift move starts from there.
    if (shift) {
        const int64_t a = std::max<int64_t>(0, std::min(FCaretTextPosition, FTextShiftPosition));
        const int64_t b = std::max<int64_t>(0, std::max(FCaretTextPosition, FTextShiftPosition));
        SetSelection(a, b - a, false, true, true);
    } else {
        SelectNone(true);
        FTextShiftPosition = FCaretTextPosition;
    }
}

bool TTLATBinHex::focusNextPrevChild(bool next)
{
    // After false, QWidget goes on to deliver Tab to keyPressEvent, whose default branch passes it
    // to the base class.
    Q_UNUSED(next);
    return false; // Tab stays in the view
}

// --- mouse ------------------------------------------------------------------------------------

bool TTLATBinHex::NiceScrolling() const
{
    return FNiceScrollTimer->isActive();
}

void TTLATBinHex::StopNiceScroll()
{
    // Callers need not check the state first; when nothing is scrolling, the cursor and mouse
    // tracking are left alone.
    if (!FNiceScrollTimer->isActive())
        return;
    FNiceScrollTimer->stop();
    viewport()->setMouseTracking(false);
    viewport()->setCursor(Qt::IBeamCursor);
}

// One step of the auto-scroll: rows (and columns) in proportion to how far
// the pointer is from the origin, beyond a small dead zone.
void TTLATBinHex::TimerNiceScrollTimer()
{
    constexpr int cDeadZone = 8;
    const QPoint d = FNiceScrollPointer - FNiceScrollOrigin;
    const int H = GetFontHeight();
    if (std::abs(d.y()) > cDeadZone) {
        // The added 1 gives at least one row per tick just outside the dead zone. A distance of 50
        // with 20-pixel rows gives 42 / 20 + 1 = 3 rows.
        const int lines = (std::abs(d.y()) - cDeadZone) / H + 1;
        ScrollLines(d.y() > 0 ? lines : -lines);
    }
    if (std::abs(d.x()) > cDeadZone)
        ScrollHoriz((d.x() > 0 ? 1 : -1) * ((std::abs(d.x()) - cDeadZone) / 2 + 1));
    PlaceCaretAgain();
}

// Handles single, Shift and triple clicks, and is also called by mouseDoubleClickEvent for the
// second press. The selection is settled first, then the caret, because a multiple click puts the
// caret at the end of the new selection.
void TTLATBinHex::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (NiceScrolling()) {
        StopNiceScroll(); // any click ends the auto-scroll, and only that
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // Both points start equal, so nothing scrolls until the pointer moves.
        FNiceScrollOrigin = FNiceScrollPointer = pt;
        // The scroll goes on after the button is released, and without tracking Qt sends no move
        // events while no button is held.
        viewport()->setMouseTracking(true);
        viewport()->setCursor(Qt::SizeAllCursor);
        FNiceScrollTimer->start();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool tri = FMouseTriClick && now - FMouseTriTime <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (tri)
        FSetCaretAtSelEnd = true;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const int64_t pos = MousePosition(pt.x(), pt.y(), false);
    // During a double click the word is already selected, and this branch would clear it.
    if (event->button() == Qt::LeftButton && !FInDoubleClick) {
        if (tri) {
            SelectLineAtPos(pos, vbLineAll);
            FMouseTriClick = false;
        } else if (event->modifiers() & Qt::ShiftModifier) {
            // Extends from the last mouse anchor, or from the caret if there is none. Anchor 100
            // and a click at 40 select start 40, length 60.
            const int64_t anchor = FMouseStart >= 0 ? FMouseStart : std::max<int64_t>(0, FCaretTextPosition);
            FMouseStart = anchor;
            SetSelection(std::min(anchor, pos), std::abs(pos - anchor), false, true, true);
        } else {
            FMouseStart = pos;
            FMouseTriClick = false;
            SelectNone(true);
        }
        FMouseDown = true;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // Both the keyboard and the mouse anchor go to the selection's start, so extending with
        // Shift keeps the word or line selected.
        if (FSetCaretAtSelEnd) {
            ChangeCaretTextPos(FSelStart + FSelLength);
            FTextShiftPosition = FSelStart;
            FMouseStart = FSelStart;
        } else if (event->modifiers() & Qt::ShiftModifier && event->button() == Qt::LeftButton) {
            ChangeCaretPos(pt.x(), pt.y());
            // Shares the mouse anchor with the keyboard, so Shift with an arrow key continues this
            // selection.
            FTextShiftPosition = FMouseStart;
            FCaretUpDownWishedX = pt.x();
        } else {
            ChangeCaretPos(pt.x(), pt.y());
            FTextShiftPosition = FCaretTextPosition;
            FCaretUpDownWishedX = pt.x();
        }
    }
    if (FSetCaretAtSelEnd || tri)
        FMouseDown = false; // a multiple click does not start a drag
    // The flag holds for one press; left set, it would send the next plain click to the
    // selection's end.
    FSetCaretAtSelEnd = false;
}

void TTLATBinHex::mouseMoveEvent(QMouseEvent *event)
{
    if (NiceScrolling()) {
        FNiceScrollPointer = event->position().toPoint();
        return;
    }
    // Checking the held buttons as well ends the drag even if the release event did not arrive
    // here.
    if (!FMouseDown || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pt = event->position().toPoint();
    // Scroll before asking for the position, so that pos refers to the text now under the pointer.
    // Each move event outside the viewport scrolls one row.
    if (pt.y() < 0)
        ScrollLines(-1);
    else if (pt.y() > viewport()->height())
        ScrollLines(1);
    const int64_t pos = MousePosition(pt.x(), pt.y(), false);
    const int64_t anchor = FMouseStart >= 0 ? FMouseStart : pos;
    // The event is held back here and fired at the end, when listeners can already read the new
    // caret position.
    SetSelection(std::min(anchor, pos), std::abs(pos - anchor), false, false, true);
    ChangeCaretPos(pt.x(), pt.y());
    FCaretUpDownWishedX = pt.x();
    FireSelectionChange();
}

void TTLATBinHex::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    FMouseDown = false;
}

// Qt sends this event in place of the second press, so the handler calls mousePressEvent itself to
// get the focus and caret work done.
void TTLATBinHex::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    FDblClickPos = MousePosition(pt.x(), pt.y(), false);
    if (FDblClickPos < 0 || event->button() != Qt::LeftButton)
        return;
    SelectLineAtPos(FDblClickPos, vbLineWord);
    FSetCaretAtSelEnd = true;
    FMouseStart = FSelStart;
    FTextShiftPosition = FSelStart;
    // the press of the double click: the caret goes to the word's end
    FInDoubleClick = true;
    mousePressEvent(event);
    FInDoubleClick = false;
    FMouseDown = false;
    // a third click soon after selects the line
    FMouseTriClick = true;
    FMouseTriTime = QDateTime::currentMSecsSinceEpoch();
}

void TTLATBinHex::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        // Sideways movement counts just when there is no vertical part; one notch of 120 moves
        // eight cells.
        if (event->angleDelta().x() != 0)
            ScrollHoriz(-event->angleDelta().x() / 120 * GetFontWidthDigit() * 8);
        event->accept();
        return;
    }
    // A notch of 120 gives three rows; a small touchpad delta such as 15 divides to 0 and is
    // raised to one row.
    const int steps = std::max(1, std::abs(delta) / 40);
    ScrollLines(delta > 0 ? -steps : steps);
    AfterScroll();
    event->accept();
}

// --- focus ------------------------------------------------------------------------------------

void TTLATBinHex::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!FCaretCreated) {
        FCaretCreated = true;
        FCaretBlinkOn = true;
        FCaretTimer->start();
    }
    if (!FCaretVisible) {
        // A caret outside the page is not placed, just marked as out of view, so gaining focus
        // does not itself scroll the text.
        if (FCaretTextPosition < 0 || IsPosInView(FCaretTextPosition)) {
            ChangeCaretTextPos(FCaretTextPosition);
            FCaretVisible = true;
        } else {
            FCaretVerticallyOutOfView = true;
        }
    }
    FireSelectionChange();
}

void TTLATBinHex::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    StopNiceScroll();
    // Clearing FCaretCreated lets the next focusInEvent start the blink timer again.
    if (FCaretCreated) {
        HideCaret();
        FCaretTimer->stop();
        FCaretCreated = false;
    }
}
