/*
 * Checks requests from a browser extension and turns them into one-line messages for the running
 * instance, and checks those lines again on the receiving side. Parse reads the JSON into a
 * TBrowserRequest of kind "ping", "add" or "addList", or sets an error code and detail. Line
 * encodes a request as a message name followed by blank-separated words, with each text field
 * percent-encoded behind '='. FromMessage decodes those words and repeats the URL, referrer,
 * file-name and description checks. DownloadUrl, SafeFileName and Printable hold the shared rules:
 * http, https or ftp URLs with a host, bare file names, and control characters blanked with text
 * cut to 1000 characters.
 */
#include "browserhost/browserrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString AddMessage = QStringLiteral("VEL_BROWSER_ADD");
const QString ListMessage = QStringLiteral("VEL_BROWSER_LIST");
constexpr qsizetype MaxText = 1000;   // titles and file names are cut here; they are only shown

// Percent-encoding leaves no blanks inside a field, so the line can be split at spaces. The '='
// marks the word as a field; for example, "a b" becomes "=a%20b".
QString Field(const QString &text)
{
    return QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A word without the leading '=' is refused.
std::optional<QString> Unfield(const QString &word)
{
    if (!word.startsWith(QLatin1Char('=')))
        return std::nullopt;
    return QUrl::fromPercentEncoding(word.mid(1).toLatin1());
}

QString Printable(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
    return out.simplified().left(MaxText);
}

// A string member, or an empty one when it is missing; nothing when it has another type.
std::optional<QString> StringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing or null member counts as empty, so a request may leave it out.
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A referrer is sent only when it is a web page's address.
QString UsableReferrer(const QString &text)
{
    const auto url = TBrowserRequest::DownloadUrl(text);
    // ftp addresses are dropped, so only http and https referrers pass. Anything DownloadUrl
    // refuses gives an empty referrer.
    return url && !url->startsWith(QLatin1String("ftp:")) ? *url : QString();
}

} // namespace

std::optional<QString> TBrowserRequest::DownloadUrl(const QString &text)
{
    // Any control character refuses the whole text, where Printable would only blank it.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")))
        return std::nullopt;
    // the queue splits its URL box at blanks: none may remain
    return QString::fromUtf8(url.toEncoded(QUrl::RemoveFragment));
}

QString TBrowserRequest::SafeFileName(const QString &suggested)
{
    QString name = suggested;
    // Backslashes count as separators too, so "C:\dir\f.zip" keeps only "f.zip".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = Printable(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    // Leading dots are removed: "..hidden" becomes "hidden" and ".." becomes empty.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.trimmed();
}

TParsedBrowserRequest TBrowserRequest::Parse(const QByteArray &json)
{
    TParsedBrowserRequest parsed;
    // fail returns a copy of parsed with the error set. Request keeps whatever was filled in
    // before the failure.
    const auto fail = [&parsed](TError error, const QString &detail = QString()) {
        parsed.Error = error;
        parsed.Detail = detail;
        return parsed;
    };
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &jsonError);
    if (jsonError.error != QJsonParseError::NoError)
        return fail(TError::BadJson, jsonError.errorString());
    if (!document.isObject())
        return fail(TError::NotAnObject);
    const QJsonObject object = document.object();
    TBrowserRequest &request = parsed.Request;

    // A missing or non-string type reads as empty and ends in UnknownType.
    const QString type = object.value(QStringLiteral("type")).toString();
    // A ping is returned with no further checks.
    if (type == QLatin1String("ping"))
        return parsed;

    const auto referrer = StringMember(object, QStringLiteral("referrer"));
    const auto description = StringMember(object, QStringLiteral("description"));
    if (!referrer)
        return fail(TError::BadField, QStringLiteral("referrer"));
    if (!description)
        return fail(TError::BadField, QStringLiteral("description"));
    request.Referrer = UsableReferrer(*referrer);
    request.Description = Printable(*description);

    if (type == QLatin1String("add")) {
        request.Kind = TKind::Add;
        const auto url = StringMember(object, QStringLiteral("url"));
        const auto fileName = StringMember(object, QStringLiteral("filename"));
        const auto cookies = StringMember(object, QStringLiteral("cookies"));
        const QJsonValue size = object.value(QStringLiteral("size"));
        const QJsonValue queue = object.value(QStringLiteral("queue"));
        if (!url)
            return fail(TError::BadField, QStringLiteral("url"));
        if (!fileName)
            return fail(TError::BadField, QStringLiteral("filename"));
        if (!cookies)
            return fail(TError::BadField, QStringLiteral("cookies"));
        if (!size.isUndefined() && !size.isNull() && !size.isDouble())
            return fail(TError::BadField, QStringLiteral("size"));
        // Unlike size, a null queue flag is refused. A missing flag means false.
        if (!queue.isUndefined() && !queue.isBool())
            return fail(TError::BadField, QStringLiteral("queue"));
        const auto download = DownloadUrl(*url);
        if (!download)
            return fail(TError::BadUrl, url->left(200));
        request.Urls = {*download};
        request.FileName = SafeFileName(*fileName);
        // A missing size reads as -1. Other values are truncated, and anything negative or from
        // 9e18 upward becomes -1; for example, 1234.7 gives 1234.
        const double bytes = size.toDouble(-1);
        request.Size = bytes >= 0 && bytes < 9e18 ? qint64(bytes) : -1;
        request.QueueDirectly = queue.toBool(false);
        return parsed;
    }

    if (type == QLatin1String("addList")) {
        request.Kind = TKind::AddList;
        const QJsonValue urls = object.value(QStringLiteral("urls"));
        if (!urls.isArray())
            return fail(TError::BadField, QStringLiteral("urls"));
        for (const QJsonValue &value : urls.toArray()) {
            if (!value.isString())
                return fail(TError::BadField, QStringLiteral("urls"));
            // Links that fail DownloadUrl are skipped instead of failing the request. A link that
            // is the same after normalizing is kept once.
            if (const auto download = DownloadUrl(value.toString()); download && !request.Urls.contains(*download))
                request.Urls << *download;
        }
        // The request fails only when no usable link is left.
        if (request.Urls.isEmpty())
            return fail(TError::NoUrls);
        return parsed;
    }
    return fail(TError::UnknownType, type.left(100));
}

