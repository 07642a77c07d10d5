#pragma once
#include <QString>
#include <optional>

// The texts that set up a data connection: the port a PASV or EPSV reply offers (its host is
// never taken: only the control connection's peer is dialled), and the argument of PORT or EPRT.
struct TFtpDataAddress
{
    static std::optional<quint16> PasvPort(const QString &reply);
    // "229 Entering Extended Passive Mode (|||6446|)": a port alone, on the control connection's host.
    static std::optional<quint16> EpsvPort(const QString &reply);
    // PORT's "h1,h2,h3,h4,p1,p2", or EPRT's "|2|address|port|" for an IPv6 address.
    static QString PortArgument(const QString &local, quint16 port, bool ipv6);
};
