#include "compare/folder/FolderCompare.h"

#include "compare/DiffReport.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/nativefs/TLPathMatch.h"

#include <QCollator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace TLFolderDiff {

// ---------------------------------------------------------------------------
// Content comparison

namespace {

// Compares two open files and closes them; a negative descriptor is a
// failed open. KeepGoing, when given, is asked before every block: it may
// hold the caller (a paused comparison) and ends the reading when false, so
// a pause or an abort takes effect inside a large file too.
TContentResult CompareOpenFiles(int fd1, int fd2, const std::function<bool()> *KeepGoing = nullptr)
{
    if (fd1 < 0 || fd2 < 0) {
        if (fd1 >= 0)
            ::close(fd1);
        if (fd2 >= 0)
            ::close(fd2);
        return TContentResult::Failed;
    }
    struct stat st1, st2;
    TContentResult result = TContentResult::Same;
    if (::fstat(fd1, &st1) != 0 || ::fstat(fd2, &st2) != 0 || !S_ISREG(st1.st_mode) || !S_ISREG(st2.st_mode)) {
        // Pipes and devices could block forever or never end.
        result = TContentResult::Failed;
    } else if (st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino) {
        result = TContentResult::Same; // one file under two names
    } else if (st1.st_size != st2.st_size) {
        result = TContentResult::Different;
    } else {
        // Reused buffers: a fresh large allocation per file pair costs more
        // than reading a small file.
        constexpr size_t kBlock = 64 * 1024;
        thread_local std::unique_ptr<char[]> buf1(new char[kBlock]), buf2(new char[kBlock]);
        // Reads exactly len bytes unless the file ends first; -1 on an error.
        auto readFull = [](int fd, char *buf, size_t len) -> ssize_t {
            size_t got = 0;
            while (got < len) {
                const ssize_t n = ::read(fd, buf + got, len - got);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return -1;
                }
                if (n == 0)
                    break;
                got += size_t(n);
            }
            return ssize_t(got);
        };
        int64_t remaining = st1.st_size;
        if (remaining > int64_t(4 * kBlock)) {
            ::posix_fadvise(fd1, 0, 0, POSIX_FADV_SEQUENTIAL);
            ::posix_fadvise(fd2, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
        // Up to the size both had when opened: reading on to the end would
        // cost one more call per file for what is nearly always nothing.
        for (;;) {
            if (KeepGoing && !(*KeepGoing)()) {
                result = TContentResult::Failed;
                break;
            }
            const size_t want = remaining > 0 ? size_t(std::min<int64_t>(remaining, kBlock)) : kBlock;
            const ssize_t n1 = readFull(fd1, buf1.get(), want);
            const ssize_t n2 = readFull(fd2, buf2.get(), want);
            if (n1 < 0 || n2 < 0) {
                result = TContentResult::Failed;
                break;
            }
            if (n1 != n2 || std::memcmp(buf1.get(), buf2.get(), size_t(n1)) != 0) {
                result = TContentResult::Different;
                break;
            }
            if (n1 == 0 || (remaining > 0 && size_t(n1) < want))
                break;
            remaining -= n1;
            if (remaining == 0)
                break;
        }
    }
    ::close(fd1);
    ::close(fd2);
    return result;
}

// Non-blocking opens: a pipe without a writer would otherwise hang there.
constexpr int kContentOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

} // namespace

TContentResult CompareFileContents(const QString &path1, const QString &path2)
{
    const int fd1 = NativeOpen(path1, kContentOpenFlags);
    return CompareOpenFiles(fd1, fd1 < 0 ? -1 : NativeOpen(path2, kContentOpenFlags));
}

TContentResult CompareFileContents(const QString &path1, const QString &path2, const std::function<bool()> &KeepGoing)
{
    const int fd1 = NativeOpen(path1, kContentOpenFlags);
    return CompareOpenFiles(fd1, fd1 < 0 ? -1 : NativeOpen(path2, kContentOpenFlags), &KeepGoing);
}

// ---------------------------------------------------------------------------
// Pause and abort

// The standard library's lock and condition rather than Qt's: the thread
// sanitizer sees through them, while a QWaitCondition's wait releases and
// takes the lock inside Qt where the sanitizer cannot see it.
struct TFolderCompareControl::TGate
{
    std::mutex Lock;
    std::condition_variable Resumed;
    std::atomic<bool> Paused{false};
};

TFolderCompareControl::TFolderCompareControl() : FGate(std::make_shared<TGate>()) {}

void TFolderCompareControl::SetPaused(bool paused)
{
    std::lock_guard lock(FGate->Lock);
    FGate->Paused.store(paused);
    if (!paused)
        FGate->Resumed.notify_all();
}

bool TFolderCompareControl::Paused() const
{
    return FGate->Paused.load();
}

bool TFolderCompareControl::CheckPoint()
{
    // An abort asked while paused takes effect only once resumed: the thread
    // makes no progress at all while paused.
    if (FGate->Paused.load(std::memory_order_relaxed)) {
        std::unique_lock lock(FGate->Lock);
        FGate->Resumed.wait(lock, [this] { return !FGate->Paused.load(); });
    }
    return Aborted.load(std::memory_order_relaxed);
}

void TFolderCompareControl::WakeAll()
{
    std::lock_guard lock(FGate->Lock);
    FGate->Resumed.notify_all();
}

// ---------------------------------------------------------------------------
// The comparison

namespace {

bool IsHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

int64_t StatTimeNs(const struct stat &st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

int Depth(const QString &relativePath)
{
    return int(relativePath.count(QLatin1Char('/')));
}

// Threads that list folders and classify pairs (and so read contents) at once.
size_t WorkerThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 4);
}

using TFolderId = std::pair<uint64_t, uint64_t>; // device, inode

} // namespace

