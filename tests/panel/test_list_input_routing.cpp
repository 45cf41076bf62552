// The list layer's input routing with simulated input on the real views:
// rubber band, clicks with Ctrl and Shift, check boxes, context menus, hover
// select, long press, type-ahead, keys, entering and leaving, focus tracking,
// hints, header clicks and scroll-thumb tracking.
#include "test_list_input_fixture.h"

#include "panel/TLLongPressTracker.h"
#include "panel/formSelRect.h"
#include "panel/frmLVSyncsPaint.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace listinput {
namespace {

using TEvents = std::vector<std::string>;

// The log without the focus moves the views make of presses.
TEvents WithoutFocus(const TEvents &events)
{
    TEvents r;
    for (const std::string &e : events)
        if (e.rfind("focus", 0) != 0)
            r.push_back(e);
    return r;
}

QPoint BoxPoint(const QRect &display)
{
    return TLVItemDelegate::CheckBoxRect(display).center();
}

// ---- Rubber band -------------------------------------------------------------

TEST_F(ListInputTest, BandFromEmptySpaceAddsCoveredItemsAndGivesLeftOnesBack)
{
    SetItems(NumberedNames(10));
    NarrowReport();
    Sel[4] = true; // selected before the band
    const QRect r3 = ItemRect(3), r5 = ItemRect(5);
    const QPoint origin(400, r3.top() + 1);
    ASSERT_EQ(Layer->GetItemAt(origin.x(), origin.y()), -1); // right of the only column

    Press(origin);
    TSelRectForm *band = Layer->SelRectForm();
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->parentWidget(), Viewport());

    Events.clear();
    Moves = 0;
    Move(QPoint(150, r5.center().y()), Qt::LeftButton);
    EXPECT_EQ(Moves, 0); // the band took the move
    EXPECT_EQ(Events, (TEvents{"sel 3 on", "sel 4 on", "sel 5 on"}));
    EXPECT_EQ(band->geometry(), QRect(QPoint(150, origin.y()), QPoint(399, r5.center().y() - 1)));

    // Shrunk to item 3: 4 gets its earlier state (selected), 5 its own (not).
    Events.clear();
    Move(QPoint(150, r3.bottom() - 1), Qt::LeftButton);
    EXPECT_EQ(Events, (TEvents{"sel 4 on", "sel 5 off", "sel 3 on"}));
    EXPECT_EQ(Sel, (TBooleanArray{false, false, false, true, true, false, false, false, false, false}));

