/*
 * Creates or opens a POSIX shared memory block for the current user, checks its owner and mode,
 * grows it to the asked size and maps it read-write. A mutex-guarded count per system name tracks
 * the mapped objects of this process. The destructor unmaps and closes the block, and only the
 * last object of a name unlinks it. An object whose setup failed keeps its error text and no view,
 * so its destructor does nothing.
 */
#include "platform/sharedmemory.h"

#include <QHash>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex gUsersLock;
QHash<QString, int> gUsers;   // live objects per system name in this process

QString Reason(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}
} // namespace

TSharedMemory::TSharedMemory(const QString &name, int size)
    : FSystemName(QLatin1Char('/') + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'))),
      FSize(size)
{
    const QByteArray sysName = FSystemName.toLocal8Bit();
    FMapping = shm_open(sysName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FMapping < 0) {
        FError = QStringLiteral("TSharedmemory createfilemapping error: ") + Reason(errno);
        return;
    }
    struct stat st {};
    // A block made by another user, or with any group or other permission bit set, is refused
    // before it is sized or mapped.
    if (fstat(FMapping, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        FError = QStringLiteral("TSharedmemory createfilemapping error: the block belongs to another user or is open to others");
        close(FMapping);
        FMapping = -1;
        return;
    }
    // The block only grows: an existing larger block keeps its size.
    if (st.st_size < size && ftruncate(FMapping, size) != 0) {
        FError = QStringLiteral("TSharedmemory createfilemapping error: ") + Reason(errno);
        close(FMapping);
        FMapping = -1;
        return;
    }
    void *view = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, FMapping, 0);
    if (view == MAP_FAILED) {
        FError = QStringLiteral("Tfilemapping map view error: ") + Reason(errno);
        close(FMapping);
        FMapping = -1;
        return;
    }
    FView = view;
    QMutexLocker lock(&gUsersLock);
    ++gUsers[FSystemName];
}

TSharedMemory::~TSharedMemory()
{
    if (!FView)
        return;
    munmap(FView, size_t(FSize));
    close(FMapping);
    QMutexLocker lock(&gUsersLock);
    if (--gUsers[FSystemName] == 0) {
        gUsers.remove(FSystemName);
        shm_unlink(FSystemName.toLocal8Bit().constData());
    }
}
