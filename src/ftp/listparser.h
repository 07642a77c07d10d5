#pragma once
#include "ftp/ftptypes.h"

#include <QString>

// One line of a LIST reply turned into a directory entry. Names are kept exactly as the server
// sent them; whoever makes a local path of one must neutralise it first.
struct TListEntry
{
    bool Recognised = false;   // false: a header, a total, a blank line or an unreadable line
    QString Name;
    bool IsDirectory = false;  // links are taken as directories unless they look like files
    QString Attributes;        // the permission word of ls-style lines
    QString Size;              // as the server writes it
    QString Date;              // month/day/yy hh:mm
    QString Link;              // "-> target" of ls-style lines, or the EPLF identifier
};

// A pure function of the server type and the line; the work is linear in the line's length.
TListEntry ParseListLine(TMFtpServerType serverType, const QString &line);

// "Jan 12 1998" → "1/12/98 00:00"; "Mar 5 09:30" → "3/5/yy 09:30" (yy: the year that puts the
// date within the last twelve months, by TClock::Now()).
QString MonthDateToText(const QString &text);
// "12-25-98", "10:30AM" → "12/25/98 10:30 AM"; empty (date unknown) when the words are not a date.
QString DosDateToText(const QString &dateWord, const QString &timeWord);
// Seconds since 1970 as "mm/dd/yy hh:mm" without time-zone correction; "1/1/80 12:00" when
// the text is not a number.
QString UnixTimeToText(const QString &seconds);
