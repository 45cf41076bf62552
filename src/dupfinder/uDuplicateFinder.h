// The duplicate finder's engine. It scans folder trees into its working
// database (uDupDatabase.h), analyses the rows with SQL in stages (files of
// equal size, equal key of the first 1024 bytes, equal key of the whole file;
// files of equal name and size) and lists the results as groups
// (uDuplicateGroups.h): duplicate content, duplicate name and size, empty
// files, empty folders.
//
// Every task runs on one worker, TDuplicateFinderThread; only one task runs
// at a time. The worker reports progress through the engine's one record,
// TDupScanInfo, handed to the callback in the user-interface thread while the
// worker waits, so the record is never read while it is written. Stop and the
// destructor wait for the worker in a local event loop that keeps serving
// those calls; they must be called from the user-interface thread.
//
// Members of a content group are compared byte for byte before they are
// listed as one group: a key is a digest, and a listed group is what the user
// deletes.
#pragma once

#include "dupfinder/uDuplicateGroups.h"

#include "platform/core/TLExceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TSQLiteDatabase;
class TSQLiteTable;
class TDuplicateFinder;
class TDupKeyPool;
struct TDupKeyJob;

// Raised by the engine's start operations and by the database location.
TL_DECLARE_EXCEPTION(EDuplicateFinderError, Exception)
TL_DECLARE_EXCEPTION(EInOutError, Exception)

enum TFindDuplicateContentTaskType : int
{
    ttScanDir = 0,
    ttContent = 1,
    ttName = 2,
    ttEmptyFiles = 3,
    ttEmptyFolders = 4,
};

enum TFindDuplicateContentStage : int
{
    fcsScanDirsUpdate = 0,
    fcsFindDupSizes = 1,
    fcsFindDupByNameAndSize = 2,
    fcsFindDupCalcHash1K = 3,
    fcsFindDupCalcHashFull = 4,
    fcsTaskFinished = 5,
    fcsThreadTerminated = 6,
    fcsTaskError = 7,
};

struct TDupScanInfo
{
    TFindDuplicateContentTaskType Task = ttScanDir;
    TFindDuplicateContentStage Stage = fcsScanDirsUpdate;
    uint64_t TotalFilesFound = 0;     // file rows inserted by the current scan
    uint64_t FoundDupNameAndSize = 0; // rows of the name-and-size listing
    uint64_t FoundDupByContent = 0;   // rows of the content listing
    uint64_t FoundEmptyFolders = 0;
    uint64_t FoundEmptyFiles = 0;
    uint64_t ItemsToProcess = 0; // rows the current pass will process
    uint64_t ItemsProcessed = 0;
    uint64_t CurrentPathSize = 0; // size of the file being keyed
    uint64_t CurrentPathAnalyzedSize = 0;
    QString CurrentPathAnalyzed;
    QString ErrorMsg;
    // Files of the content analysis that could not be read (they are left out
    // of every content group, and the analysis goes on).
    uint64_t UnreadableFiles = 0;
};
using PDupScanInfo = TDupScanInfo *;

// Runs in the user-interface thread; the record may be read only during the call.
using TOnFindDuplicateProgressRecEvent = std::function<void(PDupScanInfo ScanInfo)>;

// The working database's place: ":memory:" when inMemory, else
// TLAppDataPath + "DupFinderDB/duplicate_files.db", its folder created when
// missing (EInOutError when that fails).
QString DupFinderDBPath(bool InMemory);
// Deletes the database file when it exists (nothing for ":memory:"); the
// window calls it after it has freed an engine.
void DeleteDupFinderDB(const QString &DBPath);

// The key written instead of a content key for a file that could not be read.
inline constexpr const char *kDupUnreadableKey = "Unreadable";
// The mark of a file whose content lies only in the cloud.
inline constexpr const char *kDupIgnoredCloudOnlyKey = "IgnoredCloudOnly";

class TDuplicateFinderThread : public QThread
{
public:
    TDuplicateFinderThread(TDuplicateFinder *ADuplicateFinder, TFindDuplicateContentTaskType ATaskType,
                           const QStringList &ADirList = {}, uint64_t ATaskSerial = 0);
    ~TDuplicateFinderThread() override;

    TFindDuplicateContentTaskType TaskType() const { return FTaskType; }
    // The run (task and its end) is over; the thread may still be unwinding.
    bool RunEnded() const { return FRunEnded.load(); }

protected:
    void run() override;

private:
    TDuplicateFinder *FDuplicateFinder;
    TFindDuplicateContentTaskType FTaskType;
    QStringList FDirList;
    uint64_t FTaskSerial;
    std::atomic<bool> FRunEnded{false};
    std::mutex FEndLock;
};

class TDuplicateFinder
{
public:
    // DBPath: a file path or ":memory:". An existing file is deleted before
    // the database is opened on it; the tables are made by the first scan.
    explicit TDuplicateFinder(const QString &DBPath);
    ~TDuplicateFinder();
    TDuplicateFinder(const TDuplicateFinder &) = delete;
    TDuplicateFinder &operator=(const TDuplicateFinder &) = delete;

