#include "transfer/transferrunner.h"
#include "net/httpconnectionpool.h"

#include "common/testpeer.h"
#include "peers/cuttingrelay.h"
#include "peers/httpproxypeer.h"
#include "peers/nginxpeer.h"
#include "../net/fakehttpserver.h"
#include "peers/testca.h"
#include "platform/clock.h"
#include "platform/registrystore.h"
#include "transfer/velurls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray FileSha256Of(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Records what the window reports, as the queue would see it.
struct TRecordingOwner : TTransferOwner
{
    QList<int> States;
    QStringList Urls;
    QStringList Lines;
    int Done = 0;
    qint64 Received = 0;
    bool Online = true;

    void ChangeState(int, TTransferReport report) override { States.append(int(report)); }
    void ChangeSize(int, qint64) override {}
    void ChangeDone(int, int, qint64 bytes, qint64) override { DoneBytes.append(bytes); }
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int, const QString &url) override { Urls.append(url); }
    void TransferDone(int) override { ++Done; BytesAtDone = DoneBytes.isEmpty() ? -1 : DoneBytes.last(); }
    void IncDataRecvCounter(qint64 n) override { Received += n; }
    void IncDataTrCounter(qint64) override {}
    void JobLine(int, TLogKind kind, const QString &message) override { Lines.append(QString::number(int(kind)) + QLatin1Char(' ') + message); }
    bool DialupOnline() const override { return Online; }
    void ChangeFileName(int, const QString &name) override { FileNames.append(name); }
    void TransferFailed(int, const QString &reason, TTransferFailure) override { Failed.append(reason); }
    int Attempts() const { return int(States.count(1)); }
    THttpConnectionPool *HttpConnections() override { return Pool; }
    THttpConnectionPool *Pool = nullptr;
    QStringList FileNames;
    QStringList Failed;
    QList<qint64> DoneBytes;   // the progress reports, in order
    qint64 BytesAtDone = -1;   // the last progress heard before completion
};

class TransferRunner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", FHome.path().toUtf8());
        TClock::SetScale(0.01);   // Conpause 5 s -> 50 ms
        ASSERT_TRUE(FNginx.Start()) << FNginx.Error().toStdString();
        FDest = FHome.path() + QStringLiteral("/dl/");
        QDir().mkpath(FDest);
    }
    void TearDown() override
    {
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }

    QString Served(const QString &name, qint64 size, quint32 seed = 7)
    {
        const QString path = FNginx.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteRandomFile(path, size, seed));
        return path;
    }

    std::unique_ptr<TTransferRunner> Start(const QString &url, const QString &name)
    {
        auto wnd = std::make_unique<TTransferRunner>(FDest + name, url, &FOwner, FSettings);
        wnd->SetParams(TransferParams());
        wnd->StartDownload(wnd->Tag());
        return wnd;
    }

    // Two jobs to one server, one after the other, with a pool: both files whole, and the
    // second job's log tells it went over the first one's connection.
    void ExpectSecondJobOnTheFirstOnesConnection(const QString &scheme, quint16 port)
    {
        THttpConnectionPool pool;
        FOwner.Pool = &pool;
        const QString a = Served(QStringLiteral("a.bin"), 30000, 1), b = Served(QStringLiteral("b.bin"), 40000, 2);
        auto first = Start(scheme + QStringLiteral("://127.0.0.1:%1/a.bin").arg(port), QStringLiteral("a.bin"));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done == 1; })) << first->Status().join('\n').toStdString();
        EXPECT_EQ(pool.Count(), 1);
        auto second = Start(scheme + QStringLiteral("://127.0.0.1:%1/b.bin").arg(port), QStringLiteral("b.bin"));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done == 2; })) << second->Status().join('\n').toStdString();
        EXPECT_EQ(FileSha256(FDest + QStringLiteral("a.bin")), FileSha256(a));
        EXPECT_EQ(FileSha256(FDest + QStringLiteral("b.bin")), FileSha256(b));
        EXPECT_FALSE(first->Status().filter(QStringLiteral("kept open")).size());
        EXPECT_TRUE(second->Status().contains(QStringLiteral("Connected to 127.0.0.1 (connection kept open from an earlier download)")))
            << second->Status().join('\n').toStdString();
        EXPECT_EQ(second->Status().filter(QStringLiteral("GET /b.bin HTTP/1.1")).size(), 1);
        FOwner.Pool = nullptr;
    }

    QTemporaryDir FHome;
    TNginxPeer FNginx;
    QString FDest;
    TTransferSettings FSettings;
    TRecordingOwner FOwner;
};

