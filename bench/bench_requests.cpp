// The background request engine: how many trivial results per second reach a
// receiver, and how long the user-interface thread spends on each one (from
// the worker's wake-up event to the receiver's Release).
#include "foundation/MPThreadManagerTL.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>

namespace {

using TClock = std::chrono::steady_clock;

// HandleRequest succeeds at once, so what is measured is the cost of queuing, handing over and
// releasing a request, not of any work in it.
class TTrivialRequest : public TCommonThreadRequest
{
public:
    TCommonThreadRequest *Create() const override { return new TTrivialRequest; }
    bool HandleRequest() override { return true; }
};

// Notes when a wake-up event starts being handled.
class TTimedManager : public TCommonThreadManager
{
public:
    TClock::time_point Arrival;

protected:
    bool event(QEvent *e) override
    {
        // The time is taken before the base class handles the event, so its own work counts
        // towards each result. Results delivered under one wake-up share this Arrival, and a later
        // one includes the time spent on those before it.
        if (e->type() == WM_COMMONTHREADNOTIFIER)
            Arrival = TClock::now();
        return TCommonThreadManager::event(e);
    }
};

// Manager and Loop are borrowed pointers that must be set before the first result arrives; Loop is
// replaced each round.
class TCountingReceiver : public QObject
{
public:
    TTimedManager *Manager = nullptr;
    QEventLoop *Loop = nullptr;
    int Expected = 0;
    int Got = 0;
    std::vector<int64_t> Nanos;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != WM_COMMONTHREADCALLBACK)
            return QObject::event(e);
        // Release comes before the clock is read so that its cost is counted, and the request is
        // not touched afterwards.
        static_cast<TWMThreadRequest *>(e)->Request->Release();
        Nanos.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - Manager->Arrival).count());
        if (++Got == Expected)
            Loop->quit();
        return true;
    }
};

void BM_TrivialRequests50k(benchmark::State &state)
{
    constexpr int kRequests = 50000;
    TTimedManager manager;
    manager.SetEnabled(true);
    TCountingReceiver receiver;
    receiver.Manager = &manager;
    std::vector<int64_t> all;
    for (auto _ : state) {
        QEventLoop loop;
        receiver.Loop = &loop;
        // The reset has to precede the first AddRequest: a Got still at 50,000 would go past
        // Expected without equalling it, and the loop would not quit.
        receiver.Expected = kRequests;
        receiver.Got = 0;
        receiver.Nanos.clear();
        receiver.Nanos.reserve(kRequests);
        for (int i = 0; i < kRequests; ++i) {
            auto *r = new TTrivialRequest;
            r->ID = kThreadRequestIcon;
            r->Priority = 1;
            r->Window = &receiver;
            manager.AddRequest(r);
        }
        loop.exec();
        all.insert(all.end(), receiver.Nanos.begin(), receiver.Nanos.end());
    }
    std::sort(all.begin(), all.end());
    // Needs all sorted in ascending order. With 5 rounds of 50,000 there are 250,000 samples: p =
    // 0.99 gives 247,499.01, cut to index 247,499, and p = 1.0 gives the last one. Dividing by
    // 1000 turns nanoseconds into microseconds.
    const auto pct = [&](double p) {
        return all.empty()
                   ? 0.0
                   : static_cast<double>(all[static_cast<size_t>(p * static_cast<double>(all.size() - 1))]) / 1000.0;
    };
    state.counters["deliveries_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate);
    state.counters["ui_us_p50"] = pct(0.50);
    state.counters["ui_us_p99"] = pct(0.99);
    state.counters["ui_us_max"] = pct(1.0);
}
// Wall-clock time is used because CPU time of this thread would leave out what happens while it
// waits in the event loop.
BENCHMARK(BM_TrivialRequests50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
