// The whole file-operation worker (work list, walk, a progress snapshot in
// the interface thread after every file) beside `cp -r` in the same run, on
// the same file system: 20,000 files of 4 KiB. Both sides run warm and take
// turns going first; each reports its throughput and the ratio.
#include "BenchTimes.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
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
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs one copy through a worker and waits for the worker's own end; the
// pause before the end alert is left out of the time.
double TimeWorker(const QString &src, const QString &dstFolder)
{
    QElapsedTimer t;
    t.start();
    auto *worker = new TtrdFileOperations();
    worker->ShowDesktopAlert = false;
    worker->ProgressWindow()->EndPauseMs = 0;
    worker->OperationKind = okCopy;
    worker->ListPaths = {src};
    worker->DestPath = dstFolder;
    QEventLoop loop;
    QObject::connect(worker, &TtrdFileOperations::OperationEnded, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    return t.nsecsElapsed() / 1e9;
}

void BM_Worker20000SmallFiles_VsCp(benchmark::State &state)
{
    constexpr int kFiles = 20000;
    constexpr int kSize = 4096;
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    ::mkdir(ToNativePath(src).constData(), 0755);
    QByteArray block(kSize, 'x');
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray path = ToNativePath(src + QStringLiteral("/file-%1.dat").arg(i));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !NativeWriteAll(fd, block.constData(), size_t(block.size()))) {
            state.SkipWithError("cannot write the source files");
            return;
        }
        ::close(fd);
    }
    std::vector<double> ours, cp;
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (round % 2 == 0);
            const QString dst = dir.path() + (oursNow ? QStringLiteral("/ours") : QStringLiteral("/cp"));
            ::mkdir(ToNativePath(dst).constData(), 0755);
            ::sync();
            if (oursNow)
                ours.push_back(TimeWorker(src, dst));
            else
                cp.push_back(TimeCp({QStringLiteral("-r"), src, dst + QStringLiteral("/src")}));
            NativeRemoveTree(dst);
        }
        ++round;
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < cp.size(); ++i)
        ratios.push_back(cp[i] / ours[i]);
    state.counters["ours_files_s"] = kFiles / Median(ours);
    state.counters["cp_files_s"] = kFiles / Median(cp);
    state.counters["ratio_ours_to_cp"] = Median(ratios);
}
BENCHMARK(BM_Worker20000SmallFiles_VsCp)->Iterations(6)->Unit(benchmark::kSecond);

} // namespace
