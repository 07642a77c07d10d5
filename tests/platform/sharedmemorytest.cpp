/*
 * Tests TSharedMemory, a named block of POSIX shared memory that several handles can map at once.
 * Two handles with one name see the same bytes, the block is made with mode 0600 and at least the
 * requested size, and it stays named while any handle remains. A block that already exists and is
 * open to others, or is owned by another user, is refused with an error. Names carry the process
 * id so concurrent runs do not collide.
 */
#include "platform/sharedmemory.h"

#include <QCoreApplication>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString UniqueName(const char *what)
{
    // The process id keeps concurrent runs apart; SystemName, not this text, is what shm_open
    // receives.
    return QStringLiteral("velmora test %1 %2").arg(what).arg(QCoreApplication::applicationPid());
}

// Opens read-only only to probe whether the name still exists.
bool NameExists(const TSharedMemory &block)
{
    const int fd = shm_open(block.SystemName().toLocal8Bit().constData(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
} // namespace

TEST(SharedMemory, TwoHandlesShareOneBlockPrivateToTheUser)
{
    // A unique_ptr lets the first handle be destroyed partway through the test.
    auto first = std::make_unique<TSharedMemory>(UniqueName("share"), 32767);
    ASSERT_TRUE(first->IsValid()) << qPrintable(first->Error());
    TSharedMemory second(UniqueName("share"), 32767);
    ASSERT_TRUE(second.IsValid());
    // Six bytes copies the terminating zero too, so the string can be compared through the other
    // view.
    std::memcpy(first->View(), "hello", 6);
    EXPECT_STREQ(static_cast<const char *>(second.View()), "hello");

    const int fd = shm_open(first->SystemName().toLocal8Bit().constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The size may be rounded up, so only a lower bound is checked.
    EXPECT_GE(st.st_size, 32767);

    first.reset();   // the other handle still holds the name
    EXPECT_TRUE(NameExists(second));
}

TEST(SharedMemory, BlockOpenToOthersIsRefused)
{
    const QByteArray name = ("/" + UniqueName("open")).toLocal8Bit();
    // With umask cleared the 0666 mode reaches the block unchanged, so group and others really
    // gain access.
    const mode_t old = umask(0);
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT, 0666);
    umask(old);
    ASSERT_GE(fd, 0);
    close(fd);
    TSharedMemory block(UniqueName("open"), 4096);
    EXPECT_FALSE(block.IsValid());
    EXPECT_TRUE(block.Error().startsWith("TSharedmemory createfilemapping error")) << qPrintable(block.Error());
    shm_unlink(name.constData());
}

TEST(SharedMemory, BlockOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a block owned by someone else";
    const QByteArray name = ("/" + UniqueName("foreign")).toLocal8Bit();
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Only the owner changes; the mode stays 0600, so ownership alone must cause the refusal.
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    close(fd);
    TSharedMemory block(UniqueName("foreign"), 4096);
    EXPECT_FALSE(block.IsValid());
    shm_unlink(name.constData());
}
