#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

// One catalogue record: a downloaded file's path and the URL it came from. Id tells records
// apart while their list changes under a running scan.
struct TDlRecord
{
    QString Path;
    QString Url;
    quint64 Id = 0;
};

// What the scan found for one record. Path is where the file is now: the path it checked, or
// the same path below another local mount; empty when the file is gone.
struct TDlScanResult
{
    quint64 Id = 0;
    QString Checked;
    QString Path;
    QString Url;
    qint64 Size = 0;
    qint64 ModifiedMs = 0;   // milliseconds since the epoch
    bool IsDir = false;
    QString Description;

    bool Missing() const { return Path.isEmpty(); }
};

// The existence scan of a category, on its own thread: from the last record to the first it
// looks each file up (and, when it is gone, below the other local mounts), reads its
// description from the description file of its directory, and hands the results over in
// batches. It works on its own copy of the records and never touches the catalogue.
class TDlScan : public QThread
{
    Q_OBJECT
public:
    // descName: the description file name; empty reads no descriptions.
    TDlScan(QList<TDlRecord> records, QStringList mounts, QString descName, QObject *parent = nullptr);

    // Takes effect between two records; no batch follows.
    void Stop() { FStop = true; }
    // The receiver has dealt with a batch. The scan runs at most two batches ahead, so a
    // busy window is never flooded with work queued behind its own events.
    void BatchTaken() { --FPending; }

    // Where the file recorded at path is: path itself when something exists there, else the
    // first existing re-rooting of it below one of the other mounts; empty when none.
    static QString Locate(const QString &path, const QStringList &mounts);

    static constexpr int BatchRecords = 2000;
    static constexpr int BatchMs = 250;

signals:
    // done of total records looked at so far; batch holds the records since the last one.
    void OnBatch(int done, int total, const QList<TDlScanResult> &batch);

protected:
    void run() override;

private:
    const QString &DescriptionOf(const QString &dir, const QString &name);

    const QList<TDlRecord> FRecords;
    const QStringList FMounts;
    const QString FDescName;
    QHash<QString, QHash<QString, QString>> FDescriptions;   // by directory
    std::atomic<bool> FStop{false};
    std::atomic<int> FPending{0};
};
