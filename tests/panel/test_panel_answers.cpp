// The panel's answers to its list layer on a real folder: selection by keys
// and focus moves, rename commit, header sort, context menu, status texts and
// info tips.
#include "test_frame_fixture.h"

#include "foundation/ImageExtract.h"
#include "foundation/clsTLShellItem.h"
#include "panel/frmLVSyncsEdit.h"
#include "panel/frmLVSyncsModel.h"
#include "shellui/uShellContextMenu.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <QTreeView>

struct TFrame2AnswersTestAccess
{
    static void SetBeep(TFrame2 &f, std::function<void()> beep) { f.FBeepForTests = std::move(beep); }
    static void SetSearchRunning(TFrame2 &f, bool running)
    {
        f.FSearchRunningForTests = [running] { return running; };
    }
};

using namespace testsupport;

namespace {

// A folder of three sub-folders and five files, shown in a panel; the
// keyboard and mouse state a focus change reads is the test's.
class AnswersTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        for (const char *d : {"d1", "d2", "d3"})
            MakeDir(QLatin1String(d));
        for (const char *f : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"})
            MakeFile(QLatin1String(f));
        MakeFrame();
        Frame->QueryKeyboardModifiers = [this] { return Keys; };
        Frame->QueryMouseButtons = [this] { return Buttons; };
        TFrame2AnswersTestAccess::SetBeep(*Frame, [this] { ++Beeps; });
        Frame->ChangePath(W);
        ASSERT_EQ(Ctl().Count(), 9);
        ASSERT_TRUE(Ctl().ItemIsUpDirDotDot(0));
    }
    void TearDown() override
    {
        SetCtxtMenuTrackerForTests(nullptr);
        FrameTest::TearDown();
    }

    TfrmLVSyncsManager &Lv() const { return *Frame->ListLayer(); }
    // Moves the focus as the list would and tells the panel.
    void MoveFocus(int from, int to)
    {
        Lv().SetFocusedItemIndex(to);
        Frame->OnLVFocusChanged(&Lv(), from, to);
    }
    void Focus(int i)
    {
        const Qt::KeyboardModifiers keys = Keys;
        Keys = Qt::NoModifier;
        MoveFocus(Lv().FocusedItemIndex(), i);
        Keys = keys;
        ASSERT_EQ(Lv().FocusedItemIndex(), i);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int i = 0; i < Ctl().Count(); ++i)
            if (Ctl().ItemSelected(i))
                out.push_back(i);
        return out;
    }
    int Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        int k = key;
        TLVShiftState s;
        s.Keys = mods;
        Frame->OnLVQueryKeyDown(k, s);
        return k;
    }

    Qt::KeyboardModifiers Keys = Qt::NoModifier;
    Qt::MouseButtons Buttons = Qt::NoButton;
    int Beeps = 0;
};

TEST_F(AnswersTest, ShiftFocusMoveSelectsTheRangeAndDeselectsNothing)
{
    Ctl().SetItemSelected(7, true);
    Focus(2);
    Keys = Qt::ShiftModifier;
    MoveFocus(2, 5);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5, 7}));
    EXPECT_EQ(Ctl().GetFocusedItemIndex(), 5);
    // Backwards too, and again nothing is taken away.
    MoveFocus(5, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4, 5, 7}));
    // The 500 ms focus timer restarts on every move.
    EXPECT_TRUE(Frame->PanelTimerActive(3));
}

TEST_F(AnswersTest, FocusMoveDuringARefreshOnlyMirrorsTheFocus)
{
    Focus(2);
    Frame->SetIsRefreshing(true);
    Keys = Qt::ShiftModifier;
    MoveFocus(2, 5);
    Frame->SetIsRefreshing(false);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Ctl().GetFocusedItemIndex(), 5);
}

TEST_F(AnswersTest, CtrlFocusMoveSelectsOldAndNewOnly)
{
    Focus(2);
    Keys = Qt::ControlModifier;
    MoveFocus(2, 6);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 6}));
    // Moving again from a selected item keeps it selected (nothing toggles).
    MoveFocus(6, 4);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 4, 6}));
}

TEST_F(AnswersTest, FocusMoveIgnoresKeysWhenToldOrWhileARightDragRuns)
{
    Focus(2);
    Keys = Qt::ShiftModifier;
    Frame->IgnoreKeyboardPressWhenFocusChanges = true;
    MoveFocus(2, 5);
    Frame->IgnoreKeyboardPressWhenFocusChanges = false;
    EXPECT_TRUE(Selected().empty());

    Buttons = Qt::RightButton;
    MoveFocus(5, 7);
    EXPECT_TRUE(Selected().empty());
    // The left button together with the right one still extends.
    Buttons = Qt::LeftButton | Qt::RightButton;
    MoveFocus(7, 8);
    EXPECT_EQ(Selected(), (std::vector<int>{7, 8}));
}

