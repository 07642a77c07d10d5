// The FTP side of the transfer window: downloads (listing first, then one file or new jobs)
// and uploads of one file or of a directory's files.
#include "transfer/transferwnd.h"

#include "ftp/ftpname.h"
#include "net/url.h"
#include "transfer/freesiblingname.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace {
// Returns -1 for a missing file so that callers can tell it from an empty one (0); resume checks
// test for > 0, and the listing step removes a file only when it is exactly 0.
qint64 LocalSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// QFileInfo::path gives the directory part, e.g. "dl/pkg/a.zip" gives "dl/pkg"; a bare name like
// "a.zip" gives ".".
QString LocalDir(const QString &localFile)
{
    return QFileInfo(localFile).path();
}

// A listed name becomes a local path and part of new URLs and FTP commands: it must be one
// plain path component without control characters (which could also smuggle in commands).
bool SafeListedName(const QString &name)
{
    // "." and ".." would address the current or the parent directory once joined to the local
    // directory or to a URL.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both separator kinds are rejected as well as control characters and DEL, so "x/../y" and a
    // name that holds CR or LF both fail.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The link column may read " -> target"; the arrow and the spaces are cut, so " -> ." yields "."
// and the listing can skip links to the current or parent directory.
QString LinkTarget(const QString &link)
{
    QString target = link.trimmed();
    if (target.startsWith(QLatin1String("->")))
        target = target.mid(2).trimmed();
    return target;
}

// "dir/mask": the text before and after the last separator found from the end down to the
// second character; without one the whole text (less a leading separator) is the mask.
void SplitRemotePath(const QString &path, QString *dir, QString *mask)
{
    for (qsizetype i = path.size() - 1; i >= 1; --i) {
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            *dir = path.left(i);
            *mask = path.mid(i + 1);
            return;
        }
    }
    // Without a separator the dir is empty, e.g. "readme" gives the mask "readme".
    dir->clear();
    *mask = path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ? path.mid(1) : path;
}

// What the queue log shows for a command the client sends.
bool HasWildcard(const QString &mask)
{
    // Only "*" and "?" count as wildcards; any other character in a mask is matched as itself.
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

bool CommandStep(const QString &command, int *kind, QString *text)
{
    // Commands are matched by prefix and the first match wins; USER and PASS report kind 7, the
    // rest kind 5. Commands not in the table (TYPE, REST, DELE and so on) return false and reach
    // only the job's log.
    static const struct { const char *prefix; int kind; const char *text; } steps[] = {
        {"USER", 7, "Sending username"},
        {"PASS", 7, "Sending password"},
        {"SYST", 5, "Requesting remote server information"},
        {"PWD", 5, "Requesting directory information"},
        {"CWD", 5, "Changing remote directory"},
        {"LIST", 5, "Requesting file information"},
        {"PORT", 5, "Setting download parameters"},
        {"PASV", 5, "Setting download parameters"},
        {"SIZE", 5, "Requesting file size"},
        {"RETR", 5, "Requesting file"},
        {"STOR", 5, "Sending data"},
        {"MKD", 5, "Creating directory"},
    };
    // Trimming drops the line end and leading blanks, and upper case lets "retr a.zip" match RETR.
    const QString upper = command.trimmed().toUpper();
    for (const auto &step : steps) {
        if (upper.startsWith(QLatin1String(step.prefix))) {
            *kind = step.kind;
            *text = QLatin1String(step.text);
            return true;
        }
    }
    return false;
}
} // namespace

