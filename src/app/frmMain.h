// The main window of a main-window process: two file panes side by side
// (Frame21 left, Frame22 right) with their toolbars, the classic menus and the
// ribbon, the favourites and launcher bars, the status bar and the tray icon.
// Every command is an action of AMGeneralActions, found by its objectName.
// User-interface thread only.
#pragma once

#include "models/frmFilter.h"
#include "panel/frmLV.h"
#include "settings/TrovelanderSetting.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TFrmAbout;
class QAction;
class QActionGroup;
class QFileDialog;
class QFontMetrics;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPoint;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QUrl;
class TTLFavList;
class TTLOptions;
class TAppBar;
struct TAppBarDragSource;
class QMimeData;
class TfrmFavorites;
class TAssocHandlerSpTBXHelper;
class TImageCollection;
struct TPaneShare;

class TfrmMainGui : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the window (FormCreate); `tokens` is the process's own command
    // line as a token list (entry 0 = the program), handed to HandleParam.
    explicit TfrmMainGui(const QStringList &tokens = {}, QWidget *parent = nullptr);
    ~TfrmMainGui() override; // FormDestroy

    // ---- Actions (every file registers its commands here) ------------------
    // The command named `name`; nullptr when no such command exists (yet).
    QAction *Act(const QString &name) const;
    // Makes a command of AMGeneralActions (objectName = name).
    QAction *NewAction(const QString &name, const QString &caption, std::function<void()> handler,
                       const QKeySequence &shortcut = {}, bool checkable = false);
    QObject *AMGeneralActions = nullptr;

    // ---- Construction, teardown, settings, messages (frmMain.cpp,
    //      frmMainSettings.cpp, frmMainMessages.cpp) ----------------------------
    void FormCreate(const QStringList &tokens);
    void FormDestroy();
    void SaveSettings(TrovelanderSetting::TIniSections saveSections);
    void AdaptFonts();
    void ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent);
    void WMSettingChange(const QString &area);
    void LanguageItemClick(QAction *sender);
    // The pane switches of a command line (own or handed over by a second start).
    void HandleParam(const QStringList &tokens);
    void GetUserSettings(bool bUpdate);
    void GetUserSettingsCB(QObject *sender = nullptr);
    void SetUserSettings();
    void MinimizeToTray();
    // The tray icon takes the application's icon (the theme's folder icon
    // when the application has none), before it is first shown.
    void EnsureTrayIcon();
    void OuvrirTrovelander2Click(QObject *sender = nullptr);
    void ExitApplicationClick(QObject *sender = nullptr);
    bool FSessionEnding = false;
    bool RefreshOnActivate = false;
    bool bPopulatedShellNew = false;
    // Window messages of the main window as methods (frmMainMessages.cpp).
    // The elevated file operation ended: both panes re-read changed folders.
    void WMREFRESHLISTS();
    // A search page asks to be closed.
    void WMCLOSESEARCH();
    // A volume came or went: both panes list their volumes again.
    void WMShNotify();
    // The session ends: closing is allowed from now on, also with "Close to tray".
    void WMQueryEndSession();
    // A system command (SC_MINIMIZE, SC_CLOSE, SC_RESTORE, with the low four
    // bits ignored); true when the window handled it itself.
    bool WMSYSCOMMAND(uint32_t command);
    void WMTimer(int32_t timerId);
    // Starts timer 1: the keyboard focus goes back after the embedded viewer.
    void StartRefocusTimer(QWidget *lastFocused);
    // Hiding to the tray is possible: there is a system tray to bring the
    // window back from.
    static bool TrayAvailable();
    // Opens the start folder a selector setting asks for in a pane (frmMain.cpp).
    void OpenStartFolder(TFrame2 *frame, bool leftPane, int32_t selector, const QString &lastFolder,
                         const QString &fixedPath);

    // ---- Pane notifications, action binding, language (frmMainPanes.cpp,
    //      frmMainBinding.cpp, frmMainLang.cpp) -------------------------------
    void FramePropertyChanged(QObject *sender, TPropertyChanged propertyName, bool propertyValue);
    void FrameOnQueryMoreDiskInfos(QObject *sender);
    void FrameOnQueryFavorites(QObject *sender);
    void FrameOnQueryAddToFavorites(QObject *sender, PCItemIDList aFullPIDL, const QString &aAlias);
    void FrameOnQueryShellNew(QObject *sender, int32_t shellNewItemIndex);
    void FrameOnQueryHashVT(QObject *sender);
    // A drag that started in a pane is dropped on a pane of the window:
    // items of an archive or FTP pane dropped on a pane that shows the file
    // system are extracted into its folder in the background, instead of
    // the desktop's drop of the drag's stand-in files.
    void FrameOnDropFileSourceDrop(QObject *sender, TDragType dragType, bool &continueDrop);
    void FrameOnQueryExpandDrives(QObject *sender);
    void Frame2DisplayDrivesPane(QObject *sender);
    void FrameLVEnter(QObject *sender);
    // A search page's item menu runs the window's commands on its pane.
    void BindSearchPaneMenus(TFrame2 *pane);
    void FrameLVExit(QObject *sender);
    // The other pane (none -> Frame21 becomes the active one first).
    TFrame2 *FrmLVSlave();
    void AdjustActionEnabled();
    void DKLCLanguageChanged(QObject *sender = nullptr);
    void EnableEditShortcuts();
    void DisableEditShortcuts();
    bool EditShortcutsEnabled() const { return FEditShortcutsEnabled; }

    // ---- View and layout commands, application events, menus (frmMainView.cpp,
    //      frmMainEvents.cpp, frmMainMenus.cpp) ---------------------------------
    void QueryRefreshBothLists();
    void FormResize();
    void AppEventsIdle(bool &done);
    void AppEventsActivate();
    void ApplicationEvents1Deactivate();
    // An exception that reached the event loop: logged to the "Events Log" memo.
    void AppEventsException(QObject *sender, const QString &className, const QString &message);
    void FrameOnFocusLastFor500msOnListView(QObject *sender, uint32_t index);
    void BuildMenusAndToolbars();
    // frmMainView.cpp: registers the view, layout and display commands.
    void CreateViewActions();
    // frmMainEvents.cpp: idle work, activation and the exception sink.
    void CreateEventHooks();
    // frmMainMenus.cpp: the contents a top menu takes when it opens (its tag:
    // 0 File, 4 View, 5 Navigate; others nothing).
    void MainMenuClick(int32_t tag);
    // frmMainMenus.cpp: fills a column-sorting menu for a pane (nullptr: left).
    void PopulateSortColumnMenu(QMenu *menu, TFrame2 *frameLV);
    // frmMainMenus.cpp: how the web items open their page (default: the
    // desktop's browser); tests record.
    std::function<void(const QUrl &url)> OnOpenUrlForTests;

    // ---- Favourites (frmMainFavs.cpp) -----------------------------------------------
    // The user's favourites, owned; made with the favourites commands.
    TTLFavList *MyTLFavList = nullptr;
    // Registers the favourites commands, the bar's first item and its pop-up.
    void CreateFavActions();
    // Reads the favourites file (start-up) and shows the bar as it says.
    void LoadFavorites();
    // Sorts, rebuilds the bar and applies the list's visibility (start-up).
    void FavoritesStartUp();
    void SaveFavorites();
    void FreeFavorites();
    // Rebuilds the favourites bar; with UpdateIni the favourites are saved.
    void TbFavTabsUpdate(bool UpdateIni);
    // Opens favourite index in the active pane (the other one while the
    // active pane searches).
    void TbFavTabsClick(int32_t index);
    // The bar's pop-up menu at a point of the bar; false (no menu) off its items.
    bool TbFavTabsContextPopup(const QPoint &pos);
    void ShowHideFavtab(bool checked);
    // The "Navigate" menu's favourites.
    void PopulateFavoritesMenu(QMenu *menu);
    QMenu *PopUpFav = nullptr;
    int32_t PopUpFavTag = -1;
    // Tests: run instead of showing the favourites manager modally.
    std::function<void(TfrmFavorites &dialog)> OnFavoritesDialogForTests;

    // ---- The filter dialog (frmMainFilter.cpp) ---------------------------------------
    // Edits the active pane's stored filter in the filter dialog and, on OK,
    // filters its listing or selects or deselects by it.
    void HandleFilterForm(TFilterUsage usage);
    // Tests: answers the filter dialog (a QDialog result) instead of showing
    // it modally; the dialog is filled and its controls can be set.
    std::function<int(TfrmFilterSettings &dialog)> OnFilterDialogForTests;
    // frmMainView.cpp: how the window's beeps sound (soundType MB_OK or
    // MB_ICONERROR); the default beeps, tests record.
    std::function<void(uint32_t soundType)> OnBeepForTests;

    // ---- Skins and the window title (frmMainSkins.cpp) ---------------------------------
    // The skin manager's skin change: the window, both panes and every search
    // page's pane take the new skin, and its name is written to the main ini.
    void OnSkinChanged(QObject *sender = nullptr);
    // Gives one pane the current skin's colours: its list, then its folder
    // tree and crumb bar from the list's colours, then its controls.
    void SetSkinOnFrmLV(TFrame2 *frame);
    // "Load from disk": a skin file the user picks is loaded and put in force,
    // and a copy of it goes to the per-user "Skins" folder.
    void TLSkinFromDiskClick(QObject *sender = nullptr);
    // The skin names the Themes menu lists: "Dark" first.
    void SpTBXSkinGroupItem1FillStrings(QObject *sender, QStringList &strings);
    // "Immersive Theme" was switched: stored at once, and every skinned
    // control repaints.
    void ActImmersiveThemeExecute(QObject *sender = nullptr);
    // The application title (product, portable mark, version) and the
    // window caption (the title, marked when the process runs elevated).
    void SetTLAppTitle();
    // The Themes menu: one checkable item per skin, then "Load from disk".
    QMenu *submenuThemes = nullptr;
    // Tests: answers the skin-file dialog (the chosen path, empty for Cancel)
    // instead of showing it.
    std::function<QString(QFileDialog &dialog)> OnOpenSkinFileForTests;
    // Tests: each pane given the skin's colours, in order.
    std::function<void(TFrame2 *pane)> OnSetSkinOnFrmLVForTests;
    // Tests: whether the process runs elevated (default: IsRunAsAdmin); set
    // before the window is made, as the caption is composed there.
    static inline std::function<bool()> IsRunAsAdminForTests;

    // ---- Pane-to-pane operations and item commands (frmMainOps.cpp,
    //      frmMainItems.cpp) ------------------------------------------------------
    // Copy, move, link, archive or unarchive from one pane onto another (or
    // onto itself): the route follows what each pane shows.
    void OperationsManager(TFrame2 *caller, TFrame2 *receiver, TOperationBetweenFrames actionToDo,
                           bool srcIsParentFolder);
    // Registers the item commands (clipboard, delete, selection, names as
    // text, pane to pane, rename, create item, folder sizes, ...).
    void CreateItemActions();
    void CreateProgramActions();
    void CreateClipboardActions();
    void CreateTextCopyActions();
    void CreatePaneToPaneActions();
    void CreateItemCommandActions();
    // The active pane, when there is one and (where asked) it shows no search.
    TFrame2 *ActivePane(bool notInSearch) const;
    // A command of the window, unless one of that name exists already.
    QAction *AddItemAction(const char *name, const char *caption, std::function<void()> handler,
                           const QKeySequence &key = {});
    // The create-item dialog for a pane with a type preselected (-3 file,
    // -2 folder, -1 shortcut, 0.. templates); then the after-creation choice.
    void ShowCreateItem(QObject *sender, int32_t shellNewItemIndex);
    // The folder tree of the active pane holds the keyboard: its folder is
    // then the source of a file operation.
    bool TreeHasFocus() const;
    // Tests: a detached start of a program (default: the real start), and
    // the announcement made before a deletion is requested.
    std::function<bool(const QString &program, const QStringList &arguments)> OnStartDetachedForTests;
    std::function<void(TFrame2 *pane)> OnBeforeDeleteForTests;

    // ---- Viewer and editor commands (frmMainViewer.cpp) ------------------------------
    // Registers ActQuickViewOut (F3), ActQuickView (Shift+F3), ActEdit (F4,
    // Shift+F4) and ActEscape (Esc), and makes the preview pages hosts an
    // embedded viewer window can live in.
    void CreateViewerActions();
    // F3: the active pane's selection, as real files, in a viewer window of
    // its own.
    void ActQuickViewOutExecute();
    // Shift+F3: the active pane's focused item in the preview page of the
    // other side. Sender is LVisual or RVisual when that page was just
    // activated; anything else (the window, a pane) otherwise.
    void ActQuickViewExecute(QObject *Sender);
    // Empties the embedded viewer of a preview page (its process stays) and
    // shows the exploration page of that side again.
    void CloseEmbeddedQuickView(QWidget *aHostPanel);
    // The viewer manager's events: a free viewer or an embedded one ended.
    void OnQuickViewTerminate(QObject *Sender);
    void OnEmbeddedQuickViewTerminate(QObject *Sender);
    // Esc: closes the first transient thing that is open, in a fixed order.
    void ActEscapeExecute();
    // F4 (Shift+F4: the default editor): edits the active pane's focused file.
    void ActEditExecute(bool shiftHeld);
    // Runs the editor the Editors settings choose for one file.
    void EditFile(const QString &AbsoluteFilename, bool shiftHeld);
    // Brings the list of free viewer windows up to date (frmMainCmdLine.cpp).
    void TLListerSyncMenu();
    // Closes the viewers showing the focused item (focusedOnly) or every
    // selected item of a pane, before they are renamed or deleted.
    void CloseViewersOfPaneItems(TFrame2 *pane, bool focusedOnly);
    // Closes every viewer process and stops listening to the viewer manager.
    void CloseAllViewers();
    // Every viewer process takes the language (its identifier).
    void UpdateViewersLang(int32_t langId);
    // Fits the embedded viewer of a preview page to the page.
    void ResizeEmbeddedViewer(QWidget *host);
    // The viewer of a preview page is given the keyboard when the
    // application comes to the front.
    void ActivateEmbeddedViewers();
    // A media key (application command 11-14, 46 or 47) goes to the viewer
    // of the preview page showing, the left one first; other commands and
    // no preview: nothing.
    void WMAppCommand(int32_t command);
    // Tests: the paths last sent to the preview page of the other side.
    QString EmbeddedViewFilePath(bool leftPane) const
    {
        return leftPane ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight;
    }

    // ---- Compare commands (frmMainCompare.cpp) ----------------------------------------
    // Registers actDiff (two items chosen from the selections of both panes)
    // and actDiffPaths (the folders of both panes).
    void CreateCompareActions();
    void ActDiffExecute();
    void ActDiffPathsExecute();
    // Starts the compare tool on two paths: the external program the settings
    // name, else our own "-TLDiff" process; detached (a test's
    // OnStartDetachedForTests sees program and arguments instead).
    void StartDiffTool(const QString &pathA, const QString &pathB);

    // ---- Hash command (frmMainHash.cpp) ----------------------------------------------
    // Registers actHash: the hash tool on the active pane's selection (the
    // focused item when nothing is selected), one path as it is, several
    // through a list file of this launch.
    void CreateHashActions();
    void ActHashExecute();
    // Registers actDupFinder: the duplicate finder on the active pane's
    // folder (frmMainHash.cpp).
    void CreateDupFinderActions();
    void ActDupFinderExecute();

    // ---- Update check (frmMainUpdate.cpp) ---------------------------------------------
    // Registers itCheckForUpdates: a check made now, whatever the schedule.
    void CreateUpdateActions();
    // The automatic check from the idle work: only once the splash is gone and
    // unless the user turned it off; the schedule decides the rest.
    void IdleUpdateCheck();

    // ---- Options dialog (frmMainOptions.cpp) ------------------------------------------
    // Registers ActPreferences: the options dialog on every page.
    void CreateOptionsActions();
    // Makes the options dialog, fills it from this window (display modes,
    // centre bar, bound commands, viewer modes, callbacks), runs it modally
    // and frees it.
    void ActPreferencesExecute();
    // Tests: runs with the shown dialog instead of its modal loop; the
    // dialog is closed afterwards unless the test closed it.
    std::function<void(TTLOptions &dialog)> OnOptionsDialogForTests;

    // About box and news
    // "itAbout" shows the About box, made on first use and kept.
    void CreateAboutActions();
    void ShowAbout();
    TFrmAbout *FrmAbout = nullptr;
    std::function<void(TFrmAbout &box)> OnAboutBoxForTests;

    // ---- System tools (frmMainSystemTools.cpp) -----------------------------------------
    // Registers the Tools menu's system tools; the desktop's tools only show
    // when one of their programs is installed.
    void CreateSystemToolsActions();
    // Shows and enables the items as the desktop and the active pane allow.
    void UpdateSystemToolsItems();
    void RunSystemTool(const QString &name);
    // Tests: receives a desktop tool's start instead of the process.
    std::function<void(const QString &program, const QStringList &args, const QString &workDir)>
        OnStartSystemToolForTests;

    // ---- News feed (frmMainNews.cpp) ----------------------------------------------------
    // The news drop-downs at the right end of the ribbon's tab row and of the
    // menu bar, with their labels; hidden until news have arrived.
    void CreateNewsControls();
    // From the idle work: hides the news controls when the feed is off,
    // starts the one fetch of the process, and builds the drop-downs once
    // the fetch has brought entries.
    void IdleNews();
    // Opens the link of the entry with that index in the default browser.
    void btnRSSDropDown1Click(int32_t tag);
    QToolButton *btnRSSDropDown = nullptr;
    QToolButton *btnRSSDropDown1 = nullptr;
    QLabel *lblLastPosts = nullptr;
    QLabel *lblLastPosts1 = nullptr;
    bool FNewsWakeConnected = false;

    // ---- Launcher bar (frmMainAppBar.cpp) -----------------------------------------------
    // The launcher model of tbAppBar (owned by the toolbar), made at start-up.
    TAppBar *AppBarManager = nullptr;
    // Registers ActDisplayAppBarWithBigIcons: the bar's large or small
    // images, kept in the settings, and the items saved.
    void CreateAppBarActions();
    // Makes the model, reads its items from "TLFavorites.ini", hooks its
    // requests and makes the bar a drop target.
    void AppBarStartUp();
    // The model's requests: the active pane (not searching) shows a folder
    // with an item focused; the active pane's selection for a drop target.
    void AppBarOnFolderToBrowse(QObject *Sender, PCItemIDList aFullPIDL, PCItemIDList PreselectPIDL);
    void OnAppBarNeedsSelectedFiles(QObject *Sender, TAppBarDragSource &aDragSourceToFill);
    // The drop effect (DROPEFFECT_*) at a point of the bar: link on empty
    // space (the items become entries), copy (move with Shift) on a separator
    // or an entry that takes drops; hoveredIndex: the entry under it or -1.
    uint32_t GetAppBarDropEffect(const QPoint &point, Qt::KeyboardModifiers modifiers, int &hoveredIndex);
    uint32_t DropPIDLTargetAppBarDragOver(Qt::KeyboardModifiers modifiers, const QPoint &point);
    // Items dropped at a point of the bar: new entries there, or handed to
    // the entry under them (a folder entry copies, moves or links them into
    // its folder); the bar is saved.
    void DropPIDLTargetAppBarDrop(Qt::KeyboardModifiers modifiers, const QPoint &point, const QMimeData &data);
    // Where items dropped on empty space of the bar go: an entry index, or -1 for the end.
    int AppBarInsertionIndex(const QPoint &point) const;
    // The effect last computed for the bar (the drop target's tag).
    uint32_t FAppBarDropEffect = 0;

    // ---- Open with, viewer list, command prompt, item capabilities (apps:
    //      frmMainOpenWith.cpp, frmMainCmdLine.cpp) ------------------------------------
    // Registers "Show command line" (F9) and "Show command line as Admin"
    // (Shift+F9; hidden and disabled where pkexec is not installed).
    void CreateCmdLineActions();
    void ActCmdLineExecute();
    void ActCmdLineAdminExecute();
    // A terminal (x-terminal-emulator) in the active pane's folder, or its
    // nearest existing parent; as administrator it runs the user's shell
    // through pkexec.
    void OpenCmdLine(bool AsAdmin);
    // "External Viewer List" (View menu): "Close all", then every free
    // viewer window by its caption (letter case ignored); choosing one
    // brings it to the front. "Close all viewers" is ActCloseAllListers.
    QMenu *TBXSubmenuListerList = nullptr;
    void CreateViewerListActions();
    void TLListerMenuPopulate(QMenu *ParentMenu);
    void ActCloseAllListers1Click(QObject *Sender);
    // The item commands of each pane toolbar (itCutItemsL ... itKillR): the
    // window's command run on that side's pane, enabled by the capabilities
    // of that pane's focused item.
    void CreateCapabilityActions();
    // A pane's focused item changed: its item commands follow it.
    void FrameOnListViewFocusChanged(QObject *Sender);
    // "Open with" of the File menu (ActExecuteShell1) and of the centre
    // toolbar's "Open item" (itExec): the handlers of the active pane's
    // focused file, filled when the menu opens; empty for anything but an
    // existing file.
    void CreateOpenWithActions();
    QMenu *ActExecuteShell1 = nullptr;
    QMenu *itExecMenu = nullptr;
    void AssocHandlersInitPopup(QMenu *Sender, bool Viewer32);
    // A handler is about to start: on the focused file as it is now; aborted
    // when that file has gone meanwhile.
    void OnBeforeAssocHandlerClick(QObject *Sender, QString &FilePath, bool &bAbort);
    TAssocHandlerSpTBXHelper *FAssocHandlersHelper = nullptr;
    std::shared_ptr<TImageCollection> ImageCollectionAssocHandlers;

