// FTP jobs of the transfer runner against vsftpd and pyftpdlib, and a hostile scripted server.
#include "common/needsroot.h"
#include "transfer/transferrunner.h"

#include "common/testpeer.h"
#include "ftp/ftpsessionpool.h"
#include "net/url.h"
#include "peers/fakeftpserver.h"
#include "peers/pyftpdpeer.h"
#include "peers/testca.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

namespace {
constexpr int kWait = 60000;

struct TListedUrl
{
    QString Url, Dir;
    bool operator==(const TListedUrl &) const = default;
};

struct TFtpOwner : TTransferOwner
{
    QList<int> States;
    QStringList Lines;
    QList<TListedUrl> Listed;
    QStringList LocalFiles;
    int Done = 0;
    void ChangeState(int, TTransferReport report) override { States.append(int(report)); }
    void ChangeSize(int, qint64) override {}
    void ChangeDone(int, int, qint64, qint64) override {}
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int, const QString &) override {}
    void TransferDone(int) override { ++Done; }
    void IncDataRecvCounter(qint64) override {}
    void IncDataTrCounter(qint64) override {}
    void JobLine(int, TLogKind kind, const QString &message) override { Lines.append(QString::number(int(kind)) + QLatin1Char(' ') + message); }
    bool DialupOnline() const override { return true; }
    void AddListedUrl(const TransferParams &, const QString &url, const QString &dir) override { Listed.append({url, dir}); }
    void ChangeFileName(int, const QString &name) override { LocalFiles.append(name); }
    void TransferFailed(int, const QString &reason, TTransferFailure) override { Failed.append(reason); }
    QStringList Failed;
};

void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class TransferFtp : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", FHome.path().toUtf8());
        TClock::SetScale(0.01);
        if (QLatin1String(GetParam()) == QLatin1String("vsftpd")) {
            VEL_NEEDS_ROOT("vsftpd");
            FPeer = std::make_unique<TVsftpdPeer>();
        } else
            FPeer = std::make_unique<TPyftpdPeer>();
        ASSERT_TRUE(FPeer->Start()) << FPeer->Error().toStdString();
        FSettings.Loglines = 0;   // the checks read the whole conversation
        FDest = FHome.path() + QStringLiteral("/dl");
        QDir().mkpath(FDest);
    }
    void TearDown() override
    {
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }
    QString AnonUrl(const QString &path) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1%2").arg(FPeer->Port()).arg(path);
    }
    QString UserUrl(const QString &path) const
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3%4").arg(FPeer->User(), FPeer->Password()).arg(FPeer->Port()).arg(path);
    }
    // Files the test puts where the server's user writes must belong to that user.
    void GiveToUser(const QString &path)
    {
        if (QLatin1String(GetParam()) == QLatin1String("vsftpd"))
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), FPeer->User() + QLatin1Char(':'), path});
    }
    std::unique_ptr<TTransferRunner> Download(const QString &url, const QString &local, const TransferParams &params = {})
    {
        auto wnd = std::make_unique<TTransferRunner>(local, url, &FOwner, FSettings);
        wnd->SetParams(params);
        wnd->StartDownload(wnd->Tag());
        return wnd;
    }
    std::unique_ptr<TTransferRunner> Upload(const QString &url, const QString &local, bool resume)
    {
        auto wnd = std::make_unique<TTransferRunner>(local, url, &FOwner, FSettings);
        wnd->SetResume(resume);
        wnd->SetDoUpload(true);
        wnd->SetParams(TransferParams());
        wnd->StartUpload(wnd->Tag());
        return wnd;
    }
    std::string Log(const TTransferRunner &wnd) const { return wnd.Status().join(QLatin1Char('\n')).toStdString(); }

    QTemporaryDir FHome;
    std::unique_ptr<TFtpServerPeer> FPeer;
    QString FDest;
    TTransferSettings FSettings;
    TFtpOwner FOwner;
};

TEST_P(TransferFtp, SingleFileResumesAPartialLocalFileAnonymously)
{
    const QString original = FPeer->Root() + QStringLiteral("/file.bin");
    ASSERT_TRUE(WriteRandomFile(original, 3 << 20, 11));
    const QString local = FDest + QStringLiteral("/file.bin");
    QFile::copy(original, local);
    QFile(local).resize(1 << 20);
    auto wnd = Download(AnonUrl(QStringLiteral("/file.bin")), local);
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
    EXPECT_EQ(FileSha256(local), FileSha256(original));
    EXPECT_TRUE(wnd->Status().contains(QStringLiteral("USER anonymous")));
    EXPECT_TRUE(wnd->Status().filter(QStringLiteral("REST ")).size() > 0) << Log(*wnd);
}

