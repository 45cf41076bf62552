// The background request engine. Most tests run the worker in step mode, so
// every pass happens exactly when the test grants it and the order of service,
// cancellation and delivery is deterministic.
#include "foundation/MPThreadManagerTL.h"

#include "TestSupport.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/core/TLExceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <set>

namespace {

// What the worker saw, shared between a request and its copies.
struct TProbe
{
    // Guards Handled, Entered and Open, which the worker and the test thread both use. Cond serves
    // two waits: the test waiting for Entered and the worker waiting for Open.
    std::mutex Mutex;
    std::condition_variable Cond;
    std::vector<int64_t> Handled; // Tags, in the order HandleRequest ran
    int Entered = 0;              // blocking requests that are waiting
    // Stays true once set, so a blocking request that is served again runs straight through.
    bool Open = false;

    // Lets a test act while the worker is known to be inside HandleRequest. Returns false after 20
    // seconds, so a worker that never gets there fails the test instead of hanging it.
    bool WaitEntered(int n)
    {
        std::unique_lock l(Mutex);
        return Cond.wait_for(l, std::chrono::seconds(20), [&] { return Entered >= n; });
    }
    void Release()
    {
        {
            // Open changes under the lock, otherwise the worker could test it, miss the change and
            // then sleep through the notification.
            std::lock_guard l(Mutex);
            Open = true;
        }
        Cond.notify_all();
    }
    std::vector<int64_t> HandledTags()
    {
        std::lock_guard l(Mutex);
        return Handled;
    }
};

enum class TBehaviour
{
    Done,
    Block,
    Throw,
    NotDoneOnce
};

// A request whose outcome the test chooses. The worker handles a copy made with Create and Assign,
// so Probe and NotDoneLeft are shared pointers: what the copy records or counts down is then
// visible to the queued original and the test.
class TTestRequest : public TCommonThreadRequest
{
public:
    TCommonThreadRequest *Create() const override { return new TTestRequest; }
    void Assign(const TCommonThreadRequest &source) override
    {
        TCommonThreadRequest::Assign(source);
        if (auto *s = dynamic_cast<const TTestRequest *>(&source)) {
            Probe = s->Probe;
            Behaviour = s->Behaviour;
            NotDoneLeft = s->NotDoneLeft;
        }
    }
    bool HandleRequest() override
    {
        // Thrown before the probe is touched, so a raising request leaves no tag in Handled.
        if (Behaviour == TBehaviour::Throw)
            throw std::runtime_error("broken request");
        if (!Probe)
            return true;
        std::unique_lock l(Probe->Mutex);
        // Recorded before the request can block or report not done, so Handled also shows attempts
        // whose result is dropped or that have to be repeated.
        Probe->Handled.push_back(Tag);
        if (Behaviour == TBehaviour::Block) {
            ++Probe->Entered;
            Probe->Cond.notify_all();
            // The wait gives up Mutex, which leaves Release() and HandledTags() free to take it
            // meanwhile.
            Probe->Cond.wait(l, [&] { return Probe->Open; });
        }
        // fetch_sub returns the old value: starting from 1, the first attempt sees 1 and returns
        // false, the next sees 0 and is done. The pointer must be set for this behaviour.
        if (Behaviour == TBehaviour::NotDoneOnce && NotDoneLeft->fetch_sub(1) > 0)
            return false;
        return true;
    }

    std::shared_ptr<TProbe> Probe;
    TBehaviour Behaviour = TBehaviour::Done;
    std::shared_ptr<std::atomic<int>> NotDoneLeft;
};

class TTestCallbackRequest : public TPIDLCallbackThreadRequest
{
public:
    TCommonThreadRequest *Create() const override { return new TTestCallbackRequest; }
    bool HandleRequest() override { return true; }
};

// Values copied out of a request at delivery, since the request itself may be freed as soon as the
// receiver releases it.
struct TArrival
{
    uint64_t ID;
    int64_t Tag;
    void *Item;
    int32_t RefCount;
    int32_t Remaining;
};

// A window that records each result and releases it, as the panes do.
class TReceiver : public QObject
{
public:
    std::vector<TArrival> Got;
    std::vector<int64_t> Tags() const
    {
        std::vector<int64_t> t;
        for (const TArrival &a : Got)
            t.push_back(a.Tag);
        return t;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != WM_COMMONTHREADCALLBACK)
            return QObject::event(e);
        auto *m = static_cast<TWMThreadRequest *>(e);
        EXPECT_EQ(m->RequestID, m->Request->ID);
        // All fields are read before Release(), which gives up this receiver's reference and may
        // free the request. RefCount therefore still includes that reference.
        Got.push_back({m->Request->ID, m->Request->Tag, m->Request->Item, m->Request->RefCount.load(),
                       m->Request->RemainingRequests});
        m->Request->Release();
        return true;
    }
};

class ThreadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        M = std::make_unique<TCommonThreadManager>();
        // Step mode comes before SetEnabled, so the worker cannot start with a pass the test did
        // not grant.
        M->SetStepModeForTest(true);
        M->SetEnabled(true);
    }
    void TearDown() override
    {
        // Destroying the manager frees what is still queued, so the count of live requests is
        // checked only after it.
        M.reset();
        EXPECT_EQ(ThreadRequestsAlive.load(), 0) << "a request was not released exactly once";
    }

    // The result belongs to the caller until AddRequest, which takes it over even when it refuses
    // it.
    TTestRequest *Make(QObject *window, int64_t tag, uint64_t id = kThreadRequestIcon, uint8_t priority = 50,
                       void *item = nullptr)
    {
        auto *r = new TTestRequest;
        r->Window = window;
        r->Tag = tag;
        r->ID = id;
        r->Priority = priority;
        r->Item = item;
        r->Probe = Probe;
        return r;
    }
    // Runs passes of the worker; results then wait for their wake-ups.
    void Step(int passes = 1)
    {
        M->Thread()->StepForTest(passes);
        // The worker has used up its passes when this succeeds. A test that blocks the worker must
        // call StepForTest itself, because this wait would run out its 20 seconds.
        ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    }
    // Pass 0 sorts, and the sort is not stable: tests that queue equal
    // priorities let it run on an empty queue so the order stays theirs.
    void SkipFirstSort() { Step(); }
    // Dispatches every waiting result.
    void Dispatch() { QCoreApplication::sendPostedEvents(M.get(), WM_COMMONTHREADNOTIFIER); }

    std::shared_ptr<TProbe> Probe = std::make_shared<TProbe>();
    TReceiver Pane, Other;
    std::unique_ptr<TCommonThreadManager> M;
};

TEST(ThreadManagerRequest, AssignCopiesTheCallersFieldsButNotRefCountOrThread)
{
    {
        QTemporaryDir dir;
        TReceiver window;
        TShellIconThreadRequest src;
        src.ID = kThreadRequestIcon;
        src.Priority = 100;
        src.Tag = -7;
        src.Window = &window;
        src.Item = &src;
        src.RemainingRequests = 12;
        src.CallbackWndMessage = WM_COMMONTHREADCALLBACK + 1;
        src.RefCount = 5;
        src.Thread = reinterpret_cast<TCommonThread *>(&dir);
        src.PIDL = GetPIDLFromPath(dir.path());
        ASSERT_NE(src.PIDL, nullptr);
        src.ImageIndex = 3;
        src.Large = true;
        src.Open = true;
        src.OverlayIndex = 2;

        // Create gives an empty request of the same class and Assign fills it, so a copy made
        // through a base pointer keeps its real type.
        std::unique_ptr<TCommonThreadRequest> copy(src.Create());
        copy->Assign(src);
        auto *c = dynamic_cast<TShellIconThreadRequest *>(copy.get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ID, src.ID);
        EXPECT_EQ(c->Priority, 100);
        EXPECT_EQ(c->Tag, -7);
        EXPECT_EQ(c->Window.data(), &window);
        EXPECT_EQ(c->Item, &src);
        EXPECT_EQ(c->RemainingRequests, 12);
        EXPECT_EQ(c->CallbackWndMessage, src.CallbackWndMessage);
        EXPECT_EQ(c->RefCount.load(), 0);
        EXPECT_EQ(c->Thread, nullptr);
        EXPECT_NE(c->PIDL, src.PIDL) << "the copy owns a clone";
        EXPECT_TRUE(ILIsEqual(c->PIDL, src.PIDL));
        EXPECT_EQ(c->ImageIndex, 3);
        EXPECT_TRUE(c->Large);
        EXPECT_TRUE(c->Open);
        EXPECT_EQ(c->OverlayIndex, 2);

        TTestCallbackRequest cb;
        int called = 0;
        cb.CallbackProc = [&called](TPIDLCallbackThreadRequest &) { ++called; };
        cb.TargetObject = &window;
        std::unique_ptr<TCommonThreadRequest> cbCopy(cb.Create());
        cbCopy->Assign(cb);
        auto *cc = static_cast<TPIDLCallbackThreadRequest *>(cbCopy.get());
        EXPECT_EQ(cc->TargetObject.data(), &window);
        cc->CallbackProc(*cc);
        EXPECT_EQ(called, 1);
    }
    // Checked outside the block, when the sources on the stack and their copies are gone; both
    // kinds count as alive.
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
}

