// The text compare on the user's road: the compare process started on two
// 1,000,000-line files ("trovelander -TLDiff A B", as the main window starts
// it) until the counts of the comparison are on screen, alternated with GNU
// diff in its minimal mode on the same files (process start to exit, output
// thrown away). Both must find the same number of changed lines. Prints the
// ratio and the compare process's peak memory beside the files' size.
#include "BenchDiffPairs.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <time.h>
#include <vector>

namespace {

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 FieldOf(const QByteArray &line, const char *name)
{
    const qsizetype at = line.indexOf(name);
    return at < 0 ? -1 : line.mid(at + qstrlen(name)).split(' ').value(0).trimmed().toLongLong();
}

struct TRun
{
    double Ms = 0;
    int Changed = -1;
    qint64 PeakKb = 0;
    QString Error;
};

// One start of the compare process, in a home of its own (default settings).
TRun RunOurs(const TDiffBenchPair &p, const QString &home)
{
    TRun r;
    const QString report = home + QStringLiteral("/counts.txt");
    QFile::remove(report);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QLatin1String(var), home + QLatin1Char('/') + QLatin1String(var));
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TROVE_DIFF_COUNTS_REPORT"), report);
    env.insert(QStringLiteral("TROVE_DIFF_COUNTS_QUIT"), QStringLiteral("1"));
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 start = MonotonicNs();
    proc.start(QStringLiteral(TROVE_EXE_PATH), {QStringLiteral("-TLDiff"), p.pathA, p.pathB});
    if (!proc.waitForFinished(300000)) {
        proc.kill();
        proc.waitForFinished();
        r.Error =
            QStringLiteral("the compare process did not end: ") + QString::fromLocal8Bit(proc.readAll().right(600));
        return r;
    }
    QFile f(report);
    const QByteArray line = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const qint64 shown = FieldOf(line, "counts_ns=");
    if (shown <= start) {
        r.Error = QStringLiteral("the compare process reported no counts; its output ends: ") +
                  QString::fromLocal8Bit(proc.readAll().right(600));
        return r;
    }
    r.Ms = double(shown - start) / 1e6;
    r.Changed = int(FieldOf(line, "left_only=") + FieldOf(line, "right_only=") + 2 * FieldOf(line, "modified="));
    r.PeakKb = FieldOf(line, "peak_rss_kb=");
    return r;
}

TRun RunDiff(const TDiffBenchPair &p)
{
    TRun r;
    QProcess proc;
    proc.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = MonotonicNs();
    proc.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.pathA, p.pathB});
    if (!proc.waitForFinished(300000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 1) {
        r.Error = QStringLiteral("diff --minimal failed");
        return r;
    }
    r.Ms = double(MonotonicNs() - start) / 1e6;
    return r;
}

void BM_TextCompareUserRoad1M(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    TDiffBenchPair &p = DiffBenchFiles();
    const int expected = GnuChangedLines(p);
    QTemporaryDir home;
    std::vector<double> ours, theirs;
    qint64 peakKb = 0;
    for (auto _ : state) {
        // A first round warms the page cache and the fonts; not counted.
        for (int round = -1; round < 3; ++round) {
            const TRun d = RunDiff(p);
            const TRun t = RunOurs(p, home.path());
            for (const TRun *r : {&d, &t})
                if (!r->Error.isEmpty()) {
                    state.SkipWithError(qPrintable(r->Error));
                    return;
                }
            if (t.Changed != expected) {
                state.SkipWithError(qPrintable(
                    QStringLiteral("changed lines differ: ours %1, diff --minimal %2").arg(t.Changed).arg(expected)));
                return;
            }
            if (round < 0)
                continue;
            ours.push_back(t.Ms);
            theirs.push_back(d.Ms);
            peakKb = std::max(peakKb, t.PeakKb);
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    const double filesMb = double(QFileInfo(p.pathA).size() + QFileInfo(p.pathB).size()) / (1024.0 * 1024.0);
    state.counters["ours_median_ms"] = Median(ours);
    state.counters["diff_minimal_median_ms"] = Median(theirs);
    state.counters["ratio"] = Median(ours) / Median(theirs); // goal: at most 1.0
    state.counters["changed_lines"] = expected;
    state.counters["peak_rss_mb"] = double(peakKb) / 1024.0;
    state.counters["files_mb"] = filesMb;
    state.counters["peak_to_files"] = double(peakKb) / 1024.0 / filesMb; // goal: at most 4
}
BENCHMARK(BM_TextCompareUserRoad1M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
