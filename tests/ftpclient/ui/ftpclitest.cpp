// The FTP client window over a real server, and its file-properties dialog.
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "ftp/listingcache.h"
#include "ftpclient/ui/collapsibleband.h"
#include "ftpclient/ui/fileprop.h"
#include "ftpclient/ui/ftpcli.h"
#include "peers/pyftpdpeer.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QDropEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QAction>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FilePropWnd, BoxesGiveTheNumericValueAndOkWithoutChangeIsCancel)
{
    TFilePropWnd dialog;
    dialog.SetFile(QIcon(), QStringLiteral("ftp://h/a"), QStringLiteral("Data file"), QStringLiteral("1"), QString(),
                   QStringLiteral("----------"));
    EXPECT_EQ(dialog.NumericValue(), 0);
    // The boxes follow the rwxrwxrwx positions of the mode string: boxes 0 to 2 add up to 7, 3 and
    // 5 to 5, and 6 and 8 to 5, giving 755 in the number box.
    for (int i : {0, 1, 2, 3, 5, 6, 8})
        dialog.Boxes[i]->click();
    EXPECT_EQ(dialog.NumVal->value(), 755);
    EXPECT_TRUE(dialog.Changed());

    dialog.SetFile(QIcon(), QString(), QString(), QString(), QString(), QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(dialog.NumericValue(), 644);
    // The zero-delay timer fires inside Ask's modal loop and accepts with the mode still at 644.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_FALSE(dialog.Ask());   // "O&K" without a change
    QTimer::singleShot(0, &dialog, [&] {
        dialog.NumVal->setValue(600);
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Ask());
    EXPECT_TRUE(dialog.Boxes[4]->isChecked() == false && dialog.Boxes[0]->isChecked());   // typing leaves the boxes
}

// A key both the remote pane and the main window claim (a plug-in's command may take any): the
// pane has it while it has the focus, the main window everywhere else.
TEST(FtpcliKeys, ThePanesKeysWinOverTheMainWindowsWhileItHasTheFocus)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QMainWindow main;
    auto *queueWindow = new QAction(&main);
    // The main window's action takes the same Ctrl+Shift+D as the remote pane's Download via
    // Queue.
    queueWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    main.addAction(queueWindow);
    auto *w = new Tftpcli;
    main.setCentralWidget(w);
    main.show();
    // Qt dispatches shortcuts only in the active window, so the keys are sent only after
    // activation.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QAction *viaQueue = nullptr;
    for (QAction *action : w->filepanel->actions())
        if (action->text() == QLatin1String("Download via Queue"))
            viaQueue = action;
    ASSERT_NE(viaQueue, nullptr);
    // Each spy counts the triggers of one action, showing which of the two claimants got the key.
    QSignalSpy pane(viaQueue, &QAction::triggered), window(queueWindow, &QAction::triggered);

    w->filepanel->setFocus();
    QTest::keyClick(w->filepanel, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(window.count(), 0);

    // With the focus on the server box, outside the pane, the same key reaches the main window's
    // action instead.
    w->RemoteServer->setFocus();
    QTest::keyClick(w->RemoteServer, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(window.count(), 1);
    qunsetenv("VELMORA_HOME");
}

// The panes' keys: the desktop's meanings, each key once per pane.
TEST(FtpcliKeys, EachKeyMeansOneThingAndTheDesktopsKeysTheirUsualThing)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    Tftpcli w;
    // Lists the text of every action of the pane bound to the key, and each case expects exactly
    // one.
    const auto command = [](QWidget *pane, const QKeySequence &key) {
        QStringList found;
        for (QAction *action : pane->actions())
            if (action->shortcuts().contains(key))
                found << action->text();
        return found;
    };
    struct TCase
    {
        const char *Pane;
        QKeySequence Key;
        const char *Command;
    };
    const TCase cases[] = {
        {"remote", QKeySequence(Qt::CTRL | Qt::Key_C), "Copy file URL to clipboard"},
        {"remote", QKeySequence(Qt::Key_Delete), "Delete"},
        {"remote", QKeySequence(Qt::Key_F5), "Refresh"},
        {"remote", QKeySequence(Qt::CTRL | Qt::Key_F), "Find..."},
        {"remote", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), "Download via Queue"},
        {"local", QKeySequence(Qt::Key_F5), "Refresh"},
        {"local", QKeySequence(Qt::CTRL | Qt::Key_F), "Find..."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Key.toString().toStdString());
        QWidget *pane = QLatin1String(c.Pane) == QLatin1String("remote") ? static_cast<QWidget *>(w.filepanel) : w.LocalView;
        EXPECT_EQ(command(pane, c.Key), QStringList{QString::fromUtf8(c.Command)});
    }
    EXPECT_TRUE(command(w.filepanel, QKeySequence(Qt::CTRL | Qt::Key_Q)).isEmpty());   // the program's Quit
    // No key sequence may sit on two actions of one pane, so the set of keys must be as large as
    // the list of keys.
    for (QWidget *pane : {static_cast<QWidget *>(w.filepanel), static_cast<QWidget *>(w.LocalView)}) {
        QStringList keys;
        for (QAction *action : pane->actions())
            for (const QKeySequence &key : action->shortcuts())
                keys << key.toString();
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(' ').toStdString();
    }

    // Find goes to the next name containing the text
    w.SetLocalFolder(home.path());
    for (const char *name : {"alpha.txt", "beta.iso", "gamma.iso"})
        QFile(home.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    // Setting the folder again after the files exist makes the pane list them. The listing is
    // waited for because it shows up later.
    w.SetLocalFolder(home.path());
    ASSERT_TRUE(WaitUntil([&] { return !w.LocalView->findItems(QStringLiteral("gamma.iso"), Qt::MatchExactly).isEmpty(); }));
    // The text prompt is answered with a fixed "ISO", so no dialog opens. Finding beta.iso shows
    // that case is ignored and that the first match in list order is taken.
    w.OnAskText = [](const QString &, const QString &, const QString &) { return std::optional<QString>(QStringLiteral("ISO")); };
    for (QAction *action : w.LocalView->actions())
        if (action->text() == QLatin1String("Find..."))
            action->trigger();
    ASSERT_NE(w.LocalView->currentItem(), nullptr);
    EXPECT_EQ(w.LocalView->currentItem()->text(0), QStringLiteral("beta.iso"));
    qunsetenv("VELMORA_HOME");
}

class FtpcliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VEL_NEEDS_ROOT("vsftpd");
        qputenv("VELMORA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        TListingCache::Start();
        TClock::SetScale(0.05);
        ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
        // The browsing test enters and leaves this pub folder in the server's root.
        ASSERT_TRUE(QDir(peer.Root()).mkpath(QStringLiteral("pub")));
    }
    void TearDown() override
    {
        TClock::SetScale(1);
        qunsetenv("VELMORA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    QTreeWidgetItem *Row(Tftpcli *w, const QString &name)
    {
        const auto found = w->filepanel->findItems(name, Qt::MatchExactly);
        // Gives the first remote row with exactly that name, or null while it is not listed yet,
        // which the WaitUntil conditions rely on.
        return found.isEmpty() ? nullptr : found.first();
    }
    QTemporaryDir home;
    TVsftpdPeer peer;
};

TEST_F(FtpcliTest, BrowsesAndClosesAfterDisconnecting)
{
    QPointer<Tftpcli> w = new Tftpcli;
    w->show();
    // The pair holds the expanded flags, connection band first and command band second.
    const auto bands = [&] { return std::pair(w->ConnectionBand->Expanded(), w->CommandBand->Expanded()); };
    EXPECT_EQ(bands(), std::pair(true, false));
    w->RemoteServer->setText(peer.Host());
    w->RemotePort->setValue(peer.Port());
    w->ConnectBtn->click();
    EXPECT_FALSE(w->ConnectBtn->isEnabled());
    EXPECT_FALSE(w->RemoteServer->isEnabled() && w->Session().Ftp().Connected());
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("pub")) != nullptr; }, 30000));
    // Once the listing shows, the window title names the server's URL.
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("FTP client ftp://127.0.0.1/")));
    EXPECT_EQ(bands(), std::pair(false, true));   // logged in: the commands come forward

    w->filepanel->setCurrentItem(Row(w, QStringLiteral("pub")));
    // The double click is sent as the signal itself. Entering pub adds a ".." row, and choosing
    // ".." goes back to the root, where that row is gone.
    emit w->filepanel->itemDoubleClicked(Row(w, QStringLiteral("pub")), 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("..")) != nullptr; }, 30000));
    w->filepanel->setCurrentItem(Row(w, QStringLiteral("..")));
    emit w->filepanel->itemDoubleClicked(Row(w, QStringLiteral("..")), 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("pub")) && !Row(w, QStringLiteral("..")); }, 30000));
    // The row's UserRole holds its index into Session().Rows(). Its Visited flag marks the folder
    // that was entered, and that row is drawn bold and made current after going back.
    EXPECT_TRUE(w->Session().Rows().at(Row(w, QStringLiteral("pub"))->data(0, Qt::UserRole).toInt()).Visited);
    EXPECT_TRUE(Row(w, QStringLiteral("pub"))->font(0).bold());
    EXPECT_EQ(w->filepanel->currentItem(), Row(w, QStringLiteral("pub")));
    EXPECT_GT(w->LogView->count(), 3);

    // Disconnect sits on the connection bar only; logging out brings that bar back
    w->ConnectionBand->Handle()->click();
    EXPECT_TRUE(w->ConnectionBand->Expanded());
    w->DisconnectBtn->click();
    ASSERT_TRUE(WaitUntil([&] { return !w->Session().Ftp().Connected(); }, 30000));
    EXPECT_EQ(bands(), std::pair(true, false));
    w->ConnectBtn->click();
    // Reconnecting with the fields unchanged logs in again and lists the root.
    ASSERT_TRUE(WaitUntil([&] { return w->Session().LoggedIn() && Row(w, QStringLiteral("pub")); }, 30000));

    // closing while connected ends the session first, then the window goes
    w->close();
    // The QPointer turns null only once the window has deleted itself after ending the session.
    ASSERT_TRUE(WaitUntil([&] { return w.isNull(); }, 30000));
}

