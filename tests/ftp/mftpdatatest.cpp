// Listings, downloads, uploads and abort against a scripted server: completion in either order,
// restart decisions, PASV parsing and the bytes of the abort sequence.
#include "common/testpeer.h"
#include "ftp/listingcache.h"
#include "ftp/mftp.h"
#include "peers/fakeftpserver.h"
#include "peers/ftprecorder.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
using TCommands = QList<QByteArray>;

// Fills size bytes with a position-dependent pattern that cycles through 23 values starting at
// seed. With seed 'a', byte 0 is 'a', byte 22 is 'w' and byte 23 is 'a' again. A slice taken at
// the wrong offset therefore differs from the original, which the resume cases rely on. A
// different seed gives content that does not match the default one.
QByteArray Pattern(qsizetype size, char seed = 'a')
{
    // Qt::Uninitialized skips the zero fill, because the loop below writes every byte.
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// A passive reply that sends the data connection to a port nobody listens on.
QByteArray RefusedPasv()
{
    // The port is split into the high and low bytes of the PASV reply. For example, port 50000
    // gives 195 and 80, since 195 * 256 + 80 = 50000.
    const quint16 port = FreePort();
    return "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port >> 8) + ','
           + QByteArray::number(port & 0xff) + ")\r\n";
}

// Fixture with one scripted server, one client wired to it and an event recorder. LogIn and mark
// keep the login's own commands out of Sent(). Several tests build their own server per case and
// only point ftp.Session.Port at it.
class MFtpDataTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // TearDown puts the scale back to 1.0, so the 0.01 set here does not carry over into other
        // tests.
        TClock::SetScale(0.01);
        // Points the home environment variable at a fresh temporary directory before the listing
        // cache starts, so each test begins with an empty cache.
        qputenv("VELMORA_HOME", home.path().toUtf8());
        TListingCache::Start();
        Configure(ftp, QStringLiteral("127.0.0.1"), srv.Port());
    }
    // An anonymous passive binary client of a scripted server: no retries, no listing cache.
    static void Configure(TMFtp &client, const QString &host, quint16 port)
    {
        // Also used for clients that tests build themselves, as the IPv6 case does, so every
        // client starts from the same settings.
        client.Session.Host = host;
        client.Session.Port = port;
        client.Session.User = QStringLiteral("anonymous");
        // With no retries, a refused step shows as one error instead of a reconnect.
        client.Retries = 0;
        // The cache is off by default, so a listing always reaches the server unless a test turns
        // it back on.
        client.Cache = false;
        client.Session.Passive = true;
        client.TransferMode = BinaryTransfer;
    }
    void TearDown() override { TClock::SetScale(1.0); }

    bool LogIn()
    {
        // The wait ends on either loggedin or quit so that a failed login does not wait out the
        // timeout, but only loggedin counts as success.
        ftp.Login();
        const bool ok = WaitUntil([&] { return rec.Has(QStringLiteral("loggedin")) || rec.Has(QStringLiteral("quit")); })
                        && rec.Has(QStringLiteral("loggedin"));
        // Clearing the recorder and marking the command count here lets later checks see only what
        // the operation under test produced.
        rec.Clear();
        mark = srv.Commands.size();
        return ok;
    }
    // Returns false if the event has not shown when WaitUntil gives up.
    bool WaitEvent(const QString &event) { return WaitUntil([&] { return rec.Has(event); }); }
    // Waits for the ready notification and a little longer, so a second one would show.
    bool Finish(const QString &event)
    {
        const bool ok = WaitEvent(event);
        // The predicate is never true, so this always waits the full 300 before returning. A
        // second, unwanted completion event has that long to show up in the recorder.
        WaitUntil([] { return false; }, 300);
        return ok;
    }
    // Commands received since the last LogIn, or since a test moved mark itself.
    TCommands Sent() const { return srv.Commands.mid(mark); }
    QString Local(const QString &name) const { return dir.filePath(name); }
    static void Write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        // ASSERT_TRUE in a void helper returns only from Write, not from the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing file compares equal to an
        // empty expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Member order matters: rec is built from ftp, so it must be declared after it, and it is
    // destroyed before it.
    QTemporaryDir home, dir;
    TFakeFtpServer srv;
    TMFtp ftp;
    TFtpRecorder rec{ftp};
    qsizetype mark = 0;
};

