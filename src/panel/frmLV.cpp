/*
 * Builds one file panel from its crumb bar, tabs, list, side panes, alternative-view dock and
 * status bars, and carries events between them and the list controller. The constructor makes the
 * widgets and the command filter; LVInit then creates the controller, history and tabs and wires
 * the list's callbacks, and LVClose takes these down again. MyFrmLVControler is null before LVInit
 * and after LVClose, so code that can run at those times has to test it. Input comes in through an
 * application-wide filter, the list's callbacks, the panel timers and event(), which receives
 * posted messages and background results.
 */
#include "panel/frmLV.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/MPThreadManagerTL.h"
#include "foundation/TLCommons.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "imaging/libDrawing.h"
#include "models/frmLVControler.h"
#include "models/uDragDropAdapters.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "panel/TLDirectoryWatch.h"
#include "panel/frmLVSyncsModel.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

// Static, so one hook serves all panels. It runs after the controller has taken a background
// result and is skipped while empty.
std::function<void(TWMThreadRequest &)> TFrame2::FThreadCallbackHookForTest;

namespace {
// Mouse back/forward buttons and the browser and media keys, wherever in the
// panel they land: the controls inside (list views, crumb bar) take presses
// for themselves, so the panel looks at them before they do.
class TAppCommandFilter : public QObject
{
public:
    TAppCommandFilter(QWidget *panel, std::function<bool(QEvent *)> handler)
        : QObject(panel), FPanel(panel), FHandler(std::move(handler))
    {
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::KeyPress)
            return false;
        // The filter sits on the application, so it sees events for objects all over the program,
        // some of which are not widgets. The panel and its descendants are let through to the
        // handler; a press in another panel is left to that panel's own filter.
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (w != FPanel && !FPanel->isAncestorOf(w)))
            return false;
        // True ends the delivery, so the control under the pointer never sees a press that was
        // carried out as a command.
        return FHandler(e);
    }

private:
    QWidget *FPanel;
    std::function<bool(QEvent *)> FHandler;
};

// Hands the events of the widgets it watches to a routine; never eats them.
class TFrame2WidgetEventFilter : public QObject
{
public:
    // The parent owns the filter but is not watched through it; each widget to be watched needs
    // its own installEventFilter call.
    TFrame2WidgetEventFilter(QObject *parent, std::function<void(QObject *, QEvent *)> fn)
        : QObject(parent), FFn(std::move(fn))
    {
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        FFn(watched, e);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> FFn;
};

QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *MakeLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A QLabel guesses by default whether its text is rich text. Plain format shows something like
    // "<b>" in a name literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}
} // namespace

// ---- Construction and tear-down ----------------------------------------------------

TFrame2::TFrame2(QWidget *owner) : QWidget(owner)
{
    BuildChildControls();
    // The filter is a child of the panel and dies with it, and Qt drops a destroyed filter from
    // the application by itself, so the destructor needs no removal step.
    FAppCommandFilter = new TAppCommandFilter(this, [this](QEvent *e) { return HandleAppCommandEvent(e); });
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(FAppCommandFilter);
    // Every other field keeps its declared default: no controller, no history,
    // an empty path, WatchCanRefresh set, LastRefreshTime 0.
}

