#include "queue/ui/queuemodel.h"

#include "net/url.h"
#include "platform/clock.h"

#include "queue/queue.h"
#include "queue/rowtext.h"
#include "queue/ui/queueicons.h"

#include <QTimer>

TQueueModel::TQueueModel(TQueue *queue, QObject *parent)
    : QAbstractTableModel(parent), FQueue(queue), FRows(queue->Count()), FRefresh(new QTimer(this))
{
    FRefresh->setSingleShot(true);
    connect(FRefresh, &QTimer::timeout, this, &TQueueModel::FlushChanges);
    connect(queue, &TQueue::OnItemAdded, this, &TQueueModel::ItemAdded);
    connect(queue, &TQueue::OnItemChanged, this, &TQueueModel::ItemChanged);
    connect(queue, &TQueue::OnItemsRemoved, this, &TQueueModel::ItemsRemoved);
    connect(queue, &TQueue::OnLoadFinished, this, &TQueueModel::CatchUp);
    // "retrying in N s" counts down between reports
    auto *countdown = new QTimer(this);
    connect(countdown, &QTimer::timeout, this, &TQueueModel::CountDown);
    countdown->start(1000);
}

void TQueueModel::CountDown()
{
    for (int row = 0; row < FRows && row < FQueue->Count(); ++row)
        if (FQueue->Item(row).Progress.RetryAt.isValid())
            emit dataChanged(index(row, DoneCol), index(row, DoneCol));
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
    case DoneCol: return TRowText::Done(item, TClock::Now());
    case SizeCol: return TRowText::Size(item);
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

void TQueueModel::ItemsRemoved(int first, int count)
{
    // rows the views were not told of yet (a session still loading) only shrink what is pending
    const int last = std::min(first + count, FRows) - 1;
    if (first >= FRows || last < first)
        return;
    beginRemoveRows({}, first, last);
    FRows -= last - first + 1;
    endRemoveRows();
    // the rows below moved up; the held-back range follows them
    if (FDirtyFirst <= FDirtyLast) {
        const int gone = last - first + 1;
        const auto moved = [&](int row) { return row > last ? row - gone : row >= first ? first : row; };
        FDirtyFirst = moved(FDirtyFirst);
        FDirtyLast = moved(FDirtyLast);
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