private:
    // The side (PCLeft or PcRight) holding a pane; nullptr for none.
    QTabWidget *SideOfViewerPane(TFrame2 *pane) const;
    bool FViewerActionsMade = false;
    QObject *FPreviewResizeFilter = nullptr;

public:
    // ---- Panes and structure ---------------------------------------------------
    TFrame2 *Frame21 = nullptr;
    TFrame2 *Frame22 = nullptr;
    TFrame2 *FrmLVFocused = nullptr;

    QMenuBar *tbMainMenu = nullptr;
    QToolBar *tbMainToolbar = nullptr;
    QToolBar *tbAppBar = nullptr;
    QToolBar *tbFavTabs = nullptr;
    QTabWidget *tcRibbon = nullptr;
    QWidget *SpTBXMainPanel = nullptr;
    QSplitter *SpTBXSplitter1 = nullptr;
    QTabWidget *PCLeft = nullptr;
    QWidget *LExpl = nullptr;
    QWidget *LVisual = nullptr;
    QToolBar *tbLeft = nullptr;
    QTabWidget *PcRight = nullptr;
    QWidget *RExpl = nullptr;
    QWidget *RVisual = nullptr;
    QWidget *ErrorLog = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QToolBar *tbRight = nullptr;
    QToolBar *tbCenterActions = nullptr;
    QStatusBar *SpTBXStatusBar1 = nullptr;
    QLabel *stbHint = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopUpMainWindow = nullptr;
    QMenu *TLLanguages = nullptr;
    QMenu *popListSelection = nullptr;

