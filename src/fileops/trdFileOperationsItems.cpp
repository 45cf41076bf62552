#include "fileops/trdFileOperationsItems.h"

#include "fileops/TLFileOpPaths.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libVolumes.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLTrash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace fileops;

namespace {

bool IsLockError(int error)
{
    return error == EBUSY || error == ETXTBSY || error == EACCES || error == EPERM;
}

} // namespace

void TFileOpPolicies::ApplyAnswer(TDlgMessModalResult answer)
{
    switch (answer) {
    case dmmrNoToAll:
        ActOnDirNotEmpty = 0;
        ActOnExistingDestination = 0;
        ActOnReadOnly = 0;
        ActOnSystemHidden = 0;
        break;
    case dmmrYesToAll:
        ActOnDirNotEmpty = 1;
        ActOnExistingDestination = 1;
        ActOnReadOnly = 1;
        ActOnSystemHidden = 1;
        ActOnNoDiskSpace = 1;
        break;
    case dmmrIgnoreAll:
        ActOnCannotReadFile = 1;
        ActOnCannotDelete = 1;
        ActOnLockedFile = 1;
        ActOnNoDiskSpace = 0;
        break;
    default:
        break;
    }
}

void TFileOpCounters::AddProblem(const QString &item)
{
    ++NbProblems;
    std::lock_guard<std::mutex> lock(FProblemLock);
    if (FProblemItems.size() < kProblemNamesKept && !FProblemItems.contains(item))
        FProblemItems.append(item);
}

QStringList TFileOpCounters::ProblemItems() const
{
    std::lock_guard<std::mutex> lock(FProblemLock);
    return FProblemItems;
}

TFileOpQuestionInfo FileOpQuestionInfo(TFileOpQuestionKind kind)
{
    using K = TFileOpQuestionKind;
    const TBtnTypes confirmAll{btYes, btNo, btCancel, btNoToAll, btYesToAll};
    TBtnTypes errorAll{btCancel, btRetry, btIgnore, btIgnoreAll};
    // The questions about a refusal of the system offer to try again with
    // administrator rights, where something on this system can raise them.
    const bool elevate = TLElevationAvailable();
    const auto withElevate = [elevate](TBtnTypes set) {
        if (elevate)
            set << btElevate;
        return set;
    };
    errorAll = withElevate(errorAll);
    switch (kind) {
    case K::DirNotEmpty:
        return {"TLOpsTrdDeleteNonEmptyDir", dtConfirmation, confirmAll};
    case K::CreateDirCollision:
        return {"TLOpsTrdErrCreateDirCollision", dtError, {btCancel, btRename}};
    case K::CreateDir:
        return {"TLOpsTrdErrCreateDir", dtError, withElevate({btCancel})};
    case K::CreateFileCollision:
        return {"TLOpsTrdErrCreateFileCollision", dtError, {btIgnore, btRename}};
    case K::Overwrite:
        return {"TLOpsTrdErrCreateCollision", dtConfirmation, {btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}};
    case K::CannotRead:
        return {"TLOpsTrdErrCantRead", dtError, withElevate({btCancel, btIgnore, btIgnoreAll})};
    case K::DiskFull:
        return {"TLOpsTrdErrDiskFullBestEffort", dtConfirmation, {btYes, btCancel, btIgnore, btYesToAll, btIgnoreAll}};
    case K::CreateFile:
        return {"TLOpsTrdErrCreateFile", dtError, withElevate({btYes, btCancel})};
    case K::ReadError:
        return {"TLOpsTrdErrFileRead", dtError, withElevate({btYes, btCancel})};
    case K::WriteError:
        return {"TLOpsTrdErrFileWrite", dtError, withElevate({btYes, btCancel})};
    case K::RecycleError:
        return {"TLOpsTrdErrFileDelete", dtError, withElevate({btYes, btNo})};
    case K::DeleteError:
        return {"TLOpsTrdErrFileDelete", dtError, errorAll};
    case K::FolderDeleteError:
        return {"TLOpsTrdErrFolderDelete", dtError, errorAll};
    case K::ReadOnly:
        return {"TLOpsTrdConfirmReadOnly", dtConfirmation, confirmAll};
    case K::SystemHidden:
        return {"TLOpsTrdConfirmSystemHidden", dtConfirmation, confirmAll};
    case K::CreateDstDir:
        return {"TLOpsTrdConfirmCreateDstDir", dtConfirmation, {btOK, btCancel}};
    }
    return {"TLOpsTrdErrUnk", dtError, {btOK}};
}

TFileOperationItems::TFileOperationItems(TFileSystem &fs, IFileOpQuestions &questions, std::atomic<bool> &cancel,
                                         TFileOpPolicies &policies, TFileOpCounters &counters)
    : VolumeNukesOnDelete(GetVolumeNukeOnDelete), FFS(fs), FQuestions(questions), FCancel(cancel), FPolicies(policies),
      FCounters(counters), FWriter(fs)
{
}

