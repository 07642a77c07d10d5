/*
 * Connects FTP client windows to the main form, the queue and the plug-ins. Of keeps one port per
 * form as its direct child. Attach makes the port the queue's FTP client sink and adds a speed
 * source summing busy client windows. Create wires a new window's callbacks: notices to plug-ins,
 * traffic and queued downloads to the queue, folder prompts to the form. OpenUrl, OpenFtpClient
 * and HandleMessage open windows through the form's StartFtpClient, or look one up by its numeric
 * window id.
 */
#include "app/ftpclientport.h"

#include "app/pluginport.h"
#include "app/queueadapter.h"
#include "catalogue/appenddownloadrecord.h"
#include "ftpclient/ftpclimessages.h"
#include "ftpclient/ui/ftpcli.h"
#include "net/url.h"
#include "platform/pluginnotices.h"
#include "shell/pluginnotice.h"
#include "shell/ui/velmainform.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QSpinBox>

TFtpClientPort *TFtpClientPort::Of(TVELMainForm *form)
{
    if (auto *port = form->findChild<TFtpClientPort *>(QString(), Qt::FindDirectChildrenOnly))
        return port;
    return new TFtpClientPort(form);
}

TFtpClientPort::TFtpClientPort(TVELMainForm *form) : QObject(form), FForm(form)
{
}

TQueueAdapter *TFtpClientPort::Queue() const
{
    return dynamic_cast<TQueueAdapter *>(FForm->Queue());
}

void TFtpClientPort::Attach(TQueueAdapter *queue)
{
    queue->Queue().SetFtpClientSink(this);
    // The speed source checks through the QPointer that the form still exists before searching its
    // children; otherwise it reports 0.
    QPointer<TVELMainForm> form = FForm;
    queue->Engine().AddSpeedSource([form] {
        // Only clients whose connection is busy add their speed; idle windows count nothing.
        qint64 sum = 0;
        if (form)
            for (Tftpcli *w : form->findChildren<Tftpcli *>())
                if (w->Session().Ftp().Busy())
                    sum += w->Session().Speed();
        return sum;
    });
}

Tftpcli *TFtpClientPort::Create()
{
    auto *w = new Tftpcli;
    TVELMainForm *form = FForm;
    // Every notice names the window as sender; connected, logged in, disconnected and listed add
    // the server in slot 11, a received file adds remote and local path, and any other code sends
    // the sender alone.
    w->OnNotice = [form, w](int code, const TFtpClientNoticeText &text) {
        TPluginNotice notice;
        notice.SetSender(w);
        switch (code) {
        case pnFtpClientConnected:
        case pnFtpClientLoggedIn:
        case pnFtpClientDisconnected:
        case pnFtpClientListed: notice.SetText(VEL_SLOT_SERVER, text.Server); break;
        case pnFtpClientFileReceived:
            notice.SetText(VEL_SLOT_URL, text.Url);
            notice.SetText(VEL_SLOT_LOCALPATH, text.LocalPath);
            break;
        }
        TPluginPort::Of(form)->Notify(code, notice);
    };
    w->Session().RecordDownload = AppendDownloadRecord;
    // The queue is looked up on each call; when there is none, the bytes are not counted.
    w->Session().OnTraffic = [this](qint64 received, qint64 sent) {
        if (TQueueAdapter *queue = Queue()) {
            queue->Engine().IncDataRecvCounter(received);
            queue->Engine().IncDataTrCounter(sent);
        }
    };
    // A cancelled folder chooser returns nullopt and leaves extractLinks untouched.
    w->OnAskFolder = [form](const QString &caption, const QString &start, bool *extractLinks) -> std::optional<QString> {
        QString folder = start;
        if (!form->BrowseDireCtory(folder, caption))
            return std::nullopt;
        *extractLinks = form->ExtractLinksChoice();
        return folder;
    };
    w->OnQueueDownload = [this](const QString &url, const QString &folder, const QString &fileName, bool extractLinks) {
        TQueueAdapter *queue = Queue();
        if (!queue)
            return;
        // A negative row means nothing was added, so extract links is skipped, yet a file name is
        // still written as the description entry.
        const int row = queue->Queue().Addurl(nullptr, url, folder, QString());
        // "Extract links:Yes" in the chooser: the pages come back to the links window when done
        if (row >= 0 && extractLinks)
            queue->Queue().Modify(row, [](QueueItem &item) { item.Params.ExtractLinks = true; });
        if (!fileName.isEmpty())
            queue->Queue().ModifyDesc(fileName, folder, QString(), url);
    };
    w->OnNewWindow = [this] { return NewWindow(); };
    TPluginPort::Of(form)->Notify(pnFtpClientCreated, w);
    return w;
}

