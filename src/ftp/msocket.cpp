#include "ftp/msocket.h"

#include "ftp/tlscloser.h"
#include "net/tlschannel.h"
#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/sockaddress.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kNotSocket = 10038;        // an operation on a socket already closed
constexpr int kAddressNotAvailable = 10049;
constexpr int kConnectionReset = 10054;
} // namespace

TMSocket::TMSocket(QObject *parent)
    : QObject(parent)
    , FCountdown([this] { CountdownTick(); })
{
    FCountdown.setInterval(TClock::Ms(1000));
}

TMSocket::~TMSocket()
{
    // Destruction raises no events.
    FLookupId = 0;
    ReleaseHandle();
    delete FReadNotifier;
    delete FWriteNotifier;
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

bool TMSocket::IsNumeric(const QString &server)
{
    return (!server.isEmpty() && server.at(0).isDigit()) || TSockAddress::IsIpv6Text(server);
}

void TMSocket::SetServer(const QString &server)
{
    FServer = server.trimmed();
    const bool numeric = IsNumeric(FServer);
    FNumericAddress = numeric ? FServer : QString();
    FHostName = numeric ? QString() : FServer;
}

void TMSocket::CreateSocket()
{
    CreateSocketFor(FFamily != 0 ? FFamily : AF_INET);
}

// A socket of the family the address needs: one of the other family is made again.
void TMSocket::CreateSocketFor(int family)
{
    if (FHandle >= 0 && FFamily == family)
        return;
    ReleaseHandle();
    FHandle = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FFamily = family;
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
    TResolver::Lookup(hostName, this, [this, id](int error, const QStringList &addresses) {
        if (FLookupId != id)
            return;   // cancelled by Close
        StopCountdown();
        FLastError = error;
        if (error == 0)
            FResolved = addresses;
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
    FAddresses = FResolved;
    FAddressIndex = 0;
    FAddressTextIndex = -1;
}

void TMSocket::SetAddress(const QString &numeric)
{
    FAddresses = {numeric.trimmed()};
    FAddressIndex = 0;
    FAddressTextIndex = -1;
}

void TMSocket::SetPortNumber(quint16 port)
{
    FAddressPort = port;
}

QString TMSocket::AddressText() const
{
    if (FAddressTextIndex != FAddressIndex) {
        FAddressText = TSockAddress::FromText(FAddresses.value(FAddressIndex), 0).Text();
        FAddressTextIndex = FAddressIndex;
    }
    return FAddressText;
}

void TMSocket::Connect(bool peerSpeaksFirst)
{
    FConnectByRead = peerSpeaksFirst;
    FAddressIndex = 0;
    ConnectCurrent();
}

// Connects to the current address; one that fails at once gives way to the next.
void TMSocket::ConnectCurrent()
{
    for (;;) {
        const TSockAddress sa = TSockAddress::FromText(FAddresses.value(FAddressIndex), FAddressPort);
        if (!sa.Valid()) {
            FLastError = kAddressNotAvailable;
            if (NextAddress())
                continue;
            return;
        }
        CreateSocketFor(sa.Family());
        if (FHandle < 0)
            return;
        WatchHandle(false);
        const int rc = ::connect(FHandle, sa.Raw(), sa.Length());
        const int err = rc == 0 || errno == EINPROGRESS ? 0 : errno;
        FLastError = MapErrno(err);
        if (err == 0)
            break;
        if (!NextAddress())
            return;
    }
    FConnecting = true;
    // Completion shows as writability, or, when the peer speaks first, with its first bytes (a
    // refusal or reset shows on the read watch too).
    Notifier(FConnectByRead)->setEnabled(true);
    StartCountdown(FTimeOutConnect);
}

bool TMSocket::NextAddress()
{
    if (FAddressIndex + 1 >= FAddresses.size())
        return false;
    ++FAddressIndex;
    ReleaseHandle();
    return true;
}

void TMSocket::Listen()
{
    const TSockAddress sa = TSockAddress::FromText(FAddresses.value(FAddressIndex), FAddressPort);
    if (!sa.Valid()) {
        FLastError = kAddressNotAvailable;
        return;
    }
    CreateSocketFor(sa.Family());
    if (FHandle < 0)
        return;
    if (::bind(FHandle, sa.Raw(), sa.Length()) != 0) {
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
    FFamily = listener->FFamily;
    FLastError = 0;
    FEndOfStream = false;
    FConnected = true;
    WatchHandle(true);
}

qint64 TMSocket::SendBuffer(const char *data, qint64 length)
{
    if (FHandle < 0) {
        FLastError = kNotSocket;
        return 0;
    }
    if (FTls) {
        // Nothing goes out before the handshake ends; the writer is called again after it.
        FLastError = 0;
        if (FTlsStage != TTlsStage::Secure)
            return 0;
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Write(data, length, &status);
        if (FTls->Ended())
            FLastError = kConnectionReset;
        return n;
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
    if (FTls) {
        FLastError = 0;
        if (FTlsStage != TTlsStage::Secure)
            return 0;
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Read(buffer, size, &status);
        if (status == TTlsChannel::tsWantWrite) {
            FReadWantsWrite = true;
            WantWritable();
        }
        // The end of the stream, with or without close_notify: what the data meant is for the
        // control connection's reply to say.
        FEndOfStream = FEndOfStream || FTls->Ended();
        return n;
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
    return TSockAddress::Local(FHandle).Text();
}

quint16 TMSocket::GetLocalPort() const
{
    return TSockAddress::Local(FHandle).Port();
}

QString TMSocket::GetPeerAddress() const
{
    if (FPeerAddress.isEmpty() && FConnected)
        FPeerAddress = TSockAddress::Peer(FHandle).Text();
    return FHandle >= 0 ? FPeerAddress : QString();
}

bool TMSocket::IsIpv6() const
{
    return FHandle >= 0 && FFamily == AF_INET6;
}

void TMSocket::StartTls(const QString &peerName, const QString &trustFile, const TMSocket *resumeFrom)
{
    FTlsError.clear();
    FReadWantsWrite = false;
    FTls = std::make_unique<TTlsChannel>(FHandle, peerName, trustFile);
    if (resumeFrom && resumeFrom->FTls && resumeFrom->FTlsStage == TTlsStage::Secure)
        FTls->ResumeSession(*resumeFrom->FTls);
    FTlsStage = TTlsStage::Handshake;
    StartCountdown(FTimeOutConnect);   // a peer that never answers the handshake ends it
    ContinueHandshake();
}

bool TMSocket::IsSecure() const
{
    return FTls && FTlsStage == TTlsStage::Secure;
}

void TMSocket::ContinueHandshake()
{
    if (FHandle < 0)
        return;
    switch (FTls->Handshake()) {
    case TTlsChannel::tsWantRead:
        Notifier(true)->setEnabled(true);
        Notifier(false)->setEnabled(false);
        return;
    case TTlsChannel::tsWantWrite:
        Notifier(true)->setEnabled(false);
        Notifier(false)->setEnabled(true);
        return;
    case TTlsChannel::tsOk:
        EndHandshake(QString());
        return;
    default:
        EndHandshake(FTls->ErrorText());
        return;
    }
}

// error empty: the stream is secured. Otherwise the socket stays as it is for the owner to close
// (nothing may travel on it in clear).
void TMSocket::EndHandshake(const QString &error)
{
    StopCountdown();
    FTlsError = error;
    FTlsStage = error.isEmpty() ? TTlsStage::Secure : TTlsStage::None;
    Notifier(true)->setEnabled(error.isEmpty() && !FReadHeld);
    Notifier(false)->setEnabled(false);
    const quint64 generation = FGeneration;
    if (OnSecured)
        OnSecured();
    // Bytes that came with the end of the handshake wait inside the channel.
    if (FGeneration == generation && IsSecure() && FTls->HasPending())
        QueueRead();
}

void TMSocket::Close()
{
    FLookupId = 0;
    StopCountdown();
    if (FHandle < 0)
        return;
    // A secured stream is ended politely in the background; the handle goes with it.
    std::unique_ptr<TTlsChannel> tls;
    const int handle = FHandle;
    if (IsSecure()) {
        tls = std::move(FTls);
        FHandle = -1;
    }
    ReleaseHandle();
    if (tls)
        TTlsCloser::Start(handle, std::move(tls));
    FLastError = 0;
    if (OnClosed)
        OnClosed();
}

int TMSocket::DetachHandle(QSocketNotifier **watch, TTlsChannel **tls)
{
    *watch = nullptr;
    if (tls)
        *tls = nullptr;
    if (FHandle < 0 || !FConnected || FConnecting || FListening || FEndOfStream)
        return -1;
    if (FTls && (!tls || FTlsStage != TTlsStage::Secure || FTls->Ended() || FTls->HasPending()))
        return -1;
    StopCountdown();
    if (FTls) {
        *tls = FTls.release();
        FTlsStage = TTlsStage::None;
    }
    if (FReadNotifier && FReadNotifier->isEnabled()) {
        *watch = std::exchange(FReadNotifier, nullptr);
        disconnect(*watch, nullptr, this, nullptr);
    }
    const int handle = std::exchange(FHandle, -1);
    ReleaseHandle();
    return handle;
}

void TMSocket::AdoptHandle(int handle, int family, const QString &address, QSocketNotifier *watch, TTlsChannel *tls)
{
    ReleaseHandle();
    FLookupId = 0;
    FHandle = handle;
    FFamily = family;
    FAddresses = {address};
    FAddressIndex = 0;
    FAddressText = address;   // as AddressText() named it
    FAddressTextIndex = 0;
    FPeerAddress = address;
    FLastError = 0;
    FEndOfStream = false;
    FConnected = true;
    if (tls) {
        FTls.reset(tls);
        FTlsStage = TTlsStage::Secure;
    }
    if (watch) {
        delete FReadNotifier;   // off: its going is nothing to the event loop
        FReadNotifier = watch;
        connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { ReadActivated(); });
    }
    WatchHandle(true);
}

void TMSocket::WantWritable()
{
    if (FHandle >= 0)
        Notifier(false)->setEnabled(true);
}

void TMSocket::StopCountdown()
{
    FCountdown.stop();
}

// A time-out of 0 (or less) means none: the countdown stays off.
void TMSocket::StartCountdown(int seconds)
{
    FRemaining = seconds;
    if (seconds > 0)
        FCountdown.start();
    else
        FCountdown.stop();
}

void TMSocket::CountdownTick()
{
    if (--FRemaining > 0)
        return;
    FCountdown.stop();
    if (FTlsStage == TTlsStage::Handshake) {
        EndHandshake(QStringLiteral("TLS handshake failed: the server did not answer in time"));
        return;
    }
    if (FConnecting && NextAddress()) {
        ConnectCurrent();   // this address does not answer: the next one may
        if (FLastError != 0 && OnConnected)
            OnConnected();   // and none of the rest could be tried
        return;
    }
    if (OnTimeOut)
        OnTimeOut();
    else
        Close();
}

QSocketNotifier *TMSocket::Notifier(bool read)
{
    QSocketNotifier *&notifier = read ? FReadNotifier : FWriteNotifier;
    if (!notifier) {
        notifier = new QSocketNotifier(read ? QSocketNotifier::Read : QSocketNotifier::Write);
        notifier->setSocket(FHandle);
        if (read)
            connect(notifier, &QSocketNotifier::activated, this, [this] { ReadActivated(); });
        else
            connect(notifier, &QSocketNotifier::activated, this, [this] { WriteActivated(); });
    }
    return notifier;
}

// The notifiers follow the handle: read watched as asked, write not. One that watches this very
// handle already stays as it is.
void TMSocket::WatchHandle(bool read)
{
    for (QSocketNotifier *notifier : {FReadNotifier, FWriteNotifier}) {
        if (notifier && notifier->socket() != FHandle)
            notifier->setSocket(FHandle);   // which turns it off
    }
    Notifier(true)->setEnabled(read);
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(false);
}

void TMSocket::ReleaseHandle()
{
    ++FGeneration;
    FTls.reset();
    FTlsStage = TTlsStage::None;
    FReadWantsWrite = false;
    FInRead = false;
    FReadHeld = false;
    for (QSocketNotifier *notifier : {FReadNotifier, FWriteNotifier}) {
        if (notifier)
            notifier->setEnabled(false);
    }
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    FPeerAddress.clear();
    FConnected = false;
    FConnecting = false;
    FListening = false;
}

void TMSocket::ReadActivated()
{
    if (FInRead) {
        // A handler runs the event loop: no notification re-enters it, and the watch stays off
        // (the handle would be reported at every turn) until the handler is back.
        FReadHeld = true;
        FReadNotifier->setEnabled(false);
        return;
    }
    if (FConnecting) {
        const quint64 generation = FGeneration;
        ConnectDone();
        if (FGeneration != generation || !FConnected)
            return;   // refused (and reported), the next address tried, or closed by the handler
    }
    if (FTlsStage == TTlsStage::Handshake) {
        ContinueHandshake();
        return;
    }
    DeliverReadable();
}

void TMSocket::DeliverReadable()
{
    const quint64 generation = FGeneration;
    const bool nested = std::exchange(FInRead, true);
    if (FListening) {
        if (OnAccept) {
            OnAccept();
        } else if (const int fd = ::accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
            ::close(fd);
        }
    } else if (OnReadable) {
        OnReadable();
        if (FTlsStage != TTlsStage::Handshake)   // the handler may have begun one: its time-out runs
            StopCountdown();
    } else {
        char sink[4096];
        while (ReceiveBuffer(sink, sizeof sink) > 0) {
        }
    }
    if (FGeneration != generation)
        return;   // closed (or replaced) by the handler
    FInRead = nested;
    if (FEndOfStream) {
        PeerClosed();
        return;
    }
    if (!nested && std::exchange(FReadHeld, false))
        FReadNotifier->setEnabled(true);
    // Decrypted bytes the handler left (it reads in portions) raise no notification.
    if (FTls && FTls->HasPending())
        QueueRead();
}

void TMSocket::QueueRead()
{
    if (FReadQueued)
        return;
    FReadQueued = true;
    const quint64 generation = FGeneration;
    QMetaObject::invokeMethod(this, [this, generation] {
        FReadQueued = false;
        if (FGeneration == generation && IsSecure() && !FInRead)
            DeliverReadable();
    }, Qt::QueuedConnection);
}

void TMSocket::WriteActivated()
{
    FWriteNotifier->setEnabled(false);
    if (!FConnecting) {
        if (FTlsStage == TTlsStage::Handshake) {
            ContinueHandshake();
        } else if (FReadWantsWrite) {
            FReadWantsWrite = false;
            DeliverReadable();
        } else if (OnWritable) {
            OnWritable();
        }
        return;
    }
    ConnectDone();
}

void TMSocket::ConnectDone()
{
    FConnecting = false;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &err, &len);
    FLastError = MapErrno(err);
    if (err != 0 && NextAddress()) {
        ConnectCurrent();   // refused or unreachable here: the next address within the same attempt
        if (FLastError == 0)
            return;
    }
    FConnected = FLastError == 0;
    // A refused connect is reported at once: OnConnected with IsConnected false and LastError set.
    if (FConnected)
        Notifier(true)->setEnabled(true);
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
