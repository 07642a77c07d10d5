// Answer header fields read from servers: suggested file names, Retry-After and Digest challenges.
#include "net/contentdisposition.h"
#include "net/digestauth.h"
#include "net/retryafter.h"

#include <gtest/gtest.h>

TEST(ContentDisposition, NamesTheFile)
{
    // The rows are C strings, so the header bytes go in unchanged. The extended filename* form is
    // found in any case and after or before the plain one, and its language part is ignored. A
    // backslash inside quotes escapes the next character, and an unterminated quote keeps the text
    // up to the end.
    const struct { const char *header; const char *name; } rows[] = {
        {"attachment; filename=\"a.zip\"", "a.zip"},
        {"inline; filename=plain.txt", "plain.txt"},
        {"attachment;filename=\"quote\\\"d.txt\"", "quote\"d.txt"},
        // The extended form wins wherever it stands, and its percent-escapes are UTF-8.
        {"attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf; filename=\"EURO rates.pdf\"", "\u20ac rates.pdf"},
        {"attachment; filename=\"EURO rates.pdf\"; FILENAME*=utf-8'en'%E2%82%AC%20rates.pdf", "\u20ac rates.pdf"},
        {"attachment; filename*=iso-8859-1''%E9t%E9.txt", "\u00e9t\u00e9.txt"},
        // An extended value we cannot read leaves the plain one.
        {"attachment; filename*=koi8-r''%C1.txt; filename=y.txt", "y.txt"},
        {"attachment; filename*=UTF-8''%FF%FE.txt; filename=y.txt", "y.txt"},
        // UTF-8 in the plain form, as servers send it.
        {"attachment; filename=\"caf\xc3\xa9.txt\"", "caf\u00e9.txt"},
        {"attachment; filename=\"caf\xe9.txt\"", "caf\u00e9.txt"},
        {"attachment", ""},
        {"attachment; filename=\"\"", ""},
        {"attachment; size=12", ""},
        {"", ""},
        {"attachment; filename=\"unterminated", "unterminated"},
    };
    // An empty expected name means the header offers none, so callers must handle an empty result;
    // a failing row prints its header.
    for (const auto &row : rows)
        EXPECT_EQ(SuggestedFileName(QByteArrayView(row.header)), QString::fromUtf8(row.name)) << row.header;
}

// SafeLocalFileName keeps only the part after the last slash or backslash, drops outer blanks and
// leading dots, and removes control and direction-override characters. A name left with nothing,
// such as "dir/" or "...", becomes empty.
TEST(ContentDisposition, SafeLocalFileName)
{
    const struct { QString in, out; } rows[] = {
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"dir/", ""},
        {".bashrc", "bashrc"},
        {"...", ""},
        {"  . hidden.txt ", "hidden.txt"},
        {QString::fromUtf8("a\x01" "b\nc\x7f.txt"), "abc.txt"},
        {QString::fromUtf8("evil\u202etxt.exe"), "eviltxt.exe"},
        {"report (final).pdf", "report (final).pdf"},
        {"", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SafeLocalFileName(row.in), row.out) << row.in.toStdString();

    // At most 255 bytes, the extension kept, never a broken character.
    const QString longAscii = SafeLocalFileName(QString(300, QLatin1Char('a')) + ".zip");
    // 300 letters plus ".zip" make 304 bytes; the result must be exactly 255, so the stem is cut
    // to 251 letters and the extension stays.
    EXPECT_EQ(longAscii.toUtf8().size(), 255);
    EXPECT_TRUE(longAscii.endsWith(".zip"));
    // Each é takes two UTF-8 bytes and the emoji four, so a cut at 255 bytes can fall inside a
    // character; the check is LE because the cut moves back to a character boundary.
    const QString longWide = SafeLocalFileName(QString(200, QChar(0x00e9)) + QString::fromUtf8("\U0001F600.txt"));
    EXPECT_LE(longWide.toUtf8().size(), 255);
    EXPECT_TRUE(longWide.endsWith(".txt"));
    // Decoding the result's UTF-8 gives back the same string only if no half character remains.
    EXPECT_EQ(QString::fromUtf8(longWide.toUtf8()), longWide);
    // A hundred emoji are 400 UTF-8 bytes and 200 UTF-16 units, one surrogate pair each, so the
    // cut must not leave the first half of a pair at the end.
    const QString longEmoji = SafeLocalFileName(QString::fromUtf8("\U0001F600").repeated(100));
    EXPECT_LE(longEmoji.toUtf8().size(), 255);
    EXPECT_FALSE(longEmoji.back().isHighSurrogate());
}

