#include "platform/ftp/FtpClient.h"

#include "platform/ftp/FtpReply.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QIODevice>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <sys/ioctl.h>

namespace {

const qint64 kWritePiece = 16 * 1024;
const qint64 kReadBuffer = 64 * 1024;
const QByteArray kAborted = QByteArrayLiteral("Transfer aborted");
const QByteArray kRefusedLineBreak = QByteArrayLiteral("Refused: a line break inside a command");

bool HasLineBreak(const QByteArray &s)
{
    return s.contains('\r') || s.contains('\n') || s.contains('\0');
}

bool IsPositive(int code)
{
    return code >= 200 && code < 300;
}

bool IsPreliminary(int code)
{
    return code >= 100 && code < 200;
}

QByteArray TlsErrorsText(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &e : errors)
        texts << e.errorString();
    return QByteArrayLiteral("TLS: certificate is not trusted: ") + texts.join(QStringLiteral("; ")).toUtf8();
}

} // namespace

struct TFTPSend::TPrivate
{
    TFTPSend *q = nullptr;
    std::unique_ptr<QSslSocket> Ctrl;
    std::unique_ptr<QSslSocket> Data;
    bool LoggedIn = false;
    bool Secure = false;      // the control connection is encrypted
    bool ProtectData = false; // PROT P accepted: data connections use TLS
    bool EpsvRefused = false; // the server refused EPSV once: PASV from then on
    int CallDepth = 0;
    // Certificates the user accepted despite errors, by SHA-256 digest.
    QSet<QByteArray> AcceptedCerts;
    // Why the last handshake failed, when it failed for the certificate.
    QByteArray TlsFailure;

    void Adopt(QObject *o)
    {
        if (o && o->thread() != QThread::currentThread())
            o->moveToThread(QThread::currentThread());
    }
    void Release(QObject *o)
    {
        if (o && o->thread() != nullptr)
            o->moveToThread(nullptr);
    }

    // Moving a socket between threads and reading TLS post events to it;
    // a delivered or moved-away event leaves an empty slot in the thread's
    // queue that only a full delivery removes. A worker thread without an
    // event loop never has one, and its queue, walked on every move, would
    // grow with every call.
    static void CompactPostedEvents()
    {
        QCoreApplication *app = QCoreApplication::instance();
        QThread *self = QThread::currentThread();
        if (app && self != app->thread() && self->loopLevel() == 0)
            QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<QSslSocket> NewSocket();
    bool WaitEncrypted(QSslSocket *s);
    bool SendLine(const QByteArray &line);
    bool ReadLine(QByteArray &line, QDeadlineTimer deadline);
    int ReadReply();
    void DrainStale();
    void CloseData(bool graceful);
    bool SecureData();
    // The data connection is there and secured as the session wants, with a
    // stream to move the data through; else it is closed and the call fails.
    bool StartTransfer(QIODevice *Stream);
    bool AbortTransfer(const QByteArray &why);
    bool FinishTransfer();
    void Fail(const QByteArray &why)
    {
        q->FResultCode = 0;
        q->FResultString = why;
        q->FFullResult = {why};
    }

    // Each public call takes the sockets into the calling thread and leaves
    // them without a thread when it returns, so the next call may come from
    // another thread. Nested calls (Login sending commands) adopt once.
    class Scope
    {
    public:
        explicit Scope(TPrivate *owner) : d(owner)
        {
            if (d->CallDepth++ == 0) {
                d->Adopt(d->Ctrl.get());
                d->Adopt(d->Data.get());
            }
        }
        ~Scope()
        {
            if (--d->CallDepth == 0) {
                d->Release(d->Ctrl.get());
                d->Release(d->Data.get());
                d->CompactPostedEvents();
            }
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        TPrivate *d;
    };
};

std::unique_ptr<QSslSocket> TFTPSend::TPrivate::NewSocket()
{
    auto s = std::make_unique<QSslSocket>();
    QSslSocket *raw = s.get();
    // Certificate errors go to the hook once per certificate; an accepted
    // certificate is remembered, and only the errors reported for it are
    // ignored.
    QObject::connect(raw, &QSslSocket::sslErrors, raw, [this, raw](const QList<QSslError> &errors) {
        const QSslCertificate cert = raw->peerCertificate();
        const QByteArray digest = cert.digest(QCryptographicHash::Sha256);
        bool accept = !digest.isEmpty() && AcceptedCerts.contains(digest);
        if (!accept && q->OnCertificateErrors) {
            accept = q->OnCertificateErrors(q->TargetHost, errors, cert);
            if (accept && !digest.isEmpty())
                AcceptedCerts.insert(digest);
        }
        if (accept)
            raw->ignoreSslErrors(errors);
        else
            TlsFailure = TlsErrorsText(errors);
    });
    // A TLS close_notify leaves the TCP connection open: some servers
    // (vsftpd) wait for ours before they close it, and a blocking read would
    // sit out its timeout. The peer is done: close our side too.
    QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [raw](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError && raw->mode() != QSslSocket::UnencryptedMode &&
            raw->state() == QAbstractSocket::ConnectedState)
            raw->disconnectFromHost();
    });
    return s;
}

