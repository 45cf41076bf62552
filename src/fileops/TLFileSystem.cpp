/*
 * Passes file-system calls to Linux, and layers over them a class that can make them fail on
 * demand. A path too long for one call is reached through a folder descriptor and a last name,
 * held only while the call runs. The failing variant counts each call it can inject into, runs a
 * hook, consults its rules and only then turns to its base class. Descriptor calls look up their
 * path in a table that Open and Dup fill and Close empties. One mutex guards all this state and is
 * released before the hook or a system call runs.
 */
#include "fileops/TLFileSystem.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>

namespace {

// Repeats the call from the start while it fails with EINTR, so a signal is not reported as a
// failure. Other errors return at once with errno untouched.
template <typename F> auto RetryIntr(F call)
{
    decltype(call()) r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// Where the system finds a path: the path itself when it fits in one call,
// otherwise the open folder that holds its last part and that part's name.
// A longer path is opened piece by piece, each piece shorter than PATH_MAX
// and relative to the folder the one before opened, so links and ".." on
// the way resolve as they would in one call.
class TAt
{
public:
    // A short path is not copied, so the caller's bytes must outlive this object. PATH_MAX counts
    // the closing zero byte, hence the strict test: with 4096, a path of 4095 bytes still goes
    // through whole.
    explicit TAt(const QByteArray &path)
    {
        if (path.size() < PATH_MAX) {
            FName = path.constData();
            return;
        }
        QByteArray p = path;
        // Without this the last part would come out empty: a long path ending in /a/b/ must give a
        // folder ending in /a and the name b.
        while (p.size() > 1 && p.endsWith('/'))
            p.chop(1);
        const qsizetype slash = p.lastIndexOf('/');
        FOwnName = p.mid(slash + 1);
        FName = FOwnName.constData();
        FDir = OpenFolder(p.left(slash < 0 ? 0 : slash));
        if (FDir < 0)
            FFailed = true;
    }
    ~TAt()
    {
        if (FDir >= 0) {
            // Callers work out their result while this object lives, but errno is read after it is
            // gone, so the close must not disturb it.
            const int saved = errno;
            ::close(FDir);
            errno = saved;
        }
    }
    TAt(const TAt &) = delete;
    TAt &operator=(const TAt &) = delete;

    // False (errno set) when the folder of a long path cannot be opened.
    bool Ok() const { return !FFailed; }
    int Dir() const { return FDir >= 0 ? FDir : AT_FDCWD; }
    const char *Name() const { return FName; }

private:
    // Returns a descriptor the caller must close, or -1 with errno set. O_PATH asks for no read
    // permission on the folder, as an ordinary path lookup would not.
    static int OpenFolder(const QByteArray &folder)
    {
        if (folder.isEmpty())
            return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        int fd = AT_FDCWD;
        qsizetype pos = 0;
        while (pos < folder.size()) {
            qsizetype end = folder.size();
            if (end - pos >= PATH_MAX) {
                // Cuts at the last slash that leaves a piece of at most PATH_MAX - 1 bytes. With
                // 4096 and a folder of 10000 bytes, the search starts at index 4095; a slash at
                // 4090 gives a piece of 4090 bytes, and the next starts at 4091.
                end = folder.lastIndexOf('/', pos + PATH_MAX - 1);
                if (end <= pos) {
                    if (fd >= 0)
                        ::close(fd);
                    errno = ENAMETOOLONG; // one name longer than any folder takes
                    return -1;
                }
            }
            const QByteArray piece = folder.mid(pos, end - pos);
            const int next =
                RetryIntr([&] { return ::openat(fd, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
            if (fd >= 0) {
                const int saved = errno;
                ::close(fd);
                errno = saved;
            }
            if (next < 0)
                return -1;
            fd = next;
            // A slash left at the front would make the next piece absolute, and openat would
            // ignore fd and start again at the root.
            pos = end;
            // The next piece is relative to the folder just opened.
            while (pos < folder.size() && folder[pos] == '/')
                ++pos;
        }
        return fd;
    }

    const char *FName = nullptr;
    QByteArray FOwnName;
    int FDir = -1;
    bool FFailed = false;
};

} // namespace

// ---- TRealFileSystem ------------------------------------------------------

int TRealFileSystem::Open(const QByteArray &path, int flags, mode_t mode)
{
    const TAt at(path);
    if (!at.Ok())
        return -1;
    return RetryIntr([&] { return ::openat(at.Dir(), at.Name(), flags | O_CLOEXEC, mode); });
}

ssize_t TRealFileSystem::Pread(int fd, void *buf, size_t count, off_t offset)
{
    return RetryIntr([&] { return ::pread(fd, buf, count, offset); });
}

ssize_t TRealFileSystem::Pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    return RetryIntr([&] { return ::pwrite(fd, buf, count, offset); });
}

off_t TRealFileSystem::Seek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

int TRealFileSystem::Fallocate(int fd, off_t length)
{
    if (length <= 0)
        return 0;
    int r = RetryIntr([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); });
    // Folds a missing system call into the code for a file system that cannot reserve, so callers
    // have one case to test.
    if (r < 0 && errno == ENOSYS)
        errno = EOPNOTSUPP;
    return r;
}

ssize_t TRealFileSystem::CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count)
{
    // The kernel advances the offsets it is given, so it gets copies. Passing offsets also leaves
    // the positions of both descriptors alone.
    loff_t i = offIn;
    loff_t o = offOut;
    return RetryIntr([&] { return ::copy_file_range(in, &i, out, &o, count, 0); });
}

int TRealFileSystem::Ftruncate(int fd, off_t length)
{
    return RetryIntr([&] { return ::ftruncate(fd, length); });
}

int TRealFileSystem::Fstat(int fd, struct stat *st)
{
    return ::fstat(fd, st);
}
int TRealFileSystem::Lstat(const QByteArray &path, struct stat *st)
{
    const TAt at(path);
    return at.Ok() ? ::fstatat(at.Dir(), at.Name(), st, AT_SYMLINK_NOFOLLOW) : -1;
}
int TRealFileSystem::Stat(const QByteArray &path, struct stat *st)
{
    const TAt at(path);
    return at.Ok() ? ::fstatat(at.Dir(), at.Name(), st, 0) : -1;
}
int TRealFileSystem::Fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}
int TRealFileSystem::Chmod(const QByteArray &path, mode_t mode)
{
    const TAt at(path);
    return at.Ok() ? ::fchmodat(at.Dir(), at.Name(), mode, 0) : -1;
}
int TRealFileSystem::Futimens(int fd, const struct timespec times[2])
{
    return ::futimens(fd, times);
}
int TRealFileSystem::Utimens(const QByteArray &path, const struct timespec times[2], int flags)
{
    const TAt at(path);
    return at.Ok() ? ::utimensat(at.Dir(), at.Name(), times, flags) : -1;
}
int TRealFileSystem::Mknod(const QByteArray &path, mode_t mode, dev_t dev)
{
    const TAt at(path);
    return at.Ok() ? ::mknodat(at.Dir(), at.Name(), mode, dev) : -1;
}
int TRealFileSystem::Flock(int fd, int operation)
{
    return RetryIntr([&] { return ::flock(fd, operation); });
}

