/*
 * Tests three small stores the queue uses: the traffic totals file, the per-URL record of user
 * agent and referrer choices, and importing URL lists in three text formats into the queue. Each
 * test writes through one object and reads back through another, or checks the queue items and log
 * lines that an import produces.
 */
#include "queuefixture.h"

#include "platform/paths.h"
#include "queue/traffictotals.h"
#include "queue/urllist.h"
#include "transfer/velurls.h"

namespace {

using StoresTest = QueueTest;

TEST_F(StoresTest, TrafficTotalsAreSixteenLittleEndianBytes)
{
    const QString path = Home.filePath("velmdi.rtr");
    TTrafficTotals totals;
    // Distinct bytes show the order on disk: the received count comes first, least significant
    // byte first, then the sent count in 8 more bytes.
    totals.TotalReceived = 0x0102030405060708ull;
    totals.TotalSent = 5;
    ASSERT_TRUE(totals.Save(path));
    EXPECT_EQ(ReadFile(path), QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01\x05\0\0\0\0\0\0\0", 16));

    TTrafficTotals read;
    read.Load(path);
    EXPECT_EQ(read.TotalReceived, totals.TotalReceived);
    EXPECT_EQ(read.TotalSent, 5u);

    WriteFile("short.rtr", QByteArray(15, '\x01'));
    // A 15-byte file is one byte short, so the load sets both totals to 0 and keeps none of the
    // values read before.
    read.Load(Home.filePath("short.rtr"));
    EXPECT_EQ(read.TotalReceived, 0u);
    EXPECT_EQ(read.TotalSent, 0u);
}

TEST_F(StoresTest, UrlIdentitiesAreKeptPerExactUrl)
{
    // The record is keyed by the exact URL text, including the space, the backslash and the query,
    // and a different case in the host finds nothing.
    TVelUrls store(Home.filePath("registry.ini"));
    const QString url = "http://h.com/a b\\c/d?x=1";
    EXPECT_FALSE(store.Read(url));
    ASSERT_TRUE(store.Write(url, {5, "MyAgent/1.0", 1, "http://ref/", {}}));
    // The agent text and the referrer text here go with non-custom choices (2 and 0), so neither
    // is kept.
    ASSERT_TRUE(store.Write("http://h.com/other", {2, "unused", 0, "unused", {}}));

    // A second store on the same file, created before the reset below. Its later Read still sees
    // the reset, so reads go to the file.
    const TVelUrls again(Home.filePath("registry.ini"));
    const auto read = again.Read(url);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->IdHTTP, 5);
    EXPECT_EQ(read->CustomId, "MyAgent/1.0");
    EXPECT_EQ(read->Referrer, 1);
    EXPECT_EQ(read->Custom_Ref, "http://ref/");
    EXPECT_TRUE(read->Date.isValid());
    EXPECT_FALSE(again.Read("http://H.com/a b\\c/d?x=1"));

    const auto other = again.Read("http://h.com/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->CustomId, "");   // written only for a custom agent
    EXPECT_EQ(other->Custom_Ref, "");
    // Choice 2 ignores the own agent text and gives a fixed browser string, while choice 0 gives
    // the own text.
    EXPECT_EQ(TVelUrls::UserAgent(other->IdHTTP, other->CustomId, "Own"), "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36");
    EXPECT_EQ(TVelUrls::UserAgent(0, "", "Own"), "Own");

    // set back to the first choices: the custom texts go, and the referrer is the default again
    ASSERT_TRUE(store.Write(url, {0, "", 0, "", {}}));
    const auto reset = again.Read(url);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->IdHTTP, 0);
    EXPECT_EQ(reset->CustomId, "");
    EXPECT_EQ(reset->Custom_Ref, "");
    // Referer returns the stored text only for choice 1 and an empty string for choice 0, whatever
    // text is stored.
    EXPECT_EQ(TVelUrls::Referer(0, "http://stale/"), "");
    EXPECT_EQ(TVelUrls::Referer(1, "http://ref/"), "http://ref/");
}

TEST_F(StoresTest, ImportedListsQueueEveryUrl)
{
    // In the Descriptions format the URL is taken from brackets. The line with "[x]" still yields
    // b.zip, and a lone closing bracket still yields c.zip; the line without brackets is refused,
    // and only three URLs are queued.
    const QString list = WriteFile("list.bbs", "a.zip about a [http://h.com/a.zip]\r\n"
                                               "\"b c.zip\" [x] and [http://h.com/b.zip]\r\n"
                                               "no brackets here\r\n"
                                               "[]\r\n"
                                               "http://h.com/c.zip]\r\n");
    ASSERT_TRUE(Queue->ImportUrlList(list, TUrlList::Descriptions, Dir("in") + "/"));
    ASSERT_EQ(Queue->Count(), 3);
    EXPECT_EQ(Queue->Item(0).URL, "http://h.com/a.zip");
    EXPECT_EQ(Queue->Item(1).URL, "http://h.com/b.zip");
    EXPECT_EQ(Queue->Item(2).URL, "http://h.com/c.zip");
    EXPECT_EQ(Queue->Item(2).DestDir, Dir("in"));
    // The destination was given with a trailing "/", but both the item and the saved last
    // directory are stored without it.
    EXPECT_EQ(Settings->ReadString("queue", "lastdir"), Home.filePath("in"));
    // "no brackets here" is taken whole and refused with its log line.
    EXPECT_EQ(Sinks.Lines[2].Text, "Error: no brackets here protocol type not supported");

    // Comma-separated lines: the first field is the URL and the fourth is the destination, and
    // anything after that is ignored.
    const QString csv = WriteFile("list.csv", ("http://h.com/d.zip,,," + Dir("d") + ",ignored\n"
                                               "http://h.com/e.zip\n"
                                               "," + Dir("e") + "\n").toUtf8());
    Sinks.Lines.clear();
    ASSERT_TRUE(Queue->ImportUrlList(csv, TUrlList::CommaSeparated, QString()));
    ASSERT_EQ(Queue->Count(), 5);
    EXPECT_EQ(Queue->Item(3).DestDir, Dir("d"));
    // a line without a destination goes to the downloads folder; one without a URL is refused
    EXPECT_EQ(Queue->Item(4).URL, "http://h.com/e.zip");
    EXPECT_EQ(Queue->Item(4).DestDir, VelPaths::DownloadsDir());
    ASSERT_FALSE(Sinks.Lines.empty());
    // The empty URL leaves two spaces between "Error:" and the message.
    EXPECT_EQ(Sinks.Lines.back().Text, "Error:  protocol type not supported");

    Sinks.Lines.clear();
    const QString plain = WriteFile("list.txt", "http://h.com/f.zip\r\n\r\nhttp://h.com/g.zip");
    ASSERT_TRUE(Queue->ImportUrlList(plain, TUrlList::PlainUrls, Dir("p")));
    ASSERT_EQ(Queue->Count(), 7);
    EXPECT_EQ(Queue->Item(6).URL, "http://h.com/g.zip");
    // Lines[1] belongs to the empty line between the two URLs, so empty lines are refused and
    // logged rather than skipped.
    EXPECT_EQ(Sinks.Lines[1].Text, "Error:  protocol type not supported");   // the empty line

    EXPECT_FALSE(Queue->ImportUrlList(Home.filePath("missing.txt"), TUrlList::PlainUrls, Dir()));
}

} // namespace