TEST_P(TransferFtp, ListingOutcomes)
{
    QDir().mkpath(FPeer->Root() + QStringLiteral("/one"));
    QDir().mkpath(FPeer->Root() + QStringLiteral("/d"));
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/one/only.bin"), 70000, 2));
    ASSERT_TRUE(WriteRandomFile(FPeer->Root() + QStringLiteral("/d/-dash.bin"), 70000, 3));
    Write(FPeer->Root() + QStringLiteral("/d/other.txt"), "o");
    struct TCase
    {
        const char *Name;
        QString Path;
        QString Served;   // the server's file that must arrive; empty: the job must fail
        QString Local;
        QString Line;     // a line the job's log must hold
    };
    const QList<TCase> cases = {
        {"a directory without a final slash holding one file", QStringLiteral("/one"), QStringLiteral("/one/only.bin"),
         QStringLiteral("/only.bin"), {}},
        {"a name beginning with a dash is never a LIST option", QStringLiteral("/d/-dash.bin"),
         QStringLiteral("/d/-dash.bin"), QStringLiteral("/-dash.bin"), {}},
        {"a mask that matches nothing ends the job", QStringLiteral("/d/*.zip"), {}, QStringLiteral("/*.zip"),
         QStringLiteral("No files match *.zip")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FOwner = TFtpOwner();
        auto wnd = Download(AnonUrl(c.Path), FDest + QStringLiteral("/start"));
        const bool ended = WaitUntil([&] { return FOwner.Done > 0 || FOwner.States.contains(6); }, kWait);
        ASSERT_TRUE(ended) << Log(*wnd);
        if (c.Served.isEmpty()) {
            WaitUntil([] { return false; }, 500);   // no further attempt may follow
            EXPECT_EQ(FOwner.Done, 0);
            EXPECT_EQ(FOwner.States.count(1), 1) << Log(*wnd);
            EXPECT_EQ(FOwner.States.last(), 6);
            EXPECT_FALSE(QFile::exists(FDest + c.Local));
        } else {
            EXPECT_EQ(FileSha256(FDest + c.Local), FileSha256(FPeer->Root() + c.Served)) << Log(*wnd);
        }
        if (!c.Line.isEmpty())
            EXPECT_TRUE(wnd->Status().contains(c.Line)) << Log(*wnd);
        EXPECT_TRUE(wnd->Status().filter(QRegularExpression(QStringLiteral("^LIST -"))).isEmpty()) << Log(*wnd);
    }
}

TEST_P(TransferFtp, ResumeNeverMixesTwoFiles)
{
    // What is served, what is on disk first; the download always ends equal to the server's
    // file, and a local file that is not its beginning stays untouched beside it.
    const QByteArray served = [] {
        QByteArray b(300000, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char('a' + (i * 7) % 26);
        return b;
    }();
    struct TCase { const char *Name; QByteArray Local; bool Kept; };
    const QList<TCase> cases = {
        {"a partial copy is resumed", served.left(120000), false},
        {"a complete copy stays", served, false},
        {"an unrelated smaller file", QByteArray(5904, 'n'), true},
        {"an unrelated file of the same size", QByteArray(served.size(), 'n'), true},
        {"an unrelated larger file", QByteArray(400000, 'n'), true},
        {"the server's file changed after the first bytes", served.left(100000) + QByteArray(20000, 'c'), true},
    };
    Write(FPeer->Root() + QStringLiteral("/notes.txt"), served);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(FDest).removeRecursively();
        const QString local = FDest + QStringLiteral("/notes.txt");
        Write(local, c.Local);
        FOwner = TFtpOwner();
        auto wnd = Download(AnonUrl(QStringLiteral("/notes.txt")), local);
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
        const QString saved = c.Kept ? FDest + QStringLiteral("/notes (1).txt") : local;
        QFile result(saved);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << Log(*wnd);
        EXPECT_TRUE(result.readAll() == served) << Log(*wnd);
        EXPECT_EQ(wnd->Localfile(), saved);
        if (c.Kept) {
            QFile kept(local);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_TRUE(kept.readAll() == c.Local);
            EXPECT_TRUE(wnd->Status().contains(
                QStringLiteral("A different file named notes.txt is already there; saving as notes (1).txt")))
                << Log(*wnd);
            EXPECT_EQ(FOwner.LocalFiles, QStringList({QFileInfo(saved).fileName()}));
        }
    }
}

TEST_P(TransferFtp, DirectoryBecomesJobsWithAndWithoutRecurse)
{
    Write(FPeer->Root() + QStringLiteral("/dir/a.txt"), "a");
    Write(FPeer->Root() + QStringLiteral("/dir/b.txt"), "b");
    Write(FPeer->Root() + QStringLiteral("/dir/sub/c.txt"), "c");
    const QString base = AnonUrl(QStringLiteral("/dir/"));
    for (const bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        FOwner = TFtpOwner();
        TransferParams params;
        params.Recurse = recurse;
        auto wnd = Download(base, FDest + QStringLiteral("/index.html"), params);
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
        QList<TListedUrl> expected;
        if (recurse)
            expected.append({base + QStringLiteral("sub/"), FDest + QStringLiteral("/sub")});
        expected.append({base + QStringLiteral("a.txt"), FDest});
        expected.append({base + QStringLiteral("b.txt"), FDest});
        EXPECT_EQ(FOwner.Listed, expected);
        EXPECT_FALSE(QFile::exists(FDest + QStringLiteral("/index.html")));
    }
}

TEST_P(TransferFtp, MaskQueuesTheMatchingFiles)
{
    Write(FPeer->Root() + QStringLiteral("/m/one.txt"), "1");
    Write(FPeer->Root() + QStringLiteral("/m/two.txt"), "2");
    Write(FPeer->Root() + QStringLiteral("/m/three.bin"), "3");
    auto wnd = Download(AnonUrl(QStringLiteral("/m/*.txt")), FDest + QStringLiteral("/x"));
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
    QStringList urls;
    for (const TListedUrl &l : FOwner.Listed)
        urls.append(l.Url);
    urls.sort();
    EXPECT_EQ(urls, QStringList({AnonUrl(QStringLiteral("/m/one.txt")), AnonUrl(QStringLiteral("/m/two.txt"))}));
}

TEST_P(TransferFtp, UploadsAFileIntoAMissingDirectoryAndADirectoryWithoutResume)
{
    const QString local = FHome.path() + QStringLiteral("/up/one.bin");
    QDir().mkpath(FHome.path() + QStringLiteral("/up"));
    ASSERT_TRUE(WriteRandomFile(local, 400000, 5));
    {
        // Two missing levels: each is made from the top before the file goes again.
        auto wnd = Upload(UserUrl(QStringLiteral("/deep/fresh")), local, true);
        ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
        EXPECT_EQ(FileSha256(FPeer->UserRoot() + QStringLiteral("/deep/fresh/one.bin")), FileSha256(local)) << Log(*wnd);
        EXPECT_EQ(wnd->Status().filter(QRegularExpression(QStringLiteral("^MKD "))),
                  QStringList({QStringLiteral("MKD /deep"), QStringLiteral("MKD /deep/fresh")}));
    }
    // A directory of two files over stale remote copies: each is deleted once, then sent whole.
    ASSERT_TRUE(WriteRandomFile(FHome.path() + QStringLiteral("/up/two.txt"), 1000, 6));
    Write(FPeer->UserRoot() + QStringLiteral("/fresh/two.txt"), QByteArray(5000, 'x'));
    QFile::copy(local, FPeer->UserRoot() + QStringLiteral("/fresh/one.bin"));
    GiveToUser(FPeer->UserRoot() + QStringLiteral("/fresh"));
    FOwner = TFtpOwner();
    auto wnd = Upload(UserUrl(QStringLiteral("/fresh/")), FHome.path() + QStringLiteral("/up/*.*"), false);
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
    for (const char *name : {"one.bin", "two.txt"})
        EXPECT_EQ(FileSha256(FPeer->UserRoot() + QStringLiteral("/fresh/") + QLatin1String(name)),
                  FileSha256(FHome.path() + QStringLiteral("/up/") + QLatin1String(name))) << name << Log(*wnd);
    EXPECT_EQ(wnd->Status().filter(QStringLiteral("DELE ")).size(), 2) << Log(*wnd);
}

TEST_P(TransferFtp, ResumesAnUploadAndSendsListedEndingsAsText)
{
    Write(FHome.path() + QStringLiteral("/ASCII.LST"), ".TXT\r\n\r\n \n");   // blank lines name no ending
    const QString local = FHome.path() + QStringLiteral("/big.bin");
    ASSERT_TRUE(WriteRandomFile(local, 2 << 20, 9));
    QDir().mkpath(FPeer->UserRoot() + QStringLiteral("/r"));
    QFile::copy(local, FPeer->UserRoot() + QStringLiteral("/r/big.bin"));
    QFile(FPeer->UserRoot() + QStringLiteral("/r/big.bin")).resize(700000);
    GiveToUser(FPeer->UserRoot() + QStringLiteral("/r"));
    auto wnd = Upload(UserUrl(QStringLiteral("/r")), local, true);
    ASSERT_TRUE(WaitUntil([&] { return FOwner.Done > 0; }, kWait)) << Log(*wnd);
    EXPECT_EQ(FileSha256(FPeer->UserRoot() + QStringLiteral("/r/big.bin")), FileSha256(local));
    EXPECT_TRUE(wnd->Status().filter(QStringLiteral("REST ")).size() > 0) << Log(*wnd);

    wnd->SetMode(QStringLiteral("/x/readme.txt"));
    EXPECT_EQ(wnd->FtpClient()->TransferMode, AsciiTransfer);
    wnd->SetMode(QStringLiteral("/x/data.bin"));
    EXPECT_EQ(wnd->FtpClient()->TransferMode, BinaryTransfer);
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferFtp, ::testing::Values("vsftpd", "pyftpdlib"));

// ftpes:// jobs against a vsftpd that takes nothing but TLS: the files a mask names become jobs of
// the same scheme, an upload goes through, and the log names the address that answered.
TEST(TransferFtps, MaskJobsKeepTheSchemeAndAnUploadGoesThrough)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TTestCa ca;
    ASSERT_TRUE(ca.MakeForLoopback()) << ca.Error().toStdString();
    VEL_NEEDS_ROOT("vsftpd");
    TVsftpdPeer peer;
    peer.UseTls(ca.ServerCert(), ca.ServerKey(), false);
    ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
    for (const char *name : {"a.bin", "b.bin", "c.txt"})
        Write(peer.UserRoot() + QStringLiteral("/pub/") + QLatin1String(name), name);
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), peer.User() + QLatin1Char(':'), peer.UserRoot()});
    TTransferSettings settings;
    settings.Loglines = 0;
    settings.TrustFile = ca.CaFile();
    const QString base = QStringLiteral("ftpes://%1:%2@127.0.0.1:%3").arg(peer.User(), peer.Password()).arg(peer.Port());

    TFtpOwner owner;
    TTransferRunner download(home.path() + QStringLiteral("/dl/x"), base + QStringLiteral("/pub/*.bin"), &owner, settings);
    download.SetParams(TransferParams());
    download.StartDownload(download.Tag());
    ASSERT_TRUE(WaitUntil([&] { return owner.Done > 0; }, kWait)) << download.Status().join('\n').toStdString();
    EXPECT_EQ(owner.Listed, QList<TListedUrl>({{base + QStringLiteral("/pub/a.bin"), home.path() + QStringLiteral("/dl")},
                                               {base + QStringLiteral("/pub/b.bin"), home.path() + QStringLiteral("/dl")}}));
    EXPECT_TRUE(download.Status().contains(QStringLiteral("Connected to 127.0.0.1")));

    const QString local = home.path() + QStringLiteral("/up.bin");
    ASSERT_TRUE(WriteRandomFile(local, 1 << 20, 4));
    TFtpOwner uploader;
    TTransferRunner upload(local, base + QStringLiteral("/pub"), &uploader, settings);
    upload.SetDoUpload(true);
    upload.SetParams(TransferParams());
    upload.StartUpload(upload.Tag());
    ASSERT_TRUE(WaitUntil([&] { return uploader.Done > 0; }, kWait)) << upload.Status().join('\n').toStdString();
    EXPECT_EQ(FileSha256(peer.UserRoot() + QStringLiteral("/pub/up.bin")), FileSha256(local));
    qunsetenv("VELMORA_HOME");
}

