/*
 * Runs an FTP session: login, logout, file transfers, tests for remote paths and the reopening of
 * a lost connection. OpenFTP builds a TTLFTPSend client, ties its status, progress and certificate
 * hooks to the session and stores the settings and current folder, which CheckConnectionAlive
 * needs to log in again. Server names arrive as bytes, are shown as text and are turned back into
 * bytes before they are sent. The table for names that are not UTF-8 and the accepted certificates
 * serve the whole process, each under its own mutex.
 */
#include "vfs/ftp/uFTPArchive.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/uBaseNonWinFS.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QStringDecoder>

namespace {

// Names that are not UTF-8 are shown byte for byte (Latin-1); this table
// turns such a shown segment back into the bytes the server sent, so the
// name can be entered, downloaded or renamed. Shared by all sessions (the
// panel's and its workers').
QMutex gFallbackMutex;
// Latin-1 gives each byte its own character, so two fallback segments with the same text have the
// same bytes and a repeated insert changes nothing.
QHash<QString, QByteArray> gFallbackSegments;

// Certificates the user accepted, per host (SHA-256 digests), for the
// process: a worker's second login must not ask again about the one the
// user just accepted for the panel's session.
QMutex gCertMutex;
// Keyed by host as well, so a certificate accepted for one host is still asked about when another
// presents it.
QHash<QString, QSet<QByteArray>> gAcceptedCertificates;

bool IsValidUtf8(const QByteArray &bytes, QString &text)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input. The text is written even on failure, so callers must ignore it when the result
    // is false.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = dec(bytes);
    return !dec.hasError();
}

// The bytes 63 61 66 E9 are not valid UTF-8: they show as "café", and with remember set the table
// leads from "café" back to them. Log lines and server replies pass false, which keeps free text
// out of the table.
QString DecodeSegment(const QByteArray &segment, bool remember)
{
    QString text;
    if (IsValidUtf8(segment, text))
        return text;
    text = QString::fromLatin1(segment);
    if (remember) {
        QMutexLocker lock(&gFallbackMutex);
        gFallbackSegments.insert(text, segment);
    }
    return text;
}

// A value that is valid as a whole returns at once and leaves the table alone. Splitting bytes at
// '/' cannot cut a character, as UTF-8 uses that byte for nothing else.
QString DecodeServerText(const QByteArray &value, bool remember)
{
    QString whole;
    if (IsValidUtf8(value, whole))
        return whole;
    // Decoded per segment: a path with one Latin-1 name keeps its UTF-8
    // neighbours readable, and each fallback segment maps back alone.
    const QList<QByteArray> parts = value.split('/');
    QString out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i)
            out += u'/';
        out += DecodeSegment(parts[i], remember);
    }
    return out;
}

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" : ");
}

// A 1xx reply announces that the transfer is starting; data may be read or written only after it.
bool Is1xx(int code)
{
    return code >= 100 && code < 200;
}

// A 3xx reply means the server waits for the next command, as after an accepted REST.
bool Is3xx(int code)
{
    return code >= 300 && code < 400;
}

// The digest is written as upper-case hex pairs with colons, the usual form for comparing
// fingerprints by eye.
QString CertificateDetails(const QList<QSslError> &Errors, const QSslCertificate &Cert)
{
    QStringList lines;
    for (const QSslError &e : Errors)
        lines << e.errorString();
    const QByteArray digest = Cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nSHA-256: ") + QString::fromLatin1(digest);
}

} // namespace

// ---------------------------------------------------------------- shared

QString ConvertUTF8ToWideStr(const QByteArray &Value)
{
    return DecodeServerText(Value, true);
}

// Splits at '/' as the decoder does, so each segment can be looked up alone. In "/pub/café" the
// name "café" yields its remembered bytes if it is in the table, while "pub" is encoded as UTF-8.
// Empty segments keep leading and doubled slashes. The lock is held for the whole path.
QByteArray ConvertWideStrToUTF8(const QString &Value)
{
    const QStringList parts = Value.split(u'/');
    QByteArray out;
    QMutexLocker lock(&gFallbackMutex);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        const auto it = gFallbackSegments.constFind(parts[i]);
        out += it != gFallbackSegments.constEnd() ? it.value() : parts[i].toUtf8();
    }
    return out;
}

