#pragma once
#include <QDialog>

class QSpinBox;

// "Connection speed": the line speed the traffic meter is scaled to, in bits per second,
// in steps of 2400. Closing it by either button stores the value in [itm] speed.
class TITMwnd : public QDialog
{
    Q_OBJECT
public:
    static constexpr int Step = 2400;

    explicit TITMwnd(QWidget *parent = nullptr);

    int Speed() const;
    void done(int result) override;

private:
    QSpinBox *SpeedEdit;
};
