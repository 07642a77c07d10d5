/*
 * Keeps the scheduler's event list and four things for each event: its text line, whether it is
 * switched on, a nine-byte day rule and a two-byte memory of the day it last ran. Lines and on
 * flags grow with the list, while day rules and run memories always hold Slots entries. Load and
 * Save move all four between velshed.shd and the fixed-size records of velshed.evt, .dt and .chk,
 * which are matched to lines by position. Check runs each switched-on event whose time is the
 * current minute, at most once a day.
 */
#include "scheduler/shedlist.h"

#include "platform/privatefiles.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace {
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile replaces the old file only on commit, so a failed or short write leaves the old
    // file in place.
    return PrivateFiles::Open(file) && file.write(bytes) == bytes.size() && file.commit();
}
} // namespace

TShedList::TShedList(const QString &dir) : FDir(dir), FDays(Slots), FRuns(Slots)
{
}

QString TShedList::FileName(const char *ext) const
{
    return FDir + QStringLiteral("/velshed.") + QLatin1String(ext);
}

void TShedList::Log(int kind, const QString &text) const
{
    if (FLog)
        FLog(kind, text);
}

int TShedList::Add()
{
    const int i = Count();
    // Returns -1 once Slots events exist, since the per-slot records do not grow.
    if (i >= Slots)
        return -1;
    // The new event holds the line of an empty event formatted with 0 and 0, and starts switched
    // off.
    FLines.push_back(TShedEvent().Format(0, 0));
    FChecked.push_back(false);
    FDays[size_t(i)] = TDayRule();
    FRuns[size_t(i)] = TRunMemory();
    return i;
}

void TShedList::Update(int i, const QString &line, const TDayRule &rule)
{
    FLines[size_t(i)] = line;
    FDays[size_t(i)] = rule;
    // Clearing Done lets an edited event run again on the same day.
    FRuns[size_t(i)].Done = 0;
}

void TShedList::Remove(int i)
{
    FLines.erase(FLines.begin() + i);
    FChecked.erase(FChecked.begin() + i);
    FDays.erase(FDays.begin() + i);
    // Later events shift down one slot and a fresh slot is appended, which keeps both vectors at
    // Slots entries.
    FDays.emplace_back();
    FRuns.erase(FRuns.begin() + i);
    FRuns.emplace_back();
}

bool TShedList::ReadRecords(const char *ext, int size, const std::function<void(int, const char *)> &store)
{
    QFile file(FileName(ext));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(qint64(ReadBack) * size);
    // Only whole records are passed on, at most ReadBack of them: a two-byte record file of 19
    // bytes gives nine records, and the last byte is ignored.
    for (int i = 0; (i + 1) * size <= bytes.size(); ++i)
        store(i, bytes.constData() + i * size);
    return true;
}

void TShedList::Load()
{
    Log(3, QStringLiteral("Reading scheduler events"));
    FLines.clear();
    FChecked.clear();
    FDays.assign(Slots, TDayRule());
    FRuns.assign(Slots, TRunMemory());

    QFile list(FileName("shd"));
    if (!list.open(QIODevice::ReadOnly)) {
        // no list yet (the first start) is no error: an empty one is written
        if (list.exists())
            Log(2, QStringLiteral("Unable to load scheduler events"));
        // Save writes the empty list together with its record files.
        Save();
        return;
    }
    QList<QByteArray> lines = list.readAll().split('\n');
    // An empty file gives one empty element, which is dropped here, so the list stays empty.
    if (lines.last().isEmpty())
        lines.removeLast();   // the line break that ends the last line
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        FLines.push_back(QString::fromUtf8(line));
    }
    FChecked.assign(FLines.size(), false);

    ReadRecords("evt", 2, [this](int i, const char *r) { FRuns[size_t(i)] = {quint8(r[0]), quint8(r[1])}; });
    ReadRecords("dt", 9, [this](int i, const char *r) { std::memcpy(FDays[size_t(i)].Bytes.data(), r, 9); });

    QFile checks(FileName("chk"));
    // With ReadBack or more lines, or no .chk file, every event stays switched off.
    if (Count() >= ReadBack || !checks.open(QIODevice::ReadOnly)) {
        Log(0, QStringLiteral("Errors detected in scheduler events"));
        return;
    }
    const QByteArray bytes = checks.read(Count());
    for (int i = 0; i < bytes.size(); ++i)
        FChecked[size_t(i)] = bytes[i] != 0;
}

void TShedList::Save()
{
    QByteArray text;
    for (const QString &line : FLines)
        text += line.toUtf8() + "\r\n";
    QByteArray runs, days, checks;
    for (const TRunMemory &r : FRuns)
        runs.append(char(r.Done)).append(char(r.Day));
    for (const TDayRule &d : FDays)
        days += QByteArray(reinterpret_cast<const char *>(d.Bytes.data()), 9);
    for (bool on : FChecked)
        checks += char(on ? 1 : 0);

    // the record files sit beside the list: a failure there is the list's failure too
    bool saved = WriteFile(FileName("shd"), text);
    // Each write is placed before the &&, so a file that failed earlier does not stop the later
    // files from being written.
    saved = WriteFile(FileName("evt"), runs) && saved;
    saved = WriteFile(FileName("dt"), days) && saved;
    if (!saved)
        Log(2, QStringLiteral("Unable to save scheduler events"));
    if (!WriteFile(FileName("chk"), checks))
        Log(2, QStringLiteral("Error saving scheduler events"));
}

void TShedList::Check(const QDateTime &now, const TRun &run)
{
    const QString minute = now.toString(QStringLiteral("hh:mm"));
    const QDate today = now.date();
    for (int i = 0; i < Count(); ++i) {
        if (!Checked(i))
            continue;
        const TShedEvent e = TShedEvent::Parse(Line(i));
        // a hand-edited line with a broken time is skipped; the events after it still run
        if (e.Kind == TShedEvent::None || !e.HasNumericTime() || e.Hour + QLatin1Char(':') + e.Minute != minute)
            continue;
        TRunMemory &memory = FRuns[size_t(i)];
        // Skips an event that already ran on today's day of the month, and one whose day rule does
        // not allow today.
        if ((memory.Done != 0 && memory.Day == today.day()) || !DayRule(i).IsNow(today))
            continue;
        // The memory is set before the callback, so a Save made inside the callback stores this
        // run.
        memory = {1, quint8(today.day())};
        run(i, e);
    }
}