TEST_F(FtpcliTest, LocalFilesLeaveAsUriListAndDropsBecomeUploadJobs)
{
    QTemporaryDir local;
    QFile(local.filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(local.path()).mkpath(QStringLiteral("d")));
    std::unique_ptr<Tftpcli> w(new Tftpcli);
    // The unique_ptr owns the window, so the window must not also delete itself on close.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->SetLocalFolder(local.path());
    // The local listing shows up later, so the test waits for all three rows.
    ASSERT_TRUE(WaitUntil([&] { return w->LocalView->topLevelItemCount() == 3; }));   // "..", d, a.txt
    QModelIndexList rows;
    for (int i = 0; i < 3; ++i)
        rows.append(w->LocalView->model()->index(i, 0));
    // The model turns the rows into URLs, and ".." gives none, so three rows yield two local
    // paths. They are sorted here because the test does not check their order.
    std::unique_ptr<QMimeData> data(w->LocalView->model()->mimeData(rows));
    ASSERT_TRUE(data);
    QStringList paths;
    for (const QUrl &url : data->urls())
        paths.append(url.toLocalFile());
    paths.sort();
    EXPECT_EQ(paths, QStringList({local.filePath(QStringLiteral("a.txt")), local.filePath(QStringLiteral("d"))}));

    // Enter and drop go straight to the remote pane's viewport. Accepting the URI list queues one
    // upload job per URL, each shown as a row of the queue.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->filepanel->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->filepanel->viewport(), &drop);
    ASSERT_EQ(w->Session().Jobs().Count(), 2);
    EXPECT_EQ(w->Queue->topLevelItemCount(), 2);

    // a new file in the folder shows after the monitor's delay
    QFile(local.filePath(QStringLiteral("new.bin"))).open(QIODevice::WriteOnly);
    // Monitoring of the local folder brings in the new file without an explicit refresh.
    EXPECT_TRUE(WaitUntil([&] { return !w->LocalView->findItems(QStringLiteral("new.bin"), Qt::MatchExactly).isEmpty(); }));
}

