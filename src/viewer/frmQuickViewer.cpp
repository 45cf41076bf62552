/*
 * Runs the window of a separate viewer process around one viewer frame. The constructor loads
 * settings, frame and skin, then RunStart sorts the arguments: a stand-alone start takes its path
 * from them, while a linked one asks the main process over IPCClient for its host window, search
 * and file list. ShowViewer then sizes or tiles the window and opens Filelist. Afterwards control
 * comes from pushes, from the frame's callbacks and from an application-wide event filter.
 * FEmbedded says the main process wanted a preview, FForeignParent that the window really sits
 * inside the host, and most later steps depend on one or both.
 */
#include "viewer/frmQuickViewer.h"

#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppTitle.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"
#include "viewer/TLViewerIPC.h"
#include "viewer/TLViewerIPCClient.h"
#include "viewer/frameFolderStats.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

// Set by the first form constructed and cleared only by that same form's destructor; a further
// form would leave it alone.
TTLQuickViewer *TLQuickViewer = nullptr;

using namespace TrovelanderSetting;

namespace {

// How long an embedded viewer that opened a file waits before the main
// window gets the keyboard back.
constexpr int kRestituteFocusMs = 500;

// Spaces around either number are accepted, so " 2 / 4 " passes, but the order and size of the
// numbers are not checked here; ParseInstancePos does that.
bool IsPositionText(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\d+\\s*/\\s*\\d+\\s*$"));
    return re.match(s).hasMatch();
}

// Application command codes of the media keys the main window forwards.
int AppCommandKey(int Code)
{
    switch (Code) {
    case 11:
        return Qt::Key_MediaNext;
    case 12:
        return Qt::Key_MediaPrevious;
    case 13:
        return Qt::Key_MediaStop;
    case 14:
        return Qt::Key_MediaTogglePlayPause;
    case 46:
        return Qt::Key_MediaPlay;
    case 47:
        return Qt::Key_MediaPause;
    default:
        return 0;
    }
}

} // namespace

// Mode is set last in each branch, so every early return leaves it at vsaInvalid, which RunStart
// reports as a failed start. Count is filled in even then.
TTLViewerStartArgs TLCheckViewerArguments(const QStringList &Args)
{
    TTLViewerStartArgs a;
    a.Count = int(Args.size());
    if (Args.isEmpty())
        return a;
    const QString sw = Args[0];
    if (sw.compare(QLatin1String("-TLViewer"), Qt::CaseInsensitive) == 0) {
        if (Args.size() < 2)
            return a;
        const QFileInfo fi(Args[1]);
        if (Args[1].isEmpty() || !fi.exists() || !(fi.isFile() || fi.isDir()))
            return a;
        a.Path = Args[1];
        // Some callers put a skin name before the position: the first
        // further argument that reads "N/D" is the position.
        for (qsizetype i = 2; i < Args.size(); ++i)
            if (IsPositionText(Args[i])) {
                a.PositionArg = Args[i];
                break;
            }
        // With no "N/D" text among them, the first further argument is kept as it is.
        // GetMultiInstancesRect refuses it later, so the window keeps its normal size, but
        // HasPositionArg still makes the player start paused.
        if (a.PositionArg.isEmpty() && Args.size() > 2)
            a.PositionArg = Args[2];
        a.HasPositionArg = Args.size() > 2;
        a.Mode = TTLViewerStartArgs::vsaStandAlone;
        return a;
    }
    if (sw.compare(QLatin1String("-TLViewerIPC"), Qt::CaseInsensitive) == 0) {
        if (Args.size() != 5 && Args.size() != 8)
            return a;
        // The server name becomes a socket path: only the names the main
        // process makes are taken.
        if (!TLIsViewerServerName(Args[2]))
            return a;
        a.DeleteFilesOnExit = Args[1] != QLatin1String("0");
        a.ServerName = Args[2];
        // The digits after the first three characters of the server name are the main process's
        // handle; toULongLong gives 0 if they are not a number.
        a.ParentAppHandle = Args[2].mid(3).toULongLong();
        a.ID = Args[3];
        a.EmbedRequested = Args[4] == QLatin1String("1");
        a.AdoptExifTool = Args.size() == 8;
        a.Mode = TTLViewerStartArgs::vsaLinked;
        return a;
    }
    return a;
}

