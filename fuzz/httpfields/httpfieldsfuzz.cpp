// Feeds arbitrary answer header values to the readers of Content-Disposition, Retry-After and
// Digest challenges.
#include "net/contentdisposition.h"
#include "net/digestauth.h"
#include "net/retryafter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value(reinterpret_cast<const char *>(data), qsizetype(size));
    // A safe name has no path part, no leading dot, no control character, and fits a file system.
    const QString name = SafeLocalFileName(SuggestedFileName(value));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.'))
        || name.toUtf8().size() > 255)
        std::abort();
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            std::abort();
    const auto wait = RetryAfterSeconds(value, QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    if (wait && (*wait < 0 || *wait > kMaxRetryAfterSeconds))
        std::abort();
    for (const TDigestChallenge &challenge : TDigestChallenge::Parse({value}))
        if (challenge.Nonce.isEmpty() || !challenge.Answer("u", "p", "GET", "/", 1, "c").startsWith("Digest "))
            std::abort();
    return 0;
}
