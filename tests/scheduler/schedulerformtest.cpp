/*
 * Drives the scheduler window through its named child widgets. It fills the edit fields, then
 * adds, selects and deletes events, and checks both the list behind the form and the file written
 * on accept. A fixture points VELMORA_HOME at a temporary directory, so the ini file and the event
 * files land there. Other tests cover the off notice and its Activate callback, Escape closing a
 * reminder window, and CanCheck being false while the window is open.
 */
#include "options/inifile.h"
#include "platform/paths.h"
#include "scheduler/ui/remindwnd.h"
#include "scheduler/ui/schedulerform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

class SchedulerFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is set before any form is built, so VelPaths::IniFile and the event files resolve
        // inside Home.
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        // a player is there, so showing the window asks nothing
        TIniFile(VelPaths::IniFile()).WriteString(QStringLiteral("Sheduler"), QStringLiteral("WinAmp"), QStringLiteral("/bin/true"));
    }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }

    // Looks a child up by the object name the form gives it; an unknown name yields null.
    template <class T> T *Child(const char *name) { return Form->findChild<T *>(QLatin1String(name)); }
    void Click(const char *name) { Child<QPushButton>(name)->click(); }
    QString Line(int i) { return Form->Scheduler().List().Line(i); }
    // The next box is answered with button.
    static void Answer(QMessageBox::StandardButton button)
    {
        // The zero timer fires once the message box's modal loop runs, so Answer must be called
        // before the click that opens the box.
        QTimer::singleShot(0, [button] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(button)->click();
        });
    }

    QTemporaryDir Home;
    // Declared after Home, so the form is destroyed before the temporary directory is removed.
    std::unique_ptr<TSchedulerForm> Form = nullptr;
};

TEST_F(SchedulerFormTest, EditingEventsAndTheirDays)
{
    Form = std::make_unique<TSchedulerForm>();
    Form->LoadEvents();
    Form->show();

    // minute 59 up: the hour follows
    Child<QSpinBox>("HourEdit")->setValue(23);
    Child<QSpinBox>("MinuteEdit")->setValue(59);
    // Stepping past 59 wraps the minute to 0 and carries into the hour, which wraps from 23 to 0.
    Child<QSpinBox>("MinuteEdit")->stepUp();
    EXPECT_EQ(Child<QSpinBox>("MinuteEdit")->value(), 0);
    EXPECT_EQ(Child<QSpinBox>("HourEdit")->value(), 0);
    Child<QSpinBox>("MinuteEdit")->setValue(45);
    Child<QSpinBox>("HourEdit")->setValue(7);

    // Index 4 is the Download kind, as the line checked below shows; index 3 further on is
    // Reminder.
    Child<QComboBox>("KindBox")->setCurrentIndex(4);
    Child<QLineEdit>("UrlEdit")->setText(QStringLiteral("http://h/f.zip"));
    Child<QLineEdit>("DirEdit")->setText(QStringLiteral("/data"));
    Child<QCheckBox>("OnDateBox")->setChecked(true);
    // With the on-date box checked, the weekday boxes are disabled.
    EXPECT_FALSE(Child<QCheckBox>("MondayBox")->isEnabled());
    Child<QSpinBox>("DayEdit")->setValue(31);
    // Add takes the form as filled, and the new event is on
    Click("AddBtn");
    ASSERT_EQ(Form->Scheduler().List().Count(), 1);
    EXPECT_EQ(Line(0), QStringLiteral("07:45 : Download http://h/f.zip to /data"));
    EXPECT_TRUE(Form->Scheduler().List().DayRule(0).OnDate());
    EXPECT_EQ(Form->Scheduler().List().DayRule(0).Day(), 31);
    EXPECT_TRUE(Form->Scheduler().List().Checked(0));
    EXPECT_EQ(Child<QTreeWidget>("CheckListBox1")->topLevelItem(0)->checkState(0), Qt::Checked);

    Child<QSpinBox>("HourEdit")->setValue(0);
    Child<QSpinBox>("MinuteEdit")->setValue(0);
    Child<QComboBox>("KindBox")->setCurrentIndex(3);
    // Memo lines are trimmed and blank lines dropped, then joined with " ++ ".
    Child<QPlainTextEdit>("ReminderMemo")->setPlainText(QStringLiteral("call Bob\n buy milk \n\n"));
    Child<QCheckBox>("OnDateBox")->setChecked(false);
    Child<QCheckBox>("SundayBox")->setChecked(false);
    Click("AddBtn");
    EXPECT_EQ(Line(1), QStringLiteral("00:00 : Reminder call Bob ++ buy milk"));
    // Byte 6 is Sunday's, cleared by unchecking SundayBox.
    EXPECT_EQ(Form->Scheduler().List().DayRule(1).Bytes[6], 0);
    EXPECT_FALSE(Form->Scheduler().List().DayRule(1).OnDate());

    // selecting an event loads it back
    auto *list = Child<QTreeWidget>("CheckListBox1");
    // Making item 0 current loads that event back into the kind box, the URL field and the on-date
    // box.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(Child<QComboBox>("KindBox")->currentIndex(), 4);
    EXPECT_EQ(Child<QLineEdit>("UrlEdit")->text(), QStringLiteral("http://h/f.zip"));
    EXPECT_TRUE(Child<QCheckBox>("OnDateBox")->isChecked());
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Form->Scheduler().List().Checked(0));

    // "No" keeps the event, "Yes" deletes it
    Answer(QMessageBox::No);
    // With "No" the count stays 2; "Yes" then removes the selected first event, leaving the
    // reminder at index 0.
    Click("DeleteBtn");
    EXPECT_EQ(Form->Scheduler().List().Count(), 2);
    Answer(QMessageBox::Yes);
    Click("DeleteBtn");
    ASSERT_EQ(Form->Scheduler().List().Count(), 1);
    EXPECT_EQ(Line(0), QStringLiteral("00:00 : Reminder call Bob ++ buy milk"));

    // closing the window saves the events
    Form->accept();
    // The list file is velshed.shd in the home directory, with CRLF after the line.
    QFile shd(Home.filePath(QStringLiteral("velshed.shd")));
    ASSERT_TRUE(shd.open(QIODevice::ReadOnly));
    EXPECT_EQ(shd.readAll(), QByteArray("00:00 : Reminder call Bob ++ buy milk\r\n"));
}

