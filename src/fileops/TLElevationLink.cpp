/*
 * Two processes exchange length-prefixed frames over a Unix stream socket, with payloads encoded
 * by QDataStream. The server side makes a socket under a random name and accepts a peer only after
 * checking its user and process ancestry; the client side checks the socket's type and owner
 * before connecting. Both then hold a TElevationChannel, whose Receive gathers bytes in a buffer
 * until TakeFrame can cut one whole frame from it. The Pack and Unpack pairs at the end turn
 * structures into payloads and back, so the field order in each pair must stay identical.
 */
#include "fileops/TLElevationLink.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDataStream>
#include <QIODevice>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Three little-endian 32-bit words: the tag at offset 0, the type at 4 and the payload length at
// 8.
constexpr int kHeader = 12;

// $XDG_RUNTIME_DIR when it is what the standard promises (absolute, ours,
// closed to others); else the program's private temporary folder.
QString RuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/')) {
        struct stat st;
        // No permission bit may be set for group or others: mode 0700 passes, while 0750 leaves
        // 050 and falls through to the temporary folder.
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return ExcludeTrailingPathDelimiter(FromNativePath(xdg));
    }
    const QString tmp = GetTLTempFolder();
    return tmp.isEmpty() ? QString() : ExcludeTrailingPathDelimiter(tmp);
}

bool FillAddress(const QByteArray &path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // The length must stay below the size of sun_path, so that the zeroed structure still leaves a
    // NUL after the copied bytes. A longer path is refused, not cut, since a cut one would name
    // another socket.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Milliseconds on the steady clock, so a change of the system's date neither shortens nor
// stretches a running time-out.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The parent of a process, from the kernel; 0 when it cannot be read.
pid_t ParentProcess(pid_t pid)
{
    char name[64];
    std::snprintf(name, sizeof(name), "/proc/%d/stat", int(pid));
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    // "pid (comm) state ppid ...": the name may hold anything, so the last ")".
    const char *close = std::strrchr(buf, ')');
    if (!close)
        return 0;
    char state = 0;
    int ppid = 0;
    // For "42 (a) b) S 7 ..." the scan starts after the second ")", giving state S and parent 7.
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2)
        return 0;
    return pid_t(ppid);
}

// Whether pid is child or was started by it (the elevator may run our
// program in a process of its own).
bool DescendsFrom(pid_t pid, pid_t child)
{
    // The pid itself is compared first, then up to 15 ancestors. The walk also ends at pid 1 or at
    // the 0 that ParentProcess gives on failure, so it cannot run on without end.
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        if (pid == child)
            return true;
        pid = ParentProcess(pid);
    }
    return false;
}

QDataStream &Stream(QDataStream &s)
{
    // Both ends must use one fixed stream version, because the encoding QDataStream chooses by
    // default depends on the Qt library in use.
    s.setVersion(QDataStream::Qt_6_4);
    return s;
}

template <typename TFill> QByteArray Pack(TFill &&fill)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    Stream(s);
    fill(s);
    return out;
}

// Reads with fill; true only when everything was there and nothing more.
template <typename TFill> bool Unpack(const QByteArray &data, TFill &&fill)
{
    QDataStream s(data);
    Stream(s);
    fill(s);
    // Bytes left over count as failure too. The fields may already have been overwritten by then,
    // so callers must look at the result before using them.
    return s.status() == QDataStream::Ok && s.atEnd();
}

} // namespace

