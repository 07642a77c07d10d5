/*
 * Keeps the ordered job list and its side indexes in step: FUrls counts jobs per URL, FFolders
 * counts jobs per folder prefix, FBusyRows counts rows holding a download slot, and
 * FTagRows/FUrlRows remember where a tag or URL was last found. Only Append, Modify, Remove and
 * RemoveRows change rows, and each adjusts the indexes before emitting its signal. Downloads enter
 * through Addurl and uploads through UploadItem and AddUpload. LoadQueue replays a session file
 * through those same paths with FLoading set, which caches directory listings and silences
 * Addurl's log line. SaveQueue writes the session atomically with a backup, and CheckControlFile
 * removes control-file entries only after a session holding them is saved.
 */
#include "queue/queue.h"

#include "net/url.h"
#include "options/inifile.h"
#include "options/settingkeys.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/descfile.h"
#include "queue/sessionline.h"
#include "queue/urllist.h"
#include "transfer/transferowner.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QLocale>
#include <QSaveFile>
#include <unistd.h>

namespace {
// The system locale is fetched once and reused on every call, so dates follow the user's short
// format.
QString DateText(const QDateTime &time)
{
    static const QLocale locale = QLocale::system();
    return locale.toString(time, QLocale::ShortFormat);
}


// "The same name with the extension .bak".
QString BackupName(const QString &fileName)
{
    // Only the last dot of the bare file name counts, so dots in directory names are ignored:
    // "/s/queue.vel" gives "/s/queue.bak", "/s/x.tar.gz" gives "/s/x.tar.bak", and "/s/queue"
    // gives "/s/queue.bak".
    const QFileInfo info(fileName);
    QString name = info.fileName();
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    return info.path() + QLatin1Char('/') + name + QLatin1String(".bak");
}

// Backslashes become slashes, so "C:\dl\x" becomes "C:/dl/x". The parameter is taken by value, so
// the caller's string is not changed.
QString LocalPath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

TQueue::TQueue(TIniFile *settings, QObject *parent) : QObject(parent), FSettings(settings) {}

// Busy is sampled before and after the change, so FBusyRows moves by -1, 0 or +1. The URL and
// folder counts move only when the URL itself changed. row is not range-checked here.
void TQueue::Modify(int row, const std::function<void(QueueItem &)> &change)
{
    QueueItem &item = *FItems[size_t(row)];
    const QString oldUrl = item.URL;
    const bool busy = Busy(item);
    change(item);
    FBusyRows += int(Busy(item)) - int(busy);
    if (item.URL != oldUrl) {
        IndexUrl(oldUrl, -1);
        IndexUrl(item.URL, +1);
    }
    emit OnItemChanged(row);
}

void TQueue::Remove(int row)
{
    // The indexes are updated from the row while it still exists. The erase then frees the job
    // through its unique_ptr.
    IndexUrl(FItems[size_t(row)]->URL, -1);
    FBusyRows -= int(Busy(*FItems[size_t(row)]));
    FItems.erase(FItems.begin() + row);
    emit OnItemsRemoved(row, 1);
}

void TQueue::RemoveRows(QList<int> rows)
{
    // Sorting and dropping repeats first means a row listed twice is not unindexed twice.
    // Discarding out-of-range rows keeps the FItems accesses below in bounds.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= Count(); });
    // Runs of neighbouring rows go at once, from the bottom up so the rows above keep their numbers.
    for (qsizetype end = rows.size(); end > 0;) {
        // Example with rows {2,3,4,7}: the first pass takes 7 alone (first 7, count 1). The second
        // walks start back from 4 to 2 (first 2, count 3). That gives two erase calls and two
        // signals.
        qsizetype start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        const int first = rows[start], count = int(end - start);
        for (int row = first; row < first + count; ++row) {
            IndexUrl(FItems[size_t(row)]->URL, -1);
            FBusyRows -= int(Busy(*FItems[size_t(row)]));
        }
        FItems.erase(FItems.begin() + first, FItems.begin() + first + count);
        emit OnItemsRemoved(first, count);
        end = start;
    }
}

int TQueue::Append(QueueItem item)
{
    // Indexed before the push. The signal comes after it, so observers can already read the new
    // last row, which is also returned.
    IndexUrl(item.URL, +1);
    FBusyRows += int(Busy(item));
    FItems.push_back(std::make_unique<QueueItem>(std::move(item)));
    emit OnItemAdded(Count() - 1);
    return Count() - 1;
}

void TQueue::IndexUrl(const QString &url, int delta)
{
    // operator[] inserts a zero count for an unseen URL. A count that drops to zero or below is
    // removed at once, together with the URL's cached row in FUrlRows.
    int &count = FUrls[url];
    count += delta;
    if (count <= 0) {
        FUrls.remove(url);
        FUrlRows.remove(url);
    }
    const QString folder = FolderOf(url);
    int &jobs = FFolders[folder];
    jobs += delta;
    if (jobs <= 0)
        FFolders.remove(folder);
}

QFileInfo TQueue::LocalFile(const QString &dir, const QString &name)
{
    // Outside a load the directory is made and the file is looked up directly. dir must end with a
    // slash, because the name is simply appended.
    if (!FLoading) {
        QDir().mkpath(dir);
        return QFileInfo(dir + name);
    }
    // A session holds many jobs per directory: make and list each once instead of asking for every file.
    auto listing = FLoadDirs.find(dir);
    // A directory is listed once per load and kept until LoadQueue clears FLoadDirs, so files
    // created meanwhile are not seen. A name missing from the listing yields a default QFileInfo,
    // whose exists() is false.
    if (listing == FLoadDirs.end()) {
        QDir().mkpath(dir);
        QHash<QString, QFileInfo> files;
        const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QFileInfo &info : QDir(dir).entryInfoList(filter, QDir::Unsorted))
            files.insert(info.fileName(), info);
        listing = FLoadDirs.insert(dir, files);
    }
    return listing->value(name);
}