TEST_F(AnswersTest, InsertTogglesAndMovesTheFocusWithinTheList)
{
    // On "..": no selection, but the focus still moves down.
    Focus(0);
    EXPECT_EQ(Key(Qt::Key_Insert), int(Qt::Key_Insert)); // never consumed
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Lv().FocusedItemIndex(), 1);

    Key(Qt::Key_Insert);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 2);

    // Alt+Insert toggles and goes up; toggling a selected item deselects it.
    Key(Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 1);
    Key(Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 0);
    Key(Qt::Key_Insert, Qt::AltModifier); // at the top, on "..": stays
    EXPECT_EQ(Lv().FocusedItemIndex(), 0);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // At the last item the focus stays where it is.
    Focus(8);
    Key(Qt::Key_Insert);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 8}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 8);

    // With Ctrl nothing happens.
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 8}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 8);
}

TEST_F(AnswersTest, KeysWithShiftOrCtrl)
{
    Focus(3);
    // With Shift only Alt acts; Backspace does not leave the folder.
    EXPECT_EQ(Key(Qt::Key_Backspace, Qt::ShiftModifier), int(Qt::Key_Backspace));
    EXPECT_EQ(Frame->Path(), W);
    EXPECT_FALSE(Frame->ContextInvokedThroughKeyboard);
    Key(Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(Frame->ContextInvokedThroughKeyboard);
    Frame->ContextInvokedThroughKeyboard = false;

    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Frame->Path(), W);
    Key(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(Frame->ContextInvokedThroughKeyboard);

    // Backspace alone goes to the parent folder.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Frame->Path(), Root);
}

TEST_F(AnswersTest, EnterOpensTheFocusedFolder)
{
    const int d2 = IndexOf(QStringLiteral("d2"));
    ASSERT_GE(d2, 0);
    Focus(d2);
    EXPECT_EQ(Key(Qt::Key_Return), int(Qt::Key_Return));
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/d2"));
}

TEST_F(AnswersTest, SelectionStatusFollowsTheSelection)
{
    auto *label = Frame->findChild<QLabel *>(QStringLiteral("stbLbl2"));
    ASSERT_NE(label, nullptr);
    Focus(IndexOf(QStringLiteral("d1")));
    Keys = Qt::ShiftModifier;
    MoveFocus(Lv().FocusedItemIndex(), IndexOf(QStringLiteral("f2.txt")));
    // d1, d2, d3, f1.txt, f2.txt
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("5 items selected (Files: 2, folders: 3, virtuals: 0) • ")))
        << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), label->text());
}

TEST_F(AnswersTest, FolderStatusCountsItemsWithoutTheUpEntry)
{
    auto *label = Frame->findChild<QLabel *>(QStringLiteral("stbLbl0"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("8 items (3 folders, 5 files [")))
        << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().startsWith(label->text() + QStringLiteral("\r\nDisplays the number of items")));
    // The crumb bar's hint names the folder.
    EXPECT_EQ(Frame->CrumbBar()->Hint(), QStringLiteral("Current path\r\n[") + W + u']');
}

TEST_F(AnswersTest, CheckBoxAndListSelectionChanges)
{
    Frame->OnLVItemCheckClicked(4);
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    Frame->OnLVItemCheckClicked(4);
    EXPECT_TRUE(Selected().empty());
    Frame->OnLVItemCheckClicked(-1);
    Frame->OnLVItemSelChngdByList(3, true);
    Frame->OnLVItemSelChngdByList(-1, true);
    Frame->OnLVItemSelChngdByList(99, true);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));

    TBooleanArray snap;
    Frame->OnQuerySelectionSnapShot(snap);
    ASSERT_EQ(snap.size(), 9u);
    for (size_t i = 0; i < snap.size(); ++i)
        EXPECT_EQ(snap[i], i == 3) << i;
}

TEST_F(AnswersTest, QueriesWithABadIndexLeaveTheAnswerAlone)
{
    bool b = true;
    Frame->OnLVQuerySelectedState(-1, b);
    Frame->OnLVQueryFolderState(99, b);
    EXPECT_TRUE(b);
    QString text = QStringLiteral("unchanged");
    Frame->OnLVQueryGetText(-5, 0, text);
    Frame->OnLVQueryGetTooltip(9, text);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    int32_t image = 7;
    bool ghosted = false;
    Frame->OnLVQueryImageIndex(uint32_t(-1), 0, false, ghosted, image);
    EXPECT_EQ(image, 7);

    Frame->OnLVQueryFolderState(IndexOf(QStringLiteral("d1")), b);
    EXPECT_TRUE(b);
    Frame->OnLVQueryFolderState(IndexOf(QStringLiteral("f1.txt")), b);
    EXPECT_FALSE(b);
    Frame->OnLVQueryIsUpDirDotDot(0, b);
    EXPECT_TRUE(b);
    Frame->OnLVQueryGetText(IndexOf(QStringLiteral("f3.txt")), 0, text);
    EXPECT_EQ(text, QStringLiteral("f3.txt"));
}

