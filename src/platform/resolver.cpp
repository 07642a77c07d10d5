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

int TResolver::SystemLookup(const QString &host, quint32 *ipv4)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
    if (rc != 0 || !result) {
        if (result)
            ::freeaddrinfo(result);
        return rc == EAI_AGAIN ? 11002 : 11001;   // try again / host not found
    }
    *ipv4 = ntohl(reinterpret_cast<sockaddr_in *>(result->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(result);
    return 0;
}

void TResolver::Lookup(const QString &host, QObject *context, TDoneFn done)
{
    TLookupFn lookup = CurrentLookup();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([host, guard, lookup = std::move(lookup), done = std::move(done)]() {
        quint32 ip = 0;
        const int error = lookup(host, &ip);
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [guard, done, error, ip]() {
                if (guard)
                    done(error, ip);
            }, Qt::QueuedConnection);
    });
}
