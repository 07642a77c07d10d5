// The engine's side of the transfer runners' reports: each report turns into its job's row
// (state, progress, names, log lines), a finished job into its completion and its notices.
#include "queue/engine/queueengine.h"

#include "net/url.h"
#include "platform/clock.h"
#include "queue/engine/linksink.h"
#include "queue/engine/transferjob.h"
#include "queue/queue.h"
#include "transfer/velurls.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace {
// LastProgress is "speed,bytes"; a part that is not a number reads -1.
std::pair<qint64, qint64> LastProgressOf(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QStringView speed = comma < 0 ? QStringView(text) : QStringView(text).first(comma);
    QStringView bytes = comma < 0 ? QStringView() : QStringView(text).sliced(comma + 1);
    bytes = bytes.first(bytes.indexOf(QLatin1Char(',')) < 0 ? bytes.size() : bytes.indexOf(QLatin1Char(',')));
    const auto number = [](QStringView part) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        return ok ? value : -1;
    };
    return {number(speed), number(bytes)};
}
} // namespace

qint64 TQueueEngine::TotalSpeed() const
{
    qint64 sum = 0;
    // a stopped job keeps its last progress text, but it moves nothing any more
    for (int row = FQueue->Count() - 1; row >= 0; --row)
        if (FQueue->Item(row).TransferTag != -1)
            sum += std::max<qint64>(0, LastProgressOf(FQueue->Item(row).LastProgress).first);
    for (const auto &source : FSpeedSources)
        sum += source();
    return sum;
}

void TQueueEngine::ChangeState(int tag, TTransferReport report)
{
    if (report != TTransferReport::Activity)   // a new state shows with the figures it was reached with
        FlushProgress(tag);
    // an attempt that starts or a job that stops is no longer waiting for its next attempt
    const bool betweenAttempts = report == TTransferReport::Connected || report == TTransferReport::ConnectedResumable
                                 || report == TTransferReport::Activity;
    const int row = RowOfTag(tag);
    if (row >= 0 && !betweenAttempts && FQueue->Item(row).Progress.RetryAt.isValid())
        FQueue->Modify(row, [](QueueItem &item) { item.Progress.RetryAt = QDateTime(); });
    FQueue->ChangeState(tag, report);
}

void TQueueEngine::ChangeSize(int tag, qint64 bytesLeft)
{
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    const bool unknown = bytesLeft < 0 || bytesLeft == 2147483647;
    FQueue->Modify(row, [&](QueueItem &item) { item.Progress.Whole = unknown ? -1 : item.Progress.Offset + bytesLeft; });
}

void TQueueEngine::ChangeOffset(int tag, qint64 offset)
{
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    FQueue->Modify(row, [&](QueueItem &item) {
        item.Progress.Offset = offset;
        item.Progress.Have = offset;
    });
}

void TQueueEngine::ChangeRetry(int tag, int seconds)
{
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    const QDateTime at = seconds >= 0 ? TClock::NowUtc().addSecs(seconds) : QDateTime();
    FQueue->Modify(row, [&](QueueItem &item) { item.Progress.RetryAt = at; });
}

void TQueueEngine::ChangeDone(int tag, int percent, qint64 bytes, qint64 speed)
{
    // Every block reports; the row shows the first report after a quiet spell at once and the
    // latest one of a stream at most every ProgressRefreshMs.
    const TProgress progress{percent, bytes, speed};
    const qint64 now = FProgressClock.elapsed();
    const auto shown = FProgressShownAt.constFind(tag);
    if (shown != FProgressShownAt.constEnd() && now - *shown < ProgressRefreshMs) {
        FPendingProgress.insert(tag, progress);
        if (!FProgressTimer->isActive())
            FProgressTimer->start();
        return;
    }
    FPendingProgress.remove(tag);
    FProgressShownAt.insert(tag, now);
    ShowDone(tag, progress);
}

void TQueueEngine::FlushProgress(int tag)
{
    const auto pending = FPendingProgress.constFind(tag);
    if (pending == FPendingProgress.constEnd())
        return;
    const TProgress progress = *pending;
    FPendingProgress.erase(pending);
    FProgressShownAt.insert(tag, FProgressClock.elapsed());
    ShowDone(tag, progress);
}

void TQueueEngine::FlushProgress()
{
    FProgressTimer->stop();
    const QList<int> tags = FPendingProgress.keys();
    for (const int tag : tags)
        FlushProgress(tag);
}

void TQueueEngine::ShowDone(int tag, const TProgress &progress)
{
    const auto [percent, bytes, speed] = progress;
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    const auto [oldSpeed, oldBytes] = LastProgressOf(FQueue->Item(row).LastProgress);
    if (speed == oldSpeed && bytes == oldBytes)
        return;
    const QueueItem::TState state = FQueue->Item(row).State;
    if (bytes - oldBytes >= 2048
        && (state == QueueItem::Resuming || state == QueueItem::ConnectedResumable
            || (state >= QueueItem::Activity1 && state <= QueueItem::Activity4)))
        FQueue->ChangeState(tag, TTransferReport::Activity);
    // The runner's percentage is of what this attempt fetches; the row shows the whole file's.
    (void)percent;
    FQueue->Modify(row, [&](QueueItem &item) {
        // the report that closes an attempt (nothing, at no speed) leaves what is in place as it is
        if (bytes > 0 || speed > 0)
            item.Progress.Have = item.Progress.Offset + bytes;
        item.Progress.Speed = speed;
        item.LastProgress = QString::number(speed) + QLatin1Char(',') + QString::number(bytes);
    });
}

