// The window's layout, settings, scan flow and progress display; the result
// view and the item commands are in formDupFinderResults.cpp.
#include "dupfinderui/formDupFinder.h"

#include "dupfinder/uDupAutoSelect.h"
#include "dupfinderui/FormFoldersCheck.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uAssocHandlers.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppTitle.h"
#include "ui/TLPathInput.h"
#include "ui/TLSkins.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace TrovelanderSetting;

namespace {

// Milliseconds between two progress reports from the engine. It is finer than the one-second limit
// in OnFindDuplicateProgressRecEvent, so a change of stage, which that limit lets through, shows
// soon after it happens.
constexpr int32_t kProgressIntervalMs = 100;

// ReadIniSection and WriteIniSection both use this name; a change here would make every stored
// option and the placement fall back to its default.
const QString kSection = QStringLiteral("DuplicateFinder");

// Groups the digits by the user's default locale: 1234567 reads "1,234,567" under an English one.
// The result is for labels only, not for parsing back.
QString Count(uint64_t n)
{
    return QLocale().toString(qulonglong(n));
}

} // namespace

// Share of Done in Total, rounded to the nearest whole number: 3 of 8 is 37.5 and gives 38. A zero
// Total gives 0 instead of a division by zero, which happens while a stage does not yet know its
// amount. The result is not capped, so it passes 100 when Done exceeds Total.
int InPercent(uint64_t Total, uint64_t Done)
{
    if (Total == 0)
        return 0;
    return int(std::lround(double(Done) * 100.0 / double(Total)));
}

// The order of the steps matters. The folder form must exist before BuildLayout, which hooks its
// OnCloseUp; the boxes must exist before ReadIniSection fills them; and the tree header and the
// item menu must exist before SetLangTexts writes to them.
TformDupFinder::TformDupFinder(const QStringList &Arguments, QWidget *parent)
    : QMainWindow(parent), FArguments(Arguments)
{
    setObjectName(QStringLiteral("formDupFinder"));
    setWindowTitle(QStringLiteral("Trovelander - Duplicate Finder"));
    // RunDupFinderProcess keeps the window on the stack, so closing it may only hide it. Deletion
    // on close would free an object that the end of that block destroys again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetTaskDialogMainForm(this);
    // 1. The shared settings were loaded by the process start (LoadSettings).
    // 2. The folder check form, the drop-down of the folder button.
    FormFoldersCheck = new TFormFoldersCheck(this);
    // 3. The settings' font.
    if (!GUIFont.isEmpty())
        setFont(QFont(GUIFont, GUIFontSize > 0 ? GUIFontSize : 9));
    BuildLayout();
    // 4. The mask combos share the categories and the filter history.
    for (QComboBox *combo : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask})
        TMaskComboBoxHelper::For(combo)->TakeOverComboBox(TLIniFilePath, false);
    // 5. The section: placement, the five boxes, the viewer limit.
    ReadIniSection();
    // The panels keep to their content; the results take the rest.
    resizeDocks({dockScanOptions, dockAutoSel}, {260, 240}, Qt::Horizontal);
    // 6. Skin, and the colour of odd groups from the skin's background.
    SkinChildComponents(this);
    // The luma weighs green most and blue least, as the eye does. Up to 128 the background counts
    // as dark and the odd groups get lighter, above it they get darker: (32,32,32) has luma 32 and
    // becomes (57,57,57), white becomes (230,230,230).
    const QColor normal = ThemeColorToQColor(GetThemeColor(ccNormalBackground));
    const int luma = int(std::lround(0.299 * normal.red() + 0.587 * normal.green() + 0.114 * normal.blue()));
    const int step = luma <= 128 ? 25 : -25;
    // The clamp is needed for strongly coloured backgrounds: (0,0,250) is dark by its luma, so 25
    // is added, and blue would reach 275 without the limit of 255.
    FOddBackgroundColor = QColor(std::clamp(normal.red() + step, 0, 255), std::clamp(normal.green() + step, 0, 255),
                                 std::clamp(normal.blue() + step, 0, 255));
    // 7. The folder list: the argument when it is an existing folder, else Documents.
    const QString argument = FArguments.value(2);
    // value(2) gives an empty string when fewer than three arguments came, so a short list needs
    // no test of its own. A file or a path that does not exist falls back to Documents as well.
    if (!argument.isEmpty() && QFileInfo(argument).isDir())
        btnedFolderList->setText(argument);
    else
        btnedFolderList->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // 8.
    ResetUI();
    SetLangTexts();
    ResetUI();
}

TformDupFinder::~TformDupFinder()
{
    // A task still running ends with the engine below; what it reports
    // meanwhile is no longer shown.
    FDestroying = true;
    // FreeEngine repeats this and the release of the manager, but it returns at once when there is
    // no engine. Both steps therefore stand here too, so that they also happen for a window that
    // never scanned.
    EmptyLists();
    delete FAssocHandlersHelper;
    FAssocHandlersHelper = nullptr;
    FDuplicateManager.reset();
    FreeEngine();
    // Last step, but still in time: the check boxes and the window's geometry are read here, and
    // Qt deletes the child widgets only in the base class destructor, after this body.
    WriteIniSection();
}

// ---- Layout ----------------------------------------------------------------

