// Starting a program to its first painted frame, as the user pays for it:
// from just before the spawn to the report the program's first-paint watcher
// writes once its frame has reached the display (TROVE_FIRST_PAINT_REPORT on
// a pipe, TROVE_FIRST_PAINT_QUIT=1), with its resident memory at that moment
// and the CPU time of the whole run. Each start runs in a home of its own
// (HOME, the XDG folders and TMPDIR private) on the X server of DISPLAY, or
// offscreen where there is none.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <utility>
#include <vector>

extern char **environ;

namespace benchstart {

// Generous: a loaded machine may be slow, but a start never takes this long.
constexpr int kReportDeadlineMs = 60000;
constexpr int kExitDeadlineMs = 30000;
constexpr int kReportFd = 3;

inline int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// A private home for the starts; its folders persist over the rounds, so
// settings and caches a first start writes are found by the next ones.
struct TStartHome
{
    QTemporaryDir Root;

    TStartHome()
    {
        for (const char *d : {"home", "config", "data", "cache", "runtime", "tmp"})
            QDir().mkpath(Root.path() + QLatin1Char('/') + QLatin1String(d));
        QFile::setPermissions(Root.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A folder of `files` files of 0 to 299 bytes.
    QString MakeFolder(const QString &name, int files) const
    {
        const QString dir = Root.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (int i = 0; i < files; ++i) {
            QFile f(dir + QStringLiteral("/item-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(i % 300, 'x'));
        }
        return dir;
    }
    // The environment of a start: ours, with the home, the XDG folders and
    // the temporary folder private, and the report asked for.
    QByteArrayList Environment() const
    {
        static const char *const kReplaced[] = {"HOME=",
                                                "XDG_CONFIG_HOME=",
                                                "XDG_DATA_HOME=",
                                                "XDG_CACHE_HOME=",
                                                "XDG_RUNTIME_DIR=",
                                                "TMPDIR=",
                                                "QT_QPA_PLATFORM=",
                                                "TROVE_FIRST_PAINT_REPORT=",
                                                "TROVE_FIRST_PAINT_QUIT="};
        QByteArrayList env;
        for (char **e = environ; *e; ++e) {
            bool replaced = false;
            for (const char *r : kReplaced)
                replaced = replaced || std::strncmp(*e, r, std::strlen(r)) == 0;
            if (!replaced)
                env << QByteArray(*e);
        }
        const QByteArray root = QFile::encodeName(Root.path());
        for (const auto &[name, folder] : {std::pair{"HOME=", "/home"},
                                           {"XDG_CONFIG_HOME=", "/config"},
                                           {"XDG_DATA_HOME=", "/data"},
                                           {"XDG_CACHE_HOME=", "/cache"},
                                           {"XDG_RUNTIME_DIR=", "/runtime"},
                                           {"TMPDIR=", "/tmp"}})
            env << QByteArray(name) + root + folder;
        env << (qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray("QT_QPA_PLATFORM=offscreen")
                                                       : QByteArray("QT_QPA_PLATFORM=xcb"))
            << "TROVE_FIRST_PAINT_REPORT=" + QByteArray::number(kReportFd) << QByteArray("TROVE_FIRST_PAINT_QUIT=1");
        return env;
    }
};

struct TStartResult
{
    double Ms = 0;      // spawn to the frame at the display
    double CpuMs = 0;   // CPU time of the whole run, its end included
    double ShownMs = 0; // from the window's show to the frame at the display
    double RssMb = 0;   // resident memory when the frame was painted
    int LeftRows = 0;
    int RightRows = 0;
    QString Error; // empty when the start reported
};

inline int FieldOf(const QByteArray &line, const char *name)
{
    const qsizetype at = line.indexOf(name);
    if (at < 0)
        return -1;
    return line.mid(at + qsizetype(std::strlen(name))).split(' ').value(0).trimmed().toInt();
}

inline long long LongFieldOf(const QByteArray &line, const char *name)
{
    const qsizetype at = line.indexOf(name);
    if (at < 0)
        return -1;
    return line.mid(at + qsizetype(std::strlen(name))).split(' ').value(0).trimmed().toLongLong();
}

inline bool WaitExited(pid_t pid, int deadlineMs, rusage &usage, int &status)
{
    const int64_t end = NowNs() + int64_t(deadlineMs) * 1000000;
    while (true) {
        const pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (NowNs() > end)
            return false;
        // Polled, not slept on as a measure: the report already came.
        poll(nullptr, 0, 5);
    }
}

// Starts exe with args in home and waits for its first-paint report and its
// end. `sides` is how many sides must report rows (2: both panes; 1: a viewer).
inline TStartResult StartOnce(const TStartHome &home, const QString &exe, const QStringList &args, int sides = 2)
{
    TStartResult out;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.Error = QStringLiteral("no pipe");
        return out;
    }
    QByteArrayList env = home.Environment();
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArrayList argBytes{QFile::encodeName(exe)};
    for (const QString &a : args)
        argBytes << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(home.Root.path() + QStringLiteral("/last-start.log"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd); // dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int64_t start = NowNs();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        out.Error = QStringLiteral("cannot start %1: %2").arg(exe, QString::fromLocal8Bit(std::strerror(rc)));
        return out;
    }

    QByteArray line;
    const int64_t deadline = start + int64_t(kReportDeadlineMs) * 1000000;
    while (!line.contains('\n')) {
        const int64_t leftMs = (deadline - NowNs()) / 1000000;
        if (leftMs <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, int(leftMs));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break; // the program ended without a report
        line.append(buf, n);
    }
    close(fds[0]);

    rusage usage{};
    int status = 0;
    if (!WaitExited(pid, line.contains('\n') ? kExitDeadlineMs : 0, usage, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (line.contains('\n'))
            out.Error = QStringLiteral("%1 reported but did not end").arg(exe);
    }
    QFile logFile(QFile::decodeName(log));
    const QString tail =
        logFile.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(logFile.readAll().right(600)) : QString();
    if (!line.contains('\n')) {
        out.Error = QStringLiteral("%1 never reported its first paint; its output ends: %2").arg(exe, tail);
        return out;
    }
    const long long painted = LongFieldOf(line, "first_paint_ns=");
    out.Ms = double(painted - start) / 1e6;
    out.CpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    const long long shown = LongFieldOf(line, "shown_ns=");
    out.ShownMs = shown > 0 ? double(painted - shown) / 1e6 : 0;
    out.RssMb = double(LongFieldOf(line, "rss_kb=")) / 1024.0;
    out.LeftRows = FieldOf(line, "left_rows=");
    out.RightRows = FieldOf(line, "right_rows=");
    if (painted <= start || out.LeftRows <= 0 || (sides > 1 && out.RightRows <= 0))
        out.Error = QStringLiteral("%1 reported no rows or a time before its start: %2")
                        .arg(exe, QString::fromLatin1(line.trimmed()));
    else if (out.RssMb <= 0)
        out.Error = QStringLiteral("%1 reported no resident memory: %2").arg(exe, QString::fromLatin1(line.trimmed()));
    return out;
}

} // namespace benchstart
