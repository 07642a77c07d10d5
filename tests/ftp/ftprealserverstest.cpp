// The engine against real servers on 127.0.0.1 (and ::1): vsftpd and pyftpdlib, plain and over
// TLS, and ftp-proxy in front of vsftpd. Files are compared byte for byte.
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "common/testseams.h"
#include "ftp/mftp.h"
#include "peers/ftpproxypeer.h"
#include "peers/ftprecorder.h"
#include "peers/pyftpdpeer.h"
#include "peers/testca.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"
#include "platform/resolver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Upper bound in milliseconds for every wait on a real server's events or files.
constexpr int kWait = 60000;

void Write(const QString &path, const QByteArray &data)
{
    // A failed open records a fatal failure but only returns from this helper; the calling test
    // goes on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, so content comparisons fail rather than stop the
    // test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One client session with its event log.
struct TClient
{
    TMFtp Ftp;
    // Declared after `Ftp`, so the session it is built from is already constructed when the
    // recorder attaches.
    TFtpRecorder Rec{Ftp};

    TClient(quint16 port, const QString &user, const QString &password, const QString &server = QStringLiteral("127.0.0.1"))
    {
        Ftp.Session.Host = server;
        Ftp.Session.Port = port;
        Ftp.Session.User = user;
        Ftp.Session.Password = password;
        // No retries, so a refused step ends the operation at once and its events come in one run.
        // Binary transfer keeps the byte-for-byte comparisons valid.
        Ftp.Retries = 0;
        Ftp.Cache = false;
        Ftp.Session.Passive = true;
        Ftp.TransferMode = BinaryTransfer;
    }
    bool LogIn()
    {
        Ftp.Login();
        return Wait(QStringLiteral("loggedin"));
    }
    bool Wait(const QString &event)
    {
        // Stops early on "quit", so a session that has ended does not hold the test for the full
        // `kWait`. The result is true only when the awaited event itself was recorded.
        return WaitUntil([&] { return Rec.Has(event) || Rec.Has(QStringLiteral("quit")); }, kWait) && Rec.Has(event);
    }
    // Runs one operation and waits for its completion event; true when it succeeded.
    bool Do(const std::function<void()> &op, const QString &event)
    {
        // Clearing first means the wait and later `Has` checks see only the events of this
        // operation.
        Rec.Clear();
        op();
        const bool ok = Wait(event) && Ftp.Succeeded();
        // With `VEL_FTP_TRACE` set, a failed operation dumps every recorded info line, the event
        // list and the error text.
        if (!ok && qEnvironmentVariableIsSet("VEL_FTP_TRACE")) {
            for (const auto &[info, text] : Rec.Infos)
                qWarning("%d %s", int(info), qPrintable(text.trimmed()));
            qWarning("%s: %s", qPrintable(Rec.Events.join(QLatin1Char(' '))), qPrintable(Ftp.ErrorText()));
        }
        return ok;
    }
};

class FtpRealServersTest : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // The parameter selects the server: "vsftpd" passes through `VEL_NEEDS_ROOT` before its
        // peer is made, and any other name runs pyftpdlib.
        if (QLatin1String(GetParam()) == QLatin1String("vsftpd")) {
            VEL_NEEDS_ROOT("vsftpd");
            peer = std::make_unique<TVsftpdPeer>();
        } else
            peer = std::make_unique<TPyftpdPeer>();
        ASSERT_TRUE(peer->Start()) << peer->Error().toStdString();
        // Builds the served tree: a directory and a file whose names contain spaces, a 300000-byte
        // random file with seed 7, and a relative symlink that resolves inside the root.
        ASSERT_TRUE(QDir(peer->Root()).mkpath(QStringLiteral("sub dir")));
        Write(peer->Root() + QStringLiteral("/hello.txt"), "hello from the server");
        Write(peer->Root() + QStringLiteral("/file with spaces.txt"), "spaces");
        WriteRandomFile(peer->Root() + QStringLiteral("/sub dir/inner.bin"), 300000, 7);
        QFile::link(QStringLiteral("hello.txt"), peer->Root() + QStringLiteral("/link-to-hello"));
    }
    // Files the test puts where the server's user writes must belong to that user.
    void GiveToUser(const QString &path)
    {
        // `chown` with "user:" and no group also sets the group to that user's login group. Only
        // vsftpd needs this.
        if (QLatin1String(GetParam()) == QLatin1String("vsftpd"))
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), peer->User() + QLatin1Char(':'), path});
    }

    std::unique_ptr<TFtpServerPeer> peer;
    // Local directory that receives the downloads and holds the files to upload.
    QTemporaryDir local;
};