TDlgMessModalResult TFileOperationItems::Ask(TFileOpQuestionKind kind, const QString &arg1, const QString &arg2,
                                             const QString &fileToRename, QString *renamedPath, const QString &note,
                                             std::optional<TBtnType> defaultButton)
{
    const TFileOpQuestionInfo info = FileOpQuestionInfo(kind);
    TFileOpQuestion q;
    q.Kind = kind;
    q.Msg = TLFillPercentS(TLText(info.TextName), {arg1, arg2});
    if (!note.isEmpty())
        q.Msg += QStringLiteral("\r\n") + note;
    // The folder question has no place of its own for the system's reason.
    if (kind == TFileOpQuestionKind::CreateDir && !arg2.isEmpty())
        q.Msg += QStringLiteral("\r\n") + arg2;
    q.MsgType = info.Type;
    q.Buttons = info.Buttons;
    q.FileToRename = fileToRename;
    q.DefaultButton = defaultButton;
    if (kind == TFileOpQuestionKind::DiskFull)
        q.Title = TLText("TLOpsTrdErrDiskFullTitle");
    else if (info.Type == dtError && kind != TFileOpQuestionKind::CreateFileCollision &&
             kind != TFileOpQuestionKind::CreateDirCollision && kind != TFileOpQuestionKind::CannotRead)
        q.Title = TLText("TLUnexpectedError");
    FQuestions.Ask(q);
    // An answer the question does not offer counts as none.
    static const std::pair<TDlgMessModalResult, TBtnType> offered[] = {{dmmrYes, btYes},
                                                                       {dmmrNo, btNo},
                                                                       {dmmrOK, btOK},
                                                                       {dmmrCancel, btCancel},
                                                                       {dmmrRetry, btRetry},
                                                                       {dmmrIgnore, btIgnore},
                                                                       {dmmrNoToAll, btNoToAll},
                                                                       {dmmrYesToAll, btYesToAll},
                                                                       {dmmrRename, btRename},
                                                                       {dmmrIgnoreAll, btIgnoreAll},
                                                                       {dmmrTryElevated, btElevate}};
    for (const auto &[answer, button] : offered)
        if (q.Answer == answer && !q.Buttons.Contains(button))
            return dmmrNone;
    if (q.Answer == dmmrTryElevated)
        FElevation = kind == TFileOpQuestionKind::DeleteError || kind == TFileOpQuestionKind::FolderDeleteError
                         ? osElevateDelSrc
                         : osElevate;
    if (q.Answer == dmmrRename) {
        // A rename needs an absolute path other than the offered one.
        if (!renamedPath || !q.RenamedPath.startsWith(u'/') || q.RenamedPath == fileToRename)
            return dmmrNone;
        *renamedPath = q.RenamedPath;
    }
    return q.Answer;
}

void TFileOperationItems::Snapshot()
{
    FQuestions.Snapshot();
}

void TFileOperationItems::CountDone(int64_t volume)
{
    FCounters.VolDone += volume;
    ++FCounters.NbDoneFiles;
    FCounters.CurrentFileSize = 1;
    FCounters.CurrentFileProgress = 0;
    FCounters.TickLastUpdate = 0;
    Snapshot();
}

void TFileOperationItems::IgnoreFileButCountIt(int64_t fileSize)
{
    FCounters.VolDone += fileSize;
    FCounters.CurrentFileProgress = 0;
    ++FCounters.NbDoneFiles;
    FCounters.TickLastUpdate = 0;
    Snapshot();
}

TDlgMessModalResult TFileOperationItems::LockCheck(const QString &path, int error)
{
    if (!IsLockError(error))
        return dmmrNone;
    TDlgMessModalResult r = FQuestions.CheckLockedFile(path, FPolicies.ActOnLockedFile == 2);
    if (r == dmmrIgnoreAll)
        FPolicies.ActOnLockedFile = 1;
    return r;
}

TFileOperationItems::TLockOutcome TFileOperationItems::ResolveLock(const QString &path, int error,
                                                                   int64_t skippedVolume)
{
    switch (LockCheck(path, error)) {
    case dmmrOK:
        return TLockOutcome::Retry;
    case dmmrCancel:
        SetCancel();
        return TLockOutcome::Cancelled;
    case dmmrIgnore:
    case dmmrIgnoreAll:
        Problem(path);
        if (skippedVolume >= 0)
            IgnoreFileButCountIt(skippedVolume);
        return TLockOutcome::Skipped;
    default:
        return TLockOutcome::NotLocked;
    }
}

std::optional<TOperationStatus> TFileOperationItems::Stopped(TLockOutcome lock)
{
    if (lock == TLockOutcome::Cancelled)
        return osErrorCancel;
    if (lock == TLockOutcome::Skipped)
        return osSkipped;
    return std::nullopt;
}

