// The main window's viewer and editor commands: a viewer window of its own
// for the selection (F3), the preview page of the other side for the focused
// item (Shift+F3), the editor of the Editors settings (F4), and Esc closing
// whatever transient thing is open. Viewers run in processes of their own,
// through the viewer manager; the main window only asks and listens.
#include "app/frmMain.h"

#include "app/frmMainSearch.h"
#include "foundation/libShellExecute.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSearch.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLHintWindow.h"
#include "viewer/TLListerManager.h"
#include "viewer/TLViewerIPC.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include <cstring>
#include <memory>

using namespace TrovelanderSetting;

namespace {

// Set by the pane when the info tip was placed at the mouse pointer.
constexpr const char *kTipFollowsMouse = "FollowMouse";

bool CanTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

QWidget *ListOf(TFrame2 *pane)
{
    return pane && pane->ListLayer() ? pane->ListLayer()->CurrentListView() : nullptr;
}

void HideInfoTip()
{
    if (GlobalTLHint)
        GlobalTLHint->Hide();
}

// Archive and FTP items reach the viewer as copies in the temporary folder,
// which the viewer deletes when it ends.
bool ShowsNonFileSystem(TFrame2 *pane)
{
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c || !c->ModelInUse())
        return false;
    return c->ModelInUse() == c->ModelInUseForNonWinFS() || c->ModelInUse() == c->ModelInUseForNonWinFSFTP();
}

// The viewer highlights what the pane's last content search looked for.
void CopyLastValidSearch(TFrame2 *pane)
{
    LastSearchExpression = pane->FLastValidSearchExpression;
    LastSearchIsWholeWordOnly = pane->FLastValidSearchWholeWord;
    LastSearchIsCaseSensitive = pane->FLastValidSearchCaseSensitive;
    LastSearchIsHexa = pane->FLastValidSearchHexa;
}

// The focused item of the pane is one a viewer can show.
bool HasViewableFocus(TFrame2 *pane)
{
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return false;
    const int32_t focused = c->GetFocusedItemIndex();
    return focused >= 0 && focused < c->Count() && !c->ItemIsUpDirDotDot(focused);
}

bool IsParentEntry(const QString &entry)
{
    return entry == QLatin1String("..") || entry.endsWith(QLatin1String("/.."));
}

// A viewer that crashed or was killed shows nothing any more, and no window
// of its own says why: the main window names the file it was showing, once.
// The message comes after the end has been dealt with, so that no question
// waits inside the launcher's signal while other viewers end.
void SayWhenViewerFailed(QObject *window)
{
    const TTLViewerEnd &end = gTLListerManager().LastProcessEnd();
    if (!end.Failed)
        return;
    QString reason;
    if (end.Signal != 0) {
        const char *name = ::strsignal(end.Signal);
        reason = TLFillPercentS(TLText("TLViewerEndSignal"),
                                {QString::number(end.Signal), name ? QString::fromLocal8Bit(name) : QString()});
    } else {
        reason = TLFillPercentS(TLText("TLViewerEndExitCode"), {QString::number(end.ExitCode)});
    }
    const QString text = TLFillPercentS(TLText("TLViewerEndedUnexpectedly"), {end.FileName, reason});
    QMetaObject::invokeMethod(
        window, [text] { MessageBox(text, MB_OK | MB_ICONERROR); }, Qt::QueuedConnection);
}

// Keeps the embedded viewer window the size of its page.
class TPreviewResizeFilter : public QObject
{
public:
    TPreviewResizeFilter(TfrmMainGui *window) : QObject(window), FWindow(window) {}
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            FWindow->ResizeEmbeddedViewer(static_cast<QWidget *>(watched));
        return false;
    }

private:
    TfrmMainGui *FWindow;
};

} // namespace

