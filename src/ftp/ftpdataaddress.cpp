/*
 * Reads the data port out of PASV and EPSV replies and builds the PORT or EPRT argument; the
 * functions keep no state.
 */
#include "ftp/ftpdataaddress.h"

#include <QList>
#include <QStringList>

std::optional<quint16> TFtpDataAddress::PasvPort(const QString &r)
{
    // The numbers follow "(", or, without one, start at the first digit after the code.
    qsizetype start = r.indexOf(QLatin1Char('('));
    if (start >= 0) {
        ++start;
    } else {
        // Without a parenthesis, the scan starts after the three-digit code and the character that
        // follows it.
        start = 4;
        while (start < r.size() && !r.at(start).isDigit())
            ++start;
    }
    QStringView s = QStringView(r).sliced(qMin(start, r.size()));
    if (const qsizetype close = s.indexOf(QLatin1Char(')')); close >= 0)
        s.truncate(close);
    const QList<QStringView> parts = s.trimmed().split(QLatin1Char(','));
    int numbers[6];
    bool ok = parts.size() == 6;
    for (int i = 0; ok && i < 6; ++i)
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
    for (int i = 0; ok && i < 6; ++i)
        ok = numbers[i] >= 0 && numbers[i] <= 255;
    if (!ok)
        return std::nullopt;
    // All six numbers must be 0 to 255, but only the last two form the port: "(10,0,0,1,19,64)"
    // gives 19*256+64 = 4928.
    return quint16(numbers[4] * 256 + numbers[5]);
}

std::optional<quint16> TFtpDataAddress::EpsvPort(const QString &r)
{
    const qsizetype open = r.indexOf(QLatin1Char('('));
    const qsizetype close = r.indexOf(QLatin1Char(')'), open + 1);
    const QString inner = open < 0 || close < 0 ? QString() : r.mid(open + 1, close - open - 1);
    // The first character inside the parentheses is the delimiter, so "|||6446|" splits into "",
    // "", "", "6446", "": five fields.
    const QStringList fields = inner.isEmpty() ? QStringList() : inner.split(inner.at(0));
    bool ok = false;
    const uint port = fields.size() == 5 && fields[1].isEmpty() && fields[2].isEmpty() ? fields[3].toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QString TFtpDataAddress::PortArgument(const QString &local, quint16 port, bool ipv6)
{
    if (ipv6)
        return QStringLiteral("|2|") + local + QLatin1Char('|') + QString::number(port) + QLatin1Char('|');
    return (QString(local).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(',') + QString::number(port >> 8)
            + QLatin1Char(',') + QString::number(port & 0xff))
        .trimmed();
}