bool TFileOperationItems::CheckAttrsContinue(const QString &fileName)
{
    struct stat st;
    if (FFS.Lstat(N(fileName), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        switch (FPolicies.ActOnReadOnly.load()) {
        case 0:
            return false;
        case 1:
            break;
        default: {
            TDlgMessModalResult a = Ask(TFileOpQuestionKind::ReadOnly, fileName);
            FPolicies.ApplyAnswer(a);
            if (a == dmmrCancel) {
                SetCancel();
                return false;
            }
            if (a != dmmrYes && a != dmmrYesToAll)
                return false;
        }
        }
    }
    // A dot name is the Linux form of a hidden item; nothing is "system".
    if (NameOf(fileName).startsWith(u'.')) {
        switch (FPolicies.ActOnSystemHidden.load()) {
        case 0:
            return false;
        case 1:
            return true;
        default: {
            TDlgMessModalResult a = Ask(TFileOpQuestionKind::SystemHidden, fileName);
            FPolicies.ApplyAnswer(a);
            if (a == dmmrCancel) {
                SetCancel();
                return false;
            }
            return a == dmmrYes || a == dmmrYesToAll;
        }
        }
    }
    return true;
}

bool TFileOperationItems::ForceDirectories(const QString &folder)
{
    // Files of one folder come one after the other: the folder is looked at once.
    if (folder.isEmpty() || folder == FLastFolder)
        return true;
    struct stat st;
    if (FFS.Stat(N(folder), &st) != 0) {
        if (!ForceDirectories(ParentOf(folder)))
            return false;
        for (;;) {
            if (FFS.Mkdir(N(folder), 0777) == 0 || errno == EEXIST)
                break;
            const int err = errno;
            if (Ask(TFileOpQuestionKind::CreateDir, folder, SystemErrorMessage(err)) != dmmrRetry)
                return false;
        }
    }
    FLastFolder = folder;
    SweepOnce(folder);
    return true;
}

void TFileOperationItems::SweepOnce(const QString &folder)
{
    if (FSweptFolders.contains(folder))
        return;
    FSweptFolders.insert(folder);
    TSafeFileWriter::SweepStaleTemporaries(FFS, folder);
}

TFileOperationItems::TDestination TFileOperationItems::ResolveDestination(const struct stat *src, QString &dstFile,
                                                                          bool &replace)
{
    replace = false;
    for (;;) {
        struct stat dst;
        if (FFS.Lstat(N(dstFile), &dst) != 0)
            return TDestination::Go;
        if (src && dst.st_dev == src->st_dev && dst.st_ino == src->st_ino) {
            // The same file (or a hard link to it): the copy cannot stand in
            // for it.
            return CreateFailed(dstFile, dstFile, EEXIST) == osErrorCancel ? TDestination::Cancel : TDestination::Skip;
        }
        if (S_ISDIR(dst.st_mode)) {
            QString renamed;
            if (Ask(TFileOpQuestionKind::CreateFileCollision, dstFile, {}, dstFile, &renamed) != dmmrRename)
                return TDestination::Skip;
            if (!ForceDirectories(ParentOf(renamed)))
                return TDestination::Cancel;
            dstFile = renamed;
            continue;
        }
        if (FPolicies.ActOnExistingDestination == 0)
            return TDestination::Skip;
        if (FPolicies.ActOnExistingDestination == 2) {
            QString renamed;
            TDlgMessModalResult a = Ask(TFileOpQuestionKind::Overwrite, dstFile, {}, dstFile, &renamed);
            FPolicies.ApplyAnswer(a);
            if (a == dmmrRename) {
                if (!ForceDirectories(ParentOf(renamed)))
                    return TDestination::Cancel;
                dstFile = renamed;
                continue; // the new name may be taken too
            }
            if (a == dmmrCancel)
                return TDestination::Cancel;
            if (a != dmmrYes && a != dmmrYesToAll)
                return TDestination::Skip;
        }
        // Replaced by a rename once the copy is whole: a link, pipe or
        // read-only file there is replaced, never written through.
        replace = true;
        return TDestination::Go;
    }
}

std::optional<TOperationStatus> TFileOperationItems::Publish(const QString &srcFile, const struct stat &src,
                                                             QString &dstFile, bool replace)
{
    FWriter.SetFinalPath(dstFile);
    for (;;) {
        const int err = FWriter.Commit(replace);
        if (err == 0)
            return std::nullopt;
        if (err == EEXIST || err == ENOTEMPTY || err == EISDIR) {
            // Taken while the copy ran: asked about as any destination is.
            switch (ResolveDestination(&src, dstFile, replace)) {
            case TDestination::Go:
                FWriter.SetFinalPath(dstFile);
                continue;
            case TDestination::Skip:
                FWriter.Discard();
                return osSkipped;
            case TDestination::Cancel:
                FWriter.Discard();
                return osErrorCancel;
            }
        }
        FWriter.Discard();
        return CreateFailed(srcFile, dstFile, err);
    }
}

TOperationStatus TFileOperationItems::CreateFailed(const QString &srcFile, const QString &dstFile, int error)
{
    const TDlgMessModalResult a = Ask(TFileOpQuestionKind::CreateFile, dstFile, SystemErrorMessage(error));
    if (a == dmmrTryElevated)
        return osElevate;
    Problem(srcFile);
    if (a == dmmrCancel)
        return osErrorCancel;
    return osSkipped;
}

TOperationStatus TFileOperationItems::CannotRecreate(const QString &srcFile, const QString &dstFile, int error)
{
    const TOperationStatus r = CreateFailed(srcFile, dstFile, error);
    if (r != osErrorCancel)
        IgnoreFileButCountIt(0);
    return r;
}

TOperationStatus TFileOperationItems::MakeNode(const QString &srcFile, const struct stat &src, QString &dstFile,
                                               bool replace, const std::function<int(const QByteArray &tmp)> &make)
{
    if (!ForceDirectories(ParentOf(dstFile)))
        return osErrorCancel;
    if (const int err = FWriter.BeginMade(dstFile, make))
        return CannotRecreate(srcFile, dstFile, err);
    const QByteArray tmp = N(FWriter.TemporaryPath());
    if (!S_ISLNK(src.st_mode))
        FFS.Chmod(tmp, src.st_mode & 0777);
    // A link's own times, never its target's.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    FFS.Utimens(tmp, times, AT_SYMLINK_NOFOLLOW);
    if (const auto stop = Publish(srcFile, src, dstFile, replace)) {
        if (*stop != osErrorCancel)
            IgnoreFileButCountIt(0);
        return *stop;
    }
    RememberCopy(src, dstFile);
    CountDone(0);
    return osDone;
}

std::optional<TOperationStatus> TFileOperationItems::LinkToCopy(const QString &srcFile, const QString &firstCopy,
                                                                const struct stat &src, QString &dstFile, bool replace)
{
    if (!ForceDirectories(ParentOf(dstFile)))
        return osErrorCancel;
    // The first copy gone, too many links, a file system without hard
    // links: this name is copied on its own.
    if (FWriter.BeginMade(dstFile, [&](const QByteArray &t) { return FFS.Link(N(firstCopy), t) == 0 ? 0 : errno; }))
        return std::nullopt;
    const int64_t size = S_ISREG(src.st_mode) ? int64_t(src.st_size) : 0;
    if (const auto stop = Publish(srcFile, src, dstFile, replace)) {
        if (*stop != osErrorCancel)
            IgnoreFileButCountIt(size);
        return *stop;
    }
    CountDone(size);
    return osDone;
}

void TFileOperationItems::RememberCopy(const struct stat &src, const QString &dstFile)
{
    if (src.st_nlink > 1 && !S_ISDIR(src.st_mode))
        FLinkGroups.emplace(TFileKey{src.st_dev, src.st_ino}, TCopied{dstFile, src.st_size, src.st_mtim});
}

void TFileOperationItems::BeginOperation()
{
    FLinkGroups.clear();
    FSweptFolders.clear();
    FLastFolder.clear();
}

void TFileOperationItems::PushProgress(int64_t size, int64_t written, int64_t &lastPush)
{
    if (written - lastPush > kPushBytes) {
        FCounters.CurrentFileSize = std::max<int64_t>(size, 1);
        FCounters.CurrentFileProgress = written;
        Snapshot();
        lastPush = written;
    }
}

int TFileOperationItems::CopyData(int src, int dst, int64_t size, bool sparse, int64_t &written, bool &readFailed)
{
    readFailed = false;
    written = 0;
    int64_t lastPush = 0;
    int64_t pos = 0;
    if (!sparse && size > 0) {
        // The kernel moves the data (or the file system shares its blocks)
        // without a trip through this process. Any failure hands the rest
        // to the loop below, which tells a read error from a write error,
        // and copies where the kernel cannot.
        for (;;) {
            const ssize_t n = FFS.CopyFileRange(src, pos, dst, pos, kKernelCopyChunk);
            if (n < 0)
                break;
            if (n == 0) {
                if (pos > 0)
                    return 0;
                break; // a file whose length the kernel does not know: read it
            }
            pos += n;
            written += n;
            FCounters.VolDone += n;
            if (Cancelled())
                return 0;
            PushProgress(size, written, lastPush);
        }
    }
    return CopyDataLoop(src, dst, size, sparse, pos, written, lastPush, readFailed);
}

int TFileOperationItems::CopyDataLoop(int src, int dst, int64_t size, bool sparse, int64_t pos, int64_t &written,
                                      int64_t &lastPush, bool &readFailed)
{
    if (FBuffer.size() != kBufferSize)
        FBuffer.resize(kBufferSize);
    char *buf = FBuffer.data();
    for (;;) {
        if (sparse) {
            // Holes are left as holes: the destination already has the length.
            off_t data = FFS.Seek(src, pos, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) // only a hole up to the end
                    return 0;
                readFailed = true;
                return errno;
            }
            written += data - pos;
            FCounters.VolDone += data - pos;
            pos = data;
        }
        ssize_t n = FFS.Pread(src, buf, kBufferSize, pos);
        if (n < 0) {
            readFailed = true;
            return errno;
        }
        if (n == 0)
            return 0;
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = FFS.Pwrite(dst, buf + off, size_t(n - off), pos + off);
            if (w < 0)
                return errno;
            if (w == 0)
                return EIO;
            off += w;
            written += w;
            FCounters.VolDone += w;
        }
        pos += n;
        if (Cancelled())
            return 0;
        PushProgress(size, written, lastPush);
    }
}

