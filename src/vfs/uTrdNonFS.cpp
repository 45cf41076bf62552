/*
 * Runs one operation of an archive or server handler in a worker thread and links it to a progress
 * window. The constructor makes the window, Execute runs the operation and frees the handler, and
 * the destructor calls the end hooks, emits OperationEnded and lets the window go. Questions
 * travel through the dm fields: the worker fills them, Synchronize runs the dialog in the
 * user-interface thread, and the worker then reads the answer back. Progress takes the same road,
 * from the counters through ComputeNonFSProgress to the labels. Cancelling only raises a flag,
 * which the running code has to look at.
 */
#include "vfs/uTrdNonFS.h"

#include "fileops/frmFileOperationsProgress.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"
#include "ui/TLPathCompact.h"
#include "vfs/uBaseNonWinFS.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <exception>

namespace {

// One clock serves all workers. An empty function means the system time; the local static is built
// on first use.
std::function<int64_t()> &ClockHook()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t NowMs()
{
    if (ClockHook())
        return ClockHook()();
    return QDateTime::currentMSecsSinceEpoch();
}

// A server's files are downloaded and uploaded, not extracted and inserted.
TEndAlertKind EndKindOf(TThreadOperation op, TNonWinFSType handlerType)
{
    // The handler type is passed in because the handler itself no longer exists when the
    // destructor asks.
    const bool server = handlerType == nwtFTP;
    switch (op) {
    case opExtract:
        return server ? TEndAlertKind::Download : TEndAlertKind::Extract;
    case opInsert:
    case opAddToExisting:
        return server ? TEndAlertKind::Upload : TEndAlertKind::Insert;
    case opRenameItems:
        return TEndAlertKind::Rename;
    case opDeleteItems:
        return TEndAlertKind::Kill;
    case opCreateDir:
        return TEndAlertKind::CreateDir;
    }
    return TEndAlertKind::Other;
}

void SetLabel(QLabel *label, const char *name, const QString &value)
{
    if (label)
        label->setText(TLFillPercentS(TLText(name), {value}));
}

// Shortens the path to the space the translated caption leaves, so that the caption stays whole.
void SetCompactLabel(QLabel *label, const char *name, const QString &path)
{
    if (!label)
        return;
    // The caption is measured with an empty value. In a label 300 pixels wide with a caption of
    // 60, the path gets 240; a caption wider than the label leaves 0, not a negative width.
    const QString prefix = TLFillPercentS(TLText(name), {QString()});
    const int room = std::max(0, label->width() - label->fontMetrics().horizontalAdvance(prefix));
    label->setText(TLFillPercentS(TLText(name), {PathCompactPath(label->fontMetrics(), path, room, false)}));
}

} // namespace

// Turns a reason into dialog type, text and buttons without touching any window or worker. The
// collision and disk-full texts are built from FileName, while the other three take AnyMessage as
// it stands, so the caller must have set that first.
TNonFSQuestion BuildNonFSQuestion(TMsgReason Reason, const QString &FileName, const QString &AnyMessage,
                                  const QString &Log)
{
    TNonFSQuestion q;
    q.FileToRename = FileName;
    switch (Reason) {
    case msgExistingDestination:
        q.DlgType = dtConfirmation;
        q.Text = TLFillPercentS(TLText("TLOpsTrdErrCreateCollision"), {FileName});
        q.Buttons = {btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename};
        break;
    case msgNoDiskSpace:
        q.DlgType = dtError;
        q.Text = TLFillPercentS(TLText("TLOpsTrdErrFileDiskFullHint"), {FileName});
        q.Buttons = {btOK, btCancel, btRetry, btIgnore, btIgnoreAll};
        break;
    case msgSimpleMessageOK:
        q.DlgType = dtInformation;
        q.Text = AnyMessage;
        q.Buttons = {btOK};
        // The log button is offered only when there is a log to show; msgError does the same.
        if (!Log.isEmpty())
            q.Buttons << btViewLog;
        break;
    case msgConfirmation:
        q.DlgType = dtConfirmation;
        q.Text = AnyMessage;
        q.Buttons = {btYes, btNo};
        q.FileToRename.clear();
        break;
    case msgError:
        q.DlgType = dtError;
        q.Text = AnyMessage;
        q.Buttons = {btOK, btCancel};
        if (!Log.isEmpty())
            q.Buttons << btViewLog;
        break;
    }
    return q;
}

