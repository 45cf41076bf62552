/*
 * Starts viewer programs as child processes, keeps one heap record for each and talks to them over
 * a local socket. Requests arrive as frames on a connection, pass through HandleRequest and are
 * answered on the same socket; events travel the other way through Push. A viewer has to register
 * its window handle before most steps treat it as live, and that registration also ties its socket
 * to its record. DeleteProcess(int, bool) is the one place where records leave the list. Handlers
 * and waits can change the list in between, so code here looks records up again by identifier,
 * host or index instead of holding on to them.
 */
#include "viewer/TLListerManager.h"

#include "ui/TLSkins.h"
#include "viewer/TLViewerIPC.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QWidget>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// How long a viewer asked to quit may take before it is killed.
constexpr int kQuitWaitMs = 300;
// Upper bound in milliseconds on the wait after a kill, so that ending a viewer cannot block the
// caller without limit.
constexpr int kReapWaitMs = 1000;
// A viewer's window caption is reported at most this long.
constexpr int kMaxTitle = 255;

// Null until gTLListerManager() first runs and again after FreeTLListerManager().
std::unique_ptr<TTLListerManager> gManager;

// One viewer's connection: collects bytes into frames and hands each request
// to the manager. Requests of one connection are handled one at a time, also
// when a handler runs a nested event loop and more bytes arrive meanwhile.
class TViewerConnection : public QObject
{
public:
    // The socket is the parent of this object, so both go together and nobody else has to delete
    // the connection.
    TViewerConnection(TTLListerManager &owner, QLocalSocket *socket) : QObject(socket), FOwner(owner), FSocket(socket)
    {
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this] { Pump(); });
        // Deleting the socket also deletes this object with its unread bytes, and turns the
        // QPointer in the viewer's record to null.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void Pump()
    {
        // A readyRead that arrives while a request is being handled returns here without reading.
        // Its bytes are not lost: they stay in the socket until the outer loop comes round to
        // readAll() again.
        if (FBusy)
            return;
        FBusy = true;
        QPointer<QLocalSocket> socket = FSocket;
        while (socket && socket->state() == QLocalSocket::ConnectedState) {
            FBuffer.append(socket->readAll());
            TTLIPCMessage request;
            const TTLIPCTake take = TLTakeIPCFrame(FBuffer, request);
            // What has arrived so far stays in FBuffer, so one frame may be spread over several
            // readyRead signals.
            if (take == TTLIPCTake::ipcNeedMore)
                break;
            if (take == TTLIPCTake::ipcMalformed || request.Kind != TTLIPCKind::ipcRequest) {
                // Where the next frame starts is unknown now: nothing more
                // from this peer is believed.
                FBuffer.clear();
                // abort() drops the connection at once, without waiting for pending writes.
                socket->abort();
                break;
            }
            TTLIPCMessage answer;
            FOwner.HandleRequest(request, answer, socket);
            FOwner.ObserveRequest(request);
            if (socket && socket->state() == QLocalSocket::ConnectedState) {
                // Messages pushed to this viewer inside HandleRequest, such as the resize after
                // embedding, are already written to the socket, so they reach the viewer ahead of
                // this answer.
                socket->write(TLEncodeIPCFrame(answer));
                socket->flush();
            }
        }
        FBusy = false;
    }

    TTLListerManager &FOwner;
    QLocalSocket *FSocket;
    QByteArray FBuffer;
    bool FBusy = false;
};

// The file a viewer shows, as far as this side knows it: a host names
// every file it gives; a free viewer names its file in its caption as it
// walks its list.
QString ShownFile(const TIPCProcess &Rec)
{
    if (!Rec.EmbedFilename.isEmpty())
        return Rec.EmbedFilename;
    // The caption is compared with bare file names. With the list "/a/x.png", "/b/y.png" and the
    // caption "y.png" the result is "/b/y.png"; if two folders hold the same name, the earlier
    // entry wins.
    for (const QString &file : Rec.FileList)
        if (!Rec.MainformTitle.isEmpty() && QFileInfo(file).fileName() == Rec.MainformTitle)
            return file;
    // No match falls back to the first entry, and a record without any files to its caption, which
    // may be empty.
    return Rec.FileList.isEmpty() ? Rec.MainformTitle : Rec.FileList.first();
}

} // namespace

