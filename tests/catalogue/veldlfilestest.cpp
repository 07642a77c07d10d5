/*
 * Tests the TVELdlfiles download catalogue. Each category is a folder under VELMORA_HOME that
 * holds two parallel record files, veldl.lst with one path per line and veldl.url with one URL per
 * line. Open reads the records at once and starts a scan that reports batches through OnProgress
 * and ends with OnDone. The scan drops records whose file is gone, finds files that moved to
 * another mount point, and reads descriptions from files.bbs. Every test checks that both record
 * files on disk keep the same number of lines and match the records in memory after each
 * operation: AddFile, the deletes, MoveFile, ChangeCategory, and appends made by a
 * TCatalogueAppender while the category is open.
 */
#include "catalogue/veldlfiles.h"

#include "catalogue/catalogueappender.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class VELdlfilesTest : public ::testing::Test
{
protected:
    // Setting VELMORA_HOME points every TVELdlfiles and TCatalogueAppender created in the test at
    // a fresh home. Category keeps a trailing slash so record file names can be appended directly.
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid() && Disk.isValid() && Shm.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        Category = Home.filePath("Downloaded files/");
    }
    // The variable is cleared so that a later test cannot reach the removed temporary home.
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    // Parent folders are created first, since the tests write record files into category folders
    // that do not exist yet.
    static void Write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Downloaded files are made on Disk, not in the home, so that their paths stand for files
    // elsewhere on the machine. The default content "x" lets a later read show whether the file
    // was changed.
    QString File(const QString &name, const QByteArray &data = "x")
    {
        const QString path = Disk.filePath(name);
        Write(path, data);
        return path;
    }
    // Waits until the category's scan has ended.
    static void WaitDone(TVELdlfiles &cat)
    {
        if (!cat.Busy())
            return;
        QEventLoop loop;
        QObject::connect(&cat, &TVELdlfiles::OnDone, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(cat.Busy());
    }
    // Both record files on disk: the same number of lines, and the records of cat.
    static void ExpectOnDisk(const TVELdlfiles &cat, const char *when)
    {
        QByteArray paths, urls;
        for (const TDlRecord &r : cat.Records()) {
            paths += r.Path.toUtf8() + "\r\n";
            urls += r.Url.toUtf8() + "\r\n";
        }
        EXPECT_EQ(Read(cat.ScanDir() + "veldl.lst"), paths) << when;
        EXPECT_EQ(Read(cat.ScanDir() + "veldl.url"), urls) << when;
    }
    static QStringList Paths(const TVELdlfiles &cat)
    {
        QStringList paths;
        for (const TDlRecord &r : cat.Records())
            paths << r.Path;
        return paths;
    }

    QTemporaryDir Home;
    QTemporaryDir Disk;
    QTemporaryDir Shm{QStringLiteral("/dev/shm/velcat-XXXXXX")};
    QString Category;
};

TEST_F(VELdlfilesTest, OpenEvensOutTheRecordFiles)
{
    const QString a = File("a"), b = File("b"), c = File("c");
    struct TCase
    {
        const char *What;
        QByteArray Lst, Url;
        QList<std::pair<QString, QString>> Records;
    } cases[] = {
        {"more URLs than paths: the surplus goes", (a + "\r\n" + b + "\r\n").toUtf8(), "u1\r\nu2\r\nu3\r\n",
         {{a, "u1"}, {b, "u2"}}},
        {"fewer URLs: padded with unknown ones", (a + "\n" + b + "\n" + c).toUtf8(), "u1\r\n", {{a, "u1"}, {b, ""}, {c, ""}}},
        {"no URL file at all", (a + "\r\n").toUtf8(), "<none>", {{a, ""}}},
        {"a path twice keeps its latest record", (a + "\r\n" + b + "\r\n" + a + "\r\n").toUtf8(), "u1\r\nu2\r\nu3\r\n",
         {{b, "u2"}, {a, "u3"}}},
    };
    // The category folder is wiped for each case and a fresh TVELdlfiles is made, so no record
    // file or in-memory state carries over from the case before.
    for (const TCase &t : cases) {
        QDir(Category).removeRecursively();
        Write(Category + "veldl.lst", t.Lst);
        if (t.Url != "<none>")
            Write(Category + "veldl.url", t.Url);
        TVELdlfiles cat;
        ASSERT_TRUE(cat.Open()) << t.What;
        WaitDone(cat);
        QList<std::pair<QString, QString>> records;
        for (const TDlRecord &r : cat.Records())
            records.append({r.Path, r.Url});
        EXPECT_EQ(records, t.Records) << t.What;
        // Checking the disk after Open shows that the evened-out pairing is written back, not only
        // held in memory.
        ExpectOnDisk(cat, t.What);
    }
}

