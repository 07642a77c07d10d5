#include "net/msocket_old.h"

#include "common/testpeer.h"
#include "platform/resolver.h"

#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>

namespace {
// Exposes what the server setter decided.
class TProbeSocket : public Tmsocket_old
{
public:
    QString Dotted() const { return DottedAddress; }
    QString Host() const { return HostName; }
};
} // namespace

TEST(SocketLayer, ServerTextIsADottedAddressWhenItStartsWithADigit)
{
    struct Row { const char *server, *dotted, *host; } rows[] = {
        {"127.0.0.1", "127.0.0.1", ""},
        {"files.example", "", "files.example"},
        {"3com.example", "3com.example", ""},   // taken as an address, as it always was
    };
    for (const Row &row : rows) {
        TProbeSocket s;
        s.SetServer(QStringLiteral("before.example"));
        s.SetServer(QLatin1String(row.server));
        EXPECT_EQ(s.Dotted(), QLatin1String(row.dotted)) << row.server;
        EXPECT_EQ(s.Host(), QLatin1String(row.host)) << row.server;
        s.SetServer(QString());   // empty changes neither
        EXPECT_EQ(s.Server(), QString());
        EXPECT_EQ(s.Dotted(), QLatin1String(row.dotted));
    }
    TProbeSocket s;
    s.SetAddress(QStringLiteral("3com.example"));
    EXPECT_EQ(s.AddressText(), QStringLiteral("255.255.255.255"));
}

TEST(SocketLayer, ASecondLookupWhileOneIsPendingIsIgnored)
{
    const auto calls = std::make_shared<std::atomic<int>>(0);
    const auto release = std::make_shared<std::atomic<bool>>(false);
    TResolver::SetLookup([calls, release](const QString &, QStringList *addresses) {
        ++*calls;
        while (!*release)
            QThread::msleep(2);
        *addresses = {QStringLiteral("10.0.0.1")};
        return 0;
    });
    Tmsocket_old s;
    int done = 0;
    s.OnLookupDone = [&](Tmsocket_old *) { ++done; };
    s.LookupHost(QStringLiteral("a.example"));
    s.LookupHost(QStringLiteral("b.example"));
    *release = true;
    EXPECT_TRUE(WaitUntil([&] { return done == 1; }));
    TResolver::SetLookup({});
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(s.LastError(), 0);
    s.UseResolvedAddress();
    EXPECT_EQ(s.AddressText(), QStringLiteral("10.0.0.1"));
}

TEST(SocketLayer, NativeErrorsUseTheWindowsSocketsNumbers)
{
    EXPECT_EQ(WsaErrorFromErrno(0), 0);
    EXPECT_EQ(WsaErrorFromErrno(EAGAIN), 10035);
    EXPECT_EQ(WsaErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(WsaErrorFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(WsaErrorFromErrno(EBADF), 10038);
    EXPECT_NE(WsaErrorFromErrno(35), 10035);   // an unmapped errno never reads as "would block"
}

TEST(SocketLayer, ConnectedSocketReportsDataWouldBlockAndPeerClose)
{
    // A listening socket of our own stands in for the peer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);

    Tmsocket_old s;
    QStringList events;
    bool openDuringClose = false;
    s.OnConnected = [&](Tmsocket_old *x) { events << QStringLiteral("connected %1").arg(x->LastError()); };
    s.OnWritable = [&](Tmsocket_old *) { events << QStringLiteral("writable"); };
    s.OnReadable = [&](Tmsocket_old *x) {
        char buf[16];
        const qint64 n = x->ReceiveBuffer(buf, sizeof buf);
        const qint64 again = x->ReceiveBuffer(buf, sizeof buf);
        events << QStringLiteral("read %1 %2 %3").arg(n).arg(again).arg(x->LastError());
    };
    s.OnClosed = [&](Tmsocket_old *x) {
        openDuringClose = x->IsConnected();
        events << QStringLiteral("closed");
    };
    ASSERT_TRUE(s.Startup());
    s.CreateSocket();
    s.SetAddress(QStringLiteral("127.0.0.1"));
    s.SetPortNumber(ntohs(addr.sin_port));
    s.Connect();
    EXPECT_EQ(s.LastError(), 0);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(s.IsConnected());
    ::send(peer, "hello", 5, 0);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 3; }));
    ::close(peer);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, QStringList({"connected 0", "writable", "read 5 0 0", "closed"}));
    EXPECT_TRUE(openDuringClose);   // released only after the handlers ran
    EXPECT_FALSE(s.IsConnected());
    ::close(listener);
}