TElevationChannel::~TElevationChannel()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TElevationChannel::Send(TElevFrame type, const QByteArray &payload)
{
    // The receiver applies the same limit and drops the connection above it, so an oversized
    // payload is refused here before a byte goes out.
    if (FFd < 0 || uint32_t(payload.size()) > kMaxPayload)
        return false;
    QByteArray frame(kHeader, Qt::Uninitialized);
    qToLittleEndian<uint32_t>(kTag, frame.data());
    qToLittleEndian<uint32_t>(uint32_t(type), frame.data() + 4);
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), frame.data() + 8);
    frame += payload;
    qsizetype done = 0;
    // A stream socket may take only part of the frame at a time; each turn goes on from the first
    // unsent byte.
    while (done < frame.size()) {
        // No SIGPIPE when the other end has gone: the answer says so.
        const ssize_t n = ::send(FFd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// False has two meanings: with broken unset, more bytes are needed and FIn is untouched; with
// broken set, the header is invalid and frame boundaries can no longer be found.
bool TElevationChannel::TakeFrame(TElevFrame &type, QByteArray &payload, bool &broken)
{
    broken = false;
    if (FIn.size() < kHeader)
        return false;
    const uint32_t tag = qFromLittleEndian<uint32_t>(FIn.constData());
    const uint32_t t = qFromLittleEndian<uint32_t>(FIn.constData() + 4);
    const uint32_t len = qFromLittleEndian<uint32_t>(FIn.constData() + 8);
    // Checked as soon as the header is there, so an excessive length is rejected without waiting
    // for its payload to pile up in FIn.
    if (tag != kTag || len > kMaxPayload || t < uint32_t(TElevFrame::Hello) || t > uint32_t(TElevFrame::Finished)) {
        broken = true;
        return false;
    }
    if (FIn.size() < kHeader + qsizetype(len))
        return false;
    type = TElevFrame(t);
    payload = FIn.mid(kHeader, len);
    // One read may bring several frames. With 30 bytes buffered and a length of 5, the first 17 go
    // and 13 stay for the next call.
    FIn.remove(0, kHeader + len);
    return true;
}

// Frames already buffered are handed out before the socket is polled, so even a time-out of 0 can
// return one. On Closed the descriptor is already closed and set to -1, and later calls return
// Closed at once.
TElevationChannel::TRead TElevationChannel::Receive(TElevFrame &type, QByteArray &payload, int timeoutMs)
{
    if (FFd < 0)
        return TRead::Closed;
    const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;) {
        bool broken = false;
        if (TakeFrame(type, payload, broken))
            return TRead::Frame;
        if (broken) {
            ::close(FFd);
            FFd = -1;
            return TRead::Closed;
        }
        int wait = -1;
        // The remaining time is worked out anew on each turn, so interruptions and partial frames
        // do not extend the wait. It is held at 0 or more because poll takes a negative value as
        // no limit.
        if (deadline >= 0)
            wait = int(std::max<int64_t>(0, deadline - NowMs()));
        pollfd p{FFd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return TRead::Timeout;
        char buf[65536];
        const ssize_t n = ::recv(FFd, buf, sizeof(buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the peer has closed its end. Whatever is still in FIn is less than a whole
        // frame, as TakeFrame was tried just before.
        if (n <= 0) {
            ::close(FFd);
            FFd = -1;
            return TRead::Closed;
        }
        FIn.append(buf, n);
    }
}

TElevationServer::~TElevationServer()
{
    if (FFd >= 0)
        ::close(FFd);
    // FPath is set only when Listen succeeds, so an object that never listened removes nothing.
    if (!FPath.isEmpty())
        ::unlink(ToNativePath(FPath).constData());
}

bool TElevationServer::Listen()
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The random part is padded to eight hex digits: process 4242 drawing 0xbeef gives
        // "TLElev-4242-0000beef".
        const QString path = folder + QStringLiteral("/TLElev-%1-%2")
                                          .arg(::getpid())
                                          .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        sockaddr_un addr;
        if (!FillAddress(ToNativePath(path), addr))
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && ::listen(fd, 4) == 0) {
            FFd = fd;
            FPath = path;
            return true;
        }
        // Saved before close, which may change errno. Only a name already taken is worth another
        // draw; other errors would come back with any name.
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE)
            return false;
    }
    return false;
}

std::unique_ptr<TElevationChannel> TElevationServer::Accept(pid_t child, int timeoutMs)
{
    if (FFd < 0)
        return nullptr;
    // One deadline covers the whole call, so peers that are turned away do not restart the wait
    // for the right one.
    const int64_t deadline = NowMs() + std::max(0, timeoutMs);
    for (;;) {
        pollfd p{FFd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::max<int64_t>(0, deadline - NowMs())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return nullptr;
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The kernel fills this in with the peer's process and user, so nothing the peer sends can
        // affect it.
        ucred cred{};
        socklen_t len = sizeof(cred);
        // Only the instance we started may ask our user anything: its process
        // (or one it started), running as root or as ourselves.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && (cred.uid == 0 || cred.uid == ::getuid()) &&
            DescendsFrom(cred.pid, child))
            return std::make_unique<TElevationChannel>(fd);
        ::close(fd);
    }
}

