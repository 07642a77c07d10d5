#pragma once
#include "catalogue/dlscan.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>

// One listed file of the downloaded-files window.
struct TDlEntry
{
    quint64 Id = 0;
    QString Path;
    QString Url;
    qint64 Size = -1;        // -1 until the scan has looked at the file
    qint64 ModifiedMs = 0;
    QString Description;
    bool Listed = true;      // false once taken off the list
};

// The file list of the downloaded-files window: every record of the category as soon as it is
// opened, newest first, filled in by the scan's findings as they come.
class TDlFilesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { ColName, ColSize, ColDate, ColLocation, ColUrl, ColDescription, ColumnCount };
    // The [dflv] key number ("column" + n) of each column.
    static constexpr int StoredColumn[ColumnCount] = {0, 1, 3, 4, 5, 7};

    using QAbstractTableModel::QAbstractTableModel;

    void Reset(const QList<TDlRecord> &records);
    // Findings of the scan: sizes, dates and descriptions filled in, moved files' new places,
    // files that are gone taken off the list (gathered up to a second, as taking rows off a
    // long list costs the view a pass over all of it).
    void Apply(const QList<TDlScanResult> &results);
    // Takes these rows off the list.
    void Remove(const QList<int> &rows);
    void SetPath(int row, const QString &path);

    const TDlEntry &Entry(int row) const { return FEntries[FOrder[row]]; }
    // The bytes of the listed files the scan has looked at so far.
    qint64 TotalBytes() const { return FTotal; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // Puts the rows in a new order (of entries, possibly fewer), keeping the view's selection
    // and current row on the entries they were on.
    void Reorder(QList<int> order);
    // Takes the rows of entries no longer listed off the list.
    void DropGone();
    // The entry of id; -1 when none.
    int EntryOf(quint64 id) const;
    QIcon IconOf(const QString &name) const;

    // Entries stay where Reset put them, newest record first, so they are sorted by id
    // (descending); the rows are an order over them.
    QList<TDlEntry> FEntries;
    QList<int> FOrder;
    QList<int> FRowOf;   // entry -> row; -1 when not listed
    int FGone = 0;       // rows whose entries are no longer listed, still to be taken off
    QElapsedTimer FSinceDrop;
    qint64 FTotal = 0;
    mutable QHash<QString, QIcon> FIcons;   // by file name suffix
};