bool TFTPSend::TPrivate::WaitEncrypted(QSslSocket *s)
{
    TlsFailure.clear();
    if (s->waitForEncrypted(q->Timeout))
        return true;
    Fail(TlsFailure.isEmpty() ? QByteArrayLiteral("TLS: ") + s->errorString().toUtf8() : TlsFailure);
    return false;
}

bool TFTPSend::TPrivate::SendLine(const QByteArray &line)
{
    if (!Ctrl || Ctrl->state() != QAbstractSocket::ConnectedState) {
        Fail(QByteArrayLiteral("Not connected"));
        LoggedIn = false;
        return false;
    }
    if (q->OnStatus)
        q->OnStatus(false, line);
    Ctrl->write(line + "\r\n");
    QDeadlineTimer deadline(q->Timeout);
    while (Ctrl->bytesToWrite() + Ctrl->encryptedBytesToWrite() > 0) {
        if (!Ctrl->waitForBytesWritten(int(deadline.remainingTime()))) {
            Fail(QByteArrayLiteral("Connection lost: ") + Ctrl->errorString().toUtf8());
            LoggedIn = false;
            return false;
        }
    }
    return true;
}

bool TFTPSend::TPrivate::ReadLine(QByteArray &line, QDeadlineTimer deadline)
{
    while (!Ctrl->canReadLine()) {
        if (Ctrl->state() != QAbstractSocket::ConnectedState || deadline.hasExpired() ||
            !Ctrl->waitForReadyRead(int(deadline.remainingTime()))) {
            // A last line without its line end still counts once the peer
            // has gone.
            if (Ctrl->bytesAvailable() > 0 && Ctrl->state() != QAbstractSocket::ConnectedState)
                break;
            return false;
        }
    }
    line = Ctrl->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

int TFTPSend::TPrivate::ReadReply()
{
    q->FFullResult.clear();
    q->FResultString.clear();
    q->FResultCode = 0;
    if (!Ctrl) {
        Fail(QByteArrayLiteral("Not connected"));
        return 0;
    }
    QByteArray line;
    TFTPReplyReader reply;
    for (;;) {
        // Every line gets the full timeout: a long multi-line reply that
        // keeps coming is not a dead server.
        if (!ReadLine(line, QDeadlineTimer(q->Timeout))) {
            const bool lost = Ctrl->state() != QAbstractSocket::ConnectedState;
            if (lost)
                LoggedIn = false;
            Fail(lost ? QByteArrayLiteral("Connection lost") : QByteArrayLiteral("Timeout waiting for the reply"));
            return 0;
        }
        if (q->OnStatus)
            q->OnStatus(true, line);
        q->FFullResult.append(line);
        if (reply.Add(line))
            break;
    }
    const int code = reply.Code();
    // Reading a TLS socket queues a call to decrypt what is left; no event
    // loop runs for it here, so deliver it now rather than let such calls
    // pile up over a long session.
    QCoreApplication::sendPostedEvents(Ctrl.get(), QEvent::MetaCall);
    q->FResultCode = code;
    q->FResultString = line;
    return code;
}

void TFTPSend::TPrivate::DrainStale()
{
    // Replies nobody waited for (a late second answer to ABOR) would be
    // taken for the next command's: report and drop them.
    if (!Ctrl)
        return;
    Ctrl->waitForReadyRead(0);
    while (Ctrl->canReadLine()) {
        QByteArray line = Ctrl->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (q->OnStatus)
            q->OnStatus(true, line);
    }
}

void TFTPSend::TPrivate::CloseData(bool graceful)
{
    if (!Data)
        return;
    if (graceful && Data->state() == QAbstractSocket::ConnectedState) {
        // A socket closed with unread data resets the connection, and the
        // reset throws away what the kernel has not yet sent of an upload;
        // a TLS server sends session tickets unasked. So wait until the
        // server has acknowledged every byte, taking in what it sends.
        QDeadlineTimer deadline(q->Timeout);
        for (;;) {
            while (!deadline.hasExpired() && Data->waitForReadyRead(0))
                Data->readAll();
            Data->readAll();
            int unsent = 0;
            const int fd = int(Data->socketDescriptor());
            if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &unsent) != 0 || unsent <= 0 || deadline.hasExpired())
                break;
            Data->waitForReadyRead(2); // a short pause that takes in what arrives
        }
        // TLS: close_notify, so the server knows the upload is whole.
        Data->disconnectFromHost();
        if (Data->state() != QAbstractSocket::UnconnectedState)
            Data->waitForDisconnected(q->Timeout);
    } else {
        Data->abort();
    }
    Data.reset();
}

