#include "net/gvhttp.h"

#include "net/base64.h"
#include "net/httpconnectionpool.h"
#include "net/url.h"
#include "platform/clock.h"
#include "platform/sockaddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr qint64 kBlockSize = 8192;            // largest itData block the owner gets
constexpr qint64 kReadSize = 256 * 1024;       // one socket read once a read filled the first buffer
constexpr qint64 kFirstReadSize = 16 * 1024;   // most answers of small files fit; no large block per request
constexpr int kReadsPerEvent = 8;              // then back to the event loop, so timers still run

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The characters servers choke on in a request target or a Referer.
bool IsSpecial(char c)
{
    switch (c) {
    case ' ': case '"': case '#': case '<': case '>': case '{': case '}': case '|':
    case '\\': case '^': case '~': case '[': case ']': case ',':
        return true;
    default:
        return false;
    }
}

// Percent-encodes what must not stand raw in a request head. Control characters (CR and LF
// above all) always are: they would split the request. The document and the Referer also get
// the characters servers choke on, every non-ASCII byte and a "%" that starts no escape; an
// escape the URL already holds goes out as it stands, never decoded.
QByteArray EscapeHeadText(const QString &text, bool document)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    const auto escaped = [&](qsizetype i) {
        const char c = bytes[i];
        const uchar u = uchar(c);
        if (u < 0x20 || u == 0x7F)
            return true;
        if (!document)
            return false;
        if (c == '%')   // a lone "%": one that starts no escape
            return !(i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2]));
        return u >= 0x80 || IsSpecial(c);
    };
    qsizetype first = 0;
    while (first < bytes.size() && !escaped(first))
        ++first;
    if (first == bytes.size())
        return bytes;   // the usual case: nothing to escape
    QByteArray out = bytes.first(first);
    out.reserve(bytes.size() + 16);
    for (qsizetype i = first; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const uchar u = uchar(c);
        if (escaped(i)) {
            out.append('%');
            out.append(digits[u >> 4]);
            out.append(digits[u & 15]);
        } else {
            out.append(c);
        }
    }
    return out;
}

// "host" or "host:port" for the Host header: the port only when it is not HTTP's own; an IPv6
// address in brackets.
QByteArray HostHeader(const QString &server, quint16 port, bool secure)
{
    const QByteArray host = EscapeHeadText(UrlHost(server), false);
    return port == (secure ? 443 : 80) ? host : host + ':' + QByteArray::number(port);
}

bool InFileDateRange(const QDateTime &date)
{
    return date.isValid() && date.date().year() >= 1980 && date.date().year() <= 2107;
}
} // namespace

TerrType ErrTypeOf(int code)
{
    switch (code) {
    case 10093: return etWinsockNotInitialized;
    case 10050: return etNetworkDown;
    case 10013: return etInvalidAddress;
    case 10038: return etInvalidSocket;
    case 10004: case 10014: case 10022: case 10036: case 10040: case 10045:
    case 10047: case 10048: case 10056: case 10057: case 10058: return etInternal;
    case 10060: return etTimedOut;
    case 10024: return etOutOfSockets;
    case 10051: return etNetworkUnreachable;
    case 10049: return etAddressNotAvailable;
    case 10061: return etConnectionRefused;
    case 10052: case 10055: return etGeneral;
    case 10053: return etConnectionAborted;
    case 10054: return etConnectionReset;
    case 11001: case 11002: case 11003: case 11004: return etHostNotFound;
    case 10065: return etHostUnreachable;
    default: return etUnknown;
    }
}