TEST_F(TransferRunner, ResumesThroughCutsToAByteIdenticalFile)
{
    const QString original = Served(QStringLiteral("big.bin"), 50 << 20);
    TCuttingRelay relay(FNginx.Port(), 7 << 20, 4);   // four drops, 7 MiB each
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(relay.Port());
    auto wnd = Start(url, QStringLiteral("big.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, 120000)) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("big.bin")), FileSha256(original));
    EXPECT_GE(relay.Connections(), 5);
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("Remote server can resume broken downloads, receiving data")));
}

// A fast stream is reported once per socket read, not per block, and completion follows the
// report of the last byte.
TEST_F(TransferRunner, ProgressIsReportedPerReadAndCompleteBeforeTheEnd)
{
    Served(QStringLiteral("p.bin"), 4 << 20);
    auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/p.bin").arg(FNginx.Port()), QStringLiteral("p.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done == 1; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FOwner.Received, 4 << 20);
    EXPECT_EQ(FOwner.BytesAtDone, 4 << 20);
    EXPECT_LT(FOwner.DoneBytes.size(), (4 << 20) / 8192 / 2) << "reports per block";
    EXPECT_TRUE(std::is_sorted(FOwner.DoneBytes.begin(), FOwner.DoneBytes.end()));
}

TEST_F(TransferRunner, JobsToOneServerShareAKeptConnection)
{
    ExpectSecondJobOnTheFirstOnesConnection(QStringLiteral("http"), FNginx.Port());
}

TEST_F(TransferRunner, FollowsARedirectChainAndRenamesTheFile)
{
    const QString original = Served(QStringLiteral("file.bin"), 100000);
    auto wnd = Start(FNginx.Url(QStringLiteral("/older")), QStringLiteral("older"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }));
    EXPECT_EQ(FOwner.Urls, QStringList({FNginx.Url(QStringLiteral("/old")), FNginx.Url(QStringLiteral("/file.bin"))}));
    EXPECT_EQ(wnd->Localfile(), FDest + QStringLiteral("file.bin"));
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("older")));
}

TEST_F(TransferRunner, SendsTheIdentityOfTheQueuedUrlThroughRedirects)
{
    Served(QStringLiteral("file.bin"), 1000);
    FSettings.UserAgent = QStringLiteral("Own/1");
    const QString defaultReferer = TgvHTTP().Referer();
    struct TCase
    {
        const char *Name;
        std::function<void(const QString &url)> Store;
        QString Agent, Referer;
    };
    const TRegistryStore::TKey stale = {QStringLiteral("VelUrls")};
    const TCase cases[] = {
        {"custom agent and referrer",
         [](const QString &url) { TVelUrls().Write(url, {5, QStringLiteral("Custom/1"), 1, QStringLiteral("http://portal/"), {}}); },
         QStringLiteral("Custom/1"), QStringLiteral("http://portal/")},
        {"set back to the first choices",
         [](const QString &url) { TVelUrls().Write(url, {0, QString(), 0, QString(), {}}); },
         QStringLiteral("Own/1"), defaultReferer},
        {"referrer text left from an earlier custom choice",
         [&stale](const QString &url) {
             TRegistryStore store;
             store.WriteInteger(stale + QStringList{url}, QStringLiteral("IdHTTP"), 2);
             store.WriteInteger(stale + QStringList{url}, QStringLiteral("Referrer"), 0);
             store.WriteString(stale + QStringList{url}, QStringLiteral("Custom_Ref"), QStringLiteral("http://stale/"));
         },
         QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36"), defaultReferer},
    };
    int row = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // an escaped URL of its own that redirects twice before the file
        const QString url = FNginx.Url(QStringLiteral("/older?row=%1%2F").arg(++row));
        c.Store(url);
        FOwner = TRecordingOwner();
        QFile::remove(FDest + QStringLiteral("file.bin"));
        auto wnd = Start(url, QStringLiteral("older"));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }));
        EXPECT_EQ(FOwner.Urls.size(), 2);
        EXPECT_EQ(wnd->HttpClient()->UserAgent(), c.Agent);
        EXPECT_EQ(wnd->HttpClient()->Referer(), c.Referer);
    }
}

