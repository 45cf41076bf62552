// A shown window with one list layer over named items whose selection the
// fixture keeps, as the panel does; input is sent to the shown control the
// way the desktop delivers it.
#pragma once

#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsInput.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace listinput {

namespace ts = TrovelanderSetting;

// Runs a real TfrmLVSyncsManager with the fixture acting as its owner: the layer's callbacks read
// texts, selection, folders and the up entry from the fixture's fields, and what the layer reports
// is appended to Events as short strings. A test fills the items with SetItems, sends input
// through Press, Move, Click or Key, and then compares Events, Sel or Moves. The events are sent
// synchronously, so their handlers have run when a helper returns. SetUp changes settings that are
// global to the process, and TearDown puts them back.
class ListInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests expect plain pixel numbers, so the DPI is fixed before the layer is built.
        SetPxlDPIScreenDpi(96);
        // Read before the assignments below overwrite them; TearDown restores by position, so both
        // lists must keep the same order.
        FSaved = {ts::ShowRectangleMarquee, ts::HotTrackAndSingleClick, ts::ShowCheckBoxes};
        FSavedDrag = QGuiApplication::styleHints()->startDragDistance();
        // With a threshold of 4 the tests know how far a move must go, whatever the desktop is set
        // to.
        QGuiApplication::styleHints()->setStartDragDistance(4);
        ts::ShowRectangleMarquee = true;
        ts::HotTrackAndSingleClick = false;
        ts::ShowCheckBoxes = false;

        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        // Window owns the layer as its parent; Layer is a plain pointer and must not be deleted.
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setObjectName(QStringLiteral("frmLVSyncsManager1"));
        Layer->setGeometry(0, 0, 640, 480);
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            if (i >= 0 && i < static_cast<int32_t>(Names.size()))
                text = column == 0 ? Names[static_cast<size_t>(i)] : QString();
        };
        Layer->OnQuerySelectedState = [this](int32_t i, bool &s) {
            s = i >= 0 && i < int32_t(Sel.size()) && Sel[size_t(i)];
        };
        Layer->OnQuerySelectionSnapShot = [this](TBooleanArray &a) { a = Sel; };
        // The log entry comes before the range check, so a report for an index outside the list
        // still shows in Events. A report that changes nothing is logged too.
        Layer->OnLVItemSelChngdByList = [this](int32_t i, bool s) {
            Log("sel " + std::to_string(i) + (s ? " on" : " off"));
            if (i >= 0 && i < int32_t(Sel.size()))
                Sel[size_t(i)] = s;
        };
        Layer->OnQueryFolderState = [this](int32_t i, bool &f) {
            f = std::find(Folders.begin(), Folders.end(), i) != Folders.end();
        };
        Layer->OnQueryIsUpDirDotDot = [this](int32_t i, bool &u) { u = i == UpDir; };
        Layer->OnLVFocusChanged = [this](QObject *, int32_t o, int32_t n) {
            Log("focus " + std::to_string(o) + ">" + std::to_string(n));
        };
        Layer->OnLVQueryMouseDown = [this](Qt::MouseButton b, TLVShiftState s, int32_t, int32_t) {
            Log(std::string("down ") + ButtonName(b) + ShiftName(s));
        };
        Layer->OnLVQueryMouseUp = [this](Qt::MouseButton b, TLVShiftState s, int32_t, int32_t) {
            Log(std::string("up ") + ButtonName(b) + ShiftName(s));
        };
        // Moves are counted and not logged, so that exact comparisons of Events do not depend on
        // them.
        Layer->OnLVQueryMouseMove = [this](TLVShiftState, int32_t, int32_t) { ++Moves; };
        Layer->OnLVItemDblClick = [this](int32_t i) { Log("open " + std::to_string(i)); };
        Layer->OnLVItemCheckClicked = [this](int32_t i) { Log("check " + std::to_string(i)); };
        Layer->OnLVContextPopup = [this](int32_t i, QPoint p) {
            Log("menu " + std::to_string(i) + " @" + std::to_string(p.x()) + "," + std::to_string(p.y()));
        };
        Layer->OnLVQueryItemLongPress = [this](int32_t i) { Log("longpress " + std::to_string(i)); };
        Layer->OnLVEnter = [this](QObject *) { Log("enter"); };
        Layer->OnLVExit = [this](QObject *) { Log("exit"); };
        Router = Layer->findChild<TLVInputRouter *>();
        // The mode is set after the callbacks, so that queries made while the view is built find
        // them in place.
        Layer->SetViewMode(vmReport);
        Window->show();
        Window->activateWindow();
        (void)QTest::qWaitForWindowActive(Window.get());
    }

    void TearDown() override
    {
        // The window goes first, while the fields its callbacks write to and the test's settings
        // are still there. Layer and Router dangle from here on.
        Window.reset();
        ts::ShowRectangleMarquee = FSaved[0];
        ts::HotTrackAndSingleClick = FSaved[1];
        ts::ShowCheckBoxes = FSaved[2];
        QGuiApplication::styleHints()->setStartDragDistance(FSavedDrag);
        SetPxlDPIScreenDpi(0);
    }

    // Replaces the items and clears the selection. Folders, UpDir and Events keep what they held.
    void SetItems(std::vector<QString> names)
    {
        Names = std::move(names);
        Sel.assign(Names.size(), false);
        // The count comes last: the layer may query at once, and Names and Sel must already have
        // the new size.
        Layer->SetItemsCount(static_cast<int32_t>(Names.size()));
    }
    // The report with only its name column, 200 px wide: free space to its right.
    void NarrowReport()
    {
        QHeaderView *h = Layer->VirtualTree()->header();
        for (int c = 1; c < h->count(); ++c)
            h->setSectionHidden(c, true);
        // The tests take x = 400 as empty space, well right of these 200 px in a 640 px window.
        h->resizeSection(0, 200);
    }

    // Looked up on each call because SetViewMode can change the shown control; do not keep the
    // result across a switch.
    QAbstractItemView *View() const { return Layer->CurrentListView(); }
    QWidget *Viewport() const { return View()->viewport(); }
    QRect ItemRect(int32_t i) const { return Layer->GetDisplayRect(i); }
    QPoint ItemPoint(int32_t i) const
    {
        // Right of the check-box room, inside the item.
        const QRect r = ItemRect(i);
        // An item 200 px wide gives left + 60; one only 40 px wide gives left + 38, still inside
        // it.
        return QPoint(r.left() + std::min(r.width() - 2, 60), r.center().y());
    }

    // The position is in viewport coordinates. As in Qt, button is the one that changed and
    // buttons are those held after the event, so a release passes none and a move has no button of
    // its own.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *vp = Viewport();
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(vp, &e);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Press(p, b, m);
        Release(p, b, m);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) { Mouse(QEvent::MouseMove, p, Qt::NoButton, held); }
    // Returns whether the key event was accepted by the time it came back.
    bool Key(int key, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go to the view itself and not to its viewport, as they would with the view focused.
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(View(), &e);
        // The release always follows, but the result speaks of the press alone.
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(View(), &up);
        return e.isAccepted();
    }

    void Log(const std::string &s) { Events.push_back(s); }
    static const char *ButtonName(Qt::MouseButton b)
    {
        return b == Qt::LeftButton ? "L" : b == Qt::RightButton ? "R" : "?";
    }
    // The parts come in a fixed order, so Ctrl and Shift on a double-click always read
    // "+ctrl+shift+dbl".
    static std::string ShiftName(TLVShiftState s)
    {
        std::string r;
        if (s.Keys & Qt::ControlModifier)
            r += "+ctrl";
        if (s.Keys & Qt::ShiftModifier)
            r += "+shift";
        if (s.DoubleClick)
            r += "+dbl";
        return r;
    }

    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;
    TLVInputRouter *Router = nullptr;
    std::vector<QString> Names;
    // Has one entry per name after SetItems; a test may set entries directly to start with
    // selected items.
    TBooleanArray Sel;
    std::vector<int32_t> Folders;
    // Index of the ".." entry; -1 matches no item.
    int32_t UpDir = -1;
    std::vector<std::string> Events;
    int Moves = 0;

private:
    std::array<bool, 3> FSaved{};
    int FSavedDrag = 10;
};

inline std::vector<QString> NumberedNames(int n)
{
    std::vector<QString> r;
    // Padded to two digits: 7 gives "file07.txt", while 100 simply grows to "file100.txt".
    for (int i = 0; i < n; ++i)
        r.push_back(QStringLiteral("file%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    return r;
}

} // namespace listinput
