/*
 * Runs a TTransferWnd against a local web server, sometimes through a relay that cuts connections
 * or an authenticating proxy, and checks the downloaded bytes, the reported URLs and states, and
 * the status log. Before each test, SetUp points the home directory at a temporary folder through
 * an environment variable, scales the clock so pauses between attempts take milliseconds, starts
 * the server and creates the download directory. TearDown puts the clock and the environment back.
 * The window reports to a TRecordingOwner, which keeps only what the assertions read. A test
 * starts a job through Start and then polls the owner with WaitUntil until it is done or enough
 * attempts are seen, and the TLS fixture reuses all of this after issuing a server certificate
 * from a test CA.
 */
#include "transfer/transferwnd.h"

#include "common/testpeer.h"
#include "peers/cuttingrelay.h"
#include "peers/httpproxypeer.h"
#include "peers/nginxpeer.h"
#include "peers/testca.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what the window reports, as the queue would see it.
struct TRecordingOwner : TTransferOwner
{
    // Every code passed to ChangeState, in order; Attempts counts the entries equal to 1, and the
    // offline test counts those equal to 7.
    QList<int> States;
    QStringList Urls;
    QStringList Lines;
    // Incremented once per TransferDone; tests wait for it to become positive, and one checks that
    // it ends at exactly 1.
    int Done = 0;
    qint64 Received = 0;
    // Returned from DialupOnline; the offline test sets it to false before starting the job.
    bool Online = true;

    void ChangeState(int, int code) override { States.append(code); }
    void ChangeSize(int, qint64) override {}
    void ChangeDone(int, int, qint64, qint64) override {}
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int, const QString &url) override { Urls.append(url); }
    void TransferDone(int) override { ++Done; }
    void IncDataRecvCounter(qint64 n) override { Received += n; }
    void IncDataTrCounter(qint64) override {}
    // Stores the kind number, a space and the text, so a test can match one exact string such as
    // the 404 line.
    void Addline(int kind, const QString &text) override { Lines.append(QString::number(kind) + QLatin1Char(' ') + text); }
    bool DialupOnline() const override { return Online; }
    // Counts how many times state code 1 was reported.
    int Attempts() const { return int(States.count(1)); }
};

class TransferWnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any window is built, so the window, and the directory list in the
        // alternate-directory test, resolve under the temporary folder.
        qputenv("VELMORA_HOME", FHome.path().toUtf8());
        // The scale stays in force until TearDown resets it to 1, so a test that needs real timing
        // must set it itself, as the redirect loop test does.
        TClock::SetScale(0.01);   // Conpause 5 s -> 50 ms
        // A fatal failure here stops the test body from running, and the server's error text goes
        // into the message.
        ASSERT_TRUE(FNginx.Start()) << FNginx.Error().toStdString();
        // The trailing slash lets Start append a bare file name.
        FDest = FHome.path() + QStringLiteral("/dl/");
        QDir().mkpath(FDest);
    }
    void TearDown() override
    {
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }

    // Writes a file of size bytes with WriteRandomFile into the server root and returns its path
    // so its hash can be compared later; a failed write is recorded, but the test goes on.
    QString Served(const QString &name, qint64 size, quint32 seed = 7)
    {
        const QString path = FNginx.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteRandomFile(path, size, seed));
        return path;
    }

    // Builds a window whose destination is FDest plus name, gives it default TransferParams, and
    // starts it under its own tag; SetParams comes before any other call, as in each test here.
    std::unique_ptr<TTransferWnd> Start(const QString &url, const QString &name)
    {
        auto wnd = std::make_unique<TTransferWnd>(FDest + name, url, &FOwner, FSettings);
        wnd->SetParams(TransferParams());
        wnd->StartDownload(wnd->Tag());
        return wnd;
    }

    QTemporaryDir FHome;
    TNginxPeer FNginx;
    QString FDest;
    // Tests change these before building a window; the HTTPS fixture sets TrustFile here before
    // the base SetUp runs.
    TTransferSettings FSettings;
    TRecordingOwner FOwner;
};