TIPCProcess::TIPCProcess() = default;
TIPCProcess::~TIPCProcess() = default;

// FContext has to exist before StartServer runs, because the server's signal is connected with it
// as the context object.
TTLListerManager::TTLListerManager(const QString &ServerName) : FContext(std::make_unique<QObject>())
{
    // A name that TLIsViewerServerName rejects, the empty default included, is replaced: process
    // 4711 gets "TL_4711".
    FServerName =
        TLIsViewerServerName(ServerName) ? ServerName : QStringLiteral("TL_") + QString::number(qint64(::getpid()));
    StartServer();
}

TTLListerManager::~TTLListerManager()
{
    // Viewers go first, while their sockets are still open to carry the quit message. The server
    // owns the accepted sockets, so resetting it earlier would destroy them and every viewer would
    // be killed without being asked.
    Clear();
    if (FIPCSvr) {
        FIPCSvr->close();
        FIPCSvr.reset();
    }
    FContext.reset();
}

QString TTLListerManager::ServerPath() const
{
    return FIPCSvr && FIPCSvr->isListening() ? FIPCSvr->fullServerName() : QString();
}

void TTLListerManager::StartServer()
{
    // Each early return below leaves FIPCSvr null. The manager still exists then, but ServerPath()
    // is empty and no viewer can connect.
    const QString path = TLViewerSocketPath(FServerName);
    if (path.isEmpty())
        return;
    {
        // A live server at the path belongs to someone else: leave it.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return;
        }
    }
    // What is left there is a crashed process's socket in our own folder.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    // Has to be set before listen(), since the access rights are applied when the socket is
    // created.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return;
    QObject::connect(server.get(), &QLocalServer::newConnection, FContext.get(), [this] { AcceptConnections(); });
    // Stored only after listen() succeeded, so a failed start leaves no half-made server behind.
    FIPCSvr = std::move(server);
}

void TTLListerManager::AcceptConnections()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    // Each connection object belongs to its socket, which is why the pointer from new is not kept.
    while (QLocalSocket *socket = FIPCSvr->nextPendingConnection())
        new TViewerConnection(*this, socket);
}

QString TTLListerManager::ViewerExecutable() const
{
    if (!FViewerExecutable.isEmpty())
        return FViewerExecutable;
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(TLViewerExecutableName);
}

QStringList TTLListerManager::ViewerArguments(const TIPCProcess &Rec) const
{
    // The order is fixed: marker, delete flag, server name, identifier, embedding flag. A viewer
    // without a host whose files are to be deleted gets "-TLViewerIPC -1 TL_4711 <ID> 0". The
    // files are not passed here; the viewer fetches them with its "list" request.
    return {QStringLiteral("-TLViewerIPC"), Rec.DeleteFileOnExit ? QStringLiteral("-1") : QStringLiteral("0"),
            FServerName, Rec.ID, Rec.EmbedParent ? QStringLiteral("1") : QStringLiteral("0")};
}

QString TTLListerManager::NewID()
{
    // The moment of the start as a day count, and a counter, because two
    // starts can fall into the same moment.
    const double days = double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
    // Half a day after the epoch, the first start gives 43200000 / 86400000 + 25569 =
    // "25569.5000000000_1". The counter is raised before use and never reset, so it alone keeps
    // the identifiers of one manager distinct.
    return QString::number(days, 'f', 10) + QLatin1Char('_') + QString::number(++FIDCounter);
}

