/*
 * Runs the compare window and the process around it. The constructor loads the settings, creates
 * the actions, buttons and two frames, then reads the ini into them; the first show queues
 * HandleCommandLine, which picks a mode, hands over both paths and starts Compare. FDiffMode,
 * FPathA and FPathB are the shared state: commands go to the text or folder frame by mode, so the
 * mode must be set before the paths. Requests from the folder frame go to a hook if one is set,
 * otherwise to a new process. Closing saves the settings and removes extracted work folders.
 */
#include "compare/window/frmDiffs.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppTitle.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace TrovelanderSetting;

// Set by a window built while this is null; a further window leaves it alone, and the destructor
// clears it only when its own window is the one held.
TFormDiffs *FormDiffs = nullptr;

namespace {

// A folder the main window extracted a pane into for a comparison: "Tmp<n>"
// right inside this user's own temporary folder, a real folder, not a link.
bool IsOwnWorkFolder(const QString &path)
{
    // closeEvent deletes whole trees on the strength of this answer, so each test has to hold. The
    // parent is compared as a string: a work folder spelled another way than GetTLTempFolder
    // spells it is not recognised and simply stays on disk.
    const QString clean = ExcludeTrailingPathDelimiter(path);
    const QString base = GetTLTempFolder();
    if (base.isEmpty() || ExtractFilePath(clean) != base || !IsWorkFolderName(ToNativePath(ExtractFileName(clean))))
        return false;
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails S_ISDIR and its target is left
    // alone. The owner must be the user running this process.
    return ::lstat(ToNativePath(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

const QString kSectionPlacement = QStringLiteral("Comparison");
const QString kSectionFolder = QStringLiteral("FolderComparison");
constexpr uint32_t kIniLockTimeoutMs = 5000;

struct TActionDef
{
    const char *Name;
    const char *Caption;
    QKeySequence Key;
};

// The folder frame's options as the ini names them, with the frame's setter
// and getter; the list is in reading order.
struct TFolderOption
{
    const char *Key;
    void (TFrameDiffDir::*Set)(bool);
    bool (TFrameDiffDir::*Get)() const;
};
// ReadIni walks this table and WriteIniOnClose looks its rows up by key, so one row ties an ini
// key to both directions. A new option needs a row here and its key in kFolderOptionsWriteOrder;
// without the latter it is read but not saved.
const TFolderOption kFolderOptionsReadOrder[] = {
    {"IgnoreNameCase", &TFrameDiffDir::SetIgnoreNameCase, &TFrameDiffDir::IgnoreNameCase},
    {"IgnoreDate", &TFrameDiffDir::SetIgnoreDate, &TFrameDiffDir::IgnoreDate},
    {"IgnoreContent", &TFrameDiffDir::SetIgnoreContent, &TFrameDiffDir::IgnoreContent},
    {"Recursive", &TFrameDiffDir::SetRecursive, &TFrameDiffDir::Recursive},
    {"IgnoreReparsePoints", &TFrameDiffDir::SetIgnoreReparse, &TFrameDiffDir::IgnoreReparse},
    {"IgnoreHardLinks", &TFrameDiffDir::SetIgnoreHardLinks, &TFrameDiffDir::IgnoreHardLinks},
    {"IgnoreOnlineOnlyFiles", &TFrameDiffDir::SetIgnoreOnlineOnly, &TFrameDiffDir::IgnoreOnlineOnly},
    {"ShowDiffOnBoth", &TFrameDiffDir::SetShowDiffOnBoth, &TFrameDiffDir::ShowDiffOnBoth},
    {"ShowDiffOnLeft", &TFrameDiffDir::SetShowDiffOnLeft, &TFrameDiffDir::ShowDiffOnLeft},
    {"ShowDiffOnRight", &TFrameDiffDir::SetShowDiffOnRight, &TFrameDiffDir::ShowDiffOnRight},
    {"ShowSimilar", &TFrameDiffDir::SetShowSimilar, &TFrameDiffDir::ShowSimilar},
};
// The order they are written in.
const char *const kFolderOptionsWriteOrder[] = {"IgnoreNameCase",        "Recursive",           "IgnoreDate",
                                                "IgnoreContent",         "IgnoreReparsePoints", "IgnoreHardLinks",
                                                "IgnoreOnlineOnlyFiles", "ShowDiffOnBoth",      "ShowDiffOnLeft",
                                                "ShowDiffOnRight",       "ShowSimilar"};

// Finds a row by key for WriteIniOnClose. An unknown key falls back to the first row, so a
// misspelt name in the write list would be saved with the value of IgnoreNameCase.
const TFolderOption &FolderOption(const char *key)
{
    for (const TFolderOption &o : kFolderOptionsReadOrder)
        if (qstrcmp(o.Key, key) == 0)
            return o;
    return kFolderOptionsReadOrder[0];
}

// The last element of a path, without a trailing delimiter.
QString LastPathElement(const QString &path)
{
    return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

QString FolderOf(const QString &path)
{
    return path.isEmpty() ? QString() : ExcludeTrailingPathDelimiter(ExtractFilePath(path));
}

QString DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return NativeDirectoryExists(desktop) ? desktop : QDir::homePath();
}

QString WebAddress(const char *constName)
{
    // StrictMode refuses an address with malformed parts instead of repairing it. An empty result
    // makes HelpAddress invalid, which greys the Help button.
    const QUrl url(TLText(constName).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Whatever else a language file puts there (a local file, another
    // scheme) is not opened.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url.toString();
}

// The point size of the desktop's interface font, the size the settings'
// font size is measured against (9 when none can be had).
int32_t DesktopFontPointSize()
{
    const QFont font = QGuiApplication::font();
    // pointSize() is -1 for a font set in pixels. The size is then converted at 72 points to the
    // inch: 16 pixels at 96 dpi are 12 points.
    int32_t size = font.pointSize();
    if (size <= 0 && font.pixelSize() > 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        size = qRound(font.pixelSize() * 72.0 / dpi);
    }
    return size > 0 ? size : 9;
}

} // namespace

void TLFitDiffWindowPlacement(const QRect &Desktop, const QSize &FirstMonitor, int32_t &Left, int32_t &Top,
                              int32_t &Width, int32_t &Height)
{
    // A size of zero is replaced by three quarters of the first monitor: 1920 by 1080 gives 1440
    // by 810.
    if (Width == 0)
        Width = int32_t(int64_t(FirstMonitor.width()) * 3 / 4);
    if (Height == 0)
        Height = int32_t(int64_t(FirstMonitor.height()) * 3 / 4);
    // Top plus height is one past the last row, where QRect::bottom() would be the last row
    // itself. The sums are 64 bits wide because Top and Height come from the ini and could
    // overflow 32 bits.
    const int64_t bottom = int64_t(Desktop.top()) + Desktop.height();
    const int64_t right = int64_t(Desktop.left()) + Desktop.width();
    if (Top < Desktop.top() || int64_t(Top) + Height > bottom)
        Top = Desktop.top();
    // Only the position is corrected, not the size. With a desktop 1920 wide, Left 600 and Width
    // 1440 end at 2040, so Left becomes 0; a window wider than the desktop also starts at its left
    // edge and reaches over the other.
    if (Left < Desktop.left() || int64_t(Left) + Width > right)
        Left = Desktop.left();
}

// ---------------------------------------------------------------------------
// Creation

TFormDiffs::TFormDiffs(const QStringList &Arguments, QWidget *parent) : QMainWindow(parent), FArguments(Arguments)
{
    setObjectName(QStringLiteral("FormDiffs"));
    if (!FormDiffs)
        FormDiffs = this;
    // RunDiffProcess keeps the window on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ExecutablePath = QCoreApplication::applicationFilePath();
    setWindowTitle(TLText("TLTitleDiff"));

    LoadSettings(TLIniFilePath);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    pnlClient = new QWidget(central);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto *clientLayout = new QVBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(pnlClient, 1);
    setCentralWidget(central);

    CreateActions();
    // The button row takes centralWidget() as its parent, so it comes after setCentralWidget; it
    // goes into the layout after pnlClient and so sits below it.
    CreateButtonRow();
    mainLayout->addWidget(pnlButtons);

    // The interface font of the settings; a size other than the desktop's
    // own scales the toolbar pictures, the button row and both frames.
    if (!GUIFontUseSystem && !GUIFont.isEmpty()) {
        QFont f = font();
        f.setFamily(GUIFont);
        if (GUIFontSize > 0)
            f.setPointSize(GUIFontSize);
        setFont(f);
    }
    const int32_t baseSize = DesktopFontPointSize();
    const bool scaled = !GUIFontUseSystem && GUIFontSize > 0 && GUIFontSize != baseSize;
    // Both frames get the scale as a percentage: 12 points against a desktop size of 9 give 133.
    const int32_t scalePercent = scaled ? MulDiv(GUIFontSize, 100, baseSize) : 100;
    if (scaled) {
        const int glyph = MulDiv(tbDiff->iconSize().height(), GUIFontSize, baseSize);
        tbDiff->setIconSize(QSize(glyph, glyph));
        pnlButtons->setFixedHeight(MulDiv(pnlButtons->sizeHint().height(), GUIFontSize, baseSize));
        for (QWidget *b : std::initializer_list<QWidget *>{btnHelp, btnCancel, btnSynchronize})
            b->setMinimumWidth(MulDiv(b->sizeHint().width(), GUIFontSize, baseSize));
    }

    // The pickers stay hidden until SetDiffMode shows the pair that belongs to the chosen mode.
    for (const char *name : {"actSelectFileA", "actSelectFileB", "actSelectFolderA", "actSelectFolderB",
                             "actSelectImageA", "actSelectImageB"})
        Act(QLatin1String(name))->setVisible(false);
    setWindowIcon(QApplication::windowIcon());

    // The skin of the settings, or the one the fourth argument names. The
    // skin is put in force only when it changes, as it restyles the whole
    // application.
    LoadCustomSkins();
    QString skin = SkinManagerSkin;
    // Arguments are counted from the program name: 1 is -TLDiff, 2 and 3 are the paths, 4 the
    // skin. A name that is not in the list empties skin, and the lookup below then settles on
    // Default.
    if (FArguments.size() > 4) {
        const QString wanted = FArguments.at(4);
        skin = !wanted.isEmpty() && SkinManager().SkinsList().contains(wanted) ? wanted : QString();
    }
    const QString effective = SkinManager().SkinsList().contains(skin) ? skin : QStringLiteral("Default");
    if (SkinManager().CurrentSkinName() != effective)
        SkinManager().SetSkin(skin);

    // The actions were connected earlier but reach the frames only when triggered, so creating the
    // frames here is early enough. pnlClient holds both, and SetDiffMode shows at most one of
    // them.
    FrameDiffTxt1 = new TFrameDiffTxt(pnlClient);
    FrameDiffTxt1->hide();
    clientLayout->addWidget(FrameDiffTxt1);
    FrameDiffTxt1->SetColorModified(TColor(ColorModified));
    FrameDiffTxt1->SetColorAdded(TColor(ColorMissing));
    FrameDiffTxt1->SetColorDeleted(TColor(ColorMissing));
    if (scaled)
        FrameDiffTxt1->ApplyTextScale(100, scalePercent);

    FrameDiffDir1 = new TFrameDiffDir(pnlClient);
    FrameDiffDir1->hide();
    clientLayout->addWidget(FrameDiffDir1);
    // The folder frame's requests come in through these three callbacks; the DiffWant methods then
    // decide between a hook and a new process.
    FrameDiffDir1->OnQuickViewWanted = [this](const QString &f) { DiffWantQuickView(f); };
    FrameDiffDir1->OnEditWanted = [this](const QString &f) { DiffWantEdit(f); };
    FrameDiffDir1->OnFileCompareWanted = [this](const QString &a, const QString &b) { DiffWantFileCompare(a, b); };
    FrameDiffDir1->ColorModified = TColor(ColorModified);
    FrameDiffDir1->ColorAdded = TColor(ColorMissing);
    FrameDiffDir1->ColorDeleted = TColor(ColorMissing);
    if (FrameDiffDir1->actSynchronize)
        btnSynchronize->setDefaultAction(FrameDiffDir1->actSynchronize);
    btnSynchronize->hide();
    if (scaled)
        FrameDiffDir1->ApplyTextScale(100, scalePercent);

    FActivationClock.start();
    // ReadIni calls setters of FrameDiffDir1 and fills the FWin fields that ApplyPlacement uses,
    // so it runs after the frames exist and before the placement.
    ReadIni();
    ApplyPlacement();
    UpdateToolbarAvailability();

    // A file changed on disk while another program had the focus is read
    // again when we come back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) {
            FInactiveSinceMs = FActivationClock.elapsed();
            return;
        }
        // The frame's own boxes hand the focus back to the window when they
        // close, which reads as leaving the program and coming back at
        // once: answered No, the question would return for ever.
        const qint64 echoWindowMs = 300;
        // Example: a check runs from 3000 to 5000 ms. Losing the focus at 5010 is 10 ms after its
        // end and counts as an echo, and so does a loss at 4000, during it, where the difference
        // is negative. Leaving at 9000 is real and the files are checked on return.
        if (FInActivation || !FrameDiffTxt1 ||
            (FActivationDoneMs >= 0 && FInactiveSinceMs >= FActivationStartMs &&
             FInactiveSinceMs - FActivationDoneMs < echoWindowMs))
            return;
        // Only a shown question has a closing that echoes.
        if (!FrameDiffTxt1->HasChangedFiles())
            return;
        // Set before the call, because a message box runs an event loop of its own and this
        // handler can be entered again from there.
        FInActivation = true;
        FActivationStartMs = FActivationClock.elapsed();
        FrameDiffTxt1->OnActivateInternal();
        FInActivation = false;
        FActivationDoneMs = FActivationClock.elapsed();
    });
}

TFormDiffs::~TFormDiffs()
{
    if (FormDiffs == this)
        FormDiffs = nullptr;
}

// Finds an action by object name among those CreateActions added to the window; null for an
// unknown name. Many callers use the result unchecked, so renaming an action means changing the
// name everywhere it is looked up.
QAction *TFormDiffs::Act(const QString &Name) const
{
    for (QAction *a : actions())
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

void TFormDiffs::CreateActions()
{
    tbDiff = new QToolBar(QStringLiteral("Trovelander Diff"), this);
    tbDiff->setObjectName(QStringLiteral("tbDiff"));
    tbDiff->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, tbDiff);

    const auto make = [this](const char *name, const QString &caption, const QKeySequence &key,
                             std::function<void()> run) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The window sees its keys before its controls do.
        a->setShortcutContext(Qt::WindowShortcut);
        // An empty function is not connected, as calling one would throw; such an action does
        // nothing when triggered.
        if (run)
            connect(a, &QAction::triggered, this, std::move(run));
        // Each action is added to the window itself, not just to the toolbar: that is what lets
        // Act find it and lets the shortcut work for one like actExit, which has no button.
        addAction(a);
        return a;
    };
    // Builds a handler from a pair of methods of the two frames. The mode and the frame pointers
    // are read when the action fires, not here, where the frames do not exist yet; in image mode
    // nothing happens.
    const auto byMode = [this](void (TFrameDiffTxt::*txt)(), void (TFrameDiffDir::*dir)()) {
        return [this, txt, dir] {
            if (FDiffMode == dmFiles)
                (FrameDiffTxt1->*txt)();
            else if (FDiffMode == dmFolders)
                (FrameDiffDir1->*dir)();
        };
    };

    QAction *fileMode =
        make("actFileMode", QStringLiteral("Switch to File mode"), {}, [this] { SetDiffMode(dmFiles); });
    QAction *folderMode =
        make("actFolderMode", QStringLiteral("Switch to Folder mode"), {}, [this] { SetDiffMode(dmFolders); });
    QAction *imageMode =
        make("actImageMode", QStringLiteral("Switch to Image mode"), {}, [this] { SetDiffMode(dmImages); });
    QAction *fileA = make("actSelectFileA", QStringLiteral("Select file A"), {}, [this] { SelectFile(true); });
    QAction *fileB = make("actSelectFileB", QStringLiteral("Select file B"), {}, [this] { SelectFile(false); });
    QAction *folderA = make("actSelectFolderA", QStringLiteral("Select folder A"), {}, [this] { SelectFolder(true); });
    QAction *folderB = make("actSelectFolderB", QStringLiteral("Select folder B"), {}, [this] { SelectFolder(false); });
    QAction *imageA = make("actSelectImageA", QStringLiteral("Select image A"), {}, {});
    QAction *imageB = make("actSelectImageB", QStringLiteral("Select image B"), {}, {});
    QAction *saveCurrent = make("actSaveCurrent", QStringLiteral("Save current"), {}, {});
    QAction *saveBoth = make("actSaveBoth", QStringLiteral("Save both"), {}, {});
    QAction *saveReport = make("actSaveDiffReport", QStringLiteral("Save diff report"),
                               QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveDiffReport(); });
    QAction *compare = make("actCompare", QStringLiteral("Compare"), QKeySequence(Qt::Key_F5), [this] { Compare(); });
    QAction *first = make("actGotoFirstDiff", QStringLiteral("Goto first diff"), QKeySequence(Qt::ALT | Qt::Key_Home),
                          byMode(&TFrameDiffTxt::FocusFirstDiff, &TFrameDiffDir::FocusFirstDiff));
    QAction *prev = make("actGotoPrevDiff", QStringLiteral("Goto previous diff"), QKeySequence(Qt::ALT | Qt::Key_Up),
                         byMode(&TFrameDiffTxt::FocusPrevDiff, &TFrameDiffDir::FocusPrevDiff));
    QAction *next = make("actGotoNextDiff", QStringLiteral("Goto next diff"), QKeySequence(Qt::ALT | Qt::Key_Down),
                         byMode(&TFrameDiffTxt::FocusNextDiff, &TFrameDiffDir::FocusNextDiff));
    QAction *last = make("actGotoLastDiff", QStringLiteral("Goto last diff"), QKeySequence(Qt::ALT | Qt::Key_End),
                         byMode(&TFrameDiffTxt::FocusLastDiff, &TFrameDiffDir::FocusLastDiff));
    QAction *copyLTR =
        make("actCopyLTR", QStringLiteral("Copy selected diff left to right"), {}, [this] { CopyDiffLTR(true); });
    QAction *copyRTL =
        make("actCopyRTL", QStringLiteral("Copy selected diff right to left"), {}, [this] { CopyDiffRTL(true); });
    QAction *copyAllLTR =
        make("actCopyAllLTR", QStringLiteral("Copy all diff left to right"), {}, [this] { CopyDiffLTR(false); });
    QAction *copyAllRTL =
        make("actCopyAllRTL", QStringLiteral("Copy all diff right to left"), {}, [this] { CopyDiffRTL(false); });
    QAction *find = make("actFind", QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F), {});
    QAction *findNext = make("actFindNext", QStringLiteral("Find next"), QKeySequence(Qt::Key_F3), {});
    make("actExit", QString(), QKeySequence(Qt::Key_Escape), [this] { ExitClick(); });

    // The style's own pictures, so the toolbar follows the desktop's look.
    const struct
    {
        QAction *Action;
        QStyle::StandardPixmap Picture;
    } pictures[] = {{fileMode, QStyle::SP_FileIcon},
                    {folderMode, QStyle::SP_DirIcon},
                    {imageMode, QStyle::SP_DesktopIcon},
                    {fileA, QStyle::SP_DialogOpenButton},
                    {fileB, QStyle::SP_DialogOpenButton},
                    {folderA, QStyle::SP_DirOpenIcon},
                    {folderB, QStyle::SP_DirOpenIcon},
                    {saveReport, QStyle::SP_DialogSaveButton},
                    {compare, QStyle::SP_BrowserReload},
                    {next, QStyle::SP_ArrowDown},
                    {prev, QStyle::SP_ArrowUp},
                    {last, QStyle::SP_MediaSkipForward},
                    {first, QStyle::SP_MediaSkipBackward},
                    {copyLTR, QStyle::SP_ArrowRight},
                    {copyAllLTR, QStyle::SP_ArrowRight},
                    {copyRTL, QStyle::SP_ArrowLeft},
                    {copyAllRTL, QStyle::SP_ArrowLeft}};
    for (const auto &p : pictures)
        p.Action->setIcon(style()->standardIcon(p.Picture));

    tbDiff->addActions({fileMode, folderMode, imageMode});
    tbDiff->addSeparator();
    tbDiff->addActions({fileA, fileB, folderA, folderB, imageA, imageB});
    tbDiff->addSeparator();
    tbDiff->addActions({saveCurrent, saveBoth, saveReport});
    tbDiff->addSeparator();
    tbDiff->addAction(compare);
    tbDiff->addSeparator();
    tbDiff->addActions({next, prev, last, first});
    tbDiff->addSeparator();
    tbDiff->addActions({copyLTR, copyRTL, copyAllLTR, copyAllRTL});
    tbDiff->addSeparator();
    tbDiff->addActions({find, findNext});
    // Commands that have no work of their own yet stay off the toolbar.
    for (QAction *a : {imageMode, saveCurrent, saveBoth, copyLTR, copyRTL, copyAllLTR, copyAllRTL, find, findNext})
        a->setVisible(false);
}

