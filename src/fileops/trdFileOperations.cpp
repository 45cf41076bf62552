#include "fileops/trdFileOperations.h"

#include "fileops/FormLockingProcess.h"
#include "fileops/TLFileOpPaths.h"
#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "ui/TLPathCompact.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace fileops;

namespace {

// The shell's own file-operation service does not exist on this system; the
// route stays selectable so a starter's flag means the same everywhere.
constexpr bool kShellFileOperationRoute = false;

// How often the window follows the worker's progress.
constexpr int kSnapshotIntervalMs = 50;

QString Filled(const char *name, const QString &value)
{
    return TLFillPercentS(TLText(name), {value});
}

// Never 0: a zero time stamp means "refresh the texts now".
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

// "###,###,##0": grouped in the user's locale.
QString Grouped(int64_t n)
{
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc.toString(qlonglong(n));
}

// The label's text with the path shortened inside so that it fits. A label
// that was never laid out has no width to fit: it keeps the whole path.
QString CompactLabel(QLabel *label, const char *textName, const QString &path)
{
    const QString whole = Filled(textName, path);
    if (path.isEmpty() || !label->isVisible() || label->width() <= 0)
        return whole;
    const QFontMetrics fm = label->fontMetrics();
    const int room = label->width() - fm.horizontalAdvance(Filled(textName, QString()));
    if (fm.horizontalAdvance(whole) <= label->width() || room <= 0)
        return whole;
    return Filled(textName, PathCompactPath(fm, path, room, false));
}

struct TFileId
{
    dev_t Dev;
    ino_t Ino;
    bool operator==(const TFileId &o) const { return Dev == o.Dev && Ino == o.Ino; }
};

// The folder and every folder above it up to the root, as the file system
// resolves them (through links, bind mounts and "..").
std::vector<TFileId> FolderChainOf(TFileSystem &fs, const QString &folder)
{
    std::vector<TFileId> chain;
    int fd = fs.Open(N(folder), O_PATH | O_DIRECTORY);
    while (fd >= 0 && chain.size() < 4096) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            break;
        const TFileId id{st.st_dev, st.st_ino};
        if (!chain.empty() && chain.back() == id)
            break; // the root is its own parent
        chain.push_back(id);
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
    }
    if (fd >= 0)
        ::close(fd);
    return chain;
}

TEndAlertKind EndKindOf(TOperationKind kind)
{
    switch (kind) {
    case okCopy:
        return TEndAlertKind::Copy;
    case okMove:
        return TEndAlertKind::Move;
    case okRecycle:
        return TEndAlertKind::Recycle;
    case okKill:
        return TEndAlertKind::Kill;
    case okCreateShortcut:
        return TEndAlertKind::Shortcut;
    }
    return TEndAlertKind::Other;
}

// Questions of all operations are shown one at a time. A question opened in
// the modal loop of another would share the dialog's rename variable with
// it: the outer one could then take the inner one's file for its own.
std::mutex &QuestionGate()
{
    static std::mutex gate;
    return gate;
}

class TQuestionTurn
{
public:
    // Waits for the turn; gives up when the operation is cancelled meanwhile.
    explicit TQuestionTurn(const TWorkerControl &control)
    {
        using namespace std::chrono_literals;
        while (!QuestionGate().try_lock()) {
            if (control.Cancel.load())
                return;
            std::this_thread::sleep_for(10ms);
        }
        FOwned = true;
    }
    ~TQuestionTurn()
    {
        if (FOwned)
            QuestionGate().unlock();
    }
    TQuestionTurn(const TQuestionTurn &) = delete;
    TQuestionTurn &operator=(const TQuestionTurn &) = delete;
    bool Owned() const { return FOwned; }

private:
    bool FOwned = false;
};

} // namespace

// The worker's side of the questions of the item operations and the walk:
// each one waits for its turn, then runs in the user-interface thread.
class TtrdFileOperations::TQuestionBridge final : public IFileOpWalkQuestions
{
public:
    explicit TQuestionBridge(TtrdFileOperations &worker) : W(worker) {}

    void Ask(TFileOpQuestion &question) override { W.AskQuestion(question); }

