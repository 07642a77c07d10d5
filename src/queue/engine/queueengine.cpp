#include "queue/engine/queueengine.h"

#include "net/url.h"
#include "options/dltimewindow.h"
#include "options/inifile.h"
#include "platform/clock.h"
#include "queue/engine/transferjob.h"
#include "queue/engine/transferrunnerjob.h"
#include "queue/queue.h"
#include "queue/sessionline.h"
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The host's line of OverList ("HOST,count"), or -1.
qsizetype HostLine(const QStringList &overList, const QString &host)
{
    for (qsizetype i = 0; i < overList.size(); ++i) {
        const QString &line = overList[i];
        if (line.size() > host.size() && line[host.size()] == QLatin1Char(',') && line.startsWith(host))
            return i;
    }
    return -1;
}

int HostCount(const QString &line)
{
    return QStringView(line).sliced(line.indexOf(QLatin1Char(',')) + 1).toInt();
}

// A time of day stored as a fraction of a day, "." as the decimal separator.
std::optional<QTime> DayFraction(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double fraction = value - std::floor(value);
    return QTime(0, 0).addMSecs(int(std::lround(fraction * 86400000.0)) % 86400000);
}
} // namespace

TQueueEngine::TQueueEngine(TQueue *queue, TIniFile *settings, QObject *parent)
    : QObject(parent), FQueue(queue), FSettings(settings), timer1(new QTimer(this)), FProgressTimer(new QTimer(this))
{
    FProgressClock.start();
    FPassDue.setSingleShot(true);
    FFinishedSave.setSingleShot(true);
    FProgressTimer->setSingleShot(true);
    FProgressTimer->setInterval(ProgressRefreshMs);
    connect(FProgressTimer, &QTimer::timeout, this, qOverload<>(&TQueueEngine::FlushProgress));
    FFactory = [this](const QString &localFile, const QString &url, TTransferOwner *owner, QString *) {
        return new TTransferRunnerJob(localFile, url, owner, StoredTransferSettings());
    };
    timer1->setInterval(TClock::Ms(3000));
    connect(timer1, &QTimer::timeout, this, &TQueueEngine::Timer1Timer);
    connect(FQueue, &TQueue::OnItemAdded, this, &TQueueEngine::SetQueueChanged);
    connect(FQueue, &TQueue::OnItemsRemoved, this, &TQueueEngine::SetQueueChanged);
    connect(FQueue, &TQueue::OnLoadFinished, this, &TQueueEngine::SetQueueChanged);
    // a loaded session's count is shown at once, not at the next tick
    connect(FQueue, &TQueue::OnLoadFinished, this, &TQueueEngine::SetItemsText);
    connect(FQueue, &TQueue::OnStopTransfer, this, &TQueueEngine::pausedownload);
    SetActiveText(0);
    SetItemsText();
}

// Read once (it decrypts the proxy passwords), again after SettingsReloaded.
const TTransferSettings &TQueueEngine::StoredTransferSettings()
{
    if (!FStoredSettings)
        FStoredSettings = FSettings ? TTransferSettings::Load(*FSettings) : TTransferSettings();
    return *FStoredSettings;
}

TQueueEngine::~TQueueEngine()
{
    timer1->stop();
    for (TTransferJob *job : FTransfers)
        delete job;
    FlushCatalogue();
}

