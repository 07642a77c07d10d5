#include "platform/lazytimer.h"

#include <QTimer>
#include <chrono>

namespace {
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TLazyTimer::TLazyTimer(std::function<void()> onTimeout) : FOnTimeout(std::move(onTimeout)) {}

TLazyTimer::~TLazyTimer() = default;

void TLazyTimer::start()
{
    FActive = true;
    FDeadline = NowMs() + FInterval;
    // A system timer that fires before the new deadline stays: it waits on when it fires.
    if (!FTimer || !FTimer->isActive() || FArmedUntil > FDeadline)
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
    if (FTimer)
        FTimer->stop();
}

void TLazyTimer::Arm(qint64 ms)
{
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);   // never early: an early shot would only wait again
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Fire(); });
    }
    ms = qMax<qint64>(ms, 0);
    FArmedUntil = NowMs() + ms;
    FTimer->start(int(ms));
}

void TLazyTimer::Fire()
{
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
