/*
 * Builds a file beside its destination, without a name or under a temporary one, and gives it the
 * final name only at Commit, so an unfinished file does not appear there. Begin opens a descriptor
 * for data, while BeginMade lets a callback create the object; Commit, or Discard on the way out,
 * ends either. An empty FTmp in an active writer means the file has no name yet. The static
 * helpers run the whole sequence, and the sweep tells live temporaries from abandoned ones by the
 * lock Begin takes.
 */
#include "fileops/TLSafeFileWriter.h"

#include "fileops/TLFileOpPaths.h"
#include "platform/nativefs/TLNativeFS.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <vector>

using namespace fileops;

// Only a reference is kept, and the destructor still uses it, so fs must outlive the writer.
TSafeFileWriter::TSafeFileWriter(TFileSystem &fs) : FFS(fs) {}

TSafeFileWriter::~TSafeFileWriter()
{
    Discard();
}

// Stays in the destination's folder because a rename cannot cross file systems. Each digit takes
// the lowest four bits: a number ending in hex 2f gives f, then 2. IsTemporaryName relies on the
// digits being lower case.
QString TSafeFileWriter::FreshTemporaryPath(const QString &finalPath) const
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    uint64_t r = random();
    QString name = QLatin1String(kTemporaryPrefix);
    for (size_t i = 0; i < kTemporaryRandomDigits; ++i, r >>= 4)
        name += QLatin1Char(digits[r & 0xF]);
    return WithSeparator(ParentOf(finalPath)) + name;
}

// Tries up to eight names, a new one after each EEXIST; make returns 0 or an errno value. FTmp is
// cleared on failure, or Discard would delete a file that belongs to someone else.
int TSafeFileWriter::MakeTemporary(const std::function<int(const QByteArray &tmp)> &make)
{
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        FTmp = FreshTemporaryPath(FFinalPath);
        err = make(N(FTmp));
    }
    if (err != 0)
        FTmp.clear();
    return err;
}

int TSafeFileWriter::Begin(const QString &finalPath, mode_t mode)
{
    Discard();
    FFinalPath = finalPath;
    FMode = mode & 07777;
    FApplyMode = true;
    const QString folder = ParentOf(finalPath);
    bool unnamed = folder != FNoUnnamedFolder;
    QString tmp;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        if (unnamed) {
            fd = FFS.Open(N(folder), O_WRONLY | O_TMPFILE, 0600);
            if (fd >= 0)
                break;
            // These mean that O_TMPFILE is not supported here; EISDIR comes from kernels that do
            // not know the flag. The folder is remembered so that the next Begin goes straight to
            // a named file.
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
                unnamed = false;
                FNoUnnamedFolder = folder;
                continue;
            }
        } else {
            tmp = FreshTemporaryPath(finalPath);
            fd = FFS.Open(N(tmp), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0600);
            if (fd >= 0) {
                // Locked while written, so that the sweep of another writer
                // leaves it alone.
                struct stat own;
                // The sweep may get the lock first and unlink the file. LOCK_EX waits for it, and
                // a link count of 0 then shows that the name is gone, so a new one is made.
                if (FFS.Flock(fd, LOCK_EX) == 0 && FFS.Fstat(fd, &own) == 0 && own.st_nlink == 0 && attempt < 8) {
                    // Swept away between its making and its lock.
                    FFS.Close(fd);
                    continue;
                }
                break;
            }
        }
        const int err = errno;
        if (err == EEXIST && attempt < 8)
            continue;
        return err;
    }
    FFd = fd;
    FTmp = unnamed ? QString() : tmp;
    FActive = true;
    return 0;
}

int TSafeFileWriter::BeginMade(const QString &finalPath, const std::function<int(const QByteArray &tmp)> &make)
{
    Discard();
    FFinalPath = finalPath;
    FApplyMode = false;
    if (const int err = MakeTemporary(make))
        return err;
    FActive = true;
    return 0;
}

int TSafeFileWriter::CloseData()
{
    if (FFd < 0)
        return 0;
    // The copy must exist before the close: it keeps the lock, and it keeps a file without a name
    // from vanishing. The close itself can still report a late write error.
    const int second = FFS.Dup(FFd);
    int err = 0;
    if (FFS.Close(FFd) != 0)
        err = errno;
    FFd = second;
    return err;
}

int TSafeFileWriter::RenameIntoPlace(bool replace)
{
    const QByteArray from = N(FTmp);
    const QByteArray to = N(FFinalPath);
    if (FFS.Rename(from, to, replace ? 0 : RENAME_NOREPLACE) == 0) {
        // Two names of one file: rename leaves both.
        struct stat st;
        if (replace && FFS.Lstat(from, &st) == 0)
            FFS.Unlink(from);
        return 0;
    }
    int err = errno;
    if (!replace && (err == EINVAL || err == ENOSYS)) {
        // No RENAME_NOREPLACE on this file system: a hard link never
        // replaces either.
        if (FFS.Link(from, to) == 0) {
            FFS.Unlink(from);
            return 0;
        }
        err = errno;
        if (err != EEXIST) {
            // Nor hard links (FAT and the like): the name is looked at just
            // before.
            struct stat st;
            if (FFS.Lstat(to, &st) == 0)
                return EEXIST;
            if (FFS.Rename(from, to, 0) == 0)
                return 0;
            err = errno;
        }
    }
    return err;
}

