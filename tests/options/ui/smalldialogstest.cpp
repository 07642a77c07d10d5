/*
 * Tests the smaller windows: the meter gauge feeding a TTrend graph, the connection speed window
 * with its TSpeedEdit, the welcome window, the download time window, the alternate directories
 * list and the scheduler options form. Each test seeds the ini file with Write where it needs
 * stored values, drives the controls, and then rereads the files. OK must store what the controls
 * show, while Cancel must leave the file as it was.
 */
#include "connectivity/ui/itmwnd.h"
#include "options/ui/speededit.h"
#include "connectivity/ui/trend.h"
#include "homefixture.h"
#include "options/inifile.h"
#include "options/ui/altdirswnd.h"
#include "options/ui/dltimewnd.h"
#include "options/ui/welcomewnd.h"
#include "platform/paths.h"
#include "scheduler/ui/optform.h"
#include "shell/metergauge.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

// Adds nothing to THomeFixture. Each test builds its own windows.
class SmallDialogsTest : public THomeFixture {};

TEST_F(SmallDialogsTest, MeterScaledToTheLineSpeedClampsAndPaints)
{
    // the main window's scale for 28800 bits per second: 3600 bytes a second
    TMeterGauge gauge;
    // The gauge is given 5000 and then ticked at a line speed of 28800. Tick must report success
    // before Maximum() is read as the trend's ceiling.
    gauge.ChangeMeter(5000);
    int plot = 0;
    ASSERT_TRUE(gauge.Tick(28800, 0, &plot));
    TTrend trend;
    trend.resize(106, 46);
    // The ceiling is the gauge's maximum for that speed, 28800 / 8 = 3600.
    trend.SetMaxVal(gauge.Maximum());
    EXPECT_EQ(trend.MaxVal(), 3600);
    // 5000 lies above the ceiling and is stored as 3600, so no point can rise past the top of the
    // graph.
    trend.AddValue(5000);
    EXPECT_EQ(trend.Data().Main(99), 3600);
    trend.AddValue(3600);

    const QColor fill(Qt::red);
    trend.SetColor(fill);
    // grab renders the widget to an image. Pixel (99, 10), near the top on the right, must carry
    // the fill colour, while a pixel near the bottom left must not.
    const QImage full = trend.grab().toImage();
    // the last two points are full: filled to the top between them, the first one stays background
    EXPECT_EQ(full.pixelColor(99, 10), fill);
    EXPECT_NE(full.pixelColor(4, 40), fill);
    // After ClearMain the same pixel is no longer filled, so clearing removes the plotted points.
    trend.ClearMain();
    EXPECT_NE(trend.grab().toImage().pixelColor(99, 10), fill);
}

TEST_F(SmallDialogsTest, ConnectionSpeedIsTypedInMbitAndStoredOnlyByOk)
{
    // Each call reads the ini file afresh, so it sees only what the window actually wrote.
    const auto stored = [] { return TIniFile(VelPaths::IniFile()).ReadInteger(QStringLiteral("itm"), QStringLiteral("speed")); };
    Write(VelPaths::IniFile(), "[itm]\r\nspeed=28800\r\n");
    // The same edit runs twice, first cancelled and then accepted. The file is reseeded after each
    // pass so both start from 28800.
    for (const bool ok : {false, true}) {
        TITMwnd w;
        auto *edit = w.findChild<TSpeedEdit *>(QStringLiteral("SpeedEdit"));
        ASSERT_NE(edit, nullptr);
        // The stored 28800 bits per second is shown in Mbit/s: 28800 / 1 000 000 = 0.0288.
        EXPECT_EQ(edit->text(), "0.0288 Mbit/s");
        // typed, not stepped
        edit->selectAll();
        // Typing 250 means 250 Mbit/s, which Speed() returns as 250 000 000 bits per second before
        // anything is stored.
        QTest::keyClicks(edit, "250");
        EXPECT_EQ(w.Speed(), 250000000);
        ok ? w.accept() : w.reject();
        EXPECT_EQ(stored(), ok ? 250000000 : 28800) << (ok ? "OK" : "Cancel");
        Write(VelPaths::IniFile(), "[itm]\r\nspeed=28800\r\n");
    }

    // Text that is not a number, a stored 2400 and an empty file all give the same fallback speed
    // as having no value at all.
    for (const char *never : {"[itm]\r\nspeed=fast\r\n", "[itm]\r\nspeed=2400\r\n", ""}) {
        Write(VelPaths::IniFile(), never);
        EXPECT_EQ(TITMwnd().Speed(), 100000000) << never;   // no choice made yet: a common line
    }
}

