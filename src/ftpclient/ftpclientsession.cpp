/*
 * Drives one FTP site for the client window through a TMFtp engine. Connect starts a repeating
 * timer whose Attempt logs in until the login succeeds or TryCount runs out. The engine events
 * bound in BindEvents feed the log, the last-error text, progress counters and the listing rows,
 * and report to the window through the On callbacks. Pane commands queue jobs in FJobs. Tick runs
 * them one at a time, first changing to the job's destination folder. The completion events then
 * remove the running job, guarded by FJobRunning, and list the folder afresh once the queue is
 * empty.
 */
#include "ftpclient/ftpclientsession.h"

#include "ftp/ftpname.h"
#include "ftpclient/ftpprofile.h"
#include "ftpclient/ftpuser.h"
#include "options/asciilist.h"
#include "options/inifile.h"
#include "options/optionssettings.h"
#include "options/settingsstore.h"
#include "platform/clock.h"
#include "platform/workdir.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>

TFtpClientSession::TFtpClientSession(QObject *parent)
    : QObject(parent)
    , FFtp(new TMFtp(this))
    , FAttemptTimer(new QTimer(this))
{
    // The engine itself does not retry. Repeated attempts come from FAttemptTimer and the TryCount
    // check in Attempt.
    FFtp->Retries = 0;
    FFtp->Cache = true;
    FFtp->CacheExpire = 7;
    FFtp->TransferMode = BinaryTransfer;
    AsciiEndings = TAsciiList::Defaults();
    // Once Connect starts the timer, it calls Attempt every period. Attempt returns at once while
    // an attempt awaits its result or the link is up.
    connect(FAttemptTimer, &QTimer::timeout, this, [this] { Attempt(); });
    // Loaded again in ListingDone, before the rows are built, so that marks added since this load
    // are seen.
    FVisited.Load();
    BindEvents();
}

TFtpClientSession::~TFtpClientSession()
{
    FAttemptTimer->stop();
    // the engine goes with this object: no event may reach a half-destroyed owner
    FFtp->OnFtpInfo = nullptr;
    FFtp->OnFtpError = nullptr;
    FFtp->OnFtpNeedInfo = nullptr;
    FFtp->OnLoggedIn = FFtp->OnListingDone = FFtp->OnDirectoryChanged = nullptr;
    FFtp->OnDirectoryCreated = FFtp->OnDirectoryDeleted = FFtp->OnFileDeleted = nullptr;
    FFtp->OnFileRenamed = FFtp->OnFileStored = FFtp->OnFileReceived = nullptr;
}

void TFtpClientSession::BindEvents()
{
    // Each callback captures this, so the destructor clears every one that is set here.
    FFtp->OnFtpInfo = [this](::FtpInfo info, const QString &text) { FtpInfo(info, text); };
    FFtp->OnFtpError = [this](::FtpError error, const QString &text) { FtpError(error, text); };
    // needServer is answered with an empty value. needResumeMode is answered with "Resume" only
    // when the engine can resume; otherwise it is answered empty.
    FFtp->OnFtpNeedInfo = [this](TMFtpInfoNeeded need, QString &value) {
        if (need == needServer)
            value.clear();
        else if (need == needResumeMode)
            value = FFtp->CanResume() ? QStringLiteral("Resume") : QString();
    };
    FFtp->OnLoggedIn = [this] { LoggedInEvent(); };
    FFtp->OnListingDone = [this] { ListingDone(); };
    FFtp->OnDirectoryChanged = [this] { DirectoryChanged(); };
    // Every completion except a download ends in JobCompleted, which drops the running job and
    // lists afresh once none remain.
    FFtp->OnDirectoryCreated = FFtp->OnDirectoryDeleted = FFtp->OnFileDeleted = FFtp->OnFileRenamed =
        FFtp->OnFileStored = [this] { JobCompleted(); };
    FFtp->OnFileReceived = [this] { FileReceived(); };
    // start() without an argument restarts the timer with its current interval, so no new attempt
    // fires while log lines keep arriving.
    FLog.OnRowAdded = [this](const QString &) {
        // every log line starts the attempt period anew
        if (FAttemptTimer->isActive())
            FAttemptTimer->start();
    };
}

void TFtpClientSession::Addline(const QString &text)
{
    FLog.Addline(text);
}

void TFtpClientSession::Notify(int code, const TFtpClientNoticeText &text)
{
    if (OnNotice)
        OnNotice(code, text);
}

