// An FTP or FTPS server seen through the archive binding: TFTPInArchive
// answers the read interface of the 7-Zip binding for the current remote
// folder (its listing is the "archive"), so the archive handler's machinery
// serves servers too; TFTPOutArchive adds uploads, renames and deletions.
// Each panel connection owns one browsing session; every change or transfer
// runs on a second session of its own in a worker.
//
// Server text is handled as bytes: the client delivers names as received,
// they are decoded only for display (UTF-8, else Latin-1) and sent back as
// the same bytes.
#pragma once

#include "fileops/TLSafeFileWriter.h"
#include "models/uNonFSModels.h" // TFTPSettings
#include "platform/core/TLExceptions.h"
#include "platform/ftp/FtpClient.h"
#include "vfs/sevenzip/u7zOutArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum TDlgMessModalResult : int;

// The server refused, or a fixed text ("No server specified").
TL_DECLARE_EXCEPTION(EFTPError, Exception)

// The connection log's lock: FTPLogAppend and FTPLogSnapshot
// (models/uNonFSModels.h).

// Asked when a server's certificate fails verification and the session has
// no question sink of its own (the panel's session): true accepts that
// certificate for the host. Details holds the errors and the fingerprint.
// The FTP file system installs it at start-up; without it such a
// certificate is refused.
std::function<bool(const QString &Host, const QString &Details)> &FTPCertificateQuestion();

// Server bytes as text: UTF-8 when valid, else each byte as one character.
QString ConvertUTF8ToWideStr(const QByteArray &Value);
// Text as the bytes sent to the server (UTF-8), the inverse of the above for
// text it produced (a Latin-1 fallback name goes back as its original bytes).
QByteArray ConvertWideStrToUTF8(const QString &Value);
// aPath with one "/" at its end ("/" for an empty path).
QString AddEndPathDelimiter(const QString &aPath);

// The client with the stream transfers the sessions use.
class TTLFTPSend : public TFTPSend
{
public:
    // RETR FileName into outStream (emptied first unless restoring).
    bool RetrieveFileStream(QIODevice *outStream, const QByteArray &FileName, bool Restore);
    // STOR FileName from InStream (an empty stream sends "ALLO 0").
    bool StoreFileStream(QIODevice *InStream, const QByteArray &FileName, bool Restore);
    // Sizes are 64-bit: files of 2 GiB and more are stored like any other.
    bool InternalStorStream(QIODevice *SendStream, const QByteArray &Command, int64_t RestoreAt);
};

// Gives the file open at Fd the server's time (access and modification
// alike, as a mirror does); an invalid time changes nothing.
void FTPStampFile(int Fd, const QDateTime &Modified);

// A file being downloaded: its data goes to Fd, and nothing carries its
// final name until Commit gives it that name whole. Destroyed uncommitted
// (a failed or cancelled transfer), it leaves nothing.
class TFTPDownloadTarget
{
public:
    virtual ~TFTPDownloadTarget() = default;
    virtual int Fd() const = 0;
    // Gives the file the server's time (when valid) and its final name;
    // empty, or the text of why it could not.
    virtual QString Commit(const QDateTime &Modified) = 0;
};
// A downloaded file on its way through the safe writer (Writer begun by the
// provider): written where nothing takes it for the download, named only
// once whole (over the old file in one rename with Replace, when the user
// agreed to replace it).
class TFTPDownloadFile final : public TFTPDownloadTarget
{
public:
    TSafeFileWriter Writer;
    bool Replace = false;

    int Fd() const override { return Writer.Fd(); }
    QString Commit(const QDateTime &Modified) override;
};
// Where a downloaded file goes (a relative name; "*name" makes the folder
// and answers none); none skips it.
using TFTPDownloadTargetCallBack = std::unique_ptr<TFTPDownloadTarget> (*)(void *Sender, const QString &RelativeName);

class TFTPInArchive : public T7zInArchive
{
public:
    TFTPInArchive();

    // I7zInArchive, for a server.
    void Close() override;
    uint32_t GetNumberOfItems() override;
    void ExtractItems(const uint32_t *items, uint32_t count, bool test, void *sender,
                      T7zGetStreamCallBack callback) override;
    // Where downloads go: each file is named only once whole. A session
    // without it downloads nothing (the library's destination streams would
    // write files in place, so a session never takes them).
    void SetDownloadTargetCallBack(void *sender, TFTPDownloadTargetCallBack callback)
    {
        FDownloadTargetSender = sender;
        FDownloadTargetCallBack = callback;
    }
    PROPVARIANT GetItemProp(uint32_t item, PROPID propID) override;
    bool Back(QString &newCurrentFolder) override;
    // Raises EFTPError (empty host, refused login); false when the login
    // question was declined (nothing logged, no connection).
    bool OpenFTP(TFTPSettings &settings, QStringList &log) override;
    // Raises EFTPError when the folder cannot be entered.
    bool FTPListPath(const QString &path, QString &newCurrentFolder) override;
    QString FTPCurrentDir() override;
    bool FTPPathExists(const QString &path) override;
    void FTPClearCache() override;
    QString GetLastResult() override;
    void SetFTPLogCallback(void *sender, T7zFTPLogCallback callback) override;
    void SetFTPConfirmActionCallback(void *sender, T7zFTPConfirmAction callback) override;

