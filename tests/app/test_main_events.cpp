// Application events of the main window: the exception log, the first idle
// moment, the refresh on activation, the end of in-place renames on
// deactivation and the status-bar hint.
#include "test_main_view_fixture.h"

#include "app/TLApplication.h"
#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libShellNew.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace mainview;

namespace {

// A control inside the window whose key handler fails.
class TFailingControl : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent *) override { throw std::runtime_error("the disk went away"); }
};

TEST_F(MainViewTest, AnExceptionInAnEventHandlerIsLoggedToTheEventsLogWithoutABox)
{
    TfrmMainGui &w = Open();
    auto *failing = new TFailingControl(w.Frame21);
    const TTLExceptionSink sink = [&w](const TTLExceptionInfo &i) {
        w.AppEventsException(nullptr, i.SenderClass, i.Message);
    };
    auto send = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication *app = qApp;
        return TLNotifyGuarded(
            failing, [&] { return app->notify(failing, &press); }, [] { return false; }, sink);
    };

    EXPECT_FALSE(send());
    const QStringList lines = w.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - Unexpected error"))) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("the disk went away"));
    EXPECT_EQ(lines[2], QLatin1String(failing->metaObject()->className()));
    EXPECT_EQ(lines[3], QString(81, u'-'));
    EXPECT_TRUE(Dlg.Calls().isEmpty()) << "never a message box";

    // A log past 1000 lines starts again with the next entry only.
    QStringList many;
    for (int i = 0; i < 1001; ++i)
        many << QStringLiteral("line %1").arg(i);
    w.Memo1->setPlainText(many.join(QLatin1Char('\n')));
    EXPECT_FALSE(send());
    EXPECT_EQ(w.Memo1->toPlainText().split(QLatin1Char('\n')).size(), 4);
}

TEST_F(MainViewTest, TheFirstIdleMomentFillsTheNewMenuOnceAndAllowsTheRefreshOnActivation)
{
    TfrmMainGui &w = Open();
    auto *shellNew = w.findChild<QMenu *>(QStringLiteral("TLShellNew1"));
    ASSERT_TRUE(shellNew);
    ASSERT_FALSE(w.bPopulatedShellNew);
    EXPECT_FALSE(w.RefreshOnActivate);

    // The event loop runs dry and waits: the idle work happens without anyone calling it.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(w.bPopulatedShellNew);
    EXPECT_TRUE(w.RefreshOnActivate);
    EXPECT_TRUE(bShellNewLoaded);
    const int items = shellNew->actions().size();
    EXPECT_GT(items, 0);

    // A window with nothing to do sleeps: no idle round wakes the next one.
    auto *idle = w.findChild<QTimer *>(QStringLiteral("IdleTimer"));
    ASSERT_TRUE(idle);
    int rounds = 0;
    QObject::connect(idle, &QTimer::timeout, [&rounds] { ++rounds; });
    // Rounds over a fixed time: a rate, so the clock is the measure here.
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LE(rounds, 20) << "a window with nothing to do must not spin";

    // Later idle moments do not fill it again.
    bool done = false;
    w.AppEventsIdle(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(shellNew->actions().size(), items);
}

// Records, at the first picture painted anywhere in the window, whether the
// first idle moment had come already.
class TFirstPaintProbe : public QObject
{
public:
    explicit TFirstPaintProbe(TfrmMainGui &w) : FWindow(w)
    {
        for (QWidget *child : w.findChildren<QWidget *>())
            child->installEventFilter(this);
        w.installEventFilter(this);
    }
    bool Painted = false;
    bool IdleDoneAtFirstPaint = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !Painted) {
            Painted = true;
            IdleDoneAtFirstPaint = FWindow.bPopulatedShellNew;
        }
        return false;
    }

private:
    TfrmMainGui &FWindow;
};