TEST_P(FtpRealServersTest, AnonymousBrowsingAndDownload)
{
    TClient c(peer->Port(), QStringLiteral("anonymous"), QStringLiteral("guest@example.org"));
    ASSERT_TRUE(c.LogIn());
    EXPECT_EQ(c.Ftp.ServerType, ftpstUNIX);
    EXPECT_EQ(c.Ftp.CurrentDirectory(), QStringLiteral("/"));
    // Each step runs once passive and once active, with the same session.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        c.Ftp.Session.Passive = passive;
        ASSERT_TRUE(c.Do([&] { c.Ftp.List(); }, QStringLiteral("listed")));
        EXPECT_TRUE(c.Ftp.Files.contains(QStringLiteral("hello.txt")));
        EXPECT_TRUE(c.Ftp.Files.contains(QStringLiteral("file with spaces.txt")));
        EXPECT_TRUE(c.Ftp.Directories.contains(QStringLiteral("sub dir")));
        EXPECT_FALSE(c.Ftp.Files.contains(QStringLiteral("sub dir")));
        EXPECT_EQ(c.Rec.Readies, 1);
        ASSERT_TRUE(c.Do([&] { c.Ftp.ChangeDirectory(QStringLiteral("sub dir")); }, QStringLiteral("dirchanged")));
        EXPECT_EQ(c.Ftp.CurrentDirectory(), QStringLiteral("/sub dir"));
        const QString target = local.filePath(QStringLiteral("inner.bin"));
        // Removed first, so the download never meets an existing local file.
        QFile::remove(target);
        ASSERT_TRUE(c.Do([&] { c.Ftp.GetFile(QStringLiteral("inner.bin"), target); }, QStringLiteral("received")));
        EXPECT_EQ(FileSha256(target), FileSha256(peer->Root() + QStringLiteral("/sub dir/inner.bin")));
        ASSERT_TRUE(c.Do([&] { c.Ftp.ChangeToParentDirectory(); }, QStringLiteral("dirchanged")));
        EXPECT_EQ(c.Ftp.CurrentDirectory(), QStringLiteral("/"));
    }
    // Both failing operations are reported as failures, and the session stays connected
    // afterwards.
    EXPECT_FALSE(c.Do([&] { c.Ftp.ChangeDirectory(QStringLiteral("missing")); }, QStringLiteral("dirchanged")));
    EXPECT_TRUE(c.Rec.Has(QStringLiteral("info:15:Access denied or file not found")));
    EXPECT_FALSE(c.Do([&] { c.Ftp.GetFile(QStringLiteral("missing.bin"), local.filePath(QStringLiteral("m"))); },
                      QStringLiteral("received")));
    EXPECT_TRUE(c.Ftp.Connected());
}