TEST_F(TransferRunner, RedirectLoopIsPacedByTheAttemptTimer)
{
    TClock::SetScale(1);   // Conpause stays 5 s: a paced loop makes no further request meanwhile
    auto wnd = Start(FNginx.Url(QStringLiteral("/loop")), QStringLiteral("loop"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Urls.size() >= 6; }));
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(FOwner.Urls.size(), 6);
    EXPECT_EQ(FOwner.Done, 0);
}

TEST_F(TransferRunner, NotFoundIsRetriedEveryPause)
{
    auto wnd = Start(FNginx.Url(QStringLiteral("/missing.bin")), QStringLiteral("missing.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Attempts() >= 3; }));
    EXPECT_EQ(FOwner.Done, 0);
    EXPECT_TRUE(FOwner.Lines.contains(QStringLiteral("4 HTTP/1.1 404 Not Found")));
}

TEST_F(TransferRunner, CompleteLocalFileHasNothingToDo)
{
    struct Row { const char *name; qint64 size; } rows[] = {
        {"large.bin", 100000},   // asked from 4096 before the end: 206 re-writes the tail
        {"small.bin", 3000},     // asked from its end: the server has nothing left (416)
    };
    for (const Row &r : rows) {
        const QString original = Served(QString::fromLatin1(r.name), r.size);
        QFile::copy(original, FDest + QString::fromLatin1(r.name));
        FOwner = TRecordingOwner();
        auto wnd = Start(FNginx.Url(QLatin1Char('/') + QString::fromLatin1(r.name)), QString::fromLatin1(r.name));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << r.name;
        EXPECT_EQ(FileSha256(FDest + QString::fromLatin1(r.name)), FileSha256(original)) << r.name;
        EXPECT_EQ(FOwner.Done, 1) << r.name;
    }
}

TEST_F(TransferRunner, RedirectsAreFollowedByAnyNameOfLocationAndStatus)
{
    struct Row { const char *name; QByteArray status, location; } rows[] = {
        {"lower-case location", "302 Found", "location"},
        {"303", "303 See Other", "Location"},
        {"307", "307 Temporary Redirect", "LOCATION"},
        {"308 with a relative Location and dot segments", "308 Permanent Redirect", "Location"},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FOwner = TRecordingOwner();
        TFakeHttpServer target({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfinal"),
                                TFakeHttpServer::AwaitClose()});
        const QByteArray to = QStringLiteral("http://127.0.0.1:%1/a/b/../c/t%1.bin#frag").arg(target.Port()).toLatin1();
        TFakeHttpServer first({TFakeHttpServer::Send("HTTP/1.1 " + row.status + "\r\n" + row.location + ": " + to + "\r\n\r\n"),
                               TFakeHttpServer::AwaitClose()});
        auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/r%2").arg(first.Port()).arg(++n), QStringLiteral("r"));
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
        EXPECT_EQ(FOwner.Urls, QStringList({QStringLiteral("http://127.0.0.1:%1/a/c/t%1.bin").arg(target.Port())}));
        EXPECT_TRUE(target.Request().startsWith(QStringLiteral("GET /a/c/t%1.bin HTTP/1.0").arg(target.Port()).toLatin1()));
        EXPECT_EQ(FileSha256(wnd->Localfile()), FileSha256Of("final"));
    }

    // No usable Location: a failed attempt, never an empty URL.
    FOwner = TRecordingOwner();
    TFakeHttpServer empty({TFakeHttpServer::Send("HTTP/1.1 302 Found\r\nLocation: \r\n\r\n"), TFakeHttpServer::AwaitClose()});
    auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/e").arg(empty.Port()), QStringLiteral("e"));
    ASSERT_TRUE(WaitUntil([&] { return wnd->Status().contains(QStringLiteral("Redirect without a Location, trying again later")); }));
    EXPECT_TRUE(FOwner.Urls.isEmpty());
    EXPECT_EQ(wnd->URL(), QStringLiteral("http://127.0.0.1:%1/e").arg(empty.Port()));
}

TEST_F(TransferRunner, RedirectsLeadOnlyToWebAddresses)
{
    struct Row { const char *name; QByteArray location; } rows[] = {
        {"a local file", "file:///etc/passwd"},
        {"FTP", "ftp://127.0.0.1:1/pub/file.bin"},
        {"any other scheme", "gopher://127.0.0.1/1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FOwner = TRecordingOwner();
        TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.1 302 Found\r\nLocation: " + row.location + "\r\n\r\n"),
                                TFakeHttpServer::AwaitClose()});
        auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/r").arg(server.Port()), QStringLiteral("r"));
        ASSERT_TRUE(WaitUntil([&] { return !FOwner.Failed.isEmpty(); })) << wnd->Status().join('\n').toStdString();
        EXPECT_EQ(FOwner.Failed.first(), QStringLiteral("Redirect to %1 not followed: only http and https addresses are")
                                             .arg(QLatin1String(row.location)));
        EXPECT_TRUE(wnd->Status().contains(FOwner.Failed.first()));
        EXPECT_TRUE(FOwner.Urls.isEmpty());
        EXPECT_EQ(wnd->FtpClient(), nullptr);   // no FTP login was ever started
        EXPECT_EQ(FOwner.States.last(), 6);
    }
}

TEST_F(TransferRunner, ThroughAProxyTheCredentialsGoInAHeaderNotTheRequestLine)
{
    TFakeHttpServer proxy({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"),
                           TFakeHttpServer::AwaitClose()});
    FSettings.EnableHTTPproxy = true;
    FSettings.HTTPproxySite = QStringLiteral("127.0.0.1");
    FSettings.HTTPproxyPort = proxy.Port();
    auto wnd = Start(QStringLiteral("http://user:s3cret@origin.invalid:8080/dir/f.txt"), QStringLiteral("f.txt"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    const QByteArray request = proxy.Request();
    EXPECT_TRUE(request.startsWith("GET http://origin.invalid:8080/dir/f.txt HTTP/1.0\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nAuthorization: Basic " + QByteArray("user:s3cret").toBase64() + "\r\n"))
        << request.toStdString();
    EXPECT_FALSE(request.contains("s3cret@"));
}

TEST_F(TransferRunner, AFileThatCannotBeWrittenEndsItsJobWithoutFurtherAttempts)
{
    const QString outside = FHome.path() + QStringLiteral("/outside.txt");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hel");
    }
    ASSERT_TRUE(QFile::link(outside, FDest + QStringLiteral("linked.txt")));
    ASSERT_TRUE(QFile::link(FHome.path() + QStringLiteral("/nothing-yet.txt"), FDest + QStringLiteral("dangling.txt")));
    struct Row { const char *name; QString file; const char *reason; } rows[] = {
        {"a name longer than the file system allows", QString(300, QLatin1Char('n')) + QStringLiteral(".txt"), "File name too long"},
        {"a link to a file elsewhere whose start matches", QStringLiteral("linked.txt"), "a link has that name"},
        {"a link to nothing yet", QStringLiteral("dangling.txt"), "a link has that name"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FOwner = TRecordingOwner();
        TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                                TFakeHttpServer::AwaitClose()});
        auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()) + row.file, row.file);
        ASSERT_TRUE(WaitUntil([&] { return !FOwner.Failed.isEmpty(); })) << wnd->Status().join('\n').toStdString();
        EXPECT_TRUE(FOwner.Failed.first().contains(QLatin1String(row.reason))) << FOwner.Failed.first().toStdString();
        EXPECT_EQ(FOwner.States.last(), 6);
        WaitUntil([] { return false; }, 300);   // many attempt intervals at this clock: none may start
        EXPECT_EQ(server.Connections(), 1);
    }
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "hel");
    EXPECT_FALSE(QFile::exists(FHome.path() + QStringLiteral("/nothing-yet.txt")));
}

