/*
 * Builds the download queue for the main window and wires it in. The constructor loads the traffic
 * totals. It connects the queue, the engine and the window to the form's status bar,
 * automatic-downloading state, meter, log form and plug-in port. It also sets up the empty-queue
 * actions and the dial-up watch. The control-file timer runs only after StartTimer and never after
 * Shutdown. Shutdown runs once: it stops both timers, closes the engine, and saves the settings,
 * the window placement and the traffic totals. The destructor calls Shutdown, sends the destroyed
 * notice, then deletes the window.
 */
#include "app/queueadapter.h"

#include "app/linksport.h"
#include "app/pluginport.h"
#include "options/settingkeys.h"
#include "platform/clock.h"
#include "queue/controlfile.h"
#include "queue/traffictotals.h"
#include "platform/shutdown.h"
#include "queue/engine/queuelogmodel.h"
#include "queue/ui/acttoolbar.h"
#include "queue/ui/addulwnd.h"
#include "queue/ui/addurlform.h"
#include "queue/ui/queuewnd.h"
#include "platform/pluginnotices.h"
#include "shell/pluginnotice.h"
#include "shell/ui/countdownform.h"
#include "shell/ui/logform.h"
#include "shell/ui/velmainform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <limits>

// Members are built in declaration order. FSettings comes before FQueue and FEngine, which are
// given its ini file. FQueue comes before FEngine, which takes its address.
TQueueAdapter::TQueueAdapter(TVELMainForm *form)
    : FForm(form),
      FSettings(TSettingsStore::Program()),
      FQueue(&FSettings.Ini()),
      FEngine(&FQueue, &FSettings.Ini()),
      FWindow(new TQueueWnd(&FQueue, &FEngine, &FSettings.Ini())),
      FControlTimer(new QTimer(this)),
      FMeterTimer(new QTimer(this))
{
    // The previous totals are loaded before any transfer adds to them. Shutdown saves them back to
    // the same path.
    FEngine.Traffic().Load(TTrafficTotals::DefaultPath());
    FQueue.SetAnonymousPassword(VelSettings::AnonymousPassword(FSettings));
    // Of creates the links port here if nothing has asked for it yet.
    FEngine.SetLinkSink(TLinksPort::Of(form));
    FQueue.SetNoticeSink(this);
    FEngine.SetNoticeSink(this);
    connect(FWindow, &TQueueWnd::OnStatusText, form, &TVELMainForm::SetStatusText);
    // Automatic downloading is mirrored both ways. The end of the constructor and LoadQueue each
    // copy the form's state into the engine once more.
    connect(&FEngine, &TQueueEngine::OnAutomaticChanged, form, &TVELMainForm::SetAutomaticDownloading);
    connect(form, &TVELMainForm::OnAutomaticDownloadingChanged, &FEngine, &TQueueEngine::SetAutomaticDownloading);

    FControlTimer->setInterval(TClock::Ms(5000));
    connect(FControlTimer, &QTimer::timeout, this, &TQueueAdapter::CheckControlFile);
    // the meter's sum is handed over often; the frame plots the latest one every 3 seconds
    FMeterTimer->setInterval(TClock::Ms(500));
    connect(FMeterTimer, &QTimer::timeout, this, [this] {
        // The speed is clamped to the qint32 range before the cast. A total above 2147483647 is
        // therefore plotted as that maximum instead of wrapping.
        FForm->ChangeMeter(qint32(std::min<qint64>(FEngine.TotalSpeed(), std::numeric_limits<qint32>::max())));
    });

    // When the queue runs dry: the chosen actions, each confirmed by a countdown box.
    FEmptyAction.Load(FSettings.Ini());
    FEmptyAction.Addline = [this](TLogKind kind, const QString &text) { FQueue.Addline(kind, text); };
    FEmptyAction.QueueCount = [this] { return FQueue.Count(); };
    FEmptyAction.Confirm = [this](const QString &text, const QString &caption) {
        // Only a countdown result of 1 counts as confirmed.
        return TCountdownForm::CountdownBox(text, caption, FForm) == 1;
    };
    FEmptyAction.ShutdownComputer = [this] {
        if (const QString error = VelShutdown::PowerOff(); !error.isEmpty())
            FQueue.Addline(TLogKind::Fatal, QStringLiteral("Unable to shut down: ") + error);
    };
    // The close is queued, so it runs from the event loop after the current handler returns.
    FEmptyAction.ExitApplication = [this] { QMetaObject::invokeMethod(FForm, &QWidget::close, Qt::QueuedConnection); };
    // The dial-up line: transfers wait for it while "Watch for dialup" is down.
    FDialup.Load(FSettings.Ini());
    FDialup.OnChecked = [this](bool online) { FEngine.SetDialupOnline(online); };
    FDialup.OnNotice = [form](int code) { TPluginPort::Of(form)->Notify(code); };
    FEmptyAction.DialupAvailable = [this] { return FDialup.Available(); };
    FEmptyAction.HangUp = [this] {
        return FDialup.DisconnectRas([this](const QString &name) {
            return TCountdownForm::CountdownBox(QStringLiteral("Disconnect from ") + name + QStringLiteral(" ?"),
                                                QStringLiteral("Queue is empty"), FForm)
                   == 1;
        });
    };
    // The pass handler checks this QPointer before calling Sync, so a toolbar that has already
    // been deleted is skipped.
    QPointer<TActToolBar> actBar = new TActToolBar(&FEmptyAction, FWindow);
    actBar->addSeparator();
    QAction *watch = actBar->addAction(QStringLiteral("Watch for dialup"));
    watch->setObjectName(QStringLiteral("WatchDialup"));
    watch->setCheckable(true);
    watch->setChecked(FDialup.Watching());
    // WatchClick may leave the state as it was, so the check mark is read back from FDialup.
    connect(watch, &QAction::triggered, this, [this, watch] {
        FDialup.WatchClick(FSettings.Ini());
        watch->setChecked(FDialup.Watching());
    });
    FWindow->AddToolbar(actBar);
    connect(&FEngine, &TQueueEngine::OnPassDone, this, [this, actBar](int active) {
        FEmptyAction.PassDone(active, FQueue.QueueActivity());
        if (actBar)
            actBar->Sync();   // a refused confirmation unchecks its action
    });
    connect(&FEngine, &TQueueEngine::OnAutosaveFailed, this, [this](const QString &fileName) {
        // not modal: the queue goes on while the box waits for the user
        auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error !"),
                                    QStringLiteral("Error saving queue !\n") + fileName, QMessageBox::Ok, FForm);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });

    // "View Log" and Enter show the job's log; the job's new lines follow while it is shown
    TLogForm *logForm = form->LogForm();
    FWindow->OnViewLog = [logForm](int tag, const QStringList &lines) { logForm->ShowLog(tag, lines); };
    connect(&FEngine, &TQueueEngine::OnJobLogLine, logForm, &TLogForm::AddLine);
    // The window is captured as a QPointer, so once the queue window is gone the clipboard text is
    // dropped.
    logForm->OnLastClipboardText = [window = FWindow](const QString &text) {
        if (window)
            window->SetLastClipboardText(text);
    };

    // every log line, shown or not, and the two dialogs go to the plug-ins
    TPluginPort *plugins = TPluginPort::Of(form);
    // The line's text goes in the URL slot and its TLogKind goes in the number slot.
    FWindow->LogModel()->OnLineAdded = [plugins, window = FWindow](TLogKind kind, const QString &text) {
        TPluginNotice notice;
        notice.SetSender(window);
        notice.SetText(VEL_SLOT_URL, text);
        notice.SetNumber(VEL_SLOT_NUMBER, int(kind));
        plugins->Notify(pnQueueLogLine, notice);
    };
    // This wraps the window's existing handler: the plug-ins see the dialog first, then the
    // previous handler runs it and its result is returned.
    FWindow->OnExecForm = [plugins, exec = FWindow->OnExecForm](TADDurlForm &dialog) {
        plugins->Notify(pnAddDialogCreated, &dialog);
        return exec(dialog);
    };
    FWindow->OnExecUpload = [plugins, exec = FWindow->OnExecUpload](TAddUlWnd &dialog) {
        plugins->Notify(pnUploadDialogCreated, &dialog);
        return exec(dialog);
    };

    FWindow->RestorePlacement();
    const bool dialup = FDialup.Available();
    // The watch can be used only when dial-up is available; the hint explains why it is disabled.
    watch->setEnabled(dialup);
    const QString hint = dialup ? QStringLiteral("Transfers wait while no dial-up connection is up")
                                : QStringLiteral("Dial-up networking is not available: NetworkManager is not running");
    watch->setToolTip(hint);
    watch->setStatusTip(hint);
    FDialup.Start();
    FEngine.SetAutomaticDownloading(form->AutomaticDownloading());
    FMeterTimer->start();
    // The created notice is sent last, once the window is wired and placed.
    plugins->Notify(pnQueueCreated, FWindow);
}