QString ErrTextOf(TerrType type, int code)
{
    switch (type) {
    case etWinsockNotInitialized: return QStringLiteral("Winsock not initialized");
    case etNetworkDown: return QStringLiteral("Network is down");
    case etInvalidAddress: return QStringLiteral("Invalid address specified");
    case etInvalidSocket: return QStringLiteral("Invalid socket specified (it is usually not a real error)");
    case etInternal:
        return QStringLiteral("Unexpected internal error in component (Winsock Error Code: %1)").arg(code);
    case etTimedOut: return QStringLiteral("Connection timed out");
    case etOutOfSockets: return QStringLiteral("Out of sockets");
    case etNetworkUnreachable: return QStringLiteral("Network unreachable");
    case etAddressNotAvailable: return QStringLiteral("Address not available");
    case etConnectionRefused: return QStringLiteral("Connection refused");
    case etGeneral: return QStringLiteral("General Winsock Error");
    case etConnectionAborted: return QStringLiteral("Connection aborted due to timeout or other failure");
    case etConnectionReset: return QStringLiteral("Connection reset by peer");
    case etHostNotFound: return QStringLiteral("Host not found");
    case etHostUnreachable: return QStringLiteral("Host Unreachable");
    case etUnknown: return QStringLiteral("Unknown Error");
    case etLocalFile: case etBadResponse: case etLocalDiffers: break;   // the caller builds the text
    case etSetup: break;       // the socket's ErrorText() says why
    }
    return QString();
}

TgvHTTP::TgvHTTP(QObject *owner)
    : QObject(owner)
    , TransactionTimer([this] { TimeOut(); })
    , FReceiveBuffer(kFirstReadSize, Qt::Uninitialized)
{
    SetTimeOutTransaction(40);
    FSocket.OnLookupDone = [this] { LookupDone(); };
    FSocket.OnConnected = [this] {
        FSocket.StopCountdown();   // it guards lookup and connect only: the transaction timer takes over
        SendRequest();
    };
    FSocket.OnClosed = [this] { Finish(); };
    FSocket.OnReadable = [this] { ReadResponse(); };
    FSocket.OnTimeOut = [this] {
        FSocket.CloseSilently();
        TimeOut();
    };
}

void TgvHTTP::SetServer(const QString &server)
{
    FServer = server;
    if (server.isEmpty())
        return;
    if (TNetSocket::IsNumeric(server)) {
        FDotted = server;
        FHost.clear();
    } else {
        FHost = server;
        FDotted.clear();
    }
}

TgvHTTP::~TgvHTTP()
{
    CloseLocalFile();
}

QString TgvHTTP::Url() const
{
    TUrl url;
    url.Secure = FSecure;
    url.Server = OriginServer();
    url.Port = FTunnelHost.isEmpty() ? Port() : FTunnelPort;
    url.Document = Document;
    url.Username = Username;
    url.Password = Password;
    return url.Url();
}

void TgvHTTP::SetUrl(const QString &text)
{
    const TUrl url(text);
    FSecure = url.Secure;
    FTunnelHost.clear();
    SetServer(url.Server);
    SetPort(url.Port);
    Document = url.RawDocument;
    Username = url.Username;
    Password = url.Password;
}

QString TgvHTTP::Filename() const
{
    TUrl url;
    url.Server = Server();
    url.RawDocument = Document;
    return url.Filename();
}

QString TgvHTTP::UserAgent() const
{
    if (!FUserAgent.isEmpty())
        return FUserAgent;
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("VEL/") + (version.isEmpty() ? QStringLiteral("2.2") : version) + QStringLiteral(" (Linux)");
}

QString TgvHTTP::Referer() const
{
    return FReferer;
}

void TgvHTTP::SetTimeOutTransaction(int seconds)
{
    FTimeOutTransaction = seconds;
    TransactionTimer.setInterval(TClock::Ms(qint64(seconds) * 1000));
}

void TgvHTTP::UseTunnel(const QString &proxy, quint16 port)
{
    FTunnelHost = Server();
    FTunnelPort = Port();
    SetServer(proxy);
    SetPort(port);
}