bool TFTPSend::TPrivate::SecureData()
{
    if (!ProtectData || Data->isEncrypted())
        return true;
    // The control connection's configuration carries its TLS session:
    // servers that demand session reuse on data connections accept it.
    QSslConfiguration conf = Ctrl->sslConfiguration();
    Data->setSslConfiguration(conf);
    Data->setPeerVerifyName(q->TargetHost);
    Data->startClientEncryption();
    return WaitEncrypted(Data.get());
}

bool TFTPSend::TPrivate::AbortTransfer(const QByteArray &why)
{
    // ABOR, then drop the data connection before waiting for the answer: a
    // server blocked on the data connection reads its control connection
    // only once that fails. It answers the transfer (426, or 226 when it had
    // finished) and then ABOR itself (225 alone when nothing was running).
    DrainStale();
    const bool sent = SendLine(QByteArrayLiteral("ABOR"));
    CloseData(false);
    if (sent) {
        const int first = ReadReply();
        if (first != 0 && first != 225)
            ReadReply();
    }
    Fail(why);
    return false;
}

bool TFTPSend::TPrivate::FinishTransfer()
{
    CloseData(true);
    return IsPositive(ReadReply());
}

TFTPSend::TFTPSend() : d(std::make_unique<TPrivate>())
{
    d->q = this;
}

TFTPSend::~TFTPSend()
{
    TPrivate::Scope scope(d.get());
    d->CloseData(false);
    if (d->Ctrl)
        d->Ctrl->abort();
    d->Ctrl.reset();
}

