#include "dupfinder/uDuplicateFinder.h"

#include "dupfinder/uDupDatabase.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uUiThreadPost.h"
#include "hash/DECHashMD.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/nativefs/TLPathMatch.h"
#include "settings/TrovelanderSetting.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>
#include <vector>

namespace {

const char *const kAlreadyRunning =
    "A duplicate search task is already running. Only one search can be executed at a time.";
const char *const kNoScanYet = "There is no scan that has occurred yet";

constexpr int64_t kKeyBlockSize = 1048576;
constexpr int64_t kFirstBlockSize = 1024;
constexpr int32_t kCommitEvery = 4000;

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

struct TDirHandle
{
    DIR *D = nullptr;
    ~TDirHandle()
    {
        if (D)
            ::closedir(D);
    }
};

// The date text of a file time, straight from the seconds (local time).
[[maybe_unused]] QByteArray UnixTimeToDBString(int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm tmv;
    if (!::localtime_r(&t, &tmv))
        return QByteArray("18991230000000");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return QByteArray(buf, 14);
}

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

[[maybe_unused]] TEntryInfo StatEntry(int dirFd, const char *name, bool follow)
{
    TEntryInfo info;
    struct statx sx;
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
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

[[maybe_unused]] QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

[[maybe_unused]] QString LastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/"))
        return {};
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Reads up to n bytes (fewer only at the end of the file); -1 on error.
[[maybe_unused]] int64_t ReadFull(int fd, uint8_t *buf, int64_t n)
{
    int64_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, size_t(n - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// Opens a regular file for reading without blocking on a pipe or device; -1
// when it cannot be opened or is no regular file.
[[maybe_unused]] int OpenRegular(const QByteArray &path, int64_t *size = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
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
                                               TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList)
    : FDuplicateFinder(ADuplicateFinder), FTaskType(ATaskType), FDirList(ADirList)
{
}

TDuplicateFinderThread::~TDuplicateFinderThread()
{
    wait();
}

void TDuplicateFinderThread::run()
{
    TDuplicateFinder *engine = FDuplicateFinder;
    engine->Execute(FTaskType, FDirList);
    FRunEnded = true;
    // The end reaches the user-interface thread after the run; an engine
    // freed meanwhile drops it.
    PostToUiThread([engine] { engine->ThreadEnded(); }, engine->FContext.get());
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

TDuplicateFinder::TDuplicateFinder(const QString &DBPath)
    : FContext(std::make_unique<QObject>()), FVisited(std::make_unique<TVisited>())
{
    DeleteDupFinderDB(DBPath);
    FDB = std::make_unique<TSQLiteDatabase>(DBPath);
}

TDuplicateFinder::~TDuplicateFinder()
{
    if (FThread) {
        Stop();
        FThread.reset();
    }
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
    FThread = std::make_unique<TDuplicateFinderThread>(this, ATaskType, ADirList);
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
}

void TDuplicateFinder::Resume()
{
    {
        std::lock_guard guard(FPauseLock);
        FPauseSignalled = true;
    }
    FPauseChanged.notify_all();
}

void TDuplicateFinder::Stop()
{
    Resume();
    FStopRequested = true;
    // The worker may be waiting for a progress call of this thread: the
    // wait keeps this thread's events flowing until the worker's end has
    // been delivered here.
    while (FThread && FEndPending) {
        QEventLoop loop;
        FStopLoop = &loop;
        loop.exec();
        FStopLoop = nullptr;
    }
    if (FThread)
        FThread->wait();
}

void TDuplicateFinder::WaitWhilePaused()
{
    std::unique_lock guard(FPauseLock);
    FPauseChanged.wait(guard, [this] { return FPauseSignalled; });
}

void TDuplicateFinder::ReportProgress()
{
    if (!FOnFindDuplicateProgressRecEvent)
        return;
    // The call and its end travel through the hand-over queue and a lock of
    // our own, which the thread sanitizer follows.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    PostToUiThread([&] {
        FOnFindDuplicateProgressRecEvent(&FScanInfo);
        std::lock_guard guard(lock);
        done = true;
        ended.notify_one();
    });
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return done; });
}

void TDuplicateFinder::ThreadEnded()
{
    FEndPending = false;
    if (FStopLoop)
        FStopLoop->quit();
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
    for (const QString &statement : DupSchemaStatements())
        FDB->ExecSQL(statement.toUtf8());
    FTablesCreated = true;
    FDirAreScanned = false;
}

void TDuplicateFinder::DropTables()
{
    if (!FDB)
        return;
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
    if (error.isEmpty() && ATaskType == ttScanDir)
        return;
    if (error.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("uDuplicateFilesFinder::Error - Thread Execute Error: ") + error;
    // What was written before the error stays; the transaction must not stay
    // open for the next task.
    try {
        if (FDB->IsTransactionOpen())
            FDB->Commit();
    } catch (const std::exception &) {
    }
    FErrorMsg = error;
    FOnError = true;
}

// ---- tasks (filled in by the engine's next step) ---------------------------------------------

void TDuplicateFinder::ScanDirectories(const QStringList &) {}
void TDuplicateFinder::ScanFolder(const QString &, bool) {}
void TDuplicateFinder::AnalyzeListing(bool) {}
bool TDuplicateFinder::RunNameAndSizePass()
{
    return false;
}
bool TDuplicateFinder::RunContentChain()
{
    return false;
}
bool TDuplicateFinder::CalculateHash(const QString &, bool &, QString &)
{
    return false;
}
void TDuplicateFinder::ListByContent() {}
void TDuplicateFinder::ListByName() {}
void TDuplicateFinder::ListEmptyFilesTask() {}
void TDuplicateFinder::ListEmptyFoldersTask() {}
