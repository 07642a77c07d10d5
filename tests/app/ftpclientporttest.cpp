/*
 * Tests that drive FTP client windows through the main form against a real vsftpd peer. They cover
 * messages that name a window id, a control-file entry and direct URLs, panel actions that hand
 * rows to the queue or open more windows, and a window that reopens in its old place while its
 * traffic joins the queue's totals. Every test gets a fresh home with first run turned off, a
 * rescaled clock, and a form whose hooks route both the queue window and each FTP window through
 * the port.
 */
#include "app/ftpclientport.h"
#include "app/queueadapter.h"
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "ftpclient/ftpclimessages.h"
#include "ftpclient/ui/ftpcli.h"
#include "net/url.h"
#include "options/inifile.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "queue/traffictotals.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class FtpClientPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VEL_NEEDS_ROOT("vsftpd");
        // The home is set first, so VelPaths::IniFile() below and everything the form reads later
        // resolve inside the temporary directory.
        qputenv("VELMORA_HOME", home.path().toUtf8());
        {
            // The scope ends the ini object after UpdateFile, before the form is built and reads
            // the file.
            TIniFile ini(VelPaths::IniFile());
            ini.WriteBool("setup", "first_run", false);
            ini.UpdateFile();
        }
        // TearDown puts the scale back to 1, so later tests see a normal clock.
        TClock::SetScale(0.05);
        ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
        // The peer's /pub now lists a folder "inner", which the tests wait for as the sign that a
        // listing has arrived.
        ASSERT_TRUE(QDir(peer.Root()).mkpath(QStringLiteral("pub/inner")));
        TVELMainForm::THooks hooks;
        hooks.CreateQueueWindow = [](TVELMainForm *form) {
            // The adapter is attached to the port while the unique_ptr still owns it; ownership
            // then passes to the form through the return value.
            auto queue = std::make_unique<TQueueAdapter>(form);
            TFtpClientPort::Of(form)->Attach(queue.get());
            return queue;
        };
        // Windows opened by message, by URL or by StartFtpClient are all built by the port, so it
        // can find them again by window id.
        hooks.CreateFtpClient = [](TVELMainForm *form) -> QWidget * { return TFtpClientPort::Of(form)->Create(); };
        form = std::make_unique<TVELMainForm>(hooks);
        form->CreateQueueWindow();
        port = TFtpClientPort::Of(form.get());
    }
    void TearDown() override
    {
        // The form goes first, so windows and their sessions close while the peer is still
        // running; the members are destroyed later in reverse order, with home last.
        form.reset();
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
    }
    QList<Tftpcli *> Windows() const { return form->findChildren<Tftpcli *>(); }
    // The words a message line arrives as.
    static QStringList Words(const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1); }
    // An exact-name match in the file panel; it is empty until the session has listed the folder.
    static bool Shows(Tftpcli *w, const QString &name) { return !w->filepanel->findItems(name, Qt::MatchExactly).isEmpty(); }

    // Declared first, so it is destroyed after the peer and the form that use its path.
    QTemporaryDir home;
    TVsftpdPeer peer;
    std::unique_ptr<TVELMainForm> form;
    TFtpClientPort *port = nullptr;
};

TEST_F(FtpClientPortTest, MessagesStartSetConnectAndCloseOneWindowById)
{
    form->HandleMessage(QStringLiteral("VEL_START_FTPCLI"), {QStringLiteral("0")});
    ASSERT_EQ(Windows().size(), 1);
    QPointer<Tftpcli> w = Windows().first();
    // The started window exists but is not shown: either it or its sub-window frame is still
    // hidden from the form.
    EXPECT_FALSE(w->isVisibleTo(form.get()) && w->parentWidget()->isVisibleTo(form.get()));

    TFtpCliMessages::TParams p;
    p.WindowId = w->WindowId();
    p.Server = peer.Host();
    // Words splits on spaces and drops the message name, so this password comes back whole only if
    // SetParamsLine encodes its spaces and line break.
    p.Password = QStringLiteral("two words\r\nand a line");
    p.TryCount = 3;
    p.Pause = 7;
    p.LocalFolder = home.path();
    p.RemoteFolder = QStringLiteral("/pub");
    port->HandleMessage(QStringLiteral("VEL_FTPCLI_SETPARAMS"), Words(TFtpCliMessages::SetParamsLine(p)));
    EXPECT_EQ(w->RemoteServer->text(), peer.Host());
    EXPECT_EQ(w->Password->text(), p.Password);
    EXPECT_EQ(w->TryCount->value(), 3);
    EXPECT_EQ(w->ReconPause->value(), 7);
    // The local folder is shown in its cleaned form, not as passed.
    EXPECT_EQ(w->localfolder->currentText(), QDir::cleanPath(home.path()));
    EXPECT_EQ(w->remotefolder->currentText(), QStringLiteral("/pub"));

    w->RemotePort->setValue(peer.Port());
    w->Username->setText(QStringLiteral("anonymous"));
    // An id one past the window's names no window, so the message is dropped and no connect
    // attempt is scheduled.
    port->HandleMessage(QStringLiteral("VEL_FTPCLI_CONNECT"), {QString::number(w->WindowId() + 1)});   // no such window
    EXPECT_FALSE(w->Session().AttemptTimerActive());
    port->HandleMessage(QStringLiteral("VEL_FTPCLI_CONNECT"), {QString::number(w->WindowId())});
    // Port and user are set by hand because the message carries neither; seeing "inner" proves the
    // login and the listing of /pub.
    ASSERT_TRUE(WaitUntil([&] { return Shows(w, QStringLiteral("inner")); }));

    port->HandleMessage(QStringLiteral("VEL_FTPCLI_CLOSE"), {QString::number(w->WindowId())});
    // Closing is deferred, so the QPointer is polled until the window is really deleted.
    ASSERT_TRUE(WaitUntil([&] { return w.isNull(); }));
    EXPECT_TRUE(Windows().isEmpty());
}