// Translates the answer for one collision. The two answers for all also change the caller's
// ActOnExistingDestination and DoOverwrite, so DecideExistingDestination settles later collisions
// without asking. Cancel is only reported here; the caller has to stop the run.
TExistingDestinationOutcome ApplyExistingDestinationAnswer(TDlgMessModalResult Answer, const QString &Destination,
                                                           const QString &RenamedTo,
                                                           TActionOnQuestion &ActOnExistingDestination,
                                                           bool &DoOverwrite)
{
    TExistingDestinationOutcome out;
    switch (Answer) {
    case dmmrYes:
        out.Write = true;
        out.Target = Destination;
        break;
    case dmmrYesToAll:
        ActOnExistingDestination = aqSilent;
        DoOverwrite = true;
        out.Write = true;
        out.Target = Destination;
        break;
    case dmmrNoToAll:
        ActOnExistingDestination = aqSilent;
        DoOverwrite = false;
        break;
    case dmmrRename:
        // A rename that came back without a name writes nothing.
        out.Write = !RenamedTo.isEmpty();
        out.Target = RenamedTo;
        break;
    case dmmrCancel:
        out.Cancel = true;
        break;
    default: // No, or the dialog closed
        break;
    }
    return out;
}

// Works from its input alone and keeps no state: the caller stores NewLastTickVolumeDone and
// passes it back next time.
TNonFSProgressFigures ComputeNonFSProgress(const TNonFSProgressInput &In)
{
    TNonFSProgressFigures f;
    // With a total below 1 the percentage keeps its default, which also avoids a division by zero.
    if (In.VolTotalToDo >= 1)
        f.OverallPercent = int(In.VolTotalDone * 100 / In.VolTotalToDo);
    // The position of an open stream takes precedence over the file counters, which serve when
    // there is no stream or its size is not known.
    if (In.HasStream && In.StreamSize > 0)
        f.ItemPercent = int(In.StreamPosition * 100 / In.StreamSize);
    else if (In.CurFileVolToHandle > 0)
        f.ItemPercent = int(In.CurFileVolDone * 100 / In.CurFileVolToHandle);
    f.NbFilesToHandleShown = std::max<int64_t>(1, In.NbFilesToHandle);
    f.NewLastTickVolumeDone = In.LastTickVolumeDone;
    // Whole seconds, cut off: 1999 ms count as 1. With 4194304 bytes done in 2000 ms, the speed is
    // 4096 / 2 = 2048 KB/s.
    const int64_t seconds = (In.NowMs - In.LastUpdateMs) / 1000;
    if (seconds >= 1) {
        f.SpeedComputed = true;
        f.SpeedKBps = (In.VolTotalDone - In.LastTickVolumeDone) / 1024 / seconds;
        f.NewLastTickVolumeDone = In.VolTotalDone;
        // A speed of 0 would divide by zero. Bytes divided by KB/s give roughly milliseconds,
        // taking 1024 as 1000: 20480000 bytes left at 2048 KB/s give 10000 ms.
        if (f.SpeedKBps >= 1) {
            f.RemainingComputed = true;
            f.RemainingMs = (In.VolTotalToDo - In.VolTotalDone) / f.SpeedKBps;
        }
    }
    return f;
}