TEST_F(TransferWnd, ResumesThroughCutsToAByteIdenticalFile)
{
    // 50 << 20 is 50 MiB.
    const QString original = Served(QStringLiteral("big.bin"), 50 << 20);
    TCuttingRelay relay(FNginx.Port(), 7 << 20, 4);   // four drops, 7 MiB each
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(relay.Port());
    auto wnd = Start(url, QStringLiteral("big.bin"));
    // Waits up to two minutes; on timeout the window's log is printed.
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, 120000)) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("big.bin")), FileSha256(original));
    // Four cuts force at least four reconnections after the first connection, so five or more in
    // total.
    EXPECT_GE(relay.Connections(), 5);
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("Remote server can resume broken downloads, receiving data")));
}

TEST_F(TransferWnd, FollowsARedirectChainAndRenamesTheFile)
{
    const QString original = Served(QStringLiteral("file.bin"), 100000);
    auto wnd = Start(FNginx.Url(QStringLiteral("/older")), QStringLiteral("older"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }));
    // Only redirect targets are reported: the test expects /older to lead to /old and then
    // /file.bin, so two URLs in that order.
    EXPECT_EQ(FOwner.Urls, QStringList({FNginx.Url(QStringLiteral("/old")), FNginx.Url(QStringLiteral("/file.bin"))}));
    // The local name follows the final URL, and the next checks show that the first name was not
    // left behind.
    EXPECT_EQ(wnd->Localfile(), FDest + QStringLiteral("file.bin"));
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("older")));
}

TEST_F(TransferWnd, RedirectLoopIsPacedByTheAttemptTimer)
{
    // With real timing, six reported redirects followed by a one-second wait that adds none show
    // that the loop waits between attempts rather than spinning.
    TClock::SetScale(1);   // Conpause stays 5 s: a paced loop makes no further request meanwhile
    auto wnd = Start(FNginx.Url(QStringLiteral("/loop")), QStringLiteral("loop"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Urls.size() >= 6; }));
    // A predicate that never holds turns WaitUntil into a plain one-second wait.
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(FOwner.Urls.size(), 6);
    EXPECT_EQ(FOwner.Done, 0);
}

TEST_F(TransferWnd, NotFoundIsRetriedEveryPause)
{
    auto wnd = Start(FNginx.Url(QStringLiteral("/missing.bin")), QStringLiteral("missing.bin"));
    // Three attempts with the scaled pause show that a 404 does not end the job.
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Attempts() >= 3; }));
    EXPECT_EQ(FOwner.Done, 0);
    // The expected line is kind 4, then the URL, a comma and the server's status line.
    EXPECT_TRUE(FOwner.Lines.contains(QStringLiteral("4 ") + FNginx.Url(QStringLiteral("/missing.bin"))
                                      + QStringLiteral(",HTTP/1.1 404 Not Found")));
}

TEST_F(TransferWnd, CompleteLocalFileHasNothingToDo)
{
    struct Row { const char *name; qint64 size; } rows[] = {
        {"large.bin", 100000},   // asked from 4096 before the end: 206 re-writes the tail
        {"small.bin", 3000},     // asked from its end: the server has nothing left (416)
    };
    for (const Row &r : rows) {
        const QString original = Served(QString::fromLatin1(r.name), r.size);
        // A complete copy sits at the destination before the job starts.
        QFile::copy(original, FDest + QString::fromLatin1(r.name));
        // Reset so that Done counts only the current row.
        FOwner = TRecordingOwner();
        auto wnd = Start(FNginx.Url(QLatin1Char('/') + QString::fromLatin1(r.name)), QString::fromLatin1(r.name));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << r.name;
        EXPECT_EQ(FileSha256(FDest + QString::fromLatin1(r.name)), FileSha256(original)) << r.name;
        EXPECT_EQ(FOwner.Done, 1) << r.name;
    }
}

TEST_F(TransferWnd, OfflineWaitsAndLogsOnce)
{
    FOwner.Online = false;
    auto wnd = Start(FNginx.Url(QStringLiteral("/x.bin")), QStringLiteral("x.bin"));
    // The owner must see state 7 at least three times while offline.
    ASSERT_TRUE(WaitUntil([&] { return FOwner.States.count(7) >= 3; }));
    // The waiting message is logged once, however many times the state is reported.
    EXPECT_EQ(wnd->Status().count(QStringLiteral("Waiting for dialup connection")), 1);
    EXPECT_EQ(FOwner.Attempts(), 0);
}

