/*
 * Holds a process-wide time scale and clock offset in atomics that every member reads, so waits
 * and wall-clock readings can be scaled or shifted from any thread without locks. The scale is
 * read from the environment on first use unless SetScale() came first.
 */
#include "platform/clock.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> gScale{-1.0};
std::atomic<qint64> gOffset{0};
} // namespace

double TClock::Scale()
{
    // -1 means not yet read; two threads racing here both parse the same variable and store the
    // same value.
    double scale = gScale.load();
    if (scale < 0) {
        bool ok = false;
        scale = qEnvironmentVariable("VELMORA_TIME_SCALE").toDouble(&ok);
        if (!ok || scale <= 0)
            scale = 1.0;
        gScale.store(scale);
    }
    return scale;
}

void TClock::SetScale(double scale)
{
    gScale.store(scale > 0 ? scale : 1.0);
}

int TClock::Ms(qint64 ms)
{
    if (ms <= 0)
        return 0;
    const double scaled = std::ceil(double(ms) * Scale());
    // E.g. 5000 ms at scale 0.01 gives 50; results are capped at 2e9 so they fit an int timer
    // interval.
    return scaled < 1 ? 1 : scaled > 2e9 ? 2000000000 : int(scaled);
}

QDateTime TClock::Now()
{
    const qint64 offset = gOffset.load();
    return offset == 0 ? QDateTime::currentDateTime() : QDateTime::currentDateTime().addSecs(offset);
}

QDateTime TClock::NowUtc()
{
    return QDateTime::currentDateTimeUtc().addSecs(gOffset.load());
}

qint64 TClock::NowSecs()
{
    return QDateTime::currentSecsSinceEpoch() + gOffset.load();
}

void TClock::SetOffsetSeconds(qint64 seconds)
{
    gOffset.store(seconds);
}

void TClock::PinLocalZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
}
