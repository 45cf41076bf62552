// The data side of a file panel: an ordered list of items (PFSItem) plus the
// state of the folder shown, and the operations through which the panel, its
// controller and the main window reach a listing without knowing what it
// lists. The list view is owner-data: an item's position is its row.
//
// TBaseFrmLVModel declares every operation; TCommonFrmLVModel is the shared
// behaviour (sorting, display filter, colours, selection, focus, drag-over,
// drops without item-ID lists, the alternative view); the concrete models
// (shell folders, search results, archives, FTP) derive from it.
//
// User-interface thread only.
#pragma once

#include "foundation/MPThreadManagerTL.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libFileFolderFcts.h"
#include "models/frmFilter.h"
#include "models/uPanelViewServices.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include "ui/TLSkins.h"

#include <memory>
#include <vector>

class TDropComboTarget;
class TDropPIDLSource;
class TPresort;
// TColor and clNone come with the skin colours.
// DROPEFFECT_SCROLL: added to an effect when the highlight changed.
constexpr uint32_t kDropEffectScroll = 0x80000000u;
// A model's ContextMenuPopup answers from here up ask for the panel's own menu.
constexpr int32_t kOwnMenuFirst = 0xFFFC;
constexpr int32_t kOwnMenuAllowEdit = 0xFFFF;
constexpr int32_t kOwnMenuNoEdit = 0xFFFD;

using TNotifyEvent = std::function<void(QObject *sender)>;
enum TDragType : int
{
    dtCopy,
    dtMove,
    dtLink
};

// The stop flag of folder-size counts. Counts run on worker threads, each
// with a flag of its own that this one hands out: clearing this flag stops
// every count running, and setting it again does not revive a stopped one.
// A freed model stops its counts. Read and written in the user-interface
// thread; the workers read only their own flags.
class TCalcDirSizeFlag
{
public:
    TCalcDirSizeFlag() = default;
    ~TCalcDirSizeFlag() { *this = false; }
    TCalcDirSizeFlag(const TCalcDirSizeFlag &) = delete;
    TCalcDirSizeFlag &operator=(const TCalcDirSizeFlag &) = delete;

    TCalcDirSizeFlag &operator=(bool value)
    {
        FValue = value;
        if (!value) {
            for (const auto &weak : FCounts)
                if (const auto flag = weak.lock())
                    flag->store(false);
            FCounts.clear();
        }
        return *this;
    }
    operator bool() const { return FValue; }

    // The flag of a new count: set, and cleared with this one.
    std::shared_ptr<std::atomic<bool>> NewCount()
    {
        auto flag = std::make_shared<std::atomic<bool>>(FValue);
        std::erase_if(FCounts, [](const auto &weak) { return weak.expired(); });
        FCounts.push_back(flag);
        return flag;
    }

private:
    bool FValue = false;
    std::vector<std::weak_ptr<std::atomic<bool>>> FCounts;
};

class TBaseFrmLVModel
{
public:
    TBaseFrmLVModel() = default;
    virtual ~TBaseFrmLVModel() = default;
    TBaseFrmLVModel(const TBaseFrmLVModel &) = delete;
    TBaseFrmLVModel &operator=(const TBaseFrmLVModel &) = delete;

    // The item list (owned; SelfManaged items excepted).
    int Count() const { return static_cast<int>(FItems.size()); }
    PFSItem Items(int index) const { return FItems.value(index, nullptr); }
    QList<PFSItem> &ItemList() { return FItems; }
    const QList<PFSItem> &ItemList() const { return FItems; }

