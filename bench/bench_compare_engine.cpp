// The text compare's core on big files: key every line, then diff the two key
// lists; beside GNU diff in its minimal mode on the same two files. Both must
// find the same number of changed lines.
#include "compare/Diff.h"
#include "compare/HashUnit.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct Pair {
    QTemporaryDir dir;
    QString pathA, pathB;
    QStringList a, b;
};

// Two 1,000,000-line files, 1 % of the lines edited at scattered places
// (changed, deleted or inserted in equal shares).
Pair &Files()
{
    static Pair pair;
    static bool made = false;
    if (made)
        return pair;
    QRandomGenerator rng(1000000);
    for (int i = 0; i < 1000000; ++i)
        pair.a.append(QStringLiteral("%1: the quick brown fox %2 jumps over the lazy dog").arg(i).arg(rng.bounded(100000)));
    for (const QString &line : std::as_const(pair.a)) {
        const quint32 r = rng.bounded(300);
        if (r == 0)
            pair.b.append(line + QLatin1Char('!'));
        else if (r == 1)
            continue;
        else if (r == 2) {
            pair.b.append(QStringLiteral("inserted %1").arg(rng.bounded(1000000)));
            pair.b.append(line);
        } else
            pair.b.append(line);
    }
    pair.pathA = pair.dir.filePath(QStringLiteral("a.txt"));
    pair.pathB = pair.dir.filePath(QStringLiteral("b.txt"));
    for (const auto &[path, lines] : {std::pair{pair.pathA, &pair.a}, std::pair{pair.pathB, &pair.b}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray all;
        for (const QString &l : *lines)
            all += l.toUtf8() + '\n';
        f.write(all);
    }
    made = true;
    return pair;
}

int GnuChangedLines(const Pair &p)
{
    QProcess proc;
    proc.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.pathA, p.pathB});
    proc.waitForFinished(-1);
    int n = 0;
    for (const QByteArray &line : proc.readAllStandardOutput().split('\n'))
        n += line.startsWith('<') || line.startsWith('>');
    return n;
}

void BM_HashAndDiff1M(benchmark::State &state)
{
    Pair &p = Files();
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
    Pair &p = Files();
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
