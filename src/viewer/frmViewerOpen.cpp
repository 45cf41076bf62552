// The viewer frame: the list, the mode decision of Open, closing views,
// previous/next, reloading on change and the temporary files.
#include "viewer/frmViewer.h"

#include "fileops/FormLockingProcess.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TLSettingsStores.h"
#include "ui/SynTaskDialogExt.h"
#include "media/MMProtocols.h"
#include "media/TLPlayListsMngr.h"
#include "media/frmMMPlayerDS.h"

#include <QTreeView>
#include "viewer/TLATViewer.h"
#include "viewer/frameFolderStats.h"
#include "viewer/frmViewerDetect.h"
#include "viewer/frmViewerIni.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

enum class TPathKind
{
    None,
    File,
    Folder
};

TPathKind PathKind(const QString &path, int64_t *size = nullptr)
{
    if (path.isEmpty())
        return TPathKind::None;
    struct stat st;
    if (::stat(ToNativePath(path).constData(), &st) != 0)
        return TPathKind::None;
    if (S_ISDIR(st.st_mode))
        return TPathKind::Folder;
    if (size)
        *size = int64_t(st.st_size);
    return TPathKind::File;
}

// The file-name part and the extension (with its dot) of a path or address.
void SplitName(const QString &path, QString &name, QString &extDot)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    name = slash >= 0 ? path.mid(slash + 1) : path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    extDot = dot >= 0 ? name.mid(dot) : QString();
}

TTLViewerMode ModeOfContent(TViewerContentKind kind)
{
    switch (kind) {
    case TViewerContentKind::Text:
        return vTLmodeText;
    case TViewerContentKind::Hex:
        return vTLmodeHex;
    case TViewerContentKind::Unicode:
        return vTLmodeUnicode;
    case TViewerContentKind::RTF:
        return vTLmodeRTF;
    case TViewerContentKind::Web:
        return vTLmodeWeb;
    case TViewerContentKind::Plugin:
        return vTLmodeWLX;
    case TViewerContentKind::None:
    case TViewerContentKind::Binary:
    case TViewerContentKind::Media:
        break;
    }
    return vTLmodeBinary;
}

// Resolves every link and "..": the path as the kernel will open it; empty
// when it does not exist.
QString CanonicalPath(const QString &path)
{
    char *real = ::realpath(ToNativePath(path).constData(), nullptr);
    if (!real)
        return {};
    const QString result = FromNativePath(QByteArray(real));
    std::free(real);
    return result;
}

// Messages the frame posts to itself.
constexpr int kWMRetryMedia = 1;   // open the current file again with the next media back-end
constexpr int kWMCloseRequest = 2; // raise OnCloseQuery once the command has returned

} // namespace

