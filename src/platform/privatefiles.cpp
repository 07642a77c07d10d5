/*
 * Keeps the program's own files and directories readable by their owner only. MakePath creates
 * missing directories with owner-only mode, Open sets owner-only permissions on a save file before
 * it commits, and Tighten walks an existing tree and strips group and other bits from each entry,
 * reporting what it changed.
 */
#include "platform/privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace PrivateFiles {

namespace {
bool TakeOthersAway(const QString &path)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(path);
    // Missing paths, links and entries that already lack group and other bits give false, so
    // Tighten lists only entries whose mode actually changed.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0)
        return false;
    // The mask keeps the owner bits and the setuid, setgid and sticky bits: 0644 becomes 0600 and
    // 0755 becomes 0700.
    return ::chmod(name.constData(), st.st_mode & 07700) == 0;
}
} // namespace

bool MakePath(const QString &dir)
{
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // Recursion ends at the root, whose parent path is itself.
    if (parent != path && !MakePath(parent))
        return false;
    // If another process creates the directory between the check and mkdir, it still counts as
    // success.
    return QDir().mkdir(path, DirMode) || QFileInfo(path).isDir();
}

bool Open(QSaveFile &file)
{
    return file.open(QIODevice::WriteOnly) && file.setPermissions(FileMode);
}

QStringList Tighten(const QString &dir)
{
    QStringList changed;
    // a home pointed at the user's own directory (or above it) is not the program's to close
    const QString path = QDir::cleanPath(QDir(dir).absolutePath()), user = QDir::cleanPath(QDir::homePath());
    // Example: with home /home/u, dir /home gives the prefix "/home/", so nothing is tightened;
    // "/" is used as its own prefix so it is not doubled into "//".
    if (path == user || user.startsWith(path == QLatin1String("/") ? path : path + QLatin1Char('/')))
        return changed;
    if (TakeOthersAway(dir))
        changed << dir;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (TakeOthersAway(path))
            changed << path;
    }
    return changed;
}

} // namespace PrivateFiles
