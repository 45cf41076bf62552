// The background request engine: slow per-item work of the lists (icon
// indexes, thumbnails, cloud states) runs on one worker thread, and every
// result comes back to the object that asked for it, in the user-interface
// thread, as a WM_COMMONTHREADCALLBACK event.
//
// A caller builds a request, hands it to the manager (which owns it from then
// on) and goes on with a placeholder. The worker serves the queue by priority
// and always works on a copy of the queued request, outside any lock, so a
// flush can cancel work at any moment without waiting: queued requests are
// freed at once, a running one finishes on its copy and the copy is dropped.
//
// The queue and the worker use std::mutex / std::condition_variable (not Qt's
// primitives) so ThreadSanitizer sees every hand-over.
#pragma once

#include "platform/core/TLMessages.h"
#include "platform/shellns/TLItemIDList.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Posted by the worker to the manager's filter object; dispatched from there.
constexpr QEvent::Type WM_COMMONTHREADNOTIFIER = TLAppMessageEventType(355);
// Sent by the manager to the request's window; the event is a TWMThreadRequest.
constexpr QEvent::Type WM_COMMONTHREADCALLBACK = TLAppMessageEventType(356);

// Request kinds of the program (the request's ID).
constexpr uint64_t kThreadRequestIcon = 9990;
constexpr uint64_t kThreadRequestThumbnail = 9991;
constexpr uint64_t kThreadRequestOnlineStatus = 9992;

// 0..100; a larger number is served earlier.
using TCommonThreadPriority = uint8_t;

enum TCommonThreadDirection : int
{
    etdFirstInFirstOut = 0, // the oldest queued request
    etdFirstInLastOut = 1   // the newest queued request (the default)
};

class TCommonThread;

// Live objects, for diagnostics and for tests that check that every request
// is released exactly once.
extern std::atomic<int> ThreadsAlive;
extern std::atomic<int> ThreadRequestsAlive;

// One job. Queued requests belong to the engine; a delivered one belongs to
// its receivers until each has called Release once.
class TCommonThreadRequest
{
public:
    TCommonThreadRequest();
    virtual ~TCommonThreadRequest();
    TCommonThreadRequest(const TCommonThreadRequest &) = delete;
    TCommonThreadRequest &operator=(const TCommonThreadRequest &) = delete;

    // A new, blank request of the same class (the worker then Assigns to it).
    virtual TCommonThreadRequest *Create() const = 0;
    // Does the work on the worker thread; true when done. Runs on a copy and
    // must not touch objects the user-interface thread may free meanwhile.
    virtual bool HandleRequest() = 0;
    // Called in the user-interface thread with the locked queue before each
    // delivery. Does nothing here.
    virtual void Prioritize(std::vector<TCommonThreadRequest *> &queue);
    // Copies Window, ID, Item, RemainingRequests, CallbackWndMessage,
    // Priority and Tag; never RefCount or Thread.
    virtual void Assign(const TCommonThreadRequest &source);

    // Drops one reference; frees the request when none is left.
    void Release();

    uint64_t ID = 0;
    TCommonThreadPriority Priority = 50;
    std::atomic<int32_t> RefCount{0};
    int64_t Tag = 0;
    TCommonThread *Thread = nullptr;
    QPointer<QObject> Window; // the receiver; "has a handle" = still alive
    void *Item = nullptr;     // the caller's item, only ever compared by flushes
    int32_t RemainingRequests = 0;
    uint32_t CallbackWndMessage = WM_COMMONTHREADCALLBACK;
};

// A request about one namespace item.
class TPIDLThreadRequest : public TCommonThreadRequest
{
public:
    ~TPIDLThreadRequest() override;
    void Assign(const TCommonThreadRequest &source) override; // adds a clone of PIDL

    PItemIDList PIDL = nullptr; // absolute, owned
};