    // -- Operations, in the order every model offers them --------------------
    virtual void SetAlternativeView(TfrmLVAlterBase *value) = 0;
    virtual void ClearIDList() = 0;
    virtual void IDListPopulated() = 0;
    virtual int ListViewCompare(PFSItem item1, PFSItem item2) = 0;
    virtual void SetSortOrderAsc(bool value) = 0;
    virtual void SetbSortFolders(bool value) = 0;
    virtual void SetSortColumnIndex(int32_t value) = 0;
    virtual void DoSort() = 0;
    virtual bool MayBeDisplayed(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec) = 0;
    virtual QString GetItemStringForSort(PFSItem item, int32_t columnIndex) = 0;
    virtual FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) = 0;
    virtual int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) = 0;
    virtual void ThumbIsGenerated(PFSItem item) = 0;
    virtual void IconIsGenerated(PFSItem item) = 0;
    virtual void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) = 0;
    virtual void CloseFS() = 0;
    virtual bool SetPath(const QString &value, bool silent) = 0;
    virtual bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) = 0;
    virtual void ReReadSource() = 0;
    virtual PFSItem GetFSItemFocused() = 0;
    virtual PFSItem GetFSItem(int32_t itemIdx) = 0;
    virtual PFSItem GetFSItem(PCItemIDList pidl) = 0;
    virtual QString GetItemName(bool fullPath) = 0;
    virtual QString GetItemName(int32_t index, bool fullPath) = 0;
    virtual QString GetItemName(PFSItem item, bool fullPath) = 0;
    virtual TColor GetItemTextColor(uint32_t itemIndex) = 0;
    virtual void ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders,
                                      int64_t &nbVirtuals, int64_t &sizeFiles, int64_t &sizeFolders) = 0;
    virtual bool ColumnIsDate(int32_t columnIndex) = 0;
    virtual bool ColumnIsSize(int32_t columnIndex) = 0;
    virtual bool ColumnsAreShell() = 0;
    virtual void SortList(int32_t columnIndex) = 0;
    virtual int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) = 0;
    virtual bool SetFocusedItem(int32_t ind, bool scrollToIt) = 0;
    virtual bool SetFocusedByPidl(PCItemIDList pidl) = 0;
    virtual bool SetFocusedByFileName(const QString &fileName) = 0;
    virtual bool SetFocusedByCaption(const QString &caption) = 0;
    virtual bool SetFocusedByFullPath(const QString &fullPath) = 0;
    // -1 when nothing matches and no row is focused.
    virtual int32_t FindLVIndexByCaption(const QString &caption) = 0;
    virtual int32_t FindLVIndexByFileName(const QString &fileName) = 0;
    virtual void DeselectAll() = 0;
    virtual void SelectAll(bool withFolders) = 0;
    virtual void InvertSelection() = 0;
    virtual void DeselectByFilter() = 0;
    virtual void SelectByFilter() = 0;
    virtual void InitFSItems(int32_t startIndex, int32_t endIndex) = 0;
    virtual void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) = 0;
    virtual void ListviewGetImageIndex(uint32_t index, int32_t column, bool overlay, bool &vGhosted,
                                       int32_t &vImageIndex) = 0;
    virtual void ListViewDblClick() = 0;
    virtual void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) = 0;
    virtual void Back() = 0;
    virtual bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) = 0;
    virtual void CreateRightIcone(int32_t itemIndex) = 0;
    virtual void GetHintText(uint32_t itemIndex, QString &myHintText) = 0;
    virtual bool RenameItem(uint32_t itemIndex, const QString &newName) = 0;
    virtual bool IsItemRenamable(uint32_t itemIndex) = 0;
    virtual QString GetDisplaynameForRenaming(uint32_t itemIndex) = 0;
    virtual QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) = 0;
    virtual int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) = 0;
    virtual void ShowProperties(bool forParentFolder) = 0;
    virtual bool CanCreateDir() = 0;
    virtual bool CreateNewDir(const QString &newDirPath, const QString &newDirName) = 0;
    virtual bool DirSize(int32_t itemIndex) = 0;
    virtual void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable,
                                     bool &recyclable, bool &deletable, bool &parentIsTarget) = 0;
    virtual bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                     TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                     const TIDListArray &arrFullPIDLs, TOperationBetweenFrames operationType,
                                     TShiftState shift, bool bBackGround, bool bSilent) = 0;
    virtual bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                     TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                     TOperationBetweenFrames operationType, bool bBackGround, bool bSilent,
                                     bool srcIsParentFolder) = 0;
    virtual void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                                     QPoint point) = 0;
    virtual void GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect,
                                     TShiftState shiftState, QPoint point) = 0;
    virtual void CutItemsToClipboard(TDropPIDLSource *ddSource) = 0;
    virtual void CopyItemsToClipboard(TDropPIDLSource *ddSource) = 0;
    virtual void PasteItemFromClipboard(TDropComboTarget *ddTarget) = 0;
    virtual void BeginDrag(TDropPIDLSource *ddSource) = 0;
    virtual void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                        bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                        TNotifyEvent onFileOpDestroyed) = 0;
    // The paths written; empty when nothing was written.
    virtual QStringList DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID) = 0;
    virtual int32_t DragOverWichItem() = 0;
    virtual void DoDragOver(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect) = 0;
    virtual void DoDragLeave() = 0;
    virtual void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) = 0;
    virtual bool IsThisPathRelative(QString &relativePath) = 0;
    virtual bool IsThisPathAbsolute(QString &absolutePath) = 0;
    virtual bool IsPathStillAvailable() = 0;
    // Takes a result; the caller releases the request.
    virtual void WMCommonThreadCallback(TWMThreadRequest &msg) = 0;
    virtual bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) = 0;
    // itemList: created when null; reset to null when the model answers false.
    virtual bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                               std::unique_ptr<QStringList> &itemList) = 0;
    virtual bool HasSubFolder(const QString &fullPath) = 0;
    virtual void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256) = 0;
    virtual void LanguageHasChanged() = 0;
    // Puts this model's columns in the panel's header, which every model of
    // the panel shares. Opening a folder does it; the controller does it too
    // when a model is shown again without being opened anew.
    virtual void UpdateColumns() {}

    // -- Fields --------------------------------------------------------------
    bool FCanCalcDirSize = false;
    bool FbSortFolders = false;
    bool FSortOrderAsc = false;
    int32_t FSortColumnIndex = 0;
    bool FSortWithLogicalOrder = false;
    QString Filter;
    TfrmLVSyncsServices *LVSync = nullptr;
    uint32_t FocusedIndex = 0;
    QObject *FThreadCallbackDestinator = nullptr;
    bool FIsWindowsFS = false;
    TfrmLVAlterBase *FAlternativeView = nullptr;
    int32_t FDraggingOverListDropEffect = -1;
    TShiftState FDraggingOverListShiftState;
    int32_t FImageSortAscIdx = -1;
    int32_t FImageSortDescIdx = -1;
    QString Path;
    QString Address;
    QString DisplayName;
    PItemIDList FullPIDL = nullptr; // owned
    bool EnumFileSystemTroughShell = false;
    PFSItem BoldedListItem = nullptr;
    bool PathIsVirtualFolder = false;
    bool bShowHiddenSystem = false;
    TCalcDirSizeFlag CalcDirSizeContinue;
    // Told in the user-interface thread when a DirSize started while it was
    // set has ended: true when the total was counted to the end and stored.
    // DirSize takes the event in force at its call, so a later change does
    // not redirect an answer still on its way.
    std::function<void(bool counted)> OnDirSizeDone;
    int64_t NbrOfFiles = 0;
    int64_t NbrOfFolders = 0;
    int64_t NbrOfSelectedItems = 0;
    int64_t TotFileSize = 0;
    int64_t TotFolderSize = 0;
    int64_t TotItemSize = 0;
    int64_t TotSelectedItemSize = 0;
    TFilterAttributes FilterAttrs;
    TFilterAttributes SelectionAttrs;

    bool bSortFolders() const { return FbSortFolders; }
    bool SortOrderAsc() const { return FSortOrderAsc; }
    int32_t SortColumnIndex() const { return FSortColumnIndex; }
    bool IsWindowsFS() const { return FIsWindowsFS; }
    TfrmLVAlterBase *AlternativeView() const { return FAlternativeView; }
    int32_t ImageSortAscIdx() const { return FImageSortAscIdx; }
    int32_t ImageSortDescIdx() const { return FImageSortDescIdx; }
    void SetImageSortAscIdx(int32_t v) { FImageSortAscIdx = v; }
    void SetImageSortDescIdx(int32_t v) { FImageSortDescIdx = v; }

