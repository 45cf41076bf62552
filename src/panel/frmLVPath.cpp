// Every way a panel comes to show a folder ends in PathHasChanged, which
// brings the rest of the panel in line with the controller; the refresh
// re-reads a folder only when something says it changed, and keeps the
// user's place (focus, selection, scroll position) across the re-read.
#include "panel/frmLV.h"

#include "foundation/TLCommons.h"
#include "foundation/libVolumes.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "panel/TLDirectoryWatch.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLMounts.h"
#include "ui/TLHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <sys/stat.h>

namespace {
// Fills the "%s" of a language text in order.
// Restores a flag on every way out of a scope.
struct TFlagScope
{
    bool &Flag;
    bool Saved;
    TFlagScope(bool &flag, bool value) : Flag(flag), Saved(flag) { Flag = value; }
    ~TFlagScope() { Flag = Saved; }
};

void FocusList(TfrmLVSyncsManager *lv)
{
    if (QAbstractItemView *v = lv->CurrentListView(); v && TLCanFocus(v))
        v->setFocus();
}

// A re-read the user did not ask for leaves the keyboard where it was (the
// re-read itself gives it to the panel's list).
class TKeepFocus
{
public:
    TKeepFocus() : FBefore(QApplication::focusWidget()) {}
    ~TKeepFocus()
    {
        if (FBefore && QApplication::focusWidget() != FBefore && TLCanFocus(FBefore))
            FBefore->setFocus(Qt::OtherFocusReason);
    }
    TKeepFocus(const TKeepFocus &) = delete;
    TKeepFocus &operator=(const TKeepFocus &) = delete;

private:
    QPointer<QWidget> FBefore;
};

// Watcher notices come in bursts: a shown folder is read again at most once
// per gap; a busy panel looks again after a short while.
constexpr int32_t kSeenRefreshGapMs = 1000;
constexpr int32_t kBusyRetryMs = 250;
} // namespace

// ---- Entry points ------------------------------------------------------------------

void TFrame2::ChangePath(const QString &pathToBrowse)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->ForceInArchive();
    MyFrmLVControler->SetPath(pathToBrowse, true);
    PathHasChanged();
}

void TFrame2::ChangePath(PCItemIDList pidlToBrowse, PCItemIDList preselectID)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->ForceInArchive();
    if (IsFolder(pidlToBrowse) || !IsFileSystem(pidlToBrowse)) {
        MyFrmLVControler->SetPath(pidlToBrowse, preselectID, 0);
        PathHasChanged();
    } else {
        // A file such as an archive opens through its path.
        ChangePath(GetPathNameFromAbsoluteID(pidlToBrowse));
    }
}

void TFrame2::ChangePath(uint8_t code)
{
    if (!MyFrmLVControler)
        return;
    PCItemIDList target = nullptr;
    switch (code) {
    case 1:
        target = TLDesktopVirtPIDL;
        break;
    case 2:
        target = TLMyComputerPIDL;
        break;
    case 3:
        target = TLNetWorkPIDL;
        break;
    default:
        break;
    }
    if (target)
        MyFrmLVControler->SetPath(target, nullptr, 0);
    PathHasChanged();
}

// ---- The common sequence -------------------------------------------------------------

void TFrame2::UpdateFTPLog()
{
    TNonFSFTPFolderList *ftp = MyFrmLVControler->ModelInUseForNonWinFSFTP();
    const bool show = ftp && static_cast<TBaseFrmLVModel *>(ftp) == MyFrmLVControler->ModelInUse();
    spTBXlbFTPLog->setVisible(show);
    SplitterFTP->setVisible(show);
    if (!show)
        return;
    // Workers append to the log while this runs: trimmed and copied under
    // the log's lock, shown from the copy.
    const QStringList lines = FTPLogTrimmedSnapshot(&FFTPLog, 200);
    spTBXlbFTPLog->clear();
    spTBXlbFTPLog->addItems(lines);
    if (spTBXlbFTPLog->count() > 0)
        spTBXlbFTPLog->setCurrentRow(spTBXlbFTPLog->count() - 1);
}

