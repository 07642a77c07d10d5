/*
 * Names, creates (mode 0700) and empties a per-user directory under the system temp directory;
 * Ensure and Empty act only once OwnedDirectory finds a real directory owned by the effective
 * user.
 */
#include "shell/workdir.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace VelWorkDir {

namespace {
bool OwnedDirectory(const QString &path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // lstat does not follow links, so a symlink fails S_ISDIR; the 022 mask rejects a group- or
    // world-writable directory.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}
} // namespace

QString Path()
{
    return QDir::tempPath() + QStringLiteral("/veltemp-") + QString::number(geteuid());
}

bool Ensure()
{
    const QByteArray path = QFile::encodeName(Path());
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        // The temp directory itself may be missing: create it and retry once.
        QDir().mkpath(QDir::tempPath());
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return OwnedDirectory(Path());
}

int Empty()
{
    if (!OwnedDirectory(Path()))
        return 0;
    QDir dir(Path());
    int count = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (QFile::remove(dir.filePath(name)))
            ++count;
    return count;
}

} // namespace VelWorkDir