void TQueueEngine::ChangeDate(int tag, const QString &text)
{
    const int row = RowOfTag(tag);
    if (row >= 0)
        FQueue->Modify(row, [&](QueueItem &item) { item.Date = text; });
}

void TQueueEngine::ChangeDestDir(int tag, const QString &dir)
{
    const int row = RowOfTag(tag);
    if (row >= 0)
        FQueue->Modify(row, [&](QueueItem &item) { item.DestDir = dir; });
}

void TQueueEngine::ChangeFileName(int tag, const QString &name)
{
    const int row = RowOfTag(tag);
    if (row >= 0)
        FQueue->Modify(row, [&](QueueItem &item) { item.FileName = name; });
}

// A job that gave up keeps its row in the error state and frees its slot for the others.
void TQueueEngine::TransferFailed(int tag, const QString &, TTransferFailure)
{
    TTransferJob *job = Transfer(tag);
    if (!job)
        return;
    SetQueueChanged();
    EndTransfer(job, QueueItem::Error);
    FQueue->SetQueueActivity(true);
}

int TQueueEngine::JobsInFolder(const QString &url) const
{
    return FQueue->JobsInFolder(url);
}

void TQueueEngine::AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir)
{
    FQueue->AddDownload(&params, url, destDir, QString());
}

void TQueueEngine::ChangeUrl(int tag, const QString &url)
{
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    const QString oldUrl = FQueue->Item(row).URL;
    // The identity chosen for the job goes with it, also into later runs under the new URL;
    // an entry the new URL has of its own stays.
    TVelUrls identities;
    if (const auto identity = identities.Read(oldUrl); identity && url != oldUrl && !identities.Read(url))
        identities.Write(url, *identity);
    FQueue->Modify(row, [&](QueueItem &item) { item.URL = url; });
    FPendingProgress.remove(tag);
    ShowDone(tag, {});
    FQueue->Modify(row, [](QueueItem &item) { item.Progress = TJobProgress(); });   // another file now
    ChangeDate(tag, QStringLiteral("????"));
    FQueue->Modify(row, [&](QueueItem &item) { item.FileName = UrlFileName(url); });
    FQueue->Addline(TLogKind::Information, oldUrl + QStringLiteral(" redirected to ") + url);
    DelServer(oldUrl);
    AddServer(url);
}

void TQueueEngine::TransferDone(int tag)
{
    FlushProgress(tag);
    FPendingProgress.remove(tag);
    FProgressShownAt.remove(tag);
    SetQueueChanged();
    QString url, localPath;
    const std::vector<TTransferJob *> jobs = FTransfers;
    for (TTransferJob *job : jobs) {
        if (job->Tag() != tag)
            continue;
        DelServer(job->URL());
        url = job->URL();
        localPath = job->Localfile();
        CloseTransfer(job);
    }
    const int row = RowOfTag(tag);
    if (row < 0)
        return;
    const QueueItem item = FQueue->Item(row);
    if (url.isEmpty())
        url = item.URL;
    if (item.Kind == QueueItem::Download) {
        if (localPath.isEmpty())
            localPath = item.LocalPath();
        FQueue->Addline(TLogKind::Normal, QLatin1Char('[') + QString::number(row) + QStringLiteral("] Download complete: ") + url
                               + QStringLiteral(" stored in ") + localPath);
        if (FNotices)
            FNotices->NotifyPlugins(pnDownloadComplete, {row, url, localPath});
        const QFileInfo file(localPath);
        QString error;
        // stored with the others of the same burst at the next pass
        if (file.isFile() && file.size() > 0 && !FCatalogue.Add(localPath, url, &error))
            CatalogueFailed(error);
        if (item.Params.ExtractLinks && FLinks)
            FLinks->ExtractLinks(url, localPath);
    } else {
        if (localPath.isEmpty())
            localPath = item.FileName;
        FQueue->Addline(TLogKind::Normal, QStringLiteral("Upload complete: ") + localPath + QStringLiteral(" stored in ") + url);
        if (FNotices)
            FNotices->NotifyPlugins(pnUploadComplete, {row, url, localPath});
    }
    FQueue->Remove(row);
    FQueue->SetQueueActivity(true);
    if (!FFinishedSave.isActive())   // not moved by each finish: a steady stream still saves
        FFinishedSave.start(TClock::Ms(FinishedSaveMs));
}

void TQueueEngine::IncDataRecvCounter(qint64 n)
{
    FTraffic.TotalReceived += quint64(n);
}

void TQueueEngine::IncDataTrCounter(qint64 n)
{
    FTraffic.TotalSent += quint64(n);
}

void TQueueEngine::JobLine(int tag, TLogKind kind, const QString &message)
{
    const int row = RowOfTag(tag);
    if (row < 0) {
        // the job left the queue while its runner still talked
        const TTransferJob *job = Transfer(tag);
        FQueue->JobLine(kind, -1, job ? job->URL() : QString(), message);
        return;
    }
    // the row of a job that stops in the error state tells the latest error
    if (kind == TLogKind::JobError)
        FQueue->Modify(row, [&](QueueItem &item) { item.Progress.LastError = message; });
    FQueue->JobLine(kind, row, FQueue->Item(row).URL, message);
}
