/*
 * Parses one reply line. Class comes from a first character of 1 to 6, and Code only from three
 * leading ASCII digits; for example, "700" gets Code 700 but Class None.
 */
#include "ftp/ftpreply.h"

TFtpReply TFtpReply::Parse(const QString &line)
{
    TFtpReply reply;
    reply.Text = line;
    if (line.isEmpty())
        return reply;
    const QChar first = line.at(0);
    if (first >= QLatin1Char('1') && first <= QLatin1Char('6'))
        reply.Class = TFtpReplyClass(first.unicode() - '0');
    if (line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit()
        && line.at(0).unicode() < 128 && line.at(1).unicode() < 128 && line.at(2).unicode() < 128)
        reply.Code = line.left(3).toInt();
    return reply;
}
