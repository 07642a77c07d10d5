/*
 * Turns a Retry-After value into a wait. Digits are seconds, capped at the hour; any other text
 * must be an HTTP date, measured from now and clamped to 0..3600.
 */
#include "net/retryafter.h"

#include "net/dates.h"

#include <algorithm>

std::optional<qint64> RetryAfterSeconds(QByteArrayView value, const QDateTime &now)
{
    const QByteArray text = value.toByteArray().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Long runs of digits are simply "a long time".
        if (text.size() > 9)
            return kMaxRetryAfterSeconds;
        return std::min(text.toLongLong(), kMaxRetryAfterSeconds);
    }
    const QDateTime when = ParseHttpDate(QString::fromLatin1(text));
    if (!when.isValid())
        return std::nullopt;
    return std::clamp(now.secsTo(when), qint64(0), kMaxRetryAfterSeconds);
}
