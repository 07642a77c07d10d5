/*
 * Wraps a non-blocking POSIX TCP socket behind an event interface that reports Windows Sockets
 * error numbers and calls the owner's handlers through Raise. A connect runs a lookup, tries each
 * address in turn, then sets up an optional proxy tunnel and a TLS handshake; FStage decides where
 * notifier events go. A countdown in seconds guards the lookup and the connect. Handlers may
 * close, replace or destroy the socket, so code after a Raise rechecks FSocketId and a weak life
 * token. Detach and Adopt move an idle open connection out to a pool and back in.
 */
#include "net/msocket_old.h"

#include "net/proxytunnel.h"
#include "net/tlschannel.h"
#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/sockaddress.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

// Maps errno onto the Windows Sockets numbers the rest of the class tests, so 10035 (from EAGAIN)
// means "would block" everywhere. ECONNREFUSED becomes 10061, and an unlisted errno such as 200
// becomes 20200.
int WsaErrorFromErrno(int errnum)
{
    switch (errnum) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10038;   // a closed handle is "not a socket" to the callers
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE: case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 20000 + errnum;   // outside every Windows Sockets number: "unknown"
    }
}

// FLife is a shared token; a weak_ptr to it, taken before a handler runs, expires if the handler
// destroys this object.
Tmsocket_old::Tmsocket_old(QObject *owner)
    : QObject(owner)
    , FLife(std::make_shared<char>())
    , FCountdownTimer([this] { CountdownTick(); })
{
}

Tmsocket_old::~Tmsocket_old()
{
    FTls.reset();
    delete FReadNotifier;
    delete FWriteNotifier;
    if (FHandle != -1)
        ::close(FHandle);
}

void Tmsocket_old::SetServer(const QString &server)
{
    FServer = server;
    if (server.isEmpty())
        return;
    // A leading digit or IPv6 text counts as an address, anything else as a host name to look up;
    // an empty server changes neither field.
    if ((server[0] >= QLatin1Char('0') && server[0] <= QLatin1Char('9')) || TSockAddress::IsIpv6Text(server)) {
        DottedAddress = server;
        HostName.clear();
    } else {
        HostName = server;
        DottedAddress.clear();
    }
}

bool Tmsocket_old::Startup()
{
    // POSIX sockets need no library start-up; SIGPIPE is avoided per send (MSG_NOSIGNAL).
    FStarted = true;
    return FStarted;
}