void TformDupFinder::BuildLayout()
{
    // Fills the central column from top to bottom: folder bar, show items, results, progress,
    // labels and buttons. The layout calls follow that order, so moving one moves the row on
    // screen. The docks and the item menu are built at the end.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlCentral"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);

    // Folder bar.
    auto *folderBar = new QHBoxLayout;
    lblFolders = new QLabel(QStringLiteral("Folders to scan"), central);
    lblFolders->setObjectName(QStringLiteral("lblFolders"));
    btnedFolderList = new QLineEdit(central);
    btnedFolderList->setObjectName(QStringLiteral("btnedFolderList"));
    // Folder names complete as they are typed.
    auto *folders = new QFileSystemModel(btnedFolderList);
    // Only folders are offered, hidden ones included; files would be useless in a list of scan
    // folders.
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QDir::currentPath());
    auto *completer = new QCompleter(folders, btnedFolderList);
    btnedFolderList->setCompleter(completer);
    btnFolderListPick = new QToolButton(central);
    btnFolderListPick->setObjectName(QStringLiteral("btnFolderListPick"));
    btnFolderListPick->setText(QStringLiteral("..."));
    connect(btnFolderListPick, &QToolButton::clicked, this, &TformDupFinder::FolderListButtonClick);
    btnScan = new QPushButton(QStringLiteral("Scan"), central);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    connect(btnScan, &QPushButton::clicked, this, &TformDupFinder::btnScanClick);
    btnPauseResume = new QPushButton(QStringLiteral("Pause / Resume"), central);
    btnPauseResume->setObjectName(QStringLiteral("btnPauseResume"));
    // There is nothing to pause before a scan. btnScanClick, ShowItems and the progress handler
    // enable the button, ResetUI and the end of a task disable it.
    btnPauseResume->setEnabled(false);
    connect(btnPauseResume, &QPushButton::clicked, this, &TformDupFinder::btnPauseResumeClick);
    folderBar->addWidget(lblFolders);
    folderBar->addWidget(btnedFolderList, 1);
    folderBar->addWidget(btnFolderListPick);
    folderBar->addWidget(btnScan);
    folderBar->addWidget(btnPauseResume);
    layout->addLayout(folderBar);

    // The four show items, one group.
    tbShowItems = new QToolBar(central);
    tbShowItems->setObjectName(QStringLiteral("tbShowItems"));
    // An action group is exclusive by default, so checking one of the four lists unchecks the one
    // shown before.
    auto *group = new QActionGroup(tbShowItems);
    const struct
    {
        // The address of the member pointer, so that the loop can create the action and store it
        // in its field. A new kind of list needs a row here and a case in ShowItems.
        QAction **Item;
        const char *Name;
        const char *Caption;
        TFindDuplicateContentTaskType Task;
    } items[] = {
        {&itShowDupsNameSize, "itShowDupsNameSize", "Show duplicate name and size", ttName},
        {&itShowDupsContent, "itShowDupsContent", "Show duplicate content", ttContent},
        {&itShowEmptyDirs, "itShowEmptyDirs", "Show empty folders", ttEmptyFolders},
        {&itShowEmptyFiles, "itShowEmptyFiles", "Show empty files", ttEmptyFiles},
    };
    for (const auto &item : items) {
        QAction *a = tbShowItems->addAction(QLatin1String(item.Caption));
        a->setObjectName(QLatin1String(item.Name));
        a->setCheckable(true);
        group->addAction(a);
        // The table is local and gone by the time an action is triggered, so the lambda must hold
        // its own copy of the task and not a reference into the row.
        const TFindDuplicateContentTaskType task = item.Task;
        connect(a, &QAction::triggered, this, [this, task] { ShowItems(task); });
        *item.Item = a;
    }
    layout->addWidget(tbShowItems);

    auto *split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("splitResults"));
    VTV = new QTreeWidget(split);
    VTV->setObjectName(QStringLiteral("VTV"));
    SmartView = new QListWidget(split);
    SmartView->setObjectName(QStringLiteral("SmartView"));
    split->addWidget(VTV);
    split->addWidget(SmartView);
    // Extra width goes to the tree alone; the side list keeps its width when the window grows. The
    // tree cannot be collapsed, the side list can.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setCollapsible(0, false);
    SmartView->setMinimumWidth(120);
    // The splitter scales these two to the width it really has, so they act as a ratio of five to
    // one and not as pixels.
    split->setSizes({1000, 200});
    layout->addWidget(split, 1);

    // Progress and the two buttons.
    pgbIndividual = new QProgressBar(central);
    pgbIndividual->setObjectName(QStringLiteral("pgbIndividual"));
    pgbGeneral = new QProgressBar(central);
    pgbGeneral->setObjectName(QStringLiteral("pgbGeneral"));
    for (QProgressBar *bar : {pgbIndividual, pgbGeneral}) {
        // The range matches InPercent, whose result goes into both bars directly.
        bar->setRange(0, 100);
        bar->setValue(0);
        layout->addWidget(bar);
    }
    auto *labels = new QHBoxLayout;
    const struct
    {
        QLabel **Label;
        const char *Name;
    } texts[] = {{&lblItStage, "lblItStage"}, {&lblItFileFound, "lblItFileFound"}, {&lblItDupFound, "lblItDupFound"}};
    for (const auto &t : texts) {
        *t.Label = new QLabel(central);
        (*t.Label)->setObjectName(QLatin1String(t.Name));
        labels->addWidget(*t.Label);
    }
    layout->addLayout(labels);
    auto *bottom = new QHBoxLayout;
    lblItFilepath = new QLabel(central);
    lblItFilepath->setObjectName(QStringLiteral("lblItFilepath"));
    // Long paths are shortened in the middle rather than widening the window.
    lblItFilepath->setMinimumWidth(100);
    lblItFilepath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnHelp = new QPushButton(QStringLiteral("&Help"), central);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), central);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnHelp, &QPushButton::clicked, this, &TformDupFinder::btnHelpClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformDupFinder::btnCancelClick);
    bottom->addWidget(lblItFilepath, 1);
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // Esc goes to whichever button answers it now (Cancel, or the scan button
    // while it reads "Reset database").
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // EscButton is a dynamic property that btnScanClick sets and ResetUI clears, each time
    // together with the caption. While it is set, Esc ends up in ConfirmAbortion through the scan
    // button; otherwise it closes the window through Cancel.
    connect(esc, &QShortcut::activated, this, [this] {
        if (btnScan->property("EscButton").toBool())
            btnScan->click();
        else
            btnCancel->click();
    });
    // Enter in the folder list scans (the default button).
    connect(btnedFolderList, &QLineEdit::returnPressed, this, [this] {
        // Only a QDialog presses its default button on Enter by itself, a main window does not,
        // hence this connection. The test matters as well: btnScanClick takes the default away, so
        // Enter during a scan does not ask to abort it.
        if (btnScan->isDefault())
            btnScan->click();
    });

    BuildScanOptions();
    BuildAutoSelPanel();
    BuildItemMenu();
}

