/*
 * Implements TTlsChannel on OpenSSL. A custom BIO moves bytes with send/recv on the caller's
 * socket and flags would-block as retry, so SSL calls report WANT_READ/WANT_WRITE instead of
 * waiting. One shared SSL_CTX, rebuilt when the trust inputs change, seeds each SSL object. The
 * constructor sets up name or IP checking and Handshake drives the handshake. Read, Write and Poll
 * map SSL results onto TStatus through Classify, which latches the first end in FEnd so every
 * later call reports it.
 */
#include "net/tlschannel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace {
// Bytes OpenSSL may take from the socket in one read: a few records at a time, fewer system calls.
constexpr long kSocketReadSize = 128 * 1024;

// The socket under the channel, reached with send/recv so that a peer that went away raises
// an error instead of SIGPIPE (a plain socket BIO would write()).
int SocketOf(BIO *bio)
{
    // The handle is stored in the BIO's data pointer itself, not pointed to; NewSocketBio puts it
    // there.
    return int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int SocketWrite(BIO *bio, const char *data, int length)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(SocketOf(bio), data, size_t(length), MSG_NOSIGNAL);
    // EINTR is treated like EAGAIN: the retry flag makes SSL report WANT_WRITE. Any other error
    // sets no flag, so SSL sees a hard failure.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(n);
}

int SocketRead(BIO *bio, char *data, int length)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(SocketOf(bio), data, size_t(length), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(n);
}

long SocketCtrl(BIO *, int cmd, long, void *)
{
    // Every other control command answers 0, so SSL sees no bytes pending in the BIO itself.
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;   // nothing is buffered here
}

BIO *NewSocketBio(int handle)
{
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmora socket");
        BIO_meth_set_write(m, SocketWrite);
        BIO_meth_set_read(m, SocketRead);
        BIO_meth_set_ctrl(m, SocketCtrl);
        return m;
    }();
    BIO *bio = BIO_new(method);
    // No ctrl or destroy handler closes the handle, so SSL_free releases the BIO but leaves the
    // socket open for its owner.
    BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(handle)));
    BIO_set_init(bio, 1);
    return bio;
}

// One context for all connections, made again when what it trusts may have changed: the extra
// trust file, its date, or the trust store the environment names (each connection keeps a
// reference to the context it was made with).
SSL_CTX *Context(const QString &trustFile, QString *error)
{
    static SSL_CTX *cached = nullptr;
    static QString cachedKey;
    // Editing the trust file moves its modification time and so rebuilds the context for the next
    // channel made.
    const QString key = trustFile + QLatin1Char('\n') + QFileInfo(trustFile).lastModified().toString(Qt::ISODateWithMs)
        + QLatin1Char('\n') + qEnvironmentVariable("SSL_CERT_FILE") + QLatin1Char('\n') + qEnvironmentVariable("SSL_CERT_DIR");
    if (cached && cachedKey == key)
        return cached;

    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        *error = QStringLiteral("TLS could not be set up");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    // Partial writes let Write report how much of a long buffer went out. The moving-buffer mode
    // allows a retried write to come from another address holding the same bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Read-ahead with the larger buffer lets one recv bring in several records.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kSocketReadSize);
    // A trust file that fails to load discards only the new context; the cached one and its key
    // stay as they were.
    if (!trustFile.isEmpty() && SSL_CTX_load_verify_locations(ctx, QFile::encodeName(trustFile).constData(), nullptr) != 1) {
        ERR_clear_error();
        SSL_CTX_free(ctx);
        *error = QStringLiteral("Cannot read the trusted certificates in ") + trustFile;
        return nullptr;
    }
    SSL_CTX_free(cached);
    cached = ctx;
    cachedKey = key;
    return cached;
}

// The reason a certificate was refused, in the words a user can act on.
QString VerifyFailure(long result)
{
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH: return QStringLiteral("host name mismatch");
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return QStringLiteral("IP address mismatch");
    default: return QString::fromLatin1(X509_verify_cert_error_string(result));
    }
}

bool IsIpAddress(const QByteArray &name)
{
    unsigned char address[16];
    return ::inet_pton(AF_INET, name.constData(), address) == 1 || ::inet_pton(AF_INET6, name.constData(), address) == 1;
}
} // namespace

TTlsChannel::TTlsChannel(int handle, const QString &peerName, const QString &trustFile)
{
    QByteArray name = peerName.toUtf8();
    // A bracketed IPv6 literal such as "[::1]" is checked as "::1".
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) {
        FError = QStringLiteral("Certificate check failed: no host name to check against");
        FEnd = tsFailed;
        return;
    }
    SSL_CTX *ctx = Context(trustFile, &FError);
    if (!ctx) {
        FEnd = tsFailed;
        return;
    }
    FSsl = SSL_new(ctx);
    BIO *bio = NewSocketBio(handle);
    SSL_set_bio(FSsl, bio, bio);
    X509_VERIFY_PARAM *param = SSL_get0_param(FSsl);
    // IP addresses are matched against the certificate's IP entries and get no SNI. Names get host
    // matching without partial wildcards and are sent as SNI.
    if (IsIpAddress(name)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
        SSL_set_tlsext_host_name(FSsl, name.constData());
    }
    SSL_set_connect_state(FSsl);
}

