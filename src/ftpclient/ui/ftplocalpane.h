#pragma once
#include <QFutureWatcher>
#include <QWidget>
#include <functional>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// A local folder entry as the background scan reports it.
struct TLocalEntry
{
    QString Name, Size, Date;
    bool Directory = false;
};

// The local side of the FTP client window: a folder chooser and the folder's entries, read on a
// worker thread and read again when the folder changes on disk. Entries can be dragged out as
// file URLs.
class TFtpLocalPane : public QWidget
{
public:
    explicit TFtpLocalPane(QWidget *parent = nullptr);
    ~TFtpLocalPane() override;

    QComboBox *Folders = nullptr;
    QTreeWidget *View = nullptr;
    QLabel *Count = nullptr;

    QString Folder() const { return FFolder; }
    // Shows an existing folder (the caller checked it) and reads it.
    void ShowFolder(const QString &path);
    void Rescan(bool refill);
    // The entries are being read: the count label shows that progress.
    bool Scanning() const { return FScan.isRunning(); }
    QStringList SelectedPaths() const;
    // Opens an entry: a folder is chosen, a file opened with its application.
    void Open(QTreeWidgetItem *item);

    // The user chose a folder (typed, picked, browsed or opened in the list).
    std::function<void(const QString &path)> OnFolderChosen;

private:
    void Browse();
    void Scanned();

    QString FFolder;
    QFileSystemWatcher *FMonitor = nullptr;
    QTimer *FMonitorDelay = nullptr;
    QFutureWatcher<QList<TLocalEntry>> FScan;
    bool FScanRefill = false;
    bool FScanAgain = false;
};
