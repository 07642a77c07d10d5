#include "platform/clock.h"
#include "queue/queue.h"
#include "scheduler/execfile.h"
#include "platform/pllauncher.h"
#include "scheduler/scheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include "connectivity/fakenetworkmanager.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

// Lets gtest print a failing QString comparison as quoted text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Runs the event loop until done() or the time is up.
bool WaitFor(const std::function<bool()> &done, int ms = 5000)
{
    // The loop polls about every 5 ms and processes events for up to 10 ms on each pass. It checks
    // done() once more at the end, so a condition met on the last pass still counts. A done() that
    // is always false just pumps events for the whole time.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

QString Read(const QString &path)
{
    QFile f(path);
    // A missing file reads as an empty string, which the tests treat as "not called yet".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Keeps every notification code with its notice, in the order they arrive.
struct TNotices : TScheduleNoticeSink
{
    void NotifyPlugins(int code, const TScheduleNotice &notice) override { Got.push_back({code, notice}); }
    std::vector<std::pair<int, TScheduleNotice>> Got;
};

// A home of its own with velmdi.ini, and a folder of fake programs that write down how they
// were called: one argument a line, into <name>.args beside them.
class ScheduleActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        // PATH is saved because several tests replace it with the bin folder alone.
        SavedPath = qgetenv("PATH");
        QDir().mkpath(Bin());
    }
    void TearDown() override
    {
        qunsetenv("VELMORA_HOME");
        qputenv("PATH", SavedPath);
        TClock::SetOffsetSeconds(0);
        TClock::SetScale(1.0);
    }
    QString Bin() const { return Home.filePath(QStringLiteral("bin")); }
    QString Fake(const QString &name)
    {
        const QString path = Bin() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script uses printf '%s\n' so each argument is written as it is, one per line. It
        // appends to "$0.args", so repeated calls add up in one file beside the script.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n");
        f.close();
        // Without the owner execute bit the fake could not be started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString Args(const QString &name) const { return Read(Bin() + QLatin1Char('/') + name + QStringLiteral(".args")); }

    QTemporaryDir Home;
    QByteArray SavedPath;
};

} // namespace