    // Moves over the band window itself keep driving the band.
    Events.clear();
    {
        const QPoint inBand = band->mapFromGlobal(Viewport()->mapToGlobal(QPoint(150, r5.center().y())));
        QMouseEvent e(QEvent::MouseMove, QPointF(inBand), QPointF(band->mapToGlobal(inBand)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(band, &e);
    }
    EXPECT_EQ(Events, (TEvents{"sel 3 on", "sel 4 on", "sel 5 on"}));

    Release(QPoint(150, r5.center().y()));
    EXPECT_FALSE(band->isVisible());
}

TEST_F(ListInputTest, BandNeedsBothAxesBeyondTheThresholdAndEmptySpace)
{
    SetItems(NumberedNames(10));
    NarrowReport();
    const int t = QGuiApplication::styleHints()->startDragDistance();
    const QPoint origin(400, ItemRect(2).top() + 1);

    // Sideways only: the band stays empty and the owner sees the move.
    Press(origin);
    Events.clear();
    Moves = 0;
    Move(origin + QPoint(-250, t), Qt::LeftButton);
    EXPECT_EQ(Moves, 1);
    EXPECT_TRUE(Events.empty());
    Move(origin + QPoint(-250, t + 1), Qt::LeftButton);
    EXPECT_EQ(Moves, 1);
    EXPECT_EQ(Events, (TEvents{"sel 2 on"}));
    Release(origin);

    // On an item: no band at all.
    Events.clear();
    Press(ItemPoint(6));
    EXPECT_FALSE(Layer->SelRectForm()->isVisible());
    Move(QPoint(400, ItemRect(9).bottom()), Qt::LeftButton);
    Release(QPoint(400, ItemRect(9).bottom()));
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("sel ", 0), std::string::npos) << e;

    // Switched off by the setting.
    ts::ShowRectangleMarquee = false;
    Press(origin);
    EXPECT_FALSE(Layer->SelRectForm()->isVisible());
    Release(origin);
}

// ---- Clicks and check boxes ------------------------------------------------------

TEST_F(ListInputTest, CheckBoxClicksAndCtrlShiftClicks)
{
    ts::ShowCheckBoxes = true;
    SetItems(NumberedNames(10));
    UpDir = 0;
    Layer->SetFocusedItemIndex(1);

    Events.clear();
    Click(BoxPoint(ItemRect(4)));
    EXPECT_EQ(Events, (TEvents{"down L", "focus 1>4", "up L", "check 4"}));

    // With Ctrl or Shift the box is ordinary item space: the owner gets the
    // keys with the press and the focus change, no check-box click.
    for (Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::ShiftModifier}) {
        Layer->SetFocusedItemIndex(1);
        Events.clear();
        Click(BoxPoint(ItemRect(6)), Qt::LeftButton, m);
        const std::string keys = m == Qt::ControlModifier ? "+ctrl" : "+shift";
        EXPECT_EQ(WithoutFocus(Events), (TEvents{"down L" + keys, "up L" + keys}));
        EXPECT_NE(std::find(Events.begin(), Events.end(), "focus 1>6"), Events.end());
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 6);
    }

    // Not on the ".." entry, not beside the box, not with boxes off.
    Events.clear();
    Click(BoxPoint(ItemRect(0)));
    Click(ItemPoint(5));
    ts::ShowCheckBoxes = false;
    Click(BoxPoint(ItemRect(7)));
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("check", 0), std::string::npos) << e;

    // A double-click offers the box first; elsewhere it opens the item.
    ts::ShowCheckBoxes = true;
    Events.clear();
    Mouse(QEvent::MouseButtonDblClick, BoxPoint(ItemRect(3)), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonDblClick, ItemPoint(5), Qt::LeftButton, Qt::LeftButton);
    NarrowReport();
    Mouse(QEvent::MouseButtonDblClick, QPoint(400, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(WithoutFocus(Events),
              (TEvents{"down L+dbl", "check 3", "down L+dbl", "open 5", "down L+dbl", "open -1"}));
}

TEST_F(ListInputTest, ListStyleCheckBoxMovesTheFocusFirst)
{
    ts::ShowCheckBoxes = true;
    SetItems(NumberedNames(10));
    Layer->SetViewMode(vmList);
    Layer->SetFocusedItemIndex(0);
    Events.clear();
    Click(BoxPoint(ItemRect(2)));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 2);
    EXPECT_EQ(Events.back(), "check 2");
}

// ---- Context menus -------------------------------------------------------------

TEST_F(ListInputTest, ContextMenuComesWithTheRightReleaseAndTheKeyboard)
{
    SetItems(NumberedNames(5));
    NarrowReport();
    Events.clear();
    // Qt's own pointer menu request (on the press) is not the menu.
    const QPoint p = ItemPoint(2);
    QContextMenuEvent qtMenu(QContextMenuEvent::Mouse, p, Viewport()->mapToGlobal(p));
    QApplication::sendEvent(Viewport(), &qtMenu);
    EXPECT_TRUE(Events.empty());

    Click(p, Qt::RightButton);
    Click(QPoint(400, 300), Qt::RightButton);
    const std::string at = std::to_string(p.x()) + "," + std::to_string(p.y());
    EXPECT_EQ(WithoutFocus(Events), (TEvents{"down R", "up R", "menu 2 @" + at, "down R", "up R", "menu -1 @400,300"}));

    Events.clear();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), View()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(View(), &key);
    EXPECT_EQ(Events, (TEvents{"menu -1 @-1,-1"}));
}

