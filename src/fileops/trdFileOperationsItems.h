// The operations on one item of a file operation: copy a file, move, recycle
// or delete an item, make a shortcut. The worker thread owns one
// TFileOperationItems per operation and hands it each item of its work list;
// everything here runs in that thread. The user is reached only through
// IFileOpQuestions (the worker answers it in the user-interface thread), the
// disk only through a TFileSystem, so tests can script both.
#pragma once

#include "fileops/TLFileSystem.h"
#include "fileops/TLSafeFileWriter.h"
#include "platform/shellns/TLItemIDList.h"
#include "ui/TLConfirmDialog.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

enum TOperationKind : int
{
    okCopy = 0,
    okMove = 1,
    okRecycle = 2,
    okKill = 3,
    okCreateShortcut = 4,
};

enum TOperationStatus : int
{
    osPending = 0,
    osErrorCancel = 1,
    osElevate = 2,
    osDone = 3,
    osElevateDelSrc = 4,
    osSkipped = 5,
    osRetryItem = 6,
};

// 0: answer negatively without asking, 1: positively without asking, 2: ask.
using TActionOnQuestion = uint8_t;

// The nine question policies of one operation. The answers "to all" change
// them for the rest of the operation only.
struct TFileOpPolicies
{
    std::atomic<TActionOnQuestion> ActOnLockedFile{2};
    std::atomic<TActionOnQuestion> ActOnReadOnly{2};
    std::atomic<TActionOnQuestion> ActOnSystemHidden{2};
    std::atomic<TActionOnQuestion> ActOnExistingDestination{2};
    std::atomic<TActionOnQuestion> ActOnNoDiskSpace{2};
    std::atomic<TActionOnQuestion> ActOnCannotDelete{2};
    std::atomic<TActionOnQuestion> ActOnDirNotEmpty{2};
    std::atomic<TActionOnQuestion> ActOnCannotReadFile{2};
    std::atomic<TActionOnQuestion> ActOnNukeOnDelete{2};

    // What an answer does to the policies (the "to all" answers and the
    // permanent-deletion OK).
    void ApplyAnswer(TDlgMessModalResult answer);
    void ApplyNukeOK() { ActOnNukeOnDelete = 1; }
};

// The progress figures of one moment, as the window shows them and the
// elevated instance sends them.
struct TFileOpFigures
{
    int64_t NbTotFiles = 0;
    int64_t NbDoneFiles = 0;
    int64_t VolTotal = 0;
    int64_t VolDone = 0;
    int64_t VolCurFile = 0;
    int64_t CurrentFileSize = 1;
    int64_t CurrentFileProgress = 0;
};

// The progress counters the progress window reads while the worker writes.
struct TFileOpCounters
{
    std::atomic<int64_t> NbTotFiles{0};
    std::atomic<int64_t> NbDoneFiles{0};
    std::atomic<int64_t> VolTotal{0};
    std::atomic<int64_t> VolDone{0};
    std::atomic<int64_t> VolCurFile{0};
    std::atomic<int64_t> CurrentFileSize{1};
    std::atomic<int64_t> CurrentFileProgress{0};
    std::atomic<int64_t> TickLastUpdate{0}; // 0 forces the next text refresh
    // Items skipped because of an error or refused by the system (not the
    // user's own "No"): the end alert reports them.
    std::atomic<int64_t> NbProblems{0};

    // The figures as they stand (each read once), and all of them set.
    TFileOpFigures Figures() const
    {
        return {NbTotFiles, NbDoneFiles, VolTotal, VolDone, VolCurFile, CurrentFileSize, CurrentFileProgress};
    }
    void SetFigures(const TFileOpFigures &f)
    {
        NbTotFiles = f.NbTotFiles;
        NbDoneFiles = f.NbDoneFiles;
        VolTotal = f.VolTotal;
        VolDone = f.VolDone;
        VolCurFile = f.VolCurFile;
        CurrentFileSize = f.CurrentFileSize;
        CurrentFileProgress = f.CurrentFileProgress;
    }