// The record enters the list before the process starts, so that the viewer's identifier is already
// known when its first request comes in. Success means only that the process is running; the
// viewer registers its window later, through HandleRequest.
bool TTLListerManager::CreateNewTLLister(const QStringList &FileList, bool /*RunAs*/, bool DeleteFilesOnExit,
                                         QWidget *EmbedParent, const QString &SearchParams)
{
    // One value serves all viewers: whichever asks for "searchparams" gets those of the latest
    // start.
    FSearchParams = SearchParams;
    FLastStartError.clear();
    // A host never shows two viewers.
    if (EmbedParent)
        for (int i = int(FJvCreateProcessList.size()) - 1; i >= 0; --i)
            if (i < FJvCreateProcessList.size() && FJvCreateProcessList[i]->EmbedParent == EmbedParent)
                DeleteProcess(i, false);

    auto owned = std::make_unique<TIPCProcess>();
    owned->ID = NewID();
    owned->FileList = FileList;
    owned->EmbedParent = EmbedParent;
    owned->DeleteFileOnExit = DeleteFilesOnExit;
    TIPCProcess &rec = AddRecord(std::move(owned));

    auto *proc = new QProcess;
    // The record owns the process from here on, so the failure path below frees both through
    // DeleteProcess.
    rec.JvProcess.reset(proc);
    proc->setProgram(ViewerExecutable());
    proc->setArguments(ViewerArguments(rec));
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    // A viewer never outlives the main process, even when that one is killed.
    proc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The process pointer serves as the key, because list indexes shift as other viewers end.
    QObject::connect(proc, &QProcess::finished, FContext.get(), [this, proc] { ProcessEnded(proc); });
    proc->start();
    // Blocks the calling thread for up to ten seconds. QProcess emits no finished signal for a
    // program that never started, so ProcessEnded will not clean up and it has to happen here.
    if (!proc->waitForStarted(10000)) {
        // Has to be read before DeleteProcess, which destroys the process object.
        FLastStartError = proc->errorString();
        const int idx = int(FJvCreateProcessList.indexOf(&rec));
        if (idx >= 0)
            DeleteProcess(idx, false);
        return false;
    }
    return true;
}

void TTLListerManager::DeleteProcess(const QString &FileName, bool JustCloseIfEmbedded)
{
    // Running backwards keeps the remaining indexes valid after a removal. The check against the
    // size covers a list that shrank by more than one entry during a call.
    for (int i = int(FJvCreateProcessList.size()) - 1; i >= 0; --i) {
        if (i >= FJvCreateProcessList.size())
            continue;
        const TIPCProcess *r = FJvCreateProcessList[i];
        // Only the first entry of a list counts: "/tmp/A.PNG" finds a viewer started with
        // "/tmp/a.png", but not one that has it as its second file.
        const bool first = !r->FileList.isEmpty() && r->FileList.first().compare(FileName, Qt::CaseInsensitive) == 0;
        const bool shown = !r->EmbedFilename.isEmpty() && r->EmbedFilename.compare(FileName, Qt::CaseInsensitive) == 0;
        if (first || shown)
            DeleteProcess(i, JustCloseIfEmbedded);
    }
}

// Ends one viewer: ask it to quit, wait briefly, kill it if needed, then free the record. An index
// out of range is ignored. The call can block for both wait times, about 1.3 seconds, for a viewer
// that does not react.
void TTLListerManager::DeleteProcess(int Index, bool JustCloseIfEmbedded)
{
    if (Index < 0 || Index >= FJvCreateProcessList.size())
        return;
    TIPCProcess *r = FJvCreateProcessList[Index];
    if (JustCloseIfEmbedded && r->Embedded) {
        EmbeddedChangeFile(r->EmbedParent, QString());
        return;
    }
    // Out of the list first: whatever runs while we wait below finds the
    // record gone.
    FJvCreateProcessList.removeAt(Index);
    // Takes over ownership from the raw list pointer; record and process are freed when this
    // function returns.
    std::unique_ptr<TIPCProcess> owned(r);
    if (QProcess *proc = owned->JvProcess.get()) {
        // Ends brought about here are not reported: with the hookup cut, ProcessEnded does not run
        // and no terminate event follows.
        QObject::disconnect(proc, nullptr, FContext.get(), nullptr);
        if (proc->state() != QProcess::NotRunning) {
            bool ended = false;
            // A viewer that has not registered cannot receive the quit message, so it is killed
            // without the first wait.
            if (IsMainformWindow(*owned)) {
                PushQuit(*owned);
                ended = proc->waitForFinished(kQuitWaitMs);
            }
            if (!ended) {
                proc->kill();
                // A killed child ends at once; this only collects it.
                proc->waitForFinished(kReapWaitMs);
            }
        }
        // The launcher whose end signal is being delivered goes once that
        // signal is done; any other goes now (reaping a killed child).
        if (proc == FEndingProcess) {
            // Destroying a QProcess from within its own finished signal would pull it away under
            // the code still emitting. Releasing the pointer leaves the deletion to the event loop
            // alone.
            proc->deleteLater();
            (void)owned->JvProcess.release();
        }
    }
    if (owned->Channel)
        owned->Channel->disconnectFromServer();
}

