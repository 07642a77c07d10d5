#pragma once
#include "queue/queuesinks.h"
#include "scheduler/scheduleactions.h"
#include "shell/velplug.h"

#include <QObject>

class TPluginNotice;
class TVELMainForm;

// The main window's plug-in host (velplug1): started from the event loop once the window is
// up, its plug-ins' commands put at the end of the main menus, stopped when the main window
// goes. Every part of the program sends its notices through here.
class TPluginPort : public QObject, public TScheduleNoticeSink
{
    Q_OBJECT
public:
    // The main window's port, created on first use.
    static TPluginPort *Of(TVELMainForm *form);

    void Start();
    // The program is closing (notice 32758).
    void Closing();
    Tvelplug &Host() { return FHost; }
    // "Loaded plugins": the refused libraries, one "file: reason" each.
    QStringList RefusedLines() const;

    void Notify(int code, const TPluginNotice &notice);
    // A notice whose only slots are the sending window's id and reference (or none).
    void Notify(int code, QObject *sender = nullptr);
    // A queue notice (job slots 1..3) from the queue window.
    void NotifyJob(int code, const TJobNotice &job, QObject *queueWindow);
    void NotifyPlugins(int code, const TScheduleNotice &notice) override;

private:
    explicit TPluginPort(TVELMainForm *form);
    void AddCommands();

    TVELMainForm *FForm;
    Tvelplug FHost;
};