TEST_F(MFtpDataTest, ListingCompletesOnceWhicheverHalfComesLast)
{
    // All four combinations of data mode and the order of the 226 reply against the close of the
    // data connection. The listing must complete exactly once in each.
    for (const bool passive : {true, false})
        for (const bool replyFirst : {true, false}) {
            SCOPED_TRACE(QStringLiteral("passive %1, 226 first %2").arg(passive).arg(replyFirst).toStdString());
            // When true, the server sends 226 before it closes the data connection. When false, it
            // closes first.
            srv.ReplyBeforeClose = replyFirst;
            // a line split across two chunks, a bare LF, and a last line without a line end
            srv.DataChunks = {"drwxr-xr-x    2 0 0 4096 Jan 01  2020 sub dir\n-rw-r--r--    1 0 0   21 Ja",
                              "n 02  2020 hello.txt\r\n-rw-r--r--    1 0 0 5 Jan 03  2020 no-line-end.txt"};
            // Each round logs in again after the Disconnect at the end of the previous round.
            ftp.Session.Passive = passive;
            ASSERT_TRUE(LogIn());
            ftp.List();
            ASSERT_TRUE(Finish(QStringLiteral("listed")));
            // Readies counts ready notifications, so a listing completed once by the reply and
            // again by the close would show 2.
            EXPECT_EQ(rec.Readies, 1);
            EXPECT_TRUE(ftp.Succeeded());
            EXPECT_EQ(ftp.Directories, QStringList({"sub dir"}));
            EXPECT_EQ(ftp.Files, QStringList({"hello.txt", "no-line-end.txt"}));
            // Row 0 of FileInfo carries size 21, the size column of the hello.txt line.
            EXPECT_EQ(ftp.FileInfo.Get(0, TMFtpFileInfoList::colSize), QStringLiteral("21"));
            EXPECT_EQ(ftp.ListingLines.size(), 3);
            EXPECT_EQ(rec.InfoTexts(infoListingLine), ftp.ListingLines);
            EXPECT_EQ(rec.From(QStringLiteral("info:11:Listing ready")).mid(0, 2),
                      QStringList({"info:11:Listing ready", "info:10:Transfer done"}));
            // The login leaves the session binary, so the listing's first command must switch it
            // to ASCII.
            EXPECT_EQ(Sent().mid(0, 1), TCommands({"TYPE A"}));
            EXPECT_EQ(Sent().last(), "LIST");
            EXPECT_EQ(ftp.BytesTransferred(), 0);   // reset after the completion event
            ftp.Disconnect();
            ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
            // Waiting for quit and clearing the recorder leaves the next combination a clean
            // session and event list.
            rec.Clear();
        }
}

// The server opens the data connection and closes it without a byte: the connect and the end
// show at once, and the file is there, empty.
TEST_F(MFtpDataTest, EmptyFileComesOverAQuietDataConnection)
{
    // Runs the same empty transfer in passive and active mode.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        ftp.Session.Passive = passive;
        // No data chunks at all: the data connection opens and closes without a byte.
        srv.DataChunks = {};
        const QString local = Local(QStringLiteral("empty"));
        // Removes any file from the previous round so the existence check below proves this
        // transfer created it.
        QFile::remove(local);
        ASSERT_TRUE(LogIn());
        ftp.GetFile(QStringLiteral("empty"), local);
        ASSERT_TRUE(Finish(QStringLiteral("received")));
        EXPECT_EQ(rec.Readies, 1);
        EXPECT_TRUE(ftp.Succeeded());
        EXPECT_EQ(Sent().last(), "RETR empty");
        EXPECT_TRUE(QFileInfo::exists(local));
        EXPECT_EQ(QFileInfo(local).size(), 0);
        ftp.Disconnect();
        ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
        rec.Clear();
    }
}

TEST_F(MFtpDataTest, CachedListingNeedsNoConnection)
{
    // Turns on the cache that Configure switched off.
    ftp.Cache = true;
    ftp.FileMask = QStringLiteral("*.txt");
    srv.DataChunks = {"-rw-r--r--    1 0 0   21 Jan 02  2020 hello.txt\r\n"};
    ASSERT_TRUE(LogIn());
    ftp.List();
    ASSERT_TRUE(WaitEvent(QStringLiteral("listed")));
    // The file mask travels as the LIST argument.
    EXPECT_EQ(Sent().last(), "LIST *.txt");
    EXPECT_FALSE(ftp.FromCache());
    ftp.Disconnect();
    ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
    rec.Clear();
    // Emptied so that the second listing's Files can only come from the cache.
    ftp.Files.clear();
    ftp.List();
    ASSERT_TRUE(WaitEvent(QStringLiteral("listed")));
    // After the disconnect, only ready and listed show: no login, no connection, so the listing
    // came without the server.
    EXPECT_EQ(rec.Events, QStringList({"ready", "listed"}));
    EXPECT_TRUE(ftp.FromCache());
    EXPECT_EQ(ftp.Files, QStringList({"hello.txt"}));
}

TEST_F(MFtpDataTest, PasvReplies)
{
    // Connects tells whether the listing should succeed with this reply.
    struct TCase { const char *Reply; bool Connects; };
    const TCase cases[] = {
        {"227 Entering Passive Mode (%1).\r\n", true},
        {"227 Entering Passive Mode %1\r\n", true},   // no parentheses
        {"227 =%1\r\n", true},
        {"227 Entering Passive Mode (10,0,0,99,%1).\r\n", false},   // six numbers or nothing: 10 numbers
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Reply);
        // The case comment counts ten numbers once %1 is filled in after four fixed ones, so %1
        // stands for six.
        srv.PasvReply = c.Reply;
        srv.DataChunks = {"-rw-r--r--    1 0 0   21 Jan 02  2020 hello.txt\r\n"};
        ASSERT_TRUE(LogIn());
        // Counting LIST before the attempt lets the refused case prove that no LIST went out.
        const int listsBefore = srv.Count("LIST");
        ftp.List();
        if (c.Connects) {
            ASSERT_TRUE(WaitEvent(QStringLiteral("listed")));
            EXPECT_EQ(ftp.Files, QStringList({"hello.txt"}));
        } else {
            // the attempt ends with the reason; LIST never goes out without a data connection
            ASSERT_TRUE(WaitEvent(QStringLiteral("error:12")));
            // The error text must begin with the verb and the reply code.
            EXPECT_TRUE(ftp.ErrorText().startsWith(QLatin1String("Unusable answer to PASV: 227"))) << ftp.ErrorText().toStdString();
            EXPECT_EQ(srv.Count("LIST"), listsBefore);
            EXPECT_FALSE(rec.Has(QStringLiteral("listed")));
        }
        ftp.Disconnect();
        ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
        rec.Clear();
    }
}

