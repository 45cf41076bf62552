// The viewer frame: construction, destruction, the toolbars, the current-file
// bar, text scale, the option toggles and the small tables.
#include "viewer/frmViewer.h"
#include "viewer/meta/TLMetadataReader.h"

#include "media/TLPlayListsMngr.h"
#include "media/frmMMPlayerDS.h"
#include "options/frmOptions.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "ui/TLPathCompact.h"
#include "ui/TLSkins.h"
#include "ui/TLTextScale.h"
#include "viewer/TLATViewer.h"
#include "viewer/frameFolderStats.h"
#include "viewer/frmViewerIni.h"
#include "viewer/maps/TLMapsSettings.h"
#include "viewer/render/TLImageView.h"
#include "viewer/render/frmSumatraTL.h"
#include "viewer/search/TLViewerSearch.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Builds one action owned by the given widget. An empty hint makes the caption the tool tip but
// leaves the status tip empty, and an empty key sets no shortcut. The action is attached to no
// toolbar or widget here, so its shortcut works only once the caller passes it to some
// addAction().
QAction *MakeAction(QWidget *owner, const char *name, const QString &caption, const QString &hint,
                    const QKeySequence &key = QKeySequence())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint);
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

} // namespace

TFrmViewerRenderers::~TFrmViewerRenderers() = default;
// The base set hands the playlist straight back to the frame, so a frame with no renderers of its
// own still opens it by its own OpenPlaylist().
bool TFrmViewerRenderers::OpenPlaylist(TFrmViewer &frame, const QString &path)
{
    return frame.OpenPlaylist(path);
}
// The base set has nothing to do once a renderer is shown.
void TFrmViewerRenderers::RendererShown(TFrmViewer &, TTLViewerMode, const QString &) {}

// ---------------------------------------------------------------------------
// Construction and destruction

