/*
 * Edits the scheduler's event list and connects the scheduler's actions to the user interface. The
 * tree mirrors the list line for line. Selecting an item loads its event into the time fields, the
 * kind panel and the day rule. Add, Update and Delete write the editor back through the list at
 * the same index. FFilling marks changes the code makes itself, so the tree's signals do not write
 * them back or reload the editor. Events are checked only while the window is hidden and the
 * scheduler is on, and any hide that is not spontaneous saves the list.
 */
#include "scheduler/ui/schedulerform.h"

#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/ras.h"
#include "platform/paths.h"
#include "scheduler/ui/remindwnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
// Reads both program paths from the settings each time it is called, trimmed, player first.
TSchedulePrograms ChosenPrograms(const TSettingsStore &store)
{
    return {store.Read(VelSettings::PlayerProgram).trimmed(), store.Read(VelSettings::VolumeProgram).trimmed()};
}

// Kind choice rows: the event kinds 1..5 in order.
constexpr int PlayRow = TScheduleEvent::Play - 1;
// KindBox rows are the kind values minus one, as EditorEvent and ShowSelectedEvent convert with +1
// and -1.
constexpr int DialRow = TScheduleEvent::Dial - 1;

// Hours and minutes as the event lines write them: two digits.
class TTwoDigitSpin : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // Pads to two digits, so 5 shows as 05; reading the value back still parses the plain number.
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

QPushButton *Button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A fixed size keeps each button at the width of its text in the rows.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}
} // namespace