// ---- Rename --------------------------------------------------------------------

TEST_F(AnswersTest, RenameToTheSameNameOnlyEndsTheEdit)
{
    const int i = IndexOf(QStringLiteral("f1.txt"));
    Focus(i);
    Props.Clear();
    QString same = QStringLiteral("f1.txt");
    Frame->OnLVQueryEdited(i, same);
    EXPECT_EQ(Props.CountOf(pcBeforeRename), 0); // the model was not asked
    EXPECT_EQ(Props.CountOf(pcRenamedNode), 0);
    EXPECT_EQ(Props.CountOf(pcFrame2Focused), 1); // the main window gets its shortcuts back
    EXPECT_TRUE(QFileInfo::exists(W + QStringLiteral("/f1.txt")));
}

TEST_F(AnswersTest, RenameThatOnlyChangesLetterCaseRenames)
{
    const int i = IndexOf(QStringLiteral("f1.txt"));
    Focus(i);
    Props.Clear();
    QString upper = QStringLiteral("F1.txt");
    Frame->OnLVQueryEdited(i, upper);
    EXPECT_EQ(Props.CountOf(pcBeforeRename), 1);
    EXPECT_EQ(Props.CountOf(pcRenamedNode), 1);
    EXPECT_TRUE(QDir(W).entryList(QDir::Files).contains(QStringLiteral("F1.txt")));
    EXPECT_FALSE(QDir(W).entryList(QDir::Files).contains(QStringLiteral("f1.txt")));
    // Re-read and focused by its new name.
    EXPECT_EQ(FocusedName(), QStringLiteral("F1.txt"));
}

TEST_F(AnswersTest, FailedRenameLeavesTheEditorOpen)
{
    const int i = IndexOf(QStringLiteral("f2.txt"));
    Focus(i);
    Frame->RenameFocused();
    const bool editorOpened = Lv().IsEditing();
    Props.Clear();
    // A name the model refuses.
    QString bad = QStringLiteral("..");
    Frame->OnLVQueryEdited(i, bad);
    EXPECT_EQ(Props.CountOf(pcBeforeRename), 1);
    EXPECT_EQ(Props.CountOf(pcRenamedNode), 0);
    EXPECT_EQ(Props.CountOf(pcFrame2Focused), 0);
    EXPECT_EQ(Lv().IsEditing(), editorOpened);
    EXPECT_TRUE(QFileInfo::exists(W + QStringLiteral("/f2.txt")));
}

TEST_F(AnswersTest, RenameFocusedBeepsOnTheUpEntry)
{
    Focus(0);
    Props.Clear();
    Frame->RenameFocused();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Props.CountOf(pcFrame2Focused), 0);

    Focus(IndexOf(QStringLiteral("f3.txt")));
    Frame->RenameFocused();
    EXPECT_EQ(Beeps, 1);
    ASSERT_EQ(Props.CountOf(pcFrame2Focused), 1);
    EXPECT_FALSE(Props.Events.back().second);
}

// ---- Header, menu, long press ------------------------------------------------------

