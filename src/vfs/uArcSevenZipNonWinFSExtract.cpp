// Extraction through a worker: the starter in the user-interface thread, the
// run in the worker, and the routines the binding calls during the run.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zInArchive.h"

#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uArcPathSafety.h"
#include "vfs/uTrdNonFS.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kResultSuccess = 10;
constexpr int kResultAborted = 21;

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool IsCancelled(TTrdNonFS *Sender)
{
    return Sender && Sender->Cancelled();
}

// Whether every folder between the destination and the file's own folder
// that already exists is a real folder: an archive that made a file (a
// former link, say) where it later puts a folder gets the entry refused
// rather than the run aborted.
bool ParentChainIsFolders(const QString &Destination, const QString &File)
{
    QString dir = QFileInfo(File).path();
    const QString root = QDir::cleanPath(Destination);
    while (dir.size() > root.size() && dir.startsWith(root)) {
        struct stat st;
        if (::lstat(ToNativePath(dir).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return false;
        dir = QFileInfo(dir).path();
    }
    return true;
}

} // namespace

// What the progress window reads for the item being written: the position
// of the destination file's descriptor.
class TArcSevenZipNonWinFS::TCurrentStreamPosition final : public TNonFSStreamPosition
{
public:
    THandleStream *Stream = nullptr;
    int64_t Size = 0;
    int64_t StreamPosition() const override { return Stream ? std::max<int64_t>(0, Stream->Seek(0, 1)) : 0; }
    int64_t StreamSize() const override { return Size; }
};

bool TArcSevenZipNonWinFS::GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath,
                                    const QString &dstFullPath, const QString &NonFSRootDir, const QString &FilesMask,
                                    TNonFSActionToEnd ActionToEnd, bool BackGround, bool NoConfirmCollision)
{
    Q_UNUSED(FilesMask);
    auto *trd = new TTrdNonFS();
    trd->ShowDesktopAlert = BackGround;
    trd->Operation = opExtract;
    trd->sOperation = TLText("TLOpsTrdExtract");

    auto *worker = new TArcSevenZipNonWinFS();
    worker->Password = Password;
    try {
        worker->OpenNonWinFS(FLongNonFSPath);
    } catch (...) {
        // Never started: it goes without running any end step.
        delete worker;
        delete trd;
        throw;
    }
    trd->NonWinFSObject = worker;
    trd->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
    trd->DoOverwrite = true;
    trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
    trd->aContainerPath = ContainerPath;
    trd->adstFullPath = dstFullPath;
    trd->aNonFSRootDir = NonFSRootDir;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    // The panel may have let this handler go before the worker ends.
    const std::weak_ptr<TArcSevenZipNonWinFS *> self = FSelf;
    trd->OnTerminate = [self](TTrdNonFS *Sender) {
        if (const auto h = self.lock())
            (*h)->OnThreadTerminates(Sender);
    };

    return RunWorker(trd, !BackGround);
}

