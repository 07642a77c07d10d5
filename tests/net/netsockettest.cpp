// The socket: lookups, connects, its events over a local stream pair (a handler that runs the
// event loop, a stream handed from one socket to another) and the numbers its errors show as.
#include "net/netsocket.h"
#include "net/winsockerror.h"

#include "common/testpeer.h"
#include "platform/resolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
TEST(SocketLayer, ServerTextIsNumericWhenItStartsWithADigitOrIsAnIpv6Address)
{
    struct Row { const char *server, *numeric, *host; } rows[] = {
        {"127.0.0.1", "127.0.0.1", ""},
        {" ::1 ", "::1", ""},
        {"files.example", "", "files.example"},
        {"3com.example", "3com.example", ""},   // taken as an address, as it always was
    };
    for (const Row &row : rows) {
        TNetSocket s;
        s.SetServer(QLatin1String(row.server));
        EXPECT_EQ(s.NumericAddress(), QLatin1String(row.numeric)) << row.server;
        EXPECT_EQ(s.HostName(), QLatin1String(row.host)) << row.server;
    }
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
    TNetSocket s;
    int done = 0;
    s.OnLookupDone = [&] { ++done; };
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

// Errors stay the system's inside; owners that quote them get the old numbers.
TEST(SocketLayer, ErrorsShowAsTheWindowsSocketsNumbersOwnersQuote)
{
    struct Row { int errnum; int number; } rows[] = {
        {0, 0}, {EAGAIN, 10035}, {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ECONNRESET, 10054},
        {EPIPE, 10054}, {EBADF, 10038}, {ENOTSOCK, 10038}, {EHOSTUNREACH, 10065}, {ENOBUFS, 10055},
        {35 + 1000, 21035},   // an errno without a number of its own never reads as one that has
    };
    for (const Row &row : rows) {
        TNetSocket s;
        s.SetLastError(row.errnum);
        EXPECT_EQ(WinsockError(s), row.number) << row.errnum;
        EXPECT_EQ(s.Fault(), row.errnum == 0 ? TNetSocket::TFault::None : TNetSocket::TFault::System);
    }
    TNetSocket s;
    s.SetLastError(ECONNREFUSED);
    EXPECT_EQ(s.ErrorText(), QStringLiteral("Connection refused"));
}

TEST(SocketLayer, AFailedLookupIsHostNotFound)
{
    for (const int code : {EAI_NONAME, EAI_AGAIN, 11001}) {
        TResolver::SetLookup([code](const QString &, QStringList *) { return code; });
        TNetSocket s;
        bool done = false;
        s.OnLookupDone = [&] { done = true; };
        s.LookupHost(QStringLiteral("nowhere.example"));
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        TResolver::SetLookup({});
        EXPECT_EQ(s.Fault(), TNetSocket::TFault::Lookup);
        EXPECT_EQ(WinsockError(s), code == EAI_AGAIN ? 11002 : 11001) << code;
        EXPECT_FALSE(s.ErrorText().isEmpty());
    }
}

TEST(SocketLayer, ConnectedSocketReportsDataWouldBlockAndPeerClose)
{
    // A listening socket of our own stands in for the peer.
    quint16 port = 0;
    const int listener = ListenOnLoopback(&port);
    ASSERT_GE(listener, 0);

    TNetSocket s;
    QStringList events;
    s.OnConnected = [&] { events << QStringLiteral("connected %1").arg(s.LastError()); };
    s.OnReadable = [&] {
        char buf[16];
        const qint64 n = s.ReceiveBuffer(buf, sizeof buf);
        const qint64 again = s.ReceiveBuffer(buf, sizeof buf);
        events << QStringLiteral("read %1 %2 %3").arg(n).arg(again).arg(s.LastError());
    };
    s.OnClosed = [&] { events << QStringLiteral("closed %1").arg(s.LastError()); };
    s.SetAddress(QStringLiteral("127.0.0.1"));
    s.SetPortNumber(port);
    s.Connect();
    EXPECT_EQ(s.LastError(), 0);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 1; }));
    EXPECT_TRUE(s.IsConnected());
    ::send(peer, "hello", 5, 0);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    ::close(peer);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, QStringList({"connected 0", "read 5 0 0", "read 0 0 0", "closed 0"}));
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.CutShort());
    EXPECT_EQ(s.ReceiveBuffer(nullptr, 0), 0);
    EXPECT_EQ(s.LastError(), EBADF);   // closed
    ::close(listener);
}

TEST(SocketLayer, ARefusedConnectIsReportedByTheConnectEvent)
{
    // A port nobody listens on: bound, never listening.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::getsockname(holder, reinterpret_cast<sockaddr *>(&addr), &len);
    TNetSocket s;
    bool reported = false;
    s.OnConnected = [&] { reported = true; };
    s.SetAddress(QStringLiteral("127.0.0.1"));
    s.SetPortNumber(ntohs(addr.sin_port));
    s.Connect();
    if (s.LastError() == 0) {
        ASSERT_TRUE(WaitUntil([&] { return reported; }));
    }
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(s.LastError(), ECONNREFUSED);
    EXPECT_EQ(WinsockError(s), 10061);
    ::close(holder);
}