TEST_F(AnswersTest, HeaderClickSortsUnlessASearchRuns)
{
    // Name column is the current sort: a click reverses it.
    ASSERT_EQ(Ctl().SortColumn(), 0);
    const bool asc = Ctl().SortOrderAsc();
    Frame->OnLVQueryHeaderClick(0, Qt::LeftButton, {}, 0, 0);
    EXPECT_EQ(Ctl().SortOrderAsc(), !asc);
    EXPECT_EQ(Frame->SortOrderAsc, !asc);

    // A date column sorts newest first, any other column A to Z.
    int dateColumn = -1;
    for (int c = 1; c < 8 && dateColumn < 0; ++c)
        if (Ctl().ColumnIsDate(c))
            dateColumn = c;
    ASSERT_GE(dateColumn, 0);
    Frame->OnLVQueryHeaderClick(dateColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_EQ(Ctl().SortColumn(), dateColumn);
    EXPECT_FALSE(Ctl().SortOrderAsc());
    Frame->OnLVQueryHeaderClick(0, Qt::LeftButton, {}, 0, 0);
    EXPECT_TRUE(Ctl().SortOrderAsc());

    // Right button: nothing.
    Frame->OnLVQueryHeaderClick(dateColumn, Qt::RightButton, {}, 0, 0);
    EXPECT_EQ(Ctl().SortColumn(), 0);

    // While a search runs: a beep and no sort.
    TFrame2AnswersTestAccess::SetSearchRunning(*Frame, true);
    Frame->OnLVQueryHeaderClick(dateColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Ctl().SortColumn(), 0);
    EXPECT_EQ(Frame->columntosort, 0);
    EXPECT_TRUE(Ctl().SortOrderAsc());
}

TEST_F(AnswersTest, ContextMenuRules)
{
    int menus = 0;
    SetCtxtMenuTrackerForTests([&](QMenu &, QPoint) {
        ++menus;
        return 0;
    });
    const int f2 = IndexOf(QStringLiteral("f2.txt"));
    Focus(f2);

    // A right click without movement opens the menu.
    Frame->OnLVContextPopup(f2, QPoint(30, 30));
    EXPECT_EQ(menus, 1);

    // Ctrl+right click toggles the focused item and opens nothing.
    Keys = Qt::ControlModifier;
    Frame->OnLVContextPopup(f2, QPoint(30, 30));
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{f2}));
    Frame->OnLVContextPopup(f2, QPoint(30, 30));
    EXPECT_TRUE(Selected().empty());
    // From the keyboard Ctrl does not stop the menu.
    Frame->OnLVContextPopup(f2, QPoint(-1, -1));
    EXPECT_EQ(menus, 2);
    EXPECT_FALSE(Frame->ContextInvokedThroughKeyboard); // cleared after every menu
    Keys = Qt::NoModifier;

    // The release after a right-button range selection opens nothing, once.
    Frame->bMouseHasMoved = true;
    Frame->OnLVContextPopup(f2, QPoint(30, 30));
    EXPECT_EQ(menus, 2);
    EXPECT_FALSE(Frame->bMouseHasMoved);
    Frame->OnLVContextPopup(f2, QPoint(30, 30));
    EXPECT_EQ(menus, 3);
}

TEST_F(AnswersTest, StateChangesAndIdle)
{
    Frame->LVStateChange(nullptr, tsThumbTracking, 0);
    EXPECT_TRUE(Frame->ListviewIsScrolling);
    Frame->LVStateChange(nullptr, 0, 0);
    EXPECT_TRUE(Frame->ListviewIsScrolling);
    Frame->LVStateChange(nullptr, 0, tsThumbTracking);
    EXPECT_FALSE(Frame->ListviewIsScrolling);
    Frame->LVStateChange(nullptr, tsThumbTracking, 0);
    bool done = true;
    Frame->OnIdle(done);
    EXPECT_FALSE(Frame->ListviewIsScrolling);

    // A folder queued for the idle pass is opened there, once.
    Frame->FPIDLToBrowseOnIdle = GetPIDLFromPath(W + QStringLiteral("/d3"));
    ASSERT_NE(Frame->FPIDLToBrowseOnIdle, nullptr);
    Frame->OnIdle(done);
    EXPECT_EQ(Frame->FPIDLToBrowseOnIdle, nullptr);
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/d3"));
}

TEST_F(AnswersTest, ViewModeTellsWhetherItShowsThumbnails)
{
    Props.Clear();
    Frame->SetLVViewMode(vmThumbs);
    EXPECT_EQ(Frame->ViewMode(), vmThumbs);
    ASSERT_EQ(Props.CountOf(pcViewStyleWithThumb), 1);
    EXPECT_TRUE(Props.Events.back().second);
    Frame->SetLVViewMode(vmList);
    EXPECT_FALSE(Props.Events.back().second);
}

// ---- Mouse on the report view -----------------------------------------------------

// Mouse events as the report view's viewport gets them from the user.
class MouseTest : public AnswersTest
{
protected:
    void SetUp() override
    {
        AnswersTest::SetUp();
        Frame->show();
        View = Lv().VirtualTree();
        ASSERT_NE(View, nullptr);
        ASSERT_TRUE(View->isVisible());
        SetCtxtMenuTrackerForTests([this](QMenu &, QPoint) {
            ++Menus;
            return 0;
        });
        Ctl().ModelInUseForThisFS()->DragRunnerForTests = [this](TDropPIDLSource *) { ++Drags; };
    }
    QPoint At(int item) const
    {
        const QRect r = Lv().GetDisplayRect(item);
        EXPECT_FALSE(r.isEmpty()) << item;
        return QPoint(r.left() + 30, r.center().y());
    }
    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *vp = View->viewport();
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(vp, &e);
    }
    void Press(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Buttons = b;
        Send(QEvent::MouseButtonPress, p, b, b, mods);
    }
    void Move(QPoint p, Qt::MouseButtons b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(QEvent::MouseMove, p, Qt::NoButton, b, mods);
    }
    void Release(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Buttons = Qt::NoButton;
        Send(QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
    }

    QTreeView *View = nullptr;
    int Menus = 0;
    int Drags = 0;
};

