#include "common/needsroot.h"
#include "common/testpeer.h"
#include "ftp/listingcache.h"
#include "options/inifile.h"
#include "peers/vsftpdpeer.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "shell/exceptionlog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class Velmdi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        QFile ini(VelPaths::IniFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // the session file must be writable: a failed save at exit is logged as an error
        ini.write("[setup]\r\nfirst_run=false\r\n[hints]\r\nshow=false\r\n[mainwnd]\r\nSessionname_Text="
                  + SessionFile().toUtf8() + "\r\nShedBtn_Down=True\r\n");
    }
    void TearDown() override
    {
        for (QProcess *p : {&First, &Second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        qunsetenv("VELMORA_HOME");
    }

    void Launch(QProcess &process, const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_HOME", Home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("VEL_TEST_BIN") + "/velmdi", args);
        ASSERT_TRUE(process.waitForStarted());
    }

    QString SessionFile() const { return Home.filePath("night.vel"); }

    // Up means: listening for other starts and its window made (it writes [vel] location then).
    bool WaitUntilUp(QProcess &process)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            if (QFile::exists(TSingleInstance::ServerName())
                && !TIniFile(VelPaths::IniFile()).ReadString("vel", "location").isEmpty())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir Home;
    QProcess First;
    QProcess Second;
};

} // namespace

TEST_F(Velmdi, SecondStartHandsOverAndEnds)
{
    Launch(First);
    ASSERT_TRUE(WaitUntilUp(First));

    Launch(Second);
    ASSERT_TRUE(Second.waitForFinished(60000));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_EQ(First.state(), QProcess::Running);
    // the first still answers: it was not replaced by the second
    EXPECT_TRUE(TSingleInstance::Send("activate"));
}

// What the desktop does with an ftp:// link: the first start opens a client window on it, a
// later start hands its link to the running program. A listing of the folder shows it arrived.
TEST_F(Velmdi, FtpUrlsOpenClientWindows)
{
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    ASSERT_TRUE(QDir(peer.Root()).mkpath("pub/inner"));
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(peer.Port());
    const auto listed = [this](const QString &dir) {
        return QFile::exists(Home.filePath("ftpcache/" + TListingCache::DirectoriesFile("127.0.0.1", "anonymous", dir)));
    };

    Launch(First, {url});
    ASSERT_TRUE(WaitUntilUp(First));
    EXPECT_TRUE(WaitUntil([&] { return listed("/pub"); }, 60000));

    Launch(Second, {url + "inner/"});
    ASSERT_TRUE(Second.waitForFinished(60000));
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return listed("/pub/inner"); }, 60000));
    EXPECT_EQ(First.state(), QProcess::Running);
}

TEST_F(Velmdi, TermAndInterruptCloseNormallyAndKeepTheSettings)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Launch(First);
        ASSERT_TRUE(WaitUntilUp(First));
        ::kill(pid_t(First.processId()), sig);
        ASSERT_TRUE(First.waitForFinished(60000));
        EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(First.exitCode(), 0);

        TIniFile ini(VelPaths::IniFile());
        EXPECT_EQ(ini.ReadString("vel", "location"), Home.path() + "/");
        EXPECT_EQ(ini.ReadString("mainwnd", "Sessionname_Text"), SessionFile());
        EXPECT_TRUE(QFile::exists(SessionFile()));
        EXPECT_EQ(ini.ReadString("mainwnd", "ShedBtn_Down"), "True");
        EXPECT_EQ(ini.ReadString("mainwnd", "Sheduleractivated1_Checked"), "True");   // follows SchedulerButton
        EXPECT_EQ(ini.ReadString("mainwnd", "Automaticdownloading1_Checked"), "True");
        EXPECT_TRUE(ini.ValueExists("mainwnd", "Width"));
        EXPECT_FALSE(ini.ReadBool("setup", "first_run", true));
        EXPECT_FALSE(QFile::exists(TExceptionLog::FileName()));   // a clean run leaves no error log
        // the listening socket is gone with it
        EXPECT_FALSE(TSingleInstance::Send("activate"));
        // the next round waits for a fresh [vel] location
        TIniFile reset(VelPaths::IniFile());
        reset.WriteString("vel", "location", "");
        reset.UpdateFile();
    }
}