// N and D are overwritten even when the result is false, so use them only on true. "2/4" gives 2
// and 4; "5/4" fails because N exceeds D, and "1/2/3" fails because "2/3" after the first slash is
// no number and D becomes 0.
bool ParseInstancePos(const QString &Text, int32_t &N, int32_t &D)
{
    N = 0;
    D = 0;
    const qsizetype slash = Text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    bool ok = false;
    N = Text.left(slash).trimmed().toInt(&ok);
    if (!ok)
        N = 0;
    D = Text.mid(slash + 1).trimmed().toInt(&ok);
    if (!ok)
        D = 0;
    return N >= 1 && D >= 1 && N <= D;
}

bool GetMultiInstancesRect(const QString &PosNum, const QRect &WorkArea, QRect &Rect)
{
    int32_t n = 0, d = 0;
    if (!ParseInstancePos(PosNum, n, d) || WorkArea.width() <= 0 || WorkArea.height() <= 0)
        return false;
    const int32_t w = WorkArea.width();
    const int32_t h = WorkArea.height();
    const double ratio = double(w) / double(h);
    int32_t bestRows = 1, bestCols = d;
    int64_t bestWaste = std::numeric_limits<int64_t>::max();
    double bestDiff = std::numeric_limits<double>::max();
    // Tries each row count with just enough columns, rounded up. One row of D columns leaves no
    // empty cell, so the lowest waste is always 0 and only grids without gaps compete; among them
    // the one whose column to row ratio is nearest the screen's wins. For 6 viewers on 1920 x 1080
    // (ratio 1.78), 2 rows of 3 differ by 0.28 and 3 rows of 2 by 1.11, so 2 rows of 3 is taken.
    for (int32_t rows = 1; rows <= d; ++rows) {
        const int32_t cols = (d + rows - 1) / rows;
        const int64_t waste = int64_t(rows) * cols - d;
        const double diff = std::fabs(double(cols) / double(rows) - ratio);
        if (waste < bestWaste || (waste == bestWaste && diff < bestDiff)) {
            bestRows = rows;
            bestCols = cols;
            bestWaste = waste;
            bestDiff = diff;
        }
    }
    const int32_t cellW = w / bestCols;
    const int32_t cellH = h / bestRows;
    // Rect is left untouched on refusal, so the caller keeps the size it already has.
    if (cellW < 400 || cellH < 300)
        return false;
    // Cells fill row by row from the top left. Viewer 5 of 6 on 1920 x 1080 has index 4, so row 1
    // and column 1: a 640 x 540 cell at 640, 540.
    const int32_t index = n - 1;
    const int32_t row = index / bestCols;
    const int32_t col = index % bestCols;
    Rect = QRect(WorkArea.left() + col * cellW, WorkArea.top() + row * cellH, cellW, cellH);
    return true;
}

bool GetMultiInstancesRect(const QString &PosNum, QRect &Rect, const QWidget *Near)
{
    QScreen *screen = Near ? Near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    return GetMultiInstancesRect(PosNum, screen->availableGeometry(), Rect);
}

bool TLParseSearchParams(const QString &Value, TTLViewerSearchParams &Out)
{
    // "101abc" turns on case and hexadecimal, leaves whole word off and gives the text "abc";
    // "101" alone is refused before Out is touched.
    if (Value.size() < 3 || Value.mid(3).isEmpty())
        return false;
    Out.CaseSensitive = Value[0] == QLatin1Char('1');
    Out.WholeWord = Value[1] == QLatin1Char('1');
    Out.Hexa = Value[2] == QLatin1Char('1');
    Out.Text = Value.mid(3);
    return true;
}

