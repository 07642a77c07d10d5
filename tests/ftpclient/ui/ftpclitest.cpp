// The FTP client window over a real server, and its file-properties dialog.
#include "common/needsroot.h"
#include "common/testpeer.h"
#include "ftp/listingcache.h"
#include "ftpclient/ui/collapsibleband.h"
#include "ftpclient/ui/fileprop.h"
#include "ftpclient/ui/ftpcli.h"
#include "peers/vsftpdpeer.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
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
    for (int i : {0, 1, 2, 3, 5, 6, 8})
        dialog.Boxes[i]->click();
    EXPECT_EQ(dialog.NumVal->value(), 755);
    EXPECT_TRUE(dialog.Changed());

    dialog.SetFile(QIcon(), QString(), QString(), QString(), QString(), QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(dialog.NumericValue(), 644);
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_FALSE(dialog.Ask());   // "O&K" without a change
    QTimer::singleShot(0, &dialog, [&] {
        dialog.NumVal->setValue(600);
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Ask());
    EXPECT_TRUE(dialog.Boxes[4]->isChecked() == false && dialog.Boxes[0]->isChecked());   // typing leaves the boxes
}

// Ctrl+Q is "Download via Queue" in the remote pane and the queue window in the main window:
// the pane has it while it has the focus, the main window everywhere else.
TEST(FtpcliKeys, ThePanesKeysWinOverTheMainWindowsWhileItHasTheFocus)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QMainWindow main;
    auto *queueWindow = new QAction(&main);
    queueWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    main.addAction(queueWindow);
    auto *w = new Tftpcli;
    main.setCentralWidget(w);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QAction *viaQueue = nullptr;
    for (QAction *action : w->filepanel->actions())
        if (action->text() == QLatin1String("Download via Queue"))
            viaQueue = action;
    ASSERT_NE(viaQueue, nullptr);
    QSignalSpy pane(viaQueue, &QAction::triggered), window(queueWindow, &QAction::triggered);

    w->filepanel->setFocus();
    QTest::keyClick(w->filepanel, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(window.count(), 0);

    w->RemoteServer->setFocus();
    QTest::keyClick(w->RemoteServer, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(window.count(), 1);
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
        return found.isEmpty() ? nullptr : found.first();
    }
    QTemporaryDir home;
    TVsftpdPeer peer;
};

TEST_F(FtpcliTest, BrowsesAndClosesAfterDisconnecting)
{
    QPointer<Tftpcli> w = new Tftpcli;
    w->show();
    const auto bands = [&] { return std::pair(w->ConnectionBand->Expanded(), w->CommandBand->Expanded()); };
    EXPECT_EQ(bands(), std::pair(true, false));
    w->RemoteServer->setText(peer.Host());
    w->RemotePort->setValue(peer.Port());
    w->ConnectBtn->click();
    EXPECT_FALSE(w->ConnectBtn->isEnabled());
    EXPECT_FALSE(w->RemoteServer->isEnabled() && w->Session().Ftp().Connected());
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("pub")) != nullptr; }, 30000));
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("FTP client ftp://127.0.0.1/")));
    EXPECT_EQ(bands(), std::pair(false, true));   // logged in: the commands come forward

    w->filepanel->setCurrentItem(Row(w, QStringLiteral("pub")));
    emit w->filepanel->itemDoubleClicked(Row(w, QStringLiteral("pub")), 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("..")) != nullptr; }, 30000));
    w->filepanel->setCurrentItem(Row(w, QStringLiteral("..")));
    emit w->filepanel->itemDoubleClicked(Row(w, QStringLiteral("..")), 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(w, QStringLiteral("pub")) && !Row(w, QStringLiteral("..")); }, 30000));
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
    ASSERT_TRUE(WaitUntil([&] { return w->Session().LoggedIn() && Row(w, QStringLiteral("pub")); }, 30000));

    // closing while connected ends the session first, then the window goes
    w->close();
    ASSERT_TRUE(WaitUntil([&] { return w.isNull(); }, 30000));
}

TEST_F(FtpcliTest, LocalFilesLeaveAsUriListAndDropsBecomeUploadJobs)
{
    QTemporaryDir local;
    QFile(local.filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(local.path()).mkpath(QStringLiteral("d")));
    std::unique_ptr<Tftpcli> w(new Tftpcli);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->SetLocalFolder(local.path());
    ASSERT_TRUE(WaitUntil([&] { return w->LocalView->topLevelItemCount() == 3; }));   // "..", d, a.txt
    QModelIndexList rows;
    for (int i = 0; i < 3; ++i)
        rows.append(w->LocalView->model()->index(i, 0));
    std::unique_ptr<QMimeData> data(w->LocalView->model()->mimeData(rows));
    ASSERT_TRUE(data);
    QStringList paths;
    for (const QUrl &url : data->urls())
        paths.append(url.toLocalFile());
    paths.sort();
    EXPECT_EQ(paths, QStringList({local.filePath(QStringLiteral("a.txt")), local.filePath(QStringLiteral("d"))}));

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->filepanel->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->filepanel->viewport(), &drop);
    ASSERT_EQ(w->Session().Jobs().Count(), 2);
    EXPECT_EQ(w->Queue->topLevelItemCount(), 2);

    // a new file in the folder shows after the monitor's delay
    QFile(local.filePath(QStringLiteral("new.bin"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WaitUntil([&] { return !w->LocalView->findItems(QStringLiteral("new.bin"), Qt::MatchExactly).isEmpty(); }));
}

} // namespace
