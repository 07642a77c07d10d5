/*
 * Decides what happens once the queue runs dry. PassDone arms a single-shot timer for FWaitMinAct
 * minutes when no job is active after some queue activity, and stops it once a job is active
 * again. Fire then runs the checked actions in the order disconnect, shutdown, exit. A refused
 * confirmation or failed hang-up clears that action's check mark. Load and Save keep the minutes
 * and marks in the ini file.
 */
#include "queue/engine/emptyqueueaction.h"

#include "options/inifile.h"
#include "platform/clock.h"

#include <QTimer>

namespace {
const QString kSection = QStringLiteral("Queue");
const QString kChecks = QStringLiteral("Queue\\TQueueWndActToPerform");
const QString kCaption = QStringLiteral("Queue is empty");
} // namespace

TEmptyQueueAction::TEmptyQueueAction(QObject *parent)
    : QObject(parent)
    , ActTimer(new QTimer(this))
{
    ActTimer->setSingleShot(true);
    connect(ActTimer, &QTimer::timeout, this, &TEmptyQueueAction::Fire);
}

void TEmptyQueueAction::Load(const TIniFile &ini)
{
    SetWaitMinAct(ini.ReadInteger(kSection, QStringLiteral("WaitMinAct_Value"), 5));
    // Keys Item0 to Item4 follow the enum values; by default only DoNothing is marked.
    for (int i = 0; i < int(FChecked.size()); ++i)
        FChecked[i] = ini.ReadInteger(kChecks, QStringLiteral("Item%1").arg(i), i == DoNothing ? 1 : 0) == 1;
}

void TEmptyQueueAction::Save(TIniFile &ini) const
{
    ini.WriteInteger(kSection, QStringLiteral("WaitMinAct_Value"), FWaitMinAct);
    for (int i = 0; i < int(FChecked.size()); ++i)
        ini.WriteInteger(kChecks, QStringLiteral("Item%1").arg(i), FChecked[i] ? 1 : 0);
}

void TEmptyQueueAction::SetWaitMinAct(int minutes)
{
    // Out-of-range minutes are pulled in, e.g. 1 becomes 3 and 1000 becomes 600.
    FWaitMinAct = qBound(3, minutes, 600);
}

bool TEmptyQueueAction::Enabled(TAction action) const
{
    return action == Run || action == DoNothing || !FChecked[DoNothing];
}

bool TEmptyQueueAction::Running() const
{
    return ActTimer->isActive();
}

void TEmptyQueueAction::PassDone(int activeCount, bool queueActivity)
{
    if (activeCount > 0 && Running()) {
        ActTimer->stop();
        Log(TLogKind::Normal, QStringLiteral("more than 0 active downloads, empty queue event deactivated"));
    } else if (activeCount == 0 && !Running() && !FChecked[DoNothing] && queueActivity) {
        Log(TLogKind::Normal, QStringLiteral("0 active downloads, empty queue event activated"));
        // Minutes become milliseconds, e.g. 5 gives 300000.
        ActTimer->start(TClock::Ms(qint64(FWaitMinAct) * 60000));
    }
}

void TEmptyQueueAction::Fire()
{
    // Stopping makes Running() false, so a later dry pass can arm the countdown again.
    ActTimer->stop();
    // Items left in the queue cancel every action; an unset QueueCount counts as empty.
    if (QueueCount && QueueCount() > 0)
        return;
    // Without a Confirm callback every question counts as OK.
    const auto confirm = [this](const QString &text) { return !Confirm || Confirm(text, kCaption); };
    if (Enabled(Disconnect) && FChecked[Disconnect]) {
        Log(TLogKind::Information, QStringLiteral("Disconnecting any RAS connections"));
        // DialupAvailable defaults to false, so without a real check only the fatal line is
        // logged.
        if (!DialupAvailable())
            Log(TLogKind::Fatal, QStringLiteral("Unable to perform RAS.Disconnect, RAS not available ?"));
        else if (HangUp && !HangUp())
            FChecked[Disconnect] = false;
    }
    if (Enabled(Shutdown) && FChecked[Shutdown]) {
        Log(TLogKind::Information, QStringLiteral("Performing shutdown"));
        if (confirm(QStringLiteral("Shutdown computer/windows ?"))) {
            if (ShutdownComputer)
                ShutdownComputer();
        } else {
            // Unmarked so the next countdown does not ask again.
            FChecked[Shutdown] = false;
        }
    }
    if (Enabled(ExitVel) && FChecked[ExitVel]) {
        if (confirm(QStringLiteral("Exit Velmora ?"))) {
            Log(TLogKind::Information, QStringLiteral("Exiting ..."));
            if (ExitApplication)
                ExitApplication();
        } else {
            FChecked[ExitVel] = false;
        }
    }
}

void TEmptyQueueAction::Log(TLogKind kind, const QString &text) const
{
    if (Addline)
        Addline(kind, text);
}