void TQueueAdapter::NotifyPlugins(int code, const TJobNotice &notice)
{
    TPluginPort::Of(FForm)->NotifyJob(code, notice, FWindow);
}

TQueueAdapter::~TQueueAdapter()
{
    Shutdown();
    TPluginPort::Of(FForm)->Notify(pnQueueDestroyed, FWindow);
    // the window refers to the queue and the engine: it goes before them
    delete FWindow.data();
}

QWidget *TQueueAdapter::Window()
{
    return FWindow;
}

void TQueueAdapter::StopTimer()
{
    FControlTimer->stop();
}

void TQueueAdapter::StartTimer()
{
    // After Shutdown the timer is never restarted.
    if (FShutDown)
        return;
    // The file is checked at once, then every 5 seconds.
    CheckControlFile();
    FControlTimer->start();
}

void TQueueAdapter::CheckControlFile()
{
    FQueue.CheckControlFile(TControlFile::DefaultPath());
}

bool TQueueAdapter::LoadQueue(const QString &fileName)
{
    FEngine.SetSessionFileName(fileName);
    // the frame's stored check mark was restored quietly; the engine follows it here
    FEngine.SetAutomaticDownloading(FForm->AutomaticDownloading());
    // A long session shows its progress; the box keeps the window alive, and its Cancel only
    // closes it (the load goes on: a half-loaded queue saved at exit would lose jobs).
    std::unique_ptr<QProgressDialog> box;
    QElapsedTimer shown;
    // The callback captures box and shown by reference. It is cleared after the load, so it never
    // refers to them after this method returns.
    FQueue.OnLoadProgress = [&](qsizetype done, qsizetype total) {
        // A session of five jobs or fewer shows no box.
        if (total <= 5)
            return;
        if (!box) {
            box = std::make_unique<QProgressDialog>(QStringLiteral("Please wait, loading queue"), QStringLiteral("Cancel"),
                                                    0, int(total), FForm);
            box->setWindowTitle(QStringLiteral("Velmora"));
            box->setWindowModality(Qt::ApplicationModal);
            box->setMinimumDuration(0);
            shown.start();
        } else if (done < total && shown.elapsed() < 50) {
            return;
        }
        // After Cancel the value is no longer set. Events are still processed, so the window keeps
        // repainting.
        if (!box->wasCanceled())
            box->setValue(int(done));
        QCoreApplication::processEvents();
        shown.restart();
    };
    const bool loaded = FQueue.LoadQueue(fileName);
    FQueue.OnLoadProgress = nullptr;
    return loaded;
}

