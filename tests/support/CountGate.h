// Holds a worker at one point until the test lets it go: the worker calls
// Hold, the test waits for WaitReached, looks, then calls Release.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct TCountGate
{
    std::mutex Lock;
    std::condition_variable Cond;
    bool Reached = false;
    bool Released = false;
    // What the worker had counted when it stopped here.
    int64_t TotalAtHold = -1;

    void Hold(int64_t total = -1)
    {
        std::unique_lock<std::mutex> l(Lock);
        Reached = true;
        TotalAtHold = total;
        Cond.notify_all();
        Cond.wait(l, [this] { return Released; });
    }
    // Without waiting: for a test whose event loop must keep running.
    bool IsReached()
    {
        std::lock_guard<std::mutex> l(Lock);
        return Reached;
    }
    bool WaitReached()
    {
        std::unique_lock<std::mutex> l(Lock);
        return Cond.wait_for(l, std::chrono::seconds(30), [this] { return Reached; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> l(Lock);
        Released = true;
        Cond.notify_all();
    }
};
