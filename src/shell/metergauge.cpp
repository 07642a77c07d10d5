/*
 * Keeps the meter value, its peak since the last clear and the graph maximum, which is rescaled
 * from the line speed on every tick.
 */
#include "shell/metergauge.h"

#include "options/linespeed.h"

#include <algorithm>

void TMeterGauge::SetStartScale(int speed)
{
    FMaximum = TLineSpeed::BytesPerSecond(TLineSpeed::InEffect(speed));
    FMaxCPS = 1;
}

bool TMeterGauge::Tick(int speed, int graphMinimum, int *plot)
{
    FMaximum = TLineSpeed::BytesPerSecond(TLineSpeed::InEffect(speed));
    FMaxCPS = std::max(FMaxCPS, FMeterValue);
    // A value below graphMinimum is neither plotted nor reset, so it stays for the next tick.
    if (FMeterValue < graphMinimum)
        return false;
    *plot = std::min(FMeterValue, FMaximum);
    FMeterValue = 0;
    return true;
}

void TMeterGauge::Clear()
{
    FMeterValue = 0;
    FMaxCPS = 1;
}

QString TMeterGauge::Hint() const
{
    return QStringLiteral("Max CPS: ") + (FMaxCPS == 1 ? QStringLiteral("0") : QString::number(FMaxCPS))
           + QStringLiteral(" b/s\n\r double click to clear");
}
