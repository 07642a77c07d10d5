#include "catalogue/localmounts.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalMountsTest, KeepsLocalFixedFileSystemsOnly)
{
    const QByteArray table =
        "/dev/vda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"                        // kernel pseudo file systems
        "sysfs /sys sysfs rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"                          // memory, but a place files are kept
        "/dev/vdb1 /srv/my\\040data xfs rw 0 0\n"                 // blank escaped in the table
        "server:/export /mnt/nfs nfs4 rw 0 0\n"                  // network
        "//nas/share /mnt/smb cifs rw 0 0\n"
        "user@host:/ /mnt/ssh fuse.sshfs rw 0 0\n"               // network through FUSE
        "/dev/sdb1 /mnt/stick vfat rw 0 0\n"                     // removable by its device
        "/dev/sdc1 /media/u/CARD exfat rw 0 0\n"                 // where desktops mount media
        "/dev/vda1 / ext4 rw 0 0\n"                              // listed twice
        "/dev/nvme0n1p2 /home btrfs rw 0 0\n"
        "garbage\n";
    const auto removable = [](const QString &device) { return device == QLatin1String("/dev/sdb1"); };
    EXPECT_EQ(TLocalMounts::Parse(table, removable),
              QStringList({"/", "/dev/shm", "/srv/my data", "/home"}));
}

TEST(LocalMountsTest, MountOfIsTheLongestHoldingOne)
{
    const QStringList mounts = {"/", "/home", "/home/u/disk", "/ho"};
    const std::pair<const char *, const char *> cases[] = {
        {"/home/u/disk/a.zip", "/home/u/disk"},
        {"/home/u/diskette/a.zip", "/home"},   // a name that merely begins like a mount
        {"/home", "/home"},
        {"/opt/x", "/"},
        {"relative/x", ""},
    };
    for (const auto &[path, mount] : cases)
        EXPECT_EQ(TLocalMounts::MountOf(path, mounts), mount) << path;
}

TEST(LocalMountsTest, ThisMachineHasARoot)
{
    const QStringList mounts = TLocalMounts::Current();
    EXPECT_TRUE(mounts.contains("/"));
    EXPECT_FALSE(mounts.contains("/proc"));
}

} // namespace
