// The FTP client window's headless pieces: log, listing rows, URLs, jobs, permissions, profiles.
#include "ftpclient/filepermissions.h"
#include "ftpclient/ftpclimessages.h"
#include "ftpclient/ftpclientlog.h"
#include "ftpclient/ftpjoblist.h"
#include "ftpclient/ftpprofile.h"
#include "ftp/ftpname.h"
#include "ftpclient/remotelisting.h"
#include "ftpclient/visitedlist.h"
#include "net/url.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FtpClientLog, SplitsLinesCapsRowsAndMasksPasswords)
{
    TFtpClientLog log;
    int removed = 0;
    log.OnFirstRowRemoved = [&] { ++removed; };
    EXPECT_EQ(log.Addline(QStringLiteral("230-first\r\n  230-second  \r\n\r\n230 third\n")), 3);
    EXPECT_EQ(log.Rows(), QStringList({"230-first", "230-second", "230 third"}));
    EXPECT_EQ(log.Addline(QStringLiteral("Invalid socket handle\r\nmore")), 0);
    for (int i = 0; i < TFtpClientLog::MaxRows - 3; ++i)
        log.Addline(QString::number(i));
    EXPECT_EQ(log.Rows().size(), 301);
    EXPECT_EQ(removed, 0);
    log.Addline(QStringLiteral("one more"));
    EXPECT_EQ(log.Rows().size(), 301);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(log.Rows().first(), QStringLiteral("230-second"));
    log.Addline(QStringLiteral("ftp://bob:secret@host/x"));
    EXPECT_FALSE(log.Rows().last().contains(QStringLiteral("secret")));
}

TEST(FtpClientLog, Colours)
{
    const struct { const char *row; TFtpClientLog::TColour colour; } cases[] = {
        {"550 No such file", TFtpClientLog::Red},
        {"421 Timeout", TFtpClientLog::Pink},
        {"226 Transfer complete", TFtpClientLog::Plain},
        {"CWD /pub", TFtpClientLog::Green},                // our own commands and messages
        {"Connecting to host,port 21", TFtpClientLog::Plain},   // "onn" changes when upper-cased
        {"7xx odd", TFtpClientLog::Plain},                 // "XX" differs from "xx"
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFtpClientLog::Colour(QString::fromLatin1(c.row)), c.colour) << c.row;
}

TEST(RemoteListing, RowsParentDirectoriesFilesAndVisited)
{
    TMFtpFileInfoList dirInfo, fileInfo;
    const QStringList dirs{".", "..", "pub", "up", "incoming"};
    dirInfo.Add("drwxr-xr-x", "01/02/2024", "", "", "4096");
    dirInfo.Add("drwxr-xr-x", "01/02/2024", "", "", "4096");
    dirInfo.Add("drwxr-xr-x", "12/31/2023 10:00 PM", "", "", "4096");
    dirInfo.Add("lrwxrwxrwx", "01/02/2024", "", "-> ..", "2");   // a link back up: left out
    dirInfo.Add("drwxrwxrwx", "01/02/2024", "", "", "0");
    const QStringList files{"big.iso"};
    fileInfo.Add("-rw-r--r--", "01/02/2024", "", "", "1234567");
    const auto visited = [](const QString &path) { return path == QLatin1String("/srv/pub"); };

    const QList<TRemoteRow> rows = TRemoteListing::Rows(QStringLiteral("/srv"), dirs, dirInfo, files, fileInfo, visited);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].Parent);
    EXPECT_EQ(rows[0].Size, QStringLiteral("0"));
    EXPECT_EQ(rows[1].Name, QStringLiteral("pub"));
    EXPECT_TRUE(rows[1].Visited);
    EXPECT_EQ(rows[1].Date, QStringLiteral("12.31.2023 10:00"));
    EXPECT_FALSE(rows[2].Visited);
    EXPECT_EQ(rows[3].Size, QStringLiteral("1,234,567"));
    EXPECT_FALSE(rows[3].Directory);

    // the root has no ".." row
    EXPECT_FALSE(TRemoteListing::Rows(QStringLiteral("/"), dirs, dirInfo, files, fileInfo, visited).first().Parent);

    QList<TRemoteRow> sorted = rows;
    TRemoteListing::Sort(sorted, 0, false);
    EXPECT_TRUE(sorted[0].Parent);
    EXPECT_EQ(sorted[1].Name, QStringLiteral("pub"));
    EXPECT_EQ(sorted[3].Name, QStringLiteral("big.iso"));
}

TEST(RemoteListing, RowUrls)
{
    const struct { const char *user; int port; const char *dir; const char *name; bool isDir; bool withPassword; const char *url; } cases[] = {
        {"bob", 2121, "/pub", "a.zip", false, false, "ftp://bob@host:2121/pub/a.zip"},
        {"bob", 2121, "/pub", "a.zip", false, true, "ftp://bob:pw@host:2121/pub/a.zip"},
        {"Anonymous", 21, "/pub", "a.zip", false, true, "ftp://host/pub/a.zip"},
        {"anonymous", 21, "/", "docs", true, false, "ftp://host/docs/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRemoteListing::RowUrl(QString::fromLatin1(c.user), QStringLiteral("pw"), QStringLiteral("host"), c.port,
                                         QString::fromLatin1(c.dir), QString::fromLatin1(c.name), c.isDir, c.withPassword),
                  QString::fromLatin1(c.url));
}

