// Jobs run end to end: the queue, its engine and real transfer runners against real servers
// on loopback (FTP servers, FTP and HTTP proxies, nginx behind a cutting relay).
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "options/inifile.h"
#include "peers/cuttingrelay.h"
#include "peers/fakeftpserver.h"
#include "peers/ftpproxypeer.h"
#include "peers/nginxpeer.h"
#include "peers/pyftpdpeer.h"
#include "peers/squidpeer.h"
#include "peers/testca.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"
#include "queue/engine/queueengine.h"
#include "queue/queue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
constexpr int kWait = 120000;

struct TLogLines : TQueueLog
{
    QStringList Lines;
    void Addline(TLogKind kind, const QString &text) override { Lines << QString::number(int(kind)) + QLatin1Char(' ') + text; }
    void JobLine(TLogKind kind, int, const QString &url, const QString &message) override
    {
        Lines << QString::number(int(kind)) + QLatin1Char(' ') + url + QLatin1Char(',') + message;
    }
};

void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Relative path -> sha256 of every file under root; the queue's description file is not content.
QMap<QString, QByteArray> Tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() != QLatin1String("files.bbs"))
            files.insert(QDir(root).relativeFilePath(path), FileSha256(path));
    }
    return files;
}

int LineCount(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : -1;
}

// A queue with its engine over a home of its own; the engine makes real transfer runners.
class TQueueRun
{
public:
    TQueueRun()
    {
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        TClock::SetScale(0.01);
        Settings = std::make_unique<TIniFile>(Home.filePath(QStringLiteral("velmdi.ini")));
        const QString proxies = QStringLiteral("proxies");
        Settings->WriteInteger(proxies, QStringLiteral("Loglines_Value"), 0);
        // Time-outs are scaled too: keep them far above any pause a loaded machine makes.
        Settings->WriteInteger(proxies, QStringLiteral("GetDataTimeout_Value"), 6000);
        Settings->WriteInteger(proxies, QStringLiteral("ConTimeout_Value"), 6000);
        Queue = std::make_unique<TQueue>(Settings.get());
        Queue->SetLog(&Log);
        Engine = std::make_unique<TQueueEngine>(Queue.get(), Settings.get());
        Engine->SetDlActive(3);
        QObject::connect(Queue.get(), &TQueue::OnItemAdded, [this](int row) { Added << Queue->Item(row).URL; });
        QObject::connect(Queue.get(), &TQueue::OnItemChanged, [this](int row) { Urls << Queue->Item(row).URL; });
    }
    ~TQueueRun()
    {
        Engine.reset();
        Queue.reset();
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }

    void SetProxy(const QString &site, quint16 port, int type)
    {
        const QString proxies = QStringLiteral("proxies");
        Settings->WriteBool(proxies, QStringLiteral("EnableFTPproxy_Checked"), true);
        Settings->WriteString(proxies, QStringLiteral("FTPproxySite_Text"), site);
        Settings->WriteInteger(proxies, QStringLiteral("FTPproxyPort_Value"), port);
        Settings->WriteInteger(proxies, QStringLiteral("FTPproxyType_ItemIndex"), type);
    }

    // Runs the queue until every job has completed (a completed job leaves the queue).
    bool RunToEmpty()
    {
        Engine->Start();
        return WaitUntil([&] { return Queue->Count() == 0; }, kWait);
    }
    // The queue log and the logs of the jobs still there, for failure messages.
    std::string Trace() const
    {
        QStringList lines = Log.Lines;
        for (int row = 0; row < Queue->Count(); ++row)
            lines << QStringLiteral("--- job ") + Queue->Item(row).URL << Engine->JobLog(row);
        return lines.join(QLatin1Char('\n')).toStdString();
    }
    QStringList Completed() const { return Log.Lines.filter(QStringLiteral(" complete: ")); }
    QString Dest() const { return Home.path() + QStringLiteral("/dl"); }

    QTemporaryDir Home;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TQueue> Queue;
    std::unique_ptr<TQueueEngine> Engine;
    TLogLines Log;
    QStringList Added;   // URL of every job added, in order
    QStringList Urls;    // URL of a job after each change of its row
};

