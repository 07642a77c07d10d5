/*
 * Creates a directory chain from the top down, giving each newly made directory owner-only
 * permissions.
 */
#include "ftpclient/privatefiles.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFiles {

bool MakePath(const QString &dir)
{
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !MakePath(parent))
        return false;
    // Also true when mkdir fails because the directory exists by then.
    return QDir().mkdir(path, DirMode) || QFileInfo(path).isDir();
}

} // namespace PrivateFiles
