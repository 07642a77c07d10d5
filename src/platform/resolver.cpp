#include "platform/resolver.h"

#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {
QMutex gMutex;
TResolver::TLookupFn gLookup;

TResolver::TLookupFn CurrentLookup()
{
    QMutexLocker lock(&gMutex);
    return gLookup ? gLookup : TResolver::TLookupFn(&TResolver::SystemLookup);
}
} // namespace

void TResolver::SetLookup(TLookupFn fn)
{
    QMutexLocker lock(&gMutex);
    gLookup = std::move(fn);
}

int TResolver::SystemLookup(const QString &host, QStringList *addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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
    TLookupFn lookup = CurrentLookup();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([host, guard, lookup = std::move(lookup), done = std::move(done)]() {
        QStringList addresses;
        const int error = lookup(host, &addresses);
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [guard, done, error, addresses]() {
                if (guard)
                    done(error, addresses);
            }, Qt::QueuedConnection);
    });
}
