#pragma once
#include "platform/lazytimer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSocketNotifier;
class TTlsChannel;

// Non-blocking IPv4/IPv6 stream socket driven by the event loop of the thread that owns it.
// Errors are kept as Windows Sockets numbers in LastError (0 = the last call succeeded;
// would-block is never an error). Notifications arrive as the On... callbacks. OnConnected
// also reports a connect that failed (IsConnected false, LastError set). A host with several
// addresses is tried address by address within one Connect; AddressText() names the one in use.
// Once connected the stream can be turned into TLS (StartTls): the handshake runs in the
// notifier loop and OnSecured reports its end; reads and writes then go through TLS.
class TMSocket : public QObject
{
public:
    using TEvent = std::function<void()>;

    explicit TMSocket(QObject *parent = nullptr);
    ~TMSocket() override;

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
    void SetLastError(int error) { FLastError = error; }
    bool IsConnected() const { return FConnected; }
    bool IsOpen() const { return FHandle >= 0; }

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
    // peerSpeaksFirst: the peer sends before it is sent anything, so the connect is reported
    // with its first bytes (or its close), and the handle is watched for reading alone.
    void Connect(bool peerSpeaksFirst = false);
    void Listen();
    void Accept(TMSocket *listener);
    qint64 SendBuffer(const char *data, qint64 length);
    qint64 SendUrgent(const char *data, qint64 length);
    qint64 ReceiveBuffer(char *buffer, qint64 size);
    QString GetLocalAddress() const;
    quint16 GetLocalPort() const;
    QString GetPeerAddress() const;
    bool IsIpv6() const;
    void Close();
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

    // TLS client on the connected stream, its certificate checked for peerName; resumeFrom offers
    // the session of another secured socket (servers tie data connections to the control one).
    void StartTls(const QString &peerName, const QString &trustFile, const TMSocket *resumeFrom = nullptr);
    bool TlsStarted() const { return FTls != nullptr; }
    bool IsSecure() const;
    QString TlsError() const { return FTlsError; }

    // One writable notification is delivered after each call (the socket is almost always
    // writable, so it is never watched unasked).
    void WantWritable();
    void StopCountdown();

    TEvent OnLookupDone, OnConnected, OnClosed, OnTimeOut, OnReadable, OnWritable, OnAccept, OnSecured;

    // Windows Sockets number for an errno value.
    static int MapErrno(int err);

protected:
    virtual void LookupFinished();

private:
    enum class TTlsStage { None, Handshake, Secure };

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
    bool FListening = false;
    bool FEndOfStream = false;
    QString FServer, FNumericAddress, FHostName;
    mutable QString FPeerAddress;   // GetPeerAddress of the current handle, once asked or known
    quint16 FPort = 0;
    int FTimeOutConnect = 30;
    int FTimeOutArp = 15;
    int FLastError = 0;
    int FRemaining = 0;
    quint64 FLookupId = 0;   // 0 = no lookup pending
    quint64 FLookupCounter = 0;
    QStringList FResolved;
    std::unique_ptr<TTlsChannel> FTls;
    TTlsStage FTlsStage = TTlsStage::None;
    QString FTlsError;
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
