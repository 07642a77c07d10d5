/*
 * Tests DesktopNotify::Notify against a private dbus-daemon. First there is no session bus and the
 * call must return false. Then a fake notification service is registered on a second connection to
 * that bus, and the test checks the application name, summary, body and timeout it receives. The
 * environment variables changed along the way are restored at the end.
 */
#include "platform/desktopnotify.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QStringList>
#include <utility>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's notification server on a bus of the test's own.
class TFakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList Got;
public slots:
    // Keeps the app, summary, body and timeout in Got, and ignores replaces, icon, actions and
    // hints. It returns 1 as the notification id.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Got << app << summary << body << QString::number(timeout);
        return 1;
    }
};

} // namespace

// Runs first in this program: the session bus is chosen once per process.
TEST(DesktopNotifyTest, ReminderReachesTheNotificationServer)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Pointing the runtime directory at a missing path keeps a per-user bus from being found, so
    // Notify really sees no bus.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    // no bus: nothing is started, nothing is sent
    EXPECT_FALSE(DesktopNotify::Notify(QStringLiteral("s"), QStringLiteral("b")));

    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    // --print-address makes the daemon write its bus address as its first output line. That
    // address then becomes the session bus for Notify.
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    {
        // The fake server uses its own named connection to the same bus, which is disconnected by
        // that name after the block ends.
        QDBusConnection server = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-server"));
        TFakeNotifications fake;
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(DesktopNotify::Notify(QStringLiteral("Velmora reminder"), QStringLiteral("call Bob\nbuy milk")));
        QDeadlineTimer deadline(5000);
        // The incoming call is handled through this thread's event loop, so the loop is pumped
        // until Got fills or 5 s pass.
        while (fake.Got.isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        // The summary and body arrive unchanged, including the newline, after the fixed
        // application name, and the timeout received is -1.
        EXPECT_EQ(fake.Got, (QStringList{QStringLiteral("Velmora"), QStringLiteral("Velmora reminder"),
                                         QStringLiteral("call Bob\nbuy milk"), QStringLiteral("-1")}));
        server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    // The object is unregistered and the connection closed before the daemon is killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    daemon.kill();
    daemon.waitForFinished();
    for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"DBUS_SESSION_BUS_ADDRESS", saved}}) {
        // An empty saved value is treated as unset, so a variable that held an empty string before
        // the test ends up unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

#include "desktopnotifytest.moc"
