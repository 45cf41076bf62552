// The own engine of the file-operation worker: the selected top-level items
// become a flat work list of every file and folder concerned, the free space
// of the destination is checked, and the list is walked item by item.
// Folders are made by the walk before their content and removed after it;
// each file goes to TFileOperationItems. Everything here runs in the worker
// thread and never changes the process's current folder.
#pragma once

#include "fileops/trdFileOperationsItems.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <time.h>
#include <vector>

struct TOperationItem
{
    QString Src;
    QString Dst;
    TOperationStatus Status = osPending;
    int64_t Size = 0;
    // A top-level link to a folder whose content was listed (copy): the walk
    // makes a folder for it instead of copying the link.
    bool Expanded = false;
    // What the listing saw: 1 a folder the walk makes, 0 anything else, -1
    // not known (caller pairs, replayed lists): looked up when walked.
    int8_t Folder = -1;
};

// The questions of the walk beyond those of the item operations.
class IFileOpWalkQuestions : public IFileOpQuestions
{
public:
    // The free-space task dialog: two command links, kFreeSpaceCancel and
    // kFreeSpaceContinue; returns the one chosen.
    virtual int AskFreeSpace(const QString &title, const QString &text, const QString &commandLinks)
    {
        (void)title;
        (void)text;
        (void)commandLinks;
        return kFreeSpaceContinue;
    }
    // After Continue the progress window's display timer starts again.
    virtual void RestartDisplayTimer() {}

    static constexpr int kFreeSpaceCancel = 100;
    static constexpr int kFreeSpaceContinue = 101;
};

class TFileOperationsWalk
{
public:
    TFileOperationsWalk(TFileOperationItems &items, TFileSystem &fs, IFileOpWalkQuestions &questions,
                        std::atomic<bool> &cancel, TFileOpPolicies &policies, TFileOpCounters &counters);

    // The operation.
    TOperationKind Kind = okCopy;
    QStringList ListPaths;
    QString DestPath;
    // The worker's own current folder: a relative DestPath resolves here.
    QString CurDir;
    // ListPaths holds (source, destination) pairs.
    bool SrcAndDstPopulatedByCaller = false;
    QList<PCItemIDList> ListPIDLsForShortCut;

    // The work list; replayed lists are set here before ExecuteQueries.
    std::vector<TOperationItem> arrFileList;
    // Source folders met by the walk, removed last to first at the end.
    QStringList arrDirListToDel;
    // The file currently handled (progress texts).
    QString FichierSrcEnCours;
    QString FichierDstEnCours;
    // The walk stopped to hand the rest of the list to an elevated instance.
    bool bAskedForElevation = false;
    // Items the worker's first pass did before the list was made (they
    // count in the total as well as in the done items).
    int64_t DoneBeforeList = 0;
    // Hands the rest of the list over; replaceable (no elevation by default).
    std::function<void()> DoSelfElevation;

    // Builds the work list from ListPaths, then checks the free space.
    void PopulateFileList();
    // Appends the content of a folder (path with trailing separator), depth first.
    void RecurseDir(const QString &dir);
    void AddToArrFile(const QString &src, const QString &dst, int64_t size = 0);
    static bool IsPathSymLinkOrJunction(const QString &path);
    // The walk.
    void ExecuteQueries();
    // Makes a folder with its missing parents; a file of that name asks for
    // another name. dmmrOK, dmmrRename (createdFolderName is the new folder),
    // dmmrCancel or dmmrTryElevated.
    TDlgMessModalResult TLWideForceDirectories(const QString &fullPath, QString &createdFolderName);
    // Entries from fromIdx on that lie in srcDir go into renameDir instead.
    void UpdateRenamedDestFolder(const QString &srcDir, const QString &renameDir, size_t fromIdx);

    // Bytes free to the user at the destination (its nearest existing
    // ancestor), -1 when they cannot be read.
    int64_t GetFreeDiskSpace(const QString &path);

private:
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }
    void SetCancel() { FCancel = true; }
    TDlgMessModalResult Ask(TFileOpQuestionKind kind, const QString &arg, const QString &fileToRename = {},
                            QString *renamedPath = nullptr, const QString &systemError = {});
    // NbTotFiles: the items listed and those done before the list was made.
    void CountListed();
    QString DestRoot() const; // absolute DestPath with trailing separator
    bool CountsAsOne() const { return Kind == okRecycle || Kind == okKill || Kind == okCreateShortcut; }
    // The listed size of a non-folder item (its own, a link's not followed).
    int64_t ListedSize(const QString &path);
    bool IsWalkFolder(const TOperationItem &item);
    bool CheckFreeSpace();
    bool RemoveSourceFolders();
    // Folder modes and times are set after their content is written: a
    // read-only source folder would refuse its own files otherwise.
    void ApplyFolderAttributes();
    bool HandOver();

    TFileOperationItems &FItems;
    TFileSystem &FFS;
    IFileOpWalkQuestions &FQuestions;
    std::atomic<bool> &FCancel;
    TFileOpPolicies &FPolicies;
    TFileOpCounters &FCounters;
    QString FRepertoireParent;
    int FPartStart = 0; // where the part behind RepertoireParent's parent starts
    QString FDestRoot;
    struct TCreatedFolder
    {
        QString Dst;
        mode_t Mode;
        struct timespec ATime;
        struct timespec MTime;
    };
    std::vector<TCreatedFolder> FCreatedFolders;
};
