// velget: downloads one http:// URL into a directory, resuming a partial file; exit 0 only
// when the file is complete.
#include "net/gvhttp.h"
#include "net/url.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kMaxRedirects = 10;

// A partial file is asked for again from 4096 bytes before its end (a short one from its end),
// so a tail written badly by a broken connection is fetched anew.
qint64 ResumeOffset(const QString &path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    return size - 4096 > 400 ? size - 4096 : size;
}

void Print(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velget"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads one http:// URL into DESTDIR (default: here)."));
    parser.addHelpOption();
    const QCommandLineOption proxyOpt(QStringLiteral("proxy"), QStringLiteral("HTTP proxy"), QStringLiteral("HOST:PORT"));
    const QCommandLineOption proxyUserOpt(QStringLiteral("proxy-user"), QStringLiteral("proxy user"), QStringLiteral("U"));
    const QCommandLineOption proxyPassOpt(QStringLiteral("proxy-pass"), QStringLiteral("proxy password"), QStringLiteral("P"));
    const QCommandLineOption agentOpt(QStringLiteral("user-agent"), QStringLiteral("User-Agent text"), QStringLiteral("S"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("connect and data time-out"),
                                        QStringLiteral("S"), QStringLiteral("60"));
    parser.addOptions({proxyOpt, proxyUserOpt, proxyPassOpt, agentOpt, timeoutOpt});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("http:// URL"));
    parser.addPositionalArgument(QStringLiteral("DESTDIR"), QStringLiteral("destination directory"), QStringLiteral("[DESTDIR]"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    bool timeoutOk = false;
    const int timeout = parser.value(timeoutOpt).toInt(&timeoutOk);
    const QString proxy = parser.value(proxyOpt);
    const qsizetype proxyColon = proxy.lastIndexOf(QLatin1Char(':'));
    const quint16 proxyPort = proxyColon > 0 ? proxy.mid(proxyColon + 1).toUShort() : 0;
    if (args.isEmpty() || args.size() > 2 || !timeoutOk || timeout < 0
        || !args[0].startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || (!proxy.isEmpty() && proxyPort == 0)) {
        Print(QStringLiteral("usage: velget [--proxy HOST:PORT] [--proxy-user U] [--proxy-pass P] "
                             "[--user-agent S] [--timeout S] URL [DESTDIR]"));
        return 2;
    }

    TgvHTTP http;
    http.InternalWrite = true;
    http.SetTimeOutConnect(timeout);
    http.SetTimeOutTransaction(timeout);
    http.SetUserAgent(parser.value(agentOpt));

    // Points the client at url, directly or through the proxy as an absolute request.
    const auto aim = [&](const QString &url) {
        http.SetUrl(url);
        if (proxy.isEmpty()) {
            http.AddrIsProxy = false;
            return;
        }
        http.Document = QLatin1Char('/') + UrlDecode(url);
        http.SetServer(proxy.left(proxyColon));
        http.SetPort(proxyPort);
        http.AddrIsProxy = true;
        http.ProxyUsername = parser.value(proxyUserOpt);
        http.ProxyPassword = parser.value(proxyPassOpt);
    };
    aim(args[0]);
    const QString dir = args.size() > 1 ? args[1] : QStringLiteral(".");
    http.Localfile = QDir(dir).filePath(http.Filename());
    QString currentUrl = args[0];

    bool complete = false;
    int redirects = 0;
    qint64 expected = -1, received = 0;
    const bool terminal = ::isatty(STDERR_FILENO);
    QElapsedTimer clock, shown;
    clock.start();
    shown.start();

    // Events end the run through the loop, after the client has said all it has to say.
    const auto finish = [&] {
        QMetaObject::invokeMethod(&app, [&] {
            if (terminal)
                QTextStream(stderr) << "\n";
            app.exit(complete ? 0 : 1);
        }, Qt::QueuedConnection);
    };

    http.OnHeader = [&](TgvHTTP *, const QStringList &head, bool supportResume, qint64 remoteSize, bool &cont,
                        THttpHeadType f, const QString &, const std::optional<QDateTime> &) {
        if (f == hhMovedPermanently || f == hhMovedTemporarily) {
            QString location;
            for (const QString &line : head)
                if (line.startsWith(QLatin1String("Location: ")))
                    location = line.mid(10).trimmed();
            if (location.startsWith(QLatin1Char('/')))
                location = QStringLiteral("http://%1:%2%3").arg(TUrl(currentUrl).Server).arg(TUrl(currentUrl).Port).arg(location);
            if (location.isEmpty() || ++redirects > kMaxRedirects
                || !location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
                Print(QStringLiteral("velget: unusable redirect: ") + head.value(0));
                return;
            }
            Print(QStringLiteral("velget: redirected to ") + location);
            http.Abort();
            currentUrl = location;
            aim(location);
            http.Get(ResumeOffset(http.Localfile));
            return;
        }
        if (f != hhOk) {
            Print(QStringLiteral("velget: ") + head.value(0));
            return;
        }
        const qint64 local = QFileInfo(http.Localfile).size();
        if (remoteSize == 0 || (!supportResume && remoteSize > 0 && local == remoteSize)) {
            Print(QStringLiteral("velget: nothing to do, local file size and remote file size are equal"));
            complete = true;
            return;
        }
        expected = remoteSize;
        cont = true;
    };
    http.OnInfo = [&](TgvHTTP *, const QByteArray &msg, TInfotype info) {
        switch (info) {
        case itData:
            received += msg.size();
            if (terminal && shown.elapsed() >= 200) {
                shown.restart();
                const qint64 rate = received * 1000 / qMax<qint64>(1, clock.elapsed());
                QTextStream(stderr) << "\r" << received << (expected > 0 ? QStringLiteral(" of %1").arg(expected) : QString())
                                    << " bytes, " << rate / 1024 << " KiB/s   ";
            }
            break;
        case itDisconnected:
        case itTimeOut:
            if (info == itTimeOut)
                Print(QStringLiteral("velget: ") + QString::fromUtf8(msg));
            finish();
            break;
        default:
            break;
        }
    };
    http.OnError = [&](TgvHTTP *, int, const QString &errmsg, TerrType) {
        Print(QStringLiteral("velget: ") + errmsg);
        finish();
    };
    http.OnTransferDone = [&](TgvHTTP *, qint64) {
        complete = true;
        finish();
    };

    http.Get(ResumeOffset(http.Localfile));
    return app.exec();
}