TOperationStatus TFileOperationItems::DoCopyFile(const QString &srcFile, const QString &dstFileIn)
{
    QString dstFile = dstFileIn;
    struct stat sst = {};
    const bool srcKnown = FFS.Lstat(N(srcFile), &sst) == 0;
    const int64_t srcSize = srcKnown && S_ISREG(sst.st_mode) ? int64_t(sst.st_size) : 0;

    // Whatever is at the destination is dealt with before anything is written.
    bool replace = false;
    switch (ResolveDestination(srcKnown ? &sst : nullptr, dstFile, replace)) {
    case TDestination::Skip:
        IgnoreFileButCountIt(srcSize);
        return osSkipped;
    case TDestination::Cancel:
        return osErrorCancel;
    case TDestination::Go:
        break;
    }
    if (!srcKnown)
        return CopyRegularFile(srcFile, sst, dstFile, replace); // its open says why

    // A second name of a file copied before stays a second name of its copy
    // (a move may have deleted the other names of the source by now).
    if (!FLinkGroups.empty() && !S_ISDIR(sst.st_mode)) {
        const auto first = FLinkGroups.find(TFileKey{sst.st_dev, sst.st_ino});
        if (first != FLinkGroups.end() && first->second.Size == sst.st_size &&
            first->second.MTime.tv_sec == sst.st_mtim.tv_sec && first->second.MTime.tv_nsec == sst.st_mtim.tv_nsec)
            if (const auto linked = LinkToCopy(srcFile, first->second.Path, sst, dstFile, replace))
                return *linked;
    }
    if (S_ISLNK(sst.st_mode)) {
        QByteArray target;
        if (FFS.Readlink(N(srcFile), target) != 0)
            return CannotRecreate(srcFile, dstFile, errno);
        return MakeNode(srcFile, sst, dstFile, replace,
                        [&](const QByteArray &tmp) { return FFS.Symlink(target, tmp) == 0 ? 0 : errno; });
    }
    if (S_ISFIFO(sst.st_mode) || S_ISCHR(sst.st_mode) || S_ISBLK(sst.st_mode)) {
        // Made again as cp -a makes them; reading one could block forever.
        // Device nodes need the privilege to make them.
        return MakeNode(srcFile, sst, dstFile, replace, [&](const QByteArray &tmp) {
            return FFS.Mknod(tmp, (sst.st_mode & S_IFMT) | 0600, sst.st_rdev) == 0 ? 0 : errno;
        });
    }
    if (S_ISSOCK(sst.st_mode)) // belongs to the program listening on it
        return CannotRecreate(srcFile, dstFile, EOPNOTSUPP);
    return CopyRegularFile(srcFile, sst, dstFile, replace);
}

