#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// HTTP Digest access authentication (RFC 7616 with qop=auth, and the older form without qop) for
// servers (WWW-Authenticate) and proxies (Proxy-Authenticate).
struct TDigestChallenge
{
    enum class TAlgorithm { Md5, Md5Sess, Sha256, Sha256Sess };

    QByteArray Realm, Nonce, Opaque;
    TAlgorithm Algorithm = TAlgorithm::Md5;
    bool QopAuth = false;   // the server offered qop=auth (else the form without qop)
    bool Stale = false;     // the nonce ran out, the credentials were right

    // The Digest challenges of one or more authenticate header values that we can answer
    // (auth-int only, unknown algorithms and challenges without a nonce are left out), the
    // strongest first.
    static QList<TDigestChallenge> Parse(const QList<QByteArray> &headerValues);

    // The Authorization (or Proxy-Authorization) header value for one request. nonceCount counts
    // the requests made with this nonce, from 1; cnonce is the client's random value.
    QByteArray Answer(const QString &user, const QString &password, QByteArrayView method, QByteArrayView uri,
                      quint32 nonceCount, QByteArrayView cnonce) const;

    // A fresh random client nonce (hex).
    static QByteArray NewClientNonce();
};
