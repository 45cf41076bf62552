// Reading a real folder on a worker. The worker reads the folder (one readdir
// pass, one statx per entry) and makes the records; the user-interface thread
// waits for it a short while, so most folders are shown whole at once, and
// otherwise shows what has been read and merges the rest in batches that
// double in size, telling the list layer where the rows went. A re-read of
// the folder shown applies the difference to the records listed, keyed by
// device, inode and name, so focus, selection, completed details and the
// scroll position stay with their items.
#include "models/frmLVShellModel.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/TLListingPace.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

// Records handed over at a time by the worker, and at least every this long.
// When a batch is posted to the user-interface thread: TLListingPace.
constexpr int kFlushEvery = 256;
constexpr auto kFlushInterval = std::chrono::milliseconds(20);

// What identifies an entry of a folder across two readings.
struct TItemIdentity
{
    uint64_t Device = 0;
    uint64_t Inode = 0;
    QString Name;
    bool operator==(const TItemIdentity &) const = default;
};

size_t qHash(const TItemIdentity &k, size_t seed = 0)
{
    return qHashMulti(seed, k.Device, k.Inode, k.Name);
}

TItemIdentity IdentityOf(const TFSItem &item)
{
    return {item.FileData.Device, item.FileData.Inode, item.FileData.cFileName};
}

// Whether a record read again still shows what the listed one shows (the
// last access alone may differ: reading a file changes it).
bool SameListedState(const TFSItem &a, const TFSItem &b)
{
    const WIN32_FIND_DATAW &x = a.FileData;
    const WIN32_FIND_DATAW &y = b.FileData;
    return x.dwFileAttributes == y.dwFileAttributes && x.FileSize() == y.FileSize() &&
           FileTimeToUInt64(x.ftLastWriteTime) == FileTimeToUInt64(y.ftLastWriteTime) &&
           FileTimeToUInt64(x.ftCreationTime) == FileTimeToUInt64(y.ftCreationTime) && x.Mode == y.Mode &&
           x.Uid == y.Uid && x.Gid == y.Gid && x.dwReserved0 == y.dwReserved0 && a.IsFolder == b.IsFolder &&
           a.IsLink == b.IsLink && a.IsShared == b.IsShared && a.IsFileSystem == b.IsFileSystem &&
           a.DisplayName == b.DisplayName && a.FullPath() == b.FullPath();
}

} // namespace

// One reading of a folder. Set up in the user-interface thread, read by the
// worker; the records it made wait under Lock until the model takes them.
class TShellListingJob
{
public:
    ~TShellListingJob()
    {
        FreeModelItems(Ready);
        FreeModelItems(Collected);
        ILFree(Absolute);
    }

    // Fixed before the worker starts.
    PItemIDList Absolute = nullptr; // owned
    TShellFolderPtr Folder;
    // The folder's list and path, shared by the records of its entries.
    TFSItemFolderRef Shared;
    QString Prefix; // the folder's path with a trailing delimiter
    std::optional<uint64_t> Device;
    bool ThroughShell = false;
    bool ShowHidden = false;
    TFilterAttributes Filter;
    bool ReRead = false;
    std::function<void(int64_t)> Hook;
    std::unique_ptr<TNativeDirReader> Reader;
    std::unique_ptr<IEnumIDList> Enumerator;

    std::atomic<bool> Cancelled{false};
    // The last batch: when the worker posted it (under Lock), and how long it took until
    // the user-interface thread had merged it (the wait for that thread, busy
    // laying out and painting the rows of the batch before, included), in
    // nanoseconds of TClock.
    std::atomic<int64_t> PostedAtNs{0};
    std::atomic<int64_t> LastMergeNs{0};
    std::mutex Lock;
    std::condition_variable Changed;
    // Under Lock.
    QList<PFSItem> Ready;
    bool Done = false;
    bool WakePending = false;
    bool SawItemWithoutData = false;

    // User-interface thread: a re-read's records until it is complete.
    QList<PFSItem> Collected;

