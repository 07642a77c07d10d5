#include "fakehttpserver.h"
#include "httprecorder.h"

#include "common/testpeer.h"
#include "common/testseams.h"
#include "platform/clock.h"
#include "net/httpconnectionpool.h"
#include "platform/resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
using TStep = TFakeHttpServer::TStep;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray Pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

QString UrlOf(quint16 port, const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

class HttpClient : public ::testing::Test
{
protected:
    void Aim(quint16 port, const QString &path = QStringLiteral("/file.bin"))
    {
        Http.SetUrl(UrlOf(port, path));
        Http.InternalWrite = true;
        Http.Localfile = Local;
    }
    bool Run(qint64 from = 0)
    {
        Http.Get(from);
        return WaitUntil([this] { return Rec.Ended; }, 20000);
    }

    QTemporaryDir Tmp;
    QString Local = Tmp.filePath(QStringLiteral("file.bin"));
    TgvHTTP Http;
    THttpRecorder Rec{Http};
};
} // namespace

TEST_F(HttpClient, RequestTextIsExact)
{
    struct Row {
        const char *name;
        std::function<void(TgvHTTP &, quint16)> setup;
        qint64 from;
        QByteArray expected;   // %P stands for the server's port
    } rows[] = {
        {"fresh download still asks for a range from 0",
         [](TgvHTTP &h, quint16 p) { h.SetUrl(UrlOf(p, "/dir/file.bin")); }, 0,
         "GET /dir/file.bin HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\nRange: bytes=0-\r\n"
         "Host: 127.0.0.1:%P\r\n\r\n"},
        {"site credentials and an offset; a blank in the path is escaped",
         [](TgvHTTP &h, quint16 p) {
             h.SetUrl(QStringLiteral("http://joe:secret@127.0.0.1:%1/a b/c.zip").arg(p));
             h.SetUserAgent("Agent/1");
             h.SetReferer("http://ref.example/x y");
         },
         1234,
         "GET /a%20b/c.zip HTTP/1.0\r\nAuthorization: Basic am9lOnNlY3JldA==\r\nUser-Agent: Agent/1\r\nAccept: */*\r\n"
         "Range: bytes=1234-\r\nHost: 127.0.0.1:%P\r\nReferer: http://ref.example/x%20y\r\n\r\n"},
        {"no Range without Resume; a negative offset is no offset",
         [](TgvHTTP &h, quint16 p) {
             h.SetUrl(UrlOf(p, "/f"));
             h.Resume = false;
         },
         -5, "GET /f HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\nHost: 127.0.0.1:%P\r\n\r\n"},
        {"through a proxy: absolute URL, target Host, both credentials",
         [](TgvHTTP &h, quint16 p) {
             h.Document = QStringLiteral("/http://files.example:8080/x y");
             h.Username = "joe";
             h.Password = "pw";
             h.SetServer("127.0.0.1");
             h.SetPort(p);
             h.AddrIsProxy = true;
             h.ProxyUsername = "pu";
             h.ProxyPassword = "pp";
         },
         0,
         "GET http://files.example:8080/x%20y HTTP/1.0\r\nAuthorization: Basic am9lOnB3\r\n"
         "Proxy-Authorization: Basic cHU6cHA=\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\nRange: bytes=0-\r\n"
         "Host: files.example:8080\r\n\r\n"},
        {"proxy credentials stay home without AddrIsProxy",
         [](TgvHTTP &h, quint16 p) {
             h.SetUrl(UrlOf(p, "/f"));
             h.ProxyUsername = "pu";
             h.ProxyPassword = "pp";
         },
         0, "GET /f HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\nRange: bytes=0-\r\nHost: 127.0.0.1:%P\r\n\r\n"},
        {"the fourteen characters are escaped, a percent sign only when it starts no escape",
         [](TgvHTTP &h, quint16 p) {
             h.SetUrl(UrlOf(p, "/"));
             h.Document = QStringLiteral("/ \"#<{}|\\^~[],>%");
         },
         0,
         "GET /%20%22%23%3C%7B%7D%7C%5C%5E%7E%5B%5D%2C%3E%25 HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\n"
         "Range: bytes=0-\r\nHost: 127.0.0.1:%P\r\n\r\n"},
        {"decoded CR/LF never split the request",
         [](TgvHTTP &h, quint16 p) {
             h.SetUrl(UrlOf(p, "/a%0D%0AX-Injected:%201"));
             h.SetUserAgent("ua\r\nX-Evil: 1");
             h.SetReferer("http://r.example/\r\n");
         },
         0,
         "GET /a%0D%0AX-Injected:%201 HTTP/1.0\r\nUser-Agent: ua%0D%0AX-Evil: 1\r\nAccept: */*\r\nRange: bytes=0-\r\n"
         "Host: 127.0.0.1:%P\r\nReferer: http://r.example/%0D%0A\r\n\r\n"},
        {"the URL's own escapes go out as they stand; the fragment never does",
         [](TgvHTTP &h, quint16 p) { h.SetUrl(UrlOf(p, "/a%3Fb/100%25.txt?q=%2F&r=caf\u00e9#frag")); }, 0,
         "GET /a%3Fb/100%25.txt?q=%2F&r=caf%C3%A9 HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\n"
         "Range: bytes=0-\r\nHost: 127.0.0.1:%P\r\n\r\n"},
        {"through a proxy to the default port: Host without a port",
         [](TgvHTTP &h, quint16 p) {
             h.Document = QStringLiteral("/http://files.example/x");
             h.SetServer("127.0.0.1");
             h.SetPort(p);
             h.AddrIsProxy = true;
         },
         0,
         "GET http://files.example/x HTTP/1.0\r\nUser-Agent: VEL/2.2 (Linux)\r\nAccept: */*\r\nRange: bytes=0-\r\n"
         "Host: files.example\r\n\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 404 Not Found\r\n\r\n")});
        TgvHTTP http;
        THttpRecorder rec(http);
        row.setup(http, server.Port());
        http.Get(row.from);
        ASSERT_TRUE(WaitUntil([&] { return rec.Ended && server.Finished(); }));
        QByteArray expected = row.expected;
        expected.replace("%P", QByteArray::number(server.Port()));
        EXPECT_EQ(server.Request(), expected);
        // The text the owner logs hides the credentials, keeping the length it counts.
        for (const char *secret : {"am9lOnNlY3JldA==", "am9lOnB3", "cHU6cHA="})
            expected.replace(secret, QByteArray(qstrlen(secret), '*'));
        EXPECT_EQ(rec.Request, expected);
    }
}