TSchedulerForm::TSchedulerForm(QWidget *parent) : QDialog(parent), FScheduler(VelPaths::HomeDir())
{
    setObjectName(QStringLiteral("SheduleForm"));
    setWindowTitle(QStringLiteral("Scheduler"));
    resize(720, 520);

    CheckListBox1 = new QTreeWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Action")});
    CheckListBox1->setRootIsDecorated(false);
    CheckListBox1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(CheckListBox1, &QTreeWidget::currentItemChanged, this, [this] {
        // Skipped while the code itself fills or changes the tree, and when no item is current.
        if (!FFilling && Selected() >= 0)
            ShowSelectedEvent(Selected());
    });
    connect(CheckListBox1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        // Stores a toggled check box in the list at the item's index. setText and setCheckState
        // during filling also emit itemChanged, which is why the guard is needed.
        if (!FFilling)
            FScheduler.List().SetChecked(CheckListBox1->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });

    ClockLabel = new QLabel(QStringLiteral("00:00:00"), this);
    ClockLabel->setObjectName(QStringLiteral("ClockLabel"));
    QFont clockFont = ClockLabel->font();
    // One and a half times the point size in integer division: 10 becomes 15, and 9 becomes 13.
    clockFont.setPointSize(clockFont.pointSize() * 3 / 2);
    clockFont.setBold(true);
    ClockLabel->setFont(clockFont);
    // The label follows the scheduler's tick, which runs once Start is called, whether or not
    // events are checked.
    connect(&FScheduler, &TScheduler::OnClock, ClockLabel, &QLabel::setText);

    HourEdit = new TTwoDigitSpin(this);
    HourEdit->setObjectName(QStringLiteral("HourEdit"));
    HourEdit->setRange(0, 23);
    // Wrapping lets the hour roll from 23 to 0 and back, including the rolls that MinuteChanged
    // makes.
    HourEdit->setWrapping(true);
    MinuteEdit = new TTwoDigitSpin(this);
    MinuteEdit->setObjectName(QStringLiteral("MinuteEdit"));
    MinuteEdit->setRange(-1, 60);   // the ends wrap into the hour
    connect(MinuteEdit, &QSpinBox::valueChanged, this, &TSchedulerForm::MinuteChanged);

    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    KindBox->addItems({QStringLiteral("Run program"), QStringLiteral("Play sound file"), QStringLiteral("RAS Dialer"),
                       QStringLiteral("Reminder"), QStringLiteral("Download file")});
    // dial and hang-up events come from the event file only; the editor writes none
    qobject_cast<QStandardItemModel *>(KindBox->model())->item(DialRow)->setEnabled(false);

    Panels = new QStackedWidget(this);
    // The panels must be added in the order of KindBox's items, since the combo's index is used
    // directly as the page index.
    for (QWidget *panel : {NewRunPanel(), NewPlayPanel(), NewDialPanel(), NewReminderPanel(), NewDownloadPanel()})
        Panels->addWidget(panel);
    connect(KindBox, &QComboBox::currentIndexChanged, Panels, &QStackedWidget::setCurrentIndex);

    auto *days = new QGroupBox(QStringLiteral("Days to execute"), this);
    auto *dayGrid = new QGridLayout(days);
    const char *names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int d = 0; d < 7; ++d) {
        DayBoxes[d] = new QCheckBox(QLatin1String(names[d]), days);
        DayBoxes[d]->setObjectName(QString::fromLatin1(names[d]) + QStringLiteral("Box"));
        DayBoxes[d]->setChecked(true);
        // Four rows per column: Monday to Thursday in column 0, and Friday to Sunday in column 1
        // rows 0 to 2, which leaves row 3 of column 1 free for On date.
        dayGrid->addWidget(DayBoxes[d], d % 4, d / 4);
    }
    OnDateBox = new QCheckBox(QStringLiteral("On date"), days);
    OnDateBox->setObjectName(QStringLiteral("OnDateBox"));
    DayEdit = new QSpinBox(days);
    DayEdit->setObjectName(QStringLiteral("DayEdit"));
    DayEdit->setRange(1, 31);
    DayEdit->setEnabled(false);
    dayGrid->addWidget(OnDateBox, 3, 1);
    dayGrid->addWidget(DayEdit, 4, 1);
    // On date and the weekdays exclude each other, matching getdate, which uses only one of them.
    connect(OnDateBox, &QCheckBox::toggled, this, [this](bool on) {
        DayEdit->setEnabled(on);
        for (QCheckBox *box : DayBoxes)
            box->setEnabled(!on);
    });

    auto *addBtn = Button(this, QStringLiteral("&Add "), "AddBtn");
    auto *updateBtn = Button(this, QStringLiteral("&Update"), "UpdateBtn");
    auto *deleteBtn = Button(this, QStringLiteral("&Delete"), "DeleteBtn");
    auto *closeBtn = Button(this, QStringLiteral("&Close"), "CloseBtn");
    connect(addBtn, &QPushButton::clicked, this, &TSchedulerForm::AddBtnClick);
    connect(updateBtn, &QPushButton::clicked, this, &TSchedulerForm::UpdateBtnClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TSchedulerForm::DeleteBtnClick);
    // Close accepts the dialog, and the hide that follows saves the list in hideEvent.
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(ClockLabel);
    timeRow->addSpacing(16);
    timeRow->addWidget(new QLabel(QStringLiteral("Hour"), this));
    timeRow->addWidget(HourEdit);
    timeRow->addWidget(new QLabel(QStringLiteral("Minute"), this));
    timeRow->addWidget(MinuteEdit);
    timeRow->addSpacing(16);
    timeRow->addWidget(new QLabel(QStringLiteral("Action"), this));
    timeRow->addWidget(KindBox, 1);

    auto *editRow = new QHBoxLayout;
    editRow->addWidget(Panels, 1);
    editRow->addWidget(days);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(addBtn);
    buttonRow->addWidget(updateBtn);
    buttonRow->addWidget(deleteBtn);
    buttonRow->addStretch();
    buttonRow->addWidget(closeBtn);

    // events only run while the scheduler is on: say so where they are made
    FOffNotice = new QWidget(this);
    FOffNotice->setObjectName(QStringLiteral("OffNotice"));
    auto *offRow = new QHBoxLayout(FOffNotice);
    offRow->setContentsMargins(0, 0, 0, 0);
    offRow->addWidget(new QLabel(QStringLiteral("The scheduler is off: no event runs until it is turned on."), FOffNotice), 1);
    auto *turnOn = Button(FOffNotice, QStringLiteral("Turn &on"), "TurnOnBtn");
    connect(turnOn, &QPushButton::clicked, this, [this] {
        if (Activate)
            Activate();
        // Refreshed after Activate, so the notice goes away once the scheduler reports that it is
        // on.
        UpdateOffNotice();
    });
    offRow->addWidget(turnOn);
    FOffNotice->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FOffNotice);
    layout->addWidget(CheckListBox1, 1);
    layout->addLayout(timeRow);
    layout->addLayout(editRow);
    layout->addLayout(buttonRow);

    // Events run only while this window is hidden and Activated exists and returns true, so
    // nothing fires while the list is being edited.
    FScheduler.CanCheck = [this] { return !isVisible() && Activated && Activated(); };
    TScheduleActions &actions = FScheduler.Actions();
    // The settings are read on each call, so paths saved in Options apply to the next sound.
    actions.ProgramsOf = [] { return ChosenPrograms(TSettingsStore::Program()); };
    actions.OnReminder = [this](const QString &text, bool alarm) {
        // the preview comes from this window while it is modal: as its child it is not blocked
        auto *w = new TRemindWnd(text, alarm, QApplication::activeModalWidget() == this ? this : nullptr);
        // Raised and activated so that the reminder comes to the front.
        w->show();
        w->raise();
        w->activateWindow();
    };
    actions.OnMessage = [this](const QString &text) {
        // The warning belongs to this window only while it is visible, and otherwise to its
        // parent.
        QMessageBox::warning(isVisible() ? this : parentWidget(), QStringLiteral("Velmora"), text);
    };
}