TEST_F(ThreadManagerTest, AddRequestAcceptsAWindowOrACompleteCallbackRequestOnly)
{
    const QString message =
        QStringLiteral("Error: Attemping to add a thread request for control or message id that is not registered");
    struct TCase
    {
        const char *Name;
        std::function<TCommonThreadRequest *()> Make;
        bool Accepted;
    };
    const std::vector<TCase> cases = {
        {"window", [&] { return Make(&Pane, 1); }, true},
        {"no window", [&] { return Make(nullptr, 2); }, false},
        {"callback without target",
         [&] {
             auto *r = new TTestCallbackRequest;
             r->CallbackProc = [](TPIDLCallbackThreadRequest &) {};
             return r;
         },
         false},
        {"callback without procedure",
         [&] {
             auto *r = new TTestCallbackRequest;
             r->TargetObject = &Pane;
             return r;
         },
         false},
        {"complete callback",
         [&] {
             auto *r = new TTestCallbackRequest;
             r->CallbackProc = [](TPIDLCallbackThreadRequest &) {};
             r->TargetObject = &Pane;
             return r;
         },
         true},
    };
    int queued = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Accepted) {
            EXPECT_NO_THROW(M->AddRequest(c.Make()));
            ++queued;
        } else {
            try {
                M->AddRequest(c.Make());
                ADD_FAILURE() << "accepted";
            } catch (const EAssertionFailed &e) {
                EXPECT_EQ(e.Message(), message);
            }
        }
        // No pass is granted in this test, so accepted requests stay queued and both counts must
        // grow together.
        EXPECT_EQ(M->RequestCount(), queued);
        EXPECT_EQ(ThreadRequestsAlive.load(), queued) << "a refused request must be freed";
    }
    M->AddRequest(nullptr);
    EXPECT_EQ(M->RequestCount(), queued);

    // A disabled manager takes anything and frees it.
    M->SetEnabled(false);
    // Disabling empties the queue at once; the two accepted requests are freed without being
    // served.
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
    EXPECT_NO_THROW(M->AddRequest(Make(nullptr, 3)));
    EXPECT_NO_THROW(M->AddRequest(Make(&Pane, 4)));
    EXPECT_EQ(M->RequestCount(), 0);
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
}

