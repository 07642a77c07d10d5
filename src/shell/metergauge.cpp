#include "shell/metergauge.h"

#include <algorithm>

void TMeterGauge::SetStartScale(int speed)
{
    FMaximum = speed != 0 ? speed / 10 : 0;
    FMaxCPS = 1;
}

bool TMeterGauge::Tick(int speed, int graphMinimum, int *plot)
{
    FMaximum = speed != 0 ? speed / 10 - 30 : 0;
    FMaxCPS = std::max(FMaxCPS, FMeterValue);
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