void TFtpClientSession::NotifyServer(int code)
{
    Notify(code, TFtpClientNoticeText{RemoteServer, QString(), QString()});
}

void TFtpClientSession::StateChanged()
{
    if (OnStateChanged)
        OnStateChanged();
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TFtpClientSession::AttemptTimerActive() const
{
    return FAttemptTimer->isActive();
}

bool TFtpClientSession::Connect()
{
    // The trimmed text is stored back, so the comparison with Session.Host below and
    // SessionSettings both see the same name.
    RemoteServer = RemoteServer.trimmed();
    if (RemoteServer.isEmpty())
        return false;
    if (FFtp->Connected()) {
        // a site chosen while connected: its folder on this server, else the other server
        const QString user = Username.isEmpty() ? QStringLiteral("anonymous") : Username;
        // A different host, port or user (an empty user counts as anonymous) means another site.
        // FReconnect makes the infoDisconnected handler queue Connect again.
        if (FFtp->Session.Host != RemoteServer || FFtp->Session.Port != RemotePort || FFtp->Session.User != user) {
            FReconnect = true;
            Disconnect();
            return true;
        }
        // Same site: the folder change waits for the login and for an idle engine. Returning false
        // tells the caller that nothing was started.
        if (!FLoggedIn || FFtp->Busy())
            return false;
        FFtp->ChangeDirectory(RemoteFolder.isEmpty() ? QStringLiteral("/") : RemoteFolder);
        StateChanged();
        return true;
    }
    // A running attempt timer, or a login awaiting its result, means a connect is already under
    // way.
    if (FAttemptTimer->isActive() || FAttemptInProgress)
        return false;
    FAttempts = 0;
    // A stored profile for the host fills only the values left at their defaults: port 21 and an
    // empty folder.
    if (const auto profile = TFtpProfile::Load(RemoteServer)) {
        if (RemotePort == 21)
            RemotePort = profile->RemotePort;
        if (RemoteFolder.isEmpty())
            RemoteFolder = profile->InitialFolder;
    }
    // The history and rows of the previous site are dropped, and the view is told, before the
    // first attempt.
    FDirHistory.clear();
    FRows.clear();
    if (OnListingChanged)
        OnListingChanged();
    // The period is at least one second, even with a ReconPause of 0 or below. The first Attempt
    // runs now rather than after one period.
    FAttemptTimer->start(TClock::Ms(qint64(qMax(1, ReconPause)) * 1000));
    Attempt();
    StateChanged();
    return true;
}

void TFtpClientSession::Attempt()
{
    // The timer calls this too. There is nothing to do while connected, while an attempt awaits
    // its result, or while the engine is busy.
    if (FFtp->Connected() || FAttemptInProgress || FFtp->Busy())
        return;
    // A TryCount of 0 or below means no limit. With TryCount 3, the fourth call logs the give-up
    // and stops the timer.
    if (TryCount > 0 && FAttempts >= TryCount) {
        Addline(QStringLiteral("Maximum tries count reached, giving up ..."));
        FAttemptTimer->stop();
        StateChanged();
        return;
    }
    ++FAttempts;
    // The settings are rebuilt on every attempt, so changed fields or proxy options take effect at
    // the next try.
    FFtp->Session = SessionSettings();
    QString line = QStringLiteral("Connecting to ") + RemoteServer + QStringLiteral(",port ") + QString::number(FFtp->Session.Port);
    if (TryCount > 0)
        line += QStringLiteral(" try ") + QString::number(FAttempts);
    Addline(line);
    FFtp->InitialDirectory = RemoteFolder;
    // Reset here. infoCommand sets it again from STOR or RETR.
    FUploading = false;
    // Cleared by LoggedInEvent, FtpError, infoDisconnected or Disconnect, which lets the timer's
    // next Attempt go ahead.
    FAttemptInProgress = true;
    FFtp->Login();
}

// The site as this window names it, through the proxy the options give for it.
TFtpSessionSettings TFtpClientSession::SessionSettings() const
{
    TFtpSessionSettings session;
    session.Host = RemoteServer;
    // Clamped so that the quint16 cast cannot wrap: 0 becomes 1, and 70000 becomes 65535.
    session.Port = quint16(qBound(1, RemotePort, 65535));
    session.User = Username;
    session.Password = Password;
    session.Tls = Security;
    LoadProxySettings(&session);
    return TFtpSessionSettings::Make(session, DefaultAnonymousPassword());
}

void TFtpClientSession::LoadProxySettings(TFtpSessionSettings *session) const
{
    // The options are read on every call, so a changed proxy setup applies at the next attempt.
    const TOptionsSettings s = TOptionsSettings::Load(TSettingsStore::Program().Ini());
    // With SFTP off, or with the host listed in FTPcliNoProxy (compared trimmed and without regard
    // to case), the session is left without proxy fields.
    if (!s.SFTP)
        return;
    for (const QString &host : s.FTPcliNoProxy)
        if (host.trimmed().toUpper() == RemoteServer.toUpper())
            return;
    session->ProxyUser = s.SFTPuser;
    session->ProxyPassword = s.SFTPpassword;
    session->ProxyHost = s.SFTPserver;
    session->ProxyPort = s.SFTPport;
    // Type 0 sets passive mode instead of a proxy kind. Values from proxyHost to proxyUserSite
    // become ProxyKind, and any other value leaves it as it was.
    if (s.SFTPtype == 0)
        session->Passive = true;
    else if (s.SFTPtype >= int(proxyHost) && s.SFTPtype <= int(proxyUserSite))
        session->ProxyKind = TMFtpProxyType(s.SFTPtype);
}

qint64 TFtpClientSession::Speed() const
{
    // Counted in whole seconds. Under one second the rate is the byte total itself: 5000 bytes in
    // 800 ms gives 5000, and 10000 bytes in 2500 ms gives 4000.
    const qint64 seconds = FFtp->TransferTime() / 1000;
    return seconds > 0 ? FFtp->BytesTransferred() / seconds : FFtp->BytesTransferred();
}

void TFtpClientSession::Disconnect()
{
    FAttemptTimer->stop();
    FFtp->Disconnect();
    // Cleared so that the check in Connect does not refuse the next connect.
    FAttemptInProgress = false;
    StateChanged();
}

bool TFtpClientSession::QueryClose()
{
    // True only when the engine is already idle and disconnected right after Disconnect; otherwise
    // the close has to wait.
    Disconnect();
    return !FFtp->Busy() && !FFtp->Connected();
}

QString TFtpClientSession::Caption()
{
    QString state = QStringLiteral(" Not connected");
    if (FFtp->Connected())
        state = FFtp->Busy() && FFtp->PendingOperation() == opList ? QStringLiteral(" retreiving listing")
                                                                   : QStringLiteral(" connected");
    return QStringLiteral("FTP client ") + FFtp->GetCurrentUrl() + state;
}

// ---------------------------------------------------------------------------------------------
// Engine events

namespace {
// Commands the engine sends on its own around the user's (keeping the line, setting up a
// transfer, listing after a change): they do not end the showing of the last error.
bool IsFollowUpCommand(const QString &command)
{
    static const QStringList verbs = {QStringLiteral("NOOP"), QStringLiteral("PASV"), QStringLiteral("EPSV"), QStringLiteral("PORT"),
                                      QStringLiteral("EPRT"), QStringLiteral("TYPE"), QStringLiteral("LIST"), QStringLiteral("NLST"),
                                      QStringLiteral("MLSD"), QStringLiteral("PWD"),  QStringLiteral("SIZE"), QStringLiteral("MDTM"),
                                      QStringLiteral("REST")};
    // Only the first word counts, upper-cased: "pasv\r\n" trims to "pasv" and matches PASV.
    return verbs.contains(command.trimmed().section(QLatin1Char(' '), 0, 0).toUpper());   // the line ends in CRLF
}
} // namespace

void TFtpClientSession::FtpInfo(::FtpInfo info, const QString &text)
{
    // The first switch updates the session state for each event. The second decides which events
    // reach the log and the state callback.
    switch (info) {
    case infoConnected:
        FResume = ResumeUnknown;
        Addline(QStringLiteral("Connected, logging in"));
        NotifyServer(pnFtpClientConnected);
        StateChanged();
        // Returns early, so its own log line takes the place of the engine's text.
        return;
    case infoCanResume: FResume = ResumeYes; break;
    case infoCannotResume: FResume = ResumeNo; break;
    case infoReply:
        if (OnTraffic)
            OnTraffic(text.size(), 0);
        // A 4xx or 5xx reply becomes the last error shown. Other replies leave it as it is.
        if (const TFtpReplyClass c = TFtpReply::Parse(text).Class; c == TFtpReplyClass::Transient || c == TFtpReplyClass::Permanent)
            FLastError = text;
        break;
    case infoCommand:
        if (OnTraffic)
            OnTraffic(0, text.size());
        // A command from the user clears the last error. Follow-up commands keep it visible.
        if (!IsFollowUpCommand(text))
            FLastError.clear();
        // Sets the direction for counting infoData traffic: STOR counts as sent, RETR as received.
        if (text.startsWith(QLatin1String("STOR")))
            FUploading = true;
        else if (text.startsWith(QLatin1String("RETR")))
            FUploading = false;
        break;
    case infoData:
        // The text carries a byte count, which feeds both the progress and the traffic callback.
        FProgress += text.toLongLong();
        if (OnTraffic)
            OnTraffic(FUploading ? 0 : text.toLongLong(), FUploading ? text.toLongLong() : 0);
        break;
    case infoFileSize: FProgressMax = text.toLongLong(); break;
    case infoTransferDone:
    // Progress is cleared when a transfer ends or a command fails.
    case infoCommandFailed: FProgress = FProgressMax = 0; break;
    // Handled like a finished download, so a pending view or a running download job still
    // completes.
    case infoNothingToDo: FileReceived(); break;
    case infoDisconnected:
        // Login, attempt and job flags are reset. A job that was running stays first in FJobs, and
        // Tick starts it again after the next login.
        FResume = ResumeUnknown;
        FLoggedIn = false;
        FAttemptInProgress = false;
        FJobRunning = false;
        NotifyServer(pnFtpClientDisconnected);
        if (OnLoginChanged)
            OnLoginChanged(false);
        if (FReconnect) {   // the other site's turn, once this session has ended
            FReconnect = false;
            // Queued with a zero timer, so Connect runs after this handler has returned rather
            // than inside the engine's event.
            QTimer::singleShot(0, this, [this] { Connect(); });
        }
        break;
    default: break;
    }
    switch (info) {
    case infoData:
    case infoListingLine:
        return;   // per block and per line: counted above, nothing on the window changes
    case infoResolving:
    case infoFileSize:
    // Resolving, resolved and file-size events add no log line but still trigger StateChanged.
    case infoResolved: break;
    default: Addline(text);
    }
    StateChanged();
}

void TFtpClientSession::FtpError(::FtpError error, const QString &text)
{
    // A socket error is logged with a fixed text. errNone and errLogin add no line here.
    if (error == errSocket)
        Addline(QStringLiteral("Internal winsock error"));
    else if (error != errNone && error != errLogin)
        Addline(text.isEmpty() ? FFtp->ErrorText() : text);
    if (error != errNone && error != errLogin)   // a refused login has its 530 already
        FLastError = error == errSocket ? QStringLiteral("Internal socket error") : text.isEmpty() ? FFtp->ErrorText() : text;
    // Errors from errLocalFile to errLocalRead are reported as local. The notice is sent for every
    // call, errNone included.
    Notify(error >= errLocalFile && error <= errLocalRead ? pnFtpClientLocalError : pnFtpClientError);
    // Any error ends the attempt, so the timer's next Attempt may try again.
    FAttemptInProgress = false;
    StateChanged();
}

void TFtpClientSession::LoggedInEvent()
{
    FLoggedIn = true;
    FAttemptInProgress = false;
    // The first listing is requested at once, and its result arrives in ListingDone.
    FFtp->List();
    AddDir(FFtp->CurrentDirectory());
    NotifyServer(pnFtpClientLoggedIn);
    if (OnLoginChanged)
        OnLoginChanged(true);
    StateChanged();
}

void TFtpClientSession::AddDir(QString dir)
{
    // An empty name becomes "/". A name without a backslash gets a leading slash, so "pub" becomes
    // "/pub". A folder already in the history keeps its place; a new one goes first.
    if (dir.isEmpty())
        dir = QStringLiteral("/");
    if (!dir.contains(QLatin1Char('\\')) && !dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));
    if (!FDirHistory.contains(dir))
        FDirHistory.prepend(dir);
    // RemoteFolder follows the last folder added, so new jobs are queued for it.
    RemoteFolder = dir;
}