int TFrmViewerRenderers::ProbeRead(const QString &path)
{
    // Non-blocking, so a named pipe cannot hang the check.
    const int fd = ::open(ToNativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// ---------------------------------------------------------------------------
// The list

bool TFrmViewer::OpenFileList(const QStringList *List, bool DeleteFilesOnDestroy)
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    if (lvPlaylist)
        lvPlaylist->clearSelection();
    if (pl->Count() > 0) {
        if (FKillFilesOnDestroy)
            KillFilesViewedInTmp(pl->FilePathsAsStrings());
        pl->ClearPlaylist();
        UpdatelvPlaylist();
    }
    if (!List)
        return false;
    QStringList copy;
    for (const QString &p : *List) {
        const QString t = p.trimmed();
        if (t.isEmpty())
            continue;
        // Blanks around an entry are dropped, unless they belong to the name
        // of an existing item: a file name may begin or end with a space.
        copy << (t.size() != p.size() && NativePathExists(p) ? p : t);
    }
    FKillFilesOnDestroy = DeleteFilesOnDestroy;
    if (copy.isEmpty()) {
        FLongFilePath.clear();
        FLongFileName.clear();
        CloseAllViews(this);
        return false;
    }
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    if (SpDockPnlPlaylist)
        ShowPlaylistPane(copy.size() > 1);
    for (const QString &p : copy)
        pl->AddPlaylistItemPath(p);
    UpdatelvPlaylist();
    EnablePrevNext();
    return Open(pl->PlayListItem(0)->FilePath);
}

void TFrmViewer::Clear()
{
    Open(QString());
}

void TFrmViewer::SetPathFields(const QString &path)
{
    FLongFilePath = path;
    SplitName(path, FLongFileName, FExtensionDot);
    FExtension = FExtensionDot;
    FExtension.remove(QLatin1Char('.'));
}

// ---------------------------------------------------------------------------
// Open: the mode decision

bool TFrmViewer::Open(const QString &Text)
{
    if (TLPlaylistManager()->Count() == 0 && !FLongFilePath.isEmpty()) {
        TLPlaylistManager()->AddPlaylistItemPath(FLongFilePath);
        UpdatelvPlaylist();
        FCurrentIdxFromList = 0;
        FPreviousCurrentIdxFromList = -1;
    }
    FShowMMError = true;
    auto mmErrorOff = qScopeGuard([this] { FShowMMError = false; });

    if (Text.isEmpty()) {
        SetPathFields(QString());
        lblCurFile->clear();
        CloseAllViews(this);
        return false;
    }

    int64_t size = 0;
    const TPathKind kind = PathKind(Text, &size);

    // A file that cannot be read: while a process holds it the user may deal
    // with that process; otherwise the read error is the answer.
    if (kind == TPathKind::File) {
        const int err = FRenderers->ProbeRead(Text);
        if (err != 0) {
            const QString errorText = SystemErrorMessage(err);
            bool wasLocked = false;
            int answer = mrRetry;
            while (answer == mrRetry) {
                TLockingProcess lock(Text, window());
                if (lock.IsLocked()) {
                    wasLocked = true;
                    answer = lock.ShowDialog();
                } else if (wasLocked)
                    return Open(Text);
                else
                    answer = mrCancel;
            }
            SetPathFields(QString());
            lblCurFile->clear();
            CloseAllViews(this);
            MessageBox(errorText, MB_OK | MB_ICONERROR);
            return false;
        }
    }

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    auto cursorBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    FMetadataList.clear();
    FOrientationWanted = false;
    ClearHandlerBars();

    const QString prevPath = FLongFilePath;
    SetPathFields(Text);
    FFileIsUTF8 = false;
    if (OnFileOpened)
        OnFileOpened(this);
    FRealPlayListPlaying = false;

    const bool detect = ViewerIniKeeper ? ViewerIniKeeper->ViDetectMode : true;

    FPlaylistWasEmpty = false;
    if (kind == TPathKind::File && detect && PlayListExtensions.Contains(QStringLiteral("*.") + FExtension) &&
        FRenderers->OpenPlaylist(*this, Text)) {
        FRealPlayListPlaying = true;
        return true;
    }
    // A playlist said to be empty shows its text, which tells why; a player
    // would play nothing (or read the playlist's names once more).
    const bool emptyPlaylist = std::exchange(FPlaylistWasEmpty, false);

    if (kind == TPathKind::File) {
        frameFolderStats1->hide();
        pnlMainViewFile->show();
        FFileSize = size;
        FPreviewHandlerFlag = false;
        const int forced = TrovelanderSetting::GetMatchingValueForForcedViewMode(FLongFileName);
        if (emptyPlaylist)
            FModeToUse = vTLmodeText;
        else if (forced >= vTLmodeText && forced <= vTLmodeWLX)
            FModeToUse = TTLViewerMode(forced);
        else if (detect) {
            if (FFileSize == 0)
                FModeToUse = vTLmodeText;
            else {
                FModeToUse = ModeOfContent(DetectViewerFileContent(Text));
                // Later rules win.
                if (ImageFileExtensions.Contains(FExtension))
                    FModeToUse = vTLmodeImage;
                if (DSExtensions.Contains(FExtensionDot) || VLCExtensions.Contains(FExtension))
                    FModeToUse = vTLmodeVideo;
                if (PEExtensions.Contains(FExtension.toLower()))
                    FModeToUse = vTLmodeBinary;
                FPreviewHandlerFlag = FRenderers->PreviewHandlerSupports(FLongFileName);
                if (FRenderers->PdfViewerExists() && SumatraExtensions.Contains(FExtension))
                    FModeToUse = vTLmodeSumatra;
                if (FExtension.compare(QLatin1String("GIF"), Qt::CaseInsensitive) == 0)
                    FModeToUse = vTLmodeWeb;
            }
        }
        DetectTextEncoding(Text);
        // A new file starts at its beginning.
        FSavSelStart = FSavSelLength = FSavPos = 0;
        FSavRawSelStart = FSavRawSelLength = FSavRawPos = 0;
        if (FPreviewHandlerFlag && (FModeToUse == vTLmodeBinary || FModeToUse == vTLmodeWeb))
            FModeToUse = vTLmodeOLE;
        ApplyMode(FModeToUse);
        FStartMMPaused = false;
        Finishing();
        return true;
    }

    if (kind == TPathKind::Folder || Text.startsWith(QLatin1String("::{"))) {
        CloseAllViews(this);
        pnlMainViewFile->hide();
        frameFolderStats1->SetFolderToScan(Text);
        frameFolderStats1->show();
        FRenderers->RendererShown(*this, FModeToUse, frameFolderStats1->objectName());
        FrameResize();
        CheckSetStatusBar();
        return true;
    }

    if (IsMMProtocol(Text)) {
        FMMFrmwrkUsed = 0;
        TBXItModeMMClick(nullptr);
        Finishing();
        return true;
    }

    MessageBox(TLText("TLErrItemNotFound") + QStringLiteral("\r\n") + Text, MB_OK | MB_ICONERROR);
    // What is shown is still the previous item: the path fields and the
    // label say so again.
    SetPathFields(prevPath);
    FrameResize();
    if (OnFileOpened)
        OnFileOpened(this);
    return false;
}

void TFrmViewer::ApplyMode(TTLViewerMode mode)
{
    const QString lowerExt = FExtension.toLower();
    const bool plainTextExt =
        lowerExt == QLatin1String("txt") || lowerExt == QLatin1String("csv") || lowerExt == QLatin1String("xml");
    switch (mode) {
    case vTLmodeUnicode:
        if (FRenderers->TryWithScintilla(*this, vTLmodeUnicode))
            break;
        if (FPreviewHandlerFlag && !plainTextExt)
            TBXItModeOLEClick(nullptr);
        else
            TBXItModeUnicodeClick(nullptr);
        break;
    case vTLmodeRTF:
    case vTLmodeWeb:
        if (!FRenderers->TryWithScintilla(*this, mode))
            RunModeCommand(mode);
        break;
    case vTLmodeVideo:
        FMMFrmwrkUsed = 0;
        TBXItModeMMClick(nullptr);
        break;
    case vTLmodeOLE:
        if (FPreviewHandlerFlag && !plainTextExt)
            TBXItModeOLEClick(nullptr);
        else
            TBXItModeTextClick(nullptr);
        break;
    default:
        RunModeCommand(mode);
        break;
    }
}

void TFrmViewer::RunModeCommand(TTLViewerMode mode)
{
    switch (mode) {
    case vTLmodeText:
        TBXItModeTextClick(nullptr);
        break;
    case vTLmodeBinary:
        TBXItModeBinaireClick(nullptr);
        break;
    case vTLmodeHex:
        TBXItModeHexaClick(nullptr);
        break;
    case vTLmodeUnicode:
        TBXItModeUnicodeClick(nullptr);
        break;
    case vTLmodeUHex:
        TBXItModeUHexClick(nullptr);
        break;
    case vTLmodeRTF:
        TBXItModeRtfClick(nullptr);
        break;
    case vTLmodeVideo:
    case vTLmodeImage:
        TBXItModeMMClick(nullptr);
        break;
    case vTLmodeOLE:
        TBXItModeOLEClick(nullptr);
        break;
    case vTLmodeWeb:
        TBXItModeWebClick(nullptr);
        break;
    case vTLmodeSumatra:
        TBXItModeSumatraPDFClick(nullptr);
        break;
    case vTLmodeWLX:
        TBXItModeWLXClick(nullptr);
        break;
    }
}

void TFrmViewer::Finishing()
{
    FrameResize();
    FShowMMError = false;
    FinishHandlerBar();
    ReadMetadata(false);
    FocusCurrentPlaylistEntry();
}

TTLOpenWithMode TFrmViewer::OpenWithFinalMode() const
{
    if (OpenWithModeOverride == vTLOpenWithFull)
        return vTLOpenWithFull;
    if (OpenWithModeOverride == vTLOpenWithCompact)
        return OpenWithModeIni == vTLOpenWithFull ? vTLOpenWithFull : vTLOpenWithCompact;
    return OpenWithModeIni == vTLOpenWithAuto ? vTLOpenWithFull : OpenWithModeIni;
}

// ---------------------------------------------------------------------------
// Closing views

void TFrmViewer::CloseAllViews(QObject *Keep)
{
    CloseFindBar();
    StopWatching();
    FWatchedFile.clear();
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    if (ATViewer1->isVisible())
        ApplyThemeColorsToText();
    if (Keep != ATViewer1) {
        ATViewer1->Close();
        ATViewer1->hide();
    }
    CloseCodeView(Keep);
    CloseRendererViews(Keep);
    HideStandIn();
    if (Keep == this) {
        // Nothing is shown any more: the folder statistics go too.
        frameFolderStats1->hide();
        pnlMainViewFile->show();
    }
}

void TFrmViewer::ForceViewMode(TTLViewerMode ViewMode)
{
    CloseAllViews(this);
    if (!ViewerIniKeeper)
        return;
    const bool detect = ViewerIniKeeper->ViDetectMode;
    ViewerIniKeeper->ViDetectMode = false;
    auto restore = qScopeGuard([detect] {
        if (ViewerIniKeeper)
            ViewerIniKeeper->ViDetectMode = detect;
    });
    FModeToUse = ViewMode;
    Open(TLPlaylistManager()->PlaylistPath());
}

// ---------------------------------------------------------------------------
// Previous and next

void TFrmViewer::StepList(int delta)
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    if (pl->Count() == 0)
        return;
    const int32_t savedCur = FCurrentIdxFromList;
    const int32_t savedPrev = FPreviousCurrentIdxFromList;
    const int32_t last = int32_t(pl->Count()) - 1;
    const bool repeat = frmMMPlayer1 ? frmMMPlayer1->RepeatList : ViewerIniKeeper ? ViewerIniKeeper->ViMMRepeat : true;
    int32_t target;
    if (delta > 0) {
        if (savedCur >= last) {
            if (!repeat)
                return;
            target = 0;
        } else
            target = savedCur + 1;
    } else {
        if (savedCur <= 0) {
            if (!repeat)
                return;
            target = last;
        } else
            target = savedCur - 1;
    }
    FCurrentIdxFromList = target;
    if (Open(pl->PlayListItem(target)->FilePath))
        FPreviousCurrentIdxFromList = savedCur;
    else {
        FCurrentIdxFromList = savedCur;
        FPreviousCurrentIdxFromList = savedPrev;
    }
    RepaintPlaylist();
}

