/*
 * Resolves host names off the GUI thread and delivers the answer through a queued call on the
 * context object's thread. Lookup picks either the installed lookup or the system getaddrinfo
 * lookup under gMutex. In the system case it answers numeric addresses and cached names at once,
 * still queued, and otherwise runs the lookup on the global thread pool. Successful system answers
 * go into a shared cache that expires each entry after CacheMs.
 */
#include "platform/resolver.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <arpa/inet.h>
#include <netdb.h>
#include <optional>
#include <sys/socket.h>

namespace {
QMutex gMutex;
TResolver::TLookupFn gLookup;

struct TCachedAnswer
{
    QStringList Addresses;
    QDeadlineTimer Expires;
};
QHash<QString, TCachedAnswer> gCache;   // the system lookup's answers, under gMutex

std::optional<QStringList> Cached(const QString &host)
{
    QMutexLocker lock(&gMutex);
    const auto found = gCache.constFind(host);
    if (found == gCache.constEnd() || found->Expires.hasExpired())
        return std::nullopt;
    return found->Addresses;
}

void Remember(const QString &host, const QStringList &addresses)
{
    QMutexLocker lock(&gMutex);
    if (gCache.size() > 1000)
        gCache.clear();
    gCache.insert(host, {addresses, QDeadlineTimer(TResolver::CacheMs)});
}

// The address itself when the text is a numeric IPv4 or IPv6 address.
std::optional<QString> Literal(const QString &host)
{
    const QByteArray text = host.toLatin1();
    // The buffer is sized for IPv6, which also holds an IPv4 address.
    unsigned char raw[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, text.constData(), raw) == 1 || ::inet_pton(AF_INET6, text.constData(), raw) == 1)
        return host;
    return std::nullopt;
}

} // namespace

void TResolver::SetLookup(TLookupFn fn)
{
    QMutexLocker lock(&gMutex);
    gLookup = std::move(fn);
    // The cache is emptied so answers from the previous lookup are not served with the new one.
    gCache.clear();
}

int TResolver::SystemLookup(const QString &host, QStringList *addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // SOCK_STREAM limits getaddrinfo to one entry per address rather than one per socket type; the
    // contains check drops any repeats.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
    addresses->clear();
    for (const addrinfo *ai = rc == 0 ? result : nullptr; ai; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *raw = ai->ai_family == AF_INET6
                              ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr)
                              : static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr);
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && ::inet_ntop(ai->ai_family, raw, text, sizeof text)
            && !addresses->contains(QLatin1String(text)))
            addresses->append(QString::fromLatin1(text));
    }
    if (result)
        ::freeaddrinfo(result);
    if (addresses->isEmpty())
        return rc != 0 ? rc : EAI_NONAME;   // a host with no address of ours is not found either
    return 0;
}

void TResolver::Lookup(const QString &host, QObject *context, TDoneFn done)
{
    QPointer<QObject> guard(context);
    const auto deliverNow = [&](const QStringList &addresses) {
        // Even an immediate answer is queued, so done never runs inside Lookup itself.
        QMetaObject::invokeMethod(context, [guard, done, addresses]() {
            if (guard)
                done(0, addresses);
        }, Qt::QueuedConnection);
    };
    bool system = false;
    TLookupFn lookup;
    {
        QMutexLocker lock(&gMutex);
        system = !gLookup;
        lookup = system ? TLookupFn(&TResolver::SystemLookup) : gLookup;
    }
    // An installed lookup bypasses the literal and cache shortcuts and is called on every request.
    if (system) {
        if (const auto literal = Literal(host))
            return deliverNow({*literal});
        if (const auto cached = Cached(host))
            return deliverNow(*cached);
    }
    QThreadPool::globalInstance()->start([host, guard, system, lookup = std::move(lookup), done = std::move(done)]() {
        QStringList addresses;
        const int error = lookup(host, &addresses);
        // Only successful system answers are cached; a failed name is asked again next time.
        if (system && error == 0)
            Remember(host, addresses);
        // The guard is checked on the worker and again on the context's thread, since the context
        // can be destroyed after the call is queued.
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [guard, done, error, addresses]() {
                if (guard)
                    done(error, addresses);
            }, Qt::QueuedConnection);
    });
}