QString AddEndPathDelimiter(const QString &aPath)
{
    if (aPath.isEmpty())
        return QStringLiteral("/");
    if (aPath.endsWith(u'/'))
        return aPath.trimmed();
    return aPath + u'/';
}

// Hands out a reference, so the same call serves to set the hook and to read it. OpenFTP turns to
// it only when the session has no confirm callback; with neither, an unknown certificate is
// refused.
std::function<bool(const QString &Host, const QString &Details)> &FTPCertificateQuestion()
{
    static std::function<bool(const QString &, const QString &)> hook;
    return hook;
}

// ---------------------------------------------------------------- TTLFTPSend

bool TTLFTPSend::RetrieveFileStream(QIODevice *outStream, const QByteArray &FileName, bool Restore)
{
    if (!outStream || !DataSocket())
        return false;
    // A resume the server cannot do turns into a transfer from the first byte.
    Restore = Restore && CanResume();
    FTPCommand(BinaryMode ? QByteArrayLiteral("TYPE I") : QByteArrayLiteral("TYPE A"));
    if (Restore) {
        // With 1000 bytes already there, writing goes on at 1000 and "REST 1000" makes the server
        // start at that offset. REST must come directly before RETR, so no command may be put
        // between them.
        outStream->seek(outStream->size());
        if (!Is3xx(FTPCommand("REST " + QByteArray::number(outStream->size()))))
            return false;
    } else if (auto *buffer = qobject_cast<QBuffer *>(outStream)) {
        // Only a QBuffer is emptied here; another device stays at the position the caller gave it.
        buffer->buffer().clear();
        buffer->seek(0);
    }
    if (!Is1xx(FTPCommand("RETR " + FileName)))
        return false;
    const bool ok = DataRead(outStream);
    // Rewound so the caller can read from the start, also after a failed read. A sequential device
    // cannot seek.
    if (!DirectFile && !outStream->isSequential())
        outStream->seek(0);
    return ok;
}

bool TTLFTPSend::StoreFileStream(QIODevice *InStream, const QByteArray &FileName, bool Restore)
{
    if (FileName.isEmpty() || !InStream)
        return false;
    int64_t restartAt = 0;
    // The size of the file on the server is the offset to go on from; a negative answer counts as
    // 0.
    if (Restore && CanResume())
        restartAt = std::max<int64_t>(0, FileSize(FileName));
    return InternalStorStream(InStream, "STOR " + FileName, restartAt);
}

bool TTLFTPSend::InternalStorStream(QIODevice *SendStream, const QByteArray &Command, int64_t RestoreAt)
{
    if (!SendStream || !DataSocket())
        return false;
    FTPCommand(BinaryMode ? QByteArrayLiteral("TYPE I") : QByteArrayLiteral("TYPE A"));
    const int64_t size = SendStream->size();
    if (!CanResume())
        RestoreAt = 0;
    // With 5000 local bytes and RestoreAt 5000 the file is already complete and nothing is sent.
    // The test for size > 0 lets an empty file through to STOR, which creates it on the server.
    if (size > 0 && size == RestoreAt)
        return true;
    // The server's file is longer than the local one, so it cannot be a part of it: the upload
    // starts again at 0.
    if (size < RestoreAt)
        RestoreAt = 0;
    // For 5000 bytes with RestoreAt 2000 this announces 3000. The reply is not looked at, since
    // many servers need no allocation and say so in different ways.
    FTPCommand("ALLO " + QByteArray::number(size - RestoreAt));
    if (CanResume() && !Is3xx(FTPCommand("REST " + QByteArray::number(RestoreAt))))
        return false;
    SendStream->seek(RestoreAt);
    if (!Is1xx(FTPCommand(Command)))
        return false;
    return DataWrite(SendStream);
}

// ---------------------------------------------------------------- TFTPInArchive

TFTPInArchive::TOperation::TOperation(TFTPInArchive &Session) : FSession(Session)
{
    // Only the outermost scope clears the refusal. Nested ones keep it, so a user who declined to
    // reconnect is not asked again by every step of the same operation.
    if (FSession.FOperationDepth++ == 0)
        FSession.FReconnectDeclined = false;
}

TFTPInArchive::TOperation::~TOperation()
{
    --FSession.FOperationDepth;
}

