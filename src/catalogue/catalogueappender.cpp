#include "catalogue/catalogueappender.h"

#include "catalogue/appenddownloadrecord.h"
#include <QFile>
#include <QFileInfo>

namespace {
QString PathsFile() { return DefaultCategoryDir() + QStringLiteral("veldl.lst"); }
QString UrlsFile() { return DefaultCategoryDir() + QStringLiteral("veldl.url"); }

// Appends one CR LF line; on a failure the file is cut back to where it was.
bool AppendLine(const QString &fileName, const QString &text, QString *errorText)
{
    QFile file(fileName);
    const QByteArray line = text.toUtf8() + "\r\n";
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const qint64 before = file.size();
        if (file.write(line) == line.size() && file.flush())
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
    const bool breaks = path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))
                     || url.contains(QLatin1Char('\n')) || url.contains(QLatin1Char('\r'));
    if (!breaks && !Known())
        Rescan();
    if (breaks || !FConsistent) {
        // Refuses line breaks with its own message; evens out the two files otherwise.
        const bool stored = AppendDownloadRecord(path, url, errorText);
        Rescan();
        return stored;
    }
    if (!AppendLine(PathsFile(), path, errorText)) {
        FConsistent = false;
        return false;
    }
    if (!AppendLine(UrlsFile(), url, errorText)) {
        // Keep the two files in step: take the path line back.
        QFile paths(PathsFile());
        if (!paths.resize(FPaths.Size))
            FConsistent = false;
        FPaths = Stat(PathsFile());
        FPaths.Lines = FUrls.Lines;
        return false;
    }
    const qint64 lines = FPaths.Lines + 1;
    FPaths = Stat(PathsFile());
    FUrls = Stat(UrlsFile());
    FPaths.Lines = FUrls.Lines = lines;
    return true;
}