protected:
    QList<PFSItem> FItems;
};

// Natural ("logical") order: digit runs compare by value, case-insensitive;
// "2string" < "3string" < "20string" < "st2ring" < "string2" < "string20".
int StrCmpLogicalW(const QString &a, const QString &b);
// The locale's case-sensitive comparison.
int WideCompareStr(const QString &a, const QString &b);
// The colour of the first rule (of the settings' file colours) whose trimmed,
// non-empty masks match the name; clNone when none.
TColor GetColorForFileOnMask(const QString &fileName);

// The shared behaviour of every model.
class TCommonFrmLVModel : public TBaseFrmLVModel
{
public:
    TCommonFrmLVModel();
    // ClearIDList, then FullPIDL.
    ~TCommonFrmLVModel() override;

    // Sorting, display filter, colours
    int ListViewCompare(PFSItem item1, PFSItem item2) override;
    void DoSort() override;
    // Whether sorting on the column needs completed items (keys filled
    // lazily, such as type names). Every column but the name by default; a
    // model whose keys come from the find data answers false for those, which
    // sorts large folders without completing every item first.
    virtual bool SortKeysNeedCompletion(int32_t columnIndex);
    void SetSortOrderAsc(bool value) override { FSortOrderAsc = value; }
    void SetbSortFolders(bool value) override { FbSortFolders = value; }
    void SetSortColumnIndex(int32_t value) override { FSortColumnIndex = value; }
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    void SetSortWithLogicalOrder(bool value) { FSortWithLogicalOrder = value; }
    bool MayBeDisplayed(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec) override;
    // The same test, for callers without a model (the search engine).
    static bool FilterPasses(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec);
    TColor GetItemTextColor(uint32_t itemIndex) override;
    void SetHeaderIcon(int32_t columnIndex, bool bSortOrderAsc);

