// The real executable from its start to the first painted frame with rows in
// both panes, beside the floor of a minimal Qt Widgets program showing the
// same two folders, started alternately. Both run on the X server of DISPLAY
// (run under `xvfb-run -a -s "-screen 0 1600x1000x24"` where there is none;
// the bench runner does), in a home of their own with two folders of 100
// files, and report through TROVE_FIRST_PAINT_REPORT. Seven rounds, each
// starting the peer and then the program, after one round that is not counted
// (the first start writes the settings and the caches later starts find). The
// time runs from just before the spawn to the frame's arrival at the display;
// the memory is the resident set at that moment. Goals: at most twice the
// peer's time and 60 MB.
// TROVE_START_BENCH_BASELINE may name another build of the program (an older
// one, say): it then starts in every round too, and its median is reported.
#include "BenchProcessStart.h"
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace benchstart;

constexpr int kRounds = 7;
constexpr int kFiles = 100;
constexpr double kGoalRatio = 2.0;
constexpr double kGoalRssMb = 60.0;

struct TPanesHome : TStartHome
{
    QString Left = MakeFolder(QStringLiteral("left"), kFiles);
    QString Right = MakeFolder(QStringLiteral("right"), kFiles);
};

TPanesHome &Home()
{
    static TPanesHome home;
    return home;
}

void BM_ExecToFirstPaint(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run -a -s \"-screen 0 1600x1000x24\"");
        return;
    }
    const TPanesHome &home = Home();
    const QStringList panes{QStringLiteral("-TLLeft"), home.Left, QStringLiteral("-TLRight"), home.Right};
    const QStringList args = state.range(0) != 0 ? panes : QStringList();
    const QString program = QStringLiteral(TROVE_EXE_PATH);
    const QString peer = QStringLiteral(TROVE_PEER_PATH);
    const QString baseline = qEnvironmentVariable("TROVE_START_BENCH_BASELINE");
    std::vector<double> ms, peerMs, cpu, peerCpu, rss, peerRss, baselineMs, shownMs, peerShownMs;
    int rows = 0;
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            const TStartResult p = StartOnce(home, peer, panes);
            const TStartResult t = StartOnce(home, program, args);
            const TStartResult b = baseline.isEmpty() ? TStartResult{} : StartOnce(home, baseline, args);
            for (const TStartResult *r : {&p, &t, &b})
                if (!r->Error.isEmpty()) {
                    state.SkipWithError(qPrintable(r->Error));
                    return;
                }
            if (t.LeftRows != p.LeftRows || t.RightRows != p.RightRows) {
                state.SkipWithError(qPrintable(QStringLiteral("the program showed %1 + %2 rows, the peer %3 + %4")
                                                   .arg(t.LeftRows)
                                                   .arg(t.RightRows)
                                                   .arg(p.LeftRows)
                                                   .arg(p.RightRows)));
                return;
            }
            if (round < 0)
                continue; // the first start of a fresh home
            peerMs.push_back(p.Ms);
            peerCpu.push_back(p.CpuMs);
            peerRss.push_back(p.RssMb);
            ms.push_back(t.Ms);
            shownMs.push_back(t.ShownMs);
            peerShownMs.push_back(p.ShownMs);
            cpu.push_back(t.CpuMs);
            rss.push_back(t.RssMb);
            rows = t.LeftRows + t.RightRows;
            if (!baseline.isEmpty())
                baselineMs.push_back(b.Ms);
        }
        state.SetIterationTime(Median(ms) / 1000.0);
    }
    const double median = Median(ms);
    const double peerMedian = Median(peerMs);
    const double ratio = peerMedian > 0 ? median / peerMedian : 0;
    state.counters["median_ms"] = median;
    state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["peer_median_ms"] = peerMedian;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["peer_cpu_ms"] = Median(peerCpu);
    state.counters["rss_mb"] = Median(rss);
    state.counters["peer_rss_mb"] = Median(peerRss);
    state.counters["rows"] = rows;
    // How long the display held the window before its first picture.
    state.counters["show_to_paint_ms"] = Median(shownMs);
    state.counters["peer_show_to_paint_ms"] = Median(peerShownMs);
    if (!baselineMs.empty())
        state.counters["baseline_median_ms"] = Median(baselineMs);
    state.counters["load1"] = (loadBefore + LoadAverage()) / 2;
    std::printf("start to painted rows: %.0f ms, peer %.0f ms, ratio %.2f (goal <= %.1f); %.0f MB resident (goal <= "
                "%.0f MB), peer %.0f MB\n",
                median, peerMedian, ratio, kGoalRatio, Median(rss), kGoalRssMb, Median(peerRss));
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

// Starts right after the previous instance ended, as a user closing and
// reopening the program does, 20 times in one home, with "RunOnce" on so
// every start asks the single-instance guard first (a running or just-closed
// instance's socket, the settings it saved on its way out). Each start waits
// for the first paint and the end of the one before. Goal: every start within
// twice the median of the series.
void BM_StartQuitCycles(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run -a -s \"-screen 0 1600x1000x24\"");
        return;
    }
    constexpr int kCycles = 20;
    TPanesHome home;
    const QString iniFolder = home.Root.path() + QStringLiteral("/config/Trovelander/Ini");
    QDir().mkpath(iniFolder);
    QFile ini(iniFolder + QStringLiteral("/Trovelander.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[General]\nRunOnce=1\n") < 0) {
        state.SkipWithError("cannot write the settings file of the cycles' home");
        return;
    }
    ini.close();
    const QStringList args{QStringLiteral("-TLLeft"), home.Left, QStringLiteral("-TLRight"), home.Right};
    std::vector<double> ms;
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        for (int i = 0; i < kCycles; ++i) {
            const TStartResult r = StartOnce(home, QStringLiteral(TROVE_EXE_PATH), args);
            if (!r.Error.isEmpty()) {
                state.SkipWithError(qPrintable(QStringLiteral("start %1: %2").arg(i + 1).arg(r.Error)));
                return;
            }
            ms.push_back(r.Ms);
        }
        state.SetIterationTime(Median(ms) / 1000.0);
    }
    const double median = Median(ms);
    const double slowest = *std::max_element(ms.begin(), ms.end());
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = slowest;
    state.counters["max_to_median"] = median > 0 ? slowest / median : 0;
    state.counters["load1"] = (loadBefore + LoadAverage()) / 2;
    std::printf("%d starts in a row: median %.0f ms, slowest %.0f ms (%.2f x the median; goal <= 2)\n", kCycles, median,
                slowest, median > 0 ? slowest / median : 0);
}
BENCHMARK(BM_StartQuitCycles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
