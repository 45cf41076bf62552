// The commands that change how the panes look and how the window is divided:
// list styles, duplicate and invert, the refresh of both panes, the display
// options, the toolbars, each pane's furniture and the pane widths.
#include "app/frmMain.h"

#include "app/TLPaneWidths.h"
#include "foundation/TLCommons.h"
#include "models/frmLVControler.h"
#include "panel/frmLVAltCoverFlow.h"
#include "panel/frmLVNavHosts.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsPanes.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLHintWindow.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

using namespace TrovelanderSetting;

namespace {

// One list style: its commands for the left pane, the right pane and the active one.
struct TStyleCommand
{
    // Left and Right name the checkable commands that join a pane's radio group. Neutral names a
    // plain command that only passes the style on to the pane in use.
    const char *Left;
    const char *Right;
    const char *Neutral;
    const char *CaptionConst; // the language text of the caption
};
// Index = TLVViewMode; the last entry is the cover flow over the report style.
constexpr TStyleCommand kStyles[] = {
    {"ActReportL", "ActReportR", "ActReport", "frmMainStyleReport"},
    {"ActReportLargeL", "ActReportLargeR", "ActReportLarge", "frmMainStyleReportLarge"},
    {"ActIconsL", "ActIconsR", "ActIcons", "frmMainStyleIcons"},
    {"ActListL", "ActListR", "ActList", "frmMainStyleList"},
    {"ActThumbsL", "ActThumbsR", "ActThumbs", "frmMainStyleThumbs"},
    {"ActFlowL", "ActFlowR", "ActFlow", "frmMainStyleFlow"},
};
// Must stay the index of the last row of kStyles: CreateViewActions loops up to and including it,
// and StyleCommand branches on it before it turns an index into a TLVViewMode.
constexpr int32_t kFlowStyle = 5;

// The restore of the default cursor on every way out.
struct TWaitCursor
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why
    // copying is deleted: a copy's destructor would pop a cursor it never pushed.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The minimum a splitter leaves a side: its own minimum when set, else its hint.
int32_t SideMinWidth(QWidget *side)
{
    // A QWidget whose minimum was never set reports 0. With a set minimum of 200 the result is
    // 200; with 0 and a hint of 120 it is 120.
    return side->minimumWidth() > 0 ? side->minimumWidth() : side->minimumSizeHint().width();
}

// A missing pane or a pane without a controller counts as empty, so callers need no checks of
// their own.
bool FrameHasItems(TFrame2 *f)
{
    return f && f->Controler() && f->Controler()->Count() > 0;
}

} // namespace

// The sound type reaches only the test hook. QApplication::beep takes no kind, so in normal
// running MB_OK and MB_ICONERROR sound the same.
void TfrmMainGui::MainBeep(uint32_t soundType)
{
    if (OnBeepForTests)
        OnBeepForTests(soundType);
    else
        QApplication::beep();
}

