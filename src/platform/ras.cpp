/*
 * Answers the queue's dial-up questions by blocking D-Bus calls to NetworkManager. Every operation
 * first checks that the service is on the bus, then reads properties through GetAll or calls a
 * manager method through Call. Failures end in Fail, which sets LastError and StatusStr; most
 * operations return LastError. ListConnections fills the current connection and the list,
 * SelectConnection fixes FRASConn from them, and GetStatus, GetAddresses and HangUp act on
 * FRASConn. NetworkManager's change signals are forwarded as OnStateChanged.
 */
#include "platform/ras.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kIp4 = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettings = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kSettingsConnection = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint kActivated = 2;   // NM_ACTIVE_CONNECTION_STATE_ACTIVATED

// Connection kinds that stand for a dial-up line: mobile broadband, PPP over Ethernet, DSL.
const QStringList kDialupKinds = {QStringLiteral("gsm"), QStringLiteral("cdma"), QStringLiteral("pppoe"),
                                  QStringLiteral("adsl")};

using TSettings = QMap<QString, QVariantMap>;

// Demarshals an "ao" property, such as the active connections or the settings list, into object
// paths.
QList<QDBusObjectPath> Paths(const QVariant &value)
{
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

QString FirstAddress(const QVariant &value)
{
    // AddressData: aa{sv}, each with "address" and "prefix"
    QList<QVariantMap> list = qdbus_cast<QList<QVariantMap>>(value);
    return list.isEmpty() ? QString() : list.first().value(QStringLiteral("address")).toString();
}

int SequenceNumber()
{
    // Each instance gets its own connection name, so a private bus opened by one instance is not
    // shared with, or closed under, another.
    static int n = 0;
    return ++n;
}
} // namespace

TRAS::TRAS(const QString &busAddress, QObject *parent)
    : QObject(parent),
      FBusName(QStringLiteral("velmora-ras-%1").arg(SequenceNumber())),
      FBus(busAddress.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(busAddress, FBusName))
{
    // These registrations let qdbus_cast demarshal AddressData (aa{sv}) and GetSettings
    // (a{sa{sv}}).
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<TSettings>();
    // Without a bus there are no subscriptions, and every later operation fails in RasAvailable.
    if (!FBus.isConnected())
        return;
    // Both the manager's StateChanged and its PropertiesChanged, which covers changes to the set
    // of active connections, reach one slot.
    FBus.connect(kService, kPath, kManager, QStringLiteral("StateChanged"), this, SLOT(NetworkChanged(QDBusMessage)));
    FBus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(NetworkChanged(QDBusMessage)));
}

TRAS::~TRAS()
{
    // A connection still selected is left alone: only the user's answer to a confirmation
    // hangs one up.
    if (FBus.name() == FBusName)
        QDBusConnection::disconnectFromBus(FBusName);
}

void TRAS::NetworkChanged(const QDBusMessage &)
{
    emit OnStateChanged();
}

bool TRAS::Fail(int code, const QString &text)
{
    FLastError = code;
    FStatusStr = text;
    // Returning false lets callers write "return Fail(...)" from a bool function.
    return false;
}

bool TRAS::RasAvailable()
{
    if (FBus.isConnected() && FBus.interface() && FBus.interface()->isServiceRegistered(kService).value())
        return true;
    return Fail(ErrorNotAvailable, QStringLiteral("NetworkManager Not Available"));
}

bool TRAS::Call(const QString &path, const QString &interface, const QString &method, const QVariantList &args,
                QDBusMessage *reply)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(args);
    const QDBusMessage answer = FBus.call(call, QDBus::Block, CallTimeoutMs);
    // The human-readable message is preferred; when it is empty, the D-Bus error name goes to
    // StatusStr.
    if (answer.type() != QDBusMessage::ReplyMessage)
        return Fail(ErrorService, answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage());
    if (reply)
        *reply = answer;
    return true;
}

