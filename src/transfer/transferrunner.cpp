#include "transfer/transferrunner.h"

#include "net/url.h"
#include "transfer/freesiblingname.h"
#include "transfer/localsize.h"
#include "options/altdirs.h"
#include "platform/paths.h"
#include "platform/clock.h"
#include "transfer/velurls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {
int gNextTag = 1;

const QString kWaitingForDialup = QStringLiteral("Waiting for dialup connection");
const QString kNothingToDo = QStringLiteral("Nothing to do, local file size and remote file size are equal");
// Redirects followed at once before the next one waits for the attempt timer: a chain is quick,
// a loop costs one request per pause instead of spinning.
constexpr int kImmediateRedirects = 5;
// Redirects in a row before the job gives up: a chain is never that long, a loop always is.
constexpr int kMaxRedirects = 20;
// Bytes of a partial file asked for again: they must equal the file's, or it is not the same file.
constexpr qint64 kResumeOverlap = 4096;

bool StartsWithNoCase(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

QString RemoteDateText(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QStringLiteral("????");
    const QLocale locale;
    const QDateTime local = date->toLocalTime();
    return local.time() == QTime(0, 0) ? locale.toString(local.date(), QLocale::ShortFormat)
                                       : locale.toString(local, QLocale::ShortFormat);
}

// Credentials must not reach a log: the request text shows the header names only, and a URL in
// it (a proxy's request line) without its password.
QString MaskCredentials(const QByteArray &request)
{
    static const QRegularExpression auth(QStringLiteral("^((?:Proxy-)?Authorization: )[^\r\n]*"),
                                         QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QString text = MaskUrlPasswords(QString::fromUtf8(request));
    if (!text.contains(QLatin1String("Authorization:"), Qt::CaseInsensitive))
        return text;   // nothing to mask: no pattern match for every request
    return text.replace(auth, QStringLiteral("\\1(not shown)"));
}

// Splits "scheme://host/path" at the path: {origin, path}; the path is "/" when there is none.
std::pair<QString, QString> SplitOrigin(const QString &url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype pathStart = scheme < 0 ? -1 : url.indexOf(QLatin1Char('/'), scheme + 3);
    if (pathStart < 0)
        return {url, QStringLiteral("/")};
    return {url.left(pathStart), url.mid(pathStart)};
}

// A Location is taken against the URL that was asked for, as a browser would (RFC 3986): a
// relative one stays on the same server, "." and ".." segments go, a fragment is never sent.
QString ResolveLocation(const QString &current, QString location)
{
    location.truncate(location.indexOf(QLatin1Char('#')) < 0 ? location.size() : location.indexOf(QLatin1Char('#')));
    if (location.isEmpty())
        return location;
    const auto [origin, currentPath] = SplitOrigin(current.left(current.indexOf(QLatin1Char('#'))));
    QString resolved;
    if (location.contains(QLatin1String("://")))
        resolved = location;
    else if (location.startsWith(QLatin1String("//")))
        resolved = origin.left(origin.indexOf(QLatin1String("://")) + 1) + location;
    else if (location.startsWith(QLatin1Char('/')))
        resolved = origin + location;
    else if (location.startsWith(QLatin1Char('?')))
        resolved = origin + currentPath.left(currentPath.indexOf(QLatin1Char('?')) < 0 ? currentPath.size()
                                                                                        : currentPath.indexOf(QLatin1Char('?')))
                 + location;
    else {
        QString path = currentPath.left(currentPath.indexOf(QLatin1Char('?')) < 0 ? currentPath.size()
                                                                                  : currentPath.indexOf(QLatin1Char('?')));
        resolved = origin + path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + location;
    }
    const auto [newOrigin, newPath] = SplitOrigin(resolved);
    return newOrigin + RemoveDotSegments(newPath);
}

} // namespace

int TTransferRunner::TProgressBar::Percent() const
{
    if (Max == Min)
        return 0;
    return int(std::lround(100.0 * double(Progress - Min) / double(Max - Min)));
}

TTransferRunner::TTransferRunner(const QString &localFile, const QString &url, TTransferOwner *owner,
                                 const TTransferSettings &stored, QObject *parent)
    : QObject(parent)
    , FOwner(owner)
    , FStored(stored)
    , FTag(gNextTag++)
    , FUrl(url)
    , FQueuedUrl(url)
    , FLocalfile(localFile)
    , FOwnFile(!QFileInfo::exists(localFile))
    , httpcli(std::make_unique<TgvHTTP>())
    , CPSevent([this] { CPSeventTimer(); })
    , Download([this] { DownloadTimer(); })
    , Upload([this] { UploadTimer(); })
    , ProgressDue([this] { FlushProgress(); })
{
    httpcli->InternalWrite = true;
    httpcli->Resume = true;
    httpcli->SetTimeOutTransaction(0);
    httpcli->SetTimeOutArp(15);
    httpcli->OnHeader = [this](TgvHTTP *, const QStringList &head, bool supportResume, qint64 remoteSize, bool &cont,
                               THttpHeadType f, const QString &, const std::optional<QDateTime> &remoteDate) {
        HttpHeader(head, supportResume, remoteSize, cont, f, remoteDate);
    };
    httpcli->OnInfo = [this](TgvHTTP *, const QByteArray &msg, TInfotype info) { HttpInfo(msg, info); };
    httpcli->OnError = [this](TgvHTTP *, int, const QString &errmsg, TerrType err) { HttpError(errmsg, err); };
    httpcli->OnTransferDone = [this](TgvHTTP *, qint64 received) { HttpDone(received); };

    CPSevent.setInterval(TClock::Ms(1000));
    ProgressDue.setSingleShot(true);
    RestoreSettings();
}

TTransferRunner::~TTransferRunner()
{
    // Unbind first: the client must not call back into a half-destroyed runner.
    httpcli->OnHeader = nullptr;
    httpcli->OnInfo = nullptr;
    httpcli->OnError = nullptr;
    httpcli->OnTransferDone = nullptr;
    httpcli->Abort();
    ftpjob.reset();
}

TFtpJob &TTransferRunner::Ftp()
{
    if (!ftpjob) {
        ftpjob = std::make_unique<TFtpJob>(static_cast<TFtpJobHost &>(*this));
        ftpjob->SetResponseTimeout(qint64(FSettings.GetDataTimeout) * 1000);
        ftpjob->SetSessionPool(FOwner->FtpSessions());
    }
    return *ftpjob;
}

void TTransferRunner::RestoreSettings()
{
    FSettings = FStored;
    ApplyIntervals();
}

void TTransferRunner::ApplyIntervals()
{
    Download.setInterval(TClock::Ms(qint64(FSettings.Conpause) * 1000));
    Upload.setInterval(TClock::Ms(qint64(FSettings.Conpause) * 1000));
    httpcli->SetTimeOutConnect(FSettings.ConTimeout);
    if (ftpjob) {
        ftpjob->SetResponseTimeout(qint64(FSettings.GetDataTimeout) * 1000);
        ftpjob->SetConnectTimeout(FSettings.ConTimeout);
    }
}

// A host on the list goes direct: both proxies are off for this job (its own proxy may follow).
void TTransferRunner::ApplyNoProxyList(QStringList &hosts, const QString &server)
{
    for (QString &line : hosts)
        line = line.toUpper();
    if (hosts.contains(server.toUpper()))
        FSettings.EnableHTTPproxy = FSettings.EnableFTPproxy = false;
}

void TTransferRunner::SetParams(const TransferParams &params)
{
    RestoreSettings();
    Params = params;
    if (!FSettings.HTTPQNoProxy.isEmpty() || !FSettings.FTPQNoProxy.isEmpty()) {
        const QString server = TUrl(FUrl).Server;
        SetHTTPProxy(server);
        SetFTPProxy(server);
    }
    if (Params.HTTPProxyEnabled) {
        FSettings.EnableHTTPproxy = true;
        FSettings.HTTPproxySite = Params.HTTPProxyServer;
        FSettings.HTTPpuser = Params.HTTPProxyUser;
        FSettings.HTTPppassword = Params.HTTPProxyPassword;
        FSettings.HTTPproxyPort = Params.HTTPProxyPort;
    }
    if (Params.FTPProxyEnabled) {
        FSettings.EnableFTPproxy = true;
        FSettings.FTPproxySite = Params.FTPProxyServer;
        FSettings.FTPpuser = Params.FTPProxyUser;
        FSettings.FTPppassword = Params.FTPProxyPassword;
        FSettings.FTPproxyPort = Params.FTPProxyPort;
        FSettings.FtpProxyKind = FtpProxyKindOf(Params.FTPProxyType, FDoUpload);
    }
}

void TTransferRunner::StartDownload(int tag)
{
    if (tag != FTag)
        return;
    UseHttp = UseFtp = false;
    // The URL stays as stored: its escapes are what the server is asked for.
    TgvHTTP &http = *httpcli;

    const QString ftpScheme = FtpScheme(FUrl);
    const bool viaProxy = [&] {
        if (!ftpScheme.isEmpty())
            return !FSettings.FTPproxySite.isEmpty() && FSettings.EnableFTPproxy && FSettings.FtpProxyKind == TFtpProxyKind::HttpStyle;
        return !FSettings.HTTPproxySite.isEmpty() && FSettings.EnableHTTPproxy;
    }();
    if (viaProxy && !ftpScheme.isEmpty() && ftpScheme != QLatin1String("ftp")) {
        // The HTTP-style proxy fetches the file itself: the TLS asked for would end at the proxy.
        GiveUp(QStringLiteral("An ") + ftpScheme + QStringLiteral(":// URL cannot go through the HTTP style FTP proxy: "
                                                                   "the proxy would fetch it without TLS"));
        return;
    }
    const bool https = StartsWithNoCase(FUrl, "https://");
    if (!StartsWithNoCase(FUrl, "http://") && !https && !(ftpScheme == QLatin1String("ftp") && viaProxy)) {
        Ftp().Prepare(FSettings, true, Params.Recurse);
        UseFtp = true;
        DownloadTimer();
        Download.start();
        return;
    }

    http.SetTimeOutTransaction(0);
    http.SetTimeOutConnect(FSettings.ConTimeout);
    http.SetConnectionPool(Owner()->HttpConnections());
    http.SetUrl(FUrl);
    http.Localfile = FLocalfile;
    http.TrustFile = FSettings.TrustFile;
    if (viaProxy && https) {
        // TLS goes end to end: the proxy only relays the tunnel.
        http.AddrIsProxy = false;
        http.ProxyUsername = FSettings.HTTPpuser;
        http.ProxyPassword = FSettings.HTTPppassword;
        http.UseTunnel(FSettings.HTTPproxySite, quint16(FSettings.HTTPproxyPort));
    } else if (viaProxy) {
        const bool ftp = StartsWithNoCase(FUrl, "ftp://");
        const QString user = http.Username, password = http.Password;
        // No user information in the request-target: the credentials go in Authorization.
        http.Document = QLatin1Char('/') + UrlWithoutUserInfo(FUrl.left(FUrl.indexOf(QLatin1Char('#'))));
        http.Username.clear();
        http.Password.clear();
        http.SetServer(ftp ? FSettings.FTPproxySite : FSettings.HTTPproxySite);
        http.SetPort(quint16(ftp ? FSettings.FTPproxyPort : FSettings.HTTPproxyPort));
        if (!user.isEmpty() && !password.isEmpty()) {
            http.Username = user;
            http.Password = password;
        }
        http.AddrIsProxy = true;
        http.ProxyUsername = ftp ? FSettings.FTPpuser : FSettings.HTTPpuser;
        http.ProxyPassword = ftp ? FSettings.FTPppassword : FSettings.HTTPppassword;
    } else {
        http.AddrIsProxy = false;
    }
    http.SetTimeOutTransaction(FSettings.GetDataTimeout);
    http.Resume = true;
    if (ftpjob)
        ftpjob->StopResponseTimer();
    UseHttp = true;

    DownloadTimer();
    Download.start();
}

void TTransferRunner::DownloadTimer()
{
    if (FRedirectPending) {
        FRedirectPending = false;
        StartDownload(FTag);
        return;
    }
    if (WaitingForDialup())
        return;
    if (UseHttp && !httpcli->Busy())
        StartHttpAttempt();
    if (UseFtp && !ftpjob->Active())
        FtpAttempt();
}

bool TTransferRunner::WaitingForDialup()
{
    if (Owner()->DialupOnline())
        return false;
    if (FStatus.isEmpty() || FStatus.last() != kWaitingForDialup) {
        AddLogLine(kWaitingForDialup);
        Queue(TLogKind::JobNormal, kWaitingForDialup);
    }
    Owner()->ChangeState(FTag, TTransferReport::DialupWait);
    return true;
}

void TTransferRunner::StartHttpAttempt()
{
    const QString server = httpcli->Server();
    AddLogLine(QStringLiteral("Connecting to ") + server);
    Queue(TLogKind::JobInformation, QStringLiteral("Connecting to ") + server);
    Owner()->ChangeState(FTag, TTransferReport::Connecting);
    ApplyIdentity();
    // The client compares the overlap with the file instead of writing over it.
    const qint64 size = FStartOver ? 0 : LocalSize(FLocalfile);
    FStartOver = false;
    httpcli->Get(qMax<qint64>(size - kResumeOverlap, 0));
}

void TTransferRunner::ApplyIdentity()
{
    const TUrlIdentity identity = TVelUrls().Read(FQueuedUrl).value_or(TUrlIdentity());
    httpcli->SetUserAgent(TVelUrls::UserAgent(identity.IdHTTP, identity.CustomId, FSettings.UserAgent));
    httpcli->SetReferer(TVelUrls::Referer(identity.Referrer, identity.Custom_Ref));
}

void TTransferRunner::FtpAttempt()
{
    Owner()->ChangeState(FTag, TTransferReport::Connecting);
    ApplyIntervals();
    ftpjob->Attempt();
}

void TTransferRunner::UploadTimer()
{
    if (WaitingForDialup())
        return;
    if (!ftpjob->Active())
        FtpAttempt();
}

void TTransferRunner::CPSeventTimer()
{
    ++ElapsedSeconds;
    FProgressQueued = false;   // this report carries the latest figures
    FOwner->ChangeDone(FTag, pb.Percent(), pb.Progress, pb.Progress / ElapsedSeconds);
}

void TTransferRunner::HttpInfo(const QByteArray &msg, TInfotype info)
{
    switch (info) {
    case itData:
        Data(msg.size(), false);
        break;
    case itConnected:
        ElapsedSeconds = 0;
        AddLogLine(QStringLiteral("Connected to ") + httpcli->AddressText()
                   + (httpcli->Reused() ? QStringLiteral(" (connection kept open from an earlier download)") : QString()));
        AddLogLine(QStringLiteral("Connected, setting up download"));
        Queue(TLogKind::JobInformation, QStringLiteral("Connected to server"));
        Owner()->ChangeState(FTag, FCanresume ? TTransferReport::ConnectedResumable : TTransferReport::Connected);
        break;
    case itRequest:
        CPSevent.start();
        AddLogLine(MaskCredentials(msg));
        FOwner->IncDataTrCounter(msg.size());
        break;
    case itDisconnected:
        BetweenAttempts(QStringLiteral("Disconnected from remote server"), TLogKind::JobInformation, QStringLiteral("Disconnected from server"));
        break;
    case itTimeOut:
        BetweenAttempts(QStringLiteral("GetData timeout"), TLogKind::JobError,
                        QStringLiteral("Timed out waiting for valid response from remote server"));
        break;
    case itResolved:
    case itResolving:
        break;
    }
}

void TTransferRunner::BetweenAttempts(const QString &logText, TLogKind kind, const QString &queueText)
{
    AddLogLine(logText);
    Queue(kind, queueText);
    AttemptEnded(FCanresume);
}

// The progress of the ended attempt is gone; the last speed report counts its final second.
void TTransferRunner::AttemptEnded(bool canResume)
{
    CPSevent.stop();
    pb.Progress = 0;
    CPSeventTimer();
    ElapsedSeconds = 0;
    pb.Max = 0;
    Owner()->ChangeDone(FTag, 0, 0, 0);
    Owner()->ChangeState(FTag, canResume ? TTransferReport::ConnectedResumable : TTransferReport::Connected);
    ReportRetry();
}

// The attempt timer was just restarted by the log line of the ended attempt: the next attempt
// follows one interval from now.
void TTransferRunner::ReportRetry()
{
    const TLazyTimer &attempts = FDoUpload ? Upload : Download;
    Owner()->ChangeRetry(FTag, attempts.isActive() ? FSettings.Conpause : -1);
}

void TTransferRunner::HttpHeader(const QStringList &head, bool supportResume, qint64 remoteSize, bool &cont,
                              THttpHeadType f, const std::optional<QDateTime> &remoteDate)
{
    AddLogLine(QStringLiteral("Receiving remote response"));
    Queue(TLogKind::JobInformation, QStringLiteral("Request sent, receiving response"));
    Queue(f == hhOk ? TLogKind::JobNormal : TLogKind::JobError, head.value(0));
    for (const QString &line : head)
        AddLogLine(line);

    switch (f) {
    case hhOk: {
        FRedirectsInRow = 0;
        FRefusals = 0;
        const THttpResponseHead &answer = httpcli->Head();
        const qint64 total = answer.Partial ? answer.RangeTotal : remoteSize;
        if (FRemoteTotal >= 0 && total >= 0 && total != FRemoteTotal) {
            // Another file now: the next attempt starts from byte 0, where the comparison with
            // what is on disk tells whether any of it may stay.
            const QString text = QStringLiteral("Remote file size changed from %1 to %2 bytes, starting again")
                                     .arg(FRemoteTotal)
                                     .arg(total);
            AddLogLine(text);
            Queue(TLogKind::JobError, text);
            FRemoteTotal = -1;
            FStartOver = true;
            return;
        }
        FRemoteTotal = total;
        cont = true;
        pb.Min = 0;
        pb.Max = remoteSize < 0 ? 2147483647 : remoteSize;
        pb.Progress = 0;
        FCanresume = supportResume;
        Owner()->ChangeOffset(FTag, answer.Partial ? qMax<qint64>(answer.RangeFirst, 0) : 0);
        Owner()->ChangeSize(FTag, remoteSize);
        if (remoteSize == 0) {
            cont = false;
            if (LocalSize(FLocalfile) > 0)
                LocalFileDiffers();   // an empty remote file is not the one on disk
            else
                NothingToDo();
            return;
        }
        Owner()->ChangeDate(FTag, RemoteDateText(remoteDate));
        Owner()->ChangeState(FTag, supportResume ? TTransferReport::Resuming : TTransferReport::Transferring);
        AddLogLine(supportResume ? QStringLiteral("Remote server can resume broken downloads, receiving data")
                                 : QStringLiteral("Remote server can not resume broken downloads, downloading file from the beginning"));
        Queue(TLogKind::JobNormal, QStringLiteral("File information received, starting download"));
        return;
    }
    case hhMovedPermanently:
    case hhMovedTemporarily: {
        cont = false;
        const QString location = ResolveLocation(FUrl, httpcli->Head().Location);
        if (location.isEmpty()) {
            const QString text = QStringLiteral("Redirect without a Location, trying again later");
            AddLogLine(text);
            Queue(TLogKind::JobError, text);
            return;
        }
        FollowRedirect(location);
        return;
    }
    default: {
        cont = false;
        const THttpResponseHead &answer = httpcli->Head();
        const qint64 local = LocalSize(FLocalfile);
        if (answer.StatusCode == 416 && answer.RangeTotal >= 0 && local >= 0) {
            // The whole remote file is shorter than the local one: not the file on disk.
            if (answer.RangeTotal < local) {
                LocalFileDiffers();
                return;
            }
            // An empty local file asked for from its start: the remote one is empty too.
            if (answer.RangeTotal == local) {
                NothingToDo();
                return;
            }
        }
        const int code = answer.StatusCode;
        if (code >= 400 && code < 500 && code != 408 && code != 429)
            CountRefusal(head.value(0));
        return;
    }
    }
}

void TTransferRunner::NothingToDo()
{
    httpcli->Abort();
    AddLogLine(kNothingToDo);
    // An empty remote file is still a file; made only where nothing is, not through a link.
    QFile(FLocalfile).open(QIODevice::WriteOnly | QIODevice::NewOnly);
    HttpDone(0);
}

// The bytes on disk are not the start of the remote file. A file this job wrote is started
// again; a file that was there before is left as it is and the download takes a free name.
void TTransferRunner::LocalFileDiffers()
{
    FRemoteTotal = -1;
    if (FOwnFile) {
        const QString text = QStringLiteral("Remote file changed, downloading it again from the start");
        AddLogLine(text);
        Queue(TLogKind::JobNormal, text);
        QFile::remove(FLocalfile);
        return;
    }
    const QString next = FreeSiblingName(FLocalfile);
    const QString text = QStringLiteral("A different file named %1 is already there; saving as %2")
                             .arg(QFileInfo(FLocalfile).fileName(), QFileInfo(next).fileName());
    AddLogLine(text);
    Queue(TLogKind::JobNormal, text);
    FLocalfile = next;
    httpcli->Localfile = next;
    FOwnFile = true;
    Owner()->ChangeFileName(FTag, QFileInfo(next).fileName());
}

// Counts an answer that refuses the file itself; true when the job gave up on it.
bool TTransferRunner::CountRefusal(const QString &answer)
{
    if (FSettings.GiveUpAfter <= 0 || ++FRefusals < FSettings.GiveUpAfter)
        return false;
    GiveUp(QStringLiteral("Giving up after %1 refused attempts: %2").arg(FRefusals).arg(answer));
    return true;
}

void TTransferRunner::GiveUp(const QString &reason, TTransferFailure kind)
{
    if (httpcli)
        httpcli->Abort();   // ends the request without a "between attempts" report
    if (ftpjob)
        ftpjob->Disconnect();
    StopAllTimers();
    UseHttp = UseFtp = false;
    FRedirectPending = false;
    AddLogLine(reason);
    Queue(TLogKind::JobError, reason);
    Owner()->ChangeState(FTag, TTransferReport::Error);
    Owner()->TransferFailed(FTag, reason, kind);
}

void TTransferRunner::FollowRedirect(const QString &location)
{
    // A server may only send the job on to another web address: never to a local file or
    // another protocol, and from https not into the clear unless the user allows it.
    const bool toHttps = StartsWithNoCase(location, "https://");
    if (!toHttps && !StartsWithNoCase(location, "http://")) {
        GiveUp(QStringLiteral("Redirect to %1 not followed: only http and https addresses are")
                   .arg(MaskUrlPasswords(location)));
        return;
    }
    if (!toHttps && StartsWithNoCase(FUrl, "https://") && !FSettings.AllowHttpsToHttp) {
        GiveUp(QStringLiteral("Redirect from https to %1 not followed: the download would go unencrypted "
                              "(\"Allow redirects from HTTPS to HTTP\" is off)")
                   .arg(MaskUrlPasswords(location)));
        return;
    }
    if (FRedirectsInRow >= kMaxRedirects) {
        GiveUp(QStringLiteral("Too many redirects (%1), the last one to %2").arg(kMaxRedirects).arg(location));
        return;
    }
    Owner()->ChangeUrl(FTag, location);
    FUrl = location;
    // The file follows the job's new name, as the queue shows it, so a later resume finds it.
    Download.stop();
    httpcli->Abort();
    const QString renamed = QDir(QFileInfo(FLocalfile).path()).filePath(UrlFileName(location));
    if (renamed != FLocalfile)
        FOwnFile = !QFileInfo::exists(renamed);
    FLocalfile = renamed;
    FRemoteTotal = -1;
    CPSevent.stop();
    if (++FRedirectsInRow <= kImmediateRedirects) {
        StartDownload(FTag);
        return;
    }
    // A long chain or a loop: the next request waits for the attempt timer like any retry.
    FRedirectPending = true;
    Download.start();
}

void TTransferRunner::HttpError(const QString &errmsg, TerrType err)
{
    // A file that cannot be written, with no other directory left, would fail the same way at
    // every attempt (a name too long, a link at the name): the job ends and frees its slot.
    if (err == etLocalFile && !TryAlternateDirectory()) {
        GiveUp(errmsg, TTransferFailure::LocalFile);
        return;
    }
    AddLogLine(errmsg);
    Queue(TLogKind::JobError, errmsg);
    if (err == etLocalDiffers) {
        LocalFileDiffers();
    } else if (err == etBadResponse) {
        FRemoteTotal = -1;
        FStartOver = true;
    }
    ReportRetry();   // a refused or failed connection: the attempt timer tries again
}

bool TTransferRunner::TryAlternateDirectory()
{
    if (FDoUpload)
        return false;
    TAltDirs dirs;
    dirs.Load();
    const QString current = QFileInfo(FLocalfile).path();
    const QString next = dirs.NextDirectory(VelPaths::WithSlash(current));
    if (next.isEmpty() || !QDir().mkpath(next))
        return false;
    const QString target = next + QFileInfo(FLocalfile).fileName();
    // What was written so far goes along, so the next attempt resumes it.
    if (QFile::exists(FLocalfile) && !QFile::rename(FLocalfile, target) && QFile::copy(FLocalfile, target))
        QFile::remove(FLocalfile);
    httpcli->Abort();   // a short write leaves the client busy; the next attempt starts afresh
    FLocalfile = target;
    httpcli->Localfile = target;
    const QString text = QStringLiteral("Unable to write to ") + current + QStringLiteral(", continuing in ") + next;
    AddLogLine(text);
    Queue(TLogKind::JobNormal, text);
    Owner()->ChangeDestDir(FTag, next);
    return true;
}

void TTransferRunner::HttpDone(qint64 received)
{
    AddLogLine(QStringLiteral("Transfer done, ") + QString::number(received) + QStringLiteral(" bytes received"));
    ReportDone();
}

void TTransferRunner::ReportDone()
{
    Download.stop();
    CPSevent.stop();
    UseHttp = UseFtp = false;
    Owner()->TransferDone(FTag);
}

void TTransferRunner::Close()
{
    CPSevent.stop();
    Download.stop();
    Upload.stop();
    UseHttp = UseFtp = false;
    if (httpcli->Busy())
        httpcli->Abort();
    if (ftpjob)
        ftpjob->Close();
    Owner()->ChangeDone(FTag, 0, 0, 0);
}

void TTransferRunner::AddLogLine(const QString &text)
{
    for (TLazyTimer *timer : {&Download, &Upload})
        if (timer->isActive())
            timer->start();
    Owner()->JobLogLine(FTag, text);
    FStatus.append(text);
    // "No limit" still keeps a ring: a server that talks without end must not fill the memory.
    const qsizetype most = FSettings.Loglines > 0 ? FSettings.Loglines : kMostLogLines;
    while (FStatus.size() > most)
        FStatus.removeFirst();
}

void TTransferRunner::Queue(TLogKind kind, const QString &message)
{
    Owner()->JobLine(FTag, kind, message);
}

void TTransferRunner::StopAllTimers()
{
    StopAttempts();
    if (ftpjob)
        ftpjob->StopResponseTimer();
}

// ---- what the FTP side reports ----

void TTransferRunner::State(TTransferReport code)
{
    Owner()->ChangeState(FTag, code);
}

void TTransferRunner::Traffic(qint64 bytes, bool sent)
{
    if (sent)
        FOwner->IncDataTrCounter(bytes);
    else
        FOwner->IncDataRecvCounter(bytes);
}

// Every block is counted at once; the owner hears the progress once per pass of the event loop,
// after the blocks one socket read brought, so a fast stream costs no report per block.
void TTransferRunner::Data(qint64 bytes, bool sent)
{
    Traffic(bytes, sent);
    pb.SetProgress(pb.Progress + bytes);
    if (FProgressQueued)
        return;
    FProgressQueued = true;
    ProgressDue.start(0);   // a timer, not a posted call: no wake-up write per read
    if (!CPSevent.isActive())
        CPSevent.start();
}

void TTransferRunner::FlushProgress()
{
    if (std::exchange(FProgressQueued, false))
        FOwner->ChangeDone(FTag, pb.Percent(), pb.Progress, ElapsedSeconds > 0 ? pb.Progress / ElapsedSeconds : 0);
}

// Any other report follows the progress that came before it.
TTransferOwner *TTransferRunner::Owner()
{
    FlushProgress();
    return FOwner;
}

void TTransferRunner::Size(qint64 max, bool report)
{
    pb.Min = 0;
    pb.Max = max;
    pb.Progress = 0;
    if (report)
        Owner()->ChangeSize(FTag, max);
}

void TTransferRunner::Offset(qint64 offset)
{
    Owner()->ChangeOffset(FTag, offset);
}

void TTransferRunner::ProgressCleared()
{
    Owner()->ChangeDone(FTag, 0, 0, 0);
}

void TTransferRunner::Date(const QString &text)
{
    Owner()->ChangeDate(FTag, text);
}

void TTransferRunner::RetryLater()
{
    UseFtp = true;
    Download.start();
}

void TTransferRunner::StopAttempts()
{
    for (TLazyTimer *timer : {&CPSevent, &Download, &Upload})
        timer->stop();
}

void TTransferRunner::ListedUrl(const QString &url, const QString &dir)
{
    Owner()->AddListedUrl(Params, url, dir);
}

void TTransferRunner::SetLocalFile(const QString &path, bool renamed)
{
    FLocalfile = path;
    if (renamed)
        Owner()->ChangeFileName(FTag, QFileInfo(path).fileName());
}

// ---- uploads ----

void TTransferRunner::StartUpload(int tag)
{
    if (tag != FTag)
        return;
    UseHttp = UseFtp = false;
    if (!FtpScheme(FUrl).isEmpty() && !FSettings.FTPproxySite.isEmpty()
        && FSettings.EnableFTPproxy && FSettings.FtpProxyKind == TFtpProxyKind::HttpStyle) {
        AddLogLine(QStringLiteral("Upload is not supported, when Queue FTP proxy is set to HTTP style"));
        AddLogLine(QStringLiteral("Disabling proxy for this upload ..."));
        Owner()->ChangeState(FTag, TTransferReport::Error);
        FSettings.EnableFTPproxy = false;
    }
    TFtpJob &ftp = Ftp();
    ftp.Prepare(FSettings, false, Params.Recurse);
    UseFtp = true;
    if (!ftp.PrepareUpload(FResume)) {
        AddLogLine(QStringLiteral("Nothing to do"));
        ReportDone();
        return;
    }
    UploadTimer();
    Download.stop();
    Upload.start();
}
