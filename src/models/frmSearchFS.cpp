// The search results model. The search thread queues each new match under
// FListLock, in batches; the user-interface thread makes their items while
// the walk goes on, and takes them into the list (and into the counters) when
// the count arrives and at the end. So the list the panel paints by index
// only ever changes in the user-interface thread, and sorting is refused
// while the walk runs.
#include "models/frmSearchFS.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/clsTLColumnHeader.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>

#include <chrono>
#include <cstring>

namespace {

std::function<std::unique_ptr<TFrmSearchFS>()> &Factory()
{
    static std::function<std::unique_ptr<TFrmSearchFS>()> f;
    return f;
}

// The count reaches the list at most once per this many milliseconds.
constexpr uint32_t kCountPostInterval = 1000;
// Matches go to the waiting list this many at a time: one lock and one
// wake-up of the user-interface thread (which makes their items) per batch.
constexpr qsizetype kHandOverEvery = 512;

// Result columns: 0 name, 1 cloud state (hidden), 2 full path, 3 size,
// 4 type, 5-7 dates, 8 attributes. The shell model's default columns lack
// the full path: a column above 2 is its default column one lower.
constexpr int32_t kColFullPath = 2;
constexpr int32_t kColSize = 3;
constexpr int32_t kColType = 4;
constexpr int32_t kColModified = 5;
constexpr int32_t kColAccessed = 6;
constexpr int32_t kColCreated = 7;
constexpr int32_t kColAttributes = 8;

} // namespace

