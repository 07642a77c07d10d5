#include "net/url.h"

#include <QStringDecoder>
#include <QStringList>

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Smallest escape value >= from present in text, or 256 when none.
int NextEscapeValue(const QByteArray &text, int from)
{
    int best = 256;
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            continue;
        const int v = hi * 16 + lo;
        if (v >= from && v < best)
            best = v;
    }
    return best;
}
} // namespace

QByteArray UrlDecodeBytes(const QByteArray &input)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray text = input;
    // Passes for values that occur nowhere change nothing, so jump from one present value to the next.
    for (int v = NextEscapeValue(text, 0); v < 256; v = NextEscapeValue(text, v + 1)) {
        const char pattern[3] = {'%', digits[v >> 4], digits[v & 15]};
        QByteArray out;
        out.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            if (i + 2 < text.size() && text[i] == pattern[0] && text[i + 1] == pattern[1] && text[i + 2] == pattern[2]) {
                out.append(char(v));
                i += 3;
            } else {
                out.append(text[i++]);
            }
        }
        text = std::move(out);
    }
    return text;
}

QString UrlDecode(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    return QString::fromUtf8(UrlDecodeBytes(text.toUtf8()));
}

QString UrlDecodeName(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    const QByteArray bytes = UrlDecodeBytes(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString whole = utf8(bytes);
    if (!utf8.hasError())
        return whole;
    // Take the longest valid UTF-8 sequence at each position, else the single byte as Latin-1.
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length > 1 && i + length <= bytes.size()) {
            QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString piece = one(QByteArrayView(bytes).sliced(i, length));
            if (!one.hasError()) {
                out += piece;
                i += length;
                continue;
            }
        }
        out += QChar(lead);
        ++i;
    }
    return out;
}

QString RemoveDotSegments(const QString &target)
{
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    const QString path = query < 0 ? target : target.left(query);
    if (!path.startsWith(QLatin1Char('/')))
        return target;
    const QStringList segments = path.split(QLatin1Char('/'));
    QStringList out;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        const bool last = i == segments.size() - 1;
        if (segment == QLatin1String("..") && !out.isEmpty())
            out.removeLast();
        if (segment != QLatin1String(".") && segment != QLatin1String(".."))
            out.append(segment);
        else if (last)
            out.append(QString());   // "/a/b/.." names the directory "/a/"
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/')) + (query < 0 ? QString() : target.mid(query));
}

QString FtpScheme(const QString &url)
{
    for (const QLatin1String scheme : {QLatin1String("ftp"), QLatin1String("ftps"), QLatin1String("ftpes")})
        if (url.startsWith(scheme, Qt::CaseInsensitive) && QStringView(url).sliced(scheme.size()).startsWith(QLatin1String("://")))
            return scheme;
    return {};
}

int FtpDefaultPort(const QString &scheme)
{
    return scheme == QLatin1String("ftps") ? 990 : 21;
}

QString UrlHost(const QString &server)
{
    return server.contains(QLatin1Char(':')) ? QLatin1Char('[') + server + QLatin1Char(']') : server;
}