    // Task starts. They raise EDuplicateFinderError "A duplicate search task
    // is already running. Only one search can be executed at a time." while a
    // task runs; the listings raise "There is no scan that has occurred yet"
    // before a scan (or after an option change dropped the tables).
    void ScanDirectory(const QStringList &DirList);
    void ListDuplicatesByContent();
    void ListDuplicatesByName();
    void ListEmptyFiles();
    void ListEmptyFolders();

    // Effective at the worker's next wait point.
    void Pause();
    void Resume();
    // Wakes a paused worker, asks it to stop and waits for its end, serving
    // its calls into the user-interface thread meanwhile (the progress
    // callback may run inside Stop). The end notification of the task is
    // delivered before Stop returns.
    void Stop();
    // A task is running (started and its run not yet over).
    bool IsRunning() const;

    // Scan options: a different value drops the tables (the next listing
    // needs a new scan) and clears both analysis flags.
    bool IgnoreReparsePoints() const { return FIgnoreReparsePoints; }
    void SetIgnoreReparsePoints(bool Value);
    bool IgnoreHardLinks() const { return FIgnoreHardLinks; }
    void SetIgnoreHardLinks(bool Value);
    bool IgnoreOnlineOnlyFiles() const { return FIgnoreOnlineOnlyFiles; }
    void SetIgnoreOnlineOnlyFiles(bool Value);
    bool RecursiveScan() const { return FRecursiveScan; }
    void SetRecursiveScan(bool Value);
    // Masks ("*", "?", several separated by ";"), matched against the whole
    // path of a file; read by the next scan.
    QString MaskToExclude() const { return FMaskToExclude; }
    void SetMaskToExclude(const QString &Value) { FMaskToExclude = Value; }
    QString MaskToInclude() const { return FMaskToInclude; }
    void SetMaskToInclude(const QString &Value) { FMaskToInclude = Value; }

    bool AnalyzedDupFilesByContent() const { return FAnalyzedDupFilesByContent; }
    bool AnalyzedDupFilesByNameAndSize() const { return FAnalyzedDupFilesByNameAndSize; }
    bool DirAreScanned() const { return FDirAreScanned; }

    const TOnFindDuplicateProgressRecEvent &OnFindDuplicateProgressRecEvent() const
    {
        return FOnFindDuplicateProgressRecEvent;
    }
    void SetOnFindDuplicateProgressRecEvent(TOnFindDuplicateProgressRecEvent Value)
    {
        FOnFindDuplicateProgressRecEvent = std::move(Value);
    }
    // The shortest time between two progress calls of one stage, in
    // milliseconds; 0 (the default) calls at every report. Every hand-over
    // costs the worker two thread switches, about as much as keying a small
    // file, so a window that shows one update a second asks for fewer.
    // A change of task or stage, the last row of a pass and the end are
    // always reported. Set it before a task starts.
    void SetProgressInterval(int32_t Ms) { FProgressIntervalMs = Ms; }

    // The last task ended with an error (kept for later tasks too).
    bool OnError() const { return FOnError; }
    QString ErrorMsg() const { return FErrorMsg; }
    // The engine's progress record; read it in the callback or when no task runs.
    const TDupScanInfo &ScanInfo() const { return FScanInfo; }

    // The groups of the last listing. Empty the views that show it before a
    // task starts (each start empties it).
    TDuplicateGroups ResultList;

    // The working database (for inspection when no task runs).
    TSQLiteDatabase *DB() const { return FDB.get(); }
    // Files opened to compute content keys since the engine was made.
    uint64_t FilesOpenedForKeys() const { return FFilesOpenedForKeys.load(); }

private:
    friend class TDuplicateFinderThread;
    struct TPass;

    // The start operations' common steps.
    void StartTask(TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList);
    void SetScanOption(bool &AField, bool AValue);
    void CreateTables();
    void DropTables();
    // Creates what a first scan put off (the file indexes, the folder table
    // and its indexes, in the schema's order) and writes the folder rows it
    // held back; the caller commits.
    void FinishDeferredSchema();
    // Worker side.
    void Execute(TFindDuplicateContentTaskType ATaskType, const QStringList &ADirList);
    // Delivers the end of the task numbered ATaskSerial, once, if it is the current one.
    void ThreadEnded(uint64_t ATaskSerial);
    void ReportProgress();
    void WaitWhilePaused();
    bool StopRequested() const { return FStopRequested.load(); }
    void ScanDirectories(const QStringList &ADirList);
    // The scan lists on a thread of its own (the feed) while the worker
    // writes the rows; a folder's events run from its Begin to its End.
    struct TScanEvent;
    class TScanFeed;
    void ScanFolder(TScanFeed &AFeed, const TScanEvent &ABegin);
    void AnalyzeListing(bool AByContent);
    bool RunNameAndSizePass();
    bool RunContentChain();
    // The whole keys of the rows the whole-key pass will read (files that
    // share their size and first-block key with another), read from the
    // moment the last first-block key is known, so the reading overlaps the
    // writes and queries in between. A row it did not foresee (a file that
    // changed meanwhile) is keyed when the pass reaches it.
    struct TWholeKeysAhead;
    std::unique_ptr<TWholeKeysAhead> StartWholeKeysAhead(const std::vector<TDupKeyJob> &AFirstBlockJobs);
    void CompareWholeKeysAhead(TWholeKeysAhead &AAhead);
    // Waits for the key of row AIndex, reporting progress meanwhile; false
    // when a stop came first.
    bool AwaitKey(TDupKeyPool &APool, const TDupKeyJob &AJob, size_t AIndex);
    void ListByContent();
    void ListByName();
    void ListEmptyFilesTask();
    void ListEmptyFoldersTask();
    // An item of a listing row: the columns of its name, path, size (-1: 0)
    // and its three dates (consecutive).
    // A stored date as a local date-time, built once per listing.
    QDateTime ListedDate(const QByteArray &AText);
    TDuplicateItemPtr ItemFromRow(const TSQLiteTable &ARow, int32_t AName, int32_t APath, int32_t ASize, int32_t ADates,
                                  TDuplicateGroup *AGroup);
    void EndListing(uint64_t ARows, uint64_t &ACounter);
    // Sets the task, runs the name-and-size analysis when not done and
    // empties the result list; false when the analysis was stopped.
    bool BeginNameListing(TFindDuplicateContentTaskType ATask);
    // One group of every row of a query (empty files or empty folders).
    void ListSingleGroup(const char *AQuery, const QString &AGroupName, bool AFolders, uint64_t &ACounter);