std::unique_ptr<TElevationChannel> ConnectElevationSocket(const QString &path, uid_t invokingUser)
{
    if (!path.startsWith(u'/'))
        return nullptr;
    const QByteArray native = ToNativePath(path);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link fails the socket test even if it leads to
    // a socket.
    if (::lstat(native.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || (st.st_uid != invokingUser && st.st_uid != 0))
        return nullptr;
    sockaddr_un addr;
    if (!FillAddress(native, addr))
        return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TElevationChannel>(fd);
}

QByteArray PackProgress(const TElevProgress &p)
{
    return Pack([&](QDataStream &s) {
        const TFileOpFigures &f = p.Figures;
        // The casts fix each figure at 64 bits on the wire, whatever integer type the structure
        // uses.
        s << p.Src << p.Dst << qint64(f.NbTotFiles) << qint64(f.NbDoneFiles) << qint64(f.VolTotal) << qint64(f.VolDone)
          << qint64(f.VolCurFile) << qint64(f.CurrentFileSize) << qint64(f.CurrentFileProgress);
    });
}

bool UnpackProgress(const QByteArray &data, TElevProgress &p)
{
    qint64 v[7] = {};
    const bool ok = Unpack(data, [&](QDataStream &s) {
        s >> p.Src >> p.Dst;
        for (qint64 &x : v)
            s >> x;
    });
    // Filled by position: the order written by PackProgress must match the order in which
    // TFileOpFigures declares its members.
    p.Figures = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return ok;
}

QByteArray PackQuestion(const TFileOpQuestion &q)
{
    return Pack([&](QDataStream &s) {
        // A question without a default button is sent as -1.
        s << qint32(q.Kind) << q.Msg << qint32(q.MsgType) << quint32(q.Buttons.Bits()) << q.FileToRename << q.Title
          << qint32(q.DefaultButton ? int32_t(*q.DefaultButton) : -1);
    });
}

bool UnpackQuestion(const QByteArray &data, TFileOpQuestion &q)
{
    qint32 kind = -1, type = -1, defaultButton = -1;
    quint32 buttons = 0;
    const bool ok = Unpack(data, [&](QDataStream &s) {
        s >> kind >> q.Msg >> type >> buttons >> q.FileToRename >> q.Title >> defaultButton;
    });
    // The numbers are range-checked before they become enum values. On failure the texts in q may
    // have changed, but its kind, type and buttons have not.
    if (!ok || kind < 0 || kind > qint32(TFileOpQuestionKind::CreateDstDir) || type < dtWarning || type > dtLockedFile)
        return false;
    q.Kind = TFileOpQuestionKind(kind);
    q.MsgType = TDlgType(type);
    q.Buttons = TBtnTypes::FromBits(buttons);
    q.DefaultButton.reset();
    // A default that is out of range or not among the offered buttons is dropped, and the question
    // is still accepted without one.
    if (defaultButton >= btYes && defaultButton <= btElevate && q.Buttons.Contains(TBtnType(defaultButton)))
        q.DefaultButton = TBtnType(defaultButton);
    return true;
}

QByteArray PackAnswer(int32_t answer, const QString &renamed)
{
    return Pack([&](QDataStream &s) { s << qint32(answer) << renamed; });
}

bool UnpackAnswer(const QByteArray &data, int32_t &answer, QString &renamed)
{
    qint32 a = 0;
    const bool ok = Unpack(data, [&](QDataStream &s) { s >> a >> renamed; });
    // Set even when decoding fails, so the result must be checked before the answer is used.
    answer = a;
    return ok;
}

QByteArray PackStrings(const QStringList &texts)
{
    return Pack([&](QDataStream &s) { s << texts; });
}

bool UnpackStrings(const QByteArray &data, QStringList &texts)
{
    return Unpack(data, [&](QDataStream &s) { s >> texts; });
}

QByteArray PackFinished(const TElevFinished &f)
{
    return Pack(
        [&](QDataStream &s) { s << qint64(f.NbProblems) << f.Cancelled << qint64(f.NotDone) << f.ProblemItems; });
}

bool UnpackFinished(const QByteArray &data, TElevFinished &f)
{
    qint64 problems = 0, notDone = 0;
    const bool ok = Unpack(data, [&](QDataStream &s) { s >> problems >> f.Cancelled >> notDone >> f.ProblemItems; });
    // Counts below zero make no sense to the reader of the result: a received -3 becomes 0 and
    // does not fail the decoding.
    f.NbProblems = std::max<qint64>(0, problems);
    f.NotDone = std::max<qint64>(0, notDone);
    return ok;
}