void SetSearchModelFactory(std::function<std::unique_ptr<TFrmSearchFS>()> factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TFrmSearchFS> MakeSearchModel()
{
    return Factory() ? Factory()() : std::make_unique<TFrmSearchFS>();
}

TFrmSearchFS::TFrmSearchFS() = default;

TFrmSearchFS::~TFrmSearchFS()
{
    // The engine first: a running walk ends (and stops using the lock and
    // the queue) before anything else goes.
    delete FFindFile;
    FFindFile = nullptr;
    FreeWaitingItems();
    ILFree(FBoundParentPIDL);
}

uint32_t TFrmSearchFS::TickCount() const
{
    if (TickCountForTests)
        return TickCountForTests();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TFrmSearchFS::FreeWaitingItems()
{
    std::vector<TMatch> waiting;
    {
        std::lock_guard<std::mutex> lock(FListLock);
        waiting.swap(FWaiting);
        FMakePending = false;
    }
    // Called with no search thread running: its own batch is left to free.
    for (std::vector<TMatch> *matches : {&waiting, &FReported}) {
        for (TMatch &m : *matches)
            ILFree(m.List);
        matches->clear();
    }
    FreeModelItems(FMade);
}

// -- Columns ----------------------------------------------------------------------

void TFrmSearchFS::GetHeaders(THeaderCol &headerCol)
{
    headerCol = {
        {TLText("TLListColName"), Qt::AlignLeft, 150, 0},
        {QString(), Qt::AlignLeft, 20, SHCOLSTATE_HIDDEN},
        {TLText("TLCommFullpath"), Qt::AlignLeft, 300, 0},
        {TLText("TLListColSize"), Qt::AlignRight, 100, 0},
        {TLText("TLListColType"), Qt::AlignLeft, 150, 0},
        {TLText("TLListColModifDT"), Qt::AlignRight, 120, 0},
        {TLText("TLListColLastDT"), Qt::AlignRight, 120, 0},
        {TLText("TLListColCreatDT"), Qt::AlignRight, 120, 0},
        {TLText("TLListColAttrs"), Qt::AlignLeft, 50, 0},
    };
}

void TFrmSearchFS::UpdateColumns()
{
    GetHeaders(HeaderCol);
    TTLColumnHeader *header = LVSync ? LVSync->GetTLColumnHeaders() : nullptr;
    if (!header)
        return;
    header->ClearList();
    for (int i = 0; i < HeaderCol.size(); ++i) {
        const THeaderDetails &h = HeaderCol.at(i);
        header->AddColumn(h.Caption, h.Width, h.Alignment, i, h.Flags);
    }
    header->ApplyColumnTitles(false);
    // The cells come from the default columns (ListviewGetText maps them).
    header->IsDefaultColumns = true;
}

void TFrmSearchFS::LanguageHasChanged()
{
    UpdateColumns();
}

// -- Life -------------------------------------------------------------------------

void TFrmSearchFS::InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
{
    TIShellFolderList::InitFS(lvSyncsManager, threadCallbackDestinator);
    InitGlobalVariables();
    UpdateColumns();
    if (!FFindFile) {
        FFindFile = new TFindFileWTL(nullptr);
        FFindFile->OnSearchBegin = [this](QObject *sender) { FindFileSearchBegin(sender); };
        FFindFile->OnFileMatchEx = [this](QObject *sender, const TFileDetails &fileInfo,
                                          const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL) {
            FindFileFileMatchEx(sender, fileInfo, findData, aPIDL);
        };
        FFindFile->OnFolderChange = [this](QObject *sender, const QString &folder, TFolderIgnore &ignoreFolder) {
            FindFileFolderChange(sender, folder, ignoreFolder);
        };
        FFindFile->OnSearchFinish = [this](QObject *sender) { FindFileSearchFinish(sender); };
    }
    PItemIDList root = ILClone(TLDesktopVirtPIDL);
    ILFree(FullPIDL);
    FullPIDL = root;
    SimplePIDL = ILFindLastID(FullPIDL);
    FIShellFolder = TLDesktopFolder;
    FIParentFolder = TLDesktopFolder;
    PathIsVirtualFolder = false;
    ContainsAtLeast1Virtual = false;
    // Results mix folders of many places: folders stay together, first.
    FbSortFolders = true;
}

void TFrmSearchFS::CloseFS()
{
    // A busy engine aborts and waits for its thread here.
    delete FFindFile;
    FFindFile = nullptr;
    FreeWaitingItems();
    FSearchRunning = false;
    TIShellFolderList::CloseFS();
}

// -- Search -----------------------------------------------------------------------

void TFrmSearchFS::SearchStart()
{
    // Emptying the list under a running walk would free what it still
    // reports into: a second start waits for the end of the first.
    if (!FFindFile || FFindFile->Busy())
        return;
    // Queued icon, thumbnail and cloud-state answers point at the items
    // freed below.
    FlushPendingRequests();
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearIDList();
    FreeWaitingItems();
    FocusedIndex = 0;
    NbrOfFolders = 0;
    NbrOfFiles = 0;
    TotFileSize = 0;
    NbrOfSelectedItems = 0;
    TotSelectedItemSize = 0;
    FFindFile->Execute();
}

void TFrmSearchFS::SearchAbort()
{
    if (FFindFile)
        FFindFile->Abort();
}

void TFrmSearchFS::FindFileSearchBegin(QObject *sender)
{
    FSearchRunning = true;
    // Folders may have changed since the last search. (No thread reports
    // matches before the begin.)
    ILFree(FBoundParentPIDL);
    FBoundParentPIDL = nullptr;
    FBoundChain.clear();
    if (OnSearchBegin)
        OnSearchBegin(sender);
    // One real folder's tree is walked once, each folder once: no path comes
    // twice. Virtual folders may show one file on two ways.
    FMayRepeat = true;
    if (FFindFile) {
        const TTargetPaths &targets = FFindFile->Criteria().Files.TargetPaths();
        if (targets.Count() == 1) {
            const QString &folder = targets.Items(0).Folder;
            FMayRepeat = !folder.startsWith(QLatin1Char('/')) || folder.startsWith(QLatin1String("//")) ||
                         !NativeDirectoryExists(folder);
        }
    }
    std::lock_guard<std::mutex> lock(FListLock);
    FSingletonFile.clear();
}

void TFrmSearchFS::FindFileFileMatchEx(QObject *sender, const TFileDetails &fileInfo,
                                       const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL)
{
    // Overlapping locations report a file more than once. Names are case
    // sensitive here: two names differing in case are two files.
    if (FMayRepeat) {
        QString key = fileInfo.Location;
        if (!key.endsWith(QLatin1Char('/')))
            key += QLatin1Char('/');
        key += fileInfo.Name;
        std::lock_guard<std::mutex> lock(FListLock);
        const qsizetype before = FSingletonFile.size();
        FSingletonFile.insert(key);
        if (FSingletonFile.size() == before)
            return;
    }
    if (!PopulateIDList(fileInfo, findData, aPIDL))
        return;
    if (OnFileMatch)
        OnFileMatch(sender, fileInfo);
}

void TFrmSearchFS::FindFileFolderChange(QObject *sender, const QString &folder, TFolderIgnore &ignoreFolder)
{
    if (OnFolderChange)
        OnFolderChange(sender, folder, ignoreFolder);
}

bool TFrmSearchFS::PopulateIDList(const TFileDetails &fileInfo, const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL)
{
    Q_UNUSED(fileInfo);
    if (!aPIDL)
        return false;
    // Matches come folder by folder: the folder is bound once for all of them.
    const TShellFolderPtr parent = BindMatchParent(aPIDL);
    if (!parent)
        return false;
    // The item is made from the find data the walk read (not through
    // enumeration) by the user-interface thread, which waits for the walk
    // anyway: the walk only keeps what it needs for it.
    PItemIDList owned = ILClone(aPIDL);
    if (!owned)
        return false;
    FReported.push_back({parent, owned, findData});
    const uint32_t now = TickCount();
    // Tick counts wrap after 49.7 days: the difference modulo 2^32.
    const bool post = uint32_t(now - FLastListUpdate) > kCountPostInterval;
    if (post)
        FLastListUpdate = now;
    // A count that goes out covers every result reported so far.
    bool wake = false;
    if (post || FReported.size() >= size_t(kHandOverEvery)) {
        std::lock_guard<std::mutex> lock(FListLock);
        for (TMatch &m : FReported)
            FWaiting.push_back(std::move(m));
        FReported.clear();
        wake = !post && !FMakePending;
        FMakePending = FMakePending || wake;
    }
    const std::weak_ptr<int> alive = FAliveToken;
    if (wake)
        PostToUiThread(
            [this, alive] {
                if (!alive.expired())
                    MakeWaitingItems();
            },
            FThreadCallbackDestinator);
    if (post)
        PostToUiThread(
            [this, alive] {
                if (!alive.expired())
                    CountPosted();
            },
            FThreadCallbackDestinator);
    return true;
}

TShellFolderPtr TFrmSearchFS::BindMatchParent(PCItemIDList aPIDL)
{
    // The same folders the namespace's bind from the root gives: a folder
    // binds a list element by element, so binding the rest of the list from
    // a bound ancestor ends at the same folder.
    const int depth = ILGetCount(aPIDL) - 1;
    if (depth <= 0)
        return TLDesktopFolder;
    // The elements the parent's list shares with the one bound last.
    int common = 0;
    PCItemIDList bound = FBoundParentPIDL;
    PCItemIDList rest = aPIDL;
    while (common < depth && common < int(FBoundChain.size())) {
        const uint16_t cb = ILElementSize(bound);
        if (cb == 0 || cb != ILElementSize(rest) || std::memcmp(bound, rest, cb) != 0)
            break;
        bound = ILGetNext(bound);
        rest = ILGetNext(rest);
        ++common;
    }
    if (common == depth && common == int(FBoundChain.size()))
        return FBoundChain.back();
    FBoundChain.resize(size_t(common));
    TShellFolderPtr folder = common > 0 ? FBoundChain.back() : TLDesktopFolder;
    for (int k = common; k < depth && folder; ++k, rest = ILGetNext(rest)) {
        PItemIDList element = ILCloneFirst(rest);
        TShellFolderPtr child;
        const HRESULT hr = element ? folder->BindToObject(element, &child) : E_FAIL;
        ILFree(element);
        folder = SUCCEEDED(hr) ? child : nullptr;
        if (folder)
            FBoundChain.push_back(folder);
    }
    // The list bound so far: the first elements of the match's list, as
    // many as the chain holds.
    ILFree(FBoundParentPIDL);
    FBoundParentPIDL = ILClone(aPIDL);
    if (FBoundParentPIDL) {
        auto *cut = reinterpret_cast<uint8_t *>(FBoundParentPIDL);
        for (size_t k = 0; k < FBoundChain.size(); ++k)
            cut += ILElementSize(reinterpret_cast<PCItemIDList>(cut));
        // A zero element size ends the list.
        cut[0] = 0;
        cut[1] = 0;
    } else {
        FBoundChain.clear();
    }
    return folder;
}

void TFrmSearchFS::MakeWaitingItems()
{
    std::vector<TMatch> waiting;
    {
        std::lock_guard<std::mutex> lock(FListLock);
        waiting.swap(FWaiting);
        FMakePending = false;
    }
    FMade.reserve(FMade.size() + qsizetype(waiting.size()));
    const qsizetype first = FMade.size();
    for (TMatch &m : waiting) {
        PFSItem item = NewShellItem(m.Parent, m.List, false, m.FindData);
        if (item) {
            // The item keeps the list the walk made: freeing it here, while
            // the walk allocates beside it, would make both threads wait.
            item->SetFullID(std::exchange(m.List, nullptr));
            FMade.append(item);
        }
        ILFree(m.List);
        m.List = nullptr;
    }
    // The end sorts by name: most of that sort is made while the walk goes on.
    if (FMade.size() > first)
        PresortAdd(FMade.mid(first), 0);
}

int32_t TFrmSearchFS::TakeOverWaitingItems(bool searchEnded)
{
    // Once the search thread has ended, its last batch is the list's too.
    if (searchEnded) {
        std::lock_guard<std::mutex> lock(FListLock);
        for (TMatch &m : FReported)
            FWaiting.push_back(std::move(m));
        FReported.clear();
    }
    MakeWaitingItems();
    FItems.reserve(FItems.size() + FMade.size());
    for (PFSItem item : std::as_const(FMade)) {
        item->IndexInList = Count();
        if (item->IsFolder)
            ++NbrOfFolders;
        else
            ++NbrOfFiles;
        TotFileSize += GetItemSize(item->FileData, true);
        FItems.append(item);
    }
    FMade.clear();
    return Count();
}

void TFrmSearchFS::CountPosted()
{
    // A count that arrives after its search finished would undo the final
    // count, focus and sort.
    if (!FSearchRunning)
        return;
    // Everything queued so far is complete: the list shows all of it. The
    // new rows come after the others, which keep focus and scroll position.
    const int32_t before = Count();
    const int32_t rows = TakeOverWaitingItems(false);
    if (!LVSync)
        return;
    if (LVSync->GetItemsCount() == before && rows > before)
        LVSync->InsertItems({{before, rows - before}});
    else if (LVSync->GetItemsCount() != rows)
        LVSync->SetItemsCount(rows);
}

void TFrmSearchFS::FindFileSearchFinish(QObject *sender)
{
    const int32_t rows = TakeOverWaitingItems(true);
    FSearchRunning = false;
    if (LVSync) {
        LVSync->BeginUpdate();
        LVSync->SetItemsCount(rows);
        LVSync->EndUpdate();
    }
    if (rows >= 1) {
        SetFocusedItem(0, false);
        // The walk has ended: the search's own busy test must not refuse
        // this sort.
        if (rows > 1)
            TIShellFolderList::SortList(0);
        SetFocusedItem(0, true);
    }
    {
        std::lock_guard<std::mutex> lock(FListLock);
        FSingletonFile.clear();
    }
    IDListPopulated();
    if (OnSearchFinish)
        OnSearchFinish(sender);
    if (BeepForTests)
        BeepForTests();
    else
        QApplication::beep();
}

// -- Overrides --------------------------------------------------------------------

QString TFrmSearchFS::GetItemStringForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    switch (columnIndex) {
    case 0:
        return item->DisplayName;
    case kColFullPath:
        return item->FullPath();
    case kColType:
        return TypeKey(item);
    case kColAttributes:
        return AttributesKey(item);
    default:
        return {};
    }
}

FILETIME TFrmSearchFS::GetItemDateForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    switch (columnIndex) {
    case kColAccessed:
        return item->FileData.ftLastAccessTime;
    case kColCreated:
        return item->FileData.ftCreationTime;
    default:
        return item->FileData.ftLastWriteTime;
    }
}

