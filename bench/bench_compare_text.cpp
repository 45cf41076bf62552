// The text compare as the user runs it: two 1,000,000-line files loaded into
// an offscreen compare frame and compared, beside GNU diff in its minimal
// mode on the same files. Both must find the same number of changed lines.
#include "compare/text/FrameDiffTxt.h"
#include "ui/SynTaskDialogExt.h"

#include "BenchDiffPairs.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Answers every message box at once and remembers the last text.
class TQuietMessages final : public IMessageApiHandler
{
public:
    QString Last;
    int32_t MessageBox(const QString &aMsgText, uint32_t) override { return Note(aMsgText); }
    int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &, TTaskDialogCommonButtons,
                                TTaskDialogIcon) override
    {
        return Note(aMsgText);
    }
    int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons, TTaskDialogIcon, const QString &,
                                   bool &) override
    {
        return Note(aMsgText);
    }
    int32_t DisplayMessageIfNotCheckedForRemember(const QString &, const QString &aMsgText, const QString &,
                                                  TTaskDialogCommonButtons, TTaskDialogIcon) override
    {
        return Note(aMsgText);
    }
    int32_t ShowMessage(const QString &Msg, const QString &, bool) override { return Note(Msg); }
    bool InputQuery(const QString &, const QString &, QString &, bool) override { return false; }

private:
    int32_t Note(const QString &s)
    {
        Last = s;
        return mrOk;
    }
};


double gFrameMs = 0; // mean of the frame's runs, for the ratio

void BM_TextCompareFrame1M(benchmark::State &state)
{
    TDiffBenchPair &p = DiffBenchFiles();
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    const int expected = GnuChangedLines(p);
    TQuietMessages quiet;
    IMessageApiHandler *previous = SetMessageApiHandler(&quiet);
    int changed = -1;
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        TFrameDiffTxt frame;
        frame.resize(1200, 800);
        frame.show();
        QElapsedTimer t;
        t.start();
        frame.OpenFile1(p.pathA);
        frame.OpenFile2(p.pathB);
        frame.DoCompare();
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++runs;
        const TDiffStats s = frame.GetDiff().DiffStats();
        changed = frame.Compared() ? s.adds + s.deletes + 2 * s.modifies : -1;
    }
    SetMessageApiHandler(previous);
    if (changed != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("changed lines differ: frame %1, diff --minimal %2 (%3)")
                                           .arg(changed)
                                           .arg(expected)
                                           .arg(quiet.Last)));
        return;
    }
    gFrameMs = runs ? totalMs / runs : 0;
    state.counters["changed_lines"] = changed;
}
BENCHMARK(BM_TextCompareFrame1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GnuDiffMinimal1M(benchmark::State &state)
{
    TDiffBenchPair &p = DiffBenchFiles();
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess proc;
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.pathA, p.pathB});
        if (!proc.waitForFinished(-1) || proc.exitCode() != 1) {
            state.SkipWithError("diff --minimal failed");
            return;
        }
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    const double diffMs = runs ? totalMs / runs : 0;
    // The frame's time over diff's (goal: at most 1.0).
    if (gFrameMs > 0 && diffMs > 0)
        state.counters["frame_to_diff_ratio"] = gFrameMs / diffMs;
}
BENCHMARK(BM_GnuDiffMinimal1M)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