void TTLListerManager::Clear()
{
    for (int i = int(FJvCreateProcessList.size()) - 1; i >= 0; --i)
        DeleteProcess(i, false);
}

// Embedded is set by the viewer's own request, not by the start, so a viewer meant for a host that
// has not yet asked to be embedded is ended too.
void TTLListerManager::ClearButEmbedded()
{
    for (int i = int(FJvCreateProcessList.size()) - 1; i >= 0; --i)
        if (i < FJvCreateProcessList.size() && !FJvCreateProcessList[i]->Embedded)
            DeleteProcess(i, false);
}

int TTLListerManager::IndexOfHost(const QWidget *Host) const
{
    // Without this check a null host would match the first free viewer, whose EmbedParent is null
    // as well.
    if (!Host)
        return -1;
    for (int i = 0; i < FJvCreateProcessList.size(); ++i)
        if (FJvCreateProcessList[i]->EmbedParent == Host)
            return i;
    return -1;
}

int TTLListerManager::IndexOfID(const QString &ID) const
{
    for (int i = 0; i < FJvCreateProcessList.size(); ++i)
        if (FJvCreateProcessList[i]->ID == ID)
            return i;
    return -1;
}

bool TTLListerManager::ContainsChild(const QWidget *Host) const
{
    return IndexOfHost(Host) >= 0;
}

int TTLListerManager::ContainedChildIdx(const QWidget *Host) const
{
    return IndexOfHost(Host);
}

void TTLListerManager::EmbeddedChangeFile(QWidget *Host, const QString &FileName, bool /*Unused*/)
{
    const int idx = IndexOfHost(Host);
    if (idx < 0)
        return;
    TIPCProcess &r = *FJvCreateProcessList[idx];
    if (!IsMainformWindow(r))
        return;
    // The message carries no name; it only tells the viewer that there is a new one, which the
    // "filename" request reads from this field. It therefore has to be stored before the push.
    r.EmbedFilename = FileName;
    PushMessage(r, TTLViewerMessage{kTLWMUserBase + kTLViewerMsgFile, 0, 0});
}

void TTLListerManager::EmbeddedOnActivate(QWidget *Host)
{
    const int idx = IndexOfHost(Host);
    if (idx >= 0 && IsMainformWindow(*FJvCreateProcessList[idx]))
        PushMessage(*FJvCreateProcessList[idx], TTLViewerMessage{kTLWMUserBase + kTLViewerMsgActivate, 0, 0});
}

void TTLListerManager::PostMessageToProcessByHost(const TTLViewerMessage &Message, QWidget *Host)
{
    const int idx = IndexOfHost(Host);
    if (idx >= 0)
        PushMessage(*FJvCreateProcessList[idx], Message);
}

void TTLListerManager::PostMessageToProcessByIndice(const TTLViewerMessage &Message, int Index)
{
    if (Index >= 0 && Index < FJvCreateProcessList.size())
        PushMessage(*FJvCreateProcessList[Index], Message);
}

void TTLListerManager::RaiseProcess(int Index)
{
    if (Index < 0 || Index >= FJvCreateProcessList.size())
        return;
    TTLIPCMessage m;
    m.Kind = TTLIPCKind::ipcPush;
    m.ID = QString::fromLatin1(kTLPushRaise);
    Push(*FJvCreateProcessList[Index], m);
}