int TQueue::Addurl(const TransferParams *form, const QString &url, const QString &destDir,
                   const QString &description, bool addToHistory)
{
    // every download comes in through here: the session, the control file, lists, dialogs, links
    if (UrlTooLong(url)) {
        Addline(TLogKind::Error, UrlTooLongText(url));
        return -1;
    }
    if (IsInQueue(url))
        return -1;
    QString text = url;
    if (const qsizetype empty = text.indexOf(QLatin1String("//:@")); empty >= 0)
        text.remove(empty + 2, 2);
    // Without ":@" the URL may be one that is queued already.
    if (text != url && IsInQueue(text))
        return -1;
    QString desc = description;
    // Carriage returns and line feeds are dropped, and character 7 is turned into a space.
    desc.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QChar(7), QLatin1Char(' '));
    // Set before the checks below, so even a URL that is then refused counts as queue activity.
    FQueueActivity = true;
    // Only HTTP and HTTPS (in any letter case) and the schemes FtpScheme recognizes are accepted.
    if (!text.startsWith(QLatin1String("HTTP://"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("HTTPS://"), Qt::CaseInsensitive) && FtpScheme(text).isEmpty()) {
        Addline(TLogKind::Error, QStringLiteral("Error: ") + MaskUrlPasswords(text) + QStringLiteral(" protocol type not supported"));
        return -1;
    }
    if (text.size() <= 10) {
        Addline(TLogKind::Error, QStringLiteral("Error: ") + MaskUrlPasswords(text) + QStringLiteral(" is empty, no server ?"));
        return -1;
    }

    QString dir = LocalPath(destDir);
    // Trailing slashes collapse to exactly one: "/dl///" becomes "/dl/", a lone "/" stays "/", and
    // an empty directory becomes "/".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (!dir.endsWith(QLatin1Char('/')))
        dir.append(QLatin1Char('/'));

    QueueItem item;
    item.FileName = UrlFileName(text);
    const QFileInfo local = LocalFile(dir, item.FileName);
    const bool exists = local.exists();
    if (exists)
        item.Progress.Have = local.size();
    item.Date = exists ? DateText(local.lastModified()) : QStringLiteral("\?\?/\?\?/\?\?");
    item.DestDir = dir;
    item.URL = text;
    item.Description = desc;
    if (form) {
        TransferParams &p = item.Params;
        // The form is copied, the six proxy strings pass through TransferParams::Short, and both
        // reserved fields are zeroed before the item is stored.
        p = *form;
        for (QString *s : {&p.HTTPProxyServer, &p.HTTPProxyUser, &p.HTTPProxyPassword,
                           &p.FTPProxyServer, &p.FTPProxyUser, &p.FTPProxyPassword})
            *s = TransferParams::Short(*s);
        p.Reserved1 = p.Reserved2 = 0;
    }
    const int row = Append(std::move(item));
    // Each session line would otherwise log an add, so nothing is logged while loading.
    if (!FLoading)
        Addline(TLogKind::Normal, QStringLiteral("Adding url ") + MaskUrlPasswords(text));
    if (addToHistory)
        AddToHistory(text);
    return row;
}

