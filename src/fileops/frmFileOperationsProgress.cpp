/*
 * Runs the window that follows one background worker, from its first second to the alert that
 * reports how it ended. The window and the worker share one TWorkerControl: the buttons set its
 * pause and cancel state, and SetCurrentThread hands it to the worker together with a callback for
 * the end. A timer brings the window up once the worker runs, and closing a visible window becomes
 * a cancel request rather than a close. OnThreadEnds then hides the window, lowers the count
 * shared by the progress windows, builds the alert and closes. The free functions at the top turn
 * bytes and milliseconds into speed and remaining time, and languages into a reading direction.
 */
#include "fileops/frmFileOperationsProgress.h"

#include "fileops/TLFileOpPaths.h"

#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppTitle.h"
#include "ui/TLPasswordDialog.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

// The constructor adds one and OnThreadEnds takes it off again, never leaving it below zero.
// Timer1Timer divides by it, so it must not be zero there.
int32_t CountOperationsRunning = 0;

// Multiplies before dividing to keep precision: 4,194,304 bytes in 2,000 ms give 4,194,304,000 /
// 2,000 = 2,097,152 bytes per second, then 2,048 KB/s. Both divisions cut the fraction, so
// anything slower than 1 KB/s comes out as 0, which CalcRemainingTimeMs answers with 0 as well.
int64_t CalcTransfertDebit(int64_t ElapsedMs, int64_t VolumeDone)
{
    if (ElapsedMs <= 0)
        return 0;
    int64_t scaled = 0;
    // The builtin returns true when the product does not fit. A plain signed multiplication would
    // be undefined behaviour in that case.
    if (__builtin_mul_overflow(VolumeDone, int64_t(1000), &scaled))
        return 0;
    return scaled / ElapsedMs / 1024;
}

// The inverse of CalcTransfertDebit, with the speed brought back to bytes per second: 10,485,760
// bytes at 2,048 KB/s give 10,485,760,000 / 2,097,152 = 5,000 ms. A 0 can therefore mean either
// that nothing is left or that no estimate is possible.
int64_t CalcRemainingTimeMs(int64_t RemainingBytes, int64_t SpeedKBps)
{
    if (SpeedKBps <= 0 || RemainingBytes <= 0)
        return 0;
    int64_t scaledBytes = 0;
    int64_t bytesPerSecond = 0;
    if (__builtin_mul_overflow(RemainingBytes, int64_t(1000), &scaledBytes) ||
        __builtin_mul_overflow(SpeedKBps, int64_t(1024), &bytesPerSecond))
        return 0;
    return scaledBytes / bytesPerSecond;
}

