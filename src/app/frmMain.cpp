// The main window's construction and teardown: the controls, the start-up
// steps shown in the splash, the two panes and their start folders, the
// saving of the window's settings, the fonts, the language menu and the
// text scale.
#include "app/frmMain.h"
#include "app/frmMainSearch.h"

#include "app/SplashForm.h"
#include "app/TLStartTextScale.h"
#include "app/UHandleNonCMDParams.h"
#include "app/UMySingleInst.h"
#include "app/USingleInst.h"
#include "foundation/TLCommons.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLXPluginManagment.h"
#include "imaging/libDrawing.h"
#include "launcher/uAppBar.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLMountWatcher.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppIcon.h"
#include "ui/TLHintWindow.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"
#include "ui/TLTextScale.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProxyStyle>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

QPointer<TfrmMainGui> frmMainGui;

using namespace TrovelanderSetting;

namespace {

// Hints come up after 200 ms and go after 3 s, in every window of the process.
constexpr int kHintPauseMs = 200;
constexpr int kHintHidePauseMs = 3000;

class TTLHintTimingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintPauseMs;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return kHintHidePauseMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void InstallHintTiming()
{
    // Asked of the style in force, not its class: under a style sheet (the
    // skins') the application's style is the sheet's wrapper around ours.
    QStyle *current = QApplication::style();
    if (current->styleHint(QStyle::SH_ToolTip_WakeUpDelay) == kHintPauseMs &&
        current->styleHint(QStyle::SH_ToolTip_FallAsleepDelay) == kHintHidePauseMs)
        return;
    QStyle *base = QStyleFactory::create(current->name());
    // The wrapper has no name of its own; the skins draw over Fusion.
    if (!base)
        base = QStyleFactory::create(QStringLiteral("Fusion"));
    if (base)
        QApplication::setStyle(new TTLHintTimingStyle(base));
}

// The two sides get their widths when the splitter gets its own, which can
// come after the window's resize handling has run: a window shown at the size
// it was given while hidden lays its children out without another resize of
// its own. The share of the sides is applied then.
class TSidesSplitter : public QSplitter
{
public:
    TSidesSplitter(std::function<void()> onResized, QWidget *parent)
        : QSplitter(Qt::Horizontal, parent), FOnResized(std::move(onResized))
    {
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QSplitter::resizeEvent(e);
        if (FOnResized)
            FOnResized();
    }

private:
    std::function<void()> FOnResized;
};

QWidget *MakePage(QTabWidget *tabs, const char *name, const QString &caption)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(QLatin1String(name));
    tabs->addTab(page, caption);
    return page;
}

QToolBar *MakeToolBar(QWidget *parent, const char *name, const QString &caption)
{
    auto *tb = new QToolBar(caption, parent);
    tb->setObjectName(QLatin1String(name));
    return tb;
}

// The stored item-ID list text of a folder, or nil when the text does not
// decode.
PItemIDList DecodeStoredFolder(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    return StringToPIDL(text.toLatin1());
}

} // namespace

TfrmMainGui::TfrmMainGui(const QStringList &tokens, QWidget *parent) : QMainWindow(parent)
{
    AMGeneralActions = new QObject(this);
    AMGeneralActions->setObjectName(QStringLiteral("AMGeneralActions"));
    BuildStructure();
    FormCreate(tokens);
}

TfrmMainGui::~TfrmMainGui()
{
    FormDestroy();
}

QAction *TfrmMainGui::Act(const QString &name) const
{
    return AMGeneralActions->findChild<QAction *>(name);
}

QAction *TfrmMainGui::NewAction(const QString &name, const QString &caption, std::function<void()> handler,
                                const QKeySequence &shortcut, bool checkable)
{
    auto *a = new QAction(caption, AMGeneralActions);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    a->setCheckable(checkable);
    // The window listens to the shortcuts of every command, wherever the focus is inside it.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    if (handler)
        connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    return a;
}

void TfrmMainGui::ExecuteAct(const char *name)
{
    if (QAction *a = Act(QLatin1String(name)); a && a->isEnabled())
        a->trigger();
}

void TfrmMainGui::CheckAct(const char *name, bool checked)
{
    if (QAction *a = Act(QLatin1String(name)))
        a->setChecked(checked);
}

bool TfrmMainGui::ActChecked(const char *name, bool fallback) const
{
    const QAction *a = Act(QLatin1String(name));
    return a ? a->isChecked() : fallback;
}

// ---- The controls ---------------------------------------------------------------