void TfrmMainGui::CreateViewActions()
{
    // A second run would add every action again and connect the splitter and tab signals twice, so
    // one drag or page change would be handled twice.
    if (FViewActionsMade)
        return;
    FViewActionsMade = true;

    // List styles: one radio group per pane.
    auto *groupL = new QActionGroup(AMGeneralActions);
    // A QActionGroup is exclusive by default. Two groups let each pane keep its own checked style;
    // a shared one would uncheck the left pane's entry when the right pane changes.
    auto *groupR = new QActionGroup(AMGeneralActions);
    for (int32_t s = 0; s <= kFlowStyle; ++s) {
        const TStyleCommand &c = kStyles[s];
        const QString caption = TLText(c.CaptionConst);
        QAction *l = NewAction(
            QLatin1String(c.Left), caption, [this, s] { StyleCommand(true, s); }, {}, true);
        QAction *r = NewAction(
            QLatin1String(c.Right), caption, [this, s] { StyleCommand(false, s); }, {}, true);
        // Not put in either group: it has no state of its own, and StyleCommand checks the entry
        // of the pane it ends up acting on.
        QAction *n = NewAction(QLatin1String(c.Neutral), caption, [this, s] { NeutralStyleCommand(s); });
        // The entries that mirror these commands (the panes' "Display" menus)
        // follow the language with them.
        if (DKLC)
            for (QAction *a : {l, r, n})
                DKLC->AddProperty(a, "text", QLatin1String(c.CaptionConst));
        groupL->addAction(l);
        groupR->addAction(r);
    }

    // Pane content.
    NewAction(
        QStringLiteral("ActLeftIsRight"), QStringLiteral("Duplicate pane"), [this] { DuplicatePane(); },
        QKeySequence(Qt::CTRL | Qt::Key_E));
    NewAction(QStringLiteral("ActInvertLists"), QStringLiteral("Invert panes"), [this] { InvertPanes(); });
    NewAction(QStringLiteral("ActRefreshBoth"), QStringLiteral("Refresh panes"), [this] { QueryRefreshBothLists(); });
    NewAction(
        QStringLiteral("ActEditPath"), QStringLiteral("Edit path"),
        [this] {
            // The focused pane is looked up when the command runs, not when it is created, so the
            // shortcut follows the user from pane to pane.
            if (FrmLVFocused && !FrmLVFocused->SearchMode() && FrmLVFocused->CrumbBar())
                FrmLVFocused->CrumbBar()->SetEditing(true);
        },
        QKeySequence(Qt::ALT | Qt::Key_D));
    NewAction(
        QStringLiteral("ActShowTooltip"), QStringLiteral("Show infotip"),
        [this] {
            if (FrmLVFocused && FrmLVFocused->ListLayer())
                FrmLVFocused->DisplayItemInfoTip(FrmLVFocused->ListLayer()->FocusedItemIndex(), false);
        },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));

    // Display options: the action flips its own check, the command reads it.
    struct TOption
    {
        const char *Name;
        const char *Caption;
    };
    // Each name here needs its branch in ToggleDisplayOption, which compares the text. A name
    // without one would flip its check mark and change nothing else.
    for (const TOption &o :
         {TOption{"ActShowHideHiddenItems", "Show hidden items"}, TOption{"ActSortFolder", "Sort folders"},
          TOption{"ActSortWithLogicalOrder", "Sort with Logical Order"},
          TOption{"ActThumbInInfoTip", "Show thumbnail in infotips"},
          TOption{"ActLVAutoShowInfotip", "Show infotip automatically"}, TOption{"ActLVCheckBoxes", "Item check boxes"},
          TOption{"ActLVRectangleMarquee", "Rectangle marquee"}, TOption{"TBXItUseShell", "Use Shell"}}) {
        // The pointer is copied out because the TOption list is gone after the loop. The string
        // literal it points to lives as long as the program, so the handler may keep it.
        const char *name = o.Name;
        NewAction(
            QLatin1String(name), QLatin1String(o.Caption), [this, name] { ToggleDisplayOption(name); }, {}, true);
    }
    // Hidden but still registered, so Act finds it and ToggleDisplayOption can serve it.
    if (QAction *a = Act(QStringLiteral("TBXItUseShell")))
        a->setVisible(false);

    // Toolbars: visibility follows the check.
    struct TBar
    {
        const char *Name;
        const char *Caption;
        QToolBar *Bar;
    };
    for (const TBar &b : {TBar{"ActShowMainTB", "Show main toolbar", tbMainToolbar},
                          TBar{"ActShowLListTB", "Show left pane's toolbar", tbLeft},
                          TBar{"ActShowRListTB", "Show right pane's toolbar", tbRight},
                          TBar{"ActShowHideAppBar", "Show or hide AppBar", tbAppBar},
                          TBar{"ActShowHideCentreBar", "Show or hide Center Toolbar", tbCenterActions}}) {
        // The QPointer turns null if the toolbar is destroyed first, and the handler then does
        // nothing.
        QPointer<QToolBar> bar = b.Bar;
        QAction *a = NewAction(QLatin1String(b.Name), QLatin1String(b.Caption), {}, {}, true);
        // isHidden rather than isVisible: before the main window is shown, isVisible is false for
        // every child, which would leave all these entries unchecked.
        a->setChecked(bar && !bar->isHidden());
        // triggered, unlike toggled, is not emitted by setChecked, so code that merely corrects
        // the check mark does not show or hide the bar.
        connect(a, &QAction::triggered, this, [this, bar](bool checked) {
            if (!bar)
                return;
            bar->setVisible(checked);
            // FormResize counts the centre dock's width, so the division between the sides is
            // worked out again once the bar has come or gone.
            if (bar == tbCenterActions)
                FormResize();
        });
    }

    // Each pane's furniture: the side commands may have come with the
    // pane commands already; the active-pane items run them.
    struct TSideCommand
    {
        const char *Name;
        const char *Caption;
        QKeySequence Key;
        // A member pointer lets one loop create all the side commands. The method receives the
        // pane as its argument.
        void (TfrmMainGui::*Run)(TFrame2 *);
        bool Left;
    };
    const TSideCommand sideCommands[] = {
        {"ActShowHideTreeL", "Show or hide tree", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F1),
         &TfrmMainGui::ShowHideTree, true},
        {"ActShowHideTreeR", "Show or hide tree", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F2),
         &TfrmMainGui::ShowHideTree, false},
        {"ActShowHideDrivePaneL", "Show drive pane", QKeySequence(Qt::ALT | Qt::Key_F1),
         &TfrmMainGui::ShowHideDrivePane, true},
        {"ActShowHideDrivePaneR", "Show drive pane", QKeySequence(Qt::ALT | Qt::Key_F2),
         &TfrmMainGui::ShowHideDrivePane, false},
        {"actShowHideFolderTabL", "Show or hide Folder Tabs", {}, &TfrmMainGui::ShowHideFolderTabs, true},
        {"actShowHideFolderTabR", "Show or hide Folder Tabs", {}, &TfrmMainGui::ShowHideFolderTabs, false},
    };
    for (const TSideCommand &c : sideCommands) {
        // A command already made by the pane commands is kept, with its own handler and shortcut;
        // only the missing ones are added.
        if (Act(QLatin1String(c.Name)))
            continue;
        // Copied to locals for the lambda to hold by value, because sideCommands ends with this
        // function while the actions live on.
        const auto run = c.Run;
        const bool left = c.Left;
        NewAction(
            QLatin1String(c.Name), QLatin1String(c.Caption),
            [this, run, left] { (this->*run)(left ? Frame21 : Frame22); }, c.Key);
    }
    NewAction(
        QStringLiteral("ActShowHideTree1"), QStringLiteral("Show or hide tree"), [this] { ShowHideTreeOnActive(); }, {},
        true);
    NewAction(
        QStringLiteral("ActShowHideDrivePane1"), QStringLiteral("Show drive pane"),
        [this] {
            if (FrmLVFocused)
                RunSideCommand("ActShowHideDrivePane", FrmLVFocused, &TfrmMainGui::ShowHideDrivePane);
        },
        {}, true);
    // Two names for one command. The base name passed to RunSideCommand is the same for both, so
    // either ends at the side's actShowHideFolderTabL or actShowHideFolderTabR.
    for (const char *name : {"actShowHideFolderTab", "actTCFShowHideTabFolders"}) {
        if (Act(QLatin1String(name)))
            continue;
        NewAction(QLatin1String(name), QStringLiteral("Show or hide Folder Tabs"), [this] {
            if (FrmLVFocused && !FrmLVFocused->SearchMode())
                RunSideCommand("actShowHideFolderTab", FrmLVFocused, &TfrmMainGui::ShowHideFolderTabs);
        });
    }

    // Pane widths.
    NewAction(QStringLiteral("actMaximizeLeft"), QStringLiteral("Maximize left pane"), [this] {
        // The widths are measured at the moment of the command. The right side's minimum goes in
        // as well, since the splitter will not shrink that side below it.
        const TPaneWidths w =
            MaximizeLeftWidths(SideWidth(PCLeft), SideWidth(PcRight), SideMinWidth(PcRight), SplitterPercent);
        ApplyWidths(w.LeftWidth, w.SplitterPercent);
    });
    NewAction(QStringLiteral("actMaximizeRight"), QStringLiteral("Maximize right pane"), [this] {
        const TPaneWidths w =
            MaximizeRightWidths(SideWidth(PCLeft), SideWidth(PcRight), SideMinWidth(PCLeft), SplitterPercent);
        ApplyWidths(w.LeftWidth, w.SplitterPercent);
    });
    NewAction(QStringLiteral("actEqualizeBothPanels"), QStringLiteral("Equalize both panes"), [this] {
        const TPaneWidths w = EqualizeWidths(SideWidth(PCLeft), SideWidth(PcRight), SplitterPercent);
        ApplyWidths(w.LeftWidth, w.SplitterPercent);
    });
    // Makes seven commands, from act20_80 to act80_20; p = 30 gives act30_70 with the caption
    // "Arrange panes 30-70". The lambda takes p by value, as the loop variable is gone when the
    // command runs.
    for (int32_t p = 20; p <= 80; p += 10) {
        NewAction(QStringLiteral("act%1_%2").arg(p).arg(100 - p),
                  QStringLiteral("Arrange panes %1-%2").arg(p).arg(100 - p), [this, p] {
                      const TPaneWidths w = ArrangeWidths(SideWidth(PCLeft), SideWidth(PcRight), p);
                      ApplyWidths(w.LeftWidth, w.SplitterPercent);
                  });
    }
    // QSplitter emits this when a handle is moved, not for setSizes. SetLeftSideWidth therefore
    // does not come back through Splitter1Moved, and ApplyWidths has to remember the widths
    // itself.
    if (SpTBXSplitter1)
        connect(SpTBXSplitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    if (PCLeft)
        connect(PCLeft, &QTabWidget::currentChanged, this, [this](int i) { SideTabChanged(true, i); });
    if (PcRight)
        connect(PcRight, &QTabWidget::currentChanged, this, [this](int i) { SideTabChanged(false, i); });
}

