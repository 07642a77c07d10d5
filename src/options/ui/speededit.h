#pragma once
#include <QDoubleSpinBox>

// A connection speed typed in Mbit/s ("100", "0.0576", "2.5"): the field shows as many
// decimals as the value has, and reads and writes bits per second as [itm] speed holds them.
class TSpeedEdit : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TSpeedEdit(QWidget *parent = nullptr);

    int BitsPerSecond() const;
    void SetBitsPerSecond(int bits);

    QString textFromValue(double value) const override;
};