protected:
    // Tab and Shift+Tab in a pane's list go to the other side's list.
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // ---- construction, settings, messages (frmMain*.cpp of the construction work)
    bool FEditShortcutsEnabled = true;
    friend struct TfrmMainGuiTestAccess;
    void BuildStructure();
    void ShowSplashStep(const char *constName);
    TFrame2 *CreatePane(QWidget *page, const QString &name);
    void ApplySortColumn(TFrame2 *frame, int32_t &sortOn, bool ascending);
    void LoadToolbarLayout();
    void SaveToolbarLayout();
    void ApplyInterfaceChoice();
    void ExecuteAct(const char *name);
    void CheckAct(const char *name, bool checked);
    bool ActChecked(const char *name, bool fallback) const;
    void ApplyStyleSetting(TFrame2 *frame, int32_t &style, bool leftPane);
    void SavePaneSettings(TFrame2 *frame, bool leftPane);
    bool CloseToTrayOn() const;
    // The skin stored in the settings, put in force (the skin manager may
    // answer "Default" for a name it has no skin for).
    void ApplyStoredSkin();
    QString FSkinAppliedAtStart;
    // A toolbar with nothing on it is not shown.
    void HideEmptyToolbars();
    QWidget *dckCentrCenter = nullptr;
    class TTLMountWatcher *FMountWatcher = nullptr;
    QTimer *FTimer1 = nullptr;
    QPointer<QWidget> FLastFocusedCtrlBeforeQuickView;
    int32_t OriginalRibbonHeight = 0;
    int32_t SavRibbonActiveTab = 0;
    int32_t RibbonTabIndexUnderMouse = -1;
    QString EmbeddedViewFilePathLeft;
    QString EmbeddedViewFilePathRight;
    uint8_t OptionRequestedPage = 0;
    bool FLayoutSuspended = false;
    bool FExitRequested = false;
    bool FDestroyed = false;
    int32_t FListedThumbSize = -1;
    // Tests stand in for the desktop's tray.
    static inline std::function<bool()> FTrayAvailableForTests;
    QStringList FSavedExtrasForTests; // what the last SaveSettings stored beside the main ini

    // ---- pane notifications, binding, language
    // The pane-specific commands (frmMainPanes.cpp).
    void CreatePaneActions();
    // The window's language controller, which runs DKLCLanguageChanged
    // (frmMainLang.cpp).
    void CreateLangActions();
    // The folder-tab commands of the active pane (frmMainTabs.cpp).
    void CreateTabActions();
    // Enables the item commands of the pane's side and of the ribbon by what
    // the pane's focused item allows (frmMainOpenWith.cpp).
    void CheckCapabilities(TFrame2 *pane);
    // The pane (main pane or a search page's pane) holding a widget of this
    // window; nullptr outside every pane.
    TFrame2 *PaneOf(QWidget *w) const;
    // Qt has no enter/exit event for a composite widget: the focus moving into
    // or out of a pane stands for it, once the work that moved it is done.
    void PaneFocusChanged(QWidget *old, QWidget *now);
    void FollowFocusIntoPanes();
    QPointer<TFrame2> FFocusPane;
    bool FPaneFocusCheckPending = false;
    // The mount holding the folder a pane's crumb bar shows; empty for
    // virtual folders.
    QString DiskOfPane(TFrame2 *pane) const;
    // The recent-folders drop-down of a pane (filled afresh on every call).
    QMenu *HistoryMenu(TFrame2 *pane);
    void PaneHistoryPopup(TFrame2 *pane);
    // The drop-down list of a history button (itHistoryL, itBackwardL, ...,
    // itSimpRibBackward, ...), made on first use.
    QMenu *HistoryDropDown(const QString &buttonName);
    // Fills a history drop-down from the history of the command its button is
    // bound to; a command without a history list leaves it as it is.
    void itBackwardLPopup(QMenu *menu, QAction *command);
    // A caption shortened to a third of the width of the window's screen.
    QString CompactPath(const QString &originalPath, const QFontMetrics &fm) const;
    // Gives the history buttons of the pane toolbars and the ribbon their lists.
    void AttachHistoryDropDowns();
    // Pane-specific commands of one side.
    void PaneShowHideDrivePane(TFrame2 *pane);
    void PaneShowHideTree(TFrame2 *pane);
    void PaneShowHideFolderTab(TFrame2 *pane);
    // Binding of the items of that name below root (the whole window when
    // nullptr), tool buttons or menu entries, to a command.
    void BindItem(const QString &itemName, QAction *target, QObject *root = nullptr);
    void CopyCaptionIconOfAction(QAction *src, QObject *dst);
    void SetActEnabled(const char *name, bool enabled);
    bool SideShowsPane(bool left) const;
    // Says a dialog of a later version is missing (the feature's constant).
    void NotAvailableYet(const char *featureConst);
    // The commands whose work comes with a later version start disabled.
    void DisableCommandsNotBuiltYet();
    // The pane's own menus run the window's commands of its side.
    void BindPaneMenus(TFrame2 *pane);
    // The pane the current page of a side's tab control shows; nullptr for
    // a page without one (the preview).
    TFrame2 *PaneShownOnSide(QTabWidget *side) const;
    class TTLLanguageController *DKLC = nullptr;
    friend struct TfrmMainPanesTestAccess;
    QHash<QString, QMenu *> FHistoryDropDowns;

    // ---- view, events, menus
    void MainBeep(uint32_t soundType);
    void StyleCommand(bool leftPane, int32_t style);
    void NeutralStyleCommand(int32_t style);
    void FlowCommand(bool leftPane);
    bool RefusePaneExchange();
    void DuplicatePane();
    void InvertPanes();
    void ToggleDisplayOption(const char *actName);
    void ShowHideTree(TFrame2 *frame);
    void ShowHideTreeOnActive();
    void RunSideCommand(const char *baseName, TFrame2 *frame, void (TfrmMainGui::*fallback)(TFrame2 *));
    void ShowHideDrivePane(TFrame2 *frame);
    void ShowHideFolderTabs(TFrame2 *frame);
    int32_t SideWidth(QWidget *side) const;
    void SetLeftSideWidth(int32_t width);
    void ApplyWidths(int32_t leftWidth, int32_t percent);
    void Splitter1Moved();
    // The share of the left side: SplitterPercent with the side widths it
    // was last taken from (kept with the toolbar layout), so the divider
    // comes back where it was.
    TPaneShare PaneShare() const;
    void RememberShareWidths();
    int32_t FShareLeft = -1;
    int32_t FShareSides = 0;
    void SideTabChanged(bool leftSide, int32_t index);
    void BeforeAction(QAction *action);
    void RunIdleFromLoop();
    void RouteStatusTip(const QString &tip);
    QMenu *AddTopMenu(const char *name, const QString &caption, int32_t tag);
    QAction *FindLiveAction(const char *name) const;
    bool FViewActionsMade = false;
    bool FEventHooksMade = false;
    bool FMenusBuilt = false;
    bool FIdleSuppressNext = false;
    // The first idle moment comes after the window's first picture: until
    // the display has exposed a shown window, the loop only waits for it.
    bool FirstFramePending();
    void StartFirstFrameWait();
    static constexpr int kFirstFrameWaitMs = 1000;
    bool FFirstFrameSeen = false;
    bool FFirstFrameWaitStarted = false;
    // The keyboard goes to the active pane's list when the window is first shown.
    bool FStartFocusGiven = false;
    void GiveStartFocus();
    bool FFirstFrameWaitOver = false;
    bool FInIdle = false;
    QTimer *FIdleTimer = nullptr;
    QMenu *TLFichier1 = nullptr;
    QMenu *TLView1 = nullptr;
    QMenu *TLGoto1 = nullptr;
    QMenu *TLAssistant1 = nullptr;
    QMenu *TLShellNew1 = nullptr;
    QMenu *TLCurrentMainDir1 = nullptr;
    QMenu *TLCurrentSHItem1 = nullptr;
    QMenu *TLColumnSorting1 = nullptr;
    QMenu *TLFavorites1 = nullptr;
    QMenu *TLStyleL1 = nullptr;
    QMenu *TLStyleR1 = nullptr;
    void BuildRibbon();
    void ToggleRibbonCollapse();
    // The web items of the Help menu: shown when their address (a language
    // text) is a web address; the menu shows when one of them does.
    void CreateHelpActions();
    void UpdateHelpItems();
    void SwitchToMenuUI();
    void SwitchToRibbonUI();
    void RibbonTabClicked(int32_t index);

    // ---- item commands
    // Copy, move or link towards the other pane, or with Shift onto the
    // active pane itself.
    void PaneToPaneCommand(TOperationBetweenFrames kind, bool shiftHeld);
    void DeleteCommand(TOperationBetweenFrames kind);
    void CopyTextToClipboard(int32_t what, bool list, bool heightThree);
    void OpenInOppositePane(bool fromLeft);
    void StartNewInstance();
    // Whether the shortcut that ran a command held Shift (false when the
    // command came from elsewhere); read once.
    bool TakeShortcutShift(QAction *action);
    QObject *FShortcutShiftFilter = nullptr;
    bool FItemActionsMade = false;

    // ---- filter commands
    void CreateFilterActions();

    // ---- skins
    // The Themes menu's commands and "Immersive Theme"; the skin change
    // reaches OnSkinChanged from now on.
    void CreateSkinActions();
    // Refills the Themes menu's skin items from the skin manager's list.
    void RebuildSkinMenu();
    // Step 6 of a skin change: every viewer window takes the skin's name.
    void UpdateViewersSkin(const QString &skinName);
    QActionGroup *FSkinItems = nullptr;
    QFileDialog *Win7FileDialog = nullptr;
    int32_t Win7FileDialogTag = 0;
    QString FLastSkinFile;
    // The start-up puts the stored skin in force without the change's work.
    bool FSkinChangeQuiet = false;

    // ---- favourites
    void FavoritesChanged();
    void AddPaneToFavorites(TFrame2 *pane);
};

// The one main window of the process (nullptr before it is made and after it
// is gone).
extern QPointer<TfrmMainGui> frmMainGui;

// The arguments of the external compare program: the template is split into
// arguments as a command line is, then every "%1" becomes A and every "%2"
// becomes B inside the argument holding it; a template without "%1" gets A
// as an argument of its own at its end, then likewise B. A path is never
// split and never read as more than its own argument.
QStringList TLExternalDiffArguments(const QString &paramsTemplate, const QString &pathA, const QString &pathB);
