#include "dupfinder/uDupKeyPool.h"

#include "hash/DECHashMD.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kKeyBlockSize = 1048576;
constexpr int64_t kFirstBlockSize = 1024;

struct TFd
{
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

int64_t DupReadFull(int fd, uint8_t *buf, int64_t n)
{
    int64_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, size_t(n - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

int DupOpenPath(const QByteArray &path, int flags)
{
    flags |= O_CLOEXEC;
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags);
    int at = AT_FDCWD;
    qsizetype start = 0;
    const auto closeAt = [&at] {
        if (at != AT_FDCWD) {
            const int err = errno;
            ::close(at);
            errno = err;
        }
    };
    while (path.size() - start >= PATH_MAX) {
        // The longest run of whole names the kernel takes, ended at a "/".
        const qsizetype cut = path.lastIndexOf('/', start + PATH_MAX - 1);
        if (cut <= start) {
            closeAt();
            errno = ENAMETOOLONG;
            return -1;
        }
        const QByteArray piece = path.mid(start, cut - start);
        const int next = ::openat(at, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        closeAt();
        if (next < 0)
            return -1;
        at = next;
        start = cut + 1;
    }
    const int fd = ::openat(at, start < path.size() ? path.constData() + start : ".", flags);
    closeAt();
    return fd;
}

int DupOpenRegular(const QByteArray &path, int64_t *size)
{
    const int fd = DupOpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

bool DupKeyFile(TDupKeyJob &job, std::vector<uint8_t> &buffer, const std::atomic<bool> &cancel,
                std::atomic<uint64_t> &opened)
{
    opened.fetch_add(1, std::memory_order_relaxed);
    TFd fd{DupOpenRegular(job.Path, &job.Size)};
    if (fd.Fd < 0)
        return false;
    if (buffer.empty())
        buffer.resize(size_t(kKeyBlockSize));
    THash_MD5 md5;
    md5.Init();
    if (job.Whole || job.Size <= kFirstBlockSize) {
        int64_t position = 0;
        for (;;) {
            if (cancel.load(std::memory_order_relaxed))
                return false;
            const int64_t got = DupReadFull(fd.Fd, buffer.data(), kKeyBlockSize);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            md5.Calc(buffer.data(), int32_t(got));
            position += got;
            job.Keyed.store(position, std::memory_order_relaxed);
            if (got < kKeyBlockSize)
                break;
        }
        job.Whole = true;
    } else {
        const int64_t got = DupReadFull(fd.Fd, buffer.data(), kFirstBlockSize);
        if (got < 0)
            return false;
        md5.Calc(buffer.data(), int32_t(got));
        job.Keyed.store(kFirstBlockSize, std::memory_order_relaxed);
        job.Whole = false;
    }
    md5.Done();
    job.Key = md5.DigestAsBytes().left(16).toHex();
    return true;
}

int32_t TDupKeyPool::ThreadCount()
{
    // A few readers keep the disk and the hashing busy; more only compete
    // for the same disk.
    return int32_t(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

TDupKeyPool::TDupKeyPool(std::vector<TDupKeyJob> &jobs, int32_t runAhead, std::atomic<uint64_t> &opened,
                         std::function<void()> waitWhilePaused, int32_t threads, std::function<void()> allDone)
    : FJobs(jobs), FDone(std::make_unique<std::atomic<uint8_t>[]>(jobs.size())),
      FRunAhead(runAhead == kAllAhead ? std::max<size_t>(jobs.size(), 1) : size_t(std::max(runAhead, 1))),
      FOpened(opened), FWaitWhilePaused(std::move(waitWhilePaused)), FAllDone(std::move(allDone)),
      FLimit(std::min(jobs.size(), FRunAhead))
{
    const size_t wanted = size_t(threads > 0 ? threads : ThreadCount());
    for (size_t t = 0; t < std::min(wanted, jobs.size()); ++t)
        FThreads.emplace_back([this] { Work(); });
}

TDupKeyPool::~TDupKeyPool()
{
    FCancel.store(true);
    {
        // Under the lock, so no thread is between its test and its sleep.
        std::lock_guard<std::mutex> lock(FLock);
    }
    FLimitRaised.notify_all();
    FJobDone.notify_all();
    for (std::thread &t : FThreads)
        t.join();
}

bool TDupKeyPool::TakeJob(size_t &i)
{
    for (;;) {
        if (FCancel.load())
            return false;
        size_t next = FNext.load();
        if (next >= FJobs.size())
            return false;
        if (next < FLimit.load()) {
            if (FNext.compare_exchange_weak(next, next + 1)) {
                i = next;
                return true;
            }
            continue;
        }
        std::unique_lock<std::mutex> lock(FLock);
        // Counted before the test: a writer that raises the limit after
        // the test sees the count and wakes this thread.
        FThreadsWaiting.fetch_add(1);
        FLimitRaised.wait(lock, [this] {
            const size_t n = FNext.load();
            return FCancel.load() || n >= FJobs.size() || n < FLimit.load();
        });
        FThreadsWaiting.fetch_sub(1);
    }
}

void TDupKeyPool::Work()
{
    std::vector<uint8_t> buffer;
    for (;;) {
        if (FWaitWhilePaused)
            FWaitWhilePaused();
        size_t i;
        if (!TakeJob(i))
            return;
        TDupKeyJob &job = FJobs[i];
        if (!job.Skip)
            job.Ok = DupKeyFile(job, buffer, FCancel, FOpened);
        FDone[i].store(1);
        // The writer marks its wait before it tests the job: either it sees
        // the job done, or this thread sees it waiting.
        if (FWriterWaiting.load()) {
            {
                std::lock_guard<std::mutex> lock(FLock);
            }
            FJobDone.notify_all();
        }
        // The count is taken after the job's results are written, so the
        // thread that counts the last job sees every result.
        if (FDoneCount.fetch_add(1) + 1 == FJobs.size() && FAllDone && !FCancel.load())
            FAllDone();
    }
}

bool TDupKeyPool::WaitFor(size_t i, int32_t timeoutMs)
{
    if (FDone[i].load())
        return true;
    std::unique_lock<std::mutex> lock(FLock);
    FWriterWaiting.store(true);
    const bool done =
        FJobDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FDone[i].load() != 0; });
    FWriterWaiting.store(false);
    return done;
}

void TDupKeyPool::Consumed(size_t i)
{
    const size_t limit = std::min(FJobs.size(), i + 1 + FRunAhead);
    // The limit rises by a quarter of the run-ahead at a time: raised for
    // every row, it woke every sleeping thread for one job each, and those
    // wake-ups (and their turns at the lock the writer waits with) cost more
    // than the keys themselves once the threads were ahead of the writer.
    const size_t old = FLimit.load();
    if (limit <= old || (limit < FJobs.size() && limit - old < std::max<size_t>(FRunAhead / 4, 1)))
        return;
    FLimit.store(limit);
    // Only a thread that found no job below the old limit sleeps.
    if (FThreadsWaiting.load() > 0) {
        {
            std::lock_guard<std::mutex> lock(FLock);
        }
        FLimitRaised.notify_all();
    }
}

void DupParallelFor(size_t count, const std::function<void(size_t, int32_t)> &body)
{
    std::atomic<size_t> next{0};
    auto run = [&](int32_t slot) {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i, slot);
    };
    const int32_t threads = int32_t(std::min<size_t>(size_t(TDupKeyPool::ThreadCount()), count));
    std::vector<std::thread> helpers;
    for (int32_t t = 1; t < threads; ++t)
        helpers.emplace_back(run, t);
    run(0);
    for (std::thread &t : helpers)
        t.join();
}