TEST_F(MainViewTest, TheFirstIdleMomentComesAfterTheWindowsFirstPicture)
{
    TfrmMainGui &w = Open();
    TFirstPaintProbe probe(w);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.bPopulatedShellNew; }, 20000));
    EXPECT_TRUE(probe.Painted);
    EXPECT_FALSE(probe.IdleDoneAtFirstPaint) << "the loop waiting for the first picture is not idle";
    EXPECT_TRUE(w.RefreshOnActivate);
}

TEST_F(MainViewTest, AWindowTheDisplayNeverExposesStillGetsItsIdleMoment)
{
    TfrmMainGui &w = Open();
    // Shown, but never put on a screen: no picture is ever asked for.
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    ASSERT_TRUE(w.isVisible());
    // Something that must not happen yet: a short fixed look.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(w.bPopulatedShellNew) << "held back while the first picture may still come";
    EXPECT_TRUE(WaitFor([&] { return w.bPopulatedShellNew; }, 20000));
}

TEST_F(MainViewTest, OpeningTheFileMenuBeforeTheFirstIdleMomentFillsTheNewMenuAtOnce)
{
    TfrmMainGui &w = Open();
    auto *shellNew = w.findChild<QMenu *>(QStringLiteral("TLShellNew1"));
    ASSERT_TRUE(shellNew);
    ASSERT_FALSE(w.bPopulatedShellNew);
    w.MainMenuClick(0);
    EXPECT_TRUE(w.bPopulatedShellNew);
    const int items = shellNew->actions().size();
    EXPECT_GT(items, 0);
    QTest::qWait(50); // a second filling that must not happen: a short look is enough
    EXPECT_EQ(shellNew->actions().size(), items);
}

TEST_F(MainViewTest, ActivationReReadsChangedPanesOnlyOnceAllowedAndFocusesTheActiveList)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    const QString b = MakeFolder(QStringLiteral("b"), 3);
    TfrmMainGui &w = Open();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Frame21->ChangePath(a);
    w.Frame22->ChangePath(b);
    Activate(w, w.Frame22);
    w.Memo1->setFocus();

    // The watcher has marked both folders; the application comes back.
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/x.txt"), "x"));
    ASSERT_TRUE(testsupport::WriteFile(b + QStringLiteral("/y.txt"), "y"));
    w.Frame21->ChangeInFolder = true;
    w.Frame22->ChangeInFolder = true;

    w.RefreshOnActivate = false; // before the first idle moment
    w.AppEventsActivate();
    EXPECT_EQ(IndexOf(w.Frame21, QStringLiteral("x.txt")), -1);

    w.RefreshOnActivate = true;
    CountOperationsRunning = 1; // a copy at work: it re-reads both panes when it ends
    w.AppEventsActivate();
    CountOperationsRunning = 0;
    EXPECT_EQ(IndexOf(w.Frame21, QStringLiteral("x.txt")), -1);
    EXPECT_EQ(IndexOf(w.Frame22, QStringLiteral("y.txt")), -1);

    w.AppEventsActivate();
    EXPECT_GE(IndexOf(w.Frame21, QStringLiteral("x.txt")), 0);
    EXPECT_GE(IndexOf(w.Frame22, QStringLiteral("y.txt")), 0);
    EXPECT_EQ(QApplication::focusWidget(), ListOf(w.Frame22));
}

TEST_F(MainViewTest, DeactivationEndsAnInPlaceRename)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    TfrmMainGui &w = Open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Frame21->ChangePath(a);
    TfrmLVSyncsManager *lv = w.Frame21->ListLayer();
    lv->EditBegin(IndexOf(w.Frame21, QStringLiteral("f001.txt")));
    ASSERT_TRUE(lv->IsEditing());
    w.ApplicationEvents1Deactivate();
    EXPECT_FALSE(lv->IsEditing());
}

TEST_F(MainViewTest, TheHoveredCommandsStatusTipShowsInTheStatusBar)
{
    TfrmMainGui &w = Open();
    QStatusTipEvent tip(QStringLiteral("Refresh both panes\r\nnow & then"));
    QCoreApplication::sendEvent(&w, &tip);
    EXPECT_EQ(w.stbHint->text(), QStringLiteral("Refresh both panes now & then"));
}

} // namespace
