// The worker base and the progress window: show delay, pause gate, cancel
// question, end alert and the speed arithmetic.
#include "fileops/frmFileOperationsProgress.h"

#include "GatedFileSystem.h"
#include "MessageApiDouble.h"
#include "TestSupport.h"
#include "fileops/TLFileSystem.h"
#include "fileops/trdFileOperations.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SynTaskDialogEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// A worker whose work is a test-given function.
class TTestWorker : public TThreadWithDesktopAlert
{
public:
    std::function<void(TTestWorker &)> Work;

protected:
    void Execute() override
    {
        if (Work)
            Work(*this);
    }
};

// Counts the times a widget was shown.
class TShowCounter : public QObject
{
public:
    int Shown = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++Shown;
        return false;
    }
};

bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class ProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedCount = CountOperationsRunning;
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovelander"));
    }
    void TearDown() override { CountOperationsRunning = FSavedCount; }

    int32_t FSavedCount = 0;
};

} // namespace

TEST(ProgressArithmetic, TransferRateTable)
{
    struct Case
    {
        int64_t ms, bytes, expected;
    };
    const Case cases[] = {
        {0, 1 << 20, 0},            // no time passed
        {-5, 1 << 20, 0},           // clock went backwards
        {1000, 1024, 1},            // 1 KB in 1 s
        {1000, 1023, 0},            // truncates
        {500, 1 << 20, 2048},       // 1 MB in half a second
        {3, 10000, 3255},           // 10000*1000/3 = 3333333 -> /1024 = 3255
        {1000, INT64_MAX / 999, 0}, // the product overflows
        {1, INT64_MAX / 1000, INT64_MAX / 1000 * 1000 / 1024},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalcTransfertDebit(c.ms, c.bytes), c.expected) << c.ms << " ms, " << c.bytes << " B";
}

TEST(ProgressArithmetic, RemainingTimeCountsHoursPastADay)
{
    // 1 KB/s, 1024 bytes left: exactly one second (not the 1000 ms the
    // bytes-per-rate quotient would give).
    EXPECT_EQ(CalcRemainingTimeMs(1024, 1), 1000);
    EXPECT_EQ(CalcRemainingTimeMs(100, 0), 0);
    EXPECT_EQ(CalcRemainingTimeMs(INT64_MAX, 1), 0);
    EXPECT_EQ(FormatRemainingTime(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(FormatRemainingTime(3723000), QStringLiteral("01:02:03"));
    // 27 hours: no wrap to 03 after a day.
    const int64_t ms = ((27 * 60 + 4) * 60 + 5) * int64_t(1000);
    EXPECT_EQ(FormatRemainingTime(ms), QStringLiteral("27:04:05"));
    // 100 MB at 1 KB/s: 102400 s.
    EXPECT_EQ(FormatRemainingTime(CalcRemainingTimeMs(int64_t(100) << 20, 1)), QStringLiteral("28:26:40"));
}

TEST_F(ProgressTest, WindowLayoutAndStartState)
{
    TfrmFileOpProgr form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Operation"));
    EXPECT_EQ(CountOperationsRunning, FSavedCount + 1);
    EXPECT_FALSE(form.bCancel());
    EXPECT_FALSE(form.ThreadRunning());
    EXPECT_FALSE(form.bAskedForElevation());
    EXPECT_TRUE(form.ShowDesktopAlert);
    auto *timer = form.findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    for (const char *name :
         {"lblNbFichiersTotal", "lblNbFichierExecutes", "lblVitesseMoyenne", "lblTempsRestant", "lblVolumeTotal",
          "lblVolumeExecute", "lblCurrentFileSize", "lblFichierEnCours", "lblFichierEnCree"})
        EXPECT_NE(form.findChild<QLabel *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lblNbFichiersTotal"))->text(),
              QStringLiteral("Number of items to do: "));
    auto *gg = form.findChild<QProgressBar *>(QStringLiteral("GgGenerale"));
    ASSERT_NE(gg, nullptr);
    EXPECT_EQ(gg->text(), QStringLiteral("0%"));
    EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("BtnPause"))->text(), QStringLiteral("&Pause"));
    EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("btnResume"))->isHidden());

    // A language change leaves what the worker wrote alone.
    form.lblVolumeTotal->setText(QStringLiteral("Volume to do: 3 MB"));
    form.DKLCLanguageChanged();
    EXPECT_EQ(form.lblVolumeTotal->text(), QStringLiteral("Volume to do: 3 MB"));
    EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);

    // Not following a worker: ticks do nothing.
    form.Timer1Timer();
    EXPECT_FALSE(form.isVisible());
    form.SetThreadRunning(true);
    form.Timer1Timer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(timer->interval(), 500);
}