QSize TLThreeQuarterSize(const QSize &Screen)
{
    // Dividing before multiplying drops the remainder: 1366 x 768 gives 1023 x 576.
    return QSize(Screen.width() / 4 * 3, Screen.height() / 4 * 3);
}

TTLQuickViewer::TTLQuickViewer(const QStringList &Args, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TLQuickViewer"));
    if (!TLQuickViewer)
        TLQuickViewer = this;
    setWindowTitle(QStringLiteral("Trovelander Viewer"));
    FLang = new TTLLanguageController(this);

    // The settings of the main ini, and the interface font they name.
    LoadSettings(TrovelanderSetting::TLIniFilePath);
    if (!GUIFontUseSystem && !GUIFont.isEmpty()) {
        QFont f = font();
        f.setFamily(GUIFont);
        if (GUIFontSize > 0)
            f.setPointSize(GUIFontSize);
        setFont(f);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblEmbedNotice = new QLabel(this);
    lblEmbedNotice->setObjectName(QStringLiteral("lblEmbedNotice"));
    lblEmbedNotice->setWordWrap(true);
    lblEmbedNotice->hide();
    layout->addWidget(lblEmbedNotice);
    FrmViewerOut = new TFrmViewer(this);
    FrmViewerOut->setObjectName(QStringLiteral("FrmViewerOut"));
    layout->addWidget(FrmViewerOut, 1);
    // The callbacks are in place before RunStart, and capture this; the frame is a child of the
    // form, so it does not outlive the QWidget part of it.
    FrmViewerOut->OnFileOpened = [this](TFrmViewer *) { FrameFileOpened(); };
    FrmViewerOut->OnDetachQuery = [this](TFrmViewer *) { FrameDetachQuery(); };
    FrmViewerOut->OnCloseQuery = [this](TFrmViewer *) { FrameCloseQuery(); };
    LoadFromIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("QuickView"));
    FrmViewerOut->UpdateViewerSettings();
    FrmViewerOut->setFont(font());
    // The default for a window of its own. RunStart turns it off for a preview, so that a text
    // view does not pull the keyboard from the main window, and FrameDetachQuery turns it on
    // again.
    FrmViewerOut->SetForceFocusInTextMode(true);

    LoadCustomSkins();
    UpdateSkin(SkinManagerSkin);

    // Keys reach the form before its controls.
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            CheckForChanges();
    });

    // Comes last because the start already uses the frame, the skin and the language texts. It may
    // block on an error box, and FStarted stays false until it returns.
    FStarted = RunStart(Args);
}

TTLQuickViewer::~TTLQuickViewer()
{
    // Set before anything is torn down: from here on PushReceived drops pushes and CheckForChanges
    // does nothing, even if closing the link lets events through.
    FDestroying = true;
    qApp->removeEventFilter(this);
    if (FrmViewerOut)
        FrmViewerOut->Clear();
    // An exception that left a destructor would end the process at once, and the settings below
    // would not be saved.
    try {
        if (IPCClient)
            IPCClient->Disconnect();
        IPCClient.reset();
    } catch (...) {
        std::fprintf(stderr, "Trovelander Viewer: closing the link failed\n");
    }
    // The search history and the viewer's own section outlive the process.
    SaveSettings(TrovelanderSetting::TLIniFilePath, IniSections({isFiles}));
    CloseSettings();
    SaveToIni(QStringLiteral("QuickView"));
    Filelist.reset();
    if (FForeignParent) {
        // Deleting a QWindow deletes its child windows too, so ours is taken out of the host
        // first. What is deleted is only this process's wrapper; the main window's real window
        // stays.
        if (QWindow *w = windowHandle())
            w->setParent(nullptr);
        delete FForeignParent;
        FForeignParent = nullptr;
    }
    if (TLQuickViewer == this)
        TLQuickViewer = nullptr;
}