TEST_F(MFtpDataTest, PasvAddressIsNotFollowed)
{
    // The reply names another host; the data connection still goes to the control peer.
    srv.PasvReply = "227 Entering Passive Mode (192,0,2,7,%P).\r\n";
    srv.DataChunks = {"-rw-r--r--    1 0 0   21 Jan 02  2020 hello.txt\r\n"};
    ASSERT_TRUE(LogIn());
    ftp.List();
    ASSERT_TRUE(WaitEvent(QStringLiteral("listed")));
    EXPECT_EQ(ftp.Files, QStringList({"hello.txt"}));
}

// EPSV (an IPv6 session's passive mode) answers that must not be followed end the attempt with
// the reason before RETR goes out; the local file gets nothing.
TEST_F(MFtpDataTest, EpsvAnswersOverIpv6)
{
    // Fetches tells whether the download should get the served bytes.
    struct TCase { const char *Name; QByteArray Reply; bool Fetches; };
    const TCase cases[] = {
        {"a plain answer", "", true},
        {"port 0", "229 Entering Extended Passive Mode (|||0|)\r\n", false},
        {"a port above 65535", "229 Entering Extended Passive Mode (|||70000|)\r\n", false},
        {"a port that is not a number", "229 Entering Extended Passive Mode (|||12ab|)\r\n", false},
        {"another host's address", "229 Entering Extended Passive Mode (|2|2001:db8::7|%P|)\r\n", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A separate server per case, built with true, which the client reaches at ::1.
        TFakeFtpServer server(true);
        // An empty reply is the plain case, where the server's normal EPSV answer is used.
        server.EpsvReply = c.Reply;
        server.DataChunks = {"payload"};
        // The SIZE reply of 7 matches the seven bytes of "payload".
        server.On("SIZE", "213 7\r\n");
        TMFtp client;
        TFtpRecorder events(client);
        Configure(client, QStringLiteral("::1"), server.Port());
        client.Login();
        ASSERT_TRUE(WaitUntil([&] { return events.Has(QStringLiteral("loggedin")); }));
        const QString local = Local(QStringLiteral("epsv.bin"));
        QFile::remove(local);
        // A download rather than a listing, so a followed bad answer would show as RETR on the
        // server or bytes in the file.
        client.GetFile(QStringLiteral("f.bin"), local);
        ASSERT_TRUE(WaitUntil([&] { return events.Has(QStringLiteral("received")) || events.Has(QStringLiteral("quit")); }));
        // Exactly one EPSV: the client does not retry with another passive command after a bad
        // answer.
        EXPECT_EQ(server.Count("EPSV"), 1);
        if (c.Fetches) {
            EXPECT_EQ(Read(local), QByteArray("payload"));
            // The failure checks below apply only to the rejected answers.
            continue;
        }
        EXPECT_TRUE(events.Has(QStringLiteral("error:12"))) << events.Events.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(client.ErrorText().startsWith(QLatin1String("Unusable answer to EPSV: 229"))) << client.ErrorText().toStdString();
        EXPECT_EQ(server.Count("RETR"), 0);
        // QFileInfo reports size 0 for a file that does not exist too, so this holds whether the
        // client created the file or not.
        EXPECT_EQ(QFileInfo(local).size(), 0);
    }
}

// Each case refuses one step of an operation and checks the event sequence from the first error or
// info of interest on. Some refusals end the whole session, others only the operation.
TEST_F(MFtpDataTest, RefusedSteps)
{
    struct TCase
    {
        const char *Name;
        // Prefix selects which command the fresh server answers with Reply.
        QByteArray Prefix, Reply;
        std::function<void(MFtpDataTest &)> Run;
        QStringList Tail;   // the events from the first error or info of interest on
        // First is the event where the compared tail starts.
        const char *First;
    };
    // Three case shapes appear. A TYPE, PASV or data connection refusal disconnects, so the tail
    // reaches quit. A refused RETR or REST ends the operation with an info and received instead.
    const QList<TCase> cases = {
        {"a refused TYPE for a listing fails the session", "TYPE", "500 no\r\n",
         [](MFtpDataTest &t) { t.ftp.List(); }, {"error:12", "info:1:Disconnected", "quit", "ready"}, "error:12"},
        {"a refused PASV fails the session", "PASV", "500 no\r\n", [](MFtpDataTest &t) { t.ftp.List(); },
         {"error:12", "info:1:Disconnected", "quit", "ready"}, "error:12"},
        {"a refused data connection fails at once", "PASV", RefusedPasv(),
         [](MFtpDataTest &t) { t.ftp.List(); }, {"error:27", "info:1:Disconnected", "quit", "ready"}, "error:27"},
        {"550 to RETR", "RETR", "550 no such file\r\n",
         [](MFtpDataTest &t) { t.ftp.GetFile(QStringLiteral("missing"), t.Local(QStringLiteral("missing"))); },
         {"info:15:Access denied or file not found", "ready", "received"}, "info:15:Access denied or file not found"},
        {"a refused REST on a download", "REST 904", "502 no\r\n",
         [](MFtpDataTest &t) {
             // A 5000-byte local file. The resume asks again for its last 4096 bytes, so REST
             // starts at 5000 - 4096 = 904, which is the command refused here.
             Write(t.Local(QStringLiteral("part")), Pattern(5000));
             // The recorder answers the resume question with Resume, so the client goes on to
             // REST.
             t.rec.Answers[needResumeMode] = QStringLiteral("Resume");
             t.ftp.GetFile(QStringLiteral("part"), t.Local(QStringLiteral("part")));
         },
         {"info:7:Failed in resuming downloading file", "ready", "received"}, "info:7:Failed in resuming downloading file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer s;
        // SIZE 100000 makes the server file larger than the local one, so a resume is attempted.
        s.On("SIZE", "213 100000\r\n");
        s.On(c.Prefix, c.Reply);
        // The fixture's own server is unused here; clearing its commands keeps stale ones out of
        // any check.
        srv.Commands.clear();
        // Redirects the fixture's client to this case's server before the login.
        ftp.Session.Port = s.Port();
        // Clears answers from earlier cases so only the REST case gives one.
        rec.Answers.clear();
        ftp.Login();
        ASSERT_TRUE(WaitEvent(QStringLiteral("loggedin")));
        rec.Clear();
        c.Run(*this);
        ASSERT_TRUE(Finish(QStringLiteral("ready")));
        EXPECT_EQ(rec.From(QLatin1String(c.First)), c.Tail);
        EXPECT_FALSE(ftp.Succeeded());
        ftp.Disconnect();
        // Waits for the client to be idle and disconnected before the next case builds a new
        // server.
        WaitUntil([&] { return !ftp.Connected() && !ftp.Busy(); });
        rec.Clear();
    }
}

// A 6000-byte local file gives REST 1904 (6000 - 4096). The server is expected to send from there,
// and the first 4096 received bytes must equal the local tail before anything is appended.
TEST_F(MFtpDataTest, DownloadRestartDecisions)
{
    // A resume asks again for the last 4096 bytes held and compares them before it appends; a
    // local file that is not the server's file is left exactly as it was.
    struct TCase
    {
        const char *Name;
        // An empty Existing means no local file.
        QByteArray Existing;   // empty: no local file
        QString Answer;
        QByteArray SizeReply;
        // The fake does not apply REST itself, so this is exactly what RETR sends.
        QByteArray Served;     // what RETR sends (the fake does not apply REST itself)
        TCommands Tail;        // commands after the login (its TYPE I stands)
        QByteArray Result;     // the local file afterwards
        // Info names one event that must appear; an empty Info means only ready may appear.
        QString Info;          // one info that must show; empty: none may
        // Received says whether the operation ends with the received event.
        bool Received;         // the operation ends with OnFileReceived
    };
    const QByteArray remote = Pattern(10000);
    // Same length as a partial copy but another seed, so its tail never matches the remote bytes.
    const QByteArray other = Pattern(6000, 'x');
    const TCommands resume = {"SIZE f", "PASV", "REST 1904", "RETR f"};
    const QString done = QStringLiteral("info:10:Transfer done");
    // The mismatch info carries the local path. Cases with it expect the local file unchanged and
    // Succeeded false.
    const QString different = QStringLiteral("info:22:") + Local(QStringLiteral("f"));
    // Cases in order: no local file; a resume that appends 4000 bytes; a local file already
    // complete, so its tail is only compared; a file under 4096 bytes, fetched again from 0 with
    // no REST; a refused SIZE, where the overlap alone decides; a changed server file; a server
    // file of 500 bytes, smaller than ours, with only SIZE sent; a server file that ends 1000
    // bytes into the overlap; Overwrite; and Cancel.
    const QList<TCase> cases = {
        {"a new file", {}, {}, {}, remote, {"PASV", "RETR f"}, remote, done, true},
        {"a partial file is resumed over its last 4096 bytes", remote.left(6000), QStringLiteral("Resume"),
         "213 10000\r\n", remote.mid(1904), resume, remote, QStringLiteral("info:14:10000"), true},
        {"a complete file: its tail is compared, nothing appended", remote.left(6000), QStringLiteral("Resume"),
         "213 6000\r\n", remote.mid(1904, 4096), resume, remote.left(6000), done, true},
        {"a small partial file is compared whole", remote.left(1000), QStringLiteral("Resume"), "213 10000\r\n",
         remote, {"SIZE f", "PASV", "RETR f"}, remote, done, true},
        {"SIZE refused: resumed, the overlap decides", remote.left(6000), QStringLiteral("Resume"),
         "500 no SIZE\r\n", remote.mid(1904), resume, remote, done, true},
        {"a changed server file is not mixed in", other, QStringLiteral("Resume"), "213 10000\r\n",
         remote.mid(1904), resume, other, different, true},
        {"a server file smaller than ours: no transfer", other, QStringLiteral("Resume"), "213 500\r\n", {},
         {"SIZE f"}, other, different, true},
        {"a server file ending inside the overlap", remote.left(6000), QStringLiteral("Resume"), "500 no SIZE\r\n",
         remote.mid(1904, 1000), resume, remote.left(6000), different, true},
        {"Overwrite", other, QStringLiteral("Overwrite"), {}, remote, {"PASV", "RETR f"}, remote, done, true},
        {"Cancel: no transfer and only OnFtpReady", other, QStringLiteral("Cancel"), {}, {}, {}, other, {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer s;
        s.DataChunks = {c.Served};
        // With no SIZE reply configured, the fake answers SIZE its own way.
        if (!c.SizeReply.isEmpty())
            s.On("SIZE", c.SizeReply);
        ftp.Session.Port = s.Port();
        ftp.Login();
        ASSERT_TRUE(WaitEvent(QStringLiteral("loggedin")));
        rec.Clear();
        // The recorder gives this answer when the client asks what to do about the existing local
        // file.
        rec.Answers[needResumeMode] = c.Answer;
        const QString local = Local(QStringLiteral("f"));
        QFile::remove(local);
        // Written after the remove, so a stale file never stands in for a missing one.
        if (!c.Existing.isEmpty())
            Write(local, c.Existing);
        // Counting from here skips the login commands of this case's server.
        const qsizetype before = s.Commands.size();
        ftp.GetFile(QStringLiteral("f"), local);
        ASSERT_TRUE(Finish(QStringLiteral("ready")));
        EXPECT_EQ(s.Commands.mid(before), c.Tail);
        EXPECT_EQ(Read(local), c.Result);
        if (c.Info.isEmpty())
            EXPECT_EQ(rec.Events, QStringList({"ready"}));
        else
            EXPECT_TRUE(rec.Has(c.Info)) << rec.Events.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rec.Readies, 1);
        if (c.Received) {
            // Only the mismatch cases report failure; the others, including a complete file with
            // nothing appended, succeed.
            EXPECT_EQ(ftp.Succeeded(), c.Info != different);
            EXPECT_EQ(rec.From(QStringLiteral("ready")), QStringList({"ready", "received"}));
        } else
            EXPECT_EQ(rec.From(QStringLiteral("ready")), QStringList({"ready"}));
        ftp.Disconnect();
        WaitUntil([&] { return !ftp.Connected() && !ftp.Busy(); });
    }
}

// The login's REST 100 answered with 500 marks the site as unable to resume.
TEST_F(MFtpDataTest, ResumeWhenTheSiteCannot)
{
    // With that refusal, choosing Resume yields info 17 and not one command after the login.
    srv.On("REST 100", "500 no\r\n");
    ASSERT_TRUE(LogIn());
    // A 3-byte local file, so the client has something to resume and asks.
    Write(Local(QStringLiteral("f")), "abc");
    rec.Answers[needResumeMode] = QStringLiteral("Resume");
    ftp.GetFile(QStringLiteral("f"), Local(QStringLiteral("f")));
    ASSERT_TRUE(Finish(QStringLiteral("ready")));
    EXPECT_EQ(rec.Events, QStringList({"info:17:This site cannot resume broken downloads/uploads", "ready"}));
    EXPECT_TRUE(Sent().isEmpty());
}

// Each local failure ends the operation with error, ready and received, but the session stays
// connected for the next one.
TEST_F(MFtpDataTest, LocalFileErrorsKeepTheSession)
{
    ASSERT_TRUE(LogIn());
    // A path under directories that do not exist, so the local file cannot be opened.
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/f"));
    ftp.GetFile(QStringLiteral("f"), missing);
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    EXPECT_EQ(rec.Events, QStringList({"error:20", "ready", "received"}));
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("No such file or directory while opening ") + missing);
    rec.Clear();
    // A link at the name that leads nowhere is not followed to make a file where it points.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString link = dir.filePath(QStringLiteral("link"));
    // The link points at a path that does not exist yet.
    ASSERT_TRUE(QFile::link(outside, link));
    ftp.GetFile(QStringLiteral("f"), link);
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    EXPECT_EQ(rec.Events, QStringList({"error:20", "ready", "received"}));
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("Refusing to write through a link while opening ") + link);
    // The client did not follow the link to create the target file.
    EXPECT_FALSE(QFileInfo::exists(outside));
    rec.Clear();
    // Nor one that leads to a file elsewhere, which a resume would append to.
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Now the link's target exists with content, the case a resume would append to.
        f.write("start");
    }
    ftp.GetFile(QStringLiteral("f"), link);
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    EXPECT_EQ(rec.Events, QStringList({"error:20", "ready", "received"}));
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("Refusing to write through a link while opening ") + link);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The link's target still holds exactly what was written before.
    EXPECT_EQ(kept.readAll(), "start");
    rec.Clear();
    // A full disk ends the transfer's writing with the reason; the operation still ends once.
    srv.DataChunks = {Pattern(100000)};
    // Overwrite, because /dev/full exists and would otherwise raise the resume question.
    rec.Answers[needResumeMode] = QStringLiteral("Overwrite");
    // /dev/full accepts an open but fails every write with ENOSPC.
    ftp.GetFile(QStringLiteral("f"), QStringLiteral("/dev/full"));
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    // Filtered to these three kinds, because transfer infos come between them.
    EXPECT_EQ(rec.Events.filter(QRegularExpression(QStringLiteral("^(error|ready|received)"))),
              QStringList({"error:21", "ready", "received"}));
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("No space left on device while writing /dev/full"));
    EXPECT_FALSE(ftp.Succeeded());
    // Moves mark so that Sent() shows only the upload's commands.
    mark = srv.Commands.size();
    rec.Clear();
    // An upload from the relative local path "x" with an empty remote name fails before any
    // command: error 23, no commands sent, and the session stays connected.
    ftp.PutFile(QStringLiteral("x"), QString());
    ASSERT_TRUE(Finish(QStringLiteral("stored")));
    EXPECT_EQ(rec.Events, QStringList({"error:23", "ready", "stored"}));
    EXPECT_TRUE(ftp.Connected());
    EXPECT_TRUE(Sent().isEmpty());
}

