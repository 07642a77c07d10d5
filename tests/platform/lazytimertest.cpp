#include "platform/lazytimer.h"

#include "common/testpeer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Runs the loop for ms milliseconds.
void Spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    WaitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}
} // namespace

// A restart only moves the deadline: the timer fires one interval after the last restart, as a
// system timer restarted each time would, and stop or single-shot end it.
TEST(LazyTimer, FiresOneIntervalAfterTheLastRestart)
{
    QElapsedTimer clock;
    QList<qint64> shots;
    TLazyTimer timer([&] { shots << clock.elapsed(); });
    timer.setInterval(300);   // far above the 40 ms steps, so a loaded machine cannot make it due early
    EXPECT_FALSE(timer.isActive());

    clock.start();
    timer.start();
    QList<qint64> restarts{0};
    for (int i = 0; i < 5; ++i) {   // restarted about every 40 ms
        Spin(40);
        restarts << clock.elapsed();
        timer.start();
    }
    ASSERT_TRUE(WaitUntil([&] { return !shots.isEmpty(); }, 5000));
    // a stalled machine may let a step outlast the interval, so the shot is measured from the
    // restart before it, not assumed to follow the last one
    qint64 before = 0;
    for (const qint64 restart : restarts)
        if (restart <= shots.first())
            before = restart;
    EXPECT_GE(shots.first(), before + 300 - 1);   // both clocks count whole milliseconds
    EXPECT_TRUE(timer.isActive());   // it repeats
    ASSERT_TRUE(WaitUntil([&] { return shots.size() == 2; }, 5000));
    EXPECT_GE(shots[1] - shots[0], 300);

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    Spin(400);
    EXPECT_EQ(shots.size(), 2);

    timer.setSingleShot(true);
    timer.start(50);
    ASSERT_TRUE(WaitUntil([&] { return shots.size() == 3; }, 2000));
    EXPECT_FALSE(timer.isActive());
    Spin(150);
    EXPECT_EQ(shots.size(), 3);
}

// A shorter interval set on a running timer counts from the restart, not from the old shot.
TEST(LazyTimer, AShorterIntervalIsNotHeldBackByTheArmedOne)
{
    QElapsedTimer clock;
    qint64 shot = -1;
    TLazyTimer timer([&] { shot = clock.elapsed(); });
    timer.setSingleShot(true);
    clock.start();
    timer.start(600000);
    timer.start(50);
    // any shot within the wait came from the short interval: the armed one is ten minutes
    ASSERT_TRUE(WaitUntil([&] { return shot >= 0; }, 30000));
}

// The owner may go in its own time-out.
TEST(LazyTimer, MayBeDestroyedByItsOwnTimeOut)
{
    bool fired = false;
    std::unique_ptr<TLazyTimer> timer;
    timer = std::make_unique<TLazyTimer>([&] {
        fired = true;
        timer.reset();
    });
    timer->start(10);
    ASSERT_TRUE(WaitUntil([&] { return fired; }, 2000));
    Spin(50);
    EXPECT_FALSE(timer);
}