// Needs the host's window to be native already. Only the first record with a matching host is
// considered, and it gets a message only once it is embedded and live.
void TTLListerManager::ResizeHandle(uint64_t Handle)
{
    if (Handle == 0)
        return;
    for (TIPCProcess *r : FJvCreateProcessList) {
        QWidget *host = r->EmbedParent;
        // internalWinId() gives 0 for a host without a native window, whereas winId() would create
        // one just for this comparison.
        if (!host || uint64_t(host->internalWinId()) != Handle)
            continue;
        if (r->Embedded && IsMainformWindow(*r)) {
            TTLIPCMessage m;
            m.Kind = TTLIPCKind::ipcPush;
            m.ID = QString::fromLatin1(kTLPushResize);
            m.SetText(QStringLiteral("width"), QString::number(host->width()));
            m.SetText(QStringLiteral("height"), QString::number(host->height()));
            Push(*r, m);
        }
        return;
    }
}

// The name is not sent. A viewer asking for "skin" gets what SkinManager() holds at that moment,
// so the new skin has to be current there before this call.
void TTLListerManager::UpdateSkin(const QString & /*SkinName*/)
{
    for (TIPCProcess *r : FJvCreateProcessList)
        PushMessage(*r, TTLViewerMessage{kTLWMUserBase + kTLViewerMsgSkin, 0, 0});
}

void TTLListerManager::UpdateLang(int LanguageID)
{
    for (TIPCProcess *r : FJvCreateProcessList)
        PushMessage(*r, TTLViewerMessage{kTLWMUserBase + kTLViewerMsgLang, LanguageID, 0});
}

QString TTLListerManager::GetProcessMainformTitle(int Index) const
{
    if (Index < 0 || Index >= FJvCreateProcessList.size())
        return QString();
    return FJvCreateProcessList[Index]->MainformTitle.left(kMaxTitle);
}

bool TTLListerManager::IsProcessEmbedded(int Index) const
{
    if (Index < 0 || Index >= FJvCreateProcessList.size())
        return false;
    return FJvCreateProcessList[Index]->Embedded;
}

// Gives only the name set by EmbeddedChangeFile. A viewer still showing the files it was started
// with yields an empty string, as does a host without a viewer.
QString TTLListerManager::GetProcessFilenameInHost(const QWidget *Host, bool FullPath) const
{
    const int idx = IndexOfHost(Host);
    if (idx < 0)
        return QString();
    const QString &name = FJvCreateProcessList[idx]->EmbedFilename;
    return FullPath ? name : QFileInfo(name).fileName();
}

// The list holds plain pointers and owns what they point to until DeleteProcess takes it back. The
// returned reference survives growth of the list, but not removal of the record.
TIPCProcess &TTLListerManager::AddRecord(std::unique_ptr<TIPCProcess> Rec)
{
    TIPCProcess *r = Rec.release();
    FJvCreateProcessList.append(r);
    return *r;
}

// A handle alone is not enough, since it stays in the record after the connection has dropped.
bool TTLListerManager::IsMainformWindow(const TIPCProcess &Rec) const
{
    if (FWindowProbe)
        return FWindowProbe(Rec);
    return Rec.ProcessMainformHandle != 0 && Rec.Channel && Rec.Channel->state() == QLocalSocket::ConnectedState;
}

void TTLListerManager::Push(TIPCProcess &Rec, const TTLIPCMessage &Message)
{
    if (FPushSink) {
        FPushSink(Rec, Message);
        return;
    }
    // A viewer that has gone away misses the message; its end is reported
    // by its process.
    if (Rec.Channel && Rec.Channel->state() == QLocalSocket::ConnectedState) {
        Rec.Channel->write(TLEncodeIPCFrame(Message));
        Rec.Channel->flush();
    }
}

