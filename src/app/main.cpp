#include "app/browserport.h"
#include "app/ftpclientport.h"
#include "app/linksport.h"
#include "app/pluginport.h"
#include "app/queueadapter.h"
#include "catalogue/ui/dlfileswnd.h"
#include "connectivity/ui/itmwnd.h"
#include "connectivity/ui/tracert.h"
#include "connectivity/ui/trend.h"
#include "ftpclient/ftpclimessages.h"
#include "ftpclient/ui/ftpcli.h"
#include "options/settingsstore.h"
#include "options/ui/altdirswnd.h"
#include "options/ui/optionswnd.h"
#include "options/ui/welcomewnd.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/singleinstance.h"
#include "scheduler/ui/optform.h"
#include "scheduler/ui/schedulerform.h"
#include "shell/exceptionlog.h"
#include "options/inifile.h"
#include "options/optionssettings.h"
#include "shell/signalwatch.h"
#include "shell/startmode.h"
#include "shell/ui/velapplication.h"
#include "shell/ui/clickpaintprobe.h"
#include "shell/ui/stoprequest.h"
#include "shell/ui/velmainform.h"
#include "transfer/logkind.h"

#include <QDir>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <sys/resource.h>

namespace {

TQueueAdapter *QueueOf(TVELMainForm *form)
{
    return dynamic_cast<TQueueAdapter *>(form->Queue());
}

TVELMainForm::THooks AppHooks()
{
    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) {
        auto queue = std::make_unique<TQueueAdapter>(form);
        TFtpClientPort::Of(form)->Attach(queue.get());
        return queue;
    };
    hooks.CreateFtpClient = [](TVELMainForm *form) -> QWidget * { return TFtpClientPort::Of(form)->Create(); };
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
    hooks.ShowWelcome = [](TVELMainForm *form) { return TWelcomeWnd(form).exec() == QDialog::Accepted; };
    hooks.ShowConnectionSpeed = [](TVELMainForm *form) { TITMwnd(form).exec(); };
    hooks.ShowSchedulerSettings = [](TVELMainForm *form) { TOptForm(form).exec(); };
    hooks.ShowSchedulerEvents = [](TVELMainForm *form) {
        if (auto *events = form->findChild<TSchedulerForm *>())
            events->exec();
    };
    hooks.CreateTraceroute = [](TVELMainForm *) { return new TTracert; };
    hooks.ShowAltDirs = [](TVELMainForm *form) { TAltDirsWnd(form).exec(); };
    hooks.ShowDownloadedFiles = [](TVELMainForm *form) {
        // a window of its own, with its own taskbar button; it goes with the main window
        Tdlfileswnd *window = Tdlfileswnd::Instance();
        QObject::connect(form, &QObject::destroyed, window, &QWidget::close, Qt::UniqueConnection);
    };
    hooks.ShowExtractedLinks = [](TVELMainForm *form) { TLinksPort::Of(form)->Show(); };
    hooks.StartPlugins = [](TVELMainForm *form) { TPluginPort::Of(form)->Start(); };
    hooks.ClosingPlugins = [](TVELMainForm *form) { TPluginPort::Of(form)->Closing(); };
    hooks.PluginNames = [](TVELMainForm *form) { return TPluginPort::Of(form)->Host().PluginsNames(); };
    hooks.RefusedPlugins = [](TVELMainForm *form) { return TPluginPort::Of(form)->RefusedLines(); };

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

// The scheduler: hidden, its events read, checked once a second while "Scheduler activated" is on.
void CreateScheduler(TVELMainForm *form)
{
    auto *events = new TSchedulerForm(form);
    TScheduler &scheduler = events->Scheduler();
    scheduler.SetLog([form](TLogKind kind, const QString &text) {
        if (TQueueAdapter *queue = QueueOf(form))
            queue->Queue().Addline(kind, text);
    });
    scheduler.Actions().QueueOf = [form]() -> TQueue * {
        TQueueAdapter *queue = QueueOf(form);
        return queue ? &queue->Queue() : nullptr;
    };
    scheduler.Actions().SetNoticeSink(TPluginPort::Of(form));
    events->Activated = [form] { return form->SchedulerActivated(); };
    events->Activate = [form] { form->SetSchedulerActivated(true); };
    events->LoadEvents();
    scheduler.Start();
}

} // namespace