TEST_F(ScheduleActionsTest, EachKindRunsAtItsMinuteOnce)
{
    const TSchedulePrograms chosen{Fake(QStringLiteral("player")), Fake(QStringLiteral("korb"))};
    const QString program = Fake(QStringLiteral("prog"));
    const QString dlDir = Home.filePath(QStringLiteral("dl"));

    // the clock stands at second 20 of a minute, so the whole run stays inside it
    const QDateTime real = QDateTime::currentDateTime();
    // With real time 12:00:47 the offset is -27, so TClock reads 12:00:20. That leaves the rest of
    // the minute for the run.
    TClock::SetOffsetSeconds(20 - real.time().second());
    TClock::SetScale(0.01);
    const QString hhmm = TClock::Now().toString(QStringLiteral("hh:mm"));

    TQueue queue;
    std::vector<std::pair<int, QString>> log;
    QStringList reminders;
    TNotices notices;
    TScheduler scheduler(Home.path());
    scheduler.SetLog([&](TLogKind kind, const QString &text) { log.push_back({int(kind), text}); });
    scheduler.Actions().QueueOf = [&] { return &queue; };
    scheduler.Actions().ProgramsOf = [&] { return chosen; };
    scheduler.Actions().OnReminder = [&](const QString &text, bool alarm) { reminders << text << QString::number(alarm); };
    scheduler.Actions().SetNoticeSink(&notices);
    // the dial event brings the named connection up through NetworkManager
    TFakeNetworkManager nm;
    // The fake holds one inactive gsm connection, "Work". The DialWork line should activate it,
    // which nm.Calls() confirms at the end.
    ASSERT_TRUE(nm.Start({QJsonObject{{"id", "Work"}, {"type", "gsm"}, {"active", false}, {"address", "10.1.1.2"}}}))
        << nm.Error().toStdString();
    scheduler.Actions().SetBusAddress(nm.Address());
    bool active = true;
    // CanCheck reads active by reference, so clearing active after the wait changes what later
    // checks return.
    scheduler.CanCheck = [&] { return active; };

    TScheduleList &list = scheduler.List();
    // The Run parameters hold a quoted pair of words, $HOME and a semicolon. The assertions below
    // expect all of these to reach the program literally.
    const QStringList lines = {
        hhmm + QStringLiteral(" : Run ") + program + QStringLiteral(" parameters one \"two words\" $HOME;x"),
        hhmm + QStringLiteral(" : Play ") + Home.filePath(QStringLiteral("a b.wav")) + QStringLiteral(" ,volume 40"),
        hhmm + QStringLiteral(" : Reminder call Bob ++ buy milk"),
        hhmm + QStringLiteral(" : Download http://127.0.0.1:9/file.zip to ") + dlDir,
        hhmm + QStringLiteral(" : DialWork"),
    };
    for (const QString &line : lines) {
        // Add returns the new row's index. Update gives the row its text and a default TDayRule,
        // and SetChecked turns it on.
        const int i = list.Add();
        list.Update(i, line, TDayRule());
        list.SetChecked(i, true);
    }
    scheduler.Start();

    // The wait ends only after the fakes run by the Play event (korb) and the Run event (prog)
    // have both written their arguments.
    ASSERT_TRUE(WaitFor([&] { return Args(QStringLiteral("korb")).size() > 0 && Args(QStringLiteral("prog")).size() > 0; }));
    // more ticks in the same minute run nothing again
    WaitFor([] { return false; }, 300);
    active = false;

    // "two words" arrives as one argument, and $HOME;x is neither expanded nor split at the
    // semicolon.
    EXPECT_EQ(Args(QStringLiteral("prog")), QStringLiteral("one\ntwo words\n$HOME;x\n"));
    EXPECT_EQ(Args(QStringLiteral("player")), Home.filePath(QStringLiteral("a b.wav")) + QLatin1Char('\n'));
    // The player fake gets only the file. korb gets the file and then the 40 from ",volume 40".
    EXPECT_EQ(Args(QStringLiteral("korb")), Home.filePath(QStringLiteral("a b.wav")) + QStringLiteral("\n40\n"));
    // The reminder text arrives with a leading newline and with "++" turned into a line break. The
    // "1" is the alarm flag.
    EXPECT_EQ(reminders, (QStringList{QStringLiteral("\ncall Bob\nbuy milk"), QStringLiteral("1")}));
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Item(0).URL, QStringLiteral("http://127.0.0.1:9/file.zip"));
    // the event gives no description, so no description file is made for it
    EXPECT_FALSE(QFileInfo::exists(dlDir + QStringLiteral("/files.bbs")));

    std::vector<int> codes;
    for (const auto &[code, notice] : notices.Got)
        codes.push_back(code);
    // Four notices arrive. The first carries the Run parameters, the second the Play volume and
    // the fourth the download directory.
    EXPECT_EQ(codes, (std::vector<int>{32756, 32753, 32755, 32754}));
    EXPECT_EQ(notices.Got[0].second.Parameters, QStringLiteral("one \"two words\" $HOME;x"));
    EXPECT_EQ(notices.Got[1].second.Volume, 40);
    EXPECT_EQ(notices.Got[3].second.Directory, dlDir);

    QStringList texts;
    // Only log kinds 2 and 3 are kept. The download event adds no text to this list.
    for (const auto &[kind, text] : log)
        if (kind == 3 || kind == 2)
            texts << text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Executing scheduler event : Run ") + program
                                      + QStringLiteral(" parameters one \"two words\" $HOME;x"),
                                  QStringLiteral("Executing scheduler event : Play ") + Home.filePath(QStringLiteral("a b.wav"))
                                      + QStringLiteral(" ,volume 40"),
                                  QStringLiteral("Showing reminder"),
                                  QStringLiteral("Executing scheduler event : DialWork")}));
    EXPECT_EQ(nm.Calls(), QStringList({"activate Work"}));
    // the run memory was saved before the actions ran
    TScheduleList saved(Home.path());
    saved.Load();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(saved.RunMemory(i).Done, 1) << i;
}

