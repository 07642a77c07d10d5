#include "ftp/msocket.h"

#include "platform/clock.h"
#include "platform/resolver.h"

#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kNotSocket = 10038;   // an operation on a socket already closed

QString Dotted(quint32 ipv4)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ipv4 >> 24).arg((ipv4 >> 16) & 0xff).arg((ipv4 >> 8) & 0xff).arg(ipv4 & 0xff);
}
} // namespace

TMSocket::TMSocket(QObject *parent)
    : QObject(parent)
    , FCountdown(new QTimer(this))
{
    FCountdown->setInterval(TClock::Ms(1000));
    connect(FCountdown, &QTimer::timeout, this, [this] { CountdownTick(); });
}

TMSocket::~TMSocket()
{
    // Destruction raises no events.
    FLookupId = 0;
    ReleaseHandle();
}

int TMSocket::MapErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case ENETDOWN: return 10050;
    case EACCES: return 10013;
    case EINVAL: return 10022;
    case ENETRESET: return 10052;
    case ENOBUFS: return 10055;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;
    case ETIMEDOUT: return 10060;
    case EMFILE: case ENFILE: return 10024;
    case ENETUNREACH: return 10051;
    case EADDRNOTAVAIL: return 10049;
    case EADDRINUSE: return 10048;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    case ENOTSOCK: case EBADF: return kNotSocket;
    case ENOTCONN: return 10057;
    default: return 10000 + err;
    }
}

void TMSocket::SetServer(const QString &server)
{
    FServer = server.trimmed();
    const bool numeric = !FServer.isEmpty() && FServer.at(0).isDigit();
    FNumericAddress = numeric ? FServer : QString();
    FHostName = numeric ? QString() : FServer;
}

void TMSocket::CreateSocket()
{
    if (FHandle >= 0)
        return;
    FHandle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FLastError = FHandle < 0 ? MapErrno(errno) : 0;
    FEndOfStream = false;
}

void TMSocket::RecreateSocket()
{
    ReleaseHandle();
    CreateSocket();
}

void TMSocket::LookupHost(const QString &hostName)
{
    if (FLookupId != 0)
        return;
    const quint64 id = ++FLookupCounter;
    FLookupId = id;
    TResolver::Lookup(hostName, this, [this, id](int error, quint32 ipv4) {
        if (FLookupId != id)
            return;   // cancelled by Close
        StopCountdown();
        FLastError = error;
        if (error == 0)
            FResolved = ipv4;
        FLookupId = 0;
        LookupFinished();
    });
    StartCountdown(FTimeOutArp);
}

void TMSocket::LookupFinished()
{
    if (OnLookupDone)
        OnLookupDone();
}

void TMSocket::UseResolvedAddress()
{
    FAddress = FResolved;
}