void TQueue::AddToHistory(const QString &url)
{
    if (!FSettings)
        return;
    // Newest first. A URL already listed keeps its place instead of moving up. The list is cut to
    // 40 entries and written to disk at once.
    const QString section = QStringLiteral("added urls");
    QStringList urls = FSettings->ReadList(section);
    if (!urls.contains(url))
        urls.prepend(url);
    while (urls.size() > 40)
        urls.removeLast();
    FSettings->WriteList(section, urls);
    FSettings->UpdateFile();
}

TQueue::TUploadServer TQueue::UploadServer(const QString &url)
{
    const TUrl parsed(url);
    const QString scheme = FtpScheme(url);
    const bool plain = scheme.isEmpty() || scheme == QLatin1String("ftp");
    return {plain ? parsed.Server : scheme + QStringLiteral("://") + parsed.Server,
            parsed.Port == 80 ? FtpDefaultPort(scheme) : parsed.Port};
}

QString TQueue::UploadUrl(const QString &server, const QString &user, const QString &password, int port,
                          const QString &remoteDir) const
{
    // The server may carry its scheme ("ftpes://host"); the port shows unless it is the scheme's own.
    QString scheme = FtpScheme(server);
    QString text = scheme.isEmpty() ? server : server.mid(scheme.size() + 3);
    if (scheme.isEmpty())
        scheme = QStringLiteral("ftp");
    // Only a port that differs from the scheme's default is written out, as "host:port" before
    // remoteDir.
    if (port != FtpDefaultPort(scheme))
        text += QLatin1Char(':') + QString::number(port);
    text += remoteDir;
    if (!user.isEmpty() && !password.isEmpty() && user != QLatin1String("anonymous") && password != FAnonymousPassword)
        text.prepend(user + QLatin1Char(':') + password + QLatin1Char('@'));
    return scheme + QStringLiteral("://") + text;
}

std::optional<QueueItem> TQueue::UploadItem(const QString &server, const QString &user, const QString &password,
                                            int port, const QString &localPath, const QString &remoteDir,
                                            bool isDirectory, bool resume)
{
    QueueItem item;
    item.URL = UploadUrl(server, user, password, port, remoteDir);
    // The same length checks as Addurl, but nothing here logs an add.
    if (UrlTooLong(item.URL)) {
        Addline(TLogKind::Error, UrlTooLongText(item.URL));
        return std::nullopt;
    }
    if (item.URL.size() <= 10) {
        Addline(TLogKind::Error, QStringLiteral("Error: ") + MaskUrlPasswords(item.URL) + QStringLiteral(" is empty, no server ?"));
        return std::nullopt;
    }
    QString path = LocalPath(localPath);
    qint64 total = 0;
    // A single file stores its full local path as FileName and its size as the total.
    if (!isDirectory) {
        const QFileInfo file(path);
        if (!file.exists()) {
            Addline(TLogKind::Error, QStringLiteral("Local file(s) not found"));
            return std::nullopt;
        }
        total = file.size();
        item.FileName = path;
        item.Date = DateText(file.lastModified());
        item.Kind = QueueItem::UploadFile;
    } else {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.endsWith(QLatin1Char('/')))
            path.append(QLatin1Char('/'));
        const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files)
            total += file.size();
        item.FileName = path + QStringLiteral("*.*");
        item.Date = QString::number(files.size()) + QStringLiteral(" file(s)");
        item.Kind = QueueItem::UploadDir;
    }
    // The resume choice travels on FileName as TSessionLine's no-resume mark.
    if (!resume)
        item.FileName += TSessionLine::NoResumeMark();
    // For uploads, Whole is the total bytes to send, and DestDir holds the remote directory.
    item.Progress.Whole = total;
    item.DestDir = remoteDir;
    return item;
}