TEST_F(ScheduleActionsTest, SoundWithTheDesktopsOwnPrograms)
{
    struct TRow
    {
        const char *Name;
        QStringList Programs;   // fakes on the PATH
        bool Slide;
        const char *Player;     // which fake plays, empty: none
        QString VolumeArgs;     // what the volume program was given
        bool NoPlayerMessage;
    };
    const std::vector<TRow> rows = {
        {"pipewire first", {"pw-play", "paplay", "wpctl", "pactl"}, false, "pw-play",
         QStringLiteral("set-volume\n@DEFAULT_AUDIO_SINK@\n50%\n"), false},
        {"pulseaudio", {"paplay", "pactl"}, false, "paplay", QStringLiteral("set-sink-volume\n@DEFAULT_SINK@\n50%\n"), false},
        {"no player at all", {"wpctl"}, false, "", QString(), true},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        // The bin folder is rebuilt for each row, and PATH holds only that folder. Only the row's
        // own fakes can be found.
        QDir(Bin()).removeRecursively();
        QDir().mkpath(Bin());
        for (const QString &p : row.Programs)
            Fake(p);
        qputenv("PATH", Bin().toUtf8());
        QStringList messages;
        std::vector<std::pair<int, QString>> log;
        TScheduleActions actions;
        actions.OnMessage = [&](const QString &text) { messages << text; };
        actions.OnLog = [&](TLogKind kind, const QString &text) { log.push_back({int(kind), text}); };
        actions.PlaySound(QStringLiteral("-odd.wav"), row.Slide, 30);
        // The volume program is wpctl when the row has it, otherwise pactl. In the pipewire row
        // both exist, and wpctl is the one expected.
        const QString volumeProgram = row.Programs.contains(QStringLiteral("wpctl")) ? QStringLiteral("wpctl")
                                                                                     : QStringLiteral("pactl");
        if (row.NoPlayerMessage) {
            // With no player, the user gets one message and one log entry, and nothing is started.
            EXPECT_EQ(messages, QStringList{TScheduleActions::NoPlayerBoxText});
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].second, TScheduleActions::NoPlayerLogText);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return !Args(volumeProgram).isEmpty() && !Args(QLatin1String(row.Player)).isEmpty(); }));
        // a file name beginning with "-" reaches the player as a file, not as an option
        EXPECT_EQ(Args(QLatin1String(row.Player)), QStringLiteral("./-odd.wav\n"));
        EXPECT_EQ(Args(volumeProgram), row.VolumeArgs);
    }
}

TEST_F(ScheduleActionsTest, SlidingVolumeRisesToFull)
{
    Fake(QStringLiteral("aplay"));
    Fake(QStringLiteral("wpctl"));
    qputenv("PATH", Bin().toUtf8());
    TClock::SetScale(0.01);
    TScheduleActions actions;
    actions.PlaySound(QStringLiteral("/s.wav"), true, 0);
    // The wpctl fake must log 21 calls of three arguments each, which makes 63 lines. 0% and 100%
    // both appear and 105% does not, so the volume stops at full.
    ASSERT_TRUE(WaitFor([&] { return Args(QStringLiteral("wpctl")).count(QLatin1Char('\n')) == 21 * 3; }));
    const QStringList args = Args(QStringLiteral("wpctl")).split(QLatin1Char('\n'));
    EXPECT_TRUE(args.contains(QStringLiteral("0%")));
    EXPECT_TRUE(args.contains(QStringLiteral("100%")));
    EXPECT_FALSE(args.contains(QStringLiteral("105%")));
}

TEST_F(ScheduleActionsTest, DocumentsOpenWithTheirDefaultProgram)
{
    Fake(QStringLiteral("xdg-open"));
    // The fake xdg-open is found first on PATH, and the rest of the saved PATH stays reachable.
    qputenv("PATH", Bin().toUtf8() + ":" + SavedPath);
    const QString doc = Home.filePath(QStringLiteral("notes.txt"));
    // Opening the file for writing creates it empty, so the document exists.
    QFile(doc).open(QIODevice::WriteOnly);

    TExecFile exec;
    int failures = 0;
    exec.OnFail = [&] { ++failures; };
    exec.CommandLine = doc;
    exec.Associate = true;
    // With Associate set, the document is handed to xdg-open as its single argument.
    EXPECT_TRUE(exec.Execute());
    ASSERT_TRUE(WaitFor([&] { return !Args(QStringLiteral("xdg-open")).isEmpty(); }));
    EXPECT_EQ(Args(QStringLiteral("xdg-open")), doc + QLatin1Char('\n'));

    exec.CommandLine = Home.filePath(QStringLiteral("no such program"));
    // A command line that names no existing program makes Execute return false and calls OnFail
    // exactly once.
    EXPECT_FALSE(exec.Execute());
    EXPECT_EQ(failures, 1);
}

