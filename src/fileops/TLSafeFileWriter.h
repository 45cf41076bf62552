// The one road by which the program writes a file the user will see: the
// data goes into a file that has no name yet (or a temporary name of ours)
// in the folder of the file to make, and gets the final name only once it
// is whole. A writer killed in the middle leaves no partial file under the
// final name, and a file being replaced stays whole until its replacement
// takes its place in one rename. Copies, extraction and downloads all write
// through it; the questions about a name taken stay with the callers, the
// writer answers errno.
#pragma once

#include "fileops/TLFileSystem.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>

class TSafeFileWriter
{
public:
    explicit TSafeFileWriter(TFileSystem &fs = TRealFileSystem::Instance());
    ~TSafeFileWriter(); // discards what was not committed
    TSafeFileWriter(const TSafeFileWriter &) = delete;
    TSafeFileWriter &operator=(const TSafeFileWriter &) = delete;

    // Begins the file that will be called finalPath: a file without a name
    // (O_TMPFILE) in its folder, or, where the file system makes none, a
    // temporary of our naming (O_EXCL, flock-ed while written). mode: the
    // permission bits it gets when committed (callers pass 0666 & ~umask for
    // new files). 0 or errno (ENOENT: the folder is missing).
    int Begin(const QString &finalPath, mode_t mode);
    // Begins something other than a file's data (a symlink, a pipe, a second
    // name of a file): make creates it at the temporary path it is given and
    // answers 0 or errno (EEXIST makes the writer try another name).
    int BeginMade(const QString &finalPath, const std::function<int(const QByteArray &tmp)> &make);
    // Write the data here; set times with futimens(Fd()) before Commit. -1
    // for something begun with BeginMade.
    int Fd() const { return FFd; }
    // Closes the descriptor the data was written through (a network file
    // system reports a late write error there) and keeps the file, and the
    // lock of a named temporary, through a second one. 0 or errno.
    int CloseData();
    // Gives it its final name: replace=false never replaces (EEXIST when the
    // name is taken), replace=true swaps it over the old file in one rename
    // (the old file stays whole until then). 0 or errno; after a failure the
    // file is still there to commit again (under another final name, or with
    // replace) or to discard.
    int Commit(bool replace);
    // Removes the temporary; every way out but Commit does this.
    void Discard();

    // Writes bytes as the whole content of path, for the writers that have
    // the whole file in memory (exports, reports, checksum files): the data
    // reaches the disk before the file takes its name, so a full disk, an
    // error or a kill leaves the old file as it was, or no file at all. A
    // link is written through to its target. The permission bits are the old
    // file's, else 0666 less the umask. replace=false never replaces a file
    // (EEXIST). 0 or errno.
    static int WriteWholeFile(const QString &path, const QByteArray &bytes, bool replace = true,
                              TFileSystem &fs = TRealFileSystem::Instance());
    // The same for data that does not fit in memory: fill writes the whole
    // content into the descriptor it is given (from offset 0) and answers 0
    // or errno.
    static int WriteWholeFileFrom(const QString &path, const std::function<int(int fd)> &fill, bool replace = true,
                                  TFileSystem &fs = TRealFileSystem::Instance());

    // The name the file is to get; a caller asked about a name taken may
    // pick another one before committing again.
    const QString &FinalPath() const { return FFinalPath; }
    void SetFinalPath(const QString &finalPath) { FFinalPath = finalPath; }
    // The temporary's path; empty while the file has no name at all.
    const QString &TemporaryPath() const { return FTmp; }
    bool Active() const { return FActive; }

    // Removes what writers of ours left in folder (a program killed in the
    // middle of a write): temporaries of our naming that no running writer
    // holds. Answers how many it removed. A caller writing many files into
    // a folder does this once for it.
    static int SweepStaleTemporaries(TFileSystem &fs, const QString &folder);
    static int SweepStaleTemporaries(const QString &folder)
    {
        return SweepStaleTemporaries(TRealFileSystem::Instance(), folder);
    }
    // Whether a name is one of our temporaries.
    static bool IsTemporaryName(const char *name, size_t length);
    // The start of every temporary's name; a random part follows.
    static constexpr char kTemporaryPrefix[] = ".trovelander-part-";
    static constexpr size_t kTemporaryRandomDigits = 16;

private:
    // A fresh temporary path in the folder of the final path.
    QString FreshTemporaryPath(const QString &finalPath) const;
    // make under fresh temporary paths until one is free; 0 or errno.
    int MakeTemporary(const std::function<int(const QByteArray &tmp)> &make);
    int RenameIntoPlace(bool replace);
    void Reset();

    TFileSystem &FFS;
    QString FFinalPath;
    QString FTmp;
    int FFd = -1;
    mode_t FMode = 0;
    bool FApplyMode = false;
    bool FActive = false;
    // The last folder whose file system made no unnamed file: not tried again.
    QString FNoUnnamedFolder;
};