// Builds the left dock with the two masks and the five option boxes. The boxes start checked, the
// same default ReadIniSection uses for a missing key, and the stored states replace that later in
// the constructor.
void TformDupFinder::BuildScanOptions()
{
    dockScanOptions = new QDockWidget(QStringLiteral("Scan options"), this);
    dockScanOptions->setObjectName(QStringLiteral("dockScanOptions"));
    // The closable feature is left out, so the dock has no close button and the options cannot be
    // lost from view by a click.
    dockScanOptions->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *panel = new QWidget(dockScanOptions);
    panel->setObjectName(QStringLiteral("pnlScanOptions"));
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Include mask:"), panel));
    cbFileMask = new TMaskComboBox(panel);
    cbFileMask->setObjectName(QStringLiteral("cbFileMask"));
    cbFileMask->setEditable(true);
    layout->addWidget(cbFileMask);
    layout->addWidget(new QLabel(QStringLiteral("Exclude mask:"), panel));
    cbFileMaskExclude = new TMaskComboBox(panel);
    cbFileMaskExclude->setObjectName(QStringLiteral("cbFileMaskExclude"));
    cbFileMaskExclude->setEditable(true);
    layout->addWidget(cbFileMaskExclude);
    const struct
    {
        QCheckBox **Box;
        const char *Name;
        const char *Caption;
    } boxes[] = {
        {&chkOptIgnoreHardLinks, "chkOptIgnoreHardLinks", "Ignore Hard Links"},
        {&chkOptIgnoreOnlineOnlyFiles, "chkOptIgnoreOnlineOnlyFiles",
         "Ignore online-only files (OneDrive, iCloud, \u2026)"},
        {&chkOptIgnoreReparsePoints, "chkOptIgnoreReparsePoints", "Ignore Reparse Points"},
        {&chkOptInMemDB, "chkOptInMemDB", "Use in-memory database (faster)"},
        {&chkOptRecursive, "chkOptRecursive", "Include subfolders"},
    };
    // The captions are decoded as UTF-8 because one of them holds an ellipsis, which Latin-1 does
    // not have. The object names are plain ASCII and need no such care.
    for (const auto &b : boxes) {
        *b.Box = new QCheckBox(QString::fromUtf8(b.Caption), panel);
        (*b.Box)->setObjectName(QLatin1String(b.Name));
        (*b.Box)->setChecked(true);
        layout->addWidget(*b.Box);
    }
    chkOptRecursive->setToolTip(QStringLiteral("Check this box to include subfolders when scanning."));
    // Linux has no online-only files: the box keeps its stored state for the
    // scan but is not shown.
    chkOptIgnoreOnlineOnlyFiles->hide();
    // A click on one of the four options may need a reset; the in-memory box not.
    for (QCheckBox *box :
         {chkOptIgnoreHardLinks, chkOptIgnoreOnlineOnlyFiles, chkOptIgnoreReparsePoints, chkOptRecursive})
        connect(box, &QCheckBox::clicked, this, [this] { CheckIfResetUINeeded(); });
    // FilterMaskKeys compares the watched object with the combos themselves, so the filter has to
    // sit on them and not on their inner edits.
    for (QComboBox *combo : {cbFileMask, cbFileMaskExclude})
        combo->installEventFilter(this);
    layout->addStretch(1);
    dockScanOptions->setWidget(panel);
    addDockWidget(Qt::LeftDockWidgetArea, dockScanOptions);
}