void TFtpClientSession::ListingDone()
{
    AddDir(FFtp->CurrentDirectory());
    FVisited.Load();
    const QString user = FFtp->Session.User, host = FFtp->Session.Host;
    // The rows come from the engine's directory and file lists. Each path is checked against the
    // visited keys of this user and host.
    FRows = TRemoteListing::Rows(FFtp->CurrentDirectory(), FFtp->Directories, FFtp->DirectoryInfo, FFtp->Files,
                                 FFtp->FileInfo, [&](const QString &path) {
                                     return FVisited.Contains(TRemoteListing::VisitedKey(user, host, path));
                                 });
    // A negative sort column keeps the order the rows were built in.
    if (FSortColumn >= 0)
        TRemoteListing::Sort(FRows, FSortColumn, FSortAscending);
    NotifyServer(pnFtpClientListed);
    if (OnListingChanged)
        OnListingChanged();
    StateChanged();
}

void TFtpClientSession::DirectoryChanged()
{
    // While jobs are queued, no listing is requested: the next Tick goes on with the job whose
    // folder was just reached.
    if (FJobs.IsEmpty())
        FFtp->List();
    AddDir(FFtp->CurrentDirectory());
    // Only a successful change is recorded as visited. A failure to store it is logged.
    if (FFtp->Succeeded()) {
        QString error;
        if (!FVisited.Add(TRemoteListing::VisitedKey(FFtp->Session.User, FFtp->Session.Host, FFtp->CurrentDirectory()), &error))
            Addline(error);
    }
    StateChanged();
}

