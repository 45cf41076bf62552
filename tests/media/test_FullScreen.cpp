// The full-screen window on its own: the panel and cursor hiding after the
// mouse rests, the keys that leave, and what closing gives back.
#include "media/frmFullScreen.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using testsupport::WaitFor;

namespace {

// A picture with one child (which has a cursor of its own) and the panel,
// as the back-end hands them over.
struct TFullScreenFixture
{
    TFullScreenForm Form;
    QWidget *Display = nullptr;
    QWidget *Child = nullptr;
    QWidget *Panel = nullptr;
    int Closed = 0;

    explicit TFullScreenFixture(bool hide)
    {
        Display = new QWidget(&Form);
        Child = new QWidget(Display);
        Child->setCursor(Qt::CrossCursor);
        Child->setGeometry(0, 0, 100, 100);
        Panel = new QWidget(Display);
        Panel->setGeometry(100, 200, 200, 40);
        Form.DisplayControl = Display;
        Form.ControlPanel = Panel;
        Form.SetHideMouseCursor(hide);
        Form.SetRestTimeMSec(30);
        Form.OnClosed = [this] { ++Closed; };
        Form.ShowOn(nullptr);
    }
    void MoveOverChild(int x, int y)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), Child->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(Child, &e);
    }
    bool Hidden() const
    {
        return !Panel->isVisibleTo(Display) && Child->cursor().shape() == Qt::BlankCursor &&
               Display->cursor().shape() == Qt::BlankCursor && Form.cursor().shape() == Qt::BlankCursor;
    }
    bool Shown() const
    {
        return Panel->isVisibleTo(Display) && Child->cursor().shape() == Qt::CrossCursor &&
               Form.cursor().shape() != Qt::BlankCursor;
    }
};

} // namespace

// With hiding on: the rest hides panel and cursor; a real move shows them
// and restarts the rest; a move to the same place does nothing.
TEST(FullScreenForm, RestHidesMovementShows)
{
    TFullScreenFixture f(true);
    ASSERT_TRUE(f.Form.isVisible());
    EXPECT_TRUE(f.Form.RestTimerActive());
    ASSERT_TRUE(WaitFor([&] { return f.Form.ControlsHidden(); }));
    EXPECT_TRUE(f.Hidden());

    f.MoveOverChild(10, 10);
    EXPECT_FALSE(f.Form.ControlsHidden());
    EXPECT_TRUE(f.Shown());
    EXPECT_TRUE(f.Form.RestTimerActive());
    ASSERT_TRUE(WaitFor([&] { return f.Form.ControlsHidden(); }));

    f.MoveOverChild(10, 10); // the cursor did not really move
    EXPECT_TRUE(f.Form.ControlsHidden());
    EXPECT_FALSE(f.Form.RestTimerActive());

    f.MoveOverChild(11, 10);
    EXPECT_TRUE(f.Shown());
    EXPECT_TRUE(f.Form.RestTimerActive());
}

// With hiding off no rest timer runs and nothing ever hides.
TEST(FullScreenForm, WithoutHidingNothingHides)
{
    TFullScreenFixture f(false);
    EXPECT_FALSE(f.Form.RestTimerActive());
    f.MoveOverChild(5, 5);
    f.MoveOverChild(6, 5);
    EXPECT_FALSE(f.Form.RestTimerActive());
    EXPECT_FALSE(f.Form.ControlsHidden());
    EXPECT_TRUE(f.Shown());
}

