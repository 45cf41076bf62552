// Extraction through a worker: the starter in the user-interface thread, the
// run in the worker, and the routines the binding calls during the run.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zInArchive.h"

#include "fileops/TLSafeFileWriter.h"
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
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// How many names the archive folder the user extracts from has: they are
// left out of each entry's destination ("." names nothing).
int ComponentCount(const QString &folder)
{
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return int(parts.size());
}

// Reads what a descriptor holds from its start (a link target: small).
QByteArray ReadAllFrom(int fd)
{
    QByteArray data;
    char buf[4096];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof(buf), pos);
        if (n <= 0 || data.size() > 65536)
            break;
        data.append(buf, n);
        pos += n;
    }
    return data;
}

} // namespace

// The state of one extraction run: the entry whose data is being written
// (it gets its name only once the library reports it whole), the links met
// (made after every file of the run, so no entry is ever written through a
// link the archive made) and the umask's mode for files without one.
class TArcSevenZipNonWinFS::TExtractRun
{
public:
    struct TLink
    {
        QString Entry;     // as the archive names it
        QString Path;      // below the destination
        QByteArray Target; // as stored
        FILETIME Time;
    };
    TSafeFileWriter Writer;
    bool Replace = false; // the user agreed to replace what is at the name
    FILETIME Time{0, 0};
    // A link entry whose target comes as its data: written to memory.
    int LinkData = -1;
    std::optional<TLink> LinkBeingRead;
    std::vector<TLink> Links;
    // An entry the library reported as failed, and the library's word for it.
    bool EntryFailed = false;
    QString Failure;
    // Set while the entry met by the stream routine is a link (and its
    // target when the archive stores it apart from the data).
    bool NextIsLink = false;
    QByteArray NextLinkTarget;
    mode_t NewFileMode = 0644;
    QSet<QString> SweptFolders;

    void DropLinkData()
    {
        if (LinkData >= 0)
            ::close(LinkData);
        LinkData = -1;
        LinkBeingRead.reset();
    }
    ~TExtractRun() { DropLinkData(); }
};

// What the progress window reads for the item being written: the position
// of the destination file's descriptor. Only the number is kept: the library
// frees the stream object on the worker whenever it is done with the entry,
// and a stale number at worst shows a wrong position for a moment.
class TArcSevenZipNonWinFS::TCurrentStreamPosition final : public TNonFSStreamPosition
{
public:
    std::atomic<int> Fd{-1};
    std::atomic<int64_t> Size{0};
    int64_t StreamPosition() const override
    {
        const int fd = Fd.load();
        return fd >= 0 ? std::clamp<int64_t>(::lseek(fd, 0, SEEK_CUR), 0, Size.load()) : 0;
    }
    int64_t StreamSize() const override { return Size.load(); }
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
    FFolderStamps.clear();
    if (!FStreamPosition)
        FStreamPosition = new TCurrentStreamPosition();
    delete FExtractRun;
    FExtractRun = new TExtractRun();
    FExtractRun->NewFileMode = DefaultNewFileMode();
    const QString archive = FLongNonFSPath;

    InArchive->SetProgressCallback(Sender, SevenProgressCallback);
    InArchive->SetPasswordCallback(Sender, SevenGetPasswordCallbackInWorker);
    InArchive->SetFTPConfirmActionCallback(Sender, SevenFTPConfirmActionCallback);

    // Folders are made as their entries come, each below the destination
    // without following links: a refused entry leaves nothing behind.
    const TCreateDirResult destMade = TLForceDirectories(dstFullPath);
    if (destMade != cdrDone && destMade != cdrAlreadyExists) {
        Sender->LastOperOnError = true;
        throw ENonWinFSError(TLFillPercentS(TLText("TLOpsTrdErrCreateDir"), {dstFullPath}));
    }
    // (A server's downloads make their folders up front, through their own road.)
    const bool ftp = FNonWinFSType == nwtFTP;
    CreateFilesAndFoldersLists(Sender, ftp, srcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);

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
                if (index >= 0 && wanted.contains(FullArcTLNonWinFSList.at(p)->FullPath()))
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
    // An entry cut short never gets a name.
    FExtractRun->Writer.Discard();
    FExtractRun->DropLinkData();
    if (!libraryFailure && !IsCancelled(Sender))
        MakePendingLinks(Sender);
    // After the links too: making one changes its folder's time.
    ApplyFolderStamps();

    int code = kResultSuccess;
    if (IsCancelled(Sender))
        code = kResultAborted;
    else if (!FLastErrorMsg.isEmpty())
        code = E_FAIL;
    CloseNonWinFS();

