// Helpers shared by the test suites.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable gtest output for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (const QString &s : l)
        *os << "\"" << s.toStdString() << "\" ";
    *os << ']';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

struct ITEMIDLIST;

namespace testsupport {

// Whether this build runs under the thread sanitizer. Programs on a real X
// server go through Xlib and xcb, which are not built for it: their own locks
// read as races, so such tests skip there.
constexpr bool BuiltWithThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}


// Frees an item-ID list at the end of a scope.
struct TOwnedPidl
{
    ITEMIDLIST *P;
    explicit TOwnedPidl(ITEMIDLIST *p = nullptr) : P(p) {}
    ~TOwnedPidl();
    TOwnedPidl(const TOwnedPidl &) = delete;
    TOwnedPidl &operator=(const TOwnedPidl &) = delete;
};

// Child scenarios: code a test runs in a fresh copy of its own executable
// (for per-process state, or under another user). The test main runs the
// scenario named by TROVE_TEST_CHILD instead of the tests; its return value
// is the exit code.
using TChildScenario = int (*)();
bool RegisterChildScenario(const char *name, TChildScenario fn);
TChildScenario FindChildScenario(const QByteArray &name);
#define TROVE_CHILD_SCENARIO(name, fn)                                                                                \
    static const bool trove_child_scenario_##fn = ::testsupport::RegisterChildScenario(name, fn)

struct TRunResult
{
    int ExitCode = -1;
    QByteArray StdOut;
    QByteArray StdErr;
};

// Runs a program with arguments (no shell) and waits for it, up to timeoutMs.
TRunResult Run(const QString &program, const QStringList &args, int timeoutMs = 60000);
// Runs a command line through /bin/sh -c; for fixtures only.
TRunResult Shell(const QString &command, int timeoutMs = 60000);

// Child scenarios that need a real X server run on a virtual one. Why that
// cannot happen here (no xvfb-run, or a thread-sanitizer build: Xlib, xcb and
// Mesa are not built for it and their own locks read as races), else empty.
QString XvfbChildSkipReason();
// Runs child scenario `name` of this executable under xvfb-run on a screen of
// `screen` ("800x600"), with the xcb platform; the scenario's return value is
// the exit code.
TRunResult RunChildScenarioOnXvfb(const char *name, const char *screen, int timeoutMs);

// Writes bytes to a file named by raw native bytes (parents must exist).
bool WriteFileBytes(const QByteArray &nativePath, const QByteArray &content);
bool WriteFile(const QString &path, const QByteArray &content);
QByteArray ReadFile(const QString &path);

// Points HOME and the XDG base directories at folders below root, so a test
// never reads or writes the real user's settings. Restores them on destruction.
class TScopedXdgHome
{
public:
    explicit TScopedXdgHome(const QString &root);
    ~TScopedXdgHome();

private:
    QList<QPair<QByteArray, QByteArray>> FSaved;
    QList<QByteArray> FUnset;
};

// Sets one environment variable for a scope.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const QByteArray &value);
    ~TScopedEnv();

private:
    QByteArray FName;
    QByteArray FOld;
    bool FHadOld;
};

// Sets TZ for a scope and makes the C library read it at both ends.
class TScopedTimeZone
{
public:
    explicit TScopedTimeZone(const char *zone);
    ~TScopedTimeZone();

private:
    std::unique_ptr<TScopedEnv> FEnv;
};

// Fails the running test, and rejects the dialog, when one modal dialog
// stays open across two ticks: a question that reaches a real dialog by
// mistake must not hang the run.
class TModalWatchdog
{
public:
    explicit TModalWatchdog(int intervalMs = 3000);
    ~TModalWatchdog();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Runs the event loop until pred holds or ms have passed; answers pred's
// last value (a predicate with side effects must remember its own answer).
// Sleeps in the event loop between looks at the condition (a tick wakes it
// when the condition depends on no event, e.g. another thread's state), so a
// waiting test leaves the cores to the work it waits for.
template <class Pred> bool WaitFor(Pred pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(2);
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return pred();
}

} // namespace testsupport
