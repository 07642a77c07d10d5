/*
 * Tests TSettingsStore, which reads a settings file when it is made and serves typed values
 * described by TSetting constants of section, key and default. Table rows drive one read test and
 * one write test through a variant of the four value types. ReadAs and WriteAs pick the setting
 * that matches the type the variant holds. Further tests check Contains, check Reload against a
 * file changed by a second store, and check the program-wide store at VelPaths::IniFile under
 * VELMORA_HOME.
 */
#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace Qt::Literals::StringLiterals;

// Each constant names a section, a key and the default that Read returns when the key is missing
// or its text does not parse as the type.
constexpr TSetting<QString> Text{"Options"_L1, "Name"_L1, "files.bbs"_L1};
constexpr TSetting<int> Number{"Queue"_L1, "MaxCon_Value"_L1, 5};
constexpr TSetting<bool> Flag{"setup"_L1, "first_run"_L1, true};
constexpr TSetting<double> Fraction{"dlstart"_L1, "StartTime_Time"_L1, 0.25};

using TValue = std::variant<QString, int, bool, double>;

// Only the type held by kind matters and its value is ignored; the result is the stored value of
// the one setting of that type, wrapped back into the variant for comparison.
TValue ReadAs(const TSettingsStore &store, const TValue &kind)
{
    return std::visit([&](const auto &v) -> TValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QString>)
            return store.Read(Text);
        else if constexpr (std::is_same_v<T, int>)
            return store.Read(Number);
        else if constexpr (std::is_same_v<T, bool>)
            return store.Read(Flag);
        else
            return store.Read(Fraction);
    }, kind);
}

void WriteAs(TSettingsStore &store, const TValue &value)
{
    std::visit([&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QString>)
            store.Write(Text, v);
        else if constexpr (std::is_same_v<T, int>)
            store.Write(Number, v);
        else if constexpr (std::is_same_v<T, bool>)
            store.Write(Flag, v);
        else
            store.Write(Fraction, v);
    }, value);
}

// ASSERT_TRUE needs a void function, and on failure it ends only this helper, not the calling
// test.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    QString Path() const { return Dir.filePath(QStringLiteral("velmdi.ini")); }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(SettingsStoreTest, ReadsWhatTheFileHoldsOrTheDefault)
{
    struct TRow
    {
        const char *What;
        QByteArray File;   // empty: no file at all
        TValue Expected;
    };
    // Worked rows: 0x1F reads as 31, and 99999999999 is beyond int so it falls back to 5. 0,5 is
    // not a number, so 0.25 stays, while 5e-1 reads as 0.5. An empty Name is a real empty string,
    // but an empty MaxCon_Value falls back to 5.
    const TRow rows[] = {
        {"no file: string default", "", QStringLiteral("files.bbs")},
        {"no file: integer default", "", 5},
        {"no file: boolean default", "", true},
        {"no file: number default", "", 0.25},
        {"other keys only", "[Options]\nOther=1\n[Queue]\nMaxCon=9\n", 5},
        {"section and key without regard to case", "[QUEUE]\nmaxcon_value=7\n", 7},
        {"an empty string is a value", "[Options]\nName=\n", QString()},
        {"a string holding = and blanks", "[Options]\nName= a=b c \n", QStringLiteral("a=b c")},
        {"an integer that is not one", "[Queue]\nMaxCon_Value=many\n", 5},
        {"an empty integer", "[Queue]\nMaxCon_Value=\n", 5},
        {"a hexadecimal integer", "[Queue]\nMaxCon_Value=0x1F\n", 31},
        {"a negative integer", "[Queue]\nMaxCon_Value=-3\n", -3},
        {"an integer too large", "[Queue]\nMaxCon_Value=99999999999\n", 5},
        {"boolean False in any case", "[setup]\nfirst_run=FALSE\n", false},
        {"boolean as a number", "[setup]\nfirst_run=0\n", false},
        {"boolean that is neither", "[setup]\nfirst_run=maybe\n", true},
        {"a number with a decimal comma", "[dlstart]\nStartTime_Time=0,5\n", 0.25},
        {"a number in exponent form", "[dlstart]\nStartTime_Time=5e-1\n", 0.5},
        {"binary bytes", QByteArray("[Queue]\nMaxCon_Value=\0\xff\n", 20), 5},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.What);
        // Each row starts from no file, so the previous row's file cannot leak in.
        QFile::remove(Path());
        if (!row.File.isEmpty())
            WriteFile(Path(), row.File);
        // The store is made after the file is written because it reads the file only when
        // constructed.
        const TSettingsStore store(Path());
        EXPECT_EQ(ReadAs(store, row.Expected), row.Expected);
    }
}