void Tmsocket_old::CreateSocket()
{
    if (FHandle != -1)
        return;
    FFamily = FFamily != 0 ? FFamily : AF_INET;
    // Non-blocking from the start, so connect and I/O return at once. FSocketId counts every
    // attempt, failed ones too, so work tied to an older handle can tell it is stale.
    FHandle = ::socket(FFamily, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ++FSocketId;
    FLastError = FHandle == -1 ? WsaErrorFromErrno(errno) : 0;
}

void Tmsocket_old::LookupHost(const QString &name)
{
    // Only one lookup runs at a time. The task number lets HandleLookup ignore an answer once
    // Close has reset FLookupTask or a later lookup has replaced it.
    if (FLookupTask != 0)
        return;
    // The whole name is looked up: no fixed-size name buffer to overrun.
    const quint64 task = ++FLastTask;
    FLookupTask = task;
    TResolver::Lookup(name, this, [this, task](int error, const QStringList &addresses) {
        HandleLookup(task, error, addresses);
    });
    FLastError = 0;
    StartCountdown(FTimeOutArp);
}

void Tmsocket_old::HandleLookup(quint64 task, int error, const QStringList &addresses)
{
    if (task != FLookupTask)
        return;   // cancelled by Close
    StartCountdown(0);
    FLastError = quint16(error);
    if (error == 0)
        FResolvedAddresses = addresses;
    // FLookupTask goes back to 0 before LookupDone, so the handler may start another lookup.
    FLookupTask = 0;
    LookupDone();
}

void Tmsocket_old::LookupDone()
{
    Raise(OnLookupDone);
}

void Tmsocket_old::SetAddress(const QString &dotted)
{
    // Like inet_addr: text that is no address yields the unusable broadcast address.
    FAddresses = {TSockAddress::FromText(dotted, 0).Valid() ? dotted.trimmed() : QStringLiteral("255.255.255.255")};
    FAddressIndex = 0;
}

void Tmsocket_old::SetPortNumber(quint16 port)
{
    FAddressPort = port;
}

void Tmsocket_old::UseResolvedAddress()
{
    FAddresses = FResolvedAddresses;
    FAddressIndex = 0;
}

QString Tmsocket_old::AddressText() const
{
    return TSockAddress::FromText(FAddresses.value(FAddressIndex), 0).Text();
}

void Tmsocket_old::Connect()
{
    // Needs the handle made by CreateSocket and always starts at the first address; ConnectCurrent
    // moves on by itself when an address fails.
    if (FHandle == -1) {
        FLastError = 10038;
        return;
    }
    FAddressIndex = 0;
    ConnectCurrent();
}

// The next address after one that failed: a fresh socket of its family; false when none is left.
bool Tmsocket_old::NextAddress()
{
    if (FAddressIndex + 1 >= FAddresses.size())
        return false;
    ++FAddressIndex;
    // The notifiers watch the old handle, so they go before that handle is closed and replaced.
    StopNotifiers();
    ::close(FHandle);
    FHandle = -1;
    FConnecting = false;
    CreateSocket();
    return FHandle != -1;
}

void Tmsocket_old::ConnectCurrent()
{
    const TSockAddress addr = TSockAddress::FromText(FAddresses.value(FAddressIndex), FAddressPort);
    if (addr.Valid() && addr.Family() != FFamily) {
        // The socket was made for the other family: the same step with one of this family.
        ::close(FHandle);
        FHandle = -1;
        FFamily = addr.Family();
        CreateSocket();
        if (FHandle == -1)
            return;
    }
    StopNotifiers();
    FReadNotifier = new QSocketNotifier(FHandle, QSocketNotifier::Read);
    FReadNotifier->setEnabled(false);   // armed once connected
    connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { ReadReady(); });
    WantWrite(true);   // the connect's outcome
    FConnecting = true;
    // A non-blocking connect usually fails with EINPROGRESS, mapped to 10035: the attempt is
    // pending, and the write notifier armed above reports its outcome to WriteReady. Any other
    // failure, or an unreadable address (10049), moves at once to the next address, one recursion
    // per address. With no address left, FLastError keeps the error and no countdown starts.
    if (!addr.Valid() || ::connect(FHandle, addr.Raw(), addr.Length()) != 0) {
        const int error = !addr.Valid() ? 10049 : errno == EINPROGRESS ? 10035 : WsaErrorFromErrno(errno);
        if (error != 10035) {
            FLastError = quint16(error);
            FConnecting = false;
            WantWrite(false);
            if (NextAddress()) {
                ConnectCurrent();
                return;
            }
        } else {
            FLastError = 0;
        }
    }
    if (FLastError == 0)
        StartCountdown(FTimeOutConnect);
}

void Tmsocket_old::SetTls(const QString &peerName, const QString &trustFile)
{
    FTlsPeer = peerName;
    FTrustFile = trustFile;
}

void Tmsocket_old::SetTunnel(const QString &host, quint16 port, const QString &user, const QString &password)
{
    FTunnelHost = host;
    FTunnelPort = port;
    FTunnelUser = user;
    FTunnelPassword = password;
}

void Tmsocket_old::Close()
{
    // Cancels a pending lookup and the countdown even when no socket is open, so a late lookup
    // answer or tick does nothing.
    FLookupTask = 0;
    StartCountdown(0);
    if (FHandle == -1)
        return;
    if (FStage == stSecure)
        FTls->Shutdown();
    ResetStage();
    StopNotifiers();
    FLastError = ::close(FHandle) == 0 ? 0 : quint16(WsaErrorFromErrno(errno));
    FHandle = -1;
    FIsConnected = false;
    FConnecting = false;
}

