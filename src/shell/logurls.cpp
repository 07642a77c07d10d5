#include "shell/logurls.h"

namespace {

// An address ends at the first blank or character no address holds; punctuation that ends the
// sentence around it is not part of it.
QString AddressFrom(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !text[end].isSpace() && !QStringView(u"\"<>").contains(text[end]))
        ++end;
    while (end > from && QStringView(u".,;:").contains(text[end - 1]))
        --end;
    return text.mid(from, end - from);
}

} // namespace

QString TLogUrls::Find(const QString &line)
{
    // our transfer logs carry no marker in front of their lines: the whole line is looked at
    QString text = line.trimmed();
    if (text.isEmpty())
        return QString();
    const QString upper = text.toUpper();
    for (const char *prefix : {"HTTP://", "HTTPS://", "FTP://", "WWW", "FTP"})
        if (upper.startsWith(QLatin1String(prefix)))
            return AddressFrom(text, 0);
    // an address inside the line; the last kind found in this order wins
    qsizetype from = -1;
    for (const char *kind : {"WWW", "FTP", "HTTP://", "HTTPS://", "FTP://"})
        if (const qsizetype at = upper.indexOf(QLatin1String(kind)); at >= 0)
            from = at;
    if (from >= 0)
        return AddressFrom(text, from);
    // a host name after some words: "Connecting to files.example.com"
    if (!text.contains(QLatin1Char(' ')) || !text.contains(QLatin1Char('.')))
        return QString();
    for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 0 && blank < text.indexOf(QLatin1Char('.'));
         blank = text.indexOf(QLatin1Char(' ')))
        text.remove(0, blank + 1);
    text = AddressFrom(text.trimmed(), 0);
    if (text.count(QLatin1Char('.')) > 1 || text.contains(QLatin1Char('@')))
        return text;
    return QString();
}

bool TLogUrls::Add(const QString &line)
{
    const QString found = Find(line);
    if (found.isEmpty() || FSeen.contains(found))
        return false;
    FSeen.insert(found);
    FStrings << found;
    return true;
}

void TLogUrls::Clear()
{
    FStrings.clear();
    FSeen.clear();
}
