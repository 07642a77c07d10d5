/*
 * Starts tinyproxy on a free port with a configuration rendered from tinyproxy.conf.in, filling in
 * the run directory, the port and the fixed proxy credentials.
 */
#include "peers/httpproxypeer.h"

#include <QFile>

bool THttpProxyPeer::Start()
{
    QFile tmpl(QStringLiteral(VEL_PEERS_DIR "/tinyproxy.conf.in"));
    // The template is read once, outside the retry loop, because only the port changes between
    // tries.
    const QString text = tmpl.open(QIODevice::ReadOnly) ? QString::fromUtf8(tmpl.readAll()) : QString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = FreePort();
        const QString conf = WriteConfig(QStringLiteral("tinyproxy.conf"), text,
                                         {{QStringLiteral("DIR"), Dir()}, {QStringLiteral("PORT"), QString::number(port)},
                                          {QStringLiteral("USER"), User()}, {QStringLiteral("PASS"), Pass()}});
        if (TTestPeer::Start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf}, port))
            return true;
    }
    return false;
}
