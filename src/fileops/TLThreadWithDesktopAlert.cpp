#include "fileops/TLThreadWithDesktopAlert.h"

#include "foundation/uUiThreadPost.h"

#include <QCoreApplication>

#include <exception>

void TWorkerControl::SetCancel(bool value)
{
    Cancel = value;
    if (value) {
        std::lock_guard<std::mutex> lock(FGateLock);
        FGate.notify_all();
    }
}

void TWorkerControl::Pause()
{
    std::lock_guard<std::mutex> lock(FGateLock);
    FPaused = true;
}

void TWorkerControl::Resume()
{
    std::lock_guard<std::mutex> lock(FGateLock);
    FPaused = false;
    FGate.notify_all();
}

void TWorkerControl::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(FGateLock);
    FGate.wait(lock, [this] { return !FPaused.load() || Cancel.load(); });
}

TThreadWithDesktopAlert::TThreadWithDesktopAlert(QObject *parent)
    : QThread(parent), FControl(std::make_shared<TWorkerControl>())
{
}

TThreadWithDesktopAlert::~TThreadWithDesktopAlert()
{
    Synchronize([this] { ThreadEnds(); });
    if (isRunning() && QThread::currentThread() != this) {
        // The worker must not stay parked at the pause gate while we wait.
        FControl->SetCancel(true);
        wait();
    }
    // Meets the end of run() (see run).
    std::lock_guard end(FRunEndLock);
}

void TThreadWithDesktopAlert::run()
{
    Execute();
    bool freeOnTerminate;
    {
        // The last look at the object: whoever frees it meets this lock first.
        std::lock_guard end(FRunEndLock);
        freeOnTerminate = FreeOnTerminate;
    }
    // Not QThread::finished: Qt emits it from this thread while it still
    // works on the object, so a delete it triggers can run under its feet.
    if (freeOnTerminate)
        PostToUiThread([this] { FreeAfterEnd(); });
}

void TThreadWithDesktopAlert::FreeAfterEnd()
{
    // The body is over and calls nothing back any more; what is left is Qt's
    // own end of the thread, which is short and must be over before the
    // object goes.
    wait();
    delete this;
}

void TThreadWithDesktopAlert::ThreadEnds()
{
    if (FEndsRaised.exchange(true))
        return;
    if (FOnThreadEnds)
        FOnThreadEnds(this);
}

void TThreadWithDesktopAlert::SetControl(std::shared_ptr<TWorkerControl> control)
{
    if (control)
        FControl = std::move(control);
}

bool TThreadWithDesktopAlert::CheckPoint()
{
    FControl->WaitWhilePaused();
    return FControl->Cancel.load();
}

void TThreadWithDesktopAlert::Synchronize(const std::function<void()> &f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // A blocking queued call would hand over through Qt's own semaphore,
    // which the sanitizer cannot see; this one goes through our queue and
    // comes back under our mutex.
    struct TCall
    {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::exception_ptr Error;
    };
    auto call = std::make_shared<TCall>();
    PostToUiThread([call, &f] {
        std::exception_ptr error;
        try {
            f();
        } catch (...) {
            // Nothing may escape into the event loop that runs the call: the
            // caller gets it instead.
            error = std::current_exception();
        }
        std::lock_guard lock(call->Lock);
        call->Error = error;
        call->Finished = true;
        call->Done.notify_all();
    });
    std::unique_lock lock(call->Lock);
    call->Done.wait(lock, [&call] { return call->Finished; });
    if (call->Error)
        std::rethrow_exception(call->Error);
}
