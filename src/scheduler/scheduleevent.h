#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

// One line of the scheduler's event list: "HH:MM : action". The action's first four characters
// say what it does; any other text (a new, unedited event) has no kind and never runs.
struct TScheduleEvent
{
    enum TKind { None = 0, Run = 1, Play = 2, Dial = 3, Reminder = 4, Download = 5 };

    QString Hour;     // as written, e.g. "07"; compared as text with the clock
    QString Minute;
    TKind Kind = None;

    QString Program, Parameters;      // Run
    QString SoundFile;                // Play
    bool Slide = false;
    int Volume = 0;                   // 0..60 when not sliding
    bool Hangup = false;              // Dial: dial or hang up Entry
    QString Entry;
    QStringList Lines;                // Reminder
    QString Url, Directory;           // Download

    static TScheduleEvent Parse(const QString &line);
    // The line for the given time with this event's fields; Kind None gives the new-event text.
    QString Format(int hour, int minute) const;
    // The Hour and Minute texts hold decimal numbers; a hand-edited line may not.
    bool HasNumericTime() const;
    // Reminder lines as one text, each line preceded by a line break (the reminder window's text).
    QString ReminderText() const;
};

// The text of a freshly added event.
inline const QString NewScheduleAction = QStringLiteral("New action, don`t forget to edit");

// When an event may run: bytes 0..6 Monday..Sunday, byte 7 "on date", byte 8 the day of the month.
struct TDayRule
{
    std::array<quint8, 9> Bytes{1, 1, 1, 1, 1, 1, 1, 0, 1};

    bool OnDate() const { return Bytes[7] != 0; }
    int Day() const { return Bytes[8]; }
    bool Weekday(int dayOfWeek) const { return Bytes[size_t(dayOfWeek - 1)] != 0; }   // 1 = Monday
    // isnow: does the rule allow this date?
    bool IsNow(const QDate &date) const;
};

// Whether and on which day of the month an event last ran.
struct TRunMemory
{
    quint8 Done = 0;
    quint8 Day = 0;
};