bool TRAS::GetAll(const QString &path, const QString &interface, QVariantMap &properties)
{
    QDBusMessage reply;
    // GetAll replies with a single a{sv} argument; a reply without arguments counts as a failure.
    if (!Call(path, kProperties, QStringLiteral("GetAll"), {interface}, &reply) || reply.arguments().isEmpty())
        return false;
    properties = qdbus_cast<QVariantMap>(reply.arguments().first());
    return true;
}

bool TRAS::Dialup(const QVariantMap &active) const
{
    return kDialupKinds.contains(active.value(QStringLiteral("Type")).toString())
           || FDialupNames.contains(active.value(QStringLiteral("Id")).toString());
}

// Lists active connections as object path and Id, optionally only those that Dialup accepts.
QList<TRAS::TConnection> TRAS::ActiveConnections(bool dialupOnly)
{
    QList<TConnection> found;
    QVariantMap manager;
    if (!GetAll(kPath, kManager, manager))
        return found;
    for (const QDBusObjectPath &path : Paths(manager.value(QStringLiteral("ActiveConnections")))) {
        QVariantMap active;
        // a connection that went away between the two calls is simply not there
        if (GetAll(path.path(), kActive, active) && (!dialupOnly || Dialup(active)))
            found.append({path.path(), active.value(QStringLiteral("Id")).toString()});
    }
    // This is reached only when the manager's properties were read, so per-connection failures
    // skipped in the loop do not leave an error behind.
    FLastError = 0;
    FStatusStr.clear();
    return found;
}

int TRAS::ListConnections()
{
    // Results are cleared first, so an early return never leaves an earlier connection selected.
    FCurConnName.clear();
    FCurRASConn.clear();
    FConnections.clear();
    FNumConns = 0;
    if (!RasAvailable())
        return FLastError;
    const QList<TConnection> active = ActiveConnections(true);
    if (FLastError != 0)
        return FLastError;
    FNumConns = int(active.size());
    // Example: with 6 dial-up connections active, NumConns is 6, Connections keeps the first 4,
    // LastError is 603, and the current connection is still set.
    if (FNumConns > MaxListed)
        FLastError = ErrorBufferTooSmall;
    if (active.isEmpty())
        return FLastError;
    FConnections = active.mid(0, MaxListed);
    FCurConnName = active.first().Name;
    FCurRASConn = active.first().Handle;
    return FLastError;
}

QString TRAS::FirstConnectionName()
{
    // The list is kept across the refresh, so only the current name, handle, count and error are
    // renewed.
    const QList<TConnection> connections = FConnections;
    ListConnections();
    FConnections = connections;
    return FCurConnName;
}

void TRAS::SelectConnection(int position)
{
    // Once a connection is selected, later calls ignore position until HangUp or ResetConnection
    // clears FRASConn.
    if (FRASConn.isEmpty()) {
        if (FCurRASConn.isEmpty()) {
            FLastError = ErrorInvalidHandle;
            FConnectState = 0;
            return;
        }
        // Position 0 or any position out of range selects the first connection; with 3 listed,
        // position 2 selects the third and position 5 selects the first.
        FRASConn = position > 0 && position < FConnections.size() ? FConnections[position].Handle : FCurRASConn;
    }
    GetStatus();
}

int TRAS::GetStatus()
{
    FConnectState = 0;
    // This return leaves LastError as it was.
    if (FRASConn.isEmpty())
        return ErrorNoConnection;
    if (!RasAvailable())
        return FLastError;
    QVariantMap active;
    if (!GetAll(FRASConn, kActive, active))
        return FLastError;
    const uint state = active.value(QStringLiteral("State")).toUInt();
    // NetworkManager's "activated" (2) is reported as Connected (8192); every other state keeps
    // NetworkManager's own number.
    FConnectState = state == kActivated ? Connected : int(state);
    FLastError = 0;
    FStatusStr.clear();
    return 0;
}

