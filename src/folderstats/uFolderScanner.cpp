#include "folderstats/uFolderScanner.h"

#include "foundation/uUiThreadPost.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

    // Paths travel as the system's bytes, so a name that is not valid in the
    // locale's encoding can still be entered.
    std::vector<QByteArray> paths{QFile::encodeName(ARoot)};
    std::vector<int32_t> depths{0};
    bool atRoot = true;
    while (!paths.empty() && !Cancelled()) {
        const QByteArray current = std::move(paths.back());
        paths.pop_back();
        const int32_t depth = depths.back();
        depths.pop_back();
        if (depth > 0)
            AStats.AddFolder(depth);

        DIR *dir = ::opendir(current.constData());
        if (!dir && atRoot) {
            const int err = errno;
            throw EFolderScanError(
                TLFillPercentS(TLText("TLStatsCannotReadFolder"), {ARoot, QString::fromLocal8Bit(std::strerror(err))}));
        }
        atRoot = false;
        const QString currentText = QFile::decodeName(current);
        bool hasEntries = false;
        if (dir) {
            const int dfd = ::dirfd(dir);
            // A root that ends in "/" ("/" itself) gives no doubled separator.
            QByteArray prefix = current;
            if (!prefix.endsWith('/'))
                prefix += '/';
            const QString prefixText = QFile::decodeName(prefix);
            while (!Cancelled()) {
                errno = 0;
                const dirent *de = ::readdir(dir);
                if (!de)
                    break;
                const char *n = de->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                    continue;
                hasEntries = true;
                struct statx st;
                if (::statx(dfd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &st) != 0)
                    continue; // gone between the listing and the look
                const bool isLink = S_ISLNK(st.stx_mode);
                bool isDir = S_ISDIR(st.stx_mode);
                if (isLink) {
                    struct stat target;
                    isDir = ::fstatat(dfd, n, &target, 0) == 0 && S_ISDIR(target.st_mode);
                }
                TFileEntry e;
                e.Name = QFile::decodeName(n);
                e.Flags = BuildFlags(st, e.Name, isDir);
                if (isDir && !isLink) {
                    paths.push_back(prefix + n);
                    depths.push_back(depth + 1);
                    continue;
                }
                e.FullPath = prefixText + e.Name;
                e.Modified = UnixTimeToLocalDays(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
                if (isDir) {
                    // A linked folder: listed, never entered, weighs nothing.
                    e.Size = 0;
                    e.Flags.Include(ffZeroByte);
                    AIndex.Add(std::move(e));
                    AStats.AddReparsePoint(AIndex.Items().back(), depth);
                } else {
                    // A linked file counts with the link's own size.
                    e.Size = st.stx_size;
                    e.Category = CategoryFor(e.Name);
                    AIndex.Add(std::move(e));
                    AStats.AddFile(AIndex.Items().back(), depth);
                }
            }
            ::closedir(dir);
        }
        if (!hasEntries)
            AStats.AddEmptyFolder(currentText);
        if (OnProgress)
            OnProgress(currentText, uint64_t(AStats.FileCount()), uint64_t(AStats.FolderCount()), AStats.TotalSize());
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
