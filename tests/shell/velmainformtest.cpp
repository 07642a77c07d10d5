/*
 * Tests the main frame TVELMainForm: loading and saving the session, the quit question, shortcuts,
 * first-run dialogs, messages from another start and exceptions thrown in handlers. Most forms are
 * built with hooks whose queue window is TFakeQueue, which appends each call it receives to the
 * fixture's Calls list, so a test can compare the exact order of calls. SetUp points VELMORA_HOME
 * at a new temporary folder and resets TFakeQueue's static switches, because those outlive each
 * form. Each test goes through construction, CreateQueueWindow, Start and then close.
 */
#include "options/inifile.h"
#include "platform/paths.h"
#include "shell/exceptionlog.h"
#include "shell/ui/logform.h"
#include "shell/ui/queueport.h"
#include "shell/ui/velmainform.h"
#include "platform/workdir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Stands in for the queue window and records what the frame asks of it.
class TFakeQueue : public TQueuePort
{
public:
    // Owns a plain widget as the queue window. Because FWindow is a QPointer, it becomes null if
    // the widget is deleted elsewhere, and deleting null then does nothing.
    explicit TFakeQueue(QStringList *calls) : FCalls(calls), FWindow(new QWidget) { FWindow->setWindowTitle("Queue"); }
    ~TFakeQueue() override { delete FWindow.data(); }
    QWidget *Window() override { return FWindow; }
    void StopTimer() override { *FCalls << "StopTimer"; }
    void StartTimer() override { *FCalls << "StartTimer"; }
    bool LoadQueue(const QString &f) override { *FCalls << "LoadQueue " + f; return true; }
    bool SaveQueue(const QString &f) override { *FCalls << "SaveQueue " + f; return true; }
    bool CanClose() override { *FCalls << "CanClose"; return !Refuse; }
    int RunningJobs() const override { return Running; }
    void Shutdown() override { *FCalls << "Shutdown"; }
    void NewDownload() override {}
    void DownloadUrl(const QString &url) override { *FCalls << "DownloadUrl " + url; }
    void NewUpload() override {}
    bool HasClipboardMonitor() const override { return true; }
    bool ClipboardMonitor() const override { return false; }
    void SetClipboardMonitor(bool) override {}
    QString SelectedItemHint() const override { return {}; }

    // Static so a test can change them after the form has created its own queue object.
    inline static bool Refuse = false;
    inline static int Running = 0;

private:
    QStringList *FCalls;
    QPointer<QWidget> FWindow;
};

class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        TFakeQueue::Refuse = false;
        TFakeQueue::Running = 0;
    }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    TVELMainForm::THooks FakeQueueHooks()
    {
        TVELMainForm::THooks hooks;
        // Each form made with these hooks gets a new TFakeQueue that writes into this fixture's
        // Calls.
        hooks.CreateQueueWindow = [this](TVELMainForm *) { return std::make_unique<TFakeQueue>(&Calls); };
        return hooks;
    }
    // Writes the ini file before a form is built, replacing any earlier content.
    void Seed(const QString &text)
    {
        QFile file(VelPaths::IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QTemporaryDir Home;
    QStringList Calls;
};

} // namespace