void TUrl::SetUrl(const QString &url)
{
    Username.clear();
    Password.clear();
    Document.clear();
    RawDocument.clear();
    Server.clear();
    Secure = false;
    Port = 80;
    QString text = url.left(url.indexOf(QLatin1Char('#')));   // a fragment is the reader's, not the server's
    if (text.isEmpty())
        return;
    if (text.left(8).compare(QLatin1String("HTTPS://"), Qt::CaseInsensitive) == 0) {
        text.remove(0, 8);
        Secure = true;
    }
    if (text.left(7).compare(QLatin1String("HTTP://"), Qt::CaseInsensitive) == 0)
        text.remove(0, 7);
    if (const QString ftp = FtpScheme(text); !ftp.isEmpty())
        text.remove(0, ftp.size() + 3);

    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    QString host = slash < 0 ? text : text.left(slash);
    RawDocument = slash < 0 ? QString() : text.mid(slash);
    if (RawDocument.isEmpty())
        RawDocument = QStringLiteral("/");
    Document = UrlDecode(RawDocument);

    if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = host.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        Username = UrlDecode(colon < 0 ? userInfo : userInfo.left(colon));
        Password = UrlDecode(colon < 0 ? QString() : userInfo.mid(colon + 1));
        host = host.mid(at + 1);
    }
    QString portText;
    if (const qsizetype close = host.indexOf(QLatin1Char(']')); host.startsWith(QLatin1Char('[')) && close > 0) {
        // "[2001:db8::1]:21": the colons inside the brackets are the address's own.
        if (host.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = host.mid(close + 2);
        host = host.mid(1, close - 1);
    } else if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0) {
        portText = host.mid(colon + 1);
        host = host.left(colon);
    }
    Server = UrlDecode(host);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    Port = ok && port <= 65535 ? quint16(port) : DefaultPort();
}

QString TUrl::Url() const
{
    QString text = Document;
    if (Port != DefaultPort())
        text.prepend(QLatin1Char(':') + QString::number(Port));
    text.prepend(UrlHost(Server));
    if (!Username.isEmpty() && !Password.isEmpty())
        text.prepend(Username + QLatin1Char(':') + Password + QLatin1Char('@'));
    if (!text.isEmpty())
        text.prepend(Secure ? QStringLiteral("https://") : QStringLiteral("http://"));
    return UrlDecode(text);
}

QString TUrl::Filename() const
{
    if (RawDocument.isEmpty())
        return Server;
    if (RawDocument == QLatin1String("/") || RawDocument.endsWith(QLatin1Char('/')))
        return QStringLiteral("index.html");
    // Only a "?" written as such starts the query; an escaped one is part of the name.
    QString word = RawDocument.mid(RawDocument.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype q = word.indexOf(QLatin1Char('?')); q >= 0)
        word.truncate(q);
    word = UrlDecodeName(word);
    word.remove(QLatin1Char('*'));
    word.remove(QLatin1Char('?'));
    return word.isEmpty() ? QStringLiteral("index.html") : word;
}

QString MaskUrlPasswords(QString text)
{
    qsizetype from = 0;
    while ((from = text.indexOf(QLatin1String("://"), from)) >= 0) {
        const qsizetype start = from + 3;
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('/') && !text[end].isSpace())
            ++end;
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
        const qsizetype colon = at >= start ? text.indexOf(QLatin1Char(':'), start) : -1;
        if (colon >= 0 && colon < at)
            text.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
        from = start;
    }
    return text;
}

QString UrlTooLongText(const QString &url)
{
    // Shown without its user part, found in one pass: the text may be megabytes long.
    QString start = url.left(80);
    if (const qsizetype scheme = url.indexOf(QLatin1String("://")); scheme >= 0 && scheme < 16) {
        const qsizetype host = scheme + 3;
        qsizetype end = url.indexOf(QLatin1Char('/'), host);
        if (end < 0)
            end = url.size();
        if (const qsizetype at = QStringView(url).mid(host, end - host).lastIndexOf(QLatin1Char('@')); at >= 0)
            start = (url.left(host) + QStringLiteral("***@") + url.mid(host + at + 1, 80)).left(80);
    }
    return QStringLiteral("Error: URL of %1 characters refused (longer than %2): %3...")
        .arg(url.size())
        .arg(MaxUrlLength)
        .arg(start);
}

QString UrlWithoutUserInfo(const QString &url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return url;
    const qsizetype start = scheme + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), start);
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash - 1);
    if (at < start)
        return url;
    QString text = url;
    return text.remove(start, at + 1 - start);
}

QString UrlFileName(const QString &url)
{
    QString name = TUrl(url).Filename();
    name.remove(0, name.lastIndexOf(QLatin1Char('\\')) + 1);
    // Decoded escapes may bring in control characters or separators; the name stays one
    // plain file inside the destination directory.
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/'))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("index.html");
    return name;
}
