#pragma once
#include "browserhost/browserrequest.h"
#include "browserhost/nativeframe.h"

#include <QJsonObject>
#include <functional>

// The native-messaging host's conversation: framed requests in, one framed answer for each
// out. Every request, well formed or not, gets an answer {"ok":true,...} or
// {"ok":false,"error":...}; a download request is confirmed only once velmdi took its line.
class TNativeHost
{
public:
    struct TSeams
    {
        // Hands one line to a running velmdi; false when none listens.
        std::function<bool(const QString &line)> Send;
        // Starts velmdi and waits until it listens; false when it did not come up.
        std::function<bool()> StartVelmdi;
        // The largest line the socket takes.
        qsizetype MaxLine = 0;
    };

    // The name the extension asks for, and the manifest that tells a browser where the host is.
    static const QString HostName;
    enum class TBrowserFamily { Chromium, Firefox };
    static QByteArray Manifest(TBrowserFamily family, const QString &hostPath);

    // The extension ids the host serves; the browser names its caller on the command line.
    static const QString ChromiumExtensionId;
    static const QString FirefoxExtensionId;
    // Chromium passes "chrome-extension://<id>/", Firefox the manifest path and then the id.
    static bool SenderAllowed(const QStringList &arguments);

    TNativeHost(TSeams seams, bool senderAllowed, const QString &version);

    // The answers to every complete frame among the bytes fed so far.
    QByteArray Feed(const QByteArray &bytes);
    // End of input: an unfinished frame is answered (the browser may not read it any more).
    QByteArray Finish();

    QJsonObject Answer(const QByteArray &body);

private:
    QJsonObject Deliver(const TBrowserRequest &request);
    static QJsonObject Refusal(const QString &error);

    TSeams FSeams;
    bool FSenderAllowed;
    QString FVersion;
    TNativeFrameReader FReader;
};