// Creates the widget tree once. The panel stacks Panelexplor over the status bars; Panelexplor
// holds the crumb bar and a splitter, with the alternative-view dock above the middle row. The
// centre of that row stacks the tabs, the list, the search pane and the FTP log. No controller
// exists yet, so nothing here may ask it for anything, and the optional parts start hidden.
void TFrame2::BuildChildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panelexplor = MakePanel(this, "Panelexplor");
    auto *explor = new QVBoxLayout(Panelexplor);
    explor->setContentsMargins(0, 0, 0, 0);
    explor->setSpacing(0);
    root->addWidget(Panelexplor, 1);

    // Crumb bar on top.
    pnlCrumbBar = MakePanel(Panelexplor, "pnlCrumbBar");
    auto *crumbRow = new QHBoxLayout(pnlCrumbBar);
    crumbRow->setContentsMargins(0, 0, 0, 0);
    crumbRow->setSpacing(0);
    TLCrumbBar1 = new TTLCrumbBar(pnlCrumbBar);
    TLCrumbBar1->setObjectName(QStringLiteral("TLCrumbBar1"));
    // Each arrow lists the folders below its crumb as a cascade of menus.
    TLCrumbBar1->SetPopupIsLikeMenu(true);
    TLCrumbBar1->SetPopupIsPIDLEnum(true);
    crumbRow->addWidget(TLCrumbBar1, 1);
    explor->addWidget(pnlCrumbBar);

    // Middle: the side panes (closed) beside the tabs and the list.
    auto *middle = MakePanel(Panelexplor, "pnlMiddle");
    auto *middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->setSpacing(0);
    // The centre is not added to the row here; it is handed to BuildSidePanes together with the
    // row.
    auto *centre = MakePanel(middle, "pnlCentre");
    auto *centreCol = new QVBoxLayout(centre);
    centreCol->setContentsMargins(0, 0, 0, 0);
    centreCol->setSpacing(0);
    BuildSidePanes(middle, middleRow, centre);

    SpTBXPnlTabFolder = MakePanel(centre, "SpTBXPnlTabFolder");
    auto *tabRow = new QHBoxLayout(SpTBXPnlTabFolder);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(PxlDPI(2));
    TCFolderTabs = new TFolderTabSet(SpTBXPnlTabFolder);
    SpTBXSpeedButton1 = new QToolButton(SpTBXPnlTabFolder);
    SpTBXSpeedButton1->setObjectName(QStringLiteral("SpTBXSpeedButton1"));
    SpTBXSpeedButton1->setText(QStringLiteral("+"));
    SpTBXSpeedButton1->setAutoRaise(true);
    tabRow->addWidget(SpTBXSpeedButton1, 0, Qt::AlignTop);
    tabRow->addWidget(TCFolderTabs, 1);
    // Stays hidden until LVInit has loaded the saved tabs and asks the tab set whether the row is
    // to be visible.
    SpTBXPnlTabFolder->hide();
    centreCol->addWidget(SpTBXPnlTabFolder);

    pnlListViews = MakePanel(centre, "pnlListViews");
    auto *listCol = new QVBoxLayout(pnlListViews);
    listCol->setContentsMargins(0, 0, 0, 0);
    frmLVSyncsManager1 = new TfrmLVSyncsManager(pnlListViews);
    frmLVSyncsManager1->setObjectName(QStringLiteral("frmLVSyncsManager1"));
    listCol->addWidget(frmLVSyncsManager1, 1);
    centreCol->addWidget(pnlListViews, 1);
    // The row of tabs starts below the list.
    SetTabFolderPosition(tpBottom);

    // Not added to listCol, so it floats over the list and takes no room from it. No layout moves
    // it either, which is why the list's resize events are passed on below.
    PanelInfoSizeDir = MakePanel(pnlListViews, "PanelInfoSizeDir");
    auto *infoLay = new QVBoxLayout(PanelInfoSizeDir);
    lblCalcDirSize = MakeLabel(PanelInfoSizeDir, "lblCalcDirSize");
    lblCalcDirSize->setText(QStringLiteral("Calculating folder size : to abort, click outside this frame or press "
                                           "the tabulation key (TAB) of your  keyboard."));
    lblCalcDirSize->setWordWrap(true);
    infoLay->addWidget(lblCalcDirSize);
    // A raised panel over the list that takes the focus while sizes are
    // counted: losing it (a click elsewhere, Tab) aborts the count.
    PanelInfoSizeDir->setAutoFillBackground(true);
    PanelInfoSizeDir->setFocusPolicy(Qt::StrongFocus);
    PanelInfoSizeDir->hide();
    // One filter serves both widgets, so each event is matched with the widget it came from. While
    // the size panel is hidden there is nothing to abort or to reposition, and both cases are
    // passed over.
    auto *sizeDirWatch = new TFrame2WidgetEventFilter(this, [this](QObject *watched, QEvent *e) {
        if (watched == PanelInfoSizeDir && e->type() == QEvent::FocusOut && PanelInfoSizeDir->isVisible())
            PanelInfoSizeDirExit(watched);
        else if (watched == frmLVSyncsManager1 && e->type() == QEvent::Resize && PanelInfoSizeDir->isVisible())
            frmLVSyncsManager1Resize(watched);
    });
    PanelInfoSizeDir->installEventFilter(sizeDirWatch);
    frmLVSyncsManager1->installEventFilter(sizeDirWatch);

    pnlSearch = MakePanel(centre, "pnlSearch");
    pnlSearch->hide();
    centreCol->addWidget(pnlSearch);

    SplitterFTP = MakePanel(centre, "SplitterFTP");
    SplitterFTP->setFixedHeight(PxlDPI(3));
    SplitterFTP->hide();
    centreCol->addWidget(SplitterFTP);
    spTBXlbFTPLog = new QListWidget(centre);
    spTBXlbFTPLog->setObjectName(QStringLiteral("spTBXlbFTPLog"));
    spTBXlbFTPLog->setMaximumHeight(PxlDPI(120));
    spTBXlbFTPLog->hide();
    centreCol->addWidget(spTBXlbFTPLog);

    // The alternative-view dock sits above the list, closed, on a splitter
    // that lets the user give it more or less room.
    SpTBXSplitter1 = new QSplitter(Qt::Vertical, Panelexplor);
    SpTBXSplitter1->setObjectName(QStringLiteral("SpTBXSplitter1"));
    // Without this, dragging the handle far enough would collapse the dock or the list to nothing.
    SpTBXSplitter1->setChildrenCollapsible(false);
    SpTBXSplitter1->setHandleWidth(PxlDPI(4));
    dckAltView = MakePanel(SpTBXSplitter1, "dckAltView");
    auto *dockCol = new QVBoxLayout(dckAltView);
    dockCol->setContentsMargins(0, 0, 0, 0);
    dckpnlAltView = MakePanel(dckAltView, "dckpnlAltView");
    dckpnlAltView->setAutoFillBackground(true);
    QPalette dockPalette = dckpnlAltView->palette();
    dockPalette.setColor(QPalette::Window, Qt::black);
    dckpnlAltView->setPalette(dockPalette);
    auto *viewCol = new QVBoxLayout(dckpnlAltView);
    viewCol->setContentsMargins(0, 0, 0, 0);
    dockCol->addWidget(dckpnlAltView, 1);
    dckAltView->hide();
    SpTBXSplitter1->addWidget(dckAltView);
    SpTBXSplitter1->addWidget(middle);
    // With factors 0 and 1 the extra height of a growing window goes to the list, and the dock
    // keeps the height it has.
    SpTBXSplitter1->setStretchFactor(0, 0);
    SpTBXSplitter1->setStretchFactor(1, 1);

    explor->addWidget(SpTBXSplitter1, 1);

    // Status bars at the bottom: the disk gauge with the free space, then the
    // folder and selection statistics.
    pnlStatusBars = MakePanel(this, "pnlStatusBars");
    auto *bars = new QVBoxLayout(pnlStatusBars);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    SpTBXStatusBar1 = MakePanel(pnlStatusBars, "SpTBXStatusBar1");
    auto *bar1 = new QHBoxLayout(SpTBXStatusBar1);
    bar1->setContentsMargins(PxlDPI(2), PxlDPI(1), PxlDPI(2), PxlDPI(1));
    pbDiskGauge = new QProgressBar(SpTBXStatusBar1);
    pbDiskGauge->setObjectName(QStringLiteral("pbDiskGauge"));
    pbDiskGauge->setRange(0, 100);
    pbDiskGauge->setTextVisible(false);
    pbDiskGauge->setFixedWidth(PxlDPI(60));
    pbDiskGauge->setFixedHeight(PxlDPI(12));
    pbDiskGauge->hide();
    stbLbl0 = MakeLabel(SpTBXStatusBar1, "stbLbl0");
    stbLbl1 = MakeLabel(SpTBXStatusBar1, "stbLbl1");
    bar1->addWidget(pbDiskGauge);
    bar1->addWidget(stbLbl0);
    bar1->addWidget(stbLbl1, 1);
    SpTBXStatusBar2 = MakePanel(pnlStatusBars, "SpTBXStatusBar2");
    auto *bar2 = new QHBoxLayout(SpTBXStatusBar2);
    bar2->setContentsMargins(PxlDPI(2), PxlDPI(1), PxlDPI(2), PxlDPI(1));
    stbLbl2 = MakeLabel(SpTBXStatusBar2, "stbLbl2");
    bar2->addWidget(stbLbl2, 1);
    bars->addWidget(SpTBXStatusBar1);
    bars->addWidget(SpTBXStatusBar2);
    root->addWidget(pnlStatusBars);

    DropFileSource1 = nullptr; // made by the drag code when a drag starts
}

