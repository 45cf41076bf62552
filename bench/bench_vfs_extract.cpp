// Extracting a whole archive of about 300 MB (half incompressible, half
// text that compresses well) through the handler's worker, as F5 from an
// archive pane starts it, until the panel's end action runs; alternated
// round by round with "7z x" on the same archive (each round the other side
// goes first). After every round both trees must hold the same names and
// the same bytes. Each extraction goes to a fresh folder, emptied outside
// the clock.
//
// With TROVE_SLOW_TESTS set, a zip holding a 5 GiB sparse file is extracted
// too, reporting the 64-bit byte total the run counted.
#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uTrdNonFS.h"

#include "BenchTimes.h"
#include "BenchTrees.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kParent = "/tmp/trove-bench-vfs-extract";
constexpr int kPieces = 8;
constexpr int kPieceSize = 36 * 1024 * 1024;

QString Parent()
{
    return QString::fromLatin1(kParent);
}
QString ArchivePath()
{
    return Parent() + QStringLiteral("/mix.7z");
}

bool Run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Deterministic pieces: noise from a small generator, and text lines that
// differ enough to keep the compressor busy.
bool MakeArchive()
{
    const QString done = Parent() + QStringLiteral("/.complete");
    if (QFileInfo::exists(done) && QFileInfo::exists(ArchivePath()))
        return true;
    const QString src = Parent() + QStringLiteral("/src");
    QDir(Parent()).removeRecursively();
    if (!QDir().mkpath(src + QStringLiteral("/noise")) || !QDir().mkpath(src + QStringLiteral("/text")))
        return false;
    QByteArray buf(kPieceSize, Qt::Uninitialized);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kPieces; ++i) {
        for (int k = 0; k + 8 <= kPieceSize; k += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(buf.data() + k, &x, 8);
        }
        QFile f(src + QStringLiteral("/noise/n%1.bin").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(buf) != buf.size())
            return false;
    }
    for (int i = 0; i < kPieces; ++i) {
        QByteArray text;
        text.reserve(kPieceSize);
        int line = 0;
        while (text.size() < kPieceSize)
            text += "line " + QByteArray::number(line++ * 7 + i) + " of piece " + QByteArray::number(i) +
                    ": the quick brown fox jumps over the lazy dog\n";
        QFile f(src + QStringLiteral("/text/t%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
    }
    if (!Run(QStringLiteral("7z"),
             {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx1"), ArchivePath(), QStringLiteral(".")},
             src))
        return false;
    QDir(src).removeRecursively();
    QFile f(done);
    return f.open(QIODevice::WriteOnly);
}

int64_t TreeBytes(const QString &root)
{
    int64_t total = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// What the run must produce: the archive's unpacked size.
int64_t ExpectedBytes(const QString &archive)
{
    TArcSevenZipNonWinFS h;
    try {
        h.OpenNonWinFS(archive);
    } catch (...) {
        return -1;
    }
    int64_t total = 0;
    for (const PFSItem it : std::as_const(h.FullArcTLNonWinFSList))
        if (!it->IsFolder)
            total += it->Details().UnpSize;
    return total;
}

// One extraction through the worker; the time until the end action runs
// (the panel refreshes then), -1 on a failure.
double HandlerExtract(const QString &archive, const QString &dest, int64_t *counted = nullptr)
{
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    // Both sides start with nothing of the last run still to write back.
    ::sync();
    TArcSevenZipNonWinFS h;
    try {
        h.OpenNonWinFS(archive);
    } catch (...) {
        return -1;
    }
    bool ended = false;
    double seconds = -1;
    QElapsedTimer t;
    t.start();
    if (!h.GetFiles(
            nullptr, QString(), dest, QString(), QStringLiteral("*.*"),
            [&] {
                seconds = double(t.nsecsElapsed()) / 1e9;
                ended = true;
            },
            true, true))
        return -1;
    // Sleep between events, as the panel's loop does: no spinning core
    // taken from the worker.
    while (!ended || h.IsOperationThreadRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (h.LastOperationOnError())
        return -1;
    if (counted)
        *counted = TreeBytes(dest);
    return seconds;
}

// One extraction by the 7z command into a fresh dest; -1 on a failure.
double CommandExtract(const QString &archive, const QString &dest)
{
    QDir(dest).removeRecursively();
    ::sync();
    QElapsedTimer t;
    t.start();
    if (!Run(QStringLiteral("7z"),
             {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + dest, archive}))
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// Manual time: the handler's extraction. sevenzip_ms: the 7z command's;
// ratio: the median of the rounds' ratios (ours / 7z).
void BM_HandlerWorkerExtract_Vs7z(benchmark::State &state)
{
    if (!MakeArchive()) {
        state.SkipWithError("the 300 MB archive could not be made");
        return;
    }
    const int64_t expected = ExpectedBytes(ArchivePath());
    const QString ours = Parent() + QStringLiteral("/out-handler");
    const QString theirs = Parent() + QStringLiteral("/out-7z");
    std::vector<double> sevenZipMs, ratios;
    int round = 0;
    for (auto _ : state) {
        double a = -1, b = -1;
        if (round++ % 2 == 0) {
            a = HandlerExtract(ArchivePath(), ours);
            b = CommandExtract(ArchivePath(), theirs);
        } else {
            b = CommandExtract(ArchivePath(), theirs);
            a = HandlerExtract(ArchivePath(), ours);
        }
        QString why;
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "the handler's extraction failed" : "7z x failed");
            return;
        }
        if (TreeBytes(theirs) != expected) {
            state.SkipWithError("7z x did not unpack the archive's listed size");
            return;
        }
        if (!SameTree(theirs, ours, &why)) {
            state.SkipWithError(qPrintable(QStringLiteral("the handler's tree differs from 7z's: ") + why));
            return;
        }
        sevenZipMs.push_back(b * 1e3);
        ratios.push_back(a / b);
        state.SetIterationTime(a);
    }
    state.SetBytesProcessed(state.iterations() * expected);
    state.counters["archive_MB"] = double(QFileInfo(ArchivePath()).size()) / 1e6;
    state.counters["sevenzip_ms"] = Median(sevenZipMs);
    state.counters["ratio"] = Median(ratios);
    QDir(ours).removeRecursively();
    QDir(theirs).removeRecursively();
}
BENCHMARK(BM_HandlerWorkerExtract_Vs7z)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A 5 GiB sparse file in a zip: the archive stays small, the run counts
// every byte in 64 bits.
void BM_HandlerExtractFiveGiBSparse(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("TROVE_SLOW_TESTS")) {
        state.SkipWithError("set TROVE_SLOW_TESTS to run");
        return;
    }
    const QString dir = Parent() + QStringLiteral("/sparse");
    const QString zip = dir + QStringLiteral("/huge.zip");
    if (!QFileInfo::exists(zip)) {
        QDir().mkpath(dir);
        if (!Run(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("truncate -s 5G huge.bin && 7z a -bd -mx1 -tzip huge.zip "
                                                       "huge.bin >/dev/null && rm huge.bin")},
                 dir)) {
            state.SkipWithError("the sparse zip could not be made");
            return;
        }
    }
    const int64_t five = int64_t(5) << 30;
    if (ExpectedBytes(zip) != five) {
        state.SkipWithError("the sparse zip does not list 5 GiB");
        return;
    }
    const QString dest = dir + QStringLiteral("/out");
    for (auto _ : state) {
        int64_t got = 0;
        const double s = HandlerExtract(zip, dest, &got);
        if (s < 0 || got != five) {
            state.SkipWithError("the 5 GiB entry did not come out whole");
            return;
        }
        state.SetIterationTime(s);
    }
    state.counters["archive_KB"] = double(QFileInfo(zip).size()) / 1024.0;
    state.SetBytesProcessed(state.iterations() * five);
    QDir(dest).removeRecursively();
}
BENCHMARK(BM_HandlerExtractFiveGiBSparse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
