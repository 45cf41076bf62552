// Back and Forward of the active pane from the keyboard: the pane's own
// history commands run when they may, a beep answers when they may not.
#include "test_main_view_fixture.h"

#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainview;

namespace {

// Walks the panes' histories in the real main window by key and by drop-down, and checks where
// each step lands. The tests make folders, show one in each pane, and go on with ChangePath,
// waiting for each path to arrive before the next step. OpenDropDown makes a button's menu fill
// itself and copies the entries out, so that tests can compare index, path and check mark. Which
// pane is active decides whose trail the keys and the ribbon buttons use. The last test sends keys
// in the same way to open the left pane's drive bar and tree.
TEST_F(MainViewTest, AltLeftAndAltRightWalkTheActivePanesHistory)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1);
    const QString b = MakeFolder(QStringLiteral("b"), 1);
    const QString sub = a + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    w.Frame21->ChangePath(sub);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == sub; }));
    w.activateWindow();
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    Activate(w, w.Frame21);

    auto key = [&](Qt::Key k) {
        QTest::keyClick(ListOf(w.Frame21), k, Qt::AltModifier);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Left);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->Path() == a; }));
    EXPECT_EQ(w.Frame22->Path(), b) << "the other pane stays";
    key(Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->Path() == sub; }));
    // Both moves were allowed, so nothing has beeped yet and the single beep expected below can
    // only come from the third key.
    EXPECT_TRUE(Beeps.empty());
    key(Qt::Key_Right); // nothing ahead
    EXPECT_EQ(w.Frame21->Path(), sub);
    EXPECT_EQ(Beeps, std::vector<uint32_t>{MB_OK});
}

// The entries of a drop-down as the user sees them.
struct TShownEntry
{
    QString Caption, Hint;
    int Tag = 0;
    bool Checked = false;
};

// Returns copies in menu order. A button that is not found fails the test, while one without a
// menu just gives an empty list.
std::vector<TShownEntry> OpenDropDown(TfrmMainGui &w, const QString &button)
{
    auto *b = w.findChild<QToolButton *>(button);
    EXPECT_NE(b, nullptr) << button.toStdString();
    if (!b || !b->menu())
        return {};
    // Filling is what opening does: the list shows the moment it is asked.
    QMetaObject::invokeMethod(b->menu(), "aboutToShow");
    std::vector<TShownEntry> out;
    for (QAction *a : b->menu()->actions())
        out.push_back({a->text(), a->toolTip(), a->data().toInt(), a->isChecked()});
    return out;
}

TEST_F(MainViewTest, TheBackListCarriesHistoryIndexesAndSurvivesPercentSignsInPaths)
{
    // Eleven visits, so the indexes pass one digit; one folder holds "%1",
    // which must not be taken for the index.
    std::vector<QString> visited;
    for (int i = 0; i < 11; ++i)
        visited.push_back(MakeFolder(i == 3 ? QStringLiteral("50%1 & off") : QStringLiteral("f%1").arg(i), 0));
    TfrmMainGui &w = Open();
    ShowOn(w, visited[0], W);
    // Starts at 1 because ShowOn has already visited the first folder. Each path is awaited so
    // that every folder gets its own place in the trail.
    for (size_t i = 1; i < visited.size(); ++i) {
        w.Frame21->ChangePath(visited[i]);
        ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == visited[i]; }));
    }
    const auto back = OpenDropDown(w, QStringLiteral("itBackwardL"));
    // A lower bound, since the trail may also hold places from before the first of these folders.
    ASSERT_GE(back.size(), 10u);
    // Nearest first, each with its place in the trail; the hint is the path.
    const int current = w.Frame21->History()->CurrentIndex();
    for (size_t k = 0; k < 10; ++k) {
        // The pane stands on visited[10]. So k = 0 is visited[9] with index current - 1, and k = 9
        // is visited[0] with index current - 10.
        EXPECT_EQ(back[k].Tag, current - 1 - static_cast<int>(k));
        EXPECT_EQ(back[k].Hint, visited[9 - k]);
        EXPECT_FALSE(back[k].Checked);
    }
    // Entry 6 is visited[3]. The "&" is doubled because a menu takes a single one as the mark of a
    // shortcut letter; the hint keeps the plain path.
    EXPECT_EQ(back[6].Caption, QStringLiteral("50%1 && off"));
    EXPECT_TRUE(OpenDropDown(w, QStringLiteral("itForwardL")).empty());

    // Choosing an entry goes straight there; the trail stays, so Forward
    // now lists what lies after it.
    auto *menu = w.findChild<QToolButton *>(QStringLiteral("itBackwardL"))->menu();
    // Row 6 of the menu is the same entry as back[6], as the copies were taken in menu order.
    menu->actions().at(6)->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == visited[3]; }));
    EXPECT_EQ(w.Frame21->History()->CurrentIndex(), back[6].Tag);
    const auto forward = OpenDropDown(w, QStringLiteral("itForwardL"));
    // From visited[3] the folders 4 to 10 lie ahead, which makes seven, the nearest first.
    ASSERT_EQ(forward.size(), 7u);
    EXPECT_EQ(forward.front().Hint, visited[4]);
    EXPECT_EQ(forward.back().Hint, visited[10]);
}

