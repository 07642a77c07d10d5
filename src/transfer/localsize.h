#pragma once
#include <QFileInfo>
#include <QString>

// The size of a local file, -1 when there is none.
inline qint64 LocalSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}
