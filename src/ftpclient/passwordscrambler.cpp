/*
 * Turns a password into a comma-terminated list of decimal numbers and back; both directions run
 * Xor with the same key, which undoes itself.
 */
#include "ftpclient/passwordscrambler.h"

#include "ftpclient/ftpuser.h"

#include <QStringList>

namespace {

// Byte i pairs with key byte i modulo the key length; the copy taken by value is changed and
// returned.
QByteArray Xor(QByteArray bytes, const QByteArray &key)
{
    if (!key.isEmpty())
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

} // namespace

QString ScramblePassword(const QString &password, const QString &key)
{
    const QByteArray bytes = Xor(password.toUtf8(), key.toUtf8());
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out += QString::number(int(quint8(bytes[i])) + int(i) + ScrambleStart) + QLatin1Char(',');
    return out;
}

QString UnscramblePassword(const QString &scrambled, const QString &key)
{
    QStringList numbers = scrambled.split(QLatin1Char(','));
    if (numbers.last().trimmed().isEmpty())
        numbers.removeLast();   // the text keeps its final ","
    QByteArray bytes;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        // Reverses the offset: "20,18," gives 3 and 0, which Xor with "b" turns back into "ab".
        const qint64 value = numbers[i].trimmed().toLongLong(&ok) - i - ScrambleStart;
        if (!ok || value < 0 || value > 255)
            return {};
        bytes += char(value);
    }
    return QString::fromUtf8(Xor(bytes, key.toUtf8()));
}

QString ScramblePassword(const QString &password)
{
    return ScramblePassword(password, StorageUserName());
}

QString UnscramblePassword(const QString &scrambled)
{
    return UnscramblePassword(scrambled, StorageUserName());
}