void TgvHTTP::Get(qint64 resumeFrom)
{
    if (FBusy) {
        if (OnBusy)
            OnBusy(this);
        return;
    }
    ++FRequest;
    ExpectedLength = -2;
    HeaderDone = false;
    FHeadText.clear();
    FHead = THttpResponseHead();
    RemoteDate.reset();
    FSocket.CloseSilently();   // also a socket left over from a failed connect, so a fresh one is created
    ReceivedCount = 0;
    FBusy = true;
    ResumeFrom = qMax<qint64>(0, resumeFrom);
    FSocket.SetTls(FSecure ? OriginServer() : QString(), TrustFile);
    FSocket.SetTunnel(FTunnelHost, FTunnelPort, ProxyUsername, ProxyPassword);
    FPoolKey = PoolKey();
    FReused = false;
    if (!TakePooledConnection())
        OpenConnection();
}

void TgvHTTP::OpenConnection()
{
    FSocket.CreateSocket();
    if (ReportError())
        return;
    const TGuard guard = Guard();
    RaiseInfo(itResolving, FHost.toUtf8());
    if (!Holds(guard))
        return;
    if (!FDotted.isEmpty()) {
        // Like inet_addr: text that is no address yields the unusable broadcast address.
        FSocket.SetAddress(TSockAddress::FromText(FDotted, 0).Valid() ? FDotted : QStringLiteral("255.255.255.255"));
        FSocket.SetPortNumber(Port());
        FSocket.Connect();
    } else {
        FSocket.LookupHost(FHost);
    }
    ReportError();
}

QString TgvHTTP::PoolKey() const
{
    // Only a direct connection is kept: through a proxy, who answers is not the server named.
    if (!FPool || AddrIsProxy || !FTunnelHost.isEmpty())
        return QString();
    const QString key = (FSecure ? QStringLiteral("https://") : QStringLiteral("http://")) + Server().toLower()
                      + QLatin1Char(':') + QString::number(Port());
    return FSecure ? key + QLatin1Char(' ') + TrustFile : key;
}

bool TgvHTTP::TakePooledConnection()
{
    if (FPoolKey.isEmpty())
        return false;
    TNetSocket::TOpenConnection connection = FPool->Take(FPoolKey);
    if (!connection.Valid())
        return false;
    FSocket.Adopt(std::move(connection));
    FReused = true;
    // As after a connect, the request goes out from the loop, never within Get.
    const TGuard guard = Guard();
    QMetaObject::invokeMethod(this, [this, guard] {
        if (Holds(guard))
            SendRequest();
    }, Qt::QueuedConnection);
    return true;
}

// The server may close a kept connection just as the next request goes out on it: failing before
// any byte of the answer, the request goes again on a new connection, once.
bool TgvHTTP::ReconnectIfStale()
{
    if (!FReused || HeaderDone || !FHeadText.isEmpty())
        return false;
    FReused = false;
    TransactionTimer.stop();
    FSocket.CloseSilently();
    OpenConnection();
    return true;
}

void TgvHTTP::ParkOrClose(bool exact)
{
    if (FPoolKey.isEmpty() || !exact || !FHead.KeepAlive) {
        FSocket.CloseSilently();
        return;
    }
    FPool->Put(FPoolKey, FSocket.Detach());   // Detach closes what it may not hand over
}

void TgvHTTP::Abort()
{
    ++FRequest;
    TransactionTimer.stop();
    FSocket.CloseSilently();
    CloseLocalFile();
    HeaderDone = false;
    FHeadText.clear();
    ExpectedLength = -2;
    FBusy = false;
}

void TgvHTTP::LookupDone()
{
    if (ReportError())
        return;
    FSocket.UseResolvedAddress();
    FSocket.SetPortNumber(Port());
    FDotted = FSocket.AddressText();   // later requests to this Server skip the lookup
    const TGuard guard = Guard();
    RaiseInfo(itResolved, FDotted.toLatin1());
    if (!Holds(guard))
        return;
    FSocket.Connect();
    ReportError();
}

