#include "transfer/ftpjob.h"

#include "ftp/ftpname.h"
#include "ftp/ftpsessionpool.h"
#include "net/url.h"
#include "options/asciilist.h"
#include "platform/clock.h"
#include "transfer/freesiblingname.h"
#include "transfer/ftpconversationlog.h"
#include "transfer/ftpremotepath.h"
#include "transfer/ftpwalks.h"
#include "transfer/localsize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
QString LocalDir(const QString &localFile)
{
    return QFileInfo(localFile).path();
}

// A listed name becomes a local path and part of new URLs and FTP commands: it must be one
// plain path component without control characters (which could also smuggle in commands).
QString LinkTarget(const QString &link)
{
    QString target = link.trimmed();
    if (target.startsWith(QLatin1String("->")))
        target = target.mid(2).trimmed();
    return target;
}
} // namespace

TFtpJob::TFtpJob(TFtpJobHost &host, QObject *parent)
    : QObject(parent)
    , FHost(host)
    , ftpcli(std::make_unique<TMFtp>())
    , GetResponse([this] { GetResponseTimer(); })
{
    TMFtp &ftp = *ftpcli;
    ftp.SetNoopInterval(30);
    ftp.Retries = 0;
    ftp.RetryInterval = 15;
    ftp.Cache = false;
    ftp.CacheExpire = 7;
    ftp.TransferMode = BinaryTransfer;
    ftp.OnFtpInfo = [this](FtpInfo info, const QString &text) { ftpcliFtpInfo(info, text); };
    ftp.OnFtpError = [this](FtpError error, const QString &text) { ftpcliFtpError(error, text); };
    ftp.OnFtpNeedInfo = [this](TMFtpInfoNeeded need, QString &value) { ftpcliFtpNeedInfo(need, value); };
    ftp.OnLoggedIn = [this] { ftpcliLoggedIn(); };
    ftp.OnListingDone = [this] { ftpcliListingDone(); };
    ftp.OnFileReceived = [this] { ftpcliFileReceived(); };
    ftp.OnFileStored = [this] { ftpcliFileStored(); };
    ftp.OnFileDeleted = [this] { ftpcliFileDeleted(); };
    ftp.OnDirectoryCreated = [this] { ftpcliDirectoryCreated(); };
}

TFtpJob::~TFtpJob()
{
    // Unbind first: the client must not call back into a half-destroyed job.
    TMFtp &ftp = *ftpcli;
    ftp.OnFtpInfo = nullptr;
    ftp.OnFtpError = nullptr;
    ftp.OnFtpNeedInfo = nullptr;
    ftp.OnLoggedIn = ftp.OnListingDone = ftp.OnFileReceived = ftp.OnFileStored = nullptr;
    ftp.OnFileDeleted = ftp.OnDirectoryCreated = nullptr;
    ftp.Disconnect();
}

void TFtpJob::SetResponseTimeout(qint64 ms)
{
    GetResponse.setInterval(TClock::Ms(ms));
}

void TFtpJob::StopResponseTimer()
{
    GetResponse.stop();
}

void TFtpJob::Log(const QString &text)
{
    FLastLine = text;
    FHost.LogLine(text);
}