TFrmViewer::TFrmViewer(QWidget *parent) : QWidget(parent), FRenderers(std::make_unique<TFrmViewerRenderers>())
{
    // The order of this constructor matters. The widgets are built first and the settings are
    // applied afterwards, because the settings callbacks use SpDockPnlPlaylist and
    // ApplyTextScale() uses the toolbar, the current-file bar and the folder statistics without
    // testing for null.
    setObjectName(QStringLiteral("FrmViewer"));
    InitViewerExtensionLists();

    // The size counts only together with a family: with an empty GUIFont the inherited font stays
    // as it is, even if GUIFontSize is set. Child widgets inherit this font from the frame.
    if (!TrovelanderSetting::GUIFont.isEmpty()) {
        QFont f = font();
        f.setFamily(TrovelanderSetting::GUIFont);
        if (TrovelanderSetting::GUIFontSize > 0)
            f.setPointSize(TrovelanderSetting::GUIFontSize);
        setFont(f);
    }

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    SpTBXMenuBar = new QMenuBar(this);
    SpTBXMenuBar->setObjectName(QStringLiteral("SpTBXMenuBar"));
    // Keeps the menu bar inside this layout. A desktop with a global menu bar would otherwise take
    // it out of the frame.
    SpTBXMenuBar->setNativeMenuBar(false);
    SpTBXMenuFile = SpTBXMenuBar->addMenu(TLText("frmViewerSpTBXMenuFile"));
    SpTBXMenuFile->setObjectName(QStringLiteral("SpTBXMenuFile"));
    SpTBXMenuEdit = SpTBXMenuBar->addMenu(TLText("frmViewerSpTBXMenuEdit"));
    SpTBXMenuEdit->setObjectName(QStringLiteral("SpTBXMenuEdit"));
    SpTBXMenuOpenWith = SpTBXMenuBar->addMenu(TLText("frmViewerSpTBXMenuOpenWith"));
    SpTBXMenuOpenWith->setObjectName(QStringLiteral("SpTBXMenuOpenWith"));
    lay->addWidget(SpTBXMenuBar);
    // CreateToolbar() fills TBXTbVwMain and CreateCurFileBar() fills PnlCurFile, so each call has
    // to come before the addWidget() that uses its result.
    CreateToolbar();
    lay->addWidget(TBXTbVwMain);
    CreateCurFileBar();
    lay->addWidget(PnlCurFile);

    // Renderers (or the folder statistics) on the left, the metadata pane on
    // the right.
    SpSplitterViewers = new QSplitter(Qt::Horizontal, this);
    SpSplitterViewers->setObjectName(QStringLiteral("SpSplitterViewers"));
    // Neither side can be dragged down to zero width, so a pane goes away only by being hidden.
    SpSplitterViewers->setChildrenCollapsible(false);
    auto *left = new QWidget(SpSplitterViewers);
    left->setObjectName(QStringLiteral("SpPnlLeft"));
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    leftLay->setSpacing(0);
    pnlMainViewFile = new QWidget(left);
    pnlMainViewFile->setObjectName(QStringLiteral("pnlMainViewFile"));
    auto *fileLay = new QVBoxLayout(pnlMainViewFile);
    fileLay->setContentsMargins(0, 0, 0, 0);
    fileLay->setSpacing(0);
    // Notice line above the view, hidden until it has something to say; StandInNotice() reads it
    // back. Plain text keeps characters such as < in a message from being taken as markup.
    lblStandIn = new QLabel(pnlMainViewFile);
    lblStandIn->setObjectName(QStringLiteral("lblStandIn"));
    lblStandIn->setTextFormat(Qt::PlainText);
    lblStandIn->setWordWrap(true);
    lblStandIn->setAlignment(Qt::AlignCenter);
    lblStandIn->setMargin(6);
    lblStandIn->hide();
    fileLay->addWidget(lblStandIn);
    ATViewer1 = new TTLATViewer(pnlMainViewFile);
    ATViewer1->setObjectName(QStringLiteral("ATViewer1"));
    ATViewer1->hide();
    fileLay->addWidget(ATViewer1, 1);
    leftLay->addWidget(pnlMainViewFile, 1);
    // Shares the left column with pnlMainViewFile at the same stretch. A hidden widget takes no
    // room in a layout, so whichever of the two is shown alone gets the full height.
    frameFolderStats1 = new TframeFolderStats(left);
    frameFolderStats1->hide();
    leftLay->addWidget(frameFolderStats1, 1);
    SpSplitterViewers->addWidget(left);
    dckpnlMetadata = new QWidget(SpSplitterViewers);
    dckpnlMetadata->setObjectName(QStringLiteral("dckpnlMetadata"));
    auto *metaLay = new QVBoxLayout(dckpnlMetadata);
    metaLay->setContentsMargins(0, 0, 0, 0);
    metaLay->setSpacing(0);
    SpSplitterViewers->addWidget(dckpnlMetadata);
    // With stretch 1 against 0, the width gained when the frame grows goes to the renderers and
    // the metadata pane keeps its own.
    SpSplitterViewers->setStretchFactor(0, 1);
    SpSplitterViewers->setStretchFactor(1, 0);
    lay->addWidget(SpSplitterViewers, 1);
    // The buttons of the folder statistics run the same handlers as the toolbar's detach and exit
    // commands, so both ways behave alike.
    connect(frameFolderStats1->btnDetach, &QAbstractButton::clicked, this, [this] { TBXItDetachClick(); });
    connect(frameFolderStats1->btnClose, &QAbstractButton::clicked, this, [this] { TBXItExitClick(); });

    pnlStatusBars = new QWidget(this);
    pnlStatusBars->setObjectName(QStringLiteral("pnlStatusBars"));
    auto *stbLay = new QVBoxLayout(pnlStatusBars);
    stbLay->setContentsMargins(0, 0, 0, 0);
    stbLay->setSpacing(0);
    // Walks over the addresses of the two members, so each new row is stored in stb1 or stb2
    // itself. The names below can be set only after this loop has run.
    for (QWidget **row : {&stb1, &stb2}) {
        *row = new QWidget(pnlStatusBars);
        auto *rowLay = new QHBoxLayout(*row);
        rowLay->setContentsMargins(4, 1, 4, 1);
        rowLay->setSpacing(8);
        stbLay->addWidget(*row);
    }
    stb1->setObjectName(QStringLiteral("stb1"));
    stb2->setObjectName(QStringLiteral("stb2"));

    // Each area adds its controls; the order fixes the status bar's order
    // (lexer, then code page) and lets the Edit menu take the find and lexer
    // items.
    CreateCodeViewParts();
    CreateSearchParts();
    // CreateSearchParts() may leave no panel. If there is one, adding it here puts it between the
    // splitter and the status bars, since the layout stacks widgets in the order they are added.
    if (pnlSearch)
        lay->addWidget(pnlSearch);
    lay->addWidget(pnlStatusBars);
    CreateEditMenus();
    CreateStatusBar();
    CreateMetadataPane();
    CreateMapPanel();
    CreateRendererParts();
    CreatePlayer();
    CreatePlaylistPane();

    // Both events lead to one handler because the position and the selection are saved together.
    // The lambdas hold this frame, which is why the destructor clears them.
    ATViewer1->OnPositionChanged = [this](QObject *) { OnViewPositionChanged(); };
    ATViewer1->OnSelectionChange = [this](QObject *) { OnViewPositionChanged(); };

    ATFileNotification = new QFileSystemWatcher(this);
    ATFileNotification->setObjectName(QStringLiteral("ATFileNotification"));
    connect(ATFileNotification, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &p) { OnWatchedPathChanged(p); });
    connect(ATFileNotification, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString &p) { OnWatchedPathChanged(p); });
    FReloadCheckTimer = new QTimer(this);
    FReloadCheckTimer->setObjectName(QStringLiteral("FReloadCheckTimer"));
    // The timer fires once for each start. If another window is active at that moment nothing is
    // reloaded, and no further check comes until the timer is started again.
    FReloadCheckTimer->setSingleShot(true);
    FReloadCheckTimer->setInterval(250);
    connect(FReloadCheckTimer, &QTimer::timeout, this, [this] {
        if (isActiveWindow())
            ReloadIfNeeded();
    });

    // FRenderers already holds the base set from the initializer list, so it can be asked here.
    // SetRenderers() asks again when the set is exchanged.
    TBXItModeSumatraPDF->setVisible(FRenderers->PdfViewerExists());
    FVersionInfo = QCoreApplication::applicationVersion();

    // Settings: the first frame of the process reads [QuickView]; the
    // record is written back when the frame goes.
    if (!ViewerIniKeeper) {
        // The callbacks let the settings code reach this frame's widgets without knowing the
        // frame. They capture this, so they may be used only while the frame lives. A later frame
        // finds the record present and just applies it to its own widgets.
        TViewerIniHost host;
        host.UpdateViewerSettings = [this] { UpdateViewerSettings(); };
        host.PlaylistPanelWidth = [this] { return int32_t(SpDockPnlPlaylist->width()); };
        // The width from the settings is held at 60 or more: a stored 20 gives 60 and a stored 250
        // stays 250. The height is left alone.
        host.SetPlaylistPanelWidth = [this](int32_t w) { SpDockPnlPlaylist->resize(std::max(60, w), SpDockPnlPlaylist->height()); };
        LoadFromIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("QuickView"), host);
    } else
        UpdateViewerSettings();
    if (ViewerIniKeeper) {
        QList<TMMSelection> order;
        // The built-in order is replaced only when the whole setting parses. Otherwise
        // FMMFrmwrkOrder keeps what it held before.
        if (TFrmViewerIni::ParseMMFrameworkOrder(ViewerIniKeeper->ViMMFrameworkOrder, order)) {
            FMMFrmwrkOrder.clear();
            for (TMMSelection s : order)
                FMMFrmwrkOrder.push_back(uint8_t(s));
        }
        OpenWithModeIni = ViewerIniKeeper->ViOpenWithMode;
        // setChecked() does not emit triggered, so showing the stored states here does not run the
        // click handlers, which would write the record and update the view again.
        TBXItNonVisibleChar->setChecked(ViewerIniKeeper->ViTextPrintNonVisible);
        TBXItWordWrap->setChecked(ViewerIniKeeper->ViTextWrap);
        TBXItShowMinimapOnCode->setChecked(ViewerIniKeeper->ViShowMinimapOnCodeView);
        FModeToUse = ViewerIniKeeper->ViModeToUse;
    }

    // The widgets were built for 100 percent, so 100 is the old scale in both calls. A system
    // scale other than 100 wins and the font size is then not counted as well. Without one, the
    // font size is measured against 9 points: size 12 gives 12 * 100 / 9 = 133 percent, with the
    // fraction cut off.
    const int32_t scale = TTextScaleMonitor::Instance().GetCurrentScale();
    if (scale != 100)
        ApplyTextScale(100, scale);
    else if (TrovelanderSetting::GUIFontSize != 9 && TrovelanderSetting::GUIFontSize > 0)
        ApplyTextScale(100, TrovelanderSetting::GUIFontSize * 100 / 9);
}

