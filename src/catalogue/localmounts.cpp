#include "catalogue/localmounts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Kernel-provided and network file systems: nothing a download could have been saved to, or
// something that may hang when looked at.
const QSet<QByteArray> SkippedTypes = {
    "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
    "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
    "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "ramfs", "squashfs", "iso9660", "udf",
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "virtiofs",
    "davfs", "lustre", "gfs2", "ocfs2", "beegfs", "gpfs",
};

// FUSE file systems that reach over the network carry the name of their program after "fuse.".
const QSet<QByteArray> NetworkFuse = {"sshfs", "rclone", "s3fs", "gcsfuse", "davfs2", "curlftpfs", "smbnetfs", "glusterfs"};

// Mount points escape blanks, tabs, newlines and backslashes as three octal digits.
QString Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QByteArray digits = field.mid(i + 1, 3);
        bool octal = field[i] == '\\' && digits.size() == 3;
        const int code = octal ? digits.toInt(&octal, 8) : 0;
        if (octal) {
            out += char(code);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

bool SysfsRemovable(const QString &device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // a partition's directory lies inside its disk's; the disk carries the flag
    const QString node = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(device).fileName()).canonicalFilePath();
    for (const QString &dir : {node, QFileInfo(node).path()}) {
        QFile flag(dir + QStringLiteral("/removable"));
        if (!dir.isEmpty() && flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

QStringList TLocalMounts::Parse(const QByteArray &table, const std::function<bool(const QString &)> &removable)
{
    QStringList mounts;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray &type = fields[2];
        if (SkippedTypes.contains(type) || (type.startsWith("fuse.") && NetworkFuse.contains(type.mid(5))))
            continue;
        const QString point = Unescape(fields[1]);
        // desktops mount sticks and cards here
        if (point.startsWith(QLatin1String("/media/")) || point.startsWith(QLatin1String("/run/media/")))
            continue;
        if (!point.startsWith(QLatin1Char('/')) || removable(QString::fromUtf8(fields[0])) || mounts.contains(point))
            continue;
        mounts.append(point);
    }
    return mounts;
}

QStringList TLocalMounts::Current()
{
    QFile file(QStringLiteral("/proc/self/mounts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll(), SysfsRemovable);
}

QString TLocalMounts::MountOf(const QString &path, const QStringList &mounts)
{
    QString best;
    for (const QString &mount : mounts) {
        const QString prefix = mount.endsWith(QLatin1Char('/')) ? mount : mount + QLatin1Char('/');
        if ((path == mount || path.startsWith(prefix)) && mount.size() > best.size())
            best = mount;
    }
    return best;
}
