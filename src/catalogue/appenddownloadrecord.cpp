/*
 * Keeps two parallel line files in the default category, veldl.lst for paths and veldl.url for
 * URLs, where line n of one belongs to line n of the other. AppendDownloadRecord reads both whole,
 * fits the URL list to the path count, adds the new pair and rewrites each file through QSaveFile.
 * Lines are written with CRLF endings and read back with the CR stripped.
 */
#include "catalogue/appenddownloadrecord.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"
#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {
QList<QByteArray> ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // split leaves an empty last element after a trailing newline; dropping it keeps "a\nb\n" at
    // two lines and an empty file at none.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

bool WriteLines(const QString &path, const QList<QByteArray> &lines, QString *errorText)
{
    QByteArray data;
    for (const QByteArray &line : lines)
        data += line + "\r\n";
    QSaveFile file(path);
    if (PrivateFiles::Open(file) && file.write(data) == data.size() && file.commit())
        return true;
    if (errorText)
        *errorText = path + QStringLiteral(": ") + file.errorString();
    return false;
}
} // namespace

QString DefaultCategoryDir()
{
    return VelPaths::HomeDir() + QStringLiteral("/Downloaded files/");
}

bool AppendDownloadRecord(const QString &path, const QString &url, QString *errorText)
{
    const auto breaks = [](const QString &text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (breaks(path) || breaks(url)) {
        if (errorText)
            *errorText = QStringLiteral("line break in file name or URL");
        return false;
    }
    const QString dir = DefaultCategoryDir();
    PrivateFiles::MakePath(dir);
    QList<QByteArray> paths = ReadLines(dir + QStringLiteral("veldl.lst"));
    QList<QByteArray> urls = ReadLines(dir + QStringLiteral("veldl.url"));
    // Pads with empty lines or cuts extra ones, e.g. 3 paths and 5 URLs leave 3 URLs before the
    // new pair goes on.
    urls.resize(paths.size());
    paths.append(path.toUtf8());
    urls.append(url.toUtf8());
    // The URL file is written only after the path file was; the first failure stops the chain and
    // leaves its message in errorText.
    return WriteLines(dir + QStringLiteral("veldl.lst"), paths, errorText)
        && WriteLines(dir + QStringLiteral("veldl.url"), urls, errorText);
}
