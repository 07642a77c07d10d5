#include "queue/urllist.h"

#include <QStringDecoder>

namespace {
QString DescriptionLineUrl(QString line)
{
    const qsizetype open = line.lastIndexOf(QLatin1Char('['));
    const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char(']'), open);
    if (close >= 0)
        return line.mid(open + 1, close - open - 1);
    if (const qsizetype first = line.indexOf(QLatin1Char(']')); first >= 0)
        line.remove(first, 1);
    return line;
}
} // namespace

QList<TUrlList::TEntry> TUrlList::Parse(const QByteArray &content, TFormat format)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(content);
    if (utf8.hasError())
        text = QString::fromLatin1(content);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();

    QList<TEntry> entries;
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        switch (format) {
        case Descriptions:
            if (const QString url = DescriptionLineUrl(line); !url.isEmpty())
                entries.append({url, QString()});
            break;
        case CommaSeparated: {
            // the destination is the first field after the URL that is not empty; a line
            // without one is still queued (the caller picks the folder), one without a URL
            // is queued to be refused with its log line
            const QStringList fields = line.split(QLatin1Char(','));
            QString dest;
            for (qsizetype i = 1; i < fields.size() && dest.isEmpty(); ++i)
                dest = fields[i];
            if (!fields[0].isEmpty() || !dest.isEmpty())
                entries.append({fields[0], dest});
            break;
        }
        case PlainUrls:
            entries.append({line, QString()});
            break;
        }
    }
    return entries;
}