// 20000 bytes go up in blocks of at most 8192: 8192 + 8192 + 3616. With SIZE reporting 8192
// already stored, a resume sends REST 8192 and the remaining 11808 bytes as 8192 + 3616.
TEST_F(MFtpDataTest, UploadBlocksAndRestart)
{
    const QByteArray data = Pattern(20000);
    struct TCase
    {
        const char *Name;
        // CanResume false makes the login's REST 100 probe fail.
        bool CanResume;
        QString Answer;
        // Listed in passive form; in active mode the PORT command is rewritten to PASV before
        // comparison.
        TCommands Tail;   // after the login (its TYPE I stands)
        QStringList Blocks;
        QByteArray Stored;
    };
    const QList<TCase> cases = {
        {"the site cannot resume: no SIZE", false, {}, {"PASV", "STOR up"}, {"8192", "8192", "3616"}, data},
        {"Resume at 8192", true, QStringLiteral("Resume"), {"SIZE up", "PASV", "REST 8192", "STOR up"}, {"8192", "3616"},
         data.mid(8192)},
        {"Overwrite", true, QStringLiteral("Overwrite"), {"SIZE up", "PASV", "STOR up"}, {"8192", "8192", "3616"}, data},
    };
    const QString local = Local(QStringLiteral("up"));
    Write(local, data);
    for (const bool passive : {true, false})
        for (const TCase &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, passive %2").arg(QLatin1String(c.Name)).arg(passive).toStdString());
            TFakeFtpServer s;
            s.On("SIZE", "213 8192\r\n");
            // With the REST probe refused, the client neither asks SIZE nor asks the resume
            // question.
            if (!c.CanResume)
                s.On("REST 100", "502 no\r\n");
            ftp.Session.Passive = passive;
            ftp.Session.Port = s.Port();
            ftp.Login();
            ASSERT_TRUE(WaitEvent(QStringLiteral("loggedin")));
            rec.Clear();
            rec.Answers[needResumeMode] = c.Answer;
            const qsizetype before = s.Commands.size();
            ftp.PutFile(local, QStringLiteral("up"));
            ASSERT_TRUE(Finish(QStringLiteral("stored")));
            TCommands tail = s.Commands.mid(before);
            if (!passive)
                for (QByteArray &cmd : tail)
                    if (cmd.startsWith("PORT "))
                        cmd = "PASV";
            // Same expected command tail in both data modes, thanks to the PORT rewrite.
            EXPECT_EQ(tail, c.Tail);
            EXPECT_EQ(rec.InfoTexts(infoData), c.Blocks);
            // The file size info reports the whole local file even when only part of it is sent.
            EXPECT_EQ(rec.InfoTexts(infoFileSize), QStringList({"20000"}));
            // The byte arrays are compared through EXPECT_TRUE, so a failure prints no 20000-byte
            // dump.
            EXPECT_TRUE(s.Stored == c.Stored);
            EXPECT_TRUE(ftp.Succeeded());
            EXPECT_EQ(rec.Readies, 1);
            ftp.Disconnect();
            WaitUntil([&] { return !ftp.Connected() && !ftp.Busy(); });
        }
}

