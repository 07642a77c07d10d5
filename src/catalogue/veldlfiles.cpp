/*
 * Keeps one category's records in memory and in its two line files. Load reads veldl.lst and
 * veldl.url, ParseRecords pairs them by line and keeps only the last record of a repeated path,
 * and Open hands the records to a TDlScan thread whose batches ApplyBatch folds back in by record
 * id. Changes set FChanged; Flush and Close then call Save, which first takes in lines another
 * writer appended on disk (found through FDisk and FDiskLines) and then writes both files through
 * QSaveFile. FUnreadable stops Save after a failed read.
 */
#include "catalogue/veldlfiles.h"

#include "catalogue/appenddownloadrecord.h"
#include "catalogue/filemover.h"
#include "catalogue/localmounts.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/descfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>

namespace {

// A record file's bytes; nothing when it cannot be read.
std::optional<QByteArray> ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// Strips one trailing CR from each line, so LF and CR LF files read alike, and drops the empty
// piece after a final newline. Example: "a\r\nb\r\n" gives a and b. Empty data gives no lines,
// because split returns one empty piece, which is then removed.
QList<QByteArray> SplitLines(const QByteArray &data)
{
    QList<QByteArray> lines = data.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// The lines of a record file; nothing when it cannot be read.
std::optional<QList<QByteArray>> ReadLines(const QString &path)
{
    const std::optional<QByteArray> data = ReadAll(path);
    return data ? std::optional(SplitLines(*data)) : std::nullopt;
}

// Uses stat, which follows symbolic links, so a link whose target is gone counts as missing; an
// empty path is never looked up.
bool Exists(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TVELdlfiles::TVELdlfiles(QObject *parent) : QObject(parent)
{
    PrivateFiles::MakePath(DefaultCategoryDir());
    SetScanDir(DefaultCategoryDir());
}

TVELdlfiles::~TVELdlfiles()
{
    StopScan();
    Flush();
}

void TVELdlfiles::SetScanDir(const QString &dir)
{
    FScanDir = dir.isEmpty() ? QString() : VelPaths::WithSlash(dir);
}

// Size and modification time in nanoseconds of veldl.lst. When stat fails, the default state (Size
// -1) comes back, and it differs from the state of any file that exists.
TVELdlfiles::TDiskState TVELdlfiles::DiskState() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(ListFile()).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool TVELdlfiles::Load()
{
    // Everything that describes the loaded state is reset first, so a failed load leaves an empty
    // category rather than the previous one's records.
    FRecords.clear();
    FChanged = false;
    FUnreadable = false;
    FDiskLines = 0;
    FDisk = {};
    // A missing list leaves FUnreadable false, so a later Save may still create the files.
    if (!QFileInfo::exists(ListFile()))
        return false;
    const auto paths = ReadAll(ListFile());
    // a category without URLs is still a category: its URLs are unknown
    const auto urls = QFileInfo::exists(UrlFile()) ? ReadAll(UrlFile()) : QByteArray();
    if (!paths || !urls) {
        FUnreadable = true;
        return false;
    }
    FDisk = DiskState();
    TParsedRecords parsed = ParseRecords(*paths, *urls);
    FDiskLines = parsed.Lines;
    FChanged = parsed.Changed;
    FRecords = std::move(parsed.Records);
    // FNextId is never reset, so ids keep rising across loads and appends; the list stays sorted
    // by id, which IndexOfId relies on.
    for (TDlRecord &record : FRecords)
        record.Id = FNextId++;
    return true;
}

TVELdlfiles::TParsedRecords TVELdlfiles::ParseRecords(const QByteArray &list, const QByteArray &urlList)
{
    const QList<QByteArray> paths = SplitLines(list);
    const QList<QByteArray> urls = SplitLines(urlList);
    TParsedRecords parsed;
    parsed.Lines = paths.size();
    // Differing line counts mark the category changed, so the next save rewrites both files with
    // equal counts.
    parsed.Changed = urls.size() != paths.size();
    // A path recorded twice keeps its last record, the latest download of it.
    QSet<QString> seen;
    seen.reserve(paths.size());
    // Walking backwards makes the first occurrence met the last one in the file; the reverse below
    // restores file order. Example: paths a, b, a give records b, a with Changed set. A path with
    // no URL line gets an empty URL.
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        QString path = QString::fromUtf8(paths.at(i));
        if (seen.contains(path)) {
            parsed.Changed = true;
            continue;
        }
        seen.insert(path);
        parsed.Records.append({std::move(path), i < urls.size() ? QString::fromUtf8(urls.at(i)) : QString(), 0});
    }
    std::reverse(parsed.Records.begin(), parsed.Records.end());
    return parsed;
}

bool TVELdlfiles::Open()
{
    if (FScanDir.isEmpty())
        return false;
    StopScan();
    // OnBegin is always followed by OnDone: at once when the load fails, otherwise from
    // ScanFinished when the thread ends.
    emit OnBegin();
    if (!Load()) {
        emit OnDone();
        return false;
    }
    // The mounts given to SetMounts are used when set; otherwise the current local mounts are
    // taken at this Open.
    FScan = new TDlScan(FRecords, FMounts ? *FMounts : TLocalMounts::Current(), FDescName, this);
    connect(FScan, &TDlScan::OnBatch, this, &TVELdlfiles::ApplyBatch);
    connect(FScan, &QThread::finished, this, &TVELdlfiles::ScanFinished);
    FScan->start(QThread::LowPriority);
    return true;
}

void TVELdlfiles::StopScan()
{
    TDlScan *scan = FScan.data();
    if (!scan)
        return;
    // FScan is cleared before anything else, so Busy is false at once and ApplyBatch no longer
    // calls BatchTaken on this scan.
    FScan = nullptr;
    scan->Stop();
    disconnect(scan, nullptr, this, nullptr);
    // a scan stuck in a slow file system must not hold up the window: it goes when it ends
    scan->setParent(nullptr);
    if (scan->isFinished())
        delete scan;
    else
        connect(scan, &QThread::finished, scan, &QObject::deleteLater);
}

qsizetype TVELdlfiles::IndexOfId(quint64 id) const
{
    // ids are handed out in list order and records never change places, so the list is
    // sorted by id
    const auto it = std::lower_bound(FRecords.cbegin(), FRecords.cend(), id,
                                     [](const TDlRecord &r, quint64 value) { return r.Id < value; });
    // Example: with ids 1, 2, 5, looking for 3 stops at 5; the ids differ, so -1 comes back.
    return it != FRecords.cend() && it->Id == id ? it - FRecords.cbegin() : -1;
}

void TVELdlfiles::ApplyBatch(int done, int total, const QList<TDlScanResult> &batch)
{
    QList<TDlScanResult> applied;
    applied.reserve(batch.size());
    QSet<quint64> gone;
    for (const TDlScanResult &result : batch) {
        const qsizetype at = IndexOfId(result.Id);
        // a record removed or moved since the scan began keeps what happened to it here
        if (at < 0 || FRecords[at].Path != result.Checked)
            continue;
        // Missing records are only collected here and removed after the loop, so the indexes
        // IndexOfId returns stay valid while the batch is walked.
        if (result.Missing()) {
            gone.insert(result.Id);
        } else if (result.Path != result.Checked) {
            FRecords[at].Path = result.Path;
            FChanged = true;
        }
        applied.append(result);
    }
    if (!gone.isEmpty()) {
        FRecords.removeIf([&gone](const TDlRecord &r) { return gone.contains(r.Id); });
        FChanged = true;
    }
    // Only applied findings reach OnProgress, so the view never gets a result for a record that
    // was changed here meanwhile.
    emit OnProgress(done, total, applied);
    if (FScan)
        FScan->BatchTaken();
}

void TVELdlfiles::ScanFinished()
{
    if (FScan) {
        // Only the current scan is deleted here; a scan that StopScan let go has already been
        // disconnected from this object.
        FScan->deleteLater();
        FScan = nullptr;
    }
    Flush();
    emit OnDone();
}

void TVELdlfiles::TakeAppended()
{
    // An unchanged size and modification time mean nothing was appended since the last read or
    // write.
    if (DiskState() == FDisk)
        return;
    const auto paths = ReadLines(ListFile());
    const auto urls = ReadLines(UrlFile());
    if (!paths || paths->size() <= FDiskLines)
        return;
    for (qsizetype i = FDiskLines; i < paths->size(); ++i) {
        const QString path = QString::fromUtf8(paths->at(i));
        if (FindRecord(path) < 0)
            Append(path, urls && i < urls->size() ? QString::fromUtf8(urls->at(i)) : QString());
    }
    FChanged = true;
}

bool TVELdlfiles::Save(QString *errorText)
{
    if (FScanDir.isEmpty() || FUnreadable) {
        if (errorText)
            *errorText = ListFile() + QStringLiteral(": could not be read, so it is not written over");
        return false;
    }
    TakeAppended();
    QByteArray paths, urls;
    // Each record gives one line to each file, an empty URL giving an empty line, so the two files
    // always have the same line count.
    for (const TDlRecord &record : std::as_const(FRecords)) {
        paths += record.Path.toUtf8() + "\r\n";
        urls += record.Url.toUtf8() + "\r\n";
    }
    QDir().mkpath(FScanDir);
    // both files are complete on disk before either takes its place
    QSaveFile listFile(ListFile()), urlFile(UrlFile());
    QSaveFile *failed = nullptr;
    // Both files are written and flushed before either is committed; a QSaveFile that is never
    // committed is discarded when it is destroyed, leaving the old file in place.
    if (!PrivateFiles::Open(listFile) || listFile.write(paths) != paths.size() || !listFile.flush())
        failed = &listFile;
    else if (!PrivateFiles::Open(urlFile) || urlFile.write(urls) != urls.size() || !urlFile.flush())
        failed = &urlFile;
    else if (!listFile.commit())
        failed = &listFile;
    else if (!urlFile.commit())
        failed = &urlFile;
    if (failed) {
        if (errorText)
            *errorText = failed->fileName() + QStringLiteral(": ") + failed->errorString();
        return false;
    }
    // The state just written becomes the base, so TakeAppended only picks up lines appended after
    // this save.
    FDisk = DiskState();
    FDiskLines = FRecords.size();
    FChanged = false;
    return true;
}

bool TVELdlfiles::Close(QString *errorText)
{
    // An unchanged category counts as closed without touching the disk.
    return !FChanged || Save(errorText);
}

void TVELdlfiles::Flush()
{
    // A failed save leaves FChanged set, so the next Flush or Close tries again.
    if (FChanged)
        Save(nullptr);
}

int TVELdlfiles::FindRecord(const QString &path) const
{
    for (qsizetype i = 0; i < FRecords.size(); ++i)
        if (FRecords[i].Path == path)
            return int(i);
    return -1;
}

void TVELdlfiles::Append(const QString &path, const QString &url)
{
    FRecords.append({path, url, FNextId++});
    FChanged = true;
}

void TVELdlfiles::AddFile(const QString &path, const QString &url)
{
    // Nothing is added for a path where nothing exists or a path that already has a record.
    if (!Exists(path) || FindRecord(path) >= 0)
        return;
    Append(path, url);
    Flush();
}

void TVELdlfiles::DeleteRecord(const QString &path)
{
    if (FRecords.removeIf([&path](const TDlRecord &r) { return r.Path == path; }) > 0)
        FChanged = true;
}

void TVELdlfiles::DeleteRecordByNumber(int n)
{
    if (n < 0 || n >= FRecords.size())
        return;
    // n indexes Records as they are now, which the scan may have shortened since they were shown.
    FRecords.removeAt(n);
    FChanged = true;
    Flush();
}

bool TVELdlfiles::ChangeCategory(const QList<TDlRecord> &records, const QString &target, QString *errorText)
{
    const QString targetDir = VelPaths::WithSlash(target);
    if (records.isEmpty() || targetDir == FScanDir)
        return true;
    // A temporary catalogue for the target; it is never opened, so no scan runs. A missing target
    // loads empty and is created by Close, while an unreadable one makes Close fail, so no record
    // is removed here.
    TVELdlfiles other;
    other.SetScanDir(targetDir);
    other.Load();
    // Records whose file no longer exists are not copied to the target but are still removed from
    // this category below.
    for (const TDlRecord &record : records)
        if (Exists(record.Path) && other.FindRecord(record.Path) < 0)
            other.Append(record.Path, record.Url);
    if (!other.Close(errorText))
        return false;
    for (const TDlRecord &record : records)
        DeleteRecord(record.Path);
    Flush();
    return true;
}

bool TVELdlfiles::MoveFile(const QString &path, const QString &folder, const QString &url,
                           const QString &description, QString *newPath, QString *errorText)
{
    const QString name = QFileInfo(path).fileName();
    const QString target = VelPaths::WithSlash(folder) + name;
    // newPath starts as the old path, so on failure the caller still learns where the file is.
    if (newPath)
        *newPath = path;
    // When both paths lie in the same directory no file is moved, but the records still take the
    // path spelled through folder.
    if (QFileInfo(path).absolutePath() != QFileInfo(target).absolutePath()
        && !TFileMover::Move(path, target, errorText))
        return false;
    if (newPath)
        *newPath = target;
    bool moved = false;
    for (TDlRecord &record : FRecords) {
        if (record.Path == path) {
            record.Path = target;
            moved = true;
        }
    }
    if (moved) {
        FChanged = true;
        Flush();
    } else {
        // A file with no record here gets one under its new path, provided something exists there.
        AddFile(target, url);
    }
    if (!FDescName.isEmpty())
        TDescFile::Modify(FDescName, name, folder, description, url);
    return true;
}
