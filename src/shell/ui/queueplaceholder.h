#pragma once
#include "shell/ui/queueport.h"

#include <QPointer>

class TPlaceholderWnd;

// The queue's stand-in until the queue window is plugged in. It must never write the session
// file: saving an empty queue over the user's jobs would lose them.
class TQueuePlaceholder : public TQueuePort
{
public:
    TQueuePlaceholder();
    ~TQueuePlaceholder() override;

    QWidget *Window() override;
    void StopTimer() override {}
    void StartTimer() override {}
    bool LoadQueue(const QString &fileName) override;
    bool SaveQueue(const QString &fileName) override;
    bool CanClose() override { return true; }
    void Shutdown() override {}
    void NewDownload() override {}
    void NewUpload() override {}
    bool HasClipboardMonitor() const override { return false; }
    bool ClipboardMonitor() const override { return false; }
    void SetClipboardMonitor(bool) override {}
    QString SelectedItemHint() const override { return QString(); }

private:
    QPointer<TPlaceholderWnd> FWindow;
};