    // Counts a problem and keeps the first few items by name, so that the
    // end alert can say which ones were not done.
    void AddProblem(const QString &item);
    QStringList ProblemItems() const;
    static constexpr int kProblemNamesKept = 5;

private:
    mutable std::mutex FProblemLock;
    QStringList FProblemItems; // guarded by FProblemLock
};

// The questions the item operations ask.
enum class TFileOpQuestionKind
{
    DirNotEmpty,
    CreateDirCollision,
    CreateDir,
    CreateFileCollision, // a folder is in the way of a file
    Overwrite,
    CannotRead,
    DiskFull,
    CreateFile,
    ReadError,
    WriteError,
    RecycleError,
    DeleteError,
    FolderDeleteError,
    ReadOnly,
    SystemHidden,
    CreateDstDir,
};

// The fixed part of a question: its text constant, kind of message and
// buttons. The refusals of the system offer Elevate where rights can be
// raised (TLElevationAvailable).
struct TFileOpQuestionInfo
{
    const char *TextName;
    TDlgType Type;
    TBtnTypes Buttons;
};
TFileOpQuestionInfo FileOpQuestionInfo(TFileOpQuestionKind kind);

// One question with its answer. A Rename answer brings its new path with it,
// so two operations asking at once never see each other's choice.
struct TFileOpQuestion
{
    TFileOpQuestionKind Kind = TFileOpQuestionKind::Overwrite;
    QString Msg; // formatted text
    TDlgType MsgType = dtError;
    TBtnTypes Buttons;
    QString FileToRename; // the path the Rename button starts from
    QString Title;        // log text
    // The button Return answers with; none: the first answer the row offers.
    std::optional<TBtnType> DefaultButton;
    // Out.
    TDlgMessModalResult Answer = dmmrNone;
    QString RenamedPath; // the full path chosen with Rename
};

class IFileOpQuestions
{
public:
    virtual ~IFileOpQuestions() = default;
    // Shows the question and fills Answer (and RenamedPath after Rename).
    virtual void Ask(TFileOpQuestion &question) = 0;
    // The permanent-deletion question for a volume without trash; true: OK.
    virtual bool AskNukeOnDelete(const QString &volume) = 0;
    // The locked-file check of a path the system refused: dmmrNone when no
    // other process holds it, else dmmrOK (free now: try again), dmmrCancel,
    // dmmrIgnore or dmmrIgnoreAll. askUser false: a lock found is ignored
    // without showing anything.
    virtual TDlgMessModalResult CheckLockedFile(const QString &path, bool askUser)
    {
        (void)path;
        (void)askUser;
        return dmmrNone;
    }
    // A progress snapshot (the worker refreshes its window).
    virtual void Snapshot() {}
};

class TFileOperationItems
{
public:
    TFileOperationItems(TFileSystem &fs, IFileOpQuestions &questions, std::atomic<bool> &cancel,
                        TFileOpPolicies &policies, TFileOpCounters &counters);

    // Copies one item that is not a folder: a file's data, a symlink as a
    // symlink, a pipe or device node as a new node; a second name of a file
    // copied before in this operation becomes a hard link to its copy. What
    // is made goes under a temporary name in the destination folder first
    // and gets its final name only once it is whole, so an interrupted copy
    // never leaves a partial file under the final name and an overwritten
    // file stays intact until its replacement is complete.
    TOperationStatus DoCopyFile(const QString &srcFile, const QString &dstFile);
    // Moves an item: a rename that never replaces, else (unless renameOnly)
    // copy and delete. A folder that cannot be renamed answers osPending.
    TOperationStatus DoMoveFile(const QString &srcFile, const QString &dstFile, bool renameOnly);
    // Moves an item to the trash; on a volume without trash, after the
    // permanent-deletion question, deletes it for good.
    TOperationStatus DoRecycleFile(const QString &srcFile, bool silent);
    // Deletes a file, a link (never its target) or an empty folder.
    TOperationStatus DoKillFile(const QString &srcFile, bool progress);
    // Makes a shortcut to the item in destFolder under a name not yet taken
    // ("name (2)"...): a symlink for file-system items, a desktop entry for
    // the others. createdPath receives its path.
    TOperationStatus DoCreateShortCut(PCItemIDList pidlToLink, const QString &destFolder,
                                      QString *createdPath = nullptr);

