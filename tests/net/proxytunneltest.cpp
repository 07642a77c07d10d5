#include "net/proxytunnel.h"

#include <QList>
#include <gtest/gtest.h>

TEST(ProxyTunnel, AsksWithBasicAuthorisationOnlyWhenBothAreGiven)
{
    EXPECT_EQ(TProxyTunnel(QStringLiteral("example.com"), 443, QStringLiteral("joe"), QStringLiteral("s3cret")).Request(),
              "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"
              "Proxy-Authorization: Basic am9lOnMzY3JldA==\r\n\r\n");
    EXPECT_EQ(TProxyTunnel(QStringLiteral("h"), 8443, QStringLiteral("joe"), QString()).Request(),
              "CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\n\r\n");
}

TEST(ProxyTunnel, JudgesTheProxysAnswer)
{
    struct Row {
        const char *name;
        QList<QByteArray> parts;
        TProxyTunnel::TState state;
        const char *error;
    } rows[] = {
        {"200 in pieces", {"HTTP/1.1 200 Conn", "ection established\r\n", "\r\n"}, TProxyTunnel::tnOpen, ""},
        {"refused with its reason", {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"},
         TProxyTunnel::tnRefused, "Proxy refused the tunnel: 407 Proxy Authentication Required"},
        {"not HTTP", {"SSH-2.0-x\r\n\r\n"}, TProxyTunnel::tnRefused, "Proxy refused the tunnel: not an HTTP answer"},
        {"control characters kept out of the log", {"HTTP/1.1 502 Bad\x1b[2J Gateway\r\n\r\n"}, TProxyTunnel::tnRefused,
         "Proxy refused the tunnel: 502 Bad [2J Gateway"},
        {"an answer that never ends", {"HTTP/1.1 200 OK\r\n", QByteArray(20000, 'x')}, TProxyTunnel::tnRefused,
         "Proxy refused the tunnel: its answer never ended"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TProxyTunnel tunnel(QStringLiteral("h"), 443, QString(), QString());
        TProxyTunnel::TState state = TProxyTunnel::tnWaiting;
        for (const QByteArray &part : row.parts) {
            EXPECT_EQ(state, TProxyTunnel::tnWaiting);
            state = tunnel.Feed(part);
        }
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(tunnel.ErrorText(), QLatin1String(row.error));
    }
}
