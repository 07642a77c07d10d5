/*
 * Feed runs a byte state machine. Each segment ends at a '>' and its words are split by blanks;
 * the EndWord states pick the value of the first HREF-like or SRC-like attribute, and EndSegment
 * resolves and stores it. State that spans pieces lives in members: the unfinished word in FWord
 * and its last four bytes in FLastFour.
 */
#include "links/linkscanner.h"

#include <QRegularExpression>
#include <array>
#include <cstring>

namespace {

enum class TByte : quint8 { Word, Blank, Open, Close };

// line ends count as blanks, so a tag written over several lines is one tag
constexpr auto Kinds = [] {
    // Value-initialised, so every byte not set below is Word, the first enumerator.
    std::array<TByte, 256> kinds{};
    for (const char c : {' ', '\t', '\r', '\n', '\f'})
        kinds[quint8(c)] = TByte::Blank;
    kinds['<'] = TByte::Open;
    kinds['>'] = TByte::Close;
    return kinds;
}();

constexpr auto Upper = [] {
    std::array<char, 256> upper{};
    for (int c = 0; c < 256; ++c)
        upper[size_t(c)] = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}();

// Packs four bytes with the first one highest, the order in which Feed shifts bytes into
// FLastFour.
constexpr quint32 Four(const char (&s)[5])
{
    return quint32(quint8(s[0])) << 24 | quint32(quint8(s[1])) << 16 | quint32(quint8(s[2])) << 8 | quint8(s[3]);
}

constexpr quint32 HrefTail = Four("HREF");
// Only the low three bytes, those of "SRC", are kept, so it is compared with a word's last three
// bytes.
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
    // The replacement is case-sensitive and applies anywhere in the value; TPageLinks matches the
    // prefix in any case.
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
    // where the current word's bytes in this piece begin; a word begun in an earlier piece is
    // carried in FWord
    const char *word = FWord.isEmpty() ? nullptr : p;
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
            // With no '>' left in this piece the rest is skipped and no word is carried, since a
            // finished tag needs no more words.
            if (!stop)
                return;
            p = stop;
        }
        if (!word)
            word = p;
        quint32 last = FLastFour;
        bool hit = false;
        // A '<' inside a tag is just a word byte; outside one it stops the word so that the switch
        // can start the tag.
        for (; p < end; ++p) {
            const TByte kind = Kinds[quint8(*p)];
            if (kind != TByte::Word && !(kind == TByte::Open && FInTag))
                break;
            last = last << 8 | quint8(Upper[quint8(*p)]);
            // FLastFour goes on from the previous piece, so "HR" at the end of one piece and "EF"
            // at the start of the next still hit.
            hit |= last == HrefTail || (last & 0xFFFFFF) == SrcTail;
        }
        FLastFour = last;
        FWordHit |= hit;
        if (p == end)
            break;

        switch (Kinds[quint8(*p++)]) {
        case TByte::Close:
            EndWord(word, p - 1);
            word = nullptr;
            EndSegment();
            break;
        case TByte::Open:
            // the tag starts here: what came before it in this segment is plain text
            FInTag = true;
            // The '<' is kept as the first byte of the tag-name word.
            word = p - 1;
            FWord.resize(0);
            FWordTooLong = false;
            FWordHit = false;
            FLastFour = '<';
            FAttr = TAttr::Searching;
            FHasValue = false;
            break;
        case TByte::Blank:
            EndWord(word, p - 1);
            word = nullptr;
            break;
        case TByte::Word:
            break;
        }
    }
    if (word && word < end)
        Carry(word, end);
}

void TLinkScanner::Carry(const char *from, const char *to)
{
    // Bytes beyond MaxWord are dropped, and the flag keeps the word from ever becoming a link.
    const qsizetype room = MaxWord - FWord.size();
    if (to - from > room)
        FWordTooLong = true;
    FWord.append(from, std::min<qsizetype>(to - from, room));
}

void TLinkScanner::EndWord(const char *from, const char *to)
{
    // most words lie within one piece and are looked at where they are
    const char *w = from;
    qsizetype size = to - from;
    // A word begun in an earlier piece is completed in FWord and read from there.
    if (!FWord.isEmpty()) {
        Carry(from, to);
        w = FWord.constData();
        size = FWord.size();
    } else if (size > MaxWord) {
        FWordTooLong = true;
    }
    if (size > 0) {
        const QByteArrayView text(w, size);
        const bool usable = !FWordTooLong;
        switch (FAttr) {
        case TAttr::Searching:
            // Words that never spelled HREF or SRC are passed over, so the tag name and the
            // attributes before the link change nothing.
            if (!FWordHit)
                break;
            // A hit word too long to read ends the search: a later HREF in the same tag is not
            // looked at.
            if (const qsizetype eq = text.indexOf('='); !usable) {
                FAttr = TAttr::Done;
            } else if (eq < 0) {
                FAttr = TAttr::AwaitEquals;   // href = "x"
            } else if (eq == size - 1) {
                FAttr = TAttr::AwaitValue;    // href= "x"
            } else {
                TakeValue(w + eq + 1, size - eq - 1);
            }
            break;
        case TAttr::AwaitEquals:
            if (text == "=")
                FAttr = TAttr::AwaitValue;
            else if (text.startsWith('=') && usable)
                TakeValue(w + 1, size - 1);
            else
                FAttr = TAttr::Done;   // an attribute without a value names nothing
            break;
        case TAttr::AwaitValue:
            if (usable)
                TakeValue(w, size);
            else
                FAttr = TAttr::Done;
            break;
        // Once a value is taken the rest of the tag is ignored, so only the first link-like
        // attribute counts.
        case TAttr::Done:
            break;
        }
    }
    if (!FWord.isEmpty())
        FWord.resize(0);
    FWordTooLong = false;
    FWordHit = false;
    FLastFour = 0;
}

void TLinkScanner::TakeValue(const char *value, qsizetype size)
{
    FValue.resize(0);
    // Copied because the bytes belong either to the piece or to FWord, and both are reused.
    FValue.append(value, size);
    FHasValue = true;
    FAttr = TAttr::Done;
}

void TLinkScanner::EndSegment()
{
    // Repeats are dropped on the raw bytes, before Resolve, so a link repeated across the page is
    // resolved once.
    if (FHasValue && !FSeenValues.contains(FValue)) {
        FSeenValues.insert(FValue);
        const QString link = Resolve(QString::fromUtf8(FValue));
        if (!link.isEmpty())
            FLinks.insert(link);
    }
    FInTag = false;
    FAttr = TAttr::Searching;
    FHasValue = false;
}

QStringList TLinkScanner::Links() const
{
    // FLinks is a std::set, so the list comes out sorted and without repeats.
    return QStringList(FLinks.begin(), FLinks.end());
}
