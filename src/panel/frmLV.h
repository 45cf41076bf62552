// One file panel: the list layer and everything a user needs around it to
// browse one folder (crumb bar, side panes, folder tabs, status bars with the
// disk gauge, FTP log, folder-size panel, alternative-view dock), over the
// panel's controller, which owns the models. User-interface thread only.
#pragma once

#include "foundation/clsTLShellItem.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "panel/frmLVNavHosts.h"
#include "panel/frmLVSyncs.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// The kind of a drag's drop (declared with the list models).
enum TDragType : int;
class QIcon;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QResizeEvent;
class QListWidget;
class QProgressBar;
class QSplitter;
class TFolderTabSet;
class TTabFolder;
class QTimer;
class QToolButton;
class TFrmLVControler;
class TDropComboTarget;
class TDropPIDLSource;
class TSearchForm;
class TFilterAttributes;
class TfrmLVAlterBase;
class TWMThreadRequest;

// What a panel tells its owner through OnPropertyChanged (ordinals fixed).
enum TPropertyChanged : int
{
    pcFrame2Focused = 0,
    pcFileOperation = 1,
    pcBeginDrag = 2,
    pcEndDrag = 3,
    pcPathChanged = 4,
    pcQueryQuickView = 5,
    pcBackWard = 6,
    pcForward = 7,
    pcViewStyleWithThumb = 8,
    pcRenamedNode = 9,
    pcBeforeRename = 10,
    pcBeforeDelete = 11,
    pcTabChanged = 12
};

// The folder watcher a panel keeps on the folder it shows: set the folder,
// activate, deactivate, and a change event delivered in the UI thread.
class TDirectoryWatch;

// The monotonic clock of the refresh guard: milliseconds since boot, taken
// modulo 2^32 like a tick count. Replaceable for tests.
using TTickClock = std::function<uint32_t()>;

