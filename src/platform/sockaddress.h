#pragma once
#include <QString>
#include <sys/socket.h>

// A numeric IPv4 or IPv6 address and a port in the form the socket calls take and give.
class TSockAddress
{
public:
    TSockAddress() = default;
    // Dotted IPv4 or IPv6 text (brackets allowed); invalid when it is neither.
    static TSockAddress FromText(const QString &numeric, quint16 port);
    // The local or the remote end of a socket; invalid when the socket has none.
    static TSockAddress Local(int handle);
    static TSockAddress Peer(int handle);
    static bool IsIpv6Text(const QString &text);

    bool Valid() const { return FLength > 0; }
    int Family() const { return FStorage.ss_family; }
    bool IsIpv6() const { return Family() == AF_INET6; }
    QString Text() const;
    quint16 Port() const;
    void SetPort(quint16 port);
    const sockaddr *Raw() const { return reinterpret_cast<const sockaddr *>(&FStorage); }
    socklen_t Length() const { return FLength; }

private:
    sockaddr_storage FStorage{};
    socklen_t FLength = 0;
};
