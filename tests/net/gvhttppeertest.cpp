/*
 * Runs the HTTP downloader TgvHTTP against real local peers: a web server started by the fixture,
 * and an HTTP proxy with basic authentication. Each test sets the URL, or the server, port and
 * proxy fields. It then sets InternalWrite with Localfile in a temporary directory, calls Get with
 * a start offset, and waits up to 30 seconds for the THttpRecorder to report the end. Afterwards
 * it checks the recorded events, the request bytes, the response head and the file's hash. One
 * test swaps the resolver hook to offer addresses in a chosen order.
 */
#include "httprecorder.h"

#include "common/testpeer.h"
#include "peers/httpproxypeer.h"
#include "peers/nginxpeer.h"
#include "net/httpconnectionpool.h"
#include "platform/resolver.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

namespace {
// The served file's size, which appears in the expected header events as the length.
constexpr qint64 kFileSize = 300000;

class HttpAgainstNginx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Nginx.Start()) << Nginx.Error().toStdString();
        Source = Nginx.Root() + QStringLiteral("/file.bin");
        // A fixed seed makes the content repeatable. The check only needs both hashes to match.
        ASSERT_TRUE(WriteRandomFile(Source, kFileSize, 7));
        // Thu, 04 Mar 2021 05:06:07 GMT on the wire.
        const utimbuf times{1614834367, 1614834367};
        ASSERT_EQ(::utime(Source.toLocal8Bit().constData(), &times), 0);
    }
    // Runs one request into Local and returns the recorder.
    std::unique_ptr<THttpRecorder> Fetch(TgvHTTP &http, const QString &path, qint64 from)
    {
        // The recorder is attached before Get, so it sees every event.
        auto rec = std::make_unique<THttpRecorder>(http);
        // The URL is set only when Document is empty. A test that has already prepared the request
        // passes an empty path and keeps its own setting.
        if (http.Document.isEmpty())
            http.SetUrl(Nginx.Url(path));
        http.InternalWrite = true;
        http.Localfile = Local;
        http.Get(from);
        // On time-out the expectation fails, but the recorder is still returned for the checks
        // that follow.
        EXPECT_TRUE(WaitUntil([&] { return rec->Ended; }, 30000));
        return rec;
    }

    TNginxPeer Nginx;
    QString Source;
    QTemporaryDir Tmp;
    // Tmp is declared before Local, so it is constructed first, as Local's initializer needs it.
    QString Local = Tmp.filePath(QStringLiteral("file.bin"));
};
} // namespace

