/*
 * Checks that FormatIntegerStr puts commas every three digits from the right, trims surrounding
 * spaces, and leaves empty text empty.
 */
#include "platform/formatinteger.h"

#include <gtest/gtest.h>

TEST(FormatIntegerStr, GroupsByThree)
{
    struct Row { const char *in, *out; } rows[] = {
        {"1234567", "1,234,567"}, {" 1234 ", "1,234"}, {"123", "123"}, {"", ""}, {"123456", "123,456"}, {"0", "0"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FormatIntegerStr(QString::fromLatin1(r.in)), QLatin1String(r.out)) << r.in;
}
