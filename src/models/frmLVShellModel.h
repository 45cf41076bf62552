// The panel model of the namespace: real folders, volumes, and the virtual
// folders (Desktop root, Computer, Trash, Network, Libraries). Opening and
// listing are in frmLVShellModel.cpp; completing items, icons, thumbnails,
// cloud states, cell texts and sort keys in frmLVShellModelDetails.cpp; item
// actions and file operations in frmLVShellModelActions.cpp.
#pragma once

#include "models/uBaseFrmLVModel.h"
#include "platform/shellns/TLShellFolder.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TformFileOp;
class TShellListingJob;

class TIShellFolderList : public TCommonFrmLVModel
{
public:
    TIShellFolderList();
    ~TIShellFolderList() override;

    // -- Opening and listing -------------------------------------------------
    void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) override;
    void CloseFS() override;
    bool SetPath(const QString &value, bool silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) override;
    void ReReadSource() override;
    bool PopulateIDList(PCItemIDList absolute, const TShellFolderPtr &folder, bool throughShell);
    void AddShellItem(const TShellFolderPtr &folder, PCItemIDList absolute, bool throughShell,
                      const WIN32_FIND_DATAW &findData);
    // The item AddShellItem appends, made without touching the list or the
    // counters (the search thread makes its results with it). The caller owns it.
    // shared: the listed folder's block, which entries directly below it
    // refer to instead of keeping its list and path each.
    static PFSItem NewShellItem(const TShellFolderPtr &folder, PCItemIDList absolute, bool throughShell,
                                const WIN32_FIND_DATAW &findData, const TFSItemFolderRef &shared = {});
    void UpdateColumns() override;
    // Drops the icon, thumbnail and cloud-state answers still queued for
    // this pane: they point at items about to be freed.
    void FlushPendingRequests();

    // -- Details, icons, thumbnails, cloud states, sorting ------------------
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override;
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override;
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override;
    bool ColumnIsDate(int32_t columnIndex) override;
    bool ColumnIsSize(int32_t columnIndex) override;
    bool ColumnsAreShell() override;
    void SortList(int32_t columnIndex) override;
    bool SortKeysNeedCompletion(int32_t columnIndex) override;
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override;
    void InitFSItems(int32_t startIndex, int32_t endIndex) override;
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override;
    bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) override;
    void CreateRightIcone(int32_t itemIndex) override;
    void WMCommonThreadCallback(TWMThreadRequest &msg) override;
    void LanguageHasChanged() override;
    void OnlineStatusIsRetrieved(PFSItem item);
    // Sort keys of the type and attribute columns, for items not completed
    // yet as well (the type name is kept in the item).
    static const QString &TypeKey(PFSItem item);
    static QString AttributesKey(PFSItem item);

    // -- Item actions and file operations (built with the item actions) -----
    QString GetItemName(bool fullPath) override;
    QString GetItemName(int32_t index, bool fullPath) override;
    QString GetItemName(PFSItem item, bool fullPath) override;
    void ListViewDblClick() override;
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void Back() override;
    void GetHintText(uint32_t itemIndex, QString &myHintText) override;
    bool RenameItem(uint32_t itemIndex, const QString &newName) override;
    bool IsItemRenamable(uint32_t itemIndex) override;
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override;
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override;
    int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) override;
    void ShowProperties(bool forParentFolder) override;
    bool CanCreateDir() override;
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override;
    bool DirSize(int32_t itemIndex) override;
    void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                             bool &deletable, bool &parentIsTarget) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, const TIDListArray &arrFullPIDLs,
                             TOperationBetweenFrames operationType, TShiftState shift, bool bBackGround,
                             bool bSilent) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, TOperationBetweenFrames operationType, bool bBackGround,
                             bool bSilent, bool srcIsParentFolder) override;
    void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                             QPoint point) override;
    void GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect, TShiftState shiftState,
                             QPoint point) override;
    void CutItemsToClipboard(TDropPIDLSource *ddSource) override;
    void CopyItemsToClipboard(TDropPIDLSource *ddSource) override;
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override;
    void BeginDrag(TDropPIDLSource *ddSource) override;
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                TNotifyEvent onFileOpDestroyed) override;
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) override;
    // Contents and links dropped without item lists: a name another program
    // chose never starts with "-", and a link becomes a desktop link entry
    // ("<title>.desktop", Type=Link); nothing is downloaded.
    QStringList DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID) override;
    bool IsThisPathRelative(QString &relativePath) override;
    bool IsThisPathAbsolute(QString &absolutePath) override;
    bool IsPathStillAvailable() override;
    bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) override;
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       std::unique_ptr<QStringList> &itemList) override;
    bool HasSubFolder(const QString &fullPath) override;

    // -- file operations -----------------------------------------------------
    // Real files for other components (viewer, hash tool, comparer, panel):
    // virtual items (Trash entries, ...) are first copied silently into the
    // destination folder, whose entries then come back as full paths. Real
    // items give their own path. The first answer is sorted.
    std::unique_ptr<QStringList> ExtractSelectionFromVirtual2FileSystem(const QString &destinationPath,
                                                                        bool skipFolders, bool focusedFileOnly);
    std::unique_ptr<QStringList> ExtractFSItemFromVirtual2FileSystem(PFSItem fsItem, const QString &destinationPath,
                                                                     bool skipFolders);
    std::unique_ptr<QStringList> ExtractPIDLsFromVirtual2FileSystem(const TIDListArray &arrFullPIDLs,
                                                                    const QString &destinationPath);
    // Items of our virtual folders: what the file-system routines cannot
    // copy themselves (a Trash entry's path is a file of the trash, not the item).
    static bool IsVirtualItem(PCItemIDList absolute);
    // The window the confirmation dialog belongs to; the active window when unset.
    QPointer<QWidget> FileOpOwnerWindow;
    // The dialog of the operation being prepared, or of a background one still open.
    QPointer<TformFileOp> DialogFileOp;
    // item actions
    // Renames a file-system item by path; a name holding relative parts
    // moves it. On a declined overwrite newPath is set back to oldPath and
    // the answer is true (nothing renamed).
    bool RenameNonVirtual(const QString &oldPath, QString &newPath);
    void ExecuteVerbOnContextMenu(const QString &verb);
    // The next opening selects the item it preselects, not only focuses it
    // (a search result's folder shows the result picked out).
    bool SelectNextPreselection = false;
    // Copy or cut of the action items, as files other programs paste.
    void PutItemsOnClipboard(bool cut);
    // The items an action works on: the selected ones but "..", in list
    // order, then the focused one when it is neither selected nor "..".
    QList<PFSItem> ActionItems();
    // Tests: called on the counting thread before each entry of a folder-size
    // count with the entries and bytes counted so far; may block to hold the
    // count at that entry.
    std::function<void(int64_t entries, int64_t total)> DirSizeWorkerHookForTests;
    // Tests: runs a drag in place of QDrag (which needs a pressed mouse button).
    std::function<void(TDropPIDLSource *source)> DragRunnerForTests;
    // Tests: whether the volume of a path ignores letter case (the mount
    // table's file-system type otherwise).
    std::function<bool(const QString &path)> CaseInsensitiveVolumeForTests;

