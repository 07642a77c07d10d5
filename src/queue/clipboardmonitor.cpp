#include "queue/clipboardmonitor.h"

#include "net/url.h"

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

    QString url = *text;
    const auto starts = [&url](const char *prefix) { return url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    if (starts("ftp") && FtpScheme(url).isEmpty())
        url.prepend(QLatin1String("ftp://"));
    if (starts("www") && !starts("http://"))
        url.prepend(QLatin1String("http://"));
    if (!starts("http://") && !starts("https://") && FtpScheme(url).isEmpty())
        return std::nullopt;
    if (FIsInQueue && FIsInQueue(url))
        return std::nullopt;
    return url;
}