TEST_P(FtpRealServersTest, UserFileOperations)
{
    TClient c(peer->Port(), peer->User(), peer->Password());
    ASSERT_TRUE(c.LogIn());
    ASSERT_TRUE(c.Do([&] { c.Ftp.MakeDirectory(QStringLiteral("work")); }, QStringLiteral("dircreated")));
    ASSERT_TRUE(c.Do([&] { c.Ftp.ChangeDirectory(QStringLiteral("work")); }, QStringLiteral("dirchanged")));
    // The server-side path of `work` as seen on the local disk, so uploaded files can be hashed
    // directly.
    const QString remoteDir = peer->UserRoot() + QStringLiteral("/work/");

    // new uploads, passive and active
    const QString up = local.filePath(QStringLiteral("up.bin"));
    WriteRandomFile(up, 300000, 3);
    for (const bool passive : {true, false}) {
        c.Ftp.Session.Passive = passive;
        const QString name = passive ? QStringLiteral("p.bin") : QStringLiteral("a.bin");
        ASSERT_TRUE(c.Do([&] { c.Ftp.PutFile(up, name); }, QStringLiteral("stored")));
        // The server-side hash is polled until it matches the local file, for at most `kWait`.
        ASSERT_TRUE(WaitUntil([&] { return FileSha256(remoteDir + name) == FileSha256(up); }, kWait)) << passive;
    }
    c.Ftp.Session.Passive = true;

    // The restart probe runs in binary mode, so pyftpdlib (which refuses REST in ASCII mode) can
    // resume too.
    EXPECT_TRUE(c.Ftp.CanResume());

    // an upload onto a partial remote file is resumed (REST + STOR)
    Write(remoteDir + QStringLiteral("part.bin"), Read(up).left(100000));
    GiveToUser(remoteDir + QStringLiteral("part.bin"));
    // Preset reply the recorder gives when the engine asks for a resume mode; here it chooses to
    // resume.
    c.Rec.Answers[needResumeMode] = QStringLiteral("Resume");
    ASSERT_TRUE(c.Do([&] { c.Ftp.PutFile(up, QStringLiteral("part.bin")); }, QStringLiteral("stored")));
    ASSERT_TRUE(WaitUntil([&] { return FileSha256(remoteDir + QStringLiteral("part.bin")) == FileSha256(up); }, kWait));
    EXPECT_TRUE(c.Rec.InfoTexts(infoCommand).contains(QStringLiteral("REST 100000\r\n")));

    // downloads onto an existing file: the last 4096 bytes held are fetched again and compared;
    // a local file that is not the server's stays as it is
    const QString down = local.filePath(QStringLiteral("down.bin"));
    // `Existing` is the local content before the download, `Info` the event awaited, `Result` the
    // local content expected afterwards, and `Rest` the REST command expected, or null when no
    // REST is checked.
    struct TCase { const char *Name; QByteArray Existing; QString Info; QByteArray Result; const char *Rest; };
    const QByteArray whole = Read(up);
    const QString done = QStringLiteral("info:10:Transfer done");
    const QString different = QStringLiteral("info:22:") + down;
    QByteArray changed = whole.left(50000);
    // Flips one byte at 49000, inside the compared overlap 45904..50000, so the comparison finds
    // that the local file is not the server's.
    changed[49000] = char(~changed[49000]);
    // REST offsets are the local length minus 4096: 50000−4096=45904 and 300000−4096=295904.
    // "changed" is resumed at the same offset as "partial" but left as it is. "larger" is 300004
    // bytes, longer than the remote file, so it is kept and no REST is checked.
    const QList<TCase> cases = {
        {"partial", whole.left(50000), done, whole, "REST 45904\r\n"},
        {"complete", whole, done, whole, "REST 295904\r\n"},
        {"changed", changed, different, changed, "REST 45904\r\n"},
        {"larger", whole + "tail", different, whole + "tail", nullptr},
    };
    for (const TCase &dc : cases) {
        SCOPED_TRACE(dc.Name);
        Write(down, dc.Existing);
        c.Rec.Clear();
        c.Ftp.GetFile(QStringLiteral("part.bin"), down);
        // `Do` is not used, because these cases are not all successes. The test waits for the
        // operation to end ("ready") and then for its expected info event.
        ASSERT_TRUE(WaitUntil([&] { return c.Rec.Has(QStringLiteral("ready")); }, kWait));
        ASSERT_TRUE(WaitUntil([&] { return c.Rec.Has(dc.Info); }, kWait));
        EXPECT_EQ(Read(down), dc.Result);
        if (dc.Rest) {
            EXPECT_TRUE(c.Rec.InfoTexts(infoCommand).contains(QLatin1String(dc.Rest)));
        }
    }
    // With "Overwrite", the local file left over from "larger" is replaced by a full download.
    c.Rec.Answers[needResumeMode] = QStringLiteral("Overwrite");
    ASSERT_TRUE(c.Do([&] { c.Ftp.GetFile(QStringLiteral("part.bin"), down); }, QStringLiteral("received")));
    EXPECT_EQ(FileSha256(down), FileSha256(up));

    ASSERT_TRUE(c.Do([&] { c.Ftp.RenameFile(QStringLiteral("p.bin"), QStringLiteral("moved.bin")); },
                     QStringLiteral("renamed")));
    EXPECT_TRUE(QFile::exists(remoteDir + QStringLiteral("moved.bin")));
    // `p.bin` was renamed, so these three names are all that remain, and deleting them empties
    // `work` before it is removed.
    for (const char *name : {"moved.bin", "a.bin", "part.bin"})
        ASSERT_TRUE(c.Do([&] { c.Ftp.DeleteFile(QLatin1String(name)); }, QStringLiteral("filedeleted"))) << name;
    ASSERT_TRUE(c.Do([&] { c.Ftp.ChangeToParentDirectory(); }, QStringLiteral("dirchanged")));
    ASSERT_TRUE(c.Do([&] { c.Ftp.RemoveDirectory(QStringLiteral("work")); }, QStringLiteral("dirdeleted")));
    EXPECT_FALSE(QFile::exists(remoteDir));
}

