/*
 * Tests the option types the options window saves: TOptionsSettings with its INI keys and
 * protected passwords, the ASCII extension list, the autostart desktop entry, the alternate
 * download directories, the download time window and line speed conversion. Tests that touch the
 * home or config directory derive from THomeFixture; the rest make their own temporary
 * directories. Most cases are tables of input and expected output checked in a loop. Each row
 * streams its input into the failure message so a failing row can be found.
 */
#include "homefixture.h"
#include "options/altdirs.h"
#include "options/asciilist.h"
#include "options/autostart.h"
#include "options/dltimewindow.h"
#include "options/inifile.h"
#include "options/linespeed.h"
#include "options/optionssettings.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Sets many fields in one object, among them three passwords and host lists of one to three
// entries, so one Save then Load compared with == covers them together; ConTimeout is 0 so that a
// zero also has to survive.
TOptionsSettings NonDefaults()
{
    TOptionsSettings s;
    s.EnableHTTPproxy = true;
    s.HTTPproxySite = QStringLiteral("proxy.lan");
    s.HTTPproxyPort = 8080;
    s.HTTPpuser = QStringLiteral("hu");
    s.HTTPppassword = QStringLiteral("http-secret");
    s.HTTPQNoProxy = {QStringLiteral("a.lan"), QStringLiteral("b.lan"), QStringLiteral("c.lan")};
    s.EnableFTPproxy = true;
    s.FTPproxySite = QStringLiteral("ftpproxy.lan");
    s.FTPproxyPort = 2121;
    s.FTPproxyType = 6;
    s.FTPpuser = QStringLiteral("fu");
    s.FTPppassword = QStringLiteral("ftp-secret");
    s.FTPQNoProxy = {QStringLiteral("d.lan")};
    s.GetDataTimeout = 300;
    s.Conpause = 7;
    s.ConTimeout = 0;
    s.Loglines = 20;
    s.LogChecks = {true, false, true, false, true, true, false, true};
    s.SFTP = true;
    s.SFTPserver = QStringLiteral("cliproxy.lan");
    s.SFTPport = 21;
    s.SFTPtype = 5;
    s.SFTPuser = QStringLiteral("su");
    s.SFTPpassword = QStringLiteral("cli-secret");
    s.FTPcliNoProxy = {QStringLiteral("e.lan"), QStringLiteral("f.lan")};
    s.Autosave = 15;
    s.ViewerFileName = QStringLiteral("/usr/bin/less");
    s.ViewerInitialDir = QStringLiteral("/usr/bin");
    s.Descname = QStringLiteral("descript.ion");
    s.Hchime = 2;
    s.Autosizing = 1;
    return s;
}

} // namespace

class OptionsSettingsTest : public THomeFixture {};

TEST_F(OptionsSettingsTest, EveryValueIsStoredUnderItsKeyAndReadBack)
{
    const QString path = VelPaths::IniFile();
    {
        TIniFile ini(path);
        NonDefaults().Save(ini);
        // UpdateFile writes the in-memory content to disk; the TIniFile below is a separate object
        // opened on the same path.
        ASSERT_TRUE(ini.UpdateFile());
    }
    TIniFile ini(path);
    EXPECT_TRUE(TOptionsSettings::Load(ini) == NonDefaults());

    // the keys other parts read, as raw strings
    struct { const char *section, *key, *value; } rows[] = {
        {"proxies", "EnableHTTPproxy_Checked", "True"},
        {"proxies", "HTTPproxyPort_Value", "8080"},
        {"proxies", "FTPproxyType_ItemIndex", "6"},
        {"proxies", "GetDataTimeout_Value", "300"},
        {"proxies", "ConTimeout_Value", "0"},
        {"proxies.HTTPQNoProxy_Lines", "Count", "3"},
        {"proxies.HTTPQNoProxy_Lines", "Item2", "c.lan"},
        {"proxies.FTPcliNoProxy_Lines", "Item1", "f.lan"},
        {"Options\\ToptionsWndLogChecks", "Item0", "1"},
        {"Options\\ToptionsWndLogChecks", "Item1", "0"},
        {"Options", "SFTPtype_ItemIndex", "5"},
        {"Options", "Autosave_Value", "15"},
        {"Options", "viewer_FileName", "/usr/bin/less"},
        {"Options", "viewer_InitialDir", "/usr/bin"},
        {"Options", "descname_Text", "descript.ion"},
        {"Options", "hchime_ItemIndex", "2"},
        {"Options", "Autosizing_ItemIndex", "1"},
    };
    // Lists sit in a section named after their owner and list, with a Count key and Item0, Item1
    // and so on, so Item2 is the third host, c.lan. Log checks are stored as 1 or 0, and check
    // boxes as True.
    for (const auto &r : rows)
        EXPECT_EQ(ini.ReadString(QLatin1String(r.section), QLatin1String(r.key)), QLatin1String(r.value))
            << r.section << " " << r.key;

    const QByteArray file = Contents(path);
    // None of the three passwords may appear in clear text, though the password key itself is
    // written.
    for (const char *secret : {"http-secret", "ftp-secret", "cli-secret"})
        EXPECT_FALSE(file.contains(secret)) << secret;
    EXPECT_TRUE(file.contains("HTTPppassword_Text="));
}

