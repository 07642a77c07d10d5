#pragma once
#include "queue/queuesinks.h"

#include <QObject>
#include <QStringList>

class Tftpcli;
class TQueueAdapter;
class TVELMainForm;

// The ways into FTP client windows: the main window's menu (through its hook), the control
// file's requests (as the queue's TFtpClientSink), ftp:// URLs handed to velmdi, and the named
// messages of the single-instance socket for one window by its id.
class TFtpClientPort : public QObject, public TFtpClientSink
{
    Q_OBJECT
public:
    // The main window's port, created on first use.
    static TFtpClientPort *Of(TVELMainForm *form);

    // The queue window hands its control file's requests here, and its meter counts the
    // speed of the transfers of FTP client windows.
    void Attach(TQueueAdapter *queue);
    // A new window wired to the queue (its downloads, its traffic counters), to the plug-ins
    // and to "Open in new window"; for the main window's hook.
    Tftpcli *Create();
    void OpenFtpClient(const QString &server, const QString &user, const QString &password, const QString &folder,
                       int port) override;
    // A window connected to an ftp://, ftps:// or ftpes:// URL; false for any other text.
    bool OpenUrl(const QString &url);
    // The messages addressed to FTP client windows (others are ignored).
    void HandleMessage(const QString &name, const QStringList &args);

    // The first ftp URL among the program's arguments; empty when there is none.
    static QString UrlArgument(const QStringList &arguments);

private:
    explicit TFtpClientPort(TVELMainForm *form);
    Tftpcli *NewWindow();
    Tftpcli *Find(const QString &id) const;
    void ShowConnected(Tftpcli *w);
    TQueueAdapter *Queue() const;

    TVELMainForm *FForm;
};