void TMSocket::SetAddress(const QString &dotted)
{
    in_addr a{};
    FAddress = ::inet_pton(AF_INET, dotted.trimmed().toLatin1().constData(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

void TMSocket::SetPortNumber(quint16 port)
{
    FAddressPort = port;
}

QString TMSocket::AddressText() const
{
    return Dotted(FAddress);
}

sockaddr_in TMSocket::SocketAddress() const
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(FAddress);
    sa.sin_port = htons(FAddressPort);
    return sa;
}

void TMSocket::Connect()
{
    CreateSocket();
    if (FHandle < 0)
        return;
    const sockaddr_in sa = SocketAddress();
    WatchHandle(false);
    const int rc = ::connect(FHandle, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    const int err = rc == 0 || errno == EINPROGRESS ? 0 : errno;
    FLastError = MapErrno(err);
    if (err != 0)
        return;
    FConnecting = true;
    FReadNotifier->setEnabled(false);   // nothing to read before the connect completes
    FWriteNotifier->setEnabled(true);   // completion shows as writability
    StartCountdown(FTimeOutConnect);
}

void TMSocket::Listen()
{
    CreateSocket();
    if (FHandle < 0)
        return;
    const sockaddr_in sa = SocketAddress();
    if (::bind(FHandle, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
        FLastError = MapErrno(errno);
        return;
    }
    FListening = true;
    WatchHandle(true);
    FLastError = ::listen(FHandle, 2) == 0 ? 0 : MapErrno(errno);
}

void TMSocket::Accept(TMSocket *listener)
{
    if (!listener || listener->FHandle < 0) {
        FLastError = kNotSocket;
        return;
    }
    const int fd = ::accept4(listener->FHandle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        FLastError = MapErrno(errno);
        return;
    }
    ReleaseHandle();
    FHandle = fd;
    FLastError = 0;
    FEndOfStream = false;
    FConnected = true;
    WatchHandle(false);
}

qint64 TMSocket::SendBuffer(const char *data, qint64 length)
{
    if (FHandle < 0) {
        FLastError = kNotSocket;
        return 0;
    }
    const ssize_t n = ::send(FHandle, data, size_t(length), MSG_NOSIGNAL);
    FLastError = n >= 0 || errno == EAGAIN ? 0 : MapErrno(errno);
    return n > 0 ? n : 0;
}

qint64 TMSocket::SendUrgent(const char *data, qint64 length)
{
    if (FHandle < 0) {
        FLastError = kNotSocket;
        return 0;
    }
    const ssize_t n = ::send(FHandle, data, size_t(length), MSG_NOSIGNAL | MSG_OOB);
    FLastError = n >= 0 || errno == EAGAIN ? 0 : MapErrno(errno);
    return n > 0 ? n : 0;
}

qint64 TMSocket::ReceiveBuffer(char *buffer, qint64 size)
{
    if (FHandle < 0) {
        FLastError = kNotSocket;
        return 0;
    }
    const ssize_t n = ::recv(FHandle, buffer, size_t(size), 0);
    if (n > 0) {
        FLastError = 0;
        return n;
    }
    if (n == 0 || errno == EAGAIN) {
        FEndOfStream = FEndOfStream || n == 0;
        FLastError = 0;
        return 0;
    }
    FLastError = MapErrno(errno);
    FEndOfStream = true;   // the stream is dead: the close notification follows
    return 0;
}

QString TMSocket::GetLocalAddress() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (FHandle < 0 || ::getsockname(FHandle, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return {};
    return Dotted(ntohl(sa.sin_addr.s_addr));
}

quint16 TMSocket::GetLocalPort() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (FHandle < 0 || ::getsockname(FHandle, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

QString TMSocket::GetPeerAddress() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (FHandle < 0 || ::getpeername(FHandle, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return {};
    return Dotted(ntohl(sa.sin_addr.s_addr));
}

void TMSocket::Close()
{
    FLookupId = 0;
    StopCountdown();
    if (FHandle < 0)
        return;
    ReleaseHandle();
    FLastError = 0;
    if (OnClosed)
        OnClosed();
}

void TMSocket::WantWritable()
{
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(true);
}

void TMSocket::StopCountdown()
{
    FCountdown->stop();
}

// A time-out of 0 (or less) means none: the countdown stays off.
void TMSocket::StartCountdown(int seconds)
{
    FRemaining = seconds;
    if (seconds > 0)
        FCountdown->start();
    else
        FCountdown->stop();
}

void TMSocket::CountdownTick()
{
    if (--FRemaining > 0)
        return;
    FCountdown->stop();
    if (OnTimeOut)
        OnTimeOut();
    else
        Close();
}

void TMSocket::WatchHandle(bool listening)
{
    delete FReadNotifier;
    delete FWriteNotifier;
    FReadNotifier = new QSocketNotifier(FHandle, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { ReadActivated(); });
    FWriteNotifier = nullptr;
    if (!listening) {
        FWriteNotifier = new QSocketNotifier(FHandle, QSocketNotifier::Write, this);
        FWriteNotifier->setEnabled(false);
        connect(FWriteNotifier, &QSocketNotifier::activated, this, [this] { WriteActivated(); });
    }
}

void TMSocket::ReleaseHandle()
{
    delete FReadNotifier;
    delete FWriteNotifier;
    FReadNotifier = nullptr;
    FWriteNotifier = nullptr;
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    FConnected = false;
    FConnecting = false;
    FListening = false;
}

void TMSocket::ReadActivated()
{
    // Not watched while a handler runs, so a handler that runs the event loop is never re-entered.
    FReadNotifier->setEnabled(false);
    const int handle = FHandle;
    if (FListening) {
        if (OnAccept) {
            OnAccept();
        } else if (const int fd = ::accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
            ::close(fd);
        }
    } else if (OnReadable) {
        OnReadable();
        StopCountdown();
    } else {
        char sink[4096];
        while (ReceiveBuffer(sink, sizeof sink) > 0) {
        }
    }
    if (FHandle < 0 || FHandle != handle || !FReadNotifier)
        return;   // closed (or replaced) by the handler
    if (FEndOfStream)
        PeerClosed();
    else
        FReadNotifier->setEnabled(true);
}

void TMSocket::WriteActivated()
{
    FWriteNotifier->setEnabled(false);
    if (!FConnecting) {
        if (OnWritable)
            OnWritable();
        return;
    }
    FConnecting = false;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &err, &len);
    FLastError = MapErrno(err);
    FConnected = err == 0;
    // A refused connect is reported at once: OnConnected with IsConnected false and LastError set.
    if (FConnected)
        FReadNotifier->setEnabled(true);
    else
        StopCountdown();
    if (OnConnected)
        OnConnected();
}

void TMSocket::PeerClosed()
{
    const int error = FLastError;
    ReleaseHandle();
    FLastError = error;
    if (OnClosed)
        OnClosed();
}
