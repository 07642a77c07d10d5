/*
 * End-to-end tests of TgvHTTP over TLS against a local web server peer, a one-connection TLS
 * server run on its own thread, and an authenticating proxy peer. The fixture makes a test
 * certificate authority, issues a server certificate, starts the server with a 3 MiB random file
 * and sends every name lookup to the loopback address. Fetch wires a THttpRecorder to a TgvHTTP,
 * starts a download into a file in a temporary folder and waits until the recorder sees the end.
 * The tests then compare events, received bytes and file hashes with the source.
 */
#include "httprecorder.h"

#include "common/testpeer.h"
#include "peers/httpproxypeer.h"
#include "peers/nginxpeer.h"
#include "peers/testca.h"
#include "net/url.h"
#include "platform/resolver.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// 3 << 20 is 3145728 bytes, the size expected in the full-file head and in the done event.
constexpr qint64 kFileSize = 3 << 20;

class HttpsAgainstNginx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Ca.Make()) << Ca.Error().toStdString();
        // The certificate carries the loopback address and one name; the name used in the mismatch
        // row is left out on purpose.
        ASSERT_TRUE(Ca.Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:good.example")))
            << Ca.Error().toStdString();
        Nginx.UseCertificate(Ca.Path(QStringLiteral("server.pem")), Ca.Path(QStringLiteral("server.key")));
        ASSERT_TRUE(Nginx.Start()) << Nginx.Error().toStdString();
        Source = Nginx.Root() + QStringLiteral("/file.bin");
        ASSERT_TRUE(WriteRandomFile(Source, kFileSize, 11));
        // Names the certificate does and does not carry, both on this machine.
        TResolver::SetLookup([](const QString &, QStringList *addresses) {
            *addresses = {QStringLiteral("127.0.0.1")};
            return 0;
        });
    }
    // SetUp installs a hook that sends every name to this machine; clearing it here keeps that
    // hook from reaching later tests.
    void TearDown() override { TResolver::SetLookup({}); }

    // The recorder is returned through unique_ptr because its callbacks capture its address, and a
    // by-value return would leave them pointing at a destroyed object. InternalWrite with
    // Localfile has the TgvHTTP write the body to Local itself, and from is the byte offset where
    // the download starts.
    std::unique_ptr<THttpRecorder> Fetch(TgvHTTP &http, qint64 from)
    {
        auto rec = std::make_unique<THttpRecorder>(http);
        http.InternalWrite = true;
        http.Localfile = Local;
        http.Get(from);
        EXPECT_TRUE(WaitUntil([&] { return rec->Ended; }, 30000));
        return rec;
    }

    TTestCa Ca;
    TNginxPeer Nginx;
    QString Source;
    QTemporaryDir Tmp;
    // Tmp is declared before Local, so it already exists when Local's initializer asks it for a
    // path.
    QString Local = Tmp.filePath(QStringLiteral("file.bin"));
};
} // namespace

TEST_F(HttpsAgainstNginx, GoodCertificateGivesByteExactFileAndResume)
{
    struct Row {
        const char *name;
        QString host;
        qint64 partial;   // bytes already in the local file; -1 none
        const char *head;
    } rows[] = {
        {"by address", QStringLiteral("127.0.0.1"), -1, "header 0 1 3145728 Partial Content"},
        {"by name, resumed 4096 bytes before the end of a partial file", QStringLiteral("good.example"), 1000000,
         "header 0 1 2149824 Partial Content"},
    };
    // Even the download from 0 is answered with a partial head covering all 3145728 bytes. The
    // resumed row starts 4096 bytes before the end of the 1000000-byte file, at 995904, so the
    // server sends 3145728 - 995904 = 2149824 bytes. The overlapping bytes must land in place for
    // the hashes to match.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(Local);
        if (row.partial >= 0) {
            QFile::copy(Source, Local);
            QFile(Local).resize(row.partial);
        }
        TgvHTTP http;
        http.SetUrl(Nginx.SecureUrl(QStringLiteral("/file.bin"), row.host));
        // SetUrl followed by Url gives back the same text.
        EXPECT_EQ(http.Url(), Nginx.SecureUrl(QStringLiteral("/file.bin"), row.host));
        http.TrustFile = Ca.CaFile();
        const auto rec = Fetch(http, row.partial < 0 ? 0 : row.partial - 4096);
        EXPECT_TRUE(rec->Events.contains(QLatin1String(row.head))) << rec->Events.join(" | ").toStdString();
        EXPECT_TRUE(rec->Events.last().startsWith("done")) << rec->Events.join(" | ").toStdString();
        // No single delivered block may exceed 8192 bytes.
        EXPECT_LE(rec->LargestBlock, 8192);
        EXPECT_EQ(FileSha256(Local), FileSha256(Source));
    }
}