void TTLQuickViewer::FailStart(const QString &Text, const QString &Title)
{
    // Also on the error stream: whoever started the process without a
    // desktop in front of it learns why nothing opened.
    std::fprintf(stderr, "Trovelander Viewer: %s\n", qPrintable(Text));
    // Flushed before the message box, which blocks until somebody answers it.
    std::fflush(stderr);
    MessageBoxWithTitle(Text, Title, CommonButtons({tcbOk}), tiError);
    // Nothing is opened; the process ends instead of entering its loop.
}

bool TTLQuickViewer::Ask(const QString &Name, const QString &Value, TTLIPCMessage &Answer)
{
    // Without a link, as in a stand-alone viewer, this is simply false, so callers need no check
    // of their own.
    return IPCClient && IPCClient->Request(Name, Value, Answer);
}

bool TTLQuickViewer::RunStart(const QStringList &Args)
{
    FArgs = TLCheckViewerArguments(Args);
    if (FArgs.Mode == TTLViewerStartArgs::vsaInvalid) {
        FailStart(QStringLiteral("Invalid parameters"), TLApplicationTitle());
        return false;
    }
    if (FArgs.Mode == TTLViewerStartArgs::vsaStandAlone) {
        FMultiInstancePosNum = FArgs.PositionArg;
        // A stand-alone viewer gets a list of one path and never creates IPCClient.
        Filelist = std::make_unique<QStringList>(QStringList{FArgs.Path});
        SetEmbeddedItems(false);
        return true;
    }

    DeleteFilesOnDestroy = FArgs.DeleteFilesOnExit;
    FParentAppHandle = FArgs.ParentAppHandle;
    IPCClient = std::make_unique<TTLViewerIPCClient>(FArgs.ServerName, FArgs.ID);
    // Connected before the first request, so that a push arriving during the start has a receiver.
    IPCClient->OnPush = [this](const TTLIPCMessage &m) { PushReceived(m); };
    const QString title = TLText("TLIPCViewErrTitle");
    TTLIPCMessage answer;
    uint64_t own = uint64_t(winId());
    // The handle goes first, before any other request. A platform that reports 0 for the window
    // sends 1 instead, so the number is never zero.
    if (!Ask(QStringLiteral("myhandle"), QString::number(own ? own : 1), answer)) {
        FailStart(TLText("TLIPCViewErrEmbedCaption"), title);
        return false;
    }
    if (FArgs.EmbedRequested) {
        FEmbedded = true;
        FrmViewerOut->SetForceFocusInTextMode(false);
        // Only the automatic mode is replaced; a mode chosen in the ini stays in force in the
        // preview too.
        if (FrmViewerOut->OpenWithModeIni == vTLOpenWithAuto)
            FrmViewerOut->OpenWithModeOverride = vTLOpenWithCompact;
        if (!Ask(QStringLiteral("embedded"), QStringLiteral("True"), answer)) {
            FailStart(TLText("TLIPCViewErrPositionCaption"), title);
            return false;
        }
        const uint64_t parent = answer.Text(QStringLiteral("parenthandle")).toULongLong();
        // With a parent handle of 0 the window stays top-level although FEmbedded is true. Code
        // that needs the host must therefore test FForeignParent as well.
        if (parent != 0)
            EmbedInto(parent);
    } else {
        SetEmbeddedItems(false);
    }
    // The one request here that may fail without ending the start: the frame then keeps its own
    // last search.
    if (Ask(QStringLiteral("searchparams"), QStringLiteral("ready"), answer)) {
        TTLViewerSearchParams sp;
        if (TLParseSearchParams(answer.Text(QStringLiteral("searchparams")), sp)) {
            FrmViewerOut->FLastSearchCaseSensitive = sp.CaseSensitive;
            FrmViewerOut->FLastSearchWholeWord = sp.WholeWord;
            FrmViewerOut->FLastSearchHexa = sp.Hexa;
            FrmViewerOut->FLastSearchContent = sp.Text;
        }
    }
    if (!Ask(QStringLiteral("list"), QStringLiteral("ready"), answer)) {
        FailStart(TLText("TLIPCViewErrListFilesCaption"), title);
        return false;
    }
    auto list = std::make_unique<QStringList>();
    // The answer is read as list_0, list_1 and so on up to the first empty entry, so a gap would
    // cut the list short. No entries at all gives an empty list and still counts as a successful
    // start.
    for (int i = 0;; ++i) {
        const QString entry = answer.Text(QStringLiteral("list_") + QString::number(i));
        if (entry.isEmpty())
            break;
        list->append(entry);
    }
    Filelist = std::move(list);
    return true;
}