int TQueue::AddUpload(const TransferParams *form, const QString &server, const QString &user,
                      const QString &password, int port, const QString &localPath, const QString &remoteDir,
                      bool isDirectory, bool resume)
{
    // Unlike Addurl there is no duplicate-URL check, so several uploads may share a URL. The add
    // is logged even while a session loads.
    FQueueActivity = true;
    std::optional<QueueItem> item = UploadItem(server, user, password, port, localPath, remoteDir, isDirectory, resume);
    if (!item)
        return -1;
    // form reaches the job only through SetFtpProxy.
    if (form)
        item->Params.SetFtpProxy(*form);
    const QString url = item->URL;
    const int row = Append(std::move(*item));
    Addline(TLogKind::Information, QStringLiteral("Adding url ") + MaskUrlPasswords(url));
    return row;
}

int TQueue::AddDownload(const TransferParams *form, const QString &url, const QString &destDir,
                        const QString &description, bool addToHistory)
{
    const int row = Addurl(form, url, destDir, description, addToHistory);
    // ModifyDesc runs even when Addurl returned -1 for a duplicate or refused URL, as long as the
    // URL is not too long. It is given the raw url, not the ":@"-stripped text.
    if (!UrlTooLong(url))
        ModifyDesc(UrlFileName(url), destDir, description, url);
    return row;
}

bool TQueue::EditDownload(const TransferParams &form, const QString &url, const QString &destDir,
                          const QString &description, int index)
{
    if (index < 0 || index >= Count())
        return false;
    if (UrlTooLong(url)) {
        Addline(TLogKind::Error, UrlTooLongText(url));
        return false;
    }
    // The state is read before OnStopTransfer, because slots connected to that signal may rewrite
    // the row.
    const QueueItem::TState state = Item(index).State;
    if (Item(index).TransferTag != -1)
        emit OnStopTransfer(index);
    QString dir = destDir;
    // Only one trailing slash is removed here, unlike Addurl's loop; WithSlash adds one back for
    // DestDir.
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // On failure the row is left unchanged, but a running transfer has already been told to stop.
    if (!QDir().mkpath(dir)) {
        Addline(TLogKind::Fatal, QStringLiteral("Unable to edit url: cannot create directory ") + dir);
        return false;
    }
    const QString fileName = UrlFileName(url);
    TransferParams params = form;
    for (QString *s : {&params.HTTPProxyServer, &params.HTTPProxyUser, &params.HTTPProxyPassword,
                       &params.FTPProxyServer, &params.FTPProxyUser, &params.FTPProxyPassword})
        *s = TransferParams::Short(*s);
    // Modify moves the URL and folder counts when the URL changed. No duplicate check is made
    // against the new URL.
    Modify(index, [&](QueueItem &item) {
        item.URL = url;
        item.DestDir = VelPaths::WithSlash(dir);
        item.FileName = fileName;
        item.Description = description;
        item.Params = params;
        item.State = state == QueueItem::Paused ? QueueItem::Paused : QueueItem::Waiting;
    });
    ModifyDesc(fileName, VelPaths::WithSlash(dir), description, url);
    return true;
}

bool TQueue::EditUpload(const QString &server, const QString &user, const QString &password, int port,
                        const QString &localPath, const QString &remoteDir, bool isDirectory, bool resume,
                        int index)
{
    if (index < 0 || index >= Count())
        return false;
    std::optional<QueueItem> edited = UploadItem(server, user, password, port, localPath, remoteDir, isDirectory, resume);
    if (!edited)
        return false;
    // Stopped before the row loses its transfer tag, so no transfer keeps running unseen.
    if (Item(index).TransferTag != -1)
        emit OnStopTransfer(index);
    Modify(index, [&edited](QueueItem &item) {
        // The new item takes over the old row's State and Params before replacing it, so only the
        // location, size and date fields change.
        edited->State = item.State;
        edited->Params = item.Params;
        item = std::move(*edited);
    });
    return true;
}

