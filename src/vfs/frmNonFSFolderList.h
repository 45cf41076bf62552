// The archive panel model: shows the inside of an archive file as the
// listing of a file panel, on top of one archive handler (TBaseNonWinFS)
// that holds the whole listing in memory. It chooses the handler from the
// packer registry, browses the archive's folders, presents the rows, and
// moves items out of the archive as real files (extraction to a folder, the
// clipboard, drags to other programs) and real files into it (insertion,
// drops, new folders and items), and renames and deletes inside it. The
// model reads and writes no archive data itself: its handler does, in
// workers.
//
// User-interface thread only; long operations run in the handler's workers.
#pragma once

#include "models/uNonFSModels.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBaseNonWinFS;
class QMimeData;
struct TCompressionInfo;

// What the extract dialog gives back.
struct TNonFSExtractChoice
{
    QString Destination;
    QString Filter = QStringLiteral("*.*");
    bool OneFolderPerArchive = false;
    QString Password;
    // A download from a server: the dialog hides what only archives have.
    bool ConfirmForFTP = false;
    // The local folder a relative destination is typed from.
    QString BaseFolder;
};

class TNonFSArchiveFolderList : public virtual TNonFSFolderList
{
public:
    TNonFSArchiveFolderList();
    ~TNonFSArchiveFolderList() override;

    // ---- Process-wide seams ------------------------------------------------
    // Makes a new handler for a packer registry entry type (2: the built-in
    // 7-Zip handler); nullptr for a type without handler. The program
    // installs the real one at start-up; tests install their own.
    using THandlerMaker = std::function<std::unique_ptr<TBaseNonWinFS>(int32_t PIType)>;
    static void SetHandlerMaker(THandlerMaker Maker);
    // Shows the extract dialog filled with Choice; false when cancelled.
    using TExtractDialogRunner = std::function<bool(TNonFSExtractChoice &Choice)>;
    static void SetExtractDialogRunner(TExtractDialogRunner Runner);
    // Whether the file has a program registered for it (the platform's MIME
    // and desktop data by default). A file without one is tested by content.
    using TAssociationTest = std::function<bool(const QString &FilePath)>;
    static void SetAssociationTest(TAssociationTest Test);
    // Starts an extracted file (the platform's default application by default).
    using TFileRunner = std::function<void(const QString &FilePath)>;
    static void SetFileRunner(TFileRunner Runner);
    // Runs a drag of Data (a real QDrag by default; tests take the data and
    // ask for it as a drop target would). Data belongs to the runner.
    using TDragRunner = std::function<void(QMimeData *Data)>;
    static void SetDragRunner(TDragRunner Runner);

