#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

// A stop request (SIGTERM, SIGINT, the end of the desktop session) closes the program the
// normal way even while a dialog is open: every modal dialog is answered with Cancel, as are
// the ones that would open on the way out, and then the main window is closed (it saves).
class TStopRequest : public QObject
{
    Q_OBJECT
public:
    explicit TStopRequest(QObject *parent = nullptr);

    // Closed on a request from now on; before there is one, a request only cancels dialogs.
    void SetMainWindow(QWidget *mainWindow) { FMainWindow = mainWindow; }

    void Request();
    bool Requested() const { return FRequested; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CancelModalDialogs();

    QPointer<QWidget> FMainWindow;
    bool FRequested = false;
};