TEST_F(TransferRunner, ARedirectLoopEndsAfterTwentyHops)
{
    auto wnd = Start(FNginx.Url(QStringLiteral("/loop")), QStringLiteral("loop"));
    ASSERT_TRUE(WaitUntil([&] { return !FOwner.Failed.isEmpty(); }, 30000));
    EXPECT_EQ(FOwner.Urls.size(), 20);
    EXPECT_TRUE(FOwner.Failed.first().startsWith(QStringLiteral("Too many redirects (20)")));
    EXPECT_EQ(FOwner.States.last(), 6);
}

TEST_F(TransferRunner, GivesUpAfterTheSetNumberOfRefusals)
{
    FSettings.GiveUpAfter = 3;
    auto wnd = Start(FNginx.Url(QStringLiteral("/missing.bin")), QStringLiteral("missing.bin"));
    ASSERT_TRUE(WaitUntil([&] { return !FOwner.Failed.isEmpty(); }));
    WaitUntil([] { return false; }, 300);   // six pauses: no further attempt goes out
    EXPECT_EQ(FOwner.Attempts(), 3);
    EXPECT_EQ(FOwner.Failed, QStringList({QStringLiteral("Giving up after 3 refused attempts: HTTP/1.1 404 Not Found")}));
    EXPECT_EQ(FOwner.States.last(), 6);
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("missing.bin")));   // a refused attempt leaves no file
}

