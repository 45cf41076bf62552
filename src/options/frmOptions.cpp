// The frame of the options dialog: the page tree and navigation, the
// once-per-dialog page loaders, Apply / OK / Cancel / Help, the restart after
// a font change and the window's placement in [Options].
#include "options/frmOptions.h"

#include "foundation/TLCommons.h"
#include "options/TColorEdit.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

// The dialog that was constructed last; the QPointer turns null by itself when that dialog is
// destroyed.
QPointer<TTLOptions> TLOptions;

namespace {

// Sizes before scaling: they go through PxlDPI before use, so they must not be compared directly
// with widget sizes.
constexpr int kDesignWidth = 673;
constexpr int kDesignHeight = 635;
constexpr int kTreeDesignWidth = 170;

// One row per page. TabItem is both the page widget's object name and the name that
// OptionRequestedPage is compared with, so renaming one changes what callers must ask for.
struct TPageRow
{
    const char *TabItem;
    const char *Caption;
    // Appended as it stands to the documentation's address, so it carries its own "#"; an empty
    // one opens the documentation without a section.
    const char *Anchor;
    const char *ThemeIcon; // the tree's and header's picture
    QStyle::StandardPixmap FallbackIcon;
};

// Index = TOptionsPage.
const TPageRow kPages[opPageCount] = {
    {"tiDisplay", "General", "#general", "preferences-system", QStyle::SP_ComputerIcon},
    {"tiExploration", "File exploration", "#file-exploration", "system-file-manager", QStyle::SP_DirIcon},
    {"tiColors", "Colors", "#colors", "preferences-desktop-color", QStyle::SP_DesktopIcon},
    {"tiFileColors", "Files and Folders color", "#files-and-folders-color", "preferences-desktop-theme",
     QStyle::SP_FileIcon},
    {"tiFileEdition", "File edition", "#file-edition", "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
    {"tiThumbs", "Thumbnails", "#thumbnails", "image-x-generic", QStyle::SP_FileDialogContentsView},
    {"tiDiff", "Diff", "#diff", "edit-copy", QStyle::SP_FileDialogListView},
    {"tiViewers", "Viewers", "#viewer", "document-preview", QStyle::SP_FileDialogInfoView},
    {"tiFTPManager", "FTP manager", "", "", QStyle::SP_DriveNetIcon},
    {"tiMM", "Multimedia", "", "", QStyle::SP_MediaPlay},
    {"tiOthers", "Others", "", "", QStyle::SP_FileIcon},
    {"tiPluginsManager", "Plugins manager", "", "", QStyle::SP_FileIcon},
};

// An empty ThemeIcon goes straight to the style's picture; otherwise that picture is used only
// when the icon theme has no icon of the name.
QIcon PageIcon(const QWidget *w, int page)
{
    const TPageRow &row = kPages[page];
    const QIcon fallback = w->style()->standardIcon(row.FallbackIcon);
    return *row.ThemeIcon ? QIcon::fromTheme(QLatin1String(row.ThemeIcon), fallback) : fallback;
}

} // namespace

// Without a hook the dialog runs modally until it is closed. With one it is shown without an event
// loop of its own, the hook drives it, and it is rejected afterwards unless the hook has already
// closed it.
void TTLOptions::Run(const std::function<void(TTLOptions &)> &testHook)
{
    if (!testHook) {
        exec();
        return;
    }
    show();
    testHook(*this);
    if (isVisible())
        reject();
}

// BuildFrame has to come before FormCreate, which expands the tree. No page loader runs in either;
// the settings are read into the pages only once the dialog is shown.
TTLOptions::TTLOptions(QWidget *owner) : QDialog(owner)
{
    SaveSections = IniSections({isAllSections});
    setObjectName(QStringLiteral("TLOptions"));
    setWindowTitle(QStringLiteral("Trovelander Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    TLOptions = this;
    BuildFrame();
    FormCreate();
}

TTLOptions::~TTLOptions() = default;

// ---- Building -------------------------------------------------------------------------

QWidget *TTLOptions::NewPage(TOptionsPage page, const char *tabItemName)
{
    auto *w = new QWidget(TCOptions);
    w->setObjectName(QLatin1String(tabItemName));
    // The stack index must equal the TOptionsPage value, because the loaders, the tree nodes and
    // the help anchors all use it as the page number. insertWidget appends when the index is past
    // the end, so the pages have to be created in ascending order without gaps.
    TCOptions->insertWidget(page, w);
    return w;
}

// Creates the pages first, then the tree nodes that refer to them, and connects the signals last.
// The stack makes its first page current as soon as it is added; with the signal already connected
// that would run a loader during construction.
void TTLOptions::BuildFrame()
{
    for (int i = 0; i < opPageCount; ++i)
        FCaptions[i] = QLatin1String(kPages[i].Caption);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setRootIsDecorated(true);
    // A provisional width; FitTreeWidth replaces it once the nodes exist and their captions can be
    // measured.
    FTreeWidth = PxlDPI(kTreeDesignWidth);
    TreeView1->setFixedWidth(FTreeWidth);
    outer->addWidget(TreeView1);

    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto *right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    Image2 = new QLabel(pnlRight);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(PxlDPI(24), PxlDPI(24));
    lblHeader = new QLabel(pnlRight);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont hf = lblHeader->font();
    hf.setPointSize(12);
    hf.setBold(true);
    lblHeader->setFont(hf);
    header->addWidget(Image2);
    header->addWidget(lblHeader, 1);
    right->addLayout(header);
    TCOptions = new QStackedWidget(pnlRight);
    TCOptions->setObjectName(QStringLiteral("TCOptions"));
    right->addWidget(TCOptions, 1);

    auto *buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("&Help"), pnlRight);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    BtnApply = new QPushButton(QStringLiteral("&Apply"), pnlRight);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnOK = new QPushButton(QStringLiteral("&OK"), pnlRight);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlRight);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(BtnApply);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    right->addLayout(buttons);
    outer->addWidget(pnlRight, 1);

    BuildGeneralPage(NewPage(opGeneral, kPages[opGeneral].TabItem));
    BuildExplorationPage(NewPage(opExploration, kPages[opExploration].TabItem));
    BuildColorsPage(NewPage(opColors, kPages[opColors].TabItem));
    BuildFileColorsPage(NewPage(opFileColors, kPages[opFileColors].TabItem));
    BuildFileEditPage(NewPage(opFileEdition, kPages[opFileEdition].TabItem));
    BuildThumbsPage(NewPage(opThumbs, kPages[opThumbs].TabItem));
    BuildDiffPage(NewPage(opDiff, kPages[opDiff].TabItem));
    BuildViewersPage(NewPage(opViewers, kPages[opViewers].TabItem));
    // These pages stay blank and get no tree node; they exist so that every TOptionsPage value has
    // a widget in the stack. FNodes must therefore not be used for a page above opViewers.
    for (int p = opFTPManager; p < opPageCount; ++p)
        NewPage(TOptionsPage(p), kPages[p].TabItem);

    // Pages 2 to 4 belong to "File exploration".
    for (int p = 0; p <= opViewers; ++p) {
        // The loop must go upwards: the node of "File exploration" (page 1) has to exist before
        // pages 2 to 4 are hung under it.
        QTreeWidgetItem *node = p >= opColors && p <= opFileEdition ? new QTreeWidgetItem(FNodes[opExploration])
                                                                    : new QTreeWidgetItem(TreeView1);
        node->setIcon(0, PageIcon(this, p));
        // TreeView1Change reads the page number back from here, so the position of a node in the
        // tree does not matter.
        node->setData(0, Qt::UserRole, p);
        if (!node->parent()) {
            QFont bold = TreeView1->font();
            bold.setBold(true);
            node->setFont(0, bold);
        }
        FNodes[p] = node;
    }

    // Measures FCaptions, not the nodes, whose texts are first set by AdjustNodesText when the
    // dialog is shown.
    FitTreeWidth();

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    // Reacts to the stack and not to the tree, so a page that has no node gets its loader run as
    // well.
    connect(TCOptions, &QStackedWidget::currentChanged, this, [this](int page) { RunPageLoader(page); });
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    FLang = new TTLLanguageController(this);
    // The hints are fetched again in the new language, then the node texts, the tree's width and
    // the header follow through AdjustNodesText.
    connect(FLang, &TTLLanguageController::DKLangLanguageChanged, this, [this] {
        for (QLineEdit *mask : {edFileCOlor, edFileEditExt, edFileExtToForceViewMode})
            if (mask)
                mask->setToolTip(TLText("TLCommMaskHint"));
        AdjustNodesText();
    });
    // Sets the first hints, since the handler above acts only on a change of language. An edit
    // that does not exist is skipped.
    for (QLineEdit *mask : {edFileCOlor, edFileEditExt, edFileExtToForceViewMode})
        if (mask)
            mask->setToolTip(TLText("TLCommMaskHint"));
}

QRect TTLOptions::FitPlacement(int32_t left, int32_t top, int32_t width, int32_t height, const QSize &designSize,
                               const QRect &virtualDesktop)
{
    // A missing width or height is replaced on its own: a stored 800 by 0 becomes 800 by the
    // design height.
    if (width <= 0)
        width = designSize.width();
    if (height <= 0)
        height = designSize.height();
    TDesktopGeometry desktop;
    desktop.VirtualDesktop = virtualDesktop;
    // The whole desktop also stands in for the first monitor, so the placement is fitted to the
    // full area and not to one screen of it.
    desktop.FirstMonitor = virtualDesktop;
    FitMainWindowPlacement(left, top, width, height, desktop);
    return QRect(left, top, width, height);
}

// Works out size and position before the first show. The values start at 0, which counts as
// "nothing stored" both when there is no settings file and when the read leaves them untouched.
void TTLOptions::FormCreate()
{
    FDesignSize = QSize(PxlDPI(kDesignWidth), PxlDPI(kDesignHeight));
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool maximized = false;
    if (!TLIniFilePath.isEmpty())
        GetWindowPlacementFromIni(QStringLiteral("Options"), left, top, width, height, maximized, nullptr);
    // Both sizes are needed for the stored position to count; with one missing, the dialog is
    // centred instead of being placed at left and top.
    const bool stored = width > 0 && height > 0;
    const QRect r = FitPlacement(left, top, width, height, FDesignSize, MainWindowDesktopGeometry().VirtualDesktop);
    resize(r.size());
    if (stored) {
        move(r.topLeft());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Never placed before: centred on the screen.
        const QRect avail = screen->availableGeometry();
        // On a free area of 1920 by 1040 at the origin the centre is (959, 519); a dialog of 673
        // by 635 then goes to (623, 202). The window frame is not counted.
        move(avail.center() - QPoint(r.width() / 2, r.height() / 2));
    }
    // Comes after the resize and the move, so that leaving the maximized state has a normal size
    // and place to return to.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    TreeView1->expandAll();
    FLoaded.fill(false);
}

// ---- Showing and navigation ---------------------------------------------------------------

void TTLOptions::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A show event comes again whenever the dialog is hidden and shown; without the flag the
    // second one would throw the user back to the General page.
    if (!FShownOnce) {
        FShownOnce = true;
        TntFormShow();
    }
}