// masked: credentials as asterisks of the same length, for the itRequest text the owner logs.
QByteArray TgvHTTP::BuildRequest(bool masked) const
{
    const auto credentials = [masked](const QString &user, const QString &pass) {
        const QByteArray encoded = Base64Encode(user + QLatin1Char(':') + pass).toLatin1();
        return masked ? QByteArray(encoded.size(), '*') : encoded;
    };
    QByteArray document = EscapeHeadText(Document, true);
    if (AddrIsProxy && document.size() > 1 && document.startsWith('/'))
        document.remove(0, 1);
    QByteArray host;
    if (AddrIsProxy) {
        const TUrl target(Document.mid(1));
        host = HostHeader(target.Server, target.Port, target.Secure);
    } else {
        host = HostHeader(OriginServer(), FTunnelHost.isEmpty() ? Port() : FTunnelPort, FSecure);
    }

    // One buffer, each piece appended in place.
    QByteArray request;
    request.reserve(256 + document.size() + host.size() + FReferer.size() * 3);
    const auto line = [&request](const char *name, QByteArrayView value) {
        request.append(name).append(value).append("\r\n");
    };
    request.append("GET ").append(document).append(FPoolKey.isEmpty() ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    if (!Username.isEmpty() && !Password.isEmpty())
        line("Authorization: Basic ", credentials(Username, Password));
    if (AddrIsProxy && !ProxyUsername.isEmpty() && !ProxyPassword.isEmpty())
        line("Proxy-Authorization: Basic ", credentials(ProxyUsername, ProxyPassword));
    line("User-Agent: ", EscapeHeadText(UserAgent(), false));
    request.append("Accept: */*\r\n");
    if (Resume)
        request.append("Range: bytes=").append(QByteArray::number(ResumeFrom)).append("-\r\n");
    line("Host: ", host);
    // no page led here unless the user names one: nothing made up goes to every server
    if (!FReferer.isEmpty())
        line("Referer: ", EscapeHeadText(FReferer, true));
    request += "\r\n";
    return request;
}

void TgvHTTP::SendRequest()
{
    if (ReportError())
        return;
    ExpectedLength = -2;
    const TGuard guard = Guard();
    RaiseInfo(itConnected, Server().toUtf8());
    if (!Holds(guard))
        return;
    const QByteArray request = BuildRequest(false);
    if (FTimeOutTransaction != 0)
        TransactionTimer.start();
    if (FSocket.LastError() != 0)
        return;
    RaiseInfo(itRequest, SendsCredentials() ? BuildRequest(true) : request);
    if (!Holds(guard))
        return;
    for (qint64 sent = 0; sent < request.size();) {
        sent += FSocket.SendBuffer(request.constData() + sent, request.size() - sent);
        if (ReportError())
            return;
    }
}

void TgvHTTP::ReadResponse()
{
    RestartTransactionTimer();
    if (ReportError())
        return;
    const TGuard guard = Guard();
    for (int round = 0; round < kReadsPerEvent; ++round) {
        const qint64 n = FSocket.ReceiveBuffer(FReceiveBuffer.data(), FReceiveBuffer.size());
        if (n == FReceiveBuffer.size() && n < kReadSize)
            FReceiveBuffer.resize(kReadSize);   // a large body: bigger reads from the next one on
        if (FSocket.LastError() == EBADF) {
            RaiseInfo(itDisconnected, QByteArray());
            if (!Holds(guard))
                return;
        }
        if (ReportError() || n == 0)
            return;   // n == 0: drained (or the peer closed: its close event follows)
        FReused = false;   // the answer has begun: no second try from here on
        const QByteArrayView block(FReceiveBuffer.constData(), n);
        if (HeaderDone) {
            if (!HandleBody(block))
                return;
            continue;
        }
        // A head may come in several pieces: collect it up to its blank line, within a limit.
        // One that came whole is read where it lies.
        QByteArrayView text = block;
        QByteArray collected;
        if (!FHeadText.isEmpty()) {
            FHeadText.append(block);
            collected = std::exchange(FHeadText, QByteArray());
            text = collected;
        }
        THttpResponseHead head = THttpResponseHead::Parse(text.first(qMin(text.size(), THttpResponseHead::MaxSize)));
        // Interim answers (100 Continue, 103 Early Hints...) come before the real one, which
        // is the first that is not 1xx; they carry no body and are passed over.
        while (head.Interim()) {
            text = text.sliced(head.Size);
            head = THttpResponseHead::Parse(text.first(qMin(text.size(), THttpResponseHead::MaxSize)));
        }
        if (head.Size == 0 && text.size() < THttpResponseHead::MaxSize && !text.contains('\0')) {
            FHeadText = text.toByteArray();
            continue;
        }
        if (head.Size == 0 && text.size() >= THttpResponseHead::MaxSize) {
            EndWithError(etBadResponse, QStringLiteral("Response head too large"));
            return;
        }
        if (!HandleHead(head) || !HandleBody(text.sliced(head.Size)))
            return;
    }
}

bool TgvHTTP::HandleHead(const THttpResponseHead &head)
{
    ExpectedLength = -1;
    FPartial = false;
    FHead = head;
    HeadLines = head.Lines;
    const TGuard guard = Guard();
    if (!head.Complete()) {
        FSocket.CloseSilently();
        HeaderDone = false;
        RaiseInfo(itDisconnected, QByteArray());
        return false;
    }
    RemoteDate.reset();
    bool cont = false;
    if (head.Valid) {
        HeaderDone = true;
        FPartial = head.Partial;
        ExpectedLength = head.ContentLength;
        RemoteDate = head.LastModified;
        FChunks = THttpChunkDecoder();
        if (OnHeader) {
            const THttpHeadEvt handler = OnHeader;
            handler(this, HeadLines, FPartial, ExpectedLength, cont, head.HeadType, head.Reason, RemoteDate);
            if (!Holds(guard))
                return false;
        }
    }
    // A part of the file is only of use where it was asked for: elsewhere it would shift the file.
    if (cont && FPartial && head.RangeFirst != ResumeFrom) {
        EndWithError(etBadResponse, QStringLiteral("The answer's Content-Range does not start at the requested byte %1")
                                        .arg(ResumeFrom));
        return false;
    }
    // A first line that is not "HTTP/..." is refused like an unwanted head: nothing is written.
    if (cont)
        return true;
    ExpectedLength = -2;
    if (ReportError())
        return false;
    if (IsConnected()) {
        FSocket.CloseSilently();
        HeaderDone = false;
        RaiseInfo(itDisconnected, QByteArray());
        if (Holds(guard))
            TransactionTimer.stop();
    }
    return false;
}

bool TgvHTTP::HandleBody(QByteArrayView body)
{
    if (ReportError())
        return false;
    const TGuard guard = Guard();
    QByteArray decoded;
    if (FHead.Chunked) {
        if (!FChunks.Feed(body, decoded)) {
            EndWithError(etBadResponse, FChunks.TooLong() ? QStringLiteral("Chunk extension or trailer too large")
                                                          : QStringLiteral("The answer's chunked body is malformed"));
            return false;
        }
        body = decoded;
    }
    // Bytes past the announced length are no part of the file.
    qsizetype excess = 0;
    if (!FHead.Chunked && ExpectedLength >= 0 && ReceivedCount + body.size() > ExpectedLength) {
        const qsizetype keep = qsizetype(qMax<qint64>(0, ExpectedLength - ReceivedCount));
        excess = body.size() - keep;
        body = body.first(keep);
    }
    qint64 offset = 0;
    do {
        const qint64 n = qMin(kBlockSize, body.size() - offset);
        RaiseInfo(itData, QByteArray::fromRawData(body.constData() + offset, n));
        if (!Holds(guard))
            return false;
        offset += n;
    } while (offset < body.size());

    if (HeaderDone && InternalWrite && !body.isEmpty() && !WriteLocal(body))
        return false;
    ReceivedCount += body.size();
    const bool complete = FHead.Chunked ? FChunks.Done() : ExpectedLength != -1 && ReceivedCount >= ExpectedLength;
    if (complete && OnTransferDone) {
        const bool exact = FHead.Chunked ? FChunks.Excess() == 0 : excess == 0;
        ExpectedLength = -2;
        ParkOrClose(exact);
        HeaderDone = false;
        Complete();
        return false;
    }
    return true;
}

// Compares what overlaps the file's old bytes and writes the rest after them.
bool TgvHTTP::WriteLocal(QByteArrayView body)
{
    if (FLocalFd < 0 && !OpenLocalFile())
        return false;
    if (FWritePos < FCompareEnd) {
        const qsizetype n = qsizetype(qMin<qint64>(body.size(), FCompareEnd - FWritePos));
        if (!SameOnDisk(body.first(n))) {
            EndWithError(etLocalDiffers, QStringLiteral("The bytes of %1 from byte %2 on are not those of the remote file")
                                             .arg(Localfile).arg(FWritePos));
            return false;
        }
        FWritePos += n;
        body = body.sliced(n);
    }
    while (!body.isEmpty()) {
        // A short write is retried once more, so that the system's reason for it comes out.
        const ssize_t written = ::pwrite(FLocalFd, body.constData(), size_t(body.size()), FWritePos);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const QString text = qt_error_string(written < 0 ? errno : ENOSPC) + QStringLiteral(" while writing ") + Localfile;
            const bool remove = FCreatedFile && LocalFileSize() == 0;
            CloseLocalFile();
            if (remove)
                QFile::remove(Localfile);   // a failed attempt leaves no empty file of its own
            EndWithError(etLocalFile, text);
            return false;
        }
        FWritePos += written;
        body = body.sliced(written);
    }
    return true;
}