struct TFolderCompare::TImpl
{
    TFolderCompare *Owner = nullptr;
    TFolderCompareControl *Control = nullptr;
    std::atomic<bool> Aborted{false};
    // Items listed so far on both sides, for the progress counts.
    std::atomic<int> Listed{0};

    // One side's listing.
    struct TSide
    {
        std::vector<std::unique_ptr<TFolderItem>> *List = nullptr;
        std::mutex Lock; // guards List and the totals
        uint32_t cntFolders = 0, cntFiles = 0;
        int64_t cntTotSize = 0;
    };
    // One folder to list. Folders are listed by several threads in any
    // order; the lists are sorted afterwards, so the result is the same.
    struct TTask
    {
        TSide *Side = nullptr;
        QString Path;   // the folder
        QString Prefix; // relative path of its content
        TFolderItem *Parent = nullptr;
        bool Follow = false; // the folder is reached through a link
        // The folders above it: a link back to one of them is not listed
        // again (a link cycle).
        std::vector<TFolderId> Above;
    };
    std::mutex QueueLock;
    std::condition_variable QueueChanged;
    std::deque<TTask> Queue;
    int Busy = 0;

    bool Check()
    {
        if (Control->CheckPoint())
            Aborted = true;
        return Aborted;
    }

    void UpdateListingCounts()
    {
        Control->NumberItemsToCompare.store(Listed.load(std::memory_order_relaxed), std::memory_order_relaxed);
        Control->NumberItemsCompared.store(0, std::memory_order_relaxed);
    }

    void ListBoth(const QString &root1, TSide &side1, const QString &root2, TSide &side2);
    void ListWorker();
    void ListFolder(TTask &task);
    // The folders of the last pair whose contents a classifying thread
    // read, kept open: files are opened relative to them, which spares the
    // walk down the whole path for every file.
    struct TFolderCache
    {
        const TFolderItem *Folder[2] = {nullptr, nullptr};
        int Fd[2] = {-1, -1};
        ~TFolderCache()
        {
            for (int fd : Fd)
                if (fd >= 0)
                    ::close(fd);
        }
        int FolderOf(int side, const TFolderItem *item, const QString &root)
        {
            const TFolderItem *folder = item->ParentItem;
            if (Fd[side] >= 0 && Folder[side] == folder)
                return Fd[side];
            if (Fd[side] >= 0)
                ::close(Fd[side]);
            Folder[side] = folder;
            Fd[side] = NativeOpen(folder ? folder->AbsolutePath : root, O_PATH | O_DIRECTORY | O_CLOEXEC);
            return Fd[side];
        }
    };
    TContentResult CompareContents(const TFolderItem *L, const TFolderItem *R, TFolderCache *cache);
    void Classify(TFolderDiffItem &D, TFolderCache *cache = nullptr);
};