TEST_P(FtpRealServersTest, RefusedPassword)
{
    TClient c(peer->Port(), peer->User(), QStringLiteral("wrong"));
    c.Ftp.Login();
    ASSERT_TRUE(WaitUntil([&] { return c.Rec.Has(QStringLiteral("ready")); }, kWait));
    // `From` returns the events from the first "error:26" on. With no retries, a disconnect,
    // "quit" and "ready" follow, in that order.
    EXPECT_EQ(c.Rec.From(QStringLiteral("error:26")), QStringList({"error:26", "info:1:Disconnected", "quit", "ready"}));
}

TEST_P(FtpRealServersTest, AbortLargeDownload)
{
    // 100 MiB (100 << 20) of random data with seed 9, large enough that the transfer is still
    // running when the abort comes.
    ASSERT_TRUE(WriteRandomFile(peer->Root() + QStringLiteral("/big.bin"), 100 << 20, 9));
    TClient c(peer->Port(), QStringLiteral("anonymous"), QStringLiteral("guest@example.org"));
    ASSERT_TRUE(c.LogIn());
    // The handler is wrapped, so the recorder still sees every info line.
    auto inner = c.Ftp.OnFtpInfo;
    QElapsedTimer sinceAbort;
    c.Ftp.OnFtpInfo = [&](FtpInfo info, const QString &text) {
        inner(info, text);
        // Aborts once the data transferred passes 1 MiB; the validity of `sinceAbort` ensures that
        // `Abort` is called only once.
        if (info == infoData && !sinceAbort.isValid() && c.Ftp.BytesTransferred() > (1 << 20)) {
            sinceAbort.start();
            c.Ftp.Abort();
        }
    };
    const QString target = local.filePath(QStringLiteral("big.bin"));
    c.Rec.Clear();
    c.Ftp.GetFile(QStringLiteral("big.bin"), target);
    ASSERT_TRUE(c.Wait(QStringLiteral("received")));
    // the data connection closes at once and the server's answers end the operation
    EXPECT_LT(sinceAbort.elapsed(), 2000);
    EXPECT_FALSE(c.Ftp.Succeeded());
    EXPECT_LT(QFileInfo(target).size(), qint64(100) << 20);
    // Restores the recorder's own handler, so the lambda that captures `sinceAbort` no longer
    // runs.
    c.Ftp.OnFtpInfo = inner;
    // The predicate is never true, so this only runs the event loop for 300 ms, letting late
    // events arrive before the ready count is checked.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(c.Rec.Readies, 1);
    // the session is still usable
    ASSERT_TRUE(c.Do([&] { c.Ftp.List(); }, QStringLiteral("listed")));
    EXPECT_TRUE(c.Ftp.Files.contains(QStringLiteral("hello.txt")));
}

