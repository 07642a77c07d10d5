/*
 * Runs a category's existence scan on its own thread. run walks the copied records from the last
 * to the first. Locate finds each file at its recorded path or re-rooted below another mount, and
 * DescriptionOf reads each directory's description file once and keeps it in FDescriptions.
 * Results collect in a batch that is emitted when it holds BatchRecords results, when BatchMs has
 * passed, or at the first record. FPending counts batches not yet acknowledged through BatchTaken,
 * and the loop waits while two are outstanding; FStop is checked between records and while
 * waiting.
 */
#include "catalogue/dlscan.h"

#include "catalogue/localmounts.h"
#include "platform/descfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <sys/stat.h>

namespace {

bool StatPath(const QString &path, struct stat &st)
{
    // An empty path counts as absent without a system call, so a result that Locate left empty is
    // never looked up.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TDlScan::TDlScan(QList<TDlRecord> records, QStringList mounts, QString descName, QObject *parent)
    : QThread(parent), FRecords(std::move(records)), FMounts(std::move(mounts)), FDescName(std::move(descName))
{
}

QString TDlScan::Locate(const QString &path, const QStringList &mounts)
{
    struct stat st {};
    if (StatPath(path, st))
        return path;
    // A relative path has no mount to be re-rooted from, so only absolute paths go on to the other
    // mounts.
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString own = TLocalMounts::MountOf(path, mounts);
    // Example: mounts {"/", "/data"} and path "/data/dl/a.zip" give own "/data" and rest
    // "/dl/a.zip"; the mount "/" is chopped to "" and yields the candidate "/dl/a.zip", not
    // "//dl/a.zip".
    QString rest = path.mid(own.size());
    // When the owning mount is "/", mid leaves no leading slash ("home/a" from "/home/a"), so one
    // is put back. When no mount holds the path, own is empty and rest is the whole path.
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    for (const QString &mount : mounts) {
        if (mount == own)
            continue;
        const QString candidate = (mount.endsWith(QLatin1Char('/')) ? mount.chopped(1) : mount) + rest;
        if (StatPath(candidate, st))
            return candidate;
    }
    return {};
}

const QString &TDlScan::DescriptionOf(const QString &dir, const QString &name)
{
    // Returned by reference for names without a description, so it must outlive every call.
    static const QString none;
    auto it = FDescriptions.find(dir);
    if (it == FDescriptions.end()) {
        QFile file(dir + QLatin1Char('/') + FDescName);
        // Each directory is read at most once per scan. A missing or unreadable file, or an empty
        // FDescName, is cached as an empty table, so it is not opened again.
        it = FDescriptions.insert(dir, FDescName.isEmpty() || !file.open(QIODevice::ReadOnly)
                                           ? QHash<QString, QString>()
                                           : TDescFile::Descriptions(file.readAll()));
    }
    const auto found = it->constFind(name.toCaseFolded());
    return found == it->constEnd() ? none : *found;
}

void TDlScan::run()
{
    const int total = int(FRecords.size());
    QList<TDlScanResult> batch;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    // Walking backwards makes done count up as total - i.
    for (int i = total - 1; i >= 0 && !FStop; --i) {
        const TDlRecord &record = FRecords[i];
        TDlScanResult result;
        result.Id = record.Id;
        result.Checked = record.Path;
        result.Url = record.Url;
        result.Path = Locate(record.Path, FMounts);
        struct stat st {};
        if (StatPath(result.Path, st)) {
            result.Size = st.st_size;
            // Milliseconds from the nanosecond stat time: 1700000000 s and 250000000 ns give
            // 1700000000250.
            result.ModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            result.IsDir = S_ISDIR(st.st_mode);
            const qsizetype slash = result.Path.lastIndexOf(QLatin1Char('/'));
            // qMax keeps a file directly under "/" in directory "/": slash 0 gives left(1) instead
            // of an empty string.
            result.Description = DescriptionOf(result.Path.left(qMax<qsizetype>(slash, 1)), result.Path.mid(slash + 1));
        } else {
            // A file that Locate found but that has gone before this stat is reported as missing.
            result.Path.clear();
        }
        batch.append(std::move(result));
        // i == 0 sends out the last, partial batch.
        if (batch.size() >= BatchRecords || sinceBatch.elapsed() >= BatchMs || i == 0) {
            // Waits in 5 ms steps while two batches are unacknowledged. Every OnBatch needs a
            // BatchTaken, or the scan waits here until it is stopped.
            while (FPending >= 2 && !FStop)
                QThread::msleep(5);
            if (FStop)
                return;
            // Counted before the emit, so a BatchTaken made during the signal cannot take the
            // count below zero.
            ++FPending;
            emit OnBatch(total - i, total, batch);
            batch.clear();
            sinceBatch.restart();
        }
    }
}
