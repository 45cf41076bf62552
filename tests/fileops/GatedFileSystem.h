// The real disk, but every write waits until its user lets it through: the
// copy engine stands still between two writes while a test (or a picture of
// the progress window) looks at what it shows. A copy inside the kernel goes
// in steps of 64 KiB, the size of one write of the read and write loop, each
// let through as one write.
#pragma once

#include "fileops/TLFileSystem.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

class TGatedFileSystem : public TRealFileSystem
{
public:
    ssize_t Pwrite(int fd, const void *buf, size_t count, off_t offset) override
    {
        Gate();
        return TRealFileSystem::Pwrite(fd, buf, count, offset);
    }
    ssize_t CopyFileRange(int in, off_t offIn, int out, off_t offOut, size_t count) override
    {
        Gate();
        return TRealFileSystem::CopyFileRange(in, offIn, out, offOut, std::min<size_t>(count, 65536));
    }
    // Lets that many more writes through.
    void Let(int writes)
    {
        std::lock_guard lock(FLock);
        FPermits += writes;
        FChanged.notify_all();
    }
    // Lets every write through from now on.
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    // The engine waits at the gate with nothing left to write.
    bool Parked()
    {
        std::lock_guard lock(FLock);
        return FParked && FPermits == 0;
    }

private:
    void Gate()
    {
        std::unique_lock lock(FLock);
        FParked = true;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FPermits > 0 || FOpen; });
        if (!FOpen)
            --FPermits;
        FParked = false;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    int FPermits = 0;
    bool FParked = false;
    bool FOpen = false;
};