TEST_F(HttpAgainstNginx, DownloadsWholeAndResumedFilesByteForByte)
{
    struct Row {
        const char *name;
        bool resume;
        qint64 partial;   // bytes already in the local file; -1 none
        const char *head;
    } rows[] = {
        {"no Range: 200", false, -1, "header 0 0 300000 OK"},
        {"Range from 0: 206", true, -1, "header 0 1 300000 Partial Content"},
        {"Range from 4096 before the end of a partial file: 206", true, 100000, "header 0 1 204096 Partial Content"},
    };
    // Each request on a connection of its own, then all of them over one kept connection.
    THttpConnectionPool pool;
    // The pooled pass reuses one pool across rows, so the three downloads share one kept
    // connection and the pool holds one entry after each.
    for (const bool pooled : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name + std::string(pooled ? ", kept connection" : ""));
            QFile::remove(Local);
            // A partial file is made by copying the source and truncating it.
            if (row.partial >= 0) {
                QFile::copy(Source, Local);
                QFile(Local).resize(row.partial);
            }
            TgvHTTP http;
            http.Resume = row.resume;
            http.SetConnectionPool(pooled ? &pool : nullptr);
            // Resuming starts 4096 bytes before the end of the partial file: 100000 - 4096 =
            // 95904. The server then sends 300000 - 95904 = 204096 bytes, the length in the
            // expected event.
            const auto rec = Fetch(http, QStringLiteral("/file.bin"), row.partial < 0 ? 0 : row.partial - 4096);
            EXPECT_TRUE(rec->Events.contains(QLatin1String(row.head))) << rec->Events.join(" | ").toStdString();
            EXPECT_TRUE(rec->Events.last().startsWith("done")) << rec->Events.join(" | ").toStdString();
            EXPECT_EQ(FileSha256(Local), FileSha256(Source));
            // Last-Modified (GMT) becomes the file's date.
            EXPECT_EQ(QFileInfo(Local).lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
            // A pooled request goes out as HTTP/1.1, an unpooled one as HTTP/1.0.
            EXPECT_TRUE(rec->Request.contains(pooled ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n"));
            EXPECT_EQ(pool.Count(), pooled ? 1 : 0);
        }
    }
}

// nginx answers 400 to a Host header it cannot read, so a whole file means "Host: [::1]:port" went out.
TEST(HttpIpv6AgainstNginx, BracketedAddressByteExact)
{
    TNginxPeer nginx;
    // Serving on the IPv6 loopback makes the URL carry a bracketed literal.
    nginx.SetHost(QStringLiteral("::1"));
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    const QString source = nginx.Root() + QStringLiteral("/file.bin");
    ASSERT_TRUE(WriteRandomFile(source, kFileSize, 8));
    QTemporaryDir tmp;
    TgvHTTP http;
    THttpRecorder rec(http);
    http.SetUrl(nginx.Url(QStringLiteral("/file.bin")));
    http.InternalWrite = true;
    http.Localfile = tmp.filePath(QStringLiteral("file.bin"));
    http.Get(0);
    ASSERT_TRUE(WaitUntil([&] { return rec.Ended; }, 30000));
    EXPECT_TRUE(rec.Request.contains(QStringLiteral("\r\nHost: [::1]:%1\r\n").arg(nginx.Port()).toLatin1()))
        << rec.Request.toStdString();
    EXPECT_EQ(FileSha256(http.Localfile), FileSha256(source));
    // Url() gives back the same form it was set with, brackets included.
    EXPECT_EQ(http.Url(), nginx.Url(QStringLiteral("/file.bin")));
}

TEST_F(HttpAgainstNginx, AnAddressThatRefusesGivesWayToTheNext)
{
    // nginx listens on 127.0.0.1 only: ::1 refuses within the same attempt.
    TResolver::SetLookup([](const QString &, QStringList *addresses) {
        *addresses = {QStringLiteral("::1"), QStringLiteral("127.0.0.1")};
        return 0;
    });
    TgvHTTP http;
    http.SetUrl(QStringLiteral("http://dual.example:%1/file.bin").arg(Nginx.Port()));
    const auto rec = Fetch(http, QString(), 0);
    // The hook is cleared right after the fetch, so later tests resolve normally.
    TResolver::SetLookup({});
    EXPECT_TRUE(rec->Events.last().startsWith("done")) << rec->Events.join(" | ").toStdString();
    EXPECT_EQ(FileSha256(Local), FileSha256(Source));
    // AddressText reports the address that finally connected.
    EXPECT_EQ(http.AddressText(), QStringLiteral("127.0.0.1"));
}

TEST_F(HttpAgainstNginx, RedirectAndMissingFileReachTheOwner)
{
    struct Row {
        const char *path;
        const char *head;
        QString lastLine;
    } rows[] = {
        {"/old", "header 5 0 169 Moved Permanently",
         QStringLiteral("Location: http://127.0.0.1:%1/file.bin").arg(Nginx.Port())},
        {"/missing", "header 11 0 153 Not Found", QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        TgvHTTP http;
        const auto rec = Fetch(http, QLatin1String(row.path), 0);
        // A redirect or a missing file ends with its head event and then a disconnect, with no
        // done event.
        EXPECT_EQ(rec->Events.mid(rec->Events.size() - 2), QStringList({row.head, "info 3 Disconnected"}));
        // Only the redirect row checks a head line, a Location pointing at the file on the same
        // port.
        EXPECT_TRUE(row.lastLine.isEmpty() || rec->Head.contains(row.lastLine)) << rec->Head.join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(Local));   // a refused answer leaves no file
    }
}

TEST_F(HttpAgainstNginx, ThroughAProxyWithBasicAuth)
{
    THttpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    struct Row {
        const char *name;
        QString user, pass;
        const char *status;
    } rows[] = {
        {"right credentials", THttpProxyPeer::User(), THttpProxyPeer::Pass(), "HTTP/1.1 206 Partial Content"},
        {"no credentials", QString(), QString(), "HTTP/1.0 407 Proxy Authentication Required"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(Local);
        TgvHTTP http;
        // For a proxy, Document is the full target URL behind a leading slash, and server and port
        // name the proxy.
        http.Document = QLatin1Char('/') + Nginx.Url(QStringLiteral("/file.bin"));
        http.SetServer(QStringLiteral("127.0.0.1"));
        http.SetPort(proxy.Port());
        http.AddrIsProxy = true;
        http.ProxyUsername = row.user;
        http.ProxyPassword = row.pass;
        // tinyproxy writes a head line by line: it is collected over several reads.
        const auto rec = Fetch(http, QString(), 0);
        ASSERT_FALSE(rec->Head.isEmpty()) << rec->Events.join(" | ").toStdString();
        // With credentials, the server's 206 comes back through the proxy. Without them, the proxy
        // itself answers 407.
        EXPECT_EQ(rec->Head[0], QLatin1String(row.status));
        // The file is compared only for the authorised row.
        if (!row.user.isEmpty()) {
            EXPECT_EQ(FileSha256(Local), FileSha256(Source));
        }
    }
}