TEST_F(SmallDialogsTest, WelcomeStoresTheFolderAndTheSpeedOnlyOnOk)
{
    const QString folder = QDir(VelPaths::HomeDir()).filePath(QStringLiteral("new/downloads"));
    for (const bool ok : {false, true}) {
        // Removing the ini file before each pass shows whether the window wrote anything at all.
        QFile::remove(VelPaths::IniFile());
        TWelcomeWnd w;
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("FolderEdit"));
        EXPECT_EQ(edit->text(), VelPaths::DownloadsDir());   // the desktop's download folder first
        EXPECT_EQ(w.Speed(), 100000000);
        edit->setText(folder);
        // A value of 16 means 16 Mbit/s, stored as 16 000 000.
        w.findChild<TSpeedEdit *>(QStringLiteral("SpeedEdit"))->setValue(16);
        ok ? w.accept() : w.reject();
        const TIniFile ini(VelPaths::IniFile());
        // OK stores the folder with a trailing slash added and also creates it on disk. Cancel
        // stores neither value and creates no folder.
        EXPECT_EQ(ini.ReadString(QStringLiteral("addURL"), QStringLiteral("DestDir_Text")), ok ? folder + "/" : QString());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("itm"), QStringLiteral("speed"), -1), ok ? 16000000 : -1);
        EXPECT_EQ(QFileInfo(folder).isDir(), ok);
    }
}

TEST_F(SmallDialogsTest, TimeWindowStopWrapsAndOkStores)
{
    // StartTime_Time is stored as a fractional number, and the window reads it as a time of day.
    Write(VelPaths::IniFile(), "[dlstart]\r\nStartAt_Checked=False\r\nStartTime_Time=0.958333333333333\r\n");
    TDlTimeWnd w;
    auto *startAt = w.findChild<QCheckBox *>(QStringLiteral("StartAt"));
    auto *startTime = w.findChild<QTimeEdit *>(QStringLiteral("StartTime"));
    auto *stopTime = w.findChild<QTimeEdit *>(QStringLiteral("StopTime"));
    auto *hours = w.findChild<QSpinBox *>(QStringLiteral("EventActive"));
    // With one active hour, the stop time shows 00:00. Both the start time and the hours field
    // stay disabled while StartAt is unchecked.
    EXPECT_EQ(hours->value(), 1);
    EXPECT_EQ(stopTime->time(), QTime(0, 0));
    EXPECT_FALSE(startTime->isEnabled());
    EXPECT_FALSE(hours->isEnabled());

    // Checking StartAt enables the start fields.
    startAt->setChecked(true);
    EXPECT_TRUE(startTime->isEnabled());
    // The stop time is the start plus the active hours and wraps past midnight. Two hours after
    // the stored start gives 01:00, and 21:30 plus two hours gives 23:30.
    hours->setValue(2);
    EXPECT_EQ(stopTime->time(), QTime(1, 0));
    startTime->setTime(QTime(21, 30));
    EXPECT_EQ(stopTime->time(), QTime(23, 30));
    w.accept();

    // Load rebuilds the window from the ini file that accept wrote: enabled, with the start and
    // stop the controls showed.
    const TDlTimeWindow stored = TDlTimeWindow::Load(TIniFile(VelPaths::IniFile()));
    EXPECT_TRUE(stored.Enabled);
    EXPECT_EQ(stored.Start, QTime(21, 30));
    EXPECT_EQ(stored.Stop, QTime(23, 30));
}