namespace {
// Rows only shift by the few removed or moved since the last lookup: search outwards from where
// a job was found last, so a lookup costs the same in a queue of any length.
template <typename TMatch>
int SearchOutwards(int count, int hint, const TMatch &matches)
{
    // Example with count 10 and hint 4: rows are tried 4, 5, 3, 6, 2, 7 and so on, so a job that
    // moved by one row is found in the first two steps. With count 0 the hint clamps to 0 and
    // every candidate fails the range check.
    hint = std::clamp(hint, 0, std::max(0, count - 1));
    for (int step = 0; step <= count; ++step) {
        for (const int row : {hint - step, hint + step + 1}) {
            if (row >= 0 && row < count && matches(row))
                return row;
        }
        // The loop stops once both sides are out of range, so a miss costs at most count checks.
        if (hint - step < 0 && hint + step + 1 >= count)
            break;
    }
    return -1;
}

// The state a transfer's report leads the job to: a tick moves a transferring job's activity
// picture on, the other reports name the state itself.
QueueItem::TState NextState(QueueItem::TState state, TTransferReport report)
{
    using S = QueueItem::TState;
    switch (report) {
    case TTransferReport::Connecting: return S::Connecting;
    case TTransferReport::Resuming: return S::Resuming;
    case TTransferReport::Transferring: return S::Transferring;
    case TTransferReport::Connected: return S::Connected;
    case TTransferReport::ConnectedResumable: return S::ConnectedResumable;
    case TTransferReport::Error: return S::Error;
    case TTransferReport::DialupWait: return S::DialupWait;
    // Activity cycles 1→2→3→4→1. A job that is Resuming or ConnectedResumable enters the cycle at
    // Activity1, and any other state ignores the tick.
    case TTransferReport::Activity:
        switch (state) {
        case S::Resuming:
        case S::ConnectedResumable:
        case S::Activity4: return S::Activity1;
        case S::Activity1: return S::Activity2;
        case S::Activity2: return S::Activity3;
        case S::Activity3: return S::Activity4;
        default: return state;
        }
    }
    return state;
}

} // namespace

int TQueue::RowOfTag(int tag) const
{
    if (tag == -1)
        return -1;
    // With no remembered row the search starts at row 0. A miss forgets the tag so no stale hint
    // stays behind; a hit records the row for the next lookup.
    const int row = SearchOutwards(Count(), FTagRows.value(tag, 0),
                                   [&](int r) { return FItems[size_t(r)]->TransferTag == tag; });
    if (row < 0)
        FTagRows.remove(tag);
    else
        FTagRows.insert(tag, row);
    return row;
}

int TQueue::RowOfUrl(const QString &url) const
{
    // FUrls answers the absent case without any scan.
    const int jobs = FUrls.value(url, 0);
    if (jobs == 0)
        return -1;
    const auto matches = [&](int r) { return FItems[size_t(r)]->URL == url; };
    if (jobs > 1) {
        // the first of several: only a walk from the top finds it
        for (int row = 0; row < Count(); ++row)
            if (matches(row))
                return row;
        return -1;
    }
    // A URL held by one job is searched from its cached row, and that row is refreshed or
    // forgotten as for tags.
    const int row = SearchOutwards(Count(), FUrlRows.value(url, 0), matches);
    if (row < 0)
        FUrlRows.remove(url);
    else
        FUrlRows.insert(url, row);
    return row;
}

void TQueue::ChangeState(int tag, TTransferReport report)
{
    if (tag == -1)   // the tag of jobs without a transfer runner
        return;
    const int index = RowOfTag(tag);
    if (index < 0)
        return;
    const auto row = FItems.begin() + index;
    const QueueItem::TState state = NextState((*row)->State, report);
    // An unchanged state emits no signal and sends no notice, so repeated identical reports cost
    // nothing.
    if (state == (*row)->State)
        return;
    Modify(index, [state](QueueItem &item) { item.State = state; });
    // Transferring-like states, between-attempt states and Error each map to a notice. The rest
    // send none. Item is read after Modify, so the notice carries the current URL and path.
    int notice = 0;
    switch (state) {
    case QueueItem::Resuming:
    case QueueItem::Transferring:
    case QueueItem::Activity1:
    case QueueItem::Activity2:
    case QueueItem::Activity3:
    case QueueItem::Activity4: notice = pnJobTransferring; break;
    case QueueItem::Connected:
    case QueueItem::ConnectedResumable: notice = pnJobBetweenAttempts; break;
    case QueueItem::Error: notice = pnJobFailed; break;
    case QueueItem::Waiting:
    case QueueItem::Connecting:
    case QueueItem::Paused:
    case QueueItem::DialupWait: break;
    }
    if (notice && FNotices)
        FNotices->NotifyPlugins(notice, {index, Item(index).URL, Item(index).LocalPath()});
}

bool TQueue::Busy(const QueueItem &item)
{
    return item.TransferTag != -1 || (item.State != QueueItem::Waiting && item.State != QueueItem::Paused);
}

