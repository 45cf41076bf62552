// The single items of the window follow the active pane.
#include "test_main_panes_fixture.h"

#include <QTest>
#include <QToolBar>

#include <vector>

using namespace testsupport;

namespace {

// Drives the main window's two panes and checks that the shared buttons and menu entries act for
// whichever side is active. A pane is made active either by focusing its list and waiting for
// FrmLVFocused, or by calling FrameLVEnter directly. The tests then compare a shared item's
// default action, text or enabled state with the commands whose names end in L or R. When just a
// page or a check mark changes and no pane is entered, AdjustActionEnabled is called before
// looking again.
class MainBindingTest : public MainPanesTest
{
protected:
    // Searches the whole tree under Win by object name, so MakeWindow must have run; an unknown
    // name gives null.
    QToolButton *Button(const char *name) const { return Win->findChild<QToolButton *>(QLatin1String(name)); }
};

TEST_F(MainBindingTest, EnteringAPaneRebindsTheHistoryAndRibbonItemsToItsSide)
{
    const QString a = MakeDir(QStringLiteral("a"));
    const QString b = MakeDir(QStringLiteral("b"));
    MakeWindow();
    ShowWindow();
    TfrmMainGui &w = *Win;
    // Both panes get the same history, a then b, so one step back leads to a on either side and
    // the paths tell which pane moved.
    for (TFrame2 *f : {w.Frame21, w.Frame22}) {
        f->ChangePath(a);
        f->ChangePath(b);
    }
    QToolButton *back = Button("itSimpRibBackward");
    ASSERT_NE(back, nullptr);

    // Entering the right pane (by the keyboard focus, as the user does).
    ListOf(w.Frame22)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.FrmLVFocused == w.Frame22; }));
    EXPECT_EQ(back->defaultAction(), w.Act(QStringLiteral("ActBackwardR")));
    EXPECT_EQ(Button("itSimpRibHistory")->defaultAction(), w.Act(QStringLiteral("ActHistoryR")));
    Tick += 1000;
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(w.Frame22->Path(), a);
    EXPECT_EQ(w.Frame21->Path(), b);
    // The item is enabled as the right pane's history allows.
    EXPECT_EQ(back->isEnabled(), w.Act(QStringLiteral("ActBackwardR"))->isEnabled());
    // The command is switched off directly, with no pane entered: a QToolButton takes its enabled
    // state from its default action, so it must follow at once.
    w.Act(QStringLiteral("ActBackwardR"))->setEnabled(false);
    EXPECT_FALSE(back->isEnabled());

    // And entering the left pane again rebinds it there.
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.FrmLVFocused == w.Frame21; }));
    EXPECT_EQ(back->defaultAction(), w.Act(QStringLiteral("ActBackwardL")));
    // The button was last disabled through ActBackwardR; being enabled now shows it has taken over
    // the left command's state.
    EXPECT_TRUE(back->isEnabled());
    // The button carries only the command it runs now (beside its drop-down list).
    QList<QAction *> carried = back->actions();
    if (back->menu())
        carried.removeAll(back->menu()->menuAction());
    EXPECT_EQ(carried.size(), 1);
    Tick += 1000;
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(w.Frame21->Path(), a);
    EXPECT_EQ(w.Frame22->Path(), a);
}

TEST_F(MainBindingTest, AMenuEntryForBothSidesRunsAndMirrorsTheActiveSidesCommand)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(W);
    w.Frame22->ChangePath(W);
    // The menu and its entry are reused if the window has them. An entry created here comes after
    // MakeWindow, so the test relies on FrameLVEnter to bind it.
    QMenu *view = w.findChild<QMenu *>(QStringLiteral("TestViewMenu"));
    if (!view) {
        view = new QMenu(&w);
        view->setObjectName(QStringLiteral("TestViewMenu"));
    }
    QAction *entry = w.findChild<QAction *>(QStringLiteral("mnuShowHideFolderTab"));
    if (!entry) {
        entry = view->addAction(QStringLiteral("?"));
        entry->setObjectName(QStringLiteral("mnuShowHideFolderTab"));
    }
    // The window is not shown in this test, so isVisible would be false for both rows; isVisibleTo
    // tells whether a row would appear with the window. The starting states are kept because the
    // checks below are about toggling, not about a given default.
    const bool leftTabs = w.Frame21->SpTBXPnlTabFolder->isVisibleTo(&w);
    const bool rightTabs = w.Frame22->SpTBXPnlTabFolder->isVisibleTo(&w);
    w.FrameLVEnter(w.Frame22);
    entry->trigger();
    EXPECT_EQ(w.Frame22->SpTBXPnlTabFolder->isVisibleTo(&w), !rightTabs);
    EXPECT_EQ(w.Frame21->SpTBXPnlTabFolder->isVisibleTo(&w), leftTabs);
    w.FrameLVEnter(w.Frame21);
    entry->trigger();
    EXPECT_EQ(w.Frame21->SpTBXPnlTabFolder->isVisibleTo(&w), !leftTabs);
    // Only the bound command runs: the right tab row stays as it was.
    EXPECT_EQ(w.Frame22->SpTBXPnlTabFolder->isVisibleTo(&w), !rightTabs);
    // Its enabled state follows the bound command.
    w.Act(QStringLiteral("actShowHideFolderTabL"))->setEnabled(false);
    EXPECT_FALSE(entry->isEnabled());
    // Entering the right pane binds the entry to the R command, so the disabled left command no
    // longer decides its state.
    w.FrameLVEnter(w.Frame22);
    EXPECT_TRUE(entry->isEnabled());
}