TFTPInArchive::TFTPInArchive()
    : T7zInArchive(Default7zLibraryPath()), FConfirmFileMissingOrForbidden(dmmrNone),
      FConfirmFileAlreadyExists(dmmrNone)
{
    // Without a password callback OpenFTP returns false when the user name or password is missing.
    FPasswordSender = nullptr;
    FPasswordCallback = nullptr;
    FExtractSender = nullptr;
    FExtractCallBack = nullptr;
}

TFTPInArchive::~TFTPInArchive()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the connection goes with the client.
    }
}

// With a callback set the line goes to the receiver and is not appended here; without one it goes
// straight into the log.
void TFTPInArchive::AddLogMsg(const QString &Line)
{
    if (FFTPLogSender && FFTPLogCallback)
        FFTPLogCallback(FFTPLogSender, Line, FTPLogSnapshot(FLog));
    else
        FTPLogAppend(FLog, Line);
}

// Returns false when no credentials can be had, and throws with a readable text when the server or
// the certificate stops the login. The settings are filled in with the credentials entered. The
// log is kept by pointer and must outlive the session, as Close still writes to it.
bool TFTPInArchive::OpenFTP(TFTPSettings &settings, QStringList &log)
{
    FTPObj.reset();
    if (settings.TargetHost.trimmed().isEmpty())
        throw EFTPError(QStringLiteral("No server specified"));

    auto client = std::make_unique<TTLFTPSend>();
    // Tried before the client's own: month words of any length (other
    // languages' abbreviations) in the usual Unix layout.
    client->FtpList.Masks.prepend(QByteArrayLiteral("pppppppppp $!!!S*$T*$DD$UUUUU$n*"));
    // The last name is written as two literals because a hex escape takes every hex digit that
    // follows: the "c" would otherwise be read as part of it.
    TFTPList::SetCustomMonthNames({"jan", "f\xc3\xa9v", "mar", "avr", "mai", "jui", "jul", "ao\xc3\xbb", "sep", "oct",
                                   "nov",
                                   "d\xc3\xa9"
                                   "c"});
    client->TargetHost = settings.TargetHost;
    client->TargetPort = settings.TargetPort;

    if (settings.Password.isEmpty() || settings.UserName.isEmpty()) {
        // The answer is kept until Close, so a second OpenFTP does not ask again.
        if (!FPasswordIsDefined) {
            if (!FPasswordCallback)
                return false;
            QString answer;
            if (FPasswordCallback(FPasswordSender, answer) != S_OK)
                return false;
            FPassword = answer;
            FPasswordIsDefined = true;
        }
        // One answer can carry both values: "user\npass" gives the user name "user" and the
        // password "pass". Without a line feed it is all password, and the user name stays as it
        // was.
        const qsizetype lf = FPassword.indexOf(u'\n');
        if (lf >= 0) {
            settings.UserName = FPassword.left(lf);
            settings.Password = FPassword.mid(lf + 1).left(260);
        } else {
            settings.Password = FPassword;
        }
    }

    client->UserName = settings.UserName;
    client->Password = settings.Password;
    client->Timeout = settings.Timeout;
    client->FullSSL = settings.FullSSL;
    client->AutoTLS = settings.AutoTLS;
    client->PassiveMode = settings.PassiveMode;

    // The hooks live inside the client, so this plain pointer is valid whenever one of them runs;
    // the move into FTPObj does not change the address.
    TTLFTPSend *c = client.get();
    c->OnStatus = [this, c](bool Response, const QByteArray &Value) {
        QString text;
        // A sent line with PASS in it is replaced as a whole, so the password never gets into the
        // log.
        if (!Response && Value.contains("PASS"))
            text = QStringLiteral("PASS <hidden>");
        else
            text = DecodeServerText(Value, false);
        AddLogMsg((Response ? u'<' : u'>') + c->UserName + u'@' + c->TargetHost + u' ' + Stamp() + text);
    };
    // Data progress and cancel (the client logs the ABOR it sends).
    c->OnDataStatus = [this](THookSocketReason Reason, int64_t Count) { return StatusSOCK(Reason, Count); };
    // What the user refused, for the error text; shared with the hook so it
    // outlives this call whatever the client keeps.
    auto refused = std::make_shared<QString>();
    c->OnCertificateErrors = [this, refused](const QString &Host, const QList<QSslError> &Errors,
                                             const QSslCertificate &Cert) {
        const QByteArray digest = Cert.digest(QCryptographicHash::Sha256);
        {
            // The lock covers only the lookup. Held during the question, it would block the logins
            // of other sessions until the user answers.
            QMutexLocker lock(&gCertMutex);
            if (gAcceptedCertificates.value(Host).contains(digest))
                return true;
        }
        const QString details = CertificateDetails(Errors, Cert);
        bool accepted = false;
        if (FFTPConfirmActionSender && FFTPConfirmActionCallback) {
            const QString text = TLText("TLListFTPConfirmCertificate").arg(Host, details);
            accepted = FFTPConfirmActionCallback(FFTPConfirmActionSender, {btYes, btNo}, dtWarning, QString(), text) ==
                       unsigned(dmmrYes);
        } else if (const auto &question = FTPCertificateQuestion()) {
            accepted = question(Host, details);
        }
        if (accepted) {
            QMutexLocker lock(&gCertMutex);
            gAcceptedCertificates[Host].insert(digest);
        } else {
            *refused = details;
        }
        return accepted;
    };
    // FTPObj owns the client even if the login fails, so GetLastResult can still give the server's
    // reply.
    FTPObj = std::move(client);

    const QString stamp = Stamp();
    FLog = &log;
    AddLogMsg(QStringLiteral("BEGIN TL FTP LOG:"));
    AddLogMsg(stamp + QStringLiteral("LOGIN attempt on ") + settings.TargetHost);

    const bool loggedIn = c->Login();
    if (!loggedIn) {
        AddLogMsg(stamp + QStringLiteral("LOGIN FAILED!"));
        // A refused certificate is reported as such, with its details, ahead of any reply text.
        if (!refused->isEmpty())
            throw EFTPError(TLText("TLListFTPCertificateRefused").arg(settings.TargetHost, *refused));
        const QString reply = DecodeServerText(c->ResultString(), false);
        throw EFTPError(reply.isEmpty() ? QStringLiteral("LOGIN FAILED") : reply);
    }
    AddLogMsg(stamp + QStringLiteral("LOGIN SUCCEEDED"));
    // A later data connection that meets the same certificate is the one
    // the user accepted: the client remembers it; anything else is refused.
    c->OnCertificateErrors = [](const QString &Host, const QList<QSslError> &, const QSslCertificate &Cert) {
        QMutexLocker lock(&gCertMutex);
        return gAcceptedCertificates.value(Host).contains(Cert.digest(QCryptographicHash::Sha256));
    };

    // Code 500 means the server does not know the command, so its text says nothing about the
    // system.
    if (c->FTPCommand("SYST") == 500)
        FFTPType.clear();
    else
        FFTPType = DecodeServerText(c->ResultString(), false);

    c->FTPCommand("FEAT");
    c->UseMLSDList = false;
    const QList<QByteArray> feat = c->FullResult();
    for (const QByteArray &line : feat) {
        // Feature lines are indented, hence the trim. The whole line has to be MLSD, in upper or
        // lower case; a line that merely contains it does not count.
        if (line.trimmed().toUpper() == "MLSD") {
            c->UseMLSDList = true;
            break;
        }
    }

    // The bytes are kept next to the text because they can be sent back exactly as the server gave
    // them.
    FCurrentDirUTF8 = c->GetCurrentDir();
    FCurrentDir = ConvertUTF8ToWideStr(FCurrentDirUTF8);
    // CheckConnectionAlive passes FSaveRecFTP itself, which needs no copy. Otherwise the copy
    // includes credentials entered above, so a reconnect can use them.
    if (&settings != &FSaveRecFTP)
        FSaveRecFTP = settings;
    return true;
}