// Numbers travel as decimal text: UpdateLang(3) sends "wparam" as "3" and "lparam" as "0".
void TTLListerManager::PushMessage(TIPCProcess &Rec, const TTLViewerMessage &Message)
{
    TTLIPCMessage m;
    m.Kind = TTLIPCKind::ipcPush;
    m.ID = QString::fromLatin1(kTLPushMessage);
    m.SetText(QStringLiteral("msg"), QString::number(Message.Msg));
    m.SetText(QStringLiteral("wparam"), QString::number(Message.WParam));
    m.SetText(QStringLiteral("lparam"), QString::number(Message.LParam));
    Push(Rec, m);
}

void TTLListerManager::PushQuit(TIPCProcess &Rec)
{
    TTLIPCMessage m;
    m.Kind = TTLIPCKind::ipcPush;
    m.ID = QString::fromLatin1(kTLPushQuit);
    Push(Rec, m);
}

// Runs for viewers that end on their own. Everything the report needs is copied out before
// DeleteProcess frees the record, and the events fire afterwards, so a handler finds the viewer
// already gone from the list.
void TTLListerManager::ProcessEnded(QProcess *Process)
{
    int idx = -1;
    for (int i = int(FJvCreateProcessList.size()) - 1; i >= 0; --i)
        if (FJvCreateProcessList[i]->JvProcess.get() == Process) {
            idx = i;
            break;
        }
    if (idx < 0)
        return;
    const TIPCProcess &rec = *FJvCreateProcessList[idx];
    // A host destroyed earlier counts as none, because the QPointer is null by then; the end is
    // then reported as that of a free viewer.
    const bool hadHost = !rec.EmbedParent.isNull();
    TTLViewerEnd end;
    end.FileName = ShownFile(rec);
    // On a crash QProcess gives the signal as the exit code.
    if (Process->exitStatus() == QProcess::CrashExit)
        end.Signal = Process->exitCode();
    else
        end.ExitCode = Process->exitCode();
    // Signal 11 gives Signal 11, ExitCode 0 and Failed; a plain exit with 0 leaves all three
    // unset.
    end.Failed = end.Signal != 0 || end.ExitCode != 0;
    FEndingProcess = Process;
    DeleteProcess(idx, false);
    FEndingProcess = nullptr;
    FLastProcessEnd = end;
    if (hadHost) {
        // The two events exclude each other: an embedded viewer's end does not fall back to
        // FOnProcessTerminate when this handler is missing.
        if (FOnEmbeddedProcessTerminate)
            FOnEmbeddedProcessTerminate(this);
    } else if (FOnProcessTerminate) {
        FOnProcessTerminate(this);
    }
    FLastProcessEnd = TTLViewerEnd();
}

