#include "app/USingleInst.h"

#include "app/UHandleNonCMDParams.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <exception>

namespace {

// A client that sends nothing for this long is dropped, so a stuck sender
// cannot hold a connection of the running window for ever.
constexpr int kIdleConnectionMs = 10000;

// $XDG_RUNTIME_DIR when it is what the standard promises (absolute, ours,
// closed to others); else the program's private temporary folder.
QString RuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/')) {
        struct stat st
        {
        };
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return ExcludeTrailingPathDelimiter(FromNativePath(xdg));
    }
    const QString tmp = GetTLTempFolder();
    return tmp.isEmpty() ? QString() : ExcludeTrailingPathDelimiter(tmp);
}

void PutU32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

uint32_t GetU32(const char *p)
{
    return qFromLittleEndian<uint32_t>(p);
}

std::unique_ptr<TSingleInst> (*gSingleInstClass)() = nullptr;
std::unique_ptr<TSingleInst> gSingleInst;

} // namespace

// One accepted client: collects bytes into frames and answers each frame.
// Frames are handled one at a time even when a handler runs a nested event
// loop and more bytes arrive meanwhile.
class TSingleInst::TConnection : public QObject
{
public:
    TConnection(TSingleInst &owner, QLocalSocket *socket) : QObject(socket), FOwner(owner), FSocket(socket)
    {
        FIdle.setSingleShot(true);
        FIdle.setInterval(kIdleConnectionMs);
        QObject::connect(&FIdle, &QTimer::timeout, this, [this] { FSocket->abort(); });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this] { Pump(); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        FIdle.start();
    }

private:
    void Pump()
    {
        if (FBusy)
            return;
        FBusy = true;
        const QPointer<QLocalSocket> guard(FSocket);
        while (guard && guard->state() == QLocalSocket::ConnectedState) {
            FBuffer.append(FSocket->readAll());
            if (FBuffer.size() < 8)
                break;
            const uint32_t tag = GetU32(FBuffer.constData());
            const uint32_t len = GetU32(FBuffer.constData() + 4);
            if (len > SingleInstMaxPayload) {
                FSocket->write("\0", 1);
                FSocket->disconnectFromServer();
                break;
            }
            if (uint64_t(FBuffer.size()) < 8u + len)
                break;
            const QByteArray payload = FBuffer.mid(8, len);
            FBuffer.remove(0, qsizetype(8u + len));
            const char answer = FOwner.HandleFrame(tag, payload);
            if (!guard)
                return; // the socket went away while the handler ran
            FSocket->write(&answer, 1);
            FSocket->flush();
            FIdle.start();
        }
        FBusy = false;
    }

    TSingleInst &FOwner;
    QLocalSocket *FSocket;
    QByteArray FBuffer;
    QTimer FIdle;
    bool FBusy = false;
};

TSingleInst::TSingleInst() = default;

TSingleInst::~TSingleInst()
{
    StopListening();
}

QString TSingleInst::WdwClassName() const
{
    return QStringLiteral("SingleInst.MainWdw");
}

uint32_t TSingleInst::WaterMark() const
{
    return 0;
}

QString TSingleInst::ServerPathFor(const QString &name)
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/'))
        return {};
    const QString path = folder + u'/' + name;
    // A socket address holds a limited path; a cut-off path would name
    // another file.
    if (size_t(ToNativePath(path).size()) >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

bool TSingleInst::CanStartApp()
{
    return CanStartApp(QCoreApplication::arguments());
}

bool TSingleInst::CanStartApp(const QStringList &arguments)
{
    const std::unique_ptr<QLocalSocket> wdw = FindDuplicateMainWdw();
    if (!wdw)
        return true;
    return !SwitchToPrevInst(*wdw, arguments);
}

std::unique_ptr<QLocalSocket> TSingleInst::FindDuplicateMainWdw()
{
    const QString base = WdwClassName();
    for (const QString &name : {base, base + QStringLiteral(".UnicodeClass")}) {
        const QString path = ServerPathFor(name);
        if (path.isEmpty())
            continue;
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        // A socket left by a crashed instance refuses at once; only a live
        // one connects.
        if (socket->waitForConnected(fSendTimeoutMs))
            return socket;
    }
    return nullptr;
}

bool TSingleInst::SwitchToPrevInst(QLocalSocket &wdw, const QStringList &arguments)
{
    const bool hasArguments = TLArgumentTokens(arguments).size() > 1;
    if (hasArguments) {
        if (!SendParamsToPrevInst(wdw, arguments))
            return false;
        // The arguments are applied already: a missing answer to the restore
        // must not open a second window on top of them.
        SendFrame(wdw, SingleInstRestoreTag, {});
        return true;
    }
    // Without arguments the restore is the whole hand-over; a window that
    // does not answer it cannot be relied on, so we open our own.
    return SendFrame(wdw, SingleInstRestoreTag, {}) == 1;
}

bool TSingleInst::SendParamsToPrevInst(QLocalSocket &wdw, const QStringList &arguments)
{
    return SendFrame(wdw, WaterMark(), EncodeArguments(arguments)) == 1;
}

int TSingleInst::SendFrame(QLocalSocket &wdw, uint32_t tag, const QByteArray &payload)
{
    if (uint64_t(payload.size()) > SingleInstMaxPayload)
        return -1;
    const QDeadlineTimer deadline(fSendTimeoutMs);
    wdw.write(EncodeFrame(tag, payload));
    while (wdw.bytesToWrite() > 0)
        if (!wdw.waitForBytesWritten(int(deadline.remainingTime())))
            return -1;
    while (wdw.bytesAvailable() < 1)
        if (deadline.hasExpired() || !wdw.waitForReadyRead(int(deadline.remainingTime())))
            return -1;
    char answer = 0;
    if (!wdw.getChar(&answer))
        return -1;
    return answer == 1 ? 1 : 0;
}

bool TSingleInst::Listen()
{
    if (fServer && fServer->isListening())
        return true;
    const QString path = ServerPathFor(WdwClassName());
    if (path.isEmpty())
        return false;
    {
        // Someone answers there: a live instance owns the name.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(fSendTimeoutMs)) {
            probe.abort();
            return false;
        }
    }
    // Whatever is left at the path is a crashed instance's socket in our
    // own private folder.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return false;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
        while (QLocalSocket *socket = fServer->nextPendingConnection())
            new TConnection(*this, socket);
    });
    fServer = std::move(server);
    return true;
}

