// The base of every background operation that reports to a progress window.
// Its one addition to QThread is the end-of-work event, raised once in the
// user-interface thread, plus the small set of flags and the pause gate the
// worker shares with its window (TWorkerControl).
#pragma once

#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// What a finished operation did; picks the header of the end alert.
enum class TEndAlertKind : int
{
    Other = 0,
    Copy,
    Move,
    Recycle,
    Kill,
    Shortcut,
    Extract,
    Insert,
    Rename,
    CreateDir,
    Download,
    Upload,
};

// The state a worker and its window share. Every flag is read by one thread
// while the other writes it, so they are atomics; the pause gate holds the
// worker at its next check point while the user has paused it.
class TWorkerControl
{
public:
    std::atomic<bool> Cancel{false};
    std::atomic<bool> ThreadRunning{false};
    std::atomic<bool> AskedForElevation{false};

    void SetCancel(bool value);
    bool Paused() const { return FPaused.load(); }
    void Pause();
    void Resume();
    // Blocks while paused; a cancel releases the worker too, so a window
    // torn down under a paused worker cannot leave it hanging.
    void WaitWhilePaused();

private:
    std::atomic<bool> FPaused{false};
    std::mutex FGateLock;
    std::condition_variable FGate;
};

class TThreadWithDesktopAlert : public QThread
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit TThreadWithDesktopAlert(QObject *parent = nullptr);
    // Raises OnThreadEnds in the user-interface thread (waiting for it) unless
    // it was raised already, then waits for the thread to end. Never free a
    // running worker from the interface thread: one caught in a Synchronize
    // call cannot be waited for there. FreeOnTerminate frees it at the right
    // moment.
    ~TThreadWithDesktopAlert() override;

    // Set before start(): once the body has returned, the worker is freed in
    // the user-interface thread. Its end travels there through our own queue
    // (PostToUiThread), and the thread is joined before the object goes, so
    // nothing of the worker is freed while its thread still runs.
    bool FreeOnTerminate = false;

    TNotifyEvent OnThreadEnds() const { return FOnThreadEnds; }
    void SetOnThreadEnds(TNotifyEvent value) { FOnThreadEnds = std::move(value); }

    // Calls OnThreadEnds with this thread as sender, at most once.
    void ThreadEnds();

    // The flags shared with the progress window; the window hands its own
    // in when it is bound to the thread. Never null.
    const std::shared_ptr<TWorkerControl> &Control() const { return FControl; }
    void SetControl(std::shared_ptr<TWorkerControl> control);

    // Check point for the worker: waits while paused, then answers whether
    // the operation was cancelled.
    bool CheckPoint();
    bool Cancelled() const { return FControl->Cancel.load(); }

    // Runs f in the user-interface thread and waits for it. Called from the
    // user-interface thread itself it runs f directly (a blocking queued call
    // there would wait for itself). The call and its end travel under a mutex
    // of ours, so whatever either side wrote is seen by the other.
    static void Synchronize(const std::function<void()> &f);

    // Read by the window when the thread ends.
    TEndAlertKind EndKind = TEndAlertKind::Other;
    // Archive and FTP workers: the last operation failed.
    std::atomic<bool> LastOperOnError{false};
    // Items skipped for an error or a refusal (a user's own "No" is not one).
    std::atomic<int64_t> NbProblems{0};
    // The first of those items by name, for the end alert; set in the
    // user-interface thread before the thread's end is raised.
    QStringList ProblemItems;

protected:
    // The worker's body, run in the thread.
    virtual void Execute() {}

private:
    // Runs Execute, then passes a lock of ours that the destructor takes too:
    // the end of the body reaches whoever frees the worker through a hand-over
    // the sanitizer can see (QThread's own wait is hidden inside Qt).
    void run() final;
    // User-interface thread, after the body ended: joins the thread, frees
    // the worker.
    void FreeAfterEnd();

    TNotifyEvent FOnThreadEnds;
    std::atomic<bool> FEndsRaised{false};
    std::mutex FRunEndLock;
    std::shared_ptr<TWorkerControl> FControl;
};
