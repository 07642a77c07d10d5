/*
 * Checks how a schedule event line is parsed and written, and how the schedule list keeps its
 * events, day rules, run memory and check marks in four files that sit side by side.
 * TScheduleEvent::Parse and Format are tested with a table of lines and with a round trip. The
 * list tests go through Add, Update and SetChecked, then through Save and Load or through Check,
 * which calls back for each due event. Run memory is planted by writing the evt file directly
 * between Save and Load, so a due case can start from any Done and Day state. A fixture collects
 * log messages by kind to show which loads and saves report errors.
 */
#include "scheduler/schedulelist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

// Lets gtest print a QString as quoted text in failure messages instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// One parse case: the input line and the kind, hour, minute, fields, slide flag and volume that
// Parse must produce. Slide and Volume default to false and 0, so only the Play rows set them.
struct TGrammarRow
{
    const char *Name;
    const char *Line;
    TScheduleEvent::TKind Kind;
    const char *Hour, *Minute;
    QStringList Fields;   // the kind's fields in the order of TScheduleEvent
    bool Slide = false;
    int Volume = 0;
};

// Flattens the kind's own fields into one list, so a single comparison covers every kind. Dial
// turns its Hangup flag into the word "hangup" or "dial" ahead of the entry, and None yields an
// empty list.
QStringList FieldsOf(const TScheduleEvent &e)
{
    switch (e.Kind) {
    case TScheduleEvent::Run: return {e.Program, e.Parameters};
    case TScheduleEvent::Play: return {e.SoundFile};
    case TScheduleEvent::Dial: return {e.Hangup ? QStringLiteral("hangup") : QStringLiteral("dial"), e.Entry};
    case TScheduleEvent::Reminder: return e.Lines;
    case TScheduleEvent::Download: return {e.Url, e.Directory};
    case TScheduleEvent::None: return {};
    }
    // Reached only when Kind holds a value outside the listed enumerators.
    return {};
}

} // namespace

TEST(ScheduleEventTest, LineGrammar)
{
    // The rows pin down the grammar. Text after "parameters" is trimmed at both ends but keeps its
    // inner quotes, and a program given alone keeps its trailing blank. ",volume N" or ",slide
    // volume up" follows a sound file, and Dial and Hangup are glued straight to the entry.
    // Reminder parts are split on "++" and trimmed, with an empty part kept. A download splits at
    // the first " to ", so "/home/u/go to" stays whole.
    const std::vector<TGrammarRow> rows = {
        {"program with parameters", "07:05 : Run /usr/bin/backup parameters  --all 'two words' ",
         TScheduleEvent::Run, "07", "05", {"/usr/bin/backup", "--all 'two words'"}},
        {"program alone keeps its blanks", "23:59 : Run /opt/my tool ", TScheduleEvent::Run, "23", "59",
         {"/opt/my tool ", ""}},
        {"sound at a volume", "12:00 : Play /music/a song.ogg ,volume 45", TScheduleEvent::Play, "12", "00",
         {"/music/a song.ogg"}, false, 45},
        {"sound sliding up", "12:01 : Play /music/wake.wav ,slide volume up", TScheduleEvent::Play, "12", "01",
         {"/music/wake.wav"}, true, 0},
        {"dial", "06:30 : DialWork line", TScheduleEvent::Dial, "06", "30", {"dial", "Work line"}},
        {"hang up", "06:45 : HangupWork line", TScheduleEvent::Dial, "06", "45", {"hangup", "Work line"}},
        {"reminder lines, an empty one inside", "09:00 : Reminder  call Bob ++  ++ buy milk ", TScheduleEvent::Reminder,
         "09", "00", {"call Bob", "", "buy milk"}},
        {"download", "01:15 : Download http://h/a b.zip to /home/u/go to", TScheduleEvent::Download, "01", "15",
         {"http://h/a b.zip", "/home/u/go to"}},
        {"new event has no kind", "00:00 : New action, don`t forget to edit", TScheduleEvent::None, "00", "00", {}},
        {"one-digit hour stays as written", "9:05 : Run x", TScheduleEvent::Run, "9", "05", {"x", ""}},
        {"no time separator", "Run x", TScheduleEvent::None, "", "", {}},
    };
    for (const TGrammarRow &row : rows) {
        SCOPED_TRACE(row.Name);
        // Hour and Minute stay strings exactly as written, so "9:05" gives the hour "9", not "09".
        const TScheduleEvent e = TScheduleEvent::Parse(QString::fromUtf8(row.Line));
        EXPECT_EQ(e.Kind, row.Kind);
        EXPECT_EQ(e.Hour, QLatin1String(row.Hour));
        EXPECT_EQ(e.Minute, QLatin1String(row.Minute));
        EXPECT_EQ(FieldsOf(e), row.Fields);
        EXPECT_EQ(e.Slide, row.Slide);
        EXPECT_EQ(e.Volume, row.Volume);
    }

    // what the editor writes reads back the same
    TScheduleEvent e;
    e.Kind = TScheduleEvent::Play;
    e.SoundFile = QStringLiteral("/m/x y.wav");
    e.Volume = 7;
    // Format(8, 3) pads both numbers to two digits.
    EXPECT_EQ(e.Format(8, 3), QStringLiteral("08:03 : Play /m/x y.wav ,volume 7"));
    e.Slide = true;
    // With Slide set, the slide suffix replaces the volume suffix even though Volume is still 7.
    EXPECT_EQ(e.Format(8, 3), QStringLiteral("08:03 : Play /m/x y.wav ,slide volume up"));
    // Every field is filled on each pass, yet only the chosen kind's fields are compared, through
    // FieldsOf. Dial is left out of this loop.
    for (TScheduleEvent::TKind kind : {TScheduleEvent::Run, TScheduleEvent::Play, TScheduleEvent::Reminder, TScheduleEvent::Download}) {
        TScheduleEvent written;
        written.Kind = kind;
        written.Program = QStringLiteral("/bin/p");
        written.Parameters = QStringLiteral("-a b");
        written.SoundFile = QStringLiteral("/s.wav");
        written.Volume = 60;
        written.Lines = {QStringLiteral("one"), QStringLiteral("two")};
        written.Url = QStringLiteral("http://h/f");
        written.Directory = QStringLiteral("/d/");
        const TScheduleEvent read = TScheduleEvent::Parse(written.Format(14, 7));
        EXPECT_EQ(read.Kind, kind);
        EXPECT_EQ(FieldsOf(read), FieldsOf(written));
        // Joining hour and minute into "1407" shows that Format(14, 7) pads the minute to "07".
        EXPECT_EQ(read.Hour + read.Minute, QStringLiteral("1407"));
    }
}

