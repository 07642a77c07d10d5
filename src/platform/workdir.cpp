#include "platform/workdir.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace VelWorkDir {

namespace {
std::mutex gLock;
QString gPath;   // the folder this process made; empty until first needed

// A folder (no link) of this user that nobody else may enter.
bool Private(const QString &path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString Make()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && Private(runtime) ? runtime : QDir::tempPath();
    // mkdtemp picks a name nobody could have prepared and makes the folder with mode 0700
    QByteArray name = QFile::encodeName(base + QStringLiteral("/veltemp-XXXXXX"));
    if (!mkdtemp(name.data())) {
        if (errno != ENOENT || !QDir().mkpath(base))
            return QString();
        name = QFile::encodeName(base + QStringLiteral("/veltemp-XXXXXX"));
        if (!mkdtemp(name.data()))
            return QString();
    }
    return QFile::decodeName(name);
}

// With gLock held.
bool EnsureLocked()
{
    if (gPath.isEmpty() || !Private(gPath))
        gPath = Make();
    return !gPath.isEmpty();
}
} // namespace

QString Path()
{
    const std::lock_guard lock(gLock);
    EnsureLocked();
    return gPath;
}

bool Ensure()
{
    const std::lock_guard lock(gLock);
    return EnsureLocked();
}

int Empty()
{
    const std::lock_guard lock(gLock);
    if (gPath.isEmpty() || !Private(gPath))
        return 0;
    QDir dir(gPath);
    int count = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (QFile::remove(dir.filePath(name)))
            ++count;
    // an emptied folder goes too (the next use makes a new one), so none is left behind
    if (rmdir(QFile::encodeName(gPath).constData()) == 0)
        gPath.clear();
    return count;
}

} // namespace VelWorkDir
