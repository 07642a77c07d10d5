#include "net/httpresponsehead.h"

#include "net/dates.h"

#include <QRegularExpression>

namespace {
THttpHeadType Classify(int code)
{
    switch (code) {
    case 200: case 206: return hhOk;
    case 201: return hhCreated;
    case 202: return hhAccepted;
    case 204: return hhNoContent;
    case 301: return hhMovedPermanently;
    case 302: case 303: case 307: return hhMovedTemporarily;
    case 308: return hhMovedPermanently;
    case 304: return hhNotModified;
    case 400: return hhBadRequest;
    case 401: return hhUnauthorized;
    case 403: return hhForbidden;
    case 404: return hhNotFound;
    case 500: return hhServerError;
    case 501: return hhNotImplemented;
    case 502: return hhBadGateway;
    case 503: return hhServiceUnavailable;
    default: return hhOther;
    }
}

// Trims blanks and control characters at both ends.
QString TrimControls(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= ' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

// The value of a "Name: value" line whose name matches (without regard to case), else none.
std::optional<QString> HeaderValue(const QString &line, QLatin1String name)
{
    if (line.size() <= name.size() || line[name.size()] != QLatin1Char(':') || !line.startsWith(name, Qt::CaseInsensitive))
        return std::nullopt;
    return line.mid(name.size() + 1).trimmed();
}

// "bytes first-last/total" or "bytes */total"; any part that cannot be read stays -1.
void ReadContentRange(const QString &value, THttpResponseHead &head)
{
    static const QRegularExpression range(QStringLiteral("^bytes\\s+(?:(\\d{1,18})-(\\d{1,18})|\\*)/(\\d{1,18}|\\*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = range.match(value);
    if (!m.hasMatch())
        return;
    if (m.hasCaptured(1)) {
        head.RangeFirst = m.captured(1).toLongLong();
        head.RangeLast = m.captured(2).toLongLong();
    }
    bool ok = false;
    const qint64 total = m.captured(3).toLongLong(&ok);
    head.RangeTotal = ok ? total : -1;
}
} // namespace

THttpResponseHead THttpResponseHead::Parse(QByteArrayView block)
{
    THttpResponseHead head;
    if (const qsizetype zero = block.indexOf('\0'); zero >= 0)
        block = block.first(zero);
    const qsizetype end = block.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0)
        return head;
    head.Size = end + 4;
    // Latin-1 keeps every byte of a hostile head as one character.
    for (const QString &piece : QString::fromLatin1(block.first(end)).split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
        QString line = TrimControls(piece);
        line.remove(QLatin1Char('\n'));
        head.Lines.append(line);
    }
    if (head.Lines.isEmpty())
        return head;

    const QStringList words = head.Lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 1) {
        bool ok = false;
        const int code = words[1].toInt(&ok);
        head.StatusCode = ok ? code : -1;
    }
    head.Reason = words.mid(2).join(QLatin1Char(' '));
    head.Valid = head.Lines[0].startsWith(QLatin1String("HTTP/"));
    if (!head.Valid)
        return head;
    head.HeadType = Classify(head.StatusCode);
    head.Partial = head.StatusCode == 206;

    for (const QString &line : std::as_const(head.Lines)) {
        const QString upper = line.toUpper();
        if (upper.contains(QLatin1String("CONTENT-RANGE:")))
            head.Partial = true;
        // Values are read after the colon, so a missing blank does not cost a digit.
        if (upper.startsWith(QLatin1String("CONTENT-LENGTH:"))) {
            bool ok = false;
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            head.ContentLength = ok && length >= 0 ? length : -1;
        }
        if (upper.startsWith(QLatin1String("LAST-MODIFIED:")))
            head.LastModified = ParseHttpDate(line.mid(14).trimmed());
        if (const auto value = HeaderValue(line, QLatin1String("Content-Range")))
            ReadContentRange(*value, head);
        if (const auto value = HeaderValue(line, QLatin1String("Location")))
            head.Location = *value;
        if (const auto value = HeaderValue(line, QLatin1String("Transfer-Encoding")))
            head.Chunked = value->endsWith(QLatin1String("chunked"), Qt::CaseInsensitive);
    }
    // The chunks carry their own lengths; a Content-Length beside them is not the body's.
    if (head.Chunked)
        head.ContentLength = -1;
    return head;
}