void TFtpClientSession::JobCompleted()
{
    // A completion for a command not started from the queue, such as a Rename from the pane, finds
    // FJobRunning false and removes no job.
    if (FJobRunning) {
        FJobRunning = false;
        FJobs.RemoveFirst();
    }
    // The fresh listing waits until the queue is empty.
    if (FJobs.IsEmpty())
        ListFresh();
    StateChanged();
}

void TFtpClientSession::ListFresh()
{
    // Cache is off for this one List so that the listing is not taken from the cache; it is then
    // switched back on.
    FFtp->Cache = false;
    FFtp->List();
    FFtp->Cache = true;
}

void TFtpClientSession::FileReceived()
{
    // A view download is not a job. Its flag is cleared first, and OnViewReady gets the file only
    // when the transfer succeeded.
    if (FAfterDownload != TAfterDownload::None) {
        const bool execute = FAfterDownload == TAfterDownload::Execute;
        FAfterDownload = TAfterDownload::None;
        if (FFtp->Succeeded() && OnViewReady)
            OnViewReady(FViewFile, execute);
        return;
    }
    // Ignored unless a queued download is running.
    if (!FJobRunning)
        return;
    FJobRunning = false;
    const QString local = FJobs.First().Caption;
    FJobs.RemoveFirst();
    // The local file name equals the remote one, because Open queues downloads as LocalFolder plus
    // the row name and RunFirstJob fetches that name.
    const QString url = FFtp->GetCurrentUrl() + QFileInfo(local).fileName();
    Notify(pnFtpClientFileReceived, TFtpClientNoticeText{QString(), url, local});
    // Tick checks the same condition, so the jobs-done notice can come from either place.
    if (FJobs.TakeEmptied())
        Notify(pnFtpClientJobsDone);
    QString error;
    // RecordDownload is optional. A failure is logged together with its reason.
    if (RecordDownload && !RecordDownload(local, url, &error)) {
        Addline(QStringLiteral("Unable to add new shortcuts to downloaded files list !"));
        Addline(error);
    }
    StateChanged();
}