// Runs once, at the first show: skins the controls, picks the page to open, fills in the node
// texts and loads the page on view. A requested page with a tree node is shown alone with the tree
// hidden; otherwise the tree stays and General is opened.
void TTLOptions::TntFormShow()
{
    SkinChildComponents(this);
    // The focused node in the skin's focus colours.
    QPalette treePalette = TreeView1->palette();
    treePalette.setColor(QPalette::Highlight, ThemeColorToQColor(GetThemeColor(ccFocusedBackground)));
    treePalette.setColor(QPalette::HighlightedText, ThemeColorToQColor(GetThemeColor(ccFocusedText)));
    TreeView1->setPalette(treePalette);
    // Without the documentation's address there is no page to open.
    btnHelp->setVisible(!TLText("TLWebSiteDocPreferences").isEmpty());
    // Stays -1 when no page was asked for or the name matches no row; both cases open General.
    int page = -1;
    if (!OptionRequestedPage.isEmpty()) {
        for (int p = 0; p < opPageCount; ++p)
            if (OptionRequestedPage == QLatin1String(kPages[p].TabItem))
                page = p;
    }
    if (page >= 0 && page <= opViewers) {
        TreeView1->setCurrentItem(FNodes[page]);
        // Taken before the tree goes, so the window shrinks by exactly the tree's width and the
        // page keeps its size: 673 with a tree of 170 becomes 503.
        const int fullWidth = width();
        TreeView1->hide();
        // From here on AdjustNodesText leaves FTreeWidth alone, because FormClose has to add back
        // the same width that is subtracted below.
        FTreeHiddenForPage = true;
        // Makes the layout work out its minimum size without the tree first; the old, larger
        // minimum could otherwise hold the window back from shrinking.
        layout()->activate();
        resize(fullWidth - FTreeWidth, height());
        OptionRequestedPage.clear();
    } else {
        if (TLCanFocus(TreeView1))
            TreeView1->setFocus();
        if (TreeView1->currentItem() != FNodes[opGeneral])
            TreeView1->setCurrentItem(FNodes[opGeneral]);
    }
    AdjustNodesText();
    // General is the stack's current page from the start, so opening it emits no currentChanged
    // and its loader has to be called here. For another requested page the signal has already
    // called it.
    RunPageLoader(TCOptions->currentIndex());
}