TFrame2::~TFrame2()
{
    // Runs while the child widgets still exist, since LVClose reaches into the list and the tree
    // and QWidget deletes its children only after this body. The two PIDLs are freed outside it
    // because LVClose returns early on a panel that is already closed.
    LVClose();
    PIDLFreeAndNil(FPIDLToBrowseOnIdle);
    PIDLFreeAndNil(TmpPIDL);
}

// Connects the list layer's callbacks to the panel's methods. Where a callback takes a non-const
// reference to a value, such as bool &, QString & or TColor &, the method writes its answer there.
// Called from LVInit once the controller exists; LVClose cuts the mouse-move callback again.
void TFrame2::WireListLayerEvents()
{
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    lv->OnEditionAborted = [this](QObject *s) { OnLVEditionAborted(s); };
    lv->OnQueryEdited = [this](int32_t i, QString &v) { OnLVQueryEdited(i, v); };
    lv->OnQuerySelectedState = [this](int32_t i, bool &b) { OnLVQuerySelectedState(i, b); };
    lv->OnQueryBoldedState = [this](int32_t i, bool &b) { OnLVQueryBoldedState(i, b); };
    lv->OnQueryFolderState = [this](int32_t i, bool &b) { OnLVQueryFolderState(i, b); };
    lv->OnQueryIsUpDirDotDot = [this](int32_t i, bool &b) { OnLVQueryIsUpDirDotDot(i, b); };
    lv->OnQueryIsNTFSCompressed = [this](int32_t i, bool &b) { OnLVQueryIsNTFSCompressed(i, b); };
    lv->OnLVFocusChanged = [this](QObject *s, int32_t o, int32_t n) { OnLVFocusChanged(s, o, n); };
    lv->OnLVContextPopup = [this](int32_t i, QPoint p) { OnLVContextPopup(i, p); };
    lv->OnLVItemDblClick = [this](int32_t i) { OnLVItemDoubleClick(i); };
    lv->OnLVItemCheckClicked = [this](int32_t i) { OnLVItemCheckClicked(i); };
    lv->OnLVQueryThumbnail = [this](int32_t i, QRect r, QPainter &c) { OnLVQueryThumbnail(i, r, c); };
    lv->OnLVQueryCustomColor = [this](int32_t i, TColor &c) { OnLVQueryCustomColor(i, c); };
    lv->OnLVQueryGetText = [this](int32_t i, int32_t c, QString &t) { OnLVQueryGetText(i, c, t); };
    lv->OnLVQueryGetTooltip = [this](int32_t i, QString &h) { OnLVQueryGetTooltip(i, h); };
    lv->OnLVQueryDisplayInfotip = [this](int32_t i) { OnLVQueryDisplayInfotip(i); };
    lv->OnLVEnter = [this](QObject *s) { OnLVEnter(s); };
    lv->OnLVExit = [this](QObject *s) { OnLVExit(s); };
    lv->OnLVQueryImageIndex = [this](uint32_t i, int32_t c, bool o, bool &g, int32_t &x) {
        OnLVQueryImageIndex(i, c, o, g, x);
    };
    lv->OnLVQueryInitItem = [this](int32_t i) { OnLVQueryInitItem(i); };
    lv->OnLVQueryHeaderClick = [this](int32_t c, Qt::MouseButton b, TLVShiftState s, int32_t x, int32_t y) {
        OnLVQueryHeaderClick(c, b, s, x, y);
    };
    lv->OnLVQueryKeyDown = [this](int &k, TLVShiftState s) { OnLVQueryKeyDown(k, s); };
    lv->OnLVQueryMouseUp = [this](Qt::MouseButton b, TLVShiftState s, int32_t x, int32_t y) {
        OnLVQueryMouseUp(b, s, x, y);
    };
    lv->OnLVQueryMouseDown = [this](Qt::MouseButton b, TLVShiftState s, int32_t x, int32_t y) {
        OnLVQueryMouseDown(b, s, x, y);
    };
    lv->OnLVQueryMouseMove = [this](TLVShiftState s, int32_t x, int32_t y) { OnLVQueryMouseMove(s, x, y); };
    lv->OnLVQueryItemLongPress = [this](int32_t i) { OnLVQueryItemLongPress(i); };
    lv->OnLVQueryStateChange = [this](QObject *s, TLVStates e, TLVStates l) { LVStateChange(s, e, l); };
    lv->OnLVItemSelChngdByList = [this](int32_t i, bool sel) { OnLVItemSelChngdByList(i, sel); };
    lv->OnQuerySelectionSnapShot = [this](TBooleanArray &a) { OnQuerySelectionSnapShot(a); };
    lv->OnQueryAfterNodePaint = [this](int32_t i, QPainter &c, QRect r, int32_t col) {
        OnQueryAfterNodePaint(i, c, r, col);
    };
}

