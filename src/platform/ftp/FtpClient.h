// Our FTP and FTPS client (Qt has none): blocking calls over QTcpSocket and
// QSslSocket, each bounded by Timeout. One control connection; a data
// connection per transfer or listing, passive (EPSV, then PASV). Explicit
// TLS ("AUTH TLS", "PBSZ 0", "PROT P") or implicit TLS from the first byte;
// the data connections' TLS resumes the control connection's session, which
// many servers require.
//
// Certificates are verified (chain and host name). On an error the
// OnCertificateErrors hook decides; without a hook, or when it refuses, the
// login fails. An accepted certificate is remembered by its digest for the
// client's life, so data connections do not ask again.
//
// Commands and replies are raw bytes: server names go back exactly as they
// came. A command holding CR, LF or NUL is never sent (it would smuggle a
// second command onto the wire): FTPCommand answers 0 and ResultString says
// why.
//
// A client is used by one thread at a time, and that thread may change
// between calls (a worker's session is opened in the user-interface thread,
// then used in the worker): every call takes the sockets into its own thread
// and leaves them unowned when it returns.
#pragma once

#include "platform/ftp/FtpList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;
class QSslCertificate;
class QSslError;

// What the data connection reports while it moves bytes.
enum THookSocketReason : int
{
    HR_ReadCount,  // Count bytes were received
    HR_WriteCount, // Count bytes were sent
};

class TFTPSend
{
public:
    TFTPSend();
    virtual ~TFTPSend();
    TFTPSend(const TFTPSend &) = delete;
    TFTPSend &operator=(const TFTPSend &) = delete;

    // Connection settings, taken by Login.
    QString TargetHost;
    QString TargetPort = QStringLiteral("21");
    QString UserName;
    QString Password;
    int32_t Timeout = 15000; // milliseconds, per socket wait
    bool PassiveMode = true; // active mode is not offered: passive is always used
    bool AutoTLS = false;    // explicit TLS after connecting
    bool FullSSL = false;    // implicit TLS from the first byte

    // Transfer flags.
    bool BinaryMode = true;
    bool DirectFile = false; // kept for callers; streams are always used
    bool UseMLSDList = false;
    // Largest block handed to the data socket at once; progress is reported
    // per block.
    int64_t SendMaxChunk = 64 * 1024;

    // Every command sent (Response false) and every reply line received
    // (Response true), as bytes. Passwords are the hook's to hide.
    std::function<void(bool Response, const QByteArray &Value)> OnStatus;
    // Bytes moved on the data connection; a true answer aborts the transfer
    // (ABOR is sent, the call fails).
    std::function<bool(THookSocketReason Reason, int64_t Count)> OnDataStatus;
    // Certificate errors of host: true accepts the certificate (for this
    // client's life).
    std::function<bool(const QString &Host, const QList<QSslError> &Errors, const QSslCertificate &Cert)>
        OnCertificateErrors;

    // Connects, secures as set (AUTH TLS before USER, so the password never
    // goes out in the clear when TLS was asked; then PBSZ 0 and PROT P, a
    // refused PROT P failing the login), USER/PASS (ACCT not sent), then
    // FEAT for CanResume. True when logged in; otherwise ResultString holds
    // the server's refusal or why the connection or TLS failed ("TLS:
    // certificate is not trusted: ...").
    bool Login();
    // QUIT and disconnect; true when the server acknowledged.
    bool Logout();
    bool IsConnected() const;

    // Sends one command line and reads the whole reply; the reply code (0
    // when nothing valid came back in Timeout, the connection is gone, or the
    // command was refused for a line break). Reply lines nobody waited for
    // (a late second answer to ABOR) are reported through OnStatus and
    // dropped first.
    int FTPCommand(const QByteArray &Command);
    int ResultCode() const { return FResultCode; }
    // The last line of the last reply (or the refusal's text).
    QByteArray ResultString() const { return FResultString; }
    // Every line of the last reply.
    QList<QByteArray> FullResult() const { return FFullResult; }

    bool NoOp();
    bool ChangeWorkingDir(const QByteArray &Directory);
    bool ChangeToParentDir(); // CDUP
    // PWD: the folder named by the reply (quotes removed, "" doubled
    // quotes undone); empty on failure.
    QByteArray GetCurrentDir();
    // LIST (or MLSD when UseMLSDList; NLST for NameList) of Directory
    // (empty: the current folder) into FtpList.Lines (split at LF or CRLF,
    // line ends and empty lines dropped, bytes untouched), then parsed into
    // FtpList's entries. True when the transfer succeeded.
    bool List(const QByteArray &Directory, bool NameList);
    bool RenameFile(const QByteArray &OldName, const QByteArray &NewName);
    bool DeleteFile(const QByteArray &FileName);
    bool DeleteDir(const QByteArray &Directory);
    bool CreateDir(const QByteArray &Directory);
    // SIZE; -1 when unknown.
    int64_t FileSize(const QByteArray &FileName);
    // Whether the server takes REST STREAM (from FEAT at login).
    bool CanResume() const { return FCanResume; }

    // Opens the data connection for the next transfer command: EPSV, or
    // PASV once the server refused EPSV; PASV's address is ignored, the data
    // connection goes to the control connection's peer. Clears an earlier
    // Abort request.
    bool DataSocket();
    // After a 1xx reply to the transfer command: (TLS: handshake, resuming
    // the control connection's session) receive into / send from the
    // stream, close the data connection and read the final reply; true on
    // a 2xx. A failure or an abort sends ABOR and reads its replies, so the
    // control connection stays usable.
    bool DataRead(QIODevice *Stream);
    bool DataWrite(QIODevice *Stream);
    // ABOR: ends a running transfer. Safe from the thread running it (from
    // OnDataStatus) or, as a request, from another thread.
    void Abort();

    TFTPList FtpList;

protected:
    int FResultCode = 0;
    QByteArray FResultString;
    QList<QByteArray> FFullResult;
    bool FCanResume = false;
    std::atomic<bool> FAbortRequested{false};

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