// Configures the FTP client from FUrl for one session; with splitPath the path becomes the start
// directory and a file mask, and without it (uploads) both are cleared because each entry carries
// its own remote path.
void TTransferWnd::PrepareFtp(bool splitPath)
{
    CreateFtpClient();
    const QString scheme = FtpScheme(FUrl);
    const TUrl parsed(FUrl.mid(scheme.size() + 3));
    TMFtp &ftp = *ftpcli;
    ftp.Retries = 0;
    ftp.SetServer(parsed.Server);
    ftp.TransferMode = BinaryTransfer;
    ftp.SetTimeOutConnect(FSettings.ConTimeout);
    // "ftps" selects implicit TLS, "ftpes" explicit TLS, and any other scheme none.
    ftp.Security = scheme == QLatin1String("ftps") ? secImplicit : scheme == QLatin1String("ftpes") ? secExplicit : secNone;
    ftp.TrustFile = FSettings.TrustFile;
    // A parsed port of 80 is taken as no port given: implicit TLS then uses 990 and everything
    // else 21, while any other port such as 2121 is kept.
    ftp.SetPort(parsed.Port != 80 ? parsed.Port : ftp.Security == secImplicit ? 990 : 21);
    RemotePath = parsed.Document;
    // A path with backslashes loses its leading slash, e.g. "/c:\pub\x" becomes "c:\pub\x".
    if (RemotePath.contains(QLatin1Char('\\')) && RemotePath.startsWith(QLatin1Char('/')))
        RemotePath.remove(0, 1);
    // Cleared on every preparation so that a filter from an earlier attempt never hides names from
    // this listing.
    FListFilter = QRegularExpression();
    if (splitPath) {
        SplitRemotePath(RemotePath, &ftp.InitialDirectory, &ftp.FileMask);
        // Not every server expands wildcards in LIST, and a name that begins with "-" would be
        // read as options: list the directory and pick the names here.
        if (HasWildcard(ftp.FileMask)) {
            // wildcardToRegularExpression anchors the pattern, so "*.zip" matches whole names like
            // "a.zip" but not "a.zip.bak"; the mask is then cleared so LIST is sent without an
            // argument.
            FListFilter = QRegularExpression(QRegularExpression::wildcardToRegularExpression(ftp.FileMask));
            ftp.FileMask.clear();
        } else if (ftp.FileMask.startsWith(QLatin1Char('-'))) {
            // A name such as "-notes" is matched literally and exactly: it is escaped, anchored,
            // and then removed from the LIST argument.
            FListFilter = QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(ftp.FileMask)));
            ftp.FileMask.clear();
        }
    } else {
        ftp.InitialDirectory.clear();
        ftp.FileMask.clear();
    }
    // Without user info in the URL the login is "anonymous", and the password falls back to the
    // stored anonymous password.
    ftp.Username = parsed.Username.isEmpty() ? QStringLiteral("anonymous") : parsed.Username;
    ftp.Password = parsed.Password.isEmpty() ? FSettings.AnonPassword : parsed.Password;

    ftp.Passive = false;
    ftp.ProxyType = proxyNone;
    if (FSettings.EnableFTPproxy) {
        // Maps the stored proxy type 0–6 to client proxy kinds. Types 0 and 1 both give no
        // client-level proxy, type 1 only switches to passive mode, and an out-of-range value
        // gives none.
        static const TMFtpProxyType kinds[] = {proxyNone, proxyNone, proxyHost, proxyHostUser,
                                               proxyOpen, proxySite, proxyUserSite};
        const int type = FSettings.FTPproxyType;
        ftp.Passive = type == 1;
        ftp.ProxyType = type >= 0 && type <= 6 ? kinds[type] : proxyNone;
        ftp.ProxyUsername = FSettings.FTPpuser;
        ftp.ProxyPassword = FSettings.FTPppassword;
        ftp.ProxyPort = FSettings.FTPproxyPort;
        ftp.ProxyServer = FSettings.FTPproxySite;
    }
    // A new session starts unfailed, and the response watchdog stays off until infoConnected
    // starts it.
    FtpFailed = false;
    GetResponse->stop();
    UseFtp = true;
}

// One login attempt. RemoteSize is reset so that the next infoFileSize or listing sets it again,
// and FtpActive keeps UploadTimer from starting a second login while this one runs.
void TTransferWnd::FtpAttempt()
{
    FOwner->ChangeState(FTag, 1);
    ApplyIntervals();
    FtpFailed = false;
    RemoteSize = 0;
    const QString server = ftpcli->Server();
    AddLogLine(QStringLiteral("Connecting to ") + server);
    Queue(7, QStringLiteral("Connecting to ") + server);
    FtpActive = true;
    ftpcli->Login();
}

