#include "recorder.h"
#include "options/inifile.h"
#include "shell/pluginnotice.h"
#include "shell/velplug.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