// Looks for the icon in three places: beside the program, in the cache folder, and last in the
// theme, from which a file is written to the cache. An empty answer means there is no usable file,
// because there is no temporary folder, the cache folder could not be made, or the encoding or
// writing failed.
QString TFrame2::UpDirIconPath(const QString &fileName, int32_t size)
{
    const QString shipped = TrovelanderSetting::TLExePath + QStringLiteral("resources/icons/") + fileName;
    if (NativeFileExists(shipped))
        return shipped;
    // Not installed with the program: the theme's "up" icon, written once into
    // one folder of our private temporary folder that every panel and every
    // start reuses (a new folder per panel would pile up without end).
    const QString temp = GetTLTempFolder();
    if (temp.isEmpty())
        return {};
    const QString folder = temp + QStringLiteral("/UpDirIcons");
    if (!QDir().mkpath(folder))
        return {};
    const QString target = folder + QLatin1Char('/') + fileName;
    if (NativeFileExists(target))
        return target;
    QIcon icon = QIcon::fromTheme(QStringLiteral("go-up"));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileDialogToParent);
    QPixmap pm = icon.pixmap(size, size);
    // With no picture from the theme or the style, a transparent square still gives a valid icon
    // file, so the caller gets a path and not an empty string.
    if (pm.isNull()) {
        pm = QPixmap(size, size);
        pm.fill(Qt::transparent);
    }
    // Written whole, so another start never reads half an icon (nor an empty
    // one after a full disk); a start that wrote it meanwhile keeps its own.
    QByteArray ico;
    QBuffer buffer(&ico);
    // An icon may hand out a pixmap of another size than asked for, smaller or, on a high-density
    // screen, larger. Scaling the image brings the file to exactly size by size pixels.
    if (!buffer.open(QIODevice::WriteOnly) || !pm.toImage().scaled(size, size).save(&buffer, "ICO"))
        return {};
    TSafeFileWriter::WriteWholeFile(target, ico, false);
    // Whether the file exists decides, not the result of the write, so a copy that another start
    // stored in the meantime counts as well.
    return NativeFileExists(target) ? target : QString();
}

// Brings a constructed panel into service; LVClose is its counterpart. The controller is created
// near the top because the icons, the FTP callback and the sort images are all given to it. The
// drive bar, the folder tree and the first path change may each throw, and each has its own catch,
// so a failure in one does not stop the steps after it.
void TFrame2::LVInit()
{
    FAlternativeFrmLV = nullptr;
    GlobalThreadManager()->RegisterControl(this);
    MyFrmLVControler = std::make_unique<TFrmLVControler>(frmLVSyncsManager1, this);

    GenerateUpDirThumb();
    FUpDir16Path = UpDirIconPath(QStringLiteral("up16.ico"), 16);
    MyFrmLVControler->SetGlobalUpdirIcons(FUpDir16Path, QString());

    MyFrmLVControler->SetUseShellNS(true);
    MyFrmLVControler->FTPLog = &FFTPLog;
    // The drive bar lists this panel's open connections, in connection
    // order: a connection left open when another address is typed stays
    // one click away.
    MyFrmLVControler->OnFTPConnectAction = [this](TFrmLVControler *, const QString &name, int32_t index,
                                                  FTPConnectionAction action) {
        // Clamping lets a connection be added even when the index lies past the end: index 5 with
        // two names inserts at 2. For removal the name at the index must match as well, so an
        // index that is out of step takes no other connection off the bar.
        QStringList &list = FrmPanelDrive1->FTPList;
        if (action == ftpcaConnect)
            list.insert(std::clamp<qsizetype>(index, 0, list.size()), name);
        else if (index >= 0 && index < list.size() && list.at(index) == name)
            list.removeAt(index);
        FrmPanelDrive1->Populate(false);
    };
    MyFrmLVControler->SetAlternativeView(nullptr);
    // These are the two numbers HeaderImage can draw, 1 for ascending and 2 for descending; it
    // answers any other with an empty icon.
    MyFrmLVControler->SetImageSortAscIdx(1);
    MyFrmLVControler->SetImageSortDescIdx(2);

    WireListLayerEvents();
    frmLVSyncsManager1->ItemModel()->SetHeaderImageSource([this](int32_t index) { return HeaderImage(index); });
    // Applied once by hand because SkinChanged reports later changes only. Passing this as the
    // context below ends the connection when the panel is destroyed.
    ApplySkinColors();
    connect(&SkinManager(), &TSkinManager::SkinChanged, this, [this] { ApplySkinColors(); });
    FollowListingInStatusTexts();
    frmLVSyncsManager1->SetViewMode(vmReport);
    InstallDropTargets();

    try {
        FrmPanelDrive1->Populate(true);
    } catch (...) {
        // A drive bar that cannot fill itself stays empty; the panel works on.
    }
    // The hidden-items setting is passed on before the tree is initialised, so the tree already
    // has it when it starts.
    try {
        frmShellTree1->SetShowHidden(FShowSystemAndHidden);
        frmShellTree1->InitShellTree();
    } catch (...) {
    }

    clsHistorique = std::make_unique<THistorique>();

    TLCrumbBar1->SetFilteredButtonImage(10);
    TLCrumbBar1->SetFilterButtonHint(TLText("frmLVCrumbFilterHint"));
    TLCrumbBar1->OnFilterButtonClick = [this](QObject *sender) {
        // The list gets the focus back before the outer handler runs, so a handler that moves the
        // focus itself has the last word.
        if (QAbstractItemView *v = frmLVSyncsManager1->CurrentListView(); v && TLCanFocus(v))
            v->setFocus();
        if (DirIsFilteredButtonClick)
            DirIsFilteredButtonClick(sender);
    };

    InitPanelCommands();

    try {
        PathHasChanged();
    } catch (...) {
    }

    CreateTabFolder();
    // The last character of the object name tells the panels' saved tabs apart: a panel named
    // "Panel2" loads "TabFolder2", an unnamed one "TabFolder". Two panels whose names end in the
    // same character would load the same entry.
    const QString name = objectName();
    TabFolder->LoadFromIni(TrovelanderSetting::TLIniFilePath,
                           QStringLiteral("TabFolder") + (name.isEmpty() ? QString() : name.right(1)));
    SpTBXPnlTabFolder->setVisible(TabFolder->Visible());

    AllowInfoTipByParent = true;
    FLastValidSearchExpression.clear();
    FLastValidSearchWholeWord = false;
    FLastValidSearchCaseSensitive = false;
    FLastValidSearchHexa = false;
    SavSelectionBeforeOperation.clear();

    SetAppHintToSelectionState();
}

