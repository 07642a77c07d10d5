/*
 * Tests TSingleInstance, which lets a later program start hand command lines to the running
 * instance over a local socket whose name depends on VELMORA_HOME. The first object to find no
 * server becomes the server; a later ActivatePreviousInstance or Send reaches it, and each line
 * arrives as an OnMessage signal carrying the first word and a list of the remaining words. Post
 * feeds lines through the same path but delivers them only on a later turn of the event loop, and
 * lines heard before any receiver is connected are held until one connects.
 */
#include "platform/singleinstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
class SingleInstance : public ::testing::Test
{
protected:
    // Each test points VELMORA_HOME at its own directory, so the socket name is private to that
    // test; TearDown unsets it so later tests start clean.
    void SetUp() override { qputenv("VELMORA_HOME", Home.path().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }
    QTemporaryDir Home;
};
} // namespace

TEST_F(SingleInstance, SecondStartActivatesTheFirst)
{
    TSingleInstance first;
    // False means no earlier instance answered, so this object now serves the socket.
    ASSERT_FALSE(first.ActivatePreviousInstance());
    ASSERT_TRUE(first.Error().isEmpty()) << qPrintable(first.Error());
    QSignalSpy messages(&first, &TSingleInstance::OnMessage);

    TSingleInstance second;
    // The second object finds the first and sends it "activate", which the spy sees as the first
    // message.
    EXPECT_TRUE(second.ActivatePreviousInstance());
    EXPECT_TRUE(TSingleInstance::Send("VEL_START_FTPCLI 0"));
    // Messages arrive asynchronously, so the loop keeps waiting until both have been read.
    while (messages.count() < 2)
        ASSERT_TRUE(messages.wait());
    EXPECT_EQ(messages[0][0].toString(), "activate");
    EXPECT_EQ(messages[1][0].toString(), "VEL_START_FTPCLI");
    // The words after the command come as a list: "VEL_START_FTPCLI 0" gives {"0"}.
    EXPECT_EQ(messages[1][1].toStringList(), QStringList{"0"});
}

// A plug-in's message is handled like one from the socket, but only once the loop runs again.
TEST_F(SingleInstance, PostedLinesArriveLaterAsMessages)
{
    TSingleInstance instance;
    QSignalSpy messages(&instance, &TSingleInstance::OnMessage);
    // Outer blanks and the newline are trimmed, and a line of blanks only yields no message.
    instance.Post("  VEL_FTPCLI_CONNECT 7 \n");
    instance.Post("   ");
    // Command, blank and MaxLine digits together exceed MaxLine, so the whole line is dropped.
    instance.Post("VEL_FTPCLI_CONNECT " + QByteArray(TSingleInstance::MaxLine, '7'));   // too long: dropped, not cut
    // Post never emits while it is being called.
    EXPECT_EQ(messages.count(), 0);
    ASSERT_TRUE(messages.wait(2000));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "VEL_FTPCLI_CONNECT");
    EXPECT_EQ(messages[0][1].toStringList(), QStringList{"7"});
}

// A line that comes while the program still starts (nothing connected yet) is not lost.
TEST_F(SingleInstance, LinesHeardBeforeAnyoneListensWaitForTheConnection)
{
    TSingleInstance instance;
    ASSERT_FALSE(instance.ActivatePreviousInstance());
    ASSERT_TRUE(TSingleInstance::Send("VEL_BROWSER_LIST =a =b"));
    // Processing events lets the server accept the connection and read the line before any
    // receiver exists.
    QCoreApplication::processEvents();
    QTest::qWait(200);   // read and delivered to nobody
    // The spy connects only now, yet the held line is still delivered to it.
    QSignalSpy messages(&instance, &TSingleInstance::OnMessage);
    ASSERT_TRUE(messages.wait(2000));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "VEL_BROWSER_LIST");
}

TEST_F(SingleInstance, StaleSocketFromACrashIsReplaced)
{
    // a crashed instance leaves its socket file bound but nobody listening
    const QByteArray path = QFile::encodeName(TSingleInstance::ServerName());
    // The socket is bound but never listens, which leaves the file behind as a crashed instance
    // would.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The address was zero-filled, so a path shorter than sun_path stays zero-terminated.
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(fd);
    ASSERT_TRUE(QFile::exists(TSingleInstance::ServerName()));

    TSingleInstance first;
    EXPECT_FALSE(first.ActivatePreviousInstance());
    // No error: the stale file is replaced, and the following Send reaches this instance.
    EXPECT_TRUE(first.Error().isEmpty()) << qPrintable(first.Error());
    EXPECT_TRUE(TSingleInstance::Send("activate"));
}

TEST_F(SingleInstance, NoInstanceNoAnswer)
{
    // With no server in this home, Send reports failure.
    EXPECT_FALSE(TSingleInstance::Send("activate"));
}

TEST_F(SingleInstance, EachHomeHasItsOwnInstance)
{
    const QString name = TSingleInstance::ServerName();
    QTemporaryDir other;
    // A different home gives a different socket name; TearDown unsets the variable afterwards.
    qputenv("VELMORA_HOME", other.path().toUtf8());
    EXPECT_NE(TSingleInstance::ServerName(), name);
}
