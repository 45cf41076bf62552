// How the main window answers its panes: the notifications they send, the
// services they ask for, which pane is the active one and which is the other.
#include "app/frmMain.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "navigation/frmDiskInfos.h"
#include "panel/frmLVNavHosts.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLMounts.h"
#include "ui/SynTaskDialogExt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

bool CanTakeFocus(const QWidget *w)
{
    return w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

// Gives the keyboard back to the list control a pane currently shows.
void FocusPaneList(TFrame2 *pane)
{
    QWidget *list = pane && pane->ListLayer() ? pane->ListLayer()->CurrentListView() : nullptr;
    if (CanTakeFocus(list))
        list->setFocus(Qt::OtherFocusReason);
}

} // namespace

// ---- Notifications -----------------------------------------------------------------

void TfrmMainGui::FramePropertyChanged(QObject *sender, TPropertyChanged propertyName, bool propertyValue)
{
    auto *pane = qobject_cast<TFrame2 *>(sender);
    const bool mainPane = pane && (pane == Frame21 || pane == Frame22);
    const bool left = pane && pane == Frame21;
    switch (propertyName) {
    case pcFrame2Focused:
        if (propertyValue)
            EnableEditShortcuts();
        else
            DisableEditShortcuts();
        break;
    case pcFileOperation:
        if (propertyValue)
            DisableEditShortcuts();
        else
            EnableEditShortcuts();
        break;
    case pcBeginDrag:
    case pcEndDrag:
        for (TFrame2 *f : {Frame21, Frame22})
            if (f)
                f->DragDropFromThisApp = propertyName == pcBeginDrag;
        break;
    case pcPathChanged: {
        // Root and up lead nowhere from the Desktop, the top of the namespace.
        const struct
        {
            TFrame2 *Pane;
            const char *Root;
            const char *Up;
        } sides[] = {{Frame21, "itGotoRootL", "itGoUpDirL"}, {Frame22, "itGotoRootR", "itGoUpDirR"}};
        for (const auto &side : sides) {
            if (!side.Pane || !side.Pane->Controler())
                continue;
            const bool notDesktop = !ILIsEqual(side.Pane->Controler()->FullPIDL(), TLDesktopVirtPIDL);
            for (const char *item : {side.Root, side.Up})
                for (QObject *o : findChildren<QObject *>(QLatin1String(item))) {
                    if (auto *w = qobject_cast<QWidget *>(o))
                        w->setEnabled(notDesktop);
                    else if (auto *a = qobject_cast<QAction *>(o))
                        a->setEnabled(notDesktop);
                }
        }
        CheckCapabilities(pane);
        SaveSettings(TrovelanderSetting::IniSections({TrovelanderSetting::isRootPaths}));
        break;
    }
    case pcQueryQuickView:
        if (QAction *a = Act(QStringLiteral("ActQuickView")); a && a->isEnabled())
            ActQuickViewExecute(sender);
        break;
    case pcBackWard:
        if (mainPane)
            SetActEnabled(left ? "ActBackwardL" : "ActBackwardR", propertyValue);
        break;
    case pcForward:
        if (mainPane)
            SetActEnabled(left ? "ActForwardL" : "ActForwardR", propertyValue);
        break;
    case pcViewStyleWithThumb:
        if (mainPane) {
            static const char *const styles[2][5] = {
                {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL"},
                {"ActReportR", "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR"}};
            const int mode = static_cast<int>(pane->ViewMode());
            for (int i = 0; i < 5; ++i)
                if (QAction *a = Act(QLatin1String(styles[left ? 0 : 1][i])))
                    a->setChecked(i == mode);
        }
        break;
    case pcRenamedNode:
        if (mainPane) {
            TFrame2 *other = left ? Frame22 : Frame21;
            // Folder paths are compared as the file system does: letter case counts.
            if (other && other->Controler() && pane->Controler() &&
                ILIsEqual(other->Controler()->FullPIDL(), pane->Controler()->FullPIDL())) {
                other->tbToolRefreshClick(this, true);
                FocusPaneList(pane);
            }
        }
        break;
    case pcBeforeRename:
    case pcBeforeDelete:
        // No viewer keeps showing a file that is about to be renamed or deleted.
        CloseViewersOfPaneItems(pane, propertyName == pcBeforeRename);
        break;
    case pcTabChanged:
        SaveSettings(TrovelanderSetting::IniSections(
            {pane == Frame21 ? TrovelanderSetting::isTabFolder1 : TrovelanderSetting::isTabFolder2}));
        break;
    }
}

// ---- Queries -------------------------------------------------------------------------

void TfrmMainGui::NotAvailableYet(const char *featureConst)
{
    MessageBox(TLText("frmMainNotAvailableYet").arg(TLText(featureConst)), MB_ICONINFORMATION);
}

QString TfrmMainGui::DiskOfPane(TFrame2 *pane) const
{
    if (!pane || !pane->CrumbBar())
        return {};
    const QString path = pane->CrumbBar()->Path();
    // Virtual folders (Desktop, Computer, archives, FTP) show no file-system path.
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    return MountPointOfPath(path);
}

void TfrmMainGui::FrameOnQueryMoreDiskInfos(QObject *sender)
{
    const QString disk = DiskOfPane(qobject_cast<TFrame2 *>(sender));
    if (disk.isEmpty())
        return;
    // The dialog frees itself when it closes; it keeps the window's input
    // while it is open without a loop of its own.
    auto *dialog = new TDiskInfos(this);
    dialog->DiskToAnalyse = disk;
    dialog->Populate();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void TfrmMainGui::FrameOnQueryShellNew(QObject *sender, int32_t shellNewItemIndex)
{
    ShowCreateItem(sender, shellNewItemIndex);
}

void TfrmMainGui::FrameOnQueryHashVT(QObject *sender)
{
    auto *pane = qobject_cast<TFrame2 *>(sender);
    if (CanTakeFocus(pane)) {
        FocusPaneList(pane);
        // Focus events arrive later; the command must already see this pane.
        if (FrmLVFocused != pane)
            FrameLVEnter(pane);
    }
    if (QAction *hash = Act(QStringLiteral("actHash")); hash && hash->isEnabled())
        hash->trigger();
    else
        NotAvailableYet("frmMainFeatureHash");
}

void TfrmMainGui::FrameOnDropFileSourceDrop(QObject *sender, TDragType dragType, bool &continueDrop)
{
    auto *source = qobject_cast<TFrame2 *>(sender);
    if (!source || source->ShowsFileSystem()) {
        continueDrop = true;
        return;
    }
    TFrame2 *over = Frame21 && Frame21->DragOver ? Frame21 : Frame22 && Frame22->DragOver ? Frame22 : nullptr;
    if (over && over->ShowsFileSystem()) {
        continueDrop = false;
        source->QueryFileOpFromOuterFrame(over->Controler(), opCopy, true, false, false);
        return;
    }
    source->DropFileSource1Drop(source, dragType, continueDrop);
}

void TfrmMainGui::FrameOnQueryExpandDrives(QObject *sender)
{
    auto *w = qobject_cast<QWidget *>(sender);
    if (!w)
        return;
    if (Frame21 && (w == Frame21 || Frame21->isAncestorOf(w)))
        PaneShowHideDrivePane(Frame21);
    else if (Frame22 && (w == Frame22 || Frame22->isAncestorOf(w)))
        PaneShowHideDrivePane(Frame22);
}

void TfrmMainGui::Frame2DisplayDrivesPane(QObject *sender)
{
    // At most one drive pane is open at a time: the one that just opened
    // stays, also when it opened on the pane that is not the active one
    // (its side's command), where closing the other pane's would close it.
    auto *opened = qobject_cast<TFrame2 *>(sender);
    for (TFrame2 *pane : {FrmLVSlave(), Frame21, Frame22})
        if (pane && pane != opened && pane->svDrives && !pane->svDrives->isHidden())
            pane->HideDrivesPane();
}

// ---- Active pane and other pane -------------------------------------------------------

void TfrmMainGui::FrameLVEnter(QObject *sender)
{
    auto *pane = qobject_cast<TFrame2 *>(sender);
    if (!pane)
        return;
    FrmLVFocused = pane;
    AdjustActionEnabled();
    pane->FrameEnter(sender);
    CheckCapabilities(FrmLVFocused);
}

void TfrmMainGui::FrameLVExit(QObject *sender)
{
    auto *pane = qobject_cast<TFrame2 *>(sender);
    if (!pane)
        return;
    pane->FrameExit(sender);
    // The pane left stays the active one until another pane is entered.
    FrmLVFocused = pane;
}

TFrame2 *TfrmMainGui::FrmLVSlave()
{
    if (!FrmLVFocused)
        FrmLVFocused = Frame21;
    if (!FrmLVFocused)
        return nullptr;
    if (!PCLeft || !PcRight)
        return FrmLVFocused == Frame21 ? Frame22 : Frame21;
    QTabWidget *otherSide = PCLeft->isAncestorOf(FrmLVFocused) ? PcRight : PCLeft;
    if (TFrame2 *search = PaneShownOnSide(otherSide); search && search != Frame21 && search != Frame22)
        return search;
    return otherSide == PcRight ? Frame22 : Frame21;
}

TFrame2 *TfrmMainGui::PaneShownOnSide(QTabWidget *side) const
{
    QWidget *page = side ? side->currentWidget() : nullptr;
    if (!page)
        return nullptr;
    if (page->objectName() == side->objectName() + QStringLiteral("_TLSearch"))
        return page->findChild<TFrame2 *>(QString(), Qt::FindDirectChildrenOnly);
    if (page == LExpl)
        return Frame21;
    if (page == RExpl)
        return Frame22;
    return nullptr;
}

bool TfrmMainGui::focusNextPrevChild(bool next)
{
    // From one list, Tab and Shift+Tab both go to the other side's list: the
    // two lists are where the work is, and every other control between them
    // (menus, ribbon tabs, toolbars) has its own keys.
    QWidget *focus = QApplication::focusWidget();
    TFrame2 *from = focus ? PaneOf(focus) : nullptr;
    QAbstractItemView *fromList = from && from->ListLayer() ? from->ListLayer()->CurrentListView() : nullptr;
    if (fromList && (focus == fromList || fromList->isAncestorOf(focus)) && PCLeft && PcRight) {
        TFrame2 *to = PaneShownOnSide(PCLeft->isAncestorOf(from) ? PcRight : PCLeft);
        QWidget *toList = to && to->ListLayer() ? to->ListLayer()->CurrentListView() : nullptr;
        if (CanTakeFocus(toList)) {
            toList->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

TFrame2 *TfrmMainGui::PaneOf(QWidget *w) const
{
    for (; w && w != this; w = w->parentWidget())
        if (auto *pane = qobject_cast<TFrame2 *>(w))
            return pane;
    return nullptr;
}

void TfrmMainGui::PaneFocusChanged(QWidget *, QWidget *)
{
    // A pane re-reading its folder puts the focus in its list, and the
    // command that asked for it may put it back at once: only where the focus
    // rests counts, so the pane is entered after the current work.
    if (FPaneFocusCheckPending)
        return;
    FPaneFocusCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        FPaneFocusCheckPending = false;
        FollowFocusIntoPanes();
    });
}

void TfrmMainGui::FollowFocusIntoPanes()
{
    // Only widgets of this window count: a dialog taking the focus leaves the
    // active pane as it is.
    QWidget *now = QApplication::focusWidget();
    TFrame2 *to = now && now->window() == this ? PaneOf(now) : nullptr;
    TFrame2 *from = FFocusPane;
    if (to == from)
        return;
    FFocusPane = to;
    if (from)
        FrameLVExit(from);
    if (to)
        FrameLVEnter(to);
}

// ---- Pane-specific commands ----------------------------------------------------------

void TfrmMainGui::PaneShowHideDrivePane(TFrame2 *pane)
{
    if (pane)
        pane->spShellDrivesClick(pane);
}

void TfrmMainGui::PaneShowHideTree(TFrame2 *pane)
{
    if (pane)
        pane->SetTreePaneOpen(!pane->TreePaneOpen());
}

void TfrmMainGui::PaneShowHideFolderTab(TFrame2 *pane)
{
    if (pane)
        pane->ShowHideTabFoldersClick(pane);
}

void TfrmMainGui::CreatePaneActions()
{
    struct TSide
    {
        QString Suffix;
        TFrame2 *TfrmMainGui::*Pane;
        QKeySequence DriveKey;
        QKeySequence TreeKey;
    };
    const TSide sides[] = {
        {QStringLiteral("L"), &TfrmMainGui::Frame21, QKeySequence(Qt::ALT | Qt::Key_F1),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F1)},
        {QStringLiteral("R"), &TfrmMainGui::Frame22, QKeySequence(Qt::ALT | Qt::Key_F2),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F2)},
    };
    for (const TSide &side : sides) {
        // The panes may be made after the commands: each command looks its pane up when it runs.
        const auto pane = [this, member = side.Pane] { return this->*member; };
        NewAction(QStringLiteral("ActGotoRoot") + side.Suffix, QStringLiteral("Go to root"), [pane] {
            if (TFrame2 *p = pane())
                p->tbToolRootClick(p);
        });
        QAction *up = NewAction(QStringLiteral("ActGoUpDir") + side.Suffix, QStringLiteral("Go up"), [pane] {
            if (TFrame2 *p = pane())
                p->GoUpDir();
        });
        // Backspace belongs to the active pane's "Go up" as well: three window
        // shortcuts on one key would cancel each other out, so the side
        // commands show the key but only run it from a control they are on.
        up->setShortcutContext(Qt::WidgetShortcut);
        NewAction(QStringLiteral("ActRefresh") + side.Suffix, QStringLiteral("Refresh"), [this, pane] {
            if (TFrame2 *p = pane())
                p->tbToolRefreshClick(this, true);
        });
        NewAction(QStringLiteral("ActHistory") + side.Suffix, QStringLiteral("History"),
                  [this, pane] { PaneHistoryPopup(pane()); });
        const QString backName = QStringLiteral("ActBackward") + side.Suffix;
        NewAction(backName, QStringLiteral("Backward"), [this, pane, backName] {
            TFrame2 *p = pane();
            if (p && Act(backName)->isEnabled())
                p->tbHistPrevClick(p);
        });
        const QString forwardName = QStringLiteral("ActForward") + side.Suffix;
        NewAction(forwardName, QStringLiteral("Forward"), [this, pane, forwardName] {
            TFrame2 *p = pane();
            if (p && Act(forwardName)->isEnabled())
                p->tbHistNextClick(p);
        });
        // Nothing to go back or forward to until the pane says so.
        Act(backName)->setEnabled(false);
        Act(forwardName)->setEnabled(false);
        NewAction(
            QStringLiteral("ActShowHideDrivePane") + side.Suffix, QStringLiteral("Show drive pane"),
            [this, pane] { PaneShowHideDrivePane(pane()); }, side.DriveKey);
        NewAction(
            QStringLiteral("ActShowHideTree") + side.Suffix, QStringLiteral("Show or hide tree"),
            [this, pane] { PaneShowHideTree(pane()); }, side.TreeKey);
        NewAction(QStringLiteral("actShowHideFolderTab") + side.Suffix, QStringLiteral("Show or hide Folder Tabs"),
                  [this, pane] { PaneShowHideFolderTab(pane()); });
    }

    // The active pane's twins: its side's command when that one may run, else
    // a beep; nothing from a searching pane.
    const auto activeSide = [this](const QString &base, bool beepWhenOff) {
        TFrame2 *p = FrmLVFocused;
        if (!p || p->SearchMode())
            return;
        QAction *a = Act(base + (p == Frame22 ? u'R' : u'L'));
        if (a && a->isEnabled())
            a->trigger();
        else if (beepWhenOff)
            MainBeep(MB_OK);
    };
    NewAction(
        QStringLiteral("ActBackward"), QStringLiteral("Backward"),
        [activeSide] { activeSide(QStringLiteral("ActBackward"), true); }, QKeySequence(Qt::ALT | Qt::Key_Left));
    NewAction(
        QStringLiteral("ActForward"), QStringLiteral("Forward"),
        [activeSide] { activeSide(QStringLiteral("ActForward"), true); }, QKeySequence(Qt::ALT | Qt::Key_Right));
    NewAction(
        QStringLiteral("ActHistory"), QStringLiteral("History"),
        [activeSide] { activeSide(QStringLiteral("ActHistory"), false); }, QKeySequence(Qt::CTRL | Qt::Key_H));

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Tearing the window down moves the focus too: by then (our own
        // destructor has run) there is no active pane to keep.
        if (metaObject() == &TfrmMainGui::staticMetaObject)
            PaneFocusChanged(old, now);
    });
}