// A finished body must account for the whole file: a local file longer than the remote one is
// not that file. A body that wrote nothing (an empty one) still leaves its file.
bool TgvHTTP::LocalFileComplete()
{
    if (FLocalFd < 0 && !OpenLocalFile())
        return false;
    const qint64 remoteSize = FPartial && FHead.RangeTotal >= 0 ? FHead.RangeTotal : FWritePos;
    if (LocalFileSize() > remoteSize) {
        EndWithError(etLocalDiffers, QStringLiteral("%1 is longer than the remote file").arg(Localfile));
        return false;
    }
    SetLocalFileDate();
    CloseLocalFile();
    return true;
}

void TgvHTTP::Complete()
{
    if (InternalWrite && !LocalFileComplete())   // which dates the file on its way
        return;
    if (!InternalWrite)
        SetLocalFileDate();
    const THttpDone handler = OnTransferDone;
    handler(this, ReceivedCount);
}

// Ends the request at once for a reason of its own: the owner hears "Disconnected", then why.
void TgvHTTP::EndWithError(TerrType type, const QString &text)
{
    CloseLocalFile();
    FSocket.CloseSilently();
    ExpectedLength = -2;
    const TGuard guard = Guard();
    RaiseInfo(itDisconnected, QByteArray());
    if (Holds(guard))
        RaiseError(0, type, text);
}

