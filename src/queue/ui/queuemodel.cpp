#include "queue/ui/queuemodel.h"

#include "net/url.h"

#include "queue/queue.h"
#include "queue/ui/queueicons.h"

#include <QTimer>

TQueueModel::TQueueModel(TQueue *queue, QObject *parent)
    : QAbstractTableModel(parent), FQueue(queue), FRows(queue->Count()), FRefresh(new QTimer(this))
{
    FRefresh->setSingleShot(true);
    connect(FRefresh, &QTimer::timeout, this, &TQueueModel::FlushChanges);
    connect(queue, &TQueue::OnItemAdded, this, &TQueueModel::ItemAdded);
    connect(queue, &TQueue::OnItemChanged, this, &TQueueModel::ItemChanged);
    connect(queue, &TQueue::OnItemRemoved, this, &TQueueModel::ItemRemoved);
    connect(queue, &TQueue::OnLoadFinished, this, &TQueueModel::CatchUp);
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
    if (!index.isValid() || index.row() >= FRows || index.row() >= FQueue->Count())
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
    // The queue only appends. While a session loads, its rows wait for one insertion at the end.
    (void)row;
    if (!FQueue->Loading())
        CatchUp();
}

void TQueueModel::CatchUp()
{
    const int count = FQueue->Count();
    if (count <= FRows)
        return;
    beginInsertRows({}, FRows, count - 1);
    FRows = count;
    endInsertRows();
}

void TQueueModel::ItemChanged(int row)
{
    if (row >= FRows)
        return;   // not shown yet; it arrives whole with its insertion
    if (FDirtyFirst > FDirtyLast) {
        FDirtyFirst = FDirtyLast = row;
    } else {
        FDirtyFirst = std::min(FDirtyFirst, row);
        FDirtyLast = std::max(FDirtyLast, row);
    }
    if (FRefresh->isActive())
        return;
    // a change after a quiet spell is shown at once; a stream of them at most every RefreshMs
    const qint64 since = FLastRefresh.isValid() ? FLastRefresh.elapsed() : RefreshMs;
    if (since >= RefreshMs)
        FlushChanges();
    else
        FRefresh->start(int(RefreshMs - since));
}

void TQueueModel::ItemRemoved(int row)
{
    if (row >= FRows)
        return;
    beginRemoveRows({}, row, row);
    --FRows;
    endRemoveRows();
    // the rows below moved up one; the held-back range follows them
    if (FDirtyFirst <= FDirtyLast) {
        if (row < FDirtyFirst)
            --FDirtyFirst;
        if (row <= FDirtyLast)
            --FDirtyLast;
        FDirtyFirst = std::max(0, FDirtyFirst);
    }
}

void TQueueModel::Flush()
{
    CatchUp();
    FRefresh->stop();
    FlushChanges();
}

void TQueueModel::FlushChanges()
{
    FLastRefresh.start();
    const int first = FDirtyFirst, last = std::min(FDirtyLast, FRows - 1);
    FDirtyFirst = 0;
    FDirtyLast = -1;
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}