class QueueFtp : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (Vsftpd()) {
            VEL_NEEDS_ROOT("vsftpd");
            FPeer = std::make_unique<TVsftpdPeer>();
        } else
            FPeer = std::make_unique<TPyftpdPeer>();
        ASSERT_TRUE(FPeer->Start()) << FPeer->Error().toStdString();
    }
    bool Vsftpd() const { return QLatin1String(GetParam()) == QLatin1String("vsftpd"); }
    QString AnonUrl(const QString &path) const { return QStringLiteral("ftp://127.0.0.1:%1%2").arg(FPeer->Port()).arg(path); }
    QString UserUrl(const QString &path) const
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3%4").arg(FPeer->User(), FPeer->Password()).arg(FPeer->Port()).arg(path);
    }
    // What the user's session writes must belong to that user on vsftpd.
    void GiveToUser(const QString &path)
    {
        if (Vsftpd())
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), FPeer->User() + QLatin1Char(':'), path});
    }
    int AddUpload(const QString &local, const QString &remoteDir, bool isDir, bool resume)
    {
        return Q.Queue->AddUpload(nullptr, QStringLiteral("127.0.0.1"), FPeer->User(), FPeer->Password(), FPeer->Port(),
                                  local, remoteDir, isDir, resume);
    }

    std::unique_ptr<TFtpServerPeer> FPeer;
    TQueueRun Q;
};

TEST_P(QueueFtp, SingleFileResumesThePartialLocalFile)
{
    const QString original = FPeer->Root() + QStringLiteral("/big file.bin");
    ASSERT_TRUE(WriteRandomFile(original, 3 << 20, 21));
    const QString local = Q.Dest() + QStringLiteral("/big file.bin");
    QDir().mkpath(Q.Dest());
    ASSERT_TRUE(QFile::copy(original, local));
    ASSERT_TRUE(QFile(local).resize(1 << 20));
    ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/big file.bin")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(FileSha256(local), FileSha256(original));
    EXPECT_EQ(Q.Completed().size(), 1) << Q.Trace();
    // Only the missing 2 MiB crossed the wire, with the 4096 bytes of overlap that prove the
    // partial file is the start of this one (plus the listing).
    EXPECT_GE(Q.Engine->Traffic().TotalReceived, quint64((2 << 20) + 4096));
    EXPECT_LT(Q.Engine->Traffic().TotalReceived, quint64((2 << 20) + 2 * 4096));
}