// ---------------------------------------------------------------------------------------------
// The job list

void TFtpClientSession::SetMode(const QString &fileName)
{
    // The mode is chosen for each file, from its name, ModeChoice and the ASCII endings list,
    // before every transfer.
    FFtp->TransferMode = TransferModeFor(fileName, ModeChoice, AsciiEndings);
}

void TFtpClientSession::Tick()
{
    // Each call starts at most one step: either a folder change or the first job.
    if (FJobs.TakeEmptied())
        Notify(pnFtpClientJobsDone);
    // Nothing starts before the login or while the engine is busy, so a job begins only after the
    // previous command has finished.
    if (FJobs.IsEmpty() || FFtp->Busy() || !FLoggedIn)
        return;
    QString current = FFtp->CurrentDirectory();
    // The slash is added so that the comparison matches destinations taken from RemoteFolder,
    // which AddDir prefixes with a slash.
    if (!current.startsWith(QLatin1Char('/')))
        current.prepend(QLatin1Char('/'));
    if (current != FJobs.First().Destination) {
        // The job waits. DirectoryChanged skips listing while jobs are queued, and a later Tick
        // runs the job.
        FFtp->ChangeDirectory(FJobs.First().Destination);
        return;
    }
    RunFirstJob();
}

void TFtpClientSession::RunFirstJob()
{
    // Copied, because the branches below remove the first job while still using its fields.
    const TFtpClientJob job = FJobs.First();
    FJobRunning = true;
    switch (job.Kind) {
    case TFtpJobKind::Download:
        SetMode(job.Caption);
        FFtp->GetFile(QFileInfo(job.Caption).fileName(), job.Caption);
        break;
    case TFtpJobKind::Upload:
        // A folder upload is expanded instead. The entry is replaced by a MKD job for its name
        // plus one upload job per entry into Destination/name, so "/pub" with "docs" gives
        // "/pub/docs". Subfolders expand the same way when their turn comes.
        if (QFileInfo(job.Caption).isDir()) {
            FJobRunning = false;
            const QDir dir(job.Caption);
            const QString name = dir.dirName();
            // The separator follows the destination, so a destination with backslashes keeps
            // backslashes.
            const QChar sep = job.Destination.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
            const QString target = job.Destination.endsWith(sep) ? job.Destination + name : job.Destination + sep + name;
            FJobs.RemoveFirst();
            FJobs.AddMkd(job.Destination, name);
            for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
                FJobs.AddUl(target, entry.filePath());
            return;
        }
        SetMode(job.Caption);
        FFtp->PutFile(job.Caption, QFileInfo(job.Caption).fileName());
        break;
    case TFtpJobKind::DeleteFile: FFtp->DeleteFile(job.Caption); break;
    case TFtpJobKind::DeleteDir: FFtp->RemoveDirectory(job.Caption); break;
    case TFtpJobKind::MakeDir: FFtp->MakeDirectory(job.Caption); break;
    case TFtpJobKind::Rename: {
        QString oldName, newName;
        TFtpJobList::SplitRename(job.Caption, &oldName, &newName);
        FFtp->RenameFile(oldName, newName);
        break;
    }
    case TFtpJobKind::Custom:
        // Removed before it is sent, so its reply completes no job.
        FJobRunning = false;
        FJobs.RemoveFirst();
        FFtp->SendCommand(job.Caption);
        return;
    }
    // This check follows every command that was started.
    if (!FFtp->Busy()) {
        // the engine did not take it (nothing to rename, an empty name): it would wait forever
        FJobRunning = false;
        FJobs.RemoveFirst();
        Addline(QStringLiteral("Job not started: ") + job.Caption);
    }
}