void TfrmMainGui::CreateViewerActions()
{
    if (FViewerActionsMade)
        return;
    FViewerActionsMade = true;

    NewAction(
        QStringLiteral("ActQuickViewOut"), QStringLiteral("External viewer"), [this] { ActQuickViewOutExecute(); },
        QKeySequence(Qt::Key_F3));
    NewAction(
        QStringLiteral("ActQuickView"), QStringLiteral("Embedded viewer"), [this] { ActQuickViewExecute(this); },
        QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QAction *edit = NewAction(QStringLiteral("ActEdit"), QStringLiteral("Edit"), nullptr);
    edit->setShortcuts({QKeySequence(Qt::Key_F4), QKeySequence(Qt::SHIFT | Qt::Key_F4)});
    if (FShortcutShiftFilter)
        edit->installEventFilter(FShortcutShiftFilter);
    connect(edit, &QAction::triggered, this, [this, edit] { ActEditExecute(TakeShortcutShift(edit)); });
    NewAction(
        QStringLiteral("ActEscape"), QString(), [this] { ActEscapeExecute(); },
        EditShortcutsEnabled() ? QKeySequence(Qt::Key_Escape) : QKeySequence());

    // Media keys pressed while the window has the keyboard reach the viewer
    // of the preview page, where the player is.
    const struct
    {
        Qt::Key Key;
        int32_t Command;
    } mediaKeys[] = {{Qt::Key_MediaNext, 11}, {Qt::Key_MediaPrevious, 12},
                     {Qt::Key_MediaStop, 13}, {Qt::Key_MediaTogglePlayPause, 14},
                     {Qt::Key_MediaPlay, 46}, {Qt::Key_MediaPause, 47}};
    for (const auto &k : mediaKeys) {
        auto *shortcut = new QShortcut(QKeySequence(k.Key), this);
        const int32_t command = k.Command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { WMAppCommand(command); });
    }

    FPreviewResizeFilter = new TPreviewResizeFilter(this);
    for (QWidget *page : {LVisual, RVisual})
        if (page)
            page->installEventFilter(FPreviewResizeFilter);
}

QTabWidget *TfrmMainGui::SideOfViewerPane(TFrame2 *pane) const
{
    if (!pane)
        return nullptr;
    if (PCLeft && PCLeft->isAncestorOf(pane))
        return PCLeft;
    if (PcRight && PcRight->isAncestorOf(pane))
        return PcRight;
    return nullptr;
}

// ---- External viewer ---------------------------------------------------------------------

void TfrmMainGui::ActQuickViewOutExecute()
{
    HideInfoTip();
    TFrame2 *pane = FrmLVFocused;
    if (!pane)
        return;
    const bool deleteOnExit = ShowsNonFileSystem(pane);
    // A failed extraction or start leaves nothing behind to report: the
    // command then simply has no effect.
    try {
        const std::unique_ptr<QStringList> files = pane->ReturnFileSelectedArray(true, true, false);
        if (!files || files->isEmpty())
            return;
        CopyLastValidSearch(pane);
        TTLListerManager &manager = gTLListerManager();
        manager.CreateNewTLLister(*files, false, deleteOnExit, nullptr, GetCurrentSearchParams());
        if (!manager.OnProcessTerminate()) {
            QPointer<TfrmMainGui> self(this);
            manager.SetOnProcessTerminate([self](void *) {
                if (!self)
                    return;
                self->OnQuickViewTerminate(nullptr);
                SayWhenViewerFailed(self);
            });
        }
    } catch (...) {
    }
    TLListerSyncMenu();
}

void TfrmMainGui::OnQuickViewTerminate(QObject *)
{
    TLListerSyncMenu();
}


// ---- Embedded viewer -----------------------------------------------------------------------

