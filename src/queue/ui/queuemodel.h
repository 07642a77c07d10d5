#pragma once
#include <QAbstractTableModel>

class TQueue;

// The queue list: one row per job, seven visible columns and the two hidden ones (transfer
// tag, last progress). Follows the queue's change signals.
class TQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { FileNameCol, DoneCol, SizeCol, DateCol, DestDirCol, UrlCol, DescriptionCol,
                   TagCol, ProgressCol, ColumnCount };
    static constexpr int VisibleColumns = TagCol;

    explicit TQueueModel(TQueue *queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The URL as the list shows it: a password in front of the host is masked.
    static QString ShownUrl(const QString &url);

private:
    void ItemAdded(int row);
    void ItemChanged(int row);
    void ItemRemoved(int row);

    TQueue *FQueue;
    int FRows = 0;   // what the views were told; the queue has already changed when it signals
};