// Everything here needs the child widgets, which QWidget deletes only after this body has ended:
// the saved state comes from the toggles, the player and the playlist panel, and the view is still
// there to have its events cleared.
TFrmViewer::~TFrmViewer()
{
    // The reader is shared through Instance() and does not end with this frame, so a request still
    // pending for the frame is withdrawn first.
    if (FMetadataPending)
        TTLMetadataReader::Instance().Cancel(this);
    if (TLPlaylistManager()->Count() > 0 && FKillFilesOnDestroy)
        KillFilesViewedInTmp(TLPlaylistManager()->FilePathsAsStrings());
    // A record without a file name has nowhere to be written, so it is skipped.
    if (ViewerIniKeeper && !ViewerIniKeeper->FileName().isEmpty()) {
        TViewerIniHost host;
        // Copies the live state into the record at the time of saving. The player's choices and
        // OpenWithModeIni are not written to the record when they change in the code here, so
        // leaving a field out of this list would lose the user's last choice.
        host.TakeCurrentState = [this](TFrmViewerIni &ini) {
            ini.ViShowMinimapOnCodeView = TBXItShowMinimapOnCode->isChecked();
            if (TBXItShowInfo)
                ini.ViMMShowMetadataPane = TBXItShowInfo->isChecked();
            ini.ViOpenWithMode = OpenWithModeIni;
            ini.ViMMAudioVisualizer = int32_t(frmMMPlayer1->AudioVisualType());
            ini.ViMMAudioVisShowPresetName = frmMMPlayer1->AudioVisBeatDropShowPresetName();
            ini.ViMMRepeat = frmMMPlayer1->RepeatList;
        };
        host.PlaylistPanelWidth = [this] { return int32_t(SpDockPnlPlaylist->width()); };
        SaveToIni(QStringLiteral("QuickView"), host);
    }
    // Ends the helper processes given to AssignToJob(). The QPointer is null for a process object
    // that was deleted in the meantime, so those are passed over. The wait is limited to one
    // second each, so two processes that do not end can hold the closing up for about two seconds.
    for (const QPointer<QProcess> &p : FJobProcesses)
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
    // The view's events point at us; nothing may call them on the way out.
    ATViewer1->OnPositionChanged = nullptr;
    ATViewer1->OnSelectionChange = nullptr;
}

