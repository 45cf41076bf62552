/*
 * Wraps Linux file calls behind QString paths: listing folders, reading item data into the
 * Windows-style record, and opening, copying, moving and removing items. Paths pass through
 * ToNativePath before they reach the system, and names come back through FromNativePath. StatItem
 * is the common source of find data for NativeFindFirst and both directory readers. Plain
 * functions report failure by their result with the cause in errno, which is why cleanup is
 * wrapped in ErrnoKeeper; the readers keep a failed open in FError. NativeMove builds on the rest:
 * rename first, then NativeCopyTree followed by NativeRemoveTree.
 */
#include "platform/nativefs/TLNativeFS.h"

#include "platform/nativefs/TLNativePath.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps errno across cleanup calls that may overwrite it.
struct ErrnoKeeper
{
    // Taken at construction, so the object has to be created after the failing call and before the
    // cleanup. NativeCopyFile writes to it when closing itself turns out to be the failure.
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

FILETIME StatxTime(const struct statx_timestamp &t)
{
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

void FillFromStatx(const struct statx &st, WIN32_FIND_DATAW &fd)
{
    // Folders report 0 instead of the size of their directory data. The size is split in two
    // halves: 5 GiB (5368709120) gives high 1 and low 1073741824.
    const uint64_t size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    fd.nFileSizeHigh = uint32_t(size >> 32);
    fd.nFileSizeLow = uint32_t(size & 0xFFFFFFFFu);
    fd.ftLastWriteTime = StatxTime(st.stx_mtime);
    fd.ftLastAccessTime = StatxTime(st.stx_atime);
    // Not every file system records a birth time; the change time stands in.
    fd.ftCreationTime = (st.stx_mask & STATX_BTIME) ? StatxTime(st.stx_btime) : StatxTime(st.stx_ctime);
    fd.Mode = st.stx_mode;
    fd.Uid = st.stx_uid;
    fd.Gid = st.stx_gid;
    fd.LinkCount = st.stx_nlink;
    fd.Inode = st.stx_ino;
    // Major and minor number share one value, so that Device together with Inode identifies an
    // item.
    fd.Device = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;

    uint32_t attr = 0;
    if (S_ISDIR(st.stx_mode))
        attr |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISCHR(st.stx_mode) || S_ISBLK(st.stx_mode) || S_ISFIFO(st.stx_mode) || S_ISSOCK(st.stx_mode))
        attr |= FILE_ATTRIBUTE_DEVICE;
    // Looks at the owner's write bit alone; it does not tell whether this process may write.
    if (!(st.stx_mode & S_IWUSR))
        attr |= FILE_ATTRIBUTE_READONLY;
    // Fewer blocks allocated than the length needs: the file has holes.
    if (S_ISREG(st.stx_mode) && (st.stx_mask & STATX_BLOCKS) && st.stx_blocks * 512 < st.stx_size)
        attr |= FILE_ATTRIBUTE_SPARSE_FILE;
    // The mask says whether the file system reports the attribute at all; without that bit the
    // value means nothing.
    if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (st.stx_attributes & STATX_ATTR_COMPRESSED))
        attr |= FILE_ATTRIBUTE_COMPRESSED;
    if ((st.stx_attributes_mask & STATX_ATTR_ENCRYPTED) && (st.stx_attributes & STATX_ATTR_ENCRYPTED))
        attr |= FILE_ATTRIBUTE_ENCRYPTED;
    fd.dwFileAttributes = attr;
}

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// Stats `name` relative to dirfd (AT_FDCWD for a full path) into fd, the
// symlink rule applied; the name field is left to the caller.
std::atomic<uint64_t> gStatCount{0};

bool StatItem(int dirfd, const char *name, WIN32_FIND_DATAW &fd)
{
    // Counts items, not system calls: a symlink is one here although it takes two statx calls.
    // Relaxed order is enough because no other data depends on the counter.
    gStatCount.fetch_add(1, std::memory_order_relaxed);
    struct statx st;
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) != 0)
        return false;
    // A link that resolves gets the target's size, times and mode, so a link to a folder passes
    // IsDirectory. A dangling one keeps the link's own data. Both are then marked as symlinks,
    // after FillFromStatx, because that function overwrites the attributes.
    if (S_ISLNK(st.stx_mode)) {
        struct statx target;
        if (statx(dirfd, name, AT_NO_AUTOMOUNT, kStatxMask, &target) == 0)
            FillFromStatx(target, fd);
        else
            FillFromStatx(st, fd);
        fd.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        fd.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    } else {
        FillFromStatx(st, fd);
        fd.dwReserved0 = 0;
    }
    // Right for bare names from a directory stream. For a whole path the first character says
    // nothing about the item, so NativeFindFirst decides this again.
    if (name[0] == '.')
        fd.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // A file with no other attribute is "normal", never attribute-less: an
    // attribute value of 0 means "no find data" to the routines above.
    if (fd.dwFileAttributes == 0)
        fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return true;
}