void TFrame2::LVClose()
{
    // All four are null before LVInit and after a completed close, so the destructor can call this
    // again after an explicit close.
    if (!MyFrmLVControler && !clsHistorique && !TabFolder && !ShellChangeNotifier)
        return;
    // The list is emptied first, so it has no items left to ask the panel about while the objects
    // behind them are taken down.
    frmLVSyncsManager1->SetItemsCount(0);
    frmLVSyncsManager1->OnLVQueryMouseMove = nullptr;
    GlobalThreadManager()->UnRegisterControl(this);
    if (TabFolder) {
        // The tabs are written out while the tab set still exists; after the reset there would be
        // nothing to save.
        SaveTabFolderToIni();
        TabFolder.reset();
    }
    SavSelectionBeforeOperation.clear();
    if (frmShellTree1)
        frmShellTree1->DestroyShellTree();
    if (TDirectoryWatch *w = ShellChangeNotifier) {
        // The member is cleared before the watcher is stopped, so code that runs during Deactivate
        // finds no watcher instead of one about to be deleted.
        ShellChangeNotifier = nullptr;
        w->Deactivate();
        delete w;
    }
    clsHistorique.reset();
    // A count still running answers through the event loop: it must find
    // the panel idle, not a run over a controller that is gone.
    if (MyFrmLVControler)
        MyFrmLVControler->AbortCalcDirSize();
    DirSizeDrop();
    // A view still docked goes with the panel's children, after the
    // controller: it must no longer know it by then.
    if (TfrmLVAlterBase *view = FAlternativeFrmLV) {
        SetAlternativeFrmLV(nullptr);
        view->OnCloseRequest = nullptr;
    }
    // Released last because the steps above still use it: the size count is aborted through it,
    // and SetAlternativeFrmLV tells it that the view is gone.
    MyFrmLVControler.reset();
}

// ---- Activation, layout, language ------------------------------------------------

void TFrame2::FrameEnter(QObject *)
{
    // The list is marked active in search mode too; the crumb bar and the focus are then left as
    // they are.
    frmLVSyncsManager1->SetActivePane(true);
    if (FSearchMode)
        return;
    TLCrumbBar1->SetActive(true);
    QAbstractItemView *v = frmLVSyncsManager1->CurrentListView();
    // The focus stays where it is while an address is being typed in the crumb bar, and an empty
    // list does not take it.
    if (frmLVSyncsManager1->ItemsCount() > 0 && !TLCrumbBar1->Editing() && v && TLCanFocus(v))
        v->setFocus();
}

void TFrame2::FrameExit(QObject *)
{
    TLCrumbBar1->SetActive(false);
    frmLVSyncsManager1->SetActivePane(false);
}

void TFrame2::ApplySkinColors()
{
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    lv->SetColorWindowBackground(GetThemeColor(ccNormalBackground));
    lv->SetColorTexte(GetThemeColor(ccNormalText));
    lv->SetColorSelection(GetThemeColor(ccSelectedText));
    lv->SetColorBackgrSelection(GetThemeColor(ccSelectedBackground));
    lv->SetColorCurrTexte(GetThemeColor(ccFocusedText));
    lv->SetColorCurrBckGrTexte(GetThemeColor(ccFocusedBackground));
    lv->SetColorOdd(GetThemeColor(ccColorOdd));
    // With the setting off, compressed items take the normal text colour. It is read back from the
    // list, so SetColorTexte has to come before this line or the previous skin's colour would be
    // used.
    lv->SetColorCompressed(GlobalShowEncryptCompressedColor ? GetThemeColor(ccCompressed) : lv->Colors().ColorTexte);
    lv->RepaintAll();
}