TEST_F(FtpClientPortTest, ControlFileAndUrlsOpenConnectedWindows)
{
    // what the add-download dialog's "Open" writes for an ftp:// URL
    {
        TIniFile control(VelPaths::HomeDir() + QStringLiteral("/velcontrol.ini"));
        control.WriteString(QStringLiteral("Open in ftp client"), QStringLiteral("ftp://%1:%2/pub").arg(peer.Host()).arg(peer.Port()),
                            QStringLiteral("17"));
        control.UpdateFile();
    }
    // Starting the timer makes the queue read the control file, whose entry opens a connected
    // window without any message.
    form->Queue()->StartTimer();
    ASSERT_TRUE(WaitUntil([&] { return Windows().size() == 1 && Shows(Windows().first(), QStringLiteral("inner")); }, 20000));
    EXPECT_EQ(Windows().first()->Session().RemoteFolder, QStringLiteral("/pub"));
    // The new window takes the maximised state of the queue window.
    EXPECT_TRUE(Windows().first()->parentWidget()->isMaximized());

    EXPECT_FALSE(port->OpenUrl(QStringLiteral("http://127.0.0.1/")));
    // as a plug-in's message may bring it: refused, no window
    EXPECT_FALSE(port->OpenUrl(QStringLiteral("ftp://%1/").arg(peer.Host()) + QString(MaxUrlLength, 'x')));
    EXPECT_EQ(Windows().size(), 1);
    // OpenUrl creates its window at once, so the count is checked before any wait; the login and
    // folder change follow asynchronously.
    ASSERT_TRUE(port->OpenUrl(QStringLiteral("ftp://anonymous@%1:%2/pub/inner/").arg(peer.Host()).arg(peer.Port())));
    ASSERT_EQ(Windows().size(), 2);
    Tftpcli *second = Windows().last();
    ASSERT_TRUE(WaitUntil([&] { return second->Session().LoggedIn() && second->Session().RemoteFolder == QLatin1String("/pub/inner"); }));

    // "Download via Queue" hands the selected rows to the queue; "Open in new window" a folder
    // to a window of its own
    const auto act = [](Tftpcli *w, const QString &text) {
        // Every matching action in the panel's context actions is fired, so each is looked up by
        // its text alone.
        for (QAction *a : w->filepanel->actions())
            if (a->text() == text)
                a->trigger();
    };
    const auto select = [](Tftpcli *w, const QString &name) {
        // The selection is cleared first, so the action sees just this one row; first() needs the
        // name to be listed.
        w->filepanel->clearSelection();
        w->filepanel->findItems(name, Qt::MatchExactly).first()->setSelected(true);
    };
    Tftpcli *first = Windows().first();
    ASSERT_TRUE(QFile(peer.Root() + QStringLiteral("/pub/f.txt")).open(QIODevice::WriteOnly));
    // The listing was taken before f.txt existed, so it must be refreshed before the row can be
    // selected.
    first->Session().Refresh();
    ASSERT_TRUE(WaitUntil([&] { return Shows(first, QStringLiteral("f.txt")); }));
    bool extract = false;
    // The folder prompt is replaced, so no dialog opens; extract is captured by reference, so the
    // value set inside the loop holds for the next ask.
    first->OnAskFolder = [&](const QString &, const QString &, bool *extractLinks) -> std::optional<QString> {
        *extractLinks = extract;
        return home.path();
    };
    auto *queue = dynamic_cast<TQueueAdapter *>(form->Queue());
    for (const QString &name : {QStringLiteral("f.txt"), QStringLiteral("inner")}) {
        select(first, name);
        act(first, QStringLiteral("Download via Queue"));
        // Set after the file's request and before the folder's, so f.txt is queued with extraction
        // off and inner with it on.
        extract = true;   // the folder's links are extracted, not the file's
    }
    // The rows are keyed by the URL the window builds: numeric host, the peer's port, and a
    // trailing slash for a folder.
    const int file = queue->Queue().RowOfUrl(QStringLiteral("ftp://127.0.0.1:%1/pub/f.txt").arg(peer.Port()));
    const int folder = queue->Queue().RowOfUrl(QStringLiteral("ftp://127.0.0.1:%1/pub/inner/").arg(peer.Port()));
    ASSERT_GE(file, 0);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(queue->Queue().Item(file).Params.ExtractLinks);
    EXPECT_TRUE(queue->Queue().Item(folder).Params.ExtractLinks);

    select(first, QStringLiteral("inner"));
    act(first, QStringLiteral("Open in new window"));
    // The new window appears at once; its login to /pub/inner is awaited below.
    ASSERT_EQ(Windows().size(), 3);
    Tftpcli *third = Windows().last();
    ASSERT_TRUE(WaitUntil([&] { return third->Session().LoggedIn() && third->Session().RemoteFolder == QLatin1String("/pub/inner"); }));

    // The first argument with an ftp scheme is picked, whatever its case, after skipping the
    // program name and options; with none, the result is empty.
    EXPECT_EQ(TFtpClientPort::UrlArgument({QStringLiteral("velmdi"), QStringLiteral("-x"), QStringLiteral("FTP://h/d/")}),
              QStringLiteral("FTP://h/d/"));
    EXPECT_TRUE(TFtpClientPort::UrlArgument({QStringLiteral("velmdi"), QStringLiteral("http://h/")}).isEmpty());
}

} // namespace

