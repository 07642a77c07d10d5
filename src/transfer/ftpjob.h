#pragma once
#include "ftp/mftp.h"
#include "platform/lazytimer.h"
#include "transfer/ftpwalks.h"
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <memory>

class TFtpSessionPool;

// What the FTP side of a job needs from the job that runs it: the job's log and the queue log,
// its state, progress and size, completion, and the few decisions every job shares.
class TFtpJobHost
{
public:
    virtual ~TFtpJobHost() = default;
    virtual void LogLine(const QString &text) = 0;
    // kind and message as the queue log takes them (the job's URL goes in front).
    virtual void QueueLine(TLogKind kind, const QString &message) = 0;
    virtual void State(TTransferReport code) = 0;
    // Protocol bytes sent or received (traffic counters only).
    virtual void Traffic(qint64 bytes, bool sent) = 0;
    // File bytes sent or received: traffic and the job's progress.
    virtual void Data(qint64 bytes, bool sent) = 0;
    // The progress range starts again at 0..max; reported as the job's size when report is set.
    virtual void Size(qint64 max, bool report) = 0;
    virtual void Offset(qint64 offset) = 0;
    // The job shows nothing done yet (0 %, no bytes, no speed).
    virtual void ProgressCleared() = 0;
    virtual void Date(const QString &text) = 0;
    // The attempt ended with the session: progress reset, the retry reported.
    virtual void AttemptEnded(bool canResume) = 0;
    // The next attempt follows when the attempt timer fires.
    virtual void RetryLater() = 0;
    // The attempt timers stop (the job is about to end).
    virtual void StopAttempts() = 0;
    virtual void Done() = 0;
    virtual void GiveUp(const QString &reason, TTransferFailure kind = TTransferFailure::Remote) = 0;
    // Counts a refusal of the file; true when the job gave up.
    virtual bool Refused(const QString &answer) = 0;
    // A listed entry becomes a job of its own, saved in dir.
    virtual void ListedUrl(const QString &url, const QString &dir) = 0;
    // How many queued jobs are for files in the job's remote folder (its own included).
    virtual int JobsInFolder() const = 0;
    // The local file could not be written: true when the job moved on to an alternate directory.
    virtual bool AlternateDirectory() = 0;
    virtual QString Url() const = 0;
    virtual void SetUrl(const QString &url) = 0;
    virtual QString LocalFile() const = 0;
    // renamed: the file name changed (reported to the owner), not only the path.
    virtual void SetLocalFile(const QString &path, bool renamed) = 0;
};

// The FTP side of a job: downloads (a listing first, then one file or new jobs for the entries)
// and uploads of one file or of a directory's files, over its own FTP client.
class TFtpJob : public QObject
{
public:
    explicit TFtpJob(TFtpJobHost &host, QObject *parent = nullptr);
    ~TFtpJob() override;

    TMFtp *Client() const { return ftpcli.get(); }
    // Where logged-in connections wait between downloads; null: each attempt logs in.
    void SetSessionPool(TFtpSessionPool *pool) { FPool = pool; }
    // The session of the next attempts, from the job's URL and working settings. splitPath:
    // downloads log in to the URL's directory and list its file or mask.
    void Prepare(const TTransferSettings &settings, bool splitPath, bool recurse);
    void SetConnectTimeout(int seconds) { ftpcli->Session.ConnectTimeout = seconds; }
    void SetResponseTimeout(qint64 ms);
    TLazyTimer *ResponseTimer() { return &GetResponse; }
    void StopResponseTimer();
    // Resets the data time-out when it is running.
    void ReseTimerIfRunning();
    // An attempt runs (from login to the session's end).
    bool Active() const { return FtpActive; }
    bool Canresume() const { return FCanresume; }
    void Attempt();
    // Fills the files to send; false when there is none (the job is done).
    bool PrepareUpload(bool resume);
    // Ends the session without a further report from this side.
    void Close();
    // Ends the session; the attempt is over.
    void Disconnect();

