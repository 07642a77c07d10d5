#include "queuefixture.h"

#include "ftp/ftpname.h"
#include "net/url.h"
#include "queue/rowtext.h"
#include "net/url.h"
#include "queue/sessionline.h"
#include "queue/urllist.h"

#include <algorithm>
#include <functional>

namespace {

const QString NoDate = QStringLiteral("\?\?/\?\?/\?\?");

struct TAddCase
{
    const char *Why;
    QString Url;
    QString StoredUrl;   // empty: refused
    QString FileName;
    QString Error;       // kind-0 log line when refused
};

TEST_F(QueueTest, AddurlAcceptsRefusesAndDerivesSafeFileNames)
{
    const TAddCase cases[] = {
        {"plain file", "http://host.com/pub/a.zip", "http://host.com/pub/a.zip", "a.zip", ""},
        {"scheme in any case", "FTP://HOST.COM/X.TXT", "FTP://HOST.COM/X.TXT", "X.TXT", ""},
        {"https, name and port", "HTTPS://host.com:8443/d/f.iso", "HTTPS://host.com:8443/d/f.iso", "f.iso", ""},
        {"ftps with a port", "ftps://host.com:990/d/f.iso", "ftps://host.com:990/d/f.iso", "f.iso", ""},
        {"ftpes in capitals", "FTPES://host.com/f.bin", "FTPES://host.com/f.bin", "f.bin", ""},
        {"an IPv6 address in brackets", "http://[2001:db8::1]:8080/f.bin", "http://[2001:db8::1]:8080/f.bin", "f.bin", ""},
        {"sftp is another scheme", "sftp://host.com/f.bin", "", "", "Error: sftp://host.com/f.bin protocol type not supported"},
        {"empty user and password vanish", "ftp://:@host.com/f.bin", "ftp://host.com/f.bin", "f.bin", ""},
        {"11 characters, no path", "http://a.bc", "http://a.bc", "index.html", ""},
        {"query string is cut", "http://h.com/get/f.zip?id=1&x=2", "http://h.com/get/f.zip?id=1&x=2", "f.zip", ""},
        {"directory URL", "http://h.com/dir/", "http://h.com/dir/", "index.html", ""},
        {"decoded backslashes: the last part counts", "http://h.com/a%5Cb%5Cc.txt", "http://h.com/a%5Cb%5Cc.txt", "c.txt", ""},
        {"decoded .. never becomes the name", "http://h.com/x/%2E%2E", "http://h.com/x/%2E%2E", "index.html", ""},
        {".. behind a decoded backslash", "http://h.com/x%5C..", "http://h.com/x%5C..", "index.html", ""},
        {"an escaped slash is part of the name, never a path", "http://h.com/a%2F..%2F..%2Fpasswd", "http://h.com/a%2F..%2F..%2Fpasswd", "a_.._.._passwd", ""},
        {"control characters neutralised", "http://h.com/a%0Ab%00c", "http://h.com/a%0Ab%00c", "a_b_c", ""},
        {"10 characters", "http://a.b", "", "", "Error: http://a.b is empty, no server ?"},
        {"9 characters", "http://ab", "", "", "Error: http://ab is empty, no server ?"},
        {"other scheme", "mailto:someone@example.com", "", "", "Error: mailto:someone@example.com protocol type not supported"},
        {"no scheme", "www.example.com/a.zip", "", "", "Error: www.example.com/a.zip protocol type not supported"},
    };
    for (const TAddCase &c : cases) {
        SCOPED_TRACE(c.Why);
        Sinks.Lines.clear();
        const int row = Queue->Addurl(nullptr, c.Url, Dir(), QString());
        if (c.StoredUrl.isEmpty()) {
            EXPECT_EQ(row, -1);
            ASSERT_EQ(Sinks.Lines.size(), 1u);
            EXPECT_EQ(Sinks.Lines[0].Kind, 0);
            EXPECT_EQ(Sinks.Lines[0].Text, c.Error);
            continue;
        }
        ASSERT_GE(row, 0);
        const QueueItem &item = Queue->Item(row);
        EXPECT_EQ(item.URL, c.StoredUrl);
        EXPECT_EQ(item.FileName, c.FileName);
        EXPECT_EQ(Sinks.Lines.back().Kind, 1);
        EXPECT_EQ(Sinks.Lines.back().Text, "Adding url " + c.StoredUrl);
    }
    EXPECT_TRUE(Queue->QueueActivity());
}

TEST_F(QueueTest, DuplicatesAreByExactText)
{
    EXPECT_EQ(Queue->Addurl(nullptr, "http://h.com/a.zip", Dir(), ""), 0);
    EXPECT_EQ(Queue->Addurl(nullptr, "http://h.com/a.zip", Dir("other"), "again"), -1);
    EXPECT_EQ(Queue->Addurl(nullptr, "http://H.com/a.zip", Dir(), ""), 1);
    // The ":@" form of a queued URL is the same job.
    EXPECT_EQ(Queue->Addurl(nullptr, "ftp://h.com/b", Dir(), ""), 2);
    EXPECT_EQ(Queue->Addurl(nullptr, "ftp://:@h.com/b", Dir(), ""), -1);
    EXPECT_EQ(Queue->Count(), 3);
    EXPECT_TRUE(Queue->IsInQueue("http://H.com/a.zip"));
    EXPECT_FALSE(Queue->IsInQueue("http://h.com/A.zip"));
    EXPECT_EQ(Queue->RowOfUrl("ftp://h.com/b"), 2);

    Queue->Remove(0);
    EXPECT_FALSE(Queue->IsInQueue("http://h.com/a.zip"));
    EXPECT_EQ(Queue->RowOfUrl("http://h.com/a.zip"), -1);
    EXPECT_EQ(Queue->RowOfUrl("ftp://h.com/b"), 1);   // found again after the rows moved up
    Queue->Modify(0, [](QueueItem &item) { item.URL = "http://moved.com/x"; });
    EXPECT_FALSE(Queue->IsInQueue("http://H.com/a.zip"));
    EXPECT_TRUE(Queue->IsInQueue("http://moved.com/x"));
    // a URL that two jobs came to carry names the first of them
    Queue->Modify(1, [](QueueItem &item) { item.URL = "http://moved.com/x"; });
    EXPECT_EQ(Queue->RowOfUrl("ftp://h.com/b"), -1);
    EXPECT_EQ(Queue->RowOfUrl("http://moved.com/x"), 0);
}

TEST_F(QueueTest, AddurlFillsTheRowFromTheLocalFile)
{
    const QString dir = Dir("deep/er");   // made on the way
    const int fresh = Queue->Addurl(nullptr, "http://h.com/new.bin", dir, "line one\r\nline\x07two");
    ASSERT_EQ(fresh, 0);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    const QueueItem &item = Queue->Item(fresh);
    EXPECT_EQ(TRowText::Done(item, QDateTime::currentDateTime()), "waiting");
    EXPECT_EQ(TRowText::Size(item), "unknown");
    EXPECT_EQ(item.Date, NoDate);
    EXPECT_EQ(item.Description, "line oneline two");
    EXPECT_EQ(item.TransferTag, -1);
    EXPECT_EQ(item.LastProgress, "a,a");
    EXPECT_EQ(item.Kind, 0);
    EXPECT_EQ(item.State, QueueItem::Waiting);
    EXPECT_EQ(item.Params, TransferParams());
    EXPECT_EQ(item.Params.HTTPProxyPort, 3128);

    WriteFile("deep/er/old.bin", QByteArray(1234, 'x'));
    const QueueItem &old = Queue->Item(Queue->Addurl(nullptr, "http://h.com/old.bin", dir, ""));
    EXPECT_EQ(TRowText::Size(old), "1.21 KiB on disk");
    EXPECT_NE(old.Date, NoDate);
    EXPECT_FALSE(old.Date.isEmpty());
}

TEST_F(QueueTest, DestDirEndsWithExactlyOneSlash)
{
    const QString base = Home.path();
    const std::pair<QString, QString> cases[] = {
        {base + "/a", base + "/a/"},
        {base + "/b/", base + "/b/"},
        {base + "/c//", base + "/c/"},
        {base + "\\d\\e\\", base + "/d/e/"},
        {"/", "/"},
    };
    int n = 0;
    for (const auto &[given, stored] : cases) {
        const int row = Queue->Addurl(nullptr, QStringLiteral("http://h.com/f%1").arg(n++), given, "");
        ASSERT_GE(row, 0) << given.toStdString();
        EXPECT_EQ(Queue->Item(row).DestDir, stored);
    }
}

TEST_F(QueueTest, FormSettingsFillTheBlockCutToShortStrings)
{
    TransferParams form;
    form.Recurse = true;
    form.ExtractLinks = true;
    form.HTTPProxyEnabled = true;
    form.HTTPProxyServer = QString(300, 'p');
    form.HTTPProxyPort = 8080;
    form.FTPProxyType = 4;
    form.FTPProxyPassword = "pw";
    form.Reserved1 = 5;
    const QueueItem &item = Queue->Item(Queue->Addurl(&form, "http://h.com/a", Dir(), ""));
    EXPECT_TRUE(item.Params.Recurse);
    EXPECT_TRUE(item.Params.ExtractLinks);
    EXPECT_EQ(item.Params.HTTPProxyServer, QString(255, 'p'));
    EXPECT_EQ(item.Params.HTTPProxyPort, 8080);
    EXPECT_EQ(item.Params.FTPProxyType, 4);
    EXPECT_EQ(item.Params.FTPProxyPassword, "pw");
    EXPECT_EQ(item.Params.Reserved1, 0);
}

TEST_F(QueueTest, HistoryKeepsFortyNewestFirstWithoutRepeats)
{
    for (int i = 0; i < 45; ++i)
        Queue->Addurl(nullptr, QStringLiteral("http://h.com/%1").arg(i), Dir(), "", true);
    Queue->Addurl(nullptr, "http://h.com/44", Dir(), "", true);        // queued already: nothing
    Queue->Addurl(nullptr, "http://h.com/not-history", Dir(), "");      // other callers: no history
    Queue->Addurl(nullptr, "mailto:x", Dir(), "", true);                // refused: no history
    const QStringList urls = TIniFile(Home.filePath("velmdi.ini")).ReadList("added urls");
    ASSERT_EQ(urls.size(), 40);
    EXPECT_EQ(urls.first(), "http://h.com/44");
    EXPECT_EQ(urls.last(), "http://h.com/5");
}

struct TUploadCase
{
    const char *Why;
    QString User, Password;
    int Port;
    QString Url;
    QString Server = "srv.com";
};

// A secured upload read back from the session or handed over in the control file stays secured,
// on the port it named or its scheme's own.
TEST_F(QueueTest, SecuredUploadsKeepTheirSchemeThroughSessionAndControlFile)
{
    const QString file = WriteFile("up/s.txt", "secret");
    Queue->AddUpload(nullptr, "ftpes://srv.com", "bob", "pw", 21, file, "/in/", false, true);
    Queue->AddUpload(nullptr, "ftps://srv.com", "", "", 990, file, "/in/", false, true);
    const QString session = Home.filePath("s.vel");
    ASSERT_TRUE(Queue->SaveQueue(session));
    Queue->RemoveRows({0, 1});
    ASSERT_TRUE(Queue->LoadQueue(session));
    ASSERT_EQ(Queue->Count(), 2);
    EXPECT_EQ(Queue->Item(0).URL, "ftpes://bob:pw@srv.com/in/");
    EXPECT_EQ(Queue->Item(1).URL, "ftps://srv.com/in/");

    Queue->CheckControlFile(WriteFile("velcontrol.ini", ("[Uploads]\r\nftps://srv.com/up/=" + file + "\r\n").toUtf8()));
    ASSERT_EQ(Queue->Count(), 3);
    EXPECT_EQ(Queue->Item(2).URL, "ftps://srv.com/up/");

    // what the upload editor shows for them
    EXPECT_EQ(TQueue::UploadServer("ftpes://bob:pw@srv.com/in/").Server, "ftpes://srv.com");
    EXPECT_EQ(TQueue::UploadServer("ftpes://bob:pw@srv.com/in/").Port, 21);
    EXPECT_EQ(TQueue::UploadServer("ftps://srv.com/in/").Port, 990);
    EXPECT_EQ(TQueue::UploadServer("ftp://srv.com:2121/in/").Server, "srv.com");
}

// Listed FTP names go into their jobs' URLs escaped: such a URL comes back from the session file
// as it went in, and still names the very bytes that were listed.
TEST_F(QueueTest, EscapedFtpNamesSurviveTheSession)
{
    const QList<QByteArray> names = {"100%.txt", "what?.txt", "star*.txt", "hash#.txt", "semi;.txt",
                                     "two words.txt", "caf\xe9.txt", "caf\xc3\xa9.txt", "%2541.txt"};
    QStringList urls;
    for (const QByteArray &name : names) {
        urls.append(QStringLiteral("ftp://h.com/pub/") + TFtpName::ToUrl(TFtpName::Decode(name)));
        ASSERT_GE(Queue->AddDownload(nullptr, urls.last(), Dir(), QString()), 0) << urls.last().toStdString();
    }
    const QString session = Home.filePath("names.vel");
    ASSERT_TRUE(Queue->SaveQueue(session));
    QList<int> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append(i);
    Queue->RemoveRows(rows);
    ASSERT_TRUE(Queue->LoadQueue(session));
    ASSERT_EQ(Queue->Count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(Queue->Item(i).URL, urls[i]);
        EXPECT_EQ(TFtpName::Encode(TFtpName::FromUrl(TUrl(Queue->Item(i).URL).RawDocument.mid(5))), names[i]);
    }
}

TEST_F(QueueTest, UploadUrlsKeepCredentialsOnlyForRealUsers)
{
    Queue->SetAnonymousPassword("guest@example.com");
    const QString file = WriteFile("up/f.txt", QByteArray(2500, 'u'));
    const TUploadCase cases[] = {
        {"user and password", "bob", "pw", 21, "ftp://bob:pw@srv.com/in/"},
        {"anonymous user", "anonymous", "pw", 21, "ftp://srv.com/in/"},
        {"default anonymous password", "bob", "guest@example.com", 21, "ftp://srv.com/in/"},
        {"no password", "bob", "", 21, "ftp://srv.com/in/"},
        {"other port", "", "", 2121, "ftp://srv.com:2121/in/"},
        {"credentials and port", "bob", "pw", 2121, "ftp://bob:pw@srv.com:2121/in/"},
        {"explicit TLS keeps its scheme", "bob", "pw", 21, "ftpes://bob:pw@srv.com/in/", "ftpes://srv.com"},
        {"implicit TLS on its own port", "", "", 990, "ftps://srv.com/in/", "FTPS://srv.com"},
        {"implicit TLS on port 21", "", "", 21, "ftps://srv.com:21/in/", "ftps://srv.com"},
    };
    for (const TUploadCase &c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(Queue->UploadUrl(c.Server, c.User, c.Password, c.Port, "/in/"), c.Url);
    }
    Sinks.Lines.clear();
    const QueueItem &item = Queue->Item(Queue->AddUpload(nullptr, "srv.com", "bob", "pw", 21, file, "/in/", false, true));
    EXPECT_EQ(item.FileName, file);
    EXPECT_EQ(item.Progress.Whole, 2500);
    EXPECT_EQ(item.DestDir, "/in/");
    EXPECT_EQ(item.Kind, QueueItem::UploadFile);
    EXPECT_NE(item.Date, NoDate);
    ASSERT_EQ(Sinks.Lines.size(), 1u);
    EXPECT_EQ(Sinks.Lines[0].Kind, 3);
    EXPECT_EQ(Sinks.Lines[0].Text, "Adding url ftp://bob:***@srv.com/in/");   // no password in the log
}

TEST_F(QueueTest, UploadsOfDirectoriesAndMissingFiles)
{
    QDir().mkpath(Home.filePath("empty"));
    const QueueItem &empty = Queue->Item(Queue->AddUpload(nullptr, "srv.com", "", "", 21, Home.filePath("empty") + "//", "/", true, true));
    EXPECT_EQ(empty.FileName, Home.filePath("empty") + "/*.*");
    EXPECT_EQ(TRowText::Size(empty), "0 bytes");
    EXPECT_EQ(empty.Date, "0 file(s)");
    EXPECT_EQ(empty.Kind, QueueItem::UploadDir);

    WriteFile("full/a", QByteArray(1000, 'a'));
    WriteFile("full/.b", QByteArray(24, 'b'));
    WriteFile("full/sub/c", QByteArray(5, 'c'));   // subdirectories are not counted
    const QueueItem &full = Queue->Item(Queue->AddUpload(nullptr, "srv.com", "", "", 21, Home.filePath("full"), "/", true, false));
    EXPECT_EQ(full.FileName, Home.filePath("full") + "/*.*" + TSessionLine::NoResumeMark());
    EXPECT_EQ(TRowText::Size(full), "1.00 KiB");
    EXPECT_EQ(full.Date, "2 file(s)");

    Sinks.Lines.clear();
    EXPECT_EQ(Queue->AddUpload(nullptr, "srv.com", "", "", 21, Home.filePath("nothing"), "/", false, true), -1);
    EXPECT_EQ(Queue->AddUpload(nullptr, "", "", "", 21, Home.filePath("full/a"), "/", false, true), -1);
    ASSERT_EQ(Sinks.Lines.size(), 2u);
    EXPECT_EQ(Sinks.Lines[0].Text, "Local file(s) not found");
    EXPECT_EQ(Sinks.Lines[1].Text, "Error: ftp:/// is empty, no server ?");
    EXPECT_EQ(Queue->Count(), 2);
}

TEST_F(QueueTest, EditUploadRewritesTheRowAndStopsItsTransferFirst)
{
    const QString file = WriteFile("f.txt", "abc");
    TransferParams form;
    form.FTPProxyEnabled = true;
    form.FTPProxyServer = "proxy";
    form.HTTPProxyEnabled = true;   // uploads take only the FTP proxy page
    const int row = Queue->AddUpload(&form, "srv.com", "", "", 21, file, "/a/", false, true);
    EXPECT_TRUE(Queue->Item(row).Params.FTPProxyEnabled);
    EXPECT_FALSE(Queue->Item(row).Params.HTTPProxyEnabled);
    Queue->Modify(row, [](QueueItem &item) { item.TransferTag = 9; item.State = QueueItem::Resuming; });

    int tagWhenStopped = 0;
    QObject::connect(Queue.get(), &TQueue::OnStopTransfer, [&](int r) { tagWhenStopped = Queue->Item(r).TransferTag; });
    Sinks.Lines.clear();
    ASSERT_TRUE(Queue->EditUpload("other.com", "", "", 2121, Home.filePath(""), "/b/", true, false, row));
    EXPECT_EQ(tagWhenStopped, 9);
    const QueueItem &item = Queue->Item(row);
    EXPECT_EQ(item.URL, "ftp://other.com:2121/b/");
    EXPECT_EQ(item.Kind, QueueItem::UploadDir);
    EXPECT_EQ(item.TransferTag, -1);
    EXPECT_EQ(item.State, QueueItem::Resuming);
    EXPECT_EQ(item.Params.FTPProxyServer, "proxy");
    EXPECT_TRUE(Sinks.Lines.empty());
    EXPECT_FALSE(Queue->IsInQueue("ftp://srv.com/a/"));

    EXPECT_FALSE(Queue->EditUpload("other.com", "", "", 21, Home.filePath("missing"), "/", false, true, row));
    EXPECT_EQ(Queue->Item(row).URL, "ftp://other.com:2121/b/");
}

TEST_F(QueueTest, ChangeStateMapsCodesTicksAndNotices)
{
    const int row = Queue->Addurl(nullptr, "http://h.com/a.zip", Dir(), "");
    Queue->Addurl(nullptr, "http://h.com/b.zip", Dir(), "");
    Queue->Modify(row, [](QueueItem &item) { item.TransferTag = 4; });

    // report sent -> state afterwards, notice sent (0: none)
    using R = TTransferReport;
    using S = QueueItem::TState;
    const struct { R Report; S State; int Notice; } steps[] = {
        {R::Connecting, S::Connecting, 0}, {R::Connecting, S::Connecting, 0},   // no change: no second notice either
        {R::Resuming, S::Resuming, 32751}, {R::Activity, S::Activity1, 32751}, {R::Activity, S::Activity2, 32751},
        {R::Activity, S::Activity3, 32751}, {R::Activity, S::Activity4, 32751}, {R::Activity, S::Activity1, 32751},
        {R::ConnectedResumable, S::ConnectedResumable, 32763}, {R::Activity, S::Activity1, 32751},
        {R::Connected, S::Connected, 32763}, {R::Activity, S::Connected, 0},   // a tick outside transfer does nothing
        {R::Error, S::Error, 32761}, {R::DialupWait, S::DialupWait, 0}, {R::Transferring, S::Transferring, 32751},
    };
    for (const auto &[report, state, notice] : steps) {
        SCOPED_TRACE(testing::Message() << "report " << int(report));
        Sinks.Notices.clear();
        Queue->ChangeState(4, report);
        EXPECT_EQ(Queue->Item(row).State, state);
        if (notice == 0) {
            EXPECT_TRUE(Sinks.Notices.empty());
            continue;
        }
        ASSERT_EQ(Sinks.Notices.size(), 1u);
        EXPECT_EQ(Sinks.Notices[0].first, notice);
        EXPECT_EQ(Sinks.Notices[0].second.Row, row);
        EXPECT_EQ(Sinks.Notices[0].second.Url, "http://h.com/a.zip");
        EXPECT_EQ(Sinks.Notices[0].second.LocalPath, Dir() + "a.zip");
    }
    Sinks.Notices.clear();
    Queue->ChangeState(-1, TTransferReport::Resuming);   // no job carries the tag (waiting jobs hold -1 as "none")
    Queue->ChangeState(77, TTransferReport::Resuming);
    EXPECT_EQ(Queue->Item(1).State, QueueItem::Waiting);
    EXPECT_TRUE(Sinks.Notices.empty());
}

TEST_F(QueueTest, ActiveMeansNeitherWaitingNorPaused)
{
    for (QueueItem::TState state : {QueueItem::Waiting, QueueItem::Paused, QueueItem::Connecting,
                                    QueueItem::DialupWait, QueueItem::Activity3})
        Queue->Modify(Queue->Addurl(nullptr, QStringLiteral("http://h.com/%1").arg(int(state)), Dir(), ""),
                      [state](QueueItem &item) { item.State = state; });
    EXPECT_FALSE(Queue->isActiveDl(0));
    EXPECT_FALSE(Queue->isActiveDl(1));
    EXPECT_TRUE(Queue->isActiveDl(2));
    EXPECT_TRUE(Queue->isActiveDl(3));
    EXPECT_TRUE(Queue->isActiveDl(4));
    EXPECT_TRUE(Queue->isActiveDl(-1));
    EXPECT_FALSE(Queue->isActiveDl(5));
}

} // namespace

