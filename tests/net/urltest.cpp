#include "net/base64.h"
#include "net/url.h"

#include <gtest/gtest.h>

TEST(UrlDecode, DecodesUpperCaseEscapesInValueOrder)
{
    struct Row { const char *in, *out; } rows[] = {
        {"%41", "A"},
        {"%4a", "%4a"},          // lower-case hex is not an escape
        {"%2541", "A"},          // %25 yields "%", whose new escape %41 is decoded later
        {"%2520", "%20"},        // ...but a value already passed stays encoded
        {"%2525", "%25"},        // replaced text is not searched again for the same value
        {"%", "%"},
        {"%4", "%4"},
        {"a%20b%2Fc", "a b/c"},
        {"%%41", "%A"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(UrlDecode(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
}

TEST(Url, ParsesTheProgramsWay)
{
    struct Row {
        const char *url, *server; int port; const char *document, *user, *pass, *filename;
    } rows[] = {
        {"http://joe:secret@example.com:8080/dir/file.zip?x=1&y=2", "example.com", 8080, "/dir/file.zip?x=1&y=2",
         "joe", "secret", "file.zip"},
        {"http://example.com/dir/", "example.com", 80, "/dir/", "", "", "index.html"},
        {"http://example.com", "example.com", 80, "/", "", "", "index.html"},
        {"ftp://ftp.example.org/pub/a.tgz", "ftp.example.org", 80, "/pub/a.tgz", "", "", "a.tgz"},
        {"ftp://u:p@ss@host/x", "host", 80, "/x", "u", "p@ss", "x"},          // only the last "@" ends the user part
        {"https://host/path", "host", 443, "/path", "", "", "path"},
        {"HTTPS://u:p@host:8443", "host", 8443, "/", "u", "p", "index.html"},
        {"https://host:99999/a", "host", 443, "/a", "", "", "a"},             // out of range: the scheme's port
        {"gopher://host/path", "gopher", 80, "//host/path", "", "", "path"}, // other schemes are kept
        {"HTTP://Host:99999/a", "Host", 80, "/a", "", "", "a"},               // port out of range reads 80
        {"http://h/a?b/c", "h", 80, "/a?b/c", "", "", "c"},
        {"http://h/*?x", "h", 80, "/*?x", "", "", "index.html"},
        {"ftp://:@host/f", "host", 80, "/f", "", "", "f"},
        {"ftps://u:p@host/pub/f", "host", 80, "/pub/f", "u", "p", "f"},     // callers pick the FTP port
        {"FTPES://host:2121/f", "host", 2121, "/f", "", "", "f"},
        {"http://[::1]:8080/x", "::1", 8080, "/x", "", "", "x"},             // an IPv6 address in brackets
        {"ftp://u:p@[2001:db8::1]/pub/", "2001:db8::1", 80, "/pub/", "u", "p", "index.html"},
        {"http://[::1]:99999/", "::1", 80, "/", "", "", "index.html"},       // port out of range reads the default
        {"http://[::1/x", "[", 80, "/x", "", "", "x"},                        // no closing bracket: ":" ends the name
        {"", "", 80, "", "", "", ""},
    };
    for (const Row &r : rows) {
        TUrl u(QString::fromLatin1(r.url));
        EXPECT_EQ(u.Server, QLatin1String(r.server)) << r.url;
        EXPECT_EQ(u.Port, r.port) << r.url;
        EXPECT_EQ(u.Document, QLatin1String(r.document)) << r.url;
        EXPECT_EQ(u.Username, QLatin1String(r.user)) << r.url;
        EXPECT_EQ(u.Password, QLatin1String(r.pass)) << r.url;
        EXPECT_EQ(u.Filename(), QLatin1String(r.filename)) << r.url;
    }
}

TEST(Url, Composes)
{
    EXPECT_EQ(TUrl(QStringLiteral("http://host/a/b")).Url(), QStringLiteral("http://host/a/b"));
    EXPECT_EQ(TUrl(QStringLiteral("ftp://u:p@host:21/a")).Url(), QStringLiteral("http://u:p@host:21/a"));
    EXPECT_EQ(TUrl(QStringLiteral("http://u@host/a")).Url(), QStringLiteral("http://host/a")); // no password: no user part
    EXPECT_EQ(TUrl(QStringLiteral("http://[::1]:8080/x")).Url(), QStringLiteral("http://[::1]:8080/x"));
    EXPECT_EQ(TUrl(QStringLiteral("https://[2001:db8::1]/x")).Url(), QStringLiteral("https://[2001:db8::1]/x"));
    EXPECT_EQ(TUrl(QStringLiteral("https://host:443/a")).Url(), QStringLiteral("https://host/a"));
    EXPECT_EQ(TUrl(QStringLiteral("https://u:p@host:80/a")).Url(), QStringLiteral("https://u:p@host:80/a"));
    TUrl empty;
    EXPECT_EQ(empty.Url(), QString());
}

TEST(FtpScheme, NamesTheThreeFtpSchemesOnly)
{
    struct Row { const char *url, *scheme; } rows[] = {
        {"ftp://h/", "ftp"}, {"FTPS://h/", "ftps"}, {"ftpes://h/", "ftpes"},
        {"ftpx://h/", ""}, {"ftps:/h/", ""}, {"http://ftp://h/", ""}, {"sftp://h/", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FtpScheme(QString::fromLatin1(r.url)), QLatin1String(r.scheme)) << r.url;
}

TEST(Base64, PadsAsRfc2045)
{
    EXPECT_EQ(Base64Encode(QStringLiteral("abc")), QStringLiteral("YWJj"));
    EXPECT_EQ(Base64Encode(QStringLiteral("abcd")), QStringLiteral("YWJjZA=="));
    EXPECT_EQ(Base64Encode(QStringLiteral("user:pass")), QStringLiteral("dXNlcjpwYXNz"));
    EXPECT_EQ(Base64Encode(QString()), QString());
}

TEST(MaskUrlPasswords, HidesEveryPasswordInAText)
{
    struct Row { const char *in, *out; } rows[] = {
        {"ftp://bob:secret@host/pub/", "ftp://bob:***@host/pub/"},
        {"ftp://bob:p@ss:w@host:2121/in/", "ftp://bob:***@host:2121/in/"},   // "@" inside the password
        {"http://u:a@h/a redirected to http://v:b@h/b", "http://u:***@h/a redirected to http://v:***@h/b"},
        {"http://host:8080/a@b", "http://host:8080/a@b"},                      // "@" only in the path
        {"http://anon@host/", "http://anon@host/"},
        {"no url here", "no url here"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(MaskUrlPasswords(QString::fromLatin1(r.in)), QLatin1String(r.out)) << r.in;
}

TEST(UrlWithoutUserInfo, LeavesTheRequestTargetWithoutCredentials)
{
    struct Row { const char *in, *out; } rows[] = {
        {"http://bob:secret@host:8080/a/b?q", "http://host:8080/a/b?q"},
        {"ftp://bob:p@ss@host/pub/", "ftp://host/pub/"},                // "@" inside the password
        {"http://anon@host", "http://host"},
        {"http://host:8080/a@b", "http://host:8080/a@b"},              // "@" only in the path
        {"http://host/", "http://host/"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(UrlWithoutUserInfo(QString::fromLatin1(r.in)), QLatin1String(r.out)) << r.in;
}

TEST(Url, KeepsEscapesForTheRequestAndDecodesOnlyTheFileName)
{
    struct Row {
        const char *url, *raw, *document, *filename, *server, *pass;
    } rows[] = {
        {"http://h/a%3Fb.txt", "/a%3Fb.txt", "/a?b.txt", "ab.txt", "h", ""},        // an escaped "?" is no query
        {"http://h/100%25.txt", "/100%25.txt", "/100%.txt", "100%.txt", "h", ""},
        {"http://h/caf%E9.txt", "/caf%E9.txt", "/caf\xEF\xBF\xBD.txt", "caf\xC3\xA9.txt", "h", ""},   // byte E9 stays U+00E9
        {"http://h/caf%C3%A9.txt", "/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "caf\xC3\xA9.txt", "h", ""},
        {"http://h/d/f.zip#part2", "/d/f.zip", "/d/f.zip", "f.zip", "h", ""},      // a fragment is never part of it
        {"http://h/a%2Fb", "/a%2Fb", "/a/b", "a/b", "h", ""},                    // the queue makes "/" harmless
        {"http://u:p%40ss@h%2Ex/f", "/f", "/f", "f", "h.x", "p@ss"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        const TUrl u(QString::fromUtf8(r.url));
        EXPECT_EQ(u.RawDocument, QString::fromUtf8(r.raw));
        EXPECT_EQ(u.Document, QString::fromUtf8(r.document));
        EXPECT_EQ(u.Filename(), QString::fromUtf8(r.filename));
        EXPECT_EQ(u.Server, QString::fromUtf8(r.server));
        EXPECT_EQ(u.Password, QString::fromUtf8(r.pass));
    }
}

TEST(RemoveDotSegments, FollowsRfc3986)
{
    struct Row { const char *in, *out; } rows[] = {
        {"/a/b/../c/x", "/a/c/x"}, {"/a/./b", "/a/b"}, {"/a/b/..", "/a/"}, {"/../../x", "/x"},
        {"/a/b/.", "/a/b/"}, {"/a//b", "/a//b"}, {"/a/../b?x=/../y", "/b?x=/../y"}, {"/..a/b.", "/..a/b."},
    };
    for (const Row &r : rows)
        EXPECT_EQ(RemoveDotSegments(QLatin1String(r.in)), QLatin1String(r.out)) << r.in;
}