void TFrame2::UpdateFolderTab()
{
    // A server's root has no folder name, but an address the tab can keep.
    if (MyFrmLVControler->DisplayName().trimmed().isEmpty() && MyFrmLVControler->Path().isEmpty())
        return;
    if (!TabFolder)
        CreateTabFolder();
    // The tab set must not answer its own filling as a user's tab change.
    std::function<void(int32_t)> detached;
    std::swap(detached, TCFolderTabs->OnActiveTabChange);
    struct TReattach
    {
        TFolderTabSet *Set;
        std::function<void(int32_t)> &Saved;
        ~TReattach() { std::swap(Set->OnActiveTabChange, Saved); }
    } reattach{TCFolderTabs, detached};

    if (TabFolder->Count() == 0)
        SetInfosToTab(0, true, false);
    SetInfosToTab(TabFolder->ActiveIndex(), false, false);
}

void TFrame2::PathHasChanged()
{
    if (!MyFrmLVControler)
        return;
    TFrmLVControler &ctl = *MyFrmLVControler;

    UpdateFTPLog();

    if (frmLVSyncsManager1->FocusedItemIndex() == -1 && ctl.Count() > 0) {
        TFlagScope ignore(IgnoreKeyboardPressWhenFocusChanges, true);
        ctl.SetFocusedItem(0);
    }

    TLCrumbBar1->SetEditing(false);
    if (GlobalTLHint)
        GlobalTLHint->Hide();
    frmLVSyncsManager1->EditStop();
    ctl.AbortCalcDirSize();
    // The indexes of a running folder-size run belong to the old listing.
    DirSizeDrop();

    const QString newPath = ctl.Path();
    // Two names that differ only in letter case are two folders here.
    if (newPath != FPath)
        ctl.DeselectAll();

    TLCrumbBar1->SetShellModel(ctl.ModelInUseForThisFS());
    TLCrumbBar1->SetEnumModel(ctl.ModelInUse());
    if (ctl.ModelInUse() == ctl.ModelInUseForThisFS())
        TLCrumbBar1->SetPIDL(ctl.FullPIDL());
    else
        TLCrumbBar1->SetPath(newPath);
    TLCrumbBar1->SetFilterButtonVisible(DirIsFiltered);

    // The drive of a folder is the volume it lives on: its mount root.
    Lecteur.clear();
    if (ctl.ModelInUse() == ctl.ModelInUseForThisFS() && newPath.startsWith(QLatin1Char('/'))) {
        Lecteur = MountPointOfPath(newPath);
    }
    if (!Lecteur.isEmpty())
        DriveMemory[Lecteur] = newPath;

    if (svTree->isVisible() && ctl.FullPIDL() && frmShellTree1) {
        QWidget *tree = frmShellTree1->Control();
        const bool treeHadFocus = tree && tree->hasFocus();
        frmShellTree1->SelectNodeByPIDL(ctl.FullPIDL());
        if (!treeHadFocus)
            FocusList(frmLVSyncsManager1);
        else if (TLCanFocus(tree))
            tree->setFocus();
    }

    // A large folder keeps arriving after this: its counts follow each batch.
    FPendingTabFocus.clear();
    if (TIShellFolderList *shell = ctl.ModelInUseForThisFS(); shell && !shell->OnListingProgress)
        shell->OnListingProgress = [this](TIShellFolderList *, bool finished) {
            SetAppHintToFolderStats();
            // A tab's focused item that had not come yet when the tab was shown.
            if (finished && !FPendingTabFocus.isEmpty() && MyFrmLVControler) {
                MyFrmLVControler->SetFocusedByDisplayName(FPendingTabFocus);
                FPendingTabFocus.clear();
            }
        };

    HideDrivesPane();
    CalcDiskSize();
    SetAppHintToFolderStats();
    SetCrumbHint();

    UpdateFolderTab();

    if (!FPath.isEmpty())
        ReportProperty(pcPathChanged, true);

    if (newPath != FPath) {
        FPath = newPath;
        FPathDisplayName = ctl.DisplayName();
        CurrentLastModificationDate = FolderAge(FPath);
        if (!PrevClicked && clsHistorique) {
            if (ctl.ModelInUse() == ctl.ModelInUseForThisFS())
                clsHistorique->AddPIDL(ctl.FullPIDL());
            else
                clsHistorique->AddPath(FPath, nullptr);
        }
        if (clsHistorique) {
            ReportProperty(pcBackWard, clsHistorique->CanGoBackward());
            ReportProperty(pcForward, clsHistorique->CanGoForward());
        }
        if (ctl.PathIsVirtualFolder()) {
            if (ShellChangeNotifier)
                ShellChangeNotifier->Deactivate();
        } else if (FolderAge(FPath) != -1) {
            if (!ShellChangeNotifier) {
                ShellChangeNotifier = new TDirectoryWatch(this);
                ShellChangeNotifier->setObjectName(QStringLiteral("ShellChangeNotifier"));
                ShellChangeNotifier->OnChange = [this](QObject *sender) { ShellChangeNotifier1Change(sender); };
            }
            ShellChangeNotifier->SetDirectory(newPath);
            ShellChangeNotifier->Activate();
        }
        // A path inside an archive or on FTP leaves the watcher as it was.
    }
}