// A directory job becomes one job per entry (per subdirectory too with Recurse); each runs and
// the local tree ends up as the remote one.
TEST_P(QueueFtp, DirectoryMirrorsTheRemoteTreeWithAndWithoutRecurse)
{
    const QString remote = FPeer->Root() + QStringLiteral("/tree");
    Write(remote + QStringLiteral("/a.txt"), "alpha\r\nline\n");
    ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/b.bin"), 300000, 2));
    Write(remote + QStringLiteral("/sub/c.txt"), "c");
    QDir().mkpath(remote + QStringLiteral("/sub/deeper"));
    ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/sub/deeper/d.bin"), 70000, 3));
    Write(remote + QStringLiteral("/empty.dat"), "");

    for (const bool recurse : {false, true}) {
        SCOPED_TRACE(recurse ? "recurse" : "flat");
        TQueueRun q;
        TransferParams params;
        params.Recurse = recurse;
        ASSERT_GE(q.Queue->Addurl(&params, AnonUrl(QStringLiteral("/tree/")), q.Dest(), QString()), 0);
        ASSERT_TRUE(q.RunToEmpty()) << q.Trace();
        QMap<QString, QByteArray> expected = Tree(remote);
        if (!recurse) {
            expected.remove(QStringLiteral("sub/c.txt"));
            expected.remove(QStringLiteral("sub/deeper/d.bin"));
        }
        EXPECT_EQ(Tree(q.Dest()), expected) << q.Trace();
        // The directory job, one job per file, and with Recurse one per directory but the
        // deepest: a directory holding one file fetches it itself.
        EXPECT_EQ(q.Added.size(), recurse ? 1 + 4 + 2 : 1 + 3) << q.Added.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_P(QueueFtp, MaskDownloadsOnlyTheMatchingFiles)
{
    Write(FPeer->Root() + QStringLiteral("/m/one.txt"), "1");
    Write(FPeer->Root() + QStringLiteral("/m/two.txt"), "22");
    Write(FPeer->Root() + QStringLiteral("/m/three.bin"), "333");
    Write(FPeer->Root() + QStringLiteral("/m/txt"), "4444");
    ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/m/*.txt")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    const QMap<QString, QByteArray> expected{{QStringLiteral("one.txt"), FileSha256(FPeer->Root() + QStringLiteral("/m/one.txt"))},
                                             {QStringLiteral("two.txt"), FileSha256(FPeer->Root() + QStringLiteral("/m/two.txt"))}};
    EXPECT_EQ(Tree(Q.Dest()), expected) << Q.Trace();
}

// A file resumed over a partial remote copy, a directory sent whole over stale remote copies, and
// a file into a remote directory that does not exist yet: three upload jobs in one queue.
TEST_P(QueueFtp, UploadsFilesAndDirectoriesWithAndWithoutResume)
{
    const QString up = Q.Home.path() + QStringLiteral("/up");
    QDir().mkpath(up + QStringLiteral("/dir"));
    ASSERT_TRUE(WriteRandomFile(up + QStringLiteral("/resumed.bin"), 2 << 20, 31));
    ASSERT_TRUE(WriteRandomFile(up + QStringLiteral("/dir/one.bin"), 500000, 32));
    ASSERT_TRUE(WriteRandomFile(up + QStringLiteral("/dir/two.dat"), 1000, 33));
    ASSERT_TRUE(WriteRandomFile(up + QStringLiteral("/new.bin"), 40000, 34));

    const QString home = FPeer->UserRoot();
    QDir().mkpath(home + QStringLiteral("/r"));
    ASSERT_TRUE(QFile::copy(up + QStringLiteral("/resumed.bin"), home + QStringLiteral("/r/resumed.bin")));
    ASSERT_TRUE(QFile(home + QStringLiteral("/r/resumed.bin")).resize(700000));
    Write(home + QStringLiteral("/d/two.dat"), QByteArray(5000, 'x'));   // longer than the new copy
    GiveToUser(home);

    ASSERT_GE(AddUpload(up + QStringLiteral("/resumed.bin"), QStringLiteral("/r"), false, true), 0) << Q.Trace();
    ASSERT_GE(AddUpload(up + QStringLiteral("/dir"), QStringLiteral("/d/"), true, false), 0) << Q.Trace();
    ASSERT_GE(AddUpload(up + QStringLiteral("/new.bin"), QStringLiteral("/missing"), false, true), 0) << Q.Trace();
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();

    EXPECT_EQ(FileSha256(home + QStringLiteral("/r/resumed.bin")), FileSha256(up + QStringLiteral("/resumed.bin")));
    EXPECT_EQ(Tree(home + QStringLiteral("/d")), Tree(up + QStringLiteral("/dir"))) << Q.Trace();
    EXPECT_EQ(FileSha256(home + QStringLiteral("/missing/new.bin")), FileSha256(up + QStringLiteral("/new.bin"))) << Q.Trace();
    EXPECT_EQ(Q.Completed().size(), 3) << Q.Trace();
    // The resumed file sent only its tail, the others went whole (the rest is command lines).
    const quint64 payload = (2 << 20) - 700000 + 500000 + 1000 + 40000;
    EXPECT_GE(Q.Engine->Traffic().TotalSent, payload);
    // A data connection that the server drops once (pyftpdlib in active mode, now and then)
    // sends one of the whole files again; a resumed file that went whole would add 700,000.
    EXPECT_LT(Q.Engine->Traffic().TotalSent, payload + 16384 + 500000 + 40000 + 1000) << Q.Trace();
}

// "HTTP style": the job goes to squid as an HTTP request for the ftp:// URL.
TEST_P(QueueFtp, HttpStyleProxyFetchesThroughSquid)
{
    VEL_NEEDS_ROOT("squid");
    TSquidPeer squid;
    ASSERT_TRUE(squid.Start()) << squid.Error().toStdString();
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/via.bin"), 1 << 20, 41));
    Q.SetProxy(QStringLiteral("127.0.0.1"), squid.Port(), 0);
    ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/via.bin")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(FileSha256(Q.Dest() + QStringLiteral("/via.bin")), FileSha256(FPeer->Root() + QStringLiteral("/via.bin")));
    EXPECT_EQ(squid.AccessLog().filter(AnonUrl(QStringLiteral("/via.bin"))).size(), 1) << squid.AccessLog().join('\n').toStdString();
}

// proxyUserSite: "USER anonymous@127.0.0.1:port" to ftp-proxy, which relays to the server.
TEST_P(QueueFtp, UserSiteProxyRelaysToTheServer)
{
    TFtpProxyPeer proxy;
    ASSERT_TRUE(proxy.Start(FPeer->Port())) << proxy.Error().toStdString();
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/relayed.bin"), 1 << 20, 51));
    Q.SetProxy(QStringLiteral("127.0.0.1"), proxy.Port(), 6);
    ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/relayed.bin")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(FileSha256(Q.Dest() + QStringLiteral("/relayed.bin")), FileSha256(FPeer->Root() + QStringLiteral("/relayed.bin")));
    QFile log(proxy.Dir() + QStringLiteral("/ftp-proxy.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("127.0.0.1")) << "the job did not go through the proxy";
}

// A file found by listing its directory, whose transfer then fails: the next attempt logs in
// afresh and must look for it in the same directory, not in the login directory.
TEST(QueueFtpRetry, AttemptAfterAFailedFetchReturnsToTheFilesDirectory)
{
    TQueueRun q;
    TFakeFtpServer server;
    server.DataChunks = {"-rw-r--r-- 1 u g 5 Jan 01 2020 f.bin\r\n"};
    server.On("RETR", "451 Local error in processing.\r\n", 1);
    ASSERT_GE(q.Queue->Addurl(nullptr, QStringLiteral("ftp://127.0.0.1:%1/pub/sub/f.bin").arg(server.Port()), q.Dest(), QString()), 0);
    ASSERT_TRUE(q.RunToEmpty()) << q.Trace() << server.Raw.toStdString();
    EXPECT_EQ(server.Count("RETR"), 2);
    EXPECT_EQ(server.Count("CWD /pub/sub"), server.Sessions) << server.Raw.toStdString();
}

// Files of the same names in two directories, fetched alternately by the user's jobs, with
// anonymous jobs in between: a finished job's login serves the next job of the same account,
// every job reads its own directory, and no job takes another account's connection. (Real
// time here: a kept connection waits 15 s, not a scaled 150 ms a loaded machine may outlast.)
TEST_P(QueueFtp, JobsOfOneAccountShareLoginsAcrossDirectories)
{
    constexpr int kFiles = 8;
    TClock::SetScale(1);
    for (const QString dir : {QStringLiteral("/d1"), QStringLiteral("/d2")})
        QDir().mkpath(FPeer->UserRoot() + dir);
    QDir().mkpath(FPeer->Root() + QStringLiteral("/a"));
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(WriteRandomFile(FPeer->UserRoot() + QStringLiteral("/d1/f%1.bin").arg(i), 20000 + i, 100 + i));
        ASSERT_TRUE(WriteRandomFile(FPeer->UserRoot() + QStringLiteral("/d2/f%1.bin").arg(i), 30000 + i, 200 + i));
    }
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/a/f0.bin"), 5000, 300));
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/a/f1.bin"), 6000, 301));
    QStringList jobLines;
    QObject::connect(Q.Engine.get(), &TQueueEngine::OnJobLogLine, [&](int, const QString &line) { jobLines << line; });
    for (int i = 0; i < kFiles; ++i) {
        for (const QString dir : {QStringLiteral("d1"), QStringLiteral("d2")}) {
            const QString path = QLatin1Char('/') + dir + QStringLiteral("/f%1.bin").arg(i);
            ASSERT_GE(Q.Queue->Addurl(nullptr, UserUrl(path), Q.Dest() + QLatin1Char('/') + dir, QString()), 0);
        }
        if (i < 2)
            ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/a/f%1.bin").arg(i)), Q.Dest() + QStringLiteral("/a"), QString()), 0);
    }
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    for (const QString dir : {QStringLiteral("d1"), QStringLiteral("d2")})
        EXPECT_EQ(Tree(Q.Dest() + QLatin1Char('/') + dir), Tree(FPeer->UserRoot() + QLatin1Char('/') + dir)) << dir.toStdString();
    EXPECT_EQ(Tree(Q.Dest() + QStringLiteral("/a")), Tree(FPeer->Root() + QStringLiteral("/a")));
    const std::string log = jobLines.join(QLatin1Char('\n')).toStdString();
    // At most one login per job running at once (the queue runs 3).
    EXPECT_LE(jobLines.filter(QStringLiteral("USER velftp")).size(), 3) << log;
    EXPECT_GE(jobLines.filter(QStringLiteral("USER anonymous")).size(), 1) << log;
    EXPECT_GE(jobLines.filter(QStringLiteral("(logged-in connection kept from an earlier download)")).size(), 2 * kFiles - 3) << log;
}

// The jobs a directory job makes take their entries from its listing instead of listing each
// name: one LIST in all, every file byte for byte. (Real time here: a shared listing lives 30 s.)
TEST_P(QueueFtp, DirectoryJobsTakeTheirEntriesFromTheDirectoryListing)
{
    constexpr int kFiles = 20;
    TClock::SetScale(1);
    QDir().mkpath(FPeer->Root() + QStringLiteral("/many"));
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/many/f%1.bin").arg(i), 1000 + 37 * i, 400 + i));
    QStringList jobLines;
    QObject::connect(Q.Engine.get(), &TQueueEngine::OnJobLogLine, [&](int, const QString &line) { jobLines << line; });
    ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/many/")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(Tree(Q.Dest()), Tree(FPeer->Root() + QStringLiteral("/many")));
    const std::string log = jobLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Q.Added.size(), 1 + kFiles);
    EXPECT_EQ(jobLines.filter(QRegularExpression(QStringLiteral("^LIST"))).size(), 1) << log;
    EXPECT_EQ(jobLines.filter(QStringLiteral("from an earlier listing of the directory")).size(), kFiles) << log;
}

// Jobs queued one per file URL of a folder: the first to log in lists the whole folder once for
// them all instead of each listing its name (at most one such listing per job running at once).
// A name the folder's listing does not show (vsftpd leaves dot files out) is listed alone.
TEST_P(QueueFtp, FileJobsOfOneFolderShareOneListingOfIt)
{
    constexpr int kFiles = 12;
    TClock::SetScale(1);
    const QString remote = FPeer->Root() + QStringLiteral("/folder");
    QDir().mkpath(remote);
    QStringList names{QStringLiteral(".hidden.bin")};
    for (int i = 0; i < kFiles; ++i)
        names << QStringLiteral("f%1.bin").arg(i);
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(WriteRandomFile(remote + QLatin1Char('/') + names[i], 3000 + 101 * i, 600 + i));
    QStringList jobLines;
    QObject::connect(Q.Engine.get(), &TQueueEngine::OnJobLogLine, [&](int, const QString &line) { jobLines << line; });
    for (const QString &name : names)
        ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QStringLiteral("/folder/") + name), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(Tree(Q.Dest()), Tree(remote));
    const std::string log = jobLines.join(QLatin1Char('\n')).toStdString();
    const qsizetype folderLists = jobLines.filter(QRegularExpression(QStringLiteral("^LIST$"))).size();
    EXPECT_GE(folderLists, 1) << log;
    EXPECT_LE(folderLists, 3) << log;
    EXPECT_EQ(jobLines.filter(QRegularExpression(QStringLiteral("^LIST f"))).size(), 0) << log;
    EXPECT_GE(jobLines.filter(QStringLiteral("from an earlier listing of the directory")).size(), kFiles) << log;
}

// A file that changes on the server between the directory's listing and its own job: now
// shorter, its first attempt ends short of the listed size and the next one lists afresh; now
// longer, it arrives whole at once. Either way it ends as the server's current content.
TEST_P(QueueFtp, FilesChangedAfterTheDirectoryListingEndAsTheServersContent)
{
    TClock::SetScale(1);
    Q.Settings->WriteInteger(QStringLiteral("proxies"), QStringLiteral("Conpause_Value"), 1);
    const struct { const char *dir; int before, after, retrs; } cases[] = {
        {"shorter", 30000, 12000, 2},
        {"longer", 10000, 45000, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        const QString remote = FPeer->Root() + QLatin1Char('/') + QLatin1String(c.dir);
        QDir().mkpath(remote);
        ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/f.bin"), c.before, 500));
        ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/same.bin"), 20000, 502));   // one file alone would be fetched by the directory job
        bool changed = false;
        const QMetaObject::Connection change = QObject::connect(Q.Queue.get(), &TQueue::OnItemAdded, [&](int) {
            if (!changed && Q.Added.last().endsWith(QLatin1String("/f.bin"))) {
                changed = true;
                ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/f.bin"), c.after, 501));
            }
        });
        QStringList jobLines;
        const QMetaObject::Connection log = QObject::connect(Q.Engine.get(), &TQueueEngine::OnJobLogLine,
                                                             [&](int, const QString &line) { jobLines << line; });
        const QString dest = Q.Dest() + QLatin1Char('/') + QLatin1String(c.dir);
        ASSERT_GE(Q.Queue->Addurl(nullptr, AnonUrl(QLatin1Char('/') + QLatin1String(c.dir) + QLatin1Char('/')), dest, QString()), 0);
        ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
        QObject::disconnect(change);
        QObject::disconnect(log);
        const std::string trace = jobLines.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(changed);
        EXPECT_EQ(Tree(dest), Tree(remote)) << trace;
        EXPECT_EQ(jobLines.filter(QStringLiteral("from an earlier listing of the directory: f.bin")).size(), 1) << trace;
        // No retries on the stale size until the shared listing expires.
        EXPECT_EQ(jobLines.filter(QRegularExpression(QStringLiteral("^RETR f\\.bin"))).size(), c.retrs) << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, QueueFtp, ::testing::Values("vsftpd", "pyftpdlib"));

// The same over TLS (ftpes://, vsftpd taking nothing but TLS, data connections tied to the
// control connection's session): the folder's listing is shared, so no job lists its own name,
// and a secured login with its TLS session serves the next job. (Real time here.)
TEST(QueueFtps, FileJobsOfOneFolderShareOneListingOfIt)
{
    constexpr int kFiles = 10;
    TQueueRun q;
    TClock::SetScale(1);   // a shared listing lives 30 s; TLS logins would outlast a scaled one
    TTestCa ca;
    ASSERT_TRUE(ca.MakeForLoopback()) << ca.Error().toStdString();
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer peer;
    peer.UseTls(ca.ServerCert(), ca.ServerKey(), false);
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    const QString remote = peer.UserRoot() + QStringLiteral("/pub");
    QDir().mkpath(remote);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(WriteRandomFile(remote + QStringLiteral("/f%1.bin").arg(i), 2000 + 53 * i, 700 + i));
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), peer.User() + QLatin1Char(':'), peer.UserRoot()});
    q.Settings->WriteString(QStringLiteral("Options"), QStringLiteral("TrustFile_Text"), ca.CaFile());
    QStringList jobLines;
    QObject::connect(q.Engine.get(), &TQueueEngine::OnJobLogLine, [&](int, const QString &line) { jobLines << line; });
    const QString base = QStringLiteral("ftpes://%1:%2@127.0.0.1:%3/pub/").arg(peer.User(), peer.Password()).arg(peer.Port());
    for (int i = 0; i < kFiles; ++i)
        ASSERT_GE(q.Queue->Addurl(nullptr, base + QStringLiteral("f%1.bin").arg(i), q.Dest(), QString()), 0);
    ASSERT_TRUE(q.RunToEmpty()) << q.Trace();
    EXPECT_EQ(Tree(q.Dest()), Tree(remote));
    const std::string log = jobLines.join(QLatin1Char('\n')).toStdString();
    const qsizetype folderLists = jobLines.filter(QRegularExpression(QStringLiteral("^LIST$"))).size();
    EXPECT_GE(folderLists, 1) << log;
    EXPECT_LE(folderLists, 3) << log;
    EXPECT_EQ(jobLines.filter(QRegularExpression(QStringLiteral("^LIST f"))).size(), 0) << log;
    EXPECT_EQ(jobLines.filter(QStringLiteral("from an earlier listing of the directory")).size(), kFiles) << log;
    EXPECT_LE(jobLines.filter(QStringLiteral("AUTH TLS")).size(), 3) << log;
    EXPECT_GE(jobLines.filter(QStringLiteral("(logged-in connection kept from an earlier download)")).size(), kFiles - 3) << log;
}

// Kept connections that are no longer there: one the server closes as the next job sends its
// first command, and one it closes while it waits. Each next job logs in afresh and completes,
// and a job of another account logs in for itself. (Real time while the jobs run, so that a
// kept connection waits 15 s for the next; a loaded machine may outlast a scaled life.)
TEST(QueueFtpKept, ClosedKeptConnectionsGiveWayToAFreshLogin)
{
    TQueueRun q;
    TClock::SetScale(1);
    q.Engine->SetDlActive(1);
    TFakeFtpServer server;
    server.DataChunks = {"-rw-r--r-- 1 u g 5 Jan 01 2020 f.bin\r\n"};
    server.On("CWD", "250 ok\r\n", 1);
    server.CloseOn("CWD", 1);   // the second job's CWD, on the kept connection
    const auto add = [&](const QString &account, const QString &dir) {
        return q.Queue->Addurl(nullptr, QStringLiteral("ftp://") + account + QStringLiteral("127.0.0.1:%1/%2/f.bin").arg(server.Port()).arg(dir),
                               q.Dest() + QLatin1Char('/') + dir, QString());
    };
    for (const char *dir : {"p1", "p2", "p3"})
        ASSERT_GE(add(QString(), QLatin1String(dir)), 0);
    ASSERT_TRUE(q.RunToEmpty()) << q.Trace() << server.Raw.toStdString();
    EXPECT_EQ(server.Sessions, 2) << server.Raw.toStdString();
    EXPECT_EQ(server.Count("CWD /p2"), 2) << server.Raw.toStdString();
    EXPECT_EQ(server.Count("CWD /p3"), 1) << server.Raw.toStdString();

    ASSERT_GE(add(QStringLiteral("other:secret@"), QStringLiteral("p4")), 0);
    ASSERT_TRUE(q.RunToEmpty()) << q.Trace() << server.Raw.toStdString();
    EXPECT_EQ(server.Sessions, 3);
    EXPECT_EQ(server.Count("USER other"), 1);

    server.DropControl();
    ASSERT_TRUE(WaitUntil([&] { return q.Engine->FtpSessions()->Count() == 0; }, kWait));
    ASSERT_GE(add(QStringLiteral("other:secret@"), QStringLiteral("p5")), 0);
    ASSERT_TRUE(q.RunToEmpty()) << q.Trace() << server.Raw.toStdString();
    EXPECT_EQ(server.Sessions, 4);
    for (const char *dir : {"p1", "p2", "p3", "p4", "p5"})
        EXPECT_TRUE(QFile::exists(q.Dest() + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/f.bin"))) << dir;
    // Left unused, the last one ends politely: its life is scaled down now and applies when
    // the pool next looks (at most the real life after the first connection was kept).
    TClock::SetScale(0.001);
    EXPECT_TRUE(WaitUntil([&] { return server.HasCommand("QUIT"); }, kWait)) << server.Raw.toStdString();
    EXPECT_EQ(q.Engine->FtpSessions()->Count(), 0);
}

// Jobs for one directory, one after another: a kept connection that is there already goes
// on without CWD and PWD; when it turns out dead at its first command, the job logs in afresh.
// (Real time here, so that the connection waits long enough between the jobs.)
TEST(QueueFtpKept, ConnectionInTheJobsDirectoryStaysThere)
{
    TQueueRun q;
    TClock::SetScale(1);
    q.Settings->WriteInteger(QStringLiteral("proxies"), QStringLiteral("Conpause_Value"), 1);
    TFakeFtpServer server;
    server.DataChunks = {"-rw-r--r-- 1 u g 5 Jan 01 2020 f.bin\r\n"};
    server.On("TYPE", "200 ok\r\n", 3);   // the first job's
    server.CloseOn("TYPE", 1);             // the second job's first command, on the kept connection
    QStringList jobLines;
    QObject::connect(q.Engine.get(), &TQueueEngine::OnJobLogLine, [&](int, const QString &line) { jobLines << line; });
    for (const char *dest : {"d1", "d2", "d3", "d4"}) {
        ASSERT_GE(q.Queue->Addurl(nullptr, QStringLiteral("ftp://127.0.0.1:%1/p1/f.bin").arg(server.Port()),
                                  q.Dest() + QLatin1Char('/') + QLatin1String(dest), QString()), 0);
        ASSERT_TRUE(q.RunToEmpty()) << q.Trace() << server.Raw.toStdString();
        EXPECT_TRUE(QFile::exists(q.Dest() + QLatin1Char('/') + QLatin1String(dest) + QStringLiteral("/f.bin"))) << dest;
    }
    EXPECT_EQ(server.Sessions, 2) << server.Raw.toStdString();
    EXPECT_EQ(server.Count("CWD /p1"), 2) << server.Raw.toStdString();
    EXPECT_EQ(server.Count("PWD"), 2) << server.Raw.toStdString();
    EXPECT_EQ(server.Count("RETR"), 4) << server.Raw.toStdString();
    EXPECT_EQ(jobLines.filter(QStringLiteral("logging in afresh")).size(), 1) << jobLines.join(QLatin1Char('\n')).toStdString();
}

// HTTP jobs through the queue against nginx.
class QueueHttp : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FNginx.Start()) << FNginx.Error().toStdString(); }
    TNginxPeer FNginx;
    TQueueRun Q;
};

TEST_F(QueueHttp, LargeFileSurvivesSeveralCutsAndRedirectChainRenamesTheJob)
{
    const QString big = FNginx.Root() + QStringLiteral("/big.bin");
    ASSERT_TRUE(WriteRandomFile(big, 50 << 20, 61));
    ASSERT_TRUE(WriteRandomFile(FNginx.Root() + QStringLiteral("/file.bin"), 100000, 62));
    TCuttingRelay relay(FNginx.Port(), 7 << 20, 4);
    const QString bigUrl = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(relay.Port());
    ASSERT_GE(Q.Queue->Addurl(nullptr, bigUrl, Q.Dest(), QString()), 0);
    // /older answers 302 to /old, which answers 301 to /file.bin.
    ASSERT_GE(Q.Queue->Addurl(nullptr, FNginx.Url(QStringLiteral("/older")), Q.Dest(), QString()), 0);
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();

    EXPECT_EQ(FileSha256(Q.Dest() + QStringLiteral("/big.bin")), FileSha256(big));
    EXPECT_GE(relay.Connections(), 5);
    EXPECT_EQ(FileSha256(Q.Dest() + QStringLiteral("/file.bin")), FileSha256(FNginx.Root() + QStringLiteral("/file.bin")));
    EXPECT_FALSE(QFile::exists(Q.Dest() + QStringLiteral("/older")));
    EXPECT_FALSE(QFile::exists(Q.Dest() + QStringLiteral("/old")));
    EXPECT_TRUE(Q.Urls.contains(FNginx.Url(QStringLiteral("/file.bin")))) << Q.Trace();
    EXPECT_EQ(Q.Completed().filter(FNginx.Url(QStringLiteral("/file.bin"))).size(), 1) << Q.Trace();
}

// Every completed download adds one line to each catalogue file, also when the files already
// hold records (appended in place, never one file ahead of the other).
TEST_F(QueueHttp, CompletionsAppendToBothCatalogueFiles)
{
    const QString catalogue = Q.Home.path() + QStringLiteral("/Downloaded files/");
    Write(catalogue + QStringLiteral("veldl.lst"), "/old/one\r\n/old/two\r\n");
    Write(catalogue + QStringLiteral("veldl.url"), "http://x/one\r\nhttp://x/two\r\n");
    Q.Engine->SetDlActive(5);
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("/f%1.bin").arg(i);
        ASSERT_TRUE(WriteRandomFile(FNginx.Root() + name, 1000 + i, 70 + i));
        ASSERT_GE(Q.Queue->Addurl(nullptr, FNginx.Url(name), Q.Dest(), QString()), 0);
    }
    ASSERT_TRUE(Q.RunToEmpty()) << Q.Trace();
    EXPECT_EQ(LineCount(catalogue + QStringLiteral("veldl.lst")), 14);
    EXPECT_EQ(LineCount(catalogue + QStringLiteral("veldl.url")), 14);
    QFile urls(catalogue + QStringLiteral("veldl.url"));
    ASSERT_TRUE(urls.open(QIODevice::ReadOnly));
    const QByteArray text = urls.readAll();
    EXPECT_TRUE(text.startsWith("http://x/one\r\nhttp://x/two\r\n"));
    EXPECT_TRUE(text.contains(FNginx.Url(QStringLiteral("/f11.bin")).toUtf8()));
}

// Against a peer that sends without end, each attempt of a queued job stops at a bound with its
// reason and the next follows by the retry rule; from the end of the first attempt on, the
// engine's memory stays flat. Six seconds per case rather than half a minute: at this clock they
// hold many attempts, and a leak of the old kind (megabytes per second) shows within them.
TEST(QueueEndless, EachAttemptEndsWithItsReasonInFlatMemory)
{
    QByteArray listing;
    for (int i = 0; i < 100; ++i)
        listing += "-rw-r--r-- 1 u g 5 Jan 01 2020 file" + QByteArray::number(i) + ".bin\r\n";
    struct TCase { const char *Name; QByteArray Greeting, ControlFlood, DataFlood; const char *Reason; };
    const QList<TCase> cases = {
        {"a multi-line reply without end", "220-welcome\r\n", " and welcome again\r\n", {}, "Reply too long"},
        {"a reply line without end", "220 welcome", QByteArray(1000, 'x'), {}, "Reply too long"},
        {"a listing without end", "220 fake ready\r\n", {}, listing, "Listing too large"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TQueueRun q;
        TFakeFtpServer server;
        server.Greeting = c.Greeting;
        server.ControlFlood = c.ControlFlood;
        server.DataFlood = c.DataFlood;
        const QString url = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port());
        ASSERT_GE(q.Queue->Addurl(nullptr, url, q.Dest(), QString()), 0);
        q.Engine->Start();
        ASSERT_TRUE(WaitUntil([&] { return !q.Log.Lines.filter(QLatin1String(c.Reason)).isEmpty(); }, kWait)) << q.Trace();
        const int sessions = server.Sessions;
        QList<qint64> resident;
        for (int i = 0; i < 60; ++i) {
            WaitUntil([] { return false; }, 100);
            resident.append(ResidentKiB());
        }
        QString why;
        EXPECT_TRUE(ResidentFlat(resident, &why)) << why.toStdString();
        EXPECT_GT(server.Sessions, sessions);   // the attempts go on
    }
}

// A file whose name the file system cannot hold ends its job in the error state with the
// reason: its transfer and its server connection end, and no attempt follows.
TEST(QueueFtpHostile, ANameTooLongEndsItsJob)
{
    TQueueRun q;
    TFakeFtpServer server;
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port());
    ASSERT_GE(q.Queue->Addurl(nullptr, base + QString(300, QLatin1Char('n')), q.Dest(), QString()), 0);
    q.Engine->Start();
    ASSERT_TRUE(WaitUntil([&] { return q.Queue->Item(0).State == QueueItem::Error; }, kWait)) << q.Trace();
    EXPECT_TRUE(q.Log.Lines.filter(QStringLiteral("File name too long")).size() > 0) << q.Trace();
    EXPECT_EQ(q.Engine->TransferCount(), 0);
    const int sessions = server.Sessions;
    WaitUntil([] { return false; }, 300);   // many attempt intervals at this clock: none may start
    EXPECT_EQ(server.Sessions, sessions) << q.Trace();
    EXPECT_EQ(q.Queue->Item(0).State, QueueItem::Error);
}

} // namespace