TContentResult TFolderCompare::TImpl::CompareContents(const TFolderItem *L, const TFolderItem *R, TFolderCache *cache)
{
    if (Owner->ContentComparer)
        return Owner->ContentComparer(L->AbsolutePath, R->AbsolutePath);
    // Pause and abort are honoured between the blocks of one large pair.
    const std::function<bool()> keepGoing = [this] { return !Check(); };
    if (!cache)
        return CompareFileContents(L->AbsolutePath, R->AbsolutePath, keepGoing);
    const int dir1 = cache->FolderOf(0, L, Owner->FFolderPath1);
    const int dir2 = cache->FolderOf(1, R, Owner->FFolderPath2);
    if (dir1 < 0 || dir2 < 0)
        return CompareFileContents(L->AbsolutePath, R->AbsolutePath, keepGoing);
    const int fd1 = ::openat(dir1, ToNativePath(L->Name).constData(), kContentOpenFlags);
    return CompareOpenFiles(fd1, fd1 < 0 ? -1 : ::openat(dir2, ToNativePath(R->Name).constData(), kContentOpenFlags),
                            &keepGoing);
}

void TFolderCompare::TImpl::ListBoth(const QString &root1, TSide &side1, const QString &root2, TSide &side2)
{
    Queue.clear();
    Busy = 0;
    Queue.push_back({&side1, root1, QString(), nullptr, true, {}});
    Queue.push_back({&side2, root2, QString(), nullptr, true, {}});
    std::vector<std::thread> threads;
    for (size_t t = 1; t < WorkerThreads(); ++t)
        threads.emplace_back([this] { ListWorker(); });
    ListWorker();
    for (std::thread &t : threads)
        t.join();
    Queue.clear();
}

void TFolderCompare::TImpl::ListWorker()
{
    std::unique_lock lock(QueueLock);
    for (;;) {
        QueueChanged.wait(lock, [this] { return !Queue.empty() || Busy == 0 || Aborted; });
        if (Queue.empty() || Aborted) {
            QueueChanged.notify_all();
            return;
        }
        TTask task = std::move(Queue.front());
        Queue.pop_front();
        ++Busy;
        lock.unlock();
        ListFolder(task);
        lock.lock();
        --Busy;
        QueueChanged.notify_all();
    }
}

