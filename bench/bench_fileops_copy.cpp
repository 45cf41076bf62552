// The copy engine's item operations beside `cp` in the same run, on the same
// file system: one 1 GiB file against `cp --reflink=never`, and 20,000 files
// of 4 KiB (copied one by one in a loop, without the walk) against `cp -r`.
// Caches cannot be dropped without privileges, so both sides run warm and
// take turns going first; each reports its throughput and the ratio.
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
void Report(benchmark::State &state, double bytesPerRound, const std::vector<double> &ours,
            const std::vector<double> &cp)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < cp.size(); ++i)
        ratios.push_back(cp[i] / ours[i]);
    state.counters["ours_MiB_s"] = bytesPerRound / Median(ours) / (1 << 20);
    state.counters["cp_MiB_s"] = bytesPerRound / Median(cp) / (1 << 20);
    state.counters["ratio_ours_to_cp"] = Median(ratios);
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
    std::vector<double> ours, cp;
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (round % 2 == 0);
            ::sync(); // each side starts without the other's writeback
            QElapsedTimer t;
            t.start();
            if (oursNow) {
                if (engine.Items.DoCopyFile(src, dst) != osDone)
                    state.SkipWithError("copy failed");
                ours.push_back(t.nsecsElapsed() / 1e9);
            } else
                cp.push_back(TimeCp({QStringLiteral("--reflink=never"), src, dst}));
            ::unlink(ToNativePath(dst).constData());
        }
        ++round;
    }
    Report(state, double(size), ours, cp);
}
BENCHMARK(BM_Copy1GiBFile_VsCp)->Iterations(8)->Unit(benchmark::kSecond);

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
    std::vector<double> ours, cp;
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (round % 2 == 0);
            const QString dst = dir.path() + (oursNow ? QStringLiteral("/ours") : QStringLiteral("/cp"));
            ::sync();
            QElapsedTimer t;
            t.start();
            if (oursNow) {
                for (const QString &n : names)
                    engine.Items.DoCopyFile(src + u'/' + n, dst + u'/' + n);
                ours.push_back(t.nsecsElapsed() / 1e9);
            } else
                cp.push_back(TimeCp({QStringLiteral("-r"), src, dst}));
            NativeRemoveTree(dst);
        }
        ++round;
    }
    Report(state, double(kFiles) * kSize, ours, cp);
    state.counters["ours_files_s"] = kFiles / Median(ours);
    state.counters["cp_files_s"] = kFiles / Median(cp);
}
BENCHMARK(BM_Copy20000SmallFiles_VsCp)->Iterations(8)->Unit(benchmark::kSecond);

} // namespace
