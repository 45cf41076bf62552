#include "folderstats/uFolderScanner.h"

#include "foundation/uUiThreadPost.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

bool IsSimpleMask(const QString &mask)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    if (!mask.startsWith(QLatin1String("*.")) || mask.size() < 3)
        return false;
    for (qsizetype i = 2; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'*' || c == u'?' || c == u'.' || c == u';' || c == u'[')
            return false;
    }
    return true;
}

} // namespace

TFileFlags TFolderScanner::BuildFlags(const struct statx &st, const QString &name, bool isDirectory)
{
    TFileFlags f;
    if (isDirectory)
        f.Include(ffDirectory);
    if (!name.isEmpty() && name.front() == u'.')
        f.Include(ffHidden);
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        f.Include(ffReadOnly);
    if (st.stx_attributes_mask & STATX_ATTR_ENCRYPTED & st.stx_attributes)
        f.Include(ffEncrypted);
    if (st.stx_attributes_mask & STATX_ATTR_COMPRESSED & st.stx_attributes)
        f.Include(ffCompressed);
    if (S_ISLNK(st.stx_mode))
        f.Include(ffReparsePoint);
    if (!name.contains(u'.'))
        f.Include(ffNoExtension);
    if (st.stx_size == 0)
        f.Include(ffZeroByte);
    return f;
}

TFileCategory *TFolderScanner::CategoryFor(const QString &name)
{
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    if (!FCacheCategories)
        return cats->FindCategoryForFile(name);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "/" never occurs in a name: it keys the names without a dot. The look-up
    // key borrows the name's characters; only a new extension is copied.
    static const QChar noDot = u'/';
    const QString key = dot < 0 ? QString::fromRawData(&noDot, 1)
                                : QString::fromRawData(name.constData() + dot + 1, name.size() - dot - 1);
    auto it = FCategoryByExt.constFind(key);
    if (it != FCategoryByExt.constEnd())
        return it.value();
    TFileCategory *c = cats->FindCategoryForFile(name);
    FCategoryByExt.insert(QString(key.constData(), key.size()), c);
    return c;
}

namespace {

// One entry as the lister saw it; its name lives in the folder's byte arena.
struct TListedEntry
{
    uint32_t NameOffset = 0;
    uint32_t NameLength = 0;
    uint32_t Mode = 0;
    bool LinkToFolder = false;
    uint64_t Size = 0;
    int64_t MtimeSeconds = 0;
    uint32_t MtimeNanoseconds = 0;
    uint64_t Attributes = 0;
    uint64_t AttributesMask = 0;
};

// One folder as listed, in the order of the walk.
struct TListedFolder
{
    QByteArray Path;
    int32_t Depth = 0;
    int OpenError = 0; // errno of a folder that could not be opened
    bool HasEntries = false;
    QByteArray Names;
    std::vector<TListedEntry> Entries;
};

using TListedBatch = std::vector<TListedFolder>;

// The walk is two threads: the lister makes the system calls (reading
// folders, one statx per entry) and the caller's thread turns what it read
// into index entries and statistics. The kernel's share of a walk over a warm
// cache is the larger one, so the text and bookkeeping work of each entry
// runs beside it instead of after it. The lister walks exactly as a single
// thread would (depth first, the last folder found entered first), so the
// index keeps the order of a plain walk.
class TFolderLister
{
public:
    TFolderLister(QByteArray root, const std::atomic<bool> &cancelled) : FRoot(std::move(root)), FCancelled(cancelled)
    {
        FThread = std::thread([this] { Run(); });
    }

    ~TFolderLister()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStopped.store(true, std::memory_order_relaxed);
        }
        FSpace.notify_all();
        FThread.join();
    }

    // The next batch in walk order; false once the walk is over.
    bool Next(TListedBatch &batch)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FReady.wait(lock, [this] { return !FQueue.empty() || FDone; });
        if (FQueue.empty())
            return false;
        batch = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        FSpace.notify_one();
        return true;
    }