void TArcSevenZipNonWinFS::ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths,
                                        const QString &ContainerPath, const QString &dstFullPath,
                                        const QString &NonFSRootDir)
{
    if (!InArchive) {
        Sender->LastOperOnError = true;
        throw ENonWinFSError(FLastErrorMsg.isEmpty() ? TLText("TLUnexpectedError") : FLastErrorMsg);
    }
    FDstExtractDirectory = dstFullPath.endsWith(u'/') ? dstFullPath : dstFullPath + u'/';
    FLastErrorMsg.clear();
    Sender->NbFilesDone = 0;
    FCurrentOutFile.clear();
    FUnfinishedFiles.clear();
    FFolderStamps.clear();
    if (!FStreamPosition)
        FStreamPosition = new TCurrentStreamPosition();

    InArchive->SetProgressCallback(Sender, SevenProgressCallback);
    InArchive->SetPasswordCallback(Sender, SevenGetPasswordCallbackInWorker);
    InArchive->SetFTPConfirmActionCallback(Sender, SevenFTPConfirmActionCallback);

    CreateFilesAndFoldersLists(Sender, true, srcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);

    std::exception_ptr libraryFailure;
    try {
        if (srcFullPaths) {
            // The folders below the selection come too, so they get their
            // archived times and modes; the origin root itself is not one of
            // them (its content lands directly in the destination).
            QSet<QString> wanted(lFileList.begin(), lFileList.end());
            for (const QString &folder : std::as_const(lFolderList))
                if (folder != RootDirOfOrigin && folder + FDelimiter != RootDirOfOrigin)
                    wanted.insert(folder);
            std::vector<uint32_t> indexes;
            indexes.reserve(size_t(lFileList.size()));
            for (qsizetype p = 0; p < FullArcTLNonWinFSList.size(); ++p) {
                const int64_t index = ArchiveIndexOfPosition(p);
                if (index >= 0 && wanted.contains(FullArcTLNonWinFSList.at(p)->FullPath))
                    indexes.push_back(uint32_t(index));
            }
            if (!indexes.empty())
                InArchive->ExtractItems(indexes.data(), uint32_t(indexes.size()), false, Sender,
                                        SevenGetStreamCallBackForIndex);
        } else if (InArchive->GetNumberOfItems() > 0) {
            const uint32_t n = InArchive->GetNumberOfItems();
            std::vector<uint32_t> indexes(n);
            for (uint32_t i = 0; i < n; ++i)
                indexes[i] = i;
            InArchive->ExtractItems(indexes.data(), n, false, Sender, SevenGetStreamCallBackForIndex);
        }
    } catch (...) {
        libraryFailure = std::current_exception();
    }
    ApplyFolderStamps();

    int code = kResultSuccess;
    if (IsCancelled(Sender))
        code = kResultAborted;
    else if (!FLastErrorMsg.isEmpty())
        code = E_FAIL;
    CloseNonWinFS();
    if (code != kResultSuccess || libraryFailure)
        RemoveUnfinishedFiles();

    if (code == kResultSuccess) {
        FLastErrorMsg.clear();
        if (libraryFailure) {
            Sender->LastOperOnError = true;
            std::rethrow_exception(libraryFailure);
        }
        return;
    }
    if (code == kResultAborted) {
        FLastErrorMsg.clear();
        Sender->dmLog.clear();
    }
    if (FLastErrorMsg.isEmpty())
        FLastErrorMsg = ErrorMessage(code);
    if (FLastErrorMsg.isEmpty())
        FLastErrorMsg = TLText("TLUnexpectedError");
    Sender->LastOperOnError = true;
    throw ENonWinFSError(FLastErrorMsg);
}

void TArcSevenZipNonWinFS::ReleaseStreamPosition()
{
    delete FStreamPosition;
    FStreamPosition = nullptr;
}

void TArcSevenZipNonWinFS::RemoveUnfinishedFiles()
{
    if (!FCurrentOutFile.isEmpty())
        FUnfinishedFiles << FCurrentOutFile;
    FCurrentOutFile.clear();
    for (const QString &f : std::as_const(FUnfinishedFiles))
        ::unlink(ToNativePath(f).constData());
    FUnfinishedFiles.clear();
}

void TArcSevenZipNonWinFS::ApplyFolderStamps()
{
    // Deepest first: stamping a folder must come after its sub-folders are
    // stamped, which touches nothing of the parent's time.
    std::sort(FFolderStamps.begin(), FFolderStamps.end(),
              [](const TFolderStamp &a, const TFolderStamp &b) { return a.Path.size() > b.Path.size(); });
    for (const TFolderStamp &f : FFolderStamps) {
        ApplyArchiveAttributes(f.Path, f.Attributes);
        if (f.Time.dwLowDateTime != 0 || f.Time.dwHighDateTime != 0)
            SetFileLastWriteTime(f.Path, f.Time);
    }
    FFolderStamps.clear();
}

int32_t TArcSevenZipNonWinFS::DoGetStreamForIndex(TTrdNonFS *Sender, uint32_t index, ISequentialOutStream **OutStream)
{
    *OutStream = nullptr;
    const qsizetype pos = PositionOfArchiveIndex(index);
    if (pos < 0 || pos >= FullArcTLNonWinFSList.size())
        return S_OK;
    const PFSItem item = FullArcTLNonWinFSList.at(pos);
    return DoGetStreamForPath(Sender, item->FullPath, uint64_t(item->UnpSize), item->FileData.dwFileAttributes,
                              item->FileTime, OutStream);
}

