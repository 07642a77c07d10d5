/*
 * A one-row status widget that mirrors a TFtpClientSession. A repeating timer refreshes the speed
 * label and the progress gauge by itself. The owner calls Update() to refresh the rest: the
 * Stop/Ready button, the resume label and the last error. The Stop button's click goes straight to
 * the session's Ftp().Abort(), and Update() enables the button only while that Ftp() reports
 * Busy().
 */
#include "ftpclient/ui/ftpclientstatusbar.h"

#include "ftpclient/ftpclientsession.h"
#include "platform/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

TFtpClientStatusBar::TFtpClientStatusBar(TFtpClientSession &session, QWidget *parent)
    : QWidget(parent)
    , FSession(session)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    FSpeed = new QLabel(QStringLiteral("0 b/s"), this);
    FSpeed->setMinimumWidth(90);
    row->addWidget(FSpeed);
    FBusy = new QToolButton(this);
    FBusy->setObjectName(QStringLiteral("BusyPanel"));
    FBusy->setText(QStringLiteral("Ready"));
    FBusy->setToolTip(QStringLiteral("Stop the running operation"));
    // Update() keeps this button disabled unless Ftp().Busy() is true, so the abort can only be
    // clicked while something runs.
    connect(FBusy, &QToolButton::clicked, this, [this] { FSession.Ftp().Abort(); });
    row->addWidget(FBusy);
    FResume = new QLabel(this);
    row->addWidget(FResume);
    // the last refusal stays in sight until the next command: the log scrolls it away at once
    FLastError = new QLabel(this);
    FLastError->setObjectName(QStringLiteral("LastError"));
    FLastError->setStyleSheet(QStringLiteral("color: #b00000"));
    FLastError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch factor 2, against the gauge's 1, gives the error text twice the spare width.
    row->addWidget(FLastError, 2);
    FGauge = new QProgressBar(this);
    FGauge->setTextVisible(false);
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    FGauge->setMaximumHeight(14);
    row->addWidget(FGauge, 1);

    auto *status = new QTimer(this);
    connect(status, &QTimer::timeout, this, [this] {
        FSpeed->setText(QString::number(FSession.Speed()) + QStringLiteral(" b/s"));
        // no known size: an empty gauge rather than the busy animation
        FGauge->setMaximum(int(qBound(qint64(1), FSession.ProgressMax(), qint64(INT_MAX))));
        // The value is capped at the maximum just set. For example, with ProgressMax 0 and
        // Progress 0 the range is 0..1 and the value is 0.
        FGauge->setValue(int(qMin<qint64>(FSession.Progress(), FGauge->maximum())));
    });
    // The timer is a child of this widget, so it stops polling when the status bar is destroyed.
    status->start(TClock::Ms(800));
}

void TFtpClientStatusBar::Update()
{
    // a button that reads as what it does while there is something to stop
    FBusy->setEnabled(FSession.Ftp().Busy());
    FBusy->setText(FSession.Ftp().Busy() ? QStringLiteral("Stop") : QStringLiteral("Ready"));
    FLastError->setText(FSession.LastError());
    // The tooltip repeats the error text so that a long message cut off by the label's width can
    // still be read in full.
    FLastError->setToolTip(FSession.LastError());
    switch (FSession.Resume()) {
    case TFtpClientSession::ResumeUnknown: FResume->setText(QStringLiteral("resume: ?")); FResume->setToolTip(QStringLiteral("Resume posibilites for remote server unknown")); break;
    case TFtpClientSession::ResumeYes: FResume->setText(QStringLiteral("resume: yes")); FResume->setToolTip(QStringLiteral("Remote server can resume broken downloads/uploads")); break;
    case TFtpClientSession::ResumeNo: FResume->setText(QStringLiteral("resume: no")); FResume->setToolTip(QStringLiteral("Remote server can not resume broken downloads/uploads")); break;
    }
}
