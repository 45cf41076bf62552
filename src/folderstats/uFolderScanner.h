// The walk of one folder tree for the statistics, without recursion, and the
// worker thread that runs it for the statistics frame and reports back to
// the user-interface thread through queued notifications.
#pragma once

#include "folderstats/uFileIndex.h"
#include "folderstats/uFolderStats.h"
#include "platform/core/TLExceptions.h"

#include <QHash>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct statx;
class TFileCategory;

// The walked root itself cannot be listed: the run ends with an error
// instead of reporting an empty tree as a result.
TL_DECLARE_EXCEPTION(EFolderScanError, Exception)

using TScanProgressEvent =
    std::function<void(const QString &ACurrentPath, uint64_t AFileCount, uint64_t AFolderCount, uint64_t ATotalSize)>;

class TFolderScanner
{
public:
    // Walks the tree below ARoot, adding to AIndex and AStats, until the walk
    // is complete or cancelled. A cancel given before the call is kept.
    // Throws EFolderScanError when ARoot cannot be listed.
    void Scan(const QString &ARoot, TFileIndex &AIndex, TFolderStats &AStats);
    // Any thread; the walk stops before its next folder or entry.
    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    // From the entry's own status (links not followed) and its name.
    // isDirectory: the entry is a folder, or a link to one.
    static TFileFlags BuildFlags(const struct statx &st, const QString &name, bool isDirectory);

    TScanProgressEvent OnProgress;

private:
    TFileCategory *CategoryFor(const QString &name);

    std::atomic<bool> FCancelled{false};
    // The category of a name depends only on its extension while every mask
    // reads "*", "*.*" or "*.ext": then one match per extension serves all.
    bool FCacheCategories = false;
    QHash<QString, TFileCategory *> FCategoryByExt;
};

class TFolderScanThread : public QThread
{
    Q_OBJECT
public:
    using TFolderScanProgressEvent = std::function<void(TFolderScanThread *Sender, const QString &CurrentPath,
                                                        uint64_t FileCount, uint64_t FolderCount, uint64_t TotalSize)>;
    using TFolderScanFinishedEvent =
        std::function<void(TFolderScanThread *Sender, TFileIndex *AIndex, TFolderStats *AStats)>;
    using TFolderScanErrorEvent = std::function<void(TFolderScanThread *Sender, const QString &ErrorMsg)>;

    // Not started; AFolderStats stays the caller's.
    TFolderScanThread(const QString &ARoot, TFolderStats *AFolderStats, QObject *parent = nullptr);
    // Waits for the worker to end, then frees the scanner and the index.
    ~TFolderScanThread() override;

    // Stops the walk; the run still finalises and reports finished.
    void Cancel();

    TFileIndex *Index() const { return FIndex.get(); }
    TFolderStats *Stats() const { return FStats; }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    const QString &Root() const { return FRoot; }

    // Set before start(); each runs in the user-interface thread, in the
    // order queued, and never after this object is gone.
    TFolderScanProgressEvent OnProgress;
    TFolderScanFinishedEvent OnFinished;
    TFolderScanErrorEvent OnError;

protected:
    void run() override;

private:
    void ScannerProgress(const QString &path, uint64_t files, uint64_t folders, uint64_t total);

    QString FRoot;
    std::unique_ptr<TFolderScanner> FScanner;
    std::unique_ptr<TFileIndex> FIndex;
    TFolderStats *FStats;
    QString FErrorMsg;
    std::atomic<bool> FCancelled{false};
    std::mutex FEndLock;
    std::condition_variable FEndSignal;
    bool FEnded = false;
};