    // One line of the FTP listing or of the files to send.
    // A listed entry to fetch, or a local file to store.
    struct TPanelEntry {
        QString Caption;    // name (download) or local path (upload)
        bool Directory = false;
        QString SizeText;   // download: as listed
        QString DateText;   // download: as listed
        QString RemotePath; // upload: where the file goes
        bool DeleteFirst = false;   // upload: the remote file is deleted before the store (no resume)
        qint64 Bytes = 0;
        bool Selected = false;
    };
    const QList<TPanelEntry> &Filepanel() const { return FFilepanel; }
    // Turns the selected listing entries into queue jobs.
    void QueueSelectedEntries();
    // FTP text or binary mode for an upload of that file, by the endings in ASCII.LST.
    void SetMode(const QString &localName);

private:
    void ftpcliFtpInfo(FtpInfo info, const QString &text);
    void ftpcliFtpError(FtpError error, const QString &text);
    void ftpcliFtpNeedInfo(TMFtpInfoNeeded need, QString &value);
    void ftpcliLoggedIn();
    void ftpcliListingDone();
    QString ShareKey() const;
    bool TakeSharedEntry(bool announce = true);
    bool ListFolder();
    void DropSharedListing();
    void TakeListing(const QStringList &directories, const TMFtpFileInfoList &directoryInfo, const QStringList &files,
                     const TMFtpFileInfoList &fileInfo);
    bool FolderJob() const;
    bool FirstListing(const QString &serverPath);
    void FetchListed(const TPanelEntry &entry, bool inDirectory);
    void FinishWithNewJobs();
    void FtpFetch(const QString &remoteName);
    QString LocalTarget(const QString &remoteName) const;
    void SaveBesideDifferentFile(const QString &path);
    void ftpcliFileReceived();
    void FtpDisconnected();
    void AttemptOver(const QString &line);
    void Connected(const QString &address, bool kept);
    void Login();
    // The pool's key for this job's session, empty when it keeps none.
    QString PoolKey() const;
    bool TakeKeptSession();
    void AbandonKeptSession();
    void EndSession();
    void GetResponseTimer();
    void UploadStep();
    bool UploadFinished();
    void StoreFirst();
    void ftpcliFileDeleted();
    void ftpcliFileStored();
    void ftpcliDirectoryCreated();
    qint64 PendingUploadBytes() const;
    void SetProgressMax(qint64 max, bool report = true);
    void Log(const QString &text);

    TFtpJobHost &FHost;
    TFtpSessionPool *FPool = nullptr;
    // A kept connection goes to the job's directory; should that fail, one fresh login follows.
    enum class TKept { None, Entering, Abandoned };
    TKept FKept = TKept::None;
    bool FKeptAnswered = false;   // the kept connection has answered this job (it may be taken over silently)
    // The attempt took its file's entry from an earlier listing of the directory; once such an
    // attempt failed, the job lists for itself.
    bool FFromShare = false;
    bool FNoShare = false;
    // From this many queued jobs in one remote folder, a job that finds no shared listing lists
    // the whole folder (once per job) instead of its name.
    static constexpr int ListFolderFrom = 8;
    bool FFolderTried = false;
    QString FFolderName;   // the job's file name while the folder's listing is under way
    bool FDoUpload = false;
    bool FRecurse = false;
    bool FCanresume = false;
    bool FtpActive = false;
    bool FtpFailed = false;
    qint64 FProgressMax = 0;   // the progress range as last given to the job
    QString FLastLine;         // the last line this side logged (a refused reply)
    QString RemotePath;
    QStringList FMakeDirs;   // a refused store waits for its directory levels to be made
    QRegularExpression FListFilter;   // the job's file mask when LIST gets no argument
    bool FMasked = false;             // the URL's last part is a mask
    TFtpWalks::TEntry FWalk;          // what the listing that queued this job said of it
    QString FDifferentFile, FSavedBeside;   // a local file that is not the server's, and where the download goes instead
    qint64 RemoteSize = 0;
    QList<TPanelEntry> FFilepanel;
    QString FPoolKey;   // the session's key as the job was prepared
    std::unique_ptr<TMFtp> ftpcli;
    // Restarted at each sign of the server: a restart only moves the deadline.
    TLazyTimer GetResponse;
};