// Open on a category with no files returns false but still emits OnDone exactly once, so code
// waiting on OnDone is not left hanging.
TEST_F(VELdlfilesTest, MissingOrUnreadableCategories)
{
    TVELdlfiles cat;
    int done = 0;
    QObject::connect(&cat, &TVELdlfiles::OnDone, [&done] { ++done; });
    // a new category is empty, and the first record makes its files
    EXPECT_FALSE(cat.Open());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(cat.Count(), 0);
    const QString a = File("a");
    cat.AddFile(a, "http://h/a");
    ExpectOnDisk(cat, "first record");

    // what cannot be read is never written over with an empty list
    QFile::remove(Category + "veldl.lst");
    // A folder named veldl.lst cannot be read as a file. The later steps check that this list is
    // neither replaced nor deleted.
    QDir().mkpath(Category + "veldl.lst");
    EXPECT_FALSE(cat.Open());
    EXPECT_EQ(cat.Count(), 0);
    cat.AddFile(a, "http://h/a");
    QString error;
    EXPECT_FALSE(cat.Close(&error));
    EXPECT_TRUE(error.contains("veldl.lst")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Category + "veldl.lst").isDir());
}

// Disk and Shm are taken as mount points. The record for Disk/dl/movie.mkv is found again as
// Shm/dl/movie.mkv, the same path relative to the other mount.
TEST_F(VELdlfilesTest, TheScanFindsMovedFilesReadsDescriptionsAndDropsMissingOnes)
{
    // two file systems, each taken for a mount point: the disk and memory
    const QString kept = File("dl/readme.txt", "12345");
    // files.bbs lines read "name description [url]". The recorded file is readme.txt, and the line
    // whose name is README.TXT is the one picked, so the name is matched without regard to case.
    Write(Disk.filePath("dl/files.bbs"), "other.txt Not this one [http://h/o]\r\n"
                                         "README.TXT Read me first [http://h/readme.txt]\r\n");
    const QString moved = Disk.filePath("dl/movie.mkv");
    Write(Shm.filePath("dl/movie.mkv"), "moved away");
    const QString gone = Disk.filePath("dl/gone.zip");
    Write(Category + "veldl.lst", (kept + "\r\n" + moved + "\r\n" + gone + "\r\n").toUtf8());
    Write(Category + "veldl.url", "http://h/readme.txt\r\nhttp://h/movie.mkv\r\nhttp://h/gone.zip\r\n");

    TVELdlfiles cat;
    cat.SetMounts({Disk.path(), Shm.path()});
    QMap<QString, TDlScanResult> found;
    int lastDone = 0, lastTotal = 0;
    // Results are keyed by Checked, the recorded path that was looked up, because Path is the
    // place the file was actually found and differs for a moved file.
    QObject::connect(&cat, &TVELdlfiles::OnProgress, [&](int done, int total, const QList<TDlScanResult> &batch) {
        lastDone = done;
        lastTotal = total;
        for (const TDlScanResult &r : batch)
            found.insert(r.Checked, r);
    });
    ASSERT_TRUE(cat.Open());
    // the records are there at once, before the scan says anything
    EXPECT_EQ(cat.Count(), 3);
    WaitDone(cat);

    // At the end of the scan the last progress report counts every record as done: 3 of 3.
    EXPECT_EQ(lastDone, 3);
    EXPECT_EQ(lastTotal, 3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[kept].Path, kept);
    EXPECT_EQ(found[kept].Size, 5);
    EXPECT_EQ(found[kept].Description, "Read me first");
    EXPECT_EQ(found[kept].Url, "http://h/readme.txt");
    EXPECT_EQ(found[moved].Path, Shm.filePath("dl/movie.mkv"));
    EXPECT_TRUE(found[gone].Missing());
    // The missing record is dropped, the moved one now holds its new path, and the order of the
    // remaining records is kept.
    EXPECT_EQ(Paths(cat), QStringList({kept, Shm.filePath("dl/movie.mkv")}));
    ExpectOnDisk(cat, "after the scan");
}

