// The commands that work on items and panes: clipboard, recycle and delete,
// selection, names and paths as text, copy, move and shortcut towards the
// other pane, rename, create item, folder sizes, open in the opposite pane,
// refresh, parent and root, context menus and properties, new instances.
#include "app/frmCreateItem.h"
#include "app/frmMain.h"

#include "foundation/libShellExecute.h"
#include "foundation/libShellNew.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QShortcutEvent>

namespace {

// Remembers whether the key sequence that fires an action held Shift: Qt
// tells the action only that it was triggered.
class TShortcutShiftFilter : public QObject
{
public:
    using QObject::QObject;
    // Qt sends the Shortcut event to the action before it emits triggered, so the property is in
    // place by the time the handler calls TakeShortcutShift. Shift+F5 stores true and F5 stores
    // false; a click on a menu or button brings no such event and leaves the property unset.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Shortcut) {
            const QKeySequence key = static_cast<QShortcutEvent *>(e)->key();
            // The modifiers are read from the first key of the sequence, so Shift in a later chord
            // would not count. An empty sequence counts as no Shift.
            watched->setProperty("TLShortcutShift", !key.isEmpty() && (key[0].keyboardModifiers() & Qt::ShiftModifier));
        }
        // False lets the event go on to the action; with true the shortcut would be swallowed and
        // the command would not run.
        return false;
    }
};

enum TTextKind : int32_t
{
    tkName = 0,
    tkDir = 1,
    tkPath = 2
};

} // namespace