// TYPE goes only where the session's type changes: the login leaves it binary, a listing ASCII.
TEST_F(MFtpDataTest, TypeIsSentOnlyWhenItChanges)
{
    // One small listing line serves both as the LIST reply and as the RETR content.
    srv.DataChunks = {"-rw-r--r--    1 0 0 5 Jan 03  2020 f\r\n"};
    // Overwrite, because the second download finds the file left by the first.
    rec.Answers[needResumeMode] = QStringLiteral("Overwrite");
    ASSERT_TRUE(LogIn());
    // Runs one operation and returns the first command it sent, or "(not finished)" if its
    // completion event never came.
    const auto first = [&](const std::function<void()> &start, const QString &event) {
        mark = srv.Commands.size();
        rec.Clear();
        start();
        return Finish(event) ? Sent().value(0) : QByteArray("(not finished)");
    };
    const auto get = [&] { ftp.GetFile(QStringLiteral("f"), Local(QStringLiteral("f"))); };
    const auto list = [&] { ftp.List(); };
    // Sequence: binary after login, so no TYPE; then ASCII for the listing; none for a second
    // listing; binary again for a download; ASCII when the transfer mode changes.
    EXPECT_EQ(first(get, QStringLiteral("received")), "PASV");
    EXPECT_EQ(first(list, QStringLiteral("listed")), "TYPE A");
    EXPECT_EQ(first(list, QStringLiteral("listed")), "PASV");
    EXPECT_EQ(first(get, QStringLiteral("received")), "TYPE I");
    ftp.TransferMode = AsciiTransfer;
    EXPECT_EQ(first(get, QStringLiteral("received")), "TYPE A");
    // In ASCII mode the file still matches the chunk byte for byte.
    EXPECT_EQ(Read(Local(QStringLiteral("f"))), srv.DataChunks.first());
}