int64_t TFrmSearchFS::GetItemIntForSort(PFSItem item, int32_t columnIndex)
{
    if (!item || columnIndex != kColSize)
        return -1;
    return item->LVSize == kLVSizeNotComputed ? GetItemSize(item->FileData, false) : item->LVSize;
}

bool TFrmSearchFS::SetPath(const QString &, bool)
{
    return true;
}

bool TFrmSearchFS::SetPath(PCItemIDList, PCItemIDList, int32_t)
{
    return true;
}

void TFrmSearchFS::ReReadSource() {}

bool TFrmSearchFS::ColumnIsDate(int32_t columnIndex)
{
    return columnIndex >= kColModified && columnIndex <= kColCreated;
}

bool TFrmSearchFS::ColumnIsSize(int32_t columnIndex)
{
    return columnIndex == kColSize;
}

void TFrmSearchFS::SortList(int32_t columnIndex)
{
    // Items still arrive while the walk runs; their order is settled at the end.
    if (FFindFile && FFindFile->Busy())
        return;
    TIShellFolderList::SortList(columnIndex);
}

void TFrmSearchFS::ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting)
{
    if (TTLColumnHeader *header = LVSync ? LVSync->GetTLColumnHeaders() : nullptr)
        header->IsDefaultColumns = true;
    if (column == kColFullPath) {
        if (PFSItem item = index <= uint32_t(INT32_MAX) ? Items(int(index)) : nullptr)
            cellText = item->FullPath();
        return;
    }
    TIShellFolderList::ListviewGetText(index, column < kColFullPath ? column : column - 1, cellText,
                                       formatSizeSetting);
}

