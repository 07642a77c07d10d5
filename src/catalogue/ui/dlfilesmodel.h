#pragma once
#include "catalogue/dlscan.h"

#include <QAbstractTableModel>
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
    // files that are gone taken off the list.
    void Apply(const QList<TDlScanResult> &results);
    // Takes these rows off the list.
    void Remove(const QList<int> &rows);
    void SetPath(int row, const QString &path);

    const TDlEntry &Entry(int row) const { return FEntries[row]; }
    // The bytes of the listed files the scan has looked at so far.
    qint64 TotalBytes() const { return FTotal; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // Replaces the rows by entries (the same ones, fewer or reordered), keeping the view's
    // selection and current row on the entries they were on.
    void Relayout(QList<TDlEntry> entries);
    int RowOf(quint64 id);
    QIcon IconOf(const QString &name) const;

    QList<TDlEntry> FEntries;
    QHash<quint64, int> FRows;   // id -> row; rebuilt after the rows changed places
    bool FRowsValid = false;
    qint64 FTotal = 0;
    mutable QHash<QString, QIcon> FIcons;   // by file name suffix
};
