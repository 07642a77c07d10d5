#include "net/netsocket.h"

#include "net/proxytunnel.h"
#include "net/tlschannel.h"
#include "net/tlscloser.h"
#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/sockaddress.h"

#include <QSocketNotifier>
#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

TNetSocket::TOpenConnection::TOpenConnection() = default;

TNetSocket::TOpenConnection::TOpenConnection(TOpenConnection &&other) noexcept
    : Handle(std::exchange(other.Handle, -1))
    , Family(other.Family)
    , Address(std::move(other.Address))
    , Tls(std::move(other.Tls))
    , Watch(std::exchange(other.Watch, nullptr))
{
}

TNetSocket::TOpenConnection &TNetSocket::TOpenConnection::operator=(TOpenConnection &&other) noexcept
{
    if (this != &other) {
        Drop();
        Handle = std::exchange(other.Handle, -1);
        Family = other.Family;
        Address = std::move(other.Address);
        Tls = std::move(other.Tls);
        Watch = std::exchange(other.Watch, nullptr);
    }
    return *this;
}

TNetSocket::TOpenConnection::~TOpenConnection()
{
    Drop();
}

void TNetSocket::TOpenConnection::Drop()
{
    // The watch may be the sender of the signal that led here: it goes later, silent already.
    if (Watch) {
        Watch->setEnabled(false);
        Watch->deleteLater();
        Watch = nullptr;
    }
    if (Tls)
        Tls->Shutdown();
    Tls.reset();
    if (Handle != -1)
        ::close(Handle);
    Handle = -1;
}

TNetSocket::TNetSocket(QObject *parent)
    : QObject(parent)
    , FCountdown([this] { CountdownTick(); })
{
    FCountdown.setInterval(TClock::Ms(1000));
}

TNetSocket::~TNetSocket()
{
    // Destruction raises no events.
    FLookupId = 0;
    ReleaseHandle();
    delete FReadNotifier;
    delete FWriteNotifier;
}

void TNetSocket::Fail(TFault fault, int error)
{
    FLastError = error;
    FFault = error != 0 ? fault : TFault::None;
}

void TNetSocket::SetLastError(int error)
{
    SystemError(error);
}

QString TNetSocket::ErrorText() const
{
    switch (FFault) {
    case TFault::None: break;
    case TFault::System: return qt_error_string(FLastError);
    case TFault::Lookup:
        // A lookup of a test's own may give a code getaddrinfo does not know.
        return FLastError < 0 ? QString::fromLocal8Bit(::gai_strerror(FLastError)) : QStringLiteral("Host not found");
    case TFault::Setup: return FSetupError;
    }
    return QString();
}

bool TNetSocket::IsNumeric(const QString &server)
{
    return (!server.isEmpty() && server.at(0).isDigit()) || TSockAddress::IsIpv6Text(server);
}

void TNetSocket::SetServer(const QString &server)
{
    FServer = server.trimmed();
    const bool numeric = IsNumeric(FServer);
    FNumericAddress = numeric ? FServer : QString();
    FHostName = numeric ? QString() : FServer;
}

void TNetSocket::CreateSocket()
{
    CreateSocketFor(FFamily != 0 ? FFamily : AF_INET);
}

// A socket of the family the address needs: one of the other family is made again.
void TNetSocket::CreateSocketFor(int family)
{
    if (FHandle >= 0 && FFamily == family)
        return;
    ReleaseHandle();
    FHandle = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FFamily = family;
    SystemError(FHandle < 0 ? errno : 0);
    FEndOfStream = false;
    FCutShort = false;
}

void TNetSocket::RecreateSocket()
{
    ReleaseHandle();
    CreateSocket();
}

void TNetSocket::LookupHost(const QString &hostName)
{
    if (FLookupId != 0)
        return;
    const quint64 id = ++FLookupCounter;
    FLookupId = id;
    TResolver::Lookup(hostName, this, [this, id](int error, const QStringList &addresses) {
        if (FLookupId != id)
            return;   // cancelled by Close
        StopCountdown();
        Fail(TFault::Lookup, error);
        if (error == 0)
            FResolved = addresses;
        FLookupId = 0;
        if (OnLookupDone)
            OnLookupDone();
    });
    SystemError(0);
    StartCountdown(FTimeOutArp);
}

void TNetSocket::UseResolvedAddress()
{
    FAddresses = FResolved;
    FAddressIndex = 0;
    FAddressTextIndex = -1;
}