void TFormDiffs::CreateButtonRow()
{
    pnlButtons = new QWidget(centralWidget());
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    FButtonLayout = new QHBoxLayout(pnlButtons);
    FButtonLayout->addStretch(1);
    btnSynchronize = new QToolButton(pnlButtons);
    btnSynchronize->setObjectName(QStringLiteral("btnSynchronize"));
    btnSynchronize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    // Goes through closeEvent like the other ways of closing, so cancelling still saves placement
    // and options.
    connect(btnCancel, &QPushButton::clicked, this, &TFormDiffs::close);
    btnHelp = new QPushButton(QStringLiteral("&Help"), pnlButtons);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    connect(btnHelp, &QPushButton::clicked, this, [this] { Help(); });
    FButtonLayout->addWidget(btnSynchronize);
    FButtonLayout->addWidget(btnCancel);
    FButtonLayout->addWidget(btnHelp);
}

// ---------------------------------------------------------------------------
// The ini

void TFormDiffs::ReadIni()
{
    // Turns true only after the whole read went through; WriteIniOnClose relies on it and saves
    // nothing otherwise.
    FIniRead = false;
    try {
        const TMemIniFile ini(TLIniFilePath);
        GetWindowPlacementFromIni(kSectionPlacement, FWinLeft, FWinTop, FWinWidth, FWinHeight, FWinMaximized,
                                  const_cast<TMemIniFile *>(&ini));
        QRect desktop(0, 0, 1024, 768);
        QSize firstMonitor(1024, 768);
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (!screens.isEmpty()) {
            firstMonitor = screens.first()->geometry().size();
            // The virtual geometry spans the joined screens, so a window saved on a second monitor
            // keeps its place; the size fallback above looks at the first screen alone.
            desktop = screens.first()->availableVirtualGeometry();
        }
        TLFitDiffWindowPlacement(desktop, firstMonitor, FWinLeft, FWinTop, FWinWidth, FWinHeight);
        // A key missing from the ini counts as true, so with a fresh ini all eleven options are
        // on.
        for (const TFolderOption &o : kFolderOptionsReadOrder)
            (FrameDiffDir1->*o.Set)(ini.ReadBool(kSectionFolder, QLatin1String(o.Key), true));
        FIniRead = true;
    } catch (const Exception &e) {
        // An unreadable ini leaves the defaults and is not written back.
        qWarning().noquote() << e.Message();
        // Zero sizes make TLFitDiffWindowPlacement choose three quarters of the screen. Fresh
        // locals are used because the FWin fields may already be filled from a read that failed
        // later.
        int32_t left = 0, top = 0, width = 0, height = 0;
        const QSize size =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
        TLFitDiffWindowPlacement(QRect(QPoint(0, 0), size), size, left, top, width, height);
        FWinLeft = left;
        FWinTop = top;
        FWinWidth = width;
        FWinHeight = height;
    }
}

