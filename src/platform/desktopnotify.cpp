#include "platform/desktopnotify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace DesktopNotify {

namespace {
// Only a bus that is there: asking for the session bus otherwise may start a bus of its own.
bool HasSessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
           || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}
} // namespace

bool Notify(const QString &summary, const QString &body)
{
    if (!HasSessionBus())
        return false;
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
