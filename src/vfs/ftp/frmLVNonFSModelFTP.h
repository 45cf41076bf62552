// The FTP panel model: the current folder of one FTP or FTPS connection as
// the listing of a file panel. It is the archive panel model with the FTP
// handler (TFTPNonWinFS) in place of an archive handler; what differs for a
// server is here: opening the connection, the columns, typed paths, going
// up from the server's root, new folders, and the end of the session log.
//
// The panel controller owns one per open connection and knows it as
// TNonFSFTPFolderList; both bases share the archive panel contract as a
// virtual base. User-interface thread only.
#pragma once

#include "vfs/frmNonFSFolderList.h"

#include <optional>

class TFTPNonWinFS;

class TNonFSFTPServerFolderList : public TNonFSArchiveFolderList, public TNonFSFTPFolderList
{
public:
    TNonFSFTPServerFolderList();
    ~TNonFSFTPServerFolderList() override;

    // Logs in with a copy of recFTP and shows its first folder (InitDir, or
    // the login folder when InitDir is empty or cannot be shown). False,
    // without a handler, when the login or the first listing failed.
    bool SetPathFTP(const TFTPSettings &recFTP, QStringList *log) override;

    void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) override;
    void CloseFS() override;
    void Back() override;
    // The panel's refresh: the server is asked again, not the cache, so
    // what other clients changed shows.
    void ReReadSource() override;
    bool IsThisPathRelative(QString &relativePath) override;
    bool IsThisPathAbsolute(QString &absolutePath) override;
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override;
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override;
    // A server lists no folder sizes, and adding them up would list every
    // folder below: a folder row shows as a folder.
    bool DirSize(int32_t itemIndex) override;
    // Local items dropped or copied into the pane are uploaded to the
    // folder shown.
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, const TIDListArray &arrFullPIDLs,
                             TOperationBetweenFrames operationType, TShiftState shift, bool bBackGround,
                             bool bSilent) override;
    using TNonFSArchiveFolderList::LaunchFileOperation;

    // ---- Presentation ------------------------------------------------------
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override;
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override;
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override;
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override;
    bool ColumnIsDate(int32_t columnIndex) override;
    bool ColumnIsSize(int32_t columnIndex) override;
    bool ColumnsAreShell() override;
    bool SortKeysNeedCompletion(int32_t columnIndex) override;
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override;

    TFTPNonWinFS *FTPHandler() const;

    // The connection log the controller owns; the model writes its last
    // line and never frees it.
    QStringList *lLog = nullptr;

private:
    // Typed-path steps both tests share; true with Text rewritten when the
    // text is a server path, false when it is another address; unset when
    // the handler must be asked.
    std::optional<bool> ServerPathOf(QString &Text) const;
};