// Called on each Upload timer tick; a new attempt starts only when no session is active and no
// dial-up wait is pending.
void TTransferWnd::UploadTimer()
{
    if (WaitingForDialup())
        return;
    if (!FtpActive)
        FtpAttempt();
}

void TTransferWnd::ftpcliFtpInfo(FtpInfo info, const QString &text)
{
    switch (info) {
    case infoConnected:
        // From here on every reply, command and data block restarts GetResponse through
        // ReseTimerIfRunning; silence for its whole interval ends in GetResponseTimer.
        GetResponse->start();
        AddLogLine(QStringLiteral("Connected to ") + text);
        AddLogLine(QStringLiteral("Connected, logging in"));
        Queue(7, QStringLiteral("Connected to remote server"));
        FOwner->ChangeState(FTag, FCanresume ? 5 : 4);
        break;
    case infoDisconnected:
        FtpDisconnected();
        break;
    case infoReply: {
        ReseTimerIfRunning();
        FOwner->IncDataRecvCounter(text.size());
        AddLogLine(text.trimmed());
        const QString code = text.left(3);
        // Digits are unchanged by toUpper, so only a code with lowercase letters is skipped. "550
        // No such file" is queued as kind 4 and a 4xx reply as kind 6; codes starting 1 to 6 other
        // than these are not queued.
        if (code == code.toUpper() && !code.isEmpty()) {
            const QChar first = code[0];
            if (first == QLatin1Char('5'))
                Queue(4, text.trimmed());
            else if (first == QLatin1Char('4'))
                Queue(6, text.trimmed());
            else if (first < QLatin1Char('1') || first > QLatin1Char('6'))
                Queue(7, text.trimmed());
        }
        break;
    }
    case infoCommand: {
        ReseTimerIfRunning();
        FOwner->IncDataTrCounter(text.size());
        AddLogLine(text.trimmed());
        int kind = 0;
        QString step;
        if (CommandStep(text, &kind, &step))
            Queue(kind, step);
        break;
    }
    case infoResumeFailed:
        // A failed resume ends the attempt: the failure flag is set and the session is dropped.
        AddLogLine(QStringLiteral("Resume failed"));
        FtpFailed = true;
        ftpcli->Disconnect();
        Queue(4, QStringLiteral("Unable to resume download/upload"));
        break;
    case infoLoggedIn:
        AddLogLine(QStringLiteral("Logged in, preparing for download"));
        break;
    case infoListingLine:
        AddLogLine(text);
        FOwner->IncDataRecvCounter(text.size());
        break;
    case infoDifferentFile:
        // The text is the local path found to differ; from now on LocalTarget sends this and later
        // attempts to the free name beside it.
        SaveBesideDifferentFile(text);
        FtpFailed = true;
        ftpcli->Disconnect();
        break;
    case infoCommandFailed: {
        // A download the server refuses with 550 counts towards giving up on the job.
        const QString reply = FStatus.isEmpty() ? QString() : FStatus.last();
        AddLogLine(text);
        FtpFailed = true;
        // When CountRefusal reports true the handler returns at once and does not take the
        // disconnect path below.
        if (!FDoUpload && ftpcli->PendingOperation() == opGetFile && reply.startsWith(QLatin1String("550"))
            && CountRefusal(reply))
            return;
        if (ftpcli->PendingOperation() == opPutFile && !FFilepanel.isEmpty()) {
            // Most often the remote directory is missing: make it, each missing level from the
            // top (one MKD of the last level alone fails forever below a missing parent), then
            // store again.
            const QString remote = FFilepanel.first().Size;
            // Example: remote "/a/b/c/f.txt" gives dir "/a/b/c", and the loop adds "/a" and "/a/b"
            // before the full "/a/b/c". ftpcliFileStored then issues them one MKD at a time.
            const QString dir = remote.left(qMax<qsizetype>(remote.lastIndexOf(QLatin1Char('/')), 0));
            FMakeDirs.clear();
            for (qsizetype i = dir.indexOf(QLatin1Char('/'), 1); i > 0; i = dir.indexOf(QLatin1Char('/'), i + 1))
                FMakeDirs.append(dir.left(i));
            FMakeDirs.append(dir);
        } else if (ftpcli->PendingOperation() != opDeleteFile) {
            ftpcli->Disconnect();
        }
        break;
    }
    case infoCanResume:
        // State 2 reports that the server can resume and state 3 that it cannot; FCanresume also
        // decides the state shown after connecting and disconnecting.
        FCanresume = true;
        FOwner->ChangeState(FTag, 2);
        break;
    case infoCannotResume:
        FCanresume = false;
        FOwner->ChangeState(FTag, 3);
        break;
    case infoFileSize: {
        // Only the first size report sets the range; pb.Max stays above 0 until FtpDisconnected
        // clears it, so a listing that already set the range wins.
        if (pb.Max > 0)
            break;
        const qint64 remote = text.trimmed().toLongLong();
        const qint64 local = LocalSize(FLocalfile);
        // Example: remote 1000 and local 400 give offset 400 and a range of 600. A local 1200
        // against a remote 1000 gives offset 0 and a range of 1000.
        const bool resumes = local > 0 && FCanresume && remote >= local;
        FOwner->ChangeOffset(FTag, resumes ? local : 0);
        if (local > 0 && FCanresume)
            SetProgressMax(remote < local ? remote : remote - local);
        else
            SetProgressMax(remote);
        // RemoteSize is what ftpcliFileReceived checks the finished local file against, so a
        // listed size is kept when one was already set.
        if (RemoteSize == 0)
            RemoteSize = remote;
        break;
    }
    case infoData: {
        ReseTimerIfRunning();
        // The text carries the byte count of one data block. SetProgress ignores a total beyond
        // pb.Max, and the rate shown is bytes per elapsed second, 0 before the first second.
        const qint64 n = text.toLongLong();
        if (FDoUpload)
            FOwner->IncDataTrCounter(n);
        else
            FOwner->IncDataRecvCounter(n);
        pb.SetProgress(pb.Progress + n);
        FOwner->ChangeDone(FTag, pb.Percent(), pb.Progress, ElapsedSeconds > 0 ? pb.Progress / ElapsedSeconds : 0);
        if (!CPSevent->isActive())
            CPSevent->start();
        break;
    }
    default:
        break;
    }
}