// ---- List styles -------------------------------------------------------------------

void TfrmMainGui::StyleCommand(bool leftPane, int32_t style)
{
    // Reached from a pane's own entry and, through NeutralStyleCommand, from the active-pane
    // entry, so everything that marks the style as current is done here.
    TFrame2 *f = leftPane ? Frame21 : Frame22;
    if (!f)
        return;
    // Must come before the cast below: the cover flow is a view laid over the report style,
    // handled by FlowCommand, which also keeps the stored style untouched.
    if (style == kFlowStyle) {
        FlowCommand(leftPane);
        return;
    }
    // Any other style takes an open cover flow down.
    f->HideAlternativeView();
    // The index of a kStyles row doubles as the view mode, so reordering the rows would make a
    // command set another style.
    const TLVViewMode mode = TLVViewMode(style);
    f->SetLVViewMode(mode);
    if ((mode == vmReport || mode == vmReportLarge) && f->ListLayer() && f->ListLayer()->VirtualTree())
        SkinChildComponents(f->ListLayer()->VirtualTree());
    int32_t &setting = leftPane ? StyleLV1Thumb : StyleLV2Thumb;
    // Read back from the pane rather than taken from the parameter, so the setting holds the mode
    // the pane really ended up in.
    setting = int32_t(f->ViewMode());
    (leftPane ? ThumbFlowLV1Visible : ThumbFlowLV2Visible) = false;
    // Needed when the call came from the neutral entry, where the pane's own entry was not
    // clicked. The group unchecks the previous one, and setChecked emits no triggered signal, so
    // this does not call back.
    if (QAction *a = Act(QLatin1String(leftPane ? kStyles[style].Left : kStyles[style].Right)))
        a->setChecked(true);
    AdjustActionEnabled();
}

