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
    const TBtnTypes errorAll{btCancel, btRetry, btIgnore, btIgnoreAll};
    switch (kind) {
    case K::DirNotEmpty:
        return {"TLOpsTrdDeleteNonEmptyDir", dtConfirmation, confirmAll};
    case K::CreateDirCollision:
        return {"TLOpsTrdErrCreateDirCollision", dtError, {btCancel, btRename}};
    case K::CreateDir:
        return {"TLOpsTrdErrCreateDir", dtError, {btCancel}};
    case K::CreateFileCollision:
        return {"TLOpsTrdErrCreateFileCollision", dtError, {btIgnore, btRename}};
    case K::Overwrite:
        return {"TLOpsTrdErrCreateCollision", dtConfirmation, {btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}};
    case K::CannotRead:
        return {"TLOpsTrdErrCantRead", dtError, {btCancel, btIgnore, btIgnoreAll}};
    case K::DiskFull:
        return {"TLOpsTrdErrDiskFullBestEffort", dtConfirmation, {btYes, btCancel, btIgnore, btYesToAll, btIgnoreAll}};
    case K::CreateFile:
        return {"TLOpsTrdErrCreateFile", dtError, {btYes, btCancel}};
    case K::ReadError:
        return {"TLOpsTrdErrFileRead", dtError, {btYes, btCancel}};
    case K::WriteError:
        return {"TLOpsTrdErrFileWrite", dtError, {btYes, btCancel}};
    case K::RecycleError:
        return {"TLOpsTrdErrFileDelete", dtError, {btYes, btNo}};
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
      FCounters(counters), FRandom(std::random_device{}())
{
}

TDlgMessModalResult TFileOperationItems::Ask(TFileOpQuestionKind kind, const QString &arg1, const QString &arg2,
                                             const QString &fileToRename, QString *renamedPath)
{
    const TFileOpQuestionInfo info = FileOpQuestionInfo(kind);
    TFileOpQuestion q;
    q.Kind = kind;
    q.Msg = TLFillPercentS(TLText(info.TextName), {arg1, arg2});
    // The folder question has no place of its own for the system's reason.
    if (kind == TFileOpQuestionKind::CreateDir && !arg2.isEmpty())
        q.Msg += QStringLiteral("\r\n") + arg2;
    q.MsgType = info.Type;
    q.Buttons = info.Buttons;
    q.FileToRename = fileToRename;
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
    SweepStaleTemporaries(FFS, folder);
}

bool TFileOperationItems::IsTemporaryName(const char *name, size_t length)
{
    constexpr size_t prefix = sizeof(kTemporaryPrefix) - 1;
    if (length != prefix + kTemporaryRandomDigits || std::memcmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int TFileOperationItems::SweepStaleTemporaries(TFileSystem &fs, const QString &folder)
{
    // Made and named in one step (links, pipes, device nodes, second names
    // of a file): only a crash between the two leaves one, so one a minute
    // old is left over.
    constexpr time_t kOneStepAge = 60;
    std::vector<QString> found;
    {
        TNativeNameReader reader(fs.Open(N(folder), O_RDONLY | O_DIRECTORY));
        while (reader.Next())
            if (IsTemporaryName(reader.NativeName(), reader.NativeNameLength()))
                found.push_back(reader.Name());
    }
    int removed = 0;
    const QString dir = WithSeparator(folder);
    for (const QString &name : found) {
        const QByteArray path = N(dir + name);
        struct stat st;
        if (fs.Lstat(path, &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
            if (time(nullptr) - st.st_ctime >= kOneStepAge && fs.Unlink(path) == 0)
                ++removed;
            continue;
        }
        // A copy holds its temporary locked for as long as it writes it: one
        // whose lock can be had belongs to a copy that is gone.
        const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held;
        if (fs.Flock(fd, LOCK_EX | LOCK_NB) == 0 && fs.Fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
            held.st_nlink == 1 && fs.Unlink(path) == 0)
            ++removed;
        fs.Close(fd);
    }
    return removed;
}

QString TFileOperationItems::TemporaryPathFor(const QString &dstFile)
{
    static const char digits[] = "0123456789abcdef";
    uint64_t r = FRandom();
    QString name = QLatin1String(kTemporaryPrefix);
    for (size_t i = 0; i < kTemporaryRandomDigits; ++i, r >>= 4)
        name += QLatin1Char(digits[r & 0xF]);
    return WithSeparator(ParentOf(dstFile)) + name;
}

int TFileOperationItems::MakeTemporary(const QString &dstFile, QString &tmp,
                                       const std::function<int(const QByteArray &tmp)> &make)
{
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        tmp = TemporaryPathFor(dstFile);
        err = make(N(tmp));
    }
    return err;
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

std::optional<TOperationStatus> TFileOperationItems::Publish(const QString &srcFile, const QString &tmp,
                                                             const struct stat &src, QString &dstFile, bool replace)
{
    const QByteArray from = N(tmp);
    for (;;) {
        QByteArray to = N(dstFile);
        if (FFS.Rename(from, to, replace ? 0 : RENAME_NOREPLACE) == 0) {
            // Two names of one file: rename leaves both.
            struct stat st;
            if (replace && FFS.Lstat(from, &st) == 0)
                FFS.Unlink(from);
            return std::nullopt;
        }
        int err = errno;
        if (!replace && (err == EINVAL || err == ENOSYS)) {
            // No RENAME_NOREPLACE on this file system: a hard link never
            // replaces either.
            if (FFS.Link(from, to) == 0) {
                FFS.Unlink(from);
                return std::nullopt;
            }
            err = errno;
            if (err != EEXIST) {
                // Nor hard links (FAT and the like): the name is looked at
                // just before.
                struct stat st;
                if (FFS.Lstat(to, &st) == 0)
                    err = EEXIST;
                else if (FFS.Rename(from, to, 0) == 0)
                    return std::nullopt;
                else
                    err = errno;
            }
        }
        if (err == EEXIST || err == ENOTEMPTY || err == EISDIR) {
            // Taken while the copy ran: asked about as any destination is.
            switch (ResolveDestination(&src, dstFile, replace)) {
            case TDestination::Go:
                continue;
            case TDestination::Skip:
                FFS.Unlink(from);
                return osSkipped;
            case TDestination::Cancel:
                FFS.Unlink(from);
                return osErrorCancel;
            }
        }
        FFS.Unlink(from);
        return CreateFailed(srcFile, dstFile, err);
    }
}

std::optional<TOperationStatus> TFileOperationItems::PublishUnnamed(const QString &srcFile, int fd,
                                                                    const struct stat &src, QString &dstFile,
                                                                    bool replace)
{
    for (;;) {
        if (replace) {
            // Replacing: the copy gets a temporary name (locked, as those of
            // running copies are) and is renamed over the old file.
            FFS.Flock(fd, LOCK_EX);
            QString tmp;
            if (const int err = MakeTemporary(dstFile, tmp,
                                              [&](const QByteArray &t) { return FFS.LinkFd(fd, t) == 0 ? 0 : errno; }))
                return CreateFailed(srcFile, dstFile, err);
            return Publish(srcFile, tmp, src, dstFile, true);
        }
        if (FFS.LinkFd(fd, N(dstFile)) == 0)
            return std::nullopt;
        const int err = errno;
        if (err != EEXIST)
            return CreateFailed(srcFile, dstFile, err);
        // Taken while the copy ran: asked about as any destination is.
        switch (ResolveDestination(&src, dstFile, replace)) {
        case TDestination::Go:
            continue;
        case TDestination::Skip:
            return osSkipped;
        case TDestination::Cancel:
            return osErrorCancel;
        }
    }
}

TOperationStatus TFileOperationItems::CreateFailed(const QString &srcFile, const QString &dstFile, int error)
{
    Problem(srcFile);
    if (Ask(TFileOpQuestionKind::CreateFile, dstFile, SystemErrorMessage(error)) == dmmrCancel)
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
    QString tmp;
    if (const int err = MakeTemporary(dstFile, tmp, make))
        return CannotRecreate(srcFile, dstFile, err);
    if (!S_ISLNK(src.st_mode))
        FFS.Chmod(N(tmp), src.st_mode & 0777);
    // A link's own times, never its target's.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    FFS.Utimens(N(tmp), times, AT_SYMLINK_NOFOLLOW);
    if (const auto stop = Publish(srcFile, tmp, src, dstFile, replace)) {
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
    QString tmp;
    if (MakeTemporary(dstFile, tmp, [&](const QByteArray &t) { return FFS.Link(N(firstCopy), t) == 0 ? 0 : errno; }))
        return std::nullopt;
    const int64_t size = S_ISREG(src.st_mode) ? int64_t(src.st_size) : 0;
    if (const auto stop = Publish(srcFile, tmp, src, dstFile, replace)) {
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

TOperationStatus TFileOperationItems::CopyRegularFile(const QString &srcFile, const struct stat &sst, QString &dstFile,
                                                      bool replace)
{
    const int64_t srcSize = S_ISREG(sst.st_mode) ? int64_t(sst.st_size) : 0;
    // The source.
    int src = -1;
    for (;;) {
        // Non-blocking: a pipe put in the file's place must not hang the copy.
        src = FFS.Open(N(srcFile), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (src >= 0)
            break;
        const int err = errno;
        const TLockOutcome lock = ResolveLock(srcFile, err, srcSize);
        if (lock == TLockOutcome::Retry)
            continue;
        if (const auto stop = Stopped(lock))
            return *stop;
        if (FPolicies.ActOnCannotReadFile == 2) {
            TDlgMessModalResult a = Ask(TFileOpQuestionKind::CannotRead, srcFile);
            FPolicies.ApplyAnswer(a);
            if (a == dmmrCancel)
                return osErrorCancel;
        }
        Problem(srcFile);
        IgnoreFileButCountIt(srcSize);
        return osSkipped;
    }
    struct stat ost;
    if (FFS.Fstat(src, &ost) != 0 || !S_ISREG(ost.st_mode)) {
        // Something else took the file's place since it was listed: not
        // read, that could block forever.
        FFS.Close(src);
        Problem(srcFile);
        if (Ask(TFileOpQuestionKind::ReadError, srcFile) == dmmrCancel)
            return osErrorCancel;
        IgnoreFileButCountIt(srcSize);
        return osSkipped;
    }
    const int64_t size = ost.st_size;
    FCounters.VolCurFile = size;
    // Read-ahead only pays for files longer than one read.
    if (size > int64_t(kBufferSize))
        FFS.AdviseSequential(src);

    if (!ForceDirectories(ParentOf(dstFile))) {
        FFS.Close(src);
        return osErrorCancel;
    }

    // The data goes into a file of its own in the destination folder that
    // has no name until it is whole (O_TMPFILE): nothing of it outlives a
    // killed copy. Where the file system cannot make one, it goes into a
    // temporary of our naming, locked while this copy owns it so that the
    // sweep of another operation leaves it alone.
    const QString folder = ParentOf(dstFile);
    bool unnamed = folder != FNoUnnamedFolder;
    QString tmp;
    int dst = -1;
    bool folderRetried = false;
    for (int attempt = 0;; ++attempt) {
        if (unnamed) {
            dst = FFS.Open(N(folder), O_WRONLY | O_TMPFILE, 0600);
            if (dst >= 0)
                break;
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
                unnamed = false;
                FNoUnnamedFolder = folder;
                continue;
            }
        } else {
            tmp = TemporaryPathFor(dstFile);
            dst = FFS.Open(N(tmp), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0600);
            if (dst >= 0) {
                struct stat own;
                if (FFS.Flock(dst, LOCK_EX) == 0 && FFS.Fstat(dst, &own) == 0 && own.st_nlink == 0 && attempt < 8) {
                    // Swept away between its making and its lock.
                    FFS.Close(dst);
                    continue;
                }
                break;
            }
        }
        const int err = errno;
        if (err == EEXIST && attempt < 8)
            continue;
        if (err == ENOENT && !folderRetried) {
            // The folder went away since it was last seen.
            folderRetried = true;
            FLastFolder.clear();
            if (!ForceDirectories(folder)) {
                FFS.Close(src);
                return osErrorCancel;
            }
            continue;
        }
        FFS.Close(src);
        const TOperationStatus r = CreateFailed(srcFile, dstFile, err);
        if (r != osErrorCancel)
            IgnoreFileButCountIt(size);
        return r;
    }
    // Every way out removes the temporary unless it got its final name.
    int lockFd = -1;
    auto dropTemporary = [&] {
        if (!unnamed)
            FFS.Unlink(N(tmp));
        for (int *fd : {&dst, &lockFd})
            if (*fd >= 0) {
                FFS.Close(*fd);
                *fd = -1;
            }
    };
    // The data, then mode and time, then the name: what carries the final
    // name is whole.
    auto publish = [&] {
        return unnamed ? PublishUnnamed(srcFile, lockFd, sst, dstFile, replace)
                       : Publish(srcFile, tmp, sst, dstFile, replace);
    };
    const bool sparse = int64_t(ost.st_blocks) * 512 < size;
    bool bestEffort = false;
    // The disk-full question (or its policy): true to copy as much as fits;
    // otherwise the temporary is gone and the item skipped or cancelled.
    TOperationStatus refused = osSkipped;
    auto diskFullGoesOn = [&](int error) {
        const TActionOnQuestion policy = FPolicies.ActOnNoDiskSpace;
        TDlgMessModalResult a = policy == 0 ? dmmrIgnore : policy == 1 ? dmmrYes : dmmrNone;
        if (policy == 2) {
            a = Ask(TFileOpQuestionKind::DiskFull, srcFile, SystemErrorMessage(error));
            FPolicies.ApplyAnswer(a);
        }
        if (a == dmmrYes || a == dmmrYesToAll) {
            bestEffort = true;
            return true;
        }
        FFS.Close(src);
        dropTemporary();
        if (a == dmmrCancel) {
            SetCancel();
            refused = osErrorCancel;
        } else {
            Problem(srcFile);
            IgnoreFileButCountIt(size);
        }
        return false;
    };

    // Room is reserved so that a full disk shows before the copy; the
    // reservation never changes the length, which only grows as data is
    // written. A file that fits in one write needs none: that write meets
    // a full disk as early (and is asked about the same way below). A
    // sparse file gets its length first, so trailing holes stay holes.
    int err = 0;
    int64_t length = 0; // of the temporary before the first write
    bool reserved = false;
    if (size > 0 && (sparse || size > int64_t(kBufferSize))) {
        if (sparse)
            err = FFS.Ftruncate(dst, size) == 0 ? 0 : errno;
        else
            err = FFS.Fallocate(dst, size) == 0 ? 0 : errno;
        if (err == 0) {
            length = sparse ? size : 0;
            reserved = !sparse;
        } else if (err == EOPNOTSUPP || err == EINVAL)
            err = 0; // this file system cannot reserve: copy without
    }
    if (err == ENOSPC || err == EDQUOT) {
        if (!diskFullGoesOn(err))
            return refused;
        err = 0;
    } else if (err != 0) {
        FFS.Close(src);
        dropTemporary();
        const TOperationStatus r = CreateFailed(srcFile, dstFile, err);
        if (r != osErrorCancel)
            IgnoreFileButCountIt(size);
        return r;
    }

    int64_t written = 0;
    bool readFailed = false;
    err = CopyData(src, dst, size, sparse, written, readFailed);
    TOperationStatus result = osDone;
    // A second descriptor keeps the file (and the lock of a named one)
    // while the first one closes, where a network file system reports a
    // late write error, and until the file has its final name.
    auto finish = [&]() -> int {
        int e = 0;
        FFS.Fchmod(dst, ost.st_mode & 0777); // never set-id
        const struct timespec times[2] = {{0, UTIME_OMIT}, ost.st_mtim};
        FFS.Futimens(dst, times);
        lockFd = FFS.Dup(dst);
        if (FFS.Close(dst) != 0)
            e = errno;
        dst = -1;
        return e;
    };
    if (err == 0 && !Cancelled()) {
        // The copy ends where the source ended (it may have changed meanwhile).
        int64_t end = written;
        if (sparse) {
            struct stat now;
            if (FFS.Fstat(src, &now) == 0)
                end = std::max<int64_t>(written, now.st_size);
        }
        if ((end != std::max(length, written) || (reserved && written < size)) && FFS.Ftruncate(dst, end) != 0)
            err = errno;
        if (err == 0)
            err = finish();
    }
    if (err != 0 && !readFailed && written == 0 && length == 0 && !bestEffort && dst >= 0 &&
        (err == ENOSPC || err == EDQUOT)) {
        // The first write of an unreserved file: the full disk found early.
        if (!diskFullGoesOn(err))
            return refused;
    }
    if (err != 0) {
        FFS.Close(src);
        src = -1;
        if (bestEffort && written > 0 && !readFailed && (err == ENOSPC || err == EDQUOT) && dst >= 0) {
            // The user asked for as much as fits: that part gets the name,
            // at its real length.
            FFS.Ftruncate(dst, written);
            if (finish() == 0)
                publish();
        }
        dropTemporary();
        Problem(srcFile);
        const bool readErr = readFailed;
        TDlgMessModalResult a = Ask(readErr ? TFileOpQuestionKind::ReadError : TFileOpQuestionKind::WriteError,
                                    readErr ? srcFile : dstFile);
        if (a == dmmrCancel)
            result = osErrorCancel;
        else {
            // The rest of the file still counts as handled for the totals.
            FCounters.VolDone += std::max<int64_t>(size - written, 0);
            result = osSkipped;
        }
    } else if (Cancelled()) {
        // Cancelled inside the file: nothing of it stays.
        dropTemporary();
    } else {
        FFS.Close(src);
        src = -1;
        if (const auto stop = publish())
            result = *stop;
        else
            RememberCopy(sst, dstFile);
    }
    if (src >= 0)
        FFS.Close(src);
    if (dst >= 0)
        dropTemporary();
    if (lockFd >= 0)
        FFS.Close(lockFd);
    ++FCounters.NbDoneFiles;
    FCounters.CurrentFileSize = 1;
    FCounters.CurrentFileProgress = 0;
    FCounters.TickLastUpdate = 0;
    Snapshot();
    return result;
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
    TDlgMessModalResult a = Ask(TFileOpQuestionKind::RecycleError, srcFile);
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
        TDlgMessModalResult a =
            Ask(folder ? TFileOpQuestionKind::FolderDeleteError : TFileOpQuestionKind::DeleteError, srcFile);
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
