/*
 * Checks AppendDownloadRecord against a temporary VELMORA_HOME, whose default category keeps
 * veldl.lst, one path per line, and veldl.url, the URL for the path on the same line. The fixture
 * points the variable at the temporary folder before each test and unsets it afterwards.
 */
#include "catalogue/appenddownloadrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AppendDownloadRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("VELMORA_HOME", Home.path().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    QByteArray Read(const char *name) const
    {
        QFile file(Home.filePath(QStringLiteral("Downloaded files/") + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void Write(const char *name, const QByteArray &content) const
    {
        QDir().mkpath(Home.filePath("Downloaded files"));
        QFile file(Home.filePath(QStringLiteral("Downloaded files/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir Home;
};

TEST_F(AppendDownloadRecordTest, StartsTheDefaultCategory)
{
    ASSERT_TRUE(AppendDownloadRecord("/data/a.zip", "http://h/a.zip"));
    // An empty URL still takes its own line in veldl.url, keeping the two files in step.
    ASSERT_TRUE(AppendDownloadRecord("/data/b.zip", ""));
    EXPECT_EQ(Read("veldl.lst"), "/data/a.zip\r\n/data/b.zip\r\n");
    EXPECT_EQ(Read("veldl.url"), "http://h/a.zip\r\n\r\n");
}

TEST_F(AppendDownloadRecordTest, UrlLinesFollowThePathLines)
{
    // With three path lines, a short URL file is padded with empty lines and a long one is cut, so
    // in both cases the new URL lands on line four beside /p/new.
    const std::pair<QByteArray, QByteArray> cases[] = {
        // fewer URL lines than paths: padded with empty ones
        {"http://h/1\r\n", "http://h/1\r\n\r\n\r\nhttp://h/new\r\n"},
        // more URL lines than paths: the surplus goes
        {"u1\r\nu2\r\nu3\r\nu4\r\nu5\r\n", "u1\r\nu2\r\nu3\r\nhttp://h/new\r\n"},
    };
    for (const auto &[urls, expected] : cases) {
        // The path file mixes CRLF and LF and lacks a final line break; the rewritten file ends
        // every line with CRLF.
        Write("veldl.lst", "/p/1\r\n/p/2\n/p/3");
        Write("veldl.url", urls);
        ASSERT_TRUE(AppendDownloadRecord("/p/new", "http://h/new"));
        EXPECT_EQ(Read("veldl.lst"), "/p/1\r\n/p/2\r\n/p/3\r\n/p/new\r\n");
        EXPECT_EQ(Read("veldl.url"), expected);
    }
}

TEST_F(AppendDownloadRecordTest, RefusesRecordsThatWouldSplitIntoTwoLines)
{
    QString error;
    EXPECT_FALSE(AppendDownloadRecord("/p/a\nb", "http://h/", &error));
    EXPECT_FALSE(AppendDownloadRecord("/p/a", "http://h/\r\nx", &error));
    EXPECT_FALSE(error.isEmpty());
    // Neither refused record creates the path file.
    EXPECT_EQ(Read("veldl.lst"), "<missing>");
}

TEST_F(AppendDownloadRecordTest, AFileThatCannotBeWrittenIsReported)
{
    QDir().mkpath(Home.filePath("Downloaded files/veldl.url"));   // a directory in the file's place
    QString error;
    EXPECT_FALSE(AppendDownloadRecord("/p/a", "http://h/a", &error));
    EXPECT_TRUE(error.contains("veldl.url")) << error.toStdString();
}

} // namespace
