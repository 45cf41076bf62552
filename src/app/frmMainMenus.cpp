// The classic menus and the toolbars of the main window: what each holds,
// what a top menu updates when it opens, the column-sorting menu, where each
// toolbar may go, and the focus before a command runs.
#include "app/frmMain.h"

#include "foundation/TLCommons.h"
#include "foundation/TLWebAddress.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>

using namespace TrovelanderSetting;

namespace {

// A menu entry: an action name, "-" for a separator, or "@name" for a
// sub-menu made by the builder.
using TMenuLayout = std::initializer_list<const char *>;

// Entries whose action does not exist when the menus are built are skipped by fill, so a table can
// name a command that is not offered. A name after "@" must be TLLanguages or match an entry of
// the subs table in BuildMenusAndToolbars, or the sub-menu is left out.
const TMenuLayout kFileMenu = {"@TLShellNew1",
                               "@TLCurrentMainDir1",
                               "@TLCurrentSHItem1",
                               "-",
                               "ActExecuteShell",
                               "@ActExecuteShell1",
                               "ActMakeDir",
                               "ActMakeShortcut",
                               "-",
                               "ActShowPropItem",
                               "ActPropDir",
                               "ActDiskProperties",
                               "-",
                               "actNewInstance",
                               "actNewInstanceAdmin",
                               "ActCmdLineExecute",
                               "ActCmdLineAdminExecute",
                               "-",
                               "ActSendToTray",
                               "ActCloseToTray",
                               "ActExitTL"};
const TMenuLayout kCurrentPath = {"ActAddLeftPathToFav",    "ActAddRightPathToFav", "ActOpenInOppositePaneL",
                                  "ActOpenInOppositePaneR", "ActShowCtxtMenuDir",   "ActCopyFileDir"};
const TMenuLayout kCurrentItem = {"ActShowCtxtItem", "ActCopyFilePath", "ActCopyFileName"};
// The "83" commands are hidden when they are made. Listing them here still counts them as placed,
// which keeps them out of "More commands".
const TMenuLayout kEditMenu = {"ActCopyItems",
                               "ActCutItems",
                               "ActPasteItems",
                               "-",
                               "ActRename",
                               "ActRecycle",
                               "-",
                               "ActCopyToOtherList",
                               "ActMoveToOtherList",
                               "-",
                               "ActCopyFilePath",
                               "ActCopyFileName",
                               "ActCopyFileDir",
                               "ActCopyFilePath83",
                               "ActCopyFileName83",
                               "ActCopyFileDir83",
                               "@TLSelectedItems1",
                               "-",
                               "ActEdit",
                               "ActEditPath"};
// The copies of names and paths of every selected item: the same captions as
// the focused item's, told apart by the sub-menu they stand in.
const TMenuLayout kSelectedItems = {"ActCopyFilePathList",   "ActCopyFileNameList",   "ActCopyFileDirList",
                                    "ActCopyFilePathList83", "ActCopyFileNameList83", "ActCopyFileDirList83"};
const TMenuLayout kSelectionMenu = {"ActSelAllItems",
                                    "ActDeselAll",
                                    "ActInvertSel",
                                    "ActSelOnlyFiles",
                                    "-",
                                    "actFilterSelection",
                                    "actFilterDeselection",
                                    "actFilterSetting",
                                    "-",
                                    "ActRestoreSelection"};
const TMenuLayout kManageMenu = {"ActCalcOneDirSize",
                                 "ActCalcDirsSizes",
                                 "-",
                                 "actCreateArchive",
                                 "actUnArchive",
                                 "ActForceInArchive",
                                 "-",
                                 "actHash",
                                 "actDiff",
                                 "actDiffPaths",
                                 "actDupFinder",
                                 "-",
                                 "ActSearchForShellItem",
                                 "ActNetConnect",
                                 "ActNetDisconnect",
                                 "ActKill"};
// Both style menus and both layout switches are listed. MainMenuClick(4) shows the style menu of
// the active pane, and SwitchToMenuUI and SwitchToRibbonUI leave one of the two switches visible.
const TMenuLayout kViewMenu = {"@TLStyleL1",
                               "@TLStyleR1",
                               "-",
                               "ActShowHideTree1",
                               "ActShowHideDrivePane1",
                               "actShowHideFolderTab",
                               "ActFolderTabBottom",
                               "-",
                               "@TLColumnSorting1",
                               "-",
                               "@TLToolbars1",
                               "@subitSplitter",
                               "-",
                               "ActShowHideHiddenItems",
                               "ActSortFolder",
                               "ActSortWithLogicalOrder",
                               "ActThumbInInfoTip",
                               "ActLVAutoShowInfotip",
                               "ActLVCheckBoxes",
                               "ActLVRectangleMarquee",
                               "TBXItUseShell",
                               "-",
                               "ActShowTooltip",
                               "ActQuickView",
                               "ActQuickViewOut",
                               "ActCloseAllListers",
                               "@TBXSubmenuListerList",
                               "-",
                               "ActLeftIsRight",
                               "ActInvertLists",
                               "ActRefreshBoth",
                               "-",
                               "ActImmersiveTheme",
                               "@TLLanguages",
                               "-",
                               "itSwitchToMenuUI",
                               "itSwitchToRibbonUI"};
const TMenuLayout kStyleL = {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL", "ActFlowL"};
const TMenuLayout kStyleR = {"ActReportR", "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR", "ActFlowR"};
const TMenuLayout kToolbars = {"ActShowMainTB",
                               "ActShowLListTB",
                               "ActShowRListTB",
                               "ActShowHideAppBar",
                               "ActShowHideCentreBar",
                               "ActShowHideFavtab",
                               "ActDisplayAppBarWithBigIcons"};
const TMenuLayout kSplitter = {"actMaximizeLeft",
                               "actMaximizeRight",
                               "actEqualizeBothPanels",
                               "-",
                               "act20_80",
                               "act30_70",
                               "act40_60",
                               "act50_50",
                               "act60_40",
                               "act70_30",
                               "act80_20"};
const TMenuLayout kNavigateMenu = {"ActBackward",
                                   "ActForward",
                                   "ActGoUpDir",
                                   "ActGotoRoot",
                                   "ActHistory",
                                   "ActRefresh",
                                   "ActShowPopupLst",
                                   "-",
                                   "@TLFavorites1",
                                   "ActFavoritesManager",
                                   "-",
                                   "actTCFNew",
                                   "actTCFNewBack",
                                   "actTCFDelete",
                                   "actTCFScrollLeft",
                                   "actTCFScrollRight",
                                   "actTCFToggleLock",
                                   "actTCFAllUnlocked",
                                   "actTCFShowHideTabFolders"};
const TMenuLayout kToolsMenu = {"ActPreferences",
                                "ActDeleteUnexistingPaths",
                                "-",
                                "ActOnExistingDestination",
                                "ActOnReadOnly",
                                "ActOnSystemHidden",
                                "ActOnLockedFile",
                                "ActOnCannotDelete",
                                "ActOnCannotReadFile",
                                "ActOnDirNotEmpty",
                                "ActOnNoDiskSpace",
                                "ActOnNukeOnDelete"};

// Toolbar tables are read by fillBar, which knows action names and "-" but no "@" sub-menus.
const TMenuLayout kMainToolbar = {"ActBackward",
                                  "ActForward",
                                  "ActGoUpDir",
                                  "-",
                                  "ActLeftIsRight",
                                  "ActInvertLists",
                                  "ActRefreshBoth",
                                  "-",
                                  "ActReport",
                                  "ActReportLarge",
                                  "ActIcons",
                                  "ActList",
                                  "ActThumbs",
                                  "ActFlow",
                                  "-",
                                  "ActShowHideHiddenItems",
                                  "actEqualizeBothPanels"};
const TMenuLayout kLeftToolbar = {"ActBackwardL",          "ActForwardL",           "ActGoUpDirL",   "ActGotoRootL",
                                  "ActRefreshL",           "ActHistoryL",           "-",             "ActShowHideTreeL",
                                  "ActShowHideDrivePaneL", "actShowHideFolderTabL", "-",             "itCutItemsL",
                                  "itCopyItemsL",          "itPasteItemsL",         "itRecycleL",    "itKillL"};
const TMenuLayout kRightToolbar = {"ActBackwardR",          "ActForwardR",           "ActGoUpDirR",   "ActGotoRootR",
                                   "ActRefreshR",           "ActHistoryR",           "-",             "ActShowHideTreeR",
                                   "ActShowHideDrivePaneR", "actShowHideFolderTabR", "-",             "itCutItemsR",
                                   "itCopyItemsR",          "itPasteItemsR",         "itRecycleR",    "itKillR"};
const TMenuLayout kCenterToolbar = {"itExec", "ActCopyToOtherList", "ActMoveToOtherList", "ActMakeDir", "ActRename",
                                    "ActRecycle"};

// Menu captions: "&" doubled so no accelerator shows; more than 60
// characters -> the first 50 and "...". A cut that splits a doubled "&"
// drops the lone half, which would underline the dots.
QString MenuCaption(const QString &text)
{
    QString caption = text;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The length is measured after the doubling. Example: 49 letters, one "&" and 20 more letters
    // become 71 characters; the first 50 end in a single "&", which is dropped, and the result is
    // 49 letters and "...".
    if (caption.size() > 60) {
        caption = caption.left(50);
        int amps = 0;
        // Counts the run of "&" at the cut. Doubling makes a complete run even, so an odd count
        // shows that the cut fell inside a pair.
        for (int i = caption.size() - 1; i >= 0 && caption[i] == QLatin1Char('&'); --i)
            ++amps;
        if (amps % 2 == 1)
            caption.chop(1);
        caption += QStringLiteral("...");
    }
    return caption;
}

// Runs a callback before a command a shortcut or a toolbar button starts.
class TBeforeActionFilter : public QObject
{
public:
    TBeforeActionFilter(QObject *owner, std::function<void(QAction *)> before)
        : QObject(owner), FBefore(std::move(before))
    {
    }

protected:
    // Both events arrive before the action triggers: the Shortcut event at the action itself, the
    // mouse press at the tool button. That is early enough for the callback to move the focus. The
    // event is then passed on through the base class, which lets the command run as usual.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Shortcut) {
            if (auto *a = qobject_cast<QAction *>(watched))
                FBefore(a);
        } else if (e->type() == QEvent::MouseButtonPress) {
            // defaultAction is null for a button without one, so the callback has to accept null;
            // BeforeAction ignores its argument.
            if (auto *b = qobject_cast<QToolButton *>(watched))
                FBefore(b->defaultAction());
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(QAction *)> FBefore;
};

} // namespace

QAction *TfrmMainGui::FindLiveAction(const char *name) const
{
    return Act(QLatin1String(name));
}

// Makes a menu of the menu bar. The object name is what BuildRibbon and UpdateHelpItems search for
// later. The tag picks the branch of MainMenuClick: 0, 4 and 5 have one and are refreshed at each
// opening, while the other tags are just stored.
QMenu *TfrmMainGui::AddTopMenu(const char *name, const QString &caption, int32_t tag)
{
    auto *m = tbMainMenu->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->setProperty("tag", tag);
    if (tag == 0 || tag == 4 || tag == 5)
        connect(m, &QMenu::aboutToShow, this, [this, tag] { MainMenuClick(tag); });
    // The command of a menu item starts with the focus in the active list.
    connect(m, &QMenu::aboutToHide, this, [this] { BeforeAction(nullptr); });
    return m;
}

// Builds menus, toolbars and ribbon one time from the tables above. The order carries meaning:
// actions have to exist before a table is read, menus and toolbars before the leftover commands
// are collected, the menus before BuildRibbon takes over their entries, and the buttons before the
// event filter is installed on them.
void TfrmMainGui::BuildMenusAndToolbars()
{
    if (FMenusBuilt || !tbMainMenu)
        return;
    FMenusBuilt = true;

    // The switches between the two layouts and the collapse of the ribbon.
    // Until the options dialog offers the switch, the View menu does; each
    // item shows in the layout it leaves.
    if (tcRibbon && !Act(QStringLiteral("itSwitchToMenuUI"))) {
        NewAction(QStringLiteral("itToggleRibbonCollapse"), QStringLiteral("Toggle ribbon"),
                  [this] { ToggleRibbonCollapse(); });
        NewAction(QStringLiteral("itSwitchToMenuUI"), QStringLiteral("Switch to classic menu"),
                  [this] { SwitchToMenuUI(); });
        NewAction(QStringLiteral("itSwitchToRibbonUI"), QStringLiteral("Switch to Ribbon"),
                  [this] { SwitchToRibbonUI(); });
    }

    QSet<QAction *> placed;
    // Declared ahead because fill and subMenu call each other: subMenu holds a reference to it,
    // and the body is assigned before the first call.
    std::function<void(QMenu *, TMenuLayout)> fill;
    // Adds the sub-menu called name to parent and returns it, or null for an unknown name. It
    // stores a new menu in its member if it has one, fills it from its layout and connects what
    // has to be updated at opening. The handlers capture this and the menu but none of the other
    // locals, since they run after this method has returned.
    auto subMenu = [this, &fill](QMenu *parent, const QString &name) -> QMenu * {
        struct TSub
        {
            const char *Name;
            const char *Caption;
            TMenuLayout Layout;
            QMenu **Field;
        };
        // An empty layout means the entries come from elsewhere, for instance from
        // PopulateSortColumnMenu or PopulateFavoritesMenu when the parent opens. Field is null
        // where no member keeps the menu.
        const TSub subs[] = {
            {"TLShellNew1", "New item", {}, &TLShellNew1},
            {"TLCurrentMainDir1", "Current path", kCurrentPath, &TLCurrentMainDir1},
            {"TLCurrentSHItem1", "Current item", kCurrentItem, &TLCurrentSHItem1},
            {"TLSelectedItems1", "Selected items", kSelectedItems, nullptr},
            {"TLStyleL1", "Style", kStyleL, &TLStyleL1},
            {"TLStyleR1", "Style", kStyleR, &TLStyleR1},
            {"TLColumnSorting1", "Column sorting", {}, &TLColumnSorting1},
            {"TLToolbars1", "Toolbars", kToolbars, nullptr},
            {"subitSplitter", "Splitter", kSplitter, nullptr},
            {"TLFavorites1", "Favorites", {}, &TLFavorites1},
            {"ActExecuteShell1", "Open with", {}, &ActExecuteShell1},
            {"TBXSubmenuListerList", "External Viewer List", {}, &TBXSubmenuListerList},
        };
        // This menu exists already and is hung in as it is, so it stands outside the table;
        // without it the View menu gets no entry.
        if (name == QLatin1String("TLLanguages")) {
            if (!TLLanguages)
                return nullptr;
            TLLanguages->setTitle(QStringLiteral("Languages"));
            parent->addMenu(TLLanguages);
            // The check marks are worked out at each opening from the language id in the action's
            // data, so they stay right after a language change made by another route.
            connect(TLLanguages, &QMenu::aboutToShow, this, [this] {
                const int id = TLCurrentLanguageID();
                for (QAction *a : TLLanguages->actions()) {
                    a->setCheckable(true);
                    a->setChecked(a->data().toInt() == id);
                }
            });
            return TLLanguages;
        }
        for (const TSub &s : subs) {
            if (name != QLatin1String(s.Name))
                continue;
            QMenu *m = parent->addMenu(QLatin1String(s.Caption));
            m->setObjectName(QLatin1String(s.Name));
            if (s.Field)
                *s.Field = m;
            fill(m, s.Layout);
            // Opened from the ribbon, no "File" menu updated them first.
            if (s.Field == &TLCurrentMainDir1 || s.Field == &TLCurrentSHItem1)
                connect(m, &QMenu::aboutToShow, this, [this] { MainMenuClick(0); });
            if (s.Field == &TBXSubmenuListerList)
                connect(m, &QMenu::aboutToShow, this, [this] { TLListerSyncMenu(); });
            if (s.Field == &ActExecuteShell1)
                connect(m, &QMenu::aboutToShow, this, [this, m] { AssocHandlersInitPopup(m, false); });
            return m;
        }
        return nullptr;
    };
    // Walks a layout from top to bottom and adds what exists. A separator goes in only after a
    // real entry: if the commands between two "-" are missing, one line results instead of two,
    // and a menu does not start with a line.
    fill = [&](QMenu *menu, TMenuLayout layout) {
        for (const char *entry : layout) {
            if (entry[0] == '-') {
                if (!menu->actions().isEmpty() && !menu->actions().constLast()->isSeparator())
                    menu->addSeparator();
            } else if (entry[0] == '@') {
                subMenu(menu, QLatin1String(entry + 1));
            } else if (QAction *a = FindLiveAction(entry)) {
                menu->addAction(a);
                placed.insert(a);
            }
        }
    };

    TLFichier1 = AddTopMenu("TLFichier1", QStringLiteral("&File"), 0);
    fill(TLFichier1, kFileMenu);
    fill(AddTopMenu("TLEdit1", QStringLiteral("&Edit"), 1), kEditMenu);
    fill(AddTopMenu("TLSelection1", QStringLiteral("&Selection"), -1), kSelectionMenu);
    fill(AddTopMenu("TLManage1", QStringLiteral("&Manage"), 2), kManageMenu);
    TLView1 = AddTopMenu("TLView1", QStringLiteral("&View"), 4);
    fill(TLView1, kViewMenu);
    TLGoto1 = AddTopMenu("TLGoto1", QStringLiteral("&Navigate"), 5);
    fill(TLGoto1, kNavigateMenu);
    submenuThemes = AddTopMenu("submenuThemes", QStringLiteral("T&hemes"), 6);
    fill(submenuThemes, {"TLSkinFromDisk"});
    RebuildSkinMenu();
    TLAssistant1 = AddTopMenu("TLAssistant1", QStringLiteral("&Tools"), 3);
    fill(TLAssistant1, kToolsMenu);
    // One action of the group decides for the whole sub-menu: when TLNewShortcut1 was not made,
    // "System tools" is left out altogether.
    if (Act(QStringLiteral("TLNewShortcut1"))) {
        TLAssistant1->addSeparator();
        QMenu *tools = TLAssistant1->addMenu(QStringLiteral("System tools"));
        tools->setObjectName(QStringLiteral("TLSystemTools1"));
        fill(tools, {"TLNewShortcut1", "TLFindFiles1", "-", "TLRun1", "TLDisplayProps1", "TLAddRemove1",
                     "TLTimeProps1", "-", "ileHorizontal1", "ileVertical1", "Cascade1", "MinimizeAll1", "-",
                     "TLShutDown1"});
        connect(tools, &QMenu::aboutToShow, this, [this] { UpdateSystemToolsItems(); });
    }
    // Help: the web pages; the update check and the About box come with their
    // own work.
    CreateHelpActions();
    QMenu *help = AddTopMenu("TLHelp1", QStringLiteral("&Help"), -1);
    fill(help,
         {"itVisitWebSite", "itHelp", "itVersionHistory", "itDonate", "itReport", "itCheckForUpdates", "itAbout"});
    // Has to follow the filling: it finds the menu by its object name and hides it when no entry
    // is visible.
    UpdateHelpItems();

    auto fillBar = [&](QToolBar *bar, TMenuLayout layout) {
        if (!bar)
            return;
        for (const char *entry : layout) {
            if (entry[0] == '-') {
                if (!bar->actions().isEmpty() && !bar->actions().constLast()->isSeparator())
                    bar->addSeparator();
            } else if (QAction *a = FindLiveAction(entry)) {
                bar->addAction(a);
                placed.insert(a);
            }
        }
    };
    fillBar(tbMainToolbar, kMainToolbar);
    fillBar(tbLeft, kLeftToolbar);
    fillBar(tbRight, kRightToolbar);
    fillBar(tbCenterActions, kCenterToolbar);

    // Commands no table names yet still get a place, so none is unreachable.
    QList<QAction *> rest;
    // A command without a caption is a key alone (Escape): an entry would
    // show nothing but the key. One that a pop-up menu of the window holds
    // acts on what that menu opened over (the favourite under the mouse):
    // from here it would have nothing to act on.
    auto inPopup = [](QAction *a) {
        const QList<QObject *> holders = a->associatedObjects();
        return std::any_of(holders.begin(), holders.end(), [](QObject *o) { return qobject_cast<QMenu *>(o); });
    };
    // Direct children alone are considered. The placed set is tested as well as the holders
    // because an action on a toolbar need not have a QMenu among them.
    for (QAction *a : AMGeneralActions->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (!placed.contains(a) && !a->objectName().isEmpty() && !a->text().isEmpty() && !inPopup(a))
            rest.append(a);
    if (!rest.isEmpty()) {
        QMenu *more = TLAssistant1->addMenu(QStringLiteral("More commands"));
        more->setObjectName(QStringLiteral("TLMoreCommands"));
        std::sort(rest.begin(), rest.end(), [](QAction *x, QAction *y) { return x->objectName() < y->objectName(); });
        more->addActions(rest);
    }

    // Comes after the menus are complete, "More commands" included, because the ribbon pages take
    // their entries from them, and before the filters, because the loop below looks for the
    // buttons made here.
    BuildRibbon();
    AttachHistoryDropDowns();

    // Docks: each pane's toolbar stays with its pane; the window's own bars
    // dock at the top or the bottom, the favourites bar
    // at the bottom only.
    for (QToolBar *bar : {tbLeft, tbRight, tbCenterActions})
        if (bar)
            bar->setMovable(false);
    if (tbMainToolbar)
        tbMainToolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    if (tbAppBar)
        tbAppBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    if (tbFavTabs)
        tbFavTabs->setAllowedAreas(Qt::BottomToolBarArea);

    // Before a command: the focus goes to the active list. Shortcuts reach the
    // action as an event before it triggers; toolbar buttons on their press
    // (the ribbon's pages included).
    auto *filter = new TBeforeActionFilter(this, [this](QAction *a) { BeforeAction(a); });
    // Reaches nested actions too, unlike the leftover search above. An action created after this
    // point is not covered by the loop. A status tip that is already set is kept.
    for (QAction *a : AMGeneralActions->findChildren<QAction *>()) {
        a->installEventFilter(filter);
        // The status bar shows what a hovered command does.
        if (a->statusTip().isEmpty())
            a->setStatusTip(a->toolTip());
    }
    QList<QToolBar *> bars{tbMainToolbar, tbLeft, tbRight, tbCenterActions};
    if (tcRibbon)
        bars += tcRibbon->findChildren<QToolBar *>();
    for (QToolBar *bar : bars) {
        if (!bar)
            continue;
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            b->installEventFilter(filter);
    }
    // A press on a pane's toolbar gives the focus to that pane's list, unless
    // the command gave it to a side pane it opened (the drive pane would
    // close again on losing it).
    struct TPaneBar
    {
        QToolBar *Bar;
        // A pointer to the window's member and not its value, so the handler sees the pane that
        // the member holds at the time of the click.
        TFrame2 *const *Frame;
    };
    for (const TPaneBar &pb : {TPaneBar{tbLeft, &Frame21}, TPaneBar{tbRight, &Frame22}}) {
        if (!pb.Bar)
            continue;
        TFrame2 *const *frame = pb.Frame;
        connect(pb.Bar, &QToolBar::actionTriggered, this, [frame] {
            QWidget *focus = QApplication::focusWidget();
            // False when the pane is null or nothing has the focus.
            auto within = [focus](const QWidget *pane) { return pane && focus && pane->isAncestorOf(focus); };
            if (*frame && (within((*frame)->svDrives) || within((*frame)->svTree)))
                return;
            if (*frame && (*frame)->ListLayer())
                if (QAbstractItemView *v = (*frame)->ListLayer()->CurrentListView(); v && TLCanFocus(v))
                    v->setFocus();
        });
    }
}

namespace {

// The web items of the Help menu and the language texts holding their pages.
struct TWebItem
{
    const char *Name;
    const char *Caption;
    // The name of the language text that holds the address, not the address itself; the page can
    // thus differ by language.
    const char *AddressConst;
};
constexpr TWebItem kWebItems[] = {
    {"itVisitWebSite", "Visit website", "TLWebSite"},
    {"itHelp", "Help and documentation", "TLWebSiteDoc"},
    {"itVersionHistory", "Version history", "TLWebSiteChangeLog"},
    {"itDonate", "Donate", "TLWebSiteDonate"},
    {"itReport", "Report an issue or request a feature", "TLWebSiteReport"},
};

// The page of a web item; invalid unless it is a web page: whatever else a
// language file may put there (a local file, another scheme) is not opened.
QUrl WebItemAddress(const TWebItem &item)
{
    return TLWebPageAddress(item.AddressConst);
}

} // namespace

// The address is looked up at the click and not when the action is made, so after a language
// change the same action opens the page of the new language. An invalid address does nothing.
// Names that exist already are left alone, so a second call adds nothing.
void TfrmMainGui::CreateHelpActions()
{
    for (const TWebItem &item : kWebItems) {
        if (Act(QLatin1String(item.Name)))
            continue;
        // Points into the constant table, which lives as long as the program, so the handler may
        // keep it.
        const TWebItem *web = &item;
        NewAction(QLatin1String(item.Name), QLatin1String(item.Caption), [this, web] {
            const QUrl url = WebItemAddress(*web);
            if (!url.isValid())
                return;
            if (OnOpenUrlForTests)
                OnOpenUrlForTests(url);
            else
                QDesktopServices::openUrl(url);
        });
    }
}

// Run when the menus are built and again after a language change, which can add or remove an
// address. Items without a valid page are hidden first; then the menu itself is shown or hidden by
// what is left.
void TfrmMainGui::UpdateHelpItems()
{
    for (const TWebItem &item : kWebItems)
        if (QAction *a = Act(QLatin1String(item.Name)))
            a->setVisible(WebItemAddress(item).isValid());
    // An empty menu is not offered.
    if (auto *help = findChild<QMenu *>(QStringLiteral("TLHelp1"))) {
        const QList<QAction *> items = help->actions();
        // Looks at the whole menu, so a visible itAbout or itCheckForUpdates keeps it on offer
        // even when no web page is valid. Separators do not count.
        help->menuAction()->setVisible(
            std::any_of(items.begin(), items.end(), [](QAction *a) { return a->isVisible() && !a->isSeparator(); }));
    }
}

// Moves the focus to the active pane's list before a command runs. It stays where it is when it is
// already in the list or in the folder tree: TreeHasFocus is asked later by copy, move and delete,
// and would give another answer if the tree lost the focus here. The action argument is unused,
// and the menus pass null.
void TfrmMainGui::BeforeAction(QAction *)
{
    TFrame2 *active = FrmLVFocused;
    if (!active || !active->ListLayer())
        return;
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate comparison with the list
    // layer.
    if (focus && (active->ListLayer()->isAncestorOf(focus) || focus == active->ListLayer() ||
                  (active->svTree && active->svTree->isAncestorOf(focus))))
        return;
    // A text being edited in place keeps its editor.
    if (active->ListLayer()->IsEditing())
        return;
    if (QAbstractItemView *v = active->ListLayer()->CurrentListView(); v && TLCanFocus(v))
        v->setFocus();
}

// Brings menu entries up to date just before they are seen. Tag 0 serves the File menu, and its
// path and item sub-menus when they open on their own; 4 serves the View menu and 5 the favorites.
// With no active pane, the left one becomes active whatever the tag.
void TfrmMainGui::MainMenuClick(int32_t tag)
{
    if (!FrmLVFocused)
        FrmLVFocused = Frame21;
    TFrame2 *f = FrmLVFocused;
    switch (tag) {
    case 0: {
        // If the menu opens before the new-item list has been filled, the idle step is run at once
        // instead of waiting for the program to become idle.
        if (!bPopulatedShellNew) {
            bool done = true;
            AppEventsIdle(done);
        }
        if (!f)
            return;
        // Set ahead of the search-mode return, because that mode is one of the two cases in which
        // the entry is hidden. The rest describes the folder on show and is left as it was during
        // a search.
        if (TLShellNew1)
            TLShellNew1->menuAction()->setVisible(!f->ReturnIsPathVirtual() && !f->SearchMode());
        if (f->SearchMode())
            return;
        // Each sub-menu is named after what it acts on. The ".." row and an
        // empty list offer no item of their own, and a folder without a name
        // no name: the sub-menu keeps its own word then.
        if (TLCurrentMainDir1) {
            // MenuCaption keeps a name's own "&" from turning into an accelerator: "R&D" is set as
            // "R&&D" and shown as "R&D". A name of blanks falls back to the fixed words.
            const QString folder = f->PathDisplayName();
            TLCurrentMainDir1->setTitle(folder.trimmed().isEmpty() ? QStringLiteral("Current path")
                                                                   : MenuCaption(folder));
        }
        if (TLCurrentSHItem1) {
            QString name;
            if (TFrmLVControler *ctl = f->Controler()) {
                const int32_t i = ctl->GetFocusedItemIndex();
                if (i >= 0 && i < ctl->Count())
                    name = ctl->ItemDisplayName(i);
            }
            const QString word = name.trimmed();
            TLCurrentSHItem1->setTitle(word.isEmpty() || word == QLatin1String("..") ? QStringLiteral("Current item")
                                                                                     : MenuCaption(name));
        }
        // Only the active side's own commands: the other side's would repeat
        // their captions for the pane the user is not in.
        const bool left = f == Frame21;
        for (const char *n : {"ActAddLeftPathToFav", "ActOpenInOppositePaneL"})
            if (QAction *a = Act(QLatin1String(n)))
                a->setVisible(left);
        for (const char *n : {"ActAddRightPathToFav", "ActOpenInOppositePaneR"})
            if (QAction *a = Act(QLatin1String(n)))
                a->setVisible(!left);
        break;
    }
    case 4: {
        // isHidden is asked rather than isVisible, since the latter is also false while a parent
        // is hidden. setChecked does not emit triggered, so updating the mark does not run a
        // command connected to that signal.
        if (QAction *a = Act(QStringLiteral("ActShowHideCentreBar")))
            a->setChecked(tbCenterActions && !tbCenterActions->isHidden());
        if (!f)
            return;
        if (QAction *a = Act(QStringLiteral("ActShowHideTree1")))
            a->setChecked(f->svTree && !f->svTree->isHidden());
        if (QAction *a = Act(QStringLiteral("ActShowHideDrivePane1")))
            a->setChecked(f->svDrives && !f->svDrives->isHidden());
        const bool left = f == Frame21;
        if (TLStyleL1)
            TLStyleL1->menuAction()->setVisible(left);
        if (TLStyleR1)
            TLStyleR1->menuAction()->setVisible(!left);
        // Made afresh at each opening, since the columns and the sort order belong to the pane
        // that is active now.
        if (TLColumnSorting1)
            PopulateSortColumnMenu(TLColumnSorting1, f);
        break;
    }
    case 5:
        PopulateFavoritesMenu(TLFavorites1);
        break;
    default:
        break;
    }
}

// Fills the menu with the visible columns of a pane in header order and marks the one sorted by. A
// null pane stands for the left one. The menu is cleared before the view is checked, so a pane
// without a column view gets an empty menu and not the entries of the last one.
void TfrmMainGui::PopulateSortColumnMenu(QMenu *menu, TFrame2 *frameLV)
{
    if (!menu)
        return;
    TFrame2 *f = frameLV ? frameLV : Frame21;
    menu->clear();
    if (!f || !f->ListLayer())
        return;
    TTLColumnHeader *hdr = f->ListLayer()->TLColumnHeaders();
    IReportColumnsView *view = hdr ? hdr->myLV : nullptr;
    if (!view)
        return;
    const int count = view->ColumnCount();
    // Header order: the display position of each column.
    QList<int> byPosition(count, -1);
    // Turns column to position into position to column: positions 2, 0, 1 give the order 1, 2, 0.
    // A column with a position out of range or already taken goes to the end so that it is not
    // lost: positions 0, 0, 1 give 0, 2, -1, 1, and the -1 of the unfilled place is skipped below.
    for (int c = 0; c < count; ++c) {
        const int pos = view->ColumnPosition(c);
        if (pos >= 0 && pos < count && byPosition[pos] < 0)
            byPosition[pos] = c;
        else
            byPosition.append(c);
    }
    // Turns null when the pane is destroyed, so an entry still in the menu then does nothing.
    QPointer<TFrame2> pane = f;
    for (int c : byPosition) {
        if (c < 0)
            continue;
        const TReportViewColumn col = view->Column(c);
        if (!col.Visible)
            continue;
        QAction *item = menu->addAction(col.Title);
        item->setData(c);
        item->setCheckable(true);
        const bool sorted = c == f->columntosort;
        item->setChecked(sorted);
        if (sorted) {
            item->setProperty("ImageIndex", f->SortOrderAsc ? 22 : 21);
            item->setIcon(style()->standardIcon(f->SortOrderAsc ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        } else {
            item->setProperty("ImageIndex", -1);
        }
        // c is the view's own column number, the same that is compared with columntosort; the
        // position in the header plays no part.
        connect(item, &QAction::triggered, this, [pane, c] {
            if (pane)
                pane->SortListItems(c);
        });
    }
}

// ---- Ribbon --------------------------------------------------------------------------

namespace {

// The View page's style button for the active pane, with its entries popVM1
// to popVM6: the binding to the active pane gives them that side's style
// commands and the button the caption and picture of the style it shows.
void AddRibbonViewModes(QWidget *window, QToolBar *bar)
{
    if (window->findChild<QToolButton *>(QStringLiteral("itSimpRibViewModes")))
        return;
    auto *modes = new QMenu(window);
    modes->setObjectName(QStringLiteral("popViewModes"));
    // The entries start without text; their object names popVM1 to popVM6 are the handle for
    // filling them later.
    for (int i = 1; i <= 6; ++i)
        modes->addAction(QString())->setObjectName(QStringLiteral("popVM%1").arg(i));
    auto *button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("itSimpRibViewModes"));
    button->setText(QStringLiteral("Style"));
    button->setMenu(modes);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(bar->toolButtonStyle());
    // The toolbar does not pass its button style on to widgets added with addWidget, so the change
    // is followed by hand.
    QObject::connect(bar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    // addWidget wraps the button in a QWidgetAction. RibbonTabClicked recognises it by that type
    // when the ribbon is collapsed.
    bar->addWidget(button)->setObjectName(QStringLiteral("itSimpRibViewModesItem"));
}

} // namespace

// Puts the very actions of the finished menus on the pages, not copies, so checks, captions and
// visibility set by MainMenuClick or a command show in both layouts.
void TfrmMainGui::BuildRibbon()
{
    if (!tcRibbon)
        return;
    // Each page carries the commands of the classic menus of the same name,
    // sub-menus as drop-down buttons, so both layouts reach the same commands.
    struct TPage
    {
        const char *Bar;
        QList<const char *> Menus;
    };
    const TPage pages[] = {
        {"tbRibbonHome", {"TLFichier1", "TLEdit1", "TLGoto1"}},
        {"tbRibbonManage", {"TLManage1"}},
        {"tbRibbonSelection", {"TLSelection1"}},
        {"tbRibbonView", {"TLView1"}},
        {"tbRibbonTools", {"TLAssistant1", "TLHelp1"}},
    };
    for (const TPage &p : pages) {
        auto *bar = tcRibbon->findChild<QToolBar *>(QLatin1String(p.Bar));
        if (!bar)
            continue;
        for (const char *menuName : p.Menus) {
            auto *menu = findChild<QMenu *>(QLatin1String(menuName));
            // A menu hidden as empty, such as Help without a visible entry, gets no place on the
            // ribbon. This relies on UpdateHelpItems having run before.
            if (!menu || !menu->menuAction()->isVisible())
                continue;
            if (!bar->actions().isEmpty())
                bar->addSeparator();
            for (QAction *a : menu->actions()) {
                // One style button for the active pane stands for the two
                // sides' "Style" menus.
                if (TLStyleR1 && a == TLStyleR1->menuAction())
                    continue;
                if (TLStyleL1 && a == TLStyleL1->menuAction()) {
                    AddRibbonViewModes(this, bar);
                    continue;
                }
                bar->addAction(a);
                if (a->menu())
                    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
                        b->setPopupMode(QToolButton::InstantPopup);
            }
        }
    }
    // The skins as one drop-down: its items are made afresh when a skin is
    // loaded from disk.
    if (auto *view = tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonView")); view && submenuThemes) {
        view->addSeparator();
        view->addAction(submenuThemes->menuAction());
        if (auto *b = qobject_cast<QToolButton *>(view->widgetForAction(submenuThemes->menuAction())))
            b->setPopupMode(QToolButton::InstantPopup);
    }
    if (auto *home = tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonHome")))
        home->insertAction(home->actions().value(0), Act(QStringLiteral("itToggleRibbonCollapse")));
    // The way back to the classic layout leads the View page, where no
    // window width hides it behind the page's overflow.
    if (auto *view = tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonView")))
        if (QAction *toMenus = Act(QStringLiteral("itSwitchToMenuUI"))) {
            // The View menu has already placed this action on the page. It is taken out first, so
            // that value(0) cannot be the action itself and serves as the anchor.
            view->removeAction(toMenus);
            view->insertAction(view->actions().value(0), toMenus);
        }
    // tabBarClicked also fires for the tab that is already current, which currentChanged does not.
    // The collapsed ribbon needs that to open the same page twice in a row.
    connect(tcRibbon, &QTabWidget::tabBarClicked, this, [this](int i) { RibbonTabClicked(i); });
}

// Switches between the full ribbon and the tab row alone. The branches test the state before the
// change and the flag is flipped at the end, which SwitchToRibbonUI relies on.
void TfrmMainGui::ToggleRibbonCollapse()
{
    if (!tcRibbon)
        return;
    QSignalBlocker quiet(tcRibbon);
    if (ShowRibbonExpanded) {
        SavRibbonActiveTab = tcRibbon->currentIndex();
        // Limits the height to the tab row: the pages vanish from view while the tabs remain
        // clickable.
        tcRibbon->setMaximumHeight(tcRibbon->tabBar()->sizeHint().height());
    } else {
        tcRibbon->setMaximumHeight(QWIDGETSIZE_MAX);
        const int home = tcRibbon->indexOf(tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonHome")));
        // The remembered page wins. With -1 the Home page is taken, and when that is missing too,
        // indexOf gives -1 and qMax makes it 0.
        tcRibbon->setCurrentIndex(SavRibbonActiveTab >= 0 ? SavRibbonActiveTab : qMax(0, home));
    }
    ShowRibbonExpanded = !ShowRibbonExpanded;
}

// Shows the classic menu bar and toolbar in place of the ribbon and records the choice in
// ShowOldToolbars. Of the two switch actions the one leading back stays visible. SwitchToRibbonUI
// mirrors these steps, so a change here needs its counterpart there.
void TfrmMainGui::SwitchToMenuUI()
{
    if (tcRibbon)
        tcRibbon->setVisible(false);
    tbMainMenu->setVisible(true);
    if (tbMainToolbar)
        tbMainToolbar->setVisible(true);
    ShowOldToolbars = true;
    if (QAction *a = Act(QStringLiteral("itSwitchToMenuUI")))
        a->setVisible(false);
    if (QAction *a = Act(QStringLiteral("itSwitchToRibbonUI")))
        a->setVisible(true);
}

void TfrmMainGui::SwitchToRibbonUI()
{
    // The stored expanded state is applied again by the toggle.
    ShowRibbonExpanded = !ShowRibbonExpanded;
    // Flipping the flag twice applies the state without changing it. Stored true: it becomes
    // false, the toggle takes the expanding branch and sets true again. Stored false: it becomes
    // true, the toggle collapses and sets false.
    ToggleRibbonCollapse();
    tbMainMenu->setVisible(false);
    if (tbMainToolbar)
        tbMainToolbar->setVisible(false);
    ShowOldToolbars = false;
    if (tcRibbon)
        tcRibbon->setVisible(true);
    if (QAction *a = Act(QStringLiteral("itSwitchToMenuUI")))
        a->setVisible(true);
    if (QAction *a = Act(QStringLiteral("itSwitchToRibbonUI")))
        a->setVisible(false);
}

// Remembers the clicked page and, when the ribbon is collapsed, offers its commands in a pop-up
// menu. The index is -1 when the click hits no tab, hence the check.
void TfrmMainGui::RibbonTabClicked(int32_t index)
{
    if (!tcRibbon || index < 0)
        return;
    // QTabWidget changes the page by itself; what is left to do is to remember it for the next
    // expansion.
    if (ShowRibbonExpanded) {
        SavRibbonActiveTab = index;
        return;
    }
    // Collapsed: the page's commands fly out under the tab row.
    auto *bar = qobject_cast<QToolBar *>(tcRibbon->widget(index));
    if (!bar)
        return;
    SavRibbonActiveTab = index;
    // A fresh menu for each click, deleted when it closes. The actions and the sub-menus are
    // shared with the page and not owned by the fly-out, so they survive it.
    auto *flyOut = new QMenu(this);
    flyOut->setObjectName(QStringLiteral("popFrmRibbon"));
    flyOut->setAttribute(Qt::WA_DeleteOnClose);
    flyOut->setProperty("tag", index);
    for (QAction *a : bar->actions()) {
        // A button placed as a widget lives on the page: the fly-out offers
        // its menu.
        if (auto *placed = qobject_cast<QWidgetAction *>(a)) {
            // addMenu returns the menu's own action, which gets the button's text because
            // popViewModes is made without a title.
            if (auto *b = qobject_cast<QToolButton *>(placed->defaultWidget()); b && b->menu())
                flyOut->addMenu(b->menu())->setText(b->text());
            continue;
        }
        flyOut->addAction(a);
    }
    // popup returns at once, so nothing may rely on the choice after this line. The position is
    // the lower edge of the tab row in global coordinates.
    flyOut->popup(tcRibbon->mapToGlobal(QPoint(0, tcRibbon->tabBar()->height())));
}