QString FormatNonFSCount(int64_t Value)
{
    const QString group = QLocale::system().groupSeparator();
    const bool negative = Value < 0;
    // Negating the lowest 64-bit value directly would overflow, so 1 is added before the negation
    // and given back as unsigned: -5 becomes 4 + 1 = 5.
    const QString digits = QString::number(negative ? -(Value + 1) + 1ULL : uint64_t(Value));
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += group;
        out += digits.at(i);
    }
    return negative ? u'-' + out : out;
}

// Passing an empty function brings the system clock back. The hook has no lock, so set it while no
// worker is running.
void TTrdNonFS::SetClockForTests(std::function<int64_t()> Clock)
{
    ClockHook() = std::move(Clock);
}

// Must run in the user-interface thread, since it creates a widget.
TTrdNonFS::TTrdNonFS()
{
    Init();
    // Init leaves the caption alone, because a run over several archives calls it again for each
    // of them.
    sOperation.clear();
    // The worker deletes itself at its end, so a creator must not keep using the pointer after
    // start().
    FreeOnTerminate = true;
    // No owner: the window has its own taskbar button.
    FfrmNonFSOpProg = new TfrmFileOpProgr();
    FfrmNonFSOpProg->SetThreadRunning(false);
    FfrmNonFSOpProg->SetCurrentThread(this);
    connect(&TTLLanguageManager::Instance(), &TTLLanguageManager::LanguageChanged, this,
            [this] { OnDKLCLanguageChanged(); });
}

TTrdNonFS::~TTrdNonFS()
{
    // Execute frees the handler itself; one is still here only if the worker was destroyed without
    // getting that far. Exceptions are swallowed here and around the hooks below, because one
    // leaving a destructor would end the program.
    if (NonWinFSObject) {
        try {
            NonWinFSObject->CloseNonWinFS();
        } catch (...) {
        }
        delete NonWinFSObject;
        NonWinFSObject = nullptr;
    }
    EndKind = EndKindOf(Operation, FHandlerType);
    // The local copy outlives the member, which is cleared before the window is handed to
    // deleteLater.
    TfrmFileOpProgr *window = FfrmNonFSOpProg;
    if (window)
        window->ShowDesktopAlert = ShowDesktopAlert;
    if (OnTerminate) {
        try {
            OnTerminate(this);
        } catch (...) {
        }
    }
    if (ActionToPerformAtTerminate) {
        if (window)
            window->ExecuteTerminatingAction();
        try {
            ActionToPerformAtTerminate();
        } catch (...) {
        }
    }
    aSrcFullPath.reset();
    const bool onError = LastOperOnError.load();
    // The window hides and shows the end alert.
    ThreadEnds();
    // Listeners are told while the window still exists; its deletion is left to the event loop.
    emit OperationEnded(onError);
    FfrmNonFSOpProg = nullptr;
    if (window)
        window->deleteLater();
}

// Resets the counters, the messages and the log of one run. Password, overwrite decisions, paths
// and handler are kept. As dmLog is emptied, a caller that runs several archives must save it
// first and put it back afterwards.
void TTrdNonFS::Init()
{
    FSingleOpIsDone = false;
    LastOperOnError = false;
    NbFilesToHandle = 0;
    NbFilesDone = 0;
    VolTotalDone = 0;
    VolTotalToDo = 0;
    trdTickLastUpdate = 0;
    trdLastTickVolumeDone = 0;
    CurFileVolDone = 0;
    CurFileVolToHandle = 0;
    dmFilename.clear();
    dmDstFolder.clear();
    dmAnyMessage.clear();
    dmLog.clear();
    CurFilenameFrom.clear();
    CurFilenameTo.clear();
    CurStream = nullptr;
}