// Puts an edit and a browse button in a row widget and returns the edit; the layout makes the row
// the edit's parent, which RowOf relies on. In directory mode the dialog starts at the text
// itself, and in file mode at the folder of the text.
QLineEdit *TSchedulerForm::FileField(QWidget *panel, const QString &name, bool directory)
{
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(name);
    auto *browse = new QToolButton(panel);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this, edit, directory] {
        const QString start = QFileInfo(edit->text()).absolutePath();
        const QString chosen = directory ? QFileDialog::getExistingDirectory(this, QString(), edit->text())
                                         : QFileDialog::getOpenFileName(this, QString(), start);
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    auto *row = new QWidget(panel);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit);
    h->addWidget(browse);
    return edit;
}

namespace {
// The field with its browse button, as FileField laid them out.
QWidget *RowOf(QLineEdit *edit)
{
    // Valid only for edits made by FileField, whose parent became the row when addWidget
    // reparented them.
    return edit->parentWidget();
}
} // namespace

QWidget *TSchedulerForm::NewRunPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Run program"));
    auto *form = new QFormLayout(panel);
    ProgramEdit = FileField(panel, QStringLiteral("ProgramEdit"), false);
    ParamsEdit = new QLineEdit(panel);
    ParamsEdit->setObjectName(QStringLiteral("ParamsEdit"));
    auto *test = Button(panel, QStringLiteral("&Test"), "RunTestBtn");
    connect(test, &QPushButton::clicked, this,
            [this] { FScheduler.Actions().RunProgram(ProgramEdit->text(), ParamsEdit->text()); });
    form->addRow(QStringLiteral("Program"), RowOf(ProgramEdit));
    form->addRow(QStringLiteral("Parameters"), ParamsEdit);
    form->addRow(QString(), test);
    return panel;
}

QWidget *TSchedulerForm::NewPlayPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Play sound file"));
    auto *form = new QFormLayout(panel);
    SoundEdit = FileField(panel, QStringLiteral("SoundEdit"), false);
    VolumeBar = new QSlider(Qt::Horizontal, panel);
    VolumeBar->setObjectName(QStringLiteral("VolumeBar"));
    // 0..60 is the scale PlaySound clamps to; the default of 40 sets 66 percent through wpctl or
    // pactl.
    VolumeBar->setRange(0, 60);
    VolumeBar->setValue(40);
    SlideBox = new QCheckBox(QStringLiteral("Slide volume from minimum to maximum"), panel);
    SlideBox->setObjectName(QStringLiteral("SlideBox"));
    // Slide ignores the level, so the bar is hidden while the box is ticked.
    connect(SlideBox, &QCheckBox::toggled, VolumeBar, &QWidget::setHidden);
    auto *test = Button(panel, QStringLiteral("&Test"), "PlayTestBtn");
    connect(test, &QPushButton::clicked, this, [this] {
        FScheduler.Actions().PlaySound(SoundEdit->text(), SlideBox->isChecked(), VolumeBar->value());
    });
    form->addRow(QStringLiteral("Sound file"), RowOf(SoundEdit));
    form->addRow(QStringLiteral("Volume"), VolumeBar);
    form->addRow(QString(), SlideBox);
    form->addRow(QString(), test);
    return panel;
}

