#pragma once
#include <QString>

class QWidget;

// What the main window needs from the download queue window: the frame drives start-up, the
// session file, the tray and closing through this, whatever window stands behind it.
class TQueuePort
{
public:
    virtual ~TQueuePort() = default;

    // The MDI child that shows the queue; owned by the main window's MDI area.
    virtual QWidget *Window() = 0;

    virtual void StopTimer() = 0;
    virtual void StartTimer() = 0;
    // The session file; false when it could not be read / written.
    virtual bool LoadQueue(const QString &fileName) = 0;
    virtual bool SaveQueue(const QString &fileName) = 0;
    // The session file the queue stands for now (Save Queue As): its autosave follows it.
    virtual void SetSessionFileName(const QString &fileName) { (void)fileName; }
    // At exit, before the session is saved: false to refuse closing.
    virtual bool CanClose() = 0;
    // Jobs whose transfer runs now (closing asks before it stops them).
    virtual int RunningJobs() const { return 0; }
    // Stops the workers and transfers; running jobs stay in the queue as waiting.
    virtual void Shutdown() = 0;

    // The queue's new-download and upload dialogs (tray menu "New action").
    virtual void NewDownload() = 0;
    virtual void NewUpload() = 0;
    // The new-download dialog with url filled in (the URL drop window).
    virtual void DownloadUrl(const QString &url) { (void)url; }
    // The clipboard monitor's state; false from Has... when the queue offers none.
    virtual bool HasClipboardMonitor() const = 0;
    virtual bool ClipboardMonitor() const = 0;
    virtual void SetClipboardMonitor(bool on) = 0;
    // The tray hint while the queue is the active child: selected file and its progress, or
    // empty when nothing is selected.
    virtual QString SelectedItemHint() const = 0;
    // Bytes received and sent over all runs.
    virtual quint64 TotalReceived() const { return 0; }
    virtual quint64 TotalSent() const { return 0; }
};