// A server may drop bytes that arrive before it has taken STOR, so nothing is sent until the
// preliminary reply, in either mode.
TEST_F(MFtpDataTest, UploadWaitsForTheStorReply)
{
    Write(Local(QStringLiteral("up")), Pattern(20000));
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        TFakeFtpServer s;
        // An empty reply leaves STOR unanswered, so the preliminary 150 never arrives.
        s.On("STOR", "");   // silent: no 150 yet
        ftp.Session.Passive = passive;
        ftp.Session.Port = s.Port();
        ftp.Login();
        ASSERT_TRUE(WaitEvent(QStringLiteral("loggedin")));
        rec.Clear();
        ftp.PutFile(Local(QStringLiteral("up")), QStringLiteral("up"));
        ASSERT_TRUE(WaitUntil([&] { return s.HasCommand("STOR up"); }));
        // Waits the full 300 to give any early data time to show.
        WaitUntil([] { return false; }, 300);
        // Nothing has gone out and the operation is still busy, waiting for the reply.
        EXPECT_EQ(ftp.BytesTransferred(), 0);
        EXPECT_TRUE(rec.InfoTexts(infoData).isEmpty());
        EXPECT_FALSE(rec.Has(QStringLiteral("info:10:Transfer done")));
        EXPECT_TRUE(ftp.Busy());
        // Disconnect ends the hung upload so the next mode gets a fresh session.
        ftp.Disconnect();
        WaitUntil([&] { return !ftp.Connected() && !ftp.Busy(); });
    }
}