void TTransferWnd::ReseTimerIfRunning()
{
    // Restarts only a running timer, so replies before the connection is made never start the
    // watchdog.
    if (GetResponse->isActive())
        GetResponse->start();
}

// Sets a fresh 0..max range and reports max to the owner as the job's size.
void TTransferWnd::SetProgressMax(qint64 max)
{
    pb.Max = max;
    pb.Min = 0;
    pb.Progress = 0;
    FOwner->ChangeSize(FTag, max);
}

// Ends the session. Progress is zeroed before CPSeventTimer runs once more so that the rate is
// reported from zero, and pb.Max is zeroed after it so the next infoFileSize may set the range
// again.
void TTransferWnd::FtpDisconnected()
{
    GetResponse->stop();
    AddLogLine(QStringLiteral("Disconnected from remote server"));
    Queue(7, QStringLiteral("Disconnected from remote server"));
    FtpActive = false;
    CPSevent->stop();
    ElapsedSeconds = 0;
    pb.Progress = 0;
    CPSeventTimer();
    pb.Max = 0;
    FOwner->ChangeDone(FTag, 0, 0, 0);
    FOwner->ChangeState(FTag, FCanresume ? 5 : 4);
    ReportRetry();
}

void TTransferWnd::ftpcliFtpError(FtpError error, const QString &text)
{
    FtpFailed = false;
    const TMFtpOperation op = ftpcli->PendingOperation();
    // This message during a delete, a directory change or a listing is ignored entirely and the
    // session goes on, e.g. deleting a remote file that does not exist yet.
    if ((op == opDeleteFile || op == opChangeDir || op == opList) && text == QLatin1String("Access denied or file not found"))
        return;
    AddLogLine(text.trimmed());
    Queue(4, text.trimmed());
    ftpcli->Disconnect();
    FtpActive = false;
    // Local write or create errors first try another directory; read errors and failed retries end
    // in state 6. Any other error marks the attempt as failed.
    if (error == errLocalFile || error == errLocalWrite || error == errLocalRead) {
        if (error != errLocalRead && TryAlternateDirectory())
            return;
        FOwner->ChangeState(FTag, 6);
        AddLogLine(QStringLiteral("Unable to write/create local file"));
        Queue(4, QStringLiteral("Unable to write/create local file"));
    } else {
        FtpFailed = true;
    }
}

