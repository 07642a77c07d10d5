#pragma once
#include <QFile>
#include <QString>
#include <sys/stat.h>

// The size of a local file, -1 when there is none: one stat, links followed.
inline qint64 LocalSize(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}