int TRealFileSystem::Rename(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    const TAt f(from);
    const TAt t(to);
    if (!f.Ok() || !t.Ok())
        return -1;
    return ::renameat2(f.Dir(), f.Name(), t.Dir(), t.Name(), flags);
}

int TRealFileSystem::Link(const QByteArray &from, const QByteArray &to)
{
    const TAt f(from);
    const TAt t(to);
    if (!f.Ok() || !t.Ok())
        return -1;
    // linkat without AT_SYMLINK_FOLLOW links the symlink itself.
    return ::linkat(f.Dir(), f.Name(), t.Dir(), t.Name(), 0);
}

int TRealFileSystem::LinkFd(int fd, const QByteArray &to)
{
    const TAt t(to);
    if (!t.Ok())
        return -1;
    // Through /proc needs no privilege; AT_EMPTY_PATH where /proc is missing.
    char proc[64];
    std::snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
    // The /proc entry is itself a link; AT_SYMLINK_FOLLOW makes the new name lead to the open file
    // and not to that entry.
    if (::linkat(AT_FDCWD, proc, t.Dir(), t.Name(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // ENOENT may also mean that the folder of the new name is gone. The second way is tried only
    // if /proc/self/fd is missing too; otherwise the first error stands.
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return -1;
    return ::linkat(fd, "", t.Dir(), t.Name(), AT_EMPTY_PATH);
}

int TRealFileSystem::Unlink(const QByteArray &path)
{
    const TAt at(path);
    return at.Ok() ? ::unlinkat(at.Dir(), at.Name(), 0) : -1;
}
int TRealFileSystem::Mkdir(const QByteArray &path, mode_t mode)
{
    const TAt at(path);
    return at.Ok() ? ::mkdirat(at.Dir(), at.Name(), mode) : -1;
}
int TRealFileSystem::Rmdir(const QByteArray &path)
{
    const TAt at(path);
    return at.Ok() ? ::unlinkat(at.Dir(), at.Name(), AT_REMOVEDIR) : -1;
}

int TRealFileSystem::Symlink(const QByteArray &target, const QByteArray &linkPath)
{
    const TAt at(linkPath);
    return at.Ok() ? ::symlinkat(target.constData(), at.Dir(), at.Name()) : -1;
}

int TRealFileSystem::Readlink(const QByteArray &path, QByteArray &target)
{
    const TAt at(path);
    if (!at.Ok())
        return -1;
    // readlinkat cuts a long target without an error. A result that fills the buffer may be
    // incomplete, so 4096 bytes read into 4096 lead to another try with 8192. The caller's target
    // changes only on success.
    QByteArray buf(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::readlinkat(at.Dir(), at.Name(), buf.data(), size_t(buf.size()));
        if (n < 0)
            return -1;
        if (n < buf.size()) {
            target = buf.left(n);
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
}

// Not repeated on EINTR: Linux has already released the descriptor, and a second close could hit a
// number another thread has just been given.
int TRealFileSystem::Close(int fd)
{
    return ::close(fd);
}
int TRealFileSystem::Dup(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
// There is no statvfs relative to a folder, so a long path is opened and asked through its
// descriptor. Open is virtual: on a TFaultyFileSystem this way also meets the rules for Open.
int TRealFileSystem::Statvfs(const QByteArray &path, struct statvfs *st)
{
    if (path.size() < PATH_MAX)
        return ::statvfs(path.constData(), st);
    const int fd = Open(path, O_PATH);
    if (fd < 0)
        return -1;
    const int r = ::fstatvfs(fd, st);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return r;
}

void TRealFileSystem::AdviseSequential(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TRealFileSystem &TRealFileSystem::Instance()
{
    // Never destroyed: a worker may still be finishing while the process
    // tears its statics down.
    static TRealFileSystem *const fs = new TRealFileSystem;
    return *fs;
}

// ---- TFaultyFileSystem ----------------------------------------------------

namespace {

// Without a star the comparison is exact, and ? or [ stand for themselves. With one, fnmatch reads
// those as wildcards too. An empty rule matches only an empty path here; Fires handles "any path"
// itself.
bool PathMatches(const QByteArray &rule, const QByteArray &path)
{
    if (rule.contains('*'))
        return ::fnmatch(rule.constData(), path.constData(), 0) == 0;
    return rule == path;
}

} // namespace

// Rules are tried in the order they were added and the first match wins, so a narrow rule belongs
// before a wide one.
void TFaultyFileSystem::FailOn(TFsOp op, const QByteArray &path, int error, int times)
{
    std::lock_guard g(FLock);
    FRules.append({op, path, error, times});
}

void TFaultyFileSystem::SetWriteBudget(int64_t bytes)
{
    std::lock_guard g(FLock);
    FBudget = bytes;
    FUsed = 0;
}

// Offset rules are not used up; they last until Reset. Unlike in FailOn, an empty path does not
// mean any path.
void TFaultyFileSystem::FailReadAt(const QByteArray &path, int64_t offset, int error)
{
    std::lock_guard g(FLock);
    FOffsetRules.append({false, path, offset, error});
}

void TFaultyFileSystem::FailWriteAt(const QByteArray &path, int64_t offset, int error)
{
    std::lock_guard g(FLock);
    FOffsetRules.append({true, path, offset, error});
}

void TFaultyFileSystem::SetShortWrites(size_t maxPerCall)
{
    std::lock_guard g(FLock);
    FShortWrites = maxPerCall;
}

void TFaultyFileSystem::SetHook(std::function<void(TFsOp, const QByteArray &)> hook)
{
    std::lock_guard g(FLock);
    FHook = std::move(hook);
}

int TFaultyFileSystem::Calls(TFsOp op) const
{
    std::lock_guard g(FLock);
    return FCalls[int(op)];
}

// FOpen is left alone: descriptors opened earlier may still be in use, and later rules have to
// find their paths.
void TFaultyFileSystem::Reset()
{
    std::lock_guard g(FLock);
    FRules.clear();
    FOffsetRules.clear();
    FBudget = -1;
    FUsed = 0;
    FShortWrites = 0;
    FHook = nullptr;
    for (int &c : FCalls)
        c = 0;
}

void TFaultyFileSystem::Track(int fd, const QByteArray &path)
{
    // A descriptor closed elsewhere (a folder reader closes its own) comes
    // back under the same number: the newest open is the one it stands for.
    std::lock_guard g(FLock);
    for (int i = FOpen.size() - 1; i >= 0; --i)
        if (FOpen[i].first == fd)
            FOpen.removeAt(i);
    FOpen.append({fd, path});
}

// The caller must hold FLock, which is not recursive. An unknown descriptor gives an empty path,
// which still meets rules without a path and the bare pattern "*".
QByteArray TFaultyFileSystem::PathOf(int fd) const
{
    for (const auto &p : FOpen)
        if (p.first == fd)
            return p.second;
    return {};
}

// Counts first, then runs the hook, then tries the rules, so a rule added by the hook already
// applies to the call it was told about. A rule with Times 2 fails two calls, reaches 0 and is
// passed over from then on, which gives later rules their turn; a negative Times is never counted
// down.
bool TFaultyFileSystem::Fires(TFsOp op, const QByteArray &path)
{
    std::function<void(TFsOp, const QByteArray &)> hook;
    {
        std::lock_guard g(FLock);
        ++FCalls[int(op)];
        hook = FHook;
    }
    // The hook runs unlocked: it may add rules.
    if (hook)
        hook(op, path);
    std::lock_guard g(FLock);
    for (int i = 0; i < FRules.size(); ++i) {
        TRule &r = FRules[i];
        if (r.Op != op || (!r.Path.isEmpty() && !PathMatches(r.Path, path)) || r.Times == 0)
            continue;
        if (r.Times > 0)
            --r.Times;
        errno = r.Error;
        return true;
    }
    return false;
}

bool TFaultyFileSystem::FiresFd(TFsOp op, int fd)
{
    QByteArray path;
    {
        std::lock_guard g(FLock);
        path = PathOf(fd);
    }
    return Fires(op, path);
}

int TFaultyFileSystem::Open(const QByteArray &path, int flags, mode_t mode)
{
    if (Fires(TFsOp::Open, path))
        return -1;
    int fd = TRealFileSystem::Open(path, flags, mode);
    if (fd >= 0)
        Track(fd, path);
    return fd;
}

// Offset rules come after those of FailOn and look at the range asked for. With a rule at 5000, a
// read of 4096 bytes at 0 goes through; the next, covering 4096 to 8191, fails whole and delivers
// nothing, not even the bytes before 5000.
ssize_t TFaultyFileSystem::Pread(int fd, void *buf, size_t count, off_t offset)
{
    if (FiresFd(TFsOp::Read, fd))
        return -1;
    {
        std::lock_guard g(FLock);
        const QByteArray path = PathOf(fd);
        for (const auto &r : FOffsetRules)
            if (!r.Write && PathMatches(r.Path, path) && r.Offset >= offset &&
                r.Offset < int64_t(offset + off_t(count))) {
                errno = r.Error;
                return -1;
            }
    }
    return TRealFileSystem::Pread(fd, buf, count, offset);
}

ssize_t TFaultyFileSystem::Pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    if (FiresFd(TFsOp::Write, fd))
        return -1;
    {
        std::lock_guard g(FLock);
        const QByteArray path = PathOf(fd);
        // Tested against the full count, before the limits below shorten it. With short writes of
        // 1000 and a rule at 7000, a write of 4096 bytes at 4096 fails, although only 4096 to 5095
        // would have been written.
        for (const auto &r : FOffsetRules)
            if (r.Write && PathMatches(r.Path, path) && r.Offset >= offset &&
                r.Offset < int64_t(offset + off_t(count))) {
                errno = r.Error;
                return -1;
            }
        if (FShortWrites > 0 && count > FShortWrites)
            count = FShortWrites;
        // Acts like a disk filling up. With a budget of 10000 and writes of 4096, two go through
        // whole, the third is cut to 1808 bytes and the fourth gets ENOSPC. Check and charge
        // happen under one lock, so two threads cannot spend the same bytes.
        if (FBudget >= 0) {
            int64_t left = FBudget - FUsed;
            if (left <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if (int64_t(count) > left)
                count = size_t(left);
            FUsed += int64_t(count);
        }
    }
    return TRealFileSystem::Pwrite(fd, buf, count, offset);
}

off_t TFaultyFileSystem::Seek(int fd, off_t offset, int whence)
{
    if (FiresFd(TFsOp::Seek, fd))
        return -1;
    return TRealFileSystem::Seek(fd, offset, whence);
}

int TFaultyFileSystem::Fallocate(int fd, off_t length)
{
    if (FiresFd(TFsOp::Fallocate, fd))
        return -1;
    {
        std::lock_guard g(FLock);
        // Compared with what is left but not charged to it; the writes that fill the room are.
        // With 10000 allowed and 4000 used, 6000 can be reserved and 6001 cannot.
        if (FBudget >= 0 && FBudget - FUsed < int64_t(length)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return TRealFileSystem::Fallocate(fd, length);
}

ssize_t TFaultyFileSystem::CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count)
{
    // Stops at the first rule that fires, so one copy shows up as one, two or three calls in the
    // counters and the hook.
    if (FiresFd(TFsOp::CopyRange, in) || FiresFd(TFsOp::Read, in) || FiresFd(TFsOp::Write, out))
        return -1;
    {
        std::lock_guard g(FLock);
        const QByteArray from = PathOf(in);
        const QByteArray to = PathOf(out);
        for (const auto &r : FOffsetRules) {
            const int64_t at = r.Write ? offOut : offIn;
            if (PathMatches(r.Path, r.Write ? to : from) && r.Offset >= at && r.Offset < int64_t(at + off_t(count))) {
                errno = r.Error;
                return -1;
            }
        }
        if (FShortWrites > 0 && count > FShortWrites)
            count = FShortWrites;
        if (FBudget >= 0) {
            const int64_t left = FBudget - FUsed;
            if (left <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if (int64_t(count) > left)
                count = size_t(left);
        }
    }
    const ssize_t n = TRealFileSystem::CopyFileRange(in, offIn, out, offOut, count);
    // Charged afterwards, and only for what moved: a copy the kernel refuses, say with EXDEV,
    // costs nothing, so falling back to Pwrite does not pay twice.
    if (n > 0) {
        std::lock_guard g(FLock);
        if (FBudget >= 0)
            FUsed += n;
    }
    return n;
}

// A fired rule takes the place of the real call, so the file keeps its length. The one-line
// methods below work the same way.
int TFaultyFileSystem::Ftruncate(int fd, off_t length)
{
    return FiresFd(TFsOp::Ftruncate, fd) ? -1 : TRealFileSystem::Ftruncate(fd, length);
}
int TFaultyFileSystem::Fstat(int fd, struct stat *st)
{
    return FiresFd(TFsOp::Fstat, fd) ? -1 : TRealFileSystem::Fstat(fd, st);
}
int TFaultyFileSystem::Lstat(const QByteArray &path, struct stat *st)
{
    return Fires(TFsOp::Lstat, path) ? -1 : TRealFileSystem::Lstat(path, st);
}
int TFaultyFileSystem::Stat(const QByteArray &path, struct stat *st)
{
    return Fires(TFsOp::Stat, path) ? -1 : TRealFileSystem::Stat(path, st);
}
int TFaultyFileSystem::Fchmod(int fd, mode_t mode)
{
    return FiresFd(TFsOp::Fchmod, fd) ? -1 : TRealFileSystem::Fchmod(fd, mode);
}
int TFaultyFileSystem::Chmod(const QByteArray &path, mode_t mode)
{
    return Fires(TFsOp::Chmod, path) ? -1 : TRealFileSystem::Chmod(path, mode);
}
int TFaultyFileSystem::Futimens(int fd, const struct timespec times[2])
{
    return FiresFd(TFsOp::Futimens, fd) ? -1 : TRealFileSystem::Futimens(fd, times);
}
int TFaultyFileSystem::Utimens(const QByteArray &path, const struct timespec times[2], int flags)
{
    return Fires(TFsOp::Utimens, path) ? -1 : TRealFileSystem::Utimens(path, times, flags);
}
int TFaultyFileSystem::Mknod(const QByteArray &path, mode_t mode, dev_t dev)
{
    return Fires(TFsOp::Mknod, path) ? -1 : TRealFileSystem::Mknod(path, mode, dev);
}
int TFaultyFileSystem::Flock(int fd, int operation)
{
    return FiresFd(TFsOp::Flock, fd) ? -1 : TRealFileSystem::Flock(fd, operation);
}
int TFaultyFileSystem::Rename(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return Fires(TFsOp::Rename, from) ? -1 : TRealFileSystem::Rename(from, to, flags);
}
int TFaultyFileSystem::Link(const QByteArray &from, const QByteArray &to)
{
    return Fires(TFsOp::Link, from) ? -1 : TRealFileSystem::Link(from, to);
}
// Matched as a Link by the new name, whereas Link itself goes by the old one: a file without a
// name has none to match.
int TFaultyFileSystem::LinkFd(int fd, const QByteArray &to)
{
    return Fires(TFsOp::Link, to) ? -1 : TRealFileSystem::LinkFd(fd, to);
}
int TFaultyFileSystem::Unlink(const QByteArray &path)
{
    return Fires(TFsOp::Unlink, path) ? -1 : TRealFileSystem::Unlink(path);
}
int TFaultyFileSystem::Mkdir(const QByteArray &path, mode_t mode)
{
    return Fires(TFsOp::Mkdir, path) ? -1 : TRealFileSystem::Mkdir(path, mode);
}
int TFaultyFileSystem::Rmdir(const QByteArray &path)
{
    return Fires(TFsOp::Rmdir, path) ? -1 : TRealFileSystem::Rmdir(path);
}
int TFaultyFileSystem::Symlink(const QByteArray &target, const QByteArray &linkPath)
{
    return Fires(TFsOp::Symlink, linkPath) ? -1 : TRealFileSystem::Symlink(target, linkPath);
}
int TFaultyFileSystem::Readlink(const QByteArray &path, QByteArray &target)
{
    return Fires(TFsOp::Readlink, path) ? -1 : TRealFileSystem::Readlink(path, target);
}
int TFaultyFileSystem::Close(int fd)
{
    bool fail = FiresFd(TFsOp::Close, fd);
    const int err = fail ? errno : 0;
    {
        std::lock_guard g(FLock);
        // Forgotten before the real close. Afterwards another thread may open a file under the
        // same number, and removing the entry then could drop the new one.
        for (int i = 0; i < FOpen.size(); ++i)
            if (FOpen[i].first == fd) {
                FOpen.removeAt(i);
                break;
            }
    }
    // The descriptor is gone either way, as with the real call.
    int r = TRealFileSystem::Close(fd);
    if (fail) {
        errno = err;
        return -1;
    }
    return r;
}
// TFsOp has no value for this call, so no rule, counter or hook sees it. The copy inherits the
// path, so rules still apply once the first descriptor is closed.
int TFaultyFileSystem::Dup(int fd)
{
    const int copy = TRealFileSystem::Dup(fd);
    if (copy >= 0) {
        QByteArray path;
        {
            std::lock_guard g(FLock);
            path = PathOf(fd);
        }
        Track(copy, path);
    }
    return copy;
}
int TFaultyFileSystem::Statvfs(const QByteArray &path, struct statvfs *st)
{
    return Fires(TFsOp::Statvfs, path) ? -1 : TRealFileSystem::Statvfs(path, st);
}