// Lists one folder into its side's list and queues its subfolders. A
// symbolic link is listed as what it points to (kind, size, time) and flagged
// IsLink; a link that points nowhere is listed as a file of the link's own
// size. A folder link is descended into only when links are not ignored.
void TFolderCompare::TImpl::ListFolder(TTask &task)
{
    const int fd = NativeOpen(task.Path, O_RDONLY | O_DIRECTORY | (task.Follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return; // FolderCrawled stays false (a side's root: no items)
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        ::close(fd);
        return;
    }
    const TFolderId id{uint64_t(self.st_dev), uint64_t(self.st_ino)};
    if (std::find(task.Above.begin(), task.Above.end(), id) != task.Above.end()) {
        ::close(fd);
        return;
    }
    TNativeNameReader reader(fd);
    if (!reader.IsOpen())
        return;
    if (task.Parent)
        task.Parent->FolderCrawled = true;
    task.Above.push_back(id);

    const TFolderCompareOptions &O = Owner->Options;
    const bool anyMask = O.Mask.isEmpty() || O.Mask == QLatin1String("*") || O.Mask == QLatin1String("*.*");
    const QString base = task.Path.endsWith(QLatin1Char('/')) ? task.Path : task.Path + QLatin1Char('/');
    std::vector<std::unique_ptr<TFolderItem>> found;
    std::vector<TTask> subfolders;
    uint32_t folders = 0, files = 0;
    int64_t size = 0;
    QString name;
    // An entry that cannot be examined (a folder readable but not
    // searchable) or a read error leaves the folder's content unknown: it
    // then counts as not listed, never as holding less than it does.
    bool complete = true;
    for (;;) {
        if (Aborted.load(std::memory_order_relaxed))
            break;
        errno = 0;
        if (!reader.Next()) {
            if (errno != 0)
                complete = false;
            break;
        }
        reader.NameInto(name);
        const bool hidden = IsHiddenName(name);
        if (hidden && !O.IncludeHidden)
            continue;
        struct stat st;
        if (!reader.LStat(st)) {
            if (errno != ENOENT)
                complete = false; // else it vanished meanwhile
            continue;
        }
        const bool isLink = S_ISLNK(st.st_mode);
        if (isLink) {
            struct stat target;
            if (::fstatat(reader.DirFd(), reader.NativeName(), &target, 0) == 0)
                st = target;
        }
        const bool isFolder = S_ISDIR(st.st_mode);
        bool listed = true;
        if (!isFolder) {
            if (!anyMask && !PathMatchSpec(name, O.Mask))
                listed = false;
            else if (!O.MaskExclude.isEmpty() && PathMatchSpec(name, O.MaskExclude))
                listed = false;
        }
        if (listed) {
            auto item = std::make_unique<TFolderItem>();
            TFolderItem *it = item.get();
            it->ParentItem = task.Parent;
            it->IsFolder = isFolder;
            it->Name = name;
            it->IsSysOrHidden = hidden;
            it->IsLink = isLink;
            it->HardLinks = uint32_t(st.st_nlink);
            it->ModDate = StatTimeNs(st);
            if (isFolder) {
                it->Size = -1;
                ++folders;
            } else {
                it->Size = std::max<int64_t>(0, int64_t(st.st_size));
                ++files;
                size += it->Size;
            }
            it->AbsolutePath = base + name;
            it->RelativePath = task.Prefix + name;
            it->RelativePathForCompare = isFolder ? QLatin1Char('/') + it->RelativePath : it->RelativePath;
            found.push_back(std::move(item));
            Listed.fetch_add(1, std::memory_order_relaxed);
            if (isFolder && O.Recursive && !(O.IgnoreReparse && isLink))
                subfolders.push_back(
                    {task.Side, it->AbsolutePath, it->RelativePath + QLatin1Char('/'), it, isLink, task.Above});
        }
        UpdateListingCounts();
        Check();
    }
    if (!complete && task.Parent)
        task.Parent->FolderCrawled = false;
    {
        std::lock_guard guard(task.Side->Lock);
        auto &list = *task.Side->List;
        list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        task.Side->cntFolders += folders;
        task.Side->cntFiles += files;
        task.Side->cntTotSize += size;
    }
    if (!subfolders.empty()) {
        std::lock_guard guard(QueueLock);
        for (TTask &t : subfolders)
            Queue.push_back(std::move(t));
        QueueChanged.notify_all();
    }
}

void TFolderCompare::TImpl::Classify(TFolderDiffItem &D, TFolderCache *cache)
{
    const TFolderCompareOptions &O = Owner->Options;
    D.Existence = esUnk;
    D.Modified = false;
    D.CommentID = cidBoth;
    D.ParentItem = nullptr;
    TFolderItem *L = D.FolderItem1;
    TFolderItem *R = D.FolderItem2;
    if (!L) {
        R->InternalHit = true;
        D.Existence = (R->IsFolder && !R->FolderCrawled) ? esUnk : esRight;
        D.CommentID = cidRightOnly;
        D.IsFolder = R->IsFolder;
        D.DisplayName = R->Name;
        return;
    }
    if (!R) {
        L->InternalHit = true;
        D.Existence = (L->IsFolder && !L->FolderCrawled) ? esUnk : esLeft;
        D.CommentID = cidLeftOnly;
        D.IsFolder = L->IsFolder;
        D.DisplayName = L->Name;
        return;
    }
    L->InternalHit = R->InternalHit = true;
    D.IsFolder = R->IsFolder;
    D.DisplayName = R->Name;
    D.Existence = (!R->IsFolder || (L->FolderCrawled && R->FolderCrawled)) ? esBoth : esUnk;
    auto mark = [&D](uint8_t bit) {
        D.CommentID |= bit;
        D.Modified = true;
    };
    if (!O.IgnoreDate && L->ModDate != R->ModDate)
        mark(cidDate);
    if (L->Size != R->Size)
        mark(cidSize);
    if (!O.IgnoreNameCase && L->RelativePath != R->RelativePath)
        mark(cidNameCase);
    if (!O.IgnoreContent && !L->IsFolder && !R->IsFolder && L->Size == R->Size) {
        if ((O.IgnoreReparse && (L->IsLink || R->IsLink)) ||
            (O.IgnoreHardLinks && (L->HardLinks > 1 || R->HardLinks > 1))) {
            D.CommentID |= cidContentSkipped;
        } else {
            // Online-only files do not exist here: nothing to skip for them.
            const TContentResult r = CompareContents(L, R, cache);
            if (r == TContentResult::Different) {
                mark(cidContent);
            } else if (r == TContentResult::Failed) {
                D.CompareFailed = true;
                mark(cidContent);
            }
        }
    }
}

TFolderCompare::TFolderCompare() : FImpl(std::make_unique<TImpl>())
{
    FImpl->Owner = this;
}
TFolderCompare::~TFolderCompare() = default;

void TFolderCompare::Clear()
{
    TopLevelItems.clear();
    FFolderDiffItems.clear();
    FFolderItems1.clear();
    FFolderItems2.clear();
    ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
    Folders1 = Files1 = Folders2 = Files2 = 0;
    TotSize1 = TotSize2 = 0;
}

namespace {

// Key order without regard to case (ties in exact order), through folded
// keys computed once; folded receives the keys in the list's new order.
void SortByFoldedKey(std::vector<std::unique_ptr<TFolderItem>> &list, std::vector<QString> &folded)
{
    std::vector<std::pair<QString, TFolderItem *>> keyed;
    keyed.reserve(list.size());
    for (auto &it : list) {
        QString key = it->RelativePathForCompare.toCaseFolded();
        keyed.emplace_back(std::move(key), it.release());
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        const int c = QString::compare(a.first, b.first);
        return c != 0 ? c < 0 : a.second->RelativePathForCompare < b.second->RelativePathForCompare;
    });
    folded.clear();
    folded.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        list[i].reset(keyed[i].second);
        folded.push_back(std::move(keyed[i].first));
    }
}

