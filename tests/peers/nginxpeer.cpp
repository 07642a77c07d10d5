/*
 * Starts nginx for a test. It makes the served root and nginx's temporary directories under Dir(),
 * then renders nginx.conf from a template. After UseCertificate it also writes a tls.conf with a
 * TLS listener and two redirect locations. UseCertificate must therefore be called before Start.
 * Url and SecureUrl build addresses from the ports Start chose.
 */
#include "peers/nginxpeer.h"

#include <QDir>
#include <QFile>

namespace {
QString ReadTemplate(const QString &name)
{
    QFile f(QStringLiteral(VEL_PEERS_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An IPv6 address in brackets, as URLs and nginx's listen write it.
QString Bracketed(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}
} // namespace

bool TNginxPeer::Start()
{
    // The served root and the tmp subdirectories are made under Dir() before nginx starts. mkpath
    // leaves any that already exist alone.
    for (const char *sub : {"www", "tmp/body", "tmp/proxy", "tmp/fastcgi", "tmp/uwsgi", "tmp/scgi"})
        QDir(Dir()).mkpath(QString::fromLatin1(sub));
    // FreePort leaves a small race with other servers: try a few ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = FreePort();
        if (!FCertFile.isEmpty()) {
            // The TLS port is drawn anew on each attempt, together with the plain one. In the
            // text, %1 is the TLS port and %2 the plain port, so /to-https points at /file.bin
            // over TLS and /to-http points at /to-https on the plain port.
            FTlsPort = FreePort();
            WriteConfig(QStringLiteral("tls.conf"),
                        QStringLiteral("listen 127.0.0.1:%1 ssl;\nssl_certificate %3;\nssl_certificate_key %4;\n"
                                       "location = /to-https { return 301 https://127.0.0.1:%1/file.bin; }\n"
                                       "location = /to-http { return 301 http://127.0.0.1:%2/to-https; }\n")
                            .arg(FTlsPort).arg(port).arg(FCertFile, FKeyFile),
                        {});
        }
        const QString conf = WriteConfig(QStringLiteral("nginx.conf"), ReadTemplate(QStringLiteral("nginx.conf.in")),
                                         {{QStringLiteral("DIR"), Dir()}, {QStringLiteral("PORT"), QString::number(port)},
                                          {QStringLiteral("ROOT"), Root()}, {QStringLiteral("LISTEN"), Bracketed(Host())}});
        // -e puts nginx's error log inside Dir() alongside the rest of its files.
        if (TTestPeer::Start(QStringLiteral("/usr/sbin/nginx"),
                             {QStringLiteral("-p"), Dir(), QStringLiteral("-c"), conf, QStringLiteral("-e"),
                              Dir() + QStringLiteral("/error.log")},
                             port))
            return true;
    }
    return false;
}

void TNginxPeer::UseCertificate(const QString &certFile, const QString &keyFile)
{
    FCertFile = certFile;
    FKeyFile = keyFile;
}

QString TNginxPeer::SecureUrl(const QString &path, const QString &host) const
{
    // The port is FTlsPort, which stays 0 unless Start ran after UseCertificate. host is inserted
    // as given, without brackets.
    return QStringLiteral("https://%1:%2%3").arg(host).arg(FTlsPort).arg(path);
}

QString TNginxPeer::Url(const QString &path) const
{
    return QStringLiteral("http://%1:%2%3").arg(Bracketed(Host())).arg(Port()).arg(path);
}
