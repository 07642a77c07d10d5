/*
 * Converts queue jobs to and from the lines of a session file. FromItem copies the saved parts of
 * a QueueItem, Format joins 23 fields with the byte 255, and Parse splits a line back into views,
 * rejecting lines that cannot make a job and giving defaults to missing or bad fields. Text fields
 * pass through EscapeText and UnescapeText so a U+00FF in the text cannot be taken for a
 * separator, and proxy passwords through TProtectedValue. Upload paths carry their own resume
 * mark, which UploadPath and UploadResume take apart.
 */
#include "queue/sessionline.h"

#include "options/protectedvalue.h"
#include <QByteArrayList>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

const QByteArray TSessionLine::Header = QByteArrayLiteral(";VEL session file, don`t edit !");

namespace {
const char Separator = char(0xFF);
const QChar Byte255(0xFF);
const QLatin1String Escape("#%VEL#");

// Escaping comes before UTF-8 encoding; UTF-8 never produces the byte 255, so the result can hold
// no separator.
QByteArray EscapeText(QString text)
{
    return text.replace(Byte255, Escape).toUtf8();
}

// Older files are 8-bit text: what is not UTF-8 is read as Latin-1.
QString UnescapeText(QByteArrayView field)
{
    // Pure ASCII reads the same in both encodings, so the decoder is skipped for it.
    const bool ascii = std::all_of(field.begin(), field.end(), [](char c) { return uchar(c) < 0x80; });
    QString text;
    if (ascii) {
        text = QString::fromLatin1(field);
    } else {
        // One field is decoded on its own; any invalid sequence sets hasError and the whole field
        // is read again as Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(field);
        if (utf8.hasError())
            text = QString::fromLatin1(field);
    }
    // The '#' test skips the replace for the many fields that cannot hold the escape.
    if (field.contains('#'))
        text.replace(Escape, QString(Byte255));
    return text;
}

QByteArray Protected(const QString &password)
{
    // An empty password stays an empty field rather than a protected form of the empty string.
    return password.isEmpty() ? QByteArray() : TProtectedValue::Protect(password).toUtf8();
}

QString Password(QByteArrayView field)
{
    return TransferParams::Short(TProtectedValue::Unprotect(UnescapeText(field)));
}

int Number(QByteArrayView field, int def)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : def;
}

quint16 Port(QByteArrayView field)
{
    // A missing or unparsable port and any value outside 0..65535 all become 3128.
    const int value = Number(field, 3128);
    return value >= 0 && value <= 65535 ? quint16(value) : 3128;
}

double Real(QByteArrayView field)
{
    bool ok = false;
    const double value = field.toDouble(&ok);
    // Infinities and NaN are refused as well as bad text, so the reserved values read back as
    // finite numbers or 0.
    return ok && std::isfinite(value) ? value : 0;
}

QByteArray Flag(bool value)
{
    return value ? "1" : "0";
}

// Local path and resume choice of an upload: the first "/*.*" goes, and a no-break space
// followed by more text starts the "don`t resume upload" mark.
std::pair<QString, bool> SplitUpload(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (const qsizetype all = path.indexOf(QLatin1String("/*.*")); all >= 0)
        path.remove(all, 4);
    const qsizetype mark = path.indexOf(QChar(0xA0));
    // A no-break space is the mark only with text after it; a trailing one stays in the path with
    // resume on. "/a/f.txt" + NoResumeMark() gives ("/a/f.txt", false).
    if (mark >= 0 && mark + 1 < path.size())
        return {path.left(mark), false};
    return {path, true};
}
} // namespace

QString TSessionLine::NoResumeMark()
{
    return QChar(0xA0) + QStringLiteral("don`t resume upload");
}

QString TSessionLine::NormalizedDescription(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The loop repeats because one pass of replace is not enough: four blanks become two, and only
    // the next pass makes them one.
    while (out.contains(QLatin1String("  ")))
        out.replace(QLatin1String("  "), QLatin1String(" "));
    return out;
}

TSessionLine TSessionLine::FromItem(const QueueItem &item)
{
    TSessionLine line;
    line.Kind = item.Kind;
    line.FileName = item.FileName;
    line.DestDir = item.DestDir;
    line.URL = item.URL;
    line.Description = item.Description;
    line.State = item.State;
    line.Params = item.Params;
    // Of the progress only the whole size is saved; the bytes on disk are not part of the line.
    line.Whole = item.Progress.Whole;
    line.Date = item.Date;
    return line;
}

