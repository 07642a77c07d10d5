// The socket's read notifications over one end of a local stream pair: a handler that runs the
// event loop, and a stream handed from one socket to another.
#include "common/testpeer.h"
#include "ftp/msocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class MSocketTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    void TearDown() override
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }

    void PeerSends(const char *text) { ASSERT_GT(::send(fds[1], text, strlen(text), MSG_NOSIGNAL), 0); }
    static QByteArray ReadAll(TMSocket &socket)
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

TEST_F(MSocketTest, HandlerThatRunsTheEventLoopIsNotEnteredAgainAndReadsOnAfterwards)
{
    TMSocket socket;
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

TEST_F(MSocketTest, StreamHandedOnIsReadByItsNewOwnerOnly)
{
    TMSocket first, second;
    first.AdoptHandle(fds[0], AF_UNIX, QStringLiteral("local"), nullptr);
    QByteArray firstGot, secondGot;
    first.OnReadable = [&] { firstGot += ReadAll(first); };
    second.OnReadable = [&] { secondGot += ReadAll(second); };
    PeerSends("one");
    ASSERT_TRUE(WaitUntil([&] { return firstGot == "one"; }, 3000));

    QSocketNotifier *watch = nullptr;
    const int handle = first.DetachHandle(&watch);
    ASSERT_EQ(handle, fds[0]);
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isEnabled());
    EXPECT_FALSE(first.IsOpen());
    second.AdoptHandle(handle, AF_UNIX, QStringLiteral("local"), watch);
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
