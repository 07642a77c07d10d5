#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The CONNECT exchange that opens a tunnel to host:port through an HTTP proxy, with Basic proxy
// authorisation when a user and password are given. The proxy's answer is fed in as it arrives.
class TProxyTunnel
{
public:
    enum TState { tnWaiting, tnOpen, tnRefused };

    TProxyTunnel(const QString &host, quint16 port, const QString &user, const QString &password);

    QByteArray Request() const { return FRequest; }
    // Takes the next bytes of the answer; tnRefused also for an answer that never ends.
    TState Feed(QByteArrayView bytes);
    // Why the tunnel was refused, in plain words; the credentials never appear in it.
    QString ErrorText() const { return FError; }

private:
    QByteArray FRequest;
    QByteArray FAnswer;
    QString FError;
};
