#pragma once
#include <QString>
#include <functional>
#include <optional>

// Decides which copied texts open the add-download dialog. The window feeds it every
// clipboard change; it answers with the URL to offer, or nothing.
class TClipboardMonitor
{
public:
    explicit TClipboardMonitor(std::function<bool(const QString &)> isInQueue);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    QString LastClipboardText() const { return FLastClipboardText; }
    void SetLastClipboardText(const QString &text) { FLastClipboardText = text; }

    // text: the clipboard's text, nothing when it holds none. Each line is one candidate; the
    // first that is a URL with a host and not queued yet is offered.
    std::optional<QString> ClipViewChange(const std::optional<QString> &text);

private:
    std::function<bool(const QString &)> FIsInQueue;
    bool FEnabled = false;
    QString FLastClipboardText;
};
