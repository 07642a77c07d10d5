// The FTP client's session against real servers (vsftpd, pyftpdlib) and a scripted one:
// connecting and retrying, browsing, and the job list moving files both ways.
#include "common/needsroot.h"
#include "catalogue/appenddownloadrecord.h"
#include "common/testpeer.h"
#include "ftpclient/ftpclientsession.h"
#include "platform/workdir.h"
#include "ftp/listingcache.h"
#include "peers/fakeftpserver.h"
#include "peers/pyftpdpeer.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"
#include "queue/queuesinks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {
constexpr int kWait = 30000;

void Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A private home (listing cache, visited list, catalogue), set before the session reads it.
struct THomeEnv
{
    QTemporaryDir Dir;
    THomeEnv()
    {
        qputenv("VELMORA_HOME", Dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
    }
    ~THomeEnv()
    {
        qunsetenv("VELMORA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// The plug-in notices a session sends.
struct TNoticeRecorder
{
    void Notify(int code, const TFtpClientNoticeText &notice) { Notices.append({code, notice}); }
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const auto &[code, notice] : Notices)
            codes.append(code);
        return codes;
    }
    QList<QPair<int, TFtpClientNoticeText>> Notices;
};

// The session in a private home, with a quick clock.
class SessionFixture
{
protected:
    SessionFixture()
    {
        TListingCache::Start();
        TClock::SetScale(0.05);
        session.ReconPause = 1;
        session.LocalFolder = local.path();
        session.OnNotice = [this](int code, const TFtpClientNoticeText &text) { notices.Notify(code, text); };
        session.RecordDownload = AppendDownloadRecord;   // as the program wires it
        // the window's one-second job timer
        QObject::connect(&ticker, &QTimer::timeout, [this] { session.Tick(); });
        ticker.start(TClock::Ms(1000));
    }
    ~SessionFixture()
    {
        session.Disconnect();
        TClock::SetScale(1);
    }
    int RowOf(const QString &name) const
    {
        for (int i = 0; i < session.Rows().size(); ++i)
            if (session.Rows().at(i).Name == name)
                return i;
        return -1;
    }
    bool WaitListed(const QString &folder, const QString &name)
    {
        return WaitUntil([&] { return session.RemoteFolder == folder && !session.Ftp().Busy() && RowOf(name) >= 0; }, kWait);
    }
    bool WaitJobsDone()
    {
        return WaitUntil([&] { return session.Jobs().IsEmpty() && !session.Ftp().Busy(); }, kWait);
    }
    // Log rows that start with prefix, in order.
    QStringList LogRows(const QString &prefix) const
    {
        QStringList out;
        for (const QString &row : session.Log().Rows())
            if (row.startsWith(prefix))
                out.append(row);
        return out;
    }

    THomeEnv home;
    QTemporaryDir local;
    TNoticeRecorder notices;
    TFtpClientSession session;
    QTimer ticker;
};

class FtpClientSessionTest : public SessionFixture, public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (vsftpd()) {
            VEL_NEEDS_ROOT("vsftpd");
            peer = std::make_unique<TVsftpdPeer>();
        } else
            peer = std::make_unique<TPyftpdPeer>();
        ASSERT_TRUE(peer->Start()) << peer->Error().toStdString();
        session.RemoteServer = peer->Host();
        session.RemotePort = peer->Port();
        // the window's default is active mode; both servers take PORT on 127.0.0.1
    }
    bool vsftpd() const { return QLatin1String(GetParam()) == QLatin1String("vsftpd"); }
    // Files the test puts where the server's user writes must belong to that user.
    void GiveToUser(const QString &path)
    {
        if (vsftpd())
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), peer->User() + QLatin1Char(':'), path});
    }
    bool LogInAsUser()
    {
        session.Username = peer->User();
        session.Password = peer->Password();
        return session.Connect() && WaitUntil([&] { return session.LoggedIn() && !session.Ftp().Busy(); }, kWait);
    }

    std::unique_ptr<TFtpServerPeer> peer;
};

