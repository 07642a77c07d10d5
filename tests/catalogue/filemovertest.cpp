/*
 * Tests TFileMover::Move, both as a plain rename on one file system and as a copy from a tmpfs
 * folder under /dev/shm to an ordinary temporary directory, or back. The fixture gives each test
 * both folders and stops at once if they share a device. The tests check that a moved file keeps
 * its bytes and modification time, and that no hidden leftovers stay in the target folder. On
 * failure, whether from a taken target, a missing folder, a missing source or a disk that fills
 * midway, the original must stay as it was and an error text must be set.
 */
#include "catalogue/filemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class FileMoverTest : public ::testing::Test
{
protected:
    // Comparing st_dev of the two folders is what proves that a move between them cannot be a
    // rename; without this check the cross-system cases could pass through the rename path alone.
    void SetUp() override
    {
        // the move across file systems needs two of them: memory and the disk
        ASSERT_TRUE(Shm.isValid() && Disk.isValid());
        struct stat a {}, b {};
        ASSERT_EQ(::stat(QFile::encodeName(Shm.path()).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(Disk.path()).constData(), &b), 0);
        ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm and the temporary directory share a file system";
    }

    // The byte at i depends on i, and the i / 251 term shifts the sequence every 251 bytes, so a
    // block copied to the wrong offset differs from the source and the equality check sees it.
    static QByteArray Pattern(int size)
    {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 7 + i / 251);
        return data;
    }
    static void Write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }
    // "<missing>" stands in for a file that cannot be opened, so a comparison against the expected
    // content fails with a readable value instead of an empty array.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The template's XXXXXX is filled in by QTemporaryDir, and the folder is removed with its
    // contents when the fixture ends.
    QTemporaryDir Shm{QStringLiteral("/dev/shm/velmover-XXXXXX")};
    QTemporaryDir Disk;
};

TEST_F(FileMoverTest, MovesWithinAndAcrossFileSystems)
{
    // 700 KiB is large enough that a copy between file systems takes more than one read and write.
    const QByteArray data = Pattern(700 * 1024);
    struct TCase
    {
        const char *What;
        QString From, To;
    } cases[] = {
        {"same file system", Disk.filePath("a.bin"), Disk.filePath("sub/a.bin")},
        {"disk to memory", Disk.filePath("b.bin"), Shm.filePath("b.bin")},
        {"memory to disk", Shm.filePath("c.bin"), Disk.filePath("sub/c.bin")},
    };
    // Move does not create missing folders (the "target folder missing" case below expects a
    // failure), so the sub folder must exist before the first case.
    QDir().mkpath(Disk.filePath("sub"));
    for (const TCase &c : cases) {
        Write(c.From, data);
        // The date is set three days back, so a copy that stamps the current time shows as a
        // mismatch instead of passing by coincidence.
        const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-3);
        QFile from(c.From);
        ASSERT_TRUE(from.open(QIODevice::ReadWrite) && from.setFileTime(modified, QFileDevice::FileModificationTime));
        from.close();
        QString error;
        ASSERT_TRUE(TFileMover::Move(c.From, c.To, &error)) << c.What << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.From)) << c.What;
        EXPECT_EQ(Read(c.To), data) << c.What;
        // the catalogue shows the file's date: a move is no new download
        EXPECT_EQ(QFileInfo(c.To).lastModified().toSecsSinceEpoch(), modified.toSecsSinceEpoch()) << c.What;
        // nothing half-made stays behind
        EXPECT_EQ(QDir(QFileInfo(c.To).path()).entryList({".*"}, QDir::Hidden | QDir::Files), QStringList()) << c.What;
    }
}

TEST_F(FileMoverTest, FailuresLeaveTheOriginal)
{
    struct TCase
    {
        const char *What;
        QString From, To;
        QString Existing;   // a file already at the target
    } cases[] = {
        {"target taken, same file system", Disk.filePath("a"), Disk.filePath("b"), Disk.filePath("b")},
        {"target taken, other file system", Shm.filePath("a"), Disk.filePath("c"), Disk.filePath("c")},
        {"target folder missing", Shm.filePath("a"), Disk.filePath("none/a"), QString()},
        {"source missing", Shm.filePath("nothing"), Disk.filePath("d"), QString()},
    };
    // Both originals are written once, before the loop. Every case must fail without touching
    // them, which is checked after all cases have run.
    Write(Disk.filePath("a"), "disk original");
    Write(Shm.filePath("a"), "memory original");
    for (const TCase &c : cases) {
        if (!c.Existing.isEmpty())
            Write(c.Existing, "already there");
        QString error;
        EXPECT_FALSE(TFileMover::Move(c.From, c.To, &error)) << c.What;
        EXPECT_FALSE(error.isEmpty()) << c.What;
        // Where the case put a file at the target, that file must still hold its old text.
        // Otherwise the target must still be absent.
        EXPECT_EQ(Read(c.To), c.Existing.isEmpty() ? "<missing>" : "already there") << c.What;
    }
    EXPECT_EQ(Read(Disk.filePath("a")), "disk original");
    EXPECT_EQ(Read(Shm.filePath("a")), "memory original");
}

// Forces a write error partway through a copy from memory to disk and checks that the source
// survives, the error names the file, and no partial file is left in the target folder.
TEST_F(FileMoverTest, ATargetThatFailsMidwayKeepsTheOriginal)
{
    const QByteArray data = Pattern(1024 * 1024);
    Write(Shm.filePath("big.iso"), data);
    // writes past 64 KiB fail as on a full disk
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // When a write passes RLIMIT_FSIZE the kernel sends SIGXFSZ, whose default action ends the
    // process. Ignoring the signal turns the overrun into a failed write that Move has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool moved = TFileMover::Move(Shm.filePath("big.iso"), Disk.filePath("big.iso"), &error);
    // The old limit and handler are put back before any EXPECT, so later tests in the same process
    // write normally even when this one fails.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(moved);
    EXPECT_TRUE(error.contains("big.iso")) << error.toStdString();
    EXPECT_EQ(Read(Shm.filePath("big.iso")), data);
    // Listing hidden files too catches a temporary file that was created under a dot-name and
    // never removed.
    EXPECT_EQ(QDir(Disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
