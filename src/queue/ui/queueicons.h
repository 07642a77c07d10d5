#pragma once
#include "queue/queueitem.h"

#include <QIcon>

// The pictures of the queue list: one per job state and one per job kind, drawn rather than
// shipped so they scale and need no image plug-in.
class TQueueIcons
{
public:
    static QPixmap State(QueueItem::TState state);
    static QPixmap Kind(int kind);
    // The state picture beside the kind picture, as the list's first column shows them.
    static QIcon Row(int kind, QueueItem::TState state);
    // The go button for an action of TQueueEngine::TGoAction.
    static QIcon GoAction(int action);
    // Toolbar pictures that the style offers nothing fitting for.
    static QIcon NewDownload();
    static QIcon Clipboard();
    static QIcon Clock();
    static QIcon Menu();
    static QIcon Trash();
    static QIcon Move(bool down);
};