void TFormDiffs::ApplyPlacement()
{
    // Size and position are set before the state, so a maximised window has a normal geometry to
    // return to.
    resize(FWinWidth, FWinHeight);
    move(FWinLeft, FWinTop);
    setWindowState(FWinMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TFormDiffs::WriteIniOnClose()
{
    // After a failed read the frame holds defaults; writing them would overwrite the user's
    // options.
    if (!FIniRead)
        return;
    // The file is read again under its lock and only our two sections are
    // written into it: what the main window saved meanwhile stays.
    TLockedIniFile safe = SafeCreateIni(TLIniFilePath, kIniLockTimeoutMs);
    // If the file cannot be had within the lock timeout, the placement and options of this session
    // are dropped without a message.
    if (!safe)
        return;
    try {
        SaveWindowPlacementToIni(kSectionPlacement, this, safe.Ini.get());
        for (const char *key : kFolderOptionsWriteOrder)
            safe->WriteBool(kSectionFolder, QLatin1String(key), (FrameDiffDir1->*FolderOption(key).Get)());
        safe->UpdateFile();
    } catch (const Exception &e) {
        qWarning().noquote() << QStringLiteral("Compare settings not saved: %1").arg(e.Message());
    }
}

void TFormDiffs::SaveToolBarPositions()
{
    // Written for the toolbar pack's layout file; nothing reads it back.
    TLockedIniFile safe = SafeCreateIni(TLIniFolderPath + QStringLiteral("TLToolBars.ini"), kIniLockTimeoutMs);
    if (!safe)
        return;
    try {
        // saveState() returns raw bytes; Base64 turns them into plain characters that fit on one
        // ini line.
        safe->WriteString(tbDiff->objectName(), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
        safe->WriteBool(tbDiff->objectName(), QStringLiteral("Visible"), tbDiff->isVisible());
        safe->UpdateFile();
    } catch (const Exception &) {
        // The layout is a convenience: a folder we cannot write loses it.
    }
}

// ---------------------------------------------------------------------------
// Show, close

void TFormDiffs::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    SkinChildComponents(this);
    FrameDiffTxt1->UpdateVTFont();
    ApplySkinColors();
    // Show events come again when a hidden or minimised window returns, so FTag keeps the command
    // line from being run twice; the skin and the colours above are renewed each time.
    if (FTag == 0) {
        FTag = 1;
        // The window reaches the screen when this returns; the comparison
        // (long on big files, and maybe with a message) comes after it.
        QMetaObject::invokeMethod(this, &TFormDiffs::HandleCommandLine, Qt::QueuedConnection);
    }
}

void TFormDiffs::ApplySkinColors()
{
    // The colours are fetched here and passed on as values, so after a change of skin this has to
    // run again; showEvent does that.
    const TColor back = GetThemeColor(ccNormalBackground);
    const TColor text = GetThemeColor(ccNormalText);
    const TColor focusedBack = GetThemeColor(ccFocusedBackground);
    const TColor focusedText = GetThemeColor(ccFocusedText);
    const TColor selectedBack = GetThemeColor(ccSelectedBackground);
    const TColor selectedText = GetThemeColor(ccSelectedText);
    FrameDiffTxt1->FClrThemeBackGround = back;
    FrameDiffTxt1->FClrThemeText = text;
    FrameDiffTxt1->FClrThemeFocusedBackGround = focusedBack;
    FrameDiffTxt1->SetFClrThemeHotColor(GetThemeColor(ccColorHotText));
    FrameDiffDir1->SetThemeColors(back, text, focusedBack, focusedText, selectedBack, selectedText);
}

void TFormDiffs::HandleCommandLine()
{
    // Program name, switch and two paths make four entries at least; with fewer, or another
    // switch, the window opens empty.
    if (FArguments.size() < 4 || FArguments.at(1).compare(QLatin1String("-TLDiff"), Qt::CaseInsensitive) != 0)
        return;
    const QString a = FArguments.at(2);
    const QString b = FArguments.at(3);
    TDiffMode mode;
    if (NativeFileExists(a) && NativeFileExists(b))
        mode = dmFiles;
    else if (NativeDirectoryExists(a) && NativeDirectoryExists(b))
        mode = dmFolders;
    else
        return; // anything else opens an empty window, without a word
    // Remembered before anything is compared, and only in folder mode, since just these folders
    // are deleted in closeEvent.
    if (mode == dmFolders)
        for (const QString &path : {a, b})
            if (IsOwnWorkFolder(path))
                FWorkFolders.append(path);
    // trigger() runs SetDiffMode through the action but does nothing while the action is disabled,
    // hence the direct call that follows if the mode did not change.
    Act(mode == dmFiles ? QStringLiteral("actFileMode") : QStringLiteral("actFolderMode"))->trigger();
    if (FDiffMode != mode)
        SetDiffMode(mode);
    // A shell hands relative names; the path boxes, the report and the
    // watchers keep the full ones (links are not resolved).
    SetPathA(GetLongName(QFileInfo(a).absoluteFilePath()));
    SetPathB(GetLongName(QFileInfo(b).absoluteFilePath()));
    Compare();
}

void TFormDiffs::closeEvent(QCloseEvent *e)
{
    // A window can receive more than one close event; the clean-up and the saving are done on the
    // first.
    if (!FClosed) {
        FClosed = true;
        // Both sides are let go of; an empty path would read as a wrong one
        // and could bring up a box while the window closes.
        FrameDiffTxt1->Cancel();
        FrameDiffTxt1->Clear(true, true);
        // WriteIniOnClose asks this frame for its options after the reset, so Reset must leave
        // them as they are.
        FrameDiffDir1->Reset();
        WriteIniOnClose();
        SaveToolBarPositions();
        // Done after both frames were told to let go of their contents. The list holds nothing but
        // folders that passed IsOwnWorkFolder, which matters because the whole tree is removed.
        for (const QString &work : std::as_const(FWorkFolders))
            NativeRemoveTree(ExcludeTrailingPathDelimiter(work));
        FWorkFolders.clear();
    }
    QMainWindow::closeEvent(e);
}

void TFormDiffs::ExitClick()
{
    close();
}

// ---------------------------------------------------------------------------
// Modes, paths, comparing

void TFormDiffs::SetDiffMode(TDiffMode Value)
{
    // Both frames are hidden first, then the case shows its own part, so no frame of the former
    // mode stays visible. Image mode has no frame and leaves the client area empty. Paths already
    // chosen are kept.
    FDiffMode = Value;
    FModeSet = true;
    FrameDiffTxt1->hide();
    FrameDiffDir1->hide();
    btnSynchronize->hide();
    const auto show = [this](std::initializer_list<const char *> names, bool visible) {
        for (const char *n : names)
            if (QAction *a = Act(QLatin1String(n)))
                a->setVisible(visible);
    };
    switch (Value) {
    case dmFiles:
        show({"actSelectFileA", "actSelectFileB"}, true);
        show({"actSelectFolderA", "actSelectFolderB", "actSelectImageA", "actSelectImageB"}, false);
        FrameDiffTxt1->show();
        break;
    case dmFolders:
        show({"actSelectFolderA", "actSelectFolderB"}, true);
        show({"actSelectFileA", "actSelectFileB", "actSelectImageA", "actSelectImageB", "actSaveCurrent", "actSaveBoth",
              "actFind", "actFindNext"},
             false);
        FrameDiffDir1->show();
        btnSynchronize->show();
        break;
    case dmImages:
        show({"actSelectImageA", "actSelectImageB"}, true);
        show({"actSelectFileA", "actSelectFileB", "actSelectFolderA", "actSelectFolderB"}, false);
        break;
    }
    UpdateToolbarAvailability();
}

void TFormDiffs::UpdateToolbarAvailability()
{
    // All actions are enabled first, so one without a rule below stays usable and each call starts
    // from the same state, whatever the last mode left.
    for (QAction *a : actions())
        a->setEnabled(true);
    // FModeSet keeps FDiffMode from counting before a mode was chosen. Until then the three mode
    // actions are enabled and the six pickers are not.
    const bool files = FModeSet && FDiffMode == dmFiles;
    const bool folders = FModeSet && FDiffMode == dmFolders;
    const bool images = FModeSet && FDiffMode == dmImages;
    Act(QStringLiteral("actFileMode"))->setEnabled(!files);
    Act(QStringLiteral("actFolderMode"))->setEnabled(!folders);
    Act(QStringLiteral("actImageMode"))->setEnabled(!images);
    for (const char *n : {"actSelectFileA", "actSelectFileB"})
        Act(QLatin1String(n))->setEnabled(files);
    for (const char *n : {"actSelectFolderA", "actSelectFolderB"})
        Act(QLatin1String(n))->setEnabled(folders);
    for (const char *n : {"actSelectImageA", "actSelectImageB"})
        Act(QLatin1String(n))->setEnabled(images);
    btnHelp->setEnabled(HelpAddress().isValid());
}

void TFormDiffs::SetPathA(const QString &Value)
{
    // Which frame opens the path depends on FDiffMode at this moment, so a caller sets the mode
    // first; in image mode the path is only kept.
    FPathA = Value;
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->OpenFile1(Value);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->OpenFolder1(Value);
}

void TFormDiffs::SetPathB(const QString &Value)
{
    FPathB = Value;
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->OpenFile2(Value);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->OpenFolder2(Value);
}

void TFormDiffs::Compare()
{
    if (FDiffMode == dmFiles) {
        // Files typed, picked or dropped in the frame itself count as chosen.
        if (FPathA.isEmpty())
            FPathA = FrameDiffTxt1->File1();
        if (FPathB.isEmpty())
            FPathB = FrameDiffTxt1->File2();
    }
    // The check comes before the switch, so image mode too asks for two paths before it reports
    // that it is not available.
    if (FPathA.isEmpty() || FPathB.isEmpty()) {
        MessageBox(TLText("TLDiffErrSelect2Paths"), MB_ICONERROR);
        return;
    }
    switch (FDiffMode) {
    case dmFiles: {
        // The frame's own names: a side it could not read keeps its old file.
        const QString a = FrameDiffTxt1->File1().isEmpty() ? FPathA : FrameDiffTxt1->File1();
        const QString b = FrameDiffTxt1->File2().isEmpty() ? FPathB : FrameDiffTxt1->File2();
        // The files /a/x.txt and /b/y.txt give the title "x.txt <> y.txt". DoCompare gets no
        // paths; it works on what the frame was given to open before.
        setWindowTitle(LastPathElement(a) + QStringLiteral(" <> ") + LastPathElement(b));
        FrameDiffTxt1->DoCompare();
        FrameDiffTxt1->show();
        break;
    }
    case dmFolders:
        setWindowTitle(LastPathElement(FPathA) + QStringLiteral(" <> ") + LastPathElement(FPathB));
        FrameDiffDir1->ResetAndCompare();
        FrameDiffDir1->show();
        btnSynchronize->show();
        break;
    case dmImages:
        MessageBox(TLText("TLDiffFeatureNotImplemented"), MB_ICONWARNING);
        break;
    }
    UpdateToolbarAvailability();
}

// True copies the selected difference, false all of them, as the four copy actions pass it. The
// work is done by the frame of the current mode; image mode ignores the call.
void TFormDiffs::CopyDiffLTR(bool OnlySelected)
{
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->CopyDiffLTR(OnlySelected);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->CopyDiffLTR(OnlySelected);
}

void TFormDiffs::CopyDiffRTL(bool OnlySelected)
{
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->CopyDiffRTL(OnlySelected);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->CopyDiffRTL(OnlySelected);
}

// ---------------------------------------------------------------------------
// Pickers, report, help

QString TFormDiffs::RunFileDialog(QFileDialog &Dialog)
{
    // A hook replaces the dialog's own run: it receives the dialog fully set up and answers with a
    // path, or with an empty string for a cancelled choice, which is what the callers test for.
    if (OnFileDialog)
        return OnFileDialog(Dialog);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().constFirst();
}

void TFormDiffs::SelectFile(bool SideA)
{
    const QString current = SideA ? FPathA : FPathB;
    QFileDialog dialog(this, SideA ? TLText("TLDiffSelectLeftFile") : TLText("TLDiffSelectRightFile"));
    dialog.setObjectName(QStringLiteral("dlgSelectFile"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(current.isEmpty() ? DesktopFolder() : FolderOf(current));
    if (ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    const QString chosen = RunFileDialog(dialog);
    // Cancelling keeps the former path. A chosen one goes straight into the field instead of
    // through SetPathA, and the text frame opens it only if it is on screen.
    if (!chosen.isEmpty())
        (SideA ? FPathA : FPathB) = chosen;
    if (FrameDiffTxt1->isVisible()) {
        if (SideA)
            FrameDiffTxt1->OpenFile1(FPathA);
        else
            FrameDiffTxt1->OpenFile2(FPathB);
    }
}

void TFormDiffs::SelectFolder(bool SideA)
{
    const QString current = SideA ? FPathA : FPathB;
    QAction *action = Act(SideA ? QStringLiteral("actSelectFolderA") : QStringLiteral("actSelectFolderB"));
    QFileDialog dialog(this, action->text());
    dialog.setObjectName(QStringLiteral("dlgSelectFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(current.isEmpty() ? DesktopFolder() : FolderOf(current));
    if (ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    const QString chosen = RunFileDialog(dialog);
    if (chosen.isEmpty())
        return;
    if (SideA)
        SetPathA(chosen);
    else
        SetPathB(chosen);
}

void TFormDiffs::SaveDiffReport()
{
    if (FDiffMode == dmImages)
        return;
    QFileDialog dialog(this, Act(QStringLiteral("actSaveDiffReport"))->text());
    dialog.setObjectName(QStringLiteral("dlgSaveDiffReport"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Leaves the question before overwriting switched on, so the dialog asks before it accepts the
    // name of an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (FSaveDialogFolder.isEmpty())
        FSaveDialogFolder = DesktopFolder();
    dialog.setDirectory(FSaveDialogFolder);
    dialog.selectFile(QStringLiteral("DiffReport.txt"));
    if (ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    const QString chosen = RunFileDialog(dialog);
    if (chosen.isEmpty())
        return;
    // Kept for the next report of this window, even if writing this one fails.
    FSaveDialogFolder = FolderOf(chosen);
    if (!NativeDirectoryExists(FSaveDialogFolder)) {
        MessageBox(TLText("TLDiffErrSaveReport").arg(chosen, TLText("TLErrFileNotFound")), MB_ICONERROR);
        return;
    }
    QString reason;
    const bool written = FDiffMode == dmFiles ? FrameDiffTxt1->SaveDiffReport(chosen, &reason)
                                              : FrameDiffDir1->SaveDiffReport(chosen, &reason);
    if (!written) {
        MessageBox(TLText("TLDiffErrSaveReport").arg(chosen, reason), MB_ICONERROR);
        return;
    }
    // The finished report is shown only through a hook; unlike in DiffWantQuickView, no viewer
    // process is started for it.
    if (NativeFileExists(chosen) && OnQuickViewWanted)
        OnQuickViewWanted(chosen);
}

QUrl TFormDiffs::HelpAddress() const
{
    // An invalid address stands for no help: before a mode is chosen, in image mode, or when
    // WebAddress rejects the text. The Help button and Help() both go by it.
    if (FDiffMode == dmImages || !FModeSet)
        return {};
    return QUrl(WebAddress(FDiffMode == dmFiles ? "TLWebSiteDocDiffFiles" : "TLWebSiteDocDiffDirs"));
}

void TFormDiffs::Help()
{
    const QUrl url = HelpAddress();
    if (!url.isValid())
        return;
    if (OnOpenUrl)
        OnOpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------
// Requests of the folder frame

bool TFormDiffs::OwnExecutableRuns() const
{
    // Only our own program knows the viewer and compare roles.
    return QFileInfo(ExecutablePath).fileName().compare(QLatin1String("trovelander"), Qt::CaseInsensitive) == 0;
}

void TFormDiffs::StartOwnProcess(const QStringList &Arguments, const QString &WorkDir)
{
    const int code = OnStartProcess ? OnStartProcess(ExecutablePath, Arguments, WorkDir)
                                    : ExecuteProgram(ExecutablePath, Arguments, WorkDir);
    // Results up to 32 count as failures, after the convention of the Windows ShellExecute call,
    // and are passed on to ShellExecuteResult with this window.
    if (code <= 32)
        ShellExecuteResult(this, code);
}

void TFormDiffs::DiffWantQuickView(const QString &FileName)
{
    // The order is the same for the three requests: a hook takes over completely; without one, a
    // program that is not our own gives a warning; otherwise a process is started in the file's
    // folder.
    if (OnQuickViewWanted) {
        OnQuickViewWanted(FileName);
        return;
    }
    if (!OwnExecutableRuns()) {
        MessageBox(TLText("TLDiffNoHandlerQuickView") + QStringLiteral("\r\n") + FileName, MB_ICONWARNING);
        return;
    }
    StartOwnProcess({QStringLiteral("-TLViewer"), FileName}, FolderOf(FileName));
}

void TFormDiffs::DiffWantFileCompare(const QString &FileName1, const QString &FileName2)
{
    if (OnFileCompareWanted) {
        OnFileCompareWanted(FileName1, FileName2);
        return;
    }
    if (!OwnExecutableRuns()) {
        MessageBox(TLText("TLDiffNoHandlerFileCompare") + QStringLiteral("\r\n") + FileName1 + QStringLiteral("\r\n") +
                       FileName2,
                   MB_ICONWARNING);
        return;
    }
    // The new process reads these in HandleCommandLine as arguments 1 to 3. With no fourth
    // argument it takes the skin from the settings.
    StartOwnProcess({QStringLiteral("-TLDiff"), FileName1, FileName2}, FolderOf(FileName1));
}

void TFormDiffs::DiffWantEdit(const QString &FileName)
{
    if (OnEditWanted) {
        OnEditWanted(FileName);
        return;
    }
    if (!OwnExecutableRuns()) {
        MessageBox(TLText("TLDiffNoHandlerEdit") + QStringLiteral("\r\n") + FileName, MB_ICONWARNING);
        return;
    }
    QString program;
    QStringList params;
    CreateEditFileCmd(FileName, program, params);
    if (program.isEmpty()) {
        MessageBox(TLText("TLDiffErrNoEditor").arg(FileName), MB_ICONERROR);
        return;
    }
    const QString workDir = FolderOf(FileName);
    const int code =
        OnStartProcess ? OnStartProcess(program, params, workDir) : ExecuteProgram(program, params, workDir);
    if (code <= 32)
        ShellExecuteResult(this, code);
}

// ---------------------------------------------------------------------------

namespace {

// A diagnostic for measuring the text compare, which users never meet: when
// TROVE_DIFF_COUNTS_REPORT names a file, the process writes into it one line
// once the counts of its first text comparison are on screen:
//
//   counts_ns=<CLOCK_MONOTONIC in ns> modified=<n> left_only=<n> right_only=<n> peak_rss_kb=<n>
//
// With TROVE_DIFF_COUNTS_QUIT=1 as well it then ends. Both are read once and
// taken out of the environment, so processes started from here do not see them.
class TCountsReport : public QObject
{
public:
    // The frame is the parent and so the owner; the object goes with it. It watches the paint
    // events of the label stbLblMod, and without that label it stays idle and writes nothing.
    TCountsReport(TFrameDiffTxt *Frame, QString Path, bool Quit)
        : QObject(Frame), FFrame(Frame), FPath(std::move(Path)), FQuit(Quit)
    {
        if ((FLabel = Frame->findChild<QLabel *>(QStringLiteral("stbLblMod"))))
            FLabel->installEventFilter(this);
    }

    static void InstallFromEnvironment(TFrameDiffTxt *Frame)
    {
        // Both are read before either is removed. Without a path nothing is installed, so the quit
        // request alone has no effect; it counts only as exactly 1, apart from blanks around it.
        const QByteArray path = qgetenv("TROVE_DIFF_COUNTS_REPORT");
        const bool quit = qgetenv("TROVE_DIFF_COUNTS_QUIT").trimmed() == "1";
        qunsetenv("TROVE_DIFF_COUNTS_REPORT");
        qunsetenv("TROVE_DIFF_COUNTS_QUIT");
        if (!path.trimmed().isEmpty())
            new TCountsReport(Frame, QFile::decodeName(path.trimmed()), quit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A paint counts only once Compared() is true, so the label's earlier paints pass by.
        // FPending keeps further paints from queueing a second report before the filter is gone.
        if (watched == FLabel && e->type() == QEvent::Paint && !FPending && FFrame->Compared()) {
            // Written once the frame holding the painted counts is out.
            FPending = true;
            QMetaObject::invokeMethod(
                this, [this] { Report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report()
    {
        // Ends the watching, so later comparisons in this window are not reported.
        FLabel->removeEventFilter(this);
        // Synchronises with the window system first; the clock is read right after, before
        // gathering the statistics and writing the file can add to the time.
        QGuiApplication::sync();
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        const TDiffStats s = FFrame->GetDiff().DiffStats();
        // The seconds are widened before the multiplication so that it is done in 64 bits: 12 s
        // and 5 ns give 12000000005. On Linux ru_maxrss is already in kilobytes.
        const QByteArray line = "counts_ns=" + QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) +
                                " modified=" + QByteArray::number(s.modifies) +
                                " left_only=" + QByteArray::number(s.deletes) +
                                " right_only=" + QByteArray::number(s.adds) +
                                " peak_rss_kb=" + QByteArray::number(qint64(use.ru_maxrss)) + '\n';
        QFile out(FPath);
        // writer: one measurement line for the harness that named the file; no user's data
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(line) != line.size())
            qWarning("The compare counts could not be reported.");
        out.close();
        // Quitting happens even if the file could not be written, so a waiting harness sees the
        // process end.
        if (FQuit)
            QCoreApplication::quit();
    }

    TFrameDiffTxt *FFrame;
    QLabel *FLabel = nullptr;
    QString FPath;
    bool FQuit;
    bool FPending = false;
};

} // namespace

int RunDiffProcess(const QStringList &Arguments)
{
    // The window carries its own caption; Qt must not append the tool's name.
    SetTLApplicationTitle(TLText("TLTitleDiff"));
    LoadSettings(TLIniFilePath);
    int result = 0;
    {
        // The inner block destroys the window before CloseSettings runs, as the window works with
        // the settings while it lives.
        TFormDiffs form(Arguments);
        // Installed before show(), so the first paint of the counts cannot be missed.
        TCountsReport::InstallFromEnvironment(form.FrameDiffTxt1);
        form.show();
        result = QApplication::exec();
    }
    CloseSettings();
    return result;
}