void TTrdNonFS::Execute()
{
    // The handler is gone by the end, when the alert's title is chosen.
    if (NonWinFSObject)
        FHandlerType = NonWinFSObject->NonWinFSType();
    Control()->ThreadRunning = true;
    SynchronizeUpdateForm();
    QString failure;
    bool failed = false;
    // An exception of the operation ends here and becomes a text for the user, so it does not
    // leave the thread function.
    try {
        RunOperation();
    } catch (const Exception &e) {
        failed = true;
        failure = e.Message();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = TLText("TLOpsTrdErrUnk");
    }
    if (failed) {
        dmAnyMessage = failure;
        // The handler goes before the question opens, so the window cannot read a stream position
        // from it while the user is answering. The second call further down then finds null
        // pointers and does nothing.
        FreeHandler();
        DisplayMessage(msgError, QString(), QString());
        LastOperOnError = true;
    }
    FreeHandler();
    FSingleOpIsDone = true;
}

// Must be used instead of a bare delete when a stream may be on display. UpdateForm holds the same
// lock while it reads CurStream, so once the pointer is cleared no reader can reach the object,
// and the delete needs no lock.
void TTrdNonFS::FreeHandler()
{
    {
        // The display may be reading the position object the handler owns.
        std::lock_guard lock(FStreamLock);
        CurStream = nullptr;
    }
    delete NonWinFSObject;
    NonWinFSObject = nullptr;
}

void TTrdNonFS::RunOperation()
{
    // Without a handler the run ends quietly and is not marked as an error.
    if (!NonWinFSObject)
        return;
    // May be null, for example when whole archives are unpacked. The handlers receive it as it is;
    // only the rename turns a null or empty list into an empty name.
    const QStringList *src = aSrcFullPath.get();
    switch (Operation) {
    case opExtract:
        NonWinFSObject->ExtractFiles(this, src, aContainerPath, adstFullPath, aNonFSRootDir);
        break;
    case opInsert:
        NonWinFSObject->InsertFiles(this, src, aContainerPath, adstFullPath);
        break;
    case opRenameItems:
        NonWinFSObject->RenameItemFocused(this, src && !src->isEmpty() ? src->first() : QString(), adstFullPath);
        break;
    case opDeleteItems:
        NonWinFSObject->DeleteItemsFromArc(this, src);
        break;
    case opAddToExisting:
        NonWinFSObject->AddItemsToExistingArc(this, src, false);
        break;
    case opCreateDir:
        // Creating a folder shares the adding method; the last argument tells the two apart.
        NonWinFSObject->AddItemsToExistingArc(this, src, true);
        break;
    }
}

// Called by the worker, which waits until the user has answered. The text for msgError,
// msgConfirmation and msgSimpleMessageOK must already be in dmAnyMessage, and a new name is left
// in dmRenamedTo.
TDlgMessModalResult TTrdNonFS::DisplayMessage(TMsgReason MsgType, const QString &FileName, const QString &DstFolder)
{
    dmMsgReason = MsgType;
    dmFilename = FileName;
    dmDstFolder = DstFolder;
    Synchronize([this] { DoDisplayMessage(); });
    return dmConfirmationAnswer;
}

void TTrdNonFS::DoDisplayMessage()
{
    dmConfirmationAnswer = dmmrNone;
    dmRenamedTo.clear();
    TfrmFileOpProgr *window = FfrmNonFSOpProg;
    if (!window) {
        // With no window to ask in, the answer is Cancel, so nothing is overwritten without
        // consent.
        dmConfirmationAnswer = dmmrCancel;
        return;
    }
    if (!window->isVisible())
        window->Timer1Timer();
    const TNonFSQuestion q = BuildNonFSQuestion(dmMsgReason, dmFilename, dmAnyMessage, dmLog);
    dmConfirmationAnswer = window->DisplayMessage(q.Buttons, q.DlgType, q.Text, q.FileToRename, dmLog, QString());
    if (dmConfirmationAnswer == dmmrRename)
        dmRenamedTo = ConfirmDialogFileToRename;
}

