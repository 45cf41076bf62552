// Menus and toolbars of the main window: every command is reachable and none
// is dead, the top menus update themselves for the active pane, and the
// column-sorting menu marks the sort column.
#include "test_main_view_fixture.h"

#include "models/clsTLColumnHeader.h"
#include "settings/TLSettingsGeneral.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace mainview;

namespace {

void CollectMenu(QMenu *menu, QSet<QAction *> &into)
{
    for (QAction *a : menu->actions()) {
        into.insert(a);
        if (a->menu())
            CollectMenu(a->menu(), into);
    }
}

bool Contains(QSet<QString> &seen, const QString &name)
{
    const bool had = seen.contains(name);
    seen.insert(name);
    return had;
}

QSet<QAction *> Reachable(TfrmMainGui &w)
{
    QSet<QAction *> all;
    for (QAction *top : w.tbMainMenu->actions())
        if (top->menu())
            CollectMenu(top->menu(), all);
    for (QToolBar *bar : w.findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            all.insert(a);
    // The window's pop-up menus (the favourites bar's, the tray's) hold
    // commands too.
    for (QMenu *popup : w.findChildren<QMenu *>())
        for (QAction *a : popup->actions())
            all.insert(a);
    // The panes' own menus (the folder tabs', the archive items') hold
    // entries that run a window command.
    for (QAction *entry : w.findChildren<QAction *>())
        if (auto *command = qobject_cast<QAction *>(entry->property("TLBoundCommand").value<QObject *>()))
            all.insert(command);
    return all;
}

TEST_F(MainViewTest, EveryCommandIsInAMenuOrAToolbarAndNoneIsDead)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    const QString b = MakeFolder(QStringLiteral("b"), 3);
    TfrmMainGui &w = Open();
    ASSERT_NO_FATAL_FAILURE(ShowOn(w, a, b));
    Dlg.SetFallbackAnswer(mrCancel);
    // Commands that start this program in another role (duplicate finder,
    // hash tool, compare window) run, but start nothing: here the program
    // is this test executable, and a detached copy outlives the run.
    w.OnStartDetachedForTests = [](const QString &, const QStringList &) { return true; };

    const QSet<QAction *> reachable = Reachable(w);
    const QList<QAction *> commands =
        w.AMGeneralActions->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GT(commands.size(), 50);
    // One command per name: two would share (and so cancel) their shortcut.
    QSet<QString> names;
    for (QAction *c : commands)
        EXPECT_FALSE(Contains(names, c->objectName())) << qPrintable(c->objectName());
    // Commands that start another process or end this one are left out of the run.
    const QSet<QString> leaveOut = {QStringLiteral("actNewInstance"),    QStringLiteral("actNewInstanceAdmin"),
                                    QStringLiteral("ActCmdLineExecute"), QStringLiteral("ActCmdLineAdminExecute"),
                                    QStringLiteral("ActExitTL"),         QStringLiteral("ActExecuteShell"),
                                    QStringLiteral("ActOpenThisItem"),   QStringLiteral("ActSendToTray")};
    // Commands that open a context menu or a dialog wait in its loop (or
    // leave a confirmation open): each is dismissed as soon as it shows, so
    // the run goes on.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialog->reject();
    });
    dismiss.start(20);
    for (QAction *c : commands) {
        // A command without a caption is a key alone: an entry for it would
        // show nothing but the key.
        EXPECT_EQ(reachable.contains(c), !c->text().isEmpty()) << qPrintable(c->objectName());
        EXPECT_FALSE(c->objectName().isEmpty());
        if (!c->isEnabled() || leaveOut.contains(c->objectName()))
            continue;
        c->trigger();
        QCoreApplication::processEvents();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(w.Frame21 && w.Frame22) << qPrintable(c->objectName());
    }
    // Running every command twice brings each toggle back.
    for (QAction *c : commands)
        if (c->isEnabled() && c->isCheckable() && !leaveOut.contains(c->objectName()))
            c->trigger();

    // The classic menus by name and tag.
    struct
    {
        const char *Name;
        int Tag;
    } const tops[] = {{"TLFichier1", 0}, {"TLView1", 4}, {"TLGoto1", 5}, {"TLAssistant1", 3}};
    for (const auto &t : tops) {
        auto *m = w.findChild<QMenu *>(QLatin1String(t.Name));
        ASSERT_TRUE(m) << t.Name;
        EXPECT_EQ(m->property("tag").toInt(), t.Tag) << t.Name;
    }
}