TEST_F(HttpsAgainstNginx, RefusedConnectionsSayWhyAndLeaveNoBytes)
{
    struct Row {
        const char *name;
        QString url;
        QString trust;
        const char *error;
    } rows[] = {
        {"certificate for another name", Nginx.SecureUrl(QStringLiteral("/file.bin"), QStringLiteral("wrong.example")),
         Ca.CaFile(), "Certificate check failed: host name mismatch"},
        {"certificate from an unknown authority", Nginx.SecureUrl(QStringLiteral("/file.bin")), QString(),
         "Certificate check failed: unable to get local issuer certificate"},
        {"plain HTTP server", QStringLiteral("https://127.0.0.1:%1/file.bin").arg(Nginx.Port()), Ca.CaFile(),
         "TLS handshake failed: "},
        {"unreadable trust file", Nginx.SecureUrl(QStringLiteral("/file.bin")), Tmp.filePath(QStringLiteral("none.pem")),
         "Cannot read the trusted certificates in "},
    };
    // Every refusal must end with a setup error as the last event, deliver no body, create no
    // local file and leave the TgvHTTP not busy. The plain-server row sends https to the plain
    // port, so the handshake fails.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TgvHTTP http;
        http.SetUrl(row.url);
        http.TrustFile = row.trust;
        const auto rec = Fetch(http, 0);
        ASSERT_FALSE(rec->Events.isEmpty());
        const QString expected = QStringLiteral("error %1 %2 %3").arg(kSetupFailed).arg(int(etSetup)).arg(QLatin1String(row.error));
        EXPECT_TRUE(rec->Events.last().startsWith(expected)) << rec->Events.join(" | ").toStdString();
        EXPECT_TRUE(rec->Data.isEmpty());
        EXPECT_FALSE(QFile::exists(Local));
        EXPECT_FALSE(http.Busy());
    }
}

