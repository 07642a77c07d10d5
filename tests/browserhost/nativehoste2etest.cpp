#include "browserhost/nativehost.h"
#include "options/inifile.h"
#include "peers/nginxpeer.h"
#include "transfer/velurls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;

// The process whose environment names this VELMORA_HOME: the velmdi the host started.
qint64 VelmdiOf(const QString &home)
{
    const QByteArray mark = "VELMORA_HOME=" + QFile::encodeName(home);
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "velmdi")
            continue;
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            return pid.toLongLong();
    }
    return 0;
}

// The host run the way a browser runs it: one request on stdin, its answer on stdout.
QJsonObject Ask(const QProcessEnvironment &env, const QByteArray &json)
{
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(qEnvironmentVariable("VEL_TEST_BIN") + "/velmdi-native-host",
               {"chrome-extension://" + TNativeHost::ChromiumExtensionId + "/"});
    if (!host.waitForStarted())
        return {};
    host.write(TNativeFrameReader::Frame(json));
    host.closeWriteChannel();
    host.waitForFinished(kWaitMs);
    TNativeFrameReader reader;
    reader.Feed(host.readAllStandardOutput());
    return QJsonDocument::fromJson(reader.Next().Body).object();
}

} // namespace

// No velmdi runs: the host starts it (offscreen, on a home of its own) and hands it a download
// the browser caught; velmdi queues it with the page as referrer and fetches it whole.
TEST(NativeHostEndToEnd, StartsVelmdiWhichQueuesTheDownloadWithItsReferrer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    const QString served = nginx.Root() + "/caught.zip";
    ASSERT_TRUE(WriteRandomFile(served, 3 * 1024 * 1024 + 5, 39));
    {
        QFile ini(home.filePath("velmdi.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[setup]\nfirst_run=false\n[hints]\nshow=false\n[Queue]\nDlActive_Value=3\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_HOME", home.path());
    env.insert("HOME", home.path());   // the downloads folder is $HOME/Downloads
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    EXPECT_EQ(Ask(env, R"({"type":"ping"})").value("velmdi"), QJsonValue(false));
    const QString url = nginx.Url("/caught.zip");
    const QString page = nginx.Url("/files.html");
    const QJsonObject request{{"type", "add"},       {"url", url},       {"referrer", page},
                              {"filename", "caught.zip"}, {"size", 3 * 1024 * 1024 + 5}, {"description", "Files"},
                              {"queue", true}};
    const QJsonObject answer = Ask(env, QJsonDocument(request).toJson());
    EXPECT_EQ(answer.value("ok"), QJsonValue(true)) << QJsonDocument(answer).toJson().toStdString();
    const qint64 pid = VelmdiOf(home.path());
    ASSERT_NE(pid, 0);
    // it saves its session and ends before its home directory goes
    const auto stop = qScopeGuard([pid] {
        ::kill(pid_t(pid), SIGTERM);
        QElapsedTimer ending;
        ending.start();
        while (QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && ending.elapsed() < kWaitMs)
            QThread::msleep(50);
    });
    EXPECT_EQ(Ask(env, R"({"type":"ping"})").value("velmdi"), QJsonValue(true));

    const QString local = home.filePath("Downloads/caught.zip");
    QElapsedTimer waited;
    waited.start();
    while (FileSha256(local) != FileSha256(served) && waited.elapsed() < kWaitMs)
        QThread::msleep(100);
    EXPECT_EQ(FileSha256(local), FileSha256(served));
    const auto identity = TVelUrls(home.filePath("registry.ini")).Read(url);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->Referrer, 1);
    EXPECT_EQ(identity->Custom_Ref, page);
}