TEST_F(MainForm, StartLoadsTheStoredSessionAndCloseSavesIt)
{
    // A stored session name, scheduler on and automatic downloading off, with first_run false so
    // no welcome dialog is asked.
    Seed("[setup]\nfirst_run=false\n[mainwnd]\nSessionname_Text=/data/jobs.vel\nShedBtn_Down=True\n"
         "Automaticdownloading1_Checked=False\nAutomaticdownloading2_Checked=False\n");
    ASSERT_TRUE(VelWorkDir::Ensure());
    // A file in the work folder that closing the form must remove.
    const QString viewed = VelWorkDir::Path() + "/formtest-viewed.txt";
    QFile(viewed).open(QIODevice::WriteOnly);

    TVELMainForm form(FakeQueueHooks());
    form.CreateQueueWindow();
    form.Start();
    // Start loads the stored session between StopTimer and StartTimer.
    EXPECT_EQ(Calls, (QStringList{"StopTimer", "LoadQueue /data/jobs.vel", "StartTimer"}));
    EXPECT_TRUE(form.SchedulerActivated());
    EXPECT_FALSE(form.AutomaticDownloading());

    Calls.clear();
    EXPECT_TRUE(form.close());
    // Close asks the queue first, then shuts it down and saves to the same session name.
    EXPECT_EQ(Calls, (QStringList{"CanClose", "Shutdown", "SaveQueue /data/jobs.vel"}));
    EXPECT_FALSE(QFile::exists(viewed));

    TIniFile ini(VelPaths::IniFile());
    // Closing writes the home folder, with a trailing slash, as [vel] location, and keeps the
    // loaded settings and the window width.
    EXPECT_EQ(ini.ReadString("vel", "location"), Home.path() + "/");
    EXPECT_EQ(ini.ReadString("mainwnd", "Sessionname_Text"), "/data/jobs.vel");
    EXPECT_EQ(ini.ReadString("mainwnd", "ShedBtn_Down"), "True");
    EXPECT_EQ(ini.ReadString("mainwnd", "Automaticdownloading2_Checked"), "False");
    EXPECT_TRUE(ini.ValueExists("mainwnd", "Width"));
    EXPECT_FALSE(ini.ReadBool("setup", "first_run", true));
}

TEST_F(MainForm, EmptySessionNameMeansTheProgramsSessionFile)
{
    TVELMainForm form(FakeQueueHooks());
    form.CreateQueueWindow();
    form.Start();
    // With no stored session name, the session file is ProgramPath with ".vel".
    EXPECT_EQ(form.Sessionname(), VelPaths::ProgramPath(".vel"));
    EXPECT_TRUE(Calls.contains("LoadQueue " + VelPaths::ProgramPath(".vel")));
    form.close();
}

TEST_F(MainForm, QueueMayRefuseToClose)
{
    TVELMainForm form(FakeQueueHooks());
    form.CreateQueueWindow();
    form.Start();
    TFakeQueue::Refuse = true;
    Calls.clear();
    EXPECT_FALSE(form.close());
    // A refusal ends close after CanClose, with no shutdown and no save.
    EXPECT_EQ(Calls, QStringList{"CanClose"});
    TFakeQueue::Refuse = false;
    EXPECT_TRUE(form.close());
}

// Closing while downloads run asks; Cancel keeps the program, "Do not ask again" is kept, and
// a stop request never asks.
TEST_F(MainForm, ClosingWhileDownloadsRunAsksUnlessStopped)
{
    struct TCase
    {
        const char *Name;
        int Running;
        bool Stop;
        bool Answer, DontAsk;
        int Questions;
        bool Closes;
    };
    // Questions counts how often OnAskQuit runs. The last row relies on the "do not ask again"
    // choice stored by the row before it, since every form in this test shares one ini file.
    const TCase cases[] = {
        {"nothing runs", 0, false, false, false, 0, true},
        {"cancel", 2, false, false, false, 1, false},
        {"quit", 2, false, true, false, 1, true},
        {"stop request", 3, true, false, false, 0, true},
        {"quit, do not ask again", 1, false, true, true, 1, true},
        {"not asked again", 1, false, false, false, 0, true},
    };
    QStringList questions;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TVELMainForm form(FakeQueueHooks());
        form.CreateQueueWindow();
        form.Start();
        TFakeQueue::Running = c.Running;
        questions.clear();
        // Replaces the question dialog: it records the text and answers as the row says.
        form.OnAskQuit = [&](const QString &question, bool *dontAsk) {
            questions << question;
            *dontAsk = c.DontAsk;
            return c.Answer;
        };
        if (c.Stop)
            form.SetStopRequested();
        EXPECT_EQ(form.close(), c.Closes);
        EXPECT_EQ(questions.size(), c.Questions);
        if (c.Questions) {
            // The question begins with the count, in the singular for one download.
            EXPECT_TRUE(questions[0].startsWith(c.Running == 1 ? "1 download is running." : QString("%1 downloads are running.").arg(c.Running)));
        }
        // Clears the callback and the running count, so a form kept open closes on the second try.
        form.OnAskQuit = nullptr;
        TFakeQueue::Running = 0;
        if (!c.Closes) {
            EXPECT_TRUE(form.close());
        }
    }
}

