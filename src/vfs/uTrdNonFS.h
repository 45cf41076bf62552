// The worker of every archive (and later FTP) operation that takes long or
// changes the container. It owns a handler instance of its own, runs one of
// its operations in its thread, shows progress in its own progress window
// and asks the user through that window in the user-interface thread (a
// blocking call there; the worker waits for the answer).
//
// Creators (user-interface thread): new TTrdNonFS, set the fields below and
// OnTerminate, then start(). The worker frees itself once it has ended; a
// caller that waits uses StartNonFSThreadInForeground.
#pragma once

#include "fileops/TLThreadWithDesktopAlert.h"
#include "fileops/trdFileOperationsItems.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/uBaseNonWinFS.h"
#include "vfs/uCompressionInfo.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;
class TBaseNonWinFS;
class TfrmFileOpProgr;

enum TThreadOperation : int
{
    opExtract = 0,
    opInsert = 1,
    opRenameItems = 2,
    opDeleteItems = 3,
    opAddToExisting = 4,
    opCreateDir = 5,
};

// The kind of a question.
enum TMsgReason : int
{
    msgExistingDestination = 0,
    msgNoDiskSpace = 1,
    msgSimpleMessageOK = 2,
    msgConfirmation = 3,
    msgError = 4,
};

// Existing-destination policy of these workers (values of
// TActionOnQuestion): every existing destination is asked about, or none is
// and DoOverwrite decides. The file operations' "once" form is not used here.
constexpr TActionOnQuestion aqSilent = 0;
constexpr TActionOnQuestion aqConfirmOnce = 1;
constexpr TActionOnQuestion aqConfirmAll = 2;

// A question as the confirmation dialog shows it.
struct TNonFSQuestion
{
    TDlgType DlgType = dtInformation;
    QString Text;
    TBtnTypes Buttons;
    // The name the Rename button starts from (empty: none).
    QString FileToRename;
};

// The question of a reason: kind, text and buttons.
TNonFSQuestion BuildNonFSQuestion(TMsgReason Reason, const QString &FileName, const QString &AnyMessage,
                                  const QString &Log);

// What to do with one existing destination after the answer.
struct TExistingDestinationOutcome
{
    bool Write = false;  // write (overwrite, or to the renamed target)
    QString Target;      // where to write when Write
    bool Cancel = false; // the run is to stop
};

// Applies an answer to the existing-destination question: Yes/No for this
// file, the "to all" answers switch the policy to silent with DoOverwrite,
// Rename writes to RenamedTo, Cancel skips and stops, anything else skips.
TExistingDestinationOutcome ApplyExistingDestinationAnswer(TDlgMessModalResult Answer, const QString &Destination,
                                                           const QString &RenamedTo,
                                                           TActionOnQuestion &ActOnExistingDestination,
                                                           bool &DoOverwrite);

// The progress figures of one display update, computed without any window.
struct TNonFSProgressInput
{
    int64_t VolTotalDone = 0;
    int64_t VolTotalToDo = 0;
    int64_t NbFilesToHandle = 0;
    int64_t NbFilesDone = 0;
    int64_t CurFileVolToHandle = 0;
    int64_t CurFileVolDone = 0;
    bool HasStream = false;
    int64_t StreamPosition = 0;
    int64_t StreamSize = 0;
    int64_t NowMs = 0;        // a millisecond clock
    int64_t LastUpdateMs = 0; // the same clock at the last update
    int64_t LastTickVolumeDone = 0;
};

struct TNonFSProgressFigures
{
    int OverallPercent = 0;
    int ItemPercent = 0;
    int64_t NbFilesToHandleShown = 1;
    bool SpeedComputed = false; // at least one whole second passed
    int64_t SpeedKBps = 0;
    bool RemainingComputed = false; // speed of this update at least 1 KB/s
    int64_t RemainingMs = 0;
    int64_t NewLastTickVolumeDone = 0;
};

TNonFSProgressFigures ComputeNonFSProgress(const TNonFSProgressInput &In);
// A count or byte number with thousands grouped (system locale).
QString FormatNonFSCount(int64_t Value);

// The position of the stream of the current item, for the item bar.
class TNonFSStreamPosition
{
public:
    virtual ~TNonFSStreamPosition() = default;
    virtual int64_t StreamPosition() const = 0;
    virtual int64_t StreamSize() const = 0;
};

// A text the worker writes while the progress display may read it.
class TNonFSSharedText
{
public:
    TNonFSSharedText &operator=(const QString &Value)
    {
        std::lock_guard lock(FLock);
        FValue = Value;
        return *this;
    }
    QString Get() const
    {
        std::lock_guard lock(FLock);
        return FValue;
    }
    operator QString() const { return Get(); }
    void clear() { *this = QString(); }
    bool isEmpty() const { return Get().isEmpty(); }
    friend bool operator==(const TNonFSSharedText &A, const QString &B) { return A.Get() == B; }

private:
    mutable std::mutex FLock;
    QString FValue;
};

class TTrdNonFS : public TThreadWithDesktopAlert
{
    Q_OBJECT

public:
    using TOnTerminate = std::function<void(TTrdNonFS *Sender)>;

