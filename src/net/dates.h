#pragma once
#include <QDateTime>
#include <QString>

// Fixed English month and day names: every date the program reads or writes uses them.
extern const char *const ShortMonthNames[12];
extern const char *const LongMonthNames[12];
extern const char *const ShortDayNames[7];
extern const char *const LongDayNames[7];

// Reads the three HTTP/1.0 date forms (RFC 1123, RFC 850, asctime), which always give GMT, as a
// UTC time. An invalid QDateTime stands for "0" (unreadable), and so does a time of exactly
// 00:00:00.
QDateTime ParseHttpDate(const QString &text);