TEST_F(OptionsSettingsTest, MissingKeysGiveDefaultsAndSectionNamesIgnoreCase)
{
    const QString path = VelPaths::IniFile();
    // The file uses CRLF line ends and section names in other case; a host list with Count=0 loads
    // as empty.
    Write(path, "[options]\r\nAutosave_Value=3\r\nSFTPpassword_Text=plain-old\r\n"
                "[PROXIES.httpqnoproxy_lines]\r\nCount=0\r\n");
    TOptionsSettings expected;
    expected.Autosave = 3;
    expected.SFTPpassword = QStringLiteral("plain-old");   // clear text of older files is still read
    // The file sets only Autosave and SFTPpassword, so every other field must equal that of a
    // default-constructed object.
    EXPECT_TRUE(TOptionsSettings::Load(TIniFile(path)) == expected);
}

TEST(AsciiListTest, FileOrDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ASCII.LST"));
    // With no file, Load gives the built-in default list.
    EXPECT_EQ(TAsciiList::Load(path), TAsciiList::Defaults());

    ASSERT_TRUE(TAsciiList::Save({QStringLiteral(".txt"), QStringLiteral(".XML"), QStringLiteral(".asp")}, path));
    EXPECT_EQ(THomeFixture::Contents(path), QByteArray(".asp\n.txt\n.XML\n"));   // sorted, case ignored
    THomeFixture::Write(path, ".c\n\n.h\r\n");
    // Load drops the blank line and the CR of the CRLF end.
    EXPECT_EQ(TAsciiList::Load(path), (QStringList{QStringLiteral(".c"), QStringLiteral(".h")}));
    THomeFixture::Write(path, "");
    EXPECT_TRUE(TAsciiList::Load(path).isEmpty());   // an empty list is the user's choice, not a failure
}

class AutostartTest : public THomeFixture {};

TEST_F(AutostartTest, EntryIsWrittenAndRemovedUnderXdgConfigHome)
{
    // The entry is named velmdi.desktop and goes under autostart inside XDG_CONFIG_HOME.
    EXPECT_EQ(TAutostart::EntryPath(), Config.path() + QStringLiteral("/autostart/velmdi.desktop"));
    EXPECT_FALSE(TAutostart::Exists());
    ASSERT_TRUE(TAutostart::Enable(QStringLiteral("/opt/vel/bin/velmdi")));
    EXPECT_TRUE(TAutostart::Exists());
    const QByteArray entry = Contents(TAutostart::EntryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    // a start at login may go straight to the tray
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/vel/bin/velmdi\" --minimized\n"));
    EXPECT_TRUE(TAutostart::Disable());
    EXPECT_FALSE(TAutostart::Exists());
    EXPECT_TRUE(TAutostart::Disable());   // nothing left to remove is no failure

    qputenv("XDG_CONFIG_HOME", "relative/dir");   // invalid: the default place is used
    EXPECT_EQ(TAutostart::EntryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/velmdi.desktop"));
}