// One regular file's copy: what its steps share.
struct TFileOperationItems::TRegularCopy
{
    const QString &srcFile;
    const struct stat &sst;
    QString &dstFile;
    const bool replace;
    int src = -1;
    // The source as opened (it may differ from what was listed).
    struct stat ost
    {
    };
    int64_t size = 0;
    bool sparse = false;
    // The descriptor the data is written through; -1 once closed.
    int dst = -1;
    // The temporary's length before the first write, and whether room was
    // reserved for it.
    int64_t length = 0;
    bool reserved = false;
    // The user agreed to copy as much as fits on a full disk.
    bool bestEffort = false;
    // Whether the user agreed, for this very file, that what fits replaces
    // the file already there (the question says so); a "Yes to all" given
    // about another file never cuts an existing one.
    bool cutMayReplace = false;
    // How the item ends when the disk-full question refuses.
    TOperationStatus refused = osSkipped;

    void CloseSource(TFileSystem &fs)
    {
        if (src >= 0)
            fs.Close(src);
        src = -1;
    }
};

TOperationStatus TFileOperationItems::CopyRegularFile(const QString &srcFile, const struct stat &sst, QString &dstFile,
                                                      bool replace)
{
    TRegularCopy c{srcFile, sst, dstFile, replace};
    if (const auto ended = OpenCopySource(c))
        return *ended;
    if (const auto ended = BeginCopyTarget(c))
        return *ended;
    if (const auto ended = ReserveCopyRoom(c))
        return *ended;

    int64_t written = 0;
    bool readFailed = false;
    int err = CopyData(c.src, c.dst, c.size, c.sparse, written, readFailed);
    if (err == 0 && !Cancelled())
        err = EndCopyData(c, written);
    if (err != 0 && !readFailed && written == 0 && c.length == 0 && !c.bestEffort && c.dst >= 0 &&
        (err == ENOSPC || err == EDQUOT)) {
        // The first write of an unreserved file: the full disk found early.
        if (!DiskFullGoesOn(c, err))
            return c.refused;
    }
    TOperationStatus result = osDone;
    if (err != 0)
        result = CopyFailed(c, err, written, readFailed);
    else if (Cancelled()) {
        // Cancelled inside the file: nothing of it stays.
        DropCopyTemporary(c);
    } else {
        c.CloseSource(FFS);
        if (const auto stop = Publish(srcFile, sst, dstFile, replace))
            result = *stop;
        else
            RememberCopy(sst, dstFile);
    }
    c.CloseSource(FFS);
    if (FWriter.Active())
        DropCopyTemporary(c);
    ++FCounters.NbDoneFiles;
    FCounters.CurrentFileSize = 1;
    FCounters.CurrentFileProgress = 0;
    FCounters.TickLastUpdate = 0;
    Snapshot();
    return result;
}