void TFtpJob::Prepare(const TTransferSettings &settings, bool splitPath, bool recurse)
{
    const QString url = FHost.Url();
    const QString scheme = FtpScheme(url);
    const TUrl parsed(url.mid(scheme.size() + 3));
    TMFtp &ftp = *ftpcli;
    FDoUpload = !splitPath;
    FRecurse = recurse;
    ftp.Retries = 0;
    ftp.TransferMode = BinaryTransfer;
    TFtpSessionSettings session;
    session.Host = parsed.Server;
    session.Port = quint16(parsed.Port != 80 ? parsed.Port : 0);
    session.User = parsed.Username;
    session.Password = parsed.Password;
    session.Tls = scheme == QLatin1String("ftps") ? secImplicit : scheme == QLatin1String("ftpes") ? secExplicit : secNone;
    session.TrustFile = settings.TrustFile;
    session.ConnectTimeout = settings.ConTimeout;
    // The path is decoded once, each part by itself: an escaped "*" or "?" belongs to a name.
    QString raw = parsed.RawDocument;
    if (raw.contains(QLatin1Char('\\')) && raw.startsWith(QLatin1Char('/')))
        raw.remove(0, 1);
    RemotePath = TFtpName::FromUrl(raw);
    FListFilter = QRegularExpression();
    FMasked = false;
    if (splitPath) {
        QString rawDir, rawMask;
        TFtpRemotePath::Split(raw, &rawDir, &rawMask);
        ftp.InitialDirectory = TFtpName::FromUrl(rawDir);
        ftp.FileMask = TFtpName::FromUrl(rawMask);
        FMasked = TFtpRemotePath::HasWildcard(rawMask);
        FWalk = TFtpWalks::Shared().Find(url);
        // Not every server expands wildcards in LIST, and a name that begins with "-" would be
        // read as options: list the directory and pick the names here.
        if (FMasked) {
            FListFilter = TFtpRemotePath::MaskPattern(rawMask);
            ftp.FileMask.clear();
        } else if (ftp.FileMask.startsWith(QLatin1Char('-'))) {
            FListFilter = QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(ftp.FileMask)));
            ftp.FileMask.clear();
        }
    } else {
        ftp.InitialDirectory.clear();
        ftp.FileMask.clear();
    }
    if (settings.EnableFTPproxy) {
        static const TMFtpProxyType kinds[] = {proxyNone, proxyNone, proxyHost, proxyHostUser,
                                               proxyOpen, proxySite, proxyUserSite};
        session.Passive = settings.FtpProxyKind == TFtpProxyKind::Passive;
        session.ProxyKind = kinds[int(settings.FtpProxyKind)];
        session.ProxyUser = settings.FTPpuser;
        session.ProxyPassword = settings.FTPppassword;
        session.ProxyPort = settings.FTPproxyPort;
        session.ProxyHost = settings.FTPproxySite;
    }
    ftp.Session = TFtpSessionSettings::Make(session, settings.AnonPassword);
    // Uploads name their remote files by absolute paths, so any directory the connection is in
    // serves them.
    FPoolKey = ftpcli->Session.Key();
    FtpFailed = false;
    GetResponse.stop();
}

void TFtpJob::Attempt()
{
    if (!FDoUpload && FWalk.Kind != TFtpWalks::TKind::File && FWalk.Depth > TFtpWalks::MaxDepth) {
        FHost.GiveUp(QStringLiteral("Not entering this folder: it lies more than %1 folder levels below the folder the "
                                    "download started in").arg(TFtpWalks::MaxDepth));
        return;
    }
    if (FFromShare)
        DropSharedListing();   // the attempt that used it failed
    if (!FFolderName.isEmpty())
        ftpcli->FileMask = std::exchange(FFolderName, QString());   // the folder's listing failed
    FtpFailed = false;
    RemoteSize = 0;
    FtpActive = true;
    FKept = TKept::None;
    if (!TakeKeptSession())
        Login();
}

void TFtpJob::Login()
{
    const QString server = ftpcli->Session.Host;
    Log(QStringLiteral("Connecting to ") + server);
    FHost.QueueLine(TLogKind::JobInformation, QStringLiteral("Connecting to ") + server);
    ftpcli->Login();
}

QString TFtpJob::PoolKey() const
{
    return FPool ? FPoolKey : QString();
}

// A login starts in a directory of the server's choosing and the job's directory is taken from
// there: on a kept connection that is only sure for an absolute directory, or for the login
// directory when the connection knows which it was.
bool TFtpJob::TakeKeptSession()
{
    const QString key = PoolKey();
    const QString &dir = ftpcli->InitialDirectory;
    if (key.isEmpty() || (!dir.isEmpty() && !dir.startsWith(QLatin1Char('/'))))
        return false;
    const auto knowsLoginDirectory = [](const TFtpKeptSession &kept) { return !kept.LoginDirectory.isEmpty(); };
    TFtpKeptSession kept = dir.isEmpty() ? FPool->Take(key, knowsLoginDirectory) : FPool->Take(key);
    if (!kept.Valid())
        return false;
    const QString server = ftpcli->Session.Host;
    Log(QStringLiteral("Connecting to ") + server);
    FHost.QueueLine(TLogKind::JobInformation, QStringLiteral("Connecting to ") + server);
    FKept = TKept::Entering;
    FKeptAnswered = false;
    const QString address = kept.Address;
    Connected(address, true);
    ftpcli->LoginKept(std::move(kept));
    return true;
}