TEST_F(MouseTest, RightDragFromASelectedItemDeselectsTheRangeAndOpensNoMenu)
{
    for (int i = 2; i <= 5; ++i)
        Ctl().SetItemSelected(i, true);
    Ctl().SetItemSelected(7, true);
    Press(At(2), Qt::RightButton);
    for (int i = 3; i <= 5; ++i)
        Move(At(i), Qt::RightButton);
    Release(At(5), Qt::RightButton);
    EXPECT_EQ(Selected(), (std::vector<int>{7}));
    EXPECT_EQ(Menus, 0);
    EXPECT_EQ(Ctl().GetFocusedItemIndex(), 5);

    // From an unselected item the same drag selects, upwards as well.
    Press(At(4), Qt::RightButton);
    Move(At(3), Qt::RightButton);
    Move(At(1), Qt::RightButton);
    Release(At(1), Qt::RightButton);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4, 7}));
    EXPECT_EQ(Menus, 0);

    // A right click without movement opens the menu.
    Press(At(6), Qt::RightButton);
    Release(At(6), Qt::RightButton);
    EXPECT_EQ(Menus, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4, 7}));
}

TEST_F(MouseTest, CtrlRightClickTogglesTheFocusedItemWithoutAMenu)
{
    Focus(6);
    Keys = Qt::ControlModifier;
    Press(At(6), Qt::RightButton, Qt::ControlModifier);
    Release(At(6), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(Menus, 0);
    EXPECT_EQ(Selected(), (std::vector<int>{6}));
}

TEST_F(MouseTest, DragStartsAtTheThresholdNotBelow)
{
    const int t = QGuiApplication::styleHints()->startDragDistance();
    ASSERT_GT(t, 1);
    const int f3 = IndexOf(QStringLiteral("f3.txt"));
    Focus(f3);
    const QPoint p = At(f3);
    Props.Clear();
    Press(p, Qt::LeftButton);
    Move(p + QPoint(t - 1, 0), Qt::LeftButton);
    Move(p + QPoint(0, -(t - 1)), Qt::LeftButton);
    Move(p + QPoint(t - 1, t - 1), Qt::LeftButton);
    EXPECT_EQ(Drags, 0);
    EXPECT_EQ(Props.CountOf(pcBeginDrag), 0);
    // Exactly the threshold on one axis starts it, with both notices.
    Move(p + QPoint(-t, 0), Qt::LeftButton);
    EXPECT_EQ(Drags, 1);
    ASSERT_EQ(Props.Events.size(), 2u);
    EXPECT_EQ(Props.Events[0].first, pcBeginDrag);
    EXPECT_EQ(Props.Events[1].first, pcEndDrag);
    Release(p, Qt::LeftButton);

    // A modifier key or a second button: no drag.
    Press(p, Qt::LeftButton);
    Move(p + QPoint(t, 0), Qt::LeftButton, Qt::ShiftModifier);
    Move(p + QPoint(t, 0), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(Drags, 1);
    Release(p, Qt::LeftButton);
}

TEST_F(MouseTest, DoubleClickNeverStartsADrag)
{
    const int t = QGuiApplication::styleHints()->startDragDistance();
    const int f4 = IndexOf(QStringLiteral("f4.txt"));
    Focus(f4);
    const QPoint p = At(f4);
    // Opening a file would start a program: the press pair is what counts.
    Frame->OnLVQueryMouseDown(Qt::LeftButton, {}, p.x(), p.y());
    Frame->OnLVItemDoubleClick(-1); // ignored
    EXPECT_NE(Frame->DragPoint.x(), -1);
    Frame->bMouseHasMoved = false;
    Frame->DragPoint = QPoint(-1, -1);
    Frame->InitializedByLeftButton = false;
    TLVShiftState dbl;
    dbl.Buttons = Qt::LeftButton;
    dbl.DoubleClick = true;
    Frame->OnLVQueryMouseDown(Qt::LeftButton, dbl, p.x(), p.y()); // ignored: part of a double click
    EXPECT_EQ(Frame->DragPoint.x(), -1);
    Move(p + QPoint(t + 2, 0), Qt::LeftButton);
    EXPECT_EQ(Drags, 0);
}

TEST_F(MouseTest, DoubleClickOnAFolderOpensIt)
{
    const int d3 = IndexOf(QStringLiteral("d3"));
    Focus(d3);
    const QPoint p = At(d3);
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/d3"));
    EXPECT_EQ(Frame->DragPoint, QPoint(-1, -1));
    EXPECT_FALSE(Frame->InitializedByLeftButton);
}

TEST_F(MouseTest, KeysThroughTheListReachThePanel)
{
    Focus(0);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_Insert); // "..": not selected, focus moves on
    QTest::keyClick(View, Qt::Key_Insert);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Lv().FocusedItemIndex(), 2);
    auto *label = Frame->findChild<QLabel *>(QStringLiteral("stbLbl2"));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("1 items selected"))) << label->text().toStdString();
}