TEST_F(HttpClient, FreshDownloadRaisesEventsInOrderAndWritesTheBody)
{
    const QByteArray body = Pattern(100000);
    TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + body),
                            TFakeHttpServer::AwaitClose()});
    Aim(server.Port());
    ASSERT_TRUE(Run());
    EXPECT_EQ(Rec.Events, QStringList({"info 7 ", "info 4 Connected to 127.0.0.1", "info 2 ", "header 0 0 100000 OK",
                                       "data", "done 100000"}));
    EXPECT_EQ(Rec.Data, body);
    EXPECT_LE(Rec.LargestBlock, 8192);
    EXPECT_EQ(ReadAll(Local), body);
    EXPECT_FALSE(Http.IsConnected());
    EXPECT_TRUE(WaitUntil([&] { return server.Finished(); }));   // the client closed, not the server
}

TEST_F(HttpClient, EndsAsTheAnswerDictates)
{
    const QByteArray body = Pattern(30000);
    struct Row {
        const char *name;
        QList<TStep> script;
        QStringList tail;      // last events expected
        QByteArray file;       // local file afterwards
    } rows[] = {
        {"no Content-Length: complete when the server closes",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\n\r\n" + body)},
         {"data", "info 3 Disconnected", "done 30000"}, body},
        {"close before Content-Length: only Disconnected",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + body)},
         {"header 0 0 50000 OK", "data", "info 3 Disconnected"}, body},
        {"a head in pieces is collected up to its blank line",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-"), TFakeHttpServer::Pause(50),
          TFakeHttpServer::Send("Length: 3\r"), TFakeHttpServer::Pause(50), TFakeHttpServer::Send("\n\r\nabc"),
          TFakeHttpServer::AwaitClose()},
         {"header 0 0 3 OK", "data", "done 3"}, "abc"},
        {"a head larger than 8 KiB is read whole",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nX-Big: " + QByteArray(20000, 'x') + "\r\nContent-Length: 3\r\n\r\nabc"),
          TFakeHttpServer::AwaitClose()},
         {"header 0 0 3 OK", "data", "done 3"}, "abc"},
        {"a head over 64 KiB is refused with its reason",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nX-Big: " + QByteArray(70000, 'x') + "\r\n\r\nabc"),
          TFakeHttpServer::AwaitClose()},
         {"info 3 Disconnected", "error 0 17 Response head too large"}, ""},
        {"a head that never ends is cut at 64 KiB",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\n"), TFakeHttpServer::SendForever("X-More: " + QByteArray(100, 'x') + "\r\n")},
         {"info 3 Disconnected", "error 0 17 Response head too large"}, ""},
        {"a chunk extension that never ends is cut at 64 KiB",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5;x="),
          TFakeHttpServer::SendForever(QByteArray(1000, 'x'))},
         {"info 3 Disconnected", "error 0 17 Chunk extension or trailer too large"}, "hello"},
        {"a trailer that never ends is cut at 64 KiB",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"),
          TFakeHttpServer::SendForever("X-Trailer: " + QByteArray(100, 'x') + "\r\n")},
         {"info 3 Disconnected", "error 0 17 Chunk extension or trailer too large"}, "hello"},
        {"a chunked body is decoded, split anywhere",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n5\r\nhel"),
          TFakeHttpServer::Pause(50), TFakeHttpServer::Send("lo\r\n6;ext=1\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"),
          TFakeHttpServer::AwaitClose()},
         {"header 0 0 -1 OK", "data", "done 11"}, "hello world"},
        {"a chunked body cut short is not complete",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")},
         {"data", "info 3 Disconnected"}, "hello"},
        {"broken chunk framing ends the request with the reason",
         {TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello"),
          TFakeHttpServer::AwaitClose()},
         {"info 3 Disconnected", "error 0 17 The answer's chunked body is malformed"}, ""},
        {"a first line that is not HTTP is refused, nothing written",
         {TFakeHttpServer::Send("ICY 200 OK\r\n\r\nabc"), TFakeHttpServer::AwaitClose()},
         {"info 2 ", "info 3 Disconnected"}, ""},
        {"a refused head (404) writes nothing and makes no file",
         {TFakeHttpServer::Send("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"), TFakeHttpServer::AwaitClose()},
         {"header 11 0 3 Not Found", "info 3 Disconnected"}, ""},
        {"Content-Length without a blank keeps all its digits",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length:10\r\n\r\n0123456789"), TFakeHttpServer::AwaitClose()},
         {"header 0 0 10 OK", "data", "done 10"}, "0123456789"},
        {"Content-Length 0 completes at once",
         {TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"), TFakeHttpServer::AwaitClose()},
         {"header 0 0 0 OK", "data", "done 0"}, ""},
        {"interim answers (100, 103) are passed over: the owner sees the final one only",
         {TFakeHttpServer::Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"),
          TFakeHttpServer::AwaitClose()},
         {"info 2 ", "header 0 0 3 OK", "data", "done 3"}, "abc"},
        {"an interim answer alone in a read, the final head in pieces after it",
         {TFakeHttpServer::Send("HTTP/1.1 100 Continue\r\n\r\n"), TFakeHttpServer::Pause(50),
          TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nContent-"), TFakeHttpServer::Pause(50),
          TFakeHttpServer::Send("Length: 3\r\n\r\nabc"), TFakeHttpServer::AwaitClose()},
         {"info 2 ", "header 0 0 3 OK", "data", "done 3"}, "abc"},
        {"101 Switching Protocols is no interim answer: refused, nothing written",
         {TFakeHttpServer::Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nabc"),
          TFakeHttpServer::AwaitClose()},
         {"header 16 0 -1 Switching Protocols", "info 3 Disconnected"}, ""},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        TFakeHttpServer server(row.script);
        TgvHTTP http;
        THttpRecorder rec(http);
        http.SetUrl(UrlOf(server.Port(), "/f"));
        http.InternalWrite = true;
        http.Localfile = Local;
        http.Get(0);
        ASSERT_TRUE(WaitUntil([&] { return rec.Ended; }, 20000));
        ASSERT_GE(rec.Events.size(), row.tail.size()) << rec.Events.join(" | ").toStdString();
        EXPECT_EQ(rec.Events.mid(rec.Events.size() - row.tail.size()), row.tail) << rec.Events.join(" | ").toStdString();
        EXPECT_EQ(ReadAll(Local), row.file);
        EXPECT_EQ(QFile::exists(Local), !row.file.isEmpty() || rec.Events.last().startsWith("done"));
        EXPECT_FALSE(http.Busy() && !rec.Events.last().startsWith("done"));
        WaitUntil([&] { return server.Finished(); });
        QFile::remove(Local);
    }
}

