// The controller of one file panel: owns the panel's models (the shell model
// and the archive model made with it, one FTP model per open connection, the
// search model once the panel enters search mode), exposes the current one,
// routes every path the user opens to the model that shows it, forwards every
// request of the panel to the current model, and bridges to archives, FTP
// and the search. User-interface thread only.
#pragma once

#include "models/frmLVShellModel.h"
#include "models/frmSearchFS.h"
#include "models/uNonFSModels.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TTLImageList;

enum PointerType : int
{
    ptModelObject,
    ptItemIDList,
    ptWideString
};

class TFrmLVControler
{
public:
    TFrmLVControler(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator);
    ~TFrmLVControler();
    TFrmLVControler(const TFrmLVControler &) = delete;
    TFrmLVControler &operator=(const TFrmLVControler &) = delete;

    // ---- Models and routing ------------------------------------------------
    TBaseFrmLVModel *ModelInUse() const { return FModel; }
    TIShellFolderList *ModelInUseForThisFS() const { return FShellModel; }
    TNonFSFolderList *ModelInUseForNonWinFS() const { return FNonFSModel; }
    TNonFSFTPFolderList *ModelInUseForNonWinFSFTP() const;
    TFrmSearchFS *SearchModel() const { return FSearchModel; }
    const TNonWinFSModelFTPList &FTPModels() const { return FarrNonFSModelFTP; }
    int32_t CurrentFTPIdx() const { return FCurrentFTPIdx; }

