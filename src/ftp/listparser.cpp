#include "ftp/listparser.h"

#include "platform/clock.h"

#include <QRegularExpression>
#include <QStringBuilder>

namespace {

// The rules never look past word 7.
constexpr int MaxWords = 8;

// Runs of non-blank characters of the line as received. Counting runs gives the same words as
// collapsing the blanks first, and keeps each word's place in the line.
class TWords
{
public:
    explicit TWords(QStringView line)
    {
        qsizetype i = 0;
        while (FCount < MaxWords) {
            while (i < line.size() && line[i] == u' ')
                ++i;
            if (i == line.size())
                break;
            const qsizetype start = i;
            while (i < line.size() && line[i] != u' ')
                ++i;
            FWords[FCount++] = line.mid(start, i - start);
            FEnds[FCount - 1] = i;
        }
    }
    QStringView operator[](int k) const { return k < FCount ? FWords[k] : QStringView(); }
    QString Text(int k) const { return (*this)[k].toString(); }
    // Index just past word k, or -1 when the line has fewer words.
    qsizetype End(int k) const { return k < FCount ? FEnds[k] : -1; }
    bool Empty() const { return FCount == 0; }

private:
    QStringView FWords[MaxWords];
    qsizetype FEnds[MaxWords] = {};
    int FCount = 0;
};

// Blanks and control characters go from both ends.
QStringView Trim(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= u' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= u' ')
        --e;
    return text.mid(b, e - b);
}

QChar At(QStringView text, qsizetype i)
{
    return i < text.size() ? text[i] : QChar();
}

// Month names are matched by their first three letters, in any case ("JAN" is January).
int MonthNumber(QStringView text)
{
    static const char16_t *const names[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                            u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    const QStringView name = text.left(3);
    for (int m = 0; m < 12; ++m)
        if (name.compare(QStringView(names[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    return 0;
}

// ls writes no year for dates within the last six months, so a date that would lie in the
// future is last year's. A day of slack allows for a server whose clock or zone is ahead.
QString YearOf(int month, QStringView day)
{
    const QDate today = TClock::Now().date();
    int year = today.year();
    const QDate date(year, month, day.toInt());
    if (date.isValid() && date > today.addDays(1))
        --year;
    return QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0'));
}

// A link is taken as a directory unless its target looks like a file.
void ApplyLink(TListEntry &entry, QStringView line)
{
    const qsizetype arrow = line.indexOf(u"->");
    if (arrow < 0)
        return;
    entry.Link = line.mid(arrow).toString();
    const QString target = entry.Link.toLower();
    static const char16_t *const fileMarks[] = {u".gz", u".exe", u".txt", u".tar", u"copying", u"readme", u".diff"};
    entry.IsDirectory = true;
    for (const char16_t *mark : fileMarks)
        if (target.contains(QStringView(mark)))
            entry.IsDirectory = false;
}

TListEntry ParseEplf(QStringView line)
{
    TListEntry entry;
    entry.Size = QStringLiteral("0");
    entry.Date = QStringLiteral("1/1/80 12:00");
    QStringView rest = line.mid(1);
    for (qsizetype comma = rest.indexOf(u','); comma >= 0; comma = rest.indexOf(u',')) {
        const QStringView fact = rest.left(comma);
        rest = rest.mid(comma + 1);
        switch (At(fact, 0).unicode()) {
        case u'/': entry.IsDirectory = true; break;
        case u'r': entry.IsDirectory = false; break;
        case u's': entry.Size = fact.mid(1).toString(); break;
        case u'm': entry.Date = UnixTimeToText(fact.mid(1).toString()); break;
        case u'i': entry.Link = fact.mid(1).toString(); break;
        default: break;
        }
    }
    entry.Name = Trim(rest).toString();
    return entry;
}

TListEntry ParseVms(QStringView line, const TWords &words)
{
    TListEntry entry;
    if (!line.contains(u';'))
        return entry;
    QStringView name = words[0];
    name = name.left(name.indexOf(u';'));
    if (const qsizetype dir = name.indexOf(u".DIR"); dir >= 0) {
        entry.IsDirectory = true;
        name = name.left(dir);
    }
    entry.Name = name.toString();
    entry.Size = words.Text(1);
    entry.Date = MonthDateToText(words[2] % u' ' % words[3]);
    return entry;
}

TListEntry ParseVm(const TWords &words, int sizeWord, int firstDateWord, int secondDateWord)
{
    TListEntry entry;
    entry.Name = words[0] % u'.' % words[1];
    entry.Size = words.Text(sizeWord);
    entry.Date = MonthDateToText(words[firstDateWord] % u' ' % words[secondDateWord]);
    return entry;
}

bool IsVpsSummary(QStringView line)
{
    return line.contains(u'=') || line.contains(u"totals:") || line.contains(u" rf trks")
        || line.contains(u"track limit");
}

int SizeWordIndex(TMFtpServerType serverType, const TWords &words, bool isDirectory)
{
    switch (serverType) {
    case ftpstNetTerm: return 2;
    case ftpstNetware: return 3;
    case ftpstNetPresenz: return isDirectory ? 2 : 3;
    default:
        if (words[1].isEmpty())
            return -1;
        if (words[1].startsWith(u'[') || words[0].size() > 10)
            return 3;
        return words[2].size() <= 9 ? 4 : 3;
    }
}

TListEntry ParseLs(TMFtpServerType serverType, QStringView line, const TWords &words, bool isDirectory)
{
    TListEntry entry;
    const int e = SizeWordIndex(serverType, words, isDirectory);
    if (e < 0)
        return entry;
    entry.IsDirectory = isDirectory;
    entry.Attributes = words.Text(0);
    entry.Size = words.Text(e);
    entry.Date = MonthDateToText(words[e + 1] % u' ' % words[e + 2] % u' ' % words[e + 3]);
    // The name follows the blank after the last date word, up to a link arrow. The date word's
    // own place is used, not its first occurrence: a size or owner may hold the same text.
    const qsizetype arrow = line.indexOf(u"->");
    const QStringView shown = arrow < 0 ? line : line.left(arrow);
    const qsizetype dateEnd = words.End(e + 3);
    if (dateEnd >= 0 && dateEnd < shown.size())
        entry.Name = Trim(shown.mid(dateEnd + 1)).toString();
    return entry;
}

TListEntry ParseDos(QStringView line, const TWords &words)
{
    TListEntry entry;
    entry.Size = words.Text(2);
    if (entry.Size == u"<DIR>") {
        entry.IsDirectory = true;
        entry.Size = QStringLiteral("0");
    }
    entry.Date = DosDateToText(words.Text(0), words.Text(1));
    entry.Name = line.mid(39).toString();  // the name column begins at character 40
    return entry;
}

TListEntry ParseByLayout(TMFtpServerType serverType, QStringView line)
{
    if (line.startsWith(u'+'))
        return ParseEplf(line);
    const TWords words(line);
    if (words.Empty())
        return {};
    TListEntry entry;
    switch (serverType) {
    case ftpstVmsMultinet:
    case ftpstVmsUcx:
        entry = ParseVms(line, words);
        break;
    case ftpstVM:
        entry = ParseVm(words, 3, 6, 7);
        break;
    case ftpstVMVPS:
        if (IsVpsSummary(line))
            return {};
        entry = ParseVm(words, 2, 7, 6);
        break;
    default: {
        const char16_t first = line[0].unicode();
        if (first >= u'0' && first <= u'9')
            return ParseDos(line, words);
        if (first == u'-' || first == u'f')
            entry = ParseLs(serverType, line, words, false);
        else if (first == u'd' || first == u'l')
            entry = ParseLs(serverType, line, words, true);
        else
            return {};
    }
    }
    ApplyLink(entry, line);
    return entry;
}

} // namespace

TListEntry ParseListLine(TMFtpServerType serverType, const QString &line)
{
    TListEntry entry = ParseByLayout(serverType, line);
    // A line that yields no name is not an entry: there is nothing to fetch or enter.
    entry.Recognised = !entry.Name.isEmpty();
    return entry.Recognised ? entry : TListEntry();
}

QString MonthDateToText(const QString &text)
{
    const int month = MonthNumber(text);
    QStringView rest(text);
    rest = rest.mid(rest.indexOf(u' ') + 1);
    while (rest.startsWith(u' '))
        rest = rest.mid(1);
    const QStringView day = Trim(rest.left(2));
    rest = rest.mid(At(rest, 2) == u' ' ? 3 : 2);
    QString year, time;
    if (rest.contains(u':')) {
        year = YearOf(month, day);
        time = Trim(rest).toString();
        if (time.size() != 5)
            time += QLatin1String(" AM");
    } else {
        year = Trim(rest).mid(2).toString();
        time = QStringLiteral("00:00");
    }
    return (month ? QString::number(month) : QString()) % u'/' % day % u'/' % year % u' ' % time;
}

QString DosDateToText(const QString &dateWord, const QString &timeWord)
{
    // mm-dd-yy or mm-dd-yyyy, then hh:mm with an optional AM/PM; anything else is no date.
    static const QRegularExpression dateForm(QStringLiteral("^([0-9][0-9])-([0-9][0-9])-([0-9][0-9]|[0-9]{4})$"));
    static const QRegularExpression timeForm(QStringLiteral("^([0-9]{1,2}:[0-9][0-9])([AP]M)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch date = dateForm.match(dateWord);
    const QRegularExpressionMatch time = timeForm.match(timeWord);
    if (!date.hasMatch() || !time.hasMatch())
        return QString();
    QString text = date.captured(1) % u'/' % date.captured(2) % u'/' % date.captured(3) % u' ' % time.captured(1);
    if (time.hasCaptured(2))
        text += u' ' + time.captured(2).toUpper();
    return text;
}

QString UnixTimeToText(const QString &seconds)
{
    // About three thousand years either way; beyond that no calendar date is meant.
    constexpr qint64 limit = 100'000'000'000LL;
    bool ok = false;
    const qint64 s = seconds.toLongLong(&ok, 10);
    if (!ok || s > limit || s < -limit)
        return QStringLiteral("1/1/80 12:00");
    const QDateTime t = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
    const QDate d = t.date();
    return QString::asprintf("%02d/%02d/%02d %02d:%02d", d.month(), d.day(), (d.year() % 100 + 100) % 100,
                             t.time().hour(), t.time().minute());
}