TEST_F(SettingsStoreTest, WritesEachTypeAndReadsItBack)
{
    struct TRow
    {
        const char *What;
        TValue Value;
        QByteArray Line;   // as it stands in the file
        TValue Back;       // as it reads back
    };
    // Line is a fragment of the saved file: a line break in a string is written as a blank, and
    // booleans are written as True or False.
    const TRow rows[] = {
        {"string", QStringLiteral("desc.txt"), "[Options]\nName=desc.txt\n", QStringLiteral("desc.txt")},
        {"string with a line break", QStringLiteral("a\nb"), "Name=a b\n", QStringLiteral("a b")},
        {"integer", 42, "[Queue]\nMaxCon_Value=42\n", 42},
        {"negative integer", -1, "MaxCon_Value=-1\n", -1},
        {"boolean true", true, "[setup]\nfirst_run=True\n", true},
        {"boolean false", false, "first_run=False\n", false},
        {"number", 0.75, "[dlstart]\nStartTime_Time=0.75\n", 0.75},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.What);
        QFile::remove(Path());
        {
            TSettingsStore store(Path());
            WriteAs(store, row.Value);
            // The store sits in its own scope so it is gone before the file is read back.
            ASSERT_TRUE(store.Save());
        }
        EXPECT_TRUE(ReadFile(Path()).contains(row.Line)) << ReadFile(Path()).constData();
        const TSettingsStore again(Path());
        EXPECT_EQ(ReadAs(again, row.Value), row.Back);
    }
}

TEST_F(SettingsStoreTest, ContainsOnlyWhatTheFileHolds)
{
    WriteFile(Path(), "[queue]\nmaxcon_value=x\n");
    const TSettingsStore store(Path());
    EXPECT_TRUE(store.Contains(Number));   // held, though not an integer
    // There is no setup section, so Contains is false even though Read would give the default.
    EXPECT_FALSE(store.Contains(Flag));
}

TEST_F(SettingsStoreTest, ReloadKeepsOwnChangesAndSeesOthers)
{
    TSettingsStore mine(Path());
    // This change is only in memory, not saved, when the second store writes the file.
    mine.Write(Number, 3);
    {
        TSettingsStore dialog(Path());
        dialog.Write(Text, QStringLiteral("other.bbs"));
        ASSERT_TRUE(dialog.Save());
    }
    EXPECT_EQ(mine.Read(Text), QStringLiteral("files.bbs"));   // read when it was made
    // After Reload, mine sees the dialog's Text and keeps its own Number; a fresh store reading 3
    // shows that the kept change reached the file as well.
    ASSERT_TRUE(mine.Reload());
    EXPECT_EQ(mine.Read(Text), QStringLiteral("other.bbs"));
    EXPECT_EQ(mine.Read(Number), 3);
    EXPECT_EQ(TSettingsStore(Path()).Read(Number), 3);
}

TEST_F(SettingsStoreTest, TheProgramsStoreIsVelmdiIniAndSharedKeysKeepTheirDefaults)
{
    // The fixture has no TearDown, so this test unsets the variable itself at its end.
    qputenv("VELMORA_HOME", Dir.path().toUtf8());
    EXPECT_EQ(TSettingsStore::Program().FileName(), VelPaths::IniFile());
    EXPECT_EQ(VelPaths::IniFile(), Path());
    {
        TSettingsStore store = TSettingsStore::Program();
        EXPECT_EQ(store.Read(VelSettings::DescName), QStringLiteral("files.bbs"));
        EXPECT_EQ(store.Read(VelSettings::LineSpeed), 2400);
        EXPECT_EQ(VelSettings::AnonymousPassword(store), QStringLiteral("velmora@example.com"));
        store.Write(VelSettings::AnonPassword, QStringLiteral("  "));
        EXPECT_EQ(VelSettings::AnonymousPassword(store), QStringLiteral("velmora@example.com"));
        store.Write(VelSettings::AnonPassword, QStringLiteral(" me@example.org "));
        EXPECT_EQ(VelSettings::AnonymousPassword(store), QStringLiteral("me@example.org"));
    }
    // A new program store made after the block reads the value written through the earlier copy.
    EXPECT_EQ(VelSettings::AnonymousPassword(TSettingsStore::Program()), QStringLiteral("me@example.org"));
    qunsetenv("VELMORA_HOME");
}