TEST_F(ThreadManagerTest, DirectionPicksTheNewestOrTheOldest)
{
    for (const TCommonThreadDirection dir : {etdFirstInLastOut, etdFirstInFirstOut}) {
        SCOPED_TRACE(dir);
        Pane.Got.clear();
        // A fresh manager per direction restarts the pass count, so SkipFirstSort again uses up
        // pass 0. Passes 1 to 3 then serve in pure queue order.
        M = std::make_unique<TCommonThreadManager>();
        M->SetStepModeForTest(true);
        M->SetEnabled(true);
        EXPECT_EQ(M->Thread()->Direction(), etdFirstInLastOut) << "the default";
        M->Thread()->SetDirection(dir);
        SkipFirstSort();
        for (int tag = 1; tag <= 3; ++tag)
            M->AddRequest(Make(&Pane, tag));
        Step(3);
        Dispatch();
        const std::vector<int64_t> expected =
            dir == etdFirstInLastOut ? std::vector<int64_t>{3, 2, 1} : std::vector<int64_t>{1, 2, 3};
        EXPECT_EQ(Pane.Tags(), expected);
        ASSERT_EQ(Pane.Got.size(), 3u);
        // Counts what is left in the queue when a request is served: 2 after the first of three, 0
        // after the last.
        EXPECT_EQ(Pane.Got[0].Remaining, 2);
        EXPECT_EQ(Pane.Got[2].Remaining, 0);
        EXPECT_EQ(Pane.Got[0].RefCount, 2) << "the receiver's reference and the dispatcher's";
    }
}

TEST_F(ThreadManagerTest, TheSortEveryTenthPassPutsAThumbnailAheadOfQueuedIcons)
{
    M->AddRequest(Make(&Pane, 50, kThreadRequestThumbnail, 50));
    M->AddRequest(Make(&Pane, 100, kThreadRequestIcon, 100));
    Step(); // pass 0 sorts and serves the pop-up icon
    for (int tag = 1; tag <= 12; ++tag)
        M->AddRequest(Make(&Pane, tag, kThreadRequestIcon, 1));
    Step(9); // passes 1-9: no sort, newest icon first
    Step();  // pass 10: the sort brings the thumbnail to the end, the place served next
    Step(3);
    Dispatch();
    EXPECT_EQ(M->Thread()->PassCountForTest(), 14);
    const std::vector<int64_t> got = Pane.Tags();
    ASSERT_EQ(got.size(), 14u);
    // Eleven entries: the first icon, nine icons from 12 down to 4, then the thumbnail, whose
    // priority 50 beats the 1 of the icons left. Until the sort it lay below the newer icons.
    EXPECT_EQ(std::vector<int64_t>(got.begin(), got.begin() + 11),
              (std::vector<int64_t>{100, 12, 11, 10, 9, 8, 7, 6, 5, 4, 50}));
    EXPECT_EQ(std::set<int64_t>(got.begin() + 11, got.end()), (std::set<int64_t>{1, 2, 3}))
        << "equal priorities may come in any order after a sort";
}

TEST_F(ThreadManagerTest, AFlushWhileTheWorkerHandlesARequestDropsItsResult)
{
    int item = 0;
    SkipFirstSort();
    M->AddRequest(Make(&Other, 2));
    TTestRequest *blocking = Make(&Pane, 1, kThreadRequestIcon, 50, &item);
    blocking->Behaviour = TBehaviour::Block;
    M->AddRequest(blocking);
    // Step() would wait for the pass to end, which cannot happen before Release().
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(Probe->WaitEntered(1));
    M->FlushAllMessageCache(&Pane); // the queue lock is free while a request is handled
    EXPECT_EQ(M->RequestCount(), 1);
    Probe->Release();
    ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    Dispatch();
    // The worker finds its request gone from the queue after handling it and drops the result.
    // HandledTags() below still lists tag 1, because the attempt had begun.
    EXPECT_TRUE(Pane.Got.empty());
    Step();
    Dispatch();
    EXPECT_EQ(Other.Tags(), std::vector<int64_t>{2}) << "the next request is served normally";
    EXPECT_EQ(Probe->HandledTags(), (std::vector<int64_t>{1, 2}));
}

TEST_F(ThreadManagerTest, AFlushOfAnEarlierRequestDiscardsTheRunningResultAndServesItAgain)
{
    int earlier = 0, running = 0;
    SkipFirstSort();
    M->AddRequest(Make(&Pane, 1, kThreadRequestIcon, 50, &earlier));
    TTestRequest *blocking = Make(&Pane, 2, kThreadRequestIcon, 50, &running);
    blocking->Behaviour = TBehaviour::Block;
    M->AddRequest(blocking);
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(Probe->WaitEntered(1));
    // The queue holds 1 and then 2. Taking out 1 moves 2 from the second place to the first while
    // the worker handles a copy of it.
    M->FlushMessageCache(&Pane, kThreadRequestIcon, &earlier);
    Probe->Release();
    ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    Dispatch();
    EXPECT_TRUE(Pane.Got.empty()) << "the running request moved in the queue: its result is dropped";
    EXPECT_EQ(M->RequestCount(), 1);
    Step();
    Dispatch();
    ASSERT_EQ(Pane.Tags(), std::vector<int64_t>{2});
    EXPECT_EQ(Pane.Got[0].Item, &running);
    // One delivery but two attempts: HandleRequest must be able to run more than once for the same
    // request.
    EXPECT_EQ(Probe->HandledTags(), (std::vector<int64_t>{2, 2}));
}