TEST_F(ListInputTest, RightClickOnACheckBox)
{
    ts::ShowCheckBoxes = true;
    SetItems(NumberedNames(8));
    QMenu boxMenu;
    Layer->SetCheckBoxPopupMenu(&boxMenu);
    const QPoint box2 = BoxPoint(ItemRect(2)), box5 = BoxPoint(ItemRect(5));

    Move(box2); // item 2 is hot
    EXPECT_EQ(Layer->HotItem(), 2);
    Events.clear();
    Click(box2, Qt::RightButton);
    EXPECT_TRUE(boxMenu.isVisible());
    EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](auto &e) { return e.rfind("menu", 0) == 0; }), 0);
    boxMenu.hide();

    // The box of an item that is not the hot one: no menu of any kind.
    Events.clear();
    Click(box5, Qt::RightButton);
    EXPECT_FALSE(boxMenu.isVisible());
    EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](auto &e) { return e.rfind("menu", 0) == 0; }), 0);

    // With Ctrl it is an ordinary item menu.
    Events.clear();
    Click(box5, Qt::RightButton, Qt::ControlModifier);
    EXPECT_FALSE(boxMenu.isVisible());
    EXPECT_EQ(Events.back().rfind("menu 5 @", 0), 0u);
}

// ---- Single-click mode and hover select ------------------------------------------

TEST_F(ListInputTest, HoverSelectMovesOnlyTheFocusAndOnlyInTheActiveWindow)
{
    ts::HotTrackAndSingleClick = true;
    SetItems(NumberedNames(10));
    Layer->SetFocusedItemIndex(0);
    auto *hover = Layer->findChild<QTimer *>(QStringLiteral("HoverTimer"));
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->interval(), 400);
    hover->setInterval(20);
    QPoint cursor;
    bool active = false;
    Router->CursorPos = [&] { return Viewport()->mapToGlobal(cursor); };
    Router->IsMainWindowActive = [&] { return active; };

    cursor = ItemPoint(3);
    Move(cursor);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hover->isActive(); }, 5000));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 0); // window not active

    active = true;
    Move(cursor);
    QTRY_COMPARE_WITH_TIMEOUT(Layer->GetFocusedItemIndex(), 3, 1000);
    EXPECT_TRUE(View()->hasFocus());

    // The pointer left the item before the time was up.
    Move(ItemPoint(5));
    cursor = ItemPoint(6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hover->isActive(); }, 5000));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 3);
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("sel ", 0), std::string::npos) << e; // never the selection

    // Over empty space the pointer is the list's own again.
    NarrowReport();
    Move(QPoint(400, 300));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ListInputTest, SingleClickModeOpensOnOneClickAndOnlyOnce)
{
    ts::HotTrackAndSingleClick = true;
    SetItems(NumberedNames(10));
    NarrowReport();
    Events.clear();
    Click(ItemPoint(4));
    Click(QPoint(400, 300));
    EXPECT_EQ(Events, (TEvents{"down L", "focus -1>4", "up L", "open 4", "down L", "up L", "open -1"}));

    // A double-click out of habit: the first click opened the item; the
    // second half must not open whatever the list shows by then.
    Events.clear();
    Click(ItemPoint(2));
    Mouse(QEvent::MouseButtonDblClick, ItemPoint(2), Qt::LeftButton, Qt::LeftButton);
    Release(ItemPoint(2));
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "open 2"), 1);
}

// ---- Long press ----------------------------------------------------------------

TEST_F(ListInputTest, LongPressStartsTheRenameOfTheFocusedItemOnRelease)
{
    SetItems(NumberedNames(100));
    TLongPressTracker *tracker = Layer->LongPressTacker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->Duration(), TLongPressTracker::DefaultDuration());
    tracker->SetDuration(30);

    Events.clear();
    Press(ItemPoint(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Layer->LongPressTacker()->Tracking(); }, 5000));
    Release(ItemPoint(2));
    EXPECT_EQ(Events, (TEvents{"down L", "focus -1>2", "up L", "longpress 2"}));

    // Moving as far as the drag threshold first: no rename.
    Events.clear();
    const int t = QGuiApplication::styleHints()->startDragDistance();
    Press(ItemPoint(4));
    Move(ItemPoint(4) + QPoint(0, t), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Layer->LongPressTacker()->Tracking(); }, 5000));
    Release(ItemPoint(4) + QPoint(0, t));
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "longpress 4"), 0);

    // Released over empty space: nothing either.
    NarrowReport();
    Events.clear();
    Press(QPoint(400, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Layer->LongPressTacker()->Tracking(); }, 5000));
    Release(QPoint(400, 20));
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("longpress", 0), std::string::npos) << e;
}

