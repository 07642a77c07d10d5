#pragma once
#include "peers/ftpserverpeer.h"

// vsftpd: anonymous root Dir()/anon (with a writable upload/), local user chrooted in Dir()/home.
// The local user is a system account made once (idempotently) by the fixture.
class TVsftpdPeer : public TFtpServerPeer
{
public:
    // TLS with this certificate, required for logins and data of both kinds of user, with the
    // data connections' sessions resumed from the control connection's; implicit: TLS from the
    // first byte, else after AUTH TLS.
    void UseTls(const QString &certFile, const QString &keyFile, bool implicit);
    // Configuration lines added after the template's (and TLS's), e.g. a passive port range.
    void AddOptions(const QString &lines) { FExtra += lines; }
    bool Start() override;
    QString Name() const override { return QStringLiteral("vsftpd"); }
    QString Root() const override { return Dir() + QStringLiteral("/anon"); }
    QString UserRoot() const override { return Dir() + QStringLiteral("/home"); }

private:
    QString FTls;   // the configuration lines TLS adds
    QString FExtra;
};
