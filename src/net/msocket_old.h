#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

// Windows Sockets error number for a native errno (0 stays 0; 10035 means "would block").
int WsaErrorFromErrno(int errnum);

// A non-blocking TCP client socket that never blocks and never starts a thread of its own:
// lookup, connect, data, peer close and time-out each arrive on the GUI thread as one event.
// Socket readiness comes from QSocketNotifier and is turned into the events a Windows socket
// would post: connect (with its error), read, write (once after connect and after a send
// would have blocked), close (peer closed or reset).
class Tmsocket_old : public QObject
{
public:
    using TNotifyEvent = std::function<void(Tmsocket_old *sender)>;

    // Socket events as the notification carries them.
    enum TSocketEvent { seRead = 1, seWrite = 2, seConnect = 16, seClose = 32 };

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
    qint64 SendBuffer(const char *buffer, qint64 length);
    qint64 ReceiveBuffer(char *buffer, qint64 capacity);
    void StartCountdown(int seconds);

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
    void HandleSocketEvent(TSocketEvent event, int error);
    void HandleLookup(quint64 task, int error, quint32 ipv4);
    void CountdownTick();
    void ReadReady();
    void WriteReady();
    void StopNotifiers();
    void Raise(const TNotifyEvent &event);

    std::shared_ptr<char> FLife;
    int FHandle = -1;
    quint64 FSocketId = 0;       // tells a new socket from an old one that had the same handle
    quint32 FAddress = 0;        // host byte order
    quint16 FAddressPort = 0;    // host byte order
    bool FIsConnected = false;
    bool FConnecting = false;
    bool FStarted = false;
    quint32 FResolvedAddress = 0;
    quint64 FLookupTask = 0;     // 0: none pending
    quint64 FLastTask = 0;
    int FTimeOutConnect = 30;
    int FTimeOutArp = 15;
    int FCountdown = 0;
    QTimer *FCountdownTimer;
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
    QString FServer;
    quint16 FPort = 0;
    quint16 FLastError = 0;
};