// Sets the width of the tree from the longest caption, never below the scaled design width. It
// also updates FTreeWidth, which hiding and restoring the tree rely on.
void TTLOptions::FitTreeWidth()
{
    // As wide as the longest caption (bold for the root nodes).
    QFont bold = TreeView1->font();
    bold.setBold(true);
    int widest = 0;
    for (int p = 0; p <= opViewers; ++p) {
        const bool child = FNodes[p]->parent() != nullptr;
        const QFontMetrics fm(child ? TreeView1->font() : bold);
        // A child sits one indentation deeper than a root node. With an indentation of 20 and an
        // icon of 16, a child caption of 100 pixels needs 100 + 40 + 16 = 156; at a scale of 1 the
        // margin of 24 makes that 180, which beats the 170 of the design.
        widest = qMax(widest, fm.horizontalAdvance(FCaptions[p]) + (child ? 2 : 1) * TreeView1->indentation() +
                                  TreeView1->style()->pixelMetric(QStyle::PM_SmallIconSize));
    }
    FTreeWidth = qMax(PxlDPI(kTreeDesignWidth), widest + PxlDPI(24));
    TreeView1->setFixedWidth(FTreeWidth);
}

void TTLOptions::AdjustNodesText()
{
    for (int p = 0; p <= opViewers; ++p)
        FNodes[p]->setText(0, FCaptions[p]);
    if (!FTreeHiddenForPage)
        FitTreeWidth();
    // The header shows a copy of the current node's text, so it has to be refreshed after the
    // nodes are renamed.
    TreeView1Change();
}