std::optional<TOperationStatus> TFileOperationItems::OpenCopySource(TRegularCopy &c)
{
    const int64_t listedSize = S_ISREG(c.sst.st_mode) ? int64_t(c.sst.st_size) : 0;
    for (;;) {
        // Non-blocking: a pipe put in the file's place must not hang the copy.
        c.src = FFS.Open(N(c.srcFile), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (c.src >= 0)
            break;
        const int err = errno;
        const TLockOutcome lock = ResolveLock(c.srcFile, err, listedSize);
        if (lock == TLockOutcome::Retry)
            continue;
        if (const auto stop = Stopped(lock))
            return *stop;
        if (FPolicies.ActOnCannotReadFile == 2) {
            // The system's reason tells whether higher rights would help.
            TDlgMessModalResult a =
                Ask(TFileOpQuestionKind::CannotRead, c.srcFile, {}, {}, nullptr, SystemErrorMessage(err));
            if (a == dmmrTryElevated)
                return osElevate;
            FPolicies.ApplyAnswer(a);
            if (a == dmmrCancel)
                return osErrorCancel;
        }
        Problem(c.srcFile);
        IgnoreFileButCountIt(listedSize);
        return osSkipped;
    }
    if (FFS.Fstat(c.src, &c.ost) != 0 || !S_ISREG(c.ost.st_mode)) {
        // Something else took the file's place since it was listed: not
        // read, that could block forever.
        c.CloseSource(FFS);
        const TDlgMessModalResult a = Ask(TFileOpQuestionKind::ReadError, c.srcFile);
        if (a == dmmrTryElevated)
            return osElevate;
        Problem(c.srcFile);
        if (a == dmmrCancel)
            return osErrorCancel;
        IgnoreFileButCountIt(listedSize);
        return osSkipped;
    }
    c.size = c.ost.st_size;
    c.sparse = int64_t(c.ost.st_blocks) * 512 < c.size;
    FCounters.VolCurFile = c.size;
    // Read-ahead only pays for files longer than one read.
    if (c.size > int64_t(kBufferSize))
        FFS.AdviseSequential(c.src);
    return std::nullopt;
}

std::optional<TOperationStatus> TFileOperationItems::BeginCopyTarget(TRegularCopy &c)
{
    const QString folder = ParentOf(c.dstFile);
    if (!ForceDirectories(folder)) {
        c.CloseSource(FFS);
        return osErrorCancel;
    }
    // The data goes into a file of its own in the destination folder that
    // gets its name only once it is whole (see TSafeFileWriter): nothing of
    // it outlives a killed copy, and a file replaced stays whole until then.
    bool folderRetried = false;
    for (;;) {
        const int err = FWriter.Begin(c.dstFile, c.ost.st_mode & 0777); // never set-id
        if (err == 0)
            break;
        if (err == ENOENT && !folderRetried) {
            // The folder went away since it was last seen.
            folderRetried = true;
            FLastFolder.clear();
            if (!ForceDirectories(folder)) {
                c.CloseSource(FFS);
                return osErrorCancel;
            }
            continue;
        }
        c.CloseSource(FFS);
        const TOperationStatus r = CreateFailed(c.srcFile, c.dstFile, err);
        if (r != osErrorCancel)
            IgnoreFileButCountIt(c.size);
        return r;
    }
    c.dst = FWriter.Fd();
    return std::nullopt;
}

std::optional<TOperationStatus> TFileOperationItems::ReserveCopyRoom(TRegularCopy &c)
{
    // Room is reserved so that a full disk shows before the copy; the
    // reservation never changes the length, which only grows as data is
    // written. A file that fits in one write needs none: that write meets
    // a full disk as early (and is asked about the same way). A sparse file
    // gets its length first, so trailing holes stay holes.
    int err = 0;
    if (c.size > 0 && (c.sparse || c.size > int64_t(kBufferSize))) {
        if (c.sparse)
            err = FFS.Ftruncate(c.dst, c.size) == 0 ? 0 : errno;
        else
            err = FFS.Fallocate(c.dst, c.size) == 0 ? 0 : errno;
        if (err == 0) {
            c.length = c.sparse ? c.size : 0;
            c.reserved = !c.sparse;
        } else if (err == EOPNOTSUPP || err == EINVAL)
            err = 0; // this file system cannot reserve: copy without
    }
    if (err == ENOSPC || err == EDQUOT) {
        if (!DiskFullGoesOn(c, err))
            return c.refused;
    } else if (err != 0) {
        c.CloseSource(FFS);
        DropCopyTemporary(c);
        const TOperationStatus r = CreateFailed(c.srcFile, c.dstFile, err);
        if (r != osErrorCancel)
            IgnoreFileButCountIt(c.size);
        return r;
    }
    return std::nullopt;
}

bool TFileOperationItems::DiskFullGoesOn(TRegularCopy &c, int error)
{
    const TActionOnQuestion policy = FPolicies.ActOnNoDiskSpace;
    TDlgMessModalResult a = policy == 0 ? dmmrIgnore : policy == 1 ? dmmrYes : dmmrNone;
    if (policy == 2) {
        // Over an old file, a quick Return must not cut it: it skips this
        // file and keeps the old one whole.
        a = c.replace ? Ask(TFileOpQuestionKind::DiskFull, c.srcFile, SystemErrorMessage(error), {}, nullptr,
                            TLFillPercentS(TLText("TLOpsTrdErrDiskFullReplaces"), {c.dstFile}), btIgnore)
                      : Ask(TFileOpQuestionKind::DiskFull, c.srcFile, SystemErrorMessage(error));
        FPolicies.ApplyAnswer(a);
    }
    if (a == dmmrYes || a == dmmrYesToAll) {
        c.bestEffort = true;
        c.cutMayReplace = policy == 2;
        return true;
    }
    c.CloseSource(FFS);
    DropCopyTemporary(c);
    if (a == dmmrCancel) {
        SetCancel();
        c.refused = osErrorCancel;
    } else {
        Problem(c.srcFile);
        IgnoreFileButCountIt(c.size);
    }
    return false;
}

int TFileOperationItems::EndCopyData(TRegularCopy &c, int64_t written)
{
    // The copy ends where the source ended (it may have changed meanwhile).
    int64_t end = written;
    if (c.sparse) {
        struct stat now;
        if (FFS.Fstat(c.src, &now) == 0)
            end = std::max<int64_t>(written, now.st_size);
    }
    if ((end != std::max(c.length, written) || (c.reserved && written < c.size)) && FFS.Ftruncate(c.dst, end) != 0)
        return errno;
    return CloseCopyData(c);
}

int TFileOperationItems::CloseCopyData(TRegularCopy &c)
{
    // A second descriptor keeps the file (and the lock of a named one)
    // while the first one closes, where a network file system reports a
    // late write error, and until the file has its final name.
    const struct timespec times[2] = {{0, UTIME_OMIT}, c.ost.st_mtim};
    FFS.Futimens(c.dst, times);
    c.dst = -1;
    return FWriter.CloseData();
}

void TFileOperationItems::DropCopyTemporary(TRegularCopy &c)
{
    // Every way out removes the temporary unless it got its final name.
    FWriter.Discard();
    c.dst = -1;
}

TOperationStatus TFileOperationItems::CopyFailed(TRegularCopy &c, int err, int64_t written, bool readFailed)
{
    c.CloseSource(FFS);
    if (c.bestEffort && written > 0 && !readFailed && (err == ENOSPC || err == EDQUOT) && c.dst >= 0 &&
        (!c.replace || c.cutMayReplace)) {
        // The user asked for as much as fits: that part gets the name, at
        // its real length. A file already there stays unless the user was
        // told it would be replaced by the cut copy.
        FFS.Ftruncate(c.dst, written);
        if (CloseCopyData(c) == 0)
            Publish(c.srcFile, c.sst, c.dstFile, c.replace);
    }
    DropCopyTemporary(c);
    const TDlgMessModalResult a = Ask(readFailed ? TFileOpQuestionKind::ReadError : TFileOpQuestionKind::WriteError,
                                      readFailed ? c.srcFile : c.dstFile, {}, {}, nullptr, SystemErrorMessage(err));
    if (a == dmmrTryElevated)
        return osElevate;
    Problem(c.srcFile);
    if (a == dmmrCancel)
        return osErrorCancel;
    // The rest of the file still counts as handled for the totals.
    FCounters.VolDone += std::max<int64_t>(c.size - written, 0);
    return osSkipped;
}

TOperationStatus TFileOperationItems::DoMoveFile(const QString &srcFile, const QString &dstFile, bool renameOnly)
{
    TOperationStatus result = osErrorCancel;
    if (!renameOnly) {
        if (!CheckAttrsContinue(srcFile)) {
            if (Cancelled())
                return osErrorCancel;
            IgnoreFileButCountIt(0);
            return osSkipped;
        }
    }
    struct stat sst;
    if (FFS.Lstat(N(srcFile), &sst) != 0) {
        if (renameOnly)
            return osErrorCancel;
        Problem(srcFile);
        IgnoreFileButCountIt(0);
        return osSkipped;
    }
    // Never replaces: an existing destination goes to the copy, which asks.
    int err = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FFS.Rename(N(srcFile), N(dstFile), RENAME_NOREPLACE) == 0) {
            result = osDone;
            break;
        }
        err = errno;
        if ((err == EINVAL || err == ENOSYS) && !S_ISDIR(sst.st_mode)) {
            // No RENAME_NOREPLACE here: a hard link cannot replace either.
            if (FFS.Link(N(srcFile), N(dstFile)) == 0) {
                if (FFS.Unlink(N(srcFile)) == 0) {
                    result = osDone;
                    break;
                }
                err = errno;
                FFS.Unlink(N(dstFile));
            } else
                err = errno;
        }
        if (attempt > 0)
            break;
        const TLockOutcome lock = ResolveLock(srcFile, err, 0);
        if (lock == TLockOutcome::Retry)
            continue;
        if (const auto stop = Stopped(lock))
            return *stop;
        break;
    }
    if (result == osDone) {
        CountDone(S_ISREG(sst.st_mode) ? int64_t(sst.st_size) : 0);
        return osDone;
    }
    if (renameOnly)
        return result;
    if (S_ISDIR(sst.st_mode))
        return osPending; // the walk creates the folder and removes the source later
    TOperationStatus copied = DoCopyFile(srcFile, dstFile);
    // A copy cancelled inside the loop answers osDone without a destination:
    // the cancel flag, set for good, keeps the source then.
    if (copied == osDone && !Cancelled())
        return DoKillFile(srcFile, false);
    return copied;
}