// Builds the mode items from a table, then a separator, then the plain commands. ListViewerModes()
// relies on this layout: it reads the toolbar from the start and stops at the first separator, so
// a mode added after it would be missing from the options dialog.
void TFrmViewer::CreateToolbar()
{
    TBXTbVwMain = new QToolBar(this);
    TBXTbVwMain->setObjectName(QStringLiteral("TBXTbVwMain"));
    auto *group = new QActionGroup(this);
    // The viewer shows one mode at a time: checking one item unchecks the one that was checked
    // before.
    group->setExclusive(true);
    // One row per mode item. Field is the address of the member that receives the new action, an
    // empty Hint means that the caption serves as the tool tip, and a null Click leaves the item
    // without a handler.
    struct TItem
    {
        QAction **Field;
        const char *Name;
        const char *Caption;
        const char *Hint;
        QKeySequence Key;
        void (TFrmViewer::*Click)(QObject *);
    };
    const TItem items[] = {
        {&TBXItModeText, "TBXItModeText", "frmViewerTBXItModeText", "frmViewerTBXItModeTextHint",
         QKeySequence(Qt::ALT | Qt::Key_T), &TFrmViewer::TBXItModeTextClick},
        {&TBXItModeBinaire, "TBXItModeBinaire", "frmViewerTBXItModeBinaire", "frmViewerTBXItModeBinaireHint",
         QKeySequence(Qt::ALT | Qt::Key_B), &TFrmViewer::TBXItModeBinaireClick},
        {&TBXItModeHexa, "TBXItModeHexa", "frmViewerTBXItModeHexa", "frmViewerTBXItModeHexaHint",
         QKeySequence(Qt::ALT | Qt::Key_H), &TFrmViewer::TBXItModeHexaClick},
        {&TBXItModeUnicode, "TBXItModeUnicode", "frmViewerTBXItModeUnicode", "frmViewerTBXItModeUnicodeHint",
         QKeySequence(Qt::ALT | Qt::Key_U), &TFrmViewer::TBXItModeUnicodeClick},
        {&TBXItModeUHex, "TBXItModeUHex", "frmViewerTBXItModeUHex", "frmViewerTBXItModeUHexHint",
         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_U), &TFrmViewer::TBXItModeUHexClick},
        {&TBXItModeRtf, "TBXItModeRtf", "frmViewerTBXItModeRtf", "frmViewerTBXItModeRtfHint",
         QKeySequence(Qt::ALT | Qt::Key_R), &TFrmViewer::TBXItModeRtfClick},
        {&TBXItModeMM, "TBXItModeMM", "frmViewerTBXItModeMM", "frmViewerTBXItModeMMHint",
         QKeySequence(Qt::ALT | Qt::Key_M), &TFrmViewer::TBXItModeMMClick},
        {&TBXItModeOLE, "TBXItModeOLE", "frmViewerTBXItModeOLE", "frmViewerTBXItModeOLEHint",
         QKeySequence(Qt::ALT | Qt::Key_O), &TFrmViewer::TBXItModeOLEClick},
        {&TBXItModeWeb, "TBXItModeWeb", "frmViewerTBXItModeWeb", "frmViewerTBXItModeWebHint",
         QKeySequence(Qt::ALT | Qt::Key_E), &TFrmViewer::TBXItModeWebClick},
        {&TBXItModeSumatraPDF, "TBXItModeSumatraPDF", "frmViewerTBXItModeSumatraPDF",
         "frmViewerTBXItModeSumatraPDFHint", QKeySequence(), &TFrmViewer::TBXItModeSumatraPDFClick},
        {&TBXItModeWLX, "TBXItModeWLX", "frmViewerTBXItModeWLX", "frmViewerTBXItModeWLXHint",
         QKeySequence(Qt::ALT | Qt::Key_A), &TFrmViewer::TBXItModeWLXClick},
        {&SpTBXItModeCarousel, "SpTBXItModeCarousel", "frmViewerSpTBXItModeCarousel", "", QKeySequence(), nullptr},
    };
    for (const TItem &it : items) {
        // The empty hint is passed on as an empty string rather than looked up as a text key, so
        // that MakeAction() falls back to the caption.
        QAction *a = MakeAction(this, it.Name, TLText(it.Caption), *it.Hint ? TLText(it.Hint) : QString(), it.Key);
        a->setCheckable(true);
        group->addAction(a);
        TBXTbVwMain->addAction(a);
        *it.Field = a;
        if (it.Click) {
            // Copied out of the row because the table is local to this function, while the lambda
            // runs long after it has returned.
            const auto click = it.Click;
            connect(a, &QAction::triggered, this, [this, a, click] { (this->*click)(a); });
        }
    }
    // Texts follow a language change.
    auto *lang = new TTLLanguageController(this);
    for (const TItem &it : items) {
        // The text keys are registered, not the finished texts, so the controller can look them up
        // again in the new language. A row without a hint registers its caption key for the tool
        // tip, which matches the fallback in MakeAction().
        lang->AddProperty(*it.Field, "text", QString::fromLatin1(it.Caption));
        lang->AddProperty(*it.Field, "toolTip", QString::fromLatin1(*it.Hint ? it.Hint : it.Caption));
    }
    connect(lang, &TTLLanguageController::DKLangLanguageChanged, this, [this] { UpdateGUIInfoAndMenu(); });
    // No lister plug-ins exist here, and the carousel has no view of its own.
    TBXItModeWLX->setVisible(false);
    // Hidden items also drop out of ListViewerModes(), so the options dialog does not offer them.
    SpTBXItModeCarousel->setVisible(false);

    TBXTbVwMain->addSeparator();
    TBXItPrev =
        MakeAction(this, "TBXItPrev", TLText("frmViewerTBXItPrev"), QString(), QKeySequence(Qt::ALT | Qt::Key_P));
    TBXItNext =
        MakeAction(this, "TBXItNext", TLText("frmViewerTBXItNext"), QString(), QKeySequence(Qt::ALT | Qt::Key_N));
    TBXItExit =
        MakeAction(this, "TBXItExit", TLText("frmViewerTBXItExit"), QString(), QKeySequence(Qt::ALT | Qt::Key_F4));
    TBXItDetach = MakeAction(this, "TBXItDetach", TLText("frmViewerTBXItDetach"), QString());
    TBXItNonVisibleChar = MakeAction(this, "TBXItNonVisibleChar", QStringLiteral("\u00B6"),
                                     TLText("frmViewerTBXItNonVisibleCharHint"), QKeySequence(Qt::ALT | Qt::Key_V));
    TBXItWordWrap = MakeAction(this, "TBXItWordWrap", TLText("frmViewerTBXItWordWrap"), QString(),
                               QKeySequence(Qt::ALT | Qt::Key_W));
    TBXItShowMinimapOnCode =
        MakeAction(this, "TBXItShowMinimapOnCode", TLText("frmViewerTBXItShowMinimapOnCode"), QString());
    TBXItPrint =
        MakeAction(this, "TBXItPrint", TLText("frmViewerTBXItPrint"), QString(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Ctrl+O belongs to File > Open.
    TBXItOptions = MakeAction(this, "TBXItOptions", TLText("frmViewerTBXItOptions"), QString());
    SpTBXMenuSaveAs = MakeAction(this, "SpTBXMenuSaveAs", TLText("frmViewerSpTBXMenuSaveAs"), QString());
    SpTBXMenuExportHTML = MakeAction(this, "SpTBXMenuExportHTML", TLText("frmViewerSpTBXMenuExportHTML"), QString());
    // These actions were made with an empty hint, so their tool tip is their caption, and one key
    // serves both properties.
    const std::pair<QAction *, const char *> texts[] = {
        {TBXItPrev, "frmViewerTBXItPrev"},
        {TBXItNext, "frmViewerTBXItNext"},
        {TBXItExit, "frmViewerTBXItExit"},
        {TBXItDetach, "frmViewerTBXItDetach"},
        {TBXItWordWrap, "frmViewerTBXItWordWrap"},
        {TBXItShowMinimapOnCode, "frmViewerTBXItShowMinimapOnCode"},
        {TBXItPrint, "frmViewerTBXItPrint"},
        {TBXItOptions, "frmViewerTBXItOptions"},
        {SpTBXMenuSaveAs, "frmViewerSpTBXMenuSaveAs"},
        {SpTBXMenuExportHTML, "frmViewerSpTBXMenuExportHTML"},
    };
    for (const auto &[action, name] : texts) {
        lang->AddProperty(action, "text", QString::fromLatin1(name));
        lang->AddProperty(action, "toolTip", QString::fromLatin1(name));
    }
    // The caption of this action is a fixed sign that needs no translation, so only the tool tip
    // follows the language.
    lang->AddProperty(TBXItNonVisibleChar, "toolTip", QStringLiteral("frmViewerTBXItNonVisibleCharHint"));
    // Being checkable, an action is flipped by Qt before triggered is emitted. The click handlers
    // depend on this when they read isChecked() as the new state.
    for (QAction *t : {TBXItNonVisibleChar, TBXItWordWrap, TBXItShowMinimapOnCode})
        t->setCheckable(true);
    TBXItPrint->setVisible(false);
    TBXItDetach->setVisible(false); // the viewer process shows it while embedded
    // There is nothing to step through while the frame is being built, so both start disabled.
    TBXItPrev->setEnabled(false);
    TBXItNext->setEnabled(false);
    for (QAction *a : {TBXItPrev, TBXItNext, TBXItNonVisibleChar, TBXItWordWrap, TBXItShowMinimapOnCode, TBXItPrint,
                       TBXItOptions, TBXItDetach, TBXItExit})
        TBXTbVwMain->addAction(a);
    // Commands of menus that come later live on the frame so their keys work.
    addAction(SpTBXMenuSaveAs);
    addAction(SpTBXMenuExportHTML);
    SpTBXMenuSaveAs->setVisible(false);
    SpTBXMenuExportHTML->setVisible(false);

    connect(TBXItPrev, &QAction::triggered, this, [this] { TBXItPrevClick(); });
    connect(TBXItNext, &QAction::triggered, this, [this] { TBXItNextClick(); });
    connect(TBXItExit, &QAction::triggered, this, [this] { TBXItExitClick(); });
    connect(TBXItDetach, &QAction::triggered, this, [this] { TBXItDetachClick(); });
    connect(TBXItPrint, &QAction::triggered, this, [this] { TBXItPrintClick(); });
    connect(TBXItOptions, &QAction::triggered, this, [this] { TBXItOptionsClick(); });
    // The toggles listen to triggered and not to toggled, so a setChecked() from code, as in
    // UpdateViewerSettings(), does not come back as a user's choice.
    connect(TBXItNonVisibleChar, &QAction::triggered, this, [this] { TBXItNonVisibleCharClick(); });
    connect(TBXItWordWrap, &QAction::triggered, this, [this] { TBXItWordWrapClick(); });
    connect(TBXItShowMinimapOnCode, &QAction::triggered, this, [this] { TBXItShowMinimapOnCodeClick(); });
}

void TFrmViewer::CreateCurFileBar()
{
    // The row holds two views of the same path: the label, which may shorten it, and a read-only
    // box from which it can be copied. The box starts hidden; lblCurFileClick() and
    // edCurFileExit() swap the two.
    PnlCurFile = new QWidget(this);
    PnlCurFile->setObjectName(QStringLiteral("PnlCurFile"));
    auto *lay = new QHBoxLayout(PnlCurFile);
    lay->setContentsMargins(4, 2, 4, 2);
    lblCurFile = new QLabel(PnlCurFile);
    lblCurFile->setObjectName(QStringLiteral("lblCurFile"));
    // Plain text: an ampersand in a path shows as itself, once.
    lblCurFile->setTextFormat(Qt::PlainText);
    // With a minimum of 1 and the Ignored policy, the text's length has no say in the layout.
    // Otherwise a long path would keep the frame from getting narrower, and a new text could
    // resize the label that it was just fitted to.
    lblCurFile->setMinimumWidth(1);
    lblCurFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // QLabel has no clicked signal for plain text, so its mouse releases and its resizes are
    // picked up in eventFilter().
    lblCurFile->installEventFilter(this);
    edCurFile = new QLineEdit(PnlCurFile);
    edCurFile->setObjectName(QStringLiteral("edCurFile"));
    edCurFile->setReadOnly(true);
    edCurFile->hide();
    edCurFile->installEventFilter(this);
    lay->addWidget(lblCurFile, 1);
    lay->addWidget(edCurFile, 1);
}

// Ties a helper process to the life of this one. Call it before the process is started, since the
// modifier takes effect at the start; setting another modifier afterwards would replace this one.
// The caller keeps ownership of the QProcess.
void TFrmViewer::AssignToJob(QProcess &Process)
{
    // Read here, in the parent, because the child has to compare against it. If the parent had id
    // 500 and dies before prctl() is called, no signal will come, but getppid() then returns
    // another id and the child ends itself.
    const pid_t parent = ::getpid();
    Process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: ask the kernel for a kill
        // when we go, and go at once if we are already gone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // _exit() leaves without running the exit handlers and buffers inherited from the parent,
        // which the forked child must not touch.
        if (::getppid() != parent)
            ::_exit(1);
    });
    // The destructor goes through this list and kills what is still running, which covers a frame
    // that closes while the program goes on.
    FJobProcesses.emplace_back(&Process);
}

