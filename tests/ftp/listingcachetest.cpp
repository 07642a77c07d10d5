/*
 * Tests the on-disk listing cache inside a temporary home directory, which the fixture sets
 * through an environment variable before starting the cache there. StartOn shifts the shared clock
 * so a chosen day becomes today, and Write sets a file's modification time, so freshness and Purge
 * can be tested on fixed dates. Other tests check how server, user and directory fold into a file
 * name, the text format byte for byte and on reload, and that broken files fail without touching
 * the caller's lists. TearDown resets the clock offset and the variable for the tests that follow.
 */
#include "ftp/listingcache.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Times at noon keep each row well away from midnight, so only the calendar date differs between
// written and today.
QDateTime Noon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

class ListingCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, the test stops here instead of pointing
        // the cache at an empty path.
        ASSERT_TRUE(FHome.isValid());
        qputenv("VELMORA_HOME", FHome.path().toUtf8());
        // Start runs after the variable is set, so Dir resolves inside the temporary home.
        // HostileDirectoryStaysInsideTheCache relies on this when it expects only ftpcache there.
        TListingCache::Start();
    }
    void TearDown() override
    {
        TClock::SetOffsetSeconds(0);
        qunsetenv("VELMORA_HOME");
    }
    // Makes "today" the given day and restarts the cache on it.
    static void StartOn(const QDateTime &now)
    {
        // The offset is the number of seconds from the real now to the wanted time, so the clock
        // reads that time. Start is then called again so the cache works from the new day.
        TClock::SetOffsetSeconds(QDateTime::currentDateTime().secsTo(now));
        TListingCache::Start();
    }
    static QString Path(const QString &name) { return TListingCache::Dir() + u'/' + name; }
    static void Write(const QString &name, const QByteArray &content, const QDateTime &modified)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.flush();  // before the time is set: a later flush would change it again
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QTemporaryDir FHome;
};

} // namespace

// Any case of "anonymous" or "ftp" leaves the user out, and other users go in parentheses after
// the server. In the directory, "/" and "\" become "-" and ":", "*", "?" and '"' become "~". So
// "/pub/linux" becomes "ftp.host--pub-linux", with ".cached" for directories and ".cachef" for
// files.
TEST_F(ListingCache, NamesFilesByServerUserAndDirectory)
{
    struct Row { const char *server, *user, *dir, *name; } rows[] = {
        {"ftp.host", "anonymous", "/pub/linux", "ftp.host--pub-linux"},
        {"ftp.host", "bob", "/pub/linux", "ftp.host(bob)--pub-linux"},
        {"ftp.host", "FTP", "/", "ftp.host--"},                   // anonymous names in any case
        {"h", "Anonymous", "\\a:b*c?d\"e", "h--a~b~c~d~e"},
        {"h", "ftp", "/../../etc", "h--..-..-etc"},              // no separator survives
    };
    for (const Row &r : rows) {
        const QString server = QString::fromUtf8(r.server), user = QString::fromUtf8(r.user),
                      dir = QString::fromUtf8(r.dir), name = QString::fromUtf8(r.name);
        EXPECT_EQ(TListingCache::DirectoriesFile(server, user, dir), name + QLatin1String(".cached")) << r.dir;
        EXPECT_EQ(TListingCache::FilesFile(server, user, dir), name + QLatin1String(".cachef")) << r.dir;
    }
}

// Every name made from a hostile directory, including ones with "..", a NUL or CR and LF, must
// save as a plain file in the cache directory itself.
TEST_F(ListingCache, HostileDirectoryStaysInsideTheCache)
{
    const QString dirs[] = {QStringLiteral(".."), QStringLiteral("/../../../x"), QStringLiteral("..\\..\\x"),
                            QStringLiteral("/a") + QChar(0) + QStringLiteral("/b"), QStringLiteral("\n/\r")};
    for (const QString &dir : dirs) {
        const QString name = TListingCache::FilesFile(QStringLiteral("h"), QStringLiteral("ftp"), dir);
        ASSERT_TRUE(TListingCache::SaveCachedListing(name, {QStringLiteral("f")}, TMFtpFileInfoList()));
        EXPECT_TRUE(QDir(TListingCache::Dir()).entryList(QDir::Files).contains(name)) << name.toStdString();
    }
    // Afterwards the home holds nothing but the ftpcache folder, so no save escaped the cache
    // directory.
    EXPECT_EQ(QDir(FHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("ftpcache")});
}