// 3,725,900 ms become 3,725 whole seconds and read "01:02:05"; the odd 900 ms are dropped. The
// width of 2 is a minimum, so 100 hours print with three digits. A negative time reads "00:00:00".
QString FormatRemainingTime(int64_t Ms)
{
    if (Ms < 0)
        Ms = 0;
    const int64_t totalSeconds = Ms / 1000;
    const int64_t hours = totalSeconds / 3600;
    const int64_t minutes = (totalSeconds / 60) % 60;
    const int64_t seconds = totalSeconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a new kind. Until it gets a case, such a kind falls through to the general "TLOpsEnd".
const char *EndAlertTextName(TEndAlertKind kind)
{
    switch (kind) {
    case TEndAlertKind::Copy:
        return "TLOpsEndCopy";
    case TEndAlertKind::Move:
        return "TLOpsEndMove";
    case TEndAlertKind::Recycle:
        return "TLOpsEndRecycle";
    case TEndAlertKind::Kill:
        return "TLOpsEndKill";
    case TEndAlertKind::Shortcut:
        return "TLOpsEndShortcut";
    case TEndAlertKind::Extract:
        return "TLOpsEndExtract";
    case TEndAlertKind::Insert:
        return "TLOpsEndInsert";
    case TEndAlertKind::Rename:
        return "TLOpsEndRename";
    case TEndAlertKind::CreateDir:
        return "TLOpsEndCreateDir";
    case TEndAlertKind::Download:
        return "TLOpsEndDownload";
    case TEndAlertKind::Upload:
        return "TLOpsEndUpload";
    case TEndAlertKind::Other:
        break;
    }
    return "TLOpsEnd";
}

// Takes the direction from Qt's locale data instead of the list in IsLocaleRTL. An empty name is
// answered with false before any QLocale is built.
bool IsLocaleRTLEx(const QString &LocaleName)
{
    if (LocaleName.isEmpty())
        return false;
    return QLocale(LocaleName).textDirection() == Qt::RightToLeft;
}

// The low ten bits of a Windows language id hold the primary language and the bits above them the
// regional variant. 0x0401 masks to 0x01 and is right to left, while 0x0409 masks to 0x09 and is
// not, so one case covers each variant of a language.
bool IsLocaleRTL(int LocaleID)
{
    // Primary language ids of the right-to-left scripts.
    switch (LocaleID & 0x3FF) {
    case 0x01: // Arabic
    case 0x0D: // Hebrew
    case 0x20: // Urdu
    case 0x29: // Persian
    case 0x59: // Sindhi
    case 0x5A: // Syriac
    case 0x63: // Pashto
    case 0x65: // Divehi
    case 0x80: // Uyghur
    case 0x92: // Central Kurdish
        return true;
    default:
        return false;
    }
}

namespace {

// The system colour of an active window's caption.
constexpr TColor kActiveCaption = TColor(0xFF000002u);

// fitsText: the label asks for the width of its whole text (the status
// figures, which must never be cut); otherwise it takes what it is given and
// its writer shortens the text to that (the current file names).
QLabel *MakeInfoLabel(QWidget *parent, const char *name, bool fitsText)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Without this, QLabel guesses the format, and a file name that looks like markup would be
    // rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    if (!fitsText) {
        // The Ignored policy takes the text's width out of the layout, and the explicit minimum of
        // 1 replaces the label's own minimum hint. A long path therefore cannot push the window
        // wider.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return label;
}

QString Filled(const char *name, const QString &value)
{
    // Every "%s" in the text is replaced. An empty value just removes the marker and leaves the
    // caption.
    QString text = TLText(name);
    return text.replace(QStringLiteral("%s"), value);
}

QImage SystemIcon(QStyle::StandardPixmap which)
{
    const int size = PxlDPI(32);
    return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

} // namespace

// Builds the window but does not show it; that is left to Timer1Timer. The control block is
// created here, so it exists before any worker is attached, and shared ownership lets it outlive
// the window while a worker still holds it.
TfrmFileOpProgr::TfrmFileOpProgr()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      FControl(std::make_shared<TWorkerControl>())
{
    setObjectName(QStringLiteral("frmFileOpProgr"));
    QFont f = font();
    // Family and size are applied independently: an empty family or a size of zero or less keeps
    // the default for that part.
    if (!TrovelanderSetting::GUIFont.isEmpty())
        f.setFamily(TrovelanderSetting::GUIFont);
    if (TrovelanderSetting::GUIFontSize > 0)
        f.setPointSize(TrovelanderSetting::GUIFontSize);
    setFont(f);
    setWindowIcon(QApplication::windowIcon());

    auto *root = new QVBoxLayout(this);

    grpStatus = new QGroupBox(this);
    grpStatus->setObjectName(QStringLiteral("grpStatus"));
    auto *columns = new QHBoxLayout(grpStatus);
    pnlInfoLeft = new QWidget(grpStatus);
    pnlInfoLeft->setObjectName(QStringLiteral("pnlInfoLeft"));
    pnlInfoRight = new QWidget(grpStatus);
    pnlInfoRight->setObjectName(QStringLiteral("pnlInfoRight"));
    // Equal stretch keeps the left column at half the group's width.
    columns->addWidget(pnlInfoLeft, 1);
    columns->addWidget(pnlInfoRight, 1);
    auto *left = new QVBoxLayout(pnlInfoLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto *right = new QVBoxLayout(pnlInfoRight);
    right->setContentsMargins(0, 0, 0, 0);
    lblNbFichiersTotal = MakeInfoLabel(pnlInfoLeft, "lblNbFichiersTotal", true);
    lblNbFichierExecutes = MakeInfoLabel(pnlInfoLeft, "lblNbFichierExecutes", true);
    lblVitesseMoyenne = MakeInfoLabel(pnlInfoLeft, "lblVitesseMoyenne", true);
    lblTempsRestant = MakeInfoLabel(pnlInfoLeft, "lblTempsRestant", true);
    for (QLabel *l : {lblNbFichiersTotal, lblNbFichierExecutes, lblVitesseMoyenne, lblTempsRestant})
        left->addWidget(l);
    lblVolumeTotal = MakeInfoLabel(pnlInfoRight, "lblVolumeTotal", true);
    lblVolumeExecute = MakeInfoLabel(pnlInfoRight, "lblVolumeExecute", true);
    lblCurrentFileSize = MakeInfoLabel(pnlInfoRight, "lblCurrentFileSize", true);
    for (QLabel *l : {lblVolumeTotal, lblVolumeExecute, lblCurrentFileSize})
        right->addWidget(l);
    // The right column has three labels against four on the left. The stretch takes up the spare
    // height, so the rows stay packed at the top.
    right->addStretch(1);
    root->addWidget(grpStatus);
    // A longer figure widens both columns alike (see eventFilter).
    pnlInfoLeft->installEventFilter(this);
    pnlInfoRight->installEventFilter(this);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto *progress = new QVBoxLayout(pnlProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    GgParFichier = new QProgressBar(pnlProgress);
    GgParFichier->setObjectName(QStringLiteral("GgParFichier"));
    lblFichierEnCours = MakeInfoLabel(pnlProgress, "lblFichierEnCours", false);
    lblFichierEnCree = MakeInfoLabel(pnlProgress, "lblFichierEnCree", false);
    GgGenerale = new QProgressBar(pnlProgress);
    GgGenerale->setObjectName(QStringLiteral("GgGenerale"));
    for (QProgressBar *bar : {GgParFichier, GgGenerale}) {
        // Both bars count in percent. Timer1Timer relies on this when it turns GgGenerale's value
        // into the taskbar figure.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setFormat(QStringLiteral("%p%"));
        if (TrovelanderSetting::GUIFontSize > 0) {
            QFont bf = bar->font();
            bf.setPointSize(TrovelanderSetting::GUIFontSize);
            bar->setFont(bf);
        }
    }
    for (QLabel *l : {lblFichierEnCours, lblFichierEnCree}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    progress->addWidget(GgParFichier);
    progress->addWidget(lblFichierEnCours);
    progress->addWidget(lblFichierEnCree);
    progress->addWidget(GgGenerale);
    root->addWidget(pnlProgress);
    root->addStretch(1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    BtnPause = new QPushButton(pnlButtons);
    BtnPause->setObjectName(QStringLiteral("BtnPause"));
    btnResume = new QPushButton(pnlButtons);
    btnResume->setObjectName(QStringLiteral("btnResume"));
    btnCancel = new QPushButton(pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {BtnPause, btnResume, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Pause and Resume take turns in the same place: BtnPauseClick and btnResumeClick swap their
    // visibility, so one of the two is on offer at a time.
    btnResume->setVisible(false);
    root->addWidget(pnlButtons);
    connect(BtnPause, &QPushButton::clicked, this, [this] { BtnPauseClick(); });
    connect(btnResume, &QPushButton::clicked, this, [this] { btnResumeClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    resize(PxlDPI(506), PxlDPI(280));
    // The labels need their captions before FitStatusColumns runs, because it measures their text.
    InitLabels();
    FitStatusColumns();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The first tick, and with it the first chance to show the window, comes after one second. An
    // operation that ends sooner does not flash a window up through the timer.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    ++CountOperationsRunning;
    SetTaskbarState(TTaskbarProgressState::Normal);
    // Sets the reading direction and, through ApplyTexts, the title and button captions, which
    // have no text until this call.
    DKLCLanguageChanged();
}

TfrmFileOpProgr::~TfrmFileOpProgr()
{
    // A worker still parked at the pause gate must not outlive its window
    // waiting for a Resume nobody can press.
    if (FControl->Paused())
        FControl->Resume();
}

void TfrmFileOpProgr::ApplyTexts()
{
    // The info labels belong to the worker once it runs; only the window's
    // own captions follow the language.
    setWindowTitle(TLText("frmFileOpProgrCaption"));
    grpStatus->setTitle(TLText("frmFileOpProgrStatus"));
    BtnPause->setText(TLText("frmFileOpProgrPause"));
    btnCancel->setText(TLText("frmFileOpProgrCancel"));
    btnResume->setText(TLText("frmFileOpProgrResume"));
}

// Gives the seven figures their captions with no value, so the window is readable before the
// worker first reports. It runs once, from the constructor, and not on a language change, when it
// would wipe the worker's figures.
void TfrmFileOpProgr::InitLabels()
{
    lblNbFichiersTotal->setText(Filled("TLOpsTrdDlgItemsToDo", QString()));
    lblNbFichierExecutes->setText(Filled("TLOpsTrdDlgItemsDone", QString()));
    lblVitesseMoyenne->setText(Filled("TLOpsTrdDlgAvgSpeed", QString()));
    lblTempsRestant->setText(Filled("TLOpsTrdDlgRemainTime", QString()));
    lblVolumeTotal->setText(Filled("TLOpsTrdDlgVolToDo", QString()));
    lblVolumeExecute->setText(Filled("TLOpsTrdDlgVolDone", QString()));
    lblCurrentFileSize->setText(Filled("TLOpsTrdDlgCurSize", QString()));
}

// Any thread is remembered, but only a TThreadWithDesktopAlert gets the control block and the end
// callback. For null or another type the cast yields null, and the window will not hear of that
// thread's end from here.
void TfrmFileOpProgr::SetCurrentThread(QThread *Value)
{
    FCurrentThread = Value;
    if (auto *worker = qobject_cast<TThreadWithDesktopAlert *>(Value)) {
        worker->SetControl(FControl);
        // The callback holds a guarded pointer, not the bare one, because the worker may end after
        // the window has been destroyed. The call is then simply skipped.
        QPointer<TfrmFileOpProgr> self(this);
        worker->SetOnThreadEnds([self](QObject *Sender) {
            if (self)
                self->OnThreadEnds(Sender);
        });
    }
}

void TfrmFileOpProgr::SetTaskbarState(TTaskbarProgressState state)
{
    FTaskbarState = state;
}

// Does nothing before ThreadRunning is set or once the end has begun, so a late tick cannot bring
// a hidden window back.
void TfrmFileOpProgr::Timer1Timer()
{
    if (!ThreadRunning() || FEnding)
        return;
    if (!isVisible()) {
        show();
        // Once the window is up, the ticks come twice as often to keep the taskbar figure fresh.
        Timer1->setInterval(500);
    }
    // Keeps the division below away from zero.
    if (CountOperationsRunning == 0) {
        CountOperationsRunning = 1;
        SetTaskbarState(TTaskbarProgressState::Normal);
    }
    // Scales this window's share by the number of running operations: at 80 percent with two
    // running, the value is 40.
    FTaskbarValue = GgGenerale->value() / CountOperationsRunning;
}

void TfrmFileOpProgr::BtnPauseClick()
{
    FControl->Pause();
    BtnPause->setVisible(false);
    btnResume->setVisible(true);
    SetTaskbarState(TTaskbarProgressState::Paused);
}

void TfrmFileOpProgr::btnResumeClick()
{
    FControl->Resume();
    BtnPause->setVisible(true);
    btnResume->setVisible(false);
    SetTaskbarState(TTaskbarProgressState::Normal);
}

// Holds the worker while the question is open, so nothing more is done before the user answers.
// Yes raises the cancel flag, any other answer does not, and in both cases the worker is let go
// again afterwards.
void TfrmFileOpProgr::btnCancelClick()
{
    // The question is modal; a second request while it is open (the close
    // box, a queued click) must not stack another one.
    if (bCancel() || FAsking)
        return;
    if (!bPaused())
        BtnPauseClick();
    if (QWidget *main = TaskDialogMainForm())
        QApplication::alert(main, 1);
    FAsking = true;
    // The message box runs its own event loop, in which this window can be destroyed. The guarded
    // pointer is checked before any member is touched again.
    QPointer<TfrmFileOpProgr> self(this);
    const int32_t answer = MessageBox(TLText("TLOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION);
    if (!self)
        return;
    FAsking = false;
    if (answer == mrYes)
        SetCancel(true);
    // Comes after SetCancel, so a worker waiting at the gate wakes with the flag already set
    // instead of going on with another item.
    if (bPaused())
        btnResumeClick();
}

void TfrmFileOpProgr::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent, so Escape on a visible window asks the same question as the
        // close box.
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmFileOpProgr::closeEvent(QCloseEvent *event)
{
    // A visible window refuses to close and asks instead; it goes away later, when the worker
    // ends. OnThreadEnds sets FEnding and hides the window first, which is what lets its own
    // close() through.
    if (isVisible() && !FEnding) {
        event->ignore();
        btnCancelClick();
        return;
    }
    // Closed while hidden: whatever the worker still does is abandoned.
    SetCancel(true);
    // The flag is raised before the gate opens, so the worker finds it as soon as it wakes.
    if (FControl->Paused())
        FControl->Resume();
    event->accept();
}

bool TfrmFileOpProgr::eventFilter(QObject *watched, QEvent *event)
{
    // A label's new text reaches its column as a layout request, before the
    // column lays itself out again.
    if (event->type() == QEvent::LayoutRequest && (watched == pnlInfoLeft || watched == pnlInfoRight))
        FitStatusColumns();
    // The base filter does not consume the event, so the column still lays itself out, now with
    // the new minimum.
    return QWidget::eventFilter(watched, event);
}

void TfrmFileOpProgr::FitStatusColumns()
{
    // Both columns as wide as the widest figure: the left one stays half of
    // the group, and the window grows rather than cut a size text.
    int needed = 0;
    for (QLabel *l : {lblNbFichiersTotal, lblNbFichierExecutes, lblVitesseMoyenne, lblTempsRestant, lblVolumeTotal,
                      lblVolumeExecute, lblCurrentFileSize})
        needed = std::max(needed, l->minimumSizeHint().width());
    // The width is worked out afresh each time, so the columns can also become narrower again.
    // Leaving an unchanged width alone keeps a layout request from setting off another one.
    for (QWidget *column : {pnlInfoLeft, pnlInfoRight})
        if (column->minimumWidth() != needed)
            column->setMinimumWidth(needed);
}

void TfrmFileOpProgr::showEvent(QShowEvent *event)
{
    // The window has a taskbar button of its own and no owner, so no window
    // manager places it near the pane the user acted in (some put it in a
    // corner of the screen): it opens centred over the main window, once;
    // where the user moves it afterwards is theirs.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved))
        if (QWidget *main = TaskDialogMainForm(); main && main->isVisible() && !main->isMinimized()) {
            QRect r = frameGeometry();
            r.moveCenter(main->frameGeometry().center());
            // move() sets WA_Moved, which makes the test above fail on later shows; this is what
            // limits the centring to once.
            move(r.topLeft());
        }
    QWidget::showEvent(event);
    SkinChildComponents(this);
}

namespace {

// Return answers with the given button instead of the first the row offers,
// when the question shows it.
void SetDefaultAnswer(TfrmConfirmDialog &dlg, TBtnType type)
{
    const std::pair<TBtnType, QPushButton *> answers[] = {
        {btYes, dlg.btnYes},     {btNo, dlg.btnNo},         {btOK, dlg.btnOK},        {btIgnore, dlg.btnIgnore},
        {btRetry, dlg.btnRetry}, {btRename, dlg.btnRename}, {btCancel, dlg.btnCancel}};
    for (const auto &[t, button] : answers) {
        // isHidden() rather than !isVisible(): the dialog is not on screen yet, so none of its
        // buttons is visible, while isHidden() is true just for those hidden explicitly. If the
        // wanted button is hidden or not in the table, the default stays as it was.
        if (t != type || button->isHidden())
            continue;
        for (const auto &other : answers)
            other.second->setDefault(false);
        button->setDefault(true);
        button->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace

// Asks one of the worker's questions modally and returns once it is answered. The taskbar state
// turns to Error for an error message and goes back to Normal afterwards, whatever the answer.
TDlgMessModalResult TfrmFileOpProgr::DisplayMessage(TBtnTypes Buttons, TDlgType Kind, const QString &Text,
                                                    const QString &FileToRename, const QString &LogText,
                                                    const QString &Title, std::optional<TBtnType> DefaultButton)
{
    if (Kind == dtError)
        SetTaskbarState(TTaskbarProgressState::Error);
    // The dialog frees itself when it closes.
    auto *dlg = new TfrmConfirmDialog(this);
    dlg->MemLog->setPlainText(LogText);
    ConfirmDialogFileToRename = FileToRename;
    dlg->Design(Buttons, Kind, Text, Title);
    // Follows Design, which receives the set of buttons; SetDefaultAnswer has to see which of them
    // are hidden.
    if (DefaultButton)
        SetDefaultAnswer(*dlg, *DefaultButton);
    // The answer is kept in a local because the dialog may be gone after exec(); dlg is not used
    // again.
    const int result = dlg->exec();
    SetTaskbarState(TTaskbarProgressState::Normal);
    // A result outside the range of the enumeration counts as Cancel, so the caller gets a value
    // it knows. A new enumerator has to lie between these two bounds to get through.
    if (result < dmmrNone || result > dmmrTryElevated)
        return dmmrCancel;
    return TDlgMessModalResult(result);
}

// The window is shown first, since the question can come before the timer has done so. Password is
// overwritten even if the user gives up, so the caller must look at the returned code before using
// it.
int TfrmFileOpProgr::AskForPassword(const QString &ArcName, QString &Password)
{
    show();
    TformGetPassword dlg(this);
    dlg.ArcPathName = ArcName;
    const int result = dlg.exec();
    Password = dlg.edTypePwd->text();
    return result;
}

// Hides the window, brings the main window forward and only then triggers the action, so that it
// runs with the main window active. LastActionToExecute is a guarded pointer and reads as null
// once the action has been deleted.
void TfrmFileOpProgr::ExecuteTerminatingAction()
{
    hide();
    if (!LastActionToExecute)
        return;
    if (QWidget *main = TaskDialogMainForm())
        main->activateWindow();
    LastActionToExecute->trigger();
}

void TfrmFileOpProgr::DKLCLanguageChanged()
{
    const bool rtl = IsLocaleRTL(TLCurrentLanguageID());
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    ApplyTexts();
}

// Takes the window out of service, waits briefly, updates the count and then reports the result.
// FEnding makes it run once, even if a second call arrives while the wait below is processing
// events.
void TfrmFileOpProgr::OnThreadEnds(QObject *Sender)
{
    if (FEnding)
        return;
    FEnding = true;
    QPointer<TfrmFileOpProgr> self(this);

    SetThreadRunning(false);
    Timer1->stop();
    hide();
    QDeadlineTimer pause(EndPauseMs);
    // Waits without freezing the interface, in slices of at most 20 ms. Events are processed at
    // least once, even with EndPauseMs at 0, and since any of them may destroy this window, self
    // is checked after each slice.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!self)
            return;
    } while (!pause.hasExpired());

    --CountOperationsRunning;
    if (CountOperationsRunning < 0)
        CountOperationsRunning = 0;
    if (CountOperationsRunning == 0) {
        SetTaskbarState(TTaskbarProgressState::None);
        FTaskbarValue = 0;
    }

    // With alerts turned off, or after elevation was asked for, the window closes without
    // reporting a result.
    if (!ShowDesktopAlert || bAskedForElevation()) {
        close();
        return;
    }

    auto *worker = qobject_cast<TThreadWithDesktopAlert *>(Sender);
    const TEndAlertKind kind = worker ? worker->EndKind : TEndAlertKind::Other;
    // A skipped item is a problem even though nobody cancelled: reporting
    // such a run as a success would hide the files that were not done.
    const bool failed = bCancel() || (worker && (worker->LastOperOnError.load() || worker->NbProblems.load() > 0));

    QWidget *main = TaskDialogMainForm();
    // The alert belongs to the main window, not to this one, which closes at the end of this
    // method while the alert is still showing.
    auto *alert = new TSpTBXDesktopAlert(main);
    const QFont alertFont = main ? main->font() : QApplication::font();
    alert->SetFont(alertFont);
    QFont header(alertFont);
    header.setBold(true);
    alert->SetHeaderFont(header);
    alert->Colors().SetWindowFrom(clBtnFace);
    alert->Colors().SetWindowTo(clBtnFace);
    alert->Colors().SetCaptionFrom(kActiveCaption);
    alert->Colors().SetCaptionTo(kActiveCaption);
    alert->SetHeaderText(TLApplicationTitle() + QStringLiteral(" - ") +
                         TLText(EndAlertTextName(kind)));
    QString message = TLText(failed ? "TLOpsEndError" : "TLOpsEndSuccess");
    if (worker && !worker->ProblemItems.isEmpty()) {
        // Which items were not done, the first few of them by name (the
        // alert is narrow: the name without its folder).
        for (const QString &item : std::as_const(worker->ProblemItems))
            message += u'\n' + fileops::NameOf(item);
        // ProblemItems may hold fewer names than there were problems: with 12 problems and 5
        // names, the five are listed and an ellipsis stands for the rest.
        if (worker->NbProblems.load() > worker->ProblemItems.size())
            message += QStringLiteral("\n\u2026");
    }
    alert->SetMessageText(message);
    alert->SetImage(SystemIcon(failed ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation));
    alert->StyleHandler()->SetDisplayDuration(5000);
    alert->SetAutoFree(true);
    // Held through a QPointer, so EndAlert() returns null once the alert has freed itself.
    FEndAlert = alert;
    alert->Execute(main);
    // Has to come after the result is worked out: closeEvent raises the cancel flag, and a success
    // would then be reported as an error.
    close();
}
