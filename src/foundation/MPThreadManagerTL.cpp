// The worker thread and the manager of the background request engine. The
// request classes are in MPThreadRequests.cpp.
#include "foundation/MPThreadManagerTL.h"

#include "platform/core/TLExceptions.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

// The wake-up event is made on the worker and read in the user-interface
// thread; the hand-over happens inside Qt's post queue, whose lock
// ThreadSanitizer cannot see in an uninstrumented Qt. These two calls state
// that ordering, so the check still covers everything else.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define TL_TSAN_RELEASE(p) __tsan_release(p)
#define TL_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define TL_TSAN_RELEASE(p) ((void)(p))
#define TL_TSAN_ACQUIRE(p) ((void)(p))
#endif

// Everything the system thread uses lives here, owned jointly by the thread
// object and the system thread: a worker that had to be abandoned at shutdown
// keeps it alive until it ends, and never reaches into the freed object.
struct TCommonThread::TState
{
    ~TState()
    {
        // Whatever is left when the last owner goes: requests still queued and
        // results that were never dispatched.
        for (TCommonThreadRequest *r : Queue)
            delete r;
        for (TCommonThreadRequest *r : Posted)
            delete r;
    }

    // The queue lock guards everything from here to the next comment.
    std::recursive_mutex QueueLock;
    std::vector<TCommonThreadRequest *> Queue;
    // Leading part of Queue known to be in priority order: the periodic sort
    // then only has to sort what was appended since and merge it in, which
    // keeps a long queue cheap to serve.
    size_t SortedPrefix = 0;
    // The queued original of the request the worker is handling. Freed-ness
    // is tracked here instead of comparing addresses afterwards: a freed
    // request's address may be reused by a new one at the same position.
    TCommonThreadRequest *InHand = nullptr;
    bool InHandGone = false;
    // Results handed over to the user-interface thread, oldest first; each
    // came with one wake-up event to Target.
    std::deque<TCommonThreadRequest *> Posted;
    QObject *Target = nullptr;
    TCommonThread *Self = nullptr; // nil once the object is abandoned
    TCommonThreadDirection Direction = etdFirstInLastOut;
    int FailPosts = 0;

    // Mutex guards the event, the lifetime flags and the step permits.
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Event = false;
    bool Terminated = false;
    bool Suspended = true;
    bool Launched = false;
    bool StepMode = false;
    int Permits = 0;
    bool InPass = false;
    std::atomic<int> PassCount{0};
    std::atomic<bool> Running{false};
    std::atomic<bool> Finished{false};
    std::thread System; // touched only by the thread that owns the object

    // Held by the system thread whenever it calls into the object (the hooks
    // and the start of Execute); ForceTerminate takes it to abandon the object.
    std::mutex ObjectLock;
    bool Abandoned = false;
    bool Entered = false;

    void EraseAt(size_t index)
    {
        Queue.erase(Queue.begin() + static_cast<std::ptrdiff_t>(index));
        if (index < SortedPrefix)
            --SortedPrefix;
    }

    void FreeAt(size_t index)
    {
        TCommonThreadRequest *r = Queue[index];
        if (r == InHand)
            InHandGone = true;
        EraseAt(index);
        delete r;
    }

    void FreeAll()
    {
        while (!Queue.empty())
            FreeAt(Queue.size() - 1);
        SortedPrefix = 0;
        while (!Posted.empty()) {
            delete Posted.front();
            Posted.pop_front();
        }
    }

    void Sort()
    {
        if (SortedPrefix >= Queue.size()) {
            SortedPrefix = Queue.size();
            return;
        }
        const auto byPriority = [](const TCommonThreadRequest *a, const TCommonThreadRequest *b) {
            return a->Priority < b->Priority;
        };
        const auto mid = Queue.begin() + static_cast<std::ptrdiff_t>(SortedPrefix);
        std::sort(mid, Queue.end(), byPriority);
        std::inplace_merge(Queue.begin(), mid, Queue.end(), byPriority);
        SortedPrefix = Queue.size();
    }
};

