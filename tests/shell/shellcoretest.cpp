/*
 * Unit tests for small shell pieces, each test standing alone: the chime's tone patterns and its
 * once-per-moment rule, the speed gauge's scale, plotting and hint, window placement kept in an
 * ini file, exception log entries and the guard that catches exceptions, the private work folder,
 * and the choice to start hidden. The exception log fixture points VELMORA_HOME at a temporary
 * folder in SetUp and unsets it in TearDown. The work folder tests use the folder VelWorkDir picks
 * and empty it at their end.
 */
#include "options/inifile.h"
#include "shell/exceptionlog.h"
#include "options/formplacement.h"
#include "shell/hourlychime.h"
#include "shell/metergauge.h"
#include "shell/startmode.h"
#include "platform/workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using TTones = QList<THourlyChime::TTone>;
// Expected tone lists shared by both chime tests; Tones results are compared with them as whole
// lists.
const TTones Hour = {{400, 0}};
const TTones Quarter = {{100, 200}, {100, 0}};
const TTones Half = {{200, 200}, {200, 0}};
} // namespace

TEST(HourlyChime, PatternsBySetting)
{
    struct Row
    {
        const char *what;
        int setting;
        QTime at;
        TTones tones;
    };
    // As these rows show, setting 0 is silent and 1 sounds only on the full hour. Setting 2 sounds
    // Quarter at :15 and :45 and Half at :30. Setting 3 sounds at :30 but not at :45. Only second
    // 0 of a matching minute counts, and an unknown setting such as 9 is silent.
    const Row rows[] = {
        {"never: silent on the hour", 0, QTime(10, 0, 0), {}},
        {"hourly: full hour", 1, QTime(10, 0, 0), Hour},
        {"hourly: quarter is silent", 1, QTime(10, 15, 0), {}},
        {"quarters: quarter past", 2, QTime(10, 15, 0), Quarter},
        {"quarters: half", 2, QTime(10, 30, 0), Half},
        {"quarters: quarter to", 2, QTime(10, 45, 0), Quarter},
        {"half hours: half", 3, QTime(10, 30, 0), Half},
        {"half hours: quarter is silent", 3, QTime(10, 45, 0), {}},
        {"only in second 0", 1, QTime(10, 0, 1), {}},
        {"not at other minutes", 2, QTime(10, 7, 0), {}},
        {"unknown setting", 9, QTime(10, 0, 0), {}},
    };
    for (const Row &row : rows) {
        // A fresh chime for each row, because a chime that has already sounded stays quiet when
        // the same moment is asked again.
        THourlyChime chime;
        EXPECT_EQ(chime.Tones(row.at, row.setting), row.tones) << row.what;
    }
}

TEST(HourlyChime, OncePerKey)
{
    THourlyChime chime;
    // At 9:00 with setting 2 the full-hour pattern plays, not a quarter pattern.
    EXPECT_EQ(chime.Tones(QTime(9, 0, 0), 2), Hour);
    EXPECT_TRUE(chime.Tones(QTime(9, 0, 0), 2).isEmpty());   // the clock asks again within the second
    // A later quarter is a new moment, so the same object sounds again.
    EXPECT_EQ(chime.Tones(QTime(9, 15, 0), 2), Quarter);
}

TEST(MeterGauge, ScaleHintAndClear)
{
    TMeterGauge gauge;
    // the top is the line's bytes per second: 100 Mbit/s carry 12.5 million bytes a second,
    // and the old default that nobody chose stands for such a line
    gauge.SetStartScale(100000000);
    EXPECT_EQ(gauge.Maximum(), 12500000);
    // 2400 does not give 2400 / 8 = 300; the top stays at the 12500000 of the unchosen default.
    gauge.SetStartScale(2400);
    EXPECT_EQ(gauge.Maximum(), 12500000);
    gauge.SetStartScale(28800);
    // 28800 / 8 = 3600.
    EXPECT_EQ(gauge.Maximum(), 3600);
    // No meter value has been taken yet, so the peak in the hint reads 0.
    EXPECT_EQ(gauge.Hint(), "Max CPS: 0 b/s\n\r double click to clear");

    // ChangeMeter stores a value and Tick hands it out through plot. Each Tick also takes a scale
    // again, so passing 2400 brings the 12500000 top back.
    gauge.ChangeMeter(500);
    int plot = -1;
    ASSERT_TRUE(gauge.Tick(2400, 0, &plot));
    EXPECT_EQ(gauge.Maximum(), 12500000);
    EXPECT_EQ(plot, 500);
    gauge.ChangeMeter(5000);
    // With a 3600 top, the stored 5000 is plotted as 3600, yet the hint records the full 5000 as
    // its peak.
    ASSERT_TRUE(gauge.Tick(28800, 0, &plot));
    EXPECT_EQ(gauge.Maximum(), 3600);
    EXPECT_EQ(plot, 3600);   // capped at the graph's maximum
    EXPECT_EQ(gauge.MeterValue(), 0);   // consumed
    EXPECT_EQ(gauge.Hint(), "Max CPS: 5000 b/s\n\r double click to clear");

    gauge.ChangeMeter(100);
    ASSERT_TRUE(gauge.Tick(2400, 0, &plot));
    EXPECT_EQ(plot, 100);
    // A smaller value later leaves the peak at 5000, so MaxCPS keeps the highest value seen.
    EXPECT_EQ(gauge.MaxCPS(), 5000);

    // Clear sets the peak shown in the hint back to 0.
    gauge.Clear();
    EXPECT_EQ(gauge.Hint(), "Max CPS: 0 b/s\n\r double click to clear");

    TMeterGauge zero;
    // A zero scale gives a zero top, and Tick still returns true.
    zero.SetStartScale(0);
    EXPECT_EQ(zero.Maximum(), 0);
    ASSERT_TRUE(zero.Tick(0, 0, &plot));
    EXPECT_EQ(zero.Maximum(), 0);
}