void TFrmViewer::TBXItPrevClick()
{
    StepList(-1);
}
void TFrmViewer::TBXItNextClick()
{
    StepList(+1);
}

void TFrmViewer::TBXItExitClick()
{
    // While the player fills the screen, closing only brings it back.
    if (IsPlayerFullScreen && IsPlayerFullScreen()) {
        if (frmMMPlayer1)
            frmMMPlayer1->PlayNormalScreen();
        return;
    }
    if (ParentIsMainForm)
        QCoreApplication::postEvent(this, new TLMessageEvent(kWMCloseRequest));
}

void TFrmViewer::TBXItDetachClick()
{
    if (OnDetachQuery)
        OnDetachQuery(this);
}

bool TFrmViewer::event(QEvent *e)
{
    if (e->type() == TLMessageEventType(kWMCloseRequest)) {
        if (OnCloseQuery)
            OnCloseQuery(this);
        return true;
    }
    if (e->type() == TLMessageEventType(kWMRetryMedia)) {
        // The next media back-end of the order tries the same file.
        TBXItModeMMClick(nullptr);
        return true;
    }
    return QWidget::event(e);
}

bool TFrmViewer::HandleAppCommand(int Code)
{
    switch (Code) {
    case 1:
    case 12:
        TBXItPrevClick();
        return true;
    case 2:
    case 11:
        TBXItNextClick();
        return true;
    default:
        return HandleMediaCommand(Code);
    }
}

