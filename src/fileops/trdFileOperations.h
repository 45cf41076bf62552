// The file-operation worker: one thread per copy, move, recycle, permanent
// delete or shortcut creation, each with its own progress window. The starter
// creates it, fills the public fields and starts it; from then on the fields
// belong to the worker, which frees itself (and its window) when it ends.
// Questions and progress reach the user only through synchronous calls into
// the user-interface thread.
#pragma once

#include "fileops/TLElevationLink.h"
#include "fileops/TLThreadWithDesktopAlert.h"
#include "fileops/trdFileOperationsItems.h"
#include "fileops/trdFileOperationsWalk.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/shellns/TLItemIDList.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QTimer;
class TfrmFileOpProgr;
class TLockingProcess;

class TtrdFileOperations : public TThreadWithDesktopAlert
{
    Q_OBJECT

public:
    // The worker deletes itself once it has ended (FreeOnTerminate),
    // its progress window with it. fs: the disk the engine works on (null:
    // the real one); tests hand in a fault-injecting one.
    explicit TtrdFileOperations(TFileSystem *fs = nullptr);
    // A worker without windows (the elevated instance): its questions and
    // progress go over the link to the user's instance, which shows them.
    TtrdFileOperations(TFileSystem *fs, std::unique_ptr<TElevationChannel> remoteUi);
    ~TtrdFileOperations() override;

    // ---- Filled by the starter before start() ----
    TOperationKind OperationKind = okCopy;
    // Top-level items as full paths, or (SrcAndDstPopulatedByCaller) pairs
    // source, destination.
    QStringList ListPaths;
    // Absolute lists for the drop route; owned by the worker.
    TIDListArray ListFullPIDLs;
    // The items to link (okCreateShortcut); owned by the worker.
    QList<PItemIDList> ListPIDLsForShortCut;
    QString DestPath;
    // Destination for the drop route; owned by the worker.
    PItemIDList DestPathPIDL = nullptr;
    // The nine question policies.
    TFileOpPolicies Policies;
    // The follow-up command run in the user-interface thread when the worker
    // ends (the panes re-read their folders).
    QPointer<QAction> ActionToPerformAtTerminate;
    // The same as a plain callback, for starters without an action.
    std::function<void()> OnTerminateAction;
    // The shell route does not exist here; the flag is accepted and ignored.
    bool UseSystemForFileOperationsForVistaUp = false;
    // Drop onto a virtual target (not built yet: fails visibly).
    bool UseSystemClipboard = false;
    // Replay of an elevation command file: read, deleted, checked, walked.
    bool UseCmdFile = false;
    QString CmdFile;
    bool SrcAndDstPopulatedByCaller = false;
    QString Filter;
    bool ProgressOnTop = false;
    // Whether the window shows the end alert.
    bool ShowDesktopAlert = true;

    // The folder a relative DestPath resolves against; ignored unless it
    // exists. Never the process's current folder.
    QString CurDir() const { return FCurDir; }
    void SetCurDir(const QString &value);

    // ---- Output ----
    // True once the route's work is over (also after an exception).
    std::atomic<bool> EveryOpAreDone{false};

    TfrmFileOpProgr *ProgressWindow() const { return FfrmFileOpProg; }
    const TFileOpCounters &Counters() const { return FCounters; }

    // The progress snapshot; user-interface thread only.
    void UpdateForm();
    // After a language change: the operation word, the snapshot, the window's
    // own texts. User-interface thread.
    void OnDKLCLanguageChanged();
    // The localised word of the operation kind.
    static QString OperationWord(TOperationKind kind);
    // "12 MB (12,345,678 B)".
    static QString SizeText(int64_t bytes);

    // Tests: the question handler used instead of the progress window's
    // dialogs (called in the user-interface thread). Errors of the worker
    // itself come with the type dtError and only the OK button.
    using TQuestionScript = std::function<void(TFileOpQuestion &question)>;
    void SetQuestionScriptForTests(TQuestionScript script) { FQuestionScript = std::move(script); }
    // Tests: whether a volume has no trash (deleting there is for good).
    void SetVolumeNukesOnDeleteForTests(std::function<bool(const QString &path)> nukes);

signals:
    // Raised in the user-interface thread just before the worker frees
    // itself; what a waiting starter listens to instead of polling.
    void OperationEnded();

protected:
    void Execute() override;

public:
    // The command-file route: read the file (deleted at once), check it and
    // walk the list as read. Worker thread.
    void DoConsumeCmdFile(const QString &CmdFilePath);
    // Hands the rest of the work list to an instance with administrator
    // rights and relays its questions and progress until it ends. Worker thread.
    void DoSelfElevation();

private slots:
    // The user-interface side of Sync.
    void RunPendingCall();

private:
    class TQuestionBridge;
    friend class TQuestionBridge;

