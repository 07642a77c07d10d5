#pragma once
#include <QDialog>

class TSpeedEdit;

// "Connection speed": the line speed the traffic meter is scaled to, typed in Mbit/s and kept
// in [itm] speed as bits per second. OK stores it; Cancel leaves the stored value alone.
class TITMwnd : public QDialog
{
    Q_OBJECT
public:
    explicit TITMwnd(QWidget *parent = nullptr);

    // Bits per second.
    int Speed() const;
    void done(int result) override;

private:
    TSpeedEdit *SpeedEdit;
};
