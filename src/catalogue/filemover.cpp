/*
 * Moves files with a no-replace rename, falling back to a copy across file systems. Move tries
 * RenameNoReplace and calls CopyAcross only on EXDEV. CopyAcross copies into a hidden mkostemp
 * file in the target's directory, copies the mode and times, syncs the copy, and renames it into
 * place without replacing. It then syncs the directory and unlinks the source last. Fail turns an
 * errno into errorText.
 */
#include "catalogue/filemover.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Always false, so callers can return its result directly.
bool Fail(QString *errorText, const QString &what, int error)
{
    if (errorText)
        *errorText = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    return false;
}

// rename(2) that refuses to replace an existing target; file systems that cannot promise
// that get a check beforehand instead.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS means the flag or the call is not supported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // lstat, so that even a dangling symlink at the target counts as an existing target.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool SyncDirectory(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        // Interrupted writes are retried. A zero-byte write is reported as EIO, so the caller
        // always has an errno to show.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool TFileMover::Move(const QString &from, const QString &to, QString *errorText)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    const int error = RenameNoReplace(source, target);
    if (error == 0)
        return true;
    // Only EXDEV (different file systems) leads to a copy; every other error, EEXIST included, is
    // returned as it is.
    if (error != EXDEV)
        return Fail(errorText, to, error);
    return CopyAcross(from, to, errorText);
}

bool TFileMover::CopyAcross(const QString &from, const QString &to, QString *errorText)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // O_NOFOLLOW makes a symlink at the source fail to open instead of having its target copied.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return Fail(errorText, from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory gives EISDIR, a failed fstat its own errno, and any other case EINVAL when
        // errno is zero.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        ::close(in);
        return Fail(errorText, from, error);
    }
    // the copy is hidden beside the target until it is complete
    const QFileInfo targetInfo(to);
    const QByteArray dir = QFile::encodeName(targetInfo.absolutePath());
    // Example: "/d/a.zip" gives "/d/.a.zip.XXXXXX". mkostemp replaces the six X's in place, so
    // temp must be a writable copy. Being in the target's directory keeps the final rename on one
    // file system.
    QByteArray temp = dir + "/." + QFile::encodeName(targetInfo.fileName()) + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return Fail(errorText, to, error);
    }

    int error = 0;
    // 256 KiB on the stack for each call.
    char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer, n)) {
            error = errno;
            break;
        }
    }
    if (error == 0) {
        // Mode and times are copied without checking their results, but a failed fsync stops the
        // move.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::fchmod(out, st.st_mode & 07777);
        ::futimens(out, times);
        if (::fsync(out) != 0)
            error = errno;
    }
    // close can report a delayed write error; it counts only if no error came before it.
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error == 0)
        error = RenameNoReplace(temp, target);
    if (error != 0) {
        ::unlink(temp.constData());
        return Fail(errorText, to, error);
    }
    // Makes the new directory entry durable before the original goes; its result is not checked.
    SyncDirectory(dir);
    if (::unlink(source.constData()) != 0) {
        // the original cannot go, so the move did not happen: the copy goes instead
        error = errno;
        ::unlink(target.constData());
        return Fail(errorText, from, error);
    }
    return true;
}
