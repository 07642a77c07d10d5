#pragma once
#include "transfer/transfersettings.h"
#include "catalogue/catalogueappender.h"
#include "ftp/ftpsessionpool.h"
#include "net/httpconnectionpool.h"
#include "platform/lazytimer.h"
#include "queue/queueitem.h"
#include "queue/traffictotals.h"
#include "transfer/transferowner.h"

#include <QList>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

class QTimer;
class TIniFile;
class TLinkSink;
class TNoticeSink;
class TQueue;
class TTransferJob;

// The engine of the queue window: decides which waiting job starts, starts and stops jobs by
// running their transfer runners, carries out the queue commands and turns the runners'
// reports into the jobs' rows. Runs on the GUI thread; the window only forwards to it.
class TQueueEngine : public QObject, public TTransferOwner
{
    Q_OBJECT
public:
    // Creates the runner of one job; null with errorText set when it cannot.
    using TTransferFactory = std::function<TTransferJob *(const QString &localFile, const QString &url,
                                                          TTransferOwner *owner, QString *errorText)>;

    // settings: velmdi.ini, read for the stored settings of new transfer runners; may be null.
    TQueueEngine(TQueue *queue, TIniFile *settings, QObject *parent = nullptr);
    ~TQueueEngine() override;

    void SetTransferFactory(TTransferFactory factory) { FFactory = std::move(factory); }
    void SetNoticeSink(TNoticeSink *sink) { FNotices = sink; }
    void SetLinkSink(TLinkSink *sink) { FLinks = sink; }
    // The queue's session file: autosaved here, and saved before control-file entries are removed.
    void SetSessionFileName(const QString &fileName);
    // FTP client windows add their current speeds to the meter through here.
    void AddSpeedSource(std::function<qint64()> source) { FSpeedSources.push_back(std::move(source)); }

    // [Queue] DlActive_Value / MaxCon_Value, [options] Autosave_Value and the [dlstart] time window.
    void RestoreSettings();
    // velmdi.ini was read afresh: the next job starts from its connection settings.
    void SettingsReloaded() { FStoredSettings.reset(); }
    // Switches timer1 on; its ticks keep the status texts, the autosave clock and the passes going.
    void Start();
    // Program exit: every job is stopped, running ones keep their state so they are saved as such.
    void Close();

    int DlActive() const { return FDlActive; }
    void SetDlActive(int value);
    int MaxCon() const { return FMaxCon; }
    void SetMaxCon(int value);
    bool AutomaticDownloading() const { return FAutomatic; }
    void SetAutomaticDownloading(bool checked);
    void SetTimeWindow(bool enabled, QTime start, QTime stop);
    bool TimeWindowEnabled() const { return FTimeWindowEnabled; }
    QTime TimeWindowStart() const { return FTimeWindowStart; }
    QTime TimeWindowStop() const { return FTimeWindowStop; }
    int AutosaveInterval() const { return FAutosaveInterval; }   // seconds, 0 = off
    void SetAutosaveInterval(int seconds) { FAutosaveInterval = seconds; }
    int AutosaveClock() const { return FAutosaveClock; }
    void SetDialupOnline(bool online) { FDialupOnline = online; }

    void startdownload(int index);
    void startUpload(int index);
    void pausedownload(int index);
    void DelDl(int tag);

    void AddServer(const QString &url);
    void DelServer(const QString &url);
    int CountServerConn(int index) const;
    const QStringList &OverList() const { return FOverList; }
    // Shift-click on the empty-queue panel.
    void ConnectionStatistics();

    enum TGoAction { GoStartStop, GoRestart, GoPause, GoReset };
    // Shift wins over Alt, Alt over Ctrl.
    static TGoAction GoActionFor(Qt::KeyboardModifiers modifiers);
    // rows: the selected rows in list order.
    void GoButtonClick(const QList<int> &rows, Qt::KeyboardModifiers modifiers);
    // After the window's confirmation.
    void DeleteRows(QList<int> rows);

    struct TMenuState
    {
        bool Delete = false, Edit = false, ViewLog = false, MoveUp = false, MoveDown = false;
    };
    TMenuState MenuState(const QList<int> &rows) const;
    // Exchange the job with its neighbour; the job's new row, or row when it cannot move.
    int MoveUp(int row);
    int MoveDown(int row);
    void MoveActiveToTop();

    // The job's transfer log for the log viewer, and the tag it belongs to.
    QStringList JobLog(int row) const;
    TTransferJob *Transfer(int tag) const;
    int TransferCount() const { return int(FTransfers.size()); }

    QString ActiveText() const { return FActiveText; }   // main status panel 1
    QString ItemsText() const { return FItemsText; }     // main status panel 0
    // Bytes received and sent by every runner and FTP client; the queue window loads and saves them.
    TTrafficTotals &Traffic() { return FTraffic; }
    const TTrafficTotals &Traffic() const { return FTraffic; }
    // The speed sum for the traffic meter: every job's last speed and every added source.
    qint64 TotalSpeed() const;

    // One tick of timer1 (public so the window's time can be stepped in tests).
    void Timer1Timer();
    // Shows the latest progress of every job at once (progress reports are otherwise shown at
    // most every ProgressRefreshMs per job).
    void FlushProgress();
    static constexpr int ProgressRefreshMs = 100;