    // The worker. wake asks the user-interface thread to take a batch.
    void Run(const std::function<void()> &wake)
    {
        QList<PFSItem> local;
        int64_t read = 0;
        int64_t handedOver = 0;
        bool sawWithoutData = false;
        TClock::time_point lastFlush = TClock::now();
        TClock::time_point lastPost = lastFlush;
        const auto flush = [&](bool done, bool postNow) {
            bool post = false;
            {
                std::lock_guard<std::mutex> lock(Lock);
                handedOver += local.size();
                Ready.append(local);
                local.clear();
                SawItemWithoutData = SawItemWithoutData || sawWithoutData;
                Done = done;
                const TClock::time_point now = TClock::now();
                lastFlush = now;
                const int64_t waiting = Ready.size();
                const std::chrono::nanoseconds lastMerge(LastMergeNs.load(std::memory_order_relaxed));
                if (!WakePending &&
                    (done || TLListingPace::BatchDue(waiting, handedOver, now - lastPost, lastMerge, postNow))) {
                    WakePending = true;
                    lastPost = now;
                    PostedAtNs.store(now.time_since_epoch().count(), std::memory_order_relaxed);
                    post = true;
                }
            }
            Changed.notify_all();
            if (post)
                wake();
        };
        try {
            while (!Cancelled.load(std::memory_order_relaxed)) {
                if (Hook) {
                    // Held by a test: what was read so far reaches the list
                    // before the hold.
                    flush(false, true);
                    Hook(read);
                }
                PFSItem item = nullptr;
                if (!NextItem(item, sawWithoutData))
                    break;
                ++read;
                if (item)
                    local.append(item);
                if (local.size() >= kFlushEvery || (!local.isEmpty() && TClock::now() - lastFlush >= kFlushInterval))
                    flush(false, false);
            }
        } catch (...) {
            // What was read so far is the listing.
        }
        flush(true, false);
    }

private:
    // The next entry's record, nil for an entry that is not shown; false at
    // the end of the folder.
    bool NextItem(PFSItem &item, bool &sawWithoutData)
    {
        WIN32_FIND_DATAW fd;
        if (Reader) {
            if (!Reader->Next(fd))
                return false;
            // The display filter is MayBeDisplayed's test, which no model
            // changes.
            if (!TCommonFrmLVModel::FilterPasses(fd, Filter))
                return true;
            if (!ShowHidden &&
                ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || fd.cFileName.startsWith(QLatin1Char('.'))))
                return true;
            TPidlGuard child(RealFolderChildList(Absolute, Prefix, fd, Device));
            if (child.P)
                item = TIShellFolderList::NewShellItem(Folder, child.P, false, fd, Shared);
            return true;
        }
        PItemIDList relative = nullptr;
        if (!Enumerator->Next(&relative, &fd))
            return false;
        TPidlGuard relGuard(relative);
        if (fd.dwFileAttributes == 0 && !Folder->GetFindData(relative, &fd))
            fd = WIN32_FIND_DATAW();
        if (!TCommonFrmLVModel::FilterPasses(fd, Filter))
            return true;
        TPidlGuard child(ILCombine(Absolute, relative));
        if (!child.P)
            return true;
        if (fd.dwFileAttributes == 0)
            sawWithoutData = true;
        item = TIShellFolderList::NewShellItem(Folder, child.P, true, fd, Shared);
        return true;
    }
};

std::shared_ptr<TShellListingJob> TIShellFolderList::OpenListing(PCItemIDList absolute, const TShellFolderPtr &folder,
                                                                 const QString &folderPath, bool throughShell,
                                                                 bool reRead)
{
    auto job = std::make_shared<TShellListingJob>();
    job->Absolute = ILClone(absolute);
    job->Folder = folder;
    job->Shared = TFSItemFolderRef::Make(absolute, folder ? folder->FileSystemPath() : QString(), folder);
    job->Prefix = IncludeTrailingPathDelimiter(folderPath);
    job->ThroughShell = throughShell;
    job->ShowHidden = bShowHiddenSystem;
    job->Filter = FilterAttrs;
    job->ReRead = reRead;
    job->Hook = ListingWorkerHookForTests;
    // Opened here, so a folder that cannot be read fails the listing at once.
    if (throughShell) {
        uint32_t flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
        if (bShowHiddenSystem)
            flags |= 0x10080;
        if (folder->EnumObjects(flags, &job->Enumerator) != S_OK || !job->Enumerator)
            return nullptr;
    } else {
        job->Reader = std::make_unique<TNativeDirReader>(folderPath);
        if (!job->Reader->IsOpen())
            return nullptr;
        WIN32_FIND_DATAW self;
        if (NativeFindFirst(folderPath, self))
            job->Device = self.Device;
    }
    return job;
}