void TfrmMainGui::BuildStructure()
{
    setObjectName(QStringLiteral("frmMainGui"));
    // Its own, so the title bar shows it also where the process set none.
    setWindowIcon(TLAppIcon());
    tbMainMenu = new QMenuBar(this);
    tbMainMenu->setObjectName(QStringLiteral("tbMainMenu"));
    setMenuBar(tbMainMenu);

    tbMainToolbar = MakeToolBar(this, "tbMainToolbar", QStringLiteral("View and tools"));
    addToolBar(Qt::TopToolBarArea, tbMainToolbar);
    tbAppBar = MakeToolBar(this, "tbAppBar", QStringLiteral("Application launcher"));
    addToolBar(Qt::TopToolBarArea, tbAppBar);
    tbFavTabs = MakeToolBar(this, "tbFavTabs", QStringLiteral("Favorites tab"));
    addToolBar(Qt::BottomToolBarArea, tbFavTabs);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlCentral"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    // The ribbon: one toolbar per page; its layout is filled elsewhere.
    tcRibbon = new QTabWidget(central);
    tcRibbon->setObjectName(QStringLiteral("tcRibbon"));
    for (const char *page : {"Home", "Manage", "Selection", "View", "Tools"}) {
        auto *tb = MakeToolBar(tcRibbon, (QByteArrayLiteral("tbRibbon") + page).constData(), QLatin1String(page));
        tcRibbon->addTab(tb, QLatin1String(page));
    }
    tcRibbon->hide();
    centralLayout->addWidget(tcRibbon);

    SpTBXMainPanel = new QWidget(central);
    SpTBXMainPanel->setObjectName(QStringLiteral("SpTBXMainPanel"));
    auto *mainLayout = new QHBoxLayout(SpTBXMainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    SpTBXSplitter1 = new TSidesSplitter([this] { FormResize(); }, SpTBXMainPanel);
    SpTBXSplitter1->setObjectName(QStringLiteral("SpTBXSplitter1"));
    SpTBXSplitter1->setChildrenCollapsible(false);
    mainLayout->addWidget(SpTBXSplitter1);
    centralLayout->addWidget(SpTBXMainPanel, 1);

    PCLeft = new QTabWidget(SpTBXSplitter1);
    PCLeft->setObjectName(QStringLiteral("PCLeft"));
    LExpl = MakePage(PCLeft, "LExpl", QStringLiteral("Exploration"));
    LVisual = MakePage(PCLeft, "LVisual", QStringLiteral("Preview"));
    tbLeft = MakeToolBar(LExpl, "tbLeft", QStringLiteral("Left pane"));
    auto *lLayout = new QVBoxLayout(LExpl);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    lLayout->addWidget(tbLeft);

    dckCentrCenter = new QWidget(SpTBXSplitter1);
    dckCentrCenter->setObjectName(QStringLiteral("dckCentrCenter"));
    auto *cLayout = new QVBoxLayout(dckCentrCenter);
    cLayout->setContentsMargins(0, 0, 0, 0);
    tbCenterActions = MakeToolBar(dckCentrCenter, "tbCenterActions", QStringLiteral("Main actions"));
    tbCenterActions->setOrientation(Qt::Vertical);
    cLayout->addWidget(tbCenterActions);
    cLayout->addStretch(1);

    PcRight = new QTabWidget(SpTBXSplitter1);
    PcRight->setObjectName(QStringLiteral("PcRight"));
    RExpl = MakePage(PcRight, "RExpl", QStringLiteral("Exploration"));
    RVisual = MakePage(PcRight, "RVisual", QStringLiteral("Preview"));
    ErrorLog = MakePage(PcRight, "ErrorLog", QStringLiteral("Events"));
    tbRight = MakeToolBar(RExpl, "tbRight", QStringLiteral("Right pane"));
    auto *rLayout = new QVBoxLayout(RExpl);
    rLayout->setContentsMargins(0, 0, 0, 0);
    rLayout->setSpacing(0);
    rLayout->addWidget(tbRight);
    Memo1 = new QPlainTextEdit(ErrorLog);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto *eLayout = new QVBoxLayout(ErrorLog);
    eLayout->setContentsMargins(0, 0, 0, 0);
    eLayout->addWidget(Memo1);
    // The page collects unexpected errors and failed saves of the folder
    // tabs; empty, it would be a blank box: its tab shows once there is
    // something to read.
    const auto showEventsTab = [this] {
        PcRight->setTabVisible(PcRight->indexOf(ErrorLog), !Memo1->document()->isEmpty());
    };
    connect(Memo1, &QPlainTextEdit::textChanged, this, showEventsTab);
    showEventsTab();

    // A side may be narrower than everything its pane would like to show: the
    // window must still fit a small screen.
    PCLeft->setMinimumWidth(PxlDPI(120));
    PcRight->setMinimumWidth(PxlDPI(120));
    SpTBXSplitter1->addWidget(PCLeft);
    SpTBXSplitter1->addWidget(dckCentrCenter);
    SpTBXSplitter1->addWidget(PcRight);
    SpTBXSplitter1->setStretchFactor(0, 1);
    SpTBXSplitter1->setStretchFactor(1, 0);
    SpTBXSplitter1->setStretchFactor(2, 1);
    setCentralWidget(central);

    SpTBXStatusBar1 = new QStatusBar(this);
    SpTBXStatusBar1->setObjectName(QStringLiteral("SpTBXStatusBar1"));
    stbHint = new QLabel(SpTBXStatusBar1);
    stbHint->setObjectName(QStringLiteral("stbHint"));
    SpTBXStatusBar1->addWidget(stbHint, 1);
    setStatusBar(SpTBXStatusBar1);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    PopUpMainWindow = new QMenu(this);
    PopUpMainWindow->setObjectName(QStringLiteral("PopUpMainWindow"));
    QAction *open = PopUpMainWindow->addAction(QStringLiteral("Open Trovelander"));
    open->setObjectName(QStringLiteral("OuvrirTrovelander2"));
    connect(open, &QAction::triggered, this, [this] { OuvrirTrovelander2Click(); });
    PopUpMainWindow->setDefaultAction(open);
    QAction *exit = PopUpMainWindow->addAction(QStringLiteral("Exit Trovelander"));
    exit->setObjectName(QStringLiteral("ExitApplication"));
    connect(exit, &QAction::triggered, this, [this] { ExitApplicationClick(); });
    TrayIcon1->setContextMenu(PopUpMainWindow);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            OuvrirTrovelander2Click(TrayIcon1);
    });

    TLLanguages = new QMenu(QStringLiteral("Languages"), this);
    TLLanguages->setObjectName(QStringLiteral("TLLanguages"));
    popListSelection = new QMenu(this);
    popListSelection->setObjectName(QStringLiteral("popListSelection"));

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setSingleShot(true);
    connect(FTimer1, &QTimer::timeout, this, [this] { WMTimer(1); });
}

