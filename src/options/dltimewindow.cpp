#include "options/dltimewindow.h"

#include "options/inifile.h"

#include <QLocale>
#include <cmath>

namespace {
const QString Section = QStringLiteral("dlstart");
constexpr int SecondsPerDay = 24 * 60 * 60;

QTime FromFraction(double value)
{
    // a date part before the fraction (a whole date-time) is ignored
    double fraction = value - std::floor(value);
    if (!std::isfinite(fraction))
        fraction = 0;
    const int seconds = int(std::lround(fraction * SecondsPerDay)) % SecondsPerDay;
    return QTime(0, 0).addSecs(seconds);
}

double ToFraction(QTime time)
{
    return double(QTime(0, 0).secsTo(time)) / SecondsPerDay;
}

bool SameMinute(QTime a, QTime b)
{
    return a.hour() == b.hour() && a.minute() == b.minute();
}
} // namespace

TDlTimeWindow TDlTimeWindow::Load(const TIniFile &ini)
{
    TDlTimeWindow w;
    w.Enabled = ini.ReadBool(Section, QStringLiteral("StartAt_Checked"), false);
    w.Start = FromFraction(ini.ReadFloat(Section, QStringLiteral("StartTime_Time"), 0));
    w.Stop = FromFraction(ini.ReadFloat(Section, QStringLiteral("StopTime_Time"), 0));
    return w;
}

void TDlTimeWindow::Save(TIniFile &ini) const
{
    ini.WriteBool(Section, QStringLiteral("StartAt_Checked"), Enabled);
    ini.WriteFloat(Section, QStringLiteral("StartTime_Time"), ToFraction(Start));
    ini.WriteFloat(Section, QStringLiteral("StopTime_Time"), ToFraction(Stop));
}

QTime TDlTimeWindow::StopTime(QTime start, int hours)
{
    return start.addSecs(hours * 3600);
}

std::optional<bool> TDlTimeWindow::Switch(QTime now) const
{
    if (!Enabled)
        return std::nullopt;
    // both tests are made; the stop minute wins when the two are equal
    std::optional<bool> result;
    if (SameMinute(now, Start))
        result = true;
    if (SameMinute(now, Stop))
        result = false;
    return result;
}
