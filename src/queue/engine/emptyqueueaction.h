#pragma once
#include "transfer/logkind.h"

#include <QObject>
#include <array>
#include <functional>

class QTimer;
class TIniFile;

// What happens when the queue runs dry: after WaitMinAct minutes without an active job the
// chosen actions (hang up, shut down, exit) follow, each confirmed by a countdown box that
// answers OK by itself. The window shows the controls; the decisions live here.
class TEmptyQueueAction : public QObject
{
public:
    enum TAction { DoNothing = 0, Disconnect = 1, Shutdown = 2, ExitVel = 3, Run = 4 };

    explicit TEmptyQueueAction(QObject *parent = nullptr);

    // [Queue] WaitMinAct_Value and the check marks in [Queue\TQueueWndActToPerform].
    void Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;

    int WaitMinAct() const { return FWaitMinAct; }
    void SetWaitMinAct(int minutes);
    bool Checked(TAction action) const { return FChecked[action]; }
    void SetChecked(TAction action, bool checked) { FChecked[action] = checked; }
    // "Do nothing" disables the minutes and the three real actions ("Run" never is).
    bool Enabled(TAction action) const;
    bool Running() const;

    // After each scheduler pass: start the countdown when the queue ran dry after some
    // activity, cancel it when a job is active again.
    void PassDone(int activeCount, bool queueActivity);
    // The countdown ran out.
    void Fire();

    // Set by the owner.
    std::function<void(TLogKind kind, const QString &text)> Addline;
    std::function<int()> QueueCount;
    // A countdown box: true for OK (pressed, or the countdown ran out).
    std::function<bool(const QString &text, const QString &caption)> Confirm;
    std::function<bool()> DialupAvailable = [] { return false; };
    // Hangs up the dial-up connections, confirming each; false when one was refused.
    std::function<bool()> HangUp;
    std::function<void()> ShutdownComputer;
    std::function<void()> ExitApplication;

private:
    void Log(TLogKind kind, const QString &text) const;

    int FWaitMinAct = 5;
    std::array<bool, 5> FChecked{true, false, false, false, false};
    QTimer *ActTimer;
};
