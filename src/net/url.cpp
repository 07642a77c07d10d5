#include "net/url.h"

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

void TUrl::SetUrl(const QString &url)
{
    QString text = UrlDecode(url);
    Username.clear();
    Password.clear();
    Document.clear();
    Server.clear();
    Secure = false;
    Port = 80;
    if (text.isEmpty())
        return;
    if (text.left(8).compare(QLatin1String("HTTPS://"), Qt::CaseInsensitive) == 0) {
        text.remove(0, 8);
        Secure = true;
    }
    if (text.left(7).compare(QLatin1String("HTTP://"), Qt::CaseInsensitive) == 0)
        text.remove(0, 7);
    if (text.left(6).compare(QLatin1String("FTP://"), Qt::CaseInsensitive) == 0)
        text.remove(0, 6);

    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    QString host = slash < 0 ? text : text.left(slash);
    Document = slash < 0 ? QString() : text.mid(slash);
    if (Document.isEmpty())
        Document = QStringLiteral("/");

    if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = host.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        Username = colon < 0 ? userInfo : userInfo.left(colon);
        Password = colon < 0 ? QString() : userInfo.mid(colon + 1);
        host = host.mid(at + 1);
    }
    QString portText;
    if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0) {
        portText = host.mid(colon + 1);
        host = host.left(colon);
    }
    Server = host;
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    Port = ok && port <= 65535 ? quint16(port) : DefaultPort();
}

QString TUrl::Url() const
{
    QString text = Document;
    if (Port != DefaultPort())
        text.prepend(QLatin1Char(':') + QString::number(Port));
    text.prepend(Server);
    if (!Username.isEmpty() && !Password.isEmpty())
        text.prepend(Username + QLatin1Char(':') + Password + QLatin1Char('@'));
    if (!text.isEmpty())
        text.prepend(Secure ? QStringLiteral("https://") : QStringLiteral("http://"));
    return UrlDecode(text);
}

QString TUrl::Filename() const
{
    if (Document == QLatin1String("/"))
        return QStringLiteral("index.html");
    if (Document.isEmpty())
        return Server;
    if (Document.endsWith(QLatin1Char('/')))
        return QStringLiteral("index.html");
    QString word = Document.mid(Document.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype q = word.indexOf(QLatin1Char('?')); q >= 0)
        word.truncate(q);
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
