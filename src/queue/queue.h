#pragma once
#include "queue/controlfile.h"
#include "queue/queueitem.h"
#include "queue/queuesinks.h"
#include "transfer/transferowner.h"
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class TIniFile;

// The download queue: the ordered jobs of the queue window and every operation that decides
// what a job holds. Windows observe it through the On... signals; log lines, plug-in notices
// and FTP-client requests leave through the sinks. Runs on the GUI thread.
class TQueue : public QObject
{
    Q_OBJECT
public:
    // settings: velmdi.ini ([added urls], [options] descname_text, [queue] lastdir); may be null.
    explicit TQueue(TIniFile *settings = nullptr, QObject *parent = nullptr);

    void SetLog(TQueueLog *log) { FLog = log; }
    void SetNoticeSink(TNoticeSink *sink) { FNotices = sink; }
    void SetFtpClientSink(TFtpClientSink *sink) { FFtpClients = sink; }
    // The default anonymous password: uploads with it get URLs without credentials.
    void SetAnonymousPassword(const QString &password) { FAnonymousPassword = password; }

    int Count() const { return int(FItems.size()); }
    const QueueItem &Item(int row) const { return *FItems[size_t(row)]; }
    // Every change of a row goes through here, so the URL index and the observers keep up.
    void Modify(int row, const std::function<void(QueueItem &)> &change);
    void Remove(int row);
    // Removes every listed row (any order, repeats and rows out of range ignored).
    void RemoveRows(QList<int> rows);
    // Rows that hold a download slot: a job with a transfer, or in any state but waiting or
    // paused. Kept up by every change, so the scheduler need not walk the rows for it.
    int BusyCount() const { return FBusyRows; }
    static bool Busy(const QueueItem &item);

    // Each returns the new row, or -1 when nothing was added (the reason is logged).
    // form: the dialog's settings, or null for a new block. addToHistory: the queue's own
    // dialog paths record the URL in [added urls].
    int Addurl(const TransferParams *form, const QString &url, const QString &destDir,
               const QString &description, bool addToHistory = false);
    // Addurl, then the job's line in its directory's description file (written also when the
    // URL was in the queue already).
    int AddDownload(const TransferParams *form, const QString &url, const QString &destDir,
                    const QString &description, bool addToHistory = false);
    int AddUpload(const TransferParams *form, const QString &server, const QString &user,
                  const QString &password, int port, const QString &localPath, const QString &remoteDir,
                  bool isDirectory, bool resume);
    // Rewrites the download at index from the edit dialog: a running transfer stops first, the
    // job waits again (a paused one stays paused), its description line is rewritten. False
    // (and a log line) when the directory cannot be made.
    bool EditDownload(const TransferParams &form, const QString &url, const QString &destDir,
                      const QString &description, int index);
    // Rewrites the upload at index in place; its state and options block stay. False when refused.
    bool EditUpload(const QString &server, const QString &user, const QString &password, int port,
                    const QString &localPath, const QString &remoteDir, bool isDirectory, bool resume,
                    int index);

    bool IsInQueue(const QString &url) const { return FUrls.contains(url); }
    // How many jobs have URLs in the same folder as url (everything up to its last "/").
    int JobsInFolder(const QString &url) const { return FFolders.value(FolderOf(url), 0); }
    void ChangeState(int tag, TTransferReport report);
    // The row of the job whose transfer runner has tag, -1 when none.
    int RowOfTag(int tag) const;
    // The row of the first job whose URL is url, -1 when none.
    int RowOfUrl(const QString &url) const;
    bool isActiveDl(int index) const;
    // Jobs with a transfer running now.
    int RunningCount() const;

    // False when the file could not be written; the previous session file then stays as it was.
    bool SaveQueue(const QString &fileName);
    // The session file of this queue (autosave, control-file handover); empty while there is none.
    void SetSessionFileName(const QString &fileName) { FSessionFileName = fileName; }
    const QString &SessionFileName() const { return FSessionFileName; }
    // Appends the jobs of a session file; false when it could not be read.
    bool LoadQueue(const QString &fileName);
    bool Loading() const { return FLoading; }
    // Called for every line while a session loads (done, total): the window shows its progress.
    std::function<void(qsizetype done, qsizetype total)> OnLoadProgress;

