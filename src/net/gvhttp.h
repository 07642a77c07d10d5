#pragma once
#include "net/httpchunkdecoder.h"
#include "net/httpresponsehead.h"
#include "net/netsocket.h"
#include "net/winsockerror.h"
#include "platform/lazytimer.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class THttpConnectionPool;

// Kind of a socket or local-file failure handed to OnError.
enum TerrType {
    etWinsockNotInitialized,
    etNetworkDown,
    etInvalidAddress,
    etInvalidSocket,
    etInternal,
    etTimedOut,
    etOutOfSockets,
    etNetworkUnreachable,
    etAddressNotAvailable,
    etConnectionRefused,
    etGeneral,
    etConnectionAborted,
    etConnectionReset,
    etHostNotFound,
    etHostUnreachable,
    etUnknown,
    etLocalFile,
    etBadResponse,    // an answer that cannot be used as it stands (its text says why)
    etLocalDiffers,   // the bytes already on disk are not those of the remote file
    etSetup,   // the proxy tunnel or TLS (certificate check) failed; the text says why
};

// What an OnInfo call reports (5 is never produced).
enum TInfotype {
    itResolved = 0,
    itData = 1,
    itRequest = 2,
    itDisconnected = 3,
    itConnected = 4,
    itTimeOut = 6,
    itResolving = 7,
};

// The error type and text for a Windows Sockets error number (0 is no error).
TerrType ErrTypeOf(int code);
QString ErrTextOf(TerrType type, int code);

// One HTTP/1.0 GET per Get() over one connection, optionally through a proxy and from a byte
// offset, with the body written straight into Localfile. Retries, redirects and the resume policy
// belong to the owner, who learns everything through the On... events and accepts or refuses the
// body in OnHeader. Without Get() it serves as the program's URL parser.
//
// Bytes of the body that fall where Localfile already holds data are compared with the file,
// never written over it: the first difference ends the request with etLocalDiffers. So a resume
// overlap proves that the file on disk is the start of the remote one, and a complete file is
// only ever confirmed, never rewritten.
// An https:// URL is
// fetched over TLS with the certificate checked; through a proxy it goes in a CONNECT tunnel.
class TgvHTTP : public QObject
{
public:
    // remoteDate: none without a Last-Modified line; an invalid date when it could not be read.
    using THttpHeadEvt = std::function<void(TgvHTTP *sender, const QStringList &head, bool supportResume,
                                            qint64 remoteSize, bool &cont, THttpHeadType f, const QString &msg,
                                            const std::optional<QDateTime> &remoteDate)>;
    using TerrorEvt = std::function<void(TgvHTTP *sender, int code, const QString &errmsg, TerrType err)>;
    using THttpDone = std::function<void(TgvHTTP *sender, qint64 received)>;
    // For itData msg holds the body bytes (at most 8192, valid only during the call); else text.
    using TInfoEvt = std::function<void(TgvHTTP *sender, const QByteArray &msg, TInfotype info)>;
    using THttpNotify = std::function<void(TgvHTTP *sender)>;

    explicit TgvHTTP(QObject *owner = nullptr);
    ~TgvHTTP() override;

    QString Server() const { return FServer; }
    // Text that starts with a digit or is an IPv6 address is an address, anything else a host
    // name; empty text changes neither.
    void SetServer(const QString &server);
    quint16 Port() const { return FPort; }
    void SetPort(quint16 port) { FPort = port; }
    void SetTimeOutConnect(int seconds) { FSocket.SetTimeOutConnect(seconds); }
    void SetTimeOutArp(int seconds) { FSocket.SetTimeOutArp(seconds); }
    bool IsConnected() const { return FSocket.IsConnected(); }
    // The address connected to, or tried last.
    QString AddressText() const { return FSocket.AddressText(); }

    QString Url() const;
    void SetUrl(const QString &url);
    QString Filename() const;

    QString UserAgent() const;
    void SetUserAgent(const QString &agent) { FUserAgent = agent; }
    QString Referer() const;
    void SetReferer(const QString &referer) { FReferer = referer; }
    int TimeOutTransaction() const { return FTimeOutTransaction; }
    void SetTimeOutTransaction(int seconds);
    bool Busy() const { return FBusy; }
    // The head of the last answer (empty before one arrived).
    const THttpResponseHead &Head() const { return FHead; }

    bool Secure() const { return FSecure; }
    // Reaches the URL's server through a CONNECT tunnel of the HTTP proxy at proxy:port, which
    // becomes the address connected to; ProxyUsername and ProxyPassword authorise the tunnel.
    // SetUrl ends it.
    void UseTunnel(const QString &proxy, quint16 port);