void TfrmMainGui::FlowCommand(bool leftPane)
{
    // The report style under a cover flow; the stored style stays, so a
    // restart brings the previous one back.
    TFrame2 *f = leftPane ? Frame21 : Frame22;
    if (!f)
        return;
    // If StyleLV1Thumb is 2 and the left pane goes to cover flow, the pane shows the report style,
    // the setting stays 2 and only ThumbFlowLV1Visible turns true.
    f->SetLVViewMode(vmReport);
    if (f->ListLayer() && f->ListLayer()->VirtualTree())
        SkinChildComponents(f->ListLayer()->VirtualTree());
    if (QAction *a = Act(QLatin1String(leftPane ? kStyles[kFlowStyle].Left : kStyles[kFlowStyle].Right)))
        a->setChecked(true);
    (leftPane ? ThumbFlowLV1Visible : ThumbFlowLV2Visible) = true;
    // The pane owns the view from here on.
    f->ShowAlternativeView(new TfrmLVAlterCoverFlow());
    AdjustActionEnabled();
}

void TfrmMainGui::NeutralStyleCommand(int32_t style)
{
    // With no active pane, or one that is neither of the two main panes, there is no side to
    // choose and the user hears a beep.
    if (FrmLVFocused && FrmLVFocused == Frame21)
        StyleCommand(true, style);
    else if (FrmLVFocused && FrmLVFocused == Frame22)
        StyleCommand(false, style);
    else
        MainBeep(MB_ICONERROR);
}