void TTLOptions::TreeView1Change()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    // With no current node the header and the page stay as they are.
    if (!node)
        return;
    const int page = node->data(0, Qt::UserRole).toInt();
    Image2->setPixmap(PageIcon(this, page).pixmap(Image2->size()));
    lblHeader->setText(node->text(0));
    if (TCOptions->currentIndex() != page)
        TCOptions->setCurrentIndex(page); // runs the page's loader
}

int32_t TTLOptions::ActivePage() const
{
    return TCOptions->currentIndex();
}

// Pages with a node are selected through the tree, so that the highlight, the header and the stack
// change together. The others switch the stack directly, and a number outside the range is
// ignored.
void TTLOptions::SelectPage(int32_t page)
{
    if (page >= 0 && page <= opViewers)
        TreeView1->setCurrentItem(FNodes[page]);
    else if (page >= 0 && page < opPageCount)
        TCOptions->setCurrentIndex(page);
}

// Reached from the stack's currentChanged and once from TntFormShow. BtnApplyClick later skips
// each page whose FLoaded entry is still false, so a page without a loader call here is never
// applied.
void TTLOptions::RunPageLoader(int32_t page)
{
    switch (page) {
    case opGeneral:
        TSAffichageShow();
        break;
    case opExploration:
        TSExplorateursShow();
        break;
    case opColors:
        TSCouleursShow();
        break;
    case opFileColors:
        TSFichiersShow();
        break;
    case opFileEdition:
        TSFileEditShow();
        break;
    case opThumbs:
        TSVignettesShow();
        break;
    case opDiff:
        TScomparateurShow();
        break;
    case opViewers:
        TSVisionneusesShow();
        break;
    default:
        // The settings-free pages only remember that they were shown.
        if (page >= 0 && page < opPageCount)
            FLoaded[page] = true;
        break;
    }
}

// Enabling the button does more than allow a click: BtnOKClick takes it as the sign that there are
// edits to apply.
void TTLOptions::SimpleApplyEnable()
{
    BtnApply->setEnabled(true);
}

// ---- Apply, OK, Cancel, Help -----------------------------------------------------------------

bool TTLOptions::NeedsRestart(bool generalLoaded, bool custFontChecked, bool storedUseSystem, const QString &shownFont,
                              int32_t shownSize, const QString &storedFont, int32_t storedSize)
{
    // A General page that was never loaded has controls that do not show the stored font, so
    // comparing them would mean nothing.
    if (!generalLoaded)
        return false;
    // Checked means "custom font": it differs from the stored choice when
    // the stored choice is the system font.
    if (custFontChecked != storedUseSystem)
        return false;
    // Font names that differ only in case are the same font: "Sans" 10 against a stored "sans" 10
    // gives false, "Sans" 11 gives true.
    return shownFont.compare(storedFont, Qt::CaseInsensitive) != 0 || shownSize != storedSize;
}

