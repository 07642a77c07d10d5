#include "shell/ui/stoprequest.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

TStopRequest::TStopRequest(QObject *parent) : QObject(parent) {}

void TStopRequest::Request()
{
    if (!FRequested) {
        FRequested = true;
        qApp->installEventFilter(this);
    }
    CancelModalDialogs();
    if (FMainWindow)
        QMetaObject::invokeMethod(FMainWindow, &QWidget::close, Qt::QueuedConnection);
}

void TStopRequest::CancelModalDialogs()
{
    // innermost first; each one's own loop returns as soon as control goes back to it
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;   // it refused; the close of the main window will try again
    }
}

bool TStopRequest::eventFilter(QObject *watched, QEvent *event)
{
    // a dialog that opens after the request (the next question of a sequence) is cancelled too
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isModal())
            QTimer::singleShot(0, dialog, &QDialog::reject);
    }
    return QObject::eventFilter(watched, event);
}
