#include "enginefixture.h"

#include "catalogue/appenddownloadrecord.h"
#include "common/testpeer.h"
#include "transfer/velurls.h"

#include <QElapsedTimer>

namespace {
const QString Url = QStringLiteral("http://a.test/file.zip");
}

// One running job, in transferring state 2, ready for reports.
class ProgressTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Add(Url);
        Settle();
        Tag = Queue->Item(0).TransferTag;
        ASSERT_NE(Tag, -1);
        Engine->ChangeState(Tag, TTransferReport::Resuming);
    }
    int Tag = -1;
};

TEST_F(ProgressTest, ChangeSizeGivesTheWholeFileCountingWhatWasInPlace)
{
    const std::tuple<qint64, qint64, qint64> cases[] = {
        // offset, bytes left, whole file
        {0, -1, -1}, {0, 2147483647, -1}, {0, 0, 0}, {0, 1234567, 1234567}, {1000, 500, 1500},
    };
    for (const auto &[offset, left, whole] : cases) {
        Engine->ChangeOffset(Tag, offset);
        Engine->ChangeSize(Tag, left);
        EXPECT_EQ(Queue->Item(0).Progress.Whole, whole) << offset << " + " << left;
    }
    Engine->ChangeSize(Tag + 1000, 5);   // no job carries that tag
    EXPECT_EQ(Queue->Item(0).Progress.Whole, 1500);
}

TEST_F(ProgressTest, ChangeDoneShowsProgressAndTicksOnlyAfter2048Bytes)
{
    struct TCase
    {
        const char *Question;
        qint64 Whole, Offset;
        const char *LastProgress;
        int Percent;
        qint64 Bytes, Speed;
        const char *Done;   // nullptr: the row stays as it was
        int State;          // after the report
    };
    const TCase cases[] = {
        {"2047 bytes on: no tick?", 10000, 0, "10,1000", 5, 3047, 10, "30 % at 10 B/s, 12 min left", 2},
        {"2048 bytes on: a tick?", 10000, 0, "10,1000", 5, 3048, 10, "30 % at 10 B/s, 12 min left", 10},
        {"the same speed and bytes again: nothing changes?", 10000, 0, "10,3048", 9, 3048, 10, nullptr, 2},
        {"resumed: the share is of the whole file, not of the rest?", 10000, 6000, "a,a", 50, 2000, 1000,
         "80 % at 1000 B/s, 2 s left", 10},
        {"unknown size: what came and the speed?", -1, 0, "a,a", 0, 1234567, 20480, "1.18 MiB at 20.0 KiB/s", 10},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Question);
        Queue->Modify(0, [&](QueueItem &item) {
            item.Progress = TJobProgress();
            item.Progress.Whole = c.Whole;
            item.Progress.Offset = c.Offset;
            item.LastProgress = c.LastProgress;
            item.State = QueueItem::Resuming;
        });
        const QString before = TRowText::Done(Queue->Item(0), TClock::Now());
        Engine->ChangeDone(Tag, c.Percent, c.Bytes, c.Speed);
        Engine->FlushProgress();
        Queue->Modify(0, [](QueueItem &item) { item.State = QueueItem::Resuming; });   // the text, not the activity frame
        EXPECT_EQ(TRowText::Done(Queue->Item(0), TClock::Now()), c.Done ? QString(c.Done) : before);
        if (c.Done) {
            EXPECT_EQ(Queue->Item(0).LastProgress, QString::number(c.Speed) + "," + QString::number(c.Bytes));
        }
    }
}

TEST_F(ProgressTest, TheEndOfAnAttemptKeepsWhatIsInPlaceAndCountsDownToTheNext)
{
    Engine->ChangeOffset(Tag, 400);
    Engine->ChangeSize(Tag, 600);
    Engine->ChangeDone(Tag, 50, 300, 100);
    Engine->FlushProgress();
    Engine->ChangeDone(Tag, 0, 0, 0);   // the attempt was cut
    Engine->ChangeState(Tag, TTransferReport::ConnectedResumable);
    Engine->ChangeRetry(Tag, 5);
    const QueueItem &item = Queue->Item(0);
    EXPECT_EQ(item.Progress.Have, 700);
    EXPECT_EQ(item.Progress.Speed, 0);
    EXPECT_EQ(TRowText::Done(item, TClock::Now()), "retrying in 5 s");
    EXPECT_EQ(TRowText::Done(item, TClock::Now().addSecs(3)), "retrying in 2 s");
    Engine->ChangeState(Tag, TTransferReport::Connecting);   // the next attempt
    EXPECT_EQ(TRowText::Done(Queue->Item(0), TClock::Now()), "connecting");
    EXPECT_FALSE(Queue->Item(0).Progress.RetryAt.isValid());

    // the latest error the transfer reported is what an error row says
    Engine->JobLine(Tag, TLogKind::JobError, "HTTP/1.1 503 Service Unavailable");
    Engine->ChangeState(Tag, TTransferReport::Error);
    EXPECT_EQ(TRowText::Done(Queue->Item(0), TClock::Now()), "error: 503 Service Unavailable");
}