void TgvHTTP::Finish()
{
    if (ReconnectIfStale())
        return;
    TransactionTimer.stop();
    FBusy = false;
    // A reset is no end of the body: only an orderly close completes a body of unknown length.
    const bool done = ExpectedLength == -1 && !FHead.Chunked && FSocket.LastError() == 0 && !FSocket.CutShort() && OnTransferDone;
    if (done && InternalWrite && !LocalFileComplete())
        return;
    CloseLocalFile();
    const TGuard guard = Guard();
    RaiseInfo(itDisconnected, QByteArray());
    if (!Holds(guard))
        return;
    if (done) {
        if (!InternalWrite)
            SetLocalFileDate();
        const THttpDone handler = OnTransferDone;
        handler(this, ReceivedCount);
    }
}

void TgvHTTP::TimeOut()
{
    CloseLocalFile();
    RaiseInfo(itTimeOut, QByteArrayLiteral("GetData timed out"));
}

void TgvHTTP::RestartTransactionTimer()
{
    if (FTimeOutTransaction != 0)
        TransactionTimer.start();
    else
        TransactionTimer.stop();
}

bool TgvHTTP::ReportError()
{
    const int code = WinsockError(FSocket);
    if (code == 0)
        return false;
    if (ReconnectIfStale())
        return true;
    ErrType = code == kSetupFailed ? etSetup : ErrTypeOf(code);
    ErrText = ErrType == etSetup ? FSocket.ErrorText() : ErrTextOf(ErrType, code);
    const TGuard guard = Guard();
    RaiseError(code, ErrType, ErrText);
    if (!Holds(guard))
        return true;
    CloseLocalFile();
    FSocket.CloseSilently();
    HeaderDone = false;
    FBusy = false;
    return true;
}

