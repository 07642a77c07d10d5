#include "catalogue/ui/dlfilesmodel.h"

#include "net/formatinteger.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>
#include <algorithm>

namespace {

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DirOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TDlFilesModel::Reset(const QList<TDlRecord> &records)
{
    beginResetModel();
    FEntries.clear();
    FEntries.reserve(records.size());
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        FEntries.append({records[i].Id, records[i].Path, records[i].Url, -1, 0, {}});
    FRowsValid = false;
    FTotal = 0;
    endResetModel();
}

int TDlFilesModel::RowOf(quint64 id)
{
    if (!FRowsValid) {
        FRows.clear();
        FRows.reserve(FEntries.size());
        for (int row = 0; row < FEntries.size(); ++row)
            FRows.insert(FEntries[row].Id, row);
        FRowsValid = true;
    }
    return FRows.value(id, -1);
}

void TDlFilesModel::Apply(const QList<TDlScanResult> &results)
{
    QList<int> gone;
    int first = int(FEntries.size()), last = -1;
    for (const TDlScanResult &result : results) {
        const int row = RowOf(result.Id);
        if (row < 0)
            continue;
        TDlEntry &entry = FEntries[row];
        if (entry.Size >= 0)
            FTotal -= entry.Size;
        if (result.Missing()) {
            entry.Size = -1;
            gone.append(row);
            continue;
        }
        entry.Path = result.Path;
        entry.Size = result.Size;
        entry.ModifiedMs = result.ModifiedMs;
        entry.Description = result.Description;
        FTotal += entry.Size;
        first = qMin(first, row);
        last = qMax(last, row);
    }
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    Remove(gone);
}

void TDlFilesModel::Remove(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    QList<bool> drop(FEntries.size(), false);
    for (int row : rows)
        drop[row] = true;
    QList<TDlEntry> kept;
    kept.reserve(FEntries.size() - rows.size());
    for (int row = 0; row < FEntries.size(); ++row) {
        if (!drop[row])
            kept.append(FEntries[row]);
        else if (FEntries[row].Size >= 0)
            FTotal -= FEntries[row].Size;
    }
    Relayout(std::move(kept));
}

void TDlFilesModel::SetPath(int row, const QString &path)
{
    FEntries[row].Path = path;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TDlFilesModel::Relayout(QList<TDlEntry> entries)
{
    emit layoutAboutToBeChanged();
    QHash<quint64, int> newRows;
    newRows.reserve(entries.size());
    for (int row = 0; row < entries.size(); ++row)
        newRows.insert(entries[row].Id, row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        const int row = newRows.value(FEntries[old.row()].Id, -1);
        after.append(row < 0 ? QModelIndex() : index(row, old.column()));
    }
    FEntries = std::move(entries);
    FRows = std::move(newRows);
    FRowsValid = true;
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TDlFilesModel::sort(int column, Qt::SortOrder order)
{
    QList<TDlEntry> entries = FEntries;
    const auto text = [column](const TDlEntry &e) -> QString {
        switch (column) {
        case ColName: return NameOf(e.Path);
        case ColLocation: return DirOf(e.Path);
        case ColUrl: return e.Url;
        default: return e.Description;
        }
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const TDlEntry &a, const TDlEntry &b) {
        const TDlEntry &x = order == Qt::AscendingOrder ? a : b;
        const TDlEntry &y = order == Qt::AscendingOrder ? b : a;
        if (column == ColSize)
            return x.Size < y.Size;
        if (column == ColDate)
            return x.ModifiedMs < y.ModifiedMs;
        return text(x).compare(text(y), Qt::CaseInsensitive) < 0;
    });
    Relayout(std::move(entries));
}

int TDlFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FEntries.size());
}

int TDlFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QIcon TDlFilesModel::IconOf(const QString &name) const
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    auto it = FIcons.constFind(suffix);
    if (it != FIcons.constEnd())
        return *it;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return *FIcons.insert(suffix, icon);
}

QVariant TDlFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FEntries.size())
        return {};
    const TDlEntry &e = FEntries[index.row()];
    if (role == Qt::DecorationRole && index.column() == ColName)
        return IconOf(NameOf(e.Path));
    if (role == Qt::TextAlignmentRole && index.column() == ColSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColName: return NameOf(e.Path);
    case ColSize: return e.Size < 0 ? QString() : FormatIntegerStr(e.Size);
    case ColDate:
        return e.Size < 0 ? QString()
                          : QDateTime::fromMSecsSinceEpoch(e.ModifiedMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case ColLocation: return DirOf(e.Path);
    case ColUrl: return e.Url;
    case ColDescription: return e.Description;
    }
    return {};
}

QVariant TDlFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[ColumnCount] = {"Name", "Size", "Date", "Location", "URL", "Description"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(names[section]);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == ColSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}
