// The downloaded-files window over one category of many records (offscreen): how long the
// window takes from its creation until every record is listed and painted, how long the
// existence scan then runs in the background, and the longest time the window's event loop
// went without turning meanwhile (the scan must never hold it up). There is no other program
// to measure against; the figure to meet is listing 100,000 records in under a second.
// Usage: catalogue_bench [RECORDS]
#include "../cpuseconds.h"
#include "catalogue/ui/dlfilesmodel.h"
#include "catalogue/ui/dlfileswnd.h"
#include "catalogue/veldlfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir home, files;
    qputenv("VELMORA_HOME", home.path().toUtf8());

    // 100 download folders with a description file each; one file in a hundred is gone
    QByteArray paths, urls;
    for (int dir = 0; dir < 100; ++dir) {
        QDir().mkpath(files.filePath(QString::number(dir)));
        QFile desc(files.filePath(QStringLiteral("%1/files.bbs").arg(dir)));
        if (!desc.open(QIODevice::WriteOnly))
            return 1;
        for (int i = dir; i < records; i += 100)
            desc.write(QStringLiteral("file-%1.zip Release %1 of the archive [http://h/%1]\r\n").arg(i).toUtf8());
    }
    for (int i = 0; i < records; ++i) {
        const QString path = files.filePath(QStringLiteral("%1/file-%2.zip").arg(i % 100).arg(i));
        if (i % 100 != 7) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }
        paths += path.toUtf8() + "\r\n";
        urls += QStringLiteral("http://host%1.example.com/files/file-%2.zip\r\n").arg(i % 500).arg(i).toUtf8();
    }
    QDir().mkpath(home.filePath(QStringLiteral("Downloaded files")));
    for (const auto &[name, data] : {std::pair{"veldl.lst", paths}, std::pair{"veldl.url", urls}}) {
        QFile file(home.filePath(QStringLiteral("Downloaded files/")) + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 1;
    }

    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    auto *wnd = new Tdlfileswnd;
    wnd->resize(1100, 750);
    wnd->show();
    QCoreApplication::processEvents();   // the first paint
    const double openMs = timer.nsecsElapsed() / 1e6, openCpu = CpuSeconds() - cpu;
    const int listed = wnd->Model()->rowCount();

    // the scan: the event loop keeps turning, a tick every 10 ms
    qint64 last = timer.elapsed(), longestStall = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = qMax(longestStall, timer.elapsed() - last);
        last = timer.elapsed();
    });
    tick.start(10);
    QEventLoop loop;
    QObject::connect(wnd->Catalogue(), &TVELdlfiles::OnDone, &loop, &QEventLoop::quit);
    if (wnd->Catalogue()->Busy())
        loop.exec();
    const double scanMs = timer.nsecsElapsed() / 1e6 - openMs;

    std::printf("downloaded-files window, %d records (%d files gone)\n", records, records / 100);
    std::printf("  open:  %.0f ms wall (%.0f ms cpu), %d records listed  [%s: under 1000 ms]\n", openMs,
                openCpu * 1000, listed, openMs < 1000 ? "met" : "NOT MET");
    std::printf("  scan:  %.0f ms in the background, %d records left, longest stall of the window %lld ms\n",
                scanMs, wnd->Model()->rowCount(), longestStall);
    std::printf("  (no other program to compare with: the figure is measured against the 1 s goal only)\n");
    std::printf("result: open %d records | %.0f ms\nresult: scan in the background | %.0f ms\n", records, openMs, scanMs);
    wnd->close();
    return 0;
}
