/*
 * Converts FTP names between bytes and QString so that bytes which are not UTF-8 survive the round
 * trip. Decode maps each byte from 0x80 up in invalid input to one code point of a private
 * surrogate range, and Encode, LocalName and ToUrl each turn such a code point back into its byte
 * value in their own form. FromUrl encodes its text to bytes, decodes percent escapes, and hands
 * the result back through Decode.
 */
#include "ftp/ftpname.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
// 128 code points, one for each byte from 0x80 to 0xFF.
constexpr char16_t kFirstKept = 0xDC80, kLastKept = 0xDCFF;

bool Kept(QChar c)
{
    return c.unicode() >= kFirstKept && c.unicode() <= kLastKept;
}
} // namespace

namespace TFtpName {

QString Decode(const QByteArray &bytes)
{
    // If any part of the input is not UTF-8, the whole input is mapped byte by byte, valid
    // sequences included. For example, 0x41 0xE9 becomes "A" followed by U+DCE9.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QString kept;
    kept.reserve(bytes.size());
    for (const char b : bytes)
        kept.append(QChar(uchar(b) < 0x80 ? char16_t(uchar(b)) : char16_t(kFirstKept + uchar(b) - 0x80)));
    return kept;
}

// Runs between kept characters are written as UTF-8, and each kept character as its single byte:
// U+DCE9 gives 0xE9.
QByteArray Encode(const QString &text)
{
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!Kept(text.at(i)))
            continue;
        out += QStringView(text).mid(from, i - from).toUtf8();
        out += char(text.at(i).unicode() - kFirstKept + 0x80);
        from = i + 1;
    }
    return out + QStringView(text).mid(from).toUtf8();
}

// U+DCE9 becomes U+00E9, the Latin-1 character of byte 0xE9.
QString LocalName(const QString &name)
{
    QString local = name;
    for (QChar &c : local)
        if (Kept(c))
            c = QChar(char16_t(c.unicode() - kFirstKept + 0x80));
    return local;
}

bool IsPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

QString ToUrl(const QString &name)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto escape = [](QString &out, uchar b) {
        out += QLatin1Char('%');
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    };
    QString out;
    out.reserve(name.size());
    // Only kept characters and the listed ASCII characters are escaped; other non-ASCII characters
    // stay as they are. For example, a blank becomes "%20" and U+DCE9 becomes "%E9".
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (Kept(c))
            escape(out, uchar(u - kFirstKept + 0x80));
        else if (u <= 0x20 || u == 0x7f || u == '%' || u == '?' || u == '*' || u == '#' || u == ';')
            escape(out, uchar(u));
        else
            out += c;
    }
    return out;
}

QString FromUrl(const QString &text)
{
    // Text without "%" is returned unchanged, with no round trip through bytes.
    if (!text.contains(QLatin1Char('%')))
        return text;
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // One pass; a "%" without two hex digits after it is a character of the name.
    const QByteArray in = Encode(text);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Both hex digits must lie inside the input, so a trailing "%4" stays literal; "%2541"
        // gives "%" and leaves "41" untouched.
        const int hi = i + 2 < in.size() && in[i] == '%' ? hex(in[i + 1]) : -1, lo = hi >= 0 ? hex(in[i + 2]) : -1;
        if (lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += in[i];
        }
    }
    return Decode(out);
}

} // namespace TFtpName
