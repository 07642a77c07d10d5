#include "platform/lazytimer.h"

#include <QHash>
#include <QObject>
#include <QTimerEvent>
#include <chrono>

namespace {
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Receives the system timers of this thread's lazy timers and hands each shot to its timer.
class TLazyTimerHost : public QObject
{
public:
    static TLazyTimerHost &Get()
    {
        static thread_local TLazyTimerHost host;
        return host;
    }
    int Start(TLazyTimer *timer, qint64 ms)
    {
        const int id = startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer);
        if (id != 0)
            FTimers.insert(id, timer);
        return id;
    }
    void Stop(int id)
    {
        killTimer(id);
        FTimers.remove(id);
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (TLazyTimer *timer = FTimers.value(event->timerId()))
            timer->Fire();
    }

private:
    QHash<int, TLazyTimer *> FTimers;
};

TLazyTimer::TLazyTimer(std::function<void()> onTimeout) : FOnTimeout(std::move(onTimeout)) {}

TLazyTimer::~TLazyTimer()
{
    Disarm();
}

void TLazyTimer::start()
{
    FActive = true;
    FDeadline = NowMs() + FInterval;
    // A system timer that fires before the new deadline stays: it waits on when it fires.
    if (FTimerId == 0 || FArmedUntil > FDeadline)
        Arm(FInterval);
}

void TLazyTimer::start(int ms)
{
    FInterval = ms;
    start();
}

void TLazyTimer::stop()
{
    FActive = false;
    Disarm();
}

void TLazyTimer::Arm(qint64 ms)
{
    Disarm();
    ms = qMax<qint64>(ms, 0);
    FArmedUntil = NowMs() + ms;
    FTimerId = TLazyTimerHost::Get().Start(this, ms);
}

void TLazyTimer::Disarm()
{
    if (FTimerId != 0)
        TLazyTimerHost::Get().Stop(std::exchange(FTimerId, 0));
}

// The system timer fired: it is spent either way (each arming is one shot).
void TLazyTimer::Fire()
{
    Disarm();
    if (!FActive)
        return;
    const qint64 left = FDeadline - NowMs();
    if (left > 0) {
        Arm(left);
        return;
    }
    if (FSingleShot) {
        FActive = false;
    } else {
        FDeadline = NowMs() + FInterval;
        Arm(FInterval);
    }
    FOnTimeout();
}