    // A run stopped by the archive itself says which archive and why, in
    // the library's words; the log names the entry.
    QString stoppedBy;
    if (ftp) {
        // A server's session reports through its own log.
    } else if (FExtractRun->EntryFailed)
        stoppedBy = FExtractRun->Failure;
    else if (libraryFailure && code != kResultAborted) {
        try {
            std::rethrow_exception(libraryFailure);
        } catch (const Exception &e) {
            stoppedBy = e.Message();
        } catch (const std::exception &e) {
            stoppedBy = QString::fromLocal8Bit(e.what());
        } catch (...) {
            stoppedBy = TLText("TLUnexpectedError");
        }
    }
    if (!stoppedBy.isEmpty()) {
        FLastErrorMsg = TLFillPercentS(TLText("TLArcErrExtractStopped"), {archive, stoppedBy});
        Sender->LastOperOnError = true;
        throw ENonWinFSError(FLastErrorMsg);
    }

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
    delete FExtractRun;
    FExtractRun = nullptr;
}

void TArcSevenZipNonWinFS::NoteEntry(TTrdNonFS *Sender, const QString &ItemPath, const QString &What)
{
    FLastErrorMsg = ItemPath + QStringLiteral("\r\n") + What;
    if (!Sender)
        return;
    Sender->dmLog += ItemPath + QStringLiteral(" - ") + What + QStringLiteral("\r\n");
    Sender->LastOperOnError = true;
    Sender->NbProblems.fetch_add(1);
}

void TArcSevenZipNonWinFS::FinishEntry(TTrdNonFS *Sender, bool Whole)
{
    TExtractRun &run = *FExtractRun;
    if (run.LinkBeingRead) {
        if (Whole) {
            run.LinkBeingRead->Target = ReadAllFrom(run.LinkData);
            run.Links.push_back(*run.LinkBeingRead);
        }
        run.DropLinkData();
        return;
    }
    if (!run.Writer.Active())
        return;
    if (!Whole) {
        run.Writer.Discard();
        return;
    }
    SetHandleLastWriteTime(run.Writer.Fd(), run.Time);
    int err = run.Writer.CloseData();
    if (err == 0)
        err = run.Writer.Commit(run.Replace);
    if (err == EEXIST) {
        // The name was taken while the entry was written: asked about as
        // any existing file is.
        const TExistingDestinationOutcome out = Sender->DecideExistingDestination(run.Writer.FinalPath());
        if (!out.Write) {
            run.Writer.Discard();
            return;
        }
        if (!out.Target.isEmpty())
            run.Writer.SetFinalPath(out.Target);
        struct stat st;
        err = run.Writer.Commit(::lstat(ToNativePath(run.Writer.FinalPath()).constData(), &st) == 0);
    }
    if (err != 0) {
        const QString path = run.Writer.FinalPath();
        run.Writer.Discard();
        run.EntryFailed = true;
        run.Failure = path + QStringLiteral("\r\n") + ErrnoText(err);
        Sender->LastOperOnError = true;
        Sender->TerminateThread();
        if (!Sender->dmLog.isEmpty())
            Sender->dmLog += QStringLiteral("\r\n");
        Sender->dmLog += Sender->CurFilenameFrom + QStringLiteral(" - ") + ErrnoText(err);
    }
}