TEST(TransferFtpHostile, ListedNamesNeverLeaveTheDestinationNorBecomeCommands)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TClock::SetScale(0.01);
    TFakeFtpServer server;
    server.DataChunks = {"-rw-r--r-- 1 u g 5 Jan 01 2020 ../evil\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 01 2020 a/b\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 01 2020 x\rDELE y\r\n"
                         "drwxr-xr-x 2 u g 0 Jan 01 2020 ..\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 01 2020 good.txt\r\n"
                         "-rw-r--r-- 1 u g 5 Jan 01 2020 fine.txt\r\n"};
    TFtpOwner owner;
    TTransferSettings settings;
    const QString dest = home.path() + QStringLiteral("/dl");
    TransferParams params;
    params.Recurse = true;
    TTransferRunner wnd(dest + QStringLiteral("/index.html"), QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port()),
                     &owner, settings);
    wnd.SetParams(params);
    wnd.StartDownload(wnd.Tag());
    ASSERT_TRUE(WaitUntil([&] { return owner.Done > 0; }, kWait)) << wnd.Status().join('\n').toStdString();
    QStringList urls;
    for (const TListedUrl &l : owner.Listed) {
        urls.append(l.Url);
        EXPECT_TRUE(l.Dir.startsWith(dest)) << l.Dir.toStdString();
    }
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port());
    EXPECT_EQ(urls, QStringList({base + QStringLiteral("good.txt"), base + QStringLiteral("fine.txt")}));
    EXPECT_EQ(server.Count("DELE"), 0);
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_FALSE(it.next().contains(QLatin1String("evil")));
    TClock::SetScale(1);
    qunsetenv("VELMORA_HOME");
}

