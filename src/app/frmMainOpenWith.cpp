// The main window's item commands that follow the focused item of a pane
// (its capabilities), and the "Open with" sub-menus.
#include "app/frmMain.h"

#include "foundation/libFileFolderFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "shellui/uAssocHandlers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

// Items of the window named `name`: actions, or widgets standing for them.
void EnableItems(const QObject *window, const char *name, bool enabled)
{
    // The search goes through the whole tree under the window and returns every match, so an
    // action and a widget sharing one name switch together, and a name nobody bears does nothing.
    for (QObject *o : window->findChildren<QObject *>(QLatin1String(name))) {
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(enabled);
        else if (auto *w = qobject_cast<QWidget *>(o))
            w->setEnabled(enabled);
    }
}

struct TSideItem
{
    const char *Item;    // without its side's letter
    const char *Command; // the window's command it runs
};
// The order is part of the contract: CheckCapabilities pairs these rows by index with its own
// array of flags. Row 2, itPasteItems, takes the third flag, pastable. A row added or moved here
// needs the same change there.
constexpr TSideItem kSideItems[] = {{"itCutItems", "ActCutItems"},
                                    {"itCopyItems", "ActCopyItems"},
                                    {"itPasteItems", "ActPasteItems"},
                                    {"itRecycle", "ActRecycle"},
                                    {"itKill", "ActKill"}};

} // namespace

// Joins each row's name with a side letter, so "itCutItems" and 'L' give itCutItemsL, ten names in
// all. A name already registered is skipped, which makes a second call harmless.
void TfrmMainGui::CreateCapabilityActions()
{
    for (const char side : {'L', 'R'}) {
        for (const TSideItem &item : kSideItems) {
            const QString name = QLatin1String(item.Item) + QLatin1Char(side);
            if (Act(name))
                continue;
            // Caption, icon and tool tip are copied once, so the window's commands have to exist
            // before this runs. Without its command an item falls back to the command's name as
            // caption and gets no icon.
            QAction *command = Act(QLatin1String(item.Command));
            const QString caption = command ? command->text() : QString::fromLatin1(item.Command);
            // The lambda keeps only the pointer to the command name; that outlives the loop
            // because it points to a string literal.
            QAction *a = NewAction(name, caption, [this, side, cmd = item.Command] {
                // The item of a side acts on that side's pane, which becomes the active one.
                TFrame2 *pane = PaneShownOnSide(side == 'L' ? PCLeft : PcRight);
                if (pane && pane != FrmLVFocused) {
                    if (QWidget *list = pane->ListLayer() ? pane->ListLayer()->CurrentListView() : nullptr)
                        list->setFocus(Qt::OtherFocusReason);
                    // Moving the focus only queues the check that follows it into a pane
                    // (PaneFocusChanged waits for the event loop). Entering the pane directly
                    // makes it the active one before the command below runs.
                    FrameLVEnter(pane);
                }
                ExecuteAct(cmd);
            });
            if (command) {
                a->setIcon(command->icon());
                a->setToolTip(command->toolTip());
            }
        }
    }
}

void TfrmMainGui::FrameOnListViewFocusChanged(QObject *Sender)
{
    if (auto *pane = qobject_cast<TFrame2 *>(Sender))
        CheckCapabilities(pane);
}

// The side items change only for the side holding this pane, while the itSimpRib items are shared
// and follow whichever pane was checked last. With no pane, or one without a controller, the flags
// stay false and the shared items go off.
void TfrmMainGui::CheckCapabilities(TFrame2 *pane)
{
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         parentIsTarget = false, pastable = false;
    // Seven bool arguments in a row: the compiler would not notice two of them swapped.
    if (pane && pane->Controler())
        pane->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget, pastable);
    const QTabWidget *side = SideOfViewerPane(pane);
    if (side && (side == PCLeft || side == PcRight)) {
        const char letter = side == PCLeft ? 'L' : 'R';
        const bool flags[] = {movable, copiable, pastable, recyclable, deletable};
        // For a pane on the right, the first pass builds itCutItemsR and gives it movable.
        for (size_t i = 0; i < std::size(kSideItems); ++i)
            EnableItems(this, (QByteArray(kSideItems[i].Item) + letter).constData(), flags[i]);
    }
    EnableItems(this, "itSimpRibCutItems", movable);
    for (const char *name : {"itSimpRibCopyItems", "itSimpRibCopy"})
        EnableItems(this, name, copiable);
    EnableItems(this, "itSimpRibPaste", pastable);
    for (const char *name : {"itSimpRibRecycle", "itSimpRibRecycle2"})
        EnableItems(this, name, recyclable);
    for (const char *name : {"itSimpRibKill", "itSimpRibKill2"})
        EnableItems(this, name, deletable);
    for (const char *name : {"itSimpRibRename", "itSimpRibRename2"})
        EnableItems(this, name, renamable);
    for (const char *name : {"itSimpRibCreateItem", "itSimpRibCreateItem2", "itSimpRibMakeShortCut"})
        EnableItems(this, name, parentIsTarget);

    // The "Open with" lists offer their arrow only over an existing file.
    const QString focused = pane ? pane->QueryFocusedFilePath() : QString();
    const bool isFile = !focused.isEmpty() && NativeFileExists(focused);
    if (ActExecuteShell1)
        ActExecuteShell1->menuAction()->setEnabled(isFile);
    QAction *exec = Act(QStringLiteral("itExec"));
    if (exec && tbCenterActions)
        if (auto *button = qobject_cast<QToolButton *>(tbCenterActions->widgetForAction(exec))) {
            // The split button's arrow shows whenever its mode asks for one.
            button->setMenu(isFile ? itExecMenu : nullptr);
            button->setPopupMode(isFile ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        }
}