// Only the resume question is answered, with "Resume" when the server can resume and empty
// otherwise; other questions leave value untouched.
void TTransferWnd::ftpcliFtpNeedInfo(TMFtpInfoNeeded need, QString &value)
{
    if (need == needResumeMode)
        value = FCanresume ? QStringLiteral("Resume") : QString();
}

// Uploads go straight to their first store, while downloads list first so that ftpcliListingDone
// can decide what to fetch.
void TTransferWnd::ftpcliLoggedIn()
{
    if (FDoUpload) {
        UploadStep();
        return;
    }
    ftpcli->List();
    Queue(5, QStringLiteral("Logged in to remote server"));
}

// Builds the panel from the listing, directories before files, and takes one of three ways: an
// empty listing fetches the mask by name, a single file is fetched, and anything else becomes new
// queue jobs.
void TTransferWnd::ftpcliListingDone()
{
    const TMFtp &ftp = *ftpcli;
    FFilepanel.clear();
    const auto take = [&](const QStringList &names, const TMFtpFileInfoList &info, bool directory) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            const QString target = LinkTarget(info.Get(i, TMFtpFileInfoList::colLink));
            if (name == QLatin1String(".") || name == QLatin1String("..") || target == QLatin1String(".")
                || target == QLatin1String(".."))
                continue;
            if (!FListFilter.pattern().isEmpty() && !FListFilter.match(name).hasMatch())
                continue;
            if (!SafeListedName(name)) {
                // Control characters in the logged name become "?", so the skipped name stays on
                // one log line.
                AddLogLine(QStringLiteral("Skipping listed name that is not a plain file name: ")
                           + QString(name).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")),
                                                   QStringLiteral("?")));
                continue;
            }
            TPanelEntry entry;
            entry.Caption = name;
            entry.Directory = directory;
            entry.Size = info.Get(i, TMFtpFileInfoList::colSize);
            entry.Modified = info.Get(i, TMFtpFileInfoList::colDate);
            // toLongLong gives 0 for size text that is not a number.
            entry.Bytes = entry.Size.trimmed().toLongLong();
            // Directories are listed only with Recurse, and every entry that is listed starts
            // selected.
            entry.Selected = !directory || Params.Recurse;
            if (!directory || Params.Recurse)
                FFilepanel.append(entry);
        }
    };
    take(ftp.Directories, ftp.DirectoryInfo, true);
    take(ftp.Files, ftp.FileInfo, false);

    const qsizetype n = FFilepanel.size();
    QString dir, mask;
    SplitRemotePath(RemotePath, &dir, &mask);
    // LIST may not show a plain file name, so the mask is fetched by name with an unknown date;
    // with a wildcard, no match means the job gives up.
    if (n == 0) {
        if (HasWildcard(mask)) {
            GiveUp(QStringLiteral("No files match ") + mask);
            return;
        }
        FOwner->ChangeDate(FTag, QStringLiteral("????"));
        FOwner->ChangeDone(FTag, 0, 0, 0);
        pb.Max = 0;
        FLocalfile = LocalTarget(mask);
        FtpFetch(mask);
        return;
    }
    if (n == 1 && !FFilepanel.first().Directory) {
        const TPanelEntry &entry = FFilepanel.first();
        // A plain name that lists as another name is a directory holding that one file: it is
        // fetched by its path from there, and a later attempt lists that directory again.
        // Otherwise keep the directory: a later attempt logs in afresh and must find the file there again.
        const bool inDirectory = FListFilter.pattern().isEmpty() && !mask.isEmpty() && entry.Caption != mask;
        if (!inDirectory)
            RemotePath = dir.isEmpty() ? entry.Caption : dir + QLatin1Char('/') + entry.Caption;
        const QString remoteName = inDirectory ? mask + QLatin1Char('/') + entry.Caption : entry.Caption;
        FLocalfile = LocalTarget(entry.Caption);
        const qint64 local = LocalSize(FLocalfile);
        // When resuming, the range holds only the missing bytes: 1000 listed with 400 present
        // gives 600.
        SetProgressMax(local > 0 && FCanresume ? entry.Bytes - local : entry.Bytes);
        RemoteSize = entry.Bytes;
        QString date = entry.Modified;
        // Drops the first "AM" and the first "PM", then turns slashes into dots before the date is
        // shown.
        for (const char *mark : {"AM", "PM"})
            if (const qsizetype at = date.indexOf(QLatin1String(mark)); at >= 0)
                date.remove(at, 2);
        FOwner->ChangeDate(FTag, date.replace(QLatin1Char('/'), QLatin1Char('.')));
        FtpFetch(remoteName);
        return;
    }
    // A directory or several entries: each becomes a job of its own.
    if (LocalSize(FLocalfile) == 0)
        QFile::remove(FLocalfile);
    // The jobs are queued first, and everything is stopped and closed before the job reports done.
    DownloadviaQueue1Click();
    StopAllTimers();
    ftpcli->Disconnect();
    ReportDone();
}