// The order matters: the General page comes first because its question can drop its edits, then
// the other loaded pages are applied, the host is told, the settings are written, and a restart
// comes last.
void TTLOptions::BtnApplyClick()
{
    bool restart = false;
    if (FLoaded[opGeneral]) {
        // Must be worked out before ApplyGeneralPage, while the stored font values can still be
        // compared with those shown.
        restart = NeedsRestart(true, chkUseCustFont->isChecked(), GUIFontUseSystem, cbFontName->currentText(),
                               spnFontSize->value(), GUIFont, GUIFontSize);
        bool writeGeneral = true;
        // The question appears only when a restart is needed, and any answer but OK, closing the
        // box included, counts as a refusal.
        if (restart && MessageBox(TLText("TLPrefsNeedARestart"), MB_OKCANCEL | MB_ICONWARNING) != mrOk) {
            // Only the General page's edits are dropped: the page shows the
            // stored values again and the other pages are still applied.
            restart = false;
            writeGeneral = false;
            LoadGeneralControls();
        }
        if (writeGeneral)
            ApplyGeneralPage(restart);
    }
    // A page that was never opened is skipped here and below: its controls were not filled from
    // the settings, and applying them would overwrite stored values with blanks or defaults.
    if (FLoaded[opExploration])
        ApplyExplorationPage();
    if (FLoaded[opColors])
        ApplyColorsPage();
    if (FLoaded[opFileColors])
        ApplyFileColorsPage();
    if (FLoaded[opFileEdition])
        ApplyFileEditPage();
    if (FLoaded[opThumbs])
        ApplyThumbsPage();
    if (FLoaded[opDiff])
        ApplyDiffPage();
    if (FLoaded[opViewers])
        ApplyViewersPage();

    // The host is called after all pages are applied, so it sees the new values together, and
    // before the file is written, so a failed save does not keep it from using them.
    if (CallBackApplySettings)
        CallBackApplySettings(this);
    if (CallBackRefreshLists)
        CallBackRefreshLists(this);

    QString why;
    // Without a settings file nothing is written and no message appears, as the path is tested
    // before SaveSettings is called.
    if (!TLIniFilePath.isEmpty() && !SaveSettings(TLIniFilePath, SaveSections, &why))
        // The changes are in force all the same; the user must learn that the
        // next start will not have them.
        MessageBox(TLFillPercentS(TLText("TLPrefsNotSaved"), {why}), MB_OK | MB_ICONERROR);
    // Comes after the loaders and appliers, which may have touched the controls. It also keeps a
    // following OK from applying the same edits again.
    BtnApply->setEnabled(false);
    raise();
    activateWindow();

    // Only after the save, so that the new copy finds the new font in the settings file when it
    // starts.
    if (restart) {
        // "-New": this copy still answers hand-overs while it ends, so the
        // new one must not hand its start over to it.
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList args{QStringLiteral("-New")};
        if (OnStartDetached)
            OnStartDetached(self, args);
        else
            QProcess::startDetached(self, args);
        // Quitting only asks the application to end and returns here, so after an OK the dialog
        // still goes on to accept().
        if (OnQuit)
            OnQuit();
        else
            QCoreApplication::quit();
    }
}

// Closes the dialog whatever the outcome of Apply, even when the user refused the restart or the
// save failed.
void TTLOptions::BtnOKClick()
{
    if (BtnApply->isEnabled())
        BtnApplyClick();
    accept();
}

// Writes no page, but values that an earlier Apply put in force are not taken back.
void TTLOptions::BtnCancelClick()
{
    reject();
}

// A number outside the table gives an empty anchor, as do the pages whose row has none.
QString TTLOptions::PageAnchor(int32_t page)
{
    return page >= 0 && page < opPageCount ? QLatin1String(kPages[page].Anchor) : QString();
}

// For page 2 this is the documentation's address followed by "#colors".
QUrl TTLOptions::HelpUrl(int32_t page) const
{
    return QUrl(TLText("TLWebSiteDocPreferences") + PageAnchor(page));
}