TEST_P(FtpClientSessionTest, AnonymousBrowsingMarksVisitedAndSelectsTheEnteredDirectory)
{
    ASSERT_TRUE(QDir(peer->Root()).mkpath(QStringLiteral("pub")));
    Write(peer->Root() + QStringLiteral("/pub/a.zip"), "zip");
    ASSERT_TRUE(session.Connect());   // user and password left empty
    ASSERT_TRUE(WaitListed(QStringLiteral("/"), QStringLiteral("pub")));
    EXPECT_TRUE(session.LoggedIn());
    EXPECT_TRUE(session.Log().Rows().contains(QStringLiteral("USER anonymous")));
    for (const QString &row : session.Log().Rows())
        EXPECT_FALSE(row.contains(session.Ftp().Session.Password)) << row.toStdString();
    EXPECT_FALSE(session.Rows().first().Parent);
    EXPECT_EQ(session.LastEnteredRow(), -1);
    EXPECT_EQ(notices.Codes().mid(0, 3), QList<int>({pnFtpClientConnected, pnFtpClientLoggedIn, pnFtpClientListed}));
    EXPECT_EQ(notices.Notices.first().second.Server, session.RemoteServer);   // the server slot, not the URL
    EXPECT_TRUE(notices.Notices.first().second.Url.isEmpty());

    session.Open({RowOf(QStringLiteral("pub"))});
    ASSERT_TRUE(WaitListed(QStringLiteral("/pub"), QStringLiteral("a.zip")));
    EXPECT_TRUE(session.Rows().first().Parent);
    EXPECT_TRUE(session.Caption().endsWith(QStringLiteral("/pub/ connected")));

    session.Open({0});   // ".."
    ASSERT_TRUE(WaitListed(QStringLiteral("/"), QStringLiteral("pub")));
    EXPECT_EQ(session.LastEnteredRow(), RowOf(QStringLiteral("pub")));
    EXPECT_TRUE(session.Rows().at(RowOf(QStringLiteral("pub"))).Visited);
    EXPECT_EQ(session.DirHistory(), QStringList({"/pub", "/"}));
    EXPECT_EQ(session.RowUrl(RowOf(QStringLiteral("pub")), false),
              QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(peer->Port()));
}

TEST_P(FtpClientSessionTest, JobsMoveFilesBothWaysInOrder)
{
    const QString root = peer->UserRoot();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("pub")));
    Write(root + QStringLiteral("/pub/remote.bin"), QByteArray(2 << 20, 'r'));
    GiveToUser(root);
    QTemporaryDir src;
    Write(src.filePath(QStringLiteral("a.txt")), "first");
    Write(src.filePath(QStringLiteral("b.bin")), QByteArray(50000, 'b'));
    ASSERT_TRUE(QDir(src.path()).mkpath(QStringLiteral("d")));
    Write(src.filePath(QStringLiteral("d/x.txt")), "x");
    Write(src.filePath(QStringLiteral("d/y.txt")), "y");
    ASSERT_TRUE(LogInAsUser());
    ASSERT_EQ(session.RemoteFolder, QStringLiteral("/"));

    // two uploads for /pub while in /: one CWD, then the stores in order; then a directory
    EXPECT_TRUE(session.Jobs().AddUl(QStringLiteral("/pub"), src.filePath(QStringLiteral("a.txt"))));
    EXPECT_TRUE(session.Jobs().AddUl(QStringLiteral("/pub"), src.filePath(QStringLiteral("b.bin"))));
    EXPECT_TRUE(session.Jobs().AddUl(QStringLiteral("/pub"), src.filePath(QStringLiteral("d"))));
    ASSERT_TRUE(WaitJobsDone());
    const QStringList order = session.Log().Rows().filter(QRegularExpression(QStringLiteral("^(STOR|MKD|CWD) ")));
    EXPECT_EQ(order, QStringList({"CWD /pub", "STOR a.txt", "STOR b.bin", "MKD d", "CWD /pub/d", "STOR x.txt", "STOR y.txt"}));
    EXPECT_EQ(Read(root + QStringLiteral("/pub/a.txt")), "first");
    EXPECT_EQ(Read(root + QStringLiteral("/pub/b.bin")), QByteArray(50000, 'b'));
    EXPECT_EQ(Read(root + QStringLiteral("/pub/d/y.txt")), "y");

    // back to /pub and download a listed file; a refused RETR still ends its job and is recorded
    session.Jobs().AddMkd(QStringLiteral("/pub"), QStringLiteral("more"));
    ASSERT_TRUE(WaitJobsDone());
    ASSERT_TRUE(WaitListed(QStringLiteral("/pub"), QStringLiteral("remote.bin")));
    int stateChanges = 0;   // the window follows states, not the 256 blocks of the download
    session.OnStateChanged = [&] { ++stateChanges; };
    session.Open({RowOf(QStringLiteral("remote.bin"))});
    session.Jobs().AddDL(QStringLiteral("/pub"), local.filePath(QStringLiteral("missing.bin")));
    ASSERT_EQ(session.Jobs().Count(), 2);
    ASSERT_TRUE(WaitJobsDone());
    EXPECT_EQ(Read(local.filePath(QStringLiteral("remote.bin"))), QByteArray(2 << 20, 'r'));
    EXPECT_LT(stateChanges, 100);
    session.OnStateChanged = nullptr;
    const QByteArray catalogue = Read(DefaultCategoryDir() + QStringLiteral("/veldl.lst"));
    EXPECT_TRUE(catalogue.contains("remote.bin"));
    EXPECT_TRUE(catalogue.contains("missing.bin"));
    EXPECT_TRUE(Read(DefaultCategoryDir() + QStringLiteral("/veldl.url")).contains("/pub/missing.bin"));
    const auto received = std::find_if(notices.Notices.cbegin(), notices.Notices.cend(), [](const auto &n) { return n.first == pnFtpClientFileReceived; });
    ASSERT_NE(received, notices.Notices.cend());
    EXPECT_EQ(received->second.Url, QStringLiteral("ftp://127.0.0.1/pub/remote.bin"));
    EXPECT_EQ(received->second.LocalPath, local.filePath(QStringLiteral("remote.bin")));
    // the last download empties the list: one notice, not a second one from the runner
    WaitUntil([] { return false; }, TClock::Ms(2000));
    const QList<int> codes = notices.Codes();
    const qsizetype last = codes.lastIndexOf(pnFtpClientFileReceived);
    EXPECT_EQ(codes.mid(last + 1).count(pnFtpClientJobsDone), 1);

    // viewing fetches into the private temporary folder, past the job list and the catalogue
    QString viewed;
    session.OnViewReady = [&](const QString &file, bool execute) { viewed = execute ? QString() : file; };
    ASSERT_TRUE(session.ViewFile(RowOf(QStringLiteral("remote.bin")), false));
    ASSERT_TRUE(WaitUntil([&] { return !viewed.isEmpty(); }, kWait));
    EXPECT_EQ(viewed, VelWorkDir::Path() + QStringLiteral("/remote.bin"));
    EXPECT_EQ(Read(viewed), QByteArray(2 << 20, 'r'));
    EXPECT_EQ(Read(DefaultCategoryDir() + QStringLiteral("/veldl.lst")), catalogue);

    // rename at once, SITE CHMOD and delete through the job list
    ASSERT_TRUE(WaitListed(QStringLiteral("/pub"), QStringLiteral("a.txt")));
    session.Rename(RowOf(QStringLiteral("a.txt")), QStringLiteral("c.txt"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(root + QStringLiteral("/pub/c.txt")); }, kWait));
    EXPECT_EQ(LogRows(QStringLiteral("RN")), QStringList({"RNFR a.txt", "RNTO c.txt"}));
    ASSERT_TRUE(WaitListed(QStringLiteral("/pub"), QStringLiteral("c.txt")));
    session.Chmod(RowOf(QStringLiteral("b.bin")), 755);
    session.Delete({RowOf(QStringLiteral("c.txt")), RowOf(QStringLiteral("more"))});
    ASSERT_EQ(session.Jobs().Count(), 3);
    ASSERT_TRUE(WaitJobsDone());
    EXPECT_TRUE(session.Log().Rows().contains(QStringLiteral("SITE CHMOD 755 b.bin")));
    EXPECT_EQ(QFile::permissions(root + QStringLiteral("/pub/b.bin")) & 0x0777, QFileDevice::Permissions(0x0755));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/pub/c.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/pub/more")));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientSessionTest, ::testing::Values("vsftpd", "pyftpdlib"));