// Logs out while the client's hooks are still in place, so the exchange gets into the log. The
// password is forgotten, and a later OpenFTP without credentials has to ask again.
void TFTPInArchive::Close()
{
    const QString stamp = Stamp();
    if (FTPObj) {
        const QString who = FTPObj->UserName + u'@' + FTPObj->TargetHost;
        const bool ok = FTPObj->Logout();
        if (FLog)
            AddLogMsg(stamp + (ok ? QStringLiteral("LOGOUT from ") + who : QStringLiteral("LOGOUT FAILED!")));
        FTPObj.reset();
    }
    FPassword.clear();
    FPasswordIsDefined = false;
    FTPClearCache();
    T7zInArchive::Close();
}

// True means the session can be used, though it may be a new one: FTPObj is then another object,
// so nothing taken from the old client may be kept across this call.
bool TFTPInArchive::CheckConnectionAlive(const QByteArray &WorkingDir)
{
    // Outside an operation scope every check is an operation of its own.
    if (FOperationDepth == 0)
        FReconnectDeclined = false;
    if (FTPObj && FTPObj->NoOp())
        return true;
    // With nobody to ask, a lost connection ends the work by exception instead of a silent new
    // login.
    if (!FFTPConfirmActionSender || !FFTPConfirmActionCallback)
        throw EFTPConnectionLost();
    if (FReconnectDeclined)
        return false;
    const unsigned answer = FFTPConfirmActionCallback(FFTPConfirmActionSender, {btYes, btNo}, dtConfirmation, QString(),
                                                      TLText("TLListConfirmReconnectFTP"));
    if (answer != unsigned(dmmrYes)) {
        FReconnectDeclined = true;
        return false;
    }
    if (!FLog)
        return false;
    // The reopened session starts in the login folder: return to where this
    // one was.
    const QString keptDir = FCurrentDir;
    // Copied before OpenFTP runs, which overwrites both fields with the login folder.
    const QByteArray keptDirUTF8 = FCurrentDirUTF8;
    const bool ok = OpenFTP(FSaveRecFTP, *FLog);
    if (ok) {
        const QByteArray target = WorkingDir.isEmpty() ? keptDirUTF8 : WorkingDir;
        // The fields take the old folder only once the server has entered it. If that fails they
        // stay at the login folder, and the result is still true because the login worked.
        if (!target.isEmpty() && FTPObj->ChangeWorkingDir(target) && WorkingDir.isEmpty()) {
            FCurrentDir = keptDir;
            FCurrentDirUTF8 = keptDirUTF8;
        }
    }
    return ok;
}

