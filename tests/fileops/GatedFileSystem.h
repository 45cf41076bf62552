// The real disk, but every write waits until its user lets it through: the
// copy engine stands still between two writes while a test (or a picture of
// the progress window) looks at what it shows.
#pragma once

#include "fileops/TLFileSystem.h"

#include <condition_variable>
#include <mutex>

class TGatedFileSystem : public TRealFileSystem
{
public:
    ssize_t Pwrite(int fd, const void *buf, size_t count, off_t offset) override
    {
        {
            std::unique_lock lock(FLock);
            FParked = true;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FPermits > 0 || FOpen; });
            if (!FOpen)
                --FPermits;
            FParked = false;
        }
        return TRealFileSystem::Pwrite(fd, buf, count, offset);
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
    std::mutex FLock;
    std::condition_variable FChanged;
    int FPermits = 0;
    bool FParked = false;
    bool FOpen = false;
};