TEST_F(MouseTest, RenameEditorCommitsThroughThePanel)
{
    const int f2 = IndexOf(QStringLiteral("f2.txt"));
    Focus(f2);
    Frame->OnLVQueryItemLongPress(-1); // no item: nothing
    EXPECT_FALSE(Lv().IsEditing());
    Frame->OnLVQueryItemLongPress(f2);
    ASSERT_TRUE(Lv().IsEditing());
    TLabelEditBox *edit = Lv().LabelEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("f2.txt"));

    // Enter with the name unchanged closes the editor; nothing is renamed.
    Props.Clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(Lv().IsEditing());
    EXPECT_EQ(Props.CountOf(pcBeforeRename), 0);

    // A name the model refuses keeps the editor open with the typed text.
    Frame->RenameFocused();
    ASSERT_TRUE(Lv().IsEditing());
    edit->setText(QStringLiteral(".."));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(Lv().IsEditing());
    EXPECT_EQ(edit->text(), QStringLiteral(".."));

    // A new name renames, closes the editor and focuses the item by it.
    edit->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(Lv().IsEditing());
    EXPECT_TRUE(QFileInfo::exists(W + QStringLiteral("/renamed.txt")));
    EXPECT_FALSE(QFileInfo::exists(W + QStringLiteral("/f2.txt")));
    EXPECT_EQ(FocusedName(), QStringLiteral("renamed.txt"));
    EXPECT_EQ(Props.CountOf(pcRenamedNode), 1);
}

TEST_F(MouseTest, PointerTipHidesWhenThePointerMovesToAnotherItem)
{
    const bool autoShow = TrovelanderSetting::AutoShowInfotip;
    TrovelanderSetting::AutoShowInfotip = true;
    const int f1 = IndexOf(QStringLiteral("f1.txt"));
    Frame->OnLVQueryDisplayInfotip(f1);
    ASSERT_TRUE(GlobalTLHint && GlobalTLHint->isVisible());
    // Over the same item the tip stays and follows the pointer.
    Move(At(f1) + QPoint(5, 0), Qt::NoButton);
    EXPECT_TRUE(GlobalTLHint->isVisible());
    Move(At(f1 + 1), Qt::NoButton);
    EXPECT_FALSE(GlobalTLHint->isVisible());
    TrovelanderSetting::AutoShowInfotip = autoShow;
}

// ---- Folder sizes, vanished folder -------------------------------------------------

TEST_F(AnswersTest, SpaceSizesTheFocusedFolderOnly)
{
    MakeFile(QStringLiteral("d2/inner.bin"), QByteArray(3000, 'x'));
    const int d2 = IndexOf(QStringLiteral("d2"));
    const int d3 = IndexOf(QStringLiteral("d3"));
    Focus(d2);
    EXPECT_EQ(Key(Qt::Key_Space), int(Qt::Key_Space));
    ASSERT_TRUE(WaitFor([&] { return Ctl().GetItemFSItem(d2)->LVSize >= 0; }));
    EXPECT_EQ(Ctl().GetItemFSItem(d2)->LVSize, 3000);
    EXPECT_LT(Ctl().GetItemFSItem(d3)->LVSize, 0); // only the focused one
}

TEST_F(AnswersTest, EnteringTheListOfAVanishedFolderGoesToItsParent)
{
    Frame->ChangePath(W + QStringLiteral("/d1"));
    ASSERT_EQ(Frame->Path(), W + QStringLiteral("/d1"));
    Frame->OnLVEnter(nullptr); // still there: nothing happens
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/d1"));
    ASSERT_TRUE(QDir(W + QStringLiteral("/d1")).removeRecursively());
    Frame->OnLVEnter(nullptr);
    EXPECT_EQ(Frame->Path(), W);
}

// ---- Cell decorations ----------------------------------------------------------------

TEST_F(AnswersTest, ThumbnailCellDrawsThePictureCentredInAFrame)
{
    const int f5 = IndexOf(QStringLiteral("f5.txt"));
    auto thumb = std::make_shared<TThumbRequestFormats>();
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(thumb->StoreBitmap(red));
    Ctl().GetItemFSItem(f5)->SetThumbRqstFrmt(thumb);
    Ctl().GetItemFSItem(f5)->ThumbExtractionStatus = tesExtractedIfAny;

    QImage canvas(100, 80, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    const QRect dest(10, 10, 60, 50);
    {
        QPainter p(&canvas);
        Frame->OnLVQueryThumbnail(f5, dest, p);
    }
    const QRgb frame = Frame->palette().color(QPalette::Dark).rgb();
    EXPECT_EQ(canvas.pixelColor(dest.center()), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(dest.center() + QPoint(15, 0)), QColor(Qt::white)); // picture is 20 wide
    EXPECT_EQ(canvas.pixel(dest.right(), dest.center().y()), frame);
    EXPECT_EQ(canvas.pixel(dest.center().x(), dest.bottom()), frame);
    EXPECT_EQ(canvas.pixel(dest.left(), dest.center().y()), frame);
    EXPECT_EQ(canvas.pixel(dest.center().x(), dest.top()), frame);

    // While the scroll bar is dragged nothing is asked for, the frame still shows.
    const int f4 = IndexOf(QStringLiteral("f4.txt"));
    Frame->ListviewIsScrolling = true;
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        Frame->OnLVQueryThumbnail(f4, dest, p);
    }
    EXPECT_EQ(Ctl().GetItemFSItem(f4)->ThumbExtractionStatus, tesNothing);
    EXPECT_EQ(canvas.pixel(dest.left(), dest.center().y()), frame);
}

