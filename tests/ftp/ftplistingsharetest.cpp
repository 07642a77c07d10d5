/*
 * Checks a store of FTP listings, kept per account key and directory, that hands out single file
 * entries to later jobs. Each test fills a `TListed` helper, stores it with `Put`, and then asks
 * `Find` for one name under a key and directory. The tests also cover `Forget`, expiry measured
 * against a scaled clock, a cap on the number of kept directories, and a cap on entries that makes
 * a directory count as listed through `Holds` while it hands out nothing.
 */
#include "common/testseams.h"
#include "ftp/ftplistingshare.h"
#include "platform/clock.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {
const QString kKey = QStringLiteral("account");

// Keeps names and file details in two parallel lists: each `Add` appends to both, so index i of
// `Names` matches the i-th entry of `Info`.
struct TListed
{
    QStringList Names;
    TMFtpFileInfoList Info;
    void Add(const char *name, const char *size, const char *link = "")
    {
        Names << QLatin1String(name);
        // Every entry gets the same mode string and date, so only the size text and the link text
        // differ between cases; an empty link leaves the entry an ordinary file.
        Info.Add(QStringLiteral("-rw-r--r--"), QStringLiteral("Jan 01 2020"), QString(), QLatin1String(link), QLatin1String(size));
    }
};
} // namespace

// Only entries that say plainly what the file is are handed out; anything else makes the job list.
TEST(FtpListingShare, HandsOutOnlyPlainFilesOfTheSameAccountAndDirectory)
{
    TFtpListingShare share;
    TListed listed;
    listed.Add("a.bin", "123");
    listed.Add("twice.bin", "1");
    listed.Add("twice.bin", "2");
    listed.Add("link.bin", "9", "target.bin");
    listed.Add("odd.bin", "12k");
    listed.Add("empty.bin", "0");
    share.Put(kKey, QStringLiteral("/pub"), listed.Names, listed.Info);

    // A null size means `Find` must return nothing. The rows cover a name listed twice, a link, a
    // size with a unit suffix ("12k"), a name never listed, another directory and another key. A
    // size of "0" is still handed out, so an empty file counts as plain.
    const struct { const char *key, *dir, *name; const char *size; } cases[] = {
        {"account", "/pub", "a.bin", "123"},
        {"account", "/pub", "empty.bin", "0"},
        {"account", "/pub", "twice.bin", nullptr},
        {"account", "/pub", "link.bin", nullptr},
        {"account", "/pub", "odd.bin", nullptr},
        {"account", "/pub", "missing.bin", nullptr},
        {"account", "/other", "a.bin", nullptr},
        {"someone", "/pub", "a.bin", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.dir + " " + c.name);
        const auto entry = share.Find(QLatin1String(c.key), QLatin1String(c.dir), QLatin1String(c.name));
        // ASSERT ends the test at the first row whose presence is wrong, before the size is
        // compared.
        ASSERT_EQ(entry.has_value(), c.size != nullptr);
        if (entry)
            EXPECT_EQ(entry->Size, QLatin1String(c.size));
    }

    // Forgetting drops the whole directory for that key, so even `a.bin`, which was found above,
    // is gone.
    share.Forget(kKey, QStringLiteral("/pub"));
    EXPECT_FALSE(share.Find(kKey, QStringLiteral("/pub"), QStringLiteral("a.bin")));
}

TEST(FtpListingShare, ListingOlderThanItsLifeIsNotUsed)
{
    TFtpListingShare share;
    TListed listed;
    listed.Add("a.bin", "5");
    share.Put(kKey, QStringLiteral("/pub"), listed.Names, listed.Info);
    EXPECT_TRUE(share.Find(kKey, QStringLiteral("/pub"), QStringLiteral("a.bin")));   // a life of 30 s
    // the life is applied when looking: scaled to 30 ms, the listing is older than that
    const TClockScale scale(0.001);
    // Sleeps 60 ms, twice the scaled life, so timer granularity cannot leave the listing still
    // fresh.
    QThread::msleep(60);
    EXPECT_FALSE(share.Find(kKey, QStringLiteral("/pub"), QStringLiteral("a.bin")));
    // A count of zero shows that the expired listing is removed when `Find` looks at it, not
    // merely skipped.
    EXPECT_EQ(share.Count(), 0);
}

TEST(FtpListingShare, KeepsABoundedNumberOfDirectoriesNewestFirst)
{
    TFtpListingShare share;
    TListed listed;
    listed.Add("a.bin", "5");
    // The `<=` stores one directory more than the cap (/d0 up to /dMax), so exactly one must be
    // evicted, and it is the oldest, /d0.
    for (int i = 0; i <= TFtpListingShare::MaxDirectories; ++i)
        share.Put(kKey, QStringLiteral("/d%1").arg(i), listed.Names, listed.Info);
    EXPECT_EQ(share.Count(), TFtpListingShare::MaxDirectories);
    EXPECT_FALSE(share.Find(kKey, QStringLiteral("/d0"), QStringLiteral("a.bin")));
    EXPECT_TRUE(share.Find(kKey, QStringLiteral("/d%1").arg(TFtpListingShare::MaxDirectories), QStringLiteral("a.bin")));
}

// A listing too large to keep hands out no entry, yet counts as listed: the jobs of that
// directory list their names rather than the whole directory again.
TEST(FtpListingShare, ListingTooLargeToKeepIsRememberedWithoutItsEntries)
{
    TFtpListingShare share;
    TListed listed;
    // One entry more than `MaxFiles`, named f0, f1 and so on, all plain files with a numeric size.
    for (qsizetype i = 0; i <= TFtpListingShare::MaxFiles; ++i)
        listed.Add(QByteArray("f" + QByteArray::number(i)).constData(), "5");
    EXPECT_FALSE(share.Holds(kKey, QStringLiteral("/big")));
    share.Put(kKey, QStringLiteral("/big"), listed.Names, listed.Info);
    EXPECT_TRUE(share.Holds(kKey, QStringLiteral("/big")));
    // `f1` is a plain file with a numeric size, yet nothing is found, because none of the
    // listing's entries were kept.
    EXPECT_FALSE(share.Find(kKey, QStringLiteral("/big"), QStringLiteral("f1")));
    // `Holds` is per directory: another directory of the same key was never listed.
    EXPECT_FALSE(share.Holds(kKey, QStringLiteral("/other")));
}