int TRAS::GetAddresses()
{
    FClientIP.clear();
    FServerIP.clear();
    // With nothing selected, the addresses stay empty and the current LastError is returned
    // unchanged.
    if (FRASConn.isEmpty() || !RasAvailable())
        return FLastError;
    QVariantMap active, ip4;
    if (!GetAll(FRASConn, kActive, active))
        return FLastError;
    const QString config = active.value(QStringLiteral("Ip4Config")).value<QDBusObjectPath>().path();
    // An Ip4Config of "/" means the connection has no IPv4 configuration yet; that counts as
    // success with empty addresses.
    if (config.isEmpty() || config == QLatin1String("/"))
        return FLastError = 0;
    if (!GetAll(config, kIp4, ip4))
        return FLastError;
    FClientIP = FirstAddress(ip4.value(QStringLiteral("AddressData")));
    // A point-to-point link without a gateway (many VPNs) has no other end to name: its own
    // address stands for the link.
    FServerIP = ip4.value(QStringLiteral("Gateway")).toString();
    if (FServerIP.isEmpty())
        FServerIP = FClientIP;
    return FLastError = 0;
}

int TRAS::HangUp()
{
    FConnectState = 0;
    // The error is cleared first, so the result reflects only the availability check and the
    // deactivation call.
    FLastError = 0;
    FStatusStr.clear();
    if (!FRASConn.isEmpty() && RasAvailable())
        Call(kPath, kManager, QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(FRASConn))});
    // The selection is dropped whether or not the deactivation succeeded.
    FRASConn.clear();
    return FLastError;
}

void TRAS::ResetConnection()
{
    // Clearing FRASConn before HangUp means no deactivation is sent: the selection and state are
    // forgotten while the connection stays up.
    FRASConn.clear();
    HangUp();
}

// Reads every configured connection's settings path and its "connection"/"id" name; a connection
// whose GetSettings fails is left out.
QList<TRAS::TConnection> TRAS::Entries()
{
    QList<TConnection> entries;
    QDBusMessage reply;
    if (!Call(kSettingsPath, kSettings, QStringLiteral("ListConnections"), {}, &reply) || reply.arguments().isEmpty())
        return entries;
    for (const QDBusObjectPath &path : Paths(reply.arguments().first())) {
        QDBusMessage settings;
        if (Call(path.path(), kSettingsConnection, QStringLiteral("GetSettings"), {}, &settings)
            && !settings.arguments().isEmpty())
            entries.append({path.path(), qdbus_cast<TSettings>(settings.arguments().first())
                                             .value(QStringLiteral("connection"))
                                             .value(QStringLiteral("id"))
                                             .toString()});
    }
    return entries;
}

QStringList TRAS::ListEntries()
{
    QStringList names;
    if (RasAvailable())
        for (const TConnection &entry : Entries())
            names << entry.Name;
    return names;
}

int TRAS::Dial(const QString &entry)
{
    if (!RasAvailable())
        return FLastError;
    FLastError = 0;
    QString path;
    for (const TConnection &e : Entries())
        if (e.Name == entry && path.isEmpty())
            path = e.Handle;
    if (path.isEmpty()) {
        // If listing the entries failed, its error is kept; only an entry that is truly missing
        // gets the "No connection named" message.
        if (FLastError == 0)
            Fail(ErrorService, QStringLiteral("No connection named ") + entry);
        return FLastError;
    }
    // The object path "/" for both the device and the specific object lets NetworkManager choose
    // them itself.
    const QVariant none = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    if (Call(kPath, kManager, QStringLiteral("ActivateConnection"), {QVariant::fromValue(QDBusObjectPath(path)), none, none}))
        FLastError = 0;
    return FLastError;
}

int TRAS::HangUpEntry(const QString &entry)
{
    if (!RasAvailable())
        return FLastError;
    bool found = false;
    // All active connections are searched, not only the dial-up kinds, and every one with the name
    // is deactivated; a failed deactivation leaves its error in LastError.
    for (const TConnection &c : ActiveConnections(false)) {
        if (c.Name != entry)
            continue;
        found = true;
        Call(kPath, kManager, QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(c.Handle))});
    }
    if (!found)
        Fail(ErrorService, entry + QStringLiteral(" is not connected"));
    return FLastError;
}
