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

// Non-blocking IPv4/IPv6 stream socket driven by the event loop of the thread that owns it; it
// never blocks and starts no thread of its own. Notifications arrive as the On... callbacks.
//
// Errors are the system's own: LastError() is an errno value (0 = the last call succeeded;
// would-block is never an error), Fault() says where a failure came from and ErrorText() says
// it in words. A closed socket answers every call with EBADF.
//
// A host with several addresses is tried address by address within one Connect; AddressText()
// names the one in use. OnConnected also reports a connect that failed (IsConnected false,
// LastError set). A proxy tunnel (SetTunnel) and TLS (SetTls) may be set up on the way: then
// OnConnected comes once both stand, or reports why they could not (Fault() == Setup).
// A connected stream can also be turned into TLS later (StartTls): the handshake runs in the
// notifier loop and OnSecured reports its end; reads and writes then go through TLS.
class TNetSocket : public QObject
{
public:
    using TEvent = std::function<void()>;

    enum class TFault {
        None,
        System,   // LastError() is an errno value
        Lookup,   // the name lookup failed; LastError() is the resolver's code (getaddrinfo's)
        Setup,    // the proxy tunnel or the TLS set up before OnConnected failed
    };

    // A connected stream set aside between uses: the handle, the address it reached and its
    // TLS state. Closed when dropped.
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

    explicit TNetSocket(QObject *parent = nullptr);
    ~TNetSocket() override;

    // Trimmed; text that starts with a digit or is an IPv6 address is numeric, anything else a host name.
    void SetServer(const QString &server);
    QString Server() const { return FServer; }
    QString NumericAddress() const { return FNumericAddress; }
    QString HostName() const { return FHostName; }
    quint16 Port() const { return FPort; }
    void SetPort(quint16 port) { FPort = port; }
    int TimeOutConnect() const { return FTimeOutConnect; }
    void SetTimeOutConnect(int seconds) { FTimeOutConnect = seconds; }
    int TimeOutArp() const { return FTimeOutArp; }
    void SetTimeOutArp(int seconds) { FTimeOutArp = seconds; }
    int LastError() const { return FLastError; }
    // An errno value (0 clears the error).
    void SetLastError(int error);
    TFault Fault() const { return FFault; }
    QString ErrorText() const;
    bool IsConnected() const { return FConnected; }
    bool IsOpen() const { return FHandle >= 0; }
    // The stream ended without TLS close_notify: what came before may be cut short.
    bool CutShort() const { return FCutShort; }

    static bool IsNumeric(const QString &server);
    void CreateSocket();
    void RecreateSocket();
    void LookupHost(const QString &hostName);
    void UseResolvedAddress();
    // One numeric address (IPv4 or IPv6) for Connect or Listen.
    void SetAddress(const QString &numeric);
    void SetPortNumber(quint16 port);
    QString AddressText() const;
    QStringList ResolvedAddresses() const { return FResolved; }
    // A CONNECT tunnel to host:port through the proxy connected to, set up before OnConnected;
    // empty host: none.
    void SetTunnel(const QString &host, quint16 port, const QString &user, const QString &password);
    // TLS to peerName (the name or address its certificate must be for), set up before
    // OnConnected; empty peerName: plain. trustFile: PEM certificates trusted besides the system's.
    void SetTls(const QString &peerName, const QString &trustFile);
    // peerSpeaksFirst: the peer sends before it is sent anything, so the connect is reported
    // with its first bytes (or its close), and the handle is watched for reading alone.
    void Connect(bool peerSpeaksFirst = false);
    void Listen();
    void Accept(TNetSocket *listener);
    qint64 SendBuffer(const char *data, qint64 length);
    qint64 SendUrgent(const char *data, qint64 length);
    qint64 ReceiveBuffer(char *buffer, qint64 size);
    QString GetLocalAddress() const;
    quint16 GetLocalPort() const;
    QString GetPeerAddress() const;
    bool IsIpv6() const;
    // Ends the connection and raises OnClosed; a secured stream is ended politely in the background.
    void Close();
    // Ends the connection at once and raises nothing: close_notify goes out if the socket takes
    // it now, and nothing more of the peer is waited for.
    void CloseSilently();
    // Gives up the connected stream without closing it: this socket is left closed and raises no
    // close event. -1 when there is none to give (not connected; TLS on it and tls null, or its
    // TLS not settled: handshaking, ended, or bytes waiting inside it). The handle's read notifier
    // goes with it, still armed, into *watch (null when it is not armed): the event loop keeps
    // watching the handle as it changes hands. The TLS state of a secured stream goes into *tls
    // (owned by the caller; null for a plain stream).
    int DetachHandle(QSocketNotifier **watch, TTlsChannel **tls = nullptr);
    // Takes over a connected stream another socket gave up, with its armed read notifier when
    // there is one and its TLS state when it is secured (both then owned here): connected at once,
    // with no connect event; address is the peer's, as AddressText() names it.
    void AdoptHandle(int handle, int family, const QString &address, QSocketNotifier *watch, TTlsChannel *tls = nullptr);
    // The same as one value: an invalid one (and this socket closed silently) when nothing may be
    // handed over.
    TOpenConnection Detach();
    void Adopt(TOpenConnection connection);

