/*
 * Keeps the client window's log rows. Each text is masked, split at line breaks, trimmed and
 * appended, and once there are more than MaxRows rows the oldest is dropped. Each change is
 * reported through the On callbacks. Colour sorts a row by the reply class that TFtpReply::Parse
 * finds in it.
 */
#include "ftpclient/ftpclientlog.h"

#include "ftp/ftpreply.h"
#include "net/url.h"

#include <QRegularExpression>

int TFtpClientLog::Addline(const QString &text)
{
    if (text.contains(QLatin1String("Invalid socket")))
        return 0;
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    int added = 0;
    for (const QString &part : MaskUrlPasswords(text).split(lineBreak)) {
        const QString row = part.trimmed();
        if (row.isEmpty())
            continue;
        FRows.append(row);
        ++added;
        if (OnRowAdded)
            OnRowAdded(row);
        if (FRows.size() > MaxRows) {
            FRows.removeFirst();
            if (OnFirstRowRemoved)
                OnFirstRowRemoved();
        }
    }
    return added;
}

void TFtpClientLog::Clear()
{
    FRows.clear();
    if (OnCleared)
        OnCleared();
}

TFtpClientLog::TColour TFtpClientLog::Colour(const QString &row)
{
    const TFtpReplyClass replyClass = TFtpReply::Parse(row).Class;
    if (replyClass == TFtpReplyClass::Permanent)
        return Red;
    if (replyClass == TFtpReplyClass::Transient)
        return Pink;
    const QString head = row.left(3);
    // "USER anonymous" has head "USE", which upper-casing leaves unchanged, so it is Green.
    // "Connecting to ..." has head "Con", which upper-casing changes, so it stays Plain.
    return head.toUpper() == head && replyClass == TFtpReplyClass::None ? Green : Plain;
}