    // NOOP; on a lost connection asks to reconnect (raises
    // EFTPConnectionLost without a question sink).
    bool CheckConnectionAlive(const QByteArray &WorkingDir = {});
    bool FTPFileExists(const QString &Path, const QString &FileName);
    void AddLogMsg(const QString &Line);

    // Brackets one user-visible operation: inside it the reconnect question
    // is asked at most once (nested operations share the outer one).
    class TOperation
    {
    public:
        explicit TOperation(TFTPInArchive &Session);
        ~TOperation();
        TOperation(const TOperation &) = delete;
        TOperation &operator=(const TOperation &) = delete;

    private:
        TFTPInArchive &FSession;
    };

    QStringList *Log() const { return FLog; }
    TTLFTPSend *Client() const { return FTPObj.get(); }
    // What the last download left out of the trees it walked (folders the
    // server refused, loops, unsafe names), one line each as logged.
    const QStringList &LeftOut() const { return FLeftOut; }
    // The folders of the last download the server refused to open,
    // relative to the folder the download started in.
    const QStringList &RefusedFolders() const { return FRefusedFolders; }
    // Whether the user cancelled the last transfer.
    bool TransferCancelled() const { return FTransferCancelled; }
    // Bytes received and sent in the current transfer.
    int64_t SizeIn = 0;
    int64_t SizeOut = 0;

protected:
    ~TFTPInArchive() override;

    // The listing's recursive download helpers (run in a worker's session).
    bool GetItemsFromFolder(const QByteArray &FolderItem);
    // Listed: the server's time from the listing, when it gave one; else
    // the session asks it ("MDTM").
    bool GetItem(const QByteArray &FileItem, const QDateTime &Listed);
    // The data connection's progress hook: counts into SizeIn / SizeOut and
    // asks the progress routine; true (the routine's cancel) aborts the
    // transfer.
    bool StatusSOCK(THookSocketReason Reason, int64_t Value);

    TFTPSettings FSaveRecFTP;
    void *FDownloadTargetSender = nullptr;
    TFTPDownloadTargetCallBack FDownloadTargetCallBack = nullptr;
    // Why the last file could not be kept on our side (empty: the server's
    // reply says why).
    QString FLocalFailure;
    void *FFTPLogSender = nullptr;
    T7zFTPLogCallback FFTPLogCallback = nullptr;
    void *FFTPConfirmActionSender = nullptr;
    T7zFTPConfirmAction FFTPConfirmActionCallback = nullptr;
    std::unique_ptr<TTLFTPSend> FTPObj;
    QString FCurrentDir;
    QByteArray FCurrentDirUTF8;
    QStringList *FLog = nullptr; // the panel's; not owned
    QStringList FCachePaths;
    QString FOriginOfOperation;
    QString FFTPType;
    TDlgMessModalResult FConfirmFileMissingOrForbidden;
    TDlgMessModalResult FConfirmFileAlreadyExists;
    bool FProcessAborted = false;
    // The user cancelled through the progress routine: no further file.
    bool FTransferCancelled = false;
    // A folder walk refused part of the tree (a loop, too deep, a name that
    // is unsafe here); reported once the walk is done.
    bool FTreeRefused = false;
    QStringList FLeftOut;
    QStringList FRefusedFolders;
    // Logs a part of a tree that is not downloaded, for the end report.
    void LeaveOut(const QString &Line);
    // The server folders (as PWD names them) from the walk's start down to
    // the folder being downloaded or deleted: a folder met again among its
    // own ancestors is a link loop.
    QList<QByteArray> FFolderChain;
    int FOperationDepth = 0;
    bool FReconnectDeclined = false; // in the running operation
};

class TFTPOutArchive : public TFTPInArchive
{
public:
    TFTPOutArchive();

    // Batch operations (the stream argument is not read). AddItems raises
    // E7zAbort when the user cancels (the collision question's Cancel, or
    // the progress routine during a transfer): the worker reports the upload
    // as aborted rather than done.
    void AddItems(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems);
    void RenameItem(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems);
    void DeleteItems(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems);
    bool ForceDirectoryFTP(const QByteArray &DirTree, const QByteArray &DirOrigin);
    bool DeleteItemsFolder(const QString &aPath, const QString &FolderName);
    void SetGetSrcClassicStreamCallBack(void *sender, T7zGetSrcClassicStreamCallBack callback);

    // Batch helpers, forwarded to the 7-Zip writer kept only for them.
    void AddFileToCustomBatchList(const QString &FileName, const QString &PackedPath, T7zBatchList &BatchList);
    void AddFilesToCustomBatchList(const QString &Dir, const QString &PackedPath, const QString &Wildcards,
                                   bool Recurse, T7zBatchList &BatchList);
    void CreateFolderTree(const QString &FolderName, const QString &PackedPath, T7zBatchList &BatchList);
    int64_t VolumeFileInBatchCust(const T7zBatchList *BatchList);
    // What the batch walks left out so far: pipes, sockets and devices.
    QStringList SkippedSources() const;

protected:
    ~TFTPOutArchive() override;

    void *FGetSrcClassicStreamSender = nullptr;
    T7zGetSrcClassicStreamCallBack FGetSrcClassicStreamCallBack = nullptr;
    T7zRef<I7zOutArchive> My7zOutArchive;
};

// A new browsing session (one reference, owned by the caller).
I7zInArchive *CreateFTPInArchive();
// A new changing session (one reference, owned by the caller); its
// I7zInArchive view is the object itself.
TFTPOutArchive *CreateFTPOutArchive();
