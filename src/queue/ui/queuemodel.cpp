#include "queue/ui/queuemodel.h"

#include "net/url.h"

#include "queue/queue.h"
#include "queue/ui/queueicons.h"

TQueueModel::TQueueModel(TQueue *queue, QObject *parent) : QAbstractTableModel(parent), FQueue(queue), FRows(queue->Count())
{
    connect(queue, &TQueue::OnItemAdded, this, &TQueueModel::ItemAdded);
    connect(queue, &TQueue::OnItemChanged, this, &TQueueModel::ItemChanged);
    connect(queue, &TQueue::OnItemRemoved, this, &TQueueModel::ItemRemoved);
}

int TQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TQueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FQueue->Count())
        return {};
    const QueueItem &item = FQueue->Item(index.row());
    if (role == Qt::DecorationRole && index.column() == FileNameCol)
        return TQueueIcons::Row(item.Kind, item.State);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case FileNameCol: return item.FileName;
    case DoneCol: return item.Done;
    case SizeCol: return item.Size;
    case DateCol: return item.Date;
    case DestDirCol: return item.DestDir;
    case UrlCol: return ShownUrl(item.URL);
    case DescriptionCol: return item.Description;
    case TagCol: return QString::number(item.TransferTag);
    case ProgressCol: return item.LastProgress;
    default: return {};
    }
}

QString TQueueModel::ShownUrl(const QString &url)
{
    return MaskUrlPasswords(url);
}

QVariant TQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[] = {"filename", "done", "size", "date", "destination directory",
                                        "URL", "Description", "", ""};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(names[section]);
}

void TQueueModel::ItemAdded(int row)
{
    beginInsertRows({}, row, row);
    ++FRows;
    endInsertRows();
}

void TQueueModel::ItemChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TQueueModel::ItemRemoved(int row)
{
    beginRemoveRows({}, row, row);
    --FRows;
    endRemoveRows();
}