// Builds the right dock: the mode menu, one parameter page each for date, mask and folder, and the
// buttons that apply, clear and manage the selection. It needs FormFoldersCheck, which the
// constructor creates before the layout.
void TformDupFinder::BuildAutoSelPanel()
{
    dockAutoSel = new QDockWidget(QStringLiteral("Auto-Select and Manage"), this);
    dockAutoSel->setObjectName(QStringLiteral("dockAutoSel"));
    dockAutoSel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *panel = new QWidget(dockAutoSel);
    panel->setObjectName(QStringLiteral("pnlAutoSel"));
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Select an automatic mode:"), panel));
    btnAutoSelMode = new QToolButton(panel);
    btnAutoSelMode->setObjectName(QStringLiteral("btnAutoSelMode"));
    btnAutoSelMode->setPopupMode(QToolButton::InstantPopup);
    btnAutoSelMode->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnAutoSelMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    popAutoSelMode = new QMenu(btnAutoSelMode);
    popAutoSelMode->setObjectName(QStringLiteral("popAutoSelMode"));
    // A disabled action serves as a heading inside the menu: it shows its text but cannot be
    // triggered.
    const auto label = [this](const char *text) {
        QAction *a = popAutoSelMode->addAction(QLatin1String(text));
        a->setEnabled(false);
    };
    // Adds one mode. The tag is stored as the action's data and is also what ChooseAutoSelMode
    // receives, so the numbers 1 to 6 identify the modes and must not simply follow a new order of
    // the menu.
    const auto mode = [this](const char *name, const char *text, int tag) {
        QAction *a = popAutoSelMode->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(name));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { ChooseAutoSelMode(tag); });
    };
    label("[By Date]");
    mode("itAutoSelKeepOldest", "Keep oldest", 1);
    mode("itAutoSelKeepMostRecent", "Keep most recent", 2);
    label("[By Sort Order]");
    mode("itAutoSelKeepFirst", "Keep first", 3);
    mode("itAutoSelKeepLast", "Keep last", 4);
    label("[Other Modes]");
    mode("itAutoSelByMask", "Select by filename mask", 5);
    mode("itAutoSelByFolder", "Select by folder location", 6);
    btnAutoSelMode->setMenu(popAutoSelMode);
    layout->addWidget(btnAutoSelMode);

    tcAutoSelParams = new QTabWidget(panel);
    tcAutoSelParams->setObjectName(QStringLiteral("tcAutoSelParams"));
    // With the tab bar hidden the user cannot switch pages directly; the current page is set from
    // code. The pages are known by index: 0 for date, 1 for mask, 2 for folder.
    tcAutoSelParams->tabBar()->hide();
    auto *datePage = new QWidget(tcAutoSelParams);
    datePage->setObjectName(QStringLiteral("tsDate"));
    auto *dateLayout = new QVBoxLayout(datePage);
    auto *dateLabel = new QLabel(
        QStringLiteral("Select the date to use as reference. If multiple items remain, the topmost one will be kept."),
        datePage);
    dateLabel->setWordWrap(true);
    dateLayout->addWidget(dateLabel);
    btnAutoSelDateMode = new QToolButton(datePage);
    btnAutoSelDateMode->setObjectName(QStringLiteral("btnAutoSelDateMode"));
    btnAutoSelDateMode->setPopupMode(QToolButton::InstantPopup);
    btnAutoSelDateMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    popAutoSelDateMode = new QMenu(btnAutoSelDateMode);
    popAutoSelDateMode->setObjectName(QStringLiteral("popAutoSelDateMode"));
    const char *dateNames[] = {"itAutoSelDateModified", "itAutoSelDateAccessed", "itAutoSelDateCreated"};
    const char *dateCaptions[] = {"Modification date", "Last access date", "Creation date"};
    // Tags run from 1 while the two arrays start at 0, hence tag - 1: tag 2 takes "Last access
    // date". SetLangTexts later replaces the captions by position, so this order must stay that of
    // the tree's date columns.
    for (int tag = 1; tag <= 3; ++tag) {
        QAction *a = popAutoSelDateMode->addAction(QLatin1String(dateCaptions[tag - 1]));
        a->setObjectName(QLatin1String(dateNames[tag - 1]));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { ChooseAutoSelDate(tag); });
    }
    btnAutoSelDateMode->setMenu(popAutoSelDateMode);
    dateLayout->addWidget(btnAutoSelDateMode);
    dateLayout->addStretch(1);
    tcAutoSelParams->addTab(datePage, QStringLiteral("Date"));

    auto *maskPage = new QWidget(tcAutoSelParams);
    maskPage->setObjectName(QStringLiteral("tsMask"));
    auto *maskLayout = new QVBoxLayout(maskPage);
    maskLayout->addWidget(new QLabel(QStringLiteral("Enter a file mask to match files to select"), maskPage));
    cbAutoSelFileMask = new TMaskComboBox(maskPage);
    cbAutoSelFileMask->setObjectName(QStringLiteral("cbAutoSelFileMask"));
    cbAutoSelFileMask->setEditable(true);
    cbAutoSelFileMask->installEventFilter(this);
    maskLayout->addWidget(cbAutoSelFileMask);
    maskLayout->addStretch(1);
    tcAutoSelParams->addTab(maskPage, QStringLiteral("Mask"));

    auto *folderPage = new QWidget(tcAutoSelParams);
    folderPage->setObjectName(QStringLiteral("tsFolder"));
    auto *folderLayout = new QVBoxLayout(folderPage);
    folderLayout->addWidget(new QLabel(QStringLiteral("Click the button below to choose folders"), folderPage));
    btnAutoSelFolders = new QToolButton(folderPage);
    btnAutoSelFolders->setObjectName(QStringLiteral("btnAutoSelFolders"));
    btnAutoSelFolders->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(btnAutoSelFolders, &QToolButton::clicked, this, &TformDupFinder::FoldersDropDown);
    folderLayout->addWidget(btnAutoSelFolders);
    folderLayout->addStretch(1);
    tcAutoSelParams->addTab(folderPage, QStringLiteral("Folder"));
    // Refreshes the count on the folder button whenever its page, index 2, comes to the front. A
    // page inserted before it would need this number changed.
    connect(tcAutoSelParams, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 2)
            btnAutoSelFolders->setText(TLFillPercentS(
                TLText("TLDupAutoSelCount"), {QLocale().toString(qlonglong(FormFoldersCheck->CheckedCount()))}));
    });
    // Closing the drop-down does not change the page, so currentChanged stays silent; without this
    // hook the button would still show the count from before the user changed the checks.
    FormFoldersCheck->OnCloseUp = [this] {
        btnAutoSelFolders->setText(TLFillPercentS(TLText("TLDupAutoSelCount"),
                                                  {QLocale().toString(qlonglong(FormFoldersCheck->CheckedCount()))}));
    };
    layout->addWidget(tcAutoSelParams);

    btnAutoSelApply = new QPushButton(QStringLiteral("Apply auto-selection"), panel);
    btnAutoSelApply->setObjectName(QStringLiteral("btnAutoSelApply"));
    connect(btnAutoSelApply, &QPushButton::clicked, this, &TformDupFinder::btnAutoSelApplyClick);
    btnDeselectAll = new QPushButton(QStringLiteral("Deselect all"), panel);
    btnDeselectAll->setObjectName(QStringLiteral("btnDeselectAll"));
    connect(btnDeselectAll, &QPushButton::clicked, this, &TformDupFinder::btnDeselectAllClick);
    layout->addWidget(btnAutoSelApply);
    layout->addWidget(btnDeselectAll);
    gbManageDups = new QGroupBox(QStringLiteral("Manage Duplicates"), panel);
    gbManageDups->setObjectName(QStringLiteral("gbManageDups"));
    auto *manageLayout = new QVBoxLayout(gbManageDups);
    btnManageDups = new QPushButton(QStringLiteral("Manage\u2026"), gbManageDups);
    btnManageDups->setObjectName(QStringLiteral("btnManageDups"));
    connect(btnManageDups, &QPushButton::clicked, this, &TformDupFinder::btnManageDupsClick);
    manageLayout->addWidget(btnManageDups);
    layout->addWidget(gbManageDups);
    layout->addStretch(1);
    dockAutoSel->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, dockAutoSel);
    // Starts hidden, the state to which ResetUI and ShowItems also return it, since there are no
    // results to select from yet.
    dockAutoSel->hide();
}

// ---- Settings --------------------------------------------------------------

void TformDupFinder::ReadIniSection()
{
    // A null result means the file could not be read. An empty ini then takes its place, so the
    // same reading code runs and yields the defaults: all five boxes checked and a limit of 6.
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(TLIniFilePath);
    TMemIniFile empty{QString()};
    TMemIniFile *source = ini ? ini.get() : &empty;
    // The size starts at zero, which ApplyPlacement takes as "nothing stored" and answers with a
    // centred default.
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool maximized = false;
    GetWindowPlacementFromIni(kSection, left, top, width, height, maximized, source);
    const struct
    {
        QCheckBox *Box;
        const char *Key;
    } keys[] = {{chkOptInMemDB, "InMemDB"},
                {chkOptRecursive, "Recursive"},
                {chkOptIgnoreReparsePoints, "IgnoreReparsePoints"},
                {chkOptIgnoreHardLinks, "IgnoreHardLinks"},
                {chkOptIgnoreOnlineOnlyFiles, "IgnoreOnlineOnlyFiles"}};
    // Goes through setChecked, which does not emit clicked. The options' click handlers, and with
    // them the question about a reset, stay quiet while the stored states are loaded.
    for (const auto &k : keys)
        k.Box->setChecked(source->ReadBool(kSection, QLatin1String(k.Key), true));
    FMaxViewedItems = source->ReadInteger(kSection, QStringLiteral("MaxViewedItems"), 6);
    ApplyPlacement(left, top, width, height, maximized);
}

