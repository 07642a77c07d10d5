/*
 * Drives the self-answering countdown: Begin starts a one-second timer, each Tick lowers the count
 * and signals the caption change, and at zero the timer stops and OnExpired fires. Stop halts it
 * early.
 */
#include "shell/countdownbox.h"

#include "platform/clock.h"

#include <QTimer>

TCountdownBox::TCountdownBox(QObject *parent)
    : QObject(parent), FTimer(new QTimer(this))
{
    connect(FTimer, &QTimer::timeout, this, &TCountdownBox::Tick);
}

void TCountdownBox::Begin()
{
    FRemaining = StartCount;
    FRunning = true;
    // The caption stays plain "&OK" until the first tick, so the first count the user sees is "&OK
    // (29)".
    FShowCount = false;
    FTimer->start(TClock::Ms(1000));
    emit OnChange();
}

void TCountdownBox::Stop()
{
    if (!FRunning)
        return;
    FTimer->stop();
    FRunning = false;
    FShowCount = false;
    emit OnChange();
}

void TCountdownBox::Tick()
{
    if (!FRunning)
        return;
    --FRemaining;
    FShowCount = true;
    emit OnChange();
    if (FRemaining <= 0) {
        FTimer->stop();
        FRunning = false;
        emit OnExpired();
    }
}

QString TCountdownBox::OkCaption() const
{
    if (!FShowCount)
        return QStringLiteral("&OK");
    return QStringLiteral("&OK (") + QString::number(FRemaining) + QLatin1Char(')');
}
