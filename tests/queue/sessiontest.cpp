/*
 * Tests how the queue writes and reads its session file: lines of fields joined by the byte 0xFF
 * after a fixed header line, each ending in CRLF. Saved queues are reloaded into a fresh TQueue on
 * the same settings, and the tests compare items, params and row texts with the originals. Further
 * tests cover hand-written lines that are damaged, short, duplicated or padded; uploads with their
 * resume marks, including the older line form; the .bak copy kept on each save; and a save that
 * fails part-way.
 */
#include "queuefixture.h"

#include "options/protectedvalue.h"
#include "queue/rowtext.h"
#include "queue/sessionline.h"


namespace {

// The field separator byte in session lines.
const char FF = char(0xFF);

QByteArray Fields(const QList<QByteArray> &fields)
{
    // The list is joined with no separator after the last field.
    return fields.join(FF);
}

// A download line as the program writes it, with the fields a test cares about given.
QByteArray DownloadLine(const QByteArray &url, const QByteArray &dir, const QByteArray &state = "0",
                        const QByteArray &extract = "0")
{
    // These are 21 fields; the state goes in field 18 and the extract flag in field 20, counting
    // from 0.
    return Fields({"0", "f", dir, url, "desc", "0", "0", "3128", "3128", "0", "", "", "", "", "", "",
                   "0", "0", state, "0", extract});
}

class SessionTest : public QueueTest
{
protected:
    QString Session() const { return Home.filePath("velmdi.vel"); }
    // A fresh queue loading what this one saved.
    std::unique_ptr<TQueue> Reloaded()
    {
        // The reloaded queue uses the same settings object, so any difference from the saved queue
        // comes from the file alone.
        auto queue = std::make_unique<TQueue>(Settings.get());
        EXPECT_TRUE(queue->LoadQueue(Session()));
        return queue;
    }
};

TEST_F(SessionTest, LinesAreWrittenByteForByte)
{
    Queue->Addurl(nullptr, "http://h.com/a.zip", Dir(), "");
    // The description holds runs of spaces and CR/LF breaks that must not split the line; the save
    // collapses each run into one space.
    Queue->Modify(0, [](QueueItem &item) {
        item.Description = "two  words\r\nand\n\nmore";
        item.State = QueueItem::Resuming; item.Params.Reserved1 = 1.5; item.Params.ExtractLinks = true; });
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    // The saved line carries 23 fields, two more than DownloadLine writes. The file name "a.zip"
    // comes from the URL, 1.5 is written at field 16, and the date field is escaped so the
    // question marks cannot form a trigraph.
    const QByteArray expected = ";VEL session file, don`t edit !\r\n"
        + Fields({"0", "a.zip", Dir().toUtf8(), "http://h.com/a.zip", "two words and more", "0", "0", "3128", "3128",
                  "0", "", "", "", "", "", "", "1.5", "0", "2", "0", "1", "-1", "\?\?/\?\?/\?\?"})
        + "\r\n";
    EXPECT_EQ(ReadFile(Session()), expected);
    EXPECT_EQ(Queue->Item(0).Description, "two words and more");   // normalised in the job too
}

TEST_F(SessionTest, RoundTripKeepsTextsParamsAndPausedState)
{
    // The text "#%VEL#" comes back below as U+00FF, so the loader reads it as that character.
    const QString odd = QStringLiteral("price \u00ff and #%VEL# mark");
    Queue->Addurl(nullptr, "http://h.com/a.zip", Dir(), odd);
    Queue->Addurl(nullptr, "http://h.com/b.zip", Dir(), "");
    Queue->Addurl(nullptr, "https://h.com/c.zip", Dir(), "");
    Queue->Modify(0, [](QueueItem &item) {
        item.State = QueueItem::Paused;
        TransferParams &p = item.Params;
        p.HTTPProxyEnabled = p.Recurse = true;
        p.HTTPProxyServer = "proxy.lan";
        p.HTTPProxyPort = 8080;
        p.HTTPProxyUser = QStringLiteral("\u00ffuser");
        p.HTTPProxyPassword = "hunter2";
        p.FTPProxyPassword = "ftp-secret";
        p.FTPProxyType = 6;
    });
    Queue->Modify(1, [](QueueItem &item) { item.State = QueueItem::Transferring; });
    ASSERT_TRUE(Queue->SaveQueue(Session()));

    const QByteArray file = ReadFile(Session());
    // The proxy passwords must not appear in the file in clear text, yet the loaded Params compare
    // equal to the saved ones below.
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_FALSE(file.contains("ftp-secret"));
    EXPECT_FALSE(file.contains("\xC3\xBF")) << "U+00FF is written escaped";

    // The file appears between save and reload, so Size for that item shows what is on disk at
    // load time: "5 bytes on disk".
    WriteFile("dl/b.zip", "12345");   // downloaded meanwhile
    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->Count(), 3);
    EXPECT_EQ(TRowText::Size(loaded->Item(1)), "5 bytes on disk");
    EXPECT_EQ(TRowText::Size(loaded->Item(2)), "unknown");
    const QueueItem &a = loaded->Item(0);
    EXPECT_EQ(a.Description, QStringLiteral("price \u00ff and \u00ff mark"));
    EXPECT_EQ(a.State, QueueItem::Paused);
    EXPECT_EQ(a.Params, Queue->Item(0).Params);
    // A job that was transferring when saved comes back as waiting, while a paused one stays
    // paused.
    EXPECT_EQ(loaded->Item(1).State, QueueItem::Waiting);   // was transferring
    EXPECT_EQ(loaded->Item(2).Params, TransferParams());
    EXPECT_EQ(loaded->Item(2).URL, "https://h.com/c.zip");
}