TEST_F(HttpClient, AResetIsNoCompletionOfABodyOfUnknownLength)
{
    TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\n\r\nabc"), TFakeHttpServer::Reset()});
    Aim(server.Port());
    ASSERT_TRUE(Run());
    EXPECT_TRUE(WaitUntil([&] { return server.Finished(); }));
    EXPECT_TRUE(Rec.Events.filter("done").isEmpty()) << Rec.Events.join(" | ").toStdString();
    EXPECT_FALSE(Http.Busy());
}

TEST_F(HttpClient, ResumeComparesTheBytesOnDiskAndNeverWritesOverThem)
{
    // The local file holds "0123456789"; every request asks from byte 4.
    struct Row {
        const char *name;
        QByteArray answer;
        const char *last;   // last event
        QByteArray file;
    } rows[] = {
        {"206 whose overlap matches goes on after the file's end",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-11/12\r\nContent-Length: 8\r\n\r\n456789ab", "done 8",
         "0123456789ab"},
        {"206 whose overlap differs stops before writing",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-11/12\r\nContent-Length: 8\r\n\r\n45XY89ab",
         "error 0 18 The bytes of %L from byte 4 on are not those of the remote file", "0123456789"},
        {"206 from another offset would shift the file",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-11/12\r\nContent-Length: 12\r\n\r\n0123456789ab",
         "error 0 17 The answer's Content-Range does not start at the requested byte 4", "0123456789"},
        {"206 without Content-Range is refused too",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 8\r\n\r\n456789ab",
         "error 0 17 The answer's Content-Range does not start at the requested byte 4", "0123456789"},
        {"200 to a ranged request is compared from byte 0",
         "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n0123456789ab", "done 12", "0123456789ab"},
        {"200 with other content leaves the file alone",
         "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nABCDEFGHIJab",
         "error 0 18 The bytes of %L from byte 0 on are not those of the remote file", "0123456789"},
        {"the same bytes, but the remote file is shorter than the local one",
         "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n01234567", "error 0 18 %L is longer than the remote file",
         "0123456789"},
        {"a short 206 inside the file confirms without writing",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-5/10\r\nContent-Length: 2\r\n\r\n45", "done 2",
         "0123456789"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(Local, "0123456789");
        TFakeHttpServer server({TFakeHttpServer::Send(row.answer), TFakeHttpServer::AwaitClose()});
        TgvHTTP http;
        THttpRecorder rec(http);
        http.SetUrl(UrlOf(server.Port(), "/f"));
        http.InternalWrite = true;
        http.Localfile = Local;
        http.Get(4);
        ASSERT_TRUE(WaitUntil([&] { return rec.Ended; }));
        EXPECT_EQ(rec.Events.last(), QString::fromLatin1(row.last).replace("%L", Local)) << rec.Events.join(" | ").toStdString();
        EXPECT_TRUE(server.Request().contains("Range: bytes=4-\r\n"));
        EXPECT_EQ(ReadAll(Local), row.file);
    }
}

TEST_F(HttpClient, SilenceEndsWithTheTransactionTimeOut)
{
    TClock::SetScale(0.01);
    TgvHTTP http;
    THttpRecorder rec(http);
    http.SetTimeOutTransaction(5);   // 50 ms under the scale
    TFakeHttpServer server({TFakeHttpServer::AwaitClose()});
    http.SetUrl(UrlOf(server.Port(), "/f"));
    http.Get(0);
    const bool ended = WaitUntil([&] { return rec.Ended; });
    TClock::SetScale(1.0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(rec.Events.last(), "info 6 GetData timed out");
    EXPECT_FALSE(http.Busy());
    EXPECT_FALSE(http.IsConnected());
    EXPECT_TRUE(WaitUntil([&] { return server.Finished(); }));   // the client hung up
}

TEST_F(HttpClient, ALookupThatNeverAnswersEndsWithTheCountdown)
{
    // Shared: the worker outlives this test's frame until it sees the release.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    TResolver::SetLookup([release](const QString &, QStringList *) {
        while (!*release)
            QThread::msleep(5);
        return 11001;
    });
    TClock::SetScale(0.01);
    Http.SetUrl(QStringLiteral("http://slow.example/f"));
    Http.SetTimeOutArp(3);
    const bool ended = Run();
    TClock::SetScale(1.0);
    *release = true;
    TResolver::SetLookup({});
    ASSERT_TRUE(ended);
    EXPECT_EQ(Rec.Events, QStringList({"info 7 slow.example", "info 6 GetData timed out"}));
    EXPECT_FALSE(Http.Busy());
}

