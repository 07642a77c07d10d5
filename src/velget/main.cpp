// velget: downloads one http://, https://, ftp://, ftps:// or ftpes:// URL into a directory the way the queue runs a job:
// attempts every --pause seconds, resume, redirects, proxies; an FTP directory or mask is
// expanded into its files. Exit 0 only when every file is complete; else the kind of failure
// (TExitCode).
#include "net/url.h"
#include "platform/clock.h"
#include "velget/jobrunner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <unistd.h>

namespace {
// Splits "HOST:PORT" at the last colon, so "p.test:8080" gives host "p.test" and port 8080.
// ":8080" fails with an empty host. Text with no colon fails and leaves the whole text as host,
// because left(-1) returns the full string.
bool SplitHostPort(const QString &text, QString *host, int *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    *port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
    *host = text.left(colon);
    // Only ports from 1 to 65535 pass; "p.test:0" and "p.test:70000" fail.
    return ok && *port > 0 && *port < 65536;
}
} // namespace

int main(int argc, char **argv)
{
    TClock::PinLocalZone();
    QCoreApplication app(argc, argv);
    // Past a file-size limit a write fails with its reason instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setApplicationName(QStringLiteral("velget"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads one http://, https://, ftp://, ftps:// or ftpes:// URL into DESTDIR (default: here)."));
    parser.addHelpOption();
    parser.addVersionOption();
    // With a value name the option takes an argument, with def as its default when given; without
    // one it is a plain flag.
    const auto opt = [](const char *name, const char *help, const char *value = nullptr, const char *def = nullptr) {
        return value ? QCommandLineOption(QLatin1String(name), QLatin1String(help), QLatin1String(value),
                                          def ? QLatin1String(def) : QString())
                     : QCommandLineOption(QLatin1String(name), QLatin1String(help));
    };
    const QCommandLineOption proxyOpt = opt("proxy", "HTTP proxy", "HOST:PORT");
    const QCommandLineOption proxyUserOpt = opt("proxy-user", "proxy user", "U");
    const QCommandLineOption proxyPassOpt = opt("proxy-pass", "proxy password", "P");
    const QCommandLineOption noProxyOpt = opt("no-proxy", "host reached without the proxies (repeatable)", "HOST");
    const QCommandLineOption agentOpt = opt("user-agent", "User-Agent text", "S");
    const QCommandLineOption timeoutOpt = opt("timeout", "connect and data time-out in seconds", "S", "60");
    const QCommandLineOption pauseOpt = opt("pause", "seconds between attempts", "S", "5");
    const QCommandLineOption triesOpt = opt("tries", "attempts per file before giving up", "N", "20");
    const QCommandLineOption passiveOpt = opt("passive", "FTP passive mode");
    const QCommandLineOption ftpProxyOpt = opt("ftp-proxy", "FTP proxy", "HOST:PORT");
    const QCommandLineOption ftpProxyTypeOpt =
        opt("ftp-proxy-type", "0 HTTP style, 1 Passive, 2 proxyHost, 3 proxyHostUser, 4 proxyOpen, 5 proxySite, "
                              "6 proxyUserSite", "N", "0");
    const QCommandLineOption recurseOpt = opt("recurse", "FTP: fetch sub-directories too");
    const QCommandLineOption caFileOpt = opt("ca-file", "also trust the certificates in this PEM file", "FILE");
    const QCommandLineOption quietOpt({QStringLiteral("q"), QStringLiteral("quiet")},
                                      QStringLiteral("print nothing but failures"));
    parser.addOptions({proxyOpt, proxyUserOpt, proxyPassOpt, noProxyOpt, agentOpt, timeoutOpt, pauseOpt, triesOpt,
                       passiveOpt, ftpProxyOpt, ftpProxyTypeOpt, recurseOpt, caFileOpt, quietOpt});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("http://, https://, ftp://, ftps:// or ftpes:// URL"));
    parser.addPositionalArgument(QStringLiteral("DESTDIR"), QStringLiteral("destination directory"), QStringLiteral("[DESTDIR]"));
    // An unknown option is a usage error like any other (process() would exit with 1).
    bool ok = parser.parse(QCoreApplication::arguments());
    if (ok && parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (ok && parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QStringList args = parser.positionalArguments();
    TTransferSettings settings;
    // Zero or more than two positional arguments are a usage error.
    ok = ok && (args.size() == 1 || args.size() == 2);
    // value(0) is empty when no URL was given, and an empty text fails every scheme test below.
    const QString url = args.value(0);
    // The scheme test ignores case; FtpScheme covers the FTP forms by giving a non-empty scheme.
    ok = ok && (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                || !FtpScheme(url).isEmpty());
    // Every number must parse. A timeout of 0 is allowed, but pause and tries must be above 0, so
    // "--pause 0" or "--tries 0" ends with the usage text.
    bool timeoutOk = false, pauseOk = false, triesOk = false, typeOk = false;
    const int timeout = parser.value(timeoutOpt).toInt(&timeoutOk);
    settings.ConTimeout = timeout;
    settings.GetDataTimeout = timeout;
    settings.Conpause = parser.value(pauseOpt).toInt(&pauseOk);
    const int tries = parser.value(triesOpt).toInt(&triesOk);
    ok = ok && timeoutOk && timeout >= 0 && pauseOk && settings.Conpause > 0 && triesOk && tries > 0;
    // The same --proxy-user and --proxy-pass also fill the FTP proxy's credentials further down.
    if (parser.isSet(proxyOpt)) {
        settings.EnableHTTPproxy = true;
        ok = ok && SplitHostPort(parser.value(proxyOpt), &settings.HTTPproxySite, &settings.HTTPproxyPort);
        settings.HTTPpuser = parser.value(proxyUserOpt);
        settings.HTTPppassword = parser.value(proxyPassOpt);
    }
    if (parser.isSet(ftpProxyOpt)) {
        settings.EnableFTPproxy = true;
        ok = ok && SplitHostPort(parser.value(ftpProxyOpt), &settings.FTPproxySite, &settings.FTPproxyPort);
        // --ftp-proxy-type is read only together with --ftp-proxy; on its own it is ignored, as is
        // --passive when --ftp-proxy is given.
        const int type = parser.value(ftpProxyTypeOpt).toInt(&typeOk);
        // The accepted range runs from 0 to the numeric value of TFtpProxyKind::UserSite.
        ok = ok && typeOk && type >= 0 && type <= int(TFtpProxyKind::UserSite);
        settings.FtpProxyKind = FtpProxyKindOf(type);
        // The HTTP style proxy would fetch the file itself, without TLS.
        const QString scheme = FtpScheme(url);
        // An empty scheme means an HTTP URL, which this check lets through; ftps and ftpes are
        // refused.
        if (ok && settings.FtpProxyKind == TFtpProxyKind::HttpStyle && !scheme.isEmpty() && scheme != QLatin1String("ftp")) {
            QTextStream(stderr) << "velget: An " << scheme << ":// URL cannot go through the HTTP style FTP proxy\n";
            ok = false;
        }
        settings.FTPpuser = parser.value(proxyUserOpt);
        settings.FTPppassword = parser.value(proxyPassOpt);
    } else if (parser.isSet(passiveOpt)) {
        settings.EnableFTPproxy = true;   // the "Passive" kind: no proxy, passive data connections
        settings.FtpProxyKind = TFtpProxyKind::Passive;
    }
    // One list of --no-proxy hosts serves both the HTTP and the FTP proxy.
    settings.HTTPQNoProxy = settings.FTPQNoProxy = parser.values(noProxyOpt);
    settings.UserAgent = parser.value(agentOpt);
    settings.TrustFile = parser.value(caFileOpt);
    // A --ca-file that cannot be read is a usage error, not a failure found later.
    ok = ok && (settings.TrustFile.isEmpty() || QFileInfo(settings.TrustFile).isReadable());
    settings.Loglines = 0;
    // errorText is non-empty only for what the parser itself rejected; a bad value or URL shows
    // just the usage text. Either way the exit code is Usage (2).
    if (!ok) {
        if (!parser.errorText().isEmpty())
            QTextStream(stderr) << "velget: " << parser.errorText() << "\n";
        QTextStream(stderr) << "usage: velget [-q] [--proxy HOST:PORT] [--proxy-user U] [--proxy-pass P] [--no-proxy HOST]\n"
                               "              [--user-agent S] [--timeout S] [--pause S] [--tries N] [--passive]\n"
                               "              [--ftp-proxy HOST:PORT] [--ftp-proxy-type N] [--recurse] [--ca-file FILE]\n"
                               "              URL [DESTDIR]\n"
                               "       velget --help | --version\n";
        return static_cast<int>(TExitCode::Usage);
    }

    // --quiet wins; otherwise a terminal on stderr gets the redrawn line and anything else gets
    // plain lines.
    const TProgressLine::TMode progress = parser.isSet(quietOpt)    ? TProgressLine::TMode::Quiet
                                          : ::isatty(STDERR_FILENO) ? TProgressLine::TMode::Terminal
                                                                    : TProgressLine::TMode::Lines;
    TJobRunner runner(settings, tries, parser.isSet(recurseOpt), progress);
    // Without DESTDIR the file goes to the current directory.
    runner.Add(url, args.size() > 1 ? args[1] : QStringLiteral("."));
    // The exit status is the TExitCode that Run returns: Ok, or the gravest failure.
    return static_cast<int>(runner.Run());
}