TEST_F(VELdlfilesTest, RecordFilesStayInStepThroughEveryOperation)
{
    const QString a = File("a.zip"), b = File("b.zip"), c = File("c.zip"), upper = File("A.ZIP");
    Write(Category + "veldl.lst", (a + "\r\n" + b + "\r\n").toUtf8());
    Write(Category + "veldl.url", "http://h/a.zip\r\nhttp://h/b.zip\r\n");
    TVELdlfiles cat;
    ASSERT_TRUE(cat.Open());
    WaitDone(cat);

    cat.AddFile(c, "http://h/c.zip");
    // These three calls each test a rule: a path with no file behind it gets no record, a path
    // already recorded is not added again, and A.ZIP is a separate record from a.zip because paths
    // are compared with case.
    cat.AddFile(Disk.filePath("nothing.zip"), "http://h/nothing");   // nothing there: no record
    cat.AddFile(a, "http://h/again");                                // recorded already
    cat.AddFile(upper, "http://h/A.ZIP");                            // another file on this system
    EXPECT_EQ(Paths(cat), QStringList({a, b, c, upper}));
    ExpectOnDisk(cat, "AddFile");

    cat.DeleteRecord(upper);
    EXPECT_TRUE(cat.Close());
    ExpectOnDisk(cat, "DeleteRecord");
    // After A.ZIP is deleted the records are a, b, c. Number 0 removes a, and number 7 is past the
    // end, so that call changes nothing and leaves b, c.
    cat.DeleteRecordByNumber(0);
    cat.DeleteRecordByNumber(7);
    EXPECT_EQ(Paths(cat), QStringList({b, c}));
    ExpectOnDisk(cat, "DeleteRecordByNumber");

    // a move across file systems takes the record along and writes the description there
    QString newPath, error;
    // The target is a folder. The file keeps its name, newPath returns where it ended up, and the
    // record keeps its place in the list with the new path.
    ASSERT_TRUE(cat.MoveFile(b, Shm.path(), "http://h/b.zip", "The b archive", &newPath, &error)) << error.toStdString();
    EXPECT_EQ(newPath, Shm.filePath("b.zip"));
    EXPECT_EQ(Paths(cat), QStringList({Shm.filePath("b.zip"), c}));
    EXPECT_EQ(Read(Shm.filePath("files.bbs")), "b.zip The b archive [http://h/b.zip]\r\n");
    ExpectOnDisk(cat, "MoveFile");

    // a failed move changes nothing
    Write(Shm.filePath("c.zip"), "someone else's");
    EXPECT_FALSE(cat.MoveFile(c, Shm.path(), "http://h/c.zip", "", &newPath, &error));
    EXPECT_EQ(newPath, c);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(c), "x");
    EXPECT_EQ(Paths(cat), QStringList({Shm.filePath("b.zip"), c}));
    ExpectOnDisk(cat, "failed MoveFile");

    // reopened, the category reads back as it was left
    TVELdlfiles again;
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(Paths(again), Paths(cat));
    WaitDone(again);
}

TEST_F(VELdlfilesTest, ChangeCategoryMovesRecordsOnlyWhenTheTargetTakesThem)
{
    const QString a = File("a.mp3"), b = File("b.mp3");
    const QString gone = Disk.filePath("gone.mp3");
    Write(Category + "veldl.lst", (a + "\r\n" + b + "\r\n" + gone + "\r\n").toUtf8());
    Write(Category + "veldl.url", "http://h/a\r\nhttp://h/b\r\nhttp://h/gone\r\n");
    TVELdlfiles cat;
    // With no mount points the scan cannot find gone.mp3 anywhere else, so that record is dropped.
    cat.SetMounts({});
    ASSERT_TRUE(cat.Open());
    // The copy still includes gone.mp3, which the scan removes afterwards. ChangeCategory is
    // expected to skip records that are no longer in the category, which is why Music ends up with
    // only a and b.
    const QList<TDlRecord> records = cat.Records();   // taken while the scan runs
    WaitDone(cat);

    // to itself: nothing
    EXPECT_TRUE(cat.ChangeCategory(records, Category));
    EXPECT_EQ(Paths(cat), QStringList({a, b}));

    // a target that cannot be written keeps everything here
    Write(Home.filePath("Downloaded files/Blocked"), "a file where the folder would be");
    QString error;
    EXPECT_FALSE(cat.ChangeCategory(records.mid(0, 1), Category + "Blocked", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Paths(cat), QStringList({a, b}));

    ASSERT_TRUE(cat.ChangeCategory(records, Category + "Music", &error)) << error.toStdString();
    // Once all records move, the source category is empty, and its record files are emptied in
    // step with it.
    EXPECT_EQ(cat.Count(), 0);
    ExpectOnDisk(cat, "source");
    EXPECT_EQ(Read(Category + "Music/veldl.lst"), (a + "\r\n" + b + "\r\n").toUtf8());
    EXPECT_EQ(Read(Category + "Music/veldl.url"), "http://h/a\r\nhttp://h/b\r\n");
}

// A TCatalogueAppender writes to the same record files while a TVELdlfiles has them open. Its
// record b is merged in when the category writes its lists (here triggered by AddFile), which
// places b after c. Later appends from the queue go on at the end of the files, even for a path
// that is already recorded.
TEST_F(VELdlfilesTest, RecordsTheQueueAppendsWhileOpenAreKept)
{
    const QString a = File("a"), b = File("b"), c = File("c");
    TCatalogueAppender queue;
    ASSERT_TRUE(queue.Append(a, "http://h/a"));
    TVELdlfiles cat;
    ASSERT_TRUE(cat.Open());
    WaitDone(cat);
    ASSERT_TRUE(queue.Append(b, "http://h/b"));   // a download completes meanwhile
    cat.AddFile(c, "http://h/c");
    // the queue's record joins when the category is written
    EXPECT_EQ(Paths(cat), QStringList({a, c, b}));
    ExpectOnDisk(cat, "after the queue's append");
    ASSERT_TRUE(queue.Append(a, "http://h/a2"));   // and the queue still appends in step
    EXPECT_EQ(Read(Category + "veldl.url"), "http://h/a\r\nhttp://h/c\r\nhttp://h/b\r\nhttp://h/a2\r\n");
}

} // namespace
