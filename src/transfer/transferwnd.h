#pragma once
#include "ftp/mftp.h"
#include "net/gvhttp.h"
#include "queue/transferparams.h"
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <optional>

class QTimer;

// Runs one job of the queue: its attempts (first try, retries every Conpause seconds, resume),
// the HTTP client, the job's own log, and the reports to its owner by tag. Never shown.
class TTransferWnd : public QObject
{
public:
    TTransferWnd(const QString &localFile, const QString &url, TTransferOwner *owner,
                 const TTransferSettings &stored, QObject *parent = nullptr);
    ~TTransferWnd() override;

    int Tag() const { return FTag; }
    QString URL() const { return FUrl; }
    QString Localfile() const { return FLocalfile; }
    const QStringList &Status() const { return FStatus; }
    bool Canresume() const { return FCanresume; }

    void SetParams(const TransferParams &params);
    TransferParams QueryParams() const { return Params; }
    void StartDownload(int tag);
    void StartUpload(int tag);
    // Set by the queue before SetParams for upload jobs.
    void SetDoUpload(bool upload) { FDoUpload = upload; }
    // Uploads: false when the job must not resume (each remote file is deleted once first).
    void SetResume(bool resume) { FResume = resume; }

    // Timer names "CPSEVENT", "DOWNLOAD", "GETRESPONSE", "UPLOAD", compared without case.
    void SetInterval(const QString &timer, int ms);
    void ModifyEvt(const QString &timer, bool enabled);
    void ReseTimer();
    void AddLogLine(const QString &text);

    // The close query always agrees; Close stops everything without further reports but the last
    // ChangeDone(0, 0, 0).
    bool CloseQuery() { return true; }
    void Close();

    // The working settings (the stored ones, then the job's own proxies and the no-proxy lists).
    const TTransferSettings &Settings() const { return FSettings; }
    TgvHTTP *HttpClient() const { return httpcli.get(); }
    TMFtp *FtpClient() const { return ftpcli.get(); }

    // One line of the FTP listing or of the files to send.
    struct TPanelEntry {
        QString Caption;    // name (download) or local path (upload)
        bool Directory = false;
        QString Size;       // download: listed size text; upload: remote path
        QString Modified;   // download: listed date text; upload: "don`t resume" or empty
        qint64 Bytes = 0;
        bool Selected = false;
    };
    const QList<TPanelEntry> &Filepanel() const { return FFilepanel; }
    // Turns the selected listing entries into queue jobs.
    void DownloadviaQueue1Click();
    // FTP text or binary mode for an upload of that file, by the endings in ASCII.LST.
    void SetMode(const QString &localName);

private:
    struct TProgressBar {
        qint64 Min = 0, Max = 100, Progress = 0;
        void SetProgress(qint64 value) { if (value >= Min && value <= Max) Progress = value; }
        int Percent() const;
    };

    void RestoreSettings();
    void CreateFtpClient();
    void ApplyIntervals();
    void SetHTTPProxy(const QString &server) { ApplyNoProxyList(FSettings.HTTPQNoProxy, server); }
    void SetFTPProxy(const QString &server) { ApplyNoProxyList(FSettings.FTPQNoProxy, server); }
    void ApplyNoProxyList(QStringList &hosts, const QString &server);
    void DownloadTimer();
    void CPSeventTimer();
    void StartHttpAttempt();
    void ApplyIdentity();
    void ReportDone();

    void HttpInfo(const QByteArray &msg, TInfotype info);
    void HttpHeader(const QStringList &head, bool supportResume, qint64 remoteSize, bool &cont, THttpHeadType f,
                    const std::optional<QDateTime> &remoteDate);
    void HttpError(const QString &errmsg, TerrType err);
    void HttpDone(qint64 received);
    void NothingToDo();
    void FollowRedirect(const QString &location);
    void LocalFileDiffers();
    bool CountRefusal(const QString &answer);
    // The job ends in the error state without a further attempt; the log and the queue say why.
    void GiveUp(const QString &reason);
    void BetweenAttempts(const QString &logText, int kind, const QString &queueText);
    void ReportRetry();

    void Queue(int kind, const QString &message);
    void RestartTimers(bool download, bool upload);

    // FTP (downloads and uploads).
    void PrepareFtp(bool splitPath);
    void FtpAttempt();
    void UploadTimer();
    void ftpcliFtpInfo(FtpInfo info, const QString &text);
    void ftpcliFtpError(FtpError error, const QString &text);
    void ftpcliFtpNeedInfo(TMFtpInfoNeeded need, QString &value);
    void ftpcliLoggedIn();
    void ftpcliListingDone();
    void FtpFetch(const QString &remoteName);
    QString LocalTarget(const QString &remoteName) const;
    void SaveBesideDifferentFile(const QString &path);
    void ftpcliFileReceived();
    void FtpDisconnected();
    void GetResponseTimer();
    void UploadStep();
    bool UploadFinished();
    void StoreFirst();
    void ftpcliFileDeleted();
    void ftpcliFileStored();
    void ftpcliDirectoryCreated();
    qint64 PendingUploadBytes() const;
    void SetProgressMax(qint64 max);
    void StopAllTimers();
    bool TryAlternateDirectory();
    void ReseTimerIfRunning();
    bool WaitingForDialup();
    QTimer *TimerByName(const QString &name) const;

    TTransferOwner *FOwner;
    const TTransferSettings FStored;
    TTransferSettings FSettings;
    TransferParams Params;
    int FTag;
    QString FUrl;
    // The URL the job was queued with: its identity is stored under it and stays with the
    // job through redirects, while FUrl is decoded and follows them.
    const QString FQueuedUrl;
    QString FLocalfile;
    QStringList FStatus;
    bool FCanresume = false;
    bool UseHttp = false;
    bool UseFtp = false;
    bool FDoUpload = false;
    int FRedirectsInRow = 0;
    bool FRedirectPending = false;
    int FRefusals = 0;           // refused attempts in a row (HTTP 4xx but 408/429, FTP 550)
    qint64 FRemoteTotal = -1;    // the remote file's size as the answers so far gave it
    bool FStartOver = false;     // the next HTTP attempt asks from byte 0
    bool FOwnFile = false;       // the local file is this job's own work, not one it found there
    qint64 ElapsedSeconds = 0;
    TProgressBar pb;
    bool FResume = true;
    bool FtpActive = false;
    bool FtpFailed = false;
    QString RemotePath;
    QStringList FMakeDirs;   // a refused store waits for its directory levels to be made
    QRegularExpression FListFilter;   // the job's file mask when LIST gets no argument
    QString FDifferentFile, FSavedBeside;   // a local file that is not the server's, and where the download goes instead
    qint64 RemoteSize = 0;
    QList<TPanelEntry> FFilepanel;
    std::unique_ptr<TgvHTTP> httpcli;
    std::unique_ptr<TMFtp> ftpcli;
    QTimer *CPSevent;
    QTimer *Download;
    QTimer *GetResponse;
    QTimer *Upload;
};
