// Telling an archive's type from content, as opening a file by content does:
// a 4 MiB executable that holds no archive (the worst case: the whole
// embedded-archive scan runs to its end) and a small zip for scale. Beside
// each, `file -b` on the same file in the same run, the tool a user would
// reach for (its time includes starting the process).
#include "vfs/uArchiveType.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int kElfSize = 4 * 1024 * 1024;

// /bin/true followed by deterministic noise up to 4 MiB. The noise has every
// byte value, so the scan meets its trigger bytes as often as in real code.
QString MakeElf(const QTemporaryDir &dir)
{
    QFile in(QStringLiteral("/bin/true"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = in.readAll();
    if (content.isEmpty() || content.size() > kElfSize)
        return {};
    uint32_t x = 0x2545F491u;
    const qsizetype from = content.size();
    content.resize(kElfSize);
    for (qsizetype i = from; i < content.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        content[i] = char(x >> 24);
    }
    const QString path = dir.filePath(QStringLiteral("padded-true"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return {};
    return path;
}

QString MakeZip(const QTemporaryDir &dir)
{
    QFile text(dir.filePath(QStringLiteral("readme.txt")));
    if (!text.open(QIODevice::WriteOnly))
        return {};
    text.write(QByteArray("a small file to pack\n").repeated(50));
    text.close();
    const QString path = dir.filePath(QStringLiteral("small.zip"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"), path, QStringLiteral("readme.txt")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return path;
}

// Milliseconds `file -b` takes on the file; negative when it failed.
double TimeFile(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("file"), {QStringLiteral("-b"), path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RunDetect(benchmark::State &state, const QString &path, TArchiveType expected)
{
    if (path.isEmpty()) {
        state.SkipWithError("the file to detect could not be made");
        return;
    }
    // Once before the clock: warms the page cache and checks the answer.
    try {
        if (DetectArchiveType(path) != expected) {
            state.SkipWithError("detection gave a different type");
            return;
        }
    } catch (...) {
        state.SkipWithError("the file could not be opened");
        return;
    }
    std::vector<double> peer;
    for (auto _ : state) {
        const TArchiveType t = DetectArchiveType(path);
        benchmark::DoNotOptimize(t);
        if (t != expected) {
            state.SkipWithError("detection gave a different type");
            return;
        }
    }
    for (int i = 0; i < 5; ++i) {
        const double ms = TimeFile(path);
        if (ms >= 0)
            peer.push_back(ms);
    }
    state.counters["file_ms"] = Median(peer);
}

void BM_DetectElf4MiBNoArchive(benchmark::State &state)
{
    QTemporaryDir dir;
    RunDetect(state, dir.isValid() ? MakeElf(dir) : QString(), atElf);
}

void BM_DetectSmallZip(benchmark::State &state)
{
    QTemporaryDir dir;
    RunDetect(state, dir.isValid() ? MakeZip(dir) : QString(), atZip);
}

} // namespace

BENCHMARK(BM_DetectElf4MiBNoArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectSmallZip)->Unit(benchmark::kMicrosecond);