    bool AskNukeOnDelete(const QString &volume) override
    {
        if (W.FRemote)
            return W.RemoteAsk(TElevFrame::Nuke, PackStrings({volume})) == 1;
        TQuestionTurn turn(*W.FControl);
        if (!turn.Owned())
            return false;
        int32_t answer = mrCancel;
        W.Sync([&] {
            ShowWindow();
            answer = MessageBox(Filled("TLOpsTrdNukeOnDelete", volume), MB_OKCANCEL | MB_ICONQUESTION);
        });
        return answer != mrCancel;
    }

    TDlgMessModalResult CheckLockedFile(const QString &path, bool askUser) override
    {
        // The holders' window is the user's; the elevated instance goes on
        // to the refusal's own question.
        if (W.FRemote)
            return dmmrNone;
        bool wasLocked = false;
        TDlgMessModalResult result = dmmrNone;
        TDlgMessModalResult answer = dmmrNone;
        do {
            answer = dmmrNone;
            // Made and freed in the user-interface thread: its window belongs there.
            std::unique_ptr<TLockingProcess> locking;
            W.Sync([&] { locking = std::make_unique<TLockingProcess>(path, W.FfrmFileOpProg); });
            if (locking && locking->IsLocked()) {
                wasLocked = true;
                if (!askUser) {
                    result = dmmrIgnore;
                } else {
                    TQuestionTurn turn(*W.FControl);
                    if (turn.Owned())
                        W.Sync([&] { answer = DisplayMessageLock(*locking); });
                    else
                        answer = dmmrCancel;
                    result = answer;
                }
            } else {
                // The lock went away while the user looked at the window.
                result = wasLocked ? dmmrOK : dmmrNone;
            }
            W.Sync([&] { locking.reset(); });
        } while (answer == dmmrRetry && !W.FControl->Cancel.load());
        return result;
    }

    void Snapshot() override { W.Snapshot(); }

    int AskFreeSpace(const QString &title, const QString &text, const QString &commandLinks) override
    {
        if (W.FRemote)
            return W.RemoteAsk(TElevFrame::FreeSpace, PackStrings({title, text, commandLinks})) == kFreeSpaceContinue
                       ? kFreeSpaceContinue
                       : kFreeSpaceCancel;
        TQuestionTurn turn(*W.FControl);
        if (!turn.Owned())
            return kFreeSpaceCancel;
        int32_t result = kFreeSpaceCancel;
        W.Sync([&] {
            ShowWindow();
            TTaskDialog task;
            task.Title = title;
            task.Text = text;
            task.Buttons = commandLinks;
            result = task.ExecuteNativeOrEmulate(0, kFreeSpaceCancel, TaskDialogFlags({tdfUseCommandLinks}), tiWarning,
                                                 tfiInformation, 0, 0, W.FfrmFileOpProg);
        });
        return result == kFreeSpaceCancel ? kFreeSpaceCancel : kFreeSpaceContinue;
    }

    void RestartDisplayTimer() override
    {
        W.Sync([&] {
            if (W.FfrmFileOpProg)
                W.FfrmFileOpProg->Timer1->start();
        });
    }

    // User-interface thread: the window stands, up to date, under the question.
    void ShowWindow()
    {
        // The worker waits for this call: its counters stand still.
        W.CaptureFigures();
        W.FlushSnapshot();
        if (W.FfrmFileOpProg && !W.FfrmFileOpProg->isVisible())
            W.FfrmFileOpProg->Timer1Timer();
    }

private:
    // User-interface thread.
    TDlgMessModalResult DisplayMessageLock(TLockingProcess &locking)
    {
        int modal = mrOk;
        if (locking.IsLocked()) {
            ShowWindow();
            modal = locking.ShowDialog();
        }
        switch (modal) {
        case mrOk:
            return dmmrOK;
        case mrCancel:
            return dmmrCancel;
        case mrRetry:
            return dmmrRetry;
        case TLockingProcess::mrIgnore:
            return locking.ShowDialogResultApplyToAll() ? dmmrIgnoreAll : dmmrIgnore;
        default:
            return dmmrNone;
        }
    }

    TtrdFileOperations &W;
};

