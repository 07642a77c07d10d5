/*
 * Tests the on-disk cache of per-page link lists and the merging of cached lists into web links
 * and addresses. TLinkListCache::Save writes a list under the cache directory and returns its file
 * name. Load, given today's date, returns the kept lists oldest first and deletes those that are
 * too old or too short. TPageLinks::Of takes the lists of the selected pages, skips each list's
 * first line (the page's own URL), and splits the rest into sorted, de-duplicated links and
 * addresses.
 */
#include "links/linklistcache.h"
#include "links/pagelinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// setFileTime acts on an open file, hence the open.
void Age(const QString &fileName, const QDateTime &when)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

TEST(LinkListCache, KeepsListsForFiveDaysAndDropsShortOnes)
{
    QTemporaryDir home;
    // The constructor creates the cache directory, nested path included.
    const TLinkListCache cache(home.filePath("ftpcache/someone"));
    ASSERT_TRUE(QFileInfo(cache.Dir()).isDir());
    // A fixed day keeps the age check independent of the clock.
    const QDate today(2026, 12, 16);

    const QString fresh = cache.Save({"http://h.test/a.html", "http://h.test/x.zip", "MAILTO:me@h.test"});
    const QString fiveDays = cache.Save({"http://h.test/b.html", "http://h.test/y.zip"});
    const QString sixDays = cache.Save({"http://h.test/c.html", "http://h.test/z.zip"});
    // Save accepts a list holding only the page URL. Such a list is dropped only later, by Load.
    const QString onlyUrl = cache.Save({"http://h.test/d.html"});
    for (const QString &name : {fresh, fiveDays, sixDays, onlyUrl}) {
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith("vel")) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".lst"));
    }
    // calendar days count, not hours: late on the sixth day back is still six days
    Age(fiveDays, QDateTime(today.addDays(-5), QTime(0, 1)));
    Age(sixDays, QDateTime(today.addDays(-6), QTime(23, 59)));
    Age(fresh, QDateTime(today, QTime(8, 0)));

    const QList<TLinkListCache::TEntry> entries = cache.Load(today);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].FileName, fiveDays);   // oldest first
    EXPECT_EQ(entries[0].Lines, QStringList({"http://h.test/b.html", "http://h.test/y.zip"}));
    // The fresh list keeps all three lines, the MAILTO line included.
    EXPECT_EQ(entries[1].Lines.size(), 3);
    EXPECT_FALSE(QFile::exists(sixDays));
    EXPECT_FALSE(QFile::exists(onlyUrl));
}

TEST(PageLinks, SplitsWebLinksFromAddressesOverTheSelectedPages)
{
    // javascript: links and a bare mailto: with no address are dropped.
    const QStringList first = {"http://h.test/a.html", "http://h.test/x.zip", "MAILTO:me@h.test",
                               "javascript:go()", "https://s.test/y.zip", "mailto:"};
    const QStringList second = {"http://h.test/b.html", "FTP://f.test/x.tgz", "http://h.test/x.zip",
                                "MAILTO: you@h.test ", "MAILTO:me@h.test"};
    const TPageLinks shown = TPageLinks::Of({first, second});
    // Plain string order puts upper-case FTP before http.
    EXPECT_EQ(shown.Links, QStringList({"FTP://f.test/x.tgz", "http://h.test/x.zip", "https://s.test/y.zip"}));
    EXPECT_EQ(shown.Emails, QStringList({"me@h.test", "you@h.test"}));

    // a page of addresses only has no web links
    const TPageLinks mailOnly = TPageLinks::Of({{"http://h.test/c.html", "MAILTO:me@h.test"}});
    EXPECT_TRUE(mailOnly.Links.isEmpty());
    EXPECT_EQ(mailOnly.Emails, QStringList({"me@h.test"}));
}