Tmsocket_old::TOpenConnection::TOpenConnection() = default;

// Handle and watch are taken with exchange, so the moved-from object's Drop leaves them alone.
Tmsocket_old::TOpenConnection::TOpenConnection(TOpenConnection &&other) noexcept
    : Handle(std::exchange(other.Handle, -1))
    , Family(other.Family)
    , Address(std::move(other.Address))
    , Tls(std::move(other.Tls))
    , Watch(std::exchange(other.Watch, nullptr))
{
}

Tmsocket_old::TOpenConnection &Tmsocket_old::TOpenConnection::operator=(TOpenConnection &&other) noexcept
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

Tmsocket_old::TOpenConnection::~TOpenConnection()
{
    Drop();
}

void Tmsocket_old::TOpenConnection::Drop()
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

Tmsocket_old::TOpenConnection Tmsocket_old::Detach()
{
    TOpenConnection connection;
    // A TLS connection qualifies only while its channel holds no unread bytes and has not ended; a
    // plain one always does.
    const bool whole = FStage == stDirect || (FStage == stSecure && !FTls->Ended() && !FTls->HasPending());
    // A connection still connecting, in a tunnel or handshake, or with a read waiting on a write
    // is closed instead. The connection returned then is empty, with a handle of -1.
    if (FHandle == -1 || !FIsConnected || FConnecting || !whole || FReadWantsWrite) {
        Close();
        return connection;
    }
    StartCountdown(0);
    // The read notifier travels with the connection only when armed. It is cut off from this
    // object, so events on the parked socket no longer reach ReadReady.
    if (FReadNotifier && FReadNotifier->isEnabled()) {
        connection.Watch = std::exchange(FReadNotifier, nullptr);
        disconnect(connection.Watch, nullptr, this, nullptr);
    }
    StopNotifiers();
    connection.Handle = std::exchange(FHandle, -1);
    connection.Family = FFamily;
    connection.Address = FAddresses.value(FAddressIndex);
    connection.Tls = std::move(FTls);
    ResetStage();
    FIsConnected = false;
    return connection;
}

void Tmsocket_old::Adopt(TOpenConnection connection)
{
    // Close releases whatever this object held; the new FSocketId turns queued work for that old
    // connection into a no-op.
    Close();
    FHandle = std::exchange(connection.Handle, -1);
    ++FSocketId;
    FFamily = connection.Family;
    FAddresses = {connection.Address};
    FAddressIndex = 0;
    FTls = std::move(connection.Tls);
    FStage = FTls ? stSecure : stDirect;
    FLastError = 0;
    FIsConnected = true;
    FConnecting = false;
    // A watch that came with the connection is reused, otherwise a new one is made; either way it
    // is armed at once and routed to ReadReady.
    FReadNotifier = connection.Watch ? std::exchange(connection.Watch, nullptr)
                                     : new QSocketNotifier(FHandle, QSocketNotifier::Read);
    FReadNotifier->setEnabled(true);
    connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { ReadReady(); });
}

qint64 Tmsocket_old::SendBuffer(const char *buffer, qint64 length)
{
    if (FHandle == -1) {
        FLastError = 10038;
        return 0;
    }
    // Under TLS any status other than ok, want-read or want-write counts as a reset (10054). A
    // want-write arms the write notifier, so the caller learns when to retry.
    if (FStage == stSecure) {
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Write(buffer, length, &status);
        FLastError = status == TTlsChannel::tsOk || status == TTlsChannel::tsWantRead
                             || status == TTlsChannel::tsWantWrite ? 0 : 10054;
        if (status == TTlsChannel::tsWantWrite)
            WantWrite(true);
        return n;
    }
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE. A return of 0 with
    // FLastError 0 means the buffer is full and a write event will follow.
    const ssize_t n = ::send(FHandle, buffer, size_t(length), MSG_NOSIGNAL);
    if (n > 0) {
        FLastError = 0;
        return n;
    }
    if (n < 0) {
        const int error = WsaErrorFromErrno(errno);
        FLastError = error == 10035 ? 0 : quint16(error);
        if (error == 10035)
            WantWrite(true);   // a write event follows when there is room again
    }
    return 0;
}