TtrdFileOperations::TtrdFileOperations(TFileSystem *fs) : TtrdFileOperations(fs, nullptr) {}

TtrdFileOperations::TtrdFileOperations(TFileSystem *fs, std::unique_ptr<TElevationChannel> remoteUi)
    : FFS(fs ? fs : &TRealFileSystem::Instance()), FRemote(std::move(remoteUi))
{
    FreeOnTerminate = true;
    if (!FRemote) {
        InitGlobalVariables();
        if (TLRecyclePIDL)
            FRecycleDisplayName = GetDisplayNameFromAbsoluteID(TLRecyclePIDL);
        // No owner: the window has its own taskbar button and outlives no one.
        FfrmFileOpProg = new TfrmFileOpProgr();
        FfrmFileOpProg->SetCurrentThread(this);
    }
    FControl = Control();

    FQuestions = std::make_unique<TQuestionBridge>(*this);
    FWalkQuestions = FQuestions.get();
    FItems = std::make_unique<TFileOperationItems>(*FFS, *FQuestions, FControl->Cancel, Policies, FCounters);
    FWalk = std::make_unique<TFileOperationsWalk>(*FItems, *FFS, *FQuestions, FControl->Cancel, Policies, FCounters);
    FWalk->DoSelfElevation = [this] { DoSelfElevation(); };
    connect(&TTLLanguageManager::Instance(), &TTLLanguageManager::LanguageChanged, this,
            [this] { OnDKLCLanguageChanged(); });
    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setInterval(kSnapshotIntervalMs);
    connect(FSnapshotTimer, &QTimer::timeout, this, [this] {
        if (FSnapshotDirty.load())
            FlushSnapshot();
    });
    FSnapshotTimer->start();
}

TtrdFileOperations::~TtrdFileOperations()
{
    // Whatever the thread wrote is ours from here.
    HandOver();
    FSnapshotTimer->stop();
    TfrmFileOpProgr *window = FfrmFileOpProg;
    EndKind = EndKindOf(OperationKind);
    NbProblems = FCounters.NbProblems.load();
    ProblemItems = FCounters.ProblemItems();
    if (window)
        window->ShowDesktopAlert = ShowDesktopAlert;
    if (window && ActionToPerformAtTerminate) {
        window->LastActionToExecute = ActionToPerformAtTerminate;
        window->ExecuteTerminatingAction();
    }
    if (OnTerminateAction) {
        try {
            OnTerminateAction();
        } catch (...) {
        }
    }
    ListPaths.clear();
    ILFreeArray(ListFullPIDLs);
    for (PItemIDList p : std::as_const(ListPIDLsForShortCut))
        ILFree(p);
    ListPIDLsForShortCut.clear();
    PIDLFreeAndNil(DestPathPIDL);
    FWalk.reset();
    FItems.reset();
    // The window hides and shows the end alert.
    ThreadEnds();
    emit OperationEnded();
    FfrmFileOpProg = nullptr;
    if (window)
        window->deleteLater();
}

void TtrdFileOperations::SetCurDir(const QString &value)
{
    if (value.startsWith(u'/') && NativeDirectoryExists(value))
        FCurDir = QDir::cleanPath(value);
}

void TtrdFileOperations::SetVolumeNukesOnDeleteForTests(std::function<bool(const QString &path)> nukes)
{
    FItems->VolumeNukesOnDelete = std::move(nukes);
}

void TtrdFileOperations::HandOver()
{
    std::lock_guard<std::mutex> lock(FHandOver);
}

void TtrdFileOperations::Sync(const std::function<void()> &f)
{
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    // The call reaches the interface thread with nothing but this object: what
    // it runs is handed over under our own lock, where the sanitizer sees it.
    {
        std::lock_guard<std::mutex> lock(FHandOver);
        FPendingCall = &f;
    }
    QMetaObject::invokeMethod(this, "RunPendingCall", Qt::BlockingQueuedConnection);
    HandOver();
}

