#include "fileops/TLThreadWithDesktopAlert.h"

#include <QCoreApplication>
#include <QMetaObject>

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
    std::lock_guard end(FRunEndLock);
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
    QMetaObject::invokeMethod(
        app, [&f] { f(); }, Qt::BlockingQueuedConnection);
}
