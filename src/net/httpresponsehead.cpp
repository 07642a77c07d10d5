#include "net/httpresponsehead.h"

#include "net/dates.h"

#include <QStringView>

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

// The value of a "Name: value" line whose name matches (without regard to case), else none.
std::optional<QString> HeaderValue(QLatin1String line, QLatin1String name)
{
    if (line.size() <= name.size() || line[name.size()] != QLatin1Char(':') || !line.startsWith(name, Qt::CaseInsensitive))
        return std::nullopt;
    return QString(line.mid(name.size() + 1)).trimmed();
}

// Whether text holds the lower-case ASCII needle in any case.
bool ContainsNoCase(QByteArrayView text, const char *needle)
{
    const qsizetype n = qsizetype(qstrlen(needle));
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if ((text[i] | 0x20) == needle[0] && qstrnicmp(text.data() + i, needle, n) == 0)
            return true;
    }
    return false;
}

// Whether a comma-separated header value (Connection) lists the token.
bool HasToken(const QString &value, QLatin1String token)
{
    for (qsizetype from = 0; from <= value.size();) {
        qsizetype comma = value.indexOf(QLatin1Char(','), from);
        if (comma < 0)
            comma = value.size();
        if (QStringView(value).mid(from, comma - from).trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
        from = comma + 1;
    }
    return false;
}

// "bytes first-last/total" or "bytes */total"; any part that cannot be read stays -1, and
// nothing is taken from a value of another shape.
void ReadContentRange(QStringView value, THttpResponseHead &head)
{
    if (!value.startsWith(QLatin1String("bytes"), Qt::CaseInsensitive))
        return;
    qsizetype at = 5;
    const qsizetype blanks = at;
    while (at < value.size() && value[at].isSpace())
        ++at;
    if (at == blanks)
        return;
    // 1 to 18 digits at `at` (which moves past them): their value, or -1 when there are none or more.
    const auto number = [&]() -> qint64 {
        const qsizetype from = at;
        qint64 n = 0;
        for (; at < value.size() && value[at] >= QLatin1Char('0') && value[at] <= QLatin1Char('9'); ++at) {
            if (at - from < 18)
                n = n * 10 + (value[at].unicode() - '0');
        }
        return at > from && at - from <= 18 ? n : -1;
    };
    qint64 first = -1, last = -1;
    if (at < value.size() && value[at] == QLatin1Char('*')) {
        ++at;
    } else {
        first = number();
        if (first < 0 || at >= value.size() || value[at] != QLatin1Char('-'))
            return;
        ++at;
        last = number();
        if (last < 0)
            return;
    }
    if (at >= value.size() || value[at] != QLatin1Char('/'))
        return;
    ++at;
    qint64 total = -1;
    if (at < value.size() && value[at] == QLatin1Char('*'))
        ++at;
    else if ((total = number()) < 0)
        return;
    if (at != value.size())
        return;
    head.RangeFirst = first;
    head.RangeLast = last;
    head.RangeTotal = total;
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
    // Lines end at CR; blanks and control characters at both ends go, and so does any LF left
    // inside. Latin-1 keeps every byte of a hostile head as one character. Each line is read
    // where it lies in the block: the only copies made are the lines kept and the values used.
    std::optional<QString> connection;
    const QByteArrayView text = block.first(end);
    for (qsizetype from = 0; from < text.size();) {
        qsizetype cr = text.indexOf('\r', from);
        if (cr < 0)
            cr = text.size();
        qsizetype first = from, last = cr;
        from = cr + 1;
        if (first == last)
            continue;
        while (first < last && uchar(text[first]) <= ' ')
            ++first;
        while (last > first && uchar(text[last - 1]) <= ' ')
            --last;
        QByteArray joined;
        QByteArrayView bytes = text.sliced(first, last - first);
        if (bytes.contains('\n')) {
            joined = bytes.toByteArray();
            joined.replace("\n", "");
            bytes = joined;
        }
        const QLatin1String line(bytes.data(), bytes.size());
        head.Lines.append(QString(line));
        if (ContainsNoCase(bytes, "content-range:"))
            head.Partial = true;
        // Values are read after the colon, so a missing blank does not cost a digit.
        if (const auto value = HeaderValue(line, QLatin1String("Content-Length"))) {
            bool ok = false;
            const qint64 length = value->toLongLong(&ok);
            head.ContentLength = ok && length >= 0 ? length : -1;
        } else if (const auto value = HeaderValue(line, QLatin1String("Last-Modified"))) {
            head.LastModified = ParseHttpDate(*value);
        } else if (const auto value = HeaderValue(line, QLatin1String("Content-Range"))) {
            ReadContentRange(*value, head);
        } else if (const auto value = HeaderValue(line, QLatin1String("Location"))) {
            head.Location = *value;
        } else if (const auto value = HeaderValue(line, QLatin1String("Transfer-Encoding"))) {
            head.Chunked = value->endsWith(QLatin1String("chunked"), Qt::CaseInsensitive);
        } else if (const auto value = HeaderValue(line, QLatin1String("Connection"))) {
            connection = *value;
        }
    }
    if (head.Lines.isEmpty())
        return head;

    // "HTTP/x.y code reason words", the words joined by single blanks.
    const QStringView status = head.Lines[0];
    int word = 0;
    for (qsizetype from = 0; from < status.size();) {
        qsizetype blank = status.indexOf(QLatin1Char(' '), from);
        if (blank < 0)
            blank = status.size();
        const QStringView piece = status.mid(from, blank - from);
        from = blank + 1;
        if (piece.isEmpty())
            continue;
        if (++word == 2) {
            bool ok = false;
            const int code = piece.toInt(&ok);
            head.StatusCode = ok ? code : -1;
        } else if (word > 2) {
            if (word > 3)
                head.Reason += QLatin1Char(' ');
            head.Reason += piece;
        }
    }
    head.Valid = status.startsWith(QLatin1String("HTTP/"));
    if (!head.Valid) {
        // Nothing but the lines and the status is taken from an answer that is not HTTP.
        const THttpResponseHead bare = head;
        head = THttpResponseHead();
        head.Size = bare.Size;
        head.Lines = bare.Lines;
        head.StatusCode = bare.StatusCode;
        head.Reason = bare.Reason;
        return head;
    }
    head.HeadType = Classify(head.StatusCode);
    head.Partial = head.Partial || head.StatusCode == 206;
    // The chunks carry their own lengths; a Content-Length beside them is not the body's.
    if (head.Chunked)
        head.ContentLength = -1;
    // HTTP/1.1 keeps the connection unless told otherwise; HTTP/1.0 only when it says so.
    head.KeepAlive = status.startsWith(QLatin1String("HTTP/1.1 ")) ? !(connection && HasToken(*connection, QLatin1String("close")))
                                                                   : connection && HasToken(*connection, QLatin1String("keep-alive"));
    return head;
}
