// The text compare's core alone on big files, for profiling the engine: key
// every line held in memory, then diff the two key lists. Reading, decoding
// and splitting the files, and the window, are left out, so these figures
// are not the user's wait: bench_compare_text times the compare window's
// road from the process start against GNU diff. GNU diff in its minimal mode
// runs beside as a reference (it reads its files); both must find the same
// number of changed lines.
#include "compare/Diff.h"
#include "compare/HashUnit.h"

#include "BenchDiffPairs.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace {

void BM_HashAndDiff1M(benchmark::State &state)
{
    TDiffBenchPair &p = DiffBenchFiles();
    const int expected = GnuChangedLines(p);
    int changed = 0;
    for (auto _ : state) {
        QList<quint32> ka, kb;
        ka.reserve(p.a.size());
        kb.reserve(p.b.size());
        for (const QString &l : std::as_const(p.a))
            ka.append(HashLine(l, false, false));
        for (const QString &l : std::as_const(p.b))
            kb.append(HashLine(l, false, false));
        TDiff diff;
        if (!diff.Execute(ka, kb, algNP)) {
            state.SkipWithError("the engine refused the run");
            return;
        }
        const TDiffStats s = diff.DiffStats();
        changed = s.adds + s.deletes + 2 * s.modifies;
        benchmark::DoNotOptimize(changed);
    }
    if (changed != expected) {
        state.SkipWithError(qPrintable(
            QStringLiteral("changed lines differ: engine %1, diff --minimal %2").arg(changed).arg(expected)));
        return;
    }
    state.counters["changed_lines"] = changed;
}
BENCHMARK(BM_HashAndDiff1M)->Unit(benchmark::kMillisecond);

// Few lines against the same lines with long runs of new lines mixed in:
// the work follows what the shorter side loses (here nothing), not the
// length of the inserted runs. range(0): the number of inserted lines.
void BM_DiffUnbalanced(benchmark::State &state)
{
    const int inserted = int(state.range(0));
    QList<quint32> few, many;
    quint32 fresh = 1u << 31;
    for (int i = 0; i < 2000; ++i) {
        few.append(quint32(i));
        for (int j = 0; j < inserted / 2000; ++j)
            many.append(fresh++);
        many.append(quint32(i));
    }
    for (auto _ : state) {
        TDiff diff;
        if (!diff.Execute(few, many, algNP)) {
            state.SkipWithError("the engine refused the run");
            return;
        }
        const TDiffStats s = diff.DiffStats();
        if (s.matches != 2000 || s.adds != inserted || s.deletes != 0 || s.modifies != 0) {
            state.SkipWithError("the alignment is not the minimal one");
            return;
        }
    }
    state.counters["inserted_lines"] = inserted;
}
BENCHMARK(BM_DiffUnbalanced)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_GnuDiffMinimal1M(benchmark::State &state)
{
    TDiffBenchPair &p = DiffBenchFiles();
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    for (auto _ : state) {
        QProcess proc;
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.pathA, p.pathB});
        if (!proc.waitForFinished(-1) || proc.exitCode() != 1) {
            state.SkipWithError("diff --minimal failed");
            return;
        }
    }
}
BENCHMARK(BM_GnuDiffMinimal1M)->Unit(benchmark::kMillisecond);

} // namespace
