/*
 * Prepares and starts vsftpd. First it makes sure the system user exists and has the fixed
 * password. Then it builds the anonymous and local roots with the ownership and modes vsftpd
 * accepts. Finally it renders vsftpd.conf from the template followed by the TLS lines and the
 * extra lines. UseTls and AddOptions must be called before Start, because each attempt reads FTls
 * and FExtra. A failure in account setup is stored in FError and stops the start.
 */
#include "peers/vsftpdpeer.h"

#include <QDir>
#include <QProcess>

namespace {
// The input is written to the program's standard input, which is then closed so that chpasswd sees
// the end of it. The result is true only if the program starts within 5 s and exits normally with
// code 0 within 10 s.
bool Run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void SetMode(const QString &path, QFileDevice::Permissions mode)
{
    QFile::setPermissions(path, mode);
}

// Owner read, write and execute, and group and others read and execute: the usual 0755.
constexpr QFileDevice::Permissions k755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther;
} // namespace

void TVsftpdPeer::UseTls(const QString &certFile, const QString &keyFile, bool implicit)
{
    // implicit selects implicit_ssl=YES or NO. Start appends these lines after the template text.
    FTls = QStringLiteral("ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                          "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\n"
                          "ssl_ciphers=HIGH\nrsa_cert_file=%1\nrsa_private_key_file=%2\nimplicit_ssl=%3\n")
               .arg(certFile, keyFile, implicit ? QStringLiteral("YES") : QStringLiteral("NO"));
}

bool TVsftpdPeer::Start()
{
    // A throwaway local account; Debian's PAM service for vsftpd accepts it as it is.
    if (!Run(QStringLiteral("id"), {User()})
        && !Run(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/"),
                                            QStringLiteral("-s"), QStringLiteral("/bin/bash"), User()})) {
        FError = QStringLiteral("cannot create the user ") + User();
        return false;
    }
    // The password is set on every start, so a reused account still matches Password().
    if (!Run(QStringLiteral("chpasswd"), {}, (User() + QLatin1Char(':') + Password() + QLatin1Char('\n')).toUtf8())) {
        FError = QStringLiteral("cannot set the password of ") + User();
        return false;
    }
    QDir(Dir()).mkpath(QStringLiteral("anon/upload"));
    QDir(Dir()).mkpath(QStringLiteral("home"));
    QDir(Dir()).mkpath(QStringLiteral("empty"));
    SetMode(Root(), k755);   // a root writable by ftp is refused
    // The empty directory is made read and execute only for everyone, with no write bit for
    // anyone.
    SetMode(Dir() + QStringLiteral("/empty"), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // upload belongs to the ftp user so that anonymous sessions can write into it, while the
    // anonymous root above it stays 0755.
    Run(QStringLiteral("chown"), {QStringLiteral("ftp:ftp"), Root() + QStringLiteral("/upload")});
    // With "user:", chown also sets the group to that user's login group.
    Run(QStringLiteral("chown"), {User() + QLatin1Char(':'), UserRoot()});
    for (int attempt = 0; attempt < 3; ++attempt) {   // FreePort races with other servers
        const quint16 port = FreePort();
        // On ::1 the IPv6 listener stands in for the IPv4 one.
        const bool ipv6 = Host().contains(QLatin1Char(':'));
        const QString listen = ipv6 ? QStringLiteral("listen=NO\nlisten_ipv6=YES\nlisten_address6=") + Host()
                                    : QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=") + Host();
        const QString conf = WriteConfig(QStringLiteral("vsftpd.conf"), Template(QStringLiteral("vsftpd.conf.in")) + FTls + FExtra,
                                         {{QStringLiteral("DIR"), Dir()}, {QStringLiteral("PORT"), QString::number(port)},
                                          {QStringLiteral("LISTEN"), listen}});
        // The configuration file path is vsftpd's only argument.
        if (TTestPeer::Start(QStringLiteral("/usr/sbin/vsftpd"), {conf}, port))
            return true;
    }
    return false;
}

