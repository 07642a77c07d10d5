/*
 * Every event delivery runs inside the exception log's guard; if the handler throws, handled stays
 * false and is returned.
 */
#include "shell/ui/velapplication.h"

#include "shell/exceptionlog.h"

TVELApplication::TVELApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TVELApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    TExceptionLog::Guard(receiver, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
