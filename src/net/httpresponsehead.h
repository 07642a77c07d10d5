#pragma once
#include <QByteArrayView>
#include <QDateTime>
#include <QStringList>
#include <optional>

// Status class of a response, as the HTTP client's owner sees it (4 is never produced).
enum THttpHeadType {
    hhOk = 0,   // 200 and 206
    hhCreated = 1,
    hhAccepted = 2,
    hhNoContent = 3,
    hhMovedPermanently = 5,
    hhMovedTemporarily = 6,
    hhNotModified = 7,
    hhBadRequest = 8,
    hhUnauthorized = 9,
    hhForbidden = 10,
    hhNotFound = 11,
    hhServerError = 12,
    hhNotImplemented = 13,
    hhBadGateway = 14,
    hhServiceUnavailable = 15,
    hhOther = 16,
};

// The head of an HTTP response, read from the front of the bytes received so far. Kept apart
// from the socket so that hostile heads can be fed to it directly.
class THttpResponseHead
{
public:
    // Longest head accepted; a longer one is refused like a malformed one.
    static constexpr qsizetype MaxSize = 64 * 1024;

    static THttpResponseHead Parse(QByteArrayView block);

    bool Complete() const { return !Lines.isEmpty(); }
    // An interim answer that a final one follows on the same connection: 1xx but 101 (a switch
    // of protocol, which is never asked for and so ends the request like any refusal).
    bool Interim() const { return Valid && StatusCode >= 100 && StatusCode < 200 && StatusCode != 101; }

    qsizetype Size = 0;           // bytes of the head including the CR LF CR LF that ends it
    QStringList Lines;            // status line first; empty when no head ends in the block
    bool Valid = false;           // the status line begins "HTTP/"
    int StatusCode = -1;
    THttpHeadType HeadType = hhOther;
    QString Reason;
    bool Partial = false;         // 206, or a Content-Range line
    qint64 ContentLength = -1;    // -1: not announced (or not a number), or a chunked body
    bool Chunked = false;         // Transfer-Encoding ends in "chunked"
    // "Content-Range: bytes first-last/total" ("bytes */total" in a 416); -1 where absent or unreadable.
    qint64 RangeFirst = -1;
    qint64 RangeLast = -1;
    qint64 RangeTotal = -1;
    QString Location;             // the value of the last Location line (name in any case), trimmed
    std::optional<QDateTime> LastModified;   // none without the line; invalid when unreadable
    bool KeepAlive = false;       // the server leaves the connection open after this answer
};