bool TFTPSend::Login()
{
    TPrivate::Scope scope(d.get());
    d->CloseData(false);
    if (d->Ctrl)
        d->Ctrl->abort();
    d->Ctrl.reset();
    d->LoggedIn = d->Secure = d->ProtectData = d->EpsvRefused = false;
    FCanResume = false;

    bool portOk = false;
    const quint16 port = TargetPort.trimmed().toUShort(&portOk);
    if (!portOk || port == 0) {
        d->Fail(QByteArrayLiteral("Invalid port: ") + TargetPort.toUtf8());
        return false;
    }
    d->Ctrl = d->NewSocket();
    QSslConfiguration conf = d->Ctrl->sslConfiguration();
    // Keep the session so data connections can resume it.
    conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    d->Ctrl->setSslConfiguration(conf);

    if (FullSSL) {
        d->Ctrl->connectToHostEncrypted(TargetHost, port);
        if (!d->Ctrl->waitForConnected(Timeout)) {
            d->Fail(d->Ctrl->errorString().toUtf8());
            return false;
        }
        if (!d->WaitEncrypted(d->Ctrl.get()))
            return false;
        d->Secure = true;
    } else {
        d->Ctrl->connectToHost(TargetHost, port);
        if (!d->Ctrl->waitForConnected(Timeout)) {
            d->Fail(d->Ctrl->errorString().toUtf8());
            return false;
        }
    }
    if (!IsPositive(d->ReadReply()))
        return false;

    if (AutoTLS && !FullSSL) {
        if (!IsPositive(FTPCommand(QByteArrayLiteral("AUTH TLS"))))
            return false;
        d->Ctrl->setPeerVerifyName(TargetHost);
        d->Ctrl->startClientEncryption();
        if (!d->WaitEncrypted(d->Ctrl.get()))
            return false;
        d->Secure = true;
    }

    int code = FTPCommand(QByteArrayLiteral("USER ") + UserName.toUtf8());
    if (code == 331)
        code = FTPCommand(QByteArrayLiteral("PASS ") + Password.toUtf8());
    if (!IsPositive(code))
        return false;
    const QByteArray loginReply = FResultString;
    const QList<QByteArray> loginFull = FFullResult;

    if (d->Secure) {
        FTPCommand(QByteArrayLiteral("PBSZ 0"));
        // Data in the clear after the user asked for TLS would be a silent
        // downgrade: a refused PROT P fails the login.
        if (!IsPositive(FTPCommand(QByteArrayLiteral("PROT P"))))
            return false;
        d->ProtectData = true;
    }

    if (IsPositive(FTPCommand(QByteArrayLiteral("FEAT")))) {
        for (const QByteArray &line : std::as_const(FFullResult))
            if (line.trimmed().toUpper() == "REST STREAM")
                FCanResume = true;
    }
    d->LoggedIn = true;
    FResultCode = code;
    FResultString = loginReply;
    FFullResult = loginFull;
    return true;
}

bool TFTPSend::Logout()
{
    TPrivate::Scope scope(d.get());
    if (!d->Ctrl)
        return false;
    d->CloseData(false);
    const bool ok = IsPositive(FTPCommand(QByteArrayLiteral("QUIT")));
    if (d->Ctrl->state() != QAbstractSocket::UnconnectedState) {
        d->Ctrl->disconnectFromHost();
        if (d->Ctrl->state() != QAbstractSocket::UnconnectedState)
            d->Ctrl->waitForDisconnected(Timeout);
    }
    d->Ctrl.reset();
    d->LoggedIn = false;
    return ok;
}

bool TFTPSend::IsConnected() const
{
    return d->LoggedIn && d->Ctrl && d->Ctrl->state() == QAbstractSocket::ConnectedState;
}

int TFTPSend::FTPCommand(const QByteArray &Command)
{
    TPrivate::Scope scope(d.get());
    if (HasLineBreak(Command)) {
        d->Fail(kRefusedLineBreak);
        return 0;
    }
    d->DrainStale();
    if (!d->SendLine(Command))
        return 0;
    return d->ReadReply();
}

bool TFTPSend::NoOp()
{
    return IsPositive(FTPCommand(QByteArrayLiteral("NOOP")));
}

bool TFTPSend::ChangeWorkingDir(const QByteArray &Directory)
{
    return IsPositive(FTPCommand(QByteArrayLiteral("CWD ") + Directory));
}

bool TFTPSend::ChangeToParentDir()
{
    return IsPositive(FTPCommand(QByteArrayLiteral("CDUP")));
}

QByteArray TFTPSend::GetCurrentDir()
{
    if (FTPCommand(QByteArrayLiteral("PWD")) != 257)
        return {};
    return FtpQuotedFolder(FResultString);
}

