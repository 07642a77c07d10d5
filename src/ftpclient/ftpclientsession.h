#pragma once
#include "ftp/mftp.h"
#include "ftpclient/ftpclientlog.h"
#include "ftpclient/ftpjoblist.h"
#include "ftpclient/remotelisting.h"
#include "ftpclient/visitedlist.h"
#include "platform/pluginnotices.h"

#include <QObject>
#include <functional>

class QTimer;

// The texts a notice carries: the server for the connection and listing notices, the remote
// path and the local file for a received file.
struct TFtpClientNoticeText
{
    QString Server, Url, LocalPath;
};

// Everything an FTP client window does that needs no screen: the connection with its attempt
// timer and try count, the remote listing and visited directories, the job list and its runner,
// the log. The window binds its controls to this object and forwards its commands.
class TFtpClientSession : public QObject
{
public:
    explicit TFtpClientSession(QObject *parent = nullptr);
    ~TFtpClientSession() override;

    // The connection bar.
    QString RemoteServer, Username, Password, RemoteFolder, LocalFolder;
    int RemotePort = 21;
    int TryCount = 0;     // 0: until logged in
    int ReconPause = 5;   // seconds between attempts
    TMFtpSecurity Security = secNone;   // from an ftps:// or ftpes:// URL

    TMFtp &Ftp() { return *FFtp; }
    TFtpClientLog &Log() { return FLog; }
    const TFtpClientLog &Log() const { return FLog; }
    TFtpJobList &Jobs() { return FJobs; }

    // Connect: false when an attempt runs already or there is no server. While connected, the
    // same server goes to RemoteFolder, another one is connected to after disconnecting.
    bool Connect();
    void Disconnect();
    bool AttemptTimerActive() const;
    bool AttemptInProgress() const { return FAttemptInProgress; }
    bool LoggedIn() const { return FLoggedIn; }
    int Attempts() const { return FAttempts; }
    // The window may close once this is true; it asks the session to end first.
    bool QueryClose();
    QString Caption();

    // The remote folder history and the current listing.
    const QStringList &DirHistory() const { return FDirHistory; }
    void SetDirHistory(const QStringList &dirs) { FDirHistory = dirs; }
    void AddDir(QString dir);
    const QList<TRemoteRow> &Rows() const { return FRows; }
    // The row of the directory entered last, -1 when the listing does not show it.
    int LastEnteredRow() const;
    void SortRows(int column);
    int SortColumn() const { return FSortColumn; }

    // Remote pane commands on rows of Rows().
    void Open(const QList<int> &rows);   // enter a directory, download files, ".." goes up
    void Delete(const QList<int> &rows);
    // The question to ask before Delete on these rows; empty when none of them can be deleted.
    QString DeleteQuestion(const QList<int> &rows) const;
    void Rename(int row, const QString &newName);   // at once, not through the job list
    void Chmod(int row, int numericValue);
    void Refresh();
    QString RowUrl(int row, bool withPassword) const;
    // Fetches one file into the temporary folder; OnViewReady follows when it has arrived.
    bool ViewFile(int row, bool execute);

    // Jobs in the current remote folder.
    bool Upload(const QString &localPath);
    bool MakeDirectory(const QString &name);
    bool CustomCommand(const QString &line);

    // The transfer mode buttons and the endings sent as text.
    TFtpModeChoice ModeChoice = TFtpModeChoice::Auto;
    QStringList AsciiEndings;
    void SetMode(const QString &fileName);

    // One tick of the job runner (the window's one-second timer).
    void Tick();

    // Progress of the running transfer.
    qint64 Progress() const { return FProgress; }
    qint64 ProgressMax() const { return FProgressMax; }
    bool Uploading() const { return FUploading; }
    // Bytes per second of the last transfer (the running one while busy).
    qint64 Speed() const;
    enum TResumeState { ResumeUnknown, ResumeYes, ResumeNo };
    TResumeState Resume() const { return FResume; }
    // The server's last refusal (a 4xx or 5xx answer) or the last error, kept until the user's
    // next command goes out; empty when the last one went well.
    const QString &LastError() const { return FLastError; }

    // The session or the caption changed; a listing is shown; a viewed file arrived.
    std::function<void()> OnStateChanged;
    std::function<void()> OnListingChanged;
    std::function<void(const QString &localFile, bool execute)> OnViewReady;
    // Bytes moved for the program's counters, received and sent: the control connection's
    // commands and replies, and data blocks in the direction of the last transfer.
    std::function<void(qint64 received, qint64 sent)> OnTraffic;
    // Enters a received file in the downloaded-files catalogue; false with the reason on failure.
    std::function<bool(const QString &localPath, const QString &url, QString *error)> RecordDownload;
    // Logged in (true), or the session ended (false).
    std::function<void(bool loggedIn)> OnLoginChanged;
    // A plug-in notice of this session (the window adds itself as the sender).
    std::function<void(int code, const TFtpClientNoticeText &text)> OnNotice;

private:
    void Attempt();
    void StateChanged();
    void Addline(const QString &text);
    void Notify(int code, const TFtpClientNoticeText &text = {});
    void NotifyServer(int code);
    void BindEvents();
    void FtpInfo(FtpInfo info, const QString &text);
    void FtpError(FtpError error, const QString &text);
    void LoggedInEvent();
    void ListingDone();
    void DirectoryChanged();
    void JobCompleted();
    void FileReceived();
    void RunFirstJob();
    void ListFresh();
    TFtpSessionSettings SessionSettings() const;
    void LoadProxySettings(TFtpSessionSettings *session) const;
    QString RemoteDirArg() const;

    TMFtp *FFtp;
    QTimer *FAttemptTimer;
    TFtpClientLog FLog;
    TFtpJobList FJobs;
    TVisitedList FVisited;

    int FAttempts = 0;
    bool FAttemptInProgress = false;
    bool FReconnect = false;   // another server was chosen while connected
    bool FLoggedIn = false;
    bool FJobRunning = false;   // the engine's current operation is the first job's
    QStringList FDirHistory;
    QList<TRemoteRow> FRows;
    QString FLastEntered;
    int FSortColumn = -1;
    bool FSortAscending = true;
    bool FUploading = false;
    qint64 FProgress = 0, FProgressMax = 0;
    TResumeState FResume = ResumeUnknown;
    QString FLastError;
    enum class TAfterDownload { None, View, Execute } FAfterDownload = TAfterDownload::None;
    QString FViewFile;
};
