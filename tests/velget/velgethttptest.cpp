#include "common/testpeer.h"
#include "peers/nginxpeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr qint64 kFileSize = 1000000;

int RunVelget(const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("VEL_TEST_BIN") + QStringLiteral("/velget"), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Body bytes nginx sent for its last request.
qint64 LastBodyBytes(const TNginxPeer &nginx)
{
    QFile log(nginx.Dir() + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    const QList<QByteArray> words = lines.last().split('"')[2].trimmed().split(' ');   // status, bytes
    return words.value(1).toLongLong();
}
} // namespace

TEST(Velget, DownloadsAndResumesAgainstNginx)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    const QString source = nginx.Root() + QStringLiteral("/file.bin");
    ASSERT_TRUE(WriteRandomFile(source, kFileSize, 3));
    QTemporaryDir dest;
    const QString local = dest.filePath(QStringLiteral("file.bin"));
    const QString url = nginx.Url(QStringLiteral("/file.bin"));

    QByteArray out;
    ASSERT_EQ(RunVelget({url, dest.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(local), FileSha256(source));

    // A partial file: asked for again from 4096 bytes before its end, which must match.
    ASSERT_TRUE(QFile(local).resize(500000));
    ASSERT_EQ(RunVelget({url, dest.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(local), FileSha256(source));
    EXPECT_EQ(LastBodyBytes(nginx), kFileSize - (500000 - 4096));

    // A tail that differs is not this file's: it stays as it is, the download takes a free name.
    ASSERT_TRUE(QFile(local).resize(500000));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(500000 - 100);
        f.write(QByteArray(100, 'x'));
    }
    const QByteArray damaged = FileSha256(local);
    ASSERT_EQ(RunVelget({url, dest.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(local), damaged);
    EXPECT_EQ(FileSha256(dest.filePath(QStringLiteral("file (1).bin"))), FileSha256(source));

    // Exit 0 only when the file is complete; else the code says what kind of failure it was.
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("1"), nginx.Url(QStringLiteral("/missing")), dest.path()}, &out), 4) << out.toStdString();
    EXPECT_FALSE(QFile::exists(dest.filePath(QStringLiteral("missing"))));
    // The last allowed attempt is not followed by the pause (5 s unless set).
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("1"), QStringLiteral("http://127.0.0.1:%1/x").arg(FreePort()), dest.path()}, &out), 3);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(out.contains("Connection refused")) << out.toStdString();
    clock.restart();
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("2"), QStringLiteral("--pause"), QStringLiteral("1"), QStringLiteral("http://127.0.0.1:%1/x").arg(FreePort()), dest.path()}, &out), 3);
    EXPECT_GE(clock.elapsed(), 1000);   // one pause between the two
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(Velget, CommandLine)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    ASSERT_TRUE(WriteRandomFile(nginx.Root() + QStringLiteral("/file.bin"), kFileSize, 3));
    QByteArray out;
    EXPECT_EQ(RunVelget({QStringLiteral("--version")}, &out), 0);
    EXPECT_TRUE(out.startsWith("velget " VEL_VERSION)) << out.toStdString();
    EXPECT_EQ(RunVelget({QStringLiteral("--help")}, &out), 0);
    EXPECT_TRUE(out.contains("--tries")) << out.toStdString();
    struct Usage { QStringList args; } usage[] = {
        {{QStringLiteral("gopher://127.0.0.1/x")}},
        {{QStringLiteral("--no-such-option"), nginx.Url(QStringLiteral("/file.bin"))}},
        {{QStringLiteral("--tries"), QStringLiteral("0"), nginx.Url(QStringLiteral("/file.bin"))}},
        {{}},
    };
    for (const Usage &row : usage) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(RunVelget(row.args, &out), 2);
        EXPECT_TRUE(out.contains("usage: velget")) << out.toStdString();
    }

    // Off a terminal there is no line redrawn in place; -q says nothing at all on success.
    QTemporaryDir dest;
    ASSERT_EQ(RunVelget({nginx.Url(QStringLiteral("/file.bin")), dest.path()}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("velget: ") && !out.contains('\r')) << out.toStdString();
    ASSERT_TRUE(QFile::remove(dest.filePath(QStringLiteral("file.bin"))));
    ASSERT_EQ(RunVelget({QStringLiteral("-q"), nginx.Url(QStringLiteral("/file.bin")), dest.path()}, &out), 0);
    EXPECT_EQ(out, QByteArray());
    EXPECT_EQ(QFileInfo(dest.filePath(QStringLiteral("file.bin"))).size(), kFileSize);
    // Failures are still told.
    EXPECT_EQ(RunVelget({QStringLiteral("-q"), QStringLiteral("--tries"), QStringLiteral("1"), nginx.Url(QStringLiteral("/missing")), dest.path()}, &out), 4);
    EXPECT_TRUE(out.contains("404 Not Found")) << out.toStdString();
}

TEST(Velget, FollowsRedirectChainsAndSaysWhyEveryFailureHappened)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    ASSERT_TRUE(WriteRandomFile(nginx.Root() + QStringLiteral("/file.bin"), 100000, 4));
    QTemporaryDir dest;
    const QStringList once{QStringLiteral("--tries"), QStringLiteral("1"), QStringLiteral("--pause"), QStringLiteral("1")};
    QByteArray out;

    // Two hops are no failed attempts.
    ASSERT_EQ(RunVelget(once + QStringList{nginx.Url(QStringLiteral("/older")), dest.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(dest.filePath(QStringLiteral("file.bin"))), FileSha256(nginx.Root() + QStringLiteral("/file.bin")));

    struct Row { QStringList args; const char *reason; int code; } rows[] = {
        {once + QStringList{nginx.Url(QStringLiteral("/loop")), dest.path()}, "Too many redirects (20)", 4},
        {once + QStringList{nginx.Url(QStringLiteral("/missing")), dest.path()}, "404 Not Found", 4},
        {once + QStringList{nginx.Url(QStringLiteral("/file.bin")), QStringLiteral("/dev/null/sub")}, "Unable to write to /dev/null/sub", 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(RunVelget(row.args, &out), row.code);
        EXPECT_TRUE(out.contains(row.reason)) << out.toStdString();
    }
}

TEST(Velget, AWriteErrorEndsTheRunWithTheReason)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    ASSERT_TRUE(WriteRandomFile(nginx.Root() + QStringLiteral("/big.bin"), 4 << 20, 5));
    QTemporaryDir dest;
    // A file-size limit stands in for a full disk.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 1024; exec \"$0\" \"$1\" \"$2\""),
                                        qEnvironmentVariable("VEL_TEST_BIN") + QStringLiteral("/velget"),
                                        nginx.Url(QStringLiteral("/big.bin")), dest.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAll();
    EXPECT_EQ(p.exitCode(), 5) << out.toStdString();
    EXPECT_TRUE(out.contains("while writing " + dest.filePath(QStringLiteral("big.bin")).toUtf8())) << out.toStdString();
    EXPECT_GT(QFileInfo(dest.filePath(QStringLiteral("big.bin"))).size(), 0);   // kept for a later resume
}
