#pragma once
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <vector>

class QTimer;
class TQueue;

// The queue list: one row per job, seven visible columns and the two hidden ones (transfer
// tag, last progress). Follows the queue's signals at a human rate: rows added, changed and
// removed are gathered and told to the views in one update per frame — at once when the list
// was quiet, then at most every RefreshMs. Rows added while a session loads arrive in one
// insertion when it has loaded.
//
// Between two frames the views may lag behind the queue: a job that has left the queue keeps
// its (empty) row until the next frame, and new jobs have none yet. QueueRow and ModelRow
// translate between the two.
class TQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { FileNameCol, DoneCol, SizeCol, DateCol, DestDirCol, UrlCol, DescriptionCol,
                   TagCol, ProgressCol, ColumnCount };
    static constexpr int VisibleColumns = TagCol;
    static constexpr int RefreshMs = 100;
    // More separate runs of rows than this in one frame are told at once: removed rows as a
    // reset, changed rows as one range.
    static constexpr int MaxRuns = 64;

    explicit TQueueModel(TQueue *queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The URL as the list shows it: a password in front of the host is masked.
    static QString ShownUrl(const QString &url);

    // The queue's row shown in a row of the views; -1 when its job has left the queue.
    int QueueRow(int modelRow) const;
    // The views' row of a queue row; -1 when it is not shown yet.
    int ModelRow(int queueRow) const;

    // Tells the views about every change held back so far.
    void Flush();

signals:
    // Around the removal of a frame's gone rows: a view keeps its place on the jobs it showed
    // (a view moves its current row out of a removed run, and would scroll after it).
    void OnRemoving();
    void OnRemoved();

private:
    void ItemAdded(int row);
    void ItemChanged(int row);
    void ItemsRemoved(int first, int count);
    void LoadFinished();
    void ShowLater();
    void RemoveGoneRows();
    void CountDown();

    TQueue *FQueue;
    int FRows = 0;            // the rows the views were told of, the gone ones included
    std::vector<int> FGone;   // rising: rows of the views whose jobs have left the queue
    std::vector<int> FDirty;  // queue rows changed since the last frame, in any order, repeats allowed
    QTimer *FRefresh;
    QElapsedTimer FLastRefresh;
};