bool TQueueAdapter::SaveQueue(const QString &fileName)
{
    // A failed save leaves the previous session file as it was; the user may try again.
    while (!FQueue.SaveQueue(fileName)) {
        // OnSaveFailed decides when it is set. Otherwise a Retry/Cancel box is shown. Any answer
        // except Retry returns false.
        if (!(OnSaveFailed ? OnSaveFailed()
                           : QMessageBox::critical(FForm, QStringLiteral("Error !"), QStringLiteral("Error saving queue !"),
                                                   QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry))
            return false;
    }
    return true;
}

bool TQueueAdapter::CanClose()
{
    // Closing is refused while a load is still running, for example when a close is reached
    // through the processEvents call in the progress callback.
    return !FQueue.Loading();
}

int TQueueAdapter::RunningJobs() const
{
    return FQueue.RunningCount();
}

void TQueueAdapter::Shutdown()
{
    if (FShutDown)
        return;
    // The flag is set first, so a second call, such as the destructor's after an explicit
    // Shutdown, does nothing.
    FShutDown = true;
    FControlTimer->stop();
    FMeterTimer->stop();
    FEngine.Close();
    FEmptyAction.Save(FSettings.Ini());
    // FWindow is a QPointer and reads null once the window has been deleted.
    if (FWindow)
        FWindow->SavePlacement();
    FEngine.Traffic().Save(TTrafficTotals::DefaultPath());
}

void TQueueAdapter::NewDownload()
{
    if (FWindow)
        FWindow->NewDownload();
}

void TQueueAdapter::NewUpload()
{
    if (FWindow)
        FWindow->NewUpload();
}

void TQueueAdapter::DownloadUrl(const QString &url)
{
    if (FWindow)
        FWindow->NewDownload(url);
}

bool TQueueAdapter::ClipboardMonitor() const
{
    // The result is false when the window is gone.
    return FWindow && FWindow->ClipboardMonitor();
}

void TQueueAdapter::SetClipboardMonitor(bool on)
{
    if (FWindow)
        FWindow->SetClipboardMonitor(on);
}

QString TQueueAdapter::SelectedItemHint() const
{
    return FWindow ? FWindow->SelectedItemHint() : QString();
}

void TQueueAdapter::SettingsChanged()
{
    // The engine is told only when Reload returns true.
    if (FSettings.Reload())
        FEngine.SettingsReloaded();
}
