#include "ftpclient/ftpuser.h"
#include "ftpclient/passwordscrambler.h"
#include "options/inifile.h"
#include "options/settingkeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Velconv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        Cache = Home.filePath("ftpcache");
        User = StorageUserName();
    }

    void Put(const QString &relative, const QByteArray &bytes)
    {
        const QString path = Home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray Get(const QString &relative) const
    {
        QFile f(Home.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void SetLocation(const QString &location)
    {
        TIniFile ini(Home.filePath("velmdi.ini"));
        ini.WriteString("vel", "location", location);
        ASSERT_TRUE(ini.UpdateFile());
    }

    int Run()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_HOME", Home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELCONV_PROGRAM), {});
        if (!p.waitForFinished(60000))
            return -1;
        Output = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Every file below the home directory (but the settings) with its contents.
    QMap<QString, QByteArray> Tree() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(Home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(Home.path()).relativeFilePath(it.next());
            if (rel != "velmdi.ini")
                files.insert(rel, Get(rel));
        }
        return files;
    }

    QString EntryPassword(const QString &relative) const
    {
        return TIniFile(Home.filePath(relative)).ReadString("server_entry", "password", "<none>");
    }

    QTemporaryDir Home;
    QString Cache, User;
    QByteArray Output;
};

} // namespace

TEST_F(Velconv, MovesCacheFilesIntoTheUsersDirectoryAndScramblesEntryPasswords)
{
    SetLocation(Home.path());
    Put("ftpcache/pub.dirlist", "new history");
    Put("ftpcache/" + User + "/pub.dirlist", "old history");   // replaced by the move
    Put("ftpcache/ftp.host.ent", "[server_entry]\nusername=joe\npassword=secret\nremote_port=2121\n");
    Put("ftpcache/joe@other.host.ENT", "[server_entry]\nusername=joe\n");   // no password key
    Put("ftpcache/velurls1.lst", "http://a/\n");
    Put("ftpcache/notes.txt", "stays");
    Put("ftpcache/someoneelse/x.ent", "[server_entry]\npassword=plain\n");
    Put("ftpcache/someoneelse/y.dirlist", "theirs");

    ASSERT_EQ(Run(), 0) << Output.constData();
    EXPECT_TRUE(Output.isEmpty()) << Output.constData();

    const QString mine = "ftpcache/" + User + "/";
    EXPECT_EQ(Get(mine + "pub.dirlist"), "new history");
    EXPECT_EQ(Get(mine + "velurls1.lst"), "http://a/\n");
    EXPECT_EQ(EntryPassword(mine + "ftp.host.ent"), ScramblePassword("secret", User));
    EXPECT_EQ(TIniFile(Home.filePath(mine + "ftp.host.ent")).ReadInteger("server_entry", "remote_port"), 2121);
    EXPECT_EQ(EntryPassword(mine + "joe@other.host.ENT"), ScramblePassword(QString(VelSettings::AnonPassword.Default), User));
    EXPECT_EQ(UnscramblePassword(EntryPassword(mine + "ftp.host.ent")), "secret");

    EXPECT_EQ(QDir(Cache).entryList(QDir::Files), QStringList({"notes.txt"}));
    EXPECT_EQ(Get("ftpcache/someoneelse/x.ent"), "[server_entry]\npassword=plain\n");
    EXPECT_EQ(Get("ftpcache/someoneelse/y.dirlist"), "theirs");

    // Nothing is left to convert: a second run changes nothing.
    const auto before = Tree();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Tree(), before);
}

TEST_F(Velconv, LocationDecidesWhatHappens)
{
    // No location: nothing at all.
    ASSERT_EQ(Run(), 0);
    EXPECT_FALSE(QDir(Cache).exists());

    // A location without a cache directory gets one, with the user's sub-directory.
    QTemporaryDir program;
    SetLocation(program.path());
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(QDir(program.filePath("ftpcache/" + User)).exists());

    // A cache that can be neither entered nor made is an error.
    QTemporaryDir blocked;
    QFile file(blocked.filePath("ftpcache"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SetLocation(blocked.path());
    EXPECT_EQ(Run(), 1);
}