// Answers whether Shift belonged to the trigger being handled. A value stored by
// TShortcutShiftFilter wins even when it is false; the keyboard is asked when no shortcut event
// came first. A null action gives false. Call it one time in a handler, because the first call
// uses the stored answer up.
bool TfrmMainGui::TakeShortcutShift(QAction *action)
{
    if (!action)
        return false;
    const QVariant v = action->property("TLShortcutShift");
    // Setting an invalid QVariant removes the dynamic property. Without this, a menu click after
    // Shift+F5 would still find true and aim at the wrong pane.
    action->setProperty("TLShortcutShift", QVariant());
    if (v.isValid())
        return v.toBool();
    // From a menu or a button: the keys held right now.
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

// The focus must be on the tree control itself; a child widget holding it does not count. The
// answer is passed on as the last argument of OperationsManager and QueryFileOpFromOuterFrame. A
// pane without a tree gives false.
bool TfrmMainGui::TreeHasFocus() const
{
    TFrame2 *pane = FrmLVFocused;
    if (!pane || !pane->frmShellTree1)
        return false;
    QWidget *tree = pane->frmShellTree1->Control();
    return tree && tree->hasFocus();
}

// Runs copy, move or link with the active pane as source. With shiftHeld the same pane is passed
// as source and target; otherwise the target is the pane FrmLVSlave returns. Nothing happens when
// there is no active pane or no second one.
void TfrmMainGui::PaneToPaneCommand(TOperationBetweenFrames kind, bool shiftHeld)
{
    TFrame2 *active = FrmLVFocused;
    if (!active)
        return;
    if (shiftHeld) {
        // The dialog opens with the active pane's own folder as target.
        if (active->SearchMode()) {
            MainBeep(MB_OK);
            return;
        }
        OperationsManager(active, active, kind, TreeHasFocus());
        return;
    }
    TFrame2 *other = FrmLVSlave();
    if (!other || other == active)
        return;
    OperationsManager(active, other, kind, TreeHasFocus());
}

// Shared by ActRecycle and ActKill, which differ in the kind they pass. pcBeforeDelete has to go
// out before the pane starts the operation, because a viewer still holding an item could get in
// its way.
void TfrmMainGui::DeleteCommand(TOperationBetweenFrames kind)
{
    TFrame2 *pane = FrmLVFocused;
    if (!pane)
        return;
    // Viewers showing the items let go of them first.
    FramePropertyChanged(pane, pcBeforeDelete, true);
    if (OnBeforeDeleteForTests)
        OnBeforeDeleteForTests(pane);
    // The kind itself says "permanent" (opKill) or "to the trash" (opRecycle):
    // no key state is consulted on the way.
    pane->QueryFileOpFromOuterFrame(pane->Controler(), kind, true, false, TreeHasFocus());
}

// Builds the text from the focused item, or with list from the selected ones, and replaces the
// clipboard's content with it, even when the text is empty. For a selection of a.txt and b.txt the
// name list gives "a.txt\r\nb.txt\r\n", while the single form gives "a.txt" with no line end.
// heightThree asks the pane for the 8.3 forms.
void TfrmMainGui::CopyTextToClipboard(int32_t what, bool list, bool heightThree)
{
    TFrame2 *pane = FrmLVFocused;
    if (!pane)
        return;
    QString text;
    if (!list) {
        text = what == tkName  ? pane->QueryFocusedFileName(heightThree)
               : what == tkDir ? pane->QueryFocusedFileDir(heightThree)
                               : pane->QueryFocusedFilePath(heightThree);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack, so the one push needs exactly one pop. The guard gives it
        // on leaving the branch, also when a query throws.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        const std::unique_ptr<QStringList> lines = what == tkName  ? pane->QuerySelectedFileNameList(heightThree, true)
                                                   : what == tkDir ? pane->QuerySelectedFileDirList(heightThree, true)
                                                                   : pane->QuerySelectedFilePathList(heightThree, true);
        // Every line ends with CR LF, the last one too.
        if (lines)
            for (const QString &line : *lines)
                text += line + QStringLiteral("\r\n");
    }
    QGuiApplication::clipboard()->setText(text);
}

// Shows the focused item of one pane in the other: a folder is entered, while for a file or ".."
// the target goes to the source's own folder and puts the focus on the same item there. fromLeft
// fixes the source side, so the command does nothing unless that side is the active one and both
// panes are visible.
void TfrmMainGui::OpenInOppositePane(bool fromLeft)
{
    TFrame2 *source = fromLeft ? Frame21 : Frame22;
    TFrame2 *target = fromLeft ? Frame22 : Frame21;
    if (!source || !target || FrmLVFocused != source || !source->isVisible() || !target->isVisible())
        return;
    TFrmLVControler *c = source->Controler();
    TfrmLVSyncsManager *lv = source->ListLayer();
    if (!c || !lv)
        return;
    // The index comes from the list layer while the items belong to the controller, so it is
    // checked against the controller's count; -1 and an empty list end here.
    const int32_t focused = lv->GetFocusedItemIndex();
    if (focused < 0 || focused >= c->Count())
        return;
    const bool upDir = c->ItemIsUpDirDotDot(focused);
    if (c->ItemFolder(focused) && !upDir) {
        target->ChangePath(c->ItemFullPIDL(focused), nullptr);
        return;
    }
    // A file or "..": the other pane shows this folder with the item picked.
    const QString name = upDir ? QString() : c->ItemFileName(focused, false);
    // Copies of both id lists are held until the function ends, so ChangePath does not work on
    // memory that belongs to the source controller.
    TPidlGuard item(ILClone(c->ItemFullPIDL(focused)));
    TPidlGuard folder(ILClone(c->FullPIDL()));
    target->ChangePath(folder.P, upDir ? nullptr : item.P);
    TFrmLVControler *tc = target->Controler();
    TfrmLVSyncsManager *tlv = target->ListLayer();
    if (!tc || !tlv)
        return;
    // The target may have its own order, so the row is searched for again instead of taking over
    // the index. Both names are read with the same false flag, so like is compared with like. The
    // first match ends the search, and no match leaves the focus as ChangePath set it.
    for (int32_t i = 0; i < tc->Count(); ++i) {
        const bool match =
            upDir ? tc->ItemIsUpDirDotDot(i) : (!tc->ItemIsUpDirDotDot(i) && tc->ItemFileName(i, false) == name);
        if (match) {
            // The controller and the list are both told the focused index; setting one alone would
            // let the two disagree.
            tc->SetFocusedItem(i);
            tlv->SetFocusedItemIndex(i);
            break;
        }
    }
}

void TfrmMainGui::StartNewInstance()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("-New")};
    const bool started = OnStartDetachedForTests ? OnStartDetachedForTests(program, arguments)
                                                 : QProcess::startDetached(program, arguments, QString());
    if (!started)
        ShellExecuteResult(this, 2);
}