TEST_F(TransferWnd, LogKeepsAtMostLoglinesLines)
{
    // With Loglines 3, adding 0 through 9 leaves 7, 8 and 9, oldest first.
    FSettings.Loglines = 3;
    TTransferWnd wnd(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    wnd.SetParams(TransferParams());
    for (int i = 0; i < 10; ++i)
        wnd.AddLogLine(QString::number(i));
    EXPECT_EQ(wnd.Status(), QStringList({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
}

TEST_F(TransferWnd, NoProxyListBeatsTheGlobalProxyButNotTheJobsOwn)
{
    FSettings.EnableHTTPproxy = true;
    FSettings.HTTPproxySite = QStringLiteral("proxy.invalid");
    // The job's host is on this list, so the first window should drop the global proxy.
    FSettings.HTTPQNoProxy = {QStringLiteral("127.0.0.1")};
    TTransferWnd direct(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    direct.SetParams(TransferParams());
    EXPECT_FALSE(direct.Settings().EnableHTTPproxy);

    TransferParams own;
    own.HTTPProxyEnabled = true;
    own.HTTPProxyServer = QStringLiteral("own.invalid");
    TTransferWnd viaOwn(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    // A proxy set in the job's own params wins even though the host is on the no-proxy list.
    viaOwn.SetParams(own);
    EXPECT_TRUE(viaOwn.Settings().EnableHTTPproxy);
    EXPECT_EQ(viaOwn.Settings().HTTPproxySite, QStringLiteral("own.invalid"));
}

// The same origin also over TLS, with a certificate for 127.0.0.1 from a CA the jobs trust.
class TransferWndHttps : public TransferWnd
{
protected:
    // The CA and certificate must exist, and the server must be told to use them, before the base
    // SetUp starts it; TrustFile is set before any window is built.
    void SetUp() override
    {
        ASSERT_TRUE(FCa.Make()) << FCa.Error().toStdString();
        ASSERT_TRUE(FCa.Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"))) << FCa.Error().toStdString();
        FNginx.UseCertificate(FCa.Path(QStringLiteral("server.pem")), FCa.Path(QStringLiteral("server.key")));
        FSettings.TrustFile = FCa.CaFile();
        TransferWnd::SetUp();
    }
    TTestCa FCa;
};

TEST_F(TransferWndHttps, ResumesThroughCutsToAByteIdenticalFile)
{
    const QString original = Served(QStringLiteral("big.bin"), 20 << 20);
    TCuttingRelay relay(FNginx.TlsPort(), 5 << 20, 3);   // TLS streams cut without close_notify
    const QString url = QStringLiteral("https://127.0.0.1:%1/big.bin").arg(relay.Port());
    auto wnd = Start(url, QStringLiteral("big.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, 120000)) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("big.bin")), FileSha256(original));
    // Three cuts give at least four connections.
    EXPECT_GE(relay.Connections(), 4);
}

TEST_F(TransferWndHttps, FollowsRedirectsBetweenHttpAndHttps)
{
    const QString original = Served(QStringLiteral("file.bin"), 100000);
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/to-http")), QStringLiteral("to-http"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    // The chain goes from HTTPS to plain HTTP and back to HTTPS, and both targets are reported.
    EXPECT_EQ(FOwner.Urls, QStringList({FNginx.Url(QStringLiteral("/to-https")), FNginx.SecureUrl(QStringLiteral("/file.bin"))}));
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
}

TEST_F(TransferWndHttps, RefusedCertificateIsLoggedAndRetriedWithoutWritingAByte)
{
    // Without the test CA, the server certificate cannot be verified.
    FSettings.TrustFile.clear();
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/file.bin")), QStringLiteral("file.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Attempts() >= 2; }));
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("Certificate check failed: unable to get local issuer certificate")))
        << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FOwner.Done, 0);
    // The destination file is never created.
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("file.bin")));
}

TEST_F(TransferWndHttps, TunnelsThroughTheQueueProxy)
{
    const QString original = Served(QStringLiteral("file.bin"), 300000);
    THttpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    FSettings.EnableHTTPproxy = true;
    // The proxy settings come from the queue-wide settings, not from the job's params.
    FSettings.HTTPproxySite = QStringLiteral("127.0.0.1");
    FSettings.HTTPproxyPort = proxy.Port();
    FSettings.HTTPpuser = THttpProxyPeer::User();
    FSettings.HTTPppassword = THttpProxyPeer::Pass();
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/file.bin")), QStringLiteral("file.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
    const QString log = wnd->Status().join('\n');
    // Neither the password nor a Proxy-Authorization header may appear in the log.
    EXPECT_FALSE(log.contains(THttpProxyPeer::Pass()));
    EXPECT_FALSE(log.contains(QLatin1String("Proxy-Authorization")));
}

} // namespace

