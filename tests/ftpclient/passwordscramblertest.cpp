/*
 * Checks ScramblePassword and UnscramblePassword. Scrambling writes each UTF-8 byte of the
 * password as a decimal number followed by a comma. Unscrambling with the same key gives the text
 * back, and damaged text comes back empty.
 */
#include "ftpclient/passwordscrambler.h"

#include <gtest/gtest.h>

TEST(PasswordScrambler, FixedVectors)
{
    struct TCase { const char *Password, *Key, *Scrambled; };
    // Read from these vectors, each byte is XORed with the key byte at its position, with the key
    // repeating and left out when empty, and then 17 plus its position is added: "aaaa" with "ab"
    // gives 0+17, 3+18, 0+19, 3+20.
    const TCase cases[] = {
        {"", "bob", ""},
        {"ab", "bob", "20,31,"},            // 'a'^'b' = 3 (+17), 'b'^'o' = 13 (+18)
        {"A", "", "82,"},                   // no key: bytes as they are
        {"aaaa", "ab", "17,21,19,23,"},     // the key repeats: 0,3,0,3
        {"\xc3\xa9", "", "212,187,"},      // UTF-8 bytes
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(ScramblePassword(QString::fromUtf8(c.Password), QString::fromUtf8(c.Key)), c.Scrambled) << c.Password;
        EXPECT_EQ(UnscramblePassword(c.Scrambled, QString::fromUtf8(c.Key)), QString::fromUtf8(c.Password)) << c.Scrambled;
    }
}

TEST(PasswordScrambler, RoundTripsOnlyWithTheSameKey)
{
    const QString passwords[] = {"x", "pass word with, comma", QString(300, QLatin1Char('z')), "p\u00e4ss@\u4e2d"};
    for (const QString &p : passwords) {
        const QString s = ScramblePassword(p, "alice");
        EXPECT_TRUE(s.endsWith(','));
        EXPECT_EQ(UnscramblePassword(s, "alice"), p);
        EXPECT_NE(UnscramblePassword(s, "bob"), p);
        EXPECT_EQ(UnscramblePassword(ScramblePassword(p)), p);   // the current user's key
    }
}

TEST(PasswordScrambler, DamagedTextGivesEmpty)
{
    for (const char *bad : {"abc,", "16,", "999,", "20,,31,", "-5,", "20;31,"})
        EXPECT_EQ(UnscramblePassword(bad, "bob"), QString()) << bad;
    EXPECT_EQ(UnscramblePassword("20,31", "bob"), "ab");   // a missing final "," is tolerated
}