namespace {
// Builds a weekday rule. Byte d-1 marks day d, with 3 as Wednesday and 7 as Sunday, as the due
// table and the form test show. Bytes[7] stays 0 and Bytes[8] is set to 1.
TDayRule Weekdays(std::initializer_list<int> days)
{
    TDayRule rule;
    rule.Bytes.fill(0);
    for (int d : days)
        rule.Bytes[size_t(d - 1)] = 1;
    rule.Bytes[8] = 1;
    return rule;
}

// Builds a rule with no weekday bytes: Bytes[7] is set and the day of the month is stored in
// Bytes[8]. OnDay(16) therefore matches only the 16th.
TDayRule OnDay(int day)
{
    TDayRule rule = Weekdays({});
    rule.Bytes[7] = 1;
    rule.Bytes[8] = quint8(day);
    return rule;
}

// One due case: the event line, the clock time, the day rule, the run memory planted in the evt
// file, whether the event is checked, and whether Check should run it.
struct TDueRow
{
    const char *Name;
    const char *Line;
    const char *Now;   // yyyy-MM-dd hh:mm:ss; 2026-12-16 is a Wednesday
    TDayRule Rule;
    TRunMemory Memory;
    bool Checked;
    bool Runs;
};
} // namespace

TEST(ScheduleListTest, WhenAnEventRuns)
{
    // A default rule lets the event run on any weekday, as the first rows show.
    const TDayRule all;
    // Worked cases: memory {1, 16} means the event was done on the 16th, so the 10:30 tick on
    // 2026-12-16 skips it, while {1, 15} is stale and the event runs. OnDay(31) never matches 30
    // November. OnDay(15) with Bytes[2] also set still fails on the 16th. An hour written as "9"
    // is never due, even at 09:05.
    const std::vector<TDueRow> rows = {
        {"due in its minute on an allowed weekday", "10:30 : Run x", "2026-12-16 10:30:00", all, {}, true, true},
        {"still due late in the minute", "10:30 : Run x", "2026-12-16 10:30:59", all, {}, true, true},
        {"not the next minute", "10:30 : Run x", "2026-12-16 10:31:00", all, {}, true, false},
        {"not checked", "10:30 : Run x", "2026-12-16 10:30:00", all, {}, false, false},
        {"Wednesday allowed", "10:30 : Run x", "2026-12-16 10:30:00", Weekdays({3}), {}, true, true},
        {"Wednesday not allowed", "10:30 : Run x", "2026-12-16 10:30:00", Weekdays({1, 2, 4, 5, 6, 7}), {}, true, false},
        {"on date: its day", "10:30 : Run x", "2026-12-16 10:30:00", OnDay(16), {}, true, true},
        {"on date ignores the weekdays", "10:30 : Run x", "2026-12-16 10:30:00", [] { TDayRule r = OnDay(15); r.Bytes[2] = 1; return r; }(), {}, true, false},
        {"on date 31 in a month of 30 days", "10:30 : Run x", "2026-11-30 10:30:00", OnDay(31), {}, true, false},
        {"ran today already", "10:30 : Run x", "2026-12-16 10:30:00", all, {1, 16}, true, false},
        {"ran on another day of the month", "10:30 : Run x", "2026-12-16 10:30:00", all, {1, 15}, true, true},
        {"one-digit hour never due", "9:05 : Run x", "2026-12-16 09:05:00", all, {}, true, false},
        {"new unedited event never runs", "10:30 : New action, don`t forget to edit", "2026-12-16 10:30:00", all, {}, true, false},
    };
    QTemporaryDir dir;
    for (const TDueRow &row : rows) {
        SCOPED_TRACE(row.Name);
        TScheduleList list(dir.path());
        const int i = list.Add();
        TDayRule rule = row.Rule;
        list.Update(i, QString::fromUtf8(row.Line), rule);
        list.SetChecked(i, row.Checked);
        // Update clears "done"; the row's memory goes in through the files
        list.Save();
        QFile evt(list.FileName("evt"));
        ASSERT_TRUE(evt.open(QIODevice::ReadWrite));
        // The file is opened ReadWrite so only the first two bytes, Done and Day of the first
        // record, are replaced and the rest of the file keeps its length.
        evt.write(QByteArray(1, char(row.Memory.Done)) + QByteArray(1, char(row.Memory.Day)));
        evt.close();
        // WriteOnly truncates the check file to a single byte for the single event.
        QFile chk(list.FileName("chk"));
        ASSERT_TRUE(chk.open(QIODevice::WriteOnly));
        chk.write(QByteArray(1, row.Checked ? 1 : 0));
        chk.close();
        // Load brings the planted memory and check mark into the list before Check runs.
        list.Load();

        const QDateTime now = QDateTime::fromString(QLatin1String(row.Now), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        int runs = 0;
        // The callback counts how often Check runs the event.
        list.Check(now, [&](int, const TScheduleEvent &) { ++runs; });
        EXPECT_EQ(runs, row.Runs ? 1 : 0);
        // a second tick in the same minute finds it done
        list.Check(now.addSecs(1), [&](int, const TScheduleEvent &) { ++runs; });
        EXPECT_EQ(runs, row.Runs ? 1 : 0);
        // A run stores Done 1 and the day of the month, and that record is what blocks the second
        // tick.
        if (row.Runs) {
            EXPECT_EQ(list.RunMemory(i).Done, 1);
            EXPECT_EQ(list.RunMemory(i).Day, now.date().day());
        }
    }
}

TEST(ScheduleListTest, BrokenTimeSkipsOnlyItsOwnEvent)
{
    QTemporaryDir dir;
    TScheduleList list(dir.path());
    // The hour "xx" is not a number; the broken event must not stop the good one from running in
    // the same pass.
    for (const char *line : {"xx:30 : Run broken", "10:30 : Run good"}) {
        const int i = list.Add();
        list.Update(i, QLatin1String(line), TDayRule());
        list.SetChecked(i, true);
    }
    QStringList ran;
    // The callback collects Program, the Run field, so the result names the events that ran.
    list.Check(QDateTime(QDate(2026, 12, 16), QTime(10, 30)), [&](int, const TScheduleEvent &e) { ran << e.Program; });
    EXPECT_EQ(ran, QStringList{QStringLiteral("good")});
}

TEST(ScheduleListTest, UpdateLetsAnEventRunAgainToday)
{
    QTemporaryDir dir;
    TScheduleList list(dir.path());
    const int i = list.Add();
    // Both Checks use the same 10:30 time. The Update between them clears the done mark, so the
    // edited event runs again and runs ends at 2.
    list.Update(i, QStringLiteral("10:30 : Run x"), TDayRule());
    list.SetChecked(i, true);
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 30));
    int runs = 0;
    list.Check(now, [&](int, const TScheduleEvent &) { ++runs; });
    list.Update(i, QStringLiteral("10:30 : Run y"), TDayRule());
    list.Check(now, [&](int, const TScheduleEvent &) { ++runs; });
    EXPECT_EQ(runs, 2);
}