// The program starts its other roles from its own executable; started so, a
// test executable must end at once instead of running every test again.
TEST(TestExecutable, StartedInAProgramRoleRunsNoTest)
{
    for (const char *role : {"-TLDupFinder", "-TLHash", "-tldiff", "-New", "-TLViewer"}) {
        const testsupport::TRunResult r =
            testsupport::Run(QCoreApplication::applicationFilePath(), {QLatin1String(role), QDir::tempPath()}, 30000);
        EXPECT_EQ(r.ExitCode, 2) << role;
        EXPECT_FALSE(r.StdOut.contains("[==========]")) << role;
    }
}

TEST_F(MainViewTest, FileMenuCaptionsOfTheCurrentPathAndItem)
{
    const QString sixty = QStringLiteral("a&b") + QString(57, u'x');                    // 61 with "&" doubled
    const QString fifty9 = QStringLiteral("c") + QString(59, u'y');                     // 60: shown whole
    const QString cutAmp = QString(49, u'z') + QStringLiteral("&") + QString(20, u'r'); // the cut splits "&&"
    const QString shortName = QStringLiteral("d&e");
    TfrmMainGui &w = Open();
    auto *current = w.findChild<QMenu *>(QStringLiteral("TLCurrentMainDir1"));
    auto *item = w.findChild<QMenu *>(QStringLiteral("TLCurrentSHItem1"));
    ASSERT_TRUE(current && item);

    struct
    {
        QString Folder;
        QString Caption;
    } const cases[] = {
        {sixty, QStringLiteral("a&&b") + QString(46, u'x') + QStringLiteral("...")},
        {fifty9, fifty9},
        {cutAmp, QString(49, u'z') + QStringLiteral("...")},
        {shortName, QStringLiteral("d&&e")},
    };
    for (const auto &c : cases) {
        const QString dir = W + QLatin1Char('/') + c.Folder;
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(testsupport::WriteFile(dir + QStringLiteral("/it&em.txt"), "1"));
        w.Frame21->ChangePath(dir);
        Activate(w, nullptr); // the left pane becomes the active one
        w.Frame21->Controler()->SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("it&em.txt")));
        w.MainMenuClick(0);
        EXPECT_EQ(w.FrmLVFocused, w.Frame21);
        EXPECT_EQ(current->title(), c.Caption) << qPrintable(c.Folder);
        EXPECT_EQ(item->title(), QStringLiteral("it&&em.txt"));
    }
}

TEST_F(MainViewTest, ViewMenuFollowsTheActivePane)
{
    TfrmMainGui &w = Open();
    auto *styleL = w.findChild<QMenu *>(QStringLiteral("TLStyleL1"));
    auto *styleR = w.findChild<QMenu *>(QStringLiteral("TLStyleR1"));
    ASSERT_TRUE(styleL && styleR);
    w.Frame22->svTree->setVisible(true);
    w.Frame21->svTree->setVisible(false);

    Activate(w, w.Frame22);
    w.MainMenuClick(4);
    EXPECT_FALSE(styleL->menuAction()->isVisible());
    EXPECT_TRUE(styleR->menuAction()->isVisible());
    EXPECT_TRUE(w.Act(QStringLiteral("ActShowHideTree1"))->isChecked());
    EXPECT_TRUE(w.Act(QStringLiteral("ActShowHideTree1"))->isEnabled());
    w.Frame22->svTree->setVisible(false);

    Activate(w, w.Frame21);
    w.MainMenuClick(4);
    EXPECT_TRUE(styleL->menuAction()->isVisible());
    EXPECT_FALSE(styleR->menuAction()->isVisible());
    EXPECT_FALSE(w.Act(QStringLiteral("ActShowHideTree1"))->isChecked());
}

