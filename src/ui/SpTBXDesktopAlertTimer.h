// The timers that drive the alerts: their animation steps and the pointer
// check of the pop-up.
//
// They follow the toolkit timer the alerts were designed around: an interval
// in milliseconds, an enabled flag, re-enabling or changing the interval
// restarts the count, and an interval of 0 never fires (the alerts rely on
// that to hold a fade-out). They run on QTimer, or on a manual clock when one
// is installed, so tests step the animations without waiting.
#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class TSpTBXAlertClock;

class TSpTBXAlertTimer
{
public:
    // Disabled, interval 1000 ms. Bound to the manual clock installed now, if any.
    TSpTBXAlertTimer();
    ~TSpTBXAlertTimer();
    TSpTBXAlertTimer(const TSpTBXAlertTimer &) = delete;
    TSpTBXAlertTimer &operator=(const TSpTBXAlertTimer &) = delete;

    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    friend class TSpTBXAlertClock;
    void Restart();
    void Fire();

    uint32_t FInterval = 1000;
    bool FEnabled = false;
    QTimer FTimer;
    TSpTBXAlertClock *FClock = nullptr;
    int64_t FDue = 0;
};

// A manual clock for tests: while one exists, timers created then count its
// time instead of real time, and fire only inside Advance.
class TSpTBXAlertClock
{
public:
    TSpTBXAlertClock();
    ~TSpTBXAlertClock();
    TSpTBXAlertClock(const TSpTBXAlertClock &) = delete;
    TSpTBXAlertClock &operator=(const TSpTBXAlertClock &) = delete;

    int64_t Now() const { return FNow; }
    // Moves time forward, firing every timer that comes due on the way, in
    // time order (a timer due again within the span fires again).
    void Advance(int64_t ms);

    static TSpTBXAlertClock *Installed();

private:
    friend class TSpTBXAlertTimer;
    std::vector<TSpTBXAlertTimer *> FTimers;
    int64_t FNow = 0;
};