// Keys that type a character leave full screen, whichever widget has the
// focus; keys without one do not.
TEST(FullScreenForm, CharacterKeysClose)
{
    const struct
    {
        int key;
        const char *text;
        bool closes;
    } cases[] = {
        {Qt::Key_Escape, "\x1b", true}, {Qt::Key_A, "a", true},    {Qt::Key_Space, " ", true},
        {Qt::Key_Return, "\r", true},   {Qt::Key_Left, "", false}, {Qt::Key_F5, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        TFullScreenFixture f(true);
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(f.Child, &e);
        EXPECT_EQ(f.Form.isVisible(), !c.closes);
        EXPECT_EQ(f.Closed, c.closes ? 1 : 0);
    }
}

// Closing while the cursor is hidden shows the panel again, gives every
// watched widget its own cursor and mouse tracking back and stops watching
// them: a later move no longer reaches the window.
TEST(FullScreenForm, ClosingGivesCursorsAndWatchingBack)
{
    TFullScreenFixture f(true);
    const bool trackingBefore = false;
    ASSERT_EQ(f.Form.WatchedControls().size(), 3); // picture, child, panel
    EXPECT_TRUE(f.Child->hasMouseTracking());
    ASSERT_TRUE(WaitFor([&] { return f.Form.ControlsHidden(); }));
    f.Form.close();
    EXPECT_EQ(f.Closed, 1);
    EXPECT_TRUE(f.Panel->isVisibleTo(f.Display));
    EXPECT_EQ(f.Child->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(f.Display->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(f.Child->hasMouseTracking(), trackingBefore);
    EXPECT_TRUE(f.Form.WatchedControls().isEmpty());
    EXPECT_FALSE(f.Form.RestTimerActive());
    f.MoveOverChild(40, 40);
    EXPECT_FALSE(f.Form.RestTimerActive());
    f.Form.close(); // a second close reports nothing more
    EXPECT_EQ(f.Closed, 1);
}

namespace {

// The desktop's screen saver, reached over a private peer connection.
class TFakeScreenSaver : public QDBusVirtualObject
{
public:
    static constexpr uint kCookie = 77;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker g(&FLock);
        if (message.interface() != u"org.freedesktop.ScreenSaver")
            return false;
        FCalls << message.member() + QLatin1Char(' ') +
                      (message.member() == u"UnInhibit" ? QString::number(message.arguments().value(0).toUInt())
                                                        : QString());
        connection.send(message.member() == u"Inhibit" ? message.createReply(QVariant::fromValue(kCookie))
                                                       : message.createReply());
        return true;
    }
    QStringList Calls()
    {
        QMutexLocker g(&FLock);
        return FCalls;
    }

private:
    QMutex FLock;
    QStringList FCalls;
};

} // namespace

// The screen saver (and with it monitor power-off) is held off while the
// window is up, whatever BlockScreenSaver says, and let go on closing.
TEST(FullScreenForm, ScreenSaverHeldOffWhileUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The service answers on a thread of its own: the window's call waits
    // for the reply on this one.
    TFakeScreenSaver fake;
    QThread service;
    service.start();
    fake.moveToThread(&service);
    auto stopService = qScopeGuard([&] {
        service.quit();
        service.wait();
    });
    QDBusServer server(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
    bool served = false;
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection &c) {
        QDBusConnection conn(c);
        served = conn.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake);
    });
    const QString name = QStringLiteral("trove-fullscreen-screensaver");
    QDBusConnection client = QDBusConnection::connectToPeer(server.address(), name);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(WaitFor([&] { return served; }));
    TFullScreenForm::SetScreenSaverConnection(name);

    for (bool block : {true, false}) {
        SCOPED_TRACE(block);
        TFullScreenForm form;
        form.SetBlockScreenSaver(block);
        form.ShowOn(nullptr);
        EXPECT_TRUE(form.ScreenSaverInhibited());
        form.close();
        EXPECT_FALSE(form.ScreenSaverInhibited());
    }
    TFullScreenForm::SetScreenSaverConnection(QString());
    QDBusConnection::disconnectFromPeer(name);
    EXPECT_EQ(fake.Calls(), QStringList({QStringLiteral("Inhibit "), QStringLiteral("UnInhibit 77"),
                                         QStringLiteral("Inhibit "), QStringLiteral("UnInhibit 77")}));
}

// Without a bus to reach, the window still comes up and closes.
TEST(FullScreenForm, NoBusNoInhibitNoHarm)
{
    TFullScreenForm::SetScreenSaverConnection(QStringLiteral("trove-no-such-connection"));
    TFullScreenForm form;
    form.ShowOn(nullptr);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ScreenSaverInhibited());
    form.close();
    EXPECT_FALSE(form.isVisible());
    TFullScreenForm::SetScreenSaverConnection(QString());
}