namespace {
// One logged message. The log kind is kept as an int so it can be compared with plain numbers, and
// the defaulted == lets gtest compare whole vectors.
struct TLogged
{
    int Kind;
    QString Text;
    bool operator==(const TLogged &) const = default;
};

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing file reads
// the same as an empty one.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper, not from the calling test.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class ScheduleFilesTest : public ::testing::Test
{
protected:
    // Each list logs into this fixture's Log through a lambda that holds this, so the list must
    // not outlive the fixture. Lists made here share the temporary directory and so the same
    // files.
    TScheduleList NewList()
    {
        TScheduleList list(Dir.path());
        list.SetLog([this](TLogKind kind, const QString &text) { Log.push_back({int(kind), text}); });
        return list;
    }
    QTemporaryDir Dir;
    std::vector<TLogged> Log;
};

TEST_F(ScheduleFilesTest, FilesRoundTripByteForByte)
{
    TScheduleList list = NewList();
    // Three events with non-ASCII text. The middle one gets OnDay(31) and stays unchecked; the
    // other two get Monday, Wednesday and Friday and are checked.
    for (const char *line : {"07:00 : Run /usr/bin/früh parameters -q", "12:30 : Reminder lunch ++ with Zoë",
                             "23:59 : Download http://h/f.iso to /data/"}) {
        const int i = list.Add();
        TDayRule rule = i == 1 ? OnDay(31) : Weekdays({1, 3, 5});
        list.Update(i, QString::fromUtf8(line), rule);
        list.SetChecked(i, i != 1);
    }
    // On Wednesday 2026-12-16 at 23:59 only the checked Download event is due, so one done record
    // is saved.
    list.Check(QDateTime(QDate(2026, 12, 16), QTime(23, 59)), [](int, const TScheduleEvent &) {});
    list.Save();

    const char *exts[] = {"shd", "chk", "dt", "evt"};
    QByteArray before[4];
    for (int f = 0; f < 4; ++f)
        before[f] = Read(list.FileName(exts[f]));
    // The list file is UTF-8, with CRLF after every line.
    EXPECT_EQ(before[0], QByteArray("07:00 : Run /usr/bin/fr\xc3\xbch parameters -q\r\n"
                                    "12:30 : Reminder lunch ++ with Zo\xc3\xab\r\n"
                                    "23:59 : Download http://h/f.iso to /data/\r\n"));
    // One check byte per event, 1, 0, 1, from i != 1.
    EXPECT_EQ(before[1], QByteArray("\x01\x00\x01", 3));
    EXPECT_EQ(before[2].size(), TScheduleList::Slots * 9);   // every slot, however few events
    // Two bytes per slot: Done and Day.
    EXPECT_EQ(before[3].size(), TScheduleList::Slots * 2);
    // The first six bytes are three records: slots 0 and 1 never ran, and slot 2 is Done 1 on day
    // 16, which is 0x10.
    EXPECT_EQ(before[3].left(6), QByteArray("\x00\x00\x00\x00\x01\x10", 6));

    // A fresh list loads these files and saves them again. Byte-for-byte equality shows nothing is
    // lost or reformatted, and the log holds only the kind 3 reading message.
    TScheduleList again = NewList();
    again.Load();
    again.Save();
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(Read(again.FileName(exts[f])), before[f]) << exts[f];
    EXPECT_EQ(Log, (std::vector<TLogged>{{3, "Reading scheduler events"}}));
}

TEST_F(ScheduleFilesTest, MissingListRewritesAllFour)
{
    TScheduleList list = NewList();
    // With no files at all, Load finds no events and logs no error, yet writes all four files: an
    // empty list, a full-size dt file and a check file.
    list.Load();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Log, (std::vector<TLogged>{{3, "Reading scheduler events"}}));   // the first start: no error
    EXPECT_EQ(Read(list.FileName("shd")), QByteArray());
    EXPECT_EQ(Read(list.FileName("dt")).size(), TScheduleList::Slots * 9);
    EXPECT_TRUE(QFile::exists(list.FileName("chk")));