// ---------------------------------------------------------------------------
// TCommonThread

TCommonThread::TCommonThread(bool /*createSuspended*/) : FState(std::make_shared<TState>())
{
    // The system thread is started by Resume, never from here: it calls
    // Execute, which a derived class is not ready to run before its own
    // constructor has finished.
    FState->Self = this;
    ThreadsAlive.fetch_add(1, std::memory_order_relaxed);
}

void TCommonThread::RequireFinished() const
{
    if (!Finished())
        qFatal("The Thread must be terminated before destroying the TCommonThread object");
}

TCommonThread::~TCommonThread()
{
    RequireFinished();
    if (FState->System.joinable())
        FState->System.join();
    {
        std::lock_guard q(FState->QueueLock);
        FState->FreeAll();
        FState->Self = nullptr;
    }
    ThreadsAlive.fetch_sub(1, std::memory_order_relaxed);
}

void TCommonThread::ThreadMain(std::shared_ptr<TState> st, TCommonThread *self)
{
    st->Running = true;
    st->ObjectLock.lock();
    if (!st->Abandoned) {
        try {
            self->InitializeThread();
        } catch (...) {
        }
        // Execute unlocks ObjectLock in EnterExecute, once it holds all it needs.
        try {
            self->Execute();
        } catch (...) {
        }
        if (!st->Entered)
            st->ObjectLock.unlock();
        std::lock_guard g(st->ObjectLock);
        if (!st->Abandoned) {
            try {
                self->FinalizeThread();
            } catch (...) {
            }
        }
    } else {
        st->ObjectLock.unlock();
    }
    {
        std::lock_guard l(st->Mutex);
        st->Running = false;
        st->Finished = true;
        st->InPass = false;
    }
    st->Cond.notify_all();
}

std::shared_ptr<TCommonThread::TState> TCommonThread::EnterExecute()
{
    std::shared_ptr<TState> st = FState;
    st->Entered = true;
    st->ObjectLock.unlock();
    return st;
}

void TCommonThread::InitializeThread()
{
    // Nothing to set up per thread here (no apartment to join); kept as a hook.
}

void TCommonThread::FinalizeThread() {}

void TCommonThread::Resume()
{
    SetSuspended(false);
}

void TCommonThread::SetSuspended(bool suspended)
{
    {
        std::lock_guard l(FState->Mutex);
        FState->Suspended = suspended;
        if (!suspended && !FState->Launched) {
            FState->Launched = true;
            FState->System = std::thread(&TCommonThread::ThreadMain, FState, this);
        }
    }
    FState->Cond.notify_all();
}

bool TCommonThread::Suspended() const
{
    std::lock_guard l(FState->Mutex);
    return FState->Suspended;
}

void TCommonThread::Terminate()
{
    {
        std::lock_guard l(FState->Mutex);
        FState->Terminated = true;
        FState->Event = true;
    }
    FState->Cond.notify_all();
    // A worker that never ran must still start, to see Terminated and finish.
    Resume();
}

bool TCommonThread::Terminated() const
{
    std::lock_guard l(FState->Mutex);
    return FState->Terminated;
}

bool TCommonThread::Running() const
{
    return FState->Running;
}

bool TCommonThread::Finished() const
{
    return FState->Finished;
}

void TCommonThread::ForceTerminate()
{
    if (!FState->Launched) {
        FState->Finished = true;
        return;
    }
    {
        // Waits, if need be, until the system thread no longer uses the object.
        std::lock_guard g(FState->ObjectLock);
        FState->Abandoned = true;
    }
    {
        std::lock_guard q(FState->QueueLock);
        FState->Self = nullptr;
    }
    if (FState->System.joinable())
        FState->System.detach();
    {
        std::lock_guard l(FState->Mutex);
        FState->Running = false;
        FState->Finished = true;
    }
    FState->Cond.notify_all();
}

