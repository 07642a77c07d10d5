#include "links/linkscanner.h"

#include <QRegularExpression>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    // line ends count as blanks, so a tag written over several lines is one tag
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

constexpr quint32 Four(const char (&s)[5])
{
    return quint32(quint8(s[0])) << 24 | quint32(quint8(s[1])) << 16 | quint32(quint8(s[2])) << 8 | quint8(s[3]);
}

constexpr quint32 HrefTail = Four("HREF");
constexpr quint32 SrcTail = Four("\0SRC") & 0xFFFFFF;

bool HasControl(const QString &value)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

TLinkScanner::TLinkScanner(const QString &base) : FBase(base)
{
    const qsizetype scheme = base.indexOf(QLatin1String("://"));
    FScheme = scheme < 0 ? QString() : base.left(scheme + 1);
    const qsizetype path = scheme < 0 ? -1 : base.indexOf(QLatin1Char('/'), scheme + 3);
    FOrigin = path < 0 ? base : base.left(path);
}

QString TLinkScanner::BaseUrl(const QString &pageUrl)
{
    const qsizetype scheme = pageUrl.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme < 0 ? 0 : scheme + 4;   // the host's first character stays
    QString head = pageUrl.left(hostStart);
    QString rest = pageUrl.mid(hostStart);
    // a "/" in the query names no directory
    const qsizetype query = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (query >= 0)
        rest.truncate(query);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest.truncate(slash + 1);
    else
        rest += QLatin1Char('/');
    return head + rest;
}

QString TLinkScanner::Resolve(QString value) const
{
    value = value.trimmed();
    if (value.isEmpty())
        return QString();
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        if (value.startsWith(quote))
            value.remove(0, 1);
        if (value.endsWith(quote))
            value.chop(1);
    }
    value.replace(QLatin1String("mailto:"), QLatin1String("MAILTO:"));
    if (value.trimmed().isEmpty() || HasControl(value))
        return QString();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(value).hasMatch())
        ;   // absolute: http://, ftp://, MAILTO:, and schemes no download follows
    else if (value.startsWith(QLatin1String("//")))
        value.prepend(FScheme);   // same scheme, other host
    else if (value.startsWith(QLatin1Char('/')))
        value.prepend(FOrigin);   // from the server's root
    else
        value.prepend(FBase);
    const qsizetype fragment = value.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        value.truncate(fragment);
    return value.trimmed();
}

void TLinkScanner::Feed(const char *data, qsizetype size)
{
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        if (FAttr == TAttr::Done) {
            // the tag's link is known: only its end matters, and a first "<" that starts the
            // tag afresh
            const char *stop = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
            if (!FInTag) {
                const char *open = static_cast<const char *>(std::memchr(p, '<', size_t((stop ? stop : end) - p)));
                if (open)
                    stop = open;
            }
            if (!stop)
                return;
            p = stop;
        }
        const char c = *p++;
        if (c == '>') {
            EndWord();
            EndSegment();
            continue;
        }
        if (c == '<' && !FInTag) {
            // the tag starts here: what came before it in this segment is plain text
            FInTag = true;
            FWord.clear();
            FWordTooLong = false;
            FWordHit = false;
            FLastFour = 0;
            FAttr = TAttr::Searching;
            FValue.clear();
            FHasValue = false;
        } else if (IsBlank(c)) {
            EndWord();
            continue;
        }
        if (FWord.size() < MaxWord)
            FWord.append(c);
        else
            FWordTooLong = true;
        const quint8 upper = (c >= 'a' && c <= 'z') ? quint8(c - 'a' + 'A') : quint8(c);
        FLastFour = FLastFour << 8 | upper;
        if (FLastFour == HrefTail || (FLastFour & 0xFFFFFF) == SrcTail)
            FWordHit = true;
    }
}

void TLinkScanner::EndWord()
{
    if (FWord.isEmpty())
        return;
    const bool usable = !FWordTooLong;
    switch (FAttr) {
    case TAttr::Searching:
        if (!FWordHit)
            break;
        if (const qsizetype eq = FWord.indexOf('='); !usable) {
            FAttr = TAttr::Done;
        } else if (eq < 0) {
            FAttr = TAttr::AwaitEquals;   // href = "x"
        } else if (eq == FWord.size() - 1) {
            FAttr = TAttr::AwaitValue;    // href= "x"
        } else {
            TakeValue(FWord.mid(eq + 1));
        }
        break;
    case TAttr::AwaitEquals:
        if (FWord == "=")
            FAttr = TAttr::AwaitValue;
        else if (FWord.startsWith('=') && usable)
            TakeValue(FWord.mid(1));
        else
            FAttr = TAttr::Done;   // an attribute without a value names nothing
        break;
    case TAttr::AwaitValue:
        if (usable)
            TakeValue(FWord);
        else
            FAttr = TAttr::Done;
        break;
    case TAttr::Done:
        break;
    }
    FWord.clear();
    FWordTooLong = false;
    FWordHit = false;
    FLastFour = 0;
}

void TLinkScanner::TakeValue(const QByteArray &value)
{
    FValue = value;
    FHasValue = true;
    FAttr = TAttr::Done;
}

void TLinkScanner::EndSegment()
{
    if (FHasValue) {
        const QString link = Resolve(QString::fromUtf8(FValue));
        if (!link.isEmpty())
            FLinks.insert(link);
    }
    FInTag = false;
    FAttr = TAttr::Searching;
    FValue.clear();
    FHasValue = false;
}

QStringList TLinkScanner::Links() const
{
    return QStringList(FLinks.begin(), FLinks.end());
}