// After a failure the writer stays active, so Commit(false) that met EEXIST can be followed by
// Commit(true). Otherwise Discard or the destructor cleans up.
int TSafeFileWriter::Commit(bool replace)
{
    if (!FActive)
        return EBADF;
    // Done before the file gets its final name. Until now it had mode 0600; fchmod is not subject
    // to the umask.
    if (FApplyMode && FFd >= 0)
        FFS.Fchmod(FFd, FMode);
    if (FTmp.isEmpty()) {
        if (!replace) {
            if (FFS.LinkFd(FFd, N(FFinalPath)) != 0)
                return errno;
            Reset();
            return 0;
        }
        // Replacing: the file gets a temporary name (locked, as those of
        // running writers are) and is renamed over the old file.
        FFS.Flock(FFd, LOCK_EX);
        if (const int err = MakeTemporary([&](const QByteArray &t) { return FFS.LinkFd(FFd, t) == 0 ? 0 : errno; }))
            return err;
    }
    if (const int err = RenameIntoPlace(replace))
        return err;
    Reset();
    return 0;
}

void TSafeFileWriter::Reset()
{
    if (FFd >= 0)
        FFS.Close(FFd);
    FFd = -1;
    FTmp.clear();
    FActive = false;
}

void TSafeFileWriter::Discard()
{
    if (!FTmp.isEmpty())
        FFS.Unlink(N(FTmp));
    Reset();
}

int TSafeFileWriter::WriteWholeFile(const QString &path, const QByteArray &bytes, bool replace, TFileSystem &fs)
{
    return WriteWholeFileFrom(
        path,
        [&](int fd) {
            const char *data = bytes.constData();
            const size_t size = static_cast<size_t>(bytes.size());
            for (size_t done = 0; done < size;) {
                const ssize_t n = fs.Pwrite(fd, data + done, size - done, static_cast<off_t>(done));
                if (n < 0 && errno == EINTR)
                    continue;
                // A write that takes nothing and reports no error would loop forever, so it counts
                // as EIO.
                if (n <= 0)
                    return n < 0 ? errno : EIO;
                done += static_cast<size_t>(n);
            }
            return 0;
        },
        replace, fs);
}

int TSafeFileWriter::WriteWholeFileFrom(const QString &path, const std::function<int(int fd)> &fill, bool replace,
                                        TFileSystem &fs)
{
    QString target = path;
    struct stat st;
    mode_t mode;
    if (fs.Stat(N(path), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!replace)
            return EEXIST;
        mode = st.st_mode & 07777;
        struct stat own;
        // Renaming over a symlink would replace the link, so the file it leads to becomes the
        // destination.
        if (fs.Lstat(N(path), &own) == 0 && S_ISLNK(own.st_mode)) {
            char *real = ::realpath(N(path).constData(), nullptr);
            if (!real)
                return errno;
            target = FromNativePath(QByteArray(real));
            ::free(real);
        }
    } else {
        // The mask can only be read by setting it, so it is put back at once. It is applied by
        // hand because Commit uses fchmod: a mask of 022 gives 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    TSafeFileWriter writer(fs);
    if (const int err = writer.Begin(target, mode))
        return err;
    if (const int err = fill(writer.Fd()))
        return err;
    // The data on the disk before the name: a crash right after the rename
    // must not leave an empty file where the old one was.
    if (::fdatasync(writer.Fd()) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    if (const int err = writer.CloseData())
        return err;
    return writer.Commit(replace);
}

bool TSafeFileWriter::IsTemporaryName(const char *name, size_t length)
{
    constexpr size_t prefix = sizeof(kTemporaryPrefix) - 1;
    if (length != prefix + kTemporaryRandomDigits || std::memcmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int TSafeFileWriter::SweepStaleTemporaries(TFileSystem &fs, const QString &folder)
{
    // Made and named in one step (links, pipes, device nodes, second names
    // of a file): only a crash between the two leaves one, so one a minute
    // old is left over.
    constexpr time_t kOneStepAge = 60;
    // Names are gathered first, so that nothing is deleted from the folder while it is being read.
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
            // Age goes by ctime, which the making of a link or node sets and which, unlike mtime,
            // cannot be set back with utimensat. At 59 seconds the entry stays, at 60 it goes.
            if (time(nullptr) - st.st_ctime >= kOneStepAge && fs.Unlink(path) == 0)
                ++removed;
            continue;
        }
        // A writer holds its temporary locked for as long as it writes it:
        // one whose lock can be had belongs to a writer that is gone.
        const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held;
        // LOCK_NB passes over a writer at work. The second look makes sure the locked file is the
        // one examined above and still has a single name. Unlinking under the lock lets a writer
        // still waiting for it in Begin see the loss and start again.
        if (fs.Flock(fd, LOCK_EX | LOCK_NB) == 0 && fs.Fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
            held.st_nlink == 1 && fs.Unlink(path) == 0)
            ++removed;
        fs.Close(fd);
    }
    return removed;
}
