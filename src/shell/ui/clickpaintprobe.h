#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

// Measures how long the window takes to answer a click: every interval a synthetic left click
// is posted to target, and the time from posting to target's next paint is written to stderr
// as "click-to-paint-ms N". For long unattended runs only; velmdi starts one when
// VELMORA_CLICK_PROBE_MS names the interval.
class TClickPaintProbe : public QObject
{
public:
    TClickPaintProbe(QWidget *target, int intervalMs, QObject *parent = nullptr);

    // The interval VELMORA_CLICK_PROBE_MS asks for: 0 (no probe) unless a number of 50..60000.
    static int IntervalFromEnvironment();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Click();

    QPointer<QWidget> FTarget;
    QTimer *FTimer;
    QElapsedTimer FSince;
    bool FWaiting = false;   // a click was posted and its paint has not come yet
};
