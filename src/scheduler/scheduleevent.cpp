/*
 * Converts between an event line and its fields: Parse splits at the first " : ", takes hour and
 * minute from the time, and picks the kind from the action's first four characters; Format writes
 * the fields back with the same tags. Any other head leaves Kind None.
 */
#include "scheduler/scheduleevent.h"

namespace {
const QString TimeSeparator = QStringLiteral(" : ");
const QString ParametersTag = QStringLiteral(" parameters ");
const QString SlideTag = QStringLiteral(",slide volume up");
const QString VolumeTag = QStringLiteral(",volume ");
const QString LineJoin = QStringLiteral(" ++ ");
const QString ToTag = QStringLiteral(" to ");

// QChar::isDigit also accepts non-ASCII decimal digits.
bool IsNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}
} // namespace

TScheduleEvent TScheduleEvent::Parse(const QString &line)
{
    TScheduleEvent e;
    const qsizetype sep = line.indexOf(TimeSeparator);
    if (sep < 0)
        return e;   // no time at all: nothing to run
    const QString time = line.left(sep);
    const QString action = line.mid(sep + TimeSeparator.size());
    if (const qsizetype colon = time.indexOf(QLatin1Char(':')); colon >= 0) {
        e.Hour = time.left(colon);
        // Only two characters after the colon are kept, e.g. "7:305" gives "7" and "30".
        e.Minute = time.mid(colon + 1, 2);
    }

    const QString head = action.left(4);
    if (head == QLatin1String("Run ")) {
        e.Kind = Run;
        const QString rest = action.mid(4);
        // Without the tag the rest is the program, untrimmed.
        if (const qsizetype p = rest.indexOf(ParametersTag); p >= 0) {
            e.Program = rest.left(p).trimmed();
            e.Parameters = rest.mid(p + ParametersTag.size()).trimmed();
        } else {
            e.Program = rest;
        }
    } else if (head == QLatin1String("Play")) {
        e.Kind = Play;
        // The file ends at the first " ,"; slide and volume are looked for anywhere after "Play ".
        const QString rest = action.mid(5);
        const qsizetype comma = rest.indexOf(QLatin1String(" ,"));
        e.SoundFile = (comma >= 0 ? rest.left(comma) : rest).trimmed();
        e.Slide = rest.contains(SlideTag);
        // Text after the tag that is not a number gives 0.
        if (const qsizetype v = rest.indexOf(VolumeTag); v >= 0)
            e.Volume = rest.mid(v + VolumeTag.size()).trimmed().toInt();
    } else if (head == QLatin1String("Dial") || head == QLatin1String("Hang")) {
        e.Kind = Dial;
        e.Hangup = head == QLatin1String("Hang");
        // "Hangup " is six characters; after "Dial" trimming drops the space.
        e.Entry = action.mid(e.Hangup ? 6 : 4).trimmed();
    } else if (head == QLatin1String("Remi")) {
        e.Kind = Reminder;
        // An ending " ++ " leaves an empty last part, which is dropped; an empty reminder gives no
        // lines.
        e.Lines = action.mid(8).trimmed().split(LineJoin);
        for (QString &text : e.Lines)
            text = text.trimmed();
        if (e.Lines.last().isEmpty())
            e.Lines.removeLast();
    } else if (head == QLatin1String("Down")) {
        e.Kind = Download;
        const QString rest = action.mid(9);
        const qsizetype to = rest.indexOf(ToTag);
        e.Url = (to >= 0 ? rest.left(to) : rest).trimmed();
        if (to >= 0)
            e.Directory = rest.mid(to + ToTag.size()).trimmed();
    }
    return e;
}

QString TScheduleEvent::Format(int hour, int minute) const
{
    QString action;
    switch (Kind) {
    case Run:
        action = QStringLiteral("Run ") + Program;
        if (!Parameters.isEmpty())
            action += ParametersTag + Parameters;
        break;
    case Play:
        action = QStringLiteral("Play ") + SoundFile
                 + (Slide ? QStringLiteral(" ") + SlideTag : QStringLiteral(" ") + VolumeTag + QString::number(Volume));
        break;
    case Dial:
        action = (Hangup ? QStringLiteral("Hangup ") : QStringLiteral("Dial ")) + Entry;
        break;
    case Reminder:
        action = QStringLiteral("Reminder ") + Lines.join(LineJoin);
        break;
    case Download:
        action = QStringLiteral("Download ") + Url + ToTag + Directory;
        break;
    case None:
        // Parse reads this text back as Kind None.
        action = NewScheduleAction;
        break;
    }
    // Zero-padded, e.g. 7 and 5 give "07:05".
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'))
           + TimeSeparator + action;
}

bool TScheduleEvent::HasNumericTime() const
{
    return IsNumber(Hour) && IsNumber(Minute);
}

QString TScheduleEvent::ReminderText() const
{
    QString text;
    for (const QString &l : Lines)
        text += QLatin1Char('\n') + l;
    return text;
}

bool TDayRule::IsNow(const QDate &date) const
{
    // On-date rules look only at the day of the month, ignoring the weekday bytes.
    return OnDate() ? Day() == date.day() : Weekday(date.dayOfWeek());
}