    // Requests go out as HTTP/1.1 and a connection the server keeps open after a whole answer
    // waits in pool for the next request to the same server (direct connections only); null:
    // HTTP/1.0, one connection per request.
    void SetConnectionPool(THttpConnectionPool *pool) { FPool = pool; }
    // The current request went out on a connection kept from an earlier one.
    bool Reused() const { return FReused; }

    void Get(qint64 resumeFrom);
    // Ends the current request at once without events (connection, timer, local file, Busy):
    // what an owner needs before it follows a redirect with a new Get.
    void Abort();

    QString Username;
    QString Password;
    QString Document;   // the request target as the URL writes it: escapes are kept, never decoded
    QString ProxyUsername;
    QString ProxyPassword;
    QString Localfile;
    QString TrustFile;   // PEM certificates trusted besides the system's
    bool AddrIsProxy = false;
    bool Resume = true;
    bool InternalWrite = false;

    THttpHeadEvt OnHeader;
    THttpNotify OnBusy;
    TerrorEvt OnError;
    THttpDone OnTransferDone;
    TInfoEvt OnInfo;

private:
    void LookupDone();
    QString OriginServer() const { return FTunnelHost.isEmpty() ? Server() : FTunnelHost; }
    QByteArray BuildRequest(bool masked) const;
    // What a kept connection must match to serve this request; empty when none may serve it.
    QString PoolKey() const;
    // The request carries a password: the logged copy is built apart, masked.
    bool SendsCredentials() const
    {
        return (!Username.isEmpty() && !Password.isEmpty()) || (AddrIsProxy && !ProxyUsername.isEmpty() && !ProxyPassword.isEmpty());
    }
    bool TakePooledConnection();
    void OpenConnection();
    bool ReconnectIfStale();
    // After a whole answer: the connection waits in the pool when that is safe, else it closes.
    void ParkOrClose(bool exact);
    void SendRequest();
    void ReadResponse();
    bool HandleHead(const THttpResponseHead &head);
    bool HandleBody(QByteArrayView body);
    bool WriteLocal(QByteArrayView body);
    bool LocalFileComplete();
    void Complete();
    void EndWithError(TerrType type, const QString &text);
    void Finish();
    void TimeOut();
    void RestartTransactionTimer();
    bool ReportError();
    void RaiseError(int code, TerrType type, const QString &text);
    void RaiseInfo(TInfotype info, const QByteArray &msg);
    bool OpenLocalFile();
    qint64 LocalFileSize() const;   // -1 when it cannot be told
    bool SameOnDisk(QByteArrayView bytes) const;
    void CloseLocalFile();
    void SetLocalFileDate();
    // True while this object lives and still runs the request it ran when the guard was taken.
    struct TGuard {
        std::weak_ptr<void> Life;
        quint64 Request;
    };
    TGuard Guard() const { return {FLife, FRequest}; }
    bool Holds(const TGuard &guard) const { return !guard.Life.expired() && guard.Request == FRequest; }

    std::shared_ptr<char> FLife = std::make_shared<char>();   // expires with this object: handlers may free it
    TNetSocket FSocket;
    QString FServer;
    quint16 FPort = 80;
    QString FDotted;        // the address of FServer, given or looked up: later requests skip the lookup
    QString FHost;          // FServer when it is a host name
    quint64 FRequest = 0;   // counts Get and Abort calls
    THttpConnectionPool *FPool = nullptr;
    QString FPoolKey;       // PoolKey() as the current request began
    bool FReused = false;   // on a kept connection, and nothing of the answer has come yet
    bool FSecure = false;
    QString FTunnelHost;    // empty: no tunnel
    quint16 FTunnelPort = 0;
    bool FBusy = false;
    bool HeaderDone = false;
    bool FPartial = false;
    QByteArray FHeadText;   // the answer so far, while its head is incomplete
    THttpResponseHead FHead;
    THttpChunkDecoder FChunks;
    qint64 FWritePos = 0;     // file position of the next body byte
    qint64 FCompareEnd = 0;   // the file's size when opened: bytes before it are compared
    bool FCreatedFile = false;
    QStringList HeadLines;
    QString ErrText;
    TerrType ErrType = etUnknown;
    qint64 ResumeFrom = 0;
    qint64 ReceivedCount = 0;
    qint64 ExpectedLength = -2;
    std::optional<QDateTime> RemoteDate;
    int FTimeOutTransaction = 40;
    TLazyTimer TransactionTimer;   // restarted by every read
    QByteArray FReceiveBuffer;
    QString FReferer;
    QString FUserAgent;
    int FLocalFd = -1;   // the local file while the body goes in
};