bool TFTPSend::List(const QByteArray &Directory, bool NameList)
{
    TPrivate::Scope scope(d.get());
    FtpList.Clear();
    if (HasLineBreak(Directory)) {
        d->Fail(kRefusedLineBreak);
        return false;
    }
    QByteArray command = UseMLSDList ? QByteArrayLiteral("MLSD")
                         : NameList  ? QByteArrayLiteral("NLST")
                                     : QByteArrayLiteral("LIST");
    if (!Directory.isEmpty())
        command += ' ' + Directory;
    if (!DataSocket())
        return false;
    if (!IsPreliminary(FTPCommand(command))) {
        d->CloseData(false);
        return false;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!DataRead(&buffer))
        return false;
    const QByteArray &raw = buffer.data();
    qsizetype start = 0;
    while (start < raw.size()) {
        qsizetype end = raw.indexOf('\n', start);
        if (end < 0)
            end = raw.size();
        qsizetype stop = end;
        if (stop > start && raw[stop - 1] == '\r')
            --stop;
        if (stop > start)
            FtpList.Lines.append(raw.mid(start, stop - start));
        start = end + 1;
    }
    if (UseMLSDList)
        FtpList.ParseMLSDLines();
    else
        FtpList.ParseLines();
    return true;
}

bool TFTPSend::RenameFile(const QByteArray &OldName, const QByteArray &NewName)
{
    TPrivate::Scope scope(d.get());
    // Both names are checked before RNFR: a refused RNTO would leave the
    // server waiting for it.
    if (HasLineBreak(NewName)) {
        d->Fail(kRefusedLineBreak);
        return false;
    }
    if (FTPCommand(QByteArrayLiteral("RNFR ") + OldName) != 350)
        return false;
    return IsPositive(FTPCommand(QByteArrayLiteral("RNTO ") + NewName));
}

bool TFTPSend::DeleteFile(const QByteArray &FileName)
{
    return IsPositive(FTPCommand(QByteArrayLiteral("DELE ") + FileName));
}

bool TFTPSend::DeleteDir(const QByteArray &Directory)
{
    return IsPositive(FTPCommand(QByteArrayLiteral("RMD ") + Directory));
}

bool TFTPSend::CreateDir(const QByteArray &Directory)
{
    return IsPositive(FTPCommand(QByteArrayLiteral("MKD ") + Directory));
}

