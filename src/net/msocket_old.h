#pragma once
#include "platform/lazytimer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSocketNotifier;
class TProxyTunnel;
class TTlsChannel;

// Windows Sockets error number for a native errno (0 stays 0; 10035 means "would block").
int WsaErrorFromErrno(int errnum);

// The connect event's error when the proxy tunnel or TLS could not be set up (outside every
// Windows Sockets number); SetupError() says why in plain words.
constexpr quint16 kSetupFailed = 30000;

// A non-blocking TCP client socket that never blocks and never starts a thread of its own:
// lookup, connect, data, peer close and time-out each arrive on the GUI thread as one event.
// Socket readiness comes from QSocketNotifier and is turned into the events a Windows socket
// would post: connect (with its error), read, write (once after connect and after a send
// would have blocked), close (peer closed or reset). A host name with several addresses (IPv6
// and IPv4) is tried address by address within one connect; AddressText() names the one in use.
class Tmsocket_old : public QObject
{
public:
    using TNotifyEvent = std::function<void(Tmsocket_old *sender)>;

    // Socket events as the notification carries them.
    enum TSocketEvent { seRead = 1, seWrite = 2, seConnect = 16, seClose = 32 };

    // An established connection set aside between requests: the handle, the address it reached
    // and its TLS stream. Closed when dropped.
    struct TOpenConnection
    {
        TOpenConnection();
        TOpenConnection(TOpenConnection &&other) noexcept;
        TOpenConnection &operator=(TOpenConnection &&other) noexcept;
        ~TOpenConnection();
        bool Valid() const { return Handle != -1; }
        void Drop();   // closes it (close_notify first over TLS)

        int Handle = -1;
        int Family = 0;
        QString Address;
        std::unique_ptr<TTlsChannel> Tls;
        // The handle's read notifier, still armed, so that a connection changes hands without
        // the event loop dropping and adding its handle; null when there is none to hand over.
        QSocketNotifier *Watch = nullptr;
    };

    explicit Tmsocket_old(QObject *owner = nullptr);
    ~Tmsocket_old() override;

    QString Server() const { return FServer; }
    void SetServer(const QString &server);
    quint16 Port() const { return FPort; }
    void SetPort(quint16 port) { FPort = port; }
    int TimeOutConnect() const { return FTimeOutConnect; }
    void SetTimeOutConnect(int seconds) { FTimeOutConnect = seconds; }
    int TimeOutArp() const { return FTimeOutArp; }
    void SetTimeOutArp(int seconds) { FTimeOutArp = seconds; }
    bool IsConnected() const { return FIsConnected; }
    quint16 LastError() const { return FLastError; }

    bool Startup();
    void CreateSocket();
    void LookupHost(const QString &name);
    void SetAddress(const QString &dotted);
    void SetPortNumber(quint16 port);
    void UseResolvedAddress();
    QString AddressText() const;
    void Connect();
    void Close();
    // Hands over the connection without closing it and leaves this socket closed; an invalid
    // one when nothing may be handed over (not connected, a tunnel or TLS still being set up,
    // bytes already waiting in the TLS stream).
    TOpenConnection Detach();
    // Takes over a connection that Detach gave: connected at once, with no connect event.
    void Adopt(TOpenConnection connection);
    qint64 SendBuffer(const char *buffer, qint64 length);
    qint64 ReceiveBuffer(char *buffer, qint64 capacity);
    void StartCountdown(int seconds);
    // TLS to peerName (the name or address its certificate must be for) once connected; empty
    // peerName: plain TCP. trustFile: PEM certificates trusted besides the system's. Set before Connect.
    void SetTls(const QString &peerName, const QString &trustFile);
    // A CONNECT tunnel to host:port through the proxy this socket connects to, before TLS; empty host: none.
    void SetTunnel(const QString &host, quint16 port, const QString &user, const QString &password);
    QString SetupError() const { return FSetupError; }

    TNotifyEvent OnLookupDone;
    TNotifyEvent OnConnected;
    TNotifyEvent OnClosed;
    TNotifyEvent OnTimeOut;
    TNotifyEvent OnReadable;
    TNotifyEvent OnWritable;

protected:
    virtual void LookupDone();
    // Expires when this object is destroyed: handlers may free their sender.
    std::weak_ptr<void> LifeToken() const { return FLife; }

    QString DottedAddress;
    QString HostName;

private:
    // What stands between the TCP connection and the connect event.
    enum TStage { stDirect, stTunnel, stHandshake, stSecure };

    void StartSetup();
    void ReadTunnelAnswer();
    void StartTls();
    void ContinueHandshake();
    void SetupFailed(const QString &text);
    void Connected(int error);
    void SecureReadReady();
    void QueueSecureRead();
    void ResetStage();
    void HandleSocketEvent(TSocketEvent event, int error);
    void HandleLookup(quint64 task, int error, const QStringList &addresses);
    void ConnectCurrent();
    bool NextAddress();
    void CountdownTick();
    void ReadReady();
    void WriteReady();
    void StopNotifiers();
    // The write notifier is made the first time a write event is wanted: a kept connection
    // sends its small request at once and never needs one.
    void WantWrite(bool on);
    void Raise(const TNotifyEvent &event);

    std::shared_ptr<char> FLife;
    int FHandle = -1;
    quint64 FSocketId = 0;       // tells a new socket from an old one that had the same handle
    int FFamily = 0;
    QStringList FAddresses;      // numeric, tried in order by Connect
    qsizetype FAddressIndex = 0;
    quint16 FAddressPort = 0;    // host byte order
    bool FIsConnected = false;
    bool FConnecting = false;
    bool FStarted = false;
    QStringList FResolvedAddresses;
    quint64 FLookupTask = 0;     // 0: none pending
    quint64 FLastTask = 0;
    int FTimeOutConnect = 30;
    int FTimeOutArp = 15;
    int FCountdown = 0;
    TLazyTimer FCountdownTimer;   // lookup and connect only: most connections are kept ones
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
    QString FServer;
    quint16 FPort = 0;
    quint16 FLastError = 0;
    TStage FStage = stDirect;
    std::unique_ptr<TProxyTunnel> FTunnel;
    std::unique_ptr<TTlsChannel> FTls;
    bool FReadQueued = false;      // a SecureReadReady is posted
    bool FReadWantsWrite = false;  // TLS must write before it can read on
    QString FTlsPeer;
    QString FTrustFile;
    QString FTunnelHost;
    quint16 FTunnelPort = 0;
    QString FTunnelUser;
    QString FTunnelPassword;
    QString FSetupError;
};