TEST(RetryAfter, SecondsOrDateCappedAtAnHour)
{
    // Now is set in UTC so the GMT dates below compare without an offset: five minutes ahead gives
    // 300, an hour back gives 0, and a day ahead is capped to 3600.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0, 0), Qt::UTC);
    // Blanks around a number are allowed. Seconds over the hour and a number too large for qint64
    // are both capped at 3600 rather than refused.
    const struct { const char *value; qint64 seconds; } rows[] = {
        {"120", 120}, {" 0 ", 0}, {"7200", 3600}, {"99999999999999999999", 3600},
        {"Thu, 17 Dec 2026 12:05:00 GMT", 300},
        {"Thu, 17 Dec 2026 11:00:00 GMT", 0},   // already past: at once
        {"Fri, 18 Dec 2026 12:00:00 GMT", 3600},
    };
    for (const auto &row : rows)
        EXPECT_EQ(RetryAfterSeconds(row.value, now), std::optional<qint64>(row.seconds)) << row.value;
    // Negative and fractional numbers, words and a date without a time give an empty optional, not
    // zero.
    for (const char *bad : {"", "-5", "1.5", "soon", "Thu, 17 Dec 2026"})
        EXPECT_FALSE(RetryAfterSeconds(bad, now).has_value()) << bad;
}

// The worked examples of RFC 7616 (SHA-256 and MD5 on one challenge) and RFC 2617.
TEST(DigestAuth, AnswersTheStandardExamples)
{
    const QByteArray rfc7616 =
        "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=%1, "
        "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    const QByteArray cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    // Both rows answer the same challenge text; only the algorithm put in for %1 differs.
    const struct { const char *algorithm, *response; } rows[] = {
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
    };
    for (const auto &row : rows) {
        const auto list = TDigestChallenge::Parse({QByteArray(rfc7616).replace("%1", row.algorithm)});
        ASSERT_EQ(list.size(), 1) << row.algorithm;
        const QByteArray answer = list[0].Answer("Mufasa", "Circle of Life", "GET", "/dir/index.html", 1, cnonce);
        EXPECT_TRUE(answer.contains(QByteArray("response=\"") + row.response + '"')) << answer.constData();
        // The server offers auth and auth-int; the answer picks auth, and the opaque value is sent
        // back unchanged.
        EXPECT_TRUE(answer.contains("qop=auth, nc=00000001, cnonce=\"" + cnonce + '"')) << answer.constData();
        EXPECT_TRUE(answer.contains("opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"")) << answer.constData();
        // The password only feeds the hash and never appears in the header.
        EXPECT_FALSE(answer.contains("Circle")) << answer.constData();
    }

    // This challenge has no algorithm value and is answered as MD5.
    const auto rfc2617 = TDigestChallenge::Parse({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                                  "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                                  "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
    ASSERT_EQ(rfc2617.size(), 1);
    EXPECT_TRUE(rfc2617[0].Answer("Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1, "0a4f113b")
                    .contains("response=\"6629fae49393a05397450978507c4ef1\""));
}

TEST(DigestAuth, PicksWhatItCanAnswer)
{
    // Parse takes every header value and returns only the challenges it can answer, ordered by
    // strength rather than by header order. A Digest challenge is also found between other schemes
    // in one value, and broken input yields nothing.
    const struct { QList<QByteArray> headers; QList<TDigestChallenge::TAlgorithm> algorithms; } rows[] = {
        // Strongest first, whether in one header or several.
        {{"Digest realm=\"r\", nonce=\"n1\", algorithm=MD5, qop=\"auth\"",
          "Digest realm=\"r\", nonce=\"n2\", algorithm=SHA-256, qop=\"auth\""},
         {TDigestChallenge::TAlgorithm::Sha256, TDigestChallenge::TAlgorithm::Md5}},
        {{"Basic realm=\"b\", Digest realm=\"r\", nonce=\"n\", qop=\"auth\", Negotiate"},
         {TDigestChallenge::TAlgorithm::Md5}},
        {{"Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess"}, {TDigestChallenge::TAlgorithm::Md5Sess}},
        // Left out: auth-int only, an unknown algorithm, no nonce, another scheme.
        {{"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\""}, {}},
        {{"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"}, {}},
        {{"Digest realm=\"r\", qop=\"auth\""}, {}},
        {{"Basic realm=\"r\""}, {}},
        {{"", "Digest", "Digest ,,,= \"\\"}, {}},
    };
    for (const auto &row : rows) {
        const auto list = TDigestChallenge::Parse(row.headers);
        QList<TDigestChallenge::TAlgorithm> algorithms;
        for (const auto &challenge : list)
            algorithms.append(challenge.Algorithm);
        EXPECT_EQ(algorithms, row.algorithms) << row.headers.join(" | ").constData();
    }
    // The stale flag is read in any case.
    const auto stale = TDigestChallenge::Parse({"Digest realm=\"r\", nonce=\"n\", stale=TRUE"});
    ASSERT_EQ(stale.size(), 1);
    EXPECT_TRUE(stale[0].Stale);
    // Without qop the older form is answered: no nc or cnonce.
    EXPECT_FALSE(stale[0].Answer("u", "p", "GET", "/", 1, "c").contains("nc="));
    // A quote in the user name cannot end the field early.
    EXPECT_TRUE(stale[0].Answer("a\"b", "p", "GET", "/", 1, "c").contains("username=\"a\\\"b\""));
}