TEST_F(MainViewTest, ColumnSortingMenuChecksTheSortColumnWithItsDirection)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    TfrmMainGui &w = Open();
    w.Frame22->ChangePath(a);
    TTLColumnHeader *hdr = w.Frame22->ListLayer()->TLColumnHeaders();
    ASSERT_TRUE(hdr && hdr->myLV);
    IReportColumnsView *view = hdr->myLV;
    // The third visible column in header order.
    QList<int> visible;
    for (int pos = 0; pos < view->ColumnCount(); ++pos)
        for (int c = 0; c < view->ColumnCount(); ++c)
            if (view->ColumnPosition(c) == pos && view->Column(c).Visible)
                visible << c;
    ASSERT_GE(visible.size(), 3);
    w.Frame22->columntosort = visible[2];
    w.Frame22->SortOrderAsc = false;

    QMenu menu;
    w.PopulateSortColumnMenu(&menu, w.Frame22);
    ASSERT_EQ(menu.actions().size(), visible.size());
    for (int i = 0; i < visible.size(); ++i) {
        QAction *item = menu.actions()[i];
        EXPECT_EQ(item->data().toInt(), visible[i]);
        EXPECT_EQ(item->text(), view->Column(visible[i]).Title);
        EXPECT_EQ(item->isChecked(), i == 2);
        EXPECT_EQ(item->property("ImageIndex").toInt(), i == 2 ? 21 : -1);
    }
    w.Frame22->SortOrderAsc = true;
    w.PopulateSortColumnMenu(&menu, w.Frame22);
    EXPECT_EQ(menu.actions()[2]->property("ImageIndex").toInt(), 22);
    EXPECT_EQ(menu.actions().size(), visible.size()) << "emptied before it is filled";

    // Choosing a column sorts the pane by it.
    menu.actions()[0]->trigger();
    EXPECT_EQ(w.Frame22->columntosort, visible[0]);
}

TEST_F(MainViewTest, PaneToolbarsStayWithTheirPane)
{
    TfrmMainGui &w = Open();
    EXPECT_FALSE(w.tbLeft->isMovable());
    EXPECT_FALSE(w.tbRight->isMovable());
    EXPECT_FALSE(w.tbMainToolbar->isAreaAllowed(Qt::LeftToolBarArea));
    EXPECT_TRUE(w.tbLeft->actions().contains(w.Act(QStringLiteral("ActShowHideTreeL"))));
    EXPECT_TRUE(w.tbRight->actions().contains(w.Act(QStringLiteral("ActShowHideTreeR"))));
}

} // namespace

namespace {

TEST_F(MainViewTest, RibbonAndClassicLayoutsReachTheSameCommandsAndSwitch)
{
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *view = w.tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonView"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->actions().contains(w.Act(QStringLiteral("ActRefreshBoth"))));
    // The switches stand where a user looks for them: the View page and the View menu.
    EXPECT_TRUE(view->actions().contains(w.Act(QStringLiteral("itSwitchToMenuUI"))));
    EXPECT_TRUE(w.findChild<QMenu *>(QStringLiteral("TLView1"))
                    ->actions()
                    .contains(w.Act(QStringLiteral("itSwitchToRibbonUI"))));

    w.Act(QStringLiteral("itSwitchToMenuUI"))->trigger();
    EXPECT_TRUE(TrovelanderSetting::ShowOldToolbars);
    EXPECT_FALSE(w.tcRibbon->isVisible());
    EXPECT_TRUE(w.tbMainMenu->isVisible());
    EXPECT_FALSE(w.Act(QStringLiteral("itSwitchToMenuUI"))->isVisible());
    EXPECT_TRUE(w.Act(QStringLiteral("itSwitchToRibbonUI"))->isVisible());

    TrovelanderSetting::ShowRibbonExpanded = true;
    w.Act(QStringLiteral("itSwitchToRibbonUI"))->trigger();
    EXPECT_FALSE(TrovelanderSetting::ShowOldToolbars);
    EXPECT_TRUE(w.tcRibbon->isVisible());
    EXPECT_FALSE(w.tbMainMenu->isVisible());
    EXPECT_TRUE(TrovelanderSetting::ShowRibbonExpanded) << "the stored state is applied again";

    // Collapsing and expanding returns to the tab that was active.
    w.tcRibbon->setCurrentWidget(view);
    QAction *toggle = w.Act(QStringLiteral("itToggleRibbonCollapse"));
    toggle->trigger();
    EXPECT_FALSE(TrovelanderSetting::ShowRibbonExpanded);
    EXPECT_EQ(w.tcRibbon->maximumHeight(), w.tcRibbon->tabBar()->sizeHint().height());
    w.tcRibbon->setCurrentIndex(0);
    toggle->trigger();
    EXPECT_TRUE(TrovelanderSetting::ShowRibbonExpanded);
    EXPECT_EQ(w.tcRibbon->currentWidget(), view);
}

} // namespace

