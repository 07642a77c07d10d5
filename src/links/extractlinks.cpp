/*
 * Streams a file through TLinkScanner in 64 KiB blocks and publishes its progress in
 * TLinkParseProgress; both counters go back to 0 whether the read succeeds or fails.
 */
#include "links/extractlinks.h"

#include "links/linkscanner.h"

#include <QFile>

std::optional<QStringList> ExtractLinks(const QString &fileName, const QString &baseUrl)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TLinkParseProgress::Total = file.size();
    TLinkParseProgress::Position = 0;
    TLinkScanner scanner(baseUrl);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    qint64 read = 0;
    bool ok = true;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        // A read error discards everything found so far, while zero bytes read is the normal end.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        scanner.Feed(block.constData(), n);
        read += n;
        TLinkParseProgress::Position = read;
    }
    TLinkParseProgress::Total = 0;
    TLinkParseProgress::Position = 0;
    if (!ok)
        return std::nullopt;
    return scanner.Links();
}