void TQueueEngine::RestoreSettings()
{
    if (!FSettings)
        return;
    TIniFile &ini = *FSettings;
    FDlActive = std::clamp(ini.ReadInteger(QStringLiteral("Queue"), StoredKey(QStringLiteral("DlActive"), QStringLiteral("Value")), 1), 1, 999);
    FMaxCon = std::clamp(ini.ReadInteger(QStringLiteral("Queue"), StoredKey(QStringLiteral("MaxCon"), QStringLiteral("Value")), 5), 0, 999);
    FAutosaveInterval = std::max(0, ini.ReadInteger(QStringLiteral("options"), QStringLiteral("Autosave_Value"), 0)) * 60;
    const QString section = QStringLiteral("dlstart");
    const auto timeOf = [&](const QString &key, const QString &checkKey) {
        const auto time = DayFraction(ini.ReadString(section, key, QStringLiteral("0")));
        if (!time)
            ini.WriteString(section, checkKey, QStringLiteral("false"));
        return time.value_or(QTime(0, 0));
    };
    FTimeWindowStart = timeOf(QStringLiteral("StartTime_Time"), QStringLiteral("StartAt_Checked"));
    FTimeWindowStop = timeOf(QStringLiteral("StopTime_Time"), QStringLiteral("StopAt_Checked"));
    FTimeWindowEnabled = ini.ReadString(section, QStringLiteral("StartAt_Checked"), QStringLiteral("false"))
                             .compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

void TQueueEngine::Start()
{
    timer1->start();
}

void TQueueEngine::Close()
{
    timer1->stop();
    FFinishedSave.stop();
    FClosed = true;
    FlushCatalogue();
    FConnections.Clear();
    for (int row = 0; row < FQueue->Count(); ++row) {
        const QueueItem::TState state = FQueue->Item(row).State;
        pausedownload(row);
        FQueue->Modify(row, [state](QueueItem &item) { item.State = state; });
    }
}

void TQueueEngine::SetSessionFileName(const QString &fileName)
{
    FQueue->SetSessionFileName(fileName);
}

void TQueueEngine::SetDlActive(int value)
{
    FDlActive = std::clamp(value, 1, 999);
    SetQueueChanged();
}

void TQueueEngine::SetMaxCon(int value)
{
    FMaxCon = std::clamp(value, 0, 999);
    SetQueueChanged();
}

void TQueueEngine::SetAutomaticDownloading(bool checked)
{
    if (checked == FAutomatic)
        return;
    FAutomatic = checked;
    emit OnAutomaticChanged(checked);
    SetQueueChanged();
}

void TQueueEngine::SetTimeWindow(bool enabled, QTime start, QTime stop)
{
    FTimeWindowEnabled = enabled;
    FTimeWindowStart = start;
    FTimeWindowStop = stop;
}

void TQueueEngine::SetQueueChanged()
{
    FQueueChanged = true;   // a pass under way sees it when its walk ends
    if (FPassDue.isActive() || FInPass)
        return;
    FPassDue.start(0);
}

void TQueueEngine::CheckTimeWindow()
{
    if (!FTimeWindowEnabled)
        return;   // no clock to read
    const TDlTimeWindow window{FTimeWindowEnabled, FTimeWindowStart, FTimeWindowStop};
    if (const std::optional<bool> on = window.Switch(TClock::Now().time()))
        SetAutomaticDownloading(*on);
}

bool TQueueEngine::Active(int row) const
{
    // A job whose window has not reported yet is already running.
    return TQueue::Busy(FQueue->Item(row));
}

bool TQueueEngine::Startable(int row) const
{
    const QueueItem &item = FQueue->Item(row);
    return item.State == QueueItem::Waiting && item.TransferTag == -1 && CountServerConn(row) < FMaxCon;
}

// Runs on the loop as soon as QueueChanged is set and on every timer1 tick. Each start
// raises the count and its host's line at once, so one walk over the rows honours DlActive
// and MaxCon as starting over after every start would; a change during the walk (a start,
// a window that finished at once) earns one more walk.
void TQueueEngine::SchedulerPass()
{
    FPassDue.stop();
    FlushCatalogue();
    // while a session loads nothing starts; its end brings the next pass
    if (FClosed || FQueue->Loading())
        return;
    FInPass = true;
    CheckTimeWindow();
    FQueueChanged = false;
    int count = FQueue->BusyCount();
    for (int row = 0; FAutomatic && row < FQueue->Count() && count < FDlActive; ++row) {
        if (Startable(row) && StartStep(row))
            ++count;
    }
    FInPass = false;
    if (FQueueChanged)
        SetQueueChanged();
    SetActiveText(count);
    SetItemsText();   // added and deleted jobs count at once, not at the next tick
    if (!FAutomatic)
        FQueue->SetQueueActivity(false);
    emit OnPassDone(count);
    if (FAutosaveInterval > 0 && FAutosaveClock >= FAutosaveInterval) {
        FAutosaveClock = 0;
        Autosave();
    }
}

void TQueueEngine::FlushCatalogue()
{
    QString error;
    if (!FCatalogue.Flush(&error))
        CatalogueFailed(error);
}

void TQueueEngine::CatalogueFailed(const QString &error)
{
    FQueue->Addline(TLogKind::Fatal, QStringLiteral("Unable to add new shortcut to downloaded files folder :") + error);
}

void TQueueEngine::Autosave(bool announce)
{
    const QString fileName = FQueue->SessionFileName();
    if (fileName.isEmpty())
        return;
    if (FQueue->SaveQueue(fileName)) {
        if (announce)
            FQueue->Addline(TLogKind::Information, QStringLiteral("Autosaving queue"));
        FAutosaveFailing = false;
        return;
    }
    FQueue->Addline(TLogKind::Fatal, QStringLiteral("Error saving queue ! Unable to write ") + fileName);
    // the user hears of a failing autosave once, not at every attempt
    if (!FAutosaveFailing) {
        FAutosaveFailing = true;
        emit OnAutosaveFailed(fileName);
    }
}

void TQueueEngine::SaveAfterFinished()
{
    if (!FClosed && !FQueue->Loading())
        Autosave(false);
}

bool TQueueEngine::StartStep(int row)
{
    CheckTimeWindow();
    if (!FAutomatic)
        return false;
    NotifyJob(pnJobStarting, row);
    if (FQueue->Item(row).Kind == QueueItem::Download)
        startdownload(row);
    else
        startUpload(row);
    return row < FQueue->Count() && FQueue->Item(row).TransferTag != -1;
}

void TQueueEngine::Timer1Timer()
{
    timer1->stop();
    if (FQueue->Loading()) {
        timer1->start();
        return;
    }
    FAutosaveClock += 3;
    SchedulerPass();   // it shows the item count too
    timer1->start();
}

void TQueueEngine::SetActiveText(int count)
{
    const QString text = QString::number(count) + QStringLiteral(" active download(s)");
    if (text == FActiveText)
        return;
    FActiveText = text;
    emit OnStatusChanged();
}

void TQueueEngine::SetItemsText()
{
    const QString text = QString::number(FQueue->Count()) + QStringLiteral(" item(s) in queue");
    if (text == FItemsText)
        return;
    FItemsText = text;
    emit OnStatusChanged();
}

void TQueueEngine::NotifyJob(int code, int row)
{
    if (FNotices)
        FNotices->NotifyPlugins(code, {row, FQueue->Item(row).URL, FQueue->Item(row).LocalPath()});
}

// startdownload and startUpload share one guard; a request that finds it held is dropped,
// unless so many were dropped in a row that the holder must be stuck.
bool TQueueEngine::TakeStartGuard(int limit)
{
    if (FStartGuard && ++FStartGuardCount < limit)
        return false;
    FStartGuard = true;
    FStartGuardCount = 0;
    return true;
}

TTransferJob *TQueueEngine::CreateTransfer(int row, const QString &localPath, std::optional<bool> uploadResume)
{
    const QString url = FQueue->Item(row).URL;
    QString error;
    TTransferJob *job = FFactory(localPath, url, this, &error);
    if (!job) {
        FQueue->Addline(TLogKind::Fatal, error);
        FQueue->Addline(TLogKind::Fatal, QStringLiteral("Unable to start download ") + url);
        return nullptr;
    }
    // Only a job that really started counts as a change: a window that cannot be created
    // must not set off pass after pass.
    SetQueueChanged();
    job->setParent(this);
    FQueue->Modify(row, [&](QueueItem &item) { item.TransferTag = job->Tag(); });
    FTransfers.push_back(job);
    if (uploadResume)
        job->PrepareUpload(*uploadResume);
    job->SetParams(FQueue->Item(row).Params);
    return job;
}

// A valid row whose job is neither paused (it only becomes waiting) nor running already.
bool TQueueEngine::ReadyToStart(int index)
{
    if (index < 0 || index >= FQueue->Count())
        return false;
    if (FQueue->Item(index).State == QueueItem::Paused) {
        FQueue->Modify(index, [](QueueItem &i) { i.State = QueueItem::Waiting; });
        SetQueueChanged();
        return false;
    }
    return FQueue->Item(index).TransferTag == -1;
}

void TQueueEngine::startdownload(int index)
{
    if (!TakeStartGuard(15))
        return;
    // Released whatever happens, also for a row that is not there, so that one bad request
    // cannot swallow the next ones.
    const auto release = qScopeGuard([this] { FStartGuard = false; });
    if (!ReadyToStart(index))
        return;
    const QueueItem &item = FQueue->Item(index);
    TTransferJob *job = CreateTransfer(index, item.LocalPath(), std::nullopt);
    if (!job)
        return;
    const QString url = FQueue->Item(index).URL;
    FQueue->JobLine(TLogKind::JobNormal, index, url, QStringLiteral("Starting download ") + url);
    // Counted before the start: a window may finish (and uncount) within StartDownload.
    AddServer(job->URL());
    job->StartDownload(job->Tag());
    emit OnSendToAllForms(pnJobStarting);
}

void TQueueEngine::startUpload(int index)
{
    if (!TakeStartGuard(30))
        return;
    const auto release = qScopeGuard([this] { FStartGuard = false; });
    if (!ReadyToStart(index))
        return;
    const QueueItem &item = FQueue->Item(index);
    const qsizetype mark = item.FileName.indexOf(TSessionLine::NoResumeMark());
    const QString localPath = mark >= 0 ? item.FileName.left(mark) : item.FileName;
    TTransferJob *job = CreateTransfer(index, localPath, mark < 0);
    if (!job)
        return;
    const QString url = FQueue->Item(index).URL;
    AddServer(url);
    job->StartUpload(job->Tag());
    FQueue->Addline(TLogKind::Information, QStringLiteral("Starting upload ") + url);
}

TTransferJob *TQueueEngine::Transfer(int tag) const
{
    const auto it = std::find_if(FTransfers.begin(), FTransfers.end(), [tag](TTransferJob *j) { return j->Tag() == tag; });
    return it == FTransfers.end() ? nullptr : *it;
}

int TQueueEngine::RowOfTag(int tag) const
{
    return FQueue->RowOfTag(tag);
}

void TQueueEngine::CloseTransfer(TTransferJob *job)
{
    FlushProgress(job->Tag());
    FProgressShownAt.remove(job->Tag());
    job->Close();
    std::erase(FTransfers, job);
    job->deleteLater();
}

void TQueueEngine::pausedownload(int index)
{
    if (index < 0 || index >= FQueue->Count() || FQueue->Item(index).TransferTag == -1)
        return;
    const int tag = FQueue->Item(index).TransferTag;
    TTransferJob *job = Transfer(tag);
    if (!job)
        return;
    SetQueueChanged();
    const QString url = FQueue->Item(index).URL;
    FQueue->JobLine(TLogKind::JobNormal, index, url, QStringLiteral("Pausing download ") + url);
    EndTransfer(job, QueueItem::Paused);
}

// Closes a job's window and frees its server slot; its row stays, in state.
void TQueueEngine::EndTransfer(TTransferJob *job, QueueItem::TState state)
{
    const int tag = job->Tag();
    DelServer(job->URL());
    CloseTransfer(job);
    const int row = RowOfTag(tag);
    if (row >= 0)
        FQueue->Modify(row, [state](QueueItem &item) {
            item.TransferTag = -1;
            item.State = state;
        });
}

void TQueueEngine::DelDl(int tag)
{
    CloseForDelete(tag);
    const int row = RowOfTag(tag);
    if (row >= 0)
        FQueue->Remove(row);
}

// Ends the transfer of a job that is being deleted; its row stays for the caller to remove.
void TQueueEngine::CloseForDelete(int tag)
{
    const std::vector<TTransferJob *> jobs = FTransfers;
    for (TTransferJob *job : jobs) {
        if (job->Tag() != tag)
            continue;
        const int row = RowOfTag(tag);
        const QString url = row >= 0 ? FQueue->Item(row).URL : job->URL();
        FQueue->JobLine(TLogKind::JobNormal, row, url, QStringLiteral("Deleting url: ") + url);
        DelServer(job->URL());
        job->Close();
        std::erase(FTransfers, job);
        job->deleteLater();
    }
}

// A job's host is asked for when it may start, starts and ends: each URL is parsed once. The
// memo starts afresh when it grows large, so a long queue cannot make it grow without end.
QString TQueueEngine::HostOf(const QString &url) const
{
    if (const auto found = FHosts.constFind(url); found != FHosts.constEnd())
        return *found;
    if (FHosts.size() >= kHostMemo)
        FHosts.clear();
    return *FHosts.insert(url, TUrl(url).Server.toUpper());
}

void TQueueEngine::AddServer(const QString &url)
{
    const QString host = HostOf(url);
    const qsizetype line = HostLine(FOverList, host);
    if (line >= 0)
        FOverList[line] = host + QLatin1Char(',') + QString::number(HostCount(FOverList[line]) + 1);
    else
        FOverList.append(host + QStringLiteral(",1"));
}

void TQueueEngine::DelServer(const QString &url)
{
    const QString host = HostOf(url);
    const qsizetype line = HostLine(FOverList, host);
    if (line < 0)
        return;
    const int count = HostCount(FOverList[line]);
    if (count <= 1)
        FOverList.removeAt(line);
    else
        FOverList[line] = host + QLatin1Char(',') + QString::number(count - 1);
}

int TQueueEngine::CountServerConn(int index) const
{
    if (FMaxCon == 0 || FOverList.isEmpty() || index < 0 || index >= FQueue->Count())
        return -1;
    const qsizetype line = HostLine(FOverList, HostOf(FQueue->Item(index).URL));
    const int count = line < 0 ? 0 : HostCount(FOverList[line]);
    return count == 0 ? -1 : count;
}

void TQueueEngine::ConnectionStatistics()
{
    FQueue->Addline(TLogKind::Information, QStringLiteral("Connections statistics"));
    for (const QString &line : FOverList)
        FQueue->Addline(TLogKind::Error, line);
}

TQueueEngine::TGoAction TQueueEngine::GoActionFor(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return GoPause;
    if (modifiers & Qt::AltModifier)
        return GoRestart;
    if (modifiers & Qt::ControlModifier)
        return GoReset;
    return GoStartStop;
}

void TQueueEngine::GoButtonClick(const QList<int> &rows, Qt::KeyboardModifiers modifiers)
{
    const TGoAction action = GoActionFor(modifiers);
    const auto start = [this](int row) {
        if (FQueue->Item(row).Kind == QueueItem::Download)
            startdownload(row);
        else
            startUpload(row);
    };
    const auto setState = [this](int row, QueueItem::TState state) {
        FQueue->Modify(row, [state](QueueItem &item) { item.State = state; });
    };
    timer1->stop();
    for (const int row : rows) {
        if (row < 0 || row >= FQueue->Count())
            continue;
        const QueueItem::TState state = FQueue->Item(row).State;
        switch (action) {
        case GoStartStop:
            if (FQueue->isActiveDl(row))
                pausedownload(row);
            else
                start(row);
            break;
        case GoRestart:
            if (state == QueueItem::Waiting || state == QueueItem::Paused) {
                setState(row, QueueItem::Waiting);
                start(row);
            }
            break;
        case GoPause:
            if (state != QueueItem::Paused) {
                pausedownload(row);
                setState(row, QueueItem::Paused);
            }
            break;
        case GoReset:
            if (state != QueueItem::Waiting) {
                pausedownload(row);
                FQueue->Modify(row, [](QueueItem &item) { item.State = QueueItem::Waiting; });
                SetQueueChanged();
            }
            break;
        }
    }
    timer1->start();
}

void TQueueEngine::DeleteRows(QList<int> rows)
{
    // Running jobs stop first (a tag of -1 would name the first idle job, so only real tags
    // go by tag); then every row goes in one removal per run of neighbouring rows.
    for (const int row : rows) {
        if (row >= 0 && row < FQueue->Count() && FQueue->Item(row).TransferTag != -1)
            CloseForDelete(FQueue->Item(row).TransferTag);
    }
    FQueue->RemoveRows(rows);
}

TQueueEngine::TMenuState TQueueEngine::MenuState(const QList<int> &rows) const
{
    TMenuState state;
    state.Delete = !rows.isEmpty();
    if (rows.size() == 1) {
        const int row = rows.first();
        state.Edit = true;
        state.ViewLog = Active(row);
        state.MoveUp = row > 0;
        state.MoveDown = row < FQueue->Count() - 1;
    }
    return state;
}

void TQueueEngine::Swap(int a, int b)
{
    const QueueItem first = FQueue->Item(a), second = FQueue->Item(b);
    FQueue->Modify(a, [&](QueueItem &item) { item = second; });
    FQueue->Modify(b, [&](QueueItem &item) { item = first; });
}

int TQueueEngine::MoveUp(int row)
{
    if (row <= 0 || row >= FQueue->Count())
        return row;
    Swap(row, row - 1);
    return row - 1;
}

int TQueueEngine::MoveDown(int row)
{
    if (row < 0 || row >= FQueue->Count() - 1)
        return row;
    Swap(row, row + 1);
    return row + 1;
}

void TQueueEngine::MoveActiveToTop()
{
    std::vector<int> order(size_t(FQueue->Count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_partition(order.begin(), order.end(), [this](int row) { return FQueue->isActiveDl(row); });
    // only the rows that change place are copied and rewritten
    std::vector<std::pair<int, QueueItem>> moved;
    for (size_t row = 0; row < order.size(); ++row) {
        if (order[row] != int(row))
            moved.emplace_back(int(row), FQueue->Item(order[row]));
    }
    for (const auto &[row, source] : moved)
        FQueue->Modify(row, [&source](QueueItem &item) { item = source; });
}

QStringList TQueueEngine::JobLog(int row) const
{
    const TTransferJob *job = row >= 0 && row < FQueue->Count() ? Transfer(FQueue->Item(row).TransferTag) : nullptr;
    if (!job || job->Status().isEmpty())
        return {QStringLiteral("Download not started yet ...")};
    return job->Status();
}
