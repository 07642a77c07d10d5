/*
 * Tests TQueue::CheckControlFile, which reads an ini control file written by other programs and
 * turns its entries into queue jobs or requests to open an FTP client. Jobs are queued in section
 * order Uploads, Not Resumed Uploads, Downloads, and the handled entry lines are removed while
 * section headers, comments and other sections stay. TControlFile::ParseLine splits a line into a
 * URL key and a value, even when the URL itself contains '='. The handover tests run a real queue
 * with a session file in a forked child, kill it at many moments, and check that no entry is ever
 * in neither the control file nor a complete session file.
 */
#include "queuefixture.h"

#include "platform/paths.h"
#include "queue/controlfile.h"
#include "queue/sessionline.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ControlFileTest = QueueTest;

// The file lists sections in another order than the one in which jobs are queued, so the queue
// order proves CheckControlFile's own ordering.
TEST_F(ControlFileTest, EntriesAreHandledInSectionOrderAndConsumed)
{
    // A real file and directory, so the upload entries point at something that exists.
    const QString file = WriteFile("send/a.txt", "abc");
    QDir().mkpath(Home.filePath("send/dir"));
    // The download destination does not exist yet; the handover is expected to create it.
    const QString control = WriteFile("velcontrol.ini",
        ("[Open in ftp client]\r\n"
         "ftp://bob:pw@site.com/pub/=anything\r\n"
         "[Downloads]\r\n"
         "http://h.com/new.zip=" + Home.filePath("not/yet/there") + "\r\n"
         "https://h.com/sec.zip=" + Home.filePath("not/yet/there") + "\r\n"
         "[Not Resumed Uploads]\r\n"
         "ftp://srv.com:2121/in/=" + Home.filePath("send/dir") + "\r\n"
         "[Uploads]\r\n"
         "ftp://u:p@srv.com/up/=" + file + "\r\n"
         "[Other]\r\n"
         "keep=me\r\n").toUtf8());

    // Queue and Sinks come from the QueueTest fixture.
    Queue->CheckControlFile(control);

    ASSERT_EQ(Queue->Count(), 4);
    EXPECT_EQ(Queue->Item(0).URL, "ftp://u:p@srv.com/up/");   // port 80 read as 21
    EXPECT_EQ(Queue->Item(0).Kind, QueueItem::UploadFile);
    EXPECT_EQ(Queue->Item(0).FileName, file);
    EXPECT_EQ(Queue->Item(1).URL, "ftp://srv.com:2121/in/");
    EXPECT_EQ(Queue->Item(1).Kind, QueueItem::UploadDir);
    // An entry from Not Resumed Uploads has the no-resume mark appended to its file name.
    EXPECT_TRUE(Queue->Item(1).FileName.endsWith(TSessionLine::NoResumeMark()));
    EXPECT_EQ(Queue->Item(2).URL, "http://h.com/new.zip");
    EXPECT_EQ(Queue->Item(3).URL, "https://h.com/sec.zip");
    EXPECT_TRUE(QFileInfo(Home.filePath("not/yet/there")).isDir());
    ASSERT_EQ(Sinks.FtpClients.size(), 1);
    // The FTP client request arrives split into host, user, password, path and port, with no port
    // given in the URL turning into "21".
    EXPECT_EQ(Sinks.FtpClients[0], (QStringList{"site.com", "bob", "pw", "/pub/", "21"}));

    // Each handled section is left empty, while the unknown Other section keeps its line.
    const TIniFile after(control);
    for (const char *section : {"Uploads", "Not Resumed Uploads", "Downloads", "Open in ftp client"})
        EXPECT_TRUE(after.ReadSection(section).isEmpty()) << section;
    EXPECT_EQ(after.ReadString("Other", "keep"), "me");

    // A second check finds the entries gone, so nothing is queued or opened twice.
    Queue->CheckControlFile(control);   // nothing twice
    EXPECT_EQ(Queue->Count(), 4);
    EXPECT_EQ(Sinks.FtpClients.size(), 1);
}

