/*
 * Builds the CONNECT request once in the constructor, then judges the proxy's answer as it piles
 * up. Feed appends each chunk and parses the whole head again. The caller sends Request(), feeds
 * every chunk that arrives, and stops at the first tnOpen or tnRefused.
 */
#include "net/proxytunnel.h"

#include "net/base64.h"
#include "net/httpresponsehead.h"

namespace {
// An answer of exactly 16384 bytes with no complete head still waits; one more byte refuses the
// tunnel.
constexpr qsizetype kLongestAnswer = 16 * 1024;

// The proxy's words go into the log: no control characters, no endless text.
QString Printable(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return text.left(200).trimmed();
}
} // namespace

TProxyTunnel::TProxyTunnel(const QString &host, quint16 port, const QString &user, const QString &password)
{
    const QByteArray target = host.toUtf8() + ':' + QByteArray::number(port);
    FRequest = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    // Authorisation is added only when both the user and the password are non-empty; a user alone
    // sends none.
    if (!user.isEmpty() && !password.isEmpty())
        FRequest += "Proxy-Authorization: Basic " + Base64Encode(user + QLatin1Char(':') + password).toLatin1() + "\r\n";
    FRequest += "\r\n";
}

TProxyTunnel::TState TProxyTunnel::Feed(QByteArrayView bytes)
{
    FAnswer.append(bytes);
    const THttpResponseHead head = THttpResponseHead::Parse(FAnswer);
    if (!head.Complete()) {
        if (FAnswer.size() <= kLongestAnswer)
            return tnWaiting;
        FError = QStringLiteral("Proxy refused the tunnel: its answer never ended");
        return tnRefused;
    }
    // Any 2xx status opens the tunnel. Any other status, or a head that does not parse, is
    // refused; its status and reason pass through Printable first.
    if (head.Valid && head.StatusCode >= 200 && head.StatusCode < 300)
        return tnOpen;
    FError = QStringLiteral("Proxy refused the tunnel: ")
        + (head.Valid ? Printable(QString::number(head.StatusCode) + QLatin1Char(' ') + head.Reason)
                      : QStringLiteral("not an HTTP answer"));
    return tnRefused;
}
