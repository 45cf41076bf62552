/*
 * Holds the process-wide factories that make the archive and FTP panel models, and the functions
 * that let several threads share a connection log. Until SetNonFSModelFactories is called,
 * Factories() yields TNoArchiveModel, whose overrides answer with false, zero, empty values or no
 * action, so callers can use a model without testing for null. The FTP factory has no such
 * substitute and starts empty. The log functions share no state with the factories; they work on
 * lists owned by their callers, under one mutex.
 */
#include "models/uNonFSModels.h"

#include "platform/core/TLExceptions.h"

#include <QMutex>

#include <algorithm>

namespace {

// QMutex is not recursive: an FTPLog function that holds it must not call another one, or the
// thread would wait for itself. That is why FTPLogTrimmedSnapshot makes its own copy instead of
// calling FTPLogSnapshot.
QMutex gFTPLogMutex;

// The archive model of a program without archive handlers: it takes no file,
// lists nothing, and every request is refused without harm.
class TNoArchiveModel final : public TNonFSFolderList
{
public:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    // False even with force set, and nothing is kept from pidl, so the model stays as it was.
    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList pidl, bool force) override { return false; }
    bool SetPath(const QString &value, bool silent) override { return false; }
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) override { return false; }
    void ReReadSource() override {}
    void Back() override {}
    void ListViewDblClick() override {}
    bool IsPathStillAvailable() override { return false; }
    int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBack) override { return 0; }
    bool LaunchFileOperation(PCItemIDList target, TNotifyEvent created, TNotifyEvent launched, TNotifyEvent destroyed,
                             const TIDListArray &items, TOperationBetweenFrames op, TShiftState shift, bool backGround,
                             bool silent) override
    {
        return false;
    }
    bool LaunchFileOperation(PCItemIDList target, TNotifyEvent created, TNotifyEvent launched, TNotifyEvent destroyed,
                             TOperationBetweenFrames op, bool backGround, bool silent, bool srcIsParentFolder) override
    {
        return false;
    }
    bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) override
    {
        return false;
    }
    void CloseNonWinFSHandler() override {}
    bool ExtractFilesSelected(const QString &destinationPath, bool bSilent, bool backGround, bool performFinalAction,
                              bool focusedFileOnly) override
    {
        return false;
    }
    bool ExtractFSItem(PFSItem fsItem, const QString &destinationPath, bool bSilent, bool backGround,
                       bool performFinalAction) override
    {
        return false;
    }
    bool ExtractItems(const QStringList &arrFullPaths, const QString &destinationPath, bool bSilent, bool backGround,
                      bool performFinalAction) override
    {
        return false;
    }
    // The three sort keys are the same for every item, in line with ComparePIDLs, which calls any
    // two items equal.
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override { return {}; }
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override { return {}; }
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override { return 0; }
    QString GetItemName(bool fullPath) override { return {}; }
    QString GetItemName(int32_t index, bool fullPath) override { return {}; }
    QString GetItemName(PFSItem item, bool fullPath) override { return {}; }
    bool ColumnIsDate(int32_t columnIndex) override { return false; }
    bool ColumnIsSize(int32_t columnIndex) override { return false; }
    bool ColumnsAreShell() override { return false; }
    void SortList(int32_t columnIndex) override {}
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override { return 0; }
    void InitFSItems(int32_t startIndex, int32_t endIndex) override {}
    // cellText keeps what the caller put in it, as myHintText does in GetHintText.
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override {}
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override {}
    bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) override { return false; }
    void GetHintText(uint32_t itemIndex, QString &myHintText) override {}
    bool RenameItem(uint32_t itemIndex, const QString &newName) override { return false; }
    bool IsItemRenamable(uint32_t itemIndex) override { return false; }
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override { return {}; }
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override { return {}; }
    void ShowProperties(bool forParentFolder) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override { return false; }
    bool DirSize(int32_t itemIndex) override { return false; }
    void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                             bool &deletable, bool &parentIsTarget) override
    {
        // The method returns nothing, so the refusal lies in these six references; each is
        // written, so a caller may pass uninitialised flags.
        renamable = movable = copiable = recyclable = deletable = parentIsTarget = false;
    }
    void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                             QPoint point) override
    {
        // Zero stands for no drop effect, so neither a copy nor a move is offered to the drag
        // source.
        effect = 0;
    }
    void GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect, TShiftState shiftState,
                             QPoint point) override
    {
        effect = 0;
    }
    void CutItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void CopyItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override {}
    void BeginDrag(TDropPIDLSource *ddSource) override {}
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                TNotifyEvent onFileOpDestroyed) override
    {
        effect = 0;
    }
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) override { continueDrop = false; }
    bool IsThisPathRelative(QString &relativePath) override { return false; }
    bool IsThisPathAbsolute(QString &absolutePath) override { return false; }
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       std::unique_ptr<QStringList> &itemList) override
    {
        // Frees any list the caller still held. After false the pointer is null, so an earlier
        // listing cannot be taken for the answer, but the caller must look at the result before
        // using it.
        itemList.reset();
        return false;
    }
    bool HasSubFolder(const QString &fullPath) override { return false; }
    void LanguageHasChanged() override {}