void TfrmMainGui::ShowSplashStep(const char *constName)
{
    if (!Splash)
        return;
    Splash->ShowStep(TLText(constName));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TFrame2 *TfrmMainGui::CreatePane(QWidget *page, const QString &name)
{
    auto *f = new TFrame2(page);
    f->setObjectName(name);
    page->layout()->addWidget(f);
    f->setVisible(true);
    f->OnPropertyChanged = [this](QObject *s, TPropertyChanged p, bool v) { FramePropertyChanged(s, p, v); };
    f->OnDisplayDrivesPane = [this](QObject *s) { Frame2DisplayDrivesPane(s); };
    f->OnQueryExpandDrivePanel = [this](QObject *s) { FrameOnQueryExpandDrives(s); };
    f->OnQueryMoreDiskInfos = [this](QObject *s) { FrameOnQueryMoreDiskInfos(s); };
    f->OnQueryFavoritesShow = [this](QObject *s) { FrameOnQueryFavorites(s); };
    f->OnQueryAddToFavorites = [this](QObject *s, PCItemIDList pidl, const QString &alias) {
        FrameOnQueryAddToFavorites(s, pidl, alias);
    };
    f->OnQueryShellNew = [this](QObject *s, int32_t i) { FrameOnQueryShellNew(s, i); };
    f->OnQueryHashVT = [this](QObject *s) { FrameOnQueryHashVT(s); };
    f->OnQueryFocusedItemChanged = [this](QObject *s) { FrameOnListViewFocusChanged(s); };
    f->OnFocusLastFor500ms = [this](QObject *s, uint32_t i) { FrameOnFocusLastFor500msOnListView(s, i); };
    f->OnQuerySearch = [this](QObject *s, QStringList &paths) { SearchInFolder(*this, s, paths); };
    f->DragDropFromThisApp = false;
    f->OnDropFileSourceDrop = [this](QObject *s, TDragType t, bool &c) { FrameOnDropFileSourceDrop(s, t, c); };
    f->DirIsFilteredButtonClick = [this](QObject *) { ExecuteAct("actFilterSetting"); };
    f->setFont(font());
    f->SetListsCheckBoxPopup(popListSelection);
    return f;
}

// ---- Construction ----------------------------------------------------------------

void TfrmMainGui::FormCreate(const QStringList &tokens)
{
    // 1. Hand-overs of later starts go to the pane switches. The guard is
    // the program's own (its identity and tag) whoever asked for it first.
    RegisterMySingleInst();
    SingleInst().SetOnProcessParam([self = QPointer<TfrmMainGui>(this)](const QStringList &t) {
        if (self)
            self->HandleParam(t);
    });

    // 2. The splash, at the desktop's text scale.
    if (!Splash) {
        Splash = new TSplash();
        Splash->FormCreate();
        const int32_t scale = TTextScaleMonitor::Instance().CurrentScale();
        if (scale != 100)
            Splash->ScaleBy(scale);
        Splash->show();
    }

    // 3.
    SetTLAppTitle();
    // Dialogs and desktop alerts take their caption, font, owner and place
    // from this window.
    SetTaskDialogMainForm(this);

    // 4. One item per language file; the built-in language has none.
    const QString langFolder = TLExePath + QStringLiteral("Lang");
    for (const TLLanguageFile &lang : TLScanLanguageFiles(langFolder)) {
        QAction *item = TLLanguages->addAction(QFileInfo(lang.FilePath).completeBaseName());
        item->setObjectName(QStringLiteral("TLLanguage%1").arg(lang.LanguageID));
        item->setData(lang.LanguageID);
        connect(item, &QAction::triggered, this, [this, item] { LanguageItemClick(item); });
    }

    // 5.-6.
    ShowSplashStep("frmSplashLoadSettings");
    TrovelanderSetting::LoadSettings(TLIniFilePath);
    // The panes save their settings as they open their first folders, which
    // copies the cover-flow flags back from the still unchecked flow
    // commands: step 34 goes by what was stored.
    const bool storedFlowLeft = ThumbFlowLV1Visible, storedFlowRight = ThumbFlowLV2Visible;

    // 7.-9.
    OriginalRibbonHeight = tcRibbon->sizeHint().height();
    AdaptFonts();
    for (QWidget *w : {static_cast<QWidget *>(tbFavTabs), static_cast<QWidget *>(SpTBXStatusBar1)}) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
    // The double click on the ribbon's tab strip (itToggleRibbonCollapseClick) comes with the ribbon layout.

    // 10.-12.
    ShowSplashStep("frmSplashInitAppl");
    InstallHintTiming();
    // 12. The tray icon takes the application's icon when it is first shown
    // (EnsureTrayIcon): looking the stand-in up in the icon theme costs the
    // start more than anything the window needs for its first picture.

    // The session ends: "Close to tray" no longer keeps the window.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { WMQueryEndSession(); });

    // 13. The custom skins are read; the Themes menu is filled once the menus
    // are built; a skin change runs OnSkinChanged from now on.
    LoadCustomSkins();
    CreateSkinActions();

    // 14.-15.
    Frame21 = CreatePane(LExpl, QStringLiteral("Frame21"));
    Frame22 = CreatePane(RExpl, QStringLiteral("Frame22"));

    // 16.-17. A pane that fails to start is left as far as it got; the user is told.
    ShowSplashStep("frmSplashInitLists");
    for (TFrame2 *f : {Frame21, Frame22}) {
        try {
            f->LVInit();
        } catch (...) {
            ShowMessage(QStringLiteral("A severe error occured. Trovelander has not started correctly."), true);
        }
        if (TFrmLVControler *ctl = f->Controler())
            ctl->SetActionAfterOperation([self = QPointer<TfrmMainGui>(this)] {
                if (self)
                    self->ExecuteAct("ActRefreshBoth");
            });
    }

    // The commands of the window, and the menus and toolbars that carry them.
    CreatePaneActions();
    CreateLangActions();
    CreateTabActions();
    CreateViewActions();
    CreateItemActions();
    CreateViewerActions();
    CreateFilterActions();
    CreateFavActions();
    CreateCompareActions();
    CreateHashActions();
    CreateDupFinderActions();
    CreateOptionsActions();
    CreateAppBarActions();
    CreateCmdLineActions();
    CreateViewerListActions();
    CreateCapabilityActions();
    CreateOpenWithActions();
    CreateAboutActions();
    CreateUpdateActions();
    CreateNewsControls();
    CreateSystemToolsActions();
    CreateSearchActions(*this);
    BuildMenusAndToolbars();
    DisableCommandsNotBuiltYet();

    // 18.
    BindPaneMenus(Frame21);
    BindPaneMenus(Frame22);

    // 19.
    try {
        GetUserSettings(false);
    } catch (...) {
    }

    // 20.-22.
    ShowSplashStep("frmSplashApplySettings");
    ApplySortColumn(Frame21, SortOnLV1, SortOrderAscLV1);
    ApplySortColumn(Frame22, SortOnLV2, SortOrderAscLV2);
    bPopulatedShellNew = false;

    // 23.
    LoadFavorites();

    // 24.-25.
    LoadToolbarLayout();
    HideEmptyToolbars();
    CheckAct("ActShowMainTB", !tbMainToolbar->isHidden());
    CheckAct("ActShowLListTB", !tbLeft->isHidden());
    CheckAct("ActShowRListTB", !tbRight->isHidden());
    CheckAct("ActShowHideCentreBar", !tbCenterActions->isHidden());
    CheckAct("ActShowHideFavtab", !tbFavTabs->isHidden());
    CheckAct("ActShowHideAppBar", !tbAppBar->isHidden());

    // 26.
    RibbonTabIndexUnderMouse = -1;
    tcRibbon->setCurrentIndex(1);
    ApplyInterfaceChoice();

    // 27.
    FavoritesStartUp();

    // 28.-29.
    OpenStartFolder(Frame21, true, AllWaysSameDirLV1, CheminLV1, AllWaysDirLV1);
    OpenStartFolder(Frame22, false, AllWaysSameDirLV2, CheminLV2, AllWaysDirLV2);
    HandleParam(tokens);

    // 30.
    if (QAction *a = Act(QStringLiteral("actFilterSelection")))
        a->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
    if (QAction *a = Act(QStringLiteral("actFilterDeselection")))
        a->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
    if (QAction *a = Act(QStringLiteral("ActForceInArchive")))
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));

    // 31. The launcher bar, its items and its drop target, at the icon size
    // the settings ask for.
    AppBarStartUp();

    // 32.-34.
    FormResize();
    ApplyStoredSkin();
    ThumbFlowLV1Visible = storedFlowLeft;
    ThumbFlowLV2Visible = storedFlowRight;
    if (ThumbFlowLV1Visible)
        ExecuteAct("ActFlowL");
    if (ThumbFlowLV2Visible)
        ExecuteAct("ActFlowR");

    // 35.-36.
    if (TLPortableInstall)
        ExecuteFirstPortableInstall();
    Frame21->FrameExit();
    Frame22->FrameExit();

    // 37. A start minimised has no start-up show state to read on Linux.

    // 38. Volumes that come and go reach both panes' volume lists.
    FMountWatcher = new TTLMountWatcher(this);
    connect(FMountWatcher, &TTLMountWatcher::OnChange, this, [this] { WMShNotify(); });

    // A change of the desktop's text scale asks for a restart.
    connect(&TTextScaleMonitor::Instance(), &TTextScaleMonitor::OnTextScaleChange, this,
            [this] { WMSettingChange(QStringLiteral("WindowMetrics")); });

    // 39.
    const int32_t startScale =
        TLStartTextScale(TTextScaleMonitor::Instance().CurrentScale(), GUIFontSize, TLDefaultGUIFontPointSize());
    if (startScale != 100)
        ApplyTextScale(100, startScale);

    // 40.
    if (ShowRibbonExpanded) {
        SavRibbonActiveTab = tcRibbon->currentIndex();
        tcRibbon->setCurrentIndex(SavRibbonActiveTab);
        tcRibbon->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        tcRibbon->setMaximumHeight(tcRibbon->tabBar()->sizeHint().height());
    }

    // Idle work, activation and the event log.
    CreateEventHooks();

    // Hand-overs of later starts reach this window from now on.
    SingleInst().SetMainWindow(this);
    SingleInst().Listen();
}