private:
    bool ApplyDirSize(PFSItem item, PCItemIDList requestList, int64_t total);
    // Expires with the model: a count's answer reaches the model only while
    // this lives.
    std::shared_ptr<int> FAliveToken = std::make_shared<int>(0);

public:

    // -- Fields --------------------------------------------------------------
    TShellFolderPtr FIShellFolder;
    PCItemIDList SimplePIDL = nullptr; // last element of FullPIDL
    TShellFolderPtr FIParentFolder;
    bool ContainsAtLeast1Virtual = false;
    bool OnlineStorageFolder = false;

    // Tests: a folder (absolute list) for which this answers true cannot be
    // listed, so the fallback of opening can be driven to its end.
    std::function<bool(PCItemIDList absolute)> ListingFailsForTest;

    // -- Listing on a worker (frmLVShellModelListing.cpp) ---------------------
    // A real folder is read on a worker. An opening waits this many
    // milliseconds for it: a folder read by then is shown whole; a larger one
    // (FirstBatchMinItems read at least, so small folders always come whole)
    // shows what has been read, sorted and focused, and the rest comes in
    // batches merged into their sorted places. A re-read of the folder shown
    // applies the difference to the listed records when it is complete.
    int32_t FirstBatchBudgetMs = 40;
    int32_t FirstBatchMinItems = 1000;
    // A listing or re-read is still bringing items.
    bool IsListing() const { return FListing != nullptr; }
    // Stops the listing running; what came so far stays listed.
    void CancelListing();
    // Processes events until the listing running has brought everything;
    // false when timeoutMs passed first.
    bool WaitForListing(int timeoutMs);
    // After every batch merged into the list, and when a listing or a re-read
    // that went on in the background has finished (finished true).
    std::function<void(TIShellFolderList *sender, bool finished)> OnListingProgress;
    // Tests: runs on the listing worker before it reads each entry, with the
    // number read so far; may block to hold the listing at that entry.
    std::function<void(int64_t entriesRead)> ListingWorkerHookForTests;
    // The common rules, and the counters those of the list.
    bool IsConsistent(QString *why = nullptr) override;

