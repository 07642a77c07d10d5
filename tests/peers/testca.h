#pragma once
#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test with the openssl command line, and the server
// certificates it signs. Nothing here is trusted until a test says so (a trust file, or
// SSL_CERT_FILE for a child process).
class TTestCa
{
public:
    bool Make();
    QString CaFile() const { return Path(QStringLiteral("ca.pem")); }
    // A certificate and key for the subjectAltName entries ("IP:127.0.0.1,DNS:localhost");
    // files Path(name + ".pem") and Path(name + ".key").
    bool Issue(const QString &name, const QString &altNames);
    // Make() and a certificate "server" for 127.0.0.1, as the loopback test servers need.
    bool MakeForLoopback() { return Make() && Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1")); }
    QString ServerCert() const { return Path(QStringLiteral("server.pem")); }
    QString ServerKey() const { return Path(QStringLiteral("server.key")); }
    QString Path(const QString &file) const { return FDir.filePath(file); }
    QString Error() const { return FError; }

private:
    bool Run(const QStringList &args);

    QTemporaryDir FDir;
    QString FError;
};
