// The single-instance guard: a main-window start that finds a running main
// window of the same version hands it its arguments, brings it to the front
// and ends instead of opening a second window.
//
// The running window listens on a local socket in the user's own runtime
// folder ($XDG_RUNTIME_DIR, else the program's private temporary folder),
// named after WdwClassName, readable by its owner only: another user can
// neither reach our instance nor stand in for it. Each request is one frame:
//   4-byte tag, 4-byte payload length (both little-endian), payload;
// the receiver answers one byte, 1 = accepted, 0 = refused.
//   - hand-over: tag WaterMark(); payload = the sender's argument list
//     (argv, entry 0 its program): a 4-byte count, then per argument a
//     4-byte length and its UTF-8 bytes. Sent as a list, not as one joined
//     text, so arguments holding quotes, tabs or newlines arrive intact.
//   - restore: tag SingleInstRestoreTag, no payload.
// A sender waits at most SendTimeoutMs() for each answer; a running window
// that does not answer in time counts as absent, so the user still gets a
// window.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

// Receives a handed-over argument list as tokens: entry 0 is the receiving
// program's own file name, then the sender's non-empty arguments.
using TSingleInstParamHandler = std::function<void(const QStringList &tokens)>;

// The tag of the restore request ("RSTR"); it carries no data.
constexpr uint32_t SingleInstRestoreTag = 0x52545352u;
// The largest payload a receiver reads; more closes the connection.
constexpr uint32_t SingleInstMaxPayload = 8u * 1024u * 1024u;

class TSingleInst
{
public:
    TSingleInst();
    virtual ~TSingleInst();
    TSingleInst(const TSingleInst &) = delete;
    TSingleInst &operator=(const TSingleInst &) = delete;

    // The identity of the main window: the socket's name.
    virtual QString WdwClassName() const;
    // The tag a hand-over must carry to be accepted.
    virtual uint32_t WaterMark() const;

    // The socket path for a name in the user's runtime folder; empty when no
    // private folder can be had (the guard then stays out of the way).
    static QString ServerPathFor(const QString &name);

    // Starting side. True when this process should open its own main window;
    // false when a running main window took the arguments.
    bool CanStartApp();
    bool CanStartApp(const QStringList &arguments);
    // A connected socket to a running main window of our identity (the plain
    // name, else the name + ".UnicodeClass"); nullptr when there is none.
    std::unique_ptr<QLocalSocket> FindDuplicateMainWdw();
    // Hands the arguments over (nothing without arguments), then asks for the
    // restore. True when the running window took over.
    bool SwitchToPrevInst(QLocalSocket &wdw, const QStringList &arguments);
    bool SendParamsToPrevInst(QLocalSocket &wdw, const QStringList &arguments);

    // Receiving side. Starts answering under our identity; a socket left by a
    // crashed instance is taken over, a live one is not (false).
    bool Listen();
    void StopListening();
    bool IsListening() const;
    QString ListeningPath() const;

    const TSingleInstParamHandler &OnProcessParam() const { return fOnProcessParam; }
    void SetOnProcessParam(TSingleInstParamHandler handler) { fOnProcessParam = std::move(handler); }
    // The window the restore request brings back.
    QWidget *MainWindow() const { return fMainWindow; }
    void SetMainWindow(QWidget *window) { fMainWindow = window; }
    // Un-minimises, shows, raises and activates the main window.
    void EnsureRestore();

    int SendTimeoutMs() const { return fSendTimeoutMs; }
    void SetSendTimeoutMs(int ms) { fSendTimeoutMs = ms; }

    // The wire format, exposed for tests.
    static QByteArray EncodeArguments(const QStringList &arguments);
    static bool DecodeArguments(const QByteArray &payload, QStringList &arguments);
    static QByteArray EncodeFrame(uint32_t tag, const QByteArray &payload);
    // Sends one frame and waits for the one-byte answer: 1 or 0, or -1 when
    // the answer did not come in time or the connection broke.
    int SendFrame(QLocalSocket &wdw, uint32_t tag, const QByteArray &payload);

private:
    class TConnection;
    friend class TConnection;
    // The answer to one complete frame.
    char HandleFrame(uint32_t tag, const QByteArray &payload);
    bool HandOver(const QByteArray &payload);

    TSingleInstParamHandler fOnProcessParam;
    QPointer<QWidget> fMainWindow;
    std::unique_ptr<QLocalServer> fServer;
    int fSendTimeoutMs = 3000;
};

using TSingleInstFactory = std::unique_ptr<TSingleInst> (*)();
// Makes the factory the one SingleInst() creates its object with.
void RegisterSingleInstClass(TSingleInstFactory factory);
// The one process-wide guard, created on first use (a plain TSingleInst when
// no class was registered).
TSingleInst &SingleInst();
