#include "common/testpeer.h"
#include "peers/nginxpeer.h"

#include <QFile>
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

    // A partial file with a damaged tail: asked for again from 4096 bytes before its end.
    ASSERT_TRUE(QFile(local).resize(500000));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(500000 - 100);
        f.write(QByteArray(100, 'x'));
    }
    ASSERT_EQ(RunVelget({url, dest.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(local), FileSha256(source));
    EXPECT_EQ(LastBodyBytes(nginx), kFileSize - (500000 - 4096));

    // Exit 0 only when the file is complete.
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("1"), QStringLiteral("--pause"), QStringLiteral("1"), nginx.Url(QStringLiteral("/missing")), dest.path()}, &out), 1) << out.toStdString();
    EXPECT_FALSE(QFile::exists(dest.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("1"), QStringLiteral("--pause"), QStringLiteral("1"), QStringLiteral("http://127.0.0.1:%1/x").arg(FreePort()), dest.path()}, &out), 1);
    EXPECT_TRUE(out.contains("Connection refused")) << out.toStdString();
    EXPECT_EQ(RunVelget({QStringLiteral("gopher://127.0.0.1/x")}), 2);
}