// Whatever is on disk, the result is the served file or a failure with a reason, and a file
// the job found there is never changed.
TEST_F(TransferRunner, ResumeNeverMixesTwoFilesNorWritesOverAForeignOne)
{
    const QByteArray served = [] {
        QByteArray data(20000, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char('a' + (i * 7 + i / 13) % 26);
        return data;
    }();
    struct Row { const char *name; QByteArray local; bool resumed; } rows[] = {
        {"a true partial file", served.left(9000), true},
        {"a true partial file shorter than the overlap", served.left(3000), true},
        {"the complete file", served, true},
        {"an unrelated smaller file", QByteArray(9000, 'x'), false},
        {"an unrelated file of the same size", QByteArray(served.size(), 'x'), false},
        {"an unrelated larger file", QByteArray(30000, 'x'), false},
        {"the served file with more after it", served + "tail", false},
        {"same size, changed in its last bytes", served.left(served.size() - 1) + "X", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FOwner = TRecordingOwner();
        const QString name = QStringLiteral("r%1.txt").arg(int(&row - rows));
        QFile server(FNginx.Root() + QLatin1Char('/') + name);
        ASSERT_TRUE(server.open(QIODevice::WriteOnly));
        server.write(served);
        server.close();
        QFile local(FDest + name);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(row.local);
        local.close();
        auto wnd = Start(FNginx.Url(QLatin1Char('/') + name), name);
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
        EXPECT_EQ(FileSha256(wnd->Localfile()), FileSha256Of(served));
        if (row.resumed) {
            EXPECT_EQ(wnd->Localfile(), FDest + name);
        } else {
            const QString sibling = QStringLiteral("r%1 (1).txt").arg(int(&row - rows));
            EXPECT_EQ(wnd->Localfile(), FDest + sibling);
            EXPECT_EQ(FOwner.FileNames, QStringList({sibling}));
            EXPECT_TRUE(wnd->Status().contains(QStringLiteral("A different file named %1 is already there; saving as %2").arg(name, sibling)));
            EXPECT_EQ(FileSha256(FDest + name), FileSha256Of(row.local));
        }
    }
}

TEST_F(TransferRunner, AFileThatChangedOnTheServerIsFetchedAgainFromTheStart)
{
    FSettings.Conpause = 100;   // 1 s under the test scale: time to change the served file
    Served(QStringLiteral("changing.bin"), 3 << 20, 1);
    TCuttingRelay relay(FNginx.Port(), 1 << 20, 1);
    auto wnd = Start(QStringLiteral("http://127.0.0.1:%1/changing.bin").arg(relay.Port()), QStringLiteral("changing.bin"));
    ASSERT_TRUE(WaitUntil([&] { return wnd->Status().contains(QStringLiteral("Disconnected from remote server")); }, 60000));
    const QString changed = Served(QStringLiteral("changing.bin"), 3 << 20, 2);
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, 60000)) << wnd->Status().join('\n').toStdString();
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("Remote file changed, downloading it again from the start")));
    EXPECT_EQ(wnd->Localfile(), FDest + QStringLiteral("changing.bin"));
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("changing.bin")), FileSha256(changed));
}

