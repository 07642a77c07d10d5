/*
 * Stacks two views over one session: a log list and a job tree. AddLogRow appends coloured rows
 * and keeps following the end only while the current row is the last one. FillJobs rebuilds the
 * tree from the session's job list. The tree's context menu edits, removes or clears jobs through
 * the session's job list, asking for new text through the callback passed in.
 */
#include "ftpclient/ui/ftpactivitypane.h"

#include "ftpclient/ftpclientsession.h"

#include <QAction>
#include <QFileIconProvider>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

TFtpActivityPane::TFtpActivityPane(TFtpClientSession &session, TAskText askText, QWidget *parent)
    : QStackedWidget(parent)
    , FSession(session)
    , FAskText(std::move(askText))
{
    // Added first, so it is index 0 for ShowLog; the queue added below is index 1 for ShowQueue.
    LogView = new QListWidget(this);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clear = new QAction(QStringLiteral("Clear"), LogView);
    // The window empties this view from the log's OnCleared callback rather than clearing it here.
    connect(clear, &QAction::triggered, this, [this] { FSession.Log().Clear(); });
    LogView->addAction(clear);
    addWidget(LogView);

    Queue = new QTreeWidget(this);
    Queue->setObjectName(QStringLiteral("Queue"));
    Queue->setHeaderLabels({QStringLiteral("filename"), QStringLiteral("size"), QStringLiteral("date"), QStringLiteral("destination directory")});
    Queue->setRootIsDecorated(false);
    Queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Queue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Queue, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { QueueMenu(pos); });
    addWidget(Queue);
}

void TFtpActivityPane::QueueMenu(const QPoint &pos)
{
    // Top-level indices in the tree equal job indices, because FillJobs adds one item per job in
    // list order.
    QList<int> rows;
    for (const QTreeWidgetItem *item : Queue->selectedItems())
        rows.append(Queue->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)));
    TFtpJobList &jobs = FSession.Jobs();
    QMenu menu(this);
    QAction *dest = menu.addAction(QStringLiteral("Change destination directory"));
    QAction *source = menu.addAction(QStringLiteral("Change source file"));
    QAction *remove = menu.addAction(QStringLiteral("Remove from queue"));
    QAction *clear = menu.addAction(QStringLiteral("Clear queue"));
    // Both edits need exactly one row, so rows[0] is valid whenever either of these actions can be
    // chosen.
    dest->setEnabled(rows.size() == 1);
    source->setEnabled(rows.size() == 1);
    remove->setEnabled(!rows.isEmpty());
    clear->setEnabled(!jobs.IsEmpty());
    QAction *chosen = menu.exec(Queue->viewport()->mapToGlobal(pos));
    if (chosen == dest) {
        // An empty optional from the ask callback means the user cancelled, and the job is left
        // unchanged.
        if (const auto text = FAskText(QStringLiteral("Change destination directory"), QString(), jobs.Jobs()[rows[0]].Destination))
            jobs.SetDestination(rows[0], *text);
    } else if (chosen == source) {
        if (const auto text = FAskText(QStringLiteral("Change destination directory"), QString(), jobs.Jobs()[rows[0]].Caption))
            jobs.SetCaption(rows[0], *text);
    } else if (chosen == remove) {
        jobs.Remove(rows);
    } else if (chosen == clear) {
        jobs.Clear();
    }
}

void TFtpActivityPane::AddLogRow(const QString &row)
{
    // Decided before the row is added. Example: with 10 rows and row 9 current, the view follows;
    // with row 3 current, it stays where the user scrolled.
    const bool follow = LogView->count() == 0 || LogView->currentRow() == LogView->count() - 1;
    auto *item = new QListWidgetItem(row, LogView);
    switch (TFtpClientLog::Colour(row)) {
    case TFtpClientLog::Red: item->setForeground(Qt::red); break;
    case TFtpClientLog::Pink: item->setForeground(QColor(255, 0, 128)); break;
    case TFtpClientLog::Green: item->setForeground(QColor(0, 128, 0)); break;
    case TFtpClientLog::Plain: break;
    }
    if (follow) {
        LogView->setCurrentItem(item);
        LogView->scrollToItem(item);
    }
}

void TFtpActivityPane::FillJobs()
{
    // One icon provider shared by every call, so it is not rebuilt on each refill.
    static QFileIconProvider icons;
    // The whole tree is rebuilt, which drops the selection, on every change of the job list.
    Queue->clear();
    for (const TFtpClientJob &job : FSession.Jobs().Jobs()) {
        auto *item = new QTreeWidgetItem(Queue, {job.Caption, job.Size, job.Date, job.Destination});
        // The job kind is stored on column 0 so an item can be told apart without looking up its
        // job.
        item->setData(0, Qt::UserRole, int(job.Kind));
        item->setIcon(0, icons.icon(job.Kind == TFtpJobKind::MakeDir || job.Kind == TFtpJobKind::DeleteDir ? QFileIconProvider::Folder
                                                                                                          : QFileIconProvider::File));
    }
}