// Runs the create dialog for the pane given as sender; another kind of object, null or a pane in
// search mode is turned away. The dialog must get the pane's controller before AllowCreation is
// asked, so that the answer concerns this pane's folder. After acceptance it opens the new item if
// so chosen and refreshes the other pane.
void TfrmMainGui::ShowCreateItem(QObject *sender, int32_t shellNewItemIndex)
{
    auto *pane = qobject_cast<TFrame2 *>(sender);
    if (!pane || pane->SearchMode())
        return;
    TformCreateItem *dialog = formCreateItem();
    dialog->SetControlerToUse(pane->Controler());
    // Declared ahead of the checks below so that each return from here on, the refusal and a
    // cancelled dialog included, gives the focus back to the pane's list.
    const auto focusBack = qScopeGuard([pane] {
        if (TfrmLVSyncsManager *lv = pane->ListLayer())
            if (QAbstractItemView *view = lv->CurrentListView())
                view->setFocus();
    });
    if (!dialog->AllowCreation()) {
        MessageBox(TLText("frmMainShellNewInVirtual"), MB_ICONERROR);
        return;
    }
    // The index is shifted by three rows: index 0 selects row 3 and index -3 selects row 0. A row
    // outside the box leaves the current choice alone.
    const int32_t row = shellNewItemIndex + 3;
    if (row >= 0 && row < dialog->cbItemType->count())
        dialog->cbItemType->setCurrentIndex(row);
    // Called by hand because QComboBox signals no change when the row is already current or was
    // not set at all, and the dialog still has to follow the type.
    dialog->cbItemTypeClick();
    if (dialog->ShowModal() != QDialog::Accepted)
        return;
    // A disabled choice or an empty created path means there is nothing to open. Choice 1 edits
    // the item, with Shift as held at that moment passed along, and 2 executes it; other values do
    // nothing.
    if (dialog->rgActionAfterCreation->isEnabled() && !dialog->CreatedItem().isEmpty()) {
        if (dialog->ActionAfterCreation() == 1)
            EditFile(dialog->CreatedItem(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        else if (dialog->ActionAfterCreation() == 2)
            ExecuteFile(this, dialog->CreatedItem(), QString(), 1);
    }
    if (TFrame2 *other = FrmLVSlave(); other && other != pane)
        other->RefreshListIfChangeInFolder();
}

// Makes the commands one time; a second call returns at once. The Shift filter has to exist before
// CreatePaneToPaneActions, which installs it on its actions.
void TfrmMainGui::CreateItemActions()
{
    if (FItemActionsMade)
        return;
    FItemActionsMade = true;
    FShortcutShiftFilter = new TShortcutShiftFilter(this);
    CreateProgramActions();
    CreateClipboardActions();
    CreateTextCopyActions();
    CreatePaneToPaneActions();
    CreateItemCommandActions();
}

// The pane a command should work on, or null when none is active. With notInSearch a pane in
// search mode also gives null; commands that need a real folder, such as paste, go up and path
// properties, pass true.
TFrame2 *TfrmMainGui::ActivePane(bool notInSearch) const
{
    TFrame2 *p = FrmLVFocused;
    return p && !(notInSearch && p->SearchMode()) ? p : nullptr;
}

// Makes an action unless one of that name is there already. In that case the existing one is
// returned unchanged and the caption, handler and key given here are dropped, so whoever registers
// a name first decides what it does.
QAction *TfrmMainGui::AddItemAction(const char *name, const char *caption, std::function<void()> handler,
                                    const QKeySequence &key)
{
    if (QAction *existing = Act(QLatin1String(name)))
        return existing;
    return NewAction(QLatin1String(name), QLatin1String(caption), std::move(handler), key);
}

void TfrmMainGui::CreateProgramActions()
{
    // ---- Program
    AddItemAction(
        "actNewInstance", "New instance", [this] { StartNewInstance(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    AddItemAction(
        "ActExitTL", "Exit",
        [this] {
            // Ends the program whatever "Close to tray" says.
            FExitRequested = true;
            // close() delivers the close event before it returns, so the flag has to be set ahead
            // of it.
            close();
        },
        QKeySequence(Qt::ALT | Qt::Key_F4));

    // ---- Menus and properties
    AddItemAction(
        "ActShowCtxtMenuDir", "Path context menu",
        [this] {
            if (TFrame2 *p = ActivePane(true)) {
                bool handled = false;
                p->TLCrumbContextPopup(p, QPoint(-1, -1), handled);
            }
        },
        QKeySequence(Qt::SHIFT | Qt::Key_F10));
    AddItemAction(
        "ActShowPopupLst", "List menu",
        [this] {
            TFrame2 *p = ActivePane(false);
            if (!p || !p->PopupFolder || !p->ListLayer() || !p->ListLayer()->CurrentListView())
                return;
            QWidget *view = p->ListLayer()->CurrentListView()->viewport();
            p->PopupFolder->popup(view->mapToGlobal(QPoint(0, 0)));
        },
        QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F10));
    AddItemAction(
        "ActPropDir", "Path properties",
        [this] {
            if (TFrame2 *p = ActivePane(true))
                p->ShowDirProperties(p);
        },
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return));
    AddItemAction("ActDiskProperties", "Disk properties", [this] {
        if (TFrame2 *p = ActivePane(true))
            FrameOnQueryMoreDiskInfos(p);
    });
    AddItemAction(
        "ActShowCtxtItem", "Item context menu",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->DisplayFocusedItemCtxtPopup(QPoint(-1, -1));
        },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F10));
    AddItemAction(
        "ActShowPropItem", "Item properties",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->proprietesFocusedClick(p);
        },
        QKeySequence(Qt::ALT | Qt::Key_Return));

    // ---- Navigation and refresh of the active pane
    AddItemAction(
        "ActGotoRoot", "Go to root",
        [this] {
            if (TFrame2 *p = ActivePane(true))
                p->tbToolRootClick(p);
        },
        QKeySequence(Qt::ALT | Qt::Key_Home));
    AddItemAction(
        "ActGoUpDir", "Go up",
        [this] {
            if (TFrame2 *p = ActivePane(true))
                p->GoUpDir();
        },
        QKeySequence(Qt::Key_Backspace));
    AddItemAction(
        "ActRefresh", "Refresh",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->tbToolRefreshClick(this, true);
        },
        QKeySequence(Qt::CTRL | Qt::Key_R));
}