// The main window's keys: the desktop's meanings, each key for one command.
TEST_F(MainForm, ShortcutsFollowTheDesktopAndNeverCollide)
{
    TVELMainForm form(FakeQueueHooks());
    form.CreateQueueWindow();
    form.Start();
    // Lists the object names of every action bound to the given key.
    const auto command = [&](const QKeySequence &key) {
        QStringList found;
        for (QAction *action : form.findChildren<QAction *>())
            if (action->shortcuts().contains(key))
                found << action->objectName();
        return found;
    };
    const std::pair<QKeySequence, const char *> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Q), "Exit1"},
        {QKeySequence(Qt::CTRL | Qt::Key_V), "PasteUrls1"},
        {QKeySequence(Qt::CTRL | Qt::Key_W), "CloseWindow1"},
        {QKeySequence(Qt::CTRL | Qt::Key_F4), "CloseWindow1"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q), "Queue1"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), "FTPclient1"},
        {QKeySequence(Qt::Key_F1), "Contents1"},
    };
    // Each key must belong to exactly one named action.
    for (const auto &[key, name] : keys)
        EXPECT_EQ(command(key), QStringList{QLatin1String(name)}) << key.toString().toStdString();
    EXPECT_TRUE(command(QKeySequence(Qt::CTRL | Qt::Key_C)).isEmpty());   // copying belongs to the windows with something to copy
    QStringList all;
    for (QAction *action : form.findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            all << key.toString();
    // No key appears twice across all actions: the set of key strings is as long as the list.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << all.join(' ').toStdString();

    // Ctrl+V: the clipboard's URLs into a new add dialog
    QApplication::clipboard()->setText("http://a.test/1\nhttp://a.test/2\n");
    Calls.clear();
    form.findChild<QAction *>("PasteUrls1")->trigger();
    // The clipboard's lines reach the queue in one DownloadUrl call, without the trailing newline.
    EXPECT_EQ(Calls, QStringList{"DownloadUrl http://a.test/1\nhttp://a.test/2"});

    // Ctrl+W closes the active inner window, never the queue's
    auto *other = new QWidget;
    // Deleted when closed, so sub may become null; either null or hidden passes.
    other->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMdiSubWindow> sub = form.MdiArea()->addSubWindow(other);
    sub->show();
    form.MdiArea()->setActiveSubWindow(sub);
    form.findChild<QAction *>("CloseWindow1")->trigger();
    EXPECT_TRUE(sub.isNull() || !sub->isVisible());
    // With the queue's own subwindow active, the close command must leave it visible unless the
    // whole form has gone.
    for (QMdiSubWindow *s : form.MdiArea()->subWindowList())
        if (s->widget() == form.Queue()->Window()) {
            form.MdiArea()->setActiveSubWindow(s);
            form.findChild<QAction *>("CloseWindow1")->trigger();
            EXPECT_TRUE(s->isVisible() || !form.isVisible());
        }
    form.close();
}

// Escape hides Log View as it closes a dialog.
TEST_F(MainForm, EscapeHidesLogView)
{
    TLogForm log;
    log.show();
    QTest::keyClick(log.findChild<QPlainTextEdit *>("LogView"), Qt::Key_Escape);
    EXPECT_FALSE(log.isVisible());
}