TEST_F(SmallDialogsTest, AlternateDirectoriesWindowEditsTheListFile)
{
    const QString a = Home.filePath(QStringLiteral("spare/a")), b = Home.filePath(QStringLiteral("spare/b"));
    {
        TAltDirsWnd w;
        auto *add = w.findChild<QPushButton *>(QStringLiteral("AddBtn"));
        auto *replace = w.findChild<QPushButton *>(QStringLiteral("ReplaceBtn"));
        EXPECT_FALSE(add->isEnabled());
        // Add stays disabled until there is directory text.
        w.SetDirText(a);
        EXPECT_TRUE(add->isEnabled());
        w.AddBtnClick();
        // b is given with a trailing slash and a without one. Both end up with exactly one slash.
        w.SetDirText(b + QStringLiteral("/"));
        w.AddBtnClick();
        // The repeated add leaves the list at two entries, as the reopened window confirms.
        w.AddBtnClick();   // listed already
        EXPECT_FALSE(replace->isEnabled());
        // Selecting row 0 copies its entry, a with a slash appended, into DirText and enables
        // Replace.
        w.SelectRow(0);
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("DirText"))->text(), a + QStringLiteral("/"));
        EXPECT_TRUE(replace->isEnabled());
        w.UpBtnClick();    // at the top: nothing
        // Moving a down puts b first, and the file below keeps that order.
        w.DownBtnClick();
        w.accept();
    }
    // One directory per line, each ending in "/" and a newline, in the list's order after the
    // move.
    EXPECT_EQ(Contents(VelPaths::ProgramPath(QStringLiteral(".dirs"))),
              (b + QStringLiteral("/\n") + a + QStringLiteral("/\n")).toUtf8());
    // Accept also stores the window's width in the ini file.
    EXPECT_TRUE(TIniFile(VelPaths::IniFile()).ValueExists(QStringLiteral("AltDirs"), QStringLiteral("Width")));

    TAltDirsWnd reopened;
    EXPECT_EQ(reopened.findChild<QListWidget *>(QStringLiteral("DirList"))->count(), 2);
    // Row 1 is a after the move, so deleting it leaves only b.
    reopened.SelectRow(1);
    reopened.DelBtnClick();
    EXPECT_EQ(reopened.Dirs().Dirs(), QStringList{b + QStringLiteral("/")});
}

TEST_F(SmallDialogsTest, SchedulerSettingsOkWritesCancelDoesNot)
{
    Write(VelPaths::IniFile(), "[Sheduler]\r\nWinAmp=/usr/bin/mpv\r\n");
    {
        TOptForm w;
        auto *player = w.findChild<QLineEdit *>(QStringLiteral("WinAmp"));
        EXPECT_EQ(player->text(), QStringLiteral("/usr/bin/mpv"));
        player->setText(QStringLiteral("/usr/bin/vlc"));
        // Cancel leaves the stored player path as it was.
        w.reject();
    }
    EXPECT_EQ(TIniFile(VelPaths::IniFile()).ReadString(QStringLiteral("Sheduler"), QStringLiteral("WinAmp")),
              QStringLiteral("/usr/bin/mpv"));
    // The second form edits only korb_path. Accept writes it, and WinAmp keeps the value the form
    // loaded.
    TOptForm w;
    w.findChild<QLineEdit *>(QStringLiteral("korb_path"))->setText(QStringLiteral("/opt/sound/korb"));
    w.accept();
    TIniFile ini(VelPaths::IniFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sheduler"), QStringLiteral("WinAmp")), QStringLiteral("/usr/bin/mpv"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sheduler"), QStringLiteral("korb_path")), QStringLiteral("/opt/sound/korb"));
}
