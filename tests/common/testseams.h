#pragma once
#include "platform/clock.h"
#include "platform/resolver.h"

#include <QDateTime>

// Seams set for one scope and put back when the scope ends, also when a failed assertion leaves
// the test early.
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

// TResolver asks `lookup` instead of the system while this lives.
class TLookupAs
{
public:
    explicit TLookupAs(TResolver::TLookupFn lookup) { TResolver::SetLookup(std::move(lookup)); }
    ~TLookupAs() { TResolver::SetLookup({}); }
    TLookupAs(const TLookupAs &) = delete;
    TLookupAs &operator=(const TLookupAs &) = delete;
};
