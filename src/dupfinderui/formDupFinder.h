// The duplicate finder window, the main and only window of a "-TLDupFinder"
// process: the folders to scan and the scan options, the engine driven
// through a scan and its four listings, the groups in a tree with check
// boxes, the automatic selection, the manage dialog, and viewing or opening
// the items. The engine runs its tasks on a worker of its own and reports
// through a synchronous callback into this window.
#pragma once

#include "dupfinder/uDuplicateFinder.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAssocHandlerSpTBXHelper;
class TImageCollection;
class TDuplicateManager;
class TFormFoldersCheck;
class TfrmDupOps;
class TtrdFileOperations;

// The rounded percentage done of a total; 0 when the total is 0.
int InPercent(uint64_t Total, uint64_t Done);

// The record of one row of the result tree. The group and the item are
// shared with the engine's list, so a row never points at freed memory.
struct TNodeDupData
{
    QString GroupName;
    QString ToolTip;
    TDuplicateGroupPtr Group;
    TDuplicateItemPtr Item;
    bool IsGroup = false;
    int GroupIndex = 0; // position of the row's group in the tree
};

class TformDupFinder : public QMainWindow
{
    friend class TDupTreeRow;

public:
    // Arguments as the process got them (argument 1 is "-TLDupFinder").
    explicit TformDupFinder(const QStringList &Arguments, QWidget *parent = nullptr);
    ~TformDupFinder() override;

    // ---- Folder bar ----
    QLabel *lblFolders = nullptr;
    QLineEdit *btnedFolderList = nullptr;
    QToolButton *btnFolderListPick = nullptr;
    QPushButton *btnScan = nullptr;
    QPushButton *btnPauseResume = nullptr;
    // ---- Centre ----
    QToolBar *tbShowItems = nullptr;
    QAction *itShowDupsNameSize = nullptr;
    QAction *itShowDupsContent = nullptr;
    QAction *itShowEmptyDirs = nullptr;
    QAction *itShowEmptyFiles = nullptr;
    QTreeWidget *VTV = nullptr;
    QListWidget *SmartView = nullptr;
    // ---- Bottom ----
    QProgressBar *pgbIndividual = nullptr;
    QProgressBar *pgbGeneral = nullptr;
    QLabel *lblItStage = nullptr;
    QLabel *lblItFileFound = nullptr;
    QLabel *lblItDupFound = nullptr;
    QLabel *lblItFilepath = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;
    // ---- "Scan options" ----
    QDockWidget *dockScanOptions = nullptr;
    QComboBox *cbFileMask = nullptr;
    QComboBox *cbFileMaskExclude = nullptr;
    QCheckBox *chkOptIgnoreHardLinks = nullptr;
    QCheckBox *chkOptIgnoreOnlineOnlyFiles = nullptr;
    QCheckBox *chkOptIgnoreReparsePoints = nullptr;
    QCheckBox *chkOptInMemDB = nullptr;
    QCheckBox *chkOptRecursive = nullptr;
    // ---- "Auto-Select and Manage" ----
    QDockWidget *dockAutoSel = nullptr;
    QToolButton *btnAutoSelMode = nullptr;
    QMenu *popAutoSelMode = nullptr;
    QTabWidget *tcAutoSelParams = nullptr;
    QToolButton *btnAutoSelDateMode = nullptr;
    QMenu *popAutoSelDateMode = nullptr;
    QComboBox *cbAutoSelFileMask = nullptr;
    QToolButton *btnAutoSelFolders = nullptr;
    QPushButton *btnAutoSelApply = nullptr;
    QPushButton *btnDeselectAll = nullptr;
    QGroupBox *gbManageDups = nullptr;
    QPushButton *btnManageDups = nullptr;
    // ---- Item menu ----
    QMenu *popDupItem = nullptr;
    QAction *itDupItemViewWithTL = nullptr;
    QMenu *itDupItemOpenWith = nullptr;
    TFormFoldersCheck *FormFoldersCheck = nullptr;

    // ---- State ----
    TDuplicateFinder *DuplicateFinder() const { return FDuplicateFinder.get(); }
    QString DBPath() const { return FDBPath; }
    int SelectedItems() const { return FSelectedItems; }
    int MaxViewedItems() const { return FMaxViewedItems; }
    TFindDuplicateContentStage LastProgressStage() const { return FLastProgressStage; }
    QColor OddBackgroundColor() const { return FOddBackgroundColor; }
    // The record of a tree row (none for a row of no record).
    const TNodeDupData *NodeData(const QTreeWidgetItem *row) const;
    // The tag of the pause button (2: "Pause" shown, 1: "Resume" shown) and of the mode buttons.
    int PauseResumeTag() const { return FPauseResumeTag; }
    int AutoSelModeTag() const { return FAutoSelModeTag; }
    int AutoSelDateTag() const { return FAutoSelDateTag; }

