/*
 * Turns a queue item's state and progress into the words of its "done" and "size" columns. Done
 * picks a text by state: transferring states get TransferText (share or bytes, rate, time left),
 * connection states show a retry countdown with the shortened last error, and the other states
 * fall back to "complete", "paused" or "waiting" with the share. Percent is the one source of the
 * share, so every text agrees on when a file counts as complete, while Duration and ShortReason
 * shape the pieces.
 */
#include "queue/rowtext.h"

#include "platform/readablebytes.h"

#include <QRegularExpression>

namespace TRowText {

namespace {
// Resuming, Transferring and the four activity frames count as moving data; the range test relies
// on Activity1..Activity4 being the consecutive numbers 10..13.
bool Transferring(QueueItem::TState state)
{
    return state == QueueItem::Resuming || state == QueueItem::Transferring
           || (state >= QueueItem::Activity1 && state <= QueueItem::Activity4);
}

// " (42 %)" after a word, when the share of the file is known.
QString ShareAfter(const TJobProgress &progress)
{
    const int percent = Percent(progress);
    return percent < 0 ? QString() : QStringLiteral(" (%1 %)").arg(percent);
}

// Builds e.g. "42 % at 1.2 MiB/s, 3 min left": the share if known, else the bytes on disk, else
// "starting" when no speed is known either. With no speed the first part stands alone, and with a
// speed but no first part the text is just the rate.
QString TransferText(const TJobProgress &p)
{
    const int percent = Percent(p);
    QString text;
    if (percent >= 0)
        text = QString::number(percent) + QStringLiteral(" %");
    else if (p.Have > 0)
        text = ReadableBytes(quint64(p.Have));
    else if (p.Speed <= 0)
        return QStringLiteral("starting");
    if (p.Speed <= 0)
        return text;
    text += (text.isEmpty() ? QString() : QStringLiteral(" at ")) + ReadableRate(quint64(p.Speed));
    // Seconds left round up: 1000 bytes left at 300 B/s gives (1000 + 299) / 300 = 4, so a job
    // never reads "0 s left" while bytes remain.
    if (percent >= 0 && p.Have >= 0 && p.Whole > p.Have)
        text += QStringLiteral(", ") + Duration((p.Whole - p.Have + p.Speed - 1) / p.Speed) + QStringLiteral(" left");
    return text;
}
} // namespace

int Percent(const TJobProgress &p)
{
    // An unknown whole size or unknown bytes on disk gives -1, which the callers take as "no share
    // to show".
    if (p.Whole <= 0 || p.Have < 0)
        return -1;
    // More bytes than the reported whole still reads 100, never more.
    if (p.Have >= p.Whole)
        return 100;
    return int(p.Have * 100 / p.Whole);   // rounded down: 100 only when all is there
}

QString Duration(qint64 seconds)
{
    // Below a minute the text is seconds, with negatives shown as 0; from there minutes round up,
    // so 61 s reads "2 min" and 3700 s gives 62 minutes, "1 h 02 min".
    if (seconds < 60)
        return QString::number(qMax<qint64>(seconds, 0)) + QStringLiteral(" s");
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ShortReason(const QString &reason)
{
    QString text = reason.trimmed();
    // "what happened: the server's answer" - the answer says it best
    const qsizetype colon = text.lastIndexOf(QLatin1String(": "));
    // The cut happens only when text follows the last ": ", so a report ending in a colon keeps
    // its whole text.
    if (colon >= 0 && colon + 2 < text.size())
        text = text.mid(colon + 2);
    // A leading status-line version such as "HTTP/1.1 " is dropped, leaving the code and its
    // phrase.
    static const QRegularExpression httpVersion(QStringLiteral("^HTTP/\\d(\\.\\d)?\\s+"));
    return text.remove(httpVersion);
}

QString Done(const QueueItem &item, const QDateTime &now)
{
    const TJobProgress &p = item.Progress;
    if (Transferring(item.State))
        return TransferText(p);
    // Only a retry time still ahead of now turns the connection states into a countdown; an
    // invalid or past time means no wait is pending.
    const bool retrying = p.RetryAt.isValid() && p.RetryAt > now;
    switch (item.State) {
    case QueueItem::Connecting:
    case QueueItem::Connected:
    case QueueItem::ConnectedResumable:
        // a failed connection leaves the job connecting, an ended attempt between attempts
        if (retrying) {
            // why it waits, where the user looks: the log has the rest
            const QString wait = QStringLiteral("retrying in ") + Duration((now.msecsTo(p.RetryAt) + 999) / 1000);
            // The countdown rounds milliseconds up, so 1500 ms left reads "retrying in 2 s"; the
            // reason follows after a dash only when an error is recorded.
            return p.LastError.isEmpty() ? wait : wait + QStringLiteral(" \u2014 ") + ShortReason(p.LastError);
        }
        return item.State == QueueItem::Connecting ? QStringLiteral("connecting") : QStringLiteral("connected");
    case QueueItem::Error:
        return p.LastError.isEmpty() ? QStringLiteral("error") : QStringLiteral("error: ") + ShortReason(p.LastError);
    case QueueItem::DialupWait:
        return QStringLiteral("waiting for the connection");
    default:
        break;
    }
    // Any remaining state with all bytes present reads "complete", whether it is waiting or
    // paused.
    if (Percent(p) == 100)
        return QStringLiteral("complete");
    const QString word = item.State == QueueItem::Paused ? QStringLiteral("paused") : QStringLiteral("waiting");
    return word + ShareAfter(p);
}

QString Size(const QueueItem &item)
{
    const TJobProgress &p = item.Progress;
    // A whole of 0 or more counts as known; otherwise the bytes on disk, if any, are shown marked
    // "on disk".
    if (p.Whole >= 0)
        return ReadableBytes(quint64(p.Whole));
    if (p.Have > 0)
        return ReadableBytes(quint64(p.Have)) + QStringLiteral(" on disk");
    return QStringLiteral("unknown");
}

} // namespace TRowText
