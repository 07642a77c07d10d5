#include "common/needsroot.h"
#include "ftpclient/ftpprofile.h"
#include "options/inifile.h"
#include "peers/nginxpeer.h"
#include "peers/vsftpdpeer.h"
#include "peers/testca.h"
#include "queue/sessionline.h"
#include "queue/traffictotals.h"
#include "stallingserver.h"
#include "connectivity/fakenetworkmanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include "queue/queue.h"
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 120000;   // generous: a loaded machine must not fail these

// velmdi started on a home directory of its own, fed through velcontrol.ini like another
// program would, with a local nginx as the origin.
class VelmdiEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        ASSERT_TRUE(Nginx.Start()) << Nginx.Error().toStdString();
        // nothing modal may stand in the way of start-up
        WriteFile("velmdi.ini", "[setup]\nfirst_run=false\n[hints]\nshow=false\n[Queue]\nDlActive_Value=3\n");
    }
    void TearDown() override
    {
        if (Velmdi.state() != QProcess::NotRunning) {
            Velmdi.kill();
            Velmdi.waitForFinished();
        }
    }

    QString HomePath(const QString &name) const { return Home.filePath(name); }
    void WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(HomePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QString Served(const QString &name, qint64 size)
    {
        const QString path = Nginx.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteRandomFile(path, size, quint32(size)));
        return path;
    }
    // Hands downloads to the running program (or to the next one that starts).
    void Queue(const QList<std::pair<QString, QString>> &downloads)
    {
        TIniFile control(HomePath("velcontrol.ini"));
        for (const auto &[url, dir] : downloads)
            control.WriteString("Downloads", url, dir);
        ASSERT_TRUE(control.UpdateFile());
    }
    bool ControlFileTaken() const { return TIniFile(Home.filePath("velcontrol.ini")).ReadSection("Downloads").isEmpty(); }

    void Launch(const QList<std::pair<QString, QString>> &extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : extraEnv)
            env.insert(name, value);
        env.insert("VELMORA_HOME", Home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // the registry stand-in and autostart entries stay inside the test's directory
        env.insert("XDG_CONFIG_HOME", HomePath("config"));
        env.insert("XDG_DATA_HOME", HomePath("data"));
        Velmdi.setProcessEnvironment(env);
        Velmdi.setProcessChannelMode(QProcess::ForwardedChannels);
        Velmdi.start(qEnvironmentVariable("VEL_TEST_BIN") + "/velmdi", {});
        ASSERT_TRUE(Velmdi.waitForStarted());
    }
    // pred() while the program still runs.
    bool WaitRunning(const std::function<bool()> &pred)
    {
        return WaitUntil([&] { return Velmdi.state() != QProcess::Running || pred(); }, kWaitMs)
            && Velmdi.state() == QProcess::Running;
    }
    // Once the program catches SIGTERM (before, a TERM would end it outright): the bit of the
    // caught-signals mask in /proc/<pid>/status.
    bool WaitTermHandled()
    {
        const QString status = QStringLiteral("/proc/%1/status").arg(Velmdi.processId());
        return WaitRunning([&] {
            QFile file(status);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray &line : file.readAll().split('\n'))
                if (line.startsWith("SigCgt:"))
                    return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
            return false;
        });
    }
    void Terminate()
    {
        ::kill(pid_t(Velmdi.processId()), SIGTERM);
        ASSERT_TRUE(Velmdi.waitForFinished(kWaitMs));
        EXPECT_EQ(Velmdi.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Velmdi.exitCode(), 0);
    }
    QString Catalogue() const
    {
        QFile file(Home.filePath("Downloaded files/veldl.lst"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QList<TSessionLine> Session() const
    {
        QFile file(Home.filePath("velmdi.vel"));
        QList<TSessionLine> jobs;
        if (!file.open(QIODevice::ReadOnly))
            return jobs;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (const auto job = TSessionLine::Parse(line.trimmed()))
                jobs << *job;
        return jobs;
    }

    QTemporaryDir Home;
    TNginxPeer Nginx;
    QProcess Velmdi;
};

} // namespace

TEST_F(VelmdiEndToEnd, ControlFileDownloadsCompleteAndTermKeepsTheRunningJobQueued)
{
    const QString dest = HomePath("dl");
    const QStringList names = {"small.bin", "middle.bin", "large.bin"};
    const qint64 sizes[] = {1, 700 * 1024 + 13, 3 * 1024 * 1024 + 7};
    QList<std::pair<QString, QString>> downloads;
    qint64 total = 0;
    for (int i = 0; i < names.size(); ++i) {
        Served(names[i], sizes[i]);
        downloads.append({Nginx.Url("/" + names[i]), dest});
        total += sizes[i];
    }
    Queue(downloads);   // read once at start, before the first 5-second check
    Launch();

    const auto catalogued = [&] {
        const QString text = Catalogue();
        return std::all_of(names.begin(), names.end(), [&](const QString &n) { return text.contains(dest + "/" + n); });
    };
    ASSERT_TRUE(WaitRunning(catalogued)) << Catalogue().toStdString();
    for (const QString &name : names)
        EXPECT_EQ(FileSha256(dest + "/" + name), FileSha256(Nginx.Root() + "/" + name)) << name.toStdString();
    EXPECT_TRUE(ControlFileTaken());

    // a job that is receiving when the program is told to stop
    TStallingServer stalling;
    ASSERT_NE(stalling.Port(), 0);
    const QString stalledUrl = QStringLiteral("http://127.0.0.1:%1/stalled.bin").arg(stalling.Port());
    Queue({{stalledUrl, dest}});
    ASSERT_TRUE(WaitRunning([&] { return QFileInfo(dest + "/stalled.bin").size() >= TStallingServer::FirstBlock; }));
    Terminate();

    const QList<TSessionLine> jobs = Session();
    ASSERT_EQ(jobs.size(), 1);   // the finished ones are gone, the running one stays
    EXPECT_EQ(jobs[0].URL, stalledUrl);
    EXPECT_EQ(jobs[0].State, QueueItem::Waiting);
    EXPECT_EQ(QFileInfo(dest + "/stalled.bin").size(), TStallingServer::FirstBlock);   // kept for resuming
    TTrafficTotals traffic;
    traffic.Load(HomePath("velmdi.rtr"));
    EXPECT_GE(traffic.TotalReceived, quint64(total + TStallingServer::FirstBlock));
}

TEST_F(VelmdiEndToEnd, UnwritableDestinationLandsInTheFirstAlternateDirectory)
{
    const QString original = Served("alt.bin", 300000);
    // a directory that cannot exist (its parent is a file) fails even for root
    WriteFile("blocker", "");
    const QString spare = HomePath("spare") + "/";
    WriteFile("velmdi.dirs", spare.toUtf8() + "\n" + HomePath("second").toUtf8() + "/\n");
    Queue({{Nginx.Url("/alt.bin"), HomePath("blocker/sub")}});
    Launch();

    ASSERT_TRUE(WaitRunning([&] { return Catalogue().contains(spare + "alt.bin"); })) << Catalogue().toStdString();
    EXPECT_EQ(FileSha256(spare + "alt.bin"), FileSha256(original));
    EXPECT_FALSE(QFileInfo::exists(HomePath("second/alt.bin")));
    Terminate();
    EXPECT_TRUE(Session().isEmpty());
}

namespace {
// A session of jobs that never start (automatic downloading off), written by the queue core.
void WriteIdleSession(const QString &home, int jobs)
{
    TQueue queue;
    for (int i = 0; i < jobs; ++i)
        queue.Addurl(nullptr, QStringLiteral("http://host%1.invalid/files/f%2.bin").arg(i % 50).arg(i),
                     home + QStringLiteral("/dl"), QStringLiteral("job %1").arg(i));
    ASSERT_TRUE(queue.SaveQueue(home + "/velmdi.vel"));
}
} // namespace

TEST_F(VelmdiEndToEnd, StopDuringTheLoadClosesAfterItAndKeepsEveryJob)
{
    WriteFile("velmdi.ini", "[setup]\nfirst_run=false\n[hints]\nshow=false\n"
                            "[mainwnd]\nAutomaticdownloading1_Checked=false\nAutomaticdownloading2_Checked=false\n");
    WriteIdleSession(Home.path(), 20000);
    Launch();
    ASSERT_TRUE(WaitTermHandled());   // the program is starting or loading now
    ::kill(pid_t(Velmdi.processId()), SIGTERM);
    ASSERT_TRUE(Velmdi.waitForFinished(kWaitMs)) << "the stop request was lost";
    EXPECT_EQ(Velmdi.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Session().size(), 20000);
}

TEST_F(VelmdiEndToEnd, KilledWhileSavingLeavesAWholeSessionOrBackup)
{
    WriteFile("velmdi.ini", "[setup]\nfirst_run=false\n[hints]\nshow=false\n"
                            "[mainwnd]\nAutomaticdownloading1_Checked=false\nAutomaticdownloading2_Checked=false\n");
    constexpr int kJobs = 20000;
    WriteIdleSession(Home.path(), kJobs);
    const auto jobsIn = [&](const QString &name) {
        QFile file(HomePath(name));
        int jobs = 0;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                jobs += TSessionLine::Parse(line.trimmed()) ? 1 : 0;
        return jobs;
    };
    std::srand(12345);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        Launch();
        // a stop request makes it save; the kill lands anywhere in the load, the save or after
        QThread::msleep(200 + std::rand() % 600);
        ::kill(pid_t(Velmdi.processId()), SIGTERM);
        QThread::msleep(std::rand() % 400);
        ::kill(pid_t(Velmdi.processId()), SIGKILL);
        ASSERT_TRUE(Velmdi.waitForFinished(kWaitMs));
        ASSERT_TRUE(jobsIn("velmdi.vel") == kJobs || jobsIn("velmdi.bak") == kJobs)
            << jobsIn("velmdi.vel") << " jobs in the session, " << jobsIn("velmdi.bak") << " in its backup";
        // the next start must find every job again
        ASSERT_EQ(jobsIn("velmdi.vel"), kJobs);
    }
}