// Names and logins holding characters a URL reads as syntax come back whole from the queue's
// URL parser: the server is asked for the very name, with the very login.
TEST(RemoteListing, RowUrlsReadBackTheSame)
{
    const struct { const char *dir; const char *name; const char *file; } cases[] = {
        {"/pub", "a#b.txt", "a#b.txt"},
        {"/pub", "100%.bin", "100%.bin"},
        {"/pub", "%20 and %4a.txt", "%20 and %4a.txt"},   // escapes the reader would otherwise decode
        {"/pub", "what?.zip", "what.zip"},   // "?" never goes into a local name
        {"/odd#dir?", "plain name.txt", "plain name.txt"},
    };
    for (const auto &c : cases) {
        const QString url = TRemoteListing::RowUrl(QStringLiteral("b@b:x"), QStringLiteral("p/w%#?"), QStringLiteral("host"), 2121,
                                                   QString::fromLatin1(c.dir), QString::fromLatin1(c.name), false, true);
        const TUrl read(url);
        EXPECT_EQ(read.Server, QStringLiteral("host")) << url.toStdString();
        EXPECT_EQ(read.Port, 2121) << url.toStdString();
        EXPECT_EQ(read.Username, QStringLiteral("b@b:x")) << url.toStdString();
        EXPECT_EQ(read.Password, QStringLiteral("p/w%#?")) << url.toStdString();
        EXPECT_EQ(read.Document, QString::fromLatin1(c.dir) + QLatin1Char('/') + QString::fromLatin1(c.name)) << url.toStdString();
        EXPECT_EQ(read.Filename(), QString::fromLatin1(c.file)) << url.toStdString();
    }
}

TEST(RemoteListing, OnlyPlainNamesBecomeLocalFiles)
{
    for (const char *bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\ry", "tab\tname"})
        EXPECT_FALSE(TFtpName::IsPlainName(QString::fromLatin1(bad))) << bad;
    for (const char *good : {"a.zip", "...", "name with spaces", "..hidden"})
        EXPECT_TRUE(TFtpName::IsPlainName(QString::fromLatin1(good))) << good;
}

TEST(RemoteListing, Masks)
{
    EXPECT_TRUE(TRemoteListing::MaskMatches(QStringLiteral("*.*"), QStringLiteral("README")));
    EXPECT_TRUE(TRemoteListing::MaskMatches(QStringLiteral("*.ZIP"), QStringLiteral("a.zip")));
    EXPECT_FALSE(TRemoteListing::MaskMatches(QStringLiteral("*.zip"), QStringLiteral("a.zip.txt")));
}

TEST(FilePermissions, AttributesAndNumericValue)
{
    EXPECT_EQ(TFilePermissions::NumericValue(TFilePermissions::FromAttributes(QStringLiteral("-rwxr-xr-x"))), 755);
    EXPECT_EQ(TFilePermissions::NumericValue(TFilePermissions::FromAttributes(QStringLiteral("dRW-r-----"))), 640);
    EXPECT_EQ(TFilePermissions::NumericValue(TFilePermissions::FromAttributes(QStringLiteral("-r"))), 400);
    EXPECT_EQ(TFilePermissions::NumericValue({true, true, true, true, false, true, true, false, true}), 755);
}

TEST(FtpJobList, ColumnsAndRefusals)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small")), big = dir.filePath(QStringLiteral("big"));
    QFile(small).open(QIODevice::WriteOnly);
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20480, 'x'));
    f.close();

    TFtpJobList jobs;
    EXPECT_TRUE(jobs.AddUl(QStringLiteral("pub"), small));
    EXPECT_TRUE(jobs.AddUl(QStringLiteral("/pub"), big));
    EXPECT_FALSE(jobs.AddUl(QStringLiteral("/pub"), dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(jobs.AddRen(QString(), QStringLiteral("old.txt"), QStringLiteral("new.txt")));
    EXPECT_FALSE(jobs.AddCustom(QStringLiteral("/"), QStringLiteral("NOOP\r\nDELE x")));
    EXPECT_FALSE(jobs.AddDel(QStringLiteral("/"), QStringLiteral("x\ny")));
    ASSERT_EQ(jobs.Count(), 3);
    EXPECT_EQ(jobs.Jobs()[0].Destination, QStringLiteral("/pub"));
    EXPECT_EQ(jobs.Jobs()[0].Size, QStringLiteral("0 b"));
    EXPECT_EQ(jobs.Jobs()[1].Size, QStringLiteral("20 kb"));
    EXPECT_EQ(jobs.Jobs()[2].Caption, QStringLiteral("old.txt --> new.txt"));
    EXPECT_EQ(jobs.Jobs()[2].Destination, QStringLiteral("/"));
    QString oldName, newName;
    TFtpJobList::SplitRename(jobs.Jobs()[2].Caption, &oldName, &newName);
    EXPECT_EQ(oldName + QLatin1Char('|') + newName, QStringLiteral("old.txt|new.txt"));

    EXPECT_FALSE(jobs.TakeEmptied());
    jobs.Remove({2, 0, 1});
    EXPECT_TRUE(jobs.IsEmpty());
    EXPECT_TRUE(jobs.TakeEmptied());
    EXPECT_FALSE(jobs.TakeEmptied());
}

TEST(FtpJobList, TransferModes)
{
    const QStringList endings{".htm", ".html", ".txt", "files.bbs"};
    EXPECT_EQ(TransferModeFor(QStringLiteral("index.HTML"), TFtpModeChoice::Auto, endings), AsciiTransfer);
    EXPECT_EQ(TransferModeFor(QStringLiteral("index.htmlx"), TFtpModeChoice::Auto, endings), BinaryTransfer);
    EXPECT_EQ(TransferModeFor(QStringLiteral("FILES.BBS"), TFtpModeChoice::Auto, endings), AsciiTransfer);
    EXPECT_EQ(TransferModeFor(QStringLiteral("a.txt"), TFtpModeChoice::Binary, endings), BinaryTransfer);
    EXPECT_EQ(TransferModeFor(QStringLiteral("a.iso"), TFtpModeChoice::Ascii, endings), AsciiTransfer);
}

class FtpProfileTest : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("VELMORA_HOME", home.path().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }
    QTemporaryDir home;
};