    // Construction, binding, item store
    void InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator) override;
    void CloseFS() override;
    void SetAlternativeView(TfrmLVAlterBase *value) override;
    void ClearIDList() override;
    void IDListPopulated() override;
    PFSItem GetFSItemFocused() override;
    PFSItem GetFSItem(int32_t itemIdx) override;
    PFSItem GetFSItem(PCItemIDList pidl) override;
    void ListviewGetImageIndex(uint32_t index, int32_t column, bool overlay, bool &vGhosted,
                               int32_t &vImageIndex) override;
    void CreateRightIcone(int32_t itemIndex) override;
    void WMCommonThreadCallback(TWMThreadRequest &msg) override;
    void IconIsGenerated(PFSItem item) override;
    void ThumbIsGenerated(PFSItem item) override;

    // Selection and focus
    void SelectAll(bool withFolders) override;
    void InvertSelection() override;
    void DeselectAll() override;
    void SelectByFilter() override;
    void DeselectByFilter() override;
    bool SetFocusedItem(int32_t ind, bool scrollToIt) override;
    bool SetFocusedByPidl(PCItemIDList pidl) override;
    bool SetFocusedByFileName(const QString &fileName) override;
    bool SetFocusedByCaption(const QString &caption) override;
    bool SetFocusedByFullPath(const QString &fullPath) override;
    int32_t FindLVIndexByCaption(const QString &caption) override;
    int32_t FindLVIndexByFileName(const QString &fileName) override;
    void ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders, int64_t &nbVirtuals,
                              int64_t &sizeFiles, int64_t &sizeFolders) override;
    void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256) override;

    // Drag over a panel, drops without item-ID lists
    void DoDragOver(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect) override;
    void DoDragLeave() override;
    int32_t DragOverWichItem() override;
    QStringList DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID) override;

    // Refills the alternative view when this model is (or becomes) its source.
    void RefillAlternativeView();

    // The model's rules, checked by the tests after every change: no empty
    // record and none twice, ".." only at row 0, every IndexInList its row,
    // the list in the order of the current sort (unless the model says it is
    // not sorted), at most one item focused and that one at FocusedIndex, and
    // the list layer's count the model's. why receives the first broken rule.
    virtual bool IsConsistent(QString *why = nullptr);
    // Whether the list is meant to be in sort order now.
    virtual bool IsSorted() const { return true; }

    // Run by the main window when a file operation started here ends.
    std::function<void()> ActToPerformAfterOperation;

protected:
    // Sorts batch by the current order and merges it into the sorted list;
    // IndexInList and FocusedIndex follow. The rows the items took, as the
    // list layer's InsertItems takes them.
    TItemRangeList MergeSortedItems(QList<PFSItem> batch);
    // Takes items out of the list; IndexInList and FocusedIndex follow. The
    // rows they left, as the list layer's RemoveItems takes them. The caller
    // owns the records.
    TItemRangeList TakeItemsOut(const QList<PFSItem> &items);
    // A sort made in steps while items still arrive in their order of arrival
    // (search results): the items given so far are kept sorted aside for the
    // order a sort by column would give, so the sort at the end only sorts
    // and merges the last of them. Only for keys that do not change while the
    // items are listed (names, paths). The list must receive exactly the
    // items given; anything else that changes the list forgets the steps.
    void PresortAdd(const QList<PFSItem> &items, int32_t column);
    void PresortClear();
    // Removes the drop-target highlight.
    void RemoveDragHighlight();
    // The alternative view shows this model.
    bool AlternativeViewShowsMe() const;

private:
    friend class TSortKeys;
    struct TPresortFree
    {
        void operator()(TPresort *presort) const;
    };
    std::unique_ptr<TPresort, TPresortFree> FPresort;
};

// Process-wide ".." icons shared by all models.
extern bool gExtractedUpIcon;
extern int32_t gIconUpIndexInImgList16;
// Created on first use by SetUpDirIcons; nil until then.
extern std::shared_ptr<TThumbRequestFormats> gIconUpBMP256;

// Models whose items are not files of the system (archives, FTP): items can
// be turned into real files on demand.
class TCommonNonWinFSFrmLVModel : public TCommonFrmLVModel
{
public:
    virtual void CloseNonWinFSHandler() = 0;
    virtual bool ExtractFilesSelected(const QString &destinationPath, bool bSilent, bool backGround,
                                      bool performFinalAction, bool focusedFileOnly) = 0;
    virtual bool ExtractFSItem(PFSItem fsItem, const QString &destinationPath, bool bSilent, bool backGround,
                               bool performFinalAction) = 0;
    virtual bool ExtractItems(const QStringList &arrFullPaths, const QString &destinationPath, bool bSilent,
                              bool backGround, bool performFinalAction) = 0;

    QString InternalPath() const { return FInternalPath; }
    // Raised with the model when it must be left (up from the root, a lost connection).
    std::function<void(TCommonNonWinFSFrmLVModel *sender)> INeedToQuit;

protected:
    QString FInternalPath;
};
