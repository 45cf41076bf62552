// The real executable from its start to the first painted frame with rows in
// both panes, beside the floor of a minimal Qt Widgets program showing the
// same two folders. Both run on the X server of DISPLAY (run under
// `xvfb-run -a -s "-screen 0 1280x800x24"` where there is none; the bench
// runner does), in a home of their own with two folders of 1,000 files, and
// report through TROVE_FIRST_PAINT_REPORT. Seven rounds, each starting the
// peer and then the program, after one round that is not counted (the first
// start writes the settings and the caches later starts find). The time runs
// from just before the spawn to the frame's arrival at the display.
// TROVE_START_BENCH_BASELINE may name another build of the program (an older
// one, say): it then starts in every round too, and its median is reported.
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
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

namespace {

constexpr int kRounds = 7;
constexpr int kFiles = 1000;
// Generous: a loaded machine may be slow, but a start never takes this long.
constexpr int kReportDeadlineMs = 60000;
constexpr int kExitDeadlineMs = 30000;
constexpr int kReportFd = 3;

int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct TStartHome
{
    QTemporaryDir Root;
    QString Left;
    QString Right;

    TStartHome()
    {
        Left = MakeFolder(QStringLiteral("left"));
        Right = MakeFolder(QStringLiteral("right"));
        for (const char *d : {"home", "config", "data", "cache", "runtime", "tmp"})
            QDir().mkpath(Root.path() + QLatin1Char('/') + QLatin1String(d));
        QFile::setPermissions(Root.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString MakeFolder(const QString &name) const
    {
        const QString dir = Root.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (int i = 0; i < kFiles; ++i) {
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
        static const char *const kReplaced[] = {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                                "XDG_RUNTIME_DIR=", "TMPDIR=", "QT_QPA_PLATFORM=",
                                                "TROVE_FIRST_PAINT_REPORT=", "TROVE_FIRST_PAINT_QUIT="};
        QByteArrayList env;
        for (char **e = environ; *e; ++e) {
            bool replaced = false;
            for (const char *r : kReplaced)
                replaced = replaced || std::strncmp(*e, r, std::strlen(r)) == 0;
            if (!replaced)
                env << QByteArray(*e);
        }
        const QByteArray root = QFile::encodeName(Root.path());
        for (const auto &[name, folder] : {std::pair{"HOME=", "/home"}, {"XDG_CONFIG_HOME=", "/config"},
                                          {"XDG_DATA_HOME=", "/data"}, {"XDG_CACHE_HOME=", "/cache"},
                                          {"XDG_RUNTIME_DIR=", "/runtime"}, {"TMPDIR=", "/tmp"}})
            env << QByteArray(name) + root + folder;
        env << QByteArray("QT_QPA_PLATFORM=xcb") << "TROVE_FIRST_PAINT_REPORT=" + QByteArray::number(kReportFd)
            << QByteArray("TROVE_FIRST_PAINT_QUIT=1");
        return env;
    }
};

struct TStartResult
{
    double Ms = 0;    // spawn to the frame at the display
    double CpuMs = 0; // CPU time of the whole run, its end included
    double ShownMs = 0; // from the window's show to the frame at the display
    int LeftRows = 0;
    int RightRows = 0;
    QString Error; // empty when the start reported
};

int FieldOf(const QByteArray &line, const char *name)
{
    const qsizetype at = line.indexOf(name);
    if (at < 0)
        return -1;
    return line.mid(at + qsizetype(std::strlen(name))).split(' ').value(0).trimmed().toInt();
}

bool WaitExited(pid_t pid, int deadlineMs, rusage &usage, int &status)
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

TStartHome &Home()
{
    static TStartHome home;
    return home;
}

TStartResult StartOnce(const TStartHome &home, const QString &exe, bool paneSwitches)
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
    const QByteArray exeBytes = QFile::encodeName(exe);
    const QByteArray left = QFile::encodeName(home.Left);
    const QByteArray right = QFile::encodeName(home.Right);
    char *argv[] = {const_cast<char *>(exeBytes.constData()),
                    const_cast<char *>("-TLLeft"),
                    const_cast<char *>(left.constData()),
                    const_cast<char *>("-TLRight"),
                    const_cast<char *>(right.constData()),
                    nullptr};
    if (!paneSwitches)
        argv[1] = nullptr;
    const QByteArray log = QFile::encodeName(home.Root.path() + QStringLiteral("/last-start.log"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd); // dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int64_t start = NowNs();
    const int rc = posix_spawn(&pid, exeBytes.constData(), &actions, nullptr, argv, envp.data());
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
        const int64_t left_ms = (deadline - NowNs()) / 1000000;
        if (left_ms <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, int(left_ms));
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
    const QString tail = logFile.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(logFile.readAll().right(600)) : QString();
    if (!line.contains('\n')) {
        out.Error = QStringLiteral("%1 never reported its first paint; its output ends: %2").arg(exe, tail);
        return out;
    }
    const int64_t painted = QByteArray(line.mid(line.indexOf("first_paint_ns=") + 15)).split(' ').value(0).toLongLong();
    out.Ms = double(painted - start) / 1e6;
    out.CpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    const int64_t shown = QByteArray(line.mid(line.indexOf("shown_ns=") + 9)).split(' ').value(0).trimmed().toLongLong();
    out.ShownMs = shown > 0 ? double(painted - shown) / 1e6 : 0;
    out.LeftRows = FieldOf(line, "left_rows=");
    out.RightRows = FieldOf(line, "right_rows=");
    if (painted <= start || out.LeftRows <= 0 || out.RightRows <= 0)
        out.Error = QStringLiteral("%1 reported no rows or a time before its start: %2")
                        .arg(exe, QString::fromLatin1(line.trimmed()));
    return out;
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

void BM_ExecToFirstPaint(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run -a -s \"-screen 0 1280x800x24\"");
        return;
    }
    const TStartHome &home = Home();
    const bool paneSwitches = state.range(0) != 0;
    const QString program = QStringLiteral(TROVE_EXE_PATH);
    const QString peer = QStringLiteral(TROVE_PEER_PATH);
    const QString baseline = qEnvironmentVariable("TROVE_START_BENCH_BASELINE");
    std::vector<double> ms, peerMs, cpu, peerCpu, baselineMs, shownMs, peerShownMs;
    int rows = 0;
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            const TStartResult p = StartOnce(home, peer, true);
            const TStartResult t = StartOnce(home, program, paneSwitches);
            const TStartResult b = baseline.isEmpty() ? TStartResult{} : StartOnce(home, baseline, paneSwitches);
            for (const TStartResult *r : {&p, &t, &b})
                if (!r->Error.isEmpty()) {
                    state.SkipWithError(qPrintable(r->Error));
                    return;
                }
            if (round < 0)
                continue; // the first start of a fresh home
            peerMs.push_back(p.Ms);
            peerCpu.push_back(p.CpuMs);
            ms.push_back(t.Ms);
            shownMs.push_back(t.ShownMs);
            peerShownMs.push_back(p.ShownMs);
            cpu.push_back(t.CpuMs);
            rows = t.LeftRows + t.RightRows;
            if (!baseline.isEmpty())
                baselineMs.push_back(b.Ms);
        }
        state.SetIterationTime(Median(ms) / 1000.0);
    }
    const double median = Median(ms);
    const double peerMedian = Median(peerMs);
    state.counters["median_ms"] = median;
    state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["peer_median_ms"] = peerMedian;
    state.counters["ratio"] = peerMedian > 0 ? median / peerMedian : 0;
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["peer_cpu_ms"] = Median(peerCpu);
    state.counters["rows"] = rows;
    // How long the display held the window before its first picture.
    state.counters["show_to_paint_ms"] = Median(shownMs);
    state.counters["peer_show_to_paint_ms"] = Median(peerShownMs);
    if (!baselineMs.empty())
        state.counters["baseline_median_ms"] = Median(baselineMs);
    state.counters["load1"] = (loadBefore + LoadAverage()) / 2;
    state.counters["goal_ms"] = 300;
}
// pane_switches:1 starts with "-TLLeft <left> -TLRight <right>": each pane
// first opens its stored folder, then the command line's. pane_switches:0
// starts without arguments, as a user mostly does: the panes open the folders
// the runs before stored (the same two). The peer is given the folders.
BENCHMARK(BM_ExecToFirstPaint)
    ->ArgName("pane_switches")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