    // only the list file: records default, check marks cannot be restored
    Log.clear();
    // The list file is written with an LF line ending, which Load still reads.
    Write(list.FileName("shd"), "10:00 : Run a\n");
    QFile::remove(list.FileName("dt"));
    QFile::remove(list.FileName("chk"));
    // The list file alone gives one event with a default rule and no check mark, and the missing
    // files are logged as a kind 0 error.
    list.Load();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.DayRule(0).Bytes, TDayRule().Bytes);
    EXPECT_FALSE(list.Checked(0));
    EXPECT_EQ(Log.back(), (TLogged{0, "Errors detected in scheduler events"}));
}

TEST_F(ScheduleFilesTest, OnlyThe333FirstRecordsAreReadBack)
{
    TScheduleList list = NewList();
    // One event more than ReadBack is added, each with OnDay(5) and checked, so the last one lies
    // past the records that are read back.
    for (int i = 0; i < TScheduleList::ReadBack + 1; ++i) {
        list.Add();
        list.Update(i, QStringLiteral("10:00 : Run p%1").arg(i), OnDay(5));
        list.SetChecked(i, true);
    }
    list.Save();
    // After the round trip every event is still listed, and the last read-back record keeps
    // OnDay(5). The event just past it falls back to the default rule, even the first check mark
    // is not restored, and a kind 0 error is logged.
    list.Load();
    EXPECT_EQ(list.Count(), TScheduleList::ReadBack + 1);
    EXPECT_EQ(list.DayRule(TScheduleList::ReadBack - 1).Bytes, OnDay(5).Bytes);
    EXPECT_EQ(list.DayRule(TScheduleList::ReadBack).Bytes, TDayRule().Bytes);
    EXPECT_FALSE(list.Checked(0));
    EXPECT_EQ(Log.back(), (TLogged{0, "Errors detected in scheduler events"}));
}

