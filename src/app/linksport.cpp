#include "app/linksport.h"

#include "app/queueadapter.h"
#include "ftpclient/ftpuser.h"
#include "links/ui/htmllinkswnd.h"
#include "shell/ui/velmainform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TLinksPort *TLinksPort::Of(TVELMainForm *form)
{
    if (auto *port = form->findChild<TLinksPort *>(QString(), Qt::FindDirectChildrenOnly))
        return port;
    return new TLinksPort(form);
}

TLinksPort::TLinksPort(TVELMainForm *form) : QObject(form), FForm(form)
{
}

THTMLlinksWnd *TLinksPort::Window() const
{
    return FWnd;
}

THTMLlinksWnd *TLinksPort::Create()
{
    auto *wnd = new THTMLlinksWnd(StorageRoot());
    TVELMainForm *form = FForm;
    wnd->QueueOf = [form]() -> TQueue * {
        auto *queue = dynamic_cast<TQueueAdapter *>(form->Queue());
        return queue ? &queue->Queue() : nullptr;
    };
    wnd->OnBrowseDirectory = [form](QString &dir, const QString &caption, bool *extractLinks) {
        const bool ok = form->BrowseDireCtory(dir, caption);
        *extractLinks = form->ExtractLinksChoice();
        return ok;
    };
    QMdiSubWindow *sub = form->MdiArea()->addSubWindow(wnd);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(form->windowIcon());
    sub->resize(720, 440);
    sub->show();
    return wnd;
}

THTMLlinksWnd *TLinksPort::Show()
{
    if (!FWnd)
        FWnd = Create();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(FWnd->parentWidget())) {
        sub->showNormal();
        FForm->MdiArea()->setActiveSubWindow(sub);
    }
    return FWnd;
}

void TLinksPort::ExtractLinks(const QString &url, const QString &localPath)
{
    if (!FWnd)
        FWnd = Create();
    FWnd->Start(url, localPath);
}