TEST_F(VelmdiEndToEnd, HundredsOfTransfersAtOnceEachByteExact)
{
    constexpr int kFiles = 300;
    WriteFile("velmdi.ini", "[setup]\nfirst_run=false\n[hints]\nshow=false\n[Queue]\nDlActive_Value=999\nMaxCon_Value=0\n");
    const QString dest = HomePath("many");
    QList<std::pair<QString, QString>> downloads;
    for (int i = 0; i < kFiles; ++i) {
        Served(QStringLiteral("m%1.bin").arg(i), 20000 + i);
        downloads.append({Nginx.Url(QStringLiteral("/m%1.bin").arg(i)), dest});
    }
    Queue(downloads);
    Launch();
    ASSERT_TRUE(WaitRunning([&] { return Catalogue().count('\n') >= kFiles; })) << Catalogue().count('\n');
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("m%1.bin").arg(i);
        ASSERT_EQ(FileSha256(dest + "/" + name), FileSha256(Nginx.Root() + "/" + name)) << name.toStdString();
    }
    // every socket and file of a finished job was closed
    const int open = QDir(QStringLiteral("/proc/%1/fd").arg(Velmdi.processId())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    EXPECT_LT(open, 60);
    Terminate();
    EXPECT_TRUE(Session().isEmpty());
}