// Commands that change the server: deleting asks first, No leaves everything; Stop ends a running
// download at once and reads as "Stop" while there is something to stop.
class FtpcliUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts logged in to the peer, whose root holds folder d and a 10-byte a.txt
        // already listed in the remote pane.
        qputenv("VELMORA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        TListingCache::Start();
        ASSERT_TRUE(peer.Start()) << peer.Error().toStdString();
        ASSERT_TRUE(QDir(peer.Root()).mkpath(QStringLiteral("d")));
        ASSERT_TRUE(WriteRandomFile(peer.Root() + QStringLiteral("/a.txt"), 10));
        w = new Tftpcli;
        w->SetLocalFolder(local.path());
        w->RemoteServer->setText(peer.Host());
        w->RemotePort->setValue(peer.Port());
        w->Username->setText(peer.User());
        w->Password->setText(peer.Password());
        w->show();
        w->activateWindow();
        // The window must be active for the key clicks on the pane to reach its shortcuts.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->ConnectBtn->click();
        ASSERT_TRUE(WaitUntil([&] { return w->Session().LoggedIn() && !w->filepanel->findItems(QStringLiteral("a.txt"), Qt::MatchExactly).isEmpty(); }, 30000));
    }
    void TearDown() override
    {
        // Closing ends the session before the window is deleted, and a window that is already gone
        // is skipped.
        if (w) {
            w->close();
            WaitUntil([&] { return w.isNull(); }, 30000);
        }
        qunsetenv("VELMORA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    void Select(const QStringList &names)
    {
        // Replaces the selection with the named rows, and each name must already be listed.
        w->filepanel->clearSelection();
        for (const QString &name : names)
            w->filepanel->findItems(name, Qt::MatchExactly).first()->setSelected(true);
    }
    QTemporaryDir home, local;
    TPyftpdPeer peer;
    QPointer<Tftpcli> w;
};

TEST_F(FtpcliUserTest, DeleteAsksFirstAndNoKeepsTheFiles)
{
    QStringList questions;
    bool answer = false;
    // OnConfirm answers in place of a dialog, recording each question's text and returning the
    // current answer.
    w->OnConfirm = [&](const QString &, const QString &question) {
        questions.append(question);
        return answer;
    };
    w->filepanel->setFocus();
    Select({QStringLiteral("a.txt"), QStringLiteral("d")});
    QTest::keyClick(w->filepanel, Qt::Key_Delete);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Delete 2 item(s) from 127.0.0.1?"))) << questions[0].toStdString();
    // A single question covers all selected items. It counts them, names the server and lists each
    // name, with a trailing slash for folders.
    EXPECT_TRUE(questions[0].contains(QStringLiteral("a.txt")) && questions[0].contains(QStringLiteral("d/")));
    EXPECT_EQ(w->Session().Jobs().Count(), 0);
    // The condition never holds, so this only lets 300 ms pass, in which a delete that had started
    // could show.
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(QFile::exists(peer.Root() + QStringLiteral("/a.txt")));

    // ".." alone is nothing to delete: no question
    if (!w->filepanel->findItems(QStringLiteral(".."), Qt::MatchExactly).isEmpty()) {
        // This runs only where the root listing has a ".." row, and selecting that row alone asks
        // nothing.
        Select({QStringLiteral("..")});
        QTest::keyClick(w->filepanel, Qt::Key_Delete);
        EXPECT_EQ(questions.size(), 1);
    }

    // a refusal stays in the status bar until the next command
    answer = true;
    auto *lastError = w->findChild<QLabel *>(QStringLiteral("LastError"));
    ASSERT_NE(lastError, nullptr);
    // gone.txt is listed, then removed on the server behind the client's back, so deleting it
    // draws a 550 refusal from the server.
    ASSERT_TRUE(WriteRandomFile(peer.Root() + QStringLiteral("/gone.txt"), 10));
    w->Session().Refresh();
    ASSERT_TRUE(WaitUntil([&] { return !w->filepanel->findItems(QStringLiteral("gone.txt"), Qt::MatchExactly).isEmpty(); }, 30000));
    QFile::remove(peer.Root() + QStringLiteral("/gone.txt"));
    Select({QStringLiteral("gone.txt")});
    QTest::keyClick(w->filepanel, Qt::Key_Delete);
    const auto logText = [&] {
        QStringList rows;
        for (int i = 0; i < w->LogView->count(); ++i)
            rows << w->LogView->item(i)->text();
        return rows.join('|').toStdString();
    };
    EXPECT_TRUE(WaitUntil([&] { return lastError->text().startsWith(QStringLiteral("550")); }, 30000)) << logText();
    // Waits out the listing that follows the failed delete, and the error label must keep the
    // refusal through it.
    WaitUntil([] { return false; }, 1500);   // the listing that follows leaves it
    EXPECT_TRUE(lastError->text().startsWith(QStringLiteral("550")));

    Select({QStringLiteral("a.txt"), QStringLiteral("d")});
    QTest::keyClick(w->filepanel, Qt::Key_Delete);
    // The third question belongs to this delete, the second having been for gone.txt. With Yes
    // both items vanish, and this command clears the error label.
    EXPECT_EQ(questions.size(), 3);
    EXPECT_TRUE(WaitUntil([&] { return !QFile::exists(peer.Root() + QStringLiteral("/a.txt")) && !QDir(peer.Root() + QStringLiteral("/d")).exists(); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return lastError->text().isEmpty(); }, 3000));
}

TEST_F(FtpcliUserTest, StopEndsADownloadAtOnce)
{
    // BusyPanel is the stop button, disabled while nothing runs.
    auto *stop = w->findChild<QToolButton *>(QStringLiteral("BusyPanel"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    // 400 MiB keeps the download running long after the first MiB, so Stop meets a live transfer.
    constexpr qint64 kSize = qint64(400) << 20;
    ASSERT_TRUE(WriteRandomFile(peer.Root() + QStringLiteral("/big.bin"), kSize, 3));
    w->Session().Refresh();
    ASSERT_TRUE(WaitUntil([&] { return !w->filepanel->findItems(QStringLiteral("big.bin"), Qt::MatchExactly).isEmpty(); }, 30000));
    Select({QStringLiteral("big.bin")});
    emit w->filepanel->itemDoubleClicked(w->filepanel->findItems(QStringLiteral("big.bin"), Qt::MatchExactly).first(), 0);
    ASSERT_TRUE(WaitUntil([&] { return w->Session().Ftp().BytesTransferred() > (1 << 20); }, 30000));
    // Waits for more than 1 MiB received and for the button to turn on before pressing it.
    ASSERT_TRUE(WaitUntil([&] { return stop->isEnabled(); }, 3000));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    QElapsedTimer clock;
    clock.start();
    stop->click();
    ASSERT_TRUE(WaitUntil([&] { return !w->Session().Ftp().Busy(); }, 10000));
    // Stop must end the transfer within 2 seconds, leaving a local file shorter than the source.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LT(QFileInfo(local.filePath(QStringLiteral("big.bin"))).size(), kSize);
    // the session goes on: a listing after the stop
    w->Session().Refresh();
    // The connection stays usable after the stop: a refresh completes and lists a.txt again.
    EXPECT_TRUE(WaitUntil([&] { return !w->Session().Ftp().Busy() && !w->filepanel->findItems(QStringLiteral("a.txt"), Qt::MatchExactly).isEmpty(); }, 10000));
}

// A site of the same server chosen while connected: its folder is entered and listed.
TEST_F(FtpcliUserTest, ConnectWhileConnectedGoesToTheChosenFolder)
{
    ASSERT_TRUE(WriteRandomFile(peer.Root() + QStringLiteral("/d/inside.txt"), 10));
    // With the session logged in, ConnectClick with /d in the folder box enters /d and lists it.
    // The session stays logged in, and the box keeps /d.
    w->remotefolder->setEditText(QStringLiteral("/d"));
    w->ConnectClick();
    ASSERT_TRUE(WaitUntil([&] { return !w->filepanel->findItems(QStringLiteral("inside.txt"), Qt::MatchExactly).isEmpty(); }, 30000));
    EXPECT_EQ(w->Session().RemoteFolder, QStringLiteral("/d"));
    EXPECT_EQ(w->remotefolder->currentText(), QStringLiteral("/d"));
    EXPECT_TRUE(w->Session().LoggedIn());
}

} // namespace