TEST_F(ListInputTest, HoldingTheScrollBarDoesNotArmARename)
{
    SetItems(NumberedNames(300));
    Layer->LongPressTacker()->SetDuration(30);
    QApplication::processEvents();
    QScrollBar *bar = View()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint inBar(bar->width() / 2, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inBar), QPointF(bar->mapToGlobal(inBar)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Layer->LongPressTacker()->Tracking(); }, 5000));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inBar), QPointF(bar->mapToGlobal(inBar)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);

    Events.clear();
    Click(ItemPoint(Layer->GetItemAt(5, 5)));
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("longpress", 0), std::string::npos) << e;
}

TEST_F(ListInputTest, LongPressInSingleClickModeRenamesWithoutOpening)
{
    ts::HotTrackAndSingleClick = true;
    SetItems(NumberedNames(10));
    Layer->LongPressTacker()->SetDuration(30);
    Events.clear();
    Press(ItemPoint(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Layer->LongPressTacker()->Tracking(); }, 5000));
    Release(ItemPoint(3));
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "longpress 3"), 1);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "open 3"), 0);
}

// ---- Type-ahead ------------------------------------------------------------------

TEST_F(ListInputTest, TypeAheadInEveryStyle)
{
    int64_t now = 1'000'000;
    for (TLVViewMode mode : {vmReport, vmIcon, vmList}) {
        SCOPED_TRACE(int(mode));
        Layer->SetViewMode(mode);
        Router->SetTypeAheadClock([&] { return now; });
        SetItems({"alpha", "beta", "Apple", "cherry", "avocado", "ABC.txt", "abacus", "delta"});
        Layer->SetFocusedItemIndex(0);

        // The same letter, each a new search: on to the next match, wrapping.
        std::vector<int32_t> seen;
        for (int k = 0; k < 5; ++k) {
            now += 1500;
            EXPECT_TRUE(Key(Qt::Key_A, QStringLiteral("a")));
            seen.push_back(Layer->GetFocusedItemIndex());
        }
        EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 5, 6, 0}));

        // "a" then "b" within the second: from the focused item on, any case.
        now += 1500;
        Key(Qt::Key_A, QStringLiteral("a")); // Apple
        now += 999;
        Key(Qt::Key_B, QStringLiteral("b"));
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 5); // ABC.txt
        EXPECT_EQ(Layer->IncrementalSearch().Buffer(), "ab");

        // A second of quiet: a new search.
        now += 1000;
        Key(Qt::Key_D, QStringLiteral("d"));
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 7);
        EXPECT_EQ(Layer->IncrementalSearch().Buffer(), "d");

        // No match: the focus stays (and the control's own search does not
        // move it either); Ctrl+letter is no text.
        now += 1500;
        Key(Qt::Key_Z, QStringLiteral("z"));
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 7);
        now += 1500;
        Key(Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 7);

        // A new count ends a search in progress.
        Key(Qt::Key_C, QStringLiteral("c"));
        EXPECT_FALSE(Layer->IncrementalSearch().Buffer().isEmpty());
        Layer->SetItemsCount(int32_t(Names.size()));
        EXPECT_TRUE(Layer->IncrementalSearch().Buffer().isEmpty());
    }
}