// ---------------------------------------------------------------------------
// Current-file bar

void TFrmViewer::FrameResize()
{
    // A resize can arrive before CreateCurFileBar() has made the label.
    if (!lblCurFile)
        return;
    const int width = qMax(1, lblCurFile->width());
    // Works from FLongFilePath and not from the text on show, so a label that gets wider again
    // shows the parts that were cut before. The full path stays available as the tool tip.
    lblCurFile->setText(PathCompactPath(QFontMetrics(lblCurFile->font()), FLongFilePath, width, false));
    lblCurFile->setToolTip(FLongFilePath);
}

void TFrmViewer::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FrameResize();
}

void TFrmViewer::lblCurFileClick()
{
    // The box carries the real path, so what is copied from it can be used
    // as it stands, even when the label shows it shortened.
    edCurFile->setText(FLongFilePath.trimmed());
    edCurFile->selectAll();
    // Shown before the test below, because isVisible() is false for a hidden box. It also stays
    // false while the frame itself is not on screen, and then the focus is not asked for.
    edCurFile->show();
    if (edCurFile->isVisible() && edCurFile->isEnabled())
        edCurFile->setFocus(Qt::OtherFocusReason);
    lblCurFile->hide();
}

// Handles the right button: it swaps in the box and opens the box's own context menu at the
// pointer, so one click is enough to reach the copy command. Other buttons are ignored here;
// eventFilter() sends the left one to lblCurFileClick() directly.
void TFrmViewer::lblCurFileMouseUp(Qt::MouseButton Button, const QPoint &Pos)
{
    if (Button != Qt::RightButton)
        return;
    lblCurFileClick();
    // Global coordinates may be negative on screens left of or above the
    // primary one; the event carries them as they are.
    const QPoint global = lblCurFile->mapToGlobal(Pos);
    // The event carries the same point twice, once relative to the box and once in screen
    // coordinates. sendEvent() delivers it before returning, so an event on the stack will do.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, edCurFile->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(edCurFile, &ev);
}

