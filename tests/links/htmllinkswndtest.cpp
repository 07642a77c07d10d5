/*
 * Tests the window that scans downloaded HTML pages for links. Start queues a page URL with its
 * local file, and each TimerTimer call takes the next queued page and parses it asynchronously.
 * The results fill the page list, the links pane and the e-mail pane. The fixture points
 * VELMORA_HOME at a temporary directory and gives the window a cache directory inside it, where
 * each parsed page leaves a .lst file that a later window reloads. Page writes HTML files, and
 * Tick runs one timer step and then waits while Busy reports a parse. The command tests replace
 * the queue, folder and save-file hooks with lambdas, so no dialog opens.
 */
#include "links/ui/htmllinkswnd.h"
#include "options/inifile.h"
#include "platform/paths.h"
#include "queue/queue.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Prints a QString in quotes, as UTF-8, in gtest failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Returns the row texts in display order.
QStringList Texts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A links window over a home directory of its own, with pages the test writes.
class HTMLlinksWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable is set before the window exists, so anything the window resolves from it
        // lands in the temporary directory.
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        // A second window given the same cache path sees the same lists.
        Wnd = std::make_unique<THTMLlinksWnd>(Home.filePath("cache"));
    }
    void TearDown() override
    {
        Wnd.reset();
        qunsetenv("VELMORA_HOME");
    }
    QString Page(const QString &name, const QByteArray &html)
    {
        // Returns the full path. The file is closed when the QFile goes out of scope.
        QFile file(Home.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(html);
        return file.fileName();
    }
    QListWidget *List(const char *name) const { return Wnd->findChild<QListWidget *>(name); }
    // Status panels are found by the object names StatusPanel0, StatusPanel1 and so on.
    QString Status(int panel) const { return Wnd->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel))->text(); }
    // One timer tick, then the parse it started, if any, to its end.
    void Tick()
    {
        Wnd->TimerTimer();
        // Waits up to five seconds. A tick that took no page leaves Busy false, so the wait ends
        // at once.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Wnd->Busy(); }, 5000));
    }

    QTemporaryDir Home;
    std::unique_ptr<THTMLlinksWnd> Wnd;
};

} // namespace

TEST_F(HTMLlinksWndTest, PagesAreParsedOneAtATimeInArrivalOrder)
{
    Wnd->Start("http://a.test/dir/one.html", Page("one.html", "<a href=x.zip><a href=/y.zip><a href='mailto:me@a.test'>"));
    // This page's file is never written, so its parse finds nothing.
    Wnd->Start("http://a.test/gone.html", Home.filePath("missing.html"));
    // This page links to the same y.zip that page one reaches root-relatively, so the union lists
    // it once. The img src counts as a link.
    Wnd->Start("http://b.test/two.html", Page("two.html", "<a href=http://a.test/y.zip><img src=z.gif>"));
    Wnd->Start("http://c.test/mail.html", Page("mail.html", "<a href=\"mailto:you@c.test\">"));

    Wnd->TimerTimer();   // the first page is taken at once; the count shows what waited
    EXPECT_EQ(Status(0), "4 job(s) left");
    EXPECT_EQ(Status(1), " Searching for links in http://a.test/dir/one.html");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Wnd->Busy(); }, 5000));
    // Once the parse ends, the second panel goes back to waiting.
    EXPECT_EQ(Status(1), "Waiting for new html file");
    Tick();   // the unreadable page adds nothing
    EXPECT_EQ(Status(0), "3 job(s) left");
    EXPECT_EQ(Status(1), "Waiting for new html file");
    Tick();
    Tick();
    EXPECT_EQ(Status(0), "1 job(s) left");
    Tick();
    // Each tick shows the count it found before taking a page. The count therefore reads 4, 3, 2,
    // 1 over the first four ticks and reaches 0 only on a fifth tick that takes nothing.
    EXPECT_EQ(Status(0), "0 job(s) left");
    EXPECT_EQ(Wnd->PendingJobs(), 0);

    // The unreadable page leaves no row. The other pages are listed in arrival order.
    EXPECT_EQ(Texts(List("ListBox1")),
              QStringList({"http://a.test/dir/one.html", "http://b.test/two.html", "http://c.test/mail.html"}));
    // Each parsed page leaves one .lst file, three in all.
    EXPECT_EQ(QDir(Home.filePath("cache")).entryList({"*.lst"}).size(), 3);
    // all three pages are selected: the union of their links, each once
    EXPECT_EQ(Texts(List("linksview")),
              QStringList({"http://a.test/dir/x.zip", "http://a.test/y.zip", "http://b.test/z.gif"}));
    EXPECT_EQ(Texts(List("emails")), QStringList({"me@a.test", "you@c.test"}));
    // The labels count rows: three pages, three merged links and two addresses.
    for (const auto &[label, text] : {std::pair{"urlsLabel", "3 urls"}, {"linksLabel", "3 links"}, {"emailsLabel", "2 e-mails"}})
        EXPECT_EQ(Wnd->findChild<QLabel *>(label)->text(), text);

    // a page of addresses only
    List("ListBox1")->clearSelection();
    // With only the mail page selected, the links pane is empty and the e-mail pane holds only
    // that page's address.
    List("ListBox1")->item(2)->setSelected(true);
    EXPECT_TRUE(Texts(List("linksview")).isEmpty());
    EXPECT_EQ(Texts(List("emails")), QStringList{"you@c.test"});

    // a new window shows the recent pages again
    Wnd = std::make_unique<THTMLlinksWnd>(Home.filePath("cache"));
    // The new window reloads the cached lists, and its links pane again holds three entries.
    EXPECT_EQ(List("ListBox1")->count(), 3);
    EXPECT_EQ(List("linksview")->count(), 3);
}