// The kept connection is dead or does not lead to the job's directory: it is closed without a
// report, and a fresh login follows from the event loop (the client is still reporting).
void TFtpJob::AbandonKeptSession()
{
    if (FKept != TKept::Entering)
        return;
    FKept = TKept::Abandoned;
    GetResponse.stop();
    ftpcli->Disconnect();
    QMetaObject::invokeMethod(this, [this] {
        if (FKept != TKept::Abandoned || !FtpActive)
            return;
        FKept = TKept::None;
        FtpFailed = false;
        Log(QStringLiteral("The kept connection could not be used; logging in afresh"));
        Login();
    }, Qt::QueuedConnection);
}

void TFtpJob::Connected(const QString &address, bool kept)
{
    GetResponse.start();
    if (kept) {
        Log(QStringLiteral("Connected to ") + address + QStringLiteral(" (logged-in connection kept from an earlier download)"));
    } else {
        Log(QStringLiteral("Connected to ") + address);
        Log(QStringLiteral("Connected, logging in"));
    }
    FHost.QueueLine(TLogKind::JobInformation, QStringLiteral("Connected to remote server"));
    FHost.State(FCanresume ? TTransferReport::ConnectedResumable : TTransferReport::Connected);
}

// The session of a finished download ends; its connection waits for the next job when it may.
void TFtpJob::EndSession()
{
    const QString key = PoolKey();
    if (key.isEmpty()) {
        ftpcli->Disconnect();
        return;
    }
    TFtpKeptSession kept = ftpcli->KeepSession();   // closes the session itself when it may not be kept
    if (!kept.Valid())
        return;
    FPool->Put(key, std::move(kept));
    AttemptOver(QStringLiteral("Logged-in connection kept for the next transfer"));
}