    bool SetPath(const QString &value, bool silent);
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition);
    void EnterOrDblClickPressed(int32_t itemIndex);
    void Back();
    void ReReadSource();
    void ForceInArchive();
    void LanguageHasChanged();
    // Passes a result to the current model when it is the shell or search
    // model; the caller releases the request in every case.
    void WMCommonThreadCallback(TWMThreadRequest &msg);
    // The archive, FTP and search models' request to be left. An FTP model
    // asking from inside one of its own calls is freed only after that call
    // has returned.
    void NonFSNeedToQuit(TBaseFrmLVModel *sender);

    // The FTP settings an address describes; false when it is no ftp:// or
    // ftps:// address. The port follows the host (default "21"); the user
    // part ends at the last "@" before the host.
    static bool ParseFTPAddress(const QString &address, TFTPSettings &recFTP);
    // True for the addresses the FTP models open (ftp://, ftps://, sftp://):
    // every other text is a path of the file system.
    static bool IsServerAddress(const QString &text);

    // Settings that reach the models
    void SetSortOrderAsc(bool value);
    void SetSortColumn(int32_t value);
    void SetFolderMustBeSorted(bool value);
    void SetSortWithLogicalOrder(bool value);
    void SetImageSortAscIdx(int32_t value);
    void SetImageSortDescIdx(int32_t value);
    void SetActionAfterOperation(std::function<void()> action);
    void SetAlternativeView(TfrmLVAlterBase *view);
    void SetShowHiddenAndSystem(bool value);
    void SetUseShellNS(bool value);
    bool ShowHiddenAndSystem() const { return FShowHiddenAndSystem; }
    bool FolderMustBeSorted() const { return FFolderMustBeSorted; }
    bool SortOrderAsc() const { return FSortOrderAsc; }
    bool UseShellNameSpacesIfPossible() const { return FUseShellNS; }
    int32_t SortColumn() const { return FSortColumn; }
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    int32_t ImageSortAscIdx() const { return FImageSortAscIdx; }
    int32_t ImageSortDescIdx() const { return FImageSortDescIdx; }
    TfrmLVAlterBase *AlternativeView() const { return FAlternativeView; }

    // The panel's FTP log lines (not owned).
    QStringList *FTPLog = nullptr;
    // Told when a connection opens or closes (name, index in FTPModels()).
    std::function<void(TFrmLVControler *sender, const QString &name, int32_t index, FTPConnectionAction action)>
        OnFTPConnectAction;

    // ---- Forwarding to the current model -----------------------------------
    PCItemIDList FullPIDL() const;
    QString Path() const;
    QString Address() const;
    QString DisplayName() const;
    bool PathIsVirtualFolder() const;
    int32_t Count() const;
    uint32_t NbrOfFiles() const;
    uint32_t NbrOfFolders() const;
    int64_t NbrOfSelectedItems() const;
    int64_t TotFileSize() const;
    int64_t TotSelectedItemSize() const;
    TTLImageList &ImgLstSmall() const;
    void SetGlobalUpdirIcons(const QString &upDir16, const QString &upDir256);
    TFilterAttributes FilterAttrs() const;
    void SetFilterAttrs(const TFilterAttributes &value);
    TFilterAttributes SelectionAttrs() const;
    void SetSelectionAttrs(const TFilterAttributes &value);

    QString ItemDisplayName(int32_t i) const;
    // Valid while the holder and the item live.
    TFullIDList ItemFullPIDL(int32_t i) const;
    bool ItemFolder(int32_t i) const;
    std::shared_ptr<TThumbRequestFormats> ItemThumb(int32_t i) const;
    bool ItemThumbIsForViewOnly(int32_t i) const;
    bool ItemIsWinFS(int32_t i) const;
    bool ItemIsUpDirDotDot(int32_t i) const;
    bool ItemIsNTFSCompressed(int32_t i) const;
    PFSItem GetItemFSItem(int32_t i) const;
    bool ItemSelected(int32_t i) const;
    void SetItemSelected(int32_t i, bool value);
    bool ItemBolded(int32_t i) const;
    bool ItemExist(int32_t i) const;
    QString ItemFileName(int32_t i, bool fullPath) const;
    TColor ItemColor(int32_t i) const;
    bool ItemRenamable(int32_t i) const;
    QString ItemDisplayNameForRenaming(int32_t i) const;
    QString GetNodeHintText(int32_t i) const;
    void GetItemCapabilities(int32_t i, bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                             bool &deletable, bool &parentIsPastable) const;
    PFSItem GetFocusedFSItem() const;
    int32_t GetFocusedItemIndex() const;

    void InitNodes(int32_t startIndex, int32_t endIndex);
    void GetNodeText(int32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting);
    void GetNodeImageIndex(int32_t index, int32_t column, bool overlay, bool &vGhosted, int32_t &vImageIndex);
    bool GenerateThumbnails(int32_t i, bool allowIcons);
    void SortList(int32_t columnIndex);
    bool ColumnIsDate(int32_t c);
    bool ColumnIsSize(int32_t c);

    void SelectAll(bool withFolder);
    void DeselectAll();
    void InvertSelection();
    void SelectByFilter();
    void DeSelectByFilter();
    void ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders, int64_t &nbVirtuals,
                              int64_t &sizeFiles, int64_t &sizeFolders);
    bool SetFocusedItem(int32_t i);
    bool SetFocusedByFileName(const QString &name);
    bool SetFocusedByDisplayName(const QString &name);
    bool SetFocusedByFullPath(const QString &path);
    bool SetFocusedByPIDL(PCItemIDList pidl);
    bool SetFocusedByParenthood(PCItemIDList childFullPIDL);

    bool RenameItem(int32_t i, const QString &newName);
    QString CreateShortCut(int32_t senderTag, const QString &filePath, const QString &fileName);
    bool CanCreateDir();
    bool CreateNewDir(const QString &newDirName);
    bool DirSize(int32_t i);
    // The same, with done told once the count has ended (in this thread).
    bool DirSize(int32_t i, std::function<void(bool counted)> done);
    bool CanCalcDirSize() const;
    void AbortCalcDirSize();
    int32_t ContextMenuPopUp(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod);
    void ShowProperties(bool forParentFolder);
    void CopyItemsToClipboard(TDropPIDLSource *ddSource);
    void CutItemsToClipboard(TDropPIDLSource *ddSource);
    void PasteItemFromClipboard(TDropComboTarget *ddTarget);
    void BeginDrag(TDropPIDLSource *ddSource);
    void GetDropEffectOnPath(TDropComboTarget *target, int32_t &effect, TShiftState shiftState, QPoint point);
    void DoDragOver(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect);
    void DoDragLeave();
    void DoDrop(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect,
                bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                TNotifyEvent onFileOpDestroyed);
    QStringList DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID);

    // An operation from this panel towards the other panel's controller, or
    // towards a folder given by its list.
    bool QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation,
                                   TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                                   TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie,
                                   bool srcIsParentFolder);
    bool QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation,
                                   TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                                   TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie,
                                   bool srcIsParentFolder);

    // ---- Bridges -----------------------------------------------------------
    bool UnArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie);
    bool UnArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround,
                           bool partOfSerie);
    bool UnArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround,
                           bool partOfSerie);
    bool DoArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie, bool srcIsParentFolder);
    bool DoArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround,
                           bool partOfSerie);
    bool DoArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround,
                           bool partOfSerie);
    // Real files for the selection (or one item); nil when none could be had.
    std::unique_ptr<QStringList> ForceSelectionToRealShellAndReturnList(bool bFullPaths, bool allowPartial,
                                                                        bool focusedFileOnly);
    std::unique_ptr<QStringList> ForceFSItemToRealShellAndReturnList(PFSItem fsItem, bool bFullPaths,
                                                                     bool allowPartial, bool focusedFileOnly);
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop, bool dragFromThisApp);

    bool SetPathFTP(const TFTPSettings &recFTP, QStringList *log);
    static int32_t AddFTPItem(TNonWinFSModelFTPList &x, TNonFSFTPFolderList *ftpItem);
    static void DeleteFTPItem(TNonWinFSModelFTPList &x, int32_t index);

    void SearchFrameShow();
    void SearchFrameStart();
    void SearchFrameAbort();
    TFindFileWTL *SearchFindFile();
    void SetOnFileMatch(TFileMatchEvent handler);
    void SetOnFolderChange(TFolderChangeEvent handler);
    void SetOnSearchBegin(TNotifyEvent handler);
    void SetOnSearchFinish(TNotifyEvent handler);
    void SetOnSearchOpenFolder(std::function<void(QObject *, PCItemIDList, PCItemIDList)> handler);

    // Test seam: whether the TLS libraries are available (default: Qt's answer).
    static void SetSSLCheckForTest(std::function<bool()> check);