namespace {
TEST_F(TransferWnd, UnwritableDestinationContinuesInTheFirstAlternateDirectory)
{
    const QString original = Served(QStringLiteral("alt.bin"), 200000);
    // A directory that cannot exist (its parent is a file) fails even for root.
    QFile blocker(FHome.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString alternate = FHome.path() + QStringLiteral("/spare/");
    // Alternate directories are listed one per line in a file under the home directory; this one
    // lists a single directory.
    QFile list(FHome.path() + QStringLiteral("/velmdi.dirs"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(alternate.toUtf8() + "\n");
    list.close();

    // The destination lies under the file made above, so its directory cannot be created and the
    // job must move to the alternate.
    auto wnd = std::make_unique<TTransferWnd>(FHome.path() + QStringLiteral("/blocker/sub/alt.bin"),
                                              FNginx.Url(QStringLiteral("/alt.bin")), &FOwner, FSettings);
    wnd->SetParams(TransferParams());
    wnd->StartDownload(wnd->Tag());
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(alternate + QStringLiteral("alt.bin")), FileSha256(original));
    // State code 6 is never reported during this run.
    EXPECT_FALSE(FOwner.States.contains(6));
}
} // namespace

#include "options/inifile.h"
#include "options/optionssettings.h"

namespace {
// Options saved to an ini file by the options side must load back into TTransferSettings with the
// same values.
TEST(TransferSettings, ReadsWhatTheOptionsWindowWrites)
{
    QTemporaryDir dir;
    qputenv("VELMORA_HOME", dir.path().toUtf8());
    TIniFile ini(dir.filePath(QStringLiteral("velmdi.ini")));
    TOptionsSettings o;
    o.EnableHTTPproxy = true;
    o.HTTPproxySite = QStringLiteral("proxy.example");
    o.HTTPppassword = QStringLiteral("s3cret");
    o.FTPproxyType = 6;
    o.Conpause = 9;
    o.HTTPQNoProxy = {QStringLiteral("intranet")};
    o.TrustFile = QStringLiteral("/etc/velmora/private-ca.pem");
    o.Save(ini);
    ASSERT_TRUE(ini.UpdateFile());
    // A fresh TIniFile reads what UpdateFile wrote to disk, not the object that wrote it.
    const TTransferSettings t = TTransferSettings::Load(TIniFile(dir.filePath(QStringLiteral("velmdi.ini"))));
    EXPECT_TRUE(t.EnableHTTPproxy);
    EXPECT_EQ(t.HTTPproxySite, QStringLiteral("proxy.example"));
    EXPECT_EQ(t.HTTPppassword, QStringLiteral("s3cret"));
    EXPECT_EQ(t.FTPproxyType, 6);
    EXPECT_EQ(t.Conpause, 9);
    EXPECT_EQ(t.HTTPQNoProxy, QStringList({QStringLiteral("intranet")}));
    EXPECT_EQ(t.TrustFile, QStringLiteral("/etc/velmora/private-ca.pem"));
    QFile file(dir.filePath(QStringLiteral("velmdi.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The password must read back unchanged, yet must not appear verbatim in the saved file.
    EXPECT_FALSE(file.readAll().contains("s3cret"));
    qunsetenv("VELMORA_HOME");
}
} // namespace