TEST(TransferFtpHostile, ListedNamesAreSentBackAsListed)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TClock::SetScale(0.01);
    struct TCase { const char *Name; QByteArray Listed, Command; QString Local; };
    const QList<TCase> cases = {
        {"a Latin-1 name", "caf\xe9.txt", "RETR pub/caf\xe9.txt", QStringLiteral("caf\u00e9.txt")},
        {"a UTF-8 name", "caf\xc3\xa9.txt", "RETR pub/caf\xc3\xa9.txt", QStringLiteral("caf\u00e9.txt")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer server;
        server.DataChunks = {"-rw-r--r-- 1 u g 5 Jan 01 2020 " + c.Listed + "\r\n"};
        TFtpOwner owner;
        const QString dest = home.path() + QLatin1Char('/') + QLatin1String(c.Name);
        QDir().mkpath(dest);
        TTransferRunner wnd(dest + QStringLiteral("/start"), QStringLiteral("ftp://127.0.0.1:%1/pub").arg(server.Port()),
                         &owner, TTransferSettings());
        wnd.SetParams(TransferParams());
        wnd.StartDownload(wnd.Tag());
        ASSERT_TRUE(WaitUntil([&] { return server.HasCommand(c.Command); }, 5000)) << wnd.Status().join('\n').toStdString();
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(dest + QLatin1Char('/') + c.Local); }));
        wnd.Close();
    }
    TClock::SetScale(1);
    qunsetenv("VELMORA_HOME");
}

