#include "scheduler/sheduler.h"

#include "platform/clock.h"

#include <QTimer>

// Ties the event list to the actions with a single-shot timer that is restarted after every tick,
// so ticks never overlap. Each tick sends the time as hh:mm:ss and, when CanCheck allows, runs the
// events that are due.
TSheduler::TSheduler(const QString &dir, QObject *parent)
    : QObject(parent), FList(dir), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TSheduler::TimerTick);
}

void TSheduler::SetLog(std::function<void(int, const QString &)> log)
{
    FLog = log;
    FList.SetLog(log);
    // Moved last, after the list has taken its copy.
    FActions.OnLog = std::move(log);
}

void TSheduler::Addline(int kind, const QString &text) const
{
    if (FLog)
        FLog(kind, text);
}

void TSheduler::Start()
{
    FTimer->start(TClock::Ms(1000));
}

void TSheduler::TimerTick()
{
    emit OnClock(TClock::Now().toString(QStringLiteral("hh:mm:ss")));
    if (CanCheck && CanCheck())
        check();
    FTimer->start(TClock::Ms(1000));
}

void TSheduler::check()
{
    FList.Check(TClock::Now(), [this](int i, const TShedEvent &e) {
        if (e.Kind == TShedEvent::Reminder)
            Addline(3, QStringLiteral("Showing reminder"));
        else if (e.Kind != TShedEvent::Download)
            Addline(3, QStringLiteral("Executing scheduler event ") + FList.Line(i).mid(6).trimmed());
        FActions.Notice(e);
        // Saved before Perform, so the run is recorded even if the action blocks or fails.
        FList.Save();
        FActions.Perform(e);
    });
}
