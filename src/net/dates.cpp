/*
 * Defines the English month and day name tables and reads HTTP dates in three forms as UTC times.
 * ParseHttpDate first tries ReadFixedForm, a positional check of the exact 29-character RFC 1123
 * shape. Otherwise the position of the first comma picks the layout: at 4 the RFC 1123 layout,
 * elsewhere RFC 850 with a two-digit year, and with no comma asctime. Each path yields a QDate and
 * a time text for ReadTime; an invalid date or a midnight time gives an invalid QDateTime.
 */
#include "net/dates.h"

#include <QStringList>
#include <optional>

const char *const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char *const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

namespace {
bool IsShortDay(QStringView text)
{
    // Only the first three characters are compared, so "Sunday" also passes as a short day.
    for (const char *day : ShortDayNames)
        if (text.left(3).compare(QLatin1String(day), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool StartsWithLongDay(const QString &text)
{
    for (const char *day : LongDayNames)
        if (text.startsWith(QLatin1String(day), Qt::CaseInsensitive))
            return true;
    return false;
}

int MonthNumber(QStringView text) // 13 when no name matches: an invalid date
{
    for (int m = 0; m < 12; ++m)
        if (text.compare(QLatin1String(ShortMonthNames[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    // QDate rejects month 13, so an unknown month name makes the whole date invalid.
    return 13;
}

int Number(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

QDate MakeDate(const QString &y, const QString &m, const QString &d, int yearBase)
{
    bool okY = false, okD = false;
    // yearBase turns RFC 850's two-digit year into a full one: "94" with base 1900 gives 1994.
    const int year = Number(y, &okY) + yearBase;
    const int day = Number(d, &okD);
    if (!okY || !okD)
        return {};
    return QDate(year, MonthNumber(m), day);
}

QString TrimLeft(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString TrimRight(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

// Steps shared by the two comma forms: cut at "gmt" and split into date text and time text.
bool SplitAtGmt(const QString &text, QString *dateText, QString *timeText)
{
    // The search ignores case, and everything from "gmt" on is dropped.
    const qsizetype gmt = text.toLower().indexOf(QLatin1String("gmt"));
    if (gmt < 0)
        return false;
    const QString rest = TrimRight(text.left(gmt));
    // The last blank splits the date from the time: "06 Nov 1994 08:49:37" gives time "08:49:37"
    // and date "06 Nov 1994". With no blank, the date text is empty and the date stays invalid.
    const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '));
    *timeText = rest.mid(blank + 1).left(20);
    *dateText = TrimRight(blank < 0 ? QString() : rest.left(blank)).left(20);
    return true;
}

// The form servers send today, "Sun, 06 Nov 1994 08:49:37 GMT", read by position without
// copies; nothing when the text has another shape (the general reading takes it then).
std::optional<QDateTime> ReadFixedForm(const QString &text)
{
    const QStringView t(text);
    // Offsets for "Sun, 06 Nov 1994 08:49:37 GMT": comma at 3, day at 5, month at 8, year at 12,
    // hour at 17, colons at 19 and 22, and "GMT" from 26.
    if (t.size() != 29 || t[3] != QLatin1Char(',') || t[4] != QLatin1Char(' ') || t[7] != QLatin1Char(' ')
        || t[11] != QLatin1Char(' ') || t[16] != QLatin1Char(' ') || t[19] != QLatin1Char(':')
        || t[22] != QLatin1Char(':') || t[25] != QLatin1Char(' ')
        || t.sliced(26).compare(QLatin1String("GMT"), Qt::CaseInsensitive) != 0 || !IsShortDay(t))
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype digits) {
        int value = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            // Returns -1 on a non-digit, so a failure in any field shows as a negative number.
            if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
                return -1;
            value = value * 10 + (t[i].unicode() - '0');
        }
        return value;
    };
    const int day = number(5, 2), year = number(12, 4), h = number(17, 2), m = number(20, 2), sec = number(23, 2);
    if (day < 0 || year < 0 || h < 0 || m < 0 || sec < 0)
        return std::nullopt;
    const QDate date(year, MonthNumber(t.sliced(8, 3)), day);
    const QTime time(h, m, sec);
    // A time of exactly midnight counts as unreadable, as the header declares.
    if (!date.isValid() || !time.isValid() || time == QTime(0, 0, 0))
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QTime ReadTime(const QString &text)
{
    // The time needs exactly three parts; QTime then rejects out-of-range values such as hour 25.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return {};
    bool okH = false, okM = false, okS = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM), s = parts[2].toInt(&okS);
    if (!okH || !okM || !okS)
        return {};
    return QTime(h, m, s);
}
} // namespace

QDateTime ParseHttpDate(const QString &input)
{
    if (const std::optional<QDateTime> fixed = ReadFixedForm(input))
        return *fixed;
    QString text = input;
    QDate date;
    QString timeText;
    // RFC 1123 has its comma at position 4, right after a three-letter day name.
    const qsizetype comma = text.indexOf(QLatin1Char(',')) + 1; // 1-based, 0 when none

    if (comma == 4) {
        if (!IsShortDay(text))
            return {};
        text = TrimLeft(text.mid(4));
        QString dateText;
        if (!SplitAtGmt(text, &dateText, &timeText))
            return {};
        // RFC 1123 date text "06 Nov 1994" is 11 characters: day at 0, month at 3, year at 7.
        if (dateText.size() == 11)
            date = MakeDate(dateText.mid(7, 4), dateText.mid(3, 3), dateText.mid(0, 2), 0);
    } else if (comma > 0) {
        if (!StartsWithLongDay(text))
            return {};
        text = TrimLeft(text.mid(comma));
        QString dateText;
        if (!SplitAtGmt(text, &dateText, &timeText))
            return {};
        // RFC 850 date text "06-Nov-94" is 9 characters, read at the same offsets with a two-digit
        // year.
        if (dateText.size() == 9)
            date = MakeDate(dateText.mid(7, 2), dateText.mid(3, 3), dateText.mid(0, 2), 1900);
    } else {
        if (!IsShortDay(text))
            return {};
        text = TrimLeft(text.mid(4));
        // asctime, e.g. "Nov  6 08:49:37 1994" once the day name is gone: eight characters
        // starting two before the first colon are cut out as the time, which leaves "Nov  6
        // 1994".
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const qsizetype start = qMax<qsizetype>(0, colon - 2);
            timeText = text.mid(start, 8);
            text.remove(start, 8);
        }
        const int month = MonthNumber(text.left(3));
        text = TrimLeft(text.mid(3));
        int day = 0, year = 0;
        // With no blank after the day, day and year stay 0, and QDate(0, month, 0) is invalid.
        if (const qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 0) {
            day = text.left(blank).toInt();
            text = TrimLeft(text.mid(blank + 1));
            year = text.toInt();
        }
        date = QDate(year, month, day);
    }

    const QTime time = ReadTime(timeText);
    if (!date.isValid() || !time.isValid() || time == QTime(0, 0, 0))
        return {};
    return QDateTime(date, time, Qt::UTC);
}
