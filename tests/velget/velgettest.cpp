// velget as a user runs it: whole jobs with retries, redirects and FTP directories.
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "peers/cuttingrelay.h"
#include "peers/fakeftpserver.h"
#include "peers/nginxpeer.h"
#include "peers/testca.h"
#include "peers/vsftpdpeer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int RunVelget(const QStringList &args, QByteArray *output = nullptr, const QString &certFile = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!certFile.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSL_CERT_FILE"), certFile);
        p.setProcessEnvironment(env);
    }
    p.start(qEnvironmentVariable("VEL_TEST_BIN") + QStringLiteral("/velget"), args);
    if (!p.waitForFinished(180000))
        p.kill();
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Relative paths and checksums of every file below root.
QMap<QString, QByteArray> Tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), FileSha256(path));
    }
    return files;
}
} // namespace

TEST(Velget, RetriesThroughDropsAndFollowsRedirects)
{
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    const QString source = nginx.Root() + QStringLiteral("/file.bin");
    ASSERT_TRUE(WriteRandomFile(source, 8 << 20, 4));
    QTemporaryDir dest;
    TCuttingRelay relay(nginx.Port(), 2 << 20, 3);
    QByteArray out;
    ASSERT_EQ(RunVelget({QStringLiteral("--pause"), QStringLiteral("1"),
                         QStringLiteral("http://127.0.0.1:%1/file.bin").arg(relay.Port()), dest.path()}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(FileSha256(dest.filePath(QStringLiteral("file.bin"))), FileSha256(source));
    EXPECT_GE(relay.Connections(), 4);

    QTemporaryDir moved;
    ASSERT_EQ(RunVelget({nginx.Url(QStringLiteral("/old")), moved.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(FileSha256(moved.filePath(QStringLiteral("file.bin"))), FileSha256(source));
    EXPECT_FALSE(QFile::exists(moved.filePath(QStringLiteral("old"))));
}

TEST(Velget, HttpsWithAPrivateCa)
{
    TTestCa ca;
    ASSERT_TRUE(ca.Make()) << ca.Error().toStdString();
    ASSERT_TRUE(ca.Issue(QStringLiteral("server"), QStringLiteral("DNS:localhost"))) << ca.Error().toStdString();
    TNginxPeer nginx;
    nginx.UseCertificate(ca.Path(QStringLiteral("server.pem")), ca.Path(QStringLiteral("server.key")));
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    const QString source = nginx.Root() + QStringLiteral("/file.bin");
    ASSERT_TRUE(WriteRandomFile(source, 2 << 20, 5));
    const QString byName = nginx.SecureUrl(QStringLiteral("/file.bin"), QStringLiteral("localhost"));
    struct Row {
        const char *name;
        QStringList args;
        QString certFile;   // SSL_CERT_FILE
        const char *refusal;   // empty: the download succeeds
    } rows[] = {
        {"--ca-file", {QStringLiteral("--ca-file"), ca.CaFile(), byName}, QString(), ""},
        {"SSL_CERT_FILE", {byName}, ca.CaFile(), ""},
        {"not trusted", {byName}, QString(), "Certificate check failed: unable to get local issuer certificate"},
        {"address not in the certificate", {QStringLiteral("--ca-file"), ca.CaFile(), nginx.SecureUrl(QStringLiteral("/file.bin"))},
         QString(), "Certificate check failed: IP address mismatch"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dest;
        QByteArray out;
        const QStringList args = QStringList({QStringLiteral("--tries"), QStringLiteral("2"), QStringLiteral("--pause"),
                                              QStringLiteral("1")}) + row.args + QStringList(dest.path());
        const int code = RunVelget(args, &out, row.certFile);
        if (*row.refusal) {
            EXPECT_EQ(code, 3) << out.toStdString();   // a refused certificate: no connection to use
            EXPECT_TRUE(out.contains(row.refusal)) << out.toStdString();
            EXPECT_FALSE(QFile::exists(dest.filePath(QStringLiteral("file.bin"))));
        } else {
            EXPECT_EQ(code, 0) << out.toStdString();
            EXPECT_EQ(FileSha256(dest.filePath(QStringLiteral("file.bin"))), FileSha256(source));
        }
    }
    EXPECT_EQ(RunVelget({QStringLiteral("--ca-file"), QStringLiteral("/nonexistent.pem"), byName}), 2);
}

TEST(Velget, FtpsAndFtpesWithAPrivateCa)
{
    TTestCa ca;
    ASSERT_TRUE(ca.Make()) << ca.Error().toStdString();
    ASSERT_TRUE(ca.Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost"))) << ca.Error().toStdString();
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer explicitTls, implicitTls;
    explicitTls.UseTls(ca.Path(QStringLiteral("server.pem")), ca.Path(QStringLiteral("server.key")), false);
    implicitTls.UseTls(ca.Path(QStringLiteral("server.pem")), ca.Path(QStringLiteral("server.key")), true);
    for (TVsftpdPeer *peer : {&explicitTls, &implicitTls}) {
        ASSERT_TRUE(peer->Start()) << peer->Error().toStdString();
        QDir().mkpath(peer->Root() + QStringLiteral("/tree/sub"));
        ASSERT_TRUE(WriteRandomFile(peer->Root() + QStringLiteral("/tree/a.bin"), 300000, 1));
        ASSERT_TRUE(WriteRandomFile(peer->Root() + QStringLiteral("/tree/sub/b.bin"), 1000, 2));
    }
    const QString ftpes = QStringLiteral("ftpes://127.0.0.1:%1/tree/").arg(explicitTls.Port());
    const QString ftps = QStringLiteral("ftps://localhost:%1/tree/a.bin").arg(implicitTls.Port());
    struct Row {
        const char *name;
        QStringList args;
        QStringList files;     // what the destination holds afterwards
        const char *refusal;   // empty: velget succeeds
        int code = 0;
    } rows[] = {
        // The jobs a directory expands into keep the scheme: the server takes nothing else.
        {"ftpes directory", {QStringLiteral("--recurse"), QStringLiteral("--ca-file"), ca.CaFile(), ftpes},
         {QStringLiteral("a.bin"), QStringLiteral("sub/b.bin")}, ""},
        {"ftps file, active", {QStringLiteral("--ca-file"), ca.CaFile(), ftps}, {QStringLiteral("a.bin")}, ""},
        {"ftps file, passive", {QStringLiteral("--passive"), QStringLiteral("--ca-file"), ca.CaFile(), ftps},
         {QStringLiteral("a.bin")}, ""},
        {"not trusted", {ftps}, {}, "Certificate check failed: unable to get local issuer certificate", 3},
        {"HTTP style FTP proxy", {QStringLiteral("--ftp-proxy"), QStringLiteral("127.0.0.1:9"), QStringLiteral("--ca-file"),
                                  ca.CaFile(), ftps},
         {}, "An ftps:// URL cannot go through the HTTP style FTP proxy", 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dest;
        QByteArray out;
        const int code = RunVelget(QStringList({QStringLiteral("--tries"), QStringLiteral("2"), QStringLiteral("--pause"),
                                                QStringLiteral("1")}) + row.args + QStringList(dest.path()), &out);
        EXPECT_EQ(code, row.code) << out.toStdString();
        EXPECT_TRUE(out.contains(row.refusal)) << out.toStdString();
        const QMap<QString, QByteArray> got = Tree(dest.path());
        EXPECT_EQ(got.keys(), row.files) << out.toStdString();
        for (const QString &file : row.files)
            EXPECT_EQ(got.value(file), FileSha256(explicitTls.Root() + QStringLiteral("/tree/") + file)) << file.toStdString();
    }
}

TEST(Velget, FtpDirectoryIsMirroredWithRecurse)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QString remote = ftp.Root() + QStringLiteral("/tree");
    QDir().mkpath(remote + QStringLiteral("/sub/deeper"));
    ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/a.bin"), 300000, 1));
    ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/sub/b.bin"), 1000, 2));
    ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/sub/deeper/c.txt"), 10, 3));
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/tree/").arg(ftp.Port());
    for (const bool passive : {false, true}) {
        SCOPED_TRACE(passive);
        QTemporaryDir dest;
        QStringList args = {QStringLiteral("--recurse"), url, dest.path()};
        if (passive)
            args.prepend(QStringLiteral("--passive"));
        QByteArray out;
        ASSERT_EQ(RunVelget(args, &out), 0) << out.toStdString();
        EXPECT_EQ(Tree(dest.path()), Tree(remote)) << out.toStdString();
    }
    QTemporaryDir flat;
    ASSERT_EQ(RunVelget({url, flat.path()}), 0);
    EXPECT_EQ(Tree(flat.path()).keys(), QStringList({QStringLiteral("a.bin")}));
}

TEST(Velget, FtpDirectoryGoesOnPastAFailingFile)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QString remote = ftp.Root() + QStringLiteral("/mixed");
    QDir().mkpath(remote);
    for (const char *name : {"a.bin", "bad,1.bin", "z.bin"})
        ASSERT_TRUE(WriteRandomFile(remote + QLatin1Char('/') + QLatin1String(name), 20000, 5));
    // Not world-readable: the server refuses it on every attempt.
    QFile(remote + QStringLiteral("/bad,1.bin")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTemporaryDir dest;
    QByteArray out;
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/mixed/").arg(ftp.Port());
    EXPECT_EQ(RunVelget({QStringLiteral("--tries"), QStringLiteral("2"), QStringLiteral("--pause"), QStringLiteral("1"),
                         url, dest.path()}, &out), 4)
        << out.toStdString();
    EXPECT_EQ(Tree(dest.path()).keys(), QStringList({QStringLiteral("a.bin"), QStringLiteral("z.bin")})) << out.toStdString();
    // the reason follows the whole URL, commas and all
    EXPECT_TRUE(out.contains(("velget: failed: " + url + "bad,1.bin: ").toUtf8())) << out.toStdString();
    EXPECT_FALSE(out.contains("bad,1.bin: 1.bin")) << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("velget: 1 download failed")) << out.toStdString();
}

TEST(Velget, SilentFtpServerTimesOutWithAReason)
{
    // The kernel accepts the connection; nothing is ever said on it.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &len);
    QTemporaryDir dest;
    QByteArray out;
    EXPECT_EQ(RunVelget({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--tries"), QStringLiteral("1"),
                         QStringLiteral("--pause"), QStringLiteral("1"),
                         QStringLiteral("ftp://127.0.0.1:%1/f.bin").arg(ntohs(sa.sin_port)), dest.path()}, &out), 3)
        << out.toStdString();
    EXPECT_TRUE(out.contains("failed: ftp://127.0.0.1") && out.toLower().contains("timed out")) << out.toStdString();

    // what it prints may end up in a shared log: a password in the URL is never shown
    EXPECT_EQ(RunVelget({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--tries"), QStringLiteral("1"),
                         QStringLiteral("--pause"), QStringLiteral("1"),
                         QStringLiteral("ftp://bob:s3cret@127.0.0.1:%1/f.bin").arg(ntohs(sa.sin_port)), dest.path()}, &out), 3)
        << out.toStdString();
    EXPECT_TRUE(out.contains("failed: ftp://bob:***@127.0.0.1")) << out.toStdString();
    EXPECT_FALSE(out.contains("s3cret")) << out.toStdString();
    ::close(listener);
}

// A server whose folders never end: the walk stops with a reason for the folder it did not list,
// and the files found on the way arrive.
TEST(Velget, EndlessFtpFoldersEndWithAReason)
{
    struct TCase { const char *Name; bool TrackDirectory; int Files; QString Failed; const char *Reason; };
    const TCase cases[] = {
        {"every folder holds another", true, 33, QStringLiteral("/top/") + QStringLiteral("sub/").repeated(33),
         "more than 32 folder levels below"},
        {"every folder is the same folder", false, 1, QStringLiteral("/top/sub/"), "Not listing / again"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer server;
        server.TrackDirectory = c.TrackDirectory;
        server.Listing = [](const QByteArray &, const QByteArray &) {
            return QByteArray("drwxr-xr-x 2 u g 0 Jan 01 2020 sub\r\n-rw-r--r-- 1 u g 5 Jan 01 2020 f.txt\r\n");
        };
        server.DataChunks = {"hello"};
        QTemporaryDir dest;
        const QString base = QStringLiteral("ftp://127.0.0.1:%1").arg(server.Port());
        QProcess velget;
        velget.setProcessChannelMode(QProcess::MergedChannels);
        velget.start(qEnvironmentVariable("VEL_TEST_BIN") + QStringLiteral("/velget"),
                     {QStringLiteral("--passive"), QStringLiteral("--recurse"), QStringLiteral("--pause"), QStringLiteral("1"),
                      base + QStringLiteral("/top/"), dest.path()});
        // The server answers from this event loop.
        ASSERT_TRUE(WaitUntil([&] { return velget.state() == QProcess::NotRunning; }, 180000));
        const QByteArray out = velget.readAll();
        EXPECT_EQ(velget.exitCode(), 4) << out.toStdString();
        EXPECT_TRUE(out.contains(("velget: failed: " + base + c.Failed + ": ").toUtf8())) << out.toStdString();
        EXPECT_TRUE(out.contains(c.Reason)) << out.toStdString();
        EXPECT_TRUE(out.trimmed().endsWith("velget: 1 download failed")) << out.toStdString();
        int files = 0;
        for (const QString &path : Tree(dest.path()).keys())
            files += path.endsWith(QLatin1String("f.txt"));
        EXPECT_EQ(files, c.Files);
    }
}