TEST_F(FtpProfileTest, RoundTripWithScrambledPassword)
{
    ASSERT_TRUE(TFtpProfile::Save(QStringLiteral("ftp.example"), QStringLiteral("bob"), QStringLiteral("s3cret"),
                                  QStringLiteral("/pub"), 2121, {QStringLiteral("/pub"), QStringLiteral("/")}));
    QFile entry(TFtpProfile::EntryPath(QStringLiteral("ftp.example")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_FALSE(entry.readAll().contains("s3cret"));
    const auto profile = TFtpProfile::Load(QStringLiteral("ftp.example"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->UserName, QStringLiteral("bob"));
    EXPECT_EQ(profile->Password, QStringLiteral("s3cret"));
    EXPECT_EQ(profile->InitialFolder, QStringLiteral("/pub"));
    EXPECT_EQ(profile->RemotePort, 2121);
    EXPECT_EQ(TFtpProfile::LoadHistory(QStringLiteral("bob"), QStringLiteral("ftp.example")).value_or(QStringList()),
              QStringList({"/pub", "/"}));
    EXPECT_FALSE(TFtpProfile::Load(QStringLiteral("other.example")));
    // host and user names from a URL never pick another folder
    EXPECT_FALSE(TFtpProfile::Save(QStringLiteral("../evil"), QStringLiteral("bob"), QString(), QString(), 21, {}));
    EXPECT_FALSE(TFtpProfile::Save(QStringLiteral("host"), QStringLiteral("a/b"), QString(), QString(), 21, {}));
}

TEST(VisitedList, KeepsTheNewestKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmdi.visited"));
    TVisitedList list(path);
    for (int i = 0; i <= TVisitedList::MaxKeys; ++i)
        ASSERT_TRUE(list.Add(QString::number(i)));
    TVisitedList again(path);
    again.Load();
    EXPECT_EQ(again.Keys().size(), TVisitedList::MaxKeys);
    EXPECT_FALSE(again.Contains(QStringLiteral("0")));
    EXPECT_TRUE(again.Contains(QString::number(TVisitedList::MaxKeys)));
}

TEST(FtpCliMessages, ParameterRecordSurvivesOneMessageLine)
{
    TFtpCliMessages::TParams p;
    p.WindowId = 4;
    p.Server = QStringLiteral("ftp.example");
    p.Password = QStringLiteral("a b=c%\r\nQUIT");
    p.TryCount = 3;
    p.Pause = 9;
    p.RemoteFolder = QStringLiteral("/pub/my dir");
    const QString line = TFtpCliMessages::SetParamsLine(p);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_EQ(words.takeFirst(), QStringLiteral("VEL_FTPCLI_SETPARAMS"));
    const auto back = TFtpCliMessages::ParseSetParams(words);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->WindowId, 4);
    EXPECT_EQ(back->Server, p.Server);
    EXPECT_TRUE(back->User.isEmpty());
    EXPECT_EQ(back->Password, p.Password);
    EXPECT_EQ(back->TryCount, 3);
    EXPECT_EQ(back->Pause, 9);
    EXPECT_EQ(back->RemoteFolder, p.RemoteFolder);
    words[1] = QStringLiteral("ftp.example");   // a field without its marker
    EXPECT_FALSE(TFtpCliMessages::ParseSetParams(words));
    EXPECT_FALSE(TFtpCliMessages::ParseSetParams(words.mid(1)));
}

} // namespace