QIcon TFrame2::HeaderImage(int32_t imageIndex) const
{
    if (imageIndex != 1 && imageIndex != 2)
        return {};
    // A small triangle in the header's text colour: pointing up for an
    // ascending sort (image 1), down for a descending one (image 2).
    const QHeaderView *header = frmLVSyncsManager1->ReportHeader();
    const QColor colour =
        header ? header->palette().color(QPalette::ButtonText) : palette().color(QPalette::WindowText);
    const int size = PxlDPI(16);
    const qreal dpr = header ? header->devicePixelRatioF() : 1.0;
    // The pixmap is allocated in device pixels but drawn on in logical ones. With a size of 16 and
    // a ratio of 2 it holds 32 by 32 pixels, while the coordinates below still run from 0 to 16.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal w = PxlDPI(8), h = PxlDPI(5);
    // Centres the triangle. Unscaled, an 8 by 5 shape in a 16 pixel square gives left 4 and top
    // 5.5, so the ascending arrow has its tip at (8, 5.5) and its base at y 10.5.
    const qreal left = (size - w) / 2.0, top = (size - h) / 2.0;
    QPolygonF arrow;
    if (imageIndex == 1)
        arrow << QPointF(left, top + h) << QPointF(left + w, top + h) << QPointF(left + w / 2.0, top);
    else
        arrow << QPointF(left, top) << QPointF(left + w, top) << QPointF(left + w / 2.0, top + h);
    p.drawPolygon(arrow);
    // Painting is ended before the icon takes the pixmap, which must not be shared while a painter
    // is still active on it.
    p.end();
    return QIcon(pm);
}

void TFrame2::FrameResize(QObject *)
{
    if (FSearchMode) {
        pbDiskGauge->hide();
        return;
    }
    pbDiskGauge->setVisible(MyFrmLVControler && !MyFrmLVControler->PathIsVirtualFolder());
    // The dock never takes more than a third of the panel.
    dckAltView->setMaximumHeight(std::max(1, height() / 3));
    TLCrumbBar1->updateGeometry();
}

void TFrame2::DKLCLanguageChanged(QObject *)
{
    // The texts are rebuilt from what the controller knows, so a panel without one has nothing to
    // redo. In search mode the folder statistics and the crumb hint are left alone.
    if (MyFrmLVControler) {
        MyFrmLVControler->LanguageHasChanged();
        CalcDiskSize();
        SetAppHintToSelectionState();
        if (!FSearchMode) {
            SetAppHintToFolderStats();
            SetCrumbHint();
        }
    }
    // The search pane's mask boxes come with search mode; their hint text is
    // set there from TLCommMaskHint.
}

// Runs from green to red: 0 gives (0, 200, 0), 50 gives (100, 100, 0) and 100 gives (200, 0, 0).
// Larger values are cut to 100, since the green part would otherwise turn negative and make the
// colour invalid.
QColor TFrame2::ProgressColor(uint8_t percentDone)
{
    const int p = std::min<int>(percentDone, 100);
    return QColor(2 * p, 2 * (100 - p), 0);
}

// ---- Timers ---------------------------------------------------------------------------

void TFrame2::SetPanelTimer(int32_t timerId, int32_t ms)
{
    // The id is used directly as the index into FTimers and slot 0 stays unused, so valid ids run
    // from 1 to the array's size less one. Others are ignored here and in the two methods below.
    if (timerId < 1 || timerId >= static_cast<int32_t>(FTimers.size()))
        return;
    QTimer *&t = FTimers[static_cast<size_t>(timerId)];
    if (!t) {
        // Made on first use and kept for later starts. The lambda holds the id by value, so each
        // timer reports its own number to WMTIMER.
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, timerId] { WMTIMER(timerId); });
    }
    // Starting a running timer begins its interval anew, so repeated calls put the timeout off.
    // The timer then repeats until it is stopped.
    t->start(ms);
}

void TFrame2::KillPanelTimer(int32_t timerId)
{
    if (timerId < 1 || timerId >= static_cast<int32_t>(FTimers.size()))
        return;
    // Only stops the timer; the object stays in its slot and SetPanelTimer starts it again.
    if (QTimer *t = FTimers[static_cast<size_t>(timerId)])
        t->stop();
}

bool TFrame2::PanelTimerActive(int32_t timerId) const
{
    if (timerId < 1 || timerId >= static_cast<int32_t>(FTimers.size()))
        return false;
    const QTimer *t = FTimers[static_cast<size_t>(timerId)];
    return t && t->isActive();
}

// Timers 1, 3 and 4 act once and stop themselves here, because panel timers repeat. Timer 2 is
// left running, so the search progress keeps being updated until it is killed elsewhere. Override
// cursors form a stack, which is why they are restored in a loop and not just once.
void TFrame2::WMTIMER(int32_t timerId)
{
    // A drag hover or a search may have left a busy cursor behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    switch (timerId) {
    case 1:
        DragHoverOpenSidePane(1);
        spShellTree->setProperty("tag", 0);
        KillPanelTimer(1);
        break;
    case 2:
        UpdateSearchProgress();
        break;
    case 3: {
        // Stopped before the callback, so a handler that starts timer 3 again does not have it
        // cancelled on return.
        KillPanelTimer(3);
        const int32_t focused = frmLVSyncsManager1->FocusedItemIndex();
        if (OnFocusLastFor500ms && focused >= 0)
            OnFocusLastFor500ms(this, static_cast<uint32_t>(focused));
        break;
    }
    case 4:
        DragHoverOpenSidePane(4);
        spShellDrives->setProperty("tag", 0);
        KillPanelTimer(4);
        break;
    default:
        break;
    }
}

// ---- Application commands -------------------------------------------------------------

int32_t TFrame2::WMAppCommand(int32_t command)
{
    // Takes the numbers HandleAppCommandEvent produces: 1 back, 2 forward, 3 refresh, and from 11
    // upwards the media keys, which the panel passes to its owner. The answer is 1 when the panel
    // acted itself, and 0 for a forwarded or unknown command.
    switch (command) {
    case 1:
        tbHistPrevClick(this);
        return 1;
    case 2:
        tbHistNextClick(this);
        return 1;
    case 3:
        tbToolRefreshClick(this, true);
        return 1;
    case 11:
    case 12:
    case 13:
    case 14:
    case 46:
    case 47:
        if (OnForwardAppCommand)
            OnForwardAppCommand(command);
        return 0;
    default:
        return 0;
    }
}