QByteArray TSessionLine::Format() const
{
    const TransferParams &p = Params;
    // This order is the column order that Parse reads back by index: 0 kind, 1..4 texts, 5..17
    // proxy options and reserved values, 18 state, 19..20 flags, 21 whole size, 22 date.
    const QByteArray fields[] = {
        QByteArray::number(Kind), EscapeText(FileName), EscapeText(DestDir), EscapeText(URL),
        EscapeText(Description), Flag(p.HTTPProxyEnabled), Flag(p.FTPProxyEnabled),
        QByteArray::number(p.HTTPProxyPort), QByteArray::number(p.FTPProxyPort),
        QByteArray::number(p.FTPProxyType), EscapeText(p.HTTPProxyServer), EscapeText(p.HTTPProxyUser),
        Protected(p.HTTPProxyPassword), EscapeText(p.FTPProxyServer), EscapeText(p.FTPProxyUser),
        Protected(p.FTPProxyPassword), QByteArray::number(p.Reserved1, 'g', 15), QByteArray::number(p.Reserved2, 'g', 15),
        QByteArray::number(int(State)), Flag(p.Recurse), Flag(p.ExtractLinks), QByteArray::number(Whole), EscapeText(Date)};
    return QByteArrayList(std::begin(fields), std::end(fields)).join(Separator);
}

std::optional<TSessionLine> TSessionLine::Parse(const QByteArray &text)
{
    // Views into the line: a big session is read without a copy of every field.
    constexpr int FieldCount = 23;
    QByteArrayView f[FieldCount];
    int n = 0;
    // The loop stops at 23 fields, so any text after the 23rd separator is ignored.
    for (qsizetype start = 0; n < FieldCount;) {
        const qsizetype sep = text.indexOf(Separator, start);
        f[n++] = QByteArrayView(text).sliced(start, (sep < 0 ? text.size() : sep) - start);
        if (sep < 0)
            break;
        start = sep + 1;
    }
    // At least 18 fields, up to Reserved2, are needed, because indices 0..17 are read directly and
    // only later ones go through field().
    if (n <= 17)
        return std::nullopt;
    TSessionLine line;
    line.Kind = Number(f[0], -1);
    if (line.Kind < 0 || line.Kind > 2)
        return std::nullopt;
    // DestDir and URL are trimmed before the emptiness test, so blank ones reject the line;
    // FileName is kept as it stands.
    line.DestDir = UnescapeText(f[2]).trimmed();
    line.URL = UnescapeText(f[3]).trimmed();
    if (line.DestDir.isEmpty() || line.URL.isEmpty())
        return std::nullopt;
    line.FileName = UnescapeText(f[1]);
    line.Description = UnescapeText(f[4]).trimmed();

    const auto field = [&f, n](int i) { return i < n ? f[i] : QByteArrayView(); };
    TransferParams &p = line.Params;
    p.HTTPProxyEnabled = Number(f[5], 0) != 0;
    p.FTPProxyEnabled = Number(f[6], 0) != 0;
    p.HTTPProxyPort = Port(f[7]);
    p.FTPProxyPort = Port(f[8]);
    p.FTPProxyType = quint16(qBound(0, Number(f[9], 0), 65535));
    p.HTTPProxyServer = TransferParams::Short(UnescapeText(f[10]));
    p.HTTPProxyUser = TransferParams::Short(UnescapeText(f[11]));
    p.HTTPProxyPassword = Password(f[12]);
    p.FTPProxyServer = TransferParams::Short(UnescapeText(f[13]));
    p.FTPProxyUser = TransferParams::Short(UnescapeText(f[14]));
    p.FTPProxyPassword = Password(f[15]);
    p.Reserved1 = Real(f[16]);
    p.Reserved2 = Real(f[17]);
    // Only Paused survives a reload; every other saved state, Error and the transferring states
    // included, comes back as Waiting.
    line.State = Number(field(18), 0) == int(QueueItem::Paused) ? QueueItem::Paused : QueueItem::Waiting;
    p.Recurse = Number(field(19), 0) != 0;
    p.ExtractLinks = Number(field(20), 0) != 0;
    bool wholeOk = false;
    const qint64 whole = field(21).toLongLong(&wholeOk);
    // A negative or unparsable whole size becomes -1, the unknown size.
    line.Whole = wholeOk && whole >= 0 ? whole : -1;
    line.Date = UnescapeText(field(22)).trimmed();
    return line;
}

QString TSessionLine::UploadPath() const
{
    return SplitUpload(FileName).first;
}

bool TSessionLine::UploadResume() const
{
    return SplitUpload(FileName).second;
}