// ParseLine trims blanks around key and value, splits at the last '=' that starts a path, takes a
// trailing bare '=' as an empty value, and keeps the whole line as the key when neither is found.
TEST_F(ControlFileTest, ValuesAreTakenAfterTheLastEqualsSignThatBeginsAPath)
{
    struct TCase
    {
        TControlFile::TSection Section;
        QByteArray Line;
        QString Key, Value;
    };
    // In "go?to=/a/b=/dl/x=y" the split falls at "=/dl", and the later "=y" stays inside the
    // value, since it does not start a path.
    const TCase cases[] = {
        {TControlFile::Downloads, "http://h.com/q.bin?id=5=/home/u/dl", "http://h.com/q.bin?id=5", "/home/u/dl"},
        {TControlFile::Downloads, "http://h.com/q.bin?id=5&x==/d", "http://h.com/q.bin?id=5&x=", "/d"},
        {TControlFile::Downloads, "http://h.com/go?to=/a/b=/dl/x=y", "http://h.com/go?to=/a/b", "/dl/x=y"},
        {TControlFile::Downloads, "  http://h.com/a.zip = /dl  ", "http://h.com/a.zip", "/dl"},
        {TControlFile::Downloads, "http://h.com/q.bin?id=5", "http://h.com/q.bin?id=5", ""},
        {TControlFile::Downloads, "http://h.com/a.zip", "http://h.com/a.zip", ""},
        {TControlFile::Downloads, "http://h.com/a.zip=", "http://h.com/a.zip", ""},
        {TControlFile::Uploads, "ftp://u:p@h.com/in?x=1/=/home/u/f.txt", "ftp://u:p@h.com/in?x=1/", "/home/u/f.txt"},
        {TControlFile::NotResumedUploads, "ftp://h.com/in/", "ftp://h.com/in/", ""},
        {TControlFile::OpenInFtpClient, "ftp://h.com/pub/=123", "ftp://h.com/pub/", "123"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        // The section is passed along because an Open in ftp client value such as "123" is no
        // path.
        const TControlFile::TEntry entry = TControlFile::ParseLine(c.Section, c.Line);
        EXPECT_EQ(entry.Key, c.Key);
        EXPECT_EQ(entry.Value, c.Value);
    }
}

// Two URLs that differ only after '=' must become two jobs, and a line without a destination goes
// to the default downloads folder.
TEST_F(ControlFileTest, UrlsWithEqualsSignsComeThroughWholeAndOtherLinesStay)
{
    // The default folder of a line without destination lives under this home.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME are pointed into the test home so the default folder lands there.
    qputenv("HOME", Home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", Home.filePath("config").toUtf8());
    // The guard restores both variables even when an assertion ends the test early.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        // An XDG_CONFIG_HOME that was unset before is unset again rather than set to an empty
        // value.
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
    });
    // Text after the sections, including a comment line, that must come through unchanged.
    const QByteArray kept = "; written by another program\r\n[Other]\r\nkeep=me\r\n";
    const QString control = WriteFile("velcontrol.ini",
        "[Downloads]\r\n"
        "http://h.com/get.php?id=1=" + Home.filePath("one").toUtf8() + "\r\n"
        "http://h.com/get.php?id=2=" + Home.filePath("two").toUtf8() + "\r\n"
        "http://h.com/HTTP.php?ID=2\r\n"
        "[Uploads]\r\n"
        "ftp://srv.com/in/=\r\n" + kept);

    Queue->CheckControlFile(control);

    // The empty upload entry adds no job, which leaves three downloads.
    ASSERT_EQ(Queue->Count(), 3);
    EXPECT_EQ(Queue->Item(0).URL, "http://h.com/get.php?id=1");
    EXPECT_EQ(Queue->Item(0).DestDir, Dir("one"));
    EXPECT_EQ(Queue->Item(1).URL, "http://h.com/get.php?id=2");
    EXPECT_EQ(Queue->Item(1).DestDir, Dir("two"));
    EXPECT_EQ(Queue->Item(2).URL, "http://h.com/HTTP.php?ID=2");
    // The line without destination gets DownloadsDir, which now lies under the test home.
    EXPECT_EQ(Queue->Item(2).DestDir, VelPaths::DownloadsDir());
    EXPECT_TRUE(Queue->Item(2).DestDir.startsWith(Home.path()));
    // an upload without a local path sends nothing (an empty path would mean "/")
    EXPECT_TRUE(std::any_of(Sinks.Lines.begin(), Sinks.Lines.end(),
                            [](const TLogLine &line) { return line.Text == "Local file(s) not found"; }));
    // Only the entry lines are removed; headers, the comment and the Other section stay byte for
    // byte.
    EXPECT_EQ(ReadFile(control), "[Downloads]\r\n[Uploads]\r\n" + kept);
}

// Session file and control file over a home of their own; every entry a download of its own.
class ControlHandoverTest : public QueueTest
{
protected:
    // A thousand entries make one handover last long enough for kills to land in its middle.
    static constexpr int Entries = 1000;

