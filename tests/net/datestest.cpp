#include "net/dates.h"

#include <gtest/gtest.h>

// HTTP dates are GMT, whatever the local zone (here five hours behind it).
TEST(ParseHttpDate, ReadsTheThreeFormsAsUtc)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "XST5");
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    for (const char *text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "sun, 06 nov 1994 08:49:37 gmt"})
        EXPECT_EQ(ParseHttpDate(QString::fromLatin1(text)).toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << text;
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
}

TEST(ParseHttpDate, UnreadableGivesZero)
{
    for (const char *text : {
             "Sun, 06 Nov 1994 00:00:00 GMT",  // a time of 0 counts as unread
             "Sun, 06 Nov 1994 08:49:37",      // no GMT
             "Sun, 06 Nov 94 08:49:37 GMT",    // two-digit year in the first form
             "Xyz, 06 Nov 1994 08:49:37 GMT",  // not a day name
             "Sun, 06 Foo 1994 08:49:37 GMT",  // month 13
             "Sun, 31 Feb 1994 08:49:37 GMT",
             "Sun, 06 Nov 1994 25:49:37 GMT",  // no such hour
             "Sun, 06 Nov 19x4 08:49:37 GMT",
             "Funday, 06-Nov-94 08:49:37 GMT",
             "Sun Nov 6 1994",
             "", ",", "Sun,", "Sun, GMT", "Sun"}) {
        EXPECT_FALSE(ParseHttpDate(QString::fromLatin1(text)).isValid()) << text;
    }
}