void TtrdFileOperations::RunPendingCall()
{
    const std::function<void()> *call = nullptr;
    {
        std::lock_guard<std::mutex> lock(FHandOver);
        call = std::exchange(FPendingCall, nullptr);
    }
    if (call) {
        try {
            (*call)();
        } catch (...) {
            // Nothing may escape into the event loop that runs the call.
        }
    }
    HandOver();
}

void TtrdFileOperations::Snapshot()
{
    // The worker does not wait for the window: a call into the interface
    // thread after every file would cost more than copying a small file.
    // The window's refresh timer shows the latest state.
    {
        std::lock_guard<std::mutex> lock(FSnapshotLock);
        FPendingSrc = FWalk->FichierSrcEnCours;
        FPendingDst = FWalk->FichierDstEnCours;
    }
    CaptureFigures();
    if (FRemote) {
        RemoteProgress();
        return;
    }
    FSnapshotDirty = true;
    // The pause button holds the operation here, between two steps.
    FControl->WaitWhilePaused();
}

void TtrdFileOperations::CaptureFigures()
{
    const TFigures f = FCounters.Figures();
    std::lock_guard<std::mutex> lock(FSnapshotLock);
    FPendingFigures = f;
}

void TtrdFileOperations::FlushSnapshot()
{
    // Cleared first: a snapshot taken while this one is shown is shown next.
    FSnapshotDirty = false;
    {
        std::lock_guard<std::mutex> lock(FSnapshotLock);
        FShownSrc = FPendingSrc;
        FShownDst = FPendingDst;
        FShownFigures = FPendingFigures;
    }
    UpdateForm();
}

void TtrdFileOperations::AskQuestion(TFileOpQuestion &question)
{
    if (FRemote) {
        question.Answer =
            TDlgMessModalResult(RemoteAsk(TElevFrame::Question, PackQuestion(question), &question.RenamedPath));
        if (question.Answer < dmmrNone || question.Answer > dmmrTryElevated)
            question.Answer = dmmrCancel;
        return;
    }
    TQuestionTurn turn(*FControl);
    if (!turn.Owned()) {
        question.Answer = dmmrCancel;
        return;
    }
    Sync([&] {
        FQuestions->ShowWindow();
        if (FQuestionScript) {
            FQuestionScript(question);
            return;
        }
        if (!FfrmFileOpProg) {
            question.Answer = dmmrCancel;
            return;
        }
        question.Answer = FfrmFileOpProg->DisplayMessage(question.Buttons, question.MsgType, question.Msg,
                                                         question.FileToRename, question.Title, QString(),
                                                         question.DefaultButton);
        // The Rename button leaves its choice in the dialog's shared variable;
        // it goes into this question's own record before anything else can
        // change it.
        question.RenamedPath = question.Answer == dmmrRename ? ConfirmDialogFileToRename : QString();
    });
}

void TtrdFileOperations::ShowError(const QString &text, const QString &title)
{
    TFileOpQuestion q;
    q.Kind = TFileOpQuestionKind::CreateDstDir;
    q.Msg = text;
    q.MsgType = dtError;
    q.Buttons = TBtnTypes{btOK};
    q.Title = title;
    AskQuestion(q);
}

void TtrdFileOperations::RouteNotAvailable()
{
    // Such a starter expected work to be done: the end alert must not call it a success.
    ++FCounters.NbProblems;
    ShowError(TLText("TLOpsTrdErrUnk"));
}

void TtrdFileOperations::Execute()
{
    try {
        FCounters.NbTotFiles = 0;
        FCounters.NbDoneFiles = 0;
        FCounters.VolDone = 0;
        if (UseSystemForFileOperationsForVistaUp && kShellFileOperationRoute)
            RouteNotAvailable();
        else if (UseSystemClipboard)
            ExecuteWithClipboard();
        else if (UseCmdFile)
            DoConsumeCmdFile(CmdFile);
        else
            RunOwnEngine();
    } catch (...) {
        // The end runs as after a normal end, and reports the failure.
        ++FCounters.NbProblems;
    }
    // The last state of the work, whatever the refresh timer saw.
    FCounters.TickLastUpdate = 0;
    CaptureFigures();
    Sync([this] { FlushSnapshot(); });
    NbProblems = FCounters.NbProblems.load();
    if (FRemote) {
        // The user's instance re-reads its panes on this.
        TElevFinished end;
        end.NbProblems = FCounters.NbProblems.load();
        end.Cancelled = Cancelled();
        end.ProblemItems = FCounters.ProblemItems();
        for (const TOperationItem &item : FWalk->arrFileList)
            if (item.Status != osDone && item.Status != osSkipped && end.Cancelled)
                ++end.NotDone;
        FRemote->Send(TElevFrame::Finished, PackFinished(end));
    }
    EveryOpAreDone = true;
    HandOver();
}