private:
    // A batch is handed over once it holds this many entries, or this many
    // folders, so a tree of tiny folders does not wake the reader per folder.
    static constexpr size_t kBatchEntries = 4096;
    static constexpr size_t kBatchFolders = 256;
    // Batches waiting at most: the lister runs ahead by a bounded amount.
    static constexpr size_t kQueueLimit = 32;

    // The walk's cancel, or the reader gone (it ended early by an error).
    bool Cancelled() const
    {
        return FCancelled.load(std::memory_order_relaxed) || FStopped.load(std::memory_order_relaxed);
    }

    // False when the reader has gone.
    bool Hand(TListedBatch &batch)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FSpace.wait(lock, [this] { return FQueue.size() < kQueueLimit || FStopped.load(std::memory_order_relaxed); });
        if (FStopped.load(std::memory_order_relaxed))
            return false;
        FQueue.push_back(std::move(batch));
        lock.unlock();
        FReady.notify_one();
        batch.clear();
        return true;
    }

    void Run()
    {
        TListedBatch batch;
        size_t batchEntries = 0;
        std::vector<QByteArray> paths{FRoot};
        std::vector<int32_t> depths{0};
        while (!paths.empty() && !Cancelled()) {
            TListedFolder folder;
            folder.Path = std::move(paths.back());
            paths.pop_back();
            folder.Depth = depths.back();
            depths.pop_back();
            if (DIR *dir = ::opendir(folder.Path.constData())) {
                const int dfd = ::dirfd(dir);
                QByteArray prefix = folder.Path;
                // A root that ends in "/" ("/" itself) gives no doubled separator.
                if (!prefix.endsWith('/'))
                    prefix += '/';
                while (!Cancelled()) {
                    const dirent *de = ::readdir(dir);
                    if (!de)
                        break;
                    const char *n = de->d_name;
                    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                        continue;
                    folder.HasEntries = true;
                    struct statx st;
                    if (::statx(dfd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &st) != 0)
                        continue; // gone between the listing and the look
                    if (S_ISDIR(st.stx_mode)) {
                        paths.push_back(prefix + n);
                        depths.push_back(folder.Depth + 1);
                        continue;
                    }
                    TListedEntry e;
                    e.Mode = st.stx_mode;
                    if (S_ISLNK(st.stx_mode)) {
                        struct stat target;
                        e.LinkToFolder = ::fstatat(dfd, n, &target, 0) == 0 && S_ISDIR(target.st_mode);
                    }
                    const size_t length = std::strlen(n);
                    e.NameOffset = uint32_t(folder.Names.size());
                    e.NameLength = uint32_t(length);
                    folder.Names.append(n, qsizetype(length));
                    e.Size = st.stx_size;
                    e.MtimeSeconds = st.stx_mtime.tv_sec;
                    e.MtimeNanoseconds = st.stx_mtime.tv_nsec;
                    e.Attributes = st.stx_attributes;
                    e.AttributesMask = st.stx_attributes_mask;
                    folder.Entries.push_back(e);
                }
                ::closedir(dir);
            } else {
                folder.OpenError = errno ? errno : EIO;
            }
            batchEntries += folder.Entries.size() + 1;
            batch.push_back(std::move(folder));
            if ((batchEntries >= kBatchEntries || batch.size() >= kBatchFolders) && !Hand(batch))
                return;
            if (batch.empty())
                batchEntries = 0;
        }
        if (!batch.empty() && !Hand(batch))
            return;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FReady.notify_all();
    }

    const QByteArray FRoot;
    const std::atomic<bool> &FCancelled;
    std::mutex FLock;
    std::condition_variable FReady;
    std::condition_variable FSpace;
    std::deque<TListedBatch> FQueue;
    bool FDone = false;
    std::atomic<bool> FStopped{false};
    std::thread FThread;
};

} // namespace