TEST(FormPlacement, RoundTripAndDamagedValues)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("velmdi.ini"));
    // An ini file without the section reads as not Valid.
    EXPECT_FALSE(TFormPlacement::Read(ini, "mainwnd").Valid);

    TFormPlacement placement;
    // A negative coordinate and the maximized flag must both survive the round trip.
    placement.Rect = QRect(-10, 20, 800, 600);
    placement.Maximized = true;
    placement.Write(ini, "mainwnd");
    const TFormPlacement back = TFormPlacement::Read(ini, "mainwnd");
    ASSERT_TRUE(back.Valid);
    EXPECT_EQ(back.Rect, placement.Rect);
    EXPECT_TRUE(back.Maximized);

    // A width of zero, or a width that is not a number, makes Read report the placement as not
    // Valid.
    ini.WriteInteger("mainwnd", "Width", 0);
    EXPECT_FALSE(TFormPlacement::Read(ini, "mainwnd").Valid);
    ini.WriteString("mainwnd", "Width", "junk");
    EXPECT_FALSE(TFormPlacement::Read(ini, "mainwnd").Valid);
}

class ExceptionLogTest : public ::testing::Test
{
protected:
    // Each test in this fixture gets its own home through VELMORA_HOME, so the log is expected
    // under Home.
    void SetUp() override { qputenv("VELMORA_HOME", Home.path().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }
    // Returns the log's non-empty lines, or an empty list when the file cannot be opened.
    QStringList LogLines() const
    {
        QFile file(TExceptionLog::FileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir Home;
};

TEST_F(ExceptionLogTest, EntryForAControlWithOwner)
{
    QObject form;
    form.setObjectName("QueueWnd");
    QObject timer(&form);
    timer.setObjectName("Timer3");
    // A fixed time, an owned object and a known address make every line predictable. The address
    // prints as upper-case hex without 0x, and the owner's class and name follow the component's
    // name.
    const QStringList lines = TExceptionLog::FormatEntry(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), &timer,
                                                         "std::runtime_error", "boom", 0x1234abcd);
    const QStringList expected = {
        "2024-03-05 07:08:09  QObject caused   std::runtime_error  boom",
        "Detailed information:",
        "\tException addr:1234ABCD",
        "\tComponent name:Timer3",
        "\tComponent owner classname:QObject",
        "\tComponent owner name:QueueWnd",
    };
    EXPECT_EQ(lines, expected);

    // With no sender and address 0, the header has no "caused" part and the entry has only three
    // lines.
    const QStringList bare = TExceptionLog::FormatEntry(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), nullptr,
                                                        "QtFatalMsg", "gone", 0);
    EXPECT_EQ(bare.first(), "2024-03-05 07:08:09  QtFatalMsg  gone");
    EXPECT_EQ(bare.size(), 3);
}

TEST_F(ExceptionLogTest, GuardLogsAndSwallowsAndAppends)
{
    QObject sender;
    sender.setObjectName("Timer1");
    // Guard returns true when the callable does not throw, and then writes nothing.
    EXPECT_TRUE(TExceptionLog::Guard(&sender, [] {}));
    EXPECT_FALSE(QFile::exists(TExceptionLog::FileName()));   // nothing happened: no file

    // Both throws are caught and Guard returns false each time; the second entry follows the first
    // in the same file.
    EXPECT_FALSE(TExceptionLog::Guard(&sender, [] { throw std::runtime_error("disk on fire"); }));
    EXPECT_FALSE(TExceptionLog::Guard(nullptr, [] { throw 42; }));
    const QStringList lines = LogLines();
    // A sender without an owner gives a four-line entry and a null sender gives three lines. That
    // is seven lines in all, with the second header at index 4.
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[0].endsWith("  QObject caused   std::runtime_error  disk on fire")) << qPrintable(lines[0]);
    EXPECT_EQ(lines[3], "\tComponent name:Timer1");
    EXPECT_TRUE(lines[4].endsWith("  int  ")) << qPrintable(lines[4]);   // a non-standard exception: its type
}