TEST_F(HttpClient, SocketErrorsAreReportedWithTheirTypeAndText)
{
    const TLookupAs lookup([](const QString &host, QStringList *addresses) {
        if (host != QLatin1String("files.example"))
            return 11001;
        *addresses = {QStringLiteral("127.0.0.1")};
        return 0;
    });
    const quint16 closed = FreePort();
    struct Row {
        QString url;
        QStringList events;
    } rows[] = {
        {UrlOf(closed, "/f"), {"info 7 ", "error 10061 9 Connection refused"}},
        {"http://nowhere.example/f", {"info 7 nowhere.example", "error 11001 13 Host not found"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        TgvHTTP http;
        THttpRecorder rec(http);
        http.SetUrl(row.url);
        http.Get(0);
        ASSERT_TRUE(WaitUntil([&] { return rec.Ended; }));
        EXPECT_EQ(rec.Events, row.events);
        EXPECT_FALSE(http.Busy());
        EXPECT_FALSE(http.IsConnected());
    }

    // A looked-up name connects to the address found and keeps its name in the Host header.
    TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
                            TFakeHttpServer::AwaitClose()});
    Http.SetUrl(QStringLiteral("http://files.example:%1/f").arg(server.Port()));
    Http.InternalWrite = true;
    Http.Localfile = Local;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Rec.Events.mid(0, 2), QStringList({"info 7 files.example", "info 0 127.0.0.1"}));
    EXPECT_EQ(Rec.Events.last(), "done 2");
    EXPECT_TRUE(server.Request().contains(QStringLiteral("\r\nHost: files.example:%1\r\n").arg(server.Port()).toLatin1()));
    EXPECT_EQ(ReadAll(Local), "hi");
}