int64_t TFTPSend::FileSize(const QByteArray &FileName)
{
    if (FTPCommand(QByteArrayLiteral("SIZE ") + FileName) != 213)
        return -1;
    bool ok = false;
    const int64_t size = FResultString.mid(4).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

bool TFTPSend::DataSocket()
{
    TPrivate::Scope scope(d.get());
    d->CloseData(false);
    FAbortRequested = false;
    if (!d->Ctrl) {
        d->Fail(QByteArrayLiteral("Not connected"));
        return false;
    }
    quint16 port = 0;
    if (!d->EpsvRefused) {
        const int code = FTPCommand(QByteArrayLiteral("EPSV"));
        if (code == 0)
            return false;
        if (code == 229)
            port = FtpEpsvPort(FResultString);
        else if (code >= 500)
            d->EpsvRefused = true;
    }
    if (port == 0) {
        if (FTPCommand(QByteArrayLiteral("PASV")) != 227)
            return false;
        // Only the port is taken: the address is the control connection's
        // peer, whatever the reply says, so a server cannot point us at a
        // third host.
        port = FtpPasvPort(FResultString);
    }
    if (port == 0) {
        d->Fail(QByteArrayLiteral("Unreadable passive reply: ") + FResultString);
        return false;
    }
    d->Data = d->NewSocket();
    d->Data->connectToHost(d->Ctrl->peerAddress(), port);
    if (!d->Data->waitForConnected(Timeout)) {
        const QByteArray why = QByteArrayLiteral("Data connection: ") + d->Data->errorString().toUtf8();
        d->CloseData(false);
        d->Fail(why);
        return false;
    }
    return true;
}

bool TFTPSend::TPrivate::StartTransfer(QIODevice *Stream)
{
    if (!Data || !Stream) {
        CloseData(false);
        Fail(QByteArrayLiteral("No data connection"));
        return false;
    }
    if (!SecureData()) {
        const QByteArray why = q->FResultString;
        CloseData(false);
        ReadReply();
        Fail(why);
        return false;
    }
    return true;
}

bool TFTPSend::DataRead(QIODevice *Stream)
{
    TPrivate::Scope scope(d.get());
    if (!d->StartTransfer(Stream))
        return false;
    const qint64 chunk = std::max<int64_t>(SendMaxChunk, 512);
    QByteArray buffer(chunk, Qt::Uninitialized);
    QSslSocket *s = d->Data.get();
    // Without a bound the socket takes in all the kernel holds and TLS
    // decrypts it from one growing buffer, which costs more the more is
    // waiting; a small bound keeps it linear.
    if (s->isEncrypted())
        s->setReadBufferSize(std::min<qint64>(chunk, kReadBuffer));
    for (;;) {
        if (FAbortRequested)
            return d->AbortTransfer(kAborted);
        const qint64 n = s->read(buffer.data(), chunk);
        // Reading asks for the rest of the received data to be decrypted
        // through a queued call: no event loop runs here, so deliver it now.
        QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
        if (n > 0) {
            if (Stream->write(buffer.constData(), n) != n) {
                return d->AbortTransfer(QByteArrayLiteral("Cannot write the received data: ") +
                                        Stream->errorString().toUtf8());
            }
            if (OnDataStatus && OnDataStatus(HR_ReadCount, n))
                return d->AbortTransfer(kAborted);
            continue;
        }
        if (n < 0 || s->state() != QAbstractSocket::ConnectedState)
            break; // the server closed the data connection: all is here
        if (!s->waitForReadyRead(Timeout) && s->state() == QAbstractSocket::ConnectedState &&
            s->bytesAvailable() == 0) {
            return d->AbortTransfer(QByteArrayLiteral("Timeout on the data connection"));
        }
    }
    return d->FinishTransfer();
}

bool TFTPSend::DataWrite(QIODevice *Stream)
{
    TPrivate::Scope scope(d.get());
    if (!d->StartTransfer(Stream))
        return false;
    const qint64 chunk = std::max<int64_t>(SendMaxChunk, 512);
    QByteArray buffer(chunk, Qt::Uninitialized);
    QSslSocket *s = d->Data.get();
    auto pending = [s] { return s->bytesToWrite() + s->encryptedBytesToWrite(); };
    for (;;) {
        if (FAbortRequested)
            return d->AbortTransfer(kAborted);
        const qint64 n = Stream->read(buffer.data(), chunk);
        if (n < 0) {
            return d->AbortTransfer(QByteArrayLiteral("Cannot read the data to send: ") +
                                    Stream->errorString().toUtf8());
        }
        if (n == 0)
            break;
        // Handed over a TLS record at a time and flushed at once: TLS turns
        // whatever is queued into one piece for the socket, and large pieces
        // cost an allocation and a release of heap memory each.
        for (qint64 done = 0; done < n;) {
            const qint64 piece = s->isEncrypted() ? std::min<qint64>(n - done, kWritePiece) : n;
            if (s->write(buffer.constData() + done, piece) != piece)
                return d->AbortTransfer(QByteArrayLiteral("Data connection: ") + s->errorString().toUtf8());
            if (s->isEncrypted())
                s->flush();
            done += piece;
        }
        // One block may stay queued while the next is read; more is not
        // buffered, so progress follows the wire.
        while (pending() > chunk) {
            if (!s->waitForBytesWritten(Timeout))
                return d->AbortTransfer(QByteArrayLiteral("Data connection: ") + s->errorString().toUtf8());
        }
        if (OnDataStatus && OnDataStatus(HR_WriteCount, n))
            return d->AbortTransfer(kAborted);
    }
    while (pending() > 0) {
        if (!s->waitForBytesWritten(Timeout)) {
            return d->AbortTransfer(QByteArrayLiteral("Data connection: ") + s->errorString().toUtf8());
        }
    }
    return d->FinishTransfer();
}

void TFTPSend::Abort()
{
    FAbortRequested = true;
}