QWidget *TSchedulerForm::NewDialPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("RAS Dialer"));
    auto *form = new QFormLayout(panel);
    DialEntries = new QComboBox(panel);
    DialEntries->setObjectName(QStringLiteral("DialEntries"));
    DialEntries->setEditable(true);
    DialEntries->addItems(TRAS().ListEntries());   // NetworkManager's connections, if it runs
    auto *dial = Button(panel, QStringLiteral("&Dial now"), "DialBtn");
    auto *hangup = Button(panel, QStringLiteral("&Hangup now"), "HangupBtn");
    // Dial now and Hangup now act at once on the entry typed or chosen, without creating an event.
    connect(dial, &QPushButton::clicked, this, [this] { FScheduler.Actions().DialEntry(DialEntries->currentText(), false); });
    connect(hangup, &QPushButton::clicked, this,
            [this] { FScheduler.Actions().DialEntry(DialEntries->currentText(), true); });
    form->addRow(QStringLiteral("Entry"), DialEntries);
    form->addRow(dial, hangup);
    return panel;
}

QWidget *TSchedulerForm::NewReminderPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Reminder"));
    auto *v = new QVBoxLayout(panel);
    ReminderMemo = new QPlainTextEdit(panel);
    ReminderMemo->setObjectName(QStringLiteral("ReminderMemo"));
    auto *preview = Button(panel, QStringLiteral("&Preview"), "PreviewBtn");
    connect(preview, &QPushButton::clicked, this,
            [this] { FScheduler.Actions().ShowReminder(EditorEvent().ReminderText(), true); });
    v->addWidget(ReminderMemo);
    v->addWidget(preview, 0, Qt::AlignLeft);
    return panel;
}

QWidget *TSchedulerForm::NewDownloadPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Download file"));
    auto *form = new QFormLayout(panel);
    UrlEdit = new QLineEdit(panel);
    UrlEdit->setObjectName(QStringLiteral("UrlEdit"));
    DirEdit = FileField(panel, QStringLiteral("DirEdit"), true);
    // New download events default to the downloads directory.
    DirEdit->setText(VelPaths::DownloadsDir());
    auto *now = Button(panel, QStringLiteral("Add &Now"), "AddNowBtn");
    connect(now, &QPushButton::clicked, this, [this] { FScheduler.Actions().AddDownload(UrlEdit->text(), DirEdit->text()); });
    form->addRow(QStringLiteral("URL"), UrlEdit);
    form->addRow(QStringLiteral("Directory"), RowOf(DirEdit));
    form->addRow(QString(), now);
    return panel;
}

void TSchedulerForm::LoadEvents()
{
    // Reloads the list from the files, dropping unsaved edits, then rebuilds the tree.
    FScheduler.List().Load();
    FillList();
}

void TSchedulerForm::FillList()
{
    FFilling = true;
    CheckListBox1->clear();
    for (int i = 0; i < FScheduler.List().Count(); ++i) {
        // One item per line, in list order, so the tree index and the list index stay equal.
        new QTreeWidgetItem(CheckListBox1);
        ShowLine(i);
    }
    FFilling = false;
}

void TSchedulerForm::ShowLine(int i)
{
    // The previous flag is restored rather than cleared, so a call made inside FillList keeps
    // FillList's guard up.
    const bool filling = std::exchange(FFilling, true);
    const TScheduleList &list = FScheduler.List();
    QTreeWidgetItem *item = CheckListBox1->topLevelItem(i);
    const QString &line = list.Line(i);
    const qsizetype sep = line.indexOf(QLatin1String(" : "));
    // The line is split at its first " : ". The part before goes in the Time column and the rest
    // in Action; a line without it shows whole under Action with an empty time.
    item->setText(0, sep >= 0 ? line.left(sep) : QString());
    item->setText(1, sep >= 0 ? line.mid(sep + 3) : line);
    item->setCheckState(0, list.Checked(i) ? Qt::Checked : Qt::Unchecked);
    FFilling = filling;
}