TEST_F(MainViewTest, HistoryCaptionsAreCutToAThirdOfTheScreenAndOnlyTheCurrentFolderIsChecked)
{
    // Long enough to need cutting, yet within the 255 bytes that common Linux file systems allow
    // for a name.
    const QString longName = QString(250, QLatin1Char('n'));
    const QString deep = MakeFolder(longName, 0);
    const QString upper = MakeFolder(QStringLiteral("Case"), 0);
    const QString lower = MakeFolder(QStringLiteral("case"), 0);
    TfrmMainGui &w = Open();
    ShowOn(w, deep, W);
    w.Frame21->ChangePath(lower);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == lower; }));
    // Visited last, so "Case" is the current folder and "case" only an earlier one.
    w.Frame21->ChangePath(upper);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == upper; }));

    const auto recent = OpenDropDown(w, QStringLiteral("itHistoryL"));
    auto *menu = w.findChild<QToolButton *>(QStringLiteral("itHistoryL"))->menu();
    const int third = w.screen()->geometry().width() / 3;
    int checked = 0;
    bool sawLong = false;
    for (const TShownEntry &e : recent) {
        // Measured in the menu's own font, because the limit is in pixels and not in characters.
        EXPECT_LE(menu->fontMetrics().horizontalAdvance(e.Caption), third) << e.Caption.toStdString();
        // Found by the hint, which keeps the whole path when the caption is cut.
        if (e.Hint == deep) {
            sawLong = true;
            EXPECT_TRUE(e.Caption.contains(QChar(0x2026))) << "cut with an ellipsis";
        }
        if (e.Checked) {
            ++checked;
            // Two folders that differ only in letter case are two folders.
            EXPECT_EQ(e.Hint, upper);
        }
    }
    // Without this the loop would also pass on a list that lacks the long folder.
    EXPECT_TRUE(sawLong);
    EXPECT_EQ(checked, 1);
}

TEST_F(MainViewTest, TheRibbonsHistoryButtonsListTheActivePanesEntries)
{
    const QString a = MakeFolder(QStringLiteral("a"), 0);
    const QString b = MakeFolder(QStringLiteral("b"), 0);
    const QString c = MakeFolder(QStringLiteral("c"), 0);
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    w.Frame22->ChangePath(c);
    ASSERT_TRUE(WaitFor([&] { return w.Frame22->Path() == c; }));
    Activate(w, w.Frame22);
    const auto back = OpenDropDown(w, QStringLiteral("itSimpRibBackward"));
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front().Hint, b);
    Activate(w, w.Frame21);
    // The same button is opened again after the switch, so its entries must now come from the left
    // pane's trail.
    for (const TShownEntry &e : OpenDropDown(w, QStringLiteral("itSimpRibBackward")))
        EXPECT_NE(e.Hint, b) << "the left pane never showed b";
}

TEST_F(MainViewTest, AltF1AndCtrlAltF1OpenTheLeftPanesDriveBarAndTree)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1);
    TfrmMainGui &w = Open();
    ShowOn(w, a, W);
    w.activateWindow();
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    Activate(w, w.Frame21);
    QTest::keyClick(ListOf(w.Frame21), Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->DrivesPaneOpen(); }));
    QTest::keyClick(ListOf(w.Frame21), Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->TreePaneOpen(); }));
}

} // namespace
