// velmdi-native-host: started by Chromium or Firefox for the Velmora extension. Reads framed
// JSON requests on stdin, hands downloads to velmdi over its single-instance socket (starting
// velmdi when it does not run) and answers each request on stdout.
#include "browserhost/nativehost.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int StartWaitMs = 20000;

bool WriteAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// velmdi beside this program (the build tree, an installation), else the one on PATH. Started
// without arguments: nothing of a message reaches a command line.
bool StartVelmdi()
{
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmdi"));
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable(QStringLiteral("velmdi"));
    if (program.isEmpty())
        return false;
    // the browser's pipes are the host's stdin and stdout: velmdi must not hold or write to them
    QProcess velmdi;
    velmdi.setProgram(program);
    velmdi.setStandardInputFile(QProcess::nullDevice());
    velmdi.setStandardOutputFile(QProcess::nullDevice());
    velmdi.setStandardErrorFile(QProcess::nullDevice());
    if (!velmdi.startDetached())
        return false;
    QElapsedTimer waited;
    waited.start();
    // it listens once its window is up; the first-run questions may take the user a while
    while (waited.elapsed() < StartWaitMs) {
        if (TSingleInstance::Send(QStringLiteral("VEL_BROWSER_PING")))
            return true;
        QThread::msleep(200);
    }
    return false;
}

// Where the browsers of this user look for hosts: Chromium, Google Chrome, Firefox.
QList<std::pair<QString, TNativeHost::TBrowserFamily>> UserManifestDirs()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {{config + QStringLiteral("/chromium/NativeMessagingHosts"), TNativeHost::TBrowserFamily::Chromium},
            {config + QStringLiteral("/google-chrome/NativeMessagingHosts"), TNativeHost::TBrowserFamily::Chromium},
            {QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts"), TNativeHost::TBrowserFamily::Firefox}};
}

// --install / --uninstall: this user's manifests, naming this program.
int InstallForUser(bool install)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    int failed = 0;
    for (const auto &[dir, family] : UserManifestDirs()) {
        const QString path = dir + QLatin1Char('/') + TNativeHost::HostName + QStringLiteral(".json");
        if (!install) {
            QFile::remove(path);
            continue;
        }
        QSaveFile file(path);
        if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(TNativeHost::Manifest(family, self)) < 0
            || !file.commit()) {
            std::fprintf(stderr, "velmdi-native-host: cannot write %s\n", qPrintable(path));
            ++failed;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // the browser closing its end must not kill us in the middle of an answer
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--install")} || arguments == QStringList{QStringLiteral("--uninstall")})
        return InstallForUser(arguments.first() == QLatin1String("--install"));
    // --manifest chromium|firefox PATH: the manifest naming PATH, for a machine-wide install
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--manifest")) {
        if (arguments[1] != QLatin1String("chromium") && arguments[1] != QLatin1String("firefox")) {
            std::fprintf(stderr, "velmdi-native-host: --manifest chromium|firefox PATH\n");
            return 2;
        }
        const auto family = arguments[1] == QLatin1String("firefox") ? TNativeHost::TBrowserFamily::Firefox
                                                                      : TNativeHost::TBrowserFamily::Chromium;
        const QByteArray manifest = TNativeHost::Manifest(family, arguments[2]);
        std::fwrite(manifest.constData(), 1, size_t(manifest.size()), stdout);
        return 0;
    }

    TNativeHost::TSeams seams;
    seams.Send = [](const QString &line) { return TSingleInstance::Send(line); };
    seams.StartVelmdi = StartVelmdi;
    seams.MaxLine = TSingleInstance::MaxLine;
    const bool allowed = TNativeHost::SenderAllowed(arguments);
    TNativeHost host(seams, allowed, QStringLiteral(VEL_VERSION));
    if (!allowed)
        std::fprintf(stderr, "velmdi-native-host: started by an unknown sender; every request is refused\n");

    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!WriteAll(host.Feed(QByteArray(buffer, qsizetype(n)))))
            return 1;
    }
    WriteAll(host.Finish());
    return 0;
}