TEST_F(MFtpDataTest, ActiveModePortCommand)
{
    srv.DataChunks = {Pattern(100000)};
    ftp.Session.Passive = false;
    ASSERT_TRUE(LogIn());
    ftp.GetFile(QStringLiteral("f"), Local(QStringLiteral("f")));
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    // Exactly PORT and RETR, with no TYPE since the login left the session binary.
    ASSERT_EQ(Sent().size(), 2);
    // The PORT address is the loopback interface the control connection uses.
    EXPECT_TRUE(Sent().at(0).startsWith("PORT 127,0,0,1,"));
    EXPECT_EQ(Read(Local(QStringLiteral("f"))), Pattern(100000));
    EXPECT_TRUE(ftp.Succeeded());
    // one infoData per block of at most 8192 bytes, adding up to the file
    qint64 sum = 0;
    for (const QString &n : rec.InfoTexts(infoData)) {
        EXPECT_LE(n.toLongLong(), 8192);
        sum += n.toLongLong();
    }
    EXPECT_EQ(sum, 100000);
}

TEST_F(MFtpDataTest, AbortSendsTelnetSequences)
{
    srv.DataChunks = {Pattern(5000)};
    // The server holds the transfer so that the abort can come while data is still flowing.
    srv.HoldTransfer = true;
    ASSERT_TRUE(LogIn());
    // Wraps the recorder's handler so the recorder keeps seeing every event and the abort fires on
    // the first data block.
    ftp.OnFtpInfo = [this, inner = ftp.OnFtpInfo](FtpInfo info, const QString &text) {
        inner(info, text);
        if (info == infoData)
            ftp.Abort();
    };
    ftp.GetFile(QStringLiteral("big"), Local(QStringLiteral("big")));
    ASSERT_TRUE(Finish(QStringLiteral("received")));
    // The urgent Telnet interrupt and data mark bytes come right before ABOR and end what the
    // server received.
    EXPECT_TRUE(srv.Raw.endsWith(QByteArray("\xff\xf4\xff\xf2" "ABOR\r\n")));   // IAC IP, IAC DM (urgent), ABOR
    EXPECT_FALSE(ftp.Succeeded());
    EXPECT_EQ(rec.Readies, 1);
    // the session is still usable
    rec.Clear();
    // A directory change works after the abort, which shows the control connection stayed in step.
    ftp.ChangeDirectory(QStringLiteral("/pub"));
    ASSERT_TRUE(Finish(QStringLiteral("dirchanged")));
    EXPECT_TRUE(ftp.Succeeded());
    EXPECT_EQ(srv.Commands.last(), "PWD");
}

// A server that goes on sending after ABOR until its writes fail: the client closes the data
// connection at once, so the answers come and the operation ends within moments.
TEST_F(MFtpDataTest, AbortClosesTheDataConnectionAtOnce)
{
    // A 64 KiB flood repeated by the server, which only stops sending when its data writes fail.
    srv.DataFlood = Pattern(64 * 1024);
    srv.AbortWhenDataFails = true;
    ASSERT_TRUE(LogIn());
    QElapsedTimer sinceAbort;
    // Aborts once, the first time more than 1 MiB (1 << 20 = 1048576 bytes) has arrived. isValid()
    // stays true after start(), so the abort cannot repeat.
    ftp.OnFtpInfo = [this, &sinceAbort, inner = ftp.OnFtpInfo](FtpInfo info, const QString &text) {
        inner(info, text);
        if (info == infoData && !sinceAbort.isValid() && ftp.BytesTransferred() > (1 << 20)) {
            sinceAbort.start();
            ftp.Abort();
        }
    };
    ftp.GetFile(QStringLiteral("endless"), Local(QStringLiteral("endless")));
    ASSERT_TRUE(Finish(QStringLiteral("received"))) << rec.InfoTexts(infoReply).join(QLatin1Char('|')).toStdString();
    // QElapsedTimer measures real time, so the scaled test clock does not stretch this 2-second
    // bound.
    EXPECT_LT(sinceAbort.elapsed(), 2000);
    EXPECT_FALSE(ftp.Succeeded());
    EXPECT_EQ(rec.Readies, 1);
    rec.Clear();
    ftp.ChangeDirectory(QStringLiteral("/pub"));
    ASSERT_TRUE(Finish(QStringLiteral("dirchanged")));
    EXPECT_TRUE(ftp.Succeeded());
}