// Test names carry the server name, for example
// "Servers/FtpRealServersTest.UserFileOperations/vsftpd".
INSTANTIATE_TEST_SUITE_P(Servers, FtpRealServersTest, ::testing::Values("vsftpd", "pyftpdlib"),
                         [](const auto &info) { return std::string(info.param); });

TEST(FtpRealServersRetry, RefusedPasswordIsRetried)
{
    // A clock scale of 0.01 shortens the retry waits. The scale is reset before the ASSERT, so a
    // failed wait does not leave the scale changed for later tests.
    TClock::SetScale(0.01);
    TPyftpdPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    TClient c(peer.Port(), peer.User(), QStringLiteral("wrong"));
    c.Ftp.Retries = 2;
    c.Ftp.RetryInterval = 2;
    c.Ftp.Login();
    const bool done = WaitUntil([&] { return c.Rec.Has(QStringLiteral("quit")); }, kWait);
    TClock::SetScale(1.0);
    ASSERT_TRUE(done);
    // Three refusals are the first attempt plus `Retries` = 2, with a "Retrying..." between each
    // pair.
    EXPECT_EQ(c.Rec.Events.count(QStringLiteral("error:26")), 3);
    EXPECT_EQ(c.Rec.Events.count(QStringLiteral("info:18:Retrying...")), 2);
}

// A TLS server that refuses PBSZ or PROT P: the attempt ends with the refusal, before anything
// of the login travels, and nothing is fetched.
TEST(FtpRealServersTls, RefusedDataProtectionEndsTheAttempt)
{
    TTestCa ca;
    ASSERT_TRUE(ca.Make()) << ca.Error().toStdString();
    ASSERT_TRUE(ca.Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"))) << ca.Error().toStdString();
    struct TCase { const char *Refused, *Reason; };
    const TCase cases[] = {
        {"PBSZ", "The server refused PBSZ 0: 503 PBSZ not accepted here."},
        {"PROT", "The server refused encrypted data connections (PROT P): 536 PROT P not accepted here."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Refused);
        // The refusal setting is present only around `Start` and is unset before the ASSERT, so it
        // cannot carry over to the next case or test.
        qputenv("PYFTPD_REFUSE", c.Refused);
        TPyftpdPeer peer;
        peer.UseTls(ca.Path(QStringLiteral("server.pem")), ca.Path(QStringLiteral("server.key")));
        const bool started = peer.Start();
        qunsetenv("PYFTPD_REFUSE");
        ASSERT_TRUE(started) << peer.Error().toStdString();
        Write(peer.Root() + QStringLiteral("/hello.txt"), "secret");
        TClient client(peer.Port(), peer.User(), peer.Password());
        client.Ftp.Session.Tls = secExplicit;
        client.Ftp.Session.TrustFile = ca.CaFile();
        EXPECT_FALSE(client.LogIn());
        ASSERT_TRUE(WaitUntil([&] { return client.Rec.Has(QStringLiteral("quit")); }, kWait));
        EXPECT_EQ(client.Ftp.ErrorText(), QLatin1String(c.Reason));
        // None of the recorded commands carries the login or asks for a file or a listing.
        for (const QString &command : client.Rec.InfoTexts(infoCommand))
            EXPECT_FALSE(command.startsWith(QLatin1String("USER")) || command.startsWith(QLatin1String("PASS"))
                         || command.startsWith(QLatin1String("RETR")) || command.startsWith(QLatin1String("LIST")))
                << command.toStdString();
    }
}

TEST(FtpRealServersProxy, UserAtSiteThroughFtpProxy)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    Write(server.Root() + QStringLiteral("/hello.txt"), "hello through the proxy");
    TFtpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start(server.Port())) << proxy.Error().toStdString();
    TClient c(server.Port(), QStringLiteral("anonymous"), QStringLiteral("guest@example.org"));
    // The client dials the proxy and names the real server in the user name as user@host:port,
    // using the server's port given to `TClient`.
    c.Ftp.Session.ProxyKind = proxyUserSite;
    c.Ftp.Session.ProxyHost = QStringLiteral("127.0.0.1");
    c.Ftp.Session.ProxyPort = proxy.Port();
    ASSERT_TRUE(c.LogIn());
    EXPECT_TRUE(c.Rec.InfoTexts(infoCommand).contains(QStringLiteral("USER anonymous@127.0.0.1:%1\r\n").arg(server.Port())));
    ASSERT_TRUE(c.Do([&] { c.Ftp.List(); }, QStringLiteral("listed")));
    EXPECT_TRUE(c.Ftp.Files.contains(QStringLiteral("hello.txt")));
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("hello.txt"));
    ASSERT_TRUE(c.Do([&] { c.Ftp.GetFile(QStringLiteral("hello.txt"), target); }, QStringLiteral("received")));
    EXPECT_EQ(Read(target), QByteArray("hello through the proxy"));
}

