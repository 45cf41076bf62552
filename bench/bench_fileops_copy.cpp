// A copy of one 1 GiB file through the file-operation worker, as the panel
// starts it (work list, walk, progress, the worker's end), beside `cp` in the
// same run, on the same file system, with the settings a user has: `cp -a`
// (which lets the kernel copy, as we do) and `cp --reflink=never` (a read
// and write loop). Many small files through the worker: bench_fileops_worker.
// Caches cannot be dropped without privileges, so every side runs warm and
// they take turns going first. Each reports its throughput and its speed
// relative to ours (speed_vs_...: the tool's time over ours, above 1 when we
// are faster). A copy that fails, or whose bytes differ from the source's,
// stops the benchmark with an error.
#include "BenchTimes.h"
#include "BenchTrees.h"
#include "BenchWorker.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteBytes(const QByteArray &path, int64_t size)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 2654435761u) >> 24);
    bool ok = true;
    // Each mebibyte starts with its own offset: a chunk out of place shows.
    for (int64_t done = 0; ok && done < size; done += chunk.size()) {
        std::memcpy(chunk.data(), &done, sizeof done);
        ok = NativeWriteAll(fd, chunk.constData(), size_t(std::min<int64_t>(chunk.size(), size - done)));
    }
    ::close(fd);
    return ok;
}

// The machine is shared: medians of the rounds, and the median of the
// ratios of paired rounds, say more than sums.
struct TSides
{
    std::vector<double> Ours;
    std::vector<std::vector<double>> Tools; // one list per tool, in the order given
};

void Report(benchmark::State &state, double bytesPerRound, const TSides &sides, const std::vector<const char *> &names)
{
    state.counters["ours_MiB_s"] = bytesPerRound / Median(sides.Ours) / (1 << 20);
    for (size_t k = 0; k < names.size(); ++k) {
        std::vector<double> ratios;
        for (size_t i = 0; i < sides.Ours.size() && i < sides.Tools[k].size(); ++i)
            ratios.push_back(sides.Tools[k][i] / sides.Ours[i]);
        state.counters[std::string(names[k]) + "_MiB_s"] = bytesPerRound / Median(sides.Tools[k]) / (1 << 20);
        state.counters[std::string("speed_vs_") + names[k]] = Median(ratios);
    }
}

// Runs ours and each tool once per round, each starting first in turn. Each
// side answers its seconds, negative when the copy failed; check then tells
// whether the copy holds what it should (why not in its argument).
bool RunRounds(benchmark::State &state, TSides &sides, const std::function<double()> &ours,
               const std::vector<std::function<double()>> &tools, const std::function<bool(QString *)> &check,
               const std::function<void()> &cleanUp)
{
    sides.Tools.assign(tools.size(), {});
    int round = 0;
    for (auto _ : state) {
        const size_t n = tools.size() + 1;
        for (size_t step = 0; step < n; ++step) {
            const size_t side = (step + size_t(round)) % n;
            ::sync(); // each side starts without the other's writeback
            const double seconds = side == 0 ? ours() : tools[side - 1]();
            QString why = QStringLiteral("failed");
            if (seconds < 0 || !check(&why)) {
                state.SkipWithError(
                    qPrintable((side == 0 ? QStringLiteral("the copy: ") : QStringLiteral("cp: ")) + why));
                return false;
            }
            (side == 0 ? sides.Ours : sides.Tools[side - 1]).push_back(seconds);
            cleanUp();
        }
        ++round;
    }
    return true;
}

void BM_Copy1GiBFile_VsCp(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/big");
    const int64_t size = int64_t(1) << 30;
    if (!WriteBytes(ToNativePath(src), size)) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    const QString dstFolder = dir.path() + QStringLiteral("/to");
    const QString dst = dstFolder + QStringLiteral("/big");
    if (::mkdir(ToNativePath(dstFolder).constData(), 0755) != 0) {
        state.SkipWithError("cannot make the target folder");
        return;
    }
    TSides sides;
    const bool ok = RunRounds(
        state, sides, [&] { return TimeWorker({src}, dstFolder); },
        {[&] {
             return TimeCp({QStringLiteral("-a"), src, dst});
         },
         [&] {
             return TimeCp({QStringLiteral("--reflink=never"), src, dst});
         }},
        [&](QString *why) { return SameTree(src, dst, why); }, [&] { ::unlink(ToNativePath(dst).constData()); });
    if (ok)
        Report(state, double(size), sides, {"cp_a", "cp_reflink_never"});
}
BENCHMARK(BM_Copy1GiBFile_VsCp)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