    // User-interface thread: creates the progress window too.
    TTrdNonFS();
    // User-interface thread (FreeOnTerminate frees it there).
    ~TTrdNonFS() override;

    void Init();

    // Worker thread: blocking questions into the user-interface thread.
    TDlgMessModalResult DisplayMessage(TMsgReason MsgType, const QString &FileName, const QString &DstFolder);
    TDlgMessModalResult DisplayMessageDirect(TBtnTypes Buttons, TDlgType DlgType, const QString &Text,
                                             const QString &FileToRename, const QString &Title);
    // The password question of the run (1 OK, 2 Cancel); the typed text
    // becomes Password().
    int QueryPassWord();
    // The existing-destination policy for one destination: asks when the
    // policy says so and applies the answer (see ApplyExistingDestinationAnswer).
    TExistingDestinationOutcome DecideExistingDestination(const QString &Destination);

    // User-interface thread: the progress display.
    void UpdateForm();
    // Worker thread: UpdateForm through a blocking call.
    void SynchronizeUpdateForm();
    // Sets the window's cancel flag; the worker stops at its next check.
    void TerminateThread();
    void OnDKLCLanguageChanged();

    bool SingleOpIsDone() const { return FSingleOpIsDone.load(); }
    const QString &Password() const { return FPassWord; }
    void SetPassword(const QString &Value) { FPassWord = Value; }
    TfrmFileOpProgr *ProgressWindow() const { return FfrmNonFSOpProg; }

    // Question exchange: filled by the worker, read in the user-interface
    // thread while the worker waits.
    TMsgReason dmMsgReason = msgSimpleMessageOK;
    QString dmFilename;
    QString dmDstFolder;
    QString dmAnyMessage;
    QString dmLog;
    TDlgMessModalResult dmConfirmationAnswer = dmmrNone;
    TBtnTypes dmButtons;
    TDlgType dmMsgType = dtInformation;
    QString dmMsg;
    // The path chosen through Rename in the last question.
    QString dmRenamedTo;

    TThreadOperation Operation = opExtract;
    bool DoOverwrite = true;
    TActionOnQuestion ActOnExistingDestination = aqSilent;
    // The handler the operation runs on; the worker frees it.
    TBaseNonWinFS *NonWinFSObject = nullptr;
    // Null: the whole container.
    std::unique_ptr<QStringList> aSrcFullPath;
    QString aContainerPath;
    QString adstFullPath;
    QString aNonFSRootDir;
    // The creation an opInsert run writes (a tar-first run changes it).
    TCompressionInfo FCompressionInfos;

    // Counters: written by the worker (and by the library's own threads
    // through its callbacks), read by UpdateForm in the user-interface thread
    // at any moment, so each is an atomic or a locked text.
    std::atomic<int64_t> NbFilesToHandle{0};
    std::atomic<int64_t> NbFilesDone{0};
    std::atomic<int64_t> VolTotalDone{0};
    std::atomic<int64_t> VolTotalToDo{0};
    std::atomic<int64_t> CurFileVolToHandle{0};
    std::atomic<int64_t> CurFileVolDone{0};
    TNonFSSharedText CurFilenameFrom;
    TNonFSSharedText CurFilenameTo;
    // The object belongs to the handler; the display reads it under
    // FStreamLock, which the worker takes to drop it before the handler goes.
    std::atomic<TNonFSStreamPosition *> CurStream{nullptr};
    // User-interface thread only.
    int64_t trdTickLastUpdate = 0;
    int64_t trdLastTickVolumeDone = 0;

    // The operation's name in the window caption.
    QString sOperation;
    // Run in the user-interface thread when the worker ends.
    TNonFSActionToEnd ActionToPerformAtTerminate;
    // The creator's end event (usually the handler's OnThreadTerminates);
    // user-interface thread, before the terminating action.
    TOnTerminate OnTerminate;
    // Whether the end alert is shown (the operation runs in the background).
    bool ShowDesktopAlert = true;

    // The millisecond clock of UpdateForm (tests replace it).
    static void SetClockForTests(std::function<int64_t()> Clock);

signals:
    // User-interface thread, from the destructor: the operation is over.
    void OperationEnded(bool OnError);

protected:
    void Execute() override;
    // Runs the operation on the handler (the dispatch by Operation).
    virtual void RunOperation();

private:
    void DoDisplayMessage();
    void DoDisplayMessageDirect();

    // Frees the handler after CurStream was cleared under FStreamLock.
    void FreeHandler();

    std::atomic<bool> FSingleOpIsDone{false};
    // The kind of handler the operation ran on (set as it starts).
    TNonWinFSType FHandlerType = nwtNone;
    std::mutex FStreamLock;
    QString FPassWord;
    TfrmFileOpProgr *FfrmNonFSOpProg = nullptr;
};

// Starts a worker and waits for its end with the main window disabled and a
// local event loop running (the interface keeps painting and answers the
// worker's questions). True when the operation ended without error.
bool StartNonFSThreadInForeground(TTrdNonFS *Thread, QWidget *MainWindow);