// Like DisplayMessage, but the caller chooses the buttons and the text instead of giving a reason.
// The current dmLog goes along with the question.
TDlgMessModalResult TTrdNonFS::DisplayMessageDirect(TBtnTypes Buttons, TDlgType DlgType, const QString &Text,
                                                    const QString &FileToRename, const QString &Title)
{
    Q_UNUSED(Title); // the question goes out without a title of its own
    dmButtons = Buttons;
    dmMsgType = DlgType;
    dmMsg = Text;
    dmFilename = FileToRename;
    Synchronize([this] { DoDisplayMessageDirect(); });
    return dmConfirmationAnswer;
}

void TTrdNonFS::DoDisplayMessageDirect()
{
    dmRenamedTo.clear();
    TfrmFileOpProgr *window = FfrmNonFSOpProg;
    if (!window) {
        dmConfirmationAnswer = dmmrCancel;
        return;
    }
    dmConfirmationAnswer = window->DisplayMessage(dmButtons, dmMsgType, dmMsg, dmFilename, dmLog, QString());
    if (dmConfirmationAnswer == dmmrRename)
        dmRenamedTo = ConfirmDialogFileToRename;
}

int TTrdNonFS::QueryPassWord()
{
    // Read here, in the worker that owns the handler.
    const QString arcName = NonWinFSObject ? NonWinFSObject->CurrentFileDealingWith : QString();
    // Starts as Cancel, which is what the caller gets when there is no window.
    int result = dmmrCancel;
    QString typed;
    Synchronize([this, &arcName, &result, &typed] {
        if (FfrmNonFSOpProg)
            result = FfrmNonFSOpProg->AskForPassword(arcName, typed);
    });
    // The stored password is replaced whatever the answer was, so the caller must look at the
    // result before using it.
    FPassWord = typed;
    return result;
}

// Asks about a destination that exists, unless an earlier answer for all has settled it. After No
// to all, ActOnExistingDestination is aqSilent and DoOverwrite false, so the next call returns
// Write = false at once.
TExistingDestinationOutcome TTrdNonFS::DecideExistingDestination(const QString &Destination)
{
    if (ActOnExistingDestination == aqSilent) {
        TExistingDestinationOutcome out;
        out.Write = DoOverwrite;
        out.Target = Destination;
        return out;
    }
    const TDlgMessModalResult answer = DisplayMessage(msgExistingDestination, Destination, QString());
    const TExistingDestinationOutcome out =
        ApplyExistingDestinationAnswer(answer, Destination, dmRenamedTo, ActOnExistingDestination, DoOverwrite);
    // This raises the cancel flag only; the caller still gets the outcome and has to stop by
    // itself.
    if (out.Cancel)
        TerminateThread();
    return out;
}

void TTrdNonFS::SynchronizeUpdateForm()
{
    Synchronize([this] { UpdateForm(); });
}

