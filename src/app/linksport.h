#pragma once
#include "queue/engine/linksink.h"

#include <QObject>
#include <QPointer>

class THTMLlinksWnd;
class TVELMainForm;

// The main window's extracted-links window: at most one, created on demand as an MDI child by
// "Extracted links" or by the queue when a finished job asks for extraction. Lives as long as
// the main window, so a queue loaded afresh finds the same window.
class TLinksPort : public QObject, public TLinkSink
{
    Q_OBJECT
public:
    // The main window's port, created on first use.
    static TLinksPort *Of(TVELMainForm *form);

    // Creates the window when there is none; brings it to the front.
    THTMLlinksWnd *Show();
    THTMLlinksWnd *Window() const;
    void ExtractLinks(const QString &url, const QString &localPath) override;

private:
    explicit TLinksPort(TVELMainForm *form);
    THTMLlinksWnd *Create();

    TVELMainForm *FForm;
    QPointer<THTMLlinksWnd> FWnd;
};