bool TFrame2::HandleAppCommandEvent(QEvent *e)
{
    // 0 means that the event is no command; it is then neither accepted nor held back, and its
    // normal receiver gets it.
    int32_t command = 0;
    if (e->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::BackButton)
            command = 1;
        else if (me->button() == Qt::ForwardButton)
            command = 2;
    } else if (e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Back:
            command = 1;
            break;
        case Qt::Key_Forward:
            command = 2;
            break;
        case Qt::Key_Refresh:
            command = 3;
            break;
        case Qt::Key_MediaNext:
            command = 11;
            break;
        case Qt::Key_MediaPrevious:
            command = 12;
            break;
        case Qt::Key_MediaStop:
            command = 13;
            break;
        case Qt::Key_MediaTogglePlayPause:
            command = 14;
            break;
        case Qt::Key_MediaPlay:
            command = 46;
            break;
        case Qt::Key_MediaPause:
            command = 47;
            break;
        default:
            break;
        }
    }
    if (command == 0)
        return false;
    // The answer is not looked at: a media key counts as handled even though WMAppCommand returns
    // 0 for it, so it does not reach the focused control as well.
    WMAppCommand(command);
    e->accept();
    return true;
}

void TFrame2::mousePressEvent(QMouseEvent *e)
{
    if (HandleAppCommandEvent(e))
        return;
    QWidget::mousePressEvent(e);
}

void TFrame2::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // FrameResize sets the dock's new height limit first, so PlaceAltViewDock hands out sizes
    // under the limit that fits the current panel height.
    FrameResize(this);
    PlaceAltViewDock();
}

// ---- Posted messages and background results ---------------------------------------------

bool TFrame2::event(QEvent *e)
{
    const int type = e->type();
    if (type == WM_COMMONTHREADCALLBACK) {
        WMCommonThreadCallback(static_cast<TWMThreadRequest &>(*e));
        return true;
    }
    if (type == TLMessageEventType(WM_TLRENAMEFOCUSED)) {
        RenameFocused();
        return true;
    }
    if (type == TLMessageEventType(WM_TLRECYCLEFROMCTXMENU) || type == TLMessageEventType(WM_TLKILLFROMCTXMENU)) {
        // Both menu messages take the same route and differ in the operation alone. Without a
        // controller the message is still consumed, but nothing is done.
        if (MyFrmLVControler)
            QueryFileOpFromOuterFrame(MyFrmLVControler.get(),
                                      type == TLMessageEventType(WM_TLKILLFROMCTXMENU) ? opKill : opRecycle, true,
                                      false, false);
        return true;
    }
    if (type == TLMessageEventType(WM_TLSHOWCREATEITEMDIALOG)) {
        if (OnQueryShellNew)
            OnQueryShellNew(this, static_cast<int32_t>(static_cast<TLMessageEvent *>(e)->LParam));
        return true;
    }
    if (type == TLMessageEventType(WM_TLFREEALTVIEW)) {
        // Views taken away are deleted through deleteLater (each its own,
        // so two hides in a row neither lose nor double-free one).
        return true;
    }
    if (type == QEvent::Show && FAltViewDockPending) {
        // Once the window's layout has settled the panel has its height.
        QTimer::singleShot(0, this, [this] {
            // The flag is cleared after the call because PlaceAltViewDock does nothing without it.
            // If the panel was hidden again before this ran, the flag stays set and the next show
            // tries once more.
            PlaceAltViewDock();
            if (isVisible())
                FAltViewDockPending = false;
        });
    }
    // A change the watcher saw while nobody could look at the panel is shown
    // as soon as it can be seen again.
    if ((type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::ActivationChange) && ChangeInFolder)
        ScheduleSeenRefresh(0);
    // The show and activation branches above only add work of their own; the event still has to
    // reach QWidget, which does its normal handling.
    return QWidget::event(e);
}

// Takes one background result that event() has received. The controller handles it first, and then
// the open hint gets the new picture if it still shows the item the request was made for.
void TFrame2::WMCommonThreadCallback(TWMThreadRequest &msg)
{
    // The request is released exactly once, whatever a step does.
    struct TRelease
    {
        TCommonThreadRequest *R;
        ~TRelease()
        {
            if (R)
                R->Release();
        }
    } release{msg.Request};
    // The guard above is already in place, so a request that arrives after LVClose is still
    // released by this early return.
    if (!msg.Request || !MyFrmLVControler)
        return;
    MyFrmLVControler->WMCommonThreadCallback(msg);
    if (FThreadCallbackHookForTest)
        FThreadCallbackHookForTest(msg);

    // The hint shows the item's picture in its own right only in styles
    // without thumbnails; a hidden hint (tag -1) is never touched.
    if (!GlobalTLHint || GlobalTLHint->Tag() == -1 || FViewStyleWithThumb)
        return;
    if (msg.Request->ID != kThreadRequestThumbnail)
        return;
    // The hint's tag is the index of the item it shows. The list may have become shorter since the
    // hint opened, so the index is checked against the count before it is used.
    const int32_t shown = GlobalTLHint->Tag();
    if (shown < 0 || shown >= MyFrmLVControler->Count())
        return;
    // Compare addresses only: the request's item may have been freed since.
    PFSItem item = MyFrmLVControler->GetItemFSItem(shown);
    // The request's own pointer is compared but never followed; the fields are read through the
    // pointer the controller gave for that row. The index test also rejects an item that has moved
    // to another row.
    if (!item || static_cast<void *>(item) != msg.Request->Item || item->IndexInList != shown)
        return;
    if (item->ThumbIsForViewOnly)
        return;
    GlobalTLHint->UpdateBitmap(item->ThumbRqstFrmt().get());
}

