/*
 * Ticks once a second with a single-shot timer restarted after each tick, so a slow pass delays
 * the next tick rather than queuing them. Each due event is logged, told to the plug-ins, saved
 * and then performed.
 */
#include "scheduler/scheduler.h"

#include "platform/clock.h"

#include <QTimer>

TScheduler::TScheduler(const QString &dir, QObject *parent)
    : QObject(parent), FList(dir), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TScheduler::TimerTick);
}

void TScheduler::SetLog(std::function<void(TLogKind, const QString &)> log)
{
    FLog = log;
    FList.SetLog(log);
    FActions.OnLog = std::move(log);
}

void TScheduler::Addline(TLogKind kind, const QString &text) const
{
    if (FLog)
        FLog(kind, text);
}

void TScheduler::Start()
{
    FTimer->start(TClock::Ms(1000));
}

void TScheduler::TimerTick()
{
    // The clock text is published even when checking is off.
    emit OnClock(TClock::Now().toString(QStringLiteral("hh:mm:ss")));
    if (CanCheck && CanCheck())
        check();
    FTimer->start(TClock::Ms(1000));
}

void TScheduler::check()
{
    FList.Check(TClock::Now(), [this](int i, const TScheduleEvent &e) {
        // Download events are not logged here.
        if (e.Kind == TScheduleEvent::Reminder)
            Addline(TLogKind::Information, QStringLiteral("Showing reminder"));
        else if (e.Kind != TScheduleEvent::Download)
            Addline(TLogKind::Information, QStringLiteral("Executing scheduler event ") + FList.Line(i).mid(6).trimmed());
        FActions.Notice(e);
        // The run mark is on disk before the action starts.
        FList.Save();
        FActions.Perform(e);
    });
}