// TLS: the servers require it for logins and data (vsftpd also that each data connection resumes
// the control connection's session), with a certificate from a CA the test makes.
struct TTlsServer
{
    const char *Name;
    bool Pyftpd;
    // Which TLS mode the client asks for; for vsftpd it also picks implicit or explicit on the
    // server side.
    TMFtpSecurity Security;
};

// Lets gtest print the parameter by its name instead of its raw bytes.
void PrintTo(const TTlsServer &server, std::ostream *os)
{
    *os << server.Name;
}

class FtpsRealServersTest : public ::testing::TestWithParam<TTlsServer>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Ca.Make()) << Ca.Error().toStdString();
        ASSERT_TRUE(Ca.Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost"))) << Ca.Error().toStdString();
        const QString cert = Ca.Path(QStringLiteral("server.pem")), key = Ca.Path(QStringLiteral("server.key"));
        if (GetParam().Pyftpd) {
            auto py = std::make_unique<TPyftpdPeer>();
            py->UseTls(cert, key);
            peer = std::move(py);
        } else {
            VEL_NEEDS_ROOT("vsftpd");
            auto vs = std::make_unique<TVsftpdPeer>();
            vs->UseTls(cert, key, GetParam().Security == secImplicit);
            peer = std::move(vs);
        }
        ASSERT_TRUE(peer->Start()) << peer->Error().toStdString();
        ASSERT_TRUE(QDir(peer->UserRoot()).mkpath(QStringLiteral("sub dir")));
        ASSERT_TRUE(WriteRandomFile(peer->UserRoot() + QStringLiteral("/sub dir/inner.bin"), 3 << 20, 7));
        if (!GetParam().Pyftpd)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), peer->User() + QLatin1Char(':'), peer->UserRoot()});
    }
    // The host name is a parameter, so the refusal tests can reach the same server under a name
    // that the certificate does not contain.
    std::unique_ptr<TClient> Client(const QString &server = QStringLiteral("127.0.0.1"))
    {
        auto c = std::make_unique<TClient>(peer->Port(), peer->User(), peer->Password(), server);
        c->Ftp.Session.Tls = GetParam().Security;
        c->Ftp.Session.TrustFile = Ca.CaFile();
        return c;
    }

    TTestCa Ca;
    std::unique_ptr<TFtpServerPeer> peer;
    QTemporaryDir local;
};