TEST_F(ProgressTest, ShortOperationShowsNoWindowButTheAlert)
{
    auto *form = new TfrmFileOpProgr;
    TShowCounter shows;
    form->installEventFilter(&shows);
    const int32_t before = CountOperationsRunning;

    auto *worker = new TTestWorker;
    worker->EndKind = TEndAlertKind::Copy;
    form->SetCurrentThread(worker);
    worker->Work = [form](TTestWorker &w) {
        w.Control()->ThreadRunning = true;
        QThread::msleep(50);
        Q_UNUSED(form);
    };
    QPointer<TTestWorker> alive(worker);
    worker->FreeOnTerminate = true;
    worker->start();
    ASSERT_TRUE(WaitUntil([&] { return alive.isNull(); }));

    EXPECT_EQ(shows.Shown, 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->ThreadRunning());
    EXPECT_EQ(CountOperationsRunning, before - 1);
    ASSERT_NE(form->EndAlert(), nullptr);
    EXPECT_EQ(form->EndAlert()->HeaderText(), QStringLiteral("Trovelander - Copy finished"));
    EXPECT_EQ(form->EndAlert()->MessageText(), QStringLiteral("The operation completed successfully"));
    EXPECT_EQ(form->EndAlert()->StyleHandler()->DisplayDuration(), 5000u);
    EXPECT_TRUE(form->EndAlert()->AutoFree());
    // Past the first tick: still never shown (a showing that must not happen,
    // so a fixed wait just past the one-second tick).
    QTest::qWait(1100);
    EXPECT_EQ(shows.Shown, 0);
    delete form;
}

TEST_F(ProgressTest, AlertTextByOutcome)
{
    struct Case
    {
        TEndAlertKind kind;
        bool cancel;
        bool archiveError;
        int64_t problems;
        const char *header;
        const char *body;
    };
    const Case cases[] = {
        {TEndAlertKind::Move, true, false, 0, "Move finished", "TLOpsEndError"},
        {TEndAlertKind::Kill, false, false, 2, "Delete finished", "TLOpsEndError"},
        {TEndAlertKind::Extract, false, true, 0, "Extraction finished", "TLOpsEndError"},
        {TEndAlertKind::Recycle, false, false, 0, "Move to Trash finished", "TLOpsEndSuccess"},
        {TEndAlertKind::CreateDir, false, false, 0, "Folder creation finished", "TLOpsEndSuccess"},
        {TEndAlertKind::Other, false, false, 0, "Operation finished", "TLOpsEndSuccess"},
    };
    for (const Case &c : cases) {
        TfrmFileOpProgr form;
        form.EndPauseMs = 0;
        TTestWorker worker;
        worker.EndKind = c.kind;
        worker.LastOperOnError = c.archiveError;
        worker.NbProblems = c.problems;
        form.SetCurrentThread(&worker);
        form.SetCancel(c.cancel);
        worker.ThreadEnds();
        ASSERT_NE(form.EndAlert(), nullptr) << c.header;
        EXPECT_EQ(form.EndAlert()->HeaderText(), QStringLiteral("Trovelander - ") + QLatin1String(c.header));
        EXPECT_EQ(form.EndAlert()->MessageText(), TLText(c.body)) << c.header;
        // Raised once: the destructor does not raise it again.
        worker.SetOnThreadEnds([](QObject *) { ADD_FAILURE() << "raised twice"; });
        delete form.EndAlert();
    }
}