void TfrmMainGui::EnsureTrayIcon()
{
    if (!TrayIcon1->icon().isNull())
        return;
    // The window's own picture (the program's, or with the shield of an
    // elevated instance).
    TrayIcon1->setIcon(windowIcon().isNull() ? TLAppIcon() : windowIcon());
}

void TfrmMainGui::ApplyStoredSkin()
{
    // A stored name the skin manager has no skin for shows "Default" and
    // stays stored: the change's work runs only for a skin in force.
    FSkinChangeQuiet = true;
    FSkinAppliedAtStart = SkinManager().SetSkin(SkinManagerSkin);
    FSkinChangeQuiet = false;
    if (FSkinAppliedAtStart != QLatin1String("Default"))
        OnSkinChanged();
    // The skin's style replaces the application's; the hint timing goes over it again.
    InstallHintTiming();
}

void TfrmMainGui::HideEmptyToolbars()
{
    // Bars whose contents come later (the favourites) would show as an empty
    // strip with a grip; the launcher bar decides once it has read its items.
    for (QToolBar *bar : {tbMainToolbar, tbFavTabs, tbLeft, tbRight, tbCenterActions})
        if (bar && bar->actions().isEmpty())
            bar->setVisible(false);
}

void TfrmMainGui::ApplySortColumn(TFrame2 *frame, int32_t &sortOn, bool ascending)
{
    int32_t count = 0;
    if (TfrmLVSyncsManager *lv = frame->ListLayer())
        if (TTLColumnHeader *hdr = lv->TLColumnHeaders())
            count = hdr->myLV ? hdr->myLV->ColumnCount() : hdr->Count();
    if (sortOn < 0 || sortOn >= count) {
        sortOn = 0;
        return;
    }
    // Recorded for the next listing; nothing is sorted again now.
    frame->columntosort = sortOn;
    frame->SortOrderAsc = ascending;
    if (TFrmLVControler *ctl = frame->Controler()) {
        ctl->SetSortColumn(sortOn);
        ctl->SetSortOrderAsc(ascending);
    }
}