namespace {
TSingleInstance *gInstance = nullptr;
} // namespace

// Plug-ins hand the program's named messages in through this (declared in velmora/velplug.h).
extern "C" void VELPostMessage(const char *line)
{
    if (gInstance && line)
        gInstance->Post(QByteArray(line));
}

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
    TClock::PinLocalZone();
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

    // an ftp:// URL on the command line (the desktop's handler for ftp links) goes to the
    // running instance when there is one
    const QString ftpUrl = TFtpClientPort::UrlArgument(app.arguments());
    if (!ftpUrl.isEmpty()
        && TSingleInstance::Send(QStringLiteral("VEL_FTPCLI_OPENURL ") + TFtpCliMessages::EncodeField(ftpUrl)))
        return 0;

    TSingleInstance instance;
    if (instance.ActivatePreviousInstance())
        return 0;
    gInstance = &instance;
    // what an older start left open to other users becomes the owner's alone
    QStringList tightened = PrivateFiles::Tighten(VelPaths::HomeDir());
    if (VelPaths::ConfigDir() != VelPaths::HomeDir())
        tightened += PrivateFiles::Tighten(VelPaths::ConfigDir());

    // A stop request may come while the first-run questions are open, before the window exists.
    TStopRequest stop;
    QObject::connect(&signalWatch, &TSignalWatch::OnSignal, &stop, &TStopRequest::Request);

    TVELMainForm form(AppHooks());
    if (stop.Requested())
        return 0;   // nothing was loaded yet, so there is nothing to save
    stop.SetMainWindow(&form);
    // neither a signal nor the end of the desktop session waits for the quit question
    QObject::connect(&signalWatch, &TSignalWatch::OnSignal, &form, &TVELMainForm::SetStopRequested);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, &TVELMainForm::SetStopRequested);
    QObject::connect(&instance, &TSingleInstance::OnMessage, &form, &TVELMainForm::HandleMessage);
    QObject::connect(&instance, &TSingleInstance::OnMessage, TFtpClientPort::Of(&form), &TFtpClientPort::HandleMessage);
    QObject::connect(&instance, &TSingleInstance::OnMessage, TBrowserPort::Of(&form), &TBrowserPort::HandleMessage);
    form.CreateQueueWindow();
    if (TQueueAdapter *queue = QueueOf(&form); queue && !tightened.isEmpty())
        queue->Queue().Addline(TLogKind::Information, QStringLiteral("Made readable by their owner only: %1 files and folders "
                                                             "others could read (first %2)")
                                                  .arg(tightened.size())
                                                  .arg(tightened.first()));
    CreateScheduler(&form);
    const bool startHidden = TOptionsSettings::Load(TSettingsStore::Program().Ini()).StartHidden;
    form.Start(TStartMode::StartHidden(QSystemTrayIcon::isSystemTrayAvailable(), app.arguments(), startHidden));
    if (stop.Requested()) {
        // the request came during start-up (a first-run dialog, the session load)
        form.close();
        return 0;
    }
    if (!ftpUrl.isEmpty())
        TFtpClientPort::Of(&form)->OpenUrl(ftpUrl);
    if (const int probeMs = TClickPaintProbe::IntervalFromEnvironment(); probeMs > 0 && form.Queue()) {
        if (auto *list = form.Queue()->Window()->findChild<QTreeView *>(QStringLiteral("Queue")))
            new TClickPaintProbe(list->viewport(), probeMs, &form);
    }
    return app.exec();
}