TEST_F(ProgressTest, NoAlertAfterElevationOrWhenDisabled)
{
    for (int variant = 0; variant < 2; ++variant) {
        TfrmFileOpProgr form;
        form.EndPauseMs = 0;
        if (variant == 0)
            form.SetAskedForElevation(true);
        else
            form.ShowDesktopAlert = false;
        TTestWorker worker;
        form.SetCurrentThread(&worker);
        worker.ThreadEnds();
        EXPECT_EQ(form.EndAlert(), nullptr) << variant;
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(ProgressTest, CounterClampsAndDividesTheTaskbarValue)
{
    CountOperationsRunning = 0;
    TfrmFileOpProgr a;
    TfrmFileOpProgr b;
    a.EndPauseMs = b.EndPauseMs = 0;
    ASSERT_EQ(CountOperationsRunning, 2);
    a.SetThreadRunning(true);
    b.SetThreadRunning(true);
    a.GgGenerale->setValue(80);
    b.GgGenerale->setValue(40);
    a.Timer1Timer();
    b.Timer1Timer();
    EXPECT_EQ(a.TaskbarValue(), 40);
    EXPECT_EQ(b.TaskbarValue(), 20);
    TTestWorker wa;
    a.SetCurrentThread(&wa);
    wa.ThreadEnds();
    EXPECT_EQ(CountOperationsRunning, 1);
    b.Timer1Timer();
    EXPECT_EQ(b.TaskbarValue(), 40);
    // An end past zero stays at zero.
    CountOperationsRunning = 0;
    TTestWorker wb;
    b.SetCurrentThread(&wb);
    wb.ThreadEnds();
    EXPECT_EQ(CountOperationsRunning, 0);
    EXPECT_EQ(b.TaskbarState(), TTaskbarProgressState::None);
    EXPECT_EQ(b.TaskbarValue(), 0);
    delete a.EndAlert();
    delete b.EndAlert();
}

TEST_F(ProgressTest, PauseResumeAndCancel)
{
    testsupport::TMessageApiDouble dlg;
    TfrmFileOpProgr form;
    form.EndPauseMs = 0;
    form.ShowDesktopAlert = false;
    TTestWorker worker;
    form.SetCurrentThread(&worker);
    std::atomic<int64_t> steps{0};
    worker.Work = [&](TTestWorker &w) {
        while (!w.CheckPoint()) {
            ++steps;
            QThread::usleep(200);
        }
    };
    worker.start();
    ASSERT_TRUE(WaitUntil([&] { return steps.load() > 5; }));

    form.BtnPauseClick();
    EXPECT_TRUE(form.bPaused());
    EXPECT_TRUE(form.BtnPause->isHidden());
    EXPECT_FALSE(form.btnResume->isHidden());
    EXPECT_EQ(form.TaskbarState(), TTaskbarProgressState::Paused);
    // The step under way ends at the gate; then no step may follow. The
    // gate cannot be observed from here, so both are short fixed looks.
    QThread::msleep(20);
    const int64_t held = steps.load();
    QThread::msleep(50);
    EXPECT_EQ(steps.load(), held);

    // Cancel answered No while paused by the user: the worker runs on.
    dlg.Script(mrNo);
    form.btnCancelClick();
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Are you sure you want to abort the operation?"));
    EXPECT_EQ(dlg.Calls()[0].Type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(form.bCancel());
    EXPECT_FALSE(form.bPaused());
    EXPECT_TRUE(WaitUntil([&] { return steps.load() > held + 5; }));

    // Yes stops the worker; a second Cancel asks nothing.
    dlg.Script(mrYes);
    form.btnCancelClick();
    EXPECT_TRUE(form.bCancel());
    EXPECT_FALSE(form.bPaused());
    EXPECT_TRUE(worker.wait(5000));
    form.btnCancelClick();
    EXPECT_EQ(dlg.Calls().size(), 2);
}

TEST_F(ProgressTest, EscapeAndCloseBoxAskAndKeepTheWindow)
{
    testsupport::TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrNo);
    TfrmFileOpProgr form;
    form.ShowDesktopAlert = false;
    form.SetThreadRunning(true);
    form.Timer1Timer();
    ASSERT_TRUE(form.isVisible());

    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(dlg.Calls().size(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.bCancel());

    EXPECT_FALSE(form.close());
    EXPECT_EQ(dlg.Calls().size(), 2);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.bPaused());
}

TEST_F(ProgressTest, ClosingWhileHiddenCancels)
{
    testsupport::TMessageApiDouble dlg;
    TfrmFileOpProgr form;
    form.close();
    EXPECT_TRUE(form.bCancel());
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(ProgressTest, DisplayMessageReturnsTheModalResult)
{
    TfrmFileOpProgr form;
    TDlgType seenKind = dtCustom;
    TTaskbarProgressState stateDuring = TTaskbarProgressState::None;
    QTimer::singleShot(0, &form, [&] {
        auto *confirm = qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
        if (!confirm) {
            ADD_FAILURE() << "no confirmation dialog";
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        EXPECT_EQ(confirm->parentWidget(), &form);
        EXPECT_EQ(confirm->MemLog->toPlainText(), QStringLiteral("the log"));
        EXPECT_EQ(ConfirmDialogFileToRename, QStringLiteral("/tmp/x"));
        seenKind = confirm->DialogType();
        stateDuring = form.TaskbarState();
        confirm->btnNo->click();
    });
    const TDlgMessModalResult r =
        form.DisplayMessage(TBtnTypes{btYes, btNo}, dtError, QStringLiteral("text"), QStringLiteral("/tmp/x"),
                            QStringLiteral("the log"), QStringLiteral("title"));
    EXPECT_EQ(r, dmmrNo);
    EXPECT_EQ(seenKind, dtError);
    EXPECT_EQ(stateDuring, TTaskbarProgressState::Error);
    EXPECT_EQ(form.TaskbarState(), TTaskbarProgressState::Normal);
}

// The flags a worker and its window share are read and written from both
// threads at once; run under ThreadSanitizer this must report nothing.
TEST_F(ProgressTest, SharedFlagsAreSafeAcrossThreads)
{
    TfrmFileOpProgr form;
    form.ShowDesktopAlert = false;
    form.EndPauseMs = 0;
    TTestWorker worker;
    form.SetCurrentThread(&worker);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> rounds{0};
    worker.Work = [&](TTestWorker &w) {
        bool v = false;
        while (!stop.load()) {
            ++rounds;
            v = !v;
            w.Control()->ThreadRunning = v;
            w.Control()->AskedForElevation = v;
            w.CheckPoint();
        }
        w.Control()->ThreadRunning = false;
        w.Control()->AskedForElevation = false;
    };
    worker.start();
    int seen = 0;
    for (int i = 0; i < 2000 || rounds.load() < 2000; ++i) {
        seen += form.ThreadRunning() ? 1 : 0;
        seen += form.bAskedForElevation() ? 1 : 0;
        seen += form.bCancel() ? 1 : 0;
        if (i % 100 == 0) {
            form.BtnPauseClick();
            form.btnResumeClick();
        }
    }
    stop = true;
    ASSERT_TRUE(worker.wait(5000));
    EXPECT_GE(seen, 0);
    EXPECT_FALSE(form.ThreadRunning());
}

// A worker freed away from the user-interface thread still raises its end
// event there, once, and waits until it has run.
TEST_F(ProgressTest, EndEventRunsInTheInterfaceThreadOnce)
{
    auto *worker = new TTestWorker;
    std::atomic<int> raised{0};
    std::atomic<bool> inUiThread{false};
    QThread *ui = QCoreApplication::instance()->thread();
    worker->SetOnThreadEnds([&](QObject *sender) {
        EXPECT_EQ(sender, worker);
        inUiThread = QThread::currentThread() == ui;
        ++raised;
    });
    std::atomic<bool> deleted{false};
    std::thread other([&] {
        delete worker;
        // The end event has run by the time the destructor returns.
        EXPECT_EQ(raised.load(), 1);
        deleted = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return deleted.load(); }));
    other.join();
    EXPECT_EQ(raised.load(), 1);
    EXPECT_TRUE(inUiThread.load());
}

// A worker that frees itself goes only once its thread has ended: what Qt
// still runs in the thread after the body (the finished signal and whatever
// is connected to it) never meets a worker being destroyed.
TEST_F(ProgressTest, SelfFreeingWorkerOutlivesItsThread)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto *worker = new TtrdFileOperations;
    worker->OperationKind = okCopy;
    worker->DestPath = tmp.path();
    worker->ShowDesktopAlert = false;
    worker->ProgressWindow()->EndPauseMs = 0;
    std::atomic<bool> threadEnded{false};
    std::atomic<bool> endedTooEarly{false};
    std::atomic<bool> ended{false};
    QObject::connect(
        worker, &QThread::finished, worker,
        [&] {
            QThread::msleep(300);
            threadEnded = true;
        },
        Qt::DirectConnection);
    QObject::connect(worker, &TtrdFileOperations::OperationEnded, [&] {
        endedTooEarly = !threadEnded.load();
        ended = true;
    });
    QPointer<TtrdFileOperations> alive(worker);
    worker->start();
    ASSERT_TRUE(WaitUntil([&] { return alive.isNull(); }, 60000));
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(endedTooEarly.load()) << "the worker was freed while its thread still ran";
}

// Called from another thread, Synchronize runs its call in the interface
// thread, waits for it, and hands back what it threw.
TEST_F(ProgressTest, SynchronizeRunsInTheInterfaceThreadAndPassesErrorsBack)
{
    QThread *ui = QCoreApplication::instance()->thread();
    int value = 0;
    bool inUi = false;
    bool caught = false;
    std::atomic<bool> done{false};
    std::thread other([&] {
        TThreadWithDesktopAlert::Synchronize([&] {
            inUi = QThread::currentThread() == ui;
            value = 42;
        });
        // Written in the interface thread, read here without a lock of our own.
        EXPECT_EQ(value, 42);
        try {
            TThreadWithDesktopAlert::Synchronize([] { throw std::runtime_error("no"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 60000));
    other.join();
    EXPECT_TRUE(inUi);
    EXPECT_TRUE(caught);
}

// The caption names the overall figure the bar shows, at every refresh,
// not only when the other texts are redone (once a second); and both bars
// show the figures of one moment.
TEST_F(ProgressTest, CaptionShowsTheOverallBarsFigure)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("big.bin"));
    // Several snapshots inside one file (one every 5,000,000 bytes).
    ASSERT_TRUE(testsupport::WriteFile(src, QByteArray(24 * 1024 * 1024, 'x')));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("out"))));
    TGatedFileSystem fs;
    auto *worker = new TtrdFileOperations(&fs);
    worker->OperationKind = okCopy;
    worker->ListPaths = {src};
    worker->DestPath = tmp.filePath(QStringLiteral("out"));
    worker->ShowDesktopAlert = false;
    TfrmFileOpProgr *window = worker->ProgressWindow();
    window->EndPauseMs = 0;
    QPointer<TtrdFileOperations> alive(worker);
    worker->start();

    int checked = 0;
    // Small steps, so even a run whose big calls move many bytes at once
    // leaves enough moments to look at.
    for (int step = 0; step < 100 && alive; ++step) {
        fs.Let(4);
        if (!WaitUntil([&] { return fs.Parked() || !alive; }, 60000))
            break;
        if (!alive)
            break;
        // The worker stands still: the snapshot is what it counted so far.
        worker->UpdateForm();
        const int overall = window->GgGenerale->value();
        if (overall == 0)
            continue;
        ++checked;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Copy %1%").arg(overall)) << "at step " << step;
        // One file: its own bar and the overall one are the same figure.
        if (overall < 100) {
            EXPECT_EQ(window->GgParFichier->value(), overall) << "at step " << step;
        }
    }
    fs.Open();
    ASSERT_TRUE(WaitUntil([&] { return alive.isNull(); }, 60000));
    EXPECT_GE(checked, 10);
    EXPECT_EQ(QFileInfo(tmp.filePath(QStringLiteral("out/big.bin"))).size(), 24 * 1024 * 1024);
}

// A size text in the status group is never cut: the columns grow with the
// longest figure and stay of equal width.
TEST_F(ProgressTest, StatusFiguresAreNeverCut)
{
    TfrmFileOpProgr form;
    form.ShowDesktopAlert = false;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QString huge = TtrdFileOperations::SizeText(int64_t(987654321098765));
    auto filled = [](const char *name, const QString &value) {
        return TLText(name).replace(QStringLiteral("%s"), value);
    };
    form.lblVolumeTotal->setText(filled("TLOpsTrdDlgVolToDo", huge));
    form.lblVolumeExecute->setText(filled("TLOpsTrdDlgVolDone", huge));
    form.lblCurrentFileSize->setText(filled("TLOpsTrdDlgCurSize", huge));
    form.lblVitesseMoyenne->setText(filled("TLOpsTrdDlgAvgSpeed", QStringLiteral("1,234,567")));
    const auto fits = [&] {
        for (QLabel *l : {form.lblNbFichiersTotal, form.lblNbFichierExecutes, form.lblVitesseMoyenne,
                          form.lblTempsRestant, form.lblVolumeTotal, form.lblVolumeExecute, form.lblCurrentFileSize})
            if (l->width() < QFontMetrics(l->font()).horizontalAdvance(l->text()))
                return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(fits, 10000));
    for (QLabel *l : {form.lblVolumeTotal, form.lblVolumeExecute, form.lblCurrentFileSize})
        EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << l->objectName().toStdString();
    EXPECT_LE(std::abs(form.pnlInfoLeft->width() - form.pnlInfoRight->width()), 1);
    // Inside the window, not past its edge, once the window took the width
    // its layout asked for (a resize the window system may answer late).
    const auto rightEdge = [&] { return form.pnlInfoRight->mapTo(&form, QPoint(form.pnlInfoRight->width(), 0)).x(); };
    EXPECT_TRUE(WaitUntil([&] { return rightEdge() <= form.width(); }, 10000));
    EXPECT_LE(rightEdge(), form.width());
    form.hide();
}

TEST(ProgressArithmetic, RightToLeftLocales)
{
    EXPECT_TRUE(IsLocaleRTL(0x0401));  // Arabic (Saudi Arabia)
    EXPECT_TRUE(IsLocaleRTL(0x040D));  // Hebrew
    EXPECT_TRUE(IsLocaleRTL(0x0429));  // Persian
    EXPECT_FALSE(IsLocaleRTL(1033));   // English (United States)
    EXPECT_FALSE(IsLocaleRTL(0x0407)); // German
    EXPECT_TRUE(IsLocaleRTLEx(QStringLiteral("ar_EG")));
    EXPECT_TRUE(IsLocaleRTLEx(QStringLiteral("he-IL")));
    EXPECT_FALSE(IsLocaleRTLEx(QStringLiteral("fr_FR")));
    EXPECT_FALSE(IsLocaleRTLEx(QString()));
}