// Brings the label back. Hiding a box that has the focus makes it lose the focus, which can lead
// here a second time through eventFilter(); that does no harm, because showing and hiding twice
// gives the same result.
void TFrmViewer::edCurFileExit()
{
    lblCurFile->show();
    edCurFile->hide();
}

bool TFrmViewer::eventFilter(QObject *watched, QEvent *e)
{
    // The playlist sees each filtered event first, and what it takes goes no further.
    if (PlaylistEventFilter(watched, e))
        return true;
    if (watched == lblCurFile) {
        // The label gets its width from the layout after the frame's own
        // resize: compact the path again once it has it.
        if (e->type() == QEvent::Resize)
            FrameResize();
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton)
                lblCurFileClick();
            else
                lblCurFileMouseUp(me->button(), me->position().toPoint());
            // A release on the label ends here whatever the button was. A resize, by contrast,
            // falls through, so the label still handles it.
            return true;
        }
    } else if (watched == edCurFile) {
        if (e->type() == QEvent::FocusOut) {
            // The context menu takes the focus for a while; that is no exit.
            auto *fe = static_cast<QFocusEvent *>(e);
            if (fe->reason() != Qt::PopupFocusReason)
                edCurFileExit();
        } else if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            // Escape acts when the key is released. The event is consumed, so the release is not
            // handled a second time by the box.
            edCurFileExit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Text scale

void TFrmViewer::ApplyTextScale(int32_t OldPercent, int32_t NewPercent)
{
    // OldPercent is a divisor below, so zero and negative values are turned away. Equal scales
    // leave nothing to do.
    if (OldPercent == NewPercent || OldPercent <= 0)
        return;
    // The icon sizes are worked out from their sizes at 100 percent and not from the present ones,
    // so repeated changes do not add up rounding errors. At 150 percent, 16 becomes 24 and 32
    // becomes 48.
    FImgList16 = MulDiv(16, NewPercent, 100);
    FImgList32 = MulDiv(32, NewPercent, 100);
    FImgListMap = MulDiv(23, NewPercent, 100);
    FImgListHandler16 = MulDiv(16, NewPercent, 100);
    FImgListHandler32 = MulDiv(32, NewPercent, 100);
    FImgListPlayer16 = MulDiv(16, NewPercent, 100);
    TBXTbVwMain->setIconSize(QSize(FImgList16, FImgList16));
    // Unlike the icons, the bar is scaled from its present height, so OldPercent must be the scale
    // that height was made for. The first call finds no minimum and starts from the size hint: 30
    // going from 100 to 150 gives 45, and going back from 150 to 100 gives 30 again.
    const int bar = PnlCurFile->minimumHeight() > 0 ? PnlCurFile->minimumHeight() : PnlCurFile->sizeHint().height();
    PnlCurFile->setMinimumHeight(MulDiv(bar, NewPercent, OldPercent));
    frameFolderStats1->ApplyTextScale(OldPercent, NewPercent);
}

// ---------------------------------------------------------------------------
// Toggles and preferences

void TFrmViewer::TBXItNonVisibleCharClick()
{
    if (!ViewerIniKeeper)
        return;
    // The click has already flipped the item, so this stores the new state. UpdateViewerSettings()
    // then carries the record to the view.
    ViewerIniKeeper->ViTextPrintNonVisible = TBXItNonVisibleChar->isChecked();
    UpdateViewerSettings();
}

void TFrmViewer::TBXItWordWrapClick()
{
    if (!ViewerIniKeeper)
        return;
    ViewerIniKeeper->ViTextWrap = TBXItWordWrap->isChecked();
    UpdateViewerSettings();
}

void TFrmViewer::TBXItShowMinimapOnCodeClick()
{
    if (!ViewerIniKeeper)
        return;
    ViewerIniKeeper->ViShowMinimapOnCodeView = TBXItShowMinimapOnCode->isChecked();
    // Only the code view has a minimap, so the fonts and colours of ATViewer1 are not set again
    // through UpdateViewerSettings().
    UpdateCodeViewSettings();
}

// The way back from the code view, when the minimap is closed there. Unchecking the item does not
// emit triggered, so TBXItShowMinimapOnCodeClick() does not run and the record has to be changed
// here.
void TFrmViewer::ScintillaOnCloseMinimap()
{
    if (ViewerIniKeeper)
        ViewerIniKeeper->ViShowMinimapOnCodeView = false;
    TBXItShowMinimapOnCode->setChecked(false);
}

void TFrmViewer::TBXItPrintClick()
{
    // Printing is not offered (the command stays hidden).
}

// Gives the captions of the visible mode items in toolbar order and in the current language. The
// PDF mode is among them only if the current renderers reported a PDF viewer.
QStringList TFrmViewer::ListViewerModes() const
{
    QStringList list;
    for (QAction *a : TBXTbVwMain->actions()) {
        if (a->isSeparator())
            break; // the mode items come first
        if (a->isVisible())
            list << a->text();
    }
    return list;
}

// Opens the options at the viewers page, then takes over what may have changed. The steps after
// the dialog run however it was closed, since the result of Run() is not looked at. The inner
// block destroys the dialog before the settings are read back.
void TFrmViewer::TBXItOptionsClick()
{
    FListViewerModes = ListViewerModes();
    {
        TTLOptions dlg(window());
        dlg.ListViewerModes = FListViewerModes;
        dlg.OptionRequestedPage = QStringLiteral("tiViewers");
        // This process's other settings may be older than the main window's.
        dlg.SaveSections = TrovelanderSetting::IniSections({TrovelanderSetting::isQuickView});
        dlg.OnMapsSettings = [](QWidget *) { ShowMapsSettings(); };
        dlg.Run(OnOptionsDialogForTests);
    }
    // Brought into the range 0 to 2 before it is cast to the enum: 7 and -1 both become 0, while 2
    // stays. The result is kept in OpenWithModeIni, from which the destructor writes it into the
    // record.
    if (TrovelanderSetting::OpenWithViewMode < 0 || TrovelanderSetting::OpenWithViewMode > 2)
        TrovelanderSetting::OpenWithViewMode = 0;
    OpenWithModeIni = TTLOpenWithMode(TrovelanderSetting::OpenWithViewMode);
    // A PDF on show takes a changed default display mode at once.
    if (frmSumatra)
        frmSumatra->SetDefaultDisplayMode(TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx);
    // The handler bar takes a changed layout at once.
    if (!FLongFilePath.isEmpty() && tbAssocHandlers)
        FinishHandlerBar();
    FMetadataList.clear();
}

// Lays the theme's colours over those of the view. A colour that is not valid is skipped, so the
// one from the settings stays. UpdateViewerSettings() sets the same properties from the record, so
// this has to come after those assignments for the theme to win.
void TFrmViewer::ApplyThemeColorsToText()
{
    // The hex layout takes the same background: the skin's text colour on the
    // hex setting's own background could be light on white.
    if (FColorForeGround.isValid())
        ATViewer1->SetTextColor(FColorForeGround);
    if (FColorBackGround.isValid()) {
        ATViewer1->SetTextBackColor(FColorBackGround);
        ATViewer1->SetTextColorHexBack(FColorBackGround);
    }
}

// Passes the theme's colours on to the renderers, the search and the folder statistics. The FColor
// members must hold the new values before the call, as nothing here works them out.
void TFrmViewer::CommitColorChanges(bool IsDarkerTheme)
{
    if (Image32 && FColorBackGround.isValid())
        Image32->SetBackground(FColorBackGround);
    ApplyThemeColorsToText();
    // The channels and their difference share the panel's text colour, and the accent colour sets
    // off the peaks.
    SetWaveFFTRendererColors(FColorBackGround, FColorPanelForeGround, FColorPanelForeGround, FColorPanelForeGround,
                             FColorAccent, FColorPanelForeGround, false);
    if (frmSumatra)
        frmSumatra->SetTheme(IsDarkerTheme);
    if (ATViewer1->isVisible())
        ATViewer1->update();
    // Set before the results are refreshed further down, because that is when the matches are
    // marked with it.
    if (FColorAccent.isValid())
        GTLViewerSearch().SetHighlightColor(FColorAccent);
    ReloadScintillaStyles();
    // Matches marked in the old colour are marked again in the new one.
    if (GTLViewerSearch().SearchIsStarted())
        GTLViewerSearch().RefreshResults();
    if (frameFolderStats1)
        frameFolderStats1->RefreshStatsSkin();
}

// Carries the settings one way, from the record to the view, the toggles and the player. The click
// handlers and the destructor go the other way. A value changed only on a widget is therefore
// overwritten here, so change the record first and then call this.
void TFrmViewer::UpdateViewerSettings()
{
    if (!ViewerIniKeeper || !ATViewer1)
        return;
    const TFrmViewerIni &ini = *ViewerIniKeeper;
    const QPalette pal = palette();
    LoadFindOptionsFromSettings();
    ATViewer1->SetTextWrap(ini.ViTextWrap);
    ATViewer1->SetTextWidth(ini.ViTextWidth);
    ATViewer1->SetTextWidthFit(ini.ViTextWidthFit);
    ATViewer1->SetTextMaxLineLength(ini.ViTextMaxLineLength);
    ATViewer1->SetTextNonPrintable(ini.ViTextPrintNonVisible);
    ATViewer1->SetTextFont(ini.ANSIFont());
    ATViewer1->SetTextColor(ViewerColorToQColor(ini.ViANSIFontColor, pal));
    ATViewer1->SetTextBackColor(ViewerColorToQColor(ini.ViTextColor, pal));
    ATViewer1->SetTextColorHex(ViewerColorToQColor(ini.ViTextColorHex, pal));
    ATViewer1->SetTextColorHex2(ViewerColorToQColor(ini.ViTextColorHex2, pal));
    ATViewer1->SetTextColorHexBack(ViewerColorToQColor(ini.ViTextColorHexBack, pal));
    if (TBXItNonVisibleChar) {
        TBXItNonVisibleChar->setChecked(ini.ViTextPrintNonVisible);
        TBXItWordWrap->setChecked(ini.ViTextWrap);
    }
    if (TBXItShowInfo)
        TBXItShowInfo->setChecked(ini.ViMMShowMetadataPane);
    // The player may not exist yet when the settings are applied.
    if (frmMMPlayer1) {
        frmMMPlayer1->RepeatList = ini.ViMMRepeat;
        // The stored number is held between 0 and 2 before the cast, so 5 becomes 2 and -1 becomes
        // 0 and the enum gets no value outside that range.
        frmMMPlayer1->SetAudioVisualType(TVisualType(std::clamp(ini.ViMMAudioVisualizer, 0, 2)));
        frmMMPlayer1->SetAudioVisBeatDropShowPresetName(ini.ViMMAudioVisShowPresetName);
    }
    UpdateCodeViewSettings();
}

// Keeps the colours in FColorWaveFFT in the order of the parameters, background first, even when
// there is no player to take them. AllowClNone is passed on to the player but not kept.
void TFrmViewer::SetWaveFFTRendererColors(const QColor &Background, const QColor &ChannelRight,
                                          const QColor &ChannelLeft, const QColor &ChannelMiddle,
                                          const QColor &Peaks2And3, const QColor &ChannelDiff, bool AllowClNone)
{
    FColorWaveFFT[0] = Background;
    FColorWaveFFT[1] = ChannelRight;
    FColorWaveFFT[2] = ChannelLeft;
    FColorWaveFFT[3] = ChannelMiddle;
    FColorWaveFFT[4] = Peaks2And3;
    FColorWaveFFT[5] = ChannelDiff;
    if (frmMMPlayer1)
        frmMMPlayer1->SetWaveFFTRendererColors(Background, ChannelRight, ChannelLeft, ChannelMiddle, Peaks2And3,
                                               ChannelDiff, AllowClNone);
}

// ---------------------------------------------------------------------------
// Status and menus, tables

void TFrmViewer::UpdateGUIInfoAndMenu()
{
    CheckSetStatusBar();
    AdjustLexerMenu();
    AdjustMainMenu();
}

// Maps a language id to two codes that may differ, as 1042 gives "ko" and "kr". The first is empty
// for 1025, 1030, 1038, 1051 and 1060, so a caller must be ready for that. An id not in the table
// gets the English pair.
TFrmViewer::TLangCodes TFrmViewer::LanguageCodes(int LangId)
{
    switch (LangId) {
    case 1025:
        return {QString(), QStringLiteral("ar")};
    case 1029:
        return {QStringLiteral("cs"), QStringLiteral("cz")};
    case 1030:
        return {QString(), QStringLiteral("dk")};
    case 1031:
        return {QStringLiteral("de"), QStringLiteral("de")};
    case 1033:
        return {QStringLiteral("en"), QStringLiteral("en")};
    case 1034:
        return {QStringLiteral("es"), QStringLiteral("es")};
    case 1036:
        return {QStringLiteral("fr"), QStringLiteral("fr")};
    case 1038:
        return {QString(), QStringLiteral("hu")};
    case 1040:
        return {QStringLiteral("it"), QStringLiteral("it")};
    case 1041:
        return {QStringLiteral("ja"), QStringLiteral("ja")};
    case 1042:
        return {QStringLiteral("ko"), QStringLiteral("kr")};
    case 1043:
        return {QStringLiteral("nl"), QStringLiteral("nl")};
    case 1045:
        return {QStringLiteral("pl"), QStringLiteral("pl")};
    case 1049:
        return {QStringLiteral("ru"), QStringLiteral("ru")};
    case 1051:
        return {QString(), QStringLiteral("sk")};
    case 1053:
        return {QStringLiteral("sv"), QStringLiteral("sv")};
    case 1060:
        return {QString(), QStringLiteral("sl")};
    case 2052:
        return {QStringLiteral("zh_cn"), QStringLiteral("cn")};
    default:
        return {QStringLiteral("en"), QStringLiteral("en")};
    }
}

// Turns the view's byte offsets into the place to be saved. Negative values become 0 first. In a
// Unicode layout a selection at byte 10 of 4 bytes with the position at 14 becomes character 5,
// length 2, position 7; in other layouts the numbers stay as they are.
TFrmViewer::TSavedPlace TFrmViewer::PlaceFromView(int64_t SelStart, int64_t SelLength, int64_t Pos, bool Unicode)
{
    TSavedPlace p{qMax<int64_t>(0, SelStart), qMax<int64_t>(0, SelLength), qMax<int64_t>(0, Pos)};
    if (Unicode) {
        // The view counts bytes from 0 in every layout: byte 2k starts
        // character k, so halving alone gives the character index.
        p.SelStart /= 2;
        p.SelLength /= 2;
        p.Pos /= 2;
    }
    return p;
}

void TFrmViewer::OnViewPositionChanged()
{
    // While a saved place is being restored the view reports positions on the way there, and
    // taking them over would overwrite the very place being restored.
    if (FRestoringPlace || !ATViewer1)
        return;
    const TTLViewerMode layout = TextLayoutMode();
    const bool unicode = layout == vTLmodeUnicode || layout == vTLmodeUHex;
    // Two forms are kept: the raw byte offsets as the view gives them, and below the same place
    // counted in characters for the Unicode layouts. Both are updated together so that they
    // describe one moment.
    FSavRawSelStart = qMax<int64_t>(0, ATViewer1->SelStart());
    FSavRawSelLength = qMax<int64_t>(0, ATViewer1->SelLength());
    FSavRawPos = qMax<int64_t>(0, ATViewer1->PosOffset());
    const TSavedPlace p = PlaceFromView(FSavRawSelStart, FSavRawSelLength, FSavRawPos, unicode);
    FSavSelStart = p.SelStart;
    FSavSelLength = p.SelLength;
    FSavPos = p.Pos;
    CheckSetStatusBar();
}

// Asks isHidden() and not isVisible(), so the notice is also returned when the label is set to
// show but the frame itself is not on screen. Without a notice the result is an empty string.
QString TFrmViewer::StandInNotice() const
{
    return lblStandIn && !lblStandIn->isHidden() ? lblStandIn->text() : QString();
}

// Takes ownership of the new set and destroys the old one, so references to the old set must not
// be kept. A null argument brings the base set back, which keeps FRenderers usable without a null
// test.
void TFrmViewer::SetRenderers(std::unique_ptr<TFrmViewerRenderers> renderers)
{
    FRenderers = renderers ? std::move(renderers) : std::make_unique<TFrmViewerRenderers>();
    // The new set may answer differently about PDF, so the item's visibility is worked out again
    // as in the constructor.
    TBXItModeSumatraPDF->setVisible(FRenderers->PdfViewerExists());
}
