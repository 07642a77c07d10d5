/*
 * Runs the host side of the conversation. Feed passes bytes to the frame reader and turns each
 * complete or oversize frame into one compact JSON answer frame; Finish answers a frame left
 * incomplete at end of input. Answer refuses everything when the sender was not recognised,
 * otherwise parses the body and hands a valid request to Deliver, which reaches the receiving
 * program only through the TSeams callbacks. Manifest and SenderAllowed build the Chromium origin
 * the same way, so the browser registration and the start-up check agree.
 */
#include "browserhost/nativehost.h"

#include <QJsonArray>
#include <QJsonDocument>

const QString TNativeHost::ChromiumExtensionId = QStringLiteral("lahjdklkalmeanfihcnelidmlbbihfof");
const QString TNativeHost::FirefoxExtensionId = QStringLiteral("downloads@velmora.invalid");

const QString TNativeHost::HostName = QStringLiteral("velmora.downloads");

QByteArray TNativeHost::Manifest(TBrowserFamily family, const QString &hostPath)
{
    QJsonObject manifest{{QStringLiteral("name"), HostName},
                         {QStringLiteral("description"), QStringLiteral("Hands browser downloads to Velmora")},
                         {QStringLiteral("path"), hostPath},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    // Chromium manifests list origins and Firefox manifests list extension ids; the origin ends in
    // a slash, as SenderAllowed expects it.
    if (family == TBrowserFamily::Chromium)
        manifest.insert(QStringLiteral("allowed_origins"),
                        QJsonArray{QStringLiteral("chrome-extension://") + ChromiumExtensionId + QLatin1Char('/')});
    else
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{FirefoxExtensionId});
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

bool TNativeHost::SenderAllowed(const QStringList &arguments)
{
    const QString chromiumOrigin = QStringLiteral("chrome-extension://") + ChromiumExtensionId + QLatin1Char('/');
    // Looks through all arguments, so the id may stand at any position, as in the Firefox form
    // where it follows the manifest path.
    return arguments.contains(chromiumOrigin) || arguments.contains(FirefoxExtensionId);
}

TNativeHost::TNativeHost(TSeams seams, bool senderAllowed, const QString &version)
    : FSeams(std::move(seams)), FSenderAllowed(senderAllowed), FVersion(version)
{
}

QByteArray TNativeHost::Feed(const QByteArray &bytes)
{
    FReader.Feed(bytes);
    QByteArray out;
    // Loops until the reader needs more bytes, so one chunk holding three frames yields three
    // answers, concatenated in order.
    for (;;) {
        const TNativeFrameReader::TFrame frame = FReader.Next();
        QJsonObject answer;
        if (frame.Status == TNativeFrameReader::TStatus::NeedMore)
            return out;
        if (frame.Status == TNativeFrameReader::TStatus::Oversize)
            answer = Refusal(QStringLiteral("The message is longer than 1 MiB (%1 bytes)").arg(frame.Length));
        else
            answer = Answer(frame.Body);
        out += TNativeFrameReader::Frame(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
}

QByteArray TNativeHost::Finish()
{
    if (!FReader.Pending())
        return QByteArray();
    // Resetting the reader drops the partial frame, so a second Finish returns nothing.
    FReader = TNativeFrameReader();
    return TNativeFrameReader::Frame(
        QJsonDocument(Refusal(QStringLiteral("The message was cut short"))).toJson(QJsonDocument::Compact));
}

QJsonObject TNativeHost::Answer(const QByteArray &body)
{
    // Every frame from an unrecognised sender gets this same refusal, whatever its body holds.
    if (!FSenderAllowed)
        return Refusal(QStringLiteral("This host serves only the Velmora extension"));
    const TParsedBrowserRequest parsed = TBrowserRequest::Parse(body);
    if (parsed.Error != TBrowserRequest::TError::None) {
        QString text = TBrowserRequest::ErrorText(parsed.Error);
        if (!parsed.Detail.isEmpty())
            text += QStringLiteral(": ") + parsed.Detail;
        return Refusal(text);
    }
    return Deliver(parsed.Request);
}

QJsonObject TNativeHost::Deliver(const TBrowserRequest &request)
{
    if (request.Kind == TBrowserRequest::TKind::Ping) {
        // a ping only asks; it does not start velmdi
        const bool running = FSeams.Send(QStringLiteral("VEL_BROWSER_PING"));
        return {{QStringLiteral("ok"), true}, {QStringLiteral("version"), FVersion}, {QStringLiteral("velmdi"), running}};
    }
    const QString line = request.Line();
    // A MaxLine of zero turns the check off; otherwise the line's UTF-8 size must stay below it,
    // e.g. with 4096 a line of exactly 4096 bytes is refused.
    if (FSeams.MaxLine > 0 && line.toUtf8().size() >= FSeams.MaxLine)
        return Refusal(QStringLiteral("Too many or too long links for one request"));
    // Sends once; only when that fails is the program started and the line sent again, so a
    // running instance is never started a second time.
    if (!FSeams.Send(line) && !(FSeams.StartVelmdi() && FSeams.Send(line)))
        return Refusal(QStringLiteral("velmdi could not be reached or started"));
    return {{QStringLiteral("ok"), true}};
}

QJsonObject TNativeHost::Refusal(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}