// The file's name is relative to the directory the session logged in to.
void TTransferWnd::FtpFetch(const QString &remoteName)
{
    QString dir, mask;
    // Example: RemotePath "/pub/a.zip" sets the start directory "/pub", and the name is fetched
    // from there into FLocalfile.
    SplitRemotePath(RemotePath, &dir, &mask);
    ftpcli->InitialDirectory = dir;
    ftpcli->GetFile(remoteName, FLocalfile);
}

QString TTransferWnd::LocalTarget(const QString &remoteName) const
{
    // A path once found to hold a different file is swapped for its saved sibling, so every later
    // attempt writes to the same place.
    const QString path = LocalDir(FLocalfile) + QLatin1Char('/') + TFtpName::LocalName(remoteName);
    return path == FDifferentFile ? FSavedBeside : path;
}

// The local file is not the server's file: it stays as it is, and the download goes to the first
// free name beside it, for this and every later attempt.
void TTransferWnd::SaveBesideDifferentFile(const QString &path)
{
    FDifferentFile = path;
    // FreeSiblingName picks the name; FDifferentFile and FSavedBeside are not cleared later, so
    // the swap lasts for the rest of the job.
    FSavedBeside = FreeSiblingName(path);
    FLocalfile = FSavedBeside;
    const QString text = QStringLiteral("A different file named ") + QFileInfo(path).fileName()
                         + QStringLiteral(" is already there; saving as ") + QFileInfo(FSavedBeside).fileName();
    AddLogLine(text);
    Queue(5, text);
    FOwner->ChangeFileName(FTag, QFileInfo(FSavedBeside).fileName());
}

void TTransferWnd::ftpcliFileReceived()
{
    // Done only when no failure was flagged, the client succeeded, and the local file is at least
    // the remote size; otherwise the session just closes.
    const bool complete = !FtpFailed && ftpcli->Succeeded() && LocalSize(FLocalfile) >= RemoteSize;
    ftpcli->Disconnect();
    FtpActive = false;
    if (complete)
        ReportDone();
}

void TTransferWnd::GetResponseTimer()
{
    // The watchdog fired: the session is dropped, UseFtp stays set, and the Download timer is
    // started for the next attempt.
    ftpcli->Disconnect();
    AddLogLine(QStringLiteral("GetData timeout"));
    Queue(4, QStringLiteral("Timed out waiting for valid response from remote server"));
    FtpActive = false;
    UseFtp = true;
    GetResponse->stop();
    Download->start();
}