TEST_F(HTMLlinksWndTest, CommandsTakeTheSelectedLinks)
{
    TQueue queue;
    int asked = 0;
    // The window takes its download queue from this hook, so the added URLs land in the test's
    // queue.
    Wnd->QueueOf = [&queue] { return &queue; };
    // Stands in for the folder dialog. It counts calls, picks the download directory and turns off
    // link extraction, which shows up in the queued item's Params.
    Wnd->OnBrowseDirectory = [&](QString &dir, const QString &caption, bool *extract) {
        ++asked;
        EXPECT_EQ(caption, "Download selected URLs to ...");
        dir = Home.filePath("dl");
        *extract = false;
        return true;
    };
    Wnd->Start("http://a.test/p.html", Page("p.html", "<a href=a.zip><a href=b.zip><a href=mailto:x@a.test><a href=mailto:y@a.test>"));
    Tick();
    ASSERT_EQ(List("linksview")->count(), 2);

    Wnd->AddToQueueClick();   // nothing selected: nothing asked, nothing queued
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(queue.Count(), 0);

    // Only the second link row, b.zip, is selected, so it becomes the one queued item.
    List("linksview")->item(1)->setSelected(true);
    Wnd->AddToQueueClick();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Item(0).URL, "http://a.test/b.zip");
    EXPECT_FALSE(queue.Item(0).Params.ExtractLinks);

    List("linksview")->item(0)->setSelected(true);
    Wnd->CopyLinksClick();
    // With both rows selected, the copy is a heading line followed by one link per line.
    EXPECT_EQ(QApplication::clipboard()->text(), "Extracted links:\nhttp://a.test/a.zip\nhttp://a.test/b.zip");
    List("emails")->item(1)->setSelected(true);
    Wnd->CopyEmailsClick();
    // E-mails are copied with no heading, and only the selected address is included.
    EXPECT_EQ(QApplication::clipboard()->text(), "y@a.test");

    // saving writes every entry of the pane, selected or not
    const QString saved = Home.filePath("out/addresses.txt");
    QDir().mkpath(Home.filePath("out"));
    // The save hook returns a fixed path in place of a file dialog.
    Wnd->OnSaveFileName = [&](const QString &) { return saved; };
    Wnd->SaveEmailsClick();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "x@a.test\ny@a.test\n");
}