void TTLQuickViewer::SetEmbeddedItems(bool Embedded)
{
    if (FrmViewerOut->TBXItDetach) {
        FrmViewerOut->TBXItDetach->setVisible(Embedded);
        FrmViewerOut->TBXItDetach->setEnabled(Embedded);
    }
    if (FrmViewerOut->TBXItExit) {
        FrmViewerOut->TBXItExit->setVisible(Embedded);
        FrmViewerOut->TBXItExit->setEnabled(Embedded);
    }
    if (TframeFolderStats *stats = FrmViewerOut->frameFolderStats1) {
        stats->btnDetach->setVisible(Embedded);
        stats->btnDetach->setEnabled(Embedded);
        stats->btnClose->setVisible(Embedded);
        stats->btnClose->setEnabled(Embedded);
    }
    // Previous and next work the other way round: while embedded, the main process chooses the
    // file and FileChangedWhileEmbedded follows it.
    for (QAction *walk : {FrmViewerOut->TBXItPrev, FrmViewerOut->TBXItNext})
        if (walk) {
            walk->setVisible(!Embedded);
            walk->setEnabled(!Embedded);
        }
}

void TTLQuickViewer::EmbedInto(uint64_t ParentHandle)
{
    SetEmbeddedItems(true);
    // Only X11 lets a window of one process live inside a window of
    // another; elsewhere the preview is a window of its own.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        lblEmbedNotice->setText(TLText("TLIPCViewEmbedNotice"));
        lblEmbedNotice->show();
        return;
    }
    QWindow *foreign = QWindow::fromWinId(WId(ParentHandle));
    if (!foreign)
        return;
    FForeignParent = foreign;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The window does not take the keyboard from the main window each time
    // it is shown there.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Called for its side effect: it creates the native window, without which windowHandle() could
    // be null on the next line.
    winId();
    windowHandle()->setParent(foreign);
    move(0, 0);
}

void TTLQuickViewer::SizeThreeQuarters()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        resize(TLThreeQuarterSize(s->size()));
}

// Call it only when Started() is true; after a failed start Filelist is still null.
void TTLQuickViewer::ShowViewer()
{
    if (!FForeignParent) {
        // Sized first so that a refused tiling position leaves a sensible window. An embedded one
        // is skipped here, since its size comes from the resize pushes.
        SizeThreeQuarters();
        if (FArgs.HasPositionArg) {
            QRect r;
            if (GetMultiInstancesRect(FMultiInstancePosNum, r, this))
                setGeometry(r);
            FrmViewerOut->SetStartMMPaused(true);
        }
    }
    show();
    FrmViewerOut->OpenFileList(Filelist.get(), DeleteFilesOnDestroy);
    HwndToRestituteFocus = FParentAppHandle;
    RestituteFocusIfEmbedded();
}

