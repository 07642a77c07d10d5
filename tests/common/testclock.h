#pragma once
#include "platform/clock.h"

#include <QDateTime>

// Sets the test clock for one scope and puts it back when the scope ends, also when a failed
// assertion leaves the test early.
class TClockScale
{
public:
    explicit TClockScale(double scale) { TClock::SetScale(scale); }
    ~TClockScale() { TClock::SetScale(1.0); }
    TClockScale(const TClockScale &) = delete;
    TClockScale &operator=(const TClockScale &) = delete;
};

// TClock::Now() reads `now` (and runs on from there) while this lives.
class TClockAt
{
public:
    explicit TClockAt(const QDateTime &now) { TClock::SetOffsetSeconds(QDateTime::currentDateTime().secsTo(now)); }
    ~TClockAt() { TClock::SetOffsetSeconds(0); }
    TClockAt(const TClockAt &) = delete;
    TClockAt &operator=(const TClockAt &) = delete;
};