// The file format is a count line, then for each entry its name, attributes, date, size, link and
// description, each ended by CR LF. This is not the order Add takes its arguments in.
TEST_F(ListingCache, SavesAndLoadsTheTextFormat)
{
    QStringList names{QStringLiteral("read me.txt"), QStringLiteral("odd\nname\r")};
    TMFtpFileInfoList info;
    info.Add(QStringLiteral("-rw-r--r--"), QStringLiteral("1/12/98 00:00"), QString(), QString(), QStringLiteral("512"));
    info.Add(QStringLiteral("lrwxrwxrwx"), QStringLiteral("3/5/24 09:30"), QStringLiteral("desc"),
             QStringLiteral("-> x"), QStringLiteral("7"));
    ASSERT_TRUE(TListingCache::SaveCachedListing(QStringLiteral("a.cachef"), names, info));

    QFile file(Path(QStringLiteral("a.cachef")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("2\r\n"
                                         "read me.txt\r\n-rw-r--r--\r\n1/12/98 00:00\r\n512\r\n\r\n\r\n"
                                         "odd\nname\r\r\nlrwxrwxrwx\r\n3/5/24 09:30\r\n7\r\n-> x\r\ndesc\r\n"));

    // The list starts with "stale" to show that loading replaces its contents instead of
    // appending.
    QStringList loaded{QStringLiteral("stale")};
    TMFtpFileInfoList loadedInfo;
    ASSERT_TRUE(TListingCache::LoadCachedListing(QStringLiteral("a.cachef"), loaded, loadedInfo, 7));
    EXPECT_EQ(loaded, names);  // a lone CR or LF in a name does not split it
    ASSERT_EQ(loadedInfo.Count(), 2);
    for (int column = TMFtpFileInfoList::colExtra; column <= TMFtpFileInfoList::colDescription; ++column)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(loadedInfo.Get(i, column), info.Get(i, column)) << i << " " << column;
}

TEST_F(ListingCache, EmptyListingIsOneLine)
{
    // An empty listing saves as just the count line "0\r\n". Loading it clears both lists, as the
    // prefilled "old" entry and the one info row show.
    ASSERT_TRUE(TListingCache::SaveCachedListing(QStringLiteral("e.cached"), {}, TMFtpFileInfoList()));
    QFile file(Path(QStringLiteral("e.cached")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("0\r\n"));

    QStringList names{QStringLiteral("old")};
    TMFtpFileInfoList info;
    info.Add(QStringLiteral("a"), QString(), QString(), QString(), QString());
    ASSERT_TRUE(TListingCache::LoadCachedListing(QStringLiteral("e.cached"), names, info, 7));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(info.Count(), 0);
}

TEST_F(ListingCache, BadFilesFailAndLeaveTheListsAlone)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Each content must make Load return false. Expiry 0 is passed so that age never decides the
    // result, and names must still hold "kept".
    struct Row { const char *why; QByteArray content; } rows[] = {
        {"entries missing", "2\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
        {"count not a number", "x\r\n"},
        {"negative count", "-1\r\n"},
        {"count far beyond the file", "999999999999\r\na\r\n"},
        {"empty file", ""},
    };
    for (const Row &r : rows) {
        Write(QStringLiteral("b.cachef"), r.content, now);
        QStringList names{QStringLiteral("kept")};
        TMFtpFileInfoList info;
        EXPECT_FALSE(TListingCache::LoadCachedListing(QStringLiteral("b.cachef"), names, info, 0)) << r.why;
        EXPECT_EQ(names, QStringList{QStringLiteral("kept")}) << r.why;
    }
    QStringList names;
    TMFtpFileInfoList info;
    // A file that does not exist fails the same way.
    EXPECT_FALSE(TListingCache::LoadCachedListing(QStringLiteral("missing.cachef"), names, info, 0));
}

TEST_F(ListingCache, FreshnessComparesDateNumbers)
{
    // These rows fix the outcomes. Written on Jan 30 with expiry 7, a listing is fresh on Jan 31
    // but stale on Feb 1, only two days later. Written on Jan 10, it is fresh on Jan 16 and stale
    // on Jan 17. Expiry 0 stays fresh after years.
    struct Row { const char *why; QDateTime written, today; int expiry; bool fresh; } rows[] = {
        {"a day later", Noon(2024, 1, 30), Noon(2024, 1, 31), 7, true},
        {"30th + 7 is past the 1st of next month", Noon(2024, 1, 30), Noon(2024, 2, 1), 7, false},
        {"six days", Noon(2024, 1, 10), Noon(2024, 1, 16), 7, true},
        {"seven days", Noon(2024, 1, 10), Noon(2024, 1, 17), 7, false},
        {"expiry 0 never expires", Noon(2020, 1, 1), Noon(2024, 6, 1), 0, true},
    };
    for (const Row &r : rows) {
        // The file is rewritten with its date before StartOn moves today, so each row sets both
        // times afresh.
        Write(QStringLiteral("c.cached"), "0\r\n", r.written);
        StartOn(r.today);
        QStringList names;
        TMFtpFileInfoList info;
        EXPECT_EQ(TListingCache::LoadCachedListing(QStringLiteral("c.cached"), names, info, r.expiry), r.fresh)
            << r.why;
    }
}

TEST_F(ListingCache, PurgeRemovesOldAndFutureCacheFiles)
{
    // With today as Mar 10, files from Mar 5 and Mar 10 stay, while Mar 4 and Mar 11 go. Only
    // names matching "*.cache?" are considered, so two files are removed.
    StartOn(Noon(2024, 3, 10));
    struct Row { const char *name; QDateTime modified; bool kept; } rows[] = {
        {"today.cached", Noon(2024, 3, 10), true},
        {"five.cachef", Noon(2024, 3, 5), true},
        {"six.cached", Noon(2024, 3, 4), false},
        {"tomorrow.cachef", Noon(2024, 3, 11), false},
        {"notes.txt", Noon(2024, 1, 1), true},   // not a cache file
        {"old.cache", Noon(2024, 1, 1), true},   // "*.cache?" wants one more character
    };
    for (const Row &r : rows)
        Write(QString::fromUtf8(r.name), "0\r\n", r.modified);
    // Purge returns how many files it removed.
    EXPECT_EQ(TListingCache::Purge(), 2);
    for (const Row &r : rows)
        EXPECT_EQ(QFile::exists(Path(QString::fromUtf8(r.name))), r.kept) << r.name;
}

// Column -1 reads as empty, and columns 0 to 4 read attributes, date, size, link and description,
// which again differs from Add's argument order. Any index or column out of range reads empty, and
// Put there changes nothing and does not grow the list.
TEST(FileInfoList, OutOfRangeReadsEmptyAndWritesNothing)
{
    TMFtpFileInfoList info;
    info.Add(QStringLiteral("attr"), QStringLiteral("date"), QStringLiteral("desc"), QStringLiteral("link"),
             QStringLiteral("size"));
    const char *expected[] = {"", "attr", "date", "size", "link", "desc"};
    for (int column = -1; column <= 4; ++column)
        EXPECT_EQ(info.Get(0, column), QLatin1String(expected[column + 1])) << column;
    for (qsizetype index : {qsizetype(-1), qsizetype(1)})
        EXPECT_EQ(info.Get(index, TMFtpFileInfoList::colAttributes), QString());
    EXPECT_EQ(info.Get(0, 5), QString());
    EXPECT_EQ(info.Get(0, -2), QString());

    info.Put(0, TMFtpFileInfoList::colSize, QStringLiteral("9"));
    info.Put(1, TMFtpFileInfoList::colSize, QStringLiteral("x"));
    info.Put(0, 7, QStringLiteral("x"));
    EXPECT_EQ(info.Get(0, TMFtpFileInfoList::colSize), QStringLiteral("9"));
    EXPECT_EQ(info.Count(), 1);
    info.Clear();
    EXPECT_EQ(info.Count(), 0);
}