TEST_F(ProgressTest, BlockReportsReachTheRowAtAHumanRateAndStateChangesShowTheLatest)
{
    Engine->ChangeSize(Tag, 1000);
    int changes = 0;
    QObject::connect(Queue.get(), &TQueue::OnItemChanged, [&] { ++changes; });
    QElapsedTimer took;
    took.start();
    for (qint64 block = 1; block <= 10000; ++block)
        Engine->ChangeDone(Tag, int(block / 100), block * 8192, 1000);
    // the first report, then at most one per interval the loop took (however slow the machine)
    EXPECT_LE(changes, 2 + took.elapsed() / TQueueEngine::ProgressRefreshMs) << "every block changed the row";
    EXPECT_LT(changes, 1000) << "every block changed the row";
    Engine->ChangeState(Tag, TTransferReport::Connected);   // the attempt ends: the row shows where it ended
    EXPECT_EQ(Queue->Item(0).Progress.Have, 81920000);
    EXPECT_EQ(Queue->Item(0).Progress.Speed, 1000);

    // a stream that stops is shown in full once the refresh interval has passed
    Engine->ChangeDone(Tag, 1, 1, 1);
    Engine->ChangeDone(Tag, 2, 2, 2);
    EXPECT_TRUE(WaitUntil([&] { return Queue->Item(0).Progress.Have == 2; }, 2000));
}

TEST_F(ProgressTest, RedirectRenamesTheJobAndMovesItsHostCount)
{
    Engine->ChangeDate(Tag, "Mon, 01 Jan 2024 10:00:00 GMT");
    const QString target = QStringLiteral("http://b.test/other/new.tar.gz");
    ASSERT_TRUE(TVelUrls().Write(Url, {5, "Agent/2", 1, "http://ref.test/", {}}));
    Engine->ChangeUrl(Tag, target);
    // the job's identity goes with it
    const TUrlIdentity moved = TVelUrls().Read(target).value_or(TUrlIdentity());
    EXPECT_EQ(moved.CustomId, "Agent/2");
    EXPECT_EQ(moved.Custom_Ref, "http://ref.test/");
    const QueueItem &item = Queue->Item(0);
    EXPECT_EQ(item.URL, target);
    EXPECT_EQ(item.FileName, "new.tar.gz");
    EXPECT_EQ(item.Date, "????");
    EXPECT_EQ(Engine->OverList(), QStringList{"B.TEST,1"});
    EXPECT_TRUE(Descriptions().contains(Url + " redirected to " + target));
    EXPECT_TRUE(Queue->IsInQueue(target));
}

TEST_F(ProgressTest, CompletedDownloadIsLoggedCataloguedAndRemoved)
{
    const QString local = Home.filePath("dl/file.zip");
    WriteFile(local, "payload");
    Queue->Modify(0, [](QueueItem &item) { item.Params.ExtractLinks = true; });
    // A catalogue whose URL file fell behind its path file.
    const QString dir = DefaultCategoryDir();
    WriteFile(dir + "veldl.lst", "/old/a\r\n/old/b\r\n/old/c\r\n");
    WriteFile(dir + "veldl.url", "http://old/a\r\n");
    Add("http://c.test/next");   // DlActive 1: waits for this one

    const std::shared_ptr<bool> closed = Jobs[0]->Closed;
    Engine->TransferDone(Tag);
    EXPECT_TRUE(*closed);
    EXPECT_EQ(Engine->TransferCount(), 0);
    EXPECT_TRUE(Descriptions().contains("[0] Download complete: " + Url + " stored in " + local));
    // the record waits for the pass that follows the burst of completions
    EXPECT_EQ(ReadFile(dir + "veldl.url"), "http://old/a\r\n");
    EXPECT_EQ(Sinks.Links, QStringList{Url + " " + local});
    ASSERT_FALSE(Sinks.Notices.empty());
    EXPECT_EQ(Sinks.Notices.back().first, 32765);
    EXPECT_EQ(Sinks.Notices.back().second.LocalPath, local);
    EXPECT_TRUE(Queue->QueueActivity());
    ASSERT_EQ(Queue->Count(), 1);
    Settle();
    EXPECT_EQ(ReadFile(dir + "veldl.lst"), "/old/a\r\n/old/b\r\n/old/c\r\n" + local.toUtf8() + "\r\n");
    EXPECT_EQ(ReadFile(dir + "veldl.url"), "http://old/a\r\n\r\n\r\n" + Url.toUtf8() + "\r\n");
    EXPECT_EQ(Running(), QStringList{"http://c.test/next"});
    EXPECT_TRUE(Engine->OverList() == QStringList{"C.TEST,1"});
}

