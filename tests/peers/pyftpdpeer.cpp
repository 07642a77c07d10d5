/*
 * Starts the pyftpdlib script under python3 on a free port, serving Dir()/root to the user. After
 * UseTls, the certificate and key paths are appended as extra arguments.
 */
#include "peers/pyftpdpeer.h"

#include <QDir>

bool TPyftpdPeer::Start()
{
    QDir(Dir()).mkpath(QStringLiteral("root"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = FreePort();
        if (TTestPeer::Start(QStringLiteral("/usr/bin/python3"),
                             QStringList{QStringLiteral(VEL_PEERS_DIR "/pyftpd_server.py"), QString::number(port), Root(),
                                         User(), Password()} + FTls,
                             port))
            return true;
    }
    return false;
}

