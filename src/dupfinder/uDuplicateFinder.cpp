#include "dupfinder/uDuplicateFinder.h"

#include "dupfinder/uDupDatabase.h"
#include "dupfinder/uDupKeyPool.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uUiThreadPost.h"
#include "hash/DECHashMD.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/nativefs/TLPathMatch.h"
#include "settings/TrovelanderSetting.h"

#include <QDebug>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

const char *const kAlreadyRunning =
    "A duplicate search task is already running. Only one search can be executed at a time.";
const char *const kNoScanYet = "There is no scan that has occurred yet";

constexpr int64_t kKeyBlockSize = 1048576;
constexpr int32_t kCommitEvery = 4000;
// Rows a pass keys itself (none read ahead for it) may be keyed this far ahead of the row being written.
constexpr int32_t kKeysAhead = 512;

// Closes a descriptor at the end of a scope.
struct TFd
{
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

struct TCloseDir
{
    void operator()(DIR *d) const { ::closedir(d); }
};
using TDirHandle = std::unique_ptr<DIR, TCloseDir>;

// What the scan needs to know of one entry.
struct TEntryInfo
{
    bool Ok = false;
    mode_t Mode = 0;
    uint64_t Links = 0;
    int64_t Size = 0;
    int64_t Modified = 0, Accessed = 0, Created = 0;
    uint64_t Dev = 0, Ino = 0;
};

TEntryInfo StatEntry(int dirFd, const char *name, bool follow)
{
    TEntryInfo info;
    struct statx sx;
    // An empty name is the folder open on dirFd itself.
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT | (name[0] == 0 ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return info;
    info.Ok = true;
    info.Mode = sx.stx_mode;
    info.Links = sx.stx_nlink;
    info.Size = int64_t(sx.stx_size);
    info.Modified = sx.stx_mtime.tv_sec;
    info.Accessed = sx.stx_atime.tv_sec;
    // Not every file system (or kernel) keeps a birth time: the last write
    // stands in, so every row carries a valid date.
    info.Created = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0 ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    info.Dev = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    info.Ino = sx.stx_ino;
    return info;
}

// One folder as read: its own stat, and each entry that was still there
// when it was looked at, with its stat (and its target's, for a link that
// is followed).
struct TListedEntry
{
    QByteArray Name;
    TEntryInfo Own, Followed;
};
// The first entries of a folder; a larger folder's rest is read from Rest
// as it is walked, so a huge folder is never held whole.
struct TFolderListing
{
    TEntryInfo Self;
    std::vector<TListedEntry> Entries;
    TDirHandle Rest;
};

// The next entry of an open folder; false at its end or once AEnding is true.
bool NextEntry(DIR *ADir, bool AFollowLinks, const std::function<bool()> &AEnding, TListedEntry &AEntry)
{
    while (const dirent *entry = ::readdir(ADir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (AEnding())
            return false;
        const int dirFd = ::dirfd(ADir);
        AEntry.Own = StatEntry(dirFd, name, false);
        if (!AEntry.Own.Ok)
            continue; // gone since the listing
        AEntry.Followed = AFollowLinks && S_ISLNK(AEntry.Own.Mode) ? StatEntry(dirFd, name, true) : AEntry.Own;
        AEntry.Name = name;
        return true;
    }
    return false;
}

TFolderListing ReadFolder(const QByteArray &ANativeFolder, bool AFollowLinks, const std::function<bool()> &AEnding)
{
    constexpr size_t kMostEntries = 2048;
    TFolderListing r;
    TDirHandle dir;
    if (ANativeFolder.size() < PATH_MAX) {
        r.Self = StatEntry(AT_FDCWD, ANativeFolder.constData(), true);
        dir.reset(::opendir(ANativeFolder.constData()));
    } else {
        // Deeper than the kernel takes a path at once: reached through the
        // folders above it, then read through its own descriptor.
        TFd at{DupOpenPath(ANativeFolder, O_PATH)};
        if (at.Fd >= 0) {
            r.Self = StatEntry(at.Fd, "", true);
            const int fd = ::openat(at.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                dir.reset(::fdopendir(fd));
                if (!dir)
                    ::close(fd);
            }
        }
    }
    if (!dir)
        return r;
    TListedEntry e;
    while (r.Entries.size() < kMostEntries && NextEntry(dir.get(), AFollowLinks, AEnding, e))
        r.Entries.push_back(std::move(e));
    if (r.Entries.size() == kMostEntries)
        r.Rest = std::move(dir);
    return r;
}

// Reads the folders a walk is about to enter on a few threads of its own.
// The walk names the subfolders of each folder it reads, in the order it
// will enter them; the helpers read the newest named first, which is the
// walk's depth-first order. A folder not yet begun when the walk reaches it
// is read by the walk itself.
class TFolderReadAhead
{
public:
    // AEnding: true once the walk ends early; the reading stops with it.
    TFolderReadAhead(bool AFollowLinks, int32_t AThreads, std::function<bool()> AEnding)
        : FFollowLinks(AFollowLinks),
          FEnding([this, ending = std::move(AEnding)] { return FCancel.load() || ending(); })
    {
        for (int32_t t = 0; t < AThreads; ++t)
            FThreads.emplace_back([this] { Work(); });
    }
    ~TFolderReadAhead()
    {
        {
            std::lock_guard guard(FLock);
            FCancel = true;
        }
        FChanged.notify_all();
        for (std::thread &t : FThreads)
            t.join();
    }
    TFolderReadAhead(const TFolderReadAhead &) = delete;
    TFolderReadAhead &operator=(const TFolderReadAhead &) = delete;

    // Folders the walk will enter next, in that order, before those named earlier.
    void Want(const std::vector<QByteArray> &AFolders)
    {
        if (AFolders.empty() || FThreads.empty())
            return;
        {
            std::lock_guard guard(FLock);
            for (auto it = AFolders.rbegin(); it != AFolders.rend(); ++it) {
                if (FSlots.contains(*it))
                    continue;
                auto slot = std::make_shared<TSlot>();
                slot->Folder = *it;
                FSlots.insert(*it, slot);
                FQueue.push_front(std::move(slot));
            }
        }
        FChanged.notify_all();
    }
    const std::function<bool()> &Ending() const { return FEnding; }
    // The folder's listing: read ahead, awaited, or read now.
    TFolderListing Take(const QByteArray &AFolder)
    {
        std::unique_lock guard(FLock);
        if (std::shared_ptr<TSlot> slot = FSlots.take(AFolder)) {
            switch (slot->State) {
            case TSlot::Waiting:
                FQueue.erase(std::find(FQueue.begin(), FQueue.end(), slot));
                break;
            case TSlot::Reading:
                // Taken from the named ones, it is not counted when read.
                FChanged.wait(guard, [&] { return slot->State == TSlot::Ready; });
                return std::move(slot->Listing);
            case TSlot::Ready:
                --FReady;
                guard.unlock();
                FChanged.notify_all();
                return std::move(slot->Listing);
            }
        }
        guard.unlock();
        return ReadFolder(AFolder, FFollowLinks, FEnding);
    }

private:
    struct TSlot
    {
        enum TState
        {
            Waiting,
            Reading,
            Ready
        } State = Waiting;
        QByteArray Folder;
        TFolderListing Listing;
    };
    // Listings read and not yet taken, at most: the helpers stay close to
    // the walk, and a folder named but never entered costs little.
    static constexpr size_t kMostAhead = 32;

    void Work()
    {
        std::unique_lock guard(FLock);
        for (;;) {
            FChanged.wait(guard, [this] { return FCancel || (!FQueue.empty() && FReady + FReading < kMostAhead); });
            if (FCancel)
                return;
            std::shared_ptr<TSlot> slot = FQueue.front();
            FQueue.pop_front();
            slot->State = TSlot::Reading;
            ++FReading;
            guard.unlock();
            TFolderListing listing = ReadFolder(slot->Folder, FFollowLinks, FEnding);
            guard.lock();
            slot->Listing = std::move(listing);
            slot->State = TSlot::Ready;
            --FReading;
            // A slot the walk no longer holds (it stopped early) is dropped.
            if (FSlots.contains(slot->Folder))
                ++FReady;
            FChanged.notify_all();
        }
    }

    const bool FFollowLinks;
    const std::function<bool()> FEnding;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TSlot>> FQueue;        // waiting, the next first
    QHash<QByteArray, std::shared_ptr<TSlot>> FSlots; // named, not yet taken
    size_t FReady = 0, FReading = 0;
    std::atomic<bool> FCancel{false};
    std::vector<std::thread> FThreads;
};

// Equal when only the case of ASCII letters differs (as SQLite's NOCASE).
bool AsciiEqualNoCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

QString LastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/"))
        return {};
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// ---- database location ----------------------------------------------------------

QString DupFinderDBPath(bool InMemory)
{
    if (InMemory)
        return QStringLiteral(":memory:");
    QString base = TrovelanderSetting::TLAppDataPath;
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    const QString folder = base + QStringLiteral("DupFinderDB");
    const TCreateDirResult r = TLForceDirectories(folder);
    if (r != cdrDone && r != cdrAlreadyExists)
        throw EInOutError(QStringLiteral("Unable to create directory \"%1\"").arg(folder));
    return folder + QStringLiteral("/duplicate_files.db");
}

void DeleteDupFinderDB(const QString &DBPath)
{
    if (DBPath.isEmpty() || DBPath == QLatin1String(":memory:"))
        return;
    const QByteArray native = ToNativePath(DBPath);
    ::unlink(native.constData());
    // What SQLite may leave beside it after a crash.
    ::unlink((native + "-journal").constData());
    ::unlink((native + "-wal").constData());
    ::unlink((native + "-shm").constData());
}

// ---- worker ------------------------------------------------------------------------

TDuplicateFinderThread::TDuplicateFinderThread(TDuplicateFinder *ADuplicateFinder,
                                               TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList,
                                               uint64_t ATaskSerial)
    : FDuplicateFinder(ADuplicateFinder), FTaskType(ATaskType), FDirList(ADirList), FTaskSerial(ATaskSerial)
{
}

TDuplicateFinderThread::~TDuplicateFinderThread()
{
    wait();
    std::lock_guard ended(FEndLock);
}

void TDuplicateFinderThread::run()
{
    TDuplicateFinder *engine = FDuplicateFinder;
    engine->Execute(FTaskType, FDirList);
    // Held to the end of the run and taken by the destructor, so whoever
    // frees the worker is seen (by the thread sanitizer too) to come after
    // everything the run did.
    std::lock_guard ended(FEndLock);
    QObject *context = engine->FContext.get();
    {
        // Under the lock Stop waits with, so its wait cannot miss the end.
        std::lock_guard guard(engine->FCallLock);
        FRunEnded = true;
    }
    engine->FCallChanged.notify_all();
    // The end reaches the user-interface thread after the run; an engine
    // freed meanwhile drops it, and so does one that started another task.
    const uint64_t task = FTaskSerial;
    PostToUiThread([engine, task] { engine->ThreadEnded(task); }, context);
}

// ---- engine --------------------------------------------------------------------------

struct TDuplicateFinder::TVisited
{
    struct THash
    {
        size_t operator()(const std::pair<uint64_t, uint64_t> &k) const
        {
            return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    std::unordered_set<std::pair<uint64_t, uint64_t>, THash> Set;
};

namespace {

// True when both open files hold the same bytes from their current positions.
bool SameContent(int fd1, int fd2, std::vector<uint8_t> &a, std::vector<uint8_t> &b)
{
    for (;;) {
        const int64_t n1 = DupReadFull(fd1, a.data(), int64_t(a.size()));
        const int64_t n2 = DupReadFull(fd2, b.data(), int64_t(b.size()));
        if (n1 < 0 || n2 < 0)
            throw EReadError(QStringLiteral("Read error: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n1 != n2 || std::memcmp(a.data(), b.data(), size_t(n1)) != 0)
            return false;
        if (n1 < int64_t(a.size()))
            return true;
    }
}

// What tells a file changed since it was compared: a write moves its change
// time, which no one can set back.
struct TFileStamp
{
    uint64_t Dev = 0, Ino = 0;
    int64_t Size = -1, ChangedNs = 0;
    bool operator==(const TFileStamp &) const = default;
};

TFileStamp StampOf(const struct stat &st)
{
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

TFileStamp StampOf(const QByteArray &APath)
{
    struct stat st;
    if (APath.size() < PATH_MAX)
        return ::stat(APath.constData(), &st) == 0 ? StampOf(st) : TFileStamp{};
    TFd fd{DupOpenPath(APath, O_PATH)};
    return fd.Fd >= 0 && ::fstat(fd.Fd, &st) == 0 ? StampOf(st) : TFileStamp{};
}

// The parts of one key's files, compared as they come: a file joins the
// first part whose first file holds the same bytes, or starts a part of its
// own. The part of each file, -1 for one that cannot be opened (gone or
// unreadable since it was keyed). A stop leaves the rest unplaced. AStamps,
// when given, receives each file's stamp as it was opened.
std::vector<int32_t> SplitByContent(const std::vector<QByteArray> &APaths, std::vector<uint8_t> &a,
                                    std::vector<uint8_t> &b, const std::function<bool()> &AStopped,
                                    std::vector<TFileStamp> *AStamps = nullptr)
{
    if (AStamps)
        AStamps->assign(APaths.size(), TFileStamp{});
    if (a.empty()) {
        a.resize(size_t(kKeyBlockSize));
        b.resize(size_t(kKeyBlockSize));
    }
    std::vector<int32_t> partOf(APaths.size(), -1);
    std::vector<size_t> firsts;
    for (size_t i = 0; i < APaths.size(); ++i) {
        if (AStopped())
            break;
        TFd fd{DupOpenRegular(APaths[i])};
        if (fd.Fd < 0)
            continue;
        struct stat st;
        if (AStamps && ::fstat(fd.Fd, &st) == 0)
            (*AStamps)[i] = StampOf(st);
        for (size_t p = 0; p < firsts.size() && partOf[i] < 0; ++p) {
            TFd first{DupOpenRegular(APaths[firsts[p]])};
            if (first.Fd < 0)
                continue;
            ::lseek(fd.Fd, 0, SEEK_SET);
            bool same = false;
            try {
                same = SameContent(first.Fd, fd.Fd, a, b);
            } catch (const EReadError &) {
                same = false;
            }
            if (same)
                partOf[i] = int32_t(p);
        }
        if (partOf[i] < 0) {
            partOf[i] = int32_t(firsts.size());
            firsts.push_back(i);
        }
    }
    return partOf;
}

// Files of one size and key: the grouping of the whole-key pass and of the listing.
QByteArray SizeAndKey(const TDupKeyJob &AJob)
{
    return QByteArray::number(AJob.Size) + ' ' + AJob.Key;
}

} // namespace

struct TDuplicateFinder::TWholeKeysAhead
{
    std::vector<TDupKeyJob> Jobs;
    QHash<QByteArray, size_t> IndexOfPath;
    // Once every whole key is read, the files of each key are compared (as
    // the listing would), while the worker still writes and queries.
    struct TCompared
    {
        std::vector<QByteArray> Paths;
        std::vector<int32_t> PartOf;
        std::vector<TFileStamp> Stamps; // as compared
    };
    QHash<QByteArray, TCompared> ComparedByFirstPath;
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable ComparedCv;
    bool Compared = false; // under Lock
    std::unique_ptr<TDupKeyPool> Pool;

    ~TWholeKeysAhead()
    {
        Cancel = true;
        Pool.reset(); // its threads (a comparison among them) end first
    }
};

TDuplicateFinder::TDuplicateFinder(const QString &DBPath)
    : FContext(std::make_unique<QObject>()), FVisited(std::make_unique<TVisited>())
{
    DeleteDupFinderDB(DBPath);
    FDB = std::make_unique<TSQLiteDatabase>(DBPath);
    // The database is scratch: deleted before every engine and after it, so
    // a crash loses nothing worth a synced journal. Its rows fit in memory,
    // and the passes' grouping sorts need no temporary files.
    FDB->ExecSQL("PRAGMA journal_mode = MEMORY");
    FDB->ExecSQL("PRAGMA synchronous = OFF");
    FDB->ExecSQL("PRAGMA temp_store = MEMORY");
    FDB->ExecSQL("PRAGMA cache_size = -131072");
}

TDuplicateFinder::~TDuplicateFinder()
{
    // A worker whose run is over gets no end notification any more.
    if (IsRunning())
        Stop();
    FThread.reset();
    FWholeAhead.reset();
    try {
        DropTables();
    } catch (const std::exception &) {
        // A database that cannot drop its tables is deleted with its file.
    }
    FDB.reset();
    ResultList.Clear();
}

bool TDuplicateFinder::IsRunning() const
{
    return FThread && !FThread->RunEnded();
}

void TDuplicateFinder::StartTask(TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList)
{
    {
        std::lock_guard guard(FCriticalSection);
        if (ATaskType != ttScanDir && !FDirAreScanned)
            throw EDuplicateFinderError(QString::fromLatin1(kNoScanYet));
        if (FThread) {
            if (!FThread->RunEnded())
                throw EDuplicateFinderError(QString::fromLatin1(kAlreadyRunning));
            FThread.reset(); // its run is over: the wait is short
        }
    }
    if (ATaskType == ttScanDir) {
        FStopRequested = false;
        FScanInfo = TDupScanInfo();
        if (!FTablesCreated)
            CreateTables();
        ResultList.Clear();
    } else {
        ResultList.Clear();
        FStopRequested = false;
    }
    FEndPending = true;
    FThread = std::make_unique<TDuplicateFinderThread>(this, ATaskType, ADirList, ++FTaskSerial);
    FThread->start();
}

void TDuplicateFinder::ScanDirectory(const QStringList &DirList)
{
    StartTask(ttScanDir, DirList);
}

void TDuplicateFinder::ListDuplicatesByContent()
{
    StartTask(ttContent, {});
}

void TDuplicateFinder::ListDuplicatesByName()
{
    StartTask(ttName, {});
}

void TDuplicateFinder::ListEmptyFiles()
{
    StartTask(ttEmptyFiles, {});
}

void TDuplicateFinder::ListEmptyFolders()
{
    StartTask(ttEmptyFolders, {});
}

void TDuplicateFinder::Pause()
{
    std::lock_guard guard(FPauseLock);
    FPauseSignalled = false;
    FPauseAsked.store(true);
}

void TDuplicateFinder::Resume()
{
    {
        std::lock_guard guard(FPauseLock);
        FPauseSignalled = true;
        FPauseAsked.store(false);
    }
    FPauseChanged.notify_all();
}

struct TDuplicateFinder::TUiCall
{
    bool Done = false;
};

void TDuplicateFinder::Stop()
{
    Resume();
    FStopRequested = true;
    if (!FThread)
        return;
    // The worker may be waiting for a progress call of this thread: the
    // wait serves those calls until the worker's run is over.
    for (;;) {
        {
            std::unique_lock guard(FCallLock);
            FCallChanged.wait(guard, [this] { return FPendingCall || FThread->RunEnded(); });
            if (!FPendingCall)
                break;
        }
        ServePendingCall();
    }
    FThread->wait();
    ThreadEnded(FTaskSerial); // the posted end then finds it delivered
}

void TDuplicateFinder::WaitWhilePaused()
{
    if (!FPauseAsked.load())
        return;
    std::unique_lock guard(FPauseLock);
    FPauseChanged.wait(guard, [this] { return FPauseSignalled; });
}

void TDuplicateFinder::ReportProgress()
{
    if (!FOnFindDuplicateProgressRecEvent)
        return;
    if (FProgressIntervalMs > 0) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        const bool sameStep = FScanInfo.Task == FLastReportTask && FScanInfo.Stage == FLastReportStage;
        const bool lastRow = FScanInfo.ItemsToProcess > 0 && FScanInfo.ItemsProcessed == FScanInfo.ItemsToProcess;
        if (sameStep && !lastRow && now - FLastReportNs < int64_t(FProgressIntervalMs) * 1000000)
            return;
        FLastReportNs = now;
        FLastReportTask = FScanInfo.Task;
        FLastReportStage = FScanInfo.Stage;
    }
    // The call and its end travel through a lock of our own, which the
    // thread sanitizer follows; the hand-over only wakes the user-interface
    // thread.
    TUiCall call;
    {
        std::lock_guard guard(FCallLock);
        FPendingCall = &call;
    }
    FCallChanged.notify_all();
    PostToUiThread([this] { ServePendingCall(); }, FContext.get());
    std::unique_lock guard(FCallLock);
    FCallChanged.wait(guard, [&] { return call.Done; });
}

void TDuplicateFinder::ServePendingCall()
{
    TUiCall *call;
    {
        std::lock_guard guard(FCallLock);
        call = FPendingCall;
        if (!call)
            return; // served already (by Stop)
        FPendingCall = nullptr;
    }
    // Only the worker writes the record, and it waits now.
    FOnFindDuplicateProgressRecEvent(&FScanInfo);
    {
        std::lock_guard guard(FCallLock);
        call->Done = true;
    }
    FCallChanged.notify_all();
}

void TDuplicateFinder::ThreadEnded(uint64_t ATaskSerial)
{
    if (!FEndPending || ATaskSerial != FTaskSerial)
        return;
    FEndPending = false;
    if (!FOnFindDuplicateProgressRecEvent)
        return;
    if (FOnError) {
        FScanInfo.Stage = fcsTaskError;
        FScanInfo.ErrorMsg = FErrorMsg;
    } else {
        FScanInfo.Stage = fcsThreadTerminated;
    }
    FOnFindDuplicateProgressRecEvent(&FScanInfo);
}

void TDuplicateFinder::SetScanOption(bool &AField, bool AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    if (FTablesCreated)
        DropTables();
    FAnalyzedDupFilesByContent = false;
    FAnalyzedDupFilesByNameAndSize = false;
}

void TDuplicateFinder::SetIgnoreReparsePoints(bool Value)
{
    SetScanOption(FIgnoreReparsePoints, Value);
}

void TDuplicateFinder::SetIgnoreHardLinks(bool Value)
{
    SetScanOption(FIgnoreHardLinks, Value);
}

void TDuplicateFinder::SetIgnoreOnlineOnlyFiles(bool Value)
{
    SetScanOption(FIgnoreOnlineOnlyFiles, Value);
}

void TDuplicateFinder::SetRecursiveScan(bool Value)
{
    SetScanOption(FRecursiveScan, Value);
}

void TDuplicateFinder::CreateTables()
{
    // Only the file table now; the scan that follows creates the rest when
    // its rows are in.
    FDB->ExecSQL(DupSchemaStatements().front().toUtf8());
    FSchemaDeferred = true;
    FDeferredFolders.clear();
    FTablesCreated = true;
    FNameMarksClean = true;
    FContentMarksClean = true;
    FDirAreScanned = false;
}

void TDuplicateFinder::FinishDeferredSchema()
{
    if (!FSchemaDeferred)
        return;
    if (!FDB->IsTransactionOpen())
        FDB->BeginTransaction();
    const QStringList &schema = DupSchemaStatements();
    for (qsizetype i = 1; i < schema.size(); ++i)
        FDB->ExecSQL(schema[i].toUtf8());
    for (const TFolderRow &r : FDeferredFolders)
        InsertFolderRow(r);
    FDeferredFolders.clear();
    FDeferredFolders.shrink_to_fit();
    FSchemaDeferred = false;
}

void TDuplicateFinder::InsertFolderRow(const TFolderRow &ARow)
{
    FDB->Prepared(DupSQL::InsertFolder)
        .Exec({ARow.Name, ARow.Path, ARow.Modified, ARow.Accessed, ARow.Created, ARow.InCloud, ARow.FoldersDirect,
               ARow.FilesDirect});
}

void TDuplicateFinder::DropTables()
{
    if (!FDB)
        return;
    FSchemaDeferred = false;
    FDeferredFolders.clear();
    FDB->ExecSQL(DupSQL::DropFiles);
    FDB->ExecSQL(DupSQL::DropFolders);
    FTablesCreated = false;
    FDirAreScanned = false;
}

void TDuplicateFinder::Execute(TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList)
{
    WaitWhilePaused();
    QString error;
    try {
        switch (ATaskType) {
        case ttScanDir:
            ScanDirectories(ADirList);
            break;
        case ttContent:
            ListByContent();
            break;
        case ttName:
            ListByName();
            break;
        case ttEmptyFiles:
            ListEmptyFilesTask();
            break;
        case ttEmptyFolders:
            ListEmptyFoldersTask();
            break;
        }
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Nothing read ahead outlives its task.
    FWholeAhead.reset();
    if (error.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("uDuplicateFilesFinder::Error - Thread Execute Error: ") + error;
    // What was written before the error stays, with every table the next
    // task reads; the transaction must not stay open for it.
    try {
        FinishDeferredSchema();
    } catch (const std::exception &) {
    }
    try {
        if (FDB->IsTransactionOpen())
            FDB->Commit();
    } catch (const std::exception &) {
    }
    FErrorMsg = error;
    FOnError = true;
}

// ---- scan ------------------------------------------------------------------------------

QByteArray TDuplicateFinder::ScanDate(int64_t ASeconds)
{
    // The files of a tree share few distinct seconds, and a file's three
    // times are often one: each text is formatted (a time-zone look-up and a
    // format) once per scan slot.
    TScanDate &slot = FScanDates[size_t(uint64_t(ASeconds) % std::size(FScanDates))];
    if (slot.Text.isEmpty() || slot.Seconds != ASeconds) {
        slot.Seconds = ASeconds;
        slot.Text = UnixTimeToDBString(ASeconds);
    }
    return slot.Text;
}

// What the writer needs of one entry of the walk, in walk order. A folder
// entered comes as its Begin, its entries and its End.
struct TDuplicateFinder::TScanEvent
{
    enum TKind : uint8_t
    {
        Begin,
        End,
        File,
        // An entry that only counts in its folder's direct counts: a skipped
        // file or a folder not entered.
        CountFile,
        CountFolder,
    };
    TKind Kind = End;
    bool InCloud = false;   // Begin
    QString Path;           // Begin: the folder as given; File: the file
    QByteArray NativePath;  // Begin, File
    int32_t NameOffset = 0; // File: where its name starts in NativePath
    // File; for a Begin the folder's own dates.
    int64_t Size = 0, Modified = 0, Accessed = 0, Created = 0;
};

// Listing and stat calls take about as long as writing the rows: a thread
// of its own walks the folder and hands batches of events over to the
// writer. The writer keeps every decision that shows (counts, commits,
// progress, stop, pause); the walk only stops early on a stop, and then
// still ends every folder it began.
class TDuplicateFinder::TScanFeed
{
public:
    TScanFeed(TDuplicateFinder &AEngine, const QString &AFolder, bool AInCloud)
        : E(AEngine), ReadAhead(!AEngine.FIgnoreReparsePoints, kReadAheadThreads, [this] { return Ending(); })
    {
        Thread = std::thread([this, AFolder, AInCloud] {
            try {
                Walk(AFolder, AInCloud);
            } catch (...) {
                // The writer takes an early end as the end of every folder.
            }
            Flush();
            std::lock_guard guard(Lock);
            Done = true;
            Changed.notify_all();
        });
    }
    ~TScanFeed()
    {
        {
            std::lock_guard guard(Lock);
            // Under the lock, so a walk about to sleep for room sees it.
            Abandoned = true;
        }
        Changed.notify_all();
        Thread.join();
    }

    // The next event; false once the walk has ended and all is taken.
    bool Next(TScanEvent &AEvent)
    {
        if (TakeAt == Taking.size()) {
            Taking.clear();
            TakeAt = 0;
            std::unique_lock guard(Lock);
            Changed.wait(guard, [this] { return !Full.empty() || Done; });
            if (Full.empty())
                return false;
            Taking.swap(Full.front());
            Full.pop_front();
            Changed.notify_all();
        }
        AEvent = std::move(Taking[TakeAt++]);
        return true;
    }
    // Takes the rest of the folder being read, up to its End.
    void SkipFolder()
    {
        TScanEvent e;
        for (int depth = 0; Next(e);)
            if (e.Kind == TScanEvent::Begin)
                ++depth;
            else if (e.Kind == TScanEvent::End && depth-- == 0)
                return;
    }

private:
    static constexpr size_t kBatch = 512, kBatchesAhead = 16;
    // Stat calls are most of a listing's time: these read ahead beside the walk.
    static constexpr int32_t kReadAheadThreads = 3;

    bool Ending() const { return E.StopRequested() || Abandoned.load(std::memory_order_relaxed); }

    void Emit(TScanEvent &&AEvent)
    {
        Filling.push_back(std::move(AEvent));
        if (Filling.size() >= kBatch)
            Flush();
    }
    void Flush()
    {
        if (Filling.empty())
            return;
        std::unique_lock guard(Lock);
        Changed.wait(guard, [this] { return Full.size() < kBatchesAhead || Abandoned; });
        if (Abandoned) {
            Filling.clear();
            return;
        }
        Full.push_back(std::move(Filling));
        Filling = {};
        Filling.reserve(kBatch);
        Changed.notify_all();
    }

    void Walk(const QString &AFolder, bool AInCloud)
    {
        const QByteArray nativeFolder = ToNativePath(AFolder);
        QByteArray prefix = nativeFolder;
        if (!prefix.endsWith('/'))
            prefix += '/';
        TFolderListing listing = ReadAhead.Take(nativeFolder);
        const TEntryInfo &self = listing.Self;
        if (self.Ok)
            E.FVisited->Set.insert({self.Dev, self.Ino});
        TScanEvent begin;
        begin.Kind = TScanEvent::Begin;
        begin.InCloud = AInCloud;
        begin.Path = AFolder;
        begin.NativePath = nativeFolder;
        begin.Modified = self.Modified;
        begin.Accessed = self.Accessed;
        begin.Created = self.Created;
        Emit(std::move(begin));

        auto isLink = [](const TListedEntry &entry) { return S_ISLNK(entry.Own.Mode); };
        auto isDir = [](const TListedEntry &entry) { return entry.Followed.Ok && S_ISDIR(entry.Followed.Mode); };
        if (E.FRecursiveScan) {
            std::vector<QByteArray> subfolders;
            for (const TListedEntry &entry : listing.Entries)
                if (isDir(entry) && !(E.FIgnoreReparsePoints && isLink(entry)) &&
                    !E.FVisited->Set.count({entry.Followed.Dev, entry.Followed.Ino}))
                    subfolders.push_back(prefix + entry.Name);
            ReadAhead.Want(subfolders);
        }
        const auto walkEntry = [&](const TListedEntry &entry) {
            QByteArray nativePath = prefix + entry.Name;
            QString path = FromNativePath(nativePath);
            const TEntryInfo &own = entry.Own;
            const TEntryInfo &info = entry.Followed;
            const bool hardLink = !S_ISDIR(own.Mode) && own.Links > 1;
            bool skipped = (E.FIgnoreHardLinks && hardLink) || (E.FIgnoreReparsePoints && isLink(entry));
            if (!skipped && !isDir(entry)) {
                const bool excluded = !E.FMaskToExclude.isEmpty() && PathMatchSpec(path, E.FMaskToExclude);
                const bool included = E.FMaskToInclude.isEmpty() || PathMatchSpec(path, E.FMaskToInclude);
                // A pipe, socket or device has no content to compare,
                // and a link to nothing has no file behind it.
                skipped = excluded || !included || !info.Ok || !S_ISREG(info.Mode);
            }
            TScanEvent e;
            if (isDir(entry)) {
                // A followed link may lead back to a folder above: each
                // folder is entered once per top folder.
                if (!skipped && E.FRecursiveScan && !E.FVisited->Set.count({info.Dev, info.Ino})) {
                    Walk(path, AInCloud || IsOnlineFolderChild(path));
                    return;
                }
                e.Kind = TScanEvent::CountFolder;
            } else if (skipped) {
                e.Kind = TScanEvent::CountFile;
            } else {
                e.Kind = TScanEvent::File;
                e.Path = std::move(path);
                e.NameOffset = int32_t(prefix.size());
                e.NativePath = std::move(nativePath);
                e.Size = info.Size;
                e.Modified = info.Modified;
                e.Accessed = info.Accessed;
                e.Created = info.Created;
            }
            Emit(std::move(e));
        };
        for (const TListedEntry &entry : listing.Entries) {
            if (Ending())
                break;
            walkEntry(entry);
        }
        TListedEntry entry;
        while (listing.Rest && NextEntry(listing.Rest.get(), !E.FIgnoreReparsePoints, ReadAhead.Ending(), entry))
            walkEntry(entry);
        Emit(TScanEvent{});
    }

    TDuplicateFinder &E;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::vector<TScanEvent>> Full;
    bool Done = false;
    // Set under the lock; the walk also tests it without.
    std::atomic<bool> Abandoned{false};
    std::vector<TScanEvent> Filling; // the walk's
    std::vector<TScanEvent> Taking;  // the writer's
    size_t TakeAt = 0;
    std::thread Thread;
    // Last: its helpers, which test Ending(), end before the rest goes.
    TFolderReadAhead ReadAhead;
};

void TDuplicateFinder::ScanDirectories(const QStringList &ADirList)
{
    // The local time zone may have changed since the last scan.
    for (TScanDate &slot : FScanDates)
        slot.Text.clear();
    for (const QString &folder : ADirList) {
        if (StopRequested())
            break;
        FVisited->Set.clear();
        TScanFeed feed(*this, folder, IsOnlineFolderChild(folder));
        TScanEvent begin;
        if (feed.Next(begin))
            ScanFolder(feed, begin);
    }
    // A scan stopped before its first folder still leaves every table.
    if (FSchemaDeferred) {
        FinishDeferredSchema();
        FDB->Commit();
    }
}

void TDuplicateFinder::ScanFolder(TScanFeed &AFeed, const TScanEvent &ABegin)
{
    FScanInfo.Task = ttScanDir;
    if (StopRequested()) {
        AFeed.SkipFolder();
        if (RecurseIteration == 0 && FDB->IsTransactionOpen())
            FDB->Commit();
        return;
    }
    if (!FDB->IsTransactionOpen()) {
        RecurseCounter = 0;
        RecurseIteration = 0;
        FDB->BeginTransaction();
    }
    FScanInfo.Stage = fcsScanDirsUpdate;
    int64_t filesDirect = 0, foldersDirect = 0;

    TSQLiteStatement &insertFile = FDB->Prepared(DupSQL::InsertFile);
    TScanEvent e;
    // An early end of the walk ends this folder too.
    while (AFeed.Next(e) && e.Kind != TScanEvent::End) {
        WaitWhilePaused();
        if (e.Kind == TScanEvent::CountFile) {
            ++filesDirect;
            continue;
        }
        if (e.Kind == TScanEvent::CountFolder) {
            ++foldersDirect;
            continue;
        }
        if (e.Kind == TScanEvent::Begin) {
            ++foldersDirect;
            ++RecurseIteration;
            ScanFolder(AFeed, e);
            --RecurseIteration;
            continue;
        }
        FScanInfo.CurrentPathAnalyzed = e.Path;
        ReportProgress();
        if (StopRequested()) {
            AFeed.SkipFolder();
            break;
        }
        insertFile.Exec(
            {e.NativePath,
             QByteArray::fromRawData(e.NativePath.constData() + e.NameOffset, e.NativePath.size() - e.NameOffset),
             e.Size, ScanDate(e.Modified), ScanDate(e.Accessed), ScanDate(e.Created), int64_t(ABegin.InCloud ? 1 : 0)});
        ++RecurseCounter;
        ++FScanInfo.TotalFilesFound;
        ++filesDirect;
        ReportProgress();
        if (StopRequested()) {
            AFeed.SkipFolder();
            break;
        }
        WaitWhilePaused();
        if (RecurseCounter > kCommitEvery) {
            FDB->Commit();
            RecurseCounter = 0;
            FDB->BeginTransaction();
        }
    }
    if (!FDB->IsTransactionOpen())
        FDB->BeginTransaction();
    TFolderRow row{ToNativePath(LastComponent(ABegin.Path)),
                   ABegin.NativePath,
                   ScanDate(ABegin.Modified),
                   ScanDate(ABegin.Accessed),
                   ScanDate(ABegin.Created),
                   int64_t(ABegin.InCloud ? 1 : 0),
                   foldersDirect,
                   filesDirect};
    if (FSchemaDeferred)
        FDeferredFolders.push_back(std::move(row));
    else
        InsertFolderRow(row);
    if (RecurseIteration == 0) {
        FScanInfo.Stage = fcsTaskFinished;
        FScanInfo.CurrentPathAnalyzed.clear();
        ReportProgress();
        // Within the top folder's last transaction, so its commits stay
        // those of the rows.
        FinishDeferredSchema();
        if (FDB->IsTransactionOpen())
            FDB->Commit();
        FDirAreScanned = true;
    }
}

// ---- analysis ----------------------------------------------------------------------------

// One marking or keying pass: its query read whole, then its rows walked in
// bounded transactions with a progress report, a stop test and a pause per row.
struct TDuplicateFinder::TPass
{
    TDuplicateFinder &E;
    std::unique_ptr<TSQLiteTable> Rows;
    bool Stopped = false;

    TPass(TDuplicateFinder &engine, TFindDuplicateContentStage stage, const char *query) : E(engine)
    {
        // A pass reads at most every file row of the scan.
        Rows = E.FDB->GetTable(query, {}, size_t(E.FScanInfo.TotalFilesFound));
        E.FScanInfo.Stage = stage;
        E.FScanInfo.ItemsToProcess = uint64_t(Rows->Count());
        E.FScanInfo.ItemsProcessed = 0;
        E.FScanInfo.CurrentPathSize = 0;
        E.FScanInfo.CurrentPathAnalyzedSize = 0;
        E.FScanInfo.CurrentPathAnalyzed.clear();
        E.ReportProgress();
        Stopped = E.StopRequested();
        if (!Stopped && !E.FDB->IsTransactionOpen())
            E.FDB->BeginTransaction();
    }
    bool More() const { return !Stopped && !Rows->Eof(); }
    // The first column of every row (a row id), in the order the rows are
    // stored. A join hands its rows out in the order of the column it joins
    // on, and updates that jump across the table cost about twice as much
    // as updates that walk it; the marks written are the same in any order.
    std::vector<int64_t> IdsInRowOrder() const
    {
        std::vector<int64_t> ids;
        ids.reserve(size_t(Rows->Count()));
        for (Rows->MoveFirst(); !Rows->Eof(); Rows->Next())
            ids.push_back(Rows->FieldAsInteger(0));
        Rows->MoveFirst();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void CommitTest()
    {
        if (E.FScanInfo.ItemsProcessed > 0 && E.FScanInfo.ItemsProcessed % kCommitEvery == 0) {
            E.FDB->Commit();
            E.FDB->BeginTransaction();
        }
    }
    // After the row's work: count, commit test, report, stop test, pause.
    void RowDone()
    {
        ++E.FScanInfo.ItemsProcessed;
        CommitTest();
        E.ReportProgress();
        if (E.StopRequested())
            Stopped = true;
        else
            E.WaitWhilePaused();
        Rows->Next();
    }
    // Ends the walk; passes that report their end do it after a stop too.
    bool Finish(bool reportEnd)
    {
        if (E.FDB->IsTransactionOpen())
            E.FDB->Commit();
        if (reportEnd) {
            E.FScanInfo.Stage = fcsTaskFinished;
            E.ReportProgress();
        }
        return !Stopped;
    }
};

void TDuplicateFinder::AnalyzeListing(bool AByContent)
{
    if (!FAnalyzedDupFilesByNameAndSize && !FNameMarksClean)
        FDB->ExecSQL(DupSQL::ResetNameMarks);
    if (!FAnalyzedDupFilesByContent && !FContentMarksClean)
        FDB->ExecSQL(DupSQL::ResetContentMarks);
    if (AByContent)
        FAnalyzedDupFilesByContent = RunContentChain();
    else
        FAnalyzedDupFilesByNameAndSize = RunNameAndSizePass();
}

bool TDuplicateFinder::RunNameAndSizePass()
{
    FNameMarksClean = false;
    TPass pass(*this, fcsFindDupByNameAndSize, DupSQL::NameSizeCandidates);
    TSQLiteStatement &mark = FDB->Prepared(DupSQL::MarkNameSize);
    const std::vector<int64_t> ids = pass.IdsInRowOrder();
    for (size_t i = 0; pass.More(); ++i) {
        mark.Exec({ids[i]});
        pass.RowDone();
    }
    return pass.Finish(true);
}

bool TDuplicateFinder::RunContentChain()
{
    FContentMarksClean = false;
    // Files of a size no other file has are never opened.
    {
        FScanInfo.Stage = fcsFindDupSizes;
        ReportProgress();
        TPass pass(*this, fcsFindDupSizes, DupSQL::SizeCandidates);
        TSQLiteStatement &mark = FDB->Prepared(DupSQL::MarkSize);
        const std::vector<int64_t> ids = pass.IdsInRowOrder();
        for (size_t i = 0; pass.More(); ++i) {
            mark.Exec({ids[i]});
            pass.RowDone();
        }
        if (!pass.Finish(true))
            return false;
    }
    FWholeAhead.reset();
    // The first 1024 bytes of every size candidate (small files whole).
    {
        TPass pass(*this, fcsFindDupCalcHash1K, DupSQL::RowsToKey1K);
        TSQLiteStatement &cloud = FDB->Prepared(DupSQL::MarkCloudOnly);
        TSQLiteStatement &whole = FDB->Prepared(DupSQL::SetKeyWhole);
        TSQLiteStatement &first = FDB->Prepared(DupSQL::SetKey1K);
        std::vector<TDupKeyJob> jobs(size_t(pass.Rows->Count()));
        for (TDupKeyJob &job : jobs) {
            job.Path = pass.Rows->FieldAsBytes(1);
            job.Skip = FIgnoreOnlineOnlyFiles && pass.Rows->FieldAsInteger(2) == 1 &&
                       IsItemOnlineOnly(FromNativePath(job.Path));
            pass.Rows->Next();
        }
        pass.Rows->MoveFirst();
        // First-block keys are small: they are all read as fast as the
        // threads go, which leaves them free for the whole keys early.
        TDupKeyPool pool(
            jobs, TDupKeyPool::kAllAhead, FFilesOpenedForKeys, [this] { WaitWhilePaused(); }, 0,
            // The last thread writes it; it is read once this pool is gone.
            [&] { FWholeAhead = StartWholeKeysAhead(jobs); });
        for (size_t i = 0; pass.More(); ++i) {
            const int64_t id = pass.Rows->FieldAsInteger(0);
            if (!AwaitKey(pool, jobs[i], i)) {
                pass.Stopped = true;
                break;
            }
            const TDupKeyJob &job = jobs[i];
            if (job.Skip) {
                cloud.Exec({id});
                pass.CommitTest();
                pass.Rows->Next();
                continue;
            }
            // Keys are ASCII: their bytes are bound as they are.
            if (!job.Ok) {
                ++FScanInfo.UnreadableFiles;
                whole.Exec({QByteArray(kDupUnreadableKey), QByteArray(kDupUnreadableKey), id});
            } else if (job.Whole) {
                whole.Exec({job.Key, job.Key, id});
            } else {
                first.Exec({job.Key, id});
            }
            pass.RowDone();
        }
        if (!pass.Finish(false))
            return false;
    }
    // Rows whose first-block key another row of the same size shares.
    {
        TPass pass(*this, fcsFindDupCalcHash1K, DupSQL::DupKeys1K);
        TSQLiteStatement &mark = FDB->Prepared(DupSQL::MarkKey1K);
        while (pass.More()) {
            mark.Exec({pass.Rows->FieldAsBytes(0)});
            pass.RowDone();
        }
        if (!pass.Finish(true))
            return false;
    }
    // The whole content of those rows.
    {
        TPass pass(*this, fcsFindDupCalcHashFull, DupSQL::RowsToKeyFull);
        TSQLiteStatement &full = FDB->Prepared(DupSQL::SetKeyFull);
        // Each row's job: one read ahead, or one of this pass's own.
        std::vector<std::pair<bool, size_t>> source(size_t(pass.Rows->Count()));
        size_t own = 0;
        TWholeKeysAhead *ahead = FWholeAhead.get();
        for (auto &[isAhead, index] : source) {
            const QByteArray path = pass.Rows->FieldAsBytes(1);
            const auto found = ahead ? ahead->IndexOfPath.constFind(path) : QHash<QByteArray, size_t>::const_iterator();
            isAhead = ahead && found != ahead->IndexOfPath.constEnd();
            index = isAhead ? found.value() : own++;
            pass.Rows->Next();
        }
        std::vector<TDupKeyJob> jobs(own);
        pass.Rows->MoveFirst();
        for (const auto &[isAhead, index] : source) {
            if (!isAhead) {
                jobs[index].Path = pass.Rows->FieldAsBytes(1);
                jobs[index].Whole = true;
            }
            pass.Rows->Next();
        }
        pass.Rows->MoveFirst();
        TDupKeyPool pool(jobs, kKeysAhead, FFilesOpenedForKeys, [this] { WaitWhilePaused(); });
        for (size_t i = 0; pass.More(); ++i) {
            const int64_t id = pass.Rows->FieldAsInteger(0);
            const auto [isAhead, index] = source[i];
            TDupKeyPool &from = isAhead ? *ahead->Pool : pool;
            const TDupKeyJob &job = isAhead ? ahead->Jobs[index] : jobs[index];
            if (!AwaitKey(from, job, index)) {
                pass.Stopped = true;
                break;
            }
            if (job.Ok) {
                full.Exec({job.Key, id});
            } else {
                ++FScanInfo.UnreadableFiles;
                full.Exec({QByteArray(kDupUnreadableKey), id});
            }
            pass.RowDone();
        }
        if (!pass.Finish(false))
            return false;
    }
    // Rows whose whole-content key another row of the same size shares.
    {
        TPass pass(*this, fcsFindDupCalcHashFull, DupSQL::DupKeysFull);
        TSQLiteStatement &mark = FDB->Prepared(DupSQL::MarkKeyFull);
        while (pass.More()) {
            mark.Exec({pass.Rows->FieldAsBytes(0)});
            pass.RowDone();
        }
        return pass.Finish(true);
    }
}

std::unique_ptr<TDuplicateFinder::TWholeKeysAhead>
TDuplicateFinder::StartWholeKeysAhead(const std::vector<TDupKeyJob> &AFirstBlockJobs)
{
    // The rows the pass's query will return, as long as no file changed
    // since its first block was read: keyed by their first block only, and
    // sharing size and key with another such row.
    auto keyedByFirstBlock = [](const TDupKeyJob &job) { return job.Ok && !job.Skip && !job.Whole; };
    QHash<QByteArray, int32_t> sharing;
    for (const TDupKeyJob &job : AFirstBlockJobs)
        if (keyedByFirstBlock(job))
            ++sharing[SizeAndKey(job)];
    auto ahead = std::make_unique<TWholeKeysAhead>();
    std::vector<const TDupKeyJob *> wanted;
    for (const TDupKeyJob &job : AFirstBlockJobs)
        if (keyedByFirstBlock(job) && sharing.value(SizeAndKey(job)) > 1 && !ahead->IndexOfPath.contains(job.Path)) {
            ahead->IndexOfPath.insert(job.Path, wanted.size());
            wanted.push_back(&job);
        }
    ahead->Jobs = std::vector<TDupKeyJob>(wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        ahead->Jobs[i].Path = wanted[i]->Path;
        ahead->Jobs[i].Whole = true;
    }
    TWholeKeysAhead *a = ahead.get();
    if (a->Jobs.empty())
        a->Compared = true;
    a->Pool = std::make_unique<TDupKeyPool>(
        a->Jobs, TDupKeyPool::kAllAhead, FFilesOpenedForKeys, [this] { WaitWhilePaused(); }, 0,
        [this, a] { CompareWholeKeysAhead(*a); });
    return ahead;
}

void TDuplicateFinder::CompareWholeKeysAhead(TWholeKeysAhead &AAhead)
{
    // The files of one size and whole key, in row order: the listing's
    // rows of that key, unless a file changed meanwhile.
    QHash<QByteArray, size_t> groupOf;
    std::vector<TWholeKeysAhead::TCompared> groups;
    for (const TDupKeyJob &job : AAhead.Jobs) {
        if (!job.Ok)
            continue;
        const QByteArray sizeAndKey = SizeAndKey(job);
        const auto found = groupOf.constFind(sizeAndKey);
        size_t g = groups.size();
        if (found == groupOf.constEnd()) {
            groups.emplace_back();
            groupOf.insert(sizeAndKey, g);
        } else {
            g = found.value();
        }
        groups[g].Paths.push_back(job.Path);
    }
    const auto stopped = [this, &AAhead] { return AAhead.Cancel.load() || StopRequested(); };
    std::vector<std::vector<uint8_t>> buffers(size_t(2 * TDupKeyPool::ThreadCount()));
    DupParallelFor(groups.size(), [&](size_t g, int32_t slot) {
        WaitWhilePaused();
        if (groups[g].Paths.size() > 1)
            groups[g].PartOf = SplitByContent(groups[g].Paths, buffers[size_t(2 * slot)], buffers[size_t(2 * slot + 1)],
                                              stopped, &groups[g].Stamps);
    });
    if (stopped())
        return;
    for (TWholeKeysAhead::TCompared &group : groups)
        if (group.Paths.size() > 1)
            AAhead.ComparedByFirstPath.insert(group.Paths.front(), std::move(group));
    {
        std::lock_guard guard(AAhead.Lock);
        AAhead.Compared = true;
    }
    AAhead.ComparedCv.notify_all();
}

bool TDuplicateFinder::AwaitKey(TDupKeyPool &APool, const TDupKeyJob &AJob, size_t AIndex)
{
    FScanInfo.CurrentPathAnalyzed = FromNativePath(AJob.Path);
    FScanInfo.CurrentPathSize = 0;
    FScanInfo.CurrentPathAnalyzedSize = 0;
    // A large file shows its progress, and a stop does not wait for its end.
    while (!APool.WaitFor(AIndex, 50)) {
        FScanInfo.CurrentPathAnalyzedSize = uint64_t(AJob.Keyed.load(std::memory_order_relaxed));
        ReportProgress();
        if (StopRequested())
            return false;
    }
    FScanInfo.CurrentPathSize = uint64_t(AJob.Size);
    FScanInfo.CurrentPathAnalyzedSize = uint64_t(AJob.Keyed.load(std::memory_order_relaxed));
    APool.Consumed(AIndex);
    return true;
}

// ---- listings -------------------------------------------------------------------------------

TDuplicateItemPtr TDuplicateFinder::ItemFromRow(const TSQLiteTable &ARow, int32_t AName, int32_t APath, int32_t ASize,
                                                int32_t ADates, TDuplicateGroup *AGroup)
{
    auto item = std::make_shared<TDuplicateItem>();
    item->FileName = FromNativePath(ARow.FieldAsBytes(AName));
    item->FullPath = FromNativePath(ARow.FieldAsBytes(APath));
    item->FileSize = ASize >= 0 ? ARow.FieldAsInteger(ASize) : 0;
    item->LastModified = ListedDate(ARow.FieldAsBytes(ADates));
    item->LastAccessed = ListedDate(ARow.FieldAsBytes(ADates + 1));
    item->Created = ListedDate(ARow.FieldAsBytes(ADates + 2));
    item->ParentGroup = AGroup;
    return item;
}

QDateTime TDuplicateFinder::ListedDate(const QByteArray &AText)
{
    // A local date-time costs a time-zone look-up to build, and the files of
    // a tree share few distinct seconds: each is built once per listing.
    auto it = FListedDates.constFind(AText);
    if (it != FListedDates.constEnd())
        return it.value();
    const QDateTime date = DBStringToDateTime(QString::fromLatin1(AText));
    FListedDates.insert(AText, date);
    return date;
}

void TDuplicateFinder::EndListing(uint64_t ARows, uint64_t &ACounter)
{
    FListedDates.clear();
    FScanInfo.Stage = fcsTaskFinished;
    FScanInfo.ItemsToProcess = ARows;
    FScanInfo.ItemsProcessed = ARows;
    ACounter = ARows;
    ReportProgress();
}

void TDuplicateFinder::ListByContent()
{
    FScanInfo.Task = ttContent;
    if (!FAnalyzedDupFilesByContent)
        AnalyzeListing(true);
    // What the analysis read ahead serves this listing only.
    const std::unique_ptr<TWholeKeysAhead> ahead = std::move(FWholeAhead);
    if (!FAnalyzedDupFilesByContent)
        return;
    ResultList.Clear();
    std::unique_ptr<TSQLiteTable> rows = FDB->GetTable(DupSQL::ListByContent, {}, size_t(FScanInfo.TotalFilesFound));
    // Rows of one key, then split by their real content: a key is a digest,
    // and a listed group is what the user deletes. Members are compared with
    // the first of their part; one that differs starts a part of its own.
    // Keys are split side by side (each reads only its own files), then
    // listed in the order of the query.
    struct TKeyRows
    {
        QByteArray Key;
        std::vector<TDuplicateItemPtr> Rows;
        std::vector<QByteArray> Paths; // native, of the rows
        std::vector<std::vector<TDuplicateItemPtr>> Parts;
    };
    std::vector<TKeyRows> keys;
    for (; !rows->Eof() && !StopRequested(); rows->Next()) {
        const QByteArray rowKey = rows->FieldAsBytes(0);
        if (keys.empty() || rowKey != keys.back().Key)
            keys.push_back({rowKey, {}, {}, {}});
        TDuplicateItemPtr item = ItemFromRow(*rows, 1, 6, 2, 3, nullptr);
        item->Hash = QString::fromLatin1(rowKey);
        keys.back().Rows.push_back(std::move(item));
        keys.back().Paths.push_back(rows->FieldAsBytes(6));
    }
    // The comparison made ahead serves a key whose files are the ones it compared.
    bool useAhead = false;
    if (ahead) {
        std::unique_lock guard(ahead->Lock);
        while (!ahead->Compared && !StopRequested())
            ahead->ComparedCv.wait_for(guard, std::chrono::milliseconds(50));
        useAhead = ahead->Compared;
    }
    const auto stopped = [this] { return StopRequested(); };
    std::vector<std::vector<uint8_t>> buffers(size_t(2 * TDupKeyPool::ThreadCount()));
    DupParallelFor(keys.size(), [&](size_t k, int32_t slot) {
        TKeyRows &key = keys[k];
        const TWholeKeysAhead::TCompared *compared = nullptr;
        if (useAhead) {
            const auto found = ahead->ComparedByFirstPath.constFind(key.Paths.front());
            if (found != ahead->ComparedByFirstPath.constEnd() && found->Paths == key.Paths)
                compared = &found.value();
            // A file written since it was compared is compared again, with its key's others.
            for (size_t i = 0; compared && i < key.Paths.size(); ++i)
                if (StampOf(key.Paths[i]) != compared->Stamps[i])
                    compared = nullptr;
        }
        const std::vector<int32_t> partOf =
            compared ? compared->PartOf
                     : SplitByContent(key.Paths, buffers[size_t(2 * slot)], buffers[size_t(2 * slot + 1)], stopped);
        for (size_t i = 0; i < partOf.size(); ++i) {
            if (partOf[i] < 0)
                continue;
            if (size_t(partOf[i]) == key.Parts.size())
                key.Parts.emplace_back();
            key.Parts[size_t(partOf[i])].push_back(key.Rows[i]);
        }
    });
    uint64_t listed = 0;
    for (TKeyRows &k : keys) {
        for (auto &part : k.Parts) {
            if (part.size() < 2)
                continue;
            TDuplicateGroup *group = ResultList.AddGroup(QString::fromLatin1(k.Key));
            for (const TDuplicateItemPtr &item : part) {
                item->ParentGroup = group;
                group->AddObject(item->FileName, item);
                ++listed;
            }
        }
    }
    if (StopRequested()) {
        ResultList.Clear();
        listed = 0;
    }
    EndListing(listed, FScanInfo.FoundDupByContent);
}

void TDuplicateFinder::ListByName()
{
    if (!BeginNameListing(ttName))
        return;
    std::unique_ptr<TSQLiteTable> rows = FDB->GetTable(DupSQL::ListByNameAndSize);
    TDuplicateGroup *group = nullptr;
    QString previousKey;
    for (; !rows->Eof(); rows->Next()) {
        const QString name = FromNativePath(rows->FieldAsBytes(0));
        const QString key = name + QStringLiteral(" - ") + QString::number(rows->FieldAsInteger(1));
        // The database's NOCASE folds ASCII letters only; so does this.
        if (!group || !AsciiEqualNoCase(key, previousKey))
            group = ResultList.AddGroup(name);
        previousKey = key;
        TDuplicateItemPtr item = ItemFromRow(*rows, 0, 2, 1, 3, group);
        group->AddObject(item->FileName, item);
    }
    EndListing(uint64_t(rows->Count()), FScanInfo.FoundDupNameAndSize);
}

bool TDuplicateFinder::BeginNameListing(TFindDuplicateContentTaskType ATask)
{
    FScanInfo.Task = ATask;
    if (!FAnalyzedDupFilesByNameAndSize)
        AnalyzeListing(false);
    if (!FAnalyzedDupFilesByNameAndSize)
        return false; // stopped: nothing is listed
    ResultList.Clear();
    return true;
}

void TDuplicateFinder::ListSingleGroup(const char *AQuery, const QString &AGroupName, bool AFolders, uint64_t &ACounter)
{
    std::unique_ptr<TSQLiteTable> rows = FDB->GetTable(AQuery);
    TDuplicateGroup *group = nullptr;
    for (; !rows->Eof(); rows->Next()) {
        if (!group)
            group = ResultList.AddGroup(AGroupName);
        // Folder rows: name, path, dates; file rows: name, size, path, dates.
        TDuplicateItemPtr item =
            AFolders ? ItemFromRow(*rows, 0, 1, -1, 2, group) : ItemFromRow(*rows, 0, 2, 1, 3, group);
        group->AddObject(item->FileName, item);
    }
    EndListing(uint64_t(rows->Count()), ACounter);
}

void TDuplicateFinder::ListEmptyFilesTask()
{
    if (BeginNameListing(ttEmptyFiles))
        ListSingleGroup(DupSQL::ListEmptyFiles, QStringLiteral("Empty files"), false, FScanInfo.FoundEmptyFiles);
}

void TDuplicateFinder::ListEmptyFoldersTask()
{
    if (BeginNameListing(ttEmptyFolders))
        ListSingleGroup(DupSQL::ListEmptyFolders, QStringLiteral("Empty folders"), true, FScanInfo.FoundEmptyFolders);
}