TEST_F(TransferRunner, OfflineWaitsAndLogsOnce)
{
    FOwner.Online = false;
    auto wnd = Start(FNginx.Url(QStringLiteral("/x.bin")), QStringLiteral("x.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.States.count(7) >= 3; }));
    EXPECT_EQ(wnd->Status().count(QStringLiteral("Waiting for dialup connection")), 1);
    EXPECT_EQ(FOwner.Attempts(), 0);
}

TEST_F(TransferRunner, LogKeepsAtMostLoglinesLines)
{
    FSettings.Loglines = 3;
    TTransferRunner wnd(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    wnd.SetParams(TransferParams());
    for (int i = 0; i < 10; ++i)
        wnd.AddLogLine(QString::number(i));
    EXPECT_EQ(wnd.Status(), QStringList({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
}

// The request text in the job's log never shows a password, wherever the request carries one.
TEST_F(TransferRunner, TheLoggedRequestShowsNoPasswordOfTheUrl)
{
    TFakeHttpServer proxy({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                           TFakeHttpServer::AwaitClose()});
    FSettings.EnableHTTPproxy = true;
    FSettings.HTTPproxySite = QStringLiteral("127.0.0.1");
    FSettings.HTTPproxyPort = proxy.Port();
    auto wnd = Start(QStringLiteral("http://bob:s3cret@127.0.0.1:9/f.bin"), QStringLiteral("f.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    const QString log = wnd->Status().join('\n');
    EXPECT_TRUE(log.contains(QLatin1String("GET "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("s3cret"))) << log.toStdString();
}

TEST_F(TransferRunner, NoProxyListBeatsTheGlobalProxyButNotTheJobsOwn)
{
    FSettings.EnableHTTPproxy = true;
    FSettings.HTTPproxySite = QStringLiteral("proxy.invalid");
    FSettings.HTTPQNoProxy = {QStringLiteral("127.0.0.1")};
    TTransferRunner direct(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    direct.SetParams(TransferParams());
    EXPECT_FALSE(direct.Settings().EnableHTTPproxy);

    TransferParams own;
    own.HTTPProxyEnabled = true;
    own.HTTPProxyServer = QStringLiteral("own.invalid");
    TTransferRunner viaOwn(FDest + QStringLiteral("a"), FNginx.Url(QStringLiteral("/a")), &FOwner, FSettings);
    viaOwn.SetParams(own);
    EXPECT_TRUE(viaOwn.Settings().EnableHTTPproxy);
    EXPECT_EQ(viaOwn.Settings().HTTPproxySite, QStringLiteral("own.invalid"));
}

// The same origin also over TLS, with a certificate for 127.0.0.1 from a CA the jobs trust.
class TransferRunnerHttps : public TransferRunner
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FCa.MakeForLoopback()) << FCa.Error().toStdString();
        FNginx.UseCertificate(FCa.ServerCert(), FCa.ServerKey());
        FSettings.TrustFile = FCa.CaFile();
        TransferRunner::SetUp();
    }
    TTestCa FCa;
};

TEST_F(TransferRunnerHttps, ResumesThroughCutsToAByteIdenticalFile)
{
    const QString original = Served(QStringLiteral("big.bin"), 20 << 20);
    TCuttingRelay relay(FNginx.TlsPort(), 5 << 20, 3);   // TLS streams cut without close_notify
    const QString url = QStringLiteral("https://127.0.0.1:%1/big.bin").arg(relay.Port());
    auto wnd = Start(url, QStringLiteral("big.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, 120000)) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("big.bin")), FileSha256(original));
    EXPECT_GE(relay.Connections(), 4);
}

TEST_F(TransferRunnerHttps, JobsToOneServerShareAKeptConnection)
{
    ExpectSecondJobOnTheFirstOnesConnection(QStringLiteral("https"), FNginx.TlsPort());
}

TEST_F(TransferRunnerHttps, RedirectFromHttpsToHttpStopsUnlessAllowed)
{
    Served(QStringLiteral("file.bin"), 100000);
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/to-http")), QStringLiteral("to-http"));
    ASSERT_TRUE(WaitUntil([&] { return !FOwner.Failed.isEmpty(); })) << wnd->Status().join('\n').toStdString();
    EXPECT_TRUE(FOwner.Failed.first().startsWith(QStringLiteral("Redirect from https to ") + FNginx.Url(QStringLiteral("/to-https"))
                                                 + QStringLiteral(" not followed")))
        << FOwner.Failed.first().toStdString();
    EXPECT_TRUE(FOwner.Urls.isEmpty());
    EXPECT_EQ(FOwner.Done, 0);
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("file.bin")));
}

TEST_F(TransferRunnerHttps, FollowsRedirectsBetweenHttpAndHttpsWhenAllowed)
{
    const QString original = Served(QStringLiteral("file.bin"), 100000);
    FSettings.AllowHttpsToHttp = true;
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/to-http")), QStringLiteral("to-http"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FOwner.Urls, QStringList({FNginx.Url(QStringLiteral("/to-https")), FNginx.SecureUrl(QStringLiteral("/file.bin"))}));
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
}

TEST_F(TransferRunnerHttps, RefusedCertificateIsLoggedAndRetriedWithoutWritingAByte)
{
    FSettings.TrustFile.clear();
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/file.bin")), QStringLiteral("file.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Attempts() >= 2; }));
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("Certificate check failed: unable to get local issuer certificate")))
        << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FOwner.Done, 0);
    EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("file.bin")));
}