void TfrmMainGui::ApplyInterfaceChoice()
{
    if (ShowOldToolbars && Act(QStringLiteral("itSwitchToMenuUI"))) {
        ExecuteAct("itSwitchToMenuUI");
        return;
    }
    if (!ShowOldToolbars && Act(QStringLiteral("itSwitchToRibbonUI"))) {
        ExecuteAct("itSwitchToRibbonUI");
        return;
    }
    // Without the switch commands: the classic menus and toolbars, or the
    // ribbon when it carries commands (an empty ribbon would leave the user
    // without any menu).
    bool ribbonHasCommands = false;
    for (int i = 0; i < tcRibbon->count(); ++i)
        if (QWidget *page = tcRibbon->widget(i); page && !page->actions().isEmpty())
            ribbonHasCommands = true;
    const bool menus = ShowOldToolbars || !ribbonHasCommands;
    tbMainMenu->setVisible(menus);
    tcRibbon->setVisible(!menus);
}

void TfrmMainGui::OpenStartFolder(TFrame2 *frame, bool leftPane, int32_t selector, const QString &lastFolder,
                                  const QString &fixedPath)
{
    if (!frame)
        return;
    if (selector == -1) {
        PItemIDList pidl = DecodeStoredFolder(lastFolder);
        // Walk up to the nearest existing folder; a list that cannot get
        // shorter ends the walk, whatever it names.
        while (pidl && !ILIsExisting(pidl)) {
            PItemIDList parent = GetParentPIDL(pidl);
            const bool stuck = !parent || ILIsEqual(parent, pidl);
            PIDLFreeAndNil(pidl);
            if (stuck) {
                PIDLFreeAndNil(parent);
                break;
            }
            pidl = parent;
        }
        if (pidl) {
            frame->ChangePath(pidl, nullptr);
            PIDLFreeAndNil(pidl);
        } else {
            frame->ChangePath(leftPane ? TLDesktopVirtPIDL : TLMyComputerPIDL, nullptr);
        }
    } else if (selector == 0 || selector == 5) {
        frame->ChangePath(fixedPath);
    } else {
        frame->ChangePath(uint8_t(selector));
    }
}