bool TFileOperationItems::DeletePermanently(const QString &path, int &error)
{
    struct stat st;
    if (FFS.Lstat(N(path), &st) != 0) {
        error = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // Links below are removed as links (never followed).
        if (NativeRemoveTree(path))
            return true;
        error = errno ? errno : EIO;
        return false;
    }
    if (FFS.Unlink(N(path)) == 0)
        return true;
    error = errno;
    return false;
}

QString TFileOperationItems::VolumeOf(const QString &path)
{
    // The mount point: the highest folder on the same device.
    struct stat st;
    QString cur = ParentOf(path);
    if (FFS.Lstat(N(cur), &st) != 0)
        return cur;
    const dev_t dev = st.st_dev;
    while (cur != QLatin1String("/")) {
        QString up = ParentOf(cur);
        struct stat ust;
        if (FFS.Lstat(N(up), &ust) != 0 || ust.st_dev != dev)
            break;
        cur = up;
    }
    return cur;
}

TOperationStatus TFileOperationItems::DoRecycleFile(const QString &srcFile, bool silent)
{
    // A volume without trash deletes for good, but only after the user agreed.
    const bool nuke = VolumeNukesOnDelete(srcFile);
    if (nuke && silent)
        return osErrorCancel;
    if (nuke && FPolicies.ActOnNukeOnDelete == 2) {
        if (!FQuestions.AskNukeOnDelete(VolumeOf(srcFile))) {
            SetCancel();
            return osErrorCancel;
        }
        FPolicies.ApplyNukeOK();
    }
    struct stat st;
    const bool exists = FFS.Lstat(N(srcFile), &st) == 0;
    // A file (not a folder: the walk counted it when it reached it) counts
    // once whatever becomes of it; a silent try counts only when it worked,
    // since what it leaves is tried again with questions.
    const bool counts = exists && !S_ISDIR(st.st_mode);
    if (!silent) {
        if (!CheckAttrsContinue(srcFile)) {
            if (Cancelled())
                return osErrorCancel;
            if (counts)
                CountDone(1);
            return osSkipped;
        }
    }
    auto attempt = [&](int &error) {
        if (nuke)
            return DeletePermanently(srcFile, error);
        QString errorText;
        errno = 0;
        if (MoveToTrash(srcFile, nullptr, &errorText))
            return true;
        error = errno;
        return false;
    };
    int error = 0;
    bool ok = attempt(error);
    if (!ok && !silent) {
        const TLockOutcome lock = ResolveLock(srcFile, error, counts ? 1 : -1);
        if (const auto stop = Stopped(lock))
            return *stop;
        if (lock == TLockOutcome::Retry)
            ok = attempt(error);
    }
    if (ok) {
        if (counts)
            CountDone(1);
        return osDone;
    }
    if (silent)
        return osErrorCancel;
    TDlgMessModalResult a =
        Ask(TFileOpQuestionKind::RecycleError, srcFile, {}, {}, nullptr, error ? SystemErrorMessage(error) : QString());
    if (a == dmmrTryElevated)
        return osElevate;
    if (a == dmmrYes) {
        // Going on does not make the item recycled: it is a problem the end
        // report names, and the walk must not treat its folder as emptied.
        Problem(srcFile);
        if (counts)
            CountDone(1);
        return osSkipped;
    }
    if (a == dmmrNo)
        SetCancel();
    return osErrorCancel;
}