// Pairing: equal keys first; then keys equal but for letter case, only
// where one item of each side is left over with that key and the two
// items' folders were paired with each other (so a side holding "Sub"
// and "sub" never pairs both with one item of the other side). Both lists
// are in folded-key order, so items with the same folded key stand
// together on both sides.
void PairItems(std::vector<std::unique_ptr<TFolderItem>> &items1, const std::vector<QString> &folded1,
               std::vector<std::unique_ptr<TFolderItem>> &items2, const std::vector<QString> &folded2)
{
    const size_t n1 = items1.size(), n2 = items2.size();
    auto pair = [](TFolderItem *L, TFolderItem *R) {
        L->PairedItem = R;
        R->PairedItem = L;
    };
    std::vector<std::pair<TFolderItem *, TFolderItem *>> caseOnly;
    size_t i = 0, j = 0;
    while (i < n1 && j < n2) {
        const int c = QString::compare(folded1[i], folded2[j]);
        if (c < 0) {
            ++i;
            continue;
        }
        if (c > 0) {
            ++j;
            continue;
        }
        size_t i1 = i, j1 = j;
        while (i1 < n1 && folded1[i1] == folded1[i])
            ++i1;
        while (j1 < n2 && folded2[j1] == folded2[j])
            ++j1;
        for (size_t a = i; a < i1; ++a)
            for (size_t b = j; b < j1; ++b)
                if (!items2[b]->PairedItem && items1[a]->RelativePathForCompare == items2[b]->RelativePathForCompare) {
                    pair(items1[a].get(), items2[b].get());
                    break;
                }
        TFolderItem *leftOver1 = nullptr, *leftOver2 = nullptr;
        int count1 = 0, count2 = 0;
        for (size_t a = i; a < i1; ++a)
            if (!items1[a]->PairedItem) {
                leftOver1 = items1[a].get();
                ++count1;
            }
        for (size_t b = j; b < j1; ++b)
            if (!items2[b]->PairedItem) {
                leftOver2 = items2[b].get();
                ++count2;
            }
        if (count1 == 1 && count2 == 1)
            caseOnly.emplace_back(leftOver1, leftOver2);
        i = i1;
        j = j1;
    }
    // Folders before what they hold, so a folder's pairing is known
    // before its content's is decided.
    std::stable_sort(caseOnly.begin(), caseOnly.end(), [](const auto &a, const auto &b) {
        return Depth(a.first->RelativePath) < Depth(b.first->RelativePath);
    });
    for (const auto &[L, R] : caseOnly) {
        const bool parentsMatch =
            L->ParentItem ? (R->ParentItem && L->ParentItem->PairedItem == R->ParentItem) : !R->ParentItem;
        if (parentsMatch)
            pair(L, R);
    }
}

