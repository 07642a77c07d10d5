#pragma once
#include "common/testpeer.h"

// nginx serving the files under Root() on Host() (127.0.0.1 unless set); "/old" answers 301 to "/file.bin".
// With a certificate it also serves them over TLS on TlsPort(); "/to-https" answers 301 to the
// secure "/file.bin", "/to-http" to the plain "/to-https".
class TNginxPeer : public TTestPeer
{
public:
    void UseCertificate(const QString &certFile, const QString &keyFile);
    bool Start();
    QString Root() const { return Dir() + QStringLiteral("/www"); }
    QString Url(const QString &path) const;
    quint16 TlsPort() const { return FTlsPort; }
    QString SecureUrl(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

private:
    QString FCertFile;
    QString FKeyFile;
    quint16 FTlsPort = 0;
};
