#pragma once
#include <netinet/in.h>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTimer;

// Non-blocking IPv4 stream socket driven by the event loop of the thread that owns it.
// Errors are kept as Windows Sockets numbers in LastError (0 = the last call succeeded;
// would-block is never an error). Notifications arrive as the On... callbacks. OnConnected
// also reports a connect that failed (IsConnected false, LastError set).
class TMSocket : public QObject
{
public:
    using TEvent = std::function<void()>;

    explicit TMSocket(QObject *parent = nullptr);
    ~TMSocket() override;

    // Trimmed; text that starts with a digit is a dotted address, anything else a host name.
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

    void CreateSocket();
    void RecreateSocket();
    void LookupHost(const QString &hostName);
    void UseResolvedAddress();
    void SetAddress(const QString &dotted);
    void SetPortNumber(quint16 port);
    QString AddressText() const;
    quint32 ResolvedAddress() const { return FResolved; }
    void SetResolvedAddress(quint32 ipv4) { FResolved = ipv4; }
    void Connect();
    void Listen();
    void Accept(TMSocket *listener);
    qint64 SendBuffer(const char *data, qint64 length);
    qint64 SendUrgent(const char *data, qint64 length);
    qint64 ReceiveBuffer(char *buffer, qint64 size);
    QString GetLocalAddress() const;
    quint16 GetLocalPort() const;
    QString GetPeerAddress() const;
    void Close();

    // One writable notification is delivered after each call (the socket is almost always
    // writable, so it is never watched unasked).
    void WantWritable();
    void StopCountdown();

    TEvent OnLookupDone, OnConnected, OnClosed, OnTimeOut, OnReadable, OnWritable, OnAccept;

    // Windows Sockets number for an errno value.
    static int MapErrno(int err);

protected:
    virtual void LookupFinished();

private:
    sockaddr_in SocketAddress() const;
    void StartCountdown(int seconds);
    void CountdownTick();
    void ReadActivated();
    void WriteActivated();
    void WatchHandle(bool listening);
    void ReleaseHandle();
    void PeerClosed();

    int FHandle = -1;
    quint32 FAddress = 0;   // host order
    quint16 FAddressPort = 0;
    bool FConnected = false;
    bool FConnecting = false;
    bool FListening = false;
    bool FEndOfStream = false;
    QString FServer, FNumericAddress, FHostName;
    quint16 FPort = 0;
    int FTimeOutConnect = 30;
    int FTimeOutArp = 15;
    int FLastError = 0;
    int FRemaining = 0;
    quint64 FLookupId = 0;   // 0 = no lookup pending
    quint64 FLookupCounter = 0;
    quint32 FResolved = 0;
    QTimer *FCountdown = nullptr;
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
};
