#pragma once
#include <QApplication>

// The application object: an exception that escapes an event handler is written to the
// exception log and swallowed, never shown.
class TVELApplication : public QApplication
{
    Q_OBJECT
public:
    TVELApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