    // ---- Handler choice ----------------------------------------------------
    // A new handler (the caller's) for the file, or nullptr; records the test.
    TBaseNonWinFS *DoYouHandleThisNonFS(PCItemIDList NonFSFullPIDL, bool bForceInArchive);
    // The registry walk on a path: by extension, or by content when forced.
    TBaseNonWinFS *DoYouHandleThisNonFSW(const QString &NonWinFSPath, bool bForceInArchive);
    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList nonFSFullPIDL, bool bForceInArchive) override;

    // ---- Opening, browsing -------------------------------------------------
    void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) override;
    void CloseFS() override;
    bool SetPath(const QString &value, bool silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) override;
    void ReReadSource() override;
    void RefreshList();
    void UpdateColumns() override;
    void Back() override;
    void ListViewDblClick() override;
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override;
    bool IsThisPathRelative(QString &relativePath) override;
    bool IsThisPathAbsolute(QString &absolutePath) override;
    bool IsPathStillAvailable() override;
    bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) override;
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       std::unique_ptr<QStringList> &itemList) override;
    bool HasSubFolder(const QString &fullPath) override;
    void CloseNonWinFSHandler() override;

    // ---- Presentation ------------------------------------------------------
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override;
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override;
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override;
    QString GetItemName(bool fullPath) override;
    QString GetItemName(int32_t index, bool fullPath) override;
    QString GetItemName(PFSItem item, bool fullPath) override;
    bool ColumnIsDate(int32_t columnIndex) override;
    bool ColumnIsSize(int32_t columnIndex) override;
    bool ColumnsAreShell() override;
    bool SortKeysNeedCompletion(int32_t columnIndex) override;
    void SortList(int32_t columnIndex) override;
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override;
    void InitFSItems(int32_t startIndex, int32_t endIndex) override;
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override;
    bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) override;
    void CreateRightIcone(int32_t itemIndex) override;
    void GetHintText(uint32_t itemIndex, QString &myHintText) override;
    bool RenameItem(uint32_t itemIndex, const QString &newName) override;
    bool IsItemRenamable(uint32_t itemIndex) override;
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override;
    int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) override;
    void ShowProperties(bool forParentFolder) override;
    bool DirSize(int32_t itemIndex) override;
    void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                             bool &deletable, bool &parentIsTarget) override;
    void LanguageHasChanged() override;

    // ---- Transfers ---------------------------------------------------------
    bool ExtractFilesSelected(const QString &destinationPath, bool bSilent, bool backGround, bool performFinalAction,
                              bool focusedFileOnly) override;
    bool ExtractFSItem(PFSItem fsItem, const QString &destinationPath, bool bSilent, bool backGround,
                       bool performFinalAction) override;
    bool ExtractItems(const QStringList &arrFullPaths, const QString &destinationPath, bool bSilent, bool backGround,
                      bool performFinalAction) override;
    // Extracts the rows into a new work folder and puts the copies on the
    // clipboard (as cut or copied files); the archive stays as it is.
    bool ExtractForClipboard(TDropPIDLSource *ddSource, bool bCut);
    void CutItemsToClipboard(TDropPIDLSource *ddSource) override;
    void CopyItemsToClipboard(TDropPIDLSource *ddSource) override;
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override;
    void BeginDrag(TDropPIDLSource *ddSource) override;
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) override;
    void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                             QPoint point) override;
    void GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect, TShiftState shiftState,
                             QPoint point) override;
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                TNotifyEvent onFileOpDestroyed) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, const TIDListArray &arrFullPIDLs,
                             TOperationBetweenFrames operationType, TShiftState shift, bool bBackGround,
                             bool bSilent) override;
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed, TOperationBetweenFrames operationType, bool bBackGround,
                             bool bSilent, bool srcIsParentFolder) override;
    bool CanCreateDir() override;
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override;
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override;
    // The end of a worker started here: its error flag.
    void OnThreadTerminates(bool LastOperOnError);

    // Extracts the given full item names (archive path, "/", path inside
    // the archive, as GetItemName gives them) into Destination in the
    // foreground and tells which of them arrived: an item counts only when
    // the extraction succeeded and its copy is new or changed in the
    // destination. The list is the caller's, taken before the copy.
    bool ExtractItemsReporting(const QStringList &FullItemNames, const QString &Destination, bool bSilent,
                               QStringList &Extracted);
    // Deletes the given full item names (rows of the folder shown) from the
    // archive; false, with the read-only message, when the handler cannot
    // change archives.
    bool DeleteItemsByName(const QStringList &FullItemNames, bool BackGround);
    // Whether this build writes into archives (insertion, creation,
    // deletion); whether a given archive may be changed is its handler's
    // capability.
    static bool ArchiveWritingAvailable() { return true; }

    // ---- Multi-archive runs ------------------------------------------------
    // What the create-archive dialog is filled with; Destination comes back
    // as the user left it (possibly empty).
    struct TNonFSCreateChoice
    {
        QString Destination;
        QString DstFilenameMask;
        QString Filter = QStringLiteral("*.*");
        QString GroupedNameBody;
        bool EnableOneArcByItem = false;
        bool ForMultipleItems = false;
        bool ForAtLeastOneFolder = false;
        // The local folder a relative destination is typed from.
        QString BaseFolder;
    };
    // Shows the create-archive dialog filled with Choice; on OK fills Info
    // with the dialog's order and answers true. The real dialog by default
    // and after an empty runner.
    using TCreateDialogRunner = std::function<bool(TNonFSCreateChoice &Choice, TCompressionInfo &Info)>;
    static void SetCreateDialogRunner(TCreateDialogRunner Runner);
    // Unpacks the archive files of the list (opUnarchive) or packs the items
    // into new archives (opArchive) in one worker, after the matching dialog.
    bool LaunchMultiArchiveOperation(PCItemIDList fullPIDLCible, const TIDListArray &arrFullPIDLs,
                                     TOperationBetweenFrames operationType, bool bBackGround);

    // ---- State -------------------------------------------------------------
    QString LastNonWinFSTested;
    PItemIDList LastPIDLTested = nullptr; // owned
    QString LastTmpFolderForDD;
    bool LastModalThreadOnError = false;
    TBaseNonWinFS *NonWinFSHandler = nullptr; // owned
    PItemIDList SimplePIDL = nullptr;         // owned

    // Inner path (from the archive root) of a full item name of this
    // archive; empty when the name is not inside it.
    QString InnerPathOf(const QString &FullItemName) const;

private:
    void FreeHandler();
    void AppendUpDirRow();
    QStringList SelectedInnerPaths(bool FocusedFileOnly) const;
    bool RunExtractDialog(TNonFSExtractChoice &Choice) const;
    // The extraction both routes share: the dialog unless silent, its
    // password, the destination it gives, then the handler's run. Answers
    // false when the dialog was cancelled or the run failed (after its
    // message unless silent).
    bool ExtractThroughHandler(const QStringList &InnerPaths, const QString &Given, const QString &Root, bool bSilent,
                               bool BackGround, bool PerformFinalAction,
                               const std::function<void(const QString &Dest)> &BeforeRun);
    bool HasCaps(int Cap) const;
    void Beep() const;
    // The handler's delete of the rows; the listing is read again when it
    // was started.
    bool DeleteRows(const QList<PFSItem> &Rows, bool BackGround);
    // Puts the files into the folder of the archive that Path names.
    bool InsertIntoArchive(const QStringList &Sources, bool BackGround);
    void RunFile(const QString &FilePath) const;

    // Set while the model is alive: a drag or an extraction runs event loops
    // during which the model may be freed.
    std::shared_ptr<int> FAliveToken = std::make_shared<int>(0);
};
