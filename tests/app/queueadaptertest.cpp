/*
 * Tests the main form with the real queue behind a TQueueAdapter, where the engine's transfer
 * factory makes idle jobs tagged 1, 2, 3, so nothing touches the network. The tests cover
 * automatic downloading and status texts, log filters, loading and saving sessions, the queue
 * window's lifetime, the load and save menu paths, and every way into the upload dialog. Menu
 * actions block in modal dialogs, so TDialogAnswerer answers them from a timer while it lives.
 */
#include "common/idletransferjob.h"
#include "app/queueadapter.h"
#include "options/inifile.h"
#include "platform/paths.h"
#include "queue/controlfile.h"
#include "queue/engine/queuelogmodel.h"
#include "queue/ui/addulwnd.h"
#include "queue/ui/queuewnd.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressDialog>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The main window with the real queue behind it, over a home directory of its own.
class QueueAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home path must exist before it is exported and before VelPaths resolves the ini
        // inside it.
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        QFile ini(VelPaths::IniFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini is written raw before the form exists, so first-run handling is off from the
        // start.
        ini.write("[setup]\nfirst_run=false\n");
        ini.close();
        TVELMainForm::THooks hooks;
        hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
        Form = std::make_unique<TVELMainForm>(hooks);
        Form->CreateQueueWindow();
        Adapter = dynamic_cast<TQueueAdapter *>(Form->Queue());
        ASSERT_NE(Adapter, nullptr);
        // Scheme, owner and error text are ignored; each job gets the next tag, so the first
        // transfer is tag 1.
        Adapter->Engine().SetTransferFactory([this](const QString &, const QString &url, TTransferOwner *, QString *) {
            return new TIdleTransferJob(++LastTag, url);
        });
    }
    void TearDown() override
    {
        // The form is destroyed while VELMORA_HOME still points at the home, so what it saves
        // stays inside the temporary directory.
        Form.reset();
        qunsetenv("VELMORA_HOME");
    }
    // This assumes the adapter's window is a TQueueWnd.
    TQueueLogModel *Log() const { return static_cast<TQueueWnd *>(Adapter->Window())->LogModel(); }

    QTemporaryDir Home;
    std::unique_ptr<TVELMainForm> Form;
    TQueueAdapter *Adapter = nullptr;
    int LastTag = 0;
};

} // namespace

TEST_F(QueueAdapterTest, FrameAndEngineShareAutomaticDownloadingAndStatusTexts)
{
    // Triggering the tray item flips the setting, and the engine reads off.
    Form->findChild<QAction *>("Automaticdownloading2")->trigger();   // the tray item
    EXPECT_FALSE(Adapter->Engine().AutomaticDownloading());
    // The change travels the other way too, from the engine to the form.
    Adapter->Engine().SetAutomaticDownloading(true);   // e.g. the time window
    EXPECT_TRUE(Form->AutomaticDownloading());

    TIniFile control(TControlFile::DefaultPath());
    control.WriteString("Downloads", "http://a.test/one.zip", Home.filePath("dl"));
    control.WriteString("Downloads", "http://a.test/two.zip", Home.filePath("dl"));
    ASSERT_TRUE(control.UpdateFile());
    // Two URLs in the control file become two items, and one engine pass starts one of them, which
    // the status texts report.
    Adapter->StartTimer();   // the control file is read at once, not only every 5 seconds
    Adapter->Engine().Timer1Timer();
    EXPECT_EQ(Form->StatusText(0), "2 item(s) in queue");
    EXPECT_EQ(Form->StatusText(1), "1 active download(s)");
}