// ---------------------------------------------------------------------------
// Watching and reloading

void TFrmViewer::StopWatching()
{
    const QStringList watched = ATFileNotification->files() + ATFileNotification->directories();
    if (!watched.isEmpty())
        ATFileNotification->removePaths(watched);
}

void TFrmViewer::WatchFileForChanges(const QString &FilePath)
{
    StopWatching();
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FWatchedFile = FilePath;
    FWatchedStamp = StampOf(FilePath);
    if (FilePath.isEmpty())
        return;
    ATFileNotification->addPath(FilePath);
    // The folder too: a file replaced by a rename is a new file the watch
    // on the old one never sees.
    const qsizetype slash = FilePath.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        ATFileNotification->addPath(FilePath.left(slash));
    else if (slash == 0)
        ATFileNotification->addPath(QStringLiteral("/"));
}

TFrmViewer::TFileStamp TFrmViewer::StampOf(const QString &path)
{
    TFileStamp s;
    struct stat st;
    if (path.isEmpty() || ::stat(ToNativePath(path).constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Size = int64_t(st.st_size);
    s.Inode = uint64_t(st.st_ino);
    s.Device = uint64_t(st.st_dev);
    s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

void TFrmViewer::OnWatchedPathChanged(const QString &)
{
    if (FWatchedFile.isEmpty())
        return;
    const TFileStamp now = StampOf(FWatchedFile);
    if (now.Exists != FWatchedStamp.Exists || now.Size != FWatchedStamp.Size || now.Inode != FWatchedStamp.Inode ||
        now.Device != FWatchedStamp.Device || now.MTimeNs != FWatchedStamp.MTimeNs) {
        FFileHasChanged = true;
        FWatchedStamp = now;
    }
    // After an atomic replace the watch on the old file is gone; follow the
    // name to the new one.
    if (now.Exists && !ATFileNotification->files().contains(FWatchedFile))
        ATFileNotification->addPath(FWatchedFile);
    // A window in front asks at once (once a burst of writes has settled);
    // one behind asks when it comes to the front.
    if (FFileHasChanged && isActiveWindow())
        FReloadCheckTimer->start();
}

void TFrmViewer::ReloadIfNeeded()
{
    if (FCheckingReload)
        return;
    FCheckingReload = true;
    auto done = qScopeGuard([this] { FCheckingReload = false; });

    // A streaming address is never a file; it cannot have been removed.
    const bool removed = !FLongFilePath.isEmpty() && PathKind(FLongFilePath) == TPathKind::None &&
                         !FFileDoesntExistButKeepIt && !FLongFilePath.startsWith(QLatin1String("::{")) &&
                         !IsMMProtocol(FLongFilePath);
    if (removed) {
        const int answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("Viewer_FileDeletedWarning"), TLText("TLViewConfirmFileRemoved"),
            TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiInformation);
        if (answer == mrNo)
            Clear();
        else
            FFileDoesntExistButKeepIt = true;
    } else if (FFileHasChanged && !FFileDoesntExistButKeepIt) {
        // One question for any number of changes: the flag goes down before
        // asking, and a reload starts a fresh watch.
        FFileHasChanged = false;
        const bool standIn = !StandInNotice().isEmpty();
        if (MessageBox(TLText("TLViewConfirmFileChanged"), MB_YESNO | MB_ICONINFORMATION) == mrYes) {
            // The new size and tags go with the new content: the status bar
            // and the Info pane are read again.
            int64_t size = 0;
            if (PathKind(FLongFilePath, &size) == TPathKind::File)
                FFileSize = size;
            FMetadataList.clear();
            // A stand-in's binary view comes back with its notice; of the
            // others, the text-like modes read the file again.
            if (standIn)
                RunModeCommand(FStandInMode);
            else if (FCurrentMode <= vTLmodeRTF)
                RunModeCommand(FCurrentMode);
            ReadMetadata(true);
            CheckSetStatusBar();
        }
    }
    SpTBXMenuSaveAs->setEnabled(!FFileDoesntExistButKeepIt);
    SpTBXMenuExportHTML->setEnabled(!FFileDoesntExistButKeepIt);
}

// ---------------------------------------------------------------------------
// Temporary files

void TFrmViewer::KillFilesViewedInTmp(const QStringList &List)
{
    const QString tmp = GetTLTempFolder();
    if (tmp.isEmpty() || List.isEmpty())
        return;
    const QString tmpCanon = CanonicalPath(tmp);
    if (tmpCanon.isEmpty() || tmpCanon == QLatin1String("/"))
        return;
    const QString inside = tmpCanon + QLatin1Char('/');
    for (const QString &p : List) {
        const QString canon = CanonicalPath(p);
        if (canon.isEmpty() || !canon.startsWith(inside, Qt::CaseSensitive))
            continue;
        struct stat st;
        const QByteArray native = ToNativePath(canon);
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(native.constData());
    }
    // The work folder the first file was extracted into, when it is one of
    // ours and nothing is left in it.
    const QString first = List.first().trimmed();
    const qsizetype slash = first.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    const QString folder = CanonicalPath(first.left(slash));
    if (!folder.startsWith(inside, Qt::CaseSensitive))
        return;
    const QString name = folder.mid(inside.size());
    if (IsWorkFolderName(ToNativePath(name)))
        ::rmdir(ToNativePath(folder).constData());
}
