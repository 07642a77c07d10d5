#pragma once
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

class QDBusMessage;

// The dial-up component over NetworkManager: the "entries" are NetworkManager's connections,
// an active connection counts as dial-up when it is of a modem kind (mobile broadband, PPP,
// DSL) or when its name is one the user listed (a VPN, say). Stateful like the queue expects:
// list, select, ask status and addresses, hang up. Without NetworkManager on the bus every
// operation reports "not available" (LastError 1157). Calls block the GUI thread for at most
// CallTimeoutMs each.
class TRAS : public QObject
{
    Q_OBJECT
public:
    static constexpr int Connected = 8192;          // ConnectState of an activated connection
    static constexpr int ErrorInvalidHandle = 6;     // no connection to select
    static constexpr int ErrorNoConnection = 601;    // nothing selected
    static constexpr int ErrorBufferTooSmall = 603;  // more active connections than listed
    static constexpr int ErrorService = 1;           // NetworkManager refused; StatusStr says why
    static constexpr int ErrorNotAvailable = 1157;
    static constexpr int MaxListed = 4;
    static constexpr int CallTimeoutMs = 2000;

    struct TConnection
    {
        QString Handle;   // the object path of the active connection (of the entry, for entries)
        QString Name;
    };

    // busAddress: a private bus (tests); empty for the system bus.
    explicit TRAS(const QString &busAddress = QString(), QObject *parent = nullptr);
    ~TRAS() override;

    // Connection names that count as dial-up whatever their kind.
    void SetDialupNames(const QStringList &names) { FDialupNames = names; }

    bool RasAvailable();
    int ListConnections();
    QString FirstConnectionName();
    void SelectConnection(int position);
    int GetStatus();
    int GetAddresses();
    int HangUp();
    void ResetConnection();
    // The names of all configured connections.
    QStringList ListEntries();
    // Bring the named connection up / take it down (the scheduler's dial events).
    int Dial(const QString &entry);
    int HangUpEntry(const QString &entry);

    QString RASConn() const { return FRASConn; }
    int ConnectState() const { return FConnectState; }
    int LastError() const { return FLastError; }
    QString StatusStr() const { return FStatusStr; }
    QString CurConnName() const { return FCurConnName; }
    QString CurRASConn() const { return FCurRASConn; }
    int NumConns() const { return FNumConns; }
    QString ClientIP() const { return FClientIP; }
    QString ServerIP() const { return FServerIP; }
    const QList<TConnection> &Connections() const { return FConnections; }

signals:
    // NetworkManager's state or its set of active connections changed.
    void OnStateChanged();

private slots:
    void NetworkChanged(const QDBusMessage &message);

private:
    bool Fail(int code, const QString &text);
    // An org.freedesktop.DBus.Properties call; false with LastError set on failure.
    bool GetAll(const QString &path, const QString &interface, QVariantMap &properties);
    bool Call(const QString &path, const QString &interface, const QString &method, const QVariantList &args,
              QDBusMessage *reply = nullptr);
    QList<TConnection> ActiveConnections(bool dialupOnly);
    // The configured connections: settings object path and name.
    QList<TConnection> Entries();
    bool Dialup(const QVariantMap &active) const;

    QString FBusName;
    QDBusConnection FBus;
    QStringList FDialupNames;

    QString FRASConn;
    int FConnectState = 0;
    int FLastError = 0;
    QString FStatusStr;
    QString FCurConnName;
    QString FCurRASConn;
    int FNumConns = 0;
    QString FClientIP, FServerIP;
    QList<TConnection> FConnections;
};