class FtpClientRetryTest : public SessionFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.RemoteServer = QStringLiteral("127.0.0.1");
        session.RemotePort = server.Port();
    }
    TFakeFtpServer server;
};

TEST_F(FtpClientRetryTest, TryCountGivesUpAfterExactlyThatManyAttempts)
{
    server.On("PASS", "530 Login incorrect.\r\n");
    session.TryCount = 3;
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return !session.AttemptTimerActive(); }, kWait));
    const QString head = QStringLiteral("Connecting to 127.0.0.1,port %1 try ").arg(server.Port());
    EXPECT_EQ(LogRows(QStringLiteral("Connecting to")), QStringList({head + "1", head + "2", head + "3"}));
    EXPECT_EQ(session.Log().Rows().last(), QStringLiteral("Maximum tries count reached, giving up ..."));
    EXPECT_EQ(server.Sessions, 3);
}

TEST_F(FtpClientRetryTest, ADroppedSessionReconnectsUntilDisconnect)
{
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return session.LoggedIn(); }, kWait));
    server.DropControl();
    ASSERT_TRUE(WaitUntil([&] { return server.Sessions == 2 && session.LoggedIn(); }, kWait));
    EXPECT_EQ(LogRows(QStringLiteral("Connecting to")).size(), 2);   // no try number with a try count of 0

    session.Disconnect();
    EXPECT_FALSE(session.AttemptTimerActive());
    EXPECT_EQ(notices.Codes().count(pnFtpClientDisconnected), 2);   // the drop and the Disconnect
    WaitUntil([] { return false; }, TClock::Ms(5000));
    EXPECT_EQ(server.Sessions, 2);
    EXPECT_FALSE(session.LoggedIn());
    EXPECT_TRUE(session.QueryClose());
}

TEST_F(FtpClientRetryTest, ACustomCommandIsOneLineAndLeavesAtOnce)
{
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return session.LoggedIn() && !session.Ftp().Busy(); }, kWait));
    EXPECT_FALSE(session.CustomCommand(QStringLiteral("NOOP\r\nDELE x")));
    EXPECT_TRUE(session.CustomCommand(QStringLiteral("SITE HELP")));
    session.Tick();
    EXPECT_TRUE(session.Jobs().IsEmpty());   // before its reply arrives
    ASSERT_TRUE(WaitUntil([&] { return server.HasCommand("SITE HELP"); }, kWait));
    EXPECT_FALSE(server.Raw.contains("DELE"));
}

} // namespace