QString TBrowserRequest::ErrorText(TError error)
{
    switch (error) {
    case TError::None: return QString();
    case TError::BadJson: return QStringLiteral("The message is not valid JSON");
    case TError::NotAnObject: return QStringLiteral("The message is not a JSON object");
    case TError::UnknownType: return QStringLiteral("Unknown request");
    case TError::BadField: return QStringLiteral("A field has the wrong type");
    case TError::BadUrl: return QStringLiteral("Only http, https and ftp URLs can be downloaded");
    case TError::NoUrls: return QStringLiteral("No http, https or ftp links to download");
    }
    return QString();
}

QString TBrowserRequest::Line() const
{
    QStringList words;
    switch (Kind) {
    case TKind::Ping:
        return QString();
    case TKind::Add:
        // The line has seven words: the name, a queue flag of 0 or 1, the size (possibly -1), then
        // four fields. FromMessage expects the six words after the name in this order.
        words << AddMessage << QString::number(QueueDirectly ? 1 : 0) << QString::number(Size) << Field(Urls.value(0))
              << Field(Referrer) << Field(FileName) << Field(Description);
        break;
    case TKind::AddList:
        words << ListMessage << Field(Referrer) << Field(Description);
        for (const QString &url : Urls)
            words << Field(url);
        break;
    }
    return words.join(QLatin1Char(' '));
}

std::optional<TBrowserRequest> TBrowserRequest::FromMessage(const QString &name, const QStringList &args)
{
    TBrowserRequest request;
    // Exactly six arguments must follow the name. The queue flag must be 0 or 1 and the size a
    // whole number.
    if (name == AddMessage && args.size() == 6) {
        request.Kind = TKind::Add;
        bool okQueue = false, okSize = false;
        const int queue = args[0].toInt(&okQueue);
        request.Size = args[1].toLongLong(&okSize);
        if (!okQueue || !okSize || (queue != 0 && queue != 1))
            return std::nullopt;
        request.QueueDirectly = queue == 1;
        const auto url = Unfield(args[2]), referrer = Unfield(args[3]), fileName = Unfield(args[4]),
                   description = Unfield(args[5]);
        if (!url || !referrer || !fileName || !description)
            return std::nullopt;
        request.Urls = {*url};
        request.Referrer = *referrer;
        request.FileName = *fileName;
        request.Description = *description;
    } else if (name == ListMessage && args.size() >= 3) {
        request.Kind = TKind::AddList;
        const auto referrer = Unfield(args[0]), description = Unfield(args[1]);
        if (!referrer || !description)
            return std::nullopt;
        request.Referrer = *referrer;
        request.Description = *description;
        for (const QString &word : args.mid(2)) {
            const auto url = Unfield(word);
            if (!url)
                return std::nullopt;
            request.Urls << *url;
        }
    } else {
        return std::nullopt;
    }
    // another process of the user may write to the socket too: the same checks as the host's
    for (QString &url : request.Urls) {
        const auto download = DownloadUrl(url);
        // A single refused URL refuses the whole message.
        if (!download)
            return std::nullopt;
        url = *download;
    }
    request.Referrer = UsableReferrer(request.Referrer);
    request.FileName = SafeFileName(request.FileName);
    request.Description = Printable(request.Description);
    return request;
}