    // ---- Commands ----
    void btnScanClick();
    void btnPauseResumeClick();
    void btnCancelClick();
    void btnHelpClick();
    void FolderListButtonClick();
    // Whether the caller may go on: asks when a scan exists.
    bool ConfirmAbortion();
    void StopScan();
    void ResetUI();
    // The four show items.
    void ShowItems(TFindDuplicateContentTaskType Task);
    void UpdateFilters();
    void CheckIfResetUINeeded();
    void OnFindDuplicateProgressRecEvent(const TDupScanInfo &ScanInfo);
    void LoadDuplicatesToTree();
    void DisplayStats();
    void SetLangTexts();
    // Result view.
    void EnableAutoSelectPanel();
    void ChooseAutoSelMode(int Mode);
    void ChooseAutoSelDate(int DateRef);
    void btnAutoSelApplyClick();
    void btnDeselectAllClick();
    void btnManageDupsClick();
    // The item menu's commands on a row.
    void ViewWithTL(QTreeWidgetItem *row);
    void PopupItemMenu(QTreeWidgetItem *row, const QPoint &globalPos);
    void FillOpenWithMenu();
    void FoldersDropDown();

    // ---- Seams: how the window reaches the world outside ----
    std::function<void()> OnBeep;
    // The folder picker (start folder in; empty: none picked).
    std::function<QString(const QString &Start)> AskFolder;
    // Detached process starts (program, arguments, working folder).
    std::function<bool(const QString &, const QStringList &, const QString &)> OnStartDetached;
    // The manage dialog before it shows (tests script its worker's questions).
    std::function<void(TfrmDupOps &)> OnManageDialog;
    std::function<void(const QUrl &)> OnOpenUrl;
    // Closing ends a scan without asking (start-up measurements, which end
    // the process once the groups are on the screen).
    bool CloseWithoutQuestion = false;
    // Called once groups are in the tree (start-up measurements).
    std::function<void()> OnGroupsShown;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildLayout();
    // Tab or Enter in a mask combo confirms the masks.
    bool FilterMaskKeys(QObject *watched, QEvent *event);
    void BuildScanOptions();
    void BuildAutoSelPanel();
    void BuildItemMenu();
    void ReadIniSection();
    void WriteIniSection();
    void ApplyPlacement(int Left, int Top, int Width, int Height, bool Maximized);
    void EmptyLists();
    void FreeEngine();
    void SetShowItemsEnabled(bool Enabled);
    void Beep();
    void VTVChecking(QTreeWidgetItem *row);
    void RefreshChecksFromItems();
    void ShowThumbnailsOf(QTreeWidgetItem *row);
    // Asks the background engine for the item's thumbnail, once.
    void RequestThumbnail(TDuplicateItem &Item);
    // A thumbnail result: shown when its group is still the strip's.
    void WMThumbThreadCallback(class TWMThreadRequest &Msg);
    QString TextOf(const TNodeDupData &Data, int Column) const;
    // The icon of a result row's file: one per suffix, as the desktop's type
    // database answers for every row of tens of thousands slowly.
    QIcon RowIcon(const QString &Path) const;
    QString HintOf(QTreeWidgetItem *row) const;
    bool StartDetached(const QString &Program, const QStringList &Arguments, const QString &Folder);

    QStringList FArguments;
    std::unique_ptr<TDuplicateFinder> FDuplicateFinder;
    std::unique_ptr<TDuplicateManager> FDuplicateManager;
    QString FDBPath;
    bool FInMemDB = true;
    QString FMask;
    QString FMaskExclude;
    int FSelectedItems = 0;
    int FMaxViewedItems = 6;
    TFindDuplicateContentTaskType FCurrentTaskType = ttScanDir;
    TFindDuplicateContentStage FLastProgressStage = fcsScanDirsUpdate;
    QElapsedTimer FTimerLastUpdateUI;
    QStringList FStagesNames;
    QColor FOddBackgroundColor;
    std::vector<TNodeDupData> FNodes;
    mutable QHash<QString, QIcon> FIconOfSuffix;
    TDuplicateGroupPtr FThumbGroup;
    const TNodeDupData *FDupItemUnderPopup = nullptr;
    TAssocHandlerSpTBXHelper *FAssocHandlersHelper = nullptr;
    std::shared_ptr<TImageCollection> FHandlerImages;
    int FPauseResumeTag = 2;
    int FAutoSelModeTag = 0;
    int FAutoSelDateTag = 0;
    bool FChecking = false;
    bool FStopQueued = false;
    bool FStopping = false;
    bool FDestroying = false;
    bool FGroupsReported = false;
};

// The "-TLDupFinder" process: the window until it closes. Prepare, when
// given, sees the window before it shows (start-up measurements).
int RunDupFinderProcess(const QStringList &Arguments, const std::function<void(TformDupFinder &)> &Prepare = {});
