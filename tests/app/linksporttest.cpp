/*
 * Puts one HTML page through the real queue against nginx with link extraction on. The test then
 * checks the links window that the port opens: the source page, the resolved links, the e-mail
 * address, a single .lst file in storage and an emptied queue. Next it queues chosen links through
 * a replaced directory prompt. Finally it closes the window and reopens it through the "Extracted
 * links" action to see it rebuilt from its list file.
 */
#include "app/linksport.h"
#include "app/queueadapter.h"
#include "ftpclient/ftpuser.h"
#include "links/ui/htmllinkswnd.h"
#include "options/inifile.h"
#include "peers/nginxpeer.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Item texts in row order, so lists can be compared with QStringList literals.
QStringList Texts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// A page queued with extraction on, downloaded from nginx by the real queue, ends up in the
// links window, whose links go back into the queue.
TEST(LinksPort, AFinishedPageWithExtractionOnFillsTheLinksWindow)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    {
        TIniFile ini(VelPaths::IniFile());
        ini.WriteBool("setup", "first_run", false);
        ini.UpdateFile();
    }
    TClock::SetScale(0.05);
    TNginxPeer nginx;
    ASSERT_TRUE(nginx.Start());
    ASSERT_TRUE(QDir().mkpath(nginx.Root() + "/site"));
    QFile page(nginx.Root() + "/site/index.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page mixes a relative link, a root-relative image whose tag spans a line break, a mailto
    // link and a fragment link; the checks below expect three web URLs and one address from it.
    page.write("<html><body><a href=\"files/a.zip\">a</a>\n<img\nsrc=/logo.png>"
               "<a href='mailto:me@h.test'>mail</a><a href=\"#top\">top</a></body></html>");
    page.close();

    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    // The queue finishes a page with extraction on, and this hook shows the result through the
    // port.
    hooks.ShowExtractedLinks = [](TVELMainForm *form) { TLinksPort::Of(form)->Show(); };
    auto form = std::make_unique<TVELMainForm>(hooks);
    form->CreateQueueWindow();
    auto *adapter = dynamic_cast<TQueueAdapter *>(form->Queue());
    ASSERT_NE(adapter, nullptr);
    TLinksPort *port = TLinksPort::Of(form.get());

    TransferParams extract;
    extract.ExtractLinks = true;
    const QString pageUrl = nginx.Url("/site/index.html");
    ASSERT_GE(adapter->Queue().Addurl(&extract, pageUrl, home.filePath("dl"), QString()), 0);
    // One engine pass starts the job now instead of waiting for the timer.
    adapter->Engine().Timer1Timer();

    // The window is created only when the page is done, so Window() is null until then; the wait
    // allows 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        THTMLlinksWnd *wnd = port->Window();
        return wnd && wnd->findChild<QListWidget *>("linksview")->count() > 0;
    }, 20000));
    THTMLlinksWnd *wnd = port->Window();
    EXPECT_EQ(Texts(wnd->findChild<QListWidget *>("ListBox1")), QStringList{pageUrl});
    EXPECT_EQ(Texts(wnd->findChild<QListWidget *>("linksview")),
              QStringList({nginx.Url("/logo.png"), nginx.Url("/site/"), nginx.Url("/site/files/a.zip")}));
    EXPECT_EQ(Texts(wnd->findChild<QListWidget *>("emails")), QStringList{"me@h.test"});
    EXPECT_EQ(QDir(StorageRoot()).entryList({"*.lst"}).size(), 1);
    // Extraction does not keep the page in the queue once it is finished.
    EXPECT_EQ(adapter->Queue().Count(), 0);   // the page's job is done and gone

    // the chosen links are queued into the chosen directory, asking for extraction in turn
    adapter->Engine().SetAutomaticDownloading(false);
    QString offered;
    // The prompt is replaced: it records the offered directory, switches to home/more and asks for
    // extraction, and returning true accepts.
    wnd->OnBrowseDirectory = [&](QString &dir, const QString &, bool *extractLinks) {
        offered = dir;
        dir = home.filePath("more");
        *extractLinks = true;
        return true;
    };
    auto *links = wnd->findChild<QListWidget *>("linksview");
    // Rows 0 and 2 are the logo and the zip, in the order checked above.
    links->item(0)->setSelected(true);
    links->item(2)->setSelected(true);
    wnd->AddToQueueClick();
    ASSERT_EQ(adapter->Queue().Count(), 2);
    EXPECT_EQ(adapter->Queue().Item(0).URL, nginx.Url("/logo.png"));
    EXPECT_EQ(adapter->Queue().Item(1).URL, nginx.Url("/site/files/a.zip"));
    EXPECT_TRUE(adapter->Queue().Item(1).Params.ExtractLinks);
    // The chosen directory is saved as the add-URL default.
    EXPECT_EQ(TIniFile(VelPaths::IniFile()).ReadString("add_url", "DestDir_Text"), home.filePath("more"));

    // closed and opened again by "Extracted links", the window shows the page from its list file
    qobject_cast<QMdiSubWindow *>(wnd->parentWidget())->close();
    // The closed window is deleted later, so deferred deletes are flushed before checking that the
    // port no longer holds it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(port->Window(), nullptr);
    form->findChild<QAction *>("Extractedlinks1")->trigger();
    ASSERT_NE(port->Window(), nullptr);
    EXPECT_EQ(Texts(port->Window()->findChild<QListWidget *>("ListBox1")), QStringList{pageUrl});
    EXPECT_EQ(port->Window()->findChild<QListWidget *>("linksview")->count(), 3);

    // The form is destroyed before the clock and home are restored.
    form.reset();
    TClock::SetScale(1.0);
    qunsetenv("VELMORA_HOME");
}