class TFrame2 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame2(QWidget *owner = nullptr);
    ~TFrame2() override;

    // ---- Life cycle (frmLV.cpp) ---------------------------------------------
    void LVInit();
    void LVClose();
    void FrameEnter(QObject *sender = nullptr);
    void FrameExit(QObject *sender = nullptr);
    void FrameResize(QObject *sender = nullptr);
    void DKLCLanguageChanged(QObject *sender = nullptr);
    // The list's colours from the skin's colour roles (also at every skin
    // change).
    void ApplySkinColors();
    // The colour of the disk gauge at a fill percentage (0..100).
    static QColor ProgressColor(uint8_t percentDone);
    // Timers 1..4 (the tick handler is public so tests can drive it).
    void WMTIMER(int32_t timerId);
    void SetPanelTimer(int32_t timerId, int32_t ms);
    void KillPanelTimer(int32_t timerId);
    bool PanelTimerActive(int32_t timerId) const;
    // The application commands a mouse or keyboard may send (1 back,
    // 2 forward, 3 refresh, 11-14, 46, 47 media). Answers the message result.
    int32_t WMAppCommand(int32_t command);
    // Media commands go to the main window unchanged.
    std::function<void(int32_t command)> OnForwardAppCommand;
    // A background result (icon, thumbnail, cloud state): the controller
    // applies it, the hint picture may follow, and the request is released
    // exactly once whatever happened.
    void WMCommonThreadCallback(TWMThreadRequest &msg);

    // ---- Folder change, refresh, history (frmLVPath.cpp) ---------------------
    void ChangePath(const QString &pathToBrowse);
    void ChangePath(PCItemIDList pidlToBrowse, PCItemIDList preselectID);
    void ChangePath(uint8_t code);
    void PathHasChanged();
    void RefreshListIfChangeInFolder();
    void tbToolRefreshClick(QObject *sender, bool forceRefresh);
    void tbHistPrevClick(QObject *sender = nullptr);
    void tbHistNextClick(QObject *sender = nullptr);
    // A history drop-down entry: its hint holds the path, its tag the index.
    void PrevClick(const QString &hint, int32_t tag);
    void PopUpHistoryClick(const QString &hint);
    void tbToolRootClick(QObject *sender = nullptr);
    void tbToolParentPathClick(QObject *sender = nullptr);
    void ShellChangeNotifier1Change(QObject *sender = nullptr);
    // Whether the user can see the panel now: shown, in a window that is not
    // minimised. A change the watcher reports waits while the panel is not
    // seen (or busy: an open rename editor, a drag, a menu or dialog running
    // its own event loop) and is read as soon as that is over.
    bool PanelIsSeen() const;
    bool IsRefreshing() const { return FIsRefreshing; }
    void SetIsRefreshing(bool value);
    // Folder stamp: the folder's modification time in nanoseconds; -1 when
    // not found or not a folder.
    static int64_t FolderAge(const QString &fileName);
    void CalcDiskSize();
    void GenerateUpDirThumb();
    QString ReturnPath() const;
    bool ReturnIsPathVirtual() const;
    void SetTickClockForTest(TTickClock clock);

    // ---- Answers to the list layer (frmLVAnswers.cpp) ------------------------
    void OnLVQuerySelectedState(int32_t itemIndex, bool &isSelected);
    void OnLVQueryBoldedState(int32_t itemIndex, bool &isBolded);
    void OnLVQueryFolderState(int32_t itemIndex, bool &isFolder);
    void OnLVQueryIsUpDirDotDot(int32_t itemIndex, bool &isUpDir);
    void OnLVQueryIsNTFSCompressed(int32_t itemIndex, bool &isCompressed);
    void OnLVQueryCustomColor(int32_t itemIndex, TColor &custColor);
    void OnLVQueryGetText(int32_t itemIndex, int32_t column, QString &cellText);
    void OnLVQueryGetTooltip(int32_t itemIndex, QString &hint);
    void OnLVQueryImageIndex(uint32_t itemIndex, int32_t column, bool overlay, bool &ghosted, int32_t &imageIndex);
    void OnLVQueryInitItem(int32_t itemIndex);
    void OnQuerySelectionSnapShot(TBooleanArray &selectionArray);
    void OnLVFocusChanged(QObject *sender, int32_t oldIndex, int32_t newIndex);
    void OnLVContextPopup(int32_t itemIndex, QPoint mousePos);
    void OnLVItemDoubleClick(int32_t itemIndex);
    void OnLVItemSelChngdByList(int32_t itemIndex, bool isSelected);
    void OnLVItemCheckClicked(int32_t itemIndex);
    void OnLVQueryEdited(int32_t itemIndex, QString &newLabelValue);
    void OnLVEditionAborted(QObject *sender);
    void OnLVEnter(QObject *sender);
    void OnLVExit(QObject *sender);
    void OnLVQueryHeaderClick(int32_t column, Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y);
    void OnLVQueryKeyDown(int &key, TLVShiftState shift);
    void OnLVQueryMouseDown(Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y);
    void OnLVQueryMouseMove(TLVShiftState shift, int32_t x, int32_t y);
    void OnLVQueryMouseUp(Qt::MouseButton button, TLVShiftState shift, int32_t x, int32_t y);
    void OnLVQueryItemLongPress(int32_t itemIndex);
    void LVStateChange(QObject *sender, TLVStates enter, TLVStates leave);
    TLVViewMode ViewMode() const;
    void SetLVViewMode(TLVViewMode value);
    bool ShowGridLines() const { return FShowGridLines; }
    void SetShowGridLines(bool value);
    QMenu *GetListsCheckBoxPopup() const;
    void SetListsCheckBoxPopup(QMenu *menu);
    void EnumTroughShell(bool useShell, bool refresh);
    void ExecuteFocusedItem();
    void OnIdle(bool &done);
    // The keyboard state a focus change reads (replaceable for tests).
    std::function<Qt::KeyboardModifiers()> QueryKeyboardModifiers;
    std::function<Qt::MouseButtons()> QueryMouseButtons;

    // ---- Info tips, status texts, decorations (frmLVInfoTips.cpp) -------------
    void DisplayItemInfoTip(int32_t itemIndex, bool atCursorPos);
    QPoint CalcInfoTipScreenPos(int32_t itemIndex, QRect hintRect, bool atCursorPos);
    void OnLVQueryDisplayInfotip(int32_t itemIndex);
    void SetAppHintToFolderStats();
    void SetAppHintToSelectionState();
    void AdjustHeightStatusBarsContainer();
    void SetCrumbHint();
    void OnLVQueryThumbnail(int32_t itemIndex, QRect rDest, QPainter &canvas);
    void OnQueryAfterNodePaint(int32_t itemIndex, QPainter &canvas, QRect cellRect, int32_t columnIndex);
    void AfterPaintDrawOnlineStatusIcon(int32_t itemIndex, QPainter &canvas, QRect cellRect, int32_t columnIndex);
    void ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent);
    int32_t ToolImageSize() const { return FToolImageSize; }

    // ---- Least forms of later panel Parts (commands, selection, drops) -------
    // Commands and menus; the full forms come with the main window's work.
    void RenameFocused();
    void GoUpDir();
    void SortListItems(int32_t column);
    // Sizes of the focused folder or of every folder of the listing (report
    // view), one folder after another, each counted off this thread; the
    // panel PanelInfoSizeDir shows while it runs, and leaving it aborts.
    void CalcDirSize(bool allFolders);
    void PanelInfoSizeDirExit(QObject *sender = nullptr);
    void frmLVSyncsManager1Resize(QObject *sender = nullptr);
    bool CalcDirSizeRunning() const { return FDirSizeRunId != 0 && FDirSizeActive; }
    void ContextPopup(bool invokedThroughKeyboard, bool forParentFolder);
    bool frmExtractThumb(int32_t idx, bool allowIconOnly);
    // Selection snapshot around a re-read; answers whether a restore is needed.
    bool SaveCurrentSelection();
    void RestoreSelection();
    void SaveTabFolderToIni();

    // ---- Side panes: folder tree and drive bar (frmLVSidePanes.cpp) ---------
    // The toggles: the tree's makes the panel active first.
    void spShellTreeClick(QObject *sender = nullptr);
    void spShellDrivesClick(QObject *sender = nullptr);
    // The drive pane opens except in search mode.
    void ShowDrivesPane();
    void HideDrivesPane();
    void SetTreePaneOpen(bool open);
    bool TreePaneOpen() const;
    bool DrivesPaneOpen() const;
    // A drive or place button: a mount root returns to the folder last shown
    // on that mount.
    void PanelDriveClick(PCItemIDList pidl);
    void PanelPlusClick();
    // The tree chose a folder: opened when it is not the one shown.
    void OnTreeSelectFolder(PCItemIDList pidl);
    void OnTreeNodeEditBegin(QObject *sender);
    void OnTreeNodeEditEnd(QObject *sender);
    // The width the tree opens with; follows the user's splitter moves.
    // 0 until the user (or the settings) gave one: each opening then fits
    // the tree to the names it shows.
    int32_t TreeOpenedWidth() const { return FTreeOpenedWidth; }
    bool SearchModeSearching() const { return GetSearchModeSearching(); }

    // ---- Search mode (frmLVSearch.cpp) ---------------------------------------
    enum TSearchLiteSetting : int
    {
        slsForceLite,
        slsForceAdvanced,
        slsKeepAsItIs
    };
    // Enters search mode and resets the form; masks and folders are optional.
    void SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting lite);
    void SearchStart();
    void SearchAbort();
    // Aborts a running search, then raises OnSearchQuit.
    void SearchQuit();
    bool GetSearchModeSearching() const;
    void UpdateSearchProgress();
    void btnSearchClick(QObject *sender);
    void btnAdvSearchClick();
    void btnSaveSearchClick();
    void btnLoadSearchClick();
    void edFolderListSubEditButton0Click();
    void SearchRbOrChkParamClick(QObject *sender);
    // The criteria file commands once the file is chosen.
    void SaveSearchCriteriaTo(const QString &path);
    void LoadSearchCriteriaFrom(const QString &path);
    TSearchForm *SearchForm() const { return FSearchForm; }

    // ---- Folder tabs (frmLVTabs.cpp) -------------------------------------------
    // Stores the panel's folder and view state into tab aIndex, or into a new
    // tab (copied from the tab under the tab menu when there is one).
    void SetInfosToTab(int32_t aIndex, bool CreateTab, bool CreateTabBackground);
    // Shows tab aIndex's folder with its view state.
    void GetInfosFromTab(int32_t aIndex);
    enum TTabFolderPosition : int
    {
        tpTop,
        tpBottom
    };
    void SetTabFolderPosition(TTabFolderPosition position);
    void NewPageClick(QObject *sender = nullptr);
    void NewPageBackGroundClick(QObject *sender = nullptr);
    void sbNewTabClick(QObject *sender = nullptr);
    void ToggleLockPageClick(QObject *sender = nullptr);
    // tabIndex: the tab whose close button was clicked; -1 for the tab under
    // the tab menu.
    void CloseThisPageClick(int32_t tabIndex = -1);
    void CloseAllUnlockedPageClick(QObject *sender = nullptr);
    void ShowHideTabFoldersClick(QObject *sender = nullptr);
    // The previous tab (before the first: the last) and the next one (after
    // the last: the first).
    void TCFScrollLeftExecute(QObject *sender = nullptr);
    void TCFScrollRightExecute(QObject *sender = nullptr);
    void TCFolderTabsActiveTabChange(QObject *sender, int32_t TabIndex);
    void TCFolderTabsDblClick(QObject *sender = nullptr);
    void TCFolderTabsMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int32_t x,
                             int32_t y);
    // Whether the row of tabs is shown (as far as the panel decides).
    bool TabRowVisible() const;
    QMenu *puTabFolder = nullptr;
    // A line for the main window's events log (a save of the tabs that failed).
    std::function<void(QObject *sender, const QString &message)> OnLogEvent;

    // ---- Drops and file operations from the panel (frmLVDrop.cpp) -------------
    // Start an operation of this panel's items towards a folder or another
    // panel's controller (the panel's own for recycle and delete in place).
    bool QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder);
    bool QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder);
    // The drop targets: the list's views (DropFileTarget1), the crumb bar and
    // the two side-pane buttons (DropEditPathTarget; on the buttons a hover
    // opens the pane, nothing is dropped there) and the folder tabs
    // (TabFolderDropPIDLTarget). Sender is the control under the drag, point
    // in its coordinates, effect a drop effect (1 copy, 2 move, 4 link). They
    // read the data of the drag in progress (DragData).
    void DropFileTarget1DragOver(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    void DropFileTarget1Drop(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    void DropFileTarget1Leave(QObject *sender);
    void DropEditPathTargetDragOver(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    void DropEditPathTargetDrop(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    void DropEditPathTargetLeave(QObject *sender);
    void TabFolderDropPIDLTargetDragOver(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    void TabFolderDropPIDLTargetDrop(QObject *sender, TShiftState shiftState, QPoint point, int32_t &effect);
    // Copies, moves or links the items into targetID through the shell model
    // whichever model is shown; takes both the target and the items.
    void DropFromPanels(PItemIDList targetID, TIDListArray arrFullPIDL, int32_t effect);
    // Writes dropped contents or a link without item lists into targetID.
    void DropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID);
    // What the drag over the panel carries; nil when no drag is over it.
    TDropComboTarget *DragData() const { return FDragData.get(); }

    // ---- Properties ----------------------------------------------------------
    TFrmLVControler *Controler() const { return MyFrmLVControler.get(); }
    TfrmLVSyncsManager *ListLayer() const { return frmLVSyncsManager1; }
    bool SearchMode() const { return FSearchMode; }
    bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
    void SetShowSystemAndHidden(bool value);
    bool bSortFolders() const { return FbSortFolders; }
    void SetbSortFolders(bool value);
    bool bSortWithLogicalOrder() const { return FbSortWithLogicalOrder; }
    void SetbSortWithLogicalOrder(bool value);
    TfrmLVAlterBase *AlternativeFrmLV() const { return FAlternativeFrmLV; }
    // Hands the view to the controller, which fills it (nil takes it back).
    void SetAlternativeFrmLV(TfrmLVAlterBase *value);

    // ---- Alternative view (frmLV.cpp) ----------------------------------------
    // Docks a view above the list and owns it from then on; a view already
    // shown goes first. A view that is no widget is dropped.
    void ShowAlternativeView(TfrmLVAlterBase *altObject);
    // Takes the view away; it is deleted once the current event has returned
    // (often one of its own, such as its close button).
    void HideAlternativeView();
    // The dock's close: the report command the panel's "Details" entry is
    // bound to when there is one (it takes the view down), else a hide.
    void dckpnlAltViewClose();
    void OnAlternativeViewCloseRequest(TfrmLVAlterBase *sender);
    // Height of the dock: a third of the panel at most, else one and a half
    // thumbnails (halves to the even neighbour).
    static int32_t AltViewDockHeight(int32_t panelHeight, int32_t thumbSize);
    const QString &Path() const { return FPath; }
    const QString &PathDisplayName() const { return FPathDisplayName; }
    THistorique *History() const { return clsHistorique.get(); }
    TTLCrumbBar *CrumbBar() const { return TLCrumbBar1; }
    TDirectoryWatch *FolderWatcher() const { return ShellChangeNotifier; }

    // ---- Events (each optional) ----------------------------------------------
    std::function<void(QObject *sender, TPropertyChanged propertyName, bool propertyValue)> OnPropertyChanged;
    void SetOnPropertyChanged(decltype(OnPropertyChanged) handler) { OnPropertyChanged = std::move(handler); }
    std::function<void(QObject *sender, PCItemIDList aFullPIDL, const QString &aAlias)> OnQueryAddToFavorites;
    std::function<void(QObject *sender)> OnQueryHashVT;
    std::function<void(QObject *sender)> OnQueryFavoritesShow;
    std::function<void(QObject *sender, int32_t shellNewItemIndex)> OnQueryShellNew;
    std::function<void(QObject *sender, QStringList &folderPaths)> OnQuerySearch;
    std::function<void(QObject *sender, uint32_t focusIndex)> OnFocusLastFor500ms;
    std::function<void(QObject *sender)> OnQueryFocusedItemChanged;
    std::function<void(QObject *sender)> OnQueryMoreDiskInfos;
    std::function<void(QObject *sender)> OnSearchQuit;
    std::function<void(QObject *sender, PCItemIDList folderFullID, PCItemIDList preselectedPIDL)>
        OnSearchQueryOpenFolder;
    std::function<void(QObject *sender)> OnDisplayDrivesPane;
    std::function<void(QObject *sender)> OnQueryExpandDrivePanel;
    std::function<void(QObject *sender)> DirIsFilteredButtonClick;
    // A drag that started in this pane is dropped on a pane of the window:
    // the window decides whether the drop goes on (ContinueDrop) or takes
    // another road. Unset: the drop goes on.
    std::function<void(QObject *Sender, TDragType DragType, bool &ContinueDrop)> OnDropFileSourceDrop;
    // This pane's own end of a drag it started (its model decides).
    void DropFileSource1Drop(QObject *Sender, TDragType DragType, bool &ContinueDrop);
    // The pane shows the file system (not an archive or an FTP server).
    bool ShowsFileSystem() const;

    // ---- Fields other components read (kept public as the panel's state) -----
    // Mouse and keyboard state (answers to the list layer)
    int32_t iIndexOnWichMouseWasPressed = -1;
    bool bMouseHasMoved = false;
    bool SelectionStateOfRClicked = false;
    QPoint DragPoint{-1, -1};
    bool InitializedByLeftButton = false;
    bool ContextInvokedThroughKeyboard = false;
    bool IgnoreKeyboardPressWhenFocusChanges = false;
    bool ListviewIsScrolling = false;
    int32_t LastResizeWidth = 0;
    TSizeFormat FormatSizeSetting = sfDynamic;
    // Folder change and refresh
    std::map<QString, QString> DriveMemory; // mount root -> last folder shown on it
    int64_t CurrentLastModificationDate = 0;
    bool ChangeInFolder = false;
    bool WatchCanRefresh = true;
    uint32_t LastRefreshTime = 0;
    bool PrevClicked = false;
    PItemIDList TmpPIDL = nullptr;
    PItemIDList FPIDLToBrowseOnIdle = nullptr; // owned
    bool HasTreeViewBeenShowed = false;
    int32_t FTreeOpenedWidth = 0;
    int32_t FDrivesOpenedWidth = 180;
    void BuildSidePanes(QWidget *middle, class QHBoxLayout *middleRow, QWidget *centre);
    void svTreeOpening(QObject *sender);
    void svTreeOpened(QObject *sender);
    void svTreeClosing(QObject *sender);
    void svTreeClosed(QObject *sender);
    void splTreeMoved(QObject *sender);
    void svDrivesOpening(QObject *sender);
    void svDrivesOpened(QObject *sender);
    void svDrivesClosing(QObject *sender);
    void svDrivesClosed(QObject *sender);
    void svDrivesExit(QObject *sender);
    bool AllowInfoTipByParent = false;
    bool DragDropFromThisApp = false;
    bool DragOver = false;
    bool DirIsFiltered = false;
    int32_t columntosort = 0;
    bool SortOrderAsc = true;
    QString FLastValidSearchExpression;
    bool FLastValidSearchWholeWord = false;
    bool FLastValidSearchCaseSensitive = false;
    bool FLastValidSearchHexa = false;
    QStringList SavSelectionBeforeOperation;

    // Child controls, named as they are found by objectName.
    QWidget *Panelexplor = nullptr;
    QWidget *pnlCrumbBar = nullptr;
    TTLCrumbBar *TLCrumbBar1 = nullptr;
    QWidget *svTree = nullptr;
    QToolButton *spShellTree = nullptr;
    QWidget *svDrives = nullptr;
    QToolButton *spShellDrives = nullptr;
    QSplitter *splTree = nullptr;
    QWidget *SpTBXPnlTabFolder = nullptr;
    QToolButton *SpTBXSpeedButton1 = nullptr;
    TFolderTabSet *TCFolderTabs = nullptr;
    QWidget *pnlListViews = nullptr;
    TfrmLVSyncsManager *frmLVSyncsManager1 = nullptr;
    QWidget *PanelInfoSizeDir = nullptr;
    QLabel *lblCalcDirSize = nullptr;
    QWidget *pnlSearch = nullptr;
    QListWidget *spTBXlbFTPLog = nullptr;
    QWidget *SplitterFTP = nullptr;
    QWidget *pnlStatusBars = nullptr;
    QWidget *SpTBXStatusBar1 = nullptr;
    QProgressBar *pbDiskGauge = nullptr;
    QLabel *stbLbl0 = nullptr;
    QLabel *stbLbl1 = nullptr;
    QWidget *SpTBXStatusBar2 = nullptr;
    QLabel *stbLbl2 = nullptr;
    QWidget *dckAltView = nullptr;
    QWidget *dckpnlAltView = nullptr;
    // Divides the dock (above) from the rest of the panel.
    QSplitter *SpTBXSplitter1 = nullptr;
    TDropPIDLSource *DropFileSource1 = nullptr;
    // The navigation aids of the side panes and the tab row.
    std::unique_ptr<TframeShellTree> frmShellTree1;
    std::unique_ptr<TfrmPanelDrive2> FrmPanelDrive1;
    std::unique_ptr<TTabFolder> TabFolder;

    // ---- Commands, queries, selection, bridges -------------------------------
    // (frmLVCommands.cpp, frmLVQueries.cpp, frmLVSelection.cpp, frmLVBridges.cpp)
    // Selection commands.
    // Opens the focused item as Enter would.
    void EnterOrDblClickOnFocusedNode();
    // Sets the sort (the controller's too) and, when asked, sorts at once.
    void SortList(int32_t columnIndex, bool ascending, bool applyImmediately);
    void SelectAll(QObject *sender, bool withFolders);
    void DeselectAll(QObject *sender = nullptr);
    void Inverserlaselection(QObject *sender = nullptr);
    void SelectByFilter();
    void DeSelectByFilter();
    // "Sort by" entries: the column travels in the entry's tag.
    void MenuSort(int32_t columnTag);
    // Clipboard.
    void tbClipCutFileClick(QObject *sender = nullptr);
    void tbClipCopyFileClick(QObject *sender = nullptr);
    void tbClipPasteFileClick(QObject *sender = nullptr);
    // Real files for the selection (or the focused item); null when none.
    std::unique_ptr<QStringList> ReturnFileSelectedArray(bool bFullPath, bool allowPartial, bool focusedFileOnly);
    void ShowDirProperties(QObject *sender = nullptr);
    void proprietesFocusedClick(QObject *sender = nullptr);
    void EditCrumb(QObject *sender = nullptr);
    void Rafraichir1Click(QObject *sender = nullptr);
    void DisplayFocusedItemCtxtPopup(QPoint screenPoint);
    void TLCrumbContextPopup(QObject *sender, QPoint mousePos, bool &handled);
    void OnShellCtxtMenuReturned(QObject *sender);
    // Makes the folder menu and the item menu of archive and FTP folders (their
    // entries are found by objectName) and wires the crumb bar and the disk
    // gauge to the panel; once, from LVInit (later calls do nothing).
    void InitPanelCommands();
    void PopupFolderPopup(QObject *sender = nullptr);
    void PopupCtxtNonFSPopup(QObject *sender = nullptr);
    void AddNewFiles(QMenu *menuItem);
    void Raccourcis1Click(int32_t tag);
    void NonFSGoToParentClick(QObject *sender = nullptr);
    QMenu *PopupFolder = nullptr;
    QMenu *PopupCtxtNonFS = nullptr;
    // List and selection filters.
    void ResetFilter(const TFilterAttributes &filterRec);
    void ResetSelFilter(const TFilterAttributes &filterRec);
    // Queries for other components (frmLVQueries.cpp). HeightThree asks for
    // short names, which Linux file systems do not keep: paths come back as
    // they are.
    QString QueryFocusedFilePath(bool heightThree = false) const;
    QString QueryFocusedFileName(bool heightThree = false) const;
    QString QueryFocusedFileDir(bool heightThree = false) const;
    std::unique_ptr<QStringList> QuerySelectedFilePathList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                           bool addSrcObject = false,
                                                           QList<PFSItem> *srcObjects = nullptr) const;
    std::unique_ptr<QStringList> QuerySelectedFileNameList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                           bool addSrcObject = false,
                                                           QList<PFSItem> *srcObjects = nullptr) const;
    std::unique_ptr<QStringList> QuerySelectedFileDirList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                          bool addSrcObject = false,
                                                          QList<PFSItem> *srcObjects = nullptr) const;
    bool CheckIfVolumeSupportsHeightThree(const QString &aPath, bool bShowAlert) const;
    PFSItem GetFocusedItem() const;
    PFSItem FocusedItem() const { return GetFocusedItem(); }
    void GetFocusedItemCapabilities(bool &renamable, bool &movable, bool &copiable, bool &recyclable, bool &deletable,
                                    bool &parentIsTarget, bool &parentIsPastable) const;
    PCItemIDList GetPIDL() const;
    PCItemIDList FullPIDL() const { return GetPIDL(); }
    // File-operation hooks handed to the models (frmLVSelection.cpp).
    void OnFrmFileOpCreated(QObject *sender);
    void OnFrmFileOpDestroyed(QObject *sender);
    void OnFrmFileOpLaunched(QObject *sender);
    // Bridges (frmLVBridges.cpp): the 8 default report columns, indexed as
    // TDefaultColumnTypes.
    void SetDefaultColumnSize(int32_t columnIndex, int32_t size);
    int32_t GetDefaultColumnSize(int32_t columnIndex) const;
    void SetColumnOrdering(int32_t columnIndex, int32_t order);
    QString GetColumnOrderAsString() const;
    void UpdateVolumeList();
    void TLCrumbBar1NewPath(QObject *sender, const QString &newPath, PCItemIDList newPIDL);
    void TLCrumbBar1BeginEdit(QObject *sender = nullptr);
    void TLCrumbBar1EndEdit(QObject *sender = nullptr);
    void pbDiskGaugeClick(QObject *sender = nullptr);
    // Draws the disk gauge as its minimum, maximum and position say; the
    // caption ("N%") is stored in the gauge's format.
    void pbDiskGaugeDraw(QPainter &canvas, QRect rect);
    // The fill of the disk gauge for a range and position.
    struct TDiskGaugeFill
    {
        int32_t Percent = 0;
        QRect Filled; // empty when nothing is filled
    };
    static TDiskGaugeFill DiskGaugeFill(int32_t minimum, int32_t maximum, int32_t position, QRect rect);
    // The text colour of an FTP log line (invalid: keep the current colour).
    static QColor FTPLogLineColor(const QString &line, bool selected, QColor normalText);

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // ---- frame and folder change (frmLV.cpp, frmLVPath.cpp)
    uint32_t TickCount() const;
    void ReportProperty(TPropertyChanged p, bool value);
    std::unique_ptr<TFrmLVControler> MyFrmLVControler;
    std::unique_ptr<THistorique> clsHistorique;
    TDirectoryWatch *ShellChangeNotifier = nullptr; // QObject child
    TTickClock FTickClock;
    std::array<QTimer *, 5> FTimers{};
    QStringList FFTPLog;
    QString FPath;
    QString FPathDisplayName;
    QString FUpDir16Path;
    QString FUpDir256Path;
    bool FIsRefreshing = false;
    bool FSearchMode = false;
    TSearchForm *FSearchForm = nullptr;
    TSearchForm *EnsureSearchForm();
    void FindFileSearchBegin(QObject *sender);
    void FindFileSearchFinish(QObject *sender);
    bool FShowSystemAndHidden = false;
    bool FbSortFolders = false;
    bool FbSortWithLogicalOrder = true;
    TfrmLVAlterBase *FAlternativeFrmLV = nullptr;
    // The dock of a view shown is still to get its height.
    bool FAltViewDockPending = false;
    void PlaceAltViewDock();
    bool FContextMenuReturnsForParentFolder = false;
    // Mount root of the shown folder (the drive of the folder), empty when none.
    QString Lecteur;
    // Back/forward mouse buttons and media keys wherever they land in the panel.
    QObject *FAppCommandFilter = nullptr; // QObject child, filters the application's events
    bool HandleAppCommandEvent(QEvent *e);
    void WireListLayerEvents();
    void BuildChildControls();
    // The report header's images (the sort glyphs, 1 ascending, 2 descending).
    QIcon HeaderImage(int32_t imageIndex) const;
    // Keeps the status texts in line with every listing of the list layer,
    // also one the model makes by itself (after creating an item).
    void FollowListingInStatusTexts();
    // Re-reads the folder after a watcher notice once the panel is seen and
    // free, no sooner than delayMs and at most once per kSeenRefreshGapMs.
    void ScheduleSeenRefresh(int32_t delayMs);
    void ApplySeenRefresh();
    bool PanelIsBusy() const;
    QTimer *FSeenRefreshTimer = nullptr;
    QTimer *FStatusTextsTimer = nullptr;
    qint64 FLastSeenRefresh = 0; // ms since the epoch of the last watcher-driven re-read
    void ReReadKeepingPlace();
    void UpdateFolderTab();
    // A new tab folder over the strip, its events bound to the panel's
    // routines (from LVInit, or the first folder change before it).
    void CreateTabFolder();
    // The item a tab restore is to focus once the listing has brought it.
    QString FPendingTabFocus;
    void UpdateFTPLog();
    QString UpDirIconPath(const QString &fileName, int32_t size);
    // Tests: runs between the controller's step and the hint step of a
    // background result (may throw).
    static std::function<void(TWMThreadRequest &)> FThreadCallbackHookForTest;
    friend struct TFrame2TestAccess;

    // ---- answers, info tips (frmLVAnswers.cpp, frmLVInfoTips.cpp)
    bool FViewStyleWithThumb = false;
    bool FShowGridLines = false;
    int32_t FToolImageSize = 16;
    // The keyboard and buttons as a focus change sees them (the injected
    // queries, else the application's).
    Qt::KeyboardModifiers CurrentKeyboardModifiers() const;
    Qt::MouseButtons CurrentMouseButtons() const;
    bool ValidItem(int32_t itemIndex) const;
    bool ListLayerHasFocus() const;
    void FocusListControl();
    void NotifyProperty(TPropertyChanged p, bool value);
    // The info tip: whether it was placed at the pointer, and hiding it.
    bool InfoTipFollowsMouse() const;
    void HideInfoTip();
    void Beep();
    // The items of the drag in progress or of the last one; each drag starts
    // with a fresh list (DropFileSource1 points at it).
    std::unique_ptr<TDropPIDLSource> FDropFileSource;
    // Tests replace the beep and stand in for a running search (the search
    // pane is not built yet); TFrame2AnswersTestAccess reaches them.
    std::function<void()> FBeepForTests;
    std::function<bool()> FSearchRunningForTests;
    friend struct TFrame2AnswersTestAccess;
    // ---- commands, queries, selection, bridges (frmLVCommands.cpp and friends)
    void ShowNonFSMenu(QPoint pos, int32_t result);
    void RunWithCursor(Qt::CursorShape shape, const std::function<void()> &work);
    void InstallDiskGaugePainter();
    void InstallFTPLogColours();
    // Tests: replaces the menus' exec (gets the menu and its screen position).
    std::function<void(QMenu &menu, QPoint pos)> FMenuExecForTests;
    friend struct TFrame2CommandsTestAccess;
    // The folder-size run: the next index of the range, its end, the last
    // folder counted, the focused index at the start. A run id that changes
    // turns away the answers of an earlier run.
    void DirSizeNextFolder();
    void DirSizeFolderDone(uint32_t runId, int32_t index, bool counted);
    void DirSizeFinish();
    void DirSizeDrop();
    void ScrollRowIntoView(int32_t index);
    int32_t FDirSizeNext = 0;
    int32_t FDirSizeEnd = -1;
    int32_t FDirSizeLast = -1;
    int32_t FDirSizeFocused = -1;
    bool FDirSizeAll = false;
    bool FDirSizeActive = false;
    bool FInDirSizeExit = false;
    uint32_t FDirSizeRunId = 0;
    uint32_t FDirSizeRunCounter = 0;
    // ---- drops (frmLVDrop.cpp)
    // One of the panel's file-operation callbacks, safe to call after the
    // panel is gone (a background dialog can outlive the window).
    std::function<void(QObject *)> FileOpEvent(void (TFrame2::*handler)(QObject *));
    // Makes the drop targets accept drags and routes Qt's drag events to the
    // handlers above (from LVInit).
    void InstallDropTargets();
    bool HandleDragEvent(QWidget *control, QEvent *e);
    // Timer 1 (tree) or 4 (drives) of a drag hover: opens that side pane.
    void DragHoverOpenSidePane(int32_t timerId);
    void EndDragHoverCursor();
    QObject *FDropEventFilter = nullptr; // QObject child
    std::unique_ptr<TDropComboTarget> FDragData;
    bool FDragHoverCursor = false;
    friend class TFrame2DropEventFilter;
};
