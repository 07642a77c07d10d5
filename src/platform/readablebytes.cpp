#include "platform/readablebytes.h"

namespace {
// bytes in units of 1024^n with two, one or no decimals, so the text keeps about one width
QString Scaled(quint64 bytes, const char *suffix)
{
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes);
    int unit = -1;
    // at most four digits: 1000 KiB and more is shown as 0.98 MiB
    while ((unit < 0 || value >= 999.5) && unit < 5) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ')
           + QLatin1String(units[unit]) + QLatin1String(suffix);
}
} // namespace

QString ReadableBytes(quint64 bytes)
{
    return bytes < 1024 ? QString::number(bytes) + QStringLiteral(" bytes") : Scaled(bytes, "");
}

QString ReadableRate(quint64 bytesPerSecond)
{
    return bytesPerSecond < 1024 ? QString::number(bytesPerSecond) + QStringLiteral(" B/s") : Scaled(bytesPerSecond, "/s");
}
