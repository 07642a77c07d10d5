#pragma once
#include "ftp/ftptypes.h"

#include <QString>

// Everything a session is opened with. Queue jobs and the FTP client window fill in what the
// user named and pass it through Make, so both log in the same way.
struct TFtpSessionSettings
{
    QString Host;
    quint16 Port = 21;
    QString User, Password, Account;
    bool Passive = false;
    TMFtpProxyType ProxyKind = proxyNone;
    QString ProxyHost;
    int ProxyPort = 21;
    QString ProxyUser, ProxyPassword;
    TMFtpSecurity Tls = secNone;
    QString TrustFile;          // PEM certificates trusted besides the system's
    int ConnectTimeout = 30;    // seconds
    int LookupTimeout = 15;     // seconds

    // The settings a session really uses: the host trimmed, port 0 the default of the TLS mode,
    // no user the anonymous one and no password anonymousPassword.
    static TFtpSessionSettings Make(TFtpSessionSettings wanted, const QString &anonymousPassword);
    // Equal for two sessions when a connection logged in for one is what a login of the
    // other would make.
    QString Key() const;
    QString Scheme() const;   // ftp, ftps or ftpes
};