// One TLS connection on 127.0.0.1, answered with a head that announces no length and a body,
// then ended with or without close_notify. Blocking, on a thread of its own.
class TTlsOneShot
{
public:
    // The address is zeroed, so port 0 lets the system pick a free port, which getsockname reads
    // back. The thread accepts one connection, reads until the request head ends, writes the whole
    // answer, sends close_notify only when asked and then closes.
    TTlsOneShot(const QString &cert, const QString &key, const QByteArray &answer, bool closeNotify)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), len);
        ::listen(FListen, 1);
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FCtx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(FCtx, cert.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(FCtx, key.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
        FThread = std::thread([this, answer, closeNotify] {
            const int fd = ::accept(FListen, nullptr, nullptr);
            SSL *ssl = SSL_new(FCtx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                QByteArray request;
                char buffer[4096];
                int n;
                while (!request.contains("\r\n\r\n") && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                    request.append(buffer, n);
                SSL_write(ssl, answer.constData(), int(answer.size()));
                if (closeNotify)
                    SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(fd);
        });
    }
    // join waits for the thread, which blocks in accept until a client connects, so each instance
    // needs one connection before it goes out of scope. The context is freed only after the thread
    // has stopped using it.
    ~TTlsOneShot()
    {
        FThread.join();
        SSL_CTX_free(FCtx);
        ::close(FListen);
    }
    quint16 Port() const { return FPort; }

private:
    int FListen = -1;
    quint16 FPort = 0;
    SSL_CTX *FCtx = nullptr;
    std::thread FThread;
};

TEST_F(HttpsAgainstNginx, BodyOfUnknownLengthEndsOnlyWithCloseNotify)
{
    const QByteArray body(100000, 'b');
    // The head gives HTTP/1.0 and no length, so only the end of the connection can end the body.
    // With close_notify the transfer ends with done and the byte count. A bare cut delivers the
    // same bytes and a disconnect but no done, so a cut is not taken as a finished download.
    for (const bool closeNotify : {true, false}) {
        SCOPED_TRACE(closeNotify ? "close_notify" : "cut");
        QFile::remove(Local);
        TTlsOneShot server(Ca.Path(QStringLiteral("server.pem")), Ca.Path(QStringLiteral("server.key")),
                           "HTTP/1.0 200 OK\r\n\r\n" + body, closeNotify);
        TgvHTTP http;
        http.SetUrl(QStringLiteral("https://127.0.0.1:%1/f").arg(server.Port()));
        http.TrustFile = Ca.CaFile();
        const auto rec = Fetch(http, 0);
        EXPECT_EQ(rec->Data, body);
        const QStringList ending = closeNotify ? QStringList({"data", "info 3 Disconnected", "done 100000"})
                                               : QStringList({"data", "info 3 Disconnected"});
        EXPECT_EQ(rec->Events.mid(rec->Events.size() - ending.size()), ending) << rec->Events.join(" | ").toStdString();
    }
}

TEST_F(HttpsAgainstNginx, TunnelsThroughAnAuthenticatingProxy)
{
    // The proxy peer answers 407 when no credentials come and 401 when the password is wrong; both
    // reach the recorder as the last event.
    THttpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error().toStdString();
    struct Row {
        const char *name;
        QString user, pass;
        const char *last;
    } rows[] = {
        {"right credentials", THttpProxyPeer::User(), THttpProxyPeer::Pass(), "done 3145728"},
        {"no credentials", QString(), QString(), "Proxy refused the tunnel: 407 Proxy Authentication Required"},
        {"wrong password", THttpProxyPeer::User(), QStringLiteral("nope"), "Proxy refused the tunnel: 401 Unauthorized"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(Local);
        TgvHTTP http;
        http.SetUrl(Nginx.SecureUrl(QStringLiteral("/file.bin")));
        http.TrustFile = Ca.CaFile();
        http.ProxyUsername = row.user;
        http.ProxyPassword = row.pass;
        http.UseTunnel(QStringLiteral("127.0.0.1"), proxy.Port());
        const auto rec = Fetch(http, 0);
        ASSERT_FALSE(rec->Events.isEmpty());
        EXPECT_TRUE(rec->Events.last().endsWith(QLatin1String(row.last))) << rec->Events.join(" | ").toStdString();
        // The request inside the tunnel is the origin's, without the proxy's credentials.
        if (!rec->Request.isEmpty()) {
            // Request holds only what was sent inside the tunnel and stays empty when the tunnel
            // is refused, so these checks run only for the accepted row.
            EXPECT_TRUE(rec->Request.startsWith("GET /file.bin HTTP/1.0\r\n"));
            // the origin's port is not 443, so it goes into Host
            EXPECT_TRUE(rec->Request.contains("\r\nHost: 127.0.0.1:"
                                              + QByteArray::number(TUrl(Nginx.SecureUrl(QStringLiteral("/"))).Port) + "\r\n"))
                << rec->Request.toStdString();
            EXPECT_FALSE(rec->Request.contains("Proxy-Authorization"));
            EXPECT_EQ(FileSha256(Local), FileSha256(Source));
        }
        // Tunnelling leaves the URL the TgvHTTP reports unchanged.
        EXPECT_EQ(http.Url(), Nginx.SecureUrl(QStringLiteral("/file.bin")));
    }
}
