// Logs in, moves one file through the FTP engine in passive binary mode and prints the wall
// seconds from the first connect to the transfer's end. Exit code 0 only when it succeeded.
//   ftp_bench [--ftpes CAFILE] HOST PORT USER PASS get REMOTE LOCAL
//   ftp_bench [--ftpes CAFILE] HOST PORT USER PASS put LOCAL REMOTE
// --ftpes: TLS asked for with AUTH TLS, the server's certificate checked against CAFILE.
#include "ftp/mftp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments();
    QString trustFile;
    const bool tls = a.size() > 2 && a[1] == QLatin1String("--ftpes");
    if (tls) {
        trustFile = a[2];
        a.remove(1, 2);
    }
    if (a.size() != 8 || (a[5] != QLatin1String("get") && a[5] != QLatin1String("put"))) {
        std::fprintf(stderr, "usage: %s [--ftpes CAFILE] HOST PORT USER PASS get REMOTE LOCAL | put LOCAL REMOTE\n",
                     argv[0]);
        return 2;
    }
    const bool get = a[5] == QLatin1String("get");

    TMFtp ftp;
    TFtpSessionSettings session;
    session.Host = a[1];
    session.Port = quint16(a[2].toUInt());
    session.User = a[3];
    session.Password = a[4];
    session.Passive = true;
    session.Tls = tls ? secExplicit : secNone;
    session.TrustFile = trustFile;
    ftp.Session = TFtpSessionSettings::Make(session, QString());
    ftp.TransferMode = BinaryTransfer;
    ftp.Cache = false;
    ftp.Retries = 0;

    int status = -1;
    qint64 blocks = 0;
    QElapsedTimer clock;
    auto finish = [&](int code) {
        if (status >= 0)
            return;   // the first outcome counts
        status = code;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    ftp.OnFtpInfo = [&](FtpInfo info, const QString &) {
        if (info == infoData)
            ++blocks;   // what an owner's progress handler would see
    };
    ftp.OnFtpError = [&](FtpError error, const QString &text) {
        std::fprintf(stderr, "error %d %s\n", int(error), qPrintable(text));
    };
    ftp.OnFtpNeedInfo = [](TMFtpInfoNeeded need, QString &value) {
        if (need == needResumeMode)
            value = QStringLiteral("Overwrite");
    };
    ftp.OnFtpQuit = [&] { finish(1); };
    ftp.OnLoggedIn = [&] {
        // Start the transfer from the event loop, not from inside the login's completion.
        QTimer::singleShot(0, &app, [&] {
            if (get)
                ftp.GetFile(a[6], a[7]);
            else
                ftp.PutFile(a[6], a[7]);
        });
    };
    auto done = [&] {
        if (!ftp.Succeeded()) {
            finish(1);
            return;
        }
        std::printf("%.3f s, %lld bytes, %lld progress blocks\n", clock.nsecsElapsed() / 1e9,
                    static_cast<long long>(ftp.BytesTransferred()), static_cast<long long>(blocks));
        finish(0);
    };
    ftp.OnFileReceived = done;
    ftp.OnFileStored = done;

    clock.start();
    ftp.Login();
    app.exec();
    return status;
}