namespace {
TEST_F(QueueTest, BusyCountFollowsEveryChange)
{
    const auto walked = [this] {
        int busy = 0;
        for (int row = 0; row < Queue->Count(); ++row)
            busy += TQueue::Busy(Queue->Item(row)) ? 1 : 0;
        return busy;
    };
    for (int i = 0; i < 6; ++i)
        ASSERT_GE(Queue->Addurl(nullptr, QStringLiteral("http://h.test/f%1").arg(i), Dir(), QString()), 0);
    EXPECT_EQ(Queue->BusyCount(), 0);
    Queue->Modify(0, [](QueueItem &item) { item.TransferTag = 7; });           // started, no report yet
    Queue->Modify(1, [](QueueItem &item) { item.State = QueueItem::Error; });  // an error holds its slot
    Queue->Modify(2, [](QueueItem &item) { item.State = QueueItem::Paused; });
    Queue->Modify(3, [](QueueItem &item) { item.State = QueueItem::Resuming; });
    EXPECT_EQ(Queue->BusyCount(), 3);
    Queue->ChangeState(7, TTransferReport::Connecting);
    Queue->Modify(3, [](QueueItem &item) { item.State = QueueItem::Waiting; });
    EXPECT_EQ(Queue->BusyCount(), walked());
    Queue->Remove(1);
    Queue->Modify(4, [](QueueItem &item) { item.State = QueueItem::Transferring; });
    Queue->RemoveRows({0, 4, 2});
    EXPECT_EQ(Queue->BusyCount(), walked());
    EXPECT_EQ(Queue->BusyCount(), 0);
}
} // namespace

