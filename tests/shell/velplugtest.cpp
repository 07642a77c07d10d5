#include "recorder.h"
#include "options/inifile.h"
#include "shell/pluginnotice.h"
#include "shell/velplug.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace {

// A plug-in directory filled from the test plug-ins, a home of its own for the exception log.
class PluginHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        ASSERT_TRUE(QDir(Home.path()).mkpath("plugins"));
        TestPlugClear();
    }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    QString Dir() const { return Home.filePath("plugins"); }
    void Install(const QStringList &names)
    {
        for (const QString &name : names)
            ASSERT_TRUE(QFile::copy(QString(VEL_TEST_PLUGINS) + "/" + name + ".so", Dir() + "/" + name + ".so"));
    }
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(Dir() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QStringList Recorded() { return QString::fromUtf8(TestPlugLines()).split('\n', Qt::SkipEmptyParts); }
    QString ErrorLog() const
    {
        QFile file(Home.filePath("velmdi.err"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir Home;
    char Application[4] = "app";
};

TEST_F(PluginHost, StartsInLoadOrderAndEveryPluginGetsEveryNoticeEvenAfterOneThrows)
{
    Install({"a_both", "b_throws", "c_notify", "d_unloadonly"});
    Tvelplug host({Dir()});
    QStringList loaded;
    host.OnPluginLoaded = [&](const QString &file, const QString &name) { loaded << QFileInfo(file).fileName() + ":" + name; };
    bool done = false;
    host.OnDone = [&] { done = true; };
    host.Start(Application, 7);

    EXPECT_TRUE(done);
    // a library with both entries is started through both; one with only VELUnload adds no name
    EXPECT_EQ(host.PluginsNames(), QStringList({"a_both window", "a_both", "c_notify"}));
    EXPECT_EQ(loaded, QStringList({"a_both.so:a_both window", "a_both.so:a_both", "c_notify.so:c_notify"}));
    EXPECT_TRUE(host.Refused().isEmpty());

    TPluginNotice notice;
    notice.SetText(VEL_SLOT_URL, QString::fromUtf8("a log line \u00e9"));
    notice.SetNumber(VEL_SLOT_NUMBER, -1);
    host.NotifyPlugins(32778, notice);
    host.Stop();
    host.NotifyPlugins(32778, notice);   // nothing reaches a stopped plug-in
    host.Stop();

    EXPECT_EQ(Recorded(), QStringList({"a_both vis app", "a_both nonvis 7", "c_notify nonvis 7",
                                       QString::fromUtf8("a_both notice 32778 a log line \u00e9 -1"),
                                       QString::fromUtf8("c_notify notice 32778 a log line \u00e9 -1"),
                                       "a_both unload", "b_throws unload", "c_notify unload", "d_unloadonly unload"}));
    EXPECT_TRUE(ErrorLog().contains("notice refused by b_throws")) << ErrorLog().toStdString();
    EXPECT_TRUE(host.LibrariesReleased());
    host.Start(Application, 7);
    EXPECT_EQ(host.PluginsNames().size(), 3);
}

TEST_F(PluginHost, LibrariesThatAreNoPluginsAreRefusedWithTheirReason)
{
    Install({"c_notify", "e_nounload"});
    Write("notes.so", "just some text\n");
    // an ELF header of a 32-bit x86 shared object
    QByteArray elf32("\x7f" "ELF\x01\x01\x01", 7);
    elf32.append(9, '\0');
    elf32.append("\x03\x00\x03\x00", 4);
    elf32.append(32, '\0');
    Write("old32.so", elf32);
    Write("empty.so", "");
    Write("readme.txt", "not looked at");
    Tvelplug host({Dir()});
    host.Start(Application, 1);

    EXPECT_EQ(host.PluginsNames(), QStringList({"c_notify"}));
    QStringList refused;
    for (const Tvelplug::TRefused &r : host.Refused())
        refused << r.FileName + ": " + r.Reason;
    EXPECT_EQ(refused, QStringList({"e_nounload.so: missing VELUnload", "empty.so: not a shared object",
                                    "notes.so: not a shared object", "old32.so: wrong architecture"}));
    // the refused library was unloaded at once: it is neither started nor told anything
    TPluginNotice notice;
    notice.SetText(VEL_SLOT_URL, "x");
    host.NotifyPlugins(32757, notice);
    EXPECT_EQ(Recorded(), QStringList({"c_notify nonvis 1", "c_notify notice 32757 x 0"}));
}

TEST_F(PluginHost, MenuFileCommandsGoToTheirMenusAndRun)
{
    Install({"a_both", "d_unloadonly"});
    Write("a_both.ini", "[tools]\nmenu.count=2\nmenu1.proc=NoSuchExport\nmenu1.caption=Lost\n"
                        "menu2.proc=CmdTwo\nmenu2.caption=Second\nmenu2.hint=The second\nmenu2.shortcut=Ctrl+F5\n"
                        "[toolbar]\nmenu.count=1\nmenu1.proc=CmdOne\nmenu1.caption=No such menu\n");
    // a library with only VELUnload still has its menu file read
    Write("d_unloadonly.ini", "[help]\nmenu.count=1\nmenu1.proc=CmdOne\nmenu1.caption=Help me\n"
                              "[window]\nmenu.count=3\nmenu1.proc=CmdTwo\nmenu1.caption=Win\n");
    Tvelplug host({Dir(), Dir() + "/../plugins"});   // the same directory twice is read once
    host.Start(Application, 1);

    QStringList commands;
    for (const Tvelplug::TCommand &c : host.Commands())
        commands << QString("%1 %2 %3 %4 %5").arg(c.Menu).arg(c.Caption, c.Hint, c.Shortcut).arg(c.Tag);
    EXPECT_EQ(commands, QStringList({"1 Second The second Ctrl+F5 0", "3 Win   1", "4 Help me   2"}));
    TestPlugClear();
    host.RunCommand(2);
    host.RunCommand(0);
    host.RunCommand(3);   // no such command
    EXPECT_EQ(Recorded(), QStringList({"d_unloadonly one", "a_both two"}));
}

// Numbers the file does not hold are not looked up, however large the count it claims.
TEST(PluginMenuFile, EntriesAreTheNumberedOnesUpToTheCount)
{
    TIniFile ini(QStringLiteral("/nonexistent/plugin.ini"));
    ini.LoadBytes("[tools]\nmenu.count=2147483647\nMENU9.proc= Later \nmenu2.proc=Early\nmenu2.caption=E\n"
                  "menu3.proc=\nmenu0.proc=Zero\nmenu01.proc=Padded\n"
                  "[file]\nmenu.count=1\nmenu1.proc=First\nmenu1.shortcut= Ctrl+1 \nmenu2.proc=BeyondCount\n");
    QStringList entries;
    for (const Tvelplug::TMenuEntry &e : Tvelplug::MenuEntries(ini))
        entries << QString("%1 %2 %3 %4").arg(e.Menu).arg(QString::fromUtf8(e.Proc), e.Caption, e.Shortcut);
    EXPECT_EQ(entries, QStringList({"0 First  Ctrl+1", "1 Early E ", "1 Later  "}));
}

// Code another local user could have changed is never loaded: each row sets up one such plug-in
// folder (a_both.so installed in it) and names what is refused; d_unloadonly.so shows what loads.
TEST_F(PluginHost, FoldersAndFilesOthersCouldChangeAreRefusedWithTheirReason)
{
    struct TRow
    {
        const char *Why;
        std::function<bool()> Spoil;   // false: cannot be set up by this user
        QStringList Refused;
        QStringList Names;
    };
    const auto mode = [](const QString &path, QFile::Permissions add) {
        return QFile::setPermissions(path, QFile::permissions(path) | add);
    };
    const TRow rows[] = {
        {"as installed", [] { return true; }, {}, {"a_both window", "a_both"}},
        {"folder writable by its group", [&] { return mode(Dir(), QFile::WriteGroup); },
         {"a_both.so: folder writable by group or others", "d_unloadonly.so: folder writable by group or others"}, {}},
        {"folder writable by all", [&] { return mode(Dir(), QFile::WriteOther); },
         {"a_both.so: folder writable by group or others", "d_unloadonly.so: folder writable by group or others"}, {}},
        {"file writable by all", [&] { return mode(Dir() + "/a_both.so", QFile::WriteOther); },
         {"a_both.so: writable by others"}, {}},
        {"file of another user", [&] {
             return geteuid() == 0 && ::chown(QFile::encodeName(Dir() + "/a_both.so").constData(), 65534, 65534) == 0; },
         {"a_both.so: owned by another user"}, {}},
        {"folder of another user", [&] {
             return geteuid() == 0 && ::chown(QFile::encodeName(Dir()).constData(), 65534, 65534) == 0; },
         {"a_both.so: folder owned by another user", "d_unloadonly.so: folder owned by another user"}, {}},
        {"link to a library outside", [&] {
             return QFile::rename(Dir() + "/a_both.so", Home.filePath("a_both.so"))
                 && QFile::link(Home.filePath("a_both.so"), Dir() + "/a_both.so"); },
         {"a_both.so: link points outside the folder"}, {}},
        {"link to a library inside", [&] {
             return QFile::rename(Dir() + "/a_both.so", Dir() + "/a_both.lib")
                 && QFile::link(Dir() + "/a_both.lib", Dir() + "/a_both.so"); },
         {}, {"a_both window", "a_both"}},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Why);
        ASSERT_TRUE(QDir(Dir()).removeRecursively());
        ASSERT_TRUE(QDir(Home.path()).mkdir("plugins"));
        ASSERT_TRUE(QFile::setPermissions(Dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        Install({"a_both", "d_unloadonly"});
        QFile::remove(Home.filePath("a_both.so"));
        if (!row.Spoil()) {
            std::cout << "skipped (needs root): " << row.Why << std::endl;
            continue;
        }
        Tvelplug host({Dir()});
        host.Start(Application, 1);
        QStringList refused;
        for (const Tvelplug::TRefused &r : host.Refused())
            refused << r.FileName + ": " + r.Reason;
        EXPECT_EQ(refused, row.Refused);
        EXPECT_EQ(host.PluginsNames(), row.Names);
    }
}

// dlsym also finds what a library's dependencies define; a menu command is only ever the
// plug-in's own function.
TEST_F(PluginHost, MenuCommandsNamingForeignFunctionsAreRefused)
{
    Install({"a_both"});
    Write("a_both.ini", "[tools]\nmenu.count=3\nmenu1.proc=abort\nmenu1.caption=Quit hard\n"
                        "menu2.proc=TestPlugRecord\nmenu2.caption=Recorder\nmenu3.proc=CmdOne\nmenu3.caption=Own\n");
    Tvelplug host({Dir()});
    host.Start(Application, 1);

    ASSERT_EQ(host.Commands().size(), 1);
    EXPECT_EQ(host.Commands().first().Caption, "Own");
    QStringList refused;
    for (const Tvelplug::TRefused &r : host.Refused())
        refused << r.FileName + ": " + r.Reason;
    EXPECT_EQ(refused, QStringList({"a_both.ini: [tools] menu1.proc=abort is not a function of a_both.so",
                                    "a_both.ini: [tools] menu2.proc=TestPlugRecord is not a function of a_both.so"}));
    TestPlugClear();
    host.RunCommand(0);
    EXPECT_EQ(Recorded(), QStringList({"a_both one"}));
}

TEST_F(PluginHost, NoticesCarryUrlsWithoutTheirPasswords)
{
    Install({"c_notify"});
    Tvelplug host({Dir()});
    host.Start(Application, 1);
    TPluginNotice notice;
    notice.SetText(VEL_SLOT_URL, "Download complete: ftp://bob:s3cret@h.com/f.zip");
    host.NotifyPlugins(32778, notice);
    EXPECT_EQ(Recorded(), QStringList({"c_notify nonvis 1", "c_notify notice 32778 Download complete: ftp://bob:***@h.com/f.zip 0"}));
}

} // namespace
