/*
 * Turns the browser's requests from the single-instance socket into downloads. HandleMessage
 * parses the message into a TBrowserRequest and, when it is one, runs Take later on the event
 * loop. Take logs what was offered to the queue, then either puts the first URL straight into the
 * queue, storing the page as its referrer, or hands every URL to the queue window's add-download
 * offer.
 */
#include "app/browserport.h"

#include "app/queueadapter.h"
#include "browserhost/browserrequest.h"
#include "platform/paths.h"
#include "platform/readablebytes.h"
#include "queue/ui/queuewnd.h"
#include "shell/ui/velmainform.h"
#include "transfer/logkind.h"
#include "transfer/velurls.h"

TBrowserPort *TBrowserPort::Of(TVELMainForm *form)
{
    // The port is a direct QObject child of the form (the constructor parents it there), so each
    // later call finds and returns the same object.
    if (auto *port = form->findChild<TBrowserPort *>(QString(), Qt::FindDirectChildrenOnly))
        return port;
    return new TBrowserPort(form);
}

TBrowserPort::TBrowserPort(TVELMainForm *form) : QObject(form), FForm(form)
{
}

void TBrowserPort::HandleMessage(const QString &name, const QStringList &args)
{
    const auto request = TBrowserRequest::FromMessage(name, args);
    if (!request)
        return;
    // the socket's handler returns first: the dialog runs its own loop
    QMetaObject::invokeMethod(this, [this, request = *request] { Take(request); }, Qt::QueuedConnection);
}

void TBrowserPort::Take(const TBrowserRequest &request)
{
    auto *adapter = dynamic_cast<TQueueAdapter *>(FForm->Queue());
    // Without a queue adapter the request is dropped without even a log line.
    if (!adapter)
        return;
    TQueue &queue = adapter->Queue();
    QString offered = QStringLiteral("From the browser: ") + request.Urls.value(0);
    // For example three URLs log "From the browser: <first> and 2 more links".
    if (request.Urls.size() > 1)
        offered += QStringLiteral(" and %1 more links").arg(request.Urls.size() - 1);
    if (!request.FileName.isEmpty())
        offered += QStringLiteral(" (") + request.FileName
                   + (request.Size >= 0 ? QStringLiteral(", ") + ReadableBytes(request.Size) : QString()) + QLatin1Char(')');
    queue.Addline(TLogKind::Information, offered);

    if (request.Kind == TBrowserRequest::TKind::Add && request.QueueDirectly) {
        const QString url = request.Urls.value(0);
        // The referrer goes into the URL's stored identity before the download is added, keeping
        // the other fields read back; only the first URL is queued in this branch.
        if (!request.Referrer.isEmpty()) {
            TVelUrls identities;
            TUrlIdentity identity = identities.Read(url).value_or(TUrlIdentity());
            identity.Referrer = 1;
            identity.Custom_Ref = request.Referrer;
            identities.Write(url, identity);
        }
        queue.AddDownload(nullptr, url, VelPaths::DownloadsDir(), request.Description);
        return;
    }
    // If the queue window is not a TQueueWnd, the log line is all that happens.
    if (auto *window = qobject_cast<TQueueWnd *>(adapter->Window()))
        window->OfferDownload(request.Urls, request.Referrer, request.Description);
}
