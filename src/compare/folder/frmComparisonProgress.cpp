/*
 * Runs a folder comparison on a worker thread while a modal dialog polls its counters and offers
 * pause, cancel and a content switch. RunComparison hands the paths to the comparison, starts the
 * thread and the poll timer, then blocks in exec(). The worker's last step posts OnThreadFinished
 * to the user-interface thread, which joins and frees the thread and then either starts another
 * run or closes the dialog. Cancelling or closing during a run goes through TryClose, which merely
 * requests an abort, so the dialog stays up until the worker has ended. A non-null ThreadRunning
 * means a run is in progress.
 */
#include "compare/folder/frmComparisonProgress.h"

#include "foundation/uUiThreadPost.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace TLFolderDiff {

namespace {

// Milliseconds on a monotonic clock, the redraw throttle's tick count.
qint64 TickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The clock starts with the first call, so the first tick is about 1000. Against a checkpoint
    // of 0 that passes the 500 ms gate in SetItemsCompared, where a bare 0 would not.
    return clock.elapsed() + 1000; // the first redraw is never held back
}

// Turns null by itself when the dialog is destroyed, for instance with its parent, so Instance
// then makes a new one instead of returning a dangling pointer.
QPointer<TformComparisonProgress> gInstance;

} // namespace

// Compare and Control are held by reference and must outlive the thread, which is why the dialog
// joins it before letting go of either.
TTrdCompare::TTrdCompare(TFolderCompare &Compare, TFolderCompareControl &Control, std::function<void()> whenEnded,
                         QObject *parent)
    : QThread(parent), FCompare(Compare), FControl(Control), FWhenEnded(std::move(whenEnded))
{
}

void TTrdCompare::run()
{
    const QString path1 = FCompare.FFolderPath1;
    const QString path2 = FCompare.FFolderPath2;
    const bool finished = FCompare.Run(path1, path2, FControl);
    {
        std::lock_guard end(FEndLock);
        FFinished = finished;
    }
    // Called after the result is stored, because it leads the user-interface thread to read
    // Finished(). It runs in the worker, so it must not touch widgets directly.
    if (FWhenEnded)
        FWhenEnded();
}

bool TTrdCompare::Finished() const
{
    std::lock_guard end(FEndLock);
    return FFinished;
}

TformComparisonProgress::TformComparisonProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formComparisonProgress"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(TLText("frmComparisonProgressCaption"));
    setModal(true);

    auto *grid = new QGridLayout;
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lblItemsCompared = label("lblItemsCompared");
    lblItemsCompared->setText(TLText("frmComparisonProgressItemsCompared"));
    lblItemsComparedValue = label("lblItemsComparedValue");
    lblItemsTotal = label("lblItemsTotal");
    lblItemsTotal->setText(TLText("frmComparisonProgressItemsTotal"));
    lblItemsTotalValue = label("lblItemsTotalValue");
    for (QLabel *v : {lblItemsComparedValue, lblItemsTotalValue})
        v->setText(QStringLiteral("0"));
    grid->addWidget(lblItemsCompared, 0, 0);
    grid->addWidget(lblItemsComparedValue, 0, 1, Qt::AlignRight);
    grid->addWidget(lblItemsTotal, 1, 0);
    grid->addWidget(lblItemsTotalValue, 1, 1, Qt::AlignRight);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    // A range of 0 to 0 makes the bar a busy indicator until a total is known.
    pbProgress->setRange(0, 0);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);

    lblIgnoreContent = label("lblIgnoreContent");
    swIgnoreContent = new QCheckBox(this);
    swIgnoreContent->setObjectName(QStringLiteral("swIgnoreContent"));
    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(lblIgnoreContent);
    switchRow->addWidget(swIgnoreContent);
    switchRow->addStretch();

    btnPause = new QPushButton(this);
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnCancel = new QPushButton(TLText("frmComparisonProgressCancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a dialog are auto-default, so Enter pressed elsewhere in the dialog would
    // trigger one. With both turned off, neither pause nor cancel is hit that way.
    btnCancel->setAutoDefault(false);
    btnPause->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPause);
    buttons->addWidget(btnCancel);

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(pbProgress);
    main->addLayout(switchRow);
    main->addLayout(buttons);
    setMinimumWidth(360);

    UpdatePauseCaption();
    SetIgnoreContent(false);

    connect(btnPause, &QPushButton::clicked, this, &TformComparisonProgress::BtnPauseClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (TryClose())
            done(QDialog::Rejected);
    });
    // Unlike toggled, clicked is not emitted by setChecked, so putting the switch back from code
    // does not ask the user again.
    connect(swIgnoreContent, &QCheckBox::clicked, this, &TformComparisonProgress::SwitchClick);

    FPoll = new QTimer(this);
    FPoll->setInterval(100);
    connect(FPoll, &QTimer::timeout, this, &TformComparisonProgress::PollCounts);
}