// Paste asks for a pane outside search mode because it needs a folder to paste into. Cut, copy,
// delete and the selection commands are also passed on during a search.
void TfrmMainGui::CreateClipboardActions()
{
    // ---- Clipboard
    AddItemAction(
        "ActCutItems", "Cut",
        [this] {
            if (TFrame2 *p = ActivePane(false)) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
                p->tbClipCutFileClick(p);
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_X));
    AddItemAction(
        "ActCopyItems", "Copy",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->tbClipCopyFileClick(p);
        },
        QKeySequence(Qt::CTRL | Qt::Key_C));
    AddItemAction(
        "ActPasteItems", "Paste",
        [this] {
            TFrame2 *p = ActivePane(true);
            if (!p)
                return;
            p->tbClipPasteFileClick(p);
            if (TFrame2 *other = FrmLVSlave(); other && other != p && !other->SearchMode())
                other->WatchCanRefresh = true;
        },
        QKeySequence(Qt::CTRL | Qt::Key_V));

    // ---- Recycle and delete
    AddItemAction(
        "ActRecycle", "Move to Trash", [this] { DeleteCommand(opRecycle); }, QKeySequence(Qt::Key_Delete));
    AddItemAction(
        "ActKill", "Kill", [this] { DeleteCommand(opKill); }, QKeySequence(Qt::SHIFT | Qt::Key_Delete));

    // ---- Selection
    AddItemAction(
        "ActSelAllItems", "Select all",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->SelectAll(p, true);
        },
        QKeySequence(Qt::CTRL | Qt::Key_A));
    AddItemAction(
        "ActSelOnlyFiles", "Select files",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->SelectAll(p, false);
        },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_A));
    AddItemAction(
        "ActDeselAll", "Deselect all",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->DeselectAll(p); // puts the selection aside first
        },
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    AddItemAction(
        "ActInvertSel", "Invert selection",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->Inverserlaselection(p);
        },
        QKeySequence(Qt::CTRL | Qt::Key_I));
    AddItemAction("ActRestoreSelection", "Restore selection", [this] {
        if (TFrame2 *p = ActivePane(false))
            p->RestoreSelection();
    });
}