TEST_P(FtpsRealServersTest, ListingDownloadResumeAndUploadByteExact)
{
    auto c = Client();
    ASSERT_TRUE(c->LogIn());
    EXPECT_TRUE(c->Ftp.IsSecure());
    // TLS and protected data are settled before the user name travels.
    const QStringList commands = c->Rec.InfoTexts(infoCommand);
    // Explicit TLS starts with AUTH TLS. Implicit TLS is already encrypted on connect, so its
    // first command is PBSZ.
    const QStringList expected = GetParam().Security == secExplicit
                                     ? QStringList({"AUTH TLS\r\n", "PBSZ 0\r\n", "PROT P\r\n", "USER velftp\r\n"})
                                     : QStringList({"PBSZ 0\r\n", "PROT P\r\n", "USER velftp\r\n"});
    EXPECT_EQ(commands.mid(0, expected.size()), expected);

    const QString source = peer->UserRoot() + QStringLiteral("/sub dir/inner.bin");
    const QString target = local.filePath(QStringLiteral("inner.bin"));
    const QString up = local.filePath(QStringLiteral("up.bin"));
    ASSERT_TRUE(WriteRandomFile(up, 2 << 20, 3));
    ASSERT_TRUE(c->Do([&] { c->Ftp.ChangeDirectory(QStringLiteral("sub dir")); }, QStringLiteral("dirchanged")));
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        c->Ftp.Session.Passive = passive;
        ASSERT_TRUE(c->Do([&] { c->Ftp.List(); }, QStringLiteral("listed")));
        EXPECT_TRUE(c->Ftp.Files.contains(QStringLiteral("inner.bin")));

        QFile::remove(target);
        ASSERT_TRUE(c->Do([&] { c->Ftp.GetFile(QStringLiteral("inner.bin"), target); }, QStringLiteral("received")));
        EXPECT_EQ(FileSha256(target), FileSha256(source));

        // A partial file is completed from where it ends (less the compared overlap).
        QFile(target).resize(1000000);
        c->Rec.Answers[needResumeMode] = QStringLiteral("Resume");
        ASSERT_TRUE(c->Do([&] { c->Ftp.GetFile(QStringLiteral("inner.bin"), target); }, QStringLiteral("received")));
        EXPECT_EQ(FileSha256(target), FileSha256(source));
        EXPECT_TRUE(c->Rec.InfoTexts(infoCommand).contains(QStringLiteral("REST 995904\r\n")));
        // Removed, so the upload below meets no preset answer.
        c->Rec.Answers.remove(needResumeMode);

        const QString name = passive ? QStringLiteral("up-p.bin") : QStringLiteral("up-a.bin");
        ASSERT_TRUE(c->Do([&] { c->Ftp.PutFile(up, name); }, QStringLiteral("stored")));
        const QString stored = peer->UserRoot() + QStringLiteral("/sub dir/") + name;
        EXPECT_TRUE(WaitUntil([&] { return FileSha256(stored) == FileSha256(up); }, kWait));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpsRealServersTest,
                         ::testing::Values(TTlsServer{"vsftpd_explicit", false, secExplicit},
                                           TTlsServer{"vsftpd_implicit", false, secImplicit},
                                           TTlsServer{"pyftpdlib_explicit", true, secExplicit}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Reuses the TLS setup but is instantiated with the vsftpd servers only.
class FtpsRefusalsTest : public FtpsRealServersTest
{
};

// Nothing is sent in clear text and nothing is fetched when TLS cannot be had as asked.
TEST_P(FtpsRefusalsTest, RefusedCertificateEndsTheSessionBeforeTheLogin)
{
    const TLookupAs lookup([](const QString &, QStringList *addresses) {
        *addresses = {QStringLiteral("127.0.0.1")};
        return 0;
    });
    struct Row {
        const char *Name;
        QString Server;
        bool Trusted;
        const char *Reason;
    } rows[] = {
        {"not trusted", QStringLiteral("localhost"), false, "Certificate check failed: unable to get local issuer certificate"},
        {"name not in the certificate", QStringLiteral("other.example"), true, "Certificate check failed: host name mismatch"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Name);
        auto c = Client(row.Server);
        // Without a trust file the test CA is unknown, so the chain cannot be verified.
        if (!row.Trusted)
            c->Ftp.Session.TrustFile.clear();
        c->Ftp.Login();
        ASSERT_TRUE(WaitUntil([&] { return c->Rec.Has(QStringLiteral("quit")); }, kWait));
        EXPECT_TRUE(c->Rec.Has(QStringLiteral("error:28")));
        EXPECT_EQ(c->Ftp.ErrorText(), QLatin1String(row.Reason));
        EXPECT_FALSE(c->Rec.Has(QStringLiteral("loggedin")));
        for (const QString &command : c->Rec.InfoTexts(infoCommand))
            EXPECT_FALSE(command.startsWith(QLatin1String("USER"))) << command.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpsRefusalsTest,
                         ::testing::Values(TTlsServer{"vsftpd_explicit", false, secExplicit},
                                           TTlsServer{"vsftpd_implicit", false, secImplicit}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(FtpsRealServers, RefusedAuthTlsIsNoFallBackToClearText)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer plain;   // no TLS: AUTH TLS is answered 530
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    TClient c(plain.Port(), plain.User(), plain.Password());
    c.Ftp.Session.Tls = secExplicit;
    c.Ftp.Login();
    ASSERT_TRUE(WaitUntil([&] { return c.Rec.Has(QStringLiteral("quit")); }, kWait));
    EXPECT_TRUE(c.Rec.Has(QStringLiteral("error:28")));
    EXPECT_TRUE(c.Ftp.ErrorText().startsWith(QLatin1String("The server refused AUTH TLS, so the session was not started: 5")))
        << c.Ftp.ErrorText().toStdString();
    // AUTH TLS is the only command sent; the login is never tried without TLS.
    EXPECT_EQ(c.Rec.InfoTexts(infoCommand), QStringList({"AUTH TLS\r\n"}));
}

// IPv6: an IPv6 control connection uses EPSV and EPRT; a name whose first address does not answer
// is reached on the next one within the same attempt.
TEST(FtpIpv6RealServers, PassiveAndActiveOverIpv6ByteExact)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer peer;
    // The server listens on ::1, so the control connection is IPv6.
    peer.SetHost(QStringLiteral("::1"));
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    const QString source = peer.Root() + QStringLiteral("/six.bin");
    ASSERT_TRUE(WriteRandomFile(source, 1 << 20, 6));
    TClient c(peer.Port(), QStringLiteral("anonymous"), QStringLiteral("guest@example.org"), QStringLiteral("::1"));
    ASSERT_TRUE(c.LogIn());
    EXPECT_EQ(c.Rec.InfoTexts(infoConnected), QStringList({"::1"}));
    QTemporaryDir local;
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        c.Ftp.Session.Passive = passive;
        const QString target = local.filePath(passive ? QStringLiteral("p.bin") : QStringLiteral("a.bin"));
        ASSERT_TRUE(c.Do([&] { c.Ftp.GetFile(QStringLiteral("six.bin"), target); }, QStringLiteral("received")));
        EXPECT_EQ(FileSha256(target), FileSha256(source));
        const QStringList commands = c.Rec.InfoTexts(infoCommand);
        if (passive)
            EXPECT_TRUE(commands.contains(QStringLiteral("EPSV\r\n")));
        else
            EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^EPRT \\|2\\|::1\\|\\d+\\|\r\n$"))).size() == 1);
    }
}

TEST(FtpIpv6RealServers, AnAddressThatRefusesGivesWayToTheNext)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer peer;   // on 127.0.0.1 only: ::1 refuses
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    // The first address, ::1, refuses the connection, because this server listens on IPv4 only.
    // The lookup is reset right after the login and before the ASSERT, so a failure cannot leave
    // it in place.
    TResolver::SetLookup([](const QString &, QStringList *addresses) {
        *addresses = {QStringLiteral("::1"), QStringLiteral("127.0.0.1")};
        return 0;
    });
    TClient c(peer.Port(), QStringLiteral("anonymous"), QStringLiteral("guest@example.org"), QStringLiteral("dual.example"));
    const bool in = c.LogIn();
    TResolver::SetLookup({});
    ASSERT_TRUE(in);
    // Only the address that answered is reported as connected.
    EXPECT_EQ(c.Rec.InfoTexts(infoConnected), QStringList({"127.0.0.1"}));
    ASSERT_TRUE(c.Do([&] { c.Ftp.List(); }, QStringLiteral("listed")));
    EXPECT_TRUE(c.Rec.InfoTexts(infoCommand).contains(QStringLiteral("PASV\r\n")));   // IPv4 keeps PASV
}
} // namespace
