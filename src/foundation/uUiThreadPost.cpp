#include "foundation/uUiThreadPost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct TPosted
{
    std::function<void()> Fn;
    QPointer<QObject> Context;
    bool HasContext = false;
};

class TUiThreadDispatcher;
TUiThreadDispatcher *Dispatcher();

class TUiThreadDispatcher : public QObject
{
public:
    void Post(TPosted posted)
    {
        bool wake;
        {
            std::lock_guard lock(FLock);
            wake = FQueue.empty();
            FQueue.push_back(std::move(posted));
        }
        // One wake-up serves every item queued before it is handled.
        if (wake)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    // Any event here means "drain": the event itself is never read.
    void customEvent(QEvent *) override
    {
        // The object may have been made by a worker; reaching it through
        // its guarded static (not only through Qt's event queue) orders its
        // construction before this use.
        if (Dispatcher() != this)
            return;
        // Nothing of the queue is made outside the lock: the worker fills
        // what this thread hands back, and each side sees the other's
        // writes only through the mutex.
        std::vector<TPosted> work;
        {
            std::lock_guard lock(FLock);
            work = std::move(FQueue);
            FQueue = std::vector<TPosted>();
        }
        for (TPosted &p : work) {
            if (p.HasContext && !p.Context)
                continue;
            p.Fn();
        }
    }

private:
    std::mutex FLock;
    std::vector<TPosted> FQueue;
};

TUiThreadDispatcher *Dispatcher()
{
    // Made once, from whichever thread comes first, and handed to the
    // application's thread; it lives as long as the process.
    static TUiThreadDispatcher *dispatcher = [] {
        auto *d = new TUiThreadDispatcher;
        if (QCoreApplication *app = QCoreApplication::instance())
            d->moveToThread(app->thread());
        return d;
    }();
    return dispatcher;
}

} // namespace

void PostToUiThread(std::function<void()> fn, QObject *context)
{
    if (!fn)
        return;
    TPosted posted;
    posted.Fn = std::move(fn);
    posted.Context = context;
    posted.HasContext = context != nullptr;
    Dispatcher()->Post(std::move(posted));
}

namespace {

std::mutex gWorkerLock;
std::condition_variable gWorkersEnded;
int gWorkerCount = 0;

} // namespace

bool StartDetachedWorker(std::function<void()> fn)
{
    if (!fn)
        return false;
    {
        std::lock_guard lock(gWorkerLock);
        ++gWorkerCount;
    }
    try {
        std::thread([fn = std::move(fn)]() mutable {
            fn();
            // Captured values go before the count does, so a waiter sees them released.
            fn = nullptr;
            std::lock_guard lock(gWorkerLock);
            if (--gWorkerCount == 0)
                gWorkersEnded.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        std::lock_guard lock(gWorkerLock);
        --gWorkerCount;
        return false;
    }
    return true;
}

bool WaitForDetachedWorkers(int timeoutMs)
{
    std::unique_lock lock(gWorkerLock);
    return gWorkersEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return gWorkerCount == 0; });
}
