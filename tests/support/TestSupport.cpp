/*
 * Gives tests a child process runner, scoped changes to the environment and a guard against stray
 * dialogs. Run is the base for anything that starts a program: Shell and RunChildScenarioOnXvfb
 * only build its arguments. A scenario registered before main is later looked up by name in a
 * table private to the process. The scoped classes change process-wide variables that children
 * started through Run inherit, so they have to outlive that call and nest strictly, the last one
 * made being the first one undone.
 */
#include "TestSupport.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLItemIDList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <csignal>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace testsupport {

TOwnedPidl::~TOwnedPidl()
{
    ILFree(P);
}

namespace {
// The table is a local static, so the first caller builds it. Registrations run from static
// initialisers in other source files, whose order against this one is not fixed; a plain global
// might not be constructed yet.
QHash<QByteArray, TChildScenario> &Scenarios()
{
    static QHash<QByteArray, TChildScenario> scenarios;
    return scenarios;
}
} // namespace

// The constant result exists so that the registration macro can initialise a static with the call.
// Registering a name again replaces the earlier function.
bool RegisterChildScenario(const char *name, TChildScenario fn)
{
    Scenarios().insert(QByteArray(name), fn);
    return true;
}

// An unknown name yields a null pointer, which the test main checks before calling.
TChildScenario FindChildScenario(const QByteArray &name)
{
    return Scenarios().value(name, nullptr);
}

// Started with posix_spawn rather than QProcess: the thread sanitizer loses
// track of the calling thread's synchronisation after a fork made inside Qt,
// which would turn every later hand-over in the test into a false report.
TRunResult Run(const QString &program, const QStringList &args, int timeoutMs)
{
    // The defaults already describe a failure, exit code -1 and no output, so the early returns
    // below hand r back untouched.
    TRunResult r;
    const TNativeArgv argv(program, args);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the four pipe ends out of the started program. Only the copies made by
    // dup2 as its descriptors 1 and 2 survive, since dup2 clears that flag on the copy.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv.Program(), &actions, nullptr, argv.Argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return r;
    }

    QDeadlineTimer deadline(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&r.StdOut, &r.StdErr};
    // Counts the pipes that have not reached end of file. That end can only come because the
    // parent closed its own copies of both write ends above; with one left open, the loop would
    // run until the deadline.
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        // A negative time-out makes a deadline that never expires: remainingTime then stays at -1
        // and poll waits without limit. Otherwise one wait lasts at most a second, so with 2500 ms
        // left poll gets 1000, and the remaining time is computed afresh on the next round.
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            timedOut = true;
            break;
        }
        const int n = ::poll(fds, 2, left < 0 ? -1 : int(std::min<qint64>(left, 1000)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up may be reported without POLLIN once the writer is gone and nothing is
            // buffered; the read then returns 0 and retires the pipe. Both pipes are drained in
            // the same loop because a program blocked on a full error pipe would never finish its
            // standard output.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, got);
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the other pipe can be waited
                // for alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (timedOut)
        ::kill(pid, SIGKILL);
    // The child is collected after a kill as well, otherwise it would remain as a zombie. A signal
    // interrupting the wait just repeats it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Partial output is dropped and the exit code stays -1, so a time-out looks the same to the
    // caller as a program that could not be started.
    if (timedOut) {
        r.StdOut.clear();
        r.StdErr.clear();
        return r;
    }
    // An exit with 2 gives 2; death by a signal has no exit code and gives -1.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

QString XvfbChildSkipReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        return QStringLiteral("no xvfb-run");
    if (BuiltWithThreadSanitizer())
        return QStringLiteral("Xlib, xcb and Mesa are not built for the thread sanitizer");
    return {};
}

TRunResult RunChildScenarioOnXvfb(const char *name, const char *screen, int timeoutMs)
{
    // Both variables are set in this process and reach the child through environ. They are
    // restored only after Run has returned, when the child is done with them.
    TScopedEnv role("TROVE_TEST_CHILD", name);
    TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    // The option -a lets xvfb-run pick a free display number, so parallel runs do not collide. A
    // screen of "800x600" becomes "-screen 0 800x600x24", 24 being the colour depth.
    return Run(QStringLiteral("xvfb-run"),
               {QStringLiteral("-a"), QStringLiteral("-s"),
                QStringLiteral("-screen 0 %1x24").arg(QLatin1String(screen)), QCoreApplication::applicationFilePath()},
               timeoutMs);
}

TRunResult Shell(const QString &command, int timeoutMs)
{
    return Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, timeoutMs);
}

bool WriteFileBytes(const QByteArray &nativePath, const QByteArray &content)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure. The close comes first in the return expression so that the
    // descriptor is released even when the write failed.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    return WriteFileBytes(ToNativePath(path), content);
}