TEST_F(TransferRunnerHttps, TunnelsThroughTheQueueProxy)
{
    const QString original = Served(QStringLiteral("file.bin"), 300000);
    THttpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    FSettings.EnableHTTPproxy = true;
    FSettings.HTTPproxySite = QStringLiteral("127.0.0.1");
    FSettings.HTTPproxyPort = proxy.Port();
    FSettings.HTTPpuser = THttpProxyPeer::User();
    FSettings.HTTPppassword = THttpProxyPeer::Pass();
    auto wnd = Start(FNginx.SecureUrl(QStringLiteral("/file.bin")), QStringLiteral("file.bin"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(FDest + QStringLiteral("file.bin")), FileSha256(original));
    const QString log = wnd->Status().join('\n');
    EXPECT_FALSE(log.contains(THttpProxyPeer::Pass()));
    EXPECT_FALSE(log.contains(QLatin1String("Proxy-Authorization")));
}

} // namespace

namespace {
TEST_F(TransferRunner, UnwritableDestinationContinuesInTheFirstAlternateDirectory)
{
    const QString original = Served(QStringLiteral("alt.bin"), 200000);
    // A directory that cannot exist (its parent is a file) fails even for root.
    QFile blocker(FHome.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString alternate = FHome.path() + QStringLiteral("/spare/");
    QFile list(FHome.path() + QStringLiteral("/velmdi.dirs"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(alternate.toUtf8() + "\n");
    list.close();

    auto wnd = std::make_unique<TTransferRunner>(FHome.path() + QStringLiteral("/blocker/sub/alt.bin"),
                                              FNginx.Url(QStringLiteral("/alt.bin")), &FOwner, FSettings);
    wnd->SetParams(TransferParams());
    wnd->StartDownload(wnd->Tag());
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; })) << wnd->Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(alternate + QStringLiteral("alt.bin")), FileSha256(original));
    EXPECT_FALSE(FOwner.States.contains(6));
}
} // namespace

#include "options/inifile.h"
#include "options/optionssettings.h"

namespace {
// A download's options block and the settings count from "HTTP style", an upload's block from
// "Passive"; both name the same kinds.
TEST(TransferSettings, StoredProxyNumbersNameOneKindForDownloadsAndUploads)
{
    const struct { int Stored; bool Upload; TFtpProxyKind Kind; } cases[] = {
        {0, false, TFtpProxyKind::HttpStyle}, {1, false, TFtpProxyKind::Passive}, {6, false, TFtpProxyKind::UserSite},
        {0, true, TFtpProxyKind::Passive}, {1, true, TFtpProxyKind::Host}, {5, true, TFtpProxyKind::UserSite},
        {6, true, TFtpProxyKind::HttpStyle}, {7, false, TFtpProxyKind::HttpStyle}, {-1, false, TFtpProxyKind::HttpStyle},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FtpProxyKindOf(c.Stored, c.Upload), c.Kind) << c.Stored << (c.Upload ? " upload" : " download");
}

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
    o.GiveUpAfter = 2;
    o.HTTPQNoProxy = {QStringLiteral("intranet")};
    o.TrustFile = QStringLiteral("/etc/velmora/private-ca.pem");
    o.Save(ini);
    ASSERT_TRUE(ini.UpdateFile());
    const TTransferSettings t = TTransferSettings::Load(TIniFile(dir.filePath(QStringLiteral("velmdi.ini"))));
    EXPECT_TRUE(t.EnableHTTPproxy);
    EXPECT_EQ(t.HTTPproxySite, QStringLiteral("proxy.example"));
    EXPECT_EQ(t.HTTPppassword, QStringLiteral("s3cret"));
    EXPECT_EQ(t.FtpProxyKind, TFtpProxyKind::UserSite);
    EXPECT_EQ(t.Conpause, 9);
    EXPECT_EQ(t.GiveUpAfter, 2);
    EXPECT_EQ(t.HTTPQNoProxy, QStringList({QStringLiteral("intranet")}));
    EXPECT_EQ(t.TrustFile, QStringLiteral("/etc/velmora/private-ca.pem"));
    QFile file(dir.filePath(QStringLiteral("velmdi.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
    qunsetenv("VELMORA_HOME");
}
} // namespace
