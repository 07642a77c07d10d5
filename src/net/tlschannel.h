#pragma once
#include <QString>
#include <QtGlobal>

typedef struct ssl_st SSL;

// A TLS client over a connected non-blocking socket that it uses but does not own. It never
// waits: a call that cannot finish says whether it must be repeated once the socket is readable
// (tsWantRead) or writable (tsWantWrite), so the owner's notifier loop does all the waiting.
// Certificates are always checked: the chain against the system trust store (the default
// verify paths, so SSL_CERT_FILE and SSL_CERT_DIR count) plus an optional PEM file, and the
// host name or IP address; names are sent as SNI; nothing below TLS 1.2 is spoken.
class TTlsChannel
{
public:
    enum TStatus {
        tsOk,
        tsWantRead,
        tsWantWrite,
        tsClosed,    // the peer ended the stream with close_notify
        tsDropped,   // the stream ended without close_notify, or broke: what came may be cut short
        tsFailed,    // the handshake failed; ErrorText() says why
    };

    // peerName: the host name or IP address the certificate must be for.
    TTlsChannel(int handle, const QString &peerName, const QString &trustFile);
    ~TTlsChannel();
    TTlsChannel(const TTlsChannel &) = delete;
    TTlsChannel &operator=(const TTlsChannel &) = delete;

    // Offers the session of an established channel to the same server, so the server can tie
    // this connection to that one (FTP data connections to their control connection). Call
    // before Handshake.
    void ResumeSession(const TTlsChannel &from);
    TStatus Handshake();
    // Reads until the buffer is full or nothing more has arrived. Bytes that came before the end
    // are returned with tsOk; the end is reported by the next call (and every one after it).
    qint64 Read(char *buffer, qint64 capacity, TStatus *status);
    qint64 Write(const char *buffer, qint64 length, TStatus *status);
    // tsOk when Read has bytes to give now; otherwise what Read would report.
    TStatus Poll();
    // Decrypted or received bytes wait inside the channel: the socket will not signal them.
    bool HasPending() const;
    bool Ended() const { return FEnd != tsOk; }
    // Sends close_notify if the socket takes it now; never waits for the peer's. False: the socket
    // had no room, call again once it is writable.
    bool Shutdown();
    QString ErrorText() const { return FError; }

private:
    TStatus Classify(int result);

    SSL *FSsl = nullptr;
    TStatus FEnd = tsOk;
    QString FError;
};
