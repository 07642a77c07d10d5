#pragma once
#include "catalogue/dlscan.h"
#include "options/settingkeys.h"

#include <QObject>
#include <QPointer>
#include <optional>

// A category of the downloaded-files catalogue: a directory holding veldl.lst (one local path
// per line) and veldl.url (the URL of the same line's file, empty when unknown), CR LF, UTF-8.
// Open loads the records at once and starts the existence scan in the background; the scan's
// findings come back in batches and are applied here (files found below another mount get
// their new path, files gone lose their record), so the records can be shown and changed
// while it runs. Both files are always written together, atomically, with the same number
// of lines; records another writer appended meanwhile (the queue, while this category is
// open) are kept.
class TVELdlfiles : public QObject
{
    Q_OBJECT
public:
    // Makes the default category (with parents) when missing and starts there.
    explicit TVELdlfiles(QObject *parent = nullptr);
    // Stops a running scan and saves what changed.
    ~TVELdlfiles() override;

    QString ScanDir() const { return FScanDir; }
    void SetScanDir(const QString &dir);
    bool Busy() const { return FScan != nullptr; }
    // The mount points the scan looks below for files that are gone from their path;
    // without this, the local fixed mounts of the moment of each Open.
    void SetMounts(const QStringList &mounts) { FMounts = mounts; }
    // The name of the description files the scan reads and moves update (the queue writes
    // them under the same name); empty: none.
    QString DescName() const { return FDescName; }
    void SetDescName(const QString &name) { FDescName = name; }

    const QList<TDlRecord> &Records() const { return FRecords; }

    struct TParsedRecords
    {
        QList<TDlRecord> Records;   // Id 0
        qsizetype Lines = 0;        // of veldl.lst
        bool Changed = false;       // paths named twice or the files' line counts differ
    };
    // The records of a category from the contents of veldl.lst and veldl.url.
    static TParsedRecords ParseRecords(const QByteArray &list, const QByteArray &urls);
    int Count() const { return int(FRecords.size()); }

    // Loads the category (a path named twice keeps its last record) and starts a scan. False
    // when veldl.lst is missing or a file cannot be read: the category is then empty, and a
    // category that could not be read is never written over.
    bool Open();
    // Saves the category; false when it could not be saved.
    bool Close(QString *errorText = nullptr);
    // Saves the category when it changed; a failure is left for Close to report.
    void Flush();
    // Stops a running scan; its remaining findings are dropped.
    void StopScan();

    // Index of the first record of path; -1 when none. Paths are compared exactly: two
    // names that differ in case are two files here.
    int FindRecord(const QString &path) const;
    // Appends (path, url) when something exists at path and it has no record yet, and saves.
    void AddFile(const QString &path, const QString &url);
    // Removes every record of path; not saved.
    void DeleteRecord(const QString &path);
    // Removes record n when there is one, and saves.
    void DeleteRecordByNumber(int n);

    // Moves the records of these paths to the category target (made when missing). The
    // target is saved first; when it cannot be, nothing changes here and false comes back
    // with errorText. Moving to this category itself does nothing.
    bool ChangeCategory(const QList<TDlRecord> &records, const QString &target, QString *errorText = nullptr);
    // Moves the file at path into folder, keeping its name: its records follow it and its
    // description line is written in folder's description file. False with errorText when
    // the file stays where it was. newPath gets the file's path afterwards.
    bool MoveFile(const QString &path, const QString &folder, const QString &url, const QString &description,
                  QString *newPath, QString *errorText = nullptr);

signals:
    void OnBegin();
    // Findings of the scan that were applied: done of total records looked at so far.
    void OnProgress(int done, int total, const QList<TDlScanResult> &batch);
    void OnDone();

private:
    struct TDiskState
    {
        qint64 Size = -1;
        qint64 ModifiedNs = 0;
        bool operator==(const TDiskState &) const = default;
    };

    bool Load();
    bool Save(QString *errorText);
    // Records that another writer appended to veldl.lst since it was last read or written here.
    void TakeAppended();
    TDiskState DiskState() const;
    void Append(const QString &path, const QString &url);
    qsizetype IndexOfId(quint64 id) const;
    void ApplyBatch(int done, int total, const QList<TDlScanResult> &batch);
    void ScanFinished();
    QString ListFile() const { return FScanDir + QStringLiteral("veldl.lst"); }
    QString UrlFile() const { return FScanDir + QStringLiteral("veldl.url"); }

    QString FScanDir;
    QList<TDlRecord> FRecords;
    quint64 FNextId = 1;
    bool FChanged = false;
    bool FUnreadable = false;   // the files exist but could not be read: never overwritten
    TDiskState FDisk;           // veldl.lst as last read or written here
    qsizetype FDiskLines = 0;
    std::optional<QStringList> FMounts;
    QString FDescName = VelSettings::DescName.Default;
    QPointer<TDlScan> FScan;
};