TEST_F(MainBindingTest, TheViewStyleButtonShowsTheActiveSidesStyleOrItsCoverFlow)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame22->ChangePath(W);
    // Distinct texts let the button's caption tell which command it was taken from.
    w.Act(QStringLiteral("ActIconsR"))->setText(QStringLiteral("Icons"));
    w.Act(QStringLiteral("ActFlowR"))->setText(QStringLiteral("Thumb Flow"));
    w.Frame22->SetLVViewMode(vmIcon);
    QToolButton *modes = Button("itSimpRibViewModes");
    ASSERT_NE(modes, nullptr);

    // The pane stays in vmIcon throughout, so a checked ActFlowR has to win over the view mode,
    // and unchecking it must bring "Icons" back.
    w.Act(QStringLiteral("ActFlowR"))->setChecked(true);
    w.FrameLVEnter(w.Frame22);
    EXPECT_EQ(modes->text(), "Thumb Flow");
    w.Act(QStringLiteral("ActFlowR"))->setChecked(false);
    w.AdjustActionEnabled();
    EXPECT_EQ(modes->text(), "Icons");
    // The left side's cover flow is not the right pane's.
    w.Act(QStringLiteral("ActFlowL"))->setChecked(true);
    w.AdjustActionEnabled();
    EXPECT_EQ(modes->text(), "Icons");
}

TEST_F(MainBindingTest, ASearchPanesEntryDisablesMainPaneCommandsAndKeepsTheBindings)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    w.Frame21->ChangePath(W);
    w.Frame22->ChangePath(W);
    auto *submenu = new QMenu(QStringLiteral("New item"), &w);
    submenu->setObjectName(QStringLiteral("TLShellNew1"));
    w.FrameLVEnter(w.Frame22);
    // Commands of the active pane, and each side's own (its toolbar's).
    const std::vector<const char *> needMainPane = {"ActMakeDir", "ActHistory", "actFilterSetting"};
    const std::vector<const char *> leftOwn = {"ActHistoryL", "ActGoUpDirL", "ActGotoRootL", "ActRefreshL"};
    const std::vector<const char *> rightOwn = {"ActHistoryR", "ActGotoRootR", "ActRefreshR", "ActGoUpDirR"};
    for (const auto *names : {&needMainPane, &leftOwn, &rightOwn})
        for (const char *name : *names)
            EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(submenu->menuAction()->isVisible());

    TFrame2 *search = AddSearchPage(w.PCLeft);
    w.FrameLVEnter(search);
    for (const auto *names : {&needMainPane, &leftOwn})
        for (const char *name : *names)
            EXPECT_FALSE(w.Act(QLatin1String(name))->isEnabled()) << name;
    // The right side still shows its pane: its toolbar keeps working.
    for (const char *name : rightOwn) {
        EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
        // A missing toolbar, or a command without a widget on it, skips this check instead of
        // failing it.
        if (QWidget *onBar = w.tbRight ? w.tbRight->widgetForAction(w.Act(QLatin1String(name))) : nullptr) {
            EXPECT_TRUE(onBar->isEnabled()) << name;
        }
    }
    EXPECT_FALSE(submenu->menuAction()->isVisible());
    // The search pane is active on the left, yet the button keeps the binding from the earlier
    // entry into Frame22.
    EXPECT_EQ(Button("itSimpRibBackward")->defaultAction(), w.Act(QStringLiteral("ActBackwardR")));

    w.FrameLVEnter(w.Frame21);
    for (const auto *names : {&needMainPane, &rightOwn})
        for (const char *name : *names)
            EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
    // The left side shows the search page, whichever pane is active.
    for (const char *name : leftOwn)
        EXPECT_FALSE(w.Act(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(submenu->menuAction()->isVisible());

    w.PCLeft->setCurrentWidget(w.LExpl);
    w.AdjustActionEnabled();
    for (const char *name : leftOwn)
        EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
}

TEST_F(MainBindingTest, APreviewPageDisablesThatSidesPaneCommandsWhateverPaneIsActive)
{
    MakeWindow();
    TfrmMainGui &w = *Win;
    // (The tree and drive-bar commands wait for their panes: always disabled.)
    const char *left[] = {"actShowHideFolderTabL", "ActShowLListTB", "ActThumbsL"};
    const char *right[] = {"actShowHideFolderTabR", "ActShowRListTB", "ActThumbsR"};
    w.PCLeft->setCurrentWidget(w.LVisual);
    // Both panes are entered in turn while the left side shows LVisual: even with Frame21 active,
    // the left commands must stay off.
    for (TFrame2 *active : {w.Frame22, w.Frame21}) {
        w.FrameLVEnter(active);
        for (const char *name : left)
            EXPECT_FALSE(w.Act(QLatin1String(name))->isEnabled()) << name;
        for (const char *name : right)
            EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
    }
    EXPECT_FALSE(w.Act(QStringLiteral("ActFlowL"))->isEnabled());
    w.PCLeft->setCurrentWidget(w.LExpl);
    w.AdjustActionEnabled();
    for (const char *name : left)
        EXPECT_TRUE(w.Act(QLatin1String(name))->isEnabled()) << name;
    // The cover flow follows its side like the other style commands.
    for (const char *name : {"ActFlowL", "ActFlowR"}) {
        if (QAction *flow = w.Act(QLatin1String(name))) {
            EXPECT_TRUE(flow->isEnabled()) << name;
        }
    }
}

} // namespace