TTlsChannel::~TTlsChannel()
{
    SSL_free(FSsl);
}

void TTlsChannel::ResumeSession(const TTlsChannel &from)
{
    if (!FSsl || !from.FSsl)
        return;
    // SSL_get1_session hands over a reference, and SSL_set_session takes its own, so this one is
    // freed at once.
    if (SSL_SESSION *session = SSL_get1_session(from.FSsl)) {
        SSL_set_session(FSsl, session);
        SSL_SESSION_free(session);
    }
}

TTlsChannel::TStatus TTlsChannel::Handshake()
{
    // A channel that failed in the constructor reports its end without touching FSsl, which may be
    // null.
    if (FEnd != tsOk)
        return FEnd;
    ERR_clear_error();
    const int result = SSL_do_handshake(FSsl);
    if (result == 1)
        return tsOk;
    const int error = SSL_get_error(FSsl, result);
    if (error == SSL_ERROR_WANT_READ)
        return tsWantRead;
    if (error == SSL_ERROR_WANT_WRITE)
        return tsWantWrite;
    // Reasons are checked in order: a refused certificate first, then a protocol error other than
    // unexpected EOF, else the peer simply closed.
    if (const long verify = SSL_get_verify_result(FSsl); verify != X509_V_OK) {
        FError = QStringLiteral("Certificate check failed: ") + VerifyFailure(verify);
    } else if (const unsigned long reason = ERR_peek_last_error(); reason != 0 && error == SSL_ERROR_SSL
               && ERR_GET_REASON(reason) != SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        FError = QStringLiteral("TLS handshake failed: ") + QString::fromLatin1(ERR_reason_error_string(reason));
    } else {
        FError = QStringLiteral("TLS handshake failed: the server closed the connection");
    }
    ERR_clear_error();
    FEnd = tsFailed;
    return FEnd;
}

TTlsChannel::TStatus TTlsChannel::Classify(int result)
{
    // Only WANT_READ and WANT_WRITE leave FEnd untouched. The error queue is cleared so that stale
    // errors do not reach later calls.
    switch (SSL_get_error(FSsl, result)) {
    case SSL_ERROR_WANT_READ: return tsWantRead;
    case SSL_ERROR_WANT_WRITE: return tsWantWrite;
    case SSL_ERROR_ZERO_RETURN: FEnd = tsClosed; break;
    default: FEnd = tsDropped; break;   // an end without close_notify, a reset, a damaged record
    }
    ERR_clear_error();
    return FEnd;
}

qint64 TTlsChannel::Read(char *buffer, qint64 capacity, TStatus *status)
{
    *status = FEnd;
    if (FEnd != tsOk)
        return 0;
    qint64 total = 0;
    // Suppose 300 bytes arrive, then close_notify. This call returns 300 with tsOk; FEnd is
    // already tsClosed, so the next call returns 0 with tsClosed.
    while (total < capacity) {
        size_t n = 0;
        const int result = SSL_read_ex(FSsl, buffer + total, size_t(capacity - total), &n);
        if (result != 1) {
            *status = Classify(result);
            break;
        }
        total += qint64(n);
    }
    if (total > 0)
        *status = tsOk;
    return total;
}

qint64 TTlsChannel::Write(const char *buffer, qint64 length, TStatus *status)
{
    *status = FEnd;
    if (FEnd != tsOk)
        return 0;
    size_t n = 0;
    // With partial writes enabled, n may be less than length; the caller sends the rest later.
    const int result = SSL_write_ex(FSsl, buffer, size_t(length), &n);
    *status = result == 1 ? tsOk : Classify(result);
    return qint64(n);
}

TTlsChannel::TStatus TTlsChannel::Poll()
{
    if (FEnd != tsOk)
        return FEnd;
    // Already decrypted bytes answer at once. Otherwise a one-byte peek pulls from the socket
    // without consuming anything, and a failure is classified as Read's would be.
    if (SSL_pending(FSsl) > 0)
        return tsOk;
    char probe;
    size_t n = 0;
    return SSL_peek_ex(FSsl, &probe, 1, &n) == 1 ? tsOk : Classify(0);
}

bool TTlsChannel::HasPending() const
{
    // Counts raw bytes read ahead but not yet decrypted as well, which the socket will not signal
    // again.
    return FSsl && SSL_has_pending(FSsl);
}

bool TTlsChannel::Shutdown()
{
    bool done = true;
    // close_notify goes out only on a healthy channel whose handshake finished; otherwise there is
    // nothing to end and it reports done.
    if (FSsl && FEnd == tsOk && SSL_is_init_finished(FSsl)) {
        const int result = SSL_shutdown(FSsl);
        // Only a socket with no room asks for another call; a result of 0, or any other error,
        // counts as done.
        done = result >= 0 || SSL_get_error(FSsl, result) != SSL_ERROR_WANT_WRITE;
    }
    ERR_clear_error();
    return done;
}