Tftpcli *TFtpClientPort::NewWindow()
{
    return qobject_cast<Tftpcli *>(FForm->StartFtpClient(true));
}

Tftpcli *TFtpClientPort::Find(const QString &id) const
{
    bool ok = false;
    // The id must read as a decimal number: "7" finds the window whose WindowId is 7, while text
    // like "abc" finds nothing.
    const quintptr number = id.toULongLong(&ok);
    if (!ok)
        return nullptr;
    for (Tftpcli *w : FForm->findChildren<Tftpcli *>())
        if (w->WindowId() == number)
            return w;
    return nullptr;
}

void TFtpClientPort::ShowConnected(Tftpcli *w)
{
    w->ConnectClick();
    // The window is maximized only when it sits in an MDI subwindow.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->showMaximized();
    FForm->ActivateInstance();
}

void TFtpClientPort::OpenFtpClient(const QString &server, const QString &user, const QString &password,
                                   const QString &folder, int port)
{
    Tftpcli *w = NewWindow();
    if (!w)
        return;
    // Keeps the window's own try count and pause and passes an empty local folder; the port is set
    // after the parameters.
    w->SetParams(server, user, password, w->TryCount->value(), w->ReconPause->value(), QString(), folder);
    w->RemotePort->setValue(port);
    ShowConnected(w);
}

bool TFtpClientPort::OpenUrl(const QString &url)
{
    // a plug-in's message or another instance's command line
    if (UrlTooLong(url)) {
        if (TQueueAdapter *queue = Queue())
            queue->Queue().Addline(TLogKind::Error, UrlTooLongText(url));
        return false;
    }
    // Text with no ftp scheme returns false before any window is created.
    if (FtpScheme(url).isEmpty())
        return false;
    Tftpcli *w = NewWindow();
    if (!w)
        return false;
    w->parseurl(url);
    ShowConnected(w);
    return true;
}

QString TFtpClientPort::UrlArgument(const QStringList &arguments)
{
    // Index 0, the program itself, is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!FtpScheme(arguments.at(i)).isEmpty())
            return arguments.at(i);
    return QString();
}

void TFtpClientPort::HandleMessage(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("VEL_FTPCLI_OPENURL")) {
        // A missing or undecodable URL field does nothing.
        if (const auto url = args.isEmpty() ? std::nullopt : TFtpCliMessages::DecodeField(args.first()))
            OpenUrl(*url);
        return;
    }
    if (name == QLatin1String("VEL_FTPCLI_SETPARAMS")) {
        const auto p = TFtpCliMessages::ParseSetParams(args);
        // The window is looked up, by the first word, only once ParseSetParams has accepted the
        // whole line.
        if (Tftpcli *w = p ? Find(args.first()) : nullptr)
            w->SetParams(p->Server, p->User, p->Password, p->TryCount, p->Pause, p->LocalFolder, p->RemoteFolder);
        return;
    }
    Tftpcli *w = args.isEmpty() ? nullptr : Find(args.first());
    if (!w)
        return;   // not an FTP client window: no effect
    // Other names, such as VEL_FTPCLI_ADDACTION, reach here and do nothing.
    if (name == QLatin1String("VEL_FTPCLI_CONNECT"))
        w->ConnectClick();
    else if (name == QLatin1String("VEL_FTPCLI_CLOSE"))
        w->CloseWindow();
}