void TfrmMainGui::HandleParam(const QStringList &tokens)
{
    ::HandleParam(tokens, [this](TLPaneSide side, const QString &path) {
        TFrame2 *f = side == TLPaneSide::Left ? Frame21 : Frame22;
        if (f)
            f->ChangePath(path);
    });
}

// ---- Teardown ----------------------------------------------------------------------

void TfrmMainGui::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    // The hand-over handler and the restore request must not reach a window that is going.
    if (SingleInst().MainWindow() == this) {
        SingleInst().StopListening();
        SingleInst().SetOnProcessParam({});
        SingleInst().SetMainWindow(nullptr);
    }
    // 1. No more volume changes.
    delete FMountWatcher;
    FMountWatcher = nullptr;
    // 2. No viewer outlives the window; the manager's events no longer reach it.
    CloseAllViewers();
    // 3. A thumbnail a worker is drawing keeps its plug-in until it is done.
    SetTLPIManagment(nullptr);
    // 4.-5.
    if (GlobalTLHint)
        GlobalTLHint->Hide();
    RefreshOnActivate = false;
    // 6.
    SaveSettings(IniSections({isAllSections}));
    // 7. Each pane saves its folder tabs as it goes.
    for (TFrame2 **f : {&Frame21, &Frame22}) {
        TFrame2 *p = *f;
        *f = nullptr;
        if (FrmLVFocused == p)
            FrmLVFocused = nullptr;
        delete p;
    }
    // 8.
    CloseSettings();
    // 9. The launcher bar goes with its toolbar; the open-with helper comes with its own work.
    FreeFavorites();
}