void TArcSevenZipNonWinFS::MakePendingLinks(TTrdNonFS *Sender)
{
    TExtractRun &run = *FExtractRun;
    for (const TExtractRun::TLink &link : run.Links) {
        if (IsCancelled(Sender))
            return;
        const int parent = ArchiveEntryParentBeneath(FDstExtractDirectory, link.Path, true);
        if (parent < 0) {
            NoteEntry(Sender, link.Entry, TLText("TLArcErrThroughLink"));
            continue;
        }
        ::close(parent);
        QString target = link.Path;
        struct stat st;
        bool replace = ::lstat(ToNativePath(target).constData(), &st) == 0;
        if (replace && S_ISDIR(st.st_mode)) {
            NoteEntry(Sender, link.Entry, TLText("TLArcErrFolderInTheWay"));
            continue;
        }
        if (replace) {
            const TExistingDestinationOutcome out = Sender->DecideExistingDestination(target);
            if (!out.Write)
                continue;
            if (!out.Target.isEmpty() && out.Target != target) {
                target = out.Target;
                replace = ::lstat(ToNativePath(target).constData(), &st) == 0;
            }
        }
        Sender->CurFilenameFrom = link.Entry;
        Sender->CurFilenameTo = target;
        int err = run.Writer.BeginMade(target, [&](const QByteArray &tmp) {
            return ::symlink(link.Target.constData(), tmp.constData()) == 0 ? 0 : errno;
        });
        if (err == 0) {
            // The link's own time, never its target's.
            SetFileLastWriteTime(run.Writer.TemporaryPath(), link.Time);
            err = run.Writer.Commit(replace);
        } else if (err != EEXIST && err != ENOENT && err != ENOSPC && err != EDQUOT) {
            // No links on this file system: a plain file holding the target,
            // with the mode of any new file (a link's 0777 would make it
            // writable by everyone), and said in the end report.
            err = run.Writer.Begin(target, run.NewFileMode);
            if (err == 0 &&
                ::write(run.Writer.Fd(), link.Target.constData(), size_t(link.Target.size())) != link.Target.size())
                err = errno ? errno : EIO;
            if (err == 0) {
                SetHandleLastWriteTime(run.Writer.Fd(), link.Time);
                err = run.Writer.Commit(replace);
                if (err == 0)
                    NoteEntry(Sender, link.Entry, TLText("TLArcErrLinkAsFile"));
            }
        }
        if (err != 0) {
            run.Writer.Discard();
            NoteEntry(Sender, link.Entry, target + QStringLiteral("\r\n") + ErrnoText(err));
        }
    }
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
    // The archive's own name for the entry, byte for byte (the listing
    // shows it with line breaks dropped and without a leading "/").
    QString entry = InArchive ? InArchive->GetItemPath(index) : QString();
    while (entry.size() > 1 && entry.endsWith(u'/'))
        entry.chop(1);
    if (entry.isEmpty())
        entry = item->FullPath(); // a single stream without a stored name
    const uint32_t attr = item->FileData.dwFileAttributes;
    if (FExtractRun) {
        FExtractRun->NextIsLink = (attr & FILE_ATTRIBUTE_UNIX_EXTENSION) && ((attr >> 16) & S_IFMT) == S_IFLNK;
        FExtractRun->NextLinkTarget.clear();
        if (InArchive) {
            PROPVARIANT link = InArchive->GetItemProp(index, kpidSymLink);
            if (link.vt == VT_BSTR && link.bstrVal && link.bstrVal[0]) {
                FExtractRun->NextIsLink = true;
                FExtractRun->NextLinkTarget = ToNativePath(WideToPath(link.bstrVal));
            }
            InArchive->ClearItemProp(link);
        }
    }
    return DoGetStreamForPath(Sender, entry, uint64_t(item->Details().UnpSize), attr, item->Details().FileTime,
                              OutStream);
}