void TSingleInst::StopListening()
{
    if (fServer) {
        fServer->close();
        fServer.reset();
    }
}

bool TSingleInst::IsListening() const
{
    return fServer && fServer->isListening();
}

QString TSingleInst::ListeningPath() const
{
    return IsListening() ? fServer->fullServerName() : QString();
}

char TSingleInst::HandleFrame(uint32_t tag, const QByteArray &payload)
{
    if (tag == SingleInstRestoreTag) {
        EnsureRestore();
        return 1;
    }
    if (tag != WaterMark())
        return 0;
    return HandOver(payload) ? 1 : 0;
}

bool TSingleInst::HandOver(const QByteArray &payload)
{
    if (!fOnProcessParam)
        return false;
    QStringList arguments;
    if (!DecodeArguments(payload, arguments))
        return false;
    // Accepted once the handler runs, whatever it makes of the arguments; an
    // exception must not unwind into the event loop.
    try {
        const TSingleInstParamHandler handler = fOnProcessParam;
        handler(TLArgumentTokens(arguments));
    } catch (const std::exception &e) {
        qWarning("single instance: the hand-over handler failed: %s", e.what());
    } catch (...) {
        qWarning("single instance: the hand-over handler failed");
    }
    return true;
}

void TSingleInst::EnsureRestore()
{
    QWidget *w = fMainWindow;
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    // Best effort: a window manager may refuse to hand the focus over.
    w->activateWindow();
}

QByteArray TSingleInst::EncodeArguments(const QStringList &arguments)
{
    QByteArray out;
    PutU32(out, uint32_t(arguments.size()));
    for (const QString &a : arguments) {
        const QByteArray bytes = a.toUtf8();
        PutU32(out, uint32_t(bytes.size()));
        out.append(bytes);
    }
    return out;
}

bool TSingleInst::DecodeArguments(const QByteArray &payload, QStringList &arguments)
{
    arguments.clear();
    const char *p = payload.constData();
    const uint64_t size = uint64_t(payload.size());
    if (size < 4)
        return false;
    const uint32_t count = GetU32(p);
    uint64_t pos = 4;
    // Every argument needs at least its length field.
    if (uint64_t(count) * 4u > size - pos)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < 4)
            return false;
        const uint32_t len = GetU32(p + pos);
        pos += 4;
        if (len > size - pos)
            return false;
        arguments << QString::fromUtf8(p + pos, qsizetype(len));
        pos += len;
    }
    // Trailing bytes mean the sender speaks another format.
    return pos == size;
}

QByteArray TSingleInst::EncodeFrame(uint32_t tag, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(8 + payload.size());
    PutU32(out, tag);
    PutU32(out, uint32_t(payload.size()));
    out.append(payload);
    return out;
}

void RegisterSingleInstClass(TSingleInstFactory factory)
{
    gSingleInstClass = factory;
}

TSingleInst &SingleInst()
{
    if (!gSingleInst) {
        gSingleInst = gSingleInstClass ? gSingleInstClass() : std::make_unique<TSingleInst>();
        // The server must close while the application still exists; the
        // object itself outlives it until the process ends.
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                if (gSingleInst)
                    gSingleInst->StopListening();
            });
    }
    return *gSingleInst;
}