void TgvHTTP::RaiseError(int code, TerrType type, const QString &text)
{
    if (!OnError)
        return;
    const TerrorEvt handler = OnError;
    handler(this, code, text, type);
}

void TgvHTTP::RaiseInfo(TInfotype info, const QByteArray &msg)
{
    QByteArray text = msg;
    if (info == itDisconnected)
        text = QByteArrayLiteral("Disconnected");
    else if (info == itConnected)
        text = "Connected to " + msg;
    if (info == itDisconnected || info == itTimeOut) {
        FBusy = false;
        TransactionTimer.stop();
        HeaderDone = false;
    }
    const TGuard guard = Guard();
    if (OnInfo) {
        const TInfoEvt handler = OnInfo;
        handler(this, text, info);
        if (!Holds(guard))
            return;
    }
    if (info == itTimeOut) {
        TransactionTimer.stop();
        if (IsConnected())
            FSocket.CloseSilently();
    }
}

// Opens (or makes) the file when the first body byte or the end of the body arrives, so a
// refused or failed request leaves no file behind. A partial answer continues at ResumeFrom,
// a whole one at 0; never truncated, since the bytes already there are compared.
bool TgvHTTP::OpenLocalFile()
{
    CloseLocalFile();
    const QByteArray name = QFile::encodeName(Localfile);
    // Made here when it is not there yet, and then this request's own; else opened as it is.
    if (!Localfile.isEmpty()) {
        // Never through a link at the name: one planted there would send the body elsewhere.
        FLocalFd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        FCreatedFile = FLocalFd >= 0;
        if (FLocalFd < 0 && errno == EEXIST)
            FLocalFd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    const int error = errno;
    if (FLocalFd < 0) {
        const QString reason = QFileInfo(Localfile).isDir() ? QStringLiteral("a directory has that name")
                             : Localfile.isEmpty()          ? QFile().errorString()
                             : error == ELOOP               ? QStringLiteral("a link has that name, nothing is written through it")
                                                            : qt_error_string(error);
        EndWithError(etLocalFile, QStringLiteral("Unable to write to ") + Localfile + QStringLiteral(": ") + reason);
        return false;
    }
    const qint64 from = FPartial ? ResumeFrom : 0;
    FCompareEnd = LocalFileSize();
    if (from > FCompareEnd) {
        EndWithError(etLocalDiffers, QStringLiteral("%1 is shorter than the requested offset %2").arg(Localfile).arg(from));
        return false;
    }
    FWritePos = from;   // bytes go to their place by position: no seek
    return true;
}

qint64 TgvHTTP::LocalFileSize() const
{
    struct stat st {};
    return ::fstat(FLocalFd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Whether the file holds these bytes from FWritePos on.
bool TgvHTTP::SameOnDisk(QByteArrayView bytes) const
{
    QByteArray disk(bytes.size(), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < disk.size()) {
        const ssize_t n = ::pread(FLocalFd, disk.data() + have, size_t(disk.size() - have), FWritePos + have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += n;
    }
    return QByteArrayView(disk) == bytes;
}

void TgvHTTP::CloseLocalFile()
{
    if (FLocalFd >= 0)
        ::close(std::exchange(FLocalFd, -1));
}

void TgvHTTP::SetLocalFileDate()
{
    if (!RemoteDate || !InFileDateRange(*RemoteDate))
        return;
    const qint64 ms = RemoteDate->toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    // through the handle the body went in, when it is still open
    if (FLocalFd >= 0) {
        ::futimens(FLocalFd, times);
        return;
    }
    const int fd = ::open(QFile::encodeName(Localfile).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ::futimens(fd, times);
        ::close(fd);
    }
}