qint64 Tmsocket_old::ReceiveBuffer(char *buffer, qint64 capacity)
{
    if (FHandle == -1) {
        FLastError = 10038;
        return 0;
    }
    // A TLS read that must write first sets FReadWantsWrite, so WriteReady resumes the read. An
    // ended channel queues one more secure read so that the owner gets the close event.
    if (FStage == stSecure) {
        TTlsChannel::TStatus status;
        const qint64 n = FTls->Read(buffer, capacity, &status);
        FLastError = 0;
        if (status == TTlsChannel::tsWantWrite) {
            FReadWantsWrite = true;
            WantWrite(true);
        } else if (FTls->Ended()) {
            QueueSecureRead();   // the close event follows, as it does for a plain socket
        }
        return n;
    }
    // A return of 0 here covers both an orderly close and, with EAGAIN, nothing to read yet;
    // ReadReady's peek is where a close is detected.
    const ssize_t n = ::recv(FHandle, buffer, size_t(capacity), 0);
    if (n > 0) {
        FLastError = 0;
        return n;
    }
    if (n < 0) {
        const int error = WsaErrorFromErrno(errno);
        FLastError = error == 10035 ? 0 : quint16(error);
    }
    return 0;
}

// Each timer tick lowers FCountdown by one, and CountdownTick acts only when it reaches zero; a
// value of 0 only stops the timer.
void Tmsocket_old::StartCountdown(int seconds)
{
    FCountdownTimer.stop();
    if (seconds == 0)
        return;
    FCountdown = seconds;
    FCountdownTimer.start(TClock::Ms(1000));
}

void Tmsocket_old::CountdownTick()
{
    if (--FCountdown > 0)
        return;
    // When time runs out during a connect, the next address gets its own countdown; if that
    // address fails at once, its error becomes the connect's result. With no address left, or
    // during a lookup, the socket closes and OnTimeOut is raised.
    if (FConnecting && NextAddress()) {
        ConnectCurrent();   // this address does not answer: the next one may
        if (FLastError == 0)
            return;
        Connected(FLastError);
        return;
    }
    Close();
    Raise(OnTimeOut);
}