TEST_F(ThreadManagerTest, AnUnregisteredPaneIsNeverServed)
{
    ASSERT_TRUE(M->RegisterControl(&Pane));
    ASSERT_TRUE(M->RegisterControl(&Other));
    SkipFirstSort();
    M->AddRequest(Make(&Pane, 1));
    M->AddRequest(Make(&Other, 2));
    M->AddRequest(Make(&Pane, 3));
    Step(); // Pane's 3 waits for dispatch
    // Removes both traces of Pane: request 1 in the queue and the finished result 3. Only Other's
    // request 2 is left.
    M->UnRegisterControl(&Pane);
    EXPECT_EQ(M->RequestCount(), 1);
    Step(3);
    Dispatch();
    EXPECT_TRUE(Pane.Got.empty());
    EXPECT_EQ(Other.Tags(), std::vector<int64_t>{2});
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
}

TEST_F(ThreadManagerTest, AReceiverThatWentAwayGetsNothingAndTheRequestIsFreed)
{
    auto *gone = new TReceiver;
    auto *goneEarly = new TReceiver;
    SkipFirstSort();
    // Newest first serves 2, so one request is finished and one still queued when their receivers
    // are deleted without being unregistered.
    M->AddRequest(Make(goneEarly, 1));
    M->AddRequest(Make(gone, 2));
    Step(); // 2 is done and waits for dispatch
    delete gone;
    delete goneEarly; // 1 is still queued
    Step();
    Dispatch();
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
    EXPECT_EQ(M->RequestCount(), 0);
}

TEST_F(ThreadManagerTest, FlushingOneKindKeepsTheOthersAndDeliversTheirWaitingResults)
{
    int a = 0, b = 0;
    M->AddRequest(Make(&Pane, 1, kThreadRequestIcon, 1));
    M->AddRequest(Make(&Pane, 2, kThreadRequestThumbnail, 50));
    M->AddRequest(Make(&Pane, 3, kThreadRequestOnlineStatus, 25));
    M->AddRequest(Make(&Other, 4, kThreadRequestIcon, 1));
    // The sort in pass 0 serves 50 before 25, which fixes the order 2, 3 for Pane. Requests 1 and
    // 4 share priority 1 but go to different windows, so their order does not show.
    Step(4); // all four wait for dispatch
    M->AddRequest(Make(&Pane, 5, kThreadRequestIcon, 1));
    M->AddRequest(Make(&Pane, 6, kThreadRequestThumbnail, 50));

    // Drops the finished result 1 and the queued 5. No Dispatch() is needed for the rest: the
    // flush itself delivers 2, 3 and 4 before it returns.
    M->FlushMessageCache(&Pane, kThreadRequestIcon);
    EXPECT_EQ(Pane.Tags(), (std::vector<int64_t>{2, 3})) << "results of other kinds go out at once";
    EXPECT_EQ(Other.Tags(), std::vector<int64_t>{4}) << "and so do those of other windows";
    EXPECT_EQ(M->RequestCount(), 1) << "the queued thumbnail stays";
    Step();
    Dispatch();
    EXPECT_EQ(Pane.Tags(), (std::vector<int64_t>{2, 3, 6}));

    // With an item: only that item's result goes; another item of the same
    // window and kind keeps waiting for its own dispatch.
    Pane.Got.clear();
    M->AddRequest(Make(&Pane, 7, kThreadRequestThumbnail, 50, &a));
    M->AddRequest(Make(&Pane, 8, kThreadRequestThumbnail, 50, &b));
    Step(2);
    M->FlushMessageCache(&Pane, kThreadRequestThumbnail, &a);
    EXPECT_TRUE(Pane.Got.empty());
    Dispatch();
    EXPECT_EQ(Pane.Tags(), std::vector<int64_t>{8});
}

