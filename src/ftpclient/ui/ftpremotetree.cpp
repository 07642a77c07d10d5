/*
 * Lets the remote list accept drops of local files. Only drags whose URLs include local files are
 * entered, and dropping hands their paths to OnDropFiles.
 */
#include "ftpclient/ui/ftpremotetree.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace {
QStringList LocalPaths(const QMimeData *data)
{
    QStringList paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}
} // namespace

void TFtpRemoteTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFtpRemoteTree::dragMoveEvent(QDragMoveEvent *event)
{
    // The enter test already filtered the drag, so every move over the list is accepted.
    event->acceptProposedAction();
}

void TFtpRemoteTree::dropEvent(QDropEvent *event)
{
    const QStringList paths = LocalPaths(event->mimeData());
    // Without a handler the drop is left unaccepted, so nothing is consumed.
    if (paths.isEmpty() || !OnDropFiles)
        return;
    event->acceptProposedAction();
    OnDropFiles(paths);
}