private:
    enum class TOpenResult
    {
        Shown,
        BindFailed,
        ListFailed,
        DriveNotReady
    };
    // One folder, no fallback: binds, lists and finishes the listing.
    TOpenResult OpenOnce(PCItemIDList list, PCItemIDList preselectedPIDL, int32_t selectPosition);
    // Steps after a successful listing; false when the drive is not ready.
    bool FinishListing(PCItemIDList preselectedPIDL, int32_t selectPosition);
    // The text attempt of SetPath(text); false with a message when the text
    // names nothing.
    bool OpenTextOnce(const QString &text, QString &error);
    // Silent while SetPath(text, True) runs: the fallback's final message is
    // not shown then.
    bool FSilentOpen = false;

    // The folder opened for reading on a worker; nil when it cannot be read.
    std::shared_ptr<TShellListingJob> OpenListing(PCItemIDList absolute, const TShellFolderPtr &folder,
                                                  const QString &folderPath, bool throughShell, bool reRead);
    // Starts the worker, waits for it up to FirstBatchBudgetMs and takes
    // what it read; the rest comes through TakeListingBatch.
    void RunListing(const std::shared_ptr<TShellListingJob> &job);
    // Takes the records waiting: the first time into the list as it is
    // (the opening sorts them), later merged into their places.
    void TakeListingBatch(const std::shared_ptr<TShellListingJob> &job, bool first);
    // A preselected item not read yet gets the focus when it comes, unless
    // the user has moved the focus by then.
    void DeferPreselection(PCItemIDList preselectedPIDL);
    void ApplyPendingPreselection(const QList<PFSItem> &batch);
    void DropPendingPreselection();
    // Selects the item a preselection of this opening focused, when the
    // opening was asked to (SelectNextPreselection).
    void SelectPreselected(PFSItem item);
    bool FSelectsPreselection = false;
    // Counts a record in (1) or out (-1) of the folder's counters.
    void CountListedItem(PFSItem item, int direction);
    bool CanReReadInPlace(QString &folderPath, bool &throughShell) const;
    // The complete new reading of the folder shown, applied to the records
    // listed; takes the records of fresh.
    void ApplyReRead(QList<PFSItem> fresh);

    std::shared_ptr<TShellListingJob> FListing;
    PItemIDList FPendingPreselect = nullptr; // owned
    PFSItem FPreselectHolder = nullptr;      // the item focused when the preselection was put off
};

// The label of a "::{GUID}" class identifier from our namespace's table;
// empty when unknown.
QString GetNameSpaceLabelFromReg(const QString &classId);
