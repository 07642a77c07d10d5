// velmdi's main window and queue window over a session of many jobs (offscreen): how long the
// session takes to open (every row present, the list painted), to select every row, to
// delete 1,000 selected rows, to move a row, to move the active jobs to the top, and to be
// saved at exit; beside the queue core's own save and load of the same session, and the
// memory each job takes. Usage: velmdiscale_bench [JOBS]
#include "../cpuseconds.h"
#include "app/queueadapter.h"
#include "platform/paths.h"
#include "queue/queue.h"
#include "queue/ui/queuewnd.h"
#include "shell/ui/velmainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {

// Reads the VmRSS line of /proc/self/status in KiB: "VmRSS:   123456 kB" loses its first six
// characters, is trimmed, and its first space-separated word gives 123456. It gives 0 when the
// file cannot be opened or has no such line, so the memory figures are then differences of zeros.
long RssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct TTimer
{
    QElapsedTimer Wall;
    TTimer() { Wall.start(); }
    // Elapsed nanoseconds as milliseconds: 2,500,000 ns gives 2.5.
    double Ms() const { return Wall.nsecsElapsed() / 1e6; }
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, because the platform plugin is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without an argument the session has 100000 jobs; toInt gives 0 for text that is not a
    // number.
    const int jobs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QDir::setCurrent(home.path());
    {
        // The inner scope closes the QFile, so the settings reach disk before the form is built;
        // failing to open it ends the run with exit code 1.
        QFile ini(VelPaths::IniFile());
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        // nothing modal, and no job starts: the figures are the windows' own
        ini.write("[setup]\nfirst_run=false\n[hints]\nshow=false\n[mainwnd]\nAutomaticdownloading1_Checked=false\n"
                  "Automaticdownloading2_Checked=false\n");
    }
    const QString session = VelPaths::ProgramPath(QStringLiteral(".vel"));

    // Both core queues live in the block below, so they are freed before the window's memory
    // baseline is taken.
    double coreSave = 0, coreLoad = 0;
    long coreKiB = 0;
    {
        TQueue queue;
        // Jobs are spread over 500 host names and 100 folders: job 1234 uses host234 and dl/34.
        for (int i = 0; i < jobs; ++i)
            queue.Addurl(nullptr, QStringLiteral("http://host%1.example.com/files/archive-%2.tar.gz").arg(i % 500).arg(i),
                         home.filePath(QStringLiteral("dl/%1").arg(i % 100)), QStringLiteral("Release %1 of the archive").arg(i));
        TTimer save;
        if (!queue.SaveQueue(session))
            return 1;
        coreSave = save.Ms();
        // The baseline is taken after saving, so coreKiB counts only the loaded queue.
        const long before = RssKiB();
        TQueue loaded;
        TTimer load;
        loaded.LoadQueue(session);
        coreLoad = load.Ms();
        coreKiB = RssKiB() - before;
    }

    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    // The open time covers building the form and its queue window, Start, the pending events and
    // one painted grab.
    const long before = RssKiB();
    TTimer open;
    auto form = std::make_unique<TVELMainForm>(hooks);
    form->CreateQueueWindow();
    form->Start();
    auto *window = static_cast<TQueueWnd *>(form->Queue()->Window());
    auto *list = window->findChild<QTreeView *>(QStringLiteral("Queue"));
    QCoreApplication::processEvents();
    // Grabbing forces the viewport to paint, so each timing includes drawing the list, not only
    // the queued events.
    list->viewport()->grab();
    const double openMs = open.Ms();
    const long appKiB = RssKiB() - before;
    const int shown = list->model()->rowCount();

    TTimer selectAll;
    list->selectAll();
    QCoreApplication::processEvents();
    list->viewport()->grab();
    const double selectMs = selectAll.Ms();

    list->clearSelection();
    // Rows 1000 to 1999 are selected as whole rows, exactly 1,000 of them.
    list->selectionModel()->select(QItemSelection(list->model()->index(1000, 0), list->model()->index(1999, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Every confirmation is answered yes, so deleting runs without a dialog.
    window->OnConfirm = [](const QString &) { return true; };
    TTimer remove;
    window->DeleteClick();
    QCoreApplication::processEvents();
    list->viewport()->grab();
    const double deleteMs = remove.Ms();

    // The row is half the original count, for example row 50000 of 100000.
    window->SelectRow(jobs / 2);
    TTimer move;
    window->UpbtnClick();
    QCoreApplication::processEvents();
    list->viewport()->grab();
    const double moveMs = move.Ms();

    // The hook above made the queue a TQueueAdapter, which gives this cast its target.
    auto *adapter = dynamic_cast<TQueueAdapter *>(form->Queue());
    TTimer sort;
    adapter->Engine().MoveActiveToTop();
    QCoreApplication::processEvents();
    list->viewport()->grab();
    const double sortMs = sort.Ms();

    TTimer close;
    form->close();
    const double closeMs = close.Ms();
    // The session file is read back to count what closing the form wrote.
    TQueue saved;
    saved.LoadQueue(session);

    std::printf("velmdi over a session of %d jobs (offscreen)\n", jobs);
    std::printf("  queue core:   save %8.1f ms   load %8.1f ms   %6.0f bytes/job\n", coreSave, coreLoad,
                coreKiB * 1024.0 / jobs);
    std::printf("  velmdi:       open %8.1f ms (%d rows shown)   %6.0f bytes/job in all\n", openMs, shown,
                appKiB * 1024.0 / jobs);
    std::printf("                select all %6.1f ms   delete 1,000 selected %6.1f ms   move a row %6.1f ms\n",
                selectMs, deleteMs, moveMs);
    std::printf("                move active to top %6.1f ms   close and save %8.1f ms (%d jobs saved)\n", sortMs,
                closeMs, saved.Count());
    std::printf("  ratios:       open/core load %.2f   close/core save %.2f\n", openMs / coreLoad, closeMs / coreSave);
    std::printf("result: open the session | %.1f ms | queue core load | %.1f ms\n", openMs, coreLoad);
    std::printf("result: close and save | %.1f ms | queue core save | %.1f ms\n", closeMs, coreSave);
    std::printf("result: select all | %.1f ms\nresult: delete 1,000 selected | %.1f ms\n", selectMs, deleteMs);
    std::printf("result: move a row | %.1f ms\nresult: move active to top | %.1f ms\n", moveMs, sortMs);
    // The run succeeds only when the reloaded session has exactly 1,000 fewer jobs, for example
    // 99000 of 100000.
    return saved.Count() == jobs - 1000 ? 0 : 1;
}