TEST(PlLauncherTest, LinesOfBothStreamsWhileItRuns)
{
    // The same checks run once in the background and once with loWait.
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waiting" : "in the background");
        TPlLauncher launcher;
        QStringList out, err;
        int ended = -1;
        QObject::connect(&launcher, &TPlLauncher::OnOutput, [&](const QString &l) { out << l; });
        QObject::connect(&launcher, &TPlLauncher::OnError, [&](const QString &l) { err << l; });
        QObject::connect(&launcher, &TPlLauncher::OnTerminate, [&](int code) { ended = code; });
        TPlLauncher::TLaunchOptions options = TPlLauncher::loUseComSpec | TPlLauncher::loRedirectIO
                                              | TPlLauncher::loRedirectErr | TPlLauncher::loTerminateOnFree;
        if (wait)
            options |= TPlLauncher::loWait;
        ASSERT_TRUE(launcher.SetOptions(options));
        // The command writes "two\r\nthree" without a final newline. The expected output shows
        // that CRLF ends a line and that the unfinished last line is still delivered.
        launcher.Command = QStringLiteral("echo one; echo oops >&2; sleep 0.1; printf 'two\\r\\nthree'; exit 3");
        ASSERT_TRUE(launcher.Execute());
        if (!wait) {
            // a second start while it runs is refused
            EXPECT_FALSE(launcher.Execute());
            EXPECT_EQ(launcher.ErrorText(), QStringLiteral("Operation is pending"));
            EXPECT_FALSE(launcher.SetOptions(TPlLauncher::loWait));
        }
        ASSERT_TRUE(WaitFor([&] { return ended != -1; }));
        EXPECT_EQ(out, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        EXPECT_EQ(err, QStringList{QStringLiteral("oops")});
        EXPECT_EQ(launcher.ExitCode(), 3);
    }
}

TEST(PlLauncherTest, QuotedValuesStayOneWordForTheShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // If the $(...) value or the value with a quote and semicolon ran as shell code, it would
    // create the marker, which is checked absent at the end. "-n" must be printed as data, not
    // read as an option.
    for (const QString &value : {QStringLiteral("a b"), QStringLiteral("it's"), QStringLiteral("$(touch ") + marker + QLatin1Char(')'),
                                 QStringLiteral("x'; touch ") + marker + QStringLiteral("; '"), QStringLiteral("-n")}) {
        TPlLauncher launcher;
        launcher.SetOptions(TPlLauncher::loUseComSpec | TPlLauncher::loRedirectIO | TPlLauncher::loWait);
        launcher.Command = QStringLiteral("printf '%s|' ") + TPlLauncher::Quote(value);
        QStringList out;
        QObject::connect(&launcher, &TPlLauncher::OnOutput, [&](const QString &l) { out << l; });
        ASSERT_TRUE(launcher.Execute());
        // printf '%s|' prints exactly one argument. Output equal to the value plus "|" shows the
        // quoted value stayed one word.
        EXPECT_EQ(out, QStringList{value + QLatin1Char('|')});
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(PlLauncherTest, StoppingEndsTheProgramAndKeepsTheExitCode)
{
    TPlLauncher launcher;
    launcher.SetOptions(TPlLauncher::loRedirectIO | TPlLauncher::loTerminateOnFree);
    launcher.Command = QStringLiteral("sleep 30");
    int ended = -2;
    QObject::connect(&launcher, &TPlLauncher::OnTerminate, [&](int code) { ended = code; });
    ASSERT_TRUE(launcher.Execute());
    EXPECT_TRUE(launcher.Executing());
    // Terminate returns only once the program has ended. Executing is then false, and OnTerminate
    // has already reported 0.
    launcher.Terminate();
    EXPECT_FALSE(launcher.Executing());
    EXPECT_EQ(ended, 0);
}