    void SetUp() override
    {
        QueueTest::SetUp();
        // Session and control file both live under the fixture's own home.
        Session = Home.filePath("session/velmdi.vel");
        Control = Home.filePath("velcontrol.ini");
        QDir().mkpath(Home.filePath("session"));
    }
    // Each URL is unique and ends in an "id=" query, so every line splits at its last "=/".
    static QString EntryUrl(int i) { return QStringLiteral("http://h.com/f%1.bin?id=%1").arg(i); }
    // Removes the session file and its .bak and writes a fresh control file of Entries downloads,
    // so every round starts from the same state.
    void Reset()
    {
        QFile::remove(Session);
        QFile::remove(Home.filePath("session/velmdi.bak"));
        QByteArray text = "[Downloads]\r\n";
        for (int i = 0; i < Entries; ++i)
            text += EntryUrl(i).toUtf8() + '=' + Dir("dl").toUtf8() + "\r\n";
        WriteFile("velcontrol.ini", text);
    }
    // One handover in a child process: killed after delayUs, or left to finish when negative.
    void RunChild(qint64 delayUs)
    {
        // A separate process can be killed outright with SIGKILL, much as a crash would end it.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TQueue queue;
            queue.SetSessionFileName(Session);
            queue.CheckControlFile(Control);
            // _exit skips the test framework's teardown and static destructors, which belong to
            // the parent.
            _exit(0);
        }
        // A negative delay lets the child finish its handover.
        if (delayUs >= 0) {
            usleep(useconds_t(delayUs));
            kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    // Every entry is still in the control file or in a complete session file, or both.
    void ExpectNoneLost(int *saved)
    {
        // Collects every URL still found in the control file or in the session file.
        QSet<QString> found;
        for (const TControlFile::TEntry &entry : TControlFile::Read(Control))
            found.insert(entry.Key);
        *saved = 0;
        const QByteArray session = ReadFile(Session);
        if (!session.isEmpty()) {
            const QList<QByteArray> lines = session.split('\n');
            // Lines end in CRLF, so splitting at LF leaves a CR on each line: the header comes
            // first.
            ASSERT_EQ(lines.first(), TSessionLine::Header + "\r");
            ASSERT_TRUE(lines.last().isEmpty());   // never a file cut short
            // The header and the empty piece after the last LF are skipped, and chopped(1) drops
            // each CR before parsing.
            for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
                const auto line = TSessionLine::Parse(lines[i].chopped(1));
                ASSERT_TRUE(line) << i;
                found.insert(line->URL);
                ++*saved;
            }
        }
        // Any URL found in neither place counts as lost.
        for (int i = 0; i < Entries; ++i)
            ASSERT_TRUE(found.contains(EntryUrl(i))) << i;
    }

    QString Session, Control;
};

TEST_F(ControlHandoverTest, AKilledHandoverNeverLosesAnEntry)
{
    Reset();
    QElapsedTimer clock;
    clock.start();
    RunChild(-1);
    // The length of one undisturbed run, in microseconds, scales the kill delays below.
    const qint64 fullUs = clock.nsecsElapsed() / 1000;
    int saved = 0;
    ExpectNoneLost(&saved);
    // An undisturbed run saves all entries and leaves no entry in the control file.
    EXPECT_EQ(saved, Entries);
    EXPECT_TRUE(TControlFile::Read(Control).isEmpty());

    // Steps 0 to 12 kill the child at 0 % to 120 % of the full run, from before the handover
    // starts to after it has ended.
    for (int step = 0; step <= 12; ++step) {
        SCOPED_TRACE(step);
        Reset();
        RunChild(fullUs * step / 10);
        // Any number may be saved after a kill; the check is only that nothing is lost.
        ExpectNoneLost(&saved);
    }
}

TEST_F(ControlHandoverTest, EntriesLeaveTheFileOnlyOnceTheQueueIsSaved)
{
    const QByteArray content = "[Downloads]\r\nhttp://h.com/x.zip?a=1=" + Dir("dl").toUtf8() + "\r\n";
    WriteFile("velcontrol.ini", content);
    // The session folder does not exist, so saving the queue fails.
    Queue->SetSessionFileName(Home.filePath("missing/velmdi.vel"));   // cannot be written
    Queue->CheckControlFile(Control);
    ASSERT_EQ(Queue->Count(), 1);
    // With the queue unsaved, the control file keeps its entry byte for byte.
    EXPECT_EQ(ReadFile(Control), content);

    // The entry is still in the file yet is not queued a second time.
    Queue->CheckControlFile(Control);   // still there, but taken once only
    EXPECT_EQ(Queue->Count(), 1);

    // Once the folder exists, the next check saves the session and only then empties the control
    // file.
    QDir().mkpath(Home.filePath("missing"));
    Queue->CheckControlFile(Control);
    EXPECT_TRUE(ReadFile(Home.filePath("missing/velmdi.vel")).contains("http://h.com/x.zip?a=1"));
    // The header is all that is left of the file.
    EXPECT_EQ(ReadFile(Control), "[Downloads]\r\n");

    // A full disk keeps the entries in the file; they are not taken again meanwhile.
    WriteFile("velcontrol.ini", content + "[Uploads]\r\nftp://srv.com/in/=" + Dir("dl").toUtf8() + "\r\n");
    {
        // Within this scope saving cannot complete, as on a full disk, so both entry lines must
        // stay in the file.
        const TFileSizeLimit full(1);
        Queue->CheckControlFile(Control);
    }
    EXPECT_EQ(Queue->Count(), 2);   // the download is queued already
    Queue->CheckControlFile(Control);
    EXPECT_EQ(Queue->Count(), 2);
    // After the failed save the next check writes the session and removes both lines without
    // queueing anything again.
    EXPECT_EQ(ReadFile(Control), "[Downloads]\r\n[Uploads]\r\n");
}

} // namespace
