#include "scheduler/schedulelist.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>

// The input: three length bytes (run memory, day rules, check bytes; a check length of 255
// stands for a missing file), those three files' bytes, then the event list. Every event of
// the list can be shown, checked and run; an event written back reads as the same kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));
    qsizetype at = 0;
    const auto take = [&](qsizetype n) {
        const QByteArray part = input.mid(at, n);
        at += part.size();
        return part;
    };
    const QByteArray runs = take(data[0]);
    const QByteArray days = take(data[1]);
    const std::optional<QByteArray> checks = data[2] == 255 ? std::nullopt : std::optional(take(data[2]));
    TScheduleList list(QStringLiteral("/nonexistent"));
    list.Parse(input.mid(at), runs, days, checks);

    for (int i = 0; i < list.Count(); ++i) {
        const TScheduleEvent event = TScheduleEvent::Parse(list.Line(i));
        list.DayRule(i).IsNow(QDate(2024, 2, 29));
        list.RunMemory(i);
        list.SetChecked(i, !list.Checked(i));
        event.ReminderText();
        const TScheduleEvent again = TScheduleEvent::Parse(event.Format(7, 5));
        if (again.Kind != event.Kind || again.Hour != QLatin1String("07") || !again.HasNumericTime())
            __builtin_trap();
    }
    list.Check(QDateTime(QDate(2024, 2, 29), QTime(7, 5)), [&](int index, const TScheduleEvent &) {
        if (index < 0 || index >= list.Count())
            __builtin_trap();
    });
    if (list.Count() > 0) {
        list.Update(list.Count() - 1, list.Line(0), list.DayRule(0));
        list.Remove(0);
    }
    list.Add();
    return 0;
}