// A hostile server on loopback, and a transfer runner against it in a home of its own.
class TransferFtpHostileJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", FHome.path().toUtf8());
        TClock::SetScale(0.01);
        FDest = FHome.path() + QStringLiteral("/dl");
        QDir().mkpath(FDest);
    }
    void TearDown() override
    {
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }
    std::unique_ptr<TTransferRunner> Download(const QString &path, const QString &local, bool recurse = false)
    {
        TransferParams params;
        params.Recurse = recurse;
        auto wnd = std::make_unique<TTransferRunner>(local, QStringLiteral("ftp://127.0.0.1:%1%2").arg(Server.Port()).arg(path),
                                                  &Owner, TTransferSettings());
        wnd->SetParams(params);
        wnd->StartDownload(wnd->Tag());
        return wnd;
    }

    QTemporaryDir FHome;
    QString FDest;
    TFakeFtpServer Server;
    TFtpOwner Owner;
};

QByteArray ListingLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "-rw-r--r-- 1 u g 5 Jan 01 2020 file" + QByteArray::number(i) + ".bin\r\n";
    return lines;
}

TEST(TransferFtpEndless, EachAttemptEndsWithItsReasonAndTheNextFollows)
{
    struct TCase { const char *Name; QByteArray Greeting, ControlFlood, DataFlood; const char *Reason; };
    const QList<TCase> cases = {
        {"a multi-line reply without end", "220-welcome\r\n", " and welcome again\r\n", {}, "Reply too long"},
        {"a reply line without end", "220 welcome", QByteArray(1000, 'x'), {}, "Reply too long"},
        {"a listing without end", "220 fake ready\r\n", {}, ListingLines(100), "Listing too large"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir home;
        qputenv("VELMORA_HOME", home.path().toUtf8());
        TClock::SetScale(0.01);
        TFakeFtpServer server;
        server.Greeting = c.Greeting;
        server.ControlFlood = c.ControlFlood;
        server.DataFlood = c.DataFlood;
        TFtpOwner owner;
        TTransferRunner wnd(home.path() + QStringLiteral("/index.html"), QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.Port()),
                         &owner, TTransferSettings());
        wnd.SetParams(TransferParams());
        wnd.StartDownload(wnd.Tag());
        // The attempt ends with the reason, and the retry rule brings the next one.
        EXPECT_TRUE(WaitUntil([&] { return server.Sessions >= 2; }, kWait)) << wnd.Status().join('\n').toStdString();
        EXPECT_TRUE(owner.Lines.contains(QStringLiteral("4 ") + QLatin1String(c.Reason)))
            << owner.Lines.join('\n').toStdString();
        EXPECT_TRUE(owner.Failed.isEmpty());
        wnd.Close();
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }
}