namespace {

// A window goes back where it was, and what it moves is counted with the queue's traffic.
TEST_F(FtpClientPortTest, WindowKeepsItsPlaceAndItsTrafficIsCounted)
{
    form->resize(1000, 800);
    // The form is sized and shown, so sub-window geometry and the maximised state are real.
    form->show();
    auto *queue = dynamic_cast<TQueueAdapter *>(form->Queue());
    // A snapshot is taken, so only this window's transfer is measured and not earlier traffic.
    const TTrafficTotals before = queue->Engine().Traffic();
    {
        QFile big(peer.Root() + QStringLiteral("/pub/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(300000, 'b'));
    }

    QPointer<Tftpcli> w = qobject_cast<Tftpcli *>(form->StartFtpClient(true));
    ASSERT_TRUE(w);
    // the queue window is maximised, so this one opens maximised too: its normal place is kept
    w->parentWidget()->showNormal();
    w->parentWidget()->move(37, 41);
    w->parentWidget()->showMaximized();
    w->SetParams(peer.Host(), QString(), QString(), 0, 1, home.path(), QStringLiteral("/pub"));
    w->RemotePort->setValue(peer.Port());
    w->ConnectClick();
    ASSERT_TRUE(WaitUntil([&] { return Shows(w, QStringLiteral("big.bin")); }));
    // Open takes row indexes of the panel; this downloads big.bin into the local folder, which is
    // home.
    w->Session().Open({int(w->filepanel->indexOfTopLevelItem(w->filepanel->findItems(QStringLiteral("big.bin"), Qt::MatchExactly).first()))});
    // Done means no jobs are left and all 300000 bytes are on disk.
    ASSERT_TRUE(WaitUntil([&] { return w->Session().Jobs().IsEmpty() && QFileInfo(home.filePath(QStringLiteral("big.bin"))).size() == 300000; }));
    EXPECT_GE(queue->Engine().Traffic().TotalReceived - before.TotalReceived, 300000u);
    EXPECT_GT(queue->Engine().Traffic().TotalSent, before.TotalSent);   // the commands

    w->CloseWindow();
    ASSERT_TRUE(WaitUntil([&] { return w.isNull(); }));
    // After the first window is fully deleted, the next window is built and shown normal again to
    // read back the remembered position.
    Tftpcli *again = qobject_cast<Tftpcli *>(form->StartFtpClient(true));
    ASSERT_TRUE(again);
    again->parentWidget()->showNormal();
    EXPECT_EQ(again->parentWidget()->pos(), QPoint(37, 41));
}

} // namespace
