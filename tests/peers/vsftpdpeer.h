#pragma once
#include "peers/ftpserverpeer.h"

// vsftpd: anonymous root Dir()/anon (with a writable upload/), local user chrooted in Dir()/home.
// The local user is a system account made once (idempotently) by the fixture.
class TVsftpdPeer : public TFtpServerPeer
{
public:
    bool Start() override;
    QString Name() const override { return QStringLiteral("vsftpd"); }
    QString Root() const override { return Dir() + QStringLiteral("/anon"); }
    QString UserRoot() const override { return Dir() + QStringLiteral("/home"); }
};
