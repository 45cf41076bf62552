// Finding the holders of a locked file walks every process of the system:
// with 500 extra processes it must still answer well within a blink.
#include "fileops/FormLockingProcess.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// 500 sleeping children, one of them holding the file on its stdin; all are
// killed and reaped when the benchmark program ends.
class TSleepers
{
public:
    TSleepers()
    {
        FFile = FDir.filePath(QStringLiteral("held.txt"));
        const QByteArray file = ToNativePath(FFile);
        ::close(::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        char sleep[] = "sleep", secs[] = "600";
        char *argv[] = {sleep, secs, nullptr};
        for (int i = 0; i < 500; ++i) {
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            if (i == 250)
                posix_spawn_file_actions_addopen(&fa, 0, file.constData(), O_RDONLY, 0);
            pid_t pid;
            if (posix_spawnp(&pid, "sleep", &fa, nullptr, argv, environ) == 0)
                FPids.push_back(pid);
            posix_spawn_file_actions_destroy(&fa);
        }
        // Let them all reach sleep (exec done, descriptors in place).
        for (int tries = 0; tries < 200 && ScanLockingProcessIds(FFile).empty(); ++tries)
            ::usleep(10000);
        ::usleep(200000);
    }
    ~TSleepers()
    {
        for (const pid_t pid : FPids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : FPids)
            ::waitpid(pid, nullptr, 0);
    }
    const QString &File() const { return FFile; }
    size_t Count() const { return FPids.size(); }

private:
    QTemporaryDir FDir;
    QString FFile;
    std::vector<pid_t> FPids;
};

TSleepers &Sleepers()
{
    static TSleepers s;
    return s;
}

void BM_LockingScan500Processes(benchmark::State &state)
{
    const QString file = Sleepers().File();
    size_t found = 0;
    for (auto _ : state) {
        const auto pids = ScanLockingProcessIds(file);
        found = pids.size();
        benchmark::DoNotOptimize(pids.data());
    }
    state.counters["children"] = double(Sleepers().Count());
    state.counters["holders"] = double(found);
}
BENCHMARK(BM_LockingScan500Processes)->Unit(benchmark::kMillisecond);

// The whole query the worker runs: the scan plus the holder's details.
void BM_LockingProcessQuery500Processes(benchmark::State &state)
{
    const QString file = Sleepers().File();
    for (auto _ : state) {
        TLockingProcess lp(file, nullptr);
        benchmark::DoNotOptimize(lp.IsLocked());
    }
}
BENCHMARK(BM_LockingProcessQuery500Processes)->Unit(benchmark::kMillisecond);

} // namespace