int TQueue::RunningCount() const
{
    return int(std::count_if(FItems.cbegin(), FItems.cend(), [](const auto &item) { return item->TransferTag != -1; }));
}

bool TQueue::isActiveDl(int index) const
{
    // -1 counts as active and any other out-of-range index as inactive. Unlike Busy, the transfer
    // tag is not looked at.
    if (index == -1)
        return true;
    if (index < 0 || index >= Count())
        return false;
    const QueueItem::TState state = Item(index).State;
    return state != QueueItem::Waiting && state != QueueItem::Paused;
}

bool TQueue::SaveQueue(const QString &fileName)
{
    // A header line, then one CRLF-ended line per job. The reserve assumes about 160 bytes per
    // job.
    QByteArray data = TSessionLine::Header + "\r\n";
    data.reserve(Count() * 160);
    for (int row = 0; row < Count(); ++row) {
        // Normalized descriptions are written back through Modify, so saving can emit
        // OnItemChanged.
        const QString desc = TSessionLine::NormalizedDescription(Item(row).Description);
        if (desc != Item(row).Description)
            Modify(row, [&desc](QueueItem &item) { item.Description = desc; });
        data += TSessionLine::FromItem(Item(row)).Format() + "\r\n";
    }
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file. cancelWriting discards it and leaves the existing
    // session untouched.
    if (!PrivateFiles::Open(file) || file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    // The session being replaced becomes the backup; a hard link keeps fileName in place
    // until the new content is renamed over it.
    const QString backup = BackupName(fileName);
    if (backup != fileName && QFileInfo::exists(fileName)) {
        QFile::remove(backup);
        // link() fails when the target exists, which is why the old backup is removed first. It
        // also fails where hard links cannot be made, and then a copy is used.
        if (::link(QFile::encodeName(fileName).constData(), QFile::encodeName(backup).constData()) != 0)
            QFile::copy(fileName, backup);
    }
    // commit renames the new content over fileName, and its result is the return value. The backup
    // has already been made either way.
    return file.commit();
}

bool TQueue::LoadQueue(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file is split on LF and a trailing CR is chopped per line, so both CRLF and LF files
    // read.
    const QList<QByteArray> lines = file.readAll().split('\n');
    FItems.reserve(FItems.size() + size_t(lines.size()));
    FUrls.reserve(FUrls.size() + lines.size());
    // FLoading stays on for the whole loop: Addurl then uses the cached listings and skips its log
    // line.
    FLoading = true;
    qsizetype done = 0;
    for (QByteArray text : lines) {
        if (OnLoadProgress)
            OnLoadProgress(++done, lines.size());
        if (text.endsWith('\r'))
            text.chop(1);
        const std::optional<TSessionLine> line = TSessionLine::Parse(text);
        if (!line)
            continue;
        int row = -1;
        if (line->Kind == QueueItem::Download) {
            // The download is added with no form; its options block is set from the session line
            // in the Modify below.
            row = Addurl(nullptr, line->URL, line->DestDir, line->Description);
        } else {
            // An upload is rebuilt from the parts of its URL, so user, password, port and remote
            // directory come back from the URL itself.
            const TUrl url(line->URL);
            const TUploadServer server = UploadServer(line->URL);
            row = AddUpload(nullptr, server.Server, url.Username, url.Password, server.Port, line->UploadPath(),
                            url.Document, line->Kind == QueueItem::UploadDir, line->UploadResume());
        }
        // A line whose URL is already queued, or which is refused, gives -1 and is dropped without
        // a message.
        if (row >= 0) {
            Modify(row, [&line](QueueItem &item) {
                item.Params = line->Params;
                item.State = line->State;
                // a download shows what it showed before (an upload's sizes come from its files)
                if (item.Kind == QueueItem::Download) {
                    if (line->Whole >= 0)
                        item.Progress.Whole = line->Whole;
                    if (!line->Date.isEmpty())
                        item.Date = line->Date;
                }
            });
        }
    }
    FLoading = false;
    // Returns true whenever the file opened, even if every line was skipped. The listing cache is
    // cleared, so later adds look at the disk again.
    FLoadDirs.clear();
    emit OnLoadFinished();
    return true;
}

void TQueue::ModifyDesc(const QString &fileName, const QString &destDir, const QString &description,
                        const QString &url)
{
    using VelSettings::DescName;
    // The description file's name comes from settings, or from DescName's default without them. An
    // empty name turns description files off.
    const QString name = FSettings ? FSettings->ReadString(DescName.Section, DescName.Key, DescName.Default)
                                   : QString(DescName.Default);
    if (!name.isEmpty())
        TDescFile::Modify(name, fileName, LocalPath(destDir), description, url);
}

bool TQueue::ImportUrlList(const QString &path, int format, const QString &destDir)
{
    // Out-of-range formats are rejected before the file is opened.
    if (format < TUrlList::Descriptions || format > TUrlList::PlainUrls)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const TUrlList::TEntry &entry : TUrlList::Parse(file.readAll(), TUrlList::TFormat(format))) {
        // a comma-separated line without a destination goes to the downloads folder
        const QString dir = format != TUrlList::CommaSeparated ? destDir
                            : entry.DestDir.isEmpty()          ? VelPaths::DownloadsDir()
                                                               : entry.DestDir;
        Addurl(nullptr, entry.Url, dir, QString());
    }
    // lastdir is remembered only for formats that used destDir, with its trailing slashes
    // stripped.
    if (FSettings && format != TUrlList::CommaSeparated) {
        QString dir = LocalPath(destDir);
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        FSettings->WriteString(QStringLiteral("queue"), QStringLiteral("lastdir"), dir);
        FSettings->UpdateFile();
    }
    return true;
}

