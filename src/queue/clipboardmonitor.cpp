#include "queue/clipboardmonitor.h"

#include "net/url.h"

#include <QList>
#include <algorithm>

namespace {

// A host name or address: letters, digits and the few marks host names and IPv6 addresses use.
bool IsHost(const QString &server)
{
    if (server.isEmpty())
        return false;
    for (const QChar c : server)
        if (!c.isLetterOrNumber() && !QStringView(u"-._:%").contains(c))
            return false;
    return true;
}

// The URL one copied line stands for, empty when it is none: a whole line without blanks
// that reads as an http(s) or FTP URL with a host ("ftp is down" is no address).
QString Candidate(QString url)
{
    if (url.isEmpty() || std::any_of(url.cbegin(), url.cend(), [](QChar c) { return c.isSpace(); }))
        return QString();
    const auto starts = [&url](const char *prefix) { return url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    if (starts("ftp") && FtpScheme(url).isEmpty())
        url.prepend(QLatin1String("ftp://"));
    if (starts("www") && !starts("http://"))
        url.prepend(QLatin1String("http://"));
    if (!starts("http://") && !starts("https://") && FtpScheme(url).isEmpty())
        return QString();
    return IsHost(TUrl(url).Server) ? url : QString();
}

} // namespace

TClipboardMonitor::TClipboardMonitor(std::function<bool(const QString &)> isInQueue)
    : FIsInQueue(std::move(isInQueue))
{
}

std::optional<QString> TClipboardMonitor::ClipViewChange(const std::optional<QString> &text)
{
    if (!FEnabled || !text)
        return std::nullopt;
    // A repeat is judged on the raw text, so copying it again after a cancel opens nothing.
    if (*text == FLastClipboardText)
        return std::nullopt;
    FLastClipboardText = *text;

    for (const QStringView line : QStringView(*text).split(u'\n')) {
        const QString url = Candidate(line.trimmed().toString());
        if (!url.isEmpty() && !(FIsInQueue && FIsInQueue(url)))
            return url;
    }
    return std::nullopt;
}