    std::unique_ptr<TSQLiteDatabase> FDB;
    std::unique_ptr<TDuplicateFinderThread> FThread;
    // The pause state: set = running.
    std::mutex FPauseLock;
    std::condition_variable FPauseChanged;
    bool FPauseSignalled = true;
    // A pause is asked for: the wait points of the worker and of the key
    // threads (one per row or file) test it without the lock, which they
    // otherwise all took for every file.
    std::atomic<bool> FPauseAsked{false};
    std::atomic<bool> FStopRequested{false};
    std::mutex FCriticalSection;
    int32_t RecurseCounter = 0;
    int32_t RecurseIteration = 0;
    TOnFindDuplicateProgressRecEvent FOnFindDuplicateProgressRecEvent;
    int32_t FProgressIntervalMs = 0;
    // What the last delivered report showed and when (worker only).
    int64_t FLastReportNs = 0;
    TFindDuplicateContentTaskType FLastReportTask = ttScanDir;
    TFindDuplicateContentStage FLastReportStage = fcsThreadTerminated;
    bool FAnalyzedDupFilesByContent = false;
    bool FAnalyzedDupFilesByNameAndSize = false;
    bool FDirAreScanned = false;
    bool FTablesCreated = false;
    // A first scan fills the file table before its indexes exist: building
    // an index once over sorted rows costs a fraction of keeping six of them
    // up to date row by row. The folder table comes after those indexes in
    // the schema, so its rows wait until then (worker only).
    bool FSchemaDeferred = false;
    struct TFolderRow
    {
        QByteArray Name, Path, Modified, Accessed, Created;
        int64_t InCloud, FoldersDirect, FilesDirect;
    };
    std::vector<TFolderRow> FDeferredFolders;
    void InsertFolderRow(const TFolderRow &ARow);
    // No pass has written its marks since the tables were made: the columns
    // a reset would clear are still empty, and a reset of every row is the
    // slowest statement of a first listing.
    bool FNameMarksClean = false;
    bool FContentMarksClean = false;
    QHash<QByteArray, QDateTime> FListedDates;
    // The date text of a file time, remembered for the scan (worker only).
    QByteArray ScanDate(int64_t ASeconds);
    struct TScanDate
    {
        int64_t Seconds = 0;
        QByteArray Text;
    };
    TScanDate FScanDates[256];
    bool FRecursiveScan = true;
    QString FMaskToExclude;
    QString FMaskToInclude;
    bool FOnError = false;
    QString FErrorMsg;
    bool FIgnoreReparsePoints = true;
    bool FIgnoreHardLinks = true;
    bool FIgnoreOnlineOnlyFiles = true;
    TDupScanInfo FScanInfo;
    // Receives the worker's end in the user-interface thread; its end drops
    // a notification still on its way.
    std::unique_ptr<QObject> FContext;
    // The end of the current task has not been delivered yet.
    bool FEndPending = false;
    uint64_t FTaskSerial = 0;
    // The worker's call into the user-interface thread that waits to be
    // served, if any. It is served by a posted hand-over, or by Stop
    // directly while it waits for the worker: no event loop runs inside Stop.
    struct TUiCall;
    std::mutex FCallLock;
    std::condition_variable FCallChanged;
    TUiCall *FPendingCall = nullptr;
    void ServePendingCall();
    std::atomic<uint64_t> FFilesOpenedForKeys{0};
    // From the content analysis's first-block pass to the listing that follows it.
    std::unique_ptr<TWholeKeysAhead> FWholeAhead;
    // Folders already entered by the current scan (device, inode), so a
    // followed link to a folder above never makes the walk endless.
    struct TVisited;
    std::unique_ptr<TVisited> FVisited;
};