TEST(AutostartExecTest, ProgramPathIsQuotedForTheExecKey)
{
    // The rows show two layers of escaping. Inside the double quotes, a double quote, backquote,
    // dollar or backslash gets a backslash before it. Then every backslash is doubled, so a dollar
    // ends with two backslashes before it, one backslash becomes four, and a percent sign is
    // doubled.
    struct { const char *program, *exec; } rows[] = {
        {"/usr/bin/velmdi", R"("/usr/bin/velmdi")"},
        {"/home/a b/velmdi", R"("/home/a b/velmdi")"},
        {"/x/$HOME`id`/v", R"("/x/\\$HOME\\`id\\`/v")"},
        {"/x/a\"b", R"("/x/a\\"b")"},
        {"/x/a\\b", R"("/x/a\\\\b")"},
        {"/x/100%/v", R"("/x/100%%/v")"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TAutostart::ExecLine(QString::fromUtf8(r.program)), QString::fromUtf8(r.exec)) << r.program;
}

TEST(AltDirsTest, NormalForm)
{
    // NormalForm trims blanks, resolves . and .., joins repeated slashes and ends with one slash;
    // the root stays a single slash, and a blank entry becomes empty.
    struct { const char *in, *out; } rows[] = {
        {"/data/dl", "/data/dl/"},
        {"/data/dl/", "/data/dl/"},
        {"/data/dl//", "/data/dl/"},
        {"  /data/./x/../dl ", "/data/dl/"},
        {"/Data/DL", "/Data/DL/"},   // case is part of the name here
        {"/", "/"},
        {"   ", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TAltDirs::NormalForm(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

TEST(AltDirsTest, AddReplaceDeleteMove)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("new/deep/b"));
    TAltDirs dirs;
    // Add stores the normal form, so a with a trailing slash counts as already listed.
    EXPECT_EQ(dirs.Add(a), TAltDirs::TAddResult::Added);
    EXPECT_EQ(dirs.Add(a + QStringLiteral("/")), TAltDirs::TAddResult::AlreadyListed);
    EXPECT_EQ(dirs.Add(QStringLiteral(" ")), TAltDirs::TAddResult::Empty);
    EXPECT_EQ(dirs.Add(b), TAltDirs::TAddResult::Added);
    EXPECT_TRUE(QFileInfo(b).isDir());   // created with its parents
    EXPECT_EQ(dirs.Dirs(), (QStringList{a + QStringLiteral("/"), b + QStringLiteral("/")}));

    // MoveUp and MoveDown return the item's index after the move; at either end the item stays put
    // and its index comes back unchanged.
    EXPECT_EQ(dirs.MoveUp(0), 0);
    EXPECT_EQ(dirs.MoveDown(1), 1);
    EXPECT_EQ(dirs.Dirs().first(), a + QStringLiteral("/"));
    EXPECT_EQ(dirs.MoveDown(0), 1);
    EXPECT_EQ(dirs.Dirs(), (QStringList{b + QStringLiteral("/"), a + QStringLiteral("/")}));

    // Index 7 is past the end and is skipped; Replace does not check for duplicates, so both
    // entries end up the same.
    dirs.Replace({0, 1, 7}, QStringLiteral("/srv/x"));
    EXPECT_EQ(dirs.Dirs(), (QStringList{QStringLiteral("/srv/x/"), QStringLiteral("/srv/x/")}));
    dirs.Delete(0);
    // Deleting an index past the end changes nothing.
    dirs.Delete(5);
    EXPECT_EQ(dirs.Dirs(), QStringList{QStringLiteral("/srv/x/")});
}

TEST(AltDirsTest, AddReportsADirectoryThatCannotBeCreated)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("plain"));
    THomeFixture::Write(file, "x");
    TAltDirs dirs;
    // The parent of sub is a plain file, so the directory cannot be made and nothing is listed.
    EXPECT_EQ(dirs.Add(file + QStringLiteral("/sub")), TAltDirs::TAddResult::NotCreated);
    EXPECT_TRUE(dirs.Dirs().isEmpty());
}

TEST(AltDirsTest, ListFileRoundTripAndMissingFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("velmdi.dirs"));
    TAltDirs dirs;
    // A missing list file loads as an empty list.
    dirs.Load(path);
    EXPECT_TRUE(dirs.Dirs().isEmpty());

    THomeFixture::Write(path, "/one\r\n\r\n/two/\n");   // hand-edited lines come back in normal form
    dirs.Load(path);
    EXPECT_EQ(dirs.Dirs(), (QStringList{QStringLiteral("/one/"), QStringLiteral("/two/")}));
    ASSERT_TRUE(dirs.Save(path));
    EXPECT_EQ(THomeFixture::Contents(path), QByteArray("/one/\n/two/\n"));
}

TEST(AltDirsTest, NextDirectoryWalksTheListOnce)
{
    TAltDirs dirs;
    // An empty list has no next directory.
    EXPECT_EQ(dirs.NextDirectory(QStringLiteral("/home/u/Downloads")), QString());
    dirs.SetDirs({QStringLiteral("/a/"), QStringLiteral("/b/"), QStringLiteral("/c/")});
    struct { const char *current, *next; } rows[] = {
        {"/home/u/Downloads/", "/a/"},   // not listed: the first
        {"/a", "/b/"},                   // listed, written without the slash
        {"/b/", "/c/"},
        {"/c/", ""},                     // the last: none left
    };
    // The current directory is put in normal form before the lookup. One that is not listed gives
    // the first entry, and a listed one gives the entry after it. The last entry gives an empty
    // string.
    for (const auto &r : rows)
        EXPECT_EQ(dirs.NextDirectory(QString::fromUtf8(r.current)), QString::fromUtf8(r.next)) << r.current;
}