void TFrmSearchFS::ListViewDblClick()
{
    PFSItem item = GetFSItemFocused();
    if (!item)
        return;
    if (item->IsFolder) {
        if (OnFolderToOpen)
            OnFolderToOpen(nullptr, item->FullID(), nullptr);
        return;
    }
    TIShellFolderList::ListViewDblClick();
}

void TFrmSearchFS::ListViewKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    TIShellFolderList::ListViewKeyDown(key, shift);
}

void TFrmSearchFS::Back() {}

void TFrmSearchFS::GetHintText(uint32_t itemIndex, QString &myHintText)
{
    TIShellFolderList::GetHintText(itemIndex, myHintText);
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    if (!item)
        return;
    QString parsing = GetItemName(item, true);
    if (parsing.isEmpty())
        parsing = item->FullPath();
    if (!myHintText.isEmpty())
        myHintText += QStringLiteral("\r\n");
    myHintText += parsing;
}

bool TFrmSearchFS::RenameItem(uint32_t itemIndex, const QString &newName)
{
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    if (!item)
        return false;
    // The inherited rename works in the model's folder: for a result that is
    // the result's own folder, for the time of the call.
    struct TPathReset
    {
        QString &Path;
        ~TPathReset() { Path.clear(); }
    } reset{Path};
    Path = ExtractFilePath(item->FullPath());
    // The inherited rename also answers true when the user declined to
    // replace a file of the new name: nothing was renamed then, and the
    // success message would be false. The item must be found under the new
    // name.
    WIN32_FIND_DATAW before;
    const bool existed = NativeFindFirst(Path + item->FileData.cFileName, before);
    bool renamed = TIShellFolderList::RenameItem(itemIndex, newName);
    if (renamed && existed) {
        WIN32_FIND_DATAW after;
        renamed = NativeFindFirst(GetabsolutePath(Path + newName), after) && after.Device == before.Device &&
                  after.Inode == before.Inode;
    }
    if (renamed)
        MessageBox(TLText("TLListFindRenameSuccess"), MB_ICONINFORMATION);
    return renamed;
}