void TTLQuickViewer::RestituteFocusIfEmbedded()
{
    if (!FEmbedded || !FForeignParent)
        return;
    // The keyboard goes back to the main window: ours lets it go.
    QTimer::singleShot(kRestituteFocusMs, this, [this] {
        // Tested again because the viewer may have been detached during the wait, or the user may
        // have moved to another window. With this as the timer's context, nothing runs once the
        // form is gone.
        if (FEmbedded && FForeignParent && isActiveWindow())
            if (QWidget *w = QApplication::focusWidget())
                w->clearFocus();
    });
}

void TTLQuickViewer::UpdateSkin(const QString &SkinName)
{
    ReadImmersiveSkinState(TrovelanderSetting::TLIniFilePath);
    TSkinManager &skins = SkinManager();
    // When the skin is already current the signal is sent by hand, so its listeners still refresh
    // after the state read above may have changed.
    if (SkinName.compare(skins.CurrentSkinName(), Qt::CaseInsensitive) != 0)
        skins.SetSkin(SkinName);
    else
        emit skins.SkinChanged();
    SkinChildComponents(this);
    if (!FrmViewerOut)
        return;
    FrmViewerOut->FColorBackGround = ThemeColorToQColor(GetThemeColor(ccNormalBackground));
    FrmViewerOut->FColorForeGround = ThemeColorToQColor(GetThemeColor(ccNormalText));
    FrmViewerOut->FColorBackGroundSel = ThemeColorToQColor(GetThemeColor(ccSelectedBackground));
    FrmViewerOut->FColorForeGroundSel = ThemeColorToQColor(GetThemeColor(ccSelectedText));
    FrmViewerOut->FColorBackGroundFoc = ThemeColorToQColor(GetThemeColor(ccFocusedBackground));
    FrmViewerOut->FColorForeGroundFoc = ThemeColorToQColor(GetThemeColor(ccFocusedText));
    const TSpTBXSkinOptions &skin = skins.CurrentSkin();
    const QColor panel = ThemeColorToQColor(skin.Options(skncPanel, sknsNormal).Body.Color1);
    const QColor button = ThemeColorToQColor(skin.Options(skncButton, sknsNormal).TextColor);
    // A skin may leave these two colours undefined; the Qt palette then supplies them.
    FrmViewerOut->FColorPanelBackGround = panel.isValid() ? panel : palette().color(QPalette::Window);
    FrmViewerOut->FColorPanelForeGround = button.isValid() ? button : palette().color(QPalette::ButtonText);
    FrmViewerOut->FColorAccent = QColor(192, 192, 192);
    // Must follow the assignments above, so that the frame takes over the complete new set of
    // colours.
    FrmViewerOut->CommitColorChanges(CurrentThemeIsDarker());
    FrmViewerOut->update();
}

void TTLQuickViewer::FrameFileOpened()
{
    const QString name = QFileInfo(FrmViewerOut->FilePlaying()).fileName();
    // The display name first: the window manager's title is the caption
    // followed by the display name when the two differ.
    QGuiApplication::setApplicationDisplayName(name);
    setWindowTitle(name);
    // The main window names its viewers by their captions.
    TTLIPCMessage answer;
    if (IPCClient && IPCClient->IsConnected())
        Ask(QStringLiteral("title"), name, answer);
}

void TTLQuickViewer::FrameDetachQuery()
{
    if (!FEmbedded || FArgs.Count <= 3)
        return;
    TTLIPCMessage answer;
    // The result is not looked at: the window detaches even if the main process does not answer.
    Ask(QStringLiteral("detachingembeddedwindow"), QStringLiteral("ready"), answer);
    // Cleared before the window is moved or given new flags. Those steps can change its id, and
    // event() and KeepEmbedded would put it back inside the host if this were still true.
    FEmbedded = false;
    FrmViewerOut->SetForceFocusInTextMode(true);
    hide();
    if (FForeignParent) {
        if (QWindow *w = windowHandle())
            w->setParent(nullptr);
        delete FForeignParent;
        FForeignParent = nullptr;
    }
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowFlags(Qt::Window);
    FParentAppHandle = 0;
    lblEmbedNotice->hide();
    SetEmbeddedItems(false);
    SizeThreeQuarters();
    // Needed because setWindowFlags hides a widget.
    show();
    raise();
    activateWindow();
}