TEST_F(TransferFtpHostileJob, ANulByteDropsItsListingLineAndKeepsTheRest)
{
    static const char listing[] = "-rw-r--r-- 1 u g 5 Jan 01 2020 a.txt\r\n"
                                  "-rw-r--r-- 1 u g 5 Jan 01 2020 b\0c.txt\r\n"
                                  "-rw-r--r-- 1 u g 5 Jan 01 2020 z.txt\r\n";
    Server.DataChunks = {QByteArray(listing, sizeof listing - 1)};
    auto wnd = Download(QStringLiteral("/pub/"), FDest + QStringLiteral("/index.html"), true);
    ASSERT_TRUE(WaitUntil([&] { return Owner.Done > 0; }, kWait)) << wnd->Status().join('\n').toStdString();
    QStringList urls;
    for (const TListedUrl &l : Owner.Listed)
        urls.append(l.Url);
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(Server.Port());
    EXPECT_EQ(urls, QStringList({base + QStringLiteral("a.txt"), base + QStringLiteral("z.txt")}));
    const QString dropped = QStringLiteral("Listing line with a NUL byte dropped: -rw-r--r-- 1 u g 5 Jan 01 2020 b");
    EXPECT_TRUE(wnd->Status().contains(dropped)) << wnd->Status().join('\n').toStdString();
    EXPECT_TRUE(Owner.Lines.contains(QStringLiteral("7 ") + dropped)) << Owner.Lines.join('\n').toStdString();
}

