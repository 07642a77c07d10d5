#include "app/queueadapter.h"
#include "net/fakehttpserver.h"
#include "options/inifile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "queue/ui/queuewnd.h"
#include "shell/ui/logform.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// A job's log as the viewer shows it: one line per line of each entry.
QStringList ViewLines(const QStringList &log)
{
    return log.join('\n').replace("\r", "").split('\n', Qt::SkipEmptyParts);
}

} // namespace

// "View Log" on a running job shows its log, and the lines its transfer runner adds afterwards
// arrive while the log is shown; hidden, the viewer forgets the job.
TEST(LogForm, ShowsARunningJobsLogWithItsNewLines)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    {
        TIniFile ini(VelPaths::IniFile());
        ini.WriteBool("setup", "first_run", false);
        ini.UpdateFile();
    }
    TClock::SetScale(0.05);
    // the head and part of the body, then the connection breaks while the log is shown
    TFakeHttpServer server({TFakeHttpServer::Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n"
                                                  "Server: mirror.files.h.test\r\n\r\n"
                                                  + QByteArray(1000, 'x')),
                            TFakeHttpServer::Pause(1500), TFakeHttpServer::Reset()});
    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    auto form = std::make_unique<TVELMainForm>(hooks);
    form->CreateQueueWindow();
    auto *adapter = dynamic_cast<TQueueAdapter *>(form->Queue());
    auto *wnd = static_cast<TQueueWnd *>(adapter->Window());
    TLogForm *log = form->LogForm();
    ASSERT_FALSE(log->isVisible());

    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.Port());
    ASSERT_EQ(adapter->Queue().Addurl(nullptr, url, home.filePath("dl"), QString()), 0);
    adapter->Engine().Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->Engine().JobLog(0).contains("HTTP/1.1 200 OK"); }, 10000));

    wnd->SelectRow(0);
    QAction *viewLog = nullptr;
    for (QAction *a : wnd->actions())
        if (a->text() == "&View Log")
            viewLog = a;
    ASSERT_NE(viewLog, nullptr);
    ASSERT_TRUE(viewLog->isEnabled());   // one running job is selected
    viewLog->trigger();
    ASSERT_TRUE(log->isVisible());
    EXPECT_EQ(log->Tag(), adapter->Queue().Item(0).TransferTag);
    const int shown = int(log->Lines().size());
    EXPECT_EQ(log->Lines(), ViewLines(adapter->Engine().JobLog(0)));
    EXPECT_TRUE(log->Strings().contains("mirror.files.h.test")) << log->Strings().join('|').toStdString();

    // the break and the next attempt are logged while the viewer shows the job
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->Lines().size() > shown + 1; }, 10000));
    EXPECT_EQ(log->Lines(), ViewLines(adapter->Engine().JobLog(0)));
    EXPECT_TRUE(log->Strings().contains("127.0.0.1")) << log->Strings().join('|').toStdString();

    // Copy hands the entry to the clipboard as it is and tells the monitor it is new
    auto *list = log->findChild<QListWidget *>("ListBox1");
    list->item(0)->setSelected(true);
    log->CopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), list->item(0)->text());

    const int tag = log->Tag();
    log->findChild<QWidget *>("CloseButton")->setFocus();
    log->hide();
    EXPECT_EQ(log->Tag(), 0);
    EXPECT_TRUE(log->Lines().isEmpty());
    EXPECT_TRUE(log->Strings().isEmpty());
    log->AddLine(tag, "Connecting to late.h.test");
    EXPECT_TRUE(log->Lines().isEmpty());

    form.reset();
    TClock::SetScale(1.0);
    qunsetenv("VELMORA_HOME");
}
