/*
 * Tests the traceroute window. A table-driven case checks the command line that TraceCommand
 * builds for each host and hop count, and which hosts it refuses. A live case drives the widgets,
 * found by their object names, through an invalid host and a second click while a trace of the
 * loopback runs. It then waits for the run to finish and reads the output and the saved settings.
 */
#include "connectivity/ui/tracert.h"
#include "options/inifile.h"
#include "platform/paths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// gtest finds this overload by argument lookup and uses it to print QString values in failure
// messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

TEST(TracertTest, CommandAndRefusedHosts)
{
    struct TRow
    {
        const char *Host;
        int Hops;
        const char *Command;   // empty: refused
    };
    // The default of 30 hops adds no option, while 31 adds -m 31. The hosts that are not refused
    // appear single-quoted, "h$(id)" included. The refused rows are the empty host, one with a
    // tab, one starting with a dash, and one with spaces and a semicolon.
    const TRow rows[] = {
        {"127.0.0.1", 30, "'/usr/sbin/traceroute' '127.0.0.1'"},
        {"127.0.0.1", 31, "'/usr/sbin/traceroute' -m 31 '127.0.0.1'"},
        {"a;rm -rf x", 30, ""},
        {"h$(id)", 30, "'/usr/sbin/traceroute' 'h$(id)'"},
        {"-F", 30, ""},
        {"a\tb", 30, ""},
        {"", 30, ""},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Host);
        QString error;
        const QString command = TTracert::TraceCommand(QStringLiteral("/usr/sbin/traceroute"), QString::fromUtf8(row.Host),
                                                       row.Hops, &error);
        EXPECT_EQ(command, QLatin1String(row.Command));
        // A refused host must come with an error text and an accepted one with none.
        EXPECT_EQ(error.isEmpty(), !command.isEmpty());
    }
}

TEST(TracertTest, TracesTheLoopback)
{
    QTemporaryDir home;
    // Points the home at the temporary directory, so the settings the window saves are written
    // there and read back at the end.
    qputenv("VELMORA_HOME", home.path().toUtf8());
    ASSERT_TRUE(TTracert::TraceProgram().endsWith(QLatin1String("/traceroute"))) << "traceroute is not installed";
    {
        TTracert w;
        auto *host = w.findChild<QLineEdit *>(QStringLiteral("hostedit"));
        auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        auto *go = w.findChild<QPushButton *>(QStringLiteral("GoBtn"));
        host->setText(QStringLiteral("-n"));
        go->click();
        // A host starting with a dash is refused in the window too, before anything runs.
        EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("Invalid host name")));

        host->setText(QStringLiteral("127.0.0.1"));
        w.findChild<QSlider *>(QStringLiteral("TrackBar1"))->setValue(31);
        w.GoBtnClick();
        // The second click arrives while the first trace runs and only prints the pending text.
        w.GoBtnClick();   // while the first runs
        EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Operation is pending, please wait.")));
        QDeadlineTimer deadline(20000);
        // Go is disabled while a trace runs. Events are pumped until it is enabled again, or for
        // at most 20 s.
        while (!go->isEnabled() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        ASSERT_TRUE(go->isEnabled());
        const QString text = memo->toPlainText();
        // traceroute (installed with the build packages) echoes the hop limit it was given
        EXPECT_TRUE(text.contains(QStringLiteral("31 hops max"))) << text.toStdString();
        // The first hop line, which may start with a space, must name the loopback by address or
        // as localhost.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\n) ?1[: ].*(127\\.0\\.0\\.1|localhost)")))) << text.toStdString();
    }
    // the host and the hops are kept for the next window
    TIniFile ini(VelPaths::IniFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Traceroute"), QStringLiteral("hostedit_Text")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Traceroute"), QStringLiteral("TrackBar1_Position")), 31);
    qunsetenv("VELMORA_HOME");
}