#pragma GCC diagnostic pop
};

// Each call makes a separate model that belongs to the caller.
std::unique_ptr<TNonFSFolderList> MakeNoArchiveModel()
{
    return std::make_unique<TNoArchiveModel>();
}

TNonFSModelFactories &Factories()
{
    // Built on the first call, so registering from a static initialiser in another source file
    // does not depend on initialisation order. The empty second member throws
    // std::bad_function_call when called, so test MakeFTPModel first.
    static TNonFSModelFactories f{MakeNoArchiveModel, {}};
    return f;
}

} // namespace

// Replaces both members together: a set with an empty MakeFTPModel also drops an FTP factory
// registered earlier.
void SetNonFSModelFactories(TNonFSModelFactories factories)
{
    // A panel always has an archive model, even one that takes no file.
    if (!factories.MakeArchiveModel)
        factories.MakeArchiveModel = MakeNoArchiveModel;
    Factories() = std::move(factories);
}

// Refers to the live set, not a copy, so a later registration shows through a reference already
// held. No lock covers it: registration must not overlap with use on another thread.
const TNonFSModelFactories &NonFSModelFactories()
{
    return Factories();
}

void FTPLogAppend(QStringList *Log, const QString &Line)
{
    // A null log means that nobody collects the lines; the call then does nothing and takes no
    // lock.
    if (!Log)
        return;
    QMutexLocker lock(&gFTPLogMutex);
    Log->append(Line);
}

QStringList FTPLogSnapshot(const QStringList *Log)
{
    if (!Log)
        return {};
    QMutexLocker lock(&gFTPLogMutex);
    // The copy is made before the lock is released, so the caller can walk it while other threads
    // go on appending.
    return *Log;
}

void FTPLogClear(QStringList *Log)
{
    if (!Log)
        return;
    QMutexLocker lock(&gFTPLogMutex);
    Log->clear();
}

// Trims the caller's list itself, not just the copy, and does both under one lock, so no line can
// arrive between the trim and the copy.
QStringList FTPLogTrimmedSnapshot(QStringList *Log, qsizetype MaxLines)
{
    if (!Log)
        return {};
    QMutexLocker lock(&gFTPLogMutex);
    // With 120 lines and MaxLines 100, the first 20 go and the newest 100 stay. A negative
    // MaxLines counts as 0 in the subtraction, so the list is emptied and the removal never asks
    // for more lines than exist.
    if (Log->size() > MaxLines)
        Log->remove(0, Log->size() - std::max<qsizetype>(MaxLines, 0));
    return *Log;
}
