// The link between a file operation and the instance that carries it on with
// administrator rights. That instance has no windows (a graphical program
// running as root is asking for trouble): its questions and its progress come
// back over a Unix socket to the user's instance, whose progress window shows
// them, and its end is reported the same way ("finished: re-read the panes").
//
// The socket lives in the user's private runtime folder under a fresh name,
// which the elevated instance gets in place of a window handle. Both ends sit
// in worker threads without an event loop, so the link is a plain socket
// read with poll: frames of a fixed tag, a type and a length, checked before
// anything in them is used.
#pragma once

#include "fileops/trdFileOperationsItems.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <sys/types.h>

class TWorkerControl;

enum class TElevFrame : uint32_t
{
    Hello = 1, // user's instance -> elevated: the language to speak
    Progress,  // elevated -> user's: the current items and figures
    Question,  // elevated -> user's: a question of the walk; an Answer follows
    Nuke,      // elevated -> user's: may items be deleted for good; Answer
    FreeSpace, // elevated -> user's: the free-space choice; Answer
    Answer,    // user's -> elevated
    Cancel,    // user's -> elevated
    Pause,     // user's -> elevated
    Resume,    // user's -> elevated
    Finished,  // elevated -> user's: the walk is over
};

// One end of the link: whole frames in and out of a connected socket.
class TElevationChannel
{
public:
    explicit TElevationChannel(int fd) : FFd(fd) {}
    ~TElevationChannel();
    TElevationChannel(const TElevationChannel &) = delete;
    TElevationChannel &operator=(const TElevationChannel &) = delete;

    bool Send(TElevFrame type, const QByteArray &payload = {});
    enum class TRead
    {
        Frame,
        Timeout,
        Closed, // the other end went, or sent something that is no frame of ours
    };
    // Waits up to timeoutMs (-1: for ever) for one whole frame.
    TRead Receive(TElevFrame &type, QByteArray &payload, int timeoutMs);
    bool IsOpen() const { return FFd >= 0; }

    static constexpr uint32_t kTag = 0x56454C54; // "TLEV"
    static constexpr uint32_t kMaxPayload = 16u << 20;

private:
    bool TakeFrame(TElevFrame &type, QByteArray &payload, bool &broken);
    int FFd = -1;
    QByteArray FIn;
};

// The listening end, in the user's instance.
class TElevationServer
{
public:
    TElevationServer() = default;
    ~TElevationServer(); // closes and removes the socket
    TElevationServer(const TElevationServer &) = delete;
    TElevationServer &operator=(const TElevationServer &) = delete;

    // A fresh socket in the runtime folder; false when none could be made.
    bool Listen();
    const QString &Path() const { return FPath; }
    // Waits up to timeoutMs for a connection from `child` or a process it
    // started (any other peer is turned away); null on time-out.
    std::unique_ptr<TElevationChannel> Accept(pid_t child, int timeoutMs);

private:
    int FFd = -1;
    QString FPath;
};

// The elevated end: connects to the socket named on the command line, which
// must be a socket of the invoking user (or root's own). Null on failure.
std::unique_ptr<TElevationChannel> ConnectElevationSocket(const QString &path, uid_t invokingUser);

// Payloads.
struct TElevProgress
{
    QString Src;
    QString Dst;
    TFileOpFigures Figures;
};
QByteArray PackProgress(const TElevProgress &p);
bool UnpackProgress(const QByteArray &data, TElevProgress &p);

QByteArray PackQuestion(const TFileOpQuestion &q);
bool UnpackQuestion(const QByteArray &data, TFileOpQuestion &q);

// Answer: a number and, after Rename, the path chosen.
QByteArray PackAnswer(int32_t answer, const QString &renamed = {});
bool UnpackAnswer(const QByteArray &data, int32_t &answer, QString &renamed);

QByteArray PackStrings(const QStringList &texts);
bool UnpackStrings(const QByteArray &data, QStringList &texts);

struct TElevFinished
{
    int64_t NbProblems = 0;
    bool Cancelled = false;
    // Entries the walk did not come to or could not do.
    int64_t NotDone = 0;
    QStringList ProblemItems;
};
QByteArray PackFinished(const TElevFinished &f);
bool UnpackFinished(const QByteArray &data, TElevFinished &f);
