// The copy engine's item operations beside `cp` in the same run, on the same
// file system, with the settings a user has: one 1 GiB file against `cp -a`
// (which lets the kernel copy, as we do) and `cp --reflink=never` (a read
// and write loop), and 20,000 files of 4 KiB (copied one by one in a loop,
// without the walk) against `cp -a` and `cp -r`. Caches cannot be dropped
// without privileges, so every side runs warm and they take turns going
// first. Each reports its throughput and its speed relative to ours
// (speed_vs_...: the tool's time over ours, above 1 when we are faster). A
// copy that fails stops the benchmark with an error.
#include "BenchTimes.h"
#include "fileops/trdFileOperationsItems.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class TSilentQuestions : public IFileOpQuestions
{
public:
    void Ask(TFileOpQuestion &q) override { q.Answer = dmmrCancel; }
    bool AskNukeOnDelete(const QString &) override { return false; }
};

struct TEngine
{
    TSilentQuestions Questions;
    std::atomic<bool> Cancel{false};
    TFileOpPolicies Policies;
    TFileOpCounters Counters;
    TFileOperationItems Items{TRealFileSystem::Instance(), Questions, Cancel, Policies, Counters};
};

bool WriteBytes(const QByteArray &path, int64_t size)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 2654435761u) >> 24);
    bool ok = true;
    for (int64_t done = 0; ok && done < size; done += chunk.size())
        ok = NativeWriteAll(fd, chunk.constData(), size_t(std::min<int64_t>(chunk.size(), size - done)));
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

// Runs ours and each tool once per round, each starting first in turn.
// ours answers false when the copy failed.
bool RunRounds(benchmark::State &state, TSides &sides, const std::function<bool()> &ours,
               const std::vector<std::function<double()>> &tools, const std::function<void()> &cleanUp)
{
    sides.Tools.assign(tools.size(), {});
    int round = 0;
    for (auto _ : state) {
        const size_t n = tools.size() + 1;
        for (size_t step = 0; step < n; ++step) {
            const size_t side = (step + size_t(round)) % n;
            ::sync(); // each side starts without the other's writeback
            if (side == 0) {
                QElapsedTimer t;
                t.start();
                if (!ours()) {
                    state.SkipWithError("the copy failed");
                    return false;
                }
                sides.Ours.push_back(t.nsecsElapsed() / 1e9);
            } else {
                const double seconds = tools[side - 1]();
                if (seconds < 0) {
                    state.SkipWithError("cp failed");
                    return false;
                }
                sides.Tools[side - 1].push_back(seconds);
            }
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
    const QString dst = dir.path() + QStringLiteral("/big.copy");
    const int64_t size = int64_t(1) << 30;
    if (!WriteBytes(ToNativePath(src), size)) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    TEngine engine;
    TSides sides;
    const bool ok = RunRounds(
        state, sides,
        [&] {
            struct stat st;
            return engine.Items.DoCopyFile(src, dst) == osDone && ::stat(ToNativePath(dst).constData(), &st) == 0 &&
                   st.st_size == size;
        },
        {[&] {
             return TimeCp({QStringLiteral("-a"), src, dst});
         },
         [&] {
             return TimeCp({QStringLiteral("--reflink=never"), src, dst});
         }},
        [&] { ::unlink(ToNativePath(dst).constData()); });
    if (ok)
        Report(state, double(size), sides, {"cp_a", "cp_reflink_never"});
}
BENCHMARK(BM_Copy1GiBFile_VsCp)->Iterations(6)->Unit(benchmark::kSecond);

void BM_Copy20000SmallFiles_VsCp(benchmark::State &state)
{
    constexpr int kFiles = 20000;
    constexpr int kSize = 4096;
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    ::mkdir(ToNativePath(src).constData(), 0755);
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names << QStringLiteral("file-%1.dat").arg(i);
        if (!WriteBytes(ToNativePath(src + u'/' + names.back()), kSize)) {
            state.SkipWithError("cannot write the source files");
            return;
        }
    }
    TEngine engine;
    const QString ours = dir.path() + QStringLiteral("/ours");
    const QString theirs = dir.path() + QStringLiteral("/cp");
    TSides sides;
    const bool ok = RunRounds(
        state, sides,
        [&] {
            for (const QString &n : names)
                if (engine.Items.DoCopyFile(src + u'/' + n, ours + u'/' + n) != osDone)
                    return false;
            return true;
        },
        {[&] {
             return TimeCp({QStringLiteral("-a"), src, theirs});
         },
         [&] {
             return TimeCp({QStringLiteral("-r"), src, theirs});
         }},
        [&] {
            NativeRemoveTree(ours);
            NativeRemoveTree(theirs);
        });
    if (!ok)
        return;
    Report(state, double(kFiles) * kSize, sides, {"cp_a", "cp_r"});
    state.counters["ours_files_s"] = kFiles / Median(sides.Ours);
    state.counters["cp_a_files_s"] = kFiles / Median(sides.Tools[0]);
}
BENCHMARK(BM_Copy20000SmallFiles_VsCp)->Iterations(6)->Unit(benchmark::kSecond);

} // namespace