TEST_F(ThreadManagerTest, ACallbackRequestGoesToEveryRegisteredControl)
{
    TReceiver third;
    auto *gone = new TReceiver;
    M->RegisterControl(&Pane);
    M->RegisterControl(gone);
    M->RegisterControl(&Other);
    M->RegisterControl(&third);
    // Deleted while still registered, so the manager has to skip it when it counts and serves the
    // controls.
    delete gone;
    auto *r = new TTestCallbackRequest;
    r->CallbackProc = [](TPIDLCallbackThreadRequest &) {};
    r->TargetObject = &Pane;
    r->Tag = 9;
    M->AddRequest(r);
    Step();
    Dispatch();
    ASSERT_EQ(Pane.Got.size(), 1u);
    ASSERT_EQ(Other.Got.size(), 1u);
    ASSERT_EQ(third.Got.size(), 1u);
    EXPECT_EQ(Pane.Got[0].RefCount, 4) << "three live controls plus the dispatcher";
    // The references are taken for the whole round beforehand, then each receiver releases one: 4,
    // 3, 2, and the dispatcher's last one frees the request.
    EXPECT_EQ(Other.Got[0].RefCount, 3);
    EXPECT_EQ(third.Got[0].RefCount, 2);
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
}

TEST_F(ThreadManagerTest, AFailedPostIsRetriedAndFinallyTheRequestIsQueuedAgain)
{
    M->AddRequest(Make(&Pane, 1));
    M->Thread()->FailPostsForTest(3);
    Step();
    Dispatch();
    EXPECT_EQ(Pane.Tags(), std::vector<int64_t>{1}) << "the fourth attempt succeeds";

    M->AddRequest(Make(&Pane, 2));
    // Enough failures to outlast the retries, after which the worker puts the request back instead
    // of losing it. The next pass handles it from the start, hence tag 2 twice in HandledTags().
    M->Thread()->FailPostsForTest(201);
    Step(); // about 2 s of retries
    Dispatch();
    EXPECT_EQ(Pane.Tags(), std::vector<int64_t>{1});
    EXPECT_EQ(M->RequestCount(), 1) << "back in the queue";
    Step();
    Dispatch();
    EXPECT_EQ(Pane.Tags(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Probe->HandledTags(), (std::vector<int64_t>{1, 2, 2}));
}

TEST_F(ThreadManagerTest, ARequestThatIsNotDoneIsServedAgainAndOneThatRaisesIsDropped)
{
    SkipFirstSort();
    TTestRequest *notDone = Make(&Pane, 1);
    notDone->Behaviour = TBehaviour::NotDoneOnce;
    notDone->NotDoneLeft = std::make_shared<std::atomic<int>>(1);
    M->AddRequest(notDone);
    // Queued last and so served first, which shows that the exception does not stop the worker
    // from going on to the other request.
    TTestRequest *raising = Make(&Pane, 2);
    raising->Behaviour = TBehaviour::Throw;
    M->AddRequest(raising);
    Step(); // the raising one: dropped, the worker goes on
    EXPECT_EQ(M->RequestCount(), 1);
    Step(); // not done: stays
    EXPECT_EQ(M->RequestCount(), 1);
    Step();
    Dispatch();
    EXPECT_EQ(Pane.Tags(), std::vector<int64_t>{1});
    EXPECT_TRUE(M->Thread()->Running());
}

TEST_F(ThreadManagerTest, DestructionDeliversWaitingResultsFreesTheQueueAndStopsTheWorker)
{
    M->RegisterControl(&Other);
    SkipFirstSort();
    const int threadsBefore = ThreadsAlive.load(); // with the worker
    for (int tag = 1; tag <= 100; ++tag)
        M->AddRequest(Make(tag % 2 ? &Pane : &Other, tag));
    // Serves 100, 99, 98, 97 and 96: the odd tags 99 and 97 are Pane's, the three even ones
    // Other's, and 95 stay queued.
    Step(5);
    ASSERT_EQ(M->RequestCount(), 95);
    M.reset(); // must come back: the bound is a deadlock guard, not a timing claim
    EXPECT_EQ(ThreadRequestsAlive.load(), 0);
    EXPECT_EQ(ThreadsAlive.load(), threadsBefore - 1);
    // Other was unregistered first, so its waiting results were dropped;
    // Pane's are delivered.
    EXPECT_EQ(Pane.Tags(), (std::vector<int64_t>{99, 97}));
    EXPECT_TRUE(Other.Got.empty());
}

TEST_F(ThreadManagerTest, AWorkerStuckInARequestIsAbandonedAndCleansUpWhenItReturns)
{
    SkipFirstSort();
    M->AddRequest(Make(&Pane, 2));
    TTestRequest *blocking = Make(&Pane, 1);
    blocking->Behaviour = TBehaviour::Block;
    M->AddRequest(blocking);
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(Probe->WaitEntered(1));
    M.reset(); // gives up on the worker after its waits
    // The queued request and the original of the running one are freed with the manager. The copy
    // holds its own reference to Probe, which keeps the probe alive for the stuck worker.
    EXPECT_EQ(ThreadRequestsAlive.load(), 1) << "only the copy the worker holds";
    Probe->Release();
    QElapsedTimer guard;
    guard.start();
    // The manager that could wait for the worker is gone, so the test polls until the worker has
    // freed its copy, for 20 seconds at most.
    while (ThreadRequestsAlive.load() != 0 && guard.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Pane.Got.empty());
}

TEST(ThreadManagerLive, AFreeRunningWorkerDeliversRealIconIndexes)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(testsupport::WriteFile(file, "text"));
    TCommonThreadManager manager;
    manager.SetEnabled(true);
    std::vector<int> indexes;
    struct TIconReceiver : QObject
    {
        // A local class cannot use the local variables of the function around it, so it gets the
        // vector by pointer. Events are handled in processEvents on the test thread, so the vector
        // needs no lock.
        std::vector<int> *Out;
        bool event(QEvent *e) override
        {
            if (e->type() != WM_COMMONTHREADCALLBACK)
                return QObject::event(e);
            auto *m = static_cast<TWMThreadRequest *>(e);
            Out->push_back(static_cast<TShellIconThreadRequest *>(m->Request)->ImageIndex);
            m->Request->Release();
            return true;
        }
    } receiver;
    receiver.Out = &indexes;
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        auto *r = new TShellIconThreadRequest;
        r->ID = kThreadRequestIcon;
        r->Priority = 1;
        r->Window = &receiver;
        r->PIDL = GetPIDLFromPath(file);
        manager.AddRequest(r);
    }
    QElapsedTimer guard;
    guard.start();
    // Results arrive only while this thread runs its event loop. The guard ends the loop after 30
    // seconds, and the count below then reports what is absent.
    while (static_cast<int>(indexes.size()) < kCount && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(static_cast<int>(indexes.size()), kCount);
    // The same file is asked for 200 times, so a single distinct index must come back.
    EXPECT_EQ(std::set<int>(indexes.begin(), indexes.end()).size(), 1u);
    EXPECT_GE(indexes.front(), 0);
    EXPECT_EQ(manager.RequestCount(), 0);
}

TEST(ThreadManagerLive, TheGlobalManagerIsOneEnabledInstance)
{
    TCommonThreadManager *m = GlobalThreadManager();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Enabled());
    EXPECT_EQ(GlobalThreadManager(), m);
}

TEST(ThreadManagerDeathTest, DestroyingARunningWorkerAborts)
{
    // This style runs the test program anew for the death test instead of only forking, which
    // matters when other threads may already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the abort does not end this one, and the text is
    // matched against the child's error output.
    EXPECT_DEATH(
        {
            QObject target;
            auto *t = new TCommonEventThread(true);
            t->SetTargetWnd(&target);
            t->Resume();
            delete t;
        },
        "The Thread must be terminated before destroying the TCommonThread object");
}

} // namespace