    // A new operation begins: what the last one copied and swept is forgotten.
    void BeginOperation();
    // The user answered a question of the last item with Elevate: the status
    // that hands the item over (osElevate, or osElevateDelSrc when only its
    // source's removal was refused); asked once, then forgotten.
    std::optional<TOperationStatus> TakeElevation() { return std::exchange(FElevation, std::nullopt); }

    // The read-only and hidden checks before acting on an item.
    bool CheckAttrsContinue(const QString &fileName);
    void IgnoreFileButCountIt(int64_t fileSize);

    // Whether the item's volume has no trash (deleting there is for good);
    // replaceable for tests.
    std::function<bool(const QString &path)> VolumeNukesOnDelete;

    // The size of one copy step of the read and write loop.
    static constexpr size_t kBufferSize = 65536;
    // The most one in-kernel copy call moves: small enough for progress and
    // cancel to follow.
    static constexpr size_t kKernelCopyChunk = size_t(8) << 20;
    // Progress from inside a file after more than this many bytes.
    static constexpr int64_t kPushBytes = 5000000;

private:
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }
    void SetCancel() { FCancel = true; }
    TDlgMessModalResult Ask(TFileOpQuestionKind kind, const QString &arg1, const QString &arg2 = {},
                            const QString &fileToRename = {}, QString *renamedPath = nullptr, const QString &note = {},
                            std::optional<TBtnType> defaultButton = std::nullopt);
    void Problem(const QString &item) { FCounters.AddProblem(item); }
    void Snapshot();
    void CountDone(int64_t volume);
    // A lock check of a refused path; dmmrNone when errno is not a refusal a
    // holder could cause or no holder is found.
    TDlgMessModalResult LockCheck(const QString &path, int error);
    // What the lock check of a refused path means for the item: try again,
    // stop it (cancelled, or skipped as a problem and counted with
    // `skippedVolume` when that is 0 or more), or carry on with the error.
    enum class TLockOutcome
    {
        Retry,
        Cancelled,
        Skipped,
        NotLocked
    };
    TLockOutcome ResolveLock(const QString &path, int error, int64_t skippedVolume);
    // How the item ends when the lock check stopped it; nothing otherwise.
    static std::optional<TOperationStatus> Stopped(TLockOutcome lock);
    // Creates the missing folders of path; false after the user cancelled.
    bool ForceDirectories(const QString &folder);
    // What is already at the destination, asked about (or answered by the
    // policy): go on, with replace set when the user agreed to replace it
    // (dstFile may have become another name), skip, or cancel.
    enum class TDestination
    {
        Go,
        Skip,
        Cancel
    };
    TDestination ResolveDestination(const struct stat *src, QString &dstFile, bool &replace);
    // Gives the file begun in FWriter its final name, replacing only what
    // the user agreed to replace; a name taken meanwhile is asked about. No
    // value: done (dstFile holds the name it got). Otherwise the temporary
    // is gone and the caller counts the item.
    std::optional<TOperationStatus> Publish(const QString &srcFile, const struct stat &src, QString &dstFile,
                                            bool replace);
    // The create-error question for an item that could not be made or
    // named: osErrorCancel, or osSkipped (not counted yet).
    TOperationStatus CreateFailed(const QString &srcFile, const QString &dstFile, int error);
    // Makes a symlink, pipe or device node (make: 0 or errno) under a
    // temporary name, gives it the source's times and its final name.
    TOperationStatus MakeNode(const QString &srcFile, const struct stat &src, QString &dstFile, bool replace,
                              const std::function<int(const QByteArray &tmp)> &make);
    // A second name of a file copied before: linked to its copy. No value
    // when linking is not possible here (the file is then copied on its own).
    std::optional<TOperationStatus> LinkToCopy(const QString &srcFile, const QString &firstCopy, const struct stat &src,
                                               QString &dstFile, bool replace);
    // After a copy: later names of the same file link to this one.
    void RememberCopy(const struct stat &src, const QString &dstFile);
    // A source that cannot be made again (a socket): skipped with its name.
    TOperationStatus CannotRecreate(const QString &srcFile, const QString &dstFile, int error);
    // A regular file's copy, in its steps: the source opened (and checked
    // to be what was listed), the temporary begun, room reserved, the data,
    // its end, and the name or the failure's question.
    struct TRegularCopy;
    TOperationStatus CopyRegularFile(const QString &srcFile, const struct stat &sst, QString &dstFile, bool replace);
    std::optional<TOperationStatus> OpenCopySource(TRegularCopy &c);
    std::optional<TOperationStatus> BeginCopyTarget(TRegularCopy &c);
    std::optional<TOperationStatus> ReserveCopyRoom(TRegularCopy &c);
    // The disk-full question (or its policy): true to copy as much as fits;
    // otherwise the temporary is gone and the item skipped or cancelled
    // (c.refused).
    bool DiskFullGoesOn(TRegularCopy &c, int error);
    // Cuts the copy where the source ended and closes it; 0 or errno.
    int EndCopyData(TRegularCopy &c, int64_t written);
    int CloseCopyData(TRegularCopy &c);
    void DropCopyTemporary(TRegularCopy &c);
    // A failed read or write: what fits is kept when the user asked for it,
    // then the question; osErrorCancel or osSkipped.
    TOperationStatus CopyFailed(TRegularCopy &c, int err, int64_t written, bool readFailed);
    // Copies the content; 0 or the errno of the failing call, with which
    // telling whether the read or the write failed.
    int CopyData(int src, int dst, int64_t size, bool sparse, int64_t &written, bool &readFailed);
    // The read and write loop from pos on (also for holes, and where the
    // kernel cannot copy).
    int CopyDataLoop(int src, int dst, int64_t size, bool sparse, int64_t pos, int64_t &written, int64_t &lastPush,
                     bool &readFailed);
    void PushProgress(int64_t size, int64_t written, int64_t &lastPush);
    // The stale temporaries of a destination folder go once per operation.
    void SweepOnce(const QString &folder);
    bool DeletePermanently(const QString &path, int &error);
    QString VolumeOf(const QString &path);

    std::optional<TOperationStatus> FElevation;
    TFileSystem &FFS;
    IFileOpQuestions &FQuestions;
    std::atomic<bool> &FCancel;
    TFileOpPolicies &FPolicies;
    TFileOpCounters &FCounters;
    std::vector<char> FBuffer;
    QString FLastFolder; // the folder last found or made by ForceDirectories
    QSet<QString> FSweptFolders;
    // Hard-link groups: a copied file with more than one name, by source
    // device and inode, to its copy (and the size and time it had, so that
    // an inode number used again meanwhile is not taken for it).
    struct TFileKey
    {
        dev_t Dev;
        ino_t Ino;
        bool operator==(const TFileKey &o) const { return Dev == o.Dev && Ino == o.Ino; }
    };
    struct TFileKeyHash
    {
        size_t operator()(const TFileKey &k) const
        {
            return std::hash<uint64_t>()(uint64_t(k.Ino) * 31 + uint64_t(k.Dev));
        }
    };
    struct TCopied
    {
        QString Path;
        off_t Size;
        struct timespec MTime;
    };
    std::unordered_map<TFileKey, TCopied, TFileKeyHash> FLinkGroups;
    // What this operation writes goes through here (one item at a time).
    TSafeFileWriter FWriter;
};