TEST_F(ListInputTest, TypeAheadTimerEndsTheSearch)
{
    SetItems({"alpha", "beta"});
    auto *timer = Layer->findChild<QTimer *>(QStringLiteral("IncSearchTimer"));
    ASSERT_NE(timer, nullptr);
    Key(Qt::Key_B, QStringLiteral("b"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(Layer->IncrementalSearch().Buffer(), "b");
    timer->setInterval(10);
    timer->start();
    QTRY_VERIFY_WITH_TIMEOUT(Layer->IncrementalSearch().Buffer().isEmpty(), 1000);
}

// ---- Keys --------------------------------------------------------------------------

TEST_F(ListInputTest, OwnerSeesKeysFirstAndCtrlArrowsScroll)
{
    std::vector<int> keys;
    bool zeroDown = false;
    Layer->OnLVQueryKeyDown = [&](int &key, TLVShiftState) {
        keys.push_back(key);
        if (zeroDown && key == Qt::Key_Down)
            key = 0;
    };
    SetItems(NumberedNames(1000));
    Layer->SetFocusedItemIndex(5);

    // The report: nothing extra for Ctrl+Down; a zeroed key goes no further.
    const QPoint before = Layer->OffsetXY();
    Key(Qt::Key_Down, {}, Qt::ControlModifier);
    EXPECT_EQ(keys.back(), Qt::Key_Down);
    EXPECT_EQ(Layer->OffsetXY(), before);
    zeroDown = true;
    const int32_t focus = Layer->GetFocusedItemIndex();
    EXPECT_TRUE(Key(Qt::Key_Down));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), focus);
    zeroDown = false;

    // The list style: Ctrl+arrows scroll by 32 px and leave the focus.
    Layer->SetViewMode(vmList);
    Layer->SetFocusedItemIndex(5);
    Layer->SetOffsetXY(QPoint(0, 0));
    EXPECT_TRUE(Key(Qt::Key_Right, {}, Qt::ControlModifier));
    EXPECT_EQ(Layer->OffsetXY().x(), 32);
    Key(Qt::Key_Left, {}, Qt::ControlModifier);
    EXPECT_EQ(Layer->OffsetXY().x(), 0);
    EXPECT_TRUE(Key(Qt::Key_Down, {}, Qt::ControlModifier));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 5);

    // Tiles: Ctrl+Up/Down scroll by 32 px.
    Layer->SetViewMode(vmIcon);
    Layer->SetFocusedItemIndex(0);
    Layer->SetOffsetXY(QPoint(0, 0));
    EXPECT_TRUE(Key(Qt::Key_Down, {}, Qt::ControlModifier));
    EXPECT_EQ(Layer->OffsetXY().y(), 32);
    Key(Qt::Key_Up, {}, Qt::ControlModifier);
    EXPECT_EQ(Layer->OffsetXY().y(), 0);
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 0);
}

// ---- Entering, leaving and focus tracking ------------------------------------------

TEST_F(ListInputTest, EnteringAndLeaving)
{
    auto *other = new QLineEdit(Window.get());
    other->setGeometry(0, 460, 100, 20);
    other->show();
    other->setFocus();
    SetItems({});
    Events.clear();
    View()->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Events, (TEvents{"exit"})); // empty: no enter, but an exit

    SetItems(NumberedNames(4));
    ASSERT_EQ(Layer->GetFocusedItemIndex(), -1);
    Events.clear();
    View()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Events, (TEvents{"focus -1>0", "enter"}));

    // A menu popping up over the list does not take it away from the list.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("x"));
        Events.clear();
        menu.popup(View()->mapToGlobal(QPoint(20, 20)));
        QApplication::processEvents();
        menu.hide();
        QApplication::processEvents();
        EXPECT_TRUE(Events.empty());
        EXPECT_TRUE(View()->hasFocus());
    }

    // A style switch away from the focused report leaves it, then the tiles
    // (which have no enter or exit of their own) take the keyboard.
    Events.clear();
    Layer->SetViewMode(vmIcon);
    EXPECT_EQ(WithoutFocus(Events), (TEvents{"exit"}));
    EXPECT_TRUE(View()->hasFocus());
    other->setFocus(Qt::TabFocusReason);
    Events.clear();
    View()->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Events.empty());

    // The frame passes the focus on to the list it shows.
    Layer->SetViewMode(vmList);
    Layer->setFocusPolicy(Qt::StrongFocus);
    Layer->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Layer->WinListView()->hasFocus());
}

