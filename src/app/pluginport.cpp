/*
 * Connects the main window to the plug-in host. Of keeps one port per form. The constructor routes
 * the host's load progress and its completion to status-bar panel 2. Start launches the host and
 * then adds its commands to the main menus. The Notify overloads build a TPluginNotice from a
 * sender, a queue job or a scheduler event before handing it to the host. Commands are read from
 * the host only after Start has run it.
 */
#include "app/pluginport.h"

#include "platform/pluginnotices.h"
#include "shell/pluginnotice.h"
#include "shell/ui/velmainform.h"
#include "platform/windowid.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {
// The main menu a plug-in section stands for, by its caption without the accelerator.
QMenu *MainMenu(TVELMainForm *form, Tvelplug::TMenu menu)
{
    // The array is indexed by Tvelplug::TMenu. The '&' is removed from each title, so "&File"
    // matches "File". A section that matches no title gives null, and AddCommands then skips that
    // command.
    static const char *const kTitles[Tvelplug::MenuCount] = {"File", "Tools", "Edit", "Window", "Help"};
    for (QAction *action : form->menuBar()->actions())
        if (action->menu() && action->menu()->title().remove(QLatin1Char('&')) == QLatin1String(kTitles[menu]))
            return action->menu();
    return nullptr;
}
} // namespace

TPluginPort *TPluginPort::Of(TVELMainForm *form)
{
    if (auto *port = form->findChild<TPluginPort *>(QString(), Qt::FindDirectChildrenOnly))
        return port;
    return new TPluginPort(form);
}

TPluginPort::TPluginPort(TVELMainForm *form)
    : QObject(form), FForm(form), FHost(Tvelplug::DefaultDirectories())
{
    // Each loaded plug-in's name shows in status panel 2. OnDone sends the started notice and then
    // clears that panel.
    FHost.OnPluginLoaded = [this](const QString &, const QString &name) {
        FForm->SetStatusText(2, QStringLiteral("Loaded ") + name);
    };
    FHost.OnDone = [this] {
        Notify(pnPluginsStarted);
        FForm->SetStatusText(2, QString());
    };
}

void TPluginPort::Start()
{
    // The plug-ins are given the application object and the form's window id.
    FHost.Start(qApp, VelWindowIds::Of(FForm));
    AddCommands();
}

void TPluginPort::AddCommands()
{
    for (const Tvelplug::TCommand &command : FHost.Commands()) {
        QMenu *menu = MainMenu(FForm, command.Menu);
        if (!menu)
            continue;
        // The form owns each action, not the menu it is added to.
        auto *action = new QAction(command.Caption, FForm);
        action->setStatusTip(command.Hint);
        action->setToolTip(command.Hint);
        action->setShortcut(QKeySequence(command.Shortcut));
        // the window menu is rebuilt each time it opens; it puts these back
        action->setProperty("velPluginCommand", true);
        // The tag is copied into the lambda, so a trigger runs the command by its tag alone.
        connect(action, &QAction::triggered, this, [this, tag = command.Tag] { FHost.RunCommand(tag); });
        menu->addAction(action);
    }
}

void TPluginPort::Closing()
{
    Notify(pnProgramClosing);
}

QStringList TPluginPort::RefusedLines() const
{
    QStringList lines;
    for (const Tvelplug::TRefused &refused : FHost.Refused())
        lines << refused.FileName + QStringLiteral(": ") + refused.Reason;
    return lines;
}

void TPluginPort::Notify(int code, const TPluginNotice &notice)
{
    FHost.NotifyPlugins(code, notice);
}

void TPluginPort::Notify(int code, QObject *sender)
{
    TPluginNotice notice;
    // A null sender leaves the sender slots empty.
    if (sender)
        notice.SetSender(sender);
    Notify(code, notice);
}

void TPluginPort::NotifyJob(int code, const TJobNotice &job, QObject *queueWindow)
{
    TPluginNotice notice;
    notice.SetSender(queueWindow);
    notice.SetText(VEL_SLOT_URL, job.Url);
    notice.SetText(VEL_SLOT_LOCALPATH, job.LocalPath);
    notice.SetNumber(VEL_SLOT_ROW, job.Row);
    Notify(code, notice);
}

void TPluginPort::NotifyPlugins(int code, const TScheduleNotice &event)
{
    TPluginNotice notice;
    // Any code other than the four schedule codes sends a notice with no slots filled.
    switch (code) {
    case pnScheduleSound:
        notice.SetText(VEL_SLOT_SOUNDFILE, event.SoundFile);
        notice.SetNumber(VEL_SLOT_NUMBER, event.Volume);
        break;
    case pnScheduleDownload:
        notice.SetText(VEL_SLOT_URL, event.Url);
        notice.SetText(VEL_SLOT_DIRECTORY, event.Directory);
        break;
    case pnScheduleReminder:
        notice.SetText(VEL_SLOT_REMINDER, event.ReminderText);
        break;
    case pnScheduleProgram:
        notice.SetText(VEL_SLOT_PROGRAM, event.Program);
        notice.SetText(VEL_SLOT_PARAMETERS, event.Parameters);
        break;
    }
    Notify(code, notice);
}
