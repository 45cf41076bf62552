// Items that exist once for both panes follow the active pane: they run the
// command of its side, and the commands that need a main pane or a visible
// pane are enabled accordingly.
#include "app/frmMain.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <array>

namespace {

struct TBinding
{
    const char *Item;
    const char *Left;
    const char *Right;
};

constexpr TBinding kBindings[] = {
    {"itSimpRibGoToRoot", "ActGotoRootL", "ActGotoRootR"},
    {"itSimpRibGoToUpDir", "ActGoUpDirL", "ActGoUpDirR"},
    {"itSimpRibRefresh", "ActRefreshL", "ActRefreshR"},
    {"itSimpRibHistory", "ActHistoryL", "ActHistoryR"},
    {"itSimpRibBackward", "ActBackwardL", "ActBackwardR"},
    {"itSimpRibForward", "ActForwardL", "ActForwardR"},
    {"popVM1", "ActReportL", "ActReportR"},
    {"popVM2", "ActReportLargeL", "ActReportLargeR"},
    {"popVM3", "ActIconsL", "ActIconsR"},
    {"popVM4", "ActListL", "ActListR"},
    {"popVM5", "ActThumbsL", "ActThumbsR"},
    {"popVM6", "ActFlowL", "ActFlowR"},
    {"mnuShowHideDrivePane", "ActShowHideDrivePaneL", "ActShowHideDrivePaneR"},
    {"mnuShowHideTree", "ActShowHideTreeL", "ActShowHideTreeR"},
    {"mnuShowHideFolderTab", "actShowHideFolderTabL", "actShowHideFolderTabR"},
    {"mnuShowListTB", "ActShowLListTB", "ActShowRListTB"},
};

// The commands that act on the active pane. A side's own commands (its
// pane toolbar's) are not here: they follow their own side below, so one
// side showing a search page leaves the other side's toolbar working.
constexpr const char *kNeedMainPane[] = {
    "ActShowCtxtMenuDir",
    "ActPropDir",
    "ActGotoRoot",
    "ActGoUpDir",
    "ActRefresh",
    "ActMakeDir",
    "ActMakeShortcut",
    "ActSearchForShellItem",
    "ActHistory",
    "actFilterSetting",
    "actTCFNew",
    "actTCFNewBack",
    "actTCFDelete",
    "actTCFDeleteByMenu",
    "actTCFScrollLeft",
    "actTCFScrollRight",
    "actTCFToggleLock",
    "actTCFAllUnlocked",
    "actShowHideFolderTab",
    "ActEditPath",
    "ActLeftIsRight",
    "ActInvertLists",
    "ActThumbs",
    "ActFlow",
    "ActCalcDirsSizes",
    "ActCalcOneDirSize",
    "ActShowTooltip",
};

constexpr const char *kNeedVisiblePane[2][10] = {
    {"ActShowHideDrivePaneL", "ActShowHideTreeL", "actShowHideFolderTabL", "ActShowLListTB", "ActThumbsL", "ActFlowL",
     "ActGotoRootL", "ActGoUpDirL", "ActRefreshL", "ActHistoryL"},
    {"ActShowHideDrivePaneR", "ActShowHideTreeR", "actShowHideFolderTabR", "ActShowRListTB", "ActThumbsR", "ActFlowR",
     "ActGotoRootR", "ActGoUpDirR", "ActRefreshR", "ActHistoryR"},
};

constexpr const char *kStyleCommands[2][5] = {
    {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL"},
    {"ActReportR", "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR"},
};

constexpr const char *kMainPaneSubmenus[] = {"TLShellNew1", "TLCurrentMainDir1", "TLCurrentSHItem1"};

// The command an item of the window currently runs (set by BindItem).
constexpr const char *kBoundCommand = "TLBoundCommand";
constexpr const char *kBindingLink = "TLBindingLink";

// Commands of views still to come: registered, disabled, never enabled here.
constexpr std::array<const char *, 0> kNotBuiltYet{};

// The entries of a pane's own menus and the window's commands they run.
struct TPaneMenuBinding
{
    const char *Item;
    const char *Left;
    const char *Right;
};
constexpr TPaneMenuBinding kPaneMenuBindings[] = {
    // The folder menu's "Display" entries.
    {"Details", "ActReportL", "ActReportR"},
    {"DetailLarge", "ActReportLargeL", "ActReportLargeR"},
    {"Icons", "ActIconsL", "ActIconsR"},
    {"List", "ActListL", "ActListR"},
    {"Thumbs", "ActThumbsL", "ActThumbsR"},
    {"Flow", "ActFlowL", "ActFlowR"},
    // The folder-tab menu.
    {"NewPage", "actTCFNew", "actTCFNew"},
    {"NewPageBackGround", "actTCFNewBack", "actTCFNewBack"},
    {"ToggleLockPage", "actTCFToggleLock", "actTCFToggleLock"},
    {"CloseThisPage", "actTCFDeleteByMenu", "actTCFDeleteByMenu"},
    {"CloseAllUnlockedPage", "actTCFAllUnlocked", "actTCFAllUnlocked"},
    {"ShowHideTabFolders", "actTCFShowHideTabFolders", "actTCFShowHideTabFolders"},
    // The menu of archive and FTP items; its cut is the pane's own.
    {"NonFSCopyToClipBoard", "ActCopyItems", "ActCopyItems"},
    {"NonFSCopyPathToClipBoard", "ActCopyFilePath", "ActCopyFilePath"},
    {"NonFSPasteFromClipBoard", "ActPasteItems", "ActPasteItems"},
    {"NonFSGet", "ActCopyToOtherList", "ActCopyToOtherList"},
    {"NonFSRename", "ActRename", "ActRename"},
    {"NonFSDelete", "ActRecycle", "ActRecycle"},
    {"NonFSQuickView", "ActQuickViewOut", "ActQuickViewOut"},
    {"NonFSGetInfos", "ActShowPropItem", "ActShowPropItem"},
};

// Set on a command by whoever registers it before its work exists.
constexpr const char *kNotAvailable = "TLNotAvailable";

bool IsNotBuiltYet(const char *name)
{
    for (const char *n : kNotBuiltYet)
        if (qstrcmp(n, name) == 0)
            return true;
    return false;
}

} // namespace

void TfrmMainGui::SetActEnabled(const char *name, bool enabled)
{
    QAction *a = Act(QLatin1String(name));
    if (!a)
        return;
    // A command whose work is not built yet stays disabled whatever pane is active.
    if (enabled && (a->property(kNotAvailable).toBool() || IsNotBuiltYet(name)))
        return;
    a->setEnabled(enabled);
}

bool TfrmMainGui::SideShowsPane(bool left) const
{
    QTabWidget *tabs = left ? PCLeft : PcRight;
    QWidget *page = left ? LExpl : RExpl;
    // Without the side's tab control the pane is all the side shows.
    return !tabs || !page || tabs->currentWidget() == page;
}

void TfrmMainGui::CopyCaptionIconOfAction(QAction *src, QObject *dst)
{
    if (!src || !dst)
        return;
    if (auto *button = qobject_cast<QToolButton *>(dst)) {
        button->setText(src->text());
        button->setIcon(src->icon());
    } else if (auto *item = qobject_cast<QAction *>(dst)) {
        item->setText(src->text());
        item->setIcon(src->icon());
    }
}

void TfrmMainGui::DisableCommandsNotBuiltYet()
{
    for (const char *name : kNotBuiltYet)
        if (QAction *a = Act(QLatin1String(name)))
            a->setEnabled(false);
}

void TfrmMainGui::BindPaneMenus(TFrame2 *pane)
{
    if (!pane)
        return;
    const bool left = pane == Frame21;
    for (const TPaneMenuBinding &b : kPaneMenuBindings) {
        QAction *target = Act(QLatin1String(left ? b.Left : b.Right));
        if (target) {
            BindItem(QLatin1String(b.Item), target, pane);
            continue;
        }
        // An entry whose command comes later must not look as if it worked.
        for (QAction *item : pane->findChildren<QAction *>(QLatin1String(b.Item)))
            item->setEnabled(false);
    }
    // Only a search page's results have a folder of their own to go to; the
    // main panes never search.
    for (QAction *item : pane->findChildren<QAction *>(QStringLiteral("NonFSGoToParent")))
        item->setVisible(false);
}

void TfrmMainGui::BindSearchPaneMenus(TFrame2 *pane)
{
    if (!pane)
        return;
    // The results' item menu; its cut is the pane's own. The commands act on
    // the active pane, which the search pane is while its menu is up.
    static const struct
    {
        const char *Item;
        const char *Command;
    } kSearchMenu[] = {
        {"NonFSCopyToClipBoard", "ActCopyItems"},
        {"NonFSCopyPathToClipBoard", "ActCopyFilePathList"},
        {"NonFSPasteFromClipBoard", "ActPasteItems"},
        {"NonFSGet", "ActCopyToOtherList"},
        {"NonFSRename", "ActRename"},
        {"NonFSDelete", "ActRecycle"},
        {"NonFSQuickView", "ActQuickViewOut"},
        {"NonFSGetInfos", "ActShowPropItem"},
    };
    for (const auto &b : kSearchMenu) {
        if (QAction *target = Act(QLatin1String(b.Command))) {
            BindItem(QLatin1String(b.Item), target, pane);
            continue;
        }
        for (QAction *item : pane->findChildren<QAction *>(QLatin1String(b.Item)))
            item->setEnabled(false);
    }
}

void TfrmMainGui::BindItem(const QString &itemName, QAction *target, QObject *root)
{
    if (!target)
        return;
    const QList<QObject *> items = (root ? root : this)->findChildren<QObject *>(itemName);
    for (QObject *o : items) {
        if (o == target || o->parent() == AMGeneralActions)
            continue;
        if (auto *button = qobject_cast<QToolButton *>(o)) {
            if (button->defaultAction() == target)
                continue;
            // A button holds every action it was ever given: the old one goes.
            if (QAction *old = button->defaultAction())
                button->removeAction(old);
            button->setDefaultAction(target);
        } else if (auto *item = qobject_cast<QAction *>(o)) {
            // A menu entry stands for the command: it mirrors its state and
            // runs it when chosen.
            if (item->property(kBoundCommand).value<QObject *>() == target)
                continue;
            if (!item->property(kBoundCommand).isValid())
                connect(item, &QAction::triggered, this, [item] {
                    if (auto *cmd = qobject_cast<QAction *>(item->property(kBoundCommand).value<QObject *>()))
                        cmd->trigger();
                });
            item->setProperty(kBoundCommand, QVariant::fromValue<QObject *>(target));
            auto mirror = [item, target] {
                item->setText(target->text());
                item->setIcon(target->icon());
                item->setEnabled(target->isEnabled());
                item->setVisible(target->isVisible());
                item->setCheckable(target->isCheckable());
                item->setChecked(target->isChecked());
            };
            mirror();
            // The mirroring lives as long as this binding: a small object of
            // the entry carries it and goes with the next binding.
            delete item->findChild<QObject *>(QLatin1String(kBindingLink), Qt::FindDirectChildrenOnly);
            auto *link = new QObject(item);
            link->setObjectName(QLatin1String(kBindingLink));
            connect(target, &QAction::changed, link, mirror);
        }
    }
}

void TfrmMainGui::AdjustActionEnabled()
{
    TFrame2 *pane = FrmLVFocused;
    const bool mainPane = pane && (pane == Frame21 || pane == Frame22);

    // A search page's pane has no commands of its own side: the items stay
    // with the main pane that was active before.
    if (mainPane) {
        const bool left = pane == Frame21;
        for (const TBinding &b : kBindings)
            BindItem(QLatin1String(b.Item), Act(QLatin1String(left ? b.Left : b.Right)));

        const int mode = static_cast<int>(pane->ViewMode());
        QAction *flow = Act(QLatin1String(left ? "ActFlowL" : "ActFlowR"));
        QAction *shown =
            flow && flow->isChecked()
                ? flow
                : (mode >= 0 && mode < 5 ? Act(QLatin1String(kStyleCommands[left ? 0 : 1][mode])) : nullptr);
        for (QObject *o : findChildren<QObject *>(QStringLiteral("itSimpRibViewModes")))
            CopyCaptionIconOfAction(shown, o);
    }

    for (const char *name : kMainPaneSubmenus)
        for (QObject *o : findChildren<QObject *>(QLatin1String(name))) {
            if (auto *menu = qobject_cast<QMenu *>(o))
                menu->menuAction()->setVisible(mainPane);
            else if (auto *item = qobject_cast<QAction *>(o))
                item->setVisible(mainPane);
        }
    for (const char *name : kNeedMainPane)
        SetActEnabled(name, mainPane);
    for (int side = 0; side < 2; ++side) {
        const bool shows = SideShowsPane(side == 0);
        for (const char *name : kNeedVisiblePane[side])
            SetActEnabled(name, shows);
    }
}