QString TFrmSearchFS::CreateShortcut(int32_t, const QString &, const QString &)
{
    return {};
}

int32_t TFrmSearchFS::ContextMenuPopup(QPoint, bool, TNotifyEvent)
{
    // The panel's own menu (Rename, Delete, Cut), not the shell's.
    return kOwnMenuAllowEdit;
}

void TFrmSearchFS::ShowProperties(bool forParentFolder)
{
    if (!forParentFolder)
        TIShellFolderList::ShowProperties(false);
}

bool TFrmSearchFS::CanCreateDir()
{
    return false;
}

bool TFrmSearchFS::DirSize(int32_t)
{
    return false;
}

bool TFrmSearchFS::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                       TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                       const TIDListArray &arrFullPIDLs, TOperationBetweenFrames operationType,
                                       TShiftState shift, bool bBackGround, bool bSilent)
{
    return TIShellFolderList::LaunchFileOperation(fullPIDLCible, std::move(onFileOpCreated),
                                                  std::move(onFileOpLaunched), std::move(onFileOpDestroyed),
                                                  arrFullPIDLs, operationType, shift, bBackGround, bSilent);
}

bool TFrmSearchFS::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                       TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                       TOperationBetweenFrames operationType, bool bBackGround, bool bSilent, bool)
{
    // The results have no folder of their own to act on.
    return TIShellFolderList::LaunchFileOperation(fullPIDLCible, std::move(onFileOpCreated),
                                                  std::move(onFileOpLaunched), std::move(onFileOpDestroyed),
                                                  operationType, bBackGround, bSilent, false);
}

void TFrmSearchFS::GetDropEffectOnPath(TDropComboTarget *, int32_t &effect, TShiftState, QPoint)
{
    effect = 0; // DROPEFFECT_NONE
}

void TFrmSearchFS::PasteItemFromClipboard(TDropComboTarget *) {}

void TFrmSearchFS::BeginDrag(TDropPIDLSource *ddSource)
{
    // The inherited drag already hands absolute lists (relative to the
    // Desktop root) and marks a focused, unselected item for the call.
    TIShellFolderList::BeginDrag(ddSource);
}

void TFrmSearchFS::DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                          bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                          TNotifyEvent onFileOpDestroyed)
{
    // Empty space is no folder: only a result under the point takes a drop.
    if (!LVSync || LVSync->GetItemAt(point.x(), point.y()) == -1) {
        effect = 0;
        return;
    }
    TIShellFolderList::DoDrop(ddTarget, shiftState, point, effect, dragDropFromThisApp, std::move(onFileOpCreated),
                              std::move(onFileOpLaunched), std::move(onFileOpDestroyed));
}

bool TFrmSearchFS::IsPathStillAvailable()
{
    return true;
}
