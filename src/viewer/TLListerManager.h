// The main process's side of the viewer processes: starts every viewer as a
// process of the viewer executable ("-TLViewerIPC"), keeps one record per
// viewer, answers the viewers' requests over a per-user local socket and
// pushes the main window's events (skin, file, activation, language, media
// keys, quit) to them over the same connection.
//
// Everything here runs in the user-interface thread, the requests too: the
// server's sockets live in that thread, so a request is handled between two
// user-interface events and its answer is complete when it is written.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// The viewer process's executable, beside the main one. It alone maps the
// renderers' libraries, which the file manager's process never loads.
inline constexpr char TLViewerExecutableName[] = "trovelander-viewer";

class QLocalServer;
class QLocalSocket;
class QObject;
class QProcess;
class QWidget;
class TTLIPCMessage;

// One viewer process, owned by the manager through its list.
struct TIPCProcess
{
    TIPCProcess();
    ~TIPCProcess();
    TIPCProcess(const TIPCProcess &) = delete;
    TIPCProcess &operator=(const TIPCProcess &) = delete;

    // Identifier the viewer puts on each of its requests; unique per start,
    // without blanks.
    QString ID;
    // The launched process; null for a record whose start has not run.
    std::unique_ptr<QProcess> JvProcess;
    // Kept for the record's shape; nothing reads it.
    QString ProcessIPCServerName;
    QStringList FileList;
    // The viewer's main window as it reported it ("myhandle"): its X11 window
    // id where there is one; 0 until the viewer registered.
    uint64_t ProcessMainformHandle = 0;
    QPointer<QWidget> EmbedParent;
    bool Embedded = false;
    QString EmbedFilename;
    bool DeleteFileOnExit = false;
    // The viewer's connection, over which the manager pushes its events; set
    // when the viewer registers.
    QPointer<QLocalSocket> Channel;
    // The caption of the viewer's main form as the viewer last reported it.
    QString MainformTitle;
};
using PIPCProcess = TIPCProcess *;

// A window message for a viewer's main form: Msg is the message number
// (0x5F4..0x5F7 or WM_APPCOMMAND), with its two parameters.
struct TTLViewerMessage
{
    uint32_t Msg = 0;
    int64_t WParam = 0;
    int64_t LParam = 0;
};

// How a viewer process ended, as its terminate event reports it.
struct TTLViewerEnd
{
    // The file the viewer was showing: the file its host last gave it, else
    // the entry of its list it last named in its caption, else the first.
    QString FileName;
    // Ended by a signal (it crashed, or was killed from outside) or with a
    // non-zero exit code; a viewer closed by its user exits with 0.
    bool Failed = false;
    // The signal that ended it; 0 when it exited by itself.
    int Signal = 0;
    int ExitCode = 0;
};

class TTLListerManager
{
public:
    // Sender of the terminate events is the manager, of the close query the
    // host control.
    using TNotifyEvent = std::function<void(void *Sender)>;

    // ServerName: "TL_" and digits; empty for "TL_" and this process's id.
    explicit TTLListerManager(const QString &ServerName = QString());
    ~TTLListerManager();
    TTLListerManager(const TTLListerManager &) = delete;
    TTLListerManager &operator=(const TTLListerManager &) = delete;

    // Starts one viewer process for the listed files, embedded in EmbedParent
    // when one is given (a viewer already embedded there is ended first).
    // RunAs is not used. False when the process could not be started: its
    // record is removed again and LastStartError says why.
    bool CreateNewTLLister(const QStringList &FileList, bool RunAs, bool DeleteFilesOnExit, QWidget *EmbedParent,
                           const QString &SearchParams);
    QString LastStartError() const { return FLastStartError; }

    // Ends the viewers whose first file or embedded file is FileName (letter
    // case ignored), last first. With JustCloseIfEmbedded an embedded viewer
    // keeps running and is emptied instead.
    void DeleteProcess(const QString &FileName, bool JustCloseIfEmbedded);
    void DeleteProcess(int Index, bool JustCloseIfEmbedded);
    void Clear();
    void ClearButEmbedded();

    bool ContainsChild(const QWidget *Host) const;
    int ContainedChildIdx(const QWidget *Host) const;
    // Tells the viewer embedded in Host to show FileName; an empty name makes
    // it show nothing. The third argument is not used.
    void EmbeddedChangeFile(QWidget *Host, const QString &FileName, bool Unused = false);
    void EmbeddedOnActivate(QWidget *Host);
    void PostMessageToProcessByHost(const TTLViewerMessage &Message, QWidget *Host);
    void PostMessageToProcessByIndice(const TTLViewerMessage &Message, int Index);
    // Asks the viewer at Index to bring its window to the front (only the
    // viewer itself may raise its window).
    void RaiseProcess(int Index);
    // Sizes the viewer embedded in the host control whose native window is
    // Handle to the host's client area, without waiting for the viewer.
    void ResizeHandle(uint64_t Handle);
    void UpdateSkin(const QString &SkinName);
    void UpdateLang(int LanguageID);
    QString GetProcessMainformTitle(int Index) const;
    bool IsProcessEmbedded(int Index) const;
    QString GetProcessFilenameInHost(const QWidget *Host, bool FullPath) const;