// ---- Pane content -------------------------------------------------------------------

bool TfrmMainGui::RefusePaneExchange()
{
    // Returns true when the exchange must not go on, after beeping, so callers simply return. The
    // partner is FrmLVSlave when there is one, else the opposite main pane.
    TFrame2 *active = FrmLVFocused;
    TFrame2 *other = active ? FrmLVSlave() : nullptr;
    if (!other && active)
        other = active == Frame21 ? Frame22 : active == Frame22 ? Frame21 : nullptr;
    // Both panes must exist, be different and show a folder; a searching pane has no place in an
    // exchange.
    if (!active || active->SearchMode() || !other || other == active || other->SearchMode()) {
        MainBeep(MB_OK);
        return true;
    }
    return false;
}

void TfrmMainGui::DuplicatePane()
{
    // The active pane is the one that moves: it goes to the folder of the other pane, which stays
    // where it is.
    if (RefusePaneExchange())
        return;
    // Repeats the choice made in RefusePaneExchange. The simple two-way fallback is enough because
    // a pane that is neither main pane and has no partner was refused there.
    TFrame2 *other = FrmLVSlave();
    if (!other)
        other = FrmLVFocused == Frame21 ? Frame22 : Frame21;
    if (!other->Controler() || !FrmLVFocused->Controler())
        return;
    // A copy: the other pane's own list may go while this pane moves.
    PItemIDList target = ILClone(other->Controler()->FullPIDL());
    if (!target)
        return;
    // The copy is freed on the next line, so ChangePath must be finished with the pointer when it
    // returns.
    FrmLVFocused->ChangePath(target, nullptr);
    ILFree(target);
}