namespace {

TEST_F(MainViewTest, ACommandStartsWithTheFocusInTheActiveListUnlessTheListHasIt)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    TfrmMainGui &w = Open();
    auto *field = new QLineEdit(w.SpTBXStatusBar1);
    w.SpTBXStatusBar1->addWidget(field);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Frame21->ChangePath(a);
    w.Frame22->ChangePath(a);
    Activate(w, w.Frame22);
    QAbstractItemView *list = ListOf(w.Frame22);
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // A command's shortcut from elsewhere: the active list takes the focus first.
    QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // From the list itself nothing moves.
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // The simulated modifiers leave Shift behind for later tests: a plain
    // key clears it.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

} // namespace

namespace {

// What a menu entry reads: its text without accelerator marks.
QString Readable(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return t.trimmed();
}

struct TMenuFinding
{
    QString Where;
    QString What;
};

// Opens every menu and sub-menu as the user would (so each fills itself for
// the active pane), and checks what it then shows: a title that says
// something, entries that are more than a key, no entry twice, and one key
// text for each command wherever it shows.
class TMenuWalker
{
public:
    std::vector<TMenuFinding> Findings;
    QHash<QString, QString> KeysByCommand;
    QHash<QString, QString> FirstPlaceOfCommand;
    int Entries = 0;

    void Walk(QMenu *menu, const QString &where)
    {
        menu->popup(QPoint(0, 0)); // runs its aboutToShow
        QCoreApplication::processEvents();
        menu->hide();
        QSet<QString> seen;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            ++Entries;
            const QString text = Readable(a->menu() ? a->menu()->title() : a->text());
            const QString keys = a->shortcut().toString(QKeySequence::NativeText);
            const QString place = where + QStringLiteral(" > ") + text;
            if (text.isEmpty() || text == QLatin1String("..") || text == QLatin1String("."))
                Note(place, QStringLiteral("an entry with no words (") + a->objectName() + QStringLiteral(", key ") +
                                keys + QLatin1Char(')'));
            else if (!keys.isEmpty() && text == keys)
                Note(place, QStringLiteral("an entry showing only its key"));
            if (seen.contains(text))
                Note(place, QStringLiteral("twice in one menu"));
            seen.insert(text);
            if (a->menu()) {
                Walk(a->menu(), place);
                continue;
            }
            // A command shows one key text wherever it stands.
            const QString command = a->objectName().isEmpty() ? text : a->objectName();
            const auto known = KeysByCommand.constFind(command);
            if (known == KeysByCommand.cend()) {
                KeysByCommand.insert(command, keys);
                FirstPlaceOfCommand.insert(command, place);
            } else if (*known != keys) {
                Note(place, QStringLiteral("shows \"") + keys + QStringLiteral("\", ") +
                                FirstPlaceOfCommand.value(command) + QStringLiteral(" shows \"") + *known +
                                QLatin1Char('"'));
            }
        }
    }

private:
    void Note(const QString &where, const QString &what) { Findings.push_back({where, what}); }
};