void TTransferWnd::DownloadviaQueue1Click()
{
    const QString localDir = LocalDir(FLocalfile);
    QDir().mkpath(localDir);
    TUrl parsed(FUrl);
    if (parsed.Document.contains(QLatin1Char('?')) || parsed.Document.contains(QLatin1Char('*'))) {
        const qsizetype cut = qMax(parsed.Document.lastIndexOf(QLatin1Char('/')), parsed.Document.lastIndexOf(QLatin1Char('\\')));
        parsed.Document = cut > 0 ? parsed.Document.left(cut + 1) : QStringLiteral("/");
        FUrl = FtpScheme(FUrl) + QStringLiteral("://") + parsed.Url().mid(7);
    }
    // New URLs keep the URL's own separator style, while directory URLs end with the style of the
    // server's current directory.
    const QChar separator = FUrl.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    const QString base = FUrl.endsWith(separator) ? FUrl : FUrl + separator;
    const QChar dirMark = ftpcli->CurrentDirectory().contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    for (TPanelEntry &entry : FFilepanel) {
        if (!entry.Selected)
            continue;
        QString url = base + entry.Caption;
        QString dir = localDir;
        // A directory becomes a job whose URL ends with a separator and whose local target is a
        // subdirectory of the same name.
        if (entry.Directory) {
            url += dirMark;
            dir += QLatin1Char('/') + entry.Caption;
        }
        FOwner->AddListedUrl(Params, url, dir);
        // Deselecting stops a second call from queueing the same entry twice.
        entry.Selected = false;
    }
}

void TTransferWnd::StopAllTimers()
{
    for (QTimer *timer : {CPSevent, Download, GetResponse, Upload})
        timer->stop();
}

// ---- uploads ----

void TTransferWnd::StartUpload(int tag)
{
    // A start meant for another job is ignored.
    if (tag != FTag)
        return;
    UseHttp = UseFtp = false;
    FUrl = UrlDecode(FUrl);
    // Uploads cannot go through the HTTP-style FTP proxy, so it is switched off in this job's
    // working settings only; the stored settings are untouched.
    if (!FtpScheme(FUrl).isEmpty() && !FSettings.FTPproxySite.isEmpty()
        && FSettings.EnableFTPproxy && FSettings.FTPproxyType == 0) {
        AddLogLine(QStringLiteral("Upload is not supported, when Queue FTP proxy is set to HTTP style"));
        AddLogLine(QStringLiteral("Disabling proxy for this upload ..."));
        FOwner->ChangeState(FTag, 6);
        FSettings.EnableFTPproxy = false;
    }
    // No dir/mask split here: each panel entry carries its full remote path.
    PrepareFtp(false);

    QString document = TUrl(FUrl).Document;
    if (!document.endsWith(QLatin1Char('/')))
        document += QLatin1Char('/');
    // The mark makes UploadStep delete each remote file once before storing it.
    const QString mark = FResume ? QString() : QStringLiteral("don`t resume");
    FFilepanel.clear();
    const auto add = [&](const QString &local) {
        TPanelEntry entry;
        entry.Caption = local;
        // Example: document "/in" becomes "/in/", so the local "x/a.txt" is stored as "/in/a.txt".
        entry.Size = document + QFileInfo(local).fileName();
        entry.Modified = mark;
        entry.Bytes = QFileInfo(local).size();
        FFilepanel.append(entry);
    };
    // "*.*" selects every file of the local directory, hidden ones included and sorted by name;
    // subdirectories are left out.
    if (FLocalfile.contains(QLatin1String("*.*"))) {
        const QDir dir(LocalDir(FLocalfile));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            add(dir.filePath(name));
        if (FFilepanel.isEmpty()) {
            AddLogLine(QStringLiteral("Nothing to do"));
            ReportDone();
            return;
        }
    } else {
        add(FLocalfile);
    }
    pb.Max = FFilepanel.last().Bytes;
    pb.Progress = 0;
    // The first attempt starts at once; after that the Upload timer, not the Download timer,
    // repeats attempts.
    UploadTimer();
    Download->stop();
    Upload->start();
}