// The record tree: a record's parent is the record of its items' folder.
// Nothing below a pair that could not be listed can be stated either.
void LinkRecordTree(std::vector<std::unique_ptr<TFolderDiffItem>> &records)
{
    for (auto &D : records) {
        const TFolderItem *folder = D->FolderItem1 ? D->FolderItem1->ParentItem : D->FolderItem2->ParentItem;
        if (!folder)
            continue;
        TFolderDiffItem *P = folder->DiffItem;
        D->ParentItem = P;
        P->ChildrenItems.push_back(D.get());
    }
    std::vector<TFolderDiffItem *> stack;
    for (auto &D : records)
        if (D->Existence == esUnk && (!D->ParentItem || D->ParentItem->Existence != esUnk))
            stack.push_back(D.get());
    while (!stack.empty()) {
        TFolderDiffItem *D = stack.back();
        stack.pop_back();
        for (TFolderDiffItem *C : D->ChildrenItems) {
            C->Existence = esUnk;
            stack.push_back(C);
        }
    }
}

// Display order: folders first, then by name in the user's order without
// regard to case; equal names keep the pairing order.
void SortForDisplay(std::vector<std::unique_ptr<TFolderDiffItem>> &records)
{
    QCollator collator;
    // Folded first: not every collation backend honours case-insensitivity.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, TFolderDiffItem *>> keys;
    keys.reserve(records.size());
    for (auto &D : records)
        keys.emplace_back(collator.sortKey(D->DisplayName.toCaseFolded()), D.get());
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        const TFolderDiffItem *A = keys[a].second, *B = keys[b].second;
        if (A->IsFolder != B->IsFolder)
            return A->IsFolder;
        return keys[a].first.compare(keys[b].first) < 0;
    });
    std::vector<std::unique_ptr<TFolderDiffItem>> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
}

} // namespace