void TfrmMainGui::InvertPanes()
{
    if (RefusePaneExchange())
        return;
    // The check above looked at the active pane and its partner, while the swap always concerns
    // Frame21 and Frame22, so these are checked on their own.
    if (!Frame21 || !Frame22 || !Frame21->Controler() || !Frame22->Controler())
        return;
    // Both copies are taken before either pane moves.
    PIDLFreeAndNil(Frame21->TmpPIDL);
    // Frees whatever an earlier use left in TmpPIDL before the pointer is overwritten.
    PIDLFreeAndNil(Frame22->TmpPIDL);
    // With the left pane at A and the right at B, the left gets a copy of B and the right a copy
    // of A. Copying after the first move would send both to B.
    Frame21->TmpPIDL = ILClone(Frame22->Controler()->FullPIDL());
    Frame22->TmpPIDL = ILClone(Frame21->Controler()->FullPIDL());
    // A copy that could not be made is null, and that pane then stays where it is while the other
    // still moves.
    if (Frame21->TmpPIDL)
        Frame21->ChangePath(Frame21->TmpPIDL, nullptr);
    if (Frame22->TmpPIDL)
        Frame22->ChangePath(Frame22->TmpPIDL, nullptr);
    PIDLFreeAndNil(Frame21->TmpPIDL);
    PIDLFreeAndNil(Frame22->TmpPIDL);
}

void TfrmMainGui::QueryRefreshBothLists()
{
    if (GlobalTLHint)
        GlobalTLHint->Hide();
    // Lets pending repaints and other events through before the long work. Clicks and keys are
    // held back in the queue, so the user cannot start another command in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Each pane's refresh moves the focus into its own list; the focus goes
    // back where it was unless the active list takes it below.
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    {
        // Lives only in this block, so the normal cursor is back before the focus is set below.
        TWaitCursor wait;
        for (TFrame2 *f : {Frame21, Frame22}) {
            if (!f)
                continue;
            // Called after an operation changed files in place (same names,
            // new contents): the folder's own stamp need not move then, and
            // a refresh just before must not hide this one, so the pane is
            // told its folder changed and re-read keeping focus, selection
            // and scroll position.
            if (!f->IsRefreshing()) {
                // Raised before the refresh so that the pane sees a changed folder. If the flag is
                // still up afterwards, the refresh did not deal with it and the list is re-read
                // explicitly.
                f->ChangeInFolder = true;
                f->tbToolRefreshClick(f, false);
                if (f->ChangeInFolder)
                    f->RefreshListIfChangeInFolder();
            }
        }
    }
    // Read after the refreshes, so the choice rests on the pane that is active now.
    TFrame2 *active = FrmLVFocused;
    QAbstractItemView *list = active && active->ListLayer() ? active->ListLayer()->CurrentListView() : nullptr;
    // An empty list does not take the focus; it goes back to the earlier widget, unless that one
    // was destroyed meanwhile, which the QPointer shows as null.
    if (FrameHasItems(active) && list && TLCanFocus(list))
        list->setFocus();
    else if (focusBefore && focusBefore != QApplication::focusWidget())
        focusBefore->setFocus();
}

// ---- Display options -----------------------------------------------------------------