// The icon index of an item (kThreadRequestIcon).
class TShellIconThreadRequest : public TPIDLThreadRequest
{
public:
    TCommonThreadRequest *Create() const override;
    bool HandleRequest() override; // ImageIndex := GetShellIconIndex(PIDL)
    void Assign(const TCommonThreadRequest &source) override;

    int32_t ImageIndex = -1;
    bool Large = false;
    bool Open = false;
    int32_t OverlayIndex = -1;
};

// A request without a window: its result goes to every registered control.
class TPIDLCallbackThreadRequest : public TPIDLThreadRequest
{
public:
    void Assign(const TCommonThreadRequest &source) override;

    std::function<void(TPIDLCallbackThreadRequest &)> CallbackProc;
    QPointer<QObject> TargetObject;
};

// The receiver's view of WM_COMMONTHREADCALLBACK. The event type is the
// request's CallbackWndMessage. The receiver reads Request (its ID tells the
// kind), checks that its item still exists with the same item-ID list,
// applies the result and calls Request->Release() exactly once, on every path.
class TWMThreadRequest : public QEvent
{
public:
    TWMThreadRequest(uint32_t msg, uint64_t requestID, TCommonThreadRequest *request)
        : QEvent(static_cast<QEvent::Type>(msg)), Msg(msg), RequestID(requestID), Request(request)
    {
    }
    uint32_t Msg;
    uint32_t MsgFiller = 0;
    uint64_t RequestID;
    TCommonThreadRequest *Request;
    int64_t Result = 0;
};

// The worker thread's base: lifetime, the event it sleeps on and the queue.
// The queue is guarded by its own mutex; the manager and the worker lock it
// through LockRequestList / UnlockRequestList (re-entrant for the holder).
class TCommonThread
{
public:
    // The base never starts the system thread itself (Execute is not ready
    // before the derived constructor has run): derived classes call Resume
    // when createSuspended is false.
    explicit TCommonThread(bool createSuspended);
    // Requires Finished(): otherwise fails with the assertion "The Thread must
    // be terminated before destroying the TCommonThread object" (the process
    // aborts: a running worker would use freed memory). Frees every request
    // still queued.
    virtual ~TCommonThread();
    TCommonThread(const TCommonThread &) = delete;
    TCommonThread &operator=(const TCommonThread &) = delete;

    void Resume();
    void SetSuspended(bool suspended);
    bool Suspended() const;
    // Sets Terminated, resumes a suspended worker and sets the event.
    virtual void Terminate();
    bool Terminated() const;
    bool Running() const;
    bool Finished() const;
    // A worker that does not stop in time is abandoned rather than killed
    // (nothing on Linux kills one thread safely): it is detached and marked
    // finished; whatever it still runs touches only state it shares ownership
    // of, and it ends as soon as its current request returns.
    void ForceTerminate();

    // Appends under the queue lock; sets the event when doSetEvent.
    void AddRequest(TCommonThreadRequest *request, bool doSetEvent);
    void TriggerEvent();
    // Frees every queued request.
    void FlushRequestList();

    TCommonThreadDirection Direction() const;
    void SetDirection(TCommonThreadDirection direction);

    // The queue, held locked across calls (re-entrant for the locking thread).
    void LockRequestList();
    void UnlockRequestList();
    // Only while locked. Whoever reorders or inserts into it directly (a
    // Prioritize override) calls RequestListChanged afterwards, so the next
    // sort does not trust the order it left behind.
    std::vector<TCommonThreadRequest *> &RequestList();
    void RequestListChanged();
    // Only while locked: removes and frees the queued request at index. When
    // the worker is handling a copy of it, that copy's result is discarded.
    void FreeRequestAt(size_t index);

    QObject *TargetWnd() const;
    void SetTargetWnd(QObject *target);