void TCommonThread::AddRequest(TCommonThreadRequest *request, bool doSetEvent)
{
    if (!request)
        return;
    {
        std::lock_guard q(FState->QueueLock);
        FState->Queue.push_back(request);
    }
    if (doSetEvent)
        TriggerEvent();
}

void TCommonThread::TriggerEvent()
{
    {
        std::lock_guard l(FState->Mutex);
        FState->Event = true;
    }
    FState->Cond.notify_all();
}

void TCommonThread::FlushRequestList()
{
    std::lock_guard q(FState->QueueLock);
    while (!FState->Queue.empty())
        FState->FreeAt(FState->Queue.size() - 1);
    FState->SortedPrefix = 0;
}

TCommonThreadDirection TCommonThread::Direction() const
{
    std::lock_guard q(FState->QueueLock);
    return FState->Direction;
}

void TCommonThread::SetDirection(TCommonThreadDirection direction)
{
    std::lock_guard q(FState->QueueLock);
    FState->Direction = direction;
}

void TCommonThread::LockRequestList()
{
    FState->QueueLock.lock();
}

void TCommonThread::UnlockRequestList()
{
    FState->QueueLock.unlock();
}

std::vector<TCommonThreadRequest *> &TCommonThread::RequestList()
{
    return FState->Queue;
}

void TCommonThread::RequestListChanged()
{
    FState->SortedPrefix = 0;
}

void TCommonThread::FreeRequestAt(size_t index)
{
    if (index < FState->Queue.size())
        FState->FreeAt(index);
}

QObject *TCommonThread::TargetWnd() const
{
    std::lock_guard q(FState->QueueLock);
    return FState->Target;
}

void TCommonThread::SetTargetWnd(QObject *target)
{
    std::lock_guard q(FState->QueueLock);
    FState->Target = target;
}

void TCommonThread::SetStepModeForTest(bool on)
{
    {
        std::lock_guard l(FState->Mutex);
        FState->StepMode = on;
    }
    FState->Cond.notify_all();
}

void TCommonThread::StepForTest(int passes)
{
    {
        std::lock_guard l(FState->Mutex);
        FState->Permits += passes;
    }
    FState->Cond.notify_all();
}

bool TCommonThread::WaitStepsDoneForTest(int timeoutMs)
{
    std::unique_lock l(FState->Mutex);
    return FState->Cond.wait_for(l, std::chrono::milliseconds(timeoutMs),
                                 [this] { return FState->Finished || (FState->Permits == 0 && !FState->InPass); });
}

int TCommonThread::PassCountForTest() const
{
    return FState->PassCount;
}

// ---------------------------------------------------------------------------
// TCommonEventThread

TCommonEventThread::TCommonEventThread(bool createSuspended) : TCommonThread(true)
{
    if (!createSuspended)
        Resume();
}

TCommonEventThread::~TCommonEventThread()
{
    // Checked here already: the base destructor would first change the
    // dynamic type under a worker that is still running.
    RequireFinished();
}

void TCommonEventThread::FailPostsForTest(int count)
{
    std::lock_guard q(FState->QueueLock);
    FState->FailPosts = count;
}

void TCommonEventThread::Execute()
{
    const uint32_t notifyMsg = TargetWndNotifyMsg;
    const std::shared_ptr<TState> st = EnterExecute();
    RunLoop(st, notifyMsg);
}