void TfrmMainGui::ActQuickViewExecute(QObject *Sender)
{
    TFrame2 *pane = FrmLVFocused;
    if (!pane || !pane->Controler())
        return;
    HideInfoTip();
    FLastFocusedCtrlBeforeQuickView = QApplication::focusWidget();

    // The host page. A preview page activated on the active pane's own side
    // covers that pane: the other pane takes over, and the page shows its
    // item, as a preview page always shows an item of the other side.
    QWidget *host = nullptr;
    QTabWidget *side = SideOfViewerPane(pane);
    if (Sender && (Sender == LVisual || Sender == RVisual)) {
        host = static_cast<QWidget *>(Sender);
        QTabWidget *hostSide = host == LVisual ? PCLeft : PcRight;
        if (side == hostSide) {
            TFrame2 *other = PaneShownOnSide(hostSide == PCLeft ? PcRight : PCLeft);
            if (QWidget *list = ListOf(other); other && CanTakeFocus(list)) {
                list->setFocus(Qt::OtherFocusReason);
                if (FrmLVFocused != other)
                    FrameLVEnter(other);
                pane = other;
                side = SideOfViewerPane(pane);
                FLastFocusedCtrlBeforeQuickView = list;
            }
        }
    } else {
        QTabWidget *opposite = nullptr;
        if (side == PCLeft) {
            host = RVisual;
            opposite = PcRight;
        } else if (side == PcRight) {
            host = LVisual;
            opposite = PCLeft;
        }
        // Nothing to show (an empty folder, ".." alone): not even the page changes.
        if (!host || !opposite || !HasViewableFocus(pane))
            return;
        // The page change comes back here with the page as Sender.
        if (opposite->currentWidget() != host) {
            opposite->setCurrentWidget(host);
            return;
        }
    }
    if (!host)
        return;

    TFrmLVControler *c = pane->Controler();
    if (!c)
        return;
    const bool deleteOnExit = ShowsNonFileSystem(pane);
    const int32_t focused = c->GetFocusedItemIndex();
    const bool isVirtual = focused >= 0 && focused < c->Count() && !c->ItemIsWinFS(focused);
    std::unique_ptr<QStringList> files;
    if (isVirtual)
        files = std::make_unique<QStringList>(QStringList{c->ItemFileName(focused, true)});
    else
        files = pane->ReturnFileSelectedArray(true, true, true);
    if (!files || files->isEmpty() || (files->size() == 1 && IsParentEntry(files->first())))
        return;

    CopyLastValidSearch(pane);
    TTLListerManager &manager = gTLListerManager();
    if (manager.ContainsChild(host)) {
        manager.EmbeddedChangeFile(host, files->first(), deleteOnExit);
    } else {
        // An embedded viewer is a window of another process made a child of
        // the page: the page needs a window of its own on the display.
        host->setAttribute(Qt::WA_NativeWindow);
        manager.CreateNewTLLister(*files, false, deleteOnExit, host, GetCurrentSearchParams());
        QPointer<TfrmMainGui> self(this);
        if (!manager.OnEmbeddedProcessTerminate())
            manager.SetOnEmbeddedProcessTerminate([self](void *) {
                if (!self)
                    return;
                self->OnEmbeddedQuickViewTerminate(nullptr);
                SayWhenViewerFailed(self);
            });
        // The close query names the page whose viewer asks.
        if (!manager.OnEmbeddedProcessCloseQuery())
            manager.SetOnEmbeddedProcessCloseQuery([self](void *sender) {
                if (!self)
                    return;
                QWidget *host = nullptr;
                if (sender == self->LVisual)
                    host = self->LVisual;
                else if (sender == self->RVisual)
                    host = self->RVisual;
                self->CloseEmbeddedQuickView(host);
            });
    }

    // The viewer takes the keyboard as it comes up; it goes back to where it was.
    StartRefocusTimer(FLastFocusedCtrlBeforeQuickView);

    const QString focusedPath = pane->QueryFocusedFilePath(false);
    if (side == PCLeft)
        EmbeddedViewFilePathLeft = focusedPath;
    else if (side == PcRight)
        EmbeddedViewFilePathRight = focusedPath;
}

void TfrmMainGui::CloseEmbeddedQuickView(QWidget *aHostPanel)
{
    if (!aHostPanel)
        return;
    Q_ASSERT_X(aHostPanel->isWidgetType(), "CloseEmbeddedQuickView", "aHostPanel must be a TWinControl");
    // The process stays, showing nothing, ready for the next preview.
    if (gTLListerManagerExists() && gTLListerManager().ContainsChild(aHostPanel))
        gTLListerManager().EmbeddedChangeFile(aHostPanel, QString(), false);
    if (aHostPanel == RVisual && PcRight && PcRight->currentWidget() == RVisual)
        PcRight->setCurrentWidget(RExpl);
    else if (aHostPanel == LVisual && PCLeft && PCLeft->currentWidget() == LVisual)
        PCLeft->setCurrentWidget(LExpl);
}