QByteArray ReadFile(const QString &path)
{
    // A file that cannot be opened and an empty file both give an empty array; a test that cares
    // must check existence itself.
    auto f = NativeOpenFile(path, QIODevice::ReadOnly);
    return f ? f->readAll() : QByteArray();
}

namespace {

// One folder per test process, the same in every scope: the MIME database
// keeps the folders it found, so they must outlive each test's temporary root.
char gSysShareDir[4096];

QString SystemShareWithoutApplications()
{
    // Built on the first call and shared by every later scope. The process id in the name keeps
    // test processes running side by side apart.
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/trove-sys-share-") + QString::number(::getpid());
        QDir().mkpath(d);
        const QStringList shared =
            QDir(QStringLiteral("/usr/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &name : shared) {
            if (name != QLatin1String("applications"))
                QFile::link(QStringLiteral("/usr/share/") + name, d + u'/' + name);
        }
        // The exit handler is a plain function pointer and cannot capture the path, and a static
        // QString might already be destroyed by then. A char array has no destructor and stays
        // readable.
        qstrncpy(gSysShareDir, QFile::encodeName(d).constData(), sizeof gSysShareDir);
        std::atexit([] {
            // Only our links go: nothing below them is touched.
            const QString d = QFile::decodeName(gSysShareDir);
            for (const QString &name : QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                ::unlink(QFile::encodeName(d + u'/' + name).constData());
            ::rmdir(gSysShareDir);
        });
        return d;
    }();
    return dir;
}

} // namespace

TScopedXdgHome::TScopedXdgHome(const QString &root)
{
    const QList<QPair<const char *, QString>> vars = {
        {"HOME", root + QStringLiteral("/home")},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/home/.config")},
        {"XDG_DATA_HOME", root + QStringLiteral("/home/.local/share")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/home/.cache")},
        {"XDG_CONFIG_DIRS", root + QStringLiteral("/etc/xdg")},
        // The system data folder is seen through "sys-share" without its
        // desktop applications: the MIME database, icons and thumbnailers
        // stay, while the installed programs' associations (which change
        // with whatever packages the machine has) do not leak into fixtures.
        {"XDG_DATA_DIRS", root + QStringLiteral("/usr/share:/usr/local/share:") + SystemShareWithoutApplications()},
    };
    for (const auto &v : vars) {
        // Only the first folder of a list is created, the one below root: for XDG_DATA_DIRS that
        // is root/usr/share, while the system folders after it are left alone.
        QDir().mkpath(v.second.section(u':', 0, 0));
        if (qEnvironmentVariableIsSet(v.first))
            FSaved << qMakePair(QByteArray(v.first), qgetenv(v.first));
        else
            FUnset << QByteArray(v.first);
        qputenv(v.first, v.second.toUtf8());
    }
}

TScopedXdgHome::~TScopedXdgHome()
{
    // Variables that were set and variables that were absent are kept apart, because putting back
    // an absent one as empty would still leave it set.
    for (const auto &s : FSaved)
        qputenv(s.first.constData(), s.second);
    for (const auto &u : FUnset)
        qunsetenv(u.constData());
}

TScopedEnv::TScopedEnv(const char *name, const QByteArray &value)
    : FName(name), FOld(qgetenv(name)), FHadOld(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv()
{
    if (FHadOld)
        qputenv(FName.constData(), FOld);
    else
        qunsetenv(FName.constData());
}

TScopedTimeZone::TScopedTimeZone(const char *zone) : FEnv(std::make_unique<TScopedEnv>("TZ", zone))
{
    tzset();
}

TScopedTimeZone::~TScopedTimeZone()
{
    // The old TZ must be back before tzset reads it. Left to the member's own destructor, the
    // restore would come after this body and the C library would keep the test's zone.
    FEnv.reset();
    tzset();
}

struct TModalWatchdog::TImpl
{
    QTimer Timer;
    // The guarded pointer becomes null when its widget is deleted, so a new dialog allocated at
    // the same address is not taken for the old one.
    QPointer<QWidget> LastModal;
};

TModalWatchdog::TModalWatchdog(int intervalMs) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Timer.setInterval(intervalMs);
    TImpl *impl = FImpl.get();
    // The timer also fires inside a dialog's own event loop, which is what lets it end a blocking
    // exec. With the default 3000 ms, a dialog opened 1 s after a tick is noted 2 s later and
    // rejected 3 s after that. A modal widget that is no QDialog is only reported.
    QObject::connect(&FImpl->Timer, &QTimer::timeout, [impl] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal == impl->LastModal) {
            ADD_FAILURE() << "unexpected dialog " << modal->objectName().toStdString();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
        impl->LastModal = modal;
    });
    FImpl->Timer.start();
}

TModalWatchdog::~TModalWatchdog()
{
    FImpl->Timer.stop();
}

} // namespace testsupport