// One request may carry several keys, handled in the fixed order below. Registration comes before
// the steps that need a live window, so a viewer can send "myhandle" and "embedded" together.
void TTLListerManager::HandleRequest(const TTLIPCMessage &Request, TTLIPCMessage &Answer, QLocalSocket *From)
{
    Answer = TTLIPCMessage();
    Answer.Kind = TTLIPCKind::ipcAnswer;
    // This is the main process's id, not the identifier of the request.
    Answer.ID = QString::number(qint64(::getpid()));
    // Only our own viewers are answered: a peer that does not know a live
    // identifier learns nothing, not even the skin or the search.
    if (IndexOfID(Request.ID) < 0)
        return;
    // The record is looked up again after each step, because an event
    // handler may have removed it.
    const auto record = [&]() -> TIPCProcess * {
        const int idx = IndexOfID(Request.ID);
        return idx >= 0 ? FJvCreateProcessList[idx] : nullptr;
    };

    if (Request.Text(QStringLiteral("list")) == QLatin1String("ready")) {
        TIPCProcess *r = record();
        if (!r)
            return;
        // Two files become "list_0" and "list_1"; an empty list adds no keys.
        for (int i = 0; i < r->FileList.size(); ++i)
            Answer.SetText(QStringLiteral("list_") + QString::number(i), r->FileList[i]);
    }
    bool numberOk = false;
    const uint64_t handle = Request.Text(QStringLiteral("myhandle")).toULongLong(&numberOk);
    // Text that is no decimal number, or zero, leaves an earlier registration as it was.
    if (numberOk && handle != 0) {
        TIPCProcess *r = record();
        if (!r)
            return;
        r->ProcessMainformHandle = handle;
        // A request handed in without a socket keeps the channel the record already has.
        if (From)
            r->Channel = From;
    }
    if (Request.Text(QStringLiteral("embedded")) == QLatin1String("True")) {
        TIPCProcess *r = record();
        if (!r)
            return;
        if (IsMainformWindow(*r) && r->EmbedParent) {
            // Has to come before ResizeHandle below, which skips viewers that are not embedded.
            r->Embedded = true;
            // winId() makes the host native if it was not, so there is a real handle to send and
            // ResizeHandle can find the host by that same value.
            const uint64_t parent = uint64_t(r->EmbedParent->winId());
            Answer.SetText(QStringLiteral("parenthandle"), QString::number(parent));
            ResizeHandle(parent);
        }
    }
    if (Request.Text(QStringLiteral("detachingembeddedwindow")) == QLatin1String("ready")) {
        TIPCProcess *r = record();
        if (!r)
            return;
        if (IsMainformWindow(*r)) {
            // The ties to the host are cut before the event fires, so the handler sees the host as
            // free. When this viewer ends later, it is reported through FOnProcessTerminate.
            r->Embedded = false;
            r->EmbedParent = nullptr;
            r->EmbedFilename.clear();
            if (FOnEmbeddedProcessTerminate)
                FOnEmbeddedProcessTerminate(this);
            Answer.SetBool(QStringLiteral("detachingembeddedwindow"), true);
        }
    }
    if (Request.Text(QStringLiteral("closequery")) == QLatin1String("ready")) {
        TIPCProcess *r = record();
        if (!r)
            return;
        if (IsMainformWindow(*r)) {
            // The host decides about an embedded viewer; any other is told to close by a push. The
            // answer is true either way and says only that the query was taken. The handler may
            // remove the record, so r is not used after it.
            if (r->Embedded && r->EmbedParent && FOnEmbeddedProcessCloseQuery) {
                FOnEmbeddedProcessCloseQuery(r->EmbedParent.data());
            } else {
                TTLIPCMessage m;
                m.Kind = TTLIPCKind::ipcPush;
                m.ID = QString::fromLatin1(kTLPushClose);
                Push(*r, m);
            }
            Answer.SetBool(QStringLiteral("closequery"), true);
        }
    }
    if (Request.Text(QStringLiteral("skin")) == QLatin1String("ready")) {
        Answer.Clear();
        Answer.SetText(QStringLiteral("skin"), SkinManager().CurrentSkinName());
    }
    if (Request.Text(QStringLiteral("filename")) == QLatin1String("ready")) {
        TIPCProcess *r = record();
        if (!r)
            return;
        Answer.Clear();
        Answer.SetText(QStringLiteral("filename"), r->EmbedFilename);
    }
    if (Request.Text(QStringLiteral("searchparams")) == QLatin1String("ready")) {
        Answer.Clear();
        Answer.SetText(QStringLiteral("searchparams"), FSearchParams);
    }
    // The viewer's caption, so that the main window can name its viewers.
    if (Request.Has(QStringLiteral("title"))) {
        // An empty title is stored as well, since the key's presence is what counts. ShownFile
        // uses this caption to tell which file a free viewer had reached.
        if (TIPCProcess *r = record())
            r->MainformTitle = Request.Text(QStringLiteral("title")).left(kMaxTitle);
    }
}

TTLListerManager &gTLListerManager()
{
    // The first call also opens the server socket, through the constructor. There is no lock, so
    // it relies on being called from the user-interface thread.
    if (!gManager)
        gManager = std::make_unique<TTLListerManager>();
    return *gManager;
}

bool gTLListerManagerExists()
{
    return gManager != nullptr;
}

void FreeTLListerManager()
{
    // Blocks while each viewer is asked to quit or killed. A later gTLListerManager() would create
    // a new manager with a new server.
    gManager.reset();
}
