/*
 * Keeps one extracted-links MDI window per main window. Of finds or creates the port as a direct
 * child of the form. Show and ExtractLinks create the window only when needed, through Create.
 * FWnd is a QPointer, so it becomes null once the sub-window is closed and deleted, and the next
 * call builds a fresh window. Create wires the window to the form's queue and directory dialog
 * through callbacks that look the form up on each call.
 */
#include "app/linksport.h"

#include "app/queueadapter.h"
#include "ftpclient/ftpuser.h"
#include "links/ui/htmllinkswnd.h"
#include "options/inifile.h"
#include "options/settingsstore.h"
#include "options/formplacement.h"
#include "shell/ui/velmainform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TLinksPort *TLinksPort::Of(TVELMainForm *form)
{
    // An empty name with FindDirectChildrenOnly finds the first direct TLinksPort child. The
    // constructor parents the port to the form, so every later call returns that same port.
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
    // The queue is looked up on each call, so a queue window created later or anew is still found.
    // The result is null when the form's queue is not a TQueueAdapter.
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
    // Closing the sub-window deletes it together with the links window inside it, which clears
    // FWnd.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(form->windowIcon());
    sub->show();
    // where it was last time, or 720 x 440 at first; always all of it in the frame's area
    const QRect area = form->MdiArea()->viewport()->rect();
    const TFormPlacement stored = TFormPlacement::Read(TSettingsStore::Program().Ini(), QStringLiteral("HTMLlinks"));
    QRect placed = stored.Valid ? stored.Rect : QRect(sub->pos(), QSize(720, 440));
    // An example: in an 800x500 area, 720x440 at (300,200) keeps its size, because the bound is
    // 780x480. x is then limited to 0..80 and becomes 80, and y is limited to 0..60 and becomes
    // 60.
    placed.setSize(placed.size().boundedTo(area.size() - QSize(20, 20)));
    placed.moveTo(qBound(0, placed.x(), qMax(0, area.width() - placed.width())),
                  qBound(0, placed.y(), qMax(0, area.height() - placed.height())));
    sub->setGeometry(placed);
    return wnd;
}

THTMLlinksWnd *TLinksPort::Show()
{
    if (!FWnd)
        FWnd = Create();
    // addSubWindow made the sub-window the parent. showNormal undoes a minimized or maximized
    // state before the sub-window is activated.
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
    // The window opens if needed but is not brought to the front.
    FWnd->Start(url, localPath);
}
