/*
 * Edits the daily download window: a checkbox and a start time, a read-only stop time derived from
 * the start and an hour count, and an OK that writes the result to velmdi.ini before closing.
 */
#include "options/ui/dltimewnd.h"

#include "options/inifile.h"
#include "options/settingsstore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

TDlTimeWnd::TDlTimeWnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlTimeWnd"));
    setWindowTitle(QStringLiteral("Choose time"));

    StartAt = new QCheckBox(QStringLiteral("Automatically start downloads from"), this);
    StartAt->setObjectName(QStringLiteral("StartAt"));
    StartTime = new QTimeEdit(this);
    StartTime->setObjectName(QStringLiteral("StartTime"));
    StartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // Wrapping lets the start time step from 23:59 to 00:00 and back.
    StartTime->setWrapping(true);
    StopTime = new QTimeEdit(this);
    StopTime->setObjectName(QStringLiteral("StopTime"));
    StopTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // The stop time is only shown; UpdateStopTime recomputes it and it is never typed.
    StopTime->setReadOnly(true);
    StopTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    StopTime->setEnabled(false);
    EventActive = new QSpinBox(this);
    EventActive->setObjectName(QStringLiteral("EventActive"));
    // From 1 to 23 hours, so the span stays under a whole day.
    EventActive->setRange(1, 23);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDlTimeWnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDlTimeWnd::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(StartAt, 0, 0);
    grid->addWidget(StartTime, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("till"), this), 0, 2);
    grid->addWidget(StopTime, 0, 3);
    auto *duration = new QHBoxLayout;
    duration->addWidget(new QLabel(QStringLiteral("event active for"), this));
    duration->addWidget(EventActive);
    duration->addWidget(new QLabel(QStringLiteral("hour(s)"), this));
    duration->addStretch();
    grid->addLayout(duration, 1, 0, 1, 4);
    grid->addWidget(buttons, 2, 0, 1, 4);

    // the duration is not stored: the dialog always opens with one hour
    const TDlTimeWindow stored = TDlTimeWindow::Load(TSettingsStore::Program().Ini());
    StartAt->setChecked(stored.Enabled);
    StartTime->setTime(stored.Start);
    // These are called once directly because the connections below are made only after the stored
    // values are set, so setting those values fired nothing.
    StartAtClick();
    UpdateStopTime();

    connect(StartAt, &QCheckBox::toggled, this, &TDlTimeWnd::StartAtClick);
    connect(StartTime, &QTimeEdit::timeChanged, this, &TDlTimeWnd::UpdateStopTime);
    connect(EventActive, &QSpinBox::valueChanged, this, &TDlTimeWnd::UpdateStopTime);
}

TDlTimeWindow TDlTimeWnd::Window() const
{
    // The stop time is taken from the read-only editor, that is, whatever UpdateStopTime last
    // computed.
    return {StartAt->isChecked(), StartTime->time(), StopTime->time()};
}

void TDlTimeWnd::StartAtClick()
{
    // Only the start-time and hour inputs follow the checkbox; the stop-time editor stays
    // disabled.
    StartTime->setEnabled(StartAt->isChecked());
    EventActive->setEnabled(StartAt->isChecked());
}

void TDlTimeWnd::UpdateStopTime()
{
    StopTime->setTime(TDlTimeWindow::StopTime(StartTime->time(), EventActive->value()));
}

void TDlTimeWnd::accept()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // Cancel goes through reject and writes nothing; only OK saves.
    Window().Save(ini);
    ini.UpdateFile();
    QDialog::accept();
}