// ---- Small helpers and properties ---------------------------------------------------------

uint32_t TFrame2::TickCount() const
{
    if (FTickClock)
        return FTickClock();
    timespec ts{};
    // CLOCK_BOOTTIME keeps counting while the machine is suspended and CLOCK_MONOTONIC does not,
    // so the second is just the fallback when the first cannot be read.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Cut to 32 bits, the count starts again from 0 after about 49.7 days. Differences survive
    // this when taken as unsigned: from 4294967290 to 5 is 11 ms.
    return static_cast<uint32_t>(ms);
}

void TFrame2::ReportProperty(TPropertyChanged p, bool value)
{
    if (OnPropertyChanged)
        OnPropertyChanged(this, p, value);
}

// ---- Alternative view -------------------------------------------------------------------

int32_t TFrame2::AltViewDockHeight(int32_t panelHeight, int32_t thumbSize)
{
    // thumbSize * 1.5 is a whole number or a half: halves go to the even side.
    const int64_t twice = int64_t(thumbSize) * 3;
    // A size of 96 gives exactly 144. A size of 97 gives 145.5, cut to the odd 145 and raised to
    // 146, while 99 gives 148.5 and stays at the even 148.
    int64_t rounded = twice / 2;
    if (twice % 2 != 0 && rounded % 2 != 0)
        ++rounded;
    // A third of the panel is the upper limit: a size of 150 asks for 225, but a panel 600 high
    // allows 200.
    return int32_t(std::min<int64_t>(panelHeight / 3, rounded));
}

void TFrame2::PlaceAltViewDock()
{
    // Works only while a placement is pending, so a later resize does not undo the height the user
    // gave the dock with the handle. isVisibleTo asks whether the dock would show along with the
    // panel, so it can be true before the panel itself is on screen.
    if (!FAltViewDockPending || !dckAltView->isVisibleTo(this))
        return;
    const int32_t dock = AltViewDockHeight(height(), TrovelanderSetting::ThumbSize);
    // A splitter that has not been laid out yet may report a height smaller than the dock. Taking
    // at least dock + 1 keeps the second size at 1 or more instead of negative.
    const int32_t total = std::max(SpTBXSplitter1->height(), dock + 1);
    SpTBXSplitter1->setSizes({dock, total - dock});
}

void TFrame2::SetAlternativeFrmLV(TfrmLVAlterBase *value)
{
    // Keeps the panel's pointer and the controller's the same. It does not show, hide or free a
    // view; the callers do that.
    FAlternativeFrmLV = value;
    if (MyFrmLVControler)
        MyFrmLVControler->SetAlternativeView(value);
}

// Takes over altObject. A widget is docked and from then on belongs to the dock panel; an object
// that is no widget is deleted, so a caller must not count on its pointer afterwards. A view
// already docked is hidden first, and null is ignored.
void TFrame2::ShowAlternativeView(TfrmLVAlterBase *altObject)
{
    if (!altObject)
        return;
    auto *view = dynamic_cast<QWidget *>(altObject);
    if (!view) {
        delete altObject;
        return;
    }
    if (FAlternativeFrmLV) {
        HideAlternativeView();
        // Hiding clears the pointer but also moves the focus, and a handler reacting to that could
        // dock another view. In that case the new object gives way, so two views never share the
        // dock.
        if (FAlternativeFrmLV) {
            delete altObject;
            return;
        }
    }
    view->setParent(dckpnlAltView);
    dckpnlAltView->layout()->addWidget(view);
    view->show();
    dckAltView->show();
    // Set before the call because PlaceAltViewDock returns at once without it. It then stays set
    // only for a panel that is not visible, and event() finishes the placement at the next show.
    FAltViewDockPending = true;
    PlaceAltViewDock();
    // A panel not shown yet has no height of its own: the dock is sized
    // again once it is shown.
    FAltViewDockPending = !isVisible();
    SetAlternativeFrmLV(altObject);
    altObject->OnCloseRequest = [this](TfrmLVAlterBase *sender) { OnAlternativeViewCloseRequest(sender); };
}

void TFrame2::HideAlternativeView()
{
    TfrmLVAlterBase *old = FAlternativeFrmLV;
    if (!old)
        return;
    dckAltView->hide();
    SetAlternativeFrmLV(nullptr);
    old->OnCloseRequest = nullptr;
    if (auto *view = dynamic_cast<QWidget *>(old)) {
        view->hide();
        // Deletion waits for the event loop because the request to close may come from the view
        // itself, whose code is then still running further up the call stack.
        view->deleteLater();
    }
    if (QAbstractItemView *v = frmLVSyncsManager1->CurrentListView(); v && TLCanFocus(v))
        v->setFocus();
}

// Closes the view by way of the panel's own command where there is one. Of the actions named
// "Details", the first whose TLBoundCommand property holds a QAction is triggered and left to do
// the closing; others of that name are passed over. Without such an action the view is hidden
// directly.
void TFrame2::dckpnlAltViewClose()
{
    for (QAction *item : findChildren<QAction *>(QStringLiteral("Details"))) {
        if (qobject_cast<QAction *>(item->property("TLBoundCommand").value<QObject *>())) {
            item->trigger();
            return;
        }
    }
    HideAlternativeView();
}

void TFrame2::OnAlternativeViewCloseRequest(TfrmLVAlterBase *)
{
    // The sender is not needed, since the panel docks one view at a time.
    dckpnlAltViewClose();
}