TEST_F(AnswersTest, CloudStatePictureOnlyInCloudFoldersAndTheRightColumn)
{
    const int f1 = IndexOf(QStringLiteral("f1.txt"));
    const QRect cell(40, 0, 20, 17);
    auto painted = [&](int column, uint8_t status) {
        Ctl().GetItemFSItem(f1)->OnlineStorageStatus = status;
        QImage img(80, 20, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            Frame->OnQueryAfterNodePaint(f1, p, cell, column);
        }
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) {
                    ++opaque;
                    // Only inside the 12-px square centred in the cell.
                    const int side = PxlDPI(12);
                    const QRect icon(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2,
                                     side, side);
                    EXPECT_TRUE(icon.contains(x, y)) << x << "," << y;
                }
        return opaque > 0;
    };
    // Not a cloud folder: nothing whatever the state.
    EXPECT_FALSE(painted(1, 5));
    EXPECT_EQ(Lv().ItemModel()->HeaderImage(1), -1);
    Ctl().ModelInUseForThisFS()->OnlineStorageFolder = true;
    EXPECT_TRUE(painted(1, 5));  // download pending: the syncing picture
    EXPECT_FALSE(painted(1, 9)); // excluded: nothing
    EXPECT_FALSE(painted(0, 5)); // the report view decorates column 1 only
    EXPECT_TRUE(painted(1, 1));
    // The online-status column's header shows the cloud picture.
    EXPECT_EQ(Lv().ItemModel()->HeaderImage(1), 12);
}

// ---- Selection snapshot --------------------------------------------------------------

TEST_F(AnswersTest, SelectionSnapshotByName)
{
    const int f1 = IndexOf(QStringLiteral("f1.txt"));
    const int d2 = IndexOf(QStringLiteral("d2"));
    Ctl().SetItemSelected(f1, true);
    Ctl().SetItemSelected(d2, true);
    EXPECT_TRUE(Frame->SaveCurrentSelection());
    EXPECT_TRUE(Selected().empty());
    // Nothing selected: the first snapshot stays.
    EXPECT_FALSE(Frame->SaveCurrentSelection());
    Frame->RestoreSelection();
    EXPECT_EQ(Selected(), (std::vector<int>{std::min(f1, d2), std::max(f1, d2)}));

    // In another folder the snapshot only clears the selection.
    Frame->ChangePath(W + QStringLiteral("/d1"));
    Frame->RestoreSelection();
    EXPECT_TRUE(Selected().empty());
}

// ---- Info tips -----------------------------------------------------------------------

class InfoTipTest : public AnswersTest
{
protected:
    void SetUp() override
    {
        AnswersTest::SetUp();
        FAuto = TrovelanderSetting::AutoShowInfotip;
        FThumb = TrovelanderSetting::ThumbnailInInfotip;
        TrovelanderSetting::ThumbnailInInfotip = false;
        Frame->show();
    }
    void TearDown() override
    {
        TrovelanderSetting::AutoShowInfotip = FAuto;
        TrovelanderSetting::ThumbnailInInfotip = FThumb;
        AnswersTest::TearDown();
    }
    bool TipShows(int index) const { return GlobalTLHint && GlobalTLHint->isVisible() && GlobalTLHint->Tag() == index; }
    bool FAuto = false;
    bool FThumb = false;
};

