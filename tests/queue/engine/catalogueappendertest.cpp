#include "enginefixture.h"

#include "catalogue/appenddownloadrecord.h"
#include "catalogue/catalogueappender.h"

#include <sys/stat.h>

namespace {
ino_t Inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

// Catalogue files that are in step get appended in place; others are evened out first.
TEST_F(EngineTest, CatalogueAppenderKeepsBothFilesInStep)
{
    const QString lst = DefaultCategoryDir() + "veldl.lst", url = DefaultCategoryDir() + "veldl.url";
    struct TCase
    {
        const char *Question;
        QByteArray Paths, Urls;
        QByteArray PathsAfter, UrlsAfter;
        bool InPlace;
    };
    const TCase cases[] = {
        {"files in step: appended without rewriting?", "/a\r\n", "u:a\r\n", "/a\r\n/n\r\n", "u:a\r\nu:n\r\n", true},
        {"URL file shorter: padded?", "/a\r\n/b\r\n", "u:a\r\n", "/a\r\n/b\r\n/n\r\n", "u:a\r\n\r\nu:n\r\n", false},
        {"URL file longer: cut?", "/a\r\n", "u:a\r\nu:b\r\n", "/a\r\n/n\r\n", "u:a\r\nu:n\r\n", false},
        {"last line without its end: not glued to the new one?", "/a", "u:a", "/a\r\n/n\r\n", "u:a\r\nu:n\r\n", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Question);
        WriteFile(lst, c.Paths);
        WriteFile(url, c.Urls);
        const ino_t before = Inode(lst);
        TCatalogueAppender appender;
        QString error;
        ASSERT_TRUE(appender.Append("/n", "u:n", &error)) << error.toStdString();
        EXPECT_EQ(ReadFile(lst), c.PathsAfter);
        EXPECT_EQ(ReadFile(url), c.UrlsAfter);
        EXPECT_EQ(Inode(lst) == before, c.InPlace);
        // Once in step, the next record goes in place.
        const ino_t settled = Inode(lst);
        ASSERT_TRUE(appender.Append("/m", "u:m"));
        EXPECT_EQ(Inode(lst), settled);
        EXPECT_TRUE(ReadFile(url).endsWith("u:n\r\nu:m\r\n"));
    }
}

TEST_F(EngineTest, CatalogueAppenderNoticesAnotherWriter)
{
    const QString lst = DefaultCategoryDir() + "veldl.lst", url = DefaultCategoryDir() + "veldl.url";
    TCatalogueAppender appender;
    ASSERT_TRUE(appender.Append("/a", "u:a"));   // creates the files
    ASSERT_TRUE(appender.Append("/b", "u:b"));
    // Someone else adds a path without its URL (an older program, a crash between the two writes).
    QFile file(lst);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("/x\r\n");
    file.close();
    ASSERT_TRUE(appender.Append("/c", "u:c"));
    EXPECT_EQ(ReadFile(lst), "/a\r\n/b\r\n/x\r\n/c\r\n");
    EXPECT_EQ(ReadFile(url), "u:a\r\nu:b\r\n\r\nu:c\r\n");
    QString error;
    EXPECT_FALSE(appender.Append("/d\n/e", "u:d", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(lst), "/a\r\n/b\r\n/x\r\n/c\r\n");
}

TEST_F(EngineTest, CatalogueAppenderStoresABurstInOneAppend)
{
    const QString lst = DefaultCategoryDir() + "veldl.lst", url = DefaultCategoryDir() + "veldl.url";
    TCatalogueAppender appender;
    ASSERT_TRUE(appender.Append("/a", "u:a"));
    const ino_t created = Inode(lst);
    QString error;
    ASSERT_TRUE(appender.Add("/b", "u:b"));
    ASSERT_TRUE(appender.Add("/c", "u:c"));
    EXPECT_FALSE(appender.Add("/d\n/e", "u:d", &error));   // refused at once, the others still go
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(lst), "/a\r\n");
    ASSERT_TRUE(appender.Flush(&error)) << error.toStdString();
    EXPECT_FALSE(appender.HasPending());
    EXPECT_EQ(ReadFile(lst), "/a\r\n/b\r\n/c\r\n");
    EXPECT_EQ(ReadFile(url), "u:a\r\nu:b\r\nu:c\r\n");
    EXPECT_EQ(Inode(lst), created);

    // Files out of step: the first record evens them out, the rest follow it.
    WriteFile(url, "u:a\r\n");
    ASSERT_TRUE(appender.Add("/f", "u:f"));
    ASSERT_TRUE(appender.Add("/g", "u:g"));
    ASSERT_TRUE(appender.Flush());
    EXPECT_EQ(ReadFile(lst), "/a\r\n/b\r\n/c\r\n/f\r\n/g\r\n");
    EXPECT_EQ(ReadFile(url), "u:a\r\n\r\n\r\nu:f\r\nu:g\r\n");
}

// The first records of all go in like any others, the files made on the way.
TEST_F(EngineTest, CatalogueAppenderMakesBothFilesOnFirstUse)
{
    const QString lst = DefaultCategoryDir() + "veldl.lst", url = DefaultCategoryDir() + "veldl.url";
    QFile::remove(lst);
    QFile::remove(url);
    TCatalogueAppender appender;
    ASSERT_TRUE(appender.Add("/a", "u:a"));
    ASSERT_TRUE(appender.Add("/b", "u:b"));
    QString error;
    ASSERT_TRUE(appender.Flush(&error)) << error.toStdString();
    EXPECT_EQ(ReadFile(lst), "/a\r\n/b\r\n");
    EXPECT_EQ(ReadFile(url), "u:a\r\nu:b\r\n");
    ASSERT_TRUE(appender.Append("/c", "u:c"));
    EXPECT_EQ(ReadFile(url), "u:a\r\nu:b\r\nu:c\r\n");
}
