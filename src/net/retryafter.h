#pragma once
#include <QByteArrayView>
#include <QDateTime>
#include <optional>

// The wait a Retry-After answer header asks for, in seconds from now (UTC): a number of seconds
// or an HTTP date, at most an hour, never negative. None when the value is neither.
std::optional<qint64> RetryAfterSeconds(QByteArrayView value, const QDateTime &now);

constexpr qint64 kMaxRetryAfterSeconds = 3600;
