#pragma once
#include <QtGlobal>
#include <functional>


// A timer for objects that live a few milliseconds: no object of its own (one hidden object per
// thread receives the system timers of all of them), nothing armed until it is first started,
// and a restart while it runs only moves its deadline, so one restarted on every event costs a
// clock read instead of a system timer. The system timer underneath fires at the old deadline,
// finds the new one ahead and waits for the rest. Repeats unless made single-shot.
class TLazyTimer
{
public:
    explicit TLazyTimer(std::function<void()> onTimeout);
    ~TLazyTimer();
    TLazyTimer(const TLazyTimer &) = delete;
    TLazyTimer &operator=(const TLazyTimer &) = delete;

    void setInterval(int ms) { FInterval = ms; }
    int interval() const { return FInterval; }
    void setSingleShot(bool singleShot) { FSingleShot = singleShot; }
    bool isActive() const { return FActive; }
    // Starts, or restarts from now.
    void start();
    void start(int ms);
    void stop();

private:
    friend class TLazyTimerHost;
    void Arm(qint64 ms);
    void Disarm();
    void Fire();

    std::function<void()> FOnTimeout;
    int FTimerId = 0;   // the system timer while armed, else 0
    int FInterval = 0;
    bool FSingleShot = false;
    bool FActive = false;
    qint64 FDeadline = 0;     // steady clock, ms
    qint64 FArmedUntil = 0;   // when the system timer fires, same clock
};
