// The options dialog: a tree of pages on the left, the pages themselves on
// the right and Apply / OK / Cancel / Help below. It edits the process-wide
// setting variables; most edits wait for Apply, which writes the loaded pages
// back into the variables, lets the caller apply them to its windows and
// saves the main ini through the settings store's own write-back.
// A caller creates it, fills the fields it needs, runs it modally and frees it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TColorEdit;
class TTLLanguageController;

// The pages in the page control's order; only 0..7 have tree nodes.
enum TOptionsPage : int
{
    opGeneral,
    opExploration,
    opColors,
    opFileColors,
    opFileEdition,
    opThumbs,
    opDiff,
    opViewers,
    opFTPManager,
    opMultimedia,
    opOthers,
    opPluginsManager,
    opPageCount
};

class TTLOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TTLOptions(QWidget *owner = nullptr);
    // Shows the dialog modally; with testHook set, shows it and hands it to
    // the hook instead of a modal loop, closing it afterwards unless the hook
    // did.
    void Run(const std::function<void(TTLOptions &)> &testHook);
    ~TTLOptions() override;

    // ---- What the caller fills before showing -------------------------------------
    // Called by Apply with the General page loaded: the classic-menu box
    // checked or unchecked; the caller's method changes the setting.
    std::function<void(QObject *sender)> CallBackSwitchMenuToClassic;
    std::function<void(QObject *sender)> CallBackSwitchMenuToRibbon;
    // Called by Apply after every write: the caller applies the settings to
    // its windows, then re-reads its panes.
    std::function<void(QObject *sender)> CallBackApplySettings;
    std::function<void(QObject *sender)> CallBackRefreshLists;
    // The tab item's object name of the one page to show without the tree
    // ("tiViewers" for the viewer); empty: every page and the tree.
    QString OptionRequestedPage;
    // The six display modes of each pane (details, large report, icons,
    // list, thumbnails, thumb flow) and the name of each pane's current one.
    std::array<QString, 6> ListDispLeft;
    std::array<QString, 6> ListDispRight;
    QString SelectedDisplayModeLeft;
    QString SelectedDisplayModeRight;
    // The viewer modes' names; a forced view mode is stored as an index into it.
    QStringList ListViewerModes;
    // Commands of the caller's window bound to check boxes, which act at
    // once; a box whose command is missing is not shown.
    QPointer<QAction> ActDisplayAppBarWithBigIcons;
    QPointer<QAction> ActFolderTabBottom;
    QPointer<QAction> ActLVCheckBoxes;
    QPointer<QAction> ActLVRectangleMarquee;
    QPointer<QAction> ActLVAutoShowInfotip;
    // Whether the desktop has a tray the window can hide into; without one
    // the two tray boxes are not shown.
    bool TrayAvailable = true;
    // The main ini's sections Apply saves. A viewer process, whose other
    // settings may be older than the main window's, saves only [QuickView].
    uint32_t SaveSections = 1u; // the set holding isAllSections alone
    // Opens the map-provider dialog (the viewer's); without it the Maps
    // group is not shown.
    std::function<void(QWidget *owner)> OnMapsSettings;

    // ---- Seams (defaults do the real thing) -------------------------------------
    // How the help page is opened (default: the desktop's browser).
    std::function<void(const QUrl &url)> OnOpenUrl;
    // The restart after an accepted font change starts a new copy of the
    // program with "-New" (so it does not hand its start to this one, which
    // still answers until it is gone), then quits this one. Defaults: a
    // detached process and the application's quit.
    std::function<bool(const QString &program, const QStringList &arguments)> OnStartDetached;
    std::function<void()> OnQuit;
    // The default beep; tests record.
    std::function<void()> OnBeep;
    // The file chooser of the "..." buttons: the initial folder in, the
    // chosen file out (empty for Cancel).
    std::function<QString(const QString &initialFolder)> OnChooseFile;
    // The colour chooser of every colour edit: the current colour in, the
    // chosen one out (invalid for Cancel).
    std::function<QColor(const QColor &current)> OnChooseColor;

    // ---- Frame -------------------------------------------------------------------
    // Placement fitted to the desktop (the rectangle spanning all monitors):
    // a missing size takes the design size; a top or left that leaves the
    // desktop goes to its top or left edge.
    static QRect FitPlacement(int32_t left, int32_t top, int32_t width, int32_t height, const QSize &designSize,
                              const QRect &virtualDesktop);
    // Whether Apply must restart the program: the General page is loaded,
    // the custom-font box differs from the stored choice, and the shown font
    // name (without regard to case) or size differs from the stored one.
    static bool NeedsRestart(bool generalLoaded, bool custFontChecked, bool storedUseSystem, const QString &shownFont,
                             int32_t shownSize, const QString &storedFont, int32_t storedSize);
    // The help page of a page: the documentation address and its anchor.
    QUrl HelpUrl(int32_t page) const;
    int32_t ActivePage() const;
    void SelectPage(int32_t page);
    bool PageLoaded(int32_t page) const { return FLoaded[page]; }
    // The page's anchor on the documentation page ("" for the settings-free pages).
    static QString PageAnchor(int32_t page);

    void BtnApplyClick();
    void BtnOKClick();
    void BtnCancelClick();
    void btnHelpClick();

    // ---- Page loaders (each runs once per dialog) -------------------------------
    void TSAffichageShow();
    void TSExplorateursShow();
    void TSCouleursShow();
    void TSFichiersShow();
    void TSFileEditShow();
    void TSVignettesShow();
    void TScomparateurShow();
    void TSVisionneusesShow();

    // The screen's dots per inch used by the thumbnail size (tests fix it).
    int32_t ScreenDpi() const;
    int32_t ScreenDpiForTests = 0;
    // Track-bar position of a stored size and stored size of a position
    // (multiply-divide, halves away from zero; position held within 50..300).
    static int32_t ThumbPositionOf(int32_t storedSize, int32_t dpi);
    static int32_t ThumbSizeOf(int32_t position, int32_t dpi);

    // ---- Controls (objectName = member name) ---------------------------------------
    QTreeWidget *TreeView1 = nullptr;
    QWidget *pnlRight = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *lblHeader = nullptr;
    QStackedWidget *TCOptions = nullptr;
    QPushButton *BtnApply = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // General
    QCheckBox *chkCentralToolBar = nullptr;
    QCheckBox *chkShowClassicUI = nullptr;
    QCheckBox *chkAppBarBigIcons = nullptr;
    QCheckBox *ChCkSysTray = nullptr;
    QCheckBox *ChCkSysTrayOnClose = nullptr;
    QCheckBox *chkRunOnce = nullptr;
    QComboBox *cboLanguage = nullptr;
    QComboBox *cboThemes = nullptr;
    QComboBox *cboAutoUpdate = nullptr;
    QCheckBox *chkUseCustFont = nullptr;
    QFontComboBox *cbFontName = nullptr;
    QSpinBox *spnFontSize = nullptr;
    QCheckBox *chkShowRSS = nullptr;

    // File exploration
    QWidget *pnlPanes = nullptr;
    QGroupBox *gbLeftPane = nullptr;
    QGroupBox *gbRightPane = nullptr;
    QComboBox *cboDispLeft = nullptr;
    QComboBox *cboDispRight = nullptr;
    QCheckBox *chkIndivTool = nullptr;
    QCheckBox *chkUseSystemForFileOperations = nullptr;
    QCheckBox *chkHotAndSingleClick = nullptr;
    QCheckBox *chkUnderlineFolders = nullptr;
    QCheckBox *chkGrid = nullptr;
    QCheckBox *chkUse64bitmenu = nullptr;
    QCheckBox *chkFolderTabBottom = nullptr;
    QCheckBox *SpTBXCheckBox3 = nullptr;
    QCheckBox *SpTBXCheckBox4 = nullptr;
    QCheckBox *SpTBXCheckBox2 = nullptr;
    QCheckBox *chkShowAttributesColumn = nullptr;
    QCheckBox *chkShowCreationColumn = nullptr;
    QCheckBox *chkShowLastAccessColumn = nullptr;

    // Colors
    QRadioButton *rbSysteme = nullptr;
    QRadioButton *rbPerso = nullptr;
    QRadioButton *rbImmersive = nullptr;
    TColorEdit *cpbColorBackground = nullptr;
    TColorEdit *cpbColorTexte = nullptr;
    TColorEdit *cpbColorSelection = nullptr;
    TColorEdit *cpbColorBackgrSelection = nullptr;
    TColorEdit *cpbColorCurrTexte = nullptr;
    TColorEdit *cpbColorCurrBckGrTexte = nullptr;
    TColorEdit *cpbColorCompressed = nullptr;
    TColorEdit *cpbColorOdd = nullptr;
    QCheckBox *chkOdd = nullptr;
    QCheckBox *chkBoldSel = nullptr;
    QListWidget *ListView1 = nullptr;

    // Files and Folders color
    QCheckBox *chkHiddenSystem = nullptr;
    QCheckBox *chkTriLogicalOrder = nullptr;
    QCheckBox *chkTriFolder = nullptr;
    QCheckBox *chkAlternateNames = nullptr;
    QComboBox *cbFormatSize = nullptr;
    QCheckBox *chkFileColors = nullptr;
    QLineEdit *edFileCOlor = nullptr;
    TColorEdit *cpbFileColor = nullptr;
    QPushButton *btnAdd = nullptr;
    QListWidget *lbFileColorValue = nullptr;
    QWidget *pnlEditColor = nullptr;
    TColorEdit *cpbExistingFileColor = nullptr;
    QToolButton *btnDeleteFileColor = nullptr;
    // The rule the row editor stands over (-1 none).
    int32_t FEditedColorRow = -1;
    void btnAddClick();
    void lbFileColorValueHover(int32_t row);
    void btnDeleteFileColorClick();
    void lbFileColorValueDblClick(int32_t row);

    // File edition
    QLineEdit *edFileEditDefault = nullptr;
    QLineEdit *edFileEditExt = nullptr;
    QLineEdit *edFileEditApp = nullptr;
    QPushButton *btnAddF4 = nullptr;
    QTreeWidget *LVFileEdit = nullptr;
    QToolButton *btnFileEditUp = nullptr;
    QToolButton *btnFileEditDown = nullptr;
    QToolButton *btnFileEditDelete = nullptr;
    void btnAddF4Click();
    void btnFileEditUpClick();
    void btnFileEditDownClick();
    void btnFileEditDeleteClick();
    void LVFileEditDblClick(QTreeWidgetItem *item);

    // Thumbnails
    QButtonGroup *rgIExtractImage = nullptr;
    QCheckBox *chkThumbInInfoTip = nullptr;
    QSlider *trckThumb = nullptr;
    QLabel *lblThumbSizeValue = nullptr;
    QWidget *pnlThumbPreview = nullptr;
    QLabel *img32Thumb = nullptr;

    // Diff
    TColorEdit *clredMissing = nullptr;
    TColorEdit *clredModified = nullptr;
    QCheckBox *chkUseExternalDiffTool = nullptr;
    QLineEdit *btnedExternalDiffToolPath = nullptr;
    QToolButton *btnExternalDiffToolPath = nullptr;
    QLineEdit *edExternalDiffToolParams = nullptr;
    QLabel *lblExtDiffParams = nullptr;

    // Viewers
    QGroupBox *gbMaps = nullptr;
    QPushButton *btnMapsSettings = nullptr;
    QComboBox *cboPDFDefaultDisplayMode = nullptr;
    QLineEdit *edFileExtToForceViewMode = nullptr;
    QComboBox *cboViewModes = nullptr;
    QPushButton *btnAddFileExtToForceViewMode = nullptr;
    QTreeWidget *lvFileViewMode = nullptr;
    QWidget *pnlEditForceViewMode = nullptr;
    QComboBox *cboExistingViewModes = nullptr;
    QToolButton *btnDeleteExistingViewMode = nullptr;
    QRadioButton *rbOpenWithAuto = nullptr;
    QRadioButton *rbOpenWithCompact = nullptr;
    QRadioButton *rbOpenWithFull = nullptr;
    // The forced-view-mode row the row editor stands over (-1 none).
    int32_t FEditedViewModeRow = -1;
    void btnAddFileExtToForceViewModeClick();
    void lvFileViewModeHover(int32_t row);
    void cboExistingViewModesChange(int32_t index);
    void btnDeleteExistingViewModeClick();
    void lvFileViewModeDblClick(QTreeWidgetItem *item);
    // The PDF view's stored value of each display-mode entry.
    static QString PdfDisplayModeValue(int32_t index);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void FormCreate();
    void TntFormShow();
    void FormClose();
    void BuildFrame();
    void BuildGeneralPage(QWidget *page);
    void BuildExplorationPage(QWidget *page);
    void BuildColorsPage(QWidget *page);
    void BuildFileColorsPage(QWidget *page);
    void BuildFileEditPage(QWidget *page);
    void BuildThumbsPage(QWidget *page);
    void BuildDiffPage(QWidget *page);
    void BuildViewersPage(QWidget *page);
    QWidget *NewPage(TOptionsPage page, const char *tabItemName);
    void TreeView1Change();
    void AdjustNodesText();
    void FitTreeWidth();
    void RunPageLoader(int32_t page);
    void SimpleApplyEnable();
    void WireColorEdit(TColorEdit *edit);
    void BindActionBox(QCheckBox *box, QAction *action);
    std::array<bool, 2> FActionBoxesBound{};

    // General
    void LoadGeneralControls();
    void LoadGeneralExplorationBoxes();
    void ApplyGeneralPage(bool restartAccepted);
    void chkUseCustFontClick();
    void cboLanguageChange();
    void cboThemesChange();
    // Exploration
    void ApplyExplorationPage();
    // Colors
    void rbPersoClick();
    void ColorPreviewChanged();
    void RepaintPreview();
    void ApplyColorsPage();
    // Files and folders colour, file edition
    void chkFileColorsClick();
    void ApplyFileColorsPage();
    void ApplyFileEditPage();
    bool EditorProgramExists(const QString &command) const;
    // Thumbnails, diff
    void TntEdThWidthChange();
    void UpdateFakeThumbSizePos();
    void ApplyThumbsPage();
    void chkUseExternalDiffToolClick();
    void ApplyDiffPage();
    QString OpenDialog(const QString &initialFolder);
    // Viewers
    void cboPDFDefaultDisplayModeSelect();
    void ApplyViewersPage();
    QString ViewerModeName(int32_t mode) const;
    void Beep();

    std::array<bool, opPageCount> FLoaded{};
    std::array<QTreeWidgetItem *, 8> FNodes{};
    std::array<QString, opPageCount> FCaptions;
    bool FTreeHiddenForPage = false;
    int32_t FTreeWidth = 0;
    bool FShownOnce = false;
    bool FSkinChosen = false;
    bool FClosed = false;
    bool FThumbHandlerAttached = false;
    QSize FDesignSize;
    TTLLanguageController *FLang = nullptr;
};

// The one dialog alive, when there is one.
extern QPointer<TTLOptions> TLOptions;
