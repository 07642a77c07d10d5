#include "catalogue/catalogueappender.h"

#include "catalogue/appenddownloadrecord.h"
#include <QFile>
#include <QFileInfo>

namespace {
QString PathsFile() { return DefaultCategoryDir() + QStringLiteral("veldl.lst"); }
QString UrlsFile() { return DefaultCategoryDir() + QStringLiteral("veldl.url"); }

// Appends whole CR LF lines; on a failure the file is cut back to where it was.
bool AppendLines(const QString &fileName, const QByteArray &lines, QString *errorText)
{
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const qint64 before = file.size();
        if (file.write(lines) == lines.size() && file.flush())
            return true;
        file.resize(before);
    }
    if (errorText)
        *errorText = fileName + QStringLiteral(": ") + file.errorString();
    return false;
}
} // namespace

TCatalogueAppender::TFileState TCatalogueAppender::Stat(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {0, {}, 0};
    return {info.size(), info.lastModified(), 0};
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

bool TCatalogueAppender::Known() const
{
    if (!FConsistent)
        return false;
    TFileState paths = Stat(PathsFile()), urls = Stat(UrlsFile());
    paths.Lines = FPaths.Lines;
    urls.Lines = FUrls.Lines;
    return paths == FPaths && urls == FUrls;
}

void TCatalogueAppender::Rescan()
{
    const auto paths = Scan(PathsFile()), urls = Scan(UrlsFile());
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
    if (!Known())
        Rescan();
    qsizetype first = 0;
    if (!FConsistent) {
        // Evens out the two files with the first record; the rest follow in place.
        const bool stored = AppendDownloadRecord(records[0].first, records[0].second, errorText);
        Rescan();
        if (!stored || !FConsistent)
            return false;
        first = 1;
    }
    QByteArray paths, urls;
    for (qsizetype i = first; i < records.size(); ++i) {
        paths += records[i].first.toUtf8() + "\r\n";
        urls += records[i].second.toUtf8() + "\r\n";
    }
    return paths.isEmpty() || AppendInPlace(paths, urls, records.size() - first, errorText);
}

// The lines go in with one write per file; on a failure both files are cut back to where they were.
bool TCatalogueAppender::AppendInPlace(const QByteArray &paths, const QByteArray &urls, qint64 count, QString *errorText)
{
    if (!AppendLines(PathsFile(), paths, errorText)) {
        FConsistent = false;
        return false;
    }
    if (!AppendLines(UrlsFile(), urls, errorText)) {
        // Keep the two files in step: take the path lines back.
        QFile pathFile(PathsFile());
        if (!pathFile.resize(FPaths.Size))
            FConsistent = false;
        FPaths = Stat(PathsFile());
        FPaths.Lines = FUrls.Lines;
        return false;
    }
    const qint64 lines = FPaths.Lines + count;
    FPaths = Stat(PathsFile());
    FUrls = Stat(UrlsFile());
    FPaths.Lines = FUrls.Lines = lines;
    return true;
}