int32_t TArcSevenZipNonWinFS::DoGetStreamForPath(TTrdNonFS *Sender, const QString &aPath, uint64_t Size, uint32_t Attr,
                                                 const FILETIME &Date, ISequentialOutStream **OutStream)
{
    *OutStream = nullptr;
    if (IsCancelled(Sender))
        return S_FALSE;
    const QString destination = CreateDestPath(aPath, FDstExtractDirectory);
    if (destination.isEmpty()) {
        // Refused (it would land outside): logged, the run goes on.
        NoteRefusedPath(Sender, aPath);
        return S_OK;
    }
    if (Attr & kNonFSAttrDirectory) {
        const TCreateDirResult made = TLForceDirectories(destination);
        if (made == cdrDone || made == cdrAlreadyExists)
            FFolderStamps.push_back({destination, Date, Attr});
        return S_OK;
    }
    if (!ParentChainIsFolders(FDstExtractDirectory, destination)) {
        NoteRefusedPath(Sender, aPath);
        return S_OK;
    }

    THandleStream *file = nullptr;
    const int32_t hr = DoGetDestStream(Sender, destination, false, file);
    if (file) {
        Sender->CurFilenameTo = destination;
        Sender->CurFilenameFrom = aPath;
        Sender->CurFileVolToHandle = int64_t(Size);
        Sender->CurFileVolDone = 0;
        if (!file->SetSize(int64_t(Size)) || file->Seek(0, 0) != 0) {
            const int err = errno;
            FLastErrorMsg = ErrnoText(err) + QStringLiteral("\r\n") + TLText("TLOpsTrdErrTermination");
            delete file;
            ::unlink(ToNativePath(Sender->CurFilenameTo).constData());
            Sender->dmAnyMessage = FLastErrorMsg;
            Sender->DisplayMessage(msgError, destination, FDstExtractDirectory);
            Sender->TerminateThread();
            FLastErrorMsg.clear();
            return S_FALSE;
        }
        FStreamPosition->Stream = file;
        FStreamPosition->Size = int64_t(Size);
        Sender->CurStream = FStreamPosition;
        FCurrentOutFile = Sender->CurFilenameTo;
        auto *stream = new T7zStream(file, Sender->CurFilenameTo, false, Sender, Seven7zStreamFreedCallback, soOwned,
                                     true, Date.dwLowDateTime, Date.dwHighDateTime, Attr);
        stream->AddRef();
        *OutStream = static_cast<IOutStream *>(stream);
        Sender->NbFilesDone += 1;
        return S_OK;
    }
    if (hr == S_OK) {
        Sender->CurStream = nullptr;
        return S_OK;
    }
    FLastErrorMsg = FLastErrorMsg + QStringLiteral("\r\n") + TLText("TLOpsTrdErrTermination");
    Sender->CurStream = nullptr;
    Sender->dmAnyMessage = FLastErrorMsg;
    Sender->DisplayMessage(msgError, destination, FDstExtractDirectory);
    Sender->TerminateThread();
    FLastErrorMsg.clear();
    return S_OK;
}