TformComparisonProgress::~TformComparisonProgress()
{
    if (ThreadRunning) {
        // Torn down with a comparison still running (the program ends).
        FControl.Aborted = true;
        // Opening the pause gate after raising the abort flag lets a paused worker move on and
        // meet the flag. Left closed, the wait below could block for good.
        FControl.SetPaused(false);
        ThreadRunning->wait();
        delete ThreadRunning;
        ThreadRunning = nullptr;
    }
}

TformComparisonProgress *TformComparisonProgress::Instance(QWidget *ownerOnFirstUse)
{
    if (!gInstance)
        gInstance = new TformComparisonProgress(ownerOnFirstUse);
    return gInstance;
}

// Changes the wanted setting, not the running one: the thread keeps FRunIgnoreContent, and
// OnThreadFinished compares the two to decide on a restart.
void TformComparisonProgress::SetIgnoreContent(bool Value)
{
    FIgnoreContent = Value;
    const QSignalBlocker block(swIgnoreContent);
    swIgnoreContent->setChecked(Value);
    swIgnoreContent->setText(Value ? TLText("TLYes") : TLText("TLNo"));
}

TComparisonOutcome TformComparisonProgress::RunComparison(TFolderCompare &Compare, const QString &FolderPath1,
                                                          const QString &FolderPath2, bool IgnoreContent,
                                                          const QString &ToggleCaption)
{
    // A refused call leaves Compare untouched and gives the caller its own setting back.
    if (ThreadRunning || isVisible())
        return {false, IgnoreContent}; // one comparison at a time
    FCompare = &Compare;
    Compare.FFolderPath1 = FolderPath1;
    Compare.FFolderPath2 = FolderPath2;
    SetIgnoreContent(IgnoreContent);
    lblIgnoreContent->setText(ToggleCaption);
    FItemsComparedLastCheckPoint = 0;
    FOutcomeFinished = false;
    FFinishPending = false;
    StartRun();
    FPoll->start();
    exec();
    FPoll->stop();
    FCompare = nullptr;
    // An aborted run may have left partial results in the comparison, so they are dropped before
    // the caller sees it.
    if (!FOutcomeFinished)
        Compare.Clear();
    return {FOutcomeFinished, FIgnoreContent};
}

// Serves the first run and each restart, and needs FCompare set and no thread alive. Flags and
// counters are reset before the thread starts, since the worker shares them.
void TformComparisonProgress::StartRun()
{
    FRunIgnoreContent = FIgnoreContent;
    FCompare->Options.IgnoreContent = FIgnoreContent;
    FControl.Aborted = false;
    FControl.SetPaused(false);
    FControl.NumberItemsToCompare = 0;
    FControl.NumberItemsCompared = 0;
    FCompareAborted = false;
    ThreadFinished = false;
    FItemsTotal = 0;
    FItemsCompared = 0;
    // A zero checkpoint lets the next call through the throttle, so a restart wipes the previous
    // numbers at once and returns the bar to its busy state.
    FItemsComparedLastCheckPoint = 0;
    UpdatePauseCaption();
    SetItemsCompared(0);
    // Not QThread::finished: Qt emits it from the ending thread while it
    // still reads the thread object, which OnThreadFinished frees. The
    // hand-over comes from run() itself, and the user-interface thread joins
    // the thread before freeing it.
    ThreadRunning =
        new TTrdCompare(*FCompare, FControl, [this] { PostToUiThread([this] { OnThreadFinished(); }, this); });
    ThreadRunning->start();
}