    void SetOnProcessTerminate(TNotifyEvent Event) { FOnProcessTerminate = std::move(Event); }
    void SetOnEmbeddedProcessTerminate(TNotifyEvent Event) { FOnEmbeddedProcessTerminate = std::move(Event); }
    void SetOnEmbeddedProcessCloseQuery(TNotifyEvent Event) { FOnEmbeddedProcessCloseQuery = std::move(Event); }
    const TNotifyEvent &OnProcessTerminate() const { return FOnProcessTerminate; }
    const TNotifyEvent &OnEmbeddedProcessTerminate() const { return FOnEmbeddedProcessTerminate; }
    const TNotifyEvent &OnEmbeddedProcessCloseQuery() const { return FOnEmbeddedProcessCloseQuery; }
    // How the viewer whose end is being reported ended. Read it in the
    // terminate events: outside them, and for a detach, it says nothing
    // failed.
    const TTLViewerEnd &LastProcessEnd() const { return FLastProcessEnd; }

    // The viewer processes started and not yet removed, in start order.
    const QList<TIPCProcess *> &ProcessList() const { return FJvCreateProcessList; }

    // The server's name ("TL_" and this process's id) and the socket it
    // listens on; empty when no private folder for the socket could be had.
    QString ServerName() const { return FServerName; }
    QString ServerPath() const;
    // The program the viewers are started from: the viewer executable beside
    // this one unless changed (tests start the built program from their own
    // process; the main executable hands a viewer start on as well).
    void SetViewerExecutable(const QString &Path) { FViewerExecutable = Path; }
    QString ViewerExecutable() const;
    // Arguments of a viewer's command line, after the program.
    QStringList ViewerArguments(const TIPCProcess &Rec) const;

    // Answers one request as if it had come in from a viewer. The handler
    // behind the socket; public so that the protocol can be exercised on
    // records of our own making.
    void HandleRequest(const TTLIPCMessage &Request, TTLIPCMessage &Answer, QLocalSocket *From = nullptr);
    // Appends a record without starting a process (records of our own
    // making, for the handler); returns it.
    TIPCProcess &AddRecord(std::unique_ptr<TIPCProcess> Rec);
    // Whether a record's main form is a live window. By default: it
    // registered and its connection is open. Replaceable for records made
    // without a process.
    void SetWindowProbe(std::function<bool(const TIPCProcess &)> Probe) { FWindowProbe = std::move(Probe); }
    // Where pushed messages go. By default onto the record's connection.
    void SetPushSink(std::function<void(TIPCProcess &, const TTLIPCMessage &)> Sink) { FPushSink = std::move(Sink); }
    // Sees every request that came in over the socket, after its answer was
    // made (diagnostics).
    void SetRequestObserver(std::function<void(const TTLIPCMessage &)> Observer)
    {
        FRequestObserver = std::move(Observer);
    }
    void ObserveRequest(const TTLIPCMessage &Request) const
    {
        if (FRequestObserver)
            FRequestObserver(Request);
    }

private:
    bool IsMainformWindow(const TIPCProcess &Rec) const;
    int IndexOfHost(const QWidget *Host) const;
    int IndexOfID(const QString &ID) const;
    void Push(TIPCProcess &Rec, const TTLIPCMessage &Message);
    void PushMessage(TIPCProcess &Rec, const TTLViewerMessage &Message);
    void PushQuit(TIPCProcess &Rec);
    void ProcessEnded(QProcess *Process);
    void StartServer();
    void AcceptConnections();
    void ConnectionReadable(QLocalSocket *Socket);
    QString NewID();

    QList<TIPCProcess *> FJvCreateProcessList;
    std::unique_ptr<QLocalServer> FIPCSvr;
    std::unique_ptr<QObject> FContext; // owns the connections' signal hookups
    TNotifyEvent FOnProcessTerminate;
    TNotifyEvent FOnEmbeddedProcessTerminate;
    TNotifyEvent FOnEmbeddedProcessCloseQuery;
    QString FSearchParams;
    QString FServerName;
    QString FViewerExecutable;
    QString FLastStartError;
    std::function<bool(const TIPCProcess &)> FWindowProbe;
    std::function<void(TIPCProcess &, const TTLIPCMessage &)> FPushSink;
    std::function<void(const TTLIPCMessage &)> FRequestObserver;
    uint64_t FIDCounter = 0;
    QProcess *FEndingProcess = nullptr;
    TTLViewerEnd FLastProcessEnd;
};

// The process-wide manager, created on first use; ends with the process.
TTLListerManager &gTLListerManager();
// Whether the process-wide manager was ever made (so that shutting down does
// not create one just to clear it).
bool gTLListerManagerExists();
// Ends the process-wide manager (closing every viewer) before the
// application object goes.
void FreeTLListerManager();