// ---- Saving -----------------------------------------------------------------------

void TfrmMainGui::SaveSettings(TIniSections saveSections)
{
    auto pathText = [](TFrame2 *f, const QString &old) {
        if (!f || !f->Controler() || !f->Controler()->FullPIDL())
            return old;
        PItemIDList copy = ILClone(f->Controler()->FullPIDL());
        const QString text = QString::fromLatin1(PIDLToString(copy));
        PIDLFreeAndNil(copy);
        return text;
    };
    CheminLV1 = pathText(Frame21, CheminLV1);
    CheminLV2 = pathText(Frame22, CheminLV2);
    if (!TLIniFolderPath.isEmpty())
        QDir().mkpath(TLIniFolderPath);
    SetUserSettings();
    TrovelanderSetting::SaveSettings(TLIniFilePath, saveSections);
    SaveToolbarLayout();
    FSavedExtrasForTests.clear();
    FSavedExtrasForTests << QStringLiteral("TLToolBars.ini");
    if (InSet(saveSections, isAllSections) || InSet(saveSections, isFavorites)) {
        SaveFavorites();
        if (AppBarManager)
            AppBarManager->SaveToIni();
        FSavedExtrasForTests << QStringLiteral("Favorites") << QStringLiteral("AppBar");
    }
    if (Frame21 && (InSet(saveSections, isAllSections) || InSet(saveSections, isTabFolder1))) {
        Frame21->SaveTabFolderToIni();
        FSavedExtrasForTests << QStringLiteral("TabFolder1");
    }
    if (Frame22 && (InSet(saveSections, isAllSections) || InSet(saveSections, isTabFolder2))) {
        Frame22->SaveTabFolderToIni();
        FSavedExtrasForTests << QStringLiteral("TabFolder2");
    }
}

void TfrmMainGui::SaveToolbarLayout()
{
    // Without an ini folder there is no place for it (never the current folder).
    if (TLIniFolderPath.isEmpty())
        return;
    try {
        TMemIniFile ini(TLIniFolderPath + QStringLiteral("TLToolBars.ini"));
        ini.WriteString(QStringLiteral("Layout"), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
        ini.WriteBool(QStringLiteral("Layout"), QStringLiteral("tbLeft"), !tbLeft->isHidden());
        ini.WriteBool(QStringLiteral("Layout"), QStringLiteral("tbRight"), !tbRight->isHidden());
        ini.WriteBool(QStringLiteral("Layout"), QStringLiteral("tbCenterActions"), !tbCenterActions->isHidden());
        ini.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SplitterLeft"), FShareLeft);
        ini.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SplitterSides"), FShareSides);
        ini.UpdateFile();
    } catch (...) {
        // A layout that cannot be written is the old one next time.
    }
}

void TfrmMainGui::LoadToolbarLayout()
{
    const QString path = TLIniFolderPath + QStringLiteral("TLToolBars.ini");
    if (TLIniFolderPath.isEmpty() || !QFileInfo::exists(path))
        return;
    try {
        TMemIniFile ini(path);
        const QByteArray state =
            QByteArray::fromBase64(ini.ReadString(QStringLiteral("Layout"), QStringLiteral("State"), {}).toLatin1());
        if (!state.isEmpty())
            restoreState(state);
        tbLeft->setVisible(ini.ReadBool(QStringLiteral("Layout"), QStringLiteral("tbLeft"), !tbLeft->isHidden()));
        tbRight->setVisible(ini.ReadBool(QStringLiteral("Layout"), QStringLiteral("tbRight"), !tbRight->isHidden()));
        tbCenterActions->setVisible(
            ini.ReadBool(QStringLiteral("Layout"), QStringLiteral("tbCenterActions"), !tbCenterActions->isHidden()));
        FShareLeft = ini.ReadInteger(QStringLiteral("Layout"), QStringLiteral("SplitterLeft"), -1);
        FShareSides = ini.ReadInteger(QStringLiteral("Layout"), QStringLiteral("SplitterSides"), 0);
    } catch (...) {
    }
}

// ---- Fonts, text scale, language, system settings ---------------------------------

void TfrmMainGui::AdaptFonts()
{
    QFont f = font();
    if (!GUIFont.isEmpty())
        f.setFamily(GUIFont);
    if (GUIFontSize > 0)
        f.setPointSize(GUIFontSize);
    setFont(f);
    for (QToolBar *tb : findChildren<QToolBar *>())
        tb->setFont(f);
    stbHint->setFixedHeight(QFontMetrics(f).height());
    for (TFrame2 *p : {Frame21, Frame22})
        if (p)
            p->setFont(f);
}

void TfrmMainGui::ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent)
{
    if (oldScalePercent == newScalePercent || oldScalePercent <= 0 || newScalePercent <= 0)
        return;
    auto mulDiv = [&](int32_t a) {
        return int32_t((int64_t(a) * newScalePercent + oldScalePercent / 2) / oldScalePercent);
    };
    const int32_t ribbonImages = mulDiv(24);
    const int32_t actionImages = mulDiv(16);
    for (int i = 0; i < tcRibbon->count(); ++i)
        if (auto *tb = qobject_cast<QToolBar *>(tcRibbon->widget(i)))
            tb->setIconSize(QSize(ribbonImages, ribbonImages));
    for (QToolBar *tb : {tbMainToolbar, tbAppBar, tbFavTabs, tbLeft, tbRight, tbCenterActions})
        tb->setIconSize(QSize(actionImages, actionImages));
    QWidget *home = tcRibbon->widget(0);
    OriginalRibbonHeight = tcRibbon->tabBar()->sizeHint().height() + mulDiv((home ? home->sizeHint().height() : 0) + 4);
    if (ShowRibbonExpanded)
        tcRibbon->setMaximumHeight(OriginalRibbonHeight);
    else
        OriginalRibbonHeight += mulDiv(2);
    for (TFrame2 *p : {Frame21, Frame22})
        if (p)
            p->ApplyTextScale(oldScalePercent, newScalePercent);
}