TEST_F(MainForm, PlaceholderQueueNeverWritesTheSession)
{
    Seed("[mainwnd]\nSessionname_Text=" + Home.filePath("keep.vel") + "\n");
    QFile session(Home.filePath("keep.vel"));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write("a job\n");
    session.close();

    // Built without hooks, the form makes its own queue window, titled "Download queue".
    TVELMainForm form;
    form.CreateQueueWindow();
    form.Start();
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form.MdiArea()->subWindowList().first()->windowTitle(), "Download queue");
    form.close();
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    // The session file still holds its content after close, so this queue saved nothing.
    EXPECT_EQ(session.readAll(), "a job\n");
}

TEST_F(MainForm, MessagesFromAnotherStart)
{
    {
        TVELMainForm shown;
        shown.CreateQueueWindow();
        shown.Start();
        // Lets queued events run before visibility is checked.
        QApplication::processEvents();
        EXPECT_TRUE(shown.isVisible() && !shown.isMinimized()) << "a plain start shows the window";
        shown.close();
    }
    TVELMainForm form;
    form.CreateQueueWindow();
    // Start(true) asks for a hidden start.
    form.Start(true);
    QApplication::processEvents();   // asked to start hidden, it puts itself away where it can
    if (QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_FALSE(form.isVisible());
    else
        EXPECT_TRUE(form.isVisible()) << "without a tray nothing could bring it back";

    // An "activate" message shows the window and restores it from the minimized state.
    form.HandleMessage("activate", {});
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());

    // Each VEL_START_FTPCLI adds a subwindow after the queue. Its argument decides visibility: "0"
    // leaves it hidden, "1" shows it.
    form.HandleMessage("VEL_START_FTPCLI", {"0"});
    form.HandleMessage("VEL_START_FTPCLI", {"1"});
    form.HandleMessage("VEL_FTPCLI_CONNECT", {"12345"});   // not an FTP client: no effect
    const QList<QMdiSubWindow *> subs = form.MdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 3);
    EXPECT_FALSE(subs[1]->isVisible());
    EXPECT_TRUE(subs[2]->isVisible());
    form.close();
}

TEST_F(MainForm, TwinItemsFollowEachOther)
{
    TVELMainForm form(FakeQueueHooks());
    form.CreateQueueWindow();
    auto action = [&](const char *name) { return form.findChild<QAction *>(name); };
    int toggles = 0;
    QObject::connect(action("Automaticdownloading2"), &QAction::toggled, [&] { ++toggles; });
    QList<bool> told;
    QObject::connect(&form, &TVELMainForm::OnAutomaticDownloadingChanged, [&](bool on) { told << on; });
    // Checking one twin changes the other without a toggled signal, while
    // OnAutomaticDownloadingChanged reports false once.
    action("Automaticdownloading1")->setChecked(false);
    EXPECT_FALSE(action("Automaticdownloading2")->isChecked());
    EXPECT_EQ(toggles, 0);   // the follower is set quietly: the toggle happens once
    EXPECT_FALSE(form.AutomaticDownloading());
    action("Automaticdownloading2")->trigger();
    form.SetAutomaticDownloading(false);   // the queue's own switch is not echoed back to it
    // Triggering the follower turns the setting on and reports true. The queue's own
    // SetAutomaticDownloading adds no third report.
    EXPECT_EQ(told, QList<bool>({false, true}));

    // The scheduler menu item drives SchedulerActivated.
    action("Sheduleractivated1")->setChecked(true);
    EXPECT_TRUE(form.SchedulerActivated());
    form.close();
}