void TFtpJob::ftpcliFtpInfo(FtpInfo info, const QString &text)
{
    switch (info) {
    case infoConnected:
        Connected(text, false);
        break;
    case infoDisconnected:
        if (FKept == TKept::Entering)
            AbandonKeptSession();
        else if (FKept == TKept::None)
            FtpDisconnected();
        break;
    case infoReply: {
        ReseTimerIfRunning();
        FHost.Traffic(text.size(), false);
        Log(text.trimmed());
        if (FKept != TKept::None) {
            // Up to the login's end only 2xx will do; after it any answer but "not logged in"
            // shows a working session (an upload's SIZE of a new file is refused, for one).
            const TFtpReply reply = TFtpReply::Parse(text);
            const bool refused = ftpcli->LoggedIn() ? reply.Code == 421 || reply.Code == 530 : !reply.Ok();
            if (refused) {
                AbandonKeptSession();
            } else if (FKept == TKept::Entering) {
                FKeptAnswered = true;
                if (ftpcli->LoggedIn())
                    FKept = TKept::None;   // the first answer after a silent take-over
            }
            break;
        }
        if (const std::optional<TLogKind> kind = TFtpConversationLog::ReplyKind(text))
            FHost.QueueLine(*kind, text.trimmed());
        break;
    }
    case infoCommand: {
        ReseTimerIfRunning();
        FHost.Traffic(text.size(), true);
        Log(text.trimmed());
        TLogKind kind = TLogKind::JobNormal;
        QString step;
        if (TFtpConversationLog::CommandStep(text, &kind, &step))
            FHost.QueueLine(kind, step);
        break;
    }
    case infoResumeFailed:
        Log(QStringLiteral("Resume failed"));
        FtpFailed = true;
        ftpcli->Disconnect();
        FHost.QueueLine(TLogKind::JobError, QStringLiteral("Unable to resume download/upload"));
        break;
    case infoLoggedIn:
        Log(QStringLiteral("Logged in, preparing for download"));
        break;
    case infoListingLine:
        Log(text);
        FHost.Traffic(text.size(), false);
        break;
    case infoLineDropped:
        Log(text);
        FHost.QueueLine(TLogKind::JobInformation, text);
        break;
    case infoDifferentFile:
        SaveBesideDifferentFile(text);
        FtpFailed = true;
        ftpcli->Disconnect();
        break;
    case infoCommandFailed: {
        // A download the server refuses with 550 counts towards giving up on the job.
        const QString reply = FLastLine;
        Log(text);
        FtpFailed = true;
        if (!FDoUpload && ftpcli->PendingOperation() == opGetFile && ftpcli->LastReply().Code == 550
            && FHost.Refused(reply))
            return;
        if (ftpcli->PendingOperation() == opPutFile && !FFilepanel.isEmpty()) {
            // Most often the remote directory is missing: make it, each missing level from the
            // top (one MKD of the last level alone fails forever below a missing parent), then
            // store again.
            const QString remote = FFilepanel.first().RemotePath;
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
        FCanresume = true;
        FHost.State(TTransferReport::Resuming);
        break;
    case infoCannotResume:
        FCanresume = false;
        FHost.State(TTransferReport::Transferring);
        break;
    case infoFileSize: {
        if (FProgressMax > 0)
            break;
        const qint64 remote = text.trimmed().toLongLong();
        const qint64 local = LocalSize(FHost.LocalFile());
        const bool resumes = local > 0 && FCanresume && remote >= local;
        FHost.Offset(resumes ? local : 0);
        if (local > 0 && FCanresume)
            SetProgressMax(remote < local ? remote : remote - local);
        else
            SetProgressMax(remote);
        if (RemoteSize == 0)
            RemoteSize = remote;
        break;
    }
    case infoData:
        ReseTimerIfRunning();
        FHost.Data(text.toLongLong(), FDoUpload);
        break;
    default:
        break;
    }
}

void TFtpJob::ReseTimerIfRunning()
{
    if (GetResponse.isActive())
        GetResponse.start();
}

void TFtpJob::SetProgressMax(qint64 max, bool report)
{
    FProgressMax = max;
    FHost.Size(max, report);
}

void TFtpJob::FtpDisconnected()
{
    AttemptOver(QStringLiteral("Disconnected from remote server"));
}

void TFtpJob::AttemptOver(const QString &line)
{
    GetResponse.stop();
    Log(line);
    FHost.QueueLine(TLogKind::JobInformation, line);
    FtpActive = false;
    FProgressMax = 0;
    FHost.AttemptEnded(FCanresume);
}

void TFtpJob::ftpcliFtpError(FtpError error, const QString &text)
{
    if (FKept != TKept::None) {
        AbandonKeptSession();
        return;
    }
    FtpFailed = false;
    const TMFtpOperation op = ftpcli->PendingOperation();
    if ((op == opDeleteFile || op == opChangeDir || op == opList) && text == QLatin1String("Access denied or file not found"))
        return;
    Log(text.trimmed());
    FHost.QueueLine(TLogKind::JobError, text.trimmed());
    ftpcli->Disconnect();
    FtpActive = false;
    if (error == errLocalFile || error == errLocalWrite || error == errLocalRead) {
        if (error != errLocalRead && FHost.AlternateDirectory())
            return;
        // Every further attempt would meet the same refusal: the job ends and frees its slot.
        FHost.GiveUp(QStringLiteral("Unable to write/create local file: ") + text.trimmed(), TTransferFailure::LocalFile);
    } else {
        FtpFailed = true;
    }
}

void TFtpJob::ftpcliFtpNeedInfo(TMFtpInfoNeeded need, QString &value)
{
    if (need == needResumeMode)
        value = FCanresume ? QStringLiteral("Resume") : QString();
}

void TFtpJob::ftpcliLoggedIn()
{
    // A connection taken over without a command is not known to work until it answers: up to
    // then a failure still leads to a fresh login.
    if (FKept != TKept::Entering || FKeptAnswered)
        FKept = TKept::None;
    if (FDoUpload) {
        UploadStep();
        return;
    }
    // A folder is listed once in a download, however its server's folders and links lead back.
    if (FolderJob() && !FirstListing(ftpcli->CurrentDirectory()))
        return;
    if (TakeSharedEntry() || ListFolder())
        return;
    ftpcli->List();
    FHost.QueueLine(TLogKind::JobNormal, QStringLiteral("Logged in to remote server"));
}

// Many queued jobs for files of one folder: the first of them to find no shared listing lists
// the whole folder, which then serves it and the others (see TakeSharedEntry).
bool TFtpJob::ListFolder()
{
    TMFtp &ftp = *ftpcli;
    const QString key = ShareKey();
    if (key.isEmpty() || FFolderTried || FPool->Listings().Holds(key, ftp.InitialDirectory))
        return false;
    const int jobs = FHost.JobsInFolder();
    if (jobs < ListFolderFrom)
        return false;
    FFolderTried = true;
    FFolderName = std::exchange(ftp.FileMask, QString());
    Log(QStringLiteral("Listing the whole directory once for its ") + QString::number(jobs) + QStringLiteral(" queued files"));
    ftp.List();
    FHost.QueueLine(TLogKind::JobNormal, QStringLiteral("Logged in to remote server"));
    return true;
}

// A job for one file of a directory another job listed a moment ago takes the file's entry from
// that listing and goes on as if it had listed the name itself. A name not found there, a
// mask, or a job that was let down by such an entry before: it lists.
// The key of the listings this job may share: one plain file name, a pool, and no letdown by a
// shared entry before; empty otherwise.
QString TFtpJob::ShareKey() const
{
    if (FNoShare || ftpcli->FileMask.isEmpty() || !FListFilter.pattern().isEmpty())
        return QString();
    return PoolKey();
}

bool TFtpJob::TakeSharedEntry(bool announce)
{
    const TMFtp &ftp = *ftpcli;
    const QString key = ShareKey();
    if (key.isEmpty())
        return false;
    const std::optional<TMFtpFileInfo> entry = FPool->Listings().Find(key, ftp.InitialDirectory, ftp.FileMask);
    if (!entry)
        return false;
    FFromShare = true;
    Log(QStringLiteral("Listing taken from an earlier listing of the directory: ") + ftp.FileMask + QStringLiteral(", ")
        + entry->Size.trimmed() + QStringLiteral(" bytes, ") + entry->Date);
    if (announce)
        FHost.QueueLine(TLogKind::JobNormal, QStringLiteral("Logged in to remote server"));
    TMFtpFileInfoList info;
    info.Add(entry->Attributes, entry->Date, QString(), entry->Link, entry->Size);
    TakeListing({}, {}, {ftp.FileMask}, info);
    return true;
}

void TFtpJob::DropSharedListing()
{
    FFromShare = false;
    FNoShare = true;
    if (const QString key = PoolKey(); !key.isEmpty()) {
        QString dir, mask;
        TFtpRemotePath::Split(RemotePath, &dir, &mask);
        FPool->Listings().Forget(key, dir);
    }
}

void TFtpJob::ftpcliListingDone()
{
    const TMFtp &ftp = *ftpcli;
    // A whole directory's listing serves the jobs for its files for a while.
    if (const QString key = PoolKey(); !key.isEmpty() && ftp.FileMask.isEmpty() && !ftp.FromCache())
        FPool->Listings().Put(key, ftp.InitialDirectory, ftp.Files, ftp.FileInfo);
    if (!FFolderName.isEmpty()) {
        // The folder was listed for this job's file: take it from there, or list the name
        // alone when the folder's listing does not show it plainly.
        ftpcli->FileMask = std::exchange(FFolderName, QString());
        if (!TakeSharedEntry(false))
            ftpcli->List();
        return;
    }
    TakeListing(ftp.Directories, ftp.DirectoryInfo, ftp.Files, ftp.FileInfo);
}

// The job's URL names a folder or a mask (not one name).
bool TFtpJob::FolderJob() const
{
    QString dir, mask;
    TFtpRemotePath::Split(RemotePath, &dir, &mask);
    return FMasked || mask.isEmpty();
}

bool TFtpJob::FirstListing(const QString &serverPath)
{
    if (TFtpWalks::Shared().FirstListing(FWalk.Walk, serverPath, FHost.Url()))
        return true;
    FHost.GiveUp(QStringLiteral("Not listing ") + serverPath
                 + QStringLiteral(" again: this download listed it before (the server's folders lead back to it)"));
    return false;
}

void TFtpJob::TakeListing(const QStringList &directories, const TMFtpFileInfoList &directoryInfo,
                          const QStringList &files, const TMFtpFileInfoList &fileInfo)
{
    FFilepanel.clear();
    QString dir, mask;
    TFtpRemotePath::Split(RemotePath, &dir, &mask);
    // A job for one name finds it here: some servers answer LIST with the whole folder whatever
    // it names, and what the listing says an entry is, it is.
    const bool named = !FMasked && !mask.isEmpty();
    std::optional<TPanelEntry> own;
    const auto take = [&](const QStringList &names, const TMFtpFileInfoList &info, bool directory) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            const QString target = LinkTarget(info.Get(i, TMFtpFileInfoList::colLink));
            if (name == QLatin1String(".") || name == QLatin1String("..") || target == QLatin1String(".")
                || target == QLatin1String(".."))
                continue;
            if (!FListFilter.pattern().isEmpty() && !FListFilter.match(name).hasMatch())
                continue;
            if (!TFtpName::IsPlainName(name)) {
                Log(QStringLiteral("Skipping listed name that is not a plain file name: ")
                    + QString(name).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?")));
                continue;
            }
            TPanelEntry entry;
            entry.Caption = name;
            entry.Directory = directory;
            entry.SizeText = info.Get(i, TMFtpFileInfoList::colSize);
            entry.DateText = info.Get(i, TMFtpFileInfoList::colDate);
            entry.Bytes = entry.SizeText.trimmed().toLongLong();
            if (named && !own && name == mask)
                own = entry;
            entry.Selected = !directory || FRecurse;
            if (!directory || FRecurse)
                FFilepanel.append(entry);
        }
    };
    take(directories, directoryInfo, true);
    take(files, fileInfo, false);

    if (own && own->Directory) {
        // The name is a folder: it goes on as a folder job, at the same level.
        const QString url = FHost.Url();
        const QString folderUrl = url + (url.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/'));
        TFtpWalks::Shared().Queued(folderUrl, {FWalk.Walk, FWalk.Depth, TFtpWalks::TKind::Folder});
        Log(QStringLiteral("The listing shows ") + mask + QStringLiteral(" as a folder"));
        FHost.ListedUrl(folderUrl, LocalDir(FHost.LocalFile()));
        FinishWithNewJobs();
        return;
    }
    if (own) {
        FetchListed(*own, false);
        return;
    }
    // A name a listing showed as a file is never taken for a folder of its own.
    if (named && FWalk.Kind == TFtpWalks::TKind::File)
        FFilepanel.clear();
    const qsizetype n = FFilepanel.size();
    if (n == 0) {
        if (FMasked) {
            FHost.GiveUp(QStringLiteral("No files match ") + mask);
            return;
        }
        FHost.Date(QStringLiteral("????"));
        FHost.ProgressCleared();
        SetProgressMax(0, false);
        FHost.SetLocalFile(LocalTarget(mask), false);
        FtpFetch(mask);
        return;
    }
    // A name that lists as other names is a folder holding them.
    if (named && !FirstListing(QDir(ftpcli->CurrentDirectory()).filePath(mask)))
        return;
    if (n == 1 && !FFilepanel.first().Directory) {
        FetchListed(FFilepanel.first(), named);
        return;
    }
    // A directory or several entries: each becomes a job of its own.
    QueueSelectedEntries();
    FinishWithNewJobs();
}

// inDirectory: the entry is the one file of the folder the job's name turned out to be; it is
// fetched by its path from there, and a later attempt lists that folder again. Otherwise keep the
// directory: a later attempt logs in afresh and must find the file there again.
void TFtpJob::FetchListed(const TPanelEntry &entry, bool inDirectory)
{
    QString dir, mask;
    TFtpRemotePath::Split(RemotePath, &dir, &mask);
    if (!inDirectory)
        RemotePath = dir.isEmpty() ? entry.Caption : dir + QLatin1Char('/') + entry.Caption;
    const QString remoteName = inDirectory ? mask + QLatin1Char('/') + entry.Caption : entry.Caption;
    FHost.SetLocalFile(LocalTarget(entry.Caption), false);
    const qint64 local = LocalSize(FHost.LocalFile());
    SetProgressMax(local > 0 && FCanresume ? entry.Bytes - local : entry.Bytes);
    RemoteSize = entry.Bytes;
    QString date = entry.DateText;
    for (const char *mark : {"AM", "PM"})
        if (const qsizetype at = date.indexOf(QLatin1String(mark)); at >= 0)
            date.remove(at, 2);
    FHost.Date(date.replace(QLatin1Char('/'), QLatin1Char('.')));
    FtpFetch(remoteName);
}

// The job's entries went to jobs of their own: this one is done.
void TFtpJob::FinishWithNewJobs()
{
    if (LocalSize(FHost.LocalFile()) == 0)
        QFile::remove(FHost.LocalFile());
    GetResponse.stop();
    FHost.StopAttempts();
    EndSession();
    FHost.Done();
}

// The file's name is relative to the directory the session logged in to.
void TFtpJob::FtpFetch(const QString &remoteName)
{
    QString dir, mask;
    TFtpRemotePath::Split(RemotePath, &dir, &mask);
    ftpcli->InitialDirectory = dir;
    ftpcli->GetFile(remoteName, FHost.LocalFile());
}

QString TFtpJob::LocalTarget(const QString &remoteName) const
{
    const QString path = LocalDir(FHost.LocalFile()) + QLatin1Char('/') + TFtpName::LocalName(remoteName);
    return path == FDifferentFile ? FSavedBeside : path;
}

// The local file is not the server's file: it stays as it is, and the download goes to the first
// free name beside it, for this and every later attempt.
void TFtpJob::SaveBesideDifferentFile(const QString &path)
{
    FDifferentFile = path;
    FSavedBeside = FreeSiblingName(path);
    const QString text = QStringLiteral("A different file named ") + QFileInfo(path).fileName()
                         + QStringLiteral(" is already there; saving as ") + QFileInfo(FSavedBeside).fileName();
    Log(text);
    FHost.QueueLine(TLogKind::JobNormal, text);
    FHost.SetLocalFile(FSavedBeside, true);
}

void TFtpJob::ftpcliFileReceived()
{
    const qint64 received = LocalSize(FHost.LocalFile());
    const bool complete = !FtpFailed && ftpcli->Succeeded() && received >= RemoteSize;
    // The directory changed since it was listed: the next job there lists again.
    if (FFromShare && (!complete || received != RemoteSize))
        DropSharedListing();
    if (complete)
        EndSession();
    else
        ftpcli->Disconnect();
    FtpActive = false;
    if (complete)
        FHost.Done();
}

void TFtpJob::GetResponseTimer()
{
    FKept = TKept::None;
    ftpcli->Disconnect();
    Log(QStringLiteral("GetData timeout"));
    FHost.QueueLine(TLogKind::JobError, QStringLiteral("Timed out waiting for valid response from remote server"));
    FtpActive = false;
    GetResponse.stop();
    FHost.RetryLater();
}

void TFtpJob::QueueSelectedEntries()
{
    const QString localDir = LocalDir(FHost.LocalFile());
    QDir().mkpath(localDir);
    QString url = FHost.Url();
    if (FMasked) {
        // The mask is the URL's last part; the escapes of the folder before it stay as they are.
        url.truncate(qMax(url.lastIndexOf(QLatin1Char('/')), url.lastIndexOf(QLatin1Char('\\'))) + 1);
        FHost.SetUrl(url);
    }
    const QChar separator = url.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    const QString base = url.endsWith(separator) ? url : url + separator;
    const QChar dirMark = ftpcli->CurrentDirectory().contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    for (TPanelEntry &entry : FFilepanel) {
        if (!entry.Selected)
            continue;
        QString entryUrl = base + TFtpName::ToUrl(entry.Caption);
        QString dir = localDir;
        if (entry.Directory) {
            entryUrl += dirMark;
            dir += QLatin1Char('/') + TFtpName::LocalName(entry.Caption);
        }
        TFtpWalks::Shared().Queued(entryUrl, {FWalk.Walk, FWalk.Depth + 1,
                                              entry.Directory ? TFtpWalks::TKind::Folder : TFtpWalks::TKind::File});
        FHost.ListedUrl(entryUrl, dir);
        entry.Selected = false;
    }
}

void TFtpJob::Close()
{
    FKept = TKept::None;
    GetResponse.stop();
    if (ftpcli->PendingOperation() == opPutFile)
        ftpcli->Abort();
    if (ftpcli->Connected())
        ftpcli->Disconnect();
    FtpActive = false;
}

void TFtpJob::Disconnect()
{
    FKept = TKept::None;
    ftpcli->Disconnect();
    FtpActive = false;
}

// ---- uploads ----

bool TFtpJob::PrepareUpload(bool resume)
{
    const QString localFile = FHost.LocalFile();
    QString document = TFtpName::FromUrl(TUrl(FHost.Url()).RawDocument);
    if (!document.endsWith(QLatin1Char('/')))
        document += QLatin1Char('/');
    FFilepanel.clear();
    const auto add = [&](const QString &local) {
        TPanelEntry entry;
        entry.Caption = local;
        entry.RemotePath = document + QFileInfo(local).fileName();
        entry.DeleteFirst = !resume;
        entry.Bytes = QFileInfo(local).size();
        FFilepanel.append(entry);
    };
    if (localFile.contains(QLatin1String("*.*"))) {
        const QDir dir(LocalDir(localFile));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            add(dir.filePath(name));
        if (FFilepanel.isEmpty())
            return false;
    } else {
        add(localFile);
    }
    SetProgressMax(FFilepanel.last().Bytes, false);
    return true;
}

qint64 TFtpJob::PendingUploadBytes() const
{
    qint64 total = 0;
    for (const TPanelEntry &entry : FFilepanel)
        total += QFileInfo(entry.Caption).size();
    return total;
}

bool TFtpJob::UploadFinished()
{
    if (!FFilepanel.isEmpty())
        return false;
    EndSession();
    FtpActive = false;
    FHost.Done();
    return true;
}

void TFtpJob::StoreFirst()
{
    const TPanelEntry &first = FFilepanel.first();
    SetMode(first.Caption);
    SetProgressMax(PendingUploadBytes());
    ftpcli->PutFile(first.Caption, first.RemotePath);
}

void TFtpJob::UploadStep()
{
    if (UploadFinished())
        return;
    FtpFailed = false;
    const TPanelEntry &first = FFilepanel.first();
    SetProgressMax(QFileInfo(first.Caption).size());
    if (first.DeleteFirst) {
        ftpcli->DeleteFile(first.RemotePath);
        return;
    }
    StoreFirst();
}

void TFtpJob::ftpcliFileDeleted()
{
    if (!FDoUpload || UploadFinished())
        return;
    FtpFailed = false;
    FFilepanel.first().DeleteFirst = false;   // each remote file is deleted only once
    StoreFirst();
}

void TFtpJob::ftpcliFileStored()
{
    if (!FMakeDirs.isEmpty()) {
        SetProgressMax(FProgressMax, false);   // the progress starts again
        ftpcli->MakeDirectory(FMakeDirs.takeFirst());
        return;
    }
    if (FtpFailed) {
        SetProgressMax(FProgressMax, false);
        return;
    }
    qint64 left = FProgressMax;
    if (!FFilepanel.isEmpty())
        left -= QFileInfo(FFilepanel.first().Caption).size();
    SetProgressMax(left);
    if (!FFilepanel.isEmpty()) {
        if (!ftpcli->Succeeded()) {
            // A store that failed is not a finished job: the next attempt sends it again.
            ftpcli->Disconnect();
            FtpActive = false;
            return;
        }
        FFilepanel.removeFirst();
    }
    if (!FFilepanel.isEmpty()) {
        UploadStep();
        return;
    }
    EndSession();
    FtpActive = false;
    FHost.Done();
}

void TFtpJob::ftpcliDirectoryCreated()
{
    if (!FDoUpload)
        return;
    if (!FMakeDirs.isEmpty())
        ftpcli->MakeDirectory(FMakeDirs.takeFirst());   // a level that exists already just fails
    else
        UploadStep();
}

// Read anew for each file: a missing list sends everything in binary.
void TFtpJob::SetMode(const QString &localName)
{
    const std::optional<QStringList> endings = TAsciiList::Read();
    ftpcli->TransferMode = endings && TAsciiList::IsAscii(*endings, QFileInfo(localName).fileName())
                               ? AsciiTransfer
                               : BinaryTransfer;
}
