#pragma once
#include <QAbstractTableModel>
#include <QElapsedTimer>

class QTimer;
class TQueue;

// The queue list: one row per job, seven visible columns and the two hidden ones (transfer
// tag, last progress). Follows the queue's change signals at a human rate: rows added while a
// session loads arrive in one insertion when it has loaded, and changed rows are repainted at
// once when the list was quiet, then at most every RefreshMs.
class TQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { FileNameCol, DoneCol, SizeCol, DateCol, DestDirCol, UrlCol, DescriptionCol,
                   TagCol, ProgressCol, ColumnCount };
    static constexpr int VisibleColumns = TagCol;
    static constexpr int RefreshMs = 100;

    explicit TQueueModel(TQueue *queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The URL as the list shows it: a password in front of the host is masked.
    static QString ShownUrl(const QString &url);

    // Tells the views about every change held back so far.
    void Flush();

private:
    void ItemAdded(int row);
    void ItemChanged(int row);
    void ItemsRemoved(int first, int count);
    void CatchUp();
    void FlushChanges();
    void CountDown();

    TQueue *FQueue;
    int FRows = 0;   // what the views were told; the queue has already changed when it signals
    // rows changed since the views were last told, as one range; empty when first > last
    int FDirtyFirst = 0;
    int FDirtyLast = -1;
    QTimer *FRefresh;
    QElapsedTimer FLastRefresh;
};
