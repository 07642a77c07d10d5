/*
 * Implements the queue interface with no queue behind it: a fixed notice window, a load that only
 * checks readability, a save that writes nothing.
 */
#include "shell/ui/queueplaceholder.h"

#include "shell/ui/placeholderwnd.h"

#include <QFileInfo>

TQueuePlaceholder::TQueuePlaceholder()
    : FWindow(new TPlaceholderWnd(QStringLiteral("Download queue"),
                                  QStringLiteral("The download queue is not available in this build.")))
{
}

TQueuePlaceholder::~TQueuePlaceholder()
{
    // If the MDI area already deleted the window, the guarded pointer reads null and this delete
    // does nothing.
    delete FWindow.data();
}

QWidget *TQueuePlaceholder::Window()
{
    return FWindow;
}

bool TQueuePlaceholder::LoadQueue(const QString &fileName)
{
    // nothing is read, but a missing file is still reported as one
    return QFileInfo(fileName).isReadable();
}

bool TQueuePlaceholder::SaveQueue(const QString &)
{
    return true;
}