// A directory stream (DIR*) of the folder, or nil with error set.
void *OpenDirStream(const QString &folder, int &error)
{
    const QByteArray p = ToNativePath(folder);
    const int dfd = ::open(p.isEmpty() ? "" : p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        error = errno;
        return nullptr;
    }
    DIR *d = ::fdopendir(dfd);
    if (!d) {
        // fdopendir owns the descriptor only when it succeeds. On failure it is closed here, and
        // the error is stored first because close may change errno.
        error = errno;
        ::close(dfd);
        return nullptr;
    }
    return d;
}

void CloseDirStream(void *dir)
{
    if (dir)
        ::closedir(static_cast<DIR *>(dir));
}

// "/a/b/" gives "b". The loop stops at one character, so "/" survives it and then yields an empty
// name.
QByteArray LastComponent(const QByteArray &path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    return slash < 0 ? p : p.mid(slash + 1);
}

bool LStat(const QByteArray &p, struct stat &st)
{
    return ::lstat(p.constData(), &st) == 0;
}

} // namespace

// Fills the record for exactly one item; no pattern is expanded. On failure after the path check,
// fd has already been reset.
bool NativeFindFirst(const QString &path, WIN32_FIND_DATAW &fd)
{
    const QByteArray p = ToNativePath(path);
    if (p.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    fd = WIN32_FIND_DATAW{};
    const QByteArray name = LastComponent(p);
    if (!StatItem(AT_FDCWD, p.constData(), fd))
        return false;
    // Hidden follows the item's own name, not the path's first character.
    fd.dwFileAttributes &= ~FILE_ATTRIBUTE_HIDDEN;
    if (name.startsWith('.') && name != "." && name != "..")
        fd.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // Needed again because clearing the hidden bit can leave 0: for "./a.txt" StatItem sets hidden
    // for the leading dot and therefore does not set "normal".
    if (fd.dwFileAttributes == 0)
        fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    fd.cFileName = FromNativePath(name);
    return true;
}

TNativeDirReader::TNativeDirReader(const QString &folder)
{
    FDir = OpenDirStream(folder, FError);
}

TNativeDirReader::~TNativeDirReader()
{
    CloseDirStream(FDir);
}

bool TNativeDirReader::Next(WIN32_FIND_DATAW &fd)
{
    if (!FDir)
        return false;
    DIR *d = static_cast<DIR *>(FDir);
    const int dfd = ::dirfd(d);
    for (;;) {
        // readdir returns null both at the end and on an error. With errno cleared first, it is
        // still 0 after a normal end.
        errno = 0;
        const struct dirent *e = ::readdir(d);
        if (!e)
            return false;
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        fd = WIN32_FIND_DATAW{};
        // An entry that cannot be read, for example one deleted since readdir returned it, is
        // skipped and the listing goes on.
        if (!StatItem(dfd, n, fd))
            continue;
        fd.cFileName = FromNativePath(n, qsizetype(std::strlen(n)));
        return true;
    }
}

TNativeNameReader::TNativeNameReader(const QString &folder)
{
    FDir = OpenDirStream(folder, FError);
}

// Takes ownership of the descriptor: the stream closes it in the destructor, and it is closed here
// if no stream can be made. The caller must not close it.
TNativeNameReader::TNativeNameReader(int fd)
{
    if (fd < 0) {
        FError = EBADF;
        return;
    }
    FDir = ::fdopendir(fd);
    if (!FDir) {
        FError = errno;
        ::close(fd);
    }
}

TNativeNameReader::~TNativeNameReader()
{
    CloseDirStream(FDir);
}

bool TNativeNameReader::Next()
{
    if (!FDir)
        return false;
    DIR *d = static_cast<DIR *>(FDir);
    for (;;) {
        const struct dirent *e = ::readdir(d);
        if (!e) {
            FName = nullptr;
            FNameLength = 0;
            return false;
        }
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // Points into the stream's own buffer, so it is valid only until the next readdir or the
        // closing of the stream. No stat is made here, which keeps a listing of names cheap.
        FName = n;
        FNameLength = std::strlen(n);
        FType = e->d_type;
        return true;
    }
}

QString TNativeNameReader::Name() const
{
    QString name;
    NameInto(name);
    return name;
}

void TNativeNameReader::NameInto(QString &name) const
{
    if (!FName) {
        name.clear();
        return;
    }
    // Plain ASCII names (most of them) are widened in place, into the
    // caller's buffer when it is not shared: no allocation per entry.
    for (size_t i = 0; i < FNameLength; ++i)
        if (static_cast<unsigned char>(FName[i]) >= 0x80) {
            // A single byte from 0x80 up sends the whole name through the decoder, since it may be
            // part of a longer sequence.
            name = FromNativePath(FName, qsizetype(FNameLength));
            return;
        }
    name.resize(qsizetype(FNameLength));
    char16_t *out = reinterpret_cast<char16_t *>(name.data());
    for (size_t i = 0; i < FNameLength; ++i)
        out[i] = char16_t(static_cast<unsigned char>(FName[i]));
}

bool TNativeNameReader::IsFolder()
{
    if (!FName)
        return false;
    if (FType == DT_DIR)
        return true;
    // Only links and entries whose type the file system did not give need a system call; for other
    // types d_type settles the answer.
    if (FType != DT_UNKNOWN && FType != DT_LNK)
        return false;
    struct statx st;
    // Follows the link, so a link to a folder counts as a folder and a dangling one does not.
    if (statx(::dirfd(static_cast<DIR *>(FDir)), FName, AT_NO_AUTOMOUNT, STATX_TYPE, &st) != 0)
        return false;
    return S_ISDIR(st.stx_mode);
}

bool TNativeNameReader::LStat(struct stat &st) const
{
    return FName && ::fstatat(::dirfd(static_cast<DIR *>(FDir)), FName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int TNativeNameReader::DirFd() const
{
    return FDir ? ::dirfd(static_cast<DIR *>(FDir)) : -1;
}

uint64_t NativeStatCount()
{
    return gStatCount.load(std::memory_order_relaxed);
}

// Leaves cFileName empty, unlike TNativeDirReader::Next; a caller that needs the name takes it
// from Name or NameInto.
bool TNativeNameReader::Stat(WIN32_FIND_DATAW &fd) const
{
    if (!FName)
        return false;
    fd = WIN32_FIND_DATAW{};
    return StatItem(::dirfd(static_cast<DIR *>(FDir)), FName, fd);
}

int NativeOpen(const QString &path, int flags, unsigned mode)
{
    const QByteArray p = ToNativePath(path);
    if (p.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // A signal may interrupt open before it finishes, so EINTR means try again and not failure.
    // The mode argument matters only when the flags can create a file.
    int fd;
    do {
        fd = ::open(p.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::unique_ptr<QFile> NativeOpenFile(const QString &path, QIODevice::OpenMode mode)
{
    int flags;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags = O_WRONLY | O_CREAT;
    else
        flags = O_RDONLY;
    // WriteOnly alone creates and empties the file. ReadWrite keeps the content unless Truncate is
    // given, and ExistingOnly both prevents creation and keeps the content unless Truncate is
    // given. Append wins over Truncate.
    if (mode & QIODevice::WriteOnly) {
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
        else if ((mode & QIODevice::Truncate) || !(mode & (QIODevice::ReadOnly | QIODevice::ExistingOnly)))
            flags |= O_TRUNC;
        if (mode & QIODevice::NewOnly)
            flags |= O_EXCL;
        if (mode & QIODevice::ExistingOnly)
            flags &= ~O_CREAT;
    }
    const int fd = NativeOpen(path, flags);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // These flags were already carried out by open, so QFile gets only the ones that describe
    // access to an open descriptor. Opened this way, the QFile has no file name.
    const QIODevice::OpenMode qmode = mode & ~(QIODevice::NewOnly | QIODevice::ExistingOnly | QIODevice::Truncate);
    // With AutoCloseHandle the QFile closes the descriptor later; if it refuses the descriptor,
    // that remains the job of this function.
    if (!file->open(fd, qmode, QFileDevice::AutoCloseHandle)) {
        ErrnoKeeper keep;
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Does not follow links, so a dangling link exists here while NativeFileExists and
// NativeDirectoryExists, which follow them, return false.
bool NativePathExists(const QString &path)
{
    struct stat st;
    return LStat(ToNativePath(path), st);
}

// Anything but a folder counts, including devices and pipes; NativeIsRegularFile is the strict
// test.
bool NativeFileExists(const QString &path)
{
    struct stat st;
    const QByteArray p = ToNativePath(path);
    return !p.isEmpty() && ::stat(p.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool NativeIsRegularFile(const QString &path)
{
    struct stat st;
    const QByteArray p = ToNativePath(path);
    return !p.isEmpty() && ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NativeDirectoryExists(const QString &path)
{
    struct stat st;
    const QByteArray p = ToNativePath(path);
    return !p.isEmpty() && ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NativeIsSymlink(const QString &path)
{
    struct stat st;
    return LStat(ToNativePath(path), st) && S_ISLNK(st.st_mode);
}

bool NativeCreateDir(const QString &path, unsigned mode)
{
    return ::mkdir(ToNativePath(path).constData(), mode) == 0;
}

bool NativeRemoveDir(const QString &path)
{
    return ::rmdir(ToNativePath(path).constData()) == 0;
}

bool NativeDeleteFile(const QString &path)
{
    return ::unlink(ToNativePath(path).constData()) == 0;
}

bool NativeRename(const QString &from, const QString &to, bool noReplace)
{
    const QByteArray f = ToNativePath(from);
    const QByteArray t = ToNativePath(to);
    // The kernel checks and renames in one step, so no item created in between can be replaced. An
    // existing destination fails with EEXIST.
    if (noReplace)
        return ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0;
    return ::rename(f.constData(), t.constData()) == 0;
}

QString NativeReadLink(const QString &path)
{
    const QByteArray p = ToNativePath(path);
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink(p.constData(), buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long target without an error, so a full buffer may hold only part of it.
        // Exactly 4096 bytes in the first buffer leads to another try with 8192.
        if (size_t(n) < buf.size())
            return FromNativePath(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

bool NativeCreateSymlink(const QString &target, const QString &linkPath)
{
    return ::symlink(ToNativePath(target).constData(), ToNativePath(linkPath).constData()) == 0;
}

namespace {

timespec FileTimeToTimespec(const FILETIME &ft)
{
    const uint64_t v = FileTimeToUInt64(ft);
    // 116444736015000000 ticks give 11644473601 - 11644473600 = 1 second, and the remainder
    // 5000000 * 100 gives 500000000 ns.
    const int64_t secs = int64_t(v / 10000000ULL) - kFileTimeUnixEpochSeconds;
    return timespec{secs, long((v % 10000000ULL) * 100)};
}

bool CopyTimesAndMode(int srcFd, int dstFd)
{
    struct stat st;
    if (::fstat(srcFd, &st) != 0)
        return false;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::fchmod(dstFd, st.st_mode & 07777);
    return ::futimens(dstFd, times) == 0;
}

} // namespace

bool NativeWriteAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        // write may take fewer bytes than asked: if 60 of 100 are written, the next round passes
        // the remaining 40.
        const ssize_t w = ::write(fd, data, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        len -= size_t(w);
    }
    return true;
}

bool NativeSetFileTimes(const QString &path, const FILETIME &lastAccess, const FILETIME &lastWrite)
{
    const timespec times[2] = {FileTimeToTimespec(lastAccess), FileTimeToTimespec(lastWrite)};
    // Sets the times of a link itself, not of its target.
    return ::utimensat(AT_FDCWD, ToNativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool NativeCopyFile(const QString &from, const QString &to, bool overwrite)
{
    const int src = NativeOpen(from, O_RDONLY);
    if (src < 0)
        return false;
    // A new file starts with access for its owner only, and gets the source's mode after the
    // content is complete. Without overwrite, O_EXCL refuses an existing destination.
    const int dst = NativeOpen(to, O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL), 0600);
    if (dst < 0) {
        ErrnoKeeper keep;
        ::close(src);
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t r = ::read(src, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (r == 0)
            break;
        if (!NativeWriteAll(dst, buf.data(), size_t(r))) {
            ok = false;
            break;
        }
    }
    // Has to follow the last write, which would otherwise set a new modification time. The result
    // is not checked: complete content counts as a successful copy.
    if (ok)
        CopyTimesAndMode(src, dst);
    ErrnoKeeper keep;
    ::close(src);
    // Some file systems report a failed write only on close, so this can still turn a success into
    // a failure. Its errno then replaces the saved one.
    if (::close(dst) != 0 && ok) {
        keep.saved = errno;
        ok = false;
    }
    // A failed copy leaves no partial file under the destination name.
    if (!ok)
        ::unlink(ToNativePath(to).constData());
    return ok;
}

bool NativeCopyTree(const QString &from, const QString &to, bool overwrite)
{
    // A folder copied into itself would never end.
    if (to.startsWith(from + u'/')) {
        // The slash added to the source keeps siblings apart: "/a" to "/a/b" is refused, "/a" to
        // "/ab" is not.
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (!LStat(ToNativePath(from), st))
        return false;
    // Links are copied as links with the same target text. symlink does not replace anything, so
    // with overwrite an existing item is deleted first, except a folder or a link to one, where
    // the call then fails.
    if (S_ISLNK(st.st_mode)) {
        const QString target = NativeReadLink(from);
        if (overwrite && NativePathExists(to) && !NativeDirectoryExists(to))
            NativeDeleteFile(to);
        return NativeCreateSymlink(target, to);
    }
    if (!S_ISDIR(st.st_mode))
        return NativeCopyFile(from, to, overwrite);
    // Created with full owner access, so that a read-only source folder can still be filled; its
    // real mode follows at the end. With overwrite, an existing folder is merged into.
    if (!NativeCreateDir(to, 0700) && !(errno == EEXIST && overwrite && NativeDirectoryExists(to)))
        return false;
    bool ok = true;
    {
        TNativeDirReader reader(from);
        if (!reader.IsOpen())
            return false;
        WIN32_FIND_DATAW fd;
        // The recursive call stands before "&& ok", so the remaining entries are still copied
        // after one has failed.
        while (reader.Next(fd))
            ok = NativeCopyTree(from + u'/' + fd.cFileName, to + u'/' + fd.cFileName, overwrite) && ok;
    }
    ::chmod(ToNativePath(to).constData(), st.st_mode & 07777);
    // Set last, because creating entries changes the folder's modification time. The values were
    // read before the source was listed.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, ToNativePath(to).constData(), times, 0);
    return ok;
}

namespace {

// Removes name in the folder open on dirfd, a folder with everything in it.
// Each level works relative to its own open folder, so the depth of a tree
// is no limit; links are removed as links, never followed.
bool RemoveTreeAt(int dirfd, const char *name)
{
    if (::unlinkat(dirfd, name, 0) == 0)
        return true;
    // These are the errors unlink gives for a folder, EISDIR on Linux and EPERM in POSIX; other
    // errors end the attempt.
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ErrnoKeeper keep;
        ::close(fd);
        return false;
    }
    // The names are collected before anything is removed, as it is unspecified how readdir treats
    // entries that change during the listing.
    std::vector<QByteArray> names;
    while (const struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names.emplace_back(n);
    }
    bool ok = true;
    for (const QByteArray &n : names)
        ok = RemoveTreeAt(::dirfd(dir), n.constData()) && ok;
    {
        ErrnoKeeper keep;
        ::closedir(dir);
    }
    // The folder's own removal is tried even after a failed entry, but the result then stays
    // false.
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 && ok;
}

} // namespace

bool NativeRemoveTree(const QString &path)
{
    const QByteArray p = ToNativePath(path);
    if (p.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return RemoveTreeAt(AT_FDCWD, p.constData());
}

bool NativeMove(const QString &from, const QString &to, bool overwrite)
{
    if (NativeRename(from, to, !overwrite))
        return true;
    // Only a move to another file system goes on to copy and delete; other errors are final.
    if (errno != EXDEV)
        return false;
    // EXDEV says nothing about whether the destination exists, so that is checked before copying
    // begins.
    if (!overwrite && NativePathExists(to)) {
        errno = EEXIST;
        return false;
    }
    // The source is removed only after the copy reported success. If that removal fails, the
    // result is false although the destination is in place.
    if (!NativeCopyTree(from, to, overwrite))
        return false;
    return NativeRemoveTree(from);
}
