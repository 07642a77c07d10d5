#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// How far the page being parsed is: its size and the bytes read so far, both 0 when no parse
// runs. The parse may run on a worker thread; the window reads these from its timer.
struct TLinkParseProgress
{
    static inline std::atomic<qint64> Total{0};
    static inline std::atomic<qint64> Position{0};
};

// The links of a downloaded HTML page (a local file), made absolute against baseUrl (the
// page's directory, see TLinkScanner::BaseUrl), sorted, each once; nothing when the file
// cannot be read.
std::optional<QStringList> ExtractLinks(const QString &fileName, const QString &baseUrl);