// ---- History and other moves -----------------------------------------------------------

void TFrame2::tbHistPrevClick(QObject *)
{
    if (!MyFrmLVControler || !clsHistorique)
        return;
    const int32_t before = clsHistorique->CurrentIndex();
    PCItemIDList previous = clsHistorique->GetPreviousID();
    if (!previous) {
        // An entry kept by its path only (archive, FTP) opens by that path;
        // the history has moved to it already.
        if (clsHistorique->CurrentIndex() == before)
            return;
        MyFrmLVControler->SetPath(clsHistorique->PathAt(clsHistorique->CurrentIndex()), true);
    } else {
        PItemIDList preselect = ILClone(MyFrmLVControler->FullPIDL());
        TPidlGuard freePreselect(preselect);
        MyFrmLVControler->SetPath(previous, preselect, 0);
    }
    TFlagScope prev(PrevClicked, true);
    PathHasChanged();
}

void TFrame2::tbHistNextClick(QObject *)
{
    if (!MyFrmLVControler || !clsHistorique)
        return;
    const int32_t before = clsHistorique->CurrentIndex();
    PCItemIDList next = clsHistorique->GetNextID();
    if (!next) {
        if (clsHistorique->CurrentIndex() == before)
            return;
        MyFrmLVControler->SetPath(clsHistorique->PathAt(clsHistorique->CurrentIndex()), true);
    } else {
        MyFrmLVControler->SetPath(next, nullptr, 0);
    }
    TFlagScope prev(PrevClicked, true);
    PathHasChanged();
}

void TFrame2::PrevClick(const QString &hint, int32_t tag)
{
    if (!MyFrmLVControler)
        return;
    QString path = hint;
    path.replace(QLatin1String("&&"), QLatin1String("&"));
    MyFrmLVControler->SetPath(path, true);
    if (clsHistorique)
        clsHistorique->ChosenPathTagIndex(tag);
    TFlagScope prev(PrevClicked, true);
    PathHasChanged();
}

void TFrame2::PopUpHistoryClick(const QString &hint)
{
    if (!MyFrmLVControler)
        return;
    QString path = hint;
    path.replace(QLatin1String("&&"), QLatin1String("&"));
    MyFrmLVControler->SetPath(path, true);
    PathHasChanged();
}

void TFrame2::tbToolRootClick(QObject *)
{
    if (!MyFrmLVControler)
        return;
    TFrmLVControler &ctl = *MyFrmLVControler;
    const bool shellModel = ctl.ModelInUse() == ctl.ModelInUseForThisFS();
    QString root;
    if (shellModel) {
        root = MountPointOfPath(ctl.Path());
        if (root.isEmpty())
            root = QStringLiteral("/");
    } else if (ctl.FullPIDL()) {
        root = GetPathNameFromAbsoluteID(ctl.FullPIDL());
    } else {
        root = QStringLiteral("/");
    }
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');

    PIDLFreeAndNil(TmpPIDL);
    TmpPIDL = ILClone(ctl.FullPIDL());
    if (ctl.PathIsVirtualFolder() && shellModel)
        ctl.SetPath(TLDesktopVirtPIDL, nullptr, 0);
    else
        ctl.SetPath(root, true);
    PathHasChanged();
    if (TmpPIDL)
        ctl.SetFocusedByParenthood(TmpPIDL);
    PIDLFreeAndNil(TmpPIDL);
}

void TFrame2::tbToolParentPathClick(QObject *)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->Back();
    PathHasChanged();
}

// ---- Refresh ------------------------------------------------------------------------------

void TFrame2::SetIsRefreshing(bool value)
{
    FIsRefreshing = value;
    if (!value)
        LastRefreshTime = TickCount();
}

void TFrame2::SetTickClockForTest(TTickClock clock)
{
    FTickClock = std::move(clock);
}