TEST_F(MainViewTest, EveryMenuOfTheWindowReadsAsWordsWithOneKeyPerCommand)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    const QString b = MakeFolder(QStringLiteral("b"), 3);
    TfrmMainGui &w = Open();
    ASSERT_NO_FATAL_FAILURE(ShowOn(w, a, b));
    // The ribbon opens "Current path" with no top menu opened before.
    {
        Activate(w, w.Frame22);
        TMenuWalker walker;
        walker.Walk(w.findChild<QMenu *>(QStringLiteral("TLCurrentMainDir1")), QStringLiteral("Current path (ribbon)"));
        for (const TMenuFinding &f : walker.Findings)
            ADD_FAILURE() << qPrintable(f.Where) << ": " << qPrintable(f.What);
    }
    // The ".." row focused, then a file, on either side: the menus fill
    // themselves for what the active pane shows.
    struct
    {
        TFrame2 *Pane;
        QString Focused;
    } const states[] = {
        {w.Frame21, QStringLiteral("..")}, {w.Frame22, QStringLiteral("..")}, {w.Frame21, QStringLiteral("f000.txt")}};
    for (const auto &s : states) {
        SCOPED_TRACE(s.Focused.toStdString());
        Activate(w, s.Pane);
        const int row = s.Focused == QLatin1String("..") ? 0 : IndexOf(s.Pane, s.Focused);
        ASSERT_GE(row, 0);
        s.Pane->Controler()->SetFocusedItem(row);
        TMenuWalker walker;
        for (QAction *top : w.tbMainMenu->actions())
            if (top->menu() && top->isVisible()) {
                EXPECT_FALSE(Readable(top->menu()->title()).isEmpty());
                walker.Walk(top->menu(), Readable(top->menu()->title()));
            }
        EXPECT_GT(walker.Entries, 100);
        // The focused item's copies show the keys they answer to.
        EXPECT_EQ(walker.KeysByCommand.value(QStringLiteral("ActCopyFilePath")),
                  QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText));
        EXPECT_EQ(walker.KeysByCommand.value(QStringLiteral("ActCopyFileDir")),
                  QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText));
        for (const TMenuFinding &f : walker.Findings)
            ADD_FAILURE() << qPrintable(f.Where) << ": " << qPrintable(f.What);
    }
    // The favourites bar's pop-up commands act on the favourite it opened
    // over: the menu bar has none to give them.
    QSet<QAction *> inMenuBar;
    for (QAction *top : w.tbMainMenu->actions())
        if (top->menu())
            CollectMenu(top->menu(), inMenuBar);
    for (const char *name : {"ActOpenThisItem", "ActDeleteThisItem"}) {
        QAction *command = w.Act(QLatin1String(name));
        ASSERT_TRUE(command) << name;
        EXPECT_FALSE(inMenuBar.contains(command)) << name;
        EXPECT_TRUE(w.PopUpFav->actions().contains(command)) << name;
    }
}

} // namespace

namespace {

// The ribbon at the width of a common screen: the way back to the classic
// menus is in sight on the View page, and the page has one style button,
// for the active pane, instead of two "Style" menus.
TEST_F(MainViewTest, TheRibbonsViewPageShowsTheLayoutSwitchAndOneStyleButton)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    TfrmMainGui &w = Open();
    w.resize(1600, 1000);
    ASSERT_NO_FATAL_FAILURE(ShowOn(w, a, a));
    auto *view = w.tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonView"));
    ASSERT_TRUE(view);
    w.tcRibbon->setCurrentWidget(view);
    QCoreApplication::processEvents();
    QAction *toMenus = w.Act(QStringLiteral("itSwitchToMenuUI"));
    ASSERT_TRUE(toMenus && toMenus->isVisible());
    QWidget *button = view->widgetForAction(toMenus);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible()) << "hidden in the page's overflow";
    EXPECT_TRUE(view->rect().contains(button->geometry()));

    int styleMenus = 0;
    for (QAction *item : view->actions())
        if (item->menu() && Readable(item->menu()->title()) == QLatin1String("Style"))
            ++styleMenus;
    EXPECT_EQ(styleMenus, 0);
    const QList<QToolButton *> modes = view->findChildren<QToolButton *>(QStringLiteral("itSimpRibViewModes"));
    ASSERT_EQ(modes.size(), 1);
    ASSERT_TRUE(modes[0]->menu());
    // It follows the active side: its entries run that side's commands.
    for (TFrame2 *pane : {w.Frame21, w.Frame22}) {
        SCOPED_TRACE(pane == w.Frame21 ? "left" : "right");
        w.FrameLVEnter(pane);
        QAction *report = modes[0]->menu()->findChild<QAction *>(QStringLiteral("popVM1"));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->property("TLBoundCommand").value<QObject *>(),
                  w.Act(QLatin1String(pane == w.Frame21 ? "ActReportL" : "ActReportR")));
        EXPECT_FALSE(modes[0]->text().isEmpty());
    }
}

} // namespace
