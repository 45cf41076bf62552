// The file-system calls of the copy engine behind one small interface, so
// that every failure the engine must survive (full disk, read errors, access
// refused, cross-device renames, short writes) can be produced on purpose.
// Paths are native bytes (ToNativePath); every call returns what the system
// call returns and leaves errno set on failure. Nothing here follows the
// process's current folder: callers pass absolute paths. A path longer than
// the system takes in one call (PATH_MAX) is reached through open folder
// descriptors, so the depth of a tree is no limit.
#pragma once

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

enum class TFsOp
{
    Open,
    Read,
    Write,
    Seek,
    Fallocate,
    Ftruncate,
    Fstat,
    Lstat,
    Stat,
    Fchmod,
    Chmod,
    Futimens,
    Rename,
    Link,
    Unlink,
    Mkdir,
    Rmdir,
    Symlink,
    Readlink,
    Close,
    Statvfs,
    CopyRange,
    Mknod,
    Utimens,
    Flock,
    Count
};

class TFileSystem
{
public:
    virtual ~TFileSystem() = default;

    virtual int Open(const QByteArray &path, int flags, mode_t mode = 0666) = 0;
    virtual ssize_t Pread(int fd, void *buf, size_t count, off_t offset) = 0;
    virtual ssize_t Pwrite(int fd, const void *buf, size_t count, off_t offset) = 0;
    virtual off_t Seek(int fd, off_t offset, int whence) = 0;
    // Reserves room for [0, length) without changing the file's length, so
    // a file cut short never looks longer than what was written. EOPNOTSUPP
    // where the file system cannot reserve.
    virtual int Fallocate(int fd, off_t length) = 0;
    // copy_file_range: the data moves inside the kernel (or the file system
    // clones it). EXDEV, EINVAL, EOPNOTSUPP or ENOSYS where it cannot.
    virtual ssize_t CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count) = 0;
    virtual int Ftruncate(int fd, off_t length) = 0;
    virtual int Fstat(int fd, struct stat *st) = 0;
    virtual int Lstat(const QByteArray &path, struct stat *st) = 0;
    virtual int Stat(const QByteArray &path, struct stat *st) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int Chmod(const QByteArray &path, mode_t mode) = 0;
    virtual int Futimens(int fd, const struct timespec times[2]) = 0;
    // utimensat; flags 0 or AT_SYMLINK_NOFOLLOW (a link's own times).
    virtual int Utimens(const QByteArray &path, const struct timespec times[2], int flags) = 0;
    // mknodat: pipes, character and block devices.
    virtual int Mknod(const QByteArray &path, mode_t mode, dev_t dev) = 0;
    // flock(2) on an open file.
    virtual int Flock(int fd, int operation) = 0;
    // renameat2; flags 0 or RENAME_NOREPLACE.
    virtual int Rename(const QByteArray &from, const QByteArray &to, unsigned flags) = 0;
    virtual int Link(const QByteArray &from, const QByteArray &to) = 0;
    // Gives a file made with O_TMPFILE its first name (never replacing).
    virtual int LinkFd(int fd, const QByteArray &to) = 0;
    virtual int Unlink(const QByteArray &path) = 0;
    virtual int Mkdir(const QByteArray &path, mode_t mode) = 0;
    virtual int Rmdir(const QByteArray &path) = 0;
    virtual int Symlink(const QByteArray &target, const QByteArray &linkPath) = 0;
    // The link's target into target; -1 and errno on failure.
    virtual int Readlink(const QByteArray &path, QByteArray &target) = 0;
    virtual int Close(int fd) = 0;
    // A second descriptor of the same open file (its locks stay while either is open).
    virtual int Dup(int fd) = 0;
    virtual int Statvfs(const QByteArray &path, struct statvfs *st) = 0;
    // The file will be read from start to end (a hint; failures are harmless).
    virtual void AdviseSequential(int fd) = 0;
};

// The system's own calls.
class TRealFileSystem : public TFileSystem
{
public:
    int Open(const QByteArray &path, int flags, mode_t mode = 0666) override;
    ssize_t Pread(int fd, void *buf, size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void *buf, size_t count, off_t offset) override;
    off_t Seek(int fd, off_t offset, int whence) override;
    int Fallocate(int fd, off_t length) override;
    ssize_t CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count) override;
    int Ftruncate(int fd, off_t length) override;
    int Fstat(int fd, struct stat *st) override;
    int Lstat(const QByteArray &path, struct stat *st) override;
    int Stat(const QByteArray &path, struct stat *st) override;
    int Fchmod(int fd, mode_t mode) override;
    int Chmod(const QByteArray &path, mode_t mode) override;
    int Futimens(int fd, const struct timespec times[2]) override;
    int Utimens(const QByteArray &path, const struct timespec times[2], int flags) override;
    int Mknod(const QByteArray &path, mode_t mode, dev_t dev) override;
    int Flock(int fd, int operation) override;
    int Rename(const QByteArray &from, const QByteArray &to, unsigned flags) override;
    int Link(const QByteArray &from, const QByteArray &to) override;
    int LinkFd(int fd, const QByteArray &to) override;
    int Unlink(const QByteArray &path) override;
    int Mkdir(const QByteArray &path, mode_t mode) override;
    int Rmdir(const QByteArray &path) override;
    int Symlink(const QByteArray &target, const QByteArray &linkPath) override;
    int Readlink(const QByteArray &path, QByteArray &target) override;
    int Close(int fd) override;
    int Dup(int fd) override;
    int Statvfs(const QByteArray &path, struct statvfs *st) override;
    void AdviseSequential(int fd) override;

    // One instance for everyone who needs no faults.
    static TRealFileSystem &Instance();
};