void TfrmMainGui::ToggleDisplayOption(const char *actName)
{
    QAction *a = Act(QLatin1String(actName));
    if (!a)
        return;
    // Qt flips a checkable action before it emits triggered, so this is already the new state. A
    // direct call without a click just applies the current state again.
    const bool on = a->isChecked();
    // Wrapped so that == compares the text; two const char pointers would be compared by address.
    const QByteArray name(actName);
    if (name == "ActShowHideHiddenItems") {
        // The setting is stored first, then each pane is told. The sort options below work the
        // same way.
        ShowHiddenSystem = on;
        for (TFrame2 *f : {Frame21, Frame22})
            if (f)
                f->SetShowSystemAndHidden(on);
    } else if (name == "ActSortFolder") {
        SortFolders = on;
        for (TFrame2 *f : {Frame21, Frame22})
            if (f)
                f->SetbSortFolders(on);
    } else if (name == "ActSortWithLogicalOrder") {
        SortWithLogicalOrder = on;
        for (TFrame2 *f : {Frame21, Frame22})
            if (f)
                f->SetbSortWithLogicalOrder(on);
    } else if (name == "ActThumbInInfoTip") {
        // From here to the rectangle marquee only the setting is stored; no pane is called.
        ThumbnailInInfotip = on;
    } else if (name == "ActLVAutoShowInfotip") {
        AutoShowInfotip = on;
    } else if (name == "ActLVCheckBoxes") {
        ShowCheckBoxes = on;
    } else if (name == "ActLVRectangleMarquee") {
        ShowRectangleMarquee = on;
    } else if (name == "TBXItUseShell") {
        BrowseTroughShell = on;
        for (TFrame2 *f : {Frame21, Frame22})
            if (f)
                f->EnumTroughShell(on, true);
        // The left list takes the focus unless the focus is inside the right pane. With no focus
        // widget at all, isAncestorOf is false and the left list takes it too.
        if (Frame21 && Frame22 && !Frame22->isAncestorOf(QApplication::focusWidget()) && PCLeft &&
            PCLeft->currentIndex() == 0 && Frame21->ListLayer()) {
            if (QAbstractItemView *v = Frame21->ListLayer()->CurrentListView(); v && TLCanFocus(v))
                v->setFocus();
        }
    }
}

// ---- Pane furniture -------------------------------------------------------------------

void TfrmMainGui::ShowHideTree(TFrame2 *frame)
{
    PaneShowHideTree(frame);
}

// Joins the base name and the side: "ActShowHideTree" with Frame21 gives ActShowHideTreeL. When
// that action is missing or disabled, the fallback method runs on the pane directly.
void TfrmMainGui::RunSideCommand(const char *baseName, TFrame2 *frame, void (TfrmMainGui::*fallback)(TFrame2 *))
{
    // A main pane runs its side's command; any other pane is handled here.
    const char *suffix = frame == Frame21 ? "L" : frame == Frame22 ? "R" : nullptr;
    if (suffix) {
        if (QAction *a = Act(QLatin1String(baseName) + QLatin1String(suffix)); a && a->isEnabled()) {
            // The action runs its handler at once, so returning here keeps the fallback from
            // toggling the same thing a second time.
            a->trigger();
            return;
        }
    }
    (this->*fallback)(frame);
}

void TfrmMainGui::ShowHideTreeOnActive()
{
    if (FrmLVFocused && !FrmLVFocused->SearchMode()) {
        RunSideCommand("ActShowHideTree", FrmLVFocused, &TfrmMainGui::ShowHideTree);
        return;
    }
    // Without a usable active pane, the pane whose tree holds the keyboard focus is taken instead;
    // if neither does, nothing happens.
    QWidget *focus = QApplication::focusWidget();
    for (TFrame2 *f : {Frame21, Frame22}) {
        if (f && f->svTree && focus && f->svTree->isAncestorOf(focus)) {
            RunSideCommand("ActShowHideTree", f, &TfrmMainGui::ShowHideTree);
            return;
        }
    }
}

void TfrmMainGui::ShowHideDrivePane(TFrame2 *frame)
{
    PaneShowHideDrivePane(frame);
}

void TfrmMainGui::ShowHideFolderTabs(TFrame2 *frame)
{
    if (frame)
        frame->ShowHideTabFoldersClick(frame);
}

// ---- Pane widths ----------------------------------------------------------------------

int32_t TfrmMainGui::SideWidth(QWidget *side) const
{
    // Zero stands for "no width known"; RememberShareWidths relies on it to skip sides that are
    // not laid out.
    if (!SpTBXSplitter1 || !side)
        return 0;
    // indexOf gives -1 for a widget that is not directly in the splitter; its own width is used
    // then.
    const int i = SpTBXSplitter1->indexOf(side);
    const QList<int> sizes = SpTBXSplitter1->sizes();
    return i >= 0 && i < sizes.size() ? sizes[i] : side->width();
}