void TTLOptions::btnHelpClick()
{
    if (TLText("TLWebSiteDocPreferences").isEmpty())
        return; // no address, nothing to open
    const QUrl url = HelpUrl(ActivePage());
    // The hook receives the address unchecked; the test for a usable one guards only the desktop's
    // own opener.
    if (OnOpenUrl)
        OnOpenUrl(url);
    else if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

// ---- Closing -----------------------------------------------------------------------------------

void TTLOptions::done(int result)
{
    // OK, Cancel and the window's close button all end in done(), so the placement is stored in
    // each case. It is taken before QDialog::done, which hides the dialog and ends its event loop.
    FormClose();
    QDialog::done(result);
}

void TTLOptions::FormClose()
{
    // done() can be called more than once; a second pass must not store the placement again.
    if (FClosed)
        return;
    FClosed = true;
    if (FTreeHiddenForPage) {
        // The placement stored is that of the whole dialog.
        hide();
        // Undoes the steps of TntFormShow. The width is read before the tree returns, since
        // activating the layout may widen the window by itself: 503 plus a tree of 170 gives 673
        // again.
        const int narrowWidth = width();
        TreeView1->show();
        layout()->activate();
        resize(narrowWidth + FTreeWidth, height());
        FTreeHiddenForPage = false;
    }
    // Tested only after the tree is back, so the dialog regains its full width even when there is
    // no file to store it in.
    if (TLIniFilePath.isEmpty())
        return;
    try {
        SaveWindowPlacementToIni(QStringLiteral("Options"), this, nullptr);
    } catch (const Exception &e) {
        // A placement that cannot be stored never keeps the dialog open: it
        // opens where it did last time.
        qWarning().noquote() << QStringLiteral("The options dialog's placement was not saved: %1").arg(e.Message());
    }
}

// Only observes: each event is still handed on to QDialog. The viewports are compared, not the
// lists, because an item view receives its mouse events there.
bool TTLOptions::eventFilter(QObject *watched, QEvent *e)
{
    // The row editors follow the mouse over their lists; leaving a list for
    // its own row editor keeps the editor.
    auto follow = [e](QAbstractItemView *view, const std::function<void(int32_t)> &hover) {
        QWidget *viewport = view->viewport();
        // Over the empty space below the last row indexAt gives an invalid index, whose row is -1,
        // the same value that reports leaving the list.
        if (e->type() == QEvent::MouseMove)
            hover(view->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint()).row());
        else if (e->type() == QEvent::Leave && !viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())))
            hover(-1);
    };
    // The lists are tested for null first, as events can arrive before their pages have been
    // built.
    if (lbFileColorValue && watched == lbFileColorValue->viewport())
        follow(lbFileColorValue, [this](int32_t row) { lbFileColorValueHover(row); });
    else if (lvFileViewMode && watched == lvFileViewMode->viewport())
        follow(lvFileViewMode, [this](int32_t row) { lvFileViewModeHover(row); });
    else if (watched == pnlThumbPreview && e->type() == QEvent::Resize && FThumbHandlerAttached)
        UpdateFakeThumbSizePos();
    return QDialog::eventFilter(watched, e);
}

// The hook is looked up at each click, so it may be set after the edit was wired. Without it the
// colour dialog gets this window as its parent, and a cancel leaves the edit's colour as it was.
void TTLOptions::WireColorEdit(TColorEdit *edit)
{
    edit->Chooser = [this](const QColor &current) {
        return OnChooseColor ? OnChooseColor(current) : QColorDialog::getColor(current, this);
    };
}

void TTLOptions::Beep()
{
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

// The test value wins over the screen. A screen reporting 120.3 gives 120; with no screen, or a
// result that is not positive, 96 is returned, so callers can divide by it.
int32_t TTLOptions::ScreenDpi() const
{
    if (ScreenDpiForTests > 0)
        return ScreenDpiForTests;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return dpi > 0 ? dpi : 96;
}

// Returns the chosen file, or an empty string when the user cancels. The hook gets the folder
// exactly as passed in, before the check below replaces it.
QString TTLOptions::OpenDialog(const QString &initialFolder)
{
    if (OnChooseFile)
        return OnChooseFile(initialFolder);
    QString folder = initialFolder;
    // A blank name, a missing folder or a path to a file would give the dialog no usable start, so
    // it opens where programs are usually found.
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        folder = QStringLiteral("/usr/bin");
    QFileDialog dialog(this, QString(), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    // Added to the dialog's existing filter, so the other kinds of entry stay visible.
    if (ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
