// The worker's two sides of an elevation: the user's instance writes the
// command file, starts the elevated instance and relays its questions and
// progress to its own window until it ends; the elevated instance replays
// the command file without windows, asking everything over the link.
#include "fileops/TLCmdFile.h"
#include "fileops/TLFileOpPaths.h"
#include "fileops/trdFileOperations.h"

#include "foundation/uUiThreadPost.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/TLSkins.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How often the elevated instance reports its progress at most.
constexpr int64_t kRemoteProgressMs = 100;
// How long the user's instance looks for news before it checks the
// elevator's process and its own cancel and pause buttons again.
constexpr int kRelayTickMs = 100;
// How long the elevated instance waits for the user's instance to greet it.
constexpr int kHelloTimeoutMs = 30000;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString OwnExecutable()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? FromNativePath(path, n) : QString();
}

std::mutex gEndedHandlerLock;
std::function<void()> &EndedHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Starts program with args, its input from /dev/null (an elevator without a
// graphical agent must not wait for a password on our terminal); 0 on failure.
pid_t Spawn(const QStringList &command)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : command)
        bytes.push_back(ToNativePath(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : 0;
}

// The entries of a work list that are still to be done.
int64_t PendingItems(const std::vector<TOperationItem> &items)
{
    return std::count_if(items.begin(), items.end(),
                         [](const TOperationItem &item) { return item.Status != osDone && item.Status != osSkipped; });
}

// The folder every destination of the list lies in.
QString CommonDestination(const std::vector<TOperationItem> &items)
{
    QString common;
    for (const TOperationItem &item : items) {
        const QString folder = fileops::ParentOf(item.Dst);
        if (common.isNull())
            common = folder;
        while (common != folder && common != QLatin1String("/") && !folder.startsWith(common + u'/'))
            common = fileops::ParentOf(common);
    }
    return common;
}

// What the replay is about to do, in one line: the kind, the items still to
// do and where they go (recycling and deleting go nowhere).
QString ElevatedSummary(TOperationKind kind, const std::vector<TOperationItem> &items)
{
    const QString count = QString::number(PendingItems(items));
    if (kind == okRecycle || kind == okKill)
        return TLFillPercentS(TLText("TLOpsTrdElevatedSummaryNoDest"),
                              {TtrdFileOperations::OperationWord(kind), count});
    return TLFillPercentS(TLText("TLOpsTrdElevatedSummary"),
                          {TtrdFileOperations::OperationWord(kind), count, CommonDestination(items)});
}

} // namespace

void SetElevatedOperationEndedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(gEndedHandlerLock);
    EndedHandler() = std::move(handler);
}

// ---------------------------------------------------------------------------
// The elevated instance

void TtrdFileOperations::DoConsumeCmdFile(const QString &CmdFilePath)
{
    FControl->ThreadRunning = true;
    QByteArray data;
    TOperationKind kind = okCopy;
    std::vector<TOperationItem> items;
    const TCmdFileRefusal refusal = ReadAndDeleteCmdFile(CmdFilePath, CmdFileInvokingUid(), data);
    if (refusal != TCmdFileRefusal::None || !DecodeCmdFile(data, kind, items)) {
        ++FCounters.NbProblems;
        ShowError(TLText("TLErrOperFailedRetry"), TLText("TLUnexpectedError"));
        return;
    }
    // Said before anything is touched, on the error output the elevator
    // hands on (the session's journal, or the terminal the program runs in),
    // so what was done with administrator rights can be told afterwards.
    std::fprintf(stderr, "Trovelander: %s\n", ToNativePath(ElevatedSummary(kind, items)).constData());
    std::fflush(stderr);
    OperationKind = kind;
    InitializeOp();
    FCounters.NbTotFiles = 0;
    FCounters.NbDoneFiles = 0;
    FCounters.VolDone = 0;
    FCounters.VolTotal = 0;
    for (const TOperationItem &item : items)
        FCounters.VolTotal += item.Size;
    FCounters.NbTotFiles = int64_t(items.size());
    FWalk->Kind = kind;
    FWalk->DestPath.clear();
    FWalk->CurDir.clear();
    FWalk->ListPaths.clear();
    FWalk->ListPIDLsForShortCut.clear();
    FWalk->DoneBeforeList = 0;
    // As read: no destination check, no listing, no first pass.
    FWalk->arrFileList = std::move(items);
    Sync([this] {
        FTickDebut = NowMs() + 1;
        FLastCalcDebitTime = FTickDebut;
        FLastCalcDebitVolume = 0;
    });
    Snapshot();
    FWalk->ExecuteQueries();
}