TEST_F(VelmdiEndToEnd, StopWhileTheFirstRunDialogIsOpenCancelsItAndClosesNormally)
{
    WriteFile("velmdi.ini", "[hints]\nshow=false\n");   // first run: a box, then the options dialog
    WriteIdleSession(Home.path(), 3);
    Launch();
    QThread::msleep(1500);   // the first-run questions are on screen now
    ::kill(pid_t(Velmdi.processId()), SIGTERM);
    ASSERT_TRUE(Velmdi.waitForFinished(20000)) << "the stop request waited for the dialog";
    EXPECT_EQ(Velmdi.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Velmdi.exitCode(), 0);
    EXPECT_EQ(Session().size(), 3);
}

TEST_F(VelmdiEndToEnd, HttpsDownloadThroughTheQueueIsByteExact)
{
    TTestCa ca;
    ASSERT_TRUE(ca.MakeForLoopback()) << ca.Error().toStdString();
    TNginxPeer secure;
    secure.UseCertificate(ca.ServerCert(), ca.ServerKey());
    ASSERT_TRUE(secure.Start()) << secure.Error().toStdString();
    const QString original = secure.Root() + QStringLiteral("/tls.bin");
    ASSERT_TRUE(WriteRandomFile(original, 5 * 1024 * 1024 + 3, 77));
    const QString dest = HomePath("tls");
    Queue({{secure.SecureUrl(QStringLiteral("/tls.bin")), dest}});
    Launch({{QStringLiteral("SSL_CERT_FILE"), ca.CaFile()}});
    ASSERT_TRUE(WaitRunning([&] { return Catalogue().contains(dest + "/tls.bin"); })) << Catalogue().toStdString();
    EXPECT_EQ(FileSha256(dest + "/tls.bin"), FileSha256(original));
    Terminate();
    EXPECT_TRUE(Session().isEmpty());
}

