// The control connection against a scripted server: exact command sequences, event order,
// retries and the directory commands.
#include "common/testpeer.h"
#include "ftp/mftp.h"
#include "peers/fakeftpserver.h"
#include "peers/ftprecorder.h"
#include "platform/clock.h"
#include "platform/resolver.h"

#include <gtest/gtest.h>

namespace {
using TCommands = QList<QByteArray>;

class MFtpTest : public ::testing::Test
{
protected:
    // Runs before each test, so every test starts from these session values on the fixture's
    // client; table-driven tests set up their own clients the same way.
    void SetUp() override
    {
        // The component's clock runs at a hundredth of real time, so retry intervals, time-outs
        // and NOOP intervals given in seconds pass quickly: a 2-second NOOP interval lasts about
        // 20 ms.
        TClock::SetScale(0.01);
        ftp.Session.Host = QStringLiteral("127.0.0.1");
        ftp.Session.Port = srv.Port();
        ftp.Session.User = QStringLiteral("anonymous");
        ftp.Session.Password = QStringLiteral("secret");
        // With no retries a failed login ends after a single session; the tests about retrying set
        // their own count.
        ftp.Retries = 0;
    }
    // The scale is global, so it goes back to 1.0 here or every later test would run on the fast
    // clock.
    void TearDown() override { TClock::SetScale(1.0); }

    // Waits for either loggedin or quit, so a refused login returns false as soon as the session
    // ends instead of running into WaitUntil's limit; only a recorded loggedin gives true.
    bool LogIn()
    {
        ftp.Login();
        return WaitUntil([&] { return rec.Has(QStringLiteral("loggedin")) || rec.Has(QStringLiteral("quit")); })
               && rec.Has(QStringLiteral("loggedin"));
    }
    // False when WaitUntil gives up before the recorder holds the event.
    bool WaitEvent(const QString &event)
    {
        return WaitUntil([&] { return rec.Has(event); });
    }