void TfrmMainGui::WMSettingChange(const QString &area)
{
    if (area != QLatin1String("WindowMetrics"))
        return;
    const TTextScaleMonitor &mon = TTextScaleMonitor::Instance();
    if (mon.PreviousScale() == mon.CurrentScale())
        return;
    if (MessageBox(TLText("TLPrefsNeedARestart"), 0x31) == mrOk) {
        // "-New": this window still answers hand-overs while it ends, so the
        // new copy must not hand its start to it.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-New")});
        QCoreApplication::quit();
    }
}

void TfrmMainGui::LanguageItemClick(QAction *sender)
{
    if (!sender)
        return;
    // The language manager announces the change to every window's language
    // controller, this window's own (which runs DKLCLanguageChanged) included.
    TTLLanguageManager::Instance().SetLanguage(sender->data().toInt(), TLExePath + QStringLiteral("Lang"));
}

// ---- Qt events ----------------------------------------------------------------------

void TfrmMainGui::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::WindowStateChange) {
        const auto *sc = static_cast<QWindowStateChangeEvent *>(e);
        const bool wasMin = sc->oldState() & Qt::WindowMinimized;
        if ((windowState() & Qt::WindowMinimized) && !wasMin)
            WMSYSCOMMAND(0xF020);
        else if (wasMin && !(windowState() & Qt::WindowMinimized))
            WMSYSCOMMAND(0xF120);
    }
    QMainWindow::changeEvent(e);
}

void TfrmMainGui::closeEvent(QCloseEvent *e)
{
    if (!FExitRequested && !FSessionEnding && CloseToTrayOn() && TrayAvailable()) {
        e->ignore();
        MinimizeToTray();
        return;
    }
    QMainWindow::closeEvent(e);
    // The process ends with its main window, not with whatever window
    // happens to close last while this one sits in the tray.
    if (e->isAccepted() && frmMainGui == this)
        QCoreApplication::quit();
}

bool TfrmMainGui::event(QEvent *e)
{
    if (e->type() == QEvent::Show) {
        StartFirstFrameWait();
        GiveStartFocus();
    }
    return QMainWindow::event(e);
}

void TfrmMainGui::GiveStartFocus()
{
    if (FStartFocusGiven)
        return;
    FStartFocusGiven = true;
    // Down, type-ahead and the pane commands work from the first key: the
    // active pane (the left one when none was entered yet) has the keyboard.
    TFrame2 *pane = FrmLVFocused ? FrmLVFocused : Frame21;
    QAbstractItemView *list = pane && pane->ListLayer() ? pane->ListLayer()->CurrentListView() : nullptr;
    if (!list || !TLCanFocus(list))
        return;
    FrmLVFocused = pane;
    AdjustActionEnabled();
    list->setFocus(Qt::OtherFocusReason);
}

void TfrmMainGui::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}