    // Test hook: in step mode the worker runs one pass per permit instead of
    // waiting for the event, so tests decide exactly when each pass happens.
    void SetStepModeForTest(bool on);
    // Grants passes; answers at once.
    void StepForTest(int passes = 1);
    // Waits until every granted pass has run; false on time-out.
    bool WaitStepsDoneForTest(int timeoutMs = 5000);
    // Number of passes run so far (the sort happens on multiples of 10).
    int PassCountForTest() const;

protected:
    // Runs on the system thread. It must call EnterExecute first and from then
    // on use only what that returns: after ForceTerminate the object may be
    // gone while the system thread still runs.
    virtual void Execute() = 0;
    virtual void InitializeThread();
    virtual void FinalizeThread();

    struct TState; // shared by the object and the system thread
    std::shared_ptr<TState> FState;
    std::shared_ptr<TState> EnterExecute();
    // Aborts with the message above unless Finished; every destructor in the
    // hierarchy calls it first.
    void RequireFinished() const;

private:
    friend class TCommonThreadManager;
    static void ThreadMain(std::shared_ptr<TState> state, TCommonThread *self);
};

// The engine's worker: serves one request per pass (see the .cpp).
class TCommonEventThread : public TCommonThread
{
public:
    explicit TCommonEventThread(bool createSuspended);
    ~TCommonEventThread() override;

    uint32_t TargetWndNotifyMsg = WM_COMMONTHREADNOTIFIER;

    // Test hook: the next `count` notifications fail to post (each attempt),
    // to exercise the retry and re-queue path.
    void FailPostsForTest(int count);

protected:
    void Execute() override;

private:
    static void RunLoop(const std::shared_ptr<TState> &state, uint32_t notifyMsg);
};

// The one manager of the process lives in the user-interface thread.
class TCommonThreadManager : public QObject
{
    Q_OBJECT
public:
    explicit TCommonThreadManager(QObject *owner = nullptr);
    // UnRegisterAll; deliver or release every waiting result and free every
    // queued request; stop the worker (up to 12 waits of 200 ms, then abandon).
    ~TCommonThreadManager() override;

    // Appends window (no duplicate check); true when added.
    bool RegisterControl(QObject *window);
    // Cancels all work of the window and forgets it.
    void UnRegisterControl(QObject *window);
    void UnRegisterAll();

    // Takes ownership of request. Accepted when it names a window, or is a
    // TPIDLCallbackThreadRequest with CallbackProc and TargetObject set;
    // otherwise the request is freed and EAssertionFailed is raised with
    // "Error: Attemping to add a thread request for control or message id
    // that is not registered". A disabled manager frees it silently.
    void AddRequest(TCommonThreadRequest *request, bool doSetEvent = true);

    // Cancels work: a request matches when its Window is window (or window is
    // nil) and requestID is 0 or its ID; it is dropped when it matches and
    // item is nil or its Item. Queued requests are freed, results waiting for
    // delivery are released, a running request's result is discarded.
    // Results waiting for delivery that do not match are delivered at once.
    void FlushMessageCache(QObject *window, uint64_t requestID, void *item = nullptr);
    void FlushAllMessageCache(QObject *window, void *item = nullptr);

    // Queued requests; 0 when disabled.
    int RequestCount();
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // The worker, made on first use.
    TCommonEventThread *Thread();

    // Tests: make the worker in step mode from the start.
    void SetStepModeForTest(bool on);

protected:
    virtual TCommonEventThread *CreateThreadObject();
    // The filter object's handling of WM_COMMONTHREADNOTIFIER.
    virtual void DispatchRequest(TCommonThreadRequest *request);
    bool event(QEvent *e) override;

private:
    friend class TCommonEventThread;
    // Hands a result to its window (or, for a callback request, to every
    // registered control) and drops the dispatcher's reference.
    void Deliver(TCommonThreadRequest *request);
    void StopThread(int waits);
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// The process-wide manager, created and enabled on the first call; freed when
// the application object goes away.
TCommonThreadManager *GlobalThreadManager();
