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

void PrepareUiThreadPost()
{
    Dispatcher();
}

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

// Never destroyed: a worker that outlives the wait at exit must still find
// its count and condition alive when it ends.
struct TWorkers
{
    std::mutex Lock;
    std::condition_variable Ended;
    int Count = 0;
};

TWorkers &Workers()
{
    static TWorkers *workers = new TWorkers;
    return *workers;
}

} // namespace

bool StartDetachedWorker(std::function<void()> fn)
{
    if (!fn)
        return false;
    TWorkers &w = Workers();
    {
        std::lock_guard lock(w.Lock);
        ++w.Count;
    }
    try {
        std::thread([fn = std::move(fn), &w]() mutable {
            fn();
            // Captured values go before the count does, so a waiter sees them released.
            fn = nullptr;
            std::lock_guard lock(w.Lock);
            if (--w.Count == 0)
                w.Ended.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        std::lock_guard lock(w.Lock);
        --w.Count;
        return false;
    }
    return true;
}

bool WaitForDetachedWorkers(int timeoutMs)
{
    TWorkers &w = Workers();
    std::unique_lock lock(w.Lock);
    return w.Ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&w] { return w.Count == 0; });
}