TEST_F(ScheduleFilesTest, AHandMadeListLongerThanTheSlotsKeepsEveryEvent)
{
    TScheduleList list = NewList();
    // Ten more lines than there are slots, written by hand, so ten events have no record in the dt
    // or evt files.
    QByteArray text;
    for (int i = 0; i < TScheduleList::Slots + 10; ++i)
        text += QByteArray("10:00 : Run p") + QByteArray::number(i) + "\r\n";
    Write(list.FileName("shd"), text);
    list.Load();
    ASSERT_EQ(list.Count(), TScheduleList::Slots + 10);
    const int last = list.Count() - 1;
    EXPECT_EQ(list.DayRule(last).Bytes, TDayRule().Bytes);   // shown when the event is selected
    // Update keeps a rule even for an event past the slots, and DayRule returns it.
    list.Update(last, QStringLiteral("11:00 : Run q"), OnDay(7));
    EXPECT_EQ(list.DayRule(last).Bytes, OnDay(7).Bytes);
    list.Save();
    // The reload keeps all the events and the edited last line.
    list.Load();
    EXPECT_EQ(list.Count(), TScheduleList::Slots + 10);
    EXPECT_EQ(list.Line(last), QStringLiteral("11:00 : Run q"));
}

TEST_F(ScheduleFilesTest, DeletingMovesLaterRecordsUp)
{
    TScheduleList list = NewList();
    // Events 0, 1 and 2 are set to 10:00, 10:01 and 10:02 with OnDay(1), OnDay(2) and OnDay(3);
    // only event 2 is checked.
    for (int i = 0; i < 3; ++i) {
        list.Add();
        list.Update(i, QStringLiteral("10:0%1 : Run p%1").arg(i), OnDay(i + 1));
    }
    list.SetChecked(2, true);
    // 3 December at 10:02 matches event 2's time and its day 3, so it runs and gets Done 1.
    list.Check(QDateTime(QDate(2026, 12, 3), QTime(10, 2)), [](int, const TScheduleEvent &) {});
    // Removing event 1 moves event 2's line, rule, run memory and check mark up to index 1. Index
    // 2, now past the end, reads as the default rule.
    list.Remove(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Line(1), QStringLiteral("10:02 : Run p2"));
    EXPECT_EQ(list.DayRule(1).Bytes, OnDay(3).Bytes);
    EXPECT_EQ(list.RunMemory(1).Done, 1);
    EXPECT_TRUE(list.Checked(1));
    EXPECT_EQ(list.DayRule(2).Bytes, TDayRule().Bytes);
}

TEST_F(ScheduleFilesTest, WriteFailuresAreLogged)
{
    // The list points at a directory that does not exist, so Save cannot write and logs two kind 2
    // messages in this order.
    TScheduleList list(Dir.filePath(QStringLiteral("missing")));
    list.SetLog([this](TLogKind kind, const QString &text) { Log.push_back({int(kind), text}); });
    list.Save();
    EXPECT_EQ(Log, (std::vector<TLogged>{{2, "Unable to save scheduler events"}, {2, "Error saving scheduler events"}}));
}
