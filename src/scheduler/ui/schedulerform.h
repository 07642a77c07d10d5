#pragma once
#include "scheduler/scheduler.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The scheduler's window: the event list with its editor. Created hidden at start-up; while it
// is hidden and Activated says so, its events run at their minute. Every hide saves the events.
class TSchedulerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSchedulerForm(QWidget *parent = nullptr);

    TScheduler &Scheduler() { return FScheduler; }
    // The main window's "Scheduler activated" toggle.
    std::function<bool()> Activated;
    // Turns it on, for the window's notice while it is off.
    std::function<void()> Activate;
    // Reads the event files into the list (the log is set by then).
    void LoadEvents();

    // Loads event i into the editor: time, kind, fields and day rule.
    void ShowSelectedEvent(int i);
    // The day boxes into a rule / a rule into the day boxes.
    void getdate(TDayRule &rule) const;
    void setdate(const TDayRule &rule);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *NewRunPanel();
    QWidget *NewPlayPanel();
    QWidget *NewDialPanel();
    QWidget *NewReminderPanel();
    QWidget *NewDownloadPanel();
    QLineEdit *FileField(QWidget *panel, const QString &name, bool directory);
    void FillList();
    void ShowLine(int i);
    int Selected() const;
    // The event as the editor shows it.
    TScheduleEvent EditorEvent() const;
    void MinuteChanged(int minute);
    void UpdateOffNotice();

    void AddBtnClick();
    void UpdateBtnClick();
    void DeleteBtnClick();

    TScheduler FScheduler;
    QTreeWidget *CheckListBox1;
    QLabel *ClockLabel;
    QSpinBox *HourEdit, *MinuteEdit;
    QComboBox *KindBox;
    QStackedWidget *Panels;
    QLineEdit *ProgramEdit, *ParamsEdit;
    QLineEdit *SoundEdit;
    QSlider *VolumeBar;
    QCheckBox *SlideBox;
    QComboBox *DialEntries;
    QPlainTextEdit *ReminderMemo;
    QLineEdit *UrlEdit, *DirEdit;
    QCheckBox *DayBoxes[7];
    QCheckBox *OnDateBox;
    QSpinBox *DayEdit;
    QWidget *FOffNotice;
    bool FFilling = false;
};
