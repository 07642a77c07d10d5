#include "queuefixture.h"

#include "queue/controlfile.h"
#include "queue/sessionline.h"

namespace {

using ControlFileTest = QueueTest;

TEST_F(ControlFileTest, EntriesAreHandledInSectionOrderAndConsumed)
{
    const QString file = WriteFile("send/a.txt", "abc");
    QDir().mkpath(Home.filePath("send/dir"));
    const QString control = WriteFile("velcontrol.ini",
        ("[Open in ftp client]\r\n"
         "ftp://bob:pw@site.com/pub/=anything\r\n"
         "[Downloads]\r\n"
         "http://h.com/new.zip=" + Home.filePath("not/yet/there") + "\r\n"
         "https://h.com/sec.zip=" + Home.filePath("not/yet/there") + "\r\n"
         "[Not Resumed Uploads]\r\n"
         "ftp://srv.com:2121/in/=" + Home.filePath("send/dir") + "\r\n"
         "[Uploads]\r\n"
         "ftp://u:p@srv.com/up/=" + file + "\r\n"
         "[Other]\r\n"
         "keep=me\r\n").toUtf8());

    Queue->CheckControlFile(control);

    ASSERT_EQ(Queue->Count(), 4);
    EXPECT_EQ(Queue->Item(0).URL, "ftp://u:p@srv.com/up/");   // port 80 read as 21
    EXPECT_EQ(Queue->Item(0).Kind, QueueItem::UploadFile);
    EXPECT_EQ(Queue->Item(0).FileName, file);
    EXPECT_EQ(Queue->Item(1).URL, "ftp://srv.com:2121/in/");
    EXPECT_EQ(Queue->Item(1).Kind, QueueItem::UploadDir);
    EXPECT_TRUE(Queue->Item(1).FileName.endsWith(TSessionLine::NoResumeMark()));
    EXPECT_EQ(Queue->Item(2).URL, "http://h.com/new.zip");
    EXPECT_EQ(Queue->Item(3).URL, "https://h.com/sec.zip");
    EXPECT_TRUE(QFileInfo(Home.filePath("not/yet/there")).isDir());
    ASSERT_EQ(Sinks.FtpClients.size(), 1);
    EXPECT_EQ(Sinks.FtpClients[0], (QStringList{"site.com", "bob", "pw", "/pub/", "21"}));

    const TIniFile after(control);
    for (const char *section : {"Uploads", "Not Resumed Uploads", "Downloads", "Open in ftp client"})
        EXPECT_TRUE(after.ReadSection(section).isEmpty()) << section;
    EXPECT_EQ(after.ReadString("Other", "keep"), "me");

    Queue->CheckControlFile(control);   // nothing twice
    EXPECT_EQ(Queue->Count(), 4);
    EXPECT_EQ(Sinks.FtpClients.size(), 1);
}

TEST_F(ControlFileTest, AFileThatCannotBeRewrittenHandsNothingOver)
{
    const QByteArray content = "[Uploads]\r\nftp://srv.com/=/nowhere\r\n[Downloads]\r\nhttp://h.com/x.zip=/tmp\r\n";
    const QString control = WriteFile("velcontrol.ini", content);
    {
        const TFileSizeLimit full(1);
        EXPECT_TRUE(TControlFile::Take(control).isEmpty());
    }
    EXPECT_EQ(ReadFile(control), content);
    EXPECT_EQ(TControlFile::Take(control).size(), 2);
    EXPECT_TRUE(TControlFile::Take(Home.filePath("missing.ini")).isEmpty());
}

} // namespace