// Abort at each point of a transfer: the operation ends with one ready event, reports failure,
// and the session takes the next command.
TEST_F(MFtpDataTest, AbortAtEveryPointOfATransfer)
{
    // Three points at which to abort: before the 150 reply, while data is flowing, and after 226
    // while the data connection is still open.
    enum TWhen { Before150, DuringData, After226 };
    const char *const whenNames[] = {"before 150", "during data", "after 226, data still open"};
    const QByteArray verbs[] = {"LIST", "RETR", "STOR"};
    // A 3 MiB upload, large enough that it is still running when the abort comes.
    Write(Local(QStringLiteral("up.bin")), Pattern(3 << 20));
    // The recorder's handler, kept so each round can chain to it and restore it afterwards.
    const TMFtp::TInfoEvent recorded = ftp.OnFtpInfo;
    for (const QByteArray &verb : verbs)
        for (const TWhen when : {Before150, DuringData, After226}) {
            SCOPED_TRACE((verb + ", abort " + whenNames[when]).toStdString());
            // Two chunks per transfer, so data is still pending after the first block.
            srv.DataChunks = verb == "LIST" ? QList<QByteArray>{"-rw-r--r-- 1 0 0 5 Jan 01  2020 a\r\n",
                                                                "-rw-r--r-- 1 0 0 5 Jan 01  2020 b\r\n"}
                                            : QList<QByteArray>{Pattern(5000), Pattern(5000, 'b')};
            // The upload is driven by the client, so holding the server's send would not apply to
            // STOR.
            srv.HoldTransfer = when == DuringData && verb != "STOR";
            // The data connection closes 100 ms after 226, which is the window the After226 case
            // aborts in.
            srv.ReplyBeforeClose = true;   // 226 first: the data connection closes 100 ms later
            ASSERT_TRUE(LogIn());
            bool aborted = false;
            // Guards the abort so it runs once even if the handler sees several matching events.
            const auto abortOnce = [&] {
                if (!aborted) {
                    aborted = true;
                    ftp.Abort();
                }
            };
            // Captures by reference; the handler is replaced with recorded before this round's
            // locals go out of scope.
            ftp.OnFtpInfo = [&](FtpInfo info, const QString &text) {
                recorded(info, text);
                if (when == Before150 && info == infoCommand && text.startsWith(QLatin1String(verb)))
                    QTimer::singleShot(0, &ftp, abortOnce);   // the command is out, its answer not read yet
                else if (when == DuringData && info == infoData)
                    abortOnce();
                else if (when == After226 && info == infoReply && text.startsWith(QLatin1String("226")))
                    QTimer::singleShot(0, &ftp, abortOnce);   // once the 226 has been taken
            };
            // Starts the operation for this round's verb.
            if (verb == "LIST")
                ftp.List();
            else if (verb == "RETR")
                ftp.GetFile(QStringLiteral("big"), Local(QStringLiteral("big")));
            else
                ftp.PutFile(Local(QStringLiteral("up.bin")), QStringLiteral("up.bin"));
            // The completion event to wait for matches the verb.
            const QString done = verb == "LIST" ? QStringLiteral("listed") : verb == "RETR" ? QStringLiteral("received")
                                                                                            : QStringLiteral("stored");
            ASSERT_TRUE(Finish(done)) << rec.Events.join(QLatin1Char('|')).toStdString() << " / " << srv.Commands.join('|').toStdString() << " / " << rec.InfoTexts(infoReply).join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(aborted);
            EXPECT_EQ(rec.Readies, 1);
            EXPECT_FALSE(ftp.Succeeded());
            // STOR is complete once its 226 has come (the client closed the data connection
            // first): there is nothing left to abort, so no ABOR whose answer could stray.
            EXPECT_EQ(srv.HasCommand("ABOR"), verb != "STOR" || when != After226);

            rec.Clear();
            // The directory change must not be held back by a held transfer.
            srv.HoldTransfer = false;
            ftp.ChangeDirectory(QStringLiteral("/pub"));
            ASSERT_TRUE(Finish(QStringLiteral("dirchanged"))) << rec.Events.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(ftp.Succeeded());
            EXPECT_EQ(rec.Readies, 1);
            EXPECT_EQ(srv.Commands.last(), "PWD");
            // Restores the handler before the lambda's captures go out of scope.
            ftp.OnFtpInfo = recorded;
            ftp.Disconnect();
            ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
            rec.Clear();
            // Cleared so that HasCommand("ABOR") in the next round cannot see this round's ABOR.
            srv.Commands.clear();
        }
}
} // namespace
