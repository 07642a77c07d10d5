#pragma once
#include "scheduler/scheduleactions.h"
#include "scheduler/schedulelist.h"

#include <QObject>
#include <functional>

class QTimer;

// The scheduler behind its window: the events, their actions and the clock that runs them. Once
// a second the clock text is published and, while CanCheck says so (activated, window hidden),
// every event due in this minute runs.
class TScheduler : public QObject
{
    Q_OBJECT
public:
    // dir: where the four event files lie.
    explicit TScheduler(const QString &dir, QObject *parent = nullptr);

    TScheduleList &List() { return FList; }
    TScheduleActions &Actions() { return FActions; }
    std::function<bool()> CanCheck;
    // The queue log; also used for the event files' messages.
    void SetLog(std::function<void(TLogKind kind, const QString &text)> log);
    void Addline(TLogKind kind, const QString &text) const;

    // Starts the one-second timer.
    void Start();
    // One checking pass at the clock's current time.
    void check();

signals:
    // "hh:mm:ss", once a second.
    void OnClock(const QString &time);

private:
    void TimerTick();

    TScheduleList FList;
    TScheduleActions FActions;
    QTimer *FTimer;
    std::function<void(TLogKind, const QString &)> FLog;
};