TOperationStatus TFileOperationItems::DoKillFile(const QString &srcFile, bool progress)
{
    // With progress a file counts once whatever becomes of it; without, the
    // item was counted by whoever asked (the copy of a move, the walk that
    // reached a folder).
    struct stat st;
    if (FFS.Lstat(N(srcFile), &st) != 0) {
        if (progress)
            IgnoreFileButCountIt(1);
        return osSkipped;
    }
    const bool folder = S_ISDIR(st.st_mode); // a link to a folder is a file here
    const bool counts = progress && !folder;
    if (!folder && progress) {
        if (!CheckAttrsContinue(srcFile)) {
            if (Cancelled())
                return osErrorCancel;
            IgnoreFileButCountIt(1);
            return osSkipped;
        }
    }
    bool lockChecked = false;
    for (;;) {
        if ((folder ? FFS.Rmdir(N(srcFile)) : FFS.Unlink(N(srcFile))) == 0) {
            if (counts)
                CountDone(1);
            return osDone;
        }
        const int err = errno;
        if (!folder && !lockChecked) {
            lockChecked = true;
            const TLockOutcome lock = ResolveLock(srcFile, err, counts ? 1 : -1);
            if (lock == TLockOutcome::Retry)
                continue;
            if (const auto stop = Stopped(lock))
                return *stop;
        }
        const TActionOnQuestion policy = FPolicies.ActOnCannotDelete;
        if (policy == 0) {
            Problem(srcFile);
            return osErrorCancel;
        }
        auto skipped = [&] {
            Problem(srcFile);
            if (counts)
                IgnoreFileButCountIt(1);
            return osSkipped;
        };
        if (policy == 1)
            return skipped();
        TDlgMessModalResult a = Ask(folder ? TFileOpQuestionKind::FolderDeleteError : TFileOpQuestionKind::DeleteError,
                                    srcFile, {}, {}, nullptr, SystemErrorMessage(err));
        if (a == dmmrTryElevated)
            return osElevateDelSrc;
        FPolicies.ApplyAnswer(a);
        if (a == dmmrRetry)
            continue;
        if (a == dmmrIgnore || a == dmmrIgnoreAll)
            return skipped();
        if (a == dmmrCancel)
            SetCancel();
        return osErrorCancel;
    }
}

TOperationStatus TFileOperationItems::DoCreateShortCut(PCItemIDList pidlToLink, const QString &destFolder,
                                                       QString *createdPath)
{
    QString name;
    const bool entry = ShellLinkNeedsDesktopEntry(pidlToLink);
    if (!entry)
        name = NameOf(GetPathNameFromAbsoluteID(pidlToLink));
    if (name.isEmpty())
        name = GetDisplayNameFromAbsoluteID(pidlToLink);
    name = RemoveInvalidCharFromName(name, u'_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    const QString ext = entry ? QStringLiteral(".desktop") : QString();
    const QString folder = destFolder.endsWith(u'/') ? destFolder : destFolder + u'/';
    // A free name: an existing file is never replaced.
    for (int n = 1; n < 10000 && !Cancelled(); ++n) {
        const QString path = folder + name + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + ext;
        if (NativePathExists(path))
            continue;
        if (CreateShellLink(pidlToLink, QString(), path)) {
            if (createdPath)
                *createdPath = path;
            return osDone;
        }
        if (!NativePathExists(path))
            break; // failed for another reason than a name taken meanwhile
    }
    Problem(GetDisplayNameFromAbsoluteID(pidlToLink));
    return osSkipped;
}