TEST_F(MainForm, FirstRunAsksOneWelcomeUntilConfirmed)
{
    struct Row
    {
        const char *what;
        bool hasWelcome;
        bool accepted;
        bool firstRunAfter;
    };
    const Row rows[] = {
        {"no welcome dialog: nothing asked, asked again later", false, false, true},
        {"welcome cancelled: asked again at the next start, nothing else", true, false, true},
        {"welcome confirmed: done", true, true, false},
    };
    for (const Row &row : rows) {
        // Each row starts with no ini file, which counts as a first run.
        QFile::remove(VelPaths::IniFile());
        QStringList shown;
        TVELMainForm::THooks hooks = FakeQueueHooks();
        if (row.hasWelcome)
            hooks.ShowWelcome = [&](TVELMainForm *) { shown << "welcome"; return row.accepted; };
        hooks.ShowOptions = [&](TVELMainForm *) { shown << "options"; return true; };
        hooks.ShowConnectionSpeed = [&](TVELMainForm *) { shown << "speed"; };
        hooks.ShowSchedulerSettings = [&](TVELMainForm *) { shown << "scheduler"; };
        TVELMainForm form(hooks);
        EXPECT_EQ(shown, row.hasWelcome ? QStringList{"welcome"} : QStringList()) << row.what;
        // first_run becomes false only when the welcome is confirmed. The default of true makes a
        // missing key count as a first run.
        EXPECT_EQ(TIniFile(VelPaths::IniFile()).ReadBool("setup", "first_run", true), row.firstRunAfter) << row.what;
    }
}

TEST_F(MainForm, OptionsCommandAsksNothingFurther)
{
    Seed("[setup]\nfirst_run=false\n");
    for (const bool accepted : {false, true}) {
        QStringList shown;
        TVELMainForm::THooks hooks = FakeQueueHooks();
        hooks.ShowWelcome = [&](TVELMainForm *) { shown << "welcome"; return true; };
        // Whether options are accepted or cancelled, the command shows only the options dialog,
        // never the speed or scheduler dialogs.
        hooks.ShowOptions = [&](TVELMainForm *) { shown << "options"; return accepted; };
        hooks.ShowConnectionSpeed = [&](TVELMainForm *) { shown << "speed"; };
        hooks.ShowSchedulerSettings = [&](TVELMainForm *) { shown << "scheduler"; };
        TVELMainForm form(hooks);
        EXPECT_TRUE(shown.isEmpty());   // not a first run
        form.findChild<QAction *>("Options1")->trigger();
        EXPECT_EQ(shown, QStringList({"options"}));
        shown.clear();
        form.findChild<QAction *>("ConnectionSpeed1")->trigger();
        form.findChild<QAction *>("Shedulersettings1")->trigger();
        EXPECT_EQ(shown, QStringList({"speed", "scheduler"}));
    }
}

TEST_F(MainForm, DownloadedFilesShowsItsWindowWhenThereIsOne)
{
    Seed("[setup]\nfirst_run=false\n");
    TVELMainForm without(FakeQueueHooks());
    // Without a ShowDownloadedFiles hook the menu item is disabled.
    EXPECT_FALSE(without.findChild<QAction *>("Downloadedfiles1")->isEnabled());

    int shown = 0;
    TVELMainForm::THooks hooks = FakeQueueHooks();
    hooks.ShowDownloadedFiles = [&](TVELMainForm *) { ++shown; };
    TVELMainForm form(hooks);
    QAction *item = form.findChild<QAction *>("Downloadedfiles1");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shown, 1);
}

namespace {
// Throws from its event handler, so the test can see what happens to an exception that escapes
// event delivery.
class TThrower : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};
} // namespace

TEST_F(MainForm, ExceptionInAHandlerIsLoggedNotShown)
{
    TThrower thrower;
    thrower.setObjectName("Thrower1");
    // The event is delivered through the event loop, so the throw happens inside processEvents;
    // the log entry the test expects shows it was caught and written there.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QFile log(TExceptionLog::FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("QObject caused   std::runtime_error  handler failed")) << qPrintable(text);
    EXPECT_TRUE(text.contains("\tComponent name:Thrower1"));
    // No modal message box is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
