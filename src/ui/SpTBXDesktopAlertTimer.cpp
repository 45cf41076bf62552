/*
 * Counts the intervals of the alerts' timers, with QTimer or with a manual clock. A timer picks
 * its clock once, in its constructor, and registers there. Each change of interval or enabled
 * state goes through Restart, which sets a due time on the clock or starts the QTimer; both ways
 * end in Fire.
 */
#include "ui/SpTBXDesktopAlertTimer.h"

#include <algorithm>

namespace {
TSpTBXAlertClock *GClock = nullptr;
}

TSpTBXAlertTimer::TSpTBXAlertTimer() : FClock(GClock)
{
    if (FClock)
        FClock->FTimers.push_back(this);
    FTimer.setSingleShot(false);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Fire(); });
}

TSpTBXAlertTimer::~TSpTBXAlertTimer()
{
    if (FClock)
        std::erase(FClock->FTimers, this);
}

void TSpTBXAlertTimer::SetInterval(uint32_t ms)
{
    if (ms == FInterval)
        return;
    FInterval = ms;
    Restart();
}

void TSpTBXAlertTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Restart();
}

void TSpTBXAlertTimer::Restart()
{
    FTimer.stop();
    if (!FEnabled || FInterval == 0)
        return;
    if (FClock)
        FDue = FClock->FNow + FInterval;
    else
        FTimer.start(int(std::min<uint32_t>(FInterval, uint32_t(INT32_MAX))));
}

void TSpTBXAlertTimer::Fire()
{
    if (FEnabled && FInterval != 0 && OnTimer) {
        // The handler may replace OnTimer or free this timer's owner: run a copy.
        auto handler = OnTimer;
        handler();
    }
}

TSpTBXAlertClock::TSpTBXAlertClock()
{
    GClock = this;
}

TSpTBXAlertClock::~TSpTBXAlertClock()
{
    // Timers that outlive the clock drop it here and use QTimer from their next Restart.
    for (TSpTBXAlertTimer *timer : FTimers)
        timer->FClock = nullptr;
    if (GClock == this)
        GClock = nullptr;
}

TSpTBXAlertClock *TSpTBXAlertClock::Installed()
{
    return GClock;
}

void TSpTBXAlertClock::Advance(int64_t ms)
{
    const int64_t target = FNow + ms;
    for (;;) {
        TSpTBXAlertTimer *next = nullptr;
        // Searched afresh each round, because a handler may create or delete timers.
        for (TSpTBXAlertTimer *timer : FTimers)
            if (timer->FEnabled && timer->FInterval != 0 && timer->FDue <= target && (!next || timer->FDue < next->FDue))
                next = timer;
        if (!next)
            break;
        FNow = next->FDue;
        // Set before the handler runs, which may restart or delete the timer. Enabled at 0 with
        // interval 200, Advance(500) fires at 200 and 400.
        next->FDue += next->FInterval;
        next->Fire();
    }
    FNow = target;
}