bool TFtpClientSession::Upload(const QString &localPath)
{
    return FJobs.AddUl(RemoteFolder, localPath);
}

bool TFtpClientSession::MakeDirectory(const QString &name)
{
    return FJobs.AddMkd(RemoteFolder, name);
}

bool TFtpClientSession::CustomCommand(const QString &line)
{
    return FJobs.AddCustom(RemoteFolder, line);
}

// ---------------------------------------------------------------------------------------------
// Remote pane commands

int TFtpClientSession::LastEnteredRow() const
{
    if (FLastEntered.isEmpty())
        return -1;
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Directory && !FRows.at(i).Parent && FRows.at(i).Name == FLastEntered)
            return i;
    return -1;
}

void TFtpClientSession::SortRows(int column)
{
    // Clicking the same column again flips the order. A new column starts ascending.
    FSortAscending = column == FSortColumn ? !FSortAscending : true;
    FSortColumn = column;
    TRemoteListing::Sort(FRows, FSortColumn, FSortAscending);
    if (OnListingChanged)
        OnListingChanged();
}

void TFtpClientSession::Open(const QList<int> &rows)
{
    // The indices refer to the rows as they were shown. The copy keeps them valid even if FRows is
    // replaced during the loop.
    const QList<TRemoteRow> all = FRows;
    for (int i : rows) {
        if (i < 0 || i >= all.size())
            continue;
        const TRemoteRow &row = all.at(i);
        if (row.Parent) {
            FFtp->ChangeToParentDirectory();
        } else if (row.Directory) {
            FLastEntered = row.Name;
            FFtp->ChangeDirectory(row.Name);
        } else if (!TFtpName::IsPlainName(row.Name)) {
            Addline(QStringLiteral("Not a plain file name, not downloaded: ") + row.Name);
        } else {
            FJobs.AddDL(RemoteFolder, QDir(LocalFolder).filePath(row.Name));
        }
    }
}

