#include "catalogue/catalogueappender.h"

#include "catalogue/appenddownloadrecord.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
qint64 ModifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Writes the whole block at the file's end (the file is opened for appending).
bool WriteAll(int fd, QByteArrayView data)
{
    while (!data.isEmpty()) {
        const ssize_t n = ::write(fd, data.data(), size_t(data.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data = data.sliced(n);
    }
    return true;
}

QString ErrorText(const QString &fileName)
{
    return fileName + QStringLiteral(": ") + qt_error_string(errno);
}

// First use, neither file there: both are made empty, so that the records go in by the usual
// append. There is nothing yet that a whole rewrite would have to keep safe.
bool MakeBothEmpty(const QString &dir, const QString &pathsFile, const QString &urlsFile)
{
    if (QFileInfo::exists(pathsFile) || QFileInfo::exists(urlsFile))
        return false;
    PrivateFiles::MakePath(dir);
    for (const QString &name : {pathsFile, urlsFile}) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

QByteArray Lines(const QList<std::pair<QString, QString>> &records, qsizetype first, bool urls)
{
    QByteArray lines;
    for (qsizetype i = first; i < records.size(); ++i)
        lines += (urls ? records[i].second : records[i].first).toUtf8() + "\r\n";
    return lines;
}
} // namespace

TCatalogueAppender::TFileState TCatalogueAppender::Stat(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0, 0};
    return {qint64(st.st_size), ModifiedNs(st), 0};
}

std::optional<TCatalogueAppender::TFileState> TCatalogueAppender::Scan(const QString &path)
{
    TFileState state = Stat(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (!data.isEmpty() && !data.endsWith('\n'))
        return std::nullopt;
    state.Lines = data.count('\n');
    return state;
}

void TCatalogueAppender::Rescan(const QString &pathsFile, const QString &urlsFile)
{
    const auto paths = Scan(pathsFile), urls = Scan(urlsFile);
    FConsistent = paths && urls && paths->Lines == urls->Lines;
    if (FConsistent) {
        FPaths = *paths;
        FUrls = *urls;
    }
}

bool TCatalogueAppender::Append(const QString &path, const QString &url, QString *errorText)
{
    return Add(path, url, errorText) && Flush(errorText);
}

bool TCatalogueAppender::Add(const QString &path, const QString &url, QString *errorText)
{
    const auto breaks = [](const QString &text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (breaks(path) || breaks(url))
        return AppendDownloadRecord(path, url, errorText);   // refuses it with its own message
    FPending.append({path, url});
    return true;
}

bool TCatalogueAppender::Flush(QString *errorText)
{
    if (FPending.isEmpty())
        return true;
    const QList<std::pair<QString, QString>> records = std::exchange(FPending, {});
    const QString dir = DefaultCategoryDir();
    const QString pathsFile = dir + QStringLiteral("veldl.lst"), urlsFile = dir + QStringLiteral("veldl.url");
    QString error;
    const TInPlace result = AppendInPlace(pathsFile, urlsFile, Lines(records, 0, false), Lines(records, 0, true),
                                          records.size(), &error);
    if (result == ipFailed && errorText)
        *errorText = error;
    if (result != ipChanged)
        return result == ipDone;
    // First use, another writer, or files out of step: read both afresh.
    Rescan(pathsFile, urlsFile);
    if (!FConsistent && MakeBothEmpty(dir, pathsFile, urlsFile))
        Rescan(pathsFile, urlsFile);
    qsizetype first = 0;
    if (!FConsistent) {
        // Evens out the two files with the first record; the rest follow in place.
        const bool stored = AppendDownloadRecord(records[0].first, records[0].second, errorText);
        Rescan(pathsFile, urlsFile);
        if (!stored || !FConsistent)
            return false;
        first = 1;
    }
    return first == records.size()
        || AppendInPlace(pathsFile, urlsFile, Lines(records, first, false), Lines(records, first, true),
                         records.size() - first, errorText) == ipDone;
}

// The lines go in with one write per file; on a failure both files are cut back to where they
// were. Each file is checked through the handle the lines go in by, so that nothing can come
// between the check and the write but another writer's append, which the next check sees.
TCatalogueAppender::TInPlace TCatalogueAppender::AppendInPlace(const QString &pathsFile, const QString &urlsFile,
                                                               const QByteArray &paths, const QByteArray &urls,
                                                               qint64 count, QString *errorText)
{
    if (!FConsistent)
        return ipChanged;
    const int p = ::open(QFile::encodeName(pathsFile).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int u = p < 0 ? -1 : ::open(QFile::encodeName(urlsFile).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (u < 0 && errorText)
        *errorText = ErrorText(p < 0 ? pathsFile : urlsFile);
    const auto closeBoth = qScopeGuard([p, u] {
        if (p >= 0)
            ::close(p);
        if (u >= 0)
            ::close(u);
    });
    // Where the files are now, by their handles; false when either cannot be looked at.
    const auto state = [&](TFileState *pathsNow, TFileState *urlsNow) {
        struct stat ps {}, us {};
        if (::fstat(p, &ps) != 0 || ::fstat(u, &us) != 0)
            return false;
        *pathsNow = {qint64(ps.st_size), ModifiedNs(ps), FPaths.Lines};
        *urlsNow = {qint64(us.st_size), ModifiedNs(us), FUrls.Lines};
        return true;
    };
    TFileState pathsNow, urlsNow;
    if (u < 0 || !state(&pathsNow, &urlsNow) || pathsNow != FPaths || urlsNow != FUrls)
        return ipChanged;
    if (!WriteAll(p, paths)) {
        if (errorText)
            *errorText = ErrorText(pathsFile);
        if (::ftruncate(p, FPaths.Size) != 0)
            FConsistent = false;
        FConsistent = FConsistent && state(&FPaths, &FUrls);
        return ipFailed;
    }
    if (!WriteAll(u, urls)) {
        if (errorText)
            *errorText = ErrorText(urlsFile);
        // Keep the two files in step: take the lines of both back.
        if (::ftruncate(u, FUrls.Size) != 0 || ::ftruncate(p, FPaths.Size) != 0)
            FConsistent = false;
        FConsistent = FConsistent && state(&FPaths, &FUrls);
        return ipFailed;
    }
    FConsistent = state(&FPaths, &FUrls);
    FPaths.Lines = FUrls.Lines = FPaths.Lines + count;
    return ipDone;
}