// The sample plug-in in the home's plugins directory: it writes every notice to notices.log.
class VelmdiWithPlugin : public VelmdiEndToEnd
{
protected:
    void SetUp() override
    {
        VelmdiEndToEnd::SetUp();
        ASSERT_TRUE(QDir(Home.path()).mkpath("plugins"));
        for (const char *file : {"velplug-notices.so", "velplug-notices.ini"})
            ASSERT_TRUE(QFile::copy(QString(VEL_PLUGINS_DIR) + "/" + file, HomePath(QString("plugins/") + file)));
    }
    void LaunchWithPlugin(QList<std::pair<QString, QString>> env = {})
    {
        env.append({QStringLiteral("VELMORA_PLUGIN_LOG"), HomePath("notices.log")});
        Launch(env);
        // work is handed in once the plug-ins run, so that they see all of it
        ASSERT_TRUE(WaitRunning([&] { return Notices().contains("32757"); })) << Notices().join('\n').toStdString();
    }
    QStringList Notices() const
    {
        QFile file(Home.filePath("notices.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
};

// The sample plug-in records what a real download tells it.
TEST_F(VelmdiWithPlugin, RecordsTheNoticesOfADownloadInOrder)
{
    Served("notices.bin", 300 * 1024);
    const auto lines = [&] { return Notices(); };
    LaunchWithPlugin();
    const QString url = Nginx.Url("/notices.bin");
    const QString local = HomePath("dl") + "/notices.bin";
    Queue({{url, HomePath("dl")}});
    ASSERT_TRUE(WaitRunning([&] { return lines().join('\n').contains("32765 "); })) << lines().join('\n').toStdString();
    Terminate();
    EXPECT_EQ(FileSha256(local), FileSha256(Nginx.Root() + "/notices.bin"));

    // the job's notices, each state once, between the start and the end of the program
    const QString job = " 1=" + url + " 2=" + local + " 3=0";
    QStringList seen;
    for (const QString &line : lines()) {
        if (line.startsWith("32778 "))
            continue;
        if (seen.isEmpty() || seen.last() != line)
            seen << line;
    }
    seen.removeAll("32763" + job);   // "connected" may or may not be seen before the data flows
    EXPECT_EQ(seen, QStringList({"32757", "32750" + job, "32751" + job, "32765" + job, "32758", "32760", "unload"}));
    // log lines carry their text and kind; the completion line comes before the completion notice
    const QStringList all = lines();
    const qsizetype complete = all.indexOf(QRegularExpression("^32778 1=.*Download complete: " + QRegularExpression::escape(url) + ".* 10=1$"));
    ASSERT_GE(complete, 0) << all.join('\n').toStdString();
    EXPECT_LT(complete, all.indexOf("32765" + job));
}

// With "Watch for dialup" down, a transfer waits while NetworkManager has no dial-up line up
// and goes on as soon as one comes up; the plug-ins hear of it.
TEST_F(VelmdiWithPlugin, WatchedDialupLineHoldsTransfersUntilItComesUp)
{
    TFakeNetworkManager nm;
    ASSERT_TRUE(nm.Start({QJsonObject{{"id", "Office"}, {"type", "802-3-ethernet"}, {"active", true}, {"address", "10.0.0.2"}},
                          QJsonObject{{"id", "Modem"}, {"type", "gsm"}, {"active", false}, {"address", "10.9.0.2"}}}))
        << nm.Error().toStdString();
    WriteFile("velmdi.ini", "[setup]\nfirst_run=false\n[hints]\nshow=false\n[Options]\nWatchDialup_Checked=true\n");
    Served("line.bin", 64 * 1024);
    LaunchWithPlugin({{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nm.Address()}});
    Queue({{Nginx.Url("/line.bin"), HomePath("dl")}});
    const auto logged = [&](const QString &text) { return Notices().join('\n').contains(text); };
    ASSERT_TRUE(WaitRunning([&] { return logged("Waiting for dialup connection"); })) << Notices().join('\n').toStdString();
    QThread::msleep(1500);
    EXPECT_FALSE(logged("32765 "));
    EXPECT_FALSE(QFileInfo::exists(HomePath("dl/line.bin")) && QFileInfo(HomePath("dl/line.bin")).size() > 0);

    ASSERT_TRUE(nm.SetActive("Modem", true));
    ASSERT_TRUE(WaitRunning([&] { return logged("32765 "); })) << Notices().join('\n').toStdString();
    Terminate();
    EXPECT_EQ(FileSha256(HomePath("dl/line.bin")), FileSha256(Nginx.Root() + "/line.bin"));
    const QStringList lines = Notices();
    EXPECT_EQ(lines.count("32779"), 1);
    EXPECT_LT(lines.indexOf("32779"), lines.indexOf(QRegularExpression("^32765 .*")));
}

// A plug-in opens an FTP client window, fills it in and connects it with posted messages, and
// closes it after the first listing; the sample plug-in hears the window's whole life.
TEST_F(VelmdiWithPlugin, PluginDrivesAnFtpClientWindowAndHearsItsNotices)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    ASSERT_TRUE(QDir(ftp.Root()).mkpath("pub/inner"));
    ASSERT_TRUE(QFile::copy(QString(VEL_TEST_PLUGINS) + "/ftpdriver.so", HomePath("plugins/ftpdriver.so")));
    // the message record has no port: the server's profile gives it, as for a port-21 server
    qputenv("VELMORA_HOME", Home.path().toUtf8());
    ASSERT_TRUE(TFtpProfile::Save(ftp.Host(), "anonymous", QString(), QString(), ftp.Port(), {}));
    qunsetenv("VELMORA_HOME");

    LaunchWithPlugin({{QStringLiteral("VELMORA_TEST_FTP_SERVER"), ftp.Host()}});
    ASSERT_TRUE(WaitRunning([&] { return Notices().contains("32770"); })) << Notices().join('\n').toStdString();
    Terminate();

    QStringList client;
    for (const QString &line : Notices())
        if (QRegularExpression("^327(6[6-9]|7[0-5])\\b").match(line).hasMatch() && (client.isEmpty() || client.last() != line))
            client << line;
    const QString server = " 11=" + ftp.Host();
    ASSERT_GE(client.size(), 5) << client.join('\n').toStdString();
    EXPECT_EQ(client.mid(0, 4), QStringList({"32766", "32767" + server, "32768" + server, "32771" + server}))
        << client.join('\n').toStdString();
    EXPECT_EQ(client.last(), "32770");
    EXPECT_FALSE(client.contains("32775")) << client.join('\n').toStdString();
}

// A 10 MB URL handed in through the control file is refused with a log line; the queue goes on
// and a stop request still ends the program at once.
TEST_F(VelmdiWithPlugin, AHugeControlFileUrlIsRefusedAndTermStillEndsTheProgram)
{
    Served("after.bin", 1024);
    LaunchWithPlugin();
    const QString huge = Nginx.Url("/") + QString(10 * 1024 * 1024, 'a');
    Queue({{huge, HomePath("dl")}, {Nginx.Url("/after.bin"), HomePath("dl")}});
    const auto logged = [&](const QString &text) { return Notices().join('\n').contains(text); };
    ASSERT_TRUE(WaitRunning([&] { return logged(QString("URL of %1 characters refused").arg(huge.size())) && logged("32765 "); }))
        << Notices().join('\n').left(4000).toStdString();
    EXPECT_TRUE(ControlFileTaken());

    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(Velmdi.processId()), SIGTERM);
    ASSERT_TRUE(Velmdi.waitForFinished(15000));
    EXPECT_LT(stopping.elapsed(), 15000);
    EXPECT_EQ(Velmdi.exitStatus(), QProcess::NormalExit);
    EXPECT_LT(QFileInfo(HomePath("velmdi.vel")).size(), 64 * 1024);   // the URL was not kept
}

// The home holds URLs with passwords: what the program makes there, and what an older start
// left open, is its user's alone; the plug-ins hear of the job without the password.
TEST_F(VelmdiWithPlugin, TheHomeIsItsOwnersAloneAndPluginsSeeNoPasswords)
{
    Served("private.bin", 2048);
    WriteFile("velmdi.bak", "left by an older start\r\n");
    ASSERT_TRUE(QDir(Home.path()).mkpath("ftpcache/old"));
    WriteFile("ftpcache/old/dirs", "x");
    for (const char *path : {"", "ftpcache", "ftpcache/old"})
        ASSERT_TRUE(QFile::setPermissions(HomePath(path), QFile::permissions(HomePath(path)) | QFile::ReadOther | QFile::ExeOther));
    LaunchWithPlugin();
    const QString url = Nginx.Url("/private.bin").replace("http://", "http://bob:s3cret@");
    Queue({{url, HomePath("dl")}});
    ASSERT_TRUE(WaitRunning([&] { return Notices().join('\n').contains("32765 "); })) << Notices().join('\n').toStdString();
    Terminate();

    const QString notices = Notices().join('\n');
    EXPECT_FALSE(notices.contains("s3cret")) << notices.toStdString();
    EXPECT_TRUE(notices.contains("http://bob:***@")) << notices.toStdString();
    ASSERT_TRUE(QFileInfo::exists(HomePath("Downloaded files/veldl.url")));
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner, dir = file | QFile::ExeOwner;
    const std::pair<const char *, QFile::Permissions> paths[] = {
        {"", dir}, {"velmdi.ini", file}, {"velmdi.vel", file}, {"velmdi.bak", file}, {"velcontrol.ini", file},
        {"Downloaded files", dir}, {"Downloaded files/veldl.lst", file}, {"Downloaded files/veldl.url", file},
        {"ftpcache", dir}, {"ftpcache/old", dir}, {"ftpcache/old/dirs", file}, {"notices.log", file}};
    for (const auto &[path, mode] : paths) {
        const QFile::Permissions actual = QFile::permissions(HomePath(path)) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(int(actual), int(mode)) << path;
    }
}