QString TtrdFileOperations::OperationWord(TOperationKind kind)
{
    switch (kind) {
    case okCopy:
        return TLText("TLOpsTrdCopy");
    case okMove:
        return TLText("TLOpsTrdMove");
    case okRecycle:
        return TLText("TLOpsTrdDeleteToBin");
    case okKill:
        return TLText("TLOpsTrdKill");
    case okCreateShortcut:
        return TLText("TLOpsTrdShortcut");
    }
    return QString();
}

QString TtrdFileOperations::SizeText(int64_t bytes)
{
    return GetFormattedSize(double(bytes), sfDynamic) + QStringLiteral(" (") + Grouped(bytes) + u' ' +
           TLText("TLUnitByte") + u')';
}

void TtrdFileOperations::InitCaption()
{
    sOperation = OperationWord(OperationKind);
}

void TtrdFileOperations::InitializeOp()
{
    FCounters.NbTotFiles = 0;
    FCounters.NbDoneFiles = 0;
    FCounters.VolTotal = 0;
    FCounters.VolDone = 0;
    FCounters.VolCurFile = 0;
    FCounters.CurrentFileProgress = 0;
    FCounters.CurrentFileSize = 1;
    FCounters.TickLastUpdate = 0;
    FWalk->FichierSrcEnCours.clear();
    FWalk->FichierDstEnCours.clear();
    {
        std::lock_guard<std::mutex> lock(FSnapshotLock);
        FPendingSrc.clear();
        FPendingDst.clear();
    }
    CaptureFigures();
    Sync([this] {
        FLastCalcDebitTime = 0;
        FLastCalcDebitVolume = 0;
        InitCaption();
        FlushSnapshot();
    });
}

