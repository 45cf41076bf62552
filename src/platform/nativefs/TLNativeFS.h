// File-system access by native name. Everything in the program that lists,
// opens, creates, renames or deletes files goes through here, so that names
// which are not valid UTF-8 work everywhere (see TLNativePath.h).
// Nothing here changes the process's current folder; relative paths are
// resolved by the caller against the folder they belong to.
#pragma once

#include "platform/nativefs/TLFindData.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

struct stat;

class QFile;

// Fills the find data of one item (the path itself, not a folder's content).
// Symlinks report the target's size, times and type with the reparse bit and
// tag added; a dangling symlink reports the link itself. False when the item
// does not exist (errno is kept).
bool NativeFindFirst(const QString &path, WIN32_FIND_DATAW &fd);

// Reads a folder item by item; "." and ".." are skipped.
class TNativeDirReader
{
public:
    explicit TNativeDirReader(const QString &folder);
    ~TNativeDirReader();
    TNativeDirReader(const TNativeDirReader &) = delete;
    TNativeDirReader &operator=(const TNativeDirReader &) = delete;

    bool IsOpen() const { return FDir != nullptr; }
    int Error() const { return FError; } // errno of a failed open
    // The next item; false at the end. Items that vanish between the
    // directory read and their stat are passed over.
    bool Next(WIN32_FIND_DATAW &fd);

private:
    void *FDir = nullptr; // DIR*
    int FError = 0;
};

// Reads a folder name by name, for walks that look at most entries only by
// their name: the kind of an entry comes from the directory itself where the
// file system records it, and an entry is stat'ed only when asked. "." and
// ".." are skipped.
class TNativeNameReader
{
public:
    explicit TNativeNameReader(const QString &folder);
    // Reads the folder open on fd (O_RDONLY | O_DIRECTORY), which it takes
    // over; a negative fd gives a reader that is not open.
    explicit TNativeNameReader(int fd);
    ~TNativeNameReader();
    TNativeNameReader(const TNativeNameReader &) = delete;
    TNativeNameReader &operator=(const TNativeNameReader &) = delete;

    bool IsOpen() const { return FDir != nullptr; }
    int Error() const { return FError; } // errno of a failed open
    // Moves to the next entry; false at the end.
    bool Next();
    // The current entry's raw name (NUL-terminated) and its program form.
    const char *NativeName() const { return FName; }
    size_t NativeNameLength() const { return FNameLength; }
    QString Name() const;
    // The same into name, reusing its buffer where it can.
    void NameInto(QString &name) const;
    // A folder, or a link to one. Stats only when the directory does not say
    // (unknown kind or a link); false when that stat fails.
    bool IsFolder();
    // The current entry itself, a link not followed, looked at relative to
    // the folder (no path walk); false when it vanished.
    bool LStat(struct stat &st) const;
    // The find data of the current entry as TNativeDirReader gives it, but
    // for the name (the caller has it from Name()); false when the entry
    // vanished or cannot be stat'ed (it is to be passed over).
    bool Stat(WIN32_FIND_DATAW &fd) const;
    // The folder's descriptor, to open an entry by its name relative to it
    // (-1 when the folder is not open). Owned by the reader.
    int DirFd() const;

private:
    void *FDir = nullptr; // DIR*
    int FError = 0;
    const char *FName = nullptr;
    size_t FNameLength = 0;
    unsigned char FType = 0;
};

// How many entries the find-data routines (NativeFindFirst, the readers'
// Next and Stat) have looked at in this process: tests count the looks a
// listing takes.
uint64_t NativeStatCount();

// Writes all of data to a descriptor, retrying short writes and EINTR;
// false on an error (errno kept).
bool NativeWriteAll(int fd, const char *data, size_t len);

// Opens with O_CLOEXEC; returns the descriptor or -1 (errno kept).
int NativeOpen(const QString &path, int flags, unsigned mode = 0666);
// Opens a file by native name and hands the descriptor to a QFile that closes
// it. Null on failure (errno kept). Writing modes create the file.
std::unique_ptr<QFile> NativeOpenFile(const QString &path, QIODevice::OpenMode mode);

bool NativePathExists(const QString &path); // lstat: links count, dangling ones too
bool NativeFileExists(const QString &path); // exists (following links) and is not a folder
// A regular file (following links): not a folder, pipe, socket or device, so
// reading it cannot block forever.
bool NativeIsRegularFile(const QString &path);
bool NativeDirectoryExists(const QString &path); // a folder, or a link to one
bool NativeIsSymlink(const QString &path);
bool NativeCreateDir(const QString &path, unsigned mode = 0777);
bool NativeRemoveDir(const QString &path);
bool NativeDeleteFile(const QString &path); // unlink; a link is removed, not its target
// Renames; with noReplace an existing target makes it fail with EEXIST.
bool NativeRename(const QString &from, const QString &to, bool noReplace = false);
QString NativeReadLink(const QString &path);
bool NativeCreateSymlink(const QString &target, const QString &linkPath);
bool NativeSetFileTimes(const QString &path, const FILETIME &lastAccess, const FILETIME &lastWrite);

// Recursive helpers for one-call operations. None follows a symlinked folder:
// links are copied, moved or deleted as links.
bool NativeCopyFile(const QString &from, const QString &to, bool overwrite);
bool NativeCopyTree(const QString &from, const QString &to, bool overwrite);
bool NativeRemoveTree(const QString &path);
// Rename, or copy and delete when the target is on another file system.
bool NativeMove(const QString &from, const QString &to, bool overwrite);
