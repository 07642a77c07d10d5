/*
 * Builds the rows of the queue log. Addline and JobLine first pass every line to OnLineAdded, then
 * keep it only when its kind's check box in the settings is on. Append masks URL passwords, stamps
 * the date and time and stores the line, but the views learn of new rows only through Flush.
 * Append calls Flush at once after a quiet spell, or defers it with the single-shot FRefresh
 * timer. rowCount and data see only the first FShown lines, and JobRow reads back the "[row]"
 * prefix that JobLine writes.
 */
#include "queue/engine/queuelogmodel.h"

#include "net/url.h"
#include "options/inifile.h"
#include "transfer/logkind.h"
#include "platform/clock.h"
#include "queue/queue.h"

#include <QTimer>

namespace {
// The check box of the "Log settings" list that shows each kind.
constexpr int kFilterItem[8] = {4, 7, 5, 6, 0, 3, 1, 2};

} // namespace

TQueueLogModel::TQueueLogModel(const TQueue *queue, const TIniFile *settings, QObject *parent)
    : QAbstractTableModel(parent), FQueue(queue), FSettings(settings), FRefresh(new QTimer(this))
{
    // One pending batch per wait: Append leaves a running timer alone, so a stream of lines cannot
    // keep pushing the flush back.
    FRefresh->setSingleShot(true);
    connect(FRefresh, &QTimer::timeout, this, &TQueueLogModel::Flush);
}

int TQueueLogModel::Colour(TLogKind kind)
{
    switch (kind) {
    case TLogKind::Error: case TLogKind::JobError: return 0xFF0000;
    case TLogKind::Fatal: case TLogKind::JobFatal: return 0xFF0080;
    case TLogKind::Information: case TLogKind::JobInformation: return 0x008080;
    default: return WindowText;
    }
}

bool TQueueLogModel::Shown(TLogKind kind) const
{
    const int index = int(kind);
    // kFilterItem has eight entries, so a kind outside 0..7 is never shown.
    if (index < 0 || index > 7)
        return false;
    // A missing key reads 1, so a kind shows until its box is unchecked.
    return !FSettings
        || FSettings->ReadInteger(QStringLiteral("Options\\ToptionsWndLogChecks"),
                                  QStringLiteral("Item") + QString::number(kFilterItem[index]), 1) == 1;
}

void TQueueLogModel::Addline(TLogKind kind, const QString &text)
{
    if (OnLineAdded)
        OnLineAdded(kind, text);
    if (Shown(kind))
        Append(kind, text, false);
}

void TQueueLogModel::JobLine(TLogKind kind, int row, const QString &url, const QString &message)
{
    if (OnLineAdded)
        OnLineAdded(kind, url + QLatin1Char(',') + message);
    // A blank job message still reaches the plug-ins above but adds no row.
    if (Shown(kind) && !message.trimmed().isEmpty())
        Append(kind, QLatin1Char('[') + QString::number(row) + QStringLiteral("] ") + message, true);
}

void TQueueLogModel::Append(TLogKind kind, const QString &description, bool clickable)
{
    TLine line;
    line.Kind = kind;
    line.Clickable = clickable;
    line.Description = MaskUrlPasswords(description);
    // The local time texts are rebuilt only when the whole second changes.
    if (const qint64 second = TClock::NowSecs(); second != FStampSecond) {
        FStampSecond = second;
        const QDateTime now = TClock::Now();
        FStampDate = now.toString(QStringLiteral("dd.MM.yyyy"));
        FStampTime = now.toString(QStringLiteral("HH:mm:ss"));
    }
    line.Date = FStampDate;
    line.Time = FStampTime;
    FLines.push_back(std::move(line));
    // The pending timer's Flush will cover this line too.
    if (FRefresh->isActive())
        return;
    // An invalid clock (never flushed, or just cleared) counts as a full RefreshMs, so the line
    // shows at once; after a flush 30 ms ago the timer waits the remaining 70 ms.
    const qint64 since = FLastRefresh.isValid() ? FLastRefresh.elapsed() : RefreshMs;
    if (since >= RefreshMs)
        Flush();
    else
        FRefresh->start(int(RefreshMs - since));
}

void TQueueLogModel::Flush()
{
    FRefresh->stop();
    // Restarted even when nothing is new, so the next line waits out a fresh RefreshMs.
    FLastRefresh.start();
    const int count = int(FLines.size());
    if (FShown == count)
        return;
    // With FShown 10 and 13 lines held, rows 10 to 12 are announced.
    beginInsertRows({}, FShown, count - 1);
    FShown = count;
    endInsertRows();
}

void TQueueLogModel::Clear()
{
    beginResetModel();
    FRefresh->stop();
    FLines.clear();
    FShown = 0;
    FLastRefresh.invalidate();   // the next line shows at once
    endResetModel();
}

int TQueueLogModel::JobRow(int line) const
{
    // Lines not yet flushed are not in the views, so they name no job.
    if (line < 0 || line >= FShown || !FLines[size_t(line)].Clickable)
        return -1;
    const QString &text = FLines[size_t(line)].Description;
    bool ok = false;
    // For "[12] text" this takes the characters between '[' and ']', giving 12; the row is checked
    // against the queue's current count because the job may have left since.
    const int row = text.mid(1, text.indexOf(QLatin1Char(']')) - 1).toInt(&ok);
    return ok && row >= 0 && row < FQueue->Count() ? row : -1;
}

int TQueueLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FShown;
}

int TQueueLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TQueueLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FShown)
        return {};
    const TLine &line = FLines[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? line.Date : index.column() == 1 ? line.Time : line.Description;
    case KindRole: return int(line.Kind);
    case ColourRole: return Colour(line.Kind);
    case ClickableRole: return line.Clickable;
    default: return {};
    }
}

QVariant TQueueLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[] = {"Date", "Time", "Description"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return {};
    return QString::fromLatin1(names[section]);
}
