#include "peers/vsftpdpeer.h"

#include <QDir>
#include <QProcess>

namespace {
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

constexpr QFileDevice::Permissions k755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther;
} // namespace

bool TVsftpdPeer::Start()
{
    // A throwaway local account; Debian's PAM service for vsftpd accepts it as it is.
    if (!Run(QStringLiteral("id"), {User()})
        && !Run(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/"),
                                            QStringLiteral("-s"), QStringLiteral("/bin/bash"), User()})) {
        FError = QStringLiteral("cannot create the user ") + User();
        return false;
    }
    if (!Run(QStringLiteral("chpasswd"), {}, (User() + QLatin1Char(':') + Password() + QLatin1Char('\n')).toUtf8())) {
        FError = QStringLiteral("cannot set the password of ") + User();
        return false;
    }
    QDir(Dir()).mkpath(QStringLiteral("anon/upload"));
    QDir(Dir()).mkpath(QStringLiteral("home"));
    QDir(Dir()).mkpath(QStringLiteral("empty"));
    SetMode(Root(), k755);   // a root writable by ftp is refused
    SetMode(Dir() + QStringLiteral("/empty"), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    Run(QStringLiteral("chown"), {QStringLiteral("ftp:ftp"), Root() + QStringLiteral("/upload")});
    Run(QStringLiteral("chown"), {User() + QLatin1Char(':'), UserRoot()});
    for (int attempt = 0; attempt < 3; ++attempt) {   // FreePort races with other servers
        const quint16 port = FreePort();
        const QString conf = WriteConfig(QStringLiteral("vsftpd.conf"), Template(QStringLiteral("vsftpd.conf.in")),
                                         {{QStringLiteral("DIR"), Dir()}, {QStringLiteral("PORT"), QString::number(port)}});
        if (TTestPeer::Start(QStringLiteral("/usr/sbin/vsftpd"), {conf}, port))
            return true;
    }
    return false;
}