void TformComparisonProgress::OnThreadFinished()
{
    if (!ThreadRunning)
        return;
    if (FAsking) {
        FFinishPending = true; // handled once the question is answered
        return;
    }
    // The callback came from inside run(), so the thread may still be winding down; deleting a
    // running QThread would crash.
    ThreadRunning->wait();
    const bool finished = ThreadRunning->Finished();
    delete ThreadRunning;
    ThreadRunning = nullptr;
    // A confirmed change of the content switch compares again in this same
    // dialog; results of the old setting are never handed back.
    if (FIgnoreContent != FRunIgnoreContent) {
        StartRun();
        return;
    }
    // Forces the final counts past the redraw throttle.
    FItemsComparedLastCheckPoint = 0;
    PollCounts();
    ThreadFinished = true;
    FOutcomeFinished = finished;
    done(finished ? QDialog::Accepted : QDialog::Rejected);
}

void TformComparisonProgress::BtnPauseClick()
{
    FControl.SetPaused(!FControl.Paused());
    UpdatePauseCaption();
}

void TformComparisonProgress::UpdatePauseCaption()
{
    btnPause->setText(FControl.Paused() ? TLText("TLOpsPrgsResume") : TLText("TLOpsPrgsPause"));
}

// After a Yes the new value is kept, so OnThreadFinished finds it different from the run's value
// and compares again. After a No the old value returns and the run continues.
void TformComparisonProgress::SwitchClick(bool checked)
{
    const bool before = FIgnoreContent;
    SetIgnoreContent(checked);
    if (TryClose(true))
        done(QDialog::Rejected);
    else if (!FCompareAborted)
        SetIgnoreContent(before); // No: the comparison goes on as it was
}

bool TformComparisonProgress::TryClose(bool fromSwitch)
{
    Q_UNUSED(fromSwitch);
    if (!ThreadRunning)
        return true;
    // A second request while the question is open, or after a Yes, is ignored.
    if (FAsking || FCompareAborted)
        return false;
    FAsking = true;
    const bool wasPaused = FControl.Paused();
    if (!wasPaused)
        FControl.SetPaused(true);
    // The message box runs its own event loop, in which the dialog may be destroyed; past this
    // point members are valid only while self is set.
    QPointer<TformComparisonProgress> self(this);
    const int32_t answer = MessageBox(TLText("TLOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION);
    if (!self)
        return false;
    FAsking = false;
    if (answer == mrYes) {
        FCompareAborted = true;
        FControl.Aborted = true;
    }
    // A comparison the user paused stays paused: it stops once resumed.
    if (!wasPaused)
        FControl.SetPaused(false);
    UpdatePauseCaption();
    if (FFinishPending) {
        FFinishPending = false;
        // The zero timer fires after this method and its caller have returned. SwitchClick can
        // thus restore the setting after a No before OnThreadFinished compares it, and no needless
        // restart follows.
        QTimer::singleShot(0, this, &TformComparisonProgress::OnThreadFinished);
    }
    return false;
}

void TformComparisonProgress::closeEvent(QCloseEvent *event)
{
    if (ThreadRunning) {
        event->ignore();
        TryClose();
        return;
    }
    QDialog::closeEvent(event);
}

void TformComparisonProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the window that asked for it.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame is included because move() places the frame's corner: a 400 by 200 frame on an
        // available area of 1920 by 1080 at the origin lands at 760, 440.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

// Escape arrives here without a close event, so it needs the same guard as closeEvent.
void TformComparisonProgress::reject()
{
    if (ThreadRunning) {
        TryClose();
        return;
    }
    QDialog::reject();
}

void TformComparisonProgress::PollCounts()
{
    FItemsTotal = FControl.NumberItemsToCompare.load();
    SetItemsCompared(FControl.NumberItemsCompared.load());
}

void TformComparisonProgress::SetItemsCompared(int Value)
{
    FItemsCompared = Value;
    const qint64 now = TickCount();
    // With polls 100 ms apart and a redraw at tick 1000, tick 1500 is still held back and 1600
    // draws. The fields behind ItemsCompared and ItemsTotal are updated regardless.
    if (now - FItemsComparedLastCheckPoint <= 500)
        return;
    lblItemsComparedValue->setText(QString::number(FItemsCompared));
    lblItemsTotalValue->setText(QString::number(FItemsTotal));
    pbProgress->setRange(0, FItemsTotal);
    // Capped because QProgressBar ignores a value outside its range, and the two counters are read
    // at slightly different moments.
    pbProgress->setValue(std::min(FItemsCompared, FItemsTotal));
    FItemsComparedLastCheckPoint = now;
}

} // namespace TLFolderDiff