TEST_F(ListInputTest, FocusTrackingPerControl)
{
    SetItems(NumberedNames(30));
    // Tiles: a click on empty space keeps the focused tile.
    Layer->SetViewMode(vmIcon);
    Layer->SetFocusedItemIndex(3);
    Events.clear();
    Click(ItemPoint(5));
    EXPECT_EQ(Events[1], "focus 3>5");
    Click(QPoint(Viewport()->width() - 3, Viewport()->height() - 3));
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 5);
    Events.clear();
    Layer->SmartView()->setCurrentIndex(QModelIndex()); // a move to no tile is undone
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 5);
    EXPECT_TRUE(Events.empty());

    // List view: the first focus after a new count is no change; a move between
    // two items is.
    Layer->SetViewMode(vmList);
    SetItems(NumberedNames(30));
    Events.clear();
    Layer->SetFocusedItemIndex(2);
    EXPECT_TRUE(Events.empty());
    Layer->SetFocusedItemIndex(7);
    EXPECT_EQ(Events, (TEvents{"focus 2>7"}));

    // SetFocusedItemIndex(-1) leaves the focus where it is, in every control.
    for (TLVViewMode mode : {vmReport, vmIcon, vmList}) {
        Layer->SetViewMode(mode);
        Layer->SetFocusedItemIndex(4);
        Layer->SetFocusedItemIndex(-1);
        EXPECT_EQ(Layer->GetFocusedItemIndex(), 4) << int(mode);
    }
}

// ---- Hints, header, thumb tracking ---------------------------------------------------

TEST_F(ListInputTest, OwnInfoTipInsteadOfTheControlsHints)
{
    std::vector<int32_t> tips;
    Layer->OnLVQueryDisplayInfotip = [&](int32_t i) { tips.push_back(i); };
    SetItems(NumberedNames(5));
    NarrowReport();
    auto tip = [&](QPoint p) {
        QHelpEvent e(QEvent::ToolTip, p, Viewport()->mapToGlobal(p));
        return QApplication::sendEvent(Viewport(), &e);
    };
    EXPECT_TRUE(tip(ItemPoint(3)));
    EXPECT_TRUE(tip(QPoint(400, 400))); // suppressed, nothing to show
    Layer->SetViewMode(vmIcon);
    EXPECT_TRUE(tip(ItemPoint(1)));
    EXPECT_TRUE(tip(QPoint(Viewport()->width() - 3, Viewport()->height() - 3)));
    EXPECT_EQ(tips, (std::vector<int32_t>{3, 1, -1}));
}

TEST_F(ListInputTest, HeaderClicksAndThumbTracking)
{
    std::vector<std::string> clicks;
    Layer->OnLVQueryHeaderClick = [&](int32_t c, Qt::MouseButton b, TLVShiftState s, int32_t, int32_t) {
        clicks.push_back(std::to_string(c) + ButtonName(b) + ShiftName(s));
    };
    SetItems(NumberedNames(200));
    QHeaderView *header = Layer->ReportHeader();
    QWidget *hv = header->viewport();
    auto click = [&](QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mousePress(hv, b, m, p);
        QTest::mouseRelease(hv, b, m, p);
    };
    const int x2 = header->sectionViewportPosition(2) + 5;
    click(QPoint(10, 5), Qt::LeftButton);
    click(QPoint(x2, 5), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(clicks, (std::vector<std::string>{"0L", "2R+shift"}));
    // Dragging a column's edge resizes it and is no click.
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    QTest::mousePress(hv, Qt::LeftButton, {}, QPoint(edge, 5));
    QTest::mouseMove(hv, QPoint(edge + 30, 5));
    {
        QMouseEvent drag(QEvent::MouseMove, QPointF(edge + 30, 5), QPointF(hv->mapToGlobal(QPoint(edge + 30, 5))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(hv, &drag);
    }
    QTest::mouseRelease(hv, Qt::LeftButton, {}, QPoint(edge + 30, 5));
    EXPECT_NE(header->sectionSize(0), edge + 1);
    EXPECT_EQ(clicks.size(), 2u);

    std::vector<std::string> states;
    Layer->OnLVQueryStateChange = [&](QObject *sender, TLVStates enter, TLVStates leave) {
        states.push_back(std::string(sender == View() ? "shown " : "other ") + std::to_string(enter) + "/" +
                         std::to_string(leave));
    };
    for (TLVViewMode mode : {vmReport, vmThumbs, vmList}) {
        Layer->SetViewMode(mode);
        View()->verticalScrollBar()->setSliderDown(true);
        View()->verticalScrollBar()->setSliderDown(false);
    }
    EXPECT_EQ(states,
              (std::vector<std::string>{"shown 1/0", "shown 0/1", "shown 1/0", "shown 0/1", "shown 1/0", "shown 0/1"}));
}

} // namespace
} // namespace listinput