// The real calls with failures injected by rules. A rule names a call and,
// optionally, a path (for descriptor calls: the path the descriptor was
// opened with); a path with "*" is a pattern (fnmatch, "*" also matching
// "/"), so a rule can name the temporary a copy writes before it gets its
// final name, or everything below a folder. A rule fires Times times (-1:
// always). Copies inside the kernel (CopyFileRange) meet
// the rules of reads on their source and of writes on their destination.
// Safe to share between threads.
class TFaultyFileSystem : public TRealFileSystem
{
public:
    // errno error on the call (path empty: any path; "*": a pattern).
    void FailOn(TFsOp op, const QByteArray &path, int error, int times = -1);
    // Writes and reservations fail with ENOSPC once this many bytes in all
    // have been written or reserved (-1: no limit).
    void SetWriteBudget(int64_t bytes);
    // A read or write of the path that reaches offset fails with error.
    void FailReadAt(const QByteArray &path, int64_t offset, int error = EIO);
    void FailWriteAt(const QByteArray &path, int64_t offset, int error = EIO);
    // Writes take at most this many bytes a call (0: no limit).
    void SetShortWrites(size_t maxPerCall);
    // Called before each call (tests use it to cancel at a given point).
    void SetHook(std::function<void(TFsOp, const QByteArray &path)> hook);
    int Calls(TFsOp op) const;
    void Reset();

    int Open(const QByteArray &path, int flags, mode_t mode = 0666) override;
    ssize_t Pread(int fd, void *buf, size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void *buf, size_t count, off_t offset) override;
    off_t Seek(int fd, off_t offset, int whence) override;
    int Fallocate(int fd, off_t length) override;
    ssize_t CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count) override;
    int Ftruncate(int fd, off_t length) override;
    int Fstat(int fd, struct stat *st) override;
    int Lstat(const QByteArray &path, struct stat *st) override;
    int Stat(const QByteArray &path, struct stat *st) override;
    int Fchmod(int fd, mode_t mode) override;
    int Chmod(const QByteArray &path, mode_t mode) override;
    int Futimens(int fd, const struct timespec times[2]) override;
    int Utimens(const QByteArray &path, const struct timespec times[2], int flags) override;
    int Mknod(const QByteArray &path, mode_t mode, dev_t dev) override;
    int Flock(int fd, int operation) override;
    int Rename(const QByteArray &from, const QByteArray &to, unsigned flags) override;
    int Link(const QByteArray &from, const QByteArray &to) override;
    int LinkFd(int fd, const QByteArray &to) override;
    int Unlink(const QByteArray &path) override;
    int Mkdir(const QByteArray &path, mode_t mode) override;
    int Rmdir(const QByteArray &path) override;
    int Symlink(const QByteArray &target, const QByteArray &linkPath) override;
    int Readlink(const QByteArray &path, QByteArray &target) override;
    int Close(int fd) override;
    int Dup(int fd) override;
    int Statvfs(const QByteArray &path, struct statvfs *st) override;

private:
    struct TRule
    {
        TFsOp Op;
        QByteArray Path;
        int Error;
        int Times;
    };
    struct TOffsetRule
    {
        bool Write;
        QByteArray Path;
        int64_t Offset;
        int Error;
    };
    // True (errno set) when a rule fires for the call.
    bool Fires(TFsOp op, const QByteArray &path);
    bool FiresFd(TFsOp op, int fd);
    QByteArray PathOf(int fd) const;
    void Track(int fd, const QByteArray &path);

    mutable std::mutex FLock;
    QList<TRule> FRules;
    QList<TOffsetRule> FOffsetRules;
    QList<QPair<int, QByteArray>> FOpen;
    int64_t FBudget = -1;
    int64_t FUsed = 0;
    size_t FShortWrites = 0;
    std::function<void(TFsOp, const QByteArray &)> FHook;
    int FCalls[int(TFsOp::Count)] = {};
};