void TfrmMainGui::OnEmbeddedQuickViewTerminate(QObject *Sender)
{
    // The page whose viewer ended, when the sender names it; otherwise the
    // page that shows.
    const bool rightShowing = PcRight && PcRight->currentWidget() == RVisual;
    const bool leftShowing = PCLeft && PCLeft->currentWidget() == LVisual;
    bool right = false;
    bool left = false;
    if (Sender == RVisual)
        right = rightShowing;
    else if (Sender == LVisual)
        left = leftShowing;
    else {
        right = rightShowing;
        left = !right && leftShowing;
    }
    if (right) {
        PcRight->setCurrentWidget(RExpl);
        if (QWidget *list = ListOf(Frame21); CanTakeFocus(list))
            list->setFocus(Qt::OtherFocusReason);
        EmbeddedViewFilePathLeft.clear();
    } else if (left) {
        PCLeft->setCurrentWidget(LExpl);
        if (QWidget *list = ListOf(Frame22); CanTakeFocus(list))
            list->setFocus(Qt::OtherFocusReason);
        EmbeddedViewFilePathRight.clear();
    }
}

void TfrmMainGui::ResizeEmbeddedViewer(QWidget *host)
{
    if (!host || !host->internalWinId() || !gTLListerManagerExists())
        return;
    TTLListerManager &manager = gTLListerManager();
    if (manager.ContainsChild(host))
        manager.ResizeHandle(uint64_t(host->internalWinId()));
}

void TfrmMainGui::ActivateEmbeddedViewers()
{
    if (!gTLListerManagerExists())
        return;
    TTLListerManager &manager = gTLListerManager();
    const struct
    {
        QTabWidget *Side;
        QWidget *Page;
    } pages[] = {{PcRight, RVisual}, {PCLeft, LVisual}};
    for (const auto &p : pages)
        if (p.Side && p.Page && p.Side->currentWidget() == p.Page && manager.ContainsChild(p.Page))
            manager.EmbeddedOnActivate(p.Page);
}

void TfrmMainGui::WMAppCommand(int32_t command)
{
    switch (command) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 46:
    case 47:
        break;
    default:
        return;
    }
    if (!gTLListerManagerExists())
        return;
    QWidget *host = nullptr;
    if (PCLeft && LVisual && PCLeft->currentWidget() == LVisual)
        host = LVisual;
    else if (PcRight && RVisual && PcRight->currentWidget() == RVisual)
        host = RVisual;
    if (!host)
        return;
    // The command travels as the system puts it: in the high word of LParam.
    gTLListerManager().PostMessageToProcessByHost(TTLViewerMessage{kTLWMAppCommand, 0, int64_t(command) << 16}, host);
}

void TfrmMainGui::CloseViewersOfPaneItems(TFrame2 *pane, bool focusedOnly)
{
    if (!pane || !gTLListerManagerExists() || gTLListerManager().ProcessList().isEmpty())
        return;
    // Only paths of files as they are: a copy extracted now is no file a viewer shows.
    TFrmLVControler *c = pane->Controler();
    if (!c || ShowsNonFileSystem(pane))
        return;
    const std::unique_ptr<QStringList> files = pane->ReturnFileSelectedArray(true, false, focusedOnly);
    if (!files)
        return;
    TTLListerManager &manager = gTLListerManager();
    for (const QString &file : *files)
        manager.DeleteProcess(file, true);
}

// ---- Escape --------------------------------------------------------------------------------

