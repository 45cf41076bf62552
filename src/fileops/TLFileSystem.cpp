#include "fileops/TLFileSystem.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <unistd.h>

#include <climits>

namespace {

template <typename F> auto RetryIntr(F call)
{
    decltype(call()) r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

// ---- TRealFileSystem ------------------------------------------------------

int TRealFileSystem::Open(const QByteArray &path, int flags, mode_t mode)
{
    return RetryIntr([&] { return ::open(path.constData(), flags | O_CLOEXEC, mode); });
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
    int r = RetryIntr([&] { return ::fallocate(fd, 0, 0, length); });
    if (r < 0 && errno == ENOSYS)
        errno = EOPNOTSUPP;
    return r;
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
    return ::lstat(path.constData(), st);
}
int TRealFileSystem::Stat(const QByteArray &path, struct stat *st)
{
    return ::stat(path.constData(), st);
}
int TRealFileSystem::Fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}
int TRealFileSystem::Chmod(const QByteArray &path, mode_t mode)
{
    return ::chmod(path.constData(), mode);
}
int TRealFileSystem::Futimens(int fd, const struct timespec times[2])
{
    return ::futimens(fd, times);
}

int TRealFileSystem::Rename(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
}

int TRealFileSystem::Link(const QByteArray &from, const QByteArray &to)
{
    // linkat without AT_SYMLINK_FOLLOW links the symlink itself.
    return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0);
}

int TRealFileSystem::Unlink(const QByteArray &path)
{
    return ::unlink(path.constData());
}
int TRealFileSystem::Mkdir(const QByteArray &path, mode_t mode)
{
    return ::mkdir(path.constData(), mode);
}
int TRealFileSystem::Rmdir(const QByteArray &path)
{
    return ::rmdir(path.constData());
}

int TRealFileSystem::Symlink(const QByteArray &target, const QByteArray &linkPath)
{
    return ::symlink(target.constData(), linkPath.constData());
}

int TRealFileSystem::Readlink(const QByteArray &path, QByteArray &target)
{
    QByteArray buf(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::readlink(path.constData(), buf.data(), size_t(buf.size()));
        if (n < 0)
            return -1;
        if (n < buf.size()) {
            target = buf.left(n);
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
}

int TRealFileSystem::Close(int fd)
{
    return ::close(fd);
}
int TRealFileSystem::Statvfs(const QByteArray &path, struct statvfs *st)
{
    return ::statvfs(path.constData(), st);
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

QByteArray TFaultyFileSystem::PathOf(int fd) const
{
    for (const auto &p : FOpen)
        if (p.first == fd)
            return p.second;
    return {};
}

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
        if (r.Op != op || (!r.Path.isEmpty() && r.Path != path) || r.Times == 0)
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
    if (fd >= 0) {
        std::lock_guard g(FLock);
        FOpen.append({fd, path});
    }
    return fd;
}

ssize_t TFaultyFileSystem::Pread(int fd, void *buf, size_t count, off_t offset)
{
    if (FiresFd(TFsOp::Read, fd))
        return -1;
    {
        std::lock_guard g(FLock);
        const QByteArray path = PathOf(fd);
        for (const auto &r : FOffsetRules)
            if (!r.Write && r.Path == path && r.Offset >= offset && r.Offset < int64_t(offset + off_t(count))) {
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
        for (const auto &r : FOffsetRules)
            if (r.Write && r.Path == path && r.Offset >= offset && r.Offset < int64_t(offset + off_t(count))) {
                errno = r.Error;
                return -1;
            }
        if (FShortWrites > 0 && count > FShortWrites)
            count = FShortWrites;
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
        if (FBudget >= 0 && FBudget - FUsed < int64_t(length)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return TRealFileSystem::Fallocate(fd, length);
}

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
int TFaultyFileSystem::Rename(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return Fires(TFsOp::Rename, from) ? -1 : TRealFileSystem::Rename(from, to, flags);
}
int TFaultyFileSystem::Link(const QByteArray &from, const QByteArray &to)
{
    return Fires(TFsOp::Link, from) ? -1 : TRealFileSystem::Link(from, to);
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
int TFaultyFileSystem::Statvfs(const QByteArray &path, struct statvfs *st)
{
    return Fires(TFsOp::Statvfs, path) ? -1 : TRealFileSystem::Statvfs(path, st);
}