    TFakeFtpServer srv;
    TMFtp ftp;
    // Declared after ftp because it is built with a reference to it, and members are constructed
    // in declaration order.
    TFtpRecorder rec{ftp};
};

// One login scenario: a name for SCOPED_TRACE, a hook that changes server, client or recorder
// before Login, and the exact commands the server must receive.
struct TLoginCase
{
    const char *Name;
    std::function<void(TFakeFtpServer &, TMFtp &, TFtpRecorder &)> Setup;
    TCommands Expected;
};

TEST_F(MFtpTest, LoginSequences)
{
    // Every expected list ends with TYPE I, REST 100, REST 0 and PWD: the restart probe and the
    // first PWD, which RestartProbe below checks on its own.
    const QList<TLoginCase> cases = {
        {"a three-line greeting: only the last line starts the login",
         [](TFakeFtpServer &s, TMFtp &, TFtpRecorder &) { s.Greeting = "220-first\r\n220-second\r\n220 third\r\n"; },
         {"USER anonymous", "PASS secret", "SYST", "TYPE I", "REST 100", "REST 0", "PWD"}},
        {"230 to USER skips PASS",
         [](TFakeFtpServer &s, TMFtp &, TFtpRecorder &) { s.On("USER", "230 welcome\r\n"); },
         {"USER anonymous", "SYST", "TYPE I", "REST 100", "REST 0", "PWD"}},
        {"a preset server type skips SYST",
         [](TFakeFtpServer &, TMFtp &f, TFtpRecorder &) { f.ServerType = ftpstUNIX; },
         {"USER anonymous", "PASS secret", "TYPE I", "REST 100", "REST 0", "PWD"}},
        {"332 to PASS asks for the account",
         [](TFakeFtpServer &s, TMFtp &, TFtpRecorder &r) {
             // The 332 reply makes the client ask for the account through the recorder, which
             // answers acc1; the ACCT handler then ends the login with 230.
             s.On("PASS", "332 need account\r\n");
             s.On("ACCT", "230 account ok\r\n");
             r.Answers[needAccount] = QStringLiteral("acc1");
         },
         {"USER anonymous", "PASS secret", "ACCT acc1", "SYST", "TYPE I", "REST 100", "REST 0", "PWD"}},
        {"an empty user name is asked for",
         [](TFakeFtpServer &, TMFtp &f, TFtpRecorder &r) {
             // An empty user name makes the client ask for needUsername, and the recorder's preset
             // answer becomes the USER argument.
             f.Session.User.clear();
             r.Answers[needUsername] = QStringLiteral("bob");
         },
         {"USER bob", "PASS secret", "SYST", "TYPE I", "REST 100", "REST 0", "PWD"}},
        {"the initial directory is changed to before the first PWD, whatever CWD says",
         [](TFakeFtpServer &s, TMFtp &f, TFtpRecorder &) {
             f.InitialDirectory = QStringLiteral("/pub");
             // The 550 to CWD does not stop the login; the expected list shows PWD still follows.
             s.On("CWD", "550 no\r\n");
         },
         {"USER anonymous", "PASS secret", "SYST", "TYPE I", "REST 100", "REST 0", "CWD /pub", "PWD"}},
    };
    // Each case gets its own server, client and recorder, so handlers and preset answers of one
    // case cannot reach the next.
    for (const TLoginCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer s;
        TMFtp f;
        TFtpRecorder r(f);
        // The host carries blanks on both sides, and the login is still expected to connect and
        // succeed.
        f.Session.Host = QStringLiteral(" 127.0.0.1 ");
        f.Session.Port = s.Port();
        f.Session.User = QStringLiteral("anonymous");
        f.Session.Password = QStringLiteral("secret");
        c.Setup(s, f, r);
        f.Login();
        // ASSERT_TRUE leaves the whole test, so a case that never logs in also skips the cases
        // after it.
        ASSERT_TRUE(WaitUntil([&] { return r.Has(QStringLiteral("loggedin")); }));
        EXPECT_EQ(s.Commands, c.Expected);
        // Logged in must be followed by ready and then loggedin, with nothing after, whatever path
        // the login took.
        EXPECT_EQ(r.From(QStringLiteral("info:13:Logged in")), QStringList({"info:13:Logged in", "ready", "loggedin"}));
        EXPECT_TRUE(f.LoggedIn());
    }
}

TEST_F(MFtpTest, ThreeLineGreetingIsReportedWhole)
{
    // Each greeting line keeps its 220- or 220 prefix and its CR LF in the expected text, so the
    // three lines must be reported joined and unaltered.
    srv.Greeting = "220-first\r\n220-second\r\n220 third\r\n";
    ASSERT_TRUE(LogIn());
    EXPECT_TRUE(rec.InfoTexts(infoReply).join(QString()).startsWith(QStringLiteral("220-first\r\n220-second\r\n220 third\r\n")));
}

// Only the first Expected.size() commands the proxy gets are compared; what follows is the same as
// in a direct login.
TEST_F(MFtpTest, ProxySequences)
{
    struct TCase { TMFtpProxyType Type; quint16 RealPort; TCommands Expected; };
    const QList<TCase> cases = {
        {proxyHost, 21, {"HOST ftp.example", "USER anonymous", "PASS secret"}},
        {proxyHostUser, 2121, {"USER ftp.example:2121!anonymous", "PASS secret"}},
        {proxyHostUser, 21, {"USER ftp.example!anonymous", "PASS secret"}},
        {proxyOpen, 21, {"OPEN ftp.example", "USER anonymous", "PASS secret"}},
        {proxySite, 21, {"USER pu", "PASS pp", "SITE ftp.example", "USER anonymous", "PASS secret"}},
        {proxyUserSite, 2121, {"USER anonymous@ftp.example:2121", "PASS secret"}},
        {proxyUserSite, 21, {"USER anonymous@ftp.example", "PASS secret"}},
    };
    for (const TCase &c : cases) {
        // Packs proxy type and real port into one number so a failing row can be told apart in the
        // output.
        SCOPED_TRACE(int(c.Type) * 10000 + c.RealPort);
        TFakeFtpServer proxy;
        // Canned replies let every proxy step succeed; the PASS pp handler answers only the
        // proxy's own password, needed by proxySite before it sends SITE.
        proxy.On("HOST", "330 host ok\r\n");
        proxy.On("OPEN", "220 open ok\r\n");
        proxy.On("SITE", "200 site ok\r\n");
        proxy.On("PASS pp", "230 proxy ok\r\n");
        TMFtp f;
        TFtpRecorder r(f);
        f.Session.Host = QStringLiteral("ftp.example");   // never looked up: the proxy is dialled
        f.Session.Port = c.RealPort;
        // A preset server type keeps SYST out of the sequence, as in the login table.
        f.ServerType = ftpstUNIX;
        f.Session.User = QStringLiteral("anonymous");
        f.Session.Password = QStringLiteral("secret");
        f.Session.ProxyKind = c.Type;
        f.Session.ProxyHost = QStringLiteral("127.0.0.1");
        f.Session.ProxyPort = proxy.Port();
        f.Session.ProxyUser = QStringLiteral("pu");
        f.Session.ProxyPassword = QStringLiteral("pp");
        f.Login();
        ASSERT_TRUE(WaitUntil([&] { return r.Has(QStringLiteral("loggedin")); }));
        // The rows with port 2121 show the real port is named in the USER argument only when it is
        // not 21.
        EXPECT_EQ(proxy.Commands.mid(0, c.Expected.size()), c.Expected);
        // The session host still names the real server after login; the proxy address lives only
        // in ProxyHost.
        EXPECT_EQ(f.Session.Host, QStringLiteral("ftp.example"));
    }
}

TEST_F(MFtpTest, ProxyStepRefusedFailsTheLogin)
{
    // The proxy here is the fixture's own server, and it refuses the HOST step of proxyHost.
    srv.On("HOST", "500 no such command\r\n");
    ftp.Session.ProxyKind = proxyHost;
    ftp.Session.ProxyHost = QStringLiteral("127.0.0.1");
    ftp.Session.ProxyPort = srv.Port();
    ftp.Login();
    ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
    // From the error on, the session must end with Disconnected, quit and ready in that order,
    // with no retry, as Retries is 0.
    EXPECT_EQ(rec.From(QStringLiteral("error:25")), QStringList({"error:25", "info:1:Disconnected", "quit", "ready"}));
}

TEST_F(MFtpTest, RestartProbe)
{
    // The probe runs in binary mode: some servers refuse REST in ASCII mode. What TYPE answers
    // decides nothing; only the answer to REST 100 does.
    struct TCase { const char *Name; QByteArray TypeReply, RestReply; bool Resumes; };
    // The rows cross TYPE accepted or refused with REST accepted or refused; Resumes follows only
    // the REST column.
    const TCase cases[] = {
        {"accepted", "200 binary\r\n", "350 restarting at 100\r\n", true},
        {"refused", "200 binary\r\n", "500 REST not understood\r\n", false},
        {"TYPE refused, REST accepted", "504 no such type\r\n", "350 restarting at 100\r\n", true},
        {"TYPE refused, REST refused", "500 no\r\n", "501 not in ASCII mode\r\n", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer s;
        s.On("TYPE", c.TypeReply);
        s.On("REST 100", c.RestReply);
        TMFtp f;
        TFtpRecorder r(f);
        f.Session.Host = QStringLiteral("127.0.0.1");
        f.Session.Port = s.Port();
        f.Session.User = QStringLiteral("anonymous");
        f.Login();
        ASSERT_TRUE(WaitUntil([&] { return r.Has(QStringLiteral("loggedin")); }));
        EXPECT_EQ(f.CanResume(), c.Resumes);
        EXPECT_TRUE(r.Has(c.Resumes ? QStringLiteral("info:6:This site can resume broken downloads/uploads")
                                    : QStringLiteral("info:17:This site cannot resume broken downloads/uploads")));
        // indexOf gives -1 when REST 100 was never sent, and ASSERT_GT(rest, 0) also guards the
        // rest - 1 used below.
        const qsizetype rest = s.Commands.indexOf("REST 100");
        ASSERT_GT(rest, 0);
        EXPECT_EQ(s.Commands.mid(rest - 1, 4), TCommands({"TYPE I", "REST 100", "REST 0", "PWD"}));
    }
}

TEST_F(MFtpTest, ServerTypeFromSyst)
{
    struct TCase { const char *Reply; TMFtpServerType Current, Expected; };
    // Rows show MultiNet picks ftpstVmsMultinet while plain VMS gives ftpstVmsUcx, and a preset
    // ServU survives a UNIX answer but not a refusal.
    const TCase cases[] = {
        {"215 UNIX Type: L8", ftpstAutoDetect, ftpstUNIX},
        {"215 VMS MultiNet V4.3", ftpstAutoDetect, ftpstVmsMultinet},
        {"215 VMS", ftpstAutoDetect, ftpstVmsUcx},
        {"215 VM/VPS", ftpstAutoDetect, ftpstVMVPS},
        {"215 MVS is the operating system", ftpstAutoDetect, ftpstMVS},
        {"215 Something else", ftpstAutoDetect, ftpstDefault},
        {"502 SYST not implemented", ftpstAutoDetect, ftpstDefault},
        {"502 SYST not implemented", ftpstServU, ftpstDefault},   // a refusal wins over a preset type
        {"215 UNIX Type: L8", ftpstServU, ftpstServU},
        {"215 UNIX", ftpstAutoDetect, ftpstUNIX},   // the text starts at the fifth character
        {"215 Windows_NT", ftpstAutoDetect, ftpstMSFTP},
        {"215 WINDWOS_NT version 4.0", ftpstAutoDetect, ftpstMSFTP},   // the misspelt form stays accepted
    };
    // The reply goes in as Latin-1 text with its code, and streaming it into EXPECT_EQ names the
    // failing row.
    for (const TCase &c : cases)
        EXPECT_EQ(TFtpLogin::ServerTypeFromSyst(QLatin1String(c.Reply), c.Current), c.Expected) << c.Reply;
}

TEST_F(MFtpTest, DirectoryFromReply)
{
    struct TCase { const char *Reply; TMFtpServerType Type; bool Rewrite; const char *Expected; };
    // The drive prefix is stripped only with Rewrite set and a ServU or NetTerm type: /C:/pub
    // becomes /pub, and C:\pub\x loses C: and turns backslashes into slashes, giving /pub/x.
    // Without quotes the result is empty.
    const TCase cases[] = {
        {"257 \"/C:/pub\" is current", ftpstServU, true, "/pub"},
        {"257 \"C:\\pub\\x\" is current", ftpstNetTerm, true, "/pub/x"},
        {"257 \"/C:/pub\" is current", ftpstUNIX, true, "/C:/pub"},
        {"250 \"/C:/pub\" is current", ftpstServU, false, "/C:/pub"},   // CWD replies are taken as they stand
        {"257 \"/a b\" created", ftpstUNIX, true, "/a b"},
        {"257 no quotes here", ftpstUNIX, true, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TFtpFolder::DirectoryFromReply(QString::fromLatin1(c.Reply), c.Type, c.Rewrite), QLatin1String(c.Expected)) << c.Reply;
}

// The first PWD of a login goes through the same rewrite as DirectoryFromReply with a ServU type.
TEST_F(MFtpTest, FirstPwdOfServUIsRewritten)
{
    ftp.ServerType = ftpstServU;
    srv.On("PWD", "257 \"/C:/pub\" is current directory\r\n");
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
}

TEST_F(MFtpTest, NetTermGreetingSetsTheServerType)
{
    srv.Greeting = "220 NetTerm FTP server ready\r\n";
    srv.On("PWD", "257 \"C:\\pub\\x\" is current directory\r\n");
    // SYST is refused and no type is preset, yet the rewrite to /pub/x still happens, so the
    // NetTerm type must come from the greeting text.
    srv.On("SYST", "502 no\r\n");
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub/x"));
}

TEST_F(MFtpTest, RefusedPasswordWithoutRetries)
{
    srv.On("PASS", "530 Login incorrect.\r\n");
    ftp.Login();
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    // The whole event list is fixed: the connect info, the login error, then Disconnected, quit
    // and ready, with a single session at the server.
    EXPECT_EQ(rec.Events, QStringList({"info:0:127.0.0.1", "error:26", "info:1:Disconnected", "quit", "ready"}));
    EXPECT_EQ(srv.Sessions, 1);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_FALSE(ftp.Succeeded());
}

TEST_F(MFtpTest, RefusedPasswordIsRetried)
{
    srv.On("PASS", "530 Login incorrect.\r\n");
    // Two retries give three sessions; the interval of 5 seconds lasts about 50 ms on the scaled
    // clock.
    ftp.Retries = 2;
    ftp.RetryInterval = 5;
    ftp.Login();
    // Ready follows quit, so both are waited for in turn.
    ASSERT_TRUE(WaitEvent(QStringLiteral("quit")));
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    EXPECT_EQ(srv.Sessions, 3);
    EXPECT_EQ(rec.Events.count(QStringLiteral("info:18:Retrying...")), 2);
    // Each attempt reports its refusal, but the first Disconnected is followed only by quit and
    // ready, so the session ends just once, after the last attempt.
    EXPECT_EQ(rec.Events.count(QStringLiteral("error:26")), 3);
    EXPECT_EQ(rec.From(QStringLiteral("info:1:Disconnected")), QStringList({"info:1:Disconnected", "quit", "ready"}));
}

TEST_F(MFtpTest, AbortCancelsTheRetryWait)
{
    srv.On("PASS", "530 Login incorrect.\r\n");
    ftp.Retries = 5;
    // 3600 seconds is still 36 real seconds on the scaled clock, far longer than the test waits,
    // so only Abort can end the retry wait.
    ftp.RetryInterval = 3600;
    ftp.Login();
    ASSERT_TRUE(WaitEvent(QStringLiteral("info:18:Retrying...")));
    ftp.Abort();
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    // Aborted sits between Disconnected and quit, and the server saw no second session.
    EXPECT_EQ(rec.From(QStringLiteral("info:1:Disconnected")), QStringList({"info:1:Disconnected", "aborted", "quit", "ready"}));
    EXPECT_EQ(srv.Sessions, 1);
}

// Against a server without TLS nothing goes out in clear text after TLS was asked for, and the
// session ends with the reason; clear text that follows "234" is never read as a reply.
TEST_F(MFtpTest, TlsThatCannotBeHadEndsTheSessionBeforeTheLogin)
{
    // One way a TLS session cannot be had, with the security mode to ask for, the server's AUTH
    // reply and the expected error text.
    struct Row {
        const char *Name;
        TMFtpSecurity Security;
        QByteArray AuthReply;
        const char *Reason;   // how the error text starts
    } rows[] = {
        {"AUTH TLS refused", secExplicit, "530 not here\r\n", "The server refused AUTH TLS, so the session was not started: 530 not here"},
        {"a refusal injected after 234", secExplicit, "234 go ahead\r\n530 injected\r\n", "TLS handshake failed"},
        {"implicit TLS to a plain server", secImplicit, "", "TLS handshake failed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Name);
        TFakeFtpServer server;
        // The implicit row has no AUTH reply and registers no handler, as it never sends AUTH.
        if (!row.AuthReply.isEmpty())
            server.On("AUTH", row.AuthReply);
        TMFtp client;
        TFtpRecorder events(client);
        client.Session.Host = QStringLiteral("127.0.0.1");
        client.Session.Port = server.Port();
        // Retries is nonzero so that the single error:28 below shows the failure is not retried.
        client.Retries = 2;
        client.Session.Tls = row.Security;
        client.Login();
        ASSERT_TRUE(WaitUntil([&] { return events.Has(QStringLiteral("quit")); }));
        EXPECT_EQ(events.Events.count(QStringLiteral("error:28")), 1);   // never retried
        EXPECT_TRUE(client.ErrorText().startsWith(QLatin1String(row.Reason))) << client.ErrorText().toStdString();
        // USER never reached the server, so no credentials went out in clear text.
        EXPECT_EQ(server.Count("USER"), 0);
        // Only explicit mode sends AUTH TLS, once; implicit mode starts the handshake right after
        // connecting.
        EXPECT_EQ(server.Count("AUTH TLS"), row.Security == secExplicit ? 1 : 0);
    }
}

TEST_F(MFtpTest, UnknownHostIsNotRetried)
{
    int lookups = 0;
    TResolver::SetLookup([&lookups](const QString &, QStringList *) {
        ++lookups;
        return 11001;
    });
    ftp.Session.Host = QStringLiteral("no-such-host.invalid");
    // Three retries are allowed, yet a single lookup is expected: a host that cannot be found ends
    // the session at once.
    ftp.Retries = 3;
    ftp.RetryInterval = 1;
    ftp.Login();
    const bool ended = WaitEvent(QStringLiteral("ready"));
    TResolver::SetLookup({});
    ASSERT_TRUE(ended);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("Host not found"));
    // The first info names the host, not an address, and no connect info follows because no
    // connection was made.
    EXPECT_EQ(rec.Events, QStringList({"info:2:no-such-host.invalid", "error:15", "info:1:Disconnected", "quit", "ready"}));
}

TEST_F(MFtpTest, ConnectOutcomes)
{
    // Real seconds: a refusal must come long before a 30-second time-out would.
    TClock::SetScale(1.0);
    struct TCase
    {
        const char *Name;
        bool Listening;        // a server that accepts and then says nothing
        int TimeOut;
        int WaitMs;            // how long to watch
        QStringList Events;    // all that happens while watching
        const char *Text;
    };
    const QList<TCase> cases = {
        {"a refused connection is reported at once", false, 30, 3000,
         {"error:11", "info:1:Disconnected", "quit", "ready"}, "Connection Refused"},
        {"a silent server times out", true, 1, 5000,
         {"info:0:127.0.0.1", "error:7", "info:1:Disconnected", "quit", "ready"}, "Connection timed out"},
        {"time-out 0 means none", true, 0, 2500, {"info:0:127.0.0.1"}, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer s;
        // Without a greeting even the listening rows never get a 220, so their login can end only
        // by time-out or not at all.
        s.Greeting.clear();
        TMFtp f;
        TFtpRecorder r(f);
        f.Session.Host = QStringLiteral("127.0.0.1");
        // The refused row dials the port FreePort returns instead of the server's, and expects a
        // refusal there.
        f.Session.Port = c.Listening ? s.Port() : FreePort();
        f.Session.User = QStringLiteral("anonymous");
        f.Retries = 0;
        f.Session.ConnectTimeout = c.TimeOut;
        f.Login();
        // WaitMs bounds the wait; the time-out 0 row expects it to run out, with only the connect
        // info seen in 2.5 seconds.
        const bool ended = WaitUntil([&] { return r.Has(QStringLiteral("ready")); }, c.WaitMs);
        EXPECT_EQ(r.Events, c.Events);
        // Ending must match whether ready is among the expected events.
        EXPECT_EQ(ended, c.Events.contains(QStringLiteral("ready")));
        EXPECT_EQ(f.ErrorText(), QLatin1String(c.Text));
    }
}

TEST_F(MFtpTest, EmptyServerIsAskedThenRefused)
{
    ftp.Session.Host = QString();
    ftp.Login();
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    // The client asks for the server once; with no answer preset in the recorder it reports
    // error:18 and ready, without Disconnected or quit, and never dials.
    EXPECT_EQ(rec.Asked, QList<TMFtpInfoNeeded>({needServer}));
    EXPECT_EQ(rec.Events, QStringList({"error:18", "ready"}));
    EXPECT_EQ(srv.Sessions, 0);
}

// The cases run in order on one logged-in session, and later rows rely on earlier ones, such as
// RMD -r not being tried a second time.
TEST_F(MFtpTest, DirectoryCommands)
{
    ASSERT_TRUE(LogIn());
    struct TCase
    {
        const char *Name;
        std::function<void()> Run;
        TCommands Sent;
        const char *Event;
        bool Succeeded;
    };
    // Specific prefixes such as CWD /quoted or MKD /denied sit beside general ones such as MKD,
    // and each row expects the reply of its specific handler.
    srv.On("CWD /quoted", "250 \"/quoted\" is the current directory\r\n");
    srv.On("CWD /missing", "550 no such directory\r\n");
    srv.On("MKD /denied", "550 permission denied\r\n");
    srv.On("MKD", "257 created\r\n");
    srv.On("RMD -r", "502 no recursion\r\n");
    srv.On("RMD /full", "550 not empty\r\n");
    srv.On("DELE", "250 deleted\r\n");
    srv.On("RNFR", "350 ready for RNTO\r\n");
    srv.On("RNTO", "250 renamed\r\n");
    // Every PWD answers /plain, which settles the current directory after each row that sends PWD.
    srv.On("PWD", "257 \"/plain\"\r\n");
    const QList<TCase> cases = {
        {"a CWD reply quoting the directory needs no PWD", [&] { ftp.ChangeDirectory(QStringLiteral("/quoted")); },
         {"CWD /quoted"}, "dirchanged", true},
        {"a CWD reply without quotes is followed by PWD", [&] { ftp.ChangeDirectory(QStringLiteral("/plain")); },
         {"CWD /plain", "PWD"}, "dirchanged", true},
        {"a refused CWD", [&] { ftp.ChangeDirectory(QStringLiteral("/missing")); }, {"CWD /missing"}, "dirchanged", false},
        {"CDUP", [&] { ftp.ChangeToParentDirectory(); }, {"CDUP", "PWD"}, "dirchanged", true},
        {"MKD refused", [&] { ftp.MakeDirectory(QStringLiteral("/denied")); }, {"MKD /denied"}, "dircreated", false},
        {"MKD", [&] { ftp.MakeDirectory(QStringLiteral("/new")); }, {"MKD /new"}, "dircreated", true},
        {"RMD refused tries RMD -r, which is refused for good",
         [&] { ftp.RemoveDirectory(QStringLiteral("/full")); }, {"RMD /full", "RMD -r /full"}, "dirdeleted", false},
        {"after that RMD -r is not tried again", [&] { ftp.RemoveDirectory(QStringLiteral("/full")); },
         {"RMD /full"}, "dirdeleted", false},
        {"DELE", [&] { ftp.DeleteFile(QStringLiteral("f.txt")); }, {"DELE f.txt"}, "filedeleted", true},
        {"RNFR then RNTO", [&] { ftp.RenameFile(QStringLiteral("a"), QStringLiteral("b")); }, {"RNFR a", "RNTO b"},
         "renamed", true},
        {"a raw command only raises OnFtpReady", [&] { ftp.SendCommand(QStringLiteral("SITE CHMOD 644 f")); },
         {"SITE CHMOD 644 f"}, nullptr, false},
        {"a name holding CR LF is never sent", [&] { ftp.DeleteFile(QStringLiteral("x\r\nDELE y")); }, {}, "filedeleted",
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Only commands sent after this count belong to the current case.
        const qsizetype before = srv.Commands.size();
        rec.Clear();
        c.Run();
        ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
        if (c.Event) {
            ASSERT_TRUE(WaitEvent(QLatin1String(c.Event)));
        }
        EXPECT_EQ(srv.Commands.mid(before), c.Sent);
        EXPECT_EQ(ftp.Succeeded(), c.Succeeded);
        // The access-denied info is expected exactly in the rows marked as failing, including the
        // raw command and the name with CR LF.
        EXPECT_EQ(rec.Has(QStringLiteral("info:15:Access denied or file not found")), !c.Succeeded);
        if (c.Event)
            EXPECT_EQ(rec.From(QStringLiteral("ready")), QStringList({"ready", QLatin1String(c.Event)}));
        else
            EXPECT_EQ(rec.From(QStringLiteral("ready")), QStringList({"ready"}));
        EXPECT_FALSE(ftp.Busy());
    }
    // The last successful change is CDUP followed by PWD, whose fixed reply is /plain; the refused
    // CWD /missing before it changed nothing.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/plain"));
}

TEST_F(MFtpTest, OperationsThatDoNothing)
{
    // Before login the operation gives only the not-connected info: no ready, no command.
    ftp.DeleteFile(QStringLiteral("x"));
    EXPECT_EQ(rec.Events, QStringList({"info:1:Not connected to the server"}));
    ASSERT_TRUE(LogIn());
    rec.Clear();
    const qsizetype before = srv.Commands.size();
    // Renaming to the same name and deleting or removing an empty name send nothing at all.
    ftp.RenameFile(QStringLiteral("same"), QStringLiteral("same"));
    ftp.DeleteFile(QString());
    ftp.RemoveDirectory(QString());
    srv.On("CWD", "");   // never answered: the next operation finds the component busy
    ftp.ChangeDirectory(QStringLiteral("/slow"));
    // Issued while CWD /slow waits for its reply, so it reports the busy info and sends no DELE.
    ftp.DeleteFile(QStringLiteral("x"));
    EXPECT_TRUE(rec.Has(QStringLiteral("info:5:server is busy")));
    // Waits until the server has the CWD, then checks it is the only command the five calls
    // produced.
    ASSERT_TRUE(WaitUntil([&] { return srv.Commands.size() > before; }));
    EXPECT_EQ(srv.Commands.mid(before), TCommands({"CWD /slow"}));
}

TEST_F(MFtpTest, CurrentUrl)
{
    srv.On("PWD", "257 \"/pub/linux\"\r\n");
    ftp.Session.Port = srv.Port();
    ASSERT_TRUE(LogIn());
    // The expected URL ends with a slash and carries no port, though the server listens on a test
    // port.
    EXPECT_EQ(ftp.GetCurrentUrl(), QStringLiteral("ftp://127.0.0.1/pub/linux/"));
    // Reading the URL sends no command and leaves the current directory as the first PWD set it.
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub/linux"));   // asking changes nothing
}

TEST_F(MFtpTest, PasswordIsNeverShown)
{
    ASSERT_TRUE(LogIn());
    const QStringList commands = rec.InfoTexts(infoCommand);
    // The info for the password command shows a placeholder, while the server still receives the
    // real password.
    EXPECT_TRUE(commands.contains(QStringLiteral("PASS (not shown)\r\n")));
    EXPECT_FALSE(commands.join(QString()).contains(QStringLiteral("secret")));
    EXPECT_TRUE(srv.HasCommand("PASS secret"));
}

TEST_F(MFtpTest, KeepAlive)
{
    // Two seconds on the scaled clock is about 20 ms between NOOPs.
    ftp.SetNoopInterval(2);
    EXPECT_EQ(ftp.NoopInterval(), 2);
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(WaitUntil([&] { return srv.Count("NOOP") >= 2; }));   // accepted: NOOP keeps coming
    // Only the login's ready is recorded; the NOOPs after it add none.
    EXPECT_EQ(rec.Events.count(QStringLiteral("ready")), 1);   // NOOP raises no event

    TFakeFtpServer s;
    // A refused NOOP must stop the keep-alive: after the first NOOP no second one may follow.
    s.On("NOOP", "502 NOOP not implemented\r\n");
    TMFtp f;
    TFtpRecorder r(f);
    f.Session.Host = QStringLiteral("127.0.0.1");
    f.Session.Port = s.Port();
    f.Session.User = QStringLiteral("anonymous");
    f.SetNoopInterval(2);
    f.Login();
    ASSERT_TRUE(WaitUntil([&] { return s.Count("NOOP") == 1; }));
    WaitUntil([] { return false; }, 500);   // 25 intervals of the scaled clock
    EXPECT_EQ(s.Count("NOOP"), 1);
    // The refused NOOP also leaves the client not busy, so later operations are not blocked.
    EXPECT_FALSE(f.Busy());
}

TEST_F(MFtpTest, DisconnectSendsNoQuit)
{
    ASSERT_TRUE(LogIn());
    rec.Clear();
    ftp.Disconnect();
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    // Disconnect gives the same three events as a dropped connection and never sends QUIT.
    EXPECT_EQ(rec.Events, QStringList({"info:1:Disconnected", "quit", "ready"}));
    EXPECT_FALSE(srv.HasCommand("QUIT"));
    EXPECT_FALSE(ftp.LoggedIn());
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(MFtpTest, ServerDroppingTheConnectionEndsTheSession)
{
    ASSERT_TRUE(LogIn());
    rec.Clear();
    srv.DropControl();
    ASSERT_TRUE(WaitEvent(QStringLiteral("ready")));
    // A connection closed by the server ends with the same three events as Disconnect.
    EXPECT_EQ(rec.Events, QStringList({"info:1:Disconnected", "quit", "ready"}));
}

TEST_F(MFtpTest, HostileRepliesAreHarmless)
{
    // NUL, byte 255 and a long line: the login still completes on the next good reply.
    static const char odd[] = "220-\0\xff\xfe junk\r\n";
    // sizeof odd - 1 drops only the terminating NUL of the literal and keeps the embedded one,
    // which a C-string constructor would cut at; the 60000-byte line must still be within the
    // length limit.
    srv.Greeting = QByteArray(odd, sizeof odd - 1) + "220-" + QByteArray(60000, 'A') + "\r\n220 ok\r\n";
    ASSERT_TRUE(LogIn());
}

TEST_F(MFtpTest, AReplyPastItsBoundsEndsTheSessionWithTheReason)
{
    // A line longer than any reply has: the peer is sending without end.
    srv.Greeting = "220-" + QByteArray(1 << 20, 'A') + "\r\n220 ok\r\n";
    // The 1 MiB line ends the session before any loggedin, so LogIn returns false on quit.
    EXPECT_FALSE(LogIn());
    EXPECT_TRUE(rec.Has(QStringLiteral("error:12")));
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("Reply too long"));
}
} // namespace
