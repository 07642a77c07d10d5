#pragma once
#include "scheduler/scheduleevent.h"
#include "transfer/logkind.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The scheduler's events with their check marks, day rules and run memory, and the four files
// that keep them in the home directory: velshed.shd (lines), velshed.chk (check bytes),
// velshed.dt (day rules) and velshed.evt (run memory). The record files always hold every slot;
// only the first ReadBack records are read back.
class TScheduleList
{
public:
    static constexpr int Slots = 2049;
    static constexpr int ReadBack = 333;
    using TLog = std::function<void(TLogKind kind, const QString &text)>;
    using TRun = std::function<void(int index, const TScheduleEvent &event)>;

    explicit TScheduleList(const QString &dir);

    void SetLog(TLog log) { FLog = std::move(log); }
    QString FileName(const char *ext) const;

    int Count() const { return int(FLines.size()); }
    const QString &Line(int i) const { return FLines[size_t(i)]; }
    bool Checked(int i) const { return FChecked[size_t(i)]; }
    void SetChecked(int i, bool on) { FChecked[size_t(i)] = on; }
    const TDayRule &DayRule(int i) const { return FDays[size_t(i)]; }
    const TRunMemory &RunMemory(int i) const { return FRuns[size_t(i)]; }

    // Appends an unchecked new event; its index, or -1 when every slot is taken.
    int Add();
    // Stores an edited event: its line and day rule; it may run again today.
    void Update(int i, const QString &line, const TDayRule &rule);
    // Later events' records move up one slot.
    void Remove(int i);

    // Reads the four files; a missing event list leaves the list empty and rewrites all four.
    void Load();
    // The list from the files' contents: the event list, the run memory and day-rule records,
    // and the check bytes (nothing when that file could not be opened).
    void Parse(const QByteArray &list, const QByteArray &runs, const QByteArray &days,
               const std::optional<QByteArray> &checks);
    // Writes the four files; failures go to the log.
    void Save();

    // One checking pass at time now: every checked event due in now's minute that has not run
    // today and whose day rule allows today is marked as run, then handed to run.
    void Check(const QDateTime &now, const TRun &run);

private:
    void Log(TLogKind kind, const QString &text) const;
    // Enough of a record file for ReadBack records of either size; empty when it cannot be opened.
    QByteArray ReadRecords(const char *ext) const;

    QString FDir;
    TLog FLog;
    std::vector<QString> FLines;
    std::vector<bool> FChecked;
    std::vector<TDayRule> FDays;
    std::vector<TRunMemory> FRuns;
};
