/*
 * Starts ftp-proxy with a configuration rendered from the ftp-proxy.conf.in template, filling in
 * DIR, PORT and DSTPORT, so that logins are relayed to destinationPort on this machine.
 */
#include "peers/ftpproxypeer.h"

#include "peers/ftpserverpeer.h"

bool TFtpProxyPeer::Start(quint16 destinationPort)
{
    // There are up to three tries, each with a new port from FreePort, because another server may
    // take the port before the proxy binds it. It returns false only after all three tries fail.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = FreePort();
        const QString conf = WriteConfig(QStringLiteral("ftp-proxy.conf"), TFtpServerPeer::Template(QStringLiteral("ftp-proxy.conf.in")),
                                         {{QStringLiteral("DIR"), Dir()},
                                          {QStringLiteral("PORT"), QString::number(port)},
                                          {QStringLiteral("DSTPORT"), QString::number(destinationPort)}});
        if (TTestPeer::Start(QStringLiteral("/usr/sbin/ftp-proxy"),
                             {QStringLiteral("-d"), QStringLiteral("-n"), QStringLiteral("-f"), conf}, port))
            return true;
    }
    return false;
}
