/*
 * Asks logind over the system bus to power off. It falls back to starting systemctl when the bus
 * is not connected or logind is not there.
 */
#include "platform/shutdown.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

namespace VelShutdown {

QString PowerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), bus);
        // interactive = true: polkit may ask the user instead of refusing outright
        const QDBusReply<void> reply = manager.call(QStringLiteral("PowerOff"), true);
        if (reply.isValid())
            return QString();
        // Any other bus error, such as a refusal, is returned as it is, and systemctl is not
        // tried.
        if (reply.error().type() != QDBusError::ServiceUnknown)
            return reply.error().message();
    }
    // Success here only means the process started, not that the shutdown happened.
    if (QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")}))
        return QString();
    return QStringLiteral("The system could not be asked to shut down");
}

} // namespace VelShutdown
