#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class TFtpClientSession;

// The status row of the FTP client window: speed, a Stop button while an operation runs, what
// the server said of resuming, the last refusal, and the transfer's progress.
class TFtpClientStatusBar : public QWidget
{
public:
    TFtpClientStatusBar(TFtpClientSession &session, QWidget *parent = nullptr);

    // Shows the session's state (speed and progress follow by themselves).
    void Update();

private:
    TFtpClientSession &FSession;
    QLabel *FSpeed = nullptr, *FResume = nullptr, *FLastError = nullptr;
    QToolButton *FBusy = nullptr;
    QProgressBar *FGauge = nullptr;
};