int TSchedulerForm::Selected() const
{
    // Returns -1 when no item is current.
    return CheckListBox1->indexOfTopLevelItem(CheckListBox1->currentItem());
}

void TSchedulerForm::ShowSelectedEvent(int i)
{
    const TScheduleEvent e = TScheduleEvent::Parse(FScheduler.List().Line(i));
    // toInt gives 0 for text that is not a number.
    HourEdit->setValue(e.Hour.toInt());
    MinuteEdit->setValue(e.Minute.toInt());
    // An unknown kind keeps the current choice, and every panel not loaded below keeps what it
    // showed before.
    if (e.Kind != TScheduleEvent::None)
        KindBox->setCurrentIndex(e.Kind - 1);
    switch (e.Kind) {
    case TScheduleEvent::Run:
        ProgramEdit->setText(e.Program);
        ParamsEdit->setText(e.Parameters);
        break;
    case TScheduleEvent::Play:
        SoundEdit->setText(e.SoundFile);
        SlideBox->setChecked(e.Slide);
        VolumeBar->setValue(e.Volume);
        break;
    case TScheduleEvent::Dial:
        DialEntries->setCurrentText(e.Entry);
        break;
    case TScheduleEvent::Reminder:
        ReminderMemo->setPlainText(e.Lines.join(QLatin1Char('\n')));
        break;
    case TScheduleEvent::Download:
        UrlEdit->setText(e.Url);
        DirEdit->setText(e.Directory);
        break;
    case TScheduleEvent::None:
        break;
    }
    setdate(FScheduler.List().DayRule(i));
}

// With On date, byte 7 is set, the day goes in byte 8, and the weekday bytes stay as they were in
// rule. Otherwise bytes 0..6 take Monday..Sunday and byte 7 is cleared.
void TSchedulerForm::getdate(TDayRule &rule) const
{
    if (OnDateBox->isChecked()) {
        rule.Bytes[7] = 1;
        rule.Bytes[8] = quint8(DayEdit->value());
        return;
    }
    for (int d = 0; d < 7; ++d)
        rule.Bytes[size_t(d)] = DayBoxes[d]->isChecked() ? 1 : 0;
    rule.Bytes[7] = 0;
}

void TSchedulerForm::setdate(const TDayRule &rule)
{
    for (int d = 0; d < 7; ++d)
        DayBoxes[d]->setChecked(rule.Bytes[size_t(d)] != 0);
    // Clamped to the spin box's range of 1..31, so a rule with day 0 shows 1.
    DayEdit->setValue(qBound(1, rule.Day(), 31));
    // The toggled handler of OnDateBox switches which of the day controls are enabled.
    OnDateBox->setChecked(rule.OnDate());
}

// Fills the fields of every panel, whatever kind is chosen; the kind is the combo row plus one.
TScheduleEvent TSchedulerForm::EditorEvent() const
{
    TScheduleEvent e;
    e.Kind = TScheduleEvent::TKind(KindBox->currentIndex() + 1);
    e.Program = ProgramEdit->text().trimmed();
    e.Parameters = ParamsEdit->text().trimmed();
    e.SoundFile = SoundEdit->text().trimmed();
    e.Slide = SlideBox->isChecked();
    e.Volume = VolumeBar->value();
    e.Entry = DialEntries->currentText().trimmed();
    // Reminder lines are trimmed and trailing empty lines dropped, so the text a, " b ", then an
    // empty line becomes the two lines a and b.
    e.Lines = ReminderMemo->toPlainText().split(QLatin1Char('\n'));
    for (QString &line : e.Lines)
        line = line.trimmed();
    while (!e.Lines.isEmpty() && e.Lines.last().isEmpty())
        e.Lines.removeLast();
    e.Url = UrlEdit->text().trimmed();
    e.Directory = DirEdit->text().trimmed();
    return e;
}

// Turns the out-of-range ends into a carry: 60 becomes 0 with the hour one up, and -1 becomes 59
// with the hour one down, so 23:59 plus one minute is 00:00. The setValue here fires again with 0
// or 59, and that call changes nothing.
void TSchedulerForm::MinuteChanged(int minute)
{
    if (minute == 60) {
        MinuteEdit->setValue(0);
        HourEdit->stepUp();
    } else if (minute == -1) {
        MinuteEdit->setValue(59);
        HourEdit->stepDown();
    }
}