    // Reports of the transfer runners.
    void ChangeState(int tag, TTransferReport report) override;
    void ChangeSize(int tag, qint64 bytesLeft) override;
    void ChangeOffset(int tag, qint64 offset) override;
    void ChangeRetry(int tag, int seconds) override;
    void ChangeDone(int tag, int percent, qint64 bytes, qint64 speed) override;
    void ChangeDate(int tag, const QString &text) override;
    void ChangeUrl(int tag, const QString &url) override;
    void ChangeDestDir(int tag, const QString &dir) override;
    void ChangeFileName(int tag, const QString &name) override;
    void TransferFailed(int tag, const QString &reason, TTransferFailure kind) override;
    void AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir) override;
    void TransferDone(int tag) override;
    void IncDataRecvCounter(qint64 n) override;
    void IncDataTrCounter(qint64 n) override;
    void JobLine(int tag, TLogKind kind, const QString &message) override;
    bool DialupOnline() const override { return FDialupOnline; }
    void JobLogLine(int tag, const QString &line) override { emit OnJobLogLine(tag, line); }
    THttpConnectionPool *HttpConnections() override { return &FConnections; }
    TFtpSessionPool *FtpSessions() override { return &FFtpSessions; }
    int JobsInFolder(const QString &url) const override;

signals:
    void OnStatusChanged();
    // The two "Automatic downloading" menu items follow this.
    void OnAutomaticChanged(bool checked);
    // After every scheduler pass, with the number of active jobs: the empty-queue countdown
    // starts or stops on it.
    void OnPassDone(int activeCount);
    // The autosave could not write the session file; once per streak of failures.
    void OnAutosaveFailed(const QString &fileName);
    // A transfer was started: every form gets message pnJobStarting.
    void OnSendToAllForms(int message);
    // A running job's transfer runner logged a line.
    void OnJobLogLine(int tag, const QString &line);

private:
    bool ReadyToStart(int index);
    const TTransferSettings &StoredTransferSettings();
    std::optional<TTransferSettings> FStoredSettings;
    // A job started, stopped, finished or arrived: one pass follows as soon as the loop is free.
    void SetQueueChanged();
    void SchedulerPass();
    // Writes the session file; an autosave says so in the queue log, a save after finished jobs
    // does not. A failure is logged each time and reported to the user once.
    void Autosave(bool announce = true);
    void SaveAfterFinished();
    // Completed downloads wait in FCatalogue until the pass that follows their burst.
    void FlushCatalogue();
    void CatalogueFailed(const QString &error);
    bool StartStep(int row);
    void CheckTimeWindow();
    bool TakeStartGuard(int limit);
    bool Startable(int row) const;
    bool Active(int row) const;
    int RowOfTag(int tag) const;
    // The upper-case host OverList counts a URL under.
    QString HostOf(const QString &url) const;
    static constexpr qsizetype kHostMemo = 4096;
    mutable QHash<QString, QString> FHosts;   // URL -> HostOf
    void CloseTransfer(TTransferJob *job);
    void CloseForDelete(int tag);
    void EndTransfer(TTransferJob *job, QueueItem::TState state);
    // uploadResume: set for an upload, with its "Resume" choice.
    TTransferJob *CreateTransfer(int row, const QString &localPath, std::optional<bool> uploadResume);
    void SetActiveText(int count);
    void SetItemsText();
    void NotifyJob(int code, int row);
    void Swap(int a, int b);
    // The row's "done" text and last progress from the latest report of a job.
    struct TProgress
    {
        int Percent = 0;
        qint64 Bytes = 0, Speed = 0;
    };
    void ShowDone(int tag, const TProgress &progress);
    void FlushProgress(int tag);

    TQueue *FQueue;
    TIniFile *FSettings;
    TTransferFactory FFactory;
    TNoticeSink *FNotices = nullptr;
    TLinkSink *FLinks = nullptr;
    std::vector<std::function<qint64()>> FSpeedSources;
    TCatalogueAppender FCatalogue;
    THttpConnectionPool FConnections;   // a finished job's connection serves the next job to that server
    TFtpSessionPool FFtpSessions;       // the same for logged-in FTP connections
    TTrafficTotals FTraffic;

    std::vector<TTransferJob *> FTransfers;   // TransferList
    QStringList FOverList;
    QTimer *timer1;
    // Progress reports arrive per data block; the rows show them at a human rate.
    QHash<int, TProgress> FPendingProgress;
    QHash<int, qint64> FProgressShownAt;   // tag -> FProgressClock time of its last shown report
    QElapsedTimer FProgressClock;
    QTimer *FProgressTimer;

    int FDlActive = 1;
    int FMaxCon = 5;
    bool FAutomatic = true;
    bool FAutosaveFailing = false;
    bool FTimeWindowEnabled = false;
    QTime FTimeWindowStart{0, 0};
    QTime FTimeWindowStop{0, 0};
    int FAutosaveInterval = 0;
    int FAutosaveClock = 0;
    bool FDialupOnline = true;

    bool FQueueChanged = false;
    TLazyTimer FPassDue{[this] { SchedulerPass(); }};   // a pass on the next turn of the loop
    // Finished jobs leave the session file soon after, so that a crash does not bring them back
    // to run and be recorded again; a burst of them is one write.
    static constexpr int FinishedSaveMs = 2000;
    TLazyTimer FFinishedSave{[this] { SaveAfterFinished(); }};
    bool FInPass = false;
    bool FClosed = false;
    bool FStartGuard = false;
    int FStartGuardCount = 0;
    QString FActiveText;
    QString FItemsText;
};
