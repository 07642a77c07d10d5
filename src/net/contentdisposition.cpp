/*
 * Pulls the suggested file name out of a Content-Disposition header value, and separately cleans
 * any name for local use. SuggestedFileName skips the disposition type and walks the parameters
 * with NextParam, which lower-cases names and unquotes values. A usable filename* is decoded as an
 * RFC 5987 ext-value and wins over filename, which is read as UTF-8 with a Latin-1 fallback.
 * SafeLocalFileName strips the path, unwanted characters and leading dots, and caps the UTF-8
 * length.
 */
#include "net/contentdisposition.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

struct TParam
{
    QByteArray Name;    // lower case
    QByteArray Value;   // unquoted
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Reads one `name=value` parameter at pos (after a `;`); returns false at the end of the header.
bool NextParam(QByteArrayView text, qsizetype &pos, TParam &param)
{
    while (pos < text.size() && (IsSpace(text[pos]) || text[pos] == ';'))
        ++pos;
    if (pos >= text.size())
        return false;
    const qsizetype nameStart = pos;
    while (pos < text.size() && text[pos] != '=' && text[pos] != ';')
        ++pos;
    // The name runs to '=' or ';', so a parameter with no '=' gets an empty value and parsing goes
    // on after it.
    param.Name = text.sliced(nameStart, pos - nameStart).toByteArray().trimmed().toLower();
    param.Value.clear();
    if (pos >= text.size() || text[pos] == ';')
        return true;
    ++pos;   // '='
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        // A backslash takes the next byte literally; an unterminated quote takes everything to the
        // end of the header.
        while (pos < text.size() && text[pos] != '"') {
            if (text[pos] == '\\' && pos + 1 < text.size())
                ++pos;
            param.Value += text[pos++];
        }
        if (pos < text.size())
            ++pos;   // closing quote
        // Anything between the closing quote and the next ';' is dropped.
        while (pos < text.size() && text[pos] != ';')
            ++pos;
    } else {
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != ';')
            ++pos;
        param.Value = text.sliced(start, pos - start).toByteArray().trimmed();
    }
    return true;
}

// RFC 5987 ext-value: charset'language'percent-encoded. Null when the charset is not one we read.
QString DecodeExtValue(const QByteArray &value)
{
    // Two apostrophes are required, e.g. UTF-8''a%20b.txt: the charset comes before the first, the
    // percent-encoded bytes after the second, and the language between them is ignored.
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0)
        return {};
    // The charset is lower-cased so "UTF-8" and "utf-8" both match.
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8") {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        // Invalid UTF-8 yields null, so SuggestedFileName keeps looking and may fall back to the
        // plain filename.
        return decoder.hasError() ? QString() : text;
    }
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    return {};
}

// Servers put UTF-8 in the plain parameter as often as the ISO-8859-1 the standard names.
QString DecodePlainValue(const QByteArray &value)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(value);
    // Bytes that are not valid UTF-8 are read as ISO-8859-1, which accepts any byte.
    return decoder.hasError() ? QString::fromLatin1(value) : text;
}

}   // namespace

QString SuggestedFileName(QByteArrayView headerValue)
{
    // With no ';' there are no parameters, so the result is empty.
    qsizetype pos = headerValue.indexOf(';');   // past the disposition type
    if (pos < 0)
        return {};
    QString plain, extended;
    TParam param;
    while (NextParam(headerValue, pos, param)) {
        // A later duplicate is read only while the earlier one gave empty text, so the first one
        // that decodes to something wins.
        if (param.Name == "filename*" && extended.isEmpty())
            extended = DecodeExtValue(param.Value);
        else if (param.Name == "filename" && plain.isEmpty())
            plain = DecodePlainValue(param.Value);
    }
    return extended.isEmpty() ? plain : extended;
}

QString SafeLocalFileName(const QString &name)
{
    QString base = name;
    // The cut is made after the later of the two separators, so "a/b\c.txt" keeps "c.txt".
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    // Drops C0 controls, DEL and Unicode format characters such as zero-width and bidi marks.
    for (const QChar c : std::as_const(base))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format)
            clean += c;
    clean = clean.trimmed();
    // Removing every leading dot leaves no hidden, "." or ".." name; the second trim catches
    // spaces that followed the dots.
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    clean = clean.trimmed();
    constexpr qsizetype kMaxBytes = 255;
    // Above 255 UTF-8 bytes, an extension of at most 32 bytes is kept, and the stem loses one
    // character at a time until both fit.
    if (clean.toUtf8().size() > kMaxBytes) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        QString ext = dot > 0 ? clean.mid(dot) : QString();
        if (ext.toUtf8().size() > 32)
            ext.clear();
        QString stem = ext.isEmpty() ? clean : clean.left(dot);
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > kMaxBytes) {
            stem.chop(1);
            // Chopping a low surrogate would leave its high half alone, so that half goes too and
            // no broken pair remains.
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        clean = stem.trimmed() + ext;
    }
    return clean;
}