private:
    void UpdateModelForThisPath(int32_t itemIndex, const void *pointer, PointerType kind);
    void OpenFTPAddress(const QString &s);
    void MakeCurrent(TBaseFrmLVModel *model);
    TNonFSFTPFolderList *MakeFTPModel();
    void RaiseIfNotSearch() const;
    bool ArchiveBridgeSourceAllowed(const char *errorFromArchive) const;
    bool IsFTPModel(const TBaseFrmLVModel *model) const;

    TBaseFrmLVModel *FModel = nullptr;
    TBaseFrmLVModel *FLastModelBeforeFTP = nullptr;
    TIShellFolderList *FShellModel = nullptr;
    TNonFSFolderList *FNonFSModel = nullptr;
    TNonWinFSModelFTPList FarrNonFSModelFTP;
    TFrmSearchFS *FSearchModel = nullptr;
    int32_t FCurrentFTPIdx = -1;
    bool FShowHiddenAndSystem = false;
    bool FFolderMustBeSorted = false;
    bool FSortOrderAsc = true;
    bool FUseShellNS = false;
    int32_t FSortColumn = 0;
    bool FForceInArchive = false;
    TfrmLVSyncsServices *FLVSyncsManager = nullptr;
    QObject *FThreadCallbackDestinator = nullptr;
    TfrmLVAlterBase *FAlternativeView = nullptr;
    bool FSortWithLogicalOrder = true;
    int32_t FImageSortAscIdx = -1;
    int32_t FImageSortDescIdx = -1;
    TFileMatchEvent FOnFileMatch;
    TFolderChangeEvent FOnFolderChange;
    TNotifyEvent FOnSearchBegin;
    TNotifyEvent FOnSearchFinish;
    std::function<void(QObject *, PCItemIDList, PCItemIDList)> FOnSearchOpenFolder;
};
