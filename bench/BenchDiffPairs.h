// The pair of big text files the compare benchmarks share, and GNU diff's
// count of changed lines on them.
#pragma once

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

struct TDiffBenchPair
{
    QTemporaryDir dir;
    QString pathA, pathB;
    QStringList a, b; // the lines of both files
};

// Two 1,000,000-line files, 1 % of the lines edited at scattered places
// (changed, deleted or inserted in equal shares). Made once per process.
inline TDiffBenchPair &DiffBenchFiles()
{
    static TDiffBenchPair pair;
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
        QByteArray all;
        for (const QString &l : *lines)
            all += l.toUtf8() + '\n';
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    made = true;
    return pair;
}

// Lines GNU diff in its minimal mode removes or adds between the two files.
inline int GnuChangedLines(const TDiffBenchPair &p)
{
    QProcess proc;
    proc.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.pathA, p.pathB});
    proc.waitForFinished(-1);
    int n = 0;
    for (const QByteArray &line : proc.readAllStandardOutput().split('\n'))
        n += line.startsWith('<') || line.startsWith('>');
    return n;
}
