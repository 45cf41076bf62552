// The content keys of the files the engine is about to write, computed a few
// files ahead by a small set of threads while the engine's worker writes the
// keys of earlier files into the database in row order. Opening, reading and
// hashing the candidates is the larger part of a content search; the worker
// stays the only one to touch the database and to report progress.
#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads up to n bytes (fewer only at the end of the file); -1 on error.
int64_t DupReadFull(int fd, uint8_t *buf, int64_t n);
// Opens a path of any length (flags as for open(2), O_CLOEXEC added); -1
// with errno on failure. The kernel takes a path of less than PATH_MAX bytes
// at once; a longer one (a deep tree's files) is reached a piece at a time,
// each piece relative to the folder the piece before it opened.
int DupOpenPath(const QByteArray &path, int flags);
// Opens a regular file for reading without blocking on a pipe or device; -1
// when it cannot be opened or is no regular file.
int DupOpenRegular(const QByteArray &path, int64_t *size = nullptr);

struct TDupKeyJob
{
    QByteArray Path;               // native path
    bool Skip = false;             // wanted no key: the file is not opened
    bool Whole = false;            // in: key the whole file; out: the key covers the whole file
    bool Ok = false;               // the file was read
    QByteArray Key;                // lower-case hexadecimal MD5
    int64_t Size = 0;              // as opened
    std::atomic<int64_t> Keyed{0}; // bytes keyed so far, for the progress of a large file
};

// The key of one file: the first 1024 bytes, or the whole file when asked or
// when it is no larger (read to its end, so a file that grew is keyed whole).
// False when the file cannot be opened or read, or when cancel is set.
bool DupKeyFile(TDupKeyJob &job, std::vector<uint8_t> &buffer, const std::atomic<bool> &cancel,
                std::atomic<uint64_t> &opened);

class TDupKeyPool
{
public:
    static constexpr int32_t kAllAhead = 0;
    // Starts keying jobs in order, at most runAhead past the last consumed
    // (kAllAhead: every job as fast as the threads go).
    // Each thread calls waitWhilePaused before it takes a job, so a paused
    // search stops reading after the files in hand.
    // threads: at most that many (0: ThreadCount()). allDone, when given,
    // runs on the thread that finishes the last job, unless cancelled first.
    TDupKeyPool(std::vector<TDupKeyJob> &jobs, int32_t runAhead, std::atomic<uint64_t> &opened,
                std::function<void()> waitWhilePaused, int32_t threads = 0, std::function<void()> allDone = {});
    // Cancels what is in flight and waits for the threads.
    ~TDupKeyPool();
    TDupKeyPool(const TDupKeyPool &) = delete;
    TDupKeyPool &operator=(const TDupKeyPool &) = delete;

    // True once job i is done; false when timeoutMs passed first.
    bool WaitFor(size_t i, int32_t timeoutMs);
    // Job i has been written: the threads may start job i + runAhead + 1.
    void Consumed(size_t i);

    static int32_t ThreadCount();

private:
    void Work();
    // Takes the next job below the limit, waiting for the limit to rise;
    // false when there is none left or the pool is cancelled.
    bool TakeJob(size_t &i);

    // A finished job and a raised limit are published through atomics, and
    // the lock is taken only to put a thread to sleep or to wake a sleeper:
    // with a lock and a wake-up for every file, the threads spent more time
    // handing files over than keying them.
    std::vector<TDupKeyJob> &FJobs;
    std::unique_ptr<std::atomic<uint8_t>[]> FDone;
    const size_t FRunAhead;
    std::atomic<uint64_t> &FOpened;
    const std::function<void()> FWaitWhilePaused;
    const std::function<void()> FAllDone;
    std::atomic<size_t> FDoneCount{0};
    std::mutex FLock;
    std::condition_variable FJobDone;     // the writer waits for its job
    std::condition_variable FLimitRaised; // key threads wait for room
    std::atomic<size_t> FNext{0};
    std::atomic<size_t> FLimit{0};
    std::atomic<bool> FWriterWaiting{false};
    std::atomic<int32_t> FThreadsWaiting{0};
    std::atomic<bool> FCancel{false};
    std::vector<std::thread> FThreads;
};

// Runs body(i, thread slot) for every i below count on ThreadCount() threads
// (the calling one among them), each i once, in no particular order; the
// slot numbers the thread, so a body can keep buffers of its own per slot.
void DupParallelFor(size_t count, const std::function<void(size_t, int32_t)> &body);
