/*
 * Google Test cases for TMyRegistry, run in both its INI-file mode and its registry mode against a
 * temporary VELMORA_HOME. The fixture sends every OnError call into Reports, so each test can
 * check the order of the errors and whether each was meant for a box or kept quiet. Open fixes the
 * storage mode chosen before it. Reads, writes and deletes then go through the opened object, and
 * a second object opened later must see what an earlier one wrote.
 */
#include "options/inifile.h"
#include "options/myregistry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MyRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        // Each report is prefixed with its kind, so one list keeps box and quiet errors in the
        // order they came; the sender check ties each report to the fixture's own object.
        Reg.OnError = [this](TMyRegistry *sender, bool isBox, const QString &message) {
            EXPECT_EQ(sender, &Reg);
            Reports << QString(isBox ? "box: " : "quiet: ") + message;
        };
    }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    QTemporaryDir Home;
    TMyRegistry Reg;
    QStringList Reports;
};

} // namespace

TEST_F(MyRegistry, DefaultsAndBlankSettingsAreReported)
{
    TMyRegistry fresh;
    EXPECT_FALSE(fresh.SaveToINI());
    EXPECT_TRUE(fresh.CanCreate());
    EXPECT_EQ(fresh.RootKey(), HKeys::kHKEY_LOCAL_MACHINE);
    EXPECT_EQ(fresh.Version(), "v1.01");

    Reg.SetSaveToINI(true);
    // In INI mode a blank name fails Open as a missing file; in registry mode, with no path set,
    // Open fails asking for a registry string. Both are box errors, reported in that order.
    Reg.SetINIFile("   ");
    EXPECT_FALSE(Reg.Open());
    Reg.SetSaveToINI(false);
    EXPECT_FALSE(Reg.Open());
    EXPECT_EQ(Reports, QStringList({"box: INI file does not exist !!", "box: You must insert a registry string !!"}));
    EXPECT_FALSE(Reg.ValueExists("Run", "velmdi"));   // not open: nothing happens
}

TEST_F(MyRegistry, IniModeWritesTheFile)
{
    const QString ini = Home.filePath("velmdi.ini");
    Reg.SetSaveToINI(true);
    Reg.SetINIFile(ini);
    ASSERT_TRUE(Reg.Open());
    Reg.SetSaveToINI(false);   // the mode was fixed by Open
    Reg.WriteString("Sheduler", "WinAmp", "/usr/bin/player");
    Reg.WriteString("Sheduler", "korb_path", "");
    // Section and key are looked up without regard to case.
    EXPECT_TRUE(Reg.ValueExists("sheduler", "WINAMP"));
    EXPECT_FALSE(Reg.ValueExists("Sheduler", "korb_path"));   // empty counts as absent
    EXPECT_EQ(TIniFile(ini).ReadString("Sheduler", "WinAmp"), "/usr/bin/player");   // written at once
    Reg.DeleteValue("Sheduler", "WinAmp");
    EXPECT_FALSE(TIniFile(ini).ValueExists("Sheduler", "WinAmp"));
    EXPECT_TRUE(Reports.isEmpty());

    // The bare name finds velmdi.ini in its one place.
    TMyRegistry bare;
    bare.SetSaveToINI(true);
    bare.SetINIFile("velmdi.ini");
    ASSERT_TRUE(bare.Open());
    // The value was deleted through Reg above, so the default comes back.
    EXPECT_EQ(bare.ReadString("sheduler", "WinAmp", "gone"), "gone");
    bare.WriteString("Sheduler", "korb_path", "/usr/bin/mixer");
    EXPECT_EQ(TIniFile(ini).ReadString("Sheduler", "korb_path"), "/usr/bin/mixer");
}

TEST_F(MyRegistry, RegistryModeAutoloadEntry)
{
    Reg.SetRootKey(HKeys::kHKEY_CURRENT_USER);
    Reg.SetRegPath("Software\\Microsoft\\Windows\\CurrentVersion");
    ASSERT_TRUE(Reg.Open());
    // Open ends the stored path with a backslash.
    EXPECT_EQ(Reg.RegPath(), "Software\\Microsoft\\Windows\\CurrentVersion\\");
    EXPECT_FALSE(Reg.ValueExists("Run", "velmdi"));
    Reg.WriteString("Run", "velmdi", "/opt/velmora/bin/velmdi");
    Reg.Close();

    TMyRegistry again;   // as when the options window opens again
    again.SetRootKey(HKeys::kHKEY_CURRENT_USER);
    again.SetRegPath("Software\\Microsoft\\Windows\\CurrentVersion");
    ASSERT_TRUE(again.Open());
    EXPECT_TRUE(again.ValueExists("Run", "velmdi"));
    EXPECT_EQ(again.ReadString("Run", "velmdi"), "/opt/velmora/bin/velmdi");

    // Deleting reports, quietly, that there was no subkey of that name; a second delete fails.
    Reg.Open();
    Reg.DeleteValue("Run", "velmdi");
    Reg.DeleteValue("Run", "velmdi");
    EXPECT_FALSE(Reg.ValueExists("Run", "velmdi"));
    EXPECT_EQ(Reports, QStringList({"quiet: The key velmdi was not deleted", "quiet: The key velmdi was not deleted"}));
}

TEST_F(MyRegistry, FailuresWithoutHandlerGoToTheBoxHookOnlyWhenMeantForABox)
{
    QStringList boxes;
    TMyRegistry::SetMessageBoxHook([&boxes](const QString &title, const QString &text) { boxes << title + ": " + text; });
    TMyRegistry reg;
    reg.SetRegPath("Software\\Velmora");
    reg.SetCanCreate(false);
    ASSERT_TRUE(reg.Open());
    reg.WriteString("Missing", "x", "y");   // the key may not be made: the write fails
    reg.DeleteValue("Missing", "x");        // quiet: dropped
    // The hook is set on the class, not on reg, so it is cleared before the test ends to keep it
    // from reaching later tests; the one box line comes from the write, while the delete's quiet
    // error has no handler and is dropped.
    TMyRegistry::SetMessageBoxHook({});
    EXPECT_EQ(boxes, QStringList({"Error: Failed to set data for 'x'"}));
}