TEST_F(TransferFtpHostileJob, AFileThatCannotBeWrittenEndsItsJobWithoutFurtherAttempts)
{
    Server.DataChunks = {"hello"};
    Write(FHome.path() + QStringLiteral("/outside.txt"), "hel");
    ASSERT_TRUE(QFile::link(FHome.path() + QStringLiteral("/outside.txt"), FDest + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QFile::link(FHome.path() + QStringLiteral("/nothing-yet.txt"), FDest + QStringLiteral("/dangling.txt")));
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
    struct TCase { const char *Name; QString File; const char *Reason; };
    const QList<TCase> cases = {
        {"a name longer than the file system allows", longName, "File name too long"},
        {"a link to a file elsewhere whose start matches", QStringLiteral("linked.txt"), "Refusing to write through a link"},
        {"a link to nothing yet", QStringLiteral("dangling.txt"), "Refusing to write through a link"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Owner = TFtpOwner();
        const int sessions = Server.Sessions;
        auto wnd = Download(QStringLiteral("/pub/") + c.File, FDest + QLatin1Char('/') + c.File);
        ASSERT_TRUE(WaitUntil([&] { return !Owner.Failed.isEmpty(); }, kWait)) << wnd->Status().join('\n').toStdString();
        EXPECT_TRUE(Owner.Failed.first().contains(QLatin1String(c.Reason))) << Owner.Failed.first().toStdString();
        EXPECT_EQ(Owner.States.last(), 6);
        WaitUntil([] { return false; }, 300);   // many attempt intervals at this clock: none may start
        EXPECT_EQ(Server.Sessions, sessions + 1);
        EXPECT_EQ(Server.Count("RETR"), 0);
    }
    QFile outside(FHome.path() + QStringLiteral("/outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "hel");
    EXPECT_FALSE(QFile::exists(FHome.path() + QStringLiteral("/nothing-yet.txt")));
}

} // namespace

namespace {
// Runs a job and every job its listings queue, one after another as the queue does, up to cap
// jobs; a job that neither ends nor gives up within a few seconds counts as hung.
struct TWalk : TTransferOwner
{
    struct TJob { QString Url, Dir; };
    QList<TJob> Pending;
    QStringList Started, Failed, Hung;
    std::unique_ptr<TTransferRunner> Wnd;
    bool Ended = false;

    void ChangeState(int, TTransferReport report) override { Ended = Ended || report == TTransferReport::Error; }
    void ChangeSize(int, qint64) override {}
    void ChangeDone(int, int, qint64, qint64) override {}
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int, const QString &) override {}
    void TransferDone(int) override { Ended = true; }
    void IncDataRecvCounter(qint64) override {}
    void IncDataTrCounter(qint64) override {}
    void JobLine(int, TLogKind, const QString &) override {}
    bool DialupOnline() const override { return true; }
    void TransferFailed(int, const QString &reason, TTransferFailure) override { Failed.append(Wnd->URL() + QStringLiteral(": ") + reason); }
    void AddListedUrl(const TransferParams &, const QString &url, const QString &dir) override { Pending.append({url, dir}); }

    void Run(const QString &url, const QString &dir, bool recurse, int cap)
    {
        Pending = {{url, dir}};
        TransferParams params;
        params.Recurse = recurse;
        while (!Pending.isEmpty() && Started.size() < cap) {
            const TJob job = Pending.takeFirst();
            Started.append(job.Url);
            Ended = false;
            QDir().mkpath(job.Dir);
            Wnd = std::make_unique<TTransferRunner>(job.Dir + QLatin1Char('/') + UrlFileName(job.Url), job.Url, this,
                                                 TTransferSettings());
            Wnd->SetParams(params);
            Wnd->StartDownload(Wnd->Tag());
            if (!WaitUntil([&] { return Ended; }, 5000))
                Hung.append(job.Url);
            Wnd->Close();
            Wnd.release()->deleteLater();
        }
    }
};

QByteArray FileLine(const QByteArray &name) { return "-rw-r--r-- 1 u g 5 Jan 01 2020 " + name + "\r\n"; }
QByteArray FolderLine(const QByteArray &name) { return "drwxr-xr-x 2 u g 0 Jan 01 2020 " + name + "\r\n"; }
} // namespace

// Servers that answer LIST in their own ways: what a listing names is matched here, its word on
// files and folders stands, a walk of folders ends, and listed names go back byte for byte.
TEST(TransferFtpServers, ListingsOfEveryKindOfServer)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TClock::SetScale(0.01);
    const QList<QByteArray> oddNames = {"100%.txt", "what?.txt", "star*.txt", "hash#.txt", "semi;.txt",
                                        "two words.txt", "caf\xe9.txt"};
    struct TCase
    {
        const char *Name;
        QString Path;
        bool Recurse = false;
        bool TrackDirectory = false;
        std::function<QByteArray(const QByteArray &dir, const QByteArray &arg)> Listing;
        QList<QByteArray> Retrieved;   // the RETR commands, in any order
        int Jobs;                      // jobs started in all
        QString Failure;               // the one job that gives up says this
    };
    const auto folderOfFour = [](const QByteArray &, const QByteArray &) {
        return FileLine("a.txt") + FileLine("ok.txt") + FileLine("b.txt") + FileLine("c.txt");
    };
    const QList<TCase> cases = {
        {"LIST ignoring its argument: a job for one file fetches that file", QStringLiteral("/dir/ok.txt"), false, false,
         folderOfFour, {"RETR ok.txt"}, 1, {}},
        {"LIST ignoring its argument: a folder's files are fetched once each", QStringLiteral("/dir/"), false, true,
         folderOfFour, {"RETR a.txt", "RETR ok.txt", "RETR b.txt", "RETR c.txt"}, 5, {}},
        {"a listed file is never taken for a folder, though CWD into it works", QStringLiteral("/dir/"), true, true,
         [](const QByteArray &dir, const QByteArray &arg) {
             if (dir == "/dir/sub")
                 return FileLine("s.txt");
             return dir == "/dir" && arg.isEmpty() ? FileLine("a.txt") + FolderLine("sub") : FileLine("x.bin");
         },
         {"RETR a.txt", "RETR s.txt"}, 3, {}},
        {"folders are entered only with recurse", QStringLiteral("/dir/"), false, true,
         [](const QByteArray &, const QByteArray &) { return FileLine("a.txt") + FolderLine("sub"); }, {"RETR a.txt"}, 1, {}},
        {"a name the listing shows as a folder is listed as one", QStringLiteral("/dir/sub"), false, true,
         [](const QByteArray &dir, const QByteArray &) {
             return dir == "/dir/sub" ? FileLine("in.txt") + FileLine("in2.txt") : FolderLine("sub") + FileLine("a.txt");
         },
         {"RETR in.txt", "RETR in2.txt"}, 4, {}},
        {"every folder holds a folder: 32 levels, then the walk stops", QStringLiteral("/top/"), true, true,
         [](const QByteArray &, const QByteArray &) { return FolderLine("sub") + FileLine("f.txt"); },
         QList<QByteArray>(33, "RETR f.txt"), 67, QStringLiteral("more than 32 folder levels below")},
        {"every folder is the same folder: one round", QStringLiteral("/top/"), true, false,
         [](const QByteArray &, const QByteArray &) { return FolderLine("sub") + FileLine("f.txt"); }, {"RETR f.txt"}, 3,
         QStringLiteral("Not listing / again")},
        {"odd names are sent back as listed", QStringLiteral("/pub/"), false, true,
         [&](const QByteArray &, const QByteArray &) {
             QByteArray listing;
             for (const QByteArray &name : oddNames)
                 listing += FileLine(name);
             return listing;
         },
         [&] {
             QList<QByteArray> retr;
             for (const QByteArray &name : oddNames)
                 retr.append("RETR " + name);
             return retr;
         }(),
         8, {}},
        {"a URL is decoded once", QStringLiteral("/pub/%2541.txt"), false, true,
         [](const QByteArray &, const QByteArray &) { return FileLine("%41.txt"); }, {"RETR %41.txt"}, 1, {}},
        {"a lone % in a URL stays", QStringLiteral("/pub/100%.txt"), false, true,
         [](const QByteArray &, const QByteArray &) { return FileLine("100%.txt"); }, {"RETR 100%.txt"}, 1, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeFtpServer server;
        server.TrackDirectory = c.TrackDirectory;
        server.Listing = c.Listing;
        server.DataChunks = {"hello"};
        TWalk walk;
        const QString dest = home.path() + QStringLiteral("/") + QString::number(qHash(QLatin1String(c.Name)));
        walk.Run(QStringLiteral("ftp://127.0.0.1:%1").arg(server.Port()) + c.Path, dest, c.Recurse, 200);
        QList<QByteArray> retrieved;
        for (const QByteArray &command : server.Commands)
            if (command.startsWith("RETR "))
                retrieved.append(command);
        std::sort(retrieved.begin(), retrieved.end());
        QList<QByteArray> expected = c.Retrieved;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(retrieved, expected);
        EXPECT_EQ(walk.Started.size(), c.Jobs) << walk.Started.mid(0, 8).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(walk.Hung.isEmpty()) << walk.Hung.join(QLatin1Char('\n')).toStdString();
        if (c.Failure.isEmpty()) {
            EXPECT_TRUE(walk.Failed.isEmpty()) << walk.Failed.join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(walk.Failed.size(), 1) << walk.Failed.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(walk.Failed.value(0).contains(c.Failure)) << walk.Failed.value(0).toStdString();
        }
        // Listed names go into URLs escaped: none of them reads as a mask or loses a part.
        for (const QString &url : walk.Started.mid(1))
            EXPECT_FALSE(QStringView(url).sliced(6).contains(QRegularExpression(QStringLiteral("[?*#; ]"))))
                << url.toStdString();
    }
    TClock::SetScale(1);
    qunsetenv("VELMORA_HOME");
}

// Uploads one after another to one server log in once: each leaves its connection to the next,
// which names its remote file by its whole path wherever the connection stands. An ftps://
// upload goes to port 990 when its URL names no port.
TEST(TransferFtpUploads, KeepTheirLoginsAndTheirPort)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TClock::SetScale(0.01);
    struct TPoolOwner : TFtpOwner
    {
        TFtpSessionPool Pool;
        TFtpSessionPool *FtpSessions() override { return &Pool; }
    } owner;
    TFakeFtpServer server;
    server.On("SIZE", "550 no such file\r\n");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString local = home.path() + QStringLiteral("/up%1.bin").arg(i);
        Write(local, QByteArray(5000 + i, char('a' + i)));
        const int done = owner.Done;
        TTransferRunner wnd(local, QStringLiteral("ftp://bob:pw@127.0.0.1:%1/in/").arg(server.Port()), &owner, TTransferSettings());
        wnd.SetDoUpload(true);
        wnd.SetResume(true);
        wnd.SetParams(TransferParams());
        wnd.StartUpload(wnd.Tag());
        ASSERT_TRUE(WaitUntil([&] { return owner.Done > done; }, kWait)) << wnd.Status().join('\n').toStdString();
        EXPECT_TRUE(server.HasCommand("STOR /in/up" + QByteArray::number(i) + ".bin"));
        EXPECT_EQ(server.Stored, QByteArray(5000 + i, char('a' + i)));
        wnd.Close();
    }
    EXPECT_EQ(server.Count("USER"), 1);
    EXPECT_EQ(server.Sessions, 1);

    TTransferRunner secured(home.path() + QStringLiteral("/up0.bin"), QStringLiteral("ftps://127.0.0.1/in/"), &owner,
                         TTransferSettings());
    secured.SetDoUpload(true);
    secured.SetParams(TransferParams());
    secured.StartUpload(secured.Tag());
    EXPECT_EQ(secured.FtpClient()->Session.Port, 990);
    secured.Close();
    TClock::SetScale(1);
    qunsetenv("VELMORA_HOME");
}