void TTLQuickViewer::FrameCloseQuery()
{
    if (FEmbedded) {
        TTLIPCMessage answer;
        // With an answer the main process decides: it empties the preview
        // or asks us to close.
        if (Ask(QStringLiteral("closequery"), QStringLiteral("ready"), answer))
            return;
    }
    close();
}

void TTLQuickViewer::CheckForChanges()
{
    // The flag stops re-entry: if the reload opens a dialog, closing it can make the application
    // active again, which calls this method a second time.
    if (!FrmViewerOut || FOnFileChangedMessageShowing || FDestroying)
        return;
    FOnFileChangedMessageShowing = true;
    try {
        FrmViewerOut->ReloadIfNeeded();
    } catch (...) {
        FOnFileChangedMessageShowing = false;
        throw;
    }
    FOnFileChangedMessageShowing = false;
}

// The push only says that something changed; the name is asked for here. No answer or the same
// name leaves the view alone, and an empty name clears it.
void TTLQuickViewer::FileChangedWhileEmbedded()
{
    if (!FEmbedded || FArgs.Count <= 3)
        return;
    TTLIPCMessage answer;
    if (!Ask(QStringLiteral("filename"), QStringLiteral("ready"), answer))
        return;
    const QString name = answer.Text(QStringLiteral("filename"));
    if (name == FrmViewerOut->FilePlaying())
        return;
    if (name.isEmpty()) {
        FrmViewerOut->Clear();
        return;
    }
    // Override cursors are stacked, so this one needs exactly one restore on each way out, the
    // exception included.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QStringList one{name};
        FrmViewerOut->OpenFileList(&one, false);
        RestituteFocusIfEmbedded();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TTLQuickViewer::PushReceived(const TTLIPCMessage &Message)
{
    if (FDestroying)
        return;
    if (Message.ID == QLatin1String(kTLPushQuit)) {
        // Leaves the event loop directly, whereas the close push below goes through closeEvent.
        QCoreApplication::exit(0);
    } else if (Message.ID == QLatin1String(kTLPushClose)) {
        close();
    } else if (Message.ID == QLatin1String(kTLPushRaise)) {
        if (!FEmbedded) {
            if (isMinimized())
                showNormal();
            raise();
            activateWindow();
        }
    } else if (Message.ID == QLatin1String(kTLPushResize)) {
        if (FForeignParent) {
            // The position is relative to the host window, so 0, 0 is its top left corner.
            setGeometry(0, 0, Message.Text(QStringLiteral("width")).toInt(),
                        Message.Text(QStringLiteral("height")).toInt());
            raise();
        }
    } else if (Message.ID == QLatin1String(kTLPushMessage)) {
        // Pushes arrive from the event loop, as the window messages they
        // stand for would.
        HandleViewerMessage(Message.Text(QStringLiteral("msg")).toUInt(),
                            Message.Text(QStringLiteral("wparam")).toLongLong(),
                            Message.Text(QStringLiteral("lparam")).toLongLong());
    }
}

void TTLQuickViewer::HandleViewerMessage(uint32_t Msg, int64_t WParam, int64_t LParam)
{
    if (Msg == kTLWMUserBase + kTLViewerMsgSkin) {
        TTLIPCMessage answer;
        if (Ask(QStringLiteral("skin"), QStringLiteral("ready"), answer)) {
            const QString skin = answer.Text(QStringLiteral("skin"));
            if (!skin.isEmpty())
                UpdateSkin(skin);
        }
    } else if (Msg == kTLWMUserBase + kTLViewerMsgFile) {
        FileChangedWhileEmbedded();
    } else if (Msg == kTLWMUserBase + kTLViewerMsgActivate) {
        CheckForChanges();
    } else if (Msg == kTLWMUserBase + kTLViewerMsgLang) {
        TTLLanguageManager::Instance().SetLanguage(int(WParam), TrovelanderSetting::TLExePath + QStringLiteral("Lang"));
    } else if (Msg == kTLWMAppCommand) {
        // The command sits in the high word of LParam, without its device bits.
        const int code = int((uint64_t(LParam) >> 16) & 0x0FFF);
        if (!FrmViewerOut->HandleAppCommand(code))
            if (const int key = AppCommandKey(code)) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(FrmViewerOut, &press);
            }
    }
}

