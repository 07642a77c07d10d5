// The add-download dialog's input, checked before a job is made of it.
#include "queue/addinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(AddInput, SplitsUrlsAndRefusesWhatIsNoUrl)
{
    struct TCase
    {
        const char *Text;
        QStringList Urls;
        const char *ErrorPart;   // empty: accepted
    };
    // Case, then expected URLs, then a piece of the expected error.
    const TCase cases[] = {
        {"http://a.example/x", {"http://a.example/x"}, ""},
        {"  http://a.example/1\nhttp://a.example/2\r\n\nftp://b.example/3 https://c.example/4\t",
         {"http://a.example/1", "http://a.example/2", "ftp://b.example/3", "https://c.example/4"}, ""},
        {"127.0.0.1:18080/hello.txt", {"http://127.0.0.1:18080/hello.txt"}, ""},
        {"example.com/file.iso", {"http://example.com/file.iso"}, ""},
        {"example.com", {"http://example.com"}, ""},
        {"localhost:8080", {"http://localhost:8080"}, ""},
        {"[::1]:8080/a", {"http://[::1]:8080/a"}, ""},
        {"FTPES://u:p@host.example/d/", {"FTPES://u:p@host.example/d/"}, ""},
        {"hello", {}, "\"hello\" is not a URL"},
        {"http://a.example/1 not-a-url", {}, "\"not-a-url\" is not a URL"},
        {"Some words here", {}, "is not a URL"},
        {"mailto:me@example.org", {}, "is not a URL"},
        {"file:///etc/passwd", {}, "the scheme must be"},
        {"javascript://x.example/", {}, "the scheme must be"},
        {"http://", {}, "names no server"},
        {"http:///path", {}, "names no server"},
        {"", {}, "Enter the URL"},
        {" \n ", {}, "Enter the URL"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // The result carries either the split URLs or an error, never both in these cases.
        const TUrlsCheck got = TAddInput::SplitUrls(QString::fromUtf8(c.Text));
        EXPECT_EQ(got.Urls, c.Urls);
        if (*c.ErrorPart)
            EXPECT_TRUE(got.Error.contains(QLatin1String(c.ErrorPart))) << got.Error.toStdString();
        else
            EXPECT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
    }
    // A URL of over nine thousand characters is refused; only that some error is given is checked,
    // not its wording.
    EXPECT_FALSE(TAddInput::SplitUrls(QStringLiteral("http://a.example/") + QString(9000, QLatin1Char('x'))).Error.isEmpty());
}

// CheckDestDir expands "~" and "~/" against the home passed in, not the process environment, and
// "~user" is treated as a relative path. A good path is normalised, created when missing, proved
// writable by a probe file that is removed again, and returned in Dir; on any error Dir stays
// empty.
TEST(AddInput, DestinationIsAbsoluteWritableAndTildeIsHome)
{
    QTemporaryDir home;
    const QString h = home.path();
    // A regular file, used both as a destination and as a would-be parent directory.
    QFile(h + QStringLiteral("/file")).open(QIODevice::WriteOnly);
    struct TCase
    {
        QString Text, Dir;
        const char *ErrorPart;
    };
    // "/a/../b/" collapses to "/b" without a trailing slash.
    const TCase cases[] = {
        {QStringLiteral("~"), h, ""},
        {QStringLiteral("~/Downloads/tilde"), h + QStringLiteral("/Downloads/tilde"), ""},
        {h + QStringLiteral("/a/../b/"), h + QStringLiteral("/b"), ""},
        {QStringLiteral("relative dir"), {}, "is a relative path"},
        {QStringLiteral("~user/x"), {}, "is a relative path"},
        {QString(), {}, "Enter the destination"},
        {h + QStringLiteral("/file"), {}, "is a file"},
        {h + QStringLiteral("/file/sub"), {}, "cannot be created"},
        {QStringLiteral("/proc/velmora-none"), {}, "cannot be created"},
        {QStringLiteral("/proc"), {}, "cannot be written"},   // not even for root
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // The home argument is the temporary directory, so no real home is touched.
        const TDirCheck got = TAddInput::CheckDestDir(c.Text, h);
        if (*c.ErrorPart) {
            EXPECT_TRUE(got.Error.contains(QLatin1String(c.ErrorPart))) << got.Error.toStdString();
            EXPECT_TRUE(got.Dir.isEmpty());
        } else {
            EXPECT_EQ(got.Dir, c.Dir);
            EXPECT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
            // Every accepted destination exists as a directory once the check returns.
            EXPECT_TRUE(QFileInfo(got.Dir).isDir());
        }
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("~")));   // no literal "~" folder where we run
    EXPECT_EQ(QDir(h + QStringLiteral("/Downloads/tilde")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());   // the probe file goes again
}

} // namespace