int32_t TtrdFileOperations::RemoteAsk(TElevFrame type, const QByteArray &payload, QString *renamed)
{
    if (!FRemote || !FRemote->Send(type, payload)) {
        FControl->SetCancel(true);
        return dmmrCancel;
    }
    for (;;) {
        TElevFrame t;
        QByteArray p;
        if (FRemote->Receive(t, p, -1) != TElevationChannel::TRead::Frame) {
            // Nobody left to ask: the operation cannot go on.
            FControl->SetCancel(true);
            return dmmrCancel;
        }
        if (t == TElevFrame::Cancel) {
            FControl->SetCancel(true);
            continue;
        }
        if (t != TElevFrame::Answer)
            continue;
        int32_t answer = dmmrCancel;
        QString chosen;
        if (!UnpackAnswer(p, answer, chosen))
            return dmmrCancel;
        if (renamed)
            *renamed = chosen;
        return answer;
    }
}

void TtrdFileOperations::RemoteProgress()
{
    const int64_t now = NowMs();
    if (FCounters.TickLastUpdate == 0 || now - FLastRemoteProgress >= kRemoteProgressMs) {
        FLastRemoteProgress = now;
        TElevProgress p;
        {
            std::lock_guard<std::mutex> lock(FSnapshotLock);
            p.Src = FPendingSrc;
            p.Dst = FPendingDst;
            p.Figures = FPendingFigures;
        }
        FRemote->Send(TElevFrame::Progress, PackProgress(p));
    }
    PollRemoteControl();
}

void TtrdFileOperations::PollRemoteControl()
{
    for (;;) {
        TElevFrame t;
        QByteArray p;
        // While paused, the walk waits here for Resume or Cancel.
        const TElevationChannel::TRead r = FRemote->Receive(t, p, FRemotePaused ? -1 : 0);
        if (r == TElevationChannel::TRead::Timeout)
            return;
        if (r == TElevationChannel::TRead::Closed) {
            // The user's instance went away: nobody could answer a question.
            FControl->SetCancel(true);
            FRemotePaused = false;
            return;
        }
        if (t == TElevFrame::Cancel) {
            FControl->SetCancel(true);
            FRemotePaused = false;
        } else if (t == TElevFrame::Pause) {
            FRemotePaused = true;
        } else if (t == TElevFrame::Resume) {
            FRemotePaused = false;
        }
    }
}

void OperationFromCmdFile(const QString &CmdFile, std::function<void()> OnTerminate,
                          std::unique_ptr<TElevationChannel> remoteUi)
{
    auto *worker = new TtrdFileOperations(nullptr, std::move(remoteUi));
    worker->OnTerminateAction = std::move(OnTerminate);
    worker->UseCmdFile = true;
    worker->CmdFile = CmdFile;
    // The user's instance shows the end; this one has nothing to show.
    worker->ShowDesktopAlert = false;
    worker->start();
}