namespace {

class OverLongUrlTest : public QueueTest
{
public:
    // Each way a URL reaches the queue.
    struct TEntryPath
    {
        const char *Why;
        std::function<void(OverLongUrlTest &, const QString &url)> Enter;
    };
    QString Write(const QString &name, const QByteArray &content) const { return WriteFile(name, content); }
    QString DirOf(const QString &name) const { return Dir(name); }
    TQueue &Q() { return *Queue; }
    const TRecordingSinks &Recorded() const { return Sinks; }
};

TEST_F(OverLongUrlTest, IsRefusedWithAShortLogLineWhereverItComesIn)
{
    const TEntryPath paths[] = {
        {"add dialog, extracted links", [](OverLongUrlTest &t, const QString &url) {
             t.Q().AddDownload(nullptr, url, t.DirOf("a"), "", true);
             EXPECT_FALSE(QFileInfo::exists(t.DirOf("a") + "files.bbs")); }},
        {"control file download", [](OverLongUrlTest &t, const QString &url) {
             const QString control = t.Write("velcontrol.ini", ("[Downloads]\r\n" + url + "=" + t.DirOf("c") + "\r\n").toUtf8());
             t.Q().CheckControlFile(control);
             EXPECT_TRUE(TIniFile(control).ReadSection("Downloads").isEmpty()); }},   // not taken again at the next start
        {"control file upload", [](OverLongUrlTest &t, const QString &url) {
             const QString file = t.Write("send.txt", "abc");
             t.Q().CheckControlFile(t.Write("velcontrol.ini", ("[Uploads]\r\n" + QString(url).replace("http:", "ftps:")
                                                               + "=" + file + "\r\n").toUtf8())); }},
        {"control file ftp client", [](OverLongUrlTest &t, const QString &url) {
             t.Q().CheckControlFile(t.Write("velcontrol.ini", ("[Open in ftp client]\r\n" + QString(url).replace("http:", "ftps:")
                                                               + "=x\r\n").toUtf8()));
             EXPECT_TRUE(t.Recorded().FtpClients.isEmpty()); }},
        {"session file", [](OverLongUrlTest &t, const QString &url) {
             QueueItem item;
             item.URL = url;
             item.DestDir = t.DirOf("s");
             item.FileName = "f";
             EXPECT_TRUE(t.Q().LoadQueue(t.Write("old.vel", TSessionLine::Header + "\r\n"
                                                                + TSessionLine::FromItem(item).Format() + "\r\n"))); }},
        {"imported list", [](OverLongUrlTest &t, const QString &url) {
             EXPECT_TRUE(t.Q().ImportUrlList(t.Write("list.txt", url.toUtf8() + "\r\n"), TUrlList::PlainUrls, t.DirOf("i"))); }},
        {"upload dialog", [](OverLongUrlTest &t, const QString &url) {
             t.Q().AddUpload(nullptr, "srv.com", "u", "p", 21, t.Write("up.txt", "x"), "/" + QString(url.size(), 'a'), false, true); }},
        {"edit dialog", [](OverLongUrlTest &t, const QString &url) {
             ASSERT_EQ(t.Q().Addurl(nullptr, "http://h.com/kept.zip", t.DirOf("e"), ""), 0);
             EXPECT_FALSE(t.Q().EditDownload(TransferParams(), url, t.DirOf("e"), "", 0));
             EXPECT_EQ(t.Q().Item(0).URL, "http://h.com/kept.zip");
             t.Q().Remove(0); }},
    };
    const QString longest = "http://user:secret@h.com/" + QString(MaxUrlLength - 25, 'a');
    const QString tooLong = longest + 'a';
    for (const TEntryPath &path : paths) {
        SCOPED_TRACE(path.Why);
        Sinks = TRecordingSinks();
        path.Enter(*this, tooLong);
        EXPECT_EQ(Queue->Count(), 0);
        const auto refusal = std::find_if(Sinks.Lines.begin(), Sinks.Lines.end(), [](const TLogLine &line) {
            return line.Text.startsWith("Error: URL of ") && line.Text.contains(" characters refused (longer than 8192): ");
        });
        ASSERT_NE(refusal, Sinks.Lines.end());
        EXPECT_LT(refusal->Text.size(), 200);
        EXPECT_FALSE(refusal->Text.contains("secret"));
        EXPECT_TRUE(Settings->ReadList("added urls").isEmpty());
    }
    EXPECT_EQ(Queue->Addurl(nullptr, longest, Dir(), ""), 0);   // 8 KiB itself is taken
}

} // namespace
