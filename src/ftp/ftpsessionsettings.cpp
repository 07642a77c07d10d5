/*
 * Settings are normalized for a login and reduced to a key, so kept sessions are matched only when
 * every login-relevant field agrees.
 */
#include "ftp/ftpsessionsettings.h"

#include <QStringList>

TFtpSessionSettings TFtpSessionSettings::Make(TFtpSessionSettings wanted, const QString &anonymousPassword)
{
    wanted.Host = wanted.Host.trimmed();
    // Port 0 picks the TLS mode's default: implicit TLS gives 990, anything else 21.
    if (wanted.Port == 0)
        wanted.Port = wanted.Tls == secImplicit ? 990 : 21;
    if (wanted.User.isEmpty())
        wanted.User = QStringLiteral("anonymous");
    if (wanted.Password.isEmpty())
        wanted.Password = anonymousPassword;
    return wanted;
}

QString TFtpSessionSettings::Scheme() const
{
    return Tls == secImplicit ? QStringLiteral("ftps") : Tls == secExplicit ? QStringLiteral("ftpes") : QStringLiteral("ftp");
}

QString TFtpSessionSettings::Key() const
{
    // Host is lowercased, so case alone never splits keys; Account and the timeouts are left out.
    return QStringList{Scheme(), Host.toLower(), QString::number(Port), User, Password, QString::number(int(ProxyKind)),
                       ProxyHost, QString::number(ProxyPort), ProxyUser, ProxyPassword,
                       Passive ? QStringLiteral("passive") : QStringLiteral("active"), TrustFile}
        .join(QChar(0));
}
