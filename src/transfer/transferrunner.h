#pragma once
#include "net/gvhttp.h"
#include "transfer/transferparams.h"
#include "transfer/ftpjob.h"
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"
#include "platform/lazytimer.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class QTimer;
class TMFtp;

// Runs one job of the queue: its attempts (first try, retries every Conpause seconds, resume),
// the HTTP client, the job's own log, and the reports to its owner by tag. The FTP side of a
// job is its TFtpJob.
class TTransferRunner : public QObject, private TFtpJobHost
{
public:
    TTransferRunner(const QString &localFile, const QString &url, TTransferOwner *owner,
                    const TTransferSettings &stored, QObject *parent = nullptr);
    ~TTransferRunner() override;

    int Tag() const { return FTag; }
    QString URL() const { return FUrl; }
    QString Localfile() const { return FLocalfile; }
    const QStringList &Status() const { return FStatus; }
    bool Canresume() const { return FCanresume || (ftpjob && ftpjob->Canresume()); }

    void SetParams(const TransferParams &params);
    TransferParams QueryParams() const { return Params; }
    void StartDownload(int tag);
    void StartUpload(int tag);
    // Set by the queue before SetParams for upload jobs.
    void SetDoUpload(bool upload) { FDoUpload = upload; }
    // Uploads: false when the job must not resume (each remote file is deleted once first).
    void SetResume(bool resume) { FResume = resume; }

    void AddLogLine(const QString &text);

    // Stops everything without further reports but the last ChangeDone(0, 0, 0).
    void Close();

    // The working settings (the stored ones, then the job's own proxies and the no-proxy lists).
    const TTransferSettings &Settings() const { return FSettings; }
    TgvHTTP *HttpClient() const { return httpcli.get(); }
    TMFtp *FtpClient() const { return ftpjob ? ftpjob->Client() : nullptr; }
    // FTP text or binary mode for an upload of that file, by the endings in ASCII.LST.
    void SetMode(const QString &localName) { Ftp().SetMode(localName); }

private:
    struct TProgressBar {
        qint64 Min = 0, Max = 100, Progress = 0;
        void SetProgress(qint64 value) { if (value >= Min && value <= Max) Progress = value; }
        int Percent() const;
    };

    void RestoreSettings();
    // Most jobs are HTTP: the FTP side is made when a job first needs it.
    TFtpJob &Ftp();
    void ApplyIntervals();
    void SetHTTPProxy(const QString &server) { ApplyNoProxyList(FSettings.HTTPQNoProxy, server); }
    void SetFTPProxy(const QString &server) { ApplyNoProxyList(FSettings.FTPQNoProxy, server); }
    void ApplyNoProxyList(QStringList &hosts, const QString &server);
    void DownloadTimer();
    void CPSeventTimer();
    void StartHttpAttempt();
    void ApplyIdentity();
    void ReportDone();
    void FlushProgress();
    TTransferOwner *Owner();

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
    void GiveUp(const QString &reason, TTransferFailure kind = TTransferFailure::Remote) override;
    void BetweenAttempts(const QString &logText, TLogKind kind, const QString &queueText);
    void ReportRetry();

    void Queue(TLogKind kind, const QString &message);
    void RestartTimers(bool download, bool upload);

    void FtpAttempt();
    void UploadTimer();
    void StopAllTimers();
    bool TryAlternateDirectory();
    bool WaitingForDialup();

    // What the FTP side reports.
    void LogLine(const QString &text) override { AddLogLine(text); }
    void QueueLine(TLogKind kind, const QString &message) override { Queue(kind, message); }
    void State(TTransferReport code) override;
    void Traffic(qint64 bytes, bool sent) override;
    void Data(qint64 bytes, bool sent) override;
    void Size(qint64 max, bool report) override;
    void Offset(qint64 offset) override;
    void ProgressCleared() override;
    void Date(const QString &text) override;
    void AttemptEnded(bool canResume) override;
    void RetryLater() override;
    void StopAttempts() override;
    void Done() override { ReportDone(); }
    bool Refused(const QString &answer) override { return CountRefusal(answer); }
    void ListedUrl(const QString &url, const QString &dir) override;
    bool AlternateDirectory() override { return TryAlternateDirectory(); }
    int JobsInFolder() const override { return FOwner ? FOwner->JobsInFolder(FUrl) : 0; }
    QString Url() const override { return FUrl; }
    void SetUrl(const QString &url) override { FUrl = url; }
    QString LocalFile() const override { return FLocalfile; }
    void SetLocalFile(const QString &path, bool renamed) override;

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
    static constexpr qsizetype kMostLogLines = 10000;   // the log's ring when Loglines sets no limit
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
    bool FProgressQueued = false;   // a progress report waits for the end of this loop pass
    bool FResume = true;
    std::unique_ptr<TgvHTTP> httpcli;
    std::unique_ptr<TFtpJob> ftpjob;
    TLazyTimer CPSevent;
    TLazyTimer Download;
    TLazyTimer Upload;
    TLazyTimer ProgressDue;   // ends the loop pass that FProgressQueued waits for
};