    void ModifyDesc(const QString &fileName, const QString &destDir, const QString &description,
                    const QString &url);
    // Queues every URL of a list file (format: TUrlList::TFormat); destDir serves formats 1 and 3.
    // False when the file could not be read.
    bool ImportUrlList(const QString &path, int format, const QString &destDir);
    // Handles the entries of velcontrol.ini, saves the session file and only then removes them
    // from the control file: a crash in between leaves them to be taken again, never lost. An
    // entry taken earlier whose line could not be removed yet is not handled twice. Does nothing
    // while a session loads.
    void CheckControlFile(const QString &path);

    void Addline(TLogKind kind, const QString &text);
    // A line of the job at row (-1: it left the queue) whose URL is url.
    void JobLine(TLogKind kind, int row, const QString &url, const QString &message);

    // Set by every add; the empty-queue action waits for it.
    bool QueueActivity() const { return FQueueActivity; }
    void SetQueueActivity(bool active) { FQueueActivity = active; }

    // "ftp://[user:password@]server[:port]remoteDir" as uploads show it; a server given as
    // "ftps://host" or "ftpes://host" keeps that scheme.
    QString UploadUrl(const QString &server, const QString &user, const QString &password, int port,
                      const QString &remoteDir) const;
    // The server of an upload URL, with its scheme when secured (so the job stays secured), and its port,
    // as named or the scheme's own.
    struct TUploadServer {
        QString Server;
        int Port;
    };
    static TUploadServer UploadServer(const QString &url);

signals:
    void OnItemAdded(int row);
    void OnItemChanged(int row);
    // count rows from first on are gone.
    void OnItemsRemoved(int first, int count);
    // A session has been read (or could not be): the rows it added were signalled one by one
    // while Loading() was true.
    void OnLoadFinished();
    // A running job is about to be rewritten and its transfer must stop (pausedownload).
    void OnStopTransfer(int row);

private:
    std::optional<QueueItem> UploadItem(const QString &server, const QString &user, const QString &password,
                                        int port, const QString &localPath, const QString &remoteDir,
                                        bool isDirectory, bool resume);
    int Append(QueueItem item);
    void IndexUrl(const QString &url, int delta);
    static QString FolderOf(const QString &url) { return url.left(url.lastIndexOf(QLatin1Char('/')) + 1); }
    // Makes dir when missing; the file name's entry in it.
    QFileInfo LocalFile(const QString &dir, const QString &name);
    void AddToHistory(const QString &url);
    void HandleControlEntry(const TControlFile::TEntry &entry);

    TIniFile *FSettings;
    TQueueLog *FLog = nullptr;
    TNoticeSink *FNotices = nullptr;
    TFtpClientSink *FFtpClients = nullptr;
    QString FAnonymousPassword;
    // Rows by pointer: removing a row near the top moves pointers, not whole jobs.
    std::vector<std::unique_ptr<QueueItem>> FItems;
    QHash<QString, int> FUrls;   // URL -> number of jobs carrying it
    QHash<QString, int> FFolders;   // URL up to its last "/" -> number of jobs under it
    int FBusyRows = 0;
    QHash<QString, QHash<QString, QFileInfo>> FLoadDirs;   // directory listings while a session loads
    mutable QHash<int, int> FTagRows;   // tag -> row it was last found at
    mutable QHash<QString, int> FUrlRows;   // URL -> row it was last found at
    bool FLoading = false;
    bool FQueueActivity = false;
    QString FSessionFileName;
    QList<TControlFile::TEntry> FControlTaken;   // handled, still to be removed from the control file
    bool FControlUnsaved = false;                // FControlTaken holds jobs the session file lacks
};