bool TFolderCompare::Run(const QString &FolderPath1, const QString &FolderPath2, TFolderCompareControl &Control)
{
    Clear();
    FFolderPath1 = FolderPath1;
    FFolderPath2 = FolderPath2;
    TImpl &I = *FImpl;
    I.Control = &Control;
    I.Aborted = false;

    // Both sides are listed at the same time.
    I.Listed = 0;
    TImpl::TSide side1, side2;
    side1.List = &FFolderItems1;
    side2.List = &FFolderItems2;
    if (!I.Check())
        I.ListBoth(FolderPath1, side1, FolderPath2, side2);
    Folders1 = side1.cntFolders;
    Files1 = side1.cntFiles;
    TotSize1 = side1.cntTotSize;
    Folders2 = side2.cntFolders;
    Files2 = side2.cntFiles;
    TotSize2 = side2.cntTotSize;
    if (I.Aborted) {
        Clear();
        return false;
    }

    std::vector<QString> folded1, folded2;
    {
        std::thread left([&] { SortByFoldedKey(FFolderItems1, folded1); });
        SortByFoldedKey(FFolderItems2, folded2);
        left.join();
    }

    const size_t n1 = FFolderItems1.size(), n2 = FFolderItems2.size();
    Control.NumberItemsToCompare.store(int(n1 + n2));
    Control.NumberItemsCompared.store(0);
    PairItems(FFolderItems1, folded1, FFolderItems2, folded2);

    for (auto &it : FFolderItems1)
        it->InternalHit = false;
    for (auto &it : FFolderItems2)
        it->InternalHit = false;
    // The pairs found from the left list are classified on several threads:
    // reading contents is most of the time and each pair is independent.
    FFolderDiffItems.reserve(n1 + n2);
    for (size_t i = 0; i < n1; ++i) {
        auto D = std::make_unique<TFolderDiffItem>();
        D->FolderItem1 = FFolderItems1[i].get();
        D->FolderItem2 = D->FolderItem1->PairedItem;
        D->FolderItem1->DiffItem = D.get();
        if (D->FolderItem2)
            D->FolderItem2->DiffItem = D.get();
        FFolderDiffItems.push_back(std::move(D));
    }
    {
        constexpr size_t kChunk = 16;
        std::atomic<size_t> next{0};
        auto work = [&] {
            TImpl::TFolderCache cache;
            while (!I.Aborted.load(std::memory_order_relaxed)) {
                const size_t from = next.fetch_add(kChunk, std::memory_order_relaxed);
                if (from >= n1)
                    break;
                for (size_t i = from; i < std::min(n1, from + kChunk); ++i) {
                    I.Classify(*FFolderDiffItems[i], &cache);
                    Control.NumberItemsCompared.fetch_add(1, std::memory_order_relaxed);
                    if (I.Check())
                        break;
                }
            }
        };
        const size_t helpers = std::min<size_t>(WorkerThreads() - 1, n1 / kChunk);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < helpers; ++t)
            threads.emplace_back(work);
        work();
        for (std::thread &t : threads)
            t.join();
    }
    for (size_t i = 0; i < n2 && !I.Aborted; ++i) {
        TFolderItem *R = FFolderItems2[i].get();
        if (!R->InternalHit) {
            auto D = std::make_unique<TFolderDiffItem>();
            D->FolderItem2 = R;
            I.Classify(*D);
            R->DiffItem = D.get();
            FFolderDiffItems.push_back(std::move(D));
        }
        Control.NumberItemsCompared.fetch_add(1, std::memory_order_relaxed);
        I.Check();
    }
    if (I.Aborted) {
        Clear();
        return false;
    }

    LinkRecordTree(FFolderDiffItems);

    SortForDisplay(FFolderDiffItems);
    for (auto &D : FFolderDiffItems)
        if (!D->ParentItem)
            TopLevelItems.push_back(D.get());
    return true;
}

// ---------------------------------------------------------------------------
// Counters, status texts, display filters

void TFolderCompare::ComputeCounters()
{
    ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
    for (const auto &D : FFolderDiffItems) {
        switch (D->Existence) {
        case esLeft:
            ++ItemsLeftOnly;
            break;
        case esRight:
            ++ItemsRightOnly;
            break;
        case esBoth:
            if (D->Modified)
                ++ItemsModified;
            break;
        case esUnk:
            break;
        }
    }
}

QStringList TFolderCompare::StatusTexts() const
{
    auto totals = [](uint32_t folders, uint32_t files, int64_t size) {
        return TLFillPercentS(TLText("TLListStats"),
                              {QString::number(uint64_t(folders) + files), QString::number(folders),
                               QString::number(files), GetFormattedSize(double(size), sfDynamic)});
    };
    const QString sp = QStringLiteral(" ");
    return {sp + TLText("TLDiffLeftOnly") + sp + QString::number(ItemsLeftOnly),
            sp + TLText("TLDiffModified") + sp + QString::number(ItemsModified),
            sp + TLText("TLDiffRightOnly") + sp + QString::number(ItemsRightOnly),
            sp + totals(Folders1, Files1, TotSize1) + QStringLiteral(" <> ") + totals(Folders2, Files2, TotSize2)};
}