TEST(DlTimeWindowTest, StopTimeWrapsPastMidnight)
{
    // StopTime adds the hours and wraps at midnight: 23:00 plus 2 hours is 01:00, and 00:30 plus
    // 23 is 23:30.
    struct { QTime start; int hours; QTime stop; } rows[] = {
        {QTime(23, 0), 2, QTime(1, 0)},
        {QTime(0, 30), 23, QTime(23, 30)},
        {QTime(12, 45), 1, QTime(13, 45)},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TDlTimeWindow::StopTime(r.start, r.hours), r.stop) << r.start.toString().toStdString();
}

TEST(DlTimeWindowTest, SwitchesOnlyInTheTwoMinutes)
{
    // Switch answers true within the start minute and false within the stop minute. At any other
    // time, or when the window is disabled, it answers nothing.
    const TDlTimeWindow w{true, QTime(23, 0), QTime(1, 0)};
    EXPECT_EQ(w.Switch(QTime(23, 0, 0)), std::optional<bool>(true));
    EXPECT_EQ(w.Switch(QTime(23, 0, 59)), std::optional<bool>(true));   // all minute long
    EXPECT_EQ(w.Switch(QTime(1, 0, 30)), std::optional<bool>(false));
    EXPECT_EQ(w.Switch(QTime(0, 0)), std::nullopt);
    EXPECT_EQ(w.Switch(QTime(23, 1)), std::nullopt);
    EXPECT_EQ((TDlTimeWindow{false, QTime(23, 0), QTime(1, 0)}.Switch(QTime(23, 0))), std::nullopt);
    // When start and stop fall in the same minute, the stop wins.
    EXPECT_EQ((TDlTimeWindow{true, QTime(5, 0), QTime(5, 0)}.Switch(QTime(5, 0))), std::optional<bool>(false));
}

TEST(DlTimeWindowTest, StoredAsFractionsOfADay)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("velmdi.ini"));
    {
        TIniFile ini(path);
        TDlTimeWindow{true, QTime(18, 0), QTime(6, 0)}.Save(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    const QByteArray file = THomeFixture::Contents(path);
    // Times are saved as fractions of a day: 18:00 is 0.75 and 06:00 is 0.25.
    EXPECT_TRUE(file.contains("\nStartTime_Time=0.75\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nStopTime_Time=0.25\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nStartAt_Checked=True\n")) << file.constData();

    // a whole date-time keeps only its time of day; garbage and a missing section give midnight
    THomeFixture::Write(path, "[DLSTART]\r\nStartAt_Checked=true\r\nStartTime_Time=45000.9583333333\r\n"
                              "StopTime_Time=junk\r\n");
    // Reading 45000.9583333333 drops the whole days and keeps 0.9583333333 of a day, which times
    // 24 is 23 hours, so Start is 23:00. The junk stop time reads as midnight. The section name
    // and the word true match without regard to case.
    const TDlTimeWindow w = TDlTimeWindow::Load(TIniFile(path));
    EXPECT_TRUE(w.Enabled);
    EXPECT_EQ(w.Start, QTime(23, 0));
    EXPECT_EQ(w.Stop, QTime(0, 0));
}

TEST(LineSpeed, TypedMbitAndStoredBits)
{
    // FromMbit multiplies by one million, so 0.0576 gives 57600 and 2.5 gives 2500000. Results
    // below 1, including zero and negative input, become 1. 5000 would be 5000000000, so it is
    // held at the int maximum.
    const std::pair<double, int> typed[] = {
        {100, 100000000}, {0.0576, 57600}, {2.5, 2500000}, {0.0000004, 1},   // below one bit: the least there is
        {0, 1}, {-3, 1}, {5000, 2147483647},                                    // beyond what the key holds
    };
    for (const auto &[mbit, bits] : typed)
        EXPECT_EQ(TLineSpeed::FromMbit(mbit), bits) << mbit;
    EXPECT_DOUBLE_EQ(TLineSpeed::ToMbit(57600), 0.0576);

    // InEffect turns only the stored 2400 into 100000000 and leaves the other rows as they are;
    // BytesPerSecond divides by 8, so 28800 gives 3600 and 1000000000 gives 125000000.
    const std::tuple<int, int, int> stored[] = {
        // stored, in effect, meter top in bytes per second
        {2400, 100000000, 12500000},   // the old default nobody chose
        {28800, 28800, 3600},
        {1000000000, 1000000000, 125000000},
        {0, 0, 0},
    };
    for (const auto &[value, effect, top] : stored) {
        EXPECT_EQ(TLineSpeed::InEffect(value), effect) << value;
        EXPECT_EQ(TLineSpeed::BytesPerSecond(TLineSpeed::InEffect(value)), top) << value;
    }
}
