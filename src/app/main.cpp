#include "app/linksport.h"
#include "app/queueadapter.h"
#include "connectivity/ui/itmwnd.h"
#include "connectivity/ui/trend.h"
#include "options/ui/altdirswnd.h"
#include "options/ui/optionswnd.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "scheduler/ui/optform.h"
#include "shell/exceptionlog.h"
#include "shell/signalwatch.h"
#include "shell/ui/velapplication.h"
#include "shell/ui/stoprequest.h"
#include "shell/ui/velmainform.h"

#include <QDir>
#include <QPointer>
#include <sys/resource.h>

namespace {

TQueueAdapter *QueueOf(TVELMainForm *form)
{
    return dynamic_cast<TQueueAdapter *>(form->Queue());
}

TVELMainForm::THooks AppHooks()
{
    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    hooks.ShowOptions = [](TVELMainForm *form) {
        ToptionsWnd dialog(form);
        // the queue is not there yet during the first run; it reads the value when it starts
        QObject::connect(&dialog, &ToptionsWnd::OnAutosaveChange, form, [form](int seconds) {
            if (TQueueAdapter *queue = QueueOf(form))
                queue->Engine().SetAutosaveInterval(seconds);
        });
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (TQueueAdapter *queue = QueueOf(form); queue && accepted)
            queue->SettingsChanged();
        return accepted;
    };
    hooks.ShowConnectionSpeed = [](TVELMainForm *form) { TITMwnd(form).exec(); };
    hooks.ShowSchedulerSettings = [](TVELMainForm *form) { TOptForm(form).exec(); };
    hooks.ShowAltDirs = [](TVELMainForm *form) { TAltDirsWnd(form).exec(); };
    hooks.ShowExtractedLinks = [](TVELMainForm *form) { TLinksPort::Of(form)->Show(); };

    auto graph = std::make_shared<QPointer<TTrend>>();
    hooks.CreateMeterGraph = [graph](TVELMainForm *form) {
        auto *trend = new TTrend(form);
        *graph = trend;
        return trend;
    };
    hooks.PlotMeter = [graph](int value, int maximum) {
        TTrend *trend = *graph;
        if (!trend)
            return;
        if (value < 0) {
            trend->ClearMain();
            trend->ClearSecond();
            return;
        }
        trend->SetMaxVal(maximum);
        trend->AddValue(value);
    };
    return hooks;
}

} // namespace

namespace {
// Up to 999 transfers run at once, each with its sockets and file: the soft limit of open
// files goes up to the hard one.
void RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
} // namespace

int main(int argc, char **argv)
{
    RaiseOpenFilesLimit();
    // the program's own directory is where its state files live
    QDir::setCurrent(VelPaths::HomeDir());
    TExceptionLog::InstallProcessHandlers();

    TVELApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setApplicationVersion(QStringLiteral(VEL_VERSION));
    app.setDesktopFileName(QStringLiteral("velmdi"));
    app.setQuitOnLastWindowClosed(false);

    // a stop request during start-up waits in the pipe until the window can close
    TSignalWatch signalWatch;

    TSingleInstance instance;
    if (instance.ActivatePreviousInstance())
        return 0;

    // A stop request may come while the first-run questions are open, before the window exists.
    TStopRequest stop;
    QObject::connect(&signalWatch, &TSignalWatch::OnSignal, &stop, &TStopRequest::Request);

    TVELMainForm form(AppHooks());
    if (stop.Requested())
        return 0;   // nothing was loaded yet, so there is nothing to save
    stop.SetMainWindow(&form);
    QObject::connect(&instance, &TSingleInstance::OnMessage, &form, &TVELMainForm::HandleMessage);
    form.CreateQueueWindow();
    form.Start();
    if (stop.Requested()) {
        // the request came during start-up (a first-run dialog, the session load)
        form.close();
        return 0;
    }
    return app.exec();
}