// Makes twelve actions from three kinds and four variants. ActCopyFilePath with the suffix List83,
// for example, becomes ActCopyFilePathList83 on Ctrl+Shift+Alt+L and calls
// CopyTextToClipboard(tkPath, true, true). The menu tables look these names up, so a changed
// suffix would drop the entries from the menus.
void TfrmMainGui::CreateTextCopyActions()
{
    // ---- Names and paths as text
    struct TTextCommand
    {
        const char *Name;
        const char *Caption;
        int32_t What;
        Qt::Key Key;
    };
    const TTextCommand textCommands[] = {
        {"ActCopyFileName", "Copy item name", tkName, Qt::Key_J},
        {"ActCopyFileDir", "Copy item dir", tkDir, Qt::Key_K},
        {"ActCopyFilePath", "Copy full path", tkPath, Qt::Key_L},
    };
    for (const TTextCommand &t : textCommands) {
        // Copied because the handler outlives the table, which is a local array; the same holds
        // for the flags taken from the variant.
        const int32_t what = t.What;
        const QString base = QLatin1String(t.Name);
        const QString caption = QLatin1String(t.Caption);
        const QString caption83 = caption + QStringLiteral(" (8.3)");
        const struct
        {
            QString Suffix;
            QString Caption;
            bool List;
            bool Short;
            QKeyCombination Key;
        } variants[] = {
            {QString(), caption, false, false, Qt::CTRL | t.Key},
            {QStringLiteral("83"), caption83, false, true, Qt::CTRL | Qt::ALT | t.Key},
            {QStringLiteral("List"), caption, true, false, Qt::SHIFT | Qt::CTRL | t.Key},
            {QStringLiteral("List83"), caption83, true, true, Qt::SHIFT | Qt::CTRL | Qt::ALT | t.Key},
        };
        for (const auto &v : variants) {
            const QString name = base + v.Suffix;
            if (Act(name))
                continue;
            const bool list = v.List, heightThree = v.Short;
            QAction *a = NewAction(
                name, v.Caption, [this, what, list, heightThree] { CopyTextToClipboard(what, list, heightThree); },
                QKeySequence(v.Key));
            // Linux file systems keep no short names: an 8.3 form is the long
            // one, so these would only repeat the commands above.
            if (heightThree)
                a->setVisible(false);
        }
    }
}

// Commands that take Shift as part of their meaning. The handler is connected after the action is
// made because it captures the action pointer, which TakeShortcutShift needs to read the filter's
// answer.
void TfrmMainGui::CreatePaneToPaneActions()
{
    // ---- Towards the other pane (Shift: the active pane itself)
    struct TPaneCommand
    {
        const char *Name;
        const char *Caption;
        TOperationBetweenFrames Kind;
        Qt::Key Key;
    };
    for (const TPaneCommand &c : {TPaneCommand{"ActCopyToOtherList", "Copy to", opCopy, Qt::Key_F5},
                                  TPaneCommand{"ActMoveToOtherList", "Move to", opMoveRename, Qt::Key_F6},
                                  TPaneCommand{"ActMakeShortcut", "Create shortcut", opLink, Qt::Key_F8}}) {
        if (Act(QLatin1String(c.Name)))
            continue;
        const TOperationBetweenFrames kind = c.Kind;
        QAction *a = NewAction(QLatin1String(c.Name), QLatin1String(c.Caption), nullptr);
        a->setShortcuts({QKeySequence(c.Key), QKeySequence(Qt::SHIFT | c.Key)});
        a->installEventFilter(FShortcutShiftFilter);
        connect(a, &QAction::triggered, this, [this, a, kind] { PaneToPaneCommand(kind, TakeShortcutShift(a)); });
    }

    // ---- Archives between the panes (Shift: into the active pane itself)
    for (const TPaneCommand &c : {TPaneCommand{"actCreateArchive", "Create archive", opArchive, Qt::Key_F5},
                                  TPaneCommand{"actUnArchive", "Unarchive", opUnarchive, Qt::Key_F6}}) {
        if (Act(QLatin1String(c.Name)))
            continue;
        const TOperationBetweenFrames kind = c.Kind;
        QAction *a = NewAction(QLatin1String(c.Name), QLatin1String(c.Caption), nullptr, QKeySequence(Qt::ALT | c.Key));
        a->installEventFilter(FShortcutShiftFilter);
        connect(a, &QAction::triggered, this, [this, a, kind] {
            TFrame2 *caller = FrmLVFocused;
            if (!caller)
                return;
            if (TakeShortcutShift(a)) {
                OperationsManager(caller, caller, kind, TreeHasFocus());
                return;
            }
            TFrame2 *other = FrmLVSlave();
            if (!other || other == caller || other->SearchMode())
                return;
            OperationsManager(caller, other, kind, TreeHasFocus());
        });
    }
}