void TCommonEventThread::RunLoop(const std::shared_ptr<TState> &st, uint32_t notifyMsg)
{
    // Hands a finished copy over to the user-interface thread. Called with the
    // queue locked; false when the manager cannot take it.
    const auto tryPost = [&](TCommonThreadRequest *copy) {
        if (st->FailPosts > 0) {
            --st->FailPosts;
            return false;
        }
        if (!st->Target)
            return false;
        st->Posted.push_back(copy);
        auto *wakeUp = new QEvent(static_cast<QEvent::Type>(notifyMsg));
        TL_TSAN_RELEASE(wakeUp);
        QCoreApplication::postEvent(st->Target, wakeUp);
        return true;
    };

    const auto pass = [&](int passNo) {
        std::unique_ptr<TCommonThreadRequest> copy;
        TCommonThreadRequest *original = nullptr;
        size_t position = 0;
        {
            std::lock_guard q(st->QueueLock);
            if (passNo % 10 == 0)
                st->Sort();
            if (st->Queue.empty()) {
                std::lock_guard l(st->Mutex);
                st->Event = false;
                return;
            }
            position = st->Direction == etdFirstInLastOut ? st->Queue.size() - 1 : 0;
            original = st->Queue[position];
            copy.reset(original->Create());
            copy->Assign(*original);
            copy->Thread = st->Self;
            st->InHand = original;
            st->InHandGone = false;
        }

        bool done = false;
        try {
            done = copy->HandleRequest();
        } catch (...) {
            // The system's requests report failure in their results; one that
            // raises anyway would raise again on every pass, so it is dropped
            // together with its queued original and the worker goes on.
            std::lock_guard q(st->QueueLock);
            if (!st->InHandGone) {
                const auto it = std::find(st->Queue.begin(), st->Queue.end(), original);
                if (it != st->Queue.end())
                    st->FreeAt(static_cast<size_t>(it - st->Queue.begin()));
            }
            st->InHand = nullptr;
            return;
        }

        std::lock_guard q(st->QueueLock);
        const bool stillQueued = !st->InHandGone && position < st->Queue.size() && st->Queue[position] == original;
        st->InHand = nullptr;
        if (!done || !stillQueued)
            return; // not done: served again later; cancelled or moved: result dropped
        st->EraseAt(position);
        copy->RemainingRequests = static_cast<int32_t>(st->Queue.size());
        for (int attempt = 0;; ++attempt) {
            if (tryPost(copy.get())) {
                copy.release();
                delete original;
                return;
            }
            if (attempt == 200)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        st->Queue.push_back(original);
    };

    for (int passNo = 0;; ++passNo) {
        {
            std::lock_guard q(st->QueueLock);
            if (!st->Target)
                break;
        }
        {
            std::unique_lock l(st->Mutex);
            st->Cond.wait(
                l, [&] { return st->Terminated || (!st->Suspended && (st->StepMode ? st->Permits > 0 : st->Event)); });
            if (st->Terminated)
                break;
            if (st->StepMode) {
                --st->Permits;
                st->InPass = true;
            }
        }
        // Leave the processor to the user-interface thread before each request.
        std::this_thread::yield();
        try {
            pass(passNo);
        } catch (...) {
            // Ends this pass only.
        }
        {
            std::lock_guard l(st->Mutex);
            st->PassCount = passNo + 1;
            st->InPass = false;
        }
        st->Cond.notify_all();
    }
}

// ---------------------------------------------------------------------------
// TCommonThreadManager

struct TCommonThreadManager::TPrivate
{
    std::recursive_mutex ControlLock;
    std::vector<QPointer<QObject>> ControlList;
    bool Enabled = false;
    bool StepMode = false;
    std::unique_ptr<TCommonEventThread> Thread;
};

namespace {

bool IsCompleteCallbackRequest(const TCommonThreadRequest *request)
{
    const auto *cb = dynamic_cast<const TPIDLCallbackThreadRequest *>(request);
    return cb && cb->CallbackProc && cb->TargetObject;
}

} // namespace

TCommonThreadManager::TCommonThreadManager(QObject *owner) : QObject(owner), d(std::make_unique<TPrivate>()) {}

TCommonThreadManager::~TCommonThreadManager()
{
    UnRegisterAll();
    if (d->Enabled)
        FlushMessageCache(nullptr, 0, nullptr);
    StopThread(12);
}

void TCommonThreadManager::StopThread(int waits)
{
    if (!d->Thread)
        return;
    TCommonEventThread *t = d->Thread.get();
    const std::shared_ptr<TCommonThread::TState> st = t->FState;
    t->Terminate();
    {
        std::unique_lock l(st->Mutex);
        for (int i = 0; i < waits && !st->Finished; ++i)
            st->Cond.wait_for(l, std::chrono::milliseconds(200), [&] { return st->Finished.load(); });
    }
    if (!t->Finished())
        t->ForceTerminate();
    {
        // An abandoned worker may still finish a request; it must not post to
        // an object that is about to go.
        std::lock_guard q(st->QueueLock);
        st->Target = nullptr;
    }
    d->Thread.reset();
}

bool TCommonThreadManager::RegisterControl(QObject *window)
{
    if (!window)
        return false;
    std::lock_guard c(d->ControlLock);
    d->ControlList.emplace_back(window);
    return true;
}

void TCommonThreadManager::UnRegisterControl(QObject *window)
{
    if (!window)
        return;
    std::lock_guard c(d->ControlLock);
    TCommonEventThread *t = d->Thread.get();
    if (t)
        t->LockRequestList();
    const auto it = std::find_if(d->ControlList.begin(), d->ControlList.end(),
                                 [window](const QPointer<QObject> &p) { return p.data() == window; });
    if (it != d->ControlList.end()) {
        d->ControlList.erase(it);
        FlushAllMessageCache(window, nullptr);
    }
    if (t)
        t->UnlockRequestList();
}

void TCommonThreadManager::UnRegisterAll()
{
    std::lock_guard c(d->ControlLock);
    for (size_t i = d->ControlList.size(); i-- > 0;) {
        if (i >= d->ControlList.size())
            continue; // a receiver unregistered others meanwhile
        if (QObject *w = d->ControlList[i].data())
            UnRegisterControl(w);
        else
            // A control that went away without unregistering: flushing "no
            // window" here would cancel the work of every window.
            d->ControlList.erase(d->ControlList.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TCommonThreadManager::AddRequest(TCommonThreadRequest *request, bool doSetEvent)
{
    if (!request)
        return;
    if (!d->Enabled) {
        delete request;
        return;
    }
    if (!request->Window && !IsCompleteCallbackRequest(request)) {
        delete request;
        throw EAssertionFailed(QStringLiteral(
            "Error: Attemping to add a thread request for control or message id that is not registered"));
    }
    Thread()->AddRequest(request, doSetEvent);
}

void TCommonThreadManager::FlushMessageCache(QObject *window, uint64_t requestID, void *item)
{
    if (!d->Enabled)
        return;
    TCommonEventThread *t = d->Thread.get();
    if (!t)
        return;
    const auto matches = [&](const TCommonThreadRequest *r) {
        return r->Window.data() == window && (requestID == 0 || r->ID == requestID);
    };
    std::vector<TCommonThreadRequest *> dropped, deliver;
    {
        TCommonThread::TState &st = *t->FState;
        std::lock_guard q(st.QueueLock);
        for (auto it = st.Posted.begin(); it != st.Posted.end();) {
            TCommonThreadRequest *r = *it;
            if (matches(r) && (!item || r->Item == item)) {
                dropped.push_back(r);
                it = st.Posted.erase(it);
            } else if (matches(r)) {
                ++it; // another item of the same window and kind: keeps waiting
            } else {
                deliver.push_back(r);
                it = st.Posted.erase(it);
            }
        }
        for (size_t i = st.Queue.size(); i-- > 0;) {
            const TCommonThreadRequest *r = st.Queue[i];
            if ((!window || matches(r)) && (!item || r->Item == item))
                st.FreeAt(i);
        }
    }
    // Outside the lock: a receiver may add requests or flush again.
    for (TCommonThreadRequest *r : dropped)
        r->Release();
    for (TCommonThreadRequest *r : deliver)
        Deliver(r);
}

void TCommonThreadManager::FlushAllMessageCache(QObject *window, void *item)
{
    FlushMessageCache(window, 0, item);
}

int TCommonThreadManager::RequestCount()
{
    if (!d->Enabled)
        return 0;
    TCommonEventThread *t = Thread();
    t->LockRequestList();
    const int n = static_cast<int>(t->RequestList().size());
    t->UnlockRequestList();
    return n;
}

bool TCommonThreadManager::Enabled() const
{
    return d->Enabled;
}

void TCommonThreadManager::SetEnabled(bool enabled)
{
    if (d->Enabled == enabled)
        return;
    if (!enabled)
        StopThread(200);
    d->Enabled = enabled;
}

TCommonEventThread *TCommonThreadManager::Thread()
{
    if (!d->Thread)
        d->Thread.reset(CreateThreadObject());
    return d->Thread.get();
}

void TCommonThreadManager::SetStepModeForTest(bool on)
{
    d->StepMode = on;
    if (d->Thread)
        d->Thread->SetStepModeForTest(on);
}

TCommonEventThread *TCommonThreadManager::CreateThreadObject()
{
    auto *t = new TCommonEventThread(true);
    t->SetTargetWnd(this);
    if (d->StepMode)
        t->SetStepModeForTest(true);
    t->Resume();
    return t;
}

void TCommonThreadManager::DispatchRequest(TCommonThreadRequest *request)
{
    TCommonEventThread *t = Thread();
    t->LockRequestList();
    request->Prioritize(t->RequestList());
    t->UnlockRequestList();
    Deliver(request);
}

void TCommonThreadManager::Deliver(TCommonThreadRequest *request)
{
    if (QObject *w = request->Window.data()) {
        request->RefCount = 2;
        TWMThreadRequest msg(request->CallbackWndMessage, request->ID, request);
        QCoreApplication::sendEvent(w, &msg);
    } else if (IsCompleteCallbackRequest(request)) {
        std::lock_guard c(d->ControlLock);
        std::vector<QPointer<QObject>> targets;
        for (const QPointer<QObject> &p : d->ControlList)
            if (p)
                targets.push_back(p);
        request->RefCount = static_cast<int32_t>(targets.size()) + 1;
        for (const QPointer<QObject> &p : targets) {
            if (p) {
                TWMThreadRequest msg(request->CallbackWndMessage, request->ID, request);
                QCoreApplication::sendEvent(p.data(), &msg);
            } else {
                // Went away during an earlier receiver: its reference would
                // never be dropped otherwise.
                request->Release();
            }
        }
    } else {
        request->RefCount = 1;
    }
    request->Release();
}

bool TCommonThreadManager::event(QEvent *e)
{
    TL_TSAN_ACQUIRE(e);
    if (e->type() != WM_COMMONTHREADNOTIFIER)
        return QObject::event(e);
    TCommonThreadRequest *request = nullptr;
    if (TCommonEventThread *t = d->Thread.get()) {
        std::lock_guard q(t->FState->QueueLock);
        if (!t->FState->Posted.empty()) {
            request = t->FState->Posted.front();
            t->FState->Posted.pop_front();
        }
    }
    // More wake-ups than results is normal: a flush takes results out of the
    // list but cannot take their wake-ups out of the event queue.
    if (request)
        DispatchRequest(request);
    return true;
}

// ---------------------------------------------------------------------------

namespace {

TCommonThreadManager *GGlobalThreadManager = nullptr;

void FreeGlobalThreadManager()
{
    delete GGlobalThreadManager;
    GGlobalThreadManager = nullptr;
}

} // namespace

TCommonThreadManager *GlobalThreadManager()
{
    if (!GGlobalThreadManager) {
        GGlobalThreadManager = new TCommonThreadManager;
        GGlobalThreadManager->SetEnabled(true);
        // Runs while the application object still exists, so waiting results
        // can still be delivered and the worker stopped in order.
        qAddPostRoutine(&FreeGlobalThreadManager);
    }
    return GGlobalThreadManager;
}