QString TFolderCompare::StatusLine(const TFolderDiffItem &Item)
{
    static const struct
    {
        uint8_t Bit;
        bool Exact;
        const char *Name;
    } kParts[] = {
        {cidBoth, true, "TLDiffStatusIdentical"},          {cidRightOnly, true, "TLDiffStatusMissLeft"},
        {cidLeftOnly, true, "TLDiffStatusMissRight"},      {cidContent, false, "TLDiffStatusDifferentContent"},
        {cidSize, false, "TLDiffStatusDifferentSize"},     {cidDate, false, "TLDiffStatusDifferentDate"},
        {cidNameCase, false, "TLDiffStatusDifferentCase"}, {cidContentSkipped, false, "TLDiffStatusComparisonIgnored"},
    };
    QString line;
    for (const auto &p : kParts) {
        const bool on = p.Exact ? Item.CommentID == p.Bit : (Item.CommentID & p.Bit) != 0;
        if (!on)
            continue;
        // A content bit from a failed read says why instead.
        const char *name = (p.Bit == cidContent && Item.CompareFailed) ? "TLDiffStatusCompareFailed" : p.Name;
        line += QStringLiteral("- ") + TLText(name) + QLatin1Char(' ');
    }
    return line;
}

void TFolderCompare::SetItemsVisibility(const TFolderDisplayFilters &F)
{
    for (auto &D : FFolderDiffItems) {
        bool visible = true;
        switch (D->Existence) {
        case esBoth:
            if (D->Modified)
                visible = F.ShowDiffOnBoth;
            else if (!D->IsFolder)
                visible = F.ShowSimilar;
            break;
        case esLeft:
            visible = F.ShowDiffOnLeft;
            break;
        case esRight:
            visible = F.ShowDiffOnRight;
            break;
        case esUnk:
            break;
        }
        D->IsVisible = visible;
    }
    if (F.ShowSimilar)
        return;
    // Identical folders left with nothing visible inside go too, level by
    // level, until a pass hides nothing more.
    QHash<const TFolderDiffItem *, int> visibleBelow;
    std::function<int(const TFolderDiffItem *)> count = [&](const TFolderDiffItem *D) {
        int n = 0;
        for (const TFolderDiffItem *C : D->ChildrenItems)
            if (C->IsVisible)
                n += 1 + count(C);
        visibleBelow[D] = n;
        return n;
    };
    for (;;) {
        visibleBelow.clear();
        for (TFolderDiffItem *T : TopLevelItems)
            count(T);
        bool hidden = false;
        for (auto &D : FFolderDiffItems)
            if (D->IsVisible && D->IsFolder && D->Existence == esBoth && !D->Modified &&
                visibleBelow.value(D.get()) == 0) {
                D->IsVisible = false;
                hidden = true;
            }
        if (!hidden)
            break;
    }
}

// ---------------------------------------------------------------------------
// Report

QByteArray TFolderCompare::BuildReport(const QDateTime &Now) const
{
    const QString stamp = DiffReportTimeText(Now);
    QString out;
    const QString eol = QStringLiteral("\r\n");
    out += QStringLiteral("--- ") + FFolderPath1 + QLatin1Char(' ') + stamp + eol;
    out += QStringLiteral("+++ ") + FFolderPath2 + QLatin1Char(' ') + stamp + eol;
    out += eol;
    for (const auto &D : FFolderDiffItems) {
        switch (D->Existence) {
        case esBoth:
            out += (D->IsFolder ? QStringLiteral("Folders ") : QStringLiteral("Files ")) +
                   (D->Modified ? QStringLiteral("are different ") : QStringLiteral("are identical ")) +
                   D->FolderItem1->AbsolutePath + QStringLiteral(" and ") + D->FolderItem2->AbsolutePath;
            break;
        case esLeft:
        case esRight:
            out += (D->IsFolder ? QStringLiteral("Folder ") : QStringLiteral("File ")) + QStringLiteral("only in ") +
                   (D->Existence == esLeft ? D->FolderItem1 : D->FolderItem2)->AbsolutePath;
            break;
        case esUnk:
            out += QStringLiteral("Left and/or right unreadable ./") +
                   (D->FolderItem1 ? D->FolderItem1 : D->FolderItem2)->RelativePath;
            break;
        }
        out += eol;
    }
    return out.toUtf8();
}

bool TFolderCompare::SaveDiffReport(const QString &FileName, QString *ErrorText) const
{
    return WriteDiffReport(FileName, BuildReport(QDateTime::currentDateTime()), ErrorText);
}

} // namespace TLFolderDiff