TEST_F(HttpClient, LocalFileErrorsNameThePathAndTheSystemsReason)
{
    QDir(Tmp.path()).mkdir(QStringLiteral("taken"));
    struct Row {
        QString local;
        QString error;
    } rows[] = {
        {Tmp.filePath(QStringLiteral("no-such-dir/file.bin")), QStringLiteral(": No such file or directory")},
        {Tmp.filePath(QStringLiteral("taken")), QStringLiteral(": a directory has that name")},
        // a file-size limit or a full disk: what was written stays for a later resume
        {QStringLiteral("/dev/full"), QStringLiteral("No space left on device while writing /dev/full")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.local.toStdString());
        TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\n\r\nabc"), TFakeHttpServer::AwaitClose()});
        TgvHTTP http;
        THttpRecorder rec(http);
        http.SetUrl(UrlOf(server.Port(), "/f"));
        http.InternalWrite = true;
        http.Localfile = row.local;
        http.Get(0);
        ASSERT_TRUE(WaitUntil([&] { return rec.Ended; }));
        ASSERT_TRUE(rec.Events.last().startsWith("error 0 16 ")) << rec.Events.join(" | ").toStdString();
        EXPECT_TRUE(rec.Events.last().endsWith(row.error)) << rec.Events.last().toStdString();
        EXPECT_TRUE(rec.Events.last().contains(row.local));
        EXPECT_TRUE(WaitUntil([&] { return server.Finished(); }));
    }
}