bool TFTPInArchive::FTPPathExists(const QString &path)
{
    TOperation op(*this);
    if (!CheckConnectionAlive())
        return false;
    const QByteArray kept = FCurrentDirUTF8;
    // The test is to enter the folder, so a path to a file gives false. After a failure the server
    // has not moved, and no way back is needed.
    const bool ok = FTPObj->ChangeWorkingDir(ConvertWideStrToUTF8(path));
    if (ok && !kept.isEmpty())
        FTPObj->ChangeWorkingDir(kept);
    return ok;
}

bool TFTPInArchive::FTPFileExists(const QString &Path, const QString &FileName)
{
    TOperation op(*this);
    if (!CheckConnectionAlive())
        return false;
    const QByteArray kept = FCurrentDirUTF8;
    bool found = false;
    if (FTPObj->ChangeWorkingDir(ConvertWideStrToUTF8(Path)) && FTPObj->List(QByteArray(), false)) {
        const TFTPList &list = FTPObj->FtpList;
        // Names are compared without regard to case: "README.TXT" is found when "readme.txt" is
        // asked for.
        for (qsizetype i = 0; i < list.Count() && !found; ++i)
            found = ConvertUTF8ToWideStr(list.Item(i).FileName).compare(FileName, Qt::CaseInsensitive) == 0;
    }
    // Unlike in FTPPathExists, this runs whatever the outcome, as the folder may have been entered
    // and only the listing have failed.
    if (!kept.isEmpty())
        FTPObj->ChangeWorkingDir(kept);
    return found;
}

QString TFTPInArchive::FTPCurrentDir()
{
    // The stored folder; the server is not asked.
    return FCurrentDir;
}

QString TFTPInArchive::GetLastResult()
{
    return FTPObj ? DecodeServerText(FTPObj->ResultString(), false) : QString();
}

void TFTPInArchive::SetFTPLogCallback(void *sender, T7zFTPLogCallback callback)
{
    FFTPLogSender = sender;
    FFTPLogCallback = callback;
}

// Both values must be set for questions to be asked; if either is null, CheckConnectionAlive
// throws on a lost connection.
void TFTPInArchive::SetFTPConfirmActionCallback(void *sender, T7zFTPConfirmAction callback)
{
    FFTPConfirmActionSender = sender;
    FFTPConfirmActionCallback = callback;
}

I7zInArchive *CreateFTPInArchive()
{
    auto *session = new TFTPInArchive();
    // The reference taken here belongs to the caller, who has to release it.
    session->AddRef();
    return session;
}