void TQueue::CheckControlFile(const QString &path)
{
    if (FLoading)
        return;
    // pending is a copy: each entry already taken is matched once and skipped. An identical entry
    // that appears a second time in the file is handled again.
    QList<TControlFile::TEntry> pending = FControlTaken;
    for (const TControlFile::TEntry &entry : TControlFile::Read(path)) {
        if (pending.removeOne(entry))
            continue;
        HandleControlEntry(entry);
        FControlTaken.append(entry);
        FControlUnsaved = true;
    }
    if (FControlTaken.isEmpty())
        return;
    // On a failed save FControlUnsaved stays true, so the next call retries before removing
    // anything. With no session file name, entries are removed without a save.
    if (FControlUnsaved && !FSessionFileName.isEmpty() && !SaveQueue(FSessionFileName))
        return;   // the entries stay in the file until a save succeeds
    FControlUnsaved = false;
    // When removal fails, FControlTaken keeps the entries so they are skipped, not handled again,
    // on the next call.
    if (TControlFile::Remove(path, FControlTaken))
        FControlTaken.clear();
}

void TQueue::HandleControlEntry(const TControlFile::TEntry &entry)
{
    if (UrlTooLong(entry.Key)) {
        Addline(TLogKind::Error, UrlTooLongText(entry.Key));
        return;
    }
    if (entry.Section == TControlFile::Downloads) {
        Addurl(nullptr, entry.Key, entry.Value.isEmpty() ? VelPaths::DownloadsDir() : entry.Value, QString());
        return;
    }
    const TUrl url(entry.Key);
    // A port of 80 becomes 21 for the FTP client. Uploads below use UploadServer's port instead.
    const int port = url.Port == 80 ? 21 : url.Port;
    if (entry.Section == TControlFile::OpenInFtpClient) {
        if (FFtpClients)
            FFtpClients->OpenFtpClient(url.Server, url.Username, url.Password, url.Document, port);
        return;
    }
    // Without a local path there is nothing to send (an empty path would read as "/").
    if (entry.Value.isEmpty()) {
        Addline(TLogKind::Error, QStringLiteral("Local file(s) not found"));
        return;
    }
    const QString local = LocalPath(entry.Value);
    const TUploadServer server = UploadServer(entry.Key);
    // A local path that is not a regular file (a directory or a missing path) is queued as a
    // directory upload. Only the Uploads section asks for resume.
    AddUpload(nullptr, server.Server, url.Username, url.Password, server.Port, local, url.Document,
              !QFileInfo(local).isFile(), entry.Section == TControlFile::Uploads);
}

void TQueue::Addline(TLogKind kind, const QString &text)
{
    // Log lines are dropped while no log sink is set; JobLine behaves the same.
    if (FLog)
        FLog->Addline(kind, text);
}

void TQueue::JobLine(TLogKind kind, int row, const QString &url, const QString &message)
{
    if (FLog)
        FLog->JobLine(kind, row, url, message);
}