TEST_F(HttpClient, OwnerMayAbortAndFollowARedirectFromOnHeader)
{
    TFakeHttpServer second({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfinal"),
                            TFakeHttpServer::AwaitClose()});
    TFakeHttpServer first({TFakeHttpServer::Send("HTTP/1.0 301 Moved\r\nLocation: " + UrlOf(second.Port(), "/b").toLatin1()
                                                 + "\r\n\r\n"),
                           TFakeHttpServer::AwaitClose()});
    Aim(first.Port(), "/a");
    int heads = 0;
    Http.OnHeader = [&](TgvHTTP *h, const QStringList &head, bool, qint64, bool &cont, THttpHeadType f, const QString &,
                        const std::optional<QDateTime> &) {
        ++heads;
        cont = f == hhOk;
        if (f == hhMovedPermanently) {
            EXPECT_TRUE(h->Busy());
            h->Abort();
            h->SetUrl(head.last().mid(10));
            h->Get(0);
            h->Get(0);   // busy again: refused
        }
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(heads, 2);
    EXPECT_EQ(Rec.Events.count("busy"), 1);
    EXPECT_FALSE(Rec.Events.contains("info 3 Disconnected"));   // Abort raises nothing
    EXPECT_EQ(Rec.Events.last(), "done 5");
    EXPECT_EQ(ReadAll(Local), "final");
    EXPECT_TRUE(WaitUntil([&] { return first.Finished(); }));
}

TEST_F(HttpClient, OwnerMayFreeTheClientInItsLastEvent)
{
    TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.0 200 OK\r\n\r\n" + Pattern(20000))});
    auto *http = new TgvHTTP;
    THttpRecorder rec(*http);
    http->SetUrl(UrlOf(server.Port(), "/f"));
    http->OnTransferDone = [&](TgvHTTP *sender, qint64 n) {
        rec.Events << QStringLiteral("done %1").arg(n);
        delete sender;
        http = nullptr;
    };
    http->Get(0);
    ASSERT_TRUE(WaitUntil([&] { return http == nullptr; }));
    EXPECT_EQ(rec.Events.last(), "done 20000");
    EXPECT_EQ(rec.Data, Pattern(20000));
}

namespace {
// Two files through one pool: the recorder of each, and the pool as the first left it.
struct TKeptPair
{
    std::unique_ptr<THttpRecorder> First, Second;
    int KeptAfterFirst = 0;
    bool SecondReused = false;   // the second request went out on the first connection
};

TKeptPair FetchTwo(quint16 port, THttpConnectionPool &pool, const QString &dir)
{
    TKeptPair pair;
    TgvHTTP first, second;
    for (TgvHTTP *http : {&first, &second}) {
        http->SetConnectionPool(&pool);
        http->SetUrl(UrlOf(port, http == &first ? "/a" : "/b"));
        http->InternalWrite = true;
        http->Localfile = dir + (http == &first ? "/a" : "/b");
        http->SetTimeOutTransaction(5);
    }
    pair.First = std::make_unique<THttpRecorder>(first);
    pair.Second = std::make_unique<THttpRecorder>(second);
    first.Get(0);
    EXPECT_TRUE(WaitUntil([&] { return pair.First->Ended; }, 20000));
    pair.KeptAfterFirst = pool.Count();
    second.OnInfo = [&, record = second.OnInfo](TgvHTTP *sender, const QByteArray &msg, TInfotype info) {
        if (info == itConnected)
            pair.SecondReused = pair.SecondReused || sender->Reused();
        record(sender, msg, info);
    };
    second.Get(0);
    EXPECT_TRUE(WaitUntil([&] { return pair.Second->Ended; }, 20000));
    return pair;
}
} // namespace

// A whole answer the server keeps the connection open after serves the next request to the
// same server; anything less certain closes it.
TEST_F(HttpClient, KeptConnectionCarriesTheNextRequestOnlyWhenTheAnswerWasWhole)
{
    const QByteArray okLength = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
    struct Row {
        const char *name;
        QByteArray firstAnswer;
        bool kept;
    } rows[] = {
        {"HTTP/1.1 with Content-Length", okLength + "abc", true},
        {"chunked body with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX: y\r\n\r\n", true},
        {"HTTP/1.0 keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", true},
        {"the server says close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", false},
        {"HTTP/1.0 without keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", false},
        {"bytes beyond Content-Length", okLength + "abcXYZ", false},
        {"bytes beyond the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\nXYZ", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Kept: the second request comes on the first connection. Not kept: on a second one.
        using TScripts = QList<QList<TStep>>;
        TFakeHttpServer server(row.kept ? TScripts{{TFakeHttpServer::Send(row.firstAnswer), TFakeHttpServer::AwaitRequest(),
                                                    TFakeHttpServer::Send(okLength + "def"), TFakeHttpServer::AwaitClose()}}
                                        : TScripts{{TFakeHttpServer::Send(row.firstAnswer), TFakeHttpServer::AwaitClose()},
                                                   {TFakeHttpServer::Send(okLength + "def"), TFakeHttpServer::AwaitClose()}});
        THttpConnectionPool pool;
        const TKeptPair pair = FetchTwo(server.Port(), pool, Tmp.path());
        EXPECT_EQ(pair.KeptAfterFirst, row.kept ? 1 : 0);
        EXPECT_EQ(pair.SecondReused, row.kept);
        EXPECT_EQ(pair.Second->Events.last(), "done 3");
        EXPECT_EQ(ReadAll(Tmp.filePath("a")), "abc");   // the extra bytes of the doubtful rows stay out
        EXPECT_EQ(ReadAll(Tmp.filePath("b")), "def");
        EXPECT_EQ(server.Request().count("GET "), 2);
        EXPECT_EQ(server.Request().count(" HTTP/1.1\r\n"), 2);
        EXPECT_EQ(server.Connections(), row.kept ? 1 : 2);
        QFile::remove(Tmp.filePath("a"));
        QFile::remove(Tmp.filePath("b"));
    }
}

// A kept connection keeps being watched while it waits: the server's close takes it out of the pool.
TEST_F(HttpClient, AKeptConnectionTheServerClosesLeavesThePool)
{
    // the server holds the connection until it is stopped, not for a time a slow run may outlast
    auto server = std::make_unique<TFakeHttpServer>(QList<TFakeHttpServer::TStep>{
        TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"), TFakeHttpServer::AwaitClose()});
    THttpConnectionPool pool;
    Http.SetConnectionPool(&pool);
    Aim(server->Port());
    ASSERT_TRUE(Run());
    EXPECT_EQ(Rec.Events.last(), "done 3");
    EXPECT_EQ(pool.Count(), 1);
    server.reset();   // closes the connection
    EXPECT_TRUE(WaitUntil([&] { return pool.Count() == 0; }, 5000));
}

// The server may drop a kept connection just as the next request goes out on it: the request goes
// again on a new connection and the owner sees one download.
TEST_F(HttpClient, AKeptConnectionTheServerDroppedIsReplacedOnce)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
    for (const TStep drop : {TFakeHttpServer::AwaitClose(), TFakeHttpServer::Reset()}) {
        SCOPED_TRACE(drop.Kind == TStep::skReset ? "reset" : "closed");
        // The first connection reads the second request, then goes without a word.
        TFakeHttpServer server(QList<QList<TStep>>{{TFakeHttpServer::Send(ok + "abc"), TFakeHttpServer::AwaitRequest(),
                                                    drop.Kind == TStep::skReset ? drop : TFakeHttpServer::Pause(0)},
                                                   {TFakeHttpServer::Send(ok + "def"), TFakeHttpServer::AwaitClose()}});
        THttpConnectionPool pool;
        const TKeptPair pair = FetchTwo(server.Port(), pool, Tmp.path());
        EXPECT_EQ(pair.KeptAfterFirst, 1) << pair.First->Events.join(", ").toStdString();
        EXPECT_TRUE(pair.SecondReused);
        EXPECT_EQ(pair.Second->Events.filter("error").size(), 0) << pair.Second->Events.join(", ").toStdString();
        EXPECT_EQ(pair.Second->Events.last(), "done 3");
        EXPECT_EQ(ReadAll(Tmp.filePath("b")), "def");
        EXPECT_EQ(server.Connections(), 2);
        QFile::remove(Tmp.filePath("a"));
        QFile::remove(Tmp.filePath("b"));
    }
}
