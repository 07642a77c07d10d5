#include "options/asciilist.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QFile>
#include <QSaveFile>

namespace TAsciiList {

QString FileName()
{
    return VelPaths::HomeDir() + QStringLiteral("/ASCII.LST");
}

QStringList Defaults()
{
    return {QStringLiteral(".cgi"), QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".pl"),
            QStringLiteral(".shtml"), QStringLiteral(".txt"), QStringLiteral("files.bbs")};
}

std::optional<QStringList> Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList entries;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            entries << line;
    }
    return entries;
}

QStringList Load(const QString &path)
{
    return Read(path).value_or(Defaults());
}

bool IsAscii(const QStringList &entries, const QString &fileName)
{
    for (const QString &ending : entries)
        if (!ending.trimmed().isEmpty() && fileName.right(ending.size()).compare(ending, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Save(const QStringList &entries, const QString &path)
{
    QStringList sorted = entries;
    Sort(sorted);
    QSaveFile file(path);
    if (!PrivateFiles::Open(file))
        return false;
    for (const QString &e : sorted)
        file.write(e.toUtf8() + "\n");
    return file.commit();
}

void Sort(QStringList &entries)
{
    entries.sort(Qt::CaseInsensitive);
}

} // namespace TAsciiList