void TFtpClientSession::Delete(const QList<int> &rows)
{
    for (int i : rows) {
        // The parent row is never deleted, and indices out of range are skipped.
        if (i < 0 || i >= FRows.size() || FRows.at(i).Parent)
            continue;
        const TRemoteRow &row = FRows.at(i);
        if (row.Directory)
            FJobs.AddDelDir(RemoteFolder, row.Name);
        else
            FJobs.AddDel(RemoteFolder, row.Name);
    }
}

QString TFtpClientSession::DeleteQuestion(const QList<int> &rows) const
{
    QStringList names;
    for (int i : rows)
        if (i >= 0 && i < FRows.size() && !FRows.at(i).Parent)
            names.append(FRows.at(i).Directory ? FRows.at(i).Name + QLatin1Char('/') : FRows.at(i).Name);
    if (names.isEmpty())
        return {};
    // a long selection is named in part: the question must fit on the screen
    constexpr int kNamesShown = 10;
    // With 13 names, the first 10 are shown, followed by "... and 3 more". The count in the
    // question is still 13.
    QString list = names.mid(0, kNamesShown).join(QLatin1Char('\n'));
    if (names.size() > kNamesShown)
        list += QStringLiteral("\n... and ") + QString::number(names.size() - kNamesShown) + QStringLiteral(" more");
    return QStringLiteral("Delete ") + QString::number(names.size()) + QStringLiteral(" item(s) from ") + FFtp->Session.Host
           + QStringLiteral("?\n\n") + list;
}

void TFtpClientSession::Rename(int row, const QString &newName)
{
    if (row < 0 || row >= FRows.size() || FRows.at(row).Parent || newName.trimmed().isEmpty())
        return;
    // Sent directly, outside the job queue.
    FFtp->RenameFile(FRows.at(row).Name, newName);
}

void TFtpClientSession::Chmod(int row, int numericValue)
{
    if (row < 0 || row >= FRows.size() || FRows.at(row).Parent)
        return;
    // Queued as a custom command in the current folder: 755 with "run.sh" gives "SITE CHMOD 755
    // run.sh".
    FJobs.AddCustom(RemoteFolder, QStringLiteral("SITE CHMOD ") + QString::number(numericValue) + QLatin1Char(' ')
                                      + FRows.at(row).Name);
}

void TFtpClientSession::Refresh()
{
    // Drops the first job even if it is running, which clears a job that never ends. The listing
    // is fetched afresh only when nothing else is queued.
    if (!FJobs.IsEmpty()) {
        FJobRunning = false;
        FJobs.RemoveFirst();
    }
    if (FJobs.IsEmpty())
        ListFresh();
}

QString TFtpClientSession::RowUrl(int row, bool withPassword) const
{
    if (row < 0 || row >= FRows.size())
        return QString();
    const TRemoteRow &r = FRows.at(row);
    return TRemoteListing::RowUrl(FFtp->Session.User, FFtp->Session.Password, FFtp->Session.Host, FFtp->Session.Port,
                                  FFtp->CurrentDirectory(),
                                  r.Name, r.Directory, withPassword);
}

bool TFtpClientSession::ViewFile(int row, bool execute)
{
    // Only plain file names can be viewed. Folders and rows out of range return false.
    if (row < 0 || row >= FRows.size() || FRows.at(row).Directory || !TFtpName::IsPlainName(FRows.at(row).Name))
        return false;
    if (!VelWorkDir::Ensure()) {
        Addline(QStringLiteral("No private folder for viewed files can be made"));
        return false;
    }
    const QString name = FRows.at(row).Name;
    FViewFile = VelWorkDir::Path() + QLatin1Char('/') + name;
    // Any earlier copy is removed so that a failed download leaves no old file for the viewer.
    QFile::remove(FViewFile);
    SetMode(name);
    // FileReceived reads this flag to hand the file to OnViewReady instead of treating it as a
    // job.
    FAfterDownload = execute ? TAfterDownload::Execute : TAfterDownload::View;
    FFtp->GetFile(name, FViewFile);
    // If the engine did not start the transfer, the flag is cleared so that a later receipt is not
    // taken for this view.
    if (!FFtp->Busy()) {
        FAfterDownload = TAfterDownload::None;
        return false;
    }
    return true;
}
