/*
 * Checks how a text scale in percent is read, converted from a desktop factor and followed through
 * changes, with the current and the previous value kept as a pair. Most tests put a fake source
 * behind the monitor: the source announces a change, the monitor reads it again, and a different
 * value moves the pair and emits one signal. The tests that depend on the session bus start this
 * same executable again with an environment variable naming a scenario, and judge it by its exit
 * code. In the portal scenario the factor is shared between threads under a lock and is set before
 * its change is announced.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLTextScale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

using testsupport::TScopedEnv;

namespace {

class TFakeTextScaleSource : public TTextScaleSource
{
public:
    explicit TFakeTextScaleSource(int32_t value) : Value(value) {}
    // Counting the reads lets a test tell a notification that was looked at and found unchanged
    // from one that was ignored.
    int32_t ReadScale() override
    {
        ++Reads;
        return Value;
    }
    int32_t Value;
    int Reads = 0;
};

struct TMonitorWithFake
{
    // This pointer does not own the source. The monitor receives ownership in the constructor, so
    // the pointer is valid only as long as Monitor lives.
    TFakeTextScaleSource *Source;
    std::unique_ptr<TTextScaleMonitor> Monitor;
    explicit TMonitorWithFake(int32_t initial)
    {
        auto src = std::make_unique<TFakeTextScaleSource>(initial);
        Source = src.get();
        Monitor = std::make_unique<TTextScaleMonitor>(std::move(src));
    }
    void Report(int32_t value)
    {
        // The value must be stored before the signal goes out, because Changed carries no value
        // and the monitor reads the source again to learn it.
        Source->Value = value;
        emit Source->Changed();
    }
};

} // namespace

TEST(TextScale, NoFactorMeansBoth100)
{
    TMonitorWithFake m(100);
    EXPECT_EQ(m.Monitor->CurrentScale(), 100);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
}

TEST(TextScale, PreviousStays100UntilAChange)
{
    TMonitorWithFake m(125);
    // A first reading of 125 is not a change, so the previous value keeps its starting 100 instead
    // of copying the current one.
    EXPECT_EQ(m.Monitor->CurrentScale(), 125);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
}

TEST(TextScale, TwoChangesKeepTheValueBeforeTheLast)
{
    TMonitorWithFake m(100);
    QSignalSpy spy(m.Monitor.get(), &TTextScaleMonitor::OnTextScaleChange);
    m.Report(125);
    EXPECT_EQ(m.Monitor->CurrentScale(), 125);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
    m.Report(150);
    EXPECT_EQ(m.Monitor->CurrentScale(), 150);
    EXPECT_EQ(m.Monitor->PreviousScale(), 125);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the new value first and the previous one second. The count is asserted
    // beforehand so that both indexes exist.
    EXPECT_EQ(spy.at(0), (QVariantList{125, 100}));
    EXPECT_EQ(spy.at(1), (QVariantList{150, 125}));
    // Back down is a change like any other.
    m.Report(100);
    EXPECT_EQ(m.Monitor->CurrentScale(), 100);
    EXPECT_EQ(m.Monitor->PreviousScale(), 150);
}

TEST(TextScale, UnchangedNotificationChangesNothing)
{
    TMonitorWithFake m(100);
    QSignalSpy spy(m.Monitor.get(), &TTextScaleMonitor::OnTextScaleChange);
    m.Report(100);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
    m.Report(125);
    m.Report(125);
    m.Report(125);
    EXPECT_EQ(m.Monitor->CurrentScale(), 125);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
    EXPECT_EQ(spy.count(), 1);
    // One read at construction and four for the reports make five, although only the step from 100
    // to 125 emitted a signal.
    EXPECT_EQ(m.Source->Reads, 5); // it did look each time
}

TEST(TextScale, ChangeFromAnotherThreadIsHandledInTheUiThread)
{
    TMonitorWithFake m(100);
    QThread *handledIn = nullptr;
    QObject::connect(m.Monitor.get(), &TTextScaleMonitor::OnTextScaleChange, m.Monitor.get(),
                     [&](int32_t, int32_t) { handledIn = QThread::currentThread(); });
    // The signal is emitted in the worker, while the monitor belongs to the test's thread, so the
    // change must arrive as a queued event. Joining first makes sure that the new value is stored
    // and the event posted before the checks.
    std::thread worker([&] { m.Report(150); });
    worker.join();
    // Queued to the monitor's thread: nothing happened yet.
    EXPECT_EQ(handledIn, nullptr);
    EXPECT_EQ(m.Monitor->CurrentScale(), 100);
    // No event loop is running here, so the queued notification is delivered by hand.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handledIn, QCoreApplication::instance()->thread());
    EXPECT_EQ(m.Monitor->CurrentScale(), 150);
    EXPECT_EQ(m.Monitor->PreviousScale(), 100);
}

TEST(TextScale, FactorsFromTheDesktop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // The factor is multiplied by 100 and brought to a whole percent, so 1.333 gives 133.
        // Nested D-Bus variants are unwrapped first, one or two deep. A missing value, a string,
        // zero, a negative or non-finite number and one far too large all fall back to 100.
        QVariant Factor;
        int32_t Percent;
    } cases[] = {
        {QVariant(1.0), 100},
        {QVariant(1.25), 125},
        {QVariant(1.5), 150},
        {QVariant(0.8), 80},
        {QVariant(1.333), 133},
        {QVariant(2), 200}, // an integer factor
        {QVariant::fromValue(QDBusVariant(QVariant(1.75))), 175},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1.1))))), 110},
        {QVariant(), 100},
        {QVariant(QStringLiteral("1.5")), 100},
        {QVariant(true), 100},
        {QVariant(0.0), 100},
        {QVariant(-1.25), 100},
        {QVariant(nan), 100},
        {QVariant(inf), 100},
        {QVariant(1e300), 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextScalePercentFromFactor(c.Factor), c.Percent) << c.Factor.toString().toStdString();
}

TEST(TextScale, RestartQuestionText)
{
    EXPECT_EQ(TLText("TLPrefsNeedARestart"), QStringLiteral("To apply those changes, Trovelander needs a restart"));
}

namespace {

// Runs without any session bus: the process-wide monitor must still answer.
int NoSessionBusScenario()
{
    int failures = 0;
    // Failures are counted rather than ending the run, so one run reports them all on the error
    // stream, which the parent test prints if the exit code is not 0.
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    TTextScaleMonitor &m = TTextScaleMonitor::Instance();
    check(m.CurrentScale() == 100, "current 100");
    check(m.PreviousScale() == 100, "previous 100");
    check(TTextScaleMonitor::ReadTextScaleFromRegistry() == 100, "direct read 100");
    check(&TTextScaleMonitor::Instance() == &m, "one instance");
    // Releasing destroys the shared monitor, so the reference m must not be used after this line;
    // the next check asks for the instance again.
    TTextScaleMonitor::ReleaseInstance();
    check(TTextScaleMonitor::Instance().CurrentScale() == 100, "created again after release");
    return failures == 0 ? 0 : 1;
}
// The name must match the value the parent test puts into TROVE_TEST_CHILD.
TROVE_CHILD_SCENARIO("textscale-no-bus", NoSessionBusScenario);

} // namespace

namespace {

// The factor the fake portal answers with. Its lock is the standard
// library's and lives outside the portal object: Qt's D-Bus thread finds the
// object under Qt's own locks, which the thread sanitizer cannot see, so the
// portal's answer must touch nothing the test thread wrote but what this
// lock hands over.
std::mutex GFakeFactorLock;
double GFakeFactor = 1.25;

void SetFakePortalFactor(double f)
{
    // Call this before sending the matching change signal, so that a read made in response already
    // finds the new factor.
    std::lock_guard lock(GFakeFactorLock);
    GFakeFactor = f;
}

// A stand-in for the desktop portal's settings interface, answering from its
// own thread so the monitor's blocking reads can be served. A virtual object
// rather than exported slots: the D-Bus thread then reads no meta-object of
// ours, and the object itself holds nothing.
class TFakePortalSettings : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read"))
            return false;
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2 || args.at(0).toString() != QLatin1String("org.gnome.desktop.interface") ||
            args.at(1).toString() != QLatin1String("text-scaling-factor")) {
            // An unknown setting is still a handled message: the caller gets an error reply, and
            // true tells Qt not to answer a second time.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("no such setting")));
            return true;
        }
        // The factor is copied under the lock and sent after the lock is released, so the lock is
        // not held during bus traffic.
        double factor;
        {
            std::lock_guard lock(GFakeFactorLock);
            factor = GFakeFactor;
        }
        // Portals before version 2 wrap the value in a second variant.
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(factor))))));
        return true;
    }
};

void SendSettingChanged(QDBusConnection &conn, const QString &key, double value)
{
    QDBusMessage sig =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // The signal wraps the value in one variant, whereas the Read reply above uses two; the
    // monitor has to cope with both forms.
    sig << QStringLiteral("org.gnome.desktop.interface") << key << QVariant::fromValue(QDBusVariant(value));
    conn.send(sig);
}

// Runs on a private session bus with a fake portal on it.
int PortalScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    QDBusConnection conn = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakeportal"));
    if (!conn.isConnected()) {
        std::fprintf(stderr, "no private bus\n");
        return 1;
    }
    QThread portalThread;
    TFakePortalSettings portal;
    portal.moveToThread(&portalThread);
    portalThread.start();
    // The object is registered before the service name is claimed, so whoever sees the name can
    // already reach the settings. Both steps come before the monitor is created, since its first
    // read has to find the 1.25.
    check(conn.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal),
          "portal object registered");
    check(conn.registerService(QStringLiteral("org.freedesktop.portal.Desktop")), "portal name taken");

    TTextScaleMonitor &m = TTextScaleMonitor::Instance();
    check(m.CurrentScale() == 125, "read 125 from the portal");
    check(m.PreviousScale() == 100, "previous 100 before a change");
    QSignalSpy spy(&m, &TTextScaleMonitor::OnTextScaleChange);

    SetFakePortalFactor(1.5);
    SendSettingChanged(conn, QStringLiteral("text-scaling-factor"), 1.5);
    // The wait runs an event loop until the signal arrives, for at most 20 seconds; a slow machine
    // needs the margin, a fast one returns at once.
    check(spy.wait(20000), "change seen");
    check(m.CurrentScale() == 150 && m.PreviousScale() == 125, "150, previous 125");

    // Neither another key nor the same value counts; the bus keeps one
    // sender's order, so the real change after them proves they were handled.
    SendSettingChanged(conn, QStringLiteral("font-name"), 3.0);
    SendSettingChanged(conn, QStringLiteral("text-scaling-factor"), 1.5);
    SetFakePortalFactor(2.0);
    SendSettingChanged(conn, QStringLiteral("text-scaling-factor"), 2.0);
    check(spy.wait(20000), "second change seen");
    check(spy.count() == 2, "exactly two changes");
    check(m.CurrentScale() == 200 && m.PreviousScale() == 150, "200, previous 150");

    // The monitor goes first, while the portal can still answer it. The thread must then be
    // stopped and waited for before the locals are destroyed, because destroying a running QThread
    // aborts the process.
    TTextScaleMonitor::ReleaseInstance();
    conn.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    portalThread.quit();
    portalThread.wait();
    return failures == 0 ? 0 : 1;
}
TROVE_CHILD_SCENARIO("textscale-portal", PortalScenario);

} // namespace

TEST(TextScale, DesktopPortalFactorAndItsChanges)
{
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty())
        GTEST_SKIP() << "dbus-run-session missing (package dbus-daemon)";
    TScopedEnv child("TROVE_TEST_CHILD", "textscale-portal");
    // The helper starts a private bus, runs this executable on it and passes on its exit code. The
    // child inherits the scenario name from the environment, so that has to be set before this
    // call.
    const testsupport::TRunResult r =
        testsupport::Run(runSession, {QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdOut.toStdString() << r.StdErr.toStdString();
}

TEST(TextScale, NoSessionBusAnswers100)
{
    TScopedEnv child("TROVE_TEST_CHILD", "textscale-no-bus");
    // The address points to a socket that does not exist, so connecting fails even on a desktop
    // with a working session bus.
    TScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trovelander-test-bus");
    const testsupport::TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    EXPECT_EQ(r.ExitCode, 0) << r.StdOut.toStdString() << r.StdErr.toStdString();
}

