/*
 * Times click-to-paint latency: a timer posts a synthetic press and release at target's corner,
 * and the event filter watches target until its next paint and prints the time since posting. Only
 * one click is outstanding at a time.
 */
#include "shell/ui/clickpaintprobe.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

TClickPaintProbe::TClickPaintProbe(QWidget *target, int intervalMs, QObject *parent)
    : QObject(parent)
    , FTarget(target)
    , FTimer(new QTimer(this))
{
    target->installEventFilter(this);
    connect(FTimer, &QTimer::timeout, this, &TClickPaintProbe::Click);
    FTimer->start(intervalMs);
}

int TClickPaintProbe::IntervalFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELMORA_CLICK_PROBE_MS", &ok);
    // E.g. "500" gives 500, while "20", "90000" or non-numeric text give 0.
    return ok && ms >= 50 && ms <= 60000 ? ms : 0;
}

void TClickPaintProbe::Click()
{
    // Skipped when target was destroyed (the QPointer reads null), is hidden, or the previous
    // click's paint has not arrived yet.
    if (!FTarget || FWaiting || !FTarget->isVisible())
        return;
    // the top left corner: the first row when there is one, else the empty list
    const QPointF at(4, 4);
    const QPointF global = FTarget->mapToGlobal(at);
    FWaiting = true;
    FSince.start();
    QCoreApplication::postEvent(FTarget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(FTarget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
}

bool TClickPaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FTarget && FWaiting) {
        // a click on what is already selected changes nothing; the paint is asked for all the same
        if (event->type() == QEvent::MouseButtonRelease)
            FTarget->update();
        else if (event->type() == QEvent::Paint) {
            FWaiting = false;
            // nsecsElapsed divided by 1e6 gives milliseconds printed with one decimal, e.g.
            // 12,345,678 ns prints 12.3.
            std::fprintf(stderr, "click-to-paint-ms %.1f\n", FSince.nsecsElapsed() / 1e6);
            std::fflush(stderr);
        }
    }
    return QObject::eventFilter(watched, event);
}