TEST_F(ProgressTest, EmptyOrMissingFileIsNotCatalogued)
{
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty file" : "missing file");
        if (Queue->Count() == 0) {
            Add(Url);
            Settle();
            Tag = Queue->Item(0).TransferTag;
        }
        if (exists)
            WriteFile(Home.filePath("dl/file.zip"), "");
        Engine->TransferDone(Tag);
        EXPECT_TRUE(Descriptions().filter("Download complete: ").size() == (exists ? 2 : 1));
        EXPECT_FALSE(QFile::exists(DefaultCategoryDir() + "veldl.lst"));
        EXPECT_EQ(Queue->Count(), 0);
        Settle();
    }
}

TEST_F(ProgressTest, CatalogueThatCannotBeWrittenIsReportedAndTheJobStillLeaves)
{
    WriteFile(Home.filePath("dl/file.zip"), "payload");
    WriteFile(Home.filePath("Downloaded files"), "a file where the folder belongs");
    Engine->TransferDone(Tag);
    Settle();
    EXPECT_EQ(Descriptions().filter("Unable to add new shortcut to downloaded files folder :").size(), 1);
    EXPECT_EQ(Queue->Count(), 0);
}

TEST_F(ProgressTest, CompletedUploadIsLoggedAndNotified)
{
    Engine->SetAutomaticDownloading(false);
    const QString local = Home.filePath("up.bin");
    WriteFile(local, "data");
    const int row = Queue->AddUpload(nullptr, "up.test", "u", "p", 21, local, "/in/", false, true);
    ASSERT_EQ(row, 1);
    Engine->startUpload(row);
    const int tag = Queue->Item(row).TransferTag;
    const QString url = Queue->Item(row).URL;
    Engine->TransferDone(tag);
    EXPECT_TRUE(Descriptions().contains("Upload complete: " + local + " stored in " + QString(url).replace(":p@", ":***@")));
    EXPECT_EQ(Sinks.Notices.back().first, 32764);
    EXPECT_EQ(Queue->Count(), 1);
    EXPECT_FALSE(QFile::exists(DefaultCategoryDir() + "veldl.lst"));
}

TEST_F(ProgressTest, TrafficAndSpeedAddUp)
{
    const quint64 received = Engine->Traffic().TotalReceived, sent = Engine->Traffic().TotalSent;
    Engine->IncDataRecvCounter(1000);
    Engine->IncDataRecvCounter(24);
    Engine->IncDataTrCounter(7);
    EXPECT_EQ(Engine->Traffic().TotalReceived, received + 1024);
    EXPECT_EQ(Engine->Traffic().TotalSent, sent + 7);

    Add("http://b.test/2");   // waiting: "a,a" counts as nothing
    Engine->ChangeDone(Tag, 1, 5000, 300);
    Engine->AddSpeedSource([] { return qint64(45); });
    EXPECT_EQ(Engine->TotalSpeed(), 345);
    Engine->pausedownload(0);   // its last speed stays in the row, but nothing moves
    EXPECT_EQ(Engine->TotalSpeed(), 45);
}

TEST_F(ProgressTest, ListedEntriesBecomeJobsWithTheRunningJobsOptions)
{
    TransferParams params;
    params.Recurse = true;
    params.FTPProxyServer = "proxy.test";
    const QString dir = Home.filePath("dl/sub");
    Engine->AddListedUrl(params, "ftp://f.test/pub/sub/a.txt", dir);
    ASSERT_EQ(Queue->Count(), 2);
    EXPECT_EQ(Queue->Item(1).URL, "ftp://f.test/pub/sub/a.txt");
    EXPECT_EQ(Queue->Item(1).DestDir, dir + "/");
    EXPECT_EQ(Queue->Item(1).Params, params);

    Engine->ChangeDestDir(Tag, Home.filePath("elsewhere") + "/");
    EXPECT_EQ(Queue->Item(0).DestDir, Home.filePath("elsewhere") + "/");
}
