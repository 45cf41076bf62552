// The operations on one item of a file operation: copy a file, move, recycle
// or delete an item, make a shortcut. The worker thread owns one
// TFileOperationItems per operation and hands it each item of its work list;
// everything here runs in that thread. The user is reached only through
// IFileOpQuestions (the worker answers it in the user-interface thread), the
// disk only through a TFileSystem, so tests can script both.
#pragma once

#include "fileops/TLFileSystem.h"
#include "platform/shellns/TLItemIDList.h"
#include "ui/TLConfirmDialog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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
// buttons. Administrator rights are not offered (no Elevate button).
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

    // Copies one file (a symlink is recreated as a symlink).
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

    // The read-only and hidden checks before acting on an item.
    bool CheckAttrsContinue(const QString &fileName);
    void IgnoreFileButCountIt(int64_t fileSize);

    // Whether the item's volume has no trash (deleting there is for good);
    // replaceable for tests.
    std::function<bool(const QString &path)> VolumeNukesOnDelete;

    // The size of one copy step.
    static constexpr size_t kBufferSize = 65536;
    // Progress from inside a file after more than this many bytes.
    static constexpr int64_t kPushBytes = 5000000;

private:
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }
    void SetCancel() { FCancel = true; }
    TDlgMessModalResult Ask(TFileOpQuestionKind kind, const QString &arg1, const QString &arg2 = {},
                            const QString &fileToRename = {}, QString *renamedPath = nullptr);
    void Problem() { ++FCounters.NbProblems; }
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
    TOperationStatus CopySymlink(const QString &srcFile, const QString &dstFile);
    // Copies the content; 0 or the errno of the failing call, with which
    // telling whether the read or the write failed.
    int CopyData(int src, int dst, int64_t size, bool sparse, int64_t &written, bool &readFailed);
    bool DeletePermanently(const QString &path, int &error);
    QString VolumeOf(const QString &path);

    TFileSystem &FFS;
    IFileOpQuestions &FQuestions;
    std::atomic<bool> &FCancel;
    TFileOpPolicies &FPolicies;
    TFileOpCounters &FCounters;
    std::vector<char> FBuffer;
    QString FLastFolder; // the folder last found or made by ForceDirectories
};
