// The handler of one FTP or FTPS connection. It is the 7-Zip archive
// handler with a server session (TFTPInArchive) in place of the library:
// the listing is one server folder at a time, read again on every change of
// folder (through the session's cache), and the records, presentation,
// download run and worker machinery are the archive handler's.
//
// The panel's handler browses on its own login, in the user-interface
// thread. Every download, upload, rename, deletion and new folder runs in a
// worker on a second handler that opens a second login with the same
// settings (the user name and password the first login was given included)
// and goes with the worker.
#pragma once

#include "models/uNonFSModels.h" // TFTPSettings
#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFTPDownloadTarget;
class TFTPOutArchive;

class TFTPNonWinFS : public TArcSevenZipNonWinFS
{
public:
    TFTPNonWinFS();
    ~TFTPNonWinFS() override;

    // ---- Opening -----------------------------------------------------------
    // Logs in for browsing and lists the login folder. False after the
    // error's message (empty host, refused login) or, without a message,
    // when the login question was declined. recFTP receives the user name
    // and password the login question gave.
    bool OpenNonWinFSFTP(TFTPSettings &recFTP, QStringList *Log);
    // The same on a session that may change the server (the workers').
    bool OpenNonWinFSFTPOut(TFTPSettings &recFTP, QStringList *Log);
    // Lists a server folder (".." goes up one); on a lost connection asks
    // whether to reconnect and raises EFTPConnectionLost on No or when the
    // new login fails.
    bool PopulateList(const QString &Path);
    // The connection's address: scheme, "user@" when a user is set, host.
    // Never the password.
    static QString CreateURL(const TFTPSettings &rec);
    // Forgets the session's listings: the next listing of any folder asks
    // the server.
    void ClearSessionCache();

    const TFTPSettings &LastRecFTP() const { return FLastRecFTP; }
    const QString &CurrentDir() const { return FCurrentDir; }
    QStringList *Log() const { return FLog; }

    // The login question (user name and password, both shown filled with
    // what is known). False when declined. Empty: the password dialog.
    using TLoginQuestion = std::function<bool(const QString &Address, QString &User, QString &Password)>;
    static void SetLoginQuestion(TLoginQuestion Question);
    // Asks it (user-interface thread); the answer as the session reads it,
    // "user\npassword".
    bool AskLogin(QString &Answer);

    // ---- The handler interface -------------------------------------------
    void SetPath(const QString &NewPath) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    bool CanYouHandleThis(const QString &FilePath) override;
    void ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                      const QString &dstFullPath, const QString &NonFSRootDir) override;
    void RenameItemFocused(TTrdNonFS *Sender, const QString &ItemToRename, const QString &NewName) override;
    void AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir) override;
    void DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths) override;
    bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    void GetHeaders(nonwinfs::THeaderCol &HeaderCol) override;
    QString GetItemText(PFSItem Item, int ColumnIndex) override;
    bool FolderIsSubfolderOfThisPath(const QString &RelativePath) override;
    bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) override;
    bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             QStringList &ItemList) override;
    bool HasSubFolder(const QString &aFullPath) override;
    void CloseNonWinFS() override;

    // A file of a download run, begun below the run's destination after the
    // question about a name taken; none to skip it (or when it cannot be
    // begun, with the reason in the run's error).
    std::unique_ptr<TFTPDownloadTarget> NewDownloadTarget(TTrdNonFS *Sender, QStringList Parts);

private:
    // Whether Path lists on the server; the folder shown stays listed.
    bool IsServerFolder(const QString &Path);
    bool Open(TFTPSettings &recFTP, QStringList *Log, bool Changing);
    void BuildRecord(uint32_t Index);
    // A worker on a second handler, opened and set on this handler's folder;
    // nullptr when its login failed (its error has been shown).
    TTrdNonFS *NewFTPWorker(int Operation, const char *OperationText, bool ShowDesktopAlert, bool Changing);
    bool RunFTPWorker(TTrdNonFS *Trd, bool Wait);
    // The position of the record of FullPath in the full list, -1 if none.
    qsizetype PositionOf(const QString &FullPath) const;
    // Takes out of an upload batch the files that are neither regular files
    // nor links to one, and names them to the user.
    void LeaveOutWhatIsNoFile(TTrdNonFS *Sender, T7zBatchList &Batch, const QStringList &WalkSkipped);

    QString FCurrentDir;
    TFTPSettings FLastRecFTP;
    TFTPOutArchive *OutArchive = nullptr; // the session's changing view; not owned
    QStringList *FLog = nullptr;          // the panel's; not owned
    QStringList FOwnLog;                  // when opened without one
    std::shared_ptr<TFTPNonWinFS *> FSelfFTP;
};