    void InitializeOp();
    void InitCaption();
    bool RepDest();
    void FirstPass();
    void RunOwnEngine();
    void RouteNotAvailable();
    // The drop route (trdFileOperationsDrop.cpp).
    void ExecuteWithClipboard();
    void ShowError(const QString &text, const QString &title = QString());
    // A question of the worker, shown through the progress window.
    void AskQuestion(TFileOpQuestion &question);
    // Runs f in the user-interface thread while the worker waits; the mutex
    // hand-over makes what each side wrote visible to the other.
    void Sync(const std::function<void()> &f);
    void HandOver();
    // A progress snapshot from the worker (then the pause gate).
    void Snapshot();
    // The counters as they stand, for the next snapshot shown.
    void CaptureFigures();
    // User-interface thread: the window shows the last snapshot now.
    void FlushSnapshot();
    bool CreateFolderWithParents(const QString &folder);
    // The elevated side of the link (worker thread only).
    int32_t RemoteAsk(TElevFrame type, const QByteArray &payload, QString *renamed = nullptr);
    void RemoteProgress();
    void PollRemoteControl();
    // The user's side: one frame of the elevated instance answered.
    void RelayFrame(TElevationChannel &channel, TElevFrame type, const QByteArray &payload, int64_t &remoteDone,
                    bool &finished, TElevFinished &result);
    // The elevation could not carry the items on: says how many stayed undone.
    void ElevationFailed(int64_t notDone, bool tell);

    TFileSystem *FFS = nullptr;
    std::shared_ptr<TWorkerControl> FControl;
    QString FCurDir;
    QString FRecycleDisplayName;
    TFileOpCounters FCounters;
    TfrmFileOpProgr *FfrmFileOpProg = nullptr;
    std::unique_ptr<TQuestionBridge> FQuestions;
    IFileOpWalkQuestions *FWalkQuestions = nullptr; // FQuestions, as the walk sees it
    std::unique_ptr<TFileOperationItems> FItems;
    std::unique_ptr<TFileOperationsWalk> FWalk;
    TQuestionScript FQuestionScript;
    std::unique_ptr<TElevationChannel> FRemote;
    int64_t FLastRemoteProgress = 0;
    bool FRemotePaused = false;
    std::mutex FHandOver;
    const std::function<void()> *FPendingCall = nullptr; // guarded by FHandOver
    // The figures of one moment: the bars and the caption always show the
    // same one, never the live counters read at different times.
    using TFigures = TFileOpFigures;
    // The current items and figures of the last snapshot, for the window.
    std::mutex FSnapshotLock;
    QString FPendingSrc;      // guarded by FSnapshotLock
    QString FPendingDst;      // guarded by FSnapshotLock
    TFigures FPendingFigures; // guarded by FSnapshotLock
    std::atomic<bool> FSnapshotDirty{false};
    QTimer *FSnapshotTimer = nullptr;

    // User-interface thread only: what the progress texts show.
    QString sOperation;
    QString FShownSrc;
    QString FShownDst;
    TFigures FShownFigures;
    int64_t FTickDebut = 0;
    int64_t FLastCalcDebitTime = 0;
    int64_t FLastCalcDebitVolume = 0;
};

// Starts a worker and, unless background, waits for its end while the event
// loop runs. Configure sets the fields. Answers false when the worker could
// not be started.
bool StartFileOperationWorker(const std::function<void(TtrdFileOperations &worker)> &configure, bool background);

// The elevated instance's start: a worker on the command file, its end
// handler run in the user-interface thread when it has ended; questions and
// progress go over remoteUi.
void OperationFromCmdFile(const QString &CmdFile, std::function<void()> OnTerminate,
                          std::unique_ptr<TElevationChannel> remoteUi);

// The whole elevated role once the application object exists: connect to the
// user's instance at socketPath, take its language, replay cmdFile, end.
// Answers the process's exit code.
int RunElevatedOperation(const QString &cmdFile, const QString &socketPath, const QString &langFolder);

// Run in the user-interface thread of the user's instance when an elevated
// instance has ended: the panes re-read the folders that changed. The main
// window sets it.
void SetElevatedOperationEndedHandler(std::function<void()> handler);

// Puts the copy engine behind RequestFileOperation: copies, moves, recycles,
// deletes and links of file-system items run in a worker; Trash entries keep
// the built-in handling; virtual sources or targets are refused with a message.
void InstallFileOperationEngine();