void TfrmMainGui::SetLeftSideWidth(int32_t width)
{
    if (!SpTBXSplitter1 || !PCLeft || !PcRight)
        return;
    QList<int> sizes = SpTBXSplitter1->sizes();
    const int l = SpTBXSplitter1->indexOf(PCLeft);
    const int r = SpTBXSplitter1->indexOf(PcRight);
    if (l < 0 || r < 0 || l >= sizes.size() || r >= sizes.size())
        return;
    // Only the two sides share this sum, so anything else in the splitter keeps its size. With
    // sides of 400 and 600, a request for 700 gives 700 and 300, and one for 1200 is held at 1000
    // and 0.
    const int32_t total = sizes[l] + sizes[r];
    // The right side takes the rest; the splitter clamps both to their minimums.
    sizes[l] = qBound(0, width, total);
    sizes[r] = total - sizes[l];
    SpTBXSplitter1->setSizes(sizes);
}

void TfrmMainGui::ApplyWidths(int32_t leftWidth, int32_t percent)
{
    // Comes first because RememberShareWidths measures the sides afterwards. A negative percent
    // means the stored one stays.
    SetLeftSideWidth(leftWidth);
    // The share follows what the sides really took (the widgets clamp).
    if (percent >= 0)
        SplitterPercent = percent;
    RememberShareWidths();
}

void TfrmMainGui::Splitter1Moved()
{
    // The handle has already moved, so the widths read here are the new ones; the old percent is
    // passed along as the third value.
    SplitterPercent = SplitterPercentFromWidths(SideWidth(PCLeft), SideWidth(PcRight), SplitterPercent);
    RememberShareWidths();
}

TPaneShare TfrmMainGui::PaneShare() const
{
    // Hands FormResize the percent together with the last remembered widths, which hold the
    // divider's place more finely than a whole percent can.
    return TPaneShare(SplitterPercent, FShareLeft, FShareSides);
}

void TfrmMainGui::RememberShareWidths()
{
    const int32_t L = SideWidth(PCLeft);
    const int32_t R = SideWidth(PcRight);
    // Sides not laid out yet say nothing about where the user put the divider.
    if (L + R <= 0)
        return;
    // Sides of 300 and 500 are kept as 300 out of 800.
    FShareLeft = L;
    FShareSides = L + R;
}

void TfrmMainGui::FormResize()
{
    if (!SpTBXSplitter1 || !PCLeft || !PcRight || !SpTBXMainPanel)
        return;
    const int32_t L = SideWidth(PCLeft);
    const int32_t R = SideWidth(PcRight);
    int32_t docks = 0;
    // The centre dock takes its own width plus a splitter handle on either side: a dock of 40 with
    // handles of 6 counts as 52. A hidden dock counts as 0.
    if (dckCentrCenter && !dckCentrCenter->isHidden())
        docks += SideWidth(dckCentrCenter) + 2 * SpTBXSplitter1->handleWidth();
    // The result is not remembered as a new share, so a series of window resizes keeps working
    // from the last chosen division instead of adding up rounding.
    const int32_t left = LeftWidthOnResize(SpTBXMainPanel->width(), L, R, width(), docks, PaneShare());
    if (left != L)
        SetLeftSideWidth(left);
}

// ---- Side pages ----------------------------------------------------------------------

void TfrmMainGui::SideTabChanged(bool leftSide, int32_t index)
{
    // The preview page just shown takes the viewer of the other side's item.
    if (index == 1) {
        // Tested before AdjustActionEnabled runs, so the state is the one from before the page
        // change. Other pages skip the viewer but still update the actions.
        if (QAction *a = Act(QStringLiteral("ActQuickView")); a && a->isEnabled())
            ActQuickViewExecute(leftSide ? LVisual : RVisual);
    }
    AdjustActionEnabled();
}
