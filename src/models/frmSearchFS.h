// The search results model: while a panel is in search mode its list shows
// the matches of the panel's file search as a virtual folder. Matches come
// from the search thread; the list control learns the growing count at most
// once a second and gets the final count, focus and sort at the end.
//
// Threads: the search thread only appends its matches to a waiting list under
// the model's lock and posts the count; everything else (the items, the list
// the panel reads, the counters, sorting) belongs to the user-interface
// thread, which makes the waiting matches' items as they come in batches
// (while the walk goes on) and takes them into the list when the count
// arrives and at the end.
#pragma once

#include "models/FindFileWTL.h"
#include "models/frmLVShellModel.h"

#include <QSet>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <vector>

// One result column.
struct THeaderDetails
{
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int32_t Width = 0;
    uint32_t Flags = 0; // TColumnItem flag bits (0x100 hidden)
};
using THeaderCol = QList<THeaderDetails>;

using TUserQueryToOpenFolderEvent =
    std::function<void(QObject *sender, PCItemIDList folderFullID, PCItemIDList preselectedPIDL)>;

class TFrmSearchFS : public TIShellFolderList
{
public:
    TFrmSearchFS();
    ~TFrmSearchFS() override;

    // -- Search ---------------------------------------------------------------
    // Flushes the pane's pending requests, empties the results and starts the
    // engine; nothing while a search runs.
    virtual void SearchStart();
    virtual void SearchAbort();
    // The engine (the panel's search pane fills its criteria); nil before InitFS.
    virtual TFindFileWTL *SearchFindFile() { return FFindFile; }
    TFindFileWTL *FindFileObject() { return FFindFile; }
    void UpdateColumns() override;
    static void GetHeaders(THeaderCol &headerCol);

    // -- Overrides ------------------------------------------------------------
    void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) override;
    void CloseFS() override;
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override;
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override;
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override;
    // Results arrive in the order found; they are sorted at the end.
    bool IsSorted() const override { return !FSearchRunning; }
    bool SetPath(const QString &value, bool silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) override;
    void ReReadSource() override;
    bool ColumnIsDate(int32_t columnIndex) override;
    bool ColumnIsSize(int32_t columnIndex) override;
    void SortList(int32_t columnIndex) override;
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override;
    void ListViewDblClick() override;
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void Back() override;
    void GetHintText(uint32_t itemIndex, QString &myHintText) override;
    bool RenameItem(uint32_t itemIndex, const QString &newName) override;
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override;
    int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) override;
    void ShowProperties(bool forParentFolder) override;
    bool CanCreateDir() override;
    bool DirSize(int32_t itemIndex) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, const TIDListArray &arrFullPIDLs,
                             TOperationBetweenFrames operationType, TShiftState shift, bool bBackGround,
                             bool bSilent) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, TOperationBetweenFrames operationType, bool bBackGround,
                             bool bSilent, bool srcIsParentFolder) override;
    void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                             QPoint point) override;
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override;
    void BeginDrag(TDropPIDLSource *ddSource) override;
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                TNotifyEvent onFileOpDestroyed) override;
    bool IsPathStillAvailable() override;
    void LanguageHasChanged() override;

    // -- Engine handlers --------------------------------------------------------
    void FindFileSearchBegin(QObject *sender);
    // Search thread.
    void FindFileFileMatchEx(QObject *sender, const TFileDetails &fileInfo, const WIN32_FIND_DATAW &findData,
                             PCItemIDList aPIDL);
    // Search thread.
    void FindFileFolderChange(QObject *sender, const QString &folder, TFolderIgnore &ignoreFolder);
    void FindFileSearchFinish(QObject *sender);
    // Search thread: queues the new match and posts the count when a second
    // has passed since the last post.
    bool PopulateIDList(const TFileDetails &fileInfo, const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL);

    // -- Events -------------------------------------------------------------------
    TFileMatchEvent OnFileMatch;        // search thread
    TFolderChangeEvent OnFolderChange;  // search thread
    TNotifyEvent OnSearchBegin;
    TNotifyEvent OnSearchFinish;
    TUserQueryToOpenFolderEvent OnFolderToOpen;
    // Raised with the model when it must be left.
    std::function<void(TFrmSearchFS *sender)> INeedToQuit;

    // Tests: the beep at the end of a search; the tick count (ms) of the count posts.
    std::function<void()> BeepForTests;
    std::function<uint32_t()> TickCountForTests;

    THeaderCol HeaderCol;

private:
    // User-interface thread: moves the waiting items into the list and
    // updates the counters; the list's new count.
    int32_t TakeOverWaitingItems(bool searchEnded);
    // User-interface thread: a count posted by the search thread (the list
    // layer's count message).
    void CountPosted();
    uint32_t TickCount() const;
    // Frees the items not taken over (a search ended without its finish).
    void FreeWaitingItems();

    // A match as the walk reported it, for its item to be made.
    struct TMatch
    {
        TShellFolderPtr Parent;
        PItemIDList List = nullptr; // owned
        WIN32_FIND_DATAW FindData;
    };
    // User-interface thread: makes the items of the matches waiting (into
    // FMade, which the next count takes into the list).
    void MakeWaitingItems();

    TFindFileWTL *FFindFile = nullptr; // owned
    std::mutex FListLock;              // guards FWaiting, FMakePending and FSingletonFile
    std::vector<TMatch> FWaiting;
    bool FMakePending = false;         // a call of MakeWaitingItems is on its way
    QSet<QString> FSingletonFile;      // paths reported in the running search
    // Only a search over several locations can report a path twice.
    bool FMayRepeat = true;
    // The thread reporting matches: its new matches, handed over to
    // FWaiting in batches (and whenever a count goes out), and the time of
    // the last count it posted.
    std::vector<TMatch> FReported;
    uint32_t FLastListUpdate = 0;
    // User-interface thread: items made, not in the list yet.
    QList<PFSItem> FMade;
    bool FSearchRunning = false;       // user-interface thread: between begin and finish
    // The thread reporting matches: the folder of the last match and its
    // ancestors, bound once. FBoundChain[k] is the folder of the first k+1
    // elements of FBoundParentPIDL, so a match in a sibling folder binds one
    // element from their common ancestor, not its whole list from the root.
    PItemIDList FBoundParentPIDL = nullptr; // owned
    std::vector<TShellFolderPtr> FBoundChain;
    // The bound parent folder of a match's absolute list; nil when it
    // cannot be bound.
    TShellFolderPtr BindMatchParent(PCItemIDList aPIDL);
    std::shared_ptr<int> FAliveToken = std::make_shared<int>(0);
};

// How a controller makes its search model; tests may register their own.
void SetSearchModelFactory(std::function<std::unique_ptr<TFrmSearchFS>()> factory);
std::unique_ptr<TFrmSearchFS> MakeSearchModel();
