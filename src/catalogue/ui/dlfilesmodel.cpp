/*
 * Presents catalogue records as a table. FEntries holds one entry per record, newest first, and
 * FOrder maps each view row to an entry, with FRowOf as its inverse. Reset fills all three. Apply
 * merges scan results, found through EntryOf's binary search over descending ids. Apply and Remove
 * mark entries as not listed and count them in FGone; DropGone and sort then rebuild the order
 * through Reorder, which moves the view's persistent indexes along. FTotal sums the sizes of
 * listed entries the scan has reached.
 */
#include "catalogue/ui/dlfilesmodel.h"

#include "platform/formatinteger.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>
#include <algorithm>
#include <numeric>

namespace {

QString NameOf(const QString &path)
{
    // Without a slash, lastIndexOf gives -1 and the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DirOf(const QString &path)
{
    // The directory keeps its trailing slash; a path without a slash gives an empty directory.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TDlFilesModel::Reset(const QList<TDlRecord> &records)
{
    beginResetModel();
    FEntries.clear();
    FEntries.reserve(records.size());
    // Records come oldest first. Reversing them puts the newest at entry 0, the descending id
    // order that EntryOf's binary search assumes.
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        FEntries.append({records[i].Id, records[i].Path, records[i].Url, -1, 0, {}, true});
    FOrder.resize(FEntries.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
    // Every entry starts in the row of its own index, so the inverse map is the identity too.
    FRowOf = FOrder;
    FGone = 0;
    FTotal = 0;
    endResetModel();
}

int TDlFilesModel::EntryOf(quint64 id) const
{
    // The comparator for descending ids finds the first entry whose id is not greater than id.
    const auto it = std::lower_bound(FEntries.cbegin(), FEntries.cend(), id,
                                     [](const TDlEntry &e, quint64 value) { return e.Id > value; });
    return it != FEntries.cend() && it->Id == id ? int(it - FEntries.cbegin()) : -1;
}

void TDlFilesModel::Apply(const QList<TDlScanResult> &results)
{
    int gone = 0;
    QList<int> changed;
    changed.reserve(results.size());
    for (const TDlScanResult &result : results) {
        const int at = EntryOf(result.Id);
        // Results for entries already taken off the list, or for ids not in the current entries,
        // are ignored.
        if (at < 0 || !FEntries[at].Listed)
            continue;
        TDlEntry &entry = FEntries[at];
        // The old size leaves the total first, so a second result for the same entry is not
        // counted twice.
        if (entry.Size >= 0)
            FTotal -= entry.Size;
        entry.Size = -1;
        if (result.Missing()) {
            entry.Listed = false;
            ++gone;
            continue;
        }
        entry.Path = result.Path;
        entry.Size = result.Size;
        entry.ModifiedMs = result.ModifiedMs;
        entry.Description = result.Description;
        FTotal += entry.Size;
        // Kept by view row, since dataChanged addresses rows; entries not yet dropped still have
        // rows.
        changed.append(FRowOf[at]);
    }
    // one signal per run of neighbouring rows: a view looks at every row of a range it is given
    std::sort(changed.begin(), changed.end());
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype j = i;
        // Example: rows 3, 4, 5 and 9 give two signals, 3..5 and 9..9.
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        emit dataChanged(index(changed[i], 0), index(changed[j], ColumnCount - 1));
        i = j + 1;
    }
    FGone += gone;
    // Gone rows are dropped at once the first time, then at most once a second, or at once when
    // every row is gone.
    if (FGone > 0 && (!FSinceDrop.isValid() || FSinceDrop.elapsed() >= 1000 || FGone == FOrder.size()))
        DropGone();
}

void TDlFilesModel::DropGone()
{
    // Restarted even when nothing is dropped, so the one-second wait counts from the last call.
    FSinceDrop.start();
    if (FGone == 0)
        return;
    QList<int> order = FOrder;
    // Keeps the present row order, without the entries taken off.
    order.removeIf([this](int at) { return !FEntries[at].Listed; });
    FGone = 0;
    Reorder(std::move(order));
}

void TDlFilesModel::Remove(const QList<int> &rows)
{
    for (int row : rows) {
        // rows are view rows, so all of them are read before the order changes; DropGone reorders
        // only after the loop.
        TDlEntry &entry = FEntries[FOrder[row]];
        if (entry.Size >= 0)
            FTotal -= entry.Size;
        entry.Size = -1;
        entry.Listed = false;
        ++FGone;
    }
    DropGone();
}

void TDlFilesModel::SetPath(int row, const QString &path)
{
    // Only the shown path changes. The row keeps its place even if it now sorts elsewhere by name
    // or location.
    FEntries[FOrder[row]].Path = path;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TDlFilesModel::Reorder(QList<int> order)
{
    emit layoutAboutToBeChanged();
    // -1 for every entry left out of the new order.
    QList<int> rowOf(FEntries.size(), -1);
    for (int row = 0; row < order.size(); ++row)
        rowOf[order[row]] = row;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        // Old row to entry to new row; an entry left out gets an invalid index, which clears
        // selections on it.
        const int row = rowOf[FOrder[old.row()]];
        after.append(row < 0 ? QModelIndex() : index(row, old.column()));
    }
    FOrder = std::move(order);
    FRowOf = std::move(rowOf);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TDlFilesModel::sort(int column, Qt::SortOrder order)
{
    // The text key of the text columns; any column not named here uses the description.
    const auto text = [column](const TDlEntry &e) -> QString {
        switch (column) {
        case ColName: return NameOf(e.Path);
        case ColLocation: return DirOf(e.Path);
        case ColUrl: return e.Url;
        default: return e.Description;
        }
    };
    QList<int> rows = FOrder;
    // Sorting also drops entries taken off the list, so FGone starts again from zero.
    rows.removeIf([this](int at) { return !FEntries[at].Listed; });
    FGone = 0;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        // Descending swaps the operands instead of negating the test. This keeps a strict order,
        // and stable_sort leaves equal entries in their previous order either way.
        const TDlEntry &x = FEntries[order == Qt::AscendingOrder ? a : b];
        const TDlEntry &y = FEntries[order == Qt::AscendingOrder ? b : a];
        // Unscanned entries have size -1 and come before every scanned file when ascending.
        if (column == ColSize)
            return x.Size < y.Size;
        if (column == ColDate)
            return x.ModifiedMs < y.ModifiedMs;
        return text(x).compare(text(y), Qt::CaseInsensitive) < 0;
    });
    Reorder(std::move(rows));
}

int TDlFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FOrder.size());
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
    // Matches by extension only, so no file is opened. The icon is cached per lower-cased suffix,
    // with names that have no suffix sharing the empty key.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Falls back from the type's theme icon to its generic one, then to the style's file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return *FIcons.insert(suffix, icon);
}

QVariant TDlFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FOrder.size())
        return {};
    const TDlEntry &e = FEntries[FOrder[index.row()]];
    if (role == Qt::DecorationRole && index.column() == ColName)
        return IconOf(NameOf(e.Path));
    if (role == Qt::TextAlignmentRole && index.column() == ColSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColName: return NameOf(e.Path);
    // Size and date stay blank until the scan has looked at the entry.
    case ColSize: return e.Size < 0 ? QString() : FormatIntegerStr(e.Size);
    case ColDate:
        return e.Size < 0 ? QString()
                          : QDateTime::fromMSecsSinceEpoch(e.ModifiedMs).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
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