void TfrmMainGui::CreateItemCommandActions()
{
    // ---- Rename, create, sizes
    AddItemAction(
        "ActRename", "Rename",
        [this] {
            TFrame2 *p = ActivePane(false);
            if (!p || !p->Controler() || !p->ListLayer())
                return;
            if (p->Controler()->Count() > 0 && p->ListLayer()->GetFocusedItemIndex() >= 0)
                p->RenameFocused();
        },
        QKeySequence(Qt::Key_F2));
    AddItemAction(
        "ActMakeDir", "Create Item",
        [this] {
            if (FrmLVFocused)
                ShowCreateItem(FrmLVFocused, ShellNewTagFolder);
        },
        QKeySequence(Qt::Key_F7));
    AddItemAction(
        "ActCalcDirsSizes", "All folder sizes",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->CalcDirSize(true);
        },
        QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Return));
    AddItemAction(
        "ActCalcOneDirSize", "Folder Size",
        [this] {
            if (TFrame2 *p = ActivePane(false))
                p->CalcDirSize(false);
        },
        QKeySequence(Qt::Key_Space));

    // ---- Opposite pane, opening
    AddItemAction(
        "ActOpenInOppositePaneL", "Open in opposite pane", [this] { OpenInOppositePane(true); },
        QKeySequence(Qt::CTRL | Qt::Key_Right));
    // Both directions stay registered together; OpenInOppositePane compares its side with the
    // active pane, so Ctrl+Left does nothing while the left pane is active.
    AddItemAction(
        "ActOpenInOppositePaneR", "Open in opposite pane", [this] { OpenInOppositePane(false); },
        QKeySequence(Qt::CTRL | Qt::Key_Left));
    AddItemAction("ActExecuteShell", "Open item", [this] {
        if (TFrame2 *p = ActivePane(false))
            p->ExecuteFocusedItem();
    });
    AddItemAction("ActForceInArchive", "Navigate into item", [this] {
        TFrame2 *p = ActivePane(true);
        if (!p || !p->Controler())
            return;
        // Called before the open command, so that ActExecuteShell finds the controller already
        // told to go into the item.
        p->Controler()->ForceInArchive();
        ExecuteAct("ActExecuteShell");
    });

    // ---- Toggles that store a setting of their own (only when used: the
    // window also sets their check itself)
    if (!Act(QStringLiteral("ActSendToTray")))
        connect(NewAction(QStringLiteral("ActSendToTray"), QStringLiteral("Minimize to tray"), nullptr, {}, true),
                &QAction::triggered, this, [](bool checked) { TrovelanderSetting::PutInSysTray = checked; });
    // Connected to triggered, which setChecked does not emit: the window can update the check mark
    // from the setting without the handler writing it back.
    if (!Act(QStringLiteral("ActCloseToTray")))
        connect(NewAction(QStringLiteral("ActCloseToTray"), QStringLiteral("Close to tray"), nullptr, {}, true),
                &QAction::triggered, this, [](bool checked) { TrovelanderSetting::PutInSysTrayOnClose = checked; });
}
