/*
 * Stores each page's lines in a file of its own with a random name, so saves never overwrite one
 * another. Load sweeps the whole directory and deletes stale or useless files as it reads them.
 */
#include "links/linklistcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

TLinkListCache::TLinkListCache(const QString &dir) : FDir(dir)
{
    QDir().mkpath(FDir);
}

QList<TLinkListCache::TEntry> TLinkListCache::Load(const QDate &today) const
{
    QList<TEntry> entries;
    // QDir::Time sorts newest first, so Reversed gives the oldest first.
    const QFileInfoList files = QDir(FDir).entryInfoList({QStringLiteral("*.lst")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        // Calendar days count, not hours: a file last changed six days before today is deleted,
        // and one changed five days before is kept.
        if (info.lastModified().date().daysTo(today) >= KeepDays) {
            file.remove();
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines;
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            lines << QString::fromUtf8(line);
        }
        file.close();
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // A file holding only the page URL, such as the list of a page without links, has nothing
        // to show.
        if (lines.size() < 2) {
            file.remove();
            continue;
        }
        entries.append({info.filePath(), lines});
    }
    return entries;
}

QString TLinkListCache::Save(const QStringList &lines) const
{
    QTemporaryFile file(FDir + QStringLiteral("/velXXXXXX.lst"));
    // The file must outlive this object, which would otherwise delete it when it goes out of
    // scope.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    if (file.write(text) != text.size() || !file.flush()) {
        file.remove();
        return QString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.fileName();
}