int32_t TArcSevenZipNonWinFS::DoGetStreamForPath(TTrdNonFS *Sender, const QString &aPath, uint64_t Size, uint32_t Attr,
                                                 const FILETIME &Date, ISequentialOutStream **OutStream)
{
    *OutStream = nullptr;
    if (IsCancelled(Sender))
        return S_FALSE;
    if (!FExtractRun) {
        FExtractRun = new TExtractRun();
        FExtractRun->NewFileMode = DefaultNewFileMode();
    }
    TExtractRun &run = *FExtractRun;
    // An entry whose result never came is not known to be whole.
    run.Writer.Discard();
    run.DropLinkData();
    const bool isLink = run.NextIsLink && !(Attr & kNonFSAttrDirectory);
    const QByteArray storedTarget = run.NextLinkTarget;
    run.NextIsLink = false;
    run.NextLinkTarget.clear();

    // The one rule for every entry: inside the destination or nowhere, and
    // every entry that does not land where its path reads is reported.
    const TArchiveEntryPlace place = PlaceArchiveEntry(FDstExtractDirectory, aPath, ComponentCount(RootDirOfOrigin));
    if (place.How == TArchiveEntryPlacement::Root && (Attr & kNonFSAttrDirectory))
        return S_OK; // "./": the destination itself
    if (place.How == TArchiveEntryPlacement::Refused || place.How == TArchiveEntryPlacement::Root) {
        NoteRefusedPath(Sender, aPath);
        return S_OK;
    }
    const QString destination = place.Path;
    if (place.How == TArchiveEntryPlacement::Mapped)
        NoteEntry(Sender, aPath, TLFillPercentS(TLText("TLArcErrEntryMapped"), {destination}));

    if (Attr & kNonFSAttrDirectory) {
        const int dir = ArchiveEntryFolderBeneath(FDstExtractDirectory, destination, true);
        if (dir < 0) {
            NoteEntry(Sender, aPath, TLText("TLArcErrThroughLink"));
            return S_OK;
        }
        ::close(dir);
        FFolderStamps.push_back({destination, Date, Attr});
        return S_OK;
    }
    // The folders on the way are real folders below the destination, never
    // links (those of this archive are made only at the end of the run).
    const int parent = ArchiveEntryParentBeneath(FDstExtractDirectory, destination, true);
    if (parent < 0) {
        NoteEntry(Sender, aPath, TLText("TLArcErrThroughLink"));
        return S_OK;
    }
    ::close(parent);

    if (isLink) {
        TExtractRun::TLink link{aPath, destination, storedTarget, Date};
        if (!storedTarget.isEmpty()) {
            run.Links.push_back(link);
            return S_OK;
        }
        // The target is the entry's data: read into memory.
        run.DropLinkData();
        run.LinkData = ::memfd_create("trovelander-link", MFD_CLOEXEC);
        if (run.LinkData < 0)
            return S_OK;
        run.LinkBeingRead = link;
        auto *stream = new T7zStream(new THandleStream(run.LinkData, false), destination, false, Sender,
                                     Seven7zStreamFreedCallback, soOwned);
        stream->AddRef();
        *OutStream = static_cast<IOutStream *>(stream);
        return S_OK;
    }

    QString target = destination;
    // What a run killed before left in the folder goes first (where the file
    // system made temporaries of ours rather than files without a name).
    const QString folder = QFileInfo(target).path();
    if (!run.SweptFolders.contains(folder)) {
        run.SweptFolders.insert(folder);
        TSafeFileWriter::SweepStaleTemporaries(folder);
    }
    struct stat st;
    bool exists = ::lstat(ToNativePath(target).constData(), &st) == 0;
    if (exists) {
        const TExistingDestinationOutcome out = Sender->DecideExistingDestination(target);
        if (!out.Write) {
            Sender->CurStream = nullptr;
            return S_OK;
        }
        if (!out.Target.isEmpty() && out.Target != target) {
            target = out.Target;
            exists = ::lstat(ToNativePath(target).constData(), &st) == 0;
        }
    }
    Sender->CurFilenameTo = target;
    Sender->CurFilenameFrom = aPath;
    Sender->CurFileVolToHandle = int64_t(Size);
    Sender->CurFileVolDone = 0;
    // The data goes into a file that has no name until the library reports
    // it whole; an existing file is replaced only then, in one rename.
    const int err = run.Writer.Begin(target, ArchiveAttributesMode(Attr, run.NewFileMode));
    if (err != 0) {
        FLastErrorMsg = target + QStringLiteral("\r\n") + ErrnoText(err) + QStringLiteral("\r\n") +
                        TLText("TLOpsTrdErrTermination");
        Sender->CurStream = nullptr;
        Sender->dmAnyMessage = FLastErrorMsg;
        Sender->DisplayMessage(msgError, target, FDstExtractDirectory);
        Sender->TerminateThread();
        FLastErrorMsg.clear();
        return S_OK;
    }
    run.Replace = exists;
    run.Time = Date;
    auto *file = new THandleStream(run.Writer.Fd(), false);
    FStreamPosition->Fd = run.Writer.Fd();
    FStreamPosition->Size = int64_t(Size);
    Sender->CurStream = FStreamPosition;
    auto *stream = new T7zStream(file, target, false, Sender, Seven7zStreamFreedCallback, soOwned);
    stream->AddRef();
    *OutStream = static_cast<IOutStream *>(stream);
    Sender->NbFilesDone += 1;
    return S_OK;
}

int32_t TArcSevenZipNonWinFS::DoGetDestStream(TTrdNonFS *Sender, QString FileName, bool CompleteWithDestFolder,
                                              THandleStream *&OutStream)
{
    OutStream = nullptr;
    Sender->CurStream = nullptr;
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
    // Never a file opened in place: extraction, downloads and new archives
    // write theirs through the safe writer, named only once whole.
    FLastErrorMsg = FileName + QStringLiteral("\r\n") + ErrnoText(EINVAL);
    return S_FALSE;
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
        if (FExtractRun) {
            FinishEntry(Sender, n == NExtOperationResult::kOK);
            if (n != NExtOperationResult::kOK && !FLastErrorMsg.isEmpty()) {
                FExtractRun->EntryFailed = true;
                FExtractRun->Failure = FLastErrorMsg;
            }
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