void TFrame2::tbToolRefreshClick(QObject *, bool forceRefresh)
{
    if (FIsRefreshing || !MyFrmLVControler)
        return;
    if (static_cast<uint32_t>(TickCount() - LastRefreshTime) < 500u)
        return;
    TFlagScope refreshing(FIsRefreshing, true);
    refreshing.Saved = false;
    if (GlobalTLHint)
        GlobalTLHint->Hide();
    if (forceRefresh || MyFrmLVControler->PathIsVirtualFolder() || FolderAge(FPath) != CurrentLastModificationDate ||
        CurrentLastModificationDate == -1)
        ChangeInFolder = true;
    RefreshListIfChangeInFolder();
}

void TFrame2::RefreshListIfChangeInFolder()
{
    if (!MyFrmLVControler)
        return;
    TFlagScope refreshing(FIsRefreshing, true);
    refreshing.Saved = false;
    CalcDiskSize();

    PCItemIDList shown = MyFrmLVControler->FullPIDL();
    if (shown && !ILIsExisting(shown)) {
        // The folder went away: show its nearest existing ancestor, with the
        // vanished folder preselected should it come back.
        PItemIDList vanished = ILClone(shown);
        TPidlGuard freeVanished(vanished);
        PItemIDList ancestor = ILClone(shown);
        while (!ILIsEmpty(ancestor) && !ILIsExisting(ancestor)) {
            PItemIDList up = GetParentPIDL(ancestor);
            const bool stuck = ILIsEqual(up, ancestor);
            ILFree(ancestor);
            ancestor = up;
            if (stuck)
                break;
        }
        TPidlGuard freeAncestor(ancestor);
        ChangePath(ancestor, vanished);
        FocusList(frmLVSyncsManager1);
        return;
    }

    if (ChangeInFolder)
        ReReadKeepingPlace();
}

void TFrame2::ReReadKeepingPlace()
{
    TFrmLVControler &ctl = *MyFrmLVControler;
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;

    const QPoint offset = lv->OffsetXY();
    int32_t focused = lv->FocusedItemIndex();
    QString name;
    bool byDisplayName = false;
    if (focused >= 0 && focused < ctl.Count() && ctl.ItemExist(focused)) {
        name = ctl.ItemFileName(focused, false);
        if (name.isEmpty()) {
            name = ctl.ItemDisplayName(focused);
            byDisplayName = true;
        }
    }
    if (focused < 0)
        focused = 0;
    const bool restoreSelection = SaveCurrentSelection();

    struct TUpdateBracket
    {
        TfrmLVSyncsManager *Lv;
        explicit TUpdateBracket(TfrmLVSyncsManager *lv) : Lv(lv) { Lv->BeginUpdate(); }
        ~TUpdateBracket() { Lv->EndUpdate(); }
    } bracket(lv);

    ctl.ReReadSource();
    PathHasChanged();

    bool found = false;
    if (byDisplayName)
        found = ctl.SetFocusedByDisplayName(name);
    if (!found && !name.isEmpty())
        found = ctl.SetFocusedByFileName(name);
    if (!found) {
        TFlagScope ignore(IgnoreKeyboardPressWhenFocusChanges, true);
        const int32_t count = ctl.Count();
        if (count > 0)
            ctl.SetFocusedItem(focused < count ? focused : count - 1);
    }
    if (restoreSelection)
        RestoreSelection();
    if (svTree->isVisible() && frmShellTree1)
        frmShellTree1->RefreshNode();
    lv->SetOffsetXY(offset);

    ChangeInFolder = false;
    WatchCanRefresh = false;
    FocusList(lv);
}

void TFrame2::ShellChangeNotifier1Change(QObject *)
{
    // Search results are no listing of the watched folder: a re-read would
    // put the results model's own folder (the Desktop) in their place.
    if (FSearchMode)
        return;
    ChangeInFolder = true;
    if (WatchCanRefresh && !PanelIsBusy()) {
        TKeepFocus keep;
        tbToolRefreshClick(this, false);
        WatchCanRefresh = false;
    }
    // Beyond the one re-read the panel's own operations allow, a change is
    // read when the panel is seen: a pane left as it was until the next
    // refresh command would show files that are gone and hide new ones.
    if (ChangeInFolder)
        ScheduleSeenRefresh(0);
}

bool TFrame2::PanelIsSeen() const
{
    return isVisible() && !window()->isMinimized();
}

