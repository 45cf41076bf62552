// The whole file-operation worker (work list, walk, a progress snapshot in
// the interface thread after every file) beside `cp -a` and `cp -r` in the
// same run, on the same file system: 20,000 files of 4 KiB, each its own
// bytes. Every side runs warm and they take turns going first; each reports
// its throughput and its speed relative to ours (the tool's time over ours).
// A copy that fails, or whose tree differs from the source in a name or a
// byte, stops the benchmark with an error.
#include "BenchTimes.h"
#include "BenchTrees.h"
#include "BenchWorker.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void BM_Worker20000SmallFiles_VsCp(benchmark::State &state)
{
    constexpr int kFiles = 20000;
    constexpr int kSize = 4096;
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    ::mkdir(ToNativePath(src).constData(), 0755);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray block = QByteArray::number(i).repeated(kSize);
        block.truncate(kSize);
        const QByteArray path = ToNativePath(src + QStringLiteral("/file-%1.dat").arg(i));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !NativeWriteAll(fd, block.constData(), size_t(block.size()))) {
            state.SkipWithError("cannot write the source files");
            return;
        }
        ::close(fd);
    }
    std::vector<double> times[3]; // ours, cp -a, cp -r
    const char *const names[3] = {"ours", "cp_a", "cp_r"};
    int round = 0;
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            const int side = (step + round) % 3;
            const QString dst = dir.path() + QStringLiteral("/") + QLatin1String(names[side]);
            ::mkdir(ToNativePath(dst).constData(), 0755);
            ::sync();
            double seconds = 0;
            if (side == 0)
                seconds = TimeWorker({src}, dst);
            else
                seconds = TimeCp(
                    {side == 1 ? QStringLiteral("-a") : QStringLiteral("-r"), src, dst + QStringLiteral("/src")});
            QString why;
            if (seconds < 0 || !SameTree(src, dst + QStringLiteral("/src"), &why)) {
                state.SkipWithError(qPrintable((side == 0 ? QStringLiteral("the copy: ") : QStringLiteral("cp: ")) +
                                               (seconds < 0 ? QStringLiteral("failed") : why)));
                return;
            }
            times[side].push_back(seconds);
            NativeRemoveTree(dst);
        }
        ++round;
    }
    state.counters["ours_files_s"] = kFiles / Median(times[0]);
    for (int side = 1; side < 3; ++side) {
        std::vector<double> ratios;
        for (size_t i = 0; i < times[0].size() && i < times[side].size(); ++i)
            ratios.push_back(times[side][i] / times[0][i]);
        state.counters[std::string(names[side]) + "_files_s"] = kFiles / Median(times[side]);
        state.counters[std::string("speed_vs_") + names[side]] = Median(ratios);
    }
}
BENCHMARK(BM_Worker20000SmallFiles_VsCp)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