void TfrmMainGui::ActEscapeExecute()
{
    TFrame2 *pane = FrmLVFocused;
    if (!pane)
        return;
    // A folder size being counted: leaving its panel ends the count.
    if (pane->PanelInfoSizeDir && pane->PanelInfoSizeDir->isVisible()) {
        if (QWidget *list = ListOf(pane); CanTakeFocus(list))
            list->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The keyboard's info tip of this pane (one following the mouse goes by itself).
    if (GlobalTLHint && GlobalTLHint->isVisible() && GlobalTLHint->Caller() == pane &&
        !GlobalTLHint->property(kTipFollowsMouse).toBool()) {
        GlobalTLHint->Hide();
        return;
    }
    // A running search stops as its Exit button stops it; the page stays.
    if (pane->GetSearchModeSearching()) {
        if (TSearchForm *form = pane->SearchForm())
            pane->btnSearchClick(form->btnExit);
        return;
    }
    QTabWidget *side = SideOfViewerPane(pane);
    QWidget *oppositePreview = side == PCLeft ? RVisual : side == PcRight ? LVisual : nullptr;
    QTabWidget *oppositeSide = side == PCLeft ? PcRight : side == PcRight ? PCLeft : nullptr;
    const bool oppositeShowing = oppositeSide && oppositePreview && oppositeSide->currentWidget() == oppositePreview;
    if (pane->SearchMode()) {
        if (oppositeShowing) {
            CloseEmbeddedQuickView(oppositePreview);
            return;
        }
        // The key may have come through a control of the page itself: the
        // page goes once that event is done with.
        QPointer<TFrame2> searchPane(pane);
        QMetaObject::invokeMethod(
            this,
            [this, searchPane] {
                if (searchPane && FrmLVFocused == searchPane)
                    FrameSearchDestroy(*this, searchPane);
            },
            Qt::QueuedConnection);
        return;
    }
    const bool anyPreview =
        (PCLeft && PCLeft->currentWidget() == LVisual) || (PcRight && PcRight->currentWidget() == RVisual);
    if (anyPreview) {
        CloseEmbeddedQuickView(side == PCLeft ? RVisual : LVisual);
        return;
    }
    if (pane->DrivesPaneOpen())
        pane->HideDrivesPane();
}

// ---- Edit ----------------------------------------------------------------------------------

void TfrmMainGui::ActEditExecute(bool shiftHeld)
{
    TFrame2 *pane = FrmLVFocused;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c || c->Count() <= 0)
        return;
    const int32_t focused = c->GetFocusedItemIndex();
    if (focused < 0 || focused >= c->Count() || !c->ItemIsWinFS(focused) || c->ItemFolder(focused) ||
        c->ItemIsUpDirDotDot(focused))
        return;
    const std::unique_ptr<QStringList> files = c->ForceSelectionToRealShellAndReturnList(true, true, true);
    if (!files || files->isEmpty())
        return;
    EditFile(files->first(), shiftHeld);
}

void TfrmMainGui::EditFile(const QString &AbsoluteFilename, bool shiftHeld)
{
    QString program;
    QStringList params;
    CreateEditFileCmd(AbsoluteFilename, shiftHeld, program, params);
    // The editor starts in the folder the user looks at. An archive or FTP
    // folder is none the system knows: the copy's own folder stands in.
    QString workDir = FrmLVFocused ? ExcludeTrailingPathDelimiter(FrmLVFocused->Path()) : QString();
    if (workDir.isEmpty() || !QFileInfo(workDir).isDir())
        workDir = QFileInfo(AbsoluteFilename).absolutePath();
    const int32_t code = ExecuteProgram(program, params, workDir);
    if (code == 2)
        MessageBoxWithTitle(TLText("TLErrFileNotFound") + QStringLiteral("\r\n") + program, QStringLiteral("Error"),
                            CommonButtons({tcbOk}), tiError);
    else if (code <= 32)
        ShellExecuteResult(this, code);
}

// ---- Viewer processes as a whole ---------------------------------------------------------------

void TfrmMainGui::CloseAllViewers()
{
    // A window made and closed without ever asking for a viewer makes no manager.
    if (!gTLListerManagerExists())
        return;
    TTLListerManager &manager = gTLListerManager();
    manager.SetOnProcessTerminate({});
    manager.SetOnEmbeddedProcessTerminate({});
    manager.SetOnEmbeddedProcessCloseQuery({});
    manager.Clear();
}

void TfrmMainGui::UpdateViewersSkin(const QString &skinName)
{
    if (gTLListerManagerExists())
        gTLListerManager().UpdateSkin(skinName);
}

void TfrmMainGui::UpdateViewersLang(int32_t langId)
{
    if (gTLListerManagerExists())
        gTLListerManager().UpdateLang(langId);
}
