// velget against servers that never stop sending, and against links planted at the destination.
#include "common/needsroot.h"
#include "../net/fakehttpserver.h"
#include "common/testpeer.h"
#include "peers/fakeftpserver.h"
#include "peers/nginxpeer.h"
#include "peers/vsftpdpeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct TSampledRun
{
    int Code = -1;         // -1: killed at the time limit, or crashed
    QByteArray Output;
    QList<qint64> Resident;   // KiB, every 100 ms
};

// Runs velget while this thread's event loop serves the in-process peers.
TSampledRun RunSampled(const QStringList &args, int limitMs)
{
    TSampledRun run;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("VEL_TEST_BIN") + QStringLiteral("/velget"), args);
    if (!p.waitForStarted())
        return run;
    const qint64 pid = p.processId();
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning && clock.elapsed() < limitMs) {
        if (const qint64 kib = ResidentKiB(pid); kib > 0)
            run.Resident.append(kib);
        WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 100);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.Code = p.exitCode();
    }
    run.Output = p.readAll();
    return run;
}

QByteArray ListingLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "-rw-r--r-- 1 u g 5 Jan 01 2020 file" + QByteArray::number(i) + ".bin\r\n";
    return lines;
}
} // namespace

// Every attempt against a peer that sends without end stops at a bound with its reason; the
// retry rule runs its course and velget ends, its memory flat all along. Each case runs for
// the few seconds of its attempts rather than half a minute: a leak of the old kind (megabytes
// per second) shows within them.
TEST(VelgetEndless, EachCaseEndsWithItsReasonInFlatMemory)
{
    using S = TFakeHttpServer;
    struct Row {
        const char *name;
        QByteArray greeting, controlFlood, dataFlood;   // an FTP peer, when greeting is set
        QList<S::TStep> http;                           // else an HTTP peer: each connection's script
        const char *reason;
    } rows[] = {
        {"FTP: a multi-line reply without end", "220-welcome\r\n", " and welcome again\r\n", {}, {}, "Reply too long"},
        {"FTP: a reply line without end", "220 welcome", QByteArray(1000, 'x'), {}, {}, "Reply too long"},
        {"FTP: a listing without end", "220 fake ready\r\n", {}, ListingLines(100), {}, "Listing too large"},
        {"HTTP: a head without end", {}, {}, {},
         {S::Send("HTTP/1.1 200 OK\r\n"), S::SendForever("X-More: " + QByteArray(100, 'x') + "\r\n")},
         "Response head too large"},
        {"HTTP: a chunk extension without end", {}, {}, {},
         {S::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x="), S::SendForever(QByteArray(1000, 'x'))},
         "Chunk extension or trailer too large"},
        {"HTTP: a trailer without end", {}, {}, {},
         {S::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"),
          S::SendForever("X-Trailer: " + QByteArray(100, 'x') + "\r\n")},
         "Chunk extension or trailer too large"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dest;
        std::unique_ptr<TFakeFtpServer> ftp;
        std::unique_ptr<TFakeHttpServer> http;
        QString url;
        if (!row.greeting.isEmpty()) {
            ftp = std::make_unique<TFakeFtpServer>();
            ftp->Greeting = row.greeting;
            ftp->ControlFlood = row.controlFlood;
            ftp->DataFlood = row.dataFlood;
            url = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(ftp->Port());
        } else {
            http = std::make_unique<TFakeHttpServer>(QList<QList<S::TStep>>(5, row.http));
            url = QStringLiteral("http://127.0.0.1:%1/f.bin").arg(http->Port());
        }
        const TSampledRun run = RunSampled({QStringLiteral("--tries"), QStringLiteral("3"), QStringLiteral("--pause"),
                                            QStringLiteral("1"), url, dest.path()},
                                           120000);
        EXPECT_EQ(run.Code, 3) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(("velget: failed: " + url + ": giving up after 3 attempts: ").toUtf8() + row.reason))
            << run.Output.toStdString();
        QString why;
        EXPECT_TRUE(ResidentFlat(run.Resident, &why)) << why.toStdString();
    }
}

// A link planted at the destination name, to a file elsewhere whose start matches the
// download: a resume would append to that file. Nothing goes through the link.
TEST(VelgetLinks, NeverWritesThroughALinkAtTheDestinationName)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer vsftpd;
    ASSERT_TRUE(vsftpd.Start()) << vsftpd.Error().toStdString();
    for (const QString &root : {nginx.Root(), vsftpd.Root()})
        ASSERT_TRUE(WriteRandomFile(root + QStringLiteral("/append.txt"), 100000, 9));
    QFile source(nginx.Root() + QStringLiteral("/append.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray start = source.read(50000);
    struct Row { const char *name; QString url; const char *reason; } rows[] = {
        {"HTTP", nginx.Url(QStringLiteral("/append.txt")), "a link has that name"},
        {"FTP", QStringLiteral("ftp://127.0.0.1:%1/append.txt").arg(vsftpd.Port()), "Refusing to write through a link"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dest, elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("victim.txt"));
        {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(start);
        }
        const QString local = dest.filePath(QStringLiteral("append.txt"));
        ASSERT_TRUE(QFile::link(outside, local));
        const TSampledRun run = RunSampled({QStringLiteral("--tries"), QStringLiteral("2"), QStringLiteral("--pause"),
                                            QStringLiteral("1"), row.url, dest.path()},
                                           60000);
        EXPECT_EQ(run.Code, 5) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(row.reason)) << run.Output.toStdString();
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), start);
        EXPECT_TRUE(QFileInfo(local).isSymLink());
    }
}