int RunElevatedOperation(const QString &cmdFile, const QString &socketPath, const QString &langFolder)
{
    // The worker's end travels to this thread: its receiver is made here.
    PrepareUiThreadPost();
    // The rights are here already: no question offers to raise them.
    TLSetElevationOffered(false);
    std::unique_ptr<TElevationChannel> link = ConnectElevationSocket(socketPath, CmdFileInvokingUid());
    TElevFrame type;
    QByteArray payload;
    int32_t language = 0;
    QString unused;
    if (!link || link->Receive(type, payload, kHelloTimeoutMs) != TElevationChannel::TRead::Frame ||
        type != TElevFrame::Hello || !UnpackAnswer(payload, language, unused)) {
        std::fprintf(stderr, "Trovelander: the elevated operation cannot reach the instance that started it.\n");
        return 2;
    }
    if (language > 0 && !langFolder.isEmpty())
        TLSetLanguage(language, langFolder);
    OperationFromCmdFile(
        cmdFile, [] { QCoreApplication::quit(); }, std::move(link));
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------
// The user's instance

void TtrdFileOperations::ElevationFailed(int64_t notDone, bool tell)
{
    FControl->AskedForElevation = false;
    if (notDone <= 0)
        return;
    FCounters.NbProblems += notDone;
    if (tell)
        ShowError(TLFillPercentS(TLText("TLOpsTrdElevationNotDone"), {QString::number(notDone)}),
                  TLText("TLUnexpectedError"));
}

void TtrdFileOperations::RelayFrame(TElevationChannel &channel, TElevFrame type, const QByteArray &payload,
                                    int64_t &remoteDone, bool &finished, TElevFinished &result)
{
    switch (type) {
    case TElevFrame::Progress: {
        TElevProgress p;
        if (!UnpackProgress(payload, p))
            return;
        FCounters.SetFigures(p.Figures);
        remoteDone = std::max<int64_t>(remoteDone, p.Figures.NbDoneFiles);
        {
            std::lock_guard<std::mutex> lock(FSnapshotLock);
            FPendingSrc = p.Src;
            FPendingDst = p.Dst;
        }
        CaptureFigures();
        FSnapshotDirty = true;
        return;
    }
    case TElevFrame::Question: {
        TFileOpQuestion q;
        if (!UnpackQuestion(payload, q)) {
            channel.Send(TElevFrame::Answer, PackAnswer(dmmrCancel));
            return;
        }
        AskQuestion(q);
        channel.Send(TElevFrame::Answer, PackAnswer(q.Answer, q.Answer == dmmrRename ? q.RenamedPath : QString()));
        return;
    }
    case TElevFrame::Nuke: {
        QStringList texts;
        const bool ok = UnpackStrings(payload, texts) && texts.size() == 1 && FWalkQuestions->AskNukeOnDelete(texts[0]);
        channel.Send(TElevFrame::Answer, PackAnswer(ok ? 1 : 0));
        return;
    }
    case TElevFrame::FreeSpace: {
        QStringList texts;
        int answer = IFileOpWalkQuestions::kFreeSpaceCancel;
        if (UnpackStrings(payload, texts) && texts.size() == 3)
            answer = FWalkQuestions->AskFreeSpace(texts[0], texts[1], texts[2]);
        channel.Send(TElevFrame::Answer, PackAnswer(answer));
        return;
    }
    case TElevFrame::Finished:
        finished = UnpackFinished(payload, result);
        return;
    default:
        return; // not one the elevated side sends
    }
}

void TtrdFileOperations::DoSelfElevation()
{
    // Until the elevated instance has reported, this window is only its stand-in.
    FControl->AskedForElevation = true;
    const int64_t pending = PendingItems(FWalk->arrFileList);

    const QString elevator = TLElevatorProgram();
    const QString exe = OwnExecutable();
    if (elevator.isEmpty() || exe.isEmpty()) {
        ElevationFailed(pending, true);
        return;
    }
    const QString cmdFile = WriteNewCmdFile(OperationKind, FWalk->arrFileList);
    if (cmdFile.isEmpty()) {
        ElevationFailed(pending, true);
        return;
    }
    // A refused or failed elevation leaves no list behind; a run that read
    // it has removed it already.
    const auto removeCmdFile = qScopeGuard([&] { ::unlink(ToNativePath(cmdFile).constData()); });
    TElevationServer server;
    if (!server.Listen()) {
        ElevationFailed(pending, true);
        return;
    }
    QString skin;
    Sync([&] { skin = SkinManager().CurrentSkinName(); });
    const pid_t child = Spawn({elevator, exe, QStringLiteral("-TLOperation"), cmdFile, server.Path(), skin});
    if (child <= 0) {
        ElevationFailed(pending, true);
        return;
    }

    std::unique_ptr<TElevationChannel> channel;
    bool exited = false;
    bool finished = false;
    bool cancelSent = false;
    bool paused = false;
    int64_t remoteDone = 0;
    TElevFinished result;
    const auto reap = [&](int options) {
        if (exited)
            return;
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(child, &st, options);
        } while (r < 0 && errno == EINTR);
        if (r == child || (r < 0 && errno == ECHILD))
            exited = true;
    };
    for (;;) {
        reap(WNOHANG);
        if (!channel) {
            if (exited)
                break;
            if (Cancelled() && !cancelSent) {
                // Still at the consent prompt: the user gave up waiting.
                ::kill(child, SIGTERM);
                cancelSent = true;
            }
            channel = server.Accept(child, kRelayTickMs);
            if (channel)
                channel->Send(TElevFrame::Hello, PackAnswer(TLCurrentLanguageID()));
            continue;
        }
        if (Cancelled() && !cancelSent)
            cancelSent = channel->Send(TElevFrame::Cancel);
        if (FControl->Paused() != paused) {
            paused = !paused;
            channel->Send(paused ? TElevFrame::Pause : TElevFrame::Resume);
        }
        TElevFrame type;
        QByteArray payload;
        const TElevationChannel::TRead r = channel->Receive(type, payload, kRelayTickMs);
        if (r == TElevationChannel::TRead::Closed)
            break;
        if (r == TElevationChannel::TRead::Timeout) {
            if (exited)
                break;
            continue;
        }
        RelayFrame(*channel, type, payload, remoteDone, finished, result);
    }
    // The other end has closed: its process is ending.
    reap(0);

    if (finished) {
        FControl->AskedForElevation = false;
        for (const QString &item : std::as_const(result.ProblemItems))
            FCounters.AddProblem(item);
        FCounters.NbProblems += std::max<int64_t>(0, result.NbProblems - result.ProblemItems.size());
        if (result.Cancelled)
            FControl->SetCancel(true);
    } else {
        // Refused consent (the elevator ends with 126 or 127), a failed start
        // or a crash: what the elevated instance did not report stays undone.
        const bool userCancelled = Cancelled();
        ElevationFailed(std::max<int64_t>(0, pending - remoteDone), !userCancelled);
    }
    if (channel) {
        // It ran: folders may have changed under the panes.
        std::function<void()> ended;
        {
            std::lock_guard<std::mutex> lock(gEndedHandlerLock);
            ended = EndedHandler();
        }
        if (ended)
            Sync(ended);
    }
}