int32_t TArcSevenZipNonWinFS::DoGetDestStream(TTrdNonFS *Sender, QString FileName, bool CompleteWithDestFolder,
                                              THandleStream *&OutStream)
{
    OutStream = nullptr;
    Sender->CurStream = nullptr;
    int32_t result = S_FALSE;
    const bool isFolder = FileName.startsWith(u'*');
    if (isFolder)
        FileName.remove(0, 1);
    // Only the separator and NUL cannot stand in a name here: each part is
    // cleaned on its own.
    QStringList parts = FileName.split(u'/');
    for (QString &p : parts)
        p = RemoveInvalidCharFromName(p, u'_');
    FileName = parts.join(u'/');
    if (FNonWinFSType == nwtFTP)
        Sender->CurFilenameFrom = FPath + FileName;
    if (CompleteWithDestFolder) {
        const QString base = Sender->adstFullPath.endsWith(u'/') ? Sender->adstFullPath : Sender->adstFullPath + u'/';
        FileName = base + FileName;
    }
    if (isFolder) {
        TLForceDirectories(FileName);
        return S_OK;
    }
    TLForceDirectories(QFileInfo(FileName).path());
    FileName = GetabsolutePath(FileName);

    QString target = FileName;
    const QByteArray native = ToNativePath(FileName);
    struct stat st;
    bool exists = ::lstat(native.constData(), &st) == 0;
    if (exists) {
        const TExistingDestinationOutcome out = Sender->DecideExistingDestination(FileName);
        if (!out.Write)
            return S_OK;
        target = out.Target.isEmpty() ? FileName : out.Target;
        if (target != FileName)
            exists = ::lstat(ToNativePath(target).constData(), &st) == 0;
    }
    Sender->CurFilenameTo = target;
    const QByteArray targetNative = ToNativePath(target);
    // A read-only file is made writable by its owner before it is replaced.
    if (exists && ::lstat(targetNative.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(targetNative.constData(), (st.st_mode & 07777) | S_IWUSR);
    THandleStream *file = THandleStream::Create(target);
    if (!file) {
        const int err = errno;
        OutStream = nullptr;
        Sender->CurStream = nullptr;
        FLastErrorMsg = target + QStringLiteral("\r\n") + ErrnoText(err);
        return S_FALSE;
    }
    OutStream = file;
    result = S_OK;
    Sender->CurStream = nullptr;
    return result;
}

int32_t TArcSevenZipNonWinFS::DoProgress(TTrdNonFS *Sender, bool Total, int64_t Value)
{
    if (!Total && Value < 0) {
        const int64_t n = -Value - 1;
        switch (n) {
        case NExtOperationResult::kOK:
            break;
        case NExtOperationResult::kUnSupportedMethod:
            FLastErrorMsg = TLText("TLArcErrUnsuppMethod");
            break;
        case NExtOperationResult::kDataError:
        case NExtOperationResult::kUnexpectedEnd:
        case NExtOperationResult::kDataAfterEnd:
        case NExtOperationResult::kHeadersError:
            FLastErrorMsg = TLText("TLArcErrBadData");
            break;
        case NExtOperationResult::kCRCError:
        case NExtOperationResult::kUnavailable:
        case NExtOperationResult::kIsNotArc:
            FLastErrorMsg = TLText("TLArcErrBadArchive");
            break;
        case NExtOperationResult::kWrongPassword:
            FLastErrorMsg = TLText("TLArcErrOpenArc");
            break;
        case NExtOperationResult::kFTPError:
            FLastErrorMsg = TLText("TLArcErrCmdFTP");
            break;
        default:
            FLastErrorMsg = TLText("TLUnexpectedError");
            break;
        }
        if (n == NExtOperationResult::kOK) {
            FCurrentOutFile.clear();
        } else if (!FCurrentOutFile.isEmpty()) {
            FUnfinishedFiles << FCurrentOutFile;
            FCurrentOutFile.clear();
        }
        if (!FLastErrorMsg.isEmpty() && n != NExtOperationResult::kOK) {
            Sender->LastOperOnError = true;
            Sender->TerminateThread();
            if (!Sender->dmLog.isEmpty())
                Sender->dmLog += QStringLiteral("\r\n");
            Sender->dmLog += Sender->CurFilenameFrom + QStringLiteral(" - ") + FLastErrorMsg;
        }
        return S_OK;
    }
    // The window pauses the run while it asks whether to cancel.
    if (Sender->CheckPoint())
        return S_FALSE;
    if (Total) {
        Sender->VolTotalToDo = Value;
        FArcTickLastUpdate = QDateTime();
    } else if (Value != 0) {
        Sender->VolTotalDone = Value;
        Sender->CurFileVolDone += Value - int64_t(FLastFilePosTaken);
        FLastFilePosTaken = uint64_t(Value);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!FArcTickLastUpdate.isValid() || FArcTickLastUpdate.msecsTo(now) > 1000) {
        Sender->SynchronizeUpdateForm();
        FArcTickLastUpdate = now;
    }
    return S_OK;
}

int32_t SevenProgressCallback(void *Sender, bool Total, int64_t Value)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return S_OK;
    try {
        const int32_t hr = static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject)->DoProgress(trd, Total, Value);
        // The library reads S_FALSE as "go on"; a cancelled run must stop
        // inside the entry being written.
        return hr == S_FALSE ? E_ABORT : hr;
    } catch (...) {
        return E_FAIL;
    }
}

int32_t SevenGetStreamCallBackForIndex(void *Sender, uint32_t index, ISequentialOutStream **OutStream)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!OutStream)
        return E_INVALIDARG;
    *OutStream = nullptr;
    if (!trd || !trd->NonWinFSObject)
        return S_OK;
    try {
        return static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject)->DoGetStreamForIndex(trd, index, OutStream);
    } catch (...) {
        return E_FAIL;
    }
}

void Seven7zStreamFreedCallback(void *Sender)
{
    if (auto *trd = static_cast<TTrdNonFS *>(Sender))
        trd->CurStream = nullptr;
}

int32_t SevenGetPasswordCallbackInWorker(void *Sender, QString &Password)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd)
        return S_FALSE;
    try {
        if (trd->QueryPassWord() == TformGetPassword::mrOk) {
            Password = trd->Password();
            return S_OK;
        }
        trd->TerminateThread();
        return S_FALSE;
    } catch (...) {
        trd->TerminateThread();
        return S_FALSE;
    }
}

unsigned SevenFTPConfirmActionCallback(void *Sender, const QList<TBtnType> &Buttons, TDlgType DialogType,
                                       const QString &Title, const QString &Text)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd)
        return dmmrNone;
    try {
        TBtnTypes set;
        for (TBtnType b : Buttons)
            set << b;
        return unsigned(trd->DisplayMessageDirect(set, DialogType, Text, QString(), Title));
    } catch (...) {
        return dmmrNone;
    }
}