TEST_F(InfoTipTest, AutoShowOffShowsNoTipOnHoverButTheCommandDoes)
{
    const int f3 = IndexOf(QStringLiteral("f3.txt"));
    Focus(f3);
    TrovelanderSetting::AutoShowInfotip = false;
    Frame->OnLVQueryDisplayInfotip(f3);
    EXPECT_FALSE(TipShows(f3));

    // The "Show infotip" command: the focused item, placed at the item.
    Frame->DisplayItemInfoTip(Lv().FocusedItemIndex(), false);
    ASSERT_TRUE(TipShows(f3));
    EXPECT_FALSE(GlobalTLHint->property("FollowMouse").toBool());
    EXPECT_TRUE(GlobalTLHint->WideCaption.startsWith(QStringLiteral("f3.txt")));
    EXPECT_TRUE(GlobalTLHint->Header.isEmpty()); // nothing selected

    // A keyboard-placed tip follows the focus.
    MoveFocus(f3, f3 + 1);
    EXPECT_TRUE(TipShows(f3 + 1));
    // Leaving the list hides it.
    Frame->OnLVExit(nullptr);
    EXPECT_FALSE(GlobalTLHint->isVisible());
    EXPECT_EQ(GlobalTLHint->Tag(), -1);
    // A hidden tip does not come back with the next focus move.
    MoveFocus(f3 + 1, f3);
    EXPECT_FALSE(GlobalTLHint->isVisible());

    TrovelanderSetting::AutoShowInfotip = true;
    Frame->OnLVQueryDisplayInfotip(f3);
    EXPECT_TRUE(TipShows(f3));
    EXPECT_TRUE(GlobalTLHint->property("FollowMouse").toBool());
    // A key press hides a pointer-placed tip.
    Key(Qt::Key_Down);
    EXPECT_FALSE(GlobalTLHint->isVisible());
}

TEST_F(InfoTipTest, FolderWithoutTextShowsNothingUnlessSomethingIsSelected)
{
    const int d1 = IndexOf(QStringLiteral("d1"));
    // A description meant for the list's own tooltip only: the tip gets
    // none (the model uses it up once, so it is set before every ask).
    auto noDescription = [&] {
        Ctl().GetItemFSItem(d1)->Details().sInfoTip = QStringLiteral("for the tooltip");
        Ctl().GetItemFSItem(d1)->sInfoTipOnlyForToolTip = true;
    };
    noDescription();
    QString text;
    Frame->OnLVQueryGetTooltip(d1, text);
    ASSERT_TRUE(text.isEmpty()) << text.toStdString();

    noDescription();
    Frame->DisplayItemInfoTip(d1, false);
    EXPECT_FALSE(TipShows(d1));

    Ctl().SetItemSelected(IndexOf(QStringLiteral("f5.txt")), true);
    noDescription();
    Frame->DisplayItemInfoTip(d1, false);
    ASSERT_TRUE(TipShows(d1));
    EXPECT_EQ(GlobalTLHint->WideCaption, QStringLiteral("There is no infotip for this item"));
    EXPECT_TRUE(GlobalTLHint->Header.startsWith(QStringLiteral("1 items selected\r\n• Files: 1\r\n• Folders: 0\r\n")))
        << GlobalTLHint->Header.toStdString();

    // While the scroll-bar thumb is dragged no tip changes.
    Frame->OnLVExit(nullptr);
    Frame->ListviewIsScrolling = true;
    noDescription();
    Frame->DisplayItemInfoTip(d1, false);
    EXPECT_FALSE(GlobalTLHint->isVisible());
}

TEST_F(InfoTipTest, TipNeverLeavesTheListOnTheRight)
{
    const int f4 = IndexOf(QStringLiteral("f4.txt"));
    const QRect list(Lv().mapToGlobal(QPoint(0, 0)), Lv().size());
    ASSERT_GT(list.width(), 100);
    // Narrower than the list: ends at the list's right edge at most.
    QPoint p = Frame->CalcInfoTipScreenPos(f4, QRect(0, 0, 100, 40), false);
    EXPECT_LE(p.x() + 100, list.left() + list.width());
    // Wider than the list: starts at its left side.
    p = Frame->CalcInfoTipScreenPos(f4, QRect(0, 0, list.width() + 50, 40), false);
    EXPECT_EQ(p.x(), list.left());
    // No such item: the list's top-left corner.
    EXPECT_EQ(Frame->CalcInfoTipScreenPos(99, QRect(0, 0, 100, 40), true), list.topLeft());
    EXPECT_EQ(Frame->CalcInfoTipScreenPos(-1, QRect(0, 0, 100, 40), false), list.topLeft());
}

TEST_F(InfoTipTest, TextScale)
{
    EXPECT_EQ(Frame->ToolImageSize(), 16);
    const int32_t buttons = Frame->FrmPanelDrive1->DefaultButtonHeight();
    Frame->ApplyTextScale(100, 150);
    EXPECT_EQ(Frame->ToolImageSize(), 24);
    EXPECT_EQ(Frame->FrmPanelDrive1->ButtonHeight(), MulDiv(buttons, 150, 100));
    Frame->ApplyTextScale(150, 150);
    EXPECT_EQ(Frame->ToolImageSize(), 24);
    EXPECT_EQ(Frame->FrmPanelDrive1->ButtonHeight(), MulDiv(buttons, 150, 100));
    // Back to 100 %: scaled from the default again, not from the last size.
    Frame->ApplyTextScale(150, 100);
    EXPECT_EQ(Frame->ToolImageSize(), 16);
    EXPECT_EQ(Frame->FrmPanelDrive1->ButtonHeight(), buttons);
}

} // namespace