// Runs in the user-interface thread: the worker comes through SynchronizeUpdateForm.
void TTrdNonFS::UpdateForm()
{
    TfrmFileOpProgr *w = FfrmNonFSOpProg;
    TNonFSProgressInput in;
    in.VolTotalDone = VolTotalDone;
    in.VolTotalToDo = VolTotalToDo;
    in.NbFilesToHandle = NbFilesToHandle;
    in.NbFilesDone = NbFilesDone;
    in.CurFileVolToHandle = CurFileVolToHandle;
    in.CurFileVolDone = CurFileVolDone;
    {
        // Held while the position object is read, so FreeHandler cannot delete it in the middle.
        std::lock_guard lock(FStreamLock);
        if (const TNonFSStreamPosition *stream = CurStream.load()) {
            in.HasStream = true;
            in.StreamPosition = stream->StreamPosition();
            in.StreamSize = stream->StreamSize();
        }
    }
    in.NowMs = NowMs();
    in.LastUpdateMs = trdTickLastUpdate;
    in.LastTickVolumeDone = trdLastTickVolumeDone;
    const TNonFSProgressFigures f = ComputeNonFSProgress(in);
    trdLastTickVolumeDone = f.NewLastTickVolumeDone;
    trdTickLastUpdate = in.NowMs;
    if (!w)
        return;
    // The bars are set only when the figure changed, which spares needless repaints.
    if (w->GgGenerale && w->GgGenerale->value() != f.OverallPercent)
        w->GgGenerale->setValue(f.OverallPercent);
    if (w->GgParFichier && w->GgParFichier->value() != f.ItemPercent)
        w->GgParFichier->setValue(f.ItemPercent);
    // Read back from the bar, since QProgressBar ignores a value outside its range; the caption
    // then agrees with what the bar shows.
    const int overall = w->GgGenerale ? w->GgGenerale->value() : f.OverallPercent;
    const QString caption = sOperation + u' ' + QString::number(overall) + u'%';
    w->setWindowTitle(caption);
    if (w->GgGenerale)
        w->GgGenerale->setToolTip(caption);
    SetLabel(w->lblVolumeExecute, "TLOpsTrdDlgVolDone", FormatNonFSCount(in.VolTotalDone));
    SetLabel(w->lblNbFichiersTotal, "TLOpsTrdDlgItemsToDo", FormatNonFSCount(f.NbFilesToHandleShown));
    SetLabel(w->lblNbFichierExecutes, "TLOpsTrdDlgItemsDone", FormatNonFSCount(in.NbFilesDone));
    SetLabel(w->lblVolumeTotal, "TLOpsTrdDlgVolToDo", FormatNonFSCount(in.VolTotalToDo));
    SetLabel(w->lblCurrentFileSize, "TLOpsTrdDlgCurSize", FormatNonFSCount(in.CurFileVolToHandle));
    SetCompactLabel(w->lblFichierEnCours, "TLOpsTrdDlgFrom", CurFilenameFrom);
    SetCompactLabel(w->lblFichierEnCree, "TLOpsTrdDlgTo", CurFilenameTo);
    // Without a new figure the label keeps its last text instead of dropping to zero.
    if (f.SpeedComputed)
        SetLabel(w->lblVitesseMoyenne, "TLOpsTrdDlgAvgSpeed", FormatNonFSCount(f.SpeedKBps));
    if (f.RemainingComputed)
        SetLabel(w->lblTempsRestant, "TLOpsTrdDlgRemainTime", FormatRemainingTime(f.RemainingMs));
}

// Does not stop the thread: the flag takes effect when the running code next checks it.
void TTrdNonFS::TerminateThread()
{
    Control()->SetCancel(true);
}

void TTrdNonFS::OnDKLCLanguageChanged()
{
    UpdateForm();
    if (FfrmNonFSOpProg)
        FfrmNonFSOpProg->DKLCLanguageChanged();
}

// Starts the worker and returns when it has ended, true only if it reported no error. The worker
// frees itself, so Thread must not be used after this call.
bool StartNonFSThreadInForeground(TTrdNonFS *Thread, QWidget *MainWindow)
{
    if (!Thread)
        return false;
    // The window may be destroyed while the loop runs; the guarded pointer then turns null and the
    // enabling is skipped.
    QPointer<QWidget> main(MainWindow);
    if (main)
        main->setEnabled(false);
    QEventLoop loop;
    bool ended = false;
    // Starts as true so that a loop left without a report from the worker counts as a failure.
    bool onError = true;
    // Connected before start(), or a short run could end unheard. With the loop as context the
    // connection dies with it, so the captured locals cannot be used after this function returns.
    QObject::connect(Thread, &TTrdNonFS::OperationEnded, &loop, [&](bool error) {
        ended = true;
        onError = error;
        loop.quit();
    });
    Thread->start();
    // The worker's questions and progress arrive here as blocking calls; a
    // local loop answers them and keeps the interface painting.
    if (!ended)
        loop.exec();
    if (main)
        main->setEnabled(true);
    return !onError;
}