// The tunnel stands before OnConnected reports the connection; a refusal is a set-up fault
// with the proxy's words.
TEST(SocketLayer, AProxyTunnelIsSetUpBeforeTheConnectEvent)
{
    struct Row { const char *answer; bool connected; const char *text; } rows[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true, ""},
        {"HTTP/1.1 403 Forbidden\r\n\r\n", false, "403 Forbidden"},
    };
    for (const Row &row : rows) {
        quint16 port = 0;
        const int listener = ListenOnLoopback(&port);
        ASSERT_GE(listener, 0);

        TNetSocket s;
        int reports = 0;
        s.OnConnected = [&] { ++reports; };
        s.SetTunnel(QStringLiteral("origin.example"), 443, QString(), QString());
        s.SetAddress(QStringLiteral("127.0.0.1"));
        s.SetPortNumber(port);
        s.Connect();
        const int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        QByteArray request;
        ASSERT_TRUE(WaitUntil([&] {
            char buf[512];
            const ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                request.append(buf, n);
            return request.endsWith("\r\n\r\n");
        }));
        EXPECT_TRUE(request.startsWith("CONNECT origin.example:443 HTTP/1.")) << request.constData();
        EXPECT_EQ(reports, 0);   // not before the proxy has answered
        ::send(peer, row.answer, strlen(row.answer), 0);
        ASSERT_TRUE(WaitUntil([&] { return reports == 1; }));
        EXPECT_EQ(s.IsConnected(), row.connected) << row.answer;
        EXPECT_EQ(s.Fault(), row.connected ? TNetSocket::TFault::None : TNetSocket::TFault::Setup);
        EXPECT_EQ(WinsockError(s), row.connected ? 0 : kSetupFailed);
        EXPECT_TRUE(s.ErrorText().contains(QLatin1String(row.text))) << s.ErrorText().toStdString();
        ::close(peer);
        ::close(listener);
    }
}

class NetSocketTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    void TearDown() override
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }

    void PeerSends(const char *text) { ASSERT_GT(::send(fds[1], text, strlen(text), MSG_NOSIGNAL), 0); }
    static QByteArray ReadAll(TNetSocket &socket)
    {
        QByteArray got;
        char buffer[256];
        while (const qint64 n = socket.ReceiveBuffer(buffer, sizeof buffer))
            got.append(buffer, n);
        return got;
    }
    static void RunLoop(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    int fds[2] = {-1, -1};   // ours, the peer's
};

TEST_F(NetSocketTest, HandlerThatRunsTheEventLoopIsNotEnteredAgainAndReadsOnAfterwards)
{
    TNetSocket socket;
    socket.AdoptHandle(fds[0], AF_UNIX, QStringLiteral("local"), nullptr);
    int depth = 0, maxDepth = 0, calls = 0;
    QByteArray got;
    socket.OnReadable = [&] {
        maxDepth = std::max(maxDepth, ++depth);
        ++calls;
        got += ReadAll(socket);
        if (calls == 1) {
            PeerSends("second");
            RunLoop(100);   // the new bytes are there all the while
        }
        --depth;
    };
    PeerSends("first");
    ASSERT_TRUE(WaitUntil([&] { return got.contains("second"); }, 3000)) << got.constData();
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(got, "firstsecond");
}

TEST_F(NetSocketTest, StreamHandedOnIsReadByItsNewOwnerOnly)
{
    TNetSocket first, second;
    first.AdoptHandle(fds[0], AF_UNIX, QStringLiteral("local"), nullptr);
    QByteArray firstGot, secondGot;
    first.OnReadable = [&] { firstGot += ReadAll(first); };
    second.OnReadable = [&] { secondGot += ReadAll(second); };
    PeerSends("one");
    ASSERT_TRUE(WaitUntil([&] { return firstGot == "one"; }, 3000));

    TNetSocket::TOpenConnection connection = first.Detach();
    ASSERT_EQ(connection.Handle, fds[0]);
    ASSERT_NE(connection.Watch, nullptr);
    EXPECT_TRUE(connection.Watch->isEnabled());
    EXPECT_FALSE(first.IsOpen());
    second.Adopt(std::move(connection));
    PeerSends("two");
    ASSERT_TRUE(WaitUntil([&] { return secondGot == "two"; }, 3000));
    EXPECT_EQ(firstGot, "one");

    // The peer's close reaches the new owner.
    bool closed = false;
    second.OnClosed = [&] { closed = true; };
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_TRUE(WaitUntil([&] { return closed; }, 3000));
}
} // namespace
