/*
 * Runs a private dbus-daemon for one test and, if asked, a Python script that takes the
 * NetworkManager name on that bus. StartBus launches the daemon and reads the address it prints.
 * Start calls it, launches the script with that address and the connections as JSON, then opens a
 * connection under a per-instance name and waits for the service to appear. SetActive and Calls
 * reuse that named connection to reach the script's control interface, so they need a successful
 * Start first. Teardown drops the connection, then kills the script before the daemon.
 */
#include "fakenetworkmanager.h"

#include "common/testpeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonDocument>

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kControl = QStringLiteral("org.velmora.FakeNM");

// Kills the process if it is still running and waits up to 5 s for it. Resetting the pointer makes
// a later call, or a call on a never-started process, a no-op.
void Stop(std::unique_ptr<QProcess> &process)
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    process.reset();
}
} // namespace

TFakeNetworkManager::TFakeNetworkManager()
{
    // QDBusConnection names are shared across the whole process, and connectToBus with a name
    // already in use returns the old connection, so each instance numbers its own.
    static int n = 0;
    FConnectionName = QStringLiteral("fake-nm-control-%1").arg(++n);
}

TFakeNetworkManager::~TFakeNetworkManager()
{
    // Drops the named connection before its bus goes away, so a later instance never finds it.
    QDBusConnection::disconnectFromBus(FConnectionName);
    Stop(FFake);
    Stop(FBus);
}

bool TFakeNetworkManager::Fail(const QString &text)
{
    FError = text;
    return false;
}

bool TFakeNetworkManager::StartBus()
{
    FBus = std::make_unique<QProcess>();
    FBus->setProcessChannelMode(QProcess::SeparateChannels);
    // --print-address=1 makes the daemon write its address to stdout, which is read below.
    FBus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=" VEL_TEST_SOURCE_DIR "/connectivity/bus.conf"),
                                                 QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!FBus->waitForStarted(5000))
        return Fail(QStringLiteral("dbus-daemon did not start: ") + FBus->errorString());
    // Waits up to 10 s for a line or for the daemon to exit. The second check turns an exit
    // without a printed address into a failure.
    if (!WaitUntil([&] { return FBus->canReadLine() || FBus->state() == QProcess::NotRunning; }, 10000)
        || !FBus->canReadLine())
        return Fail(QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(FBus->readAllStandardError()));
    // trimmed() drops the newline the daemon ends the address with.
    FAddress = QString::fromUtf8(FBus->readLine()).trimmed();
    return true;
}

bool TFakeNetworkManager::Start(const QJsonArray &connections)
{
    if (!StartBus())
        return false;
    FFake = std::make_unique<QProcess>();
    // The script's stderr goes to the test output; its stdout is not read.
    FFake->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: the one with python3-dbus and python3-gi
    FFake->start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VEL_TEST_SOURCE_DIR "/connectivity/fakenm.py"), FAddress,
                  QString::fromUtf8(QJsonDocument(connections).toJson(QJsonDocument::Compact))});
    if (!FFake->waitForStarted(5000))
        return Fail(QStringLiteral("fakenm.py did not start"));
    // The named connection is used again later by SetActive and Calls, through
    // QDBusConnection(FConnectionName).
    QDBusConnection bus = QDBusConnection::connectToBus(FAddress, FConnectionName);
    // Polls for up to 15 s until the service name is registered or the script exits. The state
    // check after the wait reports a script that died as a failure.
    if (!WaitUntil([&] {
            return FFake->state() == QProcess::NotRunning
                   || (bus.interface() && bus.interface()->isServiceRegistered(kService).value());
        }, 15000)
        || FFake->state() == QProcess::NotRunning)
        return Fail(QStringLiteral("fakenm.py did not come up on the bus"));
    return true;
}

bool TFakeNetworkManager::SetActive(const QString &id, bool on)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kControl, QStringLiteral("SetActive"));
    call << id << on;
    // True only for a normal reply; an error reply or no answer gives false.
    return QDBusConnection(FConnectionName).call(call).type() == QDBusMessage::ReplyMessage;
}

QStringList TFakeNetworkManager::Calls()
{
    const QDBusReply<QStringList> reply = QDBusConnection(FConnectionName).call(
        QDBusMessage::createMethodCall(kService, kPath, kControl, QStringLiteral("Calls")));
    // An unanswered call returns a one-entry marker list rather than an empty one, so a test that
    // expects no calls cannot pass by mistake.
    return reply.isValid() ? reply.value() : QStringList{QStringLiteral("(no answer)")};
}
