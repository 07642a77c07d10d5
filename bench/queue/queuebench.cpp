// Saves and loads a session of 100,000 jobs and prints jobs per second for each direction.
#include "../cpuseconds.h"
#include "queue/queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());

    // The queue is filled before any timer starts, so only the save and the load are measured.
    TQueue queue;
    // Proxy settings with a password, given to each job whose index is a multiple of 100: 1,000 of
    // 100,000 jobs.
    TransferParams withProxy;
    withProxy.HTTPProxyEnabled = true;
    withProxy.HTTPProxyServer = QStringLiteral("proxy.lan");
    withProxy.HTTPProxyPassword = QStringLiteral("secret");
    for (int i = 0; i < jobs; ++i) {
        // 100 destination directories, one job in a hundred with its own proxy login.
        queue.Addurl(i % 100 == 0 ? &withProxy : nullptr,
                     QStringLiteral("http://host%1.example.com/files/archive-%2.tar.gz").arg(i % 500).arg(i),
                     home.filePath(QStringLiteral("dl/%1").arg(i % 100)),
                     QStringLiteral("Release %1 \u00ff of the archive").arg(i));
    }
    const QString session = home.filePath(QStringLiteral("velmdi.vel"));

    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    // Wall and CPU time are both taken around the save alone.
    if (!queue.SaveQueue(session)) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    const double saveSeconds = timer.nsecsElapsed() / 1e9, saveCpu = CpuSeconds() - cpu;

    // A fresh queue, so the load does not add to the jobs already held by the first one.
    TQueue loaded;
    timer.restart();
    cpu = CpuSeconds();
    // The loaded count must equal the saved one; a load that drops or doubles jobs fails the run.
    if (!loaded.LoadQueue(session) || loaded.Count() != jobs) {
        std::fprintf(stderr, "load failed: %d jobs\n", loaded.Count());
        return 1;
    }
    const double loadSeconds = timer.nsecsElapsed() / 1e9, loadCpu = CpuSeconds() - cpu;

    std::printf("queue session, %d jobs\n", jobs);
    // Jobs per second are over wall time: 100,000 jobs saved in 0.5 s print 200000.
    std::printf("  save: %.3f s wall (%.3f s cpu), %.0f jobs/s\n", saveSeconds, saveCpu, jobs / saveSeconds);
    std::printf("  load: %.3f s wall (%.3f s cpu), %.0f jobs/s\n", loadSeconds, loadCpu, jobs / loadSeconds);
    std::printf("result: save | %.3f s\nresult: load | %.3f s\n", saveSeconds, loadSeconds);
    std::printf("result: save CPU | %.3f s\nresult: load CPU | %.3f s\n", saveCpu, loadCpu);
    return 0;
}