bool TtrdFileOperations::CreateFolderWithParents(const QString &folder)
{
    struct stat st;
    QStringList missing;
    QString p = folder;
    while (p != u"/" && FFS->Lstat(N(p), &st) != 0) {
        missing.prepend(p);
        p = ParentOf(p);
    }
    for (const QString &m : std::as_const(missing))
        if (FFS->Mkdir(N(m), 0777) != 0 && errno != EEXIST)
            return false;
    return FFS->Stat(N(folder), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TtrdFileOperations::RepDest()
{
    // A refused destination leaves every item undone: a problem for the end report.
    if (DestPath.trimmed().isEmpty()) {
        ++FCounters.NbProblems;
        ShowError(TLText("TLErrDestPathNotSet"));
        return false;
    }
    if (DestPath.startsWith(QLatin1String("::{"))) {
        ++FCounters.NbProblems;
        ShowError(TLText("TLErrDestPathVirtual"));
        return false;
    }
    // Relative to this operation's own folder: the process's current folder
    // is shared by every operation running at the same time.
    const QString base = FCurDir.isEmpty() ? QDir::currentPath() : FCurDir;
    DestPath = QDir::cleanPath(QDir(base).absoluteFilePath(DestPath));
    if (NativeDirectoryExists(DestPath))
        return true;
    const TFileOpQuestionInfo info = FileOpQuestionInfo(TFileOpQuestionKind::CreateDstDir);
    TFileOpQuestion q;
    q.Kind = TFileOpQuestionKind::CreateDstDir;
    q.Msg = Filled(info.TextName, DestPath);
    q.MsgType = info.Type;
    q.Buttons = info.Buttons;
    AskQuestion(q);
    if (q.Answer == dmmrCancel) {
        // The user's own choice to stop: the operation was cancelled.
        FControl->SetCancel(true);
        return false;
    }
    if (CreateFolderWithParents(DestPath))
        return true;
    ++FCounters.NbProblems;
    ShowError(TLText("TLErrDestPathCannotCreate"), TLText("TLUnexpectedError"));
    return false;
}

void TtrdFileOperations::FirstPass()
{
    if (OperationKind == okRecycle)
        FCounters.VolTotal = ListPaths.size();
    if (OperationKind != okMove && OperationKind != okRecycle)
        return;
    const QString destDir = WithSeparator(DestPath);
    for (qsizetype i = ListPaths.size() - 1; i >= 0; --i) {
        if (Cancelled())
            break;
        const QString src = WithoutSeparator(ListPaths[i]);
        FWalk->FichierSrcEnCours = src;
        if (OperationKind == okMove) {
            const QString dst = destDir + NameOf(src);
            FWalk->FichierDstEnCours = dst;
            const TOperationStatus r = FItems->DoMoveFile(src, dst, true);
            if (r == osDone || r == osSkipped)
                ListPaths.removeAt(i);
        } else {
            FWalk->FichierDstEnCours.clear();
            if (FItems->DoRecycleFile(src, true) == osDone)
                ListPaths.removeAt(i);
        }
    }
}

void TtrdFileOperations::RunOwnEngine()
{
    FControl->ThreadRunning = true;
    InitializeOp();
    if (OperationKind != okRecycle && OperationKind != okKill) {
        if (!RepDest()) {
            ListPaths.clear();
            return;
        }
    }
    if ((OperationKind == okCopy || OperationKind == okMove) && !SrcAndDstPopulatedByCaller) {
        // A folder copied or moved into itself would feed on its own copy.
        // The folders are compared as the file system sees them, so that a
        // link on the way to the destination hides nothing. A copy lists a
        // top-level link's target; a move takes the link as itself. The
        // real disk answers: looking is no step of the work.
        const std::vector<TFileId> chain = FolderChainOf(TRealFileSystem::Instance(), DestPath);
        for (qsizetype i = ListPaths.size() - 1; i >= 0; --i) {
            const QString src = WithoutSeparator(ListPaths[i]);
            struct stat st;
            const int r = OperationKind == okCopy ? FFS->Stat(N(src), &st) : FFS->Lstat(N(src), &st);
            if (r != 0 || !S_ISDIR(st.st_mode) ||
                std::find(chain.begin(), chain.end(), TFileId{st.st_dev, st.st_ino}) == chain.end())
                continue;
            FCounters.AddProblem(src);
            ShowError(Filled(OperationKind == okCopy ? "TLOpsTrdErrCopyItem" : "TLOpsTrdErrMoveItem", src));
            ListPaths.removeAt(i);
        }
    }
    FCounters.NbTotFiles = ListPaths.size();
    if (!SrcAndDstPopulatedByCaller)
        FirstPass();
    FWalk->DoneBeforeList = FCounters.NbDoneFiles;
    const bool work = OperationKind == okCreateShortcut ? !ListPIDLsForShortCut.isEmpty() : !ListPaths.isEmpty();
    if (Cancelled() || !work)
        return;

    Sync([this] {
        FTickDebut = NowMs();
        FLastCalcDebitTime = FTickDebut;
        FLastCalcDebitVolume = FCounters.VolDone;
    });
    FCounters.TickLastUpdate = 0;
    FWalk->Kind = OperationKind;
    FWalk->ListPaths = ListPaths;
    FWalk->DestPath = DestPath;
    FWalk->CurDir = FCurDir;
    FWalk->SrcAndDstPopulatedByCaller = SrcAndDstPopulatedByCaller;
    FWalk->ListPIDLsForShortCut.clear();
    for (PItemIDList p : std::as_const(ListPIDLsForShortCut))
        FWalk->ListPIDLsForShortCut.append(p);
    if (OperationKind != okCreateShortcut) {
        // What the first pass did is both to do and done.
        FCounters.VolTotal = FCounters.VolDone.load();
        FWalk->PopulateFileList();
    }
    if (Cancelled())
        return;
    Snapshot();
    FWalk->ExecuteQueries();
}

void TtrdFileOperations::UpdateForm()
{
    TfrmFileOpProgr *w = FfrmFileOpProg;
    if (!w)
        return;
    const int64_t now = NowMs();
    const TFigures &f = FShownFigures;
    const int64_t volTotal = f.VolTotal;
    const int64_t volDone = f.VolDone;
    const int64_t curSize = f.CurrentFileSize;
    const int64_t curProgress = f.CurrentFileProgress;
    if (volTotal > 0)
        w->GgGenerale->setValue(int(std::clamp<int64_t>(volDone * 100 / volTotal, 0, 100)));
    if (curSize > 0)
        w->GgParFichier->setValue(int(std::clamp<int64_t>(curProgress * 100 / curSize, 0, 100)));
    // The caption moves with the overall bar: refreshed only with the texts,
    // it would show a figure up to a second old next to the bar's.
    if (volDone != 0)
        w->setWindowTitle(sOperation + u' ' + QString::number(w->GgGenerale->value()) + u'%');
    w->GgGenerale->setToolTip(w->windowTitle());

    const int64_t last = FCounters.TickLastUpdate;
    if (last != 0 && now - last <= 1000)
        return;

    w->lblNbFichiersTotal->setText(Filled("TLOpsTrdDlgItemsToDo", QString::number(f.NbTotFiles)));
    w->lblNbFichierExecutes->setText(Filled("TLOpsTrdDlgItemsDone", QString::number(f.NbDoneFiles)));
    w->lblFichierEnCours->setText(CompactLabel(w->lblFichierEnCours, "TLOpsTrdDlgFrom", FShownSrc));
    if (OperationKind == okKill)
        w->lblFichierEnCree->clear();
    else if (OperationKind == okRecycle)
        w->lblFichierEnCree->setText(Filled("TLOpsTrdDlgTo", FRecycleDisplayName));
    else
        w->lblFichierEnCree->setText(CompactLabel(w->lblFichierEnCree, "TLOpsTrdDlgTo", FShownDst));

    const QString dashes = QStringLiteral("--");
    if (volDone == 0) {
        w->setWindowTitle(TLText("TLOpsTrdDlgGather"));
        w->lblVitesseMoyenne->setText(Filled("TLOpsTrdDlgAvgSpeed", QStringLiteral("0")));
        w->lblTempsRestant->setText(Filled("TLOpsTrdDlgRemainTime", QStringLiteral("?")));
        w->lblVolumeTotal->setText(Filled("TLOpsTrdDlgVolToDo", SizeText(volTotal)));
        w->lblVolumeExecute->setText(Filled("TLOpsTrdDlgVolDone", QStringLiteral("0")));
        w->lblCurrentFileSize->setText(Filled("TLOpsTrdDlgCurSize", QStringLiteral("0")));
    } else {
        if (OperationKind == okCopy || OperationKind == okMove) {
            w->lblVolumeTotal->setText(Filled("TLOpsTrdDlgVolToDo", SizeText(volTotal)));
            w->lblVolumeExecute->setText(Filled("TLOpsTrdDlgVolDone", SizeText(volDone)));
            w->lblCurrentFileSize->setText(Filled("TLOpsTrdDlgCurSize", SizeText(f.VolCurFile)));
            const int64_t elapsed = now - FLastCalcDebitTime;
            if (elapsed / 1000 > 0) {
                const int64_t speed = CalcTransfertDebit(elapsed, volDone - FLastCalcDebitVolume);
                w->lblVitesseMoyenne->setText(Filled("TLOpsTrdDlgAvgSpeed", Grouped(speed)));
                FLastCalcDebitTime = now;
                FLastCalcDebitVolume = volDone;
                if (speed > 0)
                    w->lblTempsRestant->setText(Filled(
                        "TLOpsTrdDlgRemainTime", FormatRemainingTime(CalcRemainingTimeMs(volTotal - volDone, speed))));
            }
        } else {
            w->lblVolumeTotal->setText(Filled("TLOpsTrdDlgVolToDo", dashes));
            w->lblVolumeExecute->setText(Filled("TLOpsTrdDlgVolDone", dashes));
            w->lblCurrentFileSize->setText(Filled("TLOpsTrdDlgCurSize", dashes));
            w->lblVitesseMoyenne->setText(Filled("TLOpsTrdDlgAvgSpeed", dashes));
            w->lblTempsRestant->setText(Filled("TLOpsTrdDlgRemainTime", dashes));
        }
    }
    FCounters.TickLastUpdate = now;
}

void TtrdFileOperations::OnDKLCLanguageChanged()
{
    InitCaption();
    // The window's own re-read puts its fixed caption back: the snapshot
    // comes after it, so the new operation word shows at once.
    if (FfrmFileOpProg)
        FfrmFileOpProg->DKLCLanguageChanged();
    FCounters.TickLastUpdate = 0;
    FlushSnapshot();
}

bool StartFileOperationWorker(const std::function<void(TtrdFileOperations &worker)> &configure, bool background)
{
    auto *worker = new TtrdFileOperations();
    if (configure)
        configure(*worker);
    if (background) {
        worker->start();
        return true;
    }
    // The worker frees itself: the wait ends on its own signal, never by
    // looking at it.
    QEventLoop loop;
    QPointer<TtrdFileOperations> guard(worker);
    QObject::connect(worker, &TtrdFileOperations::OperationEnded, &loop, &QEventLoop::quit);
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->start();
    if (guard)
        loop.exec();
    return true;
}

namespace {

bool RefuseRequest()
{
    MessageBox(TLText("TLOpsTrdErrUnk"), MB_OK | MB_ICONERROR);
    return false;
}

// A file-system item of the namespace (not one of a virtual folder).
bool IsRealItem(PCItemIDList pidl)
{
    return pidl && !ILIsVirtual(pidl) && IsFileSystem(pidl) && GetPathNameFromAbsoluteID(pidl).startsWith(u'/');
}

bool EngineRequest(const TFileOperationRequest &request)
{
    TOperationKind kind = okCopy;
    switch (request.Operation) {
    case opCopy:
        kind = okCopy;
        break;
    case opMoveRename:
        kind = okMove;
        break;
    case opRecycle:
        kind = okRecycle;
        break;
    case opKill:
        kind = okKill;
        break;
    case opLink:
        kind = okCreateShortcut;
        break;
    default:
        return DefaultFileOperationRequest(request);
    }

    // Trash entries are recycled or deleted as the built-in handler does.
    TIDListArray trash;
    TIDListArray items;
    for (PItemIDList source : request.Sources) {
        if (!source)
            continue;
        TTrashEntry entry;
        if ((kind == okRecycle || kind == okKill) && ShellTrashEntryOf(source, &entry))
            trash.push_back(source);
        else
            items.push_back(source);
    }
    bool trashDone = true;
    if (!trash.empty()) {
        TFileOperationRequest part = request;
        part.Sources = trash;
        trashDone = DefaultFileOperationRequest(part);
    }
    if (items.empty())
        return !trash.empty() && trashDone;

    QString dest;
    if (kind == okCopy || kind == okMove || kind == okCreateShortcut) {
        if (!IsRealItem(request.Target))
            return RefuseRequest();
        dest = GetPathNameFromAbsoluteID(request.Target);
    }
    QStringList paths;
    if (kind != okCreateShortcut) {
        for (PItemIDList source : items) {
            if (!IsRealItem(source))
                return RefuseRequest();
            paths.append(GetPathNameFromAbsoluteID(source));
        }
    }
    const bool started = StartFileOperationWorker(
        [&](TtrdFileOperations &worker) {
            worker.OperationKind = kind;
            worker.ListPaths = paths;
            worker.DestPath = dest;
            worker.DestPathPIDL = ILClone(request.Target);
            if (kind == okCreateShortcut)
                for (PItemIDList source : items)
                    worker.ListPIDLsForShortCut.append(ILClone(source));
            if (!paths.isEmpty())
                worker.SetCurDir(ParentOf(WithoutSeparator(paths.front())));
        },
        request.Background);
    return started && trashDone;
}

} // namespace

void InstallFileOperationEngine()
{
    SetFileOperationRequestHandler(EngineRequest);
    // The drop route hands real items to the namespace's drop targets, which
    // give them back to this engine.
    RouteShellTransfersToRequests();
}