// A paused download shows after a restart what it showed before: its size, share and date,
// not what its partial file alone tells.
TEST_F(SessionTest, APausedDownloadShowsTheSameAfterARestart)
{
    // A partial file of 1200 bytes out of a known 60000 gives "paused (2 %)". Size reports the
    // 60000 rather than "on disk", and both texts must read the same after the reload.
    WriteFile("dl/big.iso", QByteArray(1200, 'x'));
    Queue->Addurl(nullptr, "http://h.com/big.iso", Dir(), "");
    Queue->Modify(0, [](QueueItem &item) {
        item.State = QueueItem::Paused;
        item.Progress.Whole = 60000;
        item.Date = "01/02/26 10:11";
    });
    const QString size = TRowText::Size(Queue->Item(0));
    const QString done = TRowText::Done(Queue->Item(0), QDateTime::currentDateTime());
    ASSERT_FALSE(size.endsWith("on disk"));
    ASSERT_EQ(done, "paused (2 %)");
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(TRowText::Size(loaded->Item(0)), size);
    EXPECT_EQ(TRowText::Done(loaded->Item(0), QDateTime::currentDateTime()), done);
    EXPECT_EQ(loaded->Item(0).Date, "01/02/26 10:11");
}

TEST_F(SessionTest, DamagedAndShortLinesAndDefaults)
{
    // The expected result keeps only the "/17" line and the "trimmed" line. The header and the
    // empty line are skipped. The "/16" line has 17 fields and is dropped, while the "/17" line
    // has 18 fields and loads. Kinds "3" and "x" are rejected, as are a blank directory, a blank
    // URL and a second line with the same URL.
    const QByteArray lines[] = {
        ";VEL session file, don`t edit !",
        "",
        Fields({"0", "f", Dir().toUtf8(), "http://h.com/16", "d", "0", "0", "3128", "3128", "0", "", "", "", "", "", "", "0"}),
        Fields({"0", "f", Dir().toUtf8(), "http://h.com/17", "d", "1", "x", "99999", "", "2", "s", "u", "plain-old",
                "", "", "", "abc", "2.5"}),
        Fields({"3", "f", Dir().toUtf8(), "http://h.com/kind3", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}),
        Fields({"x", "f", Dir().toUtf8(), "http://h.com/kindx", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}),
        DownloadLine("http://h.com/nodir", "  "),
        DownloadLine("  ", Dir().toUtf8()),
        DownloadLine("  http://h.com/trimmed  ", ("  " + Dir() + "  ").toUtf8(), "7", "1"),
        DownloadLine("http://h.com/17", Dir().toUtf8(), "7"),   // same URL again: the first line wins
    };
    // These checks pin the field counts that the short-line handling depends on.
    ASSERT_EQ(lines[2].count(FF), 16);
    ASSERT_EQ(lines[3].count(FF), 17);
    WriteFile("velmdi.vel", QByteArrayList(std::begin(lines), std::end(lines)).join("\r\n") + "\r\n");
    ASSERT_TRUE(Queue->LoadQueue(Session()));

    ASSERT_EQ(Queue->Count(), 2);
    const QueueItem &short17 = Queue->Item(0);
    EXPECT_EQ(short17.URL, "http://h.com/17");
    EXPECT_EQ(short17.Description, "d");
    // The 18-field line ends before the state field, so the state falls back to Waiting.
    EXPECT_EQ(short17.State, QueueItem::Waiting);
    const TransferParams &p = short17.Params;
    EXPECT_TRUE(p.HTTPProxyEnabled);
    EXPECT_FALSE(p.FTPProxyEnabled);      // not a number
    EXPECT_EQ(p.HTTPProxyPort, 3128);     // out of range
    EXPECT_EQ(p.FTPProxyPort, 3128);      // empty
    EXPECT_EQ(p.FTPProxyType, 2);
    EXPECT_EQ(p.HTTPProxyPassword, "plain-old");   // clear text of older files
    // "abc" does not parse as a number, so Reserved1 falls back to 0.
    EXPECT_EQ(p.Reserved1, 0);
    EXPECT_EQ(p.Reserved2, 2.5);
    EXPECT_FALSE(p.ExtractLinks);
    EXPECT_FALSE(p.Recurse);

    const QueueItem &trimmed = Queue->Item(1);
    EXPECT_EQ(trimmed.URL, "http://h.com/trimmed");
    // Both URL and directory are trimmed, and state "7" with extract "1" loads as Paused with
    // ExtractLinks set.
    EXPECT_EQ(trimmed.DestDir, Dir());
    EXPECT_EQ(trimmed.State, QueueItem::Paused);
    EXPECT_TRUE(trimmed.Params.ExtractLinks);

    EXPECT_TRUE(Sinks.Lines.empty()) << "no \"Adding url\" lines while loading";
    // A missing session file makes LoadQueue return false.
    EXPECT_FALSE(Queue->LoadQueue(Home.filePath("missing.vel")));
}

