#pragma once
#include "connectivity/dialupwatch.h"
#include "options/inifile.h"
#include "options/settingsstore.h"
#include "queue/queue.h"
#include "queue/engine/emptyqueueaction.h"
#include "queue/engine/queueengine.h"
#include "shell/ui/queueport.h"

#include <QObject>
#include <QPointer>

class QTimer;
class TQueueWnd;
class TVELMainForm;

// The download queue as the main window sees it: the queue, its engine and its window, tied to
// the frame's status bar, "Automatic downloading" items and traffic meter.
class TQueueAdapter : public QObject, public TQueuePort, public TNoticeSink
{
    Q_OBJECT
public:
    explicit TQueueAdapter(TVELMainForm *form);
    ~TQueueAdapter() override;

    QWidget *Window() override;
    void StopTimer() override;
    void StartTimer() override;
    bool LoadQueue(const QString &fileName) override;
    bool SaveQueue(const QString &fileName) override;
    void SetSessionFileName(const QString &fileName) override { FEngine.SetSessionFileName(fileName); }
    quint64 TotalReceived() const override { return FEngine.Traffic().TotalReceived; }
    quint64 TotalSent() const override { return FEngine.Traffic().TotalSent; }
    bool CanClose() override;
    int RunningJobs() const override;
    void Shutdown() override;
    void NewDownload() override;
    void NewUpload() override;
    void DownloadUrl(const QString &url) override;
    bool HasClipboardMonitor() const override { return true; }
    bool ClipboardMonitor() const override;
    void SetClipboardMonitor(bool on) override;
    QString SelectedItemHint() const override;

    TQueueEngine &Engine() { return FEngine; }
    TQueue &Queue() { return FQueue; }
    // Asked when the session file could not be written: true to try again (Retry).
    std::function<bool()> OnSaveFailed;
    // velmdi.ini was changed by a dialog: the queue reads it afresh (proxies, log filters,
    // column sizing take effect with the next job, line or change).
    void SettingsChanged();
    void CheckControlFile();
    // The queue's notices go to the plug-ins as sent by the queue window.
    void NotifyPlugins(int code, const TJobNotice &notice) override;

private:
    TVELMainForm *FForm;
    TSettingsStore FSettings;
    TQueue FQueue;
    TQueueEngine FEngine;
    TEmptyQueueAction FEmptyAction;
    TDialupWatch FDialup;
    QPointer<TQueueWnd> FWindow;
    QTimer *FControlTimer;
    QTimer *FMeterTimer;
    bool FShutDown = false;
};