// ---- Open with ------------------------------------------------------------------------

void TfrmMainGui::CreateOpenWithActions()
{
    if (Act(QStringLiteral("itExec")))
        return;
    QAction *open = Act(QStringLiteral("ActExecuteShell"));
    QAction *exec = NewAction(QStringLiteral("itExec"), open ? open->text() : QStringLiteral("Open item"),
                              [this] { ExecuteAct("ActExecuteShell"); });
    if (open)
        exec->setIcon(open->icon());
    itExecMenu = new QMenu(this);
    itExecMenu->setObjectName(QStringLiteral("itExecMenu"));
    // Filling at this moment ties the entries to the file focused when the menu opens, not to the
    // one focused when it was created.
    connect(itExecMenu, &QMenu::aboutToShow, this, [this] { AssocHandlersInitPopup(itExecMenu, true); });
    // The toolbar's button gets the list while a file is focused (CheckCapabilities).
}

void TfrmMainGui::AssocHandlersInitPopup(QMenu *Sender, bool Viewer32)
{
    if (!Sender)
        return;
    // The loop walks the list that actions() returned by value, so removing entries from the menu
    // does not disturb it.
    for (QAction *a : Sender->actions()) {
        Sender->removeAction(a);
        // Only actions the menu owns are destroyed, and not before control returns to the event
        // loop; those owned elsewhere are merely taken out.
        if (a->parent() == Sender)
            a->deleteLater();
    }
    TFrame2 *pane = FrmLVFocused;
    const QString path = pane ? pane->QueryFocusedFilePath() : QString();
    // Tested after the clearing, so without an existing file the menu stays empty instead of
    // offering the previous file's handlers.
    if (path.isEmpty() || !NativeFileExists(path))
        return;
    const QString ext = ExtractFileExt(path);
    if (!ImageCollectionAssocHandlers)
        ImageCollectionAssocHandlers = std::make_shared<TImageCollection>();
    // The manager serves events while it loads, so the menu opens filled.
    TAssocHandlerManager::Instance()->LoadHandlersAsync(ext, nullptr, ImageCollectionAssocHandlers.get(), true);
    // One helper, owned by the window, serves every later popup.
    if (!FAssocHandlersHelper) {
        FAssocHandlersHelper =
            new TAssocHandlerSpTBXHelper([this](QObject *sender, QString &filePath,
                                                bool &abort) { OnBeforeAssocHandlerClick(sender, filePath, abort); },
                                         this);
        FAssocHandlersHelper->setObjectName(QStringLiteral("FAssocHandlersHelper"));
    }
    // Both labels are looked up on each popup, since the helper outlives a single one.
    FAssocHandlersHelper->MoreLabel = TLText("TLDriveMoreFav");
    FAssocHandlersHelper->OpenWithLabel = TLText("TLOpenWithMenu");
    FAssocHandlersHelper->PopulateSubMenuItem(Sender, ext, ImageCollectionAssocHandlers.get(), Viewer32 ? 32 : 16, true,
                                              true);
}

// The path is asked for again at the click, because the focus or the file may have changed since
// the menu was filled. Both answers go back through the references, and an empty path or a
// vanished file sets the abort flag.
void TfrmMainGui::OnBeforeAssocHandlerClick(QObject *, QString &FilePath, bool &bAbort)
{
    TFrame2 *pane = FrmLVFocused;
    FilePath = pane ? pane->QueryFocusedFilePath() : QString();
    bAbort = FilePath.isEmpty() || !NativeFileExists(FilePath);
}
