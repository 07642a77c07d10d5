/*
 * Opens a QFile for a transfer. Opens without writing go straight through QFile, while any open
 * for writing goes through POSIX open with O_NOFOLLOW, so a link at the final component fails with
 * ELOOP, and the descriptor is then handed to the QFile.
 */
#include "ftp/localfileopen.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool OpenLocalFile(QFile &file, QIODevice::OpenMode mode, QString *error)
{
    if (!(mode & QIODevice::WriteOnly)) {
        if (file.open(mode | QIODevice::Unbuffered))
            return true;
        *error = file.errorString();
        return false;
    }
    int flags = O_CLOEXEC | O_NOFOLLOW | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    if (mode & QIODevice::NewOnly)
        flags |= O_CREAT | O_EXCL;
    else if (!(mode & QIODevice::ExistingOnly))
        flags |= O_CREAT;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, 0666);
    if (fd < 0) {
        *error = errno == ELOOP ? QStringLiteral("Refusing to write through a link")
                                : qt_error_string(errno);
        return false;
    }
    // O_EXCL and the absence of O_CREAT already enforce NewOnly and ExistingOnly, so both flags
    // are dropped for the descriptor open.
    const QIODevice::OpenMode opened = (mode & ~(QIODevice::NewOnly | QIODevice::ExistingOnly)) | QIODevice::Unbuffered;
    if (file.open(fd, opened, QFileDevice::AutoCloseHandle))
        return true;
    *error = file.errorString();
    ::close(fd);
    return false;
}