TEST_F(QueueAdapterTest, LogFiltersWrittenByTheOptionsWindowApplyToTheNextLine)
{
    // The clipboard monitor is on, so Shutdown's saved ClipView_Enabled reads true below.
    Adapter->SetClipboardMonitor(true);
    {
        TIniFile dialog(VelPaths::IniFile());
        // All eight log check items are cleared, as the options window would store them.
        for (int item = 0; item < 8; ++item)
            dialog.WriteInteger("Options\\ToptionsWndLogChecks", "Item" + QString::number(item), 0);
    }
    const int before = Log()->rowCount();
    Adapter->SettingsChanged();
    Log()->Addline(TLogKind::Information, "hidden by the new filter");
    // After SettingsChanged rereads the filters, an information line adds no row.
    EXPECT_EQ(Log()->rowCount(), before);
    // the queue's own settings are still saved over the dialog's
    Adapter->Shutdown();
    EXPECT_EQ(TIniFile(VelPaths::IniFile()).ReadInteger("Options\\ToptionsWndLogChecks", "Item0", 1), 0);
    EXPECT_TRUE(TIniFile(VelPaths::IniFile()).ReadBool("Queue", "ClipView_Enabled"));
}

TEST_F(QueueAdapterTest, LongSessionLoadShowsProgressAndAFailedSaveAsksToRetry)
{
    // Ten paused jobs written by the queue itself, then loaded back through the window.
    Adapter->Engine().SetAutomaticDownloading(false);
    // A separate TQueue writes the session, so the file has the format LoadQueue reads.
    TQueue source;
    for (int i = 0; i < 10; ++i)
        source.Addurl(nullptr, QStringLiteral("http://127.0.0.1:9/f%1.bin").arg(i), Home.path() + QStringLiteral("/dl"), {});
    const QString session = Home.path() + QStringLiteral("/ten.vel");
    ASSERT_TRUE(source.SaveQueue(session));
    bool boxSeen = false;
    // With interval 0 the probe runs on each pass of the event loop, so it sees a progress dialog
    // titled Velmora only if LoadQueue lets events run while loading.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QLatin1String("Velmora") && qobject_cast<QProgressDialog *>(w))
                boxSeen = true;
    });
    probe.start(0);
    ASSERT_TRUE(Adapter->LoadQueue(session));
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(Adapter->Queue().Count(), 10);

    // A directory where the file should be: every save fails; Retry tries again, Cancel gives up.
    const QString blocked = Home.path() + QStringLiteral("/blocked.vel");
    // Making blocked/x turns the target into a non-empty directory, so every write fails.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/x")));
    int asked = 0;
    // asked goes 1, 2, 3: the first two asks return true and retry; the third returns false, and
    // SaveQueue gives up with false.
    Adapter->OnSaveFailed = [&] { return ++asked < 3; };
    EXPECT_FALSE(Adapter->SaveQueue(blocked));
    EXPECT_EQ(asked, 3);
}

namespace {
// Answers every modal dialog that opens while it lives: message boxes with button, file
// dialogs with file (accepted) or Cancel when file is empty.
class TDialogAnswerer
{
public:
    // A 20 ms timer checks the active modal widget, so a blocking exec() is answered from inside
    // its own loop.
    TDialogAnswerer(QMessageBox::StandardButton button, QString file) : FButton(button), FFile(std::move(file))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                ++Boxes;
                // The button must exist on the box: button() gives null for a standard button the
                // box lacks.
                box->button(FButton)->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                ++FileDialogs;
                if (FFile.isEmpty()) {
                    files->reject();
                } else {
                    // The dialog leaves the name box alone while it has the focus: take the
                    // focus away first, and accept only once the box shows this file.
                    if (QWidget *focus = files->focusWidget())
                        focus->clearFocus();
                    files->selectFile(FFile);
                    // Until the name box shows the file, the attempt is taken back out of the
                    // count and retried on the next tick.
                    if (files->selectedFiles() != QStringList{FFile}) {
                        --FileDialogs;
                        return;
                    }
                    // accept() is called by name through the meta-object.
                    QMetaObject::invokeMethod(files, "accept");
                }
            }
        });
        FTimer.start(20);
    }
    int Boxes = 0, FileDialogs = 0;

private:
    QMessageBox::StandardButton FButton;
    QString FFile;
    QTimer FTimer;
};
} // namespace