bool TFrame2::PanelIsBusy() const
{
    // A re-read ends a rename or a typed path, and must not pull the items
    // from under a drag, a menu or a dialog (each runs an event loop of its
    // own, above the application's).
    return FIsRefreshing || frmLVSyncsManager1->IsEditing() || TLCrumbBar1->Editing() || DragOver ||
           QThread::currentThread()->loopLevel() > 1;
}

void TFrame2::ScheduleSeenRefresh(int32_t delayMs)
{
    if (!FSeenRefreshTimer) {
        FSeenRefreshTimer = new QTimer(this);
        FSeenRefreshTimer->setSingleShot(true);
        connect(FSeenRefreshTimer, &QTimer::timeout, this, [this] { ApplySeenRefresh(); });
    }
    // A folder that keeps changing (a download, a log) is read again at most
    // once per gap, not at every notice.
    const qint64 sinceLast = QDateTime::currentMSecsSinceEpoch() - FLastSeenRefresh;
    if (sinceLast >= 0 && sinceLast < kSeenRefreshGapMs)
        delayMs = std::max<int32_t>(delayMs, int32_t(kSeenRefreshGapMs - sinceLast));
    if (FSeenRefreshTimer->isActive() && FSeenRefreshTimer->remainingTime() <= delayMs)
        return;
    FSeenRefreshTimer->start(delayMs);
}

void TFrame2::ApplySeenRefresh()
{
    if (!ChangeInFolder || !MyFrmLVControler || !PanelIsSeen())
        return; // shown, activated or entered again, it schedules itself anew
    if (FSearchMode) {
        ChangeInFolder = false;
        return;
    }
    if (PanelIsBusy()) {
        ScheduleSeenRefresh(kBusyRetryMs);
        return;
    }
    FLastSeenRefresh = QDateTime::currentMSecsSinceEpoch();
    {
        TKeepFocus keep;
        tbToolRefreshClick(this, false);
    }
    // Refused by the refresh's own guard: tried again shortly.
    if (ChangeInFolder)
        ScheduleSeenRefresh(kBusyRetryMs);
}

// ---- Folder helpers --------------------------------------------------------------------------

int64_t TFrame2::FolderAge(const QString &fileName)
{
    if (fileName.isEmpty())
        return -1;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

void TFrame2::CalcDiskSize()
{
    if (FSearchMode) {
        pbDiskGauge->hide();
        return;
    }
    QString path = MyFrmLVControler ? MyFrmLVControler->Path() : QString();
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    TVolumeSpace space;
    const bool ok = MyFrmLVControler && !MyFrmLVControler->PathIsVirtualFolder() && path.startsWith(QLatin1Char('/')) &&
                    GetVolumeSpace(path, space);
    const int64_t total = space.TotalBytes();
    const int64_t freeBytes = space.AvailableBytes();
    if (!ok) {
        stbLbl1->setText(QString());
        stbLbl1->setToolTip(QString());
        pbDiskGauge->hide();
    } else {
        const QString text = TLFillPercentS(TLText("TLDiskFreeSpaceByteUnit"),
                                            {GetFormattedSize(static_cast<double>(freeBytes), sfDynamic),
                                             GetFormattedSize(static_cast<double>(freeBytes), sfByte),
                                             GetFormattedSize(static_cast<double>(total), sfDynamic),
                                             GetFormattedSize(static_cast<double>(total), sfByte)});
        stbLbl1->setText(text);
        stbLbl1->setToolTip(text + QLatin1Char('\n') + TLText("TLDiskFreeSpaceByteUnitHint"));
        // The used share as df counts it (the blocks kept for root aside).
        pbDiskGauge->setMaximum(100);
        pbDiskGauge->setValue(total > 0 ? space.UsedPercent() : 100);
        pbDiskGauge->show();
    }
    AdjustHeightStatusBarsContainer();
}

void TFrame2::GenerateUpDirThumb()
{
    FUpDir256Path = UpDirIconPath(QStringLiteral("up256.ico"), 256);
    if (MyFrmLVControler)
        MyFrmLVControler->SetGlobalUpdirIcons(QString(), FUpDir256Path);
}

QString TFrame2::ReturnPath() const
{
    return MyFrmLVControler ? MyFrmLVControler->Path() : QString();
}

bool TFrame2::ReturnIsPathVirtual() const
{
    return MyFrmLVControler && MyFrmLVControler->PathIsVirtualFolder();
}
