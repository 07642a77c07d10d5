#include "queue/ui/queuemodel.h"

#include "net/url.h"
#include "platform/clock.h"

#include "queue/queue.h"
#include "queue/rowtext.h"
#include "queue/ui/queueicons.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
// The runs of neighbouring rows in rising rows without repeats, as (first, last).
std::vector<std::pair<int, int>> Runs(const std::vector<int> &rows)
{
    std::vector<std::pair<int, int>> runs;
    for (const int row : rows) {
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}
} // namespace

TQueueModel::TQueueModel(TQueue *queue, QObject *parent)
    : QAbstractTableModel(parent), FQueue(queue), FRows(queue->Count()), FRefresh(new QTimer(this))
{
    FRefresh->setSingleShot(true);
    connect(FRefresh, &QTimer::timeout, this, &TQueueModel::Flush);
    connect(queue, &TQueue::OnItemAdded, this, &TQueueModel::ItemAdded);
    connect(queue, &TQueue::OnItemChanged, this, &TQueueModel::ItemChanged);
    connect(queue, &TQueue::OnItemsRemoved, this, &TQueueModel::ItemsRemoved);
    connect(queue, &TQueue::OnLoadFinished, this, &TQueueModel::LoadFinished);
    // "retrying in N s" counts down between reports
    auto *countdown = new QTimer(this);
    connect(countdown, &QTimer::timeout, this, &TQueueModel::CountDown);
    countdown->start(1000);
}

void TQueueModel::CountDown()
{
    const qsizetype before = FDirty.size();
    for (int row = 0; row < FQueue->Count(); ++row)
        if (FQueue->Item(row).Progress.RetryAt.isValid())
            FDirty.push_back(row);
    if (qsizetype(FDirty.size()) > before)
        ShowLater();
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
    const int row = index.isValid() ? QueueRow(index.row()) : -1;
    if (row < 0 || row >= FQueue->Count())
        return {};   // a job gone since the last frame shows nothing until its row goes
    const QueueItem &item = FQueue->Item(row);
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

int TQueueModel::QueueRow(int modelRow) const
{
    if (modelRow < 0 || modelRow >= FRows)
        return -1;
    const auto gone = std::lower_bound(FGone.begin(), FGone.end(), modelRow);
    if (gone != FGone.end() && *gone == modelRow)
        return -1;
    return modelRow - int(gone - FGone.begin());
}

int TQueueModel::ModelRow(int queueRow) const
{
    if (queueRow < 0)
        return -1;
    // the queue's row n is the views' n-th row that is not gone
    int row = queueRow;
    for (const int gone : FGone) {
        if (gone > row)
            break;
        ++row;
    }
    return row < FRows ? row : -1;
}

void TQueueModel::ItemAdded(int row)
{
    // The queue only appends: the new rows go to the end at the next frame. While a session
    // loads, they wait for its end.
    (void)row;
    if (!FQueue->Loading())
        ShowLater();
}

void TQueueModel::LoadFinished()
{
    Flush();
}

void TQueueModel::ItemChanged(int row)
{
    // a row not shown yet arrives whole with its insertion
    if (FDirty.empty() || FDirty.back() != row)
        FDirty.push_back(row);
    ShowLater();
}

void TQueueModel::ItemsRemoved(int first, int count)
{
    // Rows the views show become gone rows until the next frame; rows not shown yet (new jobs,
    // a session still loading) only shrink what is pending.
    const int shown = FRows - int(FGone.size());
    const int end = std::min(first + count, shown);
    if (first < end) {
        std::vector<int> gone;
        gone.reserve(size_t(end - first));
        int row = ModelRow(first);
        auto skip = std::lower_bound(FGone.begin(), FGone.end(), row);
        while (int(gone.size()) < end - first) {
            if (skip != FGone.end() && *skip == row)
                ++skip;
            else
                gone.push_back(row);
            ++row;
        }
        const auto before = std::ptrdiff_t(FGone.size());
        FGone.insert(FGone.end(), gone.begin(), gone.end());
        std::inplace_merge(FGone.begin(), FGone.begin() + before, FGone.end());
    }
    // the changed rows below moved up with the queue
    for (int &row : FDirty)
        row = row >= first + count ? row - count : row >= first ? -1 : row;
    ShowLater();
}

void TQueueModel::ShowLater()
{
    if (FRefresh->isActive())
        return;
    // a change after a quiet spell is shown as soon as the current burst is over, a stream
    // of them at most every RefreshMs
    const qint64 since = FLastRefresh.isValid() ? FLastRefresh.elapsed() : RefreshMs;
    FRefresh->start(int(std::max<qint64>(0, RefreshMs - since)));
}

void TQueueModel::RemoveGoneRows()
{
    if (FGone.empty())
        return;
    emit OnRemoving();
    if (Runs(FGone).size() > size_t(MaxRuns)) {
        beginResetModel();
        FRows -= int(FGone.size());
        FGone.clear();
        FDirty.clear();
        endResetModel();
        emit OnRemoved();
        return;
    }
    // one removal per run of neighbouring rows, from the bottom up so the runs above keep
    // their numbers; the state stays consistent for whoever the signals reach
    while (!FGone.empty()) {
        size_t start = FGone.size() - 1;
        while (start > 0 && FGone[start - 1] == FGone[start] - 1)
            --start;
        const int first = FGone[start], last = FGone.back();
        beginRemoveRows({}, first, last);
        FGone.resize(start);
        FRows -= last - first + 1;
        endRemoveRows();
    }
    emit OnRemoved();
}

void TQueueModel::Flush()
{
    FRefresh->stop();
    FLastRefresh.start();
    RemoveGoneRows();
    // no row is gone now: the views' rows are the queue's rows
    const int shown = FRows;
    const int count = FQueue->Count();
    if (!FQueue->Loading() && count > FRows) {
        beginInsertRows({}, FRows, count - 1);
        FRows = count;
        endInsertRows();
    }
    std::vector<int> dirty;
    dirty.swap(FDirty);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    dirty.erase(dirty.begin(), std::lower_bound(dirty.begin(), dirty.end(), 0));
    dirty.erase(std::lower_bound(dirty.begin(), dirty.end(), shown), dirty.end());
    std::vector<std::pair<int, int>> runs = Runs(dirty);
    if (runs.size() > size_t(MaxRuns))
        runs = {{runs.front().first, runs.back().second}};
    for (const auto &[first, last] : runs)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}