void TNetSocket::SetAddress(const QString &numeric)
{
    FAddresses = {numeric.trimmed()};
    FAddressIndex = 0;
    FAddressTextIndex = -1;
}

void TNetSocket::SetPortNumber(quint16 port)
{
    FAddressPort = port;
}

QString TNetSocket::AddressText() const
{
    if (FAddressTextIndex != FAddressIndex) {
        FAddressText = TSockAddress::FromText(FAddresses.value(FAddressIndex), 0).Text();
        FAddressTextIndex = FAddressIndex;
    }
    return FAddressText;
}

void TNetSocket::SetTunnel(const QString &host, quint16 port, const QString &user, const QString &password)
{
    FTunnelHost = host;
    FTunnelPort = port;
    FTunnelUser = user;
    FTunnelPassword = password;
}

void TNetSocket::SetTls(const QString &peerName, const QString &trustFile)
{
    FTlsPeer = peerName;
    FTrustFile = trustFile;
}

void TNetSocket::Connect(bool peerSpeaksFirst)
{
    FConnectByRead = peerSpeaksFirst;
    FAddressIndex = 0;
    ConnectCurrent();
}

// Connects to the current address; one that fails at once gives way to the next.
void TNetSocket::ConnectCurrent()
{
    for (;;) {
        const TSockAddress sa = TSockAddress::FromText(FAddresses.value(FAddressIndex), FAddressPort);
        if (!sa.Valid()) {
            SystemError(EADDRNOTAVAIL);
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
        SystemError(err);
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

bool TNetSocket::NextAddress()
{
    if (FAddressIndex + 1 >= FAddresses.size())
        return false;
    ++FAddressIndex;
    ReleaseHandle();
    return true;
}

void TNetSocket::Listen()
{
    const TSockAddress sa = TSockAddress::FromText(FAddresses.value(FAddressIndex), FAddressPort);
    if (!sa.Valid()) {
        SystemError(EADDRNOTAVAIL);
        return;
    }
    CreateSocketFor(sa.Family());
    if (FHandle < 0)
        return;
    if (::bind(FHandle, sa.Raw(), sa.Length()) != 0) {
        SystemError(errno);
        return;
    }
    FListening = true;
    WatchHandle(true);
    SystemError(::listen(FHandle, 2) == 0 ? 0 : errno);
}

void TNetSocket::Accept(TNetSocket *listener)
{
    if (!listener || listener->FHandle < 0) {
        SystemError(EBADF);
        return;
    }
    const int fd = ::accept4(listener->FHandle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        SystemError(errno);
        return;
    }
    ReleaseHandle();
    FHandle = fd;
    FFamily = listener->FFamily;
    SystemError(0);
    FEndOfStream = false;
    FCutShort = false;
    FConnected = true;
    WatchHandle(true);
}

qint64 TNetSocket::SendBuffer(const char *data, qint64 length)
{
    if (FHandle < 0) {
        SystemError(EBADF);
        return 0;
    }
    if (FTls) {
        // Nothing goes out before the handshake ends; the writer is called again after it.
        SystemError(0);
        if (FTlsStage != TTlsStage::Secure)
            return 0;
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Write(data, length, &status);
        if (FTls->Ended())
            SystemError(ECONNRESET);
        return n;
    }
    const ssize_t n = ::send(FHandle, data, size_t(length), MSG_NOSIGNAL);
    SystemError(n >= 0 || errno == EAGAIN ? 0 : errno);
    return n > 0 ? n : 0;
}

qint64 TNetSocket::SendUrgent(const char *data, qint64 length)
{
    if (FHandle < 0) {
        SystemError(EBADF);
        return 0;
    }
    const ssize_t n = ::send(FHandle, data, size_t(length), MSG_NOSIGNAL | MSG_OOB);
    SystemError(n >= 0 || errno == EAGAIN ? 0 : errno);
    return n > 0 ? n : 0;
}

qint64 TNetSocket::ReceiveBuffer(char *buffer, qint64 size)
{
    if (FHandle < 0) {
        SystemError(EBADF);
        return 0;
    }
    if (FTls) {
        SystemError(0);
        if (FTlsStage != TTlsStage::Secure)
            return 0;
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Read(buffer, size, &status);
        if (status == TTlsChannel::tsWantWrite) {
            FReadWantsWrite = true;
            WantWritable();
        }
        // The end of the stream, with or without close_notify: what the data meant is for the
        // owner to say (CutShort tells which).
        if (FTls->Ended()) {
            FEndOfStream = true;
            FCutShort = FTls->Poll() != TTlsChannel::tsClosed;
        }
        return n;
    }
    const ssize_t n = ::recv(FHandle, buffer, size_t(size), 0);
    if (n > 0) {
        SystemError(0);
        return n;
    }
    if (n == 0 || errno == EAGAIN) {
        FEndOfStream = FEndOfStream || n == 0;
        SystemError(0);
        return 0;
    }
    SystemError(errno);
    FEndOfStream = true;   // the stream is dead: the close notification follows
    return 0;
}

QString TNetSocket::GetLocalAddress() const
{
    return TSockAddress::Local(FHandle).Text();
}

quint16 TNetSocket::GetLocalPort() const
{
    return TSockAddress::Local(FHandle).Port();
}

QString TNetSocket::GetPeerAddress() const
{
    if (FPeerAddress.isEmpty() && FConnected)
        FPeerAddress = TSockAddress::Peer(FHandle).Text();
    return FHandle >= 0 ? FPeerAddress : QString();
}

bool TNetSocket::IsIpv6() const
{
    return FHandle >= 0 && FFamily == AF_INET6;
}

void TNetSocket::StartTls(const QString &peerName, const QString &trustFile, const TNetSocket *resumeFrom)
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

bool TNetSocket::IsSecure() const
{
    return FTls && FTlsStage == TTlsStage::Secure;
}

void TNetSocket::ContinueHandshake()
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
void TNetSocket::EndHandshake(const QString &error)
{
    StopCountdown();
    FTlsError = error;
    FTlsStage = error.isEmpty() ? TTlsStage::Secure : TTlsStage::None;
    Notifier(true)->setEnabled(error.isEmpty() && !FReadHeld);
    Notifier(false)->setEnabled(false);
    const quint64 generation = FGeneration;
    if (FInSetup && error.isEmpty())
        SetupDone(TFault::None, 0);
    else if (FInSetup)
        SetupFailed(error);
    else if (OnSecured)
        OnSecured();
    // Bytes that came with the end of the handshake wait inside the channel.
    if (FGeneration == generation && IsSecure() && FTls->HasPending())
        QueueRead();
}

// Connected: the tunnel first, then TLS, each when asked for; OnConnected once they stand.
void TNetSocket::StartSetup()
{
    FInSetup = true;
    if (FTunnelHost.isEmpty()) {
        ContinueSetup();
        return;
    }
    FTunnel = std::make_unique<TProxyTunnel>(FTunnelHost, FTunnelPort, FTunnelUser, FTunnelPassword);
    const QByteArray request = FTunnel->Request();
    // A fresh socket takes a request this small at once.
    if (::send(FHandle, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        SetupFailed(QStringLiteral("The proxy did not take the tunnel request"));
        return;
    }
    Notifier(true)->setEnabled(true);
}

// Reads the proxy's answer while a tunnel is awaited; then TLS, when asked for, or the end of the set-up.
void TNetSocket::ContinueSetup()
{
    if (FTunnel) {
        // Nothing follows the proxy's answer until we speak again, so reading whatever came is safe.
        char buffer[4096];
        const ssize_t n = ::recv(FHandle, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n < 0) {
            SetupDone(TFault::System, errno);
            return;
        }
        if (n == 0) {
            SetupFailed(QStringLiteral("Proxy closed the connection instead of opening the tunnel"));
            return;
        }
        switch (FTunnel->Feed(QByteArrayView(buffer, n))) {
        case TProxyTunnel::tnWaiting:
            return;
        case TProxyTunnel::tnRefused:
            SetupFailed(FTunnel->ErrorText());
            return;
        case TProxyTunnel::tnOpen:
            FTunnel.reset();
            break;
        }
    }
    if (FTlsPeer.isEmpty()) {
        SetupDone(TFault::None, 0);
        return;
    }
    StartTls(FTlsPeer, FTrustFile);
}

void TNetSocket::SetupFailed(const QString &text)
{
    FSetupError = text;
    SetupDone(TFault::Setup, EPROTO);
}

// The set-up ends: OnConnected reports the connection, or why it could not be set up.
void TNetSocket::SetupDone(TFault fault, int error)
{
    FInSetup = false;
    FTunnel.reset();
    StopCountdown();
    Fail(fault, error);
    FConnected = error == 0;
    Notifier(true)->setEnabled(FConnected);
    if (OnConnected)
        OnConnected();
}

void TNetSocket::Close()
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
    SystemError(0);
    if (OnClosed)
        OnClosed();
}

void TNetSocket::CloseSilently()
{
    FLookupId = 0;
    StopCountdown();
    if (FHandle < 0)
        return;
    if (IsSecure())
        FTls->Shutdown();
    ReleaseHandle();
    SystemError(0);
}

int TNetSocket::DetachHandle(QSocketNotifier **watch, TTlsChannel **tls)
{
    *watch = nullptr;
    if (tls)
        *tls = nullptr;
    if (FHandle < 0 || !FConnected || FConnecting || FInSetup || FListening || FEndOfStream || FReadWantsWrite)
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

void TNetSocket::AdoptHandle(int handle, int family, const QString &address, QSocketNotifier *watch, TTlsChannel *tls)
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
    SystemError(0);
    FEndOfStream = false;
    FCutShort = false;
    FConnected = true;
    if (tls) {
        FTls.reset(tls);
        FTlsStage = TTlsStage::Secure;
    }
    if (watch) {
        // Off already; it may be the sender of the signal that led here, so it goes later.
        if (FReadNotifier) {
            disconnect(FReadNotifier, nullptr, this, nullptr);
            FReadNotifier->deleteLater();
        }
        FReadNotifier = watch;
        connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { ReadActivated(); });
    }
    WatchHandle(true);
}

TNetSocket::TOpenConnection TNetSocket::Detach()
{
    TOpenConnection connection;
    const int family = FFamily;
    const QString address = FAddresses.value(FAddressIndex);
    QSocketNotifier *watch = nullptr;
    TTlsChannel *tls = nullptr;
    const int handle = DetachHandle(&watch, &tls);
    if (handle < 0) {
        CloseSilently();
        return connection;
    }
    connection.Handle = handle;
    connection.Family = family;
    connection.Address = address;
    connection.Tls.reset(tls);
    connection.Watch = watch;
    return connection;
}

void TNetSocket::Adopt(TOpenConnection connection)
{
    AdoptHandle(std::exchange(connection.Handle, -1), connection.Family, connection.Address,
                std::exchange(connection.Watch, nullptr), connection.Tls.release());
}

void TNetSocket::WantWritable()
{
    if (FHandle >= 0)
        Notifier(false)->setEnabled(true);
}

void TNetSocket::StopCountdown()
{
    FCountdown.stop();
}

// A time-out of 0 (or less) means none: the countdown stays off.
void TNetSocket::StartCountdown(int seconds)
{
    FRemaining = seconds;
    if (seconds > 0)
        FCountdown.start();
    else
        FCountdown.stop();
}

void TNetSocket::CountdownTick()
{
    if (--FRemaining > 0)
        return;
    FCountdown.stop();
    if (FTlsStage == TTlsStage::Handshake && !FInSetup) {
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

QSocketNotifier *TNetSocket::Notifier(bool read)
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
void TNetSocket::WatchHandle(bool read)
{
    for (QSocketNotifier *notifier : {FReadNotifier, FWriteNotifier}) {
        if (notifier && notifier->socket() != FHandle)
            notifier->setSocket(FHandle);   // which turns it off
    }
    Notifier(true)->setEnabled(read);
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(false);
}

void TNetSocket::ReleaseHandle()
{
    ++FGeneration;
    FTls.reset();
    FTlsStage = TTlsStage::None;
    FTunnel.reset();
    FInSetup = false;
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

void TNetSocket::ReadActivated()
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
    if (FTunnel) {
        ContinueSetup();
        return;
    }
    if (FTlsStage == TTlsStage::Handshake) {
        ContinueHandshake();
        return;
    }
    DeliverReadable();
}

void TNetSocket::DeliverReadable()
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

void TNetSocket::QueueRead()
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

void TNetSocket::WriteActivated()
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

void TNetSocket::ConnectDone()
{
    FConnecting = false;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &err, &len);
    SystemError(err);
    if (err != 0 && NextAddress()) {
        ConnectCurrent();   // refused or unreachable here: the next address within the same attempt
        if (FLastError == 0)
            return;
    }
    if (FLastError == 0 && (!FTunnelHost.isEmpty() || !FTlsPeer.isEmpty())) {
        StartSetup();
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

void TNetSocket::PeerClosed()
{
    const int error = FLastError;
    const TFault fault = FFault;
    ReleaseHandle();
    Fail(fault, error);
    if (OnClosed)
        OnClosed();
}