void TIShellFolderList::RunListing(const std::shared_ptr<TShellListingJob> &job)
{
    const TClock::time_point started = TClock::now();
    const std::weak_ptr<int> alive = FAliveToken;
    const std::weak_ptr<TShellListingJob> weakJob = job;
    const auto wake = [this, alive, weakJob] {
        PostToUiThread([this, alive, weakJob] {
            if (alive.expired())
                return;
            if (const std::shared_ptr<TShellListingJob> j = weakJob.lock())
                TakeListingBatch(j, false);
        });
    };
    FListing = job;
    if (!StartDetachedWorker([job, wake] { job->Run(wake); }))
        job->Run([] {});
    {
        std::unique_lock<std::mutex> lock(job->Lock);
        job->Changed.wait_until(lock, started + std::chrono::milliseconds(std::max(FirstBatchBudgetMs, 0)),
                                [&job] { return job->Done; });
        const qsizetype enough = std::max(FirstBatchMinItems, 0);
        job->Changed.wait(lock, [&job, enough] { return job->Done || job->Ready.size() >= enough; });
    }
    TakeListingBatch(job, true);
}

void TIShellFolderList::TakeListingBatch(const std::shared_ptr<TShellListingJob> &job, bool first)
{
    if (job != FListing)
        return;
    QList<PFSItem> batch;
    bool done = false;
    bool sawWithoutData = false;
    TClock::time_point posted;
    {
        std::lock_guard<std::mutex> lock(job->Lock);
        posted = TClock::time_point(TClock::duration(job->PostedAtNs.load(std::memory_order_relaxed)));
        batch.swap(job->Ready);
        done = job->Done;
        job->WakePending = false;
        sawWithoutData = job->SawItemWithoutData;
    }
    if (job->ReRead) {
        job->Collected.append(batch);
        if (!done)
            return;
        FListing.reset();
        QList<PFSItem> fresh;
        fresh.swap(job->Collected);
        ApplyReRead(fresh);
        if (!first && OnListingProgress)
            OnListingProgress(this, true);
        return;
    }
    if (sawWithoutData)
        ContainsAtLeast1Virtual = true;
    for (PFSItem item : std::as_const(batch))
        CountListedItem(item, 1);
    if (first) {
        // The opening sorts, counts and focuses what came first.
        FItems.append(batch);
    } else if (!batch.isEmpty()) {
        const bool shown = LVSync && LVSync->GetItemsCount() == Count();
        const TItemRangeList ranges = MergeSortedItems(batch);
        if (shown)
            LVSync->InsertItems(ranges);
        ApplyPendingPreselection(batch);
        job->LastMergeNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - posted).count(),
                               std::memory_order_relaxed);
    }
    if (done) {
        FListing.reset();
        DropPendingPreselection();
    }
    if (!first && OnListingProgress)
        OnListingProgress(this, done);
}

void TIShellFolderList::CancelListing()
{
    if (!FListing)
        return;
    // The worker stops at its next entry; what it made goes with the job.
    FListing->Cancelled = true;
    FListing.reset();
    DropPendingPreselection();
}

