#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The mount points of local, fixed file systems: where the catalogue looks for a file that is
// no longer at its recorded path. Network file systems, kernel pseudo file systems and
// removable media are left out, so a rescan neither waits on a server nor wakes a stick.
class TLocalMounts
{
public:
    // The mount points listed in a mounts table (the format of /proc/self/mounts), in table
    // order, each once. removable tells whether a block device (e.g. "/dev/sdb1") is removable.
    static QStringList Parse(const QByteArray &table, const std::function<bool(const QString &device)> &removable);
    // The table of this process, with removable devices told by sysfs.
    static QStringList Current();
    // The longest of mounts that holds path (a mount point itself or a directory above it);
    // empty when none does.
    static QString MountOf(const QString &path, const QStringList &mounts);
};
