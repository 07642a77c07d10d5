/*
 * Keeps the event lines with parallel vectors of check marks, day rules and run memory, and reads
 * and writes them as four files. The rule and run vectors hold at least Slots records whatever the
 * line count, and Remove keeps their size. Check parses each checked line and marks an event run
 * before handing it on.
 */
#include "scheduler/schedulelist.h"

#include "platform/privatefiles.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file.
    return PrivateFiles::Open(file) && file.write(bytes) == bytes.size() && file.commit();
}
} // namespace

TScheduleList::TScheduleList(const QString &dir) : FDir(dir), FDays(Slots), FRuns(Slots)
{
}

QString TScheduleList::FileName(const char *ext) const
{
    return FDir + QStringLiteral("/velshed.") + QLatin1String(ext);
}

void TScheduleList::Log(TLogKind kind, const QString &text) const
{
    if (FLog)
        FLog(kind, text);
}

int TScheduleList::Add()
{
    const int i = Count();
    if (i >= Slots)
        return -1;
    // Slot i's records may still hold old data, so they are reset.
    FLines.push_back(TScheduleEvent().Format(0, 0));
    FChecked.push_back(false);
    FDays[size_t(i)] = TDayRule();
    FRuns[size_t(i)] = TRunMemory();
    return i;
}

void TScheduleList::Update(int i, const QString &line, const TDayRule &rule)
{
    FLines[size_t(i)] = line;
    FDays[size_t(i)] = rule;
    FRuns[size_t(i)].Done = 0;
}

void TScheduleList::Remove(int i)
{
    FLines.erase(FLines.begin() + i);
    FChecked.erase(FChecked.begin() + i);
    FDays.erase(FDays.begin() + i);
    // Erasing shifts later records down; the appended default keeps the size.
    FDays.emplace_back();
    FRuns.erase(FRuns.begin() + i);
    FRuns.emplace_back();
}

QByteArray TScheduleList::ReadRecords(const char *ext) const
{
    QFile file(FileName(ext));
    // 333 * 9 = 2997 bytes: the first 333 day rules, and more than the 666 bytes of run records.
    return file.open(QIODevice::ReadOnly) ? file.read(qint64(ReadBack) * 9) : QByteArray();
}

void TScheduleList::Load()
{
    Log(TLogKind::Information, QStringLiteral("Reading scheduler events"));
    QFile list(FileName("shd"));
    if (!list.open(QIODevice::ReadOnly)) {
        // Empty inputs give no lines and default records, which Save then writes out.
        Parse({}, {}, {}, QByteArray());
        // no list yet (the first start) is no error: an empty one is written
        if (list.exists())
            Log(TLogKind::Fatal, QStringLiteral("Unable to load scheduler events"));
        Save();
        return;
    }
    const QByteArray text = list.readAll();
    QFile checks(FileName("chk"));
    Parse(text, ReadRecords("evt"), ReadRecords("dt"),
          checks.open(QIODevice::ReadOnly) ? std::optional(checks.readAll()) : std::nullopt);
    // Either case means Parse left every event unchecked.
    if (Count() >= ReadBack || !checks.isOpen())
        Log(TLogKind::Error, QStringLiteral("Errors detected in scheduler events"));
}

void TScheduleList::Parse(const QByteArray &list, const QByteArray &runs, const QByteArray &days,
                      const std::optional<QByteArray> &checks)
{
    FLines.clear();
    QList<QByteArray> lines = list.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();   // the line break that ends the last line
    for (QByteArray &line : lines) {
        // Save ends lines with CRLF; the CR is dropped here.
        if (line.endsWith('\r'))
            line.chop(1);
        FLines.push_back(QString::fromUtf8(line));
    }
    FChecked.assign(FLines.size(), false);
    // a hand-made list may hold more events than the record files have slots: they get slots too
    const size_t slotCount = std::max(size_t(Slots), FLines.size());
    FDays.assign(slotCount, TDayRule());
    FRuns.assign(slotCount, TRunMemory());

    // Run records are two bytes, Done then Day; a partial last record is left at its default.
    for (qsizetype i = 0; i < ReadBack && (i + 1) * 2 <= runs.size(); ++i)
        FRuns[size_t(i)] = {quint8(runs[i * 2]), quint8(runs[i * 2 + 1])};
    for (qsizetype i = 0; i < ReadBack && (i + 1) * 9 <= days.size(); ++i)
        std::memcpy(FDays[size_t(i)].Bytes.data(), days.constData() + i * 9, 9);
    // With ReadBack or more events the check bytes are ignored and all stay unchecked.
    if (Count() >= ReadBack || !checks)
        return;
    // A short check file leaves the later events unchecked.
    for (int i = 0; i < Count() && i < checks->size(); ++i)
        FChecked[size_t(i)] = checks->at(i) != 0;
}

void TScheduleList::Save()
{
    QByteArray text;
    for (const QString &line : FLines)
        text += line.toUtf8() + "\r\n";
    QByteArray runs, days, checks;
    // Every record is written, e.g. 2049 slots give 4098 run bytes and 18441 day bytes.
    for (const TRunMemory &r : FRuns)
        runs.append(char(r.Done)).append(char(r.Day));
    for (const TDayRule &d : FDays)
        days += QByteArray(reinterpret_cast<const char *>(d.Bytes.data()), 9);
    for (bool on : FChecked)
        checks += char(on ? 1 : 0);

    // the record files sit beside the list: a failure there is the list's failure too
    bool saved = WriteFile(FileName("shd"), text);
    // WriteFile is called first, so each file is still written after an earlier failure.
    saved = WriteFile(FileName("evt"), runs) && saved;
    saved = WriteFile(FileName("dt"), days) && saved;
    if (!saved)
        Log(TLogKind::Fatal, QStringLiteral("Unable to save scheduler events"));
    if (!WriteFile(FileName("chk"), checks))
        Log(TLogKind::Fatal, QStringLiteral("Error saving scheduler events"));
}

void TScheduleList::Check(const QDateTime &now, const TRun &run)
{
    // Events run only when their "HH:MM" text equals now's, so a minute without a pass is missed.
    const QString minute = now.toString(QStringLiteral("hh:mm"));
    const QDate today = now.date();
    for (int i = 0; i < Count(); ++i) {
        if (!Checked(i))
            continue;
        const TScheduleEvent e = TScheduleEvent::Parse(Line(i));
        // a hand-edited line with a broken time is skipped; the events after it still run
        if (e.Kind == TScheduleEvent::None || !e.HasNumericTime() || e.Hour + QLatin1Char(':') + e.Minute != minute)
            continue;
        TRunMemory &memory = FRuns[size_t(i)];
        // Each later pass in the due minute sees Done with today's day and skips it.
        if ((memory.Done != 0 && memory.Day == today.day()) || !DayRule(i).IsNow(today))
            continue;
        // Marked before run is called, so a Save inside run stores the mark.
        memory = {1, quint8(today.day())};
        run(i, e);
    }
}