void Tmsocket_old::WriteReady()
{
    WantWrite(false);
    // Once connected, a write event resumes a handshake, resumes a TLS read that had to write, or
    // tells the owner it may send. During a connect it carries the connect's outcome instead.
    if (!FConnecting) {
        if (FStage == stHandshake) {
            ContinueHandshake();
        } else if (FReadWantsWrite) {
            FReadWantsWrite = false;
            SecureReadReady();
        } else {
            HandleSocketEvent(seWrite, 0);
        }
        return;
    }
    FConnecting = false;
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the result of the pending connect; 0 means it succeeded.
    if (::getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    if (error != 0 && NextAddress()) {
        ConnectCurrent();   // refused or unreachable here: the next address within the same attempt
        if (FLastError == 0)
            return;
        Connected(FLastError);
        return;
    }
    // A tunnel or TLS session must be set up before the owner hears of the connection; otherwise
    // the result goes out now, with 0 meaning success.
    if (error == 0 && (!FTunnelHost.isEmpty() || !FTlsPeer.isEmpty()))
        StartSetup();
    else
        Connected(WsaErrorFromErrno(error));
}

void Tmsocket_old::Connected(int error)
{
    // Reads are watched only on success. The write notifier is silenced because the seWrite below
    // stands in for its first event.
    FReadNotifier->setEnabled(error == 0);
    WantWrite(false);
    // Taken before the handler runs: if it closes, reconnects or destroys this object, the
    // follow-up write event is skipped.
    const quint64 socketId = FSocketId;
    const std::weak_ptr<void> alive = LifeToken();
    HandleSocketEvent(seConnect, error);
    // A fresh connection is writable at once, as the platform's write event after a connect says.
    if (!alive.expired() && error == 0 && FIsConnected && FSocketId == socketId)
        HandleSocketEvent(seWrite, 0);
}

void Tmsocket_old::StartSetup()
{
    // With a proxy set, the tunnel request goes out first and StartTls follows once the proxy
    // answers; without one, StartTls runs now.
    if (FTunnelHost.isEmpty()) {
        StartTls();
        return;
    }
    FTunnel = std::make_unique<TProxyTunnel>(FTunnelHost, FTunnelPort, FTunnelUser, FTunnelPassword);
    const QByteArray request = FTunnel->Request();
    // A fresh socket takes a request this small at once.
    if (::send(FHandle, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        SetupFailed(QStringLiteral("The proxy did not take the tunnel request"));
        return;
    }
    FStage = stTunnel;
    FReadNotifier->setEnabled(true);
}

void Tmsocket_old::ReadTunnelAnswer()
{
    // Nothing follows the proxy's answer until we speak again, so reading whatever came is safe.
    char buffer[4096];
    const ssize_t n = ::recv(FHandle, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n < 0) {
        Connected(WsaErrorFromErrno(errno));
        return;
    }
    if (n == 0) {
        SetupFailed(QStringLiteral("Proxy closed the connection instead of opening the tunnel"));
        return;
    }
    // The tunnel gathers the answer across calls until it can tell open from refused. Once open it
    // is no longer needed, and TLS, if set, starts on the same socket.
    switch (FTunnel->Feed(QByteArrayView(buffer, n))) {
    case TProxyTunnel::tnWaiting:
        return;
    case TProxyTunnel::tnRefused:
        SetupFailed(FTunnel->ErrorText());
        return;
    case TProxyTunnel::tnOpen:
        FTunnel.reset();
        StartTls();
        return;
    }
}

void Tmsocket_old::StartTls()
{
    if (FTlsPeer.isEmpty()) {
        FStage = stDirect;
        Connected(0);
        return;
    }
    FTls = std::make_unique<TTlsChannel>(FHandle, FTlsPeer, FTrustFile);
    FStage = stHandshake;
    ContinueHandshake();
}

void Tmsocket_old::ContinueHandshake()
{
    // Each step tells which event to wait for: a read event comes back here through ReadReady's
    // stHandshake case, a write event through WriteReady. Exactly one notifier is armed after each
    // step.
    switch (FTls->Handshake()) {
    case TTlsChannel::tsOk:
        FStage = stSecure;
        Connected(0);
        return;
    case TTlsChannel::tsWantRead:
        FReadNotifier->setEnabled(true);
        WantWrite(false);
        return;
    case TTlsChannel::tsWantWrite:
        FReadNotifier->setEnabled(false);
        WantWrite(true);
        return;
    default:
        SetupFailed(FTls->ErrorText());
        return;
    }
}

void Tmsocket_old::SetupFailed(const QString &text)
{
    FSetupError = text;
    // kSetupFailed tells the owner that FSetupError holds the text of a tunnel or TLS failure, not
    // a socket error.
    Connected(kSetupFailed);
}

void Tmsocket_old::SecureReadReady()
{
    switch (FTls->Poll()) {
    case TTlsChannel::tsOk: {
        const quint64 socketId = FSocketId;
        const std::weak_ptr<void> alive = LifeToken();
        HandleSocketEvent(seRead, 0);
        // Bytes the channel holds already raise no notifier: come back for them.
        if (!alive.expired() && FSocketId == socketId && FStage == stSecure && (FTls->HasPending() || FTls->Ended()))
            QueueSecureRead();
        return;
    }
    case TTlsChannel::tsWantRead:
        return;
    case TTlsChannel::tsWantWrite:
        FReadWantsWrite = true;
        WantWrite(true);
        return;
    case TTlsChannel::tsClosed:
        HandleSocketEvent(seClose, 0);
        return;
    default:
        // Ended without close_notify: a cut the owner must not take for the end of the body.
        HandleSocketEvent(seClose, 10054);
        return;
    }
}

void Tmsocket_old::QueueSecureRead()
{
    // At most one read is queued at a time. The socket id check drops it if the connection was
    // closed or replaced before it runs, and Qt discards it if this object is deleted.
    if (FReadQueued)
        return;
    FReadQueued = true;
    const quint64 socketId = FSocketId;
    QMetaObject::invokeMethod(this, [this, socketId] {
        FReadQueued = false;
        if (FSocketId == socketId && FStage == stSecure)
            SecureReadReady();
    }, Qt::QueuedConnection);
}

void Tmsocket_old::ResetStage()
{
    FStage = stDirect;
    FTunnel.reset();
    FTls.reset();
    FReadWantsWrite = false;
}

void Tmsocket_old::ReadReady()
{
    // The tunnel, handshake and TLS stages consume their own bytes; only a plain socket falls
    // through to the peek below.
    switch (FStage) {
    case stTunnel: ReadTunnelAnswer(); return;
    case stHandshake: ContinueHandshake(); return;
    case stSecure: SecureReadReady(); return;
    case stDirect: break;
    }
    char probe;
    // Peeks one byte without taking it, so the owner still reads it. Data raises OnReadable, 0
    // bytes an orderly close, and any error but EAGAIN or EINTR a close with that error.
    const ssize_t n = ::recv(FHandle, &probe, 1, MSG_PEEK);
    if (n > 0)
        HandleSocketEvent(seRead, 0);
    else if (n == 0)
        HandleSocketEvent(seClose, 0);
    else if (errno != EAGAIN && errno != EINTR)
        HandleSocketEvent(seClose, WsaErrorFromErrno(errno));
}

void Tmsocket_old::HandleSocketEvent(TSocketEvent event, int error)
{
    // Any socket event ends the lookup/connect countdown: it never guards the data phase.
    StartCountdown(0);
    // FLastError carries the event's error to the handler. seConnect sets FIsConnected before
    // OnConnected, so the handler already sees it.
    FLastError = quint16(error);
    switch (event) {
    case seRead:
        Raise(OnReadable);
        break;
    case seWrite:
        Raise(OnWritable);
        break;
    case seConnect:
        FIsConnected = error == 0;
        Raise(OnConnected);
        break;
    case seClose: {
        const quint64 socketId = FSocketId;
        const std::weak_ptr<void> alive = LifeToken();
        Raise(OnClosed);
        // Release the handle only if the handlers left this connection in place (they may
        // already have closed it, or started a new one).
        if (alive.expired() || FHandle == -1 || FSocketId != socketId)
            return;
        ResetStage();
        StopNotifiers();
        ::close(FHandle);
        FHandle = -1;
        FIsConnected = false;
        break;
    }
    }
}

void Tmsocket_old::StopNotifiers()
{
    // Deferred: we may be inside the notifier's own activation.
    for (QSocketNotifier **n : {&FReadNotifier, &FWriteNotifier}) {
        if (!*n)
            continue;
        (*n)->setEnabled(false);
        (*n)->deleteLater();
        *n = nullptr;
    }
}

void Tmsocket_old::WantWrite(bool on)
{
    // The write notifier is made on first need, on the current handle; turning it off when none
    // exists does nothing.
    if (!FWriteNotifier) {
        if (!on)
            return;
        FWriteNotifier = new QSocketNotifier(FHandle, QSocketNotifier::Write);
        connect(FWriteNotifier, &QSocketNotifier::activated, this, [this] { WriteReady(); });
    }
    FWriteNotifier->setEnabled(on);
}

void Tmsocket_old::Raise(const TNotifyEvent &event)
{
    if (!event)
        return;
    const TNotifyEvent handler = event;   // the handler may rebind the event it runs from
    handler(this);
}