TEST_F(SessionTest, UploadsComeBackWithTheirResumeMarks)
{
    const QString file = WriteFile("up/one file.txt", "12345");
    QDir().mkpath(Home.filePath("updir"));
    // A single-file upload. Its user, password and port go into the rebuilt URL checked below.
    Queue->AddUpload(nullptr, "srv.com", "bob", "p@ss", 2121, file, "/in/", false, false);
    // The two directory uploads differ only in their last flag and port; the row with true, false
    // is the one expected below to carry the no-resume mark after "*.*".
    Queue->AddUpload(nullptr, "srv.com", "", "", 21, Home.filePath("updir"), "/d/", true, false);
    Queue->AddUpload(nullptr, "srv.com", "", "", 80, Home.filePath("updir"), "/e/", true, true);
    ASSERT_TRUE(Queue->SaveQueue(Session()));

    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->Count(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(loaded->Item(row).FileName, Queue->Item(row).FileName);
        EXPECT_EQ(loaded->Item(row).Kind, Queue->Item(row).Kind);
        EXPECT_EQ(loaded->Item(row).DestDir, Queue->Item(row).DestDir);
    }
    EXPECT_EQ(loaded->Item(0).URL, "ftp://bob:p@ss@srv.com:2121/in/");
    EXPECT_TRUE(loaded->Item(1).FileName.endsWith("/*.*" + TSessionLine::NoResumeMark()));
    // The parser reads no port as 80, so the loader takes 80 for FTP's 21.
    EXPECT_EQ(loaded->Item(2).URL, "ftp://srv.com/e/");

    // Lines of older files: "\" in the local path, the mark after a directory's "*.*".
    const QByteArray old = Fields({"2", (Home.filePath("updir") + "\\*.*").toUtf8() + "\xC2\xA0" "don`t resume upload",
                                   "/x/", "ftp://srv.com/x/", "", "0", "0", "3128", "3128", "0", "", "", "", "", "", "",
                                   "0", "0", "0", "0", "0"});
    WriteFile("old.vel", ";VEL session file, don`t edit !\r\n" + old + "\r\n");
    TQueue queue(Settings.get());
    ASSERT_TRUE(queue.LoadQueue(Home.filePath("old.vel")));
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Item(0).FileName, Home.filePath("updir") + "/*.*" + TSessionLine::NoResumeMark());
    EXPECT_EQ(queue.Item(0).URL, "ftp://srv.com/x/");
}

TEST_F(SessionTest, SavingKeepsThePreviousSessionAsBackup)
{
    Queue->Addurl(nullptr, "http://h.com/first", Dir(), "");
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    const QByteArray first = ReadFile(Session());
    // The first save has no earlier file, so no backup appears.
    EXPECT_FALSE(QFileInfo::exists(Home.filePath("velmdi.bak")));

    Queue->Addurl(nullptr, "http://h.com/second", Dir(), "");
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    const QByteArray second = ReadFile(Session());
    // Each save moves the file it replaces into velmdi.bak, so the backup always lags one save
    // behind.
    EXPECT_EQ(ReadFile(Home.filePath("velmdi.bak")), first);

    Queue->Addurl(nullptr, "http://h.com/third", Dir(), "");
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    EXPECT_EQ(ReadFile(Home.filePath("velmdi.bak")), second);
}

TEST_F(SessionTest, AFailedSaveKeepsTheOldFileAndReportsIt)
{
    Queue->Addurl(nullptr, "http://h.com/kept", Dir(), "");
    ASSERT_TRUE(Queue->SaveQueue(Session()));
    const QByteArray old = ReadFile(Session());
    // 200 more URLs make the session far larger than the 4096-byte limit set below.
    for (int i = 0; i < 200; ++i)
        Queue->Addurl(nullptr, QStringLiteral("http://h.com/more/%1").arg(i), Dir(), "");

    {
        // The limit lasts only for this block, so the checks after it read the file normally.
        const TFileSizeLimit full(4096);
        EXPECT_FALSE(Queue->SaveQueue(Session()));
    }
    // The failed save leaves the earlier session byte for byte, and no other velmdi.vel* file
    // remains beside it.
    EXPECT_EQ(ReadFile(Session()), old);
    EXPECT_EQ(QDir(Home.path()).entryList({"velmdi.vel*"}, QDir::Files | QDir::Hidden), QStringList{"velmdi.vel"})
        << "no temporary file left behind";

    // A path whose directory does not exist also fails.
    EXPECT_FALSE(Queue->SaveQueue(Home.filePath("no/such/dir/s.vel")));
}

} // namespace