    // TLS client on the connected stream, its certificate checked for peerName; resumeFrom offers
    // the session of another secured socket (servers tie data connections to the control one).
    void StartTls(const QString &peerName, const QString &trustFile, const TNetSocket *resumeFrom = nullptr);
    bool TlsStarted() const { return FTls != nullptr; }
    bool IsSecure() const;
    QString TlsError() const { return FTlsError; }

    // One writable notification is delivered after each call (the socket is almost always
    // writable, so it is never watched unasked).
    void WantWritable();
    void StopCountdown();

    TEvent OnLookupDone, OnConnected, OnClosed, OnTimeOut, OnReadable, OnWritable, OnAccept, OnSecured;

private:
    enum class TTlsStage { None, Handshake, Secure };

    void Fail(TFault fault, int error);
    void SystemError(int error) { Fail(TFault::System, error); }
    void CreateSocketFor(int family);
    void ConnectCurrent();
    bool NextAddress();
    void StartCountdown(int seconds);
    void CountdownTick();
    void ReadActivated();
    void DeliverReadable();
    void QueueRead();
    void ContinueHandshake();
    void EndHandshake(const QString &error);
    void WriteActivated();
    void ConnectDone();
    void StartSetup();
    void ContinueSetup();
    void SetupFailed(const QString &text);
    void SetupDone(TFault fault, int error);
    QSocketNotifier *Notifier(bool read);
    void WatchHandle(bool read);
    void ReleaseHandle();
    void PeerClosed();

    int FHandle = -1;
    int FFamily = 0;
    QStringList FAddresses;   // numeric, tried in order by Connect
    qsizetype FAddressIndex = 0;
    mutable QString FAddressText;             // AddressText() of the address at
    mutable qsizetype FAddressTextIndex = -1; // this index (-1: none yet)
    quint16 FAddressPort = 0;
    bool FConnected = false;
    bool FConnecting = false;
    bool FConnectByRead = false;   // the connect under way completes with the peer's first bytes
    bool FInSetup = false;         // connected; the tunnel or TLS of SetTunnel/SetTls is under way
    bool FListening = false;
    bool FEndOfStream = false;
    bool FCutShort = false;
    QString FServer, FNumericAddress, FHostName;
    mutable QString FPeerAddress;   // GetPeerAddress of the current handle, once asked or known
    quint16 FPort = 0;
    int FTimeOutConnect = 30;
    int FTimeOutArp = 15;
    int FLastError = 0;
    TFault FFault = TFault::None;
    QString FSetupError;
    int FRemaining = 0;
    quint64 FLookupId = 0;   // 0 = no lookup pending
    quint64 FLookupCounter = 0;
    QStringList FResolved;
    std::unique_ptr<TTlsChannel> FTls;
    TTlsStage FTlsStage = TTlsStage::None;
    QString FTlsError;
    std::unique_ptr<TProxyTunnel> FTunnel;   // while its answer is awaited
    QString FTunnelHost;
    quint16 FTunnelPort = 0;
    QString FTunnelUser, FTunnelPassword;
    QString FTlsPeer, FTrustFile;   // SetTls
    bool FReadQueued = false;      // a DeliverReadable is posted
    bool FReadWantsWrite = false;  // TLS must write before it can read on
    bool FInRead = false;          // a read handler runs
    bool FReadHeld = false;        // the read watch is off until that handler is back
    quint64 FGeneration = 0;       // counts the handles let go: a handler knows when its own went
    TLazyTimer FCountdown;   // ticks each second while a time-out runs
    // Made when first needed and kept for the next handles: pointing a notifier that is off at
    // another handle costs the event loop nothing, while each one armed or disarmed wakes it.
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
};