// While the scheduler is off the window says so, and its button turns it on.
TEST_F(SchedulerFormTest, TheWindowTellsWhenTheSchedulerIsOff)
{
    Form = std::make_unique<TSchedulerForm>();
    bool on = false;
    // Activated reports the scheduler's state to the form, and Activate is what TurnOnBtn calls;
    // here both are tied to the local flag.
    Form->Activated = [&] { return on; };
    Form->Activate = [&] { on = true; };
    Form->LoadEvents();
    Form->show();
    auto *notice = Child<QWidget>("OffNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    Click("TurnOnBtn");
    EXPECT_TRUE(on);
    // Once the scheduler is on, the notice hides at once and stays hidden when the window is shown
    // again.
    EXPECT_FALSE(notice->isVisible());
    Form->hide();
    Form->show();
    EXPECT_FALSE(notice->isVisible());
}

// Escape closes the reminder as it closes a dialog.
TEST(RemindWnd, EscapeClosesIt)
{
    // The QPointer turns null when the window is deleted, which is how the test sees that it
    // closed.
    QPointer<TRemindWnd> w = new TRemindWnd(QStringLiteral("call Bob"), false);
    w->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key is sent to the memo child, not to the window itself.
    QApplication::sendEvent(w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1")), &escape);
    // Deletion is deferred, so posted DeferredDelete events are flushed before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(SchedulerFormTest, NoEventRunsWhileTheWindowIsOpen)
{
    Form = std::make_unique<TSchedulerForm>();
    Form->Activated = [] { return true; };
    // Checking is allowed while the scheduler is active and the window is hidden. Showing the
    // window blocks it, and with Activated false it stays blocked even when hidden.
    EXPECT_TRUE(Form->Scheduler().CanCheck());
    Form->show();
    EXPECT_FALSE(Form->Scheduler().CanCheck());
    Form->hide();
    Form->Activated = [] { return false; };
    EXPECT_FALSE(Form->Scheduler().CanCheck());
}