// True means the key has been used up and eventFilter swallows it; false lets it travel on, so
// that a full-screen player or the focused file name box can handle it.
bool TTLQuickViewer::EscapePressed()
{
    if (FrmViewerOut->IsPlayerFullScreen && FrmViewerOut->IsPlayerFullScreen())
        return false;
    // While the find bar shows, Escape closes the bar, not the viewer.
    if (FrmViewerOut->pnlSearch && FrmViewerOut->pnlSearch->isVisible()) {
        FrmViewerOut->btnFindDoneClick();
        return true;
    }
    if (FrmViewerOut->edCurFile && FrmViewerOut->edCurFile->isVisible() && FrmViewerOut->edCurFile->hasFocus())
        return false;
    FrameCloseQuery();
    return true;
}

bool TTLQuickViewer::event(QEvent *e)
{
    if (e->type() == QEvent::WinIdChange && FEmbedded && FForeignParent) {
        // Made anew while shown, the window is a top-level one until it is
        // put back, and Qt shows it as soon as it is made: at the screen's
        // corner, over the main window. It goes back inside the host at
        // once; the main window hears its id from the event loop, not from
        // inside the window's making.
        if (QWindow *w = windowHandle(); w && isVisible() && w->parent() != FForeignParent) {
            w->setParent(FForeignParent);
            // By the time KeepEmbedded runs the window is back in its place and looks unchanged;
            // this flag is what tells it that the new id still has to be sent.
            FNewHandleToSend = true;
        }
        QMetaObject::invokeMethod(
            this, [this] { KeepEmbedded(); }, Qt::QueuedConnection);
    }
    return QWidget::event(e);
}

void TTLQuickViewer::KeepEmbedded()
{
    // The created test matters because winId() below would otherwise make a new native window.
    if (!FEmbedded || !FForeignParent || !testAttribute(Qt::WA_WState_Created))
        return;
    QWindow *w = windowHandle();
    if (!w)
        return;
    const bool outside = w->parent() != FForeignParent;
    // The exchange stands first so that the flag is read and cleared on each pass. If several
    // calls were queued, the first sends the id and the others find nothing to do.
    if (!std::exchange(FNewHandleToSend, false) && !outside)
        return;
    if (outside)
        w->setParent(FForeignParent);
    move(0, 0);
    TTLIPCMessage answer;
    Ask(QStringLiteral("myhandle"), QString::number(uint64_t(winId())), answer);
}

bool TTLQuickViewer::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier) {
        // The filter sees events for every object in the application. For one that is not a
        // widget, such as a QWindow, the cast gives null and the key passes on.
        auto *w = qobject_cast<QWidget *>(watched);
        // Windows placed inside this one (the web view's pages) count as ours.
        const QWindow *own = w ? w->window()->windowHandle() : nullptr;
        const bool ours = w && (w->window() == this || (own && windowHandle() && own->parent() == windowHandle()));
        if (ours && EscapePressed())
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TTLQuickViewer::closeEvent(QCloseEvent *e)
{
    // Lets go of the file as soon as the window closes. The destructor calls Clear again, so it
    // has to work on a frame that is already empty.
    if (FrmViewerOut)
        FrmViewerOut->Clear();
    QWidget::closeEvent(e);
}