qint64 TTransferWnd::PendingUploadBytes() const
{
    qint64 total = 0;
    // Sizes are read fresh from disk, so a file that is missing now counts as 0 bytes.
    for (const TPanelEntry &entry : FFilepanel)
        total += QFileInfo(entry.Caption).size();
    return total;
}

bool TTransferWnd::UploadFinished()
{
    // An empty panel means every file has been stored.
    if (!FFilepanel.isEmpty())
        return false;
    ftpcli->Disconnect();
    ReportDone();
    return true;
}

void TTransferWnd::StoreFirst()
{
    const TPanelEntry &first = FFilepanel.first();
    SetMode(first.Caption);
    // The range covers every file still pending, e.g. files of 100 and 300 bytes give 400.
    SetProgressMax(PendingUploadBytes());
    ftpcli->PutFile(first.Caption, first.Size);
}

void TTransferWnd::UploadStep()
{
    if (UploadFinished())
        return;
    FtpFailed = false;
    const TPanelEntry &first = FFilepanel.first();
    SetProgressMax(QFileInfo(first.Caption).size());
    // A file still marked is deleted first, and ftpcliFileDeleted stores it afterwards.
    if (!FResume && !first.Modified.isEmpty()) {
        ftpcli->DeleteFile(first.Size);
        return;
    }
    StoreFirst();
}

void TTransferWnd::ftpcliFileDeleted()
{
    if (!FDoUpload || UploadFinished())
        return;
    FtpFailed = false;
    // The mark is cleared so that later attempts store the file without deleting it again.
    FFilepanel.first().Modified.clear();   // each remote file is deleted only once
    StoreFirst();
}

void TTransferWnd::ftpcliFileStored()
{
    pb.Progress = 0;
    // Directories waiting after a refused store are made first, one level per call, before the
    // store is tried again.
    if (!FMakeDirs.isEmpty()) {
        ftpcli->MakeDirectory(FMakeDirs.takeFirst());
        return;
    }
    if (FtpFailed)
        return;
    if (!FFilepanel.isEmpty())
        pb.Max -= QFileInfo(FFilepanel.first().Caption).size();
    FOwner->ChangeSize(FTag, pb.Max);
    if (!FFilepanel.isEmpty()) {
        if (!ftpcli->Succeeded()) {
            // A store that failed is not a finished job: the next attempt sends it again.
            ftpcli->Disconnect();
            FtpActive = false;
            return;
        }
        FFilepanel.removeFirst();
    }
    // Each stored file is removed from the panel and the next one starts in the same session.
    if (!FFilepanel.isEmpty()) {
        UploadStep();
        return;
    }
    ftpcli->Disconnect();
    ReportDone();
}

void TTransferWnd::ftpcliDirectoryCreated()
{
    if (!FDoUpload)
        return;
    // Each created level sends the next MKD, and after the last level the store is tried again.
    if (!FMakeDirs.isEmpty())
        ftpcli->MakeDirectory(FMakeDirs.takeFirst());   // a level that exists already just fails
    else
        UploadStep();
}

void TTransferWnd::SetMode(const QString &localName)
{
    CreateFtpClient();
    QFile list(VelPaths::HomeDir() + QStringLiteral("/ASCII.LST"));
    // Binary is set before the list is read, so a missing list or no matching ending leaves binary
    // mode.
    ftpcli->TransferMode = BinaryTransfer;
    if (!list.open(QIODevice::ReadOnly))
        return;
    const QString name = QFileInfo(localName).fileName();
    QList<QByteArray> lines = list.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the line end of the last line, not an empty line
    for (const QByteArray &raw : lines) {
        // Removing CR lets a list with CRLF line ends match.
        const QString ending = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (ending.trimmed().isEmpty())
            continue;   // a blank line names no ending (it would match every file)
        // A case-blind suffix test, so ".txt" matches "README.TXT"; any matching line is enough
        // for ASCII mode.
        if (name.right(ending.size()).compare(ending, Qt::CaseInsensitive) == 0)
            ftpcli->TransferMode = AsciiTransfer;
    }
}