bool TIShellFolderList::WaitForListing(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (FListing) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void TIShellFolderList::DropPendingPreselection()
{
    PIDLFreeAndNil(FPendingPreselect);
    FPreselectHolder = nullptr;
    FSelectsPreselection = false;
}

void TIShellFolderList::SelectPreselected(PFSItem item)
{
    if (!std::exchange(FSelectsPreselection, false) || !item || item->IsUpDir)
        return;
    item->Selected = true;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
}

void TIShellFolderList::DeferPreselection(PCItemIDList preselectedPIDL)
{
    const bool selects = FSelectsPreselection;
    DropPendingPreselection();
    if (!preselectedPIDL || !FListing || FListing->ReRead)
        return;
    FSelectsPreselection = selects;
    FPendingPreselect = ILClone(preselectedPIDL);
    FPreselectHolder = Items(int(FocusedIndex));
}

void TIShellFolderList::ApplyPendingPreselection(const QList<PFSItem> &batch)
{
    if (!FPendingPreselect)
        return;
    // The user moved on from the row the opening focused: the item asked
    // for comes too late to take the focus.
    if (!FPreselectHolder || GetFSItemFocused() != FPreselectHolder) {
        DropPendingPreselection();
        return;
    }
    for (PFSItem item : batch) {
        if (item->FullIDIs(FPendingPreselect)) {
            SetFocusedItem(item->IndexInList, true);
            SelectPreselected(item);
            DropPendingPreselection();
            return;
        }
    }
}

void TIShellFolderList::CountListedItem(PFSItem item, int direction)
{
    if (!item || item->IsUpDir)
        return;
    if (item->IsFolder)
        NbrOfFolders += direction;
    else
        NbrOfFiles += direction;
    TotFileSize += direction * GetItemSize(item->FileData, true);
}

bool TIShellFolderList::CanReReadInPlace(QString &folderPath, bool &throughShell) const
{
    if (!FIShellFolder || !FullPIDL || ILIsEmpty(FullPIDL) || PathIsVirtualFolder || ContainsAtLeast1Virtual)
        return false;
    if (ListingFailsForTest && ListingFailsForTest(FullPIDL))
        return false;
    folderPath = GetDisplayName(TLDesktopFolder, FullPIDL, SHGDN_FORPARSING);
    if (!folderPath.startsWith(QLatin1Char('/')) || folderPath.startsWith(QLatin1String("//")) ||
        !NativeDirectoryExists(folderPath))
        return false;
    throughShell = EnumFileSystemTroughShell;
    return !throughShell || !FIShellFolder->FileSystemPath().isEmpty();
}

void TIShellFolderList::ApplyReRead(QList<PFSItem> fresh)
{
    const bool shown = LVSync && LVSync->GetItemsCount() == Count();
    const PFSItem focused = FocusedIndex < uint32_t(Count()) ? FItems.at(int(FocusedIndex)) : nullptr;
    const bool layerFocus = LVSync && LVSync->GetFocusedItemIndex() >= 0;

    QHash<TItemIdentity, PFSItem> listed;
    listed.reserve(FItems.size());
    for (PFSItem item : std::as_const(FItems))
        if (!item->IsUpDir)
            listed.insert(IdentityOf(*item), item);

    QList<PFSItem> gone;
    QList<PFSItem> added;
    PFSItem focusedReplacement = nullptr;
    for (PFSItem item : fresh) {
        const auto it = listed.find(IdentityOf(*item));
        if (it == listed.end()) {
            added.append(item);
            continue;
        }
        PFSItem old = it.value();
        listed.erase(it);
        if (SameListedState(*old, *item)) {
            old->FileData.ftLastAccessTime = item->FileData.ftLastAccessTime;
            if (!old->Empty)
                old->Details().LVAccessDate = GetLastDate(old->FileData);
            FreeFSItem(item);
            continue;
        }
        // Changed: the new record takes the old one's place, with the
        // user's marks; it is sorted in anew (its key may have changed).
        item->Selected = old->Selected;
        if (old == focused)
            focusedReplacement = item;
        gone.append(old);
        added.append(item);
    }
    for (PFSItem old : std::as_const(listed))
        gone.append(old);
    for (PFSItem old : std::as_const(gone))
        CountListedItem(old, -1);
    for (PFSItem item : std::as_const(added))
        CountListedItem(item, 1);

    const bool focusedGone = focused && !focusedReplacement && gone.contains(focused);
    const TItemRangeList removed = TakeItemsOut(gone);
    if (shown)
        LVSync->RemoveItems(removed);
    const TItemRangeList inserted = MergeSortedItems(added);
    if (shown)
        LVSync->InsertItems(inserted);
    else if (LVSync)
        LVSync->SetItemsCount(Count());
    for (PFSItem &old : gone)
        FreeFSItem(old);
    // The focus stays with its item; a changed item's new record takes it,
    // and a vanished one leaves it on the row now in its place.
    if (focusedReplacement)
        SetFocusedItem(focusedReplacement->IndexInList, false);
    else if (focusedGone || (!shown && layerFocus))
        SetFocusedItem(int32_t(FocusedIndex), false);
    IDListPopulated();
}

bool TIShellFolderList::IsConsistent(QString *why)
{
    if (!TCommonFrmLVModel::IsConsistent(why))
        return false;
    int64_t files = 0;
    int64_t folders = 0;
    int64_t bytes = 0;
    for (PFSItem item : std::as_const(FItems)) {
        if (item->IsUpDir)
            continue;
        ++(item->IsFolder ? folders : files);
        bytes += GetItemSize(item->FileData, true);
    }
    if (files == NbrOfFiles && folders == NbrOfFolders && bytes == TotFileSize)
        return true;
    if (why)
        *why = QStringLiteral("counters %1 files, %2 folders, %3 bytes; the list holds %4, %5, %6")
                   .arg(NbrOfFiles)
                   .arg(NbrOfFolders)
                   .arg(TotFileSize)
                   .arg(files)
                   .arg(folders)
                   .arg(bytes);
    return false;
}