TEST_F(QueueAdapterTest, TheQueueWindowCannotBeClosedAndOutlivesTheNextPass)
{
    QPointer<QWidget> window = Adapter->Window();
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    ASSERT_NE(sub, nullptr);
    // close() is refused, and the frame has no close button.
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowCloseButtonHint);
    // One engine pass and its events run, and the window and the queue must come through them.
    Adapter->Engine().Timer1Timer();   // the pass that used to reach the freed toolbar
    QCoreApplication::processEvents();
    EXPECT_TRUE(window);
    EXPECT_EQ(Form->Queue(), Adapter);
}

TEST_F(QueueAdapterTest, LoadQueueCancelledInTheFileDialogKeepsTheQueue)
{
    Adapter->Engine().SetAutomaticDownloading(false);
    for (int i = 0; i < 3; ++i)
        Adapter->Queue().Addurl(nullptr, QStringLiteral("http://127.0.0.1:9/k%1.bin").arg(i), Home.filePath("dl"), {});
    {
        // Any message box is answered Yes and the file dialog is cancelled, and exactly one file
        // dialog is seen.
        TDialogAnswerer answer(QMessageBox::Yes, QString());
        Form->findChild<QAction *>("LoadQueue1")->trigger();
        EXPECT_EQ(answer.FileDialogs, 1);
    }
    // Cancelling the file dialog leaves the adapter and its three items in place.
    EXPECT_EQ(Form->Queue(), Adapter);   // the same queue, not an empty new one
    EXPECT_EQ(Adapter->Queue().Count(), 3);
}

TEST_F(QueueAdapterTest, SaveQueueAsMovesTheAutosave)
{
    const QString other = Home.filePath("other.vel");
    {
        // Ok answers any box, and the file dialog accepts other.vel.
        TDialogAnswerer answer(QMessageBox::Ok, other);
        Form->findChild<QAction *>("SaveQueueAs1")->trigger();
    }
    EXPECT_TRUE(QFileInfo::exists(other));
    // The queue's session file name now points at the new file.
    EXPECT_EQ(Adapter->Queue().SessionFileName(), other);
}

TEST_F(QueueAdapterTest, EveryWayInReachesTheUploadDialog)
{
    auto *wnd = static_cast<TQueueWnd *>(Adapter->Window());
    const auto action = [wnd](const QString &text) {
        for (QAction *act : wnd->actions())
            if (act->text() == text)
                return act;
        ADD_FAILURE() << text.toStdString();
        return static_cast<QAction *>(nullptr);
    };
    QStringList opened;
    // Each opening records Edit1 as the dialog shows it, then names the upload up<n>.test, where n
    // is the number of openings so far: up1, then up2, then up3 for the editor.
    wnd->OnExecUpload = [&](TAddUlWnd &form) {
        opened << form.findChild<QLineEdit *>("Edit1")->text();
        form.SetDirectory(true);
        form.findChild<QLineEdit *>("Edit1")->setText(QStringLiteral("up%1.test").arg(opened.size()));
        form.findChild<QLineEdit *>("UlDirEdit")->setText(Home.path());
        return int(QDialog::Accepted);
    };
    // The tray path and the queue's New > Upload each add an item with an empty name box, so the
    // two items are up1 and up2.
    Form->findChild<QAction *>("NewUpload1")->trigger();   // the tray's New action > Upload
    action("&Upload")->trigger();                          // the queue's New action > Upload
    ASSERT_EQ(Adapter->Queue().Count(), 2);
    EXPECT_EQ(Adapter->Queue().Item(1).URL, "ftp://up2.test/");

    wnd->SelectRow(0);
    // The editor opens on row 0 showing up1.test and saves up3.test over it.
    action("Edit")->trigger();   // the editor opens on the job
    EXPECT_EQ(opened, QStringList({"", "", "up1.test"}));
    EXPECT_EQ(Adapter->Queue().Item(0).URL, "ftp://up3.test/");
}
