#pragma once
#include "options/dltimewindow.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QTimeEdit;

// "Choose time": the daily download window, a start time and a number of hours. Opens with
// [dlstart] of velmdi.ini and writes it back on OK; the queue then takes Window().
class TDlTimeWnd : public QDialog
{
    Q_OBJECT
public:
    explicit TDlTimeWnd(QWidget *parent = nullptr);

    TDlTimeWindow Window() const;

    void accept() override;

private:
    void StartAtClick();
    void UpdateStopTime();

    QCheckBox *StartAt;
    QTimeEdit *StartTime;
    QTimeEdit *StopTime;
    QSpinBox *EventActive;
};