void TformDupFinder::ApplyPlacement(int Left, int Top, int Width, int Height, bool Maximized)
{
    // Without a primary screen a desktop of 1024 by 768 at the origin is assumed, so the
    // arithmetic below has something to work with.
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (Width <= 0 || Height <= 0) {
        // Three quarters of the primary screen, centred.
        const QRect full = screen ? screen->geometry() : desktop;
        // The size comes from the whole screen, the centring from the area left free by panels. On
        // a 1920 by 1080 screen with 1040 usable rows from the top, the window is 1440 by 810 and
        // lands at left 240, top 115.
        Width = full.width() * 3 / 4;
        Height = full.height() * 3 / 4;
        Left = desktop.left() + (desktop.width() - Width) / 2;
        Top = desktop.top() + (desktop.height() - Height) / 2;
    }
    // A window above the desktop or passing its bottom starts at its top;
    // the same for the left edge against both sides.
    if (Top < desktop.top() || Top + Height > desktop.bottom() + 1)
        Top = desktop.top();
    // QRect::right() is the last column inside, one less than left plus width, hence the + 1. On a
    // desktop 1920 wide starting at 0, a window of 1440 at left 480 ends exactly at the edge and
    // stays, at 481 it moves to 0. Only the position is corrected, the size is kept.
    if (Left < desktop.left() || Left + Width > desktop.right() + 1)
        Left = desktop.left();
    // Set before the maximized state, so that this rectangle is what the window returns to when
    // the user restores it.
    setGeometry(Left, Top, Width, Height);
    if (Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TformDupFinder::WriteIniSection()
{
    // The file is read again under its lock, and only this window's section
    // changes: what other processes saved meanwhile stays.
    TLockedIniFile ini = SafeCreateIni(TLIniFilePath, 5000);
    // Without the locked file nothing is saved and the old section stays as it is. The destructor
    // calls this method, so there is no one left to ask for another try.
    if (!ini)
        return;
    // The calls from here on change the ini in memory; UpdateFile writes it. MaxViewedItems is not
    // among the keys written below, so a value set in the file by hand is not replaced by them.
    SaveWindowPlacementToIni(kSection, this, ini.operator->());
    ini->WriteBool(kSection, QStringLiteral("InMemDB"), chkOptInMemDB->isChecked());
    ini->WriteBool(kSection, QStringLiteral("Recursive"), chkOptRecursive->isChecked());
    ini->WriteBool(kSection, QStringLiteral("IgnoreReparsePoints"), chkOptIgnoreReparsePoints->isChecked());
    ini->WriteBool(kSection, QStringLiteral("IgnoreHardLinks"), chkOptIgnoreHardLinks->isChecked());
    ini->WriteBool(kSection, QStringLiteral("IgnoreOnlineOnlyFiles"), chkOptIgnoreOnlineOnlyFiles->isChecked());
    // This runs inside the destructor, and an exception leaving a destructor ends the program. A
    // failed write is therefore swallowed here.
    try {
        ini->UpdateFile();
    } catch (const std::exception &) {
        // Not written this time; the window closes all the same.
    }
}

void TformDupFinder::SetLangTexts()
{
    // Indexed by the numeric value of the progress stage, so the order must follow that
    // enumeration. Two neighbouring stages share the "finished" text, which is why it appears
    // twice and neither entry may be dropped.
    FStagesNames = {TLText("TLDupStageScan"),           TLText("TLDupStageDupSize"),
                    TLText("TLDupStageDupNameAndSize"), TLText("TLDupStageCalcHash1K"),
                    TLText("TLDupStageCalcHashFull"),   TLText("TLDupTaskFinished"),
                    TLText("TLDupTaskFinished"),        TLText("TLDupTaskError")};
    // Seven columns, the last without a title. Columns 2 to 4 are the modification, access and
    // creation dates, and their titles are reused just below.
    VTV->setHeaderLabels({TLText("TLListColName"), TLText("TLListColSize"), TLText("TLListColModifDT"),
                          TLText("TLListColLastDT"), TLText("TLListColCreatDT"), TLText("TLCommFullpath"), QString()});
    const QList<QAction *> dates = popAutoSelDateMode->actions();
    // Menu entry i takes the title of column 2 + i, so the menu and the tree use the same words:
    // entry 0 reads like the modification column. The limit of 3 keeps an added entry from picking
    // up the path title.
    for (int i = 0; i < dates.size() && i < 3; ++i)
        dates[i]->setText(VTV->headerItem()->text(2 + i));
    for (QComboBox *combo : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask})
        combo->setToolTip(TLText("TLCommMaskHint"));
    itDupItemViewWithTL->setText(TLText("TLViewWithTL"));
    itDupItemOpenWith->setTitle(TLText("TLOpenWithMenu"));
}

void TformDupFinder::changeEvent(QEvent *event)
{
    // A language change can arrive before the layout exists; the test on the tree keeps
    // SetLangTexts away from widgets that have not been created. The base class gets the event in
    // either case.
    if (event->type() == QEvent::LanguageChange && VTV)
        SetLangTexts();
    QMainWindow::changeEvent(event);
}

// ---- Scan flow ---------------------------------------------------------------

void TformDupFinder::Beep()
{
    // A hook replaces the system sound altogether; the two never sound together.
    // RunDupFinderProcess offers its Prepare callback as a place to set such hooks.
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

void TformDupFinder::SetShowItemsEnabled(bool Enabled)
{
    for (QAction *a : {itShowDupsNameSize, itShowDupsContent, itShowEmptyDirs, itShowEmptyFiles})
        a->setEnabled(Enabled);
}

void TformDupFinder::ResetUI()
{
    // Returns the window to idle: no list, no results, no folder rows, empty labels. The engine is
    // not touched. StopScan frees it beforehand, while CheckIfResetUINeeded leaves it to the
    // FreeEngine call of the next scan.
    SetShowItemsEnabled(false);
    for (QAction *a : {itShowDupsNameSize, itShowDupsContent, itShowEmptyDirs, itShowEmptyFiles})
        a->setChecked(false);
    dockAutoSel->hide();
    tcAutoSelParams->setCurrentIndex(-1);
    FormFoldersCheck->SetItemsList(nullptr);
    for (QLabel *l : {lblItStage, lblItFileFound, lblItDupFound, lblItFilepath})
        l->clear();
    EmptyLists();
    // The caption is also the state: btnScanClick and ConfirmAbortion compare it with the same
    // language texts to tell idle from scanning. Any code that sets it must use one of those two
    // texts.
    btnScan->setText(TLText("TLDupScan"));
    btnScan->setDefault(true);
    btnScan->setProperty("EscButton", false);
    btnPauseResume->setText(TLText("TLDupScanPause"));
    // The tag tells what the next click does: 2 pauses, 1 resumes. It must change together with
    // the caption.
    FPauseResumeTag = 2;
    btnPauseResume->setEnabled(false);
}

void TformDupFinder::FreeEngine()
{
    if (!FDuplicateFinder)
        return;
    // The views let go of the engine's list before it goes.
    EmptyLists();
    // The manager goes before the engine, and the database file last, since the engine was opened
    // on it and has to let go of it first.
    FDuplicateManager.reset();
    FDuplicateFinder.reset();
    // An in-memory database has no file to delete. FDBPath still holds the path of the engine just
    // freed, because btnScanClick assigns a new one only after calling this method.
    if (FDBPath != QLatin1String(":memory:"))
        DeleteDupFinderDB(FDBPath);
}

void TformDupFinder::btnScanClick()
{
    // 1. A scan exists: the button resets.
    if (btnScan->text() == TLText("TLDupResetDB")) {
        // The answer needs no look: on yes StopScan has already put the window back to idle, on no
        // the engine has been resumed and nothing else changed.
        ConfirmAbortion();
        VTV->setFocus();
        return;
    }
    // 2.
    btnScan->setText(TLText("TLDupResetDB"));
    btnScan->setDefault(false);
    btnScan->setProperty("EscButton", true);
    VTV->setFocus();
    for (QLabel *l : {lblItStage, lblItFileFound, lblItDupFound, lblItFilepath})
        l->clear();
    // 3. The old engine goes, with its database file.
    FreeEngine();
    // 4. A new engine on a new database.
    try {
        // May throw as well as the constructor after it, so both stand inside the try. The path is
        // kept in a field for FreeEngine, which needs it to remove the file.
        FDBPath = DupFinderDBPath(chkOptInMemDB->isChecked());
        FDuplicateFinder = std::make_unique<TDuplicateFinder>(FDBPath);
    } catch (const std::exception &e) {
        // No engine is kept: back to idle, with the reason.
        FDuplicateFinder.reset();
        // The window is idle again before the message opens, because a message box runs its own
        // event loop and the buttons behind it should already match the state. FreeEngine has run
        // by now, so no StopScan is needed.
        ResetUI();
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return;
    }
    // Remembers how this database was opened. The box can be changed afterwards, and
    // CheckIfResetUINeeded compares the two.
    FInMemDB = chkOptInMemDB->isChecked();
    // 5.
    FDuplicateFinder->SetOnFindDuplicateProgressRecEvent(
        [this](PDupScanInfo info) { OnFindDuplicateProgressRecEvent(*info); });
    // The window shows one update a second within a stage; a call for every
    // row would cost more than the search itself.
    FDuplicateFinder->SetProgressInterval(kProgressIntervalMs);
    // The engine holds its own copies of the options. They are the record of what this scan was
    // made with, against which CheckIfResetUINeeded checks the boxes.
    FDuplicateFinder->SetIgnoreHardLinks(chkOptIgnoreHardLinks->isChecked());
    FDuplicateFinder->SetIgnoreOnlineOnlyFiles(chkOptIgnoreOnlineOnlyFiles->isChecked());
    FDuplicateFinder->SetIgnoreReparsePoints(chkOptIgnoreReparsePoints->isChecked());
    FDuplicateFinder->SetRecursiveScan(chkOptRecursive->isChecked());
    FDuplicateFinder->SetMaskToInclude(cbFileMask->currentText());
    FDuplicateFinder->SetMaskToExclude(cbFileMaskExclude->currentText());
    UpdateFilters();
    // 6. The folders, last to first: blanks go, a missing one is asked about.
    QStringList folders = btnedFolderList->text().split(QLatin1Char(';'));
    // Running backwards keeps removeAt from shifting entries not yet visited. "/a; ;/b" splits
    // into three; the blank at index 1 is removed, "/b" slides down to 1, and the loop goes on
    // with "/a" at 0 without skipping anything.
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString entry = folders[i].trimmed();
        if (entry.isEmpty()) {
            folders.removeAt(i);
            continue;
        }
        if (!QFileInfo(entry).isDir()) {
            // OK drops this one folder and goes on with the rest; any other answer gives up the
            // whole scan and puts the cursor where the list can be corrected.
            if (MessageBox(TLFillPercentS(TLText("TLDupBadFolder"), {entry}), MB_OKCANCEL | MB_ICONWARNING) != mrOk) {
                StopScan();
                btnedFolderList->setFocus();
                return;
            }
            folders.removeAt(i);
            continue;
        }
        // Stores the trimmed path, so blanks around the semicolons do not reach the engine: "/a;
        // /b" becomes "/a" and "/b".
        folders[i] = entry;
    }
    // 7.
    if (folders.isEmpty()) {
        // Also reached with an empty edit: splitting an empty text gives one empty entry, which
        // the loop removes like any blank.
        MessageBox(TLText("TLDupNoValidFolder"), MB_ICONERROR);
        StopScan();
        btnedFolderList->setFocus();
        return;
    }
    // Starts the one-second limit for the display. Reports of a stage other than the last one
    // shown still pass at once.
    FTimerLastUpdateUI.start();
    try {
        FDuplicateFinder->ScanDirectory(folders);
    } catch (const std::exception &e) {
        // Frees the engine and its database as well, so a scan that could not start leaves nothing
        // behind for the next click.
        StopScan();
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return;
    }
    btnPauseResume->setEnabled(true);
}

bool TformDupFinder::ConfirmAbortion()
{
    // Idle by its caption means there is nothing to lose: true without a question. This is why
    // closeEvent can call the method every time.
    if (btnScan->text() == TLText("TLDupScan"))
        return true;
    // The engine rests while the question is open; otherwise the scan would go on, and could even
    // finish, behind the message box.
    if (FDuplicateFinder)
        FDuplicateFinder->Pause();
    if (MessageBox(TLText("TLOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) == mrYes) {
        // On yes the engine is gone and the window is idle when true is returned, so a caller has
        // no cleanup of its own to do.
        StopScan();
        return true;
    }
    if (FDuplicateFinder)
        FDuplicateFinder->Resume();
    return false;
}

void TformDupFinder::StopScan()
{
    // Withdraws a stop that an error report has queued but that has not run yet; the queued call
    // tests this flag again before it acts. Without it that call could stop a later scan.
    FStopQueued = false;
    // The end of a task stopped here loads nothing.
    FStopping = true;
    if (FDuplicateFinder)
        FDuplicateFinder->Stop();
    // The flag covers just the reports delivered while Stop waits. Left on, it would keep the
    // results of the next listing from being loaded.
    FStopping = false;
    FreeEngine();
    ResetUI();
}

void TformDupFinder::btnPauseResumeClick()
{
    if (!FDuplicateFinder)
        return;
    // The tag and the caption change before the engine is called, so a progress report that
    // arrives meanwhile finds both up to date.
    if (FPauseResumeTag == 2) {
        btnPauseResume->setText(TLText("TLDupScanResume"));
        FPauseResumeTag = 1;
        FDuplicateFinder->Pause();
    } else {
        btnPauseResume->setText(TLText("TLDupScanPause"));
        FPauseResumeTag = 2;
        FDuplicateFinder->Resume();
    }
}

void TformDupFinder::btnCancelClick()
{
    // Goes through closeEvent, so Cancel asks the same question as the window's own close button.
    close();
}

void TformDupFinder::closeEvent(QCloseEvent *event)
{
    // StopScan ends in ResetUI, which restores the idle caption. ConfirmAbortion below then
    // returns true without asking, so this case needs no exit of its own.
    if (CloseWithoutQuestion && FDuplicateFinder)
        StopScan();
    if (!ConfirmAbortion()) {
        // The user chose to keep the scan: the window stays open, and ConfirmAbortion has resumed
        // the engine.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TformDupFinder::btnHelpClick()
{
    const QUrl url(TLText("TLWebSiteDocDupFinder"));
    // The hook receives the address even when it is empty; the desktop service is called only with
    // one that is not.
    if (OnOpenUrl)
        OnOpenUrl(url);
    else if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void TformDupFinder::FolderListButtonClick()
{
    const QString current = btnedFolderList->text().trimmed();
    btnedFolderList->setText(current);
    // The first folder of the list is where choosing starts: "/a;/b" gives "/a", and an empty list
    // gives an empty text.
    QString chosen = current.section(QLatin1Char(';'), 0, 0).trimmed();
    if (AskFolder) {
        // The hook stands in for the folder dialog, and an empty answer means the user chose
        // nothing. Either way the list is unchanged except for the trimming above.
        chosen = AskFolder(chosen);
        if (chosen.isEmpty())
            return;
    } else if (!WideSelectDirectory2(TLText("TLListFindAddSrcFolder"), chosen, false)) {
        return;
    }
    const QString list = AskAddOrReplaceFolder(current, chosen, this);
    // Null and not merely empty is what counts as cancelled, so isEmpty would be the wrong test
    // here: an empty but non-null list is still taken over.
    if (list.isNull())
        return;
    btnedFolderList->setText(list);
    // With a list already present a scan of the old folders may exist, so the user is asked
    // whether to drop it. In the idle state ConfirmAbortion returns without a question, and its
    // answer does not undo the new list.
    if (current.isEmpty())
        return;
    ConfirmAbortion();
}

void TformDupFinder::UpdateFilters()
{
    const QString include = cbFileMask->currentText();
    const QString exclude = cbFileMaskExclude->currentText();
    const QString autoSel = cbAutoSelFileMask->currentText();
    // Trimming is only for the test; the text is stored as typed. A blank mask neither replaces
    // the remembered one nor enters the history.
    if (!include.trimmed().isEmpty()) {
        FMask = include;
        TMaskComboBoxHelper::For(cbFileMask)->UpdateFilterStringsItem(include);
    }
    if (!exclude.trimmed().isEmpty()) {
        FMaskExclude = exclude;
        TMaskComboBoxHelper::For(cbFileMaskExclude)->UpdateFilterStringsItem(exclude);
    }
    // This mask goes into the history only. It is no scan option, so no field keeps it for a later
    // comparison.
    if (!autoSel.trimmed().isEmpty())
        TMaskComboBoxHelper::For(cbAutoSelFileMask)->UpdateFilterStringsItem(autoSel);
}

void TformDupFinder::CheckIfResetUINeeded()
{
    TDuplicateFinder *e = FDuplicateFinder.get();
    if (!e)
        return;
    // Compares the boxes and the remembered masks with what the engine was given. The masks are
    // read from FMask and FMaskExclude and not from the combos, so UpdateFilters has to run before
    // this method for a newly typed mask to count.
    const bool differs = chkOptInMemDB->isChecked() != FInMemDB ||
                         chkOptIgnoreHardLinks->isChecked() != e->IgnoreHardLinks() ||
                         chkOptIgnoreOnlineOnlyFiles->isChecked() != e->IgnoreOnlineOnlyFiles() ||
                         chkOptIgnoreReparsePoints->isChecked() != e->IgnoreReparsePoints() ||
                         chkOptRecursive->isChecked() != e->RecursiveScan() || e->MaskToInclude() != FMask ||
                         e->MaskToExclude() != FMaskExclude;
    if (!differs)
        return;
    // Declining leaves everything as it is, including the changed option; the question comes again
    // with the next change that still differs from the engine.
    if (MessageBox(TLText("TLDupResetConfirm"), MB_YESNO | MB_ICONQUESTION) == mrYes)
        ResetUI();
}

bool TformDupFinder::FilterMaskKeys(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            if (watched == cbFileMask || watched == cbFileMaskExclude || watched == cbAutoSelFileMask) {
                // First the remembered masks, then the comparison that reads them. In the other
                // order a newly typed mask would be noticed only at the next key.
                UpdateFilters();
                // The auto-selection mask picks among results already found and does not affect
                // the scan, so it never asks for a reset.
                if (watched != cbAutoSelFileMask)
                    CheckIfResetUINeeded();
            }
        }
    }
    // The key is not swallowed: Enter and Tab still have their usual effect in the combo after the
    // masks have been taken over.
    return QMainWindow::eventFilter(watched, event);
}

void TformDupFinder::ShowItems(TFindDuplicateContentTaskType Task)
{
    if (!FDuplicateFinder)
        return;
    // Keeps a second listing from starting while this one runs. The report that the task has ended
    // enables the four again, or the handler below does when the task could not start.
    SetShowItemsEnabled(false);
    dockAutoSel->hide();
    FDuplicateFinder->SetIgnoreHardLinks(chkOptIgnoreHardLinks->isChecked());
    FDuplicateFinder->SetIgnoreOnlineOnlyFiles(chkOptIgnoreOnlineOnlyFiles->isChecked());
    FDuplicateFinder->SetIgnoreReparsePoints(chkOptIgnoreReparsePoints->isChecked());
    FDuplicateFinder->SetRecursiveScan(chkOptRecursive->isChecked());
    // The engine's list is about to be filled anew, so the views must drop the rows of the old one
    // before the task starts.
    EmptyLists();
    try {
        switch (Task) {
        case ttName:
            FDuplicateFinder->ListDuplicatesByName();
            break;
        case ttContent:
            FDuplicateFinder->ListDuplicatesByContent();
            break;
        case ttEmptyFolders:
            FDuplicateFinder->ListEmptyFolders();
            break;
        case ttEmptyFiles:
            FDuplicateFinder->ListEmptyFiles();
            break;
        // Scanning starts from btnScanClick, and no show item carries this type; the case is here
        // to make the switch complete.
        case ttScanDir:
            break;
        }
        // Inside the try, so the button becomes usable only when the listing has really started.
        btnPauseResume->setEnabled(true);
    } catch (const std::exception &e) {
        // No scan to list (an option changed since): the show items stay
        // usable, so a new scan can follow.
        SetShowItemsEnabled(true);
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
}

void TformDupFinder::OnFindDuplicateProgressRecEvent(const TDupScanInfo &ScanInfo)
{
    // Called for the engine's reports. It writes to widgets directly, so it has to run in the GUI
    // thread. While the window is being destroyed it does nothing, as the end of the engine may
    // still report.
    if (FDestroying)
        return;
    // 1. At most one update a second within a stage.
    if (FTimerLastUpdateUI.isValid() && FTimerLastUpdateUI.elapsed() < 1000 && ScanInfo.Stage == FLastProgressStage)
        return;
    // 2.
    FCurrentTaskType = ScanInfo.Task;
    // Kept for the limit above. With a report every 100 ms and one display a second, about nine in
    // ten are dropped within a stage, but the first of a new stage passes at once. A closing
    // report after another stage gets through in this way.
    FLastProgressStage = ScanInfo.Stage;
    // 3.
    pgbGeneral->setValue(InPercent(ScanInfo.ItemsToProcess, ScanInfo.ItemsProcessed));
    pgbIndividual->setValue(InPercent(ScanInfo.CurrentPathSize, ScanInfo.CurrentPathAnalyzedSize));
    // 4.
    lblItFilepath->setText(ScanInfo.CurrentPathAnalyzed);
    // value() gives an empty text for a stage beyond the list instead of failing, so a stage
    // without a name shows as blank.
    lblItStage->setText(FStagesNames.value(int(ScanInfo.Stage)));
    // 5. An error stops the scan, but never inside this call: the stop waits
    // for the worker's end, which is what is calling.
    if (ScanInfo.Stage == fcsTaskError) {
        lblItStage->setText(lblItStage->text() + ScanInfo.CurrentPathAnalyzed);
        // The reason, when there is one, replaces the path in the lower label; the path itself
        // stays readable behind the stage text.
        if (!ScanInfo.ErrorMsg.isEmpty())
            lblItFilepath->setText(ScanInfo.ErrorMsg);
        // Several error reports can arrive before the event loop runs again; the flag lets just
        // one stop be queued for them.
        if (!FStopQueued) {
            FStopQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (FStopQueued)
                        StopScan();
                },
                Qt::QueuedConnection);
        }
    } else {
        // Also runs for the closing report, so the step that disables the button at the end has to
        // come after it.
        btnPauseResume->setEnabled(true);
    }
    // 6.
    lblItFileFound->setText(TLFillPercentS(TLText("TLDupScanFoundStats"), {Count(ScanInfo.TotalFilesFound)}));
    // 7.
    switch (ScanInfo.Task) {
    case ttScanDir:
        // A scan only collects files and compares nothing yet, so a count left from an earlier
        // listing would mislead.
        lblItDupFound->clear();
        break;
    case ttContent: {
        QString found = TLFillPercentS(TLText("TLDupScanDupsFoundStats"), {Count(ScanInfo.FoundDupByContent)});
        // Files that could not be read are left out of every group: say how many.
        if (ScanInfo.UnreadableFiles > 0)
            found += QStringLiteral(" - ") +
                     TLFillPercentS(TLText("TLDupUnreadableFiles"), {Count(ScanInfo.UnreadableFiles)});
        lblItDupFound->setText(found);
        break;
    }
    case ttName:
        lblItDupFound->setText(
            TLFillPercentS(TLText("TLDupScanDupsFoundStats"), {Count(ScanInfo.FoundDupNameAndSize)}));
        break;
    case ttEmptyFiles:
        lblItDupFound->setText(
            TLFillPercentS(TLText("TLDupScanEmptyFilesFoundStats"), {Count(ScanInfo.FoundEmptyFiles)}));
        break;
    case ttEmptyFolders:
        lblItDupFound->setText(
            TLFillPercentS(TLText("TLDupScanEmptyFolderFoundStats"), {Count(ScanInfo.FoundEmptyFolders)}));
        break;
    }
    // 8.
    if (ScanInfo.Stage == fcsThreadTerminated && FDuplicateFinder) {
        // Only a listing fills the results, so the end of a scan loads nothing. FStopping marks an
        // end forced by StopScan, whose results are about to be freed; without the test an aborted
        // listing would load rows or report that nothing was found.
        if (ScanInfo.Task != ttScanDir && !FStopping) {
            if (FDuplicateFinder->ResultList.Count() > 0)
                LoadDuplicatesToTree();
            else
                MessageBox(TLText("TLDupScanNoDupsFound"), MB_ICONINFORMATION);
        }
        // After loading, so that the totals replace the last path in the label and count what is
        // now in the list.
        DisplayStats();
        SetShowItemsEnabled(true);
        btnPauseResume->setText(TLText("TLDupScanPause"));
        // The task may have ended after the button was switched to resume; caption and tag go back
        // so that the next task starts with pause.
        FPauseResumeTag = 2;
        btnPauseResume->setEnabled(false);
    }
    // 9.
    FTimerLastUpdateUI.start();
}

void TformDupFinder::DisplayStats()
{
    if (!FDuplicateFinder)
        return;
    lblItFilepath->setText(TLFillPercentS(TLText("TLDupStats"), {Count(uint64_t(FDuplicateFinder->ResultList.Count())),
                                                                 Count(uint64_t(FSelectedItems))}));
    // The group for managing duplicates is of use only with a selection, so it disappears when the
    // count is zero.
    gbManageDups->setVisible(FSelectedItems != 0);
}

// ---- The process -------------------------------------------------------------

int RunDupFinderProcess(const QStringList &Arguments, const std::function<void(TformDupFinder &)> &Prepare)
{
    // The window carries its own caption; Qt must not append the tool's name.
    SetTLApplicationTitle(QStringLiteral("Trovelander Duplicates Finder"));
    // Must come before the window is created: its constructor already uses the GUI font from the
    // settings and applies the skin.
    LoadSettings(TLIniFilePath);
    LoadCustomSkins();
    int result = 0;
    {
        // The inner block ends the window's life before CloseSettings. Its destructor still saves
        // the options, so the settings have to outlive it; result is declared outside for the same
        // reason.
        TformDupFinder form(Arguments);
        // Runs after the constructor and before the window is shown, so hooks such as OnBeep or
        // AskFolder are in place before the user can act.
        if (Prepare)
            Prepare(form);
        form.show();
        // Returns once the window is closed, since Qt by default quits with the last visible
        // window.
        result = QApplication::exec();
    }
    CloseSettings();
    return result;
}