void TFolderScanner::Scan(const QString &ARoot, TFileIndex &AIndex, TFolderStats &AStats)
{
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    FCacheCategories = true;
    for (int32_t i = 0; i < cats->GetCount() && FCacheCategories; ++i)
        for (const QString &m : cats->GetCategory(i)->Masks())
            if (!IsSimpleMask(m)) {
                FCacheCategories = false;
                break;
            }
    FCategoryByExt.clear();
    if (Cancelled())
        return;

    // Paths travel as the system's bytes, so a name that is not valid in the
    // locale's encoding can still be entered.
    TFolderLister lister(QFile::encodeName(ARoot), FCancelled);
    TListedBatch batch;
    bool atRoot = true;
    while (!Cancelled() && lister.Next(batch)) {
        for (TListedFolder &folder : batch) {
            if (Cancelled())
                return;
            if (atRoot && folder.OpenError != 0)
                throw EFolderScanError(
                    TLFillPercentS(TLText("TLStatsCannotReadFolder"),
                                   {ARoot, QString::fromLocal8Bit(std::strerror(folder.OpenError))}));
            atRoot = false;
            if (folder.Depth > 0)
                AStats.AddFolder(folder.Depth);
            const QString currentText = QFile::decodeName(folder.Path);
            const QString prefixText = folder.Path.endsWith('/') ? currentText : currentText + QLatin1Char('/');
            for (const TListedEntry &le : folder.Entries) {
                if (Cancelled())
                    return;
                struct statx st;
                std::memset(&st, 0, sizeof st);
                st.stx_mode = uint16_t(le.Mode);
                st.stx_size = le.Size;
                st.stx_attributes = le.Attributes;
                st.stx_attributes_mask = le.AttributesMask;
                TFileEntry e;
                e.Name = QFile::decodeName(
                    QByteArray::fromRawData(folder.Names.constData() + le.NameOffset, qsizetype(le.NameLength)));
                e.Flags = BuildFlags(st, e.Name, le.LinkToFolder);
                e.FullPath = prefixText + e.Name;
                e.Modified = UnixTimeToLocalDays(le.MtimeSeconds, le.MtimeNanoseconds);
                if (le.LinkToFolder) {
                    // A linked folder: listed, never entered, weighs nothing.
                    e.Size = 0;
                    e.Flags.Include(ffZeroByte);
                    AIndex.Add(std::move(e));
                    AStats.AddReparsePoint(AIndex.Items().back(), folder.Depth);
                } else {
                    // A linked file counts with the link's own size.
                    e.Size = le.Size;
                    e.Category = CategoryFor(e.Name);
                    AIndex.Add(std::move(e));
                    AStats.AddFile(AIndex.Items().back(), folder.Depth);
                }
            }
            if (!folder.HasEntries)
                AStats.AddEmptyFolder(currentText);
            if (OnProgress)
                OnProgress(currentText, uint64_t(AStats.FileCount()), uint64_t(AStats.FolderCount()),
                           AStats.TotalSize());
        }
    }
}

TFolderScanThread::TFolderScanThread(const QString &ARoot, TFolderStats *AFolderStats, QObject *parent)
    : QThread(parent), FRoot(ARoot), FScanner(std::make_unique<TFolderScanner>()),
      FIndex(std::make_unique<TFileIndex>()), FStats(AFolderStats)
{
    FScanner->OnProgress = [this](const QString &path, uint64_t files, uint64_t folders, uint64_t total) {
        ScannerProgress(path, files, folders, total);
    };
}

TFolderScanThread::~TFolderScanThread()
{
    // The end of the worker is also met on a lock of our own: that is what
    // the thread sanitizer sees (Qt's own waiting is not instrumented).
    if (isRunning() || isFinished()) {
        std::unique_lock<std::mutex> lock(FEndLock);
        FEndSignal.wait(lock, [this] { return FEnded; });
    }
    wait();
}

void TFolderScanThread::Cancel()
{
    FScanner->Cancel();
    FCancelled.store(true, std::memory_order_relaxed);
}

void TFolderScanThread::ScannerProgress(const QString &path, uint64_t files, uint64_t folders, uint64_t total)
{
    // Each notification carries the figures of the folder that queued it.
    PostToUiThread(
        [this, path, files, folders, total] {
            // A copy: the handler may free this thread, and with it the member.
            if (const TFolderScanProgressEvent handler = OnProgress)
                handler(this, path, files, folders, total);
        },
        this);
}

void TFolderScanThread::run()
{
    struct TEndMark
    {
        TFolderScanThread *Thread;
        ~TEndMark()
        {
            std::lock_guard<std::mutex> lock(Thread->FEndLock);
            Thread->FEnded = true;
            Thread->FEndSignal.notify_all();
        }
    } endMark{this};
    try {
        FScanner->Scan(FRoot, *FIndex, *FStats);
        if (isInterruptionRequested())
            return;
        FStats->Finalize(*FIndex);
        PostToUiThread(
            [this] {
                if (const TFolderScanFinishedEvent handler = OnFinished)
                    handler(this, FIndex.get(), FStats);
            },
            this);
        return;
    } catch (const Exception &e) {
        FErrorMsg = e.Message();
    } catch (const std::exception &e) {
        FErrorMsg = QString::fromUtf8(e.what());
    }
    PostToUiThread(
        [this, msg = FErrorMsg] {
            if (const TFolderScanErrorEvent handler = OnError)
                handler(this, msg);
        },
        this);
}
