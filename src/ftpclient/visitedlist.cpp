/*
 * Keeps the visited keys twice: FKeys holds their order for saving and trimming, and FSet answers
 * Contains without a scan. Load and Add keep the two equal, and every Add rewrites the whole file.
 */
#include "ftpclient/visitedlist.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QFile>
#include <QSaveFile>

TVisitedList::TVisitedList(const QString &path)
    : FPath(path)
{
}

QString TVisitedList::DefaultPath()
{
    return VelPaths::ProgramPath(QStringLiteral(".visited"));
}

void TVisitedList::Load()
{
    // A missing or unreadable file leaves the list empty instead of keeping the keys loaded
    // before.
    FKeys.clear();
    FSet.clear();
    QFile f(FPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    FKeys = ParseKeys(f.readAll());
    FSet = QSet<QString>(FKeys.begin(), FKeys.end());
}

QStringList TVisitedList::ParseKeys(const QByteArray &bytes)
{
    QStringList keys;
    QSet<QString> seen;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString key = QString::fromUtf8(line).trimmed();
        if (!key.isEmpty() && !seen.contains(key)) {
            keys.append(key);
            seen.insert(key);
        }
    }
    // A repeat keeps its first position, then the oldest surplus goes; for example 4005 distinct
    // keys lose their first 4 and keep the last 4001.
    if (keys.size() > MaxKeys)
        keys.remove(0, keys.size() - MaxKeys);
    return keys;
}

bool TVisitedList::Add(const QString &key, QString *errorText)
{
    // A key already present is moved to the end, so it becomes the last to be dropped.
    if (FSet.contains(key))
        FKeys.removeOne(key);
    FKeys.append(key);
    FSet.insert(key);
    while (FKeys.size() > MaxKeys)
        FSet.remove(FKeys.takeFirst());
    QSaveFile f(FPath);
    if (PrivateFiles::Open(f)) {
        f.write(FKeys.join(QLatin1Char('\n')).toUtf8() + '\n');
        if (f.commit())
            return true;
    }
    // On a failed write the key stays in memory, so Contains reports it although the file does not
    // hold it.
    if (errorText)
        *errorText = f.errorString();
    return false;
}
