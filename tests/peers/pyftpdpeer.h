#pragma once
#include "peers/ftpserverpeer.h"

// pyftpdlib (pyftpd_server.py beside this file): anonymous and the user share Dir()/root.
class TPyftpdPeer : public TFtpServerPeer
{
public:
    // TLS with this certificate, required on control and data connections (AUTH TLS, PROT P).
    void UseTls(const QString &certFile, const QString &keyFile) { FTls = {certFile, keyFile}; }
    bool Start() override;
    QString Name() const override { return QStringLiteral("pyftpdlib"); }
    QString Root() const override { return Dir() + QStringLiteral("/root"); }
    QString UserRoot() const override { return Root(); }

private:
    QStringList FTls;
};
