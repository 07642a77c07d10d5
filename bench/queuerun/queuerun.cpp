// Loads a list of URLs into the queue, runs the queue engine with real transfer windows until
// the queue is empty, and prints the wall time and files per second. A line "put LOCAL URL"
// uploads the local file into the URL's folder instead.
// Usage: queuerun_bench LIST DESTDIR [DLACTIVE] [TIMEOUT_S]
// VEL_BENCH_FTP_PASSIVE=1 in the environment makes FTP data connections passive;
// VEL_BENCH_TRUST_FILE names the certificates a secured server's must chain to.
#include "../cpuseconds.h"
#include "net/url.h"
#include "options/inifile.h"
#include "queue/engine/queueengine.h"
#include "queue/queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIST DESTDIR [DLACTIVE] [TIMEOUT_S]\n", argv[0]);
        return 2;
    }
    const QString list = QString::fromLocal8Bit(argv[1]);
    const QString dest = QString::fromLocal8Bit(argv[2]);
    const int dlActive = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5;
    const int timeoutS = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 600;

    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    TIniFile settings(home.filePath(QStringLiteral("velmdi.ini")));
    if (const QString trust = qEnvironmentVariable("VEL_BENCH_TRUST_FILE"); !trust.isEmpty())
        settings.WriteString(QStringLiteral("Options"), StoredKey(QStringLiteral("TrustFile"), QStringLiteral("Text")), trust);
    if (qEnvironmentVariableIntValue("VEL_BENCH_FTP_PASSIVE")) {
        const QString proxies = QStringLiteral("proxies");
        settings.WriteBool(proxies, StoredKey(QStringLiteral("EnableFTPproxy"), QStringLiteral("Checked")), true);
        settings.WriteInteger(proxies, StoredKey(QStringLiteral("FTPproxyType"), QStringLiteral("ItemIndex")), 1);
    }
    TQueue queue(&settings);
    TQueueEngine engine(&queue, &settings);
    engine.SetDlActive(dlActive);

    QFile file(list);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    int files = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1String("put "))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '), 4);
            const QString local = line.mid(4, space - 4), url = line.mid(space + 1);
            const TQueue::TUploadServer server = TQueue::UploadServer(url);
            const TUrl parsed(url);
            if (queue.AddUpload(nullptr, server.Server, parsed.Username, parsed.Password, server.Port, local,
                                parsed.Document, false, true) >= 0)
                ++files;
        } else if (!line.isEmpty() && queue.Addurl(nullptr, line, dest, QString()) >= 0) {
            ++files;
        }
    }

    QElapsedTimer wall;
    const double cpu0 = CpuSeconds();
    QObject::connect(&queue, &TQueue::OnItemsRemoved, &app, [&] {
        if (queue.Count() == 0)
            app.quit();
    });
    QTimer::singleShot(timeoutS * 1000, &app, [&] { app.exit(1); });
    wall.start();
    engine.Start();
    const int rc = app.exec();
    const double seconds = wall.nsecsElapsed() / 1e9, cpu = CpuSeconds() - cpu0;
    const int done = files - queue.Count();
    std::printf("%d %.3f %.3f %.1f\n", done, seconds, cpu, done / seconds);
    if (rc != 0 || done != files) {
        std::fprintf(stderr, "queue did not finish: %d of %d files done\n", done, files);
        return 1;
    }
    return 0;
}
