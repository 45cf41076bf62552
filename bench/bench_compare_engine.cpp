// The text compare's core on big files: key every line, then diff the two key
// lists; beside GNU diff in its minimal mode on the same two files. Both must
// find the same number of changed lines.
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
        state.SkipWithError(qPrintable(QStringLiteral("changed lines differ: engine %1, diff --minimal %2")
                                           .arg(changed)
                                           .arg(expected)));
        return;
    }
    state.counters["changed_lines"] = changed;
}
BENCHMARK(BM_HashAndDiff1M)->Unit(benchmark::kMillisecond);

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