TEST_F(ExceptionLogTest, UnwritableLogIsIgnored)
{
    QDir(Home.path()).mkdir("velmdi.err");   // a directory where the file should be
    // When the log cannot be written, Guard still catches the exception and returns false.
    EXPECT_FALSE(TExceptionLog::Guard(nullptr, [] { throw std::logic_error("x"); }));
}

TEST(WorkDir, EmptiesFilesButKeepsFolders)
{
    // Ensure must create the folder first. The check then requires that others have no read or
    // write bit and the group has no write bit.
    ASSERT_TRUE(VelWorkDir::Ensure());
    QDir dir(VelWorkDir::Path());
    EXPECT_EQ(QFile::permissions(dir.path()) & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
              QFile::Permissions());
    const QString file = dir.filePath("shelltest-viewed.txt");
    const QString sub = dir.filePath("shelltest-sub");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(dir.mkpath(sub));
    QFile inner(sub + "/keep.txt");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();

    // Empty returns how many entries it removed; the test expects at least the one file. The
    // subfolder and its contents are kept.
    EXPECT_GE(VelWorkDir::Empty(), 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(sub + "/keep.txt"));
    QDir(sub).removeRecursively();
    // emptied, the folder itself goes
    EXPECT_EQ(VelWorkDir::Empty(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.path()));
}

TEST(WorkDir, IsUnpredictablePrivateAndNeverALinkOrOpenToOthers)
{
    // lstat reports a symbolic link's own mode rather than its target's; a missing path gives 0.
    const auto mode = [](const QString &path) {
        struct stat st {};
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
    };
    // Each row spoils the folder in one way, and the next Ensure must then move to a new folder.
    const std::pair<const char *, std::function<void(const QString &)>> rows[] = {
        {"replaced by a link to a folder of ours",
         [](const QString &path) {
             QDir().rename(path, path + ".moved");
             QFile::link(path + ".moved", path);
         }},
        {"opened to others", [](const QString &path) { chmod(QFile::encodeName(path).constData(), 0755); }},
    };
    for (const auto &[name, spoil] : rows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(VelWorkDir::Ensure());
        const QString first = VelWorkDir::Path();
        // The name must differ from one built only from the effective user id.
        EXPECT_NE(QFileInfo(first).fileName(), "veltemp-" + QString::number(geteuid()));
        // The mode must be exactly a directory with 0700: not a link, and no bits for group or
        // others.
        EXPECT_EQ(mode(first), mode_t(S_IFDIR | 0700));
        spoil(first);
        ASSERT_TRUE(VelWorkDir::Ensure());
        const QString second = VelWorkDir::Path();
        // After the spoiling, Ensure must return a different path.
        EXPECT_NE(second, first);
        EXPECT_EQ(mode(second), mode_t(S_IFDIR | 0700));
        // The cleanup covers both kinds of spoiling: a link or a chmodded folder at first, and the
        // folder moved aside.
        QFile::remove(first);
        QDir(first).removeRecursively();
        QDir(first + ".moved").removeRecursively();
    }
    // Removes the folder Ensure made last, as the previous test shows Empty does once nothing is
    // left inside.
    VelWorkDir::Empty();
}

TEST(StartMode, HiddenOnlyWhereATrayCanBringItBack)
{
    struct TCase
    {
        const char *Question;
        bool Tray;
        QStringList Arguments;
        bool Setting;
        bool Hidden;
    };
    // The program path comes first in each argument list, so only later arguments count as
    // options.
    const QString program = QStringLiteral("/usr/bin/velmdi");
    // Hidden only when a tray exists and either --minimized follows the program or the setting
    // asks for a hidden start.
    const TCase cases[] = {
        {"started by the user: shown?", true, {program}, false, false},
        {"started at login with a tray: hidden?", true, {program, "--minimized"}, false, true},
        {"the setting with a tray: hidden?", true, {program}, true, true},
        {"started at login without a tray: shown?", false, {program, "--minimized"}, false, false},
        {"the setting without a tray: shown?", false, {program}, true, false},
        {"a program file named like the option is no option?", true, {"--minimized"}, false, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TStartMode::StartHidden(c.Tray, c.Arguments, c.Setting), c.Hidden) << c.Question;
}