void TSchedulerForm::AddBtnClick()
{
    // the event as the form shows it, on from the start; the editor writes no dial-up events
    if (KindBox->currentIndex() == DialRow)
        return;
    TScheduleList &list = FScheduler.List();
    // Add returns -1 when the list is full, and then nothing is added.
    const int i = list.Add();
    if (i < 0)
        return;
    TDayRule rule;
    getdate(rule);
    list.Update(i, EditorEvent().Format(HourEdit->value(), MinuteEdit->value()), rule);
    list.SetChecked(i, true);
    // The item is appended at the end, which is where Add placed the event in the list.
    new QTreeWidgetItem(CheckListBox1);
    ShowLine(i);
    // Making the item current loads it back into the editor through currentItemChanged.
    CheckListBox1->setCurrentItem(CheckListBox1->topLevelItem(i));
}

void TSchedulerForm::UpdateBtnClick()
{
    const int i = Selected();
    if (i < 0)
        return;
    TScheduleList &list = FScheduler.List();
    // Starting from the stored rule keeps its weekday bytes when On date is chosen.
    TDayRule rule = list.DayRule(i);
    getdate(rule);
    // a dial-up event keeps its line: the editor does not write such events
    const QString line = KindBox->currentIndex() == DialRow ? list.Line(i)
                                                            : EditorEvent().Format(HourEdit->value(), MinuteEdit->value());
    // Update also clears the run memory, so the changed event may run again today; its check state
    // is not changed.
    list.Update(i, line, rule);
    ShowLine(i);
}

void TSchedulerForm::DeleteBtnClick()
{
    const int i = Selected();
    if (i < 0 || QMessageBox::question(this, QStringLiteral("Confirm"), QStringLiteral("Delete selected event ?"),
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    FScheduler.List().Remove(i);
    // The guard keeps the change of current item from loading an event while the tree and the list
    // still disagree.
    FFilling = true;
    delete CheckListBox1->takeTopLevelItem(i);
    FFilling = false;
    // The item before the deleted one becomes current, or the new first item when the first was
    // deleted: deleting index 3 selects 2, and deleting 0 selects 0.
    if (CheckListBox1->topLevelItemCount() > 0)
        CheckListBox1->setCurrentItem(CheckListBox1->topLevelItem(qMax(0, i - 1)));
}

void TSchedulerForm::UpdateOffNotice()
{
    // Shown only when Activated exists and reports that the scheduler is off.
    FOffNotice->setVisible(Activated && !Activated());
}

void TSchedulerForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateOffNotice();
    CheckListBox1->setFocus();
    // With nothing selected, the first item is made current, which loads it; otherwise the current
    // item is loaded into the editor again.
    if (Selected() < 0 && CheckListBox1->topLevelItemCount() > 0)
        CheckListBox1->setCurrentItem(CheckListBox1->topLevelItem(0));
    else if (Selected() >= 0)
        ShowSelectedEvent(Selected());
    // Player availability is checked on each show, so a player chosen in Options since the last
    // show is picked up; without one, Play sound file cannot be chosen.
    const bool player = !TScheduleActions::PlayerProgram(ChosenPrograms(TSettingsStore::Program()).Player).isEmpty();
    qobject_cast<QStandardItemModel *>(KindBox->model())->item(PlayRow)->setEnabled(player);
    if (!player) {
        FScheduler.Addline(TLogKind::Error, TScheduleActions::NoPlayerLogText);
        // Queued, so the warning appears after the dialog has been shown rather than inside
        // showEvent.
        QMetaObject::invokeMethod(this, [this] {
            QMessageBox::warning(this, QStringLiteral("Velmora"), TScheduleActions::NoPlayerBoxText);
        }, Qt::QueuedConnection);
    }
}

void TSchedulerForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;   // minimised with the program: nothing was closed
    FScheduler.Addline(TLogKind::Information, QStringLiteral("Saving scheduler events"));
    // Every other hide, such as the one from Close, saves the list.
    FScheduler.List().Save();
}
