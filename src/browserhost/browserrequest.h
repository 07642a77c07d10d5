#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A request of the browser extension, as the native host reads it from JSON and as it travels
// on to velmdi as one line of the single-instance socket:
//   {"type":"ping"}
//   {"type":"add", "url", "referrer", "cookies", "filename", "size", "description", "queue"}
//   {"type":"addList", "urls": [...], "referrer", "description"}
//   VEL_BROWSER_ADD <queue 0|1> <size, -1 unknown> =url =referrer =filename =description
//   VEL_BROWSER_LIST =referrer =description =url ...
// Text fields travel percent-encoded behind a "=". Only http, https and ftp URLs get through;
// a link list drops the others (mailto:, javascript: ...). Cookies are read but not passed on:
// jobs carry no cookie value yet.
struct TParsedBrowserRequest;
struct TBrowserRequest
{
    enum class TKind { Ping, Add, AddList };
    enum class TError { None, BadJson, NotAnObject, UnknownType, BadField, BadUrl, NoUrls };

    TKind Kind = TKind::Ping;
    QStringList Urls;        // one for Add
    QString Referrer;        // empty when the page gave none usable
    QString FileName;        // the browser's suggestion, without any path part
    qint64 Size = -1;
    QString Description;     // the page's title
    bool QueueDirectly = false;

    bool operator==(const TBrowserRequest &) const = default;

    static TParsedBrowserRequest Parse(const QByteArray &json);
    static QString ErrorText(TError error);

    // Ping has no line: velmdi is only asked whether it listens.
    QString Line() const;
    // A message from the socket back into a request; nothing when it is not one of ours or a
    // field does not pass the same checks.
    static std::optional<TBrowserRequest> FromMessage(const QString &name, const QStringList &args);

    // The URL in its encoded form when it is http, https or ftp with a host; nothing otherwise.
    static std::optional<QString> DownloadUrl(const QString &text);
    // The last path part, without control characters or leading dots; empty when nothing is left.
    static QString SafeFileName(const QString &suggested);
};

struct TParsedBrowserRequest
{
    TBrowserRequest::TError Error = TBrowserRequest::TError::None;
    QString Detail;   // which field, for the answer
    TBrowserRequest Request;
};
