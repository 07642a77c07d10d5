/*
 * Keeps an IPv4 or IPv6 address and its port in a sockaddr_storage, built from numeric text or
 * read from either end of a socket. It is valid when its length is nonzero. The family decides
 * which layout Text, Port and SetPort use, and an invalid address gives empty text and port 0.
 * Addresses read from sockets are turned into text and passed back through FromText, so they get
 * the same parsing.
 */
#include "platform/sockaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {
TSockAddress From(int handle, int (*get)(int, sockaddr *, socklen_t *))
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // A negative handle, or a failing getsockname or getpeername, gives an invalid address.
    if (handle < 0 || get(handle, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    quint16 port = 0;
    // Any other family, such as a local socket, leaves the text empty, which FromText then
    // rejects.
    if (storage.ss_family == AF_INET6) {
        const auto *sa = reinterpret_cast<const sockaddr_in6 *>(&storage);
        ::inet_ntop(AF_INET6, &sa->sin6_addr, text, sizeof text);
        port = ntohs(sa->sin6_port);
    } else if (storage.ss_family == AF_INET) {
        const auto *sa = reinterpret_cast<const sockaddr_in *>(&storage);
        ::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
        port = ntohs(sa->sin_port);
    }
    return TSockAddress::FromText(QString::fromLatin1(text), port);
}
} // namespace

TSockAddress TSockAddress::FromText(const QString &numeric, quint16 port)
{
    QString text = numeric.trimmed();
    // Brackets are stripped so "[::1]" parses like "::1".
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    const QByteArray raw = text.toLatin1();
    TSockAddress a;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&a.FStorage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&a.FStorage);
    // IPv4 is tried first. Text that parses as neither family, a host name included, gives an
    // invalid address.
    if (::inet_pton(AF_INET, raw.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        a.FLength = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, raw.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        a.FLength = sizeof(sockaddr_in6);
    } else {
        return {};
    }
    // SetPort reads the family, so it has to come after the family is set.
    a.SetPort(port);
    return a;
}

TSockAddress TSockAddress::Local(int handle)
{
    return From(handle, ::getsockname);
}

TSockAddress TSockAddress::Peer(int handle)
{
    return From(handle, ::getpeername);
}

bool TSockAddress::IsIpv6Text(const QString &text)
{
    // The port passed is irrelevant here: only the family of the parse result is read.
    return FromText(text, 0).IsIpv6();
}

QString TSockAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIpv6())
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&FStorage)->sin6_addr, text, sizeof text);
    else if (Valid())
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&FStorage)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 TSockAddress::Port() const
{
    // Ports are stored in network byte order: htons on the way in, ntohs on the way out.
    if (IsIpv6())
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&FStorage)->sin6_port);
    return Valid() ? ntohs(reinterpret_cast<const sockaddr_in *>(&FStorage)->sin_port) : 0;
}

void TSockAddress::SetPort(quint16 port)
{
    if (IsIpv6())
        reinterpret_cast<sockaddr_in6 *>(&FStorage)->sin6_port = htons(port);
    else if (Valid())
        reinterpret_cast<sockaddr_in *>(&FStorage)->sin_port = htons(port);
}
