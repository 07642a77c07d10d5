#include "platform/desktopnotify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace DesktopNotify {

bool Notify(const QString &summary, const QString &body)
{
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       service, QStringLiteral("Notify"));
    // application, replaces id, icon, summary, body, actions, hints, time-out (-1: the server's)
    call << QStringLiteral("Velmora") << quint32(0) << QStringLiteral("velmdi") << summary << body
         << QStringList() << QVariantMap() << qint32(-1);
    return bus.send(call);
}

} // namespace DesktopNotify
